/*
 * Checks how the scanner turns outlines into covered pixels, first on small shapes with known
 * answers and then on random polygons. Points go into a path, the path into a DadazuXPath that may
 * be scaled to 4 × 4 sub-samples per pixel, and that into the scanner, which is asked by pixel, by
 * span, by bounding box or one anti-aliased row at a time. The rule behind the expected values is
 * that a cell counts as inside when the outline merely touches it. For random shapes the expected
 * range comes from a separate calculation of exact areas and touched cells. The final case reuses
 * storage and buffer between scanners and demands the results of fresh ones.
 */
#include "raster/DadazuXPathScanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "raster/DadazuBitmap.h"
#include "raster/DadazuPath.h"
#include "raster/DadazuXPath.h"

namespace {

// Leaves coordinates as they are, so the numbers in the cases below are pixel positions.
constexpr DadazuMatrix identity = {1, 0, 0, 1, 0, 0};

struct P
{
    double x, y;
};
using Poly = std::vector<P>;

// Needs at least one point, since the first is read unconditionally. With close false the outline
// is left open, which lets a case use single segments.
void addPolygon(DadazuPath *path, const Poly &poly, bool close = true)
{
    path->moveTo(poly[0].x, poly[0].y);
    for (size_t i = 1; i < poly.size(); ++i) {
        path->lineTo(poly[i].x, poly[i].y);
    }
    if (close) {
        path->close(false);
    }
}

// The corners run round the rectangle in a fixed direction, which gives its edges a winding sign;
// reversed() flips that sign.
Poly rect(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

Poly reversed(Poly p)
{
    std::reverse(p.begin(), p.end());
    return p;
}

// A scanner over the given polygons, rows limited to clipYMin..clipYMax.
std::unique_ptr<DadazuXPathScanner> scan(const std::vector<Poly> &polys, bool eo, bool aa = false, int clipYMin = -1000,
                                         int clipYMax = 1000, bool close = true)
{
    DadazuPath path;
    for (const Poly &p : polys) {
        addPolygon(&path, p, close);
    }
    // The close flag is handed on here as well as to the path, so that open segments are not
    // joined up on the way to the scanner.
    DadazuXPath xPath(path, identity, 1, close);
    // Scaling has to come before the scanner is built. From then on columns and rows are
    // sub-samples, so the row limits must be given in those units too: 4 × height - 1 for the last
    // one.
    if (aa) {
        xPath.aaScale();
    }
    // The scanner outlives path and xPath, which end with this call, so the cases rely on it
    // needing neither of them afterwards.
    return std::make_unique<DadazuXPathScanner>(xPath, eo, clipYMin, clipYMax);
}

// Collects the runs of one row from left to right. Both ends are inclusive, so {0, 3} means four
// columns.
std::vector<std::pair<int, int>> spans(const DadazuXPathScanner &s, int y)
{
    std::vector<std::pair<int, int>> out;
    DadazuXPathSpanIterator it(s, y);
    int x0, x1;
    while (it.nextSpan(&x0, &x1)) {
        out.emplace_back(x0, x1);
    }
    return out;
}

std::vector<int> bbox(const DadazuXPathScanner &s)
{
    int b[4];
    s.getBBox(&b[0], &b[1], &b[2], &b[3]);
    return {b[0], b[1], b[2], b[3]};
}

TEST(DadazuXPathScannerTest, RectangleCoversEveryPixelItTouches)
{
    // The edges at 0.5, 3.5 and 2.5 cut through pixels, and a partly covered pixel counts as a
    // whole one: columns 0..3 and rows 0..2. The loops also look at the pixels around them.
    auto s = scan({rect(0.5, 0.5, 3.5, 2.5)}, false);
    EXPECT_EQ(bbox(*s), (std::vector<int>{0, 0, 3, 2}));
    for (int y = -1; y <= 4; ++y) {
        for (int x = -1; x <= 5; ++x) {
            EXPECT_EQ(s->test(x, y), x >= 0 && x <= 3 && y >= 0 && y <= 2) << x << "," << y;
        }
        EXPECT_EQ(spans(*s, y),
                  (y >= 0 && y <= 2 ? std::vector<std::pair<int, int>>{{0, 3}} : std::vector<std::pair<int, int>>{}))
            << "row " << y;
    }
}

// A segment crosses the top edges of the rows after the one it starts in: there its winding count applies, in
// its first row only the columns it touches are inside.
TEST(DadazuXPathScannerTest, WindingCountsOfOpenSegments)
{
    struct Case
    {
        std::string name;
        std::vector<Poly> lines;
        bool eo;
        // A segment from y = 2 to 5 meets the top edges of rows 3, 4 and 5 after its start, so
        // those three rows count it. Column 8 lies to the right of each segment used, hence it
        // sees the complete count: two downward ones make 2, inside by non-zero and outside by
        // even-odd, and a downward with an upward one make 0.
        std::vector<bool> insideRightByRow; // rows 1..6, at column 8
    } cases[] = {
        {"one segment from y = 2 to 5", {{{1, 2}, {1, 5}}}, false, {false, false, true, true, true, false}},
        {"the same upward", {{{1, 5}, {1, 2}}}, false, {false, false, true, true, true, false}},
        {"two downward, non-zero",
         {{{1, 2}, {1, 5}}, {{5, 2}, {5, 5}}},
         false,
         {false, false, true, true, true, false}},
        {"two downward, even-odd",
         {{{1, 2}, {1, 5}}, {{5, 2}, {5, 5}}},
         true,
         {false, false, false, false, false, false}},
        {"down and up cancel", {{{1, 2}, {1, 5}}, {{5, 5}, {5, 2}}}, false, {false, false, false, false, false, false}},
        {"slanted from y = 2.5", {{{1, 2.5}, {2, 5.5}}}, false, {false, false, true, true, true, false}},
    };
    for (const Case &c : cases) {
        auto s = scan(c.lines, c.eo, false, -1000, 1000, false);
        for (int y = 1; y <= 6; ++y) {
            EXPECT_EQ(s->test(8, y), c.insideRightByRow[y - 1]) << c.name << " row " << y;
        }
        // Column 1 in row 2 holds an end of the first segment, so it is inside by touch even where
        // the counts cancel.
        EXPECT_TRUE(s->test(1, 2)) << c.name << ": touched in its first row";
    }
}

TEST(DadazuXPathScannerTest, HorizontalSegmentCoversWithoutWinding)
{
    // The segment lies within row 3 and touches columns 1 to 6. It crosses no row's top edge, so
    // nothing to its right becomes inside.
    auto s = scan({{{1.5, 3.5}, {6.5, 3.5}}}, false, false, -1000, 1000, false);
    EXPECT_EQ(spans(*s, 3), (std::vector<std::pair<int, int>>{{1, 6}}));
    EXPECT_FALSE(s->test(7, 3));
    EXPECT_FALSE(s->test(0, 3));
    EXPECT_EQ(bbox(*s), (std::vector<int>{1, 3, 6, 3}));
}

TEST(DadazuXPathScannerTest, NestedSquaresByRule)
{
    struct Case
    {
        std::string name;
        // In the middle the count is 2 for equal directions and 0 for opposite ones. Only non-zero
        // with equal directions therefore fills the inner square.
        bool eo, sameDirection, innerInside;
    } cases[] = {
        {"even-odd, same direction", true, true, false},
        {"non-zero, same direction", false, true, true},
        {"even-odd, opposite", true, false, false},
        {"non-zero, opposite", false, false, false},
    };
    const Poly outer = rect(0.5, 0.5, 20.5, 20.5);
    const Poly inner = rect(5.5, 5.5, 15.5, 15.5);
    for (const Case &c : cases) {
        auto s = scan({outer, c.sameDirection ? inner : reversed(inner)}, c.eo);
        EXPECT_EQ(s->test(10, 10), c.innerInside) << c.name;
        EXPECT_TRUE(s->test(3, 10)) << c.name;
        EXPECT_TRUE(s->test(5, 10)) << c.name << ": the inner outline is touched";
        // A span passes only if each of its columns is inside, so the hole between columns 5 and
        // 15 makes this one fail.
        EXPECT_EQ(s->testSpan(3, 17, 10), c.innerInside) << c.name;
        EXPECT_EQ(spans(*s, 10), (c.innerInside ? std::vector<std::pair<int, int>>{{0, 20}}
                                                : std::vector<std::pair<int, int>>{{0, 5}, {15, 20}}))
            << c.name;
    }
}

TEST(DadazuXPathScannerTest, SpanTests)
{
    // A 20 × 10 frame with a hole 5..10: on row 5 the columns 0..5 and 10..20 are inside (edges touch).
    auto s = scan({rect(0, 0, 20, 10), reversed(rect(5, 2, 10, 8))}, false);
    struct Case
    {
        int x0, x1, y;
        // Column 6 lies in the hole, so 0..6 fails where 0..5 passes. A span with its ends
        // swapped, 4..2, holds no column and counts as covered. Row 10 is touched by the bottom
        // edge at y = 10, whereas row 11 is not reached.
        bool covered;
    } cases[] = {
        {0, 5, 5, true},    {0, 6, 5, false},   {6, 9, 5, false},   {10, 20, 5, true}, {10, 21, 5, false},
        {-1, 3, 5, false},  {3, 3, 5, true},    {4, 2, 5, true},    {0, 20, 1, true},  {0, 20, 11, false},
        {0, 20, -1, false}, {21, 30, 5, false}, {15, 15, 10, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(s->testSpan(c.x0, c.x1, c.y), c.covered) << c.x0 << ".." << c.x1 << " row " << c.y;
    }
    EXPECT_EQ(spans(*s, 5), (std::vector<std::pair<int, int>>{{0, 5}, {10, 20}}));
    EXPECT_TRUE(spans(*s, 11).empty());
}

TEST(DadazuXPathScannerTest, BoundingBoxesAndRowLimits)
{
    auto s = scan({rect(-3, -3, 9.5, 9.5)}, false);
    EXPECT_EQ(bbox(*s), (std::vector<int>{-3, -3, 9, 9}));
    int b[4];
    // The box in pixels divides the sub-sample bounds by 4. Truncation makes -3 / 4 zero, where
    // rounding down would give -1, and 9 / 4 is 2.
    s->getBBoxAA(&b[0], &b[1], &b[2], &b[3]);
    EXPECT_EQ((std::vector<int>{b[0], b[1], b[2], b[3]}), (std::vector<int>{0, 0, 2, 2})) << "truncated toward zero";

    // Rows outside 10..20 are dropped when the scanner is built, so the bounding box shrinks to
    // them and tests beyond them fail although the square goes on.
    auto limited = scan({rect(0, 0, 100, 100)}, false, false, 10, 20);
    EXPECT_EQ(bbox(*limited), (std::vector<int>{0, 10, 100, 20}));
    EXPECT_FALSE(limited->test(50, 9));
    EXPECT_TRUE(limited->test(50, 20));
    EXPECT_FALSE(limited->test(50, 21));

    // Limits in the wrong order and limits that miss the shape both give an empty scanner. Its box
    // has the minimum above the maximum, so a loop from one to the other does nothing.
    for (auto [rowsMin, rowsMax] : {std::pair{5, 4}, std::pair{50, 60}}) {
        auto empty = scan({rect(0, 0, 10, 10)}, false, false, rowsMin, rowsMax);
        EXPECT_TRUE(empty->isEmpty());
        EXPECT_EQ(bbox(*empty), (std::vector<int>{1, 1, 0, 0}));
        EXPECT_FALSE(empty->test(5, 5));
    }
}

TEST(DadazuXPathScannerTest, NonFiniteGeometryIsOutside)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In each of these the edges at the non-finite vertex reach into the wanted rows, or their
    // place is not a number, so no crossing can be computed. One such vertex empties the complete
    // scanner, not just a few rows.
    const Poly cases[] = {
        {{0, 0}, {nan, 5}, {0, 10}},
        {{0, 0}, {inf, 5}, {0, 10}},
        {{0, 0}, {10, 0}, {10, inf}},
        {{0, -inf}, {10, 0}, {0, 10}},
    };
    for (const Poly &p : cases) {
        auto s = scan({p}, false);
        EXPECT_TRUE(s->isEmpty());
        EXPECT_FALSE(s->test(1, 5));
        EXPECT_FALSE(s->testSpan(1, 1, 5));
        EXPECT_TRUE(spans(*s, 5).empty());
    }
    // A segment off at infinity beyond the rows wanted is simply ignored.
    auto s = scan({rect(0, 0, 10, 10), {{0, inf}, {5, inf}, {5, inf}}}, false);
    EXPECT_TRUE(s->test(5, 5));
}

TEST(DadazuXPathScannerTest, HugeCoordinatesStayDefined)
{
    // Far beyond 32-bit columns and rows: the crossings saturate, the parts on the page stay right.
    auto s = scan({{{-1e300, 5.5}, {1e300, 5.5}, {1e300, 8.5}, {-1e300, 8.5}}}, false);
    EXPECT_TRUE(s->test(0, 6));
    EXPECT_TRUE(s->testSpan(-100000, 100000, 7));
    EXPECT_FALSE(s->test(0, 9));
    // The row limits are what keeps this one small: of 2e300 rows only 0..50 are kept, and the box
    // reports exactly those.
    auto tall = scan({{{5.5, -1e300}, {6.5, -1e300}, {6.5, 1e300}, {5.5, 1e300}}}, false, false, 0, 50);
    EXPECT_EQ(bbox(*tall), (std::vector<int>{5, 0, 6, 50}));
    EXPECT_TRUE(tall->test(6, 50));
    // The first edge advances 1e308 columns over 1e-300 rows, so its columns per row exceed the
    // range of double and become infinite. Row 1 must still be right at column 0, where the
    // closing edge runs.
    auto steep = scan({{{0, 0}, {1e308, 1e-300}, {0, 3}}}, false);
    EXPECT_TRUE(steep->test(0, 1));
}

TEST(DadazuXPathScannerTest, TooManyCrossingsLeaveTheScannerEmpty)
{
    // A comb of tall teeth whose crossings exceed the limit: refused as exhausted storage, promptly.
    DadazuPath path;
    const int teeth = 1100;
    // Each tooth has two slanted edges, and each edge crosses about height rows, so the total is
    // close to 2 × teeth × height. The 100 extra rows add 220000 crossings, far more than the
    // division can round away, which keeps the total above the limit.
    const int height = static_cast<int>(DadazuXPathScanner::maxIntersections / (2 * teeth)) + 100;
    path.moveTo(0, 0);
    for (int i = 0; i < teeth; ++i) {
        path.lineTo(10 * i + 3, height);
        path.lineTo(10 * i + 6, 0);
    }
    path.close(false);
    DadazuXPath xPath(path, identity, 1, true);
    // The message is written while the scanner is being built, so capturing has to begin before
    // that.
    testing::internal::CaptureStderr();
    DadazuXPathScanner s(xPath, false, 0, height);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bogus memory allocation size\n");
    EXPECT_TRUE(s.isEmpty());
    // Column 4 of row 5 lies within the first tooth, so a scanner that had kept part of the
    // crossings would answer true.
    EXPECT_FALSE(s.test(4, 5));
}

// Sub-sample bits of aaBuf row i, column sx.
bool bitAt(const DadazuBitmap &buf, int i, int sx)
{
    // The leftmost sub-sample is the highest bit of its byte: sx = 13 is in byte 1, shifted down
    // by 7 - 5 = 2.
    return (buf.getDataPtr()[i * buf.getRowSize() + sx / 8] >> (7 - sx % 8)) & 1;
}

TEST(DadazuXPathScannerTest, RenderAALineSetsTheInsideSubSamples)
{
    const int width = 10;
    DadazuBitmap buf(4 * width, 4, 1, dadazuModeMono1, false, true);
    // A triangle that leaves the buffer on the left and on the right, in sub-sample coordinates after scaling.
    auto s = scan({{{-3.2, 0.1}, {12.7, 1.3}, {4.4, 3.9}}}, false, true, 0, 4 * 5 - 1);
    for (int y = 0; y < 5; ++y) {
        // Old bits in the buffer must be overwritten; with a mixed pattern both a missed clear and
        // a missed set would show.
        std::memset(buf.getDataPtr(), 0xa5, static_cast<size_t>(buf.getRowSize()) * 4);
        // Neither bound may keep its old value: a row without coverage reports 0 for both, and -7
        // cannot be mistaken for a result.
        int x0 = -7, x1 = -7;
        s->renderAALine(&buf, &x0, &x1, y);
        int first = -1, last = -1;
        for (int i = 0; i < 4; ++i) {
            for (int sx = 0; sx < 4 * width; ++sx) {
                // The pixel test serves as the reference for each sub-sample. Device row y covers
                // the sub-sample rows 4 × y to 4 × y + 3.
                ASSERT_EQ(bitAt(buf, i, sx), s->test(sx, 4 * y + i))
                    << "row " << y << " sub-row " << i << " col " << sx;
                if (bitAt(buf, i, sx)) {
                    first = first < 0 ? sx / 4 : std::min(first, sx / 4);
                    last = std::max(last, sx / 4);
                }
            }
        }
        if (first >= 0) {
            // The bounds are pixel columns within the buffer, although the triangle itself goes on
            // past both sides.
            EXPECT_EQ(x0, first) << "row " << y;
            EXPECT_EQ(x1, last) << "row " << y;
        } else {
            EXPECT_EQ(x0, 0);
            EXPECT_EQ(x1, 0);
        }
    }

    // A span over sub-samples 13..18 lies in bytes 1 and 2; thin vertical lines get those bytes whole.
    auto line = scan({rect(13.0 / 4, 0.1, 18.5 / 4, 0.9)}, false, true, 0, 3);
    for (bool adjust : {false, true}) {
        int x0, x1;
        line->renderAALine(&buf, &x0, &x1, 0, adjust);
        EXPECT_EQ(x0, 3);
        EXPECT_EQ(x1, 4);
        for (int i = 0; i < 4; ++i) {
            const unsigned char *row = buf.getDataPtr() + i * buf.getRowSize();
            // Without adjustment, sub-samples 13..15 are the low three bits of byte 1, 0x07, and
            // 16..18 the high three of byte 2, 0xe0. Adjustment widens both to full bytes, yet the
            // reported columns stay 13 / 4 = 3 and 18 / 4 = 4.
            EXPECT_EQ((std::vector<int>{row[0], row[1], row[2], row[3], row[4]}),
                      (adjust ? std::vector<int>{0, 0xff, 0xff, 0, 0} : std::vector<int>{0, 0x07, 0xe0, 0, 0}))
                << "sub-row " << i << (adjust ? " adjusted" : "");
        }
    }
}

TEST(DadazuXPathScannerTest, ClipAALineClearsWhatLiesOutsideWithinTheRange)
{
    const int width = 8;
    DadazuBitmap buf(4 * width, 4, 1, dadazuModeMono1, false, true);
    // Sub-sample rows 4..11 of a diamond; device row 0 lies above it, rows 1 and 2 cross it.
    auto s = scan({{{4, 1.1}, {6.2, 2}, {4, 2.9}, {1.8, 2}}}, false, true, 0, 4 * 4 - 1);
    for (int y = 0; y < 3; ++y) {
        // Clipping can only remove bits, so the buffer starts full and what is left is what the
        // clip let through.
        std::memset(buf.getDataPtr(), 0xff, static_cast<size_t>(buf.getRowSize()) * 4);
        int x0 = 1, x1 = 5;
        s->clipAALine(&buf, &x0, &x1, y);
        EXPECT_EQ(x0, 1);
        EXPECT_EQ(x1, 5);
        for (int i = 0; i < 4; ++i) {
            for (int sx = 0; sx < 4 * width; ++sx) {
                // Pixels 1..5 are sub-samples 4..23. Bits outside that range must stay set even
                // where the diamond does not cover them, and the range itself is handed back
                // unchanged.
                const bool inRange = sx >= 4 && sx < 24;
                EXPECT_EQ(bitAt(buf, i, sx), !inRange || s->test(sx, 4 * y + i))
                    << "row " << y << " sub-row " << i << " col " << sx;
            }
        }
    }
}

// --- An independent reference: exact areas and the cells an outline touches ---

// Area of a simple polygon clipped to a box (Sutherland–Hodgman against the four sides; exact for any simple
// polygon against a convex window).
double clippedArea(const Poly &poly, double bx0, double by0, double bx1, double by1)
{
    Poly cur = poly, next;
    // One pass cuts the polygon along a single side: points inside are kept, and a crossing is
    // added wherever an edge changes sides. The four passes feed each other through cur.
    auto clipSide = [&](auto inside, auto cross) {
        next.clear();
        for (size_t i = 0; i < cur.size(); ++i) {
            const P &a = cur[i];
            const P &b = cur[(i + 1) % cur.size()];
            const bool ia = inside(a), ib = inside(b);
            if (ia) {
                next.push_back(a);
            }
            // The crossing is computed only for ends on different sides, so the coordinate
            // difference that atX or atY divides by cannot be zero.
            if (ia != ib) {
                next.push_back(cross(a, b));
            }
        }
        cur.swap(next);
    };
    auto atX = [](double x) {
        return [x](const P &a, const P &b) { return P{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
    };
    auto atY = [](double y) {
        return [y](const P &a, const P &b) { return P{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
    };
    clipSide([&](const P &p) { return p.x >= bx0; }, atX(bx0));
    clipSide([&](const P &p) { return p.x <= bx1; }, atX(bx1));
    clipSide([&](const P &p) { return p.y >= by0; }, atY(by0));
    clipSide([&](const P &p) { return p.y <= by1; }, atY(by1));
    // Sums the cross products of neighbouring points. A concave outline cut into several pieces
    // stays joined by edges along the clip side, and those enclose no area. If nothing is left the
    // loop does not run and the area is 0.
    double area = 0;
    for (size_t i = 0; i < cur.size(); ++i) {
        const P &a = cur[i];
        const P &b = cur[(i + 1) % cur.size()];
        area += a.x * b.y - b.x * a.y;
    }
    // The sign depends on the direction of the outline, and reversed outlines come through here
    // too.
    return std::fabs(area) / 2;
}

// Whether the segment a-b meets the closed box (Liang–Barsky).
bool segmentMeetsBox(const P &a, const P &b, double bx0, double by0, double bx1, double by1)
{
    // t0..t1 is the part of the segment, as fractions from a to b, that is still within the sides
    // looked at so far.
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - bx0, bx1 - a.x, a.y - by0, by1 - a.y};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this side, so there is nothing to divide by: either it lies
        // beyond the side and misses the box, or the side sets no limit. Lying exactly on the side
        // counts as inside.
        if (p[i] == 0) {
            if (q[i] < 0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means the segment enters across this side, which raises the start; a
        // positive one means it leaves, which lowers the end. From (0, 0) to (4, 0) against
        // columns 1..2 this gives 0.25..0.5.
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
    }
    // Equality is a meeting in one point, such as a corner, and counts because the box is closed.
    return t0 <= t1;
}

// A star-shaped polygon round (cx, cy) with radii in [rMin, rMax]: simple, often concave. Evenly spread
// angles keep every edge far from the centre (for outlines with holes).
Poly randomStar(std::mt19937 &rng, double cx, double cy, double rMin, double rMax, int n, bool even = false)
{
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> angles(n);
    for (int i = 0; i < n; ++i) {
        // Even spacing moves each vertex by at most 0.4 of a step, so neighbours are at most 1.4
        // steps apart. With 16 vertices that is 31.5 degrees, which keeps edges from cutting in
        // towards the centre.
        angles[i] = even ? (i + 0.4 * unit(rng)) * 2 * M_PI / n : unit(rng) * 2 * M_PI;
    }
    std::sort(angles.begin(), angles.end());
    Poly p;
    for (double a : angles) {
        const double r = rMin + (rMax - rMin) * unit(rng);
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

// The fill rule goes to the scanner, while area() ignores it and subtracts the later outlines in
// either case. Whoever builds a Shape must therefore choose directions that make those outlines
// holes under its rule.
struct Shape
{
    std::vector<Poly> outlines;
    bool eo;
    // Area inside a box: the first outline minus the others (holes strictly inside it).
    double area(double x0, double y0, double x1, double y1) const
    {
        double a = clippedArea(outlines[0], x0, y0, x1, y1);
        for (size_t i = 1; i < outlines.size(); ++i) {
            a -= clippedArea(outlines[i], x0, y0, x1, y1);
        }
        return a;
    }
};

// Marks the cells (of edge `cell`) that some outline edge meets, over a grid of w × h cells.
std::vector<char> touchedCells(const Shape &shape, double cell, int w, int h)
{
    std::vector<char> touched(static_cast<size_t>(w) * h);
    for (const Poly &poly : shape.outlines) {
        for (size_t i = 0; i < poly.size(); ++i) {
            const P &a = poly[i];
            const P &b = poly[(i + 1) % poly.size()];
            // The search range is one cell wider than the edge on each side, because an edge
            // running exactly along a cell border meets the cells on both sides of it. Clamping
            // keeps the indices in the grid, and the test below decides on each cell.
            const int cx0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) / cell)) - 1);
            const int cx1 = std::min(w - 1, static_cast<int>(std::floor(std::max(a.x, b.x) / cell)) + 1);
            const int cy0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) / cell)) - 1);
            const int cy1 = std::min(h - 1, static_cast<int>(std::floor(std::max(a.y, b.y) / cell)) + 1);
            for (int cy = cy0; cy <= cy1; ++cy) {
                for (int cx = cx0; cx <= cx1; ++cx) {
                    if (segmentMeetsBox(a, b, cx * cell, cy * cell, (cx + 1) * cell, (cy + 1) * cell)) {
                        touched[static_cast<size_t>(cy) * w + cx] = 1;
                    }
                }
            }
        }
    }
    return touched;
}

