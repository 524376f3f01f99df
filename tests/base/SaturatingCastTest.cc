/*
 * Pins down what happens when a double is turned into an integer type that may not hold it:
 * fractions are cut toward zero, values outside the range become the nearest limit and NaN becomes
 * zero. The first tests compare the cast and its rounding forms with literal results. The last one
 * compares the floor form with the plain cast applied to std::floor, so its verdict is only as
 * good as the cast checks before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "base/SaturatingCast.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(SaturatingCast, TruncatesInRangeAndSaturatesOutside)
{
    struct Case
    {
        double in;
        int expected;
    };
    // The lowest int is spelled as a subtraction because 2147483648 does not fit an int, so
    // negating that literal would give a wider type. 2147483647.9 is above the maximum yet still
    // in range, since truncation brings it back to 2147483647.
    const Case cases[] = {
        {0.0, 0},
        {1.9, 1},
        {-1.9, -1},
        {2147483647.0, 2147483647},
        {2147483647.9, 2147483647},
        {2147483648.0, 2147483647},
        {-2147483648.0, -2147483647 - 1},
        {-2147483648.9, -2147483647 - 1},
        {-2147483649.0, -2147483647 - 1},
        {1e30, 2147483647},
        {-1e30, -2147483647 - 1},
        {inf, 2147483647},
        {-inf, -2147483647 - 1},
        {nan, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(saturatingCast<int>(c.in), c.expected) << c.in;
    }
}

TEST(SaturatingCast, EveryWidthAndSignedness)
{
    EXPECT_EQ(saturatingCast<uint8_t>(255.9), 255);
    EXPECT_EQ(saturatingCast<uint8_t>(256.0), 255);
    // Truncation alone gives 0 here, whereas -5.0 on the next line really needs the lower limit.
    EXPECT_EQ(saturatingCast<uint8_t>(-0.9), 0);
    EXPECT_EQ(saturatingCast<uint8_t>(-5.0), 0);
    EXPECT_EQ(saturatingCast<int16_t>(-40000.0), -32768);
    EXPECT_EQ(saturatingCast<unsigned>(4294967295.5), 4294967295u);
    EXPECT_EQ(saturatingCast<unsigned>(-1.0), 0u);
    EXPECT_EQ(saturatingCast<int64_t>(9.3e18), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(saturatingCast<int64_t>(-9.3e18), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(saturatingCast<int64_t>(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
    // This is 2^64, the first double above the range. The maximum, 2^64 - 1, has no exact double
    // and rounds up to this same value, so a range check made in double must count it as outside.
    EXPECT_EQ(saturatingCast<uint64_t>(1.8446744073709552e19), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(saturatingCast<uint64_t>(nan), 0u);
}

TEST(SaturatingCast, RoundingForms)
{
    EXPECT_EQ(saturatingFloor<int>(-0.5), -1);
    EXPECT_EQ(saturatingFloor<int>(2147483647.5), 2147483647);
    EXPECT_EQ(saturatingFloor<int>(-inf), -2147483647 - 1);
    EXPECT_EQ(saturatingCeil<int>(0.1), 1);
    EXPECT_EQ(saturatingCeil<int>(-2147483648.5), -2147483647 - 1);
    // Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3.
    EXPECT_EQ(saturatingRound<int>(2.5), 3);
    EXPECT_EQ(saturatingRound<int>(-2.5), -3);
    EXPECT_EQ(saturatingRound<int>(nan), 0);
}

// The floor is computed from the truncation: it must agree with std::floor wherever the two could part.
TEST(SaturatingCast, FloorAgreesWithTheLibraryFloor)
{
    // Around zero and the integers, then the ends of the ranges and beyond.
    const double nearZero[] = {
        0.0, -0.0, 0.5, -0.5, -1.0, -1.5, 1e-300, -1e-300, 2.9999999999999996, -2.0000000000000004};
    // -2147483648.5 truncates to the lowest int while its floor is one lower, so subtracting one
    // after truncation must not wrap around.
    const double ends[] = {2147483647.5, -2147483648.0, -2147483648.5, -2147483649.0, 4294967295.5, 4294967296.0};
    const double beyond[] = {-9007199254740993.0, 9.3e18, -9223372036854775808.0, -9.3e18, 1e300, inf, -inf, nan};
    std::vector<double> values(std::begin(nearZero), std::end(nearZero));
    values.insert(values.end(), std::begin(ends), std::end(ends));
    values.insert(values.end(), std::begin(beyond), std::end(beyond));
    for (const double v : values) {
        SCOPED_TRACE(v);
        EXPECT_EQ(saturatingFloor<int>(v), saturatingCast<int>(std::floor(v)));
        EXPECT_EQ(saturatingFloor<int64_t>(v), saturatingCast<int64_t>(std::floor(v)));
        EXPECT_EQ(saturatingFloor<unsigned>(v), saturatingCast<unsigned>(std::floor(v)));
        EXPECT_EQ(saturatingFloor<uint8_t>(v), saturatingCast<uint8_t>(std::floor(v)));
    }
}

} // namespace
