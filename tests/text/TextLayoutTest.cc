// Page layout: blocks, lines, columns, tables, reading order and flows, on pages drawn through the text device.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "tests/text/TextTestSupport.h"

namespace {

using texttest::blockLines;
using texttest::DisplayedPage;

// Courier at `size` (each glyph 0.6 em wide) from (x, y) in user space.
std::string line(double x, double y, const std::string &text, double size = 10, const std::string &font = "F1")
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "BT /%s %g Tf %g %g Td (%s) Tj ET\n", font.c_str(), size, x, y, text.c_str());
    return buf;
}

// `n` lines of `text` from (x, y) down, 12 units apart.
std::string column(double x, double y, const std::string &text, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += line(x, y - 12 * i, text);
    }
    return out;
}

class TextLayoutPage : public ::testing::Test
{
protected:
    // The page drawn and laid out; the device keeps it.
    TextPage &layout(const std::string &content, const std::string &resources = texttest::courierResources())
    {
        page = std::make_unique<DisplayedPage>(content, resources);
        dev = std::make_unique<TextOutputDev>(nullptr, false, 0, false, false, false);
        page->display(*dev);
        return *dev->getTextPage();
    }

    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params {dataDir.path()};
    std::unique_ptr<DisplayedPage> page;
    std::unique_ptr<TextOutputDev> dev;
};

TEST_F(TextLayoutPage, APageWithoutText)
{
    const TextPage &text = layout("0 0 100 100 re f");
    EXPECT_EQ(text.getBlockCount(), 0);
    EXPECT_EQ(text.getFlows(), nullptr);
    EXPECT_EQ(text.getPrimaryRotation(), 0);
    EXPECT_TRUE(text.isPrimaryLR());
}

TEST_F(TextLayoutPage, ADocumentPageWithoutText)
{
    const char *path = "/usr/share/doc/asymptote/examples/pixel.pdf";
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << path << " is not installed";
    }
    std::unique_ptr<PDFDoc> doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
    ASSERT_TRUE(doc->isOk());
    TextOutputDev out(nullptr, false, 0, false, false, false);
    doc->displayPage(&out, 1, 72, 72, 0, true, false, false);
    EXPECT_EQ(out.getTextPage()->getBlockCount(), 0);
    EXPECT_EQ(out.getFlows(), nullptr);
}

// Two columns of four lines, their gap given in font sizes: below colSpace1 (0.7) they make one block.
TEST_F(TextLayoutPage, ColumnsStaySeparateFromTheirSpacing)
{
    struct Case
    {
        double gap;
        std::vector<std::string> blocks;
    };
    const std::string left4 = "leftcolumn/leftcolumn/leftcolumn/leftcolumn";
    const std::string right4 = "rightcolum/rightcolum/rightcolum/rightcolum";
    const std::string both = "leftcolumn rightcolum";
    const Case cases[] = {
        {0.8, {left4, right4}},
        {0.6, {both + "/" + both + "/" + both + "/" + both}},
    };
    for (const Case &c : cases) {
        const TextPage &text =
            layout(column(72, 700, "leftcolumn", 4) + column(72 + 60 + c.gap * 10, 700, "rightcolum", 4));
        EXPECT_EQ(blockLines(text), c.blocks) << c.gap;
    }
}

// Lines 6 units apart that alternate between two indents: the indented ones are taken after the lines below
// them, and each must still land in its place by base line, also where it is not next to the last one placed.
TEST_F(TextLayoutPage, LinesTakenOutOfOrderKeepTheirBaseOrder)
{
    std::string content;
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        const std::string word = std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i);
        content += line(i % 2 ? 50 : 60, 700 - 6 * i, word);
        expected += (i ? "/" : "") + word;
    }
    EXPECT_EQ(blockLines(layout(content)), (std::vector<std::string> {expected}));
}

// A word on one line of a paragraph, a little before it: one such word joins the paragraph, four do not.
TEST_F(TextLayoutPage, AFewNeighboursJoinTheBlock)
{
    const std::string para = column(100, 700, "paragraph", 4);
    EXPECT_EQ(blockLines(layout(para + line(100 - 18 - 8, 676, "one"))),
              (std::vector<std::string> {"paragraph/paragraph/one paragraph/paragraph"}));
    std::string four;
    for (int i = 0; i < 4; ++i) {
        four += line(100 - 18 - 8, 700 - 12 * i, "one");
    }
    EXPECT_EQ(blockLines(layout(para + four)),
              (std::vector<std::string> {"one/one/one/one", "paragraph/paragraph/paragraph/paragraph"}));
}

TEST_F(TextLayoutPage, FakeBoldLeavesOneCopy)
{
    struct Case
    {
        double offset; // font sizes
        std::vector<std::string> blocks;
    };
    const Case cases[] = {
        {0.05, {"bold"}},
        {0.15, {"bold/bold"}},
    };
    for (const Case &c : cases) {
        const TextPage &text = layout(line(100, 700, "bold") + line(100 + c.offset * 10, 700, "bold"));
        EXPECT_EQ(blockLines(text), c.blocks) << c.offset;
    }
    // A copy shifted by two of its four letters keeps only the letters it adds, a word of its own that follows
    // without a space.
    EXPECT_EQ(blockLines(layout(line(100, 700, "abcd") + line(112, 700, "cdef"))),
              (std::vector<std::string> {"abcdef"}));
    // A shadow a unit lower, whose base lines fall in the next bin, with every other word a different one: only
    // the copies go, all along the line.
    std::string first, shadow;
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        const std::string w = "w" + std::to_string(10 + i);
        const std::string v = i % 2 ? "v" + std::to_string(10 + i) : w;
        first += w + " ";
        shadow += v + " ";
        expected.push_back(w);
        if (v != w) {
            expected.push_back(v);
        }
    }
    layout(line(50, 692.5, first) + line(50.4, 691.5, shadow));
    std::vector<std::string> words = texttest::wordsOf(*dev->makeWordList());
    std::sort(words.begin(), words.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(words, expected);
}

