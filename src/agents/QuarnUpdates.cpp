#include "agents/QuarnUpdates.h"

#include "agents/QuarnQuestions.h"
#include "agents/internal/QuarnClient.h"
#include "base/Queues.h"
#include "base/Subprocess.h"
#include "base/TextFold.h"
#include "base/UniqueFd.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSocketNotifier>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

// ---- QuarnHint --------------------------------------------------------------

QuarnHint QuarnHint::from(const QJsonObject& status, quint64 sequence)
{
    QuarnHint hint;
    const QJsonValue state = status.value(QStringLiteral("state"));
    const QJsonValue word = status.value(QStringLiteral("status"));
    hint.state = state.isString() ? state.toString() : word.isString() ? word.toString() : QString();
    const QJsonValue kind = status.value(QStringLiteral("kind"));
    hint.kind = kind.isString() ? kind.toString() : QString();
    const QJsonValue message = status.value(QStringLiteral("msg"));
    hint.message = message.isString() ? graphemePrefix(message.toString(), 500) : QString();
    hint.turn = Chat::turnOf(status.value(QStringLiteral("turn")));
    hint.sequence = sequence;
    return hint;
}

bool QuarnHint::matches(const Chat& chat) const
{
    const bool turnFits = !turn || chat.turn == turn;
    const bool stateFits = state == chat.status || (restingStatus(state) && restingStatus(chat.status));
    return turnFits && stateFits;
}

bool QuarnHint::quiet() const
{
    return restingStatus(state) || state == QStringLiteral("blocked");
}

// ---- the stream -------------------------------------------------------------

namespace {

constexpr qsizetype lineLimit = 4 * 1024 * 1024;
constexpr double followupDelay = 0.65;
constexpr double retryDelay = 30;
// Per window of followupDelay: far more than a terminal full of agents says, and
// a refresh follows a window whatever it brought. More is left waiting.
constexpr int windowLineBudget = 2000;
constexpr qint64 windowByteBudget = 2 * lineLimit;
// Sessions remembered at most between two listings (a listing forgets the rest).
constexpr qsizetype knownLimit = 10000;

// The signature keys of a status event, in their fixed order.
const QStringList& signatureKeys()
{
    static const QStringList keys { QStringLiteral("state"), QStringLiteral("status"), QStringLiteral("turn"),
        QStringLiteral("agent"), QStringLiteral("kind"), QStringLiteral("phase"), QStringLiteral("type"),
        QStringLiteral("name"), QStringLiteral("value") };
    return keys;
}

QString signaturePart(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::floor(number) == number && std::fabs(number) < 9007199254740992.0)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

} // namespace

// The running "events" process: its output pipe, read on the main thread as it
// becomes readable. The process ends with its group when this goes.
struct QuarnUpdates::Child {
    std::shared_ptr<Subprocess> process;
    UniqueFd output;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Child()
    {
        notifier.reset();
        // The listener holds nothing worth a clean end, and a client that does
        // not react must not outlive the stream.
        if (process)
            process->kill(SIGKILL);
    }
};

QuarnUpdates::QuarnUpdates(Model& model)
    : model_(&model)
{
}

QuarnUpdates::~QuarnUpdates() = default;

void QuarnUpdates::configure()
{
    if (!plugins().enabled(QStringLiteral("quarn"))) {
        stop();
        return;
    }
    if (active_)
        return;
    active_ = true;
    listen();
}

void QuarnUpdates::stop()
{
    active_ = false;
    revision_ = QUuid::createUuid();
    bytes_.clear();
    states_.clear();
    hints_.clear();
    retry_.cancel();
    retry_ = TimerHandle();
    followup_.cancel();
    followup_ = TimerHandle();
    resume_.cancel();
    resume_ = TimerHandle();
    windowStart_ = -1e9;
    windowLines_ = 0;
    windowBytes_ = 0;
    child_.reset();
}

void QuarnUpdates::forget(const QSet<QString>& named, quint64 upTo)
{
    states_.removeIf(
        [&](QHash<QString, Known>::iterator it) { return it.value().sequence <= upTo && !named.contains(it.key()); });
    hints_.removeIf([&](QuarnHints::iterator it) { return it.value().sequence <= upTo && !named.contains(it.key()); });
}

QuarnHints QuarnUpdates::takeHints()
{
    return std::exchange(hints_, {});
}

void QuarnUpdates::listen()
{
    if (!active_ || child_)
        return;
    const QUuid revision = revision_;
    auto child = std::make_unique<Child>();
    try {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw LaunchError(errno, QStringLiteral("pipe"));
        UniqueFd reading(fds[0]);
        UniqueFd writing(fds[1]);
        // Unlike the short calls, the listener keeps the program's own environment
        // and working directory.
        SubprocessOptions options;
        options.program = QuarnClient::path();
        options.arguments = { QStringLiteral("events"), QStringLiteral("--json") };
        options.input = SubprocessOptions::Stream::Null;
        options.error = SubprocessOptions::Stream::Null;
        options.output = SubprocessOptions::Stream::Fd;
        options.outputFd = writing.get();
        options.newProcessGroup = true;
        child->process = std::make_shared<Subprocess>(std::move(options));
        child->process->start();
        writing.reset();
        fcntl(reading.get(), F_SETFL, fcntl(reading.get(), F_GETFL) | O_NONBLOCK);
        child->output = std::move(reading);
    } catch (const std::exception&) {
        scheduleRetry();
        return;
    }
    child->notifier = std::make_unique<QSocketNotifier>(child->output.get(), QSocketNotifier::Read);
    connect(child->notifier.get(), &QSocketNotifier::activated, this, [this] { readAvailable(); });

    // The end of the process is waited for on the shared pool, which never waits
    // for the main thread: it only reports back.
    QPointer<QuarnUpdates> self(this);
    std::shared_ptr<Subprocess> process = child->process;
    background([process, self, revision] {
        process->wait();
        onMain([self, revision] {
            if (self)
                self->ended(revision);
        });
    });
    child_ = std::move(child);
    queue();
}

