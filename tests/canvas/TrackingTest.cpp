// What keeps the canvas in step with the desktop: which windows join, the
// debounced scans and reconciliations, a window the user lets go of, windows and
// applications that go, and the changes that end the canvas.
#include "CanvasFixture.h"

#include "platform/sim/SimEventTaps.h"

namespace {

// Feeds the running canvas what reaches it from outside, such as accessibility notices, workspace
// signals, screen changes and the mouse button, and checks which windows it manages afterwards.
// Two windows exist before start(); those made later join through a delayed scan. The tests step
// the clock to just before and just after a delay, then use project() to see where the real
// windows went. A released or reopened window takes another path than one that was merely moved.
class TrackingTest : public CanvasFixture {
protected:
    TrackingTest()
    {
        app(501, QStringLiteral("Editor"));
        a = window(501, QStringLiteral("Eins"), QRectF(40, 60, 600, 400));
        b = window(501, QStringLiteral("Zwei"), QRectF(700, 300, 600, 400));
    }
    // The simulated button is shared state that outlives the test, so it must not stay down for
    // the next one.
    ~TrackingTest() override { simEventTaps().setLeftButtonDown(false); }

    SimWindow a, b;
};

TEST_F(TrackingTest, AWindowOnAnotherDisplayIsNotManaged)
{
    simScreens().setScreens({ mainScreen(),
        ScreenInfo { QStringLiteral("Zweiter"), QRectF(1440, 0, 1280, 800), QRectF(1440, 0, 1280, 800) } });
    // The centre is at x = 1300 + 300 = 1600, past the border at 1440, although the left 140
    // points are on the managed display.
    const SimWindow beyond = window(501, QStringLiteral("Drüben"), QRectF(1300, 100, 600, 400));
    start();
    EXPECT_TRUE(desktop->drivers.contains(a.number));
    EXPECT_FALSE(desktop->drivers.contains(beyond.number)) << "its centre is on the other display";
    EXPECT_EQ(desktop->otherScreens, QList<QRectF> { QRectF(1440, 0, 1280, 800) });
}

TEST_F(TrackingTest, TwoCreatedNoticesMakeOneScanAfterTheSecond)
{
    start();
    const SimWindow late = window(501, QStringLiteral("Neu"), QRectF(300, 200, 500, 300));
    const AXElement application { 501, 0 };
    simAccessibility().notify(application, AX::windowCreated);
    advance(0.1);
    // The second notice starts the wait again. Without that the scan would have run 0.25 s after
    // the first notice, and the window would already be known at the check at 0.3 s.
    simAccessibility().notify(application, AX::windowCreated);
    advance(0.2);
    EXPECT_FALSE(desktop->drivers.contains(late.number)) << "0.3 s after the first, 0.2 s after the second";
    advance(0.05);
    EXPECT_TRUE(desktop->drivers.contains(late.number));
    EXPECT_EQ(desktop->plane.boxes.value(late.number), QRectF(300, 200, 500, 300));
}

TEST_F(TrackingTest, ActivatingAnotherApplicationScansButThisOneDoesNot)
{
    start();
    const SimWindow late = window(501, QStringLiteral("Neu"), QRectF(300, 200, 500, 300));
    // Signals about the program's own process are ignored. After 0.3 s, longer than the scan
    // delay, the new window is still unknown.
    Q_EMIT simWorkspace().activated(simWorkspace().ownPid());
    Q_EMIT simWorkspace().unhidden(simWorkspace().ownPid());
    advance(0.3);
    EXPECT_FALSE(desktop->drivers.contains(late.number));
    Q_EMIT simWorkspace().activated(501);
    // The scan runs between 0.23 and 0.25 s after the activation.
    advance(0.23);
    EXPECT_FALSE(desktop->drivers.contains(late.number));
    advance(0.02);
    EXPECT_TRUE(desktop->drivers.contains(late.number));
}

TEST_F(TrackingTest, AReleasedWindowSnapsToTheGridAtTheCameraOfTheRelease)
{
    start();
    desktop->grid = CanvasGrid { 32, QPointF(0, 0) };
    // Zooming about the origin keeps the offset at zero, so screen and plane differ by the factor
    // 0.5 alone: the box at (40, 60) shows at (20, 30).
    desktop->zoom(0.5, QPointF(0, 0));
    project();
    ASSERT_EQ(frameOf(a), QRectF(20, 30, 300, 200));
    // Puts the window elsewhere without a notice, as at the end of a drag. Screen (512, 300) is
    // plane (1024, 600): 1024 is already 32 steps, 600 / 32 = 18.75 rounds to 19 steps, 608. Back
    // on the screen that is y = 304.
    simAccessibility().put(a.element, AX::position, QPointF(512, 300));
    // The window is sampled until releaseDelay is over; its new place is taken after that.
    desktop->releasedWindow(a.number);
    EXPECT_TRUE(desktop->sampling.contains(a.number));
    advance(CanvasDesktop::releaseDelay);
    EXPECT_FALSE(desktop->sampling.contains(a.number));
    // 600 snaps to 608; the size is the box's as it was.
    EXPECT_EQ(desktop->plane.boxes.value(a.number), QRectF(1024, 608, 600, 400));
    project();
    EXPECT_EQ(frameOf(a), QRectF(512, 304, 300, 200));
}

TEST_F(TrackingTest, AReleasedLockedWindowGoesBackToItsBox)
{
    start();
    desktop->toggleLock(a.number);
    ASSERT_TRUE(desktop->locked.contains(a.number));
    simAccessibility().put(a.element, AX::position, QPointF(512, 300));
    // The same release as for a free window, but with a lock the box wins and the window is
    // written back to it.
    desktop->releasedWindow(a.number);
    advance(CanvasDesktop::releaseDelay);
    EXPECT_EQ(desktop->plane.boxes.value(a.number), a.frame);
    project();
    EXPECT_EQ(frameOf(a), a.frame);
}

TEST_F(TrackingTest, MovesWhileTheButtonIsHeldWaitForItsRelease)
{
    start();
    simEventTaps().setLeftButtonDown(true);
    // The window's move is noticed while the button is down. Putting it back now would pull it out
    // of the user's hand.
    moveByUser(b, QPointF(300, 300));
    advance(0.5);
    project();
    EXPECT_EQ(frameOf(b), QRectF(300, 300, 600, 400)) << "not reconciled while the button is down";
    // No further move is reported after this. The reconciliation that was held back has to come by
    // itself.
    simEventTaps().setLeftButtonDown(false);
    advance(CanvasDesktop::reconcileDelay);
    project();
    EXPECT_EQ(frameOf(b), b.frame) << "moved by other means than a drag of the canvas: back to its box";
}

TEST_F(TrackingTest, AParkedWindowTheUserOpensReturnsToItsBoxAndTheCameraFollows)
{
    start();
    // Parking minimizes the window and takes its box off the plane. The box must be remembered
    // elsewhere, since it comes back unchanged below.
    desktop->park(a.number);
    settle();
    ASSERT_TRUE(minimized(a));
    ASSERT_TRUE(desktop->sleeping.contains(a.number));
    EXPECT_FALSE(desktop->plane.boxes.contains(a.number));
    // Moves the camera so far that the old place is out of view. Otherwise the window could return
    // without the camera having to follow.
    desktop->pan(-3000, 0, std::nullopt);
    project();

    // From the dock, as the user would.
    simAccessibility().put(a.element, AX::minimized, false);
    simAccessibility().notify(a.element, AX::windowDeminiaturized);
    advance(CanvasDesktop::reconcileDelay);
    EXPECT_FALSE(desktop->sleeping.contains(a.number));
    EXPECT_TRUE(desktop->visible.contains(a.number));
    EXPECT_EQ(desktop->plane.boxes.value(a.number), a.frame);
    const QRectF shown = desktop->plane.toScreen(a.frame);
    EXPECT_EQ(shown.center(), desktop->viewport.center()) << "the camera anchors on it";
    project();
    EXPECT_EQ(frameOf(a), desktop->plane.frames(desktop->viewport).value(a.number));
}

TEST_F(TrackingTest, AnApplicationThatQuitsLosesAllItsBoxesAndItsObserver)
{
    app(502, QStringLiteral("Andere"));
    const SimWindow other = window(502, QStringLiteral("Drei"), QRectF(200, 500, 400, 300));
    start();
    ASSERT_EQ(desktop->drivers.size(), 3);
    // The checks follow without settling, so the boxes and the observer must be gone as soon as
    // the application's end is reported. The other application keeps its one observer.
    simWorkspace().quitApp(501);
    EXPECT_EQ(desktop->drivers.keys(), QList<qint64> { other.number });
    EXPECT_EQ(desktop->plane.boxes.keys(), QList<qint64> { other.number });
    EXPECT_EQ(simAccessibility().observers(501), 0);
    EXPECT_EQ(simAccessibility().observers(502), 1);
    EXPECT_TRUE(desktop->running);
}

TEST_F(TrackingTest, AClosedWindowIsForgottenAndNotTouched)
{
    start();
    // Empties the log, so that just the writes from here on are counted.
    simAccessibility().clearLog();
    simAccessibility().closeWindow(a.element);
    EXPECT_FALSE(desktop->drivers.contains(a.number));
    EXPECT_FALSE(desktop->plane.boxes.contains(a.number));
    EXPECT_FALSE(desktop->visible.contains(a.number));
    desktop->pan(10, 0, std::nullopt);
    project();
    // The pan would have moved this window too, had it still been known. The space after the
    // number keeps reference 1 from matching 12.
    EXPECT_EQ(simAccessibility().count(QStringLiteral("set %1 ").arg(a.element.ref)), 0);
}

TEST_F(TrackingTest, ADesktopOrScreenChangeEndsTheCanvas)
{
    struct Case {
        const char* what;
        std::function<void()> change;
        bool ends;
    } cases[] = {
        { "another desktop", [] { Q_EMIT simWorkspace().activeSpaceChanged(); }, true },
        { "a display came",
            [] {
                simScreens().setScreens({ mainScreen(),
                    ScreenInfo { QStringLiteral("Zweiter"), QRectF(1440, 0, 800, 600), QRectF(1440, 0, 800, 600) } });
            },
            true },
        { "the same displays told again", [] { simScreens().setScreens({ mainScreen() }); }, false },
    };
    // Every case begins with one display and a fresh start, because the one before may have added
    // a display or ended the canvas.
    for (const Case& c : cases) {
        simScreens().setScreens({ mainScreen() });
        start();
        // Takes the windows away from their original frames, so that finding them there again
        // shows they were put back.
        desktop->pan(100, 0, std::nullopt);
        project();
        c.change();
        settle();
        EXPECT_EQ(desktop->running, !c.ends) << c.what;
        if (c.ends) {
            EXPECT_EQ(frameOf(a), a.frame) << c.what << ": the windows are back";
        }
        // The last case leaves the canvas running, so it is ended here. After the others it has
        // stopped already.
        desktop->stop(true);
    }
}

} // namespace
