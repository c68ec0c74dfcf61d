// Measuring the system Dock through its windows, and the search bar's frame
// over the measured Dock: the sim Dock's window stack answers the hit tests, the
// sim window server lists its windows.
#include "dock/DockMeter.h"
#include "dock/DockLease.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimSystemDock.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/SimWorkspace.h"
#include "support/TestEnv.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

const QRectF mac(0, 0, 1800, 1169);

TEST(DockGeometryTest, TheBarOverTheMeasuredDock)
{
    const struct {
        const char* name;
        DockGeometry geometry;
        bool recentsOff;
        double minimized;
        QRectF frame;
    } cases[] = {
        { "no minimised window", { mac, 1482, 77, 20 }, false, 0, QRectF(1104, 20, 304, 44) },
        { "one minimised window", { mac, 1509, 77, 20 }, false, 1, QRectF(1076, 20, 304, 44) },
        { "recent applications off", { mac, 1482, 77, 20 }, true, 1, QRectF(1049, 20, 304, 44) },
        { "no base slots", { mac, 1482, 77, 0 }, false, 0, QRectF(1104, 20, 304, 44) },
        { "narrower than its tiles", { mac, 1000, 77, 20 }, false, 0, QRectF(622, 20, 304, 44) },
        // u = 18.72: the bar's lower bound of 22 wins over u − 2.
        { "the lowest Dock", { mac, 1482, 31, 20 }, false, 41, QRectF(585, 8, 104, 22) },
        { "a unit of less than 12 points", { mac, 1200, 12, 4 }, false, 149, QRectF(-671, -2, 66, 22) },
    };
    for (const auto& c : cases) {
        TestEnv env;
        if (c.recentsOff)
            simSystemDock().setPreferences({ { QStringLiteral("show-recents"), false } });
        EXPECT_EQ(c.geometry.minimized(), c.minimized) << c.name;
        EXPECT_EQ(c.geometry.frame(), c.frame) << c.name;
    }
    // The bar stays left of the Dock's right end and below its top.
    const DockGeometry a { mac, 1482, 77, 20 };
    EXPECT_LT(a.frame().right(), 1447);
    EXPECT_LT(a.frame().bottom(), mac.top() + 77 + 6);
    EXPECT_LT(DockGeometry({ mac, 1509, 77, 20 }).frame().right(), 1396);
    // Only a Boolean false switches the recent applications off.
    TestEnv env;
    simSystemDock().setPreferences({ { QStringLiteral("show-recents"), 0 } });
    EXPECT_EQ(a.minimized(), 0);
}

TEST(DockSlotTest, BaseSlotsCountTheDocksTilesAndTheApplicationsItDoesNotKeep)
{
    TestEnv env;
    const auto app = [](const char* identifier) {
        return QVariantMap { { "tile-type", "file-tile" },
            { "tile-data", QVariantMap { { "bundle-identifier", QString::fromUtf8(identifier) } } } };
    };
    const QVariantMap spacer { { "tile-type", "small-spacer-tile" } };
    simSystemDock().setPreferences({
        { "persistent-apps", QVariantList { app("com.apple.Safari"), app("com.apple.mail"), spacer } },
        { "recent-apps", QVariantList { app("org.example.Notes"), QVariantMap {} } },
        { "persistent-others", QVariantList { QVariantMap { { "tile-type", "directory-tile" } }, spacer, spacer } },
    });
    const auto running = [](qint32 pid, const char* identifier, bool regular = true) {
        RunningApp a;
        a.pid = pid;
        a.bundleId = QString::fromUtf8(identifier);
        a.regular = regular;
        return a;
    };
    simWorkspace().addApp(running(1, "com.apple.Safari")); // kept in the Dock
    simWorkspace().addApp(running(2, "com.apple.finder")); // always there
    simWorkspace().addApp(running(3, "org.example.Paint"));
    simWorkspace().addApp(running(4, "org.example.Paint")); // counted once
    simWorkspace().addApp(running(5, "org.example.Agent", false));
    simWorkspace().addApp(running(6, ""));
    // 1 running + 2.5 kept + 2 recent + 2 others + 2.
    EXPECT_EQ(DockSlot::baseSlots(), 9.5);
    simSystemDock().setValue("show-recents", false);
    EXPECT_EQ(DockSlot::baseSlots(), 7.5);
    // A list of anything but dictionaries counts as empty.
    simSystemDock().setValue("persistent-others", QVariantList { QStringLiteral("kaputt") });
    EXPECT_EQ(DockSlot::baseSlots(), 5.5);
}

