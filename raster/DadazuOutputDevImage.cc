// The image face of the raster device: stencil masks, images with and without colour keys, stencil masks and
// soft masks. Each image becomes a row source over its ImageStream and colour map; the rasteriser pulls the rows,
// scales them to the device and places them.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/gmem.h"
#include "graphics/GfxColor.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxICCBasedColorSpace.h"
#include "graphics/GfxImageColorMap.h"
#include "graphics/GfxState.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/ImageStream.h"
#include "objects/Object.h"
#include "objects/Stream.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"
#include "raster/DadazuPattern.h"

namespace {

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
using ByteBlock = std::unique_ptr<unsigned char[], FreeDeleter>;

// count × size bytes, or null after the allocator's message: image data are sized by the file, so running out
// of memory skips an image instead of ending the process.
ByteBlock allocBlock(int count, int size)
{
    return ByteBlock(static_cast<unsigned char *>(checkedAllocCount(count, size, true)));
}

// Bytes of one pixel of an image row in the canonical order of the mode (XBGR8 with X); one-bit pages take
// gray rows.
constexpr int rowPixelBytes(DadazuColorMode mode)
{
    return dadazuBytesPerPixel(mode == dadazuModeMono1 ? dadazuModeMono8 : mode);
}

inline unsigned char toByte(GfxColorComp v)
{
    return compToByte(clampComp(v));
}

bool ctmIsFinite(const GfxState *state)
{
    const double *ctm = state->getCTM();
    return std::all_of(ctm, ctm + 6, [](double v) { return std::isfinite(v); });
}

// The CTM with the image's y axis flipped: image row 0 is the top of the unit square.
std::array<double, 6> imageMatrix(const GfxState *state)
{
    const double *ctm = state->getCTM();
    return {ctm[0], ctm[1], -ctm[2], -ctm[3], ctm[2] + ctm[4], ctm[3] + ctm[5]};
}

// One pixel of the colour map in device bytes of the mode, canonical order.
void convertPixel(const GfxImageColorMap &colorMap, DadazuColorMode mode, const unsigned char *pix, unsigned char *out)
{
    switch (mode) {
    case dadazuModeMono1:
    case dadazuModeMono8: {
        GfxGray gray;
        colorMap.getGray(pix, &gray);
        out[0] = toByte(gray);
        break;
    }
    case dadazuModeRGB8:
    case dadazuModeBGR8:
    case dadazuModeXBGR8: {
        GfxRGB rgb;
        colorMap.getRGB(pix, &rgb);
        out[0] = toByte(rgb.r);
        out[1] = toByte(rgb.g);
        out[2] = toByte(rgb.b);
        if (mode == dadazuModeXBGR8) {
            out[3] = 255;
        }
        break;
    }
    case dadazuModeCMYK8: {
        GfxCMYK cmyk;
        colorMap.getCMYK(pix, &cmyk);
        out[0] = toByte(cmyk.c);
        out[1] = toByte(cmyk.m);
        out[2] = toByte(cmyk.y);
        out[3] = toByte(cmyk.k);
        break;
    }
    case dadazuModeDeviceN8: {
        GfxColor deviceN;
        colorMap.getDeviceN(pix, &deviceN);
        for (int i = 0; i < dadazuMaxColorComps; ++i) {
            out[i] = toByte(deviceN.c[i]);
        }
        break;
    }
    }
}

// Sample values of a one-component image: the reader hands 16-bit samples on as their high byte.
int sampleValues(const GfxImageColorMap &colorMap)
{
    return 1 << std::min(colorMap.getBits(), 8);
}

// The device colour of every sample value of a one-component image; null for other images, or after the
// allocator's message when the table cannot be had. grayIndexed (when given) tells whether every entry of a
// CMYK8 or DeviceN8 table is pure black while the space is not DeviceGray.
ByteBlock buildLookup(const GfxImageColorMap &colorMap, DadazuColorMode mode, bool *grayIndexed)
{
    if (grayIndexed) {
        *grayIndexed = false;
    }
    if (colorMap.getNumPixelComps() != 1) {
        return nullptr;
    }
    const int n = sampleValues(colorMap);
    const int bytes = rowPixelBytes(mode);
    ByteBlock lookup = allocBlock(n, bytes);
    if (!lookup) {
        return nullptr;
    }
    bool blackOnly = true;
    for (int i = 0; i < n; ++i) {
        const auto pix = static_cast<unsigned char>(i);
        unsigned char *entry = lookup.get() + static_cast<size_t>(i) * bytes;
        convertPixel(colorMap, mode, &pix, entry);
        blackOnly = blackOnly && entry[0] == 0 && entry[1] == 0 && entry[2] == 0;
    }
    if (grayIndexed && (mode == dadazuModeCMYK8 || mode == dadazuModeDeviceN8)) {
        *grayIndexed = blackOnly && colorMap.getColorSpace()->getKind() != csDeviceGray;
    }
    return lookup;
}

} // namespace

