// Tiling as the user meets it, on a private Xvfb with openbox and 50 real windows
// of five programs (the test fixture's session and the window tests' helper
// client, which the tests build). Every figure ends when the X server reports the
// windows where the tiling put them (read back on a connection and thread of the
// benchmark's own, woken by the server's events):
//   command     "focus right" / "focus left" in the column layout, with the slide
//               on (as shipped) and off: from the command until every window
//               stands at its frame (or is parked). Targets: with the slide, its
//               0.1 s and one frame, 116 ms; without it, one frame, 16 ms.
//   new window  a program opens one more window: from the moment it is in the
//               window manager's client list until it stands at the frame the
//               tiling gave it, less the 0.35 s the tiling waits for more windows
//               (target under 15 ms), and the main thread's time meanwhile
//               (target under 4 ms).
//   closed      the window closes again: the main thread's time until the others
//               stand where they now belong (target under 4 ms).
// Medians and maxima over the runs; the verdict fails when a target is missed.
#include "../MainThreadBusy.h"
#include "../Targets.h"
#include "../Verdict.h"
#include "../XWatch.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "base/Queues.h"
#include "base/Subprocess.h"
#include "platform/Platform.h"
#include "platform/sim/SimScreens.h"
#include "plugins/Plugins.h"
#include "support/X11Session.h"
#include "support/XProbe.h"
#include "tiling/TilingPrefs.h"
#include "tiling/TilingSession.h"
#include "tiling/TilingWindow.h"
#include "windows/WindowInfo.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <signal.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
constexpr int programs = 5;
constexpr int windowsEach = 10;
constexpr int windowCount = programs * windowsEach;
constexpr int commandRuns = 40;
constexpr int windowRuns = 15;
// What the tiling waits after a window appears before it looks for new windows.
constexpr double scanWait = 0.35;

struct Stage {
    QTemporaryDir home;
    // On a desktop the runtime folder, where the journal of original frames goes,
    // is a tmpfs (/run/user/UID); so is it here.
    QTemporaryDir runtime { (QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath())
        + QStringLiteral("/delvane-bench-XXXXXX") };
    X11Session x11;
    std::vector<std::unique_ptr<Subprocess>> helpers;
    std::unique_ptr<bench::XWatch> watch;
    std::unique_ptr<TilingSession> session;
    QString problem;
};

using Expected = QHash<xcb_window_t, std::optional<QRect>>;

// Where the tiling wants every window now: its frame, or parked (not shown).
Expected expected(const TilingSession& session)
{
    Expected wanted;
    for (auto it = session.windows.cbegin(); it != session.windows.cend(); ++it) {
        if (const std::optional<QRectF> placed = (*it)->placed())
            wanted.insert(xcb_window_t(it.key()), placed->toRect());
        else if ((*it)->parked())
            wanted.insert(xcb_window_t(it.key()), std::nullopt);
    }
    return wanted;
}

bool waitFor(Stage& s, const std::function<bool()>& done, double seconds)
{
    return s.watch->waitUntil(done, seconds);
}

// Xvfb with openbox, five helpers with ten windows each, and a live session that
// took them.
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
    Plugins::Tables tables;
    PluginInfo tiling;
    tiling.id = QStringLiteral("tiling");
    tables.active.insert(tiling.id, tiling);
    plugins().setTablesForTesting(tables);
    s.watch = std::make_unique<bench::XWatch>();
    if (!s.watch->ok()) {
        s.problem = QStringLiteral("no connection of its own to the X server");
        return false;
    }
    for (int p = 0; p < programs; ++p) {
        SubprocessOptions options;
        options.program = QStringLiteral(DELVANE_WINDOW_HELPER);
        for (int i = 0; i < windowsEach; ++i)
            options.arguments << QStringLiteral("Fenster %1").arg(p * windowsEach + i + 1) << QStringLiteral("320x240");
        options.input = options.output = options.error = SubprocessOptions::Stream::Null;
        s.helpers.push_back(std::make_unique<Subprocess>(options));
        s.helpers.back()->start();
    }
    if (!waitFor(
            s, [&] { return s.watch->windows().size() >= windowCount; }, 30)) {
        s.problem = QStringLiteral("the helpers' windows did not appear");
        return false;
    }
    s.session = std::make_unique<TilingSession>();
    s.session->start();
    if (!waitFor(
            s, [&] { return s.session->live(); }, 30)
        || s.session->windows.size() != windowCount) {
        s.problem = QStringLiteral("tiling did not take the windows: ") + s.session->message();
        return false;
    }
    s.session->worker().drain();
    if (!waitFor(
            s, [&] { return s.watch->standing(expected(*s.session)); }, 30)) {
        s.problem = QStringLiteral("the windows did not take their first frames");
        return false;
    }
    return true;
#endif
}

