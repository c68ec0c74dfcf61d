#include "agents/internal/ChatRunner.h"

#include "base/BoundedFile.h"
#include "base/Failure.h"
#include "base/Globals.h"
#include "base/Subprocess.h"
#include "base/TextFold.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QProcessEnvironment>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace {

const QString tooLarge = QStringLiteral("Zu große Antwort");
const QString noAnswer = QStringLiteral("Keine Antwort. CLI, Modell und Anmeldung prüfen.");

int millisecondsUntil(double deadline)
{
    const double left = deadline - ChatChild::steadyNow();
    return left <= 0 ? 0 : int(std::ceil(left * 1000));
}

bool waitReadable(int fd, double deadline)
{
    for (;;) {
        pollfd entry { fd, POLLIN, 0 };
        const int ready = ::poll(&entry, 1, millisecondsUntil(deadline));
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

void setNonBlocking(const UniqueFd& fd)
{
    if (fd)
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
}

UniquePipe makePipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw LaunchError(errno, systemText(errno));
    return { UniqueFd(fds[0]), UniqueFd(fds[1]) };
}

} // namespace

namespace ChatRunner {

QString transcript(const QList<Line>& lines)
{
    QStringList parts;
    const qsizetype first = std::max<qsizetype>(0, lines.size() - transcriptLines);
    for (qsizetype i = first; i < lines.size(); ++i)
        parts.append((lines[i].me ? QStringLiteral("Nutzer: ") : QStringLiteral("Assistent: ")) + lines[i].text);
    return parts.join(QLatin1Char('\n'));
}

QString history(const QString& provider, const QString& transcript)
{
    if (provider == QStringLiteral("codex"))
        return QString();
    return graphemeSuffix(transcript, historyLimit);
}

QByteArray request(
    const Conversation& conversation, const QString& text, const QString& history, const std::optional<QString>& image)
{
    QJsonObject object {
        { QStringLiteral("provider"), conversation.provider },
        { QStringLiteral("home"), conversation.homePath },
        { QStringLiteral("model"), conversation.model },
        { QStringLiteral("text"), text },
        { QStringLiteral("history"), history },
    };
    if (image)
        object.insert(QStringLiteral("image"), *image);
    if (conversation.thread)
        object.insert(QStringLiteral("thread"), *conversation.thread);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QStringList environment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"),
        home() + QStringLiteral("/.local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"));
    return environment.toStringList();
}

} // namespace ChatRunner

bool ReplyStream::feed(QByteArrayView bytes, double now, QList<Update>& out)
{
    if (error_)
        return false;
    buffer_.append(bytes.data(), bytes.size());
    qsizetype start = 0;
    for (qsizetype end; (end = buffer_.indexOf('\n', start)) >= 0; start = end + 1) {
        take(QByteArrayView(buffer_).sliced(start, end - start), now, out);
        if (error_) {
            buffer_.clear();
            return false;
        }
    }
    buffer_.remove(0, start);
    if (buffer_.size() > ChatRunner::bufferLimit) {
        buffer_.clear();
        fail(tooLarge);
        return false;
    }
    return true;
}

void ReplyStream::take(QByteArrayView line, double now, QList<Update>& out)
{
    QJsonParseError parse {};
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        fail(QStringLiteral("Antwort nicht lesbar: ") + parse.errorString());
        return;
    }
    if (!document.isObject())
        return; // an array is well-formed but says nothing
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!it.value().isString())
            return;

    if (object.contains(QStringLiteral("error"))) {
        fail(object.value(QStringLiteral("error")).toString());
        return;
    }
    bool changed = false;
    if (object.contains(QStringLiteral("delta"))) {
        const QString delta = object.value(QStringLiteral("delta")).toString();
        answer_ += delta;
        answerBytes_ += delta.toUtf8().size();
        changed = true;
    }
    if (object.contains(QStringLiteral("done"))) {
        answer_ = object.value(QStringLiteral("done")).toString();
        answerBytes_ = answer_.toUtf8().size();
        answered_ = true;
        changed = true;
    }
    if (answerBytes_ > ChatRunner::answerLimit) {
        fail(tooLarge);
        return;
    }
    std::optional<QString> thread;
    if (object.contains(QStringLiteral("thread")))
        thread = object.value(QStringLiteral("thread")).toString();

    const bool due = !lastPublished_ || now - *lastPublished_ > ChatRunner::publishInterval;
    if (thread || answered_ || due) {
        out.append(Update { thread, answer_ });
        lastPublished_ = now;
        held_ = false;
    } else if (changed) {
        held_ = true;
    }
}

