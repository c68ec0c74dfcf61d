/*
 * Runs window listing, raising, minimising, closing, hiding and screen capture against a real X
 * server with real windows. A test first starts its X11Session, then switches platform() to the
 * real backend, and at the end goes back to the simulated one. The windows come from helper
 * processes, or in one test straight from xcb, and are found again by their owner's process id.
 * XProbe acts as a second X client: it asks for changes as a pager would, and its view is compared
 * with what WindowInfo, workspace() and screenCapture() report. Server, window manager and helpers
 * work asynchronously, so most steps poll with waitUntil before the next one builds on them.
 */
#include "base/Queues.h"
#include "base/Subprocess.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "platform/ScreenCapture.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"
#include "support/TestEnv.h"
#include "support/WindowHelpers.h"
#include "support/X11Session.h"
#include "support/XProbe.h"
#include "windows/WindowInfo.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Gives each test a fresh server and one helper process with two windows, which the tests find
// through pid.
class X11WindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failure here leaves SetUp before the helper exists. GoogleTest then skips the test
        // body but still runs TearDown.
        ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
        platform().setBackend(Backend::Real);
        SubprocessOptions options;
        options.program = QStringLiteral(DELVANE_WINDOW_HELPER);
        // Titles and sizes alternate. The tests expect the windows to be mapped in this order, so
        // "Fenster Eins" ends up at the back and "Fenster Zwei" in front.
        options.arguments = { "Fenster Eins", "320x200", "Fenster Zwei", "360x240" };
        options.input = options.output = options.error = SubprocessOptions::Stream::Null;
        helper = std::make_unique<Subprocess>(options);
        helper->start();
        pid = helper->pid();
    }

    void TearDown() override
    {
        // Null when SetUp gave up early because the server did not start.
        if (helper) {
            helper->kill();
            helper->wait();
        }
        // The drain comes while the real backend is still set and the server still runs, so that
        // window work left in the queue does not meet a server that is gone.
        WindowInfo::access().drain();
        platform().setBackend(Backend::Sim);
        x11.stop();
    }

    // Turns an operation with a completion callback into a blocking step: start gets the callback
    // and must pass it on. The result is false when the callback has not come within the limit.
    // True says only that the operation reported back, so the tests check its effect separately.
    bool runAndWait(const std::function<void(std::function<void()>)>& start)
    {
        bool done = false;
        start([&done] { done = true; });
        return waitUntil([&done] { return done; }, 10);
    }

    // Members are destroyed in reverse order: the helper goes before the session, and env goes
    // last.
    TestEnv env;
    X11Session x11;
    std::unique_ptr<Subprocess> helper;
    qint32 pid = 0;
};

