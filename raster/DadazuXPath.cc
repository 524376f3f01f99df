/*
 * Turns a path into flat device-space line segments that a scanner can walk row by row. The
 * constructor does the work in a fixed order: it maps the points through the matrix, snaps them if
 * the path carries hints, then follows the flags to emit lines, flattened cubics and closing
 * segments. Each segment passes through one append step that orders its ends by y and grows the
 * shared array. Running out of memory for that array empties the result and stops further work, so
 * a reader finds no segments rather than some of them. Scaling for anti-aliasing is a separate
 * step on the finished segments.
 */
#include "raster/DadazuXPath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/SaturatingCast.h"
#include "base/gmem.h"
#include "raster/DadazuPath.h"

namespace {

// Hints come from the path's builder; indices are checked all the same so that a bad one cannot reach past the
// points.
bool resolveHint(const DadazuPathHint &hint, const DadazuPathPoint *pts, int nPoints, bool adjustLines, int linePosI,
                 DadazuXPathAdjust *adj)
{
    // A control index names the edge from that point to the next one, so the last point cannot be
    // used: a + 1 and b + 1 are read below.
    if (hint.ctrl0 < 0 || hint.ctrl0 >= nPoints - 1 || hint.ctrl1 < 0 || hint.ctrl1 >= nPoints - 1) {
        return false;
    }
    const int a = hint.ctrl0, b = hint.ctrl1;
    DadazuCoord adj0, adj1;
    // Both edges must run exactly along the same axis after the transform; under a rotation or
    // skew the hint fails, and with it all of the path's hints.
    if (pts[a].x == pts[a + 1].x && pts[b].x == pts[b + 1].x) {
        adj->vert = true;
        adj0 = pts[a].x;
        adj1 = pts[b].x;
    } else if (pts[a].y == pts[a + 1].y && pts[b].y == pts[b + 1].y) {
        adj->vert = false;
        adj0 = pts[a].y;
        adj1 = pts[b].y;
    } else {
        return false;
    }
    const DadazuCoord lo = std::min(adj0, adj1);
    const DadazuCoord hi = std::max(adj0, adj1);
    const DadazuCoord mid = (adj0 + adj1) * 0.5;
    adj->x0a = lo - 0.01;
    adj->x0b = lo + 0.01;
    adj->xma = mid - 0.01;
    adj->xmb = mid + 0.01;
    adj->x1a = hi - 0.01;
    adj->x1b = hi + 0.01;
    // Both edges round to the nearest pixel boundary: 10.3 and 12.6 become 10 and 13.
    const int x0 = saturatingFloor<int>(lo + 0.5);
    const int x1 = saturatingFloor<int>(hi + 0.5);
    adj->x0 = x0;
    adj->x1 = x1;
    // A shape narrower than a pixel may round to zero width, as 10.2 and 10.4 both give 10; it is
    // widened to one pixel, at linePosI if the caller asked for that.
    if (x0 == x1) {
        if (adjustLines) {
            adj->x0 = linePosI;
        }
        adj->x1 = adj->x0 + 1;
    }
    // The high edge stays just short of the boundary, since the scanner floors x and counts the
    // column touched: 13 would also mark column 13, while 12.99 ends in column 12.
    adj->x1 -= 0.01;
    adj->xm = (adj->x0 + adj->x1) * 0.5;
    // Clamping here lets applyHint() index the points without checks; a range that ends up
    // reversed moves nothing.
    adj->firstPt = std::max(hint.firstPt, 0);
    adj->lastPt = std::min(hint.lastPt, nPoints - 1);
    return true;
}

// Moves only points lying within 0.01 of an edge or of the middle, leaving others in the range
// alone. Where the windows overlap in a very thin shape, the low edge wins.
void applyHint(const DadazuXPathAdjust &adj, DadazuPathPoint *pts)
{
    for (int i = adj.firstPt; i <= adj.lastPt; ++i) {
        DadazuCoord &v = adj.vert ? pts[i].x : pts[i].y;
        if (v > adj.x0a && v < adj.x0b) {
            v = adj.x0;
        } else if (v > adj.xma && v < adj.xmb) {
            v = adj.xm;
        } else if (v > adj.x1a && v < adj.x1b) {
            v = adj.x1;
        }
    }
}

} // namespace

