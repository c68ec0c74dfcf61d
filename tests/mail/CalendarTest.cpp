// The calendar over a folder of .ics files: what is listed, the merge, the links,
// the time texts and when it reads again.
#include "panel/PanelFixture.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "mail/CalendarStore.h"
#include "support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

namespace {

// Monday 2 March 2026, 10:00 here.
const QDateTime monday(QDate(2026, 3, 2), QTime(10, 0));

QDateTime at(int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second));
}

class Calendar : public PanelTest {
protected:
    void SetUp() override
    {
        folder = env.path("Kalender");
        QDir().mkpath(folder);
        pref().setString("calendarFolder", folder);
        pref().setBoolean("calendar", true);
        clock = monday;
        m().events->now = [this] { return clock; };
    }

    void write(const QString& name, const QByteArray& events, const QByteArray& head = {})
    {
        QDir().mkpath(QFileInfo(folder + "/" + name).absolutePath());
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + head + events + "END:VCALENDAR\r\n");
    }

    static QByteArray event(const QByteArray& lines)
    {
        return "BEGIN:VEVENT\r\n" + QByteArray(lines).replace("\n", "\r\n") + "END:VEVENT\r\n";
    }

    QString folder;
    QDateTime clock;
};

QString iso(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODate);
}

TEST_F(Calendar, ReadsTheFixtureFilesWithRecurrencesExpanded)
{
    write("work.ics",
        event("UID:standup\nSUMMARY:Standup\nDTSTART:20260227T093000\nDTEND:20260227T094500\n"
              "RRULE:FREQ=DAILY;COUNT=10\nEXDATE:20260303T093000\n")
            + event("UID:urlaub\nSUMMARY:Urlaub\nDTSTART;VALUE=DATE:20260303\nDTEND;VALUE=DATE:20260304\n")
            + event(
                "UID:abgesagt\nSUMMARY:Abgesagt\nSTATUS:CANCELLED\nDTSTART:20260303T140000\nDTEND:20260303T150000\n")
            + event("UID:vorbei\nSUMMARY:Vorbei\nDTSTART:20260302T080000\nDTEND:20260302T090000\n")
            + event("UID:planung\nSUMMARY:Planung\nDTSTART:20260302T095000\nDTEND:20260302T103000\n"
                    "DESCRIPTION:Einwahl: <https://acme.webex.com/meet/jo> oder Telefon\n")
            + event("UID:review\nSUMMARY:Review\nDTSTART;TZID=Europe/Berlin:20260302T150000\n"
                    "DTEND;TZID=Europe/Berlin:20260302T160000\nLOCATION:HTTPS://US02WEB.ZOOM.US/j/123?pwd=x\n")
            + event("UID:ohne\nDTSTART:20260305T120000Z\nDTEND:20260305T123000Z\nURL:https://meet.google.com/"
                    "abc-defg-hij\n")
            + event("UID:spaet\nSUMMARY:Zu spät\nDTSTART:20260310T090000\nDTEND:20260310T100000\n")
            + event("UID:jour\nSUMMARY:Jour fixe\nDTSTART:20260303T110000\nDTEND:20260303T113000\nRRULE:FREQ=WEEKLY\n")
            + event("UID:jour\nSUMMARY:Jour fixe (verschoben)\nRECURRENCE-ID:20260303T110000\n"
                    "DTSTART:20260303T130000\nDTEND:20260303T133000\n"));
    write("Privat/familie.ics", event("UID:f1\nSUMMARY:standup\nDTSTART:20260304T093030\nDTEND:20260304T094000\n"),
        "X-WR-CALNAME:Familie\r\n");

    m().refreshCalendar(false, false);

    const QDateTime berlin(QDate(2026, 3, 2), QTime(15, 0), QTimeZone("Europe/Berlin"));
    const QDateTime utcNoon(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC);
    struct Expected {
        QString title;
        QDateTime start;
        QString source;
        QString url;
    };
    QList<Expected> expected {
        { "Planung", at(2, 9, 50), "work", "https://acme.webex.com/meet/jo" },
        { "Review", berlin, "work", "https://us02web.zoom.us/j/123?pwd=x" },
        { "Jour fixe (verschoben)", at(3, 13), "work", "-" },
        { "Standup", at(4, 9, 30), "work", "-" },
        { "Standup", at(5, 9, 30), "work", "-" },
        { "Termin", utcNoon, "work", "https://meet.google.com/abc-defg-hij" },
        { "Standup", at(6, 9, 30), "work", "-" },
        { "Standup", at(7, 9, 30), "work", "-" },
        { "Standup", at(8, 9, 30), "work", "-" },
    };
    std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.start < b.start; });
    QStringList wanted;
    for (const Expected& e : expected)
        wanted << e.title + " " + iso(e.start) + " " + e.source + " " + e.url;
    QStringList got;
    for (const Meeting& meeting : m().meetings())
        got << meeting.title + " " + iso(meeting.start) + " " + meeting.source + " "
                + (meeting.url ? meeting.url->toString() : QString("-"));
    EXPECT_EQ(got, wanted) << "the family's standup 30 s later joins the first";

    ASSERT_EQ(m().calendars().size(), 2);
    EXPECT_EQ(m().calendars()[0], (CalendarInfo { "work.ics", "work", "Kalender" }));
    EXPECT_EQ(m().calendars()[1], (CalendarInfo { "Privat/familie.ics", "Familie", "Privat" }));
    EXPECT_EQ(m().meetings().first().time(monday), "Jetzt · bis 10:30");
    EXPECT_EQ(m().meetings().first().target, QUrl("ical://ekevent/planung"));
    EXPECT_EQ(m().calendarText(), "Keine Termine in den nächsten 7 Tagen");
}

