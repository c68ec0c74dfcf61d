// The dock's item list over the sim workspace and window server: which
// applications get a slot, in which order, with how many windows, and when the
// strips are laid out anew or only get their badges.
#include "dock/DockPrefs.h"
#include "dock/ShelfController.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/SimWorkspace.h"
#include "support/TestEnv.h"
#include "support/dock/DockFakes.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Runs a real ShelfController against a simulated workspace and window server and checks the item
// list it builds. Each test puts applications, and where needed windows, kept applications and a
// saved order, into the simulation and DockPrefs, then calls refresh() and compares shelf.items,
// mostly through paths(). A fake strip writes the layout calls it receives into the call log, so a
// test can tell a full layout, ShelfStrip.populate, from a lighter ShelfStrip.updateTiles or from
// none. The log has to be emptied with take() or listen() before the step whose calls are to be
// judged.
class DockItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelf.start(ShelfStyle { "Delvane", 350, 6, 240, 2, 6, 18 });
        strip = new FakeShelfStrip(calls);
        shelf.strips = { strip };
        calls.listen();
    }

    // An application bundle on disk, for kept applications that do not run.
    QString bundle(const QString& name)
    {
        const QString path = env.path("Applications/" + name + ".app");
        QDir().mkpath(path);
        return path;
    }

    // Name and identifier come from the file name, so /Applications/Terminal.app gives Terminal
    // and local.test.Terminal, and two processes with one path look like instances of one
    // application.
    RunningApp app(qint32 pid, const QString& path, bool active = false)
    {
        RunningApp a;
        a.pid = pid;
        a.name = QFileInfo(path).completeBaseName();
        a.bundleId = "local.test." + a.name;
        a.bundlePath = path;
        a.active = active;
        return a;
    }

    // Window numbers are pid * 10 + i, so pid 301 with two windows gets 3010 and 3011. More than
    // ten windows would run into the numbers of the next pid.
    void windows(qint32 pid, int count)
    {
        for (int i = 0; i < count; ++i)
            simWindowServer().addWindow(pid, quint32(pid * 10 + i), "Fenster", QRectF(40 * i, 40, 400, 300));
    }

    QStringList paths() const
    {
        QStringList list;
        for (const ShelfItem& item : shelf.items)
            list.append(item.path());
        return list;
    }

    // The pointer leads into shelf.items and is good only until the list changes; it is null when
    // the path has no slot.
    const ShelfItem* item(const QString& path) const
    {
        for (const ShelfItem& item : shelf.items)
            if (item.path() == path)
                return &item;
        return nullptr;
    }

    // Declared first and so destroyed last, after the controller that runs on its clock.
    TestEnv env;
    CallLog calls;
    ShelfController shelf;
    FakeShelfStrip* strip = nullptr;
};

// Terminal comes before Safari although 120 is the smaller pid: a slot stands where its first
// instance appears in the workspace's list. Its count adds the windows of both instances, 2 + 1 =
// 3.
TEST_F(DockItemsTest, TwoInstancesOfOneBundleAreOneSlotWithAllTheirWindows)
{
    simWorkspace().addApp(app(301, "/Applications/Terminal.app"));
    simWorkspace().addApp(app(120, "/Applications/Safari.app"));
    simWorkspace().addApp(app(302, "/Applications/Terminal.app", true));
    windows(301, 2);
    windows(302, 1);
    windows(120, 1);
    shelf.refresh(false);
    EXPECT_EQ(paths(), (QStringList { "/Applications/Terminal.app", "/Applications/Safari.app" }));
    const ShelfItem* terminal = item("/Applications/Terminal.app");
    ASSERT_TRUE(terminal);
    EXPECT_EQ(terminal->pids(), (QList<qint32> { 301, 302 }));
    EXPECT_EQ(terminal->count, 3);
    EXPECT_EQ(terminal->running()->pid, 302) << "the active instance";
    EXPECT_EQ(item("/Applications/Safari.app")->count, 1);
    EXPECT_EQ(calls.take(), (QStringList { "ShelfStrip.populate" }));
}

