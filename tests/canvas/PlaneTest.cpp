// The plane of window boxes: its cell index, the screen frames of the camera,
// fitting and arranging, the grid's snapping and the parking corner.
#include "canvas/CanvasPlane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

// Lets a failed comparison print the rectangle's numbers. It has to stay outside the unnamed
// namespace: googletest finds PrintTo by argument-dependent lookup, which searches the namespace
// of QRectF.
inline void PrintTo(const QRectF& r, std::ostream* out)
{
    *out << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}

namespace {

// Passes the rectangle on unchecked, so tests can also hand the plane sizes and positions it must
// refuse.
void place(CanvasPlane& plane, qint64 id, const QRectF& rect)
{
    plane.move(id, rect.topLeft(), rect.size());
}

// Every box is in exactly the cells it touches, and no cell is empty.
void expectIndexed(const CanvasPlane& plane)
{
    // Two checks work together: each entry must lie in a cell its box touches, and the number of
    // entries must equal the number of touched cells. The first finds wrong entries, the second
    // missing or surplus ones, such as the entry of a removed box, for which value() gives a null
    // rectangle that would pass in cell 0,0.
    qsizetype entries = 0;
    for (auto it = plane.cells.cbegin(); it != plane.cells.cend(); ++it) {
        EXPECT_FALSE(it->isEmpty());
        for (qint64 id : *it) {
            const QRectF box = plane.boxes.value(id);
            const CanvasPlane::Chunk c = it.key();
            // floor() and not a cast, because a cast rounds towards zero: -10 / 768 belongs to
            // cell -1, but would land in cell 0.
            EXPECT_TRUE(std::floor(box.left() / 768) <= c.x && c.x <= std::floor(box.right() / 768)
                && std::floor(box.top() / 768) <= c.y && c.y <= std::floor(box.bottom() / 768))
                << "box " << id << " in a cell it does not touch";
        }
        entries += it->size();
    }
    qsizetype expected = 0;
    // Columns times rows, both ends included. A box from 0,0 to 768,100 touches columns 0 and 1
    // and row 0, which makes 2 entries.
    for (const QRectF& box : plane.boxes)
        expected += qsizetype(std::floor(box.right() / 768) - std::floor(box.left() / 768) + 1)
            * qsizetype(std::floor(box.bottom() / 768) - std::floor(box.top() / 768) + 1);
    EXPECT_EQ(entries, expected);
}

TEST(CanvasPlane, TenThousandBoxesAnswerOnlyWhatTheQueryTouches)
{
    CanvasPlane plane;
    for (qint64 i = 0; i < 10000; ++i)
        place(plane, i, QRectF(500.0 * i, 0, 336, 224));
    // Moves box 0 wholly into cell -1,-1. Box 1 spans 500 to 836 and so shares cell 0,0 with the
    // query, which ends at 380; it must be dropped by comparing rectangles, not cells.
    place(plane, 0, QRectF(-750, -510, 336, 224));
    EXPECT_EQ(plane.visible(QRectF(-520, -500, 900, 760)), QList<qint64> { 0 });
    EXPECT_TRUE(plane.visible(QRectF()).isEmpty());

    place(plane, 0, QRectF(200, 40, 336, 224));
    EXPECT_EQ(plane.visible(QRectF(-520, -500, 900, 760)), QList<qint64> { 0 });
    // This query lies over the place box 0 has just left, so an entry that a move forgot to clear
    // would show up here.
    EXPECT_TRUE(plane.visible(QRectF(-750, -510, 340, 220)).isEmpty()) << "the old cell entry is gone";
    // A query over everything (the camera far out) walks the occupied cells.
    EXPECT_EQ(plane.visible(QRectF(-1e9, -1e9, 2e9, 2e9)).size(), 10000);
    expectIndexed(plane);
}

TEST(CanvasPlane, ABoxEndingOnACellEdgeIsInTheCellBeyondAndRemovalEmptiesTheIndex)
{
    CanvasPlane plane;
    place(plane, 1, QRectF(0, 0, 768, 100));
    EXPECT_TRUE(plane.cells.contains(CanvasPlane::Chunk { 1, 0 }));
    // Cell 1,0 does hold box 1, so the query meets it as a candidate; the rectangles share only
    // the edge at 768.
    EXPECT_EQ(plane.visible(QRectF(768, 0, 10, 10)), QList<qint64> {}) << "touching is no intersection";
    place(plane, 2, QRectF(-10, -10, 5, 5));
    EXPECT_TRUE(plane.cells.contains(CanvasPlane::Chunk { -1, -1 }));
    expectIndexed(plane);
    plane.remove(1);
    plane.remove(2);
    // Removing an unknown id must do nothing.
    plane.remove(3); // never placed
    EXPECT_TRUE(plane.cells.isEmpty());
    EXPECT_TRUE(plane.boxes.isEmpty());
}

TEST(CanvasPlane, RefusedRectanglesLeaveTheEarlierBox)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QRectF earlier(10, 20, 300, 200);
    // The size limit is exclusive and holds for each side. In the sixth rectangle the top is still
    // below 1e11 and only the bottom, at 1e11 + 100, is beyond it, so both ends of an axis count.
    // NaN needs its own case because every ordering comparison with it is false, and a test for
    // "too large" alone would let it through.
    const QRectF refused[] = {
        QRectF(10, 20, 100000, 200),
        QRectF(10, 20, 300, 100000),
        QRectF(10, 20, 0, 200),
        QRectF(10, 20, -5, 200),
        QRectF(1e11, 20, 300, 200),
        QRectF(10, 1e11 - 100, 300, 200),
        QRectF(nan, 20, 300, 200),
        QRectF(10, 20, std::numeric_limits<double>::infinity(), 200),
    };
    for (const QRectF& rect : refused) {
        CanvasPlane plane;
        place(plane, 5, earlier);
        const CanvasPlane before = plane;
        place(plane, 5, rect);
        EXPECT_EQ(plane.boxes.value(5), earlier);
        // A refused move must not touch the index either; taking the old entries out before
        // checking the new rectangle would show here.
        EXPECT_EQ(plane.cells, before.cells);
    }
    CanvasPlane plane;
    place(plane, 5, QRectF(10, 20, 99999, 200));
    EXPECT_TRUE(plane.boxes.contains(5)) << "just below the limit is a box";
}

