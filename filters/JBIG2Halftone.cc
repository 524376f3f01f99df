// The pattern dictionary, halftone region and tables segments of JBIG2Stream.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/Error.h"
#include "base/gmem.h"
#include "filters/JBIG2Dictionaries.h"
#include "filters/JBIG2Stream.h"

JBIG2PatternDict::~JBIG2PatternDict() = default;
JBIG2CodeTable::~JBIG2CodeTable() = default;

namespace {

// What one pattern of a dictionary costs beside its pixels: the bitmap object, its list entry and the
// allocator's own bookkeeping. A dictionary of millions of one-pixel patterns is paid for by its count.
constexpr unsigned long long patternOverhead = sizeof(JBIG2Bitmap) + sizeof(std::unique_ptr<JBIG2Bitmap>) + 32;

// The lines a tables segment may hold.
constexpr size_t maxCodeTableLines = size_t{1} << 26;

// The number of bits that index `count` patterns.
unsigned int bitsFor(unsigned long long count)
{
    // Rounds up to the next power of two: 5 patterns take 3 bits, 16 take 4, and a single one
    // takes 0.
    unsigned int bits = 0;
    while ((1ULL << bits) < count) {
        ++bits;
    }
    return bits;
}

} // namespace

// Reads the patterns as one wide bitmap, side by side, then cuts it into equal tiles. With
// patternW 8 and grayMax 15 that bitmap is 128 pixels wide and pattern 3 starts at x = 24. A
// failure returns before any segment is stored.
bool JBIG2Stream::readPatternDictionarySeg(unsigned int segNum, unsigned int length)
{
    unsigned int flags, patternW, patternH, grayMax;
    if (!readUByte(&flags) || !readUByte(&patternW) || !readUByte(&patternH) || !readULong(&grayMax)) {
        error(errSyntaxError, currentPos(), "Unexpected EOF in JBIG2 stream");
        return false;
    }
    const bool mmr = flags & 1;
    const int templ = static_cast<int>((flags >> 1) & 3);
    if (!mmr) {
        if (!resetGenericContexts(templ, nullptr)) {
            return false;
        }
        arithDecoder.initDecoder();
    }
    if (grayMax == 0xffffffff) {
        return false;
    }
    // Formed in 64 bits, so a large grayMax cannot wrap the count, nor the product with patternW,
    // which is a single byte. The limit below then lets collectiveW be passed as an int.
    const unsigned long long count = grayMax + 1ULL;
    const unsigned long long collectiveW = patternW * count;
    if (collectiveW > 0x7ffffffe) {
        return false;
    }
    // The first adaptive pixel lies one pattern width to the left, which is the same spot in the
    // neighbouring pattern.
    const int atx[4] = {-static_cast<int>(patternW), -3, 2, -2};
    const int aty[4] = {0, -1, -2, -2};
    auto collective = readGenericBitmap(mmr, static_cast<int>(collectiveW), static_cast<int>(patternH), templ, false,
                                        false, nullptr, atx, aty, length - 7);
    if (!collective) {
        return false;
    }
    // The list is sized by GRAYMAX: paid for before it is made.
    auto listCharge = std::make_unique<JBIG2MemoryCharge>(&memoryBudget, count * patternOverhead);
    if (!listCharge->isOk()) {
        return false;
    }
    std::vector<std::unique_ptr<JBIG2Bitmap>> patterns;
    patterns.reserve(static_cast<size_t>(count));
    for (unsigned long long i = 0; i < count; ++i) {
        auto pattern = collective->copyArea(static_cast<int>(i * patternW), 0, static_cast<int>(patternW),
                                            static_cast<int>(patternH));
        if (!pattern) {
            return false;
        }
        patterns.push_back(std::move(pattern));
    }
    // The charge moves into the dictionary together with the patterns it pays for, so it is held
    // as long as they are.
    pageSegments.push_back(std::make_unique<JBIG2PatternDict>(segNum, std::move(patterns), std::move(listCharge)));
    return true;
}

