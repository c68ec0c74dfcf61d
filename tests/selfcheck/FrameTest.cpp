#include "selfcheck/Check.h"
#include "selfcheck/Groups.h"
#include "selfcheck/V1Tests.h"

#include "base/Defaults.h"
#include "base/Failure.h"
#include "plugins/Plugins.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace selfcheck;

namespace {

QStringList outputLines(const std::string& output)
{
    QStringList lines = QString::fromStdString(output).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A run of the frame with a temporary folder of its own as the system temporary
// folder and a global registry in the form the self-check mode gives it.
class Frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldTmp_ = qgetenv("TMPDIR");
        tmp_ = env_.path("tmp");
        QDir().mkpath(tmp_);
        qputenv("TMPDIR", tmp_.toLocal8Bit());
        const QString handlers
            = QDir::tempPath() + "/local.delvane.handlers." + QUuid::createUuid().toString(QUuid::WithoutBraces);
        global_ = std::make_unique<Plugins>(handlers, std::make_shared<Defaults>(handlers + "/Settings.json"));
        QDir().mkpath(global_->folder);
        run_.global = global_.get();
    }
    void TearDown() override
    {
        if (oldTmp_.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp_);
    }

    int runCapturing(QStringList& lines)
    {
        ::testing::internal::CaptureStdout();
        const int status = runChecks(groups_, run_);
        lines = outputLines(::testing::internal::GetCapturedStdout());
        return status;
    }

    TestEnv env_;
    QByteArray oldTmp_;
    QString tmp_;
    std::unique_ptr<Plugins> global_;
    Groups groups_;
    selfcheck::Run run_;
};

} // namespace

TEST_F(Frame, RunsStepsInTheirOrderWhateverTheRegistrationOrder)
{
    groups_.add("Calculator", [](selfcheck::Run&) { say({ "calculator" }); });
    groups_.add("LocalizedSearch", [](selfcheck::Run&) { say({ "search" }); });
    groups_.add("DockAndPlugins", [](selfcheck::Run& run) {
        say({ "dock", QFileInfo(run.folder).isDir() ? "folder" : "none" });
    });
    groups_.add("QuestionParser", [](selfcheck::Run&) { say({ "questions" }); });
    groups_.add("Slack", [](selfcheck::Run& run) { say({ "slack", run.folder.isEmpty() ? "before" : "after" }); });
    groups_.add("LocalizedSearch", [](selfcheck::Run&) { say({ "search", "again" }); });
    groups_.add("ScriptFixtures", [](selfcheck::Run& run) { say({ "scripts", run.all ? "all" : "none" }); });

    QStringList lines;
    EXPECT_EQ(runCapturing(lines), 0);
    EXPECT_EQ(lines,
        (QStringList {
            "search", "search again", "questions", "slack before", "dock folder", "scripts all", "calculator" }));
}