// Each application but xterm fails for a different reason: not regular, no path, or being this
// program itself.
TEST_F(DockItemsTest, OnlyRegularApplicationsWithABundleGetASlot)
{
    RunningApp agent = app(50, "/Applications/Helfer.app");
    agent.regular = false;
    simWorkspace().addApp(agent);
    simWorkspace().addApp(app(51, QString()));
    simWorkspace().addApp(app(52, "/usr/bin/xterm"));
    simWorkspace().addApp(app(simWorkspace().ownPid(), "/opt/delvane/Delvane")); // with a panel on screen
    shelf.refresh(false);
    // A running program no desktop entry describes is known by its program file.
    EXPECT_EQ(paths(), (QStringList { "/usr/bin/xterm" }));
}

TEST_F(DockItemsTest, KeptApplicationsThatDoNotRunFollowWhileTheirFilesExist)
{
    const QString notes = bundle("Notizen");
    const QString gone = env.path("Applications/Weg.app");
    simWorkspace().addApp(app(120, "/Applications/Safari.app"));
    // Safari is last among the kept ones but shows first, because without a saved order running
    // applications come before kept ones that do not run.
    DockPrefs::shelfPins.set({ gone, notes, "/Applications/Safari.app" });
    shelf.refresh(false);
    EXPECT_EQ(paths(), (QStringList { "/Applications/Safari.app", notes }));
    EXPECT_TRUE(item(notes)->pinned);
    EXPECT_TRUE(item(notes)->instances.isEmpty());
    EXPECT_EQ(item(notes)->count, 0);
    EXPECT_TRUE(item("/Applications/Safari.app")->pinned) << "kept and running: once, where it runs";
    // A kept application whose bundle is gone stays kept.
    EXPECT_EQ(DockPrefs::shelfPins.value().value(0), gone);
}

TEST_F(DockItemsTest, TheSavedOrderComesFirstThenWhatItDoesNotKnow)
{
    simWorkspace().addApp(app(1, "/A.app"));
    simWorkspace().addApp(app(2, "/B.app"));
    simWorkspace().addApp(app(3, "/C.app"));
    // tool:chat names no application and the second /B.app repeats a slot; both are passed over
    // without a gap. /C.app is not in the list and goes to the end.
    DockPrefs::shelfOrder.set({ "/B.app", "tool:chat", "/A.app", "/B.app" });
    shelf.refresh(false);
    EXPECT_EQ(paths(), (QStringList { "/B.app", "/A.app", "/C.app" }));
}

TEST_F(DockItemsTest, ARemovedApplicationStaysHiddenWhileOnlyItsProcessesRun)
{
    simWorkspace().addApp(app(41, "/Mail.app"));
    simWorkspace().addApp(app(42, "/Mail.app"));
    simWorkspace().addApp(app(7, "/Safari.app"));
    DockPrefs::shelfPins.set({ "/Mail.app" });
    DockPrefs::shelfOrder.set({ "/Safari.app", "/Mail.app" });
    shelf.refresh(false);
    ASSERT_EQ(paths(), (QStringList { "/Safari.app", "/Mail.app" }));

    // Drops the application from the kept ones and the saved order, and remembers the pids running
    // now, 41 and 42, under its path.
    shelf.removePin(*item("/Mail.app"));
    EXPECT_EQ(paths(), (QStringList { "/Safari.app" })) << "hidden at once";
    EXPECT_TRUE(DockPrefs::shelfPins.value().isEmpty());
    EXPECT_EQ(DockPrefs::shelfOrder.value(), (QStringList { "/Safari.app" }));
    EXPECT_EQ(shelf.removed.value("/Mail.app"), (QSet<qint32> { 41, 42 }));

    // One of its processes quits: still only remembered processes run.
    simWorkspace().quitApp(42);
    shelf.refresh(false);
    EXPECT_EQ(paths(), (QStringList { "/Safari.app" }));
    // A process it did not have at removal: the slot shows again.
    simWorkspace().addApp(app(43, "/Mail.app"));
    // 43 is not among 41 and 42, so the removal is forgotten. Neither the pin nor the saved place
    // returns; the slot follows /Safari.app as one the order does not know.
    shelf.refresh(false);
    EXPECT_EQ(paths(), (QStringList { "/Safari.app", "/Mail.app" }));
    EXPECT_FALSE(shelf.removed.contains("/Mail.app"));
    EXPECT_FALSE(item("/Mail.app")->pinned);
}

