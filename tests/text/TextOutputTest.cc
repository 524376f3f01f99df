// Plain-text output: terminators, hyphen joining, physical layout, areas, directional runs and link URIs.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/UnicodeMap.h"
#include "tests/support/ErrorCapture.h"
#include "tests/text/TextTestSupport.h"

namespace {

using testsupport::ErrorCapture;
using texttest::DirectPage;
using texttest::DisplayedPage;

class TextOutput : public ::testing::Test
{
protected:
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
};

// Courier lines at 10 points, one Tj per entry, each `lead` points below the previous one.
std::string courierLines(const std::vector<std::string> &lines, double x = 100, double y = 700, double lead = 12)
{
    std::string content = "BT /F1 10 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td ";
    for (size_t i = 0; i < lines.size(); ++i) {
        content += (i ? "0 -" + std::to_string(lead) + " Td (" : "(") + lines[i] + ") Tj ";
    }
    return content + "ET";
}

std::string textOf(DisplayedPage &page, bool physLayout, EndOfLineKind eol, EndOfLineHyphenMode hyphens,
                   const std::optional<PDFRectangle> &area = std::nullopt)
{
    TextOutputDev dev(nullptr, physLayout, 0, false, false, false);
    page.display(dev);
    return dev.getTextPage()->getText(area, eol, physLayout, hyphens);
}

void appendTo(void *stream, const char *text, int len)
{
    static_cast<std::string *>(stream)->append(text, static_cast<size_t>(len));
}

TEST_F(TextOutput, EndOfLineKinds)
{
    DisplayedPage page(courierLines({"ab", "cd"}));
    const std::pair<int, std::string> cases[] = {
        {0, "ab\ncd\n\n"}, {1, "ab\r\ncd\r\n\r\n"}, {2, "ab\rcd\r\r"}, {7, "abcd"}, // no terminator at all
    };
    for (const auto &[eol, expected] : cases) {
        EXPECT_EQ(textOf(page, false, static_cast<EndOfLineKind>(eol), eolHyphenJoinAll), expected) << eol;
    }
}

TEST_F(TextOutput, HyphenModes)
{
    // One paragraph: a hard hyphen, a soft hyphen and a hyphen on the flow's last line.
    DirectPage p;
    p.show("con-", 100, 700, 6);
    p.show(std::vector<Unicode>{'t', 'i', 'n', 0xAD}, 100, 688, 6);
    p.show("ued end-", 100, 676, 6);
    p.page.endPage();
    p.page.coalesce(false, 0, false);
    const std::pair<int, std::string> cases[] = {
        {0, "continued end-\n\n"},
        {1, "con-\ntinued end-\n\n"},
        {2, "con-\ntin\u00AD\nued end-\n\n"},
        {7, "con-\ntinued end-\n\n"}, // as 1
    };
    for (const auto &[mode, expected] : cases) {
        EXPECT_EQ(p.page.getText(std::nullopt, eolUnix, false, static_cast<EndOfLineHyphenMode>(mode)), expected)
            << mode;
    }
}

TEST_F(TextOutput, FlowsAreSeparatedByAnEmptyLine)
{
    // A block in a larger font than the one above it starts a flow of its own.
    DisplayedPage page("BT /F1 10 Tf 100 720 Td (body one) Tj 0 -12 Td (two) Tj /F1 20 Tf 0 -30 Td (Big) Tj ET");
    EXPECT_EQ(textOf(page, false, eolUnix, eolHyphenJoinAll), "body one\ntwo\n\nBig\n\n");
}

TEST_F(TextOutput, PhysicalLayoutGapsBecomeTerminators)
{
    const std::pair<double, std::string> cases[] = {
        {12, "ab\ncd"},
        {30, "ab\n\n\ncd"},      // 3 font sizes apart
        {100, "ab\n\n\n\n\ncd"}, // 10 font sizes, capped at 5
    };
    for (const auto &[lead, expected] : cases) {
        DisplayedPage page(courierLines({"ab", "cd"}, 100, 700, lead));
        EXPECT_EQ(textOf(page, true, eolUnix, eolHyphenJoinAll), expected) << lead;
    }
}

TEST_F(TextOutput, PhysicalLayoutKeepsColumnsAligned)
{
    DisplayedPage page(courierLines({"short", "a much longer line", "mid", "x"}, 72) + " " +
                       courierLines({"right one", "right two", "right three", "right four"}, 320));
    const std::string text = textOf(page, true, eolUnix, eolHyphenJoinAll);
    std::vector<size_t> starts;
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos || from < text.size(); from = nl + 1) {
        const std::string line = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
        starts.push_back(line.find("right"));
        if (nl == std::string::npos) {
            break;
        }
    }
    ASSERT_EQ(starts.size(), 4u) << text;
    for (size_t s : starts) {
        EXPECT_EQ(s, starts[0]) << text;
    }
    EXPECT_GT(starts[0], std::string("a much longer line").size()) << text;
}

