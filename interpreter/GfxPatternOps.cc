#include "interpreter/Gfx.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "base/Error.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxPattern.h"
#include "graphics/GfxPatternColorSpace.h"
#include "graphics/GfxShading.h"
#include "graphics/Matrix.h"
#include "interpreter/OutputDev.h"

// Fills, strokes, text and image masks painted with a pattern. A tiling pattern repeats its cell over the
// clip box as nested content, unless the device tiles it itself; a shading pattern runs the shading fill in
// the pattern's space inside the painted area.

namespace {

// A fill with more cells than this draws one cell and says so. Hatchings of a point or two across a poster
// page stay well below it; steps of 1e-6 would otherwise ask for 10^12 cell displays.
constexpr double maxTilingCells = 1'000'000;

// a × b in the row-vector convention: a is applied first.
void concatMatrices(const double a[6], const double b[6], double out[6])
{
    out[0] = a[0] * b[0] + a[1] * b[2];
    out[1] = a[0] * b[1] + a[1] * b[3];
    out[2] = a[2] * b[0] + a[3] * b[2];
    out[3] = a[2] * b[1] + a[3] * b[3];
    out[4] = a[4] * b[0] + a[5] * b[2] + b[4];
    out[5] = a[4] * b[1] + a[5] * b[3] + b[5];
}

bool invertMatrix(const double m[6], double out[6])
{
    Matrix from;
    std::copy(m, m + 6, from.m);
    Matrix inverse;
    const bool ok = from.invertTo(&inverse);
    std::copy(inverse.m, inverse.m + 6, out);
    return ok;
}

bool singular(const double *ctm)
{
    return std::fabs(ctm[0] * ctm[3] - ctm[2] * ctm[1]) < 1e-6;
}

bool fitsInt(double v)
{
    return v >= INT_MIN && v <= INT_MAX;
}

} // namespace

//------------------------------------------------------------------------
// Dispatch
//------------------------------------------------------------------------

void Gfx::doPatternFill(bool eoFill)
{
    paintWithPattern(state->getFillPattern(), false, eoFill, false);
}

void Gfx::doPatternStroke()
{
    paintWithPattern(state->getStrokePattern(), true, false, false);
}

void Gfx::doPatternText()
{
    paintWithPattern(state->getFillPattern(), false, false, true);
}

void Gfx::paintWithPattern(GfxPattern *pattern, bool stroke, bool eoFill, bool text)
{
    if (!out->wantsNonText() || !pattern) {
        return;
    }
    switch (pattern->getType()) {
    case 1:
        doTilingPatternFill(static_cast<GfxTilingPattern *>(pattern), stroke, eoFill, text);
        break;
    case 2:
        doShadingPatternFill(static_cast<GfxShadingPattern *>(pattern), stroke, eoFill, text);
        break;
    default:
        if (stroke) {
            error(errSyntaxError, getPos(), "Unknown pattern type ({0:d}) in stroke", pattern->getType());
        } else {
            error(errSyntaxError, getPos(), "Unknown pattern type ({0:d}) in fill", pattern->getType());
        }
        break;
    }
}

void Gfx::clipToPaintedArea(bool stroke, bool eoFill, bool text)
{
    if (stroke) {
        state->clipToStrokePath();
        out->clipToStrokePath(state);
    } else if (!text) {
        state->clip();
        if (eoFill) {
            out->eoClip(state);
        } else {
            out->clip(state);
        }
    }
    state->clearPath();
}

//------------------------------------------------------------------------
// Tiling patterns
//------------------------------------------------------------------------

