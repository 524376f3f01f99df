#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuImageRoads.h"
#include "raster/DadazuPath.h"
#include "tests/support/DadazuImageSources.h"

namespace {

using testsupport::FailingRows;
using testsupport::ImageRows;

// A white RGB8 page with an alpha plane (or another mode).
struct Page
{
    explicit Page(int w, int h, bool aa = false, DadazuColorMode mode = dadazuModeRGB8)
        : bitmap(w, h, 1, mode, mode != dadazuModeMono1), dz(&bitmap, aa, nullptr)
    {
        const DadazuColor white = {255, 255, 255, 255, 255, 255, 255, 255};
        dz.clear(white, 255);
    }

    // The red component (or gray) of pixel (x, y).
    int at(int x, int y) const
    {
        DadazuColor c = {};
        bitmap.getPixel(x, y, c);
        return c[0];
    }

    std::vector<unsigned char> bytes() const
    {
        std::vector<unsigned char> v(bitmap.getDataPtr(),
                                     bitmap.getDataPtr() + bitmap.getRowSize() * bitmap.getHeight());
        if (bitmap.getAlphaPtr()) {
            v.insert(v.end(), bitmap.getAlphaPtr(), bitmap.getAlphaPtr() + bitmap.getWidth() * bitmap.getHeight());
        }
        return v;
    }

    DadazuResult draw(ImageRows &img, DadazuColorMode mode, const std::array<double, 6> &mat, bool interpolate = false,
                      bool tiling = false)
    {
        return dz.drawImage(&ImageRows::next, nullptr, &img, mode, !img.alpha.empty(), img.width, img.height, mat,
                            interpolate, tiling);
    }

    DadazuBitmap bitmap;
    Dadazu dz;
};

// A gray RGB image whose pixel (x, y) is value(x, y) in every component.
template <typename F> ImageRows grayImage(int w, int h, F value)
{
    ImageRows img{w, h, 3, {}, {}};
    img.pixels.resize(static_cast<size_t>(w) * h * 3);
    unsigned char *p = img.pixels.data();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = p[1] = p[2] = static_cast<unsigned char>(value(x, y));
        }
    }
    return img;
}

TEST(DadazuImageTest, SourceModesMustFitTheBitmap)
{
    struct Case
    {
        DadazuColorMode bitmapMode, srcMode;
        int comps;
        DadazuResult expected;
    };
    const Case cases[] = {
        {dadazuModeMono1, dadazuModeMono8, 1, dadazuOk},
        {dadazuModeMono1, dadazuModeMono1, 1, dadazuErrModeMismatch},
        {dadazuModeMono8, dadazuModeMono8, 1, dadazuOk},
        {dadazuModeRGB8, dadazuModeRGB8, 3, dadazuOk},
        {dadazuModeBGR8, dadazuModeRGB8, 3, dadazuErrModeMismatch},
        {dadazuModeBGR8, dadazuModeBGR8, 3, dadazuOk},
        {dadazuModeXBGR8, dadazuModeXBGR8, 4, dadazuOk},
        {dadazuModeCMYK8, dadazuModeXBGR8, 4, dadazuErrModeMismatch},
        {dadazuModeCMYK8, dadazuModeCMYK8, 4, dadazuOk},
        {dadazuModeDeviceN8, dadazuModeDeviceN8, 8, dadazuOk},
    };
    for (const Case &c : cases) {
        Page page(4, 4, false, c.bitmapMode);
        ImageRows img{1, 1, c.comps, std::vector<unsigned char>(c.comps, 0), {}};
        EXPECT_EQ(page.draw(img, c.srcMode, {2, 0, 0, 2, 1, 1}), c.expected) << c.bitmapMode << " " << c.srcMode;
        EXPECT_EQ(img.calls, c.expected == dadazuOk ? 1 : 0);
    }
    // Gray onto one bit a pixel goes through the screen: black stays black, white white.
    Page mono(4, 1, false, dadazuModeMono1);
    const DadazuColor black = {};
    mono.dz.clear(black, 255);
    ImageRows img{3, 1, 1, {0, 255, 0}, {}};
    EXPECT_EQ(mono.draw(img, dadazuModeMono8, {2, 0, 0, 1, 0, 0}), dadazuOk);
    EXPECT_EQ((std::vector<int>{mono.at(0, 0), mono.at(1, 0), mono.at(2, 0), mono.at(3, 0)}),
              (std::vector<int>{0, 255, 0, 0}));
}

