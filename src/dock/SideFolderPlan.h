#pragma once

#include "dock/DockLayout.h"
#include "dock/FolderAnchor.h"
#include "platform/Screens.h"

#include <QList>
#include <QMap>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

// Where the slots that stand at the screen sides go: the cells' measures and the
// frame of each side group's panel. Pure arithmetic, main thread or not.
namespace SideFolderPlan {

// The measures of a side cell for a tile size and the dock style's spacing:
// `icon` the cell's icon box, `step` from one member of a group to the next,
// `height` the side of a cell and the thickness of a side panel.
StripLayout layout(double size, double spacing);

// One side group: its members top to bottom, its panel's frame and its screen.
struct Group {
    QStringList keys;
    QRectF frame;
    int screen = -1; // index into the screens given; -1: the strip's own screen
};

struct Plan {
    QList<Group> groups;
    QSet<QString> keys; // every member of a placed group
};

// The groups for a strip's slots in display order. `displays` holds the display
// text of each screen (parallel to `screens`); a group whose display is missing
// goes to the first screen, and with no screens at all to `own`. A group without
// room is left out, so its slots stay in the dock.
Plan arrange(const QStringList& slots, const QMap<QString, FolderAnchor>& anchors, const QList<ScreenInfo>& screens,
    const QStringList& displays, const ScreenInfo& own, const StripLayout& layout);

} // namespace SideFolderPlan
