/*
 * Checks the plug-in registry end to end against real files in a temporary home. Most tests lay
 * out plug-in folders through the fixture, call reload(), and then compare what the registry
 * reports: action rows, lookup tables, issues and active ids. Files written after a reload stay
 * unseen until the next scan, and some tests use exactly that to tell whether a scan took place.
 * Further tests cover the size-limited file reader and the registries that live in a temporary
 * folder and vanish afterwards. The last test starts this same binary again as a child process,
 * because removal at exit can only be seen from outside.
 */
#include "PluginFixture.h"

#include "base/Defaults.h"

#include <QCoreApplication>
#include <QThread>

#include "base/Execute.h"

#include <cstdio>

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes the object by value, so the caller's manifest stays as it was and a changed copy comes
// back. A key that is already present is replaced.
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    object.insert(key, value);
    return object;
}

// Collects the first column of the action rows, which is the command key, in the registry's own
// order. Tests compare it as a list, so a changed order fails as well.
QStringList keys(const Plugins& registry)
{
    QStringList out;
    for (const CommandRow& row : registry.actions())
        out << row[0];
    return out;
}

// A built-in plug-in of the test's own making, accepted through a table written
// for exactly its bytes.
void ownBuiltIn(PluginFolder& folder, const QString& id, const QStringList& commands)
{
    // Kept in one variable because the digest below has to cover the very bytes that are written
    // as plugin.json. Serialising the object a second time for the table would make the match
    // depend on identical output.
    const QByteArray bytes = manifest(QJsonObject {
        { "api", 1 }, { "id", id }, { "name", "Eigenbau" }, { "commands", QJsonArray::fromStringList(commands) } });
    folder.plugin(id + ".delvane", bytes);
    folder.write("table.plist",
        "<plist><dict><key>" + id.toUtf8() + "</key><string>" + PluginInfo::digest(bytes).toUtf8()
            + "</string></dict></plist>");
    // Has to be set before the caller's reload(), which is when the plug-in is examined. The table
    // itself lies directly in the plug-in folder, and the clash test also asserts that this loose
    // file raises no issue.
    folder.registry->modulesTable = folder.path("table.plist");
}

// ---- Command keys -----------------------------------------------------------

struct KeyCase {
    // Becomes part of the GoogleTest name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* label;
    // Fills the plug-in folder, and runs before the disabled list is stored and before the reload.
    std::function<void(PluginFolder&)> setup;
    // Ids that are switched off, stored under "disabledPlugins" before the scan.
    QStringList disabled;
    QStringList expected; // the action keys, in order
};

class CommandKeys : public ::testing::TestWithParam<KeyCase> { };

// Runs one row of keyCases: lay out the folder, store the switched-off ids, then reload, so the
// tables are built with both in place. An issue stops the case at once, since a rejected manifest
// would make the key comparison meaningless.
TEST_P(CommandKeys, FollowTheClashRule)
{
    TestEnv env;
    PluginFolder folder(env);
    GetParam().setup(folder);
    pref().setStringList("disabledPlugins", GetParam().disabled);
    folder.registry->reload();
    ASSERT_EQ(folder.registry->issues(), QStringList());
    EXPECT_EQ(keys(*folder.registry), GetParam().expected);
    // The command table is compared without regard to order, so both lists are sorted first. For
    // the tiling plug-in the actions come as "wm", "fenster", while the sorted lists read
    // "fenster", "wm". A key present only among the actions, or only in the table, fails here.
    QStringList commandKeys = folder.registry->tablesForTesting().commands.keys();
    commandKeys.sort();
    QStringList expected = GetParam().expected;
    expected.sort();
    EXPECT_EQ(commandKeys, expected);
}

