#pragma once

#include "dock/ShelfStyle.h"

#include <QList>
#include <QMap>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <set>

// How a strip's slot list is cut into segments, where its divider stands, and
// the glass islands behind the segments.
struct DockSections {
    DockLook look = DockLook::segmented;
    // One segment name per slot, in slot order.
    QStringList groups;
    // Slot indexes at which a new segment begins (never 0), ascending.
    std::set<int> cuts;
    // The slot after which the divider stands.
    int divider = 0;

    DockSections() = default;
    // `folders` are the keys of tool folders, `assignments` the saved segment of
    // each slot key.
    DockSections(const QStringList& slots, const QSet<QString>& folders, const QMap<QString, QString>& assignments,
        DockLook look);

    // The gap between two segments.
    double gap() const;
    // The width the segment gaps and the island padding add.
    double extra() const;
    // The island rectangles for the islands view's bounds, the slot edges and
    // the search frame (all in the strip's coordinates, origin lower left).
    QList<QRectF> frames(const QRectF& bounds, const QList<double>& edges, const QRectF& search) const;

    // A path of a folder that is not an application.
    static bool isDirectory(const QString& key);
    // The slots in the saved order, new applications before trailing unassigned
    // utility buttons and new tools first, then the two utility buttons.
    static QStringList ordered(
        const QStringList& slots, const QStringList& order, const QMap<QString, QString>& assignments);
};

namespace DockUtility {
// "dock:downloads", "dock:trash": the slots that are buttons, not tiles.
const QStringList& keys();
bool isUtility(const QString& key);
} // namespace DockUtility
