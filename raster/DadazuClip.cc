/*
 * Maintains a clip region as a rectangle with fractional edges plus a list of path scanners, and
 * tests pixels, spans and rectangles against it. Clipping only narrows: clipToRect moves edges
 * inwards, and clipToPath either reduces a rectangular path to clipToRect or adds a scanner. The
 * integer bounds are derived from the edges and have to be refreshed whenever an edge changes. For
 * anti-aliased drawing, clipAALine applies the left and right edges and then each scanner to a
 * buffer of sub-samples.
 */
#include "raster/DadazuClip.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/SaturatingCast.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuPath.h"
#include "raster/DadazuXPath.h"
#include "raster/DadazuXPathScanner.h"

namespace {

// A segment with both flags set counts as neither vertical nor horizontal, so it can never be a
// side in isRectangle.
bool isVertical(const DadazuXPathSeg &seg)
{
    return (seg.flags & (dadazuXPathHoriz | dadazuXPathVert)) == dadazuXPathVert;
}

bool isHorizontal(const DadazuXPathSeg &seg)
{
    return (seg.flags & (dadazuXPathHoriz | dadazuXPathVert)) == dadazuXPathHoriz;
}

// Four segments that outline an axis-parallel rectangle: two vertical ones over the same rows, two horizontal
// ones on their top and bottom rows reaching exactly from one to the other.
bool isRectangle(const DadazuXPathSeg *s, DadazuCoord *rx0, DadazuCoord *ry0, DadazuCoord *rx1, DadazuCoord *ry1)
{
    // Sides must alternate, starting with either kind. The outputs are written only on success.
    int v0, v1, h0, h1;
    if (isVertical(s[0]) && isHorizontal(s[1]) && isVertical(s[2]) && isHorizontal(s[3])) {
        v0 = 0, h0 = 1, v1 = 2, h1 = 3;
    } else if (isHorizontal(s[0]) && isVertical(s[1]) && isHorizontal(s[2]) && isVertical(s[3])) {
        h0 = 0, v0 = 1, h1 = 2, v1 = 3;
    } else {
        return false;
    }
    const DadazuXPathSeg &a = s[v0], &b = s[v1], &c = s[h0], &d = s[h1];
    // Infinite coordinates compare equal to each other and could pass the tests below.
    if (!dadazuIsFinite(a) || !dadazuIsFinite(b) || !dadazuIsFinite(c) || !dadazuIsFinite(d)) {
        return false;
    }
    // Compares y0 with y0, so two sides drawn in opposite directions match only if their segments
    // store the ends in the same order.
    if (a.y0 != b.y0 || a.y1 != b.y1) {
        return false;
    }
    if (!((c.y0 == a.y0 && d.y0 == a.y1) || (c.y0 == a.y1 && d.y0 == a.y0))) {
        return false;
    }
    const DadazuCoord lo = std::min(a.x0, b.x0);
    const DadazuCoord hi = std::max(a.x0, b.x0);
    // Each horizontal side may run either way but must span lo to hi exactly; one that falls short
    // or overshoots means the path is no plain rectangle.
    for (const DadazuXPathSeg *g : {&c, &d}) {
        if (std::min(g->x0, g->x1) != lo || std::max(g->x0, g->x1) != hi) {
            return false;
        }
    }
    *rx0 = lo;
    *rx1 = hi;
    *ry0 = a.y0;
    *ry1 = a.y1;
    return true;
}

} // namespace

DadazuClip::DadazuClip(bool antialiasA, DadazuCoord x0, DadazuCoord y0, DadazuCoord x1, DadazuCoord y1)
    : antialias(antialiasA)
{
    setRect(x0, y0, x1, y1);
}

// Each copy has its own list, so adding a path to one clip does not add it to the other.
DadazuClip::DadazuClip(const DadazuClip &other) = default;

DadazuClip::~DadazuClip() = default;

void DadazuClip::updateXMin()
{
    xMinI = saturatingFloor<int>(xMin);
}

// The right edge is exclusive: xMax = 10 gives last pixel 9, while 10.2 gives 10, because pixel 10
// is partly covered. With xMin rounded down, the integer bounds take in every pixel the rectangle
// touches.
void DadazuClip::updateXMax()
{
    xMaxI = saturatingCast<int>(std::ceil(xMax) - 1);
}

void DadazuClip::updateYMin()
{
    yMinI = saturatingFloor<int>(yMin);
}

void DadazuClip::updateYMax()
{
    yMaxI = saturatingCast<int>(std::ceil(yMax) - 1);
}

void DadazuClip::setRect(DadazuCoord x0, DadazuCoord y0, DadazuCoord x1, DadazuCoord y1)
{
    if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) {
        // No place on the page: nothing is inside.
        xMin = yMin = 0;
        // setEmpty counts down from the minimums, so they need real numbers first. A NaN would
        // stay NaN, and isEmpty would then find every comparison false.
        setEmpty();
        return;
    }
    xMin = std::min(x0, x1);
    xMax = std::max(x0, x1);
    yMin = std::min(y0, y1);
    yMax = std::max(y0, y1);
    updateXMin();
    updateXMax();
    updateYMin();
    updateYMax();
}

