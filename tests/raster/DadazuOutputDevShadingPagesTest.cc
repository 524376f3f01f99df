// Pages of smooth shadings (tests/data/raster/shadings, made by make_shading_fixtures.py there) rendered through
// the interpreter's sh operator and the raster device's shaded fills, and of tiling patterns
// (tests/data/raster/tiling, made by make_tiling_fixtures.py there), against mutool draw through
// tools/compare-render.py: at most 1 % of a page's pixels may lie more than 24 outside the 3 × 3 envelope of
// mutool's rendering. The figures of every page are printed.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/GooString.h"
#include "document/PDFDoc.h"
#include "fonts/GlobalParams.h"
#include "graphics/GfxColor.h"
#include "graphics/GfxDeviceColorSpace.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/RenderComparison.h"
#include "tests/support/TestSupport.h"

namespace {

// Page 1 of the file against mutool draw at `dpi`: its outlier percentage, printed with the PSNR.
double firstPageOutliers(const std::string &pdf, int dpi)
{
    std::string failure;
    const std::vector<testsupport::PageComparison> pages =
        testsupport::compareWithMutool(CORVANE_RENDER_TOOL, pdf, dpi, {1}, &failure);
    if (pages.size() != 1) {
        ADD_FAILURE() << pdf << ": " << failure;
        return 100;
    }
    std::cout << pdf.substr(pdf.rfind('/') + 1) << " at " << dpi << " dpi: " << pages[0].outlierPercent
              << " % outliers, PSNR " << pages[0].psnr << " dB\n";
    return pages[0].outlierPercent;
}

std::string shadingFixture(const std::string &file)
{
    return CORVANE_SOURCE_DIR "/tests/data/raster/shadings/" + file;
}

TEST(DadazuOutputDevShadingPagesTest, ShadingFixturesMatchMutool)
{
    if (!testsupport::haveTool("mutool")) {
        GTEST_SKIP() << "mutool is not installed (tools/bootstrap installs it)";
    }
    // Axial with and without extension, radial (nested circles, and the linear case a = 0), function-based
    // over a rotated domain, a parameterised triangle mesh, and shading patterns filling and stroking paths.
    const char *const files[] = {"axial-noextend.pdf", "axial-extend.pdf", "axial-page.pdf", "radial.pdf",
                                 "function.pdf",       "gouraud.pdf",      "pattern.pdf"};
    for (int dpi : {72, 150}) {
        for (const char *file : files) {
            EXPECT_LE(firstPageOutliers(shadingFixture(file), dpi), 1.0) << file << " at " << dpi << " dpi";
        }
    }
}

// The figures of two Debian manuals with meshes, extracted to pages of their own (their forms' content without
// the text) by extract_manual_meshes.py: octave's type 4 triangle mesh, which the raster device scans, and
// asymptote's type 7 tensor-patch surface, which the interpreter subdivides. Their outliers lie on the
// hairlines drawn over the meshes (see VectorFixturesMatchMutool for why thin lines differ), most at 72 dpi.
TEST(DadazuOutputDevShadingPagesTest, ManualMeshesMatchMutool)
{
    if (!testsupport::haveTool("mutool")) {
        GTEST_SKIP() << "mutool is not installed (tools/bootstrap installs it)";
    }
    testsupport::TempDir dir;
    int status = -1;
    const std::string extracted = testsupport::runCommand(
        std::string(testsupport::systemPython()) +
            " " CORVANE_SOURCE_DIR "/tests/data/raster/shadings/extract_manual_meshes.py " + dir.path() + " 2>&1",
        &status);
    if (status == 2) {
        GTEST_SKIP() << "the Debian documentation PDFs are not installed";
    }
    ASSERT_EQ(status, 0) << extracted;
    struct Case
    {
        const char *file;
        int dpi;
        double maxPercent;
    };
    const Case cases[] = {
        {"octave-mesh.pdf", 72, 1.0},
        {"octave-mesh.pdf", 150, 0.5},
        {"asymptote-mesh.pdf", 72, 2.5}, // half-pixel grid lines over the surface
        {"asymptote-mesh.pdf", 150, 0.5},
    };
    for (const Case &c : cases) {
        EXPECT_LE(firstPageOutliers(dir.path() + "/" + c.file, c.dpi), c.maxPercent) << c.file << " at " << c.dpi;
    }
}

std::string tilingFixture(const std::string &file)
{
    return CORVANE_SOURCE_DIR "/tests/data/raster/tiling/" + file;
}

// Cells of whole pixels (20 points at 72 dpi) are blitted and match; cells of fractional pixels are drawn into
// tiles of whole pixels and resampled onto their true places, which moves their sharp axis-aligned edges by up
// to a pixel against mutool's: those pages have bounds a little above today's figures, to catch regressions.
TEST(DadazuOutputDevShadingPagesTest, TiledPagesMatchMutool)
{
    if (!testsupport::haveTool("mutool")) {
        GTEST_SKIP() << "mutool is not installed (tools/bootstrap installs it)";
    }
    struct Case
    {
        const char *file;
        int dpi;
        double maxPercent;
    };
    const Case cases[] = {
        {"simple.pdf", 72, 0.1},  {"simple.pdf", 150, 1.3},  {"rotated.pdf", 72, 1.0},   {"rotated.pdf", 150, 1.0},
        {"refused.pdf", 72, 0.1}, {"refused.pdf", 150, 0.1}, {"uncolored.pdf", 72, 1.0}, {"uncolored.pdf", 150, 1.8},
        {"page.pdf", 72, 1.0},    {"page.pdf", 150, 1.0},
    };
    for (const Case &c : cases) {
        EXPECT_LE(firstPageOutliers(tilingFixture(c.file), c.dpi), c.maxPercent) << c.file << " at " << c.dpi;
    }
}

// Tiles are made in the page's mode, or as gray bytes for one-bit pages and uncoloured cells: every mode
// renders the tiled pages (under the sanitizers, without a read outside a tile).
TEST(DadazuOutputDevShadingPagesTest, TiledPagesInEveryMode)
{
    for (const char *mode : {"mono1", "mono8", "rgb8", "bgr8", "xbgr8", "cmyk8", "devicen8"}) {
        for (const char *file : {"simple.pdf", "rotated.pdf", "uncolored.pdf"}) {
            testsupport::TempDir dir;
            int status = -1;
            const std::string out =
                testsupport::runCommand(std::string(CORVANE_RENDER_TOOL) + " -m " + mode + " -r 100 -o " + dir.path() +
                                            "/page-%d.pnm " + tilingFixture(file) + " 2>&1",
                                        &status);
            EXPECT_EQ(status, 0) << mode << " " << file << ": " << out;
        }
    }
}

// One page of a file in a mode, on white paper (none for the subtractive modes).
std::unique_ptr<DadazuBitmap> renderFault(const std::string &file, DadazuColorMode mode)
{
    PDFDoc doc(std::make_unique<GooString>(CORVANE_SOURCE_DIR "/tests/data/raster/faults/" + file));
    EXPECT_TRUE(doc.isOk());
    const unsigned char white[8] = {255, 255, 255};
    const bool subtractive = mode == dadazuModeCMYK8 || mode == dadazuModeDeviceN8;
    DadazuOutputDev dev(mode, 1, subtractive ? nullptr : white);
    dev.startDoc(&doc);
    doc.displayPage(&dev, 1, 72, 72, 0, false, true, false);
    return dev.takeBitmap();
}

// An axial shading in a DeviceN space of nine colorants whose calculator tint transform gives cyan (C = t, the
// other components 0) from the shading's calculator function, which copies t to all nine
// (tests/data/raster/faults/devicen-nine.pdf): every mode paints what DeviceCMYK makes of (t, 0, 0, 0).
TEST(DadazuOutputDevShadingPagesTest, NineColorantsThroughCalculatorsPaintTheirAlternate)
{
    GlobalParamsIniter initer(nullptr);
    const GfxDeviceCMYKColorSpace cmyk;
    for (int m = 0; m < dadazuColorModeCount; ++m) {
        const auto mode = static_cast<DadazuColorMode>(m);
        if (mode == dadazuModeMono1) {
            continue; // screened: no pixel keeps its gray
        }
        SCOPED_TRACE(m);
        const std::unique_ptr<DadazuBitmap> page = renderFault("devicen-nine.pdf", mode);
        for (const int x : {2, 13, 27, 38}) {
            GfxColor color = {};
            color.c[0] = doubleToComp((x + 0.5) / 40);
            std::array<unsigned char, 8> want = {};
            if (mode == dadazuModeMono8) {
                GfxGray g;
                cmyk.getGray(&color, &g);
                want[0] = compToByte(g);
            } else if (mode == dadazuModeCMYK8 || mode == dadazuModeDeviceN8) {
                want[0] = compToByte(color.c[0]);
            } else {
                GfxRGB rgb;
                cmyk.getRGB(&color, &rgb);
                want = {compToByte(rgb.r), compToByte(rgb.g), compToByte(rgb.b)};
            }
            std::array<unsigned char, 8> got = {};
            page->getPixel(x, 20, got.data());
            for (int i = 0; i < (mode == dadazuModeDeviceN8 ? 8 : dadazuBytesPerPixel(mode)); ++i) {
                if (mode == dadazuModeXBGR8 && i == 3) {
                    continue;
                }
                EXPECT_LE(std::abs(got[static_cast<size_t>(i)] - want[static_cast<size_t>(i)]), 3)
                    << "x " << x << " component " << i;
            }
        }
    }
}

// Calculator functions that fail on every sample (an axial and a function-based shading of
// tests/data/raster/faults/calculator-fails.pdf) report the failure of one evaluation per fill, not of every
// pixel, and still give what the program leaves: their input, a ramp across the page.
TEST(DadazuOutputDevShadingPagesTest, AFailingCalculatorReportsOncePerFill)
{
    GlobalParamsIniter initer(nullptr);
    testsupport::ErrorCapture errors;
    const std::unique_ptr<DadazuBitmap> page = renderFault("calculator-fails.pdf", dadazuModeMono8);
    // Two type mismatches an evaluation (mod's two operands): one at each function's parse, which evaluates it
    // once, and one in each fill.
    EXPECT_EQ(errors.count("Type mismatch in PostScript function"), 8);
    EXPECT_EQ(errors.messages().size(), 8u);
    for (const int y : {10, 30}) {
        for (const int x : {3, 30, 56}) {
            std::array<unsigned char, 8> got = {};
            page->getPixel(x, y, got.data());
            EXPECT_NEAR(got[0], 255.0 * (x + 0.5) / 60, 3) << x << "," << y;
        }
    }
}

} // namespace
