// The time tracker's page: the start rows, the window rows and the permission
// row while idle, pause and stop while timing, the history, and the filter.
#include "panel/PanelFixture.h"

#include "platform/sim/SimScreenCapture.h"
#include "platform/sim/SimWindowServer.h"
#include "tools/Tracker.h"
#include "windows/PreviewAccess.h"

namespace {

class TrackerPage : public PanelTest {
protected:
    void SetUp() override
    {
        RunningApp browser;
        browser.pid = 7;
        browser.name = "Browser";
        simWorkspace().addApp(browser);
        simWindowServer().addWindow(7, 42, "Fenster der Suche", QRectF(0, 0, 800, 600));
        simWindowServer().addWindow(7, 420, "Notizen", QRectF(0, 0, 800, 600));
        simWindowServer().addWindow(7, 9, "Post", QRectF(0, 0, 800, 600));
        simScreenCapture().setPreflight(true);
        Tracker& tracker = *m().tracker;
        for (const char* label : { "Freier Timer", "Browser – Post · #9" }) {
            tracker.history.prepend({ QString::fromUtf8(label), QDateTime::currentDateTime(), 3671 });
        }
    }
    QStringList lines(const QString& filter)
    {
        QStringList list;
        for (const Row& row : m().trackRows(filter))
            list << row.title + "|" + row.tag;
        return list;
    }
};

TEST_F(TrackerPage, FiltersWhileIdle)
{
    m().go("track");
    EXPECT_EQ(lines(""),
        (QStringList { "Freien Timer starten|Allgemein", "Browser – Fenster der Suche|#42", "Browser – Notizen|#420",
            "Browser – Post|#9", "Browser – Post · #9|01:01:11", "Freier Timer|01:01:11" }));
    EXPECT_EQ(lines("  fenster "), QStringList { "Browser – Fenster der Suche|#42" });
    EXPECT_EQ(lines("#42"), (QStringList { "Browser – Fenster der Suche|#42", "Browser – Notizen|#420" }));
    EXPECT_EQ(lines("timer"), (QStringList { "Freien Timer starten|Allgemein", "Freier Timer|01:01:11" }));
    EXPECT_EQ(lines("#9"), (QStringList { "Browser – Post|#9", "Browser – Post · #9|01:01:11" }));

    const QList<Row> rows = m().trackRows("");
    EXPECT_EQ(rows[0].sub, "Läuft bis zur Pause oder bis du ihn stoppst");
    EXPECT_EQ(rows[1].icon, "macwindow");
    EXPECT_EQ(rows[1].sub, "Zählt nur im Vordergrund · ⌘ R aktualisiert die Liste");
    EXPECT_EQ(rows[4].icon, "clock.arrow.circlepath");
    EXPECT_TRUE(rows[4].sub.startsWith("Verlauf · "));
}

TEST_F(TrackerPage, ThePermissionRowWhileTitlesAreNotAllowed)
{
    simScreenCapture().setPreflight(false);
    m().go("track");
    QList<Row> rows = m().trackRows("");
    ASSERT_TRUE(
        std::any_of(rows.begin(), rows.end(), [](const Row& row) { return row.title == "Fenstertitel freigeben …"; }));
    const Row permission = *std::find_if(rows.begin(), rows.end(), [](const Row& row) { return row.icon == "lock"; });
    EXPECT_EQ(permission.sub, "Optional über macOS-Bildschirmaufnahme · Delvane zeichnet nichts auf");
    EXPECT_TRUE(permission.tag.isEmpty());
    for (const char* filter : { "fenster", "#4" })
        for (const Row& row : m().trackRows(QString::fromLatin1(filter)))
            EXPECT_NE(row.icon, "lock") << filter;
}

TEST_F(TrackerPage, StartingAWindowTimingClosesThePanel)
{
    m().go("track");
    shell.calls.clear();
    m().trackRows("notizen").first().run();
    ASSERT_TRUE(m().tracker->start);
    EXPECT_EQ(m().tracker->target, (TrackWindow { 7, 420, "Browser – Notizen" }));
    EXPECT_TRUE(m().route().isEmpty());
    EXPECT_EQ(shell.calls.last(), "hide");

    // Timing: pause and stop stay whatever the filter; the history follows it.
    EXPECT_EQ(lines("post"),
        (QStringList { "Pausieren|00:00:00", "Stoppen und speichern|", "Browser – Post · #9|01:01:11" }));
    QList<Row> rows = m().trackRows("");
    EXPECT_EQ(rows[0].sub, "Browser – Notizen · #420 · Wartet auf Fenster");
    EXPECT_EQ(rows[1].sub, "Die letzten 100 Zeiten bleiben lokal verfügbar");
    rows[0].run();
    rows = m().trackRows("");
    EXPECT_EQ(rows[0].title, "Fortsetzen");
    EXPECT_EQ(rows[0].icon, "play.fill");
    EXPECT_EQ(rows[0].sub, "Browser – Notizen · #420 · Pausiert");

    rows[1].run();
    EXPECT_EQ(m().route(), "track");
    EXPECT_FALSE(m().tracker->start);
    rows = m().trackRows("");
    EXPECT_EQ(rows[0].title, "Freien Timer starten");
    EXPECT_EQ(rows[4].title, "Browser – Notizen · #420") << "the finished timing is the first history row";
}

TEST_F(TrackerPage, AFreeTimerRunsAndAHistoryRowShowsItsRecord)
{
    m().reset("", true, std::nullopt);
    m().query = QStringLiteral("/track timer");
    m().rows().first().run();
    ASSERT_TRUE(m().tracker->start);
    EXPECT_TRUE(m().tracker->counting);
    EXPECT_EQ(m().trackRows("")[0].sub, "Freier Timer · Läuft");

    const Row record = m().trackRows("post").last();
    record.run();
    EXPECT_EQ(m().route(), "Ergebnis");
    EXPECT_EQ(m().prompt(), "Zeiterfassung");
    const QStringList message = m().message().split('\n');
    ASSERT_EQ(message.size(), 3);
    EXPECT_EQ(message[0], "Browser – Post · #9");
    EXPECT_EQ(message[2], "01:01:11");
    EXPECT_EQ(record.sub, "Verlauf · " + message[1]);
}

} // namespace
