// Bitmap-to-bitmap operations of transparency groups: seeding a group with its backdrop, the corrected initial
// alpha of nested non-isolated groups, painting a finished group through the pixel pipeline and flattening a
// bitmap onto an opaque colour.
//
// The raster device only hands in rectangles that lie inside both bitmaps; each operation still clips its
// rectangle to them, so that a wrong offset draws less instead of writing outside a block.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/Error.h"
#include "base/SaturatingCast.h"
#include "graphics/GfxSeparationColorSpace.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuPipe.h"

namespace {

// Bytes a pixel takes in memory; 0 for the one-bit mode.
constexpr int pixelBytes(DadazuColorMode mode)
{
    constexpr int bytes[dadazuColorModeCount] = {0, 1, 3, 3, 4, 4, 8};
    return bytes[mode];
}

// A rectangle of pixels copied or painted from one bitmap to another.
struct BlitRect
{
    int xSrc, ySrc, xDest, yDest, w, h;
};

// One axis of a rectangle clipped to [0, srcSize) at the source and [0, destSize) at the destination.
void clipAxis(int &src, int &dest, int &len, int srcSize, int destSize)
{
    long long s = src, d = dest, n = len;
    const long long before = std::max({0LL, -s, -d});
    s += before;
    d += before;
    n -= before;
    n = std::min({n, srcSize - s, destSize - d});
    if (n <= 0) {
        len = 0;
        return;
    }
    src = static_cast<int>(s);
    dest = static_cast<int>(d);
    len = static_cast<int>(n);
}

// The part of the rectangle that lies inside both bitmaps; false when nothing is left.
bool clipToBoth(BlitRect &r, const DadazuBitmap &src, const DadazuBitmap &dest)
{
    clipAxis(r.xSrc, r.xDest, r.w, src.getWidth(), dest.getWidth());
    clipAxis(r.ySrc, r.yDest, r.h, src.getHeight(), dest.getHeight());
    return r.w > 0 && r.h > 0;
}

const unsigned char *rowOf(const DadazuBitmap &bitmap, int y)
{
    return bitmap.getDataPtr() + static_cast<std::ptrdiff_t>(y) * bitmap.getRowSize();
}

unsigned char *rowOf(DadazuBitmap &bitmap, int y)
{
    return bitmap.getDataPtr() + static_cast<std::ptrdiff_t>(y) * bitmap.getRowSize();
}

const unsigned char *alphaRowOf(const DadazuBitmap &bitmap, int y)
{
    return bitmap.getAlphaPtr() + static_cast<std::ptrdiff_t>(y) * bitmap.getWidth();
}

unsigned char *alphaRowOf(DadazuBitmap &bitmap, int y)
{
    return bitmap.getAlphaPtr() + static_cast<std::ptrdiff_t>(y) * bitmap.getWidth();
}

long long floorDiv8(long long v)
{
    return v >= 0 ? v / 8 : -((-v + 7) / 8);
}

// n one-bit pixels from column xSrc of one row to column xDest of another, a destination byte at a time. Only
// the source bytes that hold copied pixels are read, so the last byte of a bitmap's block is never overrun.
void copyBits(const unsigned char *src, int xSrc, unsigned char *dest, int xDest, int n)
{
    const long long firstSrc = xSrc >> 3, lastSrc = (static_cast<long long>(xSrc) + n - 1) >> 3;
    auto srcByte = [&](long long i) -> unsigned { return i >= firstSrc && i <= lastSrc ? src[i] : 0u; };
    const long long xEnd = static_cast<long long>(xDest) + n; // one past the last destination column
    for (long long k = xDest >> 3; k <= (xEnd - 1) >> 3; ++k) {
        const long long s0 = 8 * k - xDest + xSrc; // the source column of the byte's first bit
        const long long q = floorDiv8(s0);
        const int r = static_cast<int>(s0 - 8 * q);
        const unsigned bits = ((srcByte(q) << 8 | srcByte(q + 1)) >> (8 - r)) & 0xffu;
        const long long lo = std::max<long long>(8 * k, xDest), hi = std::min<long long>(8 * k + 8, xEnd);
        const unsigned mask = (0xffu >> (lo - 8 * k)) & (0xffu << (8 * k + 8 - hi));
        dest[k] = static_cast<unsigned char>((dest[k] & ~mask) | (bits & mask));
    }
}

// The pixels of one row in the mode's memory layout.
void copyPixels(DadazuColorMode mode, const unsigned char *srcRow, int xSrc, unsigned char *destRow, int xDest, int n)
{
    const int bpp = pixelBytes(mode);
    if (bpp == 0) {
        copyBits(srcRow, xSrc, destRow, xDest, n);
        return;
    }
    std::memcpy(destRow + static_cast<std::ptrdiff_t>(xDest) * bpp, srcRow + static_cast<std::ptrdiff_t>(xSrc) * bpp,
                static_cast<size_t>(n) * static_cast<size_t>(bpp));
}

// XBGR8 pixels with their X byte made 255: the group takes its backdrop's colours, but X is its own. Whole
// words, so that the loop vectorises.
void copyXBGRPixelsOpaque(const unsigned char *src, unsigned char *dest, int n)
{
    constexpr std::uint32_t opaqueX = std::endian::native == std::endian::little ? 0xff000000u : 0x000000ffu;
    for (int i = 0; i < n; ++i) {
        std::uint32_t v;
        std::memcpy(&v, src + static_cast<std::ptrdiff_t>(i) * 4, 4);
        v |= opaqueX;
        std::memcpy(dest + static_cast<std::ptrdiff_t>(i) * 4, &v, 4);
    }
}

// Flattening goes through a row in chunks of this many pixels: a chunk where nothing was drawn is the paper,
// one where everything was drawn opaquely stays, and only the others are computed.
constexpr int flattenChunkPixels = 32;

// div255 in 16-bit lanes, which is all that the blend of two bytes needs ((255 - a) bg + a p + 0x80 and its
// high byte stay below 65536), so that the loops below vectorise in their widest form.
inline unsigned char blendOntoBackground(unsigned a, unsigned bg, unsigned p)
{
    const auto t = static_cast<std::uint16_t>((255 - a) * bg + a * p + 0x80);
    return static_cast<unsigned char>(static_cast<std::uint16_t>(t + (t >> 8)) >> 8);
}

// The skipped chunks rely on the blend giving the background at alpha 0 and the pixel at alpha 255.
constexpr bool blendKeepsEnds()
{
    for (unsigned v = 0; v < 256; ++v) {
        const auto ends = [](unsigned a, unsigned bg, unsigned p) {
            const unsigned t = (255 - a) * bg + a * p + 0x80;
            return ((t + (t >> 8)) >> 8) & 0xff;
        };
        if (ends(0, v, 255 - v) != v || ends(255, 255 - v, v) != v) {
            return false;
        }
    }
    return true;
}
static_assert(blendKeepsEnds());

// The first `bytes` bytes of a and b, a multiple of eight, compared a word at a time without a call.
inline bool sameBytes(const unsigned char *a, const unsigned char *b, size_t bytes)
{
    std::uint64_t diff = 0;
    for (size_t i = 0; i < bytes; i += 8) {
        std::uint64_t wa, wb;
        std::memcpy(&wa, a + i, 8);
        std::memcpy(&wb, b + i, 8);
        diff |= wa ^ wb;
    }
    return diff == 0;
}

// Up to flattenChunkPixels pixels blended onto the background by their alpha, whatever it is. The alpha is
// spread over the pixel's bytes first, so that the blend runs over plain bytes; an XBGR8 X byte gets alpha 0
// over the background's 255, which makes it 255. The bytes are blended in local copies, which nothing else can
// point at, so that the compiler vectorises the blend without checking for overlaps.
template <int Bpp, int Comps>
void flattenPixels(unsigned char *row, const unsigned char *alpha, const unsigned char *bgRow, int n)
{
    constexpr int chunkBytes = flattenChunkPixels * Bpp;
    // A pixel's alpha lands in its colour bytes as one word: the product of the alpha and a word holding 1 in
    // each colour byte. The words overlap the next pixel, which its own word then overwrites.
    constexpr std::uint64_t colourBytes = [] {
        unsigned char ones[8] = {};
        for (int c = 0; c < Comps; ++c) {
            ones[c] = 1;
        }
        return std::bit_cast<std::uint64_t>(ones);
    }();
    unsigned char spread[chunkBytes + 8] = {};
    unsigned char bg[chunkBytes] = {};
    unsigned char pixels[chunkBytes] = {};
    const auto bytes = static_cast<size_t>(n) * Bpp;
    for (int i = 0; i < n; ++i) {
        const std::uint64_t word = alpha[i] * colourBytes;
        std::memcpy(spread + static_cast<ptrdiff_t>(i) * Bpp, &word, sizeof word);
    }
    std::memcpy(bg, bgRow, bytes);
    std::memcpy(pixels, row, bytes);
    for (int j = 0; j < chunkBytes; ++j) {
        pixels[j] = blendOntoBackground(spread[j], bg[j], pixels[j]);
    }
    std::memcpy(row, pixels, bytes);
}

// Flattens the pixels of one row onto the background by their alpha: p = div255((255 - a) bg + a p). `bgRow`
// holds w background pixels in memory order (X = 255). Where nothing was drawn a row mostly still holds the
// paper it was cleared to: reading it costs half the memory traffic of writing it again.
template <int Bpp, int Comps>
void flattenRow(unsigned char *row, const unsigned char *alpha, const unsigned char *bgRow, int w)
{
    constexpr bool xbgr = Bpp == 4 && Comps == 3;
    constexpr size_t chunkBytes = static_cast<size_t>(flattenChunkPixels) * Bpp;
    int x = 0;
    for (; x + flattenChunkPixels <= w; x += flattenChunkPixels) {
        std::uint64_t words[flattenChunkPixels / 8];
        std::memcpy(words, alpha + x, sizeof words);
        std::uint64_t any = 0, all = ~std::uint64_t{0};
        for (const std::uint64_t word : words) {
            any |= word;
            all &= word;
        }
        unsigned char *p = row + static_cast<size_t>(x) * Bpp;
        const unsigned char *bg = bgRow + static_cast<size_t>(x) * Bpp;
        if (any == 0) {
            if (!sameBytes(p, bg, chunkBytes)) {
                std::memcpy(p, bg, chunkBytes);
            }
        } else if (all == ~std::uint64_t{0}) {
            if constexpr (xbgr) {
                for (int i = 0; i < flattenChunkPixels; ++i) {
                    p[i * Bpp + 3] = 255;
                }
            }
        } else {
            flattenPixels<Bpp, Comps>(p, alpha + x, bg, flattenChunkPixels);
        }
    }
    if (x < w) {
        flattenPixels<Bpp, Comps>(row + static_cast<size_t>(x) * Bpp, alpha + x, bgRow + static_cast<size_t>(x) * Bpp,
                                  w - x);
    }
}

void flattenMono1Row(unsigned char *row, const unsigned char *alpha, unsigned char bg, int w)
{
    for (int x = 0; x < w; ++x) {
        const int a = alpha[x];
        const unsigned char bit = static_cast<unsigned char>(0x80 >> (x & 7));
        const int p = (row[x >> 3] & bit) ? 255 : 0;
        if (div255((255 - a) * bg + a * p) >= 128) {
            row[x >> 3] |= bit;
        } else {
            row[x >> 3] &= static_cast<unsigned char>(~bit);
        }
    }
}

// The background colour, given in canonical order, as the bytes of a pixel in memory.
void backgroundPixel(DadazuColorMode mode, DadazuConstColorPtr color, unsigned char *bg)
{
    std::memcpy(bg, color, dadazuMaxColorComps);
    if (mode == dadazuModeBGR8 || mode == dadazuModeXBGR8) {
        bg[0] = color[2];
        bg[2] = color[0];
    }
}

// The columns [0, w) of destination row yDest, starting at column xDest, that the clip admits, handed to `run`
// as runs [start, end).
template <typename F> void forClippedRuns(const DadazuClip &clip, int xDest, int yDest, int w, bool noClip, F &&run)
{
    if (noClip) {
        run(0, w);
        return;
    }
    if (yDest < clip.getYMinI() || yDest > clip.getYMaxI()) {
        return;
    }
    const int x0 = static_cast<int>(std::clamp<long long>(static_cast<long long>(clip.getXMinI()) - xDest, 0, w));
    const int x1 = static_cast<int>(std::clamp<long long>(static_cast<long long>(clip.getXMaxI()) - xDest + 1, x0, w));
    if (clip.getNumPaths() == 0) {
        if (x0 < x1) {
            run(x0, x1);
        }
        return;
    }
    int x = x0;
    while (x < x1) {
        if (!clip.testClipPaths(xDest + x, yDest)) {
            ++x;
            continue;
        }
        int end = x + 1;
        while (end < x1 && clip.testClipPaths(xDest + end, yDest)) {
            ++end;
        }
        run(x, end);
        x = end;
    }
}

// Every pixel of the rectangle through the prepared pipe, with src's alpha, when it has an alpha plane, as the
// shape.
void paintThroughPipe(Dadazu &dz, DadazuPipe &pipe, const DadazuBitmap &src, const BlitRect &r, bool noClip)
{
    const DadazuClip &clip = *dz.getClip();
    for (int y = 0; y < r.h; ++y) {
        const unsigned char *srcRow = rowOf(src, r.ySrc + y);
        const unsigned char *shapes = src.getAlphaPtr() ? alphaRowOf(src, r.ySrc + y) + r.xSrc : nullptr;
        const int yDest = r.yDest + y;
        forClippedRuns(clip, r.xDest, yDest, r.w, noClip, [&](int x0, int x1) {
            pipe.runPixels(dz, &pipe, r.xDest + x0, yDest, srcRow, r.xSrc + x0, shapes ? shapes + x0 : nullptr,
                           x1 - x0);
        });
    }
}

// The spot channels of a DeviceN group keep their meaning on the destination: separations the destination
// lacks are appended as copies.
void adoptSeparations(const DadazuBitmap &src, DadazuBitmap &dest)
{
    const DadazuSeparationList &from = src.getSeparationList();
    DadazuSeparationList &to = dest.getSeparationList();
    for (size_t i = to.size(); i < from.size(); ++i) {
        to.push_back(from[i] ? from[i]->copyAsOwnType() : nullptr);
    }
}

} // namespace

