// Pages of PDF files through the interpreter and the raster device: content streams in every colour mode,
// slices that equal the whole page, the render harness, and the vector fixtures of tests/data/raster/render
// (made by make_render_fixtures.py there with reportlab and cairo) against mutool draw through
// tools/compare-render.py: at most 0.1 % of a page's pixels may lie more than 24 outside the 3 × 3 envelope of
// mutool's rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "base/GooString.h"
#include "document/PDFDoc.h"
#include "fonts/GlobalParams.h"
#include "graphics/GfxColor.h"
#include "graphics/GfxDeviceColorSpace.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"
#include "tests/support/DecodedImage.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

using Pixel = std::array<unsigned char, 8>;

std::string renderFixture(const std::string &name)
{
    return testsupport::dataPath("raster/render/" + name);
}

// A one-page file of that size and content stream.
std::string onePagePdf(const std::string &content, int width, int height)
{
    return testsupport::buildPagesPdf({"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
                                       std::to_string(height) + "] /Contents 4 0 R >>"},
                                      "", {testsupport::PdfBuilder::stream("", content)});
}

std::unique_ptr<DadazuBitmap> renderPage(PDFDoc &doc, DadazuOutputDev &dev, int page, double dpi, int sliceX = -1,
                                         int sliceY = -1, int sliceW = -1, int sliceH = -1)
{
    dev.startDoc(&doc);
    doc.displayPageSlice(&dev, page, dpi, dpi, 0, false, true, false, sliceX, sliceY, sliceW, sliceH);
    return dev.takeBitmap();
}

// The pixel of a colour in a mode, through the colour space's own conversions.
Pixel devicePixel(DadazuColorMode mode, const GfxColorSpace &space, const GfxColor &color)
{
    auto byte = [](GfxColorComp v) { return compToByte(clampComp(v)); };
    if (mode == dadazuModeMono1 || mode == dadazuModeMono8) {
        GfxGray g;
        space.getGray(&color, &g);
        return {byte(g)};
    }
    if (mode == dadazuModeCMYK8) {
        GfxCMYK c;
        space.getCMYK(&color, &c);
        return {byte(c.c), byte(c.m), byte(c.y), byte(c.k)};
    }
    GfxRGB c;
    space.getRGB(&color, &c);
    return {byte(c.r), byte(c.g), byte(c.b)};
}

Pixel pixelAt(const DadazuBitmap &bitmap, int x, int y)
{
    Pixel p = {};
    bitmap.getPixel(x, y, p.data());
    return p;
}

class PagesTest : public ::testing::Test
{
protected:
    GlobalParamsIniter initer{nullptr};
};

//------------------------------------------------------------------------

// Fill, stroke, clip and colour operators of a content stream, in every mode, on paper and with the alpha kept.
TEST_F(PagesTest, ContentStreamInEveryMode)
{
    // A red square, a blue stroke across it, a gray square clipped to its left half, and a CMYK square; the
    // lower-left quarter of the 40 × 40 page stays empty.
    const std::string content = "1 0 0 rg 20 20 20 20 re f\n"
                                "0 0 1 RG 4 w 20 30 m 40 30 l S\n"
                                "q 0 20 10 20 re W n 0.25 g 0 20 20 20 re f Q\n"
                                "0 0 0 1 k 20 0 20 20 re f\n";
    const std::unique_ptr<PDFDoc> doc = testsupport::openPdf(onePagePdf(content, 40, 40));
    ASSERT_TRUE(doc && doc->isOk());

    struct Expect
    {
        int x, y; // device pixels, top-down
        std::shared_ptr<GfxColorSpace> space;
        GfxColor color;
    };
    const auto gray = std::make_shared<GfxDeviceGrayColorSpace>();
    const auto rgb = std::make_shared<GfxDeviceRGBColorSpace>();
    const auto cmyk = std::make_shared<GfxDeviceCMYKColorSpace>();
    const GfxColorComp one = gfxColorComp1;
    const Expect expects[] = {
        {30, 5, rgb, {{one, 0, 0}}},      // red
        {30, 10, rgb, {{0, 0, one}}},     // the blue line at y = 30
        {5, 10, gray, {{one / 4}}},       // gray, left of the clip edge
        {15, 10, nullptr, {}},            // clipped away
        {30, 30, cmyk, {{0, 0, 0, one}}}, // CMYK black
        {5, 30, nullptr, {}},             // empty
    };
    const DadazuColorMode modes[] = {dadazuModeMono8, dadazuModeRGB8,  dadazuModeBGR8,
                                     dadazuModeXBGR8, dadazuModeCMYK8, dadazuModeMono1};
    for (DadazuColorMode mode : modes) {
        for (bool withPaper : {true, false}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + (withPaper ? " on paper" : " keeping alpha"));
            const bool subtractive = mode == dadazuModeCMYK8;
            const unsigned char white[8] = {255, 255, 255};
            const unsigned char none[8] = {};
            DadazuOutputDev dev(mode, 1, withPaper ? (subtractive ? none : white) : nullptr);
            const std::unique_ptr<DadazuBitmap> bitmap = renderPage(*doc, dev, 1, 72);
            ASSERT_EQ(bitmap->getWidth(), 40);
            for (const Expect &e : expects) {
                const Pixel p = pixelAt(*bitmap, e.x, e.y);
                if (bitmap->getAlphaPtr()) {
                    EXPECT_EQ(bitmap->getAlpha(e.x, e.y), e.space || withPaper ? 255 : 0) << e.x << "," << e.y;
                }
                Pixel want = {};
                if (e.space) {
                    want = devicePixel(mode, *e.space, e.color);
                } else if (withPaper && !subtractive) {
                    want = {255, 255, 255};
                }
                if (mode == dadazuModeXBGR8) {
                    want[3] = 255;
                }
                if (mode == dadazuModeMono8 || mode == dadazuModeMono1) {
                    want = {want[0]};
                }
                // Mono1 is halftoned: only black and white are certain.
                if (mode != dadazuModeMono1 || want[0] == 0 || want[0] == 255) {
                    EXPECT_EQ(p, want) << e.x << "," << e.y;
                }
            }
        }
    }
}

