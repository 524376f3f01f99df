// Throughput of the device colour spaces' row converters, in megapixels per second ("Mpx/s"), each on a set of
// 25 megapixels (5000 rows of 5000 pixels) converted row by row into one reused output row, as image drawing
// does. No other tool computes these exact formulas, so there is no reference beside them; DeviceCMYK to RGB,
// the converter with a cache, runs on three kinds of content:
//   photo   smooth colour fields with noise of ±2 in each channel: most pixels differ from their neighbours
//   flat    large areas and text strokes in a few colours, as in scanned or drawn pages
//   random  independent random bytes, where every lookup misses: the cost of the cube itself
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/GfxDeviceColorSpace.h"

namespace {

constexpr int rowWidth = 5000;
constexpr int rowCount = 5000;
// Images are made as a tile of this many rows, repeated down the row set.
constexpr int tileRows = 1000;

enum class Content
{
    photo,
    flat,
    random
};

struct Rng
{
    uint32_t state;
    // The top byte: the low bits of this generator repeat after a few hundred steps.
    unsigned char nextByte()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<unsigned char>(state >> 24);
    }
};

unsigned char clampByte(double v)
{
    return static_cast<unsigned char>(std::lround(std::fmin(std::fmax(v, 0.0), 255.0)));
}

// One RGB pixel of the content at (x, y).
void rgbAt(Content content, int x, int y, Rng &rng, unsigned char rgb[3])
{
    switch (content) {
    case Content::photo: {
        const double u = x / 5000.0, v = y / 1000.0;
        auto noise = [&rng] { return rng.nextByte() % 5 - 2; };
        rgb[0] = clampByte(128 + 100 * std::sin(6.0 * u + 2.0 * std::sin(5.0 * v)) + noise());
        rgb[1] = clampByte(128 + 90 * std::sin(4.0 * v + 3.0 * u * u) + noise());
        rgb[2] = clampByte(110 + 80 * std::cos(9.0 * u * v + 1.0) + noise());
        break;
    }
    case Content::flat: {
        // White paper, black strokes on text lines, a few coloured boxes.
        const bool box = (x / 700 + y / 300) % 5 == 0;
        const bool stroke = (y % 40) < 12 && ((x * 7 + y / 40 * 13) % 23) < 4;
        const unsigned char boxColour[3] = {static_cast<unsigned char>(40 * (x / 700 % 6)), 120, 200};
        for (int i = 0; i < 3; ++i) {
            rgb[i] = stroke ? 0 : box ? boxColour[i] : 255;
        }
        break;
    }
    case Content::random:
        for (int i = 0; i < 3; ++i) {
            rgb[i] = rng.nextByte();
        }
        break;
    }
}

// A tile of `components` bytes a pixel: gray, RGB, or CMYK by undercolour removal (the RGBA space reads these
// four bytes too; its speed does not depend on them).
std::vector<unsigned char> makeTile(int components, Content content)
{
    std::vector<unsigned char> tile(static_cast<size_t>(rowWidth) * tileRows * components);
    Rng rng{12345};
    unsigned char *p = tile.data();
    for (int y = 0; y < tileRows; ++y) {
        for (int x = 0; x < rowWidth; ++x, p += components) {
            unsigned char rgb[3];
            rgbAt(content, x, y, rng, rgb);
            if (components == 1) {
                p[0] = static_cast<unsigned char>((rgb[0] * 3 + rgb[1] * 6 + rgb[2]) / 10);
            } else if (components == 3) {
                std::copy(rgb, rgb + 3, p);
            } else if (content == Content::random) {
                std::copy(rgb, rgb + 3, p);
                p[3] = rng.nextByte();
            } else {
                const int c = 255 - rgb[0], m = 255 - rgb[1], yl = 255 - rgb[2];
                const int k = std::min(c, std::min(m, yl)) * 3 / 4;
                p[0] = static_cast<unsigned char>(c - k);
                p[1] = static_cast<unsigned char>(m - k);
                p[2] = static_cast<unsigned char>(yl - k);
                p[3] = static_cast<unsigned char>(k);
            }
        }
    }
    return tile;
}

// The tile of the last benchmark, kept while the next one asks for the same content.
const std::vector<unsigned char> &tileFor(int components, Content content)
{
    static int lastComponents = 0;
    static Content lastContent = Content::photo;
    static std::vector<unsigned char> tile;
    if (tile.empty() || components != lastComponents || content != lastContent) {
        tile = makeTile(components, content);
        lastComponents = components;
        lastContent = content;
    }
    return tile;
}

