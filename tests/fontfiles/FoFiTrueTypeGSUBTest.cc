/*
 * Checks how FoFiTrueType chooses and applies the vertical substitutions of a font's GSUB table.
 * Synthetic tables are wrapped in a small TrueType font held in memory; setupGSUB selects a
 * feature for a script and language, and mapToVertGID then gives the form of each glyph. The
 * selection is state of the font object and outlives a later setupGSUB that finds nothing, so both
 * the order of calls and the reuse of a font matter. Two further tests load font files and compare
 * every glyph with expectations read from text files.
 */
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fontfiles/FoFiTrueType.h"
#include "tests/support/SfntBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::BigEndianWriter;
using testsupport::coverage1;
using testsupport::coverage2;
using Feature = testsupport::GsubFeature;
using testsupport::gsubTable;
using LangSys = testsupport::GsubLangSys;
using Range = testsupport::CoverageRange;
using Script = testsupport::GsubScript;
using testsupport::single1;
using testsupport::single2;

struct Font
{
    // An empty string gives a font without a GSUB table, not one with an empty table.
    explicit Font(const std::string &gsub, int numGlyphs = 300)
        : bytes(gsub.empty() ? testsupport::trueTypeFont(numGlyphs, {})
                             : testsupport::trueTypeFont(numGlyphs, {{"GSUB", gsub}})),
          tt(FoFiTrueType::make({reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()}, 0))
    {
    }
    // Must stay declared before tt: members are initialized in declaration order, and tt is built
    // from a pointer into this string.
    std::string bytes;
    std::unique_ptr<FoFiTrueType> tt;
};

struct VerticalCase
{
    unsigned int gid;
    unsigned int vertical;
};

// Selects on the font it is given without resetting it, so consecutive calls on one font also test
// what an earlier selection leaves behind. setupGSUB has to return 0 even where it selects
// nothing.
void expectVertical(Font &font, const char *script, const char *language, std::initializer_list<VerticalCase> cases,
                    const char *what)
{
    ASSERT_TRUE(font.tt) << what;
    EXPECT_EQ(font.tt->setupGSUB(script, language), 0);
    for (const VerticalCase &c : cases) {
        EXPECT_EQ(font.tt->mapToVertGID(c.gid), c.vertical) << what << ", glyph " << c.gid;
    }
}

TEST(FoFiTrueTypeGSUBTest, CharToTag)
{
    // Tags are four bytes, first character highest: shorter strings are padded with spaces (0x20)
    // and longer ones cut, so "vertical" gives the tag of "vert".
    EXPECT_EQ(FoFiTrueType::charToTag(""), 0x20202020u);
    EXPECT_EQ(FoFiTrueType::charToTag("JAN"), 0x4a414e20u);
    EXPECT_EQ(FoFiTrueType::charToTag("kana"), 0x6b616e61u);
    EXPECT_EQ(FoFiTrueType::charToTag("vertical"), 0x76657274u);
}

TEST(FoFiTrueTypeGSUBTest, NoGSUBOrNoFeature)
{
    Font none("");
    // Without a selection every glyph maps to itself, even 70000, which is beyond the font's 300
    // glyphs and beyond 16 bits.
    expectVertical(none, "kana", "JAN", {{0, 0}, {10, 10}, {70000, 70000}}, "no GSUB");
    // The two lookups report a missing substitute differently: mapToVertGID returns the glyph
    // itself, doMapToVertGID returns 0.
    EXPECT_EQ(none.tt->doMapToVertGID(10), 0u);

    // A GSUB table whose script has only a ligature feature selects nothing.
    Font liga(gsubTable({{"kana", LangSys{0xffff, {0}}, {}}}, {{"liga", {0}}}, {{single1(5, coverage1({10}))}}));
    expectVertical(liga, "kana", "JAN", {{10, 10}}, "no vertical feature");
    EXPECT_EQ(liga.tt->doMapToVertGID(10), 0u);
}

