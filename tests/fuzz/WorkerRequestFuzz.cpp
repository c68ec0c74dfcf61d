// The worker's request path: the bytes on standard input through the UTF-8 check,
// the engine's JSON parser and the field checks, to the argument object.

#include "worker/Script.h"
#include "worker/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
void require(bool condition)
{
    if (!condition)
        std::abort();
}

JSGlobalContextRef context()
{
    static JSGlobalContextRef ctx = JSGlobalContextCreate(nullptr);
    return ctx;
}

// What resultBytes answers for a value must be its characters in UTF-8.
void checkResult(JSContextRef ctx, JSValueRef value)
{
    const auto bytes = worker::resultBytes(ctx, value);
    if (!bytes)
        return;
    require(bytes->size() <= worker::outputLimit);
    worker::JSText text = worker::JSText::adopt(JSValueToStringCopy(ctx, value, nullptr));
    std::vector<JSChar> back;
    if (worker::utf8ToUtf16(bytes->data(), bytes->size(), back))
        require(back.size() == text.length() && std::equal(back.begin(), back.end(), text.chars()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 2'000'000)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    std::vector<JSChar> json;
    if (!worker::utf8ToUtf16(bytes, size, json))
        return 0;
    // Valid UTF-8 comes back byte for byte.
    std::vector<char> back;
    require(worker::utf16ToUtf8(json.data(), json.size(), SIZE_MAX, back));
    require(back.size() == size && std::equal(back.begin(), back.end(), bytes));

    JSContextRef ctx = context();
    if (const std::optional<worker::Request> request = worker::decodeRequest(ctx, json)) {
        require(JSValueIsString(ctx, request->command) && JSValueIsString(ctx, request->text)
            && JSValueIsString(ctx, request->source) && request->settings);
        require(worker::argumentObject(ctx, *request) != nullptr);
        checkResult(ctx, request->text);
        checkResult(ctx, request->source);
    }
    static unsigned runs = 0;
    if (++runs % 256 == 0)
        JSGarbageCollect(ctx);
    return 0;
}
