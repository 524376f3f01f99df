// Code-to-glyph maps of simple fonts drawn with TrueType programs built in the tests: which cmap subtable the
// codes go through for each combination of subtables, symbolic flag, encoding and font type, and the fallbacks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fontfiles/FoFiTrueType.h"
#include "fonts/Gfx8BitFont.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/SfntBuilder.h"
#include "tests/support/TestSupport.h"

using testsupport::CmapEncoding;
using testsupport::CmapSegment;
using testsupport::PdfBuilder;

namespace {

using Program = fonttest::TrueTypeProgram;

constexpr int numGlyphs = 60;
// Glyphs that tell the subtables apart: each kind of subtable maps 'A' (or its symbol-area code) elsewhere.
constexpr int unicodeA = 10, unicodeEuro = 11, unicodeB = 12, unicodeAdieresis = 13;
constexpr int laterUnicodeA = 15, platform0A = 16;
constexpr int macA = 20, macAdieresis = 23;
constexpr int symbolA = 30, symbolB = 31, symbolC = 32;
// Glyphs that only the post table names.
constexpr int postEuro = 40, postPrivate = 41;

// A format 4 segment of one code.
CmapSegment single(unsigned int code, int gid)
{
    return {code, code, gid - static_cast<int>(code), {}};
}

std::string format4(std::vector<CmapSegment> segments)
{
    segments.push_back({0xffff, 0xffff, 1, {}});
    return testsupport::cmapFormat4(segments);
}

// Subtable kinds by letter: U (3, 1), V a later (3, 1), P (0, 3), M (1, 0), S (3, 0).
CmapEncoding subtable(char kind)
{
    switch (kind) {
    case 'U':
        return {3, 1,
                format4({single(0x41, unicodeA), single(0x42, unicodeB), single(0xc4, unicodeAdieresis),
                         single(0x20ac, unicodeEuro)})};
    case 'V':
        return {3, 1, format4({single(0x41, laterUnicodeA)})};
    case 'P':
        return {0, 3, format4({single(0x41, platform0A)})};
    case 'M': {
        std::vector<int> glyphs(256, 0);
        glyphs[0x41] = macA;
        glyphs[0x80] = macAdieresis;
        return {1, 0, testsupport::cmapFormat0(glyphs)};
    }
    default:
        return {3, 0, format4({single(0x43, symbolC), single(0xf041, symbolA), single(0xf042, symbolB)})};
    }
}

// Glyph names in the post table: "Euro" and one private name, the rest without names of their own.
std::string postTable()
{
    std::vector<int> indices(numGlyphs, 0);
    indices[postEuro] = 258;
    indices[postPrivate] = 259;
    return testsupport::postTable2(indices, {"Euro", "private"});
}

Program program(const std::string &kinds)
{
    std::vector<testsupport::SfntTable> extra{{"post", postTable()}};
    if (!kinds.empty()) {
        std::vector<CmapEncoding> encodings;
        for (char kind : kinds) {
            encodings.push_back(subtable(kind));
        }
        extra.push_back({"cmap", testsupport::cmapTable(encodings)});
    }
    Program p(testsupport::trueTypeFont(numGlyphs, extra));
    EXPECT_TRUE(p.tt);
    EXPECT_EQ(p.tt->getNumCmaps(), static_cast<int>(kinds.size()));
    return p;
}

class CodeToGIDMap : public ::testing::Test
{
protected:
    // A font that embeds nothing: the program is one found for it. `entries` go into the font dictionary.
    std::unique_ptr<Gfx8BitFont> font(const std::string &entries, int flags, GfxFontType type = fontTrueType,
                                      const std::string &extraObject = "")
    {
        pdf = std::make_unique<PdfBuilder>();
        if (!extraObject.empty()) {
            pdf->add(extraObject);
        }
        const std::string subtype = type == fontType1 ? "Type1" : "TrueType";
        const int num = pdf->add("<< /Type /Font /Subtype /" + subtype + " /BaseFont /CodeToGIDTest " + entries +
                                 " /FontDescriptor << /Type /FontDescriptor /FontName /CodeToGIDTest /Flags " +
                                 std::to_string(flags) + " >> >>");
        const Object dict = pdf->fetch(num);
        return fonttest::makeSimpleFont(pdf->xref(), Ref{num, 0}, dict.getDictPtr(), type);
    }

    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
    std::unique_ptr<PdfBuilder> pdf;
};

constexpr int nonSymbolic = 32, symbolic = 4;

// Each row pins the method by three codes: 'A' (0x41), the code that WinAnsi calls Euro and Mac Roman Adieresis
// (0x80), and 0x01, which has no glyph name in either (the direct method gives it 0, the others -1).
struct MethodCase
{
    const char *what;
    const char *kinds;
    int flags;
    const char *encoding;
    GfxFontType type;
    int a, x80, x01;
};

const MethodCase methodCases[] = {
    // Without an encoding of its own a TrueType font's codes are taken as they are.
    {"no encoding, Unicode only: subtable 0", "U", nonSymbolic, "", fontTrueType, unicodeA, postEuro, 0},
    {"no encoding, symbolic, Unicode only: subtable 0", "U", symbolic, "", fontTrueType, unicodeA, postEuro, 0},
    {"no encoding, symbol only: 0xF000 retry", "S", symbolic, "", fontTrueType, symbolA, postEuro, 0},
    {"no encoding: symbol before Unicode", "US", nonSymbolic, "", fontTrueType, symbolA, postEuro, 0},
    {"no encoding: symbol before Mac Roman", "MS", nonSymbolic, "", fontTrueType, symbolA, postEuro, 0},
    {"no encoding: Mac Roman before Unicode", "UM", nonSymbolic, "", fontTrueType, macA, macAdieresis, 0},
    {"no encoding, no subtables: names only", "", nonSymbolic, "", fontTrueType, 0, postEuro, 0},
    // An encoding of its own goes through Unicode when it can.
    {"WinAnsi, Unicode", "U", nonSymbolic, "/WinAnsiEncoding", fontTrueType, unicodeA, unicodeEuro, -1},
    {"WinAnsi, symbolic, Unicode after symbol", "SU", symbolic, "/WinAnsiEncoding", fontTrueType, unicodeA, unicodeEuro,
     -1},
    {"MacRoman, Unicode before Mac Roman", "UM", nonSymbolic, "/MacRomanEncoding", fontTrueType, unicodeA,
     unicodeAdieresis, -1},
    {"WinAnsi, two (3, 1): the later", "UV", nonSymbolic, "/WinAnsiEncoding", fontTrueType, laterUnicodeA, postEuro,
     -1},
    {"WinAnsi, (0, 3) after (3, 1)", "UP", nonSymbolic, "/WinAnsiEncoding", fontTrueType, platform0A, postEuro, -1},
    {"WinAnsi, no subtables: names only", "", nonSymbolic, "/WinAnsiEncoding", fontTrueType, 0, postEuro, 0},
    // Then Mac Roman for a Mac Roman encoding, the symbol subtable for a symbolic font, else Mac Roman.
    {"MacRoman, Mac Roman", "M", nonSymbolic, "/MacRomanEncoding", fontTrueType, macA, macAdieresis, -1},
    {"MacRoman, symbolic: Mac Roman before symbol", "MS", symbolic, "/MacRomanEncoding", fontTrueType, macA,
     macAdieresis, -1},
    {"WinAnsi, symbolic: symbol before Mac Roman", "MS", symbolic, "/WinAnsiEncoding", fontTrueType, symbolA, postEuro,
     0},
    {"WinAnsi, symbolic, Mac Roman only: direct", "M", symbolic, "/WinAnsiEncoding", fontTrueType, macA, macAdieresis,
     0},
    {"WinAnsi, symbolic, no known subtable: subtable 0", "S", symbolic, "/WinAnsiEncoding", fontTrueType, symbolA,
     postEuro, 0},
    {"WinAnsi, not symbolic: Mac Roman by name", "MS", nonSymbolic, "/WinAnsiEncoding", fontTrueType, macA, postEuro,
     -1},
    {"WinAnsi, not symbolic, symbol only: subtable 0", "S", nonSymbolic, "/WinAnsiEncoding", fontTrueType, symbolA,
     postEuro, 0},
    // A Type 1 font counts as having an encoding even without one: the Standard encoding names no code 0x80.
    {"Type 1 without encoding, Unicode", "U", nonSymbolic, "", fontType1, unicodeA, -1, -1},
    {"Type 1 without encoding, symbolic, symbol", "S", symbolic, "", fontType1, symbolA, 0, 0},
};

TEST_F(CodeToGIDMap, MethodFollowsSubtablesFlagsAndEncoding)
{
    for (const MethodCase &c : methodCases) {
        SCOPED_TRACE(c.what);
        const Program p = program(c.kinds);
        const std::string entries = *c.encoding ? std::string("/Encoding ") + c.encoding : "";
        const std::unique_ptr<Gfx8BitFont> f = font(entries, c.flags, c.type);
        const std::vector<int> map = f->getCodeToGIDMap(*p.tt);
        ASSERT_EQ(map.size(), 256u);
        EXPECT_EQ(map[0x41], c.a);
        EXPECT_EQ(map[0x80], c.x80);
        EXPECT_EQ(map[0x01], c.x01);
    }
}

// The symbol area is a retry: a code that the subtable maps as it is keeps that glyph.
TEST_F(CodeToGIDMap, DirectMethodTriesTheSymbolAreaOnlyForUnmappedCodes)
{
    const Program p = program("S");
    const std::vector<int> map = font("", symbolic)->getCodeToGIDMap(*p.tt);
    EXPECT_EQ(map[0x41], symbolA);
    EXPECT_EQ(map[0x42], symbolB);
    EXPECT_EQ(map[0x43], symbolC);
    EXPECT_EQ(map[0x44], 0);
}

// A glyph name that means nothing to the configuration is looked up through the font's Unicode map, which a
// ToUnicode CMap may fill; a name the post table knows rescues a code that the cmap lost.
TEST_F(CodeToGIDMap, UnicodeMethodFallsBackToTheUnicodeMapAndThePostNames)
{
    const Program p = program("U");
    const std::string toUnicode = PdfBuilder::stream(
        "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n1 begincodespacerange <00> <FF> "
            "endcodespacerange\n1 beginbfchar <61> <0042> endbfchar\nendcmap end end\n");
    const std::unique_ptr<Gfx8BitFont> f =
        font("/Encoding << /Differences [ 97 /xyz98 /private 65 /A ] >> /ToUnicode 1 0 R", nonSymbolic, fontTrueType,
             toUnicode);
    const std::vector<int> map = f->getCodeToGIDMap(*p.tt);
    EXPECT_EQ(map[0x61], unicodeB);
    // "private" means no Unicode value; the code falls back to itself (U+0062), unmapped, and the post table
    // knows the name.
    EXPECT_EQ(map[0x62], postPrivate);
    EXPECT_EQ(map[0x41], unicodeA);
    // The base encoding (WinAnsi through the Differences dictionary) still names the other codes.
    EXPECT_EQ(map[0x80], unicodeEuro);
}

// Mac Roman codes come from the glyph names, not from the PDF codes: a name without a Mac Roman code stays 0
// unless the post table knows it, a code without a name is -1.
TEST_F(CodeToGIDMap, MacRomanMethodGoesThroughGlyphNames)
{
    const Program p = program("M");
    const std::unique_ptr<Gfx8BitFont> f =
        font("/Encoding << /BaseEncoding /MacRomanEncoding /Differences [ 66 /A /Adieresis /Euro /private ] >>",
             nonSymbolic);
    const std::vector<int> map = f->getCodeToGIDMap(*p.tt);
    EXPECT_EQ(map[0x41], macA);
    EXPECT_EQ(map[0x42], macA);
    EXPECT_EQ(map[0x43], macAdieresis);
    EXPECT_EQ(map[0x44], postEuro);
    EXPECT_EQ(map[0x45], postPrivate);
    EXPECT_EQ(map[0x80], macAdieresis);
    EXPECT_EQ(map[0x00], -1);
}

// A subtable cut short by the end of the data gives no glyph for the codes beyond it.
TEST_F(CodeToGIDMap, TruncatedSubtableGivesNoGlyphs)
{
    std::string cmap = testsupport::cmapTable({subtable('M')});
    cmap.resize(cmap.size() - 200);
    const Program p(testsupport::trueTypeFont(numGlyphs, {{"cmap", cmap}}));
    ASSERT_TRUE(p.tt);
    const std::vector<int> map = font("/Encoding /MacRomanEncoding", nonSymbolic)->getCodeToGIDMap(*p.tt);
    EXPECT_EQ(map[0x41], 0);
    EXPECT_EQ(map[0x80], 0);
    EXPECT_EQ(map[0x00], -1);
}

} // namespace