// One font, three scripts: 'vrt2' wins wherever it is listed, the language falls back to the default LangSys, and
// a script without one selects nothing.
TEST(FoFiTrueTypeGSUBTest, FeatureSelection)
{
    // A LangSys holds the index of its required feature, 0xffff for none, and then the listed
    // feature indices. latn requires feature 1 and lists feature 0; hani has no default LangSys.
    const std::vector<Script> scripts = {
        {"kana", LangSys{0xffff, {0}}, {{"JAN ", LangSys{0xffff, {0, 1}}}, {"KOR ", LangSys{0xffff, {2}}}}},
        {"hani", std::nullopt, {{"CHN ", LangSys{0xffff, {0}}}}},
        {"latn", LangSys{1, {0}}, {}},
    };
    // Feature i uses lookup i, and each lookup has its own delta, so the result for glyph 10 names
    // the chosen feature: 110 for the first vert, 210 for vrt2, 9 for the second vert.
    const std::vector<Feature> features = {{"vert", {0}}, {"vrt2", {1}}, {"vert", {2}}};
    const std::vector<std::vector<std::string>> lookups = {
        {single1(100, coverage1({10, 11}))}, {single1(200, coverage1({10, 12}))}, {single1(-1, coverage1({10}))}};
    Font font(gsubTable(scripts, features, lookups));
    // Glyph 11 is covered by the vert lookup only. That it stays 11 shows that the chosen vrt2
    // replaces vert and is not combined with it.
    expectVertical(font, "kana", "JAN", {{10, 210}, {11, 11}, {12, 212}}, "vert listed before vrt2");
    expectVertical(font, "kana", "KOR", {{10, 9}, {11, 11}}, "the language's own LangSys");
    expectVertical(font, "kana", "ZHS", {{10, 110}, {11, 111}}, "unknown language: the default LangSys");
    expectVertical(font, "hani", "CHN", {{10, 110}}, "a language of a script without default LangSys");

    // The required vrt2 feature of latn wins; selecting a script without default LangSys keeps that choice.
    expectVertical(font, "latn", "dflt", {{10, 210}, {11, 11}}, "required vrt2");
    // Depends on the latn call before it: the last hani selection was vert, which would give 110,
    // so 210 shows that the most recent successful choice is the one kept.
    expectVertical(font, "hani", "KOR", {{10, 210}}, "nothing selected: the earlier feature stays");
    expectVertical(font, "cyrl", "dflt", {{10, 210}}, "unknown script: the earlier feature stays");

    // The same table in a new object has no earlier choice to keep, so glyph 10 stays 10.
    Font fresh(gsubTable(scripts, features, lookups));
    expectVertical(fresh, "hani", "KOR", {{10, 10}}, "a script without default LangSys selects nothing");
}

TEST(FoFiTrueTypeGSUBTest, RequiredAndListedVertFeatures)
{
    // Features 0, 1 and 2 add 1, 2 and 3 to glyph 10, so 11, 12 or 13 tells which one was
    // selected.
    const std::vector<Feature> features = {{"vert", {0}}, {"vert", {1}}, {"vrt2", {2}}};
    const std::vector<std::vector<std::string>> lookups = {
        {single1(1, coverage1({10}))}, {single1(2, coverage1({10}))}, {single1(3, coverage1({10}))}};
    struct Case
    {
        LangSys langSys;
        unsigned int vertical;
        const char *what;
    };
    // The order of preference these cases fix: vrt2, required or listed, then the required vert,
    // then the first vert in the order of the LangSys list. With {1, 0} listed, feature 1 comes
    // first and 10 becomes 12.
    const Case cases[] = {
        {{0xffff, {1, 0}}, 12, "the first listed vert"},
        {{0, {1}}, 11, "the required vert before a listed one"},
        {{1, {0, 2}}, 13, "a listed vrt2 before the required vert"},
        {{2, {0}}, 13, "the required vrt2"},
    };
    for (const Case &c : cases) {
        // The script has no language records, so the empty language ends at the default LangSys
        // under test.
        Font font(gsubTable({{"kana", c.langSys, {}}}, features, lookups));
        expectVertical(font, "kana", "", {{10, c.vertical}}, c.what);
    }

    // A language record with offset 0 is passed over for the next record of that tag.
    std::string gsub = gsubTable(
        {{"kana", std::nullopt, {{"JAN ", LangSys{0xffff, {0}}}, {"JAN ", LangSys{0xffff, {1}}}}}}, features, lookups);
    // Header 10, script list count and record 8: the script table; its first language record's offset is at +8.
    gsub[10 + 8 + 8] = 0;
    gsub[10 + 8 + 9] = 0;
    Font zero(gsub);
    // The second JAN record selects feature 1, giving 12; the first would have given 11. The
    // script has no default LangSys that could supply a result instead.
    expectVertical(zero, "kana", "JAN", {{10, 12}}, "language record with offset 0");
}

