// Image rows through GfxImageColorMap, as the raster device converts them: megapixels per second ("Mpx/s")
// for an image of 2000 × 1000 pixels converted row by row into one reused RGBX row (the XBGR page's format),
// and the heap allocations per row ("allocs/row", which must be 0). Five kinds of image:
//   DeviceRGB 8-bit     photo-like content, straight to the space's row converter
//   DeviceGray 1-bit    text-like content, through a palette of the two sample values
//   Indexed 8-bit       a 256-colour palette over DeviceRGB
//   DeviceCMYK 8-bit    photo-like content, through the ink cube and its cache
//   Separation 8-bit    a spot ink whose sampled tint transform gives CMYK, a palette of 256 tints
// Each also runs pixel by pixel through getRGB, the road a device takes without row conversion. No other
// tool computes these exact formulas, so there is no reference beside them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/HeapAllocations.h"
#include "bench/BenchColorSpaces.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxImageColorMap.h"

namespace {

constexpr int imageWidth = 2000;
constexpr int imageHeight = 1000;

struct Rng
{
    uint32_t state;
    unsigned char nextByte()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<unsigned char>(state >> 24);
    }
};

std::string hexBytes(const std::vector<unsigned char> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out = "<";
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out + ">";
}

// A Pantone-like ink: 256 samples of CMYK that darken with the tint.
std::string sampledSpotInk()
{
    std::vector<unsigned char> samples;
    for (int i = 0; i < 256; ++i) {
        const double t = i / 255.0;
        for (const double recipe : {0.05, 0.9, 0.75, 0.1}) {
            samples.push_back(static_cast<unsigned char>(std::lround(255 * recipe * std::pow(t, 0.8))));
        }
    }
    const std::string data(samples.begin(), samples.end());
    return "[/Separation /PANTONE#20185#20C /DeviceCMYK << /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] "
           "/Size [256] /BitsPerSample 8 /Length " +
           std::to_string(data.size()) + " >> stream\n" + data + "\nendstream]";
}

std::string palette()
{
    std::vector<unsigned char> entries;
    Rng rng{7};
    for (int i = 0; i < 256 * 3; ++i) {
        entries.push_back(rng.nextByte());
    }
    return "[/Indexed /DeviceRGB 255 " + hexBytes(entries) + "]";
}

// Smooth fields with noise: most neighbouring samples differ.
unsigned char photoSample(int x, int y, int component, Rng &rng)
{
    const double u = x / static_cast<double>(imageWidth), v = y / static_cast<double>(imageHeight);
    const double field = 128 + 100 * std::sin(5.0 * u + 3.0 * v + 1.7 * component) * std::cos(2.0 * v - component);
    return static_cast<unsigned char>(std::fmin(std::fmax(field + rng.nextByte() % 5 - 2, 0.0), 255.0));
}

// Black strokes on white, as in scanned text.
unsigned char textSample(int x, int y)
{
    return (y % 24) < 9 && ((x * 7 + y / 24 * 13) % 19) < 5 ? 0 : 1;
}

struct ImageKind
{
    const char *name;
    std::string space;
    int bits;
};

const std::vector<ImageKind> &imageKinds()
{
    static const std::vector<ImageKind> kinds = {
        {"DeviceRGB8", "/DeviceRGB", 8},   {"DeviceGray1", "/DeviceGray", 1},    {"Indexed8", palette(), 8},
        {"DeviceCMYK8", "/DeviceCMYK", 8}, {"Separation8", sampledSpotInk(), 8},
    };
    return kinds;
}

std::vector<unsigned char> makeImage(const ImageKind &kind, int comps)
{
    std::vector<unsigned char> samples(static_cast<size_t>(imageWidth) * imageHeight * comps);
    Rng rng{12345};
    unsigned char *p = samples.data();
    for (int y = 0; y < imageHeight; ++y) {
        for (int x = 0; x < imageWidth; ++x) {
            for (int c = 0; c < comps; ++c) {
                *p++ = kind.bits == 1 ? textSample(x, y) : photoSample(x, y, c, rng);
            }
        }
    }
    return samples;
}

struct Fixture
{
    std::unique_ptr<GfxImageColorMap> map;
    std::vector<unsigned char> samples;
    size_t rowBytes;
};

Fixture makeFixture(const ImageKind &kind)
{
    Object decode(objNull);
    Fixture f;
    f.map = std::make_unique<GfxImageColorMap>(kind.bits, &decode, parseSpace(kind.space));
    const int comps = f.map->getNumPixelComps();
    f.samples = makeImage(kind, comps);
    f.rowBytes = static_cast<size_t>(imageWidth) * comps;
    return f;
}

void report(benchmark::State &state, long long allocations)
{
    const double pixels = static_cast<double>(imageWidth) * imageHeight;
    state.counters["Mpx"] = benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["allocs/row"] =
        static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * imageHeight);
}

void BM_ImageRows(benchmark::State &state, const ImageKind &kind)
{
    Fixture f = makeFixture(kind);
    if (!f.map->isOk()) {
        state.SkipWithError("the colour map is not valid");
        return;
    }
    std::vector<unsigned char> out(static_cast<size_t>(imageWidth) * 4);
    // The first rows build what the map and its space keep for later rows (palettes, the CMYK space's cache).
    // Without Decode arrays, none of these maps rewrites its input rows, so every pass reads the same samples.
    for (int y = 0; y < 8; ++y) {
        f.map->getRGBXLine(f.samples.data() + static_cast<size_t>(y) * f.rowBytes, out.data(), imageWidth);
    }
    const long long before = heapAllocations();
    for (auto _ : state) {
        for (int y = 0; y < imageHeight; ++y) {
            unsigned char *row = f.samples.data() + static_cast<size_t>(y) * f.rowBytes;
            f.map->getRGBXLine(row, out.data(), imageWidth);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    report(state, heapAllocations() - before);
}

void BM_ImagePixels(benchmark::State &state, const ImageKind &kind)
{
    Fixture f = makeFixture(kind);
    if (!f.map->isOk()) {
        state.SkipWithError("the colour map is not valid");
        return;
    }
    const int comps = f.map->getNumPixelComps();
    std::vector<unsigned char> out(static_cast<size_t>(imageWidth) * 4);
    const long long before = heapAllocations();
    for (auto _ : state) {
        for (int y = 0; y < imageHeight; ++y) {
            const unsigned char *row = f.samples.data() + static_cast<size_t>(y) * f.rowBytes;
            for (int x = 0; x < imageWidth; ++x) {
                GfxRGB rgb;
                f.map->getRGB(row + static_cast<size_t>(x) * comps, &rgb);
                unsigned char *o = out.data() + 4 * static_cast<size_t>(x);
                o[0] = compToByte(rgb.r);
                o[1] = compToByte(rgb.g);
                o[2] = compToByte(rgb.b);
                o[3] = 255;
            }
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    report(state, heapAllocations() - before);
}

const bool registered = [] {
    for (const ImageKind &kind : imageKinds()) {
        benchmark::RegisterBenchmark((std::string("BM_ImageColorMap/") + kind.name + "/rows").c_str(),
                                     [&kind](benchmark::State &state) { BM_ImageRows(state, kind); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_ImageColorMap/") + kind.name + "/pixels").c_str(),
                                     [&kind](benchmark::State &state) { BM_ImagePixels(state, kind); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
