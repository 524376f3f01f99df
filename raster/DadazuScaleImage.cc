// Colour images resampled to their device size in whole pixels before they are drawn: box filters where an axis
// shrinks, replication where it grows a lot, and a bilinear filter for moderate enlargements or when the image
// asks for interpolation. Every scaler reads the source once, top to bottom, and holds a few rows at a time.
//
// The box filters divide by a multiplication and a 23-bit shift, d = (1 << 23) / n for a box of n pixels, and
// the bilinear filter truncates doubles: the exact bytes are what reference renderings of real files show.
#include <climits>
#include <cstring>
#include <type_traits>

#include "base/Error.h"
#include "base/gmem.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuImageRoads.h"

namespace {

constexpr unsigned int unitBox = 1u << 23;

// Source components and scaled bytes of a pixel, and which source component each scaled byte takes (-1: the
// constant 255 of XBGR8's X byte). BGR8 and XBGR8 are stored in memory order; XBGR8's fourth source byte is
// never used.
struct PixelLayout
{
    int comps;
    int bytes;
    signed char order[8];
};

constexpr PixelLayout layoutOf(DadazuColorMode mode)
{
    switch (mode) {
    case dadazuModeMono8:
        return {1, 1, {0}};
    case dadazuModeRGB8:
        return {3, 3, {0, 1, 2}};
    case dadazuModeBGR8:
        return {3, 3, {2, 1, 0}};
    case dadazuModeXBGR8:
        return {4, 4, {2, 1, 0, -1}};
    case dadazuModeCMYK8:
        return {4, 4, {0, 1, 2, 3}};
    case dadazuModeDeviceN8:
        return {8, 8, {0, 1, 2, 3, 4, 5, 6, 7}};
    case dadazuModeMono1:
        break;
    }
    return {0, 0, {}};
}

// Gray rows into an RGB8, BGR8 or XBGR8 image: one component scaled, then stored into every colour byte.
constexpr PixelLayout grayLayoutOf(DadazuColorMode mode)
{
    switch (mode) {
    case dadazuModeRGB8:
    case dadazuModeBGR8:
        return {1, 3, {0, 0, 0}};
    case dadazuModeXBGR8:
        return {1, 4, {0, 0, 0, -1}};
    default:
        break;
    }
    return {0, 0, {}};
}

// The components of a source pixel: the mode's, or 1 for gray rows into a mode that takes them.
constexpr int sourceComps(DadazuColorMode mode, int nComps)
{
    return nComps == 1 && grayLayoutOf(mode).comps == 1 ? 1 : layoutOf(mode).comps;
}

constexpr PixelLayout layoutOf(DadazuColorMode mode, int nComps)
{
    return nComps == 1 && grayLayoutOf(mode).comps == 1 ? grayLayoutOf(mode) : layoutOf(mode);
}

// Whether scaled bytes are the source components in their order, so that rows are written as they are made.
constexpr bool inOrder(const PixelLayout &L)
{
    if (L.comps != L.bytes) {
        return false;
    }
    for (int k = 0; k < L.bytes; ++k) {
        if (L.order[k] != k) {
            return false;
        }
    }
    return true;
}

template <PixelLayout L, typename T> inline void storePixel(unsigned char *d, const T *c)
{
    for (int k = 0; k < L.bytes; ++k) {
        d[k] = L.order[k] < 0 ? 255 : static_cast<unsigned char>(c[L.order[k]]);
    }
}

// w pixels of components in source order stored in the image's byte order. A gray goes into all four bytes a
// pixel may take in one store; on RGB8 and BGR8 the fourth is the next pixel's first, which its own store
// rewrites, so the last pixel is stored byte by byte.
template <PixelLayout L> void storeRow(const unsigned char *in, int w, unsigned char *out)
{
    int x = 0;
    if constexpr (L.comps == 1 && L.bytes > 1) {
        const int whole = L.bytes == 4 ? w : w - 1;
        for (; x < whole; ++x, out += L.bytes) {
            const unsigned char v = in[x];
            const unsigned char pixel[4] = {v, v, v, L.bytes == 4 ? static_cast<unsigned char>(255) : v};
            std::memcpy(out, pixel, 4);
        }
    }
    for (; x < w; ++x, out += L.bytes) {
        storePixel<L>(out, in + static_cast<std::ptrdiff_t>(x) * L.comps);
    }
}

// One box of n pixels (sums or bytes, in source component order) normalised by d and stored at out; returns
// the pixel after the box.
template <PixelLayout L, typename T> const T *storeBox(const T *in, int n, unsigned int d, unsigned char *out)
{
    unsigned int pix[L.comps] = {};
    for (int j = 0; j < n; ++j, in += L.comps) {
        for (int c = 0; c < L.comps; ++c) {
            pix[c] += in[c];
        }
    }
    for (int c = 0; c < L.comps; ++c) {
        pix[c] = (pix[c] * d) >> 23;
    }
    storePixel<L>(out, pix);
    return in;
}

// One scaling: the source, its size, the scaled size and the destination.
struct ScaleJob
{
    Dadazu::ImageSource src;
    void *srcData;
    bool srcAlpha;
    int srcWidth, srcHeight, scaledWidth, scaledHeight;
    DadazuBitmap *dest;
    // With a sink, dest holds one row, which every scaled row takes in turn.
    Dadazu::ScaledRowSink *sink;