TEST(DadazuImageTest, AxisAlignedImagesCoverTheirBox)
{
    // 1 × 1 at 2.5 from 0.5: columns and rows 0..3 (x1 = floor(3) + 1).
    Page page(6, 6);
    ImageRows one = grayImage(1, 1, [](int, int) { return 40; });
    EXPECT_EQ(page.draw(one, dadazuModeRGB8, {2.5, 0, 0, 2.5, 0.5, 0.5}), dadazuOk);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(page.at(x, y), x <= 3 && y <= 3 ? 40 : 255) << x << "," << y;
        }
    }

    // Flipped: scaled to 5 × 5 at columns 10..14, rows 16..20; the two source rows replicate over 2 and 3 rows,
    // and the first lands on row 20.
    Page flip(24, 24);
    ImageRows rows = grayImage(1, 2, [](int, int y) { return y == 0 ? 50 : 200; });
    EXPECT_EQ(flip.draw(rows, dadazuModeRGB8, {4, 0, 0, -4, 10, 20}), dadazuOk);
    EXPECT_EQ(rows.calls, 2);
    for (int y = 14; y < 23; ++y) {
        const int expected = y < 16 || y > 20 ? 255 : y >= 19 ? 50 : 200;
        EXPECT_EQ(flip.at(12, y), expected) << "row " << y;
    }
    EXPECT_EQ(flip.at(9, 18), 255);
    EXPECT_EQ(flip.at(10, 18), 200);
    EXPECT_EQ(flip.at(14, 18), 200);
    EXPECT_EQ(flip.at(15, 18), 255);
}

// The unclipped core and the four strips of a blit paint exactly what a per-pixel clip test paints.
TEST(DadazuImageTest, BlitSplitEqualsPerPixelClipping)
{
    std::mt19937 rng(43);
    DadazuBitmap src(20, 16, 1, dadazuModeRGB8, true);
    for (int i = 0; i < 20 * 16 * 3; ++i) {
        src.getDataPtr()[i] = static_cast<unsigned char>(rng());
    }
    for (int i = 0; i < 20 * 16; ++i) {
        src.getAlphaPtr()[i] = static_cast<unsigned char>(rng());
    }
    struct Clip
    {
        double x0, y0, x1, y1;
    };
    for (const Clip &clip : {Clip{6.5, 5.25, 18.75, 15.5}, Clip{8, 6, 20, 17}, Clip{0, 0, 40, 40},
                             Clip{2, 12, 30, 13.5}, Clip{5.5, 0, 9.5, 40}}) {
        for (bool aa : {false, true}) {
            for (bool alpha : {false, true}) {
                for (double opacity : {1.0, 0.5}) {
                    Page split(32, 28, aa), reference(32, 28, aa);
                    for (Page *p : {&split, &reference}) {
                        p->dz.clipToRect(clip.x0, clip.y0, clip.x1, clip.y1);
                        p->dz.setFillAlpha(opacity);
                    }
                    split.dz.blitImage(src, alpha, 4, 3);
                    reference.dz.blitImageClipped(src, alpha, 0, 0, 4, 3, 20, 16);
                    EXPECT_EQ(split.bytes(), reference.bytes())
                        << "clip " << clip.x0 << " aa " << aa << " alpha " << alpha << " opacity " << opacity;
                }
            }
        }
    }
    // Under a clip path nothing is drawn without a test.
    Page path(32, 28), reference(32, 28);
    DadazuPath tri;
    tri.moveTo(0, 0);
    tri.lineTo(30, 2);
    tri.lineTo(10, 25);
    tri.close();
    for (Page *p : {&path, &reference}) {
        p->dz.clipToPath(tri, false);
    }
    path.dz.blitImage(src, true, 4, 3);
    reference.dz.blitImageClipped(src, true, 0, 0, 4, 3, 20, 16);
    EXPECT_EQ(path.bytes(), reference.bytes());

    // Entirely outside the clip: nothing at all.
    Page outside(32, 28);
    outside.dz.clipToRect(0, 0, 3, 3);
    const auto before = outside.bytes();
    outside.dz.blitImage(src, false, 4, 3);
    EXPECT_EQ(outside.bytes(), before);
}

