// The lease on the system Dock's preferences and the placeholder run the pinned
// bar lies over, against the sim Dock: its preferences, failing
// synchronisations and counted restarts.
#include "dock/DockLease.h"
#include "base/Failure.h"
#include "dock/DockPrefs.h"
#include "platform/Platform.h"
#include "platform/SystemDock.h"
#include "platform/sim/SimSystemDock.h"
#include "support/TestEnv.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Drives the lease and the placeholder run against the simulated Dock and reads the outcome back
// from its preferences, its restart count and the program's own stored values. Acquiring a lease
// leaves a record of the user's settings and puts auto-hide on with a delay of 3.0; restoring
// works from that record and removes it once the values are back. Pinning inserts a run of spacer
// tiles into the Dock's list, and a stored flag tells whether such a run is the program's to
// remove. The tests build their TestEnv before they fetch the sim Dock, and clear its log just
// before a call that must write nothing.
const QString autohide = QStringLiteral("autohide");
const QString delay = QStringLiteral("autohide-delay");

// The saved record as JSON text, "none" without one.
std::string record()
{
    const QJsonValue value = DockPrefs::shelfPreviousValues.value();
    if (!DockPrefs::shelfPreviousValues.present())
        return "none";
    // Gives "{}" for a record that exists but holds no values, which the tests keep apart from
    // "none". QJsonObject sorts its keys, so the compact text can be compared with a literal.
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).toStdString();
}

// The message of the Failure the call throws, empty when it throws none.
QString failure(const std::function<void()>& call)
{
    // Catches only Failure; any other exception passes through and fails the calling test. An
    // expected success is therefore written as a comparison with an empty QString.
    try {
        call();
    } catch (const Failure& failure) {
        return failure.message();
    }
    return {};
}

// Takes each row through a whole lease: set the preferences, acquire, apply the user's changes,
// restore, compare. The two keys are settled separately. One that still has the leased value gets
// its saved value back, or is removed if none was saved; one the user changed meanwhile stays. In
// the row with auto-hide switched off, autohide remains false while the delay goes from 3.0 back
// to 1.
TEST(DockLeaseTest, TheLeaseSavesWhatTheDockHadAndGivesItBack)
{
    const struct {
        const char* name;
        QVariantMap before;
        // Only values of a usable type are recorded: the text "ja" for autohide yields "{}", so
        // the key is gone after the restore.
        std::string saved;
        // What the user changes while the lease is on.
        QVariantMap during;
        // The complete preferences after the restore, so a leftover key fails the comparison too.
        QVariantMap after;
    } cases[] = {
        { "autohide on, no delay", { { autohide, true } }, R"({"autohide":true})", {}, { { autohide, true } } },
        { "neither key", {}, "{}", {}, {} },
        { "both", { { autohide, false }, { delay, 0.5 } }, R"({"autohide":false,"autohide-delay":0.5})", {},
            { { autohide, false }, { delay, 0.5 } } },
        { "auto-hide switched off during the lease", { { autohide, true }, { delay, 1 } },
            R"({"autohide":true,"autohide-delay":1})", { { autohide, false } },
            { { autohide, false }, { delay, 1.0 } } },
        { "a text is no number", { { autohide, QStringLiteral("ja") } }, "{}", {}, {} },
        { "the delay changed during the lease", {}, "{}", { { delay, 2 } }, { { delay, 2 } } },
    };
    for (const auto& c : cases) {
        // Built anew for each row, as the restart count is expected to be exactly 1 every time.
        TestEnv env;
        SimSystemDock& dock = simSystemDock();
        dock.setPreferences(c.before);
        DockLease lease;
        ASSERT_EQ(failure([&] { lease.acquire(); }), QString()) << c.name;
        EXPECT_EQ(record(), c.saved) << c.name;
        EXPECT_EQ(dock.value(autohide), QVariant(true)) << c.name;
        EXPECT_EQ(dock.value(delay), QVariant(3.0)) << c.name;
        EXPECT_EQ(dock.restarts(), 1) << c.name;
        for (auto it = c.during.begin(); it != c.during.end(); ++it)
            dock.setValue(it.key(), it.value());

        lease.restore(false);
        EXPECT_EQ(record(), "none") << c.name;
        EXPECT_EQ(dock.preferences(), c.after) << c.name;
        EXPECT_EQ(dock.restarts(), 1) << c.name << ": no restart asked for";
        // A Boolean comes back as a Boolean.
        if (c.after.contains(autohide)) {
            // QVariant compares numbers across types, so a 1 would pass for true in the map
            // comparison above. Only the type id shows the difference.
            EXPECT_EQ(dock.value(autohide).typeId(), QMetaType::Bool) << c.name;
        }
    }
}