// A command keeps its bare name when nobody else claims it. If two plug-ins declare "docs", both
// get their id as prefix. A name such as "files" or "chat" is reserved, so even a single link
// plug-in gets "alpha:files", while a built-in may keep the bare name. Each expected list also
// fixes the order of the rows.
const KeyCase keyCases[] = {
    { "PlainCommandKeepsItsName",
        [](PluginFolder& f) { f.plugin("a.delvane", manifest(linkManifest("alpha", { "docs" }))); }, {}, { "docs" } },
    { "SameCommandTwicePrefixesBoth",
        [](PluginFolder& f) {
            f.plugin("a.delvane", manifest(linkManifest("alpha", { "docs" })));
            f.plugin("b.delvane", manifest(linkManifest("beta", { "docs" })));
        },
        {}, { "alpha:docs", "beta:docs" } },
    { "ClashCountsDisabledPlugins",
        [](PluginFolder& f) {
            // "alpha" is switched off but still counts as a claimant, so the other key is
            // "beta:docs" here just as in the case before. Switching one plug-in thus does not
            // rename another's command.
            f.plugin("a.delvane", manifest(linkManifest("alpha", { "docs" })));
            f.plugin("b.delvane", manifest(linkManifest("beta", { "docs" })));
        },
        { "alpha" }, { "beta:docs" } },
    { "ReservedRoute",
        [](PluginFolder& f) {
            // Declared order is kept: "files" comes before "chat", although sorting would reverse
            // them.
            f.plugin("a.delvane", manifest(linkManifest("alpha", { "files", "chat" })));
        },
        {}, { "alpha:files", "alpha:chat" } },
    { "BuiltInKeepsReservedName", [](PluginFolder& f) { ownBuiltIn(f, "files", { "files" }); }, {}, { "files" } },
    { "BuiltInCommandOfDisabledBuiltIn",
        [](PluginFolder& f) {
            // The shipped plug-in is off, so its own "wach" is missing, yet the script does not
            // inherit the bare name.
            f.shipped("awake");
            f.plugin("s.delvane", manifest(scriptManifest("probe", { "wach" })), { { "main.js", "x" } });
        },
        { "awake" }, { "probe:wach" } },
    { "BuiltInAlongsideClashingScript",
        [](PluginFolder& f) {
            // With both active the clash is one-sided: the built-in keeps "wach" and only the
            // script is prefixed.
            f.shipped("awake");
            f.plugin("s.delvane", manifest(scriptManifest("probe", { "wach" })), { { "main.js", "x" } });
        },
        {}, { "wach", "probe:wach" } },
    { "FirstPartyNeverRegisters",
        [](PluginFolder& f) {
            // These three load without an issue but contribute no command keys, so an empty result
            // is the expected one.
            f.shipped("dock");
            f.shipped("slack");
            f.shipped("quarn");
        },
        {}, {} },
    { "TilingRegistersBothRoutes", [](PluginFolder& f) { f.shipped("tiling"); }, {}, { "wm", "fenster" } },
};

std::string keyLabel(const ::testing::TestParamInfo<KeyCase>& info)
{
    // GoogleTest appends this to the test name, as in
    // Registry/CommandKeys.FollowTheClashRule/ReservedRoute, so a single row can be picked with a
    // filter.
    return info.param.label;
}
INSTANTIATE_TEST_SUITE_P(Registry, CommandKeys, ::testing::ValuesIn(keyCases), keyLabel);

TEST(Registry, ActionsCarryIconTitleAndSubtitle)
{
    TestEnv env;
    PluginFolder folder(env);
    folder.plugin("a.delvane", manifest(linkManifest("alpha", { "docs" })));
    // Two commands make the title ambiguous, so each row appends its command: "Beispiel · eins". A
    // plug-in with one command shows its bare name.
    folder.plugin("b.delvane", manifest(with(linkManifest("beta", { "eins", "zwei" }), "icon", "star")));
    folder.plugin("c.delvane", manifest(scriptManifest("gamma", { "run" })), { { "main.js", "x" } });
    folder.plugin("d.delvane", manifest(with(scriptManifest("delta", { "lauf" }), "summary", "Eigener Untertitel")),
        { { "main.js", "x" } });
    folder.registry->reload();
    // Rows follow the folders a to d, and within a plug-in the declared commands. Without an
    // "icon" the puzzle piece is used. The subtitle is the link's host for link plug-ins and
    // "Lokales Plugin" for scripts, unless a "summary" replaces it.
    const QList<CommandRow> expected {
        { "docs", "puzzlepiece.extension", "Beispiel", "example.org" },
        { "eins", "star", "Beispiel · eins", "example.org" },
        { "zwei", "star", "Beispiel · zwei", "example.org" },
        { "run", "puzzlepiece.extension", "Skript", "Lokales Plugin" },
        { "lauf", "puzzlepiece.extension", "Skript", "Eigener Untertitel" },
    };
    EXPECT_EQ(folder.registry->actions(), expected);
    EXPECT_EQ(folder.registry->tablesForTesting().links.value("docs"), QUrl("https://example.org/docs"));
    // One link from alpha and two from beta; the script plug-ins add none.
    EXPECT_EQ(folder.registry->tablesForTesting().links.size(), 3);
    EXPECT_EQ(folder.registry->tablesForTesting().commands.value("run").id, "gamma");
}

