// Running a dock tool.
#include "dock/DockLaunch.h"
#include "dock/ShelfController.h"
#include "dock/SlotKey.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"

#include <QUrl>

void ShelfController::launchTool(const ShortcutTool& given, ShelfStrip* strip)
{
    // Its plug-in may have gone off since the tile was built.
    if (!tool(given.id))
        return;
    closeStack();
    endSearch();
    closePreview();
    if (SlotKey::isApplication(given.id)) {
        DockLaunch::launch(
            QUrl::fromLocalFile(given.id), false, [](const std::optional<RunningApp>&, const QString&) {});
        return;
    }
    AppShell& shell = appShell();
    const QString page = given.command == QLatin1String("chat") ? QStringLiteral("Chat") : given.command;
    if (shell.panelVisible() && model && model->route() == page) {
        shell.hide();
        return;
    }
    if (strip) {
        // The panel opens at the tile that shows the tool, a folder's included.
        QString key = SlotKey::tool(given.id);
        for (const QList<ShortcutTool>& tile : shortcuts()) {
            const bool holds
                = std::any_of(tile.begin(), tile.end(), [&](const ShortcutTool& t) { return t.id == given.id; });
            if (holds && !tile.isEmpty()) {
                key = SlotKey::tool(tile.first().id);
                break;
            }
        }
        widgetStrip = strip;
        widgetKey = key;
    }
    if (model)
        model->go(given.command);
    if (plugins().link(given.command))
        return;
    shell.show();
}
