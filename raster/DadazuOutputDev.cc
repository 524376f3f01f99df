/*
 * Turns page-drawing callbacks into calls on a Dadazu rasteriser that paints into a bitmap owned
 * by this device. startDoc resets the font engine and caches, startPage pairs a rasteriser with a
 * cleared bitmap of the page's size, and endPage puts the paper colour behind what was drawn. In
 * between, the update methods copy settings from GfxState into the rasteriser, with colours
 * converted to device bytes and wrapped in solid patterns. Painting first checks the colour space
 * and sets the overprint mask, then converts the GfxPath and hands it over. The colour mode chosen
 * at construction decides whether there is an alpha plane, antialiasing and a mapping of
 * separations.
 */
#include "raster/DadazuOutputDev.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/SaturatingCast.h"
#include "graphics/Function.h"
#include "graphics/GfxColor.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxDeviceNColorSpace.h"
#include "graphics/GfxImageColorMap.h"
#include "graphics/GfxIndexedColorSpace.h"
#include "graphics/GfxPath.h"
#include "graphics/GfxSeparationColorSpace.h"
#include "graphics/GfxState.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuBlend.h"
#include "raster/DadazuFontEngine.h"
#include "raster/DadazuPath.h"
#include "raster/DadazuPattern.h"
#include "raster/DadazuShadingPattern.h"

namespace {

// Operators leave colour components unclamped ("1.5 g" keeps 98304), and colour spaces pass such values
// through, so every component is limited to 0..1 before it becomes a byte.
inline unsigned char deviceByte(GfxColorComp v)
{
    return compToByte(clampComp(v));
}

// Device bytes in the canonical order of the modes (the rest of `out` is left as it is).
void grayBytes(GfxGray gray, DadazuColorPtr out)
{
    out[0] = deviceByte(gray);
}

// The fourth byte is written in XBGR8 mode alone, so `out` needs room for four bytes there and for
// three in the other modes.
void rgbBytes(const GfxRGB &rgb, DadazuColorMode mode, DadazuColorPtr out)
{
    out[0] = deviceByte(rgb.r);
    out[1] = deviceByte(rgb.g);
    out[2] = deviceByte(rgb.b);
    if (mode == dadazuModeXBGR8) {
        out[3] = 255;
    }
}

void cmykBytes(const GfxCMYK &cmyk, DadazuColorPtr out)
{
    out[0] = deviceByte(cmyk.c);
    out[1] = deviceByte(cmyk.m);
    out[2] = deviceByte(cmyk.y);
    out[3] = deviceByte(cmyk.k);
}

// Runs over the full dadazuMaxColorComps whatever the number of separations in use, so `out` must
// be a whole DadazuColor and not a packed pixel.
void deviceNBytes(const GfxColor &deviceN, DadazuColorPtr out)
{
    for (int i = 0; i < dadazuMaxColorComps; ++i) {
        out[i] = deviceByte(deviceN.c[i]);
    }
}

// Entry i is f(i / 255) as a byte. Transfer functions may return anything, NaN included; their results are
// limited to 0..1 so that a table never wraps around.
void fillTransferTable(Function *func, unsigned char *table)
{
    double in[Function::maxArgs] = {};
    double out[Function::maxArgs] = {};
    for (int i = 0; i < 256; ++i) {
        in[0] = i / 255.0;
        func->transform(in, out);
        // A NaN fails the comparison and becomes 0, as a negative result does. The 0.5 in the next
        // line rounds to the nearest byte: a result of 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives
        // 255.5, which is cut to 255.
        const double v = out[0] >= 0 ? std::min(out[0], 1.0) : 0.0;
        table[i] = static_cast<unsigned char>(saturatingCast<int>(v * 255 + 0.5));
    }
}

// fillTransferTable sets one input and reads one output, so a function of another shape would give
// a meaningless table. A null pointer counts as unusable, which lets callers test a list with gaps
// in it.
bool mapsOneToOne(const std::unique_ptr<Function> &func)
{
    return func && func->getInputSize() == 1 && func->getOutputSize() == 1;
}

DadazuMatrix matrixOf(const double *m)
{
    return {m[0], m[1], m[2], m[3], m[4], m[5]};
}

// A process colorant name, which keeps a DeviceN space from adding its ink.
bool isProcessColorant(const std::string &name)
{
    // The comparison is exact, case included: "cyan" is not taken for a process colorant.
    return name == "Cyan" || name == "Magenta" || name == "Yellow" || name == "Black";
}

} // namespace