TEST(FoFiTrueTypeGSUBTest, SubtablesAndCoverage)
{
    const std::vector<Script> scripts = {{"kana", LangSys{0xffff, {0}}, {}}};
    struct Case
    {
        // Outer index: the lookup; inner strings: its subtables in order.
        std::vector<std::vector<std::string>> lookups;
        // Indices into lookups, in the order in which the feature names them.
        std::vector<unsigned int> featureLookups;
        std::vector<VerticalCase> expected;
        const char *what;
    };
    // A format 2 subtable uses the coverage index to pick the substitute. With ranges {20, 22, 1}
    // and {21, 30, 0}, glyph 21 takes the first range: index 1 + (21 - 20) = 2, hence 52. Glyph 23
    // is only in the second: 23 - 21 = 2, again 52. Glyph 30 gets index 9, past the five
    // substitutes, and stays 30. A substitute of 0 counts as none, so the search goes on;
    // otherwise the first hit is final.
    const Case cases[] = {
        {{{single1(-1, coverage1({10}))}}, {0}, {{10, 9}, {11, 11}}, "format 1, delta -1"},
        {{{single1(-1, coverage1({0}))}}, {0}, {{0, 0xffffffff}}, "format 1 delta not reduced"},
        {{{single2({50, 51, 52}, coverage1({10, 11, 12}))}}, {0}, {{10, 50}, {11, 51}, {12, 52}}, "format 2"},
        {{{single2({50, 51, 52}, coverage1({10, 11, 12}), 2)}},
         {0},
         {{10, 50}, {11, 51}, {12, 12}},
         "coverage index equal to the glyph count"},
        {{{single2({50, 51}, coverage1({10, 11, 10}))}}, {0}, {{10, 50}}, "the first coverage entry counts"},
        {{{single2({50, 51, 52, 53, 54}, coverage2({{20, 22, 1}, {21, 30, 0}}))}},
         {0},
         {{20, 51}, {21, 52}, {22, 53}, {23, 52}, {24, 53}, {30, 30}, {19, 19}},
         "coverage ranges, the first one holding the glyph"},
        {{{single2({0, 61}, coverage1({10, 11}))}, {single1(5, coverage1({10}))}},
         {0, 1},
         {{10, 15}, {11, 61}},
         "substitute 0: the next lookup"},
        {{{single2({0}, coverage1({10})), single1(7, coverage1({10}))}},
         {0},
         {{10, 17}},
         "substitute 0: the next subtable"},
        {{{single1(5, coverage1({10}))}, {single1(6, coverage1({10, 11}))}},
         {1, 0},
         {{10, 16}, {11, 17}},
         "the feature's lookup order"},
        {{{std::string("\x00\x03\x00\x06\x00\x01", 6) + coverage1({10})}}, {0}, {{10, 10}}, "subtable format 3"},
        {{{single1(5, std::string("\x00\x03\x00\x00", 4))}}, {0}, {{10, 10}}, "coverage format 3"},
    };
    for (const Case &c : cases) {
        Font font(gsubTable(scripts, {{"vert", c.featureLookups}}, c.lookups));
        ASSERT_TRUE(font.tt) << c.what;
        font.tt->setupGSUB("kana", "");
        for (const VerticalCase &v : c.expected) {
            EXPECT_EQ(font.tt->mapToVertGID(v.gid), v.vertical) << c.what << ", glyph " << v.gid;
        }
    }
}

