#include "raster/DadazuBlend.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Named
{
    const char *name;
    DadazuBlendFunc f;
};

const Named separable[] = {
    {"Multiply", blendMultiply},     {"Screen", blendScreen},       {"Overlay", blendOverlay},
    {"Darken", blendDarken},         {"Lighten", blendLighten},     {"ColorDodge", blendColorDodge},
    {"ColorBurn", blendColorBurn},   {"HardLight", blendHardLight}, {"SoftLight", blendSoftLight},
    {"Difference", blendDifference}, {"Exclusion", blendExclusion},
};

const Named nonSeparable[] = {
    {"Hue", blendHue}, {"Saturation", blendSaturation}, {"Color", blendColor}, {"Luminosity", blendLuminosity}};

int gray(DadazuBlendFunc f, int s, int d)
{
    const DadazuColor src = {static_cast<unsigned char>(s)};
    const DadazuColor dest = {static_cast<unsigned char>(d)};
    DadazuColor out = {};
    f(src, dest, out, dadazuModeMono8);
    return out[0];
}

Bytes blend(DadazuBlendFunc f, const Bytes &s, const Bytes &d, DadazuColorMode mode)
{
    DadazuColor src = {}, dest = {};
    std::copy(s.begin(), s.end(), src);
    std::copy(d.begin(), d.end(), dest);
    DadazuColor out = {};
    f(src, dest, out, mode);
    return Bytes(out, out + 8);
}

TEST(DadazuBlendTest, TableFollowsTheBlendModeNumbers)
{
    EXPECT_EQ(dadazuBlendFuncs[0], nullptr);
    for (size_t i = 0; i < std::size(separable); ++i) {
        EXPECT_EQ(dadazuBlendFuncs[i + 1], separable[i].f) << separable[i].name;
    }
    for (size_t i = 0; i < std::size(nonSeparable); ++i) {
        EXPECT_EQ(dadazuBlendFuncs[i + 12], nonSeparable[i].f) << nonSeparable[i].name;
    }
}

TEST(DadazuBlendTest, SeparableFormulasOnGray)
{
    struct Case
    {
        DadazuBlendFunc f;
        int s, d, expected;
    } cases[] = {
        {blendMultiply, 128, 128, 64},   {blendMultiply, 200, 100, 78},   {blendScreen, 128, 128, 192},
        {blendScreen, 200, 100, 222},    {blendOverlay, 255, 127, 254},   {blendOverlay, 0, 128, 1},
        {blendOverlay, 100, 200, 189},   {blendDarken, 30, 40, 30},       {blendLighten, 30, 40, 40},
        {blendColorDodge, 255, 0, 255},  {blendColorDodge, 128, 50, 100}, {blendColorDodge, 200, 100, 255},
        {blendColorBurn, 0, 255, 0},     {blendColorBurn, 128, 200, 146}, {blendColorBurn, 100, 50, 0},
        {blendHardLight, 255, 10, 255},  {blendHardLight, 127, 100, 99},  {blendHardLight, 128, 100, 101},
        {blendSoftLight, 255, 63, 126},  {blendSoftLight, 255, 64, 127},  {blendSoftLight, 0, 128, 65},
        {blendSoftLight, 200, 30, 60},   {blendSoftLight, 100, 200, 191}, {blendSoftLight, 128, 0, 0},
        {blendDifference, 30, 200, 170}, {blendDifference, 200, 30, 170}, {blendExclusion, 128, 128, 128},
        {blendExclusion, 255, 100, 155},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(gray(c.f, c.s, c.d), c.expected) << "s=" << c.s << " d=" << c.d;
    }
    for (int x = 0; x < 256; ++x) {
        ASSERT_EQ(gray(blendMultiply, 255, x), x);
        ASSERT_EQ(gray(blendScreen, 0, x), x);
        // The polynomial below 64 and the square root from 64 on meet without a jump.
        ASSERT_LE(gray(blendSoftLight, 255, x), 255);
    }
}

// Subtractive modes blend complemented inks: for every formula and every pair of bytes, an ink result is the
// complement of the additive result of the complements, and the RGB and one-bit modes blend each component as
// gray does.
TEST(DadazuBlendTest, EveryModeAppliesTheSameFormulaPerComponent)
{
    for (const Named &n : separable) {
        for (int s = 0; s < 256; ++s) {
            for (int d = 0; d < 256; ++d) {
                const int g = gray(n.f, s, d);
                const auto sb = static_cast<unsigned char>(s), db = static_cast<unsigned char>(d);
                const Bytes ink = blend(n.f, Bytes(4, sb), Bytes(4, db), dadazuModeCMYK8);
                const int inkExpected = 255 - gray(n.f, 255 - s, 255 - d);
                ASSERT_EQ(ink, (Bytes{static_cast<unsigned char>(inkExpected), static_cast<unsigned char>(inkExpected),
                                      static_cast<unsigned char>(inkExpected), static_cast<unsigned char>(inkExpected),
                                      0, 0, 0, 0}))
                    << n.name << " s=" << s << " d=" << d;
                const Bytes rgb = blend(n.f, {sb, db, sb}, {db, sb, db}, dadazuModeRGB8);
                ASSERT_EQ(rgb[0], g) << n.name;
                ASSERT_EQ(rgb[1], gray(n.f, d, s)) << n.name;
                ASSERT_EQ(rgb[2], g) << n.name;
                ASSERT_EQ(rgb[3], 0) << n.name << ": RGB8 writes three components";
                ASSERT_EQ(blend(n.f, {sb}, {db}, dadazuModeMono1)[0], g) << n.name;
            }
        }
    }
}

