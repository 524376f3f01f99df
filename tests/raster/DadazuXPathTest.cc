/*
 * Checks how a path is turned into the list of directed line segments. The helpers build small
 * polylines and curves, the DadazuXPath constructor transforms, hints and flattens them, and the
 * results are read back through getSegs(). Where the numbers are exact, the list is copied into
 * Seg values and compared whole. Curves and hinted outlines are instead walked segment by segment
 * within a tolerance, swapping the ends back wherever the flip flag is set, so that the points
 * come in drawing order.
 */
#include "raster/DadazuXPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "raster/DadazuPath.h"

namespace {

constexpr DadazuMatrix identity = {1, 0, 0, 1, 0, 0};

// Equality is exact, without tolerance, so the cases compared through it use coordinates and
// slopes that doubles hold exactly, such as 0.75 or -4.
struct Seg
{
    double x0, y0, x1, y1, dxdy;
    int flags;
    bool operator==(const Seg &o) const
    {
        return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1 && dxdy == o.dxdy && flags == o.flags;
    }
};

std::ostream &operator<<(std::ostream &os, const Seg &s)
{
    return os << "(" << s.x0 << "," << s.y0 << ")-(" << s.x1 << "," << s.y1 << ") dxdy " << s.dxdy << " flags "
              << s.flags;
}

// The values are copied out, so the result stays valid when the path passed in is a temporary, as
// it is in several calls below.
std::vector<Seg> segments(const DadazuXPath &xp)
{
    std::vector<Seg> out;
    for (int i = 0; i < xp.getLength(); ++i) {
        const DadazuXPathSeg &s = xp.getSegs()[i];
        out.push_back({s.x0, s.y0, s.x1, s.y1, s.dxdy, s.flags});
    }
    return out;
}

// Needs at least one point, because pts[0] is read unconditionally; a single point yields a path
// with a moveTo alone.
DadazuPath polyline(const std::vector<std::pair<double, double>> &pts, bool close)
{
    DadazuPath p;
    p.moveTo(pts[0].first, pts[0].second);
    for (size_t i = 1; i < pts.size(); ++i) {
        p.lineTo(pts[i].first, pts[i].second);
    }
    if (close) {
        p.close(false);
    }
    return p;
}

constexpr int H = dadazuXPathHoriz, V = dadazuXPathVert, FL = dadazuXPathFlip;

// A sloping or vertical segment is stored with its smaller y first and gets the flip flag if it
// was drawn the other way: (4,2) to (0,0) is kept as (0,0)-(4,2) with dxdy (4 - 0) / (2 - 0) = 2.
// A horizontal one keeps its drawn order and is not flagged, as (5,0) to (1,0) shows. A segment of
// no length counts as both horizontal and vertical, and dxdy is 0 for both kinds.
TEST(DadazuXPathTest, SegmentsRunDownwardWithTheirDirectionInTheFlags)
{
    struct Case
    {
        double x0, y0, x1, y1;
        Seg expected;
    } cases[] = {
        {0, 0, 4, 2, {0, 0, 4, 2, 2, 0}},     {4, 2, 0, 0, {0, 0, 4, 2, 2, FL}},  {1, 0, 5, 0, {1, 0, 5, 0, 0, H}},
        {5, 0, 1, 0, {5, 0, 1, 0, 0, H}},     {2, 3, 2, 7, {2, 3, 2, 7, 0, V}},   {2, 7, 2, 3, {2, 3, 2, 7, 0, V | FL}},
        {3, 3, 3, 3, {3, 3, 3, 3, 0, H | V}}, {0, 4, 6, 1, {6, 1, 0, 4, -2, FL}},
    };
    for (const Case &c : cases) {
        DadazuPath p = polyline({{c.x0, c.y0}, {c.x1, c.y1}}, false);
        DadazuXPath xp(p, identity, 1, false);
        EXPECT_EQ(segments(xp), std::vector<Seg>{c.expected});
    }
}

TEST(DadazuXPathTest, PointsAreTransformedAndSubpathsClosedOnRequest)
{
    DadazuPath open = polyline({{1, 1}, {3, 1}, {3, 2}}, false);
    // Doubles x and adds 10, negates y and adds 100, so (1,1), (3,1), (3,2) become (12,99),
    // (16,99), (16,98). The negated y makes the second segment run towards smaller y, hence its
    // flip flag.
    const DadazuMatrix m = {2, 0, 0, -1, 10, 100};
    EXPECT_EQ(segments(DadazuXPath(open, m, 1, false)),
              (std::vector<Seg>{{12, 99, 16, 99, 0, H}, {16, 98, 16, 99, 0, V | FL}}));
    // The added segment runs from the last point (16,98) back to (12,99), so dxdy is (12 - 16) /
    // (99 - 98) = -4.
    EXPECT_EQ(segments(DadazuXPath(open, m, 1, true)),
              (std::vector<Seg>{{12, 99, 16, 99, 0, H}, {16, 98, 16, 99, 0, V | FL}, {16, 98, 12, 99, -4, 0}}));

    // A subpath that already ends on its start gets no closing segment; a lone point gives none at all.
    DadazuPath closed = polyline({{0, 0}, {4, 0}, {0, 4}, {0, 0}}, false);
    closed.moveTo(9, 9);
    EXPECT_EQ(DadazuXPath(closed, identity, 1, true).getLength(), 3);

    // (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
    DadazuPath one = polyline({{1, 2}, {1, 3}}, false);
    // Six different values reveal swapped coefficients: (1,2) gives x = 1 + 6 + 5 = 12 and y = 2 +
    // 8 + 6 = 16, and (1,3) gives (15,20), with dxdy 3 / 4.
    const DadazuMatrix shear = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(segments(DadazuXPath(one, shear, 1, false)), (std::vector<Seg>{{12, 16, 15, 20, 0.75, 0}}));
}

DadazuPath curve(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3)
{
    DadazuPath p;
    p.moveTo(x0, y0);
    p.curveTo(x1, y1, x2, y2, x3, y3);
    return p;
}

// Segments of a flattened curve join end to end from its start to its end, and every joint lies on the curve.
void expectChainOnCurve(const DadazuXPath &xp, const double (&c)[8])
{
    // Evaluates the cubic in Bernstein form. The array interleaves x and y, so k = 0 gives the x
    // coordinate and k = 1 the y coordinate.
    auto at = [&](double t, int k) {
        const double u = 1 - t;
        return u * u * u * c[k] + 3 * u * u * t * c[k + 2] + 3 * u * t * t * c[k + 4] + t * t * t * c[k + 6];
    };
    double x = c[0], y = c[1];
    for (int i = 0; i < xp.getLength(); ++i) {
        const DadazuXPathSeg &s = xp.getSegs()[i];
        const bool flip = s.flags & dadazuXPathFlip;
        const double sx = flip ? s.x1 : s.x0, sy = flip ? s.y1 : s.y0;
        const double ex = flip ? s.x0 : s.x1, ey = flip ? s.y0 : s.y1;
        // A broken joint ends the walk, since x and y would no longer be a meaningful start for
        // the segments after it.
        ASSERT_NEAR(sx, x, 1e-9) << "segment " << i;
        ASSERT_NEAR(sy, y, 1e-9) << "segment " << i;
        x = ex;
        y = ey;
        // The joints of a subdivision into n equal index steps sit at t = (i + 1) / n only for uniform splits;
        // in general it is enough that the joint is on the curve for some t.
        double best = 1e300;
        // Takes the nearest of 4097 samples. A joint at t = j / 1024 coincides with sample 4j;
        // elsewhere the 0.05 tolerance also has to cover the distance to the closest sample, which
        // matters if a larger curve is added.
        for (int k = 0; k <= 4096; ++k) {
            const double t = k / 4096.0;
            best = std::min(best, std::hypot(at(t, 0) - ex, at(t, 1) - ey));
        }
        EXPECT_LT(best, 0.05) << "joint " << i;
    }
    // Also catches an empty list: x and y would still be the start point, which differs from the
    // end in all the cases here.
    EXPECT_NEAR(x, c[6], 1e-9);
    EXPECT_NEAR(y, c[7], 1e-9);
}

TEST(DadazuXPathTest, CurvesAreFlattenedToAtMostTheirPieceLimit)
{
    struct Case
    {
        std::string name;
        double c[8];
        double flatness;
        // Both bounds are inclusive, so equal values pin the count: one piece for the straight
        // curve even at flatness 0, and exactly 1024 where the flatness asks for more than the
        // limit.
        int minPieces, maxPieces;
    } cases[] = {
        {"controls on the chord's midpoint", {0, 0, 5, 5, 5, 5, 10, 10}, 0.0, 1, 1},
        {"gentle arc", {0, 0, 30, 40, 70, 40, 100, 0}, 1.0, 8, 64},
        {"needs more than the limit", {0, 0, 3000, 9000, -2000, 9000, 1000, 0}, 1e-9, 1024, 1024},
    };
    for (const Case &c : cases) {
        DadazuPath p = curve(c.c[0], c.c[1], c.c[2], c.c[3], c.c[4], c.c[5], c.c[6], c.c[7]);
        DadazuXPath xp(p, identity, c.flatness, false);
        EXPECT_GE(xp.getLength(), c.minPieces) << c.name;
        EXPECT_LE(xp.getLength(), c.maxPieces) << c.name;
        expectChainOnCurve(xp, c.c);
    }
}

TEST(DadazuXPathTest, FlatnessIsMeasuredInDeviceSpace)
{
    DadazuPath p = curve(0, 0, 3, 4, 7, 4, 10, 0);
    const int small = DadazuXPath(p, identity, 1, false).getLength();
    // The matrix turns the curve into (0,0), (30,40), (70,40), (100,0) while the flatness stays 1.
    // Were flatness measured before the transformation, both counts would be equal.
    const int scaled = DadazuXPath(p, {10, 0, 0, 10, 0, 0}, 1, false).getLength();
    EXPECT_GT(scaled, small);
}

// The rectangle hints of a filled, stroke-adjusted rectangle: its horizontal edges snap to whole rows, its
// vertical edges to whole columns (the far edge 0.01 short of the boundary).
TEST(DadazuXPathTest, StrokeAdjustHintsSnapEdgesToPixels)
{
    struct Case
    {
        std::string name;
        std::vector<std::pair<double, double>> pts;
        // The first two numbers pick edges by their starting point: in the rectangle 0 and 2 are
        // the edges at y = 0.2 and 5.7, 1 and 3 those at x = 10.6 and 0.3. Index 4 has no
        // following point and so names no edge. One unusable hint cancels the others too: in both
        // such cases the first hint is good, yet no point moves.
        std::vector<DadazuPathHint> hints;
        bool adjustLines;
        // Used for a line whose two edges snap to the same pixel: with adjustLines the edges 5.2
        // and 5.4 go to 7 and 7.99, without it to 5 and 5.99.
        int linePosI;
        // The points after snapping, in drawing order. In the rectangle 5.7 goes to the boundary 6
        // less 0.01, and 0.2 to 0. In the last case the point between the edges lands on their
        // mean, (2 + 5.99) / 2 = 3.995.
        std::vector<std::pair<double, double>> expected;
    } cases[] = {
        {"rectangle",
         {{0.3, 0.2}, {10.6, 0.2}, {10.6, 5.7}, {0.3, 5.7}, {0.3, 0.2}},
         {{0, 2, 0, 4}, {1, 3, 0, 4}},
         false,
         0,
         {{0, 0}, {10.99, 0}, {10.99, 5.99}, {0, 5.99}, {0, 0}}},
        {"second hint not axis-aligned",
         {{0.3, 0.2}, {10.6, 0.2}, {10.9, 5.7}, {0.3, 5.7}, {0.3, 0.2}},
         {{0, 2, 0, 4}, {1, 3, 0, 4}},
         false,
         0,
         {{0.3, 0.2}, {10.6, 0.2}, {10.9, 5.7}, {0.3, 5.7}, {0.3, 0.2}}},
        {"control index past the points",
         {{0.3, 0.2}, {10.6, 0.2}, {10.6, 5.7}, {0.3, 5.7}, {0.3, 0.2}},
         {{0, 2, 0, 4}, {1, 4, 0, 4}},
         false,
         0,
         {{0.3, 0.2}, {10.6, 0.2}, {10.6, 5.7}, {0.3, 5.7}, {0.3, 0.2}}},
        {"thin line in one pixel",
         {{5.2, 1}, {5.2, 9}, {5.4, 9}, {5.4, 1}, {5.2, 1}},
         {{0, 2, 0, 4}},
         false,
         0,
         {{5, 1}, {5, 9}, {5.99, 9}, {5.99, 1}, {5, 1}}},
        {"thin line moved to the line position",
         {{5.2, 1}, {5.2, 9}, {5.4, 9}, {5.4, 1}, {5.2, 1}},
         {{0, 2, 0, 4}},
         true,
         7,
         {{7, 1}, {7, 9}, {7.99, 9}, {7.99, 1}, {7, 1}}},
        {"middle points follow the middle",
         {{2.2, 0}, {2.2, 4}, {4.25, 4}, {6.3, 4}, {6.3, 0}},
         {{0, 3, 0, 4}},
         false,
         0,
         {{2, 0}, {2, 4}, {3.995, 4}, {5.99, 4}, {5.99, 0}}},
    };
    for (const Case &c : cases) {
        DadazuPath p = polyline(c.pts, false);
        for (const DadazuPathHint &h : c.hints) {
            p.addStrokeAdjustHint(h.ctrl0, h.ctrl1, h.firstPt, h.lastPt);
        }
        DadazuXPath xp(p, identity, 1, false, c.adjustLines, c.linePosI);
        // Must stop the test on a mismatch, because the loop below reads expected[i + 1] for every
        // segment.
        ASSERT_EQ(xp.getLength(), static_cast<int>(c.expected.size()) - 1) << c.name;
        for (int i = 0; i < xp.getLength(); ++i) {
            const DadazuXPathSeg &s = xp.getSegs()[i];
            const bool flip = s.flags & dadazuXPathFlip;
            EXPECT_NEAR(flip ? s.x1 : s.x0, c.expected[i].first, 1e-12) << c.name << " point " << i;
            EXPECT_NEAR(flip ? s.y1 : s.y0, c.expected[i].second, 1e-12) << c.name << " point " << i;
            EXPECT_NEAR(flip ? s.x0 : s.x1, c.expected[i + 1].first, 1e-12) << c.name << " point " << i + 1;
            EXPECT_NEAR(flip ? s.y0 : s.y1, c.expected[i + 1].second, 1e-12) << c.name << " point " << i + 1;
        }
    }
}

TEST(DadazuXPathTest, AntialiasScalingMultipliesTheEnds)
{
    DadazuPath p = polyline({{1, 2}, {4, 8}}, false);
    DadazuXPath xp(p, identity, 1, false);
    xp.aaScale();
    // Both coordinates grow by a factor of 4, so dxdy keeps its value: (4 - 1) / (8 - 2) = 0.5
    // before and 12 / 24 after.
    EXPECT_EQ(segments(xp), (std::vector<Seg>{{4, 8, 16, 32, 0.5, 0}}));
}

} // namespace
