#include "interpreter/GfxAnnot.h"

#include <cmath>
#include <numbers>

#include "base/Error.h"
#include "base/SaturatingCast.h"
#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxPattern.h"
#include "graphics/GfxState.h"
#include "interpreter/Gfx.h"
#include "interpreter/OutputDev.h"
#include "objects/Dict.h"

// Annotation appearances: the appearance form is mapped onto the annotation's rectangle, and the simple border
// of annotations that have no appearance of their own is stroked along it.

namespace {

// The sine and cosine of a rotation in degrees, exact for the quarter turns of page rotations.
void rotationOf(int rotate, double *cosA, double *sinA)
{
    switch (((rotate % 360) + 360) % 360) {
    case 0:
        *cosA = 1;
        *sinA = 0;
        return;
    case 90:
        *cosA = 0;
        *sinA = 1;
        return;
    case 180:
        *cosA = -1;
        *sinA = 0;
        return;
    case 270:
        *cosA = 0;
        *sinA = -1;
        return;
    default:
        break;
    }
    const double a = rotate * std::numbers::pi / 180;
    *cosA = std::cos(a);
    *sinA = std::sin(a);
}

// An appearance's form matrix: identity unless it is an array of six or more entries, which must then all be
// numbers; false, after the message, when one is not.
bool readAppearanceMatrix(const Object &obj, std::array<double, 6> *m, Goffset pos)
{
    *m = {1, 0, 0, 1, 0, 0};
    if (!obj.isArray() || obj.arrayGetLength() < 6) {
        return true;
    }
    for (int i = 0; i < 6; ++i) {
        const Object elem = obj.getArrayItem(i);
        if (!elem.isNum()) {
            error(errSyntaxError, pos, "Bad form matrix");
            return false;
        }
        (*m)[static_cast<size_t>(i)] = elem.getNumber();
    }
    return true;
}

// The matrix that scales and moves the appearance's transformed BBox exactly onto the rectangle, in x and y
// independently.
std::array<double, 6> appearanceMatrix(const std::array<double, 6> &m, const std::array<double, 4> &bbox, double xMin,
                                       double yMin, double xMax, double yMax)
{
    double formX1 = 0, formY1 = 0, formX2 = 0, formY2 = 0;
    const double corners[4][2] = {{bbox[0], bbox[1]}, {bbox[0], bbox[3]}, {bbox[2], bbox[1]}, {bbox[2], bbox[3]}};
    for (int i = 0; i < 4; ++i) {
        const double x = m[0] * corners[i][0] + m[2] * corners[i][1] + m[4];
        const double y = m[1] * corners[i][0] + m[3] * corners[i][1] + m[5];
        if (i == 0 || x < formX1) {
            formX1 = x;
        }
        if (i == 0 || x > formX2) {
            formX2 = x;
        }
        if (i == 0 || y < formY1) {
            formY1 = y;
        }
        if (i == 0 || y > formY2) {
            formY2 = y;
        }
    }
    const double sx = formX2 == formX1 ? 1 : (xMax - xMin) / (formX2 - formX1);
    const double sy = formY2 == formY1 ? 1 : (yMax - yMin) / (formY2 - formY1);
    return {m[0] * sx, m[1] * sy, m[2] * sx, m[3] * sy, m[4] * sx + xMin - formX1 * sx, m[5] * sy + yMin - formY1 * sy};
}

} // namespace