// A page drawn in horizontal and vertical slices gives, slice by slice, the pixels of the whole page. A slice
// moves the device origin by whole pixels, which changes the rounding of device coordinates: where an edge runs
// exactly through sub-sample centres (the end cap of a line whose slope is 2, say) the last bit may fall the
// other way and one of the pixel's 16 sub-samples flips. So a few pixels (at most 0.05 % of a slice) may differ
// by one sub-sample's share of coverage (24 levels at the most) — and in Mono1 by a halftone dot; a slice in
// the wrong place or drawn with the wrong clip differs in thousands.
TEST_F(PagesTest, SlicesEqualTheWholePage)
{
    struct Case
    {
        const char *file;
        int page;
        double dpi; // pages of a whole number of pixels: a partial last column is drawn by the page box alone
    };
    const Case cases[] = {
        {"cairo-shapes.pdf", 1, 150}, {"grid.pdf", 4, 72}, {"reportlab-shapes.pdf", 1, 144}, {"cairo-map.pdf", 1, 72}};
    for (const Case &c : cases) {
        PDFDoc doc(std::make_unique<GooString>(renderFixture(c.file)));
        ASSERT_TRUE(doc.isOk()) << c.file;
        for (DadazuColorMode mode : {dadazuModeRGB8, dadazuModeCMYK8, dadazuModeMono1}) {
            SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(mode));
            const unsigned char paper[8] = {};
            DadazuOutputDev dev(mode, 1, paper);
            const std::unique_ptr<DadazuBitmap> whole = renderPage(doc, dev, c.page, c.dpi);
            const int w = whole->getWidth(), h = whole->getHeight();
            // Slice edges on multiples of 4 keep the 4 × 4 halftone screen of Mono1 in phase.
            const int hx = w / 8 * 4, hy = h / 8 * 4;
            const std::array<int, 4> slices[] = {
                {0, 0, w, hy}, {0, hy, w, h - hy}, {0, 0, hx, h}, {hx, 0, w - hx, h}, {hx, hy, 40, 24}};
            for (const auto &s : slices) {
                const std::unique_ptr<DadazuBitmap> part = renderPage(doc, dev, c.page, c.dpi, s[0], s[1], s[2], s[3]);
                ASSERT_EQ(part->getWidth(), s[2]);
                ASSERT_EQ(part->getHeight(), s[3]);
                int differing = 0, worst = 0;
                for (int y = 0; y < s[3]; ++y) {
                    for (int x = 0; x < s[2]; ++x) {
                        const Pixel a = pixelAt(*part, x, y), b = pixelAt(*whole, s[0] + x, s[1] + y);
                        differing += a != b;
                        for (int i = 0; i < 8; ++i) {
                            worst = std::max(worst, std::abs(a[i] - b[i]));
                        }
                    }
                }
                const std::string where = "slice " + std::to_string(s[0]) + "," + std::to_string(s[1]) + " " +
                                          std::to_string(s[2]) + " x " + std::to_string(s[3]) + ": " +
                                          std::to_string(differing) + " pixels differ";
                EXPECT_LE(differing, s[2] * s[3] / 2000) << where;
                if (mode != dadazuModeMono1) {
                    EXPECT_LE(worst, 24) << where;
                }
            }
        }
    }
}

