#pragma once

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <optional>

class ShelfStrip;
class SideFolder;

// Where a drop at a screen point would land in a side group: the folders of the
// panel under the point, top to bottom, and the insertion position among them.
struct SideInsertion {
    QList<QPointer<SideFolder>> folders;
    int index = 0;

    // The side folders of every strip, strips in order.
    static std::optional<SideInsertion> find(const QPointF& point, const QList<ShelfStrip*>& strips);

    // The same over plain frames on the screen: each cell's panel frame (cells of
    // one panel share it) and its own rest frame. Gives the indices of the hit
    // panel's cells, top to bottom, and the insertion position.
    struct Cell {
        QRectF panel;
        QRectF frame;
    };
    struct Hit {
        QList<int> cells;
        int index = 0;
    };
    static std::optional<Hit> hit(const QPointF& point, const QList<Cell>& cells);
};
