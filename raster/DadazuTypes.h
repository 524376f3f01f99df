#ifndef CORVANE_RASTER_DADAZUTYPES_H
#define CORVANE_RASTER_DADAZUTYPES_H

// Types shared by every part of the rasteriser and by the raster output device.

#include <array>

using DadazuCoord = double;

// A pixel colour: 8 bytes, of which a mode uses the first 1, 3, 4 or 8 in its canonical component order
// (gray; R, G, B; C, M, Y, K; C, M, Y, K and four spot channels).
constexpr int dadazuMaxColorComps = 8;
using DadazuColor = unsigned char[dadazuMaxColorComps];
using DadazuColorPtr = unsigned char *;
using DadazuConstColorPtr = const unsigned char *;

enum DadazuColorMode : int
{
    dadazuModeMono1 = 0, // 1 bit a pixel, most significant bit first, set = white
    dadazuModeMono8 = 1,
    dadazuModeRGB8 = 2,
    dadazuModeBGR8 = 3,
    dadazuModeXBGR8 = 4, // B, G, R, X where X is alpha or 255
    dadazuModeCMYK8 = 5,
    dadazuModeDeviceN8 = 6, // C, M, Y, K and four spot channels
};

constexpr int dadazuColorModeCount = 7;

// The bytes one pixel of the mode takes in a bitmap row; 0 for Mono1, whose pixels are bits.
constexpr int dadazuBytesPerPixel(DadazuColorMode mode)
{
    switch (mode) {
    case dadazuModeMono1:
        return 0;
    case dadazuModeMono8:
        return 1;
    case dadazuModeRGB8:
    case dadazuModeBGR8:
        return 3;
    case dadazuModeXBGR8:
    case dadazuModeCMYK8:
        return 4;
    case dadazuModeDeviceN8:
        return 8;
    }
    return 1;
}

// Signed result codes of the rasteriser's operations.
enum DadazuResult : int
{
    dadazuOk = 0,
    dadazuErrNoCurPt = 1,
    dadazuErrEmptyPath = 2,
    dadazuErrBogusPath = 3, // bad path, or path storage exhausted
    dadazuErrNoSave = 4,
    dadazuErrOpenFile = 5,
    dadazuErrNoGlyph = 6,
    dadazuErrModeMismatch = 7, // colour modes differ, or a needed alpha plane or backdrop is missing
    dadazuErrSingularMatrix = 8,
    dadazuErrBadArg = 9,     // size out of range, or scaling failed
    dadazuErrZeroImage = 10, // empty image or no pixel data
    dadazuErrGeneric = 11,   // clip coordinates out of range, no anti-aliasing buffer, or a bitmap writer failed
};

enum DadazuLineCap
{
    dadazuLineCapButt = 0,
    dadazuLineCapRound = 1,
    dadazuLineCapProjecting = 2,
};

enum DadazuLineJoin
{
    dadazuLineJoinMiter = 0,
    dadazuLineJoinRound = 1,
    dadazuLineJoinBevel = 2,
};

enum DadazuThinLineMode
{
    dadazuThinLineDefault = 0,
    dadazuThinLineSolid = 1,
    dadazuThinLineShape = 2,
};

enum DadazuClipResult
{
    dadazuClipAllInside = 0,
    dadazuClipAllOutside = 1,
    dadazuClipPartial = 2,
};

// An affine matrix (a, b, c, d, e, f): (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
using DadazuMatrix = std::array<double, 6>;

#endif
