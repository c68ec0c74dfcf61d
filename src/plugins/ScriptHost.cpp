#include "plugins/ScriptHost.h"

#include "base/Failure.h"
#include "base/Globals.h"
#include "base/Subprocess.h"
#include "plugins/PluginInfo.h"
#include "plugins/Plugins.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <optional>

namespace {

constexpr qsizetype inputLimit = 65'536; // UTF-8 bytes of the user's text
constexpr qint64 scriptLimit = 131'072; // bytes of "main.js"
constexpr qint64 outputLimit = 131'072; // UTF-8 bytes of the result
constexpr double killSeconds = 5.0; // the worker ends itself after 4 s; this is the backstop

QString refusedText()
{
    return QStringLiteral("Eingabe zu lang oder Befehl ungültig");
}
QString unreadableText()
{
    return QStringLiteral("JavaScript nicht lesbar");
}
QString abortedText()
{
    return QStringLiteral("Plugin abgebrochen. Zeitlimit, Fehler oder ungültige Textausgabe.");
}

// Only well-formed UTF-8 counts as text; a sequence cut off at the end is an
// error too. A byte order mark is kept as a character, never dropped.
std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(
        QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString workerBesideExecutable()
{
    const QString folder = executableFolder();
    if (folder.isEmpty())
        throw Failure(unreadableText());
    return folder + QStringLiteral("/DelvaneWorker");
}

QString runWith(const PluginInfo& plugin, const QString& command, const QString& text,
    const std::optional<QString>& worker, const Defaults& store)
{
    if (plugin.api != 2 || !plugin.dir || !plugin.commands.contains(command) || text.toUtf8().size() > inputLimit)
        throw Failure(refusedText());

    const QByteArray bytes = Plugins::read(*plugin.dir + QStringLiteral("/main.js"), scriptLimit);
    const std::optional<QString> source = strictUtf8(bytes);
    if (!source)
        throw Failure(unreadableText());
    const QString program = worker ? *worker : workerBesideExecutable();

    QJsonObject settings;
    const QMap<QString, QString> values = plugin.values(store);
    for (auto it = values.begin(); it != values.end(); ++it)
        settings.insert(it.key(), it.value());
    const QJsonObject request {
        { QStringLiteral("command"), command },
        { QStringLiteral("text"), text },
        { QStringLiteral("source"), *source },
        { QStringLiteral("settings"), settings },
    };

    SubprocessOptions options;
    options.program = program;
    options.environment = QStringList { QStringLiteral("LANG=de_DE.UTF-8") };
    options.workingDirectory = QDir::tempPath();
    options.input = SubprocessOptions::Stream::Pipe;
    options.output = SubprocessOptions::Stream::Pipe;
    options.error = SubprocessOptions::Stream::Null;
    options.stdinData = QJsonDocument(request).toJson(QJsonDocument::Compact);
    // SIGKILL through the process's pidfd, so it can never reach a reused id.
    options.timeoutSeconds = killSeconds;
    // One byte past the limit already decides the answer: the worker is killed
    // then rather than read any further.
    options.outputLimit = outputLimit;
    options.killOnOutputLimit = true;

    const SubprocessResult result = Subprocess::run(std::move(options));
    if (!result.succeeded() || result.outputLimitHit || result.output.size() > outputLimit)
        throw Failure(abortedText());
    const std::optional<QString> answer = strictUtf8(result.output);
    if (!answer)
        throw Failure(abortedText());
    return *answer;
}

} // namespace

QString ScriptHost::run(const PluginInfo& plugin, const QString& command, const QString& text)
{
    return runWith(plugin, command, text, std::nullopt, plugins().store());
}

QString ScriptHost::run(const PluginInfo& plugin, const QString& command, const QString& text, const Defaults& store)
{
    return runWith(plugin, command, text, std::nullopt, store);
}

QString ScriptHost::run(const PluginInfo& plugin, const QString& command, const QString& text, const QString& worker)
{
    return runWith(plugin, command, text, worker, plugins().store());
}
