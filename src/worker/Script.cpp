#include "worker/Script.h"

#include "worker/Text.h"

namespace worker {
namespace {

JSValueRef property(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef* exception)
{
    JSText key(name);
    return JSObjectGetProperty(ctx, object, key.get(), exception);
}

bool setProperty(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value)
{
    JSText key(name);
    JSValueRef exception = nullptr;
    JSObjectSetProperty(ctx, object, key.get(), value, kJSPropertyAttributeNone, &exception);
    return !exception;
}

class PropertyNames {
public:
    PropertyNames(JSContextRef ctx, JSObjectRef object)
        : names_(JSObjectCopyPropertyNames(ctx, object))
    {
    }
    ~PropertyNames() { JSPropertyNameArrayRelease(names_); }
    PropertyNames(const PropertyNames&) = delete;
    PropertyNames& operator=(const PropertyNames&) = delete;
    size_t size() const { return JSPropertyNameArrayGetCount(names_); }
    JSStringRef operator[](size_t i) const { return JSPropertyNameArrayGetNameAtIndex(names_, i); }

private:
    JSPropertyNameArrayRef names_;
};

// The settings of the request: absent or null is an empty object; otherwise a
// JSON object (not an array) whose every value is a string, handed on as it is.
JSObjectRef settingsObject(JSContextRef ctx, JSValueRef value)
{
    if (JSValueIsUndefined(ctx, value) || JSValueIsNull(ctx, value))
        return JSObjectMake(ctx, nullptr, nullptr);
    if (!JSValueIsObject(ctx, value) || JSValueIsArray(ctx, value))
        return nullptr;
    JSObjectRef object = JSValueToObject(ctx, value, nullptr);
    if (!object)
        return nullptr;
    const PropertyNames names(ctx, object);
    for (size_t i = 0; i < names.size(); ++i) {
        JSValueRef exception = nullptr;
        JSValueRef entry = JSObjectGetProperty(ctx, object, names[i], &exception);
        if (exception || !entry || !JSValueIsString(ctx, entry))
            return nullptr;
    }
    return object;
}

// A string's length in UTF-16 units, read from its wrapper without flattening it
// (a string built by doubling is a tree until someone asks for its characters).
// "length" is an own, read-only property of every string object, so nothing the
// plug-in defined can answer in its place.
std::optional<double> stringLength(JSContextRef ctx, JSValueRef value)
{
    JSValueRef exception = nullptr;
    JSObjectRef wrapper = JSValueToObject(ctx, value, &exception);
    if (!wrapper || exception)
        return std::nullopt;
    JSValueRef length = property(ctx, wrapper, "length", &exception);
    if (!length || exception || !JSValueIsNumber(ctx, length))
        return std::nullopt;
    return JSValueToNumber(ctx, length, nullptr);
}

} // namespace

std::optional<Request> decodeRequest(JSContextRef ctx, const std::vector<JSChar>& json)
{
    JSValueRef decoded;
    {
        JSText text(json.data(), json.size());
        decoded = JSValueMakeFromJSONString(ctx, text.get());
    }
    if (!decoded || !JSValueIsObject(ctx, decoded) || JSValueIsArray(ctx, decoded))
        return std::nullopt;
    JSObjectRef fields = JSValueToObject(ctx, decoded, nullptr);
    if (!fields)
        return std::nullopt;
    Request request;
    request.command = property(ctx, fields, "command", nullptr);
    request.text = property(ctx, fields, "text", nullptr);
    request.source = property(ctx, fields, "source", nullptr);
    JSValueRef settings = property(ctx, fields, "settings", nullptr);
    if (!request.command || !request.text || !request.source || !settings || !JSValueIsString(ctx, request.command)
        || !JSValueIsString(ctx, request.text) || !JSValueIsString(ctx, request.source))
        return std::nullopt;
    request.settings = settingsObject(ctx, settings);
    if (!request.settings)
        return std::nullopt;
    return request;
}

JSObjectRef argumentObject(JSContextRef ctx, const Request& request)
{
    JSObjectRef argument = JSObjectMake(ctx, nullptr, nullptr);
    if (!argument || !setProperty(ctx, argument, "text", request.text)
        || !setProperty(ctx, argument, "command", request.command)
        || !setProperty(ctx, argument, "settings", request.settings))
        return nullptr;
    return argument;
}

JSObjectRef runFunction(JSContextRef ctx, JSValueRef source)
{
    {
        JSText install("globalThis.definePlugin = spec => spec;");
        JSValueRef exception = nullptr;
        if (!JSEvaluateScript(ctx, install.get(), nullptr, nullptr, 1, &exception) || exception)
            return nullptr;
    }

    // The plug-in's source becomes the body of a function of its own: the engine
    // parses it as exactly one function body, so no text in it can close the
    // function early and run outside strict mode or outside this scope.
    JSObjectRef factory;
    {
        JSText sourceText = JSText::adopt(JSValueToStringCopy(ctx, source, nullptr));
        if (!sourceText.get())
            return nullptr;
        static constexpr char prefix[] = "'use strict';\n";
        static constexpr char suffix[] = "\n;return plugin;";
        std::vector<JSChar> body;
        body.reserve(sizeof prefix + sourceText.length() + sizeof suffix);
        for (const char* c = prefix; *c; ++c)
            body.push_back(static_cast<JSChar>(*c));
        body.insert(body.end(), sourceText.chars(), sourceText.chars() + sourceText.length());
        for (const char* c = suffix; *c; ++c)
            body.push_back(static_cast<JSChar>(*c));
        JSText bodyText(body.data(), body.size());
        JSValueRef exception = nullptr;
        factory = JSObjectMakeFunction(ctx, nullptr, 0, nullptr, bodyText.get(), nullptr, 1, &exception);
        if (!factory || exception)
            return nullptr;
    }

    JSValueRef exception = nullptr;
    JSValueRef plugin = JSObjectCallAsFunction(ctx, factory, nullptr, 0, nullptr, &exception);
    if (!plugin || exception || !JSValueIsObject(ctx, plugin))
        return nullptr;
    JSValueRef run = property(ctx, JSValueToObject(ctx, plugin, nullptr), "run", &exception);
    if (!run || exception || !JSValueIsObject(ctx, run))
        return nullptr;
    JSObjectRef function = JSValueToObject(ctx, run, nullptr);
    if (!function || !JSObjectIsFunction(ctx, function))
        return nullptr;
    return function;
}

std::optional<std::vector<char>> resultBytes(JSContextRef ctx, JSValueRef result)
{
    if (!result || !JSValueIsString(ctx, result))
        return std::nullopt;
    // Every UTF-16 unit gives at least one UTF-8 byte, so more units than the
    // limit has bytes can never pass.
    const std::optional<double> length = stringLength(ctx, result);
    if (!length || *length > double(outputLimit))
        return std::nullopt;
    JSValueRef exception = nullptr;
    JSText text = JSText::adopt(JSValueToStringCopy(ctx, result, &exception));
    if (!text.get() || exception)
        return std::nullopt;
    std::vector<char> bytes;
    if (!utf16ToUtf8(text.chars(), text.length(), outputLimit, bytes))
        return std::nullopt;
    return bytes;
}

} // namespace worker