    unsigned char *row(int y) const
    {
        return dest->getDataPtr() + static_cast<std::ptrdiff_t>(sink ? 0 : y) * dest->getRowSize();
    }
    unsigned char *alphaRow(int y) const
    {
        return dest->getAlphaPtr() + static_cast<std::ptrdiff_t>(sink ? 0 : y) * dest->getWidth();
    }
    // Row y is complete.
    void rowDone(int y) const
    {
        if (sink) {
            sink->rows(y, 1);
        }
    }
    // Row y is complete, and rows y + 1 .. y + n - 1 are copies of it.
    void repeatRow(int y, int n, int rowBytes) const
    {
        if (sink) {
            sink->rows(y, n);
            return;
        }
        for (int i = 1; i < n; ++i) {
            std::memcpy(row(y + i), row(y), static_cast<size_t>(rowBytes));
            if (srcAlpha) {
                std::memcpy(alphaRow(y + i), alphaRow(y), static_cast<size_t>(scaledWidth));
            }
        }
    }
};

// A destination the scalers can fill: the source's mode, top-down, rows of scaledWidth pixels, the alpha plane
// when the image has alpha.
bool destFits(const DadazuBitmap *dest, DadazuColorMode srcMode, int nComps, bool srcAlpha, int srcWidth, int srcHeight,
              int scaledWidth, int scaledHeight, const Dadazu::ScaledRowSink *sink)
{
    const PixelLayout L = layoutOf(srcMode, nComps);
    return L.comps != 0 && nComps == L.comps && dest && dest->getDataPtr() && dest->getMode() == srcMode &&
           srcWidth >= 1 && srcHeight >= 1 && scaledWidth >= 1 && scaledHeight >= 0 &&
           dest->getWidth() >= scaledWidth && dest->getHeight() >= (sink ? 1 : scaledHeight) &&
           dest->getRowSize() >= static_cast<long long>(scaledWidth) * L.bytes && (!srcAlpha || dest->getAlphaPtr());
}

template <PixelLayout L> struct LayoutConstant
{
    static constexpr PixelLayout value = L;
};

// f called with the layout of srcMode, as a constant: gray rows when nComps is 1 and the mode takes them.
template <typename F> bool forImageLayout(DadazuColorMode mode, int nComps, F &&f)
{
    const bool gray = sourceComps(mode, nComps) == 1 && layoutOf(mode).comps != 1;
    switch (mode) {
    case dadazuModeMono8:
        return f(LayoutConstant<layoutOf(dadazuModeMono8)>{});
    case dadazuModeRGB8:
        return gray ? f(LayoutConstant<grayLayoutOf(dadazuModeRGB8)>{})
                    : f(LayoutConstant<layoutOf(dadazuModeRGB8)>{});
    case dadazuModeBGR8:
        return gray ? f(LayoutConstant<grayLayoutOf(dadazuModeBGR8)>{})
                    : f(LayoutConstant<layoutOf(dadazuModeBGR8)>{});
    case dadazuModeXBGR8:
        return gray ? f(LayoutConstant<grayLayoutOf(dadazuModeXBGR8)>{})
                    : f(LayoutConstant<layoutOf(dadazuModeXBGR8)>{});
    case dadazuModeCMYK8:
        return f(LayoutConstant<layoutOf(dadazuModeCMYK8)>{});
    case dadazuModeDeviceN8:
        return f(LayoutConstant<layoutOf(dadazuModeDeviceN8)>{});
    case dadazuModeMono1:
        break;
    }
    return false;
}

void addBytes(unsigned int *sums, const unsigned char *bytes, long long n)
{
    for (long long i = 0; i < n; ++i) {
        sums[i] += bytes[i];
    }
}

// The rows and alpha of one source row, read into zeroed buffers.
struct SourceRows
{
    DadazuScratch<unsigned char> line, alpha;