std::optional<double> ReplyStream::due() const
{
    if (!held_ || error_ || !lastPublished_)
        return std::nullopt;
    return *lastPublished_ + ChatRunner::publishInterval;
}

void ReplyStream::flush(double now, QList<Update>& out)
{
    const std::optional<double> at = due();
    if (!at || now <= *at)
        return;
    out.append(Update { std::nullopt, answer_ });
    lastPublished_ = now;
    held_ = false;
}

void ReplyStream::fail(const QString& text)
{
    if (!error_)
        error_ = text;
}

std::optional<QString> ReplyStream::end(QList<Update>& out)
{
    // What the interval held back was received all the same: the answer line
    // shows it before the request ends.
    if (held_ && answerBytes_ <= ChatRunner::answerLimit) {
        out.append(Update { std::nullopt, answer_ });
        held_ = false;
    }
    if (error_)
        return error_;
    if (!answered_)
        fail(noAnswer);
    return error_;
}

ChatChild::ChatChild(QString node, QString script, QStringList environment)
    : node_(std::move(node))
    , script_(std::move(script))
    , environment_(std::move(environment))
    , wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

ChatChild::~ChatChild() = default;

double ChatChild::steadyNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void ChatChild::launch()
{
    UniquePipe in = makePipe();
    UniquePipe out = makePipe();
    SubprocessOptions options;
    options.program = node_;
    options.arguments = { script_ };
    options.environment = environment_;
    options.newProcessGroup = true;
    options.input = SubprocessOptions::Stream::Fd;
    options.inputFd = in.read.get();
    options.output = SubprocessOptions::Stream::Fd;
    options.outputFd = out.write.get();
    options.error = SubprocessOptions::Stream::Null;
    auto process = std::make_unique<Subprocess>(std::move(options));
    process->start();
    // The child's ends close here; ours see the end of output when it exits.
    input_ = std::move(in.write);
    output_ = std::move(out.read);
    setNonBlocking(input_);
    setNonBlocking(output_);
    // The child is not reaped before serve() ends, so its id is still ours.
    pidfd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, process->pid(), 0)));
    std::lock_guard lock(mutex_);
    process_ = std::move(process);
    launched_ = true;
}

bool ChatChild::launched() const
{
    std::lock_guard lock(mutex_);
    return launched_;
}

int ChatChild::pid() const
{
    std::lock_guard lock(mutex_);
    return process_ ? process_->pid() : -1;
}

void ChatChild::terminate()
{
    bool running;
    {
        std::lock_guard lock(mutex_);
        if (terminatedAt_)
            return;
        terminatedAt_ = steadyNow();
        running = launched_ && !finished_;
    }
    if (running)
        process_->kill(SIGTERM);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
}

bool ChatChild::waitServed(double deadline)
{
    std::unique_lock lock(mutex_);
    using namespace std::chrono;
    const auto until = steady_clock::time_point(duration_cast<steady_clock::duration>(duration<double>(deadline)));
    return served_.wait_until(lock, until, [this] { return !launched_ || finished_; });
}

void ChatChild::serve(const QByteArray& request, const std::function<void(const ReplyStream::Update&)>& publish,
    const std::function<void(const std::optional<QString>&)>& done)
{
    ReplyStream stream;
    std::optional<QString> writeFailure;
    readerLoop(request, stream, publish, writeFailure);

    QList<ReplyStream::Update> updates;
    std::optional<QString> outcome = stream.end(updates);
    for (const ReplyStream::Update& update : updates)
        publish(update);
    if (writeFailure && (!outcome || outcome == noAnswer))
        outcome = writeFailure;
    // The request ends with its output; what is left of the process is ended
    // after, without keeping the conversation busy.
    done(outcome);
    reap(outcome.has_value());
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    served_.notify_all();
}

