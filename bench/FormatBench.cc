// Formatter throughput: messages and much generated PDF and PostScript text go through appendf.
#include <benchmark/benchmark.h>

#include <string>

#include "base/GooString.h"

static void BM_AppendfMixed(benchmark::State &state)
{
    std::string out;
    for (auto _ : state) {
        out.clear();
        for (int i = 0; i < 100; ++i) {
            GooString::appendf(out, "{0:d} {1:d} obj {2:.4g} {3:.4g} re {4:02x}\n", i, 0, i * 1.25, -i / 3.0, i);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_AppendfMixed);

// The object writer's reals: coordinates, colour components and matrices as a saved page holds them.
static void BM_AppendfWriterReals(benchmark::State &state)
{
    double values[256];
    for (int i = 0; i < 256; ++i) {
        values[i] = (i % 4 == 0) ? i * 0.1 : (i % 4 == 1) ? 612.0 - i * 1.37 : (i % 4 == 2) ? i / 255.0 : -i * 12.5;
    }
    std::string out;
    for (auto _ : state) {
        out.clear();
        for (double v : values) {
            GooString::appendf(out, "{0:.10g} ", v);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 256));
}
BENCHMARK(BM_AppendfWriterReals);