    SourceRows(long long lineBytes, long long alphaBytes) : line(lineBytes), alpha(alphaBytes) {}
    void read(const ScaleJob &job) const { job.src(job.srcData, line.get(), job.srcAlpha ? alpha.get() : nullptr); }

    // The sums per source byte (and alpha byte) of the next n rows.
    void sumRows(const ScaleJob &job, int n, long long lineComps, unsigned int *pixBuf, unsigned int *alphaPixBuf) const
    {
        std::memset(pixBuf, 0, static_cast<size_t>(lineComps) * sizeof(unsigned int));
        if (job.srcAlpha) {
            std::memset(alphaPixBuf, 0, static_cast<size_t>(job.srcWidth) * sizeof(unsigned int));
        }
        for (int i = 0; i < n; ++i) {
            read(job);
            addBytes(pixBuf, line.get(), lineComps);
            if (job.srcAlpha) {
                addBytes(alphaPixBuf, alpha.get(), job.srcWidth);
            }
        }
    }
};

template <PixelLayout L>
bool yDownXDown(const ScaleJob &job, const SourceRows &in, unsigned int *pixBuf, unsigned int *alphaPixBuf)
{
    const long long lineComps = static_cast<long long>(job.srcWidth) * L.comps;
    const int xp = job.srcWidth / job.scaledWidth;
    DadazuStepDistribution ySteps(job.srcHeight, job.scaledHeight);
    for (int y = 0; y < job.scaledHeight; ++y) {
        const int yStep = ySteps.next();
        in.sumRows(job, yStep, lineComps, pixBuf, alphaPixBuf);
        int n0, n1;
        if (checkedMultiply(yStep, xp, &n0) || checkedMultiply(yStep, xp + 1, &n1) || n0 == 0 || n1 == 0) {
            error(errInternal, -1, "Integer overflow in Dadazu::scaleImageYdownXdown");
            return false;
        }
        const unsigned int d0 = unitBox / static_cast<unsigned int>(n0), d1 = unitBox / static_cast<unsigned int>(n1);
        unsigned char *out = job.row(y);
        unsigned char *alphaOut = job.srcAlpha ? job.alphaRow(y) : nullptr;
        DadazuStepDistribution xSteps(job.srcWidth, job.scaledWidth);
        const unsigned int *sums = pixBuf;
        const unsigned int *alphaSums = alphaPixBuf;
        for (int x = 0; x < job.scaledWidth; ++x, out += L.bytes) {
            const int xStep = xSteps.next();
            const unsigned int d = xStep == xp ? d0 : d1;
            sums = storeBox<L>(sums, xStep, d, out);
            if (alphaOut) {
                alphaSums = storeBox<layoutOf(dadazuModeMono8)>(alphaSums, xStep, d, alphaOut + x);
            }
        }
        job.rowDone(y);
    }
    return true;
}

template <PixelLayout L>
bool yDownXUp(const ScaleJob &job, const SourceRows &in, unsigned int *pixBuf, unsigned int *alphaPixBuf)
{
    const long long lineComps = static_cast<long long>(job.srcWidth) * L.comps;
    DadazuStepDistribution ySteps(job.srcHeight, job.scaledHeight);
    for (int y = 0; y < job.scaledHeight; ++y) {
        const int yStep = ySteps.next();
        in.sumRows(job, yStep, lineComps, pixBuf, alphaPixBuf);
        // A caller that hands in more scaled rows than source rows gets empty ones.
        const unsigned int d = yStep ? unitBox / static_cast<unsigned int>(yStep) : 0;
        unsigned char *out = job.row(y);
        unsigned char *alphaOut = job.srcAlpha ? job.alphaRow(y) : nullptr;
        DadazuStepDistribution xSteps(job.scaledWidth, job.srcWidth);
        for (int x = 0; x < job.srcWidth; ++x) {
            const int xStep = xSteps.next();
            unsigned int pix[L.comps];
            for (int c = 0; c < L.comps; ++c) {
                pix[c] = (pixBuf[static_cast<std::ptrdiff_t>(x) * L.comps + c] * d) >> 23;
            }
            for (int j = 0; j < xStep; ++j, out += L.bytes) {
                storePixel<L>(out, pix);
            }
            if (alphaOut) {
                std::memset(alphaOut, static_cast<unsigned char>((alphaPixBuf[x] * d) >> 23),
                            static_cast<size_t>(xStep));
                alphaOut += xStep;
            }
        }
        job.rowDone(y);
    }
    return true;
}

// Rows grow: each source row is read once, made into scaled row yOut by makeRow(out, alphaOut), and repeated
// over the rows of its step.
template <typename MakeRow> bool growRows(const ScaleJob &job, const SourceRows &in, int rowBytes, MakeRow &&makeRow)
{
    DadazuStepDistribution ySteps(job.scaledHeight, job.srcHeight);
    int yOut = 0;
    for (int y = 0; y < job.srcHeight; ++y) {
        const int yStep = ySteps.next();
        in.read(job);
        if (yStep == 0) {
            continue;
        }
        makeRow(job.row(yOut), job.srcAlpha ? job.alphaRow(yOut) : nullptr);
        job.repeatRow(yOut, yStep, rowBytes);
        yOut += yStep;
    }
    return true;
}

template <PixelLayout L> bool yUpXDown(const ScaleJob &job, const SourceRows &in)
{
    return growRows(job, in, job.scaledWidth * L.bytes, [&](unsigned char *out, unsigned char *alphaOut) {
        const unsigned char *line = in.line.get();
        const unsigned char *alpha = in.alpha.get();
        DadazuStepDistribution xSteps(job.srcWidth, job.scaledWidth);
        for (int x = 0; x < job.scaledWidth; ++x, out += L.bytes) {
            const int xStep = xSteps.next();
            const unsigned int d = xStep ? unitBox / static_cast<unsigned int>(xStep) : 0;
            line = storeBox<L>(line, xStep, d, out);
            if (alphaOut) {
                alpha = storeBox<layoutOf(dadazuModeMono8)>(alpha, xStep, d, alphaOut + x);
            }
        }
    });
}

template <PixelLayout L> bool yUpXUp(const ScaleJob &job, const SourceRows &in)
{
    return growRows(job, in, job.scaledWidth * L.bytes, [&](unsigned char *out, unsigned char *alphaOut) {
        const unsigned char *line = in.line.get();
        DadazuStepDistribution xSteps(job.scaledWidth, job.srcWidth);
        for (int x = 0; x < job.srcWidth; ++x, line += L.comps) {
            const int xStep = xSteps.next();
            unsigned char pixel[8];
            storePixel<L>(pixel, line);
            dadazuFillPixels(out, pixel, L.bytes, xStep);
            out += static_cast<std::ptrdiff_t>(xStep) * L.bytes;
            if (alphaOut) {
                std::memset(alphaOut, in.alpha[x], static_cast<size_t>(xStep));
                alphaOut += xStep;
            }
        }
    });
}

} // namespace