// A null paper colour means that the caller wants the alpha plane: keepAlpha is then set and
// endPage leaves the page uncomposited. Otherwise paperColorA must point to a full DadazuColor,
// because the whole array is copied whatever the mode.
DadazuOutputDev::DadazuOutputDev(DadazuColorMode colorModeA, int bitmapRowPadA, const unsigned char *paperColorA,
                                 bool bitmapTopDownA, DadazuThinLineMode thinLineMode, bool overprintPreviewA)
    : keepAlpha(paperColorA == nullptr), colorMode(colorModeA), bitmapRowPad(bitmapRowPadA),
      bitmapTopDown(bitmapTopDownA), overprintPreview(overprintPreviewA),
      softMaskCache(std::make_unique<DadazuScaledImageCache>())
{
    if (paperColorA) {
        std::memcpy(paperColor, paperColorA, sizeof(paperColor));
    }
    // A 1 by 1 target stands in until startPage, so that `bitmap` and `dadazu` can be used without
    // null checks, as the getters and setVectorAntialias do.
    bitmap = makeBitmap(1, 1);
    dadazu = makeDadazu(bitmap.get());
    dadazu->setMinLineWidth(0);
    dadazu->setThinLineMode(thinLineMode);
    dadazu->clear(paperColor, 0);
}

DadazuOutputDev::~DadazuOutputDev() = default;

std::unique_ptr<DadazuBitmap> DadazuOutputDev::makeBitmap(int width, int height) const
{
    const bool withAlpha = colorMode != dadazuModeMono1;
    auto made = std::make_unique<DadazuBitmap>(width, height, bitmapRowPad, colorMode, withAlpha, bitmapTopDown);
    // A page too large for memory still gets a target, so that drawing needs no checks; the allocator has
    // already said why.
    if ((!made->getDataPtr() || (withAlpha && !made->getAlphaPtr())) && (width > 1 || height > 1)) {
        // The failed bitmap is released before the small one is requested, so whatever part of it
        // was allocated is free again. A failed 1 by 1 bitmap is not retried, since the request
        // would be the same.
        made.reset();
        made = std::make_unique<DadazuBitmap>(1, 1, bitmapRowPad, colorMode, withAlpha, bitmapTopDown);
    }
    return made;
}

std::unique_ptr<Dadazu> DadazuOutputDev::makeDadazu(DadazuBitmap *target) const
{
    // The rasteriser draws into a target it does not own, so the target has to outlive it. The
    // screen parameters are passed along too, which is why startPage sets them up before it calls
    // this.
    return std::make_unique<Dadazu>(target, vectorAntialias, &screenParams);
}

//------------------------------------------------------------------------
// Documents and pages
//------------------------------------------------------------------------

void DadazuOutputDev::startDoc(PDFDoc *docA)
{
    doc = docA;
    fontFiles.clear();
    // The old engine is destroyed first; plain assignment would build the new one while the old
    // one still existed.
    fontEngine.reset();
    fontEngine = std::make_unique<DadazuFontEngine>(enableFreeType, enableFreeTypeHinting, enableSlightHinting,
                                                    fontAntialias && colorMode != dadazuModeMono1);
    font = nullptr;
    t3FontCaches.clear();
    brokenEmbeddedFonts.clear();
    softMaskCache->clear();
}

