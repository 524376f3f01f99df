#ifndef CORVANE_BENCH_BENCHSTATISTICS_H
#define CORVANE_BENCH_BENCHSTATISTICS_H

// The per-page distribution the render benchmarks print beside the reference tool's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <vector>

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

#endif