std::vector<Shape> randomShapes()
{
    // The fixed seed repeats the same shapes on each run of one build, so a failing shape index
    // can be reproduced. Other compilers or standard libraries may draw other shapes from it.
    std::mt19937 rng(20261226);
    // With radii up to 11.7 the shapes stay within 40 columns but can pass the top and the bottom
    // of 30 rows, so clipping by row is exercised as well.
    std::uniform_real_distribution<double> cx(12, 28), cy(9, 21);
    std::uniform_int_distribution<int> vertices(3, 24);
    std::vector<Shape> shapes;
    for (int i = 0; i < 40; ++i) {
        Poly p = randomStar(rng, cx(rng), cy(rng), 2.3, 11.7, vertices(rng));
        // Taking direction from i % 2 and the rule from i % 3 pairs them in all four ways: shape 0
        // is forward with even-odd, 1 reversed with non-zero, 2 forward with non-zero and 3
        // reversed with even-odd.
        shapes.push_back({{i % 2 ? reversed(p) : p}, i % 3 == 0});
    }
    // Holes: reversed for non-zero, in the same direction for even-odd.
    for (int i = 0; i < 12; ++i) {
        const double x = cx(rng), y = cy(rng);
        // Edges of 16 evenly spread vertices stay beyond 6.1 from the centre, clear of the hole.
        Poly outer = randomStar(rng, x, y, 7.1, 8.9, 16, true);
        Poly inner = randomStar(rng, x, y, 1.3, 5.9, vertices(rng));
        const bool eo = i % 2 == 0;
        shapes.push_back({{outer, eo ? inner : reversed(inner)}, eo});
    }
    return shapes;
}

