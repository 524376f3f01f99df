// JBIG2 bitmaps: size limits, area copies, growth and the five combination operators, against pixel-by-pixel
// expectations.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "filters/JBIG2Bitmap.h"
#include "tests/filters/JBIG2TestSupport.h"

using decodertest::ErrorCapture;
using jbig2test::Bits;

namespace {

// Cleared first because the loop only sets pixels and leaves the zeros of the picture to what is
// already there.
std::unique_ptr<JBIG2Bitmap> bitmapOf(const Bits &bits)
{
    auto b = std::make_unique<JBIG2Bitmap>(0, bits.w, bits.h);
    b->clearToZero();
    for (int y = 0; y < bits.h; ++y) {
        for (int x = 0; x < bits.w; ++x) {
            if (bits.at(x, y)) {
                b->setPixel(x, y);
            }
        }
    }
    return b;
}

// Goes through pixelAt within the width, so padding bits at the end of a row don't show up here;
// tests that care about them read the raw bytes.
Bits bitsOf(const JBIG2Bitmap &b)
{
    Bits bits(b.getWidth(), b.getHeight());
    for (int y = 0; y < b.getHeight(); ++y) {
        for (int x = 0; x < b.getWidth(); ++x) {
            bits.set(x, y, b.pixelAt(x, y));
        }
    }
    return bits;
}

TEST(JBIG2Bitmap, SizeLimits)
{
    struct Case
    {
        int w, h;
        const char *message; // null: created
    };
    // The first width is 0x7ffffff9: adding 7 to round up to whole bytes would pass the largest
    // int, while 0x7ffffff8 + 7 just fits. In the large case, rows of 1024 bytes times 2097151
    // rows make 2147482624 bytes, 1024 short of 2^31, and are already refused.
    const Case cases[] = {
        {0x7ffffff8 + 1, 1, "invalid width"},
        {8, 0, "invalid width/height"},
        {0, 8, "invalid width/height"},
        {-3, 8, "invalid width/height"},
        {8, -1, "invalid width/height"},
        // Data stay below 2^31 bytes.
        {8 * 1024, 0x7ffffffe / 1024, "invalid width/height"},
        {13, 7, nullptr},
    };
    for (const Case &c : cases) {
        ErrorCapture errors;
        JBIG2Bitmap b(3, c.w, c.h);
        EXPECT_EQ(b.isOk(), c.message == nullptr) << c.w << "x" << c.h;
        EXPECT_EQ(errors.all(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.w << "x" << c.h;
        if (!c.message) {
            // 13 pixels round up to 2 bytes, so 7 rows take 14 bytes and the extra zero byte is at
            // index 14.
            EXPECT_EQ(b.getLineSize(), 2);
            // The byte after the rows is 0.
            EXPECT_EQ(b.getDataPtr()[b.getDataSize()], 0);
        }
    }
    ErrorCapture errors;
    // The cast gives the null its pointer type, so that the constructor copying from a pointer is
    // the one chosen.
    JBIG2Bitmap copy(static_cast<const JBIG2Bitmap *>(nullptr));
    EXPECT_FALSE(copy.isOk());
    EXPECT_EQ(copy.getWidth(), 0);
    EXPECT_EQ(errors.all(), std::vector<std::string>{"NULL bitmap in JBIG2Bitmap"});
}

TEST(JBIG2Bitmap, CopiesAndAreasReadZeroOutside)
{
    const Bits bits = Bits::picture(21, 9, 4);
    const auto owned = bitmapOf(bits);
    const JBIG2Bitmap &b = *owned;
    JBIG2Bitmap copy(&b);
    EXPECT_EQ(copy.getSegNum(), 0u);
    EXPECT_EQ(bitsOf(copy).p, bits.p);

    struct Area
    {
        int x, y, w, h;
    };
    // The whole picture, a part at an uneven bit offset, an area enclosing the picture, one over
    // its lower right corner with 4 x 3 pixels in common, and two that miss it altogether.
    for (const Area &a : {Area{0, 0, 21, 9}, Area{3, 2, 9, 4}, Area{-5, -3, 30, 14}, Area{17, 6, 11, 7},
                          Area{-40, 0, 8, 8}, Area{0, 30, 5, 5}}) {
        auto area = b.copyArea(a.x, a.y, a.w, a.h);
        ASSERT_TRUE(area) << a.x << "," << a.y;
        Bits expected(a.w, a.h);
        for (int j = 0; j < a.h; ++j) {
            for (int i = 0; i < a.w; ++i) {
                expected.set(i, j, bits.at(a.x + i, a.y + j));
            }
        }
        EXPECT_EQ(bitsOf(*area).p, expected.p) << a.x << "," << a.y;
        // bitsOf does not look past the width, so the raw bytes get a check of their own.
        EXPECT_EQ(jbig2test::pixelsOf(std::string(reinterpret_cast<char *>(area->getDataPtr()),
                                                  static_cast<size_t>(area->getDataSize())),
                                      a.w),
                  std::string(reinterpret_cast<char *>(area->getDataPtr()), static_cast<size_t>(area->getDataSize())))
            << "padding bits are 0";
    }
    // The page's padding bits may be set: they still read as 0 outside it.
    JBIG2Bitmap ones(0, 10, 2);
    ones.clearToOne();
    // Columns 8 and 9 are pixels and 10 to 15 lie outside, so the byte is 1100 0000, or 0xc0,
    // whatever the source's padding holds.
    auto beyond = ones.copyArea(8, 0, 8, 2);
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->getDataPtr()[0], 0xc0);
    ErrorCapture errors;
    // An area without width yields no bitmap but a null pointer.
    EXPECT_FALSE(b.copyArea(0, 0, 0, 4));
}

TEST(JBIG2Bitmap, GrowsRowsWithTheFillBit)
{
    JBIG2Bitmap b(0, 12, 2);
    b.clearToZero();
    // The last pixel of the last old row, right before the memory that growing adds: it must
    // survive, and its neighbours must not pick up the fill bit.
    b.setPixel(11, 1);
    ASSERT_TRUE(b.growRows(5, 1));
    EXPECT_EQ(b.getHeight(), 5);
    EXPECT_EQ(b.pixelAt(11, 1), 1);
    EXPECT_EQ(b.pixelAt(0, 1), 0);
    EXPECT_EQ(b.pixelAt(0, 2), 1);
    EXPECT_EQ(b.pixelAt(11, 4), 1);
    // Rows of 2 bytes grow from 4 to 10 bytes, so the zero byte after the data has to move from
    // index 4 to index 10.
    EXPECT_EQ(b.getDataPtr()[b.getDataSize()], 0);
    ErrorCapture errors;
    // Beyond the limits the bitmap keeps what it holds.
    EXPECT_FALSE(b.growRows(0x7ffffffe / 2, 0));
    EXPECT_EQ(errors.all(), std::vector<std::string>{"invalid width/height"});
    EXPECT_TRUE(b.isOk());
    EXPECT_EQ(b.getHeight(), 5);
}

TEST(JBIG2Bitmap, CombinationOperators)
{
    // Every operator over every pair of pixels: the source's columns are 0 0 1 1, the destination's 0 1 0 1.
    struct Case
    {
        unsigned int op;
        unsigned char expected; // the four destination pixels in the high bits
    };
    // With source 0011 and destination 0101, XNOR gives 1001, hence 0x90: the low half stays 0
    // although 0 XNOR 0 is 1, because padding is not drawn. Operator 5 is none of the five and
    // leaves the destination at 0x50.
    const Case cases[] = {{jbig2CombOr, 0x70},   {jbig2CombAnd, 0x10},     {jbig2CombXor, 0x60},
                          {jbig2CombXnor, 0x90}, {jbig2CombReplace, 0x30}, {5, 0x50}};
    for (const Case &c : cases) {
        JBIG2Bitmap dest(0, 4, 1), src(0, 4, 1);
        dest.getDataPtr()[0] = 0x50;
        src.getDataPtr()[0] = 0x30;
        dest.drawBitmap(src, 0, 0, c.op);
        EXPECT_EQ(dest.getDataPtr()[0], c.expected) << "operator " << c.op;
    }
}

TEST(JBIG2Bitmap, DrawingClipsToTheDestination)
{
    const Bits dest = Bits::picture(37, 11, 1);
    const Bits src = Bits::picture(19, 6, 2);
    struct Place
    {
        int x, y;
    };
    for (const unsigned int op : {jbig2CombOr, jbig2CombXnor, jbig2CombReplace}) {
        // In turn: the corner, over the left edge, over the top, over the right and bottom, fully
        // inside at an uneven bit offset, and two places where the source just misses on the left
        // and on the right.
        for (const Place &p :
             {Place{0, 0}, Place{-5, 2}, Place{3, -4}, Place{25, 7}, Place{9, 3}, Place{-19, 0}, Place{37, 0}}) {
            const auto d = bitmapOf(dest);
            const auto s = bitmapOf(src);
            d->drawBitmap(*s, p.x, p.y, op);
            Bits expected = dest;
            for (int j = 0; j < src.h; ++j) {
                for (int i = 0; i < src.w; ++i) {
                    const int x = p.x + i, y = p.y + j;
                    if (x < 0 || y < 0 || x >= dest.w || y >= dest.h) {
                        continue;
                    }
                    const int dv = dest.at(x, y), sv = src.at(i, j);
                    // Pixels are 0 or 1, so the logical not yields XNOR directly; a bitwise ~
                    // would set the higher bits too.
                    const int r = op == jbig2CombOr ? (dv | sv) : op == jbig2CombXnor ? !(dv ^ sv) : sv;
                    expected.set(x, y, r);
                }
            }
            EXPECT_EQ(bitsOf(*d).p, expected.p) << "operator " << op << " at " << p.x << "," << p.y;
            // Counts the source pixels that land inside, which drawnArea must give without
            // drawing. At 25,7 that is 12 columns by 4 rows, 48.
            long long inside = 0;
            for (int j = 0; j < src.h; ++j) {
                for (int i = 0; i < src.w; ++i) {
                    inside += p.x + i >= 0 && p.x + i < dest.w && p.y + j >= 0 && p.y + j < dest.h;
                }
            }
            EXPECT_EQ(d->drawnArea(*s, p.x, p.y), inside);
        }
    }
    // Padding bits stay as they are, and positions whose far edge overflows draw nothing.
    JBIG2Bitmap page(0, 10, 1);
    page.clearToOne();
    JBIG2Bitmap zero(0, 16, 1);
    zero.clearToZero();
    page.drawBitmap(zero, 0, 0, jbig2CombReplace);
    // The 16 columns of zeros are cut to the page's 10, so the second byte loses its top two bits
    // and keeps six padding bits: 0011 1111.
    EXPECT_EQ(page.getDataPtr()[1], 0x3f);
    page.clearToOne();
    // 0x7ffffff8 + 16 does not fit an int, and INT_MIN in the next call cannot be negated in one,
    // so clipping must not rely on either sum or sign change.
    page.drawBitmap(zero, 0x7ffffff8, 0, jbig2CombReplace);
    page.drawBitmap(zero, 0, INT_MIN, jbig2CombReplace);
    EXPECT_EQ(page.getDataPtr()[0], 0xff);
}

TEST(JBIG2Bitmap, ChargesItsBudget)
{
    // Outlives the inner block, because the bitmaps give their bytes back when they are destroyed
    // at its end.
    JBIG2MemoryBudget budget;
    budget.setLimit(100);
    {
        JBIG2Bitmap a(0, 80, 5, &budget); // 51 bytes
        ASSERT_TRUE(a.isOk());
        EXPECT_EQ(budget.getUsed(), 51u);
        ErrorCapture errors;
        // The copy is charged to the budget of its source without being told: 51 + 51 is 102, the
        // total that the message names.
        JBIG2Bitmap b(&a);
        EXPECT_FALSE(b.isOk());
        EXPECT_EQ(errors.all(),
                  std::vector<std::string>{"JBIG2 stream needs more memory than its page allows (102 bytes)"});
        // 8 x 40 takes 40 bytes plus the extra one, so 51 + 41 is 92.
        auto area = a.copyArea(0, 0, 8, 40);
        ASSERT_TRUE(area);
        EXPECT_EQ(budget.getUsed(), 92u);
        // 50 rows would need 51 + 51 = 102 bytes and are refused. 48 rows need 51 + 49 = 100,
        // which fits because the limit itself is allowed and the old 41 bytes are not counted on
        // top of the new 49.
        EXPECT_FALSE(area->growRows(50, 0));
        EXPECT_TRUE(area->growRows(48, 0));
        EXPECT_EQ(budget.getUsed(), 100u);
    }
    EXPECT_EQ(budget.getUsed(), 0u);
}

} // namespace
