// The plug-in registry at scale: 1,000 and 10,000 manifests plus the shipped
// catalogue, in two shapes, each measured the two ways a user meets a reload:
//   launch  a fresh registry reloads in the background, as the program's start
//           does: how long until the tables are in, the longest the main thread
//           went without handling an event, the process's peak memory above what
//           it had before, and what stays in use afterwards;
//   reload  a reload of a registry that has its tables: the main thread waits
//           for it, and the old tables live until the new ones replace them;
//           then "Neu laden", a switch and installing a catalogue entry through
//           the model, with its index.
// Every figure comes from a process of its own that does nothing else, so a peak
// is never hidden by memory an earlier run left behind; each is the median of five
// such runs, with its maximum. The files are in the page cache (the fixture was
// just written); a cold disk adds its reads on top.
// Judged: "Neu laden", a plug-in switch and an install as the user meets them, on a model whose
// command index is in: the main thread's time from the step through the index of
// the new catalogue (built off the main thread when it is large) to the next
// query, under 50 ms. Last, the cost of one feature-gate check.
#include "../MainThreadBusy.h"
#include "../Verdict.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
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

// Main-thread time of a step as the user meets it: the call itself and the
// panel's rows right after it, then every turn of the event loop until the
// plug-in commands are offered again (a large catalogue is indexed off the main
// thread, and its arrival is handled on it), then one more query.
struct Through {
    double mainMs = 0; // the main thread not free for the user
    double offeredMs = 0; // from the step to the commands offered again
};

template <class Step> std::optional<Through> through(QCoreApplication&, Model& model, Step step)
{
    bench::MainThreadBusy busy;
    QElapsedTimer wall;
    wall.start();
    step();
    model.commandRows(QStringLiteral("go"));
    double direct = double(wall.nsecsElapsed()) / 1e6;
    // A rescan lands later, on the main thread; the panel then shows its rows
    // again (which asks for the new catalogue's index), as here.
    const auto done = [&] { return !plugins().reloading() && model.commandsIndexed(); };
    if (!done()) {
        // A loop of this step's own: a quit meant for it, or its time limit, never
        // ends a later step's wait.
        QEventLoop waiting;
        QMetaObject::Connection watching = QObject::connect(&model, &Model::changed, &waiting, [&] {
            model.commandRows(QStringLiteral("go"));
            if (done())
                QTimer::singleShot(0, &waiting, &QEventLoop::quit);
        });
        QTimer::singleShot(120000, &waiting, &QEventLoop::quit);
        waiting.exec();
        QObject::disconnect(watching);
        if (!done()) {
            std::fprintf(stderr, "the commands were not indexed within two minutes\n");
            return std::nullopt;
        }
    }
    const double offered = double(wall.nsecsElapsed()) / 1e6;
    QElapsedTimer query;
    query.start();
    model.commandRows(QStringLiteral("go-4"));
    direct += double(query.nsecsElapsed()) / 1e6;
    return Through { direct + busy.ms(), offered };
}

// Prints: reload_ms peak_kib kept_kib scan_ms validate_ms activate_ms
//         neu_laden_main_ms neu_laden_offered_ms switch_main_ms switch_offered_ms
//         install_main_ms install_offered_ms install_with_rescan_main_ms
// The registry is the program's own, with a model on it whose command index is in,
// as after a launch; "Neu laden" runs as the plug-ins page runs it, a switch as
// its toggle does.
int measureReload(QCoreApplication& application, const QString& folder, int expected)
{
    Plugins& registry = plugins();
    registry.folder = folder;
    const long before = inUseKiB();
    registry.reload();
    Model model;
    const std::optional<Through> launched = through(application, model, [] {});
    if (!launched || !complete(registry, expected))
        return 1;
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
    // What came before left its index building; the measured steps start from rest.
    if (!through(application, model, [] {}))
        return 1;

    const std::optional<Through> reloaded
        = through(application, model, [&] { model.reloadPlugins(std::nullopt, false); });
    const std::optional<Through> switched
        = through(application, model, [&] { model.reloadPlugins(QStringLiteral("sample-17"), false); });
    if (!reloaded || !switched || !complete(registry, expected))
        return 1;
    for (const Row& row : model.commandRows(QStringLiteral("sample-17")))
        if (row.tag.startsWith(QLatin1String("/sample-17:"))) {
            std::fprintf(stderr, "a command of the plug-in switched off is offered\n");
            return 1;
        }

    // A catalogue entry installed into the folder as the plug-ins page installs it:
    // copied and checked, taken into the tables, then switched on.
    const QString catalogue = QFileInfo(folder).absolutePath() + "/bench-catalogue";
    const QString entryFolder = catalogue + "/extra.delvane";
    QDir().mkpath(entryFolder);
    write(entryFolder + "/plugin.json", largeManifest(1000001));
    write(entryFolder + "/main.js", "throw Error()");
    registry.catalogFolder = catalogue;
    const QList<PluginInfo> offered = registry.available();
    if (offered.size() != 1) {
        std::fprintf(stderr, "the bench's catalogue entry is not offered\n");
        return 1;
    }
    const PluginInfo entry = offered.first();
    // For comparison, unjudged: the copy followed by a rescan of the whole folder.
    const std::optional<Through> rescanned = through(application, model, [&] {
        registry.install(entry);
        registry.reload();
        model.reloadPlugins(entry.id, true);
    });
    QDir(folder + "/extra.delvane").removeRecursively();
    registry.reload();
    if (!rescanned || !through(application, model, [] {}) || !complete(registry, expected))
        return 1;
    const std::optional<Through> installed = through(application, model,
        [&] { registry.adopt(registry.install(entry), [&] { model.reloadPlugins(entry.id, true); }); });
    QDir(folder + "/extra.delvane").removeRecursively();
    if (!installed || !complete(registry, expected + 1) || !registry.enabled(entry.id)
        || model.commandRows(QStringLiteral("c1-1000001")).isEmpty()) {
        std::fprintf(stderr, "the installed entry is not offered\n");
        return 1;
    }
    std::printf("%.1f %ld %ld %.1f %.1f %.1f %.2f %.1f %.2f %.1f %.2f %.1f %.2f\n", ms(end - start), peak - filled,
        kept, ms(t1 - t0), ms(t2 - t1), ms(t3 - t2), reloaded->mainMs, reloaded->offeredMs, switched->mainMs,
        switched->offeredMs, installed->mainMs, installed->offeredMs, rescanned->mainMs);
    return 0;
}

