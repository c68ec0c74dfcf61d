#include "selfcheck/V1Tests.h"

#include "selfcheck/Check.h"

#include "agents/ChatTranscript.h"
#include "agents/ConversationBook.h"
#include "base/Defaults.h"
#include "base/Failure.h"
#include "base/Globals.h"
#include "dock/ShelfController.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"
#include "plugins/ScriptHost.h"
#include "tiling/TilingDesktop.h"
#include "tiling/TilingSession.h"
#include "tools/Calculation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSaveFile>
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
    for (Step step : { Step::NativeGrid, Step::WheelPan, Step::CanvasPlane, Step::NativeCanvas, Step::VoiceInput,
             Step::Cleaner, Step::Slack })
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

    for (Step step : { Step::DockAndPlugins, Step::QuickActionRouting })
        groups.run(step, run);

    run.all = std::make_unique<Plugins>(folder + QStringLiteral("/all"), suite);
    if (run.model)
        run.model->query = QString();

    Plugins* global = run.global ? run.global : &plugins();
    if (!isThrowAwayRegistry(*global))
        throw Failure(QStringLiteral("Testordner fehlt"));
    const CleanUp registryFolder([global] { removeRegistryFolder(*global); });

    for (Step step : { Step::NativeCommands, Step::Navigation, Step::CataloguePackages, Step::ScriptFixtures,
             Step::Stress, Step::Calculator })
        groups.run(step, run);
}

void tilingTests()
{
    const QRectF area(-1440, 24, 1440, 840);
    const double gap = 12;

    TilingDesktop desk;
    ENSURE(desk.spaces.size() == 10 && desk.modes.isEmpty() && desk.index == 0 && desk.ratio == 0.5);
    ENSURE(!desk.rotated && desk.lastSpace == 0 && !desk.fullscreen);
    for (const TilingStrip& space : desk.spaces)
        ENSURE(space.columns.isEmpty() && !space.focus);
    desk.spaces[0] = TilingStrip::sample();

    TilingFrames frames = desk.frames(area, gap);
    ENSURE(frames.size() == 4 && frames.contains(0) && frames.contains(1));
    ENSURE(frames[0].left() == area.left());
    ENSURE(frames[1].top() == frames[0].bottom() + 12);

    desk.act(u"focus up");
    ENSURE(desk.strip().focus == 0);
    desk.act(u"move down");
    ENSURE(desk.strip().columns[0].ids == QList<qint64>({ 1, 0 }));
    desk.act(u"toggle-column-tabbed");
    frames = desk.frames(area, gap);
    ENSURE(!frames.contains(1) && frames.contains(0) && frames[0].height() == 840);
    desk.act(u"focus up");
    ENSURE(!desk.frames(area, gap).contains(0));
    desk.act(u"move-column right");
    ENSURE(desk.strip().columns.size() >= 2 && desk.strip().columns[1].ids == QList<qint64>({ 1, 0 }));
    desk.act(u"move left");
    ENSURE(desk.strip().columns[0].ids == QList<qint64>({ 2, 1 }));
    desk.act(u"cycle-size forward");
    desk.act(u"toggle-container-full-primary-span");
    frames = desk.frames(area, gap);
    ENSURE(frames.contains(1) && frames[1].width() == 1440);

    desk.act(u"toggle-fullscreen");
    ENSURE(desk.frames(area, gap) == TilingFrames({ { 1, area } }));
    desk.act(u"toggle-fullscreen");

    desk.act(u"move-to-workspace 10");
    ENSURE(desk.index == 9 && desk.spaces[9].ids() == QList<qint64>({ 1 }) && !desk.spaces[0].holds(1));
    desk.act(u"switch-workspace 1");
    desk.act(u"set-workspace-layout dwindle");
    frames = desk.frames(area, gap);
    ENSURE(frames.size() == 3);
    for (auto a = frames.cbegin(); a != frames.cend(); ++a) {
        ENSURE(area.contains(a.value()));
        for (auto b = std::next(a); b != frames.cend(); ++b)
            ENSURE(!a.value().intersects(b.value()));
    }
    desk.act(u"switch-workspace 11");
    ENSURE(desk.index == 0);

    for (qint64 id = 4; id <= 19; ++id) {
        TilingStrip& first = desk.spaces[0];
        const auto at = first.current();
        first.add(id);
        const auto placed = first.column(id);
        ENSURE(placed && *placed == (at ? *at + 1 : int(first.columns.size()) - 1));
        const TilingStrip::Column& column = first.columns[*placed];
        ENSURE(column.ids == QList<qint64>({ id }) && column.width == 1 && !column.full && !column.tabs);
        ENSURE(column.last == id && first.focus == id);
    }

    const QList<TilingKey>& keys = TilingSession::keys();
    ENSURE(!keys.isEmpty());
    QSet<QString> combinations;
    for (const TilingKey& key : keys)
        combinations.insert(QString::number(key.code) + "-" + QString::number(key.modifiers));
    ENSURE(combinations.size() == keys.size());

    QList<qint64> everyWindow;
    for (qint64 id = 0; id <= 19; ++id)
        everyWindow.append(id);
    quint64 state = 25;
    for (int transition = 0; transition < 1500; ++transition) {
        state = state * 6364136223846793005ULL + 1;
        desk.act(keys[int(state % quint64(keys.size()))].command);
        QList<qint64> held = desk.ids();
        std::sort(held.begin(), held.end());
        ENSURE(held == everyWindow);
        for (const TilingStrip& space : desk.spaces)
            ENSURE(space.ids().isEmpty() ? !space.focus : space.current().has_value());
        const TilingFrames placed = desk.frames(area, 10);
        for (const QRectF& frame : placed)
            ENSURE(frame.width() > 0 && frame.height() > 0);
    }

    say({ QStringLiteral("Tiling · columns, tabs, splits, all shortcuts, 1500 transitions and 10 desktops OK") });
}