// Every sub-sample the outline touches counts as inside, so a pixel's count lies between 16 × its exact
// coverage and that plus the number of its sub-samples the outline meets.
TEST(DadazuXPathScannerTest, AntialiasedCoverageOfRandomPolygonsAgreesWithExactAreas)
{
    const int width = 40, height = 30;
    DadazuBitmap buf(4 * width, 4, 1, dadazuModeMono1, false, true);
    int shapeIndex = 0;
    for (const Shape &shape : randomShapes()) {
        SCOPED_TRACE("shape " + std::to_string(shapeIndex++));
        auto s = scan(shape.outlines, shape.eo, true, 0, 4 * height - 1);
        // Cells of a quarter pixel are the sub-samples, so this grid has 160 × 120 entries,
        // indexed like the scanner's scaled columns and rows.
        const std::vector<char> touched = touchedCells(shape, 0.25, 4 * width, 4 * height);
        double totalOurs = 0, totalExact = 0;
        for (int y = 0; y < height; ++y) {
            int x0, x1;
            s->renderAALine(&buf, &x0, &x1, y);
            for (int x = 0; x < width; ++x) {
                int ours = 0, boundary = 0;
                for (int i = 0; i < 4; ++i) {
                    for (int j = 0; j < 4; ++j) {
                        ours += bitAt(buf, i, 4 * x + j);
                        boundary += touched[static_cast<size_t>(4 * y + i) * 4 * width + 4 * x + j];
                    }
                }
                // A pixel has 16 sub-samples, so its area is scaled to that count. A half covered
                // pixel gives 8; if the outline meets 4 of its sub-samples, 8 to 12 are accepted.
                const double exact = 16 * shape.area(x, y, x + 1, y + 1);
                ASSERT_GE(ours, exact - 1e-6) << "pixel " << x << "," << y;
                ASSERT_LE(ours, exact + boundary + 1e-6) << "pixel " << x << "," << y;
                if (ours > 0) {
                    ASSERT_GE(x, x0);
                    ASSERT_LE(x, x1);
                }
                totalOurs += ours;
                totalExact += exact;
            }
        }
        // Guards against an empty comparison: the shape has to cover more than 5 pixels of the
        // page.
        EXPECT_GT(totalExact, 16 * 5.0);
        EXPECT_GE(totalOurs, totalExact - 1e-6);
    }
}

