// The fan session with the real DelvaneFans on a simulated controller, run as the
// user for its status and through the sim administrator for a boost; the fan page.
#include "panel/PanelFixture.h"

#include "fans/SimSmc.h"
#include "platform/Screens.h"
#include "platform/sim/SimAdministrator.h"
#include "support/ScopedEnv.h"
#include "tools/FanSession.h"
#include "tools/QuickTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

TEST(FanReading, StatusLines)
{
    struct Case {
        const char* line;
        bool parses;
        bool automatic = false, boosted = false, recoverable = false;
    };
    const Case cases[] = {
        { "1 0 1200 5779 1230 0 2400 6241 2410", true, true, false, false },
        { "1 1 5700 5700 5700 1 5700 5700 5699", true, false, true, true },
        { "1 0 2300 5700 0 1 5700 5700 5700", true, false, false, true },
        { "1 1 3000 5700 4000 0 2300 5700 0", true, false, false, false },
        // 4 rpm away from the maximum is no longer the boost state.
        { "1 1 5700 5700 5704 1 5700 5700 5700", true, false, false, false },
        // Another model: never recoverable, but its modes still read.
        { "0 1 5700 5700 5700 1 5700 5700 5700", true, false, true, false },
        { "  1\t0 1200 5779 1230\n0 2400 6241 2410 ", true, true, false, false },
        { "1 0 1200 5779 1230 0 2400 6241", false },
        { "1 0 1200 5779 1230 0 2400 6241 2410 7", false },
        { "1 0 1200 1999 1230 0 2400 6241 2410", false },
        { "1 0 1200 5779 1230 0 2400 8001 2410", false },
        { "1 0 12001 5779 1230 0 2400 6241 2410", false },
        { "1 0 -1 5779 1230 0 2400 6241 2410", false },
        { "2 0 1200 5779 1230 0 2400 6241 2410", false },
        { "x 0 1200 5779 1230 0 2400 6241 2410", false },
        { "1 0 1200.5 5779 1230 0 2400 6241 2410", false },
        { "none", false },
        { "error", false },
    };
    for (const Case& c : cases) {
        const std::optional<FanReading> reading = FanReading::parse(QString::fromLatin1(c.line));
        ASSERT_EQ(bool(reading), c.parses) << c.line;
        if (!reading)
            continue;
        EXPECT_EQ(reading->automatic, c.automatic) << c.line;
        EXPECT_EQ(reading->boosted, c.boosted) << c.line;
        EXPECT_EQ(reading->recoverable, c.recoverable) << c.line;
    }
    const std::optional<FanReading> reading = FanReading::parse(QStringLiteral("0 0 1200 5779 1230 0 2400 6241 2410"));
    ASSERT_TRUE(reading);
    EXPECT_FALSE(reading->compatible);
    EXPECT_EQ(reading->rpm, (std::array<int, 2> { 1200, 2400 }));
    EXPECT_EQ(reading->maxima, (std::array<int, 2> { 5779, 6241 }));
}

// The real session in the hub, DelvaneFans beside the test program, and a
// simulated machine in a file.
class FanSessionTest : public PanelTest {
protected:
    void SetUp() override
    {
        TestRegistry::activate(TestRegistry::plugin("fans", { "fan" }));
        m().features->fans = makeOwned<FanSession>();
        table = env.path(QStringLiteral("smc.txt"));
        write(SimTable::twoFans());
        simAdministrator().setAvailable(true);
    }
    void TearDown() override
    {
        session().stop();
        waitUntil([this] { return !session().busy; }, 30);
    }
    FanSession& session() { return *m().features->fans; }
    void write(const SimTable& machine)
    {
        QFile file(table);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(machine.text()));
    }
    SimTable machine() { return SimSmc::open(table.toStdString())->table(); }
    bool read()
    {
        // Without a reading the page shows that one is under way until it comes.
        session().reading.reset();
        session().refresh(m());
        EXPECT_EQ(session().status, "Drehzahlen werden gelesen …");
        return waitUntil([&] { return session().status != "Drehzahlen werden gelesen …"; }, 20);
    }
    QString toasts()
    {
        QStringList list;
        for (const RecordingShell::Toast& toast : shell.toasts)
            list << toast.title + ": " + toast.info;
        return list.join('\n');
    }

    QString table;
    ScopedEnv platform { "DELVANE_SMC_TABLE", "" };
};

