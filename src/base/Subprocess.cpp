#include "base/Subprocess.h"

#include "base/Failure.h"
#include "base/Queues.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

extern char** environ;

namespace {

constexpr qint64 memoryTick = 5; // ms between looks at a watched child's memory

// VmHWM of a running process's status file, in KiB; 0 once it has ended (a
// zombie has no memory left to tell of). posix_spawn returns only after the
// child's exec, so this is always the child's own program.
qint64 residentPeakKiB(const QByteArray& statusPath)
{
    const int fd = ::open(statusPath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    buffer[n] = 0;
    const char* line = std::strstr(buffer, "\nVmHWM:");
    return line ? std::strtoll(line + 7, nullptr, 10) : 0;
}
int pidfdOpen(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}
int pidfdSendSignal(int pidfd, int sig)
{
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

UniquePipe openPipe()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw LaunchError(errno, QString::fromLocal8Bit(strerror(errno)));
    return { UniqueFd(fds[0]), UniqueFd(fds[1]) };
}

QString launchText(int code, const QString& program)
{
    return QStringLiteral("%1: %2").arg(program, QString::fromLocal8Bit(strerror(code)));
}

// Why the child could not start in `folder`, said of the folder: the spawn itself
// would only report the error number, which reads as if the program were missing.
QString folderText(int code, const QString& folder)
{
    switch (code) {
    case ENOENT:
        return QStringLiteral("Der Arbeitsordner %1 fehlt.").arg(folder);
    case ENOTDIR:
        return QStringLiteral("Der Arbeitsordner %1 ist kein Ordner.").arg(folder);
    case EACCES:
    case EPERM:
        return QStringLiteral("Der Arbeitsordner %1 ist nicht zugänglich.").arg(folder);
    default:
        return QStringLiteral("Der Arbeitsordner %1 lässt sich nicht öffnen: %2")
            .arg(folder, QString::fromLocal8Bit(strerror(code)));
    }
}

// The working folder, opened so that the child enters exactly the folder that was
// checked; throws LaunchError naming the folder when it cannot be entered.
UniqueFd openFolder(const QString& folder)
{
    const QByteArray path = folder.toLocal8Bit();
    UniqueFd fd(::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        const int code = errno;
        throw LaunchError(code, folderText(code, folder));
    }
    if (::access(path.constData(), X_OK) != 0) {
        const int code = errno;
        throw LaunchError(code, folderText(code, folder));
    }
    return fd;
}
} // namespace

void ignoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

Subprocess::Subprocess(SubprocessOptions options)
    : options_(std::move(options))
{
}

Subprocess::~Subprocess()
{
    if (pid_ > 0 && !reaped_) {
        kill(SIGKILL);
        siginfo_t info {};
        waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED);
        reaped_ = true;
    }
    closeAll();
}

void Subprocess::closeAll()
{
    inFd_.reset();
    outFd_.reset();
    errFd_.reset();
    std::lock_guard lock(killLock_);
    pidfd_.reset();
}

SubprocessResult Subprocess::run(SubprocessOptions options)
{
    Subprocess process(std::move(options));
    process.start();
    return process.wait();
}