// Without anti-aliasing a pixel is inside exactly when it is covered or touched.
TEST(DadazuXPathScannerTest, PixelCoverageOfRandomPolygonsAgreesWithExactAreas)
{
    const int width = 40, height = 30;
    int shapeIndex = 0;
    for (const Shape &shape : randomShapes()) {
        SCOPED_TRACE("shape " + std::to_string(shapeIndex++));
        auto s = scan(shape.outlines, shape.eo, false, 0, height - 1);
        const std::vector<char> touched = touchedCells(shape, 1, width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const double area = shape.area(x, y, x + 1, y + 1);
                const bool edge = touched[static_cast<size_t>(y) * width + x];
                // Three kinds of pixel come up. One with area must be inside, and one with neither
                // area nor edge must be outside. One that an edge meets without giving it area is
                // not judged, since the closed cells also count a mere shared border or corner.
                if (area > 1e-9) {
                    ASSERT_TRUE(s->test(x, y)) << "covered pixel " << x << "," << y;
                } else if (!edge) {
                    ASSERT_FALSE(s->test(x, y)) << "empty pixel " << x << "," << y;
                }
                // Spans agree with the pixel test.
                ASSERT_EQ(s->testSpan(x, x, y), s->test(x, y)) << x << "," << y;
            }
        }
    }
}

