// The graphics state on the interpreter's hot paths: q/Q pairs around a current path, and the in-place rewrite of
// a prepared triangle path that Gouraud fills do once per triangle. Save/restore pairs per second are measured
// with paths of growing length: a pair hands the path over, so the figure must not fall with the length, while
// the deep copy beside it (what a pair would cost if it copied the path) does. No other tool exposes these
// steps on their own, so there is no reference to run beside them.
#include <benchmark/benchmark.h>

#include "document/PageAttrs.h"
#include "graphics/GfxPath.h"
#include "graphics/GfxState.h"

namespace {

const PDFRectangle letter(0, 0, 612, 792);

void fillPath(GfxState &state, int points)
{
    state.moveTo(0, 0);
    for (int i = 1; i < points; ++i) {
        state.lineTo(i % 612, (i * 7) % 792);
    }
}

void BM_SaveRestorePair(benchmark::State &bench)
{
    GfxState *state = new GfxState(72, 72, &letter, 0, false);
    fillPath(*state, static_cast<int>(bench.range(0)));
    for (auto _ : bench) {
        state = state->save();
        state->setLineWidth(2);
        state = state->restore();
        benchmark::DoNotOptimize(state);
    }
    bench.SetItemsProcessed(bench.iterations());
    delete state;
}
BENCHMARK(BM_SaveRestorePair)->Arg(16)->Arg(1024)->Arg(65536);

void BM_CopyWithPath(benchmark::State &bench)
{
    GfxState state(72, 72, &letter, 0, false);
    fillPath(state, static_cast<int>(bench.range(0)));
    for (auto _ : bench) {
        GfxState copy(&state, true);
        benchmark::DoNotOptimize(copy.getPath());
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_CopyWithPath)->Arg(16)->Arg(1024)->Arg(65536);

// One closed triangle (four points) rewritten per iteration.
void BM_RewriteTrianglePath(benchmark::State &bench)
{
    GfxPath path;
    path.moveTo(0, 0);
    path.lineTo(1, 0);
    path.lineTo(0, 1);
    path.close();
    GfxState::ReusablePathIterator it(&path);
    double x = 0;
    for (auto _ : bench) {
        const double corners[4][2] = {{x, 0}, {x + 10, 0}, {x, 10}, {x, 0}};
        int i = 0;
        for (it.reset(); !it.isEnd(); it.next()) {
            it.setCoord(corners[i][0], corners[i][1]);
            ++i;
        }
        x = x > 500 ? 0 : x + 0.5;
        benchmark::DoNotOptimize(path.getSubpath(0)->getX(1));
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_RewriteTrianglePath);

} // namespace
