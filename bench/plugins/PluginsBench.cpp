// The plug-in registry at scale: 1,000 and 10,000 manifests plus the shipped
// catalogue, in two shapes, each measured the two ways a user meets a reload:
//   launch  a fresh registry reloads in the background, as the program's start
//           does: how long until the tables are in, the longest the main thread
//           went without handling an event, the process's peak memory above what
//           it had before, and what stays in use afterwards;
//   reload  "Neu laden" on a registry that has its tables: the main thread waits
//           for it, and the old tables live until the new ones replace them.
// Every figure comes from a process of its own that does nothing else, so a peak
// is never hidden by memory an earlier run left behind; each is the median of three
// such runs, with its maximum. The files are in
// the page cache (the fixture was just written); a cold disk adds its reads on top.
// Last, the cost of one feature-gate check.
#include "../Verdict.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "plugins/Plugins.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// ---- Fixtures ---------------------------------------------------------------

// "small": script plug-ins with two commands (one of them clashing) and one
// setting, about 300 bytes each.
QByteArray smallManifest(int i)
{
    const QString id = QStringLiteral("sample-%1").arg(i);
    return QStringLiteral(R"({"api":2,"id":"%1","name":"Beispiel %2","commands":["go","%1"],)"
                          R"("summary":"Ein Skript-Plugin für den Benchmark","settings":[{"key":"lang",)"
                          R"("title":"Sprache","type":"choice","choices":["DE","EN"],"defaultValue":"DE"}]})")
        .arg(id)
        .arg(i)
        .toUtf8();
}

// "large": 30 commands each, half of them clashing across plug-ins, long texts;
// every other one a link plug-in with 30 https links, the rest script plug-ins
// with five settings. About 2 KB each.
QByteArray largeManifest(int i)
{
    const QString id = QStringLiteral("sample-%1").arg(i);
    QStringList commands;
    for (int j = 0; j < 30; ++j)
        commands << (j % 2 == 0 ? QStringLiteral("go-%1").arg(j) : QStringLiteral("c%1-%2").arg(j).arg(i));
    QString json = QStringLiteral(R"({"api":%1,"id":"%2","name":"Beispiel-Plugin Nummer %3 mit langem Namen",)")
                       .arg(i % 2 == 0 ? 1 : 2)
                       .arg(id)
                       .arg(i);
    json += QStringLiteral(R"("commands":[")") + commands.join(QStringLiteral(R"(",")")) + QStringLiteral(R"("],)");
    json += QStringLiteral(R"("icon":"puzzlepiece.extension.fill",)"
                           R"("summary":"Ein Plugin mit vielen Befehlen, das den Benchmark an die Grenzen bringt.",)"
                           R"("keywords":"suche finden öffnen werkzeug liste befehl panel startseite plugin")");
    if (i % 2 == 0) {
        QStringList links;
        for (const QString& command : commands)
            links << QStringLiteral(R"("%1":"https://plugins.example.org/%2/%1")").arg(command, id);
        json += QStringLiteral(R"(,"links":{)") + links.join(QLatin1Char(',')) + QStringLiteral("}}");
    } else {
        json += QStringLiteral(
            R"(,"settings":[{"key":"lang","title":"Sprache","type":"choice","choices":["DE","EN","FR","IT","ES","NL","PL","CS"],"defaultValue":"DE"},)"
            R"({"key":"verbose","title":"Ausführlich","type":"toggle"},)"
            R"({"key":"prefix","title":"Präfix","type":"text","defaultValue":"> "},)"
            R"({"key":"mode","title":"Modus","type":"choice","choices":["kurz","lang","voll"]},)"
            R"({"key":"limit","title":"Grenze","type":"text","defaultValue":"100"}]})");
    }
    return json.toUtf8();
}

// A plug-in folder with `count` generated plug-ins and every shipped catalogue
// entry; answers the manifests' bytes.
qint64 makeFolder(const QString& folder, const QString& shape, int count)
{
    QDir().mkpath(folder);
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/sample-%1.delvane").arg(i);
        QDir().mkpath(path);
        const QByteArray manifest = shape == QLatin1String("large") ? largeManifest(i) : smallManifest(i);
        write(path + "/plugin.json", manifest);
        bytes += manifest.size();
        if (!manifest.startsWith(R"({"api":1)"))
            write(path + "/main.js", "throw Error()");
    }
    const QString catalog = resourcePath("Catalog");
    for (const QString& entry : QDir(catalog).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir().mkpath(folder + "/" + entry);
        for (const QString& name : QDir(catalog + "/" + entry).entryList(QDir::Files))
            QFile::copy(catalog + "/" + entry + "/" + name, folder + "/" + entry + "/" + name);
    }
    return bytes;
}