TEST_F(FanSessionTest, ReadsTheFansAndListsThePage)
{
    qputenv("DELVANE_SMC_TABLE", table.toUtf8());
    EXPECT_EQ(titles(m().fanRows()), QStringList { "Drehzahlen auslesen" });
    ASSERT_TRUE(read());
    ASSERT_TRUE(session().reading);
    EXPECT_EQ(titles(m().fanRows()),
        (QStringList { "Automatik", "Boost für 10 Minuten", "Boost für 30 Minuten", "Boost für 60 Minuten",
            "Lüfter 1 · 1200 U/min", "Lüfter 2 · 2400 U/min" }));
    EXPECT_EQ(m().fanRows()[5].sub, "Maximum 6241 U/min");

    // A machine without fans, and one the tool cannot read.
    SimTable none;
    none.set("FNum", "ui8 ", 0);
    write(none);
    ASSERT_TRUE(read());
    EXPECT_FALSE(session().reading);
    EXPECT_EQ(titles(m().fanRows()), QStringList { "Keine Lüfter erkannt" });
    QFile::remove(table);
    ASSERT_TRUE(read());
    EXPECT_EQ(titles(m().fanRows()), QStringList { "Keine kompatiblen Lüfterdaten verfügbar" });
}

TEST_F(FanSessionTest, PageRows)
{
    const auto reading = [](const char* line) { return FanReading::parse(QString::fromLatin1(line)); };
    struct Case {
        const char* line;
        const char* filter;
        bool busy;
        QStringList titles;
    };
    const QString fan1 = "Lüfter 1 · 1200 U/min", fan2 = "Lüfter 2 · 2400 U/min";
    const QList<Case> cases = {
        { "1 0 1200 5779 1230 0 2400 6241 2410", "30", false, { "Boost für 30 Minuten", "Automatik", fan1, fan2 } },
        { "1 0 1200 5779 1230 0 2400 6241 2410", " Boost 30\n", false,
            { "Boost für 30 Minuten", "Automatik", fan1, fan2 } },
        { "1 0 1200 5779 1230 0 2400 6241 2410", "voll", false,
            { "Boost für 10 Minuten", "Boost für 30 Minuten", "Boost für 60 Minuten", "Automatik", fan1, fan2 } },
        { "1 0 1200 5779 1230 0 2400 6241 2410", "auto", false, { "Automatik", fan1, fan2 } },
        { "1 0 1200 5779 1230 0 2400 6241 2410", "", true, { "Boost beenden", "Automatik", fan1, fan2 } },
        { "1 1 1200 5779 5779 1 2400 6241 6241", "", false,
            { "Maximalwert angefordert", "Zur Automatik zurück", fan1, fan2 } },
        { "1 1 1200 5779 5779 1 2400 6241 6241", "", true, { "Boost beenden", "Maximalwert angefordert", fan1, fan2 } },
        { "1 1 1200 5779 3000 0 2400 6241 2410", "", false, { "Andere Regelung", fan1, fan2 } },
        { "0 0 1200 5779 1230 0 2400 6241 2410", "", false, { "Automatik", fan1, fan2 } },
    };
    for (const Case& c : cases) {
        session().reading = reading(c.line);
        session().busy = c.busy;
        m().query = QString::fromUtf8(c.filter);
        EXPECT_EQ(titles(m().fanRows()), c.titles) << c.line << " / " << c.filter;
    }
    session().busy = false;
    m().query = QString();
    session().reading = reading("0 0 1200 5779 1230 0 2400 6241 2410");
    EXPECT_EQ(m().fanRows()[0].sub, "Boost nur auf MacBookPro18,3");
    session().reading = reading("1 1 1200 5779 3000 0 2400 6241 2410");
    EXPECT_EQ(m().fanRows()[0].sub, "Kein neuer Boost während manueller Steuerung");
    session().reading.reset();
    session().busy = true;
    EXPECT_EQ(titles(m().fanRows()), (QStringList { "Drehzahlen auslesen", "Boost beenden" }));
    session().busy = false;
}

TEST_F(FanSessionTest, RequestsThatDoNothing)
{
    qputenv("DELVANE_SMC_TABLE", table.toUtf8());
    session().request(m(), 10);
    EXPECT_TRUE(simAdministrator().runs().isEmpty()) << "without a reading";
    ASSERT_TRUE(read());
    for (int minutes : { 45, 0, -10, 1 })
        session().request(m(), minutes);
    session().reading->compatible = false;
    session().request(m(), 10);
    session().reading->compatible = true;
    session().busy = true;
    session().request(m(), 10);
    session().busy = false;
    TestRegistry::deactivate(QStringLiteral("fans"));
    session().request(m(), 10);
    EXPECT_TRUE(simAdministrator().runs().isEmpty());
    EXPECT_FALSE(session().token) << "no heartbeat file";

    TestRegistry::activate(TestRegistry::plugin("fans", { "fan" }));
    simAdministrator().setAvailable(false);
    session().request(m(), 10);
    EXPECT_FALSE(session().busy);
    EXPECT_EQ(m().notice(), "Lüftersteuerung nicht eingerichtet: scripts/setup --fans-helper installiert sie");
}

