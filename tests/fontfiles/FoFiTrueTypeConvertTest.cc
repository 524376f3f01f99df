// TrueType fonts as Type 42, CIDFontType 2 and Type 0 PostScript fonts, and OpenType CFF fonts handed to the CFF
// converters: the texts the converters write, on fonts built in the test.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fontfiles/FoFiTrueType.h"
#include "fontfiles/FoFiType1C.h"
#include "tests/fontfiles/SfntsReader.h"
#include "tests/support/SfntBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::SfntTable;

// Builds small fonts in memory, runs them through the font converters and checks the PostScript
// text that comes out. Helpers make a font and keep its bytes alive, thin wrappers collect a
// converter's output through a callback that appends to a string, and small readers turn that text
// back into glyph lists, CID maps and descendant fonts. The tests then compare either exact text,
// where the layout matters, or the values read back, where there are too many to spell out. Those
// readers depend on the exact line layout the converters write, so a change of layout shows up in
// them as well as in the literal comparisons.
std::span<const unsigned char> span(const std::string &s)
{
    return {reinterpret_cast<const unsigned char *>(s.data()), s.size()};
}

// The parser borrows its bytes: the test keeps them beside it.
struct Parsed
{
    // The order of the members matters: they are initialised as declared, so `bytes` is filled
    // before `span(bytes)` is taken for the parser. With `font` first, the span would be taken of
    // a string not yet constructed.
    explicit Parsed(std::string bytesA) : bytes(std::move(bytesA)), font(FoFiTrueType::make(span(bytes), 0)) {}
    std::string bytes;
    std::unique_ptr<FoFiTrueType> font;
};

// A format 6 subtable holds a first code and a run of glyphs, so codes 0x20, 0x21 and 0x22 map to
// glyphs 1, 2 and 3. The tests pass their own code maps; what counts in the Type 42 case without a
// cmap is only that the table is absent.
const SfntTable someCmap = {"cmap", testsupport::cmapTable({{3, 1, testsupport::cmapFormat6(0x20, {1, 2, 3})}})};

// A TrueType font of `glyphs` empty glyphs, with a cmap table unless told otherwise.
Parsed trueTypeFont(int glyphs, bool withCmap = true)
{
    // The returned temporary is built directly in the caller's object, so the string is not moved
    // and the span held by the parser stays valid.
    return Parsed(
        testsupport::trueTypeFont(glyphs, withCmap ? std::vector<SfntTable>{someCmap} : std::vector<SfntTable>{}));
}

// One entry for each single-byte code, so a font needs at least 256 glyphs for the whole map to be
// in range.
std::vector<int> identityCodes()
{
    std::vector<int> map(256);
    for (int i = 0; i < 256; ++i) {
        map[static_cast<size_t>(i)] = i;
    }
    return map;
}

// A null `encoding` makes the converter name the codes itself, c00 to cff; otherwise it points to
// 256 names, where a null entry means an unnamed code.
std::string type42(const FoFiTrueType &font, const char *const *encoding, const std::vector<int> &codeToGID,
                   const std::string &psName = "T42")
{
    std::string out;
    font.convertToType42(psName, encoding, codeToGID, &sfntstest::appendToString, &out);
    return out;
}

std::string cidType2(const FoFiTrueType &font, const std::vector<int> &cidMap, bool vertical = false)
{
    std::string out;
    font.convertToCIDType2("C2", cidMap, vertical, &sfntstest::appendToString, &out);
    return out;
}

// `maxValidGlyph` is an output of the converter, handed through so that a test can check it beside
// the text.
std::string type0(const FoFiTrueType &font, const std::vector<int> &cidMap, int *maxValidGlyph,
                  const std::string &psName = "T0")
{
    std::string out;
    font.convertToType0(psName, cidMap, false, maxValidGlyph, &sfntstest::appendToString, &out);
    return out;
}

