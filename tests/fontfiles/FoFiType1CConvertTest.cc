// CFF fonts built in the test, converted to Type 1, CIDFontType 0 and Type 0 programs and read back with the
// reader of tests/fontfiles/Type1ProgramReader.h (and with FreeType where a case is about loading).
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fontfiles/FoFiType1C.h"
#include "fontfiles/FontEncodingTables.h"
#include "tests/fontfiles/CFFBuilder.h"
#include "tests/fontfiles/FoFiType1CTestAccess.h"
#include "tests/fontfiles/Type1ConversionOracle.h"
#include "tests/fontfiles/Type1ProgramReader.h"
#include "tests/support/ErrorCapture.h"

namespace {

using cfftest::Font;
using cfftest::num;
using cfftest::op;
using cfftest::real;
using cfftest::u16;

constexpr int sidA = 34, sidB = 35;
constexpr int opROS = 0x0C1E;

// A Type 2 charstring from text: integers, reals with the suffix "f" (the 16.16 form), operator names, and raw
// bytes written #xx.
std::string t2(const std::string &text)
{
    static const std::map<std::string, int> ops = {
        {"hstem", 1},       {"vstem", 3},       {"vmoveto", 4},    {"rlineto", 5},    {"hlineto", 6},
        {"vlineto", 7},     {"rrcurveto", 8},   {"callsubr", 10},  {"return", 11},    {"endchar", 14},
        {"op15", 15},       {"hstemhm", 18},    {"hintmask", 19},  {"cntrmask", 20},  {"rmoveto", 21},
        {"hmoveto", 22},    {"vstemhm", 23},    {"rcurveline", 24}, {"rlinecurve", 25}, {"vvcurveto", 26},
        {"hhcurveto", 27},  {"callgsubr", 29},  {"vhcurveto", 30}, {"hvcurveto", 31}, {"hflex", 0x0C22},
        {"flex", 0x0C23},   {"hflex1", 0x0C24}, {"flex1", 0x0C25}, {"div", 0x0C0C},
    };
    std::string out;
    std::istringstream words(text);
    for (std::string w; words >> w;) {
        if (const auto it = ops.find(w); it != ops.end()) {
            out += op(it->second);
        } else if (w[0] == '#') {
            out += static_cast<char>(std::stoi(w.substr(1), nullptr, 16));
        } else if (w.back() == 'f') {
            const auto v = static_cast<unsigned int>(static_cast<int>(std::lround(std::stod(w) * 65536)));
            out += '\xff';
            out += static_cast<char>(v >> 24);
            out += static_cast<char>(v >> 16);
            out += static_cast<char>(v >> 8);
            out += static_cast<char>(v);
        } else {
            out += num(std::stoi(w));
        }
    }
    return out;
}

const std::string widths = num(300) + op(20) + num(500) + op(21); // defaultWidthX, nominalWidthX

// An 8-bit font of .notdef and the glyph A, with the widths above.
Font glyphFont(const std::string &charstring)
{
    Font f;
    f.charStrings = {t2("endchar"), charstring};
    f.charset = std::string(1, '\0') + u16(sidA);
    f.privateDict = widths;
    return f;
}

std::unique_ptr<FoFiType1C> make(const Font &f)
{
    std::unique_ptr<FoFiType1C> font = FoFiType1C::make(f.build());
    EXPECT_TRUE(font);
    return font;
}

t1read::Type1Program type1Of(const Font &f, const char *psName = nullptr)
{
    std::unique_ptr<FoFiType1C> font = make(f);
    return font ? t1read::readType1(fttest::toType1(*font, psName)) : t1read::Type1Program();
}

std::string glyphA(const Font &f)
{
    return type1Of(f).glyph("A");
}

// ---------------------------------------------------------------------------------------------------------------
// Charstrings.

struct CharstringCase
{
    const char *type2;
    const char *type1;
};

void expectConversions(const std::vector<CharstringCase> &cases)
{
    for (const CharstringCase &c : cases) {
        EXPECT_EQ(glyphA(glyphFont(t2(c.type2))), c.type1) << c.type2;
    }
}

TEST(FoFiType1CConvertTest, WidthsMovesAndClosedPaths)
{
    expectConversions({
        // The width is nominalWidthX plus the operand that an operator has one more of than it needs.
        {"100 10 20 rmoveto endchar", "0 600 hsbw 10 20 rmoveto endchar"},
        {"endchar", "0 300 hsbw endchar"},
        {"-20 5 hmoveto endchar", "0 480 hsbw 5 hmoveto endchar"},
        {"5 vmoveto endchar", "0 300 hsbw 5 vmoveto endchar"},
        {"40 endchar", "0 540 hsbw endchar"},
        {"7 op15 endchar", "0 507 hsbw endchar"},
        // A moveto and endchar close a drawn subpath; a moveto alone leaves nothing to close.
        {"0 0 rmoveto 10 0 rlineto 5 hmoveto 5 vlineto 7 vmoveto endchar",
         "0 300 hsbw 0 0 rmoveto 10 0 rlineto closepath 5 hmoveto 5 vlineto closepath 7 vmoveto endchar"},
        // endchar with four operands is seac, with its side bearing 0 and no endchar after it; other counts
        // write nothing.
        {"10 20 100 65 194 endchar", "0 510 hsbw 0 20 100 65 194 seac"},
        {"20 100 65 194 endchar", "0 300 hsbw 0 20 100 65 194 seac"},
        {"1 2 endchar", "0 300 hsbw"},
    });
}

TEST(FoFiType1CConvertTest, StemHints)
{
    expectConversions({
        // Edges accumulate; a negative width becomes the same stem from its other edge.
        {"10 20 30 40 hstem endchar", "0 300 hsbw 10 20 hstem 60 40 hstem endchar"},
        {"7 10 20 30 -40 vstem endchar", "0 507 hsbw 10 20 vstem 20 40 vstem endchar"},
        {"10.5f 20 hstem endchar", "0 300 hsbw 2688 256 div 20 hstem endchar"},
        {"1 -2.5f hstem endchar", "0 300 hsbw -384 256 div 640 256 div hstem endchar"},
        // Hints for hint masks are dropped, and so are the mask bytes: (hints + 7) / 8 of them. Each mask here
        // is an endchar byte that would end the glyph if it were read.
        {"10 20 30 40 hstemhm 1 2 3 4 hintmask #0e 0 0 rmoveto endchar", "0 300 hsbw 0 0 rmoveto endchar"},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 vstemhm cntrmask #0e #0e 0 0 rmoveto endchar",
         "0 300 hsbw 0 0 rmoveto endchar"},
        {"9 1 2 hstemhm hintmask #ff 0 0 rmoveto endchar", "0 509 hsbw 0 0 rmoveto endchar"},
        {"1 2 3 4 5 hintmask #0e 0 0 rmoveto endchar", "0 501 hsbw 0 0 rmoveto endchar"},
    });
}

