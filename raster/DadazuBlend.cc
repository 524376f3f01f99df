/*
 * Blends a source colour with a backdrop colour, one pixel per call, in integer arithmetic. The
 * separable modes run one small formula struct over each component through blendSeparable; the
 * non-separable ones treat the colour as an additive triple and recombine its hue, saturation and
 * luminosity with setSat and setLum. Both paths complement inks on the way in and again on the way
 * out, so the formulas deal with additive values alone. The table at the end gives each function
 * its blend-mode number.
 */
#include "raster/DadazuBlend.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The bytes a blend function reads and writes per pixel; a Mono1 colour is one gray byte.
int blendComps(DadazuColorMode cm)
{
    // Mono1 is set apart so that the component loop runs exactly once for it, whatever its storage
    // size per pixel.
    return cm == dadazuModeMono1 ? 1 : dadazuBytesPerPixel(cm);
}

bool isSubtractive(DadazuColorMode cm)
{
    return cm == dadazuModeCMYK8 || cm == dadazuModeDeviceN8;
}

// Integer square roots of 255 × d, the soft-light curve from d = 64 on: exactly (int) sqrt(255 d), without a
// floating-point square root per pixel.
constexpr std::array<unsigned char, 256> makeSoftLightRoots()
{
    std::array<unsigned char, 256> t{};
    // r carries over from one d to the next because the roots never decrease. For d = 64 the
    // product is 16320: 127² = 16129 fits and 128² = 16384 does not, so the entry is 127. The last
    // entry is 255, so every root fits a byte.
    int r = 0;
    for (int d = 0; d < 256; ++d) {
        while ((r + 1) * (r + 1) <= 255 * d) {
            ++r;
        }
        t[d] = static_cast<unsigned char>(r);
    }
    return t;
}
constexpr std::array<unsigned char, 256> softLightRoots = makeSoftLightRoots();

// The separable formulas on additive values s (source) and d (backdrop); products come before divisions.
struct Multiply
{
    static int f(int s, int d) { return s * d / 255; }
};
struct Screen
{
    // The sum less the product, which cannot exceed 255: s = 128 and d = 200 give 328 - 100 = 228.
    static int f(int s, int d) { return d + s - s * d / 255; }
};
// HardLight with s and d exchanged: here the backdrop decides between the multiplying and the
// screening half.
struct Overlay
{
    static int f(int s, int d) { return d >= 128 ? 255 - 2 * (255 - d) * (255 - s) / 255 : 2 * s * d / 255; }
};
struct Darken
{
    static int f(int s, int d) { return std::min(s, d); }
};
struct Lighten
{
    static int f(int s, int d) { return std::max(s, d); }
};
struct ColorDodge
{
    // The test for s = 255 avoids a zero divisor and gives 255 even on a black backdrop. Otherwise
    // s = 128, d = 100 gives 25500 / 127 = 200, and larger quotients are capped.
    static int f(int s, int d) { return s == 255 ? 255 : std::min(255, d * 255 / (255 - s)); }
};
struct ColorBurn
{
    static int f(int s, int d)
    {
        // Zero would be the divisor below; the result is 0 even on a white backdrop.
        if (s == 0) {
            return 0;
        }
        // s = 128, d = 200 gives 55 * 255 / 128 = 109 and so 146. A quotient above 255 would make
        // the result negative, hence the cut to 0.
        const int x = (255 - d) * 255 / s;
        return x <= 255 ? 255 - x : 0;
    }
};
struct HardLight
{
    static int f(int s, int d) { return s >= 128 ? 255 - 2 * (255 - s) * (255 - d) / 255 : 2 * s * d / 255; }
};
struct SoftLight
{
    static int f(int s, int d)
    {
        if (s >= 128) {
            // x is the lightest value the backdrop can reach, at s = 255. The polynomial covers
            // the dark end and meets the root table closely: d = 63 gives 126, and the table
            // starts with 127 at d = 64.
            const int x = d < 64 ? (((16 * d - 3060) * d / 255 + 1020) * d / 255) : softLightRoots[d];
            return d + (x - d) * (2 * s - 255) / 255;
        }
        // Darkens by a share that grows as s falls. For d = 100, s = 0 the product 155 * 100 * 255
        // over 65025 is 60, leaving 40. The divisor is 255 squared, applied once so that rounding
        // happens once.
        return d - (255 - d) * d * (255 - 2 * s) / 65025;
    }
};
struct Difference
{
    static int f(int s, int d) { return std::abs(d - s); }
};
struct Exclusion
{
    static int f(int s, int d) { return d + s - 2 * s * d / 255; }
};