namespace {

// The tiling package's place in the native command resolution: installed into the
// global registry alone, it offers "/wm" and "/fenster" and its settings, and the
// layout model holds; then the registry is empty again.
void tilingPackageTests(Run& run)
{
    Plugins& registry = run.global ? *run.global : plugins();
    for (const PluginInfo& info : registry.available()) {
        if (info.id != QStringLiteral("tiling"))
            continue;
        registry.install(info);
        registry.reload();
        ENSURE(!info.commands.isEmpty() && registry.installed().size() == 1);
        const QString first = info.commands.first();
        const PluginInfo* command = registry.commandFor(first);
        ENSURE(command && command->id == info.id);
        ENSURE(command->configurable());
        const PluginInfo* alias = registry.commandFor(QStringLiteral("fenster"));
        ENSURE(alias && alias->id == QStringLiteral("tiling"));
        tilingTests();
        if (Model* m = run.model) {
            const QList<Row> offered = m->commandRows(first);
            ENSURE(!offered.isEmpty() && offered.first().tag == QStringLiteral("/") + first);
            // The page of the command lists something: the start row while tiling is idle.
            m->route = first;
            m->activeTool = first;
            const bool listed = !m->rows().isEmpty();
            m->activeTool = std::nullopt;
            m->route = QString();
            ENSURE(listed);
        }
        if (!QDir(registry.folder).removeRecursively())
            throw Failure(QStringLiteral("Ordner konnte nicht entfernt werden: ") + registry.folder);
        registry.reload();
        ENSURE(!registry.commandFor(first));
        return;
    }
}
const Group tilingPackage(Step::NativeCommands, tilingPackageTests);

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
const Group cataloguePackages(Step::CataloguePackages, cataloguePackageTests);

// The dock's slot keys of launcher routes and the tool behind one, and the
// transcript parser on a snapshot of a waiting agent.
void quickActionRoutingTests(Run&)
{
    ENSURE(DockQuickAction::key(QStringLiteral("track")) == QStringLiteral("cmd:track"));
    ENSURE(DockQuickAction::key(QStringLiteral("chat")) == QStringLiteral("chat"));
    ENSURE(!DockQuickAction::key(QStringLiteral("agents")));
    ENSURE(!DockQuickAction::key(QStringLiteral("unregistered")));

    ShelfController* shelf = appShell().shelf();
    ENSURE(shelf);
    const std::optional<ShortcutTool> ask = shelf->tool(QStringLiteral("cmd:ask"));
    ENSURE(ask && ask->command == QStringLiteral("ask"));
    ENSURE(!shelf->tool(QStringLiteral("cmd:invalid")));

    const QList<ChatTranscript::Block> blocks = ChatTranscript::parse(
        QStringLiteral("Worked for 3s\n\n› 1. Test\n  2. Option\n[quarnctl] incomplete: older output may be missing"));
    const auto has = [&blocks](ChatTranscript::Kind kind) {
        return std::any_of(blocks.begin(), blocks.end(), [kind](const auto& block) { return block.kind == kind; });
    };
    ENSURE(has(ChatTranscript::Kind::activity) && has(ChatTranscript::Kind::choices));

    say({ QStringLiteral("Quick action routing and terminal snapshot formatting OK") });
}
const Group quickActionRouting(Step::QuickActionRouting, quickActionRoutingTests);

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
const Group scriptFixtures(Step::ScriptFixtures, scriptFixtureTests);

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
const Group stress(Step::Stress, stressTiming);

// The calculator's example and a division by zero, and the attachment reader's
// bound on a file of 17000 letters in the test folder.
void calculatorBounds(Run& run)
{
    ENSURE(Calculation::value(QStringLiteral("129 * (1 - 20%)")) == QStringLiteral("103,2"));
    ENSURE(!Calculation::value(QStringLiteral("1 / 0")));
    const QString example = run.folder + QStringLiteral("/example.txt");
    writeFile(example, QByteArray(17000, 'A'));
    const AttachmentParts parts = ConversationBook::attachment(QUrl::fromLocalFile(example), QStringLiteral("codex"));
    ENSURE(parts.text.size() < 16100);
    ENSURE(parts.text.size() >= 16000 && parts.text.right(16000) == QString(16000, QLatin1Char('A')));
    ENSURE(!parts.image);
    say({ QStringLiteral("Calculator and attachment bounds OK") });
}
const Group calculator(Step::Calculator, calculatorBounds);

} // namespace

} // namespace selfcheck
