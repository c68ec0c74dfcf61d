#include "PluginFixture.h"

#include "base/Defaults.h"
#include "base/Execute.h"
#include "panel/Bridge.h"

#include <gtest/gtest.h>

#include <system_error>

namespace {

QJsonObject named(const QString& id, const QString& name)
{
    QJsonObject object = linkManifest(id);
    object.insert("name", name);
    return object;
}

// A catalogue of the test's own next to the plug-in folder.
class OwnCatalog {
public:
    explicit OwnCatalog(const TestEnv& env, PluginFolder& folder)
        : path_(env.path("Catalog"))
    {
        QDir().mkpath(path_);
        folder.registry->catalogFolder = path_;
    }
    void entry(const QString& folder, const QByteArray& manifest) const
    {
        QDir().mkpath(path_ + "/" + folder);
        QFile file(path_ + "/" + folder + "/plugin.json");
        file.open(QIODevice::WriteOnly);
        file.write(manifest);
    }
    QString path(const QString& relative) const { return path_ + "/" + relative; }

private:
    QString path_;
};

QStringList names(const QList<PluginInfo>& list)
{
    QStringList out;
    for (const PluginInfo& plugin : list)
        out << plugin.name;
    return out;
}

TEST(Catalog, AvailableSortsByCodePointsAndLeavesOutInstalledAndUnreadable)
{
    TestEnv env;
    PluginFolder folder(env);
    OwnCatalog catalog(env, folder);
    catalog.entry("b.delvane", manifest(named("beta", "beta")));
    catalog.entry("z.delvane", manifest(named("zeta", "Zeta")));
    catalog.entry("a.delvane", manifest(named("alpha", "alpha")));
    catalog.entry("u.delvane", manifest(named("umlaut", "Ärger")));
    catalog.entry(".hidden.delvane", manifest(named("hidden", "Versteckt")));
    catalog.entry("no-extension", manifest(named("plain", "Ohne Endung")));
    catalog.entry("broken.delvane", "{");
    QDir().mkpath(catalog.path("empty.delvane"));
    // Decodes, but would not pass validation: still offered.
    catalog.entry("bad.delvane", manifest(named("x", "Ungültig")));
    // Installed but switched off: not offered.
    catalog.entry("taken.delvane", manifest(named("taken", "Schon da")));
    folder.plugin("taken.delvane", manifest(named("taken", "Schon da")));
    pref().setStringList("disabledPlugins", { "taken" });
    folder.registry->reload();

    EXPECT_EQ(names(folder.registry->available()),
        QStringList({ "Ohne Endung", "Ungültig", "Versteckt", "Zeta", "alpha", "beta", "Ärger" }));
    for (const PluginInfo& entry : folder.registry->available()) {
        ASSERT_TRUE(entry.dir.has_value());
        EXPECT_EQ(QFileInfo(*entry.dir).absolutePath(), catalog.path("").chopped(1));
        EXPECT_FALSE(entry.source.has_value());
        EXPECT_TRUE(entry.revision.isEmpty());
    }
}

TEST(Catalog, AvailableIsEmptyWithoutACatalogue)
{
    TestEnv env;
    PluginFolder folder(env);
    folder.registry->catalogFolder = env.path("nowhere");
    EXPECT_TRUE(folder.registry->available().isEmpty());
}

TEST(Catalog, InstallCopiesWhatTheNextReloadAccepts)
{
    TestEnv env;
    PluginFolder folder(env);
    OwnCatalog catalog(env, folder);
    catalog.entry("good.delvane", manifest(named("good", "Gut")));
    folder.registry->reload();
    ASSERT_EQ(folder.registry->available().size(), 1);
    EXPECT_EQ(failureOf([&] { folder.registry->install(folder.registry->available().first()); }), "<no failure>");
    // Installing does not reload.
    EXPECT_TRUE(folder.registry->installed().isEmpty());
    folder.registry->reload();
    EXPECT_EQ(ids(folder.registry->installed()), QStringList { "good" });
    EXPECT_TRUE(folder.registry->issues().isEmpty());
}

// A copy the reload would refuse is taken away again, with the reason in German,
// so that it blocks no later install.
TEST(Catalog, ARefusedCopyIsRemovedAgain)
{
    TestEnv env;
    PluginFolder folder(env);
    OwnCatalog catalog(env, folder);
    catalog.entry("bad.delvane", manifest(named("x", "Ungültig")));
    catalog.entry("plain", manifest(named("plain", "Ohne Endung")));
    folder.registry->reload();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QList<PluginInfo> offered = folder.registry->available();
        ASSERT_EQ(names(offered), (QStringList { "Ohne Endung", "Ungültig" })) << "still offered";
        EXPECT_EQ(failureOf([&] { folder.registry->install(offered[1]); }),
            "„Ungültig“ wurde nicht installiert: ID doppelt oder Manifest ungültig");
        EXPECT_EQ(failureOf([&] { folder.registry->install(offered[0]); }),
            "„Ohne Endung“ wurde nicht installiert: Der Ordner ist kein Delvane-Plugin.");
        EXPECT_FALSE(QFileInfo::exists(folder.path("bad.delvane")));
        EXPECT_FALSE(QFileInfo::exists(folder.path("plain")));
    }
    folder.registry->reload();
    EXPECT_TRUE(folder.registry->issues().isEmpty());

