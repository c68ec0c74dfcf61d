// The command language on a live session of the sim backends: what each command
// does to the session's state and to the windows, and the toasts it raises.
#include "SessionFixture.h"

#include "panel/Model.h"
#include "platform/sim/SimHotKeys.h"
#include "support/RecordingShell.h"
#include "tools/QuickTools.h"

#include <QRegularExpression>

namespace {

// Every test sends command strings through perform() and compares the session's state, the
// simulated windows and the recorded toasts. No model is attached unless a test sets
// session->model itself, so most commands run here without a panel page behind them. The log of
// accessibility calls keeps growing, so tests clear it right before the step whose calls they want
// to count.
class PerformTest : public SessionFixture {
protected:
    // Three windows of one application: columns [0*] [1] [2] on workspace 1.
    QList<SimWindow> live(int count = 3)
    {
        app(501, QStringLiteral("com.example.Editor"));
        const QList<SimWindow> made = windows(501, count);
        startTiling();
        return made;
    }
    // The focused window of the current workspace on the current display, or nothing when that
    // workspace has none.
    std::optional<qint64> focus() const { return session->desk().strip().focus; }
    qint64 number(const SimWindow& w) const { return qint64(w.number); }
    bool raised(const SimWindow& w) const
    {
        // Searches the whole log since it was last cleared, so an earlier raise of the same window
        // counts too.
        return simAccessibility().log().contains(QStringLiteral("perform %1 AXRaise").arg(w.element.ref));
    }

