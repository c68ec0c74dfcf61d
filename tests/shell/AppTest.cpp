// Start-up and shutdown order, the status item and its clock, menus, resigning
// active and reopening.
#include "AppFixture.h"
#include "platform/sim/SimHotKeys.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimStatusItem.h"
#include "support/ScopedEnv.h"

#include "agents/ConversationBook.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "dock/PinController.h"
#include "dock/ShelfController.h"
#include "panel/Model.h"
#include "panel/views/Card.h"
#include "panel/views/Panel.h"
#include "plugins/Plugins.h"
#include "shell/MenuLoupe.h"
#include "slack/SlackConnection.h"
#include "tools/Tracker.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {
const QStringList launchServices = {
    "ConversationBook.restore",
    "QuickTools.reconcile",
    "Model.refreshCalendar",
    "Model.loadProfiles",
    "ShelfController.resume",
    "PinController.resume",
};
const QStringList shutdownServices = {
    "CanvasDesktop.stop",
    "TilingSession.stop",
    "VoiceController.configure",
    "FanSession.stop",
    "KeyboardCleaner.stop",
    "ConversationBook.shutdown",
    "QuickTools.sleepAgain",
    "QuarnUpdates.stop",
    "ShelfController.stop",
    "DockLease.restore",
    "Tracker.finish",
    "PinController.cleanup",
};
} // namespace

class AppTest : public ::testing::Test, public AppFixture { };

TEST_F(AppTest, NormalLaunchRunsTheStartUpTailAndShowsThePanel)
{
    const QStringList calls = launch();
    EXPECT_EQ(only(calls, launchServices),
        (QStringList { "ConversationBook.restore", "QuickTools.reconcile", "Model.refreshCalendar",
            "Model.loadProfiles", "ShelfController.resume", "PinController.resume" }));
    ASSERT_TRUE(application->panel);
    EXPECT_TRUE(application->panel->isVisible());
    EXPECT_EQ(application->panel->size(), QSize(670, 565));
    EXPECT_TRUE(simStatusItem().shown());
    EXPECT_EQ(simStatusItem().length(), 30);
    EXPECT_EQ(simStatusItem().accessibilityDescription(), "Delvane");
    EXPECT_EQ(simStatusItem().image().size(), QSize(38, 38)); // 19 points at scale 2
    EXPECT_TRUE(simHotKeys().handlerInstalled());
    // Showing refreshes the calendar outside the test modes.
    EXPECT_TRUE(calls.contains("Model.refreshIfNeeded"));
}

TEST_F(AppTest, LaunchReadsThePluginFolderOffTheMainThread)
{
    make();
    serviceCalls.listen();
    application->applicationDidFinishLaunching();
    // Back on the event loop at once: the status item is there, the registry's
    // result and the steps that read it are still to come.
    EXPECT_TRUE(plugins().reloading());
    EXPECT_TRUE(simStatusItem().shown());
    EXPECT_FALSE(application->panel->isVisible());
    ASSERT_TRUE(waitUntil([] { return !plugins().reloading(); }));
    EXPECT_EQ(only(serviceCalls.take(), launchServices),
        (QStringList { "ConversationBook.restore", "QuickTools.reconcile", "Model.refreshCalendar",
            "Model.loadProfiles", "ShelfController.resume", "PinController.resume" }));
    EXPECT_TRUE(application->panel->isVisible());
}

TEST_F(AppTest, LaunchStartsNoNodeUntilAPageNeedsTheProfiles)
{
    // A node of the test's own notes each start; the profile it answers is named
    // after the phase the test was in when it ran.
    env.write("phase", "launch");
    env.write(".local/bin/node",
        "#!/bin/sh\necho \"$2\" >> \"$HOME/node-runs\"\ncat > /dev/null\n"
        "printf '[{\"title\":\"%s\",\"sub\":\"CLI\",\"id\":\"codex0\",\"info\":\"/c\"}]' \"$(cat \"$HOME/phase\")\"\n",
        true);
    env.write("resources/bridge.mjs", "");
    const ScopedEnv resources("DELVANE_RESOURCES", env.path("resources").toLocal8Bit());
    launch();
    env.write("phase", "ask");
    Model& m = *application->m;
    // Neither asked for nor in: no load ran at launch.
    EXPECT_FALSE(m.conversations->profilesUnderWay());
    EXPECT_TRUE(m.profiles.isEmpty());
    m.go("ask");
    ASSERT_TRUE(waitUntil([&] { return !m.profiles.isEmpty(); })) << m.profileError.toStdString();
    EXPECT_EQ(m.profiles.first().title, "ask") << "loaded when the page asked, not at launch";
    QFile runs(env.path("node-runs"));
    ASSERT_TRUE(runs.open(QIODevice::ReadOnly));
    EXPECT_EQ(runs.readAll(), "providers\n");
}