// One command, from its start until every window stands where the tiling put it.
std::optional<double> command(Stage& s, const QString& words)
{
    const Expected before = expected(*s.session);
    QElapsedTimer timer;
    timer.start();
    s.session->perform(words);
    // The pass's requests are all sent once its worker is through.
    s.session->worker().drain();
    const Expected wanted = expected(*s.session);
    if (wanted == before)
        return std::nullopt; // nothing to move: not a figure
    if (!waitFor(
            s, [&] { return s.watch->standing(wanted); }, 10))
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

bench::Samples commands(Stage& s, bool motion, int& missing)
{
    TilingPrefs::tilingNoMotion.set(!motion);
    bench::Samples samples;
    for (int i = 0; i < commandRuns; ++i) {
        const std::optional<double> ms
            = command(s, i % 2 ? QStringLiteral("focus left") : QStringLiteral("focus right"));
        if (!ms)
            continue;
        if (*ms < 0)
            ++missing;
        else
            samples.add(*ms);
    }
    return samples;
}

struct WindowEvent {
    double pastWait = 0; // ms past the wait until its frame is set
    double openMain = 0; // main-thread ms from the program's request to the frame set
    double closeMain = 0; // main-thread ms from the close to the others standing
};

// One more window of the first program, then closed again.
std::optional<WindowEvent> newWindow(Stage& s, XProbe& probe)
{
    const QList<xcb_window_t> known = s.watch->windows();
    xcb_window_t fresh = XCB_WINDOW_NONE;
    const auto arrived = [&] {
        if (!fresh) {
            for (xcb_window_t window : s.watch->windows())
                if (!known.contains(window))
                    fresh = window;
            if (!fresh)
                return false;
        }
        const auto window = s.session->windows.constFind(qint64(fresh));
        if (window == s.session->windows.cend())
            return false;
        const std::optional<QRectF> placed = (*window)->placed();
        return placed && s.watch->standing({ { fresh, placed->toRect() } });
    };
    WindowEvent figures;
    {
        bench::MainThreadBusy busy;
        ::kill(pid_t(s.helpers.front()->pid()), SIGUSR1);
        if (!waitFor(s, arrived, 10))
            return std::nullopt;
        figures.openMain = busy.ms();
    }
    const bench::XWatch::Seen seen = s.watch->seen(fresh);
    const QRect placed = s.session->windows.value(qint64(fresh))->placed()->toRect();
    for (const auto& [at, frame] : seen.history) {
        if (frame == placed) {
            figures.pastWait = std::chrono::duration<double, std::milli>(at - seen.listed).count() - scanWait * 1000;
            break;
        }
    }
    // Every other window has settled where the new one left room for it.
    s.session->worker().drain();
    if (!waitFor(
            s, [&] { return s.watch->standing(expected(*s.session)); }, 10))
        return std::nullopt;

    {
        bench::MainThreadBusy busy;
        probe.request(fresh, "_NET_CLOSE_WINDOW", { 0, 2 });
        if (!waitFor(
                s, [&] { return !s.session->windows.contains(qint64(fresh)); }, 10))
            return std::nullopt;
        // The worker is waited for outside the event loop: not the main thread's time.
        s.session->worker().drain();
        if (!waitFor(
                s, [&] { return s.watch->standing(expected(*s.session)); }, 10))
            return std::nullopt;
        figures.closeMain = busy.ms();
    }
    return figures;
}

int report(Stage& s)
{
    bench::Verdicts verdicts;
    if (!s.session) {
        std::printf("tiling with %d windows: %s\n", windowCount, qPrintable(s.problem));
        verdicts.value("tiling on Xvfb with openbox could not be set up", 1, 0, "");
        return verdicts.exitCode();
    }
    std::printf("\ntiling %d windows of %d programs on Xvfb with openbox, read back from the X server\n", windowCount,
        programs);
    int missing = 0;
    const bench::Samples sliding = commands(s, true, missing);
    const bench::Samples still = commands(s, false, missing);
    TilingPrefs::tilingNoMotion.set(false);
    XProbe probe;
    bench::Samples pastWait, openMain, closeMain;
    for (int i = 0; i < windowRuns; ++i) {
        const std::optional<WindowEvent> one = newWindow(s, probe);
        if (!one) {
            ++missing;
            continue;
        }
        pastWait.add(one->pastWait);
        openMain.add(one->openMain);
        closeMain.add(one->closeMain);
    }
    std::printf("(%zu and %zu commands, %zu new windows; median and maximum)\n", sliding.values.size(),
        still.values.size(), pastWait.values.size());
    verdicts.below("focus right/left until the windows stand, slide on", sliding, 116, "ms", true);
    verdicts.below("focus right/left until the windows stand, slide off", still, 16, "ms", true);
    verdicts.below("a new window's frame set, past the 0.35 s wait", pastWait, 15, "ms", true);
    verdicts.below("a new window, main-thread time", openMain, 4, "ms", true);
    verdicts.below("a closed window, main-thread time", closeMain, 4, "ms", true);
    verdicts.value("runs whose windows never stood where the tiling put them", missing, 1, "");
    return verdicts.exitCode();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::BusyApplication app(argc, argv);
    Stage s;
    prepare(s);
    // The workspace model's frames first (their own verdicts), then tiling for real.
    const int frames = bench::runWithTargets(argc, argv);
    const int verdict = report(s) | frames;
    if (s.session)
        s.session->stop(true);
    s.session.reset();
    for (auto& helper : s.helpers) {
        helper->kill();
        helper->wait();
    }
    s.watch.reset();
    platform().setBackend(Backend::Sim);
    return verdict;
}