namespace {

// The bilinear filter's buffers: the source row with its last pixel repeated behind it, the two expanded rows
// the output rows lie between, and where each output column falls in the source row.
struct BilinearRows
{
    DadazuScratch<unsigned char> src, line1, line2, alphaSrc, alphaLine1, alphaLine2;
    // A blended row before it is stored in the image's byte order.
    DadazuScratch<unsigned char> mixed;
    // Output column x lies between source pixels column[x] and column[x] + 1, at fraction[x] from the first.
    DadazuScratch<int> column;
    DadazuScratch<double> fraction;
    // Every column falls on a source pixel (the image keeps its width): the expansion is a copy.
    bool sameWidth = false;
    // The rows output rows are blended from: they change places instead of being copied as the filter moves
    // down by a source row.
    unsigned char *upper = nullptr, *lower = nullptr, *alphaUpper = nullptr, *alphaLower = nullptr;

    BilinearRows(const ScaleJob &job, int comps)
        : src((static_cast<long long>(job.srcWidth) + 1) * comps),
          line1(static_cast<long long>(job.scaledWidth) * comps),
          line2(static_cast<long long>(job.scaledWidth) * comps), alphaSrc(job.srcAlpha ? job.srcWidth + 1LL : 0),
          alphaLine1(job.srcAlpha ? job.scaledWidth : 0), alphaLine2(job.srcAlpha ? job.scaledWidth : 0),
          mixed(static_cast<long long>(job.scaledWidth) * comps), column(job.scaledWidth), fraction(job.scaledWidth), upper(line1.get()), lower(line2.get()),
          alphaUpper(alphaLine1.get()), alphaLower(alphaLine2.get())
    {
        if (!column || !fraction) {
            return;
        }
        // The positions are the running sum of n / scaledWidth from 0, as every row would step them.
        const int n = job.srcWidth;
        const double xStep = static_cast<double>(n) / job.scaledWidth;
        double pos = 0;
        sameWidth = n == job.scaledWidth;
        for (int x = 0; x < job.scaledWidth; ++x, pos += xStep) {
            column[x] = std::min(static_cast<int>(pos), n - 1);
            fraction[x] = pos - column[x];
            sameWidth = sameWidth && column[x] == x && fraction[x] == 0;
        }
    }

