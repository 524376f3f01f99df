// Whole pages of smooth shadings (tests/data/raster/shadings, US Letter) filled by the raster device at 150 dpi
// in RGB8 on white, anti-aliased, through its shaded-fill entry points called directly with the page's shading
// (the sh operator's own work around them is a clip and a state save), and beside each, in the same run,
// `mutool draw -c rgb` rendering the same page at the same resolution, single-threaded, with the file cache
// warm. Both report the median and 95th percentile milliseconds per page (mutool's own per-page figures, which
// it gives in whole milliseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/GooString.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "document/PageAttrs.h"
#include "fonts/GlobalParams.h"
#include "graphics/GfxGouraudTriangleShading.h"
#include "graphics/GfxShading.h"
#include "graphics/GfxState.h"
#include "graphics/GfxUnivariateShading.h"
#include "objects/Dict.h"
#include "objects/Object.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"

namespace {

constexpr int dpi = 150;
constexpr int mutoolRenders = 20;

// Each a single sh over the whole page, so that both sides do the same work.
const char *const fixtures[] = {"axial-page.pdf", "function.pdf", "gouraud.pdf"};

std::string fixturePath(const char *file)
{
    return std::string(CORVANE_SOURCE_DIR "/tests/data/raster/shadings/") + file;
}

void quiet(ErrorCategory, Goffset, const char *) {}

double quantile(std::vector<double> samples, double q)
{
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    const size_t rank = static_cast<size_t>(q * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(rank, samples.size() - 1)];
}

void report(benchmark::State &state, const std::vector<double> &ms)
{
    state.counters["median_ms"] = quantile(ms, 0.5);
    state.counters["p95_ms"] = quantile(ms, 0.95);
}

// The shadings of page 1's resources, in name order.
std::vector<std::unique_ptr<GfxShading>> pageShadings(PDFDoc &doc)
{
    std::vector<std::unique_ptr<GfxShading>> out;
    Dict *resources = doc.getPage(1) ? doc.getPage(1)->getResourceDict() : nullptr;
    if (!resources) {
        return out;
    }
    const Object shadings = resources->lookup("Shading");
    if (!shadings.isDictObject()) {
        return out;
    }
    for (int i = 0; i < shadings.dictGetLength(); ++i) {
        Object obj = shadings.dictGetVal(i);
        if (std::unique_ptr<GfxShading> s = GfxShading::parse(nullptr, &obj, nullptr, nullptr)) {
            out.push_back(std::move(s));
        }
    }
    return out;
}

bool fillShading(DadazuOutputDev &dev, GfxState *state, GfxShading *shading)
{
    switch (shading->getType()) {
    case functionShading:
        return dev.functionShadedFill(state, static_cast<GfxFunctionShading *>(shading));
    case axialShading:
        return dev.axialShadedFill(state, static_cast<GfxAxialShading *>(shading), 0, 1);
    case radialShading:
        return dev.radialShadedFill(state, static_cast<GfxRadialShading *>(shading), 0, 1);
    case freeFormTriangleShading:
    case latticeFormTriangleShading:
        return dev.gouraudTriangleShadedFill(state, static_cast<GfxGouraudTriangleShading *>(shading));
    default:
        return false;
    }
}

void BM_DeviceShadedFill(benchmark::State &state, const char *file)
{
    GlobalParamsIniter initer(quiet);
    PDFDoc doc(std::make_unique<GooString>(fixturePath(file)));
    std::vector<std::unique_ptr<GfxShading>> shadings;
    if (doc.isOk()) {
        shadings = pageShadings(doc);
    }
    if (shadings.empty()) {
        state.SkipWithError("cannot read the fixture's shadings");
        return;
    }
    const unsigned char white[8] = {255, 255, 255};
    DadazuOutputDev dev(dadazuModeRGB8, 4, white);
    dev.startDoc(&doc);
    const PDFRectangle box(0, 0, 612, 792);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        GfxState gstate(dpi, dpi, &box, 0, true);
        dev.startPage(1, &gstate, nullptr);
        dev.updateAll(&gstate);
        for (const std::unique_ptr<GfxShading> &s : shadings) {
            if (!fillShading(dev, &gstate, s.get())) {
                state.SkipWithError("the device refused the shading");
                return;
            }
        }
        dev.endPage();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        ms.push_back(elapsed.count() * 1000);
        benchmark::DoNotOptimize(dev.getBitmap()->getDataPtr());
    }
    report(state, ms);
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
    report(state, ms);
}

const bool registered = [] {
    for (const char *file : fixtures) {
        const std::string name = std::string("ShadedFill/") + file + "/150dpi";
        benchmark::RegisterBenchmark((name + "/ours").c_str(), BM_DeviceShadedFill, file)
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