bool endsWith(const std::string &s, const std::string &end)
{
    // The size test must come first: the subtraction is unsigned, and with a shorter `s` it would
    // wrap to a huge position and `compare` would throw.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The text between `from` and the next occurrence of `to` after it, or "" when either is missing.
std::string between(const std::string &s, const std::string &from, const std::string &to)
{
    const size_t a = s.find(from);
    if (a == std::string::npos) {
        return "";
    }
    // Searching from the end of `from` keeps a `to` that overlaps or precedes it from matching,
    // and keeps the length computed below from going negative.
    const size_t b = s.find(to, a + from.size());
    return b == std::string::npos ? "" : s.substr(a + from.size(), b - a - from.size());
}

// The CharStrings entries of a Type 42 text in the order written, as "name glyph".
std::vector<std::string> charStrings(const std::string &ps)
{
    // If the dictionary header is not found, `between` gives "" and the list comes back empty,
    // which the callers' size or equality checks then report.
    std::istringstream in(between(ps, "/CharStrings 256 dict dup begin\n", "end readonly def\n"));
    std::vector<std::string> entries;
    for (std::string line; std::getline(in, line);) {
        // Drops the leading slash and the trailing " def", five characters together: "/cff 255
        // def" has 12, so 7 are kept from position 1, giving "cff 255".
        entries.push_back(line.substr(1, line.size() - 5));
    }
    return entries;
}

// The glyph indices of a CIDMap written as hex strings (one, or an array of them).
std::vector<int> cidMapOf(const std::string &ps, size_t *strings)
{
    // The closing "def" has to be cut off here, since d, e and f are hex digits and would be read
    // as part of the map. The cut falls at the first "def" that ends a line, so a map used with
    // this reader must have no line of digits ending that way.
    std::string hex = between(ps, "/CIDMap ", "def\n");
    std::vector<int> map;
    *strings = 0;
    // Digits of all the strings are joined, with brackets and white space skipped, so the result
    // doesn't depend on where the converter splits the map; the split is reported only through
    // `*strings`.
    std::string digits;
    for (const char c : hex) {
        if (c == '<') {
            ++*strings;
        } else if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        }
    }
    // Each entry is two bytes, high byte first, hence four digits: "1234" reads as 0x1234. A
    // remainder shorter than four digits is dropped.
    for (size_t i = 0; i + 4 <= digits.size(); i += 4) {
        map.push_back(std::stoi(digits.substr(i, 4), nullptr, 16));
    }
    return map;
}

TEST(FoFiTrueTypeConvertTest, Type42Program)
{
    const Parsed p(testsupport::trueTypeFont(300, {someCmap}));
    ASSERT_TRUE(p.font);
    // With 300 glyphs each of the 256 codes maps to an existing glyph, so none is left out for
    // being out of range.
    const std::string ps = type42(*p.font, nullptr, identityCodes());
    const std::string header = "%!PS-TrueTypeFont- 1\n"
                               "10 dict begin\n"
                               "/FontName /T42 def\n"
                               "/FontType 42 def\n"
                               "/FontMatrix [1 0 0 1 0 0] def\n"
                               "/FontBBox [0 0 0 0] def\n"
                               "/PaintType 0 def\n"
                               "/Encoding 256 array\n"
                               "dup 0 /c00 put\n"
                               "dup 1 /c01 put\n";
    EXPECT_EQ(ps.substr(0, header.size()), header);
    EXPECT_NE(
        ps.find("dup 255 /cff put\nreadonly def\n/CharStrings 256 dict dup begin\n/.notdef 0 def\n/cff 255 def\n"),
        std::string::npos);
    // Codes from the top down; code 0 maps to glyph 0, which is never defined.
    const std::vector<std::string> entries = charStrings(ps);
    // One .notdef entry plus codes 255 down to 1 make 256. This is an assertion because the
    // element accesses after it would be undefined on a shorter list.
    ASSERT_EQ(entries.size(), 256u);
    EXPECT_EQ(entries.front(), ".notdef 0");
    EXPECT_EQ(entries[1], "cff 255");
    EXPECT_EQ(entries.back(), "c01 1");
    EXPECT_NE(ps.find("end readonly def\n/sfnts [\n<"), std::string::npos);
    EXPECT_TRUE(endsWith(ps, "] def\nFontName currentdict end definefont pop\n"));
    EXPECT_FALSE(sfntstest::sfntsFont(ps).empty());
}

