// The dock's item list rebuilt when nothing changed that its tiles show: 40 slots
// (30 running applications, 10 kept ones on disk that do not run) and 50 windows,
// over the sim workspace and window server, so that the figure is the dock's own
// work. The line carries its target. Then a strip built anew for those 40 slots
// (every view, the layout and the glass), and one frame of the hover lens over
// one of its tiles, each with its verdict.
#include "../Verdict.h"
#include "base/Clock.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "dock/DockHover.h"
#include "dock/DockPrefs.h"
#include "dock/DockSurface.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/internal/StripViews.h"
#include "platform/Platform.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/SimWorkspace.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// 40 slots: 30 running applications with 50 windows, 10 kept ones on disk.
int fixture(const QTemporaryDir& dir, ManualClock& clock)
{
    setHome(dir.path());
    Defaults::setStandardPath(dir.path() + "/settings.json");
    platform().setBackend(Backend::Sim);
    setClock(&clock);

    QStringList pins;
    for (int i = 0; i < 10; ++i) {
        const QString path = dir.path() + QStringLiteral("/Applications/Kept %1.app").arg(i);
        QDir().mkpath(path);
        pins.append(path);
    }
    DockPrefs::shelfPins.set(pins);
    int window = 0;
    for (qint32 i = 0; i < 30; ++i) {
        RunningApp app;
        app.pid = 1000 + i;
        app.name = QStringLiteral("App %1").arg(i);
        app.bundleId = QStringLiteral("local.bench.app%1").arg(i);
        app.bundlePath = QStringLiteral("/Applications/App %1.app").arg(i);
        simWorkspace().addApp(app);
        // 50 windows: two for the first twenty applications, one for ten more.
        for (int w = 0; w < (i < 20 ? 2 : i < 30 ? 1 : 0); ++w, ++window)
            simWindowServer().addWindow(app.pid, quint32(5000 + window), QStringLiteral("Fenster %1").arg(window),
                QRectF(20 * w, 40, 640, 480));
    }
    return window;
}

void refreshUnchanged(benchmark::State& state)
{
    QTemporaryDir dir;
    ManualClock clock;
    const int window = fixture(dir, clock);
    {
        ShelfController shelf;
        shelf.start(ShelfStyle { "Delvane", 350, 6, 240, 2, 6, 18 });
        if (shelf.items.size() != 40 || window != 50) {
            state.SkipWithError("the fixture is not 40 slots and 50 windows");
            return;
        }
        for (auto _ : state)
            shelf.refresh(false);
        shelf.stop();
    }
    state.SetLabel("target < 1 ms plus the window count · 40 slots, 50 windows, no relayout");
    setClock(nullptr);
    platform().reset();
}
BENCHMARK(refreshUnchanged)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bench::Verdicts verdicts;
    {
        QTemporaryDir dir;
        ManualClock clock;
        fixture(dir, clock);
        ShelfController shelf;
        shelf.start(ShelfStyle { "Delvane", 350, 6, 240, 2, 6, 18 });
        if (shelf.strips.isEmpty() || shelf.strips.first()->slots.size() != 42) {
            std::fprintf(stderr, "the fixture is not one strip of 40 slots and the two buttons\n");
            return 1;
        }
        ShelfStrip* strip = shelf.strips.first();
        const bench::Samples samples = bench::time(
            60, [strip] { strip->populate(); },
            [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); });
        verdicts.below("populate: a strip of 40 slots built anew", samples, 8, "ms");

        // One frame of the hover: the lens over a tile in the middle, its image and
        // window placed, four neighbours moved aside, the lens drawn.
        DockPrefs::shelfMagnify.set(250);
        auto* tile = qobject_cast<ShelfTile*>(strip->tiles.value(20).data());
        if (!tile) {
            std::fprintf(stderr, "the fixture has no 21st tile\n");
            return 1;
        }
        // The lens window is made on the first hover and kept: that once is not a frame.
        strip->lens->begin(tile->icon, strip, tile->item.path());
        strip->lens->clear();
        const bench::Samples frame = bench::time(
            200,
            [strip, tile] {
                strip->lens->begin(tile->icon, strip, tile->item.path());
                strip->lens->overlay()->grab();
            },
            [strip] { strip->lens->clear(); });
        if (!strip->lens->lensShown() || strip->lens->displaced().size() != 4) {
            std::fprintf(stderr, "the hover showed no lens with four neighbours\n");
            return 1;
        }
        // Judged on the median: single frames of a shared machine wait for other work.
        verdicts.below("hover: one lens frame with the neighbours' shift", frame, 2, "ms", true);
        strip->lens->clear();
        shelf.stop();
        setClock(nullptr);
        platform().reset();
    }
    return verdicts.exitCode();
}