void Dadazu::compositeBackground(DadazuConstColorPtr color)
{
    if (!bitmap->hasAlpha()) {
        error(errInternal, -1, "bitmap->alpha is NULL in Dadazu::compositeBackground");
        return;
    }
    const int w = bitmap->getWidth(), h = bitmap->getHeight();
    const DadazuColorMode mode = bitmap->getMode();
    unsigned char bg[dadazuMaxColorComps];
    backgroundPixel(mode, color, bg);
    std::vector<unsigned char> bgRow;
    if (mode != dadazuModeMono1) {
        const int bpp = dadazuBytesPerPixel(mode);
        if (mode == dadazuModeXBGR8) {
            bg[3] = 255;
        }
        bgRow.resize(static_cast<size_t>(w) * bpp);
        for (size_t i = 0; i < bgRow.size(); i += bpp) {
            std::memcpy(bgRow.data() + i, bg, bpp);
        }
    }
    const bool hasData = bitmap->hasData();
    const std::vector<unsigned char> &pendingRow = bitmap->pendingRowBytes();
    const bool pendingRowsFlattenToPaper = mode != dadazuModeMono1 && bitmap->pendingRowAlpha() == 0 &&
                                           pendingRow.size() >= bgRow.size() &&
                                           std::equal(bgRow.begin(), bgRow.end(), pendingRow.begin());
    for (int y = 0; y < h && hasData; ++y) {
        if (pendingRowsFlattenToPaper && bitmap->rowPending(y)) {
            // Nothing touched the row since it was to be cleared: flattening gives it the paper it was cleared
            // to, written once, with nothing read.
            bitmap->rowWritten(y);
            std::memcpy(bitmap->touchRow(y), pendingRow.data(), pendingRow.size());
            continue;
        }
        // The blend gives the colour under alpha 0 no weight, and empty chunks are compared with the paper, so
        // that a row whose colour is owed is flattened as it is.
        unsigned char *row = bitmap->drawingRow(y);
        unsigned char *alphaRow = bitmap->touchAlphaRow(y);
        switch (mode) {
        case dadazuModeMono1:
            flattenMono1Row(row, alphaRow, bg[0], w);
            break;
        case dadazuModeMono8:
            flattenRow<1, 1>(row, alphaRow, bgRow.data(), w);
            break;
        case dadazuModeRGB8:
        case dadazuModeBGR8:
            flattenRow<3, 3>(row, alphaRow, bgRow.data(), w);
            break;
        case dadazuModeXBGR8:
            flattenRow<4, 3>(row, alphaRow, bgRow.data(), w);
            break;
        case dadazuModeCMYK8:
            flattenRow<4, 4>(row, alphaRow, bgRow.data(), w);
            break;
        case dadazuModeDeviceN8:
            flattenRow<8, 8>(row, alphaRow, bgRow.data(), w);
            break;
        }
        bitmap->rowWritten(y);
    }
    bitmap->fillAlphaWhenRead(255);
}

