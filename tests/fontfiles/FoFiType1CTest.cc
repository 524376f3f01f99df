/*
 * Builds small CFF font programs byte by byte, parses them with FoFiType1C::make and checks what
 * the parser stored. Most tests start from simpleFont or cidFont, change a field or two of the
 * Font description, and build it into bytes. Results are read through the public getters, or
 * through FoFiType1CTestAccess for parser state such as the DICT values, the tokens and the
 * operand stack. The table of oracle cases is instead handed to compareCFF, which sets the parser
 * against FreeType. Fonts that must fail are made from one that parses with one thing damaged, so
 * a null result can be put down to that damage.
 */
#include "fontfiles/FoFiType1C.h"

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fontfiles/FontEncodingTables.h"
#include "tests/fontfiles/CFFBuilder.h"
#include "tests/fontfiles/CFFOracle.h"
#include "tests/fontfiles/FoFiType1CTestAccess.h"
#include "tests/support/ErrorCapture.h"

namespace {

using Access = FoFiType1CTestAccess;
using cfftest::Font;
using cfftest::num;
using cfftest::op;
using cfftest::real;
using cfftest::u16;

// Standard strings used below.
constexpr int sidSpace = 1, sidA = 34, sidB = 35, sidC = 36, sidD = 37, sida = 66;
// An operator of two bytes is written as one number with the escape byte 0x0C on top: the bytes 0C
// 1E are 0x0C1E. The token tests expect the reader to report operators in the same form.
constexpr int opROS = 0x0C1E;

// Returns null when the built program does not parse, which is why tests assert on the pointer
// before they hand it to Access.
std::unique_ptr<FoFiType1C> parse(const Font &font)
{
    return FoFiType1C::make(font.build());
}

// The builder's pieces are strings, so a built program becomes one here when it has to be cut and
// joined; vec turns the result back. Both copy by length, so NUL bytes survive.
std::string bytesOf(const std::vector<unsigned char> &v)
{
    return std::string(v.begin(), v.end());
}

std::vector<unsigned char> vec(const std::string &s)
{
    return std::vector<unsigned char>(s.begin(), s.end());
}

// An 8-bit font of `glyphs` glyphs named by a format 0 charset of consecutive SIDs from `firstSID`.
Font simpleFont(int glyphs = 3, int firstSID = sidA)
{
    Font f;
    // The byte 0x0e is the endchar operator, the shortest complete Type 2 charstring, so each
    // glyph is present but empty.
    f.charStrings.assign(static_cast<size_t>(glyphs), "\x0e");
    std::string charset(1, '\0');
    // Glyph 0 is .notdef by definition and has no charset entry, so the names start at glyph 1.
    // With the defaults, glyph 1 gets SID 34 (A) and glyph 2 gets SID 35 (B).
    for (int g = 1; g < glyphs; ++g) {
        charset += u16(firstSID + g - 1);
    }
    f.charset = charset;
    return f;
}

// An 8-bit font with a predefined charset, and a predefined encoding when one is given.
Font predefinedCharsetFont(int glyphs, int charsetOffset, std::optional<int> encodingOffset = std::nullopt)
{
    Font f = simpleFont(glyphs);
    // A predefined charset has no table in the font: the Top DICT's charset offset holds 0, 1 or 2
    // in place of a position. The custom table from simpleFont must therefore go.
    f.charset.reset();
    f.charsetOffset = charsetOffset;
    f.encodingOffset = encodingOffset;
    return f;
}

// A CID-keyed font Adobe-Identity-0 whose glyphs have CIDs 0 to glyphs - 1 (a format 2 charset), with one font
// dictionary.
Font cidFont(int glyphs = 4)
{
    Font f;
    f.strings = {"Adobe", "Identity"};
    // SIDs 0 to 390 are the standard strings, so 391 and 392 are the two strings set above. CFF
    // requires ROS to come first in the Top DICT of a CID-keyed font; these entries go in before
    // the builder's own.
    f.topDict = num(391) + num(392) + num(0) + op(opROS);
    f.charStrings.assign(static_cast<size_t>(glyphs), "\x0e");
    // One range that starts at CID 1 and counts the CIDs left after the first. For 4 glyphs the
    // count is 2, which gives CIDs 1, 2 and 3; glyph 0 is CID 0 without an entry.
    f.charset = std::string(1, '\x02') + u16(1) + u16(glyphs - 2);
    f.fdDicts = {""};
    f.fdPrivates = {num(0) + op(20)};
    // Format 3 with one range: from glyph 0, use font dictionary 0. The last number is the
    // sentinel, one past the last glyph, and has to change along with the glyph count.
    f.fdSelect = std::string(1, '\x03') + u16(1) + u16(0) + std::string(1, '\x00') + u16(glyphs);
    return f;
}

// ---------------------------------------------------------------------------------------------------------------
// Every charset, encoding and FDSelect form, each read as FreeType reads it.

struct OracleCase
{
    const char *label;
    // A function rather than a finished Font, so the fonts are built when the test runs and not
    // while the vector is initialised at program start.
    std::function<Font()> make;
};

// Add a case here to have a new table form compared with FreeType. Strings that hold a NUL byte
// need the constructor with an explicit length, since a plain literal would end at the NUL.
const std::vector<OracleCase> oracleCases = {
    {"charset format 0, standard encoding", [] { return simpleFont(4); }},
    {"charset format 1",
     [] {
         Font f = simpleFont(6);
         // Two ranges: A B C, then a b.
         f.charset = std::string(1, '\x01') + u16(sidA) + '\x02' + u16(sida) + '\x01';
         return f;
     }},
    {"charset format 2 with names to spare",
     [] {
         Font f = simpleFont(10);
         // The range runs from SID 66 to 366, which is 301 names for the nine glyphs after
         // .notdef. The reader has to stop at the glyph count and not at the end of the range.
         f.charset = std::string(1, '\x02') + u16(sida) + u16(300);
         return f;
     }},
    {"ISOAdobe charset", [] { return predefinedCharsetFont(40, 0); }},
    {"Expert charset and encoding", [] { return predefinedCharsetFont(166, 1, 1); }},
    {"Expert Subset charset, Expert encoding", [] { return predefinedCharsetFont(87, 2, 1); }},
    {"custom encoding format 0",
     [] {
         Font f = simpleFont(5);
         // Four codes for glyphs 1 to 4, and the fourth, 0x41, is A again. Code A thus goes first
         // to glyph 1 and then to glyph 4, so both readers must agree on which assignment stands.
         f.encoding = std::string("\x00\x04", 2) + "ABC\x41";
         return f;
     }},
    {"custom encoding format 1",
     [] {
         Font f = simpleFont(8);
         // Two ranges, each a first code and the number of codes left. 0x41 with 2 left covers A
         // to C for glyphs 1 to 3, and 0x61 with 3 left covers a to d for glyphs 4 to 7.
         f.encoding = std::string("\x01\x02", 2) + "\x41\x02" + "\x61\x03";
         return f;
     }},
    {"custom encoding format 0 with supplement",
     [] {
         Font f = simpleFont(4);
         // The high bit of the format byte announces a supplement after the main table: a count,
         // then pairs of a code and a SID. Here 0xc8 is named B and 0x20 is named space, although
         // no glyph of this font has the name space.
         f.encoding = std::string("\x80\x03", 2) + "ABC" + "\x02" + "\xc8" + u16(sidB) + "\x20" + u16(sidSpace);
         return f;
     }},
    {"custom encoding format 1 with supplement",
     [] {
         Font f = simpleFont(4);
         // Format 1 with the supplement bit. One range gives a, b and c to glyphs 1 to 3, then the
         // single supplement entry names code 0xe0 with the SID of C.
         f.encoding = std::string("\x81\x01", 2) + "\x61\x02" + "\x01" + "\xe0" + u16(sidC);
         return f;
     }},
    {"glyph names from the String INDEX",
     [] {
         Font f = simpleFont(3);
         f.strings = {"alpha.alt", "beta.sc"};
         // SIDs from 391 on index the font's own strings, so glyph 1 is alpha.alt and glyph 2 is
         // beta.sc. The encoding below then gives them the codes a and b.
         f.charset = std::string(1, '\x00') + u16(391) + u16(392);
         f.encoding = std::string("\x00\x02", 2) + "ab";
         return f;
     }},
    {"CID-keyed, FDSelect format 3, two font dictionaries",
     [] {
         Font f = cidFont(6);
         f.fdDicts = {"", ""};
         f.fdPrivates = {num(500) + op(20), num(600) + op(20)};
         // Each range ends where the next one starts: glyphs 0 and 1 use dictionary 0, glyphs 2 to
         // 5 use dictionary 1, and the sentinel 6 closes the second range.
         f.fdSelect = std::string(1, '\x03') + u16(2) + u16(0) + '\x00' + u16(2) + '\x01' + u16(6);
         return f;
     }},
    {"CID-keyed, FDSelect format 0, sparse CIDs",
     [] {
         Font f = cidFont(4);
         // The CIDs are out of order, leave gaps, and include 65535, the largest a 16-bit charset
         // entry can hold.
         f.charset = std::string(1, '\x00') + u16(900) + u16(3) + u16(65535);
         f.fdDicts = {"", "", ""};
         // Three states of a Private DICT: present but empty, present with an entry, and no
         // Private entry at all. The FDSelect below uses all three dictionaries.
         f.fdPrivates = {"", num(1) + op(20), std::nullopt};
         f.fdSelect = std::string("\x00\x00\x01\x02\x01", 5);
         return f;
     }},
};

TEST(FoFiType1CTest, EveryTableFormMatchesFreeType)
{
    for (const OracleCase &c : oracleCases) {
        // The trace puts the case's label on failures raised inside compareCFF as well as on the
        // check below.
        SCOPED_TRACE(c.label);
        const fttest::CFFFacts facts = fttest::compareCFF(c.make().build());
        EXPECT_TRUE(facts.parsed);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Programs that do not parse.

// The byte length of the INDEX at pos.
size_t indexLength(const std::string &s, size_t pos)
{
    // The step through unsigned char matters where char is signed: a byte such as 0xff would
    // otherwise widen to a huge size_t.
    auto byte = [&](size_t p) { return static_cast<size_t>(static_cast<unsigned char>(s[p])); };
    const size_t count = (byte(pos) << 8) | byte(pos + 1);
    // An empty INDEX is its two count bytes alone, with no offSize and no offsets, so the general
    // formula below does not apply to it.
    if (count == 0) {
        return 2;
    }
    const size_t offSize = byte(pos + 2);
    size_t last = 0;
    for (size_t i = 0; i < offSize; ++i) {
        // Only the last offset is needed, as it marks the end of the data. It comes after count
        // earlier offsets, which start three bytes into the INDEX.
        last = (last << 8) | byte(pos + 3 + count * offSize + i);
    }
    // Offsets count from 1, so the data is one byte shorter than the last offset says. For the
    // name TestFont the offsets are 1 and 9, and the length is 3 + 2 * 1 + 9 - 1 = 13.
    return 3 + (count + 1) * offSize + last - 1;
}

// A valid font with its Name INDEX (0) or Top DICT INDEX (1) replaced: what follows moves, but the parse fails
// before any offset matters.
std::vector<unsigned char> replaceLeadingIndex(int which, const std::string &replacement)
{
    const std::string good = bytesOf(simpleFont().build());
    // The header is four bytes long and the Name INDEX follows it directly. Each round of the loop
    // steps over one INDEX, so which = 1 lands on the Top DICT INDEX.
    size_t pos = 4;
    for (int i = 0; i < which; ++i) {
        pos += indexLength(good, pos);
    }
    return vec(good.substr(0, pos) + replacement + good.substr(pos + indexLength(good, pos)));
}

// Takes the program by value, so the caller's copy stays intact for the next case. The position
// must lie inside the program.
std::vector<unsigned char> patched(std::vector<unsigned char> bytes, size_t pos, unsigned char value)
{
    bytes[pos] = value;
    return bytes;
}

TEST(FoFiType1CTest, RejectsDamagedPrograms)
{
    const std::vector<unsigned char> good = simpleFont().build();
    // The suffix goes after the builder's own Top DICT entries. An operator given again there
    // overrides the earlier value, which swaps one offset and leaves the rest of the font as
    // built.
    auto withSuffix = [](Font f, const std::string &suffix) {
        f.topDictSuffix = suffix;
        return f.build();
    };
    auto withEncoding = [](int glyphs, const std::string &encoding, std::vector<std::string> strings) {
        Font f = simpleFont(glyphs);
        f.encoding = encoding;
        f.strings = std::move(strings);
        return f.build();
    };
    // Starts from a CID-keyed font that parses and lets the case change what it needs, so that
    // change is the reason for the failure.
    auto cidWith = [](const std::function<void(Font &)> &change) {
        Font f = cidFont();
        change(f);
        return f.build();
    };
    // In the patched cases, bytes 4 and 5 are the Name INDEX count, byte 6 is its offSize, and
    // bytes 7 and 8 are its two offsets. OffSize must be 1 to 4, so 0 and 5 are the nearest values
    // outside. An end offset of 0xff claims a name of 254 bytes. The decreasing offsets are 1, 3,
    // 2, which would give the second element a negative length.
    const struct
    {
        const char *label;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"empty", {}},
        {"header alone", vec(std::string("\x01\x00\x04\x04", 4))},
        {"two stray bytes before the header", vec(std::string(2, '\0') + bytesOf(good))},
        {"empty Name INDEX", replaceLeadingIndex(0, cfftest::index({}))},
        {"Name INDEX of offSize 0", patched(good, 6, 0)},
        {"Name INDEX of offSize 5", patched(good, 6, 5)},
        {"Name INDEX running past the end", patched(good, 8, 0xff)},
        {"Name INDEX offsets decreasing", replaceLeadingIndex(0, u16(2) + "\x01\x01\x03\x02" + "ab")},
        {"empty Top DICT INDEX", replaceLeadingIndex(1, cfftest::index({}))},
        {"no CharStrings offset", withSuffix(simpleFont(), num(0) + op(17))},
        {"negative CharStrings offset", withSuffix(simpleFont(), num(-5) + op(17))},
        {"CharStrings beyond the end", withSuffix(simpleFont(), cfftest::num32(1 << 20) + op(17))},
        {"charset beyond the end", withSuffix(simpleFont(), cfftest::num32(1 << 20) + op(15))},
        {"Private DICT beyond the end", withSuffix(simpleFont(), num(10) + cfftest::num32(1 << 20) + op(18))},
        {"encoding beyond the end", withSuffix(simpleFont(), cfftest::num32(1 << 20) + op(16))},
        {"supplement naming a SID past the String INDEX",
         withEncoding(3, std::string("\x80\x01", 2) + "A" + "\x01" + "B" + u16(391 + 5), {"x"})},
        {"FDSelect range beyond the glyph count",
         cidWith([](Font &f) { f.fdSelect = std::string(1, '\x03') + u16(1) + u16(0) + '\x00' + u16(5); })},
        {"FDSelect range ending before it starts", cidWith([](Font &f) {
             // Two ranges where the first starts at glyph 2 and the second at glyph 1. The first
             // would therefore end before it begins, though the sentinel 4 matches the glyph
             // count.
             f.fdSelect = std::string(1, '\x03') + u16(2) + u16(2) + '\x00' + u16(1) + '\x00' + u16(4);
         })},
        {"empty FDArray", cidWith([](Font &f) { f.fdArrayRaw = cfftest::index({}); })},
        {"FDArray offSize 5", cidWith([](Font &f) { f.fdArrayRaw = u16(1) + "\x05"; })},
        {"FD Private entry of one operand", cidWith([](Font &f) {
             // Private takes two operands, size and offset, and this entry has one. The missing
             // fdPrivates value keeps the builder from adding a complete entry of its own.
             f.fdDicts = {num(10) + op(18)};
             f.fdPrivates = {std::nullopt};
         })},
    };
    // A charset may name SIDs past the String INDEX, but an encoding of such a glyph fails.
    {
        Font f = simpleFont(2);
        f.charset = std::string(1, '\x00') + u16(400);
        EXPECT_NE(FoFiType1C::make(f.build()), nullptr);
        // Giving code A to glyph 1 forces the lookup of SID 400, which has no string because the
        // font has no String INDEX entries. The same charset parsed above, where no code asked for
        // that name.
        f.encoding = std::string("\x00\x01", 2) + "A";
        EXPECT_EQ(FoFiType1C::make(f.build()), nullptr) << "encoding of an unknown SID";
    }
    for (const auto &c : cases) {
        EXPECT_EQ(FoFiType1C::make(std::vector<unsigned char>(c.bytes)), nullptr) << c.label;
    }
}

// Every structure of these fonts reaches to its last byte, so no prefix of them is a font.
TEST(FoFiType1CTest, EveryTruncationFails)
{
    Font simple = simpleFont(5);
    simple.strings = {"extra"};
    simple.encoding = std::string("\x00\x02", 2) + "AB";
    // A Private DICT with entries gives the truncation something to cut in that structure too,
    // just as the strings and the encoding do in theirs.
    simple.privateDict = num(-20) + num(0) + num(700) + num(10) + op(6) + num(5) + op(19);
    Font cid = cidFont(5);
    cid.fdDicts = {"", ""};
    cid.fdPrivates = {num(1) + op(20), num(2) + op(20)};
    for (const Font &font : {simple, cid}) {
        const std::vector<unsigned char> bytes = font.build();
        // The whole program must parse first; otherwise the failures of its prefixes would prove
        // nothing.
        ASSERT_NE(FoFiType1C::make(std::vector<unsigned char>(bytes)), nullptr);
        for (size_t n = 0; n < bytes.size(); ++n) {
            EXPECT_EQ(FoFiType1C::make(std::span<const unsigned char>(bytes.data(), n)), nullptr) << n;
        }
    }
}

TEST(FoFiType1CTest, ToleratesOneStrayLeadingByte)
{
    // None of these bytes is 1, the major version that a CFF header starts with, so the reader can
    // tell that the header has not begun yet.
    for (const char stray : {'\0', '\x02', '\x0a', '\xff'}) {
        std::vector<unsigned char> bytes = simpleFont().build();
        // The insertion moves the whole program by one byte while the offsets inside it keep their
        // values. They lead to the right places only if the stray byte is left out of the count.
        bytes.insert(bytes.begin(), static_cast<unsigned char>(stray));
        const std::unique_ptr<FoFiType1C> font = FoFiType1C::make(std::move(bytes));
        ASSERT_NE(font, nullptr) << static_cast<int>(stray);
        EXPECT_STREQ(font->getName(), "TestFont");
        // The length is that of the program without the stray byte, so positions taken from the
        // font are relative to the real header.
        EXPECT_EQ(font->getLength(), static_cast<int>(simpleFont().build().size()));
    }
}

TEST(FoFiType1CTest, NameIsTheExactBytesOfElementZero)
{
    Font f = simpleFont();
    // The explicit length of 8 carries the NUL and the bytes after it into the Name INDEX. Read as
    // a C string, the name ends at that NUL, which leaves Odd.
    f.name = std::string("Odd\0Name", 8);
    const std::unique_ptr<FoFiType1C> font = parse(f);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->getName(), "Odd");
}

// ---------------------------------------------------------------------------------------------------------------
// Tokens.

// One token in DICT or charstring form, as the token reader pushes it.
TEST(FoFiType1CTest, ReadsTokens)
{
    // The integer cases sit at the ends of each form. One byte b means b - 139, so 0x20 is -107
    // and 0xf6 is 107. Two bytes from 0xf7 mean (b0 - 247) * 256 + b1 + 108, so FA FF is 3 * 256 +
    // 255 + 108 = 1131; the forms from 0xfb mirror this below zero. In a charstring, FF 00 01 80
    // 00 is 0x18000 / 65536 = 1.5.
    const struct
    {
        std::string bytes;
        // Chooses between the two grammars, which give the bytes 29, 30 and 255 different
        // meanings.
        bool charstring;
        bool isNum;
        double value; // the number, or the operator code
        // Tells how the number was written and not whether it has a fraction: 1E3 is 1000 but
        // counts as floating point because it came in the real form.
        bool isFP;
    } cases[] = {
        {"\x8b", false, true, 0, false},
        {"\x20", false, true, -107, false},
        {"\xf6", false, true, 107, false},
        {std::string("\xf7\x00", 2), false, true, 108, false},
        {"\xfa\xff", false, true, 1131, false},
        {std::string("\xfb\x00", 2), false, true, -108, false},
        {"\xfe\xff", false, true, -1131, false},
        {std::string("\x1c\x80\x00", 3), false, true, -32768, false},
        {"\x1c\x7f\xff", false, true, 32767, false},
        {std::string("\x1d\x80\x00\x00\x00", 5), false, true, INT_MIN, false},
        {"\x1d\x7f\xff\xff\xff", false, true, INT_MAX, false},
        {real("1.5"), false, true, 1.5, true},
        {real("-2.25"), false, true, -2.25, true},
        {real("1E3"), false, true, 1000, true},
        {real("-.5E-2"), false, true, -0.005, true},
        {"\x1e\x1d\x2f", false, true, 1, true}, // a space ends what the number says
        {"\x1e\xff", false, true, 0, true},
        {"\x0c\x1e", false, false, opROS, false},
        {"\x11", false, false, 17, false},
        {"\x1f", false, false, 31, false},
        {"\xff", false, false, 255, false},
        // Charstrings: 29 and 30 are operators, 255 starts a 16.16 number.
        {"\x8b", true, true, 0, false},
        {"\x1c\xff\xfe", true, true, -2, false},
        {std::string("\xff\x00\x01\x80\x00", 5), true, true, 1.5, true},
        {std::string("\xff\xff\xff\x80\x00", 5), true, true, -0.5, true},
        {"\x1d", true, false, 29, false},
        {"\x1e", true, false, 30, false},
        {"\x0c\x23", true, false, 0x0C23, false},
        {"\x0e", true, false, 14, false},
    };
    for (const auto &c : cases) {
        Font f = simpleFont(1);
        // The bytes travel as the charstring of the single glyph. That gives them a known position
        // inside a font that parses, and the token reader is then pointed at that stretch, for the
        // DICT grammar too.
        f.charStrings = {c.bytes};
        std::unique_ptr<FoFiType1C> font = parse(f);
        ASSERT_NE(font, nullptr);
        const Type1CIndexVal val = Access::charString(*font, 0);
        // Starts false, so the check below passes only if the reader sets it.
        bool ok = false;
        const std::vector<Type1COp> tokens = Access::tokens(*font, val.pos, val.pos + val.len, c.charstring, &ok);
        SCOPED_TRACE(testing::PrintToString(std::vector<unsigned char>(c.bytes.begin(), c.bytes.end())) +
                     (c.charstring ? " in a charstring" : " in a DICT"));
        EXPECT_TRUE(ok);
        ASSERT_EQ(tokens.size(), 1U);
        EXPECT_EQ(tokens[0].isNum, c.isNum);
        if (c.isNum) {
            EXPECT_DOUBLE_EQ(tokens[0].num, c.value);
            EXPECT_EQ(tokens[0].isFP, c.isFP);
        } else {
            EXPECT_EQ(tokens[0].op, static_cast<int>(c.value));
        }
    }
}

TEST(FoFiType1CTest, LongRealStopsAfter64Characters)
{
    // Sixty-four ones and six nines: the real ends with the ones, and the nines are read as three integers (153 is
    // 14), followed by the terminating byte as an operator.
    std::string token = "\x1e" + std::string(32, '\x11') + "\x99\x99\x99\xff";
    Font f = simpleFont(1);
    f.charStrings = {token};
    std::unique_ptr<FoFiType1C> font = parse(f);
    ASSERT_NE(font, nullptr);
    const Type1CIndexVal val = Access::charString(*font, 0);
    bool ok = false;
    const std::vector<Type1COp> tokens = Access::tokens(*font, val.pos, val.pos + val.len, false, &ok);
    ASSERT_EQ(tokens.size(), 5U);
    // Sixty-four ones in a row make a number of 64 digits, hence the exponent 63. The nines would
    // have raised it to 69.
    EXPECT_DOUBLE_EQ(tokens[0].num, 1.1111111111111111e63);
    for (int i = 1; i < 4; ++i) {
        EXPECT_TRUE(tokens[static_cast<size_t>(i)].isNum);
        EXPECT_EQ(tokens[static_cast<size_t>(i)].num, 14);
    }
    EXPECT_FALSE(tokens[4].isNum);
}

// Every form that needs more bytes than the buffer has left, placed after the end of a font.
TEST(FoFiType1CTest, TokenPastTheEndClearsTheFlag)
{
    // In order: a 16-bit integer with one byte, a 32-bit integer with three, a real without its
    // closing nibble, a two-byte integer without its second byte, and an escape without its
    // operator.
    for (const std::string &token : {std::string("\x1c\x01"), std::string("\x1d\x01\x02\x03"), std::string("\x1e\x12"),
                                     std::string("\xf7"), std::string("\x0c")}) {
        std::vector<unsigned char> bytes = simpleFont().build();
        // Taken before the token is appended, so it is the position of the token's first byte. The
        // extra bytes do not stop the font from parsing, because no offset refers to them.
        const int end = static_cast<int>(bytes.size());
        bytes.insert(bytes.end(), token.begin(), token.end());
        std::unique_ptr<FoFiType1C> font = FoFiType1C::make(std::move(bytes));
        ASSERT_NE(font, nullptr);
        // Starts true here, the reverse of the token test above, so the check needs the reader to
        // clear it.
        bool ok = true;
        // The range of eight bytes is longer than any of these tokens, so the end of the buffer
        // stops the reader and not the end of the range. The incomplete token must not be pushed.
        EXPECT_TRUE(Access::tokens(*font, end, end + 8, false, &ok).empty());
        EXPECT_FALSE(ok) << testing::PrintToString(token);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Top DICT.

TEST(FoFiType1CTest, TopDictDefaults)
{
    const std::unique_ptr<FoFiType1C> font = parse(simpleFont());
    ASSERT_NE(font, nullptr);
    const Type1CTopDict &top = Access::topDict(*font);
    EXPECT_EQ(top.firstOp, 15); // the builder's charset entry comes first
    EXPECT_EQ(top.versionSID, 0);
    EXPECT_EQ(top.underlinePosition, -100);
    EXPECT_EQ(top.underlineThickness, 50);
    EXPECT_EQ(top.charstringType, 2);
    EXPECT_EQ(top.fontMatrix, (std::array<double, 6>{0.001, 0, 0, 0.001, 0, 0}));
    EXPECT_FALSE(top.hasFontMatrix);
    EXPECT_EQ(top.fontBBox, (std::array<double, 4>{0, 0, 0, 0}));
    // A font that is not CID-keyed counts as having one font dictionary, so its Private DICT is
    // element 0 of privateDicts.
    EXPECT_EQ(Access::nFDs(*font), 1);
    // Type 2 charstrings add 107 to a subroutine number when there are fewer than 1240
    // subroutines, and that includes none.
    EXPECT_EQ(Access::gsubrBias(*font), 107);
}

TEST(FoFiType1CTest, TopDictEntries)
{
    Font f = simpleFont();
    // These become SIDs 391 to 396 in this order, which the string entries of the Top DICT below
    // refer to.
    f.strings = {"1.0", "Notice", "Copyright", "Full Name", "Family", "Bold"};
    f.topDict = num(391) + op(0) + num(392) + op(1) + num(393) + op(0x0C00) + num(394) + op(2) + num(395) + op(3) +
                num(396) + op(4) + num(1) + op(0x0C01) + real("-12.5") + op(0x0C02) + num(-150) + op(0x0C03) + num(75) +
                op(0x0C04) + num(2) + op(0x0C05) + num(1) + op(0x0C06) + real(".002") + num(0) + real(".5") +
                real(".002") + num(10) + num(-20) + op(0x0C07) + num(123456) + op(13) + num(-50) + num(-250) +
                num(1000) + real("900.5") + op(5) + real("12.25") + op(0x0C08) + num(7) + op(0x0C21) /* unknown */;
    const std::unique_ptr<FoFiType1C> font = parse(f);
    ASSERT_NE(font, nullptr);
    const Type1CTopDict &top = Access::topDict(*font);
    // Version is operator 0 and comes first, since the test's entries are placed ahead of the
    // builder's. In the defaults test the builder's charset operator, 15, has that place.
    EXPECT_EQ(top.firstOp, 0);
    EXPECT_EQ((std::array{top.versionSID, top.noticeSID, top.copyrightSID, top.fullNameSID, top.familyNameSID,
                          top.weightSID}),
              (std::array{391, 392, 393, 394, 395, 396}));
    // SID 394 is element 3 of the font's own strings, because 394 - 391 = 3.
    EXPECT_EQ(Access::string(*font, top.fullNameSID), "Full Name");
    EXPECT_EQ(top.isFixedPitch, 1);
    EXPECT_EQ(top.italicAngle, -12.5);
    EXPECT_EQ(top.underlinePosition, -150);
    EXPECT_EQ(top.underlineThickness, 75);
    EXPECT_EQ(top.paintType, 2);
    EXPECT_EQ(top.charstringType, 1);
    EXPECT_EQ(top.fontMatrix, (std::array<double, 6>{0.002, 0, 0.5, 0.002, 10, -20}));
    EXPECT_TRUE(top.hasFontMatrix);
    EXPECT_EQ(top.uniqueID, 123456);
    EXPECT_EQ(top.fontBBox, (std::array<double, 4>{-50, -250, 1000, 900.5}));
    EXPECT_EQ(top.strokeWidth, 12.25);
}

// Integer fields truncate toward zero and saturate: the operands of hostile fonts may lie far outside the int range.
TEST(FoFiType1CTest, IntegerOperandsTruncateAndSaturate)
{
    // 1E999 is too large for a double and becomes infinity, which has to saturate like any large
    // value. 2147483647.9 lies just above INT_MAX and reaches it by truncation, and -2147483648.9
    // does the same at INT_MIN.
    const struct
    {
        std::string operand;
        int expected;
    } cases[] = {
        {real("2.9"), 2},
        {real("-2.9"), -2},
        {real("1E30"), INT_MAX},
        {real("-1E30"), INT_MIN},
        {real("1E999"), INT_MAX},
        {real("-1E999"), INT_MIN},
        {real("2147483647.9"), INT_MAX},
        {real("-2147483648.9"), INT_MIN},
    };
    for (const auto &c : cases) {
        Font f = simpleFont();
        // The same operand goes through two fields of the Top DICT and two of the Private DICT, so
        // the conversion is checked in both readers.
        f.topDict = c.operand + op(13) + c.operand + op(0x0C05);
        f.privateDict = c.operand + op(0x0C0A) + c.operand + op(19);
        const std::unique_ptr<FoFiType1C> font = parse(f);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(Access::topDict(*font).uniqueID, c.expected);
        EXPECT_EQ(Access::topDict(*font).paintType, c.expected);
        const Type1CPrivateDict &priv = Access::privateDicts(*font)[0];
        EXPECT_EQ(priv.blueShift, c.expected);
        // The Subrs offset is relative to the Private DICT; a sum beyond the int range saturates too.
        const long long subrs = std::clamp<long long>(
            static_cast<long long>(Access::topDict(*font).privateOffset) + c.expected, INT_MIN, INT_MAX);
        // For the operand 2 this is the Private DICT's position plus 2. For INT_MAX the sum is
        // clamped to INT_MAX, while for INT_MIN the positive position still fits and is added.
        // None of these offsets makes the parse fail.
        EXPECT_EQ(priv.subrsOffset, subrs);
    }
}

TEST(FoFiType1CTest, MissingOperandsReadWhatTheSlotsHold)
{
    // A fresh stack holds zeros; after a FontMatrix, slot 2 holds the operator FontBBox itself, whose number is the
    // matrix's third value, and slot 3 the fourth.
    const struct
    {
        std::string entries;
        std::array<double, 4> bbox;
    } cases[] = {
        {num(5) + num(6) + op(5), {5, 6, 0, 0}},
        {num(1) + num(2) + num(3) + num(4) + num(7) + num(8) + op(0x0C07) + num(5) + num(6) + op(5), {5, 6, 3, 4}},
    };
    for (const auto &c : cases) {
        Font f = simpleFont();
        // These entries are read before the builder's, so the first case does find a fresh stack.
        // In the second, 5 and 6 overwrite slots 0 and 1 of the matrix 1 2 3 4 7 8, and slots 2
        // and 3 still read 3 and 4.
        f.topDict = c.entries;
        const std::unique_ptr<FoFiType1C> font = parse(f);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(Access::topDict(*font).fontBBox, c.bbox);
    }
}

TEST(FoFiType1CTest, AFullStackEndsTheDict)
{
    // 48 is the CFF limit on operands, so this pair of values stands on either side of it.
    for (const int operands : {48, 49}) {
        Font f = simpleFont();
        std::string entry;
        for (int i = 0; i < operands; ++i) {
            entry += num(i + 1);
        }
        // As a suffix, the long entry follows the offsets the builder writes. The font thus still
        // parses when the DICT is cut short at this point.
        f.topDictSuffix = entry + op(13) + num(9) + op(0x0C05);
        const std::unique_ptr<FoFiType1C> font = parse(f);
        ASSERT_NE(font, nullptr);
        const bool applied = operands == 48;
        // UniqueID reads the first operand, which is 1. With 49 operands neither this entry nor
        // the complete PaintType entry after it takes effect, which shows that reading stopped and
        // did not just skip an entry.
        EXPECT_EQ(Access::topDict(*font).uniqueID, applied ? 1 : 0) << operands;
        EXPECT_EQ(Access::topDict(*font).paintType, applied ? 9 : 0) << operands;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Private DICTs.

TEST(FoFiType1CTest, PrivateDictDefaults)
{
    // The first value leaves out the Private entry, and the second gives a Private DICT of no
    // bytes. Both must end with the same defaults.
    for (const std::optional<std::string> &priv : {std::optional<std::string>(), std::optional<std::string>("")}) {
        Font f = simpleFont();
        f.privateDict = priv;
        const std::unique_ptr<FoFiType1C> font = parse(f);
        ASSERT_NE(font, nullptr);
        const Type1CPrivateDict &d = Access::privateDicts(*font)[0];
        EXPECT_EQ(d.nBlueValues, 0);
        EXPECT_EQ(d.blueScale, 0.039625);
        EXPECT_EQ(d.blueShift, 7);
        EXPECT_EQ(d.blueFuzz, 1);
        EXPECT_FALSE(d.hasStdHW);
        EXPECT_FALSE(d.hasForceBold);
        EXPECT_EQ(d.expansionFactor, 0.06);
        // Zero stands for no Subrs entry. The position of the Private DICT is added only when the
        // operator is present, so the empty DICT leaves zero here as well.
        EXPECT_EQ(d.subrsOffset, 0);
        EXPECT_FALSE(d.hasFontMatrix);
    }
}

TEST(FoFiType1CTest, PrivateDictEntries)
{
    Font f = simpleFont();
    f.privateDict = num(-20) + num(20) + num(680) + num(20) + op(6) + num(-250) + num(10) + op(7) + num(-15) + num(15) +
                    op(8) + num(-240) + num(5) + op(9) + real(".0454") + op(0x0C09) + num(3) + op(0x0C0A) + num(0) +
                    op(0x0C0B) + num(70) + op(10) + real("85.5") + op(11) + num(70) + num(5) + op(0x0C0C) +
                    real("80.5") + num(10) + num(4) + op(0x0C0D) + num(1) + op(0x0C0E) + real("1.25") + op(0x0C0F) +
                    num(1) + op(0x0C11) + real(".07") + op(0x0C12) + num(42) + op(0x0C13) + num(100) + op(19) +
                    real("500.5") + op(20) + num(600) + op(21);
    const std::unique_ptr<FoFiType1C> font = parse(f);
    ASSERT_NE(font, nullptr);
    const Type1CPrivateDict &d = Access::privateDicts(*font)[0];
    // These arrays are stored as differences and kept as running sums: -20, 20, 680, 20 becomes
    // -20, 0, 680, 700. The count field tells how much of the fixed array is in use.
    EXPECT_EQ(std::vector<int>(d.blueValues.begin(), d.blueValues.begin() + d.nBlueValues),
              (std::vector<int>{-20, 0, 680, 700}));
    EXPECT_EQ(std::vector<int>(d.otherBlues.begin(), d.otherBlues.begin() + d.nOtherBlues),
              (std::vector<int>{-250, -240}));
    EXPECT_EQ(std::vector<int>(d.familyBlues.begin(), d.familyBlues.begin() + d.nFamilyBlues),
              (std::vector<int>{-15, 0}));
    EXPECT_EQ(std::vector<int>(d.familyOtherBlues.begin(), d.familyOtherBlues.begin() + d.nFamilyOtherBlues),
              (std::vector<int>{-240, -235}));
    EXPECT_EQ(d.blueScale, 0.0454);
    EXPECT_EQ(d.blueShift, 3);
    EXPECT_EQ(d.blueFuzz, 0);
    EXPECT_TRUE(d.hasStdHW);
    EXPECT_EQ(d.stdHW, 70);
    EXPECT_TRUE(d.hasStdVW);
    EXPECT_EQ(d.stdVW, 85.5);
    EXPECT_EQ(std::vector<double>(d.stemSnapH.begin(), d.stemSnapH.begin() + d.nStemSnapH),
              (std::vector<double>{70, 75}));
    // The same running sum without truncation: 80.5, then 80.5 + 10 = 90.5, then 90.5 + 4 = 94.5.
    EXPECT_EQ(std::vector<double>(d.stemSnapV.begin(), d.stemSnapV.begin() + d.nStemSnapV),
              (std::vector<double>{80.5, 90.5, 94.5}));
    EXPECT_TRUE(d.hasForceBold);
    EXPECT_TRUE(d.forceBold);
    EXPECT_EQ(d.forceBoldThreshold, 1.25);
    EXPECT_EQ(d.languageGroup, 1);
    EXPECT_EQ(d.expansionFactor, 0.07);
    EXPECT_EQ(d.initialRandomSeed, 42);
    // The operand of Subrs is relative to the start of the Private DICT, while the stored offset
    // is counted from the start of the font.
    EXPECT_EQ(d.subrsOffset, Access::topDict(*font).privateOffset + 100);
    EXPECT_EQ(d.defaultWidthX, 500.5);
    EXPECT_TRUE(d.defaultWidthXFP);
    // The width is a plain integer here, so its FP flag stays false, while the real 500.5 sets the
    // flag of defaultWidthX. Charstring writers can use the flag to pick a number form.
    EXPECT_EQ(d.nominalWidthX, 600);
    EXPECT_FALSE(d.nominalWidthXFP);
}

TEST(FoFiType1CTest, BlueArraysStopAtTheirLimits)
{
    auto operands = [](int n) {
        std::string s;
        for (int i = 1; i <= n; ++i) {
            s += num(i);
        }
        return s;
    };
    const struct
    {
        const char *label;
        std::string entry;
        std::vector<int> blues;
        // How many values the same operands leave in StemSnapH. It holds doubles and at most 12 of
        // them, so it accepts the infinite operand and the sum past INT_MAX that end the integer
        // array.
        int stemSnaps;
    } cases[] = {
        {"fifteen operands keep fourteen", operands(15), {1, 3, 6, 10, 15, 21, 28, 36, 45, 55, 66, 78, 91, 105}, 12},
        {"an infinite operand ends the array", num(5) + real("1E999") + num(1), {5}, 3},
        {"a sum beyond 32 bits ends the array",
         cfftest::num32(INT_MAX) + num(-1) + num(2) + num(1),
         {INT_MAX, INT_MAX - 1},
         4},
        {"no operands", "", {}, 0},
    };
    for (const auto &c : cases) {
        Font f = simpleFont();
        // Each entry is used twice, as BlueValues (6) and as StemSnapH (0x0C0C), so one case shows
        // the integer and the floating point limits side by side.
        f.privateDict = c.entry + op(6) + c.entry + op(0x0C0C);
        const std::unique_ptr<FoFiType1C> font = parse(f);
        ASSERT_NE(font, nullptr) << c.label;
        const Type1CPrivateDict &d = Access::privateDicts(*font)[0];
        EXPECT_EQ(std::vector<int>(d.blueValues.begin(), d.blueValues.begin() + d.nBlueValues), c.blues) << c.label;
        EXPECT_EQ(d.nStemSnapH, c.stemSnaps) << c.label;
    }
}

TEST(FoFiType1CTest, DeltaArraysReadTheStackAsTheLastEntryLeftIt)
{
    Font f = simpleFont();
    // Operands after the last operator stay on the stack when the Private DICT ends.
    f.privateDict = num(7) + op(20) + num(10) + num(-3) + real("0.5") + num(4);
    const std::unique_ptr<FoFiType1C> font = parse(f);
    ASSERT_NE(font, nullptr);
    // The 7 was consumed by its operator, which leaves 10, -3, 0.5 and 4.
    EXPECT_EQ(Access::nOps(*font), 4);
    std::array<int, 3> ints{};
    EXPECT_EQ(font->getDeltaIntArray(ints), 3);
    // The array has three slots, so the fourth operand is not used. The sums are 10, 7 and 7.5,
    // and the last is truncated to 7 when stored.
    EXPECT_EQ(ints, (std::array<int, 3>{10, 7, 7}));
    std::array<double, 8> fps{};
    // Here there are more slots than operands, so the operand count sets the limit. The fraction
    // stays in the running sum: 7.5 + 4 = 11.5.
    EXPECT_EQ(font->getDeltaFPArray(fps), 4);
    EXPECT_EQ(fps[2], 7.5);
    EXPECT_EQ(fps[3], 11.5);
}

// ---------------------------------------------------------------------------------------------------------------
// CID-keyed and synthetic fonts.

TEST(FoFiType1CTest, CIDFontWithoutFDArrayHasOneDefaultPrivateDict)
{
    Font f = cidFont();
    f.fdDicts.clear();
    f.fdPrivates.clear();
    f.fdSelect.reset();
    const std::unique_ptr<FoFiType1C> font = parse(f);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(Access::nFDs(*font), 1);
    EXPECT_EQ(Access::privateDicts(*font)[0].blueShift, 7);
    EXPECT_EQ(font->getEncodingA(), nullptr);
    // Without an FDSelect each of the four glyphs falls to dictionary 0, the one default Private
    // DICT made above.
    EXPECT_EQ(Access::fdSelect(*font), std::vector<unsigned char>(4, 0));
}

TEST(FoFiType1CTest, FontDictionaries)
{
    Font f = cidFont();
    // The first dictionary has a matrix ahead of its Private entry, the second has a Private entry
    // alone, and the third has an unrelated entry and no Private.
    f.fdDicts = {real(".002") + num(0) + num(0) + real(".002") + num(0) + num(0) + op(0x0C07), "", num(0) + op(0x0C05)};
    f.fdPrivates = {num(3) + op(0x0C0A), num(4) + op(0x0C0A), std::nullopt};
    const std::unique_ptr<FoFiType1C> font = parse(f);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(Access::nFDs(*font), 3);
    const std::vector<Type1CPrivateDict> &dicts = Access::privateDicts(*font);
    // A font dictionary's matrix is kept with its Private DICT, so one index from FDSelect reaches
    // both.
    EXPECT_TRUE(dicts[0].hasFontMatrix);
    EXPECT_EQ(dicts[0].fontMatrix, (std::array<double, 6>{0.002, 0, 0, 0.002, 0, 0}));
    EXPECT_EQ(dicts[0].blueShift, 3);
    EXPECT_FALSE(dicts[1].hasFontMatrix);
    EXPECT_EQ(dicts[1].blueShift, 4);
    EXPECT_EQ(dicts[2].blueShift, 7); // no Private entry: the defaults
}

TEST(FoFiType1CTest, FontMatrixAfterThePrivateEntryIsIgnored)
{
    Font f = cidFont();
    f.fdDicts = {""};
    f.fdPrivates = {std::nullopt};
    // The raw array gives the test control over the order of entries, with the matrix after
    // Private. The Private entry itself has size 0 and offset 0.
    f.fdArrayRaw =
        cfftest::index({num(0) + num(0) + op(18) + num(2) + num(0) + num(0) + num(2) + num(0) + num(0) + op(0x0C07)});
    const std::unique_ptr<FoFiType1C> font = parse(f);
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(Access::privateDicts(*font)[0].hasFontMatrix);
}

TEST(FoFiType1CTest, SyntheticFontHasNoEncoding)
{
    Font f = simpleFont();
    // Operator 0x0C14 is SyntheticBase, which marks the font as synthetic. The encoding set below
    // is in the font but must not be used.
    f.topDict = num(0) + op(0x0C14);
    f.encoding = std::string("\x00\x01", 2) + "A";
    const std::unique_ptr<FoFiType1C> font = parse(f);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getEncodingA(), nullptr);
    EXPECT_TRUE(font->getCIDToGIDMap().empty());
}

// Overlapping Private DICTs cannot make a small font cost quadratic time: beyond a budget, they keep defaults.
TEST(FoFiType1CTest, OverlappingPrivateDictsAreBounded)
{
    const size_t fds = 400;
    std::string bigPrivate;
    // Each round adds four bytes, so this makes some 25,000 StemSnapH entries. Reading them for
    // all 400 font dictionaries would mean about 40 million bytes from a font of a little over
    // 100,000.
    while (bigPrivate.size() < 100000) {
        bigPrivate += num(1) + num(2) + op(0x0C0C);
    }
    // BlueShift comes last, so a dictionary that was read to its end shows 3 and one that was
    // skipped shows the default 7.
    bigPrivate += num(3) + op(0x0C0A);
    // The Top DICT's Private entry places the bytes; a CID-keyed font reads only its font dictionaries' entries.
    Font f = cidFont();
    f.privateDict = bigPrivate;
    auto fdArray = [&](int size, int offset) {
        // Size and offset are written in the five-byte integer form whatever their value. The
        // array therefore takes the same room with zeros as with the real numbers, which the two
        // passes below depend on.
        return cfftest::index(std::vector<std::string>(fds, cfftest::num32(size) + cfftest::num32(offset) + op(18)), 4);
    };
    f.fdArrayRaw = fdArray(0, 0);
    // The first pass has zero sizes and serves to learn where the builder puts the big Private
    // DICT.
    const std::unique_ptr<FoFiType1C> placed = parse(f);
    ASSERT_NE(placed, nullptr);
    // Every font dictionary points at those bytes; the FDArray keeps its size, so nothing moves.
    f.fdArrayRaw = fdArray(Access::topDict(*placed).privateSize, Access::topDict(*placed).privateOffset);
    // Must exist before the parse whose messages are to be counted.
    testsupport::ErrorCapture errors;
    const std::unique_ptr<FoFiType1C> font = parse(f);
    ASSERT_NE(font, nullptr);
    const std::vector<Type1CPrivateDict> &dicts = Access::privateDicts(*font);
    ASSERT_EQ(dicts.size(), fds);
    EXPECT_EQ(dicts.front().blueShift, 3);
    EXPECT_EQ(dicts.back().blueShift, 7);
    // The message comes once for the font and not once for each dictionary left at its defaults.
    EXPECT_EQ(errors.count("CFF font's Private DICTs overlap too much: the rest keep their defaults"), 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Strings.

TEST(FoFiType1CTest, Strings)
{
    Font f = simpleFont();
    // These four become SIDs 391 to 394. The long one shows the cut at 255 characters, the third
    // the cut at a NUL, and the last that an empty string is still a string.
    f.strings = {"short", std::string(300, 'x'), std::string("nul\0after", 9), ""};
    const std::unique_ptr<FoFiType1C> font = parse(f);
    ASSERT_NE(font, nullptr);
    // A negative SID reads as an empty string, unlike one past the end, which has no value at all.
    EXPECT_EQ(Access::string(*font, -1), "");
    EXPECT_EQ(Access::string(*font, 0), ".notdef");
    EXPECT_EQ(Access::string(*font, 390), "Semibold");
    EXPECT_EQ(Access::string(*font, 391), "short");
    EXPECT_EQ(Access::string(*font, 392), std::string(255, 'x'));
    EXPECT_EQ(Access::string(*font, 393), "nul");
    EXPECT_EQ(Access::string(*font, 394), "");
    // One past the font's last string. SID 390 above is the last of the standard strings, so both
    // borders of the font's own range are covered.
    EXPECT_EQ(Access::string(*font, 395), std::nullopt);
    const std::unique_ptr<FoFiType1C> noStrings = parse(simpleFont());
    EXPECT_EQ(Access::string(*noStrings, 391), std::nullopt);
}

// ---------------------------------------------------------------------------------------------------------------
// Charsets, encodings, FDSelect and the CID map.

TEST(FoFiType1CTest, Charsets)
{
    auto names = [](const FoFiType1C &font) {
        std::vector<std::string> out;
        for (int g = 0; g < Access::nGlyphs(font); ++g) {
            // A dash marks a glyph without any name, which keeps it apart from one named .notdef.
            out.push_back(Access::glyphName(font, g).value_or("-"));
        }
        return out;
    };
    // Each case sets either a charset table or a predefined offset. In the format 1 case, 5 names
    // left after A would reach F, but four glyphs use up only A to C. An unknown format leaves
    // each SID at 0, which is .notdef.
    const struct
    {
        const char *label;
        int glyphs;
        std::optional<std::string> charset;
        std::optional<int> charsetOffset;
        std::vector<std::string> expected;
    } cases[] = {
        {"format 0", 3, std::string(1, '\0') + u16(sidB) + u16(sidA), {}, {".notdef", "B", "A"}},
        {"format 1 with more names than glyphs",
         4,
         std::string(1, '\x01') + u16(sidA) + '\x05',
         {},
         {".notdef", "A", "B", "C"}},
        {"format 2 ranges one after the other",
         4,
         std::string(1, '\x02') + u16(sidA) + u16(1) + u16(sida) + u16(0),
         {},
         {".notdef", "A", "B", "a"}},
        {"an unknown format names nothing", 3, std::string(1, '\x07'), {}, {".notdef", ".notdef", ".notdef"}},
        {"one glyph", 1, std::string(1, '\0'), {}, {".notdef"}},
        {"ISOAdobe", 3, {}, 0, {".notdef", "space", "exclam"}},
        {"Expert", 3, {}, 1, {".notdef", "space", "exclamsmall"}},
        {"Expert Subset", 3, {}, 2, {".notdef", "space", "dollaroldstyle"}},
    };
    for (const auto &c : cases) {
        Font f = simpleFont(c.glyphs);
        f.charset = c.charset;
        f.charsetOffset = c.charsetOffset;
        const std::unique_ptr<FoFiType1C> font = parse(f);
        ASSERT_NE(font, nullptr) << c.label;
        EXPECT_EQ(names(*font), c.expected) << c.label;
    }
}

TEST(FoFiType1CTest, PredefinedCharsetShorterThanTheFont)
{
    const std::unique_ptr<FoFiType1C> font = parse(predefinedCharsetFont(300, 1));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(Access::nGlyphs(*font), 300);
    // The Expert charset names 166 glyphs with .notdef among them, so glyph 165 is the last with a
    // name. The parse still succeeds, and code that walks the charset must stop at this length and
    // not at the glyph count.
    EXPECT_EQ(Access::charsetLength(*font), 166);
    EXPECT_EQ(Access::glyphName(*font, 165), "Ydieresissmall");
    EXPECT_EQ(Access::glyphName(*font, 166), std::nullopt);
}

TEST(FoFiType1CTest, Encodings)
{
    // Glyphs are named A, B, C and so on from glyph 1. In the ABA case glyph 3 takes code A from
    // glyph 1. In the range case, 0xfa with 10 left covers 250 to 260: glyphs 1 to 11 are used up
    // though only six codes exist, so the next range starts at glyph 12, which is L.
    const struct
    {
        const char *label;
        int glyphs;
        std::string encoding;
        std::vector<std::pair<int, const char *>> expected; // every named code
    } cases[] = {
        {"format 0", 4, std::string("\x00\x03", 2) + "ABA", {{'A', "C"}, {'B', "B"}}},
        {"format 0 with more codes than glyphs", 3, std::string("\x00\x05", 2) + "abcde", {{'a', "A"}, {'b', "B"}}},
        {"format 1 range past code 255 uses up its glyphs",
         14,
         std::string("\x01\x02", 2) + "\xfa\x0a" + std::string("\x41\x00", 2),
         {{250, "A"}, {251, "B"}, {252, "C"}, {253, "D"}, {254, "E"}, {255, "F"}, {'A', "L"}}},
        {"format 0 supplement overrides the codes",
         3,
         std::string("\x80\x02", 2) + "AB" + "\x02" + "A" + u16(sida) + "\xe0" + u16(sidSpace),
         {{'A', "a"}, {'B', "B"}, {0xe0, "space"}}},
        {"format 1 supplement",
         3,
         std::string("\x81\x01", 2) + "\x30\x01" + "\x01" + "\x31" + u16(sidD),
         {{'0', "A"}, {'1', "D"}}},
        {"an unknown format names nothing, its supplement included",
         3,
         std::string("\x82\x01", 2) + "A" + "\x01" + "B" + u16(sida),
         {}},
    };
    for (const auto &c : cases) {
        Font f = simpleFont(c.glyphs);
        f.encoding = c.encoding;
        const std::unique_ptr<FoFiType1C> font = parse(f);
        ASSERT_NE(font, nullptr) << c.label;
        const char *const *enc = font->getEncodingA();
        ASSERT_NE(enc, nullptr);
        std::vector<std::pair<int, std::string>> named;
        for (int code = 0; code < 256; ++code) {
            // A null entry is a code without a name; the table has 256 entries.
            if (enc[code]) {
                named.emplace_back(code, enc[code]);
            }
        }
        std::vector<std::pair<int, std::string>> expected(c.expected.begin(), c.expected.end());
        // The codes are collected in ascending order, while the cases list them in the order of
        // the encoding, as with A after 255.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(named, expected) << c.label;
    }
}

TEST(FoFiType1CTest, PredefinedEncodingsAreTheSharedTables)
{
    for (const auto &[offset, table] : {std::pair{0, standardGlyphEncoding}, std::pair{1, expertGlyphEncoding}}) {
        Font f = simpleFont();
        f.encodingOffset = offset;
        const std::unique_ptr<FoFiType1C> font = parse(f);
        ASSERT_NE(font, nullptr);
        // Compares pointers, not names: a predefined encoding is the shared table itself and not a
        // copy for the font.
        EXPECT_EQ(font->getEncodingA(), table);
    }
}

TEST(FoFiType1CTest, FDSelect)
{
    // Seven glyphs in each case. Glyphs that no range covers, before the first or after the
    // sentinel, use dictionary 0, and so do all seven when the format is unknown or the table is
    // absent.
    const struct
    {
        const char *label;
        std::optional<std::string> fdSelect;
        std::vector<unsigned char> expected;
    } cases[] = {
        {"format 0", std::string("\x00\x01\x00\x02\x02\x01\x00\x00", 8), {1, 0, 2, 2, 1, 0, 0}},
        {"format 3 starting at glyph 5",
         std::string(1, '\x03') + u16(1) + u16(5) + '\x02' + u16(7),
         {0, 0, 0, 0, 0, 2, 2}},
        {"format 3 ending before the last glyph",
         std::string(1, '\x03') + u16(2) + u16(0) + '\x01' + u16(2) + '\x02' + u16(4),
         {1, 1, 2, 2, 0, 0, 0}},
        {"format 3 of no ranges", std::string(1, '\x03') + u16(0) + u16(0), {0, 0, 0, 0, 0, 0, 0}},
        {"an unknown format", std::string("\x01\x01\x01", 3), {0, 0, 0, 0, 0, 0, 0}},
        {"none", std::nullopt, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        Font f = cidFont(7);
        // Three dictionaries, so the indices 0 to 2 in the cases above all refer to one that
        // exists.
        f.fdDicts = {"", "", ""};
        f.fdPrivates = {std::nullopt, std::nullopt, std::nullopt};
        f.fdSelect = c.fdSelect;
        const std::unique_ptr<FoFiType1C> font = parse(f);
        ASSERT_NE(font, nullptr) << c.label;
        EXPECT_EQ(Access::fdSelect(*font), c.expected) << c.label;
    }
    // Indices beyond the font dictionaries are the converters' to check.
    Font f = cidFont(2);
    // Glyph 0 names dictionary 7 in a font that has just one. The parser stores the number as it
    // stands, so a user of fdSelect has to compare it with nFDs before indexing privateDicts.
    f.fdSelect = std::string("\x00\x07\x00", 3);
    const std::unique_ptr<FoFiType1C> font = parse(f);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(Access::fdSelect(*font), (std::vector<unsigned char>{7, 0}));
}

TEST(FoFiType1CTest, CIDToGIDMap)
{
    EXPECT_TRUE(parse(simpleFont())->getCIDToGIDMap().empty());
    // The map runs to the highest CID in use, with 0 for a CID without a glyph. With CIDs 5 and 2
    // for glyphs 1 and 2, it has six entries: index 5 holds 1, index 2 holds 2 and the rest hold
    // 0.
    const struct
    {
        const char *label;
        int glyphs;
        std::string charset;
        std::vector<int> expected;
    } cases[] = {
        {"consecutive", 3, std::string(1, '\x02') + u16(1) + u16(1), {0, 1, 2}},
        {"sparse", 3, std::string(1, '\0') + u16(5) + u16(2), {0, 0, 2, 0, 0, 1}},
        {"two glyphs of one CID: the higher wins", 4, std::string(1, '\0') + u16(2) + u16(1) + u16(2), {0, 2, 3}},
        {"one glyph", 1, std::string(1, '\0'), {0}},
    };
    for (const auto &c : cases) {
        Font f = cidFont(c.glyphs);
        f.charset = c.charset;
        const std::unique_ptr<FoFiType1C> font = parse(f);
        ASSERT_NE(font, nullptr) << c.label;
        EXPECT_EQ(font->getCIDToGIDMap(), c.expected) << c.label;
    }
    Font empty = cidFont(0);
    empty.fdSelect.reset();
    const std::unique_ptr<FoFiType1C> font = parse(empty);
    ASSERT_NE(font, nullptr);
    // Even without glyphs the map keeps its entry for CID 0, so an empty map means a font that is
    // not CID-keyed.
    EXPECT_EQ(font->getCIDToGIDMap(), std::vector<int>{0});
    EXPECT_TRUE(Access::fdSelect(*font).empty());
}

TEST(FoFiType1CTest, LoadReportsAMissingFile)
{
    testsupport::ErrorCapture errors;
    EXPECT_EQ(FoFiType1C::load("/nonexistent/font.cff"), nullptr);
    // A file that cannot be opened gives both a null result and one message with its path.
    EXPECT_EQ(errors.count("Cannot open '/nonexistent/font.cff'"), 1);
}

} // namespace
