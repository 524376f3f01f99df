#ifndef CORVANE_TESTS_ANNOTATIONS_PAINTEDPIXELS_H
#define CORVANE_TESTS_ANNOTATIONS_PAINTEDPIXELS_H

// What one annotation paints on its page, pixel by pixel, through the raster device: the geometry and colours of
// generated appearances are checked against what the annotation should cover.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "annotations/Annot.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "graphics/GfxDeviceColorSpace.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"

namespace painted {

using Rgb = std::array<int, 3>;

constexpr double geometryDpi = 150;
// One device pixel in user space: the reach of anti-aliasing.
constexpr double pixel = 72 / geometryDpi;

struct Point
{
    double x, y;
};

// The pixels a page shows in one device slice, with or without one of its annotations.
struct Slice
{
    int x0, y0, width, height;
    std::vector<Rgb> pixels;
    const Rgb &at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct OnlyAnnot
{
    const Annot *annot;
};

inline bool drawOnly(Annot *annot, void *data)
{
    return annot == static_cast<OnlyAnnot *>(data)->annot;
}

inline Slice renderSlice(PDFDoc *doc, int page, int x0, int y0, int width, int height, const Annot *annot)
{
    const unsigned char white[8] = {255, 255, 255};
    DadazuOutputDev dev(dadazuModeRGB8, 1, white);
    dev.startDoc(doc);
    OnlyAnnot only{annot};
    doc->displayPageSlice(&dev, page, geometryDpi, geometryDpi, 0, false, true, false, x0, y0, width, height, nullptr,
                          nullptr, drawOnly, &only);
    const std::unique_ptr<DadazuBitmap> bitmap = dev.takeBitmap();
    Slice slice{x0, y0, width, height, {}};
    slice.pixels.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char p[8] = {};
            bitmap->getPixel(x, y, p);
            slice.pixels.push_back({p[0], p[1], p[2]});
        }
    }
    return slice;
}

// What one annotation paints on its page: the pixels it changes, in user space, with their colours before and
// after.
struct Painted
{
    Point at;
    Rgb before, after;
};

// The device slice, 8 pixels wider on each side, that holds a region of the page's user space.
inline Slice regionSlice(PDFDoc *doc, int pageNum, const std::vector<double> &region, const Annot *annot)
{
    double ctm[6];
    doc->getPage(pageNum)->getDefaultCTM(ctm, geometryDpi, geometryDpi, 0, false, true);
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (const auto &[ux, uy] : {std::pair{region[0], region[1]}, std::pair{region[2], region[1]},
                                 std::pair{region[0], region[3]}, std::pair{region[2], region[3]}}) {
        const double dx = ctm[0] * ux + ctm[2] * uy + ctm[4], dy = ctm[1] * ux + ctm[3] * uy + ctm[5];
        x0 = std::min(x0, dx), y0 = std::min(y0, dy), x1 = std::max(x1, dx), y1 = std::max(y1, dy);
    }
    const int sx = std::max(0, static_cast<int>(x0) - 8), sy = std::max(0, static_cast<int>(y0) - 8);
    const int sw = static_cast<int>(x1) + 8 - sx, sh = static_cast<int>(y1) + 8 - sy;
    return renderSlice(doc, pageNum, sx, sy, sw, sh, annot);
}

inline std::vector<Painted> paintedBy(PDFDoc *doc, int pageNum, Annot *annot, const std::vector<double> &region)
{
    double ctm[6];
    doc->getPage(pageNum)->getDefaultCTM(ctm, geometryDpi, geometryDpi, 0, false, true);
    const Slice base = regionSlice(doc, pageNum, region, nullptr);
    const Slice drawn = regionSlice(doc, pageNum, region, annot);
    const int sx = base.x0, sy = base.y0, sw = base.width, sh = base.height;

    const double det = ctm[0] * ctm[3] - ctm[1] * ctm[2];
    std::vector<Painted> painted;
    for (int y = 0; y < sh; ++y) {
        for (int x = 0; x < sw; ++x) {
            const Rgb &b = base.at(x, y), &a = drawn.at(x, y);
            if (std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])}) <= 16) {
                continue;
            }
            // The pixel's centre in user space.
            const double dx = sx + x + 0.5 - ctm[4], dy = sy + y + 0.5 - ctm[5];
            painted.push_back({{(ctm[3] * dx - ctm[2] * dy) / det, (ctm[0] * dy - ctm[1] * dx) / det}, b, a});
        }
    }
    return painted;
}

// The colour of an opaque paint at `opacity` over white paper, in 0..255.
inline Rgb expectedColor(const std::vector<double> &comps, double opacity)
{
    GfxRGB rgb;
    GfxColor color{};
    for (size_t i = 0; i < comps.size(); ++i) {
        color.c[i] = static_cast<GfxColorComp>(std::lround(comps[i] * gfxColorComp1));
    }
    if (comps.size() == 1) {
        GfxDeviceGrayColorSpace().getRGB(&color, &rgb);
    } else if (comps.size() == 4) {
        GfxDeviceCMYKColorSpace().getRGB(&color, &rgb);
    } else {
        GfxDeviceRGBColorSpace().getRGB(&color, &rgb);
    }
    Rgb out;
    const GfxColorComp c[3] = {rgb.r, rgb.g, rgb.b};
    for (int i = 0; i < 3; ++i) {
        out[i] =
            static_cast<int>(std::lround((static_cast<double>(c[i]) / gfxColorComp1 * opacity + (1 - opacity)) * 255));
    }
    return out;
}

// The strongest paint on white paper: where a line covers a whole pixel, at the least width of 2.08 pixels that
// a line of 1 unit has at this resolution. Anti-aliased edges only lighten it.
inline Rgb strongestColor(const std::vector<Painted> &painted)
{
    Rgb strongest{255, 255, 255};
    int most = -1;
    for (const Painted &p : painted) {
        if (p.before != Rgb{255, 255, 255}) {
            continue;
        }
        const int strength = 3 * 255 - p.after[0] - p.after[1] - p.after[2];
        if (strength > most) {
            most = strength;
            strongest = p.after;
        }
    }
    return strongest;
}

inline void expectColor(const Rgb &ours, const Rgb &expected)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(ours[i], expected[i], 24) << "channel " << i << ": ours " << testing::PrintToString(ours)
                                              << ", expected " << testing::PrintToString(expected);
    }
}

} // namespace painted

#endif