TEST(CanvasPlane, FramesNeedTwentyFourPointsInBothDirections)
{
    const QRectF screen(0, 0, 1000, 800);
    struct Case {
        QRectF box;
        bool shown;
    } cases[] = {
        { QRectF(977, 0, 400, 800), false }, // 23 wide, however tall
        { QRectF(976, 0, 400, 800), true },
        { QRectF(0, -376, 500, 400), true }, // 24 high
        { QRectF(0, -377, 500, 400), false },
    };
    for (const Case& c : cases) {
        CanvasPlane plane;
        // A new plane shows its boxes at scale 1 without offset, so the visible part can be read
        // off directly: 1000 - 977 = 23 is too narrow, and -376 + 400 = 24 is just high enough.
        place(plane, 1, c.box);
        EXPECT_EQ(plane.frames(screen).contains(1), c.shown) << c.box.x() << "," << c.box.y();
    }
}

TEST(CanvasPlane, TheCameraMapsBoxesToRoundedScreenFrames)
{
    CanvasPlane plane;
    place(plane, 7, QRectF(-1590, 42, 1100, 780));
    // Ends at -1800 on the screen, left of its edge at -1600, so only box 7 has a frame.
    place(plane, 8, plane.toPlane(QRectF(-2650, 80, 850, 760)));
    const QRectF screen(-1600, 30, 1600, 900);
    EXPECT_EQ(plane.frames(screen), (QMap<qint64, QRectF> { { 7, QRectF(-1590, 42, 1100, 780) } }));

    // Zoomed to 0.5 about a point, a box placed at a screen frame comes back as
    // exactly that frame.
    plane.offset.rx() += 1150;
    // The anchor lies at plane x -900 - 1150 = -2050. To keep it there at scale 0.5 the offset
    // becomes -900 + 1025 = 125, and y likewise 225.
    plane.scaleStep(plane.scale * 0.5, QPointF(-900, 450));
    EXPECT_EQ(plane.scale, 0.5);
    place(plane, 8, plane.toPlane(QRectF(-1400, 100, 690, 548)));
    const QRectF exact = plane.frames(screen).value(8);
    // Compared number by number, since QRectF's == allows a small tolerance and would hide a tiny
    // error.
    EXPECT_EQ(exact.x(), -1400);
    EXPECT_EQ(exact.y(), 100);
    EXPECT_EQ(exact.width(), 690);
    EXPECT_EQ(exact.height(), 548);

    // 20000 points away everything is culled; back again, the same frames.
    const QMap<qint64, QRectF> before = plane.frames(screen);
    plane.offset.rx() += 20000;
    EXPECT_TRUE(plane.frames(screen).isEmpty());
    // Moving the camera away and back, in either direction, must leave nothing behind: frames
    // follow from boxes, scale and offset alone.
    plane.offset.rx() -= 20000;
    EXPECT_EQ(plane.frames(screen), before);
    plane.offset.rx() -= 20000;
    EXPECT_TRUE(plane.frames(screen).isEmpty());
    plane.offset.rx() += 20000;
    EXPECT_EQ(plane.frames(screen), before);
}

