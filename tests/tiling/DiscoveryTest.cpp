// Which windows the tiling manager takes over, where new ones go, and how they
// leave again.
#include "SessionFixture.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "dock/ShelfController.h"
#include "support/RecordingShell.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <functional>

namespace {

// What is different about the one window of 640 x 480 that is collected: the
// window or its application before they exist, or the window's element after.
struct Qualification {
    struct Setup {
        QRectF frame { 50, 80, 640, 480 };
        QString title = QStringLiteral("Dokument");
        RunningApp app;
        QSet<QString> excluding { QStringLiteral("org.other.Excluded") };
        bool known = false;
        std::optional<qint32> testPeer;
    };
    const char* name;
    std::function<void(Setup&)> before;
    std::function<void(const AXElement&)> after;
    bool taken;
};

class QualificationTest : public SessionFixture {
protected:
    bool taken(const Qualification& c)
    {
        Qualification::Setup setup;
        setup.app.pid = 601;
        setup.app.name = QStringLiteral("Editor");
        setup.app.bundleId = QStringLiteral("com.example.Editor");
        if (c.before)
            c.before(setup);
        simWorkspace().addApp(setup.app);
        const quint32 number = nextNumber++;
        simWindowServer().addWindow(601, number, setup.title, setup.frame);
        const AXElement element = simAccessibility().addWindow(601, setup.title, setup.frame);
        if (c.after)
            c.after(element);
        QSet<qint64> known;
        if (setup.known)
            known.insert(number);
        const auto found = TilingWindow::collect({ setup.app }, setup.excluding, known, setup.testPeer);
        simWindowServer().clear();
        simWorkspace().quitApp(601);
        simAccessibility().closeWindow(element);
        for (const auto& window : found) {
            if (window->id != qint64(number))
                continue;
            EXPECT_EQ(window->original, setup.frame);
            EXPECT_EQ(window->element, element);
            EXPECT_EQ(window->info.owner, 601);
            EXPECT_FALSE(window->parked());
            EXPECT_FALSE(window->placed());
            EXPECT_TRUE(simAccessibility().log().contains(QStringLiteral("timeout %1 0.18").arg(element.ref)));
            return true;
        }
        return false;
    }
};

TEST_F(QualificationTest, TakesOnlyMovableStandardWindowsOfOrdinaryApplications)
{
    using Setup = Qualification::Setup;
    auto sized = [](double width, double height) { return [=](Setup& s) { s.frame.setSize(QSizeF(width, height)); }; };
    auto put = [](const QString& attribute, AXValue value) {
        return [=](const AXElement& e) { simAccessibility().put(e, attribute, value); };
    };
    auto settable = [](const QString& attribute, std::optional<bool> answer) {
        return [=](const AXElement& e) { simAccessibility().setSettable(e, attribute, answer); };
    };
    const Qualification cases[] = {
        { "ordinary", {}, {}, true },
        { "smallest", sized(200, 120), {}, true },
        { "narrow", sized(150, 400), {}, false },
        { "one point too narrow", sized(199, 120), {}, false },
        { "one point too low", sized(200, 119), {}, false },
        { "dialog", {}, put(AX::subrole, AX::dialogSubrole), false },
        { "floating palette", {}, put(AX::subrole, AX::floatingWindow), false },
        { "subrole unreadable", {}, put(AX::subrole, std::monostate {}), false },
        { "in full screen", {}, put(AX::fullScreen, true), false },
        { "full screen off", {}, put(AX::fullScreen, false), true },
        { "minimised", {}, put(AX::minimized, true), false },
        { "fixed position", {}, settable(AX::position, false), false },
        { "fixed size", {}, settable(AX::size, false), false },
        { "cannot be minimised", {}, settable(AX::minimized, false), false },
        { "the question fails", {}, settable(AX::size, std::nullopt), false },
        { "untitled", [](Setup& s) { s.title.clear(); }, {}, true },
        { "managed already", [](Setup& s) { s.known = true; }, {}, false },
        { "hidden application", [](Setup& s) { s.app.hidden = true; }, {}, false },
        { "agent application", [](Setup& s) { s.app.regular = false; }, {}, false },
        { "agent that is the test peer",
            [](Setup& s) {
                s.app.regular = false;
                s.testPeer = 601;
            },
            {}, true },
        { "excluded", [](Setup& s) { s.app.bundleId = "org.other.Excluded"; }, {}, false },
        { "no bundle identifier", [](Setup& s) { s.app.bundleId.clear(); }, {}, true },
        { "no bundle identifier, the empty one excluded",
            [](Setup& s) {
                s.app.bundleId.clear();
                s.excluding.insert(QString());
            },
            {}, false },
    };
    for (const Qualification& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(taken(c), c.taken);
    }
}

TEST_F(QualificationTest, NeitherThisProgramNorWindowsWithoutElements)
{
    RunningApp own = app(simWorkspace().ownPid(), "local.delvane");
    window(own.pid, "Eigenes", QRectF(10, 30, 600, 400));
    RunningApp other = app(602, "com.example.Other");
    simWindowServer().addWindow(602, 900, "Nur gelistet", QRectF(10, 30, 640, 480));
    EXPECT_TRUE(TilingWindow::collect({ own, other }, {}, {}, std::nullopt).isEmpty());
}

class ScanTest : public SessionFixture {
protected:
    void routes(const QByteArray& json)
    {
        static int file = 0;
        const QString name = QStringLiteral(".config/Delvane/routes-%1.json").arg(++file);
        env.write(name, "{\"tilingNoMotion\":true,\"tilingRoutes\":" + json + "}");
        Defaults::setStandardPath(env.path(name));
    }
};

TEST_F(ScanTest, RoutedWindowsGoToTheirWorkspace)
{
    app(501, "com.example.Editor");
    const SimWindow editor = window(501, "Text", QRectF(40, 60, 600, 400));
    app(502, "com.example.Music");
    struct Case {
        const char* name;
        QByteArray routes;
        bool front;
        int space; // the workspace of the new window
        int current; // the current one afterwards
        bool parked;
    };
    const Case cases[] = {
        { "routed behind", R"({"com.example.Music":3})", false, 2, 0, true },
        { "routed in front", R"({"com.example.Music":3})", true, 2, 2, false },
        { "route 0", R"({"com.example.Music":0})", false, 0, 0, false },
        { "route 11", R"({"com.example.Music":11})", false, 0, 0, false },
        { "not all numbers", R"({"com.example.Music":3,"x":"4"})", false, 0, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        routes(c.routes);
        startTiling();
        const SimWindow music = window(502, "Musik", QRectF(500, 300, 700, 500));
        if (c.front)
            simWindowServer().raiseWindow(music.number);
        session->scan(false);
        settle();
        ASSERT_TRUE(session->windows.contains(music.number));
        EXPECT_TRUE(space(c.space).holds(music.number));
        EXPECT_EQ(session->desk().index, c.current);
        EXPECT_EQ(minimized(music), c.parked);
        EXPECT_EQ(minimized(editor), c.current != 0);
        session->stop(true);
        simWindowServer().removeWindow(music.number);
        simAccessibility().closeWindow(music.element);
    }
}

TEST_F(ScanTest, LaterScansTakeOnlyNewWindowsOnADisplay)
{
    app(501, "com.example.Editor");
    windows(501, 2);
    startTiling();
    const int managed = int(session->windows.size());
    // Nowhere on a display: left alone, and looked at again next time.
    const SimWindow away = window(501, "Fern", QRectF(5000, 5000, 600, 400));
    session->scan(false);
    settle();
    EXPECT_EQ(session->windows.size(), managed);
    EXPECT_FALSE(session->windows.contains(away.number));
    // Idle sessions never scan on their own.
    session->stop(true);
    session->scan(false);
    settle();
    EXPECT_TRUE(session->windows.isEmpty());
}

// Three windows created 0.1 s apart: one scan, 0.35 s after the last notice.
TEST_F(ScanTest, RescansCoalesce)
{
    app(501, "com.example.Editor");
    windows(501, 1);
    startTiling();
    const SimWindow later = window(501, "Neu", QRectF(200, 200, 600, 400));
    simAccessibility().clearLog();
    const QString scanLine = QStringLiteral("timeout app501 0.3");
    for (int i = 0; i < 3; ++i) {
        simAccessibility().notify(simAccessibility().application(501), AX::windowCreated);
        env.clock().advance(0.1);
    }
    env.clock().advance(0.24);
    settle();
    EXPECT_EQ(simAccessibility().count(scanLine), 0);
    EXPECT_FALSE(session->windows.contains(later.number));
    env.clock().advance(0.011);
    settle();
    EXPECT_EQ(simAccessibility().count(scanLine), 1);
    EXPECT_TRUE(session->windows.contains(later.number));
    env.clock().advance(1);
    settle();
    EXPECT_EQ(simAccessibility().count(scanLine), 1);
}

class RemoveTest : public SessionFixture { };

TEST_F(RemoveTest, RemoveForgetsAndClearsFullScreen)
{
    session->layouts = QList<TilingDesktop>(1);
    TilingStrip& strip = session->layouts[0].spaces[0];
    for (qint64 id : { 1, 2, 3 })
        strip.add(id);
    session->layouts[0].fullscreen = 2;
    session->free.insert(2);
    session->scratch[1] = { 4, 2, 5 };
    session->shown.insert(1);
    session->remove(2);
    EXPECT_FALSE(session->layouts[0].fullscreen);
    EXPECT_EQ(space(0).ids(), (QList<qint64> { 1, 3 }));
    EXPECT_FALSE(session->free.contains(2));
    EXPECT_EQ(session->scratch.value(1), (QList<qint64> { 4, 5 }));
    EXPECT_TRUE(session->shown.contains(1));
}

TEST_F(RemoveTest, DetachFloatsAndGivesTheFrameBack)
{
    app(501, "com.example.Editor");
    const QList<SimWindow> w = windows(501, 3);
    startTiling();
    ASSERT_NE(frameOf(w[1]), w[1].frame);
    simAccessibility().clearLog();
    session->detach(w[1].number);
    settle();
    EXPECT_TRUE(session->free.contains(w[1].number));
    EXPECT_TRUE(session->windows.contains(w[1].number));
    EXPECT_FALSE(session->layouts[0].ids().contains(w[1].number));
    EXPECT_EQ(frameOf(w[1]), w[1].frame);
    // It is raised and focused; the others close up.
    EXPECT_TRUE(simAccessibility().log().contains(QStringLiteral("perform %1 AXRaise").arg(w[1].element.ref)));
    EXPECT_TRUE(space(0).holds(w[2].number));
    // Passes leave a floating window alone.
    simAccessibility().clearLog();
    session->apply(false, true);
    settle();
    EXPECT_EQ(writes(w[1], AX::position), 0);
    // A number that is not managed: nothing.
    session->detach(424242);
    settle();
    EXPECT_EQ(session->free.size(), 1);
}

// A dock strip of our own, `reach` points into the visible frame from below.
class DockStripTest : public SessionFixture {
protected:
    DockStripTest() { setAppShell(&shell); }
    ~DockStripTest() override
    {
        setAppShell(nullptr);
        shelf.strips.clear();
    }

    QRectF areaWith(const QString& screen, double reach)
    {
        ShelfStrip strip;
        strip.screen = screen;
        QWidget panel;
        panel.setGeometry(400, int(900 - reach), 640, 80);
        strip.panel = &panel;
        shelf.strips = { &strip };
        const QRectF area = TilingDisplay::list().value(0).area;
        shelf.strips.clear();
        return area;
    }

    ShelfController shelf;
    RecordingShell shell { &shelf };
};

TEST_F(DockStripTest, TheOwnDockStripShortensTheUsableArea)
{
    EXPECT_EQ(TilingDisplay::list().value(0).area, QRectF(0, 25, 1440, 875));
    EXPECT_EQ(TilingDisplay::list().value(0).bounds, QRectF(0, 0, 1440, 900));
    EXPECT_EQ(TilingDisplay::list().value(0).name, "Eingebaut");
    EXPECT_EQ(areaWith("Eingebaut", 70), QRectF(0, 25, 1440, 805));
    // A third of the height or more is no strip at the bottom; below it is none.
    EXPECT_EQ(areaWith("Eingebaut", 300), QRectF(0, 25, 1440, 875));
    EXPECT_EQ(areaWith("Eingebaut", 0), QRectF(0, 25, 1440, 875));
    // A strip on another screen, or one that hides itself, takes nothing here.
    EXPECT_EQ(areaWith("Zweiter", 70), QRectF(0, 25, 1440, 875));
    pref().setBoolean("shelfHide", true);
    EXPECT_EQ(areaWith("Eingebaut", 70), QRectF(0, 25, 1440, 875));
}

} // namespace