// The state of one colour image while the rasteriser reads it.
struct DadazuOutImageSource
{
    ImageStream *imgStr = nullptr;
    GfxImageColorMap *colorMap = nullptr;
    // Masked images: the stencil scaled to the image, Mono1.
    const DadazuBitmap *mask = nullptr;
    // Colour keys: minimum and maximum raw sample of each component.
    const int *maskColors = nullptr;
    const unsigned char *lookup = nullptr;
    DadazuColorMode colorMode = dadazuModeRGB8;
    int width = 0, height = 0, y = 0;
    // Soft-masked images with a matte colour: a second reader of the mask, its colour map and the matte colour
    // in device bytes; maskGray holds one row of the mask as gray bytes.
    ImageStream *maskStr = nullptr;
    GfxImageColorMap *maskColorMap = nullptr;
    DadazuColor matteColor = {};
    ByteBlock maskGray;
    // The post-scaling conversion's row buffers.
    std::vector<unsigned char> rawRow, convertedRow;
};

struct DadazuOutImageMaskSource
{
    ImageStream *imgStr = nullptr;
    // 1 for a mask that is not inverted, so that samples XOR it give 1 where paint goes.
    unsigned char invert = 0;
    int width = 0, height = 0, y = 0;
};

namespace {

// With the pixel size a constant, each entry moves as one register rather than through a library call.
template <int Bytes> void lookupRow(const unsigned char *lookup, const unsigned char *samples, int w, unsigned char *out)
{
    for (int x = 0; x < w; ++x, out += Bytes) {
        std::memcpy(out, lookup + static_cast<size_t>(samples[x]) * Bytes, Bytes);
    }
}

// A row of one-component samples through the image's colour table, `bytes` device bytes a pixel.
void lookupRow(const unsigned char *lookup, int bytes, const unsigned char *samples, int w, unsigned char *out)
{
    switch (bytes) {
    case 1:
        for (int x = 0; x < w; ++x) {
            out[x] = lookup[samples[x]];
        }
        break;
    case 3:
        lookupRow<3>(lookup, samples, w, out);
        break;
    case 4:
        lookupRow<4>(lookup, samples, w, out);
        break;
    default:
        lookupRow<dadazuMaxColorComps>(lookup, samples, w, out);
        break;
    }
}

void convertRow(DadazuOutImageSource &src, unsigned char *p, unsigned char *colorLine)
{
    GfxImageColorMap &colorMap = *src.colorMap;
    const int nComps = colorMap.getNumPixelComps();
    const int bytes = rowPixelBytes(src.colorMode);
    const int w = src.width;
    if (src.lookup) {
        lookupRow(src.lookup, bytes, p, w, colorLine);
        return;
    }
    switch (src.colorMode) {
    case dadazuModeRGB8:
    case dadazuModeBGR8:
        if (colorMap.useRGBLine()) {
            colorMap.getRGBLine(p, colorLine, w);
            return;
        }
        break;
    case dadazuModeXBGR8:
        if (colorMap.useRGBLine()) {
            colorMap.getRGBXLine(p, colorLine, w);
            return;
        }
        break;
    case dadazuModeCMYK8:
        if (colorMap.useCMYKLine()) {
            colorMap.getCMYKLine(p, colorLine, w);
            return;
        }
        break;
    case dadazuModeDeviceN8:
        if (colorMap.useDeviceNLine()) {
            colorMap.getDeviceNLine(p, colorLine, w);
            return;
        }
        break;
    case dadazuModeMono1:
    case dadazuModeMono8:
        break;
    }
    for (int x = 0; x < w; ++x) {
        convertPixel(colorMap, src.colorMode, p + static_cast<size_t>(x) * nComps,
                     colorLine + static_cast<size_t>(x) * bytes);
    }
}

// Undoes the premultiplication by the matte colour: c = m + (c - m) / a, the matte itself where a is 0.
void unmatteRow(DadazuOutImageSource &src, unsigned char *colorLine)
{
    unsigned char *maskRow = src.maskStr->getLine();
    if (!maskRow) {
        return;
    }
    unsigned char *alpha = src.maskGray.get();
    src.maskColorMap->getGrayLine(maskRow, alpha, src.width);
    const int bytes = rowPixelBytes(src.colorMode);
    const int comps = src.colorMode == dadazuModeXBGR8 ? 3 : bytes;
    for (int x = 0; x < src.width; ++x) {
        unsigned char *c = colorLine + static_cast<size_t>(x) * bytes;
        const int a = alpha[x];
        for (int i = 0; i < comps; ++i) {
            const int m = src.matteColor[i];
            c[i] = static_cast<unsigned char>(a == 0 ? m : std::clamp(m + (c[i] - m) * 255 / a, 0, 255));
        }
    }
}

// Colour and alpha of the images with a mask of their own, pixel by pixel.
template <typename Alpha>
bool maskedRow(DadazuOutImageSource &src, unsigned char *colorLine, unsigned char *alphaLine, Alpha alphaOf)
{
    if (src.y >= src.height) {
        return false;
    }
    unsigned char *p = src.imgStr->getLine();
    if (!p) {
        return false;
    }
    const int nComps = src.colorMap->getNumPixelComps();
    const int bytes = rowPixelBytes(src.colorMode);
    if (src.lookup) {
        lookupRow(src.lookup, bytes, p, src.width, colorLine);
    } else {
        for (int x = 0; x < src.width; ++x) {
            convertPixel(*src.colorMap, src.colorMode, p + static_cast<size_t>(x) * nComps,
                         colorLine + static_cast<size_t>(x) * bytes);
        }
    }
    for (int x = 0; x < src.width; ++x) {
        alphaLine[x] = alphaOf(p + static_cast<size_t>(x) * nComps, x);
    }
    ++src.y;
    return true;
}

} // namespace