void DadazuOutputDev::setupScreenParams(double hDPI, double vDPI)
{
    // Both resolutions must pass the limit: 300 by 300 takes the clustered screen, 300 by 150 the
    // dispersed one. The limit lies just under 300 so that a value slightly short of it through
    // rounding still counts.
    if (hDPI > 299.9 && vDPI > 299.9) {
        screenParams = {dadazuScreenStochasticClustered, 64, 2};
    } else {
        screenParams = {dadazuScreenDispersed, 4, -1};
    }
}

// startPage clears with this colour and endPage composites with it, so change it between pages. It
// has no effect on keepAlpha: a device built without a paper colour still keeps its alpha.
void DadazuOutputDev::setPaperColor(const unsigned char *color)
{
    std::memcpy(paperColor, color, sizeof(paperColor));
}

void DadazuOutputDev::startPage(int /*pageNum*/, GfxState *state, XRef *xrefA)
{
    xref = xrefA;
    // Outlines of a text object the last page never ended belong to that page.
    textClip.reset();
    int width = 1;
    int height = 1;
    if (state) {
        setupScreenParams(state->getHDPI(), state->getVDPI());
        // Rounds to the nearest pixel, so 595.28 becomes 595 and 612.5 becomes 613. The saturating
        // cast keeps a huge size within int, and the lower limit of 1 gives an empty page a valid
        // bitmap.
        width = std::max(1, saturatingCast<int>(state->getPageWidth() + 0.5));
        height = std::max(1, saturatingCast<int>(state->getPageHeight() + 0.5));
    }

    // The thin line mode lives in the rasteriser alone, so it has to be read before the old one is
    // destroyed or the setting would be lost with each page.
    const DadazuThinLineMode thinLineMode = dadazu ? dadazu->getThinLineMode() : dadazuThinLineDefault;
    // The rasteriser goes before the bitmap it draws into. A bitmap of the right size is kept for
    // the new page, and the clearing at the end of this method removes its old contents.
    dadazu.reset();
    if (!bitmap || bitmap->getWidth() != width || bitmap->getHeight() != height) {
        // The old page goes first, so that two large pages are never held at once.
        bitmap.reset();
        bitmap = makeBitmap(width, height);
    }
    dadazu = makeDadazu(bitmap.get());
    dadazu->setThinLineMode(thinLineMode);
    dadazu->setMinLineWidth(0);
    if (state) {
        dadazu->setMatrix(matrixOf(state->getCTM()));
    }

    DadazuColor black = {};
    if (colorMode == dadazuModeXBGR8) {
        black[3] = 255;
    }
    // The rasteriser is new, so the starting values are set explicitly. Each pattern is handed
    // over with its ownership, hence two separate objects for the same colour.
    dadazu->setStrokePattern(std::make_unique<DadazuSolidColor>(black));
    dadazu->setFillPattern(std::make_unique<DadazuSolidColor>(black));
    dadazu->setLineCap(dadazuLineCapButt);
    dadazu->setLineJoin(dadazuLineJoinMiter);
    dadazu->setLineDash({}, 0);
    dadazu->setMiterLimit(10);
    dadazu->setFlatness(1);
    dadazu->setStrokeAdjust(true);
    // A page that endPage flattens is cleared row by row as it is drawn, and its untouched rows only when they
    // are flattened: each of their pixels is written once.
    if (colorMode != dadazuModeMono1 && !keepAlpha) {
        dadazu->clearWhenTouched(paperColor, 0);
    } else {
        // Alpha starts at 0, so on a page that keeps its alpha the pixels nobody paints stay
        // transparent.
        dadazu->clear(paperColor, 0);
    }
}

void DadazuOutputDev::endPage()
{
    // This condition must match the one at the end of startPage: rows that clearWhenTouched left
    // untouched get their paper colour here. Read the bitmap only after this call.
    if (colorMode != dadazuModeMono1 && !keepAlpha) {
        dadazu->compositeBackground(paperColor);
    }
}

