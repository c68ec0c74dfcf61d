// The dock's modes: switching between the system Dock alone, the pinned search
// bar and the own dock, with the settling time, the messages and the rollback of
// a switch that fails half-way; what the own dock lets go of when it stops; and
// what a launch makes of the mode remembered from the last quit.
#include "base/Defaults.h"
#include "base/Failure.h"
#include "base/Globals.h"
#include "dock/DockLease.h"
#include "dock/DockPrefs.h"
#include "dock/PinController.h"
#include "dock/ShelfController.h"
#include "panel/Model.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimSystemDock.h"
#include "platform/sim/SimWorkspace.h"
#include "support/RecordingShell.h"
#include "support/RegistryReset.h"
#include "support/TestEnv.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QByteArray layout = R"({"style": "Delvane", "hoverMS": 350, "maximumCards": 6, "previewWidth": 240,
    "spacing": 2, "margin": 6, "corner": 18})";
const QString placeMessage = QStringLiteral("Dock-Plugin aktivieren und das Apple-Dock unten positionieren.");

// The pinned bar as the mode switch drives it: pinning sets the panel model's
// `pinned`, as the bar does.
class BarLog : public PinController {
public:
    explicit BarLog(Model& model)
        : model(model)
    {
    }
    void start(bool wait) override
    {
        calls << (wait ? QStringLiteral("pin wait") : QStringLiteral("pin"));
        model.pinned = true;
    }
    void stop() override
    {
        calls << QStringLiteral("unpin");
        model.pinned = false;
    }
    Model& model;
    QStringList calls;
};

class Shell : public RecordingShell {
public:
    using RecordingShell::RecordingShell;
    PinController* pin() override { return bar; }
    PinController* bar = nullptr;
};

// A lease whose taking fails, after `before` ran (a Dock that changed meanwhile).
class RefusedLease : public DockLease {
public:
    std::function<void()> before;
    void acquire() override
    {
        if (before)
            before();
        throw Failure(QStringLiteral("Dock-Einstellungen nicht verfügbar."));
    }
};

QVariantMap tile(const QString& type)
{
    return QVariantMap { { QStringLiteral("tile-type"), type }, { QStringLiteral("tile-data"), QVariantMap() } };
}

// The system Dock's "persistent-others" with one folder tile and, with `run`, the
// program's placeholder run behind it.
QVariantList others(bool run)
{
    QVariantList tiles { tile(QStringLiteral("directory-tile")) };
    if (run)
        for (const QString& type : DockSlot::group())
            tiles.append(tile(type));
    return tiles;
}

bool hasRun()
{
    return DockSlot::slot(simSystemDock().value(DockSlot::key).toList()).has_value();
}

// One program's dock controller with its bar, panel model and shell, in a home
// of its own.
struct World {
    World()
    {
        clearGlobalRegistry();
        setAppShell(&shell);
        shell.bar = &bar;
        simScreens().setScreens({ ScreenInfo { "A", QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875) } });
        simSystemDock().setPreferences({ { DockSlot::key, others(false) } });
    }
    ~World()
    {
        shelf.stop();
        setAppShell(nullptr);
        clearGlobalRegistry();
    }

    // The "dock" plug-in is on (its layout gives the style) or off.
    static void dockPlugin(bool on)
    {
        editRegistry([on](Plugins::Tables& tables) {
            if (!on) {
                tables.active.remove(QStringLiteral("dock"));
                return;
            }
            PluginInfo info;
            info.id = QStringLiteral("dock");
            info.name = QStringLiteral("Dock");
            info.source = layout;
            tables.active.insert(info.id, info);
        });
    }
    // The search bar is pinned over its placeholder run.
    void pinned()
    {
        simSystemDock().setPreferences({ { DockSlot::key, others(true) } });
        DockPrefs::dockPinned.set(true);
        model.pinned = true;
    }
    // The own dock is on, and its switch has settled.
    void delvane()
    {
        dockPlugin(true);
        shelf.select(QStringLiteral("Delvane"));
        ASSERT_TRUE(shelf.active) << shelf.warning.toStdString();
        env.clock().advance(ShelfController::settleSeconds);
        bar.calls.clear();
        simSystemDock().clearLog();
    }

    TestEnv env;
    Model model;
    ShelfController shelf { &model };
    BarLog bar { model };
    Shell shell;
};

