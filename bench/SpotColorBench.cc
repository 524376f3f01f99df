// Spot colours on their two hot paths:
//   - single-colour conversions of Separation and DeviceN spaces through their tint transforms, as image
//     drawing and shadings call them once per pixel or sample ("Mcolours/s");
//   - the DeviceN8 bitmap's row conversion to RGB, which adds each spot channel's ink to the process channels,
//     over an A4 page at 150 dpi with a spot gradient, spot text and process content ("Mpx/s"), beside the
//     same page without spot ink.
// No other tool computes these exact formulas, so there is no reference beside them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "bench/BenchColorSpaces.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxSeparationColorSpace.h"
#include "raster/DadazuBitmap.h"

namespace {

constexpr int pageWidth = 1240;  // 8.27 in at 150 dpi
constexpr int pageHeight = 1754; // 11.69 in

std::string calculator(const std::string &program, int inputs, int outputs)
{
    std::string domain, range;
    for (int i = 0; i < inputs; ++i) {
        domain += "0 1 ";
    }
    for (int i = 0; i < outputs; ++i) {
        range += "0 1 ";
    }
    return "<< /FunctionType 4 /Domain [" + domain + "] /Range [" + range + "] /Length " +
           std::to_string(program.size()) + " >> stream\n" + program + "\nendstream";
}

// A Pantone-like spot ink: the tint scales a CMYK recipe.
const std::string spotRecipe = "{ dup 0.05 mul exch dup 0.9 mul exch dup 0.75 mul exch 0.1 mul }";

std::unique_ptr<GfxColorSpace> separationSpace()
{
    return parseSpace("[/Separation /PANTONE#20185#20C /DeviceCMYK " + calculator(spotRecipe, 1, 4) + "]");
}

std::unique_ptr<GfxColorSpace> deviceNSpace()
{
    // Two spot inks and black, mixed additively into CMYK.
    return parseSpace("[/DeviceN [/Spot1 /Spot2 /Black] /DeviceCMYK " +
                      calculator("{ 3 1 roll 2 copy 0.8 mul exch 0.1 mul add 4 1 roll 0.3 mul exch 0.9 mul add "
                                 "exch 0 exch }",
                                 3, 4) +
                      "]");
}

void convertColours(benchmark::State &state, const GfxColorSpace &space)
{
    constexpr int colours = 4096;
    const int n = space.getComponentCount();
    std::vector<GfxColor> in(colours);
    uint32_t seed = 1;
    for (GfxColor &c : in) {
        for (int i = 0; i < n; ++i) {
            seed = seed * 1664525u + 1013904223u;
            c.c[i] = static_cast<GfxColorComp>(seed >> 16);
        }
    }
    GfxRGB rgb;
    for (auto _ : state) {
        for (const GfxColor &c : in) {
            space.getRGB(&c, &rgb);
            benchmark::DoNotOptimize(rgb);
        }
    }
    state.counters["Mcolours/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * colours / 1e6, benchmark::Counter::kIsRate);
}

void BM_SeparationToRGB_Calculator(benchmark::State &state)
{
    setErrorCallback([](ErrorCategory, Goffset, const char *) {});
    const std::unique_ptr<GfxColorSpace> space = separationSpace();
    convertColours(state, *space);
}
BENCHMARK(BM_SeparationToRGB_Calculator);

void BM_DeviceNToRGB_Calculator(benchmark::State &state)
{
    setErrorCallback([](ErrorCategory, Goffset, const char *) {});
    const std::unique_ptr<GfxColorSpace> space = deviceNSpace();
    convertColours(state, *space);
}
BENCHMARK(BM_DeviceNToRGB_Calculator);

// A DeviceN8 page: process-coloured text lines, a picture with a spot gradient under a second spot's blocks.
std::unique_ptr<DadazuBitmap> makeSpotPage(bool withSpotInk)
{
    DadazuSeparationList separations;
    std::unique_ptr<GfxColorSpace> space = separationSpace();
    separations.emplace_back(static_cast<GfxSeparationColorSpace *>(space.release()));
    separations.push_back(std::unique_ptr<GfxSeparationColorSpace>(static_cast<GfxSeparationColorSpace *>(
        parseSpace("[/Separation /Spot2 /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0.2] /N 1 >>]")
            .release())));
    auto page = std::make_unique<DadazuBitmap>(pageWidth, pageHeight, 4, dadazuModeDeviceN8, false, true, &separations);
    uint32_t seed = 7;
    for (int y = 0; y < pageHeight; ++y) {
        unsigned char *p = page->getDataPtr() + static_cast<ptrdiff_t>(y) * page->getRowSize();
        std::memset(p, 0, static_cast<size_t>(pageWidth) * 8);
        for (int x = 0; x < pageWidth; ++x, p += 8) {
            seed = seed * 1664525u + 1013904223u;
            if (y >= 120 && y < 1000 && (y % 24) < 14 && x >= 110 && x < pageWidth - 160 && (seed >> 28) < 12) {
                p[3] = static_cast<unsigned char>(200 + (seed >> 27)); // black text
            } else if (y >= 1080 && y < 1640 && x >= 110 && x < pageWidth - 110) {
                p[0] = static_cast<unsigned char>(x * 255 / pageWidth);
                if (withSpotInk) {
                    p[4] = static_cast<unsigned char>((y - 1080) * 255 / 560);
                    p[5] = ((x / 40 + y / 40) % 2) ? 180 : 0;
                }
            }
        }
    }
    return page;
}

void rowsToRGB(benchmark::State &state, bool withSpotInk)
{
    const std::unique_ptr<DadazuBitmap> page = makeSpotPage(withSpotInk);
    std::vector<unsigned char> line(static_cast<size_t>(pageWidth) * 3);
    for (auto _ : state) {
        for (int y = 0; y < pageHeight; ++y) {
            page->getRGBLine(y, line.data());
        }
        benchmark::DoNotOptimize(line.data());
    }
    state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * pageWidth * pageHeight / 1e6,
                                                 benchmark::Counter::kIsRate);
}

void BM_DeviceN8ToRGBLine_SpotInk(benchmark::State &state)
{
    rowsToRGB(state, true);
}
BENCHMARK(BM_DeviceN8ToRGBLine_SpotInk)->Unit(benchmark::kMillisecond);

void BM_DeviceN8ToRGBLine_ProcessOnly(benchmark::State &state)
{
    rowsToRGB(state, false);
}
BENCHMARK(BM_DeviceN8ToRGBLine_ProcessOnly)->Unit(benchmark::kMillisecond);

} // namespace
