/*
 * Pins the built-in font metrics, glyph widths and glyph name tables to literal values, then
 * sweeps whole tables to show that lookups agree with the data they search. The width checks reach
 * a font's row through one helper and a glyph's entry through another, so an unknown font and a
 * missing glyph are reported differently. The name tables are first read by plain scan and
 * afterwards through their indexes, which keeps wrong data apart from a wrong index. The tests
 * only read the shared tables, so they can run in any order.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fontfiles/FontEncodingTables.h"
#include "fonts/BuiltinFontTables.h"

namespace {

// Scans for an exact, case-sensitive match. An unknown name records a failure and yields the first
// row, so the caller still gets a valid reference and any later mismatches in that test concern
// the wrong font.
const StandardFontMetrics &font(const char *name)
{
    // The loop variable must stay a reference: the function returns it, and a copy would dangle.
    for (const StandardFontMetrics &row : standardFontTable) {
        if (std::strcmp(row.name, name) == 0) {
            return row;
        }
    }
    // ADD_FAILURE is non-fatal and, unlike FAIL, may be used in a function that returns a value.
    ADD_FAILURE() << "no standard font " << name;
    return standardFontTable[0];
}

// Returns nullopt for a glyph the font lacks, so absence is never confused with a numeric width.
std::optional<int> width(const char *fontName, const char *glyph)
{
    const StandardFontWidth *entry = font(fontName).lookupStandardFontWidth(glyph);
    if (!entry) {
        return std::nullopt;
    }
    // Catches a lookup that lands on another entry of equal width: in Helvetica both "a" and
    // "zero" are 556, so the number alone would not show it.
    EXPECT_STREQ(entry->getName(), glyph);
    return entry->width;
}

// Compares by position, so the order of the rows in standardFontTable is pinned along with their
// contents.
TEST(BuiltinFontTables, MetricsRows)
{
    struct Row
    {
        const char *name;
        const char *const *encoding;
        int ascent, descent, bbox[4];
        size_t widths;
    };
    // Sized by standardFontCount: surplus rows here do not compile, while a missing one is left
    // with a null name and fails the name comparison.
    const Row rows[standardFontCount] = {
        {"Courier", standardGlyphEncoding, 629, -157, {-23, -250, 715, 805}, 315},
        {"Courier-Bold", standardGlyphEncoding, 629, -157, {-113, -250, 749, 801}, 315},
        {"Courier-BoldOblique", standardGlyphEncoding, 629, -157, {-57, -250, 869, 801}, 315},
        {"Courier-Oblique", standardGlyphEncoding, 629, -157, {-27, -250, 849, 805}, 315},
        {"Helvetica", standardGlyphEncoding, 718, -207, {-166, -225, 1000, 931}, 315},
        {"Helvetica-Bold", standardGlyphEncoding, 718, -207, {-170, -228, 1003, 962}, 316},
        {"Helvetica-BoldOblique", standardGlyphEncoding, 718, -207, {-174, -228, 1114, 962}, 315},
        {"Helvetica-Oblique", standardGlyphEncoding, 718, -207, {-170, -225, 1116, 931}, 315},
        {"Symbol", symbolGlyphEncoding, 1010, -293, {-180, -293, 1090, 1010}, 190},
        {"Times-Bold", standardGlyphEncoding, 683, -217, {-168, -218, 1000, 935}, 315},
        {"Times-BoldItalic", standardGlyphEncoding, 683, -217, {-200, -218, 996, 921}, 315},
        {"Times-Italic", standardGlyphEncoding, 683, -217, {-169, -217, 1010, 883}, 315},
        {"Times-Roman", standardGlyphEncoding, 683, -217, {-168, -218, 1000, 898}, 315},
        {"ZapfDingbats", zapfDingbatsGlyphEncoding, 820, -143, {-1, -143, 981, 820}, 202},
    };
    for (int i = 0; i < standardFontCount; ++i) {
        const StandardFontMetrics &got = standardFontTable[i];
        const Row &want = rows[i];
        EXPECT_STREQ(got.name, want.name);
        // Compares addresses, not contents. The coverage test below depends on this identity to
        // tell the Latin fonts from Symbol and ZapfDingbats.
        EXPECT_EQ(got.builtinEncoding, want.encoding) << want.name;
        EXPECT_EQ(got.ascent, want.ascent) << want.name;
        EXPECT_EQ(got.descent, want.descent) << want.name;
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(got.bbox[j], want.bbox[j]) << want.name << " " << j;
        }
        EXPECT_EQ(got.widths.size(), want.widths) << want.name;
    }
}

// Favours glyphs that tell similar fonts apart: plusminus is 603 in Courier but 600 in its three
// siblings, and dbldaggerumlaut is found in Helvetica-Bold but not in Helvetica or
// Helvetica-Oblique.
TEST(BuiltinFontTables, TellingWidths)
{
    struct Case
    {
        const char *font;
        const char *glyph;
        std::optional<int> width;
    };
    const Case cases[] = {
        {"Courier", "plusminus", 603},
        {"Courier-Oblique", "plusminus", 600},
        {"Courier-Bold", "plusminus", 600},
        {"Courier-BoldOblique", "plusminus", 600},
        {"Courier", "A", 600},
        {"Helvetica", "space", 278},
        {"Helvetica", "a", 556},
        {"Helvetica", "A", 667},
        {"Helvetica", "zero", 556},
        {"Helvetica", "Euro", 556},
        {"Helvetica", "quotesingle", 191},
        {"Helvetica", "germandbls", 611},
        {"Helvetica", "dbldaggerumlaut", std::nullopt},
        {"Helvetica-Bold", "A", 722},
        {"Helvetica-Bold", "dbldaggerumlaut", 556},
        {"Helvetica-Oblique", "ampersand", 667},
        {"Helvetica-Oblique", "dbldaggerumlaut", std::nullopt},
        {"Helvetica-BoldOblique", "g", 611},
        {"Times-Bold", "ampersand", 833},
        {"Times-Italic", "A", 611},
        {"Times-BoldItalic", "A", 667},
        {"Times-Roman", "space", 250},
        {"Times-Roman", "a", 444},
        {"Times-Roman", "A", 722},
        {"Times-Roman", "zero", 500},
        {"Times-Roman", "fi", 556},
        {"Times-Roman", "quotesingle", 180},
        {"Times-Roman", "a1", std::nullopt},
        {"Symbol", "space", 250},
        {"Symbol", "alpha", 631},
        {"Symbol", "universal", 713},
        {"Symbol", "Euro", 750},
        {"Symbol", "apple", 790},
        {"Symbol", "radicalex", 500},
        {"Symbol", "A", std::nullopt},
        {"ZapfDingbats", "space", 278},
        {"ZapfDingbats", "a1", 974},
        {"ZapfDingbats", "a100", 668},
        {"ZapfDingbats", "a191", 918},
        {"ZapfDingbats", "a206", 410},
        {"ZapfDingbats", "a80", std::nullopt},
        // Near misses of real names: prefixes, extensions, another case, the empty name.
        {"Helvetica", "plusminu", std::nullopt},
        {"Helvetica", "plusminusX", std::nullopt},
        {"Helvetica", "Space", std::nullopt},
        {"Helvetica", "", std::nullopt},
    };
    for (const Case &c : cases) {
        // Optionals compare equal when both are empty or both hold the same number, so one check
        // covers expected widths and expected absences.
        EXPECT_EQ(width(c.font, c.glyph), c.width) << c.font << " " << c.glyph;
    }
}

// Every glyph a standard font's own encoding names has a width; the Latin fonts share one set of names, and
// every entry is found by its own name.
TEST(BuiltinFontTables, WidthTablesCoverTheirEncodingsAndFindEveryEntry)
{
    // Courier serves as the reference set; its 315 names do not include dbldaggerumlaut.
    std::set<std::string> latinNames;
    for (const StandardFontWidth &entry : font("Courier").widths) {
        latinNames.insert(entry.getName());
    }
    for (const StandardFontMetrics &row : standardFontTable) {
        for (int code = 0; code < 256; ++code) {
            // A null slot means the encoding assigns no glyph to that code, so there is nothing to
            // look up.
            if (const char *glyph = row.builtinEncoding[code]) {
                EXPECT_NE(row.lookupStandardFontWidth(glyph), nullptr) << row.name << " " << glyph;
            }
        }
        std::set<std::string> names;
        for (const StandardFontWidth &entry : row.widths) {
            // Requires the very same entry, not an equal one. Were a name listed twice, the lookup
            // could return only one address and the other entry would fail.
            EXPECT_EQ(row.lookupStandardFontWidth(entry.getName()), &entry) << row.name << " " << entry.getName();
            EXPECT_GT(entry.width, 0) << row.name << " " << entry.getName();
            names.insert(entry.getName());
        }
        // The set collapses duplicates, so equal sizes mean that no name repeats within the font.
        EXPECT_EQ(names.size(), row.widths.size()) << row.name;
        if (row.builtinEncoding == standardGlyphEncoding) {
            // Must follow the size check above, because it shrinks the set: Helvetica-Bold goes
            // from 316 names to the shared 315. For fonts without the name it does nothing.
            names.erase("dbldaggerumlaut");
            EXPECT_EQ(names, latinNames) << row.name;
        }
    }
    // Symbol: its 188 encoded glyphs plus Euro and apple; ZapfDingbats: 188 plus a85 to a96, a205 and a206.
    EXPECT_NE(font("Symbol").lookupStandardFontWidth("Euro"), nullptr);
    // Checks the ends of the run and the two extras; the row count in MetricsRows covers the rest,
    // as 188 + 12 + 2 = 202.
    for (const char *glyph : {"a85", "a96", "a205", "a206"}) {
        EXPECT_NE(font("ZapfDingbats").lookupStandardFontWidth(glyph), nullptr) << glyph;
    }
}

TEST(BuiltinFontTables, GlyphNameTables)
{
    // A linear scan that bypasses the generated index, so a failure here points at the table
    // itself. The first match wins.
    auto value = [](std::span<const BuiltinGlyphName> table, const char *name) -> std::optional<unsigned> {
        for (const BuiltinGlyphName &entry : table) {
            if (std::strcmp(entry.getName(), name) == 0) {
                return entry.value;
            }
        }
        return std::nullopt;
    };
    const std::pair<const char *, unsigned> zapf[] = {
        {"a1", 0x2701},   {"a4", 0x260e},   {"a79", 0x2756},  {"a81", 0x25d7},
        {"a117", 0x2709}, {"a161", 0x2192}, {"a191", 0x27be}, {"a206", 0x2770},
    };
    for (const auto &[name, u] : zapf) {
        EXPECT_EQ(value(zapfDingbatsGlyphNameTable, name), u) << name;
    }
    // Includes gaps inside the numbering, such as a80 between a79 and a81, and a207 just past the
    // last name.
    for (const char *absent : {"a80", "a113", "a116", "a207", "A"}) {
        EXPECT_EQ(value(zapfDingbatsGlyphNameTable, absent), std::nullopt) << absent;
    }

    // Lookalikes are kept apart: Delta is the increment sign U+2206 while Deltagreek is the letter
    // U+0394. The values for commaaccent and radicalex lie in the Private Use Area.
    const std::pair<const char *, unsigned> text[] = {
        {"A", 0x41},
        {"AE", 0xc6},
        {"Delta", 0x2206},
        {"Deltagreek", 0x394},
        {"Omega", 0x2126},
        {"afii10017", 0x410},
        {"Euro", 0x20ac},
        {"mu", 0xb5},
        {"nbspace", 0xa0},
        {"fi", 0xfb01},
        {"commaaccent", 0xf6c3},
        {"radicalex", 0xf8e5},
        {"!", 0x21},
        {"~", 0x7e},
        {"\\", 0x5c},
        {"]", 0x5d},
        {"zukatakana", 0x30ba},
    };
    for (const auto &[name, u] : text) {
        EXPECT_EQ(value(textGlyphNameTable, name), u) << name;
    }
    // No name for the left bracket; names of sequences of code points are left out; ZapfDingbats names are
    // not text names.
    for (const char *absent : {"[", "dalethatafpatah", "lamedholamdagesh", "a1", " "}) {
        EXPECT_EQ(value(textGlyphNameTable, absent), std::nullopt) << absent;
    }
    std::set<std::string> names;
    for (const BuiltinGlyphName &entry : textGlyphNameTable) {
        names.insert(entry.getName());
    }
    // Holds only if all names are distinct; the scan above would never reach a second entry with
    // the same name.
    EXPECT_EQ(names.size(), static_cast<size_t>(textGlyphNameCount));
}

// The generated indexes against their tables: a slot the generator placed by another hash, or an entry it left
// out, makes names vanish from text extraction and encodings.
TEST(BuiltinFontTables, GlyphNameIndexesFindEveryEntryAndNothingElse)
{
    using namespace std::string_view_literals;
    struct Case
    {
        const char *label;
        const BuiltinGlyphNameIndex &index;
        std::span<const BuiltinGlyphName> table;
        // Views carry their length, so a name may contain a null character: "a1\0"sv has three
        // characters and must not match "a1".
        std::vector<std::string_view> absent;
    };
    const Case cases[] = {
        {"ZapfDingbats", zapfDingbatsGlyphNameIndex, zapfDingbatsGlyphNameTable,
         {"a80"sv, "a207"sv, "A"sv, ""sv, "a1\0"sv, "a1 "sv}},
        {"text", textGlyphNameIndex, textGlyphNameTable,
         {"["sv, "a1"sv, ""sv, "A\0"sv, "Deltax"sv, "Delt"sv, "dalethatafpatah"sv, std::string_view("A\0B", 3)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A failed ASSERT leaves the whole test, so the remaining cases are not run either.
        ASSERT_EQ(c.index.entries.size(), c.table.size());
        // At least half of the slots therefore stay empty.
        ASSERT_GE(c.index.slots.size(), 2 * c.table.size());
        // Tests for a power of two: 512 & 511 is 0, whereas 768 & 767 is 512.
        EXPECT_EQ(c.index.slots.size() & (c.index.slots.size() - 1), 0u);
        std::set<unsigned> placed;
        for (const std::uint16_t slot : c.index.slots) {
            // Zero marks an empty slot; other values are the entry's position plus one, so 1 means
            // entry 0 and the table size means the last entry.
            if (slot != 0) {
                EXPECT_LE(slot, c.table.size());
                EXPECT_TRUE(placed.insert(slot).second) << "entry " << slot - 1 << " placed twice";
            }
        }
        // Together with the range and uniqueness checks, this shows that every entry is placed
        // exactly once.
        EXPECT_EQ(placed.size(), c.table.size());
        for (const BuiltinGlyphName &entry : c.table) {
            EXPECT_EQ(c.index.lookup(entry.getName()), entry.value) << entry.getName();
        }
        for (const std::string_view name : c.absent) {
            // A miss is reported as 0, so an entry whose value was 0 could not be told from an
            // absent name.
            EXPECT_EQ(c.index.lookup(name), 0u) << name;
        }
    }
}

} // namespace