bool dadazuIsFinite(const DadazuXPathSeg &seg)
{
    return std::isfinite(seg.x0) && std::isfinite(seg.y0) && std::isfinite(seg.x1) && std::isfinite(seg.y1);
}

DadazuXPath::DadazuXPath(const DadazuPath &path, const DadazuMatrix &matrix, DadazuCoord flatness, bool closeSubpaths,
                         bool adjustLines, int linePosI, DadazuCurveScratch *scratch)
    : curveData(scratch)
{
    const int n = path.getLength();
    if (n == 0) {
        return;
    }
    // Most paths are a few points (rectangles, triangles of a mesh, a glyph's stroke): their device points stay
    // on the stack, sparing a heap round trip per fill.
    constexpr int localPoints = 16;
    DadazuPathPoint local[localPoints];
    DadazuPathPoint *points = local;
    if (n > localPoints) {
        points = static_cast<DadazuPathPoint *>(checkedAllocArray(n, sizeof(DadazuPathPoint)));
        if (!points) {
            return;
        }
    }
    const DadazuPathPoint *src = path.getPoints();
    for (int i = 0; i < n; ++i) {
        points[i].x = matrix[0] * src[i].x + matrix[2] * src[i].y + matrix[4];
        points[i].y = matrix[1] * src[i].x + matrix[3] * src[i].y + matrix[5];
    }
    if (path.getHintsLength() > 0) {
        adjustPoints(path, points, adjustLines, linePosI);
    }
    // Room for one segment and one closing segment per point covers a path of lines without
    // regrowth; curves may need more, which addSegment() obtains as it goes.
    if (grow(2 * n)) {
        addSegments(path, points, flatness, closeSubpaths);
    }
    if (points != local) {
        std::free(points);
    }
}

DadazuXPath::~DadazuXPath()
{
    std::free(segs);
}

void DadazuXPath::adjustPoints(const DadazuPath &path, DadazuPathPoint *points, bool adjustLines, int linePosI)
{
    const int nHints = path.getHintsLength();
    auto *adjusts = static_cast<DadazuXPathAdjust *>(checkedAllocArray(nHints, sizeof(DadazuXPathAdjust)));
    // Without memory for the hints the path is still built, only unadjusted.
    if (!adjusts) {
        return;
    }
    const DadazuPathHint *hints = path.getHints();
    const int n = path.getLength();
    bool allResolved = true;
    // Every hint is resolved before any point moves, so that each takes its edges from the
    // unadjusted coordinates.
    for (int i = 0; i < nHints && allResolved; ++i) {
        allResolved = resolveHint(hints[i], points, n, adjustLines, linePosI, &adjusts[i]);
    }
    // One hint that does not fit means the hints do not describe this path: none is applied.
    if (allResolved) {
        for (int i = 0; i < nHints; ++i) {
            applyHint(adjusts[i], points);
        }
    }
    std::free(adjusts);
}

void DadazuXPath::addSegments(const DadazuPath &path, const DadazuPathPoint *points, DadazuCoord flatness,
                              bool closeSubpaths)
{
    const int n = path.getLength();
    const unsigned char *flags = path.getFlags();
    DadazuPathPoint cur{0, 0};
    DadazuPathPoint start{0, 0};
    for (int i = 0; i < n && !failed; ++i) {
        if (flags[i] & dadazuPathFirst) {
            cur = start = points[i];
        } else if (flags[i] & dadazuPathCurve) {
            // A curve takes three points: two controls and its end. One cut short by the end of
            // the path is dropped.
            if (i + 2 >= n) {
                break;
            }
            addCurve(cur.x, cur.y, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, points[i + 2].x,
                     points[i + 2].y, flatness);
            // From here i is the curve's end point, so the test for the subpath's last point below
            // reads that point's flags, not those of the first control.
            i += 2;
            cur = points[i];
        } else {
            addSegment(cur.x, cur.y, points[i].x, points[i].y);
            cur = points[i];
        }
        if ((flags[i] & dadazuPathLast) && closeSubpaths && (cur.x != start.x || cur.y != start.y)) {
            addSegment(cur.x, cur.y, start.x, start.y);
        }
    }
}

