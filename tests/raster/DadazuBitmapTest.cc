/*
 * Checks the bitmap's row layout, pixel access, colour conversion, copying and postponed fills
 * against bytes written out by hand and a sample file. Most tests store raw bytes in the mode's
 * own order, through putPixel or the data pointer, then read them back through getPixel or the row
 * getters, which give a fixed channel order, so a wrong stride or channel swap shows as a wrong
 * value. Two things run through the tests: the row size is negative for bottom-up bitmaps, while
 * the alpha plane stays top-down with one byte per pixel. Postponed alpha fills and row clears
 * depend on call order, so those tests build a fresh bitmap for each case.
 */
#include "raster/DadazuBitmap.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Writes pixel (x, y) through the raw row layout the rasteriser uses.
void putPixel(DadazuBitmap &bm, int x, int y, const Bytes &value)
{
    // The row size is signed: for a bottom-up bitmap the data pointer is row 0 at the end of the
    // block, and adding y negative strides walks back towards its start.
    unsigned char *row = bm.getDataPtr() + static_cast<ptrdiff_t>(y) * bm.getRowSize();
    // The pixel size is taken from the value, so callers must pass exactly as many bytes as the
    // mode stores. Mono1, with several pixels in a byte, cannot be written this way.
    const int bpp = static_cast<int>(value.size());
    std::memcpy(row + x * bpp, value.data(), value.size());
}

Bytes pixelOf(const DadazuBitmap &bm, int x, int y, size_t n)
{
    // Starting from zeros gives a defined result even when getPixel writes nothing; n picks how
    // many leading channels the caller compares.
    DadazuColor out = {};
    bm.getPixel(x, y, out);
    return Bytes(out, out + n);
}

TEST(DadazuBitmapTest, RowSizeFollowsModeWidthAndPad)
{
    // The row size is the width's bytes rounded up to a multiple of pad, which need not be a power
    // of two: two CMYK8 pixels take 8 bytes and become 9 with pad 3. Mono1 first rounds bits up to
    // bytes, so 17 pixels take 3 bytes and become 4 with pad 4.
    struct Case
    {
        DadazuColorMode mode;
        int width, pad, rowSize;
    } cases[] = {
        {dadazuModeRGB8, 10, 4, 32},     {dadazuModeRGB8, 10, 1, 30}, {dadazuModeMono1, 10, 1, 2},
        {dadazuModeMono1, 17, 4, 4},     {dadazuModeMono8, 5, 8, 8},  {dadazuModeBGR8, 1, 1, 3},
        {dadazuModeXBGR8, 3, 8, 16},     {dadazuModeCMYK8, 2, 3, 9},  {dadazuModeDeviceN8, 1, 1, 8},
        {dadazuModeDeviceN8, 3, 16, 32},
    };
    for (const Case &c : cases) {
        DadazuBitmap top(c.width, 3, c.pad, c.mode, false, true);
        DadazuBitmap bottom(c.width, 3, c.pad, c.mode, false, false);
        EXPECT_EQ(top.getRowSize(), c.rowSize) << c.mode << " " << c.width << " " << c.pad;
        // Bottom-up rows have the same length and only the sign changes, so code that needs a byte
        // count must take the absolute value.
        EXPECT_EQ(bottom.getRowSize(), -c.rowSize) << c.mode << " " << c.width << " " << c.pad;
        ASSERT_NE(top.getDataPtr(), nullptr);
        EXPECT_EQ(top.getAlphaPtr(), nullptr);
        EXPECT_TRUE(top.getSeparationList().empty());
    }
}