TEST_F(Calendar, HiddenCalendarsAndTheSwitch)
{
    write("a.ics", event("UID:a\nSUMMARY:Eins\nDTSTART:20260302T120000\nDTEND:20260302T130000\n"));
    m().refreshCalendar(false, false);
    ASSERT_EQ(m().meetings().size(), 1);

    m().events->toggle(m(), "a.ics");
    EXPECT_TRUE(m().meetings().isEmpty());
    EXPECT_EQ(m().calendars().size(), 1) << "a hidden calendar stays listed";
    EXPECT_EQ(m().calendarText(), "Keine Termine in den nächsten 7 Tagen");
    EXPECT_EQ(pref().stringList("hiddenCalendars"), QStringList { "a.ics" });
    m().events->toggle(m(), "a.ics");
    EXPECT_EQ(m().meetings().size(), 1);
    EXPECT_TRUE(pref().stringList("hiddenCalendars").isEmpty());

    pref().setBoolean("calendar", false);
    m().refreshCalendar(false, false);
    EXPECT_TRUE(m().meetings().isEmpty());
    EXPECT_TRUE(m().calendars().isEmpty());
    EXPECT_EQ(m().calendarText(), "Kalender verbinden");
}

TEST_F(Calendar, AskingNeedsAReadableFolder)
{
    pref().setBoolean("calendar", false);
    pref().setString("calendarFolder", env.path("fehlt"));
    m().refreshCalendar(true, false);
    EXPECT_TRUE(m().settingsError().startsWith("Kalenderordner")) << m().settingsError().toStdString();
    EXPECT_FALSE(pref().boolean("calendar"));

    pref().setString("calendarFolder", folder);
    m().settingsError = QString();
    m().refreshCalendar(true, false);
    EXPECT_TRUE(pref().boolean("calendar"));
    EXPECT_TRUE(m().settingsError().isEmpty());
}

// libical comes with a module of its own: without it the calendar is empty and
// says why, and the next read after its return finds the events again.
TEST_F(Calendar, WithoutItsModuleTheCalendarSaysWhy)
{
    write("a.ics", event("UID:a\nSUMMARY:Planung\nDTSTART:20260302T120000\nDTEND:20260302T130000\n"));
    {
        QDir().mkpath(env.path("no-modules"));
        const ScopedEnv modules("DELVANE_MODULES", env.path("no-modules").toLocal8Bit());
        m().refreshCalendar(false, false);
        EXPECT_TRUE(m().meetings().isEmpty());
        EXPECT_EQ(m().settingsError(),
            QStringLiteral(
                "Kalender nicht verfügbar: Das Modul „delvane-calendar“ fehlt oder lässt sich nicht laden."));
    }
    m().settingsError = QString();
    m().refreshCalendar(false, false);
    ASSERT_EQ(m().meetings().size(), 1);
    EXPECT_EQ(m().meetings()[0].title, "Planung");
}