// The outcome text of each result of the privileged run, by what the fans read
// afterwards.
TEST_F(FanSessionTest, OutcomeTexts)
{
    qputenv("DELVANE_SMC_TABLE", table.toUtf8());
    SimTable boosted = SimTable::twoFans();
    boosted.set("F0Md", "ui8 ", 1);
    boosted.set("F0Tg", "flt ", 5779);
    SimTable forced = boosted;
    forced.find("F0Md")->sticky = 1;
    const auto finished = [](int status) {
        AdminRun run;
        run.outcome = AdminRun::Outcome::Finished;
        run.status = status;
        return run;
    };
    AdminRun cancelled;
    cancelled.outcome = AdminRun::Outcome::Cancelled;
    AdminRun refused;
    refused.outcome = AdminRun::Outcome::Refused;
    struct Case {
        AdminRun run;
        bool automaticAfterwards;
        const char* text;
    };
    const QList<Case> cases = {
        { finished(0), true, "Beide Lüfter wieder auf Automatik" },
        { cancelled, true, "Abgebrochen · Automatik aktiv" },
        { finished(9), true, "Automatik nicht bestätigt. Bitte /fan prüfen." },
        { finished(6), true, "Wechsel fehlgeschlagen · Automatik aktiv" },
        { finished(12), true, "Wechsel fehlgeschlagen · Automatik aktiv" },
        { refused, true, "Wechsel fehlgeschlagen · Automatik aktiv" },
        { finished(0), false, "Automatik nicht bestätigt. Bitte /fan prüfen." },
        { cancelled, false, "Automatik nicht bestätigt. Bitte /fan prüfen." },
    };
    m().go(QStringLiteral("fan"));
    for (const Case& c : cases) {
        write(boosted);
        ASSERT_TRUE(read());
        ASSERT_TRUE(session().reading && session().reading->recoverable);
        // What the privileged run left behind.
        write(c.automaticAfterwards ? SimTable::twoFans() : forced);
        simAdministrator().answer(c.run);
        shell.toasts.clear();
        session().request(m(), 0);
        EXPECT_TRUE(session().busy);
        EXPECT_EQ(m().notice(), "Bitte in macOS bestätigen …");
        ASSERT_TRUE(waitUntil([this] { return !session().busy; }, 20));
        EXPECT_EQ(toasts(), QStringLiteral("Lüfter: ") + QString::fromUtf8(c.text));
        EXPECT_EQ(m().notice(), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(simAdministrator().runs().size(), cases.size());
    EXPECT_EQ(simAdministrator().runs().first(), QStringList { "auto" });
}

// A boost through the real tool: confirmed by the poll, ended from the page, the
// fans handed back.
TEST_F(FanSessionTest, BoostConfirmedAndEndedFromThePage)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the simulated administrator runs the tool as this user, and a boost needs root";
    qputenv("DELVANE_SMC_TABLE", table.toUtf8());
    m().go(QStringLiteral("fan"));
    ASSERT_TRUE(read());
    const QList<Row> rows = m().fanRows();
    ASSERT_EQ(rows[1].title, "Boost für 10 Minuten");
    rows[1].run();
    ASSERT_TRUE(session().busy);
    ASSERT_TRUE(session().token);
    EXPECT_TRUE(QFile::exists(*session().token));
    ASSERT_TRUE(waitUntil([] { return !simAdministrator().runs().isEmpty(); }));
    const QStringList asked = simAdministrator().runs().last();
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0], "10");
    EXPECT_EQ(asked[1], *session().token);
    EXPECT_EQ(asked[2], QString::number(QCoreApplication::applicationPid()));
    EXPECT_EQ(m().rows()[0].title, "Boost beenden");

    // Once the tool has both fans at their maximum, the next 2-second poll sees it.
    ASSERT_TRUE(waitUntil(
        [this] {
            SimTable now = machine();
            return now.find("F0Md")->value == 1 && now.find("F1Md")->value == 1 && now.find("F1Tg")->value == 6241;
        },
        20));
    EXPECT_TRUE(session().waiting);
    env.clock().advance(2);
    ASSERT_TRUE(waitUntil([this] { return !session().waiting; }, 20));
    EXPECT_EQ(toasts(), "Lüfter: Maximalwerte bestätigt · /fan auto zum Stoppen");
    EXPECT_EQ(machine().find("F0Md")->value, 1);
    EXPECT_TRUE(session().busy);

    const QString heartbeat = *session().token;
    m().rows()[0].run();
    EXPECT_EQ(m().notice(), "Automatik wird geprüft …");
    EXPECT_FALSE(QFile::exists(heartbeat));
    ASSERT_TRUE(waitUntil([this] { return !session().busy; }, 30));
    EXPECT_EQ(m().notice(), "Beide Lüfter wieder auf Automatik");
    EXPECT_EQ(machine().find("F0Md")->value, 0);
    EXPECT_EQ(machine().find("F1Md")->value, 0);
    ASSERT_TRUE(session().reading);
    EXPECT_TRUE(session().reading->automatic);
}

