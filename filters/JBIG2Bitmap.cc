/*
 * Holds 1-bit rasters whose memory is charged to an optional budget, and copies, grows and
 * combines them a byte at a time rather than pixel by pixel. Construction checks the size,
 * reserves the bytes and then allocates; a failure at any step leaves an object without data, so
 * isOk must be checked before pixels are written. Area copies and drawing both read the source
 * through rowPixels8, which realigns eight pixels from any bit offset and yields 0 beyond the row.
 * The budget is held as a plain pointer and used again on destruction, so it has to outlive the
 * bitmaps charged to it.
 */
#include "filters/JBIG2Bitmap.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/Error.h"
#include "base/gmem.h"

namespace {

// Bitmap data stay below 2^31 bytes.
constexpr int maxWidth = 0x7ffffff8;
constexpr int maxBytes = 0x7ffffffe;

// The byte of a row at index i, 0 outside it; the last one through lastMask.
inline unsigned int rowByte(const unsigned char *row, long long i, int line, unsigned int lastMask)
{
    if (i < 0 || i >= line) {
        return 0;
    }
    return i == line - 1 ? row[i] & lastMask : row[i];
}

// Eight pixels of a row starting at pixel `first` (which may lie outside it), most significant first.
inline unsigned int rowPixels8(const unsigned char *row, long long first, int line, unsigned int lastMask = 0xff)
{
    // The shift rounds down for negative positions too: first = -3 gives b = -1 and shift = 5, so
    // the result is three 0 pixels followed by the first five of byte 0.
    const long long b = first >> 3;
    const int shift = static_cast<int>(first & 7);
    const unsigned int v = (rowByte(row, b, line, lastMask) << 8) | rowByte(row, b + 1, line, lastMask);
    return ((v << shift) >> 8) & 0xff;
}

} // namespace

JBIG2Segment::~JBIG2Segment() = default;

bool JBIG2MemoryBudget::reserve(unsigned long long bytes)
{
    // Testing bytes against limit first keeps limit - bytes from wrapping, and no sum is formed
    // that could overflow. With limit 100 and used 60, a request for 50 fails because 60 > 50.
    if (bytes > limit || used > limit - bytes) {
        if (!reported) {
            error(errSyntaxError, -1, "JBIG2 stream needs more memory than its page allows ({0:ulld} bytes)",
                  static_cast<unsigned long long>(used + bytes));
            reported = true;
        }
        return false;
    }
    used += bytes;
    return true;
}

JBIG2Bitmap::JBIG2Bitmap(unsigned int segNumA, int widthA, int heightA, JBIG2MemoryBudget *budgetA)
    : JBIG2Segment(segNumA), width(widthA), height(heightA), line(0), budget(budgetA)
{
    // Must precede the rounding below: maxWidth + 7 is exactly the largest int.
    if (width > maxWidth) {
        error(errSyntaxError, -1, "invalid width");
        return;
    }
    line = (width + 7) >> 3;
    // The width test also shields the division, since line is 0 for a width of 0. The height bound
    // keeps line * height + 1 within an int, which the cast in allocate relies on.
    if (width <= 0 || height <= 0 || height >= maxBytes / line) {
        error(errSyntaxError, -1, "invalid width/height");
        return;
    }
    allocate();
}

JBIG2Bitmap::JBIG2Bitmap(const JBIG2Bitmap *other) : JBIG2Segment(0), width(0), height(0), line(0), budget(nullptr)
{
    if (!other) {
        error(errSyntaxError, -1, "NULL bitmap in JBIG2Bitmap");
        return;
    }
    width = other->width;
    height = other->height;
    line = other->line;
    budget = other->budget;
    if (width <= 0 || height <= 0 || line <= 0 || height >= maxBytes / line) {
        error(errSyntaxError, -1, "invalid width/height");
        return;
    }
    // The size is copied even when the source has no data. The extra byte in the copy is the
    // closing 0.
    if (other->data && allocate()) {
        std::memcpy(data.get(), other->data.get(), static_cast<size_t>(getDataSize()) + 1);
    }
}