// 90°: the clip sees the box (10, 0) .. (21, 11), the estimate is 11 × 11 with the differences swapped, and the
// single section (vertices 0 and 1 share the top row) covers columns 10..20 of rows 0..10. Device pixel (x, y)
// takes scaled pixel (floor(1.1 (y + 0.5)), floor(1.1 (19.5 - x))), clamped; the 2 × 2 source replicates over
// 5 and 6 scaled pixels.
TEST(DadazuImageTest, RotatedImagesMapEveryPixelBack)
{
    const int quadrant[2][2] = {{10, 60}, {110, 160}}; // [row][column]
    ImageRows img = grayImage(2, 2, [&](int x, int y) { return quadrant[y][x]; });
    Page page(24, 14);
    EXPECT_EQ(page.draw(img, dadazuModeRGB8, {0, 10, -10, 0, 20, 0}), dadazuOk);
    EXPECT_EQ(img.calls, 2);
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 24; ++x) {
            int expected = 255;
            if (x >= 10 && x <= 20 && y <= 10) {
                const int xx = std::min(static_cast<int>(std::floor(1.1 * (y + 0.5))), 10);
                const int yy = std::clamp(static_cast<int>(std::floor(1.1 * (19.5 - x))), 0, 10);
                expected = quadrant[yy < 5 ? 0 : 1][xx < 5 ? 0 : 1];
            }
            EXPECT_EQ(page.at(x, y), expected) << x << "," << y;
        }
    }
}

// Tiles replicate on the axis-aligned road; the general road works its sizes out from the matrix but scales
// with the tiling flag cleared.
TEST(DadazuImageTest, TilingFlagForcesReplicationOnlyWhereItIsKept)
{
    auto ramp = [] { return grayImage(4, 4, [](int x, int y) { return 40 * x + 10 * y; }); };
    const std::array<double, 6> rotated = {0, 10, -10, 0, 20, 0}, upright = {10, 0, 0, 10, 2, 2};
    Page tiledRot(24, 14), plainRot(24, 14);
    ImageRows a = ramp(), b = ramp();
    tiledRot.draw(a, dadazuModeRGB8, rotated, false, true);
    plainRot.draw(b, dadazuModeRGB8, rotated, false, false);
    EXPECT_EQ(tiledRot.bytes(), plainRot.bytes());

    Page tiled(14, 14), plain(14, 14);
    ImageRows c = ramp(), d = ramp();
    tiled.draw(c, dadazuModeRGB8, upright, false, true);
    plain.draw(d, dadazuModeRGB8, upright, false, false);
    EXPECT_NE(tiled.bytes(), plain.bytes());
    EXPECT_EQ(tiled.at(2, 2), tiled.at(3, 3)); // a replicated block
    EXPECT_NE(plain.at(2, 2), plain.at(3, 3)); // interpolated
}

TEST(DadazuImageTest, PostScaleSeesTheScaledImage)
{
    struct Seen
    {
        ImageRows img;
        int width = 0, height = 0;
    } seen{grayImage(2, 2, [](int, int) { return 90; })};
    auto postScale = [](void *data, DadazuBitmap *scaled) {
        auto *s = static_cast<Seen *>(data);
        s->width = scaled->getWidth();
        s->height = scaled->getHeight();
        std::fill(scaled->getDataPtr(), scaled->getDataPtr() + scaled->getRowSize() * scaled->getHeight(), 7);
    };
    auto source = [](void *data, unsigned char *color, unsigned char *alpha) {
        return ImageRows::next(&static_cast<Seen *>(data)->img, color, alpha);
    };
    for (const std::array<double, 6> &mat :
         {std::array<double, 6>{3, 0, 0, 3, 1, 1}, std::array<double, 6>{0, 3, -3, 0, 4, 1}}) {
        Page page(8, 8);
        seen.img.calls = 0;
        EXPECT_EQ(page.dz.drawImage(source, postScale, &seen, dadazuModeRGB8, false, 2, 2, mat, false, false),
                  dadazuOk);
        EXPECT_EQ(seen.width, 4);
        EXPECT_EQ(seen.height, 4);
        EXPECT_EQ(page.at(2, 2), 7);
        EXPECT_EQ(seen.img.calls, 2);
    }
}

