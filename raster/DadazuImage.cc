// Colour images: resampled to their device size (DadazuScaleImage.cc) and drawn through the pixel pipeline with
// their colours as the source, the fill opacity as the constant opacity and their alpha, when they have one, as
// each pixel's shape. Axis-aligned images are blitted, the part that lies wholly inside a path-free clip without
// any clip test; rotated, skewed or mirrored ones are mapped back pixel by pixel.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/Error.h"
#include "base/SaturatingCast.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuImageRoads.h"

namespace {

// Components of a source row for the bitmap's mode, or 0 when srcMode cannot be drawn into it.
int imageComps(DadazuColorMode bitmapMode, DadazuColorMode srcMode)
{
    const DadazuColorMode wanted = bitmapMode == dadazuModeMono1 ? dadazuModeMono8 : bitmapMode;
    return srcMode == wanted ? dadazuBytesPerPixel(wanted) : 0;
}

const unsigned char *imageRow(const DadazuBitmap &img, int y)
{
    return img.getDataPtr() + static_cast<std::ptrdiff_t>(y) * img.getRowSize();
}

const unsigned char *imageAlphaRow(const DadazuBitmap &img, int y)
{
    return img.getAlphaPtr() + static_cast<std::ptrdiff_t>(y) * img.getWidth();
}

// n pixels of a row of a scaled image, column srcX + i landing on (x + i, y), with shapes[i] as the shape when
// given. The pipe's source colour must be `color`.
void paintImagePixels(Dadazu &dz, DadazuPipe *pipe, int x, int y, const unsigned char *srcRow, int srcX,
                      const unsigned char *shapes, int n, DadazuColorPtr color)
{
    if (n <= 0) {
        return;
    }
    if (dz.getBitmap()->getMode() != dadazuModeMono1) {
        pipe->runPixels(dz, pipe, x, y, srcRow, srcX, shapes, n);
        return;
    }
    // Gray onto one bit a pixel: through the screen pixel by pixel.
    dz.pipeSetXY(pipe, x, y);
    for (int i = 0; i < n; ++i) {
        color[0] = srcRow[srcX + i];
        if (shapes) {
            pipe->shape = shapes[i];
        }
        pipe->run(dz, pipe);
    }
}

// Whether a bitmap of srcMode can be blitted onto one of bitmapMode.
bool blitModeFits(DadazuColorMode bitmapMode, DadazuColorMode srcMode)
{
    return imageComps(bitmapMode, srcMode) != 0;
}

// One axis of a rectangle of the source: [src, src + len) moved inside [0, size), dest moving with it.
void clipToSource(int &src, long long &dest, int &len, int size)
{
    long long s = src, n = len;
    if (s < 0) {
        dest -= s;
        n += s;
        s = 0;
    }
    n = std::min<long long>(n, size - s);
    len = static_cast<int>(std::max<long long>(n, 0));
    src = static_cast<int>(s);
}

// Whether the box filter that shrinks both axes would find a box too large to normalise on some row: it then
// fails after drawing part of the image, which only a whole scaled image can keep from showing.
bool boxMayOverflow(int w, int h, int sw, int sh)
{
    if (sh >= h || sw >= w) {
        return false;
    }
    const long long yStepMax = h / sh + (h % sh != 0 ? 1 : 0);
    return yStepMax * (w / sw + 1) > INT_MAX;
}

} // namespace

DadazuResult Dadazu::drawImage(ImageSource src, ImagePostScale postScale, void *srcData, DadazuColorMode srcMode,
                               bool srcAlpha, int w, int h, const std::array<double, 6> &mat, bool interpolate,
                               bool tilingPattern)
{
    const int nComps = imageComps(bitmap->getMode(), srcMode);
    if (nComps == 0) {
        return dadazuErrModeMismatch;
    }
    return drawImageRows(src, postScale, srcData, srcMode, nComps, srcAlpha, w, h, mat, interpolate, tilingPattern);
}

DadazuResult Dadazu::drawGrayImage(ImageSource src, void *srcData, bool srcAlpha, int w, int h,
                                   const std::array<double, 6> &mat, bool interpolate)
{
    const DadazuColorMode mode = bitmap->getMode();
    if (mode != dadazuModeRGB8 && mode != dadazuModeBGR8 && mode != dadazuModeXBGR8) {
        return dadazuErrModeMismatch;
    }
    return drawImageRows(src, nullptr, srcData, mode, 1, srcAlpha, w, h, mat, interpolate, false);
}

