#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuPath.h"
#include "tests/support/DadazuPaths.h"

namespace {

using testsupport::parsePts;
using testsupport::Pt;
using testsupport::Pts;

DadazuPath polyline(const std::vector<Pts> &subpaths, bool closed = false)
{
    return testsupport::dadazuPolyline(subpaths, closed);
}

Pts pointsOf(const DadazuPath &p)
{
    return testsupport::dadazuPoints(p);
}

void expectPoints(const DadazuPath &path, const Pts &expected, const std::string &what)
{
    SCOPED_TRACE(what);
    const Pts got = pointsOf(path);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, expected[i].x, 1e-9) << "point " << i;
        EXPECT_NEAR(got[i].y, expected[i].y, 1e-9) << "point " << i;
    }
}

std::vector<DadazuPathHint> hintsOf(const DadazuPath &p)
{
    return std::vector<DadazuPathHint>(p.getHints(), p.getHints() + p.getHintsLength());
}

// A rasteriser whose state the path operations read.
struct Rasteriser
{
    DadazuBitmap bitmap{40, 40, 1, dadazuModeRGB8, false};
    Dadazu dz{&bitmap, false, nullptr};
};

// The subpaths as (first index, last index) pairs, with whether each is closed.
std::vector<std::vector<int>> subpathsOf(const DadazuPath &p)
{
    std::vector<std::vector<int>> v;
    for (int i = 0; i < p.getLength(); ++i) {
        if (p.getFlags()[i] & dadazuPathFirst) {
            v.push_back({i});
        }
        if (p.getFlags()[i] & dadazuPathLast) {
            v.back().push_back(i);
            v.back().push_back((p.getFlags()[i] & dadazuPathClosed) ? 1 : 0);
        }
    }
    return v;
}

// ----- flattening -----

TEST(DadazuStrokePathTest, FlatteningKeepsLinesAndClosesWhereTheInputWasClosed)
{
    Rasteriser r;
    DadazuPath p = polyline({{{0, 0}, {10, 0}, {10, 5}}, {{20, 20}, {30, 20}, {25, 30}}}, true);
    p.moveTo(1, 1);
    p.lineTo(3, 4);
    const auto flat = r.dz.flattenPath(p, {1, 0, 0, 1, 0, 0}, 1);
    expectPoints(*flat, pointsOf(p), "same points");
    EXPECT_EQ(subpathsOf(*flat), subpathsOf(p));
}

TEST(DadazuStrokePathTest, CurvesAreSplitUntilFlatInDeviceSpace)
{
    Rasteriser r;
    // Control points on the chord's midpoint: one line.
    DadazuPath straight;
    straight.moveTo(0, 0);
    straight.curveTo(5, 5, 5, 5, 10, 10);
    expectPoints(*r.dz.flattenPath(straight, {1, 0, 0, 1, 0, 0}, 1), {{0, 0}, {10, 10}}, "straight cubic");

    // A quarter circle of radius 10: the pieces must keep within the flatness in device space, so a scale of 8
    // needs more of them; every point lies on the curve in user space.
    const double k = 10 * 0.55228475;
    DadazuPath arc;
    arc.moveTo(10, 0);
    arc.curveTo(10, k, k, 10, 0, 10);
    arc.close(false);
    const auto coarse = r.dz.flattenPath(arc, {1, 0, 0, 1, 0, 0}, 1);
    const auto fine = r.dz.flattenPath(arc, {8, 0, 0, 8, 100, 100}, 1);
    EXPECT_GT(fine->getLength(), coarse->getLength());
    for (const auto *flat : {coarse.get(), fine.get()}) {
        for (int i = 0; i < flat->getLength(); ++i) {
            const double x = flat->getPoints()[i].x, y = flat->getPoints()[i].y;
            if (x != 0 || y != 0) { // the closing line back to (10, 0) is a chord, not on the arc
                EXPECT_NEAR(std::hypot(x, y), 10, 0.03) << i;
            }
        }
        EXPECT_EQ(subpathsOf(*flat), (std::vector<std::vector<int>>{{0, flat->getLength() - 1, 1}}));
    }
    // Flatness 1 device pixel at scale 8: the sagitta of each piece (8 × 10 × (1 - cos(θ/2))) stays within it.
    const int pieces = fine->getLength() - 2;
    EXPECT_LE(80 * (1 - std::cos(M_PI / 2 / pieces / 2)), 1.0);

    // A curve a billion units out needs more than 1024 pieces and gets exactly 1024.
    DadazuPath huge;
    huge.moveTo(0, 0);
    huge.curveTo(0, 1e9, 1e9, 1e9, 1e9, 0);
    EXPECT_EQ(r.dz.flattenPath(huge, {1, 0, 0, 1, 0, 0}, 1)->getLength(), 1 + 1024);
}

