/*
 * Checks the seven glyph encoding tables, each an array of 256 glyph names indexed by character
 * code, with a null pointer where a code has no glyph. Two of the tests loop over one shared list
 * of the tables, for properties that hold for all of them. The others pin single codes by name and
 * check the numbering of the ZapfDingbats names.
 */
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "fontfiles/FontEncodingTables.h"

namespace {

struct TableCase
{
    const char *label;
    const char *const *table;
    // Counts codes, not distinct names: "bullet" in winAnsiGlyphEncoding adds one for each code
    // that holds it.
    int namedCodes;
};

// With codes 0 to 31 empty, 224 is the most a table can reach (256 - 32), so winAnsi names every
// code from 32 up, while macRoman, at 223, leaves out just 127.
const TableCase tables[] = {
    {"standard", standardGlyphEncoding, 149},         {"expert", expertGlyphEncoding, 165},
    {"macRoman", macRomanGlyphEncoding, 223},         {"macExpert", macExpertGlyphEncoding, 165},
    {"winAnsi", winAnsiGlyphEncoding, 224},           {"symbol", symbolGlyphEncoding, 188},
    {"zapfDingbats", zapfDingbatsGlyphEncoding, 188},
};

TEST(FontEncodingTablesTest, NamedCodeCountsAndNothingBelow32)
{
    for (const TableCase &c : tables) {
        SCOPED_TRACE(c.label);
        int named = 0;
        for (int code = 0; code < 256; ++code) {
            if (c.table[code]) {
                ++named;
                // A code without a glyph must be null; an empty string would be counted as a name.
                EXPECT_GT(std::strlen(c.table[code]), 0U) << code;
            }
        }
        EXPECT_EQ(named, c.namedCodes);
        for (int code = 0; code < 32; ++code) {
            EXPECT_EQ(c.table[code], nullptr) << code;
        }
    }
}

TEST(FontEncodingTablesTest, SpecialEntries)
{
    struct Entry
    {
        const char *const *table;
        int code;
        const char *name; // null: no glyph
    };
    // The same code can differ by table: 39 is "quotesingle" in winAnsi but "quoteright" in
    // standard.
    const Entry entries[] = {
        {winAnsiGlyphEncoding, 149, "bullet"},        {winAnsiGlyphEncoding, 127, "bullet"},
        {winAnsiGlyphEncoding, 129, "bullet"},        {winAnsiGlyphEncoding, 141, "bullet"},
        {winAnsiGlyphEncoding, 143, "bullet"},        {winAnsiGlyphEncoding, 144, "bullet"},
        {winAnsiGlyphEncoding, 157, "bullet"},        {winAnsiGlyphEncoding, 160, "space"},
        {winAnsiGlyphEncoding, 173, "hyphen"},        {winAnsiGlyphEncoding, 128, "Euro"},
        {winAnsiGlyphEncoding, 39, "quotesingle"},    {macRomanGlyphEncoding, 127, nullptr},
        {macRomanGlyphEncoding, 202, "space"},        {macRomanGlyphEncoding, 32, "space"},
        {macRomanGlyphEncoding, 240, "apple"},        {macRomanGlyphEncoding, 173, "notequal"},
        {standardGlyphEncoding, 39, "quoteright"},    {standardGlyphEncoding, 96, "quoteleft"},
        {standardGlyphEncoding, 128, nullptr},        {standardGlyphEncoding, 245, "dotlessi"},
        {expertGlyphEncoding, 172, "Dotaccentsmall"}, {expertGlyphEncoding, 175, "Macronsmall"},
        {expertGlyphEncoding, 255, "Ydieresissmall"}, {symbolGlyphEncoding, 97, "alpha"},
        {symbolGlyphEncoding, 160, nullptr},          {symbolGlyphEncoding, 240, nullptr},
        {zapfDingbatsGlyphEncoding, 33, "a1"},        {zapfDingbatsGlyphEncoding, 128, nullptr},
        {zapfDingbatsGlyphEncoding, 141, nullptr},    {zapfDingbatsGlyphEncoding, 254, "a191"},
    };
    for (const Entry &e : entries) {
        SCOPED_TRACE(e.code);
        if (e.name) {
            // Ends the whole test at the first missing name, so later entries go unchecked.
            ASSERT_NE(e.table[e.code], nullptr);
            EXPECT_STREQ(e.table[e.code], e.name);
        } else {
            EXPECT_EQ(e.table[e.code], nullptr);
        }
    }
}

TEST(FontEncodingTablesTest, ZapfDingbatsNamesAreNumberedAndDistinct)
{
    EXPECT_STREQ(zapfDingbatsGlyphEncoding[32], "space");
    std::set<std::string> names;
    for (int code = 33; code < 256; ++code) {
        if (const char *name = zapfDingbatsGlyphEncoding[code]) {
            // Must hold before the next line: it shows the name is not empty, so name + 1 stays
            // inside the string. For "a191", stoi then reads 191.
            ASSERT_EQ(name[0], 'a') << code;
            EXPECT_GE(std::stoi(name + 1), 1) << code;
            // Compares text, not pointers; insert reports false for a name already seen at a lower
            // code.
            EXPECT_TRUE(names.insert(name).second) << name;
        }
    }
}

// Fonts tell the tables apart by address, so no two may be folded into one object.
TEST(FontEncodingTablesTest, TablesAreDistinctObjects)
{
    std::set<const char *const *> addresses;
    for (const TableCase &c : tables) {
        EXPECT_TRUE(addresses.insert(c.table).second) << c.label;
    }
}

} // namespace