DadazuResult Dadazu::drawImageRows(ImageSource src, ImagePostScale postScale, void *srcData, DadazuColorMode srcMode,
                                   int nComps, bool srcAlpha, int w, int h, const std::array<double, 6> &mat,
                                   bool interpolate, bool tilingPattern)
{
    if (std::fabs(mat[0] * mat[3] - mat[1] * mat[2]) < 0.000001) {
        return dadazuErrSingularMatrix;
    }
    const bool axisAligned = mat[1] == 0 && mat[0] > 0 && mat[2] == 0 && (mat[3] > 0 || mat[3] < 0);
    if (!axisAligned) {
        return arbitraryTransformImage(src, postScale, srcData, srcMode, nComps, srcAlpha, w, h, mat, interpolate,
                                       tilingPattern);
    }
    const bool flip = mat[3] < 0;
    DadazuDeviceBox box;
    if (!dadazuAxisBox(mat, DadazuEdgeRounding{}, &box)) {
        // Beyond the int range no pixel of the image can be placed: it counts as outside the clip.
        opClipRes = dadazuClipAllOutside;
        return dadazuOk;
    }
    const long long x0 = box.x0, y0 = box.y0, x1 = box.x1, y1 = box.y1;
    const DadazuClipResult clipRes = state->clip->testRect(static_cast<int>(x0), static_cast<int>(y0),
                                                           static_cast<int>(x1 - 1), static_cast<int>(y1 - 1));
    opClipRes = clipRes;
    if (clipRes == dadazuClipAllOutside) {
        return dadazuOk;
    }
    const long long scaledWidth = x1 - x0, scaledHeight = y1 - y0;
    if (x1 > INT_MAX || y1 > INT_MAX || scaledWidth > INT_MAX || scaledHeight > INT_MAX ||
        static_cast<unsigned int>(h / scaledHeight) > 0x7ffffffe) {
        return dadazuErrBadArg;
    }
    const int sw = static_cast<int>(scaledWidth), sh = static_cast<int>(scaledHeight);
    // Only a post-scaling conversion or the scaled-image cache needs the scaled image whole.
    const bool cached = scaledImageCache && !scaledImageCache->key.empty();
    if (!postScale && !cached && !boxMayOverflow(w, h, sw, sh)) {
        return streamImage(src, srcData, srcMode, nComps, srcAlpha, w, h, sw, sh, interpolate, tilingPattern, flip,
                           static_cast<int>(x0), static_cast<int>(y0), clipRes)
                   ? dadazuOk
                   : dadazuErrBadArg;
    }
    std::unique_ptr<DadazuBitmap> made;
    const DadazuBitmap *scaled = obtainScaledImage(src, postScale, srcData, srcMode, nComps, srcAlpha, w, h, sw, sh,
                                                   interpolate, tilingPattern, flip, made);
    if (!scaled) {
        return dadazuErrBadArg;
    }
    blitImage(*scaled, srcAlpha, static_cast<int>(x0), static_cast<int>(y0), clipRes);
    return dadazuOk;
}

void Dadazu::drawAAImagePixels(DadazuPipe *pipe, DadazuPipe *opaque, int x, int y, const unsigned char *pixels, int n)
{
    const DadazuColorMode mode = bitmap->getMode();
    // The anti-aliased step writes a pixel of full shape as the simple step does only in the additive modes;
    // in the subtractive ones overprinting may tell them apart.
    const bool exact = opaque && opaque->stepKind == DadazuPipeStepKind::simple &&
                       pipe->stepKind == DadazuPipeStepKind::antialiased &&
                       (mode == dadazuModeMono8 || mode == dadazuModeRGB8 || mode == dadazuModeBGR8 ||
                        mode == dadazuModeXBGR8);
    drawAAPixels(pipe, x, y, pixels, nullptr, n, exact ? opaque : nullptr);
}

const DadazuBitmap *Dadazu::obtainScaledImage(ImageSource src, ImagePostScale postScale, void *srcData,
                                              DadazuColorMode srcMode, int nComps, bool srcAlpha, int w, int h, int sw,
                                              int sh, bool interpolate, bool tilingPattern, bool flip,
                                              std::unique_ptr<DadazuBitmap> &made)
{
    // A post-scaling conversion may depend on more than the source; such images are never kept.
    DadazuScaledImageCache *cache = postScale || !scaledImageCache || scaledImageCache->key.empty()
                                        ? nullptr
                                        : scaledImageCache;
    const DadazuScaledImageCache::Shape shape = {w, h, sw, sh, srcMode, srcAlpha, interpolate, tilingPattern, flip};
    if (cache && cache->scaled && cache->shape == shape) {
        ++cache->hits;
        return cache->scaled.get();
    }
    made = std::make_unique<DadazuBitmap>(sw, sh, 1, srcMode, srcAlpha, true, &bitmap->getSeparationList());
    if (!scaleImageInto(src, srcData, srcMode, nComps, srcAlpha, w, h, sw, sh, interpolate, tilingPattern, made.get(),
                        nullptr)) {
        made.reset();
        return nullptr;
    }
    if (postScale) {
        postScale(srcData, made.get());
    }
    if (flip) {
        vertFlipImage(made.get(), sw, sh, dadazuBytesPerPixel(srcMode));
    }
    if (!cache) {
        return made.get();
    }
    cache->shape = shape;
    cache->scaled = std::move(made);
    return cache->scaled.get();
}

