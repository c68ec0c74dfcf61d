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
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        throw Failure(QStringLiteral("Antwort nicht lesbar: ")
            + (error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("kein JSON")));
    return document.array().first();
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
    return execute(node, { script, method }, json);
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