bool QuarnUpdates::readAvailable()
{
    if (!child_ || !child_->output || resume_.active())
        return false;
    const double now = appClock().now();
    if (now - windowStart_ >= followupDelay) {
        windowStart_ = now;
        windowLines_ = 0;
        windowBytes_ = 0;
    }
    char buffer[65536];
    // A few reads at a time, so that a chatty client cannot hold the main thread.
    for (int round = 0; round < 16; ++round) {
        const ssize_t n = ::read(child_->output.get(), buffer, sizeof buffer);
        if (n > 0) {
            windowBytes_ += n;
            receive(QByteArray(buffer, static_cast<qsizetype>(n)));
            if (windowLines_ >= windowLineBudget || windowBytes_ >= windowByteBudget) {
                rest();
                return false;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return false;
        // The end of the output (or a broken pipe): nothing more will come.
        child_->notifier->setEnabled(false);
        child_->output.reset();
        return false;
    }
    return true;
}

void QuarnUpdates::rest()
{
    if (!child_ || resume_.active())
        return;
    child_->notifier->setEnabled(false);
    const double left = std::max(windowStart_ + followupDelay - appClock().now(), 0.01);
    resume_ = appClock().after(left, this, [this] {
        resume_ = TimerHandle();
        if (child_ && child_->output)
            child_->notifier->setEnabled(true);
    });
    // The window's lines have asked for a refresh already; it follows them.
    queue();
}

void QuarnUpdates::ended(const QUuid& revision)
{
    if (revision != revision_ || !child_)
        return;
    // What the client wrote just before it ended may still wait in the pipe.
    for (int i = 0; i < 64 && readAvailable(); ++i) { }
    bytes_.clear();
    child_.reset();
    scheduleRetry();
}

void QuarnUpdates::receive(const QByteArray& bytes)
{
    // What was kept holds no line feed, so the search starts at the new bytes.
    qsizetype searchFrom = bytes_.size();
    bytes_.append(bytes);
    qsizetype start = 0;
    for (qsizetype feed; (feed = bytes_.indexOf('\n', searchFrom)) >= 0; searchFrom = start) {
        handle(bytes_.mid(start, feed - start));
        ++windowLines_;
        start = feed + 1;
    }
    bytes_.remove(0, start);
    if (bytes_.size() > lineLimit) {
        bytes_.clear();
        queue();
    }
}

void QuarnUpdates::handle(const QByteArray& line)
{
    if (line.isEmpty())
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    const QJsonValue params = document.object().value(QStringLiteral("params"));
    if (error.error != QJsonParseError::NoError || !document.isObject() || !params.isObject()
        || !params.toObject().value(QStringLiteral("type")).isString()) {
        // Out of step with the client: what we knew may be stale.
        states_.clear();
        hints_.clear();
        queue();
        return;
    }
    const QJsonObject event = params.toObject();
    const QJsonValue terminal = event.value(QStringLiteral("terminal"));
    const QJsonValue data = event.value(QStringLiteral("data"));
    const QJsonValue statusValue = data.toObject().value(QStringLiteral("status"));
    if (event.value(QStringLiteral("type")).toString() != QStringLiteral("status") || !terminal.isString()
        || !data.isObject() || !statusValue.isObject()) {
        queue();
        return;
    }
    const QJsonObject status = statusValue.toObject();
    QStringList parts;
    for (const QString& key : signatureKeys())
        if (status.contains(key))
            parts << signaturePart(status.value(key));
    if (parts.isEmpty()) {
        queue();
        return;
    }

    const QuarnHint hint = QuarnHint::from(status, ++sequence_);
    QString signature = parts.join(QLatin1Char('|'));
    // A new message in the same waiting state is news for the dock.
    if (hint.quiet())
        signature += QLatin1Char('|') + QString::number(qHash(hint.message));
    const QString address = terminal.toString();
    const auto known = states_.find(address);
    if (known != states_.end() && known->signature == signature)
        return;
    if (known != states_.end()) {
        *known = Known { signature, sequence_ };
    } else {
        // More sessions than any listing names: what is remembered is out of
        // step anyway, and forgetting it costs one refresh at most.
        if (states_.size() >= knownLimit)
            states_.clear();
        states_.insert(address, Known { signature, sequence_ });
    }
    hints_.remove(address);
    if (hint.quiet() && hints_.size() < knownLimit) {
        QuarnDock* dock = QuarnDockLink::controller();
        if (dock && dock->dockOn() && QuarnQuestions::enabled())
            hints_.insert(address, hint);
    }
    queue();
}

void QuarnUpdates::queue()
{
    if (!active_ || followup_.active())
        return;
    followup_ = appClock().after(followupDelay, this, [this] {
        followup_ = TimerHandle();
        if (!model_)
            return;
        // Never two refreshes at once: the running one is waited for.
        if (model_->listener) {
            queue();
            return;
        }
        model_->updateChats();
    });
}

void QuarnUpdates::scheduleRetry()
{
    if (!active_ || retry_.active())
        return;
    retry_ = appClock().after(retryDelay, this, [this] {
        retry_ = TimerHandle();
        listen();
        // While the stream cannot run, the list is polled.
        if (!child_ && model_)
            model_->updateChats();
    });
}
