// The quick tools' hot paths: the calculator, which runs on every change of the
// query while its page or the start page is built, and one tick of the clipboard
// poll with a full history. Each line carries its target, and the program fails
// when one is missed.
#include "base/Clock.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/real/QtPasteboard.h"
#include "platform/sim/SimPasteboard.h"
#include "tools/Calculation.h"
#include "tools/QuickTools.h"

#include <QApplication>
#include <QTemporaryDir>

#include "../Targets.h"

#include <benchmark/benchmark.h>

namespace {

// The formulas of the calculator's table, valid and not.
const char* const formulas[] = { "129 * (1 - 20%)", "1 / 0", "1,5 + 1,5", "3 × 4", "8 ÷ 2", "5 − 3", "1 000 + 1",
    "1000+1", "(1 + 2", "1 +", "-(2 + 3)", "5%", "1/3", "10^2", "42" };

void calculation(benchmark::State& state)
{
    const QString formula = QString::fromUtf8(formulas[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(Calculation::value(formula));
    state.SetLabel(("target < 5 us · " + formula.toStdString()).c_str());
}
BENCHMARK(calculation)->DenseRange(0, std::size(formulas) - 1)->Unit(benchmark::kMicrosecond);

// A private home, sim backends and a clock that never fires on its own.
struct Setting {
    QTemporaryDir dir;
    ManualClock clock;
    Setting()
    {
        setHome(dir.path());
        Defaults::setStandardPath(dir.path() + "/settings.json");
        platform().setBackend(Backend::Sim);
        setClock(&clock);
    }
};

Setting& setting()
{
    static Setting instance;
    return instance;
}

// A hub with 24 texts of about a line each in its history.
std::unique_ptr<QuickTools> fullHub()
{
    setting();
    auto hub = std::make_unique<QuickTools>();
    for (int i = 0; i < 24; ++i) {
        pasteboard().setText(QStringLiteral("Eintrag %1 · eine Zeile Text aus einem anderen Programm").arg(i));
        hub->capture();
    }
    return hub;
}

// A tick that finds the pasteboard as it was: one look at the change count.
void pollUnchanged(benchmark::State& state)
{
    auto hub = fullHub();
    for (auto _ : state)
        hub->poll();
    state.SetLabel("target < 1 ms · 24 entries, nothing new");
}
BENCHMARK(pollUnchanged)->Unit(benchmark::kMicrosecond);

// A tick after every copy: the new text is read, the equal one removed, the
// history cut to 24. `qt`: through QClipboard (in process), else the sim.
void pollChanged(benchmark::State& state)
{
    if (state.range(0))
        installPasteboard(std::make_unique<QtPasteboard>());
    auto hub = fullHub();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pasteboard().setText(QStringLiteral("Eintrag %1 · eine Zeile Text aus einem anderen Programm").arg(i++ % 30));
        state.ResumeTiming();
        hub->poll();
    }
    state.SetLabel(state.range(0) ? "target < 1 ms · 24 entries, a new text, QClipboard"
                                  : "target < 1 ms · 24 entries, a new text, sim");
    platform().reset();
}
BENCHMARK(pollChanged)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return bench::runWithTargets(argc, argv);
}
