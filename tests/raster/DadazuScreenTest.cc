#include "raster/DadazuScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace {

std::vector<std::vector<int>> matrixOf(DadazuScreen &screen)
{
    const int size = screen.getSize();
    std::vector<std::vector<int>> m(size, std::vector<int>(size));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            m[y][x] = screen.getThreshold(x, y);
        }
    }
    return m;
}

TEST(DadazuScreenTest, MatrixSizeIsAPowerOfTwoAtLeastTheRequest)
{
    struct Case
    {
        DadazuScreenType type;
        int requested, radius;
        int size, log2Size;
    } cases[] = {
        {dadazuScreenDispersed, 0, 0, 2, 1},
        {dadazuScreenDispersed, 1, 0, 2, 1},
        {dadazuScreenDispersed, 2, 0, 2, 1},
        {dadazuScreenDispersed, 3, 0, 4, 2},
        {dadazuScreenDispersed, 4, 0, 4, 2},
        {dadazuScreenDispersed, 5, 0, 8, 3},
        {dadazuScreenClustered, 16, 0, 16, 4},
        {dadazuScreenClustered, -7, 0, 2, 1},
        {dadazuScreenStochasticClustered, 2, 2, 4, 2},
        {dadazuScreenStochasticClustered, 64, 2, 64, 6},
        {dadazuScreenStochasticClustered, 8, 9, 32, 5},
    };
    for (const Case &c : cases) {
        DadazuScreenParams params{c.type, c.requested, c.radius};
        DadazuScreen screen(&params);
        EXPECT_EQ(screen.getSize(), c.size) << c.type << " " << c.requested;
        EXPECT_EQ(screen.getLog2Size(), c.log2Size) << c.type << " " << c.requested;
    }
}

TEST(DadazuScreenTest, DispersedMatrices)
{
    DadazuScreen defaultScreen(nullptr);
    EXPECT_EQ(matrixOf(defaultScreen), (std::vector<std::vector<int>>{{85, 170}, {255, 1}}));

    DadazuScreenParams lowResolution{dadazuScreenDispersed, 4, -1};
    DadazuScreen screen(&lowResolution);
    EXPECT_EQ(matrixOf(screen), (std::vector<std::vector<int>>{
                                    {17, 255, 34, 204}, {153, 85, 170, 102}, {51, 221, 1, 238}, {187, 119, 136, 68}}));
    // Tiled over the page, negative coordinates included.
    EXPECT_EQ(screen.getThreshold(6, 5), 170);
    EXPECT_EQ(screen.getThreshold(-2, -1), 136);
    EXPECT_TRUE(screen.test(-2, -1, 136));
    EXPECT_FALSE(screen.test(-2, -1, 135));
}

// A clustered screen grows dots from two centres per tile: the cells nearest a dot centre get the highest
// thresholds (they turn white last), and every left-half cell and its partner half a tile away carry the
// thresholds of one step.
TEST(DadazuScreenTest, ClusteredMatrixGrowsDotsFromTheirCentres)
{
    DadazuScreenParams params{dadazuScreenClustered, 8, 0};
    DadazuScreen screen(&params);
    auto m = matrixOf(screen);
    ASSERT_EQ(m.size(), 8u);
    const int h = 4;
    std::multiset<int> left, expected;
    for (int i = 0; i < h * 8; ++i) {
        expected.insert(1 + 508 * i / 63);
    }
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < h; ++x) {
            left.insert(m[y][x]);
            const int partner = m[(y + h) % 8][x + h];
            EXPECT_TRUE(partner - m[y][x] == 4 || partner - m[y][x] == 5) << x << "," << y;
        }
    }
    EXPECT_EQ(left, expected);
    // The cells round the dot centre (4, 4) come last; the one farthest from every centre first.
    EXPECT_EQ((std::multiset<int>{m[0][0], m[3][3], m[4][3], m[7][0]}), (std::multiset<int>{226, 234, 242, 250}))
        << "the four cells half a diagonal from a centre come last";
    EXPECT_EQ(m[7][0], 250) << "the last of the four nearest cells in reading order";
    EXPECT_EQ(m[3][4], 255) << "its partner";
    EXPECT_EQ(m[0][3], 1) << "the first cell farthest from its dot, in reading order";
}

