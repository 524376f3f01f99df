/*
 * Checks the bytes that scaled images come out with, and the requests that must yield no image. A
 * row source and a pointer to its state go into the rasteriser, which pulls the source rows
 * through that callback and returns a new bitmap; the tests then flatten that bitmap, padding left
 * out, and compare it with literal values. The source counts its calls, so a test can also tell
 * how many rows were read, or that a refusal came before the first one. Some refusals are provoked
 * on single scalers, called directly with a destination bitmap.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "tests/support/DadazuImageSources.h"
#include "tests/support/ErrorCapture.h"

namespace {

using testsupport::FailingRows;
using testsupport::ImageRows;

// Components per pixel, looked up by the enumerator's numeric value. The table is positional:
// reordering the modes without reordering it would give wrong row lengths in bytesOf and wrong
// component counts for the sources.
int compsOf(DadazuColorMode mode)
{
    constexpr int comps[dadazuColorModeCount] = {1, 1, 3, 3, 4, 4, 8};
    return comps[mode];
}

// Flattens the colour plane from row 0 down, stepping by getRowSize but copying only the pixel
// bytes, so row padding never takes part in a comparison. The values are widened to int to match
// the type of the expected lists.
std::vector<int> bytesOf(const DadazuBitmap &b)
{
    const int rowBytes = b.getWidth() * (b.getMode() == dadazuModeMono8 ? 1 : compsOf(b.getMode()));
    std::vector<int> v;
    for (int y = 0; y < b.getHeight(); ++y) {
        const unsigned char *row = b.getDataPtr() + y * b.getRowSize();
        v.insert(v.end(), row, row + rowBytes);
    }
    return v;
}

// Member order matters: dz is built with the address of target, so target has to be constructed
// first and, being destroyed in reverse order, outlives it. The 4 x 4 size does not limit the
// results, since scaleImage returns a bitmap of its own.
struct Scaler
{
    DadazuBitmap target{4, 4, 1, dadazuModeRGB8, false};
    Dadazu dz{&target, false, nullptr};
};

// Every scaler and the choice between them, with the exact bytes of their integer and truncating arithmetic.
TEST(DadazuScaleImageTest, ScalersGiveTheirExactBytes)
{
    // pixels are in the source's component order, expected in the bitmap's memory order: a BGR
    // source pixel 1, 2, 3 is expected as 3, 2, 1. An empty alpha means the image is scaled
    // without an alpha plane.
    struct Case
    {
        const char *name;
        DadazuColorMode mode;
        int w, h;
        std::vector<unsigned char> pixels, alpha;
        int scaledWidth, scaledHeight;
        bool interpolate, tiling;
        std::vector<int> expected, expectedAlpha;
    };
    // Box averages truncate. Four rows on three are grouped 1, 1, 2, so the last is (0 + 255) / 2
    // = 127; the 2 x 2 alpha gives 510 / 4 = 127. Enlargements interpolate at factor 2 even when
    // not asked to, replicate once an axis reaches factor 4 unless interpolation is requested, and
    // replicate whenever tiling is set.
    const Case cases[] = {
        // d = (1 << 23) / 3 rounded down: (765 d) >> 23 = 254. Equal heights take the rows-grow box filter.
        {"three reds on one",
         dadazuModeRGB8,
         3,
         1,
         {255, 0, 0, 255, 0, 0, 255, 0, 0},
         {},
         1,
         1,
         false,
         false,
         {254, 0, 0},
         {}},
        {"four rows on three", dadazuModeMono8, 1, 4, {0, 0, 0, 255}, {}, 1, 3, false, false, {0, 0, 127}, {}},
        {"both shrink", dadazuModeMono8, 2, 2, {100, 200, 50, 150}, {255, 0, 0, 255}, 1, 1, false, false, {125}, {127}},
        {"rows shrink, columns grow",
         dadazuModeCMYK8,
         1,
         2,
         {10, 20, 30, 40, 20, 40, 60, 80},
         {},
         2,
         1,
         false,
         false,
         {15, 30, 45, 60, 15, 30, 45, 60},
         {}},
        {"DeviceN averages eight inks",
         dadazuModeDeviceN8,
         2,
         1,
         {0, 2, 4, 6, 8, 10, 12, 14, 2, 4, 6, 8, 10, 12, 14, 16},
         {},
         1,
         1,
         false,
         false,
         {1, 3, 5, 7, 9, 11, 13, 15},
         {}},
        // Bilinear: xStep 0.5, positions 0, 0.5, 1, 1.5; the repeated last pixel is its own right neighbour.
        {"bilinear", dadazuModeMono8, 2, 1, {0, 200}, {}, 4, 1, true, false, {0, 100, 200, 200}, {}},
        {"bilinear below factor 4", dadazuModeMono8, 2, 1, {0, 200}, {}, 4, 1, false, false, {0, 100, 200, 200}, {}},
        {"replicated at factor 4",
         dadazuModeMono8,
         2,
         1,
         {0, 200},
         {},
         8,
         1,
         false,
         false,
         {0, 0, 0, 0, 200, 200, 200, 200},
         {}},
        {"interpolated at factor 4",
         dadazuModeMono8,
         2,
         1,
         {0, 200},
         {},
         8,
         1,
         true,
         false,
         {0, 50, 100, 150, 200, 200, 200, 200},
         {}},
        {"factor 4 in one axis replicates",
         dadazuModeMono8,
         1,
         2,
         {0, 200},
         {},
         1,
         8,
         false,
         false,
         {0, 0, 0, 0, 200, 200, 200, 200},
         {}},
        {"tiles always replicate", dadazuModeMono8, 2, 1, {0, 200}, {}, 4, 1, true, true, {0, 0, 200, 200}, {}},
        {"own size is a copy",
         dadazuModeRGB8,
         1,
         2,
         {1, 2, 3, 4, 5, 6},
         {9, 8},
         1,
         2,
         false,
         false,
         {1, 2, 3, 4, 5, 6},
         {9, 8}},
        {"BGR in memory order",
         dadazuModeBGR8,
         1,
         1,
         {1, 2, 3},
         {},
         2,
         2,
         false,
         false,
         {3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1},
         {}},
        {"BGR replicated",
         dadazuModeBGR8,
         1,
         1,
         {1, 2, 3},
         {},
         2,
         2,
         false,
         true,
         {3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1},
         {}},
        {"XBGR's fourth byte unused",
         dadazuModeXBGR8,
         1,
         1,
         {1, 2, 3, 9},
         {},
         2,
         1,
         false,
         false,
         {3, 2, 1, 255, 3, 2, 1, 255},
         {}},
        {"alpha interpolated",
         dadazuModeMono8,
         2,
         1,
         {0, 0},
         {0, 100},
         4,
         1,
         true,
         false,
         {0, 0, 0, 0},
         {0, 50, 100, 100}},
        {"alpha replicated",
         dadazuModeMono8,
         1,
         1,
         {7},
         {33},
         2,
         4,
         false,
         true,
         {7, 7, 7, 7, 7, 7, 7, 7},
         {33, 33, 33, 33, 33, 33, 33, 33}},
    };
    Scaler s;
    for (const Case &c : cases) {
        ImageRows img{c.w, c.h, compsOf(c.mode), c.pixels, c.alpha};
        const bool alpha = !c.alpha.empty();
        auto scaled = s.dz.scaleImage(&ImageRows::next, &img, c.mode, img.nComps, alpha, c.w, c.h, c.scaledWidth,
                                      c.scaledHeight, c.interpolate, c.tiling);
        // Fatal, because the lines below dereference the result; the remaining cases are then not
        // run.
        ASSERT_TRUE(scaled) << c.name;
        EXPECT_EQ(scaled->getMode(), c.mode) << c.name;
        EXPECT_EQ(bytesOf(*scaled), c.expected) << c.name;
        ASSERT_EQ(scaled->getAlphaPtr() != nullptr, alpha) << c.name;
        if (alpha) {
            const unsigned char *a = scaled->getAlphaPtr();
            // The alpha plane is read as width x height bytes in one run, without padding between
            // rows.
            EXPECT_EQ(std::vector<int>(a, a + c.scaledWidth * c.scaledHeight), c.expectedAlpha) << c.name;
        }
        // Each source row is fetched once, whatever the output height: two rows enlarged to eight
        // still mean two calls.
        EXPECT_EQ(img.calls, c.h) << c.name;
    }
}

TEST(DadazuScaleImageTest, BadSizesAndModesGiveNoImage)
{
    Scaler s;
    ImageRows img{2, 2, 3, std::vector<unsigned char>(12, 5), {}};
    // Three refusals in turn: a source width of 0, one component where RGB8 needs three, and the
    // mode Mono1. The zero call count below shows that each came before any row was read.
    EXPECT_FALSE(s.dz.scaleImage(&ImageRows::next, &img, dadazuModeRGB8, 3, false, 0, 2, 4, 4, false, false));
    EXPECT_FALSE(s.dz.scaleImage(&ImageRows::next, &img, dadazuModeRGB8, 1, false, 2, 2, 4, 4, false, false));
    EXPECT_FALSE(s.dz.scaleImage(&ImageRows::next, &img, dadazuModeMono1, 1, false, 2, 2, 4, 4, false, false));
    EXPECT_EQ(img.calls, 0);

    // A destination of the wrong mode or without its alpha plane is refused by every scaler.
    DadazuBitmap gray(1, 1, 1, dadazuModeMono8, false);
    // The first call asks for RGB8 with a Mono8 destination; the second matches the mode but wants
    // alpha, which gray was made without.
    EXPECT_FALSE(s.dz.scaleImageYdownXdown(&ImageRows::next, &img, dadazuModeRGB8, 3, false, 2, 2, 1, 1, &gray));
    EXPECT_FALSE(s.dz.scaleImageYupXup(&ImageRows::next, &img, dadazuModeMono8, 1, true, 1, 1, 1, 1, &gray));
    EXPECT_EQ(img.calls, 0);

    // A source width whose sums cannot be held: the allocator's own report, then the scaler's.
    testsupport::ErrorCapture capture;
    // Made with an alpha plane and in the requested mode, so the call passes the destination
    // checks and gets as far as allocating its sums for 2^30 columns.
    DadazuBitmap wide(1, 1, 1, dadazuModeMono8, true);
    EXPECT_FALSE(s.dz.scaleImageYdownXup(&FailingRows::nextImage, nullptr, dadazuModeMono8, 1, true, 0x40000000, 2, 1,
                                         1, &wide));
    // The whole list is compared, so any further captured message would fail the test too.
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{"Dadazu::scaleImageYdownXup. Couldn't allocate pixBuf memory"});
}

// Rows the source never writes are zeros, whatever the scaler: the image is defined, never uninitialised.
TEST(DadazuScaleImageTest, FailedRowsAreZero)
{
    struct Case
    {
        int scaledWidth, scaledHeight;
        bool interpolate;
    };
    // From a 4 x 4 source these sizes reach, in order: both axes shrinking, only columns growing,
    // only rows growing, bilinear, replication at factor 4, and the plain copy.
    for (const Case &c : {Case{2, 2, false}, Case{8, 2, false}, Case{2, 8, false}, Case{8, 8, true},
                          Case{16, 16, false}, Case{4, 4, false}}) {
        Scaler s;
        FailingRows failing;
        auto scaled = s.dz.scaleImage(&FailingRows::nextImage, &failing, dadazuModeRGB8, 3, true, 4, 4, c.scaledWidth,
                                      c.scaledHeight, c.interpolate, false);
        ASSERT_TRUE(scaled);
        EXPECT_EQ(bytesOf(*scaled), std::vector<int>(c.scaledWidth * c.scaledHeight * 3, 0)) << c.scaledWidth;
        const unsigned char *a = scaled->getAlphaPtr();
        EXPECT_EQ(std::vector<int>(a, a + c.scaledWidth * c.scaledHeight),
                  std::vector<int>(c.scaledWidth * c.scaledHeight, 0));
        // A failed row does not end the reading: all four source rows are still asked for, once
        // each.
        EXPECT_EQ(failing.calls, 4);
    }
}

} // namespace
