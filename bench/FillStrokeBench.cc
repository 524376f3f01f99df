// Fills and strokes as pages have them, through Dadazu::fill and Dadazu::stroke onto an anti-aliased XBGR8
// page (US Letter at 144 dpi, as a viewer renders it): text-sized glyph fills and one large polygon; hairlines
// (zero-width one-pixel lines), thin 0.6-pixel strokes and wide dashed strokes with round caps and joins. Each
// reports fills or strokes per second and the operator new calls each makes. FreeType does the same work in
// the same run as the reference: its stroker makes the stroke outlines, its smooth rasteriser renders them and
// a span callback blends the coverage into an XBGR8 buffer (FreeType has no dashing, so it gets our dashes as
// its input, made beforehand, and our one-pixel hairlines are set beside its one-pixel-wide strokes). The
// ratio benchmarks alternate both.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/HeapAllocations.h"
#include "bench/RasterBenchShapes.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuPath.h"
#include "raster/DadazuPattern.h"

#include FT_STROKER_H

namespace {

// Draws five kinds of work with Dadazu and with FreeType and reports their rates, separately and
// in an alternating comparison. workFor builds the paths of a kind once and caches them;
// referenceFor derives FreeType outlines from those same paths, so both sides get the same
// geometry. Benchmarks fetch both before their loops, which keeps this preparation out of the
// times. A page is not cleared between iterations, so later passes blend over the pixels of
// earlier ones.
constexpr int pageWidth = 1224;
constexpr int pageHeight = 1584;

// Four bytes, because blendSpans copies all of them into a pixel at full coverage.
const DadazuColor ink = {200, 60, 30, 255};

struct Page
{
    Page() : bitmap(pageWidth, pageHeight, 1, dadazuModeXBGR8, true), dadazu(&bitmap, true, nullptr)
    {
        const DadazuColor paper = {255, 255, 255, 255};
        dadazu.clear(paper, 255);
        dadazu.setFillPattern(std::make_unique<DadazuSolidColor>(ink));
        dadazu.setStrokePattern(std::make_unique<DadazuSolidColor>(ink));
    }
    // Must stay declared before dadazu, whose constructor takes its address.
    DadazuBitmap bitmap;
    Dadazu dadazu;
};

// ----- the work -----

enum Kind
{
    glyphFills,
    polygonFill,
    hairlines,
    thinStrokes,
    dashedStrokes,
    // Sizes both caches and bounds the loop in kindArgs, so new kinds go before it.
    kindCount
};

struct Style
{
    // Zero asks for a hairline, not for an invisible stroke.
    double width = 0;
    DadazuLineCap cap = dadazuLineCapButt;
    DadazuLineJoin join = dadazuLineJoinMiter;
    // Empty means a solid line; referenceFor tests this to decide whether to cut dashes.
    std::vector<double> dash;
};

struct Work
{
    std::vector<DadazuPath> paths;
    bool fill = false;
    Style style;
    std::string label;
};

std::vector<DadazuPath> randomLines(int n, unsigned seed)
{
    // A fixed seed gives the same lines on every run of a build, so figures from separate runs
    // compare.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> px(0, pageWidth), py(0, pageHeight);
    std::vector<DadazuPath> lines;
    for (int i = 0; i < n; ++i) {
        DadazuPath p;
        p.moveTo(px(rng), py(rng));
        p.lineTo(px(rng), py(rng));
        lines.push_back(std::move(p));
    }
    return lines;
}

// Polylines of six vertices wandering over the page.
std::vector<DadazuPath> randomPolylines(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> px(40, pageWidth - 40), py(40, pageHeight - 40);
    std::vector<DadazuPath> lines;
    for (int i = 0; i < n; ++i) {
        DadazuPath p;
        p.moveTo(px(rng), py(rng));
        for (int k = 0; k < 5; ++k) {
            p.lineTo(px(rng), py(rng));
        }
        lines.push_back(std::move(p));
    }
    return lines;
}

Work &workFor(int kind)
{
    // Filled on first use and kept until the process ends, so the returned references stay valid.
    static std::unique_ptr<Work> all[kindCount];
    if (all[kind]) {
        return *all[kind];
    }
    auto w = std::make_unique<Work>();
    switch (kind) {
    case glyphFills: {
        benchshapes::GlyphLine line = benchshapes::glyphPaths(
            "Fills and strokes decide both the look and the speed of every page: THE QUICK BROWN FOX JUMPS "
            "OVER 13 LAZY DOGS (0123456789) & more, quickly! Text is most of what a page fills.",
            24, pageWidth - 40);
        w->paths = std::move(line.paths);
        w->fill = true;
        w->label = "glyph fills at 24 px, " + line.font;
        break;
    }
    case polygonFill:
        w->paths.push_back(benchshapes::starPolygon(pageWidth, pageHeight));
        w->fill = true;
        w->label = "a 2000-vertex star polygon over the page";
        break;
    case hairlines:
        w->paths = randomLines(300, 36);
        w->label = "300 zero-width lines across the page";
        break;
    case thinStrokes:
        w->paths = randomLines(300, 37);
        w->style.width = 0.6;
        w->label = "300 lines 0.6 px wide across the page";
        break;
    case dashedStrokes:
        w->paths = randomPolylines(40, 38);
        // Each dash period is 24 px. A round cap on a 6 px line reaches 3 px past the end of its
        // dash, so on a straight stretch the caps on both sides of a 6 px gap just touch.
        w->style = {6, dadazuLineCapRound, dadazuLineJoinRound, {18, 6}};
        w->label = "40 six-point polylines 6 px wide, dashed 18/6, round caps and joins";
        break;
    }
    all[kind] = std::move(w);
    return *all[kind];
}

void applyStyle(Dadazu &dz, const Style &style)
{
    dz.setLineWidth(style.width);
    dz.setLineCap(style.cap);
    dz.setLineJoin(style.join);
    // Passes a copy, since the cached style is applied again by other benchmarks.
    dz.setLineDash(std::vector<double>(style.dash), 0);
}

void runOurs(Page &page, Work &w)
{
    for (DadazuPath &p : w.paths) {
        if (w.fill) {
            page.dadazu.fill(&p, false);
        } else {
            page.dadazu.stroke(p);
        }
    }
    benchmark::DoNotOptimize(page.bitmap.getDataPtr());
}

const char *itemName(const Work &w)
{
    return w.fill ? "fills/s" : "strokes/s";
}

void BM_FillStroke(benchmark::State &state)
{
    Work &w = workFor(static_cast<int>(state.range(0)));
    Page page;
    applyStyle(page.dadazu, w.style);
    // Read after the page and the work exist, so that their own allocations are not counted.
    const long long before = heapAllocations();
    for (auto _ : state) {
        runOurs(page, w);
    }
    // A path counts as one item however many segments or dashes it has: a pass over the dashed
    // polylines is 40 strokes.
    const double items = static_cast<double>(state.iterations() * w.paths.size());
    state.counters[itemName(w)] = benchmark::Counter(items, benchmark::Counter::kIsRate);
    // Through operator new only: the point and segment arrays of paths are malloc'd, one or two a path.
    state.counters[w.fill ? "news/fill" : "news/stroke"] = static_cast<double>(heapAllocations() - before) / items;
    state.SetLabel(w.label);
}

// ----- FreeType on the same work -----

struct Blend
{
    unsigned char *data;
    int rowSize;
};

// Coverage into XBGR8 pixels, as an anti-aliased fill blends it: full coverage writes the ink, partial coverage
// mixes it with what is there, rounded by 255ths.
void blendSpans(int y, int count, const FT_Span *spans, void *user)
{
    const auto *b = static_cast<const Blend *>(user);
    // FreeType counts rows upwards from the bottom and the buffer downwards from the top: y 0 goes
    // to row 1583, y 1583 to row 0.
    unsigned char *row = b->data + static_cast<std::ptrdiff_t>(pageHeight - 1 - y) * b->rowSize;
    for (int i = 0; i < count; ++i) {
        const int a = spans[i].coverage;
        unsigned char *p = row + 4 * spans[i].x;
        if (a == 255) {
            for (int x = 0; x < spans[i].len; ++x, p += 4) {
                std::memcpy(p, ink, 4);
            }
            continue;
        }
        for (int x = 0; x < spans[i].len; ++x, p += 4) {
            for (int c = 0; c < 3; ++c) {
                // Divides by 255 with rounding, using shifts only. Ink 200 at coverage 128 over
                // paper 255 gives 25600 + 32385 + 128 = 58113; adding 58113 >> 8 = 227 makes
                // 58340, and the last shift gives 227, as 57985 / 255 = 227.4 rounds.
                const int v = ink[c] * a + p[c] * (255 - a) + 128;
                p[c] = static_cast<unsigned char>((v + (v >> 8)) >> 8);
            }
            p[3] = 255;
        }
    }
}

struct Reference
{
    std::vector<std::unique_ptr<benchshapes::FTOutline>> outlines;
    bool stroke = false;
    FT_Fixed radius = 0;
    FT_Stroker_LineCap cap = FT_STROKER_LINECAP_BUTT;
    FT_Stroker_LineJoin join = FT_STROKER_LINEJOIN_MITER;
};

const Reference &referenceFor(int kind)
{
    static std::unique_ptr<Reference> all[kindCount];
    if (all[kind]) {
        return *all[kind];
    }
    Work &w = workFor(kind);
    auto r = std::make_unique<Reference>();
    // Our dashes as FreeType's input.
    DadazuBitmap scratch(1, 1, 1, dadazuModeMono8, false);
    // Serves only to cut dashes with our own code; nothing is drawn on its one-pixel bitmap.
    Dadazu dz(&scratch, false, nullptr);
    applyStyle(dz, w.style);
    for (const DadazuPath &p : w.paths) {
        if (w.style.dash.empty()) {
            r->outlines.push_back(benchshapes::toFreeType(p, pageHeight));
        } else {
            // All dashes of a polyline go into one outline, so there are as many outlines as paths
            // and the rates of both sides count the same items.
            r->outlines.push_back(benchshapes::toFreeType(*dz.makeDashedPath(p), pageHeight));
        }
    }
    r->stroke = !w.fill;
    // Hairlines beside one-pixel-wide strokes.
    r->radius = static_cast<FT_Fixed>(std::lround((w.style.width > 0 ? w.style.width : 1) * 32));
    // Only round is told apart here; another cap or join added to a Style needs its own mapping,
    // or it becomes butt or miter.
    r->cap = w.style.cap == dadazuLineCapRound ? FT_STROKER_LINECAP_ROUND : FT_STROKER_LINECAP_BUTT;
    r->join = w.style.join == dadazuLineJoinRound ? FT_STROKER_LINEJOIN_ROUND : FT_STROKER_LINEJOIN_MITER;
    all[kind] = std::move(r);
    return *all[kind];
}

void renderFreeType(FT_Outline *outline, Blend *blend)
{
    FT_Raster_Params params{};
    // Direct mode hands spans to blendSpans instead of filling a bitmap. That callback checks no
    // bounds, so the clip box must keep spans within the page.
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = blendSpans;
    params.user = blend;
    params.clip_box = {0, 0, pageWidth - 1, pageHeight - 1};
    FT_Outline_Render(benchshapes::ftLibrary(), outline, &params);
}

void runFreeType(const Reference &r, FT_Stroker stroker, Blend *blend)
{
    for (const auto &o : r.outlines) {
        if (!r.stroke) {
            renderFreeType(&o->outline, blend);
            continue;
        }
        // Parsing rewinds the stroker, so one stroker serves all outlines. The true marks the
        // contours as open, so lines get caps at their ends instead of being closed.
        FT_Stroker_ParseOutline(stroker, &o->outline, true);
        FT_UInt points = 0, contours = 0;
        FT_Stroker_GetCounts(stroker, &points, &contours);
        FT_Outline stroked;
        if (FT_Outline_New(benchshapes::ftLibrary(), points, static_cast<FT_Int>(contours), &stroked) != 0) {
            continue;
        }
        // FT_Outline_New sets these to the sizes asked for, but the export appends after the
        // existing points, so they must start from zero.
        stroked.n_points = 0;
        stroked.n_contours = 0;
        FT_Stroker_Export(stroker, &stroked);
        renderFreeType(&stroked, blend);
        FT_Outline_Done(benchshapes::ftLibrary(), &stroked);
    }
}

struct FreeTypePage
{
    explicit FreeTypePage(const Reference &r)
        : pixels(static_cast<size_t>(pageWidth) * pageHeight * 4, 255), blend{pixels.data(), 4 * pageWidth}
    {
        FT_Stroker_New(benchshapes::ftLibrary(), &stroker);
        // The miter limit is in 16.16 fixed point, so this is 10.
        FT_Stroker_Set(stroker, r.radius, r.cap, r.join, 10 * 0x10000);
    }
    ~FreeTypePage() { FT_Stroker_Done(stroker); }
    std::vector<unsigned char> pixels;
    // Points into pixels, which must therefore be declared first and never resized.
    Blend blend;
    FT_Stroker stroker = nullptr;
};

void BM_FillStrokeFreeType(benchmark::State &state)
{
    const int kind = static_cast<int>(state.range(0));
    const Reference &r = referenceFor(kind);
    FreeTypePage page(r);
    for (auto _ : state) {
        runFreeType(r, page.stroker, &page.blend);
        benchmark::DoNotOptimize(page.pixels.data());
    }
    state.counters[itemName(workFor(kind))] =
        benchmark::Counter(static_cast<double>(state.iterations() * r.outlines.size()), benchmark::Counter::kIsRate);
    state.SetLabel("FreeType stroker and smooth rasteriser, " + workFor(kind).label);
}

// Ours and FreeType's alternately on the same work; "ratio" is our rate over FreeType's.
void BM_FillStrokeRatioToFreeType(benchmark::State &state)
{
    const int kind = static_cast<int>(state.range(0));
    Work &w = workFor(kind);
    const Reference &r = referenceFor(kind);
    Page page;
    applyStyle(page.dadazu, w.style);
    FreeTypePage ftPage(r);
    double ours = 0, ft = 0;
    for (auto _ : state) {
        // Three clock readings split each iteration in two; both sides run in every iteration, so
        // a slow spell of the machine tends to hit both.
        const auto t0 = std::chrono::steady_clock::now();
        runOurs(page, w);
        const auto t1 = std::chrono::steady_clock::now();
        runFreeType(r, ftPage.stroker, &ftPage.blend);
        benchmark::DoNotOptimize(ftPage.pixels.data());
        const auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        ft += std::chrono::duration<double>(t2 - t1).count();
    }
    const double items = static_cast<double>(state.iterations() * w.paths.size());
    state.counters[std::string("ours_") + itemName(w)] = items / ours;
    state.counters[std::string("freetype_") + itemName(w)] = items / ft;
    // The item count cancels out, so the ratio of rates is the inverse ratio of times: 2 s for
    // FreeType against our 1 s gives 2.
    state.counters["ratio"] = ft / ours;
    state.SetLabel(w.label);
}

void kindArgs(benchmark::internal::Benchmark *b)
{
    b->ArgName("work");
    for (int k = 0; k < kindCount; ++k) {
        b->Arg(k);
    }
    b->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_FillStroke)->Apply(kindArgs);
BENCHMARK(BM_FillStrokeFreeType)->Apply(kindArgs);
BENCHMARK(BM_FillStrokeRatioToFreeType)->Apply(kindArgs)->MinTime(1.0);