QList<double> runOnce(const QString& mode, const QString& folder, int expected)
{
    // The child's settings and caches are its own, never the user's.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + "/.config");
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + "/.local/share");
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + "/.cache");
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home.path() + "/.local/state");
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + "/.run");
    QDir().mkpath(home.path() + "/.run");
    QFile::setPermissions(
        home.path() + "/.run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { mode, folder, QString::number(expected) });
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        qFatal("the measurement %s of %s failed", qPrintable(mode), qPrintable(folder));
    QList<double> figures;
    for (const QByteArray& word : child.readAllStandardOutput().simplified().split(' '))
        figures << word.toDouble();
    return figures;
}

// Each figure over five runs: its median and its maximum.
constexpr int runs = 5;
struct Figures {
    QList<double> median, maximum;
};

Figures runChild(const QString& mode, const QString& folder, int expected)
{
    QList<QList<double>> runs;
    for (int run = 0; run < ::runs; ++run)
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
void reportScale(bench::Verdicts& verdicts, const QString& only)
{
    std::printf("\nplug-in registry at scale (each figure the median of %d fresh processes, the maximum after "
                "the slash; files in the page cache)\n",
        runs);
    std::printf("%-6s %9s %9s | %-45s | %-34s | %-29s | %-40s\n", "shape", "plug-ins", "manifests",
        "launch (in the background)", "registry reload alone", "its steps", "with the command index: main thread ms");
    std::printf("%-6s %9s %9s | %10s %12s %10s %8s | %12s %10s %8s | %-29s | %-19s %-19s\n", "", "", "MiB", "ready ms",
        "blocked ms", "peak MiB", "kept MiB", "ms", "peak MiB", "kept MiB", "scan / validate / activate", "Neu laden",
        "switch");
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
            if (!only.isEmpty() && only != QStringLiteral("%1:%2").arg(QLatin1String(shape)).arg(count))
                continue;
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
            std::printf("%-6s %9d %9.1f | %10s %12s %10s %8s | %12s %10s %8s | %8.0f / %6.0f / %6.0f | %-19s %-19s\n",
                shape, expected, double(bytes) / (1 << 20), qPrintable(pair(l[0], lx[0], 0)),
                qPrintable(pair(l[1], lx[1], 1)), qPrintable(pair(mib(l[2]), mib(lx[2]), 0)),
                qPrintable(QString::number(mib(l[3]), 'f', 0)), qPrintable(pair(r[0], rx[0], 0)),
                qPrintable(pair(mib(r[1]), mib(rx[1]), 0)), qPrintable(QString::number(mib(r[2]), 'f', 0)), r[3], r[4],
                r[5], qPrintable(pair(r[6], rx[6], 1)), qPrintable(pair(r[8], rx[8], 1)));
            std::printf("%-26s commands offered again after \"Neu laden\" %.0f/%.0f ms, after a switch %.0f/%.0f ms\n",
                "", r[7], rx[7], r[9], rx[9]);
            std::printf("%-26s a catalogue entry installed: main thread %.1f/%.1f ms, its commands offered after "
                        "%.0f/%.0f ms (with a rescan of the folder instead: main thread %.1f/%.1f ms)\n",
                "", r[10], rx[10], r[11], rx[11], r[12], rx[12]);
            std::fflush(stdout);
            const std::string size = std::string(shape) + ", " + std::to_string(count) + " plug-ins";
            // The main thread's time with the command index: the reload or switch, the
            // rows right after it, the index's arrival and the next query.
            judged.push_back({ "\"Neu laden\" with the command index, main thread, " + size, r[6], rx[6] });
            judged.push_back({ "a switch with the command index, main thread, " + size, r[8], rx[8] });
            judged.push_back({ "installing a catalogue entry, main thread, " + size, r[10], rx[10] });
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
    if (argc == 4 && std::strcmp(argv[1], "--reload") == 0) {
        // The model's rows are what the panel shows: a GUI application, off screen.
        bench::BusyApplication application(argc, argv);
        return measureReload(application, QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    }
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--launch"))
        return measureLaunch(application, arguments[2], arguments[3].toInt());

    // --only SHAPE:COUNT (say large:10000) measures that one size alone.
    QString only;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = QString::fromLocal8Bit(argv[++i]);
        else
            rest.push_back(argv[i]);
    }
    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::Verdicts verdicts;
    reportScale(verdicts, only);
    return verdicts.exitCode();
}
