#pragma once

// The worker's dealings with the engine: the request decoded by the engine's own
// JSON parser, the argument object, the plug-in's run function and its result.
// Every function answers a failure as an empty value and never ends the process,
// so the same code serves the program and the fuzz targets.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace worker {

constexpr size_t outputLimit = 131'072; // UTF-8 bytes of result at most

// A JavaScriptCore string that is released with its scope.
class JSText {
public:
    explicit JSText(const char* ascii)
        : ref_(JSStringCreateWithUTF8CString(ascii))
    {
    }
    JSText(const JSChar* chars, size_t length)
        : ref_(JSStringCreateWithCharacters(chars, length))
    {
    }
    static JSText adopt(JSStringRef ref) { return JSText(ref); }
    ~JSText()
    {
        if (ref_)
            JSStringRelease(ref_);
    }
    JSText(const JSText&) = delete;
    JSText& operator=(const JSText&) = delete;
    JSText(JSText&& other) noexcept
        : ref_(other.ref_)
    {
        other.ref_ = nullptr;
    }

    JSStringRef get() const { return ref_; }
    const JSChar* chars() const { return JSStringGetCharactersPtr(ref_); }
    size_t length() const { return JSStringGetLength(ref_); }

private:
    explicit JSText(JSStringRef ref)
        : ref_(ref)
    {
    }
    JSStringRef ref_;
};

// The request's fields, checked: three strings and an object of strings.
struct Request {
    JSValueRef command = nullptr;
    JSValueRef text = nullptr;
    JSValueRef source = nullptr;
    JSObjectRef settings = nullptr; // an empty object when the request had none
};

// The request from its JSON text (already UTF-16); nothing when it is not one.
std::optional<Request> decodeRequest(JSContextRef ctx, const std::vector<JSChar>& json);

// The plug-in's argument {text, command, settings}, built while the context is
// still pristine; nothing when the engine refuses.
JSObjectRef argumentObject(JSContextRef ctx, const Request& request);

// Installs definePlugin, evaluates the source as the body of a strict function
// and answers the plug-in's run function; nothing when any step fails.
JSObjectRef runFunction(JSContextRef ctx, JSValueRef source);

// The result as UTF-8: a string primitive of at most `outputLimit` bytes without
// lone surrogates. Its length is tested before anything is copied, so a result
// of hundreds of millions of characters costs nothing.
std::optional<std::vector<char>> resultBytes(JSContextRef ctx, JSValueRef result);

} // namespace worker