namespace {

// The rows of an inline image the rasteriser did not ask for, read past so that the content stream continues
// after the image's data.
void skipUnreadRows(ImageStream &imgStr, int *y, int height)
{
    for (; *y < height; ++*y) {
        imgStr.skipLine();
    }
}

// A cleared rasteriser of its own over `target`, which paints 255 (white in Mono1): the coverage of a mask.
std::unique_ptr<Dadazu> makeMaskDadazu(DadazuBitmap *target, bool antialias)
{
    auto maskDadazu = std::make_unique<Dadazu>(target, antialias, nullptr);
    DadazuColor clear = {};
    maskDadazu->clear(clear, 0);
    DadazuColor paint = {255};
    maskDadazu->setFillPattern(std::make_unique<DadazuSolidColor>(paint));
    return maskDadazu;
}

} // namespace

//------------------------------------------------------------------------
// Row sources
//------------------------------------------------------------------------

bool DadazuOutputDev::imageMaskSrc(void *data, unsigned char *line)
{
    auto *src = static_cast<DadazuOutImageMaskSource *>(data);
    if (src->y >= src->height) {
        return false;
    }
    const unsigned char *p = src->imgStr->getLine();
    if (!p) {
        return false;
    }
    for (int x = 0; x < src->width; ++x) {
        line[x] = p[x] ^ src->invert;
    }
    ++src->y;
    return true;
}

bool DadazuOutputDev::imageSrc(void *data, unsigned char *colorLine, unsigned char * /*alphaLine*/)
{
    auto *src = static_cast<DadazuOutImageSource *>(data);
    if (src->y >= src->height) {
        return false;
    }
    unsigned char *p = src->imgStr->getLine();
    if (!p) {
        std::memset(colorLine, 0, static_cast<size_t>(src->width) * rowPixelBytes(src->colorMode));
        return false;
    }
    convertRow(*src, p, colorLine);
    if (src->maskStr) {
        unmatteRow(*src, colorLine);
    }
    ++src->y;
    return true;
}

namespace {

// Whether every colour of a one-component image's table is a gray, in a mode whose colour bytes can all take it:
// such an image is scaled as gray rows.
bool grayLookup(const unsigned char *lookup, const GfxImageColorMap &colorMap, DadazuColorMode mode)
{
    if (!lookup || (mode != dadazuModeRGB8 && mode != dadazuModeBGR8 && mode != dadazuModeXBGR8)) {
        return false;
    }
    const int bytes = rowPixelBytes(mode);
    for (int i = 0; i < sampleValues(colorMap); ++i) {
        const unsigned char *entry = lookup + static_cast<size_t>(i) * bytes;
        if (entry[1] != entry[0] || entry[2] != entry[0]) {
            return false;
        }
    }
    return true;
}

// The gray rows of an image grayLookup accepts: the first byte of each table entry.
bool grayImageSrc(void *data, unsigned char *grayLine, unsigned char * /*alphaLine*/)
{
    auto *src = static_cast<DadazuOutImageSource *>(data);
    if (src->y >= src->height) {
        return false;
    }
    const unsigned char *p = src->imgStr->getLine();
    if (!p) {
        std::memset(grayLine, 0, static_cast<size_t>(src->width));
        return false;
    }
    const int bytes = rowPixelBytes(src->colorMode);
    for (int x = 0; x < src->width; ++x) {
        grayLine[x] = src->lookup[static_cast<size_t>(p[x]) * bytes];
    }
    ++src->y;
    return true;
}

} // namespace

bool DadazuOutputDev::alphaImageSrc(void *data, unsigned char *colorLine, unsigned char *alphaLine)
{
    auto *src = static_cast<DadazuOutImageSource *>(data);
    const int nComps = src->colorMap->getNumPixelComps();
    const int *keys = src->maskColors;
    return maskedRow(*src, colorLine, alphaLine, [nComps, keys](const unsigned char *pix, int) {
        for (int i = 0; i < nComps; ++i) {
            if (pix[i] < keys[2 * i] || pix[i] > keys[2 * i + 1]) {
                return static_cast<unsigned char>(255);
            }
        }
        return static_cast<unsigned char>(0);
    });
}