TEST(CanvasPlane, TheScaleStepKeepsThePointUnderTheAnchor)
{
    CanvasPlane plane;
    plane.offset = QPointF(-37, 12);
    plane.scale = 0.8;
    const QPointF anchor(111, 312);
    // The plane point under the anchor: (111 + 37) / 0.8 = 185 and (312 - 12) / 0.8 = 375.
    const QPointF under((anchor.x() - plane.offset.x()) / plane.scale, (anchor.y() - plane.offset.y()) / plane.scale);
    // The last two targets lie outside the range and are held at 5 and 0.025. The offset must
    // follow the scale really reached, not the one asked for, or the point would slip. The steps
    // build on each other, hence the tolerance.
    for (double target : { 0.8 * 1.67, 7.0, 0.001 }) {
        plane.scaleStep(target, anchor);
        EXPECT_EQ(plane.scale, std::clamp(target, 0.025, 5.0));
        EXPECT_NEAR((anchor.x() - plane.offset.x()) / plane.scale, under.x(), 1e-9);
        EXPECT_NEAR((anchor.y() - plane.offset.y()) / plane.scale, under.y(), 1e-9);
    }
}

TEST(CanvasPlane, FitCentresAllBoxesWithinItsScaleRange)
{
    struct Case {
        QList<QRectF> boxes;
        double scale;
    } cases[] = {
        { { QRectF(0, 0, 100, 100) }, 1.45 },
        { { QRectF(0, 0, 100, 100), QRectF(99900, 0, 100, 100) }, 0.025 },
        { { QRectF(0, 0, 2000, 500) }, 0.5 },
    };
    const QRectF screen(0, 0, 1000, 1000);
    for (const Case& c : cases) {
        CanvasPlane plane;
        qint64 id = 0;
        for (const QRectF& box : c.boxes)
            place(plane, ++id, box);
        plane.fit(screen);
        EXPECT_DOUBLE_EQ(plane.scale, c.scale);
        QRectF all;
        for (const QRectF& box : plane.boxes)
            all = all.isNull() ? plane.toScreen(box) : all.united(plane.toScreen(box));
        // Holds at the lower bound too, where the boxes reach beyond the screen on both sides.
        EXPECT_NEAR(all.center().x(), 500, 1e-6);
        EXPECT_NEAR(all.center().y(), 500, 1e-6);
    }
    CanvasPlane empty;
    // Without boxes, or on a screen without width, there is no ratio to form and the camera stays
    // as it was.
    empty.fit(screen);
    EXPECT_EQ(empty.scale, 1);
    CanvasPlane one;
    place(one, 1, QRectF(0, 0, 100, 100));
    one.fit(QRectF(0, 0, 0, 500));
    EXPECT_EQ(one.scale, 1);
}

