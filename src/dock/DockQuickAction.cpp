// The tool ids of launcher routes, and the tool behind an id. Both read the
// registry's tables as they stand, so a plug-in switched off loses its tool at
// the next look-up while its id stays stored.
#include "dock/DockQuickAction.h"

#include "base/Queues.h"
#include "dock/ShelfController.h"
#include "dock/SlotKey.h"
#include "panel/Model.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"

#include <QFileInfo>

namespace {

const QString& chatKey = SlotKey::chat;
const QString& commandPrefix = SlotKey::commandPrefix;
const QString puzzle = QStringLiteral("puzzlepiece.extension");

// The built-in command table's row of a route, in table order.
std::optional<CommandAction> baseRow(const QString& route)
{
    for (const CommandAction& row : Model::baseActions())
        if (row[0] == route)
            return row;
    return std::nullopt;
}

// The installed plug-in of an id, on or off.
const PluginInfo* installedPlugin(const QString& id)
{
    for (const PluginInfo& plugin : plugins().installed())
        if (plugin.id == id)
            return &plugin;
    return nullptr;
}

// The last ":"-part of a command key ("mail:inbox" gives "inbox"), none when
// every part is empty.
std::optional<QString> lastPart(const QString& key)
{
    const QStringList parts = key.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.last();
}

std::optional<QString> firstCommand(const PluginInfo& plugin)
{
    if (plugin.commands.isEmpty())
        return std::nullopt;
    return plugin.commands.first();
}

} // namespace

namespace DockQuickAction {

bool plainSymbol(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1String(".."));
}

std::optional<QString> key(const QString& route)
{
    // The registry's tables are the main thread's.
    Q_ASSERT(isMainThread());
    if (route.isEmpty())
        return std::nullopt;
    if (route == chatKey)
        return chatKey;
    Plugins& registry = plugins();
    if (const std::optional<QString> owner = Plugins::provider(route)) {
        if (!registry.enabled(*owner))
            return std::nullopt;
        const PluginInfo* plugin = installedPlugin(*owner);
        if (plugin && firstCommand(*plugin) == route)
            return *owner;
    }
    const PluginInfo* owner = registry.commandFor(route);
    if (owner && lastPart(route) == firstCommand(*owner))
        return owner->id;
    if (baseRow(route) || owner)
        return commandPrefix + route;
    return std::nullopt;
}

} // namespace DockQuickAction

std::optional<ShortcutTool> ShelfController::tool(const QString& id)
{
    Q_ASSERT(isMainThread());
    if (SlotKey::isApplication(id)) {
        if (!QFileInfo::exists(id))
            return std::nullopt;
        return ShortcutTool { id, QString(), QStringLiteral("app"), workspace().applicationName(id) };
    }
    if (id == chatKey)
        return ShortcutTool { chatKey, chatKey, QStringLiteral("sparkles"), QStringLiteral("Chat") };
    Plugins& registry = plugins();
    if (id.startsWith(commandPrefix)) {
        const QString route = id.mid(commandPrefix.size());
        if (DockQuickAction::key(route) != id)
            return std::nullopt;
        if (const std::optional<CommandAction> row = baseRow(route))
            return ShortcutTool { id, route, (*row)[1], (*row)[2] };
        for (const CommandRow& row : registry.actions())
            if (row[0] == route)
                return ShortcutTool { id, route, row[1], row[2] };
        return std::nullopt;
    }
    // A plug-in's own tool, only while the plug-in is on.
    if (id.isEmpty() || !registry.enabled(id))
        return std::nullopt;
    if (id == QLatin1String("quarn"))
        return ShortcutTool { id, QStringLiteral("agents"), QStringLiteral("square.stack.3d.up"),
            QStringLiteral("Agenten") };
    if (id == QLatin1String("slack"))
        return ShortcutTool { id, QStringLiteral("slack"), QStringLiteral("number"), QStringLiteral("Slack") };
    const PluginInfo* plugin = installedPlugin(id);
    if (!plugin)
        return std::nullopt;
    const std::optional<QString> first = firstCommand(*plugin);
    if (Plugins::routes().contains(id)) {
        if (first && Plugins::routes().value(id).contains(*first))
            if (const std::optional<CommandAction> row = baseRow(*first))
                return ShortcutTool { id, *first, (*row)[1], plugin->name };
        return std::nullopt;
    }
    // The command-table key of the plug-in's first command.
    for (const CommandRow& row : registry.actions()) {
        const PluginInfo* owner = registry.commandFor(row[0]);
        if (!owner || owner->id != id || lastPart(row[0]) != first)
            continue;
        // Its symbol is a name of the symbol set, never a path.
        const QString icon = plugin->icon && DockQuickAction::plainSymbol(*plugin->icon) ? *plugin->icon : puzzle;
        return ShortcutTool { id, row[0], icon, plugin->name };
    }
    return std::nullopt;
}