// One long scenario in which each step needs the one before: raise the back window, capture it,
// minimise it, close the other, restore the first. The names front and back keep their meaning
// from the first listing, even after the raise has swapped the stacking.
TEST_F(X11WindowsTest, ListsRaisesMinimisesClosesAndCapturesRealWindows)
{
    // Must be fatal, since the entries 0 and 1 are read without a further check.
    ASSERT_TRUE(waitUntil([this] { return WindowInfo::list(pid).size() == 2; }, 10));
    XProbe observer;
    auto windows = WindowInfo::list(pid);
    // Front to back: the window mapped last is on top.
    EXPECT_EQ(windows[0].second.title, "Fenster Zwei");
    EXPECT_EQ(windows[1].second.title, "Fenster Eins");
    for (const auto& [owner, window] : windows) {
        EXPECT_EQ(owner, pid);
        ASSERT_TRUE(window.id);
        // The expected frame is read by the probe over its own route, so the list is not compared
        // with itself.
        EXPECT_EQ(window.rect, QRectF(observer.frameOf(*window.id)));
    }
    // The frames hold the client area and the decorations.
    EXPECT_GE(windows[0].second.rect.width(), 360);
    // Strictly greater, as a title bar adds height to the 240 of the client area. The width may
    // stay at exactly 360 if the frame has no side borders.
    EXPECT_GT(windows[0].second.rect.height(), 240);
    EXPECT_EQ(WindowInfo::counts().value(pid), 2);

    // Copies, because the ids are needed long after this listing is out of date.
    const WindowInfo front = windows[0].second;
    const WindowInfo back = windows[1].second;
    // The window manager focuses a new window once it has placed it; let it finish.
    ASSERT_TRUE(waitUntil([&] { return observer.active() == *front.id; }, 5));
    const std::optional<RunningApp> app = workspace().application(pid);
    ASSERT_TRUE(app);

    // Raise the back window: it becomes the active one and the list's first.
    ASSERT_TRUE(runAndWait([&](auto done) { back.select(*app, false, done); }));
    EXPECT_TRUE(waitUntil([&] { return observer.active() == *back.id; }, 5));
    // value(0) gives a default entry while the list is empty, so the poll goes on instead of
    // reading past the end.
    EXPECT_TRUE(waitUntil([&] { return WindowInfo::list(pid).value(0).second.id == back.id; }, 5));
    EXPECT_EQ(workspace().frontmost().value_or(RunningApp {}).pid, pid);

    // Its thumbnail is the whole frame.
    const Capture thumbnail = screenCapture().window(*back.id);
    ASSERT_TRUE(thumbnail.ok()) << thumbnail.error;
    EXPECT_EQ(thumbnail.image.size(), back.rect.size().toSize());
    const QRect frame = observer.frameOf(*back.id);
    // Inside the client area the helper's first colour shows.
    const QPoint inside(thumbnail.image.width() / 2, thumbnail.image.height() - 20);
    // The point lies in the middle and 20 pixels above the bottom edge, below the title bar and
    // clear of the lower border. The mask drops the alpha byte: 0xffc03020 becomes 0xc03020. The
    // frame's width only serves the failure message.
    EXPECT_EQ(thumbnail.image.pixel(inside) & 0xffffff, 0xc03020u) << frame.width();
    EXPECT_EQ(screenCapture().window(*back.id, { 80, 80 }).image.width(), 80);

    // Minimise the focused window.
    ASSERT_TRUE(runAndWait([&](auto done) { WindowInfo::minimizeFocused(pid, done); }));
    EXPECT_TRUE(waitUntil([&] { return observer.hidden(*back.id); }, 5));
    // list() drops a minimised window, while load() below still returns it.
    EXPECT_TRUE(waitUntil([&] { return WindowInfo::list(pid).size() == 1; }, 5));
    QList<WindowInfo> loaded;
    ASSERT_TRUE(waitUntil(
        [&] {
            loaded = WindowInfo::load(pid);
            // The size is tested first so that both indexes exist. The inequality holds when
            // exactly one of the two is minimised, and loaded keeps the read that passed.
            return loaded.size() == 2 && loaded[0].minimized != loaded[1].minimized;
        },
        5));
    for (const WindowInfo& window : loaded) {
        EXPECT_TRUE(window.element);
        if (window.minimized) {
            // A minimised window comes without an id, so its title has to identify it. Its element
            // is still there for acting on it.
            EXPECT_FALSE(window.id);
            EXPECT_EQ(window.title, "Fenster Eins");
        } else {
            EXPECT_EQ(window.id, front.id);
        }
    }

    // Close the other one through its close button.
    const WindowInfo toClose = loaded[0].minimized ? loaded[1] : loaded[0];
    // The second argument of select decides: true closes the window, false brings it to the front.
    ASSERT_TRUE(runAndWait([&](auto done) { toClose.select(*app, true, done); }));
    EXPECT_TRUE(waitUntil([&] { return !observer.exists(*front.id); }, 5));
    // The process still has its minimised window, but that one does not count as listed.
    EXPECT_TRUE(WindowInfo::list(pid).isEmpty());

    // Bring the minimised one back.
    const WindowInfo minimised = loaded[0].minimized ? loaded[0] : loaded[1];
    // This entry has no id, so select has to reach the window in another way. The result can be
    // checked because back.id was noted before the minimising.
    ASSERT_TRUE(runAndWait([&](auto done) { minimised.select(*app, false, done); }));
    EXPECT_TRUE(waitUntil([&] { return !observer.hidden(*back.id) && observer.active() == *back.id; }, 5));
}

