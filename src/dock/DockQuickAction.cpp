// The slot keys of the dock's tools, and the tool behind a key. Both read the
// command table as it stands, so a plug-in switched off loses its tool at once.
#include "dock/DockQuickAction.h"

#include "dock/ShelfController.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"

namespace {

const QString chatKey = QStringLiteral("chat");
const QString commandPrefix = QStringLiteral("cmd:");

std::optional<CommandAction> commandRow(const QString& route)
{
    for (const CommandAction& row : Model::actions())
        if (row[0] == route)
            return row;
    return std::nullopt;
}

// The active built-in plug-in whose first command the route is.
std::optional<PluginInfo> builtInOwner(const QString& route)
{
    const PluginInfo* owner = plugins().commandFor(route);
    if (!owner || !Plugins::native().contains(owner->id) || owner->commands.value(0) != route)
        return std::nullopt;
    if (!plugins().enabled(owner->id))
        return std::nullopt;
    return *owner;
}

ShortcutTool toolFor(const QString& key, const QString& route)
{
    const std::optional<CommandAction> row = commandRow(route);
    return ShortcutTool { key, route, row ? (*row)[1] : QString(), row ? (*row)[2] : route };
}

} // namespace

namespace DockQuickAction {

std::optional<QString> key(const QString& route)
{
    if (route == chatKey)
        return chatKey;
    if (route == QStringLiteral("agents"))
        return std::nullopt;
    if (const auto owner = builtInOwner(route))
        return owner->id;
    if (commandRow(route))
        return commandPrefix + route;
    return std::nullopt;
}

} // namespace DockQuickAction

std::optional<ShortcutTool> ShelfController::tool(const QString& key) const
{
    if (key == chatKey)
        return toolFor(chatKey, chatKey);
    if (key.startsWith(commandPrefix)) {
        const QString route = key.mid(commandPrefix.size());
        if (route.isEmpty() || !commandRow(route))
            return std::nullopt;
        return toolFor(key, route);
    }
    if (!Plugins::native().contains(key) || !plugins().enabled(key))
        return std::nullopt;
    for (const PluginInfo& plugin : plugins().installed())
        if (plugin.id == key && !plugin.commands.isEmpty())
            return toolFor(key, plugin.commands.first());
    return std::nullopt;
}
