// Axial and radial shading colours: the raster device asks for one colour per pixel of a fill. Each benchmark
// reports pixels per second along rows of a 1024-pixel fill, with the colour cache that a fill builds and with
// the functions evaluated directly, and the cost of building the cache once per fill. Gradients are stitched from
// exponential segments, as design tools write them. No other tool looks shading colours up on their own, so there
// is no reference to run beside these; whole-page shading renders are measured with the raster device.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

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

// The shading that PDF object text describes; the text and table outlive the parse.
struct ParsedShading
{
    explicit ParsedShading(std::string textA) : text(std::move(textA))
    {
        Parser parser(&xref, std::make_unique<MemStream>(text.data(), 0, static_cast<Goffset>(text.size()), Object()),
                      true);
        Object obj = parser.getObj();
        std::unique_ptr<GfxShading> parsed = GfxShading::parse(nullptr, &obj, nullptr, nullptr);
        if (dynamic_cast<GfxUnivariateShading *>(parsed.get())) {
            shading.reset(static_cast<GfxUnivariateShading *>(parsed.release()));
        }
    }
    std::string text;
    XRef xref;
    std::unique_ptr<GfxUnivariateShading> shading;
};

const std::string axialShading =
    "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1024 0] /Function " + threeStops + " >>";
const std::string radialShading =
    "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [512 512 0 512 512 724] /Function " + threeStops + " >>";

constexpr int fillSize = 1024;
const Matrix identity = {{1, 0, 0, 1, 0, 0}};

// One row of t values as an axial fill visits them: ascending, one pixel apart.
void runAxialRow(benchmark::State &state, bool cached)
{
    ParsedShading parsed(axialShading);
    if (!parsed.shading) {
        state.SkipWithError("shading did not parse");
        return;
    }
    GfxUnivariateShading &s = *parsed.shading;
    if (cached) {
        s.setupCache(&identity, 0, 0, fillSize, fillSize);
    }
    GfxColor color;
    for (auto _ : state) {
        for (int x = 0; x < fillSize; ++x) {
            s.getColor((x + 0.5) / fillSize, &color);
        }
        benchmark::DoNotOptimize(color);
    }
    state.SetItemsProcessed(state.iterations() * fillSize);
    state.counters["cache entries"] = s.getCacheCount();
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
    ParsedShading parsed(radialShading);
    if (!parsed.shading) {
        state.SkipWithError("shading did not parse");
        return;
    }
    GfxUnivariateShading &s = *parsed.shading;
    s.setupCache(&identity, 0, 0, fillSize, fillSize);
    const int y = fillSize / 3;
    GfxColor color;
    for (auto _ : state) {
        for (int x = 0; x < fillSize; ++x) {
            const double dx = x - 512.0, dy = y - 512.0;
            s.getColor(std::sqrt(dx * dx + dy * dy) / 724, &color);
        }
        benchmark::DoNotOptimize(color);
    }
    state.SetItemsProcessed(state.iterations() * fillSize);
    state.counters["cache entries"] = s.getCacheCount();
}
BENCHMARK(BM_RadialRowCached);

// Building the cache once per fill, for a fill of the given device size at 1 to 8 device pixels per unit (the
// largest reaches the cap).
void BM_SetupCache(benchmark::State &state)
{
    ParsedShading parsed(axialShading);
    if (!parsed.shading) {
        state.SkipWithError("shading did not parse");
        return;
    }
    const double scale = static_cast<double>(state.range(0));
    const Matrix ctm = {{scale, 0, 0, scale, 0, 0}};
    for (auto _ : state) {
        parsed.shading->setupCache(&ctm, 0, 0, fillSize, fillSize);
        benchmark::ClobberMemory();
    }
    state.counters["cache entries"] = parsed.shading->getCacheCount();
}
BENCHMARK(BM_SetupCache)->Arg(1)->Arg(8);

} // namespace
