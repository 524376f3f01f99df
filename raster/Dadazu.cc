#include "raster/Dadazu.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "raster/DadazuBitmap.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuPattern.h"
#include "raster/DadazuScreen.h"
#include "raster/DadazuXPath.h"

Dadazu::Dadazu(DadazuBitmap *bitmapA, bool vectorAntialiasA, const DadazuScreenParams *screenParams)
    : Dadazu(bitmapA, vectorAntialiasA, DadazuScreen(screenParams))
{
}

Dadazu::Dadazu(DadazuBitmap *bitmapA, bool vectorAntialiasA, const DadazuScreen &screenA)
    : bitmap(bitmapA), vectorAntialias(vectorAntialiasA)
{
    const int width = bitmap->getWidth();
    state = std::make_unique<DadazuState>(width, bitmap->getHeight(), vectorAntialias, screenA);
    // A bitmap wider than a quarter of the integer range has no room for sub-samples; such a rasteriser draws
    // without anti-aliasing buffer (the operations that need one refuse).
    if (vectorAntialias && width > 0 && width <= INT_MAX / 4) {
        aaBuf = std::make_unique<DadazuBitmap>(4 * width, 4, 1, dadazuModeMono1, false);
    }
    if (bitmap->getDataPtr()) {
        aaLineShapes.resize(static_cast<size_t>(width));
    }
}

Dadazu::~Dadazu()
{
    // One at a time: a page with a deep stack of unbalanced saves must not recurse through the chain.
    while (state) {
        state = std::move(state->next);
    }
}

void Dadazu::saveState()
{
    auto copy = std::make_unique<DadazuState>(*state);
    copy->next = std::move(state);
    state = std::move(copy);
}

DadazuResult Dadazu::restoreState()
{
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
    alpha0Bitmap = groupBackBitmapA;
    alpha0X = groupBackXA;
    alpha0Y = groupBackYA;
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

// Every pixel of every row gets the same bytes; row padding is left as it is.
void fillRows(DadazuBitmap *bitmap, const unsigned char *pixel, int bytesPerPixel)
{
    unsigned char *data = bitmap->getDataPtr();
    for (int y = 0; y < bitmap->getHeight(); ++y) {
        dadazuFillPixels(data + static_cast<std::ptrdiff_t>(y) * bitmap->getRowSize(), pixel, bytesPerPixel,
                         bitmap->getWidth());
    }
}

} // namespace

void Dadazu::clear(DadazuConstColorPtr color, unsigned char alpha)
{
    if (unsigned char *data = bitmap->getDataPtr()) {
        const int height = bitmap->getHeight();
        const int rowSize = bitmap->getRowSize();
        // A bottom-up bitmap's row 0 is its last row in memory.
        unsigned char *block = rowSize < 0 ? data + static_cast<std::ptrdiff_t>(height - 1) * rowSize : data;
        const size_t blockSize = static_cast<size_t>(std::abs(rowSize)) * static_cast<size_t>(height);
        const bool gray3 = color[0] == color[1] && color[1] == color[2];
        switch (bitmap->getMode()) {
        case dadazuModeMono1:
            std::memset(block, (color[0] & 0x80) ? 0xff : 0x00, blockSize);
            break;
        case dadazuModeMono8:
            std::memset(block, color[0], blockSize);
            break;
        case dadazuModeRGB8:
        case dadazuModeBGR8:
            if (gray3) {
                std::memset(block, color[0], blockSize);
            } else if (bitmap->getMode() == dadazuModeRGB8) {
                fillRows(bitmap, color, 3);
            } else {
                const unsigned char pixel[3] = {color[2], color[1], color[0]};
                fillRows(bitmap, pixel, 3);
            }
            break;
        case dadazuModeXBGR8: {
            const unsigned char pixel[4] = {color[2], color[1], color[0], 255};
            fillRows(bitmap, pixel, 4);
            break;
        }
        case dadazuModeCMYK8:
            if (gray3 && color[2] == color[3]) {
                std::memset(block, color[0], blockSize);
            } else {
                fillRows(bitmap, color, 4);
            }
            break;
        case dadazuModeDeviceN8:
            fillRows(bitmap, color, 8);
            break;
        }
    }
    if (unsigned char *alphaPlane = bitmap->getAlphaPtr()) {
        std::memset(alphaPlane, alpha,
                    static_cast<size_t>(bitmap->getWidth()) * static_cast<size_t>(bitmap->getHeight()));
    }
}