bool DadazuXPath::grow(int nSegs)
{
    if (nSegs <= size - length) {
        return true;
    }
    // Doubling keeps the number of reallocations low: from empty, a request for 40 segments goes
    // from 32 to 64.
    int newSize = size > 0 ? size : 32;
    const int needed = length + nSegs;
    while (newSize < needed) {
        // Past the point where doubling overflows, the byte count is refused by the allocation anyway.
        newSize = newSize > (1 << 29) ? needed : newSize * 2;
    }
    segs = static_cast<DadazuXPathSeg *>(reallocArrayChecked(segs, newSize, sizeof(DadazuXPathSeg), true));
    if (!segs) {
        fail();
        return false;
    }
    size = newSize;
    return true;
}

// Resets the length together with the array, so that getLength() never promises segments behind a
// null pointer. The failed flag then makes addSegment() return at once and ends the loops over
// points and curve sections.
void DadazuXPath::fail()
{
    std::free(segs);
    segs = nullptr;
    length = size = 0;
    failed = true;
}

void DadazuXPath::addSegment(DadazuCoord x0, DadazuCoord y0, DadazuCoord x1, DadazuCoord y1)
{
    if (failed || !grow(1)) {
        return;
    }
    DadazuXPathSeg &seg = segs[length++];
    seg.x0 = x0;
    seg.y0 = y0;
    seg.x1 = x1;
    seg.y1 = y1;
    seg.flags = 0;
    if (y0 == y1) {
        seg.dxdy = 0;
        seg.flags |= dadazuXPathHoriz;
        // A segment of no length carries both flags.
        if (x0 == x1) {
            seg.flags |= dadazuXPathVert;
        }
    } else {
        if (x0 == x1) {
            seg.dxdy = 0;
            seg.flags |= dadazuXPathVert;
        } else {
            seg.dxdy = (x1 - x0) / (y1 - y0);
        }
        // The slope computed above survives the swap, as both differences change sign: (0, 4) to
        // (2, 0) gives 2 / -4, and (2, 0) to (0, 4) gives -2 / 4. The flip flag preserves the
        // direction, from which the scanner takes the sign of its winding count.
        if (y0 > y1) {
            std::swap(seg.x0, seg.x1);
            std::swap(seg.y0, seg.y1);
            seg.flags |= dadazuXPathFlip;
        }
    }
}

// Adaptive midpoint subdivision over a fixed array: no recursion, and the split points at halves of the index
// range bound the result to maxCurvePieces segments.
void DadazuXPath::addCurve(DadazuCoord x0, DadazuCoord y0, DadazuCoord x1, DadazuCoord y1, DadazuCoord x2,
                           DadazuCoord y2, DadazuCoord x3, DadazuCoord y3, DadazuCoord flatness)
{
    // Scratch is allocated at the first curve only, and then serves the path's later curves too,
    // as begin() starts afresh.
    if (!curveData) {
        // Every entry is written before it is read: no need to clear 53 KB.
        ownCurveData = std::make_unique_for_overwrite<DadazuCurveScratch>();
        curveData = ownCurveData.get();
    }
    DadazuCurveScratch &c = *curveData;
    const DadazuCoord flatness2 = flatness * flatness;
    c.begin(x0, y0, x1, y1, x2, y2, x3, y3);
    int p1 = 0;
    // Sections are handled from left to right, and a split leaves p1 in place to be tested again
    // as the left half, so segments come out in path order.
    while (p1 < maxCurvePieces && !failed) {
        const int p2 = c.next[p1];
        const DadazuCoord xl0 = c.cx[p1][0], yl0 = c.cy[p1][0];
        const DadazuCoord xr3 = c.cx[p2][0], yr3 = c.cy[p2][0];
        const DadazuCoord mx = (xl0 + xr3) * 0.5;
        const DadazuCoord my = (yl0 + yr3) * 0.5;
        const DadazuCoord d1 = (c.cx[p1][1] - mx) * (c.cx[p1][1] - mx) + (c.cy[p1][1] - my) * (c.cy[p1][1] - my);
        const DadazuCoord d2 = (c.cx[p1][2] - mx) * (c.cx[p1][2] - mx) + (c.cy[p1][2] - my) * (c.cy[p1][2] - my);
        // A section is flat once both control points lie within flatness of the chord's midpoint,
        // compared as squares to avoid roots. Even a straight cubic is therefore split: with x at
        // 0, 2, 4, 6 and flatness 0.1 the distance 1 halves four times to 0.0625, giving 16
        // segments. Neighbouring indices have no middle left, which also ends the splitting when
        // NaN makes the comparisons fail.
        if (p2 - p1 == 1 || (d1 <= flatness2 && d2 <= flatness2)) {
            addSegment(xl0, yl0, xr3, yr3);
            p1 = p2;
        } else {
            c.split(p1);
        }
    }
}

