#ifndef CORVANE_RASTER_DADAZUPIPE_H
#define CORVANE_RASTER_DADAZUPIPE_H

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/SaturatingCast.h"
#include "raster/DadazuTypes.h"

class Dadazu;
class DadazuPattern;
struct DadazuGlyphRuns;
struct DadazuPipe;

// An opacity of 0..1 as the pipe's 8-bit alpha input, rounded to the nearest byte; out-of-range and NaN
// values land on 0 or 255.
inline unsigned char dadazuOpacityByte(double alpha)
{
    return static_cast<unsigned char>(std::clamp(saturatingFloor<int>(alpha * 255 + 0.5), 0, 255));
}

// The exact rounding of v / 255 for 0 <= v <= 255 × 255: the product of two 8-bit values scaled back to 8 bits.
// The rounding term goes in before the high byte is folded back: folding first, (v + (v >> 8) + 0x80) >> 8,
// rounds 126 values of the range down, products of two bytes among them (152 × 229 = 34808 would give 136,
// not 137).
constexpr int div255(int v)
{
    const int t = v + 0x80;
    return (t + (t >> 8)) >> 8;
}

// Reciprocals that turn the pipeline's divisions by an alpha (1..255) into a multiplication: for every
// numerator 0..255 × 255, (n × r[d]) >> 32 equals n / d exactly (truncating), because r[d] = ceil(2^32 / d)
// errs by less than d / 2^32 and n × d stays below 2^32.
constexpr std::array<std::uint64_t, 256> makeDadazuAlphaReciprocals()
{
    std::array<std::uint64_t, 256> r{};
    for (std::uint64_t d = 1; d < 256; ++d) {
        r[d] = ((std::uint64_t{1} << 32) + d - 1) / d;
    }
    return r;
}
inline constexpr std::array<std::uint64_t, 256> dadazuAlphaReciprocals = makeDadazuAlphaReciprocals();

// n / d for 0 <= n <= 65025 and 1 <= d <= 255, truncating.
inline int dadazuDivByAlpha(int n, int d)
{
    return static_cast<int>((static_cast<std::uint64_t>(n) * dadazuAlphaReciprocals[d]) >> 32);
}

// n pixels of bytesPerPixel bytes (1, 3, 4 or 8), each a copy of `pixel`, written in wide blocks.
void dadazuFillPixels(unsigned char *dest, const unsigned char *pixel, int bytesPerPixel, int n);

// Shapes of 0..16 covered sub-samples of a 4 × 4 anti-aliased pixel: round(255 × (i / 16)^1.5). The power
// lightens thin edges less than a linear ramp would, which keeps text and hairlines from looking washed out.
inline constexpr std::array<double, 17> dadazuAAGamma = {0,   4,   11,  21,  32,  45,  59,  74, 90,
                                                         108, 126, 145, 166, 187, 209, 231, 255};

// Set bits of a 4-bit value: the sub-samples one row of a pixel covers.
inline constexpr std::array<unsigned char, 16> dadazuBitCount4 = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// The result formula of the general step: whether the destination alpha takes part and whether a blend
// function does, and the component count of the mode.
enum DadazuPipeResultColorCtrl : unsigned char
{
    dadazuPipeResultColorNoAlphaBlendCMYK = 0,
    dadazuPipeResultColorNoAlphaBlendDeviceN = 1,
    dadazuPipeResultColorNoAlphaBlendRGB = 2,
    dadazuPipeResultColorNoAlphaBlendMono = 3,
    dadazuPipeResultColorAlphaNoBlendMono = 4,
    dadazuPipeResultColorAlphaNoBlendRGB = 5,
    dadazuPipeResultColorAlphaNoBlendCMYK = 6,
    dadazuPipeResultColorAlphaNoBlendDeviceN = 7,
    dadazuPipeResultColorAlphaBlendMono = 8,
    dadazuPipeResultColorAlphaBlendRGB = 9,
    dadazuPipeResultColorAlphaBlendCMYK = 10,
    dadazuPipeResultColorAlphaBlendDeviceN = 11,
};

