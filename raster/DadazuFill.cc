// The rasteriser's path painting: fills by the non-zero or even-odd rule, strokes as one-pixel lines or as
// filled outlines.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/SaturatingCast.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuPath.h"
#include "raster/DadazuPattern.h"
#include "raster/DadazuXPath.h"
#include "raster/DadazuXPathScanner.h"

namespace {

struct DevicePoint
{
    DadazuCoord x, y;
};

bool isFinite(const DadazuMatrix &m)
{
    return std::all_of(m.begin(), m.end(), [](double v) { return std::isfinite(v); });
}

DevicePoint transform(const DadazuMatrix &m, DadazuCoord x, DadazuCoord y)
{
    return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

// A rectangle path with stroke adjustment gets the hints that snap its two pairs of opposite edges to pixels;
// an open four-point one is closed first. Whether the edges really are axis-parallel the scan converter checks.
void addRectangleHints(DadazuPath *path)
{
    const unsigned char *flags = path->getFlags();
    const int n = path->getLength();
    auto inner = [flags](int i) { return !(flags[i] & dadazuPathLast); };
    if (n == 5 && (flags[0] & dadazuPathClosed) && inner(1) && inner(2) && inner(3)) {
        // As it is.
    } else if (n == 4 && !(flags[0] & dadazuPathClosed) && inner(1) && inner(2)) {
        if (path->close(true) != dadazuOk) {
            return;
        }
    } else {
        return;
    }
    path->addStrokeAdjustHint(0, 2, 0, 4);
    path->addStrokeAdjustHint(1, 3, 0, 4);
}

} // namespace

// ----- fills -----

DadazuResult Dadazu::fill(DadazuPath *path, bool eo)
{
    return fillWithPattern(path, eo, state->fillPattern.get(), state->fillAlpha);
}

DadazuResult Dadazu::fillWithPattern(DadazuPath *path, bool eo, DadazuPattern *pattern, double alpha)
{
    opClipRes = dadazuClipAllOutside;
    if (path->getLength() == 0) {
        return dadazuErrEmptyPath;
    }
    if (pathAllOutside(*path)) {
        return dadazuOk;
    }
    if (state->strokeAdjust && path->getHintsLength() == 0) {
        addRectangleHints(path);
    }
    int linePosI = 0;
    const bool adjustLines = thinLineMode != dadazuThinLineDefault && thinLineAdjustment(&linePosI);
    // A rasteriser too wide for an anti-aliasing buffer draws without one.
    const bool aa = vectorAntialias && aaBuf;
    DadazuXPath xPath(*path, state->matrix, state->flatness, true, adjustLines, linePosI, getCurveScratch());
    const ScanStorageLoan loan(*this);
    const DadazuXPathScanner scanner = scanOverClip(xPath, eo, aa, loan.storage());
    if (scanner.isEmpty()) {
        return dadazuOk;
    }
    FillBox box = pixelBox(scanner, aa);
    if (eo && thinLineMode != dadazuThinLineDefault && dropThinEvenOddLine(*path, box)) {
        return dadazuOk;
    }
    const DadazuClipResult clipRes = state->clip->testRect(box.xMin, box.yMin, box.xMax, box.yMax);
    if (clipRes != dadazuClipAllOutside) {
        DadazuPipe pipe;
        pipeInitInside(&pipe, box.xMin, box.yMin, pattern, dadazuOpacityByte(alpha), aa);
        if (aa) {
            fillAALines(&pipe, scanner, box, clipRes);
        } else {
            fillSpans(&pipe, scanner, box, clipRes);
        }
    }
    opClipRes = clipRes;
    return dadazuOk;
}

DadazuXPathScanner Dadazu::scanOverClip(DadazuXPath &xPath, bool eo, bool aa, DadazuXPathScanner::Storage *lent) const
{
    int rowMin = state->clip->getYMinI(), rowMax = state->clip->getYMaxI();
    if (aa) {
        xPath.aaScale();
        rowMin = dadazuAACoord(rowMin, 0);
        rowMax = dadazuAACoord(rowMax, 3);
    }
    return DadazuXPathScanner(xPath, eo, rowMin, rowMax, lent);
}

Dadazu::FillBox Dadazu::pixelBox(const DadazuXPathScanner &scanner, bool aa)
{
    FillBox box;
    if (aa) {
        scanner.getBBoxAA(&box.xMin, &box.yMin, &box.xMax, &box.yMax);
    } else {
        scanner.getBBox(&box.xMin, &box.yMin, &box.xMax, &box.yMax);
    }
    return box;
}

// Thin-line modes: a fill that the clip narrows to one or two pixel columns (or rows) is a line, and its hinted
// edges are put on whole pixels at the clip's position.
bool Dadazu::thinLineAdjustment(int *linePosI) const
{
    const DadazuClip &clip = *state->clip;
    const long long xMinI = clip.getXMinI(), xMaxI = clip.getXMaxI();
    const long long yMinI = clip.getYMinI(), yMaxI = clip.getYMaxI();
    if (xMinI == xMaxI) {
        *linePosI = clip.getXMinI();
    } else if (xMaxI == xMinI + 1) {
        *linePosI = saturatingFloor<int>(clip.getXMin() + state->lineWidth);
    } else if (yMinI == yMaxI) {
        *linePosI = clip.getYMinI();
    } else if (yMaxI == yMinI + 1) {
        *linePosI = saturatingFloor<int>(clip.getYMin() + state->lineWidth);
    } else {
        return false;
    }
    return true;
}

// With thin-line modes, an even-odd fill one pixel high (or wide) whose points span less than a fifth of a
// pixel across is dropped: the inner edge of a hairline drawn as two outlines, which would otherwise darken
// the whole pixel row.
bool Dadazu::dropThinEvenOddLine(const DadazuPath &path, const FillBox &box) const
{
    const bool oneRow = box.yMin == box.yMax;
    const bool oneColumn = box.xMin == box.xMax;
    if (!oneRow && !oneColumn) {
        return false;
    }
    const DadazuPathPoint *pts = path.getPoints();
    DevicePoint lo = transform(state->matrix, pts[0].x, pts[0].y), hi = lo;
    for (int i = 1, n = path.getLength(); i < n; ++i) {
        const DevicePoint p = transform(state->matrix, pts[i].x, pts[i].y);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return (oneRow && hi.y - lo.y < 0.2) || (oneColumn && hi.x - lo.x < 0.2);
}

// The pipe's first position only serves to set it up; it is kept on the bitmap, whatever the fill's box.
void Dadazu::pipeInitInside(DadazuPipe *pipe, int x, int y, DadazuPattern *pattern, unsigned char aInput,
                            bool usesShape)
{
    x = std::clamp(x, 0, std::max(bitmap->getWidth() - 1, 0));
    y = std::clamp(y, 0, std::max(bitmap->getHeight() - 1, 0));
    pipeInit(pipe, x, y, pattern, nullptr, aInput, usesShape, false);
}

// Without anti-aliasing: the scanner's spans, checked against the clip only when the fill is partly outside it.
void Dadazu::fillSpans(DadazuPipe *pipe, const DadazuXPathScanner &scanner, const FillBox &box,
                       DadazuClipResult clipRes)
{
    const DadazuClip &clip = *state->clip;
    const int yEnd = std::min(box.yMax, bitmap->getHeight() - 1);
    for (int y = std::max(box.yMin, 0); y <= yEnd; ++y) {
        DadazuXPathSpanIterator spans(scanner, y);
        int x0, x1;
        while (spans.nextSpan(&x0, &x1)) {
            if (clipRes == dadazuClipAllInside) {
                drawSpan(pipe, x0, x1, y, true);
                continue;
            }
            x0 = std::max(x0, clip.getXMinI());
            x1 = std::min(x1, clip.getXMaxI());
            if (x0 <= x1) {
                drawSpan(pipe, x0, x1, y, clip.testSpan(x0, x1, y) == dadazuClipAllInside);
            }
        }
    }
}

// With anti-aliasing: each pixel row's 4 × 4 sub-samples, less what the clip cuts away, as coverage.
void Dadazu::fillAALines(DadazuPipe *pipe, const DadazuXPathScanner &scanner, const FillBox &box,
                         DadazuClipResult clipRes)
{
    const DadazuClip &clip = *state->clip;
    const bool adjustVertLine = thinLineMode != dadazuThinLineDefault && box.xMin == box.xMax;
    // In shape mode a line a pixel thin is drawn at an opacity that says how thin it really is.
    const bool lineShape = thinLineMode == dadazuThinLineShape && (box.xMin == box.xMax || box.yMin == box.yMax);
    const unsigned char lineOpacity =
        lineShape ? static_cast<unsigned char>(
                        std::clamp(saturatingCast<int>(state->matrix[0] * state->lineWidth * 255), 0, 255))
                  : 0;
    const int yEnd = std::min(box.yMax, bitmap->getHeight() - 1);
    for (int y = std::max(box.yMin, 0); y <= yEnd; ++y) {
        int x0, x1;
        scanner.renderAALine(aaBuf.get(), &x0, &x1, y, adjustVertLine, &aaBufExtent, &aaRowStretches);
        if (clipRes != dadazuClipAllInside) {
            clip.clipAALine(aaBuf.get(), &x0, &x1, y, adjustVertLine);
        }
        drawAARuns(pipe, x0, x1, y, lineShape, lineOpacity);
    }
    // The buffer no longer holds the clip coverage of any row.
    aaBufY = -1;
}

namespace {

// Pixels between two covered stretches of a row above which they are drawn apart: below it one walk over the
// gap costs less than another call.
constexpr int minGapPixels = 32;

} // namespace

// A row of a fill whose pieces lie far apart (dashes, a polyline across the page) is mostly empty between them.
// Only the stretches where the scanner set bits are walked (the clip only clears bits); drawAALine skips
// uncovered pixels anyway, so the bytes drawn are the same.
void Dadazu::drawAARuns(DadazuPipe *pipe, int x0, int x1, int y, bool adjustLine, unsigned char lineOpacity)
{
    x0 = std::max(x0, 0);
    x1 = std::min(x1, bitmap->getWidth() - 1);
    std::vector<DadazuPixelStretch> &stretches = aaRowStretches;
    // A row too short to hold a gap worth leaving out (as in glyphs) is drawn whole.
    if (x1 - x0 < 2 * minGapPixels || stretches.size() < 2) {
        drawAALine(pipe, x0, x1, y, adjustLine, lineOpacity);
        return;
    }
    std::sort(stretches.begin(), stretches.end(),
              [](const DadazuPixelStretch &a, const DadazuPixelStretch &b) { return a.first < b.first; });
    auto draw = [&](int first, int last) {
        first = std::max(first, x0);
        last = std::min(last, x1);
        if (first <= last) {
            drawAALine(pipe, first, last, y, adjustLine, lineOpacity);
        }
    };
    int first = stretches[0].first, last = stretches[0].last;
    for (size_t i = 1; i < stretches.size(); ++i) {
        if (stretches[i].first - last > minGapPixels) {
            draw(first, last);
            first = stretches[i].first;
        }
        last = std::max(last, stretches[i].last);
    }
    draw(first, last);
}

// Tests one point, then two, before it transforms the bounding box: most invisible paths are rejected by their
// first point.
bool Dadazu::pathAllOutside(const DadazuPath &path) const
{
    const DadazuClip &clip = *state->clip;
    const DadazuMatrix &m = state->matrix;
    const DadazuPathPoint *pts = path.getPoints();
    const int n = path.getLength();
    // A matrix that is not finite leaves no point of the path a place on the page.
    if (n == 0 || !isFinite(m)) {
        return true;
    }
    auto pixelBoxOutside = [&clip](DevicePoint a, DevicePoint b) {
        const int x0 = saturatingFloor<int>(std::min(a.x, b.x)), x1 = saturatingFloor<int>(std::max(a.x, b.x));
        const int y0 = saturatingFloor<int>(std::min(a.y, b.y)), y1 = saturatingFloor<int>(std::max(a.y, b.y));
        return clip.testRect(x0, y0, x1, y1) == dadazuClipAllOutside;
    };
    const DevicePoint first = transform(m, pts[0].x, pts[0].y);
    if (!pixelBoxOutside(first, first)) {
        return false;
    }
    if (n == 1) {
        return true;
    }
    const DevicePoint middle = transform(m, pts[n / 2].x, pts[n / 2].y);
    if (!pixelBoxOutside(first, middle)) {
        return false;
    }
    if (n == 2) {
        return true;
    }
    DadazuCoord xMin = pts[0].x, yMin = pts[0].y, xMax = xMin, yMax = yMin;
    for (int i = 1; i < n; ++i) {
        xMin = std::min(xMin, pts[i].x);
        xMax = std::max(xMax, pts[i].x);
        yMin = std::min(yMin, pts[i].y);
        yMax = std::max(yMax, pts[i].y);
    }
    const DevicePoint c[4] = {transform(m, xMin, yMin), transform(m, xMin, yMax), transform(m, xMax, yMin),
                              transform(m, xMax, yMax)};
    DevicePoint lo = c[0], hi = c[0];
    for (const DevicePoint &p : c) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return pixelBoxOutside(lo, hi);
}

// ----- strokes -----

DadazuResult Dadazu::stroke(const DadazuPath &path)
{
    opClipRes = dadazuClipAllOutside;
    if (path.getLength() == 0) {
        return dadazuErrEmptyPath;
    }
    // Nothing has a place on the page (as for fills, pathAllOutside); its outline would only cost.
    if (!isFinite(state->matrix)) {
        return dadazuOk;
    }
    const std::unique_ptr<DadazuPath> flat = flattenPath(path, state->matrix, state->flatness);
    const DadazuPath *lines = flat.get();
    std::unique_ptr<DadazuPath> dashed;
    if (!state->lineDash.empty()) {
        dashed = makeDashedPath(*flat);
        if (dashed->getLength() == 0) {
            return dadazuErrEmptyPath;
        }
        lines = dashed.get();
    }
    // √s × width approximates the device width: s is half the squared length of the longer transformed
    // diagonal of the unit square.
    const DadazuMatrix &m = state->matrix;
    const double s = std::max((m[0] - m[2]) * (m[0] - m[2]) + (m[1] - m[3]) * (m[1] - m[3]),
                              (m[0] + m[2]) * (m[0] + m[2]) + (m[1] + m[3]) * (m[1] + m[3])) /
                     2;
    const double lineWidth = state->lineWidth;
    if (s > 0 && lineWidth * lineWidth * s < minLineWidth * minLineWidth) {
        return fillOutline(*lines, minLineWidth / std::sqrt(s));
    }
    const bool narrow = bitmap->getMode() == dadazuModeMono1 ? s * lineWidth <= 2 : lineWidth == 0;
    if (narrow) {
        strokeNarrow(*lines);
        return dadazuOk;
    }
    return fillOutline(*lines, lineWidth);
}

void Dadazu::strokeWide(const DadazuPath &path, double w)
{
    fillOutline(path, w);
}

DadazuResult Dadazu::fillOutline(const DadazuPath &path, double w)
{
    const std::unique_ptr<DadazuPath> outline = makeStrokePath(path, w);
    return fillWithPattern(outline.get(), false, state->strokePattern.get(), state->strokeAlpha);
}

namespace {

// Which parts of a one-pixel stroke lay inside the clip, segment by segment.
struct ClipTally
{
    int inside = 0, outside = 0, partial = 0;

    void add(DadazuClipResult r)
    {
        if (r == dadazuClipAllInside) {
            ++inside;
        } else if (r == dadazuClipAllOutside) {
            ++outside;
        } else {
            ++partial;
        }
    }
    DadazuClipResult result() const
    {
        if (partial > 0 || (inside > 0 && outside > 0)) {
            return dadazuClipPartial;
        }
        return inside > 0 ? dadazuClipAllInside : dadazuClipAllOutside;
    }
};

// Columns are kept within ±2^30 so that the runs' ends plus or minus one never overflow; the clamp touches only
// coordinates a billion pixels off the page.
constexpr int maxColumn = 1 << 30;

int narrowColumn(DadazuCoord x)
{
    return std::clamp(saturatingFloor<int>(x), -maxColumn, maxColumn);
}

// A segment over several rows: in each row the run of pixels from where it enters the row to where it leaves,
// a single pixel where it stays in one column. Only the rows inside both the clip and the bitmap are walked.
void drawNarrowSegment(Dadazu &dz, DadazuPipe *pipe, const DadazuXPathSeg &seg, int x0, int y0, int x1, int y1,
                       bool noClip)
{
    const DadazuClip &clip = *dz.getClip();
    auto xAt = [&seg](DadazuCoord y) { return narrowColumn(seg.x0 + (y - seg.y0) * seg.dxdy); };
    if (y0 < clip.getYMinI()) {
        y0 = clip.getYMinI();
        x0 = xAt(clip.getYMin());
    }
    if (y1 > clip.getYMaxI()) {
        y1 = clip.getYMaxI();
        x1 = xAt(clip.getYMax());
    }
    // Rows off the bitmap draw nothing; the run continues from the segment's x at the first row's top edge.
    if (y0 < 0) {
        y0 = 0;
        x0 = xAt(0);
    }
    y1 = std::min(y1, dz.getBitmap()->getHeight() - 1);
    const bool decreasing = seg.x1 < seg.x0;
    int x = x0;
    for (int y = y0; y <= y1; ++y) {
        const int xa = y < y1 ? xAt(static_cast<DadazuCoord>(y) + 1) : decreasing ? x1 - 1 : x1 + 1;
        if (xa == x) {
            dz.drawSpan(pipe, x, x, y, noClip);
        } else if (xa > x) {
            dz.drawSpan(pipe, x, xa - 1, y, noClip);
        } else {
            dz.drawSpan(pipe, xa + 1, x, y, noClip);
        }
        x = xa;
    }
}

} // namespace

void Dadazu::strokeNarrow(const DadazuPath &path)
{
    const DadazuXPath xPath(path, state->matrix, state->flatness, false, false, 0, getCurveScratch());
    DadazuPipe pipe;
    pipeInitInside(&pipe, 0, 0, state->strokePattern.get(), dadazuOpacityByte(state->strokeAlpha), false);
    const DadazuClip &clip = *state->clip;
    ClipTally tally;
    const DadazuXPathSeg *segs = xPath.getSegs();
    for (int i = 0, n = xPath.getLength(); i < n; ++i) {
        const DadazuXPathSeg &seg = segs[i];
        if (!dadazuIsFinite(seg)) {
            tally.add(dadazuClipAllOutside);
            continue;
        }
        const int x0 = narrowColumn(seg.x0), y0 = saturatingFloor<int>(seg.y0);
        const int x1 = narrowColumn(seg.x1), y1 = saturatingFloor<int>(seg.y1);
        const DadazuClipResult clipRes = clip.testRect(std::min(x0, x1), y0, std::max(x0, x1), y1);
        tally.add(clipRes);
        if (clipRes == dadazuClipAllOutside) {
            continue;
        }
        const bool noClip = clipRes == dadazuClipAllInside;
        if (y0 == y1) {
            drawSpan(&pipe, std::min(x0, x1), std::max(x0, x1), y0, noClip);
        } else {
            drawNarrowSegment(*this, &pipe, seg, x0, y0, x1, y1, noClip);
        }
    }
    opClipRes = tally.result();
}
