#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The record the System Management Controller's user client takes and gives back
// per call: 80 bytes in native (little-endian) byte order. Every request starts as
// 80 zero bytes.
struct SmcKeyRecord {
    // Four characters, the first in the most significant byte.
    std::uint32_t key = 0;
    // The version and power-limit blocks: zero in requests, not read in replies.
    std::uint8_t versionAndLimits[24] = {};
    std::uint32_t dataSize = 0;
    // Four characters packed like the key: "ui8 ", "flt ".
    std::uint32_t dataType = 0;
    // The attribute byte and three bytes of padding, copied as one word.
    std::uint32_t attributes = 0;
    std::uint8_t result = 0;
    std::uint8_t status = 0;
    std::uint8_t command = 0;
    std::uint8_t padding = 0;
    std::uint32_t data32 = 0;
    // The key's data; the first dataSize bytes count.
    std::uint8_t bytes[32] = {};
};

static_assert(sizeof(SmcKeyRecord) == 80);
static_assert(offsetof(SmcKeyRecord, dataSize) == 28);
static_assert(offsetof(SmcKeyRecord, dataType) == 32);
static_assert(offsetof(SmcKeyRecord, attributes) == 36);
static_assert(offsetof(SmcKeyRecord, result) == 40);
static_assert(offsetof(SmcKeyRecord, command) == 42);
static_assert(offsetof(SmcKeyRecord, data32) == 44);
static_assert(offsetof(SmcKeyRecord, bytes) == 48);

namespace smc {

// A four-character code as the controller packs it.
constexpr std::uint32_t code(const char (&text)[5])
{
    return std::uint32_t(std::uint8_t(text[0])) << 24 | std::uint32_t(std::uint8_t(text[1])) << 16
        | std::uint32_t(std::uint8_t(text[2])) << 8 | std::uint32_t(std::uint8_t(text[3]));
}
std::uint32_t code(const std::string& text);
std::string text(std::uint32_t code);

constexpr std::uint32_t ui8 = code("ui8 ");
constexpr std::uint32_t flt = code("flt ");
static_assert(ui8 == 0x75693820 && flt == 0x666C7420);

// The commands of a record.
constexpr std::uint8_t readBytes = 5;
constexpr std::uint8_t writeBytes = 6;
constexpr std::uint8_t readInfo = 9;

// The controller's result for a key it does not have.
constexpr std::uint8_t keyNotFound = 0x84;
// Return codes of a call, as the kernel interface gives them.
constexpr int ioError = int(0xE00002BC);
constexpr int notPermitted = int(0xE00002E2);

} // namespace smc

// The connection to the System Management Controller: its struct call with the
// 80-byte record, and the machine it belongs to. One per process.
class Smc {
public:
    virtual ~Smc() = default;
    // One call of the user client's struct method: `input` in, `output` back with
    // `outputSize` bytes (80 going in). Returns the call's own return code, 0 when
    // the call went through (the controller's result is in output.result).
    virtual int call(const SmcKeyRecord& input, SmcKeyRecord& output, std::size_t& outputSize) = 0;
    // The machine's model identifier ("MacBookPro18,3"), empty when unknown.
    virtual std::string model() = 0;
};

// The controller of this machine, or null when it has none (no "AppleSMC" service,
// or the connection cannot be opened). DELVANE_PLATFORM=sim gives the simulated
// controller of the key table in DELVANE_SMC_TABLE, as the main program picks its
// sim backends; anything else the machine's own.
std::unique_ptr<Smc> openSmc();