// Leaves max one below min, which isEmpty recognises. Clip paths stay in the list.
void DadazuClip::setEmpty()
{
    xMax = xMin - 1;
    yMax = yMin - 1;
    updateXMin();
    updateXMax();
    updateYMin();
    updateYMax();
}

// The scanners were built for the rows of the rectangle in force at the time, so they are dropped
// when a possibly larger one replaces it.
void DadazuClip::resetToRect(DadazuCoord x0, DadazuCoord y0, DadazuCoord x1, DadazuCoord y1)
{
    scanners.clear();
    setRect(x0, y0, x1, y1);
}

// Edges only move inwards, so an empty clip stays empty. Disjoint rectangles leave max below min:
// 0..10 clipped to 20..30 keeps xMax = 10 and raises xMin to 20.
DadazuResult DadazuClip::clipToRect(DadazuCoord x0, DadazuCoord y0, DadazuCoord x1, DadazuCoord y1)
{
    if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) {
        setEmpty();
        return dadazuOk;
    }
    const DadazuCoord xLo = std::min(x0, x1), xHi = std::max(x0, x1);
    const DadazuCoord yLo = std::min(y0, y1), yHi = std::max(y0, y1);
    if (xLo > xMin) {
        xMin = xLo;
        updateXMin();
    }
    if (xHi < xMax) {
        xMax = xHi;
        updateXMax();
    }
    if (yLo > yMin) {
        yMin = yLo;
        updateYMin();
    }
    if (yHi < yMax) {
        yMax = yHi;
        updateYMax();
    }
    return dadazuOk;
}

DadazuResult DadazuClip::clipToPath(const DadazuPath &path, const DadazuMatrix &matrix, DadazuCoord flatness, bool eo)
{
    DadazuXPath xPath(path, matrix, flatness, true);
    DadazuCoord rx0, ry0, rx1, ry1;
    // Has to be tested before aaScale, because clipToRect expects unscaled device coordinates. A
    // rectangle handled here needs no scanner, so testRect can still report it as all inside.
    if (xPath.getLength() == 4 && isRectangle(xPath.getSegs(), &rx0, &ry0, &rx1, &ry1)) {
        return clipToRect(rx0, ry0, rx1, ry1);
    }
    // A path without segments encloses nothing, so the clip becomes empty rather than staying as
    // it was.
    if (xPath.getLength() == 0) {
        setEmpty();
        return dadazuOk;
    }
    // The scanner is limited to the rows of the present rectangle. That is enough for later calls,
    // since clipToRect can only reduce them.
    int rowsMin = yMinI;
    int rowsMax = yMaxI;
    if (antialias) {
        xPath.aaScale();
        // 4 × yMinI must fit in 32 bits.
        if (yMinI < -536870912 || yMinI > 536870911) {
            // Returns before any scanner is added, so the clip is as it was before the call.
            return dadazuErrGeneric;
        }
        rowsMin = 4 * yMinI;
        rowsMax = dadazuAACoord(yMaxI, 3);
    }
    scanners.push_back(std::make_shared<DadazuXPathScanner>(xPath, eo, rowsMin, rowsMax));
    return dadazuOk;
}

DadazuClipResult DadazuClip::testRect(int x0, int y0, int x1, int y1) const
{
    // In double: x1 + 1 must not overflow.
    const DadazuCoord xEnd = static_cast<DadazuCoord>(x1) + 1;
    const DadazuCoord yEnd = static_cast<DadazuCoord>(y1) + 1;
    // Pixel x1 reaches up to x1 + 1, and touching edges do not overlap. With a clip of 10 to 20,
    // pixels 20..25 are outside, 19..25 partial, and 10..19 inside if no path is present.
    if (isEmpty() || xMin >= xEnd || xMax <= x0 || yMin >= yEnd || yMax <= y0) {
        return dadazuClipAllOutside;
    }
    if (xMin <= x0 && xEnd <= xMax && yMin <= y0 && yEnd <= yMax && scanners.empty()) {
        return dadazuClipAllInside;
    }
    return dadazuClipPartial;
}

DadazuClipResult DadazuClip::testSpan(int x0, int x1, int y) const
{
    const DadazuCoord xEnd = static_cast<DadazuCoord>(x1) + 1;
    const DadazuCoord yEnd = static_cast<DadazuCoord>(y) + 1;
    if (isEmpty() || xMin >= xEnd || xMax <= x0 || yMin >= yEnd || yMax <= y) {
        return dadazuClipAllOutside;
    }
    if (xMin > x0 || xMax < xEnd || yMin > y || yMax < yEnd) {
        return dadazuClipPartial;
    }
    // Reached only when the rectangle holds the whole span. A path that does not cover the span
    // makes the answer partial, never all outside.
    for (const auto &scanner : scanners) {
        const bool covered = antialias
                                 ? scanner->testSpan(dadazuAACoord(x0, 0), dadazuAACoord(x1, 3), dadazuAACoord(y, 0))
                                 : scanner->testSpan(x0, x1, y);
        if (!covered) {
            return dadazuClipPartial;
        }
    }
    return dadazuClipAllInside;
}

