#include "selfcheck/V1Tests.h"

#include "selfcheck/Check.h"

#include "plugins/Plugins.h"
#include "shell/Defaults.h"
#include "shell/Failure.h"
#include "shell/Globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>

#include <functional>

namespace selfcheck {

namespace {

// Runs its action when it goes out of scope: on normal return and on every
// thrown error alike. Actions registered later run first.
class CleanUp {
public:
    explicit CleanUp(std::function<void()> action) : action_(std::move(action)) {}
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
    if (&store != &pref() && (file.fileName().startsWith(handlersPrefix) || file.absoluteFilePath().startsWith(registry.folder + '/')))
        store.clear();
}

} // namespace

QString testSuiteName()
{
    return QStringLiteral("local.delvane.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString suiteFile(const QString& folder) { return folder + QStringLiteral("/Settings.json"); }

void writeFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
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
    const QJsonObject manifest{
        {QStringLiteral("api"), 2},
        {QStringLiteral("id"), name},
        {QStringLiteral("name"), name},
        {QStringLiteral("commands"), QJsonArray{QStringLiteral("go")}},
    };
    writeFile(folder + QStringLiteral("/plugin.json"), QJsonDocument(manifest).toJson(QJsonDocument::Compact));
    writeFile(folder + QStringLiteral("/main.js"), script.toUtf8());
}

void isolatedTests(const Groups& groups, Run& run)
{
    for (Step step : {Step::NativeGrid, Step::WheelPan, Step::CanvasPlane, Step::NativeCanvas, Step::VoiceInput,
                      Step::Cleaner, Step::Slack})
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

    for (Step step : {Step::DockAndPlugins, Step::QuickActionRouting})
        groups.run(step, run);

    run.all = std::make_unique<Plugins>(folder + QStringLiteral("/all"), suite);

    Plugins* global = run.global ? run.global : &plugins();
    if (!isThrowAwayRegistry(*global))
        throw Failure(QStringLiteral("Testordner fehlt"));
    const CleanUp registryFolder([global] { removeRegistryFolder(*global); });

    for (Step step : {Step::NativeCommands, Step::Navigation, Step::CataloguePackages, Step::ScriptFixtures,
                      Step::Stress, Step::Calculator})
        groups.run(step, run);
}

} // namespace selfcheck