// Which family of steps pipeInit chose.
enum class DadazuPipeStepKind : unsigned char
{
    general,     // Dadazu::pipeRun: every case
    simple,      // opaque, static colour, no blend: the pipeRunSimple steps
    antialiased, // coverage only: the pipeRunAA steps
    nothing,     // the bitmap has no pixel data: the pipe only advances
};

// One pixel, then on to the next.
using DadazuPipeStep = void (*)(Dadazu &dadazu, DadazuPipe *pipe);
// Positions the pipe at (x, y), then n pixels with its current shape, the colour unchanged over the run.
using DadazuPipeSpanStep = void (*)(Dadazu &dadazu, DadazuPipe *pipe, int x, int y, int n);
// Positions the pipe at (x, y), then n pixels, pixel i with shape shapes[i]; a shape of 0 skips the pixel.
using DadazuPipeShapesStep = void (*)(Dadazu &dadazu, DadazuPipe *pipe, int x, int y, const unsigned char *shapes,
                                      int n);
// Positions the pipe at (x, y), then n pixels whose colours come from another bitmap of the destination's mode:
// pixel i is column srcX + i of srcRow (in that mode's memory layout) and, when `shapes` is not null, has shape
// shapes[i]. For pipes made without a pattern: the row replaces the source colour over the run.
using DadazuPipePixelsStep = void (*)(Dadazu &dadazu, DadazuPipe *pipe, int x, int y, const unsigned char *srcRow,
                                      int srcX, const unsigned char *shapes, int n);

// The part of a glyph with a stretch table that one draw paints: glyph row firstRow + r lands on device row
// y + r, glyph column k on device column originX + k, and columns col0..col1 of each row are painted (all of
// them on the bitmap).
struct DadazuGlyphRows
{
    const DadazuGlyphRuns *runs;
    const unsigned char *data; // glyph row 0
    int rowBytes;
    bool aa;
    int firstRow, nRows;
    long long originX;
    int y;
    int col0, col1;
};

// Paints the stretches of a glyph's rows with the pipe's colour: coverage as shapes, or set bits as spans.
using DadazuPipeGlyphStep = void (*)(Dadazu &dadazu, DadazuPipe *pipe, const DadazuGlyphRows &rows);

// The per-operation pixel-pipeline record: prepared once by Dadazu::pipeInit, positioned per span by
// Dadazu::pipeSetXY, then stepped. It points into itself (srcColor may be srcColorBuf), so it is never copied.
struct DadazuPipe
{
    DadazuPipe() = default;
    DadazuPipe(const DadazuPipe &) = delete;
    DadazuPipe &operator=(const DadazuPipe &) = delete;

    int x = 0, y = 0;
    DadazuPattern *pattern = nullptr; // evaluated per pixel; null for a static colour
    unsigned char inputAlpha = 255;
    bool usesShape = false;
    DadazuConstColorPtr srcColor = nullptr;
    DadazuColor srcColorBuf = {};
    unsigned char *alpha0Ptr = nullptr;
    bool knockout = false;
    unsigned char knockoutOpacity = 255;
    const unsigned char *softMaskPtr = nullptr;
    unsigned char *destColorPtr = nullptr;
    int destColorMask = 0; // Mono1: the pixel's bit
    unsigned char *destAlphaPtr = nullptr;
    unsigned char shape = 0; // coverage of the current pixel, set by the caller
    bool noTransparency = false;
    DadazuPipeResultColorCtrl resultColorKind = dadazuPipeResultColorNoAlphaBlendMono;
    bool nonIsolatedGroup = false;
    DadazuPipeStep run = nullptr;

    // The bulk forms of `run`, chosen with it: they give the same bytes as stepping pixel by pixel.
    DadazuPipeSpanStep runSpan = nullptr;
    DadazuPipeShapesStep runShapes = nullptr;
    DadazuPipePixelsStep runPixels = nullptr;
    DadazuPipeGlyphStep runGlyph = nullptr;
    DadazuPipeStepKind stepKind = DadazuPipeStepKind::nothing;
};

#endif
