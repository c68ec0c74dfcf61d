// Reload of many script manifests plus the shipped built-in catalogue, timed per
// step (scan, validate, activate), and the cost of one feature-gate check.
#include "base/Defaults.h"
#include "base/Globals.h"
#include "plugins/Plugins.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

// A plug-in folder with `count` script plug-ins (two clashing commands each, one
// setting) and every shipped catalogue entry.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<Plugins> registry;

    explicit Fixture(int count)
    {
        const QString folder = dir.path() + "/Plugins";
        QDir().mkpath(folder);
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("sample-%1").arg(i);
            const QString path = folder + "/" + id + ".delvane";
            QDir().mkpath(path);
            write(path + "/plugin.json",
                QStringLiteral(R"({"api":2,"id":"%1","name":"Beispiel %2","commands":["go","%1"],)"
                               R"("summary":"Ein Skript-Plugin für den Benchmark","settings":[{"key":"lang",)"
                               R"("title":"Sprache","type":"choice","choices":["DE","EN"],"defaultValue":"DE"}]})")
                    .arg(id)
                    .arg(i)
                    .toUtf8());
            write(path + "/main.js", "throw Error()");
        }
        const QString catalog = resourcePath("Catalog");
        for (const QString& entry : QDir(catalog).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QDir().mkpath(folder + "/" + entry);
            for (const QString& name : QDir(catalog + "/" + entry).entryList(QDir::Files))
                QFile::copy(catalog + "/" + entry + "/" + name, folder + "/" + entry + "/" + name);
        }
        registry = std::make_unique<Plugins>(folder, std::make_shared<Defaults>(dir.path() + "/settings.json"));
    }
};

using Clock = std::chrono::steady_clock;
double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

std::map<int, std::array<double, 4>> figures; // count -> scan, validate, activate, total (ms)

void Reload(benchmark::State& state)
{
    const int count = int(state.range(0));
    Fixture fixture(count);
    Plugins& registry = *fixture.registry;
    double scan = 0, validate = 0, activate = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const QSet<QString> off = registry.disabled();
        const QHash<QString, QString> table = registry.integrity();
        const Plugins::Scan found = registry.scan();
        const auto t1 = Clock::now();
        registry.validate(found, table);
        const auto t2 = Clock::now();
        registry.activate(off);
        const auto t3 = Clock::now();
        scan += ms(t1 - t0);
        validate += ms(t2 - t1);
        activate += ms(t3 - t2);
        benchmark::DoNotOptimize(registry.actions().size());
    }
    if (!registry.issues().isEmpty() || registry.installed().size() != count + 21)
        state.SkipWithError("the fixture did not validate");
    const double n = double(state.iterations());
    state.counters["scan_ms"] = scan / n;
    state.counters["validate_ms"] = validate / n;
    state.counters["activate_ms"] = activate / n;
    state.counters["manifests"] = double(registry.installed().size());
    state.counters["us_per_manifest"] = (scan + validate + activate) / n * 1000 / registry.installed().size();
    figures[count] = { scan / n, validate / n, activate / n, (scan + validate + activate) / n };
}
BENCHMARK(Reload)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(2);

void Enabled(benchmark::State& state)
{
    Fixture fixture(0);
    fixture.registry->reload();
    const QString id = QStringLiteral("tiling");
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.registry->enabled(id));
}
BENCHMARK(Enabled)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("DELVANE_RESOURCES", DELVANE_SHARE_DIR);
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [count, f] : figures)
        std::printf("reload of %d script manifests + 21 shipped: %.1f ms (scan %.1f, validate %.1f, activate %.1f)\n",
            count, f[3], f[0], f[1], f[2]);
    if (figures.count(1000) && figures.count(2000))
        std::printf("2000 / 1000 manifests: %.2f x the time\n", figures[2000][3] / figures[1000][3]);
    return 0;
}
