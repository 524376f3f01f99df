// Character intake: which characters a page keeps, where words break, accents, and how words are filed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/ErrorCapture.h"
#include "tests/text/TextTestSupport.h"

namespace {

using texttest::DirectPage;
using texttest::pooledWords;
using testsupport::ErrorCapture;

class TextIntake : public ::testing::Test
{
protected:
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params {dataDir.path()};
};

// "ab" at x 100 (each glyph 6 wide at size 10, so ending at 112), then "cd" moved along and across the line.
TEST_F(TextIntake, WordBreaksAtTheirThresholds)
{
    struct Case
    {
        double dx; // start of "cd" after the end of "ab"
        double dy; // base-line shift
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {1.0, 0, {"abcd"}},       // 0.1 font sizes: still one word
        {1.1, 0, {"ab", "cd"}},   // 0.11 font sizes
        {-2.0, 0, {"abcd"}},      // overlapping by 0.2 font sizes
        {-2.1, 0, {"ab", "cd"}},  // by more
        {0, -0.5, {"abcd"}},      // half a unit off the base line
        {0, -0.6, {"ab", "cd"}},  // more, whatever the font size
    };
    for (const Case &c : cases) {
        DirectPage p;
        p.show("ab", 100, 700, 6);
        p.show("cd", 112 + c.dx, 700 + c.dy, 6);
        p.page.endPage();
        EXPECT_EQ(pooledWords(p.page), c.words) << c.dx << " " << c.dy;
    }
}

TEST_F(TextIntake, DroppedCharactersAdvanceThePosition)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double x, y, advance;
        bool kept;
    };
    const Case cases[] = {
        {-5, 700, 6, true},    // reaches x = 1
        {-5, 700, 4, false},   // ends before the page
        {613, 700, 6, false},  // starts after it
        {100, -1, 6, false},   // below the page (device y beyond its height)
        {nan, 700, 6, false},
        {100, 700, nan, false},
        {100, 700, inf, false},
    };
    for (const Case &c : cases) {
        DirectPage p;
        const Unicode u = 'a';
        p.page.addChar(&p.state, c.x, c.y, c.advance, 0, u, 3, &u, 1);
        p.page.endPage();
        EXPECT_EQ(pooledWords(p.page).size(), c.kept ? 1u : 0u) << c.x << " " << c.advance;
        EXPECT_EQ(p.page.getCharPos(), 3);
    }
}

TEST_F(TextIntake, WhiteSpaceAndZeroEndOrVanish)
{
    DirectPage p;
    p.show("ab", 100, 700, 6);
    p.show(" ", 112, 700, 0);
    p.show("cd", 112, 700, 6);
    const Unicode zero = 0;
    p.page.addChar(&p.state, 124, 700, 6, 0, 'z', 1, &zero, 1);
    p.show("e", 124, 700, 6);
    p.page.endPage();
    // The space ends "ab" though "cd" follows without a gap; the zero neither ends a word nor enters one.
    EXPECT_EQ(pooledWords(p.page), (std::vector<std::string> {"ab", "cde"}));
    EXPECT_EQ(p.page.getCharPos(), 7);
}

TEST_F(TextIntake, AtMostFiftyThousandTinyCharacters)
{
    DirectPage p(1);
    // 2 × 0 units each: tiny. 250 a row keeps them on the page.
    int shown = 0;
    for (int row = 0; shown < 50001; ++row) {
        for (int i = 0; i < 250 && shown < 50001; ++i, ++shown) {
            const Unicode u = 'a';
            p.page.addChar(&p.state, 10 + 2 * i, 780 - 3 * row, 2, 0, u, 1, &u, 1);
        }
    }
    p.show("BIG", 10, 20, 6);
    p.page.endPage();
    long tiny = 0;
    bool big = false;
    for (int rot = 0; rot < 4; ++rot) {
        for (auto &[idx, bin] : p.page.getPool(rot)->getBins()) {
            for (const TextWord *w = bin.head; w; w = w->getNext()) {
                if (texttest::wordText(w) == "BIG") {
                    big = true;
                } else {
                    tiny += w->getLength();
                }
            }
        }
    }
    EXPECT_EQ(tiny, 50000);
    EXPECT_TRUE(big);
    EXPECT_EQ(p.page.getCharPos(), 50004);
}

