// Image masks box-filtered to their device size: one-bit source pixels become coverage bytes 0..255. The box
// average is a multiplication and a 23-bit shift, d = (255 << 23) / n for a box of n pixels, so a fully painted
// box gives 255 only where n divides 255 × 2^23 and 254 otherwise; callers and the reference renderings rely on
// these exact bytes.
#include <cstring>

#include "base/Error.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuImageRoads.h"

namespace {

constexpr unsigned int fullBox = 255u << 23;

unsigned char *maskRow(DadazuBitmap *dest, int y)
{
    return dest->getDataPtr() + static_cast<std::ptrdiff_t>(y) * dest->getRowSize();
}

// The scalers write every row of a complete mask; whatever a failure leaves unwritten is cleared, so that the
// mask stamps only the rows that were made.
void clearRowsFrom(DadazuBitmap *dest, int y)
{
    if (!dest->getDataPtr()) {
        return;
    }
    for (; y < dest->getHeight(); ++y) {
        std::memset(maskRow(dest, y), 0, static_cast<size_t>(dest->getWidth()));
    }
}

// A destination the scaler can write: Mono8, top-down, at least scaledWidth × scaledHeight.
bool maskDestFits(const DadazuBitmap *dest, int scaledWidth, int scaledHeight)
{
    return dest->getDataPtr() && dest->getMode() == dadazuModeMono8 && dest->getRowSize() >= scaledWidth &&
           dest->getWidth() >= scaledWidth && dest->getHeight() >= scaledHeight && scaledWidth >= 1 &&
           scaledHeight >= 0;
}

bool destReady(const DadazuBitmap *dest, int scaledWidth, int scaledHeight, const char *scaler)
{
    if (maskDestFits(dest, scaledWidth, scaledHeight)) {
        return true;
    }
    error(errInternal, -1, "dest->data is NULL in Dadazu::{0:s}", scaler);
    return false;
}

// A scaler's source row and, when it shrinks rows, its column sums.
struct MaskBuffers
{
    DadazuScratch<unsigned char> line;
    DadazuScratch<unsigned int> sums;
    int width;

    MaskBuffers(int srcWidth, bool withSums) : line(srcWidth), sums(withSums ? srcWidth : 0), width(srcWidth) {}

    // A missing buffer is reported by name, and the destination cleared.
    bool ready(bool withSums, const char *scaler, DadazuBitmap *dest) const
    {
        const char *missing = !line ? "lineBuf" : withSums && !sums ? "pixBuf" : nullptr;
        if (!missing) {
            return true;
        }
        error(errInternal, -1, "Couldn't allocate memory for {0:s} in Dadazu::{1:s}", missing, scaler);
        clearRowsFrom(dest, 0);
        return false;
    }

    // The column sums of the next n source rows.
    void sumRows(Dadazu::ImageMaskSource src, void *srcData, int n) const
    {
        std::memset(sums.get(), 0, static_cast<size_t>(width) * sizeof(unsigned int));
        for (int i = 0; i < n; ++i) {
            src(srcData, line.get());
            for (int x = 0; x < width; ++x) {
                sums[x] += line[x];
            }
        }
    }
};

// Rows grow: each source row is read once into `line`, made into one scaled row by makeRow(line, out) and
// repeated over the rows of its step; rows left over (a source of no rows) are cleared.
template <typename MakeRow>
void growRows(Dadazu::ImageMaskSource src, void *srcData, int srcHeight, int scaledWidth, int scaledHeight,
              DadazuBitmap *dest, unsigned char *line, MakeRow &&makeRow)
{
    DadazuStepDistribution ySteps(scaledHeight, std::max(srcHeight, 1));
    int yOut = 0;
    for (int y = 0; y < srcHeight; ++y) {
        const int yStep = ySteps.next();
        src(srcData, line);
        if (yStep == 0) {
            continue;
        }
        unsigned char *out = maskRow(dest, yOut);
        makeRow(line, out);
        for (int i = 1; i < yStep; ++i) {
            std::memcpy(maskRow(dest, yOut + i), out, static_cast<size_t>(scaledWidth));
        }
        yOut += yStep;
    }
    clearRowsFrom(dest, yOut);
}

} // namespace

std::unique_ptr<DadazuBitmap> Dadazu::scaleMask(ImageMaskSource src, void *srcData, int srcWidth, int srcHeight,
                                                int scaledWidth, int scaledHeight)
{
    auto dest = std::make_unique<DadazuBitmap>(scaledWidth, scaledHeight, 1, dadazuModeMono8, false);
    if (scaledHeight < srcHeight) {
        if (scaledWidth < srcWidth) {
            scaleMaskYdownXdown(src, srcData, srcWidth, srcHeight, scaledWidth, scaledHeight, dest.get());
        } else {
            scaleMaskYdownXup(src, srcData, srcWidth, srcHeight, scaledWidth, scaledHeight, dest.get());
        }
    } else if (scaledWidth < srcWidth) {
        scaleMaskYupXdown(src, srcData, srcWidth, srcHeight, scaledWidth, scaledHeight, dest.get());
    } else {
        scaleMaskYupXup(src, srcData, srcWidth, srcHeight, scaledWidth, scaledHeight, dest.get());
    }
    return dest;
}

