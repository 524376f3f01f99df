#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/SaturatingCast.h"
#include "graphics/Function.h"
#include "graphics/GfxColor.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxState.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuFontEngine.h"
#include "raster/DadazuOutputDev.h"
#include "raster/DadazuPath.h"
#include "raster/DadazuShadingPattern.h"
#include "raster/DadazuScreen.h"

// The transparency face of the raster device: each group is drawn into a bitmap of its own that covers only
// the group's device box, then composited onto what lies below it or turned into a soft mask.

namespace {

// The colour mode a soft mask's isolated group is drawn in: that of its blending space's family.
DadazuColorMode softMaskGroupMode(const GfxColorSpace &space, DadazuColorMode current)
{
    const GfxColorSpaceKind kind = space.getKind();
    const int comps = kind == csICCBased ? space.getComponentCount() : 0;
    if (kind == csDeviceGray || kind == csCalGray || comps == 1) {
        return dadazuModeMono8;
    }
    if (kind == csDeviceRGB || kind == csCalRGB || comps == 3) {
        return dadazuModeRGB8;
    }
    if (kind == csDeviceCMYK || comps == 4) {
        return dadazuModeCMYK8;
    }
    return current;
}

// One axis of a group's box: the first pixel, clamped into the bitmap, and the extent from it, at least 1 and
// at most what the bitmap holds. A box far larger than the page (forms with boxes of 1e10 exist) still covers
// the page rather than shrinking to nothing.
void groupAxis(double lo, double hi, int size, int *start, int *extent)
{
    const int first = std::clamp(saturatingFloor<int>(lo), 0, std::max(size - 1, 0));
    const long long n = static_cast<long long>(saturatingCeil<int>(hi)) - first + 1;
    *start = first;
    *extent = static_cast<int>(std::clamp<long long>(n, 1, std::max(size - first, 1)));
}

// A value of 0..1 as a mask byte. Transfer functions may return anything, NaN included.
unsigned char maskByte(double v)
{
    return static_cast<unsigned char>(saturatingCast<int>(std::clamp(v, 0.0, 1.0) * 255 + 0.5));
}

// Mask byte by input byte: f(i / 255) through the transfer function, or i itself without one. The table spares a
// function evaluation per pixel; inputs fall on the byte grid that the mask has anyway.
void fillMaskTable(Function *transferFunc, unsigned char *table)
{
    double in[Function::maxArgs] = {};
    double out[Function::maxArgs] = {};
    for (int i = 0; i < 256; ++i) {
        if (!transferFunc) {
            table[i] = static_cast<unsigned char>(i);
            continue;
        }
        in[0] = i / 255.0;
        transferFunc->transform(in, out);
        table[i] = maskByte(out[0]);
    }
}

// The luminosity of one row of group pixels as bytes.
void luminosityRow(const DadazuBitmap &group, int y, int x0, int n, unsigned char *lum)
{
    const unsigned char *row = group.getDataPtr() + static_cast<std::ptrdiff_t>(y) * group.getRowSize();
    switch (group.getMode()) {
    case dadazuModeMono1:
        for (int x = 0; x < n; ++x) {
            const int bit = x0 + x;
            lum[x] = (row[bit >> 3] & (0x80 >> (bit & 7))) ? 255 : 0;
        }
        break;
    case dadazuModeMono8:
        std::memcpy(lum, row + x0, static_cast<size_t>(n));
        break;
    case dadazuModeRGB8:
    case dadazuModeBGR8:
    case dadazuModeXBGR8: {
        const int step = group.getMode() == dadazuModeXBGR8 ? 4 : 3;
        const bool bgr = group.getMode() != dadazuModeRGB8;
        for (int x = 0; x < n; ++x) {
            const unsigned char *p = row + static_cast<std::ptrdiff_t>(x0 + x) * step;
            const int r = bgr ? p[2] : p[0], b = bgr ? p[0] : p[2];
            lum[x] = maskByte((0.3 * r + 0.59 * p[1] + 0.11 * b) / 255);
        }
        break;
    }
    case dadazuModeCMYK8:
    case dadazuModeDeviceN8: {
        const int step = group.getMode() == dadazuModeCMYK8 ? 4 : 8;
        for (int x = 0; x < n; ++x) {
            const unsigned char *p = row + static_cast<std::ptrdiff_t>(x0 + x) * step;
            lum[x] = maskByte(1 - p[3] / 255.0 - 0.3 * p[0] / 255 - 0.59 * p[1] / 255 - 0.11 * p[2] / 255);
        }
        break;
    }
    }
}

// What a group's rasteriser inherits beyond the colours: the line parameters, so that strokes inside a form
// look as they would outside it.
void inheritLineState(const Dadazu &from, Dadazu &to)
{
    const DadazuState &s = *from.getState();
    to.setLineWidth(s.lineWidth);
    to.setLineCap(s.lineCap);
    to.setLineJoin(s.lineJoin);
    to.setMiterLimit(s.miterLimit);
    to.setFlatness(s.flatness);
    to.setLineDash(std::vector<double>(s.lineDash), s.lineDashPhase);
    to.setStrokeAdjust(s.strokeAdjust);
}

} // namespace