TEST(DadazuBitmapTest, RefusedSizesLeaveNoDataAndSayWhy)
{
    // The three wide one-row cases pass the int limit in the row size alone: 715827883 * 3 is
    // 2147483649, and the other two give exactly 2^31. In the 100000 × 100000 case a row fits but
    // the whole block does not, and in the last case it is the rounding up to the pad that
    // overflows. The mode is an int so that a value such as 7 can be listed.
    struct Case
    {
        int width, height, pad, mode;
    } cases[] = {
        {0, 4, 1, dadazuModeMono8},
        {-3, 4, 1, dadazuModeMono1},
        {715827883, 1, 1, dadazuModeRGB8},
        {536870912, 1, 1, dadazuModeCMYK8},
        {268435456, 1, 1, dadazuModeDeviceN8},
        {4, 4, 1, 7},
        {4, 4, 0, dadazuModeRGB8},
        {4, 0, 1, dadazuModeRGB8},
        {100000, 100000, 1, dadazuModeRGB8},
        {2147483647, 1, 1024, dadazuModeMono8},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        DadazuBitmap bm(c.width, c.height, c.pad, static_cast<DadazuColorMode>(c.mode), false);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(bm.getDataPtr(), nullptr) << c.width << "x" << c.height << " mode " << c.mode;
        EXPECT_EQ(err, "Bogus memory allocation size\n") << c.width << "x" << c.height << " mode " << c.mode;
        // Access to a bitmap without data does nothing.
        DadazuColor out = {1, 2, 3, 4, 5, 6, 7, 8};
        bm.getPixel(0, 0, out);
        // The value put there beforehand must survive, since getPixel returns without writing when
        // there is no data.
        EXPECT_EQ(out[0], 1);
        EXPECT_FALSE(bm.convertToXBGR());
        // Captured only to keep the copy's own complaint out of the test output; its text is not
        // compared.
        testing::internal::CaptureStderr();
        EXPECT_EQ(DadazuBitmap::copy(bm)->getDataPtr(), nullptr);
        testing::internal::GetCapturedStderr();
    }
}

TEST(DadazuBitmapTest, AlphaPlaneIsSeparateAndTopDown)
{
    DadazuBitmap bm(3, 2, 4, dadazuModeRGB8, true, false);
    ASSERT_NE(bm.getAlphaPtr(), nullptr);
    // Six bytes are the whole plane: neither the pad of 4 nor the bottom-up order applies to
    // alpha. Pixel (2, 1) is byte 1 * 3 + 2 = 5, which holds 50; with the rows reversed it would
    // read 20.
    for (int i = 0; i < 6; ++i) {
        bm.getAlphaPtr()[i] = static_cast<unsigned char>(10 * i);
    }
    EXPECT_EQ(bm.getAlpha(0, 0), 0);
    EXPECT_EQ(bm.getAlpha(2, 1), 50);
}

// Row 0 of a bottom-up bitmap is the last row of the block: every row written through data + y * rowSize lands
// inside the block (AddressSanitizer checks that) and reads back by its own coordinates.
TEST(DadazuBitmapTest, BottomUpRowsAddressBackwards)
{
    // Two RGB8 pixels take 6 bytes, padded to 8, so the row size is -8 and row 0 starts 16 bytes
    // into a block of 24.
    DadazuBitmap bm(2, 3, 4, dadazuModeRGB8, false, false);
    ASSERT_LT(bm.getRowSize(), 0);
    for (int y = 0; y < 3; ++y) {
        putPixel(bm, 0, y, {static_cast<unsigned char>(y), 1, 2});
        putPixel(bm, 1, y, {static_cast<unsigned char>(100 + y), 3, 4});
    }
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(pixelOf(bm, 0, y, 3), (Bytes{static_cast<unsigned char>(y), 1, 2}));
        EXPECT_EQ(pixelOf(bm, 1, y, 3), (Bytes{static_cast<unsigned char>(100 + y), 3, 4}));
    }
    // Row 0 sits above row 1 in memory.
    EXPECT_GT(bm.getDataPtr(), bm.getDataPtr() + bm.getRowSize());
}

