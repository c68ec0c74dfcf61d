// The camera of the canvas desktop and the projection of its boxes onto the real
// windows: which windows stand where, which show as outlines, which stay away,
// and how often the windows are written to.
#include "CanvasFixture.h"

#include <cmath>
#include <limits>

namespace {

// Drives the canvas desktop through camera moves and box changes and compares its plane, its
// outline and visible sets and the frames of two simulated windows with worked-out numbers. The
// constructor makes the windows before start(), so at scale 1 and offset zero their boxes equal
// their frames. A change marks work to do, project() lets it reach the windows, and the clock
// moves when a test says so. Tests that depend on a resting camera advance by settleTime and
// project again.
class ProjectionTest : public CanvasFixture {
protected:
    ProjectionTest()
    {
        app(501, QStringLiteral("Editor"));
        a = window(501, QStringLiteral("Eins"), QRectF(40, 60, 600, 400));
        b = window(501, QStringLiteral("Zwei"), QRectF(700, 300, 600, 400));
    }
    // Changes the box on the plane directly, past the desktop's own methods, so schedule() has to
    // ask for the projection that project() then waits for.
    void place(const SimWindow& w, const QRectF& box)
    {
        desktop->plane.move(w.number, box.topLeft(), box.size());
        desktop->schedule();
        project();
    }
    // A window that is kept away is moved to the edge corner. Its size plays no part, so just the
    // top left is compared.
    bool atCorner(const SimWindow& w) const { return frameOf(w).topLeft() == desktop->edge.corner; }

