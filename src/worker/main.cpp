// DelvaneWorker: runs one command of one script plug-in and ends.
//
// The request arrives as one JSON object on standard input; the command's text
// result leaves on standard output and nothing else is ever written anywhere.
// The plug-in's code is untrusted, so the process holds itself to fixed limits
// before it reads a byte, and answers every problem with a bare exit status.

#include <JavaScriptCore/JavaScript.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr int unusableRequest = 2;
constexpr int scriptFailed = 3;

constexpr size_t inputCap = 2'000'000; // this many bytes or more: the request is refused
constexpr size_t outputLimit = 131'072; // UTF-8 bytes of result at most
constexpr rlim_t processorSeconds = 2;
constexpr unsigned wallClockSeconds = 4;

// No destructors, no stdio flushing, no teardown of the JavaScript heap: the
// answer is already written (or there is none), and ending at once is the fastest.
[[noreturn]] void finish(int status)
{
    _exit(status);
}

// Processor time, wall clock, no crash dumps, and signals that really end us.
// Linux delivers SIGKILL instead of SIGXCPU when the soft limit equals the hard
// one, so the hard limit stays one second above.
bool applyLimits()
{
    for (int sig : { SIGXCPU, SIGALRM, SIGPIPE }) {
        if (::signal(sig, SIG_DFL) == SIG_ERR)
            return false;
    }
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGXCPU);
    sigaddset(&unblock, SIGALRM);
    if (sigprocmask(SIG_UNBLOCK, &unblock, nullptr) != 0)
        return false;

    // A core dump of a process with the engine's address reservations is slow
    // and would leave large files behind for every runaway script.
    rlimit noCore { 0, 0 };
    setrlimit(RLIMIT_CORE, &noCore);

    rlimit cpu { processorSeconds, processorSeconds + 1 };
    if (setrlimit(RLIMIT_CPU, &cpu) != 0) {
        // An inherited hard limit below ours cannot be raised; stay beneath it.
        rlimit current {};
        if (getrlimit(RLIMIT_CPU, &current) != 0)
            return false;
        cpu.rlim_max = current.rlim_max;
        cpu.rlim_cur = current.rlim_max < processorSeconds ? current.rlim_max : processorSeconds;
        if (setrlimit(RLIMIT_CPU, &cpu) != 0)
            return false;
    }
    alarm(wallClockSeconds);
    return true;
}

// Standard error must stay silent whatever a library might want to say there.
void silenceStandardError()
{
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDERR_FILENO);
        if (null != STDERR_FILENO)
            ::close(null);
    } else {
        ::close(STDERR_FILENO);
    }
}

struct Bytes {
    const char* data;
    size_t size;
};

// Reads standard input to its end. Stops at the cap without reading further.
Bytes readRequest()
{
    static char buffer[inputCap]; // untouched pages cost nothing
    size_t length = 0;
    while (length < inputCap) {
        const ssize_t n = ::read(STDIN_FILENO, buffer + length, inputCap - length);
        if (n > 0) {
            length += static_cast<size_t>(n);
            continue;
        }
        if (n == 0)
            return { buffer, length };
        if (errno != EINTR)
            finish(unusableRequest);
    }
    finish(unusableRequest);
}

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF, no NUL
// byte, which no JSON text can hold unescaped) to UTF-16. Fails on anything else.
bool utf8ToUtf16(Bytes bytes, std::vector<JSChar>& out)
{
    out.clear();
    out.reserve(bytes.size);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data);
    const unsigned char* end = p + bytes.size;
    while (p < end) {
        const unsigned c = *p;
        if (c == 0)
            return false;
        if (c < 0x80) {
            out.push_back(static_cast<JSChar>(c));
            ++p;
            continue;
        }
        int extra;
        uint32_t cp;
        uint32_t minimum;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<JSChar>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<JSChar>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<JSChar>(cp));
        }
        p += extra + 1;
    }
    return true;
}

