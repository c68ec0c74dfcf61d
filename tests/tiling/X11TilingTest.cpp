// The tiling session on a real X server with a window manager (Xvfb, openbox):
// windows of our helper client are taken over, placed where the model says,
// followed as they come and go, parked on other workspaces and given back.
#include "X11Fixture.h"

#include "base/Subprocess.h"
#include "panel/Model.h"
#include "panel/views/Panel.h"
#include "platform/EventTaps.h"
#include "platform/HotKeys.h"
#include "platform/Platform.h"
#include "support/RecordingShell.h"
#include "support/WindowHelpers.h"
#include "support/X11Session.h"
#include "support/XTestClient.h"
#include "tiling/internal/TilingBar.h"
#include "tiling/internal/TilingOverview.h"
#include "tools/QuickTools.h"

#include <QDir>
#include <QMap>

#include <X11/keysym.h>
#include <xcb/xtest.h>

#include <csignal>

namespace {

using X11TilingTest = X11TilingFixture;

TEST_F(X11TilingTest, TilesFollowsAndGivesBackRealWindows)
{
    const qint32 first = helpers.start({ "Eins", "400x300", "Zwei", "420x320", "Drei", "440x340" });
    const qint32 second = helpers.start({ "Vier", "460x360" });
    ASSERT_TRUE(
        eventually([&] { return WindowInfo::list(first).size() == 3 && WindowInfo::list(second).size() == 1; }));
    // The window manager has placed and focused them.
    ASSERT_TRUE(eventually([&] { return probe->settled(); }));
    QMap<xcb_window_t, QRect> originals = framesOf({ first, second });
    ASSERT_EQ(originals.size(), 4);

    session->start();
    ASSERT_TRUE(eventually([&] { return session->live(); })) << session->message().toStdString();
    EXPECT_EQ(session->windows.size(), 4);
    QString problem;
    EXPECT_TRUE(eventually([&] { return placedAsModel(&problem); })) << problem.toStdString();
    // The frames differ from the originals, or the window is parked out of view: the
    // windows were really taken over (which of them the layout parks depends on the
    // order the window manager focused them in).
    int moved = 0;
    for (auto it = originals.cbegin(); it != originals.cend(); ++it)
        moved += probe->frameOf(it.key()) != it.value() || probe->hidden(it.key());
    EXPECT_GE(moved, 3);

    // A new window of an application already tiled joins.
    ::kill(first, SIGUSR1);
    ASSERT_TRUE(eventually([&] { return session->windows.size() == 5; })) << "the new window was not taken over";
    xcb_window_t fresh = 0;
    for (const auto& [owner, info] : WindowInfo::list(first))
        if (info.title == "Neu 1")
            fresh = xcb_window_t(*info.id);
    ASSERT_NE(fresh, 0u);
    EXPECT_TRUE(session->windows.contains(fresh));
    originals.insert(fresh, session->windows.value(fresh)->original.toRect());
    EXPECT_TRUE(eventually([&] { return placedAsModel(&problem); })) << problem.toStdString();

    // A closed one leaves, and the others close up.
    xcb_window_t closed = 0;
    for (auto it = session->windows.cbegin(); it != session->windows.cend(); ++it)
        if ((*it)->info.title == "Zwei")
            closed = xcb_window_t(it.key());
    ASSERT_NE(closed, 0u);
    probe->request(closed, "_NET_CLOSE_WINDOW", { 0, 2 });
    ASSERT_TRUE(eventually([&] { return session->windows.size() == 4; })) << "the closed window was not forgotten";
    EXPECT_FALSE(session->windows.contains(closed));
    originals.remove(closed);
    EXPECT_TRUE(eventually([&] { return placedAsModel(&problem); })) << problem.toStdString();

    // Another workspace: its window shows, the others are parked; and back.
    const qint64 focused = *session->desk().strip().focus;
    session->perform(QStringLiteral("move-to-workspace 2"));
    EXPECT_TRUE(eventually([&] { return placedAsModel(&problem); })) << problem.toStdString();
    EXPECT_FALSE(probe->hidden(xcb_window_t(focused)));
    int parked = 0;
    for (auto it = session->windows.cbegin(); it != session->windows.cend(); ++it)
        parked += probe->hidden(xcb_window_t(it.key()));
    EXPECT_EQ(parked, 3);
    session->perform(QStringLiteral("switch-workspace 1"));
    EXPECT_TRUE(eventually([&] { return placedAsModel(&problem); })) << problem.toStdString();
    EXPECT_TRUE(probe->hidden(xcb_window_t(focused)));

    // Stop: every window at its original frame, none parked.
    session->stop(true);
    EXPECT_TRUE(eventually([&] {
        for (auto it = originals.cbegin(); it != originals.cend(); ++it)
            if (probe->frameOf(it.key()) != it.value() || probe->hidden(it.key()))
                return false;
        return true;
    })) << "not every window came back";
    for (auto it = originals.cbegin(); it != originals.cend(); ++it) {
        EXPECT_EQ(probe->frameOf(it.key()), it.value()) << it.key();
        EXPECT_FALSE(probe->hidden(it.key())) << it.key();
    }
}

// Another desktop shows other windows: tiling ends and gives the windows back.
// Writing the same desktop again is no switch.
TEST_F(X11TilingTest, AnotherDesktopEndsTiling)
{
    const qint32 pid = helpers.start({ "Eins", "400x300", "Zwei", "420x320" });
    ASSERT_TRUE(eventually([&] { return WindowInfo::list(pid).size() == 2; }));
    ASSERT_TRUE(eventually([&] { return probe->settled(); }));
    const QMap<xcb_window_t, QRect> originals = framesOf({ pid });
    const std::vector<uint32_t> desktops = probe->property(probe->root(), "_NET_NUMBER_OF_DESKTOPS", XCB_ATOM_CARDINAL);
    ASSERT_FALSE(desktops.empty());
    ASSERT_GE(desktops[0], 2u);
    session->start();
    ASSERT_TRUE(eventually([&] { return session->live() && placedAsModel(); }));

    probe->request(0, "_NET_CURRENT_DESKTOP", { 0, 0 });
    waitUntil([] { return false; }, 0.3);
    EXPECT_TRUE(session->live());

    probe->request(0, "_NET_CURRENT_DESKTOP", { 1, 0 });
    ASSERT_TRUE(eventually([&] { return !session->live(); })) << "the switch did not end tiling";
    probe->request(0, "_NET_CURRENT_DESKTOP", { 0, 0 });
    EXPECT_TRUE(eventually([&] {
        for (auto it = originals.cbegin(); it != originals.cend(); ++it)
            if (probe->frameOf(it.key()) != it.value() || probe->hidden(it.key()))
                return false;
        return true;
    })) << "not every window came back";
}

TEST_F(X11TilingTest, OnlyStandardWindowsThatCanBeMovedAreTaken)
{
    const qint32 dialogs = helpers.start({ "--transient", "Haupt", "500x400", "Dialog", "300x200" });
    const qint32 fixed = helpers.start({ "--fixed", "Fest", "400x300" });
    const qint32 plain = helpers.start({ "Voll", "400x300" });
    ASSERT_TRUE(eventually([&] {
        return WindowInfo::list(dialogs).size() == 2 && WindowInfo::list(fixed).size() == 1
            && WindowInfo::list(plain).size() == 1;
    }));
    const xcb_window_t full = xcb_window_t(*WindowInfo::list(plain).first().second.id);
    // Into full screen, as a user would put it there.
    probe->request(full, "_NET_WM_STATE", { 1, probe->atom("_NET_WM_STATE_FULLSCREEN"), 0, 2 });
    ASSERT_TRUE(eventually([&] {
        const xcb_atom_t state = probe->atom("_NET_WM_STATE_FULLSCREEN");
        for (uint32_t s : probe->property(full, "_NET_WM_STATE", XCB_ATOM_ATOM))
            if (s == state)
                return true;
        return false;
    }));
    waitUntil([] { return false; }, 0.3);
    QList<RunningApp> apps;
    for (const RunningApp& app : workspace().running())
        if (app.pid == dialogs || app.pid == fixed || app.pid == plain)
            apps.append(app);
    ASSERT_EQ(apps.size(), 3);
    QStringList titles;
    for (const auto& window : TilingWindow::collect(apps, {}, {}, std::nullopt))
        titles.append(window->info.title);
    EXPECT_EQ(titles, QStringList { "Haupt" });
}

// A window that opens low on the screen and hangs past its bottom edge is still
// that screen's, and is tiled like any other.
TEST_F(X11TilingTest, ANewWindowPastTheBottomEdgeIsTiled)
{
    const qint32 first = helpers.start({ "Eins", "400x300" });
    ASSERT_TRUE(eventually([&] { return WindowInfo::list(first).size() == 1; }));
    ASSERT_TRUE(eventually([&] { return probe->settled(); }));
    session->start();
    ASSERT_TRUE(eventually([&] { return session->live(); })) << session->message().toStdString();

    const qint32 low = helpers.start({ "Unten", "400x300+300+900" });
    ASSERT_TRUE(eventually([&] { return WindowInfo::list(low).size() == 1; }));
    const WindowInfo info = WindowInfo::list(low).first().second;
    // Its midpoint lies below the screen, as it opened.
    ASSERT_GT(info.rect.center().y(), 1024) << info.rect.y();
    ASSERT_TRUE(eventually([&] { return session->windows.size() == 2; })) << "the low window was never tiled";
    EXPECT_TRUE(session->windows.contains(qint64(*info.id)));
    QString problem;
    EXPECT_TRUE(eventually([&] { return placedAsModel(&problem); })) << problem.toStdString();
    const QRect frame = probe->frameOf(xcb_window_t(*info.id));
    EXPECT_LE(frame.bottom(), 1024) << frame.y() << " " << frame.height();
}

// Many windows in the split layout: each gets a frame it can be used in, inside
// the screen and apart from the others, and the server shows it there.
TEST_F(X11TilingTest, EighteenWindowsInTheSplitLayoutEachGetAUsableFrame)
{
    QStringList arguments;
    for (int i = 0; i < 18; ++i)
        arguments << QStringLiteral("F%1").arg(i)
                  << QStringLiteral("300x200+%1+%2").arg(40 + 50 * (i % 9)).arg(40 + 60 * (i % 9));
    const qint32 pid = helpers.start(arguments);
    ASSERT_TRUE(eventually([&] { return WindowInfo::list(pid).size() == 18; }));
    ASSERT_TRUE(eventually([&] { return probe->settled(); }));
    session->start();
    ASSERT_TRUE(eventually([&] { return session->live(); })) << session->message().toStdString();
    ASSERT_EQ(session->windows.size(), 18);
    session->perform(QStringLiteral("set-workspace-layout dwindle"));
    ASSERT_EQ(session->desk().layout(), TilingDesktop::Layout::split);

    QString problem;
    EXPECT_TRUE(eventually([&] { return placedAsModel(&problem); })) << problem.toStdString();
    const QMap<xcb_window_t, QRect> frames = framesOf({ pid });
    ASSERT_EQ(frames.size(), 18);
    for (auto a = frames.cbegin(); a != frames.cend(); ++a) {
        EXPECT_FALSE(probe->hidden(a.key())) << a.key();
        EXPECT_GE(a.value().width(), 100) << a.key();
        EXPECT_GE(a.value().height(), 60) << a.key();
        EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(a.value())) << a.key();
        for (auto b = std::next(a); b != frames.cend(); ++b)
            EXPECT_FALSE(a.value().intersects(b.value())) << a.key() << " " << b.key();
    }
}

