#include <gtest/gtest.h>

#include "objects/ImageStream.h"
#include "tests/filters/FilterTestSupport.h"

using filtertest::memStream;

namespace {

std::vector<int> lineValues(ImageStream &img, int count)
{
    const unsigned char *line = img.getLine();
    if (!line) {
        return {};
    }
    return std::vector<int>(line, line + count);
}

TEST(ImageStream, UnpacksEverySampleSize)
{
    struct Case
    {
        int width, comps, bits;
        std::string data;
        std::vector<int> values;
    };
    const Case cases[] = {
        {4, 1, 8, "\x01\x02\x03\x04", {1, 2, 3, 4}},
        {2, 1, 16, "\x12\x34\xab\xcd", {0x12, 0xab}},
        // One bit: a row of ten values unpacks to sixteen.
        {10, 1, 1, "\xa5\xc0", {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
        {5, 1, 2, "\x1b\x80", {0, 1, 2, 3, 2}},
        {3, 1, 4, "\x1f\xa0", {1, 15, 10}},
        {2, 2, 4, "\x12\x34", {1, 2, 3, 4}},
        // Other sizes are a continuous bit string; each value is masked to its size.
        {4, 1, 3, "\x29\x80", {1, 2, 3, 0}},
        {2, 1, 12, "\xab\xcd\xef", {0xbc, 0xef}},
    };
    for (const Case &c : cases) {
        auto src = memStream(c.data);
        ImageStream img(src.get(), c.width, c.comps, c.bits);
        ASSERT_TRUE(img.rewind());
        EXPECT_EQ(lineValues(img, static_cast<int>(c.values.size())), c.values) << c.bits << " bits";
    }
}

TEST(ImageStream, PixelsRowsAndShortData)
{
    // RGB, width 2, two rows, the second cut after one byte: missing bytes read as 255, also in later rows.
    auto src = memStream("\x01\x02\x03\x04\x05\x06\x07");
    ImageStream img(src.get(), 2, 3, 8);
    ASSERT_TRUE(img.rewind());
    unsigned char pix[3];
    const std::vector<std::vector<int>> expected = {
        {1, 2, 3}, {4, 5, 6}, {7, 255, 255}, {255, 255, 255}, {255, 255, 255}};
    for (const auto &want : expected) {
        ASSERT_TRUE(img.getPixel(pix));
        EXPECT_EQ(std::vector<int>(pix, pix + 3), want);
    }
    // skipLine drops one packed row.
    auto src2 = memStream("\x10\x20\x30\x40");
    ImageStream skip(src2.get(), 2, 1, 8);
    ASSERT_TRUE(skip.rewind());
    skip.skipLine();
    EXPECT_EQ(lineValues(skip, 2), (std::vector<int>{0x30, 0x40}));
    // After a rewind the rows start again.
    ASSERT_TRUE(skip.rewind());
    EXPECT_EQ(lineValues(skip, 2), (std::vector<int>{0x10, 0x20}));
    skip.close();
}

TEST(ImageStream, RejectedSizesGiveNoRows)
{
    struct Case
    {
        int width, comps, bits;
    };
    const Case cases[] = {{10, 0, 8}, {10, 1, 0}, {0x7fffffff, 2, 8}, {0x10000000, 1, 16}, {-5, 1, 8}, {0, 1, 8}};
    for (const Case &c : cases) {
        auto src = memStream("data");
        ImageStream img(src.get(), c.width, c.comps, c.bits);
        unsigned char pix[8];
        EXPECT_EQ(img.getLine(), nullptr) << c.width << " " << c.comps << " " << c.bits;
        if (c.comps > 0 && c.width > 0) {
            EXPECT_FALSE(img.getPixel(pix));
        }
    }
}

} // namespace