    // Once the catalogue holds a good version, it installs.
    QDir(catalog.path("bad.delvane")).removeRecursively();
    catalog.entry("bad.delvane", manifest(named("fixed", "Repariert")));
    folder.registry->reload();
    EXPECT_EQ(failureOf([&] { folder.registry->install(folder.registry->available()[1]); }), "<no failure>");
    folder.registry->reload();
    EXPECT_EQ(ids(folder.registry->installed()), QStringList { "fixed" });
}

// A folder of that name that is not the catalogue's plug-in is never touched.
TEST(Catalog, InstallLeavesAFolderOfTheSameNameAlone)
{
    TestEnv env;
    PluginFolder folder(env);
    OwnCatalog catalog(env, folder);
    catalog.entry("good.delvane", manifest(named("good", "Gut")));
    env.write(folder.path("good.delvane").mid(env.home().size() + 1) + "/notiz.txt", "meins");
    folder.registry->reload();
    const QList<PluginInfo> offered = folder.registry->available();
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(failureOf([&] { folder.registry->install(offered.first()); }),
        "Im Plugin-Ordner gibt es schon einen Ordner „good.delvane“.");
    EXPECT_TRUE(QFileInfo::exists(folder.path("good.delvane/notiz.txt")));
}

TEST(Catalog, InstallRefusesWhatDoesNotComeFromTheCatalogue)
{
    TestEnv env;
    PluginFolder folder(env);
    OwnCatalog catalog(env, folder);
    folder.plugin("mine.delvane", manifest(named("mine", "Meins")));
    catalog.entry("nested/deep.delvane", manifest(named("deep", "Tief")));
    folder.registry->reload();
    ASSERT_EQ(folder.registry->installed().size(), 1);

    const QString refusal = "Kein Katalogeintrag";
    EXPECT_EQ(failureOf([&] { folder.registry->install(folder.registry->installed().first()); }), refusal);
    PluginInfo undirected = PluginInfo::decode(manifest(named("free", "Frei")));
    EXPECT_EQ(failureOf([&] { folder.registry->install(undirected); }), refusal);
    PluginInfo nested = undirected;
    nested.dir = catalog.path("nested/deep.delvane");
    EXPECT_EQ(failureOf([&] { folder.registry->install(nested); }), refusal);
    PluginInfo escaping = undirected;
    escaping.dir = catalog.path("../Plugins/mine.delvane");
    EXPECT_EQ(failureOf([&] { folder.registry->install(escaping); }), refusal);

    // A path that only takes a detour still names a catalogue entry.
    catalog.entry("detour.delvane", manifest(named("detour", "Umweg")));
    PluginInfo detour = undirected;
    detour.dir = catalog.path("nested/../detour.delvane");
    EXPECT_EQ(failureOf([&] { folder.registry->install(detour); }), "<no failure>");
    EXPECT_TRUE(QFileInfo(folder.path("detour.delvane/plugin.json")).isFile());

    folder.registry->catalogFolder.clear();
    qputenv("DELVANE_RESOURCES", env.path("no-resources").toLocal8Bit());
    EXPECT_FALSE(folder.registry->catalogURL().has_value());
    EXPECT_EQ(failureOf([&] { folder.registry->install(detour); }), refusal);
    qunsetenv("DELVANE_RESOURCES");
}

