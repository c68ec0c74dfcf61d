#pragma once

#include "base/UniqueFd.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

// How one child process is started and what is collected from it.
struct SubprocessOptions {
    // Fd: the descriptor in inputFd/outputFd/errorFd (still owned by the caller),
    // for output that the caller reads itself while it arrives.
    enum class Stream { Pipe, Null, Inherit, Fd };

    QString program; // absolute path, used as it is (no search along PATH)
    QStringList arguments; // after the program name
    std::optional<QString> workingDirectory;
    // Full environment as NAME=value entries; absent means the program's own.
    std::optional<QStringList> environment;
    bool newProcessGroup = false; // the child leads a group of its own; kill() hits the group

    Stream input = Stream::Pipe; // with Pipe, `stdinData` is written and the pipe closed
    Stream output = Stream::Pipe;
    Stream error = Stream::Pipe;
    QByteArray stdinData;
    int inputFd = -1, outputFd = -1, errorFd = -1; // with Stream::Fd

    // 0: no limit. Otherwise SIGKILL (to the group, with newProcessGroup) that long
    // after start(), and the pipes are let go at once: a grandchild that still holds
    // them does not keep wait() from returning.
    double timeoutSeconds = 0;
    // Negative: the pipes are read until they close, however long a process the
    // child left behind holds them. Otherwise, once the child has exited, what is in
    // them is read for at most this many seconds more and wait() returns: a call
    // that has answered and ended is not kept waiting by what it started.
    double exitGrace = -1;
    qint64 outputLimit = -1; // -1: no limit; otherwise read at most this many bytes...
    bool killOnOutputLimit = false; // ...and kill the child once more would arrive
    qint64 errorLimit = 1 << 20; // standard error kept at most this long (rest is drained)
    // When set, standard output goes here as it arrives (on the thread in wait())
    // instead of into the result; outputLimit still counts it.
    std::function<void(const char* data, qsizetype size)> onOutput;
    // Looks at the child's high-water mark of resident memory every few
    // milliseconds while it runs (not only when it writes), for peakMemoryKiB.
    bool watchMemory = false;
};

struct SubprocessResult {
    int exitCode = -1; // valid when exited
    int signal = 0; // the signal that ended the child, else 0
    bool exited = false; // ended through exit()
    bool timedOut = false;
    bool outputLimitHit = false;
    bool pipesLeftOpen = false; // exitGrace ran out while a descendant still held a pipe
    bool killed = false; // ended by a kill() from us (time-out, limit or caller)
    QByteArray output;
    QByteArray error;
    // The largest resident size of the child's own program, as last seen while it
    // ran (every few milliseconds with watchMemory, else whenever it wrote or
    // read); 0 when it ended before it was seen. The system's figure for a reaped
    // child is no use here: it carries the memory this program had when it
    // started the child.
    qint64 peakMemoryKiB = 0;
    double processorSeconds = 0; // the child's user and system time

    bool succeeded() const { return exited && exitCode == 0; }
};

// A child process started with posix_spawn and watched through a pidfd, so that
// signals can never reach a reused process id. Pipes are read with poll() on the
// calling thread; input is written from the same loop without blocking, so a child
// that answers before it has read everything cannot deadlock us. The child starts
// with every signal at its default action and none blocked, whatever this program
// ignores or blocks for itself.
class Subprocess {
public:
    explicit Subprocess(SubprocessOptions options);
    ~Subprocess();
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    // Starts the child; throws LaunchError when it cannot be started (a working
    // folder that cannot be entered is named as such, not as a missing program).
    void start();
    // Feeds input, collects output and waits for the end. Call once, after start().
    SubprocessResult wait();
    // Starts, runs to the end and returns the result.
    static SubprocessResult run(SubprocessOptions options);

    // Safe from any thread, before or after the child ended.
    void kill(int signal = 9);
    int pid() const { return pid_; }

private:
    void closeAll();

    SubprocessOptions options_;
    int pid_ = -1;
    UniqueFd pidfd_;
    UniqueFd inFd_, outFd_, errFd_;
    std::mutex killLock_;
    bool reaped_ = false;
    QElapsedTimer started_; // the time-out counts from here
    std::atomic<bool> killedByUs_ { false };
};

// Ignores SIGPIPE for the whole program (a closed pipe then fails the write with
// EPIPE instead of ending the process). Called by every Subprocess start.
void ignoreBrokenPipes();