    // The failed buffer's name, or null.
    const char *missing(bool alpha) const
    {
        if (!src) {
            return "srcBuf";
        }
        if (!line1) {
            return "lineBuf1";
        }
        if (!line2) {
            return "lineBuf2";
        }
        if (alpha && !alphaSrc) {
            return "alphaSrcBuf";
        }
        if (alpha && !alphaLine1) {
            return "alphaLineBuf1";
        }
        if (alpha && !alphaLine2) {
            return "alphaLineBuf2";
        }
        if (!column || !fraction || !mixed) {
            return "xStepBuf";
        }
        return nullptr;
    }

    // One source row of `comps` bytes a pixel stretched to the output width. A column on a source pixel takes
    // it unchanged (the weight of its right neighbour is 0).
    template <int comps> void expand(const unsigned char *in, int n, unsigned char *out, int scaledWidth) const
    {
        if (sameWidth) {
            std::memcpy(out, in, static_cast<size_t>(n) * comps);
            return;
        }
        for (int x = 0; x < scaledWidth; ++x, out += comps) {
            const double f = fraction[x];
            const unsigned char *a = in + static_cast<std::ptrdiff_t>(column[x]) * comps;
            for (int c = 0; c < comps; ++c) {
                out[c] = static_cast<unsigned char>(static_cast<int>(a[c] * (1 - f) + a[c + comps] * f));
            }
        }
    }

