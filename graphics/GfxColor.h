#ifndef CORVANE_GRAPHICS_GFXCOLOR_H
#define CORVANE_GRAPHICS_GFXCOLOR_H

// Colour values shared by every colour space, the graphics state and the output devices.

#include "base/SaturatingCast.h"

// One colour component in 16.16 fixed point: 65536 is 1.0. Values from content-stream operands may lie outside
// 0..65536; each conversion says whether it clamps.
using GfxColorComp = int;

constexpr int gfxColorMaxComps = 32;
constexpr GfxColorComp gfxColorComp1 = 0x10000;

struct GfxColor
{
    GfxColorComp c[gfxColorMaxComps];
};

// 0 is black, 65536 white.
using GfxGray = GfxColorComp;

struct GfxRGB
{
    GfxColorComp r, g, b;
};

struct GfxCMYK
{
    GfxColorComp c, m, y, k;
};

constexpr double compToDouble(GfxColorComp x)
{
    return x / 65536.0;
}

// Truncates toward zero without clamping (0.5 gives 32768, 1.99999 gives 131071). Operands such as "1e30 g" or a
// NaN from a calculator function saturate instead of reaching an undefined conversion.
constexpr GfxColorComp doubleToComp(double x)
{
    return saturatingCast<GfxColorComp>(x * 65536.0);
}

// 0 gives 0, 128 gives 32897 and 255 gives 65536, so compToByte(byteToComp(b)) == b for every byte.
constexpr GfxColorComp byteToComp(unsigned char x)
{
    return (x << 8) + x + (x >> 7);
}

// Meant for 0..65536 (65536 gives 255, 32768 gives 128); callers clamp first. The arithmetic is unsigned so that
// a stray out-of-range value gives a wrong byte rather than an undefined overflow.
constexpr unsigned char compToByte(GfxColorComp x)
{
    return static_cast<unsigned char>((static_cast<unsigned int>(x) * 255u + 0x8000u) >> 16);
}

constexpr GfxColorComp clampComp(GfxColorComp x)
{
    return x < 0 ? 0 : x > gfxColorComp1 ? gfxColorComp1 : x;
}

#endif