TEST(DadazuImageTest, RefusalsAndOutsideImagesReadNothing)
{
    Page page(8, 8);
    ImageRows img = grayImage(2, 2, [](int, int) { return 0; });
    EXPECT_EQ(page.draw(img, dadazuModeRGB8, {1e-4, 0, 0, 1e-3, 1, 1}), dadazuErrSingularMatrix);
    page.dz.clipToRect(0, 0, 2, 2);
    EXPECT_EQ(page.draw(img, dadazuModeRGB8, {3, 0, 0, 3, 4, 4}), dadazuOk);
    EXPECT_EQ(page.dz.getClipRes(), dadazuClipAllOutside);
    EXPECT_EQ(page.draw(img, dadazuModeRGB8, {0, 3, -3, 0, 8, 4}), dadazuOk);
    EXPECT_EQ(page.dz.getClipRes(), dadazuClipAllOutside);
    EXPECT_EQ(img.calls, 0);
}

// The mend for hostile matrices: corners beyond the int range or not numbers are outside the clip on both
// roads, with no float-to-int conversion of them.
TEST(DadazuImageTest, HugeOrNonFiniteMatricesLieOutsideTheClip)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::array<double, 6> mats[] = {
        {1, 0, 0, 1, 3e9, 0},       {1e10, 0, 0, 1, -5e9, 0}, {1, 0, 0, -1, 0, -3e9},      {1, 0, 0, 1, nan, 0},
        {1, 0, 0, 1, 0, inf},       {inf, 0, 0, 1, 0, 0},     {0, 1, 1, 0, 1e300, 0},      {1, 1, -1, 1, nan, nan},
        {nan, nan, nan, nan, 0, 0}, {1, 0, 0, nan, 0, 0},     {3e9 + 5, 0, 0, 1, -3e9, 0}, {0, 3e9, -1, 0, 0, 0},
    };
    for (const auto &mat : mats) {
        for (bool tiling : {false, true}) {
            Page page(8, 8);
            const auto before = page.bytes();
            ImageRows img = grayImage(2, 2, [](int, int) { return 0; });
            EXPECT_EQ(page.draw(img, dadazuModeRGB8, mat, false, tiling), dadazuOk) << mat[0] << " " << mat[4];
            EXPECT_EQ(page.dz.getClipRes(), dadazuClipAllOutside) << mat[0] << " " << mat[4];
            EXPECT_EQ(img.calls, 0);
            EXPECT_EQ(page.bytes(), before);
        }
    }
}

// A source that never writes its rows draws zeros (black), not whatever the buffers held.
TEST(DadazuImageTest, FailedRowsDrawDefinedPixels)
{
    for (const std::array<double, 6> &mat :
         {std::array<double, 6>{6, 0, 0, 6, 1, 1}, std::array<double, 6>{2, 0, 0, -2, 1, 3},
          std::array<double, 6>{0, 6, -6, 0, 7, 1}, std::array<double, 6>{20, 0, 0, 20, 0, 0}}) {
        Page page(24, 24);
        FailingRows failing;
        EXPECT_EQ(page.dz.drawImage(&FailingRows::nextImage, nullptr, &failing, dadazuModeRGB8, false, 3, 3, mat, false,
                                    false),
                  dadazuOk);
        EXPECT_EQ(failing.calls, 3);
        EXPECT_EQ(page.at(2, 2), 0) << mat[0] << " " << mat[1];
    }
}

} // namespace

namespace {

// An image of random bytes, nComps a pixel, with random alpha when asked.
ImageRows randomImage(int w, int h, int nComps, bool alpha, std::mt19937 &rng)
{
    ImageRows img{w, h, nComps, {}, {}};
    img.pixels.resize(static_cast<size_t>(w) * h * nComps);
    for (unsigned char &b : img.pixels) {
        b = static_cast<unsigned char>(rng());
    }
    if (alpha) {
        img.alpha.resize(static_cast<size_t>(w) * h);
        for (unsigned char &b : img.alpha) {
            b = static_cast<unsigned char>(rng());
        }
    }
    return img;
}

int modeComps(DadazuColorMode mode)
{
    return dadazuBytesPerPixel(mode);
}

// An image's size and matrix, for the tables of the tests that draw images every way the device places them.
struct ImageShape
{
    int w, h;
    std::array<double, 6> mat;
    bool interpolate;
    const char *what;
};

} // namespace

