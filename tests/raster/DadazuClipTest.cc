/*
 * Checks that a clip, made of a rectangle and a list of added paths, reports the right pixel
 * bounds, gives the right inside, partial or outside answers, and clears the right bits of a
 * sub-sample buffer. Clips are built by the constructor and narrowed with clipToRect or
 * clipToPath; the results are then read through the bounds, testRect, testSpan, test and
 * testClipPaths, or by running clipAALine on a one-bit buffer of four rows. Anti-aliased clips
 * hold paths on a grid four times finer in both directions, so pixel (x, y) begins at sub-sample
 * (4x, 4y). clipAALine clears bits in place, so the buffer is refilled with ones before a call.
 */
#include "raster/DadazuClip.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "raster/DadazuBitmap.h"
#include "raster/DadazuPath.h"
#include "raster/DadazuXPath.h"
#include "raster/DadazuXPathScanner.h"

namespace {

constexpr DadazuMatrix identity = {1, 0, 0, 1, 0, 0};
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Needs at least one point, since the first is read unchecked. The closing edge is added here, so
// callers list each corner once: four points make a four-edged path.
DadazuPath polygon(const std::vector<std::pair<double, double>> &pts)
{
    DadazuPath p;
    p.moveTo(pts[0].first, pts[0].second);
    for (size_t i = 1; i < pts.size(); ++i) {
        p.lineTo(pts[i].first, pts[i].second);
    }
    p.close(false);
    return p;
}

// Same order as the expected lists: x minimum, y minimum, x maximum, y maximum, with both maxima
// being the last pixel and not one past it.
std::vector<int> intBounds(const DadazuClip &c)
{
    return {c.getXMinI(), c.getYMinI(), c.getXMaxI(), c.getYMaxI()};
}

// A low edge rounds down and a high edge gives its ceiling minus one: -1.5 becomes -2, 2.5 becomes
// 2, and 3 also becomes 2, because an edge on a pixel boundary does not reach into the next pixel.
// Swapped corners are put in order, and values beyond the range of int saturate at INT_MIN or
// INT_MAX.
TEST(DadazuClipTest, IntegerBoundsAreTheFirstAndLastPaintablePixels)
{
    struct Case
    {
        double x0, y0, x1, y1;
        std::vector<int> bounds;
    } cases[] = {
        {0, 0, 99.999, 49.999, {0, 0, 99, 49}},
        {99.999, 49.999, 0, 0, {0, 0, 99, 49}},
        {-1.5, -0.5, 2.5, 3, {-2, -1, 2, 2}},
        {0, 0, 100, 50, {0, 0, 99, 49}},
        {-inf, -inf, inf, inf, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
        {-1e30, 0, 1e30, 10, {INT_MIN, 0, INT_MAX, 9}},
    };
    for (const Case &c : cases) {
        DadazuClip clip(false, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(intBounds(clip), c.bounds) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        EXPECT_LE(clip.getXMin(), clip.getXMax());
    }
    DadazuClip clip(false, 0, 0, 100, 100);
    // The corners come in swapped order and the rectangle sticks out at the bottom: x becomes 10.5
    // to 50, hence pixels 10 to 49, and y becomes 20 to 100, hence 20 to 99.
    clip.clipToRect(50, 200, 10.5, 20);
    EXPECT_EQ(intBounds(clip), (std::vector<int>{10, 20, 49, 99}));
    clip.clipToRect(-10, -10, 300, 300);
    EXPECT_EQ(intBounds(clip), (std::vector<int>{10, 20, 49, 99})) << "a larger rectangle changes nothing";
}

TEST(DadazuClipTest, RectangleAndSpanTests)
{
    DadazuClip clip(false, 0, 0, 100, 100);
    struct Case
    {
        // Pixel coordinates with both ends included. Pixel 99 covers 99 to 100 and so fits a clip
        // ending at 100, while a rectangle reaching pixel 100 is partial and one starting there is
        // outside.
        int x0, y0, x1, y1;
        DadazuClipResult rect;
    } rects[] = {
        {10, 10, 20, 20, dadazuClipAllInside},   {-5, 10, 20, 20, dadazuClipPartial},
        {99, 99, 99, 99, dadazuClipAllInside},   {99, 99, 100, 99, dadazuClipPartial},
        {100, 0, 110, 10, dadazuClipAllOutside}, {-10, -10, -1, -1, dadazuClipAllOutside},
        {0, -1, 0, 0, dadazuClipPartial},        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, dadazuClipPartial},
    };
    for (const Case &c : rects) {
        EXPECT_EQ(clip.testRect(c.x0, c.y0, c.x1, c.y1), c.rect) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    }
    // The rasteriser's page clip stops 0.001 short of the bitmap: a span touching the column past xMaxI is
    // partial, and with this clip even the last column is.
    DadazuClip page(false, 0, 0, 99.999, 49.999);
    // Rows follow the same rule as columns: row 49 extends to 50, past the clip's 49.999, so it is
    // partial, and row 50 is outside.
    struct SpanCase
    {
        int x0, x1, y;
        DadazuClipResult result;
    } spans[] = {
        {0, 98, 10, dadazuClipAllInside},     {90, 100, 10, dadazuClipPartial},   {90, 99, 10, dadazuClipPartial},
        {100, 110, 10, dadazuClipAllOutside}, {-3, -1, 10, dadazuClipAllOutside}, {0, 10, 49, dadazuClipPartial},
        {0, 10, 50, dadazuClipAllOutside},    {0, 10, -1, dadazuClipAllOutside},
    };
    for (const SpanCase &c : spans) {
        EXPECT_EQ(page.testSpan(c.x0, c.x1, c.y), c.result) << c.x0 << ".." << c.x1 << " row " << c.y;
    }
    // Once a clip path exists, rectangles are at best partial; spans ask the path.
    DadazuClip withPath(false, 0, 0, 100, 100);
    ASSERT_EQ(withPath.clipToPath(polygon({{0, 0}, {100, 0}, {0, 100}}), identity, 1, false), dadazuOk);
    EXPECT_EQ(withPath.getNumPaths(), 1);
    EXPECT_EQ(withPath.testRect(10, 10, 20, 20), dadazuClipPartial);
    // The triangle covers x + y up to 100, so row 10 is filled to about x = 90: a span ending at
    // 20 lies inside and one ending at 95 crosses the slanted edge.
    EXPECT_EQ(withPath.testSpan(10, 20, 10), dadazuClipAllInside);
    EXPECT_EQ(withPath.testSpan(10, 95, 10), dadazuClipPartial);
    EXPECT_TRUE(withPath.test(10, 10));
    EXPECT_FALSE(withPath.test(90, 90));
    EXPECT_FALSE(withPath.test(-1, 5)) << "outside the rectangle";
}

// A four-edged path that is still axis-parallel after the matrix narrows the rectangle instead of
// being stored. The quarter turn maps (x, y) to (100 - y, x), so x 10 to 60 and y 20 to 70 become
// x 30 to 80 and y 10 to 60, hence pixels 30 to 79 and 10 to 59.
TEST(DadazuClipTest, RectangularClipPathsShrinkTheRectangle)
{
    struct Case
    {
        std::string name;
        std::vector<std::pair<double, double>> pts;
        DadazuMatrix matrix;
        // Paths held afterwards. 0 means the rectangle took over the shape; 1 means the path is
        // kept for scanning and the bounds stay at 0 to 199. The five-edge case covers a plain
        // rectangle too, but its extra point on the bottom edge is enough to have it stored.
        int paths;
        std::vector<int> bounds;
    } cases[] = {
        {"axis-parallel", {{10.5, 20}, {60, 20}, {60, 70.5}, {10.5, 70.5}}, identity, 0, {10, 20, 59, 70}},
        {"reversed", {{10.5, 20}, {10.5, 70.5}, {60, 70.5}, {60, 20}}, identity, 0, {10, 20, 59, 70}},
        {"rotated a quarter turn",
         {{10, 20}, {60, 20}, {60, 70}, {10, 70}},
         {0, 1, -1, 0, 100, 0},
         0,
         {30, 10, 79, 59}},
        {"rotated 30 degrees",
         {{10, 20}, {60, 20}, {60, 70}, {10, 70}},
         {0.866, 0.5, -0.5, 0.866, 0, 0},
         1,
         {0, 0, 199, 199}},
        {"five edges", {{10, 20}, {60, 20}, {60, 70}, {30, 70}, {10, 70}}, identity, 1, {0, 0, 199, 199}},
    };
    for (const Case &c : cases) {
        DadazuClip clip(false, 0, 0, 200, 200);
        ASSERT_EQ(clip.clipToPath(polygon(c.pts), c.matrix, 1, false), dadazuOk) << c.name;
        EXPECT_EQ(clip.getNumPaths(), c.paths) << c.name;
        EXPECT_EQ(intBounds(clip), c.bounds) << c.name;
    }
}

// A lone moveTo encloses nothing. That is accepted as a valid clip, not an error, and even a query
// larger than the old rectangle must then be answered as outside.
TEST(DadazuClipTest, AClipPathWithoutSegmentsEmptiesTheClip)
{
    DadazuClip clip(false, 0, 0, 100, 100);
    DadazuPath dot;
    dot.moveTo(5, 5);
    ASSERT_EQ(clip.clipToPath(dot, identity, 1, false), dadazuOk);
    for (auto [x0, y0, x1, y1] : {std::array{0, 0, 99, 99}, std::array{5, 5, 5, 5}, std::array{-100, -100, 300, 300}}) {
        EXPECT_EQ(clip.testRect(x0, y0, x1, y1), dadazuClipAllOutside);
    }
    EXPECT_FALSE(clip.test(5, 5));
}

// Pixel (3, 5) owns sub-sample columns 12 to 15 and rows 20 to 23. The point 3.01, 5.01 scales to
// 12.04, 20.04, and 3.8, 5.8 to 15.2, 23.2, so each small triangle stays within one corner
// sub-sample. A span is inside only if the sub-samples it checks are all covered; otherwise the
// path makes it partial, even where the first sub-sample is missed.
TEST(DadazuClipTest, AntialiasedClipsAskAboutTheFirstSubSample)
{
    struct Case
    {
        std::string name;
        std::vector<std::pair<double, double>> pts;
        bool antialias, inside;
        DadazuClipResult span;
    } cases[] = {
        // In sub-sample (12, 20), the top-left one of pixel (3, 5).
        {"top-left sub-sample", {{3.01, 5.01}, {3.2, 5.01}, {3.01, 5.2}}, true, true, dadazuClipPartial},
        // In sub-sample (15, 23): the pixel is touched, but not its first sub-sample.
        {"bottom-right sub-sample", {{3.8, 5.8}, {3.99, 5.8}, {3.8, 5.99}}, true, false, dadazuClipPartial},
        {"bottom-right without anti-aliasing",
         {{3.8, 5.8}, {3.99, 5.8}, {3.8, 5.99}},
         false,
         true,
         dadazuClipAllInside},
    };
    for (const Case &c : cases) {
        DadazuClip clip(c.antialias, 0, 0, 50, 50);
        ASSERT_EQ(clip.clipToPath(polygon(c.pts), identity, 1, false), dadazuOk);
        EXPECT_EQ(clip.testClipPaths(3, 5), c.inside) << c.name;
        EXPECT_FALSE(clip.testClipPaths(4, 5)) << c.name;
        EXPECT_EQ(clip.testSpan(3, 3, 5), c.span) << c.name;
    }
    DadazuClip clip(true, 0, 0, 50, 50);
    ASSERT_EQ(clip.clipToPath(polygon({{1, 1}, {40, 1}, {1, 40}}), identity, 1, false), dadazuOk);
    EXPECT_EQ(clip.testSpan(2, 20, 5), dadazuClipAllInside) << "sub-sample columns 8..83 of sub-row 20";
    // In row 5 the triangle ends at x = 36, short of pixel 40.
    EXPECT_EQ(clip.testSpan(2, 40, 5), dadazuClipPartial);
}

// The top row 6e8 fits in an int, but its sub-sample row 2.4e9 exceeds 2147483647. The call must
// fail and leave the clip as it was, with no path added and the bounds unchanged.
TEST(DadazuClipTest, AntialiasedClipRowsMustFitIn32Bits)
{
    DadazuClip clip(true, 0, 6e8, 100, 6e8 + 100);
    const DadazuPath triangle = polygon({{0, 6e8}, {50, 6e8}, {0, 6e8 + 50}});
    EXPECT_EQ(clip.clipToPath(triangle, identity, 1, false), dadazuErrGeneric);
    EXPECT_EQ(clip.getNumPaths(), 0);
    EXPECT_EQ(intBounds(clip), (std::vector<int>{0, 600000000, 99, 600000099}));

    // Without anti-aliasing rows are not multiplied by four, so the same numbers fit.
    DadazuClip plain(false, 0, 6e8, 100, 6e8 + 100);
    EXPECT_EQ(plain.clipToPath(triangle, identity, 1, false), dadazuOk);
    // The bottom row may be far away as long as the top fits: its sub-sample rows saturate.
    DadazuClip tall(true, 0, 0, 100, 1e12);
    EXPECT_EQ(tall.clipToPath(polygon({{0, 0}, {50, 0}, {0, 50}}), identity, 1, false), dadazuOk);
    EXPECT_TRUE(tall.testClipPaths(1, 1));
}

// A NaN edge makes the rectangle reject queries, whether it arrives through the constructor or
// through clipToRect.
TEST(DadazuClipTest, NonFiniteGeometryIsOutsideTheClip)
{
    DadazuClip nanRect(false, nan, 0, 10, 10);
    EXPECT_EQ(nanRect.testRect(0, 0, 5, 5), dadazuClipAllOutside);
    EXPECT_FALSE(nanRect.test(1, 1));

    DadazuClip clipped(false, 0, 0, 100, 100);
    clipped.clipToRect(0, 0, nan, 50);
    EXPECT_EQ(clipped.testRect(0, 0, 5, 5), dadazuClipAllOutside);

    for (bool aa : {false, true}) {
        DadazuClip clip(aa, 0, 0, 100, 100);
        // A rectangle reaching infinity is a path like any other, and one with nowhere to be.
        ASSERT_EQ(clip.clipToPath(polygon({{0, 0}, {inf, 0}, {inf, 50}, {0, 50}}), identity, 1, false), dadazuOk);
        EXPECT_EQ(clip.getNumPaths(), 1);
        EXPECT_FALSE(clip.testClipPaths(10, 10));
        // Partial does not promise that something is painted, only that the span is not known to
        // be fully inside; here the path covers none of it.
        EXPECT_EQ(clip.testSpan(0, 10, 10), dadazuClipPartial);
    }

    // An unbounded rectangle covers every pixel; its sub-sample coordinates saturate instead of overflowing.
    DadazuClip everything(true, -inf, -inf, inf, inf);
    ASSERT_EQ(everything.clipToPath(polygon({{0, 0}, {100, 0}, {0, 100}}), identity, 1, false), dadazuErrGeneric)
        << "its top row is far beyond 32-bit sub-sample rows";
    // The failed clipToPath left no path behind, so these queries meet the bare unbounded
    // rectangle. With the triangle in place this row could not be inside.
    EXPECT_EQ(everything.testSpan(INT_MIN, INT_MAX, INT_MIN), dadazuClipAllInside);
    EXPECT_TRUE(everything.test(INT_MAX, INT_MIN));
}

TEST(DadazuClipTest, CopiesShareClipPathsAndResetDropsThem)
{
    // Held by pointer so that the original can be destroyed while the copy is still in use.
    auto original = std::make_unique<DadazuClip>(false, 0, 0, 100, 100);
    original->clipToPath(polygon({{0, 0}, {100, 0}, {0, 100}}), identity, 1, false);
    DadazuClip copy(*original);
    // This path covers the points with y not less than x. It keeps (10, 40) and rejects (40, 10),
    // while the first triangle holds both, so the two points tell the copy's list from the
    // original's.
    copy.clipToPath(polygon({{0, 0}, {100, 100}, {0, 100}}), identity, 1, false);
    copy.clipToRect(0, 0, 60, 60);
    EXPECT_EQ(original->getNumPaths(), 1);
    EXPECT_EQ(copy.getNumPaths(), 2);
    EXPECT_EQ(original->getXMaxI(), 99);
    EXPECT_TRUE(original->test(40, 10));
    EXPECT_FALSE(copy.test(40, 10)) << "outside the copy's second path";
    original.reset();
    EXPECT_TRUE(copy.test(10, 40)) << "the shared scanner outlives the original";
    copy.resetToRect(0, 0, 10, 10);
    EXPECT_EQ(copy.getNumPaths(), 0);
    // A stored path would limit this answer to partial, so a full inside shows that the paths are
    // gone.
    EXPECT_EQ(copy.testRect(0, 0, 9, 9), dadazuClipAllInside);
}

// Eight sub-samples share a byte, the leftmost in the highest bit: column 5 is in byte 0, shifted
// right by 2. Rows are taken to follow one another from the data pointer.
bool bitAt(const DadazuBitmap &buf, int i, int sx)
{
    return (buf.getDataPtr()[i * buf.getRowSize() + sx / 8] >> (7 - sx % 8)) & 1;
}

// Sets four rows, the sub-rows of one pixel row, so the bitmap must be at least that high.
void fill(DadazuBitmap &buf)
{
    std::memset(buf.getDataPtr(), 0xff, static_cast<size_t>(buf.getRowSize()) * 4);
}

TEST(DadazuClipTest, ClipAALineClearsOutsideTheRectangle)
{
    const int width = 10;
    DadazuBitmap buf(4 * width, 4, 1, dadazuModeMono1, false, true);
    DadazuClip clip(true, 1.3, 0, 7.6, 10);
    for (bool adjust : {false, true}) {
        fill(buf);
        int x0 = 0, x1 = 9;
        clip.clipAALine(&buf, &x0, &x1, 2, adjust);
        EXPECT_EQ(x0, 1);
        // The pixel range comes from the kept sub-samples: 5 / 4 = 1 and 30 / 4 = 7. With adjust
        // set the right end is not limited and stays at 9.
        EXPECT_EQ(x1, adjust ? 9 : 7);
        for (int i = 0; i < 4; ++i) {
            for (int sx = 0; sx < 4 * width; ++sx) {
                // floor(4 · 1.3) = 5 and floor(4 · 7.6) = 30 are the first and last sub-samples kept; a thin
                // vertical line keeps the partial bytes and the right edge.
                const bool kept = adjust ? true : sx >= 5 && sx <= 30;
                ASSERT_EQ(bitAt(buf, i, sx), kept) << (adjust ? "adjusted " : "") << i << "," << sx;
            }
        }
    }
    // Whole bytes before the one holding the left edge go too, also for thin lines.
    DadazuClip wide(true, 4.3, 0, 10, 10);
    fill(buf);
    int x0 = 0, x1 = 9;
    wide.clipAALine(&buf, &x0, &x1, 0, true);
    EXPECT_EQ(x0, 4);
    const unsigned char *row = buf.getDataPtr();
    EXPECT_EQ((std::vector<int>{row[0], row[1], row[2], row[3]}), (std::vector<int>{0, 0, 0xff, 0xff}));
}

// The sub-samples that survive are those inside the rectangle's sub-sample columns and inside every clip path,
// as a scanner of the same path answers for each sub-sample.
TEST(DadazuClipTest, ClipAALineAppliesEveryClipPath)
{
    const int width = 12;
    DadazuBitmap buf(4 * width, 4, 1, dadazuModeMono1, false, true);
    const DadazuPath triangle = polygon({{1.1, 0.3}, {10.7, 2.2}, {2.6, 7.9}});
    const DadazuPath notch = polygon({{0, 0}, {12, 0}, {12, 3.4}, {6.1, 6.6}, {0, 3.1}});
    DadazuClip clip(true, 0.6, 0, 11.2, 20);
    clip.clipToPath(triangle, identity, 1, false);
    clip.clipToPath(notch, identity, 1, true);
    std::vector<std::unique_ptr<DadazuXPathScanner>> paths;
    // The flags must match the last argument of the clipToPath calls above, or the reference would
    // fill the paths by another rule than the clip.
    for (auto [path, eo] : {std::pair{&triangle, false}, std::pair{&notch, true}}) {
        DadazuXPath xPath(*path, identity, 1, true);
        // Scaling has to come before the scanner is built, because the scanner is queried in
        // sub-sample coordinates. Its rows run from 0 to 83, the last sub-row of pixel row 20.
        xPath.aaScale();
        paths.push_back(std::make_unique<DadazuXPathScanner>(xPath, eo, 0, 4 * 20 + 3));
    }
    for (int y = 0; y < 9; ++y) {
        fill(buf);
        int x0 = 0, x1 = width - 1;
        clip.clipAALine(&buf, &x0, &x1, y);
        // The range follows the rectangle alone: 2 / 4 = 0 and 44 / 4 = 11. It stays the same in
        // row 8, which lies below both paths and keeps no bits.
        EXPECT_EQ(x0, 0);
        EXPECT_EQ(x1, 11);
        for (int i = 0; i < 4; ++i) {
            for (int sx = 0; sx < 4 * width; ++sx) {
                // floor(4 · 0.6) = 2 and floor(4 · 11.2) = 44 bound the rectangle's sub-samples.
                const bool kept = sx >= 2 && sx <= 44 && paths[0]->test(sx, 4 * y + i) && paths[1]->test(sx, 4 * y + i);
                ASSERT_EQ(bitAt(buf, i, sx), kept) << "row " << y << " sub-row " << i << " col " << sx;
            }
        }
    }
}

TEST(DadazuClipTest, ClipAALineLeavesAValidPixelRange)
{
    const int width = 10; // 5 bytes a row, two pixels a byte
    DadazuBitmap buf(4 * width, 4, 1, dadazuModeMono1, false, true);
    // Larger than the bitmap on all sides, so the limits seen below come from the buffer and not
    // from the clip.
    DadazuClip clip(true, -100, -100, 100, 100);
    struct Case
    {
        int x0, x1;
        // A range whose end precedes its start collapses onto the end, as 5..2 becomes 2..2. An
        // end past the bitmap goes to pixel 8, the first of the two in the last byte, so 3..30
        // becomes 3..8.
        int rx0, rx1;
    } cases[] = {
        {2, 7, 2, 7},
        {5, 2, 2, 2},
        {-3, 4, 0, 4},
        {-3, -9, 0, 0},
        {12, 14, 8, 8},
        {3, 30, 3, 8},
        // Odd pixels past the end go to the last odd one; the end, limited after it, may then fall before it
        // and the range is empty.
        {13, 20, 9, 8},
    };
    for (const Case &c : cases) {
        fill(buf);
        int x0 = c.x0, x1 = c.x1;
        clip.clipAALine(&buf, &x0, &x1, 0);
        EXPECT_EQ(x0, c.rx0) << c.x0 << ".." << c.x1;
        EXPECT_EQ(x1, c.rx1) << c.x0 << ".." << c.x1;
    }
}

} // namespace
