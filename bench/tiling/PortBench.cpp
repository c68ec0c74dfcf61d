// "Delvane --wm status" as a whole process, the way a shell script runs it,
// against a running Delvane that tiles four windows on a private Xvfb with
// openbox; beside it "wmctrl -m" on the same display (a small X client that asks
// the window manager who it is), and "Delvane --wm help", which starts the same
// program but talks to no one: what starting it costs by itself. And the port's
// own round trip from this process, without any process start.
// Target: p50 of "--wm status" under 15 ms.
//
//   bench_tiling_port [benchmark flags] [--beside PROGRAM]
// --beside also times "PROGRAM --wm status" and "PROGRAM --wm help" in the same run
// (another build of the launcher, for figures before and after a change); those
// get no verdict.
#include "base/Subprocess.h"
#include "support/X11Session.h"
#include "support/XProbe.h"
#include "support/XTestClient.h"
#include "tiling/TilingIPC.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "../Targets.h"
#include <X11/keysym.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// main builds one Stage on its stack, publishes it through the global pointer and lets prepare
// fill it once, before a benchmark runs. The process benchmarks then go through timeProcesses,
// which checks each answer, hands the time to google-benchmark and keeps it in the shared samples
// map; summary reads that map after the last run. A failed prepare leaves ready false and a reason
// in problem, and each benchmark then skips itself with that text. Members are destroyed in
// reverse order, so both Subprocess objects go before the X session and the home folder they use.
struct Stage {
    QTemporaryDir home;
    X11Session x11;
    std::unique_ptr<Subprocess> helper;
    std::unique_ptr<Subprocess> delvane;
    QString problem;
    bool ready = false;
};
Stage* stage = nullptr;
// Milliseconds by printed name. A benchmark that is run again, as with repetitions, adds to the
// same vector, so later percentiles cover all its runs so far.
std::map<std::string, std::vector<double>> samples;

// Asks done() before it looks at the clock, so the condition is tried at least once even with zero
// seconds. A slow done() can overrun the limit, because the time is only compared between calls.
bool waitFor(const std::function<bool()>& done, double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000)
            return false;
        QThread::msleep(20);
    }
    return true;
}