// Axis-aligned images are placed row by row as they are scaled; what lands on the page is what the scaled
// image, flipped where the matrix flips it, blitted at its box would paint, whichever scaler runs.
TEST(DadazuImageTest, RowByRowPlacementEqualsTheScaledImageBlitted)
{
    const ImageShape shapes[] = {
        {30, 25, {13.3, 0, 0, -11.7, 3.2, 30.5}, false, "both axes shrink"},
        {30, 6, {20.2, 0, 0, 17.6, 2.5, 3.1}, false, "width shrinks, height grows"},
        {5, 30, {22, 0, 0, -14.2, 4.4, 36}, false, "width grows, height shrinks"},
        {7, 5, {19.5, 0, 0, -13.4, 1.6, 33.3}, false, "bilinear"},
        {10, 8, {9.5, 0, 0, -7.5, 2, 20}, false, "bilinear at the image's own width"},
        {4, 3, {25, 0, 0, -20, 3, 30}, false, "replicated"},
        {4, 3, {25, 0, 0, -20, 3, 30}, true, "interpolated"},
        {6, 9, {17.3, 0, 0, 12.1, 5.5, 4.5}, false, "not flipped"},
        {8, 8, {30, 0, 0, -30, -6, 32}, false, "beyond the page's edges"},
    };
    enum Clip { none, rect, path };
    DadazuPath tri;
    tri.moveTo(1, 2);
    tri.lineTo(38, 6);
    tri.lineTo(12, 37);
    tri.close();
    std::mt19937 rng(5);
    auto check = [&](const ImageShape &s, DadazuColorMode mode, Clip clip, bool aa, bool alpha, double opacity) {
        const int comps = modeComps(mode);
        const ImageRows img = randomImage(s.w, s.h, comps, alpha, rng);
        Page drawn(40, 40, aa, mode), reference(40, 40, aa, mode);
        for (Page *p : {&drawn, &reference}) {
            if (clip == rect) {
                p->dz.clipToRect(6.5, 5.25, 30.75, 27.5);
            } else if (clip == path) {
                p->dz.clipToPath(tri, false);
            }
            p->dz.setFillAlpha(opacity);
        }
        ImageRows a = img, b = img;
        ASSERT_EQ(drawn.draw(a, mode, s.mat, s.interpolate), dadazuOk);
        const std::array<double, 6> &m = s.mat;
        const bool flip = m[3] < 0;
        const int x0 = static_cast<int>(std::floor(m[4])), x1 = static_cast<int>(std::floor(m[0] + m[4])) + 1;
        const int y0 = static_cast<int>(std::floor(flip ? m[3] + m[5] : m[5]));
        const int y1 = static_cast<int>(std::floor(flip ? m[5] : m[3] + m[5])) + 1;
        auto scaled = reference.dz.scaleImage(&ImageRows::next, &b, mode, comps, alpha, s.w, s.h, x1 - x0, y1 - y0,
                                              s.interpolate, false);
        ASSERT_TRUE(scaled);
        if (flip) {
            reference.dz.vertFlipImage(scaled.get(), x1 - x0, y1 - y0, comps);
        }
        reference.dz.blitImage(*scaled, alpha, x0, y0);
        EXPECT_EQ(a.calls, s.h);
        EXPECT_TRUE(drawn.bytes() == reference.bytes())
            << s.what << " mode " << mode << " clip " << clip << " aa " << aa << " alpha " << alpha << " opacity "
            << opacity;
    };
    for (const ImageShape &s : shapes) {
        for (Clip clip : {none, rect, path}) {
            for (bool aa : {false, true}) {
                for (bool alpha : {false, true}) {
                    check(s, dadazuModeRGB8, clip, aa, alpha, alpha ? 1.0 : 0.6);
                }
            }
        }
        for (DadazuColorMode mode : {dadazuModeMono8, dadazuModeBGR8, dadazuModeXBGR8, dadazuModeCMYK8,
                                     dadazuModeDeviceN8}) {
            check(s, mode, rect, true, false, 1.0);
            check(s, mode, path, false, true, 1.0);
        }
    }
}

