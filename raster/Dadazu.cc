/*
 * Sets up the rasteriser, manages its stack of graphics states and clears its bitmap. The stack is
 * a chain linked through next with the current state at its head: the setters change that head,
 * saveState puts a copy before it and restoreState drops it. The group backdrop is kept in the
 * object instead, so restoring a state does not bring back an earlier one. Both ways of clearing
 * build their row with clearedRow, which puts the colour into the bitmap's own byte layout.
 */
#include "raster/Dadazu.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "raster/DadazuBitmap.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuPattern.h"
#include "raster/DadazuScreen.h"
#include "raster/DadazuXPath.h"

Dadazu::Dadazu(DadazuBitmap *bitmapA, bool vectorAntialiasA, const DadazuScreenParams *screenParams)
    : Dadazu(bitmapA, vectorAntialiasA, DadazuScreen(screenParams))
{
}

// The bitmap is used at once and kept as a plain pointer, so it must not be null and must outlive
// the rasteriser.
Dadazu::Dadazu(DadazuBitmap *bitmapA, bool vectorAntialiasA, const DadazuScreen &screenA)
    : bitmap(bitmapA), vectorAntialias(vectorAntialiasA)
{
    const int width = bitmap->getWidth();
    state = std::make_unique<DadazuState>(width, bitmap->getHeight(), vectorAntialias, screenA);
    // A bitmap wider than a quarter of the integer range has no room for sub-samples; such a rasteriser draws
    // without anti-aliasing buffer (the operations that need one refuse).
    if (vectorAntialias && width > 0 && width <= INT_MAX / 4) {
        // One bit per sub-sample, four by four to a pixel: a bitmap 100 pixels wide gets a buffer
        // of 400 × 4 bits.
        aaBuf = std::make_unique<DadazuBitmap>(4 * width, 4, 1, dadazuModeMono1, false);
    }
    if (bitmap->hasData()) {
        aaLineShapes.resize(static_cast<size_t>(width));
    }
}

Dadazu::~Dadazu()
{
    // One at a time: a page with a deep stack of unbalanced saves must not recurse through the chain.
    while (state) {
        // The assignment detaches the next state before the old head is destroyed, so that head's
        // destructor finds no chain left to follow.
        state = std::move(state->next);
    }
}

void Dadazu::saveState()
{
    // The copy is complete before the chain is touched. The older state moves below it unchanged,
    // ready to become current again.
    auto copy = std::make_unique<DadazuState>(*state);
    copy->next = std::move(state);
    state = std::move(copy);
}

DadazuResult Dadazu::restoreState()
{
    // The bottom state is never popped, because the getters and setters use the head without
    // testing it for null.
    if (!state->next) {
        return dadazuErrNoSave;
    }
    state = std::move(state->next);
    return dadazuOk;
}

void Dadazu::setMatrix(const DadazuMatrix &matrix)
{
    state->matrix = matrix;
}

void Dadazu::setStrokePattern(std::unique_ptr<DadazuPattern> pattern)
{
    state->strokePattern = std::move(pattern);
}

void Dadazu::setFillPattern(std::unique_ptr<DadazuPattern> pattern)
{
    state->fillPattern = std::move(pattern);
}

void Dadazu::setStrokeAlpha(double alpha)
{
    // The product is stored, not the two factors: 0.4 under a pattern alpha of 0.5 is kept as 0.2.
    // clearPatternAlpha does not undo it, so the opacity must be set again afterwards.
    state->strokeAlpha = state->multiplyPatternAlpha ? alpha * state->patternStrokeAlpha : alpha;
}

void Dadazu::setFillAlpha(double alpha)
{
    state->fillAlpha = state->multiplyPatternAlpha ? alpha * state->patternFillAlpha : alpha;
}

void Dadazu::setPatternAlpha(double strokeAlpha, double fillAlpha)
{
    state->patternStrokeAlpha = strokeAlpha;
    state->patternFillAlpha = fillAlpha;
    state->multiplyPatternAlpha = true;
}

void Dadazu::clearPatternAlpha()
{
    state->patternStrokeAlpha = 1;
    state->patternFillAlpha = 1;
    state->multiplyPatternAlpha = false;
}

void Dadazu::setFlatness(double flatness)
{
    state->flatness = flatness < 1 ? 1 : flatness;
}

void Dadazu::setLineDash(std::vector<double> &&dash, double phase)
{
    state->lineDash = std::move(dash);
    state->lineDashPhase = phase;
}

void Dadazu::clipResetToRect(DadazuCoord x0, DadazuCoord y0, DadazuCoord x1, DadazuCoord y1)
{
    state->clip->resetToRect(x0, y0, x1, y1);
}

DadazuResult Dadazu::clipToRect(DadazuCoord x0, DadazuCoord y0, DadazuCoord x1, DadazuCoord y1)
{
    return state->clip->clipToRect(x0, y0, x1, y1);
}

DadazuResult Dadazu::clipToPath(const DadazuPath &path, bool eo)
{
    return state->clip->clipToPath(path, state->matrix, state->flatness, eo);
}

void Dadazu::setSoftMask(std::unique_ptr<DadazuBitmap> softMask)
{
    state->setSoftMask(std::move(softMask));
}

