/*
 * Keeps the drawing parameters in force at one point of a page's content: matrix, clip box,
 * colours, line and text settings and the current path. States form a chain: save puts a new state
 * on top with its own copies of colour spaces, patterns and transfer functions, and restore
 * deletes it and returns the one below. The path is not copied but moves up with save and back
 * down with restore, together with the current points, so only the top state can be drawn with.
 * Path points are in user space and the clip box in device space, so each clip uses the matrix of
 * that moment.
 */
#include "graphics/GfxState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "document/PageAttrs.h"
#include "graphics/Function.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxPath.h"
#include "graphics/GfxPattern.h"
#include "objects/Object.h"

namespace {

// Patterns and default colour spaces may be unset, and a copied state has to keep them unset.
template <typename T> std::unique_ptr<T> copyOrNull(const std::unique_ptr<T> &p)
{
    return p ? p->copy() : nullptr;
}

// The just-moved flag and its point are passed on besides the subpaths; without them a move not
// yet followed by a segment would be lost.
std::unique_ptr<GfxPath> copyPathOf(const GfxPath &p)
{
    return std::make_unique<GfxPath>(p.isJustMoved(), p.getMoveX(), p.getMoveY(), p.getSubpaths(), p.getNumSubpaths(),
                                     p.getCapacity());
}

} // namespace

//------------------------------------------------------------------------
// Construction and the chain
//------------------------------------------------------------------------

GfxState::GfxState(double hDPIA, double vDPIA, const PDFRectangle *pageBox, int rotateA, bool upsideDown)
    : hDPI(hDPIA), vDPI(vDPIA), px1(pageBox->x1), py1(pageBox->y1), px2(pageBox->x2), py2(pageBox->y2), rotate(rotateA),
      fillColorSpace(std::make_unique<GfxDeviceGrayColorSpace>()),
      strokeColorSpace(std::make_unique<GfxDeviceGrayColorSpace>()), fillColor(), strokeColor(),
      path(std::make_unique<GfxPath>()),
      XYZ2DisplayTransforms(std::make_shared<GfxXYZ2DisplayTransforms>(GfxLCMSProfilePtr()))
{
    // User space has 72 units to the inch, so at 144 DPI the factor is 2 and a page 612 units wide
    // becomes 1224 pixels wide.
    const double kx = hDPI / 72.0;
    const double ky = vDPI / 72.0;
    computePageCTM(hDPI, vDPI, *pageBox, rotate, upsideDown, ctm);
    // A quarter turn swaps the sides of the box, while kx still belongs to the device's horizontal
    // axis: at 72 DPI a 612 by 792 box turned by 90 is 792 wide and 612 high. Only the exact
    // values 90 and 270 are recognised, so the caller must pass an angle already reduced to that
    // range.
    if (rotate == 90 || rotate == 270) {
        pageWidth = kx * (py2 - py1);
        pageHeight = ky * (px2 - px1);
    } else {
        pageWidth = kx * (px2 - px1);
        pageHeight = ky * (py2 - py1);
    }
    // The clip starts as the whole page. The clipping methods can only shrink it, and
    // shiftCTMAndClip moves it.
    clipXMin = 0;
    clipYMin = 0;
    clipXMax = pageWidth;
    clipYMax = pageHeight;
    sRGBProfile();
}

// Without copyPath the new state gets an empty path rather than none, since the path methods
// dereference it. The link to the saved state is not copied, so the copy stands outside the chain.
GfxState::GfxState(const GfxState *state, bool copyPath)
    : GfxState(state, copyPath && state->path ? copyPathOf(*state->path) : std::make_unique<GfxPath>())
{
}