// What the user sees of a live session on real windows: the bar at the top and
// the overview with a thumbnail of every window, taken from the X server.
TEST_F(X11TilingTest, TheBarAndTheOverviewShowTheRealWindows)
{
    const qint32 pid = helpers.start({ "Eins", "400x300", "Zwei", "420x320", "Drei", "440x340", "Vier", "460x360" });
    ASSERT_TRUE(eventually([&] { return WindowInfo::list(pid).size() == 4; }));
    ASSERT_TRUE(eventually([&] { return probe->settled(); }));
    session->start();
    ASSERT_TRUE(eventually([&] { return session->live() && placedAsModel(); })) << session->message().toStdString();
    ASSERT_EQ(session->windows.size(), 4);
    // The split layout shows all four (in columns two would be parked, off the screen).
    session->perform(QStringLiteral("set-workspace-layout dwindle"));
    ASSERT_TRUE(eventually([&] { return placedAsModel(); }));
    // Let the windows draw themselves at their new sizes.
    waitUntil([] { return false; }, 0.5);
    const QString folder = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);

    ASSERT_EQ(session->surface.bars().size(), 1u);
    Panel& bar = *session->surface.bars().at(0);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.width(), 429);
    const QImage barShot = bar.grab().toImage();
    EXPECT_TRUE(barShot.save(folder + "/X11TilingTest.TheBar.png"));

    RecordingShell shell;
    InstalledShell installed { shell };
    shell.visible = true;
    Model model;
    model.features->tiling = Owned<TilingSession>(session.get(), [](TilingSession*) {});
    editRegistry([](Plugins::Tables& tables) {
        tables.commands.insert(QStringLiteral("wm"), tables.active.value(QStringLiteral("tiling")));
    });
    session->model = &model;
    model.route = QStringLiteral("wm");
    model.activeTool = QStringLiteral("wm");
    model.pageParam = QStringLiteral("overview");
    {
        TilingOverview overview(model, *session);
        overview.resize(670, 480);
        overview.show();
        ASSERT_TRUE(eventually([&] { return overview.loadingDone(); }));
        EXPECT_EQ(overview.cards().size(), 4);
        EXPECT_EQ(overview.images().size(), 4);
        for (auto it = overview.images().cbegin(); it != overview.images().cend(); ++it) {
            const QRectF frame = probe->frameOf(xcb_window_t(it.key()));
            EXPECT_EQ(it.value().size(), TilingOverview::thumbnailSize(frame.size())) << it.key();
            // A picture of the window, not an empty image: more than one colour in it.
            const QImage image = it.value().convertToFormat(QImage::Format_RGB32);
            QSet<QRgb> colours;
            for (int y = 0; y < image.height(); y += 7)
                for (int x = 0; x < image.width(); x += 7)
                    colours.insert(image.pixel(x, y));
            EXPECT_GT(colours.size(), 1) << it.key();
        }
        drainEvents();
        EXPECT_TRUE(overview.grab().toImage().save(folder + "/X11TilingTest.TheOverview.png"));
    }
    session->model = nullptr;
    model.features->tiling = noOwned<TilingSession>();
}

} // namespace