TEST_F(Frame, PassingRunLeavesNothingBehind)
{
    QString seenFolder, seenSuite, scratch;
    QStringList lines;
    groups_.add("PluginDiscovery", [&](selfcheck::Run& run) {
        scratch = run.scratchFolder;
        makeFolder(run.scratchFolder, true);
        writeFile(run.scratchFolder + "/x", "x");
        run.scratchSuite->setString("k", "v");
    });
    groups_.add("DockAndPlugins", [&](selfcheck::Run& run) {
        seenFolder = run.folder;
        seenSuite = run.suite->filePath();
        run.suite->setString("key", "value");
        fixture(run.folder + "/scripts", "good", "x");
    });
    groups_.add("CataloguePackages", [&](selfcheck::Run& run) {
        writeFile(run.global->folder + "/installed", "x");
        run.all->store().setBoolean("seen", true);
    });
    EXPECT_EQ(runCapturing(lines), 0);
    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();

    const QString name = QFileInfo(seenFolder).fileName();
    EXPECT_TRUE(
        QRegularExpression("^local\\.delvane\\.test\\.[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
            .match(name)
            .hasMatch())
        << name.toStdString();
    EXPECT_EQ(QFileInfo(seenFolder).absolutePath(), QDir::tempPath());
    // The suite's file lived in the test folder, not among the user's settings.
    EXPECT_TRUE(seenSuite.startsWith(seenFolder + "/"));
    EXPECT_NE(QFileInfo(scratch).fileName(), name);
    EXPECT_EQ(entries(tmp_), QStringList());
    EXPECT_FALSE(QFileInfo::exists(env_.path(".config/Delvane"))
        && !entries(env_.path(".config/Delvane")).filter("local.delvane.test").isEmpty());
}

TEST_F(Frame, ThrownErrorIsReportedAfterEarlierLinesAndCleansUp)
{
    QString seenFolder;
    groups_.add("FileIndex", [](selfcheck::Run&) { say({ "file index OK" }); });
    groups_.add("DockAndPlugins", [](selfcheck::Run&) { say({ "dock OK" }); });
    groups_.add("ScriptFixtures", [&](selfcheck::Run& run) {
        seenFolder = run.folder;
        fixture(run.folder + "/scripts", "good", "x");
        run.suite->setString("k", "v");
        writeFile(run.global->folder + "/installed", "x");
        throw Failure("Skript fehlgeschlagen");
    });
    groups_.add("Calculator", [](selfcheck::Run&) { say({ "never" }); });

    QStringList lines;
    EXPECT_EQ(runCapturing(lines), 1);
    EXPECT_EQ(lines, (QStringList { "file index OK", "dock OK", "Test fehlgeschlagen Skript fehlgeschlagen" }));
    EXPECT_FALSE(QFileInfo::exists(seenFolder));
    EXPECT_FALSE(QFileInfo::exists(global_->folder));
    EXPECT_EQ(entries(tmp_), QStringList());
}

TEST_F(Frame, FolderCheckRefusesARegistryOutsideTheTemporaryFolder)
{
    struct Case {
        QString folder;
    };
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const Case cases[] = {
        { env_.path("Plugins") }, // the user's kind of folder
        { tmp_ + "/deeper/local.delvane.handlers." + uuid }, // not directly inside
        { tmp_ + "/local.delvane.other." + uuid }, // wrong name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        QDir().mkpath(c.folder);
        writeFile(c.folder + "/keep", "x");
        Plugins wrong(c.folder, std::make_shared<Defaults>(env_.path("wrong.json")));
        run_ = selfcheck::Run();
        run_.global = &wrong;
        groups_ = Groups();
        QString seenFolder;
        bool installed = false;
        groups_.add("QuickActionRouting", [&](selfcheck::Run& run) { seenFolder = run.folder; });
        groups_.add("NativeCommands", [&](selfcheck::Run&) { installed = true; });

        QStringList lines;
        EXPECT_EQ(runCapturing(lines), 1);
        EXPECT_EQ(lines, QStringList { "Test fehlgeschlagen Testordner fehlt" });
        EXPECT_FALSE(installed);
        EXPECT_FALSE(seenFolder.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(seenFolder));
        // A registry that failed the check is never removed.
        EXPECT_TRUE(QFileInfo::exists(c.folder + "/keep"));
    }
}

TEST_F(Frame, EveryRunDrawsItsOwnName)
{
    EXPECT_NE(testSuiteName(), testSuiteName());
    EXPECT_EQ(testSuiteName().size(), QString("local.delvane.test.").size() + 36);
}

// A group may live in any folder: its failed expectation names the group
// function's file, as a script reading the line expects.
TEST(SelfCheckOutput, FailedExpectationInAGroupNamesItsPartOfTheRun)
{
    struct Case {
        const char* step;
        const char* file;
    };
    for (const Case& c : { Case { "Tracker", "Tests" }, Case { "QuestionParser", "Tests" }, Case { "Slack", "V1Tests" },
             Case { "Calculator", "V1Tests" } }) {
        SCOPED_TRACE(c.step);
        Groups groups;
        const int line = __LINE__ + 1;
        groups.add(c.step, [](selfcheck::Run&) { ENSURE(1 + 1 == 3); });
        EXPECT_EXIT(
            {
                ::dup2(2, 1);
                selfcheck::Run run;
                groups.run(c.step, run);
            },
            ::testing::ExitedWithCode(failedExpectationStatus),
            QString("^Fatal error: %1, line %2\n$").arg(c.file).arg(line).toStdString());
    }
}

TEST(SelfCheckGroups, AStepOutsideTheOrderStopsTheProgram)
{
    Groups groups;
    EXPECT_DEATH(groups.add("Tracking", [](selfcheck::Run&) {}), "Unknown self-check step \"Tracking\"");
}

TEST(SelfCheckFixture, WritesManifestAndScript)
{
    TestEnv env;
    fixture(env.path("scripts"), "good", "const plugin=definePlugin({run:({text})=>text})");
    QFile manifest(env.path("scripts/good.delvane/plugin.json"));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    const QJsonObject object = QJsonDocument::fromJson(manifest.readAll()).object();
    EXPECT_EQ(object.keys(), (QStringList { "api", "commands", "id", "name" }));
    EXPECT_EQ(object.value("api").toInt(), 2);
    EXPECT_EQ(object.value("id").toString(), "good");
    EXPECT_EQ(object.value("name").toString(), "good");
    EXPECT_EQ(object.value("commands").toArray(), QJsonArray { "go" });
    QFile script(env.path("scripts/good.delvane/main.js"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    EXPECT_EQ(script.readAll(), QByteArray("const plugin=definePlugin({run:({text})=>text})"));
}

TEST(SelfCheckFixture, FileSystemErrorsAreThrown)
{
    TestEnv env;
    env.write("blocked", "a file where the folder would go");
    EXPECT_THROW(fixture(env.path("blocked"), "good", "x"), Failure);
    EXPECT_THROW(writeFile(env.path("missing/folder/file"), "x"), Failure);
    EXPECT_THROW(makeFolder(env.path("missing/folder"), false), Failure);
}

TEST(SelfCheckOutput, NumbersAndLists)
{
    struct Case {
        double value;
        const char* text;
    };
    for (const Case& c : { Case { 0.25, "0.25" }, Case { 1.0, "1.0" }, Case { 0.1 + 0.2, "0.30000000000000004" },
             Case { 1e-05, "1e-05" }, Case { 123456.0, "123456.0" } })
        EXPECT_EQ(text(c.value), c.text);
    EXPECT_EQ(text(qint64(1000)), "1000");
    EXPECT_EQ(text(QStringList { "Bildschirmfoto", "screenshot" }), R"(["Bildschirmfoto", "screenshot"])");
    EXPECT_EQ(text(QStringList {}), "[]");
}

TEST(SelfCheckOutput, FailedExpectationNamesFileAndLineAndStops)
{
    const int line = __LINE__ + 4;
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ENSURE(1 + 1 == 3);
            say({ "not reached" });
        },
        ::testing::ExitedWithCode(failedExpectationStatus),
        QString("^Fatal error: FrameTest, line %1\n$").arg(line).toStdString());
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            SURELY(writeFile("/nonexistent/folder/file", "x"));
        },
        ::testing::ExitedWithCode(failedExpectationStatus),
        "^Fatal error: FrameTest, line [0-9]+: Datei konnte nicht geschrieben werden: /nonexistent/folder/file\n$");
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ENSURE_MSG(false, "Navigation must not send");
        },
        ::testing::ExitedWithCode(failedExpectationStatus),
        "^Fatal error: FrameTest, line [0-9]+: Navigation must not send\n$");
}