// Does the work for both save and copying. What a state owns alone is copied in depth, while the
// font and the set of display transforms are shared with the source.
GfxState::GfxState(const GfxState *state, std::unique_ptr<GfxPath> pathA)
    : hDPI(state->hDPI), vDPI(state->vDPI), px1(state->px1), py1(state->py1), px2(state->px2), py2(state->py2),
      pageWidth(state->pageWidth), pageHeight(state->pageHeight), rotate(state->rotate),
      fillColorSpace(copyOrNull(state->fillColorSpace)), strokeColorSpace(copyOrNull(state->strokeColorSpace)),
      fillColor(state->fillColor), strokeColor(state->strokeColor), fillPattern(copyOrNull(state->fillPattern)),
      strokePattern(copyOrNull(state->strokePattern)), blendMode(state->blendMode), fillOpacity(state->fillOpacity),
      strokeOpacity(state->strokeOpacity), fillOverprint(state->fillOverprint), strokeOverprint(state->strokeOverprint),
      overprintMode(state->overprintMode), lineWidth(state->lineWidth), lineDash(state->lineDash),
      lineDashStart(state->lineDashStart), flatness(state->flatness), lineJoin(state->lineJoin),
      lineCap(state->lineCap), miterLimit(state->miterLimit), strokeAdjust(state->strokeAdjust),
      alphaIsShape(state->alphaIsShape), textKnockout(state->textKnockout), font(state->font),
      fontSize(state->fontSize), charSpace(state->charSpace), wordSpace(state->wordSpace),
      horizScaling(state->horizScaling), leading(state->leading), rise(state->rise), render(state->render),
      path(std::move(pathA)), curX(state->curX), curY(state->curY), curTextX(state->curTextX),
      curTextY(state->curTextY), lineX(state->lineX), lineY(state->lineY), clipXMin(state->clipXMin),
      clipYMin(state->clipYMin), clipXMax(state->clipXMax), clipYMax(state->clipYMax),
      displayProfile(state->displayProfile), XYZ2DisplayTransforms(state->XYZ2DisplayTransforms),
      defaultGrayColorSpace(copyOrNull(state->defaultGrayColorSpace)),
      defaultRGBColorSpace(copyOrNull(state->defaultRGBColorSpace)),
      defaultCMYKColorSpace(copyOrNull(state->defaultCMYKColorSpace))
{
    // Arrays cannot be copied in the initializer list, so they follow here.
    std::copy_n(state->ctm, 6, ctm);
    std::copy_n(state->textMat, 6, textMat);
    std::copy_n(state->renderingIntent, sizeof(renderingIntent), renderingIntent);
    transfer.reserve(state->transfer.size());
    for (const std::unique_ptr<Function> &func : state->transfer) {
        transfer.push_back(func->copy());
    }
}

GfxState::~GfxState()
{
    freeTransfer(transfer);
}

// A vector does not promise the order in which it destroys its elements; popping from the back
// fixes it as last to first.
void GfxState::freeTransfer(std::vector<std::unique_ptr<Function>> &funcs)
{
    while (!funcs.empty()) {
        funcs.pop_back();
    }
}

// This state gives its path away and has none until restore brings it back, so it must not be
// drawn with meanwhile. The new state is a raw pointer that the caller has to keep and end through
// restore.
GfxState *GfxState::save()
{
    GfxState *newState = new GfxState(this, std::move(path));
    newState->saved = this;
    return newState;
}

// Deletes the object it is called on, so the caller must replace its pointer with the result.
GfxState *GfxState::restore()
{
    // The bottom of the chain returns itself, so a restore without a matching save changes
    // nothing.
    if (!saved) {
        return this;
    }
    GfxState *oldState = saved;
    // The path and the current points are not undone by a restore: they go down as they stand,
    // while all other parameters fall back to the older state's values.
    oldState->path = std::move(path);
    oldState->curX = curX;
    oldState->curY = curY;
    oldState->curTextX = curTextX;
    oldState->curTextY = curTextY;
    oldState->lineX = lineX;
    oldState->lineY = lineY;
    saved = nullptr;
    delete this;
    return oldState;
}

//------------------------------------------------------------------------
// Blend modes
//------------------------------------------------------------------------

