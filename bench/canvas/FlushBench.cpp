// One projection of the canvas over 50 real windows of five programs: from the
// flush to the worker's last request, for a pan (every window moves) and for a
// zoom step (every window moves and is resized, and its frame is read back).
// Target: under one frame, 16 ms. Beside it, the floor: the same 50 move requests
// written straight to the X server.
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
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <cstdio>
#include <vector>

void visibleSummary();

namespace {
constexpr int programs = 5;
constexpr int windowsEach = 10;
constexpr int windowCount = programs * windowsEach;

struct Stage {
    QTemporaryDir home;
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
    qputenv("XDG_RUNTIME_DIR", s.home.path().toLocal8Bit());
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

// p50 and worst flush of each kind, against the target.
void summary()
{
    if (!stage->desktop)
        return;
    for (bool zooming : { false, true }) {
        std::vector<double> samples;
        for (int i = 0; i < 60; ++i)
            samples.push_back(step(*stage->desktop, i, zooming));
        std::sort(samples.begin(), samples.end());
        const double p50 = samples[samples.size() / 2];
        std::printf("one flush of %d windows (%s), flush to last request: p50 %.2f ms, p90 %.2f ms, max %.2f ms "
                    "(target: under 16 ms) -> %s\n",
            windowCount, zooming ? "zoom: moved and resized" : "pan: moved", p50, samples[samples.size() * 9 / 10],
            samples.back(), p50 < 16 ? "met" : "MISSED");
    }
    std::vector<double> floor;
    for (int i = 0; i < 60; ++i)
        floor.push_back(rawResizes(i));
    std::sort(floor.begin(), floor.end());
    std::printf("the window manager alone, 50 resizes and moves until carried out: p50 %.2f ms, max %.2f ms\n",
        floor[floor.size() / 2], floor.back());
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Stage s;
    stage = &s;
    prepare(s);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    visibleSummary();
    summary();
    benchmark::Shutdown();
    if (s.desktop)
        s.desktop->stop(true);
    s.desktop.reset();
    for (auto& helper : s.helpers) {
        helper->kill();
        helper->wait();
    }
    platform().setBackend(Backend::Sim);
    return 0;
}
