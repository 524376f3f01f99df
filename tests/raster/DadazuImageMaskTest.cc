#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuImageRoads.h"
#include "tests/support/DadazuImageSources.h"
#include "tests/support/ErrorCapture.h"

namespace {

using testsupport::FailingRows;
using testsupport::MaskRows;

// A white Mono8 page with an alpha plane; the fill pattern is black.
struct Page
{
    explicit Page(int w, int h, bool aa = false) : bitmap(w, h, 1, dadazuModeMono8, true), dz(&bitmap, aa, nullptr)
    {
        const DadazuColor white = {255};
        dz.clear(white, 255);
    }

    int gray(int x, int y) const { return bitmap.getDataPtr()[y * bitmap.getRowSize() + x]; }

    // '#' black, '.' white, '+' between.
    std::string art() const
    {
        std::string s;
        for (int y = 0; y < bitmap.getHeight(); ++y) {
            for (int x = 0; x < bitmap.getWidth(); ++x) {
                const int g = gray(x, y);
                s += g == 0 ? '#' : g == 255 ? '.' : '+';
            }
            s += '\n';
        }
        return s;
    }

    DadazuResult mask(MaskRows &m, const std::array<double, 6> &mat, bool glyphMode = false)
    {
        return dz.fillImageMask(&MaskRows::next, &m, m.width(), m.height(), mat, glyphMode);
    }

    DadazuBitmap bitmap;
    Dadazu dz;
};

// The art of a page whose pixels in x0..x1 × y0..y1 are black.
std::string box(int w, int h, int x0, int y0, int x1, int y1)
{
    std::string s;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            s += x >= x0 && x <= x1 && y >= y0 && y <= y1 ? '#' : '.';
        }
        s += '\n';
    }
    return s;
}

std::vector<int> maskBytes(const DadazuBitmap &b)
{
    std::vector<int> v;
    for (int y = 0; y < b.getHeight(); ++y) {
        for (int x = 0; x < b.getWidth(); ++x) {
            v.push_back(b.getDataPtr()[y * b.getRowSize() + x]);
        }
    }
    return v;
}

TEST(DadazuImageMaskTest, StepsSpreadTheLongOnesLate)
{
    struct Case
    {
        int big, small;
        std::vector<int> steps;
    };
    const Case cases[] = {{4, 3, {1, 1, 2}}, {10, 4, {2, 3, 2, 3}}, {6, 3, {2, 2, 2}}, {3, 5, {0, 1, 0, 1, 1}}};
    for (const Case &c : cases) {
        DadazuStepDistribution d(c.big, c.small);
        std::vector<int> got;
        for (int i = 0; i < c.small; ++i) {
            got.push_back(d.next());
        }
        EXPECT_EQ(got, c.steps) << c.big << " over " << c.small;
    }
}

// The box filters' exact integer normalisation: d = (255 << 23) / n rounded down.
TEST(DadazuImageMaskTest, ScaledMasksHoldTheExactBoxAverages)
{
    struct Case
    {
        const char *name;
        std::vector<std::string> rows;
        int scaledWidth, scaledHeight;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"alternating 4x4 on 2x2", {"#.#.", ".#.#", "#.#.", ".#.#"}, 2, 2, {127, 127, 127, 127}},
        {"seven ones", {"#######"}, 1, 1, {254}},
        {"five ones", {"#####"}, 1, 1, {255}},
        {"nine ones in a 3x3 box", {"###", "###", "###"}, 1, 1, {254}},
        {"four rows on three", {"#", ".", ".", "#"}, 1, 3, {255, 0, 127}},
        {"columns grow, rows shrink", {"#.", "#.", "##"}, 4, 1, {255, 255, 85, 85}},
        {"rows grow, columns shrink", {"##.#"}, 2, 2, {255, 127, 255, 127}},
        {"replication", {"#.", ".#"}, 4, 3, {255, 255, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255}},
    };
    Page page(4, 4);
    for (const Case &c : cases) {
        MaskRows m{c.rows};
        auto scaled = page.dz.scaleMask(&MaskRows::next, &m, m.width(), m.height(), c.scaledWidth, c.scaledHeight);
        ASSERT_TRUE(scaled->getDataPtr()) << c.name;
        EXPECT_EQ(scaled->getRowSize(), c.scaledWidth) << c.name;
        EXPECT_EQ(maskBytes(*scaled), c.expected) << c.name;
        EXPECT_EQ(m.calls, m.height()) << c.name;
    }
}

TEST(DadazuImageMaskTest, AxisAlignedMasksCoverEveryTouchedPixel)
{
    // A 1 × 1 mask on the integral box 5..15: the right and bottom edges still add a column and a row.
    Page page(20, 20);
    MaskRows one{{"#"}};
    EXPECT_EQ(page.mask(one, {10, 0, 0, 10, 5, 5}), dadazuOk);
    EXPECT_EQ(page.art(), box(20, 20, 5, 5, 15, 15));
    EXPECT_EQ(one.calls, 1);
    EXPECT_EQ(page.dz.getClipRes(), dadazuClipAllInside);

    // Down-scaled masks draw their coverage: the alternating 4 × 4 mask at 2 × 2 paints half of black.
    Page half(4, 4);
    MaskRows checker{{"#.#.", ".#.#", "#.#.", ".#.#"}};
    half.mask(checker, {1.5, 0, 0, 1.5, 1, 1});
    EXPECT_EQ(half.gray(1, 1), 128);
    EXPECT_EQ(half.gray(2, 2), 128);
    EXPECT_EQ(half.gray(0, 0), 255);
    EXPECT_EQ(half.gray(3, 3), 255);
}