TEST(DadazuBitmapTest, GetPixelGivesCanonicalOrder)
{
    struct Case
    {
        // Stored is the byte order in memory and canonical what getPixel returns: RGB for the
        // colour modes, with the fourth byte of XBGR8 kept last. The bytes all differ, so a
        // swapped pair cannot go unseen.
        DadazuColorMode mode;
        Bytes stored, canonical;
    } cases[] = {
        {dadazuModeMono8, {77}, {77}},
        {dadazuModeRGB8, {1, 2, 3}, {1, 2, 3}},
        {dadazuModeBGR8, {1, 2, 3}, {3, 2, 1}},
        {dadazuModeXBGR8, {1, 2, 3, 4}, {3, 2, 1, 4}},
        {dadazuModeCMYK8, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {dadazuModeDeviceN8, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case &c : cases) {
        DadazuBitmap bm(2, 2, 1, c.mode, false);
        // Pixel (1, 1) and not the origin, so the row stride and the pixel size both have to be
        // right.
        putPixel(bm, 1, 1, c.stored);
        EXPECT_EQ(pixelOf(bm, 1, 1, c.canonical.size()), c.canonical) << c.mode;
        // Outside the bitmap nothing is written.
        DadazuColor out = {9, 9, 9, 9, 9, 9, 9, 9};
        // One step past the right edge and one above the top; a single sentinel covers both calls.
        bm.getPixel(2, 1, out);
        bm.getPixel(1, -1, out);
        EXPECT_EQ(out[0], 9);
    }

    DadazuBitmap mono(10, 1, 1, dadazuModeMono1, false);
    // The highest bit is the leftmost pixel: 0xa0 is 10100000, and 0x40 in the second byte sets
    // pixel 8 + 1. A set bit reads as 255.
    mono.getDataPtr()[0] = 0xa0; // pixels 0 and 2 white
    mono.getDataPtr()[1] = 0x40; // pixel 9 white
    std::vector<int> values;
    for (int x = 0; x < 10; ++x) {
        values.push_back(pixelOf(mono, x, 0, 1)[0]);
    }
    EXPECT_EQ(values, (std::vector<int>{255, 0, 255, 0, 0, 0, 0, 0, 0, 255}));
}

// Expected bytes from tests/data/raster/cmyk_to_rgb.py: opaque, and premultiplied by alpha 128.
struct CmykCase
{
    // Both results have to come from the script, because the premultiplied bytes do not follow
    // from the rounded rgb ones: 35 * 128 / 255 is 17.57 and 17 is expected, while 139 gives 69.77
    // and 70 is expected.
    std::array<unsigned char, 4> cmyk;
    std::array<unsigned char, 3> rgb, premultiplied;
};
const CmykCase cmykCases[] = {
    {{0, 0, 0, 0}, {255, 255, 255}, {128, 128, 128}},   {{255, 255, 255, 255}, {0, 0, 0}, {0, 0, 0}},
    {{0, 255, 0, 0}, {236, 0, 139}, {118, 0, 70}},      {{255, 0, 0, 0}, {0, 172, 239}, {0, 86, 119}},
    {{0, 0, 255, 0}, {255, 241, 0}, {128, 121, 0}},     {{0, 0, 0, 255}, {35, 31, 32}, {17, 15, 16}},
    {{128, 64, 32, 16}, {123, 156, 187}, {61, 78, 94}}, {{10, 200, 30, 0}, {232, 57, 148}, {116, 29, 74}},
    {{51, 102, 153, 204}, {61, 42, 26}, {30, 21, 13}},  {{200, 200, 0, 100}, {51, 44, 104}, {25, 22, 52}},
    {{1, 2, 3, 4}, {250, 249, 247}, {125, 125, 124}},
};
constexpr int cmykCaseCount = sizeof cmykCases / sizeof cmykCases[0];

// One row holding every case, in CMYK8 or in DeviceN8 with spot bytes that must not matter.
std::unique_ptr<DadazuBitmap> cmykRow(DadazuColorMode mode)
{
    auto bm = std::make_unique<DadazuBitmap>(cmykCaseCount, 1, 1, mode, true);
    for (int x = 0; x < cmykCaseCount; ++x) {
        Bytes px(cmykCases[x].cmyk.begin(), cmykCases[x].cmyk.end());
        if (mode == dadazuModeDeviceN8) {
            // putPixel derives the pixel size from the value, so the four spot bytes are needed to
            // make the 8 bytes of a DeviceN8 pixel; without them the pixels would land at the
            // wrong offsets.
            px.insert(px.end(), {0, 0, 0, 0});
        }
        putPixel(*bm, x, 0, px);
        // Alpha 128 in every pixel lets one row serve the opaque, alpha and premultiplied
        // conversions.
        bm->getAlphaPtr()[x] = 128;
    }
    return bm;
}

TEST(DadazuBitmapTest, CMYKRowsConvertThroughTheCornerTable)
{
    for (DadazuColorMode mode : {dadazuModeCMYK8, dadazuModeDeviceN8}) {
        auto bm = cmykRow(mode);
        Bytes rgb(3 * cmykCaseCount), xbgr(4 * cmykCaseCount), cmyk(4 * cmykCaseCount);
        bm->getRGBLine(0, rgb.data());
        bm->getCMYKLine(0, cmyk.data());
        for (int x = 0; x < cmykCaseCount; ++x) {
            const CmykCase &c = cmykCases[x];
            EXPECT_EQ(Bytes(rgb.begin() + 3 * x, rgb.begin() + 3 * x + 3), Bytes(c.rgb.begin(), c.rgb.end()))
                << "mode " << mode << " case " << x;
            // The CMYK row must return the process channels as stored, without a trip through RGB.
            EXPECT_EQ(Bytes(cmyk.begin() + 4 * x, cmyk.begin() + 4 * x + 4), Bytes(c.cmyk.begin(), c.cmyk.end()));
        }
        // Each entry pairs a conversion with the expected colour column and the expected fourth
        // byte: 255 when opaque, otherwise the pixel's alpha. Only the premultiplied conversion
        // scales the colours.
        const struct
        {
            DadazuBitmap::ConversionMode conversion;
            bool premultiplied;
            unsigned char x;
        } conversions[] = {{DadazuBitmap::conversionOpaque, false, 255},
                           {DadazuBitmap::conversionAlpha, false, 128},
                           {DadazuBitmap::conversionAlphaPremultiplied, true, 128}};
        for (const auto &conv : conversions) {
            // The same bitmap is read once per conversion, which works only because reading a line
            // leaves the stored pixels alone.
            bm->getXBGRLine(0, xbgr.data(), conv.conversion);
            for (int x = 0; x < cmykCaseCount; ++x) {
                const auto &want = conv.premultiplied ? cmykCases[x].premultiplied : cmykCases[x].rgb;
                EXPECT_EQ(Bytes(xbgr.begin() + 4 * x, xbgr.begin() + 4 * x + 4),
                          (Bytes{want[2], want[1], want[0], conv.x}))
                    << "mode " << mode << " conversion " << conv.conversion << " case " << x;
            }
        }
    }
}

// A wider sample from the same script: every byte must match, truncation boundaries included.
TEST(DadazuBitmapTest, CMYKConversionMatchesTheIndependentSample)
{
    std::ifstream in(testsupport::dataPath("raster/cmyk_to_rgb.txt"));
    std::vector<std::array<int, 7>> rows;
    std::array<int, 7> r;
    // Each line holds c, m, y, k and the expected r, g, b. Reading stops at the first field that
    // is not a number, so the row count below also catches a damaged or shortened file.
    while (in >> r[0] >> r[1] >> r[2] >> r[3] >> r[4] >> r[5] >> r[6]) {
        rows.push_back(r);
    }
    ASSERT_EQ(rows.size(), 4000u);
    DadazuBitmap bm(static_cast<int>(rows.size()), 1, 1, dadazuModeCMYK8, false);
    for (size_t i = 0; i < rows.size(); ++i) {
        for (int j = 0; j < 4; ++j) {
            bm.getDataPtr()[4 * i + j] = static_cast<unsigned char>(rows[i][j]);
        }
    }
    Bytes rgb(3 * rows.size());
    bm.getRGBLine(0, rgb.data());
    int wrong = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Counts wrong pixels, not bytes, and leaves one check at the end in place of up to 4000
        // separate failures.
        wrong += rgb[3 * i] != rows[i][4] || rgb[3 * i + 1] != rows[i][5] || rgb[3 * i + 2] != rows[i][6];
    }
    EXPECT_EQ(wrong, 0);
}

// The trivial conversions of the other modes; the buffers are exactly the size the caller owes, so a conversion
// that read or wrote by the wrong pixel size shows under AddressSanitizer.
TEST(DadazuBitmapTest, OtherModesConvertRowsTrivially)
{
    // The CMYK bytes move the common gray into black: for (10, 20, 30), black is 255 - 30 = 225
    // and the inks are what each channel lacks from the maximum, 20, 10 and 0. Pure red has a
    // maximum of 255, so it gets no black and full magenta and yellow.
    struct Case
    {
        DadazuColorMode mode;
        Bytes stored; // two pixels
        Bytes rgb, cmyk;
    } cases[] = {
        {dadazuModeMono8, {0, 200}, {0, 0, 0, 200, 200, 200}, {0, 0, 0, 255, 0, 0, 0, 55}},
        {dadazuModeRGB8, {255, 0, 0, 10, 20, 30}, {255, 0, 0, 10, 20, 30}, {0, 255, 255, 0, 20, 10, 0, 225}},
        {dadazuModeBGR8, {0, 0, 255, 30, 20, 10}, {255, 0, 0, 10, 20, 30}, {0, 255, 255, 0, 20, 10, 0, 225}},
        {dadazuModeXBGR8, {0, 0, 255, 7, 30, 20, 10, 7}, {255, 0, 0, 10, 20, 30}, {0, 255, 255, 0, 20, 10, 0, 225}},
    };
    for (const Case &c : cases) {
        DadazuBitmap bm(2, 1, 1, c.mode, false);
        std::memcpy(bm.getDataPtr(), c.stored.data(), c.stored.size());
        Bytes rgb(6), cmyk(8), xbgr(8);
        bm.getRGBLine(0, rgb.data());
        bm.getCMYKLine(0, cmyk.data());
        bm.getXBGRLine(0, xbgr.data(), DadazuBitmap::conversionOpaque);
        EXPECT_EQ(rgb, c.rgb) << c.mode;
        EXPECT_EQ(cmyk, c.cmyk) << c.mode;
        // The XBGR8 case stores 7 in the fourth byte; a row read as opaque must give 255 there and
        // not the stored value.
        EXPECT_EQ(xbgr, (Bytes{c.rgb[2], c.rgb[1], c.rgb[0], 255, c.rgb[5], c.rgb[4], c.rgb[3], 255})) << c.mode;
    }

    DadazuBitmap mono(3, 1, 1, dadazuModeMono1, false);
    mono.getDataPtr()[0] = 0x40; // only pixel 1 white
    Bytes rgb(9), cmyk(12);
    mono.getRGBLine(0, rgb.data());
    mono.getCMYKLine(0, cmyk.data());
    EXPECT_EQ(rgb, (Bytes{0, 0, 0, 255, 255, 255, 0, 0, 0}));
    // Black becomes black ink alone, not a mix of the other three, and white becomes no ink.
    EXPECT_EQ(cmyk, (Bytes{0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255}));
}

// The alpha conversion modes need an alpha plane; without one they act as opaque instead of reading through a
// null plane.
TEST(DadazuBitmapTest, AlphaModesWithoutAlphaPlaneAreOpaque)
{
    for (DadazuColorMode mode : {dadazuModeRGB8, dadazuModeCMYK8, dadazuModeXBGR8}) {
        DadazuBitmap bm(2, 2, 1, mode, false);
        // Clears both rows from the data pointer onwards, which relies on the bitmap being
        // top-down: a negative row size would turn into a huge count.
        std::memset(bm.getDataPtr(), 0, static_cast<size_t>(bm.getRowSize()) * 2);
        Bytes line(8);
        bm.getXBGRLine(1, line.data(), DadazuBitmap::conversionAlphaPremultiplied);
        EXPECT_EQ(line[3], 255) << mode;
        ASSERT_TRUE(bm.convertToXBGR(DadazuBitmap::conversionAlphaPremultiplied)) << mode;
        EXPECT_EQ(bm.getMode(), dadazuModeXBGR8);
    }
}

TEST(DadazuBitmapTest, ConvertToXBGRInPlaceForXBGRBitmaps)
{
    const struct
    {
        // The opaque conversion leaves the stored fourth byte, 17, as it is when the bitmap is
        // already XBGR8, unlike getXBGRLine, which writes 255. The others put the alpha there, and
        // premultiplying also scales the colours: 128 * 128 / 255 is about 64.
        DadazuBitmap::ConversionMode conversion;
        Bytes result;
    } cases[] = {
        {DadazuBitmap::conversionOpaque, {255, 128, 0, 17}},
        {DadazuBitmap::conversionAlpha, {255, 128, 0, 128}},
        {DadazuBitmap::conversionAlphaPremultiplied, {128, 64, 0, 128}},
    };
    for (const auto &c : cases) {
        // Bottom-up with padding: each pixel must meet its own alpha byte.
        DadazuBitmap bm(2, 2, 16, dadazuModeXBGR8, true, false);
        unsigned char *pixels = bm.getDataPtr();
        const int rowSize = bm.getRowSize();
        putPixel(bm, 0, 0, {255, 128, 0, 17});
        putPixel(bm, 1, 0, {255, 255, 255, 17});
        putPixel(bm, 0, 1, {255, 255, 255, 17});
        putPixel(bm, 1, 1, {200, 100, 50, 17});
        // The plane is top-down, so 128 and 0 belong to row 0 and 255 and 51 to row 1, although
        // row 0 is last in the pixel block.
        const unsigned char alphas[] = {128, 0, 255, 51};
        std::memcpy(bm.getAlphaPtr(), alphas, 4);
        ASSERT_TRUE(bm.convertToXBGR(c.conversion));
        // Same pointer and same stride: no new block is made, so the padding and bottom-up order
        // remain and pointers held by callers stay valid.
        EXPECT_EQ(bm.getDataPtr(), pixels);
        EXPECT_EQ(bm.getRowSize(), rowSize);
        EXPECT_EQ(Bytes(pixels, pixels + 4), c.result) << c.conversion;
        // Pixel (1, 1), reached through the negative row size. Its alpha of 51 is a fifth of 255,
        // so 200, 100 and 50 become 40, 20 and 10.
        Bytes last(pixels + rowSize + 4, pixels + rowSize + 8);
        if (c.conversion == DadazuBitmap::conversionAlphaPremultiplied) {
            EXPECT_EQ(last, (Bytes{40, 20, 10, 51}));
            EXPECT_EQ(Bytes(pixels + 4, pixels + 8), (Bytes{0, 0, 0, 0}));
        }
    }
}

TEST(DadazuBitmapTest, ConvertToXBGRReplacesTheBlockOfOtherModes)
{
    // A padded bottom-up gray bitmap becomes top-down XBGR8 with rows of exactly 4 * width bytes.
    DadazuBitmap gray(3, 2, 8, dadazuModeMono8, true, false);
    putPixel(gray, 0, 0, {10});
    putPixel(gray, 1, 0, {20});
    putPixel(gray, 2, 0, {30});
    putPixel(gray, 0, 1, {40});
    putPixel(gray, 1, 1, {50});
    putPixel(gray, 2, 1, {255});
    std::memset(gray.getAlphaPtr(), 255, 6);
    // Byte 5 is pixel (2, 1), the white one, so premultiplying must turn it into 128 in all four
    // bytes while the opaque pixels keep their gray.
    gray.getAlphaPtr()[5] = 128;
    ASSERT_TRUE(gray.convertToXBGR(DadazuBitmap::conversionAlphaPremultiplied));
    EXPECT_EQ(gray.getMode(), dadazuModeXBGR8);
    // Three pixels of 4 bytes; the old pad of 8 would have given 16. The data pointer must be
    // fetched again after such a conversion, because the block has been replaced.
    EXPECT_EQ(gray.getRowSize(), 12);
    EXPECT_NE(gray.getAlphaPtr(), nullptr);
    const unsigned char *p = gray.getDataPtr();
    EXPECT_EQ(Bytes(p, p + 24), (Bytes{10, 10, 10, 255, 20, 20, 20, 255, 30,  30,  30,  255, //
                                       40, 40, 40, 255, 50, 50, 50, 255, 128, 128, 128, 128}));

    auto cmyk = cmykRow(dadazuModeCMYK8);
    ASSERT_TRUE(cmyk->convertToXBGR(DadazuBitmap::conversionOpaque));
    EXPECT_EQ(cmyk->getRowSize(), 4 * cmykCaseCount);
    for (int x = 0; x < cmykCaseCount; ++x) {
        const auto &want = cmykCases[x].rgb;
        // getPixel puts the channels back into RGB order, so the expected colour is not reversed
        // here. The plane's 128 must not show, since the conversion was opaque.
        EXPECT_EQ(pixelOf(*cmyk, x, 0, 4), (Bytes{want[0], want[1], want[2], 255}));
    }
}

TEST(DadazuBitmapTest, CopyKeepsLayoutPixelsAndAlpha)
{
    DadazuBitmap src(5, 3, 4, dadazuModeBGR8, true, false);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Every pixel carries its own coordinates, so a copy with shifted, swapped or reversed
            // rows differs somewhere.
            putPixel(src, x, y, {static_cast<unsigned char>(x), static_cast<unsigned char>(y), 7});
        }
    }
    for (int i = 0; i < 15; ++i) {
        src.getAlphaPtr()[i] = static_cast<unsigned char>(i);
    }
    auto copy = DadazuBitmap::copy(src);
    EXPECT_EQ(copy->getWidth(), 5);
    EXPECT_EQ(copy->getHeight(), 3);
    EXPECT_EQ(copy->getRowPad(), 4);
    EXPECT_EQ(copy->getRowSize(), src.getRowSize());
    EXPECT_EQ(copy->getMode(), dadazuModeBGR8);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(pixelOf(*copy, x, y, 3), pixelOf(src, x, y, 3));
            EXPECT_EQ(copy->getAlpha(x, y), src.getAlpha(x, y));
        }
    }

    // Once converted, the rows no longer follow the row pad; the copy still gets every pixel in place.
    ASSERT_TRUE(src.convertToXBGR());
    auto converted = DadazuBitmap::copy(src);
    // Positive, though the source began bottom-up: the conversion made it top-down, and the copy
    // follows the current layout and not the one first asked for.
    EXPECT_EQ(converted->getRowSize(), 20);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(pixelOf(*converted, x, y, 4), pixelOf(src, x, y, 4));
        }
    }

    DadazuBitmap plain(2, 2, 1, dadazuModeMono8, false);
    EXPECT_EQ(DadazuBitmap::copy(plain)->getAlphaPtr(), nullptr);
}