void write(const QString& path, const QByteArray& bytes)
{
    // QFile creates the file but not its folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// Empty without --beside. Being global, it can be read by the capture-less lambdas that main
// registers.
QString besideProgram;

// Needs the global stage to be set, because the home and runtime folders come from it. The runtime
// folder is the one prepare gives the running Delvane. The output stream keeps its default, since
// callers read the answer from it.
SubprocessOptions wm(const QStringList& words, const QString& program = QStringLiteral(DELVANE_BUILD_DIR "/Delvane"))
{
    SubprocessOptions options;
    options.program = program;
    options.arguments = QStringList { QStringLiteral("--wm") } + words;
    options.environment = QStringList {
        "HOME=" + stage->home.path(),
        "XDG_RUNTIME_DIR=" + stage->home.path() + "/.run",
        "PATH=/usr/bin:/bin",
    };
    options.input = options.error = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = 10;
    return options;
}

SubprocessOptions wmctrl()
{
    SubprocessOptions options;
    options.program = QStringLiteral("/usr/bin/wmctrl");
    options.arguments = { QStringLiteral("-m") };
    // wmctrl is an X client, so unlike the options of wm() these must name the private display.
    options.environment = QStringList { "DISPLAY=" + stage->x11.display(), "PATH=/usr/bin:/bin" };
    options.input = options.error = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = 10;
    return options;
}

// Xvfb with openbox, four windows of the helper, and Delvane tiling them with
// its command port on: "/wm" typed into its panel, "Fenster anordnen" chosen.
bool prepare(Stage& s)
{
#ifndef DELVANE_WINDOW_HELPER
    s.problem = QStringLiteral("the window helper is built with the tests");
    return false;
#else
    // Asked before anything is started, so a missing program costs no X session.
    if (!QFileInfo(QStringLiteral("/usr/bin/wmctrl")).isExecutable()) {
        s.problem = QStringLiteral("wmctrl is missing (scripts/setup installs it)");
        return false;
    }
    if (!s.x11.start(true, 1280, 1024)) {
        s.problem = s.x11.problem();
        return false;
    }
    const QString home = s.home.path();
    QDir().mkpath(home + "/.run");
    // The XDG rules want a runtime folder that only its owner can enter, mode 0700.
    QFile::setPermissions(home + "/.run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The setting and the manifest below must be in place before Delvane starts further down with
    // this home.
    write(home + "/.config/Delvane/local.delvane.json", R"({"tilingCLI":true})");
    QFile manifest(QStringLiteral(DELVANE_SOURCE_DIR "/resources/Catalog/tiling.delvane/plugin.json"));
    if (!manifest.open(QIODevice::ReadOnly)) {
        s.problem = QStringLiteral("the tiling plug-in's manifest is missing");
        return false;
    }
    write(home + "/.local/share/Delvane/Plugins/tiling.delvane/plugin.json", manifest.readAll());

    SubprocessOptions helper;
    helper.program = QStringLiteral(DELVANE_WINDOW_HELPER);
    // Pairs of title and size, four windows in all; the status benchmarks later insist on
    // "windows=4".
    helper.arguments = { "Eins", "400x300", "Zwei", "420x320", "Drei", "440x340", "Vier", "460x360" };
    helper.input = helper.output = helper.error = SubprocessOptions::Stream::Null;
    s.helper = std::make_unique<Subprocess>(helper);
    s.helper->start();
    XProbe probe;
    // _NET_CLIENT_LIST holds the windows the window manager has taken on, so this waits for
    // openbox and not merely for the helper's requests.
    if (!waitFor([&] { return probe.property(probe.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW).size() >= 4; }, 20)) {
        s.problem = QStringLiteral("the helper's windows did not appear");
        return false;
    }
    QThread::msleep(300);

    SubprocessOptions options;
    options.program = QStringLiteral(DELVANE_BUILD_DIR "/Delvane");
    options.environment = QStringList {
        "HOME=" + home,
        "XDG_RUNTIME_DIR=" + home + "/.run",
        "XDG_CONFIG_HOME=" + home + "/.config",
        "XDG_DATA_HOME=" + home + "/.local/share",
        "DISPLAY=" + s.x11.display(),
        "DELVANE_PLATFORM=real",
        "PATH=/usr/bin:/bin",
    };
    options.input = options.output = options.error = SubprocessOptions::Stream::Null;
    s.delvane = std::make_unique<Subprocess>(options);
    s.delvane->start();
    // The process id tells Delvane's own window from the helper's four in the check below.
    const int pid = s.delvane->pid();
    const bool focused = waitFor(
        [&] {
            const std::vector<uint32_t> active = probe.property(probe.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
            // The property can exist and still hold 0, which means that no window is active.
            if (active.empty() || !active[0])
                return false;
            // The keys typed below go to whichever window has the focus, so the active window must
            // belong to the Delvane just started.
            const std::vector<uint32_t> owner = probe.property(active[0], "_NET_WM_PID", XCB_ATOM_CARDINAL);
            return !owner.empty() && int(owner[0]) == pid;
        },
        30);
    if (!focused) {
        s.problem = QStringLiteral("Delvane's panel did not take the focus");
        return false;
    }
    XTestClient keys;
    // Nothing reports back that a key has arrived, so fixed pauses follow each one and both
    // Returns.
    for (xcb_keysym_t sym : { XK_slash, XK_w, XK_m }) {
        keys.chord({}, sym);
        QThread::msleep(60);
    }
    QThread::msleep(300);
    keys.chord({}, XK_Return);
    QThread::msleep(500);
    keys.chord({}, XK_Return);
    // Each try is a whole "--wm status" process, repeated until the port answers. Only the start
    // of the line matters here; the number of windows is checked by the benchmarks.
    if (!waitFor([] { return Subprocess::run(wm({ "status" })).output.startsWith("screen="); }, 20)) {
        s.problem = QStringLiteral("tiling did not start with its command port");
        return false;
    }
    return true;
#endif
}

void timeProcesses(
    benchmark::State& state, const std::string& name, const SubprocessOptions& options, const QByteArray& expectedStart)
{
    if (!stage->ready) {
        state.SkipWithError(qPrintable(stage->problem));
        return;
    }
    // Taken after the ready check, so a skipped benchmark leaves no entry. References into a
    // std::map stay valid when other names are added.
    std::vector<double>& times = samples[name];
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const SubprocessResult result = Subprocess::run(options);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        // The clock has already stopped, so the check is not timed. A wrong answer ends the
        // benchmark before its time reaches google-benchmark or samples.
        if (!result.exited || !result.output.startsWith(expectedStart)) {
            state.SkipWithError(("unexpected answer: " + result.output.toStdString()).c_str());
            return;
        }
        // google-benchmark wants seconds and samples holds milliseconds: a run of 0.0123 s is
        // stored as 12.3.
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.empty()) {
        // With 200 times, p50 is index 100 and p90 index 180 of the sorted copy; with a single
        // time both are index 0.
        state.counters["p50_ms"] = sorted[sorted.size() / 2];
        state.counters["p90_ms"] = sorted[sorted.size() * 9 / 10];
    }
}

void BM_DelvaneWmStatus(benchmark::State& state)
{
    timeProcesses(state, "Delvane --wm status", wm({ "status" }), "screen=1 workspace=1 windows=4");
    state.SetLabel("target < 15 ms");
}
// Manual time makes the library use the value from SetIterationTime. The fixed 200 iterations give
// each program the same number of samples for its percentiles.
BENCHMARK(BM_DelvaneWmStatus)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_WmctrlM(benchmark::State& state)
{
    timeProcesses(state, "wmctrl -m", wmctrl(), "Name: Openbox");
}
BENCHMARK(BM_WmctrlM)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_DelvaneWmHelp(benchmark::State& state)
{
    timeProcesses(state, "Delvane --wm help", wm({ "help" }), "balance-sizes");
}
BENCHMARK(BM_DelvaneWmHelp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The port alone: one request and its reply from this process, no process start.
void BM_PortRoundTrip(benchmark::State& state)
{
    if (!stage->ready) {
        state.SkipWithError(qPrintable(stage->problem));
        return;
    }
    // The other benchmarks hand this folder to a child process; here this process is the client
    // and needs it in its own environment, set before the first request.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(stage->home.path() + "/.run"));
    for (auto _ : state) {
        const std::optional<QString> answer = TilingIPC::send(QStringLiteral("status"), TilingIPC::name());
        if (!answer || !answer->startsWith(QLatin1String("screen="))) {
            state.SkipWithError("no status from the port");
            return;
        }
    }
}
BENCHMARK(BM_PortRoundTrip)->Unit(benchmark::kMicrosecond)->Iterations(500);

void summary()
{
    if (!stage->ready) {
        std::printf("\nnot run: %s\n", qPrintable(stage->problem));
        return;
    }
    std::printf("\nwhole processes, start to exit, on the same display:\n");
    for (auto& [name, times] : samples) {
        // A benchmark whose first answer was wrong has created its vector but put nothing in it;
        // indexing it below would read past the end.
        if (times.empty())
            continue;
        std::sort(times.begin(), times.end());
        std::printf("  %-22s p50 %6.2f ms  p90 %6.2f ms  max %6.2f ms\n", name.c_str(), times[times.size() / 2],
            times[times.size() * 9 / 10], times.back());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Our own flag goes before google-benchmark reads the line.
    int kept = 1;
    // Closes the gaps in argv in place. For "bench --beside X --benchmark_filter=Wm" the filter
    // moves to argv[1] and kept ends as 2. A --beside with nothing after it stays in the line.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--beside") == 0 && i + 1 < argc)
            besideProgram = QString::fromLocal8Bit(argv[++i]);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (!besideProgram.isEmpty()) {
        // Registered only when a program was named. The body runs later, inside runWithTargets,
        // when stage is already set.
        benchmark::RegisterBenchmark("BM_BesideWmStatus",
            [](benchmark::State& state) {
                timeProcesses(
                    state, "beside --wm status", wm({ "status" }, besideProgram), "screen=1 workspace=1 windows=4");
            })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(200);
        benchmark::RegisterBenchmark("BM_BesideWmHelp",
            [](benchmark::State& state) {
                timeProcesses(state, "beside --wm help", wm({ "help" }, besideProgram), "balance-sizes");
            })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(200);
    }
    Stage s;
    // Must come before prepare, whose last check calls wm() and so reads the global.
    stage = &s;
    // A failure does not end the program: the benchmarks report the reason as they skip, summary
    // prints it, and the exit status becomes 1.
    s.ready = prepare(s);
    const int verdict = bench::runWithTargets(argc, argv);
    summary();
    // Null when prepare gave up before starting it; the same holds for the helper. Delvane is
    // stopped first, while the windows it tiles still exist.
    if (s.delvane) {
        s.delvane->kill(SIGTERM);
        s.delvane->wait();
    }
    if (s.helper) {
        s.helper->kill();
        s.helper->wait();
    }
    return s.ready ? verdict : 1;
}