// ----- dashing -----

struct DashCase
{
    const char *what;
    std::vector<double> dash;
    double phase;
    std::vector<Pts> path;
    std::vector<Pts> expected; // the dashes, each a subpath
};

TEST(DadazuStrokePathTest, DashesFollowThePatternAlongThePath)
{
    const DashCase cases[] = {
        // 5 modulo 4 is 1: the first dash is on, with 2 of its 3 units left.
        {"(3, 1) phase 5", {3, 1}, 5, {{{0, 0}, {10, 0}}}, {{{0, 0}, {2, 0}}, {{3, 0}, {6, 0}}, {{7, 0}, {10, 0}}}},
        {"(3, 1) phase 0", {3, 1}, 0, {{{0, 0}, {10, 0}}}, {{{0, 0}, {3, 0}}, {{4, 0}, {7, 0}}, {{8, 0}, {10, 0}}}},
        {"phase in the gap", {3, 1}, 3.5, {{{0, 0}, {5, 0}}}, {{{0.5, 0}, {3.5, 0}}, {{4.5, 0}, {5, 0}}}},
        {"negative phase", {3, 1}, -1, {{{0, 0}, {5, 0}}}, {{{1, 0}, {4, 0}}}},
        // A dash goes on round a corner; a zero-length line in between changes nothing.
        {"round a corner", {3, 1}, 0, {{{0, 0}, {2, 0}, {2, 0}, {2, 3}}}, {{{0, 0}, {2, 0}, {2, 1}}, {{2, 2}, {2, 3}}}},
        // Every subpath starts the pattern afresh.
        {"two subpaths",
         {1, 1},
         0,
         {{{0, 0}, {3, 0}}, {{0, 5}, {1.5, 5}}},
         {{{0, 0}, {1, 0}}, {{2, 0}, {3, 0}}, {{0, 5}, {1, 5}}}},
        // A zero-length dash is a point, which round caps make a dot.
        {"zero dashes", {0, 2}, 0, {{{0, 0}, {5, 0}}}, {{{0, 0}, {0, 0}}, {{2, 0}, {2, 0}}, {{4, 0}, {4, 0}}}},
        // Negative entries count as 0.
        {"negative entry", {2, -1, 1}, 0, {{{0, 0}, {4, 0}}}, {{{0, 0}, {2, 0}}, {{2, 0}, {3, 0}}}},
        // An odd number of entries swaps dashes and gaps on every repetition: [3] is 3 on, 3 off, so phase 4 is 1
        // unit into the gap, not 1 unit into the dash.
        {"odd pattern, phase past its total", {3}, 4, {{{0, 0}, {9, 0}}}, {{{2, 0}, {5, 0}}, {{8, 0}, {9, 0}}}},
        // A phase too large for a 32-bit floor: 4 × 2^40 + 1 is 1 modulo 4.
        {"huge phase", {3, 1}, 4398046511105.0, {{{0, 0}, {5, 0}}}, {{{0, 0}, {2, 0}}, {{3, 0}, {5, 0}}}},
        // A path that is one point everywhere stays that point.
        {"single point", {3, 1}, 0, {{{4, 4}, {4, 4}}}, {{{4, 4}, {4, 4}}}},
        {"empty pattern", {}, 0, {{{0, 0}, {5, 0}}}, {}},
        {"zero total", {0, 0}, 0, {{{0, 0}, {5, 0}}}, {}},
        {"NaN entries", {NAN, NAN}, 0, {{{0, 0}, {5, 0}}}, {}},
    };
    for (const DashCase &c : cases) {
        Rasteriser r;
        r.dz.setLineDash(std::vector<double>(c.dash), c.phase);
        const auto dashed = r.dz.makeDashedPath(polyline(c.path));
        Pts flat;
        std::vector<std::vector<int>> subs;
        for (const Pts &s : c.expected) {
            subs.push_back({static_cast<int>(flat.size()), static_cast<int>(flat.size() + s.size() - 1), 0});
            flat.insert(flat.end(), s.begin(), s.end());
        }
        expectPoints(*dashed, flat, c.what);
        EXPECT_EQ(subpathsOf(*dashed), subs) << c.what;
    }
}

