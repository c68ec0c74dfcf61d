#pragma once

#include "dock/DockGroups.h"

#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

// Making and unmaking tool folders by dragging: the part of a tile a drop must
// hit to group, and what putting ids into a folder or taking them out of it
// does to the dock's slot order, its kept applications and its segments. The
// strip and the controller apply these (ShelfStrip::groupTarget, indicateGroup,
// ShelfController::combine, extract); everything here is pure.
namespace DockGrouping {

// The middle of a tile that groups: 26 % of its width off the left and the
// right, 17 % of its height off the top and the bottom.
QRectF inner(const QRectF& frame);

// Putting `ids` into the folder of `target`.
struct Combined {
    // "shelfPins" with every application of `target` and `ids` not kept yet.
    QStringList pins;
    // The applications newly kept.
    QStringList pinned;
    // "shelfOrder": the dragged slot gone, the target's slot renamed in place,
    // the keys only other strips show kept after them.
    QStringList order;
    // The folder's slot, "tool:" and the target.
    QString folder;
};
// `slots` are the strip's slot keys, `saved` the stored order, `pins` the kept
// applications. None when `ids` is empty or holds the target.
std::optional<Combined> combine(const QStringList& ids, const QString& target, const QStringList& slots,
    const QStringList& saved, const QStringList& pins);
// The tool model after the drop: a target not in the model yet (an application
// tile) becomes a group of its own first; then the ids join its group.
DockGroups combined(DockGroups model, const QStringList& ids, const QString& target);

// Taking `ids` out of their folder and standing their slots in the strip at
// slot index `index` (right after the folder when none).
struct Extracted {
    QStringList order; // "shelfOrder"
    // "shelfSegments", when a folder that is named anew keeps its segment.
    std::optional<QMap<QString, QString>> segments;
};
// None when `ids` is empty or no folder (a group of two or more) holds its first id.
std::optional<Extracted> extract(const QStringList& ids, const DockGroups& model, const QStringList& slots,
    const QStringList& saved, const QMap<QString, QString>& segments, std::optional<qsizetype> index);

} // namespace DockGrouping