TEST_F(DockItemsTest, ARemovedApplicationComesBackWhenItIsStartedAgain)
{
    simWorkspace().addApp(app(41, "/Mail.app"));
    shelf.refresh(false);
    shelf.removePin(*item("/Mail.app"));
    ASSERT_TRUE(shelf.items.isEmpty());
    simWorkspace().quitApp(41);
    // The entry in removed goes during a refresh that finds no process of the application left.
    shelf.refresh(false);
    EXPECT_TRUE(shelf.removed.isEmpty()) << "forgotten once it quit";
    simWorkspace().addApp(app(44, "/Mail.app"));
    shelf.refresh(false);
    EXPECT_EQ(paths(), (QStringList { "/Mail.app" }));
}

TEST_F(DockItemsTest, KeepingAndUnkeeping)
{
    const QString notes = bundle("Notizen");
    simWorkspace().addApp(app(7, "/Safari.app"));
    DockPrefs::shelfPins.set({ notes, "/Safari.app" });
    DockPrefs::shelfOrder.set({ notes, "/Safari.app" });
    shelf.refresh(false);
    // A copy, because pin() changes the list that item() points into. Its pinned flag stays true
    // for both calls below, yet the first unkeeps and the second keeps: the stored pins decide,
    // not the flag passed in.
    ShelfItem safari = *item("/Safari.app");
    shelf.pin(safari);
    EXPECT_EQ(DockPrefs::shelfPins.value(), (QStringList { notes }));
    EXPECT_FALSE(item("/Safari.app")->pinned);
    shelf.pin(safari);
    EXPECT_EQ(DockPrefs::shelfPins.value(), (QStringList { notes, "/Safari.app" })) << "now at the end";
    EXPECT_EQ(DockPrefs::shelfOrder.value(), (QStringList { notes, "/Safari.app" })) << "the order is left alone";
    // Unkeeping an application that does not run takes its slot away.
    shelf.pin(*item(notes));
    EXPECT_EQ(paths(), (QStringList { "/Safari.app" }));
}

TEST_F(DockItemsTest, AddedApplicationsAreKeptAndPlaced)
{
    const QString notes = bundle("Notizen");
    const QString maps = bundle("Karten");
    simWorkspace().addApp(app(7, "/Safari.app"));
    shelf.refresh(false);
    shelf.removePin(*item("/Safari.app"));
    DockPrefs::shelfPins.set({ maps, notes });
    DockPrefs::shelfOrder.set({ "tool:chat", "/Safari.app", maps, "/Alt.app" });
    calls.listen();

    // Position -3 counts as 0, so notes goes before the shown entries tool:chat and maps. Saved
    // entries that are not shown, /Safari.app and /Alt.app, follow in their old order. The slash
    // after the notes path is not stored, and the web address and the missing file are skipped.
    shelf.addPins({ QUrl::fromLocalFile(notes + "/"), QUrl::fromLocalFile("/Safari.app"),
                      QUrl("https://example.org/App.app"), QUrl::fromLocalFile(env.path("Applications/Weg.app")) },
        -3, { "tool:chat", maps });
    // Only existing files count; "/Safari.app" is not one here.
    EXPECT_EQ(DockPrefs::shelfPins.value(), (QStringList { maps, notes }));
    EXPECT_EQ(DockPrefs::shelfOrder.value(), (QStringList { notes, "tool:chat", maps, "/Safari.app", "/Alt.app" }));
    EXPECT_EQ(calls.take(), (QStringList { "ShelfStrip.populate" })) << "always laid out anew";

    // Beyond the end appends; an application removed while running is added at once.
    const QString safari = bundle("Safari");
    simWorkspace().addApp(app(8, safari));
    shelf.refresh(false);
    shelf.removePin(*item(safari));
    ASSERT_FALSE(item(safari));
    shelf.addPins({ QUrl::fromLocalFile(safari) }, 99, { notes });
    EXPECT_EQ(DockPrefs::shelfPins.value(), (QStringList { maps, notes, safari }));
    EXPECT_EQ(DockPrefs::shelfOrder.value().first(2), (QStringList { notes, safari }));
    // Process 8 was remembered at the removal and still runs, so the slot can show only because
    // adding ended the removal.
    EXPECT_TRUE(item(safari));

    // Nothing usable: nothing changes, not even the layout.
    calls.listen();
    const QStringList order = DockPrefs::shelfOrder.value();
    shelf.addPins({ QUrl("https://example.org"), QUrl::fromLocalFile(env.path("weg.app")) }, 0, {});
    EXPECT_EQ(DockPrefs::shelfOrder.value(), order);
    EXPECT_TRUE(calls.take().isEmpty());
}