namespace {

// What the session asks of the X11 backends directly: frames written through
// the window manager, what may be written, and the notices of windows that come,
// go, get the focus or come back from being minimised.
class X11WindowAccessTest : public X11TilingTest { };

TEST_F(X11WindowAccessTest, FramesGoThroughTheWindowManager)
{
    const qint32 pid = helpers.start({ "Eins", "400x300" });
    const qint32 fixed = helpers.start({ "--fixed", "Fest", "300x200" });
    ASSERT_TRUE(eventually([&] { return WindowInfo::list(pid).size() == 1 && WindowInfo::list(fixed).size() == 1; }));
    ASSERT_TRUE(eventually([&] { return probe->settled(); }));
    const xcb_window_t window = xcb_window_t(*WindowInfo::list(pid).first().second.id);
    const AXElement element { pid, window };
    Accessibility& ax = accessibility();
    EXPECT_EQ(ax.attribute(element, AX::subrole), AXValue(AX::standardWindow));
    for (const QString& attribute : { AX::position, AX::size, AX::minimized })
        EXPECT_EQ(ax.settable(element, attribute), std::optional<bool>(true)) << attribute.toStdString();
    const AXElement pinned { fixed, xcb_window_t(*WindowInfo::list(fixed).first().second.id) };
    EXPECT_EQ(ax.settable(pinned, AX::size), std::optional<bool>(false));
    EXPECT_EQ(ax.settable(AXElement { pid, 0x7ffffff }, AX::size), std::nullopt);

    // The outer frame, decorations included, is what is written and read.
    EXPECT_TRUE(ax.setAttribute(element, AX::size, QSizeF(640, 480)));
    EXPECT_TRUE(ax.setAttribute(element, AX::position, QPointF(100, 150)));
    EXPECT_TRUE(eventually([&] { return probe->frameOf(window) == QRect(100, 150, 640, 480); }))
        << probe->frameOf(window).x() << "," << probe->frameOf(window).y() << " " << probe->frameOf(window).width()
        << "x" << probe->frameOf(window).height();
    EXPECT_TRUE(eventually([&] { return WindowInfo::frame(element) == QRectF(100, 150, 640, 480); }));

    // What X11 cannot hold is not sent.
    EXPECT_FALSE(ax.setAttribute(element, AX::size, QSizeF(qQNaN(), 300)));
    EXPECT_FALSE(ax.setAttribute(element, AX::size, QSizeF(0, 300)));
    EXPECT_FALSE(ax.setAttribute(element, AX::position, QPointF(qInf(), 0)));
    // Beyond 16 bits it is clamped, not wrapped around to the other side.
    EXPECT_TRUE(ax.setAttribute(element, AX::position, QPointF(70000, 70000)));
    EXPECT_TRUE(eventually([&] { return probe->frameOf(window).x() > 1000; }));
    EXPECT_GT(probe->frameOf(window).y(), 0);
}

// Minimising a window and at once activating its application (the tiling
// manager parks one window while it raises another of the same program): the
// activation goes to a window that stays shown, not to the one on its way out.
// Comes true, and still holds half a second later (the window manager works at
// its own pace on a loaded machine).
bool stays(const std::function<bool()>& condition)
{
    if (!waitUntil(condition, 10))
        return false;
    waitUntil([] { return false; }, 0.5);
    return condition();
}

TEST_F(X11WindowAccessTest, AnApplicationActivatedRightAfterAMinimiseKeepsThatWindowMinimised)
{
    const qint32 pid = helpers.start({ "Eins", "400x300", "Zwei", "420x320" });
    ASSERT_TRUE(eventually([&] { return WindowInfo::list(pid).size() == 2; }));
    ASSERT_TRUE(eventually([&] { return probe->settled(); }));
    for (int round = 0; round < 5; ++round) {
        // The front window of the program, which activating it would pick.
        const xcb_window_t front = xcb_window_t(*WindowInfo::list(pid).first().second.id);
        ASSERT_TRUE(accessibility().setAttribute(AXElement { pid, front }, AX::minimized, true));
        // The program comes to the front, through the workspace or through its
        // accessibility element, while the window is on its way out.
        if (round % 2 == 0)
            ASSERT_TRUE(workspace().activate(pid));
        else
            accessibility().setAttribute(accessibility().application(pid), AX::frontmost, true);
        EXPECT_TRUE(stays([&] { return probe->hidden(front); })) << "round " << round;
        ASSERT_TRUE(accessibility().setAttribute(AXElement { pid, front }, AX::minimized, false));
        ASSERT_TRUE(eventually([&] { return !probe->hidden(front); }));
        waitUntil([] { return false; }, 0.2);
    }

    // The other window minimised already: activating the program brings that one
    // back, never the one just asked to go.
    const QList<std::pair<qint32, WindowInfo>> both = WindowInfo::list(pid);
    const xcb_window_t front = xcb_window_t(*both.first().second.id);
    const xcb_window_t other = xcb_window_t(*both.last().second.id);
    ASSERT_TRUE(accessibility().setAttribute(AXElement { pid, other }, AX::minimized, true));
    ASSERT_TRUE(eventually([&] { return probe->hidden(other); }));
    ASSERT_TRUE(accessibility().setAttribute(AXElement { pid, front }, AX::minimized, true));
    workspace().activate(pid);
    EXPECT_TRUE(stays([&] { return probe->hidden(front); }));
}

TEST_F(X11WindowAccessTest, ObserversHearWindowsComeGoAndReturn)
{
    const qint32 pid = helpers.start({ "Eins", "400x300", "Zwei", "400x300" });
    ASSERT_TRUE(eventually([&] { return WindowInfo::list(pid).size() == 2; }));
    ASSERT_TRUE(eventually([&] { return probe->settled(); }));
    const auto listed = WindowInfo::list(pid);
    const AXElement front { pid, *listed[0].second.id };
    const AXElement back { pid, *listed[1].second.id };
    Accessibility& ax = accessibility();
    QStringList heard;
    std::unique_ptr<AXObserver> observer = ax.observe(pid, [&](const AXElement& element, const QString& name) {
        heard.append(QStringLiteral("%1 %2").arg(
            element.isApplication() ? QStringLiteral("app") : QString::number(element.ref), name));
    });
    ASSERT_TRUE(observer);
    const AXElement app = ax.application(pid);
    EXPECT_TRUE(observer->add(app, AX::windowCreated));
    EXPECT_TRUE(observer->add(app, AX::focusedWindowChanged));
    for (const AXElement& window : { front, back }) {
        EXPECT_TRUE(observer->add(window, AX::elementDestroyed));
        EXPECT_TRUE(observer->add(window, AX::windowDeminiaturized));
    }
    EXPECT_FALSE(observer->add(AXElement { pid + 1, 0 }, AX::windowCreated));
    const QString backName = QString::number(back.ref);

    ::kill(pid, SIGUSR1);
    EXPECT_TRUE(eventually([&] { return heard.contains("app AXWindowCreated"); })) << heard.join(", ").toStdString();
    EXPECT_TRUE(eventually([&] { return heard.contains("app AXFocusedWindowChanged"); }))
        << heard.join(", ").toStdString();

    heard.clear();
    ax.setAttribute(back, AX::minimized, true);
    ASSERT_TRUE(eventually([&] { return probe->hidden(xcb_window_t(back.ref)); }));
    EXPECT_FALSE(heard.contains(backName + " AXWindowDeminiaturized"));
    ax.setAttribute(back, AX::minimized, false);
    EXPECT_TRUE(eventually([&] { return heard.contains(backName + " AXWindowDeminiaturized"); }))
        << heard.join(", ").toStdString();

    heard.clear();
    probe->request(xcb_window_t(back.ref), "_NET_CLOSE_WINDOW", { 0, 2 });
    EXPECT_TRUE(eventually([&] { return heard.contains(backName + " AXUIElementDestroyed"); }))
        << heard.join(", ").toStdString();
    EXPECT_EQ(heard.count(backName + " AXUIElementDestroyed"), 1);

    // An observer that is gone hears nothing more.
    observer.reset();
    heard.clear();
    probe->request(xcb_window_t(front.ref), "_NET_CLOSE_WINDOW", { 0, 2 });
    EXPECT_TRUE(eventually([&] { return !probe->exists(xcb_window_t(front.ref)); }));
    waitUntil([] { return false; }, 0.3);
    EXPECT_TRUE(heard.isEmpty()) << heard.join(", ").toStdString();
}

} // namespace