TEST(Catalog, InstallReportsAPluginFolderThatCannotBeMade)
{
    TestEnv env;
    PluginFolder folder(env);
    OwnCatalog catalog(env, folder);
    catalog.entry("good.delvane", manifest(named("good", "Gut")));
    env.write("blocker", "x");
    folder.registry->folder = env.path("blocker/Plugins");
    const QList<PluginInfo> offered = folder.registry->available();
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(failureOf([&] { folder.registry->install(offered.first()); }), "Der Plugin-Ordner ist kein Ordner.");
}

// What a registry's tables say, a line each, to compare two registries.
QStringList tableLines(const Plugins& registry)
{
    QStringList lines;
    for (const PluginInfo& plugin : registry.installed())
        lines << "installed " + plugin.id + " " + plugin.dir.value_or("-") + " " + plugin.revision
                + (registry.enabled(plugin.id) ? " on" : " off");
    for (const QString& issue : registry.issues())
        lines << "issue " + issue;
    for (const CommandRow& row : registry.actions()) {
        const PluginInfo* owner = registry.commandFor(row[0]);
        const std::optional<QUrl> link = registry.link(row[0]);
        lines << "row " + QStringList(row.begin(), row.end()).join(" | ") + " -> " + (owner ? owner->id : "-") + " "
                + (link ? link->toString() : "-");
    }
    return lines;
}