DadazuOutTransparencyGroup::DadazuOutTransparencyGroup() = default;
DadazuOutTransparencyGroup::~DadazuOutTransparencyGroup() = default;

bool DadazuOutputDev::checkTransparencyGroup(GfxState *state, bool knockout)
{
    if (state->getFillOpacity() != 1 || state->getStrokeOpacity() != 1 || state->getAlphaIsShape() ||
        state->getBlendMode() != gfxBlendNormal || dadazu->getSoftMask() || knockout) {
        return true;
    }
    return transparencyGroupStack && transparencyGroupStack->shape;
}

void DadazuOutputDev::groupRect(GfxState *state, const double *bbox, int *tx, int *ty, int *w, int *h) const
{
    double xMin = std::numeric_limits<double>::infinity(), yMin = xMin;
    double xMax = -xMin, yMax = -xMin;
    const double corners[4][2] = {{bbox[0], bbox[1]}, {bbox[0], bbox[3]}, {bbox[2], bbox[1]}, {bbox[2], bbox[3]}};
    const double *m = state->getCTM();
    for (const auto &corner : corners) {
        const double x = m[0] * corner[0] + m[2] * corner[1] + m[4];
        const double y = m[1] * corner[0] + m[3] * corner[1] + m[5];
        xMin = std::min(xMin, x);
        yMin = std::min(yMin, y);
        xMax = std::max(xMax, x);
        yMax = std::max(yMax, y);
    }
    groupAxis(xMin, xMax, bitmap->getWidth(), tx, w);
    groupAxis(yMin, yMax, bitmap->getHeight(), ty, h);
}

std::unique_ptr<DadazuBitmap> DadazuOutputDev::makeGroupBitmap(int w, int h, const DadazuBitmap &outer) const
{
    auto made =
        std::make_unique<DadazuBitmap>(w, h, bitmapRowPad, colorMode, true, bitmapTopDown, &outer.getSeparationList());
    if (!made->getDataPtr() || !made->getAlphaPtr()) {
        // Drawing goes on into a token bitmap; the allocator has said why.
        made.reset();
        made = std::make_unique<DadazuBitmap>(1, 1, bitmapRowPad, colorMode, true, bitmapTopDown);
    }
    return made;
}

void DadazuOutputDev::beginTransparencyGroup(GfxState *state, const double *bbox, GfxColorSpace *blendingColorSpace,
                                             bool isolated, bool knockout, bool forSoftMask)
{
    int tx, ty, w, h;
    groupRect(state, bbox, &tx, &ty, &w, &h);

    auto group = std::make_unique<DadazuOutTransparencyGroup>();
    group->tx = tx;
    group->ty = ty;
    group->blendingColorSpace = blendingColorSpace;
    // A soft mask's group is composited onto its backdrop colour, never onto the page: started from the page, a
    // group drawn below full opacity would carry the page's colours into the mask.
    group->isolated = isolated || forSoftMask;
    if (!group->isolated && knockout) {
        group->shape = DadazuBitmap::copy(*bitmap);
    }
    group->knockout = group->isolated && knockout;
    group->savedFontAntialias = fontEngine && fontEngine->getAA();
    group->origBitmap = std::move(bitmap);
    group->origDadazu = std::move(dadazu);
    group->origColorMode = colorMode;
    group->next = std::move(transparencyGroupStack);
    transparencyGroupStack = std::move(group);
    DadazuOutTransparencyGroup *g = transparencyGroupStack.get();

    const DadazuColorMode outerMode = colorMode;
    if (forSoftMask && isolated && blendingColorSpace) {
        colorMode = softMaskGroupMode(*blendingColorSpace, colorMode);
    }
    bitmap = makeGroupBitmap(w, h, *g->origBitmap);
    w = bitmap->getWidth();
    h = bitmap->getHeight();

    const Dadazu &orig = *g->origDadazu;
    dadazu = std::make_unique<Dadazu>(bitmap.get(), vectorAntialias, *orig.getScreen());
    dadazu->setMinLineWidth(0);
    dadazu->setThinLineMode(orig.getThinLineMode());
    inheritLineState(orig, *dadazu);
    if (colorMode == outerMode) {
        dadazu->setFillPattern(orig.getFillPattern()->copy());
        dadazu->setStrokePattern(orig.getStrokePattern()->copy());
    } else {
        // The outer colours' bytes mean other things in the group's mode.
        updateFillColor(state);
        updateStrokeColor(state);
    }
    initGroupBackdrop(g, knockout, w, h);

    state->shiftCTMAndClip(-tx, -ty);
    updateCTM(state, 0, 0, 0, 0, 0, 0);
}