TEST(FoFiType1CConvertTest, LinesAndCurves)
{
    const std::string m = "0 0 rmoveto ";
    const std::string h = "0 300 hsbw 0 0 rmoveto ";
    const std::string e = " closepath endchar";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1 2 3 4 rlineto", "1 2 rlineto 3 4 rlineto"},
        {"1 2 3 hlineto 4 5 vlineto", "1 hlineto 2 vlineto 3 hlineto 4 vlineto 5 hlineto"},
        {"1 2 3 4 5 6 7 8 9 10 11 12 rrcurveto", "1 2 3 4 5 6 rrcurveto 7 8 9 10 11 12 rrcurveto"},
        {"1 2 3 4 5 6 7 8 rcurveline", "1 2 3 4 5 6 rrcurveto 7 8 rlineto"},
        {"1 2 3 4 5 6 7 8 rlinecurve", "1 2 rlineto 3 4 5 6 7 8 rrcurveto"},
        {"1 2 3 4 5 vvcurveto", "1 2 3 4 0 5 rrcurveto"},
        {"1 2 3 4 5 6 7 8 vvcurveto", "0 1 2 3 0 4 rrcurveto 0 5 6 7 0 8 rrcurveto"},
        {"1 2 3 4 5 hhcurveto", "2 1 3 4 5 0 rrcurveto"},
        {"1 2 3 4 hhcurveto", "1 0 2 3 4 0 rrcurveto"},
        {"1 2 3 4 5 6 7 8 vhcurveto", "1 2 3 4 vhcurveto 5 6 7 8 hvcurveto"},
        {"1 2 3 4 5 6 7 8 9 vhcurveto", "1 2 3 4 vhcurveto 5 0 6 7 9 8 rrcurveto"},
        {"1 2 3 4 5 vhcurveto", "0 1 2 3 4 5 rrcurveto"},
        {"1 2 3 4 5 hvcurveto", "1 0 2 3 5 4 rrcurveto"},
        {"1 2 3 4 5 6 7 8 9 hvcurveto", "1 2 3 4 hvcurveto 0 5 6 7 8 9 rrcurveto"},
        // The flex forms become two curves; the flex depth is dropped.
        {"1 2 3 4 5 6 7 8 9 10 11 12 50 flex", "1 2 3 4 5 6 rrcurveto 7 8 9 10 11 12 rrcurveto"},
        {"1 2 3 4 5 6 7 hflex", "1 0 2 3 4 0 rrcurveto 5 0 6 -3 7 0 rrcurveto"},
        {"1 2 3.5f 4 5 6 7 hflex", "1 0 2 896 256 div 4 0 rrcurveto 5 0 6 -896 256 div 7 0 rrcurveto"},
        {"1 2 3 4 5 6 7 8 9 hflex1", "1 2 3 4 5 0 rrcurveto 6 0 7 8 9 -14 rrcurveto"},
        {"1 2 3 4 5 6 7 8 9 10 11 flex1", "1 2 3 4 5 6 rrcurveto 7 8 9 10 -25 11 rrcurveto"},
        {"1 0 3 0 5 0 7 0 9 -1 11 flex1", "1 0 3 0 5 0 rrcurveto 7 0 9 -1 11 1 rrcurveto"},
        // Operands that no rule takes are dropped with the operator.
        {"1 2 3 rlineto", "1 2 rlineto"},
    };
    for (const auto &[type2, type1] : cases) {
        EXPECT_EQ(glyphA(glyphFont(t2(m + type2 + " endchar"))), h + type1 + e) << type2;
    }
    // Drawing operators open the path even without operands.
    EXPECT_EQ(glyphA(glyphFont(t2("0 0 rmoveto rlineto endchar"))), h + "closepath endchar");
}

