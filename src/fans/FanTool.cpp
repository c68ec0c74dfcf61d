/*
 * Reports the state of two fans, forces both to their maximum for a limited time, or hands them
 * back to automatic mode. A run samples both fans into first_ before it picks a command, and the
 * commands judge the starting state by those samples. A boost passes through alive(), begin(), a
 * polling hold and restore(). owned_ marks the fans restore() has to hand back. The signal handler
 * sets a flag that the waits and checks look at, so a stopped boost still leaves through
 * restore().
 */
#include "fans/FanTool.h"

#include "fans/SmcAccess.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <ctime>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fantool {

namespace {

// Set by the signal handler only.
volatile std::sig_atomic_t stopped = 0;

// Setting a flag is among the few things a signal handler may do; the fans are handed back by the
// normal flow, not from here.
extern "C" void cancel(int)
{
    stopped = 1;
}

// Seconds of the boot-time clock, which keeps running while the machine sleeps, so
// that sleep counts towards a boost's length.
double now()
{
    timespec time {};
    clock_gettime(CLOCK_BOOTTIME, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

// Sleeps that long; a stop signal cuts it short.
void pause(int milliseconds)
{
    timespec left { milliseconds / 1000, long(milliseconds % 1000) * 1000000 };
    // The remaining time is written back into left, so after an unrelated signal the sleep goes on
    // with the rest instead of starting over.
    while (nanosleep(&left, &left) != 0 && errno == EINTR && !stopped) { }
}

// A closed descriptor at the end of a run.
struct Descriptor {
    // Minus one means that nothing is open, and nothing is closed then.
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

class Tool {
public:
    Tool(Smc& smc, std::FILE* out)
        : access_(smc, out)
        , out_(out)
    {
    }

    int run(Smc& smc, const std::vector<std::string>& arguments);

private:
    bool alive();
    bool begin(const FanSample& first0, const FanSample& first1);
    bool restore();
    int automatic();
    int boost(const std::vector<std::string>& arguments);

    SmcAccess access_;
    std::FILE* out_;
    // Decides what restore() writes to: a fan that is not marked is left as it is.
    bool owned_[2] = { false, false };
    FanSample first_[2];
    std::string heartbeat_;
    Descriptor caller_;
};

// Readable: the caller's process has ended (its descriptor cannot point at another).
bool Tool::alive()
{
    if (stopped)
        return false;
    // With a timeout of 0 the poll asks and returns at once, so this can be called in every round.
    pollfd watch { caller_.fd, POLLIN, 0 };
    int ready;
    do
        ready = poll(&watch, 1, 0);
    while (ready < 0 && errno == EINTR && !stopped);
    // Zero means the process still runs. An error counts as its end, which ends the boost rather
    // than prolonging it.
    if (ready != 0 || stopped)
        return false;
    struct stat file { };
    // lstat does not follow links, so a symbolic link at the path does not count as the heartbeat.
    return lstat(heartbeat_.c_str(), &file) == 0 && S_ISREG(file.st_mode);
}

// Takes the fans over one after the other, then waits until both show the boost. On false the
// caller still has to run restore(), since one fan may already be changed.
bool Tool::begin(const FanSample& first0, const FanSample& first1)
{
    if (first0.mode != 0 || first1.mode != 0)
        return false;
    const FanSample* first[2] = { &first0, &first1 };
    for (int fan = 0; fan < 2; ++fan) {
        if (stopped)
            return false;
        FanSample again;
        // Sampled afresh right before the write: a fan that has left automatic mode since the
        // first sample, or reports another maximum, is not taken over.
        if (!access_.sample(fan, again) || again.mode != 0 || again.max != first[fan]->max)
            return false;
        // Before the first write: a fan changed only in part is handed back too.
        owned_[fan] = true;
        if (!access_.writeMode(fan, 1) || !access_.writeTarget(fan, again.max))
            return false;
    }
    pause(200);
    if (stopped)
        return false;
    // Up to twelve checks 200 ms apart; with the pause before them, the fans get about 2.4 seconds
    // to show the boost.
    for (int check = 1;; ++check) {
        FanSample fans[2];
        if (!access_.sample(0, fans[0]) || !access_.sample(1, fans[1]))
            return false;
        std::fprintf(out_, "mode %d %d target %.0f %.0f rpm %.0f %.0f\n", fans[0].mode, fans[1].mode,
            double(fans[0].target), double(fans[1].target), double(fans[0].actual), double(fans[1].actual));
        std::fflush(out_);
        if (inBoost(fans[0]) && inBoost(fans[1]))
            return true;
        if (check == 12)
            return false;
        pause(200);
        if (stopped)
            return false;
    }
}

// Twelve clean rounds in a row, within 36, after the last write.
bool Tool::restore()
{
    // Starts as false, so an owned fan is written at least once even if it already reads as
    // automatic.
    bool written[2] = { false, false };
    int streak = 0;
    for (int round = 1; round <= 36; ++round) {
        bool settled[2];
        bool wrote = false;
        for (int fan = 0; fan < 2; ++fan) {
            std::uint8_t mode = 1;
            // An owned fan is settled once a write has succeeded and the mode reads back as 0. If
            // it later reads otherwise, it is written again and the streak starts over.
            settled[fan] = !owned_[fan]
                || (written[fan] && access_.readByte("F" + std::to_string(fan) + "Md", mode) && mode == 0);
            if (!settled[fan]) {
                written[fan] = access_.writeMode(fan, 0);
                wrote = true;
            }
        }
        if (settled[0] && settled[1] && !wrote) {
            // Tested before it is raised: eleven clean rounds bring it to 11 and the twelfth
            // returns. If round 1 writes and all later ones are clean, success comes in round 13,
            // after about 3 seconds; the limit of 36 rounds is about 9.
            if (streak > 10)
                return true;
            ++streak;
        } else {
            streak = 0;
        }
        pause(250);
    }
    return false;
}

// Only fans in the tool's own boost state are touched; a fan another program
// forces is left alone.
int Tool::automatic()
{
    // Both fans are judged before either is claimed, so one fan forced by another program stops
    // the command for both.
    for (int fan = 0; fan < 2; ++fan)
        if (first_[fan].mode != 0 && !inBoost(first_[fan]))
            return wrongState;
    for (int fan = 0; fan < 2; ++fan)
        owned_[fan] = inBoost(first_[fan]);
    return restore() ? ok : notAutomatic;
}

// Gives the length in seconds: "30" gives 1800, while "20" and "010" give none.
std::optional<double> boostLength(const std::string& word)
{
    if (word == "test")
        return 4.7;
    if (word.size() != 2 || word[1] != '0')
        return std::nullopt;
    switch (word[0]) {
    case '1':
        return 600;
    case '3':
        return 1800;
    case '6':
        return 3600;
    default:
        return std::nullopt;
    }
}

// Decimal; text that is no number counts as 0.
long processId(const std::string& text)
{
    long value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // The whole text has to be a number: "123" gives 123, "12x" and a value too large for long
    // give 0, which boost() turns away with everything else below 2.
    return error == std::errc() && at == end ? value : 0;
}

int Tool::boost(const std::vector<std::string>& arguments)
{
    const std::optional<double> length = boostLength(arguments[0]);
    if (!length || !heartbeatPathValid(arguments[1]))
        return refused;
    const bool test = arguments[0] == "test";
    heartbeat_ = arguments[1];

    const long pid = processId(arguments[2]);
    if (pid < 2)
        return noCaller;
    // The descriptor stays open for the whole run, and alive() polls it.
    caller_.fd = int(syscall(SYS_pidfd_open, pid_t(pid), 0u));
    if (caller_.fd < 0 || !alive())
        return noCaller;

    // The flags stay zero, without SA_RESTART, so a signal breaks a wait at once. The handlers are
    // in place before the first write to a fan.
    struct sigaction stop { };
    stop.sa_handler = cancel;
    sigemptyset(&stop.sa_mask);
    for (int signal : { SIGTERM, SIGHUP, SIGINT })
        sigaction(signal, &stop, nullptr);
    // A closed output pipe must not end the tool before it hands the fans back.
    std::signal(SIGPIPE, SIG_IGN);

    if (first_[0].mode != 0 || first_[1].mode != 0)
        return wrongState;
    // The automatic state has to hold for another half second. No fan is claimed yet, so leaving
    // here needs no restore().
    pause(500);
    if (!alive() || !access_.automatic(0) || !access_.automatic(1))
        return wrongState;

    // Taken before begin(), so the time spent on starting counts towards the length.
    const double start = now();
    int result = notStarted;
    if (begin(first_[0], first_[1])) {
        for (int round = 1;; ++round) {
            // Time running out, the caller's end, a missing heartbeat and a stop signal are all a
            // normal end.
            if (!alive() || now() - start >= *length) {
                result = ok;
                break;
            }
            pause(test ? 200 : 500);
            // The end is checked every half second, but a real boost samples the fans in every
            // sixth round, about every 3 seconds. A test samples each time.
            if (!test && round % 6 != 0)
                continue;
            FanSample fans[2];
            const bool sampled = access_.sample(0, fans[0]) && access_.sample(1, fans[1]);
            if (test) {
                std::fprintf(out_, "%.0f %.0f\n", double(fans[0].actual), double(fans[1].actual));
                std::fflush(out_);
            }
            if (!sampled || !inBoost(fans[0]) || !inBoost(fans[1])) {
                result = lost;
                break;
            }
        }
    }
    // Runs after a failed start as well, and a failed hand-back replaces whatever result the boost
    // had.
    return restore() ? result : notAutomatic;
}

int Tool::run(Smc& smc, const std::vector<std::string>& arguments)
{
    std::uint8_t count = 0;
    if (!access_.readByte("FNum", count))
        return noController;
    // No fans at all is a valid answer with its own line; any count other than 0 or 2 is an error.
    if (count == 0) {
        std::fputs("none\n", out_);
        std::fflush(out_);
        return ok;
    }
    if (count != 2 || !access_.sample(0, first_[0]) || !access_.sample(1, first_[1]))
        return noController;

    const bool supported = smc.model() == supportedModel;
    if (arguments.size() == 1 && arguments[0] == "status") {
        // Nine numbers on one line: the support flag, then mode, actual speed, maximum and target
        // for each fan.
        std::fprintf(out_, "%d", supported ? 1 : 0);
        for (const FanSample& fan : first_)
            std::fprintf(out_, " %d %.0f %.0f %.0f", fan.mode, double(fan.actual), double(fan.max), double(fan.target));
        std::fputs("\n", out_);
        std::fflush(out_);
        return ok;
    }
    if (!supported || geteuid() != 0)
        return refused;
    if (arguments.size() == 1 && arguments[0] == "auto")
        return automatic();
    if (arguments.size() == 3)
        return boost(arguments);
    return refused;
}

} // namespace

// Length and characters are checked, not where the hyphens stand. The set has no slash or dot, so
// the path cannot lead out of the prefix's folder.
bool heartbeatPathValid(const std::string& path)
{
    const std::string prefix = heartbeatPrefix;
    if (path.size() != prefix.size() + 36 || path.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < path.size(); ++i)
        if (std::string_view("ABCDEF0123456789-").find(path[i]) == std::string_view::npos)
            return false;
    return true;
}

int run(Smc* smc, const std::vector<std::string>& arguments, std::FILE* out)
{
    // Cleared so that a stop from an earlier run in the same process does not end this one.
    stopped = 0;
    if (!smc)
        return noController;
    Tool tool(*smc, out);
    return tool.run(*smc, arguments);
}

} // namespace fantool
