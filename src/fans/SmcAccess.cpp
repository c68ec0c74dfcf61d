/*
 * Talks to a fan controller in records addressed by four-character keys and turns the raw bytes
 * into checked modes and speeds. Reads and writes alike pass through one exchange, which clears
 * the reply and decides success. A read takes two exchanges, first for the key's size and type and
 * then for its bytes; a write takes one. The typed readers accept a value only if its size and
 * type match.
 */
#include "fans/SmcAccess.h"

#include <cmath>
#include <cstring>

namespace smc {

// The first character lands in the highest byte, so "F0Md" packs to 0x46304D64. Shorter text is
// padded with spaces and longer text is cut after four characters.
std::uint32_t code(const std::string& text)
{
    std::uint32_t packed = 0;
    for (std::size_t i = 0; i < 4; ++i)
        packed = packed << 8 | std::uint8_t(i < text.size() ? text[i] : ' ');
    return packed;
}

std::string text(std::uint32_t code)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[std::size_t(i)] = char(code >> (24 - 8 * i) & 0xFF);
    return text;
}

} // namespace smc

namespace {

// The key of one of a fan's values: "F0Md", "F1Tg", …
std::string fanKey(int fan, const char* value)
{
    // Only a one-digit fan number yields the four characters that smc::code can hold.
    return "F" + std::to_string(fan) + value;
}

void copyKeyInfo(const SmcKeyRecord& from, SmcKeyRecord& to)
{
    to.dataSize = from.dataSize;
    to.dataType = from.dataType;
    to.attributes = from.attributes;
}

} // namespace

bool inBoost(const FanSample& fan)
{
    // The tolerance is 3 rpm: with a maximum of 6000, a target of 5997 counts as boost and 5996
    // does not.
    return fan.mode == 1 && std::fabs(fan.target - fan.max) <= 3.0f;
}

bool SmcAccess::exchange(SmcKeyRecord& request, SmcKeyRecord& reply, std::uint8_t command)
{
    // Clearing the reply keeps bytes of an earlier exchange from being taken for this one's
    // answer.
    reply = SmcKeyRecord();
    request.command = command;
    std::size_t size = sizeof(SmcKeyRecord);
    const int rc = smc_.call(request, reply, size);
    if (command == smc::writeBytes && rc != 0) {
        std::fprintf(out_, "write %08x rc %x size %zu result %x status %x\n", unsigned(request.key), unsigned(rc), size,
            unsigned(reply.result), unsigned(reply.status));
        std::fflush(out_);
    }
    // The size is compared again after the call, so a reply of another length fails even when rc
    // is 0.
    return rc == 0 && size == sizeof(SmcKeyRecord) && reply.result == 0;
}

bool SmcAccess::readKey(const std::string& name, SmcKeyRecord& reply)
{
    SmcKeyRecord request;
    request.key = smc::code(name);
    SmcKeyRecord info;
    if (!exchange(request, info, smc::readInfo) || info.dataSize < 1 || info.dataSize > 32)
        return false;
    copyKeyInfo(info, request);
    if (!exchange(request, reply, smc::readBytes))
        return false;
    // The second exchange cleared the reply, so size and type are put back for the callers that
    // check them.
    copyKeyInfo(request, reply);
    return true;
}

bool SmcAccess::readByte(const std::string& name, std::uint8_t& out)
{
    SmcKeyRecord reply;
    if (!readKey(name, reply) || reply.dataSize != 1 || reply.dataType != smc::ui8)
        return false;
    out = reply.bytes[0];
    return true;
}

bool SmcAccess::readRPM(const std::string& name, float& out)
{
    SmcKeyRecord reply;
    if (!readKey(name, reply) || reply.dataSize != 4 || reply.dataType != smc::flt)
        return false;
    std::memcpy(&out, reply.bytes, sizeof out);
    return std::isfinite(out) && out >= 0 && out <= 12000;
}

bool SmcAccess::sample(int fan, FanSample& record)
{
    return readByte(fanKey(fan, "Md"), record.mode) && readRPM(fanKey(fan, "Mx"), record.max) && record.max >= 2000
        && record.max <= 8000 && readRPM(fanKey(fan, "Ac"), record.actual) && readRPM(fanKey(fan, "Tg"), record.target);
}

bool SmcAccess::automatic(int fan)
{
    SmcKeyRecord reply;
    // False means either that the fan is not automatic or that its mode could not be read.
    return readKey(fanKey(fan, "Md"), reply) && reply.dataSize == 1 && reply.dataType == smc::ui8
        && reply.bytes[0] == 0;
}

// Writes go without the key information: size and data only, type 0.
bool SmcAccess::writeMode(int fan, std::uint8_t mode)
{
    SmcKeyRecord request;
    request.key = smc::code(fanKey(fan, "Md"));
    request.dataSize = 1;
    request.bytes[0] = mode;
    SmcKeyRecord reply;
    return exchange(request, reply, smc::writeBytes);
}

bool SmcAccess::writeTarget(int fan, float rpm)
{
    SmcKeyRecord request;
    request.key = smc::code(fanKey(fan, "Tg"));
    request.dataSize = 4;
    std::memcpy(request.bytes, &rpm, sizeof rpm);
    SmcKeyRecord reply;
    return exchange(request, reply, smc::writeBytes);
}
