/*
 * Runs the real fan tool as a child process on a simulated controller kept in a text file, then
 * tests its access layer and its heartbeat path check in-process. A fixture test writes a table,
 * starts the tool with that file named in its environment, and judges the exit status, the printed
 * lines and what the tool left in the table. The table and the heartbeat file are the shared
 * state, so changing either while the tool runs is how a test ends or disturbs a boost. The tests
 * of running boosts wait for a printed line first, since a boost ended before it is confirmed
 * exits differently.
 */
#include "fans/FanTool.h"
#include "fans/SimSmc.h"
#include "fans/SmcAccess.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

const QString tool = QStringLiteral(DELVANE_BUILD_DIR "/DelvaneFans");

// A simulated machine in a file that the tool and the test share, and one run of
// the real tool on it.
class FanToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new UUID keeps runs from sharing a heartbeat under /tmp. QUuid prints lower case,
        // which the tool refuses, hence toUpper().
        table = env.path(QStringLiteral("smc.txt"));
        write(SimTable::twoFans());
        heartbeat = QStringLiteral("/tmp/delvane-fans-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    }
    // The heartbeat lies in /tmp, outside the test directory, so it is removed here; where a test
    // made it a symbolic link, this removes the link and not its target.
    void TearDown() override { QFile::remove(heartbeat); }

    void write(const SimTable& machine)
    {
        QFile file(table);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(machine.text()));
    }
    // Opens the file anew for each call, so it shows what the tool has written by then, even while
    // the tool is still running.
    SimTable machine() { return SimSmc::open(table.toStdString())->table(); }
    double value(const char* key) { return machine().find(key)->value; }
    void touchHeartbeat()
    {
        QFile file(heartbeat);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // A non-empty prefix becomes the program and the tool its argument, as in "setpriv
    // --reuid=65534 ... DelvaneFans status". The one QProcess serves run after run, so the
    // previous run must have finished.
    void start(const QStringList& arguments, const QStringList& prefix = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DELVANE_PLATFORM"), QStringLiteral("sim"));
        environment.insert(QStringLiteral("DELVANE_SMC_TABLE"), table);
        process.setProcessEnvironment(environment);
        if (prefix.isEmpty()) {
            process.start(tool, arguments);
        } else {
            process.start(prefix.first(), prefix.mid(1) + QStringList { tool } + arguments);
        }
        ASSERT_TRUE(process.waitForStarted());
    }
    // Appends to what waitForLine() already took, so a test that compares the output of several
    // runs clears it in between. A tool ended by an unhandled signal gives -1, which no expected
    // exit status equals.
    int finish()
    {
        EXPECT_TRUE(process.waitForFinished(60000));
        output += QString::fromUtf8(process.readAllStandardOutput());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    int run(const QStringList& arguments, const QStringList& prefix = {})
    {
        start(arguments, prefix);
        return finish();
    }
    // Reads the tool's output until a line holds `text`.
    bool waitForLine(const QString& text)
    {
        while (!output.contains(text)) {
            if (!process.waitForReadyRead(15000))
                return false;
            output += QString::fromUtf8(process.readAllStandardOutput());
        }
        return true;
    }
    // A pid of 0 stands for the test process itself, which outlives the run, so the boost does not
    // end because its caller is gone.
    QStringList boost(const QString& length = QStringLiteral("10"), qint64 pid = 0)
    {
        return { length, heartbeat, QString::number(pid ? pid : QCoreApplication::applicationPid()) };
    }
    // Both fans forced to their maximum, as the tool's confirmation line shows them.
    static QString boosted() { return QStringLiteral("mode 1 1 target 5779 6241"); }

    bool root() const { return geteuid() == 0; }
    // The machine where another user may read and write it too.
    void shareTable()
    {
        // QTemporaryDir creates its directory for the owner alone, so it is opened up as well as
        // the file. Qt's permission flags are hexadecimal digits, not octal: 0x7777 grants read,
        // write and execute to all, 0x6666 read and write. From here on the table path names the
        // copy, which write() and machine() then use. Call it once per test, as QFile::copy does
        // not overwrite.
        ASSERT_TRUE(shared.isValid());
        QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777));
        const QString moved = shared.filePath(QStringLiteral("smc.txt"));
        ASSERT_TRUE(QFile::copy(table, moved));
        table = moved;
        QFile::setPermissions(table, QFileDevice::Permissions(0x6666));
    }
    static QStringList asUser() { return { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" }; }

    TestEnv env;
    QString table, heartbeat, output;
    QProcess process;
    QTemporaryDir shared;
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, which has
// to be the test body.
#define NEEDS_ROOT()                                                                                                   \
    if (!root())                                                                                                       \
    GTEST_SKIP() << "a boost needs root"

TEST_F(FanToolTest, StatusLineNeedsNeitherRootNorTheModel)
{
    // As root, the first run drops to another user, so that the test proves the same thing whoever
    // starts it. The second table names another model, and just the leading 1 of the line turns to
    // 0.
    if (root())
        shareTable();
    EXPECT_EQ(run({ "status" }, root() ? asUser() : QStringList()), 0);
    EXPECT_EQ(output, "1 0 1200 5779 1230 0 2400 6241 2410\n");

    SimTable other = SimTable::twoFans();
    other.model = "MacBookAir10,1";
    write(other);
    output.clear();
    EXPECT_EQ(run({ "status" }), 0);
    EXPECT_EQ(output, "0 0 1200 5779 1230 0 2400 6241 2410\n");
}

TEST_F(FanToolTest, NoFansPrintsNoneForAnyCommand)
{
    SimTable none;
    none.model = "MacBookPro18,3";
    none.set("FNum", "ui8 ", 0);
    write(none);
    // The boost has no heartbeat file here and the last command line is empty, yet both exit 0:
    // having no fans is decided before arguments, user or heartbeat count.
    for (const QStringList& arguments : { QStringList { "status" }, QStringList { "auto" }, boost(), QStringList {} }) {
        output.clear();
        EXPECT_EQ(run(arguments), 0) << arguments.join(' ').toStdString();
        EXPECT_EQ(output, "none\n");
    }
}

TEST_F(FanToolTest, ControllerFailuresExitTwo)
{
    struct Case {
        const char* name;
        std::function<void(SimTable&)> change;
    };
    // Each change is applied to a fresh two-fan table, so one fault at a time is tested. 1999 and
    // 8001 lie one step outside the accepted maximum of 2000 to 8000.
    const std::vector<Case> cases = {
        { "one fan", [](SimTable& t) { t.set("FNum", "ui8 ", 1); } },
        { "three fans", [](SimTable& t) { t.set("FNum", "ui8 ", 3); } },
        { "fan count of another type", [](SimTable& t) { t.find("FNum")->type = smc::flt; } },
        { "maximum below 2000", [](SimTable& t) { t.set("F1Mx", "flt ", 1999); } },
        { "maximum above 8000", [](SimTable& t) { t.set("F0Mx", "flt ", 8001); } },
        { "actual speed unreadable", [](SimTable& t) { t.find("F0Ac")->result = 3; } },
    };
    for (const Case& c : cases) {
        SimTable machine = SimTable::twoFans();
        c.change(machine);
        write(machine);
        EXPECT_EQ(run({ "status" }), 2) << c.name;
    }
    QFile::remove(table);
    EXPECT_EQ(run({ "status" }), 2) << "no controller";
}

TEST_F(FanToolTest, RefusedCommandLinesWriteNothing)
{
    NEEDS_ROOT();
    // With the heartbeat in place, a refusal must come from the arguments. Status 3 stands for a
    // malformed command line, 5 for a well-formed one whose process id is not accepted.
    touchHeartbeat();
    const QString pid = QString::number(QCoreApplication::applicationPid());
    struct Case {
        QStringList arguments;
        int status;
    };
    // A proper UUID, but in lower case, so letter case alone makes this path invalid.
    const QString lower = QStringLiteral("/tmp/delvane-fans-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::vector<Case> cases = {
        { { "15", heartbeat, pid }, 3 },
        { { "100", heartbeat, pid }, 3 },
        { { "1", heartbeat, pid }, 3 },
        { { "6", heartbeat, pid }, 3 },
        { { "boost" }, 3 },
        { { "10", heartbeat }, 3 },
        { { "status", "now" }, 3 },
        { { "10", lower, pid }, 3 },
        { { "10", heartbeat.chopped(1), pid }, 3 },
        { { "10", heartbeat, "1" }, 5 },
        { { "10", heartbeat, "abc" }, 5 },
        { { "10", heartbeat, "999999999" }, 5 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.arguments), c.status) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(machine().writes, 0);

    // A user, or another model, is refused before anything is checked.
    shareTable();
    EXPECT_EQ(run(boost(), asUser()), 3);
    SimTable other = SimTable::twoFans();
    other.model = "MacBookPro18,2";
    write(other);
    EXPECT_EQ(run(boost()), 3);
    EXPECT_EQ(run({ "auto" }), 3);
    EXPECT_EQ(machine().writes, 0);
}

TEST_F(FanToolTest, HeartbeatThatIsNoRegularFileOrMissingExitsFive)
{
    NEEDS_ROOT();
    EXPECT_EQ(run(boost()), 5) << "missing";
    // The link leads to an existing regular file, so a check that followed links would accept it;
    // the tool has to look at the link itself.
    const QString target = env.path(QStringLiteral("target"));
    QFile(target).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(target, heartbeat));
    EXPECT_EQ(run(boost()), 5) << "symbolic link";
    EXPECT_EQ(machine().writes, 0);
}

TEST_F(FanToolTest, AutoWithBothFansAutomaticWritesNothing)
{
    NEEDS_ROOT();
    EXPECT_EQ(run({ "auto" }), 0);
    EXPECT_EQ(machine().writes, 0);
}

TEST_F(FanToolTest, AutoLeavesAFanAnotherProgramForces)
{
    NEEDS_ROOT();
    SimTable machine = SimTable::twoFans();
    machine.set("F0Md", "ui8 ", 1);
    machine.set("F0Tg", "flt ", 5775); // 4 rpm away from its maximum
    write(machine);
    EXPECT_EQ(run({ "auto" }), 4);
    // The local table hides the fixture's method of the same name, hence this->, which reads the
    // file as the tool left it.
    EXPECT_EQ(this->machine().writes, 0);
    touchHeartbeat();
    EXPECT_EQ(run(boost()), 4) << "no boost on a forced fan";
    EXPECT_EQ(this->machine().writes, 0);
}

TEST_F(FanToolTest, AutoHandsBackFansInTheBoostState)
{
    NEEDS_ROOT();
    SimTable machine = SimTable::twoFans();
    machine.set("F0Md", "ui8 ", 1);
    // 2 rpm below the maximum of 5779 still counts as the tool's own boost, while the 4 rpm of the
    // previous test do not; the tolerance lies between them.
    machine.set("F0Tg", "flt ", 5777);
    write(machine);
    EXPECT_EQ(run({ "auto" }), 0);
    EXPECT_EQ(value("F0Md"), 0);
    EXPECT_EQ(value("F1Md"), 0);
}

TEST_F(FanToolTest, AutomaticModeNotConfirmedExitsNine)
{
    NEEDS_ROOT();
    SimTable machine = SimTable::twoFans();
    machine.set("F1Md", "ui8 ", 1);
    machine.set("F1Tg", "flt ", 6241);
    // Sticky keeps fan 1 from being seen in automatic mode after the tool hands it back, so the
    // tool cannot confirm the change and exits 9.
    machine.find("F1Md")->sticky = 1;
    write(machine);
    EXPECT_EQ(run({ "auto" }), 9);
}

TEST_F(FanToolTest, TestBoostRunsItsTimeAndHandsTheFansBack)
{
    NEEDS_ROOT();
    touchHeartbeat();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(run(boost(QStringLiteral("test"))), 0);
    // It holds the fans for its 4.7 s (however busy the machine: the polls may
    // come late, never early), with lines of speeds as it polls.
    EXPECT_GE(clock.elapsed(), 4700);
    EXPECT_TRUE(output.contains(boosted())) << output.toStdString();
    // Matches lines made of exactly two numbers, so the confirmation line, which also holds words,
    // is not counted.
    EXPECT_GE(output.count(QRegularExpression(QStringLiteral("(?m)^\\d+ \\d+$"))), 2) << output.toStdString();
    EXPECT_EQ(value("F0Md"), 0);
    EXPECT_EQ(value("F1Md"), 0);
}

// How a running boost ends: each way hands both fans back.
TEST_F(FanToolTest, HoldEnds)
{
    NEEDS_ROOT();
    struct Case {
        const char* name;
        int status;
    };
    for (const Case c : { Case { "heartbeat removed", 0 }, Case { "SIGTERM", 0 }, Case { "caller ended", 0 },
             Case { "another program changes a fan", 7 } }) {
        // Each pass needs all three renewed: the last one changed the table, may have removed the
        // heartbeat, and left a confirmation line that waitForLine() would take for the new one.
        write(SimTable::twoFans());
        touchHeartbeat();
        output.clear();
        // A separate process plays the caller, so that it can be killed while the test goes on.
        QProcess caller;
        caller.start(QStringLiteral("sleep"), { QStringLiteral("600") });
        ASSERT_TRUE(caller.waitForStarted());
        start(boost(QStringLiteral("10"), caller.processId()));
        // The boost must be confirmed before it is ended; ended during the start, it would exit 6
        // and not with the status of its case.
        ASSERT_TRUE(waitForLine(boosted())) << c.name << output.toStdString();
        EXPECT_EQ(value("F0Md"), 1) << c.name;
        const std::string name = c.name;
        if (name == "heartbeat removed")
            QFile::remove(heartbeat);
        else if (name == "SIGTERM")
            ::kill(pid_t(process.processId()), SIGTERM);
        else if (name == "caller ended")
            caller.kill();
        else
            SimSmc::edit(table.toStdString(), [](SimTable& t) { t.set("F1Tg", "flt ", 3000); });
        EXPECT_EQ(finish(), c.status) << c.name;
        EXPECT_EQ(value("F0Md"), 0) << c.name;
        EXPECT_EQ(value("F1Md"), 0) << c.name;
        // In three of the four cases the sleep is still running; waiting lets it end before its
        // QProcess is destroyed.
        caller.kill();
        caller.waitForFinished();
    }
}

TEST_F(FanToolTest, BoostNeverSeenExitsSixAfterHandingBack)
{
    NEEDS_ROOT();
    SimTable machine = SimTable::twoFans();
    // A frozen target never reaches 6241, so both fans read as forced but the boost is never
    // confirmed. The tool prints 12 such lines, gives up with 6 and still hands the fans back.
    machine.find("F1Tg")->frozen = true;
    write(machine);
    touchHeartbeat();
    EXPECT_EQ(run(boost()), 6);
    EXPECT_EQ(output.count(QStringLiteral("mode 1 1")), 12) << output.toStdString();
    EXPECT_EQ(value("F0Md"), 0);
    EXPECT_EQ(value("F1Md"), 0);
}

TEST_F(FanToolTest, SigtermWhileStartingExitsSix)
{
    NEEDS_ROOT();
    SimTable machine = SimTable::twoFans();
    machine.find("F1Tg")->frozen = true;
    write(machine);
    touchHeartbeat();
    start(boost());
    ASSERT_TRUE(waitForLine(QStringLiteral("mode 1 1")));
    ::kill(pid_t(process.processId()), SIGTERM);
    EXPECT_EQ(finish(), 6);
    // Fewer than the 12 lines of a full start show that the signal cut the waiting short.
    EXPECT_LT(output.count(QStringLiteral("mode 1 1")), 12);
    EXPECT_EQ(value("F0Md"), 0);
}

TEST_F(FanToolTest, FanThatStaysForcedAfterABoostExitsNine)
{
    NEEDS_ROOT();
    SimTable machine = SimTable::twoFans();
    machine.find("F0Md")->sticky = 1;
    write(machine);
    touchHeartbeat();
    start(boost());
    ASSERT_TRUE(waitForLine(boosted()));
    // Removing the heartbeat would normally end the boost with 0; the 9 comes from fan 0, which
    // stays forced.
    QFile::remove(heartbeat);
    EXPECT_EQ(finish(), 9);
}

// The access layer on an in-memory controller.
struct Access {
    explicit Access(SimTable table)
        : smc(std::move(table))
        , out(std::tmpfile())
        , access(smc, out)
    {
    }
    ~Access() { std::fclose(out); }
    std::string printed()
    {
        // C requires a reposition between writing a stream and reading it. The loop reads up to
        // the end of the file, after which writing may go on, so this can be called again and
        // returns the whole text so far.
        std::rewind(out);
        std::string text;
        char line[256];
        while (std::fgets(line, sizeof line, out))
            text += line;
        return text;
    }
    // Members are built in the order declared, so the controller and the stream must stay above
    // the access object that is constructed from them.
    SimSmc smc;
    std::FILE* out;
    SmcAccess access;
};

TEST(SmcAccess, KeySizesOutsideOneToThirtyTwoFailWithoutASecondCall)
{
    // 0 and 33 are the first sizes outside the range. The count of 1 shows that the call which
    // learned the size was not followed by one for the value.
    for (const std::uint32_t size : { 0u, 33u }) {
        SimTable table = SimTable::twoFans();
        table.find("F0Ac")->size = size;
        Access a(table);
        SmcKeyRecord reply;
        EXPECT_FALSE(a.access.readKey("F0Ac", reply)) << size;
        EXPECT_EQ(a.smc.table().calls, 1) << size;
    }
    SimTable table = SimTable::twoFans();
    table.find("F0Ac")->size = 32;
    Access a(table);
    SmcKeyRecord reply;
    EXPECT_TRUE(a.access.readKey("F0Ac", reply));
    EXPECT_EQ(reply.dataSize, 32u);
    EXPECT_EQ(reply.dataType, smc::flt);
}

TEST(SmcAccess, RpmReads)
{
    struct Case {
        double value;
        std::uint32_t size;
        bool ok;
    };
    // The range is 0 to 12000 with both ends included. NaN has its own case because it compares
    // false with either bound, so a test for "too low or too high" would let it pass. The last
    // case has a good value but a size that is wrong for a float.
    for (const Case c : { Case { 5779, 4, true }, Case { 0, 4, true }, Case { 12000, 4, true },
             Case { 12001, 4, false }, Case { -1, 4, false }, Case { std::nan(""), 4, false },
             Case { INFINITY, 4, false }, Case { 5779, 8, false } }) {
        SimTable table = SimTable::twoFans();
        table.set("F0Ac", "flt ", c.value);
        table.find("F0Ac")->size = c.size;
        Access a(table);
        float out = 0;
        EXPECT_EQ(a.access.readRPM("F0Ac", out), c.ok) << c.value << " size " << c.size;
    }
}

TEST(SmcAccess, SampleNeedsAMaximumWithinTwoToEightThousand)
{
    for (const auto& [maximum, ok] :
        std::vector<std::pair<double, bool>> { { 1999, false }, { 2000, true }, { 8000, true }, { 8001, false } }) {
        SimTable table = SimTable::twoFans();
        table.set("F1Mx", "flt ", maximum);
        Access a(table);
        FanSample fan;
        EXPECT_EQ(a.access.sample(1, fan), ok) << maximum;
        // The maximum is filled in even when the sample is refused, so 1999 and 8001 are expected
        // here too.
        EXPECT_EQ(fan.max, float(maximum));
    }
}

TEST(SmcAccess, ResultThreeFailsAndAFailedWriteCallPrintsItsLine)
{
    SimTable table = SimTable::twoFans();
    table.find("F0Md")->result = 3;
    table.find("F1Tg")->writeCode = int(0xE00002C2);
    Access a(table);
    std::uint8_t mode = 7;
    EXPECT_FALSE(a.access.readByte("F0Md", mode));
    // A mode that cannot be read does not count as automatic.
    EXPECT_FALSE(a.access.automatic(0));
    EXPECT_EQ(a.printed(), "") << "failed reads print nothing";
    EXPECT_FALSE(a.access.writeTarget(1, 6241));
    // The key is printed as the hexadecimal codes of its letters: F1Tg gives 46 31 54 67. The
    // return code is in hexadecimal as well.
    EXPECT_EQ(a.printed(), "write 46315467 rc e00002c2 size 80 result 0 status 0\n");
    EXPECT_TRUE(a.access.writeTarget(0, 5779));
    EXPECT_EQ(a.smc.table().find("F0Tg")->value, 5779);
}

TEST(FanTool, HeartbeatPaths)
{
    const std::string uuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    EXPECT_TRUE(fantool::heartbeatPathValid("/tmp/delvane-fans-" + uuid));
    EXPECT_FALSE(fantool::heartbeatPathValid("/tmp/delvane-fans-0f8fad5b-d9cb-469f-a165-70867728950e"));
    EXPECT_FALSE(fantool::heartbeatPathValid("/tmp/delvane-fans-" + uuid.substr(1)));
    EXPECT_FALSE(fantool::heartbeatPathValid("/tmp/delvane-fans-" + uuid + "A"));
    EXPECT_FALSE(fantool::heartbeatPathValid("/tmp/delvane-fanz-" + uuid));
    // What follows the prefix is 36 characters long, just like a UUID, so a check of length alone
    // would accept this path; the characters themselves must be checked.
    EXPECT_FALSE(fantool::heartbeatPathValid("/tmp/delvane-fans-../../etc/passwd-D9CB-469F-A165-7086"));
}

} // namespace