    RecordingShell shell;
    InstalledShell installed { shell };
};

TEST_F(PerformTest, NothingHappensWhileNotLiveOrWithoutThePlugin)
{
    app(501, QStringLiteral("com.example.Editor"));
    windows(501, 2);
    perform(QStringLiteral("switch-workspace 2"));
    perform(QStringLiteral("scratchpad toggle 4"));
    // Not even an empty layout may be created by a command that arrives before the session is
    // live.
    EXPECT_TRUE(session->layouts.isEmpty());
    startTiling();
    tilingPlugin(false);
    simAccessibility().clearLog();
    // With the plugin off even "stop" is ignored: the session stays live with its windows where
    // they are.
    for (const char* command : { "stop", "switch-workspace 2", "scratchpad toggle 4", "toggle-workspace-bar" })
        perform(QString::fromLatin1(command));
    EXPECT_TRUE(session->live());
    EXPECT_EQ(session->desk().index, 0);
    EXPECT_FALSE(TilingPrefs::tilingBarOff.value());
    // This covers the first part as well: toggling the empty scratchpad 4 raised no toast, neither
    // before the start nor with the plugin off.
    EXPECT_TRUE(shell.toastLines().isEmpty());
    EXPECT_EQ(moves(), 0);
    tilingPlugin(true);
    // The same session answers again once the plugin is back, without having been restarted.
    perform(QStringLiteral("switch-workspace 2"));
    EXPECT_EQ(session->desk().index, 1);
    perform(QStringLiteral("stop"));
    EXPECT_FALSE(session->live());
}

TEST_F(PerformTest, BackAndForthReturnsToTheWorkspaceBefore)
{
    live();
    QList<int> shownSpaces;
    for (const char* command :
        { "switch-workspace 3", "switch-workspace back-and-forth", "switch-workspace back-and-forth" }) {
        perform(QString::fromLatin1(command));
        shownSpaces.append(session->desk().index);
    }
    // Index 2 is workspace 3. Going back and forth swaps the current workspace with the one
    // before, so the second use returns to where the first one started.
    EXPECT_EQ(shownSpaces, (QList<int> { 2, 0, 2 }));
    // A full-screen window does not survive the switch.
    perform(QStringLiteral("switch-workspace 1"));
    // The loop ended on index 2 and the switch to workspace 1 made that the one to return to,
    // which is where the next back-and-forth leads.
    perform(QStringLiteral("toggle-fullscreen"));
    ASSERT_TRUE(session->desk().fullscreen);
    perform(QStringLiteral("switch-workspace back-and-forth"));
    EXPECT_EQ(session->desk().index, 2);
    EXPECT_FALSE(session->desk().fullscreen);
}

TEST_F(PerformTest, FocusPreviousTwiceReturnsToTheFirstWindow)
{
    const QList<SimWindow> w = live();
    ASSERT_EQ(focus(), number(w[0]));
    perform(QStringLiteral("focus right"));
    EXPECT_EQ(focus(), number(w[1]));
    // Each change of focus stores the window it left, and that is what makes "focus previous" its
    // own inverse.
    EXPECT_EQ(session->previous, number(w[0]));
    perform(QStringLiteral("focus previous"));
    EXPECT_EQ(focus(), number(w[0]));
    EXPECT_EQ(session->previous, number(w[1]));
    perform(QStringLiteral("focus previous"));
    EXPECT_EQ(focus(), number(w[1]));
    // A command that leaves the focus where it was keeps `previous`.
    perform(QStringLiteral("toggle-split"));
    EXPECT_EQ(session->previous, number(w[0]));
}

TEST_F(PerformTest, GrowingAndShrinkingStopAtTheirCaps)
{
    live(1);
    // The rows build on each other, starting from width 1 and ratio 0.5. One step changes the
    // width by 1 and the ratio by 0.1. So two more steps from 0.6 would reach 0.8 and stop at
    // 0.75, two steps back give 0.55, and four more would pass 0.25 and stop there.
    const struct {
        const char* command;
        int times;
        int width;
        double ratio;
    } steps[] = {
        { "resize-focused grow", 1, 2, 0.6 }, { "resize-focused grow", 2, 2, 0.75 }, // two thirds and 0.75 at most
        { "resize-focused shrink", 2, 0, 0.55 }, { "resize-focused shrink", 4, 0, 0.25 }, // one third and 0.25 at least
    };
    for (const auto& step : steps) {
        for (int i = 0; i < step.times; ++i)
            perform(QString::fromLatin1(step.command));
        const TilingStrip::Column& column = session->desk().strip().columns.first();
        EXPECT_EQ(column.width, step.width) << step.command;
        // Compared with a tolerance, because repeated steps of 0.1 are not exact in binary
        // floating point.
        EXPECT_NEAR(session->desk().ratio, step.ratio, 1e-9) << step.command;
    }
    // Growing ends full width too.
    perform(QStringLiteral("toggle-container-full-primary-span"));
    ASSERT_TRUE(session->desk().strip().columns.first().full);
    perform(QStringLiteral("resize-focused grow"));
    EXPECT_FALSE(session->desk().strip().columns.first().full);
    // Balancing restores the starting values, whatever the column had come to.
    perform(QStringLiteral("balance-sizes"));
    EXPECT_EQ(session->desk().strip().columns.first().width, 1);
    EXPECT_DOUBLE_EQ(session->desk().ratio, 0.5);
}

TEST_F(PerformTest, ScratchpadsHideShowAndReportWhenEmpty)
{
    const QList<SimWindow> w = live();
    // Takes the focused window, w[0], out of the layout. Focus moves on to w[1], and the
    // scratchpad starts out hidden.
    perform(QStringLiteral("scratchpad assign 3"));
    EXPECT_FALSE(session->desk().ids().contains(number(w[0])));
    EXPECT_EQ(session->scratch.value(3), QList<qint64> { number(w[0]) });
    EXPECT_TRUE(minimized(w[0])) << "a hidden scratchpad's window is parked";
    EXPECT_EQ(focus(), number(w[1]));

    // Cleared so that the raise checked below belongs to the toggle.
    simAccessibility().clearLog();
    perform(QStringLiteral("scratchpad toggle 3"));
    EXPECT_TRUE(session->shown.contains(3));
    EXPECT_FALSE(minimized(w[0]));
    EXPECT_EQ(frameOf(w[0]), w[0].frame) << "shown where it was before tiling";
    EXPECT_TRUE(raised(w[0]));
    // The tiled windows stay as they are.
    EXPECT_EQ(focus(), number(w[1]));

    perform(QStringLiteral("scratchpad toggle 3"));
    EXPECT_FALSE(session->shown.contains(3));
    EXPECT_TRUE(minimized(w[0]));

    perform(QStringLiteral("scratchpad toggle 4"));
    EXPECT_EQ(shell.toastLines(), QStringList { "toast Fenster: Scratchpad 4 ist leer." });

    // Out of range: unknown commands, which clear the full screen and nothing else.
    for (const char* command : { "scratchpad toggle 11", "scratchpad assign 0" }) {
        // Set again in each round, since the command of the round before has cleared it. Without
        // it there would be no trace that the unknown command ran.
        perform(QStringLiteral("toggle-fullscreen"));
        ASSERT_TRUE(session->desk().fullscreen) << command;
        perform(QString::fromLatin1(command));
        EXPECT_FALSE(session->desk().fullscreen) << command;
    }
    EXPECT_EQ(session->scratch.keys(), QList<int> { 3 });
    // Still the one toast about scratchpad 4: a number outside the range is not reported as an
    // empty scratchpad.
    EXPECT_EQ(shell.toastLines().size(), 1);
}

TEST_F(PerformTest, AScratchpadWhoseWindowWentIsEmpty)
{
    const QList<SimWindow> w = live();
    perform(QStringLiteral("scratchpad assign 2"));
    session->remove(number(w[0]));
    // Put into the map by hand after the session has let go of the window. The list is not empty,
    // so the command has to look at whether its windows are still managed.
    session->scratch[2] = { number(w[0]) }; // a number no longer managed
    perform(QStringLiteral("scratchpad toggle 2"));
    // An empty scratchpad must not be marked as shown, or the next toggle would hide it instead of
    // showing it.
    EXPECT_FALSE(session->shown.contains(2));
    EXPECT_EQ(shell.toastLines(), QStringList { "toast Fenster: Scratchpad 2 ist leer." });
}

TEST_F(PerformTest, MovingToAMonitorThatIsNotThereChangesNothing)
{
    const QList<SimWindow> w = live();
    simAccessibility().clearLog();
    // A copy of the whole desktop, to show that the refused move changes neither the layout nor
    // the workspace, and no window is sent anywhere.
    const TilingDesktop before = session->desk();
    perform(QStringLiteral("move-to-monitor left"));
    EXPECT_EQ(shell.toastLines(), QStringList { "toast Fenster: In dieser Richtung ist kein Monitor angeschlossen." });
    EXPECT_EQ(session->desk(), before);
    EXPECT_EQ(moves(), 0);
}

TEST_F(PerformTest, MonitorsInADirectionAndCycling)
{
    // Left of the main display a smaller one, right of it one farther away and
    // one nearer: the nearer one is chosen. All of them are centred at the same
    // height, so that up and down find none.
    simScreens().setScreens({ mainScreen(),
        ScreenInfo { QStringLiteral("Rechts fern"), QRectF(2880, 0, 1440, 900), QRectF(2880, 25, 1440, 875) },
        ScreenInfo { QStringLiteral("Rechts"), QRectF(1440, 0, 1440, 900), QRectF(1440, 25, 1440, 875) },
        ScreenInfo { QStringLiteral("Links"), QRectF(-1280, 0, 1280, 900), QRectF(-1280, 25, 1280, 875) } });
    // Started after the displays are in place, so the session finds all four.
    const QList<SimWindow> w = live();
    ASSERT_EQ(session->displays.size(), 4);
    ASSERT_EQ(session->screen, 0);
    perform(QStringLiteral("move-to-monitor right"));
    // The display at x = 1440 is third in the list and the one at 2880 second, so index 2 shows
    // that distance decides and not the order of the list.
    EXPECT_EQ(session->screen, 2);
    // The window takes the focus along: it is focused on the new display, and the session's
    // current display changes with it.
    EXPECT_EQ(session->layouts[2].strip().focus, number(w[0]));
    EXPECT_FALSE(session->layouts[0].ids().contains(number(w[0])));
    EXPECT_TRUE(QRectF(1440, 0, 1440, 900).contains(frameOf(w[0])));
    // Up and down: no display there.
    perform(QStringLiteral("move-to-monitor up"));
    perform(QStringLiteral("move-to-monitor down"));
    EXPECT_EQ(shell.toastLines().size(), 2);
    EXPECT_EQ(session->screen, 2);

    QList<int> visited;
    for (const char* command : { "focus-monitor next", "focus-monitor next", "focus-monitor prev" }) {
        perform(QString::fromLatin1(command));
        visited.append(session->screen);
    }
    // Cycling follows the list and not the positions, and wraps at both ends: from 2 to 3, on to
    // 0, and back to 3.
    EXPECT_EQ(visited, (QList<int> { 3, 0, 3 }));
}

TEST_F(PerformTest, ConsumeTakesTheNextColumnsWindow)
{
    const QList<SimWindow> w = live();
    perform(QStringLiteral("consume-window-into-column"));
    // A copy of the strip after the command. The next column's window joins below the focused one,
    // and the column it came from disappears, which leaves two of three.
    const TilingStrip strip = session->desk().strip();
    ASSERT_EQ(strip.columns.size(), 2);
    EXPECT_EQ(strip.columns[0].ids, (QList<qint64> { number(w[0]), number(w[1]) }));
    EXPECT_EQ(strip.focus, number(w[0]));
    // Placed as one column of two.
    EXPECT_EQ(frameOf(w[0]).x(), frameOf(w[1]).x());
    EXPECT_LT(frameOf(w[0]).y(), frameOf(w[1]).y());
    // On the last column there is nothing to take.
    perform(QStringLiteral("focus right"));
    // Taken after the focus has moved to the last column, since the focus is part of what is
    // compared.
    const TilingStrip before = session->desk().strip();
    perform(QStringLiteral("consume-window-into-column"));
    EXPECT_EQ(session->desk().strip(), before);
}

TEST_F(PerformTest, AColumnMovesToAnotherWorkspaceWhole)
{
    const QList<SimWindow> w = live();
    perform(QStringLiteral("consume-window-into-column"));
    perform(QStringLiteral("toggle-column-tabbed"));
    perform(QStringLiteral("cycle-size forward"));
    // Copied before the move, with both of its marks set: shown as tabs and one size wider, 2
    // instead of 1. Both have to arrive on the other workspace.
    const TilingStrip::Column column = session->desk().strip().columns[0];
    ASSERT_TRUE(column.tabs);
    ASSERT_EQ(column.width, 2);

    perform(QStringLiteral("move-column-to-workspace 2"));
    // The view follows the column to workspace 2 and remembers workspace 1 as the last one.
    EXPECT_EQ(session->desk().index, 1);
    EXPECT_EQ(session->desk().lastSpace, 0);
    const TilingStrip& there = session->desk().strip();
    ASSERT_EQ(there.columns.size(), 1);
    EXPECT_EQ(there.columns.last().ids, column.ids);
    EXPECT_TRUE(there.columns.last().tabs);
    EXPECT_EQ(there.columns.last().width, 2);
    EXPECT_EQ(there.focus, number(w[0]));
    EXPECT_EQ(space(0).ids(), QList<qint64> { number(w[2]) });
    // w[2] stays behind on workspace 1, which is no longer on show, so its window is parked.
    EXPECT_TRUE(minimized(w[2]));

    // Onto the workspace it is on: nothing but the full screen goes.
    perform(QStringLiteral("toggle-fullscreen"));
    // The full screen belongs to the desktop and not to the strip, so the strip can stay equal
    // while the full screen ends.
    const TilingStrip same = session->desk().strip();
    perform(QStringLiteral("move-column-to-workspace 2"));
    EXPECT_EQ(session->desk().strip(), same);
    EXPECT_FALSE(session->desk().fullscreen);
}

TEST_F(PerformTest, SplitsFloatingAndTheBar)
{
    const QList<SimWindow> w = live();
    perform(QStringLiteral("toggle-split"));
    EXPECT_TRUE(session->desk().rotated);
    perform(QStringLiteral("swap-split"));
    // The focused column changes places with the next one. The focus itself stays on w[0], which
    // the floating command further down relies on.
    EXPECT_EQ(session->desk().strip().columns[0].ids, QList<qint64> { number(w[1]) });
    EXPECT_EQ(session->desk().strip().columns[1].ids, QList<qint64> { number(w[0]) });

    const QRectF tiled = frameOf(w[0]);
    perform(QStringLiteral("toggle-workspace-bar"));
    EXPECT_TRUE(TilingPrefs::tilingBarOff.value());
    EXPECT_LT(frameOf(w[0]).y(), tiled.y()) << "without the bar the windows reach higher";

    // Floating: out of the layout, back at its original frame, raised; raised
    // again with the others that float.
    perform(QStringLiteral("toggle-focused-window-floating"));
    EXPECT_TRUE(session->free.contains(number(w[0])));
    EXPECT_FALSE(session->desk().ids().contains(number(w[0])));
    EXPECT_EQ(frameOf(w[0]), w[0].frame);
    // Floating the window has raised it already, so the log is emptied to show the raise of the
    // command that follows.
    simAccessibility().clearLog();
    perform(QStringLiteral("raise-all-floating-windows"));
    EXPECT_TRUE(raised(w[0]));
    EXPECT_FALSE(raised(w[1]));
}

TEST_F(PerformTest, RescueSetsEveryFrameAgain)
{
    const QList<SimWindow> w = live();
    simAccessibility().clearLog();
    perform(QStringLiteral("switch-workspace 1")); // the same layout: nothing to send
    EXPECT_EQ(moves(AX::position), 0);
    perform(QStringLiteral("rescue-offscreen-windows"));
    // The full screen is held as the number of its window. The rescue picks the focused one and
    // gives it the whole layout area, so it is certain to end up in view.
    EXPECT_EQ(session->desk().fullscreen, number(w[0]));
    EXPECT_GE(writes(w[0], AX::position), 1);
    EXPECT_EQ(frameOf(w[0]), session->layoutArea(0));
}

TEST_F(PerformTest, ThePanelCommands)
{
    editRegistry([](Plugins::Tables& tables) {
        // A copy of the plugin's entry is changed, so it has to be put back into the active table
        // and also entered under its command.
        PluginInfo info = tables.active.value(QStringLiteral("tiling"));
        info.commands = { QStringLiteral("wm") };
        tables.active.insert(info.id, info);
        tables.commands.insert(QStringLiteral("wm"), info);
    });
    Model model;
    // The model is a local variable and the session merely points to it, so the pointer is cleared
    // at the end of the test before the model goes out of scope.
    session->model = &model;
    live();

    perform(QStringLiteral("toggle-overview"));
    EXPECT_EQ(model.route(), "wm");
    EXPECT_EQ(model.pageParam, "overview");
    EXPECT_EQ(shell.calls.last(), "show");
    // The overview is already on show, so the same command closes the panel instead of opening it
    // again.
    perform(QStringLiteral("toggle-overview"));
    EXPECT_EQ(shell.calls.last(), "hide");
    EXPECT_FALSE(shell.visible);

    perform(QStringLiteral("open-settings"));
    EXPECT_EQ(model.route(), "pluginSettings");
    EXPECT_EQ(model.pageParam, "tiling");
    EXPECT_EQ(model.pageTitle, "Fenster");
    EXPECT_EQ(shell.calls.last(), "show");

    // Puts the panel back on "wm", so that the empty route afterwards is the work of the palette
    // command.
    model.reset(QStringLiteral("wm"), false, std::nullopt);
    perform(QStringLiteral("open-command-palette commands"));
    EXPECT_EQ(model.route(), "");
    EXPECT_EQ(shell.calls.last(), "show");

    // Every other command first hides the panel.
    ASSERT_TRUE(shell.visible);
    perform(QStringLiteral("toggle-system-stats"));
    EXPECT_FALSE(shell.visible);
    ASSERT_EQ(shell.toastLines().size(), 1);
    // The figures depend on the machine that runs the test, so just the form is checked. The
    // numbers may contain a decimal comma, and the unit varies with the size.
    EXPECT_TRUE(QRegularExpression(
        QStringLiteral("^toast System: \\d+ Kerne · [\\d,]+ (KB|MB|GB|TB) RAM · [\\d,]+ (Byte|KB|MB|GB|TB|PB) frei · "
                       "\\d+ h aktiv$"))
                    .match(shell.toastLines().first())
                    .hasMatch())
        << shell.toastLines().first().toStdString();
    session->model = nullptr;
}

// Here no model is attached to the session. The command is then treated like an unknown one: it
// ends the full screen and hides the panel, but shows nothing.
TEST_F(PerformTest, OpenSettingsWithoutItsPageIsAnUnknownCommand)
{
    live();
    perform(QStringLiteral("toggle-fullscreen"));
    ASSERT_TRUE(session->desk().fullscreen);
    // Set by hand, since the hiding can be noticed only if the panel was visible before.
    shell.visible = true;
    perform(QStringLiteral("open-settings"));
    EXPECT_FALSE(session->desk().fullscreen);
    EXPECT_FALSE(shell.calls.contains("show"));
    EXPECT_FALSE(shell.visible);
}

TEST_F(PerformTest, TheTerminalComesAndGoes)
{
    live();
    simWorkspace().addInstalled(QStringLiteral("com.apple.Terminal"), QStringLiteral("/Applications/Terminal.app"));
    simWorkspace().clearCalls();
    perform(QStringLiteral("toggle-quake-terminal"));
    EXPECT_TRUE(simWorkspace().calls().contains("launch /Applications/Terminal.app"))
        << simWorkspace().calls().join(", ").toStdString();
    // Started, it is in front: the command hides it.
    qint32 pid = 0;
    // The process number of the launched terminal is given out by the simulation, so it is looked
    // up. Asking for the active one also confirms that the launch brought it to the front.
    for (const RunningApp& running : simWorkspace().running())
        if (running.bundleId == QLatin1String("com.apple.Terminal") && running.active)
            pid = running.pid;
    ASSERT_NE(pid, 0);
    simWorkspace().clearCalls();
    perform(QStringLiteral("toggle-quake-terminal"));
    EXPECT_TRUE(simWorkspace().calls().contains(QStringLiteral("hide %1").arg(pid)))
        << simWorkspace().calls().join(", ").toStdString();
}

// Behind the panel: hidden when it was in front before the panel opened and the
// panel has the activation now, else brought to the front.
TEST_F(PerformTest, TheTerminalBehindThePanelGoes)
{
    live();
    simWorkspace().addInstalled(QStringLiteral("com.apple.Terminal"), QStringLiteral("/Applications/Terminal.app"));
    RunningApp terminal;
    terminal.pid = 4242;
    terminal.name = QStringLiteral("Terminal");
    terminal.bundleId = QStringLiteral("com.apple.Terminal");
    simWorkspace().addApp(terminal);
    // The terminal is hidden only when both conditions hold. The other rows break one of them
    // each: the panel lacks the activation, a different process was in front, or none was
    // recorded.
    struct Case {
        std::optional<qint32> previous;
        bool selfActive;
        const char* call;
    };
    for (const Case& c : { Case { 4242, true, "hide 4242" }, Case { 4242, false, "launch /Applications/Terminal.app" },
             Case { 7, true, "launch /Applications/Terminal.app" },
             Case { std::nullopt, true, "launch /Applications/Terminal.app" } }) {
        shell.previousApp.reset();
        if (c.previous) {
            shell.previousApp = RunningApp {};
            // Nothing but the process number is filled in, so the comparison with the running
            // terminal has to rest on it.
            shell.previousApp->pid = *c.previous;
        }
        simWorkspace().setSelfActive(c.selfActive);
        simWorkspace().clearCalls();
        perform(QStringLiteral("toggle-quake-terminal"));
        EXPECT_TRUE(simWorkspace().calls().contains(QString::fromLatin1(c.call)))
            << c.call << " / " << simWorkspace().calls().join(", ").toStdString();
        // The first case hides the terminal. Each case is meant to start with it visible.
        simWorkspace().unhide(4242);
    }
}

// The default hot keys: registered while live, the taken ones reported once.
class TilingHotKeyTest : public PerformTest { };

TEST_F(TilingHotKeyTest, TakenCombinationsAreMissedInTableOrderWithOneToast)
{
    simHotKeys().setTaken(29, 2560); // Option-Shift-0: "move-to-workspace 10"
    simHotKeys().setTaken(123, 2048); // Option-Left: "focus left"
    live();
    // They were taken in the opposite order above, so this is the order of the key table. The two
    // missing from 37 leave 35 bindings.
    EXPECT_EQ(session->missed, (QStringList { "focus left", "move-to-workspace 10" }));
    EXPECT_EQ(session->bindings.size(), 35u);
    EXPECT_EQ(simHotKeys().registered().size(), 35);
    EXPECT_EQ(shell.toastLines(), QStringList { "toast Fenster: Einige Tastenkürzel sind belegt. Details unter /wm." });
    // The signature is what the application's handler uses to tell these keys from others, so each
    // registration must carry it.
    for (const auto& registration : simHotKeys().registered())
        EXPECT_EQ(registration.id.signature, hotkey::signature("DVWM"));

    // Again: nothing is registered twice, and the toast comes once per call.
    session->registerKeys();
    EXPECT_EQ(simHotKeys().registered().size(), 35);
    EXPECT_EQ(shell.toastLines().size(), 2);

    session->stop(false);
    settle();
    EXPECT_TRUE(simHotKeys().registered().isEmpty());
    EXPECT_TRUE(session->bindings.empty());
    // The list of missed keys goes with the bindings, so the next start begins without old
    // entries.
    EXPECT_TRUE(session->missed.isEmpty());
}

TEST_F(TilingHotKeyTest, PausingTheKeysLetsThemAllGo)
{
    live();
    ASSERT_EQ(simHotKeys().registered().size(), 37);
    perform(QStringLiteral("toggle-shortcut-pause"));
    // The pause is written to the same setting as the switch on the settings page, and the session
    // reacts to it by releasing or registering its keys.
    EXPECT_TRUE(TilingPrefs::tilingKeysOff.value());
    EXPECT_TRUE(simHotKeys().registered().isEmpty());
    EXPECT_TRUE(session->missed.isEmpty());
    perform(QStringLiteral("toggle-shortcut-pause"));
    EXPECT_FALSE(TilingPrefs::tilingKeysOff.value());
    EXPECT_EQ(simHotKeys().registered().size(), 37);
    // All 37 keys were free both times, so there is nothing to report.
    EXPECT_TRUE(shell.toastLines().isEmpty());
}

TEST_F(TilingHotKeyTest, APressedKeyRunsItsCommand)
{
    // As the application hands them on: pressed keys of "DVWM", on the main queue.
    simHotKeys().installHandler([this](const HotKeyEvent* event) {
        // The event and its key are checked for null before use. Releases and keys with another
        // signature fall through without running a command.
        if (event && event->hotKey && event->hotKey->signature == hotkey::signature("DVWM")
            && event->kind == hotkey::pressed) {
            // The number is copied out, because the command runs later on the main queue and the
            // event pointer may no longer be valid by then.
            const quint32 id = event->hotKey->id;
            onMain([this, id] { session->key(id); });
        }
        return hotkey::noErr;
    });
    const QList<SimWindow> w = live();
    // 2560 is Option (2048) plus Shift (512): with Shift the focused window moves to workspace 3
    // and the view goes with it, without Shift the key would just switch.
    ASSERT_TRUE(simHotKeys().press(20, 2560)); // Option-Shift-3
    // The press only queues the command. Without settling here the index would still be the old
    // one.
    settle();
    EXPECT_EQ(session->desk().index, 2);
    EXPECT_EQ(session->desk().strip().focus, number(w[0]));
    ASSERT_TRUE(simHotKeys().press(29, 2048)); // Option-0: workspace 10
    settle();
    EXPECT_EQ(session->desk().index, 9);
    // The release reaches the handler as well and is dropped by its check for pressed keys, so the
    // workspace stays as it is.
    ASSERT_TRUE(simHotKeys().release(29, 2048));
    settle();
    EXPECT_EQ(session->desk().index, 9);
}

} // namespace
