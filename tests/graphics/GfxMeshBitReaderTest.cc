#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/GfxMeshBitReader.h"
#include "objects/Object.h"
#include "objects/Stream.h"
#include "tests/graphics/ShadingTestSupport.h"

namespace {

using namespace shadingtest;

struct ReaderOver
{
    explicit ReaderOver(std::string bytes)
        : data(std::move(bytes)), str(data.data(), 0, static_cast<Goffset>(data.size()), Object(objNull)), reader(&str)
    {
    }
    std::string data;
    MemStream str;
    GfxMeshBitReader reader;
};

// The largest value of n bits, a pattern that differs in its first and last bits, and 0, 1 and again the
// largest value, packed without gaps for every width: fields straddle byte ends at every offset.
TEST(GfxMeshBitReader, EveryWidthReadsBackWhatWasPacked)
{
    for (int n = 1; n <= 32; ++n) {
        const uint32_t max = n == 32 ? 0xffffffffu : (1u << n) - 1;
        const std::vector<uint32_t> values = {max, 0xa5a5a5a5u & max, 0, 1 & max, max};
        BitWriter w;
        w.put(1, 3); // the first field starts in the middle of a byte
        for (uint32_t v : values) {
            w.put(v, n);
        }
        ReaderOver r(w.bytes());
        unsigned int got = 99;
        ASSERT_TRUE(r.reader.takeBits(3, &got));
        EXPECT_EQ(got, 1u);
        for (uint32_t v : values) {
            ASSERT_TRUE(r.reader.takeBits(n, &got)) << n;
            EXPECT_EQ(got, v) << "width " << n;
        }
        // What is left of the last byte is padding; a further field of n bits runs past the end.
        EXPECT_FALSE(r.reader.takeBits(8, &got)) << n;
    }
}

TEST(GfxMeshBitReader, SkipToByteAndTheEnd)
{
    ReaderOver r(std::string("\xff\x81\x42", 3));
    unsigned int v = 7;
    EXPECT_TRUE(r.reader.takeBits(0, &v));
    EXPECT_EQ(v, 0u);
    ASSERT_TRUE(r.reader.takeBits(3, &v));
    EXPECT_EQ(v, 7u);
    r.reader.skipToByte();
    ASSERT_TRUE(r.reader.takeBits(8, &v));
    EXPECT_EQ(v, 0x81u);
    // At a byte boundary there is nothing to skip.
    r.reader.skipToByte();
    ASSERT_TRUE(r.reader.takeBits(4, &v));
    EXPECT_EQ(v, 0x4u);
    v = 123;
    EXPECT_FALSE(r.reader.takeBits(5, &v));
    EXPECT_FALSE(r.reader.takeBits(1, &v));
    EXPECT_FALSE(r.reader.takeBits(1, &v));
}

// Long streams are read in blocks; values across the end of a block come out whole.
TEST(GfxMeshBitReader, ValuesAcrossReadBlocks)
{
    BitWriter w;
    for (uint32_t i = 0; i < 3000; ++i) {
        w.put((i * 2654435761u) & 0x1fff, 13);
    }
    ReaderOver r(w.bytes());
    for (uint32_t i = 0; i < 3000; ++i) {
        unsigned int v;
        ASSERT_TRUE(r.reader.takeBits(13, &v)) << i;
        ASSERT_EQ(v, (i * 2654435761u) & 0x1fff) << i;
    }
}

} // namespace
