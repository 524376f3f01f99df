/*
 * Checks how DadazuPath records points, with one flag value for each, while moves, lines, curves,
 * closes and appends change the open subpath. The tests build small paths by hand, and points()
 * turns coordinates and flags into comparable values so that a whole path fits one expectation.
 * The order of calls carries the meaning: a line, a curve or a close needs a current point, which
 * moveTo sets and close ends. The later tests cover what remains after a move and after a refused
 * reservation.
 */
#include "raster/DadazuPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Pt
{
    double x, y;
    int flags;
    // Exact comparison of doubles is enough, because the tests use small whole numbers and sums of
    // them.
    bool operator==(const Pt &o) const { return x == o.x && y == o.y && flags == o.flags; }
};

std::vector<Pt> points(const DadazuPath &p)
{
    std::vector<Pt> out;
    for (int i = 0; i < p.getLength(); ++i) {
        out.push_back({p.getPoints()[i].x, p.getPoints()[i].y, p.getFlags()[i]});
    }
    return out;
}

// Flags combine with a bitwise or: the first point of a closed subpath carries F | C, its last
// point L | C, and a plain inner point 0.
constexpr int F = dadazuPathFirst, L = dadazuPathLast, C = dadazuPathClosed, Q = dadazuPathCurve;

TEST(DadazuPathTest, ResultCodesWithoutCurrentPoint)
{
    DadazuPath p;
    EXPECT_EQ(p.lineTo(1, 1), dadazuErrNoCurPt);
    EXPECT_EQ(p.curveTo(1, 1, 2, 2, 3, 3), dadazuErrNoCurPt);
    EXPECT_EQ(p.close(false), dadazuErrNoCurPt);
    double x, y;
    EXPECT_FALSE(p.getCurPt(&x, &y));

    EXPECT_EQ(p.moveTo(0, 0), dadazuOk);
    EXPECT_EQ(p.moveTo(5, 5), dadazuErrBogusPath) << "a moveTo right after a moveTo";
    EXPECT_EQ(p.getLength(), 1);
    EXPECT_EQ(p.lineTo(1, 0), dadazuOk);
    EXPECT_EQ(p.moveTo(5, 5), dadazuOk) << "a subpath of two points may be left open";
    // The subpath closed here consists of the single point (5, 5).
    EXPECT_EQ(p.close(false), dadazuOk);
    EXPECT_EQ(p.lineTo(1, 1), dadazuErrNoCurPt) << "closing ends the current point";
    // Forcing the closing point does not replace the need for a current point.
    EXPECT_EQ(p.close(true), dadazuErrNoCurPt);
}

TEST(DadazuPathTest, FlagsOfLinesCurvesAndClosedSubpaths)
{
    DadazuPath p;
    p.moveTo(0, 0);
    p.lineTo(10, 0);
    p.curveTo(12, 2, 12, 8, 10, 10);
    p.close(false);
    p.moveTo(20, 20);
    p.lineTo(30, 20);
    // The curve adds three points, of which the two control points carry Q and the end point does
    // not. Closing adds (0, 0) because (10, 10) differs from the start.
    EXPECT_EQ(
        points(p),
        (std::vector<Pt>{
            {0, 0, F | C}, {10, 0, 0}, {12, 2, Q}, {12, 8, Q}, {10, 10, 0}, {0, 0, L | C}, {20, 20, F}, {30, 20, L}}));
    double x, y;
    ASSERT_TRUE(p.getCurPt(&x, &y));
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 20);
}

TEST(DadazuPathTest, CloseAppendsTheFirstPointOnlyWhenNeededOrForced)
{
    struct Case
    {
        std::string name;
        std::vector<std::pair<double, double>> pts;
        bool force;
        // A lone point grows to two when closed, although it equals its own start, so the first
        // and last flags fall on separate points.
        int lengthAfter;
    } cases[] = {
        {"triangle ending on its start", {{0, 0}, {4, 0}, {0, 3}, {0, 0}}, false, 4},
        {"same triangle forced", {{0, 0}, {4, 0}, {0, 3}, {0, 0}}, true, 5},
        {"open triangle", {{0, 0}, {4, 0}, {0, 3}}, false, 4},
        {"one point", {{2, 2}}, false, 2},
    };
    for (const Case &c : cases) {
        DadazuPath p;
        p.moveTo(c.pts[0].first, c.pts[0].second);
        for (size_t i = 1; i < c.pts.size(); ++i) {
            p.lineTo(c.pts[i].first, c.pts[i].second);
        }
        ASSERT_EQ(p.close(c.force), dadazuOk) << c.name;
        ASSERT_EQ(p.getLength(), c.lengthAfter) << c.name;
        const int last = p.getLength() - 1;
        EXPECT_EQ(p.getFlags()[0], F | C) << c.name;
        EXPECT_EQ(p.getFlags()[last], L | C) << c.name;
        EXPECT_EQ(p.getPoints()[last].x, c.pts[0].first) << c.name;
        EXPECT_EQ(p.getPoints()[last].y, c.pts[0].second) << c.name;
        // Inner points must be 0, so closing has to clear the last flag of the point that ended
        // the subpath before.
        for (int i = 1; i < last; ++i) {
            EXPECT_EQ(p.getFlags()[i], 0) << c.name << " point " << i;
        }
    }
}