// Dashes no pixel can show, or more of them than any page needs, are not made: the path is stroked undashed.
// Without that, "[1e-9] 0 d" on a 1000-unit line would ask for 10^12 pieces.
TEST(DadazuStrokePathTest, DashingThatCannotShowStrokesTheLineUndashed)
{
    const DadazuPath line = polyline({{{0, 0}, {1000, 0}, {1000, 1000}}});
    struct Case
    {
        const char *what;
        std::vector<double> dash;
        DadazuMatrix matrix;
        DadazuLineCap cap;
        double width;
    };
    const Case cases[] = {
        {"period of 1e-9 units at 1 pixel a unit", {1e-9}, {1, 0, 0, 1, 0, 0}, dadazuLineCapButt, 1},
        {"period of 2 units at 1/1000 pixel a unit", {1, 1}, {1e-3, 0, 0, 1e-3, 0, 0}, dadazuLineCapButt, 1},
        {"2 million steps", {1e-3, 1e-3}, {1, 0, 0, 1, 0, 0}, dadazuLineCapButt, 1},
        // A thousand dots, each a circle 10^6 pixels across: hundreds of pieces for each quarter.
        {"round dots 10^6 pixels wide", {0, 2}, {1, 0, 0, 1, 0, 0}, dadazuLineCapRound, 1e6},
    };
    for (const Case &c : cases) {
        Rasteriser r;
        r.dz.setMatrix(c.matrix);
        r.dz.setLineCap(c.cap);
        r.dz.setLineWidth(c.width);
        r.dz.setLineDash(std::vector<double>(c.dash), 0);
        const auto start = std::chrono::steady_clock::now();
        const auto dashed = r.dz.makeDashedPath(line);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.what;
        expectPoints(*dashed, pointsOf(line), c.what);
    }
    // Long dashed lines of real pages stay dashed: 50,000 dashes along the same path, or 500 round dots 100
    // pixels wide.
    Rasteriser r;
    r.dz.setLineDash({0.02, 0.02}, 0);
    EXPECT_GT(r.dz.makeDashedPath(line)->getLength(), 99990);
    r.dz.setLineCap(dadazuLineCapRound);
    r.dz.setLineWidth(100);
    r.dz.setLineDash({0, 4}, 0);
    EXPECT_EQ(r.dz.makeDashedPath(line)->getLength(), 2 * 500);
}

// ----- stroke outlines -----

struct OutlineCase
{
    const char *what;
    const char *path;
    bool closed;
    DadazuLineCap cap;
    DadazuLineJoin join;
    double miterLimit;
    const char *expected; // k: the arm of a quarter circle of radius 1
};

