// The pixel pipeline on a page-sized bitmap with an alpha plane, as the raster device draws it, in RGB8 and
// XBGR8: opaque solid spans (the most frequent case on real pages), anti-aliased rows (coverage from the scan
// converter, as fills and text produce them) and spans with an opacity and a blend mode (the general step).
// Each reports pixels per second. Opaque spans are measured beside a memset of the same bytes (colour rows and
// alpha), and a ratio benchmark alternates both in one loop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuPath.h"
#include "raster/DadazuXPath.h"
#include "raster/DadazuXPathScanner.h"

namespace {

// A US Letter page at 144 dpi.
constexpr int pageWidth = 1224;
constexpr int pageHeight = 1584;

struct Page
{
    explicit Page(DadazuColorMode mode) : bitmap(pageWidth, pageHeight, 1, mode, true), dadazu(&bitmap, true, nullptr)
    {
        const DadazuColor paper = {255, 255, 255, 255};
        dadazu.clear(paper, 255);
    }
    DadazuBitmap bitmap;
    Dadazu dadazu;
};

const DadazuColor ink = {30, 60, 200, 0, 0, 0, 0, 0};

void reportPixels(benchmark::State &state, long long pixels)
{
    state.counters["pix/s"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
}

// Spans of the given length tiled over the page, without clip tests (as a fill that lies inside the clip).
void spans(Page &page, DadazuPipe *pipe, int length)
{
    for (int y = 0; y < pageHeight; ++y) {
        for (int x = 0; x + length <= pageWidth; x += length) {
            page.dadazu.drawSpan(pipe, x, x + length - 1, y, true);
        }
    }
}

long long spanPixels(int length)
{
    return static_cast<long long>(pageWidth / length) * length * pageHeight;
}

const char *stepName(DadazuPipeStepKind kind)
{
    switch (kind) {
    case DadazuPipeStepKind::general:
        return "general step";
    case DadazuPipeStepKind::simple:
        return "simple step";
    case DadazuPipeStepKind::antialiased:
        return "anti-aliased step";
    case DadazuPipeStepKind::nothing:
        break;
    }
    return "no step";
}

// Spans of the benchmark's length over the whole page, with the given opacity and blend function.
void measureSpans(benchmark::State &state, unsigned char opacity, DadazuBlendFunc blend)
{
    const auto mode = static_cast<DadazuColorMode>(state.range(0));
    const int length = static_cast<int>(state.range(1));
    Page page(mode);
    page.dadazu.setBlendFunc(blend);
    DadazuPipe pipe;
    page.dadazu.pipeInit(&pipe, 0, 0, nullptr, ink, opacity, false, false);
    long long pixels = 0;
    for (auto _ : state) {
        spans(page, &pipe, length);
        pixels += spanPixels(length);
        benchmark::ClobberMemory();
    }
    reportPixels(state, pixels);
    state.SetLabel(stepName(pipe.stepKind));
}

void BM_OpaqueSpans(benchmark::State &state)
{
    measureSpans(state, 255, nullptr);
}

// The reference: the same bytes written with memset (or std::fill of the 4-byte XBGR pixel), colour row then
// alpha row per span.
void memsetSpans(DadazuBitmap &bitmap, int length)
{
    const int bpp = bitmap.getMode() == dadazuModeXBGR8 ? 4 : 3;
    const uint32_t xbgr = 0xff000000u | (ink[0] << 16) | (ink[1] << 8) | ink[2];
    for (int y = 0; y < pageHeight; ++y) {
        unsigned char *row = bitmap.getDataPtr() + static_cast<ptrdiff_t>(y) * bitmap.getRowSize();
        unsigned char *alpha = bitmap.getAlphaPtr() + static_cast<ptrdiff_t>(y) * pageWidth;
        for (int x = 0; x + length <= pageWidth; x += length) {
            if (bpp == 4) {
                auto *p = reinterpret_cast<uint32_t *>(row + 4 * x);
                std::fill(p, p + length, xbgr);
            } else {
                std::memset(row + 3 * x, ink[0], static_cast<size_t>(3 * length));
            }
            std::memset(alpha + x, 255, static_cast<size_t>(length));
        }
    }
}

void BM_MemsetSameBytes(benchmark::State &state)
{
    const auto mode = static_cast<DadazuColorMode>(state.range(0));
    const int length = static_cast<int>(state.range(1));
    Page page(mode);
    long long pixels = 0;
    for (auto _ : state) {
        memsetSpans(page.bitmap, length);
        pixels += spanPixels(length);
        benchmark::ClobberMemory();
    }
    reportPixels(state, pixels);
}

// Both in one loop, so that the ratio does not depend on the machine's state between two benchmarks.
void BM_OpaqueSpansOverMemset(benchmark::State &state)
{
    const auto mode = static_cast<DadazuColorMode>(state.range(0));
    const int length = static_cast<int>(state.range(1));
    Page page(mode);
    DadazuPipe pipe;
    page.dadazu.pipeInit(&pipe, 0, 0, nullptr, ink, 255, false, false);
    double pipeSeconds = 0, memsetSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        spans(page, &pipe, length);
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        memsetSpans(page.bitmap, length);
        benchmark::ClobberMemory();
        const auto t2 = std::chrono::steady_clock::now();
        pipeSeconds += std::chrono::duration<double>(t1 - t0).count();
        memsetSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["pipe/memset"] = pipeSeconds / memsetSeconds;
}

// ----- anti-aliased rows -----

// Text-like coverage: lines of small rings and stems, a glyph's size at 12 points and 144 dpi, beside one
// large disc. Each device row keeps its four sub-sample rows, rendered once by the scan converter.
struct CoverageRows
{
    int rowBytes = 0;
    std::vector<unsigned char> bits; // 4 rows of rowBytes per device row
    std::vector<int> x0, x1;
    long long pixels = 0; // pixels from x0 to x1 over all rows
};

void addEllipse(DadazuPath *p, double cx, double cy, double rx, double ry, bool reverse)
{
    constexpr double k = 0.5523; // a quarter circle as a cubic
    const double s = reverse ? -1 : 1;
    p->moveTo(cx + rx, cy);
    p->curveTo(cx + rx, cy + s * k * ry, cx + k * rx, cy + s * ry, cx, cy + s * ry);
    p->curveTo(cx - k * rx, cy + s * ry, cx - rx, cy + s * k * ry, cx - rx, cy);
    p->curveTo(cx - rx, cy - s * k * ry, cx - k * rx, cy - s * ry, cx, cy - s * ry);
    p->curveTo(cx + k * rx, cy - s * ry, cx + rx, cy - s * k * ry, cx + rx, cy);
    p->close();
}

DadazuPath textAndDisc()
{
    DadazuPath p;
    for (double baseline = 40; baseline < pageHeight / 2.0; baseline += 30) {
        for (double x = 60; x < pageWidth - 60; x += 13.3) {
            addEllipse(&p, x + 5, baseline - 6, 5.2, 6.4, false); // an "o": ring of a ring
            addEllipse(&p, x + 5, baseline - 6, 3.6, 5.0, true);
            p.moveTo(x + 11.1, baseline - 17.3); // a stem
            p.lineTo(x + 12.6, baseline - 17.3);
            p.lineTo(x + 12.6, baseline + 0.2);
            p.lineTo(x + 11.1, baseline + 0.2);
            p.close();
        }
    }
    addEllipse(&p, pageWidth / 2.0, pageHeight * 0.75, 500.3, 350.7, false);
    return p;
}

const CoverageRows &coverageRows()
{
    static const CoverageRows rows = [] {
        CoverageRows r;
        const DadazuPath path = textAndDisc();
        DadazuXPath xPath(path, {1, 0, 0, 1, 0, 0}, 1, true);
        xPath.aaScale();
        DadazuXPathScanner scanner(xPath, false, 0, 4 * pageHeight - 1);
        DadazuBitmap aaBuf(4 * pageWidth, 4, 1, dadazuModeMono1, false);
        r.rowBytes = aaBuf.getRowSize();
        for (int y = 0; y < pageHeight; ++y) {
            int x0, x1;
            scanner.renderAALine(&aaBuf, &x0, &x1, y);
            r.bits.insert(r.bits.end(), aaBuf.getDataPtr(), aaBuf.getDataPtr() + 4 * r.rowBytes);
            r.x0.push_back(x0);
            r.x1.push_back(x1);
            r.pixels += x1 - x0 + 1;
        }
        return r;
    }();
    return rows;
}

void BM_AntialiasedRows(benchmark::State &state)
{
    const auto mode = static_cast<DadazuColorMode>(state.range(0));
    const CoverageRows &rows = coverageRows();
    Page page(mode);
    DadazuBitmap *aaBuf = page.dadazu.getAABuf();
    DadazuPipe pipe;
    page.dadazu.pipeInit(&pipe, 0, 0, nullptr, ink, 255, true, false);
    long long pixels = 0;
    for (auto _ : state) {
        for (int y = 0; y < pageHeight; ++y) {
            // The scan converter's row, as a fill renders it before drawing.
            std::memcpy(aaBuf->getDataPtr(), rows.bits.data() + static_cast<size_t>(y) * 4 * rows.rowBytes,
                        static_cast<size_t>(4 * rows.rowBytes));
            page.dadazu.drawAALine(&pipe, rows.x0[y], rows.x1[y], y, false, 0);
        }
        pixels += rows.pixels;
        benchmark::ClobberMemory();
    }
    reportPixels(state, pixels);
    state.SetLabel(stepName(pipe.stepKind));
}

// ----- opacity and a blend mode -----

void BM_AlphaBlendSpans(benchmark::State &state)
{
    measureSpans(state, 128, blendMultiply);
}

void modesAndLengths(benchmark::internal::Benchmark *b)
{
    b->ArgsProduct({{dadazuModeRGB8, dadazuModeXBGR8}, {16, 1224}})->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_OpaqueSpans)->Apply(modesAndLengths);
BENCHMARK(BM_MemsetSameBytes)->Apply(modesAndLengths);
BENCHMARK(BM_OpaqueSpansOverMemset)->Apply(modesAndLengths);
BENCHMARK(BM_AntialiasedRows)->Arg(dadazuModeRGB8)->Arg(dadazuModeXBGR8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlphaBlendSpans)->Apply(modesAndLengths);