bool DadazuOutputDev::maskedImageSrc(void *data, unsigned char *colorLine, unsigned char *alphaLine)
{
    auto *src = static_cast<DadazuOutImageSource *>(data);
    const DadazuBitmap &mask = *src->mask;
    const unsigned char *maskRow = mask.getDataPtr() + static_cast<ptrdiff_t>(src->y) * mask.getRowSize();
    return maskedRow(*src, colorLine, alphaLine, [maskRow](const unsigned char *, int x) {
        return static_cast<unsigned char>(maskRow[x >> 3] & (0x80 >> (x & 7)) ? 255 : 0);
    });
}

bool DadazuOutputDev::useIccImageSrc(void *data)
{
    const auto *src = static_cast<const DadazuOutImageSource *>(data);
    const GfxColorSpace *space = src->colorMap->getColorSpace();
    if (src->lookup || !space || space->getKind() != csICCBased || src->colorMap->getBits() == 1) {
        return false;
    }
    const GfxColorSpace *alt = static_cast<const GfxICCBasedColorSpace *>(space)->getAlternateSpace();
    if (!alt) {
        return false;
    }
    const int nComps = src->colorMap->getNumPixelComps();
    switch (src->colorMode) {
    case dadazuModeMono1:
    case dadazuModeMono8:
        return alt->getKind() == csDeviceGray && nComps == 1;
    case dadazuModeRGB8:
    case dadazuModeBGR8:
    case dadazuModeXBGR8:
        return alt->getKind() == csDeviceRGB && nComps == 3;
    case dadazuModeCMYK8:
        return alt->getKind() == csDeviceCMYK && nComps == 4;
    case dadazuModeDeviceN8:
        return alt->getKind() == csDeviceN && nComps <= dadazuMaxColorComps;
    }
    return false;
}

bool DadazuOutputDev::iccImageSrc(void *data, unsigned char *colorLine, unsigned char * /*alphaLine*/)
{
    auto *src = static_cast<DadazuOutImageSource *>(data);
    const int bytes = rowPixelBytes(src->colorMode);
    if (src->y >= src->height) {
        return false;
    }
    const unsigned char *p = src->imgStr->getLine();
    if (!p) {
        std::memset(colorLine, 0, static_cast<size_t>(src->width) * bytes);
        return false;
    }
    const int nComps = src->colorMap->getNumPixelComps();
    if (nComps == bytes) {
        std::memcpy(colorLine, p, static_cast<size_t>(src->width) * nComps);
    } else {
        // XBGR8's X, and DeviceN8 channels the space lacks: the raw components at the mode's pixel stride.
        for (int x = 0; x < src->width; ++x) {
            unsigned char *out = colorLine + static_cast<size_t>(x) * bytes;
            std::memcpy(out, p + static_cast<size_t>(x) * nComps, nComps);
            std::memset(out + nComps, src->colorMode == dadazuModeXBGR8 ? 255 : 0, bytes - nComps);
        }
    }
    ++src->y;
    return true;
}

void DadazuOutputDev::iccTransform(void *data, DadazuBitmap *bitmap)
{
    auto *src = static_cast<DadazuOutImageSource *>(data);
    GfxImageColorMap &colorMap = *src->colorMap;
    const int nComps = colorMap.getNumPixelComps();
    const int w = bitmap->getWidth();
    const DadazuColorMode mode = bitmap->getMode();
    const int bytes = rowPixelBytes(mode);
    // The scaled bitmap keeps BGR8 and XBGR8 in memory order: which byte of a stored pixel holds component i.
    const bool reversed = mode == dadazuModeBGR8 || mode == dadazuModeXBGR8;
    src->rawRow.resize(static_cast<size_t>(w) * nComps);
    src->convertedRow.resize(static_cast<size_t>(w) * dadazuMaxColorComps);
    unsigned char *raw = src->rawRow.data();
    unsigned char *converted = src->convertedRow.data();
    for (int y = 0; y < bitmap->getHeight(); ++y) {
        unsigned char *row = bitmap->getDataPtr() + static_cast<ptrdiff_t>(y) * bitmap->getRowSize();
        for (int x = 0; x < w; ++x) {
            const unsigned char *pixel = row + static_cast<size_t>(x) * bytes;
            for (int i = 0; i < nComps; ++i) {
                raw[x * nComps + i] = pixel[reversed ? 2 - i : i];
            }
        }
        switch (mode) {
        case dadazuModeMono1:
        case dadazuModeMono8:
            colorMap.getGrayLine(raw, converted, w);
            break;
        case dadazuModeRGB8:
        case dadazuModeBGR8:
        case dadazuModeXBGR8:
            colorMap.getRGBLine(raw, converted, w);
            break;
        case dadazuModeCMYK8:
            colorMap.getCMYKLine(raw, converted, w);
            break;
        case dadazuModeDeviceN8:
            colorMap.getDeviceNLine(raw, converted, w);
            break;
        }
        const int outComps = reversed ? 3 : bytes;
        for (int x = 0; x < w; ++x) {
            unsigned char *pixel = row + static_cast<size_t>(x) * bytes;
            const unsigned char *c = converted + static_cast<size_t>(x) * outComps;
            for (int i = 0; i < outComps; ++i) {
                pixel[reversed ? 2 - i : i] = c[i];
            }
        }
    }
}