void Subprocess::start()
{
    ignoreBrokenPipes();
    using Stream = SubprocessOptions::Stream;

    UniquePipe in, out, err;
    UniqueFd nullFd;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    auto cleanup = [&] {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    };

    try {
        auto wire = [&](Stream mode, UniquePipe& pipe, int target, bool childReads, int given) {
            if (mode == Stream::Fd) {
                if (given < 0)
                    throw LaunchError(EBADF, launchText(EBADF, options_.program));
                posix_spawn_file_actions_adddup2(&actions, given, target);
            } else if (mode == Stream::Pipe) {
                pipe = openPipe();
                posix_spawn_file_actions_adddup2(&actions, (childReads ? pipe.read : pipe.write).get(), target);
            } else if (mode == Stream::Null) {
                if (!nullFd)
                    nullFd.reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
                posix_spawn_file_actions_adddup2(&actions, nullFd.get(), target);
            }
        };
        wire(options_.input, in, STDIN_FILENO, true, options_.inputFd);
        wire(options_.output, out, STDOUT_FILENO, false, options_.outputFd);
        wire(options_.error, err, STDERR_FILENO, false, options_.errorFd);

        UniqueFd folder;
        if (options_.workingDirectory) {
            folder = openFolder(*options_.workingDirectory);
            posix_spawn_file_actions_addfchdir_np(&actions, folder.get());
        }

        // Every signal back to its default: we ignore SIGPIPE for ourselves, and a
        // program started with it ignored never dies of a closed pipe ("yes | head"
        // would run on). The set is filled byte by byte because sigfillset leaves
        // out the C library's two internal signals, which posix_spawn would then
        // hand on ignored; the two that cannot be caught are left out.
        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        sigset_t defaults;
        std::memset(&defaults, 0xff, sizeof defaults);
        sigdelset(&defaults, SIGKILL);
        sigdelset(&defaults, SIGSTOP);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        sigset_t empty;
        sigemptyset(&empty);
        posix_spawnattr_setsigmask(&attributes, &empty);
        if (options_.newProcessGroup) {
            flags |= POSIX_SPAWN_SETPGROUP;
            posix_spawnattr_setpgroup(&attributes, 0);
        }
        posix_spawnattr_setflags(&attributes, flags);

        const QByteArray program = options_.program.toLocal8Bit();
        std::vector<QByteArray> argStorage;
        argStorage.push_back(program);
        for (const QString& a : options_.arguments)
            argStorage.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& a : argStorage)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        std::vector<QByteArray> envStorage;
        std::vector<char*> envp;
        char** env = environ;
        if (options_.environment) {
            for (const QString& e : *options_.environment)
                envStorage.push_back(e.toLocal8Bit());
            for (QByteArray& e : envStorage)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            env = envp.data();
        }

        pid_t pid = -1;
        const int status = posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), env);
        if (status != 0)
            throw LaunchError(status, launchText(status, options_.program));
        pid_ = pid;
        started_.start();
        pidfd_.reset(pidfdOpen(pid));
        // The child is ours and not yet reaped, so its id cannot have been reused.
        if (!pidfd_) {
            const int code = errno;
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            reaped_ = true;
            throw LaunchError(code, launchText(code, options_.program));
        }
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
    // The child's ends close with `in`, `out` and `err`; ours are kept.
    inFd_ = std::move(in.write);
    outFd_ = std::move(out.read);
    errFd_ = std::move(err.read);
    for (const UniqueFd* fd : { &inFd_, &outFd_, &errFd_ })
        if (fd->valid())
            fcntl(fd->get(), F_SETFL, fcntl(fd->get(), F_GETFL) | O_NONBLOCK);
}

void Subprocess::kill(int signal)
{
    std::lock_guard lock(killLock_);
    if (!pidfd_ || reaped_)
        return;
    killedByUs_ = true;
    if (options_.newProcessGroup && pid_ > 0) {
        // The group can outlive its leader; the leader is not reaped yet, so the group
        // id is still ours.
        ::kill(-pid_, signal);
    }
    pidfdSendSignal(pidfd_.get(), signal);
}

