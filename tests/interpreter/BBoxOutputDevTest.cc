#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "interpreter/BBoxOutputDev.h"
#include "interpreter/Gfx.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::PdfBuilder;

// Fonts: F a simple font whose a is 500 units wide, with an ascent of 800 and a descent of 200; T3 a Type 3 font
// whose a is 500 units wide in a glyph space of 1/1000 across and 1/500 up; V a vertical composite font with
// the font box [-100 -300 900 700], V0 the same with an empty font box.
std::string resources()
{
    const std::string descriptor = "/FontDescriptor << /Type /FontDescriptor /FontName /Test /Flags 32 /Ascent 800 "
                                   "/Descent -200 /FontBBox [-100 -300 900 700] >>";
    auto vertical = [](const std::string &box) {
        return "<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding /Identity-V /DescendantFonts [<< /Type "
               "/Font /Subtype /CIDFontType2 /BaseFont /Test /CIDSystemInfo << /Registry (Adobe) /Ordering "
               "(Identity) /Supplement 0 >> /FontDescriptor << /Type /FontDescriptor /FontName /Test /Flags 32 "
               "/FontBBox [" +
               box + "] >> >>] >>";
    };
    return "<< /Font << /F << /Type /Font /Subtype /TrueType /BaseFont /Test /FirstChar 97 /LastChar 97 /Widths "
           "[500] " +
           descriptor +
           " >> "
           "/T3 << /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.002 0 0] "
           "/CharProcs << /a 5 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
           "/LastChar 97 /Widths [500] >> "
           "/V " +
           vertical("-100 -300 900 700") + " /V0 " + vertical("0 0 0 0") + " >> >>";
}

struct Box
{
    bool hasGraphics;
    double x1, y1, x2, y2;
};

std::string print(const Box &b)
{
    if (!b.hasGraphics) {
        return "none";
    }
    char text[128];
    std::snprintf(text, sizeof text, "%g %g %g %g", b.x1, b.y1, b.x2, b.y2);
    return text;
}

// Runs `content` at 72 dpi on a page over `mediaBox` through a device of the given options.
Box measure(const std::string &content, BBoxOutputDev &dev, const std::string &mediaBox = "0 0 100 100")
{
    testsupport::ErrorCapture errors;
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(testsupport::buildPagesPdf(
        {"<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] /Contents 4 0 R /Resources " + resources() +
         " >>"},
        "", {PdfBuilder::stream("", content), PdfBuilder::stream("", "500 0 d0 0 0 500 500 re f")}));
    Page *page = doc->getCatalog()->getPage(1);
    {
        Gfx gfx(doc.get(), &dev, 1, page->getResourceDict(), 72, 72, page->getMediaBox(), nullptr, 0, nullptr,
                nullptr);
        Object contents = page->getContents();
        gfx.display(&contents);
    }
    EXPECT_EQ(errors.messages(), std::vector<std::string>{}) << content;
    return {dev.getHasGraphics(), dev.getX1(), dev.getY1(), dev.getX2(), dev.getY2()};
}

struct BoxCase
{
    std::string content;
    std::string box;
};

void expectBoxes(const std::vector<BoxCase> &cases, bool text, bool vector, bool raster, bool lineWidth,
                 const std::string &mediaBox = "0 0 100 100")
{
    for (const BoxCase &c : cases) {
        BBoxOutputDev dev(text, vector, raster, lineWidth);
        EXPECT_EQ(print(measure(c.content, dev, mediaBox)), c.box) << c.content;
    }
}

// Text needs the configuration, for the fonts.
class BBox : public ::testing::Test
{
protected:
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
};

