#pragma once

#include "dock/DockSegments.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>

class DockSurface;
class ShelfStrip;

// A Control-drag of a whole segment of a strip in the segmented look, from the
// press to the release: the segment and its island follow the pointer while the
// others step aside; near a screen's left or right edge a column of side folders
// previews it. Released there it goes to the side, else to its new place among
// the segments. Made and driven by the strip's dock panel; main thread only.
class DockSegmentDrag {
public:
    // None when the press is not on a segment's island, or on the search field,
    // or while the launcher types into the dock's field. `point` is in the dock
    // panel's coordinates.
    static std::unique_ptr<DockSegmentDrag> begin(ShelfStrip* strip, const QPointF& point);
    ~DockSegmentDrag();

    // The pointer moved: `x` in the panel's coordinates, `point` on the screen.
    void update(double x, const QPointF& point);
    // The button was released at a screen point.
    void finish(const QPointF& point);

    int source() const { return source_; }
    int destination() const { return destination_; }
    // The side preview, while one was made.
    DockSurface* ghost() const { return ghost_.get(); }

private:
    DockSegmentDrag() = default;
    // The screen near whose left or right edge the point lies, away from the dock.
    std::optional<QRectF> sideTarget(const QPointF& point) const;
    void offset(int segment, double by);

    QPointer<ShelfStrip> strip_;
    double start_ = 0;
    QList<DockSegments::Range> blocks_;
    int source_ = 0;
    int destination_ = 0;
    QList<QRectF> bounds_;
    // Per segment, the views that move with it and where they rest.
    QList<QList<QPair<QPointer<QWidget>, QPoint>>> views_;
    std::unique_ptr<DockSurface> ghost_;
};