// An installed catalogue entry joins the tables without the folder being read
// again, and they are those a full reload of the folder gives: its place in name
// order, a clashing command that now takes its prefix, a folder with a fault and
// a plug-in switched off as they were. A small registry takes it at once; one with
// thousands of commands off the main thread; one whose reload is under way reads
// the folder again.
TEST(Catalog, AnInstalledEntryJoinsTheTablesAsAFullReloadListsIt)
{
    struct Case {
        const char* name;
        int plugins; // besides "solo" and the faulty folder
        int commands; // each
        bool reloadUnderWay;
        bool atOnce;
    };
    const Case cases[] = {
        { "a few plug-ins", 3, 2, false, true },
        { "thousands of commands", 150, 30, false, false },
        { "a reload under way", 3, 2, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        PluginFolder folder(env);
        OwnCatalog catalog(env, folder);
        for (int i = 0; i < c.plugins; ++i) {
            QStringList commands;
            for (int j = 0; j < c.commands; ++j)
                commands << QStringLiteral("c%1-%2").arg(i).arg(j);
            commands[0] = "go";
            // "p-0…" before the new entry's folder, "z-…" after it.
            folder.plugin(QStringLiteral("%1-%2.delvane").arg(i % 2 ? "z" : "p").arg(i),
                manifest(linkManifest(QStringLiteral("p-%1").arg(i), commands)));
        }
        folder.plugin("solo.delvane", manifest(linkManifest("solo", { "einzeln" })));
        folder.plugin("kaputt.delvane", "{");
        pref().setStringList("disabledPlugins", { "p-0" });
        catalog.entry("q-neu.delvane", manifest(linkManifest("neu", { "go", "einzeln", "neu" })));
        folder.registry->reload();
        ASSERT_EQ(folder.registry->issues().size(), 1);
        ASSERT_TRUE(folder.registry->commandFor("einzeln"));
        const QList<PluginInfo> offered = folder.registry->available();
        ASSERT_EQ(offered.size(), 1);

        bool reloaded = false;
        if (c.reloadUnderWay)
            folder.registry->reloadInBackground([&] { reloaded = true; });
        bool done = false;
        folder.registry->adopt(folder.registry->install(offered.first()), [&] { done = true; });
        EXPECT_EQ(done, c.atOnce);
        ASSERT_TRUE(waitUntil([&] { return done && (!c.reloadUnderWay || reloaded); }));
        EXPECT_FALSE(folder.registry->reloading());

        EXPECT_TRUE(folder.registry->enabled("neu"));
        EXPECT_EQ(folder.registry->commandFor("neu")->id, "neu");
        EXPECT_EQ(folder.registry->commandFor("neu:einzeln")->id, "neu");
        EXPECT_EQ(folder.registry->commandFor("solo:einzeln")->id, "solo");
        EXPECT_FALSE(folder.registry->commandFor("einzeln"));
        Plugins fresh(folder.path());
        fresh.reload();
        EXPECT_EQ(tableLines(*folder.registry), tableLines(fresh));
    }
}

// ---- The shipped catalogue --------------------------------------------------

TEST(ShippedCatalog, HoldsEveryBuiltInAndFirstPartyPlugin)
{
    TestEnv env;
    PluginFolder folder(env);
    QStringList offered = ids(folder.registry->available());
    for (const QString& id : Plugins::native())
        EXPECT_TRUE(offered.contains(id)) << qPrintable(id);
    for (const QString id : { "dock", "slack", "quarn", "handbuch", "week-progress" })
        EXPECT_TRUE(offered.contains(id)) << qPrintable(id);
}

TEST(ShippedCatalog, BuiltInCommandsAreTheLauncherRoutes)
{
    TestEnv env;
    PluginFolder folder(env);
    QHash<QString, PluginInfo> byId;
    for (const PluginInfo& entry : folder.registry->available())
        byId.insert(entry.id, entry);
    const QList<std::pair<QString, QStringList>> expected {
        { "canvas", { "canvas" } },
        { "tiling", { "wm", "fenster" } },
        { "email", { "email" } },
        { "voice", { "voice" } },
        { "fans", { "fan" } },
        { "cleaner", { "clean" } },
        { "clipboard", { "clip" } },
        { "browser", { "tabs" } },
        { "capture", { "ocr" } },
        { "monitor", { "system" } },
        { "files", { "datei" } },
        { "awake", { "wach" } },
        { "dock", { "dock" } },
        { "slack", { "slack" } },
        { "quarn", { "agents" } },
    };
    for (const auto& [id, commands] : expected)
        EXPECT_EQ(byId.value(id).commands, commands) << qPrintable(id);
    EXPECT_TRUE(byId.value("tiling").configurable());
    EXPECT_EQ(byId.value("email").values(pref()).value("limit"), "20");
    EXPECT_EQ(byId.value("week-progress").widgetCommand, std::optional<QString>("woche"));
    EXPECT_EQ(byId.value("handbuch").links->value("handbuch").left(8), "https://");
}

TEST(ShippedCatalog, EveryEntryInstallsAloneAndAllTogether)
{
    TestEnv env;
    PluginFolder all(env);
    const QList<PluginInfo> offered = all.registry->available();
    ASSERT_FALSE(offered.isEmpty());
    for (const PluginInfo& entry : offered) {
        Plugins alone(env.path("alone/" + entry.id));
        alone.install(entry);
        alone.reload();
        EXPECT_EQ(alone.issues(), QStringList()) << qPrintable(entry.id);
        EXPECT_EQ(alone.installed().size(), 1) << qPrintable(entry.id);
        EXPECT_TRUE(alone.enabled(entry.id)) << qPrintable(entry.id);
        if (Plugins::native().contains(entry.id)) {
            ASSERT_FALSE(entry.commands.isEmpty());
            EXPECT_EQ(alone.tablesForTesting().commands.value(entry.commands.first()).id, entry.id)
                << qPrintable(entry.id);
        }
        all.registry->install(entry);
    }
    all.registry->reload();
    EXPECT_EQ(all.registry->issues(), QStringList());
    EXPECT_EQ(all.registry->installed().size(), offered.size());
    EXPECT_TRUE(all.registry->available().isEmpty());

    for (const PluginInfo& off : offered) {
        all.registry->toggle(off.id, false);
        for (const PluginInfo& other : offered) {
            EXPECT_EQ(all.registry->enabled(other.id), other.id != off.id) << qPrintable(off.id);
        }
        all.registry->toggle(off.id, true);
    }
}

// ---- The shipped scripts, run the way their hosts run them -------------------

QByteArray node(const QStringList& arguments, const QByteArray& input = {})
{
    const QString path = nodePath();
    if (path.isEmpty())
        throw Failure("Node.js fehlt");
    return execute(path, arguments, input);
}

TEST(ShippedCatalog, WeekProgressWidgetNamesTheWeek)
{
    TestEnv env;
    // The worker evaluates the source in strict mode inside a function body.
    const QString runner = R"js(
const fs = require("fs");
globalThis.definePlugin = spec => spec;
const plugin = eval("(()=>{'use strict';\n" + fs.readFileSync(process.argv[1], "utf8") + "\n;return plugin;})()");
const run = plugin.run;
for (const text of ["", "2026-01-01", "kein Datum"]) {
  const result = run({ text, command: "woche", settings: {} });
  if (typeof result !== "string") throw new Error("no text");
  console.log(result);
}
)js";
    const QString output
        = QString::fromUtf8(node({ "-e", runner, resourcePath("Catalog/week-progress.delvane/main.js") }));
    const QStringList lines = output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3) << qPrintable(output);
    EXPECT_TRUE(lines[0].contains("Woche")) << qPrintable(lines[0]);
    EXPECT_EQ(lines[1], "KW 1 · 50 % der Woche vorbei");
    EXPECT_TRUE(lines[2].startsWith("Datum bitte")) << qPrintable(lines[2]);
}

