/*
 * Draws nothing, but runs page content through the device interface to learn what an output would
 * need: whether it stays black and white or gray, uses transparency, goes beyond simple drawing,
 * or places images in patterns at level 1. Painting operations funnel into checkColor,
 * checkOpacity and checkImageColorMap, which test the current graphics state or an image's colour
 * map and record the outcome in shared flags. Pattern cells are sent back through the interpreter,
 * so their content reaches the same checks. The flags describe only what has been run so far, so
 * they are to be read after the last page of interest.
 */
#include "interpreter/PreScanOutputDev.h"

#include <array>
#include <cmath>

#include "fonts/GfxFont.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxImageColorMap.h"
#include "graphics/GfxIndexedColorSpace.h"
#include "graphics/GfxPattern.h"
#include "graphics/GfxShading.h"
#include "graphics/GfxUnivariateShading.h"
#include "graphics/GfxState.h"
#include "interpreter/Gfx.h"

// Every check here only ever clears mono, gray and simpleDrawing and only ever sets transparency and
// level1PatternImage: what one operation found cannot be undone by a later one.

namespace {

// The space whose samples an image's colour map holds, looking through an Indexed palette.
const GfxColorSpace *imageSampleSpace(const GfxImageColorMap *colorMap)
{
    // A missing colour map yields null, which isGraySpace counts as not gray.
    const GfxColorSpace *space = colorMap ? colorMap->getColorSpace() : nullptr;
    if (space && space->getKind() == csIndexed) {
        space = static_cast<const GfxIndexedColorSpace *>(space)->getBase();
    }
    return space;
}

// Only the two plain gray kinds qualify; any other kind, even one with a single component, counts
// as colour, as does null.
bool isGraySpace(const GfxColorSpace *space)
{
    return space && (space->getKind() == csDeviceGray || space->getKind() == csCalGray);
}

} // namespace

PreScanOutputDev::PreScanOutputDev(PSLevel levelA) : level(levelA) {}

PreScanOutputDev::~PreScanOutputDev() = default;

// Nothing is reset here, so findings accumulate over the pages run through one device.
void PreScanOutputDev::startPage(int /*pageNum*/, GfxState * /*state*/, XRef * /*xref*/) {}

void PreScanOutputDev::endPage() {}

void PreScanOutputDev::stroke(GfxState *state)
{
    checkStrokeColor(state);
    double dashStart;
    if (!state->getLineDash(&dashStart).empty()) {
        simpleDrawing = false;
    }
}

void PreScanOutputDev::fill(GfxState *state)
{
    checkFillColor(state);
}

void PreScanOutputDev::eoFill(GfxState *state)
{
    checkFillColor(state);
}

bool PreScanOutputDev::tilingPatternFill(GfxState *state, Gfx *gfx, Catalog * /*cat*/, GfxTilingPattern *tPat,
                                         const double *mat, int x0, int y0, int x1, int y1, double /*xStep*/,
                                         double /*yStep*/)
{
    // Paint type 1 cells bring their own colours and have to be run; for other cells the one fill
    // colour tells enough, and the content is not looked at.
    if (tPat->getPaintType() != 1) {
        // The interpreter has made the colour selected with the pattern the fill colour.
        checkFillColor(state);
        return true;
    }
    // One run of the cell shows everything it paints; repeating it would find nothing new.
    const bool repeated = x1 - x0 != 1 || y1 - y0 != 1;
    // A range of 0 to 1 in both directions is a single cell; 0 to 3 in either direction is a
    // repeated one. Only repeated cells raise the depth that drawImage and drawImageMask consult.
    if (repeated) {
        // A counter rather than a flag, because a cell's content may itself fill with a tiling
        // pattern; leaving the inner one must not end the outer one.
        ++tilingPatternDepth;
    }
    const Object &resources = tPat->getResources();
    Object content = tPat->getContentStream().copy();
    std::array<double, 6> matrix;
    std::copy(mat, mat + 6, matrix.begin());
    gfx->drawForm(&content, resources.isDictObject() ? resources.getDictPtr() : nullptr, matrix, tPat->getBBox());
    if (repeated) {
        --tilingPatternDepth;
    }
    // Answering true keeps the interpreter from tiling the pattern itself.
    return true;
}