DadazuResult Dadazu::blitTransparent(const DadazuBitmap &src, int xSrc, int ySrc, int xDest, int yDest, int w, int h)
{
    if (src.getMode() != bitmap->getMode()) {
        return dadazuErrModeMismatch;
    }
    if (!bitmap->getDataPtr()) {
        return dadazuErrZeroImage;
    }
    if (!src.getDataPtr()) {
        return dadazuErrZeroImage;
    }
    BlitRect r = {xSrc, ySrc, xDest, yDest, w, h};
    if (!clipToBoth(r, src, *bitmap)) {
        return dadazuOk;
    }
    const DadazuColorMode mode = bitmap->getMode();
    for (int row = 0; row < r.h; ++row) {
        unsigned char *destRow = rowOf(*bitmap, r.yDest + row);
        if (mode == dadazuModeXBGR8) {
            copyXBGRPixelsOpaque(rowOf(src, r.ySrc + row) + static_cast<std::ptrdiff_t>(r.xSrc) * 4,
                                 destRow + static_cast<std::ptrdiff_t>(r.xDest) * 4, r.w);
        } else {
            copyPixels(mode, rowOf(src, r.ySrc + row), r.xSrc, destRow, r.xDest, r.w);
        }
        if (bitmap->getAlphaPtr()) {
            std::memset(alphaRowOf(*bitmap, r.yDest + row) + r.xDest, 0, static_cast<size_t>(r.w));
        }
    }
    return dadazuOk;
}