// At the second acquire the Dock already holds the leased values. Recording those would replace
// autohide false with true, and the user's setting could no longer be restored.
TEST(DockLeaseTest, LeasingAgainKeepsTheFirstRecord)
{
    TestEnv env;
    SimSystemDock& dock = simSystemDock();
    dock.setPreferences({ { autohide, false } });
    DockLease lease;
    lease.acquire();
    // The program ended with the lease on; the next launch leases again.
    lease.acquire();
    EXPECT_EQ(record(), R"({"autohide":false})");
    // Each acquire restarts the Dock, also the one that finds a record already there.
    EXPECT_EQ(dock.restarts(), 2);
    lease.restore(true);
    EXPECT_EQ(dock.preferences(), (QVariantMap { { autohide, false } }));
    EXPECT_EQ(dock.restarts(), 3);
    // Without a record nothing is written and nothing restarts.
    dock.clearLog();
    lease.restore(true);
    EXPECT_TRUE(dock.log().isEmpty());
    EXPECT_EQ(dock.restarts(), 3);
}

// The lease needs the Dock at the bottom. A missing orientation or one that is not text, such as
// 3, counts as bottom; text must match exactly, so "Bottom" with a capital is refused.
TEST(DockLeaseTest, ADockNotAtTheBottomIsNotLeased)
{
    const struct {
        QVariant orientation;
        bool bottom;
    } cases[] = {
        { QVariant(), true },
        { QStringLiteral("bottom"), true },
        { 3, true },
        { QStringLiteral("left"), false },
        { QStringLiteral("right"), false },
        { QStringLiteral("Bottom"), false },
    };
    for (const auto& c : cases) {
        TestEnv env;
        SimSystemDock& dock = simSystemDock();
        // An invalid QVariant stands for a missing key, so the preferences are left unset.
        if (c.orientation.isValid())
            dock.setPreferences({ { QStringLiteral("orientation"), c.orientation } });
        EXPECT_EQ(DockSlot::bottom(), c.bottom) << c.orientation.toString().toStdString();
        if (c.bottom)
            continue;
        dock.clearLog();
        // The refusal comes before anything is touched: no record, no write and no restart.
        EXPECT_EQ(failure([] { DockLease().acquire(); }), "Bitte das Apple-Dock unten platzieren.");
        EXPECT_EQ(record(), "none");
        EXPECT_TRUE(dock.log().isEmpty());
        EXPECT_EQ(dock.restarts(), 0);
    }
}

TEST(DockLeaseTest, ADomainThatCannotBeWrittenGetsItsValuesBack)
{
    TestEnv env;
    SimSystemDock& dock = simSystemDock();
    dock.setPreferences({ { autohide, false } });
    // The failure hits the acquire's own write but is over by the time the same call gives the
    // values back.
    dock.failSynchronize(1);
    EXPECT_EQ(failure([] { DockLease().acquire(); }), "Dock-Einstellungen nicht verfügbar.");
    // Given back, and the Dock restarted with them.
    EXPECT_EQ(dock.preferences(), (QVariantMap { { autohide, false } }));
    EXPECT_EQ(record(), "none");
    EXPECT_EQ(dock.restarts(), 1);

    // While restoring fails the record stays for a later call; the restart is made.
    DockLease lease;
    lease.acquire();
    dock.failSynchronize();
    lease.restore(true);
    // The record is the only copy of the user's values, so it may go only after a restore that
    // succeeded.
    EXPECT_EQ(record(), R"({"autohide":false})");
    // One restart from the failed acquire, one from the second acquire and one from the failing
    // restore.
    EXPECT_EQ(dock.restarts(), 3);
    dock.failSynchronize(0);
    // Synchronising works again, so the kept record is enough to finish the restore, here without
    // another restart.
    lease.restore(false);
    EXPECT_EQ(record(), "none");
    EXPECT_EQ(dock.preferences(), (QVariantMap { { autohide, false } }));
}

// Both the acquire's own restart and the explicit one find no process and pass without a failure,
// while the preferences are still written.
TEST(DockLeaseTest, WithoutADockProcessTheRestartDoesNothing)
{
    TestEnv env;
    SimSystemDock& dock = simSystemDock();
    dock.setProcess(std::nullopt);
    DockLease lease;
    lease.acquire();
    lease.restart();
    EXPECT_EQ(dock.restarts(), 0);
    EXPECT_EQ(dock.value(autohide), QVariant(true));
}

