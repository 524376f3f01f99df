// Selection: the walk from the drag's two points, the selected text, its regions and its painting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"
#include "tests/support/RecordingOutputDev.h"
#include "tests/text/TextTestSupport.h"

namespace {

using texttest::DisplayedPage;

// Courier at 10 points (glyphs 6 wide) from (x, y) in user space; device y = 792 − y.
std::string line(double x, double y, const std::string &text, const std::string &mode = "")
{
    // The text goes into the parenthesised PDF string as it stands, so an unbalanced parenthesis
    // or a backslash in it would change what is shown. snprintf cuts anything past 511 characters,
    // which would drop the closing ET; the strings in these tests are far shorter.
    char buf[512];
    std::snprintf(buf, sizeof buf, "BT %s /F1 10 Tf %g %g Td (%s) Tj ET\n", mode.c_str(), x, y, text.c_str());
    return buf;
}

class TextSelection : public ::testing::Test
{
protected:
    // Displays the content through a fresh text device and hands back the page that device built.
    // The reference points into dev, so the next call to layout leaves it dangling.
    TextPage &layout(const std::string &content, const std::string &resources = texttest::courierResources(),
                     const std::vector<std::string> &extra = {})
    {
        page = std::make_unique<DisplayedPage>(content, resources, extra);
        dev = std::make_unique<TextOutputDev>(nullptr, false, 0, false, false, false);
        page->display(*dev);
        return *dev->getTextPage();
    }