// ---- Memory -----------------------------------------------------------------

long statusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// Starts the peak (VmHWM) again from the present resident size.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Resident memory with the allocator's free pages handed back: what is in use.
long inUseKiB()
{
    malloc_trim(0);
    return statusKiB("VmRSS");
}

// ---- One measurement, in a child process --------------------------------------

bool complete(const Plugins& registry, int expected)
{
    if (registry.issues().isEmpty() && registry.installed().size() == expected)
        return true;
    std::fprintf(stderr, "the fixture did not validate: %lld installed, %lld issues%s%s\n",
        qlonglong(registry.installed().size()), qlonglong(registry.issues().size()),
        registry.issues().isEmpty() ? "" : ", first: ", qPrintable(registry.issues().value(0)));
    return false;
}

// Prints: ready_ms main_blocked_ms peak_kib kept_kib
int measureLaunch(QCoreApplication& application, const QString& folder, int expected)
{
    const long before = inUseKiB();
    Plugins registry(folder, std::make_shared<Defaults>(folder + "/../settings.json"));
    resetPeak();

    // A timer that fires every millisecond while the main thread is free: the
    // longest gap between two of its ticks is the longest the program could not
    // answer the user.
    double longest = 0;
    Clock::time_point last = Clock::now();
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, ms(now - last));
        last = now;
    });
    ticks.start(1);

    const Clock::time_point start = Clock::now();
    Clock::time_point ready;
    registry.reloadInBackground([&] {
        ready = Clock::now();
        QTimer::singleShot(0, &application, &QCoreApplication::quit);
    });
    last = Clock::now();
    application.exec();
    const Clock::time_point end = Clock::now();
    longest = std::max(longest, ms(end - last));

    const long peak = statusKiB("VmHWM");
    if (!complete(registry, expected))
        return 1;
    std::printf("%.1f %.1f %ld %ld\n", ms(ready - start), longest, peak - before, inUseKiB() - before);
    return 0;
}

// Prints: reload_ms peak_kib kept_kib scan_ms validate_ms activate_ms
int measureReload(const QString& folder, int expected)
{
    const long before = inUseKiB();
    Plugins registry(folder, std::make_shared<Defaults>(folder + "/../settings.json"));
    registry.reload();
    const long filled = inUseKiB();
    resetPeak();
    const Clock::time_point start = Clock::now();
    registry.reload();
    const Clock::time_point end = Clock::now();
    const long peak = statusKiB("VmHWM");
    if (!complete(registry, expected))
        return 1;
    const long kept = inUseKiB() - before;

    // The steps apart, for finding where the time goes.
    const Clock::time_point t0 = Clock::now();
    const QSet<QString> off = registry.disabled();
    const QHash<QString, QString> table = registry.integrity();
    const Plugins::Scan found = registry.scan();
    const Clock::time_point t1 = Clock::now();
    registry.validate(found, table);
    const Clock::time_point t2 = Clock::now();
    registry.activate(off);
    const Clock::time_point t3 = Clock::now();
    if (!complete(registry, expected))
        return 1;
    std::printf(
        "%.1f %ld %ld %.1f %.1f %.1f\n", ms(end - start), peak - filled, kept, ms(t1 - t0), ms(t2 - t1), ms(t3 - t2));
    return 0;
}

QList<double> runOnce(const QString& mode, const QString& folder, int expected)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { mode, folder, QString::number(expected) });
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        qFatal("the measurement %s of %s failed", qPrintable(mode), qPrintable(folder));
    QList<double> figures;
    for (const QByteArray& word : child.readAllStandardOutput().simplified().split(' '))
        figures << word.toDouble();
    return figures;
}

// Each figure over three runs: its median and its maximum.
struct Figures {
    QList<double> median, maximum;
};