// Linux has no such Dock: the lease leaves the settings and the Dock alone.
TEST(DockLeaseTest, ADesktopWithoutASystemDockLeasesNothing)
{
    TestEnv env;
    platform().setBackend(Backend::Real);
    ASSERT_FALSE(systemDock().present());
    DockLease lease;
    // Acquiring passes silently without a system Dock, whereas pinning below throws.
    EXPECT_EQ(failure([&] { lease.acquire(); }), QString());
    EXPECT_EQ(record(), "none");
    lease.restore(true);
    // The placeholder cannot be written there, and says so.
    EXPECT_EQ(failure([] { DockSlot::change(true, true); }), "Dock konnte nicht angepasst werden.");
    EXPECT_FALSE(DockPrefs::dockPinned.value());
    platform().setBackend(Backend::Sim);
}

// Leaves the tile-data key out when there is no data. Entries written by DockSlot::change carry an
// empty dictionary instead, so the two forms are not equal as maps.
QVariantMap tile(const QString& type, const QVariantMap& data = {})
{
    QVariantMap entry { { QStringLiteral("tile-type"), type } };
    if (!data.isEmpty())
        entry.insert(QStringLiteral("tile-data"), data);
    return entry;
}

// The run as another program might have written it, with types only. It has seven tiles, which is
// where the ranges 0 to 7 and 2 to 9 come from.
QVariantList run()
{
    QVariantList tiles;
    for (const QString& type : DockSlot::group())
        tiles.append(tile(type));
    return tiles;
}

// Two ordinary tiles, so a run appended to them starts at index 2.
const QVariantList fixture { tile(QStringLiteral("file-tile")), tile(QStringLiteral("directory-tile")) };