// Outlines of width 2: A0 (left of the start), the start cap or B0, B1, the end cap or A1 and the close point per
// segment; per inner corner the join from the corner point.
TEST(DadazuStrokePathTest, OutlinePointsOfCapsAndJoins)
{
    constexpr DadazuLineCap butt = dadazuLineCapButt, roundCap = dadazuLineCapRound, square = dadazuLineCapProjecting;
    constexpr DadazuLineJoin miter = dadazuLineJoinMiter;
    const OutlineCase cases[] = {
        {"butt segment", "0,0 10,0", false, butt, miter, 10, "0,1 0,-1 10,-1 10,1 0,1"},
        {"projecting segment", "0,0 10,0", false, square, miter, 10, "0,1 -1,1 -1,-1 0,-1 10,-1 11,-1 11,1 10,1 0,1"},
        {"round segment", "0,0 10,0", false, roundCap, miter, 10,
         "0,1 -k,1 -1,k -1,0 -1,-k -k,-1 0,-1 10,-1 10+k,-1 11,-k 11,0 11,k 10+k,1 10,1 0,1"},
        // A right angle: miter² = 2, so the miter point (11, 1) lies √2 × hw from the corner.
        {"right-angle miter", "0,0 10,0 10,-10", false, butt, miter, 10,
         "0,1 0,-1 10,-1 10,1 0,1  10,0 11,0 11,1 10,1 10,0  11,0 9,0 9,-10 11,-10 11,0"},
        {"miter limit 1.4 bevels a right angle", "0,0 10,0 10,-10", false, butt, miter, 1.4,
         "0,1 0,-1 10,-1 10,1 0,1  10,0 11,0 10,1 10,0  11,0 9,0 9,-10 11,-10 11,0"},
        {"bevel join", "0,0 10,0 10,-10", false, butt, dadazuLineJoinBevel, 10,
         "0,1 0,-1 10,-1 10,1 0,1  10,0 11,0 10,1 10,0  11,0 9,0 9,-10 11,-10 11,0"},
        // Straight back: dot < -0.9999 puts the limit out of reach, a bevel.
        {"180° turn with a miter join", "0,0 10,0 0,0", false, butt, miter, 10,
         "0,1 0,-1 10,-1 10,1 0,1  10,0 10,-1 10,1 10,0  10,-1 10,1 0,1 0,-1 10,-1"},
        {"straight on: no join", "0,0 5,0 10,0", false, butt, miter, 10,
         "0,1 0,-1 5,-1 5,1 0,1  5,1 5,-1 10,-1 10,1 5,1"},
        // A closed triangle has a join at every corner and no caps.
        {"closed triangle, bevels", "0,0 4,0 0,4", true, butt, dadazuLineJoinBevel, 10,
         "0,1 0,-1 4,-1 4,1 0,1  4,0 4,-1 4.70710678118655,0.70710678118655 4,0"
         "  3.29289321881345,-0.70710678118655 4.70710678118655,0.70710678118655 0.70710678118655,4.70710678118655"
         " -0.70710678118655,3.29289321881345 3.29289321881345,-0.70710678118655"
         "  0,4 0.70710678118655,4.70710678118655 -1,4 0,4  1,4 -1,4 -1,0 1,0 1,4  0,0 -1,0 0,-1 0,0"},
        // A zero-length segment with round caps is a dot of the line's width; with butt caps nothing.
        {"zero length, round cap", "5,5 5,5", false, roundCap, miter, 10,
         "6,5 6,5+k 5+k,6 5,6 5-k,6 4,5+k 4,5 4,5-k 5-k,4 5,4 5+k,4 6,5-k 6,5"},
        {"zero length, butt cap", "5,5 5,5", false, butt, miter, 10, ""},
        {"zero-length closed, round cap", "5,5", true, roundCap, miter, 10,
         "6,5 6,5+k 5+k,6 5,6 5-k,6 4,5+k 4,5 4,5-k 5-k,4 5,4 5+k,4 6,5-k 6,5"},
        {"zero-length closed, butt cap", "5,5", true, butt, miter, 10, ""},
        // Repeated points make no segment: the same outline as without them.
        {"repeated points", "0,0 0,0 10,0 10,0", false, butt, miter, 10, "0,1 0,-1 10,-1 10,1 0,1"},
    };
    for (const OutlineCase &c : cases) {
        Rasteriser r;
        r.dz.setLineCap(c.cap);
        r.dz.setLineJoin(c.join);
        r.dz.setMiterLimit(c.miterLimit);
        const auto outline = r.dz.makeStrokePath(polyline({parsePts(c.path)}, c.closed), 2);
        expectPoints(*outline, parsePts(c.expected, 2 * 0.276142375), c.what);
    }
}

