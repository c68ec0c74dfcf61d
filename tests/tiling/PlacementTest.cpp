// Placing windows: which writes a pass sends, parking and un-parking, sliding,
// focus follow and jumping to a window.
#include "SessionFixture.h"
#include "tiling/internal/GalleryJump.h"

#include <QRegularExpression>

namespace {

class PlacementTest : public SessionFixture { };

TEST_F(PlacementTest, AWorkspaceSwitchParksAndUnparks)
{
    app(501, "com.example.Editor");
    const QList<SimWindow> w = windows(501, 3);
    startTiling();
    // The focused window moves to workspace 2, and the display follows it there.
    perform("move-to-workspace 2");
    ASSERT_TRUE(space(1).holds(w[0].number));
    EXPECT_EQ(session->desk().index, 1);
    EXPECT_FALSE(minimized(w[0]));
    EXPECT_TRUE(minimized(w[1]));
    EXPECT_TRUE(minimized(w[2]));
    EXPECT_TRUE(session->windows.value(w[1].number)->parked());
    EXPECT_FALSE(session->windows.value(w[1].number)->placed());

    perform("switch-workspace 1");
    EXPECT_EQ(session->desk().index, 0);
    EXPECT_TRUE(minimized(w[0]));
    EXPECT_FALSE(minimized(w[1]));
    EXPECT_FALSE(minimized(w[2]));
    const TilingFrames frames = session->desk().frames(session->layoutArea(0), session->gap());
    EXPECT_EQ(frameOf(w[1]), frames.value(w[1].number));
    EXPECT_EQ(session->windows.value(w[1].number)->placed(), frames.value(w[1].number));
}

TEST_F(PlacementTest, AnUnchangedLayoutSendsNothingAndForceSendsEverything)
{
    app(501, "com.example.Editor");
    const QList<SimWindow> w = windows(501, 3);
    startTiling();
    int visible = 0;
    for (const SimWindow& window : w)
        visible += !minimized(window);
    simAccessibility().clearLog();
    session->apply(false, false);
    settle();
    EXPECT_EQ(moves(), 0);

    session->apply(false, true);
    settle();
    // Size, position, size for each shown window; parked ones stay parked.
    EXPECT_EQ(moves(AX::size), 2 * visible);
    EXPECT_EQ(moves(AX::position), visible);
    EXPECT_EQ(moves(AX::minimized), 0);
    const QStringList log = simAccessibility().log();
    const QString sizeLine = QStringLiteral("set %1 AXSize").arg(w[0].element.ref);
    const QString positionLine = QStringLiteral("set %1 AXPosition").arg(w[0].element.ref);
    QStringList own;
    for (const QString& line : log)
        if (line.startsWith(sizeLine) || line.startsWith(positionLine))
            own.append(line.section(QLatin1Char(' '), 2, 2));
    EXPECT_EQ(own, (QStringList { "AXSize", "AXPosition", "AXSize" }));
}

TEST_F(PlacementTest, WindowsInFullScreenAndThoseTheUserMinimisedAreLeftAlone)
{
    app(501, "com.example.Editor");
    const QList<SimWindow> w = windows(501, 2);
    startTiling();
    simAccessibility().put(w[0].element, AX::fullScreen, true);
    simAccessibility().put(w[1].element, AX::minimized, true);
    simAccessibility().clearLog();
    session->apply(false, true);
    perform("switch-workspace 3");
    perform("switch-workspace 1");
    EXPECT_EQ(writes(w[0], AX::position) + writes(w[0], AX::minimized), 0);
    EXPECT_EQ(writes(w[1], AX::position) + writes(w[1], AX::minimized), 0);
    EXPECT_TRUE(minimized(w[1]));
}

TEST_F(PlacementTest, AShownScratchpadPlacesItsWindowsAtTheirOriginalFrames)
{
    app(501, "com.example.Editor");
    const QList<SimWindow> w = windows(501, 2);
    startTiling();
    session->layouts[0].remove(w[1].number);
    session->scratch[4] = { w[1].number, 424242 };
    session->shown.insert(4);
    session->apply(false, false);
    settle();
    EXPECT_EQ(frameOf(w[1]), w[1].frame);
    EXPECT_FALSE(minimized(w[1]));
    session->shown.remove(4);
    session->apply(false, false);
    settle();
    EXPECT_TRUE(minimized(w[1]));
}

class SlideTest : public SessionFixture {
protected:
    // `count` windows in rows, all of them shown; then the display's usable area
    // moves by `dx` and shrinks by `dh`. The positions each window is given.
    QList<QList<QPointF>> positionsAfter(int count, double dx, double dh)
    {
        TilingPrefs::tilingNoMotion.set(false);
        app(501, "com.example.Editor");
        const QList<SimWindow> w = windows(501, count);
        startTiling();
        perform("set-workspace-layout rows");
        settle();
        simAccessibility().clearLog();
        QRectF& area = session->displays[0].area;
        area.translate(dx, 0);
        area.setHeight(area.height() - dh);
        session->apply(false, false);
        settle();
        QList<QList<QPointF>> result;
        static const QRegularExpression point(QStringLiteral("\\((-?[0-9.]+),(-?[0-9.]+)\\)"));
        for (const SimWindow& window : w) {
            QList<QPointF> positions;
            const QString prefix = QStringLiteral("set %1 AXPosition ").arg(window.element.ref);
            for (const QString& line : simAccessibility().log()) {
                if (!line.startsWith(prefix))
                    continue;
                const auto match = point.match(line);
                positions.append(QPointF(match.captured(1).toDouble(), match.captured(2).toDouble()));
            }
            result.append(positions);
        }
        return result;
    }
};

TEST_F(SlideTest, UpToSixWindowsSlideSideways)
{
    const QList<QList<QPointF>> positions = positionsAfter(6, 100, 0);
    ASSERT_EQ(positions.size(), 6);
    for (const QList<QPointF>& steps : positions) {
        // Six eased steps, then the frame itself.
        ASSERT_EQ(steps.size(), 7);
        const QPointF to = steps.last();
        const QPointF from = to - QPointF(100, 0);
        EXPECT_EQ(steps[0], QPointF(from.x() + 37, to.y())); // 1 − (6/7)³ of the way
        for (int i = 1; i < 6; ++i)
            EXPECT_GE(steps[i].x(), steps[i - 1].x());
        EXPECT_LT(steps[5].x(), to.x() + 1);
    }
}

// A window that cannot slide (here one whose frame is to be set again, as a new
// window's is) stands at its frame before the others begin to slide.
TEST_F(SlideTest, AWindowThatDoesNotSlideIsPlacedBeforeTheSlide)
{
    TilingPrefs::tilingNoMotion.set(false);
    app(501, "com.example.Editor");
    const QList<SimWindow> w = windows(501, 3);
    startTiling();
    perform("set-workspace-layout rows");
    settle();
    session->windows.value(w[0].number)->clearPlaced();
    simAccessibility().clearLog();
    session->displays[0].area.translate(100, 0);
    session->apply(false, false);
    settle();
    const QStringList log = simAccessibility().log();
    const auto first = [&](const SimWindow& window) {
        const QString prefix = QStringLiteral("set %1 AXPosition ").arg(window.element.ref);
        for (qsizetype i = 0; i < log.size(); ++i)
            if (log[i].startsWith(prefix))
                return i;
        return qsizetype(-1);
    };
    ASSERT_GE(first(w[0]), 0);
    ASSERT_GE(first(w[1]), 0);
    EXPECT_LT(first(w[0]), first(w[1]));
    EXPECT_EQ(writes(w[0], AX::position), 1);
    EXPECT_EQ(writes(w[1], AX::position), 7); // it still slid: six steps and its frame
}

TEST_F(SlideTest, SevenWindowsJump)
{
    const QList<QList<QPointF>> positions = positionsAfter(7, 100, 0);
    for (const QList<QPointF>& steps : positions)
        EXPECT_EQ(steps.size(), 1);
}

TEST_F(SlideTest, AChangeOfSizeDoesNotSlide)
{
    const QList<QList<QPointF>> positions = positionsAfter(3, 100, 60);
    for (const QList<QPointF>& steps : positions)
        EXPECT_EQ(steps.size(), 1);
}

TEST_F(SlideTest, ForcedPassesNeverSlide)
{
    TilingPrefs::tilingNoMotion.set(false);
    app(501, "com.example.Editor");
    const QList<SimWindow> w = windows(501, 2);
    startTiling();
    perform("set-workspace-layout rows");
    simAccessibility().clearLog();
    session->displays[0].area.translate(100, 0);
    session->apply(false, true);
    settle();
    EXPECT_EQ(writes(w[0], AX::position), 1);
}

class FollowTest : public SessionFixture { };

// Focus notices that come during and right after a pass wait until 0.35 s after
// it began, and make one follow pass.
TEST_F(FollowTest, NoticesAfterAPassMakeOneFollowPass)
{
    app(501, "com.example.Editor");
    const QList<SimWindow> w = windows(501, 3);
    startTiling();
    const QString followLine = QStringLiteral("timeout app501 0.15");
    simAccessibility().clearLog();
    const AXElement application = simAccessibility().application(501);
    simAccessibility().notify(application, AX::focusedWindowChanged);
    env.clock().advance(0.01);
    simAccessibility().notify(application, AX::focusedWindowChanged);
    env.clock().advance(0.33);
    settle();
    EXPECT_EQ(simAccessibility().count(followLine), 0);
    env.clock().advance(0.011);
    settle();
    EXPECT_EQ(simAccessibility().count(followLine), 1);
    // The next notice waits its 0.06 s only.
    simAccessibility().notify(application, AX::focusedWindowChanged);
    env.clock().advance(0.061);
    settle();
    EXPECT_EQ(simAccessibility().count(followLine), 2);
}

TEST_F(FollowTest, TheLayoutFollowsAFocusChangeToAManagedWindow)
{
    app(501, "com.example.Editor");
    const QList<SimWindow> w = windows(501, 3);
    startTiling();
    ASSERT_EQ(session->desk().strip().focus, w[0].number);
    simWorkspace().activate(501);
    const AXElement application = simAccessibility().application(501);
    // A window the manager does not know: nothing changes.
    const SimWindow other = window(501, "Palette", QRectF(10, 10, 100, 100));
    simAccessibility().put(application, AX::focusedWindow, other.element);
    simAccessibility().notify(application, AX::focusedWindowChanged);
    env.clock().advance(1);
    settle();
    EXPECT_EQ(session->desk().strip().focus, w[0].number);

    // The user brings the third window (parked, out of view) back and focuses it.
    ASSERT_TRUE(minimized(w[2]));
    simAccessibility().put(w[2].element, AX::minimized, false);
    simAccessibility().put(application, AX::focusedWindow, w[2].element);
    simAccessibility().notify(w[2].element, AX::windowDeminiaturized);
    simAccessibility().notify(application, AX::focusedWindowChanged);
    env.clock().advance(1);
    settle();
    EXPECT_EQ(session->desk().strip().focus, w[2].number);
    EXPECT_EQ(session->previous, w[0].number);
    // The new layout is placed: the focused column is in view.
    EXPECT_FALSE(minimized(w[2]));
}

// A window manager that shows a parked window only by activating it: when the
// layout follows the user to another window and brings its neighbour into
// view, the neighbour's activation is nobody's choice, and the focus goes back.
TEST_F(FollowTest, AWindowThatTookTheFocusWhenShownGivesItBack)
{
    app(501, "com.example.Editor");
    const QList<SimWindow> w = windows(501, 3);
    startTiling();
    simWorkspace().activate(501);
    env.clock().advance(2);
    settle();
    ASSERT_EQ(session->desk().strip().focus, w[0].number);
    ASSERT_TRUE(minimized(w[2]));
    simAccessibility().setShowsWithFocus(true);
    const AXElement application = simAccessibility().application(501);
    const auto focusedWindow = [&] { return simAccessibility().attribute(application, AX::focusedWindow); };

    // The user clicks the second window: the layout centres it, which shows the third.
    simAccessibility().put(application, AX::focusedWindow, w[1].element);
    simAccessibility().notify(application, AX::focusedWindowChanged);
    env.clock().advance(0.5);
    settle();
    ASSERT_EQ(session->desk().strip().focus, w[1].number);
    ASSERT_FALSE(minimized(w[2]));
    ASSERT_EQ(focusedWindow(), AXValue(w[2].element)) << "the window manager's activation";

    simAccessibility().notify(application, AX::focusedWindowChanged);
    env.clock().advance(0.5);
    settle();
    EXPECT_EQ(session->desk().strip().focus, w[1].number);
    EXPECT_EQ(focusedWindow(), AXValue(w[1].element));

    // The user's own choice of the third window a moment later is followed. A
    // moment is longer than the second raise that makes sure the focus went
    // back, which would otherwise race the click.
    env.clock().advance(0.5);
    settle();
    ASSERT_EQ(focusedWindow(), AXValue(w[1].element));
    simAccessibility().put(application, AX::focusedWindow, w[2].element);
    simAccessibility().notify(application, AX::focusedWindowChanged);
    env.clock().advance(1.5);
    settle();
    EXPECT_EQ(session->desk().strip().focus, w[2].number);
}

class JumpTest : public SessionFixture { };

TEST_F(JumpTest, JumpSwitchesToTheWindowOrSummonsIt)
{
    app(501, "com.example.Editor");
    const QList<SimWindow> w = windows(501, 3);
    startTiling();
    perform("move-to-workspace 3");
    perform("switch-workspace 1");
    ASSERT_TRUE(space(2).holds(w[0].number));
    ASSERT_EQ(session->desk().index, 0);

    simAccessibility().clearLog();
    session->jump(w[0].number, false);
    settle();
    EXPECT_EQ(session->desk().index, 2);
    EXPECT_EQ(session->desk().strip().focus, w[0].number);
    EXPECT_FALSE(minimized(w[0]));
    EXPECT_GE(writes(w[0], AX::position), 1);

    // Summoned: into the current workspace, wherever it was.
    perform("switch-workspace 1");
    session->jump(w[0].number, true);
    settle();
    EXPECT_EQ(session->desk().index, 0);
    EXPECT_TRUE(space(0).holds(w[0].number));
    EXPECT_FALSE(space(2).holds(w[0].number));

    // A floating window becomes tiled where the user is.
    session->detach(w[1].number);
    settle();
    session->jump(w[1].number, false);
    settle();
    EXPECT_FALSE(session->free.contains(w[1].number));
    EXPECT_TRUE(space(0).holds(w[1].number));
    EXPECT_EQ(session->desk().strip().focus, w[1].number);
}

TEST_F(JumpTest, TheWindowGalleryJumpsOnlyToArrangedWindows)
{
    app(501, "com.example.Editor");
    const QList<SimWindow> w = windows(501, 3);
    const AXElement stranger = simAccessibility().addWindow(777, "Fremd", QRectF(10, 10, 300, 200));
    EXPECT_FALSE(galleryJump(*session, w[0].element)); // not live
    startTiling();
    perform("move-to-workspace 3");
    perform("switch-workspace 1");
    session->detach(w[1].number);
    settle();

    const struct {
        AXElement element;
        bool jumps;
    } cases[] = { { w[0].element, true }, { w[1].element, false }, { stranger, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element.ref);
        const int desk = session->desk().index;
        EXPECT_EQ(galleryJump(*session, c.element), c.jumps);
        settle();
        if (!c.jumps) {
            EXPECT_EQ(session->desk().index, desk);
        }
    }
    // The arranged one was reached on its workspace, not summoned.
    EXPECT_EQ(session->desk().index, 2);
    EXPECT_EQ(session->desk().strip().focus, w[0].number);
}

TEST_F(JumpTest, AWindowOnTheOtherDisplayMakesThatDisplayCurrent)
{
    simScreens().setScreens({ mainScreen(),
        ScreenInfo { QStringLiteral("Zweiter"), QRectF(1440, 0, 1280, 800), QRectF(1440, 0, 1280, 800) } });
    app(501, "com.example.Editor");
    const SimWindow left = window(501, "Links", QRectF(100, 100, 600, 400));
    const SimWindow right = window(501, "Rechts", QRectF(1600, 100, 600, 400));
    startTiling();
    ASSERT_EQ(session->displays.size(), 2);
    EXPECT_TRUE(session->layouts[1].ids().contains(right.number));
    EXPECT_EQ(session->screen, 0);
    session->jump(right.number, false);
    settle();
    EXPECT_EQ(session->screen, 1);
    EXPECT_TRUE(session->layouts[1].ids().contains(right.number));
    EXPECT_FALSE(session->layouts[0].ids().contains(right.number));
    EXPECT_TRUE(session->layouts[0].ids().contains(left.number));
    // The windows of each display stay inside it.
    EXPECT_TRUE(QRectF(1440, 0, 1280, 800).contains(frameOf(right)));
    EXPECT_TRUE(QRectF(0, 25, 1440, 875).contains(frameOf(left)));
}

} // namespace