void Gfx::drawAnnot(Object *str, AnnotBorder *border, AnnotColor *aColor, double xMin, double yMin, double xMax,
                    double yMax, int rotate)
{
    if (xMin == xMax || yMin == yMax) {
        return;
    }
    saveState();
    if (rotate != 0) {
        double cosA = 1, sinA = 0;
        rotationOf(rotate, &cosA, &sinA);
        const double m[6] = {
            cosA, -sinA, sinA, cosA, xMin - xMin * cosA - yMax * sinA, yMax - yMax * cosA + xMin * sinA};
        state->concatCTM(m[0], m[1], m[2], m[3], m[4], m[5]);
        out->updateCTM(state, m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    bool drawBorder = true;
    if (str->isStream()) {
        drawBorder = drawAppearance(str, xMin, yMin, xMax, yMax);
    }
    if (border && drawBorder) {
        drawAnnotBorder(*border, aColor, xMin, yMin, xMax, yMax);
    }
    restoreState();
}

bool Gfx::drawAppearance(Object *str, double xMin, double yMin, double xMax, double yMax)
{
    Dict *dict = str->streamGetDict();
    std::array<double, 4> bbox{};
    std::array<double, 6> m{};
    if (!parseFormBBox(dict->lookup("BBox"), &bbox, getPos()) ||
        !readAppearanceMatrix(dict->lookup("Matrix"), &m, getPos())) {
        return false;
    }
    const Object resObj = dict->lookup("Resources");
    drawForm(str, resObj.isDictObject() ? resObj.getDictPtr() : nullptr,
             appearanceMatrix(m, bbox, xMin, yMin, xMax, yMax), bbox);
    return true;
}

void Gfx::drawAnnotBorder(const AnnotBorder &border, AnnotColor *aColor, double xMin, double yMin, double xMax,
                          double yMax)
{
    const GfxAnnotBorderStroke stroke = getAnnotBorderStroke(border);
    double values[4] = {0, 0, 0, 0};
    // Without a colour the border is black; a transparent colour draws none.
    const int nComps = aColor ? getAnnotColorValues(*aColor, values) : 3;
    if (stroke.width <= 0 || nComps == 0) {
        return;
    }
    setAnnotBorderColor(nComps, values);
    state->setLineWidth(stroke.width);
    out->updateLineWidth(state);
    constexpr int styleDashed = 1;
    constexpr int styleUnderlined = 4;
    if (stroke.style == styleDashed && !stroke.dash.empty()) {
        std::vector<double> dash = stroke.dash;
        state->setLineDash(std::move(dash), 0);
        out->updateLineDash(state);
    }
    state->clearPath();
    state->moveTo(xMin, yMin);
    state->lineTo(xMax, yMin);
    if (stroke.style != styleUnderlined) {
        state->lineTo(xMax, yMax);
        state->lineTo(xMin, yMax);
        state->closePath();
    }
    out->stroke(state);
    state->clearPath();
}

// Gray, RGB and CMYK borders stroke in their device space; a colour of another count is black.
void Gfx::setAnnotBorderColor(int nComps, const double values[4])
{
    GfxColorSpaceKind kind = csDeviceRGB;
    if (nComps == 1) {
        kind = csDeviceGray;
    } else if (nComps == 4) {
        kind = csDeviceCMYK;
    } else if (nComps != 3) {
        error(errUnimplemented, -1, "AnnotColor different than RGB and Transparent not supported");
        nComps = 3;
        values = nullptr;
    }
    if (state->getStrokeColorSpace()->getKind() != kind) {
        state->setStrokePattern(nullptr);
        std::unique_ptr<GfxColorSpace> colorSpace;
        if (kind == csDeviceGray) {
            colorSpace = std::make_unique<GfxDeviceGrayColorSpace>();
        } else if (kind == csDeviceCMYK) {
            colorSpace = std::make_unique<GfxDeviceCMYKColorSpace>();
        } else {
            colorSpace = std::make_unique<GfxDeviceRGBColorSpace>();
        }
        state->setStrokeColorSpace(std::move(colorSpace));
        out->updateStrokeColorSpace(state);
    }
    GfxColor color{};
    for (int i = 0; i < nComps && values; ++i) {
        color.c[i] = saturatingCast<int>(values[i] * 65536);
    }
    state->setStrokeColor(&color);
    out->updateStrokeColor(state);
}
