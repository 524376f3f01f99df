#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxImageColorMap.h"
#include "graphics/GfxIndexedColorSpace.h"
#include "graphics/GfxSeparationColorSpace.h"
#include "tests/graphics/ColorSpaceTestSupport.h"
#include "tests/graphics/FunctionTestSupport.h"
#include "tests/support/ErrorCapture.h"

namespace {

using namespace colorspacetest;
using testsupport::ErrorCapture;

using Bytes = std::vector<unsigned char>;

// A map over the space of object 2 with the Decode of object 3 ("null" for none); the space may name the
// extra objects 4, 5, ...
std::unique_ptr<GfxImageColorMap> makeMap(const std::string &space, int bits, const std::string &decode = "null",
                                          const std::vector<std::string> &extra = {})
{
    std::vector<std::string> bodies = {space, decode};
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    SpaceFile file(bodies);
    std::unique_ptr<GfxColorSpace> colorSpace = file.parse(2);
    Object decodeObj = file.fetch(3);
    return std::make_unique<GfxImageColorMap>(bits, &decodeObj, std::move(colorSpace));
}

unsigned char byteOf(GfxColorComp c)
{
    return compToByte(clampComp(c));
}

//------------------------------------------------------------------------
// The six row conversions beside the pixel conversion that each row must reproduce
//------------------------------------------------------------------------

struct RowKind
{
    const char *name;
    int outBytes;
    std::function<void(GfxImageColorMap &, unsigned char *, unsigned char *, int)> row;
    // The bytes of one pixel as the single-pixel conversions give them.
    std::function<void(const GfxImageColorMap &, const unsigned char *, unsigned char *)> pixel;
};

void rgbPixel(const GfxImageColorMap &map, const unsigned char *x, unsigned char *out)
{
    GfxRGB rgb;
    map.getRGB(x, &rgb);
    out[0] = byteOf(rgb.r);
    out[1] = byteOf(rgb.g);
    out[2] = byteOf(rgb.b);
}

const std::vector<RowKind> rowKinds = {
    {"gray", 1, [](GfxImageColorMap &m, unsigned char *in, unsigned char *out, int n) { m.getGrayLine(in, out, n); },
     [](const GfxImageColorMap &m, const unsigned char *x, unsigned char *out) {
         GfxGray gray;
         m.getGray(x, &gray);
         out[0] = byteOf(gray);
     }},
    {"rgbWords", 4,
     [](GfxImageColorMap &m, unsigned char *in, unsigned char *out, int n) {
         std::vector<unsigned int> words(static_cast<size_t>(n));
         m.getRGBLine(in, words.data(), n);
         std::memcpy(out, words.data(), words.size() * 4);
     },
     [](const GfxImageColorMap &m, const unsigned char *x, unsigned char *out) {
         unsigned char rgb[3];
         rgbPixel(m, x, rgb);
         const unsigned int word = (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
         std::memcpy(out, &word, 4);
     }},
    {"rgbBytes", 3, [](GfxImageColorMap &m, unsigned char *in, unsigned char *out, int n) { m.getRGBLine(in, out, n); },
     rgbPixel},
    {"rgbx", 4, [](GfxImageColorMap &m, unsigned char *in, unsigned char *out, int n) { m.getRGBXLine(in, out, n); },
     [](const GfxImageColorMap &m, const unsigned char *x, unsigned char *out) {
         rgbPixel(m, x, out);
         out[3] = 255;
     }},
    {"cmyk", 4, [](GfxImageColorMap &m, unsigned char *in, unsigned char *out, int n) { m.getCMYKLine(in, out, n); },
     [](const GfxImageColorMap &m, const unsigned char *x, unsigned char *out) {
         GfxCMYK cmyk;
         m.getCMYK(x, &cmyk);
         out[0] = byteOf(cmyk.c);
         out[1] = byteOf(cmyk.m);
         out[2] = byteOf(cmyk.y);
         out[3] = byteOf(cmyk.k);
     }},
    {"deviceN", 8,
     [](GfxImageColorMap &m, unsigned char *in, unsigned char *out, int n) { m.getDeviceNLine(in, out, n); },
     [](const GfxImageColorMap &m, const unsigned char *x, unsigned char *out) {
         GfxColor deviceN;
         m.getDeviceN(x, &deviceN);
         for (int i = 0; i < 8; ++i) {
             out[i] = byteOf(deviceN.c[i]);
         }
     }},
};

const RowKind &kindNamed(const std::string &name)
{
    return *std::find_if(rowKinds.begin(), rowKinds.end(), [&](const RowKind &k) { return name == k.name; });
}

// The row conversion of `in` (which it may rewrite, so it works on a copy).
Bytes rowOf(GfxImageColorMap &map, const RowKind &kind, Bytes in, int length)
{
    Bytes out(static_cast<size_t>(length) * kind.outBytes, 0xcc);
    kind.row(map, in.data(), out.data(), length);
    return out;
}

Bytes pixelsOf(const GfxImageColorMap &map, const RowKind &kind, const Bytes &in, int length)
{
    Bytes out(static_cast<size_t>(length) * kind.outBytes);
    const size_t n = static_cast<size_t>(map.getNumPixelComps());
    for (int i = 0; i < length; ++i) {
        kind.pixel(map, in.data() + i * n, out.data() + static_cast<size_t>(i) * kind.outBytes);
    }
    return out;
}

// A one-component space whose default range is 0..100, as Lab's L* is, with gray and RGB rows that read each
// byte as a fraction of that range.
class HundredSpace : public GfxColorSpace
{
public:
    std::unique_ptr<GfxColorSpace> copy() const override { return std::make_unique<HundredSpace>(); }
    GfxColorSpaceKind getKind() const override { return csLab; }
    void getGray(const GfxColor *color, GfxGray *gray) const override { *gray = clampComp(color->c[0] / 100); }
    void getRGB(const GfxColor *color, GfxRGB *rgb) const override
    {
        rgb->r = rgb->g = rgb->b = clampComp(color->c[0] / 100);
    }
    void getCMYK(const GfxColor *color, GfxCMYK *cmyk) const override
    {
        cmyk->c = cmyk->m = cmyk->y = 0;
        cmyk->k = one - clampComp(color->c[0] / 100);
    }
    void getDeviceN(const GfxColor *, GfxColor *deviceN) const override
    {
        std::fill(std::begin(deviceN->c), std::end(deviceN->c), 0);
    }
    void getGrayLine(const unsigned char *in, unsigned char *out, int length) override
    {
        std::copy(in, in + length, out);
    }
    void getRGBLine(const unsigned char *in, unsigned int *out, int length) override
    {
        for (int i = 0; i < length; ++i) {
            out[i] = in[i] * 0x010101u;
        }
    }
    void getRGBLine(const unsigned char *in, unsigned char *out, int length) override
    {
        for (int i = 0; i < length; ++i) {
            out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = in[i];
        }
    }
    void getRGBXLine(const unsigned char *in, unsigned char *out, int length) override
    {
        for (int i = 0; i < length; ++i) {
            out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = in[i];
            out[4 * i + 3] = 255;
        }
    }
    bool useGetGrayLine() const override { return true; }
    bool useGetRGBLine() const override { return true; }
    int getComponentCount() const override { return 1; }
    void getDefaultColor(GfxColor *color) const override { color->c[0] = 0; }
    void getDefaultRanges(double *low, double *range, int) const override
    {
        low[0] = 0;
        range[0] = 100;
    }
};

//------------------------------------------------------------------------
// Bytes for the row converters stay inside the base range
//------------------------------------------------------------------------

// A tint transform without a Range gives -0.5 .. 2 here; outputs beyond 0..1 take the nearest end on every
// road instead of wrapping around (2.0 × 255 is 510) or reaching an undefined conversion (-0.5 × 255).
TEST(GfxImageColorMap, TintOutputsBeyondTheAlternateRangeTakeItsNearestEnd)
{
    const Bytes in = {0, 51, 102, 128, 153, 255};
    const Bytes expected = {0, 0, 128, 192, 255, 255};
    auto gray = makeMap("[/Separation /S /DeviceGray " + exponential("-0.5", "2") + "]", 8);
    ASSERT_TRUE(gray->isOk());
    EXPECT_EQ(rowOf(*gray, kindNamed("gray"), in, 6), expected);
    EXPECT_EQ(pixelsOf(*gray, kindNamed("gray"), in, 6), expected);

    // Yellow 2 - 2.5 t falls as black 2.5 t - 0.5 rises.
    auto cmyk = makeMap("[/Separation /S /DeviceCMYK " + exponential("0 0 2 -0.5", "0 0 -0.5 2") + "]", 8);
    ASSERT_TRUE(cmyk->isOk());
    const Bytes cmykExpected = {0, 0, 255, 0,   0, 0, 255, 0,   0, 0, 255, 128,
                                0, 0, 190, 192, 0, 0, 128, 255, 0, 0, 0,   255};
    EXPECT_EQ(rowOf(*cmyk, kindNamed("cmyk"), in, 6), cmykExpected);
    EXPECT_EQ(pixelsOf(*cmyk, kindNamed("cmyk"), in, 6), cmykExpected);
}

// Row bytes stand for the base's default range: a base whose range is 0..100 takes 50 as 128, not as a
// saturated 255, through an Indexed table and through a Decode array alike.
TEST(GfxImageColorMap, RowBytesAreFractionsOfTheBaseRange)
{
    auto indexed = std::make_unique<GfxIndexedColorSpace>(std::make_unique<HundredSpace>(), 2);
    unsigned char *table = indexed->getLookup();
    table[0] = 0;
    table[1] = 128;
    table[2] = 255;
    GfxImageColorMap viaTable(8, nullptr, std::move(indexed));
    ASSERT_TRUE(viaTable.isOk());
    const Bytes indices = {0, 1, 2, 3};
    const Bytes fromTable = {0, 128, 255, 255};
    for (const char *kind : {"gray", "rgbBytes"}) {
        const RowKind &k = kindNamed(kind);
        EXPECT_EQ(rowOf(viaTable, k, indices, 4), pixelsOf(viaTable, k, indices, 4)) << kind;
    }
    EXPECT_EQ(rowOf(viaTable, kindNamed("gray"), indices, 4), fromTable);

    Object decode(std::make_unique<Array>(nullptr));
    decode.arrayAdd(Object(0));
    decode.arrayAdd(Object(50));
    GfxImageColorMap viaDecode(1, &decode, std::make_unique<HundredSpace>());
    ASSERT_TRUE(viaDecode.isOk());
    EXPECT_EQ(rowOf(viaDecode, kindNamed("gray"), {0, 1}, 2), (Bytes{0, 128}));
    EXPECT_EQ(pixelsOf(viaDecode, kindNamed("gray"), {0, 1}, 2), (Bytes{0, 128}));
}

} // namespace