// The list is kept from what the X server tells: a move another program asks
// for changes no property, a raise changes only the stacking, and a new window
// only the client list; each shows in the next list.
TEST_F(X11WindowsTest, TheListFollowsWhatOtherProgramsDo)
{
    ASSERT_TRUE(waitUntil([this] { return WindowInfo::list(pid).size() == 2; }, 10));
    XProbe pager;
    // Reads the list afresh on each call, so polling it sees new states. A window that is not
    // listed gives a null rectangle, which cannot match the position (500, 400) awaited below.
    const auto frameOf = [this](quint32 id) {
        for (const auto& [owner, window] : WindowInfo::list(pid))
            if (window.id == id)
                return window.rect;
        return QRectF();
    };
    const auto windows = WindowInfo::list(pid);
    // The list runs front to back, so index 1 is the lower window.
    const quint32 back = *windows[1].second.id;
    const quint32 front = *windows[0].second.id;
    ASSERT_TRUE(waitUntil([&] { return pager.active() == front; }, 5));
    // Read once more with nothing changed: what comes next is news.
    EXPECT_EQ(frameOf(back), QRectF(pager.frameOf(back)));

    // A pager moves the back window (north-west gravity, x and y).
    pager.request(back, "_NET_MOVERESIZE_WINDOW", { XCB_GRAVITY_NORTH_WEST | (3 << 8) | (2 << 12), 500, 400, 0, 0 });
    // First wait until the server itself has the move. Only then does a wrong position in the list
    // point to the list and not to a slow window manager.
    ASSERT_TRUE(waitUntil([&] { return pager.frameOf(back).topLeft() == QPoint(500, 400); }, 5));
    EXPECT_TRUE(waitUntil([&] { return frameOf(back).topLeft() == QPointF(500, 400); }, 5)) << frameOf(back).x();
    EXPECT_EQ(frameOf(back), QRectF(pager.frameOf(back)));

    // It raises it: the list's order follows the stacking.
    pager.request(back, "_NET_ACTIVE_WINDOW", { 2, 0, 0 });
    EXPECT_TRUE(waitUntil([&] { return WindowInfo::list(pid).value(0).second.id == back; }, 5));

    // The program opens one more window.
    ::kill(pid, SIGUSR1);
    EXPECT_TRUE(waitUntil(
        [&] {
            // One snapshot for both conditions, so that the count and the titles belong to the
            // same read.
            const auto now = WindowInfo::list(pid);
            return now.size() == 3 && std::any_of(now.cbegin(), now.cend(), [](const auto& entry) {
                return entry.second.title == "Neu 1";
            });
        },
        10));
}

// The list is read from what the server told us: once a change of another
// program's has reached the server, the next read shows it, without waiting.
TEST_F(X11WindowsTest, WhatAnotherProgramChangedShowsInTheNextRead)
{
    ASSERT_TRUE(waitUntil([this] { return WindowInfo::list(pid).size() == 2; }, 10));
    XProbe pager;
    // Takes a new listing on each call. No value means the window is not listed, which is what the
    // minimising step at the end expects.
    const auto entry = [this](quint32 id) -> std::optional<WindowInfo> {
        for (const auto& [owner, window] : WindowInfo::list(pid))
            if (window.id == id)
                return window;
        return std::nullopt;
    };
    const auto windows = WindowInfo::list(pid);
    const quint32 back = *windows[1].second.id;
    const quint32 front = *windows[0].second.id;

    // A new size only (width and height), which moves nothing.
    pager.request(back, "_NET_MOVERESIZE_WINDOW", { XCB_GRAVITY_NORTH_WEST | (3 << 10) | (2 << 12), 0, 0, 260, 170 });
    // 3 << 10 sets bits 10 and 11, the flags for width and height, where 3 << 8 in the test above
    // set those for x and y. The zeros sent for x and y therefore have no effect. The size asked
    // for is the client area's, hence clientRect here and the whole frame in the comparison below.
    ASSERT_TRUE(waitUntil([&] { return pager.clientRect(back).size() == QSize(260, 170); }, 5));
    // Deliberately without waitUntil: the probe has already seen the change, so a single read must
    // show it.
    ASSERT_TRUE(entry(back));
    EXPECT_EQ(entry(back)->rect, QRectF(pager.frameOf(back)));

    // A new title, written by another program.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    const QByteArray title = "Umbenannt";
    xcb_change_property(other, XCB_PROP_MODE_REPLACE, front, pager.atom("_NET_WM_NAME"), pager.atom("UTF8_STRING"), 8,
        uint32_t(title.size()), title.constData());
    // A round trip whose answer does not matter. xcb buffers requests, and asking for a reply
    // sends them. The server handles one connection's requests in order, so once the reply is here
    // the new title has been stored. The reply belongs to the caller and must be freed.
    std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    xcb_disconnect(other);
    ASSERT_TRUE(entry(front));
    EXPECT_EQ(entry(front)->title, QString::fromUtf8(title));

    // Minimised by a pager: off the screen's list.
    pager.request(back, "WM_CHANGE_STATE", { 3 });
    // The 3 in the request is IconicState. Once the probe sees the window hidden, the read below
    // must do without polling.
    ASSERT_TRUE(waitUntil([&] { return pager.hidden(back); }, 5));
    EXPECT_FALSE(entry(back));
}