TEST(FoFiTrueTypeConvertTest, Type42BoundingBoxAndVersion)
{
    std::vector<SfntTable> tables = testsupport::trueTypeTables(3);
    // Relies on the head table being first in the list; the four numbers are the box that must
    // come out as FontBBox.
    tables[0].data = testsupport::headTable(0, {-50, -200, 1000, 900});
    // The number is 1.5 in 16.16 fixed point: 0x0001 whole and 0x8000 / 0x10000 as the fraction.
    const Parsed p(testsupport::buildSfnt(tables, 0x00018000));
    const std::string ps = type42(*p.font, nullptr, identityCodes());
    EXPECT_EQ(ps.substr(0, 21), "%!PS-TrueTypeFont- 2\n"); // 1.5 in two places without decimals
    EXPECT_NE(ps.find("/FontBBox [-50 -200 1000 900] def\n"), std::string::npos);
}

TEST(FoFiTrueTypeConvertTest, Type42CharStrings)
{
    const Parsed p = trueTypeFont(100);
    const Parsed noCmap = trueTypeFont(100, false);
    // The braces set the pointers to null, so the codes not named below count as unnamed instead
    // of holding garbage.
    std::array<const char *, 256> names{};
    // Codes 65 and 97 share a name but map to glyphs 10 and 20, so CharStrings gets two
    // definitions of one key. In a PostScript dictionary the later definition replaces the
    // earlier.
    names[65] = "a";
    names[97] = "a";
    names[66] = "B";
    // Maps to the valid glyph 40 below, yet must give no entry: .notdef is written once, at the
    // start, as glyph 0.
    names[67] = ".notdef";
    names[68] = "toohigh";
    names[69] = "zero";
    names[70] = "negative";
    names[71] = "last";
    std::vector<int> map(256, 0);
    map[65] = 10;
    map[97] = 20;
    map[66] = 30;
    map[67] = 40;
    map[68] = 100; // the glyph count
    map[69] = 0;
    map[70] = -5;
    // The highest valid glyph of a font of 100, the counterpart of code 68, which is one past it
    // and must be left out.
    map[71] = 99;
    struct Case
    {
        const char *what;
        // A reference, as `Parsed` owns its font through a unique_ptr; both fonts outlive the
        // table of cases.
        const FoFiTrueType &font;
        const char *const *encoding;
        std::vector<int> map;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        // The lowest code of a shared name is written last, so that it wins.
        {"named codes", *p.font, names.data(), map, {".notdef 0", "a 20", "last 99", "B 30", "a 10"}},
        {"no cmap", *noCmap.font, names.data(), map, {".notdef 0"}},
        // Codes beyond a short map count as glyph 0.
        {"short map", *p.font, nullptr, {0, 5, 6}, {".notdef 0", "c02 6", "c01 5"}},
        {"empty map", *p.font, nullptr, {}, {".notdef 0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // For the named codes, going down from 255 gives 97, then 71, 66 and 65. Codes 70, 69, 68
        // and 67 drop out for a negative glyph, glyph 0, glyph 100 and the name .notdef.
        EXPECT_EQ(charStrings(type42(c.font, c.encoding, c.map)), c.entries);
    }
    // The encoding names every code; an unnamed one is .notdef.
    const std::string ps = type42(*p.font, names.data(), map);
    // Code 64 has no name and code 67 is named .notdef outright; in Encoding the two look the
    // same. Codes dropped from CharStrings still keep their place here.
    EXPECT_NE(ps.find("dup 64 /.notdef put\ndup 65 /a put\ndup 66 /B put\ndup 67 /.notdef put\n"), std::string::npos);
}

// Glyph names come from the PDF file's Differences, where #xx makes any byte: escaped, each stays one name token,
// written alike in Encoding and CharStrings.
TEST(FoFiTrueTypeConvertTest, Type42NamesAreEscaped)
{
    const Parsed p = trueTypeFont(10);
    std::array<const char *, 256> names{};
    names[1] = "a b";
    // Braces and the slash are PostScript delimiters: unescaped, they would end the name and start
    // new tokens.
    names[2] = "x}def/evil{";
    names[3] = "line\nend";
    names[4] = "per%cent";
    // An existing # is kept as it is, not turned into #23.
    names[5] = "ok#1";
    std::vector<int> map(256, 0);
    for (int i = 1; i <= 5; ++i) {
        map[static_cast<size_t>(i)] = i;
    }
    const std::string ps = type42(*p.font, names.data(), map, "My Font/1");
    EXPECT_NE(ps.find("/FontName /My#20Font#2f1 def\n"), std::string::npos);
    EXPECT_NE(ps.find("dup 1 /a#20b put\ndup 2 /x#7ddef#2fevil#7b put\ndup 3 /line#0aend put\n"
                      "dup 4 /per#25cent put\ndup 5 /ok#1 put\n"),
              std::string::npos);
    // The comparison covers the whole list, so it also shows that a line feed in a name doesn't
    // split an entry over two lines.
    EXPECT_EQ(charStrings(ps), (std::vector<std::string>{".notdef 0", "ok#1 5", "per#25cent 4", "line#0aend 3",
                                                         "x#7ddef#2fevil#7b 2", "a#20b 1"}));
    // The PostScript writer's own font names come through unchanged.
    EXPECT_NE(type42(*p.font, nullptr, map, "F12_0").find("/FontName /F12_0 def\n"), std::string::npos);
}

TEST(FoFiTrueTypeConvertTest, CIDType2Program)
{
    const Parsed p = trueTypeFont(5);
    // Entries go out as four hex digits each, giving 0000 0003 1234. The last, 4660, lies far
    // beyond the five glyphs and is still written, so this map isn't checked against the glyph
    // count.
    const std::string ps = cidType2(*p.font, {0, 3, 0x1234});
    EXPECT_EQ(ps.substr(0, ps.find("/sfnts [\n")), "%!PS-TrueTypeFont- 1\n"
                                                   "20 dict begin\n"
                                                   "/CIDFontName /C2 def\n"
                                                   "/CIDFontType 2 def\n"
                                                   "/FontType 42 def\n"
                                                   "/CIDSystemInfo 3 dict dup begin\n"
                                                   "  /Registry (Adobe) def\n"
                                                   "  /Ordering (Identity) def\n"
                                                   "  /Supplement 0 def\n"
                                                   "  end def\n"
                                                   "/GDBytes 2 def\n"
                                                   "/CIDCount 3 def\n"
                                                   "/CIDMap <\n"
                                                   "  000000031234\n"
                                                   "> def\n"
                                                   "/FontMatrix [1 0 0 1 0 0] def\n"
                                                   "/FontBBox [0 0 0 0] def\n"
                                                   "/PaintType 0 def\n"
                                                   "/Encoding [] readonly def\n"
                                                   "/CharStrings 1 dict dup begin\n"
                                                   "  /.notdef 0 def\n"
                                                   "  end readonly def\n");
    EXPECT_TRUE(endsWith(ps, "] def\nCIDFontName currentdict end /CIDFont defineresource pop\n"));
    // Vertical metrics are made when asked for.
    EXPECT_EQ(sfntstest::readDirectory(sfntstest::sfntsFont(cidType2(*p.font, {0, 1}, true))).numTables, 11u);
    // The same font without the vertical flag has two tables fewer, so the flag is what adds them.
    EXPECT_EQ(sfntstest::readDirectory(sfntstest::sfntsFont(ps)).numTables, 9u);
}

// A CIDMap of up to 32767 entries is one string; a longer one an array of strings of 32752 entries.
TEST(FoFiTrueTypeConvertTest, CIDType2MapStrings)
{
    // A PostScript string holds at most 65535 bytes and an entry takes two, so 32767 entries
    // (65534 bytes) is the most that fits in one. Longer maps split at 32752, which is 2047 lines
    // of 16 entries, so each chunk but the last ends on a full line.
    const Parsed p = trueTypeFont(5);
    struct Case
    {
        size_t entries;
        size_t strings;
    };
    // 17 is one entry more than a line. 32768 is the first length to split, into 32752 + 16, and
    // 65536 gives 32752 + 32752 + 32, hence three strings.
    for (const Case &c : {Case{17, 1}, Case{32767, 1}, Case{32768, 2}, Case{65536, 3}}) {
        SCOPED_TRACE(c.entries);
        std::vector<int> map(c.entries);
        for (size_t i = 0; i < map.size(); ++i) {
            // The multiplier is odd, so the values don't repeat within 65536 entries and a lost or
            // swapped entry shows. Positions 15, 31 and so on, which end the lines, get values
            // whose last hex digit is 1, so no line ends in "def" and `cidMapOf` reads the map to
            // its end.
            map[i] = static_cast<int>((i * 7919) % 65536);
        }
        const std::string ps = cidType2(*p.font, map);
        size_t strings = 0;
        EXPECT_EQ(cidMapOf(ps, &strings), map);
        EXPECT_EQ(strings, c.strings);
        EXPECT_NE(ps.find("/CIDCount " + std::to_string(c.entries) + " def\n"), std::string::npos);
        const std::string text = between(ps, "/CIDMap ", "def\n");
        if (c.strings == 1) {
            EXPECT_EQ(text.substr(0, 3), "<\n ");
            EXPECT_EQ(text.substr(text.size() - 3), "\n> ");
        } else {
            EXPECT_EQ(text.substr(0, 4), "[<\n ");
            EXPECT_EQ(text.substr(text.size() - 6), "  >\n] ");
            // Chunks of 2047 full lines.
            const size_t second = text.find("  ><\n");
            // Up to the first boundary there is one line break after the opening "[<" and one for
            // each of the 2047 lines, which makes 2048.
            EXPECT_EQ(std::count(text.begin(), text.begin() + static_cast<long>(second), '\n'), 2048);
        }
        // 16 entries to a line.
        EXPECT_EQ(text.substr(text.find('\n') + 1, 67).back(), '\n');
    }
}

TEST(FoFiTrueTypeConvertTest, CIDType2IdentityMap)
{
    // An empty map stands for CID equal to glyph. The converter then writes a loop that fills the
    // string when the PostScript runs, not hex digits: for each i the high byte goes to position
    // 2i and the low byte to 2i + 1, so 1000 glyphs take 2000 bytes.
    const Parsed small = trueTypeFont(1000);
    EXPECT_EQ(between(cidType2(*small.font, {}), "/GDBytes 2 def\n", "/FontMatrix"),
              "/CIDCount 1000 def\n"
              "/CIDMap 2000 string\n"
              "  0 1 999 {\n"
              "    2 copy dup 2 mul exch -8 bitshift put\n"
              "    1 index exch dup 2 mul 1 add exch 255 and put\n"
              "  } for\n"
              "def\n");
    // Too many entries for one string: the first takes 32767, the second the other 7233, which is
    // 14466 bytes and a loop up to 7232. The second loop adds 32767 to its index so that the glyph
    // numbers carry on. There are no lines of digits here, so the split falls at 32767 and not at
    // 32752 as in the hex form.
    const Parsed large = trueTypeFont(40000);
    EXPECT_EQ(between(cidType2(*large.font, {}), "/GDBytes 2 def\n", "/FontMatrix"),
              "/CIDCount 40000 def\n"
              "/CIDMap [\n"
              "  65534 string 0 1 32766 {\n"
              "    2 copy dup 2 mul exch 0 add -8 bitshift put\n"
              "    1 index exch dup 2 mul 1 add exch 0 add 255 and put\n"
              "  } for\n"
              "  14466 string 0 1 7232 {\n"
              "    2 copy dup 2 mul exch 32767 add -8 bitshift put\n"
              "    1 index exch dup 2 mul 1 add exch 32767 add 255 and put\n"
              "  } for\n"
              "] def\n");
    // The smallest glyph count that needs the array form; its second string holds a single entry.
    const Parsed edge = trueTypeFont(32768);
    EXPECT_NE(cidType2(*edge.font, {}).find("/CIDMap [\n  65534 string 0 1 32766 {\n"), std::string::npos);
}

// glyphCount glyphs, of which only `withOutline` has data.
Parsed fontWithOneGlyph(int glyphCount, int withOutline)
{
    // Empty strings are glyphs without data. `withOutline` indexes this list and so must be below
    // `glyphCount`.
    std::vector<std::string> glyphs(static_cast<size_t>(glyphCount));
    glyphs[static_cast<size_t>(withOutline)] = testsupport::simpleGlyph({{{0, 0}, {0, 10}, {10, 0}}});
    return Parsed(testsupport::glyphFont(glyphs, 1));
}

// The descendant fonts of a Type 0 text: name, and the (code, glyph) pairs of its CharStrings.
struct Descendant
{
    std::string name;
    std::vector<std::pair<std::string, int>> charStrings;
    // Counts the "dup" lines of the Encoding, kept apart from the CharStrings so that a test can
    // see the two agree.
    int encoded = 0;
};

std::vector<Descendant> descendantsOf(const std::string &ps)
{
    std::vector<Descendant> list;
    std::istringstream in(ps);
    // Points at the descendant being read, or is null outside one. It points into `list`, whose
    // growth can move the elements, so it is set anew right after each insertion.
    Descendant *d = nullptr;
    bool inCharStrings = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "10 dict begin") {
            list.emplace_back();
            d = &list.back();
        } else if (line == "16 dict begin") {
            // This line opens the Type 0 font itself. Clearing `d` keeps its FontName from
            // overwriting that of the last descendant.
            d = nullptr;
        } else if (!d) {
            continue;
        } else if (line.rfind("/FontName /", 0) == 0) {
            // The prefix is 11 characters and " def" is 4, so "/FontName /T0_00 def" with 20
            // leaves the 5 of "T0_00".
            d->name = line.substr(11, line.size() - 15);
        } else if (line.rfind("dup ", 0) == 0) {
            ++d->encoded;
        } else if (line == "/CharStrings 257 dict dup begin") {
            inCharStrings = true;
        } else if (line == "end readonly def") {
            inCharStrings = false;
        } else if (inCharStrings && line != "/.notdef 0 def") {
            // For "/c05 261 def" the name is what lies between the slash and the first space, and
            // `stoi` reads 261 and stops at the next space. The fixed .notdef entry is skipped
            // above, so only coded glyphs are listed.
            const size_t space = line.find(' ');
            d->charStrings.emplace_back(line.substr(1, space - 1), std::stoi(line.substr(space + 1)));
        }
    }
    return list;
}