// Opaque image rows go through the transfer tables of their components, in each mode's byte order.
TEST(DadazuImageTest, OpaqueRowsGoThroughTheTransferTables)
{
    unsigned char red[256], green[256], blue[256], gray[256];
    for (int i = 0; i < 256; ++i) {
        red[i] = static_cast<unsigned char>(255 - i);
        green[i] = static_cast<unsigned char>(i / 2);
        blue[i] = static_cast<unsigned char>(i * 7);
        gray[i] = static_cast<unsigned char>(255 - i / 3);
    }
    // The canonical component k of each mode and the table it looks up.
    auto transfer = [&](DadazuColorMode mode, int k, int v) -> int {
        const unsigned char *rgbg[4] = {red, green, blue, gray};
        switch (mode) {
        case dadazuModeMono8:
            return gray[v];
        case dadazuModeCMYK8:
        case dadazuModeDeviceN8:
            return k < 4 ? 255 - rgbg[k][255 - v] : v;
        default:
            return rgbg[k][v];
        }
    };
    std::mt19937 rng(11);
    for (DadazuColorMode mode : {dadazuModeMono8, dadazuModeRGB8, dadazuModeBGR8, dadazuModeXBGR8, dadazuModeCMYK8,
                                 dadazuModeDeviceN8}) {
        const int comps = modeComps(mode);
        ImageRows img = randomImage(9, 6, comps, false, rng);
        Page page(12, 8, false, mode);
        page.dz.setTransfer(red, green, blue, gray);
        // Drawn at its own size, flipped: device (x, y) shows source (x, 5 - y).
        ASSERT_EQ(page.draw(img, mode, {8.5, 0, 0, -5.5, 0, 5.5}), dadazuOk);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 9; ++x) {
                DadazuColor c = {};
                page.bitmap.getPixel(x, y, c);
                const unsigned char *src = img.pixels.data() + ((5 - y) * 9 + x) * comps;
                const int colorComps = mode == dadazuModeXBGR8 ? 3 : comps;
                for (int k = 0; k < colorComps; ++k) {
                    EXPECT_EQ(c[k], transfer(mode, k, src[k])) << mode << " " << x << "," << y << " " << k;
                }
                if (mode == dadazuModeXBGR8) {
                    EXPECT_EQ(page.bitmap.getDataPtr()[y * page.bitmap.getRowSize() + x * 4 + 3], 255);
                }
                EXPECT_EQ(page.bitmap.getAlpha(x, y), 255);
            }
        }
    }
}

// A row of image pixels under an anti-aliased clip edge paints what drawing each pixel on its own paints:
// uncovered pixels untouched, covered ones stepped even when their shape comes out 0.
TEST(DadazuImageTest, CoveredRowsEqualPixelByPixelCoverage)
{
    DadazuPath tri;
    tri.moveTo(-3, 1.3);
    tri.lineTo(27.6, 4.1);
    tri.lineTo(6.2, 15.7);
    tri.close();
    std::mt19937 rng(3);
    for (DadazuColorMode mode : {dadazuModeRGB8, dadazuModeBGR8, dadazuModeMono8, dadazuModeCMYK8}) {
        const int bpp = modeComps(mode);
        for (double opacity : {1.0, 0.4}) {
            Page rows(24, 16, true, mode), pixels(24, 16, true, mode);
            const int x = -2, n = 30;
            std::vector<unsigned char> row(static_cast<size_t>(n) * bpp), shapes(n);
            for (Page *p : {&rows, &pixels}) {
                p->dz.clipToPath(tri, false);
                p->dz.setFillAlpha(opacity);
                if (opacity < 1) {
                    // Over a transparent page as well as an opaque one.
                    const DadazuColor clear = {};
                    p->dz.clear(clear, 0);
                }
            }
            DadazuColor color = {};
            DadazuPipe rowPipe, pixelPipe;
            rows.dz.pipeInit(&rowPipe, 0, 0, nullptr, color, dadazuOpacityByte(opacity), true, false);
            pixels.dz.pipeInit(&pixelPipe, 0, 0, nullptr, color, dadazuOpacityByte(opacity), true, false);
            for (int y = -1; y < 18; ++y) {
                for (unsigned char &b : row) {
                    b = static_cast<unsigned char>(rng());
                }
                for (int i = 0; i < n; ++i) {
                    shapes[i] = static_cast<unsigned char>(i % 5 == 0 ? 0 : i % 7 == 0 ? 3 : rng());
                }
                rows.dz.drawAAPixels(&rowPipe, x, y, row.data(), shapes.data(), n);
                DadazuBitmap one(n, 1, 1, mode, false);
                std::copy(row.begin(), row.end(), one.getDataPtr());
                for (int i = 0; i < n; ++i) {
                    one.getPixel(i, 0, color);
                    pixelPipe.shape = shapes[i];
                    pixels.dz.drawAAPixel(&pixelPipe, x + i, y);
                }
            }
            EXPECT_TRUE(rows.bytes() == pixels.bytes()) << mode << " opacity " << opacity;
        }
    }
}

