#include <gtest/gtest.h>

#include <cstring>

#include "base/grandom.h"

// The system source must be readable here, and successive draws must not repeat (a stuck or
// zero-filling source would turn every initialisation vector into the same one).
TEST(SecureRandom, FillsFromTheSystemSource)
{
    unsigned char a[32] = {}, b[32] = {}, zero[32] = {};
    ASSERT_TRUE(secureRandomFillBytes(a, sizeof a));
    ASSERT_TRUE(secureRandomFillBytes(b, sizeof b));
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    EXPECT_NE(std::memcmp(a, zero, sizeof a), 0);
    EXPECT_TRUE(secureRandomFillBytes(nullptr, 0));
}