TEST(FoFiTrueTypeConvertTest, Type0DescendantsWithoutMap)
{
    struct Case
    {
        int glyphCount;
        int withOutline;
        int cids;
    };
    // Trailing glyphs without outlines get no descendants, but one full descendant is always made.
    for (const Case &c : {Case{1000, 100, 256}, Case{1000, 900, 1000}, Case{1000, 743, 744}, Case{1000, 744, 1000},
                          Case{1000, 0, 256}, Case{200, 0, 200}}) {
        SCOPED_TRACE(std::to_string(c.glyphCount) + " glyphs, last outline " + std::to_string(c.withOutline));
        const Parsed p = fontWithOneGlyph(c.glyphCount, c.withOutline);
        // A value that none of the cases expects, so a converter that left it untouched would fail
        // the check.
        int maxValidGlyph = -7;
        const std::string ps = type0(*p.font, {}, &maxValidGlyph);
        EXPECT_EQ(maxValidGlyph, c.cids - 1);
        const std::vector<Descendant> list = descendantsOf(ps);
        // Division rounded up: 744 CIDs need three descendants of 256, 256 and 232, and 1000 need
        // four.
        ASSERT_EQ(list.size(), static_cast<size_t>((c.cids + 255) / 256));
        for (size_t d = 0; d < list.size(); ++d) {
            char name[16];
            // The mask limits the number to two hex digits, so the name is sure to fit the buffer.
            std::snprintf(name, sizeof name, "T0_%02x", static_cast<unsigned int>(d) & 0xffu);
            EXPECT_EQ(list[d].name, name);
            const int cids = std::min(256, c.cids - 256 * static_cast<int>(d));
            ASSERT_EQ(list[d].charStrings.size(), static_cast<size_t>(cids));
            EXPECT_EQ(list[d].encoded, cids);
            for (int k = 0; k < cids; ++k) {
                char code[16];
                std::snprintf(code, sizeof code, "c%02x", static_cast<unsigned int>(k) & 0xffu);
                // Codes start again at 0 in each descendant while the glyphs run on: code c05 in
                // descendant 1 is glyph 261.
                EXPECT_EQ(list[d].charStrings[static_cast<size_t>(k)],
                          std::make_pair(std::string(code), 256 * static_cast<int>(d) + k));
            }
        }
    }
}

