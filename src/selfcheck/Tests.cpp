#include "selfcheck/Tests.h"

#include "selfcheck/Check.h"
#include "selfcheck/V1Tests.h"

#include "base/Defaults.h"
#include "panel/AppCatalog.h"
#include "panel/Bridge.h"
#include "panel/FileIndex.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"

#include <QByteArrayView>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>

namespace selfcheck {

namespace {
// The groups of testV5 and dockTests report through expectations; an error that
// still escapes one stops the run like a failed expectation.
void runStep(const Groups& groups, const Step& step, Run& run)
{
    try {
        groups.run(step, run);
    } catch (const std::exception& error) {
        fail(__FILE__, __LINE__, errorText(error));
    }
}
} // namespace

void testV5(const Groups& groups, Run& run)
{
    // The plug-in and tracker checks share one throw-away folder and suite; they
    // go again once both have run. Nothing is on disk until a check writes.
    const QString name = testSuiteName();
    run.scratchFolder = QDir::tempPath() + "/" + name;
    run.scratchSuite = std::make_shared<Defaults>(suiteFile(run.scratchFolder));

    for (const Step& step : stepsOf(Phase::TestV5))
        runStep(groups, step, run);

    run.scratchSuite->clear();
    run.scratchSuite.reset();
    QDir(run.scratchFolder).removeRecursively();
    run.scratchFolder.clear();
}

void dockTests(const Groups& groups, Run& run)
{
    for (const Step& step : stepsOf(Phase::DockTests))
        runStep(groups, step, run);
}

namespace {

// Sets the panel's query the way typing does: selection 0, the dock's mirror and
// a new search; the rows are then read directly.
QList<Row> rowsFor(Model& model, const QString& text)
{
    model.query = text;
    return model.rows();
}

const QString macScreenshot = QStringLiteral("/System/Applications/Utilities/Screenshot.app");

// The system's screenshot application: the macOS bundle, else the desktop entry of
// the GNOME tool in the first application folder that has one (the entry the
// catalogue lists, as the first folder's entry of an id wins).
std::optional<QString> screenshotApplication()
{
    if (QFileInfo::exists(macScreenshot))
        return macScreenshot;
    for (const QString& root : applicationRoots()) {
        const QString entry = root + QStringLiteral("/org.gnome.Screenshot.desktop");
        if (QFileInfo(entry).isFile())
            return entry;
    }
    return std::nullopt;
}

bool germanInterface()
{
    const QStringList languages = QLocale().uiLanguages();
    return !languages.isEmpty()
        && (languages.first() == QStringLiteral("de") || languages.first().startsWith(QStringLiteral("de-"))
            || languages.first().startsWith(QStringLiteral("de_")));
}

// The catalogue in the user's language: the screenshot application is found under
// its localized name, its file name and split words, on every list page and
// behind "/start ".
void testLocalizedSearch(Run& run)
{
    Model& model = *run.model;
    QElapsedTimer timer;
    timer.start();
    model.apps = applicationCatalog();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    say({ QStringLiteral("Indexed"), text(qint64(model.apps.size())), QStringLiteral("apps in"), text(seconds) });

    const std::optional<QString> screenshot = screenshotApplication();
    if (!screenshot) {
        say({ QStringLiteral("Screenshot.app not installed") });
        return;
    }
    const bool german = germanInterface();
    const QStringList queries = german ? QStringList { QStringLiteral("Bildschirmfoto"),
        QStringLiteral("BILDSCHIRMFOTO"), QStringLiteral("Bildschirm foto"), QStringLiteral("screenshot") }
                                       : QStringList { QStringLiteral("screenshot") };

    for (const QString& route : { QString(), QStringLiteral("apps"), QStringLiteral("start") }) {
        model.route = route;
        for (const QString& query : queries) {
            const QList<Row> rows = rowsFor(model, query);
            ENSURE(!rows.isEmpty());
            ENSURE(rows.first().path == *screenshot);
            ENSURE(
                std::count_if(rows.begin(), rows.end(), [&](const Row& row) { return row.path == *screenshot; }) == 1);
            if (german)
                ENSURE(rows.first().title == QStringLiteral("Bildschirmfoto"));
        }
    }

    model.route = QString();
    for (const QString& query : queries) {
        const QList<Row> rows = rowsFor(model, QStringLiteral("/start ") + query);
        ENSURE(!rows.isEmpty() && rows.first().path == *screenshot);
    }

    if (german) {
        // The system applications under their German names. Only bundles that are
        // there are asked for: a Linux system has none of them.
        const std::pair<QString, QString> named[] = {
            { QStringLiteral("Rechner"), QStringLiteral("Calculator") },
            { QStringLiteral("Vorschau"), QStringLiteral("Preview") },
            { QStringLiteral("Systemeinstellungen"), QStringLiteral("System Settings") },
            { QStringLiteral("Kalender"), QStringLiteral("Calendar") },
        };
        for (const auto& [query, bundle] : named) {
            const QString path = QStringLiteral("/System/Applications/") + bundle + QStringLiteral(".app");
            if (!QFileInfo::exists(path))
                continue;
            const QList<Row> rows = rowsFor(model, query);
            ENSURE(!rows.isEmpty() && rows.first().path == path);
        }
    }

    say({ QStringLiteral("Localized search, aliases, /start and Apps OK"), text(queries) });
    model.query = QString();
}
const Group localizedSearch("LocalizedSearch", testLocalizedSearch);

// The command table without the plug-ins that bring their own routes, the CLI
// profiles from the script bridge, and the "ask" page offering only them.
void baseCommandTests(Run& run)
{
    Model& model = *run.model;
    QStringList routes;
    for (const CommandAction& action : Model::actions())
        routes << action[0];
    for (const char* route : { "online", "agents", "projektplan", "slack", "checkout", "notifications" })
        ENSURE(!routes.contains(QString::fromLatin1(route)));
    for (const char* route : { "ask", "track", "settings", "plugins" })
        ENSURE(routes.contains(QString::fromLatin1(route)));

    const QList<Record> profiles = SURELY(bridgeRecords(QStringLiteral("providers"), {}));
    ENSURE(!profiles.isEmpty());
    ENSURE(profiles.first().id == QStringLiteral("codex0"));
    model.profiles = profiles;

    model.route = QStringLiteral("ask");
    for (const Row& row : model.rows())
        ENSURE(row.tag == QStringLiteral("CLI"));

    model.route = QString();
    const QList<Row> track = rowsFor(model, QStringLiteral("/track"));
    ENSURE(!track.isEmpty() && track.first().tag == QStringLiteral("/track"));

    say({ QStringLiteral("Base commands and CLI-only mode OK") });
}
const Group baseCommands("BaseCommands", baseCommandTests);

// The compact index fed one byte per chunk, so every multi-byte character and every
// path arrives split.
void fileIndexTests(Run&)
{
    const QStringList paths {
        QStringLiteral("/a/Notes.TXT"),
        QStringLiteral("/a/Einkäufe.png"),
        QStringLiteral("/a/Test.pdf"),
        QStringLiteral("/a/b/notes"),
        QStringLiteral("/a/b/NotES 2.txt"),
        QStringLiteral("/Root"),
        QStringLiteral("file"),
        QStringLiteral("/new line/hi\nABC"),
    };
    QByteArray bytes = paths.join(QChar(0)).toUtf8();
    bytes.append('\0');
    FileIndex index;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        index.append(QByteArrayView(bytes.constData() + i, 1));
    ENSURE(index.count() == 8);

    QStringList listed;
    for (const Entry& entry : index.search(QString()))
        listed << entry.path;
    ENSURE(listed == paths);

    const QList<Entry> notes = index.search(QStringLiteral("notes"));
    ENSURE(!notes.isEmpty() && notes.first().name == QStringLiteral("notes"));
    ENSURE(index.search(QStringLiteral("NOte *.txt")).size() == 2);
    ENSURE(index.search(QStringLiteral("ext:pdf")).size() == 1);
    const QList<Entry> shopping = index.search(QStringLiteral("EINKÄUFE"));
    ENSURE(!shopping.isEmpty() && shopping.first().path == QStringLiteral("/a/Einkäufe.png"));
    const QList<Entry> afterLineFeed = index.search(QStringLiteral("abc"));
    ENSURE(!afterLineFeed.isEmpty() && afterLineFeed.first().path == paths.last());
    ENSURE(index.search(QStringLiteral("notes"), [] { return true; }).isEmpty());

    say({ QStringLiteral("Compact file index, split UTF-8, nested paths, extensions and cancellation OK") });
}
const Group fileIndex("FileIndex", fileIndexTests);

// Discovery on a folder of its own: a link plug-in appears, follows its switch,
// is refused with a non-HTTPS link, and a module that claims a first-party id
// without its digest is refused too.
void pluginDiscoveryTests(Run& run)
{
    const QString folder = run.scratchFolder;
    Plugins registry(folder, run.scratchSuite);
    registry.reload();
    ENSURE(registry.installed().isEmpty());

    const QString testHost = QStringLiteral("docs.delvane.test");
    const QString manifest = QStringLiteral(R"({"api":1,"id":"example","name":"Example","commands":["docs"],)"
                                            R"("links":{"docs":"https://docs.delvane.test/start"}})");
    const QString pluginFolder = folder + QStringLiteral("/Example.delvane");
    const QString manifestFile = pluginFolder + QStringLiteral("/plugin.json");
    SURELY(makeFolder(pluginFolder, true));
    SURELY(writeFile(manifestFile, manifest.toUtf8()));

    registry.reload();
    ENSURE(registry.link(QStringLiteral("docs")));
    ENSURE(registry.link(QStringLiteral("docs"))->host() == testHost);

    registry.toggle(QStringLiteral("example"), false);
    ENSURE(registry.tablesForTesting().links.isEmpty());
    registry.toggle(QStringLiteral("example"), true);
    ENSURE(!registry.tablesForTesting().links.isEmpty());

    SURELY(
        writeFile(manifestFile, QString(manifest).replace(QStringLiteral("https:"), QStringLiteral("file:")).toUtf8()));
    registry.reload();
    ENSURE(registry.tablesForTesting().links.isEmpty());
    ENSURE(registry.issues().size() == 1);

    SURELY(writeFile(
        manifestFile, QString(manifest).replace(QStringLiteral("example"), QStringLiteral("slack")).toUtf8()));
    SURELY(writeFile(pluginFolder + QStringLiteral("/main.mjs"), QByteArrayLiteral("throw Error()")));
    registry.reload();
    ENSURE(!registry.module(QStringLiteral("slack")).has_value());
    ENSURE(registry.issues().size() == 1);

    say({ QStringLiteral("Plugin discovery, toggles, URL safety and modified module rejection OK") });
}
const Group pluginDiscovery("PluginDiscovery", pluginDiscoveryTests);

} // namespace

} // namespace selfcheck