TEST_F(TextOutput, AreasSelectWordsAndCharacters)
{
    // Device space: base lines at y 92 and 104; "left" from x 100, "right" from x 160.
    DisplayedPage page("BT /F1 10 Tf 100 700 Td (left) Tj 60 0 Td (right) Tj -60 -12 Td (below) Tj ET");
    const PDFRectangle topRight(150, 80, 400, 95);
    EXPECT_EQ(textOf(page, true, eolUnix, eolHyphenJoinAll, topRight), "right");
    // Characters whose middles lie inside: x 100..124 is "left", a cut at 115 keeps "lef" (middles 103..115).
    EXPECT_EQ(textOf(page, true, eolUnix, eolHyphenJoinAll, PDFRectangle(90, 80, 115, 95)), "lef");

    {
        // Reading order ignores the area, and says so; an area covering the page counts as none.
        ErrorCapture errors;
        const std::string whole = textOf(page, false, eolUnix, eolHyphenJoinAll, PDFRectangle(0, 0, 612, 792));
        EXPECT_EQ(whole, textOf(page, false, eolUnix, eolHyphenJoinAll));
        EXPECT_EQ(errors.formatted(),
                  std::vector<std::string>(
                      1, "7 -1 physical layout false, rawOrder false and an area does not work well together"));
    }
    {
        ErrorCapture errors;
        TextOutputDev dev(nullptr, true, 0, false, false, false);
        page.display(dev);
        std::string dumped;
        dev.getTextPage()->dump(&dumped, appendTo, true, eolUnix, false, true, PDFRectangle(-5, -5, 700, 800),
                                eolHyphenJoinAll);
        EXPECT_EQ(dumped, dev.getText(std::nullopt));
        EXPECT_TRUE(errors.formatted().empty());
    }
}

TEST_F(TextOutput, RawOrder)
{
    // Content order is kept: the second Tj is drawn above the first.
    DisplayedPage page("BT /F1 10 Tf 100 700 Td (one) Tj 30 0 Td (two) Tj 0 20 Td (up) Tj ET");
    TextOutputDev dev(nullptr, false, 0, true, false, false);
    page.display(dev);
    EXPECT_EQ(dev.getText(std::nullopt), "one two\nup");
    // Only words with a corner inside the area, and no separator for a skipped one.
    EXPECT_EQ(dev.getText(PDFRectangle(125, 80, 200, 100)), "two\n");
}

TEST_F(TextOutput, DumpThroughTheDevice)
{
    DisplayedPage page(courierLines({"ab"}));
    struct Case
    {
        bool physLayout;
        bool pageBreaks;
        std::string expected;
    };
    const Case cases[] = {
        {false, true, "ab\n\n\f"},
        {true, true, "ab\n\f"}, // the device asks for the final terminator of a physical-layout page
        {true, false, "ab\n"},
    };
    for (const Case &c : cases) {
        std::string out;
        TextOutputDev dev(appendTo, &out, c.physLayout, 0, false, false);
        dev.setTextPageBreaks(c.pageBreaks);
        page.display(dev);
        EXPECT_EQ(out, c.expected) << c.physLayout << c.pageBreaks;
    }
}

TEST_F(TextOutput, PagesWithoutText)
{
    DisplayedPage page("");
    for (bool phys : {false, true}) {
        EXPECT_EQ(textOf(page, phys, eolUnix, eolHyphenJoinAll), "") << phys;
    }
    std::string out;
    TextOutputDev dev(appendTo, &out, false, 0, false, false);
    page.display(dev);
    EXPECT_EQ(out, "\f");
}

TEST_F(TextOutput, NoTextEncodingNoText)
{
    globalParams->setTextEncoding("NoSuchEncoding");
    DisplayedPage page(courierLines({"ab"}));
    std::string out;
    TextOutputDev dev(appendTo, &out, false, 0, false, false);
    page.display(dev);
    EXPECT_EQ(out, "");
    EXPECT_EQ(dev.getText(std::nullopt), "");
}