TEST(CanvasPlane, ArrangeFillsRowsFromTheGridOrigin)
{
    CanvasPlane plane;
    place(plane, 1, QRectF(500, 700, 100, 100));
    place(plane, 2, QRectF(-300, 700, 100, 100)); // left of 1 on the same row: first
    place(plane, 3, QRectF(0, 900, 100, 100));
    // Rows start one step from the grid's origin, although the rectangle passed in lies at
    // 5000,5000. A box of 100 plus the gap of 32 is rounded up to 160, so box 1 starts at 32 + 160
    // = 192. Box 3 would start at 352, past the row's end near 309, and goes down to y 192.
    plane.arrange(QRectF(5000, 5000, 1000, 1000), CanvasGrid { 32, QPointF(0, 0) }, {});
    EXPECT_EQ(plane.boxes.value(2), QRectF(32, 32, 100, 100));
    EXPECT_EQ(plane.boxes.value(1), QRectF(192, 32, 100, 100));
    EXPECT_EQ(plane.boxes.value(3), QRectF(32, 192, 100, 100)) << "a new row past 32 + sqrt(3 x 160 x 160)";
    expectIndexed(plane);
}

TEST(CanvasPlane, ArrangeGoesAroundLockedBoxesAndIsStable)
{
    CanvasPlane plane;
    // All boxes start on one spot, so position alone gives no order. That spot is also the first
    // free place of the grid, -1600 + 32 and 30 + 32, which locked box 5 keeps; the others have to
    // go around it.
    for (qint64 i = 0; i < 18; ++i)
        place(plane, i, QRectF(-1568, 62, 271 + 13 * i, 215 + 3 * i));
    const QRectF lockedBox = plane.boxes.value(5);
    const CanvasGrid grid { 32, QPointF(-1600, 30) };
    plane.arrange(QRectF(-1600, 30, 1600, 940), grid, { 5 });
    const CanvasPlane after = plane;
    EXPECT_EQ(after.boxes.value(5), lockedBox);
    for (auto it = after.boxes.cbegin(); it != after.boxes.cend(); ++it) {
        EXPECT_EQ(it->width(), 271 + 13 * it.key());
        EXPECT_EQ(it->height(), 215 + 3 * it.key());
        if (it.key() != 5) {
            // Lines are counted from the grid's origin at -1600,30, not from 0.
            EXPECT_EQ(std::fmod(it->x() + 1600, 32), 0) << it.key();
            EXPECT_EQ(std::fmod(it->y() - 30, 32), 0) << it.key();
        }
        // Asking for a box's own area must find that box alone; neighbours that merely touch do
        // not count.
        EXPECT_EQ(after.visible(*it), QList<qint64> { it.key() }) << "box " << it.key() << " overlaps another";
    }
    // Arranging an arranged plane again must change nothing.
    plane.arrange(QRectF(-1600, 30, 1600, 940), grid, { 5 });
    EXPECT_EQ(plane.boxes, after.boxes);

    // Everything locked: nothing moves.
    QSet<qint64> all;
    for (qint64 i = 0; i < 18; ++i)
        all.insert(i);
    CanvasPlane lockedPlane = after;
    // Another area and a coarser grid, so that any box not held by its lock would move.
    lockedPlane.arrange(QRectF(0, 0, 100, 100), CanvasGrid { 64, QPointF() }, all);
    EXPECT_EQ(lockedPlane.boxes, after.boxes);
}

