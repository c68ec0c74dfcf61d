// The slot keys of the dock's tools, and the tool behind a key. Both read the
// command table as it stands, so a plug-in switched off loses its tool at once.
#include "dock/DockQuickAction.h"

#include "dock/ShelfController.h"
#include "dock/SlotKey.h"
#include "panel/Model.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"

#include <QFileInfo>

namespace {

const QString& chatKey = SlotKey::chat;
const QString& commandPrefix = SlotKey::commandPrefix;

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

std::optional<ShortcutTool> ShelfController::tool(const QString& id) const
{
    if (SlotKey::isApplication(id)) {
        if (!QFileInfo::exists(id))
            return std::nullopt;
        return ShortcutTool { id, QString(), QStringLiteral("app"), workspace().applicationName(id) };
    }
    if (id == chatKey)
        return ShortcutTool { chatKey, chatKey, QStringLiteral("sparkles"), QStringLiteral("Chat") };
    if (id.startsWith(commandPrefix)) {
        const QString route = id.mid(commandPrefix.size());
        if (route.isEmpty() || DockQuickAction::key(route) != id)
            return std::nullopt;
        return toolFor(id, route);
    }
    if (!Plugins::native().contains(id) || !plugins().enabled(id))
        return std::nullopt;
    for (const PluginInfo& plugin : plugins().installed())
        if (plugin.id == id && !plugin.commands.isEmpty())
            return toolFor(id, plugin.commands.first());
    return std::nullopt;
}
