// DelvaneWorker: runs one command of one script plug-in and ends.
//
// The request arrives as one JSON object on standard input; the command's text
// result leaves on standard output and nothing else is ever written anywhere.
// The plug-in's code is untrusted, so the process holds itself to fixed limits
// before it reads a byte, and answers every problem with a bare exit status.

#include "base/UniqueFd.h"
#include "worker/Script.h"
#include "worker/Text.h"

#include <JavaScriptCore/JavaScript.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr int unusableRequest = 2;
constexpr int scriptFailed = 3;

constexpr size_t inputCap = 2'000'000; // this many bytes or more: the request is refused
constexpr rlim_t processorSeconds = 2;
constexpr unsigned wallClockSeconds = 4;
// What a plug-in may add to the process's address space once the engine is up.
// The engine also fills pages of ranges it reserved at start (its code, its
// structures), so with this share a whole run stays below 256 MiB resident.
constexpr rlim_t scriptMemory = 192u << 20;

// No destructors, no stdio flushing, no teardown of the JavaScript heap: the
// answer is already written (or there is none), and ending at once is the fastest.
[[noreturn]] void finish(int status)
{
    _exit(status);
}

// The engine gives up on memory it cannot get by aborting or by a trap
// instruction. For the host that is a script that failed, and it says so with the
// status for one instead of a crash.
extern "C" void scriptGaveOut(int)
{
    _exit(scriptFailed);
}

// Whatever the parent left open (a socket, a pipe of another child) is neither
// the plug-in's to use nor ours to keep alive.
void closeInheritedDescriptors()
{
    if (syscall(SYS_close_range, 3u, ~0u, 0u) == 0)
        return;
    rlimit files {};
    const long highest = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
        ? static_cast<long>(files.rlim_cur)
        : 65536;
    for (long fd = 3; fd < highest; ++fd)
        ::close(static_cast<int>(fd));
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
    for (int sig : { SIGABRT, SIGILL, SIGTRAP }) {
        if (::signal(sig, scriptGaveOut) == SIG_ERR)
            return false;
    }
    sigset_t unblock;
    sigemptyset(&unblock);
    for (int sig : { SIGXCPU, SIGALRM, SIGABRT, SIGILL, SIGTRAP })
        sigaddset(&unblock, sig);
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
    UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (null)
        dup2(null.get(), STDERR_FILENO);
    else
        ::close(STDERR_FILENO);
}

// When the machine runs short, a plug-in run is the first thing to go.
void volunteerForTheOomKiller()
{
    UniqueFd adjust(::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC));
    if (adjust) {
        static constexpr char worst[] = "1000";
        [[maybe_unused]] const ssize_t n = ::write(adjust.get(), worst, sizeof worst - 1);
    }
}

// Options of the engine, set before it starts so that a hard limit on the
// address space can hold it (the environment we were given stays as it is for
// everything else; these live only in this process):
// - the Gigacage reserves tens of gigabytes at start, which no such limit allows;
// - WebAssembly's fast memories reserve 4 GiB each; without them a memory counts
//   what it holds;
// - one collector thread instead of one per core, each with a stack of its own;
// - the collector sizes its heap from the machine's memory, which would let it
//   grow to the limit before it collects: it is told of half the limit instead.
// glibc gives every thread that allocates an arena of 64 MiB address space; one
// arena for all keeps that out of the plug-in's share.
void configureEngine()
{
    setenv("GIGACAGE_ENABLED", "no", 1);
    setenv("JSC_useWasmFastMemory", "false", 1);
    setenv("JSC_numberOfGCMarkers", "1", 1);
    char ram[32];
    std::snprintf(ram, sizeof ram, "%zu", static_cast<size_t>(scriptMemory / 2));
    setenv("JSC_forceRAMSize", ram, 1);
    mallopt(M_ARENA_MAX, 1);
}

// The address space in use now, from the kernel's own account of it.
bool addressSpace(rlim_t& bytes)
{
    UniqueFd statm(::open("/proc/self/statm", O_RDONLY | O_CLOEXEC));
    if (!statm)
        return false;
    char text[64] = {};
    const ssize_t n = ::read(statm.get(), text, sizeof text - 1);
    if (n <= 0)
        return false;
    char* end = nullptr;
    const unsigned long long pages = std::strtoull(text, &end, 10);
    if (end == text)
        return false;
    bytes = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    return true;
}

// The engine is up with its reservations made: from here on the plug-in may add
// `scriptMemory` and no more. Beyond it allocations fail, which the engine turns
// into an exception or an abort, and either ends the run with status 3.
bool capMemory()
{
    rlim_t used = 0;
    if (!addressSpace(used))
        return false;
    rlimit limit { used + scriptMemory, used + scriptMemory };
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

// Reads standard input to its end. Stops at the cap without reading further.
std::vector<JSChar> readRequest()
{
    static char buffer[inputCap]; // untouched pages cost nothing
    size_t length = 0;
    while (length < inputCap) {
        const ssize_t n = ::read(STDIN_FILENO, buffer + length, inputCap - length);
        if (n > 0) {
            length += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) {
            std::vector<JSChar> json;
            if (!worker::utf8ToUtf16(buffer, length, json))
                finish(unusableRequest);
            return json;
        }
        if (errno != EINTR)
            finish(unusableRequest);
    }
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
    closeInheritedDescriptors();
    if (!applyLimits())
        finish(unusableRequest);
    silenceStandardError();
    volunteerForTheOomKiller();
    configureEngine();

    const std::vector<JSChar> json = readRequest();

    JSGlobalContextRef ctx = JSGlobalContextCreate(nullptr);
    if (!ctx || !capMemory())
        finish(unusableRequest);

    // The request, decoded by the engine's own JSON parser before any plug-in code
    // exists in the context.
    const std::optional<worker::Request> request = worker::decodeRequest(ctx, json);
    if (!request)
        finish(unusableRequest);
    // Built while the context is still pristine, so that nothing the plug-in
    // defines (a setter on Object.prototype, say) can get between the request and
    // the argument.
    JSObjectRef argument = worker::argumentObject(ctx, *request);
    if (!argument)
        finish(unusableRequest);

    JSObjectRef run = worker::runFunction(ctx, request->source);
    if (!run)
        finish(scriptFailed);

    // A plain call: no `this`, one argument.
    JSValueRef exception = nullptr;
    JSValueRef arguments[] = { argument };
    JSValueRef result = JSObjectCallAsFunction(ctx, run, nullptr, 1, arguments, &exception);
    if (!result || exception)
        finish(scriptFailed);
    const std::optional<std::vector<char>> output = worker::resultBytes(ctx, result);
    if (!output)
        finish(scriptFailed);
    writeAll(*output);
    finish(0);
}