SubprocessResult Subprocess::wait()
{
    SubprocessResult result;
    if (pid_ <= 0)
        return result;

    // The child may take as long as it likes; the shared pool must not wait with it.
    const BlockingWait waiting;
    const QByteArray& input = options_.stdinData;
    qsizetype written = 0;
    qint64 outputCount = 0;
    if (inFd_ && input.isEmpty())
        inFd_.reset();

    char buffer[65536];
    auto readInto = [&](UniqueFd& fd, qint64 limit, bool isOutput) {
        QByteArray& target = isOutput ? result.output : result.error;
        for (;;) {
            const qint64 have = isOutput ? outputCount : target.size();
            // When the child is killed at the limit, one byte past it is all that
            // needs reading to know the limit was crossed.
            size_t want = sizeof buffer;
            if (limit >= 0 && isOutput && options_.killOnOutputLimit)
                want = static_cast<size_t>(std::min<qint64>(static_cast<qint64>(want), limit - have + 1));
            ssize_t n = ::read(fd.get(), buffer, want);
            if (n > 0) {
                const qint64 room = limit < 0 ? n : std::max<qint64>(0, limit - have);
                const auto kept = static_cast<qsizetype>(std::min<qint64>(room, n));
                if (isOutput && options_.onOutput) {
                    if (kept > 0)
                        options_.onOutput(buffer, kept);
                } else {
                    target.append(buffer, kept);
                }
                if (isOutput)
                    outputCount += kept;
                if (limit >= 0 && room < n && isOutput) {
                    result.outputLimitHit = true;
                    if (options_.killOnOutputLimit) {
                        kill(SIGKILL);
                        fd.reset();
                        return;
                    }
                }
                continue;
            }
            if (n == 0) {
                fd.reset();
                return;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                fd.reset();
            return;
        }
    };

    bool exited = false;
    std::optional<qint64> graceEnds; // ms on started_, once the child has exited
    const QByteArray statusPath = "/proc/" + QByteArray::number(pid_) + "/status";
    while (outFd_ || errFd_ || inFd_ || !exited) {
        if (!exited)
            result.peakMemoryKiB = std::max(result.peakMemoryKiB, residentPeakKiB(statusPath));
        pollfd fds[4];
        int count = 0;
        int outIndex = -1, errIndex = -1, inIndex = -1, pidIndex = -1;
        if (outFd_) {
            outIndex = count;
            fds[count++] = { outFd_.get(), POLLIN, 0 };
        }
        if (errFd_) {
            errIndex = count;
            fds[count++] = { errFd_.get(), POLLIN, 0 };
        }
        if (inFd_) {
            inIndex = count;
            fds[count++] = { inFd_.get(), POLLOUT, 0 };
        }
        if (!exited) {
            pidIndex = count;
            fds[count++] = { pidfd_.get(), POLLIN, 0 };
        }
        qint64 timeout = -1;
        if (options_.timeoutSeconds > 0 && !result.timedOut) {
            qint64 left = static_cast<qint64>(options_.timeoutSeconds * 1000) - started_.elapsed();
            if (left <= 0) {
                result.timedOut = true;
                kill(SIGKILL);
                // A grandchild outside the group (or of a child without one) may
                // hold the pipes for as long as it likes: what it still writes is
                // not waited for. Only the child's own end is.
                outFd_.reset();
                errFd_.reset();
                inFd_.reset();
                continue;
            }
            timeout = left;
        }
        if (graceEnds) {
            const qint64 left = *graceEnds - started_.elapsed();
            if (left <= 0) {
                // What the child wrote before it ended has been read; a process it
                // left behind may keep the pipes as long as it likes.
                result.pipesLeftOpen = outFd_ || errFd_;
                outFd_.reset();
                errFd_.reset();
                continue;
            }
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        if (options_.watchMemory && !exited)
            timeout = timeout < 0 ? memoryTick : std::min<qint64>(timeout, memoryTick);
        const int ready = ::poll(
            fds, static_cast<nfds_t>(count), timeout < 0 ? -1 : static_cast<int>(std::min<qint64>(timeout, 1 << 30)));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (outIndex >= 0 && fds[outIndex].revents)
            readInto(outFd_, options_.outputLimit, true);
        if (errIndex >= 0 && fds[errIndex].revents)
            readInto(errFd_, options_.errorLimit, false);
        if (inIndex >= 0 && fds[inIndex].revents) {
            if (fds[inIndex].revents & (POLLERR | POLLHUP)) {
                inFd_.reset(); // the child closed its input: what is left is dropped
            } else {
                while (written < input.size()) {
                    ssize_t n = ::write(inFd_.get(), input.constData() + written,
                        static_cast<size_t>(std::min<qsizetype>(input.size() - written, 1 << 16)));
                    if (n > 0) {
                        written += n;
                        continue;
                    }
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n < 0 && errno == EAGAIN)
                        break;
                    written = input.size(); // EPIPE and the like: the write failure is ignored
                }
                if (written >= input.size())
                    inFd_.reset();
            }
        }
        if (pidIndex >= 0 && fds[pidIndex].revents) {
            exited = true;
            // Input the child never read cannot be delivered any more.
            inFd_.reset();
            if (options_.exitGrace >= 0) {
                graceEnds = started_.elapsed() + static_cast<qint64>(options_.exitGrace * 1000);
                // What the child wrote before it ended is in the pipes already.
                if (outFd_)
                    readInto(outFd_, options_.outputLimit, true);
                if (errFd_)
                    readInto(errFd_, options_.errorLimit, false);
            }
        }
    }

    siginfo_t info {};
    // The system call itself also reports the child's resource use, which the C
    // library's wrapper leaves out.
    rusage usage {};
    while (syscall(SYS_waitid, P_PIDFD, pidfd_.get(), &info, WEXITED, &usage) != 0 && errno == EINTR) { }
    result.processorSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    {
        std::lock_guard lock(killLock_);
        reaped_ = true;
    }
    if (info.si_code == CLD_EXITED) {
        result.exited = true;
        result.exitCode = info.si_status;
    } else {
        result.signal = info.si_status;
    }
    result.killed = killedByUs_;
    closeAll();
    return result;
}