bool ChatChild::readerLoop(const QByteArray& request, ReplyStream& stream,
    const std::function<void(const ReplyStream::Update&)>& publish, std::optional<QString>& writeFailure)
{
    qsizetype written = 0;
    if (request.isEmpty())
        input_.reset();
    char buffer[65536];
    // Once the script has exited its output is in the pipe: a process it left
    // behind holding the pipe open adds nothing to the answer.
    std::optional<double> exitedAt;
    for (;;) {
        std::optional<double> stoppedAt;
        {
            std::lock_guard lock(mutex_);
            stoppedAt = terminatedAt_;
        }
        int timeout = -1;
        if (stoppedAt) {
            timeout = millisecondsUntil(*stoppedAt + ChatRunner::killGrace);
            if (timeout == 0) {
                process_->kill(SIGKILL);
                return false;
            }
        }
        if (const std::optional<double> due = stream.due()) {
            // Just past the interval, so that the answer is due when we wake.
            const int wait = millisecondsUntil(*due) + 1;
            timeout = timeout < 0 ? wait : std::min(timeout, wait);
        }
        if (exitedAt) {
            const int wait = millisecondsUntil(*exitedAt + ChatRunner::exitGrace);
            if (wait == 0)
                return true;
            timeout = timeout < 0 ? wait : std::min(timeout, wait);
        }
        pollfd fds[4];
        int count = 0, outIndex = -1, inIndex = -1, wakeIndex = -1, exitIndex = -1;
        outIndex = count;
        fds[count++] = { output_.get(), POLLIN, 0 };
        if (!exitedAt && pidfd_) {
            exitIndex = count;
            fds[count++] = { pidfd_.get(), POLLIN, 0 };
        }
        if (input_) {
            inIndex = count;
            fds[count++] = { input_.get(), POLLOUT, 0 };
        }
        if (!stoppedAt) {
            wakeIndex = count;
            fds[count++] = { wake_.get(), POLLIN, 0 };
        }
        const int ready = ::poll(fds, nfds_t(count), timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        QList<ReplyStream::Update> held;
        stream.flush(steadyNow(), held);
        for (const ReplyStream::Update& update : held)
            publish(update);
        if (wakeIndex >= 0 && fds[wakeIndex].revents) {
            uint64_t value;
            [[maybe_unused]] const ssize_t n = ::read(wake_.get(), &value, sizeof value);
            continue;
        }
        if (exitIndex >= 0 && fds[exitIndex].revents) {
            exitedAt = steadyNow();
            input_.reset(); // what it did not read it never will
        }
        if (inIndex >= 0 && fds[inIndex].revents) {
            while (written < request.size()) {
                const ssize_t n = ::write(input_.get(), request.constData() + written,
                    size_t(std::min<qsizetype>(request.size() - written, 1 << 16)));
                if (n > 0) {
                    written += n;
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0 && errno == EAGAIN)
                    break;
                // The script went away before it read everything; what it printed
                // still says more than the broken pipe.
                writeFailure = systemText(n < 0 ? errno : EPIPE);
                input_.reset();
                break;
            }
            if (written >= request.size())
                input_.reset();
        }
        // After the exit the pipe is read until it is empty, whether or not poll
        // saw it readable this round.
        if (fds[outIndex].revents || exitedAt) {
            for (;;) {
                const ssize_t n = ::read(output_.get(), buffer, sizeof buffer);
                if (n == 0)
                    return true;
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    if (errno == EAGAIN)
                        break;
                    return false;
                }
                QList<ReplyStream::Update> updates;
                const bool going = stream.feed(QByteArrayView(buffer, n), steadyNow(), updates);
                for (const ReplyStream::Update& update : updates)
                    publish(update);
                if (!going)
                    return false;
                if (!exitedAt)
                    break; // one chunk per round while it runs, as before
            }
        }
    }
}

void ChatChild::reap(bool ending)
{
    output_.reset();
    input_.reset();
    bool stopped;
    {
        std::lock_guard lock(mutex_);
        stopped = terminatedAt_.has_value();
    }
    bool exited = false;
    // A request that ended well lets the script finish on its own (the agent may
    // still be writing its session); anything else is ended now.
    if (!stopped && !ending)
        exited = waitReadable(pidfd_.get(), steadyNow() + ChatRunner::killGrace);
    if (!exited) {
        terminate();
        double deadline;
        {
            std::lock_guard lock(mutex_);
            deadline = *terminatedAt_ + ChatRunner::killGrace;
        }
        waitReadable(pidfd_.get(), deadline);
    }
    // Whatever of the group is still there goes now: the leader is not reaped yet,
    // so the group id cannot belong to anyone else.
    process_->kill(SIGKILL);
    process_->wait();
}
