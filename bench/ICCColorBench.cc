// ICC-based conversions, each beside Little CMS 2 called directly with the same profiles, intent, flags and
// formats in the same run (the library's transforms are lcms2's; what lies between is its own cost):
//   BM_ICCRow/<input>-to-<display>/<who>      image rows, megapixels per second ("Mpx/s"): 4 megapixels a run,
//                                             rows of 2000 pixels of smooth colour fields with noise of ±2
//   BM_ICCSingle/<few|many>/<who>             single colours through getRGB, millions per second ("Mcol/s"):
//                                             16 distinct colours over and over, as content streams set them,
//                                             or 65536 distinct ones, of which the result cache holds 2049
// BM_ICCRow/.../lcms2-optimised shows what lcms2 does with the same pair when it may optimise the transform,
// which the library does not let it (its results would then depend on the shortcuts found for a pair).
// Inputs: an RGB profile of icc-profiles-free (compatibleWithAdobeRGB1998.icc, else an lcms2-made wide-gamut
// profile) and the synthesised CMYK output profile of the tests; displays: sRGB (no display profile) and that
// CMYK profile.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <lcms2.h>

#include "document/PageAttrs.h"
#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxICCBasedColorSpace.h"
#include "graphics/GfxState.h"
#include "tests/support/TestProfiles.h"