    // Members are built in this order and destroyed in reverse: params needs the directory's path,
    // and both outlive the document and the device below.
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
    std::unique_ptr<DisplayedPage> page;
    std::unique_ptr<TextOutputDev> dev;
};

TEST_F(TextSelection, StylesAndDragDirections)
{
    // "abcdef ghi" from x 100 on the base line y 92, then a second line of the paragraph.
    TextPage &text = layout(line(100, 700, "abcdef ghi") + line(100, 688, "second line"));
    struct Case
    {
        PDFRectangle drag;
        // Held as an int and cast at the call, so the table can also carry 7.
        int style;
        std::string expected;
    };
    const Case cases[] = {
        // Character middles at 103, 109, 115, ...: a drag from 110 to 125 takes c and d.
        {{110, 90, 125, 90}, 0, "cd"},
        {{125, 90, 110, 90}, 0, "cd"}, // dragged right to left
        {{110, 90, 125, 90}, 1, "abcdef"},
        {{110, 90, 125, 90}, 2, "abcdef ghi"},
        {{0, 0, 612, 792}, 0, "abcdef ghi\nsecond line"},
        {{612, 792, 0, 0}, 0, "abcdef ghi\nsecond line"}, // from bottom to top
        {{110, 90, 112, 102}, 0, "cdef ghi\nse"},
        {{7, 7, 7, 7}, 7, ""}, // style 7 as 0; above-left of all text both ends select nothing
    };
    for (const Case &c : cases) {
        // Each drag is given in the text page's own coordinates, y down. In the two-line case the
        // end (112, 102) falls on the second line, past the middle of its second character at 109
        // but short of the third at 115, so "se" is taken.
        EXPECT_EQ(text.getSelectionText(c.drag, static_cast<SelectionStyle>(c.style)).toStr(), c.expected)
            << c.drag.x1 << "," << c.drag.y1 << " " << c.drag.x2 << "," << c.drag.y2 << " style " << c.style;
    }
    const auto words = text.getSelectionWords(PDFRectangle(110, 90, 112, 102), selectionStyleGlyph);
    // A fatal check, as are the others on sizes: the indexing below would run past the end if a
    // line or word were missing.
    ASSERT_EQ(words.size(), 2u);
    ASSERT_EQ(words[0].size(), 2u);
    // The range is half-open and counts characters within the word: 2 to 6 is "cdef". The rest of
    // the first line, "ghi", is the second entry.
    EXPECT_EQ(words[0][0].begin, 2);
    EXPECT_EQ(words[0][0].end, 6);
    EXPECT_EQ(dev->getSelectionText(PDFRectangle(110, 90, 125, 90), selectionStyleGlyph).toStr(), "cd");
}

TEST_F(TextSelection, TableRowsComeOutOnOneLine)
{
    // Two rows 60 points apart, each with a wide gap: "one" ends at x 90 and "two" starts at 200.
    TextPage &text =
        layout(line(72, 700, "one") + line(200, 700, "two") + line(72, 640, "three") + line(200, 640, "four"));
    // Cells of a row are joined with nothing between them; only the change of row gives a line
    // break.
    EXPECT_EQ(text.getSelectionText(PDFRectangle(0, 0, 612, 792), selectionStyleGlyph).toStr(), "onetwo\nthreefour");
}

TEST_F(TextSelection, RightToLeftLinesAreReversed)
{
    // Codes a to z show Hebrew letters; "ab cd" has two words on one line.
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Heb def "
                             "1 begincodespacerange <00> <FF> endcodespacerange "
                             "1 beginbfrange <61> <7A> <05D0> endbfrange endcmap CMapName currentdict /CMap "
                             "defineresource pop end end";
    // The content stream is object 4 and the extra objects follow it, so the character map is 5 0
    // R. It sends a to U+05D0, b to U+05D1 and so on.
    TextPage &text = layout(line(72, 700, "ab cd") + line(72, 688, "ef gh"),
                            "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier /ToUnicode 5 0 R "
                            ">> >> >>",
                            {testsupport::PdfBuilder::stream("", cmap)});
    ASSERT_FALSE(text.isPrimaryLR());
    // The drag runs from the top right corner to the bottom left, the reading direction of this
    // page.
    const auto words = text.getSelectionWords(PDFRectangle(612, 0, 0, 792), selectionStyleGlyph);
    ASSERT_EQ(words.size(), 2u);
    ASSERT_EQ(words[0].size(), 2u);
    double x0, y0, x1, y1, xb0, yb0, xb1, yb1;
    words[0][0].word->getBBox(&x0, &y0, &x1, &y1);
    words[0][1].word->getBBox(&xb0, &yb0, &xb1, &yb1);
    // "ab" starts at x 72 and "cd" at 90, so "cd" has to come first although it was drawn second.
    EXPECT_GT(x0, xb0); // the right-hand word first
}

TEST_F(TextSelection, RegionsAtScaleTwo)
{
    TextPage &text = layout(line(100, 700, "abcdef"));
    const auto one = text.getSelectionRegion(PDFRectangle(110, 90, 125, 90), selectionStyleGlyph, 1);
    // The drag stays in unscaled page coordinates; the scale applies to the result alone, so 112
    // becomes 224.
    const auto two = text.getSelectionRegion(PDFRectangle(110, 90, 125, 90), selectionStyleGlyph, 2);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 1u);
    // The characters c and d span x 112..124; the line's height grows by an eighth above and below.
    EXPECT_EQ(one[0].x1, 112);
    EXPECT_EQ(one[0].x2, 124);
    EXPECT_EQ(two[0].x1, 224);
    EXPECT_EQ(two[0].x2, 248);
    double lx0, ly0, lx1, ly1;
    text.getBlocks()[0]->getLines()->getBBox(&lx0, &ly0, &lx1, &ly1);
    // The margin is taken from the unscaled line box, then scaled with it. Rounding comes last and
    // goes outward, so the region covers whole pixels.
    const double m = (ly1 - ly0) / 8;
    EXPECT_EQ(two[0].y1, std::floor((ly0 - m) * 2));
    EXPECT_EQ(two[0].y2, std::ceil((ly1 + m) * 2));
    for (const PDFRectangle &r : two) {
        EXPECT_EQ(r.x1, std::floor(r.x1));
        EXPECT_EQ(r.y2, std::ceil(r.y2));
    }
}

TEST_F(TextSelection, PaintingThroughADevice)
{
    GfxColor glyph{}, boxColor{};
    boxColor.c[0] = 65536;
    struct Case
    {
        std::string mode;
        bool drawGlyphs;
        int drawChars;
        int clips;
    };
    const Case cases[] = {
        {"", false, 0, 0},
        {"", true, 3, 1},     // c, d, e drawn again inside the box
        {"3 Tr", true, 0, 0}, // an invisible layer: a lighter box, no glyphs
    };
    for (const Case &c : cases) {
        // The page is laid out anew for each mode, and the new recorder starts its counts at zero.
        TextPage &text = layout(line(100, 700, "abcdef", c.mode));
        testsupport::RecordingOutputDev out;
        text.drawSelection(&out, 1, 0, PDFRectangle(110, 90, 130, 90), selectionStyleGlyph, glyph, boxColor, 0.7,
                           c.drawGlyphs);
        EXPECT_EQ(out.count("fill"), 1) << c.mode << c.drawGlyphs;
        // drawSelection itself ends the page on the device it is given.
        EXPECT_EQ(out.count("endPage"), 1);
        // The drag to 130 passes the middle of e at 127 but not that of f at 133, hence three
        // characters.
        EXPECT_EQ(out.count("drawChar"), c.drawChars) << c.mode << c.drawGlyphs;
        EXPECT_EQ(out.count("clip"), c.clips);
        // The invisible layer takes a second opacity update for its lighter box.
        EXPECT_EQ(out.count("updateFillOpacity"), c.mode.empty() ? 1 : 2);
    }
}