// UTF-16 to UTF-8, refusing lone surrogates (they have no UTF-8 form, and a
// replacement character would change the plug-in's answer) and stopping as soon
// as the result would grow past the output limit.
bool utf16ToUtf8(const JSChar* chars, size_t length, std::vector<char>& out)
{
    out.clear();
    out.reserve(length);
    auto put = [&](uint32_t byte) { out.push_back(static_cast<char>(byte)); };
    for (size_t i = 0; i < length; ++i) {
        uint32_t cp = chars[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= length || chars[i + 1] < 0xDC00 || chars[i + 1] > 0xDFFF)
                return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        if (cp < 0x80) {
            put(cp);
        } else if (cp < 0x800) {
            put(0xC0 | (cp >> 6));
            put(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            put(0xE0 | (cp >> 12));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        } else {
            put(0xF0 | (cp >> 18));
            put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        }
        if (out.size() > outputLimit)
            return false;
    }
    return true;
}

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

JSValueRef property(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef* exception)
{
    JSText key(name);
    return JSObjectGetProperty(ctx, object, key.get(), exception);
}

// The settings of the request: absent or null is an empty object; otherwise a
// JSON object (not an array) whose every value is a string, handed on as it is.
JSObjectRef settingsObject(JSContextRef ctx, JSValueRef value)
{
    if (JSValueIsUndefined(ctx, value) || JSValueIsNull(ctx, value))
        return JSObjectMake(ctx, nullptr, nullptr);
    if (!JSValueIsObject(ctx, value) || JSValueIsArray(ctx, value))
        finish(unusableRequest);
    JSObjectRef object = JSValueToObject(ctx, value, nullptr);
    if (!object)
        finish(unusableRequest);
    JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(ctx, object);
    const size_t count = JSPropertyNameArrayGetCount(names);
    for (size_t i = 0; i < count; ++i) {
        JSValueRef exception = nullptr;
        JSValueRef entry = JSObjectGetProperty(ctx, object, JSPropertyNameArrayGetNameAtIndex(names, i), &exception);
        if (exception || !entry || !JSValueIsString(ctx, entry))
            finish(unusableRequest);
    }
    JSPropertyNameArrayRelease(names);
    return object;
}

void setProperty(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value)
{
    JSText key(name);
    JSValueRef exception = nullptr;
    JSObjectSetProperty(ctx, object, key.get(), value, kJSPropertyAttributeNone, &exception);
    if (exception)
        finish(unusableRequest);
}

void writeAll(const std::vector<char>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            finish(scriptFailed);
        }
    }
}

} // namespace

int main()
{
    if (!applyLimits())
        finish(unusableRequest);
    silenceStandardError();

    const Bytes input = readRequest();
    std::vector<JSChar> json;
    if (!utf8ToUtf16(input, json))
        finish(unusableRequest);

    JSGlobalContextRef ctx = JSGlobalContextCreate(nullptr);
    if (!ctx)
        finish(unusableRequest);

    // The request, decoded by the engine's own JSON parser before any plug-in code
    // exists in the context.
    JSValueRef request;
    {
        JSText text(json.data(), json.size());
        request = JSValueMakeFromJSONString(ctx, text.get());
    }
    if (!request || !JSValueIsObject(ctx, request))
        finish(unusableRequest);
    JSObjectRef fields = JSValueToObject(ctx, request, nullptr);
    JSValueRef command = property(ctx, fields, "command", nullptr);
    JSValueRef text = property(ctx, fields, "text", nullptr);
    JSValueRef source = property(ctx, fields, "source", nullptr);
    JSValueRef settings = property(ctx, fields, "settings", nullptr);
    if (!command || !text || !source || !settings || !JSValueIsString(ctx, command) || !JSValueIsString(ctx, text)
        || !JSValueIsString(ctx, source))
        finish(unusableRequest);

    // The argument object is built while the context is still pristine, so that
    // nothing the plug-in defines (a setter on Object.prototype, say) can get
    // between the request and the argument.
    JSObjectRef argument = JSObjectMake(ctx, nullptr, nullptr);
    setProperty(ctx, argument, "text", text);
    setProperty(ctx, argument, "command", command);
    setProperty(ctx, argument, "settings", settingsObject(ctx, settings));

    {
        JSText install("globalThis.definePlugin = spec => spec;");
        JSValueRef exception = nullptr;
        if (!JSEvaluateScript(ctx, install.get(), nullptr, nullptr, 1, &exception) || exception)
            finish(unusableRequest);
    }

    // The plug-in's source becomes the body of a function of its own: the engine
    // parses it as exactly one function body, so no text in it can close the
    // function early and run outside strict mode or outside this scope.
    JSObjectRef factory;
    {
        JSText sourceText = JSText::adopt(JSValueToStringCopy(ctx, source, nullptr));
        if (!sourceText.get())
            finish(unusableRequest);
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
            finish(scriptFailed);
    }

    JSValueRef exception = nullptr;
    JSValueRef plugin = JSObjectCallAsFunction(ctx, factory, nullptr, 0, nullptr, &exception);
    if (!plugin || exception || !JSValueIsObject(ctx, plugin))
        finish(scriptFailed);

    JSValueRef run = property(ctx, JSValueToObject(ctx, plugin, nullptr), "run", &exception);
    if (!run || exception || !JSValueIsObject(ctx, run))
        finish(scriptFailed);
    JSObjectRef runFunction = JSValueToObject(ctx, run, nullptr);
    if (!runFunction || !JSObjectIsFunction(ctx, runFunction))
        finish(scriptFailed);

    // A plain call: no `this`, one argument.
    JSValueRef arguments[] = { argument };
    JSValueRef result = JSObjectCallAsFunction(ctx, runFunction, nullptr, 1, arguments, &exception);
    if (!result || exception || !JSValueIsString(ctx, result))
        finish(scriptFailed);

    std::vector<char> output;
    {
        JSText resultText = JSText::adopt(JSValueToStringCopy(ctx, result, &exception));
        if (!resultText.get() || exception || !utf16ToUtf8(resultText.chars(), resultText.length(), output))
            finish(scriptFailed);
    }
    writeAll(output);
    finish(0);
}