DadazuScaledImageCache::DadazuScaledImageCache() = default;
DadazuScaledImageCache::~DadazuScaledImageCache() = default;

void DadazuScaledImageCache::setSource(std::string sourceKey)
{
    if (sourceKey != key) {
        scaled.reset();
        key = std::move(sourceKey);
    }
}

void DadazuScaledImageCache::clear()
{
    scaled.reset();
    key.clear();
}

void Dadazu::blitImage(const DadazuBitmap &src, bool srcAlpha, int xDest, int yDest)
{
    const long long x1 = static_cast<long long>(xDest) + src.getWidth() - 1;
    const long long y1 = static_cast<long long>(yDest) + src.getHeight() - 1;
    const DadazuClipResult clipRes = state->clip->testRect(xDest, yDest, dadazuClampToInt(x1), dadazuClampToInt(y1));
    if (clipRes != dadazuClipAllOutside) {
        blitImage(src, srcAlpha, xDest, yDest, clipRes);
    }
}

namespace {

// The part of a w × h image at (xDest, yDest) that needs no clip test: [x0, x1) × [y0, y1) of the image.
struct UnclippedPart
{
    long long x0, y0, x1, y1;

    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

UnclippedPart unclippedPart(const DadazuClip &clip, const DadazuBitmap &bitmap, long long w, long long h, int xDest,
                            int yDest, DadazuClipResult clipRes)
{
    long long x0 = w, y0 = h, x1 = w, y1 = h;
    if (clipRes == dadazuClipAllInside) {
        x0 = y0 = 0;
    } else if (clip.getNumPaths() == 0) {
        x0 = std::clamp(saturatingCeil<int>(clip.getXMin()) - static_cast<long long>(xDest), 0LL, w);
        y0 = std::clamp(saturatingCeil<int>(clip.getYMin()) - static_cast<long long>(yDest), 0LL, h);
        x1 = std::clamp(saturatingFloor<int>(clip.getXMax()) - static_cast<long long>(xDest), x0, w);
        y1 = std::clamp(saturatingFloor<int>(clip.getYMax()) - static_cast<long long>(yDest), y0, h);
    }
    // Whatever the clip says, that part stays on the bitmap; the rest is tested pixel by pixel.
    x0 = std::min(std::max(x0, -static_cast<long long>(xDest)), w);
    y0 = std::min(std::max(y0, -static_cast<long long>(yDest)), h);
    x1 = std::clamp(x1, x0, std::max(x0, bitmap.getWidth() - static_cast<long long>(xDest)));
    y1 = std::clamp(y1, y0, std::max(y0, bitmap.getHeight() - static_cast<long long>(yDest)));
    return {x0, y0, x1, y1};
}

} // namespace

void Dadazu::blitImage(const DadazuBitmap &src, bool srcAlpha, int xDest, int yDest, DadazuClipResult clipRes)
{
    if (!src.getDataPtr() || !blitModeFits(bitmap->getMode(), src.getMode())) {
        return;
    }
    srcAlpha = srcAlpha && src.getAlphaPtr();
    const long long w = src.getWidth(), h = src.getHeight();
    const UnclippedPart part = unclippedPart(*state->clip, *bitmap, w, h, xDest, yDest, clipRes);
    const long long x0 = part.x0, y0 = part.y0, x1 = part.x1, y1 = part.y1;
    if (x0 < x1 && y0 < y1) {
        DadazuPipe pipe;
        DadazuColor color = {};
        pipeInit(&pipe, static_cast<int>(xDest + x0), static_cast<int>(yDest + y0), nullptr, color,
                 dadazuOpacityByte(state->fillAlpha), srcAlpha, false, false);
        for (long long y = y0; y < y1; ++y) {
            const int row = static_cast<int>(y);
            paintImagePixels(*this, &pipe, static_cast<int>(xDest + x0), static_cast<int>(yDest + y),
                             imageRow(src, row), static_cast<int>(x0),
                             srcAlpha ? imageAlphaRow(src, row) + x0 : nullptr, static_cast<int>(x1 - x0), color);
        }
    }
    auto strip = [&](long long xs, long long ys, long long sw, long long sh) {
        blitImageClipped(src, srcAlpha, static_cast<int>(xs), static_cast<int>(ys), dadazuClampToInt(xDest + xs),
                         dadazuClampToInt(yDest + ys), static_cast<int>(sw), static_cast<int>(sh));
    };
    if (y0 > 0) {
        strip(0, 0, w, y0);
    }
    if (y1 < h) {
        strip(0, y1, w, h - y1);
    }
    if (x0 > 0 && y0 < y1) {
        strip(0, y0, x0, y1 - y0);
    }
    if (x1 < w && y0 < y1) {
        strip(x1, y0, w - x1, y1 - y0);
    }
}

void Dadazu::blitImageClipped(const DadazuBitmap &src, bool srcAlpha, int xSrc, int ySrc, int xDest, int yDest, int w,
                              int h)
{
    if (!src.getDataPtr() || !blitModeFits(bitmap->getMode(), src.getMode())) {
        return;
    }
    srcAlpha = srcAlpha && src.getAlphaPtr();
    long long xd = xDest, yd = yDest;
    clipToSource(xSrc, xd, w, src.getWidth());
    clipToSource(ySrc, yd, h, src.getHeight());
    if (w <= 0 || h <= 0) {
        return;
    }
    DadazuPipe pipe;
    DadazuColor color = {};
    pipeInit(&pipe, dadazuInsideColumn(*bitmap, xd), dadazuInsideRow(*bitmap, yd), nullptr, color,
             dadazuOpacityByte(state->fillAlpha), srcAlpha || vectorAntialias, false, false);
    const DadazuClip &clip = *state->clip;
    const int width = bitmap->getWidth(), height = bitmap->getHeight();
    const long long yFirst = std::max<long long>({0, yd, clip.getYMinI()}) - yd;
    const long long yEnd = std::min<long long>({h, height - yd, static_cast<long long>(clip.getYMaxI()) + 1 - yd});
    if (vectorAntialias) {
        aaBufY = -1;
        const long long xFirst = std::max<long long>(0, -xd), xEnd = std::min<long long>(w, width - xd);
        if (bitmap->getMode() != dadazuModeMono1) {
            const int bpp = dadazuBytesPerPixel(src.getMode());
            DadazuPipe opaque;
            if (!srcAlpha) {
                pipeInit(&opaque, pipe.x, pipe.y, nullptr, color, dadazuOpacityByte(state->fillAlpha), false, false,
                         false);
            }
            for (long long y = yFirst; y < yEnd && xFirst < xEnd; ++y) {
                const int row = static_cast<int>(ySrc + y);
                const int xx = static_cast<int>(xd + xFirst), yy = static_cast<int>(yd + y);
                const unsigned char *pixels = imageRow(src, row) + (xSrc + xFirst) * bpp;
                const int n = static_cast<int>(xEnd - xFirst);
                if (srcAlpha) {
                    drawAAPixels(&pipe, xx, yy, pixels, imageAlphaRow(src, row) + xSrc + xFirst, n);
                } else {
                    drawAAImagePixels(&pipe, &opaque, xx, yy, pixels, n);
                }
            }
            return;
        }
        for (long long y = yFirst; y < yEnd; ++y) {
            for (long long x = xFirst; x < xEnd; ++x) {
                src.getPixel(static_cast<int>(xSrc + x), static_cast<int>(ySrc + y), color);
                pipe.shape = srcAlpha ? src.getAlpha(static_cast<int>(xSrc + x), static_cast<int>(ySrc + y)) : 255;
                drawAAPixel(&pipe, static_cast<int>(xd + x), static_cast<int>(yd + y));
            }
        }
        return;
    }
    for (long long y = yFirst; y < yEnd; ++y) {
        const int row = static_cast<int>(ySrc + y);
        const int yy = static_cast<int>(yd + y);
        dadazuForClipRuns(clip, width, height, xd, xd + w, yy, [&](int a, int b) {
            const int from = static_cast<int>(xSrc + (a - xd));
            paintImagePixels(*this, &pipe, a, yy, imageRow(src, row), from,
                             srcAlpha ? imageAlphaRow(src, row) + from : nullptr, b - a, color);
        });
    }
}

namespace {

// Places the rows of an axis-aligned image as the scaler finishes them, each where blitImage would put it: the
// part inside a path-free clip without clip tests, the rest tested pixel by pixel. Every device pixel is drawn
// from its own scaled pixel alone, so the order of the rows does not show.
class ImageRowPlacer final : public Dadazu::ScaledRowSink
{
public:
    ImageRowPlacer(Dadazu &dzA, const DadazuBitmap &rowA, bool srcAlphaA, int heightA, bool flipA, int xDestA,
                   int yDestA, DadazuClipResult clipRes)
        : dz(dzA), row(rowA), srcAlpha(srcAlphaA), height(heightA), flip(flipA), xDest(xDestA), yDest(yDestA),
          part(unclippedPart(*dzA.getClip(), *dzA.getBitmap(), rowA.getWidth(), heightA, xDestA, yDestA, clipRes))
    {
        if (!part.empty()) {
            dz.pipeInit(&pipe, static_cast<int>(xDest + part.x0), static_cast<int>(yDest + part.y0), nullptr, color,
                        dadazuOpacityByte(dz.getFillAlpha()), srcAlpha, false, false);
        }
    }