TEST(DadazuScreenTest, ExtremeValuesAreNeverAndAlwaysSet)
{
    for (DadazuScreenType type : {dadazuScreenDispersed, dadazuScreenClustered, dadazuScreenStochasticClustered}) {
        DadazuScreenParams params{type, 16, 2};
        DadazuScreen screen(&params);
        screen.setRandomSeed(7);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                EXPECT_FALSE(screen.test(x, y, 0)) << type;
                EXPECT_TRUE(screen.test(x, y, 255)) << type;
            }
        }
    }
}

TEST(DadazuScreenTest, SeededStochasticScreenIsReproducible)
{
    DadazuScreenParams params{dadazuScreenStochasticClustered, 64, 2};
    DadazuScreen a(&params), b(&params), c(&params);
    a.setRandomSeed(42);
    b.setRandomSeed(42);
    c.setRandomSeed(43);
    auto ma = matrixOf(a);
    EXPECT_EQ(ma, matrixOf(b));
    EXPECT_NE(ma, matrixOf(c));

    // A copy made before the first test builds the same matrix later; one made after copies it.
    DadazuScreen early(&params);
    early.setRandomSeed(42);
    DadazuScreen earlyCopy(early);
    EXPECT_EQ(matrixOf(earlyCopy), ma);
    DadazuScreen lateCopy(a);
    EXPECT_EQ(matrixOf(lateCopy), ma);

    // Every dot has exactly one cell of 255 (its centre) and its thresholds fall from there; all cells are
    // thresholds of some dot, and the dots are spread over the whole tile.
    int centres = 0;
    for (const auto &row : ma) {
        for (int v : row) {
            EXPECT_GE(v, 1);
            centres += v == 255;
        }
    }
    // Centres keep at least 3 cells apart per axis (a 5 × 5 square is reserved round each), so between
    // 64²/25 and 64²/9 of them fit.
    EXPECT_GE(centres, 64 * 64 / 25);
    EXPECT_LE(centres, 64 * 64 / 9);
}

TEST(DadazuScreenTest, UnseededStochasticScreensDiffer)
{
    DadazuScreenParams params{dadazuScreenStochasticClustered, 32, 2};
    DadazuScreen a(&params), b(&params);
    EXPECT_NE(matrixOf(a), matrixOf(b));
}

TEST(DadazuScreenTest, ParametersAreNotBorrowed)
{
    auto params = std::make_unique<DadazuScreenParams>(DadazuScreenParams{dadazuScreenDispersed, 4, 0});
    DadazuScreen screen(params.get());
    params.reset();
    EXPECT_EQ(screen.getSize(), 4);
}

TEST(DadazuScreenTest, WithoutAMatrixTheScreenThresholdsAtMidGray)
{
    // An unknown type builds nothing, and so does a size whose matrix cannot be allocated.
    struct Case
    {
        DadazuScreenParams params;
        const char *message;
    } cases[] = {
        {{static_cast<DadazuScreenType>(9), 4, 0}, ""},
        {{dadazuScreenStochasticClustered, 2, 1 << 20}, "Bogus memory allocation size\n"},
    };
    for (Case &c : cases) {
        testing::internal::CaptureStderr();
        DadazuScreen screen(&c.params);
        EXPECT_FALSE(screen.test(0, 0, 127));
        EXPECT_TRUE(screen.test(5, 9, 128));
        EXPECT_EQ(screen.getSize(), 0);
        DadazuScreen copy(screen);
        EXPECT_TRUE(copy.test(1, 1, 200));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << "printed once, not per pixel";
    }
}

} // namespace