// Draws one pattern per grid cell, chosen by the cell's gray value, into a bitmap of the region's
// size. It finds the pattern dictionary, marks the cells to skip, decodes the gray values bit
// plane by bit plane, and draws last. The result goes onto the page when imm is set and is
// otherwise kept as a segment.
bool JBIG2Stream::readHalftoneRegionSeg(unsigned int segNum, bool imm, const std::vector<unsigned int> &refSegs)
{
    JBIG2RegionInfo info;
    unsigned int flags, gridW, gridH, stepX, stepY;
    int gridX, gridY;
    if (!readRegionInfo(&info) || !readUByte(&flags) || !readULong(&gridW) || !readULong(&gridH) || !readLong(&gridX) ||
        !readLong(&gridY) || !readUWord(&stepX) || !readUWord(&stepY)) {
        error(errSyntaxError, currentPos(), "Unexpected EOF in JBIG2 stream");
        return false;
    }
    // Zero is tested first because the last test divides by the height. That test keeps width
    // times height below INT_MAX without forming the product.
    if (info.width == 0 || info.height == 0 || info.width >= 0x7fffffffu / info.height) {
        error(errSyntaxError, currentPos(), "Bad bitmap size in JBIG2 halftone segment");
        return false;
    }
    if (gridH == 0 || gridW >= 0x7fffffffu / gridH) {
        error(errSyntaxError, currentPos(), "Bad grid size in JBIG2 halftone segment");
        return false;
    }
    // The value 0x9a, for example, gives no MMR, template 1, skipping on, operator 1 and default
    // pixel 1.
    const bool mmr = flags & 1;
    const int templ = static_cast<int>((flags >> 1) & 3);
    const bool enableSkip = (flags >> 3) & 1;
    const unsigned int combOp = (flags >> 4) & 7;
    const int defPixel = static_cast<int>((flags >> 7) & 1);

    // Exactly one reference is accepted, and the type check that follows is what makes the later
    // static_cast valid.
    JBIG2Segment *seg = refSegs.size() == 1 ? findSegmentByNumber(refSegs[0]) : nullptr;
    if (!seg || seg->segmentType() != jbig2SegPatternDict) {
        error(errSyntaxError, currentPos(), "Bad symbol dictionary reference in JBIG2 halftone segment");
        return false;
    }
    const auto *patternDict = static_cast<const JBIG2PatternDict *>(seg);
    const size_t numPatterns = patternDict->getSize();
    if (numPatterns == 0 || !patternDict->getBitmap(0)) {
        error(errSyntaxError, currentPos(), "Bad pattern bitmap");
        return false;
    }
    // Pattern 0 stands for all of them, since readPatternDictionarySeg cuts every pattern to the
    // same size. The signed 64-bit type keeps sums with negative cell positions correct.
    const long long patternW = patternDict->getBitmap(0)->getWidth();
    const long long patternH = patternDict->getBitmap(0)->getHeight();
    const unsigned int bpp = bitsFor(numPatterns);

    // A single pattern needs no gray-scale planes, and encoders write no coded data for them: the arithmetic
    // decoder starts only when there are planes to read, so that it reads nothing beyond such a segment.
    if (!mmr && bpp > 0) {
        if (!resetGenericContexts(templ, nullptr)) {
            return false;
        }
        arithDecoder.initDecoder();
    }
    auto bitmap = newRegionBitmap(static_cast<int>(info.width), static_cast<int>(info.height));
    if (!bitmap) {
        return false;
    }
    bitmap->setSegNum(segNum);
    bitmap->fill(defPixel);

    const long long cells = static_cast<long long>(gridW) * gridH;
    // The grid positions, in 1/256 pixel; 64 bits hold them for any grid.
    const auto cellX = [&](long long m, long long n) { return gridX + m * stepY + n * stepX; };
    // A step along n moves by (stepX, -stepY) and a step along m by (stepY, stepX), two directions
    // at right angles, so the grid can be tilted. With stepX 1024 and stepY 256 the next cell lies
    // 4 pixels right and 1 up, the next row 1 right and 4 down.
    const auto cellY = [&](long long m, long long n) { return gridY + m * stepX - n * stepY; };
    std::unique_ptr<JBIG2Bitmap> skip;
    if (enableSkip) {
        skip = newRegionBitmap(static_cast<int>(gridW), static_cast<int>(gridH));
        if (!skip) {
            return false;
        }
        // A cell is skipped when its pattern lies wholly outside the region, in whole pixels on both sides.
        for (long long m = 0; m < gridH; ++m) {
            for (long long n = 0; n < gridW; ++n) {
                // The shift rounds down, also below zero: -300 becomes pixel -2. With patterns 8
                // wide, x = -8 is outside on the left, while x = -7 still shows one column.
                const long long x = cellX(m, n) >> 8, y = cellY(m, n) >> 8;
                if (x + patternW <= 0 || x >= info.width || y + patternH <= 0 || y >= info.height) {
                    skip->setPixel(static_cast<int>(n), static_cast<int>(m));
                }
            }
        }
    }

    // The gray-scale values, one per cell, with the planes' Gray coding undone plane by plane.
    struct FreeDeleter
    {
        void operator()(unsigned int *p) const { std::free(p); }
    };
    std::unique_ptr<unsigned int, FreeDeleter> gray;
    JBIG2MemoryCharge grayCharge(&memoryBudget, bpp > 0 ? static_cast<unsigned long long>(cells) * 4 : 0);
    if (!grayCharge.isOk()) {
        return false;
    }
    if (bpp > 0) {
        gray.reset(static_cast<unsigned int *>(checkedAllocCount(static_cast<int>(cells), 4, true)));
        if (!gray) {
            return false;
        }
        // The planes are shifted into these values, and the first plane is XORed with the lowest
        // bit found here, so both need a start at 0.
        std::fill(gray.get(), gray.get() + cells, 0u);
        const int atx[4] = {templ <= 1 ? 3 : 2, -3, 2, -2};
        const int aty[4] = {-1, -1, -2, -2};
        for (unsigned int plane = bpp; plane-- > 0;) {
            auto bits = readGenericBitmap(mmr, static_cast<int>(gridW), static_cast<int>(gridH), templ, false,
                                          enableSkip, skip.get(), atx, aty, 0xffffffff);
            if (!bits) {
                return false;
            }
            unsigned int *v = gray.get();
            for (long long m = 0; m < gridH; ++m) {
                const unsigned char *row = bits->getDataPtr() + m * bits->getLineSize();
                for (long long n = 0; n < gridW; ++n, ++v) {
                    // The leftmost of eight pixels is the top bit of its byte, so column 10 is bit
                    // 5 of byte 1. The next line XORs the bit with the one decoded from the plane
                    // above: coded bits 1, 1, 0 give 1, 0, 0, which is gray value 4.
                    const unsigned int bit = (row[n >> 3] >> (7 - (n & 7))) & 1;
                    *v = (*v << 1) | (bit ^ (*v & 1));
                }
            }
        }
    }

    if (!chargeWork(static_cast<unsigned long long>(cells))) {
        return false;
    }
    for (long long m = 0; m < gridH; ++m) {
        for (long long n = 0; n < gridW; ++n) {
            if (skip && skip->pixelAt(static_cast<int>(n), static_cast<int>(m))) {
                continue;
            }
            // Without planes every cell takes pattern 0. With planes the value can pass the last
            // pattern: 5 patterns need 3 bits, which also hold 5 to 7, so the result of the lookup
            // is checked before use.
            const unsigned int index = gray ? gray.get()[m * gridW + n] : 0;
            const JBIG2Bitmap *pattern = patternDict->getBitmap(index);
            if (!pattern) {
                error(errSyntaxError, currentPos(), "Bad pattern bitmap");
                return false;
            }
            const long long x = cellX(m, n) >> 8, y = cellY(m, n) >> 8;
            // Beyond the range of int a pattern lies wholly outside the region.
            if (x < INT_MIN || x > INT_MAX || y < INT_MIN || y > INT_MAX) {
                continue;
            }
            const int px = static_cast<int>(x), py = static_cast<int>(y);
            // Charged before the drawing, cell by cell, because the amount depends on the pattern
            // and where it lands.
            if (!chargeWork(static_cast<unsigned long long>(bitmap->drawnArea(*pattern, px, py)))) {
                return false;
            }
            bitmap->drawBitmap(*pattern, px, py, combOp);
        }
    }

    if (imm) {
        return composeIntoPage(*bitmap, info);
    }
    pageSegments.push_back(std::move(bitmap));
    return true;
}