//------------------------------------------------------------------------
// Drawing
//------------------------------------------------------------------------

DadazuColorMode DadazuOutputDev::imageSourceMode() const
{
    return colorMode == dadazuModeMono1 || colorMode == dadazuModeMono8 ? dadazuModeMono8 : colorMode;
}

void DadazuOutputDev::drawImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert,
                                    bool interpolate, bool inlineImg)
{
    GfxColorSpace *fillSpace = state->getFillColorSpace();
    if (!ctmIsFinite(state) || !fillSpace || fillSpace->isNonMarkingSpace()) {
        // Nothing is painted, but an inline image's data must still leave the content stream.
        OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
        return;
    }
    setOverprintMask(fillSpace, state->getFillOverprint(), state->getOverprintMode(), state->getFillColor());

    ImageStream imgStr(str, width, 1, 1);
    if (!imgStr.rewind()) {
        return;
    }
    DadazuOutImageMaskSource src;
    src.imgStr = &imgStr;
    src.invert = invert ? 0 : 1;
    src.width = width;
    src.height = height;
    // Glyphs of Type 3 fonts that are masks take the pixels whose centres they cover, as outline glyphs do.
    dadazu->fillImageMask(imageMaskSrc, &src, width, height, imageMatrix(state), !t3GlyphStack.empty());
    if (inlineImg) {
        skipUnreadRows(imgStr, &src.y, height);
    }
    imgStr.close();
}

void DadazuOutputDev::drawImage(GfxState *state, Object * /*ref*/, Stream *str, int width, int height,
                                GfxImageColorMap *colorMap, bool interpolate, const int *maskColors, bool inlineImg)
{
    if (!ctmIsFinite(state)) {
        if (inlineImg) {
            const long long rowBits =
                static_cast<long long>(width) * colorMap->getNumPixelComps() * colorMap->getBits();
            skipInlineImageData(str, height, (rowBits + 7) / 8);
        }
        return;
    }
    const int nComps = colorMap->getNumPixelComps();
    ImageStream imgStr(str, width, nComps, colorMap->getBits());
    if (!imgStr.rewind()) {
        return;
    }
    mapSeparations(colorMap->getColorSpace());
    bool grayIndexed = false;
    const ByteBlock lookup = buildLookup(*colorMap, colorMode, &grayIndexed);
    setOverprintMask(colorMap->getColorSpace(), state->getFillOverprint(), state->getOverprintMode(), nullptr,
                     grayIndexed);

    DadazuOutImageSource src;
    src.imgStr = &imgStr;
    src.colorMap = colorMap;
    src.maskColors = maskColors;
    src.lookup = lookup.get();
    src.colorMode = colorMode;
    src.width = width;
    src.height = height;

    Dadazu::ImageSource source = imageSrc;
    Dadazu::ImagePostScale postScale = nullptr;
    if (maskColors) {
        source = alphaImageSrc;
    } else if (useIccImageSrc(&src)) {
        source = iccImageSrc;
        postScale = iccTransform;
    }
    if (!maskColors && grayLookup(src.lookup, *colorMap, colorMode)) {
        dadazu->drawGrayImage(grayImageSrc, &src, false, width, height, imageMatrix(state), interpolate);
    } else {
        dadazu->drawImage(source, postScale, &src, imageSourceMode(), maskColors != nullptr, width, height,
                          imageMatrix(state), interpolate, false);
    }
    if (inlineImg) {
        skipUnreadRows(imgStr, &src.y, height);
    }
    imgStr.close();
}

std::unique_ptr<DadazuBitmap> DadazuOutputDev::scaleStencilMask(Stream *maskStr, int maskWidth, int maskHeight,
                                                                bool maskInvert, int width, int height) const
{
    auto mask = std::make_unique<DadazuBitmap>(width, height, 1, dadazuModeMono1, false);
    if (!mask->getDataPtr()) {
        mask = std::make_unique<DadazuBitmap>(1, 1, 1, dadazuModeMono1, false);
        width = height = 1;
    }
    const std::unique_ptr<Dadazu> maskDadazu = makeMaskDadazu(mask.get(), false);

    ImageStream imgStr(maskStr, maskWidth, 1, 1);
    if (imgStr.rewind()) {
        DadazuOutImageMaskSource src;
        src.imgStr = &imgStr;
        src.invert = maskInvert ? 0 : 1;
        src.width = maskWidth;
        src.height = maskHeight;
        const std::array<double, 6> mat = {static_cast<double>(width), 0, 0, static_cast<double>(height), 0, 0};
        maskDadazu->fillImageMask(imageMaskSrc, &src, maskWidth, maskHeight, mat, false);
    }
    imgStr.close();
    return mask;
}