// Follows one application through listing, hiding and unhiding, then starts a second one so that
// activation can move between the two.
TEST_F(X11WindowsTest, WorkspaceKnowsTheApplicationAndItsWindows)
{
    ASSERT_TRUE(waitUntil([this] { return WindowInfo::list(pid).size() == 2; }, 10));
    // Without this flag the test would pass even if the loop never met the helper's process.
    bool found = false;
    for (const RunningAppWindows& entry : workspace().runningWithWindows()) {
        if (entry.app.pid != pid)
            continue;
        found = true;
        EXPECT_EQ(entry.app.name, "DelvaneHelper");
        EXPECT_EQ(entry.windows.size(), 2);
    }
    EXPECT_TRUE(found);
    // Kept from before the hiding, as the reference for the order after unhide().
    const auto shown = WindowInfo::list(pid);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(workspace().hide(pid));
    EXPECT_TRUE(waitUntil([&] { return WindowInfo::list(pid).isEmpty(); }, 5));
    // The application stays known while hidden, though none of its windows is listed.
    EXPECT_TRUE(workspace().application(pid)->hidden);
    // Both come back, in their old stacking.
    EXPECT_TRUE(workspace().unhide(pid));
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto back = WindowInfo::list(pid);
            return back.size() == 2 && back[0].second.id == shown[0].second.id
                && back[1].second.id == shown[1].second.id;
        },
        5));
    // Activation changes between applications are announced on the main thread.
    SubprocessOptions options;
    options.program = QStringLiteral(DELVANE_WINDOW_HELPER);
    options.arguments = { "Andere Anwendung", "300x200" };
    options.input = options.output = options.error = SubprocessOptions::Stream::Null;
    Subprocess other(options);
    other.start();
    ASSERT_TRUE(waitUntil([&] { return WindowInfo::list(other.pid()).size() == 1; }, 10));
    // The new application must be in front first, otherwise selecting a window of the old one
    // would be no change and would announce nothing.
    EXPECT_TRUE(waitUntil([&] { return workspace().frontmost().value_or(RunningApp {}).pid == other.pid(); }, 5));
    std::vector<qint32> activated;
    QObject::connect(&workspace(), &Workspace::activated, [&activated](qint32 who) { activated.push_back(who); });
    // A condition that never holds makes this a plain pause for the whole limit, so the false
    // result is ignored. Signals that arrive during it are thrown away by the clear() that
    // follows.
    waitUntil([] { return false; }, 0.3); // what the new window set off
    activated.clear();
    const auto windows = WindowInfo::list(pid);
    const std::optional<RunningApp> app = workspace().application(pid);
    ASSERT_TRUE(app);
    ASSERT_EQ(windows.size(), 2);
    bool done = false;
    windows[1].second.select(*app, false, [&done] { done = true; });
    // Waits for both the callback and the signal, so their order does not matter.
    EXPECT_TRUE(waitUntil([&] { return done && !activated.empty(); }, 5));
    // Guards back(), which must not be called on an empty vector. The 0 then makes the comparison
    // fail in the ordinary way.
    EXPECT_EQ(activated.empty() ? 0 : activated.back(), pid);
    other.kill();
    other.wait();

    const Capture area = screenCapture().area({ 10, 20, 100, 50 });
    ASSERT_TRUE(area.ok());
    EXPECT_EQ(area.image.size(), QSize(100, 50));

    // Both calls must be refused: neither a local file nor a script URL may be opened.
    EXPECT_FALSE(workspace().openUrl(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(workspace().openUrl(QUrl("javascript:alert(1)")));
}
} // namespace