TEST_F(AppTest, LaunchBuildsTheSearchIndexAndInstallsTheRefreshHooks)
{
    env.write("Applications/Probe.app/Contents/Info.plist", "<plist/>");
    env.write("projects/notizen.txt", "x");
    launch();
    ASSERT_TRUE(waitUntil([&] { return !application->m->scanning() && !application->m->apps.isEmpty(); }, 30))
        << "no catalogue was built";
    // The test's own application alone: the machine's desktop entries never reach it.
    QStringList names;
    for (const auto& app : application->m->apps)
        names << app.entry.name;
    EXPECT_EQ(names, QStringList { "Probe" });
    application->m->query = QString("notizen");
    EXPECT_TRUE(waitUntil(
        [&] {
            env.clock().advance(0.1);
            return !application->m->results().isEmpty();
        },
        10))
        << "the file index does not hold the projects folder";
    // The displays going to sleep reach the model.
    simScreens().sleep();
    EXPECT_TRUE(application->m->screenAsleep);
}

// What the machine has installed never reaches a test: a desktop entry in a folder
// that stands for the system's (and sorts before everything else) is read only
// once the test names that folder as one of the system's data folders.
TEST(AppLaunch, SystemDesktopEntriesAreReadOnlyFromTheFoldersTheTestNames)
{
    for (const bool named : { false, true }) {
        SCOPED_TRACE(named ? "named" : "not named");
        AppFixture fixture;
        fixture.env.write("machine/share/applications/aaa-bild.desktop",
            "[Desktop Entry]\nType=Application\nName=Aaa Bild\nExec=true\n");
        fixture.env.write("Applications/Probe.app/Contents/Info.plist", "<plist/>");
        if (named)
            qputenv("XDG_DATA_DIRS", fixture.env.path("machine/share").toLocal8Bit());
        fixture.launch();
        Model& m = *fixture.application->m;
        ASSERT_TRUE(waitUntil([&] { return !m.scanning() && !m.apps.isEmpty(); }, 30)) << "no catalogue was built";
        QStringList names;
        for (const AppEntry& app : m.apps)
            names << app.entry.name;
        EXPECT_EQ(names, named ? QStringList({ "Aaa Bild", "Probe" }) : QStringList { "Probe" });
    }
}

TEST_F(AppTest, ResumedDockKeepsTheBarAndThePanelAway)
{
    ownDockResumes = true;
    const QStringList calls = launch();
    EXPECT_TRUE(calls.contains("ShelfController.resume"));
    EXPECT_FALSE(calls.contains("PinController.resume"));
    EXPECT_FALSE(application->panel->isVisible());
}

// "dockResume" belongs to the pinned search bar: set, the launch still comes up
// with the panel, and the bar's own resume reads it.
TEST_F(AppTest, TheBarsResumeMarkLeavesThePanelShowing)
{
    pref().setBoolean("dockResume", true);
    const QStringList calls = launch();
    EXPECT_TRUE(calls.contains("PinController.resume"));
    EXPECT_FALSE(application->shelf->active);
    EXPECT_TRUE(application->panel->isVisible());
}

// After a quit with the own dock on, a build that cannot start it gives the mode
// up and lets the bar come back when it had been pinned before.
TEST_F(AppTest, AnOwnDockThatCannotComeBackHandsOverToThePinnedBar)
{
    pref().setBoolean("shelfMode", true);
    pref().setBoolean("shelfWasPinned", true);
    const QStringList calls = launch();
    EXPECT_EQ(only(calls, { "ShelfController.resume", "PinController.resume" }),
        (QStringList { "ShelfController.resume", "PinController.resume" }));
    EXPECT_EQ(pref().optBoolean("shelfMode"), false);
    EXPECT_EQ(pref().optBoolean("dockResume"), true);
    EXPECT_TRUE(application->panel->isVisible());
}

TEST_F(AppTest, AnOwnDockThatCannotComeBackWithoutThePinnedBar)
{
    pref().setBoolean("shelfMode", true);
    launch();
    EXPECT_EQ(pref().optBoolean("shelfMode"), false);
    EXPECT_FALSE(pref().optBoolean("dockResume").has_value());
    EXPECT_TRUE(application->panel->isVisible());
}

TEST_F(AppTest, PinnedBarKeepsThePanelAway)
{
    make();
    application->m->pinned = true;
    launch();
    EXPECT_FALSE(application->panel->isVisible());
}

