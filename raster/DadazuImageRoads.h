#ifndef CORVANE_RASTER_DADAZUIMAGEROADS_H
#define CORVANE_RASTER_DADAZUIMAGEROADS_H

// What the image and mask roads of the rasteriser share: zeroed scratch rows from the checked allocator, the
// distribution of one length over another, the rounding of device boxes, runs of pixels inside the clip, and
// the quadrilateral sections of rotated and skewed images.

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/SaturatingCast.h"
#include "base/gmem.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuClip.h"

// An array of `count` zeroed elements, freed when it goes. Sizes beyond the int range print the allocator's
// "Bogus memory allocation size"; a count of 0 gives no array. Zeroed because a source that fails to write a
// row must still leave defined bytes behind.
template <typename T> class DadazuScratch
{
public:
    // For an array its owner writes whole before reading any of it.
    struct Unzeroed
    {
    };

    explicit DadazuScratch(long long count) : DadazuScratch(count, Unzeroed{})
    {
        if (p) {
            std::memset(static_cast<void *>(p), 0, static_cast<size_t>(count) * sizeof(T));
        }
    }
    DadazuScratch(long long count, Unzeroed)
    {
        if (count > INT_MAX) {
            count = -1; // the allocator's bogus-size report
        }
        p = static_cast<T *>(checkedAllocArray(static_cast<int>(count), static_cast<int>(sizeof(T))));
    }
    ~DadazuScratch() { std::free(p); }
    DadazuScratch(const DadazuScratch &) = delete;
    DadazuScratch &operator=(const DadazuScratch &) = delete;

    explicit operator bool() const { return p != nullptr; }
    T *get() const { return p; }
    T &operator[](long long i) const { return p[i]; }

private:
    T *p = nullptr;
};

// `big` spread over `small` steps (small >= 1): each step is big / small, or one more whenever the running
// remainder reaches `small`, so the long steps come as late as the remainder allows (10 over 4: 2, 3, 2, 3).
class DadazuStepDistribution
{
public:
    DadazuStepDistribution(int big, int smallA) : p(big / smallA), q(big % smallA), small(smallA) {}
    int next()
    {
        acc += q;
        if (acc >= small) {
            acc -= small;
            return p + 1;
        }
        return p;
    }

private:
    int p, q, small;
    int acc = 0;
};

inline bool dadazuFitsInt(double v)
{
    return v >= -2147483648.0 && v <= 2147483647.0; // false for NaN
}

// The pixel edges of a device box. Outside glyph mode every pixel the image touches belongs to it; in glyph mode
// a pixel belongs when its centre does (a centre on the left or top edge counting). The results are held within
// ±2^32, so that sums and differences of a few of them stay defined whatever the input.
struct DadazuEdgeRounding
{
    bool glyphMode = false;

    static long long hold(double v)
    {
        return std::clamp<long long>(saturatingCast<long long>(v), -(1LL << 32), 1LL << 32);
    }
    long long lower(double v) const { return hold(glyphMode ? std::ceil(v + 0.5) - 1 : std::floor(v)); }
    long long upper(double v) const { return hold(glyphMode ? std::ceil(v + 0.5) - 1 : std::floor(v) + 1); }
};