JBIG2Bitmap::~JBIG2Bitmap()
{
    // After a failed construction charged is still 0, so nothing is given back that was not taken.
    if (budget) {
        budget->release(charged);
    }
}

bool JBIG2Bitmap::allocate()
{
    // The budget is asked before memory is, and gets the bytes back if the allocation then fails;
    // charged is set only once both have succeeded.
    const unsigned long long bytes = static_cast<unsigned long long>(getDataSize()) + 1;
    if (budget && !budget->reserve(bytes)) {
        return false;
    }
    // The checked allocation reports a failure on standard error.
    data.reset(static_cast<unsigned char *>(checkedAllocCount(static_cast<int>(bytes), 1, true)));
    if (!data) {
        if (budget) {
            budget->release(bytes);
        }
        return false;
    }
    charged = budget ? bytes : 0;
    data.get()[bytes - 1] = 0;
    return true;
}

void JBIG2Bitmap::clearToZero()
{
    if (data) {
        std::memset(data.get(), 0, static_cast<size_t>(getDataSize()));
    }
}

void JBIG2Bitmap::clearToOne()
{
    if (data) {
        // Sets the padding bits as well, but stops before the closing byte, which must stay 0.
        std::memset(data.get(), 0xff, static_cast<size_t>(getDataSize()));
    }
}

std::unique_ptr<JBIG2Bitmap> JBIG2Bitmap::copyArea(int x, int y, int w, int h, JBIG2MemoryBudget *areaBudget) const
{
    if (!data) {
        return nullptr;
    }
    auto area = std::make_unique<JBIG2Bitmap>(0, w, h, areaBudget);
    if (!area->isOk()) {
        return nullptr;
    }
    // The source's padding bits may be set (a page filled with 1): they are masked off, as pixels outside it read
    // 0.
    const unsigned int lastMask = getLastByteMask();
    const unsigned int areaMask = area->getLastByteMask();
    for (int j = 0; j < h; ++j) {
        unsigned char *dest = area->data.get() + static_cast<long long>(j) * area->line;
        const long long sy = static_cast<long long>(y) + j;
        // Rows above or below the source have to be cleared explicitly, because a new bitmap's
        // pixels are undefined.
        if (sy < 0 || sy >= height) {
            std::memset(dest, 0, static_cast<size_t>(area->line));
            continue;
        }
        const unsigned char *src = data.get() + sy * line;
        for (int k = 0; k < area->line; ++k) {
            // With x = 5, byte 0 takes source pixels 5 to 12 and byte 1 pixels 13 to 20; 64-bit
            // positions keep x + 8 * k from overflowing.
            dest[k] = static_cast<unsigned char>(rowPixels8(src, static_cast<long long>(x) + 8LL * k, line, lastMask));
        }
        // Clears the padding: for w = 10 a row has two bytes and the mask is 0xc0.
        dest[area->line - 1] &= static_cast<unsigned char>(areaMask);
    }
    return area;
}

bool JBIG2Bitmap::growRows(int newHeight, int fillBit)
{
    if (!data) {
        return false;
    }
    // A smaller or equal height counts as success and never shrinks the bitmap.
    if (newHeight <= height) {
        return true;
    }
    if (newHeight >= maxBytes / line) {
        error(errSyntaxError, -1, "invalid width/height");
        return false;
    }
    const unsigned long long oldBytes = static_cast<unsigned long long>(getDataSize()) + 1;
    const unsigned long long newBytes = static_cast<unsigned long long>(line) * newHeight + 1;
    // Only the growth is reserved, as the old bytes are already part of charged.
    if (budget && !budget->reserve(newBytes - oldBytes)) {
        return false;
    }
    // On failure the old block stays valid and owned by data. On success it no longer belongs to
    // data, so the pointer is released before the reset, which would otherwise free it again.
    auto *grown = static_cast<unsigned char *>(std::realloc(data.get(), newBytes));
    if (!grown) {
        // The page keeps what it holds: the caller fails the segment, not the stream's output.
        std::fputs("Out of memory\n", stderr);
        if (budget) {
            budget->release(newBytes - oldBytes);
        }
        return false;
    }
    (void)data.release();
    data.reset(grown);
    if (budget) {
        charged += newBytes - oldBytes;
    }
    std::memset(grown + oldBytes - 1, fillBit ? 0xff : 0, newBytes - oldBytes);
    grown[newBytes - 1] = 0;
    height = newHeight;
    return true;
}