TEST_F(AppTest, OpenSlackShowsTheSlackPageEvenWithTheDockOn)
{
    ownDockResumes = true;
    Model reference;
    reference.go("slack");
    const QString expected = reference.route();

    launch({ "--open-slack" });
    EXPECT_TRUE(application->shelf->active);
    EXPECT_TRUE(application->panel->isVisible());
    EXPECT_EQ(application->m->route(), expected);
    EXPECT_FALSE(expected.isEmpty());
}

TEST_F(AppTest, PreviewShowsThePanelAndStartsTheCheckLater)
{
    const QString png = env.path("out.png");
    const QStringList calls = launch({ "--preview", png });
    EXPECT_TRUE(only(calls, launchServices).isEmpty());
    EXPECT_TRUE(application->panel->isVisible());
    // A test mode: no calendar refresh on show.
    EXPECT_FALSE(calls.contains("Model.refreshIfNeeded"));

    serviceCalls.listen();
    env.clock().advance(0.54);
    EXPECT_TRUE(serviceCalls.take().isEmpty());
    serviceCalls.listen();
    env.clock().advance(0.01);
    // The check has drawn the panel; 0.55 s after its chat step it ends the
    // program, which runs the shutdown order.
    EXPECT_TRUE(QFile::exists(png));
    env.clock().advance(0.55);
    EXPECT_TRUE(serviceCalls.take().contains("CanvasDesktop.stop"));
}

TEST_F(AppTest, ShutdownOrderWithTheOwnDockActive)
{
    ownDockResumes = true;
    launch();
    serviceCalls.listen();
    application->applicationWillTerminate();
    EXPECT_EQ(only(serviceCalls.take(), shutdownServices),
        (QStringList { "CanvasDesktop.stop", "TilingSession.stop", "VoiceController.configure 0", "FanSession.stop",
            "KeyboardCleaner.stop", "ConversationBook.shutdown", "QuickTools.sleepAgain", "QuarnUpdates.stop",
            "ShelfController.stop", "DockLease.restore now", "Tracker.finish", "PinController.cleanup" }));
    // It runs once, however often the program is asked to end.
    serviceCalls.listen();
    application->applicationWillTerminate();
    EXPECT_TRUE(serviceCalls.take().isEmpty());
}

TEST_F(AppTest, ShutdownWithoutTheDockLeavesTheLeaseAlone)
{
    launch();
    serviceCalls.listen();
    application->applicationWillTerminate();
    const QStringList calls = only(serviceCalls.take(), shutdownServices);
    EXPECT_FALSE(calls.contains("ShelfController.stop"));
    EXPECT_FALSE(calls.contains("DockLease.restore now"));
    EXPECT_EQ(calls.first(), "CanvasDesktop.stop");
    EXPECT_EQ(calls.last(), "PinController.cleanup");
}

TEST_F(AppTest, MenusNameTheirItems)
{
    launch();
    const QList<QMenu*>& menus = application->mainMenu();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->title(), "Delvane");
    ASSERT_EQ(menus[0]->actions().size(), 1);
    EXPECT_EQ(menus[0]->actions()[0]->text(), "Delvane beenden");
    EXPECT_EQ(menus[0]->actions()[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(menus[1]->title(), "Bearbeiten");
    QStringList titles;
    for (QAction* action : menus[1]->actions())
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList { "Ausschneiden", "Kopieren", "Einfügen", "Alles auswählen", "Widerrufen" }));
    // The tray's menu holds the program menu's items, so the user can quit from there.
    ASSERT_EQ(simStatusItem().menu(), application->statusMenu());
    QStringList tray;
    for (QAction* action : application->statusMenu()->actions())
        if (action->isVisible() && !action->isSeparator())
            tray.append(action->text());
    EXPECT_EQ(tray, QStringList { "Delvane beenden" });
}

TEST_F(AppTest, ControlQInThePanelRunsTheShutdownOrder)
{
    launch();
    ASSERT_TRUE(application->search);
    ASSERT_EQ(QApplication::focusWidget(), application->search.data());
    serviceCalls.listen();
    // ⌘Q is Control-Q here; the key goes the way a typed one does, through the
    // window's shortcuts.
    QTest::keyClick(application->search.data(), Qt::Key_Q, Qt::ControlModifier);
    const QStringList calls = only(serviceCalls.take(), shutdownServices);
    ASSERT_FALSE(calls.isEmpty()) << "Control-Q did not quit";
    EXPECT_EQ(calls.first(), "CanvasDesktop.stop");
    EXPECT_EQ(calls.last(), "PinController.cleanup");
    EXPECT_EQ(application->search->text(), "") << "the key did not reach the field as a letter";
}