// Gray rows drawn onto an RGB8, BGR8 or XBGR8 page paint exactly what the same grays repeated into every colour
// component paint, on every road: each scaler, flipped or not, the general road (turned past 45 degrees, where
// the image is read transposed, and skewed), with alpha, under clips, and through the scaled-image cache.
TEST(DadazuImageTest, GrayRowsPaintAsTheirColourRows)
{
    const ImageShape shapes[] = {
        {30, 25, {13.3, 0, 0, -11.7, 3.2, 30.5}, false, "both axes shrink"},
        {30, 6, {20.2, 0, 0, 17.6, 2.5, 3.1}, false, "width shrinks, height grows"},
        {5, 30, {22, 0, 0, -14.2, 4.4, 36}, false, "width grows, height shrinks"},
        {7, 5, {19.5, 0, 0, -13.4, 1.6, 33.3}, false, "bilinear"},
        {4, 3, {25, 0, 0, -20, 3, 30}, false, "replicated"},
        {4, 3, {25, 0, 0, -20, 3, 30}, true, "interpolated"},
        {9, 7, {0, 27.5, -31.2, 0, 35, 4}, false, "turned a quarter"},
        {9, 7, {8, 24, -26, 9, 33, 3}, true, "turned past 45 degrees"},
        {6, 11, {21, 6, 4, -23, 7, 30}, false, "skewed"},
    };
    DadazuPath tri;
    tri.moveTo(1, 2);
    tri.lineTo(38, 6);
    tri.lineTo(12, 37);
    tri.close();
    std::mt19937 rng(17);
    enum Clip { none, rect, path };
    for (const ImageShape &s : shapes) {
        for (DadazuColorMode mode : {dadazuModeRGB8, dadazuModeBGR8, dadazuModeXBGR8}) {
            for (Clip clip : {none, rect, path}) {
                for (bool alpha : {false, true}) {
                    for (bool cached : {false, true}) {
                        const ImageRows gray = randomImage(s.w, s.h, 1, alpha, rng);
                        const int comps = modeComps(mode);
                        ImageRows colour{s.w, s.h, comps, {}, gray.alpha};
                        for (unsigned char g : gray.pixels) {
                            for (int k = 0; k < comps; ++k) {
                                colour.pixels.push_back(k < 3 ? g : static_cast<unsigned char>(rng()));
                            }
                        }
                        // Declared first, so that they outlive the rasterisers holding them.
                        DadazuScaledImageCache drawnCache, referenceCache;
                        Page drawn(40, 40, true, mode), reference(40, 40, true, mode);
                        for (auto [p, cache] : {std::pair{&drawn, &drawnCache}, std::pair{&reference, &referenceCache}}) {
                            if (clip == rect) {
                                p->dz.clipToRect(6.5, 5.25, 30.75, 27.5);
                            } else if (clip == path) {
                                p->dz.clipToPath(tri, false);
                            }
                            if (cached) {
                                cache->setSource("image");
                                p->dz.setScaledImageCache(cache);
                            }
                        }
                        ImageRows g = gray;
                        ASSERT_EQ(drawn.dz.drawGrayImage(&ImageRows::next, &g, alpha, s.w, s.h, s.mat, s.interpolate),
                                  dadazuOk);
                        ASSERT_EQ(reference.draw(colour, mode, s.mat, s.interpolate), dadazuOk);
                        EXPECT_EQ(g.calls, colour.calls);
                        EXPECT_TRUE(drawn.bytes() == reference.bytes())
                            << s.what << " mode " << mode << " clip " << clip << " alpha " << alpha << " cached "
                            << cached;
                    }
                }
            }
        }
    }
    for (DadazuColorMode mode : {dadazuModeMono8, dadazuModeCMYK8, dadazuModeDeviceN8}) {
        Page page(4, 4, false, mode);
        ImageRows img{1, 1, 1, {0}, {}};
        EXPECT_EQ(page.dz.drawGrayImage(&ImageRows::next, &img, false, 1, 1, {2, 0, 0, 2, 1, 1}, false),
                  dadazuErrModeMismatch);
        EXPECT_EQ(img.calls, 0);
    }
}

