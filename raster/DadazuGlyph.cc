// Text reaches the bitmap as glyph bitmaps: from a font's glyph cache (fillChar) or from the caller (fillGlyph),
// painted through the pixel pipeline with the fill pattern and opacity.
#include <algorithm>
#include <climits>
#include <cmath>

#include "base/SaturatingCast.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuFont.h"
#include "raster/DadazuPattern.h"

namespace {

// The device pixel of user-space (x, y) and its quarter-pixel position within it, 0..3 each.
struct GlyphOrigin
{
    int x0, y0;
    int xFrac, yFrac;
};

GlyphOrigin placeGlyph(const DadazuMatrix &m, DadazuCoord x, DadazuCoord y)
{
    const double xt = m[0] * x + m[2] * y + m[4];
    const double yt = m[1] * x + m[3] * y + m[5];
    GlyphOrigin o;
    o.x0 = saturatingFloor<int>(xt);
    o.y0 = saturatingFloor<int>(yt);
    // Beyond the int range (or for NaN) the fraction is meaningless; any quarter will do.
    o.xFrac = std::clamp(saturatingFloor<int>((xt - o.x0) * 4), 0, 3);
    o.yFrac = std::clamp(saturatingFloor<int>((yt - o.y0) * 4), 0, 3);
    return o;
}

bool bitAt(const unsigned char *row, long long column)
{
    return (row[column >> 3] >> (7 - (column & 7))) & 1;
}

} // namespace

DadazuResult Dadazu::fillChar(DadazuCoord x, DadazuCoord y, int c, DadazuFont *font)
{
    const GlyphOrigin o = placeGlyph(state->matrix, x, y);
    DadazuGlyphBitmap glyph;
    DadazuClipResult clipRes;
    if (!font->getGlyph(c, o.xFrac, o.yFrac, &glyph, o.x0, o.y0, *state->clip, &clipRes)) {
        return dadazuErrNoGlyph;
    }
    if (clipRes != dadazuClipAllOutside) {
        fillGlyph2(o.x0, o.y0, &glyph, clipRes == dadazuClipAllInside);
    }
    opClipRes = clipRes;
    glyph.releaseData();
    return dadazuOk;
}

void Dadazu::fillGlyph(DadazuCoord x, DadazuCoord y, const DadazuGlyphBitmap *glyph)
{
    const GlyphOrigin o = placeGlyph(state->matrix, x, y);
    DadazuClipResult clipRes;
    // A glyph whose corner lies beyond the int range cannot reach the bitmap.
    if (!testGlyphRect(*state->clip, o.x0, o.y0, glyph->x, glyph->y, glyph->w, glyph->h, 0, &clipRes)) {
        clipRes = dadazuClipAllOutside;
    }
    if (clipRes != dadazuClipAllOutside) {
        fillGlyph2(o.x0, o.y0, glyph, clipRes == dadazuClipAllInside);
    }
    opClipRes = clipRes;
}

void Dadazu::fillGlyph2(int x0, int y0, const DadazuGlyphBitmap *glyph, bool noClip)
{
    if (!glyph->data || glyph->w <= 0 || glyph->h <= 0) {
        return;
    }
    // The glyph's top-left pixel, and the rows and columns that fall off the bitmap's top and left.
    long long xs = static_cast<long long>(x0) - glyph->x, ys = static_cast<long long>(y0) - glyph->y;
    long long w = glyph->w, h = glyph->h, firstRow = 0, skip = 0;
    if (ys < 0) {
        firstRow = -ys;
        h += ys;
        ys = 0;
    }
    if (xs < 0) {
        skip = -xs;
        w += xs;
        xs = 0;
    }
    h = std::min<long long>(h, bitmap->getHeight() - ys);
    w = std::min<long long>(w, bitmap->getWidth() - xs);
    if (w <= 0 || h <= 0) {
        return;
    }
    DadazuPipe pipe;
    const unsigned char aInput = saturatingFloor<unsigned char>(state->fillAlpha * 255 + 0.5);
    pipeInit(&pipe, static_cast<int>(xs), static_cast<int>(ys), state->fillPattern.get(), nullptr, aInput, glyph->aa,
             false);
    const DadazuClip &clip = *state->clip;
    const int rowSize = glyph->rowBytes();
    if (glyph->runs && (noClip || clip.getNumPaths() == 0)) {
        // The rows and columns inside the clip's rectangle, painted stretch by stretch.
        long long r0 = 0, r1 = h - 1, c0 = 0, c1 = w - 1;
        if (!noClip) {
            r0 = std::max<long long>(r0, clip.getYMinI() - ys);
            r1 = std::min<long long>(r1, clip.getYMaxI() - ys);
            c0 = std::max<long long>(c0, clip.getXMinI() - xs);
            c1 = std::min<long long>(c1, clip.getXMaxI() - xs);
        }
        if (r0 <= r1 && c0 <= c1) {
            const DadazuGlyphRows rows{glyph->runs,
                                       glyph->data,
                                       rowSize,
                                       glyph->aa,
                                       static_cast<int>(firstRow + r0),
                                       static_cast<int>(r1 - r0 + 1),
                                       xs - skip,
                                       static_cast<int>(ys + r0),
                                       static_cast<int>(skip + c0),
                                       static_cast<int>(skip + c1)};
            pipe.runGlyph(*this, &pipe, rows);
        }
        return;
    }
    for (long long r = 0; r < h; ++r) {
        const int y = static_cast<int>(ys + r);
        const unsigned char *row = glyph->data + (firstRow + r) * rowSize;
        long long c0 = 0, c1 = w - 1;
        if (!noClip) {
            if (y < clip.getYMinI() || y > clip.getYMaxI()) {
                continue;
            }
            c0 = std::max<long long>(c0, clip.getXMinI() - xs);
            c1 = std::min<long long>(c1, clip.getXMaxI() - xs);
        }
        if (noClip || clip.getNumPaths() == 0) {
            if (c0 <= c1) {
                fillGlyphRow(&pipe, *glyph, row, static_cast<int>(skip), static_cast<int>(xs), y, static_cast<int>(c0),
                             static_cast<int>(c1));
            }
            continue;
        }
        // Runs of columns inside the clip paths.
        for (long long c = c0; c <= c1;) {
            if (!clip.testClipPaths(static_cast<int>(xs + c), y)) {
                ++c;
                continue;
            }
            long long end = c + 1;
            while (end <= c1 && clip.testClipPaths(static_cast<int>(xs + end), y)) {
                ++end;
            }
            fillGlyphRow(&pipe, *glyph, row, static_cast<int>(skip), static_cast<int>(xs), y, static_cast<int>(c),
                         static_cast<int>(end - 1));
            c = end;
        }
    }
}

// Columns c0..c1 of one glyph row, column c landing on device pixel xs + c and taking glyph column skip + c:
// coverage bytes through the pipe's shapes (0 skips a pixel), set bits as spans.
void Dadazu::fillGlyphRow(DadazuPipe *pipe, const DadazuGlyphBitmap &glyph, const unsigned char *row, int skip, int xs,
                          int y, int c0, int c1)
{
    if (glyph.aa) {
        pipe->runShapes(*this, pipe, xs + c0, y, row + skip + c0, c1 - c0 + 1);
        return;
    }
    for (long long c = c0; c <= c1;) {
        if (!bitAt(row, skip + c)) {
            ++c;
            continue;
        }
        long long end = c + 1;
        while (end <= c1 && bitAt(row, skip + end)) {
            ++end;
        }
        pipe->runSpan(*this, pipe, static_cast<int>(xs + c), y, static_cast<int>(end - c));
        c = end;
    }
}
