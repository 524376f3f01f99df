/*
 * Builds a path point by point in two parallel arrays, coordinates and flag bytes, which share one
 * length and one capacity. The moveTo, lineTo, curveTo and close methods check the current point
 * first, then secure room through grow and reserve, and only then write. The start index of the
 * current subpath doubles as state: equal to the length, it means no current point, as in an empty
 * path or after a close. A failed growth of the point storage empties the whole path, hints
 * included.
 */
#include "raster/DadazuPath.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/gmem.h"

namespace {

// 16 bytes a point: beyond this the point array no longer fits a signed 32-bit byte count.
constexpr int maxPathPoints = 134217727;

} // namespace

DadazuPath::DadazuPath() = default;

// The source is left empty with null pointers, so its destructor frees nothing that now belongs
// here.
DadazuPath::DadazuPath(DadazuPath &&other) noexcept
    : pts(std::exchange(other.pts, nullptr)), flags(std::exchange(other.flags, nullptr)),
      length(std::exchange(other.length, 0)), size(std::exchange(other.size, 0)),
      curSubpath(std::exchange(other.curSubpath, 0)), hints(std::exchange(other.hints, nullptr)),
      hintsLength(std::exchange(other.hintsLength, 0)), hintsSize(std::exchange(other.hintsSize, 0))
{
}

DadazuPath::~DadazuPath()
{
    std::free(pts);
    std::free(flags);
    std::free(hints);
}

void DadazuPath::clear()
{
    std::free(pts);
    std::free(flags);
    std::free(hints);
    pts = nullptr;
    flags = nullptr;
    hints = nullptr;
    length = size = curSubpath = 0;
    hintsLength = hintsSize = 0;
}

// Capacity starts at 32 and doubles: a request for 100 points on an empty path gives 128. The last
// step is clamped to the limit instead of doubling past it.
bool DadazuPath::reserve(int n)
{
    if (n <= size) {
        return true;
    }
    if (n > maxPathPoints) {
        std::fputs("Bogus memory allocation size\n", stderr);
        clear();
        return false;
    }
    int newSize = size > 0 ? size : 32;
    while (newSize < n) {
        newSize = newSize > maxPathPoints / 2 ? maxPathPoints : newSize * 2;
    }
    pts = static_cast<DadazuPathPoint *>(reallocArrayChecked(pts, newSize, sizeof(DadazuPathPoint), true));
    if (pts) {
        flags = static_cast<unsigned char *>(reallocArrayChecked(flags, newSize, 1, true));
    }
    if (!pts || !flags) {
        clear();
        return false;
    }
    // Recorded only once both arrays have grown, since one capacity speaks for both.
    size = newSize;
    return true;
}

bool DadazuPath::grow(int n)
{
    // Compared by subtraction, because length + n could overflow an int.
    if (n > maxPathPoints - length) {
        std::fputs("Bogus memory allocation size\n", stderr);
        clear();
        return false;
    }
    return reserve(length + n);
}

// Does no bounds check; callers must have reserved the room.
void DadazuPath::addPoint(DadazuCoord x, DadazuCoord y, unsigned char flag)
{
    pts[length] = {x, y};
    flags[length] = flag;
    ++length;
}

DadazuResult DadazuPath::moveTo(DadazuCoord x, DadazuCoord y)
{
    // A second moveTo straight after another is refused rather than replacing the first point.
    if (onePointSubpath()) {
        return dadazuErrBogusPath;
    }
    if (!grow(1)) {
        return dadazuErrBogusPath;
    }
    curSubpath = length;
    addPoint(x, y, dadazuPathFirst | dadazuPathLast);
    return dadazuOk;
}

DadazuResult DadazuPath::lineTo(DadazuCoord x, DadazuCoord y)
{
    if (noCurrentPoint()) {
        return dadazuErrNoCurPt;
    }
    if (!grow(1)) {
        return dadazuErrBogusPath;
    }
    // The old end becomes an interior point; a subpath's first point keeps its first flag.
    flags[length - 1] &= ~dadazuPathLast;
    addPoint(x, y, dadazuPathLast);
    return dadazuOk;
}

DadazuResult DadazuPath::curveTo(DadazuCoord x1, DadazuCoord y1, DadazuCoord x2, DadazuCoord y2, DadazuCoord x3,
                                 DadazuCoord y3)
{
    if (noCurrentPoint()) {
        return dadazuErrNoCurPt;
    }
    if (!grow(3)) {
        return dadazuErrBogusPath;
    }
    flags[length - 1] &= ~dadazuPathLast;
    addPoint(x1, y1, dadazuPathCurve);
    addPoint(x2, y2, dadazuPathCurve);
    addPoint(x3, y3, dadazuPathLast);
    return dadazuOk;
}

DadazuResult DadazuPath::close(bool force)
{
    if (noCurrentPoint()) {
        return dadazuErrNoCurPt;
    }
    // Copied by value, as lineTo may move the array. Closing (0,0), (4,0), (4,3) appends (0,0) and
    // leaves the flags 5, 0, 0, 6.
    const DadazuPathPoint first = pts[curSubpath];
    const DadazuPathPoint last = pts[length - 1];
    if (force || onePointSubpath() || first.x != last.x || first.y != last.y) {
        DadazuResult r = lineTo(first.x, first.y);
        if (r != dadazuOk) {
            return r;
        }
    }
    flags[curSubpath] |= dadazuPathClosed;
    flags[length - 1] |= dadazuPathClosed;
    // Leaves no current point, so a lineTo fails until the next moveTo.
    curSubpath = length;
    return dadazuOk;
}

void DadazuPath::addStrokeAdjustHint(int ctrl0, int ctrl1, int firstPt, int lastPt)
{
    if (hintsLength == hintsSize) {
        // Without room the hints are dropped: the path still fills correctly, only without pixel snapping.
        // Doubling cannot overflow: a size whose byte count overflows was refused on the way up.
        const int newSize = hintsSize > 0 ? hintsSize * 2 : 8;
        hints = static_cast<DadazuPathHint *>(reallocArrayChecked(hints, newSize, sizeof(DadazuPathHint), true));
        if (!hints) {
            hintsLength = hintsSize = 0;
            return;
        }
        hintsSize = newSize;
    }
    hints[hintsLength++] = {ctrl0, ctrl1, firstPt, lastPt};
}

void DadazuPath::offset(DadazuCoord dx, DadazuCoord dy)
{
    for (int i = 0; i < length; ++i) {
        pts[i].x += dx;
        pts[i].y += dy;
    }
}

DadazuResult DadazuPath::append(const DadazuPath *other)
{
    // Read before growing: a path may be appended to itself.
    const int oldLength = length;
    const int n = other->length;
    const int otherCurSubpath = other->curSubpath;
    if (!grow(n)) {
        return dadazuErrBogusPath;
    }
    // The arrays are fetched through other on each pass, so self-appending reads the reallocated
    // storage.
    for (int i = 0; i < n; ++i) {
        addPoint(other->pts[i].x, other->pts[i].y, other->flags[i]);
    }
    // With 5 points here and a closed 4-point path appended, this gives 9, the new length: no
    // current point.
    curSubpath = oldLength + otherCurSubpath;
    return dadazuOk;
}

bool DadazuPath::getCurPt(DadazuCoord *x, DadazuCoord *y) const
{
    if (noCurrentPoint()) {
        return false;
    }
    *x = pts[length - 1].x;
    *y = pts[length - 1].y;
    return true;
}