// The run is found by its sequence of tile types, wherever it lies in the list. A range holds the
// first index and the one past the last: 2 + 7 = 9. No run and two runs both give nullopt, as
// neither names a single place.
TEST(DockSlotTest, TheOneRunOfSpacers)
{
    const QVariantMap stack = tile(QStringLiteral("directory-tile"));
    QVariantList decorated = run();
    // The fourth type of the run is spacer-tile, so this replacement keeps the sequence and only
    // adds data. The GUID added to the first tile must not hinder the match either.
    decorated[3] = tile(QStringLiteral("spacer-tile"), { { QStringLiteral("label"), QStringLiteral("x") } });
    QVariantMap extra = decorated[0].toMap();
    extra.insert(QStringLiteral("GUID"), 17);
    decorated[0] = extra;
    const struct {
        const char* name;
        QVariantList tiles;
        std::optional<TileRange> slot;
    } cases[] = {
        { "no run", fixture, std::nullopt },
        { "appended", fixture + run(), TileRange { 2, 9 } },
        { "twice", fixture + run() + run(), std::nullopt },
        { "alone", run(), TileRange { 0, 7 } },
        { "in the middle", fixture + run() + QVariantList { stack }, TileRange { 2, 9 } },
        { "extra keys and tile data count", fixture + decorated, TileRange { 2, 9 } },
        { "too short", run().mid(1), std::nullopt },
        { "empty", {}, std::nullopt },
        { "one spacer more", QVariantList { tile(QStringLiteral("spacer-tile")) } + run(), TileRange { 1, 8 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DockSlot::slot(c.tiles), c.slot) << c.name;
}

class PlaceholderTest : public ::testing::Test {
protected:
    // A missing key reads as an empty list.
    QVariantList others() { return dock.value(DockSlot::key).toList(); }

    // Must stay above dock: members are initialised in the order of declaration, and the
    // environment has to exist before the sim Dock is fetched.
    TestEnv env;
    SimSystemDock& dock = simSystemDock();
};

// The first argument of change says whether the run should be there, the second whether the Dock
// restarts after a write.
TEST_F(PlaceholderTest, AddingAppendsTheRunOnceAndRemovingTakesExactlyIt)
{
    dock.setPreferences({ { DockSlot::key, fixture } });
    DockSlot::change(true, true);
    EXPECT_EQ(DockSlot::slot(others()), TileRange({ 2, 9 }));
    // The written entries: the type and an empty dictionary of data.
    EXPECT_EQ(others().value(2).toMap(),
        (QVariantMap { { "tile-type", "small-spacer-tile" }, { "tile-data", QVariantMap() } }));
    EXPECT_TRUE(DockPrefs::dockPinned.value());
    EXPECT_EQ(dock.restarts(), 1);

    // Already the program's: nothing is written, nothing restarts.
    dock.clearLog();
    DockSlot::change(true, true);
    EXPECT_TRUE(dock.log().isEmpty());
    EXPECT_EQ(dock.restarts(), 1);

    // The user put another stack after the run: exactly the run goes.
    QVariantList moved = others();
    // The run is no longer at the end, so removing it by cutting off the last seven tiles would
    // take the wrong ones.
    moved.append(tile(QStringLiteral("directory-tile")));
    dock.setValue(DockSlot::key, moved);
    DockSlot::change(false, false);
    // The user's tiles come back as they were, without a tile-data key added to them.
    EXPECT_EQ(others(), fixture + QVariantList { tile(QStringLiteral("directory-tile")) });
    EXPECT_FALSE(DockPrefs::dockPinned.value());
    EXPECT_EQ(dock.restarts(), 1);
}

TEST_F(PlaceholderTest, AMissingListBecomesTheRunAlone)
{
    DockSlot::change(true, false);
    QVariantList written;
    // Spelled out instead of using run(), because tile() drops the empty dictionary that change
    // writes.
    for (const QString& type : DockSlot::group())
        written.append(QVariantMap { { "tile-type", type }, { "tile-data", QVariantMap() } });
    EXPECT_EQ(others(), written);
    EXPECT_EQ(DockSlot::slot(others()), TileRange({ 0, 7 }));
    EXPECT_EQ(dock.restarts(), 0);
}

// The run is in the list but the flag was never set, so it belongs to someone else. Pinning
// refuses to adopt it, and unpinning leaves the list alone and merely stores the flag as false.
TEST_F(PlaceholderTest, ARunThatIsNotTheProgramsIsLeftAlone)
{
    dock.setPreferences({ { DockSlot::key, fixture + run() } });
    EXPECT_EQ(failure([] { DockSlot::change(true, true); }), "Diese Platzhalterfolge wird bereits im Dock verwendet.");
    dock.clearLog();
    DockSlot::change(false, true);
    EXPECT_TRUE(dock.log().isEmpty());
    EXPECT_EQ(others(), fixture + run());
    EXPECT_FALSE(DockPrefs::dockPinned.value());
    EXPECT_TRUE(DockPrefs::dockPinned.present());
    EXPECT_EQ(dock.restarts(), 0);
}

// Two runs must raise a failure here although slot() answers them with nullopt just like no run at
// all; otherwise a third would be appended.
TEST(PlaceholderFailureTest, FailuresChangeNothing)
{
    const struct {
        const char* name;
        QVariantMap preferences;
        // Serves as both the flag's starting value and the value expected after the failure.
        bool pinned;
        int failSync;
        QString message;
    } cases[] = {
        { "twice in the list", { { DockSlot::key, fixture + run() + run() } }, false, 0,
            "Platz im Dock nicht eindeutig." },
        { "not at the bottom", { { QStringLiteral("orientation"), QStringLiteral("left") } }, false, 0,
            "Zum Anheften das Dock unten positionieren." },
        { "no list", { { DockSlot::key, QStringLiteral("kaputt") } }, false, 0, "Dock-Einträge sind nicht lesbar." },
        { "a list of texts", { { DockSlot::key, QVariantList { QStringLiteral("a") } } }, false, 0,
            "Dock-Einträge sind nicht lesbar." },
        // The first synchronisation is the list's read, the second the write's.
        { "not written", {}, false, 2, "Dock konnte nicht angepasst werden." },
    };
    for (const auto& c : cases) {
        TestEnv env;
        SimSystemDock& sim = simSystemDock();
        sim.setPreferences(c.preferences);
        DockPrefs::dockPinned.set(c.pinned);
        // Set last, so that the preparation above is done before any synchronisation fails.
        sim.failSynchronize(c.failSync);
        EXPECT_EQ(failure([] { DockSlot::change(true, true); }), c.message) << c.name;
        EXPECT_EQ(DockPrefs::dockPinned.value(), c.pinned) << c.name;
        EXPECT_EQ(sim.restarts(), 0) << c.name;
        // The row with a failing synchronisation is checked by message, flag and restart count
        // only.
        if (c.failSync == 0) {
            EXPECT_EQ(sim.preferences(), c.preferences) << c.name;
        }
    }
}

} // namespace