bool PreScanOutputDev::functionShadedFill(GfxState *state, GfxFunctionShading *shading)
{
    if (!isGraySpace(shading->getColorSpace())) {
        gray = false;
    }
    // A shading runs through intermediate shades, so mono goes even when its space is gray. The
    // colours themselves are not evaluated.
    mono = false;
    checkOpacity(state->getFillOpacity(), state);
    return true;
}

bool PreScanOutputDev::axialShadedFill(GfxState *state, GfxAxialShading *shading, double /*tMin*/, double /*tMax*/)
{
    if (!isGraySpace(shading->getColorSpace())) {
        gray = false;
    }
    mono = false;
    checkOpacity(state->getFillOpacity(), state);
    return true;
}

bool PreScanOutputDev::radialShadedFill(GfxState *state, GfxRadialShading *shading, double /*sMin*/,
                                        double /*sMax*/)
{
    if (!isGraySpace(shading->getColorSpace())) {
        gray = false;
    }
    mono = false;
    checkOpacity(state->getFillOpacity(), state);
    return true;
}

void PreScanOutputDev::clip(GfxState * /*state*/) {}

void PreScanOutputDev::eoClip(GfxState * /*state*/) {}

void PreScanOutputDev::beginTextShowOp(GfxState *state)
{
    const int render = state->getRender();
    // Even modes (0, 2, 4 and 6) fill the glyphs. Modes 3 and 7 pass neither this test nor the
    // next, so invisible and clip-only text leaves the colour flags alone.
    if ((render & 1) == 0) {
        checkFillColor(state);
    }
    // Modes 1, 2, 5 and 6 stroke the glyphs.
    if (((render - 1) & 2) == 0) {
        // Mode 5 gives 4 & 2 = 0 and gets here; mode 0 gives -1 & 2 = 2 and does not.
        checkStrokeColor(state);
    }
    double m11, m12, m21, m22;
    state->getFontTransMat(&m11, &m12, &m21, &m22);
    // The device's y axis points down, so upright text has m22 = -m11.
    const bool upright = std::fabs(m11 + m22) < 0.01 && m11 > 0 && std::fabs(m12) < 0.01 && std::fabs(m21) < 0.01;
    const GfxFont *font = state->getFont().get();
    const bool trueType = font && (font->getType() == fontTrueType || font->getType() == fontTrueTypeOT);
    // Simple text is upright, evenly scaled, unstretched, filled only, and set in a TrueType font.
    // A matrix of 12, 0, 0, -12 passes, while 12, 0, 0, -11.9 fails because the sum is 0.1.
    // Without a font the text is not simple.
    if (!upright || std::fabs(state->getHorizScaling() - 1) >= 0.001 || render != 0 || !trueType) {
        simpleDrawing = false;
    }
}

void PreScanOutputDev::endTextShowOp(GfxState * /*state*/) {}

bool PreScanOutputDev::beginType3Char(GfxState * /*state*/, double /*x*/, double /*y*/, double /*dx*/, double /*dy*/,
                                      CharCode /*code*/, const Unicode * /*u*/, int /*uLen*/)
{
    // False lets the interpreter run the glyph's procedure, whose painting then reaches the checks
    // here.
    return false;
}

void PreScanOutputDev::endType3Char(GfxState * /*state*/) {}

void PreScanOutputDev::drawImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert,
                                     bool interpolate, bool inlineImg)
{
    // A mask has no colours of its own; it is painted in the fill colour.
    checkFillColor(state);
    simpleDrawing = false;
    const GfxColorSpace *fillSpace = state->getFillColorSpace();
    // The mask meets a pattern in two ways: painted with one as its fill colour, or drawn inside a
    // repeated cell.
    if (atLevel1() && ((fillSpace && fillSpace->getKind() == csPattern) || tilingPatternDepth > 0)) {
        level1PatternImage = true;
    }
    // The base version paints nothing but reads past inline data, which the interpreter's parser
    // must not see.
    OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
}

void PreScanOutputDev::drawImage(GfxState *state, Object * /*ref*/, Stream *str, int width, int height,
                                 GfxImageColorMap *colorMap, bool /*interpolate*/, const int * /*maskColors*/,
                                 bool inlineImg)
{
    checkImageColorMap(colorMap);
    checkOpacity(state->getFillOpacity(), state);
    simpleDrawing = false;
    // Unlike a mask, an image ignores the fill colour, so only a surrounding repeated cell
    // matters.
    if (atLevel1() && tilingPatternDepth > 0) {
        level1PatternImage = true;
    }
    if (inlineImg) {
        // The row size comes from the colour map, so an inline image must have one.
        skipInlineImageData(str, width, height, colorMap);
    }
}