void Dadazu::scaleMaskYdownXdown(ImageMaskSource src, void *srcData, int srcWidth, int srcHeight, int scaledWidth,
                                 int scaledHeight, DadazuBitmap *dest)
{
    if (!destReady(dest, scaledWidth, scaledHeight, "scaleMaskYdownXdown") || scaledHeight < 1) {
        return;
    }
    const MaskBuffers buf(srcWidth, true);
    if (!buf.ready(true, "scaleMaskYdownXdown", dest)) {
        return;
    }
    const int xp = srcWidth / scaledWidth;
    DadazuStepDistribution ySteps(srcHeight, scaledHeight);
    for (int y = 0; y < scaledHeight; ++y) {
        const int yStep = ySteps.next();
        buf.sumRows(src, srcData, yStep);
        int n0, n1;
        if (checkedMultiply(yStep, xp, &n0) || checkedMultiply(yStep, xp + 1, &n1) || n0 == 0 || n1 == 0) {
            error(errInternal, -1, "Integer overflow in Dadazu::scaleMaskYdownXdown");
            clearRowsFrom(dest, y);
            return;
        }
        const unsigned int d0 = fullBox / static_cast<unsigned int>(n0);
        const unsigned int d1 = fullBox / static_cast<unsigned int>(n1);
        unsigned char *out = maskRow(dest, y);
        DadazuStepDistribution xSteps(srcWidth, scaledWidth);
        const unsigned int *sums = buf.sums.get();
        for (int x = 0; x < scaledWidth; ++x) {
            const int xStep = xSteps.next();
            unsigned int pix = 0;
            for (int j = 0; j < xStep; ++j) {
                pix += sums[j];
            }
            sums += xStep;
            out[x] = static_cast<unsigned char>((pix * (xStep == xp ? d0 : d1)) >> 23);
        }
    }
}

void Dadazu::scaleMaskYdownXup(ImageMaskSource src, void *srcData, int srcWidth, int srcHeight, int scaledWidth,
                               int scaledHeight, DadazuBitmap *dest)
{
    if (!destReady(dest, scaledWidth, scaledHeight, "scaleMaskYdownXup")) {
        return;
    }
    const MaskBuffers buf(srcWidth, true);
    if (!buf.ready(true, "scaleMaskYdownXup", dest)) {
        return;
    }
    DadazuStepDistribution ySteps(srcHeight, scaledHeight);
    for (int y = 0; y < scaledHeight; ++y) {
        const int yStep = ySteps.next();
        buf.sumRows(src, srcData, yStep);
        // A caller that hands in more scaled rows than source rows gets empty ones.
        const unsigned int d = yStep ? fullBox / static_cast<unsigned int>(yStep) : 0;
        unsigned char *out = maskRow(dest, y);
        DadazuStepDistribution xSteps(scaledWidth, srcWidth);
        for (int x = 0; x < srcWidth; ++x) {
            const int xStep = xSteps.next();
            std::memset(out, static_cast<unsigned char>((buf.sums[x] * d) >> 23), static_cast<size_t>(xStep));
            out += xStep;
        }
    }
}

void Dadazu::scaleMaskYupXdown(ImageMaskSource src, void *srcData, int srcWidth, int srcHeight, int scaledWidth,
                               int scaledHeight, DadazuBitmap *dest)
{
    if (!destReady(dest, scaledWidth, scaledHeight, "scaleMaskYupXdown")) {
        return;
    }
    const MaskBuffers buf(srcWidth, false);
    if (!buf.ready(false, "scaleMaskYupXdown", dest)) {
        return;
    }
    growRows(src, srcData, srcHeight, scaledWidth, scaledHeight, dest, buf.line.get(),
             [&](const unsigned char *line, unsigned char *out) {
                 DadazuStepDistribution xSteps(srcWidth, scaledWidth);
                 for (int x = 0; x < scaledWidth; ++x) {
                     const int xStep = xSteps.next();
                     unsigned int pix = 0;
                     for (int j = 0; j < xStep; ++j) {
                         pix += line[j];
                     }
                     line += xStep;
                     out[x] =
                         xStep ? static_cast<unsigned char>((pix * (fullBox / static_cast<unsigned int>(xStep))) >> 23)
                               : 0;
                 }
             });
}

void Dadazu::scaleMaskYupXup(ImageMaskSource src, void *srcData, int srcWidth, int srcHeight, int scaledWidth,
                             int scaledHeight, DadazuBitmap *dest)
{
    if (!destReady(dest, scaledWidth, scaledHeight, "scaleMaskYupXup")) {
        return;
    }
    if (srcWidth <= 0 || srcHeight <= 0) {
        error(errSyntaxError, -1, "srcWidth <= 0 || srcHeight <= 0 in Dadazu::scaleMaskYupXup");
        std::free(dest->takeData());
        return;
    }
    const MaskBuffers buf(srcWidth, false);
    if (!buf.ready(false, "scaleMaskYupXup", dest)) {
        return;
    }
    growRows(src, srcData, srcHeight, scaledWidth, scaledHeight, dest, buf.line.get(),
             [&](const unsigned char *line, unsigned char *out) {
                 DadazuStepDistribution xSteps(scaledWidth, srcWidth);
                 for (int x = 0; x < srcWidth; ++x) {
                     const int xStep = xSteps.next();
                     std::memset(out, line[x] ? 255 : 0, static_cast<size_t>(xStep));
                     out += xStep;
                 }
             });
}
