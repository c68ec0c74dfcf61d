#include "selfcheck/Groups.h"
#include "selfcheck/Tests.h"
#include "selfcheck/V1Tests.h"

#include "base/Subprocess.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace selfcheck;

namespace {

// The lines each step of the program prints, as patterns, in order. A step that
// prints nothing in some runs has no entry; optional lines are marked.
struct Line {
    const char* pattern;
    bool optional = false;
};

QStringList shippedPackages()
{
    return QDir(QStringLiteral(DELVANE_BUILD_DIR "/share/delvane/Catalog")).entryList({ "*.delvane" }, QDir::Dirs);
}

// The ids of the shipped packages in the catalogue's order: by name, code point by code point.
QStringList shippedPackagesByName()
{
    std::vector<std::pair<QString, QString>> packages;
    for (const QString& folder : shippedPackages()) {
        QFile manifest(QStringLiteral(DELVANE_BUILD_DIR "/share/delvane/Catalog/") + folder + "/plugin.json");
        EXPECT_TRUE(manifest.open(QIODevice::ReadOnly)) << folder.toStdString();
        const QJsonObject object = QJsonDocument::fromJson(manifest.readAll()).object();
        packages.emplace_back(object.value("name").toString(), object.value("id").toString());
    }
    std::stable_sort(packages.begin(), packages.end(), [](const auto& a, const auto& b) {
        const QList<uint> left = a.first.toUcs4(), right = b.first.toUcs4();
        return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
    });
    QStringList ids;
    for (const auto& package : packages)
        ids << package.second;
    return ids;
}

bool weekProgressHasWidget()
{
    QFile manifest(QStringLiteral(DELVANE_BUILD_DIR "/share/delvane/Catalog/week-progress.delvane/plugin.json"));
    return manifest.open(QIODevice::ReadOnly)
        && QJsonDocument::fromJson(manifest.readAll()).object().contains("widgetCommand");
}

// The lines of the steps whose groups belong to a feature folder: the file
// SelfCheckLines.txt in that folder's tests, one "Step: pattern" per line.
const std::map<QString, std::vector<std::string>>& featureLines()
{
    static const std::map<QString, std::vector<std::string>> lines = [] {
        std::map<QString, std::vector<std::string>> found;
        // In the order of the folders, which is the order their groups register in.
        QStringList files;
        QDirIterator it(QStringLiteral(DELVANE_SOURCE_DIR "/tests"), { "SelfCheckLines.txt" }, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        for (const QString& path : std::as_const(files)) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
                if (line.startsWith('#'))
                    continue;
                const qsizetype colon = line.indexOf(QStringLiteral(": "));
                EXPECT_GT(colon, 0) << file.fileName().toStdString() << ": " << line.toStdString();
                if (colon > 0)
                    found[line.left(colon)].push_back(line.mid(colon + 2).toStdString());
            }
        }
        return found;
    }();
    return lines;
}

std::vector<Line> linesOf(const Step& step, bool stress)
{
    // The frame's own steps: the catalogue and search, the plug-in registry.
    if (step == "LocalizedSearch")
        return { { R"(Indexed \d+ apps in \d[0-9.e+-]*)" },
            { R"((Localized search, aliases, /start and Apps OK \[.*\]|Screenshot\.app not installed))" } };
    if (step == "FileIndex")
        return { { "Compact file index, split UTF-8, nested paths, extensions and cancellation OK" } };
    if (step == "BaseCommands")
        return { { "Base commands and CLI-only mode OK" } };
    if (step == "PluginDiscovery")
        return { { "Plugin discovery, toggles, URL safety and modified module rejection OK" } };
    if (step == "CataloguePackages") {
        // What the shipped catalogue holds decides the lines.
        static const std::string count = std::to_string(shippedPackages().size());
        static const std::string packages = count + " catalog packages tested individually and together";
        return { { "Widget worker OK week-progress", !weekProgressHasWidget() }, { packages.c_str() } };
    }
    if (step == "NativeCommands") {
        // The packages' own lines come in the catalogue's order (by name), each
        // under "NativeCommands/<package id>" in its folder's file.
        std::vector<Line> lines;
        for (const QString& id : shippedPackagesByName()) {
            const auto own = featureLines().find("NativeCommands/" + id);
            if (own != featureLines().end())
                for (const std::string& pattern : own->second)
                    lines.push_back({ pattern.c_str() });
        }
        lines.push_back({ "Independent native command resolution and rows OK" });
        return lines;
    }
    if (step == "ScriptFixtures")
        return { { "Duplicate shortcuts, invalid manifest, timeout and worker recovery OK" } };
    if (step == "Stress") {
        if (stress)
            return { { R"(1000 extra manifests indexed in \d+ ms)" } };
        return {};
    }
    const auto found = featureLines().find(step);
    if (found == featureLines().end()) {
        ADD_FAILURE() << "no expected line for step " << step.toStdString()
                      << ": add it to the SelfCheckLines.txt of its folder's tests";
        return {};
    }
    std::vector<Line> lines;
    for (const std::string& pattern : found->second)
        lines.push_back({ pattern.c_str() });
    return lines;
}