// Outside glyph mode every touched pixel counts; in glyph mode pixels whose centre lies inside.
TEST(DadazuImageMaskTest, GlyphModeRoundsToPixelCentres)
{
    struct Case
    {
        std::array<double, 6> mat;
        bool glyphMode;
        int x0, y0, x1, y1;
    };
    const Case cases[] = {
        {{0.3, 0, 0, 1, 2.9, 0}, false, 2, 0, 3, 1}, // lower 2, upper 4; rows 0..1
        {{0.3, 0, 0, 1, 2.9, 0}, true, 3, 0, 3, 0},  // lower = upper = 3, widened to column 3
        {{3, 0, 0, 2, 1.5, 1}, false, 1, 1, 4, 3},
        {{3, 0, 0, 2, 1.5, 1}, true, 1, 1, 3, 2}, // centres 1.5 and 4.5 on the edges: left counts, right not
    };
    for (const Case &c : cases) {
        Page page(8, 6);
        MaskRows m{{"#"}};
        EXPECT_EQ(page.mask(m, c.mat, c.glyphMode), dadazuOk);
        EXPECT_EQ(page.art(), box(8, 6, c.x0, c.y0, c.x1, c.y1)) << "glyph mode " << c.glyphMode << " m0 " << c.mat[0];
    }
}

TEST(DadazuImageMaskTest, NegativeHeightsFlipTheMask)
{
    // Two source rows on three device rows (distributed 1, 2), flipped: the first source row ends at the bottom.
    Page page(4, 4);
    MaskRows m{{"#", "."}};
    EXPECT_EQ(page.mask(m, {1, 0, 0, -2, 1, 2}), dadazuOk);
    EXPECT_EQ(page.art(), box(4, 4, 1, 2, 2, 2));

    Page upright(4, 4);
    MaskRows same{{"#", "."}};
    upright.mask(same, {1, 0, 0, 2, 1, 0});
    EXPECT_EQ(upright.art(), box(4, 4, 1, 0, 2, 0));
}

TEST(DadazuImageMaskTest, RefusalsComeBeforeTheSourceIsRead)
{
    Page page(8, 8);
    MaskRows empty{{}};
    EXPECT_EQ(page.dz.fillImageMask(&MaskRows::next, &empty, 0, 0, {std::nan(""), 0, 0, 1, 0, 0}, false),
              dadazuErrZeroImage);
    MaskRows m{{"#"}};
    EXPECT_EQ(page.mask(m, {0.00099, 0, 0, 0.001, 1, 1}), dadazuErrSingularMatrix);
    EXPECT_EQ(m.calls, 0);

    // A box the clip excludes: success, all outside, nothing read.
    page.dz.clipToRect(0, 0, 2, 2);
    EXPECT_EQ(page.mask(m, {3, 0, 0, 3, 4, 4}), dadazuOk);
    EXPECT_EQ(page.dz.getClipRes(), dadazuClipAllOutside);
    EXPECT_EQ(m.calls, 0);
    EXPECT_EQ(page.art(), box(8, 8, 0, 0, -1, -1));
}

// A 90° rotation takes the general road: one section, its top row shared by vertices 0 and 1. The device pixel
// (x, y) takes mask pixel (floor(1.1 (y + 0.5)), floor(1.1 (19.5 - x))) of the 11 × 11 scaled mask, clamped.
TEST(DadazuImageMaskTest, RotatedMasksMapEveryPixelBack)
{
    Page page(24, 14);
    MaskRows m{{"#.", ".."}};
    EXPECT_EQ(page.mask(m, {0, 10, -10, 0, 20, 0}), dadazuOk);
    EXPECT_EQ(m.calls, 2);
    EXPECT_EQ(page.dz.getClipRes(), dadazuClipAllInside);
    EXPECT_EQ(page.art(), box(24, 14, 15, 0, 20, 4));

    // Mirrored horizontally (m0 < 0) is general too, and lands on the same columns from the other side.
    Page mirrored(12, 6);
    MaskRows left{{"#..."}};
    EXPECT_EQ(mirrored.mask(left, {-8, 0, 0, 2, 10, 1}), dadazuOk);
    EXPECT_EQ(mirrored.art(), box(12, 6, 8, 1, 10, 3));
}

