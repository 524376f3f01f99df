// The scan converter on three kinds of fills — text-like glyph outlines, long thin strokes and one large
// polygon — from path to spans: device-space segments, per-row crossings, then either span iteration (fills
// without anti-aliasing) or 4 × 4 anti-aliased rows into the one-bit buffer. Each reports spans per second and
// the heap allocations per scanned row. FreeType's anti-aliasing rasteriser renders the same outlines in the
// same run as the reference, and a ratio benchmark alternates both.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "bench/HeapAllocations.h"
#include "bench/RasterBenchShapes.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuPath.h"
#include "raster/DadazuXPath.h"
#include "raster/DadazuXPathScanner.h"

namespace {

// A US Letter page at 144 dpi.
constexpr int pageWidth = 1224;
constexpr int pageHeight = 1584;
constexpr DadazuMatrix identity = {1, 0, 0, 1, 0, 0};

struct Shapes
{
    std::vector<DadazuPath> paths;
    std::string origin;
};

// The glyphs of a line of text at 24 pixels to the em (12 points at 144 dpi), each as a path of its own at
// its place on the line, as a text fill draws them.
const Shapes &glyphShapes()
{
    static const Shapes shapes = [] {
        benchshapes::GlyphLine line =
            benchshapes::glyphPaths("Scan conversion decides both the look and the speed of every page: "
                                    "THE QUICK BROWN FOX JUMPS OVER 13 LAZY DOGS (0123456789) & more, quickly!",
                                    24, pageWidth - 40);
        return Shapes{std::move(line.paths), line.font};
    }();
    return shapes;
}

// Stroke outlines of 0.6-pixel lines from edge to edge of the page at random angles.
const Shapes &thinStrokeShapes()
{
    static const Shapes shapes = [] {
        Shapes s;
        s.origin = "300 lines 0.6 px wide across the page";
        std::mt19937 rng(34);
        std::uniform_real_distribution<double> px(0, pageWidth), py(0, pageHeight);
        for (int i = 0; i < 300; ++i) {
            const double x0 = px(rng), y0 = i % 2 ? 0.5 : py(rng), x1 = px(rng),
                         y1 = i % 2 ? pageHeight - 0.5 : py(rng);
            const double len = std::hypot(x1 - x0, y1 - y0);
            const double nx = -(y1 - y0) / len * 0.3, ny = (x1 - x0) / len * 0.3;
            DadazuPath path;
            path.moveTo(x0 + nx, y0 + ny);
            path.lineTo(x1 + nx, y1 + ny);
            path.lineTo(x1 - nx, y1 - ny);
            path.lineTo(x0 - nx, y0 - ny);
            path.close(false);
            s.paths.push_back(std::move(path));
        }
        return s;
    }();
    return shapes;
}

// One star polygon of 2000 vertices over most of the page: long rows with many crossings.
const Shapes &largePolygonShapes()
{
    static const Shapes shapes = [] {
        Shapes s;
        s.origin = "a 2000-vertex star polygon over the page";
        DadazuPath path = benchshapes::starPolygon(pageWidth, pageHeight);
        s.paths.push_back(std::move(path));
        return s;
    }();
    return shapes;
}

const Shapes &shapesFor(int kind)
{
    return kind == 0 ? glyphShapes() : kind == 1 ? thinStrokeShapes() : largePolygonShapes();
}

const char *kindName(int kind)
{
    return kind == 0 ? "glyphs" : kind == 1 ? "thin strokes" : "large polygon";
}

struct Work
{
    long long spans = 0;
    long long rows = 0;
};

// A fill without anti-aliasing: crossings for the page's rows, then every span of every row.
Work scanSpans(const DadazuPath &path)
{
    Work w;
    DadazuXPath xPath(path, identity, 1, true);
    DadazuXPathScanner scanner(xPath, false, 0, pageHeight - 1);
    int xMin, yMin, xMax, yMax;
    scanner.getBBox(&xMin, &yMin, &xMax, &yMax);
    for (int y = yMin; y <= yMax; ++y) {
        DadazuXPathSpanIterator it(scanner, y);
        int x0, x1;
        while (it.nextSpan(&x0, &x1)) {
            benchmark::DoNotOptimize(x1);
            ++w.spans;
        }
        ++w.rows;
    }
    return w;
}

// An anti-aliased fill: sub-sample crossings, then each device row rendered into the buffer. With `spans`,
// also counts the sub-row spans written (outside the timed loops).
Work scanAA(const DadazuPath &path, DadazuBitmap *aaBuf, bool countSpans = false)
{
    Work w;
    DadazuXPath xPath(path, identity, 1, true);
    xPath.aaScale();
    DadazuXPathScanner scanner(xPath, false, 0, 4 * pageHeight - 1);
    int xMin, yMin, xMax, yMax;
    scanner.getBBoxAA(&xMin, &yMin, &xMax, &yMax);
    for (int y = yMin; y <= yMax; ++y) {
        int x0, x1;
        scanner.renderAALine(aaBuf, &x0, &x1, y);
        benchmark::DoNotOptimize(aaBuf->getDataPtr());
        ++w.rows;
    }
    if (countSpans) {
        scanner.getBBox(&xMin, &yMin, &xMax, &yMax);
        for (int y = yMin; y <= yMax; ++y) {
            DadazuXPathSpanIterator it(scanner, y);
            int x0, x1;
            while (it.nextSpan(&x0, &x1)) {
                ++w.spans;
            }
        }
    }
    return w;
}

void report(benchmark::State &state, const Shapes &shapes, const Work &perPass, long long allocs)
{
    const double n = static_cast<double>(state.iterations());
    state.counters["spans/s"] = benchmark::Counter(n * perPass.spans, benchmark::Counter::kIsRate);
    state.counters["fills/s"] = benchmark::Counter(n * shapes.paths.size(), benchmark::Counter::kIsRate);
    state.counters["allocs/row"] = static_cast<double>(allocs) / (n * perPass.rows);
    state.counters["allocs/fill"] = static_cast<double>(allocs) / (n * shapes.paths.size());
    state.SetLabel(std::to_string(shapes.paths.size()) + " fills: " + shapes.origin);
}

void BM_ScanConvertSpans(benchmark::State &state)
{
    const Shapes &shapes = shapesFor(static_cast<int>(state.range(0)));
    Work pass;
    for (const DadazuPath &p : shapes.paths) {
        const Work w = scanSpans(p);
        pass.spans += w.spans;
        pass.rows += w.rows;
    }
    const long long before = heapAllocations();
    for (auto _ : state) {
        for (const DadazuPath &p : shapes.paths) {
            benchmark::DoNotOptimize(scanSpans(p));
        }
    }
    report(state, shapes, pass, heapAllocations() - before);
}

void BM_ScanConvertAA(benchmark::State &state)
{
    const Shapes &shapes = shapesFor(static_cast<int>(state.range(0)));
    DadazuBitmap aaBuf(4 * pageWidth, 4, 1, dadazuModeMono1, false, true);
    Work pass;
    for (const DadazuPath &p : shapes.paths) {
        const Work w = scanAA(p, &aaBuf, true);
        pass.spans += w.spans;
        pass.rows += w.rows;
    }
    const long long before = heapAllocations();
    for (auto _ : state) {
        for (const DadazuPath &p : shapes.paths) {
            benchmark::DoNotOptimize(scanAA(p, &aaBuf));
        }
    }
    report(state, shapes, pass, heapAllocations() - before);
}

// --- FreeType's anti-aliasing rasteriser on the same outlines ---

using benchshapes::ftLibrary;
using benchshapes::FTOutline;

const std::vector<std::unique_ptr<FTOutline>> &ftOutlines(int kind)
{
    static std::vector<std::unique_ptr<FTOutline>> all[3];
    if (all[kind].empty()) {
        for (const DadazuPath &p : shapesFor(kind).paths) {
            all[kind].push_back(benchshapes::toFreeType(p, pageHeight));
        }
    }
    return all[kind];
}

void countSpans(int, int count, const FT_Span *spans, void *user)
{
    benchmark::DoNotOptimize(spans);
    *static_cast<long long *>(user) += count;
}

long long renderFreeType(const FTOutline &o)
{
    long long spans = 0;
    FT_Raster_Params params{};
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = countSpans;
    params.user = &spans;
    params.clip_box = {0, 0, pageWidth, pageHeight};
    FT_Outline_Render(ftLibrary(), const_cast<FT_Outline *>(&o.outline), &params);
    return spans;
}

void BM_ScanConvertFreeTypeAA(benchmark::State &state)
{
    const int kind = static_cast<int>(state.range(0));
    const auto &outlines = ftOutlines(kind);
    long long spans = 0;
    for (const auto &o : outlines) {
        spans += renderFreeType(*o);
    }
    for (auto _ : state) {
        for (const auto &o : outlines) {
            benchmark::DoNotOptimize(renderFreeType(*o));
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["spans/s"] = benchmark::Counter(n * spans, benchmark::Counter::kIsRate);
    state.counters["fills/s"] = benchmark::Counter(n * outlines.size(), benchmark::Counter::kIsRate);
    state.SetLabel(std::string("FreeType smooth rasteriser, ") + kindName(kind));
}

// Ours (anti-aliased rows) and FreeType's alternately on the same outlines; "ratio" is our fill rate over
// FreeType's.
void BM_ScanConvertAARatioToFreeType(benchmark::State &state)
{
    const int kind = static_cast<int>(state.range(0));
    const Shapes &shapes = shapesFor(kind);
    const auto &outlines = ftOutlines(kind);
    DadazuBitmap aaBuf(4 * pageWidth, 4, 1, dadazuModeMono1, false, true);
    double ours = 0, ft = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (const DadazuPath &p : shapes.paths) {
            benchmark::DoNotOptimize(scanAA(p, &aaBuf));
        }
        auto t1 = std::chrono::steady_clock::now();
        for (const auto &o : outlines) {
            benchmark::DoNotOptimize(renderFreeType(*o));
        }
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        ft += std::chrono::duration<double>(t2 - t1).count();
    }
    const double fills = static_cast<double>(state.iterations()) * shapes.paths.size();
    state.counters["ours_fills/s"] = fills / ours;
    state.counters["freetype_fills/s"] = fills / ft;
    state.counters["ratio"] = ft / ours;
    state.SetLabel(kindName(kind));
}

void shapeArgs(benchmark::internal::Benchmark *b)
{
    b->ArgName("shape")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_ScanConvertSpans)->Apply(shapeArgs);
BENCHMARK(BM_ScanConvertAA)->Apply(shapeArgs);
BENCHMARK(BM_ScanConvertFreeTypeAA)->Apply(shapeArgs);
BENCHMARK(BM_ScanConvertAARatioToFreeType)->Apply(shapeArgs)->MinTime(1.0);