struct Outcome {
    SubprocessResult result;
    QStringList lines;
    QStringList leftInTmp;
    QStringList leftInHome;
};

Outcome runProgram(const TestEnv& env, const QStringList& arguments, const QStringList& settings = {})
{
    const QString tmp = env.path("tmp");
    QDir().mkpath(tmp);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", tmp);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    for (const QString& setting : settings)
        environment.insert(setting.section('=', 0, 0), setting.section('=', 1));
    SubprocessOptions options;
    options.program = QStringLiteral(DELVANE_BUILD_DIR "/Delvane");
    options.arguments = arguments;
    options.environment = environment.toStringList();
    options.timeoutSeconds = 120;

    Outcome outcome;
    outcome.result = Subprocess::run(options);
    outcome.lines = QString::fromUtf8(outcome.result.output).split('\n', Qt::SkipEmptyParts);
    outcome.leftInTmp = QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QDirIterator it(env.home(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.startsWith(tmp + "/"))
            continue;
        if (path.contains("local.delvane.test.") || path.contains("local.delvane.handlers."))
            outcome.leftInHome << path;
    }
    return outcome;
}

// Matches the printed lines against the expected ones of every step the
// program was built with.
void expectLines(const QStringList& printed, bool stress)
{
    (void)&testV5; // the program's groups are linked in with their group functions
    (void)&isolatedTests;
    int at = 0;
    for (const Step& step : Groups::builtIn().steps()) {
        for (const Line& line : linesOf(step, stress)) {
            const QRegularExpression pattern(QStringLiteral("^(?:%1)$").arg(line.pattern));
            if (at < printed.size() && pattern.match(printed[at]).hasMatch()) {
                ++at;
                continue;
            }
            if (!line.optional)
                ADD_FAILURE() << "expected \"" << line.pattern << "\" at line " << at + 1 << ", got \""
                              << (at < printed.size() ? printed[at].toStdString() : "<end>") << "\"";
        }
    }
    EXPECT_EQ(at, printed.size()) << "unexpected further output: " << printed.mid(at).join('\n').toStdString();
}

// The system's screenshot tool as a desktop entry among the user's applications,
// with its German name, and a second application whose name contains the word
// so that the screenshot tool has to win on merit.
void screenshotFixture(const TestEnv& env)
{
    env.write(".local/share/applications/org.gnome.Screenshot.desktop",
        "[Desktop Entry]\nType=Application\nName=Screenshot\nName[de]=Bildschirmfoto\nExec=true\n");
    env.write(".local/share/applications/screenshot-editor.desktop",
        "[Desktop Entry]\nType=Application\nName=Screenshot Editor\nExec=true\n");
}

// The program's resources, copied so that a test can add to the catalogue.
QString copyResources(const TestEnv& env)
{
    const QString source = QStringLiteral(DELVANE_BUILD_DIR "/share/delvane");
    const QString resources = env.path("resources");
    QDirIterator it(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = resources + file.mid(source.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        EXPECT_TRUE(QFile::copy(file, target)) << target.toStdString();
    }
    QDir().mkpath(resources + "/Catalog");
    return resources;
}

const QStringList german { "LANGUAGE=de", "LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8" };
const QStringList english { "LANGUAGE=en", "LANG=en_US.UTF-8", "LC_ALL=en_US.UTF-8" };

} // namespace

TEST(UnitTestRun, LocalizedSearchFindsTheScreenshotTool)
{
    struct Case {
        const QStringList& language;
        const char* line;
    };
    for (const Case& c :
        { Case { german,
              R"(Localized search, aliases, /start and Apps OK ["Bildschirmfoto", "BILDSCHIRMFOTO", "Bildschirm foto", "screenshot"])" },
            Case { english, R"(Localized search, aliases, /start and Apps OK ["screenshot"])" } }) {
        SCOPED_TRACE(c.line);
        TestEnv env;
        screenshotFixture(env);
        const Outcome outcome = runProgram(env, { "--unit-test" }, c.language);
        EXPECT_EQ(outcome.result.exitCode, 0) << outcome.result.output.toStdString();
        ASSERT_GE(outcome.lines.size(), 2);
        EXPECT_TRUE(outcome.lines[0].startsWith("Indexed "));
        EXPECT_EQ(outcome.lines[1], c.line);
        expectLines(outcome.lines, false);
    }
}

