#ifndef CORVANE_BENCH_BENCHSTATISTICS_H
#define CORVANE_BENCH_BENCHSTATISTICS_H

// The per-page distribution the render benchmarks print beside the reference tool's, and the timed render loop
// they share.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

#include "document/PDFDoc.h"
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

// Renders `page` of `doc` at `dpi` once per iteration, timing each display (the device's bitmap is kept
// alive against the optimiser), and reports the distribution.
inline void timePageRenders(benchmark::State &state, PDFDoc &doc, DadazuOutputDev &dev, int page, int dpi)
{
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        doc.displayPage(&dev, page, dpi, dpi, 0, false, true, false);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        ms.push_back(elapsed.count() * 1000);
        benchmark::DoNotOptimize(dev.getBitmap()->getDataPtr());
    }
    reportDistribution(state, ms);
}

#endif