TEST_F(DockItemsTest, WindowCountsAloneOnlyUpdateTheTiles)
{
    simWorkspace().addApp(app(7, "/Safari.app"));
    windows(7, 1);
    shelf.refresh(false);
    ASSERT_EQ(calls.take(), (QStringList { "ShelfStrip.populate" }));

    // Nothing changed: the strips are left alone.
    shelf.refresh(false);
    EXPECT_TRUE(calls.take().isEmpty());
    // A window more: the tiles get their items and badges, nothing is built anew.
    simWindowServer().addWindow(7, 99, "Zweites", QRectF(0, 0, 300, 200));
    // The slot is the same and just its count went from 1 to 2, so the strip keeps its tiles.
    shelf.refresh(false);
    EXPECT_EQ(calls.take(), (QStringList { "ShelfStrip.updateTiles" }));
    EXPECT_EQ(shelf.items.value(0).count, 2);
    // Asked for, the layout is made anyway.
    shelf.refresh(true);
    EXPECT_EQ(calls.take(), (QStringList { "ShelfStrip.populate" }));
    // Keeping it changes the slot: laid out anew.
    DockPrefs::shelfPins.set({ "/Safari.app" });
    shelf.refresh(false);
    EXPECT_EQ(calls.take(), (QStringList { "ShelfStrip.populate" }));
}

TEST_F(DockItemsTest, ADragDefersTheRefresh)
{
    simWorkspace().addApp(app(7, "/Safari.app"));
    shelf.refresh(false);
    calls.listen();
    strip->dragActive = true;
    simWorkspace().addApp(app(8, "/Mail.app"));
    drainEvents(); // the launch itself asks for a refresh
    // Lets the refresh asked for by the launch come due during the drag, before the direct call
    // below; neither may touch the list.
    env.clock().advance(1);
    shelf.refresh(false);
    EXPECT_EQ(shelf.items.size(), 1) << "the tiles under the drag stay";
    EXPECT_TRUE(calls.take().isEmpty());
    // It retries after the debounce, as long as the drag lasts.
    env.clock().advance(ShelfController::scheduleDelay);
    EXPECT_EQ(shelf.items.size(), 1);
    strip->dragActive = false;
    // Nothing here calls refresh() or schedule(), so the second item proves that the deferred
    // refresh asked for itself again.
    env.clock().advance(ShelfController::scheduleDelay);
    EXPECT_EQ(shelf.items.size(), 2);
    EXPECT_EQ(calls.take(), (QStringList { "ShelfStrip.populate" }));
}

TEST_F(DockItemsTest, NothingWhileTheDockIsOff)
{
    simWorkspace().addApp(app(7, "/Safari.app"));
    shelf.refresh(false);
    ASSERT_EQ(shelf.items.size(), 1);
    // The list is emptied before the strip is deleted, so that stop() does not reach a deleted
    // object.
    shelf.strips.clear();
    delete strip;
    shelf.stop();
    EXPECT_TRUE(shelf.items.isEmpty());
    shelf.refresh(true);
    EXPECT_TRUE(shelf.items.isEmpty());
    shelf.schedule();
    EXPECT_FALSE(shelf.queued.active());
}

} // namespace
