#ifndef CORVANE_RASTER_DADAZUXPATHSCANNER_H
#define CORVANE_RASTER_DADAZUXPATHSCANNER_H

#include <algorithm>
#include <climits>
#include <vector>

class DadazuBitmap;
class DadazuXPath;
struct DadazuXPathSeg;

// Sub-sample row (or column) `sub` (0..3) of pixel row (or column) v in anti-aliased scanner coordinates, kept
// within 32 bits for pixels far off the page.
inline int dadazuAACoord(int v, int sub)
{
    return static_cast<int>(std::clamp<long long>(4LL * v + sub, INT_MIN, INT_MAX));
}

// One crossing of a scanline: the columns x0..x1 that the outline touches, and its winding contribution.
struct DadazuIntersect
{
    int x0, x1;
    int count; // +1, -1 or 0
};

// The byte columns of the anti-aliasing buffer's rows outside which no bit is set, so that clearing them
// clears the whole buffer. Whoever sets bits elsewhere widens it; `whole` when nothing is known.
struct DadazuAABufExtent
{
    int begin = 0;
    int end = INT_MAX;

    static DadazuAABufExtent whole() { return {}; }
    void include(int b0, int b1)
    {
        if (b0 >= b1) {
            return;
        }
        if (begin >= end) {
            begin = b0;
            end = b1;
            return;
        }
        begin = std::min(begin, b0);
        end = std::max(end, b1);
    }
};

// Pixel columns first..last of a device row that may hold set sub-samples of the anti-aliasing buffer.
struct DadazuPixelStretch
{
    int first, last;
};

// The crossings of a path's segments with each scanline, from which fills draw spans, clips test pixels and
// spans, and anti-aliased rendering fills the 4 × 4 sub-sample buffer. A pixel the outline touches is inside.
// Immutable once built, so the clips of several saved states can share one.
class DadazuXPathScanner
{
public:
    // The crossings of all rows in one array, each row a slice of it sized by the number of segments that
    // reach the row. A rasteriser lends one to its fills, so that the pages' thousands of fills reuse the same
    // memory instead of faulting in fresh pages for each.
    struct Storage
    {
        std::vector<DadazuIntersect> intersections;
        // Row r's slice starts at lineStart[r]; it holds lineSize[r] crossings and has room up to
        // lineStart[r + 1].
        std::vector<int> lineStart;
        std::vector<int> lineSize;
    };

    // Crossings for the scanner rows clipYMin..clipYMax; the segments are in scanner coordinates (already
    // scaled by 4 for anti-aliasing). Non-finite geometry leaves the scanner empty. With `lent`, the crossings
    // are kept there, which must then outlive the scanner and serve no other one meanwhile.
    DadazuXPathScanner(const DadazuXPath &xPath, bool eoA, int clipYMin, int clipYMax, Storage *lent = nullptr);
    ~DadazuXPathScanner();
    DadazuXPathScanner(const DadazuXPathScanner &) = delete;
    DadazuXPathScanner &operator=(const DadazuXPathScanner &) = delete;

    // The box in scanner coordinates; an empty scanner gives xMin = yMin = 1, xMax = yMax = 0.
    void getBBox(int *xMinA, int *yMinA, int *xMaxA, int *yMaxA) const;
    // The box divided by 4 (truncating toward zero): pixels of an anti-aliased scanner.
    void getBBoxAA(int *xMinA, int *yMinA, int *xMaxA, int *yMaxA) const;
    bool isEmpty() const { return yMin > yMax; }

    bool test(int x, int y) const;
    // True when every column x0..x1 of row y is inside.
    bool testSpan(int x0, int x1, int y) const;

