// Text through the raster device: pages of text against mutool draw (the fixtures of tests/data/raster/text, made
// by make_text_fixtures.py there with cairo and reportlab, and pages of the R manuals that TeX set in Type 1
// fonts), the render modes with the text clip, font selection with its substitutes, and the text filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/GooString.h"
#include "document/PDFDoc.h"
#include "document/PageAttrs.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalParams.h"
#include "graphics/GfxState.h"
#include "objects/Object.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuFont.h"
#include "raster/DadazuOutputDev.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderComparison.h"
#include "tests/support/TestSupport.h"

namespace {

class TextTest : public ::testing::Test
{
protected:
    GlobalParamsIniter initer{nullptr};
};

std::unique_ptr<DadazuBitmap> renderPage(PDFDoc &doc, DadazuOutputDev &dev, double dpi)
{
    dev.startDoc(&doc);
    doc.displayPage(&dev, 1, dpi, dpi, 0, false, true, false);
    return dev.takeBitmap();
}

std::unique_ptr<DadazuBitmap> renderContent(const std::string &content, const std::string &resources, int width,
                                            int height, const std::vector<std::string> &extra = {})
{
    std::vector<std::string> objects = {testsupport::PdfBuilder::stream("", content)};
    objects.insert(objects.end(), extra.begin(), extra.end());
    const std::unique_ptr<PDFDoc> doc = testsupport::openPdf(
        testsupport::buildPagesPdf({"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
                                    std::to_string(height) + "] /Resources " + resources + " /Contents 4 0 R >>"},
                                   "", objects));
    EXPECT_TRUE(doc && doc->isOk());
    const unsigned char white[8] = {255, 255, 255};
    DadazuOutputDev dev(dadazuModeRGB8, 1, white);
    return renderPage(*doc, dev, 72);
}

// Pixels of a rectangle (device pixels, top-down, x1 and y1 excluded) darker than 128 in any channel.
int inkIn(const DadazuBitmap &bitmap, int x0, int y0, int x1, int y1)
{
    int ink = 0;
    for (int y = std::max(0, y0); y < std::min(y1, bitmap.getHeight()); ++y) {
        for (int x = std::max(0, x0); x < std::min(x1, bitmap.getWidth()); ++x) {
            unsigned char p[8];
            bitmap.getPixel(x, y, p);
            ink += p[0] < 128 || p[1] < 128 || p[2] < 128;
        }
    }
    return ink;
}

int inkOf(const DadazuBitmap &bitmap)
{
    return inkIn(bitmap, 0, 0, bitmap.getWidth(), bitmap.getHeight());
}

// The pages against mutool draw; at most 0.5 % of a page's pixels may lie outside the envelope of mutool's. The
// figures of every page are printed. The outliers that remain sit on vertical stems, where our glyphs are placed
// to a quarter pixel and mutool's to a finer fraction.
TEST_F(TextTest, TextPagesMatchMutool)
{
    if (!testsupport::haveTool("mutool")) {
        GTEST_SKIP() << "mutool is not installed (tools/bootstrap installs it)";
    }
    const std::string manuals = "/usr/share/doc/r-doc-pdf/manual/";
    struct Case
    {
        std::string file;
        std::vector<int> pages;
    };
    // Pages of the manuals without images, forms or shadings (mutool trace shows none).
    const Case cases[] = {
        {testsupport::dataPath("raster/text/cairo-text.pdf"), {1}},
        {testsupport::dataPath("raster/text/cairo-type3.pdf"), {1}},
        {testsupport::dataPath("raster/text/reportlab-text.pdf"), {1}},
        {testsupport::dataPath("raster/text/render-modes.pdf"), {1}},
        {manuals + "R-intro.pdf", {1, 5, 11, 20, 37}},
        {manuals + "R-exts.pdf", {13, 25, 39}},
    };
    for (const Case &c : cases) {
        if (!std::filesystem::exists(c.file)) {
            std::cout << c.file << " is missing (tools/bootstrap installs r-doc-pdf)\n";
            continue;
        }
        for (int dpi : {72, 150}) {
            std::string failure;
            const std::vector<testsupport::PageComparison> figures =
                testsupport::compareWithMutool(CORVANE_RENDER_TOOL, c.file, dpi, c.pages, &failure);
            ASSERT_FALSE(figures.empty()) << failure;
            for (const testsupport::PageComparison &f : figures) {
                std::cout << c.file << " page " << f.page << " at " << dpi << " dpi: " << f.outlierPercent
                          << " % outliers, PSNR " << f.psnr << " dB\n";
                EXPECT_LE(f.outlierPercent, 0.5) << c.file << " page " << f.page << " at " << dpi << " dpi";
            }
        }
    }
}

// Rows of 24-point Helvetica-Bold "HH" in one render mode each; modes 4 to 7 then paint a bar across the row
// through the text clip, which holds only once the text object has ended.
TEST_F(TextTest, RenderModesAndTheTextClip)
{
    const std::string font = "<< /Font << /F1 5 0 R >> >>";
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>";
    struct Case
    {
        int mode;
        bool glyphInk;    // the glyphs show before the bar
        bool clipsTheBar; // the bar shows only inside the glyphs
    };
    const Case cases[] = {{0, true, false}, {1, true, false}, {2, true, false}, {3, false, false},
                          {4, true, true},  {5, true, true},  {6, true, true},  {7, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        const std::string text = "0 g 0 G BT /F1 24 Tf " + std::to_string(c.mode) + " Tr 10 10 Td (HH) Tj ET\n";
        const std::unique_ptr<DadazuBitmap> glyphs = renderContent(text, font, 100, 40, {helvetica});
        // The bar covers the glyphs and the gap right of them.
        const std::unique_ptr<DadazuBitmap> barred =
            renderContent(text + "0 0 1 rg 0 0 100 40 re f", font, 100, 40, {helvetica});
        EXPECT_EQ(inkOf(*glyphs) > 50, c.glyphInk) << inkOf(*glyphs);
        const int inGap = inkIn(*barred, 60, 0, 100, 40);
        EXPECT_EQ(inGap == 0, c.clipsTheBar) << inGap;
        if (c.clipsTheBar) {
            EXPECT_GT(inkOf(*barred), 100);
        }
    }
}

// Outlines of several strings in clip mode are gathered until ET: a fill after ET shows through all of them,
// while one inside the text object is not clipped yet.
TEST_F(TextTest, TextClipGathersUntilTheTextObjectEnds)
{
    const std::string font = "<< /Font << /F1 5 0 R >> >>";
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>";
    const std::unique_ptr<DadazuBitmap> after = renderContent(
        "BT /F1 24 Tf 7 Tr 5 10 Td (H) Tj 60 0 Td (H) Tj ET 0 g 0 0 100 40 re f", font, 100, 40, {helvetica});
    EXPECT_GT(inkIn(*after, 0, 0, 30, 40), 50);
    EXPECT_GT(inkIn(*after, 60, 0, 90, 40), 50);
    EXPECT_EQ(inkIn(*after, 35, 0, 60, 40), 0);
    const std::unique_ptr<DadazuBitmap> inside =
        renderContent("BT /F1 24 Tf 7 Tr 5 10 Td (H) Tj 0 g 0 0 100 40 re f ET", font, 100, 40, {helvetica});
    EXPECT_GT(inkIn(*inside, 35, 0, 60, 40), 100);
}

// A text clip is the union of the glyphs' outlines: glyphs that give none (a TrueType composite of a glyph that
// is not there, in tests/data/raster/faults/text-clip-broken.pdf; text too large to draw) clip away the whole
// fill that follows, and a glyph with an outline beside them keeps only its own shape.
TEST_F(TextTest, GlyphsWithoutOutlinesClipEverything)
{
    {
        PDFDoc doc(std::make_unique<GooString>(testsupport::dataPath("raster/faults/text-clip-broken.pdf")));
        ASSERT_TRUE(doc.isOk());
        const unsigned char white[8] = {255, 255, 255};
        DadazuOutputDev dev(dadazuModeRGB8, 1, white);
        EXPECT_EQ(inkOf(*renderPage(doc, dev, 72)), 0);
    }
    const std::string fonts = "<< /Font << /F1 5 0 R >> >>";
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>";
    const std::unique_ptr<DadazuBitmap> huge =
        renderContent("BT /F1 1500 Tf 7 Tr 0 0 Td (H) Tj ET 0 g 0 0 100 40 re f", fonts, 100, 40, {helvetica});
    EXPECT_EQ(inkOf(*huge), 0);
    const std::unique_ptr<DadazuBitmap> beside = renderContent(
        "BT /F1 1500 Tf 7 Tr 0 0 Td (H) Tj /F1 24 Tf 5 10 Td (H) Tj ET 0 g 0 0 100 40 re f", fonts, 100, 40,
        {helvetica});
    EXPECT_GT(inkIn(*beside, 0, 0, 30, 40), 50);
    EXPECT_EQ(inkIn(*beside, 35, 0, 100, 40), 0);
}

// Outlines a page gathered in a text object it never ended belong to that page: the next page's first text
// object does not clip to them.
TEST_F(TextTest, TextClipOfAnUnendedTextObjectStaysOnItsPage)
{
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 40] /Resources << /Font << /F1 7 0 R "
                             ">> >> /Contents ";
    const std::unique_ptr<PDFDoc> doc = testsupport::openPdf(
        testsupport::buildPagesPdf({page + "5 0 R >>", page + "6 0 R >>"}, "",
                                   {testsupport::PdfBuilder::stream("", "BT /F1 24 Tf 7 Tr 5 10 Td (H) Tj"),
                                    testsupport::PdfBuilder::stream("", "BT ET 0 g 0 0 100 40 re f"),
                                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"}));
    ASSERT_TRUE(doc && doc->isOk());
    const unsigned char white[8] = {255, 255, 255};
    DadazuOutputDev dev(dadazuModeRGB8, 1, white);
    dev.startDoc(doc.get());
    doc->displayPage(&dev, 1, 72, 72, 0, false, true, false);
    doc->displayPage(&dev, 2, 72, 72, 0, false, true, false);
    const std::unique_ptr<DadazuBitmap> second = dev.takeBitmap();
    EXPECT_EQ(inkOf(*second), 100 * 40);
}

// A font whose size on the page exceeds ten times the sum of the resolutions is not drawn; one just below is.
TEST_F(TextTest, HugeFontIsSkipped)
{
    const std::string font = "<< /Font << /F1 5 0 R >> >>";
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    // 10 × (72 + 72) = 1440 at 72 dpi.
    const std::unique_ptr<DadazuBitmap> big =
        renderContent("BT /F1 1400 Tf -100 -100 Td (l) Tj ET", font, 60, 60, {helvetica});
    EXPECT_GT(inkOf(*big), 100);
    const std::unique_ptr<DadazuBitmap> huge =
        renderContent("BT /F1 1500 Tf -100 -100 Td (l) Tj ET", font, 60, 60, {helvetica});
    EXPECT_EQ(inkOf(*huge), 0);
}

//------------------------------------------------------------------------
// Font selection, driven glyph by glyph
//------------------------------------------------------------------------

// A device drawing one font on a 100 × 40 page at 72 dpi.
struct GlyphBench
{
    explicit GlyphBench(const std::string &fontDict, const std::vector<std::string> &extra = {})
    {
        for (const std::string &body : extra) {
            pdf.add(body);
        }
        fontNum = pdf.add(fontDict);
        const Object dict = pdf.fetch(fontNum);
        font = GfxFont::makeFont(pdf.xref(), "F1", Ref{fontNum, 0}, dict.getDictPtr());
        const PDFRectangle box(0, 0, 100, 40);
        state = std::make_unique<GfxState>(72, 72, &box, 0, true);
        state->setFont(font, 24);
    }

    // The bitmap of a fresh device after drawing the codes from (5, 10).
    std::unique_ptr<DadazuBitmap> draw(DadazuOutputDev &dev, const std::string &codes)
    {
        dev.startDoc(nullptr);
        dev.startPage(1, state.get(), pdf.xref());
        dev.updateAll(state.get());
        double x = 5;
        for (unsigned char code : codes) {
            dev.drawChar(state.get(), x, 10, 0, 0, 0, 0, code, 1, nullptr, 0);
            x += 24 * font->getWidth(code);
        }
        dev.endPage();
        return dev.takeBitmap();
    }

    testsupport::PdfBuilder pdf;
    int fontNum = 0;
    std::shared_ptr<GfxFont> font;
    std::unique_ptr<GfxState> state;
};

std::unique_ptr<DadazuOutputDev> whiteDevice()
{
    const unsigned char white[8] = {255, 255, 255};
    return std::make_unique<DadazuOutputDev>(dadazuModeRGB8, 1, white);
}

bool samePixels(const DadazuBitmap &a, const DadazuBitmap &b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) {
        return false;
    }
    for (int y = 0; y < a.getHeight(); ++y) {
        for (int x = 0; x < a.getWidth(); ++x) {
            unsigned char p[8] = {}, q[8] = {};
            a.getPixel(x, y, p);
            b.getPixel(x, y, q);
            if (!std::equal(p, p + 3, q)) {
                return false;
            }
        }
    }
    return true;
}

// An embedded program that does not load is replaced by the substitute, which draws what the font without an
// embedded program draws. The broken program is remembered by the device alone: the shared font still counts as
// embedded, and another device tries the program again.
TEST_F(TextTest, BrokenEmbeddedProgramIsReplacedBySubstitute)
{
    GlyphBench plain("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const std::unique_ptr<DadazuBitmap> expected = plain.draw(*whiteDevice(), "Hm");
    ASSERT_GT(inkOf(*expected), 50);

    GlyphBench broken("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 2 0 R >>",
                      {testsupport::PdfBuilder::stream("/Length1 20 /Length2 0 /Length3 0", "%!PS-AdobeFont-1.0 junk"),
                       "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontFile 1 0 R >>"});
    ASSERT_TRUE(broken.font->hasEmbeddedFont());
    for (int device = 0; device < 2; ++device) {
        SCOPED_TRACE("device " + std::to_string(device));
        testsupport::ErrorCapture errors;
        const std::unique_ptr<DadazuOutputDev> dev = whiteDevice();
        const std::unique_ptr<DadazuBitmap> drawn = broken.draw(*dev, "Hm");
        EXPECT_TRUE(samePixels(*drawn, *expected));
        EXPECT_EQ(
            std::count(errors.messages().begin(), errors.messages().end(), "Couldn't create a font for 'Helvetica'"),
            1);
        EXPECT_TRUE(broken.font->hasEmbeddedFont());
        // The same device selects the font again from the substitute, without another message.
        dev->updateFont(broken.state.get());
        EXPECT_NE(dev->getCurrentFont(broken.state.get()), nullptr);
        EXPECT_EQ(
            std::count(errors.messages().begin(), errors.messages().end(), "Couldn't create a font for 'Helvetica'"),
            1);
    }
}

// A substitute is narrowed to the PDF's width of "m" when that is less than 90 % of the substitute's own, the
// font is not symbolic and code 0 is narrower still.
TEST_F(TextTest, SubstituteIsNarrowedToThePdfWidths)
{
    struct Case
    {
        const char *name;
        int widthOfM;
        int widthOf0;
        int flags; // -1: no font descriptor
        bool narrowed;
    };
    const Case cases[] = {
        {"narrower m", 500, 0, -1, true},
        {"m at the substitute's width", 833, 0, -1, false},
        {"symbolic", 500, 0, 4, false},
        {"code 0 wider than m", 500, 600, -1, false},
        {"non-symbolic descriptor", 500, 0, 32, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string widths = std::to_string(c.widthOf0);
        for (int code = 1; code < 109; ++code) {
            widths += " 500";
        }
        widths += " " + std::to_string(c.widthOfM);
        const std::string descriptor = c.flags < 0 ? "" : " /FontDescriptor 1 0 R";
        const std::vector<std::string> extra = {
            "<< /Type /FontDescriptor /FontName /Helvetica /Flags " + std::to_string(std::max(c.flags, 0)) +
            " /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 >>"};
        GlyphBench bench("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 0 /LastChar 109 /Widths [" +
                             widths + "] /Encoding /WinAnsiEncoding" + descriptor + " >>",
                         extra);
        const std::unique_ptr<DadazuOutputDev> dev = whiteDevice();
        bench.draw(*dev, "m");
        DadazuFont *font = dev->getCurrentFont(bench.state.get());
        ASSERT_NE(font, nullptr);
        const double scale = font->getTextMatrix()[0] / 24;
        if (c.narrowed) {
            // Nimbus Sans draws "m" 833 units wide.
            EXPECT_NEAR(scale, 500.0 / 833, 0.01);
        } else {
            EXPECT_DOUBLE_EQ(scale, 1);
        }
    }
}

// Upright horizontal text and other text can each be left out.
TEST_F(TextTest, TextFilters)
{
    struct Case
    {
        bool skipHorizontal, skipRotated;
        double angle; // of the text matrix, degrees
        bool drawn;
    };
    const Case cases[] = {{false, false, 0, true},
                          {true, false, 0, false},
                          {false, true, 0, true},
                          {true, false, 90, true},
                          {false, true, 90, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.skipHorizontal) + std::to_string(c.skipRotated) + " " + std::to_string(c.angle));
        GlyphBench bench("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        const double r = c.angle * 3.14159265358979 / 180;
        bench.state->setTextMat(std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0);
        const std::unique_ptr<DadazuOutputDev> dev = whiteDevice();
        dev->setSkipHorizontalText(c.skipHorizontal);
        dev->setSkipRotatedText(c.skipRotated);
        const std::unique_ptr<DadazuBitmap> drawn = bench.draw(*dev, "HH");
        EXPECT_EQ(inkOf(*drawn) > 20, c.drawn);
    }
}

// Without a program anywhere (a composite font that embeds none, whose collection has no file here) nothing is
// drawn and the font is reported once.
TEST_F(TextTest, FontWithoutProgramIsReported)
{
    GlyphBench bench("<< /Type /Font /Subtype /Type0 /BaseFont /NoSuchFont /Encoding /Identity-H /DescendantFonts "
                     "[<< /Type /Font /Subtype /CIDFontType2 /BaseFont /NoSuchFont /CIDSystemInfo << /Registry "
                     "(Adobe) /Ordering (Identity) /Supplement 0 >> >>] >>");
    ASSERT_TRUE(bench.font && bench.font->isOk());
    testsupport::ErrorCapture errors;
    const std::unique_ptr<DadazuBitmap> drawn = bench.draw(*whiteDevice(), "AB");
    EXPECT_EQ(inkOf(*drawn), 0);
    EXPECT_EQ(std::count(errors.messages().begin(), errors.messages().end(), "Couldn't find a font for 'NoSuchFont'"),
              1);
}

} // namespace