// Pixels and alpha of two bitmaps, byte for byte over each row's pixels (the row padding is never written).
bool sameBitmaps(const DadazuBitmap &a, const DadazuBitmap &b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() || a.getMode() != b.getMode() ||
        !a.getAlphaPtr() != !b.getAlphaPtr()) {
        return false;
    }
    const int bits = a.getMode() == dadazuModeMono1 ? 1 : 8 * dadazuBytesPerPixel(a.getMode());
    const size_t rowBytes = (static_cast<size_t>(a.getWidth()) * bits + 7) / 8;
    for (int y = 0; y < a.getHeight(); ++y) {
        const size_t offset = static_cast<size_t>(y) * a.getRowSize();
        if (!std::equal(a.getDataPtr() + offset, a.getDataPtr() + offset + rowBytes, b.getDataPtr() + offset)) {
            return false;
        }
    }
    const size_t alphaBytes = a.getAlphaPtr() ? static_cast<size_t>(a.getWidth()) * a.getHeight() : 0;
    return std::equal(a.getAlphaPtr(), a.getAlphaPtr() + alphaBytes, b.getAlphaPtr());
}

// One device renders every page of a file twice over, in every mode: nothing a page draws (tiles and cached
// Type 3 glyphs whose groups end, in the gray tiles of one-bit pages too) may change the device for the pages
// after it. tile-group.pdf (tests/data/raster/faults) once left one-bit devices drawing in 8-bit gray.
TEST_F(PagesTest, PagesRenderedTwiceOnOneDeviceComeOutTheSame)
{
    const std::string files[] = {testsupport::dataPath("raster/faults/tile-group.pdf"),
                                 testsupport::dataPath("raster/transparency/groups.pdf"),
                                 testsupport::dataPath("raster/text/cairo-type3.pdf"),
                                 testsupport::dataPath("raster/tiling/uncolored.pdf")};
    for (const std::string &file : files) {
        PDFDoc doc(std::make_unique<GooString>(file));
        ASSERT_TRUE(doc.isOk()) << file;
        const int pages = std::min(doc.getNumPages(), 2);
        for (int m = 0; m < dadazuColorModeCount; ++m) {
            const auto mode = static_cast<DadazuColorMode>(m);
            SCOPED_TRACE(file + " mode " + std::to_string(m));
            testsupport::ErrorCapture errors;
            const unsigned char paper[8] = {0xff, 0xff, 0xff};
            const unsigned char *paperColor = mode == dadazuModeCMYK8 || mode == dadazuModeDeviceN8 ? nullptr : paper;
            DadazuOutputDev dev(mode, 4, paperColor);
            std::vector<std::unique_ptr<DadazuBitmap>> first, second;
            for (int page = 1; page <= pages; ++page) {
                first.push_back(renderPage(doc, dev, page, 72));
            }
            for (int page = 1; page <= pages; ++page) {
                second.push_back(renderPage(doc, dev, page, 72));
            }
            for (int page = 1; page <= pages; ++page) {
                DadazuOutputDev fresh(mode, 4, paperColor);
                const std::unique_ptr<DadazuBitmap> alone = renderPage(doc, fresh, page, 72);
                const DadazuBitmap &once = *first[static_cast<size_t>(page) - 1];
                EXPECT_EQ(once.getMode(), mode) << "page " << page;
                EXPECT_TRUE(sameBitmaps(once, *second[static_cast<size_t>(page) - 1])) << "page " << page;
                EXPECT_TRUE(sameBitmaps(once, *alone)) << "page " << page;
            }
            for (const testsupport::ErrorRecord &r : errors.records()) {
                EXPECT_NE(r.category, errInternal) << r.message;
            }
        }
    }
}