    // Clears aaBuf and sets the sub-samples of device row y (scanner rows 4y..4y+3) that are inside; returns
    // the pixel columns touched in x0..x1. `adjustVertLine` sets the partial end bytes of each span whole.
    void renderAALine(DadazuBitmap *aaBuf, int *x0, int *x1, int y, bool adjustVertLine = false) const;
    // The same for a buffer whose set bits all lie within `extent`, which is all that needs clearing; the
    // extent then becomes that of the bits set for row y. `stretches`, when given, receives the pixels of the
    // bytes each span set, in no particular order: no set bit lies outside them.
    void renderAALine(DadazuBitmap *aaBuf, int *x0, int *x1, int y, bool adjustVertLine, DadazuAABufExtent *extent,
                      std::vector<DadazuPixelStretch> *stretches = nullptr) const;
    // Clears the sub-samples of device row y within the pixel columns x0..x1 that lie outside the path.
    void clipAALine(DadazuBitmap *aaBuf, int *x0, int *x1, int y) const;

    // Crossings (rows spanned by segments, before merging) above which a scanner is refused as storage
    // exhaustion: a path with many segments each spanning many rows would otherwise take unbounded memory and
    // time. Far above what real pages need (a page-high outline crosses some ten thousand rows).
    static constexpr long long maxIntersections = 1LL << 25;

private:
    friend class DadazuXPathSpanIterator;

    // The crossings of one row, sorted by x0.
    struct Line
    {
        const DadazuIntersect *begin, *end;
    };

    bool computeBBox(const DadazuXPath &xPath, int clipYMin, int clipYMax);
    bool sizeLines(const DadazuXPath &xPath);
    bool computeIntersections(const DadazuXPath &xPath);
    struct RowCursor;
    void addCrossings(const DadazuXPathSeg &seg, const RowCursor &rows);
    bool inside(int count) const { return eo ? (count & 1) != 0 : count != 0; }
    // Rows outside yMin..yMax have no crossings.
    Line lineAt(long long y) const;

    bool eo;
    int xMin = 1, yMin = 1, xMax = 0, yMax = 0;
    Storage own;
    Storage *store = &own;
};

// Bit runs in one row of the one-bit anti-aliasing buffer (most significant bit first). Columns a..b - 1; the
// caller keeps 0 <= a and b <= the row's width in bits. `wholeEndBytes` sets the partial first and last bytes
// entirely.
void dadazuSetAABits(unsigned char *row, int a, int b, bool wholeEndBytes = false);
void dadazuClearAABits(unsigned char *row, int a, int b);

// The spans of one scanner row, left to right: runs of touched or inside columns.
class DadazuXPathSpanIterator
{
public:
    DadazuXPathSpanIterator(const DadazuXPathScanner &scanner, int y);
    bool nextSpan(int *x0, int *x1);

private:
    const DadazuIntersect *inter;
    const DadazuIntersect *interEnd;
    int interCount = 0;
    bool eo;
};

// Inline: anti-aliased rows walk four scanner rows each, and their state stays in registers.
inline DadazuXPathScanner::Line DadazuXPathScanner::lineAt(long long y) const
{
    if (y < yMin || y > yMax) {
        return {nullptr, nullptr};
    }
    const size_t r = static_cast<size_t>(y - yMin);
    const DadazuIntersect *first = store->intersections.data() + store->lineStart[r];
    return {first, first + store->lineSize[r]};
}

inline DadazuXPathSpanIterator::DadazuXPathSpanIterator(const DadazuXPathScanner &scanner, int y) : eo(scanner.eo)
{
    const DadazuXPathScanner::Line line = scanner.lineAt(y);
    inter = line.begin;
    interEnd = line.end;
}

inline bool DadazuXPathSpanIterator::nextSpan(int *x0, int *x1)
{
    if (inter == interEnd) {
        return false;
    }
    const int start = inter->x0;
    int end = inter->x1;
    interCount += inter->count;
    ++inter;
    // A span continues over crossings that touch it and over gaps that lie inside by the winding count.
    while (inter < interEnd && (inter->x0 <= end || (eo ? (interCount & 1) != 0 : interCount != 0))) {
        end = std::max(end, inter->x1);
        interCount += inter->count;
        ++inter;
    }
    *x0 = start;
    *x1 = end;
    return true;
}

#endif