void Gfx::doTilingPatternFill(GfxTilingPattern *tPat, bool stroke, bool eoFill, bool text)
{
    const double *ctm = state->getCTM();
    if (singular(ctm)) {
        error(errSyntaxError, getPos(), "Singular matrix in tiling pattern fill");
        return;
    }
    // Pattern space to device space, and back.
    double m1[6], im1[6];
    concatMatrices(tPat->getMatrix().data(), baseMatrix, m1);
    const double det = m1[0] * m1[3] - m1[1] * m1[2];
    if (!std::isfinite(1 / det) || !invertMatrix(m1, im1)) {
        error(errSyntaxError, getPos(), "Singular matrix in tiling pattern fill");
        return;
    }

    GfxState *savedState = saveStateStack();
    state->setFillPattern(nullptr);
    state->setStrokePattern(nullptr);
    setTilingCellColors(tPat, stroke);
    if (!stroke) {
        state->setLineWidth(0);
        out->updateLineWidth(state);
    }
    clipToPaintedArea(stroke, eoFill, text);

    double cxMin, cyMin, cxMax, cyMax;
    state->getClipBBox(&cxMin, &cyMin, &cxMax, &cyMax);
    const int patternNum = tPat->getPatternObjNum();
    // A cell that paints its own pattern is drawn as nothing at the inner level.
    if (cxMin <= cxMax && cyMin <= cyMax && (patternNum == -1 || !formsDrawing.contains(patternNum))) {
        // The clip box in pattern space.
        double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        const double corners[4][2] = {{cxMin, cyMin}, {cxMin, cyMax}, {cxMax, cyMin}, {cxMax, cyMax}};
        for (int i = 0; i < 4; ++i) {
            const double x = im1[0] * corners[i][0] + im1[2] * corners[i][1] + im1[4];
            const double y = im1[1] * corners[i][0] + im1[3] * corners[i][1] + im1[5];
            xMin = i == 0 ? x : std::min(xMin, x);
            yMin = i == 0 ? y : std::min(yMin, y);
            xMax = i == 0 ? x : std::max(xMax, x);
            yMax = i == 0 ? y : std::max(yMax, y);
        }
        const double xs = std::fabs(tPat->getXStep());
        const double ys = std::fabs(tPat->getYStep());
        if (xs != 0 && ys != 0) {
            if (patternNum != -1) {
                formsDrawing.insert(patternNum);
            }
            double ictm[6], m[6];
            invertMatrix(state->getCTM(), ictm);
            concatMatrices(m1, ictm, m);
            const std::array<double, 4> &b = tPat->getBBox();
            // In doubles: tiny steps give index ranges beyond any integer.
            const double x0 = std::ceil((xMin - std::max(b[0], b[2])) / xs);
            const double x1 = std::floor((xMax - std::min(b[0], b[2])) / xs) + 1;
            const double y0 = std::ceil((yMin - std::max(b[1], b[3])) / ys);
            const double y1 = std::floor((yMax - std::min(b[1], b[3])) / ys) + 1;
            drawTilingCells(tPat, m, x0, y0, x1, y1);
            if (patternNum != -1) {
                formsDrawing.erase(patternNum);
            }
        }
    }
    restoreStateStack(savedState);
}

void Gfx::setTilingCellColors(const GfxTilingPattern *tPat, bool stroke)
{
    const GfxColorSpace *space = stroke ? state->getStrokeColorSpace() : state->getFillColorSpace();
    const GfxColorSpace *under = nullptr;
    if (tPat->getPaintType() == 2 && space->getKind() == csPattern) {
        under = static_cast<const GfxPatternColorSpace *>(space)->getUnderlyingSpace();
    }
    if (under) {
        // An uncoloured cell paints in the colour selected with the pattern. Both copies are made before
        // either space is replaced: the underlying space goes with the Pattern space that holds it.
        std::unique_ptr<GfxColorSpace> fillSpace = under->copy();
        std::unique_ptr<GfxColorSpace> strokeSpace = under->copy();
        state->setFillColorSpace(std::move(fillSpace));
        out->updateFillColorSpace(state);
        state->setStrokeColorSpace(std::move(strokeSpace));
        out->updateStrokeColorSpace(state);
        if (stroke) {
            state->setFillColor(state->getStrokeColor());
        } else {
            state->setStrokeColor(state->getFillColor());
        }
        out->updateFillColor(state);
        out->updateStrokeColor(state);
        return;
    }
    GfxColor black;
    auto gray = std::make_unique<GfxDeviceGrayColorSpace>();
    gray->getDefaultColor(&black);
    state->setFillColorSpace(gray->copy());
    state->setFillColor(&black);
    out->updateFillColorSpace(state);
    state->setStrokeColorSpace(std::move(gray));
    state->setStrokeColor(&black);
    out->updateStrokeColorSpace(state);
}