//------------------------------------------------------------------------
// Graphics state
//------------------------------------------------------------------------

void DadazuOutputDev::saveState(GfxState * /*state*/)
{
    dadazu->saveState();
    noteStateChangeInType3Glyph("Save (q) operator before d0/d1 in Type 3 glyph");
}

void DadazuOutputDev::restoreState(GfxState * /*state*/)
{
    dadazu->restoreState();
    // The restored state may name another font than the one last set up, so the font has to be
    // looked at again before text is drawn.
    needFontUpdate = true;
    noteStateChangeInType3Glyph("Restore (Q) operator before d0/d1 in Type 3 glyph");
}

// Each colour space is handled before its colour, so that in DeviceN8 mode the separations are
// mapped by the time the colour is converted. The matrix, blend mode, opacity, overprint and
// transfer functions are not covered here and need their own update calls.
void DadazuOutputDev::updateAll(GfxState *state)
{
    updateLineDash(state);
    updateLineJoin(state);
    updateLineCap(state);
    updateLineWidth(state);
    updateFlatness(state);
    updateMiterLimit(state);
    updateStrokeAdjust(state);
    updateFillColorSpace(state);
    updateFillColor(state);
    updateStrokeColorSpace(state);
    updateStrokeColor(state);
    needFontUpdate = true;
}

void DadazuOutputDev::updateCTM(GfxState *state, double /*m11*/, double /*m12*/, double /*m21*/, double /*m22*/,
                                double /*m31*/, double /*m32*/)
{
    // The matrix is replaced by the complete one from the state, not multiplied by the increment,
    // which is why the six arguments are ignored.
    dadazu->setMatrix(matrixOf(state->getCTM()));
}

void DadazuOutputDev::updateLineDash(GfxState *state)
{
    double phase;
    const std::vector<double> &dash = state->getLineDash(&phase);
    std::vector<double> copy(dash.size());
    // A negative length (and a NaN, which no comparison admits) is drawn as 0.
    std::transform(dash.begin(), dash.end(), copy.begin(), [](double d) { return d > 0 ? d : 0.0; });
    dadazu->setLineDash(std::move(copy), phase);
}

void DadazuOutputDev::updateFlatness(GfxState * /*state*/)
{
    // The rasteriser keeps its flatness of one pixel: the finer curves cost little, and files ask for coarse
    // flatness only to spare printers of old.
}

void DadazuOutputDev::updateLineJoin(GfxState *state)
{
    const int join = state->getLineJoin();
    // A value out of range, such as 7, leaves the previous join in force. The cast depends on the
    // enumerators running from miter to bevel with the same numbers as the state uses.
    if (join >= dadazuLineJoinMiter && join <= dadazuLineJoinBevel) {
        dadazu->setLineJoin(static_cast<DadazuLineJoin>(join));
    }
}

void DadazuOutputDev::updateLineCap(GfxState *state)
{
    // Follows the same rule as the joins: an unknown cap number changes nothing.
    const int cap = state->getLineCap();
    if (cap >= dadazuLineCapButt && cap <= dadazuLineCapProjecting) {
        dadazu->setLineCap(static_cast<DadazuLineCap>(cap));
    }
}

void DadazuOutputDev::updateMiterLimit(GfxState *state)
{
    dadazu->setMiterLimit(state->getMiterLimit());
}

void DadazuOutputDev::updateLineWidth(GfxState *state)
{
    dadazu->setLineWidth(state->getLineWidth());
}

void DadazuOutputDev::updateStrokeAdjust(GfxState * /*state*/)
{
    // Stroke adjustment stays on as startPage set it: thin lines snapped to pixels look even on screen, whatever
    // the file asks.
}

