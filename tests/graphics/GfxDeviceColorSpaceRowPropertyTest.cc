// Each row converter of the device spaces against a per-pixel evaluation of its own row formula, written here
// independently of the library, and against the single-colour conversion where the two formulas coincide.
// Where they differ (the RGB gray weights, the truncating CMYK-to-RGB rows) the bound of the difference is
// checked instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "graphics/GfxDeviceColorSpace.h"

namespace {

struct RowOutputs
{
    explicit RowOutputs(size_t n) : gray(n), words(n), rgb(3 * n), rgbx(4 * n), cmyk(4 * n), deviceN(8 * n) {}

    void convert(GfxColorSpace &space, const unsigned char *in, int n)
    {
        if (space.useGetGrayLine()) {
            space.getGrayLine(in, gray.data(), n);
        }
        space.getRGBLine(in, words.data(), n);
        space.getRGBLine(in, rgb.data(), n);
        space.getRGBXLine(in, rgbx.data(), n);
        space.getCMYKLine(in, cmyk.data(), n);
        space.getDeviceNLine(in, deviceN.data(), n);
    }

    // Every RGB form carries the same colour as the word form, and DeviceN is CMYK plus four empty channels.
    bool consistentAt(size_t i) const
    {
        const unsigned int w = words[i];
        const unsigned char r = w >> 16, g = w >> 8 & 0xff, b = w & 0xff;
        const unsigned char *p3 = rgb.data() + 3 * i, *p4 = rgbx.data() + 4 * i;
        const unsigned char *c = cmyk.data() + 4 * i, *n = deviceN.data() + 8 * i;
        return (w >> 24) == 0 && p3[0] == r && p3[1] == g && p3[2] == b && p4[0] == r && p4[1] == g && p4[2] == b &&
               p4[3] == 255 && n[0] == c[0] && n[1] == c[1] && n[2] == c[2] && n[3] == c[3] && n[4] == 0 && n[5] == 0 &&
               n[6] == 0 && n[7] == 0;
    }

    std::vector<unsigned char> gray;
    std::vector<unsigned int> words;
    std::vector<unsigned char> rgb, rgbx, cmyk, deviceN;
};

GfxColor colorFromBytes(const unsigned char *in, int n)
{
    GfxColor color = {};
    for (int i = 0; i < n; ++i) {
        color.c[i] = byteToComp(in[i]);
    }
    return color;
}

unsigned int word(unsigned int r, unsigned int g, unsigned int b)
{
    return (r << 16) | (g << 8) | b;
}

// The single-colour conversions of a pixel's bytes, brought back to bytes with compToByte.
struct SingleBytes
{
    SingleBytes(const GfxColorSpace &space, const unsigned char *p, int components)
    {
        const GfxColor color = colorFromBytes(p, components);
        GfxGray g;
        GfxRGB rgb;
        GfxCMYK c;
        space.getGray(&color, &g);
        space.getRGB(&color, &rgb);
        space.getCMYK(&color, &c);
        gray = compToByte(g);
        rgbWord = word(compToByte(rgb.r), compToByte(rgb.g), compToByte(rgb.b));
        cmyk = {compToByte(c.c), compToByte(c.m), compToByte(c.y), compToByte(c.k)};
    }
    bool cmykEquals(const unsigned char *row) const { return std::equal(cmyk.begin(), cmyk.end(), row); }

