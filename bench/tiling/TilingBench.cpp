// One placement pass asks every display's desktop for its frames: 10 desktops
// with 50 windows each in their current workspace. Target: under 50 µs per pass.
#include "tiling/TilingDesktop.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const QRectF area(12, 73, 1416, 815);
constexpr double gap = 12;
constexpr int windowsPerDesktop = 50;

// Columns of one to three windows, every seventh tabbed, widths mixed; the
// focus somewhere in the middle so that the strip scrolls.
TilingDesktop desktop(int number, TilingDesktop::Layout layout)
{
    TilingDesktop desk;
    TilingStrip& strip = desk.spaces[0];
    qint64 id = qint64(number) * 1000;
    for (int c = 0; id < qint64(number) * 1000 + windowsPerDesktop; ++c) {
        TilingStrip::Column column = TilingStrip::Column::holding(id++);
        for (int extra = c % 3; extra > 0 && id < qint64(number) * 1000 + windowsPerDesktop; --extra)
            column.ids.append(id++);
        column.width = c % 3;
        column.tabs = c % 7 == 6;
        strip.columns.append(column);
    }
    strip.select(strip.columns[strip.columns.size() / 2].ids.first());
    if (layout != TilingDesktop::Layout::columns)
        desk.modes[0] = layout;
    return desk;
}

std::vector<TilingDesktop> desktops(bool mixed)
{
    std::vector<TilingDesktop> all;
    for (int d = 0; d < 10; ++d) {
        auto layout = TilingDesktop::Layout::columns;
        if (mixed && d >= 6)
            layout = d < 8 ? TilingDesktop::Layout::rows : TilingDesktop::Layout::split;
        all.push_back(desktop(d, layout));
    }
    return all;
}

void fullPass(benchmark::State& state, bool mixed)
{
    const std::vector<TilingDesktop> all = desktops(mixed);
    qint64 placed = 0;
    for (auto _ : state) {
        for (const TilingDesktop& desk : all) {
            TilingFrames frames = desk.frames(area, gap);
            placed += frames.size();
            benchmark::DoNotOptimize(frames);
        }
    }
    state.counters["frames/pass"] = double(placed) / double(state.iterations());
    state.SetLabel("target < 50 us per full pass");
}

void BM_FramesColumns(benchmark::State& state)
{
    fullPass(state, false);
}
BENCHMARK(BM_FramesColumns)->Unit(benchmark::kMicrosecond);

// Six desktops in columns, two in rows, two split.
void BM_FramesMixedLayouts(benchmark::State& state)
{
    fullPass(state, true);
}
BENCHMARK(BM_FramesMixedLayouts)->Unit(benchmark::kMicrosecond);

} // namespace