// Does nothing outside DeviceN8 mode or without a colour space. The separation list belongs to the
// current bitmap, so a mapping made for one page's bitmap does not carry over to a new one.
void DadazuOutputDev::mapSeparations(GfxColorSpace *colorSpace)
{
    if (colorMode == dadazuModeDeviceN8 && colorSpace) {
        colorSpace->createMapping(&bitmap->getSeparationList(), 4);
    }
}

void DadazuOutputDev::updateFillColorSpace(GfxState *state)
{
    mapSeparations(state->getFillColorSpace());
}

void DadazuOutputDev::updateStrokeColorSpace(GfxState *state)
{
    mapSeparations(state->getStrokeColorSpace());
}

std::unique_ptr<DadazuPattern> DadazuOutputDev::getStateColor(GfxColorSpace *colorSpace, const GfxColor *color) const
{
    DadazuColor bytes = {};
    // The fourth byte is set before the conversion, so it is 255 even when there is no colour
    // space and the colour stays all zeros.
    if (colorMode == dadazuModeXBGR8) {
        bytes[3] = 255;
    }
    if (colorSpace) {
        convertGfxColor(bytes, colorMode, colorSpace, color);
    }
    return std::make_unique<DadazuSolidColor>(bytes);
}

void DadazuOutputDev::updateFillColor(GfxState *state)
{
    dadazu->setFillPattern(getStateColor(state->getFillColorSpace(), state->getFillColor()));
}

void DadazuOutputDev::updateStrokeColor(GfxState *state)
{
    dadazu->setStrokePattern(getStateColor(state->getStrokeColorSpace(), state->getStrokeColor()));
}

void DadazuOutputDev::updateBlendMode(GfxState *state)
{
    const auto mode = static_cast<size_t>(state->getBlendMode());
    // A mode beyond the table gives a null function instead of a read past the end. The cast to
    // size_t turns a negative value into a huge one, so the single comparison covers both ends.
    dadazu->setBlendFunc(mode < dadazuBlendFuncs.size() ? dadazuBlendFuncs[mode] : nullptr);
}

void DadazuOutputDev::updateFillOpacity(GfxState *state)
{
    dadazu->setFillAlpha(state->getFillOpacity());
    lowerKnockoutOpacity(state->getFillOpacity());
}

void DadazuOutputDev::updateStrokeOpacity(GfxState *state)
{
    dadazu->setStrokeAlpha(state->getStrokeOpacity());
    lowerKnockoutOpacity(state->getStrokeOpacity());
}

void DadazuOutputDev::updatePatternOpacity(GfxState *state)
{
    // The stroke opacity comes first in this call, then the fill opacity.
    dadazu->setPatternAlpha(state->getStrokeOpacity(), state->getFillOpacity());
}

void DadazuOutputDev::clearPatternOpacity(GfxState * /*state*/)
{
    dadazu->clearPatternAlpha();
}

void DadazuOutputDev::updateFillOverprint(GfxState *state)
{
    dadazu->setFillOverprint(state->getFillOverprint());
}

void DadazuOutputDev::updateStrokeOverprint(GfxState *state)
{
    dadazu->setStrokeOverprint(state->getStrokeOverprint());
}

void DadazuOutputDev::updateOverprintMode(GfxState *state)
{
    dadazu->setOverprintMode(state->getOverprintMode());
}

