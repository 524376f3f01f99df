#include "raster/DadazuXPathScanner.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/SaturatingCast.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuXPath.h"

namespace {

// Columns are kept within ±2^30 so that x + 1 and the spans derived from them never overflow; the clamp
// touches only coordinates a billion pixels off the page, and keeps their order.
constexpr int maxColumn = 1 << 30;

int scanColumn(DadazuCoord x)
{
    return std::clamp(saturatingFloor<int>(x), -maxColumn, maxColumn);
}

// Rows seldom hold more than a handful of crossings, mostly in order already: insertion sort without a call
// for them, a full sort for the rare long row. Ties are broken by x1 and count so the order is reproducible.
void sortLine(DadazuIntersect *first, DadazuIntersect *last)
{
    auto less = [](const DadazuIntersect &a, const DadazuIntersect &b) {
        return a.x0 != b.x0 ? a.x0 < b.x0 : a.x1 != b.x1 ? a.x1 < b.x1 : a.count < b.count;
    };
    if (last - first > 16) {
        std::sort(first, last, less);
        return;
    }
    for (DadazuIntersect *i = first + 1; i < last; ++i) {
        const DadazuIntersect v = *i;
        DadazuIntersect *j = i;
        for (; j > first && less(v, j[-1]); --j) {
            *j = j[-1];
        }
        *j = v;
    }
}

// n zeros in v, in one clear: a fill's rows are a few dozen, and an element loop costs more than the scan.
void zeroInts(std::vector<int> &v, size_t n)
{
    v.resize(n);
    std::memset(v.data(), 0, n * sizeof(int));
}

} // namespace

void dadazuSetAABits(unsigned char *row, int a, int b, bool wholeEndBytes)
{
    if (a >= b) {
        return;
    }
    const int ba = a >> 3;
    const int bb = (b - 1) >> 3;
    const unsigned char ma = wholeEndBytes ? 0xff : static_cast<unsigned char>(0xff >> (a & 7));
    const unsigned char mb = wholeEndBytes ? 0xff : static_cast<unsigned char>(0xff << (7 - ((b - 1) & 7)));
    if (ba == bb) {
        row[ba] |= ma & mb;
        return;
    }
    row[ba] |= ma;
    std::memset(row + ba + 1, 0xff, static_cast<size_t>(bb - ba - 1));
    row[bb] |= mb;
}

void dadazuClearAABits(unsigned char *row, int a, int b)
{
    if (a >= b) {
        return;
    }
    const int ba = a >> 3;
    const int bb = (b - 1) >> 3;
    const auto ma = static_cast<unsigned char>(0xff >> (a & 7));
    const auto mb = static_cast<unsigned char>(0xff << (7 - ((b - 1) & 7)));
    if (ba == bb) {
        row[ba] &= static_cast<unsigned char>(~(ma & mb));
        return;
    }
    row[ba] &= static_cast<unsigned char>(~ma);
    std::memset(row + ba + 1, 0, static_cast<size_t>(bb - ba - 1));
    row[bb] &= static_cast<unsigned char>(~mb);
}

DadazuXPathScanner::DadazuXPathScanner(const DadazuXPath &xPath, bool eoA, int clipYMin, int clipYMax, Storage *lent)
    : eo(eoA), store(lent ? lent : &own)
{
    if (clipYMax < clipYMin || xPath.getLength() == 0) {
        return;
    }
    bool ok = false;
    try {
        ok = computeBBox(xPath, clipYMin, clipYMax) && computeIntersections(xPath);
    } catch (const std::bad_alloc &) {
        std::fputs("Out of memory\n", stderr);
    }
    if (!ok) {
        xMin = yMin = 1;
        xMax = yMax = 0;
        // What a refused path took is given back, unless it was lent.
        own = Storage();
    }
}

DadazuXPathScanner::~DadazuXPathScanner() = default;