// The arc of a round join runs on the circle of radius hw round the corner, from one offset point to the other
// on the outer side of the turn: one cubic up to a quarter turn, two meeting on the bisector beyond.
TEST(DadazuStrokePathTest, RoundJoinsFollowTheCircle)
{
    for (double turnDeg : {30.0, 90.0, 135.0, -60.0, -150.0}) {
        SCOPED_TRACE(turnDeg);
        const double t = turnDeg * M_PI / 180;
        Rasteriser r;
        r.dz.setLineJoin(dadazuLineJoinRound);
        const auto outline =
            r.dz.makeStrokePath(polyline({{{0, 0}, {10, 0}, {10 + 10 * std::cos(t), 10 * std::sin(t)}}}), 4);
        const int curves = std::abs(turnDeg) <= 90 ? 1 : 2;
        // The first body (5 points), the join: the corner, a line to the arc's start, the cubics and the close,
        // then the second body.
        ASSERT_EQ(outline->getLength(), 5 + 2 + 3 * curves + 1 + 5);
        const Pts p = pointsOf(*outline);
        EXPECT_EQ(p[5].x, 10);
        EXPECT_EQ(p[5].y, 0);
        // Outer normals of the incoming and the outgoing segment.
        const double side = t > 0 ? -1 : 1;
        const Pt nIn = {0, side}, nOut = {-side * std::sin(t), side * std::cos(t)};
        const Pt from = t > 0 ? nIn : nOut, to = t > 0 ? nOut : nIn;
        const int end = 6 + 3 * curves;
        EXPECT_NEAR(p[6].x, 10 + 2 * from.x, 1e-9);
        EXPECT_NEAR(p[6].y, 2 * from.y, 1e-9);
        EXPECT_NEAR(p[end].x, 10 + 2 * to.x, 1e-9);
        EXPECT_NEAR(p[end].y, 2 * to.y, 1e-9);
        if (curves == 2) {
            const double bx = nIn.x + nOut.x, by = nIn.y + nOut.y, bl = std::hypot(bx, by);
            EXPECT_NEAR(p[9].x, 10 + 2 * bx / bl, 1e-9);
            EXPECT_NEAR(p[9].y, 2 * by / bl, 1e-9);
        }
        // Each cubic's middle stays within 1.5% of the radius.
        for (int c = 0; c < curves; ++c) {
            const Pt *q = &p[6 + 3 * c];
            const double mx = (q[0].x + 3 * q[1].x + 3 * q[2].x + q[3].x) / 8;
            const double my = (q[0].y + 3 * q[1].y + 3 * q[2].y + q[3].y) / 8;
            EXPECT_NEAR(std::hypot(mx - 10, my), 2, 0.03) << "cubic " << c;
        }
    }
}

