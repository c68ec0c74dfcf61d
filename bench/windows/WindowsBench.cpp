// list() and counts() over real managed windows: a private Xvfb with openbox,
// 10, 50 and 200 top-level windows spread over five owner processes. Then
// `wmctrl -l` lists the same windows on the same display, for comparison: end to
// end, and less a `wmctrl -m` (its process start and connection, no list).
#include "base/Failure.h"
#include "base/Queues.h"
#include "base/Subprocess.h"
#include "platform/Platform.h"
#include "support/X11Session.h"
#include "windows/WindowGallery.h"
#include "windows/WindowInfo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include "../Targets.h"

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// The windows being listed belong to this process, made over one xcb connection, with invented
// process ids written into _NET_WM_PID to make them look like several owners. Each benchmark first
// brings the shared set to its size with ensureWindows, which waits for the window manager, and
// only then times the WindowInfo or WindowGallery calls. main opens the connection once the X
// session is up and closes it after summary, which still needs it for its own 50 windows.
xcb_connection_t* connection = nullptr;
// Used as a stack: a window's index decides its title, place and process id, so shrinking and
// growing again yields the same set.
std::vector<xcb_window_t> windows;

xcb_atom_t atom(const char* name)
{
    // The 0 lets the server create an atom it does not know yet. The reply is allocated by xcb and
    // must be freed here; without one the result is XCB_ATOM_NONE.
    auto* reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

// Grows or shrinks our window set to `count` and waits until the window manager
// lists exactly those.
void ensureWindows(size_t count)
{
    // Asked of the server once, at the first call, so the connection must be open by then.
    static const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    static const xcb_atom_t nameAtom = atom("_NET_WM_NAME");
    static const xcb_atom_t utf8 = atom("UTF8_STRING");
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    while (windows.size() < count) {
        const size_t i = windows.size();
        const xcb_window_t w = xcb_generate_id(connection);
        const uint32_t background = 0x00406080;
        // Twenty windows to a row, each shifted a little: window 27 lies at x = 10 + 7 * 30 = 220
        // and y = 10 + 1 * 20 = 30.
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, w, screen->root, int16_t(10 + (i % 20) * 30),
            int16_t(10 + (i / 20) * 20), 200, 150, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
            XCB_CW_BACK_PIXEL, &background);
        // Ids 40000 to 40004 in turn, so window 12 belongs to 40002. The wait below counts by this
        // same range, and BM_ListOneProcess asks for 40002, which owns 10 of 50 windows.
        const uint32_t pid = 40000 + uint32_t(i % 5);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, w, pidAtom, XCB_ATOM_CARDINAL, 32, 1, &pid);
        const std::string title = "Fenster " + std::to_string(i);
        xcb_change_property(
            connection, XCB_PROP_MODE_REPLACE, w, nameAtom, utf8, 8, uint32_t(title.size()), title.data());
        xcb_map_window(connection, w);
        windows.push_back(w);
    }
    while (windows.size() > count) {
        xcb_destroy_window(connection, windows.back());
        windows.pop_back();
    }
    // xcb buffers requests; without the flush the loop below could wait for windows the server has
    // not heard of.
    xcb_flush(connection);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        int listed = 0;
        // Counts only our five ids, so other windows, such as the one from bigWindow, do not
        // disturb the comparison.
        for (const auto& entry : WindowInfo::list())
            listed += entry.first >= 40000 && entry.first < 40005;
        if (size_t(listed) == count)
            return;
        QThread::msleep(20);
    }
    // After 20 seconds this only prints a line and returns; the caller goes on with whatever is
    // listed.
    std::fprintf(stderr, "the window manager did not list %zu windows\n", count);
}

// Under 1.6 ms for 50 windows, and linear from there.
const char* target(int64_t windows)
{
    if (windows == 50)
        return "target < 1.6 ms";
    if (windows == 200)
        return "target < 6.4 ms";
    return "";
}