    // The lower row becomes the upper one.
    void moveDown(bool alpha, size_t lineBytes, int scaledWidth, bool lowerFollows)
    {
        // With no source row left the lower row is not rewritten, so both rows must hold it.
        if (!lowerFollows) {
            std::memcpy(upper, lower, lineBytes);
            if (alpha) {
                std::memcpy(alphaUpper, alphaLower, static_cast<size_t>(scaledWidth));
            }
            return;
        }
        std::swap(upper, lower);
        std::swap(alphaUpper, alphaLower);
    }
};

template <int comps> void readExpanded(const ScaleJob &job, const BilinearRows &b)
{
    const int w = job.srcWidth;
    job.src(job.srcData, b.src.get(), job.srcAlpha ? b.alphaSrc.get() : nullptr);
    std::memcpy(b.src.get() + static_cast<std::ptrdiff_t>(w) * comps,
                b.src.get() + static_cast<std::ptrdiff_t>(w - 1) * comps, static_cast<size_t>(comps));
    b.expand<comps>(b.src.get(), w, b.lower, job.scaledWidth);
    if (job.srcAlpha) {
        b.alphaSrc[w] = b.alphaSrc[w - 1];
        b.expand<1>(b.alphaSrc.get(), w, b.alphaLower, job.scaledWidth);
    }
}

// n bytes between two expanded rows at fraction g from the first; one flat loop, so that it vectorises.
void blendBytes(const unsigned char *l1, const unsigned char *l2, double g, unsigned char *out, long long n)
{
    for (long long i = 0; i < n; ++i) {
        out[i] = static_cast<unsigned char>(static_cast<int>(l1[i] * (1 - g) + l2[i] * g));
    }
}

template <PixelLayout L> void blendRows(const ScaleJob &job, const BilinearRows &b, int y, double g)
{
    const long long n = static_cast<long long>(job.scaledWidth) * L.comps;
    unsigned char *out = job.row(y);
    // An output row on a source row takes it unchanged (the next one weighs 0).
    if constexpr (inOrder(L)) {
        if (g != 0) {
            blendBytes(b.upper, b.lower, g, out, n);
        } else {
            std::memcpy(out, b.upper, static_cast<size_t>(n));
        }
    } else {
        const unsigned char *mixed = b.upper;
        if (g != 0) {
            blendBytes(b.upper, b.lower, g, b.mixed.get(), n);
            mixed = b.mixed.get();
        }
        storeRow<L>(mixed, job.scaledWidth, out);
    }
    if (job.srcAlpha) {
        unsigned char *alphaOut = job.alphaRow(y);
        if (g != 0) {
            blendBytes(b.alphaUpper, b.alphaLower, g, alphaOut, job.scaledWidth);
        } else {
            std::memcpy(alphaOut, b.alphaUpper, static_cast<size_t>(job.scaledWidth));
        }
    }
}

template <PixelLayout L> bool yUpXUpBilinear(const ScaleJob &job, BilinearRows &b)
{
    const size_t lineBytes = static_cast<size_t>(job.scaledWidth) * L.comps;
    readExpanded<L.comps>(job, b);
    const double yStep = static_cast<double>(job.srcHeight) / job.scaledHeight;
    double pos = 0;
    int r = -1;
    for (int y = 0; y < job.scaledHeight; ++y, pos += yStep) {
        const int p = static_cast<int>(pos);
        if (r < p) {
            ++r;
            const bool lowerFollows = r < job.srcHeight - 1;
            b.moveDown(job.srcAlpha, lineBytes, job.scaledWidth, lowerFollows);
            if (lowerFollows) {
                readExpanded<L.comps>(job, b);
            }
        }
        blendRows<L>(job, b, y, pos - p);
        job.rowDone(y);
    }
    return true;
}

} // namespace

std::unique_ptr<DadazuBitmap> Dadazu::scaleImage(ImageSource src, void *srcData, DadazuColorMode srcMode, int nComps,
                                                 bool srcAlpha, int srcWidth, int srcHeight, int scaledWidth,
                                                 int scaledHeight, bool interpolate, bool tilingPattern)
{
    if (layoutOf(srcMode).comps != nComps || nComps == 0) {
        return nullptr;
    }
    auto dest = std::make_unique<DadazuBitmap>(scaledWidth, scaledHeight, 1, srcMode, srcAlpha, true,
                                               &bitmap->getSeparationList());
    if (!scaleImageInto(src, srcData, srcMode, nComps, srcAlpha, srcWidth, srcHeight, scaledWidth, scaledHeight,
                        interpolate, tilingPattern, dest.get(), nullptr)) {
        return nullptr;
    }
    return dest;
}