// With stroke adjustment every body is forced closed, and the hints name parallel edges of the outline.
TEST(DadazuStrokePathTest, StrokeAdjustHints)
{
    {
        // A lone horizontal segment with butt caps: exactly the two cap hints.
        Rasteriser r;
        r.dz.setStrokeAdjust(true);
        const auto outline = r.dz.makeStrokePath(polyline({{{0, 0}, {10, 0}}}), 2);
        expectPoints(*outline, {{0, 1}, {0, -1}, {10, -1}, {10, 1}, {0, 1}}, "adjusted segment");
        const auto h = hintsOf(*outline);
        ASSERT_EQ(h.size(), 2u);
        EXPECT_EQ((std::vector<int>{h[0].ctrl0, h[0].ctrl1, h[0].firstPt, h[0].lastPt}),
                  (std::vector<int>{0, 2, 0, 1}));
        EXPECT_EQ((std::vector<int>{h[1].ctrl0, h[1].ctrl1, h[1].firstPt, h[1].lastPt}),
                  (std::vector<int>{0, 2, 2, 3}));
    }
    // Every hint of a rectangle, a polyline and projecting caps names two parallel edges and a point range inside
    // the outline.
    for (DadazuLineCap cap : {dadazuLineCapButt, dadazuLineCapProjecting, dadazuLineCapRound}) {
        for (bool closed : {false, true}) {
            Rasteriser r;
            r.dz.setStrokeAdjust(true);
            r.dz.setLineCap(cap);
            const auto outline =
                r.dz.makeStrokePath(polyline({{{2, 2}, {12, 2}, {12, 9}, {2, 9}, {2, 2}}}, closed), 1.5);
            const DadazuPathPoint *p = outline->getPoints();
            const int n = outline->getLength();
            const auto hints = hintsOf(*outline);
            // Per segment the hints of its sides; at the ends those of the caps, or of the closing corner.
            const size_t expected = closed ? 14 : cap == dadazuLineCapRound ? 10 : 12;
            EXPECT_EQ(hints.size(), expected) << "cap " << cap << (closed ? " closed" : "");
            for (const DadazuPathHint &h : hints) {
                ASSERT_TRUE(h.ctrl0 >= 0 && h.ctrl0 + 1 < n && h.ctrl1 >= 0 && h.ctrl1 + 1 < n);
                ASSERT_TRUE(h.firstPt >= 0 && h.firstPt <= h.lastPt && h.lastPt < n);
                const bool vertical = p[h.ctrl0].x == p[h.ctrl0 + 1].x && p[h.ctrl1].x == p[h.ctrl1 + 1].x;
                const bool horizontal = p[h.ctrl0].y == p[h.ctrl0 + 1].y && p[h.ctrl1].y == p[h.ctrl1 + 1].y;
                EXPECT_TRUE(vertical || horizontal) << "hint " << h.ctrl0 << " " << h.ctrl1;
            }
        }
    }
}

// A path with curves is flattened before its outline is made, whether or not the caller asked: control points
// are not on the line.
TEST(DadazuStrokePathTest, CurvesAreFlattenedBeforeTheirOutline)
{
    Rasteriser r;
    DadazuPath curve;
    curve.moveTo(0, 0);
    curve.curveTo(0, 20, 20, 20, 20, 0);
    const auto asked = r.dz.makeStrokePath(curve, 2, true);
    const auto notAsked = r.dz.makeStrokePath(curve, 2, false);
    expectPoints(*notAsked, pointsOf(*asked), "same outline");
    // No outline point is further from the curve's hull than half the width plus the flatness.
    for (const Pt &q : pointsOf(*asked)) {
        EXPECT_LE(q.y, 15 + 1 + 1);
    }
    // With flatten, the dash applies; an all-gap result leaves nothing.
    r.dz.setLineDash({0, 0}, 0);
    EXPECT_EQ(r.dz.makeStrokePath(curve, 2, true)->getLength(), 0);
}

TEST(DadazuStrokePathTest, DumpPathPrintsPointsAndFlags)
{
    DadazuPath p;
    p.moveTo(1, 2);
    p.curveTo(3, 4, 5, 6, 7.125, 8);
    p.close(false);
    testing::internal::CaptureStdout();
    Dadazu::dumpPath(p);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "    0: x=    1.00 y=    2.00 first closed\n"
                                                      "    1: x=    3.00 y=    4.00 curve\n"
                                                      "    2: x=    5.00 y=    6.00 curve\n"
                                                      "    3: x=    7.12 y=    8.00\n"
                                                      "    4: x=    1.00 y=    2.00 last closed\n");
}

} // namespace