    void rows(int y, int n) override
    {
        for (int i = 0; i < n; ++i) {
            place(flip ? height - 1 - (y + i) : y + i);
        }
    }

private:
    // The row as row r of the placed image.
    void place(long long r)
    {
        const long long w = row.getWidth();
        const int yy = dadazuClampToInt(yDest + r);
        if (part.empty() || r < part.y0 || r >= part.y1) {
            dz.blitImageClipped(row, srcAlpha, 0, 0, xDest, yy, static_cast<int>(w), 1);
            return;
        }
        paintImagePixels(dz, &pipe, static_cast<int>(xDest + part.x0), yy, row.getDataPtr(),
                         static_cast<int>(part.x0), srcAlpha ? row.getAlphaPtr() + part.x0 : nullptr,
                         static_cast<int>(part.x1 - part.x0), color);
        if (part.x0 > 0) {
            dz.blitImageClipped(row, srcAlpha, 0, 0, xDest, yy, static_cast<int>(part.x0), 1);
        }
        if (part.x1 < w) {
            dz.blitImageClipped(row, srcAlpha, static_cast<int>(part.x1), 0, dadazuClampToInt(xDest + part.x1), yy,
                                static_cast<int>(w - part.x1), 1);
        }
    }

    Dadazu &dz;
    const DadazuBitmap &row;
    bool srcAlpha;
    int height;
    bool flip;
    long long xDest, yDest;
    UnclippedPart part;
    DadazuPipe pipe;
    DadazuColor color = {};
};

} // namespace

bool Dadazu::streamImage(ImageSource src, void *srcData, DadazuColorMode srcMode, int nComps, bool srcAlpha, int w,
                         int h, int sw, int sh, bool interpolate, bool tilingPattern, bool flip, int xDest, int yDest,
                         DadazuClipResult clipRes)
{
    DadazuBitmap row(sw, 1, 1, srcMode, srcAlpha, true, &bitmap->getSeparationList());
    if (!row.getDataPtr() || (srcAlpha && !row.getAlphaPtr())) {
        return false;
    }
    ImageRowPlacer placer(*this, row, srcAlpha, sh, flip, xDest, yDest, clipRes);
    return scaleImageInto(src, srcData, srcMode, nComps, srcAlpha, w, h, sw, sh, interpolate, tilingPattern, &row,
                          &placer);
}

namespace {

// The sizes an image is scaled to before it is mapped back: its device extent along its own axes, or, for
// tiling-pattern tiles and images thinner than two pixels, the pixels its edges span. 0 when a size does not
// fit in an int.
struct ScaledSize
{
    long long width = 0, height = 0;
};

double edgeSpan(double d, double origin)
{
    return d >= 0 ? std::floor(d + origin) + 1 - std::floor(origin) : std::floor(origin) + 1 - std::floor(d + origin);
}

// At least the rows between a skewed edge and its opposite: th for q = the other axis' offset.
double skewSpan(double d, double q)
{
    return d >= 0 ? std::floor(d) + 1 - std::floor(q) : std::floor(q) + 1 - std::floor(d);
}

ScaledSize sizeFromMatrix(const std::array<double, 6> &m)
{
    const double width = std::max(edgeSpan(m[0], m[4]), edgeSpan(m[1], m[5]));
    double t0 = edgeSpan(m[2], m[4]);
    if (std::fabs(m[1]) >= 1) {
        t0 = std::max(t0, skewSpan(m[2], m[0] * m[3] / m[1]));
    }
    double t1 = edgeSpan(m[3], m[5]);
    if (std::fabs(m[0]) >= 1) {
        t1 = std::max(t1, skewSpan(m[3], m[1] * m[2] / m[0]));
    }
    const double height = std::max(t0, t1);
    if (!dadazuFitsInt(width) || !dadazuFitsInt(height)) {
        return {};
    }
    return {std::max(static_cast<long long>(width), 1LL), std::max(static_cast<long long>(height), 1LL)};
}

// The image road's top vertex: the topmost, the lowest index on ties, then its predecessor when that lies on
// the same row (within a millionth) and the next vertex lies lower still.
int imageTopVertex(const DadazuQuad &q)
{
    int i = 0;
    for (int k = 1; k < 4; ++k) {
        if (q.vy[k] < q.vy[i]) {
            i = k;
        }
    }
    const int prev = (i + 3) & 3, next = (i + 1) & 3;
    if (std::fabs(q.vy[i] - q.vy[prev]) <= 0.000001 && q.vy[prev] < q.vy[next]) {
        i = prev;
    }
    return i;
}

// A scaled image with its rows and columns exchanged, for images turned so far that a device row runs down the
// image's columns: read in place, every pixel of such a row would sit on a cache line of its own. Empty when the
// image is not turned that far or the copy cannot be had, and the image is then read in place.
class TransposedImage
{
public:
    TransposedImage(const DadazuBitmap &scaled, bool srcAlpha, const DadazuInverseMap &inv)
        : bpp(dadazuBytesPerPixel(scaled.getMode())), width(scaled.getWidth()), height(scaled.getHeight()),
          pixels(wanted(inv) ? static_cast<long long>(width) * height * bpp : 0,
                 DadazuScratch<unsigned char>::Unzeroed{}),
          alpha(pixels && srcAlpha ? static_cast<long long>(width) * height : 0, DadazuScratch<unsigned char>::Unzeroed{})
    {
        if (!pixels || (srcAlpha && !alpha)) {
            valid = false;
            return;
        }
        valid = true;
        switch (bpp) {
        case 1:
            transpose<1>(scaled.getDataPtr(), scaled.getRowSize(), pixels.get());
            break;
        case 3:
            transpose<3>(scaled.getDataPtr(), scaled.getRowSize(), pixels.get());
            break;
        case 4:
            transpose<4>(scaled.getDataPtr(), scaled.getRowSize(), pixels.get());
            break;
        default:
            transpose<8>(scaled.getDataPtr(), scaled.getRowSize(), pixels.get());
            break;
        }
        if (srcAlpha) {
            transpose<1>(scaled.getAlphaPtr(), width, alpha.get());
        }
    }

