// The canvas desktop's start with its refusals, its stop with the restore of every
// window, the grid setting and the journal of original frames.
#include "CanvasFixture.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "base/LaunchOptions.h"
#include "canvas/CanvasPrefs.h"
#include "platform/HotKeys.h"
#include "platform/sim/SimHotKeys.h"
#include "tiling/TilingRescue.h"
#include "tiling/TilingSession.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <sys/stat.h>

namespace {

// Both windows belong to one application. first.frame and second.frame keep the frames from before
// any move, while frameOf reads where the sim has the window now, so the tests compare the two.
class LifecycleTest : public CanvasFixture {
protected:
    LifecycleTest()
    {
        app(501, QStringLiteral("Editor"));
        first = window(501, QStringLiteral("Eins"), QRectF(40, 60, 600, 400));
        second = window(501, QStringLiteral("Zwei"), QRectF(700, 300, 600, 400));
    }
    ~LifecycleTest() override { setLaunchOptions(std::nullopt); }

    SimWindow first, second;
};

TEST_F(LifecycleTest, AStartTakesTheWindowsWhereTheyStand)
{
    start();
    EXPECT_EQ(desktop->drivers.size(), 2);
    EXPECT_EQ(desktop->visible, (QSet<qint64> { first.number, second.number }));
    EXPECT_EQ(desktop->plane.boxes.value(first.number), first.frame);
    // The display is 1440x900; the canvas leaves out the top 25 points, so 875 remain, and the
    // grid begins at the same corner.
    EXPECT_EQ(desktop->viewport, QRectF(0, 25, 1440, 875));
    EXPECT_EQ(desktop->grid.origin, QPointF(0, 25));
    EXPECT_EQ(desktop->edge.corner, QPointF(1439, 899)) << "a single display's bottom-right corner, one point in";
    EXPECT_FALSE(desktop->edge.left);
    EXPECT_TRUE(desktop->otherScreens.isEmpty());
    EXPECT_TRUE(desktop->message.isEmpty());
    ASSERT_EQ(simHotKeys().registered().size(), 1);
    const SimHotKeys::Registration escape = simHotKeys().registered().first();
    EXPECT_EQ(escape.keyCode, 53u);
    EXPECT_EQ(escape.modifiers, 0x1800u);
    EXPECT_EQ(escape.id, (HotKeyID { hotkey::signature("DVCV"), 1 }));
    EXPECT_EQ(simAccessibility().observers(501), 1);

    // Nothing moved: the projection leaves every window where it stands.
    simAccessibility().clearLog();
    // At scale 1 and without a pan, each box projects onto the frame its window has already, so
    // not one write may come out.
    desktop->schedule();
    project();
    EXPECT_EQ(simAccessibility().count("set "), 0);

    // A second start leaves the first run as it is.
    const QUuid epoch = desktop->epoch;
    // An unchanged epoch shows that this call began no new run, and the count below that the hot
    // key was not registered again.
    desktop->start(std::nullopt, false);
    EXPECT_EQ(desktop->epoch, epoch);
    EXPECT_EQ(simHotKeys().registered().size(), 1);
}

TEST_F(LifecycleTest, RefusalsSayWhyOrNothing)
{
    TilingSession tiling;
    // Each row sets up one obstacle. message holds "alt" before the start, so a row that expects
    // "alt" is a refusal without a word, and the others must replace it.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString message;
    } cases[] = {
        { "plug-in off", [] { canvasPlugin(false); }, "alt" },
        { "preview without a test peer",
            [] {
                LaunchOptions options;
                options.preview = true;
                setLaunchOptions(options);
            },
            "alt" },
        { "tiling arranges windows", [&] { tiling.busy = true; },
            "Beende zuerst die automatische Anordnung über /wm." },
        { "no accessibility", [] { simAccessibility().setTrusted(false); },
            "Delvane in den Bedienungshilfen erlauben und erneut starten." },
        { "the pointer on no display and no main screen", [] { simScreens().setScreens({}); }, "alt" },
    };
    desktop->setTiling(&tiling);
    for (const Case& c : cases) {
        c.arrange();
        simWorkspace().clearCalls();
        desktop->message = QStringLiteral("alt");
        desktop->start(std::nullopt, false);
        settle();
        EXPECT_FALSE(desktop->running) << c.what;
        EXPECT_EQ(desktop->message, c.message) << c.what;
        EXPECT_TRUE(simHotKeys().registered().isEmpty()) << c.what;
        EXPECT_TRUE(desktop->observers.empty()) << c.what;
        EXPECT_EQ(simAccessibility().observers(501), 0) << c.what;
        // Only missing accessibility access opens the settings page, so the call must be there in
        // that row and absent in the rest; clearCalls above keeps a row from seeing an earlier
        // row's call.
        EXPECT_EQ(simWorkspace().calls().contains(
                      "refuseURL x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"),
            QString(c.what) == "no accessibility")
            << c.what;
        // Every obstacle is taken away again, whichever row set it, so the next row meets only its
        // own.
        canvasPlugin(true);
        setLaunchOptions(std::nullopt);
        tiling.busy = false;
        simAccessibility().setTrusted(true);
        simScreens().setScreens({ mainScreen() });
    }
}

