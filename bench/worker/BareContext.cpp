// The floor for the worker's start: a fresh JavaScriptCore context and one
// expression, nothing else. With "--rss" it prints its own peak resident size.
#include <JavaScriptCore/JavaScript.h>

#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    JSGlobalContextRef ctx = JSGlobalContextCreate(nullptr);
    JSStringRef script = JSStringCreateWithUTF8CString("'a'.toUpperCase()");
    JSValueRef value = JSEvaluateScript(ctx, script, nullptr, nullptr, 1, nullptr);
    const bool ok = value && JSValueIsString(ctx, value);
    if (argc > 1 && std::strcmp(argv[1], "--rss") == 0) {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%ld", usage.ru_maxrss);
        std::fflush(stdout);
    }
    _exit(ok ? 0 : 1);
}