void DadazuOutputDev::updateTransfer(GfxState *state)
{
    unsigned char red[256], green[256], blue[256], gray[256];
    // Starts from identity tables, so a state without usable functions also cancels the transfer
    // set before it.
    for (int i = 0; i < 256; ++i) {
        red[i] = green[i] = blue[i] = gray[i] = static_cast<unsigned char>(i);
    }
    const std::vector<std::unique_ptr<Function>> &funcs = state->getTransfer();
    if (!funcs.empty() && mapsOneToOne(funcs[0])) {
        // Four usable functions serve red, green, blue and gray in that order. In any other case
        // the first one serves all four: with one function, or with four of which the third is
        // null, every table equals f0. If the first is unusable, the tables stay identity.
        if (funcs.size() == 4 && std::all_of(funcs.begin(), funcs.end(), mapsOneToOne)) {
            fillTransferTable(funcs[0].get(), red);
            fillTransferTable(funcs[1].get(), green);
            fillTransferTable(funcs[2].get(), blue);
            fillTransferTable(funcs[3].get(), gray);
        } else {
            fillTransferTable(funcs[0].get(), red);
            std::memcpy(green, red, 256);
            std::memcpy(blue, red, 256);
            std::memcpy(gray, red, 256);
        }
    }
    dadazu->setTransfer(red, green, blue, gray);
}

void DadazuOutputDev::updateFont(GfxState * /*state*/)
{
    // Just marks the font as out of date, as restoreState and updateAll do, so several changes in
    // a row cost no font setup here.
    needFontUpdate = true;
}

//------------------------------------------------------------------------
// Colours
//------------------------------------------------------------------------

void DadazuOutputDev::setOverprintMask(GfxColorSpace *colorSpace, bool overprintFlag, int overprintMode,
                                       const GfxColor *singleColor, bool grayIndexed)
{
    // Without a colour space the mask set earlier stays as it is.
    if (!colorSpace) {
        return;
    }
    if (colorSpace->getKind() == csIndexed) {
        // The colour is an index: it is looked up, so that the base space sees a colour of its own.
        const auto *indexed = static_cast<const GfxIndexedColorSpace *>(colorSpace);
        GfxColor baseColor;
        // With no single colour, as for an image, null is passed on and the test of separate inks
        // below is skipped. The result may point to baseColor, which therefore has to live until
        // the recursive call returns.
        const GfxColor *mapped = singleColor ? indexed->mapColorToBase(singleColor, &baseColor) : nullptr;
        setOverprintMask(indexed->getBase(), overprintFlag, overprintMode, mapped, grayIndexed);
        return;
    }

    // All bits set means that every component is written. That is the result whenever the object
    // does not overprint or the preview is off, so an earlier narrower mask cannot linger.
    unsigned int mask = 0xffffffff;
    bool additive = false;
    if (overprintFlag && overprintPreview) {
        mask = colorSpace->getOverprintMask();
        const GfxColorSpaceKind kind = colorSpace->getKind();
        // In a nonzero overprint mode an ink of exactly 0 leaves what is underneath alone. For
        // inks 0, 1, 0, 0.5 bits 0 and 2 are cleared, and a mask of 15 becomes 10. This needs one
        // known colour given directly in DeviceCMYK.
        if (overprintMode != 0 && singleColor && kind == csDeviceCMYK) {
            GfxCMYK cmyk;
            colorSpace->getCMYK(singleColor, &cmyk);
            const GfxColorComp inks[4] = {cmyk.c, cmyk.m, cmyk.y, cmyk.k};
            for (int i = 0; i < 4; ++i) {
                if (inks[i] == 0) {
                    mask &= ~(1u << i);
                }
            }
        }
        if (grayIndexed && kind != csDeviceN) {
            // Clears the bits of the first three components, so a mask of 15 becomes 8 and only
            // the fourth of the process inks is written.
            mask &= ~7u;
        } else if (kind == csSeparation) {
            const GooString *name = static_cast<const GfxSeparationColorSpace *>(colorSpace)->getName();
            if (!name || name->toStr() != "All") {
                // A separation is additive only if its mask is 15, that is, covers all four
                // process inks and nothing else. "All" is left out by its name; a separation
                // without a name is treated like any other.
                additive = mask == 15 && !colorSpace->isNonMarkingSpace();
            }
        } else if (kind == csDeviceN) {
            const auto *deviceN = static_cast<const GfxDeviceNColorSpace *>(colorSpace);
            const std::vector<std::string> &names = deviceN->getColorantNames();
            // One process name among the colorants is enough to rule out adding: "Orange" with
            // "Green" may be additive, "Orange" with "Black" is not.
            additive = mask == 15 && !colorSpace->isNonMarkingSpace() &&
                       std::none_of(names.begin(), names.end(), isProcessColorant);
        }
    }
    dadazu->setOverprintMask(mask, additive);
}