// Image pixels under an anti-aliased clip paint the same whether the wholly covered ones are written by a pipe
// without shape or all are blended with their coverage, at any opacity, over opaque and transparent pages.
TEST(DadazuImageTest, WhollyCoveredPixelsEqualTheirBlendedCoverage)
{
    DadazuPath tri;
    tri.moveTo(-3, 1.3);
    tri.lineTo(27.6, 4.1);
    tri.lineTo(6.2, 15.7);
    tri.close();
    std::mt19937 rng(23);
    for (DadazuColorMode mode : {dadazuModeRGB8, dadazuModeBGR8, dadazuModeXBGR8, dadazuModeMono8, dadazuModeCMYK8}) {
        const int bpp = modeComps(mode);
        for (double opacity : {1.0, 0.4}) {
            for (bool transparent : {false, true}) {
                for (bool rectClip : {false, true}) {
                    Page split(24, 16, true, mode), blended(24, 16, true, mode);
                    for (Page *p : {&split, &blended}) {
                        if (rectClip) {
                            p->dz.clipToRect(1.25, 2.5, 19.75, 13.5);
                        } else {
                            p->dz.clipToPath(tri, false);
                        }
                        p->dz.setFillAlpha(opacity);
                        if (transparent) {
                            const DadazuColor clear = {};
                            p->dz.clear(clear, 0);
                        }
                    }
                    DadazuColor color = {};
                    DadazuPipe pipe, opaque, reference;
                    split.dz.pipeInit(&pipe, 0, 0, nullptr, color, dadazuOpacityByte(opacity), true, false);
                    split.dz.pipeInit(&opaque, 0, 0, nullptr, color, dadazuOpacityByte(opacity), false, false);
                    blended.dz.pipeInit(&reference, 0, 0, nullptr, color, dadazuOpacityByte(opacity), true, false);
                    const int x = -2, n = 30;
                    std::vector<unsigned char> row(static_cast<size_t>(n) * bpp);
                    for (int y = -1; y < 18; ++y) {
                        for (unsigned char &b : row) {
                            b = static_cast<unsigned char>(rng());
                        }
                        split.dz.drawAAImagePixels(&pipe, &opaque, x, y, row.data(), n);
                        blended.dz.drawAAPixels(&reference, x, y, row.data(), nullptr, n);
                    }
                    EXPECT_TRUE(split.bytes() == blended.bytes())
                        << mode << " opacity " << opacity << " transparent " << transparent << " rect " << rectClip;
                }
            }
        }
    }
}

// A span's scaled pixels looked up at once are those looked up one by one, whichever way the image is turned,
// with pixels beyond its rim clamped, and where the row's image coordinates leave the int range.
TEST(DadazuImageTest, SpanLookupsEqualPixelLookups)
{
    struct Case
    {
        std::array<double, 6> mat;
        int scaledWidth, scaledHeight;
    };
    const Case cases[] = {
        {{0, 27.5, -31.2, 0, 35, 4}, 9, 7},      // a quarter turn
        {{8, 24, -26, 9, 33, 3}, 30, 28},        // past 45 degrees
        {{-21, 6, 4, -23, 40, 30}, 21, 23},      // mirrored and skewed
        {{1, 0, 0, 10, 1e12, 5}, 10, 10},        // image coordinates beyond the int range
        {{1, 0, 0, 10, 2147483660.0, 5}, 10, 10}, // a row that leaves the int range
    };
    for (const Case &c : cases) {
        DadazuInverseMap inv;
        ASSERT_TRUE(dadazuInvertScaled(c.mat, c.scaledWidth, c.scaledHeight, &inv));
        for (int y = -3; y < 45; y += 4) {
            const DadazuInverseMap::Row row = inv.row(y);
            const int x0 = -5, n = 60;
            std::vector<int> xs(n), ys(n);
            row.lookupRun(x0, n, xs.data(), ys.data());
            for (int k = 0; k < n; ++k) {
                int xx, yy;
                row.lookup(x0 + k, &xx, &yy);
                EXPECT_EQ(xs[k], xx) << y << " " << k;
                EXPECT_EQ(ys[k], yy) << y << " " << k;
            }
        }
    }
}