bool Dadazu::scaleImageInto(ImageSource src, void *srcData, DadazuColorMode srcMode, int nComps, bool srcAlpha,
                            int srcWidth, int srcHeight, int scaledWidth, int scaledHeight, bool interpolate,
                            bool tilingPattern, DadazuBitmap *dest, ScaledRowSink *sink)
{
    if (sourceComps(srcMode, nComps) != nComps || nComps == 0 || srcWidth < 1 || srcHeight < 1 || !dest->getDataPtr() ||
        (srcAlpha && !dest->getAlphaPtr())) {
        return false;
    }
    if (scaledHeight < srcHeight) {
        return scaledWidth < srcWidth ? scaleImageYdownXdown(src, srcData, srcMode, nComps, srcAlpha, srcWidth,
                                                             srcHeight, scaledWidth, scaledHeight, dest, sink)
                                      : scaleImageYdownXup(src, srcData, srcMode, nComps, srcAlpha, srcWidth,
                                                           srcHeight, scaledWidth, scaledHeight, dest, sink);
    }
    if (scaledWidth < srcWidth) {
        return scaleImageYupXdown(src, srcData, srcMode, nComps, srcAlpha, srcWidth, srcHeight, scaledWidth,
                                  scaledHeight, dest, sink);
    }
    if (!tilingPattern &&
        (interpolate || (static_cast<unsigned int>(scaledWidth) / static_cast<unsigned int>(srcWidth) < 4 &&
                         static_cast<unsigned int>(scaledHeight) / static_cast<unsigned int>(srcHeight) < 4))) {
        return scaleImageYupXupBilinear(src, srcData, srcMode, nComps, srcAlpha, srcWidth, srcHeight, scaledWidth,
                                        scaledHeight, dest, sink);
    }
    return scaleImageYupXup(src, srcData, srcMode, nComps, srcAlpha, srcWidth, srcHeight, scaledWidth, scaledHeight,
                            dest, sink);
}

bool Dadazu::scaleImageYdownXdown(ImageSource src, void *srcData, DadazuColorMode srcMode, int nComps, bool srcAlpha,
                                  int srcWidth, int srcHeight, int scaledWidth, int scaledHeight, DadazuBitmap *dest,
                                  ScaledRowSink *sink)
{
    if (!destFits(dest, srcMode, nComps, srcAlpha, srcWidth, srcHeight, scaledWidth, scaledHeight, sink)) {
        return false;
    }
    const long long lineComps = static_cast<long long>(srcWidth) * nComps;
    SourceRows in(lineComps, srcAlpha ? srcWidth : 0);
    DadazuScratch<unsigned int> pixBuf(lineComps);
    if (!in.line || !pixBuf) {
        return false;
    }
    if (srcAlpha && !in.alpha) {
        error(errInternal, -1, "Couldn't allocate memory for alphaLineBuf in Dadazu::scaleImageYdownXdown");
        return false;
    }
    DadazuScratch<unsigned int> alphaPixBuf(srcAlpha ? srcWidth : 0);
    if (srcAlpha && !alphaPixBuf) {
        error(errInternal, -1, "Couldn't allocate memory for alphaPixBuf in Dadazu::scaleImageYdownXdown");
        return false;
    }
    if (scaledHeight < 1) {
        return true;
    }
    const ScaleJob job = {src, srcData, srcAlpha, srcWidth, srcHeight, scaledWidth, scaledHeight, dest, sink};
    return forImageLayout(srcMode, nComps, [&](auto layout) {
        return yDownXDown<layout.value>(job, in, pixBuf.get(), alphaPixBuf.get());
    });
}

bool Dadazu::scaleImageYdownXup(ImageSource src, void *srcData, DadazuColorMode srcMode, int nComps, bool srcAlpha,
                                int srcWidth, int srcHeight, int scaledWidth, int scaledHeight, DadazuBitmap *dest,
                                  ScaledRowSink *sink)
{
    if (!destFits(dest, srcMode, nComps, srcAlpha, srcWidth, srcHeight, scaledWidth, scaledHeight, sink)) {
        return false;
    }
    const long long lineComps = static_cast<long long>(srcWidth) * nComps;
    DadazuScratch<unsigned int> pixBuf(lineComps);
    if (!pixBuf) {
        error(errInternal, -1, "Dadazu::scaleImageYdownXup. Couldn't allocate pixBuf memory");
        return false;
    }
    SourceRows in(lineComps, srcAlpha ? srcWidth : 0);
    if (!in.line) {
        error(errInternal, -1, "Dadazu::scaleImageYdownXup. Couldn't allocate lineBuf memory");
        return false;
    }
    if (srcAlpha && !in.alpha) {
        error(errInternal, -1, "Couldn't allocate memory for alphaLineBuf in Dadazu::scaleImageYdownXup");
        return false;
    }
    DadazuScratch<unsigned int> alphaPixBuf(srcAlpha ? srcWidth : 0);
    if (srcAlpha && !alphaPixBuf) {
        error(errInternal, -1, "Couldn't allocate memory for alphaPixBuf in Dadazu::scaleImageYdownXup");
        return false;
    }
    const ScaleJob job = {src, srcData, srcAlpha, srcWidth, srcHeight, scaledWidth, scaledHeight, dest, sink};
    return forImageLayout(srcMode, nComps, [&](auto layout) {
        return yDownXUp<layout.value>(job, in, pixBuf.get(), alphaPixBuf.get());
    });
}

