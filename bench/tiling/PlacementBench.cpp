// A placement pass over 20 real windows: from the command that changes the
// layout (rows ↔ split, so every window gets a new frame) to the last request the
// worker sends the window manager. Target: under one frame, 16 ms. Beside it, the
// floor: the same 20 move-and-resize requests written straight to the X server.
#include "base/Defaults.h"
#include "base/Globals.h"
#include "base/Queues.h"
#include "base/Subprocess.h"
#include "platform/Platform.h"
#include "platform/sim/SimScreens.h"
#include "plugins/Plugins.h"
#include "support/X11Session.h"
#include "tiling/TilingPrefs.h"
#include "tiling/TilingSession.h"
#include "windows/WindowInfo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include "../Targets.h"

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int windowCount = 20;

struct Stage {
    QTemporaryDir home;
    X11Session x11;
    std::unique_ptr<Subprocess> helper;
    std::unique_ptr<TilingSession> session;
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

// Xvfb with openbox, the helper's 20 windows, and a live session that took them.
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
    Defaults::setStandardPath(s.home.path() + "/settings.json");
    platform().setBackend(Backend::Real);
    simScreens().setScreens({ ScreenInfo { "Xvfb", QRectF(0, 0, 1920, 1200), QRectF(0, 0, 1920, 1200) } });
    Plugins::Tables tables;
    PluginInfo tiling;
    tiling.id = QStringLiteral("tiling");
    tables.active.insert(tiling.id, tiling);
    plugins().setTablesForTesting(tables);
    // Each pass is timed alone: no slide.
    TilingPrefs::tilingNoMotion.set(true);

    SubprocessOptions options;
    options.program = QStringLiteral(DELVANE_WINDOW_HELPER);
    for (int i = 0; i < windowCount; ++i)
        options.arguments << QStringLiteral("Fenster %1").arg(i + 1) << QStringLiteral("320x240");
    options.input = options.output = options.error = SubprocessOptions::Stream::Null;
    s.helper = std::make_unique<Subprocess>(options);
    s.helper->start();
    const qint32 pid = s.helper->pid();
    if (!waitFor([&] { return WindowInfo::list(pid).size() == windowCount; }, 20)) {
        s.problem = QStringLiteral("the helper's windows did not appear");
        return false;
    }
    pump(0.3);
    s.session = std::make_unique<TilingSession>();
    s.session->start();
    if (!waitFor([&] { return s.session->live(); }, 20) || s.session->windows.size() != windowCount) {
        s.problem = QStringLiteral("tiling did not take the windows: ") + s.session->message();
        return false;
    }
    s.session->perform(QStringLiteral("set-workspace-layout rows"));
    s.session->worker().drain();
    pump(0.3);
    return true;
#endif
}

// One pass per iteration, timed from the command to the worker's last request.
void BM_PlaceTwentyWindows(benchmark::State& state)
{
    if (!stage->session) {
        state.SkipWithError(qPrintable(stage->problem));
        return;
    }
    TilingSession& session = *stage->session;
    bool split = true;
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        session.perform(
            split ? QStringLiteral("set-workspace-layout dwindle") : QStringLiteral("set-workspace-layout rows"));
        session.worker().drain();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1000);
        split = !split;
        // The window manager catches up before the next pass is timed.
        pump(0.03);
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        state.counters["p50_ms"] = samples[samples.size() / 2];
        state.counters["max_ms"] = samples.back();
    }
    state.SetLabel("target < 16 ms");
}
BENCHMARK(BM_PlaceTwentyWindows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// The floor: 20 _NET_MOVERESIZE_WINDOW requests and a flush, nothing read.
void BM_RawRequestsForTwentyWindows(benchmark::State& state)
{
    if (!stage->session) {
        state.SkipWithError(qPrintable(stage->problem));
        return;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_ewmh_connection_t ewmh;
    xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(c, &ewmh), nullptr);
    std::vector<xcb_window_t> ids;
    for (auto it = stage->session->windows.cbegin(); it != stage->session->windows.cend(); ++it)
        ids.push_back(xcb_window_t(it.key()));
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto flags = xcb_ewmh_moveresize_window_opt_flags_t(XCB_EWMH_MOVERESIZE_WINDOW_X
            | XCB_EWMH_MOVERESIZE_WINDOW_Y | XCB_EWMH_MOVERESIZE_WINDOW_WIDTH | XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT);
        for (size_t i = 0; i < ids.size(); ++i)
            xcb_ewmh_request_moveresize_window(&ewmh, 0, ids[i], XCB_GRAVITY_NORTH_WEST,
                XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, flags, uint32_t(10 + (round % 2) * 40), uint32_t(10 + i * 50), 600,
                40);
        xcb_flush(c);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        ++round;
        pump(0.03);
    }
    xcb_ewmh_connection_wipe(&ewmh);
    xcb_disconnect(c);
}
BENCHMARK(BM_RawRequestsForTwentyWindows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Stage s;
    stage = &s;
    prepare(s);
    const int verdict = bench::runWithTargets(argc, argv);
    if (s.session)
        s.session->stop(true);
    s.session.reset();
    if (s.helper) {
        s.helper->kill();
        s.helper->wait();
    }
    platform().setBackend(Backend::Sim);
    return verdict;
}
