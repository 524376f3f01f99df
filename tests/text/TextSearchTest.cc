// Text search: case and diacritic folding, ligatures, whole words, walking the matches and matches over line ends.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "tests/text/TextTestSupport.h"

namespace {

using texttest::DirectPage;

class TextSearch : public ::testing::Test
{
protected:
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
};

// Lines of 10-point characters 6 wide from x 100, 12 apart, laid out.
struct SearchPage : DirectPage
{
    explicit SearchPage(const std::vector<std::vector<Unicode>> &lines)
    {
        for (size_t i = 0; i < lines.size(); ++i) {
            show(lines[i], 100, 700 - 12 * static_cast<double>(i), 6);
        }
        page.endPage();
        page.coalesce(false, 0, false);
    }
    explicit SearchPage(const std::vector<std::string> &lines) : SearchPage(toUnicode(lines)) {}

    static std::vector<std::vector<Unicode>> toUnicode(const std::vector<std::string> &lines)
    {
        std::vector<std::vector<Unicode>> out;
        for (const std::string &l : lines) {
            out.emplace_back(l.begin(), l.end());
        }
        return out;
    }
};

struct Flags
{
    bool caseSensitive = false;
    bool ignoreDiacritics = false;
    bool acrossLines = false;
    bool wholeWord = false;
    bool backward = false;
};

struct Hit
{
    double xMin, yMin, xMax, yMax;
    PDFRectangle cont;
    bool hyphen;
};

// Every match of the page, walked with startAtLast from the top (or bottom) as a viewer does.
std::vector<Hit> allMatches(TextPage &page, const std::vector<Unicode> &s, const Flags &f)
{
    std::vector<Hit> hits;
    for (bool first = true;; first = false) {
        Hit h{0, 0, 0, 0, PDFRectangle(), false};
        if (!page.findText(s.data(), static_cast<int>(s.size()), first, true, !first, false, f.caseSensitive,
                           f.ignoreDiacritics, f.acrossLines, f.backward, f.wholeWord, &h.xMin, &h.yMin, &h.xMax,
                           &h.yMax, &h.cont, &h.hyphen)) {
            return hits;
        }
        hits.push_back(h);
        if (hits.size() > 100) {
            ADD_FAILURE() << "the walk does not end";
            return hits;
        }
    }
}

std::vector<Unicode> u(const std::string &ascii)
{
    return {ascii.begin(), ascii.end()};
}

TEST_F(TextSearch, FoldingAndWholeWords)
{
    SearchPage p(std::vector<std::vector<Unicode>>{
        u("WORD word Word"),
        u("cat concatenate (cat) cat."),
        {'c', 'a', 'f', 'e', ' ', 'c', 'a', 'f', 0xE9},
    });
    struct Case
    {
        std::vector<Unicode> search;
        Flags flags;
        size_t hits;
    };
    const Case cases[] = {
        {u("word"), {}, 3},
        {u("word"), {.caseSensitive = true}, 1},
        {u("WORD"), {.caseSensitive = true}, 1},
        {u("cat"), {}, 4},
        {u("cat"), {.wholeWord = true}, 3}, // not inside "concatenate"
        {u("cafe"), {}, 1},
        {u("cafe"), {.ignoreDiacritics = true}, 2},
        {{'c', 'a', 'f', 0xE9}, {.ignoreDiacritics = true}, 1}, // not pure ASCII: the accented form only
        {u("word"), {.backward = true}, 3},
        {u("absent"), {}, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(allMatches(p.page, c.search, c.flags).size(), c.hits) << texttest::utf8(c.search);
    }

    // Matches come in page order; the first box is the capitals at x 100..124 on the line whose base is y 92.
    const auto hits = allMatches(p.page, u("word"), {});
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_DOUBLE_EQ(hits[0].xMin, 100);
    EXPECT_DOUBLE_EQ(hits[0].xMax, 124);
    EXPECT_LT(hits[0].xMin, hits[1].xMin);
    EXPECT_LT(hits[1].xMin, hits[2].xMin);
    EXPECT_EQ(hits[0].cont.x1, DBL_MAX);
    const auto back = allMatches(p.page, u("word"), {.backward = true});
    ASSERT_EQ(back.size(), 3u);
    EXPECT_DOUBLE_EQ(back[0].xMin, hits[2].xMin);
}

TEST_F(TextSearch, LigaturesMatchTheirLetters)
{
    SearchPage p(std::vector<std::vector<Unicode>>{{'a', 0xFB01, 'x'}});
    const auto hits = allMatches(p.page, u("FI"), {});
    ASSERT_EQ(hits.size(), 1u);
    // The whole ligature glyph, x 106..112.
    EXPECT_DOUBLE_EQ(hits[0].xMin, 106);
    EXPECT_DOUBLE_EQ(hits[0].xMax, 112);
}

TEST_F(TextSearch, MatchesOverLineEnds)
{
    SearchPage p(std::vector<std::string>{"an inter-", "national alpha", "beta"});
    struct Case
    {
        std::string search;
        bool hyphen;
        double contXMax; // the continuation runs from x 100 to here
    };
    const Case cases[] = {
        {"international", true, 148},
        {"inter-national", false, 148},
        {"alpha beta", false, 124},
    };
    for (const Case &c : cases) {
        const auto hits = allMatches(p.page, u(c.search), {.acrossLines = true});
        ASSERT_EQ(hits.size(), 1u) << c.search;
        EXPECT_EQ(hits[0].hyphen, c.hyphen) << c.search;
        EXPECT_DOUBLE_EQ(hits[0].cont.x1, 100) << c.search;
        EXPECT_DOUBLE_EQ(hits[0].cont.x2, c.contXMax) << c.search;
        EXPECT_GT(hits[0].cont.y1, hits[0].cont.y2) << c.search; // y1 the larger
        // Without matching across lines there is no match at all.
        EXPECT_TRUE(allMatches(p.page, u(c.search), {}).empty()) << c.search;
    }
    // A backward search never continues a match.
    EXPECT_TRUE(allMatches(p.page, u("alpha beta"), {.acrossLines = true, .backward = true}).empty());
    const auto wholeHits = allMatches(p.page, u("alpha beta"), {.acrossLines = true, .wholeWord = true});
    EXPECT_EQ(wholeHits.size(), 1u);
    EXPECT_TRUE(allMatches(p.page, u("alpha bet"), {.acrossLines = true, .wholeWord = true}).empty());
}

TEST_F(TextSearch, StartAndStopPoints)
{
    SearchPage p(std::vector<std::string>{"one x", "two x", "three x"});
    // Device base lines at y 92, 104 and 116; a start point below the first line skips its match, a stop point
    // above the third line ends before it.
    double xMin = 0, yMin = 95, xMax = 600, yMax = 110;
    const std::vector<Unicode> x = u("x");
    ASSERT_TRUE(
        p.page.findText(x.data(), 1, false, false, false, false, false, false, false, &xMin, &yMin, &xMax, &yMax));
    const double second = yMin;
    EXPECT_GT(second, 95);
    xMin = 0, yMin = second, xMax = 600, yMax = 110;
    EXPECT_FALSE(
        p.page.findText(x.data(), 1, false, false, true, false, false, false, false, &xMin, &yMin, &xMax, &yMax));
    // stopAtLast stops at the remembered match: from the top only the first line's match comes before it.
    xMin = yMin = xMax = yMax = 0;
    ASSERT_TRUE(
        p.page.findText(x.data(), 1, true, false, false, true, false, false, false, &xMin, &yMin, &xMax, &yMax));
    EXPECT_LT(yMin, second);
}

// Reading down the page the y order of the page says nothing about where a line starts: every line is searched
// and only the match boxes are held against the start point, so the walk meets every match in (y, x) order.
TEST_F(TextSearch, DownThePageEveryLineIsSearched)
{
    texttest::DisplayedPage doc("BT /F1 10 Tf 0 -1 1 0 100 700 Tm (a x x x) Tj 0 -1 1 0 88 700 Tm (x b x) Tj ET");
    TextOutputDev dev(nullptr, false, 0, false, false, false);
    doc.display(dev);
    TextPage &page = *dev.getTextPage();
    ASSERT_EQ(page.getPrimaryRotation(), 1);
    const auto hits = allMatches(page, u("x"), {});
    // Courier 10: 6 units a character from device y 92; the line at x 88 reads to the left of the one at 100.
    const std::vector<std::pair<double, bool>> expected = {{92, true}, {104, false}, {116, true}, {116, false},
                                                           {128, false}};
    ASSERT_EQ(hits.size(), expected.size());
    for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_NEAR(hits[i].yMin, expected[i].first, 1e-9) << i;
        EXPECT_NEAR(hits[i].yMax - hits[i].yMin, 6, 1e-9) << i;
        EXPECT_EQ(hits[i].xMin < 94, expected[i].second) << i;
    }
    // A start point of the caller's own inside the second line's first match: the next match beside it.
    double xMin = 90, yMin = 116, xMax = 0, yMax = 0;
    const std::vector<Unicode> x = u("x");
    ASSERT_TRUE(page.findText(x.data(), 1, false, true, false, false, false, false, false, &xMin, &yMin, &xMax, &yMax));
    EXPECT_NEAR(yMin, 116, 1e-9);
    EXPECT_GT(xMin, 94);
}

TEST_F(TextSearch, NothingToFind)
{
    SearchPage empty(std::vector<std::string>{});
    EXPECT_TRUE(allMatches(empty.page, u("a"), {}).empty());
    SearchPage p(std::vector<std::string>{"abc"});
    EXPECT_TRUE(allMatches(p.page, {}, {}).empty());

    DirectPage raw(10, 612, 792, true);
    raw.show("abc", 100, 700, 6);
    raw.page.endPage();
    raw.page.coalesce(false, 0, false);
    EXPECT_TRUE(allMatches(raw.page, u("abc"), {}).empty());
}

} // namespace
