// The floor for the worker's start: a fresh JavaScriptCore context and one
// expression, nothing else. With "--rss" it prints its own peak resident size
// (its program's, not what the process that started it had); with "--script
// EXPR" it evaluates EXPR instead, which must give a string.
#include <JavaScriptCore/JavaScript.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

long ownPeakKiB()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::strtol(line + 6, nullptr, 10);
    std::fclose(status);
    return kib;
}

} // namespace

int main(int argc, char** argv)
{
    const char* expression = "'a'.toUpperCase()";
    bool rss = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rss") == 0)
            rss = true;
        else if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc)
            expression = argv[++i];
    }
    JSGlobalContextRef ctx = JSGlobalContextCreate(nullptr);
    JSStringRef script = JSStringCreateWithUTF8CString(expression);
    JSValueRef value = JSEvaluateScript(ctx, script, nullptr, nullptr, 1, nullptr);
    const bool ok = value && JSValueIsString(ctx, value);
    if (rss) {
        std::printf("%ld", ownPeakKiB());
        std::fflush(stdout);
    }
    _exit(ok ? 0 : 1);
}
