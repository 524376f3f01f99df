/*
 * Checks that a solid colour pattern returns the same eight bytes at widely spread positions, and
 * that a copy keeps its own bytes.
 */
#include "raster/DadazuPattern.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <utility>

namespace {

TEST(DadazuPatternTest, SolidColorIsTheSameEverywhere)
{
    const DadazuColor c = {1, 2, 3, 4, 5, 6, 7, 250};
    DadazuSolidColor solid(c);
    EXPECT_TRUE(solid.isStatic());
    EXPECT_FALSE(solid.isCMYK());
    // The extremes of int are included because the position must not affect the colour.
    const std::pair<int, int> positions[] = {{0, 0}, {-5, -7}, {INT_MIN, INT_MAX}, {123456, -1}};
    for (auto [x, y] : positions) {
        DadazuColor out = {};
        EXPECT_TRUE(solid.getColor(x, y, out));
        EXPECT_EQ(std::memcmp(out, c, sizeof(out)), 0) << x << "," << y;
        EXPECT_FALSE(solid.testPosition(x, y));
    }
}

TEST(DadazuPatternTest, CopyOutlivesItsSource)
{
    DadazuColor c = {9, 8, 7, 6, 5, 4, 3, 2};
    auto source = std::make_unique<DadazuSolidColor>(c);
    std::unique_ptr<DadazuPattern> copy = source->copy();
    c[0] = 100; // the constructor copied the bytes
    // With the source gone, a copy that merely pointed at its bytes would no longer hold the
    // colour.
    source.reset();
    DadazuColor out = {};
    ASSERT_TRUE(copy->getColor(3, 4, out));
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[7], 2);
    EXPECT_TRUE(copy->isStatic());
}

} // namespace