struct Converter
{
    const char *name;
    int outBytes;
    bool (GfxColorSpace::*supported)() const;
    void (*convert)(GfxColorSpace &, const unsigned char *, unsigned char *, int);
};

const Converter converters[] = {
    {"gray", 1, &GfxColorSpace::useGetGrayLine,
     [](GfxColorSpace &cs, const unsigned char *in, unsigned char *out, int n) { cs.getGrayLine(in, out, n); }},
    {"rgbWords", 4, &GfxColorSpace::useGetRGBLine,
     [](GfxColorSpace &cs, const unsigned char *in, unsigned char *out, int n) {
         cs.getRGBLine(in, reinterpret_cast<unsigned int *>(out), n);
     }},
    {"rgbBytes", 3, &GfxColorSpace::useGetRGBLine,
     [](GfxColorSpace &cs, const unsigned char *in, unsigned char *out, int n) { cs.getRGBLine(in, out, n); }},
    {"rgbx", 4, &GfxColorSpace::useGetRGBLine,
     [](GfxColorSpace &cs, const unsigned char *in, unsigned char *out, int n) { cs.getRGBXLine(in, out, n); }},
    {"cmyk", 4, &GfxColorSpace::useGetCMYKLine,
     [](GfxColorSpace &cs, const unsigned char *in, unsigned char *out, int n) { cs.getCMYKLine(in, out, n); }},
    {"deviceN", 8, &GfxColorSpace::useGetDeviceNLine,
     [](GfxColorSpace &cs, const unsigned char *in, unsigned char *out, int n) { cs.getDeviceNLine(in, out, n); }},
};

void runRows(benchmark::State &state, const std::function<std::unique_ptr<GfxColorSpace>()> &make,
             const Converter &conv, Content content)
{
    std::unique_ptr<GfxColorSpace> space = make();
    const int components = space->getComponentCount();
    const std::vector<unsigned char> &tile = tileFor(components, content);
    // Row words must be aligned for the word converter.
    std::vector<unsigned int> outRow((static_cast<size_t>(rowWidth) * conv.outBytes + 3) / 4);
    unsigned char *out = reinterpret_cast<unsigned char *>(outRow.data());
    const size_t rowBytes = static_cast<size_t>(rowWidth) * components;
    for (auto _ : state) {
        for (int y = 0; y < rowCount; ++y) {
            conv.convert(*space, tile.data() + (y % tileRows) * rowBytes, out, rowWidth);
            benchmark::DoNotOptimize(out);
            benchmark::ClobberMemory();
        }
    }
    const double pixels = static_cast<double>(rowWidth) * rowCount;
    state.counters["Mpx"] = benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

template <typename Space> void registerSpace(const char *spaceName, const std::vector<Content> &cmykRGBContents)
{
    const auto make = [] { return std::unique_ptr<GfxColorSpace>(std::make_unique<Space>()); };
    Space probe;
    for (const Converter &conv : converters) {
        if (!(probe.*conv.supported)()) {
            continue;
        }
        const bool isRGB = conv.supported == &GfxColorSpace::useGetRGBLine;
        const std::vector<Content> contents =
            isRGB && !cmykRGBContents.empty() ? cmykRGBContents : std::vector<Content>{Content::photo};
        for (Content content : contents) {
            static const char *const contentNames[] = {"photo", "flat", "random"};
            const std::string name = std::string("BM_RowConvert/") + spaceName + "/" + conv.name + "/" +
                                     contentNames[static_cast<int>(content)];
            benchmark::RegisterBenchmark(name.c_str(), [make, &conv, content](benchmark::State &state) {
                runRows(state, make, conv, content);
            })->Unit(benchmark::kMillisecond);
        }
    }
}

const bool registered = [] {
    registerSpace<GfxDeviceGrayColorSpace>("DeviceGray", {});
    registerSpace<GfxDeviceRGBColorSpace>("DeviceRGB", {});
    registerSpace<GfxDeviceRGBAColorSpace>("DeviceRGBA", {});
    registerSpace<GfxDeviceCMYKColorSpace>("DeviceCMYK", {Content::photo, Content::flat, Content::random});
    return true;
}();

} // namespace