QByteArray moduleRequest(const QString& id, const QJsonObject& options)
{
    QFile file(resourcePath("Catalog/" + id + ".delvane/main.mjs"));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument(
        QJsonObject { { "source", QString::fromLatin1(file.readAll().toBase64()) }, { "options", options } })
        .toJson(QJsonDocument::Compact);
}

TEST(ShippedCatalog, ModulesExportEveryBridgeMethodTheyServe)
{
    TestEnv env;
    for (const QString& id : { QString("slack"), QString("quarn") }) {
        const QString lister = R"js(
const fs = require("fs");
const source = fs.readFileSync(process.argv[1]);
import("data:text/javascript;base64," + source.toString("base64")).then(m =>
  console.log(Object.keys(m).filter(k => typeof m[k] === "function").sort().join(",")));
)js";
        QStringList expected = Plugins::methods().value(id);
        expected.sort();
        const QString exported
            = QString::fromUtf8(node({ "-e", lister, resourcePath("Catalog/" + id + ".delvane/main.mjs") }).trimmed());
        EXPECT_EQ(exported, expected.join(",")) << qPrintable(id);
    }
}

TEST(ShippedCatalog, ModulesAnswerClearlyWhenTheServiceIsMissing)
{
    TestEnv env;
    const QString runner = resourcePath("plugin-runner.mjs");
    EXPECT_EQ(failureOf([&] {
        node({ runner, "slackCheck" }, moduleRequest("slack", {}));
    }),
        "Kein Slack-Token angegeben.");
    EXPECT_EQ(failureOf([&] {
        node({ runner, "sendSlack" }, moduleRequest("slack", { { "key", "kein token" } }));
    }),
        "Das sieht nicht wie ein Slack-Token aus (xoxp-…).");
    EXPECT_EQ(failureOf([&] {
        node({ runner, "read" }, moduleRequest("quarn", { { "id", "t1" } }));
    }),
        "Quarn ist nicht installiert (~/.local/bin/quarnctl fehlt).");
    EXPECT_EQ(failureOf([&] {
        node({ runner, "focus" }, moduleRequest("quarn", {}));
    }),
        "Keine Quarn-Sitzung angegeben.");
}

TEST(ShippedCatalog, QuarnModuleHandsUserTextOverAsArgumentsAndInput)
{
    TestEnv env;
    env.write(".local/bin/quarnctl",
        "#!/bin/sh\nprintf '%s|' \"$@\" > \"$HOME/args\"\ncat > \"$HOME/stdin\"\nprintf 'Terminal'\n", true);
    const QString runner = resourcePath("plugin-runner.mjs");
    EXPECT_EQ(node({ runner, "read" }, moduleRequest("quarn", { { "id", "t1" } })), "\"Terminal\"");
    QFile args(env.path("args"));
    args.open(QIODevice::ReadOnly);
    EXPECT_EQ(args.readAll(), "read|--lines|0|t1|");

    const QString text = "hallo $(rm -rf ~) 'x'";
    node({ runner, "send" }, moduleRequest("quarn", { { "id", "t1" }, { "text", text } }));
    QFile input(env.path("stdin"));
    input.open(QIODevice::ReadOnly);
    EXPECT_EQ(QString::fromUtf8(input.readAll()), text);
}

} // namespace