TEST_F(BBox, Paths)
{
    // Boxes are in device space with the y axis down from the top of the page.
    expectBoxes(
        {
            {"", "none"},
            {"0 w 10 10 10 10 re f", "10 80 20 90"},
            {"2 w 10 10 10 10 re f", "9 79 21 91"},
            {"2 w 10 10 10 10 re S", "9 79 21 91"},
            {"2 w 10 10 10 10 re B*", "9 79 21 91"},
            // Clips and unpainted paths mark nothing.
            {"0 w 10 10 10 10 re W n", "none"},
            {"0 w 10 10 10 10 re n", "none"},
            {"0 w 10 10 m 20 20 l S 50 50 m 60 55 l S", "10 45 60 90"},
            // Every mark is clamped to the clip in force when it is made.
            {"0 w q 20 20 30 30 re W n 0 0 100 100 re f Q", "20 50 50 80"},
            {"0 w 0 0 500 500 re f", "0 0 100 100"},
            {"0 w 2 0 0 2 5 5 cm 10 10 10 10 re f", "25 55 45 75"},
        },
        true, true, true, true);
    expectBoxes({{"2 w 10 10 10 10 re f", "10 80 20 90"}, {"2 w 10 10 10 10 re S", "10 80 20 90"}}, true, true, true,
                false);
    expectBoxes({{"2 w 10 10 10 10 re f", "none"}}, true, false, true, true);
    // The default constructors count everything and widen by the line width.
    BBoxOutputDev everything;
    BBoxOutputDev pathsOnly(false, true, false);
    for (BBoxOutputDev *dev : {&everything, &pathsOnly}) {
        EXPECT_EQ(print(measure("2 w 10 10 10 10 re f", *dev)), "9 79 21 91");
    }
}

TEST_F(BBox, Images)
{
    const std::string inlineImage = "BI /W 1 /H 1 /CS /G /BPC 8 ID \x80\nEI\n";
    expectBoxes(
        {
            {"q 100 0 0 100 50 50 cm " + inlineImage + "Q", "50 50 150 150"},
            {"q 100 0 0 100 50 50 cm BI /IM true /W 1 /H 1 ID \x80\nEI\nQ", "50 50 150 150"},
            // A mirrored image covers its unit square as well.
            {"q -20 0 0 -20 40 40 cm " + inlineImage + "Q", "20 160 40 180"},
        },
        true, true, true, true, "0 0 200 200");
    expectBoxes({{"q 100 0 0 100 50 50 cm " + inlineImage + "Q", "none"}}, true, true, false, true, "0 0 200 200");
    // Inline data are read past, also when they look like the end of the image and a path.
    expectBoxes({{"q 100 0 0 100 50 50 cm BI /W 14 /H 1 /CS /G /BPC 8 ID EI 0 0 5 5 re f\nEI\nQ", "50 50 150 150"}},
                true, true, true, true, "0 0 200 200");
}

TEST_F(BBox, Glyphs)
{
    // From the origin to the advance along the line, from the descent to the ascent across it.
    expectBoxes(
        {
            {"BT /F 10 Tf 10 50 Td (a) Tj ET", "10 42 15 52"},
            {"BT /F 10 Tf 10 50 Td (aa) Tj ET", "10 42 20 52"},
            // Spaces mark nothing, also with word spacing.
            {"BT /F 10 Tf 10 50 Td 5 Tw ( ) Tj ET", "none"},
            {"BT /F 10 Tf 10 50 Td 2 0 0 2 10 50 Tm (a) Tj ET", "10 34 20 54"},
            // Type 3 extents scale by twice the glyph's width and the font matrix's aspect: 10 × 2 × 0.5 × 2.
            {"BT /T3 10 Tf 10 50 Td (a) Tj ET", "10 31 15 57"},
            // Vertical glyphs reach across the font box's height, or half the size each way without one.
            {"BT /V 10 Tf 50 50 Td <0061> Tj ET", "47 50 57 60"},
            {"BT /V0 10 Tf 50 50 Td <0061> Tj ET", "45 50 55 60"},
            // Invisible text still has a place on the page.
            {"BT /F 10 Tf 3 Tr 10 50 Td (a) Tj ET", "10 42 15 52"},
        },
        true, true, true, true);
    expectBoxes({{"BT /F 10 Tf 10 50 Td (a) Tj ET", "none"}}, false, true, true, true);
}

TEST_F(BBox, PointsThatAreNotNumbersAreLeftOut)
{
    // Sixteen scalings by 10^20 overflow the matrix to infinity, where the origin becomes no number: such a
    // point would pass every comparison and leave the box not a number for the rest of the page. Points at
    // infinity are clamped to the clip as any other.
    std::string overflow;
    for (int i = 0; i < 16; ++i) {
        overflow += "100000000000000000000 0 0 100000000000000000000 0 0 cm ";
    }
    expectBoxes(
        {
            {"0 w q " + overflow + "0 0 m 0 0 l S Q 10 10 10 10 re f", "10 80 20 90"},
            {"0 w 10 10 10 10 re f q " + overflow + "0 0 m 0 0 l S Q", "10 80 20 90"},
            {"0 w q " + overflow + "1 1 m 1 1 l S Q 10 10 10 10 re f", "10 0 100 90"},
        },
        true, true, true, true);
}

} // namespace