TEST(Registry, DiscoveryTogglesAndUrlSafety)
{
    TestEnv env;
    PluginFolder folder(env);
    Plugins& registry = *folder.registry;
    registry.reload();
    EXPECT_TRUE(registry.installed().isEmpty());
    EXPECT_TRUE(registry.issues().isEmpty());

    // Kept as raw text so that later steps can break it by replacing bytes. Those steps work on a
    // copy, because QByteArray::replace changes the array in place.
    const QByteArray text
        = R"({"api":1,"id":"example","name":"Example","commands":["docs"],"links":{"docs":"https://docs.example.test/start"}})";
    folder.plugin("Example.delvane", text);
    registry.reload();
    ASSERT_TRUE(registry.link("docs"));
    EXPECT_EQ(registry.link("docs")->host(), "docs.example.test");

    // No reload follows: toggle() itself has to bring the tables up to date.
    registry.toggle("example", false);
    EXPECT_TRUE(registry.tablesForTesting().links.isEmpty());
    EXPECT_FALSE(registry.enabled("example"));
    registry.toggle("example", true);
    EXPECT_FALSE(registry.tablesForTesting().links.isEmpty());

    folder.plugin("Example.delvane", QByteArray(text).replace("https:", "file:"));
    registry.reload();
    EXPECT_TRUE(registry.tablesForTesting().links.isEmpty());
    EXPECT_EQ(registry.issues().size(), 1);

    // The replacement is case-sensitive: the id turns into "slack" and the host into
    // "docs.slack.test", while the name "Example" stays. A folder that claims this shipped id with
    // its own main.mjs must get no module. The issue count is again 1, so the one from the
    // previous scan was dropped.
    folder.plugin("Example.delvane", QByteArray(text).replace("example", "slack"), { { "main.mjs", "throw Error()" } });
    registry.reload();
    EXPECT_FALSE(registry.module("slack").has_value());
    EXPECT_EQ(registry.issues().size(), 1);
}

// ---- Toggle -----------------------------------------------------------------

TEST(Registry, ToggleOfAnInstalledIdDoesNotRescan)
{
    TestEnv env;
    PluginFolder folder(env);
    folder.shipped("tiling");
    folder.registry->reload();
    ASSERT_TRUE(folder.registry->enabled("tiling"));

    // Written after the reload as a tell-tale: if toggle() scanned the folder again, "late" would
    // show up among the installed ids below.
    folder.plugin("late.delvane", manifest(linkManifest("late")));
    folder.registry->toggle("tiling", false);
    EXPECT_FALSE(folder.registry->enabled("tiling"));
    EXPECT_FALSE(folder.registry->tablesForTesting().commands.contains("wm"));
    EXPECT_EQ(ids(folder.registry->installed()), QStringList { "tiling" }); // "late" not seen: no rescan
    EXPECT_EQ(pref().stringList("disabledPlugins"), QStringList { "tiling" });

    folder.registry->toggle("tiling", true);
    EXPECT_TRUE(folder.registry->enabled("tiling"));
    EXPECT_TRUE(pref().stringList("disabledPlugins").isEmpty());
}