// Thousands of subtables, each over a coverage of 65535 glyphs, under a feature that names one lookup 30000
// times: the walk is bounded, and the first subtable's substitutions are kept.
TEST(FoFiTrueTypeGSUBTest, HostileTablesEndQuickly)
{
    // Small enough for every offset to fit in 16 bits: the subtables start at 6 + 2 * 8000 = 16006
    // and the coverage table lies at 48008.
    const unsigned int subtables = 8000;
    // The lookup: type, flag, count, offsets; then the subtables, 4 bytes apart and overlapping (each one's delta
    // is the next one's format word), all pointing at one coverage table after them.
    BigEndianWriter lookup;
    lookup.u16(1).u16(0).u16(subtables);
    const unsigned int first = 6 + 2 * subtables;
    for (unsigned int j = 0; j < subtables; ++j) {
        lookup.u16(first + 4 * j);
    }
    // The extra 2 bytes are the last subtable's delta, which has no following subtable to overlap.
    const unsigned int coverageAt = first + 4 * subtables + 2;
    for (unsigned int j = 0; j < subtables; ++j) {
        // Coverage offsets count from the start of their own subtable, so they shrink by 4 each
        // time, from 32002 down to 6.
        lookup.u16(1).u16(coverageAt - (first + 4 * j));
    }
    // The last delta. It equals the format word 1 that serves as delta for the others, so each
    // subtable maps g to g + 1.
    lookup.u16(1);
    std::vector<unsigned int> glyphs;
    for (unsigned int g = 0; g < 65535; ++g) {
        glyphs.push_back(g);
    }
    lookup.bytes(coverage1(glyphs));

    // Unbounded, this would mean 30000 * 8000 subtable visits with 65535 glyphs each. The single
    // empty lookup is a placeholder that is cut off below.
    std::string gsub = gsubTable({{"kana", LangSys{0xffff, {0}}, {}}}, {{"vert", std::vector<unsigned int>(30000, 0)}},
                                 {{single1(0, coverage1({}))}});
    // Replace the lookup list by one whose only lookup is the one above.
    const size_t lookupList = (static_cast<unsigned char>(gsub[8]) << 8) | static_cast<unsigned char>(gsub[9]);
    BigEndianWriter list;
    // One lookup at offset 4, directly after these two words.
    list.u16(1).u16(4);
    // The new list starts where the old one did, so the offset in the GSUB header remains valid.
    gsub = gsub.substr(0, lookupList) + list.str() + lookup.str();

    Font font(gsub, 65535);
    ASSERT_TRUE(font.tt);
    // Only setupGSUB is timed; building and parsing the font happen before.
    const auto start = std::chrono::steady_clock::now();
    font.tt->setupGSUB("kana", "");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0);
    // One step only, although later subtables cover glyph 6 as well: substitutions are not
    // chained.
    EXPECT_EQ(font.tt->mapToVertGID(5), 6u);
    EXPECT_EQ(font.tt->mapToVertGID(65534), 65535u);
}

// What fontTools reads from a font's GSUB table, written by make_sfnt_fixtures.py: per script and language, the
// glyphs with a vertical form.
struct Expectations
{
    std::string font;
    unsigned long checksumAdjustment = 0;
    int numGlyphs = 0;
    struct Case
    {
        std::string script;
        std::string language;
        // Glyph to vertical form; a glyph that is absent is expected to map to itself.
        std::map<unsigned int, unsigned int> substitutes;
    };
    std::vector<Case> cases;
};