TEST_F(TextSelection, RasterPaintingFillsTheRegionsOnly)
{
    TextPage &text = layout(line(100, 700, "abcdef ghi") + line(100, 688, "second line"));
    const PDFRectangle drag(110, 90, 130, 102);
    const double scale = 2;
    // These regions, already in pixels at the scale, are the reference the painted bitmap is
    // compared with. There is one for each selected line.
    const auto regions = text.getSelectionRegion(drag, selectionStyleGlyph, scale);
    ASSERT_EQ(regions.size(), 2u);

    // The page is started in the painter's own space: the text page's coordinates at the scale, y down.
    const unsigned char white[8] = {255, 255, 255};
    DadazuOutputDev out(dadazuModeRGB8, 1, white);
    out.startDoc(page->doc.get());
    const PDFRectangle box(0, 0, 612, 792);
    // At 144 dpi one unit is two pixels, and the final false leaves y unflipped, so painted boxes
    // land at the same coordinates as the regions.
    GfxState state(72 * scale, 72 * scale, &box, 0, false);
    out.startPage(1, &state, page->doc->getXRef());
    GfxColor red{};
    red.c[0] = 65536;
    // Full opacity and no glyphs leave pure red inside the regions and pure white outside, so the
    // pixels can be compared exactly.
    text.drawSelection(&out, scale, 0, drag, selectionStyleGlyph, GfxColor{}, red, 1, false);

    const DadazuBitmap *bitmap = out.getBitmap();
    ASSERT_EQ(bitmap->getWidth(), 1224);
    int wrong = 0;
    for (int y = 0; y < bitmap->getHeight(); ++y) {
        const unsigned char *row = bitmap->getDataPtr() + static_cast<ptrdiff_t>(y) * bitmap->getRowSize();
        for (int x = 0; x < bitmap->getWidth(); ++x) {
            // The rasteriser's anti-aliasing may touch the pixel row or column just past an edge.
            const bool edge = std::any_of(regions.begin(), regions.end(), [&](const PDFRectangle &r) {
                // Regions are half-open, so x2 and y2 are already one pixel past them; on the
                // other sides that pixel is x1 - 1 or y1 - 1.
                return x >= r.x1 - 1 && x <= r.x2 && y >= r.y1 - 1 && y <= r.y2 &&
                       (x == r.x1 - 1 || x == r.x2 || y == r.y1 - 1 || y == r.y2);
            });
            const bool in = std::any_of(regions.begin(), regions.end(), [&](const PDFRectangle &r) {
                return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2;
            });
            // A pixel on the rim of one region that lies inside the other is still checked and
            // must be red.
            if (edge && !in) {
                continue;
            }
            const unsigned char *p = row + 3 * x;
            const bool isRed = p[0] == 255 && p[1] == 0 && p[2] == 0;
            const bool isWhite = p[0] == 255 && p[1] == 255 && p[2] == 255;
            if (in ? !isRed : !isWhite) {
                // Only the first five wrong pixels are printed, but all are counted for the final
                // check.
                if (wrong < 5) {
                    ADD_FAILURE() << x << "," << y << " in " << in << " " << int(p[0]) << " " << int(p[1]) << " "
                                  << int(p[2]);
                }
                ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(TextSelection, PagesWithoutText)
{
    // An empty content stream still gives a text page, and every selection style has to cope with
    // its lack of blocks.
    TextPage &text = layout("");
    const PDFRectangle all(0, 0, 612, 792);
    EXPECT_EQ(text.getSelectionText(all, selectionStyleGlyph).toStr(), "");
    EXPECT_TRUE(text.getSelectionWords(all, selectionStyleWord).empty());
    EXPECT_TRUE(text.getSelectionRegion(all, selectionStyleLine, 2).empty());
    testsupport::RecordingOutputDev out;
    text.drawSelection(&out, 1, 0, all, selectionStyleGlyph, GfxColor{}, GfxColor{}, 1, true);
    // The page is ended even when there is nothing to paint.
    EXPECT_EQ(out.count("endPage"), 1);
}

} // namespace