// A boost never confirmed: after 90 seconds its heartbeat goes, and the tool ends.
TEST_F(FanSessionTest, UnconfirmedBoostEndsAfterNinetySeconds)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a boost needs root";
    qputenv("DELVANE_SMC_TABLE", table.toUtf8());
    SimTable machine = SimTable::twoFans();
    machine.find("F1Tg")->frozen = true;
    write(machine);
    ASSERT_TRUE(read());
    session().request(m(), 30);
    ASSERT_TRUE(session().token);
    const QString heartbeat = *session().token;
    env.clock().advance(89);
    EXPECT_TRUE(session().waiting);
    EXPECT_TRUE(QFile::exists(heartbeat));
    env.clock().advance(1);
    EXPECT_FALSE(session().waiting);
    EXPECT_FALSE(QFile::exists(heartbeat));
    ASSERT_TRUE(waitUntil([this] { return !session().busy; }, 30));
    EXPECT_EQ(this->machine().find("F0Md")->value, 0);
}

// The system going to sleep during a boost ends it: the heartbeat goes at once.
TEST_F(FanSessionTest, SleepEndsTheBoost)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a boost needs root";
    qputenv("DELVANE_SMC_TABLE", table.toUtf8());
    m().go(QStringLiteral("fan"));
    ASSERT_TRUE(read());
    session().request(m(), 60);
    ASSERT_TRUE(session().token);
    const QString heartbeat = *session().token;
    ASSERT_TRUE(waitUntil([this] { return machine().find("F1Tg")->value == 6241; }, 20));
    Q_EMIT screens().systemWillSleep();
    EXPECT_FALSE(QFile::exists(heartbeat));
    ASSERT_TRUE(waitUntil([this] { return !session().busy; }, 30));
    EXPECT_EQ(m().notice(), "Beide Lüfter wieder auf Automatik");
    EXPECT_EQ(machine().find("F0Md")->value, 0);
}

// A DelvaneFans child of this process is running.
bool toolRunning()
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (text.contains("(DelvaneFans)") && fields.size() > 1
            && fields[1].toLongLong() == QCoreApplication::applicationPid())
            return true;
    }
    return false;
}

// A status read still under way when a run finishes cannot overwrite the reading
// the run stored: here it reads another machine, held up by that machine's lock.
TEST_F(FanSessionTest, StaleReadIsDropped)
{
    SimTable boosted = SimTable::twoFans();
    boosted.set("F0Md", "ui8 ", 1);
    boosted.set("F0Tg", "flt ", 5779);
    write(boosted);
    qputenv("DELVANE_SMC_TABLE", table.toUtf8());
    ASSERT_TRUE(read());
    ASSERT_TRUE(session().reading->recoverable);

    const int lock = ::open(table.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    session().refresh(m());
    ASSERT_TRUE(waitUntil(toolRunning));

    const QString other = env.path(QStringLiteral("other.txt"));
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(SimTable::twoFans().text()));
    file.close();
    qputenv("DELVANE_SMC_TABLE", other.toUtf8());
    AdminRun done;
    done.outcome = AdminRun::Outcome::Finished;
    done.status = 0;
    simAdministrator().answer(done);
    session().request(m(), 0);
    ASSERT_TRUE(waitUntil([this] { return !session().busy; }, 20));
    ASSERT_TRUE(session().reading && session().reading->automatic);

    ::flock(lock, LOCK_UN);
    ::close(lock);
    ASSERT_TRUE(waitUntil([] { return !toolRunning(); }, 20));
    // Its result, had it been applied, would show within moments.
    EXPECT_FALSE(waitUntil([this] { return !session().reading || !session().reading->automatic; }, 2))
        << "the older read was dropped";
}

TEST_F(FanSessionTest, EveryBoostHasAHeartbeatOfItsOwn)
{
    const QUuid id = QUuid::createUuid();
    const QString path = FanSession::heartbeatPath(id);
    EXPECT_EQ(path, "/tmp/delvane-fans-" + id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_NE(FanSession::heartbeatPath(QUuid::createUuid()), path);
}

} // namespace