// Pixels that differ from the paper: darker than half in a colour channel of the additive modes (the X byte of
// XBGR aside), more than half in any channel of the subtractive ones, whose paper is 0.
int inkOf(const DadazuBitmap &bitmap)
{
    const DadazuColorMode mode = bitmap.getMode();
    const bool subtractive = mode == dadazuModeCMYK8 || mode == dadazuModeDeviceN8;
    const int first = mode == dadazuModeXBGR8 ? 1 : 0;
    const int comps = mode == dadazuModeMono1 ? 1 : mode == dadazuModeDeviceN8 ? 8 : dadazuBytesPerPixel(mode);
    int ink = 0;
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        for (int x = 0; x < bitmap.getWidth(); ++x) {
            const Pixel p = pixelAt(bitmap, x, y);
            bool marked = false;
            for (int i = first; i < comps; ++i) {
                marked = marked || (subtractive ? p[static_cast<size_t>(i)] >= 128 : p[static_cast<size_t>(i)] < 128);
            }
            ink += marked;
        }
    }
    return ink;
}

// The fault fixtures of tests/data/raster/faults in every mode. A text clip of glyphs without outlines once let
// the page-sized fill behind it through; a JPEG 2000 codestream declaring 48 x 99,418,144 pixels was decoded
// before its size was checked. A Type 3 glyph filling with a tiling pattern whose cells show text once built
// the cells' fonts again for every cell: here a Font dictionary entry that is no dictionary reports each build,
// and 144 cells report once.
TEST_F(PagesTest, FaultFixturesInEveryMode)
{
    const std::string cellPage = testsupport::buildPagesPdf(
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 80 80] /Resources << /Font << /T3 5 0 R >> >> "
         "/Contents 4 0 R >>"},
        "",
        {testsupport::PdfBuilder::stream("", "BT /T3 1 Tf 10 10 Td (a) Tj ET"),
         "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 60 60] /FontMatrix [1 0 0 1 0 0] /CharProcs << /a 6 0 R >> "
         "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [70] "
         "/Resources << /Pattern << /P 7 0 R >> >> >>",
         testsupport::PdfBuilder::stream("", "70 0 d0 /Pattern cs /P scn 0 0 60 60 re f"),
         testsupport::PdfBuilder::stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 "
                                         "/YStep 5 /Resources << /Font << /F1 8 0 R /Bad 9 0 R >> >>",
                                         "BT /F1 6 Tf 0 0 Td (x) Tj ET"),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "7"});
    struct Case
    {
        std::string name;
        std::unique_ptr<PDFDoc> doc;
        bool ink;
        std::string message;
        int reports;
    };
    Case cases[] = {
        {"text-clip-broken.pdf",
         std::make_unique<PDFDoc>(std::make_unique<GooString>(testsupport::dataPath("raster/faults/text-clip-broken.pdf"))),
         false, "", 0},
        {"jpx-tall.pdf",
         std::make_unique<PDFDoc>(std::make_unique<GooString>(testsupport::dataPath("raster/faults/jpx-tall.pdf"))),
         false, "JPX image is too large (48 x 99418144)", 1},
        {"pattern cells showing text in a Type 3 glyph", testsupport::openPdf(cellPage), true,
         "font resource is not a dictionary", 1},
    };
    for (Case &c : cases) {
        ASSERT_TRUE(c.doc && c.doc->isOk()) << c.name;
        for (int m = 0; m < dadazuColorModeCount; ++m) {
            const auto mode = static_cast<DadazuColorMode>(m);
            SCOPED_TRACE(c.name + " mode " + std::to_string(m));
            testsupport::ErrorCapture errors;
            const unsigned char paper[8] = {0xff, 0xff, 0xff};
            const bool subtractive = mode == dadazuModeCMYK8 || mode == dadazuModeDeviceN8;
            DadazuOutputDev dev(mode, 4, subtractive ? nullptr : paper);
            const std::unique_ptr<DadazuBitmap> page = renderPage(*c.doc, dev, 1, 72);
            ASSERT_TRUE(page);
            const int ink = inkOf(*page);
            EXPECT_EQ(ink > 0, c.ink) << ink;
            if (!c.message.empty()) {
                EXPECT_EQ(errors.count(c.message), c.reports);
            }
        }
    }
}