namespace {
// Needs windows of chosen types, so it creates them itself over xcb instead of starting a helper.
// All three claim the same owner, which leaves the type as the only reason to list one and not
// another.
TEST(X11WindowKindsTest, PanelsAndDocksAreNoOrdinaryWindows)
{
    TestEnv env;
    X11Session x11;
    ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
    platform().setBackend(Backend::Real);
    // With no name given, xcb takes the display from the environment, so the session has to be
    // running by now.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // The 0 asks the server to create the atom if it does not exist yet. Each call waits for a
    // reply, and a failed one gives XCB_ATOM_NONE.
    auto atom = [c](const char* name) {
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    };
    // Only a number to write into _NET_WM_PID; no process is started for it. It is a variable
    // because xcb_change_property takes the data by address.
    const uint32_t owner = 777;
    // Without a type the property is left out and the window counts as an ordinary one. The
    // properties are set before the mapping, so the window manager finds them when it first
    // handles the window. At 300 pixels wide, the x values 10, 400 and 800 leave gaps: the first
    // ends at 310, the second at 700.
    auto make = [&](const char* type, int x) {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, int16_t(x), 300, 300, 200, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &owner);
        if (type) {
            const xcb_atom_t kind = atom(type);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &kind);
        }
        xcb_map_window(c, w);
        return w;
    };
    const xcb_window_t normal = make(nullptr, 10);
    const xcb_window_t dock = make("_NET_WM_WINDOW_TYPE_DOCK", 400);
    make("_NET_WM_WINDOW_TYPE_UTILITY", 800);
    // The last requests, among them the final mapping, are still in xcb's buffer and would not
    // reach the server without this.
    xcb_flush(c);

    std::optional<QList<QVariantMap>> raw;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The raw list holds all three windows, so the filtering tested below must happen in
            // WindowInfo::list().
            raw = windowServer().windowList(WindowServer::OnScreenOnly);
            return raw && raw->size() == 3;
        },
        10));
    for (const QVariantMap& window : *raw) {
        if (window.value(WindowKey::number).toUInt() == dock) {
            EXPECT_EQ(window.value(WindowKey::layer).toInt(), 20);
        }
    }
    const auto listed = WindowInfo::list(owner);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().second.id, normal);
    xcb_disconnect(c);
    platform().setBackend(Backend::Sim);
}
} // namespace

namespace {
// True only if both routes agree: the list for this process and the workspace's overview must each
// hold exactly one window, with this title. While the window or its owner is not known yet the
// answer is false, so it can be polled.
bool listedWithOwner(qint32 pid, const QString& title)
{
    const auto windows = WindowInfo::list(pid);
    if (windows.size() != 1 || windows.first().second.title != title)
        return false;
    for (const RunningAppWindows& entry : workspace().runningWithWindows())
        if (entry.app.pid == pid)
            return entry.windows.size() == 1 && entry.windows.first().title == title;
    return false;
}

// Unlike the fixture above this one has no SetUp: the tests need different server options and
// helpers, so each calls start() itself before anything else.
class X11WindowDetailsTest : public ::testing::Test {
protected:
    void start(const QStringList& serverOptions = {})
    {
        // Has to be set before x11.start(), which launches the server.
        x11.serverOptions = serverOptions;
        ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
        platform().setBackend(Backend::Real);
    }
    void TearDown() override
    {
        // The helpers end first, while their server is still there.
        helpers.stopAll();
        WindowInfo::access().drain();
        platform().setBackend(Backend::Sim);
        x11.stop();
    }