// Reading order of whole pages: the lines of the blocks in the order the page reads.
TEST_F(TextLayoutPage, ReadingOrderOfKnownPages)
{
    struct Case
    {
        const char *name;
        std::string content;
        std::vector<std::string> blocks;
    };
    const std::string col5 = "/column/column/column/column";
    const Case cases[] = {
        {"two columns", column(300, 700, "second", 5) + column(72, 700, "first", 5),
         {"first/first/first/first/first", "second/second/second/second/second"}},
        {"three columns",
         column(400, 700, "column", 5) + column(72, 700, "column", 5) + column(236, 700, "middle", 5),
         {"column" + col5, "middle/middle/middle/middle/middle", "column" + col5}},
        {"a heading over two columns",
         column(72, 660, "left", 3) + column(300, 660, "right", 3) + line(72, 720, "Heading", 20),
         {"Heading", "left/left/left", "right/right/right"}},
        {"a 2 x 2 table", line(200, 640, "four") + line(72, 700, "one") + line(72, 640, "three") +
                              line(200, 700, "two"),
         {"one", "two", "three", "four"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(blockLines(layout(c.content)), c.blocks) << c.name;
    }
}

TEST_F(TextLayoutPage, HeadingsAreBlocksOfTheirOwn)
{
    const TextPage &text = layout(line(72, 720, "Heading", 20) + column(72, 690, "body text", 3));
    EXPECT_EQ(blockLines(text), (std::vector<std::string> {"Heading", "body text/body text/body text"}));
    ASSERT_NE(text.getFlows(), nullptr);
    EXPECT_EQ(text.getFlows()->getBlocks(), text.getBlocks()[0]);
}

TEST_F(TextLayoutPage, TableCellsShareANumber)
{
    const TextPage &text =
        layout(line(72, 700, "one") + line(200, 700, "two") + line(72, 640, "three") + line(200, 640, "four"));
    ASSERT_EQ(text.getBlockCount(), 4);
    for (const TextBlock *blk : text.getBlocks()) {
        double x0, y0, x1, y1;
        blk->getBBox(&x0, &y0, &x1, &y1);
        EXPECT_EQ(blk->getTableId(), 0);
        EXPECT_EQ(blk->isTableEnd(), x0 >= 200) << x0;
    }
}

TEST_F(TextLayoutPage, RightToLeftPagesReadTheRightColumnFirst)
{
    // Codes a to z show Hebrew letters; the glyphs are placed left to right as they appear on the page.
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Heb def "
                             "1 begincodespacerange <00> <FF> endcodespacerange "
                             "1 beginbfrange <61> <7A> <05D0> endbfrange endcmap CMapName currentdict /CMap "
                             "defineresource pop end end";
    page = std::make_unique<DisplayedPage>(
        column(72, 700, "abcde", 4) + column(300, 700, "fghij", 4),
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier /ToUnicode 5 0 R >> >> >>",
        std::vector<std::string> {testsupport::PdfBuilder::stream("", cmap)});
    dev = std::make_unique<TextOutputDev>(nullptr, false, 0, false, false, false);
    page->display(*dev);
    const TextPage &text = *dev->getTextPage();
    EXPECT_FALSE(text.isPrimaryLR());
    ASSERT_EQ(text.getBlockCount(), 2);
    double x0, y0, x1, y1;
    text.getBlocks()[0]->getBBox(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 300);
}

TEST_F(TextLayoutPage, RotatedText)
{
    // Reading downward the page: rotation 1.
    const TextPage &text = layout("BT /F1 10 Tf 0 -1 1 0 100 700 Tm (rotated text) Tj 0 -1 1 0 88 700 Tm "
                                  "(second line) Tj ET");
    EXPECT_EQ(text.getPrimaryRotation(), 1);
    ASSERT_EQ(text.getBlockCount(), 1);
    const TextBlock *blk = text.getBlocks()[0];
    EXPECT_EQ(blk->getRotation(), 1);
    EXPECT_EQ(blk->getPriMax(), 612);
    EXPECT_EQ(blockLines(text), (std::vector<std::string> {"rotated text/second line"}));
}

TEST_F(TextLayoutPage, WordListsInReadingOrderOrTopToBottom)
{
    const std::string content = column(72, 700, "left", 2) + column(300, 700, "right", 2);
    for (bool physLayout : {false, true}) {
        page = std::make_unique<DisplayedPage>(content);
        dev = std::make_unique<TextOutputDev>(nullptr, physLayout, 0, false, false, false);
        page->display(*dev);
        const auto words = dev->makeWordList();
        EXPECT_EQ(texttest::wordsOf(*words),
                  physLayout ? (std::vector<std::string> {"left", "right", "left", "right"})
                             : (std::vector<std::string> {"left", "left", "right", "right"}));
    }
}

TEST_F(TextLayoutPage, RawOrderKeepsContentOrder)
{
    page = std::make_unique<DisplayedPage>(line(300, 700, "second") + line(72, 700, "first"));
    dev = std::make_unique<TextOutputDev>(nullptr, false, 0, true, false, false);
    page->display(*dev);
    EXPECT_EQ(texttest::wordsOf(*dev->makeWordList()), (std::vector<std::string> {"second", "first"}));
    EXPECT_EQ(dev->getFlows(), nullptr);
}

} // namespace