// Within 110 s of the last full read an ended meeting goes without reading the
// folder; after that the folder is read again.
TEST_F(Calendar, ReadsAgainOnlyAfter110Seconds)
{
    write("a.ics", event("UID:a\nSUMMARY:Kurz\nDTSTART:20260302T095900\nDTEND:20260302T100100\n"));
    m().refreshCalendar(false, false);
    ASSERT_EQ(m().meetings().size(), 1);
    write("a.ics",
        event("UID:a\nSUMMARY:Kurz\nDTSTART:20260302T095900\nDTEND:20260302T100100\n")
            + event("UID:b\nSUMMARY:Neu\nDTSTART:20260302T120000\nDTEND:20260302T130000\n"));

    clock = monday.addSecs(100);
    m().refreshIfNeeded();
    EXPECT_TRUE(m().meetings().isEmpty()) << "the ended meeting goes, the new file is not read yet";
    clock = monday.addSecs(110);
    m().refreshIfNeeded();
    EXPECT_TRUE(m().meetings().isEmpty());
    clock = monday.addSecs(111);
    m().refreshIfNeeded();
    ASSERT_EQ(m().meetings().size(), 1);
    EXPECT_EQ(m().meetings()[0].title, "Neu");
}

// A changed file reaches the list through the watcher and the one-second wait.
TEST_F(Calendar, FollowsTheFolder)
{
    m().installRefreshHooks();
    write("a.ics", event("UID:a\nSUMMARY:Eins\nDTSTART:20260302T120000\nDTEND:20260302T130000\n"));
    m().refreshCalendar(false, false);
    ASSERT_EQ(m().meetings().size(), 1);
    int changes = 0;
    QObject::connect(m().events.get(), &CalendarStore::changed, [&changes] { ++changes; });
    write("b.ics", event("UID:b\nSUMMARY:Zwei\nDTSTART:20260302T140000\nDTEND:20260302T150000\n"));
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    EXPECT_EQ(m().meetings().size(), 1) << "not before the wait";
    env.clock().advance(1.0);
    EXPECT_EQ(m().meetings().size(), 2);
}

TEST_F(Calendar, OpensOnlyWebLinks)
{
    Meeting meeting;
    meeting.url = QUrl("file:///etc/passwd");
    m().openMeeting(meeting);
    meeting.url = QUrl("https://meet.google.com/x");
    m().openMeeting(meeting);
    EXPECT_EQ(workspaceCalls(), (QStringList { "openFile " + folder, "openURL https://meet.google.com/x" }));
}

TEST(VideoLink, FindsTheFiveServices)
{
    const std::pair<const char*, const char*> cases[] = {
        { "https://meet.google.com/abc-defg-hij", "https://meet.google.com/abc-defg-hij" },
        { "Ort: https://zoom.us/j/1 und mehr", "https://zoom.us/j/1" },
        { "https://us02web.zoom.us/j/1?pwd=a", "https://us02web.zoom.us/j/1?pwd=a" },
        { "<https://teams.microsoft.com/l/meetup-join/x>", "https://teams.microsoft.com/l/meetup-join/x" },
        { "\"https://teams.live.com/meet/9\"", "https://teams.live.com/meet/9" },
        { "https://acme.webex.com/meet/jo", "https://acme.webex.com/meet/jo" },
        { "HTTPS://MEET.GOOGLE.COM/ABC", "https://meet.google.com/ABC" },
        { "https://webex.com/meet/jo", "" },
        { "http://meet.google.com/abc", "" },
        { "https://meet.google.com/", "" },
        { "https://evil.com/?u=https://zoom.us/j/1", "https://zoom.us/j/1" },
        { "https://zoom.us.evil.com/j/1", "" },
    };
    for (const auto& [text, link] : cases) {
        const std::optional<QUrl> found = CalendarStore::videoLink(QString::fromUtf8(text));
        EXPECT_EQ(found ? found->toString() : QString(), QString::fromUtf8(link)) << text;
    }
}