// A window server that counts how often its list is read.
class CountingWindowServer : public SimWindowServer {
public:
    std::optional<QList<QVariantMap>> windowList(int options) override
    {
        ++reads;
        return SimWindowServer::windowList(options);
    }
    int reads = 0;
};

class DockMeterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installWindowServer(std::make_unique<CountingWindowServer>());
        server = dynamic_cast<CountingWindowServer*>(&simWindowServer());
        // One screen; the Dock hides, so nothing of the screen is kept free for it.
        simScreens().setScreens({ ScreenInfo { "Eingebaut", QRectF(0, 0, 1800, 1169), QRectF(0, 25, 1800, 1144) } });
        // 18 kept applications and the Finder and Trash: 20 tile units.
        QVariantList apps;
        for (int i = 0; i < 18; ++i)
            apps.append(QVariantMap { { "tile-type", "file-tile" } });
        dock.setPreferences({ { "persistent-apps", apps } });
    }

    // A window of the Dock process at the Dock's level, frame with the
    // bottom-left origin.
    void dockWindow(quint32 number, const QRectF& frame)
    {
        dock.addWindow(number, frame);
        server->addWindow(4242, number, "Dock", frame, dock.windowLevel());
    }
    // The Dock that the geometry examples measure.
    void standardDock(double right = 1482, double height = 77) { dockWindow(900, dockFrame(right, height)); }

public:
    static QRectF dockFrame(double right, double height, double width = 1800)
    {
        return QRectF(width - right, 0, right - (width - right), height);
    }

protected:
    TestEnv env;
    SimSystemDock& dock = simSystemDock();
    CountingWindowServer* server = nullptr;
    DockMeter meter;
};

TEST_F(DockMeterTest, MeasuresTheDockAndThenOnlyChecksItsEdges)
{
    standardDock();
    const auto geometry = meter.visible();
    ASSERT_TRUE(geometry);
    EXPECT_EQ(*geometry, (DockGeometry { mac, 1482, 77, 20 }));
    EXPECT_EQ(meter.dockWindows, (QSet<quint32> { 900 }));
    EXPECT_EQ(server->reads, 1);

    // Known and unchanged: five hit tests, no list, no recount within a second.
    const int before = dock.hitTests();
    QVariantList more = dock.value("persistent-apps").toList();
    more.append(QVariantMap { { "tile-type", "file-tile" } });
    dock.setValue("persistent-apps", more);
    env.clock().advance(0.5);
    EXPECT_EQ(meter.visible(), geometry);
    EXPECT_EQ(dock.hitTests() - before, 5);
    EXPECT_EQ(server->reads, 1);
    // After a second the tile units are counted again.
    env.clock().advance(0.6);
    EXPECT_EQ(meter.visible().value_or(DockGeometry {}).baseSlots, 21);
    // The window list is read again after 35 seconds.
    env.clock().advance(33.8);
    meter.visible();
    EXPECT_EQ(server->reads, 1);
    env.clock().advance(0.2);
    meter.visible();
    EXPECT_EQ(server->reads, 2);
}

TEST_F(DockMeterTest, AChangedDockIsMeasuredAgain)
{
    standardDock();
    ASSERT_TRUE(meter.visible());
    // A window was minimised: the Dock grew at both ends.
    dock.clearWindows();
    dock.addWindow(900, dockFrame(1509, 77));
    const auto grown = meter.visible();
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->right, 1509);
    EXPECT_EQ(grown->minimized(), 1);
    EXPECT_EQ(meter.last, grown);
}