    explicit operator bool() const { return valid; }
    // Pixel (xx, yy) of the scaled image, and its alpha.
    const unsigned char *pixel(int xx, int yy) const
    {
        return pixels.get() + (static_cast<std::ptrdiff_t>(xx) * height + yy) * bpp;
    }
    unsigned char alphaAt(int xx, int yy) const { return alpha[static_cast<std::ptrdiff_t>(xx) * height + yy]; }

private:
    // Turned past 45 degrees, and small enough for one array (a larger one is read in place, not refused).
    bool wanted(const DadazuInverseMap &inv) const
    {
        return std::fabs(inv.ir01) > std::fabs(inv.ir00) && static_cast<long long>(width) * height * bpp <= INT_MAX;
    }

    // In square tiles, so that both the rows read and the rows written stay in the cache.
    template <int Bpp> void transpose(const unsigned char *src, std::ptrdiff_t rowSize, unsigned char *dst) const
    {
        constexpr int tile = 32;
        for (int y0 = 0; y0 < height; y0 += tile) {
            const int y1 = std::min(height, y0 + tile);
            for (int x0 = 0; x0 < width; x0 += tile) {
                const int x1 = std::min(width, x0 + tile);
                for (int x = x0; x < x1; ++x) {
                    unsigned char *out = dst + (static_cast<std::ptrdiff_t>(x) * height + y0) * Bpp;
                    for (int y = y0; y < y1; ++y, out += Bpp) {
                        std::memcpy(out, src + y * rowSize + static_cast<std::ptrdiff_t>(x) * Bpp, Bpp);
                    }
                }
            }
        }
    }