bool DadazuXPathScanner::computeBBox(const DadazuXPath &xPath, int clipYMin, int clipYMax)
{
    const DadazuXPathSeg *segs = xPath.getSegs();
    const int n = xPath.getLength();
    const DadazuCoord rowsEnd = static_cast<DadazuCoord>(clipYMax) + 1;
    bool any = false;
    DadazuCoord bxMin = 0, byMin = 0, bxMax = 0, byMax = 0;
    for (int i = 0; i < n; ++i) {
        const DadazuXPathSeg &seg = segs[i];
        if (seg.y0 >= rowsEnd || seg.y1 < clipYMin) {
            continue;
        }
        // NaN or infinite ends (from overflowing arithmetic in the file's numbers) have no place on the page:
        // the path is treated as lying outside.
        if (!dadazuIsFinite(seg)) {
            return false;
        }
        const DadazuCoord sxMin = std::min(seg.x0, seg.x1);
        const DadazuCoord sxMax = std::max(seg.x0, seg.x1);
        if (!any) {
            bxMin = sxMin;
            bxMax = sxMax;
            byMin = seg.y0;
            byMax = seg.y1;
            any = true;
            continue;
        }
        bxMin = std::min(bxMin, sxMin);
        bxMax = std::max(bxMax, sxMax);
        byMin = std::min(byMin, seg.y0);
        byMax = std::max(byMax, seg.y1);
    }
    if (!any) {
        return false;
    }
    xMin = scanColumn(bxMin);
    xMax = scanColumn(bxMax);
    yMin = std::max(saturatingFloor<int>(byMin), clipYMin);
    yMax = std::min(saturatingFloor<int>(byMax), clipYMax);
    if (yMin > yMax) {
        return false;
    }
    return true;
}

// Merges into the row's last crossing when they overlap or touch, else appends. The row's room was counted
// from the same rows each segment reaches, so it never runs out; the test only keeps a miscount harmless.
// The rows' arrays are looked up once per path, not through the storage for every crossing.
struct DadazuXPathScanner::RowCursor
{
    DadazuIntersect *intersections;
    const int *start;
    int *size;

    void add(size_t row, int x0, int x1, int count) const
    {
        DadazuIntersect *line = intersections + start[row];
        int n = size[row];
        if (n > 0) {
            DadazuIntersect &last = line[n - 1];
            if (last.x1 + 1 >= x0 && x1 + 1 >= last.x0) {
                last.x0 = std::min(last.x0, x0);
                last.x1 = std::max(last.x1, x1);
                last.count += count;
                return;
            }
        }
        if (n < start[row + 1] - start[row]) {
            line[n] = {x0, x1, count};
            size[row] = n + 1;
        }
    }
};

// Every row a segment spans is one crossing before merging: their sum bounds both the memory and the work of
// the scan, and is known before anything is stored. Per row it gives the room the row's slice needs.
bool DadazuXPathScanner::sizeLines(const DadazuXPath &xPath)
{
    const DadazuXPathSeg *segs = xPath.getSegs();
    const int n = xPath.getLength();
    const size_t rows = static_cast<size_t>(yMax - yMin) + 1;
    const DadazuCoord rowsEnd = static_cast<DadazuCoord>(yMax) + 1;
    // First the change of the number of segments from row to row, then their running sum.
    std::vector<int> &start = store->lineStart;
    zeroInts(start, rows + 1);
    long long total = 0;
    for (int i = 0; i < n; ++i) {
        const DadazuXPathSeg &seg = segs[i];
        if (seg.y0 >= rowsEnd || seg.y1 < yMin) {
            continue;
        }
        const int first = std::max(saturatingFloor<int>(seg.y0), yMin);
        const int last = std::min(saturatingFloor<int>(seg.y1), yMax);
        total += static_cast<long long>(last) - first + 1;
        if (total > maxIntersections) {
            std::fputs("Bogus memory allocation size\n", stderr);
            return false;
        }
        ++start[static_cast<size_t>(first - yMin)];
        --start[static_cast<size_t>(last - yMin) + 1];
    }
    int segments = 0, offset = 0;
    for (size_t r = 0; r < rows; ++r) {
        segments += start[r];
        start[r] = offset;
        offset += segments;
    }
    start[rows] = offset;
    zeroInts(store->lineSize, rows);
    // Only grown: a lent array keeps what earlier fills needed, and slots are written before they are read.
    if (store->intersections.size() < static_cast<size_t>(offset)) {
        store->intersections.resize(static_cast<size_t>(offset));
    }
    return true;
}