// A coloured pattern's cell starts in DeviceGray black whatever the page painted with before, also when the
// device draws the cell into a tile of its own (whole-pixel cells blitted, and cells drawn as one image): the
// tile's rasteriser once kept its colour 0, which is no ink on CMYK and DeviceN pages.
TEST_F(PagesTest, ColouredPatternCellsStartInBlack)
{
    for (const char *step : {"20", "20.5"}) {
        const std::unique_ptr<PDFDoc> doc = testsupport::openPdf(testsupport::buildPagesPdf(
            {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 80 80] /Resources << /Pattern << /P 5 0 R >> >> "
             "/Contents 4 0 R >>"},
            "",
            {testsupport::PdfBuilder::stream("", "1 0 0 rg 0 0 1 1 re f /Pattern cs /P scn 10 10 60 60 re f"),
             testsupport::PdfBuilder::stream(std::string("/PatternType 1 /PaintType 1 /TilingType 1 /Resources << >> "
                                                         "/BBox [0 0 20 20] /XStep ") +
                                                 step + " /YStep " + step,
                                             "0 0 10 10 re f")}));
        ASSERT_TRUE(doc && doc->isOk());
        const GfxDeviceGrayColorSpace gray;
        GfxColor black = {};
        for (int m = 0; m < dadazuColorModeCount; ++m) {
            const auto mode = static_cast<DadazuColorMode>(m);
            SCOPED_TRACE(std::string("step ") + step + " mode " + std::to_string(m));
            const unsigned char paper[8] = {0xff, 0xff, 0xff};
            const bool subtractive = mode == dadazuModeCMYK8 || mode == dadazuModeDeviceN8;
            DadazuOutputDev dev(mode, 4, subtractive ? nullptr : paper);
            const std::unique_ptr<DadazuBitmap> page = renderPage(*doc, dev, 1, 72);
            // Black in the mode's canonical order; DeviceN8 as CMYK8 with its spot channels empty.
            Pixel want = devicePixel(subtractive ? dadazuModeCMYK8 : mode, gray, black);
            if (mode == dadazuModeXBGR8) {
                want[3] = 255;
            }
            EXPECT_EQ(pixelAt(*page, 25, 55), want);
        }
    }
}

// A sample of what tools/check-render-twice.sh does for every page of the Debian documentation PDFs: the
// harness renders the pages twice over on one device, in colour and in one-bit mode, and finds them the same.
TEST_F(PagesTest, DocumentationPagesRenderedTwiceComeOutTheSame)
{
    const std::string files[] = {"/usr/share/doc/asymptote/CAD.pdf", "/usr/share/doc/octave/refcard-a4.pdf"};
    for (const std::string &file : files) {
        if (!std::filesystem::exists(file)) {
            GTEST_SKIP() << "the Debian documentation PDFs are not installed (tools/bootstrap installs them)";
        }
        for (const char *mode : {"rgb8", "mono1"}) {
            int status = -1;
            const std::string output = testsupport::runCommand(
                std::string(CORVANE_RENDER_TOOL) + " --twice -r 50 -m " + mode + " " + file + " 2>/dev/null", &status);
            EXPECT_EQ(status, 0) << file << " " << mode << ": " << output;
            EXPECT_EQ(output.rfind("0 of ", 0), 0u) << file << " " << mode << ": " << output;
        }
    }
}

// The harness writes PBM, PGM and PPM by mode (CMYK as RGB), PNG on request, and the alpha plane beside the
// page when it keeps alpha.
TEST_F(PagesTest, RenderHarnessWritesEveryMode)
{
    testsupport::TempDir dir;
    const std::string pdf = dir.write("page.pdf", onePagePdf("1 0 0 rg 0 0 10 20 re f", 20, 20));
    struct Case
    {
        std::string options;
        std::string file;
        std::string magic;
    };
    const Case cases[] = {
        {"-m mono1", "out-1.pbm", "P4\n20 20\n"},
        {"-m mono8", "out-1.pgm", "P5\n20 20\n255\n"},
        {"-m rgb8", "out-1.ppm", "P6\n20 20\n255\n"},
        {"-m bgr8 -r 144", "out-1.ppm", "P6\n40 40\n255\n"},
        {"-m xbgr8", "out-1.ppm", "P6\n20 20\n255\n"},
        {"-m cmyk8", "out-1.ppm", "P6\n20 20\n255\n"},
        {"-m devicen8", "out-1.ppm", "P6\n20 20\n255\n"},
        {"-F png", "out-1.png", "\x89PNG"},
        {"--alpha", "out-1.ppm-alpha.pgm", "P5\n20 20\n255\n"},
    };
    for (const Case &c : cases) {
        const std::string pattern = dir.path() + "/out-%d" + c.file.substr(c.file.find('.'), 4);
        int status = -1;
        const std::string output = testsupport::runCommand(
            std::string(CORVANE_RENDER_TOOL) + " " + c.options + " -o " + pattern + " " + pdf + " 2>&1", &status);
        EXPECT_EQ(status, 0) << c.options << ": " << output;
        const std::string written = testsupport::readFile(dir.path() + "/" + c.file);
        EXPECT_EQ(written.substr(0, c.magic.size()), c.magic) << c.options;
        std::remove((dir.path() + "/" + c.file).c_str());
    }
    int status = -1;
    testsupport::runCommand(std::string(CORVANE_RENDER_TOOL) + " -m rgb9 " + pdf + " 2>&1", &status);
    EXPECT_EQ(status, 1);
    testsupport::runCommand(std::string(CORVANE_RENDER_TOOL) + " " + dir.path() + "/missing.pdf 2>&1", &status);
    EXPECT_EQ(status, 2);
}