namespace {

constexpr int rowWidth = 2000;
constexpr int rowCount = 2000;
constexpr int tileRows = 250;

std::string rgbProfileBytes()
{
    std::ifstream in("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!bytes.empty()) {
        return bytes;
    }
    return testsupport::makeRGBProfileBytes({0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06}, 2.2);
}

const std::string &profileFor(int n)
{
    static const std::string rgb = rgbProfileBytes();
    static const std::string cmyk = testsupport::makeCMYKProfileBytes();
    return n == 3 ? rgb : cmyk;
}

GfxLCMSProfilePtr open(const std::string &bytes)
{
    return make_GfxLCMSProfilePtr(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

// A space of n components over its profile, built for the display as a device builds its own spaces.
struct Setup
{
    std::unique_ptr<GfxState> state;
    std::unique_ptr<GfxICCBasedColorSpace> space;
};

Setup makeSpace(int n, bool cmykDisplay)
{
    static const PDFRectangle box(0, 0, 612, 792);
    Setup s;
    s.state = std::make_unique<GfxState>(72, 72, &box, 0, false);
    if (cmykDisplay) {
        s.state->setDisplayProfile(open(profileFor(4)));
    }
    std::unique_ptr<GfxColorSpace> alt;
    if (n == 3) {
        alt = std::make_unique<GfxDeviceRGBColorSpace>();
    } else {
        alt = std::make_unique<GfxDeviceCMYKColorSpace>();
    }
    s.space = std::make_unique<GfxICCBasedColorSpace>(n, std::move(alt), nullptr);
    s.space->setProfile(open(profileFor(n)));
    s.space->buildTransforms(s.state.get());
    return s;
}

// lcms2's own transform for the same pair, formats and flags.
class DirectTransform
{
public:
    DirectTransform(int n, bool cmykDisplay, bool rows, cmsUInt32Number flags = gfxColorTransformFlags)
    {
        const std::string &from = profileFor(n);
        cmsHPROFILE in = cmsOpenProfileFromMem(from.data(), static_cast<cmsUInt32Number>(from.size()));
        cmsHPROFILE out = cmykDisplay ? cmsOpenProfileFromMem(profileFor(4).data(),
                                                              static_cast<cmsUInt32Number>(profileFor(4).size()))
                                      : cmsCreate_sRGBProfile();
        const cmsUInt32Number inFormat =
            rows ? CHANNELS_SH(static_cast<cmsUInt32Number>(n)) | BYTES_SH(1) : (n == 3 ? TYPE_RGB_8 : TYPE_CMYK_8);
        t = cmsCreateTransform(in, inFormat, out, cmykDisplay ? TYPE_CMYK_8 : TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                               flags);
        cmsCloseProfile(in);
        cmsCloseProfile(out);
    }
    ~DirectTransform() { cmsDeleteTransform(t); }
    DirectTransform(const DirectTransform &) = delete;
    DirectTransform &operator=(const DirectTransform &) = delete;
    cmsHTRANSFORM get() const { return t; }

private:
    cmsHTRANSFORM t;
};

unsigned char clampByte(double v)
{
    return static_cast<unsigned char>(std::lround(std::fmin(std::fmax(v, 0.0), 255.0)));
}

// Smooth fields with a little noise: neighbouring pixels mostly differ, as in photographs.
std::vector<unsigned char> makeTile(int n)
{
    std::vector<unsigned char> tile(static_cast<size_t>(rowWidth) * tileRows * static_cast<size_t>(n));
    uint32_t rng = 12345;
    unsigned char *p = tile.data();
    for (int y = 0; y < tileRows; ++y) {
        for (int x = 0; x < rowWidth; ++x, p += n) {
            const double u = x / double(rowWidth), v = y / double(tileRows);
            for (int c = 0; c < n; ++c) {
                rng = rng * 1664525u + 1013904223u;
                const int noise = static_cast<int>(rng >> 24) % 5 - 2;
                p[c] = clampByte(128 + 100 * std::sin(3.0 * u * (c + 1) + 2.0 * v * (n - c)) + noise);
            }
        }
    }
    return tile;
}

void setRowCounters(benchmark::State &state)
{
    state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * rowWidth * rowCount / 1e6,
                                                 benchmark::Counter::kIsRate);
}

void rowsThroughSpace(benchmark::State &state, int n, bool cmykDisplay)
{
    Setup s = makeSpace(n, cmykDisplay);
    const std::vector<unsigned char> tile = makeTile(n);
    std::vector<unsigned char> out(static_cast<size_t>(rowWidth) * 4);
    const size_t rowBytes = static_cast<size_t>(rowWidth) * static_cast<size_t>(n);
    for (auto _ : state) {
        for (int y = 0; y < rowCount; ++y) {
            const unsigned char *in = tile.data() + static_cast<size_t>(y % tileRows) * rowBytes;
            if (cmykDisplay) {
                s.space->getCMYKLine(in, out.data(), rowWidth);
            } else {
                s.space->getRGBLine(in, out.data(), rowWidth);
            }
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    setRowCounters(state);
}

void rowsThroughLcms(benchmark::State &state, int n, bool cmykDisplay, cmsUInt32Number flags)
{
    const DirectTransform t(n, cmykDisplay, true, flags);
    const std::vector<unsigned char> tile = makeTile(n);
    std::vector<unsigned char> out(static_cast<size_t>(rowWidth) * 4);
    const size_t rowBytes = static_cast<size_t>(rowWidth) * static_cast<size_t>(n);
    for (auto _ : state) {
        for (int y = 0; y < rowCount; ++y) {
            cmsDoTransform(t.get(), tile.data() + static_cast<size_t>(y % tileRows) * rowBytes, out.data(), rowWidth);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    setRowCounters(state);
}

// The single colours of a run: `distinct` different ones, visited in a scattered order.
std::vector<std::vector<unsigned char>> singleColours(int n, int distinct)
{
    std::vector<std::vector<unsigned char>> colours;
    for (int i = 0; i < distinct; ++i) {
        const uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
        std::vector<unsigned char> c;
        for (int k = 0; k < n; ++k) {
            c.push_back(static_cast<unsigned char>(h >> (8 * k)));
        }
        colours.push_back(c);
    }
    return colours;
}

constexpr int coloursPerIteration = 65536;

void setColourCounters(benchmark::State &state)
{
    state.counters["Mcol/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * coloursPerIteration / 1e6,
                                                  benchmark::Counter::kIsRate);
}

void singleThroughSpace(benchmark::State &state, int distinct)
{
    Setup s = makeSpace(3, false);
    std::vector<GfxColor> colours;
    for (const std::vector<unsigned char> &c : singleColours(3, distinct)) {
        GfxColor color = {};
        for (int k = 0; k < 3; ++k) {
            color.c[k] = byteToComp(c[static_cast<size_t>(k)]);
        }
        colours.push_back(color);
    }
    GfxRGB rgb;
    for (auto _ : state) {
        for (int i = 0; i < coloursPerIteration; ++i) {
            s.space->getRGB(&colours[static_cast<size_t>(i % distinct)], &rgb);
            benchmark::DoNotOptimize(rgb);
        }
    }
    setColourCounters(state);
}

void singleThroughLcms(benchmark::State &state, int distinct)
{
    const DirectTransform t(3, false, false);
    const std::vector<std::vector<unsigned char>> colours = singleColours(3, distinct);
    unsigned char out[3];
    for (auto _ : state) {
        for (int i = 0; i < coloursPerIteration; ++i) {
            cmsDoTransform(t.get(), colours[static_cast<size_t>(i % distinct)].data(), out, 1);
            benchmark::DoNotOptimize(out);
        }
    }
    setColourCounters(state);
}

const bool registered = [] {
    struct Row
    {
        const char *name;
        int n;
        bool cmykDisplay;
    };
    for (const Row &r : {Row{"RGB-to-sRGB", 3, false}, Row{"CMYK-to-sRGB", 4, false}, Row{"RGB-to-CMYK", 3, true}}) {
        benchmark::RegisterBenchmark((std::string("BM_ICCRow/") + r.name + "/corvane").c_str(),
                                     [r](benchmark::State &s) { rowsThroughSpace(s, r.n, r.cmykDisplay); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_ICCRow/") + r.name + "/lcms2").c_str(), [r](benchmark::State &s) {
            rowsThroughLcms(s, r.n, r.cmykDisplay, gfxColorTransformFlags);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            (std::string("BM_ICCRow/") + r.name + "/lcms2-optimised").c_str(),
            [r](benchmark::State &s) { rowsThroughLcms(s, r.n, r.cmykDisplay, cmsFLAGS_BLACKPOINTCOMPENSATION); })
            ->Unit(benchmark::kMillisecond);
    }
    for (const auto &[name, distinct] : {std::pair<const char *, int>{"few", 16}, {"many", 65536}}) {
        const int d = distinct;
        benchmark::RegisterBenchmark((std::string("BM_ICCSingle/") + name + "/corvane").c_str(),
                                     [d](benchmark::State &s) { singleThroughSpace(s, d); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_ICCSingle/") + name + "/lcms2").c_str(),
                                     [d](benchmark::State &s) { singleThroughLcms(s, d); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