    unsigned char gray;
    unsigned int rgbWord;
    std::array<unsigned char, 4> cmyk;
};

TEST(GfxDeviceColorRows, GrayEveryByte)
{
    GfxDeviceGrayColorSpace space;
    std::vector<unsigned char> in(256);
    for (int v = 0; v < 256; ++v) {
        in[v] = static_cast<unsigned char>(v);
    }
    RowOutputs out(256);
    out.convert(space, in.data(), 256);
    for (int v = 0; v < 256; ++v) {
        ASSERT_TRUE(out.consistentAt(v));
        ASSERT_EQ(out.gray[v], v);
        ASSERT_EQ(out.words[v], word(v, v, v));
        const unsigned char expectedCMYK[4] = {0, 0, 0, static_cast<unsigned char>(255 - v)};
        ASSERT_TRUE(std::equal(expectedCMYK, expectedCMYK + 4, &out.cmyk[4 * v]));

        // Here the row and single-colour formulas coincide.
        const SingleBytes single(space, &in[v], 1);
        ASSERT_EQ(single.gray, out.gray[v]);
        ASSERT_EQ(single.rgbWord, out.words[v]);
        ASSERT_TRUE(single.cmykEquals(&out.cmyk[4 * v]));
    }
}

// Undercolour removal on byteToComp values, as the rows define it.
std::array<unsigned char, 4> rgbRowCMYK(int r, int g, int b)
{
    const int c = byteToComp(static_cast<unsigned char>(255 - r));
    const int m = byteToComp(static_cast<unsigned char>(255 - g));
    const int y = byteToComp(static_cast<unsigned char>(255 - b));
    const int k = std::min({c, m, y});
    return {compToByte(c - k), compToByte(m - k), compToByte(y - k), compToByte(k)};
}

// The first of the checks that fails for one pixel, or null. Plain comparisons keep the exhaustive runs quick.
const char *rgbPixelMismatch(GfxDeviceRGBColorSpace &space, const unsigned char *p, int stride, const RowOutputs &out,
                             int i, int *grayDiff)
{
    const int r = p[0], g = p[1], b = p[2];
    if (!out.consistentAt(i)) {
        return "row forms";
    }
    if (out.gray[i] != (r * 19595 + g * 38469 + b * 7472) >> 16) {
        return "gray row";
    }
    if (out.words[i] != word(r, g, b)) {
        return "RGB row";
    }
    const std::array<unsigned char, 4> cmyk = rgbRowCMYK(r, g, b);
    if (!std::equal(cmyk.begin(), cmyk.end(), &out.cmyk[4 * i])) {
        return "CMYK row";
    }

    const SingleBytes single(space, p, stride);
    if (single.rgbWord != out.words[i]) {
        return "RGB row against getRGB";
    }
    if (!single.cmykEquals(&out.cmyk[4 * i])) {
        return "CMYK row against getCMYK";
    }
    // The gray formulas differ: 0.3, 0.59, 0.11 rounded against 16-bit weights of 0.299, 0.587, 0.114 truncated.
    *grayDiff = std::abs(single.gray - out.gray[i]);
    return *grayDiff > 2 ? "gray row against getGray" : nullptr;
}

// Checks one row of an RGB or RGBA space whose pixels start at `in` with `stride` bytes each.
// Checks one row of an RGB or RGBA space whose pixels start at `in` with `stride` bytes each.
void checkRGBRow(GfxDeviceRGBColorSpace &space, const std::vector<unsigned char> &in, int stride, int *grayDiffers)
{
    const int n = static_cast<int>(in.size()) / stride;
    RowOutputs out(n);
    out.convert(space, in.data(), n);
    for (int i = 0; i < n; ++i) {
        const unsigned char *p = &in[static_cast<size_t>(i) * stride];
        int grayDiff = 0;
        if (const char *mismatch = rgbPixelMismatch(space, p, stride, out, i, &grayDiff)) {
            FAIL() << mismatch << " at pixel " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        }
        *grayDiffers += grayDiff != 0;
    }
}

TEST(GfxDeviceColorRows, RGBEveryInput)
{
    GfxDeviceRGBColorSpace space;
    std::vector<unsigned char> in(3 * 65536);
    int grayDiffers = 0;
    for (int r = 0; r < 256; ++r) {
        for (int gb = 0; gb < 65536; ++gb) {
            in[3 * gb] = static_cast<unsigned char>(r);
            in[3 * gb + 1] = static_cast<unsigned char>(gb >> 8);
            in[3 * gb + 2] = static_cast<unsigned char>(gb);
        }
        checkRGBRow(space, in, 3, &grayDiffers);
        if (HasFatalFailure()) {
            return;
        }
    }
    EXPECT_GT(grayDiffers, 0);
}

TEST(GfxDeviceColorRows, RGBARowsStepOverAlpha)
{
    GfxDeviceRGBAColorSpace space;
    std::mt19937 random(15);
    std::vector<unsigned char> in(4 * 100000);
    for (unsigned char &b : in) {
        b = static_cast<unsigned char>(random());
    }
    int grayDiffers = 0;
    checkRGBRow(space, in, 4, &grayDiffers);
}

// The cube interpolation as a loop over all sixteen corners, zero entries included.
constexpr double cube[16][3] = {
    {1, 1, 1},
    {0.1373, 0.1216, 0.1255},
    {1, 0.949, 0},
    {0.1098, 0.102, 0},
    {0.9255, 0, 0.549},
    {0.1412, 0, 0},
    {0.9294, 0.1098, 0.1412},
    {0.1333, 0, 0},
    {0, 0.6784, 0.9373},
    {0, 0.0588, 0.1412},
    {0, 0.651, 0.3137},
    {0, 0.0745, 0},
    {0.1804, 0.1922, 0.5725},
    {0, 0, 0.0078},
    {0.2118, 0.2119, 0.2235},
    {0, 0, 0},
};

std::array<double, 3> cubeRGB(const double ink[4])
{
    std::array<double, 3> rgb = {0, 0, 0};
    for (int corner = 0; corner < 16; ++corner) {
        double w = 1;
        for (int i = 0; i < 4; ++i) {
            const bool on = (corner >> (3 - i)) & 1;
            w = i == 0 ? (on ? ink[0] : 1 - ink[0]) : w * (on ? ink[i] : 1 - ink[i]);
        }
        for (int j = 0; j < 3; ++j) {
            rgb[j] += w * cube[corner][j];
        }
    }
    return rgb;
}

unsigned int cmykRowWord(const unsigned char *p)
{
    const double ink[4] = {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
    const std::array<double, 3> v = cubeRGB(ink);
    unsigned int bytes[3];
    for (int j = 0; j < 3; ++j) {
        bytes[j] = static_cast<unsigned int>(255 * std::min(std::max(v[j], 0.0), 1.0));
    }
    return word(bytes[0], bytes[1], bytes[2]);
}

void checkCMYKRow(GfxDeviceCMYKColorSpace &space, const std::vector<unsigned char> &in)
{
    const int n = static_cast<int>(in.size() / 4);
    RowOutputs out(n);
    out.convert(space, in.data(), n);
    for (int i = 0; i < n; ++i) {
        const unsigned char *p = &in[4 * static_cast<size_t>(i)];
#define PIXEL "pixel " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << " " << int(p[3])
        ASSERT_TRUE(out.consistentAt(i)) << PIXEL;
        ASSERT_EQ(out.words[i], cmykRowWord(p)) << PIXEL;
        ASSERT_TRUE(std::equal(p, p + 4, &out.cmyk[4 * i])) << PIXEL;

        // The single form starts from byteToComp / 65536 and rounds through compToByte; the row starts from
        // byte / 255 and truncates, so they may differ by one.
        const SingleBytes single(space, p, 4);
        ASSERT_TRUE(single.cmykEquals(p)) << PIXEL;
        for (int shift : {16, 8, 0}) {
            ASSERT_LE(std::abs(int(single.rgbWord >> shift & 0xff) - int(out.words[i] >> shift & 0xff)), 1) << PIXEL;
        }
#undef PIXEL
    }
}

// Random inks, a grid of edge values, runs of one colour, and rows drawn from a palette larger than the row
// cache so that its slots collide and are replaced; one space converts them all, as for the rows of an image,
// first before its cache exists and then through it.
TEST(GfxDeviceColorRows, CMYKToRGBMatchesTheCubeThroughTheRowCache)
{
    GfxDeviceCMYKColorSpace space;
    std::mt19937 random(4);
    auto randomBytes = [&random](size_t n) {
        std::vector<unsigned char> v(n);
        for (unsigned char &b : v) {
            b = static_cast<unsigned char>(random());
        }
        return v;
    };
    for (int row = 0; row < 20; ++row) {
        checkCMYKRow(space, randomBytes(4 * 50000));
        ASSERT_FALSE(HasFatalFailure());
    }

    const unsigned char edges[] = {0, 1, 2, 127, 128, 129, 253, 254, 255};
    std::vector<unsigned char> grid;
    for (unsigned char c : edges) {
        for (unsigned char m : edges) {
            for (unsigned char y : edges) {
                for (unsigned char k : edges) {
                    grid.insert(grid.end(), {c, m, y, k});
                }
            }
        }
    }
    checkCMYKRow(space, grid);
    ASSERT_FALSE(HasFatalFailure());

    const std::vector<unsigned char> palette = randomBytes(4 * 40000);
    for (int row = 0; row < 20; ++row) {
        std::vector<unsigned char> in;
        while (in.size() < 4 * 50000) {
            const size_t entry = random() % 40000;
            const size_t run = 1 + random() % 8;
            for (size_t j = 0; j < run; ++j) {
                in.insert(in.end(), palette.begin() + 4 * entry, palette.begin() + 4 * entry + 4);
            }
        }
        checkCMYKRow(space, in);
        ASSERT_FALSE(HasFatalFailure());
    }

    // A fresh copy starts with an empty cache and gives the same rows.
    std::unique_ptr<GfxColorSpace> copy = space.copy();
    checkCMYKRow(static_cast<GfxDeviceCMYKColorSpace &>(*copy), grid);
}

} // namespace