TEST(FoFiTrueTypeConvertTest, Type0Program)
{
    const Parsed p = fontWithOneGlyph(300, 299);
    int maxValidGlyph = 0;
    const std::string ps = type0(*p.font, {5, 0, 299}, &maxValidGlyph, "F 1");
    // With a map this is the last CID, its length less one, and not the largest glyph, which would
    // be 299.
    EXPECT_EQ(maxValidGlyph, 2);
    // The font data is written once, ahead of the descendants, which refer to it by this name. The
    // space in "F 1" is escaped as #20 here as in the other names built from it.
    EXPECT_EQ(ps.substr(0, 15), "/F#201_sfnts [\n");
    EXPECT_FALSE(sfntstest::sfntsFont(ps, "/F#201_sfnts").empty());
    // Skips the 6 characters of "] def\n" that close the font data and compares the rest to the
    // end of the text. The entry "/c01 0 def" is expected: unlike the Type 42 form, codes that map
    // to glyph 0 are written.
    EXPECT_EQ(ps.substr(ps.find("] def\n10 dict begin\n") + 6), "10 dict begin\n"
                                                                "/FontName /F#201_00 def\n"
                                                                "/FontType 42 def\n"
                                                                "/FontMatrix [1 0 0 1 0 0] def\n"
                                                                "/FontBBox [0 0 1000 1000] def\n"
                                                                "/PaintType 0 def\n"
                                                                "/sfnts F#201_sfnts def\n"
                                                                "/Encoding 256 array\n"
                                                                "dup 0 /c00 put\n"
                                                                "dup 1 /c01 put\n"
                                                                "dup 2 /c02 put\n"
                                                                "readonly def\n"
                                                                "/CharStrings 257 dict dup begin\n"
                                                                "/.notdef 0 def\n"
                                                                "/c00 5 def\n"
                                                                "/c01 0 def\n"
                                                                "/c02 299 def\n"
                                                                "end readonly def\n"
                                                                "FontName currentdict end definefont pop\n"
                                                                "16 dict begin\n"
                                                                "/FontName /F#201 def\n"
                                                                "/FontType 0 def\n"
                                                                "/FontMatrix [1 0 0 1 0 0] def\n"
                                                                "/FMapType 2 def\n"
                                                                "/Encoding [\n"
                                                                "0\n"
                                                                "] def\n"
                                                                "/FDepVector [\n"
                                                                "/F#201_00 findfont\n"
                                                                "] def\n"
                                                                "FontName currentdict end definefont pop\n");
    // A map decides the CIDs whatever the outlines.
    std::vector<int> map(600, 1);
    const std::vector<Descendant> list = descendantsOf(type0(*p.font, map, &maxValidGlyph));
    EXPECT_EQ(maxValidGlyph, 599);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].charStrings.size(), 88u);
    // The n-th Encoding entry selects the n-th font of FDepVector, so the two lists must have the
    // same length and order.
    EXPECT_NE(type0(*p.font, map, &maxValidGlyph)
                  .find("/Encoding [\n0\n1\n2\n] def\n/FDepVector [\n/T0_00 findfont\n"
                        "/T0_01 findfont\n/T0_02 findfont\n] def\n"),
              std::string::npos);
}

