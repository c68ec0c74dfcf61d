// The visibility query of the canvas plane over 10,000 boxes, for a viewport at
// scale 1 and for the same viewport zoomed out as far as the desktop goes (0.25).
// Target: under 100 µs per query. Beside it, the peer: a plain scan that tests
// every box.
#include "../Verdict.h"
#include "canvas/CanvasPlane.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int boxCount = 10000;
const QSizeF viewport(1440, 875);

// 100 rows of 100 windows of 336 x 224, 500 x 350 apart.
const CanvasPlane& plane()
{
    static const CanvasPlane filled = [] {
        CanvasPlane p;
        for (int i = 0; i < boxCount; ++i)
            p.move(i, QPointF(500.0 * (i % 100), 350.0 * (i / 100)), QSizeF(336, 224));
        return p;
    }();
    return filled;
}

// Where the viewport looks, at a scale: spread over the whole plane.
std::vector<QRectF> queries(double scale)
{
    std::vector<QRectF> list;
    quint64 state = 7;
    for (int i = 0; i < 256; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double x = double((state >> 20) % 50000) - 2000;
        const double y = double((state >> 40) % 35000) - 2000;
        list.emplace_back(x, y, viewport.width() / scale, viewport.height() / scale);
    }
    return list;
}

QList<qint64> scanEveryBox(const CanvasPlane& p, const QRectF& rect)
{
    QList<qint64> found;
    for (auto it = p.boxes.cbegin(); it != p.boxes.cend(); ++it)
        if (it->intersects(rect))
            found.append(it.key());
    std::sort(found.begin(), found.end());
    return found;
}

template <class Query> void run(benchmark::State& state, double scale, Query query)
{
    const CanvasPlane& p = plane();
    const std::vector<QRectF> list = queries(scale);
    size_t next = 0;
    qint64 found = 0;
    for (auto _ : state) {
        const QList<qint64> ids = query(p, list[next++ % list.size()]);
        found += ids.size();
        benchmark::DoNotOptimize(ids);
    }
    state.counters["boxes/query"] = double(found) / double(state.iterations());
}

void BM_VisibleAtScale1(benchmark::State& state)
{
    run(state, 1, [](const CanvasPlane& p, const QRectF& r) { return p.visible(r); });
    state.SetLabel("target: under 100 us");
}
BENCHMARK(BM_VisibleAtScale1)->Unit(benchmark::kMicrosecond);

void BM_VisibleZoomedOut(benchmark::State& state)
{
    run(state, 0.25, [](const CanvasPlane& p, const QRectF& r) { return p.visible(r); });
    state.SetLabel("target: under 100 us");
}
BENCHMARK(BM_VisibleZoomedOut)->Unit(benchmark::kMicrosecond);

void BM_ScanEveryBox(benchmark::State& state)
{
    run(state, 1, scanEveryBox);
    state.SetLabel("peer: every box tested");
}
BENCHMARK(BM_ScanEveryBox)->Unit(benchmark::kMicrosecond);
} // namespace

// Median and worst query of each kind, against the target.
void visibleSummary(bench::Verdicts& verdicts)
{
    const CanvasPlane& p = plane();
    const auto measure = [&](double scale, auto query) {
        bench::Samples samples;
        const std::vector<QRectF> list = queries(scale);
        for (int round = 0; round < 8; ++round) {
            for (const QRectF& rect : list) {
                QElapsedTimer timer;
                timer.start();
                const QList<qint64> ids = query(p, rect);
                samples.add(double(timer.nsecsElapsed()) / 1e3);
                benchmark::DoNotOptimize(ids);
            }
        }
        return samples;
    };
    const auto visible = [](const CanvasPlane& plane, const QRectF& rect) { return plane.visible(rect); };
    std::printf("\nvisible over %d boxes, %zu queries each\n", boxCount, queries(1).size() * 8);
    verdicts.below("visible at scale 1", measure(1, visible), 100, "us", true);
    verdicts.below("visible at scale 0.25", measure(0.25, visible), 100, "us", true);
    const bench::Samples scan = measure(1, scanEveryBox);
    std::printf("%-58s median %9.3f us  max %9.3f us  (peer)\n", "every box tested", scan.median(), scan.maximum());
}