TEST(Registry, ToggleOfAnUnknownIdRescans)
{
    TestEnv env;
    PluginFolder folder(env);
    folder.registry->reload();
    // The same tell-tale with the opposite expectation: the unknown id "ghost" makes toggle()
    // scan, so "late" is found without a reload() call.
    folder.plugin("late.delvane", manifest(linkManifest("late")));
    folder.registry->toggle("ghost", false);
    EXPECT_EQ(ids(folder.registry->installed()), QStringList { "late" });
    EXPECT_TRUE(folder.registry->enabled("late"));
    EXPECT_EQ(pref().stringList("disabledPlugins"), QStringList { "ghost" });

    // Switching on an id that is not installed yet, as the store does after a copy.
    folder.registry->toggle("ghost", true);
    EXPECT_TRUE(pref().stringList("disabledPlugins").isEmpty());
}

TEST(Registry, DisabledListComesFromTheRegistrysOwnStore)
{
    TestEnv env;
    // The two stores name different ids on purpose. If the registry consulted the standard store
    // instead of the one passed in, "alpha" would count as enabled.
    auto suite = Defaults::suite("local.delvane.test.registry");
    suite->setStringList("disabledPlugins", { "alpha" });
    pref().setStringList("disabledPlugins", { "beta" });
    Plugins registry(env.path("own"), suite);
    QDir().mkpath(env.path("own/a.delvane"));
    QFile file(env.path("own/a.delvane/plugin.json"));
    file.open(QIODevice::WriteOnly);
    file.write(manifest(linkManifest("alpha")));
    // QFile buffers writes, so the manifest must be closed before the registry reads it.
    file.close();
    registry.reload();
    EXPECT_EQ(registry.installed().size(), 1);
    EXPECT_FALSE(registry.enabled("alpha"));
    // Only EXPECT checks come before this line; they do not leave the test on failure, so the
    // suite is still removed.
    Defaults::removeSuite("local.delvane.test.registry");
}

// ---- Gates: module and provider ---------------------------------------------

TEST(Registry, ModuleOnlyForActivePlugins)
{
    TestEnv env;
    PluginFolder folder(env);
    folder.shipped("slack");
    folder.shipped("awake");
    folder.plugin("a.delvane", manifest(linkManifest("alpha")));
    folder.registry->reload();
    ASSERT_EQ(folder.registry->issues(), QStringList());

    QFile shipped(resourcePath("Catalog/slack.delvane/main.mjs"));
    shipped.open(QIODevice::ReadOnly);
    // The module has to be byte for byte the shipped main.mjs.
    EXPECT_EQ(folder.registry->module("slack"), std::optional<QByteArray>(shipped.readAll()));
    // A built-in without script answers with an empty array, which is not the same as no value. No
    // value is the answer for a link plug-in, an unknown id or a plug-in that is switched off.
    const std::optional<QByteArray> builtIn = folder.registry->module("awake");
    ASSERT_TRUE(builtIn.has_value());
    EXPECT_TRUE(builtIn->isEmpty());
    EXPECT_FALSE(folder.registry->module("alpha").has_value());
    EXPECT_FALSE(folder.registry->module("nothing").has_value());

    folder.registry->toggle("slack", false);
    EXPECT_FALSE(folder.registry->module("slack").has_value());
}

TEST(Registry, ProvidersOfRoutesAndMethods)
{
    // The lookups are static and need neither a folder nor a reload. They name the responsible
    // plug-in whether or not it is installed; "chat" and "providers" belong to none.
    EXPECT_EQ(Plugins::provider("slackRoom"), std::optional<QString>("slack"));
    EXPECT_EQ(Plugins::provider("agents"), std::optional<QString>("quarn"));
    EXPECT_EQ(Plugins::provider("dock"), std::optional<QString>("dock"));
    EXPECT_FALSE(Plugins::provider("chat").has_value());
    EXPECT_EQ(Plugins::methodProvider("codexQuota"), std::optional<QString>("quarn"));
    EXPECT_EQ(Plugins::methodProvider("slackCheck"), std::optional<QString>("slack"));
    EXPECT_FALSE(Plugins::methodProvider("providers").has_value());
    // A fixed count, to be adjusted whenever an entry is added to or removed from the native set.
    EXPECT_EQ(Plugins::native().size(), 16);
}