// Under a clip path only pixels inside it are painted, on either road, with or without anti-aliasing.
TEST(DadazuImageMaskTest, PartialClipsAreTestedPixelByPixel)
{
    for (bool aa : {false, true}) {
        for (const std::array<double, 6> &mat :
             {std::array<double, 6>{8, 0, 0, 8, 1, 1}, std::array<double, 6>{8, 0.001, 0, 8, 1, 1}}) {
            Page page(10, 10, aa);
            page.dz.clipToRect(0, 0, 5, 10);
            MaskRows m{{"#"}};
            page.mask(m, mat);
            EXPECT_EQ(page.dz.getClipRes(), dadazuClipPartial);
            // An anti-aliased clip edge on a pixel boundary leaves one sub-sample column of the pixel behind it.
            std::string expected = box(10, 10, 1, 1, 4, 9);
            for (int y = 1; aa && y <= 9; ++y) {
                expected[y * 11 + 5] = '+';
            }
            EXPECT_EQ(page.art(), expected) << "aa " << aa << " m1 " << mat[1];
        }
    }
}

// The mend for hostile matrices: corners beyond the int range or not numbers draw nothing and count as
// outside the clip, on both roads, without a float-to-int conversion of them.
TEST(DadazuImageMaskTest, HugeOrNonFiniteMatricesLieOutsideTheClip)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::array<double, 6> mats[] = {
        {1, 0, 0, 1, 3e9, 0},
        {1e10, 0, 0, 1, -5e9, 0},
        {1, 0, 0, -1, 0, -3e9},
        {1, 0, 0, 1, nan, 0},
        {1, 0, 0, 1, 0, inf},
        {inf, 0, 0, 1, 0, 0},
        {0, 1, 1, 0, 1e300, 0},
        {1, 1, -1, 1, nan, nan},
        {nan, nan, nan, nan, 0, 0},
        {1, 0, 0, nan, 0, 0},
        // The left edge beyond the int range, the right one on the page: a plain conversion makes the width
        // overflow.
        {3e9 + 5, 0, 0, 1, -3e9, 0},
    };
    for (const auto &mat : mats) {
        for (bool glyphMode : {false, true}) {
            Page page(8, 8);
            testsupport::ErrorCapture capture;
            MaskRows m{{"#"}};
            EXPECT_EQ(page.mask(m, mat, glyphMode), dadazuOk) << mat[0] << " " << mat[4];
            EXPECT_EQ(page.dz.getClipRes(), dadazuClipAllOutside) << mat[0] << " " << mat[4];
            EXPECT_EQ(m.calls, 0);
            EXPECT_EQ(page.art(), box(8, 8, 0, 0, -1, -1));
        }
    }
}

// Rows a source never writes, and rows a failed scaler never made, are empty: nothing uninitialised is stamped.
TEST(DadazuImageMaskTest, FailedRowsLeaveNothingUndefined)
{
    for (const std::array<double, 6> &mat :
         {std::array<double, 6>{6, 0, 0, 6, 1, 1}, std::array<double, 6>{2, 0, 0, 2, 1, 1},
          std::array<double, 6>{0, 6, -6, 0, 7, 1}}) {
        Page page(8, 8);
        FailingRows failing;
        EXPECT_EQ(page.dz.fillImageMask(&FailingRows::nextMask, &failing, 4, 3, mat, false), dadazuOk);
        EXPECT_EQ(failing.calls, 3);
        EXPECT_EQ(page.art(), box(8, 8, 0, 0, -1, -1)) << mat[0];
    }
    // A scaler handed no source rows clears the mask it could not fill.
    Page page(4, 4);
    DadazuBitmap dest(2, 3, 1, dadazuModeMono8, false);
    MaskRows none{{}};
    page.dz.scaleMaskYupXdown(&MaskRows::next, &none, 4, 0, 2, 3, &dest);
    EXPECT_EQ(maskBytes(dest), std::vector<int>(6, 0));

    testsupport::ErrorCapture capture;
    DadazuBitmap other(2, 2, 1, dadazuModeMono8, false);
    page.dz.scaleMaskYupXup(&MaskRows::next, &none, 0, 0, 2, 2, &other);
    EXPECT_EQ(other.getDataPtr(), nullptr);
    EXPECT_EQ(capture.formatted(),
              std::vector<std::string>{"1 -1 srcWidth <= 0 || srcHeight <= 0 in Dadazu::scaleMaskYupXup"});
    page.dz.blitMask(other, 0, 0, dadazuClipAllInside);
    EXPECT_EQ(capture.messages().back(), "src.getDataPtr() is NULL in Dadazu::blitMask");
}

TEST(DadazuImageMaskTest, VerticalFlipReversesRowsAndAlpha)
{
    Page page(2, 2);
    DadazuBitmap img(2, 3, 1, dadazuModeRGB8, true);
    for (int i = 0; i < 18; ++i) {
        img.getDataPtr()[i] = static_cast<unsigned char>(i);
    }
    for (int i = 0; i < 6; ++i) {
        img.getAlphaPtr()[i] = static_cast<unsigned char>(100 + i);
    }
    page.dz.vertFlipImage(&img, 2, 3, 3);
    EXPECT_EQ(std::vector<int>(img.getDataPtr(), img.getDataPtr() + 18),
              (std::vector<int>{12, 13, 14, 15, 16, 17, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(std::vector<int>(img.getAlphaPtr(), img.getAlphaPtr() + 6),
              (std::vector<int>{104, 105, 102, 103, 100, 101}));
}

} // namespace