void DadazuOutputDev::drawMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                                      GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr, int maskWidth,
                                      int maskHeight, bool maskInvert, bool maskInterpolate)
{
    if (!ctmIsFinite(state)) {
        return;
    }
    mapSeparations(colorMap->getColorSpace());
    setOverprintMask(colorMap->getColorSpace(), state->getFillOverprint(), state->getOverprintMode(), nullptr);

    if (maskWidth > width || maskHeight > height) {
        // A finer mask would lose its detail scaled down to the image: it becomes a soft mask of its own size.
        auto decode = std::make_unique<Array>(nullptr);
        decode->add(Object(maskInvert ? 0 : 1));
        decode->add(Object(maskInvert ? 1 : 0));
        Object decodeObj(std::move(decode));
        GfxImageColorMap maskColorMap(1, &decodeObj, std::make_unique<GfxDeviceGrayColorSpace>());
        drawSoftMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth, maskHeight,
                            &maskColorMap, maskInterpolate);
        return;
    }

    const std::unique_ptr<DadazuBitmap> mask =
        scaleStencilMask(maskStr, maskWidth, maskHeight, maskInvert, width, height);
    ImageStream imgStr(str, width, colorMap->getNumPixelComps(), colorMap->getBits());
    if (!imgStr.rewind()) {
        return;
    }
    const ByteBlock lookup = buildLookup(*colorMap, colorMode, nullptr);
    if (colorMap->getNumPixelComps() == 1 && !lookup) {
        error(errInternal, -1, "Masked image skipped: no memory for its colour table");
        imgStr.close();
        return;
    }
    DadazuOutImageSource src;
    src.imgStr = &imgStr;
    src.colorMap = colorMap;
    src.mask = mask.get();
    src.lookup = lookup.get();
    src.colorMode = colorMode;
    // A mask that fell back to one pixel draws the image as one pixel too.
    src.width = mask->getWidth();
    src.height = mask->getHeight();
    dadazu->drawImage(maskedImageSrc, nullptr, &src, imageSourceMode(), true, src.width, src.height, imageMatrix(state),
                      interpolate, false);
    imgStr.close();
}

namespace {

// The raw bytes of a mask with a matte colour, which is read twice: once to become the soft mask, once beside
// the image to undo the matte. Bytes missing from the stream are zero. Null after a message when they cannot be
// held in memory.
ByteBlock readMaskIntoMemory(Stream *maskStr, int maskWidth, int maskHeight, int maskBits, int *size)
{
    const long long rowBytes = (static_cast<long long>(maskWidth) * maskBits + 7) / 8;
    const long long total = rowBytes * maskHeight;
    ByteBlock bytes;
    if (maskWidth > 0 && maskHeight > 0 && total <= INT_MAX) {
        bytes = allocBlock(static_cast<int>(total), 1);
    }
    if (!bytes) {
        error(errInternal, -1, "Soft-masked image skipped: its {0:d} x {1:d} mask cannot be held in memory", maskWidth,
              maskHeight);
        return nullptr;
    }
    *size = static_cast<int>(total);
    int got = 0;
    if (maskStr->rewind()) {
        got = std::max(0, maskStr->fetchChars(*size, bytes.get()));
    }
    std::memset(bytes.get() + got, 0, static_cast<size_t>(*size - got));
    maskStr->close();
    return bytes;
}

// 64-bit FNV-1a, for telling stored stream bytes apart without keeping them.
struct ByteHash
{
    std::uint64_t value = 0xcbf29ce484222325ULL;

    void add(const unsigned char *bytes, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            value = (value ^ bytes[i]) * 0x100000001b3ULL;
        }
    }
};

void appendInt(std::string &key, long long v)
{
    key += std::to_string(v);
    key += ';';
}

// A value written so that different values give different texts: decode filters and their parameters.
void appendObject(std::string &key, const Object &obj, int depth)
{
    switch (obj.getType()) {
    case objBool:
        key += obj.getBool() ? "t;" : "f;";
        break;
    case objInt:
    case objInt64:
    case objReal:
        key += 'n';
        key += std::to_string(obj.getNumber());
        key += ';';
        break;
    case objName:
        key += '/';
        appendInt(key, static_cast<long long>(obj.getNameString().size()));
        key += obj.getNameString();
        break;
    case objString:
    case objHexString:
        key += '(';
        appendInt(key, static_cast<long long>(obj.getString()->size()));
        key += obj.getString()->toStr();
        break;
    case objRef:
        key += 'R';
        appendInt(key, obj.getRefValue().num);
        appendInt(key, obj.getRefValue().gen);
        break;
    case objArray:
        key += '[';
        for (int i = 0; depth < 8 && i < obj.arrayGetLength(); ++i) {
            appendObject(key, obj.getArrayItemUnfetched(i), depth + 1);
        }
        key += ']';
        break;
    case objDict:
        key += '<';
        for (int i = 0; depth < 8 && i < obj.dictGetLength(); ++i) {
            key += obj.dictGetKey(i);
            key += '=';
            appendObject(key, obj.dictGetValNF(i), depth + 1);
        }
        key += '>';
        break;
    default:
        key += '?';
        appendInt(key, obj.getType());
        break;
    }
}

