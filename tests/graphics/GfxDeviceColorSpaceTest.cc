/*
 * Checks the device gray, RGB, RGBA and CMYK spaces against tables of fixed expected values.
 * Single colours go in as 65536-based comps through getGray, getRGB, getCMYK and getDeviceN, while
 * rows go in as packed bytes through the line converters, and the two paths are tested apart
 * because their rounding differs. Most tests call the spaces through GfxColorSpace pointers, so
 * that virtual dispatch is exercised too. Outputs usually start with marker values that a correct
 * result cannot contain, which exposes channels left unwritten or written by mistake.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/GfxDeviceColorSpace.h"
#include "tests/support/ErrorCapture.h"

namespace {

// The comp for 1.0; the two limits below serve as inputs far outside the range from 0 to one.
constexpr GfxColorComp one = 65536;
constexpr GfxColorComp compMax = std::numeric_limits<GfxColorComp>::max();
constexpr GfxColorComp compMin = std::numeric_limits<GfxColorComp>::min();

// Channels past the end of the list are 0, which lets a four-entry list describe a whole expected
// DeviceN colour. The list must not be longer than the array in GfxColor, as the copy has no bound
// of its own.
GfxColor colorOf(std::initializer_list<GfxColorComp> comps)
{
    GfxColor color;
    std::fill(std::begin(color.c), std::end(color.c), 0);
    std::copy(comps.begin(), comps.end(), color.c);
    return color;
}

// Owns one space of each kind. The case tables hold plain pointers to these members, so the object
// must be declared before the table and outlive it.
struct Spaces
{
    GfxDeviceGrayColorSpace gray;
    GfxDeviceRGBColorSpace rgb;
    GfxDeviceRGBAColorSpace rgba;
    GfxDeviceCMYKColorSpace cmyk;
};

TEST(GfxDeviceColorSpace, KindsCountsDefaultsAndFlags)
{
    Spaces s;
    struct Case
    {
        GfxColorSpace *space;
        GfxColorSpaceKind kind;
        int components;
        // Its length decides how many channels are compared after getDefaultColor.
        std::vector<GfxColorComp> defaultColor;
        // False for CMYK alone, which has no gray row converter of its own.
        bool grayLine;
    };
    const Case cases[] = {
        {&s.gray, csDeviceGray, 1, {0}, true},
        {&s.rgb, csDeviceRGB, 3, {0, 0, 0}, true},
        {&s.rgba, csDeviceRGBA, 4, {0, 0, 0, 77}, true}, // the fourth entry is not written
        {&s.cmyk, csDeviceCMYK, 4, {0, 0, 0, one}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(GfxColorSpace::getColorSpaceModeName(c.kind));
        EXPECT_EQ(c.space->getKind(), c.kind);
        EXPECT_EQ(c.space->getComponentCount(), c.components);
        // Preset to 77 so that a default of 0 has to be written to pass, and so that the alpha
        // channel of RGBA can be seen to keep its old value.
        GfxColor color = colorOf({77, 77, 77, 77});
        c.space->getDefaultColor(&color);
        EXPECT_EQ(std::vector<GfxColorComp>(color.c, color.c + c.defaultColor.size()), c.defaultColor);
        EXPECT_EQ(c.space->useGetGrayLine(), c.grayLine);
        EXPECT_TRUE(c.space->useGetRGBLine());
        EXPECT_TRUE(c.space->useGetCMYKLine());
        EXPECT_TRUE(c.space->useGetDeviceNLine());
        EXPECT_EQ(c.space->getOverprintMask(), 0x0fu);
        EXPECT_TRUE(c.space->getMapping().empty());
        EXPECT_FALSE(c.space->isNonMarkingSpace());

        // A null spot list must be accepted, and the mapping and overprint mask must stay as they
        // were.
        c.space->createMapping(nullptr, 4);
        EXPECT_TRUE(c.space->getMapping().empty());
        EXPECT_EQ(c.space->getOverprintMask(), 0x0fu);

        std::unique_ptr<GfxColorSpace> copy = c.space->copy();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getKind(), c.kind);
        // The copy has to be a separate object, since the caller owns it through the unique_ptr
        // while the source remains in use.
        EXPECT_NE(copy.get(), c.space);
    }
}

// useGetGrayLine returns false for this space, and calling the converter regardless ends in the
// base class version, which reports an error and leaves the output byte at 9.
TEST(GfxDeviceColorSpace, GrayRowOfCMYKIsNotImplemented)
{
    GfxDeviceCMYKColorSpace cmyk;
    const unsigned char in[4] = {0, 0, 0, 0};
    unsigned char out[1] = {9};
    testsupport::ErrorCapture capture;
    cmyk.getGrayLine(in, out, 1);
    EXPECT_EQ(capture.formatted(), std::vector<std::string>{"7 -1 GfxColorSpace::getGrayLine this should not happen"});
    EXPECT_EQ(out[0], 9);
}

// Gray results are rounded: red gives 0.3 × 65536 = 19660.8, stored as 19661. RGB results of the
// CMYK cube are truncated: the blue of pure black ink is 0.1255 × 65536 = 8224.77, stored as 8224.
// Changing either to match the other would break these values.
TEST(GfxDeviceColorSpace, SingleColourConversions)
{
    Spaces s;
    struct Case
    {
        const char *what;
        GfxColorSpace *space;
        GfxColor in;
        GfxGray gray;
        GfxRGB rgb;
        GfxCMYK cmyk;
    };
    // The out-of-range rows fix where clamping happens. For RGB, getGray weighs the raw comps and
    // clamps the sum: the hugely negative green outweighs red and blue, so the gray is 0 although
    // getRGB, clamping each channel, gives magenta. The saturated CMYK row behaves alike: its raw
    // weighted ink sum is far below zero, so the gray is one, where inks clamped to 1, 0, 1, 0
    // would give 0.59. The cube also takes raw inks and clamps only its result, while getCMYK
    // clamps each ink.
    const Case cases[] = {
        {"gray black", &s.gray, colorOf({0}), 0, {0, 0, 0}, {0, 0, 0, one}},
        {"gray white", &s.gray, colorOf({one}), one, {one, one, one}, {0, 0, 0, 0}},
        {"gray 1.5", &s.gray, colorOf({98304}), one, {one, one, one}, {0, 0, 0, 0}},
        {"gray -0.5", &s.gray, colorOf({-32768}), 0, {0, 0, 0}, {0, 0, 0, one}},
        {"gray saturated high", &s.gray, colorOf({compMax}), one, {one, one, one}, {0, 0, 0, 0}},
        {"gray saturated low", &s.gray, colorOf({compMin}), 0, {0, 0, 0}, {0, 0, 0, one}},
        {"rgb white", &s.rgb, colorOf({one, one, one}), one, {one, one, one}, {0, 0, 0, 0}},
        {"rgb black", &s.rgb, colorOf({0, 0, 0}), 0, {0, 0, 0}, {0, 0, 0, one}},
        {"rgb red", &s.rgb, colorOf({one, 0, 0}), 19661, {one, 0, 0}, {0, one, one, 0}},
        {"rgb out of range", &s.rgb, colorOf({compMax, compMin, 2 * one}), 0, {one, 0, one}, {0, one, 0, 0}},
        {"rgba red, alpha ignored", &s.rgba, colorOf({one, 0, 0, 12345}), 19661, {one, 0, 0}, {0, one, one, 0}},
        {"cmyk white", &s.cmyk, colorOf({0, 0, 0, 0}), one, {one, one, one}, {0, 0, 0, 0}},
        {"cmyk black ink", &s.cmyk, colorOf({0, 0, 0, one}), 0, {8998, 7969, 8224}, {0, 0, 0, one}},
        {"cmyk all inks", &s.cmyk, colorOf({one, one, one, one}), 0, {0, 0, 0}, {one, one, one, one}},
        {"cmyk cyan", &s.cmyk, colorOf({one, 0, 0, 0}), 45875, {0, 44459, 61426}, {one, 0, 0, 0}},
        {"cmyk mixed",
         &s.cmyk,
         colorOf({32768, 16384, 8192, 4096}),
         41042,
         {31844, 40321, 48207},
         {32768, 16384, 8192, 4096}},
        {"cmyk saturated",
         &s.cmyk,
         colorOf({compMax, compMin, compMax, compMin}),
         one,
         {0, one, one},
         {one, 0, one, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // No expected value is negative, so a field that a conversion forgets to set cannot match
        // by chance.
        GfxGray gray = -1;
        GfxRGB rgb = {-1, -1, -1};
        GfxCMYK cmyk = {-1, -1, -1, -1};
        c.space->getGray(&c.in, &gray);
        c.space->getRGB(&c.in, &rgb);
        c.space->getCMYK(&c.in, &cmyk);
        EXPECT_EQ(gray, c.gray);
        EXPECT_EQ(std::vector<GfxColorComp>({rgb.r, rgb.g, rgb.b}),
                  std::vector<GfxColorComp>({c.rgb.r, c.rgb.g, c.rgb.b}));
        EXPECT_EQ(std::vector<GfxColorComp>({cmyk.c, cmyk.m, cmyk.y, cmyk.k}),
                  std::vector<GfxColorComp>({c.cmyk.c, c.cmyk.m, c.cmyk.y, c.cmyk.k}));

        // DeviceN: the process channels of the CMYK result (or the clamped inks), every other channel 0.
        GfxColor deviceN = colorOf({7, 7, 7, 7, 7, 7, 7, 7});
        // colorOf has zeroed the channels beyond its list, and 0 is also what is expected there.
        // Overwriting the whole array with 7 makes getDeviceN prove that it clears them.
        std::fill(std::begin(deviceN.c), std::end(deviceN.c), 7);
        c.space->getDeviceN(&c.in, &deviceN);
        GfxColor expected = colorOf({c.cmyk.c, c.cmyk.m, c.cmyk.y, c.cmyk.k});
        EXPECT_TRUE(std::equal(std::begin(deviceN.c), std::end(deviceN.c), std::begin(expected.c)));
    }
}

// The row form of the CMYK cube truncates 255 × value. Expected values of the interior points (here and in
// SingleColourConversions) were computed with Python's double arithmetic from the corner table.
TEST(GfxDeviceColorSpace, CMYKCubeCornersSingleAndRow)
{
    GfxDeviceCMYKColorSpace cmyk;
    struct Case
    {
        std::array<unsigned char, 4> bytes;
        std::array<unsigned char, 3> row;
    };
    // Full cyan shows the truncation: its green is 255 × 0.6784 = 172.99 and gives 172, not 173.
    // The last entry, with all four inks at 128, lies near the middle of the cube, so all sixteen
    // corners contribute to it.
    const Case cases[] = {
        {{0, 0, 0, 0}, {255, 255, 255}},    {{0, 0, 0, 255}, {35, 31, 32}},  {{255, 0, 0, 0}, {0, 172, 239}},
        {{0, 255, 0, 0}, {236, 0, 139}},    {{0, 0, 255, 0}, {255, 241, 0}}, {{255, 255, 255, 255}, {0, 0, 0}},
        {{255, 255, 255, 0}, {54, 54, 56}}, {{255, 255, 0, 255}, {0, 0, 1}}, {{128, 128, 128, 128}, {75, 65, 63}},
    };
    for (const Case &c : cases) {
        const std::string trace = std::to_string(c.bytes[0]) + " " + std::to_string(c.bytes[1]) + " " +
                                  std::to_string(c.bytes[2]) + " " + std::to_string(c.bytes[3]);
        SCOPED_TRACE(trace);
        unsigned int word = 0;
        unsigned char rgb[3];
        unsigned char rgbx[4];
        cmyk.getRGBLine(c.bytes.data(), &word, 1);
        cmyk.getRGBLine(c.bytes.data(), rgb, 1);
        cmyk.getRGBXLine(c.bytes.data(), rgbx, 1);
        // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte must be 0,
        // unlike the fourth byte of the RGBX form, which is 255.
        EXPECT_EQ(word, (unsigned(c.row[0]) << 16) + (unsigned(c.row[1]) << 8) + c.row[2]);
        EXPECT_EQ(std::vector<unsigned char>(rgb, rgb + 3), std::vector<unsigned char>(c.row.begin(), c.row.end()));
        EXPECT_EQ(std::vector<unsigned char>(rgbx, rgbx + 4),
                  std::vector<unsigned char>({c.row[0], c.row[1], c.row[2], 255}));
    }
}

// Every row converter of the gray and RGB spaces on a few pixels, RGBA with its alpha byte stepped over.
TEST(GfxDeviceColorSpace, GrayAndRGBRows)
{
    Spaces s;
    struct Case
    {
        const char *what;
        GfxColorSpace *space;
        std::vector<unsigned char> in;
        std::vector<unsigned char> gray;
        std::vector<unsigned int> words;
        std::vector<unsigned char> cmyk;
    };
    // For the pixel 10, 200, 30 the gray row computes (10 × 19595 + 200 × 38469 + 30 × 7472) >> 16
    // = 123, dropping a fraction of 0.8. Its CMYK starts from the complements 245, 55, 225; the
    // smallest, 55, becomes black and is taken off the others, leaving 190, 0, 170, 55. The RGBA
    // row repeats the RGB pixels with an alpha of 9 inserted, so its results must be identical.
    const Case cases[] = {
        {"gray",
         &s.gray,
         {0, 128, 255},
         {0, 128, 255},
         {0, 0x808080, 0xffffff},
         {0, 0, 0, 255, 0, 0, 0, 127, 0, 0, 0, 0}},
        {"rgb",
         &s.rgb,
         {255, 0, 0, 255, 255, 255, 0, 0, 0, 10, 200, 30},
         {76, 255, 0, 123},
         {0xff0000, 0xffffff, 0, 0x0ac81e},
         {0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 190, 0, 170, 55}},
        {"rgba",
         &s.rgba,
         {255, 0, 0, 9, 255, 255, 255, 9, 0, 0, 0, 9, 10, 200, 30, 9},
         {76, 255, 0, 123},
         {0xff0000, 0xffffff, 0, 0x0ac81e},
         {0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 190, 0, 170, 55}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Taken from the words, which have one entry per pixel, because the input size depends on
        // the component count of the space.
        const int n = static_cast<int>(c.words.size());
        std::vector<unsigned char> gray(n), rgb(3 * n), rgbx(4 * n), cmyk(4 * n), deviceN(8 * n);
        std::vector<unsigned int> words(n);
        c.space->getGrayLine(c.in.data(), gray.data(), n);
        c.space->getRGBLine(c.in.data(), words.data(), n);
        c.space->getRGBLine(c.in.data(), rgb.data(), n);
        c.space->getRGBXLine(c.in.data(), rgbx.data(), n);
        c.space->getCMYKLine(c.in.data(), cmyk.data(), n);
        c.space->getDeviceNLine(c.in.data(), deviceN.data(), n);
        EXPECT_EQ(gray, c.gray);
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(cmyk, c.cmyk);
        for (int i = 0; i < n; ++i) {
            // The byte forms have no table of their own; their expected values are unpacked from
            // the word of the same pixel.
            const unsigned char r = c.words[i] >> 16, g = c.words[i] >> 8 & 0xff, b = c.words[i] & 0xff;
            EXPECT_EQ(std::vector<unsigned char>(rgb.begin() + 3 * i, rgb.begin() + 3 * i + 3),
                      std::vector<unsigned char>({r, g, b}));
            EXPECT_EQ(std::vector<unsigned char>(rgbx.begin() + 4 * i, rgbx.begin() + 4 * i + 4),
                      std::vector<unsigned char>({r, g, b, 255}));
            std::vector<unsigned char> expectedN(c.cmyk.begin() + 4 * i, c.cmyk.begin() + 4 * i + 4);
            // Extends the four CMYK bytes to the eight channels of a DeviceN pixel, with the added
            // ones 0.
            expectedN.resize(8, 0);
            EXPECT_EQ(std::vector<unsigned char>(deviceN.begin() + 8 * i, deviceN.begin() + 8 * i + 8), expectedN);
        }
    }
}

TEST(GfxDeviceColorSpace, CMYKRowsCopyTheInks)
{
    GfxDeviceCMYKColorSpace cmyk;
    const unsigned char in[8] = {1, 2, 3, 4, 250, 251, 252, 253};
    unsigned char out[8], deviceN[16];
    // Four of the eight bytes in each pixel must become 0, and the marker shows whether they are
    // really written.
    std::fill(std::begin(deviceN), std::end(deviceN), 0xAA);
    cmyk.getCMYKLine(in, out, 2);
    cmyk.getDeviceNLine(in, deviceN, 2);
    EXPECT_TRUE(std::equal(in, in + 8, out));
    const unsigned char expectedN[16] = {1, 2, 3, 4, 0, 0, 0, 0, 250, 251, 252, 253, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(deviceN, deviceN + 16, expectedN));
}

// The input pointer is null, so a converter must test the length before reading anything. A length
// of -1 has to count as empty too, which a loop testing for inequality with zero would not do.
TEST(GfxDeviceColorSpace, RowsOfNoPixelsWriteNothing)
{
    Spaces s;
    GfxColorSpace *spaces[] = {&s.gray, &s.rgb, &s.rgba, &s.cmyk};
    // Holds one pixel of the widest form, so a stray write of a single pixel would change the
    // marker without leaving the array.
    unsigned char bytes[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    unsigned int word = 0xAAAAAAAA;
    for (GfxColorSpace *space : spaces) {
        for (int length : {0, -1}) {
            // Skips CMYK, whose gray row call would only report an error.
            if (space->useGetGrayLine()) {
                space->getGrayLine(nullptr, bytes, length);
            }
            space->getRGBLine(nullptr, &word, length);
            space->getRGBLine(nullptr, bytes, length);
            space->getRGBXLine(nullptr, bytes, length);
            space->getCMYKLine(nullptr, bytes, length);
            space->getDeviceNLine(nullptr, bytes, length);
        }
    }
    EXPECT_EQ(word, 0xAAAAAAAAu);
    EXPECT_TRUE(std::all_of(std::begin(bytes), std::end(bytes), [](unsigned char b) { return b == 0xAA; }));
}

// Input bytes are R, G, B, A and the output word has alpha on top, copied unscaled. Each colour is
// multiplied by alpha and shifted right by 8, so opaque white gives 255 × 255 / 256 = 254, or FE,
// rather than 255. In the third pixel alpha 128 turns 255 into 127 (7F) and 128 into 64 (40), and
// in the second alpha 0 clears the whole word.
TEST(GfxDeviceColorSpace, ARGBPremultipliedLineDividesBy256)
{
    const unsigned char in[] = {255, 255, 255, 255, 200, 100, 50, 0, 255, 128, 0, 128, 10, 20, 30, 255};
    unsigned int out[4];
    GfxDeviceRGBAColorSpace::getARGBPremultipliedLine(in, out, 4);
    EXPECT_EQ(out[0], 0xFFFEFEFEu);
    EXPECT_EQ(out[1], 0u);
    EXPECT_EQ(out[2], 0x807F4000u);
    EXPECT_EQ(out[3], 0xFF09131Du);
}

} // namespace