void DadazuOutputDev::initGroupBackdrop(DadazuOutTransparencyGroup *group, bool knockout, int w, int h)
{
    const DadazuColor clearColor = {};
    const int tx = group->tx, ty = group->ty;
    DadazuBitmap &orig = *group->origBitmap;
    Dadazu &origDadazu = *group->origDadazu;
    if (group->isolated) {
        dadazu->clear(clearColor, 0);
        if (knockout) {
            dadazu->setInTransparencyGroup(&orig, tx, ty, false, true);
        }
        return;
    }
    if (dadazu->blitTransparent(orig, tx, ty, 0, 0, w, h) != dadazuOk) {
        dadazu->clear(clearColor, 0);
    }
    if (orig.getAlphaPtr() && origDadazu.getInNonIsolatedGroup()) {
        auto alpha0 = std::make_unique<DadazuBitmap>(w, h, bitmapRowPad, colorMode, true, bitmapTopDown);
        // Without the corrected backdrop (no memory for it, or a group of another mode) the group falls back
        // to the plain one below rather than read an uninitialised bitmap.
        if (origDadazu.blitCorrectedAlpha(alpha0.get(), tx, ty, 0, 0, w, h) == dadazuOk) {
            group->alpha0Bitmap = std::move(alpha0);
            dadazu->setInTransparencyGroup(group->alpha0Bitmap.get(), 0, 0, true, knockout);
            return;
        }
    }
    const DadazuOutTransparencyGroup *enclosing = group->next.get();
    if (knockout) {
        dadazu->setInTransparencyGroup(group->shape.get(), tx, ty, true, knockout);
    } else if (enclosing && enclosing->shape) {
        dadazu->setInTransparencyGroup(enclosing->shape.get(), tx + enclosing->tx, ty + enclosing->ty, true, knockout);
    } else {
        dadazu->setInTransparencyGroup(&orig, tx, ty, true, knockout);
    }
}

void DadazuOutputDev::endTransparencyGroup(GfxState *state)
{
    DadazuOutTransparencyGroup *group = transparencyGroupStack.get();
    if (!group || !group->origBitmap) {
        return;
    }
    dadazu.reset();
    group->groupBitmap = std::move(bitmap);
    bitmap = std::move(group->origBitmap);
    dadazu = std::move(group->origDadazu);
    colorMode = group->origColorMode;
    state->shiftCTMAndClip(group->tx, group->ty);
    updateCTM(state, 0, 0, 0, 0, 0, 0);
}

void DadazuOutputDev::paintTransparencyGroup(GfxState * /*state*/, const double * /*bbox*/)
{
    DadazuOutTransparencyGroup *group = transparencyGroupStack.get();
    if (!group || !group->groupBitmap) {
        return;
    }
    DadazuOutTransparencyGroup *enclosing = group->next.get();
    const DadazuBitmap &groupBitmap = *group->groupBitmap;
    if (group->tx < bitmap->getWidth() && group->ty < bitmap->getHeight()) {
        dadazu->setOverprintMask(0xffffffff, false);
        dadazu->composite(groupBitmap, 0, 0, group->tx, group->ty, groupBitmap.getWidth(), groupBitmap.getHeight(),
                          false, !group->isolated, enclosing && enclosing->knockout,
                          enclosing ? enclosing->knockoutOpacity : group->knockoutOpacity);
        if (fontEngine) {
            fontEngine->setAA(group->savedFontAntialias);
        }
        if (enclosing && enclosing->shape) {
            enclosing->knockout = true;
        }
    }
    popTransparencyGroup();
}

void DadazuOutputDev::popTransparencyGroup()
{
    std::unique_ptr<DadazuOutTransparencyGroup> popped = std::move(transparencyGroupStack);
    transparencyGroupStack = std::move(popped->next);
    if (transparencyGroupStack) {
        transparencyGroupStack->knockoutOpacity =
            std::min(transparencyGroupStack->knockoutOpacity, popped->knockoutOpacity);
    }
}