// Looks at the paths alone and is true when there are none; test checks the rectangle first.
bool DadazuClip::testClipPaths(int x, int y) const
{
    for (const auto &scanner : scanners) {
        const bool inside = antialias ? scanner->test(dadazuAACoord(x, 0), dadazuAACoord(y, 0)) : scanner->test(x, y);
        if (!inside) {
            return false;
        }
    }
    return true;
}

void DadazuClip::clipAALeftEdge(unsigned char *data, int rowSize, int rows, int width, int *x0,
                                bool adjustVertLine) const
{
    // The edge in sub-sample columns, four to a pixel, held to the buffer's width. xMin = 5.5
    // gives column 22.
    const long long xx0 = std::min<long long>(width, saturatingFloor<int>(4 * xMin));
    const long long from = 4LL * *x0;
    // The range already starts at or after the edge, so the buffer and x0 stay as they are.
    if (from >= xx0) {
        return;
    }
    // Whole bytes from the one holding the range's first column, then the part of the byte holding xx0 that
    // lies before it.
    const long long firstByte = std::max(from >> 3, 0LL);
    const long long edgeByte = xx0 >> 3;
    for (int i = 0; i < rows; ++i) {
        unsigned char *row = data + static_cast<std::ptrdiff_t>(i) * rowSize;
        for (long long b = firstByte; b < edgeByte; ++b) {
            row[b] = 0;
        }
        // The leftmost column is the high bit. For column 22 the mask is 0xff >> 6, which keeps
        // columns 22 and 23 of byte 2. At a multiple of 8 there is no part byte, and when xx0
        // equals the width this also avoids writing past the row. With adjustVertLine the part
        // byte is left whole.
        if (!adjustVertLine && edgeByte >= 0 && (xx0 & 7) != 0) {
            row[edgeByte] &= static_cast<unsigned char>(0xff >> (xx0 & 7));
        }
    }
    *x0 = saturatingFloor<int>(xMin);
}

void DadazuClip::clipAARightEdge(unsigned char *data, int rowSize, int rows, int width, int *x1) const
{
    const long long xx1 = saturatingFloor<int>(4 * xMax);
    // The column holding xMax is kept. With xMax = 5.5 and x1 = 9, columns 23 to 39 are cleared
    // and x1 becomes 5; a negative xMax clears from column 0.
    const long long start = xx1 < 0 ? 0 : xx1 + 1;
    const long long end = 4LL * *x1 + 4;
    if (start >= end) {
        return;
    }
    const long long clearEnd = std::min<long long>(end, width);
    if (start < clearEnd) {
        for (int i = 0; i < rows; ++i) {
            dadazuClearAABits(data + static_cast<std::ptrdiff_t>(i) * rowSize, static_cast<int>(start),
                              static_cast<int>(clearEnd));
        }
    }
    *x1 = saturatingFloor<int>(xMax);
}

// The rectangle's left and right edges come first, so the scanners get an already narrowed range.
// The top and bottom edges are not applied here: y is only passed on to the scanners. A reversed
// range such as 7..3 ends as 3..3.
void DadazuClip::clipAALine(DadazuBitmap *aaBuf, int *x0, int *x1, int y, bool adjustVertLine) const
{
    unsigned char *data = aaBuf->getDataPtr();
    // Without buffer memory the range is left unchanged.
    if (!data) {
        return;
    }
    const int rowSize = aaBuf->getRowSize();
    const int rows = std::min(aaBuf->getHeight(), 4);
    const int width = aaBuf->getWidth();
    clipAALeftEdge(data, rowSize, rows, width, x0, adjustVertLine);
    if (!adjustVertLine) {
        clipAARightEdge(data, rowSize, rows, width, x1);
    }
    for (const auto &scanner : scanners) {
        scanner->clipAALine(aaBuf, x0, x1, y);
    }
    // A range the drawing loop can walk: x0 <= x1, both at least 0 and within the buffer's bytes (two pixels
    // a byte).
    if (*x1 < *x0 || std::min(*x0, *x1) < 0) {
        *x0 = std::max(0, std::min(*x0, *x1));
    }
    // Moves a pixel beyond the row into its last byte, keeping it odd or even: with 10 bytes a
    // row, 25 becomes 19.
    auto limit = [rowSize](int *x) {
        if (*x / 2 >= rowSize) {
            *x = 2 * rowSize - 2 + (*x & 1);
        }
    };
    limit(x0);
    *x1 = std::max(*x1, *x0);
    limit(x1);
}