class DockModeTest : public ::testing::Test {
protected:
    World w;
    TestEnv& env = w.env;
    Model& model = w.model;
    ShelfController& shelf = w.shelf;
    BarLog& bar = w.bar;
    static void dockPlugin(bool on) { World::dockPlugin(on); }
    void pinned() { w.pinned(); }
};

TEST_F(DockModeTest, TheModeFollowsTheTwoFlags)
{
    EXPECT_EQ(shelf.mode(), "Apple");
    model.pinned = true;
    EXPECT_EQ(shelf.mode(), "Revozo");
    shelf.active = true;
    EXPECT_EQ(shelf.mode(), "Delvane");
    shelf.active = false;
}

// Each request from a starting mode: the mode reached, the message, what the bar
// and the system Dock were asked, and whether the switch settles.
TEST(DockModeTable, SwitchesWithTheirMessagesAndRollbacks)
{
    struct Case {
        const char* name;
        std::function<void(World&)> given;
        const char* request;
        const char* mode;
        QString warning;
        QStringList bar;
        bool run; // the placeholder run is in the system Dock afterwards
        bool settles;
    };
    const auto fromRevozo = [](World& t) {
        t.dockPlugin(true);
        t.pinned();
    };
    const auto refused = [](std::function<void()> before) {
        return [before](World& t) {
            t.dockPlugin(true);
            t.pinned();
            auto lease = std::make_unique<RefusedLease>();
            lease->before = before;
            t.shelf.lease = std::move(lease);
        };
    };
    const Case cases[] = {
        { "the own dock from the system Dock alone", [](World& t) { t.dockPlugin(true); }, "Delvane", "Delvane", "", {},
            false, true },
        { "the own dock with its plug-in off", [](World&) {}, "Delvane", "Apple", placeMessage, {}, false, false },
        { "the own dock with the system Dock at a side",
            [](World& t) {
                t.dockPlugin(true);
                simSystemDock().setValue(QStringLiteral("orientation"), QStringLiteral("left"));
            },
            "Delvane", "Apple", placeMessage, {}, false, false },
        { "the own dock from the pinned bar", fromRevozo, "Delvane", "Delvane", "", { "unpin" }, false, true },
        { "the lease refused: the bar is pinned again", refused({}), "Delvane", "Revozo",
            "Dock-Einstellungen nicht verfügbar.", { "unpin", "pin wait" }, true, false },
        { "the lease refused and the placeholder cannot come back",
            refused([] { simSystemDock().setValue(QStringLiteral("orientation"), QStringLiteral("right")); }),
            "Delvane", "Apple", "Zum Anheften das Dock unten positionieren.", { "unpin" }, false, false },
        { "the placeholder cannot be taken out before the own dock starts",
            [](World& t) {
                t.dockPlugin(true);
                t.pinned();
                simSystemDock().setValue(DockSlot::key, QVariantList { QStringLiteral("kaputt") });
            },
            "Delvane", "Revozo", "Dock-Einträge sind nicht lesbar.", {}, false, false },
        { "the bar from the system Dock alone", [](World&) {}, "Revozo", "Revozo", "", { "pin wait" }, true, true },
        { "the bar where the Dock stands at a side",
            [](World&) { simSystemDock().setValue(QStringLiteral("orientation"), QStringLiteral("left")); }, "Revozo",
            "Apple", "Zum Anheften das Dock unten positionieren.", {}, false, false },
        { "the system Dock alone from the bar", fromRevozo, "Apple", "Apple", "", { "unpin" }, false, true },
        { "an unknown mode counts as the system Dock alone", fromRevozo, "Banana", "Apple", "", { "unpin" }, false,
            true },
        { "the system Dock alone from the own dock", [](World& t) { t.delvane(); }, "Apple", "Apple", "", {}, false,
            true },
        { "the bar from the own dock", [](World& t) { t.delvane(); }, "Revozo", "Revozo", "", { "pin wait" }, true,
            true },
        { "the bar from the own dock where the Dock moved to a side",
            [](World& t) {
                t.delvane();
                simSystemDock().setValue(QStringLiteral("orientation"), QStringLiteral("left"));
            },
            "Revozo", "Apple", "Zum Anheften das Dock unten positionieren.", {}, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World t;
        c.given(t);
        const bool wasActive = t.shelf.active;
        const bool wasPinned = t.model.pinned();

        t.shelf.select(QString::fromUtf8(c.request));
        EXPECT_EQ(t.shelf.mode(), c.mode);
        EXPECT_EQ(t.shelf.warning, c.warning);
        EXPECT_EQ(t.bar.calls, c.bar);
        EXPECT_EQ(hasRun(), c.run);
        EXPECT_EQ(t.shelf.switching, c.settles);
        // The own dock's mode is kept for the next launch exactly while it is on.
        EXPECT_EQ(DockPrefs::shelfMode.value(), t.shelf.active);
        if (QByteArray(c.request) == "Delvane") {
            if (c.warning == placeMessage) {
                EXPECT_FALSE(pref().optBoolean(DockPrefs::shelfWasPinned.key).has_value());
            } else {
                EXPECT_EQ(DockPrefs::shelfWasPinned.value(), wasPinned);
            }
        }
        if (wasActive && !t.shelf.active) {
            EXPECT_TRUE(t.shelf.strips.isEmpty());
        }
    }
}

TEST_F(DockModeTest, ASwitchSettlesForTwoPointEightSecondsAFailureNot)
{
    // A failure starts no settling: the next request is taken at once.
    shelf.select(QStringLiteral("Delvane"));
    EXPECT_EQ(shelf.warning, placeMessage);
    EXPECT_FALSE(shelf.switching);
    dockPlugin(true);
    shelf.select(QStringLiteral("Delvane"));
    EXPECT_TRUE(shelf.active);
    EXPECT_EQ(shelf.warning, "");

    // Within the settling time every request is ignored, and the warning stays.
    shelf.warning = QStringLiteral("vorher");
    env.clock().advance(ShelfController::settleSeconds - 0.01);
    shelf.select(QStringLiteral("Apple"));
    EXPECT_TRUE(shelf.active);
    EXPECT_EQ(shelf.warning, "vorher");
    env.clock().advance(0.01);
    // The mode in force is no request either.
    shelf.select(QStringLiteral("Delvane"));
    EXPECT_EQ(shelf.warning, "vorher");
    EXPECT_FALSE(shelf.switching);
    shelf.select(QStringLiteral("Apple"));
    EXPECT_FALSE(shelf.active);
    EXPECT_EQ(shelf.warning, "");

    // While the bar settles after a pin, requests wait too.
    env.clock().advance(ShelfController::settleSeconds);
    bar.transition = true;
    shelf.select(QStringLiteral("Delvane"));
    EXPECT_FALSE(shelf.active);
    bar.transition = false;
    shelf.select(QStringLiteral("Delvane"));
    EXPECT_TRUE(shelf.active);
}

TEST_F(DockModeTest, TheOwnDockLeasesTheSystemDockAndGivesItBack)
{
    simSystemDock().setValue(QStringLiteral("autohide"), false);
    dockPlugin(true);
    const int restarts = simSystemDock().restarts();
    shelf.select(QStringLiteral("Delvane"));
    EXPECT_EQ(simSystemDock().value(QStringLiteral("autohide")), QVariant(true));
    EXPECT_EQ(simSystemDock().restarts(), restarts + 1);
    EXPECT_FALSE(pref().optBoolean(DockPrefs::dockResume.key).has_value());
    env.clock().advance(ShelfController::settleSeconds);

    shelf.select(QStringLiteral("Apple"));
    EXPECT_EQ(simSystemDock().value(QStringLiteral("autohide")), QVariant(false));
    EXPECT_FALSE(DockPrefs::shelfPreviousValues.value().isObject());
    // Given back without a restart, then one restart.
    EXPECT_EQ(simSystemDock().restarts(), restarts + 2);
}

TEST_F(DockModeTest, StopLeavesNothingObservedAndStartingTwiceRegistersNothingTwice)
{
    dockPlugin(true);
    shelf.start(ShelfStyle { "Delvane", 350, 6, 240, 2, 6, 18 });
    const qsizetype observed = shelf.observers.size();
    EXPECT_GT(observed, 0);
    shelf.start(ShelfStyle { "Anders", 1, 1, 1, 1, 1, 1 });
    EXPECT_EQ(shelf.observers.size(), observed);
    EXPECT_EQ(shelf.style->style, "Delvane");
    ASSERT_EQ(shelf.strips.size(), 1);

    shelf.stop();
    EXPECT_TRUE(shelf.observers.isEmpty());
    EXPECT_TRUE(shelf.strips.isEmpty());
    EXPECT_TRUE(shelf.items.isEmpty());
    // What it observed no longer reaches it: no refresh is queued, no strip made.
    RunningApp app;
    app.pid = 77;
    app.name = QStringLiteral("Neu");
    app.bundlePath = QStringLiteral("/Applications/Neu.app");
    simWorkspace().addApp(app);
    Q_EMIT simWorkspace().launched(app.pid);
    Q_EMIT simScreens().screensChanged();
    Q_EMIT simScreens().screensDidSleep();
    drainEvents();
    EXPECT_FALSE(shelf.queued.active());
    EXPECT_TRUE(shelf.strips.isEmpty());
    // "shelfMode", the style and the lease stay as they were.
    EXPECT_TRUE(shelf.style.has_value());
}

TEST(DockModeTable, TheDockPluginSwitchedOffReturnsToTheModeBefore)
{
    for (const bool barBefore : { false, true }) {
        SCOPED_TRACE(barBefore ? "the bar was pinned" : "the system Dock alone");
        World t;
        if (barBefore)
            t.pinned();
        t.dockPlugin(true);
        t.shelf.select(QStringLiteral("Delvane"));
        ASSERT_TRUE(t.shelf.active);
        t.bar.calls.clear();
        // Still settling: the plug-in's switch is not a request that waits.
        t.dockPlugin(false);
        int changes = 0;
        const auto connection = QObject::connect(&t.shelf, &ShelfController::changed, [&changes] { ++changes; });
        t.shelf.syncPlugin();
        EXPECT_FALSE(t.shelf.active);
        EXPECT_EQ(t.shelf.mode(), barBefore ? "Revozo" : "Apple");
        EXPECT_EQ(t.bar.calls, barBefore ? QStringList { "pin wait" } : QStringList {});
        EXPECT_GE(changes, 1);
        // Off already: only the change signal.
        changes = 0;
        t.shelf.syncPlugin();
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(t.shelf.mode(), barBefore ? "Revozo" : "Apple");
        QObject::disconnect(connection);
    }
}

// A launch after a quit: which remembered mode comes back, and what is left for
// the bar's own resume.
TEST(DockModeTable, TheResumeAtLaunch)
{
    struct Case {
        const char* name;
        bool shelfMode;
        bool plugin;
        const char* orientation; // nullptr: missing
        bool leaseRefused;
        bool wasPinned;
        bool resumes;
        bool dockResume;
        QString warning;
    };
    const Case cases[] = {
        { "on at the last quit", true, true, nullptr, false, false, true, false, "" },
        { "on, the bar had been pinned before", true, true, "bottom", false, true, true, false, "" },
        { "on, the plug-in is off now", true, false, nullptr, false, true, false, true, "" },
        { "on, the Dock stands at a side now", true, true, "left", false, true, false, true, "" },
        { "on, the Dock moved, no bar before", true, true, "left", false, false, false, false, "" },
        { "on, the lease is refused", true, true, nullptr, true, true, false, true,
            "Dock-Einstellungen nicht verfügbar." },
        { "off at the last quit", false, true, nullptr, false, true, false, false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World t;
        simSystemDock().setPreferences({});
        if (c.orientation)
            simSystemDock().setValue(QStringLiteral("orientation"), QString::fromUtf8(c.orientation));
        // The lease of the last run was never given back (a crash).
        simSystemDock().setValue(QStringLiteral("autohide"), true);
        pref().setDictionary(DockPrefs::shelfPreviousValues.key, QJsonObject { { "autohide", false } });
        t.dockPlugin(c.plugin);
        DockPrefs::shelfMode.set(c.shelfMode);
        DockPrefs::shelfWasPinned.set(c.wasPinned);
        if (c.leaseRefused)
            t.shelf.lease = std::make_unique<RefusedLease>();

        EXPECT_EQ(t.shelf.resume(), c.resumes);
        EXPECT_EQ(t.shelf.active, c.resumes);
        EXPECT_EQ(DockPrefs::shelfMode.value(), c.resumes);
        EXPECT_EQ(pref().optBoolean(DockPrefs::dockResume.key).value_or(false), c.dockResume);
        EXPECT_EQ(t.shelf.warning, c.warning);
        // Resumed, the record of the old lease stays the user's values; otherwise
        // the Dock gets them back.
        EXPECT_EQ(DockPrefs::shelfPreviousValues.value().isObject(), c.resumes);
        EXPECT_EQ(simSystemDock().value(QStringLiteral("autohide")), QVariant(c.resumes));
        if (c.resumes) {
            EXPECT_EQ(t.shelf.strips.size(), 1);
        }
    }
}

} // namespace