long long JBIG2Bitmap::drawnArea(const JBIG2Bitmap &src, int x, int y) const
{
    // Clips as drawBitmap does, but in 64 bits, so no position overflows: a source 10 wide at x =
    // -4 covers columns 0 to 5.
    const long long x0 = std::max<long long>(x, 0),
                    x1 = std::min<long long>(static_cast<long long>(x) + src.width, width);
    const long long y0 = std::max<long long>(y, 0),
                    y1 = std::min<long long>(static_cast<long long>(y) + src.height, height);
    return x0 < x1 && y0 < y1 ? (x1 - x0) * (y1 - y0) : 0;
}

void JBIG2Bitmap::drawBitmap(const JBIG2Bitmap &src, int x, int y, unsigned int combOp)
{
    int xEnd, yEnd;
    // An unknown operator has to be stopped here, since the switch below treats anything it does
    // not list as replace.
    if (!data || !src.data || y == INT_MIN || combOp > jbig2CombReplace || checkedAdd(x, src.width, &xEnd) ||
        checkedAdd(y, src.height, &yEnd)) {
        return;
    }
    const int x0 = std::max(x, 0), x1 = std::min(xEnd, width);
    const int y0 = std::max(y, 0), y1 = std::min(yEnd, height);
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    const int firstByte = x0 >> 3, lastByte = (x1 - 1) >> 3;
    // For columns 3 to 9 (x0 = 3, x1 = 10) the masks are 0x1f in byte 0 and 0xc0 in byte 1. If
    // both ends fall in one byte the loop applies both: columns 3 to 5 give 0x1f & 0xfc = 0x1c.
    const unsigned int firstMask = 0xffu >> (x0 & 7);
    const unsigned int lastMask = (0xff00u >> (((x1 - 1) & 7) + 1)) & 0xff;
    for (int dy = y0; dy < y1; ++dy) {
        unsigned char *dest = data.get() + static_cast<long long>(dy) * line;
        const unsigned char *s = src.data.get() + static_cast<long long>(dy - y) * src.line;
        for (int b = firstByte; b <= lastByte; ++b) {
            unsigned int mask = 0xff;
            if (b == firstByte) {
                mask &= firstMask;
            }
            if (b == lastByte) {
                mask &= lastMask;
            }
            // The source pixel under this byte's leftmost column is 8 * b - x, negative when the
            // source starts inside the byte. Source padding needs no masking here, because x1
            // never passes the source's right edge and mask drops what lies beyond.
            const unsigned int sv = rowPixels8(s, 8LL * b - x, src.line);
            const unsigned int d = dest[b];
            unsigned int r;
            switch (combOp) {
            case jbig2CombOr:
                r = d | sv;
                break;
            case jbig2CombAnd:
                r = d & sv;
                break;
            case jbig2CombXor:
                r = d ^ sv;
                break;
            case jbig2CombXnor:
                // The complement also sets bits above the low eight; the mask below removes them.
                r = ~(d ^ sv);
                break;
            default:
                r = sv;
                break;
            }
            dest[b] = static_cast<unsigned char>((d & ~mask) | (r & mask));
        }
    }
}