// What tells one soft mask's samples from another's without decoding them: its stored bytes (decrypted, not
// decoded), the filters that decode them, its size and how its samples become gray. Empty when the stored bytes
// cannot be read.
std::string softMaskKey(Stream *maskStr, int maskWidth, int maskHeight, const GfxImageColorMap &maskColorMap,
                        const unsigned char *maskLookup, bool interpolate)
{
    Stream *stored = maskStr->getUndecodedStream();
    const Object *dict = maskStr->getDictObject();
    if (!stored || !maskLookup || !stored->rewind()) {
        return {};
    }
    ByteHash hash;
    long long length = 0;
    std::vector<unsigned char> block(65536);
    for (int n; (n = stored->fetchChars(static_cast<int>(block.size()), block.data())) > 0;) {
        hash.add(block.data(), static_cast<size_t>(n));
        length += n;
    }
    stored->close();
    std::string key;
    for (const long long v : {static_cast<long long>(maskWidth), static_cast<long long>(maskHeight),
                              static_cast<long long>(maskColorMap.getBits()), static_cast<long long>(interpolate),
                              length, static_cast<long long>(hash.value)}) {
        appendInt(key, v);
    }
    key.append(reinterpret_cast<const char *>(maskLookup), static_cast<size_t>(sampleValues(maskColorMap)));
    if (dict && dict->isDictObject()) {
        for (const char *name : {"Filter", "F", "DecodeParms", "DP"}) {
            key += name;
            appendObject(key, dict->getDictPtr()->lookupNF(name), 0);
        }
    }
    return key;
}

// The state's soft mask (a luminosity or alpha mask of the graphics state) still applies under the image's own.
void combineSoftMasks(DadazuBitmap *mask, const DadazuBitmap *outer)
{
    if (!outer || !outer->getDataPtr() || outer->getWidth() != mask->getWidth() ||
        outer->getHeight() != mask->getHeight()) {
        return;
    }
    for (int y = 0; y < mask->getHeight(); ++y) {
        unsigned char *row = mask->getDataPtr() + static_cast<ptrdiff_t>(y) * mask->getRowSize();
        const unsigned char *outerRow = outer->getDataPtr() + static_cast<ptrdiff_t>(y) * outer->getRowSize();
        for (int x = 0; x < mask->getWidth(); ++x) {
            row[x] = static_cast<unsigned char>((row[x] * outerRow[x] + 127) / 255);
        }
    }
}

} // namespace

void DadazuOutputDev::drawSoftMaskedImage(GfxState *state, Object * /*ref*/, Stream *str, int width, int height,
                                          GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr, int maskWidth,
                                          int maskHeight, GfxImageColorMap *maskColorMap, bool maskInterpolate)
{
    mapSeparations(colorMap->getColorSpace());
    setOverprintMask(colorMap->getColorSpace(), state->getFillOverprint(), state->getOverprintMode(), nullptr);
    if (!ctmIsFinite(state)) {
        return;
    }
    const std::array<double, 6> mat = imageMatrix(state);

    const ByteBlock maskLookup = buildLookup(*maskColorMap, dadazuModeMono8, nullptr);
    // Forms place the same soft-masked image many times: its mask, scaled once, serves every placement at that
    // size.
    softMaskCache->setSource(softMaskKey(maskStr, maskWidth, maskHeight, *maskColorMap, maskLookup.get(),
                                         maskInterpolate));

    // The matte is undone only beside a mask of the image's own size, whose rows pair with the image's.
    const bool matte = maskColorMap->getUseMatte() && maskWidth == width && maskHeight == height;
    ByteBlock maskBytes;
    std::unique_ptr<MemStream> maskMemStr;
    if (matte) {
        int size = 0;
        maskBytes = readMaskIntoMemory(maskStr, maskWidth, maskHeight, maskColorMap->getBits(), &size);
        if (!maskBytes) {
            return;
        }
        maskMemStr = std::make_unique<MemStream>(reinterpret_cast<const char *>(maskBytes.get()), 0, size,
                                                 maskStr->getDictObject()->copy());
        maskStr = maskMemStr.get();
    }

    auto softMask = std::make_unique<DadazuBitmap>(bitmap->getWidth(), bitmap->getHeight(), 1, dadazuModeMono8, false);
    if ((maskColorMap->getNumPixelComps() == 1 && !maskLookup) || !softMask->getDataPtr()) {
        error(errInternal, -1, "Soft-masked image skipped: no memory for its mask");
        return;
    }
    {
        ImageStream maskImgStr(maskStr, maskWidth, maskColorMap->getNumPixelComps(), maskColorMap->getBits());
        if (maskImgStr.rewind()) {
            DadazuOutImageSource maskSrc;
            maskSrc.imgStr = &maskImgStr;
            maskSrc.colorMap = maskColorMap;
            maskSrc.lookup = maskLookup.get();
            maskSrc.colorMode = dadazuModeMono8;
            maskSrc.width = maskWidth;
            maskSrc.height = maskHeight;
            Dadazu maskDadazu(softMask.get(), vectorAntialias, nullptr);
            maskDadazu.setScaledImageCache(softMaskCache.get());
            DadazuColor clear = {};
            maskDadazu.clear(clear, 0);
            maskDadazu.drawImage(imageSrc, nullptr, &maskSrc, dadazuModeMono8, false, maskWidth, maskHeight, mat,
                                 maskInterpolate, false);
        }
        if (!matte) {
            maskImgStr.close();
        }
    }
    combineSoftMasks(softMask.get(), dadazu->getSoftMask());

    const int nComps = colorMap->getNumPixelComps();
    ImageStream imgStr(str, width, nComps, colorMap->getBits());
    if (!imgStr.rewind()) {
        return;
    }
    DadazuOutImageSource src;
    src.imgStr = &imgStr;
    src.colorMap = colorMap;
    src.colorMode = colorMode;
    src.width = width;
    src.height = height;
    std::unique_ptr<ImageStream> matteMaskStr;
    if (matte) {
        getMatteColor(colorMode, colorMap, maskColorMap->getMatteColor(), src.matteColor);
        matteMaskStr = std::make_unique<ImageStream>(maskStr, maskWidth, 1, maskColorMap->getBits());
        src.maskGray = allocBlock(width, 1);
        if (!matteMaskStr->rewind() || !src.maskGray) {
            error(errInternal, -1, "Soft-masked image skipped: its matte cannot be undone");
            imgStr.close();
            return;
        }
        src.maskStr = matteMaskStr.get();
        src.maskColorMap = maskColorMap;
    }
    const ByteBlock lookup = buildLookup(*colorMap, colorMode, nullptr);
    if (nComps == 1 && !lookup) {
        error(errInternal, -1, "Soft-masked image skipped: no memory for its colour table");
        imgStr.close();
        return;
    }
    src.lookup = lookup.get();

    // The image's mask lives in a state of its own, so that the one it joined comes back afterwards.
    dadazu->saveState();
    dadazu->setSoftMask(std::move(softMask));
    dadazu->drawImage(imageSrc, nullptr, &src, imageSourceMode(), false, width, height, mat, interpolate, false);
    dadazu->restoreState();
    imgStr.close();
}