Meeting meeting(const QString& title, const QDateTime& start, const char* url = nullptr, const QString& source = "A")
{
    Meeting m;
    m.identifier = title + source;
    m.title = title;
    m.start = start;
    m.end = start.addSecs(1800);
    m.source = source;
    if (url)
        m.url = QUrl(url);
    return m;
}

TEST(CalendarMerge, JoinsDuplicates)
{
    const QDateTime noon = at(2, 12);
    struct Case {
        const char* name;
        QList<Meeting> events;
        QStringList kept; // title, source, link
    } cases[] = {
        { "case only, 30 s apart", { meeting("Sync", noon), meeting("SYNC", noon.addSecs(30), nullptr, "B") },
            { "Sync A -" } },
        { "60 s apart", { meeting("Sync", noon), meeting("sync", noon.addSecs(60), nullptr, "B") },
            { "Sync A -", "sync B -" } },
        { "same link", { meeting("Eins", noon, "https://zoom.us/j/1"), meeting("Zwei", noon, "https://zoom.us/j/1") },
            { "Eins A https://zoom.us/j/1" } },
        { "other links", { meeting("Eins", noon, "https://zoom.us/j/1"), meeting("Zwei", noon, "https://zoom.us/j/2") },
            { "Eins A https://zoom.us/j/1", "Zwei A https://zoom.us/j/2" } },
        { "a link on one only", { meeting("Eins", noon), meeting("Zwei", noon, "https://zoom.us/j/2") },
            { "Eins A -", "Zwei A https://zoom.us/j/2" } },
        { "the later one's link", { meeting("Sync", noon), meeting("sync", noon, "https://zoom.us/j/3", "B") },
            { "Sync A https://zoom.us/j/3" } },
        { "the first one's link stays",
            { meeting("Sync", noon, "https://zoom.us/j/1"), meeting("sync", noon, "https://zoom.us/j/3", "B") },
            { "Sync A https://zoom.us/j/1" } },
        { "ended and too far", { meeting("Alt", monday.addSecs(-1800)), meeting("Fern", monday.addSecs(604800)) }, {} },
        { "start order, ties as read",
            { meeting("C", at(3, 9)), meeting("A", noon), meeting("B", noon.addSecs(5 * 60)) },
            { "A A -", "B A -", "C A -" } },
    };
    for (const Case& c : cases) {
        const QList<Meeting> result = CalendarStore::merged(c.events, monday);
        QStringList kept;
        for (const Meeting& m : result)
            kept << m.title + " " + m.source + " " + (m.url ? m.url->toString() : QString("-"));
        EXPECT_EQ(kept, c.kept) << c.name;
    }
    const QList<Meeting> joined
        = CalendarStore::merged({ meeting("Sync", noon), meeting("sync", noon, "https://zoom.us/j/3", "B") }, monday);
    EXPECT_NE(joined[0].identifier, "SyncA") << "the joined meeting is a new record";
}

TEST(MeetingTime, GermanTexts)
{
    struct Case {
        QDateTime start;
        QDateTime end;
        const char* text;
    } cases[] = {
        { monday.addSecs(-600), monday.addSecs(1200), "Jetzt · bis 10:20" },
        { monday, monday.addSecs(60), "Jetzt · bis 10:01" },
        { at(2, 18, 5), at(2, 19), "Heute 18:05" },
        { at(2, 8), at(2, 9), "Heute 08:00" },
        { at(3, 0, 0), at(3, 1), "Morgen 00:00" },
        { at(4, 9, 30), at(4, 10), "Mi. 04.03. 09:30" },
    };
    for (const Case& c : cases) {
        Meeting meeting;
        meeting.start = c.start;
        meeting.end = c.end;
        EXPECT_EQ(meeting.time(monday), QString::fromUtf8(c.text)) << c.text;
    }
}

} // namespace