namespace {

struct BlendModeName
{
    const char *name;
    GfxBlendMode mode;
};

// Compatible is another name for Normal, so both lead to the same mode.
constexpr BlendModeName blendModeNames[] = {
    {"Normal", gfxBlendNormal},         {"Compatible", gfxBlendNormal},
    {"Multiply", gfxBlendMultiply},     {"Screen", gfxBlendScreen},
    {"Overlay", gfxBlendOverlay},       {"Darken", gfxBlendDarken},
    {"Lighten", gfxBlendLighten},       {"ColorDodge", gfxBlendColorDodge},
    {"ColorBurn", gfxBlendColorBurn},   {"HardLight", gfxBlendHardLight},
    {"SoftLight", gfxBlendSoftLight},   {"Difference", gfxBlendDifference},
    {"Exclusion", gfxBlendExclusion},   {"Hue", gfxBlendHue},
    {"Saturation", gfxBlendSaturation}, {"Color", gfxBlendColor},
    {"Luminosity", gfxBlendLuminosity},
};

// Leaves mode untouched when the name is unknown, so parseBlendMode can go on trying further
// names.
bool lookupBlendMode(const Object &name, GfxBlendMode *mode)
{
    for (const BlendModeName &entry : blendModeNames) {
        if (name.isNameEqual(entry.name)) {
            *mode = entry.mode;
            return true;
        }
    }
    return false;
}

} // namespace

// A single unknown name fails, but an array of unknown names succeeds with Normal, as does an
// empty one. [/Foo /Multiply] gives Multiply. An element that is not a name fails the call, unless
// a known mode before it has already ended the search.
bool GfxState::parseBlendMode(const Object &obj, GfxBlendMode *mode)
{
    if (obj.isName()) {
        return lookupBlendMode(obj, mode);
    }
    if (!obj.isArray()) {
        return false;
    }
    // Files list preferred modes first and fall back to later ones; a mode this library lacks is skipped.
    for (int i = 0; i < obj.arrayGetLength(); ++i) {
        const Object elem = obj.getArrayItem(i);
        if (!elem.isName()) {
            return false;
        }
        if (lookupBlendMode(elem, mode)) {
            return true;
        }
    }
    *mode = gfxBlendNormal;
    return true;
}

//------------------------------------------------------------------------
// CTM, clip and measures
//------------------------------------------------------------------------

void GfxState::getCTM(Matrix *m) const
{
    std::copy_n(ctm, 6, m->m);
}

// Row order as in PDF: a point maps to x' = a*x + c*y + e and y' = b*x + d*y + f.
void GfxState::setCTM(double a, double b, double c, double d, double e, double f)
{
    ctm[0] = a;
    ctm[1] = b;
    ctm[2] = c;
    ctm[3] = d;
    ctm[4] = e;
    ctm[5] = f;
}

// The given matrix applies first and the old one after it. With a CTM of [2 0 0 2 10 0],
// concatenating a move by 5 in x makes e = 5 * 2 + 10 = 20.
void GfxState::concatCTM(double a, double b, double c, double d, double e, double f)
{
    // Each new entry needs old ones that the lines before it overwrite, so all six are read first.
    const double a0 = ctm[0], b0 = ctm[1], c0 = ctm[2], d0 = ctm[3], e0 = ctm[4], f0 = ctm[5];
    ctm[0] = a * a0 + b * c0;
    ctm[1] = a * b0 + b * d0;
    ctm[2] = c * a0 + d * c0;
    ctm[3] = c * b0 + d * d0;
    ctm[4] = e * a0 + f * c0 + e0;
    ctm[5] = e * b0 + f * d0 + f0;
}

// The shift is in device units and is added as it is, where concatCTM would scale it. The clip box
// moves by the same amount so that it still covers the same part of the drawing.
void GfxState::shiftCTMAndClip(double tx, double ty)
{
    ctm[4] += tx;
    clipXMin += tx;
    clipXMax += tx;
    ctm[5] += ty;
    clipYMin += ty;
    clipYMax += ty;
}

void GfxState::transformToDevice(double x, double y, double *tx, double *ty) const
{
    *tx = ctm[0] * x + ctm[2] * y + ctm[4];
    *ty = ctm[1] * x + ctm[3] * y + ctm[5];
}