bool Dadazu::scaleImageYupXdown(ImageSource src, void *srcData, DadazuColorMode srcMode, int nComps, bool srcAlpha,
                                int srcWidth, int srcHeight, int scaledWidth, int scaledHeight, DadazuBitmap *dest,
                                  ScaledRowSink *sink)
{
    if (!destFits(dest, srcMode, nComps, srcAlpha, srcWidth, srcHeight, scaledWidth, scaledHeight, sink)) {
        return false;
    }
    SourceRows in(static_cast<long long>(srcWidth) * nComps, srcAlpha ? srcWidth : 0);
    if (!in.line) {
        // The caller is left with no half-made image.
        std::free(dest->takeData());
        return false;
    }
    if (srcAlpha && !in.alpha) {
        error(errInternal, -1, "Couldn't allocate memory for alphaLineBuf in Dadazu::scaleImageYupXdown");
        return false;
    }
    const ScaleJob job = {src, srcData, srcAlpha, srcWidth, srcHeight, scaledWidth, scaledHeight, dest, sink};
    return forImageLayout(srcMode, nComps, [&](auto layout) { return yUpXDown<layout.value>(job, in); });
}

bool Dadazu::scaleImageYupXupBilinear(ImageSource src, void *srcData, DadazuColorMode srcMode, int nComps,
                                      bool srcAlpha, int srcWidth, int srcHeight, int scaledWidth, int scaledHeight,
                                      DadazuBitmap *dest, ScaledRowSink *sink)
{
    if (!destFits(dest, srcMode, nComps, srcAlpha, srcWidth, srcHeight, scaledWidth, scaledHeight, sink)) {
        return false;
    }
    const ScaleJob job = {src, srcData, srcAlpha, srcWidth, srcHeight, scaledWidth, scaledHeight, dest, sink};
    BilinearRows rows(job, nComps);
    if (const char *name = rows.missing(srcAlpha)) {
        error(errInternal, -1, "Couldn't allocate memory for {0:s} in Dadazu::scaleImageYupXupBilinear", name);
        return false;
    }
    return forImageLayout(srcMode, nComps, [&](auto layout) { return yUpXUpBilinear<layout.value>(job, rows); });
}

bool Dadazu::scaleImageYupXup(ImageSource src, void *srcData, DadazuColorMode srcMode, int nComps, bool srcAlpha,
                              int srcWidth, int srcHeight, int scaledWidth, int scaledHeight, DadazuBitmap *dest,
                                  ScaledRowSink *sink)
{
    if (!destFits(dest, srcMode, nComps, srcAlpha, srcWidth, srcHeight, scaledWidth, scaledHeight, sink)) {
        return false;
    }
    SourceRows in(static_cast<long long>(srcWidth) * nComps, srcAlpha ? srcWidth : 0);
    if (!in.line) {
        error(errInternal, -1, "Couldn't allocate memory for lineBuf in Dadazu::scaleImageYupXup");
        return false;
    }
    if (srcAlpha && !in.alpha) {
        error(errInternal, -1, "Couldn't allocate memory for alphaLineBuf in Dadazu::scaleImageYupXup");
        return false;
    }
    const ScaleJob job = {src, srcData, srcAlpha, srcWidth, srcHeight, scaledWidth, scaledHeight, dest, sink};
    return forImageLayout(srcMode, nComps, [&](auto layout) { return yUpXUp<layout.value>(job, in); });
}