// The vector fixtures against mutool draw at the same resolution; the figures of every page are printed.
//
// Pages of lines one pixel wide or less keep a larger share of outliers, by design of our rasteriser rather
// than by fault: zero-width lines are drawn as solid one-pixel lines where mutool draws a faint anti-aliased
// line; an anti-aliased span covers every sub-sample it touches, so lines below a pixel come out up to a
// third darker than their area; and stroke adjustment, always on, snaps thin axis-aligned lines to whole
// pixels. Those pages have bounds of their own a little above today's figures, to catch regressions.
TEST_F(PagesTest, VectorFixturesMatchMutool)
{
    if (!testsupport::haveTool("mutool")) {
        GTEST_SKIP() << "mutool is not installed (tools/bootstrap installs it)";
    }
    struct Case
    {
        const char *file;
        int dpi;
        std::vector<double> maxPercent; // per page
    };
    const Case cases[] = {
        // Line widths 0, 0.5, 1 and 10 pixels at 72 dpi, one page each.
        {"grid.pdf", 72, {2.5, 1.0, 0.35, 0.1}}, {"grid.pdf", 150, {1.2, 0.1, 0.1, 0.1}},
        {"reportlab-shapes.pdf", 72, {0.35}}, // outlines of half a pixel
        {"reportlab-shapes.pdf", 150, {0.1}},    {"cairo-shapes.pdf", 72, {0.1}},
        {"cairo-shapes.pdf", 150, {0.1}},        {"cairo-chart.pdf", 72, {1.3}}, // a grid of half-pixel lines
        {"cairo-chart.pdf", 150, {0.1}},         {"cairo-map.pdf", 72, {0.5}},   // outlines of 0.6 pixels
        {"cairo-map.pdf", 150, {0.1}},
    };
    for (const Case &c : cases) {
        testsupport::TempDir dir;
        const std::string dpi = std::to_string(c.dpi);
        int status = -1;
        const std::string rendered =
            testsupport::runCommand(std::string(CORVANE_RENDER_TOOL) + " -r " + dpi + " -o " + dir.path() +
                                        "/ours-%d.ppm " + renderFixture(c.file) + " 2>&1",
                                    &status);
        ASSERT_EQ(status, 0) << rendered;
        std::string ours;
        for (size_t p = 1; p <= c.maxPercent.size(); ++p) {
            ours += " " + dir.path() + "/ours-" + std::to_string(p) + ".ppm";
        }
        const std::string json = testsupport::runCommand(
            std::string(testsupport::systemPython()) + " " CORVANE_SOURCE_DIR "/tools/compare-render.py --json --pdf " +
                renderFixture(c.file) + " --dpi " + dpi + " --heat-map-dir " + dir.path() + ours + " 2>&1",
            &status);
        ASSERT_NE(status, 2) << json;
        const std::regex page(
            R"re("page": (\d+),[^}]*?"outlier_percent": ([-0-9.e+]+),\s*"psnr": ([-0-9.e+]+|null))re");
        size_t seen = 0;
        for (std::sregex_iterator it(json.begin(), json.end(), page), end; it != end; ++it, ++seen) {
            const int number = std::stoi((*it)[1]);
            const double percent = std::stod((*it)[2]);
            std::cout << c.file << " page " << number << " at " << dpi << " dpi: " << percent << " % outliers, PSNR "
                      << (*it)[3] << " dB\n";
            ASSERT_GE(number, 1);
            ASSERT_LE(static_cast<size_t>(number), c.maxPercent.size());
            EXPECT_LE(percent, c.maxPercent[static_cast<size_t>(number) - 1])
                << c.file << " page " << number << " at " << dpi << " dpi";
        }
        EXPECT_EQ(seen, c.maxPercent.size()) << json;
    }
}

} // namespace