void GfxState::getPathDeviceBBox(double *xMin, double *yMin, double *xMax, double *yMax) const
{
    *xMin = *yMin = *xMax = *yMax = 0;
    // The first point sets the box. Comparing against the initial zeros would pull the device
    // origin into it: a path around (50, 60) would get a box starting at 0. A path without points
    // keeps the zeros.
    bool first = true;
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
        const GfxSubpath *subpath = path->getSubpath(i);
        for (int j = 0; j < subpath->getNumPoints(); ++j) {
            double x, y;
            transformToDevice(subpath->getX(j), subpath->getY(j), &x, &y);
            if (first) {
                *xMin = *xMax = x;
                *yMin = *yMax = y;
                first = false;
                continue;
            }
            *xMin = std::min(*xMin, x);
            *yMin = std::min(*yMin, y);
            *xMax = std::max(*xMax, x);
            *yMax = std::max(*yMax, y);
        }
    }
}

// Can only shrink the clip. Boxes that do not meet leave the limits crossed: a clip of 0 to 100
// cut with 200 to 300 becomes xMin 200 and xMax 100, which readers must take as empty.
void GfxState::intersectClip(double xMin, double yMin, double xMax, double yMax)
{
    if (xMin > clipXMin) {
        clipXMin = xMin;
    }
    if (yMin > clipYMin) {
        clipYMin = yMin;
    }
    if (xMax < clipXMax) {
        clipXMax = xMax;
    }
    if (yMax < clipYMax) {
        clipYMax = yMax;
    }
}

// Only the bounding box of the path is used, so the result can be larger than the real clip shape.
// A path without points gives the box 0 0 0 0, which reduces a whole-page clip to one point.
void GfxState::clip()
{
    double xMin, yMin, xMax, yMax;
    getPathDeviceBBox(&xMin, &yMin, &xMax, &yMax);
    intersectClip(xMin, yMin, xMax, yMax);
}

void GfxState::clipToStrokePath()
{
    double xMin, yMin, xMax, yMax;
    getPathDeviceBBox(&xMin, &yMin, &xMax, &yMax);
    // Half the line width in each device direction; miter joins can reach further, which the box ignores.
    const double halfWidth = 0.5 * lineWidth;
    // Each device axis takes the larger of its two matrix entries, because under a quarter turn
    // the scale sits in ctm[2] and ctm[1] instead of ctm[0] and ctm[3]. A line width of 4 at scale
    // 2 widens the box by 2 * 2 = 4 on each side.
    const double dx = halfWidth * std::max(std::fabs(ctm[0]), std::fabs(ctm[2]));
    const double dy = halfWidth * std::max(std::fabs(ctm[1]), std::fabs(ctm[3]));
    intersectClip(xMin - dx, yMin - dy, xMax + dx, yMax + dy);
}

void GfxState::clipToRect(double xMin, double yMin, double xMax, double yMax)
{
    // All four corners are needed: under a rotation the extremes can come from any of them, and a
    // flip swaps minimum and maximum.
    const double corners[4][2] = {{xMin, yMin}, {xMin, yMax}, {xMax, yMin}, {xMax, yMax}};
    double bxMin = 0, byMin = 0, bxMax = 0, byMax = 0;
    for (int i = 0; i < 4; ++i) {
        double x, y;
        transformToDevice(corners[i][0], corners[i][1], &x, &y);
        bxMin = i == 0 ? x : std::min(bxMin, x);
        byMin = i == 0 ? y : std::min(byMin, y);
        bxMax = i == 0 ? x : std::max(bxMax, x);
        byMax = i == 0 ? y : std::max(byMax, y);
    }
    intersectClip(bxMin, byMin, bxMax, byMax);
}

