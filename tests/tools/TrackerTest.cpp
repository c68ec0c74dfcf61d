// The time tracker: counting a window while it is in front or a free timer on its
// own timer, pausing, the history in its stored form, and the clock's text.
#include "tools/Tracker.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/SimWorkspace.h"
#include "support/TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {
class TrackerTest : public ::testing::Test {
protected:
    TestEnv env;
};

RunningApp application(qint32 pid, const QString& name)
{
    RunningApp app;
    app.pid = pid;
    app.name = name;
    app.active = true;
    return app;
}
} // namespace

TEST_F(TrackerTest, AWindowCountsOnlyWhileItIsInFront)
{
    Tracker tracker(pref());
    const TrackWindow browser { 1, 2, "Browser" };
    tracker.begin(browser, false);
    EXPECT_FALSE(tracker.counting) << "a window counts from the first sample that finds it in front";
    tracker.sample(10, browser);
    EXPECT_TRUE(tracker.counting);
    // Another window of the same application stops the count; a new title does not.
    tracker.sample(14, TrackWindow { 1, 3, "Browser" });
    tracker.sample(20, TrackWindow { 1, 3, "Browser" });
    EXPECT_EQ(tracker.seconds, 4);
    EXPECT_FALSE(tracker.counting);
    tracker.sample(21, TrackWindow { 1, 2, "Browser – Neuer Titel" });
    tracker.sample(22.5, TrackWindow { 1, 2, "Browser – Neuer Titel" });
    EXPECT_EQ(tracker.seconds, 5.5);
    // A clock that went back adds nothing.
    tracker.sample(21, browser);
    EXPECT_EQ(tracker.seconds, 5.5);
}

TEST_F(TrackerTest, AFreeTimerCountsOnItsOwnTimerAndPauses)
{
    Tracker tracker(pref());
    int calls = 0;
    tracker.changed = [&calls] { ++calls; };
    tracker.begin(std::nullopt, true);
    EXPECT_TRUE(tracker.counting);
    EXPECT_EQ(calls, 1);
    env.clock().advance(3);
    EXPECT_EQ(tracker.seconds, 3);
    EXPECT_EQ(calls, 4) << "once per whole second";

    tracker.pause();
    EXPECT_FALSE(tracker.counting);
    env.clock().advance(5);
    EXPECT_EQ(tracker.seconds, 3);
    tracker.pause();
    env.clock().advance(2);
    EXPECT_EQ(tracker.seconds, 5);

    // A second begin while timing changes nothing.
    const QDateTime started = *tracker.start;
    tracker.begin(TrackWindow { 1, 2, "Browser" }, true);
    EXPECT_EQ(*tracker.start, started);
    EXPECT_FALSE(tracker.target);

    tracker.finish();
    EXPECT_FALSE(tracker.start);
    EXPECT_EQ(tracker.seconds, 5) << "the finished value stays until the next begin";
    env.clock().advance(10);
    EXPECT_EQ(env.clock().pending(), 0) << "the timer is gone";
}

TEST_F(TrackerTest, FinishStoresTheHistoryInItsFormat)
{
    {
        Tracker tracker(pref());
        tracker.begin(TrackWindow { 1, 42, "Terminal – ~/projekt" }, false);
        tracker.sample(1, TrackWindow { 1, 42, "Terminal" });
        tracker.sample(91.5, TrackWindow { 1, 42, "Terminal" });
        const QDateTime started = *tracker.start;
        tracker.finish();

        const QJsonArray stored = QJsonDocument::fromJson(pref().data("timeHistory")).array();
        ASSERT_EQ(stored.size(), 1);
        const QJsonObject record = stored.first().toObject();
        EXPECT_EQ(record.value("label").toString(), "Terminal – ~/projekt · #42");
        EXPECT_EQ(record.value("seconds").toDouble(), 90.5);
        // Seconds since 1 January 2001 UTC, as a number.
        ASSERT_TRUE(record.value("start").isDouble());
        const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        EXPECT_NEAR(record.value("start").toDouble(), reference.msecsTo(started) / 1000.0, 0.001);
    }
    Tracker again(pref());
    ASSERT_EQ(again.history.size(), 1);
    EXPECT_EQ(again.history[0].label, "Terminal – ~/projekt · #42");
    EXPECT_EQ(again.history[0].seconds, 90.5);

    again.clear();
    EXPECT_TRUE(Tracker(pref()).history.isEmpty());
}

