// One projection of the canvas over 50 real windows of five programs, for a pan
// (every window moves) and for a zoom step (every window moves and is resized,
// and its frame is read back). The figure judged is what the program itself
// spends on the main thread for one flush: the flush (the frames worked out,
// the batch handed to the worker) and every event the main thread then handles
// until the batch is back and the X server reports every window where the canvas
// put it (the batch's answer, the windows' notices and what they start). Target:
// under one frame, 16 ms (median). The batch itself runs on the worker and waits
// there for the window manager to carry its writes out before it reads the frames
// back: its time, and the time until the windows stand, are reported beside it,
// with the window manager's own turn for the same 50 moves and resizes sent
// straight to it (the peer), and the floor of 50 requests written without a
// reply.
#include "../MainThreadBusy.h"
#include "../Verdict.h"
#include "../XWatch.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "base/Queues.h"
#include "base/Subprocess.h"
#include "canvas/CanvasDesktop.h"
#include "platform/Platform.h"
#include "platform/real/X11Connection.h"
#include "platform/sim/SimScreens.h"
#include "plugins/Plugins.h"
#include "support/X11Session.h"
#include "windows/WindowInfo.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

void visibleSummary(bench::Verdicts& verdicts);

namespace {
constexpr int programs = 5;
constexpr int windowsEach = 10;
constexpr int windowCount = programs * windowsEach;

struct Stage {
    QTemporaryDir home;
    // On a desktop the runtime folder, where the journal of original frames goes,
    // is a tmpfs (/run/user/UID); so is it here.
    QTemporaryDir runtime { (QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath())
        + QStringLiteral("/delvane-bench-XXXXXX") };
    X11Session x11;
    std::vector<std::unique_ptr<Subprocess>> helpers;
    std::unique_ptr<CanvasDesktop> desktop;
    QString problem;
};
Stage* stage = nullptr;

void pump(double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

template <class Done> bool waitFor(Done done, double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Xvfb with openbox, five helpers with ten windows each, and a running canvas
// that took them.
bool prepare(Stage& s)
{
#ifndef DELVANE_WINDOW_HELPER
    s.problem = QStringLiteral("the window helper is built with the tests");
    return false;
#else
    if (!s.x11.start(true, 1920, 1200)) {
        s.problem = s.x11.problem();
        return false;
    }
    setHome(s.home.path());
    qputenv("XDG_RUNTIME_DIR", s.runtime.path().toLocal8Bit());
    Defaults::setStandardPath(s.home.path() + "/settings.json");
    platform().setBackend(Backend::Real);
    simScreens().setScreens({ ScreenInfo { "Xvfb", QRectF(0, 0, 1920, 1200), QRectF(0, 0, 1920, 1200) } });
    simScreens().setMouseLocation(QPointF(900, 600));
    Plugins::Tables tables;
    PluginInfo canvas;
    canvas.id = QStringLiteral("canvas");
    tables.active.insert(canvas.id, canvas);
    plugins().setTablesForTesting(tables);

    for (int p = 0; p < programs; ++p) {
        SubprocessOptions options;
        options.program = QStringLiteral(DELVANE_WINDOW_HELPER);
        for (int i = 0; i < windowsEach; ++i)
            options.arguments << QStringLiteral("Fenster %1").arg(p * windowsEach + i + 1) << QStringLiteral("240x160");
        options.input = options.output = options.error = SubprocessOptions::Stream::Null;
        s.helpers.push_back(std::make_unique<Subprocess>(options));
        s.helpers.back()->start();
    }
    if (!waitFor([&] { return WindowInfo::list().size() >= windowCount; }, 20)) {
        s.problem = QStringLiteral("the helpers' windows did not appear");
        return false;
    }
    pump(0.3);
    s.desktop = std::make_unique<CanvasDesktop>();
    s.desktop->start(std::nullopt, false);
    if (!waitFor([&] { return s.desktop->drivers.size() == windowCount; }, 20)) {
        s.problem = QStringLiteral("the canvas did not take the windows: ") + s.desktop->message;
        return false;
    }
    return true;
#endif
}

// One camera step and its flush, timed from the flush to the worker's last request.
double step(CanvasDesktop& desktop, int round, bool zooming)
{
    if (zooming)
        desktop.zoom(round % 2 ? 1.25 : 0.8, desktop.viewport.center());
    else
        desktop.pan(round % 2 ? 40 : -40, 0, std::nullopt);
    QElapsedTimer timer;
    timer.start();
    desktop.flush();
    desktop.worker().drain();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // The batch's answer, and the window manager catches up before the next step.
    pump(0.03);
    return ms;
}

void flushes(benchmark::State& state, bool zooming)
{
    if (!stage->desktop) {
        state.SkipWithError(qPrintable(stage->problem));
        return;
    }
    int round = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        const double ms = step(*stage->desktop, round++, zooming);
        state.SetIterationTime(ms / 1000);
        samples.push_back(ms);
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        state.counters["p50_ms"] = samples[samples.size() / 2];
        state.counters["max_ms"] = samples.back();
    }
}

void BM_FlushPanFiftyWindows(benchmark::State& state)
{
    flushes(state, false);
}
BENCHMARK(BM_FlushPanFiftyWindows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_FlushZoomFiftyWindows(benchmark::State& state)
{
    flushes(state, true);
}
BENCHMARK(BM_FlushZoomFiftyWindows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// The floor: 50 _NET_MOVERESIZE_WINDOW requests and a flush, nothing read.
void BM_RawRequestsForFiftyWindows(benchmark::State& state)
{
    if (!stage->desktop) {
        state.SkipWithError(qPrintable(stage->problem));
        return;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_ewmh_connection_t ewmh;
    xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(c, &ewmh), nullptr);
    std::vector<xcb_window_t> ids;
    for (auto it = stage->desktop->drivers.cbegin(); it != stage->desktop->drivers.cend(); ++it)
        ids.push_back(xcb_window_t(it.key()));
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto flags
            = xcb_ewmh_moveresize_window_opt_flags_t(XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y);
        for (size_t i = 0; i < ids.size(); ++i)
            xcb_ewmh_request_moveresize_window(&ewmh, 0, ids[i], XCB_GRAVITY_NORTH_WEST,
                XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, flags, uint32_t(40 + (round % 2) * 40 + i * 10),
                uint32_t(40 + i * 10), 0, 0);
        xcb_flush(c);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        ++round;
        pump(0.03);
    }
    xcb_ewmh_connection_wipe(&ewmh);
    xcb_disconnect(c);
}
BENCHMARK(BM_RawRequestsForFiftyWindows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// What the window manager itself needs: 50 resizes and moves sent straight to it,
// and the wait until it has carried them out (its answer to one more request).
double rawResizes(int round)
{
    const std::shared_ptr<X11Connection> x = X11Connection::shared();
    xcb_ewmh_connection_t& ewmh = x->ewmh();
    QElapsedTimer timer;
    timer.start();
    int i = 0;
    for (auto it = stage->desktop->drivers.cbegin(); it != stage->desktop->drivers.cend(); ++it, ++i) {
        const uint32_t width = round % 2 ? 240 : 192, height = round % 2 ? 160 : 128;
        const auto size = xcb_ewmh_moveresize_window_opt_flags_t(
            XCB_EWMH_MOVERESIZE_WINDOW_WIDTH | XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT);
        const auto place
            = xcb_ewmh_moveresize_window_opt_flags_t(XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y);
        xcb_ewmh_request_moveresize_window(&ewmh, 0, xcb_window_t(it.key()), XCB_GRAVITY_NORTH_WEST,
            XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, size, 0, 0, width, height);
        xcb_ewmh_request_moveresize_window(&ewmh, 0, xcb_window_t(it.key()), XCB_GRAVITY_NORTH_WEST,
            XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, place, uint32_t(40 + i * 10), uint32_t(40 + i * 10), 0, 0);
    }
    xcb_flush(x->raw());
    x->catchUp(2);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    pump(0.03);
    return ms;
}

void BM_RawResizesAndTheWindowManagersTurn(benchmark::State& state)
{
    if (!stage->desktop) {
        state.SkipWithError(qPrintable(stage->problem));
        return;
    }
    int round = 0;
    for (auto _ : state)
        state.SetIterationTime(rawResizes(round++) / 1000);
}
BENCHMARK(BM_RawResizesAndTheWindowManagersTurn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

struct FlushFigures {
    double main = 0; // the main thread's time
    double standing = 0; // from the flush until the windows stand
};

// One camera step: the main thread's time from the flush until the batch is
// back and the X server reports every projected window at the frame the canvas
// asked of it (read back on the benchmark's own connection), and that time on
// the clock.
std::optional<FlushFigures> measured(CanvasDesktop& desktop, bench::XWatch& watch, int round, bool zooming)
{
    if (zooming)
        desktop.zoom(round % 2 ? 1.25 : 0.8, desktop.viewport.center());
    else
        desktop.pan(round % 2 ? 40 : -40, 0, std::nullopt);
    const bench::MainThreadBusy busy;
    QElapsedTimer timer;
    timer.start();
    desktop.flush();
    const double flushing = double(timer.nsecsElapsed()) / 1e6;
    // The frames asked for are the drivers' once the batch is back.
    if (!waitFor([&] { return !desktop.writing; }, 10))
        return std::nullopt;
    QHash<xcb_window_t, std::optional<QRect>> wanted;
    for (qint64 id : std::as_const(desktop.visible))
        if (const auto driver = desktop.drivers.value(id))
            wanted.insert(xcb_window_t(id), driver->desired.toRect());
    if (!watch.waitUntil([&] { return watch.standing(wanted); }, 10))
        return std::nullopt;
    FlushFigures figures;
    figures.standing = double(timer.nsecsElapsed()) / 1e6;
    // The notices of the last moves are still on their way: they count too.
    pump(0.03);
    figures.main = flushing + busy.ms();
    return figures;
}

// Medians and maxima of each kind of flush, against the target.
int summary(bench::Verdicts& verdicts)
{
    if (!stage->desktop) {
        std::printf("one flush of %d windows: %s\n", windowCount, qPrintable(stage->problem));
        verdicts.value("the canvas on Xvfb with openbox could not be set up", 1, 0, "");
        return 1;
    }
    std::printf(
        "\none flush of %d windows of %d programs on Xvfb with openbox (median and maximum)\n", windowCount, programs);
    std::printf("verdict on the main thread's time; the worker's batch, the time until the windows stand and the\n"
                "window manager's own turn (the peer) are shown beside it\n");
    bench::XWatch watch;
    int missing = 0;
    for (bool zooming : { false, true }) {
        bench::Samples main, standing;
        for (int i = 0; i < 40; ++i) {
            const std::optional<FlushFigures> one = measured(*stage->desktop, watch, i, zooming);
            if (!one) {
                ++missing;
                continue;
            }
            main.add(one->main);
            standing.add(one->standing);
        }
        verdicts.below(zooming ? "one flush, main-thread time, zoom (moved and resized)"
                               : "one flush, main-thread time, pan (moved)",
            main, 16, "ms", true);
        std::printf("%-58s median %9.3f ms  max %9.3f ms  (the window manager's turn included)\n",
            zooming ? "flush until the windows stand, zoom" : "flush until the windows stand, pan", standing.median(),
            standing.maximum());
    }
    verdicts.value("flushes whose windows never stood where the canvas put them", missing, 1, "");
    for (bool zooming : { false, true }) {
        bench::Samples samples;
        for (int i = 0; i < 40; ++i)
            samples.add(step(*stage->desktop, i, zooming));
        std::printf("%-58s median %9.3f ms  max %9.3f ms  (on the worker)\n",
            zooming ? "the batch, flush to its last read, zoom" : "the batch, flush to its last read, pan",
            samples.median(), samples.maximum());
    }
    bench::Samples floor;
    for (int i = 0; i < 40; ++i)
        floor.add(rawResizes(i));
    std::printf("%-58s median %9.3f ms  max %9.3f ms  (peer)\n", "the window manager alone: 50 resizes and moves",
        floor.median(), floor.maximum());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::BusyApplication app(argc, argv);
    Stage s;
    stage = &s;
    prepare(s);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::Verdicts verdicts;
    visibleSummary(verdicts);
    summary(verdicts);
    if (s.desktop)
        s.desktop->stop(true);
    s.desktop.reset();
    for (auto& helper : s.helpers) {
        helper->kill();
        helper->wait();
    }
    platform().setBackend(Backend::Sim);
    return verdicts.exitCode();
}