namespace {

// The global scroll monitor on the X server's raw input: a wheel's clicks with
// the modifiers held. (Xvfb has no smooth-scrolling device, so what a trackpad
// sends cannot be made here.)
class X11ScrollTest : public X11TilingTest {
protected:
    // One connection for keys and buttons keeps them in the order they are sent.
    void button(xcb_connection_t* c, uint8_t number)
    {
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, number, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, number, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
    }
    void key(xcb_connection_t* c, xcb_keycode_t code, bool down)
    {
        xcb_test_fake_input(c, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
    }
};

TEST_F(X11ScrollTest, WheelClicksReachTheMonitorWithTheirModifiers)
{
    QList<ScrollEvent> seen;
    std::unique_ptr<EventMonitor> monitor
        = eventTaps().monitorScroll([&](const ScrollEvent& event) { seen.append(event); });
    ASSERT_TRUE(monitor);
    const xcb_keycode_t alt = XTestClient().code(XK_Alt_L);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    key(c, alt, true);
    button(c, 7);
    key(c, alt, false);
    ASSERT_TRUE(eventually([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0].deltaX, -10);
    EXPECT_EQ(seen[0].deltaY, 0);
    EXPECT_FALSE(seen[0].precise);
    EXPECT_EQ(seen[0].modifiers, hotkey::optionKey);

    button(c, 4);
    ASSERT_TRUE(eventually([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1].deltaY, 10);
    EXPECT_EQ(seen[1].modifiers, 0u);

    // Gone, it hears nothing; ordinary clicks never count.
    monitor.reset();
    button(c, 6);
    button(c, 1);
    waitUntil([] { return false; }, 0.3);
    EXPECT_EQ(seen.size(), 2);
    xcb_disconnect(c);
}

} // namespace

namespace {

// The default hot keys as real grabs on the X server: a key sent through XTest
// reaches perform the way the application hands it on, and a combination that
// another client holds is missed, with one toast for all of them.
class X11HotKeyTest : public X11TilingTest {
protected:
    // Notes the commands that reach it, and carries them out.
    class NotingSession : public TilingSession {
    public:
        QStringList performed;
        void perform(const QString& command) override
        {
            performed.append(command);
            TilingSession::perform(command);
        }
    };
};

TEST_F(X11HotKeyTest, AKeyPressReachesPerformAndATakenOneIsReportedOnce)
{
    RecordingShell shell;
    InstalledShell installed { shell };
    XTestClient other;
    const quint16 alt = other.maskOf(XK_Alt_L);
    ASSERT_NE(alt, 0);
    ASSERT_TRUE(other.grab(XK_period, alt)) << "Option-. is taken before tiling starts";
    auto* noting = new NotingSession;
    session.reset(noting);
    hotKeys().installHandler([noting](const HotKeyEvent* event) {
        if (event && event->hotKey && event->hotKey->signature == hotkey::signature("DVWM")
            && event->kind == hotkey::pressed) {
            const quint32 id = event->hotKey->id;
            onMain([noting, id] { noting->key(id); });
        }
        return hotkey::noErr;
    });

    const qint32 pid = helpers.start({ "Eins", "400x300", "Zwei", "420x320" });
    ASSERT_TRUE(eventually([&] { return WindowInfo::list(pid).size() == 2; }));
    ASSERT_TRUE(eventually([&] { return probe->settled(); }));
    session->start();
    ASSERT_TRUE(eventually([&] { return session->live(); })) << session->message().toStdString();
    EXPECT_TRUE(session->missed.contains("cycle-size forward")) << session->missed.join(", ").toStdString();
    EXPECT_EQ(int(session->bindings.size()) + session->missed.size(), 37);
    EXPECT_EQ(shell.toastLines(), QStringList { "toast Fenster: Einige Tastenkürzel sind belegt. Details unter /wm." });

    const qint64 focused = *session->desk().strip().focus;
    XTestClient keys;
    keys.chord({ XK_Alt_L, XK_Shift_L }, XK_2);
    ASSERT_TRUE(eventually([&] { return noting->performed.contains("move-to-workspace 2"); }))
        << noting->performed.join(", ").toStdString();
    EXPECT_EQ(session->desk().index, 1);
    EXPECT_EQ(session->desk().strip().focus, focused);
    QString problem;
    EXPECT_TRUE(eventually([&] { return placedAsModel(&problem); })) << problem.toStdString();

    // With Num Lock on the keys still count.
    keys.chord({}, XK_Num_Lock);
    keys.chord({ XK_Alt_L }, XK_1);
    keys.chord({}, XK_Num_Lock);
    ASSERT_TRUE(eventually([&] { return noting->performed.contains("switch-workspace 1"); }))
        << noting->performed.join(", ").toStdString();
    EXPECT_EQ(session->desk().index, 0);

    // The taken one goes to the client that holds it, never to the session.
    keys.chord({ XK_Alt_L }, XK_period);
    waitUntil([] { return false; }, 0.3);
    EXPECT_FALSE(noting->performed.contains("cycle-size forward"));
    EXPECT_EQ(shell.toastLines().size(), 1);

    // Stopped, the grabs are gone: another client can take them.
    session->stop(true);
    EXPECT_TRUE(session->bindings.empty());
    EXPECT_TRUE(other.grab(XK_2, alt | other.maskOf(XK_Shift_L)));
}

} // namespace
