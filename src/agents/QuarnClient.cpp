#include "agents/internal/QuarnClient.h"

#include "base/Execute.h"
#include "base/Failure.h"
#include "base/Globals.h"
#include "base/Queues.h"
#include "base/Subprocess.h"
#include "base/UniqueFd.h"

#include <QElapsedTimer>

#include <algorithm>
#include <functional>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace QuarnClient {

namespace {

constexpr double standardTimeout = 10;
constexpr qint64 errorLimit = 64 * 1024;

std::atomic<double>& timeoutSlot()
{
    static std::atomic<double> seconds { standardTimeout };
    return seconds;
}

SubprocessOptions options(const QStringList& arguments)
{
    // The child would start in the home folder; without it the launch error would
    // name the client instead of what is missing.
    if (const QString problem = homeProblem(); !problem.isEmpty())
        throw Failure(problem);
    SubprocessOptions options;
    options.program = path();
    options.arguments = arguments;
    options.workingDirectory = home();
    options.environment = childEnvironment();
    options.input = SubprocessOptions::Stream::Null;
    options.newProcessGroup = true; // a time-out ends whatever the client started
    options.timeoutSeconds = timeout();
    options.errorLimit = errorLimit;
    return options;
}

QString timeoutText()
{
    return QStringLiteral("Quarn antwortet nicht: quarnctl wurde nach %1 Sekunden abgebrochen.")
        .arg(QString::number(timeout()));
}

// What a finished call comes to: its failure, or nothing.
void judge(const SubprocessResult& result, bool timedOut, const QByteArray& error)
{
    if (timedOut)
        throw Failure(timeoutText());
    if (!result.succeeded()) {
        QString message = QString::fromUtf8(error).trimmed();
        if (message.isEmpty())
            message = QStringLiteral("Aufruf fehlgeschlagen: ") + path();
        throw Failure(message);
    }
}

// Only our reading end is non-blocking: the child's writing end stays blocking,
// or a client that writes faster than we read would fail with EAGAIN.
UniquePipe openPipe()
{
    const auto failed = [] {
        return Failure(QStringLiteral("Quarn lässt sich nicht aufrufen: ") + QString::fromLocal8Bit(strerror(errno)));
    };
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw failed();
    UniquePipe pipe { UniqueFd(fds[0]), UniqueFd(fds[1]) };
    if (fcntl(pipe.read.get(), F_SETFL, fcntl(pipe.read.get(), F_GETFL) | O_NONBLOCK) != 0)
        throw failed();
    return pipe;
}

// Reads what is there; false at the end of the stream (or a read error).
bool drain(UniqueFd& fd, const std::function<void(const char*, qsizetype)>& take)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            take(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return true;
        fd.reset();
        return false;
    }
}

} // namespace

QString path()
{
    return home() + QStringLiteral("/.local/bin/quarnctl");
}

double timeout()
{
    return timeoutSlot().load();
}

void setTimeout(std::optional<double> seconds)
{
    timeoutSlot() = seconds.value_or(standardTimeout);
}

QByteArray run(const QStringList& arguments, qint64 limit)
{
    SubprocessOptions settings = options(arguments);
    settings.outputLimit = limit;
    settings.killOnOutputLimit = true;
    const SubprocessResult result = Subprocess::run(std::move(settings));
    if (result.outputLimitHit && !result.timedOut)
        throw Failure(QStringLiteral("Quarn liefert mehr als %1 MiB Daten.").arg(limit >> 20));
    judge(result, result.timedOut, result.error);
    return result.output;
}

QByteArray tail(const QStringList& arguments, qint64 keep)
{
    SubprocessOptions settings = options(arguments);
    UniquePipe out = openPipe();
    UniquePipe err = openPipe();
    settings.output = SubprocessOptions::Stream::Fd;
    settings.outputFd = out.write.get();
    settings.error = SubprocessOptions::Stream::Fd;
    settings.errorFd = err.write.get();

    Subprocess process(std::move(settings));
    process.start();
    // Only the child holds the writing ends now: its end is our end of file.
    out.write.reset();
    err.write.reset();

    QByteArray kept;
    QByteArray error;
    const auto takeOutput = [&](const char* data, qsizetype size) {
        kept.append(data, size);
        if (kept.size() > 2 * keep)
            kept.remove(0, kept.size() - keep);
    };
    const auto takeError = [&](const char* data, qsizetype size) {
        error.append(data, std::min<qsizetype>(size, errorLimit - error.size()));
    };

    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 allowed = static_cast<qint64>(timeout() * 1000);
    bool timedOut = false;
    {
        const BlockingWait waiting;
        while (out.read || err.read) {
            const qint64 left = allowed - elapsed.elapsed();
            if (left <= 0) {
                timedOut = true;
                process.kill(SIGKILL);
                break;
            }
            pollfd fds[2];
            int count = 0;
            int outIndex = -1, errIndex = -1;
            if (out.read) {
                outIndex = count;
                fds[count++] = { out.read.get(), POLLIN, 0 };
            }
            if (err.read) {
                errIndex = count;
                fds[count++] = { err.read.get(), POLLIN, 0 };
            }
            const int ready = ::poll(fds, static_cast<nfds_t>(count), static_cast<int>(left));
            if (ready < 0 && errno != EINTR)
                break;
            if (ready <= 0)
                continue;
            if (outIndex >= 0 && fds[outIndex].revents)
                drain(out.read, takeOutput);
            if (errIndex >= 0 && fds[errIndex].revents)
                drain(err.read, takeError);
        }
    }
    // A client that closed its output but goes on running is ended by wait's own
    // time-out.
    const SubprocessResult result = process.wait();
    judge(result, timedOut || result.timedOut, error);
    if (kept.size() > keep)
        kept.remove(0, kept.size() - keep);
    return kept;
}

} // namespace QuarnClient