void BM_List(benchmark::State& state)
{
    ensureWindows(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(WindowInfo::list());
    // Counts everything listed, so once BM_GalleryThumbnail has made its window the figure is one
    // above the argument.
    state.counters["windows"] = double(WindowInfo::list().size());
    state.SetLabel(target(state.range(0)));
}

void BM_ListOneProcess(benchmark::State& state)
{
    ensureWindows(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(WindowInfo::list(40002));
}

void BM_Counts(benchmark::State& state)
{
    ensureWindows(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(WindowInfo::counts());
    state.counters["processes"] = double(WindowInfo::counts().size());
    state.SetLabel(target(state.range(0)));
}

// One window of 1440 x 900 of another process, nothing over it.
xcb_window_t bigWindow()
{
    // The library may call a benchmark function several times while it settles on an iteration
    // count; the static makes all of them share one window.
    static xcb_window_t w = XCB_WINDOW_NONE;
    if (w != XCB_WINDOW_NONE)
        return w;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    w = xcb_generate_id(connection);
    const uint32_t background = 0x00c03020;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, w, screen->root, 200, 100, 1440, 900, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
    // Outside 40000 to 40004, so ensureWindows never counts this window as one of its own.
    const uint32_t pid = 40100;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_map_window(connection, w);
    xcb_flush(connection);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000 && WindowInfo::list(40100).isEmpty())
        QThread::msleep(20);
    QThread::msleep(200); // let the window manager finish placing and focusing it
    return w;
}

// The window gallery's thumbnail of that window, end to end as the gallery takes
// it: captured and scaled on a background thread, handed to the main thread,
// which keeps turning its event loop meanwhile.
void BM_GalleryThumbnail(benchmark::State& state)
{
    const xcb_window_t window = bigWindow();
    qint64 turns = 0;
    QSize size;
    for (auto _ : state) {
        bool done = false;
        std::optional<Capture> result;
        // The lambdas hold references to locals of this iteration. That works because the loop
        // below does not leave before done is set, and both locals are written on the main thread,
        // so they need no lock.
        background([&done, &result, window] {
            std::optional<Capture> capture = WindowGallery::thumbnail(40100, window);
            onMain([&done, &result, capture] {
                result = capture;
                done = true;
            });
        });
        while (!done) {
            // Sleeps until an event arrives instead of spinning, so turns counts wake-ups of the
            // main loop and not idle passes.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            ++turns;
        }
        if (!result || !result->ok()) {
            state.SkipWithError("no thumbnail");
            return;
        }
        size = result->image.size();
    }
    state.counters["width"] = size.width();
    state.counters["height"] = size.height();
    // kAvgIterations divides by the iterations: 30 turns over 10 thumbnails show as 3.
    state.counters["main turns"] = benchmark::Counter(double(turns), benchmark::Counter::kAvgIterations);
    state.SetLabel("target < 25 ms");
}
// Registered ahead of the others, so in a full run it comes before ensureWindows has made windows
// that could cover the big one.
BENCHMARK(BM_GalleryThumbnail)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_List)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListOneProcess)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Counts)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// Median wall time of a program's run, and the lines it printed the last time.
std::pair<double, qsizetype> timeProgram(const QString& program, const QStringList& arguments, int runs)
{
    std::vector<double> times;
    qsizetype lines = 0;
    for (int i = 0; i < runs; ++i) {
        SubprocessOptions options;
        options.program = program;
        options.arguments = arguments;
        options.input = SubprocessOptions::Stream::Null;
        options.error = SubprocessOptions::Stream::Null;
        QElapsedTimer timer;
        timer.start();
        SubprocessResult result;
        try {
            result = Subprocess::run(options);
        } catch (const LaunchError&) {
            // A program that cannot be started gives -1 ms and no lines, whatever the earlier runs
            // measured.
            return { -1, 0 };
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        lines = result.output.count('\n');
    }
    std::sort(times.begin(), times.end());
    // The middle of the sorted times: index 20 of 41, with twenty on either side. runs must be at
    // least 1, or there is nothing to index.
    return { times[times.size() / 2], lines };
}

// wmctrl on the same display, for comparison.
void summary()
{
    // The benchmarks may have left another number of windows, 200 after a full run.
    ensureWindows(50);
    const QString wmctrl = QStringLiteral("/usr/bin/wmctrl");
    if (!QFileInfo::exists(wmctrl)) {
        std::printf("wmctrl is not installed (scripts/setup installs it); comparison skipped\n");
        return;
    }
    const auto [listed, lines] = timeProgram(wmctrl, { QStringLiteral("-l") }, 41);
    const auto [started, ignored] = timeProgram(wmctrl, { QStringLiteral("-m") }, 41);
    Q_UNUSED(ignored);
    // The two medians come from separate runs, so the difference can fall just below zero; it is
    // then shown as 0.
    std::printf("wmctrl -l on the same display: %.3f ms end to end (%lld windows listed); wmctrl -m (start and "
                "connection) %.3f ms; its own listing %.3f ms\n",
        listed, static_cast<long long>(lines), started, std::max(0.0, listed - started));
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    X11Session x11;
    if (!x11.start(true, 1920, 1200)) {
        std::fprintf(stderr, "no X session: %s\n", qPrintable(x11.problem()));
        return 1;
    }
    platform().setBackend(Backend::Real);
    // A null name makes xcb read DISPLAY, so this has to follow x11.start.
    connection = xcb_connect(nullptr, nullptr);
    const int verdict = bench::runWithTargets(argc, argv);
    // Comes before the connection is closed, because ensureWindows creates or destroys windows
    // over it.
    summary();
    for (xcb_window_t w : windows)
        xcb_destroy_window(connection, w);
    xcb_disconnect(connection);
    platform().setBackend(Backend::Sim);
    return verdict;
}