TEST(Registry, ReadersNeverSeeAHalfBuiltSet)
{
    TestEnv env;
    PluginFolder folder(env);
    folder.shipped("tiling");
    folder.shipped("slack");
    folder.registry->reload();
    std::atomic<bool> stop { false };
    std::atomic<int> odd { 0 };
    // The thread only counts mismatches in an atomic; the assertion waits until it has been
    // joined.
    std::thread reader([&] {
        while (!stop) {
            // Both are switched together, so a reader sees both or neither.
            const QSet<QString> active = folder.registry->activeIDs();
            // On two bools, != means exactly one is true. Both lookups use the one set fetched
            // above; asking the registry twice could straddle a switch and report a mismatch that
            // never existed.
            if (active.contains("tiling") != active.contains("slack"))
                ++odd;
        }
    });
    // Even rounds activate both ids and odd rounds none, so each round changes the whole set, 150
    // times in either direction.
    for (int i = 0; i < 300; ++i)
        folder.registry->activate(i % 2 ? QSet<QString> {} : QSet<QString> { "tiling", "slack" });
    // Must come before join(), or the reader would loop forever. The join in turn must come before
    // the registry leaves scope, because the thread holds it by reference.
    stop = true;
    reader.join();
    EXPECT_EQ(odd, 0);
}

// ---- The plug-in folder -----------------------------------------------------

TEST(Registry, MissingFolderIsCreatedAndEmptyGivesNothing)
{
    TestEnv env;
    // Several parent folders are missing too, so creating just the last level would not be enough.
    Plugins registry(env.path("deep/er/Plugins"));
    registry.reload();
    EXPECT_TRUE(QFileInfo(env.path("deep/er/Plugins")).isDir());
    EXPECT_TRUE(registry.installed().isEmpty());
    EXPECT_TRUE(registry.issues().isEmpty());
}

TEST(Registry, UnusableFolderGivesOneIssueAndNothingActive)
{
    TestEnv env;
    PluginFolder folder(env);
    folder.shipped("tiling");
    folder.registry->reload();
    ASSERT_TRUE(folder.registry->enabled("tiling"));

    // A plain file stands where the folder should be. The registry had an active plug-in before,
    // so this also shows that a failed scan clears the earlier state instead of keeping it.
    env.write("file", "x");
    folder.registry->folder = env.path("file");
    folder.registry->reload();
    EXPECT_TRUE(folder.registry->installed().isEmpty());
    ASSERT_EQ(folder.registry->issues().size(), 1);
    EXPECT_FALSE(folder.registry->issues().first().isEmpty());
    EXPECT_FALSE(folder.registry->enabled("tiling"));
    EXPECT_TRUE(folder.registry->tablesForTesting().commands.isEmpty());
}

// ---- The byte-limited reader ------------------------------------------------

struct ReadCase {
    const char* label;
    std::function<QString(const TestEnv&)> make; // returns the path to read
    // Largest accepted size in bytes, inclusive.
    qint64 limit;
    QString expected; // a failure text, or "=" + the expected content
};

class Reader : public ::testing::TestWithParam<ReadCase> { };

TEST_P(Reader, RefusesAllButSmallRegularFiles)
{
    TestEnv env;
    const QString path = GetParam().make(env);
    QByteArray bytes;
    // When read() throws, the assignment never happens and bytes stays empty; failureOf() then
    // returns the error's text.
    const QString failure = failureOf([&] { bytes = Plugins::read(path, GetParam().limit); });
    // The leading "=" separates success from failure, so "=" alone means a successful read of an
    // empty file.
    if (GetParam().expected.startsWith('=')) {
        EXPECT_EQ(failure, "<no failure>");
        EXPECT_EQ(bytes, GetParam().expected.mid(1).toUtf8());
    } else {
        EXPECT_EQ(failure, GetParam().expected);
    }
}

// Compared as a whole, so it has to match the reader's wording exactly.
const QString refused = "Datei zu groß oder kein reguläres Dokument";

