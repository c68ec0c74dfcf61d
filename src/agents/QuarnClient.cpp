#include "agents/internal/QuarnClient.h"

#include "base/Execute.h"
#include "base/Failure.h"
#include "base/Globals.h"
#include "base/Subprocess.h"

#include <atomic>

namespace QuarnClient {

namespace {

constexpr double standardTimeout = 10;
constexpr qint64 errorLimit = 64 * 1024;
constexpr double exitGrace = 0.2;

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
    // The client has answered once it has exited: something it left running with
    // our pipes (a helper of its own) is not waited for.
    options.exitGrace = exitGrace;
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
    QByteArray kept;
    settings.onOutput = [&kept, keep](const char* data, qsizetype size) {
        kept.append(data, size);
        if (kept.size() > 2 * keep)
            kept.remove(0, kept.size() - keep);
    };
    const SubprocessResult result = Subprocess::run(std::move(settings));
    judge(result, result.timedOut, result.error);
    if (kept.size() > keep)
        kept.remove(0, kept.size() - keep);
    return kept;
}

} // namespace QuarnClient