TEST_F(TextIntake, AccentsMergeInEitherOrder)
{
    const Unicode e = 'e';
    const Unicode acute = 0xB4;
    struct Case
    {
        bool merge;
        std::vector<Unicode> order;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {true, {e, acute}, {"e\xCC\x81"}},
        {true, {acute, e}, {"e\xCC\x81"}},
        // Unmerged, the accent drawn on the letter overlaps it and starts a word of its own.
        {false, {e, acute}, {"e", "\xC2\xB4"}},
    };
    for (const Case &c : cases) {
        DirectPage p;
        p.page.setMergeCombining(c.merge);
        for (Unicode u : c.order) {
            p.page.addChar(&p.state, 100, 700, 6, 0, u, 1, &u, 1);
        }
        p.page.endPage();
        EXPECT_EQ(pooledWords(p.page), c.words) << c.merge << " " << c.order[0];
    }
}

TEST_F(TextIntake, ReversedRunsAndSplitCharacters)
{
    DirectPage p;
    // Drawn right to left under an upright matrix: each glyph is stored from its far end, in a word of its own.
    for (const auto &[u, x] : {std::pair<Unicode, double> {'a', 130}, {'b', 124}}) {
        p.page.addChar(&p.state, x, 700, -6, 0, u, 1, &u, 1);
    }
    // A ligature glyph with two code points: two characters sharing its width and position.
    const Unicode fi[] = {'f', 'i'};
    p.page.addChar(&p.state, 200, 700, 10, 0, 0xFB01, 2, fi, 2);
    p.page.endPage();
    ASSERT_EQ(pooledWords(p.page), (std::vector<std::string> {"b", "a", "fi"}));
    const TextWord *b = p.page.getPool(0)->getBins().begin()->second.head;
    double x0, y0, x1, y1;
    b->getBBox(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 118);
    EXPECT_EQ(x1, 124);
    const TextWord *lig = b->getNext()->getNext();
    lig->getCharBBox(1, &x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 205);
    EXPECT_EQ(x1, 210);
    EXPECT_EQ(lig->getChar(0).charPos, lig->getChar(1).charPos);
    EXPECT_EQ(lig->getCharPosEnd(), 4);
}

TEST_F(TextIntake, PoolsFileByBaseLineAndSortStably)
{
    DirectPage p;
    p.show("c", 300, 700, 6);
    p.show("a", 100, 700, 6);
    p.show("b", 200, 700, 6);
    // Base 93 against 92: the same bin, the same centre as "a", filed after it.
    p.show("x", 100, 699, 6);
    p.page.endPage();
    EXPECT_EQ(pooledWords(p.page), (std::vector<std::string> {"a", "x", "b", "c"}));
}

TEST_F(TextIntake, FarBaseLinesCostOnlyTheirBins)
{
    // Words 10^9 units apart, and one at 10^10 that no bin index can hold.
    DirectPage p(10, 612, 2e10);
    ErrorCapture errors;
    p.show("top", 100, 2e10 - 100, 6);
    p.show("far", 100, 2e10 - 1e9, 6);
    p.show("lost", 100, 1e10, 6);
    p.page.endPage();
    EXPECT_EQ(pooledWords(p.page), (std::vector<std::string> {"top", "far"}));
    EXPECT_EQ(p.page.getPool(0)->getBins().size(), 2u);
    EXPECT_EQ(errors.messages(), std::vector<std::string> {"wordBaseIdx out of range"});
}

TEST_F(TextIntake, Type3SizeComesFromTheWidthOfM)
{
    // Glyph space 1/1000 across and up; the m is 500 units wide, the a 400.
    const std::string resources =
        "<< /Font << /T3 << /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /m 5 0 R /a 5 0 R >> /Encoding << /Type /Encoding /Differences [97 /a 109 /m] >> "
        "/FirstChar 97 /LastChar 109 /Widths [400 0 0 0 0 0 0 0 0 0 0 0 500] >> >> >>";
    texttest::DisplayedPage page("BT /T3 12 Tf 100 700 Td (am) Tj ET", resources,
                                 {testsupport::PdfBuilder::stream("", "500 0 d0")});
    TextOutputDev dev(nullptr, false, 0, false, false, false);
    page.display(dev);
    const auto words = dev.makeWordList();
    ASSERT_EQ(words->getLength(), 1);
    EXPECT_NEAR(words->get(0)->getFontSize(), 12 * 0.5 / 0.6, 1e-9);
}

} // namespace