TEST(UnitTestRun, PrintsEveryGroupLineInOrderAndLeavesNothing)
{
    TestEnv env;
    screenshotFixture(env);
    const Outcome outcome = runProgram(env, { "--unit-test" }, german);
    EXPECT_TRUE(outcome.result.exited);
    EXPECT_EQ(outcome.result.exitCode, 0) << outcome.result.output.toStdString();
    expectLines(outcome.lines, false);
    EXPECT_EQ(outcome.leftInTmp, QStringList());
    EXPECT_EQ(outcome.leftInHome, QStringList());
}

// A catalogue entry that is a link to a folder elsewhere is offered but refused
// by the install: the error leaves the isolated checks, and their clean-up runs.
TEST(UnitTestRun, ThrownErrorEndsTheRunWithStatusOne)
{
    TestEnv env;
    const QString resources = copyResources(env);
    env.write("elsewhere/plugin.json",
        R"({"api":1,"id":"linked","name":"Linked","commands":["linked"],"links":{"linked":"https://linked.delvane.test/"}})");
    ASSERT_TRUE(QFile::link(env.path("elsewhere"), resources + "/Catalog/linked.delvane"));

    const Outcome outcome = runProgram(env, { "--unit-test" }, { "DELVANE_RESOURCES=" + resources });
    EXPECT_TRUE(outcome.result.exited);
    EXPECT_EQ(outcome.result.exitCode, 1) << outcome.result.output.toStdString();
    ASSERT_FALSE(outcome.lines.isEmpty());
    EXPECT_TRUE(outcome.lines.last().startsWith("Test fehlgeschlagen ")) << outcome.lines.last().toStdString();
    EXPECT_GT(outcome.lines.last().size(), QString("Test fehlgeschlagen ").size());
    EXPECT_FALSE(outcome.lines.join('\n').contains("catalog packages tested"));
    EXPECT_EQ(outcome.leftInTmp, QStringList());
    EXPECT_EQ(outcome.leftInHome, QStringList());
}

// A shipped package that its own registry refuses fails an expectation: the run
// stops with the fatal-error line, and even then nothing of it is among the
// user's settings (the test suite lives in the test folder).
TEST(UnitTestRun, FailedExpectationStopsWithTheFatalErrorLine)
{
    TestEnv env;
    const QString resources = copyResources(env);
    env.write("resources/Catalog/refused.delvane/plugin.json",
        R"({"api":1,"id":"refused","name":"Refused","commands":["refused"],"links":{"refused":"file:///etc/passwd"}})");

    const Outcome outcome = runProgram(env, { "--unit-test" }, { "DELVANE_RESOURCES=" + resources });
    EXPECT_TRUE(outcome.result.exited);
    EXPECT_EQ(outcome.result.exitCode, 2) << outcome.result.output.toStdString();
    ASSERT_FALSE(outcome.lines.isEmpty());
    EXPECT_TRUE(QRegularExpression("^Fatal error: V1Tests, line \\d+$").match(outcome.lines.last()).hasMatch())
        << outcome.lines.last().toStdString();
    EXPECT_TRUE(outcome.lines.contains("Plugin discovery, toggles, URL safety and modified module rejection OK"));
    EXPECT_EQ(outcome.leftInHome, QStringList());
}

TEST(UnitTestRun, StressAddsItsLineInPlace)
{
    TestEnv env;
    // Any position, as the flags are matched as whole arguments anywhere.
    const Outcome outcome = runProgram(env, { "--stress", "--unit-test" });
    EXPECT_EQ(outcome.result.exitCode, 0) << outcome.result.output.toStdString();
    expectLines(outcome.lines, true);
    EXPECT_EQ(outcome.leftInTmp, QStringList());
    EXPECT_EQ(outcome.leftInHome, QStringList());
}

// The navigation check needs the Quarn package: without it there is no
// navigation line, and the run still passes.
TEST(UnitTestRun, NavigationOnlyWithQuarn)
{
    TestEnv env;
    const QString resources = copyResources(env);
    ASSERT_TRUE(QDir(resources + "/Catalog/quarn.delvane").removeRecursively());

    const Outcome outcome = runProgram(env, { "--unit-test" }, { "DELVANE_RESOURCES=" + resources });
    EXPECT_EQ(outcome.result.exitCode, 0) << outcome.result.output.toStdString();
    EXPECT_TRUE(outcome.lines.contains("Independent native command resolution and rows OK"));
    EXPECT_FALSE(outcome.lines.join('\n').contains("Navigation ·"));
    EXPECT_TRUE(outcome.lines.contains("Calculator and attachment bounds OK"));
    EXPECT_EQ(outcome.leftInTmp, QStringList());
}