// Formula::f must return 0 to 255 for byte inputs, since the casts here would wrap anything else.
// Components are independent of one another, spot channels included.
template <typename Formula>
void blendSeparable(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm)
{
    const int n = blendComps(cm);
    if (isSubtractive(cm)) {
        for (int i = 0; i < n; ++i) {
            // Multiply on inks 127 and 55 works on 128 and 200, gets 100 and stores ink 155, which
            // is darker than either input.
            blend[i] = static_cast<unsigned char>(255 - Formula::f(255 - src[i], 255 - dest[i]));
        }
    } else {
        for (int i = 0; i < n; ++i) {
            blend[i] = static_cast<unsigned char>(Formula::f(src[i], dest[i]));
        }
    }
}

// Difference and Exclusion of two empty inks are full ink after complementing; on a spot channel that would
// paint a separation nobody asked for, so two empty spots stay empty.
void keepEmptySpotsEmpty(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm)
{
    // Spot channels are blended by blendSeparable only in DeviceN8, so other modes have nothing to
    // put right.
    if (cm != dadazuModeDeviceN8) {
        return;
    }
    for (int i = 4; i < 8; ++i) {
        // src and dest are read again after blend has been written, so blend must not share
        // storage with them. A spot with ink on either side keeps its blended value.
        if (src[i] == 0 && dest[i] == 0) {
            blend[i] = 0;
        }
    }
}

// Signed ints rather than bytes, because setLum passes through values below 0 and above 255.
struct Rgb
{
    int r, g, b;
};

// The weights add up to 256, so a gray (v, v, v) has luminosity v, and adding a constant to all
// three components moves the luminosity by exactly that constant. setLum depends on this.
int lum(Rgb c)
{
    // Negative sums shift arithmetically (C++20), as the luminosity of an out-of-range colour must.
    return (77 * c.r + 151 * c.g + 28 * c.b + 128) >> 8;
}

int sat(Rgb c)
{
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}

int clampByte(int v)
{
    return std::clamp(v, 0, 255);
}

// A zero divisor gives a zero quotient.
int divOrZero(int a, int b)
{
    return b == 0 ? 0 : a / b;
}

// Stretches the components so that the smallest becomes 0 and the largest s, with the middle one
// in proportion. Working through pointers keeps each value in its own channel: (200, 100, 50) with
// s = 90 becomes (90, 30, 0).
Rgb setSat(Rgb c, int s)
{
    int *comp[3] = {&c.r, &c.g, &c.b};
    // Sort pointers by value: comp[0] the smallest, comp[2] the largest. Equal components give the same result
    // whichever is taken as larger.
    if (*comp[0] > *comp[1]) {
        std::swap(comp[0], comp[1]);
    }
    if (*comp[1] > *comp[2]) {
        std::swap(comp[1], comp[2]);
    }
    if (*comp[0] > *comp[1]) {
        std::swap(comp[0], comp[1]);
    }
    const int mn = *comp[0], mid = *comp[1], mx = *comp[2];
    // A gray has no hue to stretch and would divide by zero. Black is returned, which setLum then
    // turns into a gray of the wanted luminosity.
    if (mx == mn) {
        return {0, 0, 0};
    }
    *comp[1] = clampByte((mid - mn) * s / (mx - mn));
    *comp[2] = s;
    *comp[0] = 0;
    return c;
}

// Shifts all components equally to reach luminosity l, then pulls them towards that luminosity if
// one leaves the byte range. Red (255, 0, 0) set to 200 shifts by 123 to (378, 123, 123) and is
// compressed to (255, 177, 177), still of luminosity 200.
Rgb setLum(Rgb c, int l)
{
    const int delta = l - lum(c);
    Rgb t{c.r + delta, c.g + delta, c.b + delta};
    const int lt = lum(t);
    const int mn = std::min({t.r, t.g, t.b});
    const int mx = std::max({t.r, t.g, t.b});
    // Only one end can be out of range, since the components of every colour passed in lie at most
    // 255 apart and the shift keeps that distance.
    auto scale = [&](int v) {
        if (mn < 0) {
            return lt + divOrZero((v - lt) * lt, lt - mn);
        }
        if (mx > 255) {
            return lt + divOrZero((v - lt) * (255 - lt), mx - lt);
        }
        return v;
    };
    return {clampByte(scale(t.r)), clampByte(scale(t.g)), clampByte(scale(t.b))};
}

