#ifndef CORVANE_BENCH_BENCHSTATISTICS_H
#define CORVANE_BENCH_BENCHSTATISTICS_H

// The per-page distribution the render benchmarks print beside the reference tool's, and the timed render loop
// they share.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/GooString.h"
#include "document/PDFDoc.h"
#include "fonts/GlobalParams.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"

// The value at fraction q of the sorted samples (nearest rank).
inline double benchQuantile(std::vector<double> samples, double q)
{
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    const size_t rank = static_cast<size_t>(q * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(rank, samples.size() - 1)];
}

// Median and 95th percentile milliseconds, as counters of the run.
inline void reportDistribution(benchmark::State &state, const std::vector<double> &ms)
{
    state.counters["median_ms"] = benchQuantile(ms, 0.5);
    state.counters["p95_ms"] = benchQuantile(ms, 0.95);
}

// A document opened with its messages silenced, and the raster device the render benchmarks draw it with:
// RGB8 on white, anti-aliased, its document started.
struct BenchRenderer
{
    explicit BenchRenderer(const std::string &path)
        : initer(silenced), doc(std::make_unique<GooString>(path)), dev(dadazuModeRGB8, 4, white)
    {
        if (doc.isOk()) {
            dev.startDoc(&doc);
        }
    }

    static void silenced(ErrorCategory, Goffset, const char *) {}
    static constexpr unsigned char white[8] = {255, 255, 255};

    GlobalParamsIniter initer;
    PDFDoc doc;
    DadazuOutputDev dev;
};

// Milliseconds for one display of `page` at `dpi`; the device's bitmap is kept alive against the optimiser.
inline double timedDisplay(PDFDoc &doc, DadazuOutputDev &dev, int page, int dpi)
{
    const auto start = std::chrono::steady_clock::now();
    doc.displayPage(&dev, page, dpi, dpi, 0, false, true, false);
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(dev.getBitmap()->getDataPtr());
    return elapsed.count();
}

// Renders `page` once per iteration and reports the distribution.
inline void timePageRenders(benchmark::State &state, BenchRenderer &r, int page, int dpi)
{
    std::vector<double> ms;
    for (auto _ : state) {
        ms.push_back(timedDisplay(r.doc, r.dev, page, dpi));
        state.SetIterationTime(ms.back() / 1000);
    }
    reportDistribution(state, ms);
}

#endif