// With a limit of 5, "12345" passes and "123456" is refused. Folders, links, pipes and devices are
// refused whatever their size; /dev/zero, for instance, would never reach an end.
const ReadCase readCases[] = {
    { "AtLimit",
        [](const TestEnv& e) {
            e.write("f", "12345");
            return e.path("f");
        },
        5, "=12345" },
    { "OverLimit",
        [](const TestEnv& e) {
            e.write("f", "123456");
            return e.path("f");
        },
        5, refused },
    { "Empty",
        [](const TestEnv& e) {
            e.write("f", "");
            return e.path("f");
        },
        5, "=" },
    { "Folder",
        [](const TestEnv& e) {
            QDir().mkpath(e.path("d"));
            return e.path("d");
        },
        5, refused },
    { "Symlink",
        [](const TestEnv& e) {
            // The target is a regular file of one byte and would pass by itself, so the refusal is
            // due to the link.
            e.write("f", "1");
            ::symlink(qPrintable(e.path("f")), qPrintable(e.path("l")));
            return e.path("l");
        },
        5, refused },
    { "Fifo",
        [](const TestEnv& e) {
            ::mkfifo(qPrintable(e.path("p")), 0600);
            // Nobody writes to this pipe. A reader that opened it in blocking mode would wait
            // forever, so this case would hang rather than fail.
            return e.path("p");
        },
        5, refused },
    // Reports size 0 and then delivers more: only the bounded read notices.
    { "GrowsPastTheSizeCheck", [](const TestEnv&) { return QString("/proc/self/status"); }, 5, "Datei zu groß" },
    { "Device", [](const TestEnv&) { return QString("/dev/zero"); }, 5, refused },
    { "Missing", [](const TestEnv& e) { return e.path("none"); }, 5,
        QStringLiteral("Datei oder Verzeichnis nicht gefunden") },
};

std::string readLabel(const ::testing::TestParamInfo<ReadCase>& info)
{
    return info.param.label;
}
INSTANTIATE_TEST_SUITE_P(Registry, Reader, ::testing::ValuesIn(readCases), readLabel);

TEST(Reader, FileAtTheManifestLimit)
{
    TestEnv env;
    // The same boundary at 64 KiB: 65536 bytes are returned in full, one more is refused.
    env.write("f", QByteArray(65536, 'x'));
    EXPECT_EQ(Plugins::read(env.path("f"), 65536).size(), 65536);
    env.write("g", QByteArray(65537, 'x'));
    EXPECT_EQ(failureOf([&] { Plugins::read(env.path("g"), 65536); }), refused);
}

// ---- The throw-away registry of the self-check modes ------------------------

TEST(Registry, ScratchRegistryLivesOnAThrowAwayFolderAndSuite)
{
    TestEnv env;
    // Declared outside the block, so the paths outlive the registry and can be checked after its
    // destruction.
    QString folderPath, suitePath;
    {
        auto registry = Plugins::scratch();
        const QString name = QFileInfo(registry->folder).fileName();
        EXPECT_TRUE(name.startsWith("local.delvane.handlers."));
        // A UUID without braces has 32 hex digits and 4 hyphens, hence 36 characters; with braces
        // it would be 38. Comparing with toUpper() demands capital letters.
        const QString uuid = name.mid(QString("local.delvane.handlers.").size());
        EXPECT_EQ(uuid.size(), 36);
        EXPECT_EQ(uuid, uuid.toUpper());
        EXPECT_EQ(QFileInfo(registry->folder).absolutePath(), QDir::tempPath());
        registry->reload();
        EXPECT_TRUE(registry->installed().isEmpty());
        // The id is not installed, but switching it off still writes to the store. That gives the
        // checks below a settings file to find.
        registry->toggle("tiling", false);
        EXPECT_TRUE(pref().stringList("disabledPlugins").isEmpty()); // the user's store stays untouched
        EXPECT_EQ(registry->store().stringList("disabledPlugins"), QStringList { "tiling" });
        folderPath = registry->folder;
        suitePath = registry->store().filePath();
        EXPECT_TRUE(QFileInfo(folderPath).isDir());
        EXPECT_TRUE(QFileInfo(suitePath).exists());
        // Its settings live inside the throw-away folder, never among the user's.
        EXPECT_EQ(QFileInfo(suitePath).absolutePath(), folderPath);
        EXPECT_EQ(QFileInfo(suitePath).fileName(), name + ".json");
        EXPECT_FALSE(QFileInfo(Defaults::suitePath(name)).exists());
        // The second registry is a temporary that ends with this statement; it only shows that two
        // calls do not share a folder.
        EXPECT_NE(Plugins::scratch()->folder, registry->folder);
    }
    // The block's end destroyed the registry, which must take both folder and settings file with
    // it.
    EXPECT_FALSE(QFileInfo(folderPath).exists());
    EXPECT_FALSE(QFileInfo(suitePath).exists());
}