    int bpp, width, height;
    DadazuScratch<unsigned char> pixels, alpha;
    bool valid = false;
};

// Draws the sections of a rotated or skewed image, each device pixel taking the scaled pixel its centre maps
// back to: whole spans gathered into a row and painted in one go where the clip admits them.
class ImageSectionPainter
{
public:
    ImageSectionPainter(Dadazu &dzA, DadazuPipe *pipeA, DadazuPipe *opaqueA, const DadazuBitmap &scaledA,
                        bool srcAlphaA, const DadazuInverseMap &invA, DadazuClipResult clipResA, DadazuColorPtr colorA)
        : dz(dzA), pipe(pipeA), opaque(opaqueA), scaled(scaledA), srcAlpha(srcAlphaA), inv(invA), clipRes(clipResA), color(colorA),
          clip(*dzA.getClip()), bpp(dadazuBytesPerPixel(scaledA.getMode())),
          pixels(static_cast<long long>(dzA.getBitmap()->getWidth()) * bpp), shapes(dzA.getBitmap()->getWidth()),
          columns(dzA.getBitmap()->getWidth()), rows(dzA.getBitmap()->getWidth()), transposed(scaledA, srcAlphaA, invA)
    {
    }

    bool ready() const { return pixels && shapes && columns && rows; }

