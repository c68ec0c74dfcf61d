/*
 * Sorts the events of one middle-button gesture, which must arrive in order, into held press, pan
 * or replayed click: `down` is set while that is undecided, `last` while a gesture runs.
 */
#include "canvas/CanvasWheel.h"

namespace {
// Right and bottom edges excluded, as the window system counts a point on a
// seam to the rectangle it starts.
bool holds(const QRectF& rect, const QPointF& point)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}
} // namespace

CanvasWheel::Outcome CanvasWheel::handle(const Event& event, const QRectF& bounds)
{
    Outcome outcome;
    if (event.button != middleButton)
        return outcome;
    if (event.type == Event::Type::down) {
        reset();
        if (holds(bounds, event.location)) {
            down = event;
            last = event.location;
            outcome.swallowed = true;
        }
        return outcome;
    }
    if (!last)
        return outcome;
    const QPointF d = event.location - *last;
    const bool up = event.type == Event::Type::up;
    // Until the drag starts `last` is still the press point: a move by (3, 2) gives 13 and stays a
    // click, (4, 0) gives 16 and pans by the full 4.
    if (down && d.x() * d.x() + d.y() * d.y() < dragDistance * dragDistance) {
        if (up) {
            outcome.replay = down;
            reset();
        } else {
            outcome.swallowed = true;
        }
        return outcome;
    }
    down.reset();
    last = up ? std::nullopt : std::optional<QPointF>(event.location);
    outcome.pan = d;
    outcome.swallowed = true;
    return outcome;
}

void CanvasWheel::reset()
{
    down.reset();
    last.reset();
}
