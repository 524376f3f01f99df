/*
 * Builds paths as lists of subpaths, each a run of points in three parallel arrays that grow
 * together. A move only records a point; the next line, curve or close turns it into a subpath.
 * Lines and curves get the subpath they extend from one helper, which also opens a new one after a
 * closed subpath. A segment is dropped without a message when the capacity it needs would not fit
 * an int. Copying and appending duplicate whole subpaths, so paths never share points.
 */
#include "graphics/GfxPath.h"

#include <algorithm>
#include <climits>

namespace {

constexpr int initialCapacity = 16;

// Capacities double when full; a doubling that an int cannot hold gives up (the arrays would be far beyond
// any memory by then).
bool doubled(int size, int *newSize)
{
    if (size > INT_MAX / 2) {
        return false;
    }
    *newSize = 2 * size;
    return true;
}

// newSize must be at least count. For plain types the entries from count on are left
// uninitialised, so callers must keep track of how many are in use.
template <typename T> void resizeArray(std::unique_ptr<T[]> &array, int count, int newSize)
{
    std::unique_ptr<T[]> grown(new T[static_cast<size_t>(newSize)]);
    std::move(array.get(), array.get() + count, grown.get());
    array = std::move(grown);
}

} // namespace

//------------------------------------------------------------------------
// GfxSubpath
//------------------------------------------------------------------------

GfxSubpath::GfxSubpath(double x1, double y1)
    : x(new double[initialCapacity]), y(new double[initialCapacity]), curve(new bool[initialCapacity]), n(1),
      size(initialCapacity), closed(false)
{
    x[0] = x1;
    y[0] = y1;
    curve[0] = false;
}

GfxSubpath::GfxSubpath(const GfxSubpath &other)
    : x(new double[static_cast<size_t>(other.size)]), y(new double[static_cast<size_t>(other.size)]),
      curve(new bool[static_cast<size_t>(other.size)]), n(other.n), size(other.size), closed(other.closed)
{
    std::copy_n(other.x.get(), n, x.get());
    std::copy_n(other.y.get(), n, y.get());
    std::copy_n(other.curve.get(), n, curve.get());
}

GfxSubpath::~GfxSubpath() = default;

// The test subtracts rather than adds, so it cannot overflow. Capacity starts at 16, so one
// doubling adds at least 16 slots: with size 16 and n 14, a curve needs 3 slots, finds 2 and
// doubles to 32.
bool GfxSubpath::reserveFor(int count)
{
    int newSize;
    if (size - n >= count) {
        return true;
    }
    if (!doubled(size, &newSize)) {
        return false;
    }
    resizeArray(x, n, newSize);
    resizeArray(y, n, newSize);
    resizeArray(curve, n, newSize);
    // Updated last: if an allocation above throws, size still gives a length that all three arrays
    // have.
    size = newSize;
    return true;
}

void GfxSubpath::lineTo(double x1, double y1)
{
    if (!reserveFor(1)) {
        return;
    }
    x[n] = x1;
    y[n] = y1;
    curve[n] = false;
    ++n;
}

void GfxSubpath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    if (!reserveFor(3)) {
        return;
    }
    x[n] = x1;
    y[n] = y1;
    x[n + 1] = x2;
    y[n + 1] = y2;
    x[n + 2] = x3;
    y[n + 2] = y3;
    // On a subpath of one point, a curve fills indices 1 to 3 with the flags true, true, false and
    // leaves n at 4.
    curve[n] = curve[n + 1] = true;
    curve[n + 2] = false;
    n += 3;
}

void GfxSubpath::close()
{
    // The comparison is exact. Points (0,0), (5,0), (5,5) gain a fourth, (0,0), while a lone point
    // gains none. currentSubpathForSegment relies on the last point being the first again when it
    // continues after a close.
    if (x[n - 1] != x[0] || y[n - 1] != y[0]) {
        lineTo(x[0], y[0]);
    }
    closed = true;
}

void GfxSubpath::offset(double dx, double dy)
{
    for (int i = 0; i < n; ++i) {
        x[i] += dx;
        y[i] += dy;
    }
}

