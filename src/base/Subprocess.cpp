#include "base/Subprocess.h"

#include "base/Failure.h"

#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

extern char** environ;

namespace {
int pidfdOpen(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}
int pidfdSendSignal(int pidfd, int sig)
{
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

void closeFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

struct Pipe {
    int read = -1, write = -1;
    void open()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw LaunchError(errno, QString::fromLocal8Bit(strerror(errno)));
        read = fds[0];
        write = fds[1];
    }
    void close()
    {
        closeFd(read);
        closeFd(write);
    }
};

QString launchText(int code, const QString& program)
{
    return QStringLiteral("%1: %2").arg(program, QString::fromLocal8Bit(strerror(code)));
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
        waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED);
        reaped_ = true;
    }
    closeAll();
}

void Subprocess::closeAll()
{
    closeFd(inFd_);
    closeFd(outFd_);
    closeFd(errFd_);
    std::lock_guard lock(killLock_);
    closeFd(pidfd_);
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

    Pipe in, out, err;
    int nullFd = -1;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    auto cleanup = [&] {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (nullFd >= 0)
            ::close(nullFd);
    };

    try {
        auto wire = [&](Stream mode, Pipe& pipe, int target, bool childReads, int given) {
            if (mode == Stream::Fd) {
                if (given < 0)
                    throw LaunchError(EBADF, launchText(EBADF, options_.program));
                posix_spawn_file_actions_adddup2(&actions, given, target);
            } else if (mode == Stream::Pipe) {
                pipe.open();
                posix_spawn_file_actions_adddup2(&actions, childReads ? pipe.read : pipe.write, target);
            } else if (mode == Stream::Null) {
                if (nullFd < 0)
                    nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
                posix_spawn_file_actions_adddup2(&actions, nullFd, target);
            }
        };
        wire(options_.input, in, STDIN_FILENO, true, options_.inputFd);
        wire(options_.output, out, STDOUT_FILENO, false, options_.outputFd);
        wire(options_.error, err, STDERR_FILENO, false, options_.errorFd);

        QByteArray directory;
        if (options_.workingDirectory) {
            directory = options_.workingDirectory->toLocal8Bit();
            posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
        }

        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int sig : { SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGALRM, SIGXCPU, SIGUSR1, SIGUSR2 })
            sigaddset(&defaults, sig);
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
        pidfd_ = pidfdOpen(pid);
        // The child is ours and not yet reaped, so its id cannot have been reused.
        if (pidfd_ < 0) {
            const int code = errno;
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            reaped_ = true;
            throw LaunchError(code, launchText(code, options_.program));
        }
    } catch (...) {
        in.close();
        out.close();
        err.close();
        cleanup();
        throw;
    }
    cleanup();
    closeFd(in.read);
    closeFd(out.write);
    closeFd(err.write);
    inFd_ = in.write;
    outFd_ = out.read;
    errFd_ = err.read;
    for (int fd : { inFd_, outFd_, errFd_ })
        if (fd >= 0)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void Subprocess::kill(int signal)
{
    std::lock_guard lock(killLock_);
    if (pidfd_ < 0 || reaped_)
        return;
    killedByUs_ = true;
    if (options_.newProcessGroup && pid_ > 0) {
        // The group can outlive its leader; the leader is not reaped yet, so the group
        // id is still ours.
        ::kill(-pid_, signal);
    }
    pidfdSendSignal(pidfd_, signal);
}

SubprocessResult Subprocess::wait()
{
    SubprocessResult result;
    if (pid_ <= 0)
        return result;

    QElapsedTimer elapsed;
    elapsed.start();
    const QByteArray& input = options_.stdinData;
    qsizetype written = 0;
    if (inFd_ >= 0 && input.isEmpty())
        closeFd(inFd_);

    char buffer[65536];
    auto readInto = [&](int& fd, QByteArray& target, qint64 limit, bool isOutput) {
        for (;;) {
            // When the child is killed at the limit, one byte past it is all that
            // needs reading to know the limit was crossed.
            size_t want = sizeof buffer;
            if (limit >= 0 && isOutput && options_.killOnOutputLimit)
                want = static_cast<size_t>(std::min<qint64>(static_cast<qint64>(want), limit - target.size() + 1));
            ssize_t n = ::read(fd, buffer, want);
            if (n > 0) {
                qint64 room = limit < 0 ? n : std::max<qint64>(0, limit - target.size());
                target.append(buffer, static_cast<qsizetype>(std::min<qint64>(room, n)));
                if (limit >= 0 && room < n && isOutput) {
                    result.outputLimitHit = true;
                    if (options_.killOnOutputLimit) {
                        kill(SIGKILL);
                        closeFd(fd);
                        return;
                    }
                }
                continue;
            }
            if (n == 0) {
                closeFd(fd);
                return;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                closeFd(fd);
            return;
        }
    };

    bool exited = false;
    while (outFd_ >= 0 || errFd_ >= 0 || inFd_ >= 0 || !exited) {
        pollfd fds[4];
        int count = 0;
        int outIndex = -1, errIndex = -1, inIndex = -1, pidIndex = -1;
        if (outFd_ >= 0) {
            outIndex = count;
            fds[count++] = { outFd_, POLLIN, 0 };
        }
        if (errFd_ >= 0) {
            errIndex = count;
            fds[count++] = { errFd_, POLLIN, 0 };
        }
        if (inFd_ >= 0) {
            inIndex = count;
            fds[count++] = { inFd_, POLLOUT, 0 };
        }
        if (!exited) {
            pidIndex = count;
            fds[count++] = { pidfd_, POLLIN, 0 };
        }
        int timeout = -1;
        if (options_.timeoutSeconds > 0 && !result.timedOut) {
            qint64 left = static_cast<qint64>(options_.timeoutSeconds * 1000) - elapsed.elapsed();
            if (left <= 0) {
                result.timedOut = true;
                kill(SIGKILL);
                continue;
            }
            timeout = static_cast<int>(std::min<qint64>(left, 1 << 30));
        }
        const int ready = ::poll(fds, static_cast<nfds_t>(count), timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (outIndex >= 0 && fds[outIndex].revents)
            readInto(outFd_, result.output, options_.outputLimit, true);
        if (errIndex >= 0 && fds[errIndex].revents)
            readInto(errFd_, result.error, options_.errorLimit, false);
        if (inIndex >= 0 && fds[inIndex].revents) {
            if (fds[inIndex].revents & (POLLERR | POLLHUP)) {
                closeFd(inFd_); // the child closed its input: what is left is dropped
            } else {
                while (written < input.size()) {
                    ssize_t n = ::write(inFd_, input.constData() + written,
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
                    closeFd(inFd_);
            }
        }
        if (pidIndex >= 0 && fds[pidIndex].revents) {
            exited = true;
            // Input the child never read cannot be delivered any more.
            closeFd(inFd_);
        }
    }

    siginfo_t info {};
    while (waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED) != 0 && errno == EINTR) { }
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