void PreScanOutputDev::drawMaskedImage(GfxState *state, Object * /*ref*/, Stream * /*str*/, int /*width*/,
                                       int /*height*/, GfxImageColorMap *colorMap, bool /*interpolate*/,
                                       Stream * /*maskStr*/, int /*maskWidth*/, int /*maskHeight*/,
                                       bool /*maskInvert*/, bool /*maskInterpolate*/)
{
    checkImageColorMap(colorMap);
    checkOpacity(state->getFillOpacity(), state);
    simpleDrawing = false;
}

void PreScanOutputDev::drawSoftMaskedImage(GfxState * /*state*/, Object * /*ref*/, Stream * /*str*/, int /*width*/,
                                           int /*height*/, GfxImageColorMap *colorMap, bool /*interpolate*/,
                                           Stream * /*maskStr*/, int /*maskWidth*/, int /*maskHeight*/,
                                           GfxImageColorMap * /*maskColorMap*/, bool /*maskInterpolate*/)
{
    if (!isGraySpace(imageSampleSpace(colorMap))) {
        gray = false;
    }
    // The soft mask blends the image with what lies beneath, so mono and transparency are settled
    // whatever the bit depth, opacity or blend mode.
    mono = false;
    transparency = true;
    simpleDrawing = false;
}

void PreScanOutputDev::beginTransparencyGroup(GfxState * /*state*/, const double * /*bbox*/,
                                              GfxColorSpace * /*blendingColorSpace*/, bool /*isolated*/,
                                              bool /*knockout*/, bool /*forSoftMask*/)
{
    simpleDrawing = false;
}

void PreScanOutputDev::paintTransparencyGroup(GfxState *state, const double * /*bbox*/)
{
    // Opacity and blend mode take effect when the finished group is painted, so they are tested
    // here and not at its beginning.
    checkFillColor(state);
}

void PreScanOutputDev::setSoftMask(GfxState * /*state*/, const double * /*bbox*/, bool /*alpha*/,
                                   Function * /*transferFunc*/, GfxColor * /*backdropColor*/)
{
    transparency = true;
}

void PreScanOutputDev::checkFillColor(GfxState *state)
{
    checkColor(state->getFillColorSpace(), state->getFillColor());
    checkOpacity(state->getFillOpacity(), state);
}

void PreScanOutputDev::checkStrokeColor(GfxState *state)
{
    checkColor(state->getStrokeColorSpace(), state->getStrokeColor());
    checkOpacity(state->getStrokeOpacity(), state);
}

void PreScanOutputDev::checkColor(const GfxColorSpace *space, const GfxColor *color)
{
    // With no space there is no colour to judge, and the flags stay as they are.
    if (!space) {
        return;
    }
    // A pattern has no single colour to convert, so the worst is assumed before getRGB is reached.
    if (space->getKind() == csPattern) {
        mono = false;
        gray = false;
        simpleDrawing = false;
        return;
    }
    GfxRGB rgb;
    space->getRGB(color, &rgb);
    // The comparison is exact. Equal components of 0 or gfxColorComp1 are black or white and
    // change nothing; equal ones in between clear only mono; unequal ones clear both flags.
    if (rgb.r != rgb.g || rgb.r != rgb.b) {
        mono = false;
        gray = false;
    } else if (rgb.r != 0 && rgb.r != gfxColorComp1) {
        mono = false;
    }
}

void PreScanOutputDev::checkOpacity(double opacity, GfxState *state)
{
    // Full opacity is still transparency when the blend mode is not normal.
    if (opacity != 1 || state->getBlendMode() != gfxBlendNormal) {
        transparency = true;
    }
}

void PreScanOutputDev::checkImageColorMap(const GfxImageColorMap *colorMap)
{
    // An 8-bit DeviceGray image clears only mono, a 1-bit one clears neither flag, and a 1-bit
    // Indexed image over an RGB base clears both. A null map ends in this branch, so the getBits
    // call below has a map to ask.
    if (!isGraySpace(imageSampleSpace(colorMap))) {
        mono = false;
        gray = false;
    } else if (colorMap->getBits() > 1) {
        mono = false;
    }
}