// Flattening leaves the alpha plane's 255 to its first reader: whichever way the plane is read, it holds the
// fill and nothing else changed; clearing rows for a new page drops the fill.
TEST(DadazuBitmapTest, AlphaFilledWhenReadReachesEveryReader)
{
    const auto filled = [] {
        auto bm = std::make_unique<DadazuBitmap>(5, 3, 4, dadazuModeXBGR8, true);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                putPixel(*bm, x, y, {static_cast<unsigned char>(x), static_cast<unsigned char>(y), 9, 255});
            }
        }
        // The stale 7 shows up in any reader that misses the fill. It is written before the fill
        // is requested because getAlphaPtr is itself a reader and would carry the fill out.
        std::memset(bm->getAlphaPtr(), 7, 15);
        bm->fillAlphaWhenRead(255);
        return bm;
    };
    const auto plane = [](const DadazuBitmap &bm) { return Bytes(bm.getAlphaPtr(), bm.getAlphaPtr() + 15); };
    const Bytes opaque(15, 255);
    // Readers return 15 bytes for the 5 × 3 plane so that one comparison serves them all; those
    // that see a single alpha value repeat it 15 times.
    struct Reader
    {
        const char *name;
        std::function<Bytes(DadazuBitmap &)> read;
    } readers[] = {
        {"plane", plane},
        {"one alpha", [](DadazuBitmap &bm) { return Bytes(15, bm.getAlpha(4, 2)); }},
        {"copy", [&](DadazuBitmap &bm) { return plane(*DadazuBitmap::copy(bm)); }},
        {"touched row",
         [&](DadazuBitmap &bm) {
             // Byte 4 is the last pixel of the touched row, already filled when the pointer comes
             // back. The empty result on a mismatch makes the comparison fail.
             const unsigned char *row = bm.touchAlphaRow(1);
             return row[4] == 255 ? plane(bm) : Bytes{};
         }},
        {"XBGR line",
         [](DadazuBitmap &bm) {
             Bytes line(20);
             bm.getXBGRLine(2, line.data(), DadazuBitmap::conversionAlpha);
             // Byte 19 is the fourth byte of the last pixel, which this conversion takes from the
             // alpha plane.
             return Bytes(15, line[19]);
         }},
        {"colour first",
         [&](DadazuBitmap &bm) {
             // Asking for the colour data first must not lose the fill that is still waiting.
             bm.getDataPtr();
             return plane(bm);
         }},
    };
    for (const Reader &r : readers) {
        // A new bitmap for each reader, because the first read uses up the postponed fill and
        // later readers would find the work done.
        const auto bm = filled();
        EXPECT_EQ(r.read(*bm), opaque) << r.name;
        // Read again from the bitmap itself, which matters most for the copy: the source must end
        // up filled as well as the duplicate.
        EXPECT_EQ(plane(*bm), opaque) << r.name;
        EXPECT_EQ(pixelOf(*bm, 3, 2, 4), (Bytes{9, 2, 3, 255})) << r.name;
    }

    const auto page = filled();
    // The 20 bytes are one row of colour, 5 pixels of 4 bytes, and the last argument is the alpha
    // to clear to. This newer request replaces the waiting 255, so the plane must read 0.
    page->clearRowsWhenTouched(Bytes(20, 255), 0);
    EXPECT_EQ(page->touchAlphaRow(0)[0], 0);
    EXPECT_EQ(plane(*page), Bytes(15, 0));

    // Rows left to be cleared are cleared before the fill.
    DadazuBitmap pending(5, 3, 4, dadazuModeXBGR8, true);
    pending.clearRowsWhenTouched(Bytes(20, 40), 0);
    // Here the order is reversed: the clear to alpha 0 is still waiting when the fill is
    // requested. It has to be carried out first, since running it later would overwrite the 255
    // with 0.
    pending.fillAlphaWhenRead(255);
    EXPECT_FALSE(pending.rowPending(1));
    EXPECT_EQ(pixelOf(pending, 4, 2, 4), (Bytes{40, 40, 40, 40}));
    EXPECT_EQ(plane(pending), opaque);
}

TEST(DadazuBitmapTest, TakeDataHandsOverTheBlock)
{
    DadazuBitmap bm(4, 4, 1, dadazuModeXBGR8, false);
    // The caller now owns the block and must release it with std::free; the bitmap is left without
    // data and behaves like one whose allocation was refused.
    unsigned char *block = bm.takeData();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(bm.getDataPtr(), nullptr);
    DadazuColor out = {3};
    bm.getPixel(0, 0, out);
    EXPECT_EQ(out[0], 3);
    std::free(block);
}

} // namespace
