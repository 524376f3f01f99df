// Axial and radial shading colours: the raster device asks for one colour per pixel of a fill. Each benchmark
// reports pixels per second along rows of a 1024-pixel fill, with the colour cache that a fill builds and with
// the functions evaluated directly, and the cost of building the cache once per fill. Gradients are stitched from
// exponential segments, as design tools write them. No other tool looks shading colours up on their own, so there
// is no reference to run beside these; whole-page shading renders are measured with the raster device.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "bench/HeapAllocations.h"
#include "graphics/GfxShading.h"
#include "graphics/GfxUnivariateShading.h"
#include "graphics/Matrix.h"
#include "objects/Parser.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

// Red to yellow to blue over [0 1], in two segments.
const std::string threeStops = "<< /FunctionType 3 /Domain [0 1] /Bounds [0.4] /Encode [0 1 0 1] /Functions ["
                               "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 1 0] /N 1 >> "
                               "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0 1] /N 1.5 >>] >>";

// The axial or radial shading that PDF object text describes; null when it describes none.
std::unique_ptr<GfxUnivariateShading> parseUnivariate(const std::string &text)
{
    XRef xref;
    Parser parser(
        &xref, std::make_unique<MemStream>(text.data(), 0, static_cast<Goffset>(text.size()), Object(objNull)), true);
    Object obj = parser.getObj();
    std::unique_ptr<GfxShading> shading = GfxShading::parse(nullptr, &obj, nullptr, nullptr);
    if (!dynamic_cast<GfxUnivariateShading *>(shading.get())) {
        return nullptr;
    }
    return std::unique_ptr<GfxUnivariateShading>(static_cast<GfxUnivariateShading *>(shading.release()));
}

const std::string axialShading =
    "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1024 0] /Function " + threeStops + " >>";
const std::string radialShading =
    "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [512 512 0 512 512 724] /Function " + threeStops + " >>";

constexpr int fillSize = 1024;
const Matrix identity = {{1, 0, 0, 1, 0, 0}};

void reportRows(benchmark::State &state, const GfxUnivariateShading &s, long long allocations)
{
    state.SetItemsProcessed(state.iterations() * fillSize);
    state.counters["cache entries"] = s.getCacheCount();
    state.counters["allocations per row"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// One row of t values as an axial fill visits them: ascending, one pixel apart.
void runAxialRow(benchmark::State &state, bool cached)
{
    std::unique_ptr<GfxUnivariateShading> shading = parseUnivariate(axialShading);
    if (!shading) {
        state.SkipWithError("shading did not parse");
        return;
    }
    GfxUnivariateShading &s = *shading;
    if (cached) {
        s.setupCache(&identity, 0, 0, fillSize, fillSize);
    }
    GfxColor color;
    const long long before = heapAllocations();
    for (auto _ : state) {
        for (int x = 0; x < fillSize; ++x) {
            s.getColor((x + 0.5) / fillSize, &color);
        }
        benchmark::DoNotOptimize(color);
    }
    reportRows(state, s, heapAllocations() - before);
}

void BM_AxialRowCached(benchmark::State &state)
{
    runAxialRow(state, true);
}
BENCHMARK(BM_AxialRowCached);

void BM_AxialRowDirect(benchmark::State &state)
{
    runAxialRow(state, false);
}
BENCHMARK(BM_AxialRowDirect);

// A row across a radial fill: t falls towards the centre and rises after it, so the hint serves both ways.
void BM_RadialRowCached(benchmark::State &state)
{
    std::unique_ptr<GfxUnivariateShading> shading = parseUnivariate(radialShading);
    if (!shading) {
        state.SkipWithError("shading did not parse");
        return;
    }
    GfxUnivariateShading &s = *shading;
    s.setupCache(&identity, 0, 0, fillSize, fillSize);
    const int y = fillSize / 3;
    GfxColor color;
    const long long before = heapAllocations();
    for (auto _ : state) {
        for (int x = 0; x < fillSize; ++x) {
            const double dx = x - 512.0, dy = y - 512.0;
            s.getColor(std::sqrt(dx * dx + dy * dy) / 724, &color);
        }
        benchmark::DoNotOptimize(color);
    }
    reportRows(state, s, heapAllocations() - before);
}
BENCHMARK(BM_RadialRowCached);

// Building the cache once per fill, for a fill of the given device size at 1 to 8 device pixels per unit (the
// largest reaches the cap).
void BM_SetupCache(benchmark::State &state)
{
    std::unique_ptr<GfxUnivariateShading> shading = parseUnivariate(axialShading);
    if (!shading) {
        state.SkipWithError("shading did not parse");
        return;
    }
    const double scale = static_cast<double>(state.range(0));
    const Matrix ctm = {{scale, 0, 0, scale, 0, 0}};
    // The block of the first fill serves the next ones.
    shading->setupCache(&ctm, 0, 0, fillSize, fillSize);
    const long long before = heapAllocations();
    for (auto _ : state) {
        shading->setupCache(&ctm, 0, 0, fillSize, fillSize);
        benchmark::ClobberMemory();
    }
    state.counters["cache entries"] = shading->getCacheCount();
    state.counters["allocations per fill"] =
        static_cast<double>(heapAllocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SetupCache)->Arg(1)->Arg(8);

} // namespace