void DadazuCurveScratch::begin(DadazuCoord x0, DadazuCoord y0, DadazuCoord x1, DadazuCoord y1, DadazuCoord x2,
                               DadazuCoord y2, DadazuCoord x3, DadazuCoord y3)
{
    cx[0][0] = x0;
    cy[0][0] = y0;
    cx[0][1] = x1;
    cy[0][1] = y1;
    cx[0][2] = x2;
    cy[0][2] = y2;
    // Only the start slot of the end index is filled: the loop in addCurve() stops there, so its
    // controls and next entry are not read.
    cx[maxPieces][0] = x3;
    cy[maxPieces][0] = y3;
    next[0] = maxPieces;
}

// Needs at least one free index between p1 and next[p1]. The old controls are copied out first
// because the left half overwrites them; the right half's end is the start already stored at p2.
void DadazuCurveScratch::split(int p1)
{
    const int p2 = next[p1];
    const DadazuCoord xl0 = cx[p1][0], yl0 = cy[p1][0];
    const DadazuCoord xx1 = cx[p1][1], yy1 = cy[p1][1];
    const DadazuCoord xx2 = cx[p1][2], yy2 = cy[p1][2];
    const DadazuCoord xr3 = cx[p2][0], yr3 = cy[p2][0];
    const DadazuCoord xl1 = (xl0 + xx1) * 0.5, yl1 = (yl0 + yy1) * 0.5;
    const DadazuCoord xh = (xx1 + xx2) * 0.5, yh = (yy1 + yy2) * 0.5;
    const DadazuCoord xl2 = (xl1 + xh) * 0.5, yl2 = (yl1 + yh) * 0.5;
    const DadazuCoord xr2 = (xx2 + xr3) * 0.5, yr2 = (yy2 + yr3) * 0.5;
    const DadazuCoord xr1 = (xh + xr2) * 0.5, yr1 = (yh + yr2) * 0.5;
    const DadazuCoord xr0 = (xl2 + xr1) * 0.5, yr0 = (yl2 + yr1) * 0.5;
    // The first split puts the middle at 512; as 1024 is a power of two, ten halvings reach
    // neighbouring indices.
    const int p3 = (p1 + p2) / 2;
    cx[p1][1] = xl1;
    cy[p1][1] = yl1;
    cx[p1][2] = xl2;
    cy[p1][2] = yl2;
    cx[p3][0] = xr0;
    cy[p3][0] = yr0;
    cx[p3][1] = xr1;
    cy[p3][1] = yr1;
    cx[p3][2] = xr2;
    cy[p3][2] = yr2;
    next[p1] = p3;
    next[p3] = p2;
}

// Meant to run once, after construction: flattening and hint snapping have by then been done in
// whole-pixel units, and a second call would scale by 16. The flags stay valid because both axes
// grow by the same positive factor.
void DadazuXPath::aaScale()
{
    for (int i = 0; i < length; ++i) {
        segs[i].x0 *= 4;
        segs[i].y0 *= 4;
        segs[i].x1 *= 4;
        segs[i].y1 *= 4;
    }
}