TEST(DockMeterPlausibilityTest, ImplausibleDocksAreNotAccepted)
{
    const QRectF hiding(0, 25, 1800, 1144); // top-left origin
    const QRectF keeping80(0, 25, 1800, 1064); // 80 points kept free at the bottom
    const struct {
        const char* name;
        QRectF frame;
        QRectF visibleFrame;
        bool tiles; // 18 kept applications, else none
        bool accepted;
    } cases[] = {
        // A low Dock is narrower: its 20 tile units of 18.72 points leave 16 minimised windows.
        { "31 points high", DockMeterTest::dockFrame(1250, 31), hiding, true, true },
        { "30 points high", DockMeterTest::dockFrame(1250, 30), hiding, true, false },
        { "219 points high", DockMeterTest::dockFrame(1482, 219), hiding, true, true },
        { "220 points high", DockMeterTest::dockFrame(1482, 220), hiding, true, false },
        { "lower than the strip kept for it", DockMeterTest::dockFrame(1482, 60), keeping80, true, false },
        { "as high as that strip less 3", DockMeterTest::dockFrame(1482, 77), keeping80, true, true },
        { "more minimised windows than tiles", DockMeterTest::dockFrame(1482, 77), hiding, false, false },
    };
    for (const auto& c : cases) {
        TestEnv env;
        SimSystemDock& sim = simSystemDock();
        simScreens().setScreens({ ScreenInfo { "Eingebaut", QRectF(0, 0, 1800, 1169), c.visibleFrame } });
        if (c.tiles)
            sim.setPreferences(
                { { "persistent-apps", QVariantList(18, QVariantMap { { "tile-type", "file-tile" } }) } });
        sim.addWindow(900, c.frame);
        simWindowServer().addWindow(4242, 900, "Dock", c.frame, sim.windowLevel());
        DockMeter meter;
        EXPECT_EQ(meter.visible().has_value(), c.accepted) << c.name;
    }
}

TEST_F(DockMeterTest, WithoutADockProcessTheListIsReadAtMostEveryFewTenthsOfASecond)
{
    dock.setProcess(std::nullopt);
    standardDock();
    EXPECT_FALSE(meter.visible());
    EXPECT_TRUE(meter.dockWindows.isEmpty());
    EXPECT_EQ(server->reads, 0);
    env.clock().advance(0.3);
    EXPECT_FALSE(meter.visible());

    // The Dock starts: found once 0.4 s have passed since the last try.
    dock.setProcess(4242);
    EXPECT_FALSE(meter.visible());
    EXPECT_EQ(server->reads, 0);
    env.clock().advance(0.2);
    EXPECT_TRUE(meter.visible());
    EXPECT_EQ(server->reads, 1);
}

TEST_F(DockMeterTest, OnlyTheDocksOwnWindowsAtItsLevelCount)
{
    // Another application's window and a Dock window of another level over the probes.
    dock.addWindow(7, QRectF(0, 0, 1800, 30));
    server->addWindow(77, 7, "Leiste", QRectF(0, 0, 1800, 30), dock.windowLevel());
    dock.addWindow(8, QRectF(0, 0, 1800, 30));
    server->addWindow(4242, 8, "Dock-Menü", QRectF(0, 0, 1800, 30), 0);
    standardDock();
    EXPECT_FALSE(meter.visible());
    EXPECT_EQ(meter.dockWindows, (QSet<quint32> { 900 }));
}

TEST_F(DockMeterTest, TheFirstScreenWhereTheDockShowsAndMeasures)
{
    const ScreenInfo left { "Links", QRectF(0, 0, 1800, 1169), QRectF(0, 25, 1800, 1144) };
    const ScreenInfo right { "Rechts", QRectF(1800, 0, 1440, 900), QRectF(1800, 0, 1440, 900) };
    simScreens().setScreens({ left, right });
    // The Dock on the second screen (its bottom is at y = 269 from the primary's bottom).
    const QRectF second(1800 + 300, 269, 840, 70);
    dockWindow(901, second);
    const auto found = meter.visible();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->screen, QRectF(1800, 269, 1440, 900));
    EXPECT_EQ(found->right, 1800 + 1440 - 300);
    EXPECT_EQ(found->height, 70);

    // A Dock window too low to be the Dock on the first screen: that screen is
    // passed over, and the second one measured.
    DockMeter other;
    dockWindow(902, QRectF(0, 0, 1800, 20));
    const auto next = other.visible();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->screen, QRectF(1800, 269, 1440, 900));
}

TEST_F(DockMeterTest, LosingTheDockForgetsItsGeometry)
{
    standardDock();
    ASSERT_TRUE(meter.visible());
    ASSERT_EQ(server->reads, 1);
    dock.clearWindows(); // it hid
    EXPECT_FALSE(meter.visible());
    EXPECT_FALSE(meter.last);
    // The next call reads the window set at once.
    EXPECT_FALSE(meter.visible());
    EXPECT_EQ(server->reads, 2);
}

} // namespace
