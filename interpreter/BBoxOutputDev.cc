#include "interpreter/BBoxOutputDev.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "fonts/GfxFont.h"
#include "graphics/GfxPath.h"
#include "graphics/GfxState.h"

BBoxOutputDev::BBoxOutputDev() : BBoxOutputDev(true, true, true, true) {}

BBoxOutputDev::BBoxOutputDev(bool textA, bool vectorA, bool rasterA) : BBoxOutputDev(textA, vectorA, rasterA, true) {}

BBoxOutputDev::BBoxOutputDev(bool textA, bool vectorA, bool rasterA, bool lwidthA)
    : text(textA), vector(vectorA), raster(rasterA), lwidth(lwidthA)
{
}

BBoxOutputDev::~BBoxOutputDev() = default;

void BBoxOutputDev::endPage() {}

void BBoxOutputDev::stroke(GfxState *state)
{
    updatePath(&bb, state);
}

void BBoxOutputDev::fill(GfxState *state)
{
    updatePath(&bb, state);
}

void BBoxOutputDev::eoFill(GfxState *state)
{
    updatePath(&bb, state);
}

void BBoxOutputDev::drawChar(GfxState *state, double x, double y, double dx, double dy, double /*originX*/,
                             double /*originY*/, CharCode code, int /*nBytes*/, const Unicode * /*u*/, int /*uLen*/)
{
    const GfxFont *font = state->getFont().get();
    if (!text || code == 32 || !font) {
        return;
    }
    // The glyph's extent comes from the font's metrics, not its outline: from the descent to the ascent across
    // the line, from the origin to the advance along it.
    double k = state->getFontSize();
    if (font->getType() == fontType3) {
        k *= 2 * font->getWidth(code);
        const std::array<double, 6> &fm = font->getFontMatrix();
        if (fm[0] != 0) {
            k *= std::fabs(fm[3] / fm[0]);
        }
    }
    double lowerX = 0, lowerY = 0, upperX = 0, upperY = 0;
    if (font->getWMode() == GfxFont::Vertical) {
        const std::array<double, 4> &box = font->getFontBBox();
        if (box[0] == 0 && box[1] == 0 && box[2] == 0 && box[3] == 0) {
            lowerX = -0.5 * k;
            upperX = 0.5 * k;
        } else {
            lowerX = box[1] * k;
            upperX = box[3] * k;
        }
    } else {
        lowerY = font->getDescent() * k;
        upperY = font->getAscent() * k;
    }
    const double *tm = state->getTextMat();
    const double lx = tm[0] * lowerX + tm[2] * lowerY;
    const double ly = tm[1] * lowerX + tm[3] * lowerY;
    const double ux = tm[0] * upperX + tm[2] * upperY;
    const double uy = tm[1] * upperX + tm[3] * upperY;
    updatePoint(&bb, x + lx, y + ly, state);
    updatePoint(&bb, x + ux, y + uy, state);
    updatePoint(&bb, x + dx + lx, y + dy + ly, state);
    updatePoint(&bb, x + dx + ux, y + dy + uy, state);
}

// Inline data follow in the content stream, so they are read past although the box needs none of them.
void BBoxOutputDev::drawImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert,
                                  bool interpolate, bool inlineImg)
{
    updateImage(&bb, state);
    OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
}

void BBoxOutputDev::drawImage(GfxState *state, Object * /*ref*/, Stream *str, int width, int height,
                              GfxImageColorMap *colorMap, bool /*interpolate*/, const int * /*maskColors*/,
                              bool inlineImg)
{
    updateImage(&bb, state);
    if (inlineImg) {
        skipInlineImageData(str, width, height, colorMap);
    }
}

void BBoxOutputDev::drawMaskedImage(GfxState *state, Object * /*ref*/, Stream * /*str*/, int /*width*/,
                                    int /*height*/, GfxImageColorMap * /*colorMap*/, bool /*interpolate*/,
                                    Stream * /*maskStr*/, int /*maskWidth*/, int /*maskHeight*/, bool /*maskInvert*/,
                                    bool /*maskInterpolate*/)
{
    updateImage(&bb, state);
}

void BBoxOutputDev::drawSoftMaskedImage(GfxState *state, Object * /*ref*/, Stream * /*str*/, int /*width*/,
                                        int /*height*/, GfxImageColorMap * /*colorMap*/, bool /*interpolate*/,
                                        Stream * /*maskStr*/, int /*maskWidth*/, int /*maskHeight*/,
                                        GfxImageColorMap * /*maskColorMap*/, bool /*maskInterpolate*/)
{
    updateImage(&bb, state);
}

void BBoxOutputDev::updatePoint(PDFRectangle *bbox, double x, double y, const GfxState *state)
{
    const double *ctm = state->getCTM();
    double xd = ctm[0] * x + ctm[2] * y + ctm[4];
    double yd = ctm[1] * x + ctm[3] * y + ctm[5];
    double xMin, yMin, xMax, yMax;
    state->getClipBBox(&xMin, &yMin, &xMax, &yMax);
    xd = xd < xMin ? xMin : xd > xMax ? xMax : xd;
    yd = yd < yMin ? yMin : yd > yMax ? yMax : yd;
    yd = state->getPageHeight() - yd;
    // A matrix that overflows to infinity and meets a zero gives no number, which every comparison of the
    // clamp and of the box would pass on: one such point would turn the box into nothing for the whole page.
    if (std::isnan(xd) || std::isnan(yd)) {
        return;
    }
    if (hasGraphics) {
        bbox->x1 = std::min(bbox->x1, xd);
        bbox->y1 = std::min(bbox->y1, yd);
        bbox->x2 = std::max(bbox->x2, xd);
        bbox->y2 = std::max(bbox->y2, yd);
    } else {
        *bbox = PDFRectangle(xd, yd, xd, yd);
        hasGraphics = true;
    }
}

void BBoxOutputDev::updatePath(PDFRectangle *bbox, const GfxState *state)
{
    if (!vector) {
        return;
    }
    const GfxPath *path = state->getPath();
    if (!path) {
        return;
    }
    // Fills are widened as strokes are: a filled and stroked shape reaches its fill and its stroke alike.
    const double w = lwidth ? state->getLineWidth() / 2 : 0;
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
        const GfxSubpath *subpath = path->getSubpath(i);
        for (int j = 0; j < subpath->getNumPoints(); ++j) {
            const double x = subpath->getX(j);
            const double y = subpath->getY(j);
            updatePoint(bbox, x - w, y - w, state);
            updatePoint(bbox, x + w, y + w, state);
        }
    }
}

void BBoxOutputDev::updateImage(PDFRectangle *bbox, const GfxState *state)
{
    if (!raster) {
        return;
    }
    updatePoint(bbox, 0, 1, state);
    updatePoint(bbox, 1, 0, state);
}