TEST(DadazuPathTest, AppendContinuesTheOtherPathsOpenSubpath)
{
    DadazuPath a;
    a.moveTo(0, 0);
    a.lineTo(1, 0);
    a.addStrokeAdjustHint(0, 1, 0, 1);
    DadazuPath b;
    b.moveTo(5, 5);
    b.lineTo(6, 5);
    b.close(false);
    b.moveTo(7, 7);
    b.addStrokeAdjustHint(0, 1, 0, 2);
    ASSERT_EQ(a.append(&b), dadazuOk);
    EXPECT_EQ(a.getLength(), 2 + b.getLength());
    EXPECT_EQ(a.getHintsLength(), 1) << "hints are not appended";
    // The open subpath of b (its last moveTo) is the open subpath now: a moveTo is refused and a lineTo
    // extends it.
    EXPECT_EQ(a.moveTo(9, 9), dadazuErrBogusPath);
    EXPECT_EQ(a.lineTo(8, 7), dadazuOk);
    EXPECT_EQ(points(a).back(), (Pt{8, 7, L}));

    DadazuPath self;
    self.moveTo(0, 0);
    self.lineTo(1, 1);
    // Source and target are the same path, so the copy has to stop at the two points present at
    // the start.
    ASSERT_EQ(self.append(&self), dadazuOk);
    EXPECT_EQ(points(self), (std::vector<Pt>{{0, 0, F}, {1, 1, L}, {0, 0, F}, {1, 1, L}}));
}

TEST(DadazuPathTest, MoveLeavesTheSourceEmptyAndOffsetMovesEveryPoint)
{
    DadazuPath a;
    a.moveTo(1, 2);
    a.lineTo(3, 4);
    a.addStrokeAdjustHint(0, 0, 0, 1);
    DadazuPath b(std::move(a));
    EXPECT_EQ(a.getLength(), 0);
    EXPECT_EQ(a.getHintsLength(), 0);
    EXPECT_EQ(a.lineTo(1, 1), dadazuErrNoCurPt);
    EXPECT_EQ(a.moveTo(0, 0), dadazuOk) << "the emptied source is usable";
    b.offset(10, -1);
    EXPECT_EQ(points(b), (std::vector<Pt>{{11, 1, F}, {13, 3, L}}));
    ASSERT_EQ(b.getHintsLength(), 1);
    // The hint moved along with the points, and shifting coordinates leaves its point index at 1.
    EXPECT_EQ(b.getHints()[0].lastPt, 1);
}

TEST(DadazuPathTest, HintsGrowPastTheirFirstCapacity)
{
    DadazuPath p;
    for (int i = 0; i < 20; ++i) {
        p.addStrokeAdjustHint(i, i + 1, i, i + 2);
    }
    ASSERT_EQ(p.getHintsLength(), 20);
    EXPECT_EQ(p.getHints()[19].ctrl0, 19);
    EXPECT_EQ(p.getHints()[19].lastPt, 21);
}

TEST(DadazuPathTest, StorageBeyondTheLimitEmptiesThePath)
{
    DadazuPath p;
    p.moveTo(0, 0);
    p.lineTo(1, 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p.reserve(134217728));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bogus memory allocation size\n");
    EXPECT_EQ(p.getLength(), 0);
    EXPECT_EQ(p.lineTo(1, 1), dadazuErrNoCurPt);

    // Gives the emptied path a point again, so that the refused growth below has something to
    // discard.
    p.moveTo(0, 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p.grow(134217727)) << "one point plus the limit";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bogus memory allocation size\n");
    EXPECT_EQ(p.getLength(), 0);
    EXPECT_TRUE(p.grow(1000));
    EXPECT_EQ(p.moveTo(0, 0), dadazuOk);
}

} // namespace
