#include "selfcheck/Tests.h"

#include "selfcheck/Check.h"
#include "selfcheck/V1Tests.h"

#include "plugins/Plugins.h"
#include "shell/Defaults.h"

#if __has_include("shell/FileIndex.h")
#include "shell/FileIndex.h"
#define DELVANE_HAS_FILE_INDEX 1
#endif

#include <QByteArrayView>
#include <QDir>
#include <QFileInfo>

namespace selfcheck {

namespace {
// The groups of testV5 and dockTests report through expectations; an error that
// still escapes one stops the run like a failed expectation.
void runStep(const Groups& groups, Step step, Run& run)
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

    for (Step step : {Step::LocalizedSearch, Step::FileIndex, Step::BaseCommands, Step::PluginDiscovery, Step::Tracker})
        runStep(groups, step, run);

    run.scratchSuite->clear();
    run.scratchSuite.reset();
    QDir(run.scratchFolder).removeRecursively();
    run.scratchFolder.clear();
}

void dockTests(const Groups& groups, Run& run)
{
    for (Step step : {Step::QuestionParser, Step::DockMenuCommands, Step::SearchEdges, Step::DockShortcuts,
                      Step::DockSlotGeometry})
        runStep(groups, step, run);
}

namespace {

#ifdef DELVANE_HAS_FILE_INDEX
// The compact index fed one byte per chunk, so every multi-byte character and every
// path arrives split.
void fileIndexTests(Run&)
{
    const QStringList paths{
        QStringLiteral("/a/Notes.TXT"), QStringLiteral("/a/Einkäufe.png"), QStringLiteral("/a/Test.pdf"),
        QStringLiteral("/a/b/notes"),   QStringLiteral("/a/b/NotES 2.txt"), QStringLiteral("/Root"),
        QStringLiteral("file"),         QStringLiteral("/new line/hi\nABC"),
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

    say({QStringLiteral("Compact file index, split UTF-8, nested paths, extensions and cancellation OK")});
}
const Group fileIndex(Step::FileIndex, fileIndexTests);
#endif

// Discovery on a folder of its own: a link plug-in appears, follows its switch,
// is refused with a non-HTTPS link, and a module that claims a first-party id
// without its digest is refused too.
void pluginDiscoveryTests(Run& run)
{
    const QString folder = run.scratchFolder;
    Plugins registry(folder, run.scratchSuite);
    registry.reload();
    ENSURE(registry.installed.isEmpty());

    const QString testHost = QStringLiteral("docs.delvane.test");
    const QString manifest = QStringLiteral(R"({"api":1,"id":"example","name":"Example","commands":["docs"],)"
                                            R"("links":{"docs":"https://docs.delvane.test/start"}})");
    const QString pluginFolder = folder + QStringLiteral("/Example.delvane");
    const QString manifestFile = pluginFolder + QStringLiteral("/plugin.json");
    SURELY(makeFolder(pluginFolder, true));
    SURELY(writeFile(manifestFile, manifest.toUtf8()));

    registry.reload();
    ENSURE(registry.links.contains(QStringLiteral("docs")));
    ENSURE(registry.links.value(QStringLiteral("docs")).host() == testHost);

    registry.toggle(QStringLiteral("example"), false);
    ENSURE(registry.links.isEmpty());
    registry.toggle(QStringLiteral("example"), true);
    ENSURE(!registry.links.isEmpty());

    SURELY(writeFile(manifestFile, QString(manifest).replace(QStringLiteral("https:"), QStringLiteral("file:")).toUtf8()));
    registry.reload();
    ENSURE(registry.links.isEmpty());
    ENSURE(registry.issues.size() == 1);

    SURELY(writeFile(manifestFile, QString(manifest).replace(QStringLiteral("example"), QStringLiteral("slack")).toUtf8()));
    SURELY(writeFile(pluginFolder + QStringLiteral("/main.mjs"), QByteArrayLiteral("throw Error()")));
    registry.reload();
    ENSURE(!registry.module(QStringLiteral("slack")).has_value());
    ENSURE(registry.issues.size() == 1);

    say({QStringLiteral("Plugin discovery, toggles, URL safety and modified module rejection OK")});
}
const Group pluginDiscovery(Step::PluginDiscovery, pluginDiscoveryTests);

} // namespace

} // namespace selfcheck