// setLum has to come last, because setSat changes the luminosity.
Rgb hue(Rgb s, Rgb d)
{
    return setLum(setSat(s, sat(d)), lum(d));
}

// The backdrop keeps its hue and takes the source's saturation; a gray backdrop stays gray.
Rgb saturation(Rgb s, Rgb d)
{
    return setLum(setSat(d, sat(s)), lum(d));
}

Rgb color(Rgb s, Rgb d)
{
    return setLum(s, lum(d));
}

Rgb luminosity(Rgb s, Rgb d)
{
    return setLum(d, lum(s));
}

// The non-separable modes work on R, G, B: gray takes the backdrop (the source for Luminosity), subtractive
// modes blend the complemented C, M, Y and take K from the backdrop (the source for Luminosity).
template <Rgb (*F)(Rgb, Rgb), bool fromSource>
void blendNonSeparable(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm)
{
    // The switch has no default, so a mode that is not listed leaves blend untouched.
    switch (cm) {
    case dadazuModeMono1:
    case dadazuModeMono8:
        blend[0] = fromSource ? src[0] : dest[0];
        return;
    case dadazuModeRGB8:
    case dadazuModeBGR8:
    case dadazuModeXBGR8: {
        // One case serves all three modes because colours arrive in canonical order, not in the
        // bitmap's byte order. Only three bytes are written, so for XBGR8 blend[3] keeps what it
        // held.
        const Rgb r = F({src[0], src[1], src[2]}, {dest[0], dest[1], dest[2]});
        blend[0] = static_cast<unsigned char>(r.r);
        blend[1] = static_cast<unsigned char>(r.g);
        blend[2] = static_cast<unsigned char>(r.b);
        return;
    }
    case dadazuModeCMYK8:
    case dadazuModeDeviceN8: {
        const Rgb r = F({255 - src[0], 255 - src[1], 255 - src[2]}, {255 - dest[0], 255 - dest[1], 255 - dest[2]});
        blend[0] = static_cast<unsigned char>(255 - r.r);
        blend[1] = static_cast<unsigned char>(255 - r.g);
        blend[2] = static_cast<unsigned char>(255 - r.b);
        blend[3] = fromSource ? src[3] : dest[3];
        return;
    }
    }
}

} // namespace

void blendMultiply(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm)
{
    blendSeparable<Multiply>(src, dest, blend, cm);
}

void blendScreen(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm)
{
    blendSeparable<Screen>(src, dest, blend, cm);
}

void blendOverlay(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm)
{
    blendSeparable<Overlay>(src, dest, blend, cm);
}

void blendDarken(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm)
{
    blendSeparable<Darken>(src, dest, blend, cm);
}

void blendLighten(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm)
{
    blendSeparable<Lighten>(src, dest, blend, cm);
}

void blendColorDodge(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm)
{
    blendSeparable<ColorDodge>(src, dest, blend, cm);
}

void blendColorBurn(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm)
{
    blendSeparable<ColorBurn>(src, dest, blend, cm);
}

void blendHardLight(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm)
{
    blendSeparable<HardLight>(src, dest, blend, cm);
}

void blendSoftLight(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm)
{
    blendSeparable<SoftLight>(src, dest, blend, cm);
}

void blendDifference(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm)
{
    blendSeparable<Difference>(src, dest, blend, cm);
    // Must follow blendSeparable, whose full-ink result for empty spots it overwrites.
    keepEmptySpotsEmpty(src, dest, blend, cm);
}

void blendExclusion(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm)
{
    blendSeparable<Exclusion>(src, dest, blend, cm);
    keepEmptySpotsEmpty(src, dest, blend, cm);
}

void blendHue(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm)
{
    blendNonSeparable<hue, false>(src, dest, blend, cm);
}

void blendSaturation(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm)
{
    blendNonSeparable<saturation, false>(src, dest, blend, cm);
}

void blendColor(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm)
{
    blendNonSeparable<color, false>(src, dest, blend, cm);
}

void blendLuminosity(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm)
{
    blendNonSeparable<luminosity, true>(src, dest, blend, cm);
}

// Entry 0 is null, so the blend mode has to be checked before calling through the table. The order
// is the numbering given in the header.
const std::array<DadazuBlendFunc, 16> dadazuBlendFuncs = {
    nullptr,         blendMultiply,   blendScreen,    blendOverlay,    blendDarken,     blendLighten,
    blendColorDodge, blendColorBurn,  blendHardLight, blendSoftLight,  blendDifference, blendExclusion,
    blendHue,        blendSaturation, blendColor,     blendLuminosity,
};
