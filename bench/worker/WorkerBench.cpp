// How long one plug-in command takes end to end, next to the start of a bare
// JavaScriptCore program, a compute-heavy command next to the same work in the
// bare program, and how much memory the worker needs at its peak (its own, watched
// while it runs). Each figure is printed with its target; the program fails when
// one is missed.
//
//   bench_worker [runs]     (default 200)

#include "../Verdict.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "base/Subprocess.h"
#include "plugins/PluginInfo.h"
#include "plugins/ScriptHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Figures {
    double p50, p95, mean;
};

Figures figures(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[std::min(samples.size() - 1, static_cast<size_t>(q * samples.size()))]; };
    double sum = 0;
    for (double s : samples)
        sum += s;
    return { at(0.50), at(0.95), sum / samples.size() };
}

SubprocessOptions childOptions(const QString& program)
{
    SubprocessOptions options;
    options.program = program;
    options.environment = QStringList { QStringLiteral("LANG=de_DE.UTF-8") };
    options.workingDirectory = QDir::tempPath();
    options.error = SubprocessOptions::Stream::Null;
    return options;
}

double millisecondsOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

void print(const char* label, const Figures& f)
{
    std::printf("%-44s p50 %7.2f ms   p95 %7.2f ms   mean %7.2f ms\n", label, f.p50, f.p95, f.mean);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    // A throw-away home and settings store, so the run touches nothing of the user's.
    QTemporaryDir scratch;
    setHome(scratch.path());
    Defaults::setStandardPath(scratch.path() + "/settings.json");

    QDir().mkpath(scratch.path() + "/identity.delvane");
    QFile script(scratch.path() + "/identity.delvane/main.js");
    if (!script.open(QIODevice::WriteOnly))
        return 1;
    script.write("const plugin = definePlugin({run: ({text}) => text});\n");
    script.close();

    PluginInfo identity;
    identity.api = 2;
    identity.id = QStringLiteral("identity");
    identity.name = QStringLiteral("Identity");
    identity.commands = { QStringLiteral("echo") };
    identity.dir = scratch.path() + "/identity.delvane";
    identity.revision = QStringLiteral("bench");

    const QString worker = QStringLiteral(WORKER_PATH);
    const QString bare = QStringLiteral(BARE_PATH);
    const QString text = QStringLiteral("Hallo Welt");

    auto roundTrip = [&] {
        if (ScriptHost::run(identity, QStringLiteral("echo"), text, worker) != text)
            std::abort();
    };
    // The same worker fed directly, to tell the host's own share from the worker's.
    SubprocessOptions direct = childOptions(worker);
    direct.stdinData
        = R"({"command":"echo","text":"Hallo Welt","source":"const plugin = definePlugin({run: ({text}) => text});\n","settings":{}})";
    auto workerAlone = [&] {
        if (Subprocess::run(direct).output != "Hallo Welt")
            std::abort();
    };
    auto bareStart = [&] {
        if (!Subprocess::run(childOptions(bare)).succeeded())
            std::abort();
    };

    // A compute-heavy command: the engine's own speed, beside the same work in a
    // bare context.
    const char* heavyBody = "let s = 0; for (let i = 0; i < 3e6; i++) s += Math.sqrt(i) % 7; return String(s | 0);";
    SubprocessOptions heavy = childOptions(worker);
    heavy.stdinData = QByteArray(R"({"command":"echo","text":"","source":"const plugin = definePlugin({run: () => { )")
        + heavyBody + R"( }});\n","settings":{}})";
    SubprocessOptions bareHeavy = childOptions(bare);
    bareHeavy.arguments
        = { QStringLiteral("--script"), QStringLiteral("(() => { %1 })()").arg(QString::fromLatin1(heavyBody)) };
    auto heavyRun = [&] {
        if (!Subprocess::run(heavy).succeeded())
            std::abort();
    };
    auto bareHeavyRun = [&] {
        if (!Subprocess::run(bareHeavy).succeeded())
            std::abort();
    };

    // The worker's own peak, watched while it runs; the bare program reads its own.
    long workerPeakKiB = 0, heavyPeakKiB = 0;
    SubprocessOptions watched = direct;
    watched.watchMemory = true;
    SubprocessOptions heavyWatched = heavy;
    heavyWatched.watchMemory = true;
    for (int i = 0; i < 5; ++i) {
        workerPeakKiB = std::max<long>(workerPeakKiB, long(Subprocess::run(watched).peakMemoryKiB));
        heavyPeakKiB = std::max<long>(heavyPeakKiB, long(Subprocess::run(heavyWatched).peakMemoryKiB));
    }
    SubprocessOptions rssOptions = childOptions(bare);
    rssOptions.arguments = { QStringLiteral("--rss") };
    const long barePeakKiB = Subprocess::run(rssOptions).output.toLong();

    for (int i = 0; i < 5; ++i)
        bareStart();

    // Interleaved, so that drift of the machine's load or clock hits both alike.
    std::vector<double> hostSamples, aloneSamples, bareSamples, heavySamples, bareHeavySamples;
    for (int i = 0; i < runs; ++i) {
        hostSamples.push_back(millisecondsOf(roundTrip));
        aloneSamples.push_back(millisecondsOf(workerAlone));
        bareSamples.push_back(millisecondsOf(bareStart));
        if (i % 10 == 0) {
            heavySamples.push_back(millisecondsOf(heavyRun));
            bareHeavySamples.push_back(millisecondsOf(bareHeavyRun));
        }
    }

    const Figures host = figures(hostSamples);
    const Figures floor = figures(bareSamples);
    const Figures compute = figures(heavySamples);
    const Figures bareCompute = figures(bareHeavySamples);
    std::printf("%d runs each (the compute-heavy command %zu)\n", runs, heavySamples.size());
    print("ScriptHost::run, identity script", host);
    print("DelvaneWorker alone, same request", figures(aloneSamples));
    print("bare JavaScriptCore start (context + 1 expr)", floor);
    print("DelvaneWorker, compute-heavy command", compute);
    print("bare JavaScriptCore, the same computation", bareCompute);
    std::printf("peak resident size (the child's own)         worker %ld KiB   compute-heavy %ld KiB   bare %ld KiB\n",
        workerPeakKiB, heavyPeakKiB, barePeakKiB);
    std::printf("\n");
    bench::Verdicts verdicts;
    verdicts.value("round trip / bare start, p50", host.p50 / floor.p50, 1.5, "x");
    verdicts.value("round trip, p50", host.p50, 20, "ms");
    verdicts.value("compute-heavy command / bare, p50", compute.p50 / bareCompute.p50, 1.1, "x");
    return verdicts.exitCode();
}