// Carries the device clip back through the inverse matrix. Under rotation or skew the result is
// the box around the transformed clip and so can be larger than it.
void GfxState::getUserClipBBox(double *xMin, double *yMin, double *xMax, double *yMax) const
{
    const double det = ctm[0] * ctm[3] - ctm[1] * ctm[2];
    // A matrix that flattens the plane has no inverse, and dividing by det would fail, so the box
    // is reported as all zeros.
    if (det == 0) {
        *xMin = *yMin = *xMax = *yMax = 0;
        return;
    }
    // For a CTM of [2 0 0 2 10 20], det is 4, the scales become 0.5 and the offsets -5 and -10, so
    // device point (10, 20) returns to (0, 0).
    const double inv[6] = {ctm[3] / det,
                           -ctm[1] / det,
                           -ctm[2] / det,
                           ctm[0] / det,
                           (ctm[2] * ctm[5] - ctm[3] * ctm[4]) / det,
                           (ctm[1] * ctm[4] - ctm[0] * ctm[5]) / det};
    const double corners[4][2] = {
        {clipXMin, clipYMin}, {clipXMin, clipYMax}, {clipXMax, clipYMin}, {clipXMax, clipYMax}};
    for (int i = 0; i < 4; ++i) {
        const double x = inv[0] * corners[i][0] + inv[2] * corners[i][1] + inv[4];
        const double y = inv[1] * corners[i][0] + inv[3] * corners[i][1] + inv[5];
        *xMin = i == 0 ? x : std::min(*xMin, x);
        *yMin = i == 0 ? y : std::min(*yMin, y);
        *xMax = i == 0 ? x : std::max(*xMax, x);
        *yMax = i == 0 ? y : std::max(*yMax, y);
    }
}

// Measures how long the vector (1, 1) becomes; its own length is the root of 2, hence the 0.5. A
// scale of 3 gives exactly 3 * w. Uneven scales give one value between them: 2 and 4 give about
// 3.16 * w.
double GfxState::transformWidth(double w) const
{
    const double x = ctm[0] + ctm[2];
    const double y = ctm[1] + ctm[3];
    return w * std::sqrt(0.5 * (x * x + y * y));
}

// Follows the font's vertical direction through the text matrix and then the CTM, leaving out both
// offsets because a length does not depend on position. Size 12 with an identity text matrix and a
// CTM scale of 2 gives 24.
double GfxState::getTransformedFontSize() const
{
    const double x3 = textMat[2] * fontSize;
    const double y3 = textMat[3] * fontSize;
    const double x4 = ctm[0] * x3 + ctm[2] * y3;
    const double y4 = ctm[1] * x3 + ctm[3] * y3;
    return std::sqrt(x4 * x4 + y4 * y4);
}

// The linear part of the text matrix times the CTM, multiplied by the font size. Offsets,
// horizontal scaling and rise are not included, so a caller that needs them must apply them
// itself.
void GfxState::getFontTransMat(double *m11, double *m12, double *m21, double *m22) const
{
    *m11 = (textMat[0] * ctm[0] + textMat[1] * ctm[2]) * fontSize;
    *m12 = (textMat[0] * ctm[1] + textMat[1] * ctm[3]) * fontSize;
    *m21 = (textMat[2] * ctm[0] + textMat[3] * ctm[2]) * fontSize;
    *m22 = (textMat[2] * ctm[1] + textMat[3] * ctm[3]) * fontSize;
}

//------------------------------------------------------------------------
// Setters
//------------------------------------------------------------------------

// Assigning a unique_ptr stores the new value before it frees the old one, so a new value made from the old
// (a copy of the current space, say) is safe.
void GfxState::setFillColorSpace(std::unique_ptr<GfxColorSpace> &&colorSpace)
{
    // The fill colour is not touched, so its components still belong to the previous space until
    // the caller sets a new colour.
    fillColorSpace = std::move(colorSpace);
}

void GfxState::setStrokeColorSpace(std::unique_ptr<GfxColorSpace> &&colorSpace)
{
    strokeColorSpace = std::move(colorSpace);
}

void GfxState::setFillPattern(std::unique_ptr<GfxPattern> &&pattern)
{
    fillPattern = std::move(pattern);
}

void GfxState::setStrokePattern(std::unique_ptr<GfxPattern> &&pattern)
{
    strokePattern = std::move(pattern);
}

void GfxState::setFont(std::shared_ptr<GfxFont> fontA, double fontSizeA)
{
    font = std::move(fontA);
    fontSize = fontSizeA;
}