    TestEnv env;
    X11Session x11;
    WindowHelpers helpers { QStringLiteral(DELVANE_WINDOW_HELPER) };
};

// The window carries no process id of its own and the server runs with its usual extensions. The
// next test takes X-Resource away to force the other routes.
TEST_F(X11WindowDetailsTest, WindowsWithoutAProcessIdAreOwnedThroughTheServer)
{
    start();
    const qint32 pid = helpers.start({ "--no-pid", "Ohne Kennung", "300x200" });
    EXPECT_TRUE(waitUntil([&] { return listedWithOwner(pid, "Ohne Kennung"); }, 10));
}

TEST_F(X11WindowDetailsTest, WithoutTheServersRecordTheClientLeaderOrTheClassNamesTheOwner)
{
    // Switches off the extension through which the server can tell which process a client belongs
    // to.
    start({ "-extension", "X-Resource" });
    // A program of a name of its own, so that the name points at this one process
    // whatever else runs on the machine (the window helper of other tests, say).
    const QString name = QStringLiteral("fenster%1").arg(::getpid());
    QDir().mkpath(env.path("bin"));
    // The copy gives the process a name of its own, and the same name goes to --instance, so class
    // and process can be matched.
    ASSERT_TRUE(QFile::copy(QStringLiteral(DELVANE_WINDOW_HELPER), env.path("bin/" + name)));
    QFile::setPermissions(env.path("bin/" + name), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    WindowHelpers own { env.path("bin/" + name) };
    const qint32 named = own.start({ "--no-pid", "--instance", name, "Nur Klasse", "300x200" });
    EXPECT_TRUE(waitUntil([&] { return listedWithOwner(named, "Nur Klasse"); }, 30));
    own.stopAll();
    const qint32 led = helpers.start({ "--no-pid", "--leader", "Mit Anführer", "300x200" });
    EXPECT_TRUE(waitUntil([&] { return listedWithOwner(led, "Mit Anführer"); }, 30));
    // A class that names no running program leaves the window without an owner.
    const qint32 nobody = helpers.start({ "--no-pid", "--instance", "niemand", "Niemandes", "300x200" });
    std::optional<QVariantMap> shown;
    EXPECT_TRUE(waitUntil(
        [&] {
            // A failed read becomes an empty list, so the poll tries again. A match is copied to
            // shown, which outlives the lambda.
            for (const QVariantMap& window :
                windowServer().windowList(WindowServer::OnScreenOnly).value_or(QList<QVariantMap> {}))
                if (window.value(WindowKey::name).toString() == QStringLiteral("Niemandes"))
                    shown = window;
            return shown.has_value();
        },
        30));
    EXPECT_NE(shown.value_or(QVariantMap {}).value(WindowKey::ownerPid).toInt(), nobody);
    // Without a known owner the window must not turn up under its real process either.
    EXPECT_TRUE(WindowInfo::list(nobody).isEmpty());
    // The process with the leader must still have its own window only and not have been given the
    // stray one.
    EXPECT_EQ(WindowInfo::list(led).size(), 1);
}

TEST_F(X11WindowDetailsTest, AWindowOnAnotherDesktopIsRaisedThere)
{
    start();
    XProbe observer;
    // Asks for a second desktop only if the window manager does not offer one already.
    if (observer.rootValue("_NET_NUMBER_OF_DESKTOPS") < 2)
        observer.request(0, "_NET_NUMBER_OF_DESKTOPS", { 2 });
    ASSERT_TRUE(waitUntil([&] { return observer.rootValue("_NET_NUMBER_OF_DESKTOPS") >= 2; }, 5));
    const qint32 pid = helpers.start({ "Anderswo", "300x200" });
    ASSERT_TRUE(waitUntil([&] { return WindowInfo::list(pid).size() == 1; }, 10));
    const quint32 id = *WindowInfo::list(pid).first().second.id;
    // Desktops count from 0, so the 1 means the second one. The 2 names a pager as the source of
    // the request.
    observer.request(id, "_NET_WM_DESKTOP", { 1, 2 });
    ASSERT_TRUE(waitUntil([&] { return WindowInfo::list(pid).isEmpty(); }, 5)) << "still on this desktop";
    // Sending the window away must not have taken the view along, otherwise the switch checked
    // below would prove nothing.
    ASSERT_EQ(observer.rootValue("_NET_CURRENT_DESKTOP"), 0u);

    // What the tiling and canvas code hold: the windows that load() gives.
    const QList<WindowInfo> loaded = WindowInfo::load(pid);
    ASSERT_EQ(loaded.size(), 1);
    ASSERT_TRUE(loaded.first().element);
    const std::optional<RunningApp> app = workspace().application(pid);
    ASSERT_TRUE(app);
    bool done = false;
    loaded.first().select(*app, false, [&done] { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }, 5));
    // Both in one condition: the view has to change to the window's desktop and the window has to
    // become active there.
    EXPECT_TRUE(
        waitUntil([&] { return observer.rootValue("_NET_CURRENT_DESKTOP") == 1 && observer.active() == id; }, 5));
    EXPECT_TRUE(waitUntil([&] { return WindowInfo::list(pid).size() == 1; }, 5));

    // The workspace's activation goes there as well.
    observer.request(0, "_NET_CURRENT_DESKTOP", { 0, 0 });
    // Back on the first desktop, so that activate() has a switch to make.
    ASSERT_TRUE(waitUntil([&] { return observer.rootValue("_NET_CURRENT_DESKTOP") == 0; }, 5));
    EXPECT_TRUE(workspace().activate(pid));
    EXPECT_TRUE(
        waitUntil([&] { return observer.rootValue("_NET_CURRENT_DESKTOP") == 1 && observer.active() == id; }, 5));
}

// The lower window is red and the upper one green, so a single pixel tells whose content was
// captured.
TEST_F(X11WindowDetailsTest, ACoveredWindowsThumbnailShowsItsOwnContent)
{
    start();
    const qint32 below = helpers.start({ "--colour", "c03020", "Verdeckt", "240x160" });
    ASSERT_TRUE(waitUntil([&] { return WindowInfo::list(below).size() == 1; }, 10));
    // The same place, larger, on top.
    const qint32 above = helpers.start({ "--colour", "20a040", "Deckel", "600x500" });
    ASSERT_TRUE(waitUntil([&] { return WindowInfo::list(above).size() == 1; }, 10));
    const WindowInfo covered = WindowInfo::list(below).first().second;
    const QRectF cover = WindowInfo::list(above).first().second.rect;
    // Neither size names a position, so the placement is up to the window manager. An unsuitable
    // one should stop the test here and not show up later as a wrong colour.
    ASSERT_TRUE(cover.contains(covered.rect)) << "the test needs the window wholly covered";
    // A pause that gives both helpers time to paint before pixels are read.
    waitUntil([] { return false; }, 0.2);

    const Capture thumbnail = screenCapture().window(*covered.id);
    ASSERT_TRUE(thumbnail.ok()) << thumbnail.error;
    EXPECT_EQ(thumbnail.image.size(), covered.rect.size().toSize());
    const QPoint inside(thumbnail.image.width() / 2, thumbnail.image.height() - 20);
    EXPECT_EQ(thumbnail.image.pixel(inside) & 0xffffff, 0xc03020u);
    // Kept for looking at only; the result of saving does not affect the test.
    QImage saved = thumbnail.image;
    QDir().mkpath(DELVANE_BUILD_DIR "/screenshots");
    saved.save(DELVANE_BUILD_DIR "/screenshots/X11WindowDetailsTest.ACoveredWindowsThumbnail.png");

    // The screen itself still shows what lies on top.
    const QPoint onScreen = covered.rect.toRect().topLeft() + inside;
    // The point was relative to the thumbnail. As that has the frame's size, adding the frame's
    // top left corner gives the same spot on the screen.
    const Capture screen = screenCapture().area(QRect(onScreen, QSize(1, 1)));
    ASSERT_TRUE(screen.ok());
    EXPECT_EQ(screen.image.pixel(0, 0) & 0xffffff, 0x20a040u);
}

TEST_F(X11WindowDetailsTest, APartlyCoveredWindowsThumbnailShowsItsOwnCorner)
{
    start();
    // These sizes carry positions. Leaving decorations aside, this window reaches to (500, 400)
    // and the other starts at (420, 330), so they overlap by 80 by 70 pixels.
    const qint32 below = helpers.start({ "--colour", "c03020", "Halb", "400x300+100+100" });
    ASSERT_TRUE(waitUntil([&] { return WindowInfo::list(below).size() == 1; }, 10));
    // Over its bottom right corner only.
    const qint32 above = helpers.start({ "--colour", "20a040", "Ecke", "200x150+420+330" });
    ASSERT_TRUE(waitUntil([&] { return WindowInfo::list(above).size() == 1; }, 10));
    const WindowInfo partly = WindowInfo::list(below).first().second;
    const QRectF corner = WindowInfo::list(above).first().second.rect;
    // Rules out both no overlap and full cover, so this does not repeat the test above.
    ASSERT_TRUE(corner.intersects(partly.rect) && !corner.contains(partly.rect));
    waitUntil([] { return false; }, 0.2);

    const Capture thumbnail = screenCapture().window(*partly.id);
    ASSERT_TRUE(thumbnail.ok()) << thumbnail.error;
    // 10 pixels in from the corner lies within the overlap, yet the lower window's own colour is
    // expected.
    const QPoint hidden(thumbnail.image.width() - 10, thumbnail.image.height() - 10);
    EXPECT_EQ(thumbnail.image.pixel(hidden) & 0xffffff, 0xc03020u);
}
} // namespace