TEST(CanvasPlane, ArrangeWithoutAGridUsesWholeUnitsAndAGapOf20)
{
    CanvasPlane plane;
    place(plane, 1, QRectF(0.3, 0, 100.5, 50));
    place(plane, 2, QRectF(0.6, 10, 100, 50));
    // Step 0 means no grid, yet the origin still counts: the first box goes to 0.25 + 20 and 0.5 +
    // 20.
    plane.arrange(QRectF(0, 0, 4000, 1000), CanvasGrid { 0, QPointF(0.25, 0.5) }, {});
    EXPECT_EQ(plane.boxes.value(1).topLeft(), QPointF(20.25, 20.5));
    // 20.25 + 100.5 + 20 = 140.75 goes up to the next whole unit from the origin.
    EXPECT_EQ(plane.boxes.value(2).topLeft(), QPointF(141.25, 20.5));
}

TEST(CanvasGrid, AdjustSnapsMovesAndResizes)
{
    const CanvasGrid grid { 32, QPointF(-1440, 25) };
    struct Case {
        const char* what;
        QRectF frame;
        std::optional<QRectF> previous;
        double scale;
        QRectF expected;
    } cases[] = {
        { "move", QRectF(-1374, 58, 390, 220), QRectF(-1420, 37, 390, 220), 1, QRectF(-1376, 57, 390, 220) },
        { "resize right and bottom", QRectF(-1376, 57, 413, 255), QRectF(-1376, 57, 390, 220), 1,
            QRectF(-1376, 57, 416, 256) },
        { "resize left", QRectF(-1403, 57, 443, 256), QRectF(-1376, 57, 416, 256), 1, QRectF(-1408, 57, 448, 256) },
        { "half a point wider keeps the width", QRectF(-1376, 57, 400.5, 256), QRectF(-1376, 57, 400, 256), 1,
            QRectF(-1376, 57, 400, 256) },
        { "0.6 wider is a resize", QRectF(-1376, 57, 400.6, 256), QRectF(-1376, 57, 400, 256), 1,
            QRectF(-1376, 57, 416, 256) },
        { "at scale 0.1 five units are half a point", QRectF(-1372, 62, 421, 256), QRectF(-1376, 57, 416, 256), 0.1,
            QRectF(-1376, 57, 416, 256) },
        { "no previous frame snaps every edge", QRectF(-1374, 58, 390, 10), std::nullopt, 1,
            QRectF(-1376, 57, 384, 32) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid.adjust(c.frame, c.previous, c.scale), c.expected) << c.what;

    // The case list compares with QRectF's tolerance; here the numbers are compared one by one.
    const QRectF result = grid.adjust(QRectF(-1376.4, 57, 416.2, 256), QRectF(-1376, 57, 416, 256), 1);
    EXPECT_EQ(result.x(), -1376) << "an axis within half a point keeps its previous values exactly";
    EXPECT_EQ(result.width(), 416);

    const QRectF free(-1374, 58, 390, 220);
    const CanvasGrid off { 0, QPointF() };
    // Without a step the frame comes back as it is, whatever the previous frame was.
    EXPECT_EQ(off.adjust(free, QRectF(0, 0, 1, 1), 1), free);
}

TEST(CanvasEdge, ParksAtTheOuterCornerOfTheArrangement)
{
    const QRectF left(-1440, 0, 1440, 960), right(0, 0, 1920, 1080), middle(1920, 0, 800, 600),
        far(2720, 100, 1000, 700);
    struct Case {
        const char* what;
        QRectF current;
        QList<QRectF> displays;
        QPointF corner;
        bool left;
    } cases[] = {
        { "single display", right, { right }, QPointF(1919, 1079), false },
        { "rightmost of two", right, { left, right }, QPointF(1919, 1079), false },
        { "leftmost of two", left, { left, right }, QPointF(-1439, 959), true },
        { "in the middle: the rightmost display's corner", middle, { left, right, middle, far }, QPointF(3719, 799),
            false },
    };
    for (const Case& c : cases) {
        const CanvasEdge edge(c.current, c.displays);
        EXPECT_EQ(edge.corner, c.corner) << c.what;
        EXPECT_EQ(edge.left, c.left) << c.what;
    }
}

} // namespace