void GfxState::setTransfer(std::vector<std::unique_ptr<Function>> &&funcs)
{
    // The old functions are swapped out rather than assigned over, so that they too are freed from
    // last to first.
    std::vector<std::unique_ptr<Function>> old = std::exchange(transfer, std::move(funcs));
    freeTransfer(old);
}

void GfxState::setLineDash(std::vector<double> &&dash, double start)
{
    lineDash = std::move(dash);
    lineDashStart = start;
}

void GfxState::setDefaultGrayColorSpace(std::unique_ptr<GfxColorSpace> &&colorSpace)
{
    defaultGrayColorSpace = std::move(colorSpace);
}

void GfxState::setDefaultRGBColorSpace(std::unique_ptr<GfxColorSpace> &&colorSpace)
{
    defaultRGBColorSpace = std::move(colorSpace);
}

void GfxState::setDefaultCMYKColorSpace(std::unique_ptr<GfxColorSpace> &&colorSpace)
{
    defaultCMYKColorSpace = std::move(colorSpace);
}

// A state with no default space of its own hands out a new device space instead of null. The
// caller owns the result, and changing it leaves the state alone. The RGB and CMYK versions work
// the same way.
std::unique_ptr<GfxColorSpace> GfxState::copyDefaultGrayColorSpace() const
{
    return defaultGrayColorSpace ? defaultGrayColorSpace->copy() : std::make_unique<GfxDeviceGrayColorSpace>();
}

std::unique_ptr<GfxColorSpace> GfxState::copyDefaultRGBColorSpace() const
{
    return defaultRGBColorSpace ? defaultRGBColorSpace->copy() : std::make_unique<GfxDeviceRGBColorSpace>();
}

std::unique_ptr<GfxColorSpace> GfxState::copyDefaultCMYKColorSpace() const
{
    return defaultCMYKColorSpace ? defaultCMYKColorSpace->copy() : std::make_unique<GfxDeviceCMYKColorSpace>();
}

// The current text point stays where it was; the new matrix shows in it only with the next
// textMoveTo or textShift.
void GfxState::setTextMat(double a, double b, double c, double d, double e, double f)
{
    textMat[0] = a;
    textMat[1] = b;
    textMat[2] = c;
    textMat[3] = d;
    textMat[4] = e;
    textMat[5] = f;
}

void GfxState::setRenderingIntent(std::string_view intent)
{
    // A name too long for the buffer is cut, with one byte kept for the terminator. The view need
    // not end in a zero, so the terminator is written separately.
    const size_t n = std::min(intent.size(), sizeof(renderingIntent) - 1);
    std::memcpy(renderingIntent, intent.data(), n);
    renderingIntent[n] = '\0';
}

//------------------------------------------------------------------------
// Path and text position
//------------------------------------------------------------------------

void GfxState::clearPath()
{
    // An empty path rather than null, because moveTo and the other path methods use it without a
    // test. The current point keeps its value.
    path = std::make_unique<GfxPath>();
}

void GfxState::moveTo(double x, double y)
{
    curX = x;
    curY = y;
    path->moveTo(x, y);
}

void GfxState::lineTo(double x, double y)
{
    curX = x;
    curY = y;
    path->lineTo(x, y);
}

void GfxState::curveTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    // Only the end point becomes the current point; the two control points matter to the path
    // alone.
    curX = x3;
    curY = y3;
    path->curveTo(x1, y1, x2, y2, x3, y3);
}

void GfxState::closePath()
{
    path->close();
    // Read after close, since closing may change the last point of the subpath. Without any
    // subpath there is nothing to read, and the current point stays.
    if (path->getNumSubpaths() > 0) {
        const GfxSubpath *last = path->getSubpath(path->getNumSubpaths() - 1);
        curX = last->getLastX();
        curY = last->getLastY();
    }
}

