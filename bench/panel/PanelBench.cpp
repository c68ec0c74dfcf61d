// The panel model's hot paths: the command rows (rebuilt on every read of the
// start page while a query is typed) and the start page's whole row list.
#include "base/Clock.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "base/TextFold.h"
#include "panel/Model.h"
#include "platform/Platform.h"
#include "plugins/Plugins.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A private home, sim backends and a clock that never fires on its own.
struct Setting {
    QTemporaryDir dir;
    ManualClock clock;
    Setting()
    {
        setHome(dir.path());
        Defaults::setStandardPath(dir.path() + "/settings.json");
        platform().setBackend(Backend::Sim);
        setClock(&clock);
    }
};

Setting& setting()
{
    static Setting instance;
    return instance;
}

void activate(const PluginInfo& info)
{
    Plugins& registry = plugins();
    Plugins::Tables tables = registry.tablesForTesting();
    tables.active.insert(info.id, info);
    for (const QString& command : info.commands) {
        tables.commands.insert(command, info);
        tables.actions.append({ command, QStringLiteral("puzzlepiece.extension"), info.name,
            info.summary.value_or(QStringLiteral("Lokales Plugin")) });
    }
    registry.setTablesForTesting(std::move(tables));
}

// The three first-party plug-ins and 200 plug-in commands, some with keywords.
void fillRegistry()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const char* id : { "dock", "slack", "quarn" }) {
        PluginInfo info;
        info.id = QString::fromLatin1(id);
        activate(info);
    }
    for (int i = 0; i < 200; ++i) {
        PluginInfo info;
        info.id = QStringLiteral("plugin%1").arg(i);
        info.name = QStringLiteral("Werkzeug %1").arg(i);
        info.summary = QStringLiteral("Hilft bei Aufgabe %1").arg(i);
        info.commands = { QStringLiteral("cmd%1").arg(i) };
        if (i % 4 == 0)
            info.keywords = QStringLiteral("notizen memo liste %1").arg(i);
        info.revision = QStringLiteral("r%1").arg(i);
        activate(info);
    }
}

void BM_CommandRowsEmpty(benchmark::State& state)
{
    setting();
    fillRegistry();
    Model model;
    for (auto _ : state)
        benchmark::DoNotOptimize(model.commandRows(QString()));
}
BENCHMARK(BM_CommandRowsEmpty)->Unit(benchmark::kMicrosecond);

void BM_CommandRowsTwoLetters(benchmark::State& state)
{
    setting();
    fillRegistry();
    Model model;
    for (auto _ : state)
        benchmark::DoNotOptimize(model.commandRows(QStringLiteral("no")));
}
BENCHMARK(BM_CommandRowsTwoLetters)->Unit(benchmark::kMicrosecond);

const char* const words[] = { "Mail", "Music", "Maps", "Notes", "Photos", "Calendar", "Terminal", "Safari", "Xcode",
    "Preview", "Numbers", "Pages", "Keynote", "Finder", "Books", "Podcasts" };

QList<AppEntry> applications(int count)
{
    QList<AppEntry> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString name = QString::fromLatin1(words[i % 16]) + QStringLiteral(" %1").arg(i);
        AppEntry app;
        app.entry = makeEntry(name, QStringLiteral("/Applications/") + name + ".app");
        app.keys = { foldText(name), foldText(name + ".app") };
        list.append(app);
    }
    return list;
}

FileIndex fileIndex(int rows)
{
    FileIndex index;
    QByteArray chunk;
    for (int i = 0; i < rows; ++i) {
        chunk += "/home/user/projects/folder" + QByteArray::number(i / 100) + "/" + words[i % 16] + "-notes-"
            + QByteArray::number(i) + ".txt";
        chunk += '\0';
        if (chunk.size() > FileIndex::chunkSize) {
            index.append(chunk);
            chunk.clear();
        }
    }
    index.append(chunk);
    return index;
}

void BM_StartPageRows(benchmark::State& state)
{
    setting();
    fillRegistry();
    Model model;
    model.apps = applications(2000);
    model.files = fileIndex(1000000);
    model.query = QStringLiteral("ma");
    model.results = model.files.search(model.query());
    for (auto _ : state)
        benchmark::DoNotOptimize(model.rows());
    state.counters["rows"] = double(model.rows().size());
}
BENCHMARK(BM_StartPageRows)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
