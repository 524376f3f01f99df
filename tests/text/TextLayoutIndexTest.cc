// The indexed searches of layout against the direct ones, which visit every pair of blocks: the same structure,
// block for block, on pages made to stress them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/text/TextTestSupport.h"

struct TextPageTestAccess
{
    static void setDirectLayout(TextPage *page, bool direct) { page->directLayout = direct; }
};

namespace {

// Everything layout decides, block by block in reading order.
std::string describe(const TextPage &page)
{
    std::string out;
    char buf[256];
    for (const TextBlock *blk : page.getBlocks()) {
        double x0, y0, x1, y1, e0, f0, e1, f1;
        blk->getBBox(&x0, &y0, &x1, &y1);
        blk->getExtendedBBox(&e0, &f0, &e1, &f1);
        std::snprintf(buf, sizeof buf, "block %g %g %g %g ext %g %g %g %g pri %g %g col %d+%d table %d%s\n", x0, y0,
                      x1, y1, e0, f0, e1, f1, blk->getPriMin(), blk->getPriMax(), blk->getColumn(),
                      blk->getColumnCount(), blk->getTableId(), blk->isTableEnd() ? " end" : "");
        out += buf;
        for (const TextLine *line = blk->getLines(); line; line = line->getNext()) {
            out += "  ";
            for (int i = 0; i < line->getLength(); ++i) {
                out += static_cast<char>(line->getText()[i] < 128 ? line->getText()[i] : '?');
            }
            std::snprintf(buf, sizeof buf, " cols %d..%d\n", line->getColumns()[0],
                          line->getColumns()[line->getLength()]);
            out += buf;
        }
    }
    for (const TextFlow *flow = page.getFlows(); flow; flow = flow->getNext()) {
        out += "flow";
        for (const TextBlock *blk = flow->getBlocks(); blk; blk = blk->getNext()) {
            out += " " + std::to_string(blk->getLineCount());
        }
        out += "\n";
    }
    return out;
}

std::string show(double x, double y, const std::string &text, double size = 10)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "BT /F1 %g Tf %g %g Td (%s) Tj ET\n", size, x, y, text.c_str());
    return buf;
}

class TextLayoutIndex : public ::testing::Test
{
protected:
    std::string layoutOf(const std::string &content, bool direct, double width, double height)
    {
        // F2 draws glyphs of no width.
        std::string widths;
        for (int i = 32; i <= 126; ++i) {
            widths += "0 ";
        }
        const std::string zeroWidths =
            "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 32 /LastChar 126 /Widths [" + widths +
            "] >>";
        texttest::DisplayedPage page(content, texttest::courierResources(zeroWidths), {}, width, height);
        TextOutputDev dev(nullptr, false, 0, false, false, false);
        TextPageTestAccess::setDirectLayout(dev.getTextPage(), direct);
        page.display(dev);
        return describe(*dev.getTextPage());
    }

    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params {dataDir.path()};
};