Figures runChild(const QString& mode, const QString& folder, int expected)
{
    QList<QList<double>> runs;
    for (int run = 0; run < 3; ++run)
        runs.append(runOnce(mode, folder, expected));
    Figures figures;
    for (qsizetype i = 0; i < runs.first().size(); ++i) {
        bench::Samples samples;
        for (const QList<double>& one : runs)
            samples.add(one.value(i));
        figures.median.append(samples.median());
        figures.maximum.append(samples.maximum());
    }
    return figures;
}

// ---- The table ----------------------------------------------------------------

double mib(double kib)
{
    return kib / 1024;
}

// Prints the table; the verdicts on "Neu laden" and a switch go into `verdicts`.
void reportScale(bench::Verdicts& verdicts)
{
    std::printf("\nplug-in registry at scale (each figure the median of three fresh processes, the maximum after "
                "the slash; files in the page cache)\n");
    std::printf("%-6s %9s %9s | %-45s | %-34s | %s\n", "shape", "plug-ins", "manifests", "launch (in the background)",
        "Neu laden (main waits)", "its steps; activate alone is a switch");
    std::printf("%-6s %9s %9s | %10s %12s %10s %8s | %12s %10s %8s | %s\n", "", "", "MiB", "ready ms", "blocked ms",
        "peak MiB", "kept MiB", "ms", "peak MiB", "kept MiB", "scan / validate / activate ms");
    const auto pair = [](double median, double maximum, int digits) {
        return QStringLiteral("%1/%2").arg(median, 0, 'f', digits).arg(maximum, 0, 'f', digits);
    };
    struct Judged {
        std::string what;
        double median, maximum;
    };
    std::vector<Judged> judged;
    for (const char* shape : { "small", "large" }) {
        for (const int count : { 1000, 10000 }) {
            QTemporaryDir dir;
            const QString folder = dir.path() + "/Plugins";
            const qint64 bytes = makeFolder(folder, QString::fromLatin1(shape), count);
            const int expected
                = count + int(QDir(resourcePath("Catalog")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
            const Figures launch = runChild(QStringLiteral("--launch"), folder, expected);
            const Figures reload = runChild(QStringLiteral("--reload"), folder, expected);
            const QList<double>& l = launch.median;
            const QList<double>& lx = launch.maximum;
            const QList<double>& r = reload.median;
            const QList<double>& rx = reload.maximum;
            std::printf("%-6s %9d %9.1f | %10s %12s %10s %8s | %12s %10s %8s | %.0f / %.0f / %.0f\n", shape, expected,
                double(bytes) / (1 << 20), qPrintable(pair(l[0], lx[0], 0)), qPrintable(pair(l[1], lx[1], 1)),
                qPrintable(pair(mib(l[2]), mib(lx[2]), 0)), qPrintable(QString::number(mib(l[3]), 'f', 0)),
                qPrintable(pair(r[0], rx[0], 0)), qPrintable(pair(mib(r[1]), mib(rx[1]), 0)),
                qPrintable(QString::number(mib(r[2]), 'f', 0)), r[3], r[4], r[5]);
            std::fflush(stdout);
            const std::string size = std::string(shape) + ", " + std::to_string(count) + " plug-ins";
            judged.push_back({ "\"Neu laden\" on the main thread, " + size, r[0], rx[0] });
            judged.push_back({ "a switch (activate) on the main thread, " + size, r[5], rx[5] });
        }
    }
    std::printf("\n");
    for (const Judged& figure : judged)
        verdicts.below(figure.what, figure.median, figure.maximum, 50, "ms", true);
}

// ---- The gate -----------------------------------------------------------------

void Enabled(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Plugins";
    makeFolder(folder, QStringLiteral("small"), 0);
    Plugins registry(folder, std::make_shared<Defaults>(dir.path() + "/settings.json"));
    registry.reload();
    const QString id = QStringLiteral("tiling");
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.enabled(id));
}
BENCHMARK(Enabled)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("DELVANE_RESOURCES", DELVANE_SHARE_DIR);
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--launch"))
        return measureLaunch(application, arguments[2], arguments[3].toInt());
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--reload"))
        return measureReload(arguments[2], arguments[3].toInt());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::Verdicts verdicts;
    reportScale(verdicts);
    return verdicts.exitCode();
}
