// What the tiling manager follows while it runs: closed windows, applications
// that come and go, another desktop, the displays, and the Option-swipe.
#include "SessionFixture.h"

#include "platform/HotKeys.h"
#include "platform/sim/SimEventTaps.h"

namespace {

class ObserversTest : public SessionFixture { };

TEST_F(ObserversTest, AClosedWindowLeavesAndTheOthersClose)
{
    app(501, "com.example.Editor");
    const QList<SimWindow> w = windows(501, 3);
    startTiling();
    ASSERT_TRUE(minimized(w[2])); // out of view at first
    simWindowServer().removeWindow(w[1].number);
    simAccessibility().closeWindow(w[1].element);
    settle();
    EXPECT_FALSE(session->windows.contains(w[1].number));
    EXPECT_EQ(space(0).ids(), (QList<qint64> { w[0].number, w[2].number }));
    // The third came into view.
    EXPECT_FALSE(minimized(w[2]));
}

TEST_F(ObserversTest, AnApplicationThatEndsTakesItsWindows)
{
    app(501, "com.example.Editor");
    app(502, "com.example.Mail");
    const QList<SimWindow> editor = windows(501, 3);
    const SimWindow mail = window(502, "Post", QRectF(700, 300, 600, 400));
    startTiling();
    for (const SimWindow& w : editor)
        simWindowServer().removeWindow(w.number);
    simWorkspace().quitApp(501);
    settle();
    EXPECT_EQ(session->windows.keys(), QList<qint64> { mail.number });
    EXPECT_EQ(simAccessibility().observers(501), 0);
    EXPECT_EQ(simAccessibility().observers(502), 1);
    EXPECT_FALSE(minimized(mail));
    EXPECT_EQ(space(0).ids(), QList<qint64> { mail.number });
}

// Activating an application without an observer looks for its windows; one the
// manager already observes only moves the focus.
TEST_F(ObserversTest, ActivationScansOnlyForApplicationsNotObservedYet)
{
    app(501, "com.example.Editor");
    windows(501, 1);
    // Running, but without a window when tiling starts: nobody observes it.
    app(502, "com.example.Mail");
    startTiling();
    const SimWindow mail = window(502, "Post", QRectF(700, 300, 600, 400));
    env.clock().advance(1);
    settle();
    simAccessibility().clearLog();
    const QString scanLine = QStringLiteral("timeout app502 0.3");
    simWorkspace().activate(501);
    env.clock().advance(0.4);
    settle();
    EXPECT_EQ(simAccessibility().count(QStringLiteral("timeout app501 0.3")), 0);
    EXPECT_EQ(simAccessibility().count(QStringLiteral("timeout app501 0.15")), 1);

    simWorkspace().activate(502);
    env.clock().advance(0.4);
    settle();
    EXPECT_EQ(simAccessibility().count(scanLine), 1);
    EXPECT_TRUE(session->windows.contains(mail.number));
}

TEST_F(ObserversTest, AnotherDesktopEndsTiling)
{
    app(501, "com.example.Editor");
    const QList<SimWindow> w = windows(501, 2);
    startTiling();
    Q_EMIT simWorkspace().activeSpaceChanged();
    settle();
    EXPECT_FALSE(session->live());
    for (const SimWindow& window : w)
        EXPECT_EQ(frameOf(window), window.frame);
}

TEST_F(ObserversTest, DisplayChangesKeepTilingOnlyWhenTheFramesStay)
{
    app(501, "com.example.Editor");
    const QList<SimWindow> w = windows(501, 2);
    startTiling();
    // A panel takes 40 points of the top: same display, smaller area.
    ScreenInfo screen = mainScreen();
    screen.visibleFrame = QRectF(0, 65, 1440, 835);
    simScreens().setScreens({ screen });
    settle();
    ASSERT_TRUE(session->live());
    EXPECT_EQ(session->displays[0].area, screen.visibleFrame);
    EXPECT_GE(frameOf(w[0]).top(), 65 + 12 + 36);

    // Another resolution: tiling ends, the windows go back.
    screen.frame = QRectF(0, 0, 1280, 800);
    simScreens().setScreens({ screen });
    settle();
    EXPECT_FALSE(session->live());
    for (const SimWindow& window : w)
        EXPECT_EQ(frameOf(window), window.frame);
}

TEST_F(ObserversTest, AnApplicationThatCannotBeObservedIsStillTiled)
{
    app(501, "com.example.Editor");
    simAccessibility().refuseObservers(501);
    const QList<SimWindow> w = windows(501, 2);
    startTiling();
    EXPECT_EQ(session->windows.size(), 2);
    EXPECT_TRUE(session->axObservers.empty());
    // Workspace notices still reach it.
    simWorkspace().quitApp(501);
    settle();
    EXPECT_TRUE(session->windows.isEmpty());
}

TEST_F(ObserversTest, StopRemovesEveryObserver)
{
    app(501, "com.example.Editor");
    windows(501, 2);
    TilingPrefs::tilingSwipe.set(true);
    startTiling();
    EXPECT_EQ(simAccessibility().observers(501), 1);
    EXPECT_EQ(simEventTaps().scrollMonitors(), 1);
    session->stop(false);
    settle();
    EXPECT_EQ(simAccessibility().observers(501), 0);
    EXPECT_EQ(simEventTaps().scrollMonitors(), 0);
    EXPECT_TRUE(session->observers.empty());
    // Notices after the stop find nothing to do.
    simWorkspace().quitApp(501);
    Q_EMIT simWorkspace().activeSpaceChanged();
    settle();
}

// A session that notes the commands the swipe sends.
class SwipeSession : public TilingSession {
public:
    QStringList performed;
    void perform(const QString& command) override { performed.append(command); }
};

struct Scroll {
    double at; // seconds after the first
    double dx;
    double dy = 0;
    bool option = true;
    bool precise = true;
    bool momentum = false;
};

struct SwipeCase {
    const char* name;
    QList<Scroll> scrolls;
    QStringList performed;
};

class SwipeTest : public SessionFixture {
protected:
    QStringList swipe(const QList<Scroll>& scrolls)
    {
        auto* recorder = new SwipeSession;
        session.reset(recorder);
        app(501, "com.example.Editor");
        windows(501, 1);
        startTiling();
        double now = 0;
        for (const Scroll& s : scrolls) {
            env.clock().advance(s.at - now);
            now = s.at;
            ScrollEvent event;
            event.deltaX = s.dx;
            event.deltaY = s.dy;
            event.precise = s.precise;
            event.momentum = s.momentum;
            event.modifiers = s.option ? hotkey::optionKey : 0;
            simEventTaps().scroll(event);
        }
        return recorder->performed;
    }
};

TEST_F(SwipeTest, StepsOncePerEightyFivePointsOfOneSwipe)
{
    const SwipeCase cases[] = {
        { "60 and 30, 0.2 s apart", { { 0, 60 }, { 0.2, 30 } }, { "focus left" } },
        { "60 and 30, 0.3 s apart", { { 0, 60 }, { 0.3, 30 } }, {} },
        { "left then right", { { 0, -60 }, { 0, 30 } }, {} },
        { "to the left moves the focus right", { { 0, -90 } }, { "focus right" } },
        { "a long swipe steps twice", { { 0, 90 }, { 0.1, 90 } }, { "focus left", "focus left" } },
        { "without Option", { { 0, 90, 0, false } }, {} },
        { "a wheel", { { 0, 90, 0, true, false } }, {} },
        { "momentum", { { 0, 90, 0, true, true, true } }, {} },
        { "more up than across", { { 0, 90, 91 } }, {} },
        { "as much up as across", { { 0, 90, -90 } }, {} },
    };
    for (const SwipeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TilingPrefs::tilingSwipe.set(true);
        EXPECT_EQ(swipe(c.scrolls), c.performed);
        session->stop(true);
        simWorkspace().quitApp(501);
        simWindowServer().clear();
    }
}

TEST_F(SwipeTest, WithTheSettingOffNoMonitorIsInstalled)
{
    TilingPrefs::tilingSwipe.set(false);
    EXPECT_TRUE(swipe({ { 0, 90 } }).isEmpty());
    EXPECT_EQ(simEventTaps().scrollMonitors(), 0);
    EXPECT_FALSE(session->gesture);
    TilingPrefs::tilingSwipe.set(true);
    session->gestures();
    EXPECT_EQ(simEventTaps().scrollMonitors(), 1);
}

} // namespace