// The device box x0..x1 - 1 × y0..y1 - 1 of an axis-aligned image (m1 = m2 = 0, m0 > 0, m3 not 0, flipped when
// m3 < 0); an image thinner than a pixel still covers one. False, with no box, when an edge lies beyond the int
// range or is not a number.
struct DadazuDeviceBox
{
    long long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

inline bool dadazuAxisBox(const std::array<double, 6> &m, const DadazuEdgeRounding &r, DadazuDeviceBox *box)
{
    const bool flip = m[3] < 0;
    const double left = m[4], right = m[0] + m[4];
    const double top = flip ? m[3] + m[5] : m[5], bottom = flip ? m[5] : m[3] + m[5];
    if (!dadazuFitsInt(left) || !dadazuFitsInt(right) || !dadazuFitsInt(top) || !dadazuFitsInt(bottom)) {
        return false;
    }
    *box = {r.lower(left), r.lower(top), r.upper(right), r.upper(bottom)};
    if (box->x0 == box->x1) {
        ++box->x1;
    }
    if (box->y0 == box->y1) {
        ++box->y1;
    }
    return true;
}

inline int dadazuClampToInt(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// pipeInit positions the pipe; a position inside the bitmap keeps its pointers inside the block, wherever the
// image starts.
inline int dadazuInsideColumn(const DadazuBitmap &bitmap, long long x)
{
    return static_cast<int>(std::clamp<long long>(x, 0, std::max(bitmap.getWidth() - 1, 0)));
}

inline int dadazuInsideRow(const DadazuBitmap &bitmap, long long y)
{
    return static_cast<int>(std::clamp<long long>(y, 0, std::max(bitmap.getHeight() - 1, 0)));
}

// The runs [x0, x1) of columns xa..xb - 1 of row y that lie inside the bitmap (width × height) and the clip.
template <typename F>
void dadazuForClipRuns(const DadazuClip &clip, int width, int height, long long xa, long long xb, int y, F &&run)
{
    if (y < 0 || y >= height || y < clip.getYMinI() || y > clip.getYMaxI()) {
        return;
    }
    const int x0 = static_cast<int>(std::max<long long>({xa, 0, clip.getXMinI()}));
    const int x1 = static_cast<int>(std::min<long long>({xb, width, static_cast<long long>(clip.getXMaxI()) + 1}));
    if (x0 >= x1) {
        return;
    }
    if (clip.getNumPaths() == 0) {
        run(x0, x1);
        return;
    }
    for (int x = x0; x < x1;) {
        if (!clip.testClipPaths(x, y)) {
            ++x;
            continue;
        }
        int end = x + 1;
        while (end < x1 && clip.testClipPaths(end, y)) {
            ++end;
        }
        run(x, end);
        x = end;
    }
}

// The last column a general-road span may touch. With vector anti-aliasing the clip's coverage decides, and an
// integral right edge still leaves the sub-samples of the column behind it.
inline long long dadazuLastClipColumn(bool vectorAntialias, const DadazuClip &clip)
{
    return static_cast<long long>(clip.getXMaxI()) + (vectorAntialias ? 1 : 0);
}

// The clip's verdict on the span xa..xb - 1 of row y of a general-road image, and the columns [xs, xe) of it that
// may be painted; boxRes is the verdict on the whole image.
struct DadazuSpanClip
{
    DadazuClipResult res;
    int xs, xe;

    DadazuSpanClip(const DadazuClip &clip, DadazuClipResult boxRes, bool vectorAntialias, int width, int y,
                   long long xa, long long xb)
        : res(boxRes == dadazuClipAllInside ? dadazuClipAllInside
                                            : clip.testSpan(dadazuClampToInt(xa), dadazuClampToInt(xb - 1), y)),
          xs(static_cast<int>(std::max<long long>({xa, 0, clip.getXMinI()}))),
          xe(static_cast<int>(std::min<long long>({xb, width, dadazuLastClipColumn(vectorAntialias, clip) + 1})))
    {
    }

    bool empty() const { return res == dadazuClipAllOutside || xs >= xe; }
};

// One edge of a section: its start vertex and its slope dx/dy.
struct DadazuQuadEdge
{
    double x = 0, y = 0, dxdy = 0;

    double xAt(double yy) const { return x + (yy - y) * dxdy; }
};

// The rows first..last (inclusive) between two edges.
struct DadazuQuadSection
{
    long long first = 0, last = -1;
    DadazuQuadEdge left, right;
};

// The unit square in device space, vertex 0 = (m4, m5), 1 = (m2 + m4, m3 + m5), 2 = (m0 + m2 + m4, m1 + m3 + m5),
// 3 = (m0 + m4, m1 + m5), cut into one section (a flat top) or three below its top vertex.
struct DadazuQuad
{
    double vx[4], vy[4];
    DadazuQuadSection sections[3];
    int nSections = 0;

    explicit DadazuQuad(const std::array<double, 6> &m)
        : vx{m[4], m[2] + m[4], m[0] + m[2] + m[4], m[0] + m[4]}, vy{m[5], m[3] + m[5], m[1] + m[3] + m[5], m[1] + m[5]}
    {
    }

    bool fitsInt() const
    {
        for (int k = 0; k < 4; ++k) {
            if (!dadazuFitsInt(vx[k]) || !dadazuFitsInt(vy[k])) {
                return false;
            }
        }
        return true;
    }

    DadazuQuadEdge edge(int from, int to) const
    {
        from &= 3;
        to &= 3;
        return {vx[from], vy[from], (vx[to] - vx[from]) / (vy[to] - vy[from])};
    }

    // Sections below top vertex i. Returns true when a quadrilateral thinner than a row was widened to one,
    // which makes its clip verdict partial.
    bool cut(int i, bool oneSection, const DadazuEdgeRounding &r)
    {
        auto at = [&](int k) { return k & 3; };
        if (oneSection) {
            nSections = 1;
            DadazuQuadSection &s = sections[0];
            s.first = r.lower(vy[i]);
            s.last = r.upper(vy[at(i + 2)]) - 1;
            if (vx[i] < vx[at(i + 1)]) {
                s.left = edge(i, i + 3);
                s.right = edge(i + 1, i + 2);
            } else {
                s.left = edge(i + 1, i + 2);
                s.right = edge(i, i + 3);
            }
            if (s.first == s.last) {
                ++s.last;
                return true;
            }
            return false;
        }
        nSections = 3;
        DadazuQuadSection &s0 = sections[0], &s1 = sections[1], &s2 = sections[2];
        s0.first = r.lower(vy[i]);
        s2.last = r.upper(vy[at(i + 2)]) - 1;
        const bool leftFirst = vx[at(i + 1)] < vx[at(i + 3)];
        if (leftFirst) {
            s0.left = edge(i, i + 1);
            s0.right = edge(i, i + 3);
            s2.left = edge(i + 1, i + 2);
            s2.right = edge(i + 3, i + 2);
        } else {
            s0.left = edge(i, i + 3);
            s0.right = edge(i, i + 1);
            s2.left = edge(i + 3, i + 2);
            s2.right = edge(i + 1, i + 2);
        }
        if (vy[at(i + 1)] < vy[at(i + 3)]) {
            s1.first = r.lower(vy[at(i + 1)]);
            s2.first = r.upper(vy[at(i + 3)]);
            s1.left = leftFirst ? edge(i + 1, i + 2) : edge(i, i + 3);
            s1.right = leftFirst ? edge(i, i + 3) : edge(i + 1, i + 2);
        } else {
            s1.first = r.lower(vy[at(i + 3)]);
            s2.first = r.upper(vy[at(i + 1)]);
            s1.left = leftFirst ? edge(i, i + 1) : edge(i + 3, i + 2);
            s1.right = leftFirst ? edge(i + 3, i + 2) : edge(i, i + 1);
        }
        s0.last = s1.first - 1;
        s1.last = s2.first - 1;
        if (s0.first == s2.last) {
            ++s1.last;
            return true;
        }
        return false;
    }

    // span(y, xa, xb) for the rows of every section within rowLo..rowHi, xa..xb - 1 being the row's pixels
    // (xa at least 0, at least one pixel).
    template <typename F> void walk(const DadazuEdgeRounding &r, int rowLo, int rowHi, F &&span) const
    {
        for (int k = 0; k < nSections; ++k) {
            const DadazuQuadSection &s = sections[k];
            const long long y0 = std::max<long long>(s.first, rowLo), y1 = std::min<long long>(s.last, rowHi);
            for (long long y = y0; y <= y1; ++y) {
                const double yc = static_cast<double>(y) + 0.5;
                long long xa = r.lower(s.left.xAt(yc));
                long long xb = r.upper(s.right.xAt(yc));
                xa = std::max(xa, 0LL);
                if (xa == xb) {
                    ++xb;
                }
                span(static_cast<int>(y), xa, xb);
            }
        }
    }
};

// floor(v) as an int, saturating; in range without a library call, which the per-pixel lookups would pay.
inline int dadazuFloorToInt(double v)
{
    if (v > -2147483648.0 && v < 2147483647.0) {
        const int i = static_cast<int>(v);
        return i - (static_cast<double>(i) > v ? 1 : 0);
    }
    return saturatingFloor<int>(v);
}

// The inverse of the matrix scaled to the image's size: device pixel centres back to image pixels.
struct DadazuInverseMap
{
    double m4, m5, ir00, ir01, ir10, ir11;
    int width, height;

    // The image pixels of row y's device pixels, looked up column by column.
    struct Row
    {
        const DadazuInverseMap &map;
        double u, v; // the row's share of the image coordinates

        // Image column and row of device pixel x, clamped into the image (a pixel whose centre maps outside lies
        // on the image's rim).
        void lookup(int x, int *xx, int *yy) const
        {
            const double fx = x + 0.5 - map.m4;
            *xx = std::clamp(dadazuFloorToInt(fx * map.ir00 + u), 0, map.width - 1);
            *yy = std::clamp(dadazuFloorToInt(fx * map.ir01 + v), 0, map.height - 1);
        }

        // lookup for the n device pixels from x0 into xx[0..n) and yy[0..n). Along a row each coordinate moves
        // one way, so when the row's two ends fall inside the int range every pixel between does, and the floors
        // need no range test: the loops then vectorise.
        void lookupRun(int x0, int n, int *xx, int *yy) const
        {
            if (n <= 0) {
                return;
            }
            auto inRange = [](double a, double b) {
                return a > -2147483648.0 && a < 2147483647.0 && b > -2147483648.0 && b < 2147483647.0;
            };
            const double f0 = x0 + 0.5 - map.m4, f1 = (x0 + n - 1) + 0.5 - map.m4;
            if (!inRange(f0 * map.ir00 + u, f1 * map.ir00 + u) || !inRange(f0 * map.ir01 + v, f1 * map.ir01 + v)) {
                for (int k = 0; k < n; ++k) {
                    lookup(x0 + k, xx + k, yy + k);
                }
                return;
            }
            runFloors(x0, n, map.ir00, u, map.width, xx);
            runFloors(x0, n, map.ir01, v, map.height, yy);
        }

    private:
        // clamp(floor((x + 0.5 - m4) * scale + offset), 0, size - 1) for x = x0 .. x0 + n - 1, all in range.
        void runFloors(int x0, int n, double scale, double offset, int size, int *out) const
        {
            for (int k = 0; k < n; ++k) {
                const double fx = (x0 + k) + 0.5 - map.m4;
                const double t = fx * scale + offset;
                int i = static_cast<int>(t);
                i -= static_cast<double>(i) > t ? 1 : 0;
                out[k] = std::clamp(i, 0, size - 1);
            }
        }
    };

    Row row(int y) const
    {
        const double fy = y + 0.5 - m5;
        return {*this, fy * ir10, fy * ir11};
    }
};

// Fails (false) for a matrix that maps the scaled image onto nothing.
inline bool dadazuInvertScaled(const std::array<double, 6> &m, int scaledWidth, int scaledHeight, DadazuInverseMap *inv)
{
    const double r00 = m[0] / scaledWidth, r01 = m[1] / scaledWidth;
    const double r10 = m[2] / scaledHeight, r11 = m[3] / scaledHeight;
    const double det = r00 * r11 - r01 * r10;
    if (!(std::fabs(det) >= 0.000001)) {
        return false;
    }
    *inv = {m[4], m[5], r11 / det, -r01 / det, -r10 / det, r00 / det, scaledWidth, scaledHeight};
    return true;
}

#endif