//------------------------------------------------------------------------
// Soft masks from stencil masks
//------------------------------------------------------------------------

bool DadazuOutputDev::setSoftMaskFromImageMask(GfxState *state, Object *ref, Stream *str, int width, int height,
                                               bool invert, bool inlineImg, double *baseMatrix)
{
    GfxColorSpace *fillSpace = state->getFillColorSpace();
    if (!ctmIsFinite(state) || !fillSpace || fillSpace->isNonMarkingSpace()) {
        OutputDev::drawImageMask(state, ref, str, width, height, invert, false, inlineImg);
        return false;
    }
    ImageStream imgStr(str, width, 1, 1);
    if (!imgStr.rewind()) {
        return false;
    }
    const double unitBox[4] = {0, 0, 1, 1};
    beginTransparencyGroup(state, unitBox, nullptr, false, false, false);
    DadazuOutTransparencyGroup *group = transparencyGroupStack.get();
    baseMatrix[4] -= group->tx;
    baseMatrix[5] -= group->ty;

    // The group's CTM is relative to the group bitmap now, and so is the mask drawn with it.
    auto mask = std::make_unique<DadazuBitmap>(bitmap->getWidth(), bitmap->getHeight(), 1, dadazuModeMono8, false);
    DadazuOutImageMaskSource src;
    src.imgStr = &imgStr;
    src.invert = invert ? 0 : 1;
    src.width = width;
    src.height = height;
    if (mask->getDataPtr()) {
        makeMaskDadazu(mask.get(), vectorAntialias)
            ->fillImageMask(imageMaskSrc, &src, width, height, imageMatrix(state), !t3GlyphStack.empty());
        group->imageMaskBitmap = std::move(mask);
    }
    if (inlineImg) {
        skipUnreadRows(imgStr, &src.y, height);
    }
    imgStr.close();
    return true;
}

void DadazuOutputDev::unsetSoftMaskFromImageMask(GfxState *state, double *baseMatrix)
{
    DadazuOutTransparencyGroup *group = transparencyGroupStack.get();
    if (!group) {
        return;
    }
    if (group->imageMaskBitmap) {
        const DadazuBitmap &mask = *group->imageMaskBitmap;
        unsigned char *alpha = bitmap->getAlphaPtr();
        if (alpha && mask.getDataPtr()) {
            const long long maskBytes = static_cast<long long>(mask.getRowSize()) * mask.getHeight();
            const long long alphaBytes = static_cast<long long>(bitmap->getWidth()) * bitmap->getHeight();
            std::memcpy(alpha, mask.getDataPtr(), static_cast<size_t>(std::min(maskBytes, alphaBytes)));
        }
        group->imageMaskBitmap.reset();
    }
    const int tx = group->tx, ty = group->ty;
    endTransparencyGroup(state);
    baseMatrix[4] += tx;
    baseMatrix[5] += ty;
    const double unitBox[4] = {0, 0, 1, 1};
    paintTransparencyGroup(state, unitBox);
}