void Dadazu::setInTransparencyGroup(DadazuBitmap *groupBackBitmapA, int groupBackXA, int groupBackYA, bool nonIsolated,
                                    bool knockout)
{
    groupBackBitmap = groupBackBitmapA;
    groupBackX = groupBackXA;
    groupBackY = groupBackYA;
    // One bitmap and offset serve both roles. The caller keeps ownership and must hold the bitmap
    // alive while this rasteriser draws the group.
    alpha0Bitmap = groupBackBitmapA;
    alpha0X = groupBackXA;
    alpha0Y = groupBackYA;
    // These two flags belong to the current state, unlike the pointers above, so a restoreState
    // past this point can change them while the backdrop stays set.
    state->inNonIsolatedGroup = nonIsolated;
    state->inKnockoutGroup = knockout;
}

void Dadazu::setTransfer(const unsigned char *red, const unsigned char *green, const unsigned char *blue,
                         const unsigned char *gray)
{
    state->setTransfer(red, green, blue, gray);
}

void Dadazu::setOverprintMask(unsigned int mask, bool additive)
{
    state->overprintMask = mask;
    state->overprintAdditive = additive;
}

namespace {

// One row of a bitmap cleared to the colour, padding included: a single byte where the mode's bytes for the
// colour are all equal (then the padding takes it too), else the pixel repeated and the padding 0.
std::vector<unsigned char> clearedRow(const DadazuBitmap &bitmap, DadazuConstColorPtr color)
{
    // The row size may be negative, so its magnitude gives the bytes of a row.
    const size_t rowBytes = static_cast<size_t>(std::abs(bitmap.getRowSize()));
    // This looks at three components before the mode is considered, so even a gray colour must
    // come with three readable bytes.
    const bool gray3 = color[0] == color[1] && color[1] == color[2];
    unsigned char pixel[dadazuMaxColorComps] = {};
    int bpp = 0; // 0: every byte is pixel[0]
    switch (bitmap.getMode()) {
    case dadazuModeMono1:
        // A byte holds eight one-bit pixels, so a set pixel fills it with 0xff.
        pixel[0] = (color[0] & 0x80) ? 0xff : 0x00;
        break;
    case dadazuModeMono8:
        pixel[0] = color[0];
        break;
    case dadazuModeRGB8:
    case dadazuModeBGR8:
        pixel[0] = color[0];
        // White in RGB8 needs no pixel pattern, as every byte is 255. Pure red (255, 0, 0) does,
        // and in BGR8 is laid out as 0, 0, 255.
        if (!gray3) {
            bpp = 3;
            const bool rgb = bitmap.getMode() == dadazuModeRGB8;
            pixel[0] = rgb ? color[0] : color[2];
            pixel[1] = color[1];
            pixel[2] = rgb ? color[2] : color[0];
        }
        break;
    case dadazuModeXBGR8:
        bpp = 4;
        pixel[0] = color[2];
        pixel[1] = color[1];
        pixel[2] = color[0];
        pixel[3] = 255;
        break;
    case dadazuModeCMYK8:
        pixel[0] = color[0];
        // Together the two tests ask whether all four inks are equal; only then can a single byte
        // stand for the pixel.
        if (!gray3 || color[2] != color[3]) {
            bpp = 4;
            std::memcpy(pixel, color, 4);
        }
        break;
    case dadazuModeDeviceN8:
        bpp = 8;
        std::memcpy(pixel, color, 8);
        break;
    }
    std::vector<unsigned char> row(rowBytes, bpp == 0 ? pixel[0] : 0);
    if (bpp != 0) {
        // Limiting the count to the bitmap's width leaves the padding at 0. Five RGB pixels in a
        // row of 16 bytes fill 15 and leave the last one.
        const size_t pixels = std::min(rowBytes / static_cast<size_t>(bpp), static_cast<size_t>(bitmap.getWidth()));
        dadazuFillPixels(row.data(), pixel, bpp, static_cast<int>(pixels));
    }
    return row;
}

} // namespace

void Dadazu::clear(DadazuConstColorPtr color, unsigned char alpha)
{
    if (bitmap->hasData()) {
        const std::vector<unsigned char> row = clearedRow(*bitmap, color);
        for (int y = 0; y < bitmap->getHeight(); ++y) {
            bitmap->rowWritten(y);
            // The copy covers the whole row with its padding. Asking for each row's address
            // separately makes the clearing independent of the direction in which rows lie in
            // memory.
            std::memcpy(bitmap->touchRow(y), row.data(), row.size());
        }
    }
    // The alpha plane has one byte per pixel and no row padding, so one call covers it. The
    // factors are widened before multiplying because a product such as 50000 × 50000 exceeds a
    // 32-bit int.
    if (unsigned char *alphaPlane = bitmap->getAlphaPtr()) {
        std::memset(alphaPlane, alpha,
                    static_cast<size_t>(bitmap->getWidth()) * static_cast<size_t>(bitmap->getHeight()));
    }
}

void Dadazu::clearWhenTouched(DadazuConstColorPtr color, unsigned char alpha)
{
    if (bitmap->hasData()) {
        bitmap->clearRowsWhenTouched(clearedRow(*bitmap, color), alpha);
    } else {
        // Without pixel data there are no rows to defer, and clear then only fills the alpha
        // plane, if there is one.
        clear(color, alpha);
    }
}
