// Image pages through the interpreter and the raster device against mutool draw: the fixtures of
// tests/data/raster/images (made by make_image_fixtures.py there with pikepdf), the image pages of the Debian
// documentation PDFs, and Type 3 glyphs drawn as inline images, which must come from the glyph cache after their
// first use. An outlier is a pixel more than 24 outside the 3 × 3 envelope of mutool's rendering.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/GooString.h"
#include "document/PDFDoc.h"
#include "fonts/GlobalParams.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"
#include "raster/T3FontCache.h"
#include "tests/support/RenderComparison.h"
#include "tests/support/TestSupport.h"

namespace {

// Pages and the largest outlier share of each, in per cent.
struct Bounds
{
    std::string pdf;
    int dpi;
    std::vector<int> pages;
    std::vector<double> maxPercent;
};

void expectCloseToMutool(const Bounds &c)
{
    std::string failure;
    const std::vector<testsupport::PageComparison> figures =
        testsupport::compareWithMutool(CORVANE_RENDER_TOOL, c.pdf, c.dpi, c.pages, &failure);
    ASSERT_EQ(figures.size(), c.pages.size()) << failure;
    for (size_t i = 0; i < figures.size(); ++i) {
        const testsupport::PageComparison &f = figures[i];
        std::cout << c.pdf << " page " << f.page << " at " << c.dpi << " dpi: " << f.outlierPercent
                  << " % outliers, PSNR " << f.psnr << " dB\n";
        EXPECT_LE(f.outlierPercent, c.maxPercent[i]) << c.pdf << " page " << f.page << " at " << c.dpi << " dpi";
    }
}

bool haveFiles(const std::vector<std::string> &paths)
{
    for (const std::string &p : paths) {
        if (!std::filesystem::exists(p)) {
            return false;
        }
    }
    return testsupport::haveTool("mutool");
}

// Indexed, one-bit, ICC, colour-keyed, stencil-masked (by a mask four times the image's size), soft-masked with
// a matte, inline and 16-bit images over a striped backdrop. The CMYK page (3) is left out: it would compare two
// CMYK conversions rather than two image paths; DadazuOutputDevImageTest checks its pixels against the colour
// space. Enlarged images with sharp edges (the one-bit checkerboard, the mask) keep a larger share: the
// rasteriser's device box takes every pixel an image touches, so its edges can land a pixel from mutool's.
TEST(DadazuOutputDevImagePagesTest, ImageFixturesMatchMutool)
{
    const std::string pdf = testsupport::dataPath("raster/images/images.pdf");
    if (!haveFiles({pdf})) {
        GTEST_SKIP() << "mutool is not installed (tools/bootstrap installs it)";
    }
    expectCloseToMutool({pdf, 72, {1, 2, 4, 5, 6, 7, 8, 9}, {1, 1.5, 1, 1, 1, 1, 1, 1}});
    expectCloseToMutool({pdf, 150, {1, 2, 4, 5, 6, 7, 8, 9}, {1, 1, 1, 1, 4.5, 1, 1, 1}});
}

TEST(DadazuOutputDevImagePagesTest, DocumentationImagesMatchMutool)
{
    const std::string pixel = "/usr/share/doc/asymptote/examples/pixel.pdf";
    if (!haveFiles({pixel})) {
        GTEST_SKIP() << "mutool or the asymptote examples are not installed (tools/bootstrap installs them)";
    }
    expectCloseToMutool({pixel, 100, {1}, {1}});
}

// gnuplot's manual and asymptote's CAD notes set glyphs of Type 3 fonts whose procedures are inline image masks.
TEST(DadazuOutputDevImagePagesTest, Type3InlineImageGlyphsHitTheCache)
{
    struct Case
    {
        std::string pdf;
        std::vector<int> pages;
    };
    const std::vector<Case> cases = {{"/usr/share/doc/gnuplot/gnuplot.pdf", {1, 23}},
                                     {"/usr/share/doc/asymptote/CAD.pdf", {1, 2, 3}}};
    for (const Case &c : cases) {
        if (!haveFiles({c.pdf})) {
            GTEST_SKIP() << "mutool or the documentation PDFs are not installed (tools/bootstrap installs them)";
        }
        SCOPED_TRACE(c.pdf);
        GlobalParamsIniter initer(nullptr);
        PDFDoc doc(std::make_unique<GooString>(c.pdf));
        ASSERT_TRUE(doc.isOk());
        const unsigned char white[8] = {255, 255, 255};
        DadazuOutputDev dev(dadazuModeRGB8, 4, white);
        dev.startDoc(&doc);
        for (int page : c.pages) {
            doc.displayPage(&dev, page, 100, 100, 0, false, true, false);
        }
        long long hits = 0, fills = 0;
        for (int i = 0; i < dev.getNumT3FontCaches(); ++i) {
            hits += dev.getT3FontCache(i).getHits();
            fills += dev.getT3FontCache(i).getFills();
        }
        std::cout << c.pdf << ": " << fills << " glyphs cached, " << hits << " drawn from the cache\n";
        EXPECT_GT(fills, 0);
        EXPECT_GT(hits, fills);
        expectCloseToMutool({c.pdf, 100, c.pages, std::vector<double>(c.pages.size(), 1.0)});
    }
}

// A form placed 40 times draws a 2 × 2 image whose soft mask declares 34862 × 4332 samples
// (tests/data/raster/faults/soft-mask-reuse.pdf): the mask is decoded and scaled once and the other 39
// placements take it from the device, each coming out as the first one does.
TEST(DadazuOutputDevImagePagesTest, ASoftMaskPlacedAgainIsScaledOnce)
{
    GlobalParamsIniter initer(nullptr);
    PDFDoc doc(std::make_unique<GooString>(testsupport::dataPath("raster/faults/soft-mask-reuse.pdf")));
    ASSERT_TRUE(doc.isOk());
    for (const DadazuColorMode mode : {dadazuModeRGB8, dadazuModeMono1, dadazuModeCMYK8}) {
        SCOPED_TRACE(mode);
        const unsigned char white[8] = {255, 255, 255};
        DadazuOutputDev dev(mode, 4, mode == dadazuModeCMYK8 ? nullptr : white);
        dev.startDoc(&doc);
        doc.displayPage(&dev, 1, 72, 72, 0, false, true, false);
        EXPECT_EQ(dev.getSoftMaskCache().getHits(), 39);
        const DadazuBitmap &page = *dev.getBitmap();
        ASSERT_EQ(page.getWidth(), 100);
        ASSERT_EQ(page.getHeight(), 60);
        // Placement i sits 10 pixels right of i - 1, eight to a row, rows 10 pixels up the page. (One-bit pages
        // screen the mask's gray with a 4 × 4 screen, out of phase 10 pixels on.)
        if (mode == dadazuModeMono1) {
            continue;
        }
        auto pixel = [&page](int x, int y) {
            std::array<unsigned char, 8> p = {};
            page.getPixel(x, y, p.data());
            return p;
        };
        for (int i = 1; i < 40; ++i) {
            const int dx = 10 * (i % 8), dy = -10 * (i / 8);
            for (int y = 50; y < 60; ++y) {
                for (int x = 0; x < 10; ++x) {
                    ASSERT_EQ(pixel(x + dx, y + dy), pixel(x, y)) << "placement " << i << " at " << x << "," << y;
                }
            }
        }
    }
}

} // namespace
