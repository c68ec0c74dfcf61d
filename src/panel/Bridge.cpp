#include "panel/Bridge.h"

#include <QJsonArray>

#include "base/Execute.h"
#include "base/Failure.h"
#include "base/Globals.h"
#include "plugins/Plugins.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutex>
#include <QRegularExpression>

namespace {
bool isExecutableFile(const QString& path)
{
    QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QJsonObject toObject(const BridgeOptions& options)
{
    QJsonObject object;
    for (auto it = options.begin(); it != options.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

QJsonValue parseReply(const QByteArray& output)
{
    QJsonParseError error {};
    // Wrapped in an array so that a bare string or number is accepted by the parser.
    const QJsonDocument document = QJsonDocument::fromJson("[" + output + "]", &error);
    // The parser's own description is English and names byte offsets: no use to the user.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        throw Failure(QStringLiteral("Antwort nicht lesbar: kein JSON"));
    return document.array().first();
}

// Whether a script's error text is words meant for the user: one line that is not
// what Node.js prints for a fault (a stack trace, "TypeError: …", "node: …",
// "Error [ERR_…]").
bool meantForTheUser(const QString& message)
{
    static const QRegularExpression fault(
        QStringLiteral(R"(^(node:|file:|internal/|[A-Za-z]*Error\b|Uncaught\b|Warning:)|\n|^\s+at\s|\(node:\d+\))"));
    return !fault.match(message).hasMatch();
}

// Runs the script; a fault of Node.js or of the script comes back as a German text.
QByteArray runScript(const QString& node, const QString& script, const QString& scriptName, const QString& method,
    const QByteArray& input)
{
    try {
        return execute(node, { script, method }, input);
    } catch (const LaunchError&) {
        throw Failure(QStringLiteral("Node.js lässt sich nicht starten (%1).").arg(node));
    } catch (const Failure& failure) {
        if (meantForTheUser(failure.message()))
            throw;
        throw Failure(QStringLiteral("Das Skript %1.mjs ist mit einem Fehler abgebrochen.").arg(scriptName));
    }
}
} // namespace

namespace {
QMutex nodeLock;
std::optional<QStringList>& systemNodePaths()
{
    static std::optional<QStringList> paths;
    return paths;
}
} // namespace

void setSystemNodePaths(std::optional<QStringList> paths)
{
    QMutexLocker locker(&nodeLock);
    systemNodePaths() = std::move(paths);
}

QString nodePath()
{
    QStringList candidates { home() + "/.local/bin/node" };
    {
        QMutexLocker locker(&nodeLock);
        candidates += systemNodePaths().value_or(QStringList { QStringLiteral("/opt/homebrew/bin/node"),
            QStringLiteral("/usr/local/bin/node"), QStringLiteral("/usr/bin/node") });
    }
    for (const QString& candidate : candidates)
        if (isExecutableFile(candidate))
            return candidate;
    return {};
}

QByteArray bridgeRaw(const QString& method, const BridgeOptions& options)
{
    const QString node = nodePath();
    if (node.isEmpty())
        throw Failure(QStringLiteral("Node.js ab Version 20 installieren."));

    const std::optional<QString> provider = Plugins::methodProvider(method);
    const QString scriptName = provider ? QStringLiteral("plugin-runner") : QStringLiteral("bridge");
    const QString script = resourcePath(scriptName + ".mjs");
    if (!QFileInfo(script).isFile())
        throw Failure(scriptName + ".mjs fehlt");

    QJsonObject input = toObject(options);
    if (provider) {
        const std::optional<QByteArray> module = plugins().module(*provider);
        if (!module)
            throw Failure(QStringLiteral("Plugin ") + *provider + QStringLiteral(" ist deaktiviert oder fehlt."));
        input = QJsonObject { { QStringLiteral("source"), QString::fromLatin1(module->toBase64()) },
            { QStringLiteral("options"), input } };
    }
    const QByteArray json = QJsonDocument(input).toJson(QJsonDocument::Compact);
    return runScript(node, script, scriptName, method, json);
}

QList<Record> bridgeRecords(const QString& method, const BridgeOptions& options)
{
    return Record::decodeList(parseReply(bridgeRaw(method, options)));
}

QString bridgeText(const QString& method, const BridgeOptions& options)
{
    const QJsonValue value = parseReply(bridgeRaw(method, options));
    if (!value.isString())
        throw Failure(QStringLiteral("Antwort nicht lesbar: kein Text"));
    return value.toString();
}
