// Whole pages of smooth shadings (tests/data/raster/shadings, US Letter: a full-page axial shading, radial,
// function-based and Gouraud shadings, and shading patterns) and a full-page tiling pattern
// (tests/data/raster/tiling/page.pdf: 17 × 22 cells of 75 pixels at 150 dpi) rendered through the interpreter and the
// raster device at 150 dpi in RGB8 on white, anti-aliased, and beside each, in the same run, `mutool draw -c rgb`
// rendering the same page at the same resolution, single-threaded, with the file cache warm. Both report the median and
// 95th percentile milliseconds per page (mutool's own per-page figures, which it gives in whole milliseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "bench/BenchStatistics.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"

namespace {

constexpr int dpi = 150;
constexpr int mutoolRenders = 20;

const char *const fixtures[] = {"shadings/axial-page.pdf", "shadings/radial.pdf",  "shadings/function.pdf",
                                "shadings/gouraud.pdf",    "shadings/pattern.pdf", "tiling/page.pdf"};

std::string fixturePath(const char *file)
{
    return std::string(CORVANE_SOURCE_DIR "/tests/data/raster/") + file;
}

void BM_RenderShadedPage(benchmark::State &state, const char *file)
{
    BenchRenderer r(fixturePath(file));
    if (!r.doc.isOk()) {
        state.SkipWithError("cannot open the fixture");
        return;
    }
    timePageRenders(state, r, 1, dpi);
}

void BM_MutoolShading(benchmark::State &state, const char *file)
{
    std::string pages = "1";
    for (int i = 1; i < mutoolRenders; ++i) {
        pages += ",1";
    }
    // Only our own fixture path goes into the command.
    const std::string command = "mutool draw -q -s t -r " + std::to_string(dpi) + " -c rgb -F pnm -o /dev/null '" +
                                fixturePath(file) + "' " + pages + " 2>&1";
    std::vector<double> ms;
    for (auto _ : state) {
        FILE *p = popen(command.c_str(), "r");
        std::string output;
        char buffer[4096];
        size_t n;
        while (p && (n = std::fread(buffer, 1, sizeof buffer, p)) > 0) {
            output.append(buffer, n);
        }
        if (!p || pclose(p) != 0) {
            state.SkipWithError("mutool draw failed (tools/bootstrap installs mupdf-tools)");
            return;
        }
        static const std::regex pageTime(R"(page \S+ \d+ (\d+)ms)");
        double total = 0;
        for (std::sregex_iterator it(output.begin(), output.end(), pageTime), end; it != end; ++it) {
            ms.push_back(std::stod((*it)[1]));
            total += ms.back();
        }
        state.SetIterationTime(ms.empty() ? 0 : total / 1000 / static_cast<double>(ms.size()));
    }
    reportDistribution(state, ms);
}

const bool registered = [] {
    for (const char *file : fixtures) {
        const std::string name = std::string("ShadedFill/") + file + "/150dpi";
        benchmark::RegisterBenchmark((name + "/ours").c_str(), BM_RenderShadedPage, file)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5);
        benchmark::RegisterBenchmark((name + "/mutool").c_str(), BM_MutoolShading, file)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    return true;
}();

} // namespace