DadazuOutputDev::DetachedPageState DadazuOutputDev::detachPageState()
{
    return {std::move(textClip), std::move(transparencyGroupStack)};
}

void DadazuOutputDev::reattachPageState(DetachedPageState &&detached)
{
    // Content that left a group open or a text object unended takes them with it.
    textClip = std::move(detached.textClip);
    transparencyGroupStack = std::move(detached.groups);
}

void DadazuOutputDev::lowerKnockoutOpacity(double opacity)
{
    if (transparencyGroupStack) {
        transparencyGroupStack->knockoutOpacity = std::min(transparencyGroupStack->knockoutOpacity, opacity);
    }
}

void DadazuOutputDev::setSoftMask(GfxState * /*state*/, const double * /*bbox*/, bool alpha, Function *transferFunc,
                                  GfxColor *backdropColor)
{
    DadazuOutTransparencyGroup *group = transparencyGroupStack.get();
    if (!group || !group->groupBitmap) {
        return;
    }
    const GfxColor backdrop = backdropColor ? *backdropColor : GfxColor{};
    dadazu->setSoftMask(makeSoftMaskBitmap(*group, alpha, transferFunc, backdrop));
    // A mask made from a group frees the group without painting it: the entry goes without a trace.
    std::unique_ptr<DadazuOutTransparencyGroup> popped = std::move(transparencyGroupStack);
    transparencyGroupStack = std::move(popped->next);
}

std::unique_ptr<DadazuBitmap> DadazuOutputDev::makeSoftMaskBitmap(const DadazuOutTransparencyGroup &group, bool alpha,
                                                                  Function *transferFunc, const GfxColor &backdropColor)
{
    DadazuBitmap &groupBitmap = *group.groupBitmap;
    const GfxColorSpace *space = group.blendingColorSpace;
    if (!alpha && groupBitmap.getMode() != dadazuModeMono1 && space) {
        // The luminosity of the group over its backdrop colour.
        DadazuColor bg;
        convertGfxColor(bg, groupBitmap.getMode(), space, &backdropColor);
        Dadazu flattener(&groupBitmap, vectorAntialias, *dadazu->getScreen());
        flattener.compositeBackground(bg);
    }

    auto mask = std::make_unique<DadazuBitmap>(bitmap->getWidth(), bitmap->getHeight(), 1, dadazuModeMono8, false);
    if (!mask->getDataPtr()) {
        mask = std::make_unique<DadazuBitmap>(1, 1, 1, dadazuModeMono8, false);
    }
    unsigned char fill = 0;
    if (space) {
        GfxGray gray;
        space->getGray(&backdropColor, &gray);
        fill = compToByte(clampComp(gray));
    }
    const int maskW = mask->getWidth(), maskH = mask->getHeight();
    if (mask->getDataPtr()) {
        for (int y = 0; y < maskH; ++y) {
            std::memset(mask->getDataPtr() + static_cast<std::ptrdiff_t>(y) * mask->getRowSize(), fill,
                        static_cast<size_t>(maskW));
        }
    }
    if (!mask->getDataPtr() || !groupBitmap.getDataPtr() || (alpha && !groupBitmap.getAlphaPtr())) {
        return mask;
    }

    unsigned char table[256];
    fillMaskTable(transferFunc, table);
    // The part of the group that falls inside the mask.
    const int x0 = std::max(0, -group.tx), y0 = std::max(0, -group.ty);
    const int x1 = std::min(groupBitmap.getWidth(), maskW - group.tx);
    const int y1 = std::min(groupBitmap.getHeight(), maskH - group.ty);
    if (x1 <= x0) {
        return mask;
    }
    std::vector<unsigned char> values(static_cast<size_t>(x1 - x0));
    for (int y = y0; y < y1; ++y) {
        const unsigned char *in;
        if (alpha) {
            in = groupBitmap.getAlphaPtr() + static_cast<std::ptrdiff_t>(y) * groupBitmap.getWidth() + x0;
        } else {
            luminosityRow(groupBitmap, y, x0, x1 - x0, values.data());
            in = values.data();
        }
        unsigned char *out =
            mask->getDataPtr() + static_cast<std::ptrdiff_t>(group.ty + y) * mask->getRowSize() + group.tx + x0;
        if (alpha || transferFunc) {
            for (int i = 0; i < x1 - x0; ++i) {
                out[i] = table[in[i]];
            }
        } else {
            std::memcpy(out, in, static_cast<size_t>(x1 - x0));
        }
    }
    return mask;
}

void DadazuOutputDev::clearSoftMask(GfxState * /*state*/)
{
    dadazu->setSoftMask(nullptr);
}