// The Type 1 number forms at their edges, and reals, which Type 1 charstrings lack, as a division.
TEST(FoFiType1CConvertTest, NumberForms)
{
    const struct
    {
        std::string operand; // a Type 2 operand, or a width (nominalWidthX + 0) given in the Private DICT
        std::string privateDict;
        std::vector<int> bytes;
    } cases[] = {
        {"0", "", {139}},
        {"107", "", {246}},
        {"-107", "", {32}},
        {"108", "", {247, 0}},
        {"1131", "", {250, 255}},
        {"1132", "", {255, 0, 0, 4, 108}},
        {"-108", "", {251, 0}},
        {"-1131", "", {254, 255}},
        {"-1132", "", {255, 255, 255, 251, 148}},
        {"32767", "", {255, 0, 0, 127, 255}},
        {"12.5f", "", {255, 0, 0, 0x0c, 0x80, 255, 0, 0, 1, 0, 12, 12}},
        {"-0.5f", "", {255, 255, 255, 255, 0x80, 255, 0, 0, 1, 0, 12, 12}},
        // A real too large for the division is rounded, so that hsbw keeps both its operands.
        {"", real("33000.5") + op(21), {255, 0, 0, 0x80, 0xe9}},
        {"", real("-40000.25") + op(21), {255, 255, 255, 0x63, 0xc0}},
        {"", real("-32768") + op(21), {255, 0xff, 0x80, 0, 0, 255, 0, 0, 1, 0, 12, 12}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.operand + " " + testing::PrintToString(c.privateDict));
        std::string expected;
        std::string charstring;
        if (c.privateDict.empty()) {
            // The operand, through hmoveto after the default width.
            charstring = t2(c.operand + " hmoveto endchar");
            expected = std::string("\x8b\xf7\xc0\x0d", 4);
            for (const int b : c.bytes) {
                expected += static_cast<char>(b);
            }
            expected += "\x16\x0e";
        } else {
            // The width of "0 0 0 rmoveto": nominalWidthX itself.
            charstring = t2("0 0 0 rmoveto endchar");
            expected = "\x8b";
            for (const int b : c.bytes) {
                expected += static_cast<char>(b);
            }
            expected += std::string("\x0d\x8b\x8b\x15\x0e", 5);
        }
        Font f = glyphFont(charstring);
        if (!c.privateDict.empty()) {
            f.privateDict = num(300) + op(20) + c.privateDict;
        }
        const t1read::Type1Program p = type1Of(f);
        ASSERT_EQ(p.charStrings.size(), 2U);
        EXPECT_EQ(t1read::charstringBytes(p.charStrings[1].second), expected);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Subroutines.

TEST(FoFiType1CConvertTest, SubroutinesExpandInPlace)
{
    const std::string h = "0 300 hsbw 0 0 rmoveto ";
    const struct
    {
        const char *label;
        std::string glyph;
        std::vector<std::string> subrs, gsubrs;
        std::string expected;
    } cases[] = {
        {"local", "0 0 rmoveto -107 callsubr endchar", {t2("10 20 rlineto return")}, {},
         h + "10 20 rlineto closepath endchar"},
        {"global", "0 0 rmoveto -106 callgsubr endchar", {}, {t2("1 hlineto return"), t2("30 hlineto return")},
         h + "30 hlineto closepath endchar"},
        {"operands left for the caller", "0 0 rmoveto -107 callsubr rlineto endchar", {t2("10 20 return")}, {},
         h + "10 20 rlineto closepath endchar"},
        {"calling itself", "0 0 rmoveto -107 callsubr endchar", {t2("5 hlineto -107 callsubr return")}, {},
         h + "5 hlineto closepath endchar"},
        {"calling its caller", "0 0 rmoveto -107 callsubr endchar",
         {t2("1 hlineto -106 callsubr return"), t2("2 vlineto -107 callsubr return")}, {},
         h + "1 hlineto 2 vlineto closepath endchar"},
        {"global calling local", "0 0 rmoveto -107 callgsubr endchar", {t2("3 vlineto return")},
         {t2("-107 callsubr 4 hlineto return")}, h + "3 vlineto 4 hlineto closepath endchar"},
        {"number past the last", "0 0 rmoveto 1 2 -105 callsubr rlineto endchar", {t2("9 9 rlineto return")}, {},
         h + "1 2 rlineto closepath endchar"},
        {"no local Subrs", "0 0 rmoveto 1 2 -107 callsubr rlineto endchar", {}, {t2("9 9 rlineto return")},
         h + "1 2 rlineto closepath endchar"},
        {"no operand", "callsubr 0 0 rmoveto endchar", {t2("9 9 rlineto return")}, {}, h + "endchar"},
    };
    for (const auto &c : cases) {
        Font f = glyphFont(t2(c.glyph));
        f.localSubrs = c.subrs;
        f.gsubrs = c.gsubrs;
        EXPECT_EQ(glyphA(f), c.expected) << c.label;
    }
    // 1240 subroutines have the bias 1131.
    Font f = glyphFont(t2("0 0 rmoveto -1131 callsubr endchar"));
    f.localSubrs.assign(1240, t2("return"));
    f.localSubrs[0] = t2("7 hlineto return");
    EXPECT_EQ(glyphA(f), h + "7 hlineto closepath endchar");
}

// A chain of distinct subroutines stops at 64 levels; subroutines that each call the next one twice double the
// glyph at every level, and it is dropped when it passes the 65535 bytes of a Type 1 charstring. Each says so
// once per conversion.
TEST(FoFiType1CConvertTest, NestingAndExpansionAreBounded)
{
    {
        Font f = glyphFont(t2("0 0 rmoveto -107 callsubr endchar"));
        for (int k = 0; k < 100; ++k) {
            f.localSubrs.push_back(t2("1 hlineto " + std::to_string(k + 1 - 107) + " callsubr return"));
        }
        testsupport::ErrorCapture errors;
        const std::string glyph = glyphA(f);
        size_t lines = 0;
        for (size_t p = glyph.find("hlineto"); p != std::string::npos; p = glyph.find("hlineto", p + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, 64U);
        EXPECT_EQ(errors.messages(), std::vector<std::string>{"CFF charstring subroutines nest deeper than 64 "
                                                              "levels: the deeper calls are dropped"});
    }
    {
        Font f = glyphFont(t2("0 0 rmoveto -107 callsubr endchar"));
        for (int k = 0; k < 24; ++k) {
            const std::string next = std::to_string(k + 1 - 107);
            f.localSubrs.push_back(t2(next + " callsubr " + next + " callsubr return"));
        }
        f.localSubrs.push_back(t2("1 1 rlineto return"));
        f.charStrings.push_back(t2("0 0 rmoveto -85 callsubr endchar")); // two levels: four lines
        f.charset = std::string(1, '\0') + u16(sidA) + u16(sidB);
        testsupport::ErrorCapture errors;
        std::unique_ptr<FoFiType1C> font = make(f);
        const std::string program = fttest::toType1(*font);
        const t1read::Type1Program p = t1read::readType1(program);
        EXPECT_EQ(p.glyph("A"), "absent");
        EXPECT_EQ(p.glyph("B"), "0 300 hsbw 0 0 rmoveto 1 1 rlineto 1 1 rlineto 1 1 rlineto 1 1 rlineto closepath "
                                "endchar");
        EXPECT_EQ(errors.messages(), std::vector<std::string>{"CFF glyph expands beyond the 65535 bytes of a Type 1 "
                                                              "charstring: it is left out"});
        // The dictionary still counts every glyph, and FreeType loads the font.
        EXPECT_NE(p.privateText.find("/CharStrings 3 dict"), std::string::npos);
        EXPECT_TRUE(fttest::Face(fttest::toBytes(program)).ok());
    }
}

// A small font of many glyphs that each expand to 12 KB stops at the conversion budget: the glyphs after it get
// no data, in all three forms, with one message per conversion.
TEST(FoFiType1CConvertTest, ConversionBudgetLeavesOutTheRest)
{
    Font f;
    for (int k = 0; k < 12; ++k) {
        const std::string next = std::to_string(k + 1 - 107);
        f.localSubrs.push_back(t2(next + " callsubr " + next + " callsubr return"));
    }
    f.localSubrs.push_back(t2("1 1 rlineto return"));
    const int glyphs = 100;
    f.charStrings.assign(glyphs, t2("0 0 rmoveto -107 callsubr endchar"));
    f.charset = std::string(1, '\x02') + u16(sidA) + u16(glyphs - 2);
    f.privateDict = widths;
    std::unique_ptr<FoFiType1C> font = make(f);
    const std::string message = "CFF font's charstrings expand too far: the glyphs after the limit are left out";
    {
        testsupport::ErrorCapture errors;
        const t1read::Type1Program p = t1read::readType1(fttest::toType1(*font));
        EXPECT_TRUE(p.ok);
        EXPECT_GT(p.charStrings.size(), 10U);
        EXPECT_LT(p.charStrings.size(), 60U);
        EXPECT_EQ(errors.messages(), std::vector<std::string>{message});
        EXPECT_EQ(p.trailer, t1read::eexecTrailer());
    }
    {
        testsupport::ErrorCapture errors;
        const t1read::CIDProgram p = t1read::readCIDType0(fttest::toCIDType0(*font, "F"));
        ASSERT_TRUE(p.ok);
        ASSERT_EQ(p.charStrings.size(), static_cast<size_t>(glyphs));
        EXPECT_FALSE(p.charStrings[10].empty());
        EXPECT_TRUE(p.charStrings[glyphs - 1].empty());
        EXPECT_EQ(errors.messages(), std::vector<std::string>{message});
    }
    {
        testsupport::ErrorCapture errors;
        const fttest::Type0Parts parts = fttest::splitType0(fttest::toType0(*font, "F"));
        ASSERT_EQ(parts.descendants.size(), 1U);
        const t1read::Type1Program p = t1read::readType1(parts.descendants[0]);
        EXPECT_LT(p.charStrings.size(), 60U);
        EXPECT_EQ(errors.messages(), std::vector<std::string>{message});
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Type 1 programs.

const std::string fixedPrivate = "dup /Private 32 dict dup begin\n"
                                 "/RD {string currentfile exch readstring pop} executeonly def\n"
                                 "/ND {noaccess def} executeonly def\n"
                                 "/NP {noaccess put} executeonly def\n"
                                 "/MinFeature {16 16} def\n"
                                 "/password 5839 def\n";

const std::string closing = "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
                            "mark currentfile closefile\n";

TEST(FoFiType1CConvertTest, Type1ClearTextAndSections)
{
    Font f = glyphFont(t2("endchar"));
    const std::string notice(70, 'n');
    f.strings = {"1.0", notice, "a(b)c\\d\x01\xe9", "Test Font"};
    f.topDict = num(391) + op(0) + num(392) + op(1) + num(393) + op(0x0C00) + num(394) + op(2) + real("-12.5") +
                op(0x0C02) + num(-50) + num(-250) + num(1000) + real("900.5") + op(5) + num(4711) + op(13);
    const t1read::Type1Program p = type1Of(f);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.clearText, "%!FontType1-1.0: TestFont 1.0\n"
                           "12 dict begin\n"
                           "/FontInfo 10 dict dup begin\n"
                           "/version (1.0) readonly def\n"
                           "/Notice (" + notice.substr(0, 63) + "\\\n" + notice.substr(63) + ") readonly def\n"
                           "/Copyright (a\\(b\\)c\\\\d\\001\\351) readonly def\n"
                           "/FullName (Test Font) readonly def\n"
                           "/isFixedPitch false def\n"
                           "/ItalicAngle -12.5 def\n"
                           "/UnderlinePosition -100 def\n"
                           "/UnderlineThickness 50 def\n"
                           "end readonly def\n"
                           "/FontName /TestFont def\n"
                           "/PaintType 0 def\n"
                           "/FontType 1 def\n"
                           "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
                           "/FontBBox [-50 -250 1000 900.5] readonly def\n"
                           "/StrokeWidth 0 def\n"
                           "/UniqueID 4711 def\n"
                           "/Encoding StandardEncoding def\n"
                           "currentdict end\n"
                           "currentfile eexec\n");
    // A Private DICT of defaults writes the fixed entries alone; no Subrs array follows them.
    EXPECT_EQ(p.privateText, fixedPrivate + "2 index /CharStrings 2 dict dup begin\n");
    EXPECT_EQ(p.closingText, closing);
    EXPECT_EQ(p.trailer, t1read::eexecTrailer());
    ASSERT_EQ(p.charStrings.size(), 2U);
    EXPECT_EQ(p.charStrings[0].first, ".notdef");
    // Upper-case hex digits, 64 to a line.
    size_t lineStart = 0;
    for (size_t i = 0; i < p.hex.size(); ++i) {
        if (p.hex[i] == '\n') {
            EXPECT_LE(i - lineStart, 64U);
            lineStart = i + 1;
        } else {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(p.hex[i])) || (p.hex[i] >= 'A' && p.hex[i] <= 'F'));
        }
    }
}

// The six FontInfo strings share one ok flag: after a SID beyond the String INDEX, the later strings of the
// String INDEX come out empty, while standard strings still read. The version line reads its own.
TEST(FoFiType1CConvertTest, FontInfoStringsShareOneFlag)
{
    Font f = glyphFont(t2("endchar"));
    f.strings = {"2.0", "Full"};
    f.topDict = num(391) + op(0) + num(500) + op(1) + num(392) + op(2) + num(1) + op(4);
    const t1read::Type1Program p = type1Of(f, "Named");
    EXPECT_EQ(p.clearText.substr(0, p.clearText.find("/isFixedPitch")),
              "%!FontType1-1.0: Named 2.0\n12 dict begin\n/FontInfo 10 dict dup begin\n"
              "/version (2.0) readonly def\n/Notice () readonly def\n/FullName () readonly def\n"
              "/Weight (space) readonly def\n");
    EXPECT_NE(p.clearText.find("/FontName /Named def\n"), std::string::npos);
}

TEST(FoFiType1CConvertTest, Type1Encodings)
{
    auto encodingOf = [](const Font &f) {
        const std::string text = type1Of(f).clearText;
        const size_t start = text.find("/Encoding ");
        return text.substr(start, text.find("currentdict end\n") - start);
    };
    Font custom = glyphFont(t2("endchar"));
    custom.charStrings.push_back(t2("endchar"));
    custom.charset = std::string(1, '\0') + u16(sidA) + u16(sidB);
    custom.encoding = std::string("\x00\x02", 2) + "\x41\x20";
    EXPECT_EQ(encodingOf(custom), "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                                  "dup 32 /B put\ndup 65 /A put\nreadonly def\n");
    // Without a version the first line has the name alone, and FontInfo no version.
    EXPECT_EQ(type1Of(custom).clearText.substr(0, 72),
              "%!FontType1-1.0: TestFont\n12 dict begin\n/FontInfo 10 dict dup begin\n/isF");
    Font expert;
    expert.charStrings.assign(166, t2("endchar"));
    expert.charsetOffset = 1;
    expert.encodingOffset = 1;
    const std::string text = encodingOf(expert);
    size_t dups = 0;
    for (size_t p = text.find("\ndup "); p != std::string::npos; p = text.find("\ndup ", p + 1)) {
        ++dups;
    }
    EXPECT_EQ(dups, 165U);
    EXPECT_NE(text.find("dup 33 /exclamsmall put\n"), std::string::npos);
}

TEST(FoFiType1CConvertTest, PrivateDictValues)
{
    Font f = glyphFont(t2("endchar"));
    f.privateDict = widths + num(-20) + num(0) + num(700) + num(10) + op(6) + num(-250) + num(10) + op(7) +
                    num(-15) + num(0) + op(8) + num(-260) + num(20) + op(9) + real(".05") + op(0x0C09) + num(5) +
                    op(0x0C0A) + num(0) + op(0x0C0B) + num(50) + op(10) + real("60.5") + op(11) + num(10) + num(5) +
                    op(0x0C0C) + num(80) + op(0x0C0D) + num(1) + op(0x0C0E) + real(".5") + op(0x0C0F) + num(1) +
                    op(0x0C11) + real(".07") + op(0x0C12);
    const t1read::Type1Program p = type1Of(f);
    EXPECT_EQ(p.privateText, fixedPrivate +
                                 "/BlueValues [-20 -20 680 690] def\n"
                                 "/OtherBlues [-250 -240] def\n"
                                 "/FamilyBlues [-15 -15] def\n"
                                 "/FamilyOtherBlues [-260 -240] def\n"
                                 "/BlueScale 0.05 def\n"
                                 "/BlueShift 5 def\n"
                                 "/BlueFuzz 0 def\n"
                                 "/StdHW [50] def\n"
                                 "/StdVW [60.5] def\n"
                                 "/StemSnapH [10 15] def\n"
                                 "/StemSnapV [80] def\n"
                                 "/ForceBold true def\n"
                                 "/ForceBoldThreshold 0.5 def\n"
                                 "/LanguageGroup 1 def\n"
                                 "/ExpansionFactor 0.07 def\n"
                                 "2 index /CharStrings 2 dict dup begin\n");
}

// Glyphs beyond a predefined charset have no name and are left out; the dictionary still counts them.
TEST(FoFiType1CConvertTest, GlyphsWithoutNamesAreLeftOut)
{
    Font f;
    f.charStrings.assign(231, t2("endchar"));
    f.charsetOffset = 0;
    const t1read::Type1Program p = type1Of(f);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.charStrings.size(), 229U);
    EXPECT_EQ(p.charStrings.back().first, "zcaron");
    EXPECT_NE(p.privateText.find("/CharStrings 231 dict"), std::string::npos);
}

// When the eexec text fills its last line, the zeros follow it directly; otherwise a line end comes first.
TEST(FoFiType1CConvertTest, EexecEndsItsLastLine)
{
    int full = 0, partial = 0;
    for (int length = 1; length <= 32; ++length) {
        Font f = glyphFont(t2("endchar"));
        f.strings = {std::string(static_cast<size_t>(length), 'g')};
        f.charset = std::string(1, '\0') + u16(391);
        std::unique_ptr<FoFiType1C> font = make(f);
        const std::string program = fttest::toType1(*font);
        const size_t zeros = program.find(std::string(64, '0') + "\n" + std::string(64, '0'));
        ASSERT_NE(zeros, std::string::npos);
        const size_t lastLine = program.rfind('\n', zeros - 2) + 1;
        EXPECT_NE(zeros - 1, lastLine) << "an empty line before the zeros";
        (zeros - 1 - lastLine == 64 ? full : partial) += 1;
    }
    EXPECT_GT(full, 0);
    EXPECT_GT(partial, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Names from the font.

// A glyph name with a space, a glyph name with a slash, a version string with a line end and a font name with
// delimiters: the names are escaped so that they stay one token and still match where they are used, the
// comment line ends where the converter ends it, and FreeType loads the font with those names.
TEST(FoFiType1CConvertTest, NamesAreEscaped)
{
    Font f = glyphFont(t2("0 0 rmoveto 10 hlineto 10 vlineto endchar"));
    f.name = "Evil Font(1)";
    f.strings = {"1.0\n/evil (x) def\r%", "my glyph", "a/b"};
    f.topDict = num(391) + op(0);
    f.charStrings.push_back(t2("endchar"));
    f.charset = std::string(1, '\0') + u16(392) + u16(393);
    f.encoding = std::string("\x00\x02", 2) + "\x41\x42";
    std::unique_ptr<FoFiType1C> font = make(f);
    const std::string program = fttest::toType1(*font);
    const t1read::Type1Program p = t1read::readType1(program);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.clearText.substr(0, p.clearText.find("/isFixedPitch")),
              "%!FontType1-1.0: Evil#20Font#281#29 1.0 /evil (x) def %\n"
              "12 dict begin\n"
              "/FontInfo 10 dict dup begin\n"
              "/version (1.0\\012/evil \\(x\\) def\\015%) readonly def\n");
    EXPECT_NE(p.clearText.find("/FontName /Evil#20Font#281#29 def\n"), std::string::npos);
    EXPECT_NE(p.clearText.find("dup 65 /my#20glyph put\ndup 66 /a#2fb put\n"), std::string::npos);
    EXPECT_EQ(p.charStrings[1].first, "my#20glyph");
    EXPECT_EQ(p.charStrings[2].first, "a#2fb");
    const fttest::Face face(fttest::toBytes(program));
    ASSERT_TRUE(face.ok());
    EXPECT_EQ(face.type1FontName(), "Evil#20Font#281#29");
    EXPECT_EQ(face.type1EncodingEntry(65), "my#20glyph");
    const fttest::GlyphOutline glyph = fttest::loadOutline(face, FT_Get_Name_Index(face.get(), "my#20glyph"));
    EXPECT_EQ(glyph.contours.size(), 1U);

    // The PostScript writer's own names (made safe, digits prefixed) come through unchanged; its filter keeps a
    // backslash.
    for (const char *name : {"f1Font#20x", "A\\B", "F+Name_2"}) {
        EXPECT_NE(fttest::toType1(*font, name).find(std::string("\n/FontName /") + name + " def\n"),
                  std::string::npos);
        EXPECT_NE(fttest::toCIDType0(*font, name).find(std::string("/CIDFontName /") + name + " def\n"),
                  std::string::npos);
        EXPECT_NE(fttest::toType0(*font, name).find(std::string("/") + name + "_00 findfont\n"), std::string::npos);
    }
    const std::string cid = fttest::toCIDType0(*font, "a b/c");
    EXPECT_NE(cid.find("/CIDFontName /a#20b#2fc def\n"), std::string::npos);
    const std::string type0 = fttest::toType0(*font, "a b");
    EXPECT_NE(type0.find("/FontName /a#20b_00 def\n"), std::string::npos);
    EXPECT_NE(type0.find("/FontName /a#20b def\n"), std::string::npos);
    EXPECT_NE(type0.find("/a#20b_00 findfont\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------------------------
// CIDFontType 0 programs.

// A CID-keyed font with two font dictionaries and CIDs 0, 2 and 3 (no glyph has CID 1).
Font twoFDFont()
{
    Font f;
    f.strings = {"Adobe", "Japan1"};
    f.topDict = num(391) + num(392) + num(6) + op(opROS);
    f.charStrings = {t2("endchar"), t2("0 0 rmoveto 5 hlineto endchar"), t2("1 endchar")};
    f.charset = std::string(1, '\0') + u16(2) + u16(3);
    f.fdDicts = {"", real(".002") + num(0) + num(0) + real(".002") + num(0) + num(0) + op(0x0C07)};
    f.fdPrivates = {widths, num(100) + op(20) + num(200) + op(21) + num(3) + op(0x0C11)};
    f.fdSelect = std::string("\x00\x00\x01\x00", 4);
    return f;
}

TEST(FoFiType1CConvertTest, CIDType0Program)
{
    std::unique_ptr<FoFiType1C> font = make(twoFDFont());
    const t1read::CIDProgram p = t1read::readCIDType0(fttest::toCIDType0(*font, "CIDName"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.text, "/CIDInit /ProcSet findresource begin\n"
                      "20 dict begin\n"
                      "/CIDFontName /CIDName def\n"
                      "/CIDFontType 0 def\n"
                      "/CIDSystemInfo 3 dict dup begin\n"
                      "  /Registry (Adobe) def\n"
                      "  /Ordering (Japan1) def\n"
                      "  /Supplement 6 def\n"
                      "end def\n"
                      "/FontMatrix [0.001 0 0 0.001 0 0] def\n"
                      "/FontBBox [0 0 0 0] def\n"
                      "/FontInfo 1 dict dup begin\n"
                      "  /FSType 8 def\n"
                      "end def\n"
                      "/CIDCount 4 def\n"
                      "/FDBytes 1 def\n"
                      "/GDBytes 1 def\n"
                      "/CIDMapOffset 0 def\n"
                      "/FDArray 2 array\n"
                      "dup 0 10 dict begin\n"
                      "/FontType 1 def\n"
                      "/FontMatrix [1 0 0 1 0 0] def\n"
                      "/PaintType 0 def\n"
                      "/Private 32 dict begin\n"
                      "currentdict end def\n"
                      "currentdict end put\n"
                      "dup 1 10 dict begin\n"
                      "/FontType 1 def\n"
                      "/FontMatrix [0.002 0 0 0.002 0 0] def\n"
                      "/PaintType 0 def\n"
                      "/Private 32 dict begin\n"
                      "/LanguageGroup 3 def\n"
                      "currentdict end def\n"
                      "currentdict end put\n"
                      "def\n"
                      "(Hex) 42 StartData\n");
    // Each CID's charstring through its own font dictionary; CID 1 has none.
    EXPECT_EQ(p.glyph(0), "0 300 hsbw endchar");
    EXPECT_EQ(p.glyph(1), "");
    EXPECT_EQ(p.glyph(2), "0 100 hsbw 0 0 rmoveto 5 hlineto closepath endchar");
    EXPECT_EQ(p.glyph(3), "0 501 hsbw endchar");
    const std::vector<std::pair<int, unsigned long>> map = {{0, 10}, {0, 19}, {1, 19}, {0, 33}, {0, 42}};
    EXPECT_EQ(p.cidMap, map);
    EXPECT_EQ(p.dataLength, 5U * 2 + 32);
    // The CIDMap, then the data in lines of 32 bytes.
    EXPECT_EQ(p.hexText.substr(0, 21), "000a001301130021002a\n");
    EXPECT_EQ(p.hexText.size(), 21 + 2 * 32 + 2U);
    EXPECT_EQ(p.hexText.substr(p.hexText.size() - 2), ">\n");

    // The FontMatrix of a font without one in its Top DICT, when the first font dictionary has its own.
    Font swapped = twoFDFont();
    std::swap(swapped.fdDicts[0], swapped.fdDicts[1]);
    std::unique_ptr<FoFiType1C> second = make(swapped);
    EXPECT_NE(fttest::toCIDType0(*second, "X").find("def\n/FontMatrix [1 0 0 1 0 0] def\n/FontBBox"),
              std::string::npos);
}

// An 8-bit font takes the identity map and the registry Adobe-Identity-0; a code map picks glyphs, and entries
// that name no glyph give empty charstrings.
TEST(FoFiType1CConvertTest, CIDType0CodeMaps)
{
    Font f = glyphFont(t2("0 0 rmoveto 5 hlineto endchar"));
    f.topDict = num(0) + num(0) + num(0) + num(1) + num(0) + num(0) + op(0x0C07) + num(2) + op(0x0C05) +
                real("1.5") + op(0x0C08);
    std::unique_ptr<FoFiType1C> font = make(f);
    const std::string identity = fttest::toCIDType0(*font, "F");
    EXPECT_NE(identity.find("  /Registry (Adobe) def\n  /Ordering (Identity) def\n  /Supplement 0 def\n"),
              std::string::npos);
    EXPECT_NE(identity.find("/FontMatrix [0 0 0 1 0 0] def\n"), std::string::npos);
    EXPECT_NE(identity.find("/CIDMapOffset 0 def\n/PaintType 2 def\n/StrokeWidth 1.5 def\n/FDArray"),
              std::string::npos);
    const t1read::CIDProgram p = t1read::readCIDType0(identity);
    ASSERT_EQ(p.charStrings.size(), 2U);
    EXPECT_EQ(p.glyph(0), "0 300 hsbw endchar");
    EXPECT_EQ(p.glyph(1), "0 300 hsbw 0 0 rmoveto 5 hlineto closepath endchar");

    // Six CIDs: a CIDMap of seven entries, one line of six and one of one.
    const t1read::CIDProgram mapped = t1read::readCIDType0(fttest::toCIDType0(*font, "F", {1, -1, 2, 0, 7, 1}));
    ASSERT_TRUE(mapped.ok);
    EXPECT_EQ(mapped.glyph(0), p.glyph(1));
    for (const size_t empty : {1, 2, 4}) {
        EXPECT_EQ(mapped.glyph(empty), "") << empty;
    }
    EXPECT_EQ(mapped.glyph(3), p.glyph(0));
    EXPECT_EQ(mapped.glyph(5), p.glyph(1));
    const size_t firstLine = mapped.hexText.find('\n');
    EXPECT_EQ(firstLine, 6U * 2 * (1 + static_cast<size_t>(mapped.gdBytes)));
    EXPECT_EQ(mapped.hexText.find('\n', firstLine + 1) - firstLine - 1, 2U * (1 + mapped.gdBytes));

    // No glyph data at all: the CIDMap alone, without the closing ">".
    const t1read::CIDProgram none = t1read::readCIDType0(fttest::toCIDType0(*font, "F", {-1, 9}));
    ASSERT_TRUE(none.ok);
    EXPECT_EQ(none.hexText, "000600060006\n");
}

// GDBytes is the width of the largest offset: one byte while the charstrings and 5 bytes per CIDMap entry stay
// below 256.
TEST(FoFiType1CConvertTest, GDBytesAtTheByteBoundary)
{
    std::map<size_t, int> gdBytesOf; // by charstring bytes + 5 × (CIDs + 1)
    for (int lines = 110; lines < 120; ++lines) {
        std::string glyph = "0 0 rmoveto";
        for (int i = 0; i < lines; ++i) {
            glyph += " 1 hlineto";
        }
        for (const bool longer : {false, true}) {
            std::unique_ptr<FoFiType1C> font = make(glyphFont(t2(glyph + (longer ? " 1 1 rlineto" : "") + " endchar")));
            const t1read::CIDProgram p = t1read::readCIDType0(fttest::toCIDType0(*font, "F", {1}));
            ASSERT_TRUE(p.ok);
            const size_t data = p.dataLength - 2 * (1 + static_cast<size_t>(p.gdBytes));
            gdBytesOf[data + 10] = p.gdBytes;
        }
    }
    ASSERT_TRUE(gdBytesOf.count(255) && gdBytesOf.count(256));
    EXPECT_EQ(gdBytesOf[255], 1);
    EXPECT_EQ(gdBytesOf[256], 2);
}

// ---------------------------------------------------------------------------------------------------------------
// Type 0 programs.

TEST(FoFiType1CConvertTest, Type0OverBlocksOf256CIDs)
{
    Font f = glyphFont(t2("0 0 rmoveto 5 hlineto endchar"));
    std::unique_ptr<FoFiType1C> font = make(f);
    std::vector<int> codeMap(300, 1);
    codeMap[257] = -1;
    const std::string program = fttest::toType0(*font, "F");
    const fttest::Type0Parts identity = fttest::splitType0(program);
    ASSERT_EQ(identity.descendants.size(), 1U);
    const fttest::Type0Parts parts = fttest::splitType0(fttest::toType0(*font, "F", codeMap));
    ASSERT_EQ(parts.descendants.size(), 2U);
    EXPECT_EQ(parts.type0, "16 dict begin\n"
                           "/FontName /F def\n"
                           "/FontType 0 def\n"
                           "/FontMatrix [1 0 0 1 0 0] def\n"
                           "/FMapType 2 def\n"
                           "/Encoding [\n0\n1\n] def\n"
                           "/FDepVector [\n/F_00 findfont\n/F_01 findfont\n] def\n"
                           "FontName currentdict end definefont pop\n");
    const t1read::Type1Program second = t1read::readType1(parts.descendants[1]);
    ASSERT_TRUE(second.ok);
    std::string encoding = "/Encoding 256 array\n";
    for (int j = 0; j < 44; ++j) {
        char line[32];
        std::snprintf(line, sizeof line, "dup %d /c%02x put\n", j, j);
        encoding += line;
    }
    encoding += "44 1 255 { 1 index exch /.notdef put } for\nreadonly def\n";
    EXPECT_EQ(second.clearText, "16 dict begin\n"
                                "/FontName /F_01 def\n"
                                "/FontType 1 def\n"
                                "/FontMatrix [0.001 0 0 0.001 0 0] def\n"
                                "/FontBBox [0 0 0 0] def\n"
                                "/PaintType 0 def\n" +
                                    encoding + "currentdict end\ncurrentfile eexec\n");
    EXPECT_EQ(second.privateText, fixedPrivate + "2 index /CharStrings 256 dict dup begin\n");
    EXPECT_EQ(second.closingText, closing);
    EXPECT_EQ(second.trailer, t1read::eexecTrailer());
    // .notdef from glyph 0, then the codes whose CIDs have glyphs: c01 (CID 257) has none.
    ASSERT_EQ(second.charStrings.size(), 44U);
    EXPECT_EQ(second.charStrings[0].first, ".notdef");
    EXPECT_EQ(second.charStrings[1].first, "c00");
    EXPECT_EQ(second.charStrings[2].first, "c02");
    EXPECT_EQ(second.glyph("c2b"), "0 300 hsbw 0 0 rmoveto 5 hlineto closepath endchar");
    EXPECT_EQ(second.glyph(".notdef"), "0 300 hsbw endchar");
}

// A block takes the font dictionary of its first CID with a glyph, never that of CID 0; a block whose font
// dictionary does not exist is not written, though the Type 0 font still lists it.
TEST(FoFiType1CConvertTest, Type0BlockFontDictionaries)
{
    Font f = twoFDFont();
    f.fdSelect = std::string("\x00\x01\x00\x05", 4);
    std::unique_ptr<FoFiType1C> font = make(f);
    auto blockPrivate = [](const std::string &descendant) { return t1read::readType1(descendant).privateText; };
    const std::string fd0 = fixedPrivate + "2 index /CharStrings 256 dict dup begin\n";
    const std::string fd1 = fixedPrivate + "/LanguageGroup 3 def\n2 index /CharStrings 256 dict dup begin\n";
    {
        // CID 0 (glyph 0, FD 1) does not decide; CID 1 (glyph 1, FD 0) does.
        const fttest::Type0Parts parts = fttest::splitType0(fttest::toType0(*font, "F", {0, 1}));
        ASSERT_EQ(parts.descendants.size(), 1U);
        EXPECT_EQ(blockPrivate(parts.descendants[0]), fd0);
        EXPECT_NE(parts.descendants[0].find("/FontMatrix [0.001 0 0 0.001 0 0] def\n"), std::string::npos);
    }
    {
        // CID 0 alone: FD 0.
        const fttest::Type0Parts parts = fttest::splitType0(fttest::toType0(*font, "F", {0}));
        ASSERT_EQ(parts.descendants.size(), 1U);
        EXPECT_EQ(blockPrivate(parts.descendants[0]), fd0);
    }
    {
        // Block 0 starts with glyph 2 of FD 5, which does not exist; block 1 with glyph 0 of FD 1.
        std::vector<int> codeMap(257, 2);
        codeMap[256] = 0;
        const fttest::Type0Parts parts = fttest::splitType0(fttest::toType0(*font, "F", codeMap));
        ASSERT_EQ(parts.descendants.size(), 1U);
        EXPECT_NE(parts.descendants[0].find("/FontName /F_01 def\n/FontType 1 def\n"
                                            "/FontMatrix [0.002 0 0 0.002 0 0] def\n"),
                  std::string::npos);
        EXPECT_EQ(blockPrivate(parts.descendants[0]), fd1);
        EXPECT_NE(parts.type0.find("/FDepVector [\n/F_00 findfont\n/F_01 findfont\n] def\n"), std::string::npos);
    }
}

TEST(FoFiType1CConvertTest, Type0WithoutPrivateDicts)
{
    std::unique_ptr<FoFiType1C> font = make(glyphFont(t2("endchar")));
    FoFiType1CTestAccess::dropPrivateDicts(*font);
    testsupport::ErrorCapture errors;
    const std::string program = fttest::toType0(*font, "F");
    EXPECT_EQ(errors.formatted(),
              std::vector<std::string>{"1 -1 FoFiType1C::convertToType0 without privateDicts"});
    EXPECT_EQ(program.substr(0, 30), "16 dict begin\n/FontName /F def");
    EXPECT_EQ(program.find("cleartomark"), std::string::npos);
}

} // namespace