void DadazuXPathScanner::addCrossings(const DadazuXPathSeg &seg, const RowCursor &rows)
{
    const int y0 = saturatingFloor<int>(seg.y0);
    const int y1 = saturatingFloor<int>(seg.y1);
    if ((seg.flags & dadazuXPathHoriz) || y0 == y1) {
        // Within one row: the outline touches the columns it passes but does not cross the row's top edge.
        const int xa = scanColumn(seg.x0);
        const int xb = scanColumn(seg.x1);
        rows.add(static_cast<size_t>(y1 - yMin), std::min(xa, xb), std::max(xa, xb), 0);
        return;
    }
    const int count = (seg.flags & dadazuXPathFlip) ? 1 : -1;
    const int first = std::max(y0, yMin);
    const int last = std::min(y1, yMax);
    size_t row = static_cast<size_t>(first - yMin);
    if (seg.flags & dadazuXPathVert) {
        const int x = scanColumn(seg.x0);
        for (int y = first; y <= last; ++y, ++row) {
            rows.add(row, x, x, y > y0 ? count : 0);
        }
        return;
    }
    // The columns of a row run from the segment's x at the row's top edge to its x at the next row's top edge,
    // each clamped to the segment's own x range.
    const DadazuCoord segXMin = std::min(seg.x0, seg.x1);
    const DadazuCoord segXMax = std::max(seg.x0, seg.x1);
    auto crossRows = [&](auto column) {
        auto xAt = [&](int edge) {
            const DadazuCoord x = seg.x0 + (static_cast<DadazuCoord>(edge) - seg.y0) * seg.dxdy;
            return column(std::max(segXMin, std::min(segXMax, x)));
        };
        int xa = first == y0 ? column(seg.x0) : xAt(first);
        // The columns of a batch of rows first, in a loop of independent arithmetic the compiler can vectorise,
        // then the crossings, whose merging depends on what the row holds.
        constexpr int batch = 32;
        int edges[batch];
        for (int y = first; y <= last;) {
            const int m = std::min(batch, last - y + 1);
            for (int k = 0; k < m; ++k) {
                edges[k] = xAt(y + 1 + k);
            }
            for (int k = 0; k < m; ++k, ++y, ++row) {
                const int xb = edges[k];
                rows.add(row, std::min(xa, xb), std::max(xa, xb), y > y0 ? count : 0);
                xa = xb;
            }
        }
    };
    if (segXMin > -maxColumn && segXMax < maxColumn) {
        // Every x of the segment is a column already: it is floored without the checks for far-off ones.
        crossRows([](DadazuCoord x) {
            const int t = static_cast<int>(x);
            return x < t ? t - 1 : t;
        });
    } else {
        crossRows(scanColumn);
    }
}

bool DadazuXPathScanner::computeIntersections(const DadazuXPath &xPath)
{
    const long long rows = static_cast<long long>(yMax) - yMin + 1;
    if (rows > maxIntersections) {
        std::fputs("Bogus memory allocation size\n", stderr);
        return false;
    }
    if (!sizeLines(xPath)) {
        return false;
    }
    const DadazuXPathSeg *segs = xPath.getSegs();
    const DadazuCoord rowsEnd = static_cast<DadazuCoord>(yMax) + 1;
    const RowCursor cursor{store->intersections.data(), store->lineStart.data(), store->lineSize.data()};
    for (int i = 0, n = xPath.getLength(); i < n; ++i) {
        if (segs[i].y0 < rowsEnd && segs[i].y1 >= yMin) {
            addCrossings(segs[i], cursor);
        }
    }
    for (size_t r = 0; r < static_cast<size_t>(rows); ++r) {
        const int n = cursor.size[r];
        if (n > 1) {
            DadazuIntersect *first = cursor.intersections + cursor.start[r];
            sortLine(first, first + n);
        }
    }
    return true;
}

void DadazuXPathScanner::getBBox(int *xMinA, int *yMinA, int *xMaxA, int *yMaxA) const
{
    *xMinA = xMin;
    *yMinA = yMin;
    *xMaxA = xMax;
    *yMaxA = yMax;
}

void DadazuXPathScanner::getBBoxAA(int *xMinA, int *yMinA, int *xMaxA, int *yMaxA) const
{
    *xMinA = xMin / 4;
    *yMinA = yMin / 4;
    *xMaxA = xMax / 4;
    *yMaxA = yMax / 4;
}

bool DadazuXPathScanner::test(int x, int y) const
{
    if (y < yMin || y > yMax) {
        return false;
    }
    const Line line = lineAt(y);
    int count = 0;
    for (const DadazuIntersect *inter = line.begin; inter < line.end; ++inter) {
        if (inter->x0 > x) {
            break;
        }
        if (inter->x1 >= x) {
            return true;
        }
        count += inter->count;
    }
    return inside(count);
}

bool DadazuXPathScanner::testSpan(int x0, int x1, int y) const
{
    if (y < yMin || y > yMax) {
        return false;
    }
    const Line line = lineAt(y);
    const DadazuIntersect *inter = line.begin;
    const DadazuIntersect *end = line.end;
    int count = 0;
    for (; inter < end && inter->x1 < x0; ++inter) {
        count += inter->count;
    }
    // Columns before `covered` are known to be inside; each gap up to the next crossing must be inside by the
    // winding count.
    long long covered = x0;
    while (covered <= x1) {
        if (inter == end) {
            return false;
        }
        if (inter->x0 > covered && !inside(count)) {
            return false;
        }
        covered = std::max<long long>(covered, static_cast<long long>(inter->x1) + 1);
        count += inter->count;
        ++inter;
    }
    return true;
}