TEST_F(TextLayoutIndex, SameStructureAsTheDirectSearches)
{
    struct Case
    {
        const char *name;
        std::string content;
        double width = 612, height = 792;
    };
    std::vector<Case> cases;
    {
        // One-letter words 2 em apart on a few lines, each a block of its own.
        std::string c;
        for (int row = 0; row < 6; ++row) {
            for (int i = 0; i < 25; ++i) {
                c += show(20 + 24 * i + row, 700 - 40 * row, std::string(1, static_cast<char>('a' + (i + row) % 26)));
            }
        }
        cases.push_back({"letters", c});
    }
    {
        // Three columns of paragraphs under headings, a table and a note across the foot.
        std::string c = show(72, 740, "Title of the page", 20);
        for (int col = 0; col < 3; ++col) {
            for (int para = 0; para < 3; ++para) {
                c += show(72 + 170 * col, 700 - 130 * para, "Heading", 14);
                for (int l = 0; l < 6; ++l) {
                    c += show(72 + 170 * col, 682 - 130 * para - 12 * l, "words in a column");
                }
            }
        }
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) {
                c += show(80 + 150 * k, 250 - 40 * r, "cell" + std::to_string(r) + std::to_string(k));
            }
        }
        c += show(72, 60, "a note across the foot of the page, long enough to span the columns");
        cases.push_back({"columns", c});
    }
    {
        // Blocks in every rotation, overlapping ones and a tall page.
        std::string c;
        for (int i = 0; i < 10; ++i) {
            c += "BT /F1 10 Tf 0 -1 1 0 " + std::to_string(30 + 15 * i) + " 3000 Tm (down the page) Tj ET\n";
            c += "BT /F1 10 Tf 0 1 -1 0 " + std::to_string(500 - 15 * i) + " 200 Tm (up the page) Tj ET\n";
            c += "BT /F1 10 Tf -1 0 0 -1 500 " + std::to_string(1500 + 15 * i) + " Tm (upside down) Tj ET\n";
            c += show(200 + 3 * i, 2500 - 11 * i, "overlapping lines");
        }
        cases.push_back({"rotations", c, 612, 3200});
        std::string down;
        for (int i = 0; i < 12; ++i) {
            for (int k = 0; k < 3; ++k) {
                down += "BT /F1 10 Tf 0 -1 1 0 " + std::to_string(30 + 12 * i + 200 * k) + " " +
                        std::to_string(700 - 150 * (i % 3)) + " Tm (reading down) Tj ET\n";
            }
        }
        cases.push_back({"mostly downward", down});
        // Lines of one block starting at many places, so that their columns come from the earlier lines' entries.
        std::string indented;
        const int starts[] = {100, 130, 112, 160, 100, 145, 118, 100, 175, 106};
        for (int i = 0; i < 30; ++i) {
            indented += show(starts[i % 10], 700 - 12 * i, std::string("ab cd efgh ij").substr(0, 4 + i % 9));
        }
        cases.push_back({"indented lines", indented});
        // Words scattered on a coarse grid, so that many blocks share sides and the nearest neighbours, left and
        // right, above and below, tie; some sizes differ so that blocks of several lines overlap others.
        std::string scattered;
        unsigned seed = 12345;
        auto next = [&seed](unsigned m) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % m;
        };
        for (int i = 0; i < 160; ++i) {
            const double size = next(4) == 0 ? 14 : 10;
            scattered += show(30 + 36 * next(15), 60 + 18 * next(38), std::string("wordy").substr(0, 1 + next(5)), size);
        }
        cases.push_back({"scattered", scattered});
        // One-line blocks whose starts step by fractions of a character under longer blocks still open, so that
        // their columns come from many open blocks at once, each at a different point of its extent.
        std::string stairs;
        for (int i = 0; i < 60; ++i) {
            stairs += show(20 + (i * 37) % 100 * 0.7, 760 - 12.5 * i, std::string(4 + 11 * (i % 5), 'm'), 7);
        }
        cases.push_back({"stairs", stairs});
    }
    {
        // Glyphs of no width reading down a page of lines: blocks without extent across the primary axis, whose
        // primary ranges come only from what strictly spans their place.
        std::string c;
        for (int i = 0; i < 24; ++i) {
            c += show(60 + (i % 3) * 25, 700 - 12 * i, "a line of words");
        }
        for (int i = 0; i < 40; ++i) {
            c += "BT /F2 10 Tf 0 -1 1 0 " + std::to_string(40 + 9 * i) + " " + std::to_string(703 - 12 * (i % 24)) +
                 " Tm (x) Tj ET\n";
        }
        cases.push_back({"no extent across", c});
    }
    for (const Case &c : cases) {
        const std::string direct = layoutOf(c.content, true, c.width, c.height);
        EXPECT_GT(std::count(direct.begin(), direct.end(), '\n'), 20) << c.name;
        EXPECT_EQ(layoutOf(c.content, false, c.width, c.height), direct) << c.name;
    }
}

} // namespace