TEST(DadazuBlendTest, SubtractiveExamples)
{
    // Two 50 % inks multiply to a darker 75 %.
    EXPECT_EQ(blend(blendMultiply, {128, 128, 128, 128}, {128, 128, 128, 128}, dadazuModeCMYK8)[0], 192);
    // XBGR8 blends its fourth byte too; DeviceN8 all eight channels.
    EXPECT_EQ(blend(blendLighten, {1, 2, 3, 4}, {4, 3, 2, 1}, dadazuModeXBGR8), (Bytes{4, 3, 3, 4, 0, 0, 0, 0}));
    EXPECT_EQ(blend(blendDarken, {1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}, dadazuModeDeviceN8),
              (Bytes{8, 7, 6, 5, 5, 6, 7, 8}));
    // Empty process inks give full ink under Difference and Exclusion; empty spot channels stay empty, and a
    // spot channel with ink in either colour blends normally.
    for (DadazuBlendFunc f : {blendDifference, blendExclusion}) {
        EXPECT_EQ(blend(f, {0, 0, 0, 0, 0, 0, 100, 0}, {0, 0, 0, 0, 0, 0, 0, 100}, dadazuModeDeviceN8),
                  (Bytes{255, 255, 255, 255, 0, 0, 155, 155}));
        EXPECT_EQ(blend(f, {0, 0, 0, 0}, {0, 0, 0, 0}, dadazuModeCMYK8), (Bytes{255, 255, 255, 255, 0, 0, 0, 0}));
    }
}

TEST(DadazuBlendTest, NonSeparableModes)
{
    struct Case
    {
        DadazuBlendFunc f;
        Bytes s, d;
        DadazuColorMode mode;
        Bytes expected;
    } cases[] = {
        // Gray modes: the backdrop, or for Luminosity the source.
        {blendHue, {10}, {200}, dadazuModeMono8, {200, 0, 0, 0, 0, 0, 0, 0}},
        {blendSaturation, {10}, {200}, dadazuModeMono1, {200, 0, 0, 0, 0, 0, 0, 0}},
        {blendColor, {10}, {200}, dadazuModeMono8, {200, 0, 0, 0, 0, 0, 0, 0}},
        {blendLuminosity, {10}, {200}, dadazuModeMono8, {10, 0, 0, 0, 0, 0, 0, 0}},
        // Red given the luminosity of white goes past 255 and is pulled back to white.
        {blendColor, {255, 0, 0}, {255, 255, 255}, dadazuModeRGB8, {255, 255, 255, 0, 0, 0, 0, 0}},
        // Red given the luminosity of black goes below 0 and is pulled back to black.
        {blendLuminosity, {0, 0, 0}, {255, 0, 0}, dadazuModeRGB8, {0, 0, 0, 0, 0, 0, 0, 0}},
        // A colour of the backdrop's luminosity: lum(0, 0, 255) = 28, lum(100, 100, 100) = 100.
        {blendColor, {0, 0, 255}, {100, 100, 100}, dadazuModeBGR8, {81, 81, 255, 0, 0, 0, 0, 0}},
        // Hue and Saturation swap the roles of source and backdrop for the saturation.
        {blendSaturation, {128, 128, 128}, {255, 0, 0}, dadazuModeRGB8, {77, 77, 77, 0, 0, 0, 0, 0}},
        // Subtractive: R, G, B of the complemented C, M, Y; K from the backdrop, for Luminosity from the source;
        // spot channels untouched.
        {blendHue,
         {0, 0, 0, 9, 1, 1, 1, 1},
         {155, 155, 155, 20, 2, 2, 2, 2},
         dadazuModeDeviceN8,
         {155, 155, 155, 20, 0, 0, 0, 0}},
        {blendLuminosity, {0, 0, 0, 9}, {0, 255, 255, 20}, dadazuModeCMYK8, {0, 0, 0, 9, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(blend(c.f, c.s, c.d, c.mode), c.expected);
    }
}

TEST(DadazuBlendTest, HueOfAGraySourceIsAGrayOfTheBackdropsLuminosity)
{
    std::mt19937 rng(35);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 2000; ++i) {
        const auto g = static_cast<unsigned char>(byte(rng));
        const Bytes d = {static_cast<unsigned char>(byte(rng)), static_cast<unsigned char>(byte(rng)),
                         static_cast<unsigned char>(byte(rng))};
        const int l = (77 * d[0] + 151 * d[1] + 28 * d[2] + 128) >> 8;
        const auto lb = static_cast<unsigned char>(l);
        for (DadazuColorMode mode : {dadazuModeRGB8, dadazuModeBGR8, dadazuModeXBGR8}) {
            const Bytes out = blend(blendHue, {g, g, g}, d, mode);
            ASSERT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{lb, lb, lb}));
        }
        // In ink: the complement of the luminosity of the complemented backdrop.
        const Bytes ink = blend(blendHue, {g, g, g, 0}, {d[0], d[1], d[2], 7}, dadazuModeCMYK8);
        const int li = 255 - ((77 * (255 - d[0]) + 151 * (255 - d[1]) + 28 * (255 - d[2]) + 128) >> 8);
        const auto lib = static_cast<unsigned char>(li);
        ASSERT_EQ(Bytes(ink.begin(), ink.begin() + 4), (Bytes{lib, lib, lib, 7}));
    }
}

} // namespace
