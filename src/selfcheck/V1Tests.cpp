#include "selfcheck/V1Tests.h"

#include "selfcheck/Check.h"

#include "base/CheckedFile.h"
#include "base/Defaults.h"
#include "base/Failure.h"
#include "base/Globals.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"
#include "plugins/ScriptHost.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <functional>

namespace selfcheck {

namespace {

// Runs its action when it goes out of scope: on normal return and on every
// thrown error alike. Actions registered later run first.
class CleanUp {
public:
    explicit CleanUp(std::function<void()> action)
        : action_(std::move(action))
    {
    }
    ~CleanUp()
    {
        try {
            action_();
        } catch (...) {
            // A clean-up that fails leaves its files behind; the run's own result stands.
        }
    }
    CleanUp(const CleanUp&) = delete;
    CleanUp& operator=(const CleanUp&) = delete;

private:
    std::function<void()> action_;
};

const QString handlersPrefix = QStringLiteral("local.delvane.handlers.");

// The global registry must live directly in the temporary folder under a
// throw-away name before the checks may install into it and remove it.
bool isThrowAwayRegistry(const Plugins& registry)
{
    const QFileInfo folder(QDir::cleanPath(registry.folder));
    return folder.fileName().startsWith(handlersPrefix)
        && QDir::cleanPath(folder.absolutePath()) == QDir::cleanPath(QDir::tempPath());
}

void removeRegistryFolder(Plugins& registry)
{
    QDir(registry.folder).removeRecursively();
    // Its settings suite goes too, but only one that is as throw-away as the folder.
    Defaults& store = registry.store();
    const QFileInfo file(store.filePath());
    if (&store != &pref()
        && (file.fileName().startsWith(handlersPrefix) || file.absoluteFilePath().startsWith(registry.folder + '/')))
        store.clear();
}

} // namespace

QString testSuiteName()
{
    return QStringLiteral("local.delvane.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString suiteFile(const QString& folder)
{
    return folder + QStringLiteral("/Settings.json");
}

void writeFile(const QString& path, const QByteArray& data)
{
    if (CheckedFile::replace(path, data) != 0)
        throw Failure(QStringLiteral("Datei konnte nicht geschrieben werden: ") + path);
}

void makeFolder(const QString& path, bool parents)
{
    const bool made = parents ? QDir().mkpath(path) : QDir().mkdir(path);
    if (!made || !QFileInfo(path).isDir())
        throw Failure(QStringLiteral("Ordner konnte nicht angelegt werden: ") + path);
}

void fixture(const QString& target, const QString& name, const QString& script)
{
    const QString folder = target + "/" + name + QStringLiteral(".delvane");
    makeFolder(folder, true);
    const QJsonObject manifest {
        { QStringLiteral("api"), 2 },
        { QStringLiteral("id"), name },
        { QStringLiteral("name"), name },
        { QStringLiteral("commands"), QJsonArray { QStringLiteral("go") } },
    };
    writeFile(folder + QStringLiteral("/plugin.json"), QJsonDocument(manifest).toJson(QJsonDocument::Compact));
    writeFile(folder + QStringLiteral("/main.js"), script.toUtf8());
}

void isolatedTests(const Groups& groups, Run& run)
{
    for (const Step& step : stepsOf(Phase::Isolated))
        groups.run(step, run);

    // The test folder and its suite. Nothing is on disk before this point.
    const QString name = testSuiteName();
    const QString folder = QDir::tempPath() + "/" + name;
    auto suite = std::make_shared<Defaults>(suiteFile(folder));
    ENSURE(suite);
    if (!QDir().mkdir(folder))
        throw Failure(QStringLiteral("Testordner konnte nicht angelegt werden: ") + folder);
    run.folder = folder;
    run.suite = suite;
    const CleanUp testFolder([&run, suite, folder] {
        // The registries on the folder go first, so nothing of theirs writes into it again.
        run.scripts.reset();
        run.all.reset();
        run.suite.reset();
        suite->clear();
        QDir(folder).removeRecursively();
    });

    for (const Step& step : stepsOf(Phase::IsolatedWithFolder))
        groups.run(step, run);

    run.all = std::make_unique<Plugins>(folder + QStringLiteral("/all"), suite);
    if (run.model)
        run.model->query = QString();

    Plugins* global = run.global ? run.global : &plugins();
    if (!isThrowAwayRegistry(*global))
        throw Failure(QStringLiteral("Testordner fehlt"));
    const CleanUp registryFolder([global] { removeRegistryFolder(*global); });

    for (const Step& step : stepsOf(Phase::IsolatedChecked))
        groups.run(step, run);
}

namespace {

// Every shipped package installs and works alone, all of them install together,
// and switching one off leaves exactly the others active.
void cataloguePackageTests(Run& run)
{
    Plugins& all = *run.all;
    const QList<PluginInfo> packages = all.available();
    for (const PluginInfo& package : packages) {
        Plugins alone(run.folder + "/" + package.id, run.suite);
        // A package its registry would not accept is refused by the install itself.
        bool accepted = true;
        try {
            alone.install(package);
        } catch (const InstallRefused&) {
            accepted = false;
        }
        ENSURE(accepted);
        alone.reload();
        ENSURE(alone.issues().isEmpty());
        ENSURE(alone.installed().size() == 1);
        ENSURE(alone.enabled(package.id));
        if (Plugins::native().contains(package.id)) {
            ENSURE(!package.commands.isEmpty());
            const PluginInfo* command = alone.commandFor(package.commands.first());
            ENSURE(command && command->id == package.id);
        }
        if (package.id == QStringLiteral("week-progress") && package.widgetCommand) {
            // The installed copy: the one the dock's widget card runs.
            const QString shown = ScriptHost::run(alone.installed().first(), *package.widgetCommand, QString());
            ENSURE(!shown.isEmpty() && shown.contains(QStringLiteral("Woche")));
            say({ QStringLiteral("Widget worker OK"), package.id });
        }
        all.install(package);
    }

    all.reload();
    ENSURE(all.issues().isEmpty());
    ENSURE(all.installed().size() == packages.size());

    for (const PluginInfo& off : packages) {
        all.toggle(off.id, false);
        for (const PluginInfo& package : packages)
            ENSURE(all.enabled(package.id) == (package.id != off.id));
        all.toggle(off.id, true);
    }

    say({ text(qint64(all.installed().size())), QStringLiteral("catalog packages tested individually and together") });
}
const Group cataloguePackages("CataloguePackages", cataloguePackageTests);

// Two plug-ins declaring the same command, an unreadable manifest, a script that
// never ends and a run of another plug-in right after it.
void scriptFixtureTests(Run& run)
{
    const QString folder = run.folder + QStringLiteral("/scripts");
    run.scripts = std::make_unique<Plugins>(folder, run.suite);
    Plugins& scripts = *run.scripts;
    fixture(folder, QStringLiteral("good"),
        QStringLiteral("const plugin=definePlugin({run:({text})=>text.toUpperCase()})"));
    fixture(folder, QStringLiteral("bad"), QStringLiteral("while(true){}"));
    fixture(folder, QStringLiteral("broken"), QString());
    writeFile(folder + QStringLiteral("/broken.delvane/plugin.json"), QByteArrayLiteral("{"));

    scripts.reload();
    ENSURE(scripts.issues().size() == 1);
    ENSURE(scripts.actions().size() == 2);

    QElapsedTimer timer;
    timer.start();
    const PluginInfo* bad = scripts.commandFor(QStringLiteral("bad:go"));
    ENSURE(bad);
    bool stopped = false;
    try {
        ScriptHost::run(*bad, QStringLiteral("go"), QString());
    } catch (const std::exception&) {
        stopped = true;
    }
    ENSURE(stopped);
    ENSURE(timer.elapsed() < 7000);

    scripts.toggle(QStringLiteral("bad"), false);
    const PluginInfo* good = scripts.commandFor(QStringLiteral("good:go"));
    ENSURE(good);
    ENSURE(ScriptHost::run(*good, QStringLiteral("go"), QStringLiteral("grüße")) == QStringLiteral("GRÜSSE"));
    ENSURE(!scripts.enabled(QStringLiteral("bad")));

    say({ QStringLiteral("Duplicate shortcuts, invalid manifest, timeout and worker recovery OK") });
}
const Group scriptFixtures("ScriptFixtures", scriptFixtureTests);

// With "--stress": how long a reload of 1000 more script manifests takes.
void stressTiming(Run& run)
{
    if (!run.stress() || !run.scripts)
        return;
    Plugins& scripts = *run.scripts;
    for (int i = 0; i < 1000; ++i)
        fixture(scripts.folder, QStringLiteral("sample-") + QString::number(i), QStringLiteral("throw Error()"));

    QElapsedTimer timer;
    timer.start();
    scripts.reload();
    const qint64 elapsed = timer.nsecsElapsed() / 1000000;
    ENSURE(scripts.actions().size() == 1001);
    ENSURE(scripts.issues().size() == 1);
    say({ QStringLiteral("1000 extra manifests indexed in"), text(elapsed), QStringLiteral("ms") });
}
const Group stress("Stress", stressTiming);

} // namespace

} // namespace selfcheck