//------------------------------------------------------------------------
// GfxPath
//------------------------------------------------------------------------

GfxPath::GfxPath() : subpaths(new std::unique_ptr<GfxSubpath>[initialCapacity]), size(initialCapacity) {}

// size is computed from n, which works because n is declared before size and so is initialised
// first. With nA 3 and sizeA 2 the capacity becomes 3; with both 0 it becomes 1, since 0 doubled
// stays 0 and addSubpath would write past the array.
GfxPath::GfxPath(bool justMovedA, double moveXA, double moveYA, const std::unique_ptr<GfxSubpath> *subpathsA, int nA,
                 int sizeA)
    : justMoved(justMovedA), moveX(moveXA), moveY(moveYA), n(std::max(nA, 0)), size(std::max(sizeA, n))
{
    // An array of at least one entry keeps the doubling in addSubpath meaningful.
    size = std::max(size, 1);
    subpaths.reset(new std::unique_ptr<GfxSubpath>[static_cast<size_t>(size)]);
    for (int i = 0; i < n; ++i) {
        subpaths[i] = std::make_unique<GfxSubpath>(*subpathsA[i]);
    }
}

GfxPath::~GfxPath() = default;

void GfxPath::resize(int newSize)
{
    resizeArray(subpaths, n, newSize);
    size = newSize;
}

bool GfxPath::addSubpath(std::unique_ptr<GfxSubpath> subpath)
{
    int newSize;
    if (n >= size) {
        if (!doubled(size, &newSize)) {
            return false;
        }
        resize(newSize);
    }
    subpaths[n++] = std::move(subpath);
    return true;
}

// The subpath a line or curve goes on: a new one after a move, or after a closed subpath (starting at the point
// where that one ended, its first point); null without a current point.
GfxSubpath *GfxPath::currentSubpathForSegment()
{
    // A pending move takes precedence over the end of a closed subpath.
    if (justMoved || (n > 0 && subpaths[n - 1]->isClosed())) {
        const double x = justMoved ? moveX : subpaths[n - 1]->getLastX();
        const double y = justMoved ? moveY : subpaths[n - 1]->getLastY();
        if (!addSubpath(std::make_unique<GfxSubpath>(x, y))) {
            return nullptr;
        }
        // Cleared only once the subpath exists, so a failed add leaves the move pending.
        justMoved = false;
    }
    return n > 0 ? subpaths[n - 1].get() : nullptr;
}

void GfxPath::moveTo(double x, double y)
{
    justMoved = true;
    moveX = x;
    moveY = y;
}

void GfxPath::lineTo(double x, double y)
{
    if (GfxSubpath *subpath = currentSubpathForSegment()) {
        subpath->lineTo(x, y);
    }
}

void GfxPath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    if (GfxSubpath *subpath = currentSubpathForSegment()) {
        subpath->curveTo(x1, y1, x2, y2, x3, y3);
    }
}

void GfxPath::close()
{
    // A move followed by a close gives a closed subpath of one point.
    if (justMoved) {
        if (!addSubpath(std::make_unique<GfxSubpath>(moveX, moveY))) {
            return;
        }
        justMoved = false;
    }
    // Works on the last subpath directly, not through currentSubpathForSegment, so closing twice
    // opens no extra subpath.
    if (n > 0) {
        subpaths[n - 1]->close();
    }
}

void GfxPath::append(const GfxPath *path)
{
    // Read the count first: a path may be appended to itself.
    const int count = path->n;
    if (count > INT_MAX - n) {
        return;
    }
    if (size < n + count) {
        resize(n + count);
    }
    // n stays fixed until the loop ends because it is the base of the target index. A path of 2
    // subpaths appended to itself reads entries 0 and 1 and writes 2 and 3.
    for (int i = 0; i < count; ++i) {
        subpaths[n + i] = std::make_unique<GfxSubpath>(*path->subpaths[i]);
    }
    n += count;
    // A move pending before the append is discarded, so the next segment follows on from the last
    // subpath in the list.
    justMoved = false;
}

void GfxPath::offset(double dx, double dy)
{
    for (int i = 0; i < n; ++i) {
        subpaths[i]->offset(dx, dy);
    }
}
