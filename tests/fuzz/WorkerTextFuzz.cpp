// The worker's conversions of a result: UTF-16 from the engine to UTF-8 with the
// output limit, checked against the way back and against the engine's own string.

#include "worker/Script.h"
#include "worker/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
void require(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<JSChar> units(size / sizeof(JSChar));
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * sizeof(JSChar));

    std::vector<char> utf8;
    const bool converted = worker::utf16ToUtf8(units.data(), units.size(), worker::outputLimit, utf8);
    if (converted) {
        require(utf8.size() <= worker::outputLimit);
        // Back again, unless a NUL (which the request decoder refuses) is in it.
        const bool hasNul = std::find(units.begin(), units.end(), JSChar(0)) != units.end();
        std::vector<JSChar> back;
        const bool returned = worker::utf8ToUtf16(utf8.data(), utf8.size(), back);
        require(returned != hasNul);
        if (returned)
            require(back == units);
    }

    // The engine's string of the same units gives the same answer.
    static JSGlobalContextRef ctx = JSGlobalContextCreate(nullptr);
    JSValueRef value;
    {
        worker::JSText text(units.data(), units.size());
        value = JSValueMakeString(ctx, text.get());
    }
    const auto bytes = worker::resultBytes(ctx, value);
    require(bytes.has_value() == converted);
    if (bytes)
        require(*bytes == utf8);

    static unsigned runs = 0;
    if (++runs % 256 == 0)
        JSGarbageCollect(ctx);
    return 0;
}
