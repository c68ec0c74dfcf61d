#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>

#include <optional>

struct CanvasGrid;

// The unbounded plane on which every canvas window (and every card of the card
// overview) is a box, with a spatial index of square cells and a camera.
//
// Coordinates follow the window system: origin at the top-left corner of the main
// display, y growing downwards, in points on the screen and in plane units on the
// plane. The camera shows a plane point p at the screen point offset + scale × p.
//
// A plain value: copying it copies the boxes, the index and the camera. Main thread.
class CanvasPlane {
public:
    // One cell of the index: the plane points with floor(x / 768) = x and
    // floor(y / 768) = y.
    struct Chunk {
        qint64 x = 0;
        qint64 y = 0;
        bool operator==(const Chunk&) const = default;
    };

    static constexpr double cellSize = 768;
    // No box edge reaches this far from the origin, so every cell number fits a
    // 64-bit integer.
    static constexpr double coordinateLimit = 1e11;
    // A box is narrower and lower than this.
    static constexpr double sizeLimit = 100000;
    // The range of every camera scale.
    static constexpr double minimumScale = 0.025;
    static constexpr double maximumScale = 5;
    // The largest scale fit() chooses.
    static constexpr double fitMaximum = 1.45;
    // frames(in:) keeps a box only when this much of it shows, in both directions.
    static constexpr double leastShown = 24;

    // The cell index: a window is in the set of exactly the cells its box touches;
    // no cell is kept with an empty set.
    QHash<Chunk, QSet<qint64>> cells;
    QHash<qint64, QRectF> boxes;
    double scale = 1;
    QPointF offset;

    // Places or moves a box. A rectangle with an edge at 1e11 or more from the
    // origin (or not a number), an empty one, or one 100000 units wide or high is
    // refused, and the plane stays exactly as it was.
    void move(qint64 id, const QPointF& origin, const QSizeF& size);
    void remove(qint64 id);
    // The windows whose boxes intersect the plane rectangle, ascending.
    QList<qint64> visible(const QRectF& rect) const;
    // The screen frames, rounded to whole points, of the boxes that show at least
    // 24 × 24 points inside the screen rectangle.
    QMap<qint64, QRectF> frames(const QRectF& screen) const;
    // Centres all boxes in the screen rectangle at the largest scale that fits
    // (0.025 to 1.45); nothing without boxes or with an empty rectangle.
    void fit(const QRectF& screen);
    // Lays the boxes that are not locked out in rows from the grid's origin, around
    // the locked ones; no box changes its size. Only the area's size counts.
    void arrange(const QRectF& area, const CanvasGrid& grid, const QSet<qint64>& locked);

    // The camera step every change of scale goes through: the scale becomes
    // `target` (within 0.025 to 5), and the plane point under `anchor` stays there.
    void scaleStep(double target, const QPointF& anchor);
    // Clears boxes and cells and puts the camera back to scale 1 at (0, 0).
    void reset();

    QRectF toPlane(const QRectF& screen) const;
    QRectF toScreen(const QRectF& plane) const;

    // Whether the rectangle can be a box.
    static bool acceptable(const QRectF& rect);

private:
    QList<Chunk> chunks(const QRectF& rect, bool querying) const;
};

size_t qHash(const CanvasPlane::Chunk& chunk, size_t seed = 0) noexcept;

// The snapping grid of the canvas desktop, in plane units.
struct CanvasGrid {
    qint64 step = 32; // 0 or less: no grid
    QPointF origin;

    // The steps the grid menu offers, in order.
    static const QList<qint64>& choices();
    static constexpr qint64 defaultStep = 32;

    // A box the user moved or resized, snapped: a moved axis keeps its size and
    // snaps its position, a resized one snaps both edges and keeps at least one
    // step; an axis that did not change (within half a screen point at `scale`)
    // keeps the previous values exactly. Unchanged without a grid.
    QRectF adjust(const QRectF& frame, const std::optional<QRectF>& previous, double scale) const;
};

// The corner of the display arrangement to which windows are sent that leave the
// view: a one-point sliver of them stays on the display.
struct CanvasEdge {
    QPointF corner; // screen coordinates
    bool left = false; // a left-hand corner: the window hangs out to the left

    CanvasEdge() = default;
    CanvasEdge(const QRectF& current, const QList<QRectF>& displays);
};

// Equal in every coordinate, exactly (QRectF's own == forgives small differences).
inline bool sameRect(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}
