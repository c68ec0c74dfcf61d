// The tiling session's life: when it refuses to start, what a start and a stop
// do to the windows, and the small accessors the commands build on.
#include "SessionFixture.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "base/Queues.h"
#include "platform/sim/SimWorkspace.h"
#include "tiling/TilingRescue.h"
#include "tiling/TilingWindow.h"
#include "tools/QuickTools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <future>

namespace {

class StartTest : public SessionFixture { };

TEST_F(StartTest, RefusesWithoutThePluginOrWhileTheCanvasRuns)
{
    app(501, "com.example.Editor");
    windows(501, 2);
    session->message = QStringLiteral("alt");

    tilingPlugin(false);
    session->start();
    settle();
    EXPECT_FALSE(session->busy());
    EXPECT_FALSE(session->live());
    EXPECT_EQ(session->message(), "alt"); // silently: the message stays

    tilingPlugin(true);
    session->setCanvasRunning([] { return true; });
    session->start();
    settle();
    EXPECT_FALSE(session->busy());
    EXPECT_FALSE(session->live());
    EXPECT_EQ(session->message(), "Beende zuerst den Canvas-Desktop über /canvas.");
    EXPECT_EQ(simAccessibility().count("set "), 0);
}

TEST_F(StartTest, WithoutAccessibilityAsksAndPointsToTheSettings)
{
    app(501, "com.example.Editor");
    windows(501, 1);
    simAccessibility().setTrusted(false);
    session->start();
    settle();
    EXPECT_FALSE(session->live());
    EXPECT_EQ(session->message(), "Bedienungshilfen für Delvane einschalten und erneut starten.");
    EXPECT_EQ(simAccessibility().trustRequests(), 1);
    // The pane is asked for; the workspace opens web addresses only.
    EXPECT_TRUE(simWorkspace().calls().contains(
        "refuseURL x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
}

TEST_F(StartTest, WithoutDisplayOrWindowsStaysIdle)
{
    app(501, "com.example.Editor");
    simScreens().setScreens({});
    session->start();
    settle();
    EXPECT_FALSE(session->busy());
    EXPECT_TRUE(session->message().isEmpty());

    simScreens().setScreens({ mainScreen() });
    window(501, "Winzig", QRectF(10, 40, 150, 400));
    session->start();
    EXPECT_TRUE(session->busy());
    settle();
    EXPECT_FALSE(session->busy());
    EXPECT_FALSE(session->live());
    EXPECT_EQ(session->message(), "Keine veränderbaren Standardfenster gefunden.");
    EXPECT_EQ(session->displays.size(), 1);
}

TEST_F(StartTest, TakesOverTheWindowsAndPlacesThem)
{
    app(501, "com.example.Editor");
    app(502, "com.example.Mail");
    const QList<SimWindow> first = windows(501, 2);
    const SimWindow mail = window(502, "Posteingang", QRectF(300, 200, 700, 500));
    startTiling();

    EXPECT_FALSE(session->busy());
    ASSERT_EQ(session->windows.size(), 3);
    // Front to back, each new one a column right of the current one: the front
    // window is focused and its workspace current.
    EXPECT_EQ(space(0).ids(), (QList<qint64> { first[0].number, first[1].number, mail.number }));
    EXPECT_EQ(session->desk().strip().focus, first[0].number);
    EXPECT_EQ(session->windows.value(mail.number)->original, mail.frame);

    // The windows have the model's frames.
    const TilingFrames frames = session->desk().frames(session->layoutArea(0), session->gap());
    for (const SimWindow& w : first + QList<SimWindow> { mail }) {
        const QRectF expected = frames.value(w.number);
        if (expected.intersected(session->layoutArea(0)).width() > 12)
            EXPECT_EQ(frameOf(w), expected) << w.number;
        else
            EXPECT_TRUE(minimized(w)) << w.number;
    }
    // The front window was raised; each application is observed once.
    EXPECT_TRUE(simWorkspace().calls().contains("activate 501 0"));
    EXPECT_EQ(simAccessibility().observers(501), 1);
    EXPECT_EQ(simAccessibility().observers(502), 1);

    // A second start changes nothing.
    simAccessibility().clearLog();
    const QUuid epoch = session->epoch;
    session->start();
    settle();
    EXPECT_EQ(session->epoch, epoch);
    EXPECT_EQ(moves(), 0);
}

TEST_F(StartTest, StopWhileStartingDropsTheScan)
{
    app(501, "com.example.Editor");
    const QList<SimWindow> w = windows(501, 2);
    session->start();
    ASSERT_TRUE(session->busy());
    session->stop(false);
    EXPECT_FALSE(session->busy());
    settle();
    EXPECT_FALSE(session->live());
    EXPECT_TRUE(session->windows.isEmpty());
    EXPECT_EQ(frameOf(w[0]), w[0].frame);
    EXPECT_EQ(moves(), 0);
}

class StopTest : public SessionFixture {
protected:
    // Three windows: the first parked on workspace 2, the third minimised by the
    // user after tiling placed it; then the stop.
    void stopAfterChanges(bool wait)
    {
        app(501, "com.example.Editor");
        const QList<SimWindow> w = windows(501, 3);
        startTiling();
        perform("move-to-workspace 2");
        perform("switch-workspace 1");
        ASSERT_TRUE(minimized(w[0]));
        ASSERT_FALSE(minimized(w[2]));
        ASSERT_NE(frameOf(w[1]), w[1].frame);
        simAccessibility().put(w[2].element, AX::minimized, true);
        simAccessibility().clearLog();
        const QList<TilingDisplay> displays = session->displays;

        session->stop(wait);
        if (!wait)
            settle();
        EXPECT_FALSE(session->live());
        EXPECT_TRUE(session->windows.isEmpty());
        EXPECT_TRUE(session->layouts.isEmpty());
        EXPECT_EQ(session->displays, displays);
        for (const SimWindow& window : w)
            EXPECT_EQ(frameOf(window), window.frame) << window.number;
        EXPECT_FALSE(minimized(w[0])); // parked by the manager: back
        EXPECT_TRUE(minimized(w[2])); // minimised by the user: left so
        EXPECT_EQ(writes(w[2], AX::minimized), 0);
    }
};

TEST_F(StopTest, GivesEveryWindowItsFrameBack)
{
    stopAfterChanges(false);
    // Idle: nothing happens.
    const QUuid epoch = session->epoch;
    session->stop(false);
    EXPECT_EQ(session->epoch, epoch);
}

// Waiting: the windows are back when the call returns, before any event runs.
TEST_F(StopTest, WaitingGivesThemBackBeforeItReturns)
{
    stopAfterChanges(true);
}

// A worker held up by a window system that stopped answering does not keep the
// program from ending.
TEST_F(StopTest, WaitingIsBounded)
{
    app(501, "com.example.Editor");
    windows(501, 2);
    startTiling();
    std::promise<void> release;
    std::shared_future<void> held = release.get_future().share();
    session->worker().async([held] { held.wait(); });
    session->stopBound = 0.3;
    QElapsedTimer timer;
    timer.start();
    session->stop(true);
    // Held without end otherwise.
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_FALSE(session->live());
    release.set_value();
    // A fresh worker serves a new start.
    startTiling();
}

TEST_F(StopTest, CommandsOfAStoppedSessionDoNothing)
{
    app(501, "com.example.Editor");
    const QList<SimWindow> w = windows(501, 2);
    startTiling();
    session->stop(false);
    settle();
    simAccessibility().clearLog();
    session->perform(QStringLiteral("focus right"));
    session->apply(true, true);
    session->scan(false);
    session->jump(w[0].number, true);
    settle();
    EXPECT_EQ(moves(), 0);
}

class AccessorTest : public SessionFixture { };

TEST_F(AccessorTest, GapAndLayoutArea)
{
    const QString key = TilingPrefs::tilingGap.key;
    pref().setInteger(key, 50);
    EXPECT_EQ(session->gap(), 36);
    pref().setInteger(key, -4);
    EXPECT_EQ(session->gap(), 0);
    pref().setInteger(key, 7);
    EXPECT_EQ(session->gap(), 7);
    pref().setNumber(key, 3.5);
    EXPECT_EQ(session->gap(), 12);
    pref().setString(key, "20");
    EXPECT_EQ(session->gap(), 12);
    pref().remove(key);
    EXPECT_EQ(session->gap(), 12);
    session->displays = { TilingDisplay { QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875), "A" } };
    EXPECT_EQ(session->layoutArea(0), QRectF(12, 73, 1416, 815));
    TilingPrefs::tilingBarOff.set(true);
    EXPECT_EQ(session->layoutArea(0), QRectF(12, 37, 1416, 851));
}

TEST_F(AccessorTest, DeskOutOfRangeIsFreshAndWritesAreDropped)
{
    session->layouts = QList<TilingDesktop>(2);
    session->screen = 5;
    TilingDesktop fresh;
    EXPECT_EQ(session->desk(), fresh);
    TilingDesktop changed;
    changed.index = 4;
    session->setDesk(changed);
    EXPECT_EQ(session->layouts, QList<TilingDesktop>(2));
    session->screen = 1;
    session->setDesk(changed);
    EXPECT_EQ(session->layouts[1].index, 4);
}

TEST_F(AccessorTest, SelectSwitchesDisplayAndWorkspace)
{
    session->layouts = QList<TilingDesktop>(2);
    session->layouts[0].spaces[0].add(1);
    session->layouts[1].spaces[2].add(7);
    session->layouts[1].spaces[0].add(8);
    session->free.insert(9);
    session->scratch[3] = { 10 };
    session->screen = 0;

    session->select(7);
    EXPECT_EQ(session->screen, 1);
    EXPECT_EQ(session->layouts[1].index, 2);
    EXPECT_EQ(session->layouts[1].spaces[2].focus, 7);
    EXPECT_EQ(session->previous, 1);

    // Floating and scratchpad windows: nothing, not even the previous focus.
    session->previous.reset();
    session->select(9);
    session->select(10);
    session->select(99);
    EXPECT_EQ(session->screen, 1);
    EXPECT_FALSE(session->previous);
}

class RescueTest : public SessionFixture { };

TEST_F(RescueTest, TheFramesAreOnDiskWhileTilingRuns)
{
    app(501, "com.example.Editor");
    const QList<SimWindow> w = windows(501, 3);
    startTiling();
    const QString path = session->rescue().path();
    EXPECT_EQ(QFileInfo(path).path(), env.path(".run"));
    ASSERT_TRUE(QFile::exists(path));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther | QFileDevice::ExeOwner;
    EXPECT_EQ(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
    EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::ReadOwner);
    const auto entries = TilingRescue(path).leftover();
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3);
    for (const SimWindow& window : w) {
        const auto found = std::find_if(
            entries->begin(), entries->end(), [&](const auto& e) { return e.id == qint64(window.number); });
        ASSERT_NE(found, entries->end());
        EXPECT_EQ(found->original, window.frame);
        EXPECT_EQ(found->element, window.element.ref);
    }
    session->stop(true);
    EXPECT_FALSE(QFile::exists(path));
}

// A run that ended without stopping (a crash) left its windows moved and parked;
// the next start gives them back before it looks at them.
TEST_F(RescueTest, AStartAfterACrashRestoresFirst)
{
    app(501, "com.example.Editor");
    const QList<SimWindow> w = windows(501, 3);
    startTiling();
    perform("move-to-workspace 2");
    perform("switch-workspace 1");
    ASSERT_TRUE(minimized(w[0]));
    const QString path = session->rescue().path();
    // The crash: the session goes without a stop.
    session->worker().drain();
    session.reset();
    ASSERT_TRUE(QFile::exists(path));
    ASSERT_NE(frameOf(w[1]), w[1].frame);

    session = std::make_unique<TilingSession>();
    startTiling();
    // The originals taken now are the frames given back.
    for (const SimWindow& window : w) {
        ASSERT_TRUE(session->windows.contains(window.number));
        EXPECT_EQ(session->windows.value(window.number)->original, window.frame);
    }
    session->stop(true);
    for (const SimWindow& window : w) {
        EXPECT_EQ(frameOf(window), window.frame);
        EXPECT_FALSE(minimized(window));
    }
}

// The journal says a window is parked before the worker parks it: a run killed
// in between still leaves the next start what it needs to un-minimise it.
TEST_F(RescueTest, AWindowIsParkedOnDiskBeforeItIsParked)
{
    app(501, "com.example.Editor");
    const QList<SimWindow> w = windows(501, 3);
    startTiling();
    perform("move-to-workspace 2");
    settle();
    ASSERT_FALSE(minimized(w[0]));
    std::promise<void> release;
    std::shared_future<void> held = release.get_future().share();
    session->worker().async([held] { held.wait(); });
    session->perform(QStringLiteral("switch-workspace 1"));
    const auto entries = TilingRescue(session->rescue().path()).leftover();
    ASSERT_TRUE(entries);
    const auto entry
        = std::find_if(entries->begin(), entries->end(), [&](const auto& e) { return e.id == qint64(w[0].number); });
    ASSERT_NE(entry, entries->end());
    EXPECT_TRUE(entry->parked);
    EXPECT_FALSE(minimized(w[0])) << "the worker was to be held";
    release.set_value();
    settle();
    EXPECT_TRUE(minimized(w[0]));
}

// A change written later on the worker is older than a parking written at once
// meanwhile: it must not take the parked mark back off the disk before the
// worker parks the window.
TEST_F(RescueTest, AQueuedWriteNeverUndoesALaterOne)
{
    const QString path = env.path(".run/tiling-frames.json");
    TilingRescue rescue(path);
    RunningApp editor;
    editor.pid = 501;
    const QList<std::shared_ptr<TilingWindow>> windows { std::make_shared<TilingWindow>(
        7, editor, WindowInfo {}, QRectF(10, 20, 600, 400), AXElement { 501, 70 }, true) };
    SerialQueue queue(QStringLiteral("local.delvane.test.journal"));
    std::promise<void> release;
    std::shared_future<void> held = release.get_future().share();
    queue.async([held] { held.wait(); });
    rescue.keepLater(windows, queue);
    rescue.keep(windows, { 7 });
    std::optional<bool> parkedAfterQueue;
    queue.async([&] {
        if (const auto entries = TilingRescue(path).leftover(); entries && entries->size() == 1)
            parkedAfterQueue = entries->front().parked;
    });
    release.set_value();
    queue.drain();
    EXPECT_EQ(parkedAfterQueue, std::optional<bool>(true));

    // With nothing newer the queued write lands.
    rescue.keep(windows, { 7 });
    rescue.keepLater(windows, queue);
    queue.drain();
    const auto entries = TilingRescue(path).leftover();
    ASSERT_TRUE(entries && entries->size() == 1);
    EXPECT_FALSE(entries->front().parked);
    EXPECT_EQ(entries->front().original, QRectF(10, 20, 600, 400));
}

TEST_F(RescueTest, LeavesWhatItCannotTrust)
{
    app(501, "com.example.Editor");
    const SimWindow w = window(501, "Brief", QRectF(100, 100, 600, 400));
    const QString path = env.path(".run/tiling-frames.json");
    const QByteArray entry
        = QStringLiteral(R"({"id":%1,"pid":501,"element":"%2","x":5,"y":6,"width":700,"height":500})")
              .arg(w.number)
              .arg(w.element.ref)
              .toUtf8();
    // What is left beside the journal: the copies of what could not be used.
    auto aside = [&] {
        QStringList kept;
        for (const QString& name : QDir(env.path(".run")).entryList({ "tiling-frames.json.defekt-*" }, QDir::Files)) {
            QFile file(env.path(".run/" + name));
            if (file.open(QIODevice::ReadOnly))
                kept << QString::fromUtf8(file.readAll());
            file.remove();
        }
        return kept;
    };
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    struct Case {
        const char* name;
        QByteArray text;
        QFileDevice::Permissions mode;
        bool restored;
        bool keptAside;
    };
    const Case cases[] = {
        { "ours", R"({"pid":1,"windows":[)" + entry + "]}", own, true, false },
        { "padded with blanks", R"({"pid":1,"windows":[)" + entry + "]}" + QByteArray(4000, ' '), own, true, false },
        { "not json", "{", own, false, true },
        { "cut short", "", own, false, true },
        { "a window of another process", R"({"pid":1,"windows":[)" + QByteArray(entry).replace("501", "777") + "]}",
            own, false, false },
        { "no frame", R"({"pid":1,"windows":[{"id":5,"pid":501,"element":"1"}]})", own, false, false },
        // Others may read it: not ours to trust, and not lost either.
        { "readable by others", R"({"pid":1,"windows":[)" + entry + "]}", own | QFileDevice::ReadOther, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        simAccessibility().put(w.element, AX::position, QPointF(100, 100));
        simAccessibility().put(w.element, AX::size, QSizeF(600, 400));
        env.write(".run/tiling-frames.json", c.text);
        QFile::setPermissions(path, c.mode);
        session = std::make_unique<TilingSession>();
        session->recover();
        settle();
        EXPECT_EQ(frameOf(w), c.restored ? QRectF(5, 6, 700, 500) : QRectF(100, 100, 600, 400));
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(aside(), c.keptAside ? QStringList { QString::fromUtf8(c.text) } : QStringList());
    }
}

} // namespace

namespace {

// A session that notes the commands it is asked to carry out.
class KeySession : public TilingSession {
public:
    QStringList performed;
    void perform(const QString& command) override { performed.append(command); }
};

class KeyTest : public SessionFixture { };

TEST_F(KeyTest, AHotKeyRunsItsCommandOnlyWhileTilingMayAct)
{
    auto* keys = new KeySession;
    session.reset(keys);
    app(501, "com.example.Editor");
    windows(501, 2);
    bool locked = false;
    keys->setKeyboardLocked([&locked] { return locked; });

    keys->key(4); // not live: nothing is bound
    startTiling();
    // Going live bound the table: id 4 is Option-Right, "focus right".
    keys->key(4);
    keys->key(99); // no binding
    locked = true;
    keys->key(4);
    locked = false;
    tilingPlugin(false);
    keys->key(4);
    tilingPlugin(true);
    keys->key(4);
    EXPECT_EQ(keys->performed, (QStringList { "focus right", "focus right" }));
}

} // namespace