void Gfx::drawTilingCells(GfxTilingPattern *tPat, const double m[6], double x0, double y0, double x1, double y1)
{
    if (!(x1 > x0 && y1 > y0)) {
        return;
    }
    const double xs = std::fabs(tPat->getXStep());
    const double ys = std::fabs(tPat->getYStep());
    auto cellMatrix = [&](double xi, double yi, double tile[6]) {
        std::copy(m, m + 6, tile);
        tile[4] = m[4] + xi * xs * m[0] + yi * ys * m[2];
        tile[5] = m[5] + xi * xs * m[1] + yi * ys * m[3];
    };

    const double cells = (x1 - x0) * (y1 - y0);
    if (!(cells <= maxTilingCells) || !fitsInt(x0) || !fitsInt(x1) || !fitsInt(y0) || !fitsInt(y1)) {
        error(errSyntaxError, getPos(), "Tiling pattern fill of more than {0:d} cells drawn as one cell",
              static_cast<int>(maxTilingCells));
        double tile[6];
        cellMatrix(x0, y0, tile);
        if (std::isfinite(tile[4]) && std::isfinite(tile[5]) && chargeXObject()) {
            drawTilingCell(tPat, tile);
        }
        return;
    }

    const int ix0 = static_cast<int>(x0), ix1 = static_cast<int>(x1);
    const int iy0 = static_cast<int>(y0), iy1 = static_cast<int>(y1);
    if (out->handlesTilingPatternFill() &&
        out->tilingPatternFill(state, this, catalog, tPat, m, ix0, iy0, ix1, iy1, xs, ys)) {
        return;
    }
    out->updatePatternOpacity(state);
    double tile[6];
    // Every cell counts against the page's XObject budget: cells of nested patterns multiply, and an empty
    // cell costs no operator.
    for (int yi = iy0; yi < iy1 && !budget->exhausted; ++yi) {
        for (int xi = ix0; xi < ix1; ++xi) {
            if (!chargeXObject()) {
                break;
            }
            cellMatrix(xi, yi, tile);
            drawTilingCell(tPat, tile);
        }
    }
    out->clearPatternOpacity(state);
}

void Gfx::drawTilingCell(GfxTilingPattern *tPat, const double matrix[6])
{
    const Object &resObj = tPat->getResources();
    Object content = tPat->getContentStream().copy();
    std::array<double, 6> cellMatrix;
    std::copy(matrix, matrix + 6, cellMatrix.begin());
    // A W or W* pending on the path being filled belongs to that path, not to the first path of the cell.
    const GfxClipType pendingClip = clip;
    clip = clipNone;
    drawForm(&content, resObj.isDictObject() ? resObj.getDictPtr() : nullptr, cellMatrix, tPat->getBBox());
    clip = pendingClip;
}

//------------------------------------------------------------------------
// Shading patterns
//------------------------------------------------------------------------

void Gfx::doShadingPatternFill(GfxShadingPattern *sPat, bool stroke, bool eoFill, bool text)
{
    GfxState *savedState = saveStateStack();
    clipToPaintedArea(stroke, eoFill, text);
    if (singular(state->getCTM())) {
        error(errSyntaxError, getPos(), "Singular matrix in shading pattern fill");
        restoreStateStack(savedState);
        return;
    }
    // From here on the current space is the pattern space.
    double ictm[6], patternToDevice[6], m[6];
    invertMatrix(state->getCTM(), ictm);
    concatMatrices(sPat->getMatrix().data(), baseMatrix, patternToDevice);
    concatMatrices(patternToDevice, ictm, m);
    state->concatCTM(m[0], m[1], m[2], m[3], m[4], m[5]);
    out->updateCTM(state, m[0], m[1], m[2], m[3], m[4], m[5]);

    GfxShading *shading = sPat->getShading();
    clipToShadingBBox(shading);
    state->setFillColorSpace(shading->getColorSpace()->copy());
    out->updateFillColorSpace(state);
    if (shading->getHasBackground()) {
        state->setFillColor(shading->getBackground());
        out->updateFillColor(state);
        double xMin, yMin, xMax, yMax;
        state->getUserClipBBox(&xMin, &yMin, &xMax, &yMax);
        state->moveTo(xMin, yMin);
        state->lineTo(xMax, yMin);
        state->lineTo(xMax, yMax);
        state->lineTo(xMin, yMax);
        state->closePath();
        out->fill(state);
        state->clearPath();
    }
    doShadingFill(shading);
    restoreStateStack(savedState);
}

//------------------------------------------------------------------------
// Image masks
//------------------------------------------------------------------------

void Gfx::doPatternImageMask(Object *ref, Stream *str, int width, int height, bool invert, bool inlineImg)
{
    saveState();
    // A device that cannot mask with the image draws the mask itself and answers false.
    if (out->setSoftMaskFromImageMask(state, ref, str, width, height, invert, inlineImg, baseMatrix)) {
        state->clearPath();
        state->moveTo(0, 0);
        state->lineTo(1, 0);
        state->lineTo(1, 1);
        state->lineTo(0, 1);
        state->closePath();
        doPatternText();
        out->unsetSoftMaskFromImageMask(state, baseMatrix);
    }
    restoreState();
}