TEST_F(TextOutput, RightToLeftRuns)
{
    // Alef, bet, gimel after a Latin word on a left-to-right page.
    const std::vector<Unicode> text{'a', 'b', ' ', 0x5D0, 0x5D1, 0x5D2, ' ', '1', '2'};
    DirectPage p;
    p.show("Latin text wins", 100, 700, 6);
    p.page.endPage();
    p.page.coalesce(false, 0, false);
    ASSERT_TRUE(p.page.isPrimaryLR());

    const UnicodeMap *utf8 = globalParams->getTextEncoding();
    ASSERT_TRUE(utf8->isUnicode());
    GooString s;
    EXPECT_EQ(p.page.dumpFragment(text.data(), static_cast<int>(text.size()), utf8, &s), 9);
    EXPECT_EQ(s, "ab \u202B \u05D2\u05D1\u05D0\u202C12");

    // An 8-bit encoding with Hebrew in its upper half: stored order, no marks, width in bytes.
    const UnicodeMap hebrew("Hebrew8", false, [](Unicode u, char *buf, int) {
        buf[0] = static_cast<char>(u >= 0x5D0 && u <= 0x5EA ? 0xE0 + (u - 0x5D0) : u);
        return 1;
    });
    GooString b;
    EXPECT_EQ(p.page.dumpFragment(text.data(), static_cast<int>(text.size()), &hebrew, &b), 9);
    EXPECT_EQ(b, "ab \xE0\xE1\xE2 12");

    // Without primaryLR the whole is reversed, left-to-right runs kept inside their own marks.
    std::vector<Unicode> u(text.size());
    GooString r;
    EXPECT_EQ(reorderText(text.data(), static_cast<int>(text.size()), utf8, false, &r, u.data()), 9);
    EXPECT_EQ(r, "\u202B\u202A 12\u202C\u05D2\u05D1\u05D0 \u202Aab\u202C\u202C");
    EXPECT_EQ(texttest::utf8(u), " 12\u05D2\u05D1\u05D0 ab");
}

TEST_F(TextOutput, LinkURIsControlBytesBecomeQuestionMarks)
{
    texttest::OneLinkServices services(PDFRectangle(99, 695, 137, 712), "http://a\nb\033c\177d\tz\xE9");
    // Linked, then the same line, then a separate block whose column the URI's width has passed.
    DisplayedPage page("BT /F1 10 Tf 100 700 Td (linked) Tj 40 0 Td (same) Tj 60 0 Td (far) Tj ET");
    const std::pair<bool, std::string> cases[] = {
        {false, "linked same [http://a?b?c?d\tz\u00E9]\n\nfar\n\n"}, // behind the line
        // The URI's width moved the counter past the block of "far", at column 11 + 3.
        {true, "linked same [http://a?b?c?d\tz\u00E9]\n" + std::string(14, ' ') + "far"},
    };
    for (const auto &[phys, expected] : cases) {
        TextOutputDev dev(nullptr, phys, 0, false, false, false);
        dev.setInlineLinkURIs(true);
        page.display(dev);
        EXPECT_EQ(dev.getText(std::nullopt).toStr(), expected) << phys;
    }
}

// The columns of fragments as a scan of every earlier fragment gives them.
void assignColumnsDirect(std::vector<TextLineFrag> &frags)
{
    std::stable_sort(frags.begin(), frags.end(), TextLineFrag::cmpXYLineRot);
    for (size_t i = 0; i < frags.size(); ++i) {
        TextLineFrag &f = frags[i];
        int col = 0;
        for (size_t j = 0; j < i; ++j) {
            const TextLineFrag &g = frags[j];
            const double *edge = g.line->getEdges();
            const int *gcol = g.line->getColumns();
            int c;
            if (f.xMin >= g.xMax) {
                c = g.col + g.width() + 1;
            } else {
                int k = g.start;
                while (k < g.start + g.len && !(f.xMin < (edge[k] + edge[k + 1]) / 2)) {
                    ++k;
                }
                c = g.col + gcol[k] - gcol[g.start];
            }
            col = std::max(col, c);
        }
        f.col = col;
    }
}

TEST_F(TextOutput, AreaColumnsFromTheIndexEqualTheDirectScan)
{
    std::mt19937 rng(62);
    for (int round = 0; round < 20; ++round) {
        DirectPage p;
        std::uniform_real_distribution<double> x(0, 500);
        std::uniform_int_distribution<int> len(1, 12);
        for (int line = 0; line < 40; ++line) {
            const int n = len(rng);
            p.show(std::string(static_cast<size_t>(n), 'a') + " " + std::string(static_cast<size_t>(len(rng)), 'b'),
                   x(rng), 750 - 15 * line, 6);
        }
        p.page.endPage();
        p.page.coalesce(true, 0, false);
        std::vector<TextLineFrag> frags;
        const PDFRectangle area(x(rng), 0, 600, 792);
        for (TextBlock *blk : p.page.getBlocks()) {
            for (TextLine *line = blk->getLines(); line; line = line->getNext()) {
                const auto [start, n] = line->getCharRangeInArea(area);
                if (n > 0) {
                    TextLineFrag f;
                    f.init(line, start, n);
                    f.computeCoords(true);
                    frags.push_back(f);
                }
            }
        }
        std::vector<TextLineFrag> direct = frags;
        assignColumnsDirect(direct);
        TextPage::assignColumns(frags.data(), static_cast<int>(frags.size()), true);
        ASSERT_EQ(frags.size(), direct.size());
        for (size_t i = 0; i < frags.size(); ++i) {
            EXPECT_EQ(frags[i].line, direct[i].line);
            EXPECT_EQ(frags[i].col, direct[i].col) << round << " " << i;
        }
    }
}

} // namespace
