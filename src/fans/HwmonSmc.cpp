/*
 * Answers controller key records from the text files of the applesmc driver, one small file per
 * fan value. HwmonSmc::open finds the driver's folder once, and each call then parses the key,
 * checks its fan against the files present and reads or writes the matching file. Nothing is
 * cached between calls, so an answer reflects the files as they are at that moment. Output records
 * are never cleared here: a zero result after success relies on the caller passing in a zeroed
 * record.
 */
#include "fans/HwmonSmc.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A small attribute file's text without its line end; none when it cannot be read.
std::optional<std::string> readText(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[256];
    ssize_t got;
    do
        got = ::read(fd, buffer, sizeof buffer - 1);
    while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got < 0)
        return std::nullopt;
    std::string text(buffer, std::size_t(got));
    // The line end has to go because callers compare and parse the whole text: "applesmc\n" must
    // equal "applesmc", and "1200\n" must parse as a number.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

// 0 or the error the write met.
int writeText(const std::string& path, const std::string& text)
{
    // Without O_CREAT a missing attribute is reported as an error instead of being created.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ssize_t put;
    do
        put = ::write(fd, text.data(), text.size());
    while (put < 0 && errno == EINTR);
    // The error is taken before close, which may change errno. A short write leaves errno unset,
    // so it is reported as EIO.
    const int error = put == ssize_t(text.size()) ? 0 : (put < 0 ? errno : EIO);
    ::close(fd);
    return error;
}

std::optional<long> integer(const std::optional<std::string>& text)
{
    // Empty text is refused here because strtol would return 0 for it with end on the terminator,
    // which passes the check below.
    if (!text || text->empty())
        return std::nullopt;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise look like a failure.
    errno = 0;
    const long value = std::strtol(text->c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return value;
}

bool exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

// What a record's key names: "FNum", or a value of one fan.
struct Key {
    enum Kind { Count, Mode, Maximum, Actual, Target, Unknown } kind = Unknown;
    int fan = 0;
};

// Only a single digit fits in the four characters, so fans run from 0 to 9: "F1Tg" gives Target of
// fan 1, while "F1tg" or "FxTg" gives Unknown.
Key parse(const std::string& name)
{
    if (name == "FNum")
        return { Key::Count, 0 };
    if (name.size() != 4 || name[0] != 'F' || name[1] < '0' || name[1] > '9')
        return {};
    const std::string value = name.substr(2);
    const int fan = name[1] - '0';
    if (value == "Md")
        return { Key::Mode, fan };
    if (value == "Mx")
        return { Key::Maximum, fan };
    if (value == "Ac")
        return { Key::Actual, fan };
    if (value == "Tg")
        return { Key::Target, fan };
    return {};
}

const char* fileOf(Key::Kind kind)
{
    switch (kind) {
    case Key::Mode:
        return "manual";
    case Key::Maximum:
        return "max";
    case Key::Actual:
        return "input";
    case Key::Target:
        return "output";
    default:
        return "";
    }
}

} // namespace

HwmonSmc::HwmonSmc(std::string sys, std::string folder)
    : sys_(std::move(sys))
    , folder_(std::move(folder))
{
}

// The platform folder is tried first, then every monitor and its device subfolder, since the
// attributes may sit in either. With the error code, a missing class folder ends in null instead
// of an exception.
std::unique_ptr<HwmonSmc> HwmonSmc::open(const std::string& sys)
{
    // The driver's own device, where its attributes are.
    const std::string platform = sys + "/devices/platform/applesmc.768";
    if (exists(platform + "/name") && readText(platform + "/name") == "applesmc")
        return std::unique_ptr<HwmonSmc>(new HwmonSmc(sys, platform));
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(sys + "/class/hwmon", error)) {
        const std::string monitor = entry.path().string();
        for (const std::string& folder : { monitor, monitor + "/device" })
            if (readText(folder + "/name") == "applesmc")
                return std::unique_ptr<HwmonSmc>(new HwmonSmc(sys, folder));
    }
    return nullptr;
}

// Counts fan1_input, fan2_input and so on up to the first gap, and stops at ten because a key has
// one digit for its fan.
int HwmonSmc::fans() const
{
    int count = 0;
    while (count < 10 && exists(folder_ + "/fan" + std::to_string(count + 1) + "_input"))
        ++count;
    return count;
}

int HwmonSmc::call(const SmcKeyRecord& input, SmcKeyRecord& output, std::size_t& outputSize)
{
    outputSize = sizeof(SmcKeyRecord);
    const Key key = parse(smc::text(input.key));
    // With two fans, F2Ac has fan 2 >= 2 and is not found. The return stays 0 because the call
    // itself went through; only the controller's result tells of the missing key.
    if (key.kind == Key::Unknown || (key.kind != Key::Count && key.fan >= fans())) {
        output.result = smc::keyNotFound;
        return 0;
    }
    const bool byte = key.kind == Key::Count || key.kind == Key::Mode;
    // Keys count fans from 0 and files from 1, so F0Tg becomes fan1_output. For FNum the path
    // names no attribute and is not used.
    const std::string file = folder_ + "/fan" + std::to_string(key.fan + 1) + "_" + fileOf(key.kind);

    switch (input.command) {
    case smc::readInfo:
        output.dataSize = byte ? 1 : 4;
        output.dataType = byte ? smc::ui8 : smc::flt;
        return 0;
    case smc::readBytes: {
        const std::optional<long> value
            = key.kind == Key::Count ? std::optional<long>(fans()) : integer(readText(file));
        if (!value)
            return smc::ioError;
        if (byte) {
            // Clamping keeps an odd file value from wrapping in the byte: 300 is given as 255, not
            // 44.
            output.bytes[0] = std::uint8_t(std::clamp(*value, 0L, 255L));
        } else {
            const float rpm = float(*value);
            std::memcpy(output.bytes, &rpm, sizeof rpm);
        }
        return 0;
    }
    case smc::writeBytes: {
        std::string text;
        // A mode is written only as one byte of 0 or 1. Any other size or value falls through to
        // the branch that sets a nonzero result, and no file is touched.
        if (key.kind == Key::Mode && input.dataSize == 1 && input.bytes[0] <= 1) {
            text = input.bytes[0] ? "1" : "0";
        } else if (key.kind == Key::Target && input.dataSize == 4) {
            float rpm = 0;
            std::memcpy(&rpm, input.bytes, sizeof rpm);
            // NaN passes both range comparisons, so isfinite must reject it before lround, whose
            // result would be unspecified.
            if (!std::isfinite(rpm) || rpm < 0 || rpm > 12000) {
                output.result = 0x86;
                return 0;
            }
            // The file takes whole numbers, so 2399.6 is written as "2400".
            text = std::to_string(std::lround(rpm));
        } else if (key.kind == Key::Mode || key.kind == Key::Target) {
            output.result = 0x86;
            return 0;
        } else {
            return smc::notPermitted;
        }
        // A permission error keeps its own return code, so the caller can tell missing rights from
        // a failed write.
        const int error = writeText(file, text);
        if (error == EACCES || error == EPERM)
            return smc::notPermitted;
        return error == 0 ? 0 : smc::ioError;
    }
    default:
        output.result = 0x82;
        return 0;
    }
}

std::string HwmonSmc::model()
{
    return readText(sys_ + "/class/dmi/id/product_name").value_or(std::string());
}