// The getColor overloads go by the type of the colour and convert nothing between models, so the
// caller has to pick the one that fits colorMode. Components not written stay 0.
std::unique_ptr<DadazuPattern> DadazuOutputDev::getColor(int gray) const
{
    DadazuColor bytes = {};
    grayBytes(gray, bytes);
    return std::make_unique<DadazuSolidColor>(bytes);
}

std::unique_ptr<DadazuPattern> DadazuOutputDev::getColor(const GfxRGB &rgb) const
{
    DadazuColor bytes = {};
    rgbBytes(rgb, colorMode, bytes);
    return std::make_unique<DadazuSolidColor>(bytes);
}

std::unique_ptr<DadazuPattern> DadazuOutputDev::getColor(const GfxCMYK &cmyk) const
{
    DadazuColor bytes = {};
    cmykBytes(cmyk, bytes);
    return std::make_unique<DadazuSolidColor>(bytes);
}

std::unique_ptr<DadazuPattern> DadazuOutputDev::getColor(const GfxColor &deviceN) const
{
    DadazuColor bytes = {};
    deviceNBytes(deviceN, bytes);
    return std::make_unique<DadazuSolidColor>(bytes);
}

void DadazuOutputDev::getMatteColor(DadazuColorMode colorMode, const GfxImageColorMap *colorMap, const GfxColor *matte,
                                    DadazuColorPtr out)
{
    // colorMode here is the parameter, which hides the member of the same name, so the result
    // follows the caller's mode. The matte colour is read in the image's own colour space.
    convertGfxColor(out, colorMode, colorMap->getColorSpace(), matte);
}

//------------------------------------------------------------------------
// Paths
//------------------------------------------------------------------------

std::unique_ptr<DadazuPath> DadazuOutputDev::convertPath(const GfxPath *path, bool dropEmptySubpaths)
{
    auto out = std::make_unique<DadazuPath>();
    // A subpath of one point encloses no area, so fills and clips drop it. Strokes keep it,
    // because line caps can turn a lone point into a visible dot.
    const int minPoints = dropEmptySubpaths ? 2 : 1;
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
        const GfxSubpath *subpath = path->getSubpath(i);
        const int n = subpath->getNumPoints();
        if (n < minPoints) {
            continue;
        }
        // Room is reserved for all the points of the subpath, and one more for the point that
        // closing it may add.
        if (!out->grow(n + 1)) {
            // Storage refused: the path is empty now, and drawing it does nothing.
            return out;
        }
        out->moveTo(subpath->getX(0), subpath->getY(0));
        int j = 1;
        while (j < n) {
            // A curve takes three points starting at j, and all three must exist. With 4 points, j
            // = 1 gives one curve through points 1 to 3 and ends the loop. With 3 points the bound
            // fails, and points 1 and 2 become line ends, so nothing is read past the last point.
            if (subpath->getCurve(j) && j + 2 < n) {
                out->curveTo(subpath->getX(j), subpath->getY(j), subpath->getX(j + 1), subpath->getY(j + 1),
                             subpath->getX(j + 2), subpath->getY(j + 2));
                j += 3;
            } else {
                out->lineTo(subpath->getX(j), subpath->getY(j));
                ++j;
            }
        }
        if (subpath->isClosed()) {
            out->close();
        }
    }
    return out;
}