void DadazuXPathScanner::renderAALine(DadazuBitmap *aaBuf, int *x0, int *x1, int y, bool adjustVertLine) const
{
    DadazuAABufExtent extent = DadazuAABufExtent::whole();
    renderAALine(aaBuf, x0, x1, y, adjustVertLine, &extent);
}

void DadazuXPathScanner::renderAALine(DadazuBitmap *aaBuf, int *x0, int *x1, int y, bool adjustVertLine,
                                      DadazuAABufExtent *extent, std::vector<DadazuPixelStretch> *stretches) const
{
    if (stretches) {
        stretches->clear();
    }
    unsigned char *data = aaBuf->getDataPtr();
    const int rows = std::min(aaBuf->getHeight(), 4);
    *x0 = *x1 = 0;
    if (!data || rows < 1) {
        return;
    }
    const int width = aaBuf->getWidth();
    const int rowSize = aaBuf->getRowSize();
    // A fill's rows mostly cover a small part of the page's width: clearing only where the previous row left
    // bits saves writing the whole buffer for each of them.
    const int clearBegin = std::max(extent->begin, 0);
    const int clearEnd = std::min(extent->end, std::abs(rowSize));
    DadazuAABufExtent set{0, 0};
    int xxMin = INT_MAX;
    int xxMax = INT_MIN;
    for (int i = 0; i < rows; ++i) {
        unsigned char *row = data + static_cast<std::ptrdiff_t>(i) * rowSize;
        if (clearBegin < clearEnd) {
            std::memset(row + clearBegin, 0, static_cast<size_t>(clearEnd - clearBegin));
        }
        const long long yy = 4LL * y + i;
        if (yy < yMin || yy > yMax) {
            continue;
        }
        DadazuXPathSpanIterator spans(*this, static_cast<int>(yy));
        int sx0, sx1;
        while (spans.nextSpan(&sx0, &sx1)) {
            const int start = std::max(sx0, 0);
            const int end = std::min(sx1 + 1, width);
            xxMin = std::min(xxMin, start);
            xxMax = std::max(xxMax, end);
            dadazuSetAABits(row, start, end, adjustVertLine);
            if (start < end) {
                const int byte0 = start >> 3, byte1 = (end - 1) >> 3;
                set.include(byte0, byte1 + 1);
                if (stretches) {
                    // Two pixels a byte.
                    stretches->push_back({2 * byte0, 2 * byte1 + 1});
                }
            }
        }
    }
    *extent = set;
    if (xxMax == INT_MIN) {
        return;
    }
    *x0 = std::min(xxMin, xxMax) / 4;
    *x1 = xxMax < 1 ? 0 : (xxMax - 1) / 4;
}

void DadazuXPathScanner::clipAALine(DadazuBitmap *aaBuf, int *x0, int *x1, int y) const
{
    unsigned char *data = aaBuf->getDataPtr();
    const int rows = std::min(aaBuf->getHeight(), 4);
    if (!data) {
        return;
    }
    const long long width = aaBuf->getWidth();
    const int rowSize = aaBuf->getRowSize();
    // Within the buffer from here on: 0 <= a, b <= width.
    auto clear = [width](unsigned char *row, long long a, long long b) {
        a = std::max(a, 0LL);
        b = std::min(b, width);
        if (a < b) {
            dadazuClearAABits(row, static_cast<int>(a), static_cast<int>(b));
        }
    };
    const long long xxBegin = 4LL * *x0;
    const long long xxEnd = 4LL * *x1 + 4;
    for (int i = 0; i < rows; ++i) {
        unsigned char *row = data + static_cast<std::ptrdiff_t>(i) * rowSize;
        const long long yy = 4LL * y + i;
        if (yy < yMin || yy > yMax) {
            clear(row, xxBegin, xxEnd);
            continue;
        }
        long long xx = xxBegin;
        DadazuXPathSpanIterator spans(*this, static_cast<int>(yy));
        int sx0, sx1;
        while (xx < xxEnd && spans.nextSpan(&sx0, &sx1)) {
            clear(row, xx, sx0);
            xx = std::max(xx, static_cast<long long>(sx1) + 1);
        }
        clear(row, xx, xxEnd);
    }
}