    void span(int y, long long xa, long long xb)
    {
        const int width = dz.getBitmap()->getWidth();
        const DadazuSpanClip sc(clip, clipRes, dz.getVectorAntialias(), width, y, xa, xb);
        if (sc.empty()) {
            return;
        }
        const int xs = sc.xs, xe = sc.xe;
        gather(xs, xe, y);
        // Spans the clip admits as a whole go in one run, pixels clamped into the image on its rim included.
        const int bulk = sc.res == dadazuClipAllInside ? xe - xs : 0;
        paintImagePixels(dz, pipe, xs, y, pixels.get(), 0, srcAlpha ? shapes.get() : nullptr, bulk, color);
        if (dz.getVectorAntialias() && dz.getBitmap()->getMode() != dadazuModeMono1) {
            const unsigned char *rest = pixels.get() + static_cast<std::ptrdiff_t>(bulk) * bpp;
            if (srcAlpha) {
                dz.drawAAPixels(pipe, xs + bulk, y, rest, shapes.get() + bulk, xe - xs - bulk);
            } else {
                dz.drawAAImagePixels(pipe, opaque, xs + bulk, y, rest, xe - xs - bulk);
            }
            return;
        }
        if (dz.getVectorAntialias()) {
            const DadazuInverseMap::Row row = inv.row(y);
            for (int x = xs + bulk; x < xe; ++x) {
                int xx, yy;
                row.lookup(x, &xx, &yy);
                scaled.getPixel(xx, yy, color);
                pipe->shape = srcAlpha ? scaled.getAlpha(xx, yy) : 255;
                dz.drawAAPixel(pipe, x, y);
            }
            return;
        }
        dadazuForClipRuns(clip, width, dz.getBitmap()->getHeight(), xs + bulk, xe, y, [&](int a, int b) {
            paintImagePixels(dz, pipe, a, y, pixels.get(), a - xs, srcAlpha ? shapes.get() + (a - xs) : nullptr, b - a,
                             color);
        });
    }

private:
    // The scaled pixels (and alpha) of columns xs..xe - 1 of row y into the row buffers.
    void gather(int xs, int xe, int y)
    {
        switch (bpp) {
        case 1:
            gatherPixels<1>(xs, xe, y);
            break;
        case 3:
            gatherPixels<3>(xs, xe, y);
            break;
        case 4:
            gatherPixels<4>(xs, xe, y);
            break;
        default:
            gatherPixels<8>(xs, xe, y);
            break;
        }
    }

    // With the pixel size a constant, each copy is a register move rather than a library call.
    template <int Bpp> void gatherPixels(int xs, int xe, int y)
    {
        const int n = xe - xs;
        int *xx = columns.get(), *yy = rows.get();
        inv.row(y).lookupRun(xs, n, xx, yy);
        unsigned char *out = pixels.get();
        if (transposed) {
            for (int k = 0; k < n; ++k, out += Bpp) {
                std::memcpy(out, transposed.pixel(xx[k], yy[k]), Bpp);
            }
            if (srcAlpha) {
                for (int k = 0; k < n; ++k) {
                    shapes[k] = transposed.alphaAt(xx[k], yy[k]);
                }
            }
            return;
        }
        const unsigned char *data = scaled.getDataPtr();
        const std::ptrdiff_t rowSize = scaled.getRowSize();
        for (int k = 0; k < n; ++k, out += Bpp) {
            std::memcpy(out, data + yy[k] * rowSize + static_cast<std::ptrdiff_t>(xx[k]) * Bpp, Bpp);
        }
        if (srcAlpha) {
            for (int k = 0; k < n; ++k) {
                shapes[k] = scaled.getAlpha(xx[k], yy[k]);
            }
        }
    }