bool DadazuOutputDev::prepareToPaint(GfxColorSpace *colorSpace, bool overprint, int overprintMode,
                                     const GfxColor *color)
{
    // Without a colour space, or with one that leaves no marks, callers must skip the painting;
    // the overprint mask is not touched then. A true result means that the mask now fits this
    // object, so call this right before drawing.
    if (!colorSpace || colorSpace->isNonMarkingSpace()) {
        return false;
    }
    setOverprintMask(colorSpace, overprint, overprintMode, color);
    return true;
}

void DadazuOutputDev::stroke(GfxState *state)
{
    if (!prepareToPaint(state->getStrokeColorSpace(), state->getStrokeOverprint(), state->getOverprintMode(),
                        state->getStrokeColor())) {
        return;
    }
    const std::unique_ptr<DadazuPath> path = convertPath(state->getPath(), false);
    dadazu->stroke(*path);
}

void DadazuOutputDev::fillPath(GfxState *state, bool eo)
{
    if (!prepareToPaint(state->getFillColorSpace(), state->getFillOverprint(), state->getOverprintMode(),
                        state->getFillColor())) {
        return;
    }
    const std::unique_ptr<DadazuPath> path = convertPath(state->getPath(), true);
    dadazu->fill(path.get(), eo);
}

void DadazuOutputDev::fill(GfxState *state)
{
    fillPath(state, false);
}

void DadazuOutputDev::eoFill(GfxState *state)
{
    fillPath(state, true);
}

// Unlike fillPath, this does not look at the colour space: a clip holds even when the current
// colour would leave no marks.
void DadazuOutputDev::clipPath(GfxState *state, bool eo)
{
    const std::unique_ptr<DadazuPath> path = convertPath(state->getPath(), true);
    dadazu->clipToPath(*path, eo);
}

void DadazuOutputDev::clip(GfxState *state)
{
    clipPath(state, false);
}

void DadazuOutputDev::eoClip(GfxState *state)
{
    clipPath(state, true);
}

void DadazuOutputDev::clipToStrokePath(GfxState *state)
{
    // Single points are kept, as in stroke(), so that the clip covers the same area as the stroke
    // would.
    const std::unique_ptr<DadazuPath> path = convertPath(state->getPath(), false);
    const std::unique_ptr<DadazuPath> outline = dadazu->makeStrokePath(*path, state->getLineWidth(), true);
    if (outline) {
        // The nonzero rule is used because the outline of a stroke can overlap itself, and
        // even-odd would punch holes there. Without an outline the clip stays unchanged.
        dadazu->clipToPath(*outline, false);
    }
}

//------------------------------------------------------------------------
// The bitmap and the switches
//------------------------------------------------------------------------

int DadazuOutputDev::getBitmapWidth() const
{
    return bitmap->getWidth();
}

int DadazuOutputDev::getBitmapHeight() const
{
    return bitmap->getHeight();
}

std::unique_ptr<DadazuBitmap> DadazuOutputDev::takeBitmap()
{
    std::unique_ptr<DadazuBitmap> taken = std::move(bitmap);
    // The small replacement keeps `bitmap` non-null for the size getters. The rasteriser is not
    // rebuilt until the next startPage, so draw nothing between this call and that one.
    bitmap = makeBitmap(1, 1);
    return taken;
}

bool DadazuOutputDev::getVectorAntialias()
{
    return dadazu->getVectorAntialias();
}

void DadazuOutputDev::setVectorAntialias(bool vaa)
{
    // Mono1 has no intermediate levels, so the request is turned down there. The member carries
    // the choice to the rasterisers of later pages, and the call below applies it to the current
    // one.
    vectorAntialias = vaa && colorMode != dadazuModeMono1;
    dadazu->setVectorAntialias(vectorAntialias);
}

void DadazuOutputDev::setFreeTypeHinting(bool enable, bool enableSlightHintingA)
{
    // startDoc passes these switches to the font engine it builds, so set them before startDoc for
    // them to count for that document.
    enableFreeTypeHinting = enable;
    enableSlightHinting = enableSlightHintingA;
}
