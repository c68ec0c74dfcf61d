// The self-check groups of the canvas's pure geometry: arranging, the grid's
// snapping, the camera, the parking corner, the middle-button pan and the cell
// index, with fixed numbers and without windows, screens or accessibility.
#include "canvas/CanvasPlane.h"
#include "canvas/CanvasWheel.h"
#include "selfcheck/Check.h"
#include "selfcheck/Groups.h"

#include <QList>

#include <cmath>

namespace selfcheck {

namespace {

// Turns a screen rectangle into plane coordinates, for the checks that start from what is seen on
// screen.
QRectF toPlane(const CanvasPlane& plane, const QRectF& screen)
{
    return plane.toPlane(screen);
}

// Goes through the plane's move for new and known ids alike, so each check also exercises how the
// index is kept up to date.
void place(CanvasPlane& plane, qint64 id, const QRectF& rect)
{
    plane.move(id, rect.topLeft(), rect.size());
}

bool exactly(const QRectF& a, const QRectF& b)
{
    return sameRect(a, b);
}

void testCanvasArrangement()
{
    CanvasPlane plane;
    // All 18 boxes start on one spot with sizes from 271 × 215 to 492 × 266, so every pair has to
    // be parted. The spot is one step from the grid's origin on both axes (-1568 + 1600 = 32, 62 -
    // 30 = 32), which lets the locked box 5 stay put and still pass the alignment check.
    for (qint64 i = 0; i < 18; ++i)
        place(plane, i, QRectF(-1568, 62, 271 + 13 * i, 215 + 3 * i));
    const QHash<qint64, QRectF> before = plane.boxes;
    const QRectF area(-1600, 30, 1600, 940);
    const CanvasGrid grid { 32, QPointF(-1600, 30) };
    plane.arrange(area, grid, { 5 });
    const QHash<qint64, QRectF> after = plane.boxes;
    ENSURE(before.contains(5) && after.contains(5) && exactly(before.value(5), after.value(5)));
    ENSURE(after.size() == before.size());
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        ENSURE(before.contains(it.key()));
        ENSURE(before.value(it.key()).size() == it->size());
        ENSURE(std::fmod(it->left() + 1600, 32) == 0 && std::fmod(it->top() - 30, 32) == 0);
        for (auto other = after.cbegin(); other != after.cend(); ++other)
            ENSURE(other.key() == it.key() || !it->intersects(*other));
        // Asking for a box's own rectangle must give that box alone, which shows that the index
        // moved along with the boxes.
        ENSURE(plane.visible(*it) == QList<qint64> { it.key() });
    }
    // A second run over an arranged plane must change nothing; otherwise the boxes would wander
    // with each call.
    plane.arrange(area, grid, { 5 });
    ENSURE(plane.boxes == after);
    say({ QStringLiteral("Canvas arrangement, variable sizes, stable order, grid, locks and chunk index OK") });
}

void testNativeGrid()
{
    testCanvasArrangement();
    CanvasPlane plane;
    place(plane, 7, QRectF(-1420, 37, 390, 220));
    const CanvasGrid grid { 32, QPointF(-1440, 25) };

    // The size is unchanged, so only the origin snaps: -1374 lies 66 from the grid's -1440 and
    // goes to 64, giving -1376; 58 lies 33 from 25 and goes to 32, giving 57.
    const QRectF a = grid.adjust(QRectF(-1374, 58, 390, 220), QRectF(-1420, 37, 390, 220), 1);
    ENSURE(exactly(a, QRectF(-1376, 57, 390, 220)));
    // The size changed, so the far edges snap: right -963 lies 477 from the grid's origin and goes
    // to 480, width 416; bottom 312 lies 287 from it and goes to 288, height 256.
    const QRectF b = grid.adjust(QRectF(-1376, 57, 413, 255), a, 1);
    ENSURE(exactly(b, QRectF(-1376, 57, 416, 256)));
    // Dragging the left edge must leave the right one at -960: -1403 lies 37 from the origin and
    // goes to 32, giving -1408.
    const QRectF left = grid.adjust(QRectF(-1403, 57, 443, 256), b, 1);
    ENSURE(left.left() == -1408 && left.right() == b.right());

    // Zoomed by 1.25 about the plane point (-1143, 54), panned 110 points right.
    const double s = std::clamp(1 * 1.25, CanvasPlane::minimumScale, CanvasPlane::maximumScale);
    plane.scale = s;
    plane.offset = QPointF(-1143 - (-1143 - 0) / 1.0 * s + 110, 54 - (54 - 0) / 1.0 * s);
    const QRectF shown = plane.toScreen(b);
    ENSURE(exactly(grid.adjust(toPlane(plane, shown), std::nullopt, s), b));

    // A move of 39 screen points while zoomed lands one step to the right.
    const QRectF onScreen = plane.toScreen(a);
    // Rounding to whole points brings small errors that adjust must absorb. At 1.25 the width 390
    // becomes 487.5, rounds to 488 and comes back as 390.4, yet the result has to keep 390. The
    // left edge comes back as -1344.6 and snaps to -1344.
    const QRectF moved(std::round(onScreen.x()) + 39, std::round(onScreen.y()), std::round(onScreen.width()),
        std::round(onScreen.height()));
    ENSURE(exactly(grid.adjust(toPlane(plane, moved), a, s), a.translated(32, 0)));

    // Parked beyond a screen edge: a one-point strip stays on its display.
    const QList<QRectF> displays { QRectF(-1440, 0, 1440, 960), QRectF(0, 0, 1920, 1080) };
    for (qsizetype d = 0; d < displays.size(); ++d) {
        const CanvasEdge edge(displays[d], displays);
        // With a left edge the box hangs out to the left, so its width is taken off the corner;
        // otherwise it starts at the corner.
        const QPointF origin = edge.left ? QPointF(edge.corner.x() - b.width(), edge.corner.y()) : edge.corner;
        const QRectF parked(origin, b.size());
        const QRectF strip = parked.intersected(displays[d]);
        ENSURE(strip.width() == 1 && strip.height() >= 1);
        ENSURE(!parked.intersects(displays[1 - d]));
    }

    // A step of 0 means no grid, and adjust must hand the rectangle back unchanged.
    const CanvasGrid off { 0, QPointF(-1440, 25) };
    ENSURE(exactly(off.adjust(QRectF(-1374, 58, 390, 220), std::nullopt, 1), QRectF(-1374, 58, 390, 220)));
    say({ QStringLiteral("Grid move, resize both edges, negative display, camera transform and off OK") });
}

void testWheelPan()
{
    using Type = CanvasWheel::Event::Type;
    CanvasWheel wheel;
    const QRectF bounds(0, 0, 500, 400);
    QList<Type> replayed;
    QPointF pan;
    // Adds up pan and replayed events over all calls, so the checks below compare running totals,
    // not single steps.
    const auto feed = [&](Type type, QPointF at, int button) {
        const CanvasWheel::Outcome outcome = wheel.handle({ type, at, button }, bounds);
        if (outcome.replay)
            replayed.append(outcome.replay->type);
        pan += outcome.pan;
        return outcome;
    };
    ENSURE(!feed(Type::down, { 21, 30 }, 3).swallowed && !wheel.down);
    ENSURE(!feed(Type::down, { -20, 17 }, 2).swallowed && !wheel.down);
    ENSURE(!feed(Type::dragged, { 200, 70 }, 2).swallowed);
    ENSURE(feed(Type::down, { 20, 20 }, 2).swallowed && wheel.down);
    // A movement this small is still a click: nothing pans, and the release replays the press that
    // was held back.
    feed(Type::dragged, { 22, 21 }, 2);
    ENSURE(pan == QPointF() && wheel.down);
    feed(Type::up, { 22, 21 }, 2);
    ENSURE(replayed == QList<Type> { Type::down } && pan == QPointF());
    ENSURE(feed(Type::down, { 20, 20 }, 2).swallowed);
    feed(Type::up, { 20, 20 }, 4);
    ENSURE(wheel.down);
    // The pan counts from the press, not from where the threshold was crossed: 45 - 20 = 25 and 38
    // - 20 = 18.
    feed(Type::dragged, { 45, 38 }, 2);
    ENSURE(pan == QPointF(25, 18) && !wheel.down);
    // Once panning, the bounds no longer matter, and the release adds its own last step: 551 - 20
    // = 531, 410 - 20 = 390.
    feed(Type::dragged, { 555, 412 }, 2);
    feed(Type::up, { 551, 410 }, 2);
    ENSURE(pan == QPointF(531, 390) && replayed.size() == 1);
    ENSURE(!feed(Type::up, { 40, 30 }, 2).swallowed && pan == QPointF(531, 390));
    ENSURE(feed(Type::down, { 60, 78 }, 2).swallowed);
    wheel.reset();
    feed(Type::dragged, { 100, 121 }, 2);
    ENSURE(pan == QPointF(531, 390) && !wheel.down && !wheel.last);
    say({ QStringLiteral("Canvas wheel pan across edges, release, side buttons, ordinary middle click and reset OK") });
}

void canvasPlaneCheck()
{
    CanvasPlane plane;
    for (qint64 i = 0; i < 10000; ++i)
        place(plane, i, QRectF(500.0 * i, 0, 336, 224));
    place(plane, 0, QRectF(-750, -510, 336, 224));
    ENSURE(plane.visible(QRectF(-520, -500, 900, 760)) == QList<qint64> { 0 });
    ENSURE(plane.visible(QRectF()).isEmpty());
    place(plane, 0, QRectF(200, 40, 336, 224));
    ENSURE(plane.visible(QRectF(-520, -500, 900, 760)) == QList<qint64> { 0 });
    // The former place must be empty after the move; a stale index entry would show up here.
    ENSURE(plane.visible(QRectF(-750, -510, 340, 220)).isEmpty());

    const QPointF cursor(111, 312);
    // The plane point under the cursor is found with the old scale, and the new offset then puts
    // it back there: unclamped, 111 - 111 × 1.67 = -74.37 across.
    const QPointF under((cursor.x() - plane.offset.x()) / plane.scale, (cursor.y() - plane.offset.y()) / plane.scale);
    const double next = std::clamp(plane.scale * 1.67, CanvasPlane::minimumScale, CanvasPlane::maximumScale);
    const QPointF offset(cursor.x() - under.x() * next, cursor.y() - under.y() * next);
    ENSURE(std::fabs((cursor.x() - offset.x()) / next - under.x()) < 0.001);
    ENSURE(std::fabs((cursor.y() - offset.y()) / next - under.y()) < 0.001);
    CanvasPlane zoomed = plane;
    zoomed.scale = next;
    zoomed.offset = offset;
    ENSURE(zoomed.visible(toPlane(zoomed, QRectF(0, 0, 920, 500))).size() == 2);
    say({ QStringLiteral("Canvas chunk boundaries, moving, cursor zoom and 10000 entries OK") });
}

void nativeCanvasCheck()
{
    CanvasPlane plane;
    place(plane, 7, QRectF(-1590, 42, 1100, 780));
    // Box 8 ends at -1800, left of the screen's edge -1600, so frames leaves it out until the pan
    // of 1150 brings its left side to -1500.
    place(plane, 8, toPlane(plane, QRectF(-2650, 80, 850, 760)));
    const QRectF screen(-1600, 30, 1600, 900);
    QMap<qint64, QRectF> frames = plane.frames(screen);
    ENSURE(frames.size() == 1 && exactly(frames.value(7), QRectF(-1590, 42, 1100, 780)));

    CanvasPlane panned = plane;
    panned.offset.rx() += 1150;
    ENSURE(exactly(panned.frames(screen).value(8), QRectF(-2650, 80, 850, 760).translated(1150, 0)));

    const QPointF anchor(-900, 450);
    const double next = std::clamp(panned.scale * 0.5, CanvasPlane::minimumScale, CanvasPlane::maximumScale);
    // Zooms about the anchor. The old scale is needed here, so it may be replaced only afterwards.
    panned.offset = anchor - (anchor - panned.offset) / panned.scale * next;
    panned.scale = next;
    const QRectF resized(-1400, 100, 690, 548);
    place(panned, 8, toPlane(panned, resized));
    ENSURE(exactly(panned.frames(screen).value(8), resized));

    CanvasPlane culled = panned;
    culled.offset.rx() += 20000;
    ENSURE(culled.frames(screen).isEmpty());
    // Culling must not lose the box: bringing the offset back is enough to get the same frame
    // again.
    culled.offset.rx() = (panned.offset.x() + 20000) - 20000;
    ENSURE(exactly(culled.frames(screen).value(8), resized));
    culled.remove(8);
    ENSURE(!culled.frames(screen).contains(8));
    say({ QStringLiteral("Native canvas variable sizes, pan, resize while zoomed, cull and restore OK") });
}

const Group nativeGrid("NativeGrid", [](Run&) { testNativeGrid(); });
const Group wheelPan("WheelPan", [](Run&) { testWheelPan(); });
const Group planeCheck("CanvasPlane", [](Run&) { canvasPlaneCheck(); });
const Group nativeCanvas("NativeCanvas", [](Run&) { nativeCanvasCheck(); });

} // namespace

} // namespace selfcheck
