#include "PanelFixture.h"

#include "agents/ConversationBook.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "tools/Tracker.h"

namespace {

class ModelState : public PanelTest { };

TEST_F(ModelState, StartsOnTheStartPage)
{
    struct Case {
        const char* field;
        QString actual;
        QString expected;
    };
    const Case cases[] = {
        { "route", m().route(), "" },
        { "query", m().query(), "" },
        { "filter", m().filter(), "Alles" },
        { "calendarText", m().calendarText(), "Kalender verbinden" },
        { "preferencesTab", m().preferencesTab(), "Allgemein" },
        { "barWidth", QString::number(m().barWidth()), "300" },
        { "selected", QString::number(m().selected()), "0" },
        { "actionIndex", QString::number(m().actionIndex()), "0" },
        { "shortcut", QString::number(m().shortcut()), "0" },
        { "fileCount", QString::number(m().fileCount()), "0" },
        { "history", QString::number(m().history->size()), "0" },
        { "jobs", QString::number(m().jobs->size()), "0" },
        { "notice", m().notice(), "" },
        { "message", m().message(), "" },
        { "slackStatus", m().slackStatus(), "" },
        { "navigationTitle", m().navigationTitle(), "Start" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.field;

    const bool flags[] = { m().actionOpen(), m().pinned(), m().dockInput(), m().loading(), m().scanning(),
        m().storeOpen(), m().listener, m().loadedChats, m().screenAsleep };
    for (bool flag : flags)
        EXPECT_FALSE(flag);
    EXPECT_TRUE(m().homeView());
    EXPECT_TRUE(m().normal());
    EXPECT_TRUE(m().ready());
    EXPECT_FALSE(m().activeTool);
    EXPECT_FALSE(m().submit);
    EXPECT_FALSE(m().lastCalendar.isValid()) << "the last calendar read lies in the distant past";
    EXPECT_FALSE(m().generation.isNull());
    EXPECT_NE(m().generation, m().searchID);
    EXPECT_NE(m().searchID, m().profilesID);
    // The model starts nothing by itself.
    EXPECT_EQ(env.clock().pending(), 0);
    EXPECT_TRUE(m().conversations->list.isEmpty());
    EXPECT_TRUE(m().tracker->history.isEmpty());
}

TEST_F(ModelState, HiddenCalendarsComeFromTheSetting)
{
    struct Case {
        std::optional<QStringList> stored;
        QSet<QString> expected;
    };
    const Case cases[] = {
        { std::nullopt, {} },
        { QStringList {}, {} },
        { QStringList { "a", "b", "a", "b", "c" }, { "a", "b", "c" } },
    };
    for (const auto& c : cases) {
        if (c.stored)
            pref().setStringList("hiddenCalendars", *c.stored);
        else
            pref().remove("hiddenCalendars");
        Model fresh;
        EXPECT_EQ(fresh.hiddenCalendars(), c.expected);
    }
}

TEST_F(ModelState, TrackerReadsItsHistoryAtCreation)
{
    // "start" counts seconds from 1 January 2001 UTC: 800000000 is 2026-05-09 06:13:20.
    pref().setData("timeHistory", R"([{"label":"Mail","start":800000000.5,"seconds":90.25,"extra":1}])");
    Model fresh;
    ASSERT_EQ(fresh.tracker->history.size(), 1);
    EXPECT_EQ(fresh.tracker->history[0].label, "Mail");
    EXPECT_EQ(fresh.tracker->history[0].seconds, 90.25);
    EXPECT_EQ(fresh.tracker->history[0].start, QDateTime(QDate(2026, 5, 9), QTime(6, 13, 20, 500), Qt::UTC));
}

TEST_F(ModelState, AnUnreadableTrackerHistoryIsAnEmptyOne)
{
    const char* unreadable[] = {
        "{",
        R"({"label":"Mail"})",
        // One record with the start as text makes the whole list unreadable.
        R"([{"label":"A","start":1,"seconds":2},{"label":"Mail","start":"2026-01-02T10:00:00","seconds":90}])",
        R"([{"label":"A","seconds":2}])",
    };
    for (const char* data : unreadable) {
        pref().setData("timeHistory", data);
        Model fresh;
        EXPECT_TRUE(fresh.tracker->history.isEmpty()) << data;
    }
    // The history is data; the same JSON as text is not read.
    pref().setString("timeHistory", R"([{"label":"A","start":1,"seconds":2}])");
    Model fresh;
    EXPECT_TRUE(fresh.tracker->history.isEmpty());
}

TEST_F(ModelState, EveryQueryAssignmentResetsSelectionMirrorsAndSearches)
{
    struct Case {
        const char* first;
        const char* second;
    };
    // The same text twice still has every side effect.
    const Case cases[] = { { "abc", "abd" }, { "abc", "abc" }, { "", "" } };
    for (const auto& c : cases) {
        m().query = QString(c.first);
        m().selected = 4;
        const QUuid before = m().searchID;
        serviceCalls.listen();
        m().query = QString(c.second);
        const QStringList calls = serviceCalls.take();
        EXPECT_EQ(m().query(), c.second);
        EXPECT_EQ(m().selected(), 0) << c.first << " → " << c.second;
        EXPECT_EQ(calls, QStringList { "ShelfController.updateQuery" }) << c.second;
        EXPECT_NE(m().searchID, before) << "a new search starts for " << c.second;
    }
}

TEST_F(ModelState, PublishedFieldsAnnounceEveryAssignment)
{
    struct Counter {
        int n = 0;
        int count() const { return n; }
        void clear() { n = 0; }
    } spy;
    QObject::connect(model.get(), &Model::changed, [&spy] { ++spy.n; });
    m().notice = QString("x");
    m().notice = QString("x");
    m().loading = true;
    m().history.edit([](QList<NavigationPage>&) {});
    EXPECT_EQ(spy.count(), 4);
    spy.clear();
    m().error = "plain"; // a plain field announces nothing by itself
    EXPECT_EQ(spy.count(), 0);
    m().announce();
    EXPECT_EQ(spy.count(), 1);
}

} // namespace

namespace {
TEST_F(ModelState, FeatureObjectsComeIntoBeingInOrder)
{
    serviceCalls.listen();
    Model fresh;
    fakes.noteQueue(fresh);
    EXPECT_EQ(serviceCalls.take(),
        (QStringList { "ConversationBook", "CanvasDesktop", "CanvasController", "TilingSession", "VoiceController",
            "FanSession", "KeyboardCleaner", "QuickTools", "SlackConnection", "MailInbox", "CalendarStore", "Tracker",
            "QuarnUpdates", "OperationQueue local.delvane.file-search" }));
}
} // namespace
