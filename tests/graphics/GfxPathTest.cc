/*
 * Builds GfxPath objects from short lists of drawing operations and compares the resulting
 * subpaths with plain values. The helper build replays the operations, and contents reads the path
 * back into vectors that do not depend on it, so a snapshot can still be compared after the path
 * or its source has changed. Besides the geometry, the tests look at the pending move, the growth
 * of the point and subpath arrays, appending, offsetting and deep copying. The coordinates are
 * small whole numbers, which doubles hold exactly, so equality needs no tolerance.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "graphics/GfxPath.h"

namespace {

// One point of a snapshot. The curve flag is set for the control points of a curve, not for its
// end point, and the defaulted comparison is exact.
struct Point
{
    double x, y;
    bool curve;
    bool operator==(const Point &) const = default;
};

struct Subpath
{
    std::vector<Point> points;
    bool closed;
    bool operator==(const Subpath &) const = default;
};

// GoogleTest prints failed comparisons with this operator and finds it by argument-dependent
// lookup, so it has to stay in the namespace of Subpath. An open subpath of (0, 0) and a control
// point (1, 2) prints as 0 0 1 2c open.
std::ostream &operator<<(std::ostream &os, const Subpath &s)
{
    for (const Point &p : s.points) {
        os << p.x << " " << p.y << (p.curve ? "c " : " ");
    }
    return os << (s.closed ? "closed" : "open");
}

// The result holds values only, no pointers into the path. A move that no segment or close has
// followed yet does not show up here, because it has made no subpath.
std::vector<Subpath> contents(const GfxPath &path)
{
    std::vector<Subpath> out;
    for (int i = 0; i < path.getNumSubpaths(); ++i) {
        const GfxSubpath *s = path.getSubpath(i);
        Subpath copy{{}, s->isClosed()};
        for (int j = 0; j < s->getNumPoints(); ++j) {
            copy.points.push_back({s->getX(j), s->getY(j), s->getCurve(j)});
        }
        out.push_back(copy);
    }
    return out;
}

// Runs a small path program: "m x y", "l x y", "c x1 y1 x2 y2 x3 y3", "h".
void build(GfxPath &path, const std::vector<std::pair<char, std::vector<double>>> &ops)
{
    // Operands are indexed without a count check, so an m or l entry needs two numbers and a c
    // entry six. A letter other than these four does nothing.
    for (const auto &[op, a] : ops) {
        switch (op) {
        case 'm':
            path.moveTo(a[0], a[1]);
            break;
        case 'l':
            path.lineTo(a[0], a[1]);
            break;
        case 'c':
            path.curveTo(a[0], a[1], a[2], a[3], a[4], a[5]);
            break;
        case 'h':
            path.close();
            break;
        }
    }
}

TEST(GfxPath, ConstructionAndClosing)
{
    struct Case
    {
        const char *what;
        std::vector<std::pair<char, std::vector<double>>> ops;
        std::vector<Subpath> expected;
    };
    const Case cases[] = {
        {"close adds the line back",
         {{'m', {0, 0}}, {'l', {10, 0}}, {'l', {10, 10}}, {'h', {}}},
         {{{{0, 0, false}, {10, 0, false}, {10, 10, false}, {0, 0, false}}, true}}},
        {"close at the first point adds nothing",
         {{'m', {0, 0}}, {'l', {10, 0}}, {'l', {10, 10}}, {'l', {0, 0}}, {'h', {}}},
         {{{{0, 0, false}, {10, 0, false}, {10, 10, false}, {0, 0, false}}, true}}},
        {"a move and a close make a closed point", {{'m', {5, 5}}, {'h', {}}}, {{{{5, 5, false}}, true}}},
        {"a segment after a close starts where the closed subpath ended",
         {{'m', {0, 0}}, {'l', {10, 0}}, {'h', {}}, {'l', {20, 20}}},
         {{{{0, 0, false}, {10, 0, false}, {0, 0, false}}, true}, {{{0, 0, false}, {20, 20, false}}, false}}},
        {"of several moves only the last counts",
         {{'m', {1, 1}}, {'m', {2, 2}}, {'l', {3, 3}}},
         {{{{2, 2, false}, {3, 3, false}}, false}}},
        {"a move after segments opens a new subpath",
         {{'m', {0, 0}}, {'l', {1, 0}}, {'m', {5, 5}}, {'l', {6, 5}}, {'m', {9, 9}}},
         {{{{0, 0, false}, {1, 0, false}}, false}, {{{5, 5, false}, {6, 5, false}}, false}}},
        {"a curve flags its two control points",
         {{'m', {0, 0}}, {'c', {1, 2, 3, 4, 5, 6}}, {'l', {7, 7}}},
         {{{{0, 0, false}, {1, 2, true}, {3, 4, true}, {5, 6, false}, {7, 7, false}}, false}}},
        {"closing a curve compares its end point",
         {{'m', {0, 0}}, {'c', {1, 1, 2, 2, 0, 0}}, {'h', {}}},
         {{{{0, 0, false}, {1, 1, true}, {2, 2, true}, {0, 0, false}}, true}}},
        {"a second move and close after a close",
         {{'m', {0, 0}}, {'h', {}}, {'m', {3, 3}}, {'h', {}}},
         {{{{0, 0, false}}, true}, {{{3, 3, false}}, true}}},
        {"close on a closed subpath changes nothing",
         {{'m', {0, 0}}, {'l', {1, 0}}, {'h', {}}, {'h', {}}},
         {{{{0, 0, false}, {1, 0, false}, {0, 0, false}}, true}}},
        // The interpreter refuses these before calling; the path must stay sound anyway.
        {"segments without a current point do nothing", {{'l', {1, 1}}, {'c', {1, 1, 2, 2, 3, 3}}, {'h', {}}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GfxPath path;
        build(path, c.ops);
        EXPECT_EQ(contents(path), c.expected);
        // In the last case nothing was drawn, so the expected list is empty and isPath has to be
        // false.
        EXPECT_EQ(path.isPath(), !c.expected.empty());
    }
}

// A move only records a position: the path then has a current point but no subpath. The first
// segment turns the recorded position into the start of a subpath and ends the just-moved state.
TEST(GfxPath, CurrentPointAndMoveState)
{
    GfxPath path;
    EXPECT_FALSE(path.isCurPt());
    EXPECT_FALSE(path.isPath());
    EXPECT_FALSE(path.isJustMoved());
    EXPECT_EQ(path.getCapacity(), 16);
    EXPECT_EQ(path.getMoveX(), 0);
    path.moveTo(3, 4);
    EXPECT_TRUE(path.isCurPt());
    EXPECT_FALSE(path.isPath());
    EXPECT_TRUE(path.isJustMoved());
    EXPECT_EQ(path.getMoveX(), 3);
    EXPECT_EQ(path.getMoveY(), 4);
    path.lineTo(5, 6);
    EXPECT_TRUE(path.isPath());
    EXPECT_FALSE(path.isJustMoved());
    path.close();
    // Closing appended the start point again, so the last point is (3, 4) and no longer the line's
    // end (5, 6).
    EXPECT_EQ(path.getSubpath(0)->getLastX(), 3);
    EXPECT_EQ(path.getSubpath(0)->getLastY(), 4);
}

TEST(GfxPath, ArraysStartAtSixteenAndDouble)
{
    GfxPath path;
    path.moveTo(0, 0);
    // The move supplies the first point and the fifteen lines the rest, which fills the sixteen
    // places exactly. The array must not grow yet.
    for (int i = 1; i <= 15; ++i) {
        path.lineTo(i, 0);
    }
    EXPECT_EQ(path.getSubpath(0)->getNumPoints(), 16);
    EXPECT_EQ(path.getSubpath(0)->getCapacity(), 16);
    // The seventeenth point no longer fits, so the capacity goes from 16 to 32.
    path.lineTo(16, 0);
    EXPECT_EQ(path.getSubpath(0)->getCapacity(), 32);
    path.lineTo(17, 0);
    EXPECT_EQ(path.getSubpath(0)->getNumPoints(), 18);
    for (int i = 0; i < 18; ++i) {
        // Each x equals its index, so a point lost or misplaced while the array grew would show at
        // its position.
        ASSERT_EQ(path.getSubpath(0)->getX(i), i);
    }

    // A curve needs three free points: with 14 of 16 used, the array doubles first.
    GfxPath curves;
    curves.moveTo(0, 0);
    // The starting point and thirteen lines make 14 points; the curve's three bring the total to
    // 17.
    for (int i = 1; i <= 13; ++i) {
        curves.lineTo(i, 0);
    }
    curves.curveTo(1, 1, 2, 2, 3, 3);
    EXPECT_EQ(curves.getSubpath(0)->getNumPoints(), 17);
    EXPECT_EQ(curves.getSubpath(0)->getCapacity(), 32);
    // Index 16 is the curve's end point, the first one stored beyond the old capacity.
    EXPECT_EQ(curves.getSubpath(0)->getX(16), 3);

    // The seventeenth subpath doubles the path's array.
    GfxPath many;
    // Every turn moves after a segment and so opens another subpath. Turn i leaves i + 1 of them,
    // hence the larger capacity appears at i = 16.
    for (int i = 0; i < 17; ++i) {
        many.moveTo(i, i);
        many.lineTo(i + 1, i);
        EXPECT_EQ(many.getCapacity(), i < 16 ? 16 : 32);
    }
    ASSERT_EQ(many.getNumSubpaths(), 17);
    EXPECT_EQ(many.getSubpath(16)->getX(0), 16);
}

TEST(GfxPath, AppendCopiesSubpathsAndClearsTheMove)
{
    GfxPath a, b;
    // The last move of a stays pending, so a has one subpath here and the append has a move to
    // discard.
    build(a, {{'m', {0, 0}}, {'l', {1, 1}}, {'m', {7, 7}}});
    build(b, {{'m', {2, 2}}, {'c', {3, 3, 4, 4, 5, 5}}, {'h', {}}, {'m', {6, 6}}, {'l', {8, 8}}});
    const std::vector<Subpath> before = contents(a);
    std::vector<Subpath> expected = before;
    for (const Subpath &s : contents(b)) {
        expected.push_back(s);
    }
    a.append(&b);
    EXPECT_EQ(contents(a), expected);
    EXPECT_FALSE(a.isJustMoved());
    // One subpath and two more make three, which fit into the existing array, so its size stays as
    // it was.
    EXPECT_EQ(a.getCapacity(), 16);
    // The copies are a's own.
    b.offset(100, 100);
    EXPECT_EQ(contents(a), expected);

    // An empty path changes nothing but the pending move.
    GfxPath c, empty;
    build(c, {{'m', {0, 0}}, {'l', {1, 1}}, {'m', {4, 4}}});
    c.append(&empty);
    EXPECT_EQ(contents(c), std::vector<Subpath>({{{{0, 0, false}, {1, 1, false}}, false}}));
    EXPECT_FALSE(c.isJustMoved());
    // With the pending move to (4, 4) gone, the line continues the open subpath from (1, 1)
    // instead of starting a new one.
    c.lineTo(2, 2);
    EXPECT_EQ(contents(c), std::vector<Subpath>({{{{0, 0, false}, {1, 1, false}, {2, 2, false}}, false}}));

    // Past the capacity, the array takes exactly the sum of both counts.
    GfxPath big, other;
    // Both paths get ten subpaths. Their sum of 20 exceeds 16, and the capacity becomes 20 rather
    // than the 32 that doubling would give.
    for (int i = 0; i < 10; ++i) {
        big.moveTo(i, 0);
        big.lineTo(i, 1);
        other.moveTo(0, i);
        other.lineTo(1, i);
    }
    big.append(&other);
    EXPECT_EQ(big.getCapacity(), 20);
    EXPECT_EQ(big.getNumSubpaths(), 20);

    // A path appended to itself doubles its subpaths.
    big.append(&big);
    EXPECT_EQ(big.getNumSubpaths(), 40);
    EXPECT_EQ(big.getCapacity(), 40);
    // The copies follow the twenty originals in order, so index 25 has to match index 5.
    EXPECT_EQ(contents(big)[25], contents(big)[5]);
}

TEST(GfxPath, OffsetMovesPointsButNotThePendingMove)
{
    GfxPath path;
    path.moveTo(1, 1);
    // Only a move has been made, so there is no stored point to shift and the line below still
    // starts at (1, 1).
    path.offset(5, 5);
    path.lineTo(2, 2);
    EXPECT_EQ(contents(path), std::vector<Subpath>({{{{1, 1, false}, {2, 2, false}}, false}}));

    build(path, {{'c', {3, 3, 4, 4, 5, 5}}, {'h', {}}, {'m', {9, 9}}});
    path.offset(10, -1);
    // The close added (1, 1) as a last point, and the offset shifts it with the others: both it
    // and the start become (11, 0). Control points keep their flags.
    EXPECT_EQ(
        contents(path),
        std::vector<Subpath>(
            {{{{11, 0, false}, {12, 1, false}, {13, 2, true}, {14, 3, true}, {15, 4, false}, {11, 0, false}}, true}}));
    path.lineTo(0, 0);
    // The pending move to (9, 9) was not shifted to (19, 8), so the new subpath starts at x = 9.
    EXPECT_EQ(path.getSubpath(1)->getX(0), 9);
}

TEST(GfxPath, CopyingConstructorDeepCopiesTheFields)
{
    GfxPath source;
    // The source has a closed subpath, an open one with a curve, and a move still pending, so
    // every field handed to the constructor carries something to compare.
    build(source, {{'m', {0, 0}}, {'l', {1, 0}}, {'h', {}}, {'m', {2, 2}}, {'c', {3, 3, 4, 4, 5, 5}}, {'m', {8, 9}}});
    GfxPath copy(source.isJustMoved(), source.getMoveX(), source.getMoveY(), source.getSubpaths(),
                 source.getNumSubpaths(), source.getCapacity());
    EXPECT_EQ(contents(copy), contents(source));
    EXPECT_TRUE(copy.isJustMoved());
    EXPECT_EQ(copy.getMoveX(), 8);
    EXPECT_EQ(copy.getMoveY(), 9);
    EXPECT_EQ(copy.getCapacity(), 16);
    EXPECT_EQ(copy.getSubpath(1)->getCapacity(), 16);

    const std::vector<Subpath> copied = contents(copy);
    // One change touches a stored point and the next adds a subpath. Either would show in the copy
    // if it shared the source's arrays.
    source.getSubpath(0)->setX(0, 42);
    source.lineTo(10, 10);
    EXPECT_EQ(contents(copy), copied);
    copy.lineTo(10, 10);
    // The copied pending move works like the original: the line opens a third subpath that starts
    // at x = 8.
    EXPECT_EQ(copy.getSubpath(2)->getX(0), 8);
}

} // namespace