// Reads a custom Huffman table: ordinary lines from low up to high, then the lower-range,
// upper-range and optional out-of-band lines, then an end line. The table is stored only once
// buildCodeTable has sorted it and assigned its codes.
bool JBIG2Stream::readCodeTableSeg(unsigned int segNum)
{
    unsigned int flags;
    int low, high;
    if (!readUByte(&flags) || !readLong(&low) || !readLong(&high)) {
        error(errSyntaxError, currentPos(), "Unexpected EOF in JBIG2 stream");
        return false;
    }
    const bool hasOOB = flags & 1;
    // Both widths run from 1 to 8 bits. Flags of 0x42 give 2 bits for a prefix length and 5 for a
    // range length, so lengths up to 3 and 31.
    const unsigned int prefixBits = ((flags >> 1) & 7) + 1;
    const unsigned int rangeBits = ((flags >> 4) & 7) + 1;
    huffDecoder.reset();

    std::vector<JBIG2HuffmanLine> lines;
    auto charge = std::make_unique<JBIG2MemoryCharge>(&memoryBudget, 0);
    // The line array doubles from 8 lines, every growth paid for before it is made.
    const auto addLine = [&](int val, unsigned int prefixLen, unsigned int rangeLen) {
        if (lines.size() == lines.capacity()) {
            const size_t grown = lines.empty() ? 8 : 2 * lines.capacity();
            if (grown > maxCodeTableLines) {
                fputs("Bogus memory allocation size\n", stderr);
                error(errInternal, currentPos(), "Failed allocation when processing JBIG2 stream");
                return false;
            }
            if (!charge->add((grown - lines.capacity()) * sizeof(JBIG2HuffmanLine))) {
                return false;
            }
            lines.reserve(grown);
        }
        lines.push_back({val, prefixLen, rangeLen, 0});
        return true;
    };

    // Kept in 64 bits, since a step of up to 2^32 would overflow an int. With low 0, high 20 and
    // range lengths 4 and 2, the lines start at 0 and 16 and the loop ends at 20.
    long long rangeLow = low;
    while (rangeLow < high) {
        bool endOfData = false;
        const unsigned int prefixLen = huffDecoder.readBits(prefixBits, &endOfData);
        const unsigned int rangeLen = huffDecoder.readBits(rangeBits, &endOfData);
        // The loop otherwise runs until rangeLow reaches high, so data that run out have to stop
        // it here.
        if (endOfData) {
            return false;
        }
        if (rangeLen > 32) {
            error(errInternal, currentPos(), "Unexpected data in JBIG2 stream");
            return false;
        }
        if (!addLine(static_cast<int>(rangeLow), prefixLen, rangeLen)) {
            return false;
        }
        rangeLow += 1LL << rangeLen;
        if (rangeLow > INT_MAX) {
            return false;
        }
    }
    // The low - 1 just below would overflow an int.
    if (low == INT_MIN) {
        return false;
    }
    // The operands run left to right, which fixes the order in which the prefix lengths are read.
    // The lower-range line starts at low - 1 and counts down; the upper-range line counts up from
    // high.
    if (!addLine(low - 1, huffDecoder.readBits(prefixBits), jbig2HuffmanLOW) ||
        !addLine(high, huffDecoder.readBits(prefixBits), 32)) {
        return false;
    }
    if (hasOOB && !addLine(0, huffDecoder.readBits(prefixBits), jbig2HuffmanOOB)) {
        return false;
    }
    if (!addLine(0, 0, jbig2HuffmanEOT)) {
        return false;
    }
    // The count leaves out the end line, which buildCodeTable expects directly after the counted
    // lines.
    if (!JBIG2HuffmanReader::buildCodeTable(lines.data(), static_cast<unsigned int>(lines.size() - 1))) {
        return false;
    }
    pageSegments.push_back(std::make_unique<JBIG2CodeTable>(segNum, std::move(lines), std::move(charge)));
    return true;
}