// An OpenType font with the CFF outlines of an 8-bit CFF fixture.
std::string openTypeCFF()
{
    // The last argument spells OTTO, the signature that marks an OpenType font with CFF outlines.
    // There is no glyf or loca table, so the outlines can come only from the 'CFF ' table.
    return testsupport::buildSfnt(
        {{"head", testsupport::headTable()},
         {"hhea", testsupport::hheaTable(3)},
         {"maxp", testsupport::maxpTable(3)},
         {"CFF ", testsupport::readFile(testsupport::dataPath("fontfiles/cff/NimbusRoman-Regular-Type1C.cff"))}},
        0x4f54544f);
}

// TrueType forms write nothing for CFF outlines, CFF forms nothing for TrueType outlines; the CFF forms write
// what the CFF converters write for the 'CFF ' table.
TEST(FoFiTrueTypeConvertTest, FormsFollowTheOutlines)
{
    const Parsed otf(openTypeCFF());
    const Parsed ttf = trueTypeFont(3);
    ASSERT_TRUE(otf.font && otf.font->isOpenTypeCFF());
    auto sink = &sfntstest::appendToString;
    for (const FoFiTrueType *font : {otf.font.get(), ttf.font.get()}) {
        const bool cff = font->isOpenTypeCFF();
        SCOPED_TRACE(cff ? "OpenType CFF" : "TrueType");
        std::string t42, c2, t0, t1, c0, t0c;
        // Neither of the expected results, so both show that the call sets it: -1 when nothing is
        // written, and 2 as the last of the three glyphs without a map.
        int maxValidGlyph = 5;
        font->convertToType42("N", nullptr, identityCodes(), sink, &t42);
        font->convertToCIDType2("N", {}, false, sink, &c2);
        // Two overloads share this name: the one with the vertical flag and `maxValidGlyph` is for
        // TrueType outlines, and the shorter one called below is for CFF.
        font->convertToType0("N", {}, false, &maxValidGlyph, sink, &t0);
        font->convertToType1("N", sink, &t1);
        font->convertToCIDType0("N", {}, sink, &c0);
        font->convertToType0("N", {}, sink, &t0c);
        EXPECT_EQ(t42.empty(), cff);
        EXPECT_EQ(c2.empty(), cff);
        EXPECT_EQ(t0.empty(), cff);
        EXPECT_EQ(maxValidGlyph, cff ? -1 : 2);
        EXPECT_EQ(t1.empty(), !cff);
        EXPECT_EQ(c0.empty(), !cff);
        EXPECT_EQ(t0c.empty(), !cff);
        if (cff) {
            // The block is dereferenced only in this branch, where the font is known to have CFF
            // outlines. The same names and empty maps are passed as above, so the texts can be
            // compared whole.
            const std::unique_ptr<FoFiType1C> direct = FoFiType1C::make(*font->getCFFBlock());
            ASSERT_TRUE(direct);
            std::string w1, w0, w0c;
            direct->convertToType1("N", sink, &w1);
            direct->convertToCIDType0("N", {}, sink, &w0);
            direct->convertToType0("N", {}, sink, &w0c);
            EXPECT_EQ(t1, w1);
            EXPECT_EQ(c0, w0);
            EXPECT_EQ(t0c, w0c);
        }
    }
}

} // namespace