// Fills reuse one crossing store and one anti-aliasing buffer, clearing only where the previous row left bits:
// each shape, drawn after larger, smaller and refused ones, must give exactly what a fresh scanner drawing into
// a wholly cleared buffer gives.
TEST(DadazuXPathScannerTest, ReusedStorageAndBufferGiveWhatFreshOnesGive)
{
    const int width = 40, height = 30;
    DadazuBitmap reused(4 * width, 4, 1, dadazuModeMono1, false, true);
    DadazuBitmap fresh(4 * width, 4, 1, dadazuModeMono1, false, true);
    const size_t bufBytes = static_cast<size_t>(reused.getRowSize()) * 4;
    std::memset(reused.getDataPtr(), 0x5a, bufBytes);
    // The reused buffer starts with stray bits throughout, so its extent has to begin as the whole
    // buffer; a narrower one would leave those bits standing in the first row drawn.
    DadazuAABufExtent extent = DadazuAABufExtent::whole();
    // Both the store and the extent live outside the loop, because carrying them from shape to
    // shape is what is being checked.
    DadazuXPathScanner::Storage store;
    std::vector<DadazuPixelStretch> stretches;
    std::vector<Shape> shapes = randomShapes();
    // A refused path in between must leave the store fit for the next one.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    shapes.insert(shapes.begin() + 3, Shape{{{{nan, 1}, {5, 9}, {1, 9}}}, false});
    int shapeIndex = 0;
    for (const Shape &shape : shapes) {
        SCOPED_TRACE("shape " + std::to_string(shapeIndex++));
        DadazuPath path;
        for (const Poly &poly : shape.outlines) {
            addPolygon(&path, poly);
        }
        DadazuXPath xPath(path, identity, 1, true);
        xPath.aaScale();
        // The store serves one scanner at a time: this one ends with the loop body, before the
        // next shape borrows the same store.
        const DadazuXPathScanner lent(xPath, shape.eo, 0, 4 * height - 1, &store);
        const DadazuXPathScanner own(xPath, shape.eo, 0, 4 * height - 1);
        ASSERT_EQ(bbox(lent), bbox(own));
        for (int y = 0; y < 4 * height; ++y) {
            ASSERT_EQ(spans(lent, y), spans(own, y)) << "row " << y;
        }
        // Includes a row above and a row below the page. Nothing is drawn there, but the bits left
        // by the row before must still go.
        for (int y = -1; y <= height; ++y) {
            int a0, a1, b0, b1;
            // The fifth argument is the line adjustment; taking it from the shape's rule simply
            // runs both settings, with the same value for both scanners. The extent passes from
            // call to call to tell which part needs clearing, so nothing else may write to the
            // reused buffer in between.
            lent.renderAALine(&reused, &a0, &a1, y, shape.eo, &extent, &stretches);
            // The fresh buffer is spoilt before each row and drawn without an extent, so it has to
            // be cleared completely each time and can serve as the reference.
            std::memset(fresh.getDataPtr(), 0xa5, bufBytes);
            own.renderAALine(&fresh, &b0, &b1, y, shape.eo);
            ASSERT_EQ(std::make_pair(a0, a1), std::make_pair(b0, b1)) << "row " << y;
            ASSERT_EQ(std::memcmp(reused.getDataPtr(), fresh.getDataPtr(), bufBytes), 0) << "row " << y;
            // Fills draw only the stretches handed over: every set sub-sample lies in one.
            for (int i = 0; i < 4; ++i) {
                for (int sx = 0; sx < 4 * width; ++sx) {
                    const int x = sx / 4;
                    // Both ends of a stretch are inclusive pixel columns, so the sub-sample is
                    // compared by its pixel.
                    const bool inStretch =
                        std::any_of(stretches.begin(), stretches.end(),
                                    [x](const DadazuPixelStretch &st) { return st.first <= x && x <= st.last; });
                    // The check goes one way: a set bit outside the stretches would never be
                    // painted, while a stretch may well contain pixels without bits.
                    ASSERT_TRUE(!bitAt(reused, i, sx) || inStretch) << "row " << y << " sub-row " << i << " col " << sx;
                }
            }
        }
    }
}

} // namespace