TEST_F(LifecycleTest, TheGridStepComesFromTheSetting)
{
    // 16, 64, 128 and 0 are taken as they are, and 0 is a real value, not a missing one. A number
    // such as 48 or 64.5, a string, or no value at all gives 32.
    struct Case {
        std::function<void()> store;
        qint64 step;
    } cases[] = {
        { [] { CanvasPrefs::canvasGridSize.set(48); }, 32 },
        { [] { CanvasPrefs::canvasGridSize.set(0); }, 0 },
        { [] { CanvasPrefs::canvasGridSize.set(128); }, 128 },
        { [] { CanvasPrefs::canvasGridSize.set(16); }, 16 },
        { [] { pref().setString(QStringLiteral("canvasGridSize"), QStringLiteral("64")); }, 32 },
        { [] { pref().setNumber(QStringLiteral("canvasGridSize"), 64.5); }, 32 },
        { [] { CanvasPrefs::canvasGridSize.remove(); }, 32 },
    };
    for (const Case& c : cases) {
        c.store();
        EXPECT_EQ(CanvasDesktop::gridStep(), c.step);
    }
    CanvasPrefs::canvasGridSize.set(64);
    CanvasPrefs::canvasShowGrid.set(true);
    start();
    EXPECT_EQ(desktop->grid.step, 64);
    EXPECT_TRUE(desktop->showsGrid);
}

TEST_F(LifecycleTest, StopPutsEveryWindowBackBeforeItReturns)
{
    start();
    // The pan takes first from (40,60) to (240,90) and second from (700,300) to (900,330); the
    // asserts make sure there is something to put back.
    desktop->pan(200, 30, std::nullopt);
    project();
    ASSERT_EQ(frameOf(first), first.frame.translated(200, 30));
    ASSERT_EQ(frameOf(second), second.frame.translated(200, 30));

    desktop->stop(true);
    // No settling: the windows are back when stop returns.
    EXPECT_EQ(frameOf(first), first.frame);
    EXPECT_EQ(frameOf(second), second.frame);
    EXPECT_FALSE(desktop->running);
    EXPECT_TRUE(desktop->drivers.isEmpty());
    EXPECT_TRUE(desktop->plane.boxes.isEmpty());
    EXPECT_EQ(desktop->plane.scale, 1);
    EXPECT_TRUE(simHotKeys().registered().isEmpty());
    EXPECT_EQ(simAccessibility().observers(501), 0);
    EXPECT_TRUE(desktop->observers.empty());
}

TEST_F(LifecycleTest, StopWithoutARunningCanvasWaitsOnlyWithWait)
{
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::atomic<bool> ran { false };
    // The job holds the worker until the gate opens, so ran tells whether a stop waited for it.
    desktop->worker().async([open, &ran] {
        open.wait();
        ran = true;
    });
    desktop->stop(false);
    EXPECT_FALSE(ran);
    // stop(true) blocks this thread, so the gate has to be opened from another one; the 50 ms let
    // the stop begin its wait first.
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.set_value();
    });
    desktop->stop(true);
    EXPECT_TRUE(ran) << "stop(wait: true) drained the worker";
    opener.join();
}

TEST_F(LifecycleTest, AStopThatCannotFinishIsBounded)
{
    start();
    desktop->pan(50, 0, std::nullopt);
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    desktop->worker().async([open] { open.wait(); });
    // stop(true) gives up after 0.2 seconds, since the gate stays shut. The five seconds below
    // only separate a bounded stop from an endless one, with room for a slow machine.
    desktop->stopBound = 0.2;
    const auto before = std::chrono::steady_clock::now();
    desktop->stop(true);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    // The worker still has the waiting job; it is let go and drained before the gate and the
    // fixture end.
    gate.set_value();
    desktop->worker().drain();
}

TEST_F(LifecycleTest, AScanResultAfterTheStopIsDropped)
{
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    // The gate holds up the worker before the start, so the scan queues behind it. The canvas is
    // running already, is stopped, and only then does the scan get its turn, for a run that is
    // over.
    desktop->worker().async([open] { open.wait(); });
    desktop->start(std::nullopt, false);
    ASSERT_TRUE(desktop->running);
    desktop->stop(false);
    gate.set_value();
    settle();
    EXPECT_TRUE(desktop->drivers.isEmpty());
    EXPECT_TRUE(desktop->visible.isEmpty());
    EXPECT_EQ(simAccessibility().observers(501), 0);
}