TEST(Registry, ScratchModesFromTheCommandLine)
{
    // Either "--unit-test" or "--preview" is enough; "--tiling-ui" alone is not.
    EXPECT_TRUE(Plugins::wantsScratch({ "Delvane", "--unit-test" }));
    EXPECT_TRUE(Plugins::wantsScratch({ "Delvane", "--preview", "--tiling-ui" }));
    EXPECT_TRUE(Plugins::wantsScratch({ "Delvane", "--preview" }));
    EXPECT_FALSE(Plugins::wantsScratch({ "Delvane", "--tiling-ui" }));
    EXPECT_FALSE(Plugins::wantsScratch({ "Delvane" }));
}

} // namespace

// ---- The program's own registry ----------------------------------------------

namespace {

// Run in a child of the test below, with "--unit-test" on its command line.
TEST(GlobalRegistry, ChildReportsItsFolder)
{
    // In an ordinary run of the whole suite this test skips itself, so the program's own registry
    // is not touched here.
    if (!QCoreApplication::arguments().contains("--unit-test"))
        GTEST_SKIP() << "only inside the self-check child";
    plugins().reload();
    // Stores a value so that there is something to save, which the parent can then expect to be
    // gone.
    plugins().store().setBoolean("probe", true);
    // The "folder=" and "suite=" prefixes are what the parent searches for, so both sides must
    // change together.
    std::printf("folder=%s\n", qPrintable(plugins().folder));
    std::printf("suite=%s\n", qPrintable(plugins().store().filePath()));
    // Output to a pipe is block-buffered, so it is pushed out here.
    std::fflush(stdout);
}

TEST(GlobalRegistry, SelfCheckModeUsesAThrowAwayFolderRemovedAtExit)
{
    TestEnv env;
    // Starts this same binary with a filter for the one reporting test. "--unit-test" is not a
    // GoogleTest flag, so it remains in the arguments for the child to find.
    const QByteArray output = execute(QCoreApplication::applicationFilePath(),
        { "--gtest_filter=GlobalRegistry.ChildReportsItsFolder", "--unit-test" });
    QString folder, suite;
    for (const QByteArray& line : output.split('\n')) {
        // GoogleTest's own lines match neither prefix and are passed over. The offsets are the
        // prefix lengths: 7 for "folder=", 6 for "suite=".
        if (line.startsWith("folder="))
            folder = QString::fromLocal8Bit(line.mid(7));
        if (line.startsWith("suite="))
            suite = QString::fromLocal8Bit(line.mid(6));
    }
    // An empty path means the child was skipped or failed early. Stopping here, with its output
    // shown, keeps the checks below from passing on an empty path.
    ASSERT_FALSE(folder.isEmpty()) << output.constData();
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("local.delvane.handlers."));
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QDir::tempPath());
    EXPECT_TRUE(QFileInfo(suite).fileName().startsWith("local.delvane.handlers."));
    EXPECT_FALSE(QFileInfo(folder).exists());
    EXPECT_FALSE(QFileInfo(suite).exists());
    // The child must not have created the regular plug-in folder in the test's home either.
    EXPECT_FALSE(QFileInfo(env.path(".local/share/Delvane/Plugins")).exists());
}

} // namespace