// The line position is kept in text space as given, while the current text point is its image
// under the text matrix: with [1 0 0 1 100 700], moving to (0, -14) gives (100, 686).
void GfxState::textMoveTo(double tx, double ty)
{
    lineX = tx;
    lineY = ty;
    curTextX = textMat[0] * tx + textMat[2] * ty + textMat[4];
    curTextY = textMat[1] * tx + textMat[3] * ty + textMat[5];
}

// Moves relative to the current point, so the offsets of the matrix are left out: at a text scale
// of 2, a tx of 5 adds 10. The line position stays, and the start of the line can still be found
// from it.
void GfxState::textShift(double tx, double ty)
{
    curTextX += tx * textMat[0] + ty * textMat[2];
    curTextY += tx * textMat[1] + ty * textMat[3];
}

// For an advance already in user space, which must not pass through the text matrix a second time.
void GfxState::textShiftWithUserCoords(double dx, double dy)
{
    curTextX += dx;
    curTextY += dy;
}

//------------------------------------------------------------------------
// Colour management
//------------------------------------------------------------------------

GfxLCMSProfilePtr GfxState::sRGBProfile()
{
    return gfxSRGBProfile();
}

int GfxState::getCmsRenderingIntent() const
{
    return gfxCmsIntentOfName(renderingIntent);
}

std::shared_ptr<GfxColorTransform> GfxState::getXYZ2DisplayTransform() const
{
    // The intent is looked up on each call, so a change made by setRenderingIntent takes effect
    // without rebuilding the set.
    return XYZ2DisplayTransforms->getTransformForIntent(getCmsRenderingIntent());
}

void GfxState::setDisplayProfile(const GfxLCMSProfilePtr &profile)
{
    displayProfile = profile;
    // The old transforms lead to the former profile, so a new set is made instead of changing the
    // shared one. Saved states that hold the old set keep it and get it back on restore.
    XYZ2DisplayTransforms = std::make_shared<GfxXYZ2DisplayTransforms>(displayProfile);
}

void GfxState::setXYZ2DisplayTransforms(std::shared_ptr<GfxXYZ2DisplayTransforms> transforms)
{
    // An empty set would leave getXYZ2DisplayTransform nothing to read; keep the one the state has.
    if (!transforms) {
        return;
    }
    XYZ2DisplayTransforms = std::move(transforms);
    // Read through the member because the argument has been moved from. It keeps the profile and
    // the transforms in step.
    displayProfile = XYZ2DisplayTransforms->getDisplayProfile();
}

//------------------------------------------------------------------------
// ReusablePathIterator
//------------------------------------------------------------------------

GfxState::ReusablePathIterator::ReusablePathIterator(GfxPath *pathA) : path(pathA)
{
    reset();
}

// The index must name an existing subpath. The point count is stored here, so points added to the
// subpath during the walk are not seen.
void GfxState::ReusablePathIterator::enterSubpath(int index)
{
    subpathIdx = index;
    pointIdx = 0;
    curSubpath = path->getSubpath(index);
    numPoints = curSubpath->getNumPoints();
}

void GfxState::ReusablePathIterator::reset()
{
    if (path->getNumSubpaths() > 0) {
        enterSubpath(0);
    } else {
        // A path without subpaths leaves pointIdx equal to numPoints, the same condition that next
        // reaches after the last point.
        subpathIdx = 0;
        pointIdx = 0;
        numPoints = 0;
        curSubpath = nullptr;
    }
}

// Crosses to the next subpath as soon as one is used up. With subpaths of 2 and 3 points the fifth
// call finds no further subpath and leaves pointIdx at 3, one past the last point.
void GfxState::ReusablePathIterator::next()
{
    ++pointIdx;
    if (pointIdx >= numPoints && subpathIdx + 1 < path->getNumSubpaths()) {
        enterSubpath(subpathIdx + 1);
    }
}

void GfxState::ReusablePathIterator::setCoord(double x, double y)
{
    // Past the end there is no point to write, and for an empty path curSubpath is null.
    if (isEnd()) {
        return;
    }
    // Writes into the path itself, so the change remains after reset and is seen by everyone who
    // uses the path.
    curSubpath->setX(pointIdx, x);
    curSubpath->setY(pointIdx, y);
}