TEST(CanvasLanes, OneLanePerApplicationUpToFour)
{
    // perLane counts applications, not entries: five entries of two applications make two lanes
    // with one each, and six applications over four lanes come out as 2, 2, 1, 1.
    struct Case {
        QList<qint32> pids; // one item per entry
        int lanes;
        QList<int> perLane; // applications per lane, largest first
    } cases[] = {
        { { 1, 1, 1 }, 1, { 1 } },
        { { 1, 2, 3 }, 3, { 1, 1, 1 } },
        { { 1, 1, 1, 2, 2 }, 2, { 1, 1 } },
        { { 1, 2, 3, 4, 5, 6 }, 4, { 2, 2, 1, 1 } },
    };
    for (const Case& c : cases) {
        std::mutex mutex;
        std::map<std::thread::id, std::set<qint32>> lanes;
        std::map<qint32, QList<int>> order;
        // inside counts the items being handled at this moment, most the highest such count, which
        // is the proof that lanes overlap.
        std::atomic<int> inside { 0 }, most { 0 };
        QList<std::pair<qint32, int>> items;
        for (int i = 0; i < c.pids.size(); ++i)
            items.append({ c.pids[i], i });
        CanvasDesktop::byApplication(
            items, [](const std::pair<qint32, int>& item) { return item.first; },
            [&](const std::pair<qint32, int>& item) {
                const int now = ++inside;
                int seen = most.load();
                // This raises most to now unless another lane has stored more. A failed exchange
                // loads the current value into seen, so the loop ends by itself once that is no
                // smaller.
                while (now > seen && !most.compare_exchange_weak(seen, now)) { }
                {
                    std::lock_guard lock(mutex);
                    lanes[std::this_thread::get_id()].insert(item.first);
                    order[item.first].append(item.second);
                }
                // Each item stays until every lane has been inside at once (lanes
                // that ran one after the other never get there: 10 s, then the
                // check below fails), however late a busy machine starts them.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (most.load() < c.lanes && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                --inside;
            });
        // The maps are read without the lock, which counts on byApplication returning only when
        // its lanes are done.
        EXPECT_EQ(int(lanes.size()), c.lanes);
        QList<int> perLane;
        for (const auto& [thread, pids] : lanes)
            perLane.append(int(pids.size()));
        std::sort(perLane.begin(), perLane.end(), std::greater<int>());
        EXPECT_EQ(perLane, c.perLane);
        for (const auto& [pid, indices] : order)
            EXPECT_TRUE(std::is_sorted(indices.begin(), indices.end())) << "an application's items in order";
        EXPECT_EQ(most.load(), c.lanes) << "the lanes run at once";
    }
}

TEST_F(LifecycleTest, TheOriginalFramesAreJournalledWhileTheCanvasRuns)
{
    start();
    const QString path = env.path(".run/canvas-frames.json");
    ASSERT_TRUE(QFile::exists(path));
    struct stat status { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // A separate TilingRescue reads the file while the canvas still runs, and finds the entries in
    // the order the windows were made.
    const std::optional<QList<TilingRescue::Entry>> kept = TilingRescue(path).leftover();
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), 2);
    EXPECT_EQ(kept->at(0).original, first.frame);
    EXPECT_EQ(kept->at(1).original, second.frame);
    desktop->stop(true);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(LifecycleTest, AStartAfterACrashPutsTheWindowsBackFirst)
{
    // What a killed run left: the windows moved, their frames in the journal.
    const QRectF moved(900, 500, 600, 400);
    simAccessibility().put(first.element, AX::position, moved.topLeft());
    // The entry holds the frame from before the move, (40,60) 600x400, the same as first.frame,
    // while the sim has the window at (900,500).
    const QJsonObject entry { { "id", double(first.number) }, { "pid", 501 },
        { "element", QString::number(first.element.ref) }, { "x", 40 }, { "y", 60 }, { "width", 600 },
        { "height", 400 }, { "parked", false } };
    // A process number no instance of this program has.
    const QJsonObject journal { { "pid", 999999 }, { "windows", QJsonArray { entry } } };
    env.write(".run/canvas-frames.json", QJsonDocument(journal).toJson());
    QFile::setPermissions(env.path(".run/canvas-frames.json"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    start();
    EXPECT_EQ(frameOf(first), first.frame);
    // The restore must come before the scan. Otherwise (900,500) would be taken as the original
    // frame, and a later stop would send the window there.
    EXPECT_EQ(desktop->drivers.value(first.number)->node->original, first.frame)
        << "the frame given back is the original one";
}

} // namespace