TEST_F(TrackerTest, TheHistoryKeepsTheNewestHundred)
{
    Tracker tracker(pref());
    for (int i = 0; i < 101; ++i) {
        tracker.begin(std::nullopt, false);
        tracker.sample(i + 1.0, std::nullopt);
        tracker.finish();
    }
    ASSERT_EQ(tracker.history.size(), 100);
    EXPECT_EQ(tracker.history.first().label, "Freier Timer");
    EXPECT_EQ(Tracker(pref()).history.size(), 100);
}

TEST_F(TrackerTest, ATickFollowsTheFrontWindowOfTheTrackedApplication)
{
    simWorkspace().addApp(application(7, "Terminal"));
    simWindowServer().addWindow(7, 42, "~/projekt", QRectF(0, 0, 600, 400));
    const QList<TrackWindow> windows = TrackWindow::list(true);
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.first(), (TrackWindow { 7, 42, "Terminal – ~/projekt" }));

    Tracker tracker(pref());
    tracker.begin(windows.first(), true);
    env.clock().advance(0.5);
    EXPECT_TRUE(tracker.counting);
    env.clock().advance(2);
    EXPECT_EQ(tracker.seconds, 2);
    // Another application in front: the count stops.
    simWorkspace().addApp(application(8, "Mail"));
    simWorkspace().activate(8);
    env.clock().advance(2);
    EXPECT_FALSE(tracker.counting);
    EXPECT_EQ(tracker.seconds, 2.5);
}

TEST(TrackerDisplay, HoursMinutesSeconds)
{
    EXPECT_EQ(Tracker::display(3671), "01:01:11");
    EXPECT_EQ(Tracker::display(0), "00:00:00");
    EXPECT_EQ(Tracker::display(59.9), "00:00:59");
    EXPECT_EQ(Tracker::display(360000), "100:00:00");
}

TEST_F(TrackerTest, AnUnreadableHistoryIsKeptAsideBeforeItIsWrittenOver)
{
    struct Case {
        const char* name;
        std::function<void()> store;
        QByteArray kept;
    };
    const QByteArray broken = "[{\"label\":\"Alt\",\"start\":1}"; // not valid JSON
    const QByteArray missing = "[{\"label\":\"Alt\",\"start\":1}]"; // no "seconds"
    const Case cases[] = {
        { "invalid JSON", [&] { pref().setData("timeHistory", broken); }, broken },
        { "a record without seconds", [&] { pref().setData("timeHistory", missing); }, missing },
        { "another type", [] { pref().setString("timeHistory", "Text"); }, "[\"Text\"]" },
    };
    for (const Case& c : cases) {
        pref().remove("timeHistoryUnreadable");
        c.store();
        Tracker tracker(pref());
        EXPECT_TRUE(tracker.history.isEmpty()) << c.name;
        EXPECT_FALSE(pref().contains("timeHistoryUnreadable")) << "nothing is written before a finish";
        tracker.begin(std::nullopt, false);
        tracker.finish();
        EXPECT_EQ(pref().data("timeHistoryUnreadable"), c.kept) << c.name;
        EXPECT_EQ(Tracker(pref()).history.size(), 1) << c.name;
        // Only once: the next finish keeps what was kept.
        tracker.begin(std::nullopt, false);
        tracker.finish();
        EXPECT_EQ(pref().data("timeHistoryUnreadable"), c.kept) << c.name;
        tracker.clear();
        EXPECT_FALSE(pref().contains("timeHistoryUnreadable")) << "clearing deletes every stored time";
    }
}
