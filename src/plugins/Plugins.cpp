#include "plugins/Plugins.h"

#include "shell/Defaults.h"
#include "shell/Globals.h"

const QHash<QString, QStringList>& Plugins::routes()
{
    static const QHash<QString, QStringList> table{
        {QStringLiteral("dock"), {QStringLiteral("dock")}},
        {QStringLiteral("slack"), {QStringLiteral("slack"), QStringLiteral("slackSetup"), QStringLiteral("slackRoom")}},
        {QStringLiteral("quarn"), {QStringLiteral("agents")}},
    };
    return table;
}

const QHash<QString, QStringList>& Plugins::methods()
{
    static const QHash<QString, QStringList> table{
        {QStringLiteral("slack"), {QStringLiteral("channels"), QStringLiteral("sendSlack"), QStringLiteral("slackCheck")}},
        {QStringLiteral("quarn"),
         {QStringLiteral("list"), QStringLiteral("send"), QStringLiteral("read"), QStringLiteral("focus"),
          QStringLiteral("peek"), QStringLiteral("codexQuota"), QStringLiteral("profiles")}},
    };
    return table;
}

namespace {
std::optional<QString> lookUp(const QHash<QString, QStringList>& table, const QString& name)
{
    for (auto it = table.begin(); it != table.end(); ++it)
        if (it.value().contains(name))
            return it.key();
    return std::nullopt;
}
} // namespace

std::optional<QString> Plugins::provider(const QString& route) { return lookUp(routes(), route); }
std::optional<QString> Plugins::methodProvider(const QString& method) { return lookUp(methods(), method); }

bool Plugins::enabled(const QString& id) const
{
    QMutexLocker locker(&lock);
    return active.contains(id);
}

std::optional<QByteArray> Plugins::module(const QString& id) const
{
    QMutexLocker locker(&lock);
    auto it = active.find(id);
    if (it == active.end())
        return std::nullopt;
    return it->source;
}

Plugins::Plugins(std::optional<QString> folderPath, std::shared_ptr<Defaults> store)
    : folder(folderPath.value_or(supportFolder() + "/Plugins")), store_(std::move(store))
{
}

Defaults& Plugins::store() const { return store_ ? *store_ : pref(); }

// Scanning, validation and activation come with the registry itself.
void Plugins::reload() {}
void Plugins::toggle(const QString&, bool) {}

Plugins& plugins()
{
    static Plugins registry;
    return registry;
}