    SimWindow a, b;
};

TEST_F(ProjectionTest, ZoomStaysWithinItsRangeAboutThePointer)
{
    start();
    const QPointF p(300, 500);
    // Inverts the camera: screen = plane * scale + offset. At the start p lies over plane point
    // (300, 500); at scale 3 the offset must be (-600, -1000), since (300 + 600) / 3 is again 300.
    const auto under = [&] { return (p - desktop->plane.offset) / desktop->plane.scale; };
    const QPointF before = under();
    desktop->zoom(2, p);
    EXPECT_EQ(desktop->plane.scale, 2);
    env.clock().advance(1);
    // 2 * 2 would be 4, and the range ends at 3.
    desktop->zoom(2, p);
    EXPECT_EQ(desktop->plane.scale, 3);
    const double moved = desktop->lastMotion;
    // Without this second a motion wrongly noted by the next zoom would carry the same time as the
    // last one, and the comparison could not fail.
    env.clock().advance(1);
    desktop->zoom(2, p);
    EXPECT_EQ(desktop->plane.scale, 3);
    EXPECT_EQ(desktop->lastMotion, moved) << "no change, no motion";
    EXPECT_NEAR(under().x(), before.x(), 1e-9);
    EXPECT_NEAR(under().y(), before.y(), 1e-9);
    // Unusable factors are ignored, not clamped: 0 and -1 would otherwise end at the lower bound
    // of 0.25 and not leave the scale at 3.
    for (double factor :
        { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() }) {
        desktop->zoom(factor, p);
        EXPECT_EQ(desktop->plane.scale, 3) << factor;
    }
    desktop->zoom(0.001, p);
    EXPECT_EQ(desktop->plane.scale, 0.25);
}

TEST_F(ProjectionTest, PanMovesTheCameraAndCarriesAWindowUnlessItIsLocked)
{
    start();
    desktop->pan(0, 0, a.number);
    EXPECT_EQ(desktop->lastMotion, 0);
    EXPECT_FALSE(desktop->dirty);
    // One coordinate that is not a number discards the whole pan; the valid 5 is not applied
    // either.
    desktop->pan(std::nan(""), 5, std::nullopt);
    EXPECT_EQ(desktop->plane.offset, QPointF());

    // Carrying moves the box against the camera: (40, 60) becomes (-80, 80), and with the offset
    // (120, -20) it shows at (40, 60) again. The other window keeps its box and shifts on the
    // screen.
    desktop->pan(120, -20, a.number);
    EXPECT_EQ(desktop->plane.offset, QPointF(120, -20));
    EXPECT_EQ(desktop->plane.toScreen(desktop->plane.boxes.value(a.number)), a.frame) << "carried: it stays put";
    project();
    EXPECT_EQ(frameOf(a), a.frame);
    EXPECT_EQ(frameOf(b), b.frame.translated(120, -20));

    desktop->toggleLock(b.number);
    // The lock wins over carrying. The box stays, so the real window shifts by both pans together:
    // 120 + 30 = 150 across and -20 down.
    desktop->pan(30, 0, b.number);
    EXPECT_EQ(desktop->plane.boxes.value(b.number), b.frame) << "a locked window stays on the plane";
    project();
    EXPECT_EQ(frameOf(b), b.frame.translated(150, -20));
}

// The scale is the smaller of the width and height ratios, held between 0.25 and 1. A box of 702 x
// 383.5 would fit at 2 and gets 1; one eight viewports wide would need 0.125 and gets 0.25; 1404 /
// 2808 and 767 / 1534 both give 0.5.
TEST_F(ProjectionTest, RevealFramesOneWindowBetweenAQuarterAndFullSize)
{
    start();
    // The inset viewport is 1404 x 767.
    struct Case {
        QRectF box;
        double scale;
    } cases[] = {
        { QRectF(5000, 5000, 702, 383.5), 1 },
        { QRectF(-9000, 0, 8 * 1404, 383.5), 0.25 },
        { QRectF(0, 0, 2808, 500), 0.5 },
        { QRectF(0, 0, 1000, 1534), 0.5 },
    };
    for (const Case& c : cases) {
        place(a, c.box);
        desktop->reveal(a.number);
        EXPECT_EQ(desktop->plane.scale, c.scale);
        const QRectF shown = desktop->plane.toScreen(c.box);
        EXPECT_NEAR(shown.center().x(), desktop->viewport.center().x(), 1e-9);
        EXPECT_NEAR(shown.center().y(), desktop->viewport.center().y(), 1e-9);
        EXPECT_EQ(desktop->pendingFocus, a.number);
    }
    // reveal() has so far just noted the focus. Clearing the calls here makes sure that the
    // activation found below comes from the projection that places the window.
    simWorkspace().clearCalls();
    project();
    EXPECT_FALSE(desktop->pendingFocus);
    EXPECT_FALSE(simWorkspace().calls().filter("activate 501").isEmpty()) << "focused once it stands";
}

TEST_F(ProjectionTest, ResizingAnOutlineKeepsToTheGridAndTheSizeRange)
{
    start();
    // The minimum of 200 x 120 holds after snapping too: 200 / 32 is 6.25, but 6 steps make 192,
    // so the width goes up to 7 steps, 224. Steps 0 and 1 leave the minimum as it is. 500 x 333
    // rounds to 16 and 10 steps, 512 x 320.
    struct Case {
        qint64 step;
        QSizeF size;
        QSizeF expected;
    } cases[] = {
        { 32, { 10, 10 }, { 224, 128 } },
        { 0, { 10, 10 }, { 200, 120 } },
        { 1, { 10, 10 }, { 200, 120 } },
        { 32, { 100000, 100000 }, { 32768, 32768 } },
        { 32, { 500, 333 }, { 512, 320 } },
    };
    for (const Case& c : cases) {
        desktop->grid.step = c.step;
        desktop->resizeOutline(a.number, c.size);
        EXPECT_EQ(desktop->plane.boxes.value(a.number), QRectF(a.frame.topLeft(), c.expected)) << c.step;
    }
    desktop->toggleLock(a.number);
    desktop->resizeOutline(a.number, QSizeF(800, 800));
    EXPECT_EQ(desktop->plane.boxes.value(a.number).size(), QSizeF(512, 320)) << "locked";
    // A width that is not a number rejects the whole size, so the valid height of 800 is not taken
    // either.
    desktop->resizeOutline(b.number, QSizeF(std::nan(""), 800));
    EXPECT_EQ(desktop->plane.boxes.value(b.number), b.frame);
}

TEST_F(ProjectionTest, AWindowReachingAboveTheUsableAreaIsAnOutline)
{
    start();
    // The viewport starts at y = 25: one point above it.
    place(a, QRectF(40, 24, 600, 400));
    EXPECT_TRUE(desktop->outlines.contains(a.number));
    EXPECT_FALSE(desktop->visible.contains(a.number));
    EXPECT_TRUE(atCorner(a)) << "the real window left the display";

    // Back in view: projected at once, its outline kept until it has arrived.
    desktop->plane.move(a.number, QPointF(40, 60), QSizeF(600, 400));
    desktop->schedule();
    // Looking before settle() catches the state in between, in which the window is in both sets at
    // once.
    env.clock().advance(0);
    EXPECT_TRUE(desktop->visible.contains(a.number));
    EXPECT_TRUE(desktop->outlines.contains(a.number));
    settle();
    EXPECT_FALSE(desktop->outlines.contains(a.number));
    EXPECT_EQ(frameOf(a), a.frame);

    // In motion the same.
    desktop->pan(0, -36, std::nullopt);
    project();
    EXPECT_TRUE(desktop->outlines.contains(a.number));
    EXPECT_TRUE(atCorner(a));
}

TEST_F(ProjectionTest, AWindowPeekingInWhileTheCameraMovesEntersOnceItRests)
{
    start();
    place(a, QRectF(1970, 300, 600, 400));
    ASSERT_TRUE(atCorner(a));
    desktop->pan(-560, 0, std::nullopt); // 30 points of it in view
    project();
    EXPECT_FALSE(desktop->visible.contains(a.number));
    EXPECT_FALSE(desktop->outlines.contains(a.number)) << "neither entered nor outlined";
    EXPECT_TRUE(atCorner(a));
    // Nothing but time passes here. Once the camera has rested for settleTime, the window may
    // enter although most of it is outside the view.
    advance(CanvasDesktop::settleTime);
    project();
    EXPECT_TRUE(desktop->visible.contains(a.number));
    EXPECT_EQ(frameOf(a), QRectF(1410, 300, 600, 400));
}

TEST_F(ProjectionTest, AWindowTooSmallForItsKnownLimitsIsAnOutlineWhileZoomedOut)
{
    start();
    place(a, QRectF(40, 60, 1000, 600));
    desktop->limits.insert(a.number, QSizeF(600, 400));
    // Zooming about the viewport's corner moves the top from 60 to 42.5, still inside, so the
    // limit alone can make this window an outline.
    desktop->zoom(0.5, QPointF(0, 25));
    project();
    advance(CanvasDesktop::settleTime);
    project();
    EXPECT_TRUE(desktop->outlines.contains(a.number)) << "500 x 300 is below 600 x 400";
    desktop->zoom(2, QPointF(0, 25));
    advance(CanvasDesktop::settleTime);
    project();
    EXPECT_TRUE(desktop->visible.contains(a.number)) << "at scale 1 the limits do not count";
    EXPECT_FALSE(desktop->outlines.contains(a.number));
}

TEST_F(ProjectionTest, AWindowThatWillNotShrinkTeachesItsLimit)
{
    start();
    // The window keeps its 600 x 400 although 300 x 200 is asked for. The size it insists on
    // becomes its limit.
    simAccessibility().ignoreWrites(AX::size);
    desktop->zoom(0.5, QPointF(0, 25));
    project();
    EXPECT_EQ(desktop->limits.value(a.number), QSizeF(600, 400));
    advance(CanvasDesktop::settleTime);
    project();
    EXPECT_TRUE(desktop->outlines.contains(a.number));
    EXPECT_TRUE(atCorner(a));
}

TEST_F(ProjectionTest, AFrameTheWindowSystemCannotCarryIsAnOutline)
{
    simAccessibility().setFrameRange(QRectF(-32768, -32768, 65535, 65535));
    start();
    place(a, QRectF(0, 100, 12000, 300));
    EXPECT_TRUE(desktop->visible.contains(a.number));
    // The range ends at x = 32767. At scale 1 the right edge at 12000 fits, at scale 3 the one at
    // 36000 does not. Zooming about the box's own corner keeps the top left in place.
    desktop->zoom(3, QPointF(0, 100));
    advance(CanvasDesktop::settleTime);
    project();
    EXPECT_TRUE(desktop->outlines.contains(a.number)) << "36000 points wide";
    EXPECT_TRUE(atCorner(a));
}

TEST_F(ProjectionTest, AtMostOneFlushPerFrame)
{
    start();
    const qint64 before = desktop->projectionCount;
    // The pans take 20 * 0.0005 = 0.01 s. The next advance ends half a millisecond short of a full
    // frame interval, and the last 0.002 s goes past it. The second flush then carries all the
    // pans still open, so the window ends 20 points to the right.
    for (int i = 0; i < 20; ++i) {
        desktop->pan(1, 0, std::nullopt);
        env.clock().advance(0.0005);
        drainEvents();
    }
    settle();
    EXPECT_EQ(desktop->projectionCount - before, 1) << "within one frame";
    env.clock().advance(CanvasDesktop::frameInterval - 0.0105);
    settle();
    EXPECT_EQ(desktop->projectionCount - before, 1);
    env.clock().advance(0.002);
    settle();
    EXPECT_EQ(desktop->projectionCount - before, 2);
    EXPECT_EQ(frameOf(a), a.frame.translated(20, 0));
}

TEST_F(ProjectionTest, ABatchFromAnEarlierRunChangesNothing)
{
    start();
    simAccessibility().ignoreWrites(AX::size);
    desktop->zoom(0.5, QPointF(0, 25));
    env.clock().advance(0); // the batch goes to the worker
    // No settle() stands between stopping and starting again, so the batch's answer comes back
    // while the second run is active. If it counted there, the refused size would appear as a
    // limit.
    desktop->stop(false);
    desktop->start(std::nullopt, false);
    settle();
    ASSERT_TRUE(desktop->running);
    EXPECT_TRUE(desktop->limits.isEmpty()) << "what the old batch learned is dropped";
    EXPECT_FALSE(desktop->writing);
    EXPECT_TRUE(desktop->outlines.isEmpty());
}

} // namespace