    Dadazu &dz;
    DadazuPipe *pipe;
    // Without shape: the pixels the clip covers wholly under vector anti-aliasing.
    DadazuPipe *opaque;
    const DadazuBitmap &scaled;
    bool srcAlpha;
    const DadazuInverseMap &inv;
    DadazuClipResult clipRes;
    DadazuColorPtr color;
    const DadazuClip &clip;
    int bpp;
    DadazuScratch<unsigned char> pixels, shapes;
    // The scaled pixel of each device pixel of a span.
    DadazuScratch<int> columns, rows;
    TransposedImage transposed;
};

} // namespace

DadazuResult Dadazu::arbitraryTransformImage(ImageSource src, ImagePostScale postScale, void *srcData,
                                             DadazuColorMode srcMode, int nComps, bool srcAlpha, int w, int h,
                                             const std::array<double, 6> &mat, bool interpolate, bool tilingPattern)
{
    DadazuQuad quad(mat);
    if (!quad.fitsInt()) {
        // Beyond the int range no pixel of the image can be placed: it counts as outside the clip.
        opClipRes = dadazuClipAllOutside;
        return dadazuOk;
    }
    long long xMin = LLONG_MAX, yMin = LLONG_MAX, xMax = LLONG_MIN, yMax = LLONG_MIN;
    for (int k = 0; k < 4; ++k) {
        xMin = std::min(xMin, static_cast<long long>(std::floor(quad.vx[k])));
        xMax = std::max(xMax, static_cast<long long>(std::floor(quad.vx[k])) + 1);
        yMin = std::min(yMin, static_cast<long long>(std::floor(quad.vy[k])));
        yMax = std::max(yMax, static_cast<long long>(std::floor(quad.vy[k])) + 1);
    }
    DadazuClipResult clipRes = state->clip->testRect(dadazuClampToInt(xMin), dadazuClampToInt(yMin),
                                                     dadazuClampToInt(xMax), dadazuClampToInt(yMax));
    opClipRes = clipRes;
    if (clipRes == dadazuClipAllOutside) {
        return dadazuOk;
    }
    ScaledSize size = {xMax - xMin, yMax - yMin};
    if (std::fabs(mat[0]) < std::fabs(mat[1])) {
        std::swap(size.width, size.height);
    }
    if (size.width > INT_MAX || size.height > INT_MAX) {
        return dadazuErrBadArg;
    }
    if (tilingPattern || size.width < 2 || size.height < 2) {
        size = sizeFromMatrix(mat);
        if (size.width == 0) {
            return dadazuErrBadArg;
        }
    }
    const int sw = static_cast<int>(size.width), sh = static_cast<int>(size.height);
    DadazuInverseMap inv;
    if (!dadazuInvertScaled(mat, sw, sh, &inv) || static_cast<unsigned int>(h / sh) > 0x7ffffffe) {
        return dadazuErrBadArg;
    }
    std::unique_ptr<DadazuBitmap> made;
    const DadazuBitmap *scaled =
        obtainScaledImage(src, postScale, srcData, srcMode, nComps, srcAlpha, w, h, sw, sh, interpolate, false, false,
                          made);
    if (!scaled) {
        return dadazuErrBadArg;
    }
    DadazuPipe pipe;
    DadazuColor color = {};
    pipeInit(&pipe, 0, 0, nullptr, color, dadazuOpacityByte(state->fillAlpha),
             srcAlpha || (vectorAntialias && clipRes != dadazuClipAllInside), false, false);
    if (vectorAntialias) {
        aaBufY = -1;
    }
    const int top = imageTopVertex(quad);
    const DadazuEdgeRounding r;
    if (quad.cut(top, std::fabs(quad.vy[top] - quad.vy[(top + 1) & 3]) <= 0.000001, r)) {
        clipRes = opClipRes = dadazuClipPartial;
    }
    DadazuPipe opaque;
    pipeInit(&opaque, 0, 0, nullptr, color, dadazuOpacityByte(state->fillAlpha), false, false, false);
    ImageSectionPainter painter(*this, &pipe, &opaque, *scaled, srcAlpha && scaled->getAlphaPtr(), inv, clipRes,
                                color);
    if (!painter.ready()) {
        return dadazuOk;
    }
    const DadazuClip &clip = *state->clip;
    quad.walk(r, std::max(0, clip.getYMinI()), std::min(bitmap->getHeight() - 1, clip.getYMaxI()),
              [&](int y, long long xa, long long xb) { painter.span(y, xa, xb); });
    return dadazuOk;
}
