#pragma once

#include "dock/DockQuickAction.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QMimeData;
class QObject;
class QWidget;
class ShelfController;
struct Row;

// Launcher rows dragged into the dock as tools. The drag carries only the tool
// id, as UTF-8 text in a type of this program's own that only drags started in
// this process are read in.
namespace DockQuickAction {

// "local.delvane.dock-action".
QString pasteType();
// The largest payload read: a longer one is no tool id.
constexpr qsizetype payloadLimit = 511;

// The tool a launcher row becomes on the page of `route`: only on the start page
// and the quick actions, only rows of a command (a tag "/" and a route) without
// a file path.
std::optional<ShortcutTool> tool(const Row& row, const QString& route);
// The drag payload of a tool id; the caller owns it.
QMimeData* provider(const QString& id);
// The tool id a drag carries, when it is a quick action: started in this
// process (`source` is the drag's source in this process, none for another
// program's drag), at most 511 bytes of UTF-8, no application, naming a tool
// whose canonical id it is.
std::optional<QString> read(const QMimeData* data, const QObject* source);

} // namespace DockQuickAction

// What makes a launcher row draggable into the dock: the row's tool, dragged
// while the own dock is on.
struct DockActionDrag {
    std::optional<ShortcutTool> tool;

    // Whether a drag of the row starts at all.
    bool enabled(const ShelfController* shelf) const;
    // Drags the tool from the row's view; nothing when not enabled. Returns when
    // the drag ended.
    void start(QWidget* row, const ShelfController* shelf) const;
};