DadazuResult Dadazu::blitCorrectedAlpha(DadazuBitmap *dest, int xSrc, int ySrc, int xDest, int yDest, int w, int h)
{
    if (!dest || dest->getMode() != bitmap->getMode() || !dest->getAlphaPtr() || !bitmap->getAlphaPtr() ||
        !groupBackBitmap || !groupBackBitmap->getAlphaPtr()) {
        return dadazuErrModeMismatch;
    }
    if (!dest->getDataPtr() || !bitmap->getDataPtr()) {
        return dadazuErrZeroImage;
    }
    BlitRect r = {xSrc, ySrc, xDest, yDest, w, h};
    if (!clipToBoth(r, *bitmap, *dest)) {
        return dadazuOk;
    }
    const DadazuBitmap &back = *groupBackBitmap;
    for (int row = 0; row < r.h; ++row) {
        copyPixels(bitmap->getMode(), rowOf(*bitmap, r.ySrc + row), r.xSrc, rowOf(*dest, r.yDest + row), r.xDest, r.w);
        const unsigned char *a = alphaRowOf(*bitmap, r.ySrc + row) + r.xSrc;
        unsigned char *out = alphaRowOf(*dest, r.yDest + row) + r.xDest;
        std::memcpy(out, a, static_cast<size_t>(r.w));
        // Where the enclosing group's backdrop has no pixel it adds no coverage.
        const long long by = static_cast<long long>(r.ySrc) + row + groupBackY;
        if (by < 0 || by >= back.getHeight()) {
            continue;
        }
        const long long bx = static_cast<long long>(r.xSrc) + groupBackX;
        const int x0 = static_cast<int>(std::clamp<long long>(-bx, 0, r.w));
        const int x1 = static_cast<int>(std::clamp<long long>(back.getWidth() - bx, x0, r.w));
        const unsigned char *a0 = alphaRowOf(back, static_cast<int>(by)) + bx;
        for (int x = x0; x < x1; ++x) {
            out[x] = static_cast<unsigned char>(a[x] + a0[x] - div255(a[x] * a0[x]));
        }
    }
    return dadazuOk;
}

DadazuResult Dadazu::composite(const DadazuBitmap &src, int xSrc, int ySrc, int xDest, int yDest, int w, int h,
                               bool noClip, bool nonIsolated, bool knockout, double knockoutOpacity)
{
    if (src.getMode() != bitmap->getMode()) {
        return dadazuErrModeMismatch;
    }
    if (!bitmap->hasData() || !src.hasData()) {
        return dadazuErrZeroImage;
    }
    adoptSeparations(src, *bitmap);
    BlitRect r = {xSrc, ySrc, xDest, yDest, w, h};
    if (!clipToBoth(r, src, *bitmap)) {
        return dadazuOk;
    }
    DadazuPipe pipe;
    const unsigned char opacity = dadazuOpacityByte(state->fillAlpha);
    if (src.getAlphaPtr()) {
        pipeInit(&pipe, r.xDest, r.yDest, nullptr, nullptr, opacity, true, nonIsolated, knockout,
                 dadazuOpacityByte(knockoutOpacity));
    } else {
        pipeInit(&pipe, r.xDest, r.yDest, nullptr, nullptr, opacity, false, nonIsolated);
    }
    paintThroughPipe(*this, pipe, src, r, noClip);
    return dadazuOk;
}