TEST_F(AppTest, EditKeysActOnTheFocusedTextField)
{
    launch();
    ASSERT_TRUE(application->search);
    ASSERT_EQ(QApplication::focusWidget(), application->search.data());
    QLineEdit* field = application->search.data();
    QTest::keyClicks(field, "hallo welt");
    EXPECT_EQ(field->text(), "hallo welt");
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier); // "Alles auswählen"
    EXPECT_EQ(field->selectedText(), "hallo welt");
    QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier); // "Ausschneiden"
    EXPECT_EQ(field->text(), "");
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier); // "Einfügen"
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "hallo welthallo welt");
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier); // "Widerrufen"
    EXPECT_EQ(field->text(), "hallo welt");
}

TEST_F(AppTest, EditKeysOutsideATextFieldDoNothingHarmful)
{
    launch();
    // The panel itself has the focus: the items find no text action to send.
    application->panel->setFocus();
    QTest::keyClick(application->panel.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(application->panel.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(application->panel->isVisible());
}

TEST(MenuLoupe, DrawsAWhiteGlassOnATransparentGround)
{
    const QImage loupe = menuLoupe(2);
    ASSERT_EQ(loupe.size(), QSize(38, 38));
    EXPECT_EQ(loupe.devicePixelRatio(), 2);
    // The corners and the middle of the lens stay clear.
    EXPECT_EQ(qAlpha(loupe.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(loupe.pixel(37, 0)), 0);
    EXPECT_EQ(qAlpha(loupe.pixel(16, 16)), 0);
    // The ring at the lens's left edge (x 2.1) and the handle's far end (16.5, 2.5
    // from the bottom) are drawn white.
    const QColor ring = loupe.pixelColor(int(2.1 * 2), int((19 - 11) * 2));
    EXPECT_GT(ring.alpha(), 200);
    EXPECT_GT(ring.lightness(), 200);
    const QColor handle = loupe.pixelColor(int(16.2 * 2), int((19 - 2.8) * 2));
    EXPECT_GT(handle.alpha(), 200);
    EXPECT_GT(handle.lightness(), 200);
}

struct ClockCase {
    const char* name;
    bool timing;
    bool counting;
    bool paused;
    bool window;
    const char* title;
    double length;
    const char* tooltip;
};

class ClockTest : public ::testing::TestWithParam<ClockCase>, public AppFixture { };

TEST_P(ClockTest, TitleLengthAndTooltip)
{
    const ClockCase& c = GetParam();
    launch();
    Tracker& tracker = *application->m->tracker;
    if (c.timing)
        tracker.start = QDateTime::currentDateTime();
    tracker.counting = c.counting;
    tracker.paused = c.paused;
    tracker.seconds = 3725;
    if (c.window)
        tracker.target = TrackWindow { 7, 42, QStringLiteral("Terminal") };
    // The tracker reports every change through its callback.
    ASSERT_TRUE(tracker.changed);
    tracker.changed();
    EXPECT_EQ(simStatusItem().title(), QString::fromUtf8(c.title));
    EXPECT_EQ(simStatusItem().length(), c.length);
    EXPECT_EQ(simStatusItem().imagePosition(),
        c.timing ? StatusItem::ImagePosition::ImageLeading : StatusItem::ImagePosition::ImageOnly);
    EXPECT_EQ(simStatusItem().toolTip(), QString::fromUtf8(c.tooltip));
    EXPECT_EQ(simStatusItem().font().pointSizeF(), 12);
}

INSTANTIATE_TEST_SUITE_P(States, ClockTest,
    ::testing::Values(ClockCase { "idle", false, false, false, false, "", 30, "Delvane   ⌥ Leertaste" },
        ClockCase { "counting", true, true, false, false, "  01:02:05", 99,
            "Freier Timer · Läuft · Zum Steuern auf die Zeit klicken" },
        ClockCase { "paused", true, false, true, true, "  Ⅱ 01:02:05", 112,
            "Terminal · #42 · Pausiert · Zum Steuern auf die Zeit klicken" },
        ClockCase { "waiting", true, false, false, true, "", 99,
            "Terminal · #42 · Wartet auf Fenster · Zum Steuern auf die Zeit klicken" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppTest, IdleTooltipNamesTheRegisteredShortcut)
{
    simHotKeys().setTaken(49, hotkey::optionKey);
    launch();
    application->m->tracker->changed();
    EXPECT_EQ(simStatusItem().toolTip(), "Delvane   ⌃ ⌥ K");
}

TEST_F(AppTest, ClickOnTheClockOpensTheTracker)
{
    launch();
    application->panel->orderOut();
    application->m->tracker->start = QDateTime::currentDateTime();
    application->m->tracker->counting = true;

    // 28 points or less: the loupe, which toggles.
    simStatusItem().click(28);
    EXPECT_TRUE(application->panel->isVisible());
    EXPECT_NE(application->m->route(), "track");
    drainEvents();
    simStatusItem().click(10);
    EXPECT_FALSE(application->panel->isVisible());

    simStatusItem().click(29);
    EXPECT_TRUE(application->panel->isVisible());
    EXPECT_EQ(application->m->route(), "track");
}

TEST_F(AppTest, TheRunningClockShowsInTheStatusItemAndItsMenuOpensTheTracker)
{
    launch();
    application->panel->orderOut();
    Tracker& tracker = *application->m->tracker;
    // Return on "/track" starts a free timer on its own timer.
    tracker.begin(std::nullopt, true);
    env.clock().advance(2);
    EXPECT_EQ(simStatusItem().title(), "  00:00:02");
    env.clock().advance(1);
    EXPECT_EQ(simStatusItem().title(), "  00:00:03");

    QMenu* menu = application->statusMenu();
    ASSERT_EQ(simStatusItem().menu(), menu);
    QAction* entry = menu->actions().first();
    EXPECT_TRUE(entry->isVisible());
    EXPECT_EQ(entry->text(), "Zeiterfassung · 00:00:03");
    tracker.pause();
    EXPECT_EQ(entry->text(), "Zeiterfassung · Ⅱ 00:00:03");

    // The tray tells no click position: its entry leads to the tracker's page.
    entry->trigger();
    EXPECT_EQ(application->m->route(), "track");
    EXPECT_TRUE(application->panel->isVisible());

    tracker.finish();
    EXPECT_FALSE(entry->isVisible());
    EXPECT_EQ(simStatusItem().title(), "");
}

TEST_F(AppTest, ClickWithoutTimerToggles)
{
    launch();
    ASSERT_TRUE(application->panel->isVisible());
    simStatusItem().click(80);
    EXPECT_FALSE(application->panel->isVisible());
    simStatusItem().click(80);
    EXPECT_TRUE(application->panel->isVisible());
    drainEvents();
    EXPECT_EQ(simStatusItem().clicks(), (QList<double> { 80, 80 }));
}

TEST_F(AppTest, ResigningActiveHidesUnlessTheSlackTokenIsBeingSaved)
{
    launch();
    // The window system reports the panel's activation.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    application->m->slack->writing = true;
    application->m->go("settings");
    ASSERT_EQ(application->m->route(), "settings");
    application->applicationDidResignActive();
    EXPECT_TRUE(application->panel->isVisible());

    application->m->slack->writing = false;
    application->applicationDidResignActive();
    EXPECT_FALSE(application->panel->isVisible());
}

TEST_F(AppTest, ResigningActiveWithThePinnedBarReturnsToAnEmptyStartPage)
{
    launch();
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    application->m->pinned = true;
    NavigationPage earlier;
    earlier.route = "settings";
    application->m->history = QList<NavigationPage> { earlier };
    application->m->query = "abc";
    ASSERT_TRUE(application->m->normal());
    application->applicationDidResignActive();
    EXPECT_FALSE(application->panel->isVisible());
    EXPECT_EQ(application->m->route(), "");
    EXPECT_TRUE(application->m->history().isEmpty());
}

TEST_F(AppTest, ReopenShowsThePanel)
{
    ownDockResumes = true;
    launch();
    ASSERT_FALSE(application->panel->isVisible());
    EXPECT_TRUE(application->applicationShouldHandleReopen(false));
    EXPECT_TRUE(application->panel->isVisible());
}

// A settings file that does not load: the launch starts with the defaults, puts
// the file aside and says so in a card.
TEST(Defaults, BrokenSettingsAtLaunchStartWithDefaultsAndSaySo)
{
    AppFixture fixture;
    fixture.env.write(".config/Delvane/local.delvane.json", R"({"toastSeconds":30,"toastCor)");
    App& application = fixture.make();
    fixture.launch();
    EXPECT_EQ(pref().integer("toastSeconds", 20), 20);
    ASSERT_TRUE(waitUntil([&] { return !application.cards.isEmpty(); }));
    const Card* card = application.cards.first();
    EXPECT_EQ(card->title, "Einstellungen");
    EXPECT_TRUE(card->info.contains("local.delvane.json.defekt-")) << card->info.toStdString();
    Defaults::setProblemReporter(nullptr);
}