// Reads whitespace-separated words: font, checksum and glyph count, then for each case the word
// "case", script, language, a count and that many glyph pairs. Reading stops at the first other
// word or at the end, so empty input yields no cases, which compareWithExpectations rejects.
Expectations readExpectations(const std::string &path)
{
    Expectations e;
    std::istringstream in(testsupport::readFile(path));
    in >> e.font >> e.checksumAdjustment >> e.numGlyphs;
    std::string word;
    while (in >> word && word == "case") {
        Expectations::Case c;
        size_t count = 0;
        in >> c.script >> c.language >> count;
        // Tags padded with spaces could not be read as one word, so the file writes "JAN_" for
        // "JAN ".
        std::replace(c.language.begin(), c.language.end(), '_', ' ');
        for (size_t i = 0; i < count; ++i) {
            unsigned int gid = 0, substitute = 0;
            in >> gid >> substitute;
            c.substitutes[gid] = substitute;
        }
        e.cases.push_back(c);
    }
    return e;
}

void compareWithExpectations(const std::string &fontPath, const Expectations &e)
{
    ASSERT_FALSE(e.cases.empty());
    for (const Expectations::Case &c : e.cases) {
        SCOPED_TRACE(c.script + " '" + c.language + "'");
        // A fresh font per case: a case that selects nothing keeps the feature an earlier one selected.
        const auto tt = FoFiTrueType::load(fontPath.c_str(), 0);
        ASSERT_TRUE(tt);
        ASSERT_EQ(tt->getNumGlyphs(), e.numGlyphs);
        tt->setupGSUB(c.script, c.language);
        int mismatches = 0;
        // Walks all glyphs, not just the listed ones, so that a substitution the expectations lack
        // is found too.
        for (unsigned int gid = 0; gid < static_cast<unsigned int>(e.numGlyphs); ++gid) {
            const auto it = c.substitutes.find(gid);
            const unsigned int expected = it == c.substitutes.end() ? gid : it->second;
            // The counter rises on every mismatch, but only the first five are printed; the check
            // after the loop reports the total.
            if (tt->mapToVertGID(gid) != expected && ++mismatches <= 5) {
                ADD_FAILURE() << "glyph " << gid << ": " << tt->mapToVertGID(gid) << ", fontTools " << expected;
            }
            EXPECT_EQ(tt->doMapToVertGID(gid), it == c.substitutes.end() ? 0 : it->second);
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(FoFiTrueTypeGSUBTest, FixtureMatchesFontTools)
{
    compareWithExpectations(testsupport::dataPath("fontfiles/gsub-vertical.ttf"),
                            readExpectations(testsupport::dataPath("fontfiles/gsub-vertical.txt")));
}

TEST(FoFiTrueTypeGSUBTest, IPAGothicMatchesFontTools)
{
    const std::string path = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    const Expectations e = readExpectations(testsupport::dataPath("fontfiles/ipag-vertical.txt"));
    const std::string bytes = testsupport::readFile(path);
    // Fewer than 12 bytes cannot hold even the sfnt header, so the test is skipped before anything
    // is loaded.
    if (bytes.size() < 12) {
        GTEST_SKIP() << "fonts-ipafont-gothic is not installed";
    }
    const auto tt = FoFiTrueType::load(path.c_str(), 0);
    ASSERT_TRUE(tt);
    // Glyph numbers mean something only within one build of the font. A different glyph count
    // skips here, where compareWithExpectations would fail on it.
    if (tt->getNumGlyphs() != e.numGlyphs) {
        GTEST_SKIP() << "ipag.ttf is not the version the expectations were made from; run make_sfnt_fixtures.py";
    }
    compareWithExpectations(path, e);
}

} // namespace
