// Simple fonts built from font dictionaries written out in the tests: each step of the constructor and the
// order in which later steps override earlier ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fontfiles/FoFiType1C.h"
#include "fontfiles/FontEncodingTables.h"
#include "fonts/Gfx8BitFont.h"
#include "fonts/StandardFontNames.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/TestSupport.h"

using fonttest::unicodeOf;
using testsupport::PdfBuilder;

namespace {

// A font and the file its objects live in; the font dictionary is the last object.
struct BuiltFont
{
    // Members are destroyed in reverse order, so the font goes before the file. The font is made
    // with a pointer to that file's XRef, so keep `pdf` declared first.
    std::unique_ptr<PdfBuilder> pdf;
    std::unique_ptr<Gfx8BitFont> font;

    // Font methods are reached with `f->`, while the helpers below, which turn results into
    // comparable strings, are reached with `f.`.
    Gfx8BitFont *operator->() const { return font.get(); }
    std::string unicode(CharCode code) const { return unicodeOf(*font->getToUnicode(), code); }
    std::string glyph(int code) const
    {
        // A null entry means the code has no glyph name. The index is not checked here, so `code`
        // must lie in 0 to 255.
        const char *name = font->getEncoding()[static_cast<size_t>(code)];
        return name ? name : "(none)";
    }
};

// `type` is the kind that font creation should find in the dictionary and its program.
BuiltFont buildObjects(std::vector<std::string> bodies, GfxFontType type)
{
    // Objects are numbered from 1 in the order of `bodies`, which is how the tests' texts can
    // refer to one another: the first body is "1 0 R", the second "2 0 R". The font dictionary
    // must come last, because `num` keeps the number of the last object added.
    BuiltFont built{std::make_unique<PdfBuilder>(), nullptr};
    int num = 0;
    for (std::string &body : bodies) {
        num = built.pdf->add(std::move(body));
    }
    const Object dict = built.pdf->fetch(num);
    EXPECT_TRUE(dict.isDictObject());
    // This overload goes through GfxFont::makeFont, which works out the font type for itself. The
    // overload with a type argument would force the type and leave the check of getType() below
    // with nothing to prove.
    built.font = fonttest::makeSimpleFont(built.pdf->xref(), Ref{num, 0}, dict.getDictPtr());
    EXPECT_TRUE(built.font && built.font->isOk());
    EXPECT_EQ(built.font->getType(), type);
    return built;
}

// For fonts that need no other objects: the dictionary is the only object, so it cannot refer to a
// stream or a separate descriptor.
BuiltFont build(const std::string &fontDict, GfxFontType type = fontType1)
{
    return buildObjects({fontDict}, type);
}

// A Type 1 program of which only the cleartext part is read: its name and its encoding.
std::string type1Program(const std::string &fontName, const std::string &encodingEntries)
{
    return "%!PS-AdobeFont-1.0: " + fontName + " 001\n/FontName /" + fontName +
           " def\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n" + encodingEntries +
           "readonly def\ncurrentfile eexec\n";
}

// `bfchars` must be a whole block with its count and its end, such as "1 beginbfchar <41> <0062>
// endbfchar". The code space is one byte wide, so source codes are written with two hex digits.
std::string toUnicodeCMap(const std::string &bfchars)
{
    return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n1 begincodespacerange <00> <FF> "
           "endcodespacerange\n" +
           bfchars + "\nendcmap end end\n";
}

// `params` is built from the path of `dataDir`, so the directory has to be declared first. It then
// also outlives the configuration that points to it.
class SimpleFont : public ::testing::Test
{
protected:
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
};

// The descriptor's numbers are deliberately unlike those of Helvetica: had they been used, the
// ascent would be 0.9 (900 / 1000) instead of 0.718.
TEST_F(SimpleFont, StandardFontWithoutWidthsTakesTheBuiltInMetrics)
{
    // The capture has to exist before the font is built, or reports made during construction would
    // miss the check at the end of the test.
    testsupport::ErrorCapture errors;
    BuiltFont f = buildObjects({"<< /Type /FontDescriptor /FontName /Helvetica /Ascent 900 /Descent -300 "
                                "/FontBBox [0 0 10 10] /Flags 32 >>",
                                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 1 0 R >>"},
                               fontType1);
    EXPECT_STREQ(f->getBase14()->altName.data(), "Helvetica");
    // Not embedded: the descriptor's metrics give way to those of the standard font.
    EXPECT_DOUBLE_EQ(f->getAscent(), 0.718);
    EXPECT_DOUBLE_EQ(f->getDescent(), -0.207);
    EXPECT_DOUBLE_EQ(f->getFontBBox()[3], 0.931);
    EXPECT_EQ(f->getEncodingName(), "Standard");
    // The dictionary has no Encoding entry, yet this standard font counts as having one.
    // DefaultEncodingsOfFontsThatNameNone shows the opposite for a font that is not standard.
    EXPECT_TRUE(f->getHasEncoding());
    // EXPECT_EQ on two `const char *` compares addresses, not text, so this holds only if the
    // entry is the table's own pointer. EXPECT_STREQ would also accept a copy.
    EXPECT_EQ(f->getEncoding()[39], standardGlyphEncoding[39]); // borrowed from the shared table
    EXPECT_FALSE(f->getHasEncodingCopy()[39]);
    EXPECT_DOUBLE_EQ(f->getWidth(32), 0.278);
    EXPECT_DOUBLE_EQ(f->getWidth('a'), 0.556);
    EXPECT_DOUBLE_EQ(f->getWidth('A'), 0.667);
    EXPECT_DOUBLE_EQ(f->getWidth(128), 0); // no name in StandardEncoding
    EXPECT_EQ(f.unicode('A'), "0041");
    // Code 39 is quoteright in StandardEncoding, so it gives U+2019 and not the ASCII apostrophe
    // U+0027. The value comes from the glyph name, not from the code.
    EXPECT_EQ(f.unicode(39), "2019");
    // Codes past the 256 of a simple font have width 0 and do not read beyond the table.
    EXPECT_EQ(f->getWidth(256), 0);
    EXPECT_TRUE(errors.messages().empty());
}

// The width alone cannot tell these fonts apart, since 'A' is 0.722 wide in both Helvetica-Bold
// and Times-Roman. The name of the standard font, or its absence, settles which route a row took.
TEST_F(SimpleFont, AlternateNamesOfStandardFonts)
{
    struct Case
    {
        const char *baseFont;
        const char *standard; // null: no standard font
        double widthOfA;
    } cases[] = {
        {"Arial,Bold", "Helvetica-Bold", 0.722},
        {"Arial#20Bold", nullptr, 0.722},              // no comma is added; substituted from Flags 0x40000 + sans-serif
        {"Times#20New#20Roman", "Times-Roman", 0.722}, // the spaces are removed
        {"CourierNewPSMT", "Courier", 0.6},
    };
    for (const Case &c : cases) {
        // 262144 is 0x40000, the bold flag. It matters for the row without a standard font, where
        // the substitute is chosen from the flags: 'A' is 0.722 wide in Helvetica-Bold but 0.667
        // in Helvetica.
        BuiltFont f = build("<< /Type /Font /Subtype /TrueType /BaseFont /" + std::string(c.baseFont) +
                                " /FontDescriptor << /Flags 262144 >> >>",
                            fontTrueType);
        if (c.standard) {
            ASSERT_TRUE(f->getBase14()) << c.baseFont;
            // getBase14() describes the name as it was matched, which may be an alias. Its
            // `standardIndex` leads to the standard font behind it, as from "Arial,Bold" to
            // "Helvetica-Bold".
            EXPECT_STREQ(standardFontNames[f->getBase14()->standardIndex], c.standard);
        } else {
            EXPECT_FALSE(f->getBase14()) << c.baseFont;
        }
        EXPECT_DOUBLE_EQ(f->getWidth('A'), c.widthOfA) << c.baseFont;
    }
}

TEST_F(SimpleFont, EmbeddedType1ProgramGivesItsEncodingAndName)
{
    // The program disagrees with the dictionaries below on purpose: its name is not the
    // descriptor's /Other, and it names code 65 Alpha where the usual encodings say A. Each result
    // thus shows which source it came from.
    const std::string program = type1Program("ABCDEF+Helvetica", "dup 65 /Alpha put\ndup 66 /B put\n");
    BuiltFont f =
        buildObjects({PdfBuilder::stream("", program),
                      "<< /Type /FontDescriptor /FontName /Other /Ascent 800 /Descent -100 /FontFile 1 0 R >>",
                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 2 0 R "
                      "/Widths [100 200] /FirstChar 65 /LastChar 66 >>"},
                     fontType1);
    // Embedded: the descriptor's metrics stay.
    EXPECT_DOUBLE_EQ(f->getAscent(), 0.8);
    EXPECT_DOUBLE_EQ(f->getDescent(), -0.1);
    EXPECT_EQ(f->getEncodingName(), "Builtin");
    EXPECT_FALSE(f->getHasEncoding());
    EXPECT_EQ(*f->getEmbeddedFontName(), "ABCDEF+Helvetica"); // the program's name wins over the descriptor's
    EXPECT_EQ(f.glyph(65), "Alpha");
    // The flag is true for a name the font holds as its own copy and false for one that points
    // into a shared encoding table.
    EXPECT_TRUE(f->getHasEncodingCopy()[65]);
    EXPECT_EQ(f.glyph(67), "(none)"); // the program names no glyph there
    // U+0391 follows from the program's name Alpha. The code itself, or the Standard encoding,
    // would have given 0041.
    EXPECT_EQ(f.unicode(65), "0391");
    EXPECT_EQ(f.unicode(66), "0042");
    EXPECT_DOUBLE_EQ(f->getWidth(65), 0.1);

    // An encoding the dictionary names comes before the program's, and Differences after both.
    BuiltFont named = buildObjects({PdfBuilder::stream("", program), "<< /FontFile 1 0 R >>",
                                    "<< /Subtype /Type1 /BaseFont /Face /FontDescriptor 2 0 R /Encoding << "
                                    "/BaseEncoding /WinAnsiEncoding /Differences [66 /Beta] >> >>"},
                                   fontType1);
    EXPECT_EQ(named->getEncodingName(), "Custom");
    // The base encoding has replaced the program's Alpha at 65 with a pointer into the WinAnsi
    // table. Only 66, which Differences lists, departs from that table.
    EXPECT_EQ(named->getEncoding()[65], winAnsiGlyphEncoding[65]);
    EXPECT_EQ(named.glyph(66), "Beta");
    EXPECT_EQ(*named->getEmbeddedFontName(), "ABCDEF+Helvetica"); // the program is still read for its name
}

// The same CFF file is parsed separately here, and the font's encoding is compared with that
// result code by code, so the test holds no list of expected names.
TEST_F(SimpleFont, EmbeddedType1CProgramFillsItsGapsFromStandardEncoding)
{
    const std::string cff =
        testsupport::readFile(testsupport::dataPath("fontfiles/cff/NimbusRoman-Regular-Type1C.cff"));
    ASSERT_FALSE(cff.empty());
    // `programEncoding` below is a pointer obtained from this object, so `parsed` has to stay
    // alive for as long as the loop reads it.
    std::unique_ptr<FoFiType1C> parsed = FoFiType1C::make(std::vector<unsigned char>(cff.begin(), cff.end()));
    ASSERT_TRUE(parsed);
    const char *const *programEncoding = parsed->getEncodingA();
    ASSERT_TRUE(programEncoding);

    BuiltFont f = buildObjects({PdfBuilder::stream("/Subtype /Type1C", cff),
                                "<< /Type /FontDescriptor /FontName /XYZ /FontFile3 1 0 R >>",
                                "<< /Type /Font /Subtype /Type1 /BaseFont /Whatever /FontDescriptor 2 0 R >>"},
                               fontType1C);
    EXPECT_EQ(f->getEncodingName(), "Builtin");
    EXPECT_EQ(*f->getEmbeddedFontName(), parsed->getName());
    int fromProgram = 0, fromStandard = 0;
    // Each code falls in one of three cases: named by the program (a copy with equal text), named
    // only by StandardEncoding (the table's own pointer), or named by neither (null).
    for (int code = 0; code < 256; ++code) {
        if (programEncoding[code]) {
            ++fromProgram;
            EXPECT_STREQ(f->getEncoding()[code], programEncoding[code]) << code;
            EXPECT_TRUE(f->getHasEncodingCopy()[code]);
        } else if (standardGlyphEncoding[code]) {
            ++fromStandard;
            EXPECT_EQ(f->getEncoding()[code], standardGlyphEncoding[code]) << code;
            EXPECT_FALSE(f->getHasEncodingCopy()[code]);
        } else {
            EXPECT_EQ(f->getEncoding()[code], nullptr);
        }
    }
    // Without these two counts the loop would still pass if the program named nothing, or if it
    // left no gaps to fill, and one of the rules would go untested.
    EXPECT_GT(fromProgram, 10);
    EXPECT_GT(fromStandard, 10);

    // Differences replace names of the program and of the standard fill alike.
    BuiltFont differences = buildObjects(
        {PdfBuilder::stream("/Subtype /Type1C", cff), "<< /FontFile3 1 0 R >>",
         "<< /Subtype /Type1 /BaseFont /W /FontDescriptor 2 0 R /Encoding << /Differences [0 /zero 32 /one] >> >>"},
        fontType1C);
    EXPECT_EQ(differences.glyph(0), "zero");
    EXPECT_EQ(differences.glyph(32), "one");
    EXPECT_EQ(differences->getEncodingName(), "Custom");
}

// Symbol and ZapfDingbats bring their own encodings. The subset prefix "ABCDEF+" does not hide the
// name, and the WinAnsiEncoding that the ZapfDingbats dictionary asks for is passed over.
TEST_F(SimpleFont, DefaultEncodingsOfFontsThatNameNone)
{
    // The last row names StandardEncoding for a TrueType font. The result is the same as in the
    // first row, which names no encoding: WinAnsi, with `hasEncoding` false.
    struct Case
    {
        std::string dict;
        GfxFontType type;
        const char *const *table;
        const char *encodingName;
        bool hasEncoding;
        bool macRoman;
    } cases[] = {
        {"<< /Subtype /TrueType /BaseFont /SomeSans >>", fontTrueType, winAnsiGlyphEncoding, "WinAnsi", false, false},
        {"<< /Subtype /Type1 /BaseFont /SomeSans >>", fontType1, standardGlyphEncoding, "Standard", false, false},
        {"<< /Subtype /Type1 /BaseFont /Symbol >>", fontType1, symbolGlyphEncoding, "Symbol", true, false},
        {"<< /Subtype /Type1 /BaseFont /ABCDEF+ZapfDingbats /Encoding /WinAnsiEncoding >>", fontType1,
         zapfDingbatsGlyphEncoding, "ZapfDingbats", true, false},
        {"<< /BaseFont /X /Encoding /MacRomanEncoding >>", fontUnknownType, macRomanGlyphEncoding, "MacRoman", true,
         true},
        {"<< /Subtype /Type1 /BaseFont /X /Encoding << /BaseEncoding /MacExpertEncoding >> >>", fontType1,
         macExpertGlyphEncoding, "MacExpert", true, false},
        {"<< /Subtype /TrueType /BaseFont /X /Encoding /StandardEncoding >>", fontTrueType, winAnsiGlyphEncoding,
         "WinAnsi", false, false},
    };
    for (const Case &c : cases) {
        BuiltFont f = build(c.dict, c.type);
        EXPECT_EQ(f->getEncoding()[65], c.table[65]) << c.dict;
        // Code 65 is A in several of these tables, so it says little on its own. Code 200
        // separates them: it is Egrave in WinAnsi but dieresis in Standard.
        EXPECT_EQ(f->getEncoding()[200], c.table[200]) << c.dict;
        EXPECT_EQ(f->getEncodingName(), c.encodingName) << c.dict;
        EXPECT_EQ(f->getHasEncoding(), c.hasEncoding) << c.dict;
        EXPECT_EQ(f->getUsesMacRomanEnc(), c.macRoman) << c.dict;
    }
}

// The encoding table is filled in even though getHasEncoding() is false, so code 128 still has the
// name Euro and the value U+20AC. A caller has to ask the flag, not the table, whether the font
// brought an encoding.
TEST_F(SimpleFont, EmbeddedTrueTypeWithoutEncodingGetsWinAnsiWithoutHavingAnEncoding)
{
    // The stream's content is no TrueType program, and the font still comes out as TrueType with
    // isOk() true, as buildObjects checks.
    BuiltFont f = buildObjects({PdfBuilder::stream("", "not parsed"), "<< /FontFile2 1 0 R >>",
                                "<< /Subtype /TrueType /BaseFont /Arial /FontDescriptor 2 0 R >>"},
                               fontTrueType);
    EXPECT_EQ(f->getEncodingName(), "WinAnsi");
    EXPECT_FALSE(f->getHasEncoding());
    EXPECT_EQ(f->getEncoding()[128], winAnsiGlyphEncoding[128]);
    EXPECT_EQ(f.unicode(128), "20ac");
}

TEST_F(SimpleFont, DifferencesRunFromTheirCodes)
{
    testsupport::ErrorCapture errors;
    // A number sets the code for the names that follow. So 65 gets A and 66 gets B, D at 300 is
    // dropped, X then replaces B at 66, Y at -1 is dropped, and after ydieresis at 255 the name Z
    // would fall on 256 and is dropped too.
    BuiltFont f =
        build("<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding "
              "/Differences [ 65 /A /B 300 /D 66 /X (str) -1 /Y 255 /ydieresis /Z ] >> >>");
    EXPECT_EQ(f->getEncodingName(), "Custom");
    EXPECT_EQ(f.glyph(65), "A");
    EXPECT_EQ(f.glyph(66), "X");
    EXPECT_EQ(f.glyph(67), "C"); // from the base encoding
    EXPECT_EQ(f.glyph(255), "ydieresis");
    EXPECT_TRUE(f->getHasEncodingCopy()[66]);
    EXPECT_FALSE(f->getHasEncodingCopy()[67]);
    // D went nowhere: the only copies are those of 65, 66 and 255.
    EXPECT_EQ(std::count(f->getHasEncodingCopy().begin(), f->getHasEncodingCopy().end(), true), 3);
    // The whole list is compared, so this also shows that the codes out of range (300, -1 and 256)
    // are skipped without a report. Only the string is reported.
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Wrong type in font encoding resource differences (string)"});
    EXPECT_EQ(errors.records()[0].category, errSyntaxError);
}

// In a numeric set g12 is decimal 12, so code 1 gives 000c. Once a name like Cd7 makes the set
// hexadecimal, "20" is read as 0x20 and gives 0020, where decimal 20 would have given 0014.
TEST_F(SimpleFont, UnicodeOfNamesTheTablesDoNotKnow)
{
    struct Case
    {
        // The text inside the Differences array. In the row that starts at 65, .notdef falls on 69
        // and gives 0045, the code itself, while A.sc loses its suffix and f_f_i is split at the
        // underscores.
        const char *differences;
        std::vector<std::pair<CharCode, const char *>> expected;
    } cases[] = {
        // Numeric names: the glyph names are the codes' numbers.
        {"1 /g12 /g13", {{1, "000c"}, {2, "000d"}}},
        // 32 is not a small code: no longer numeric, and the codes fall back to themselves.
        {"32 /g12", {{32, "0020"}}},
        // Cd7 looks hexadecimal, which makes all numbers hexadecimal.
        {"1 /Cd7 /Ce8 /20", {{1, "00d7"}, {2, "00e8"}, {3, "0020"}}},
        // Hexadecimal-looking, but not every entry is numeric.
        {"1 /Cd7 /foo", {{1, "0001"}, {2, "0002"}}},
        {"65 /uni00E9 /u1F600 /A.sc /f_f_i /.notdef /fi",
         {{65, "00e9"}, {66, "1f600"}, {67, "0041"}, {68, "0066 0066 0069"}, {69, "0045"}, {70, "0066 0069"}}},
        // A name the tables know keeps its value; others around it fall back to their codes.
        {"65 /A /unknownglyph", {{65, "0041"}, {66, "0042"}}},
    };
    for (const Case &c : cases) {
        // The reports are not checked here. The capture stands inside the loop and before the
        // font, so it covers the construction of one font at a time.
        testsupport::ErrorCapture errors;
        BuiltFont f = build("<< /Subtype /Type1 /BaseFont /SomeFont /Encoding << /Differences [" +
                            std::string(c.differences) + "] >> >>");
        for (const auto &[code, unicode] : c.expected) {
            EXPECT_EQ(f.unicode(code), unicode) << c.differences << " code " << code;
        }
    }
}

TEST_F(SimpleFont, ZapfDingbatsNamesAndLigaturesAsCharacters)
{
    BuiltFont zapf = build("<< /Subtype /Type1 /BaseFont /ZapfDingbats >>");
    EXPECT_EQ(zapf.unicode(0x21), "2701"); // a1
    // Outside a ZapfDingbats font the a-names are unknown, so the code stands for itself.
    BuiltFont other = build("<< /Subtype /Type1 /BaseFont /SomeFont /Encoding << /Differences [33 /a1] >> >>");
    // The same name a1 gave U+2701 above, so the font's name decides whether the ZapfDingbats
    // names are consulted.
    EXPECT_EQ(other.unicode(0x21), "0021");
    // U+FB01 from the name "fi" becomes f and i.
    BuiltFont ligature = build("<< /Subtype /Type1 /BaseFont /Times-Roman >>");
    EXPECT_EQ(ligature.glyph(0xae), "fi");
    EXPECT_EQ(ligature.unicode(0xae), "0066 0069");
}

TEST_F(SimpleFont, ToUnicodeOverridesTheNames)
{
    // The CMap covers only 0x41 and 0x42, and its values differ from what the names A and B would
    // give. Codes it leaves out keep the value worked out from the encoding.
    BuiltFont f = buildObjects(
        {PdfBuilder::stream("", toUnicodeCMap("2 beginbfchar <41> <0062> <42> <00660066> endbfchar")),
         "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [67 /g99] >> /ToUnicode 1 0 R >>"},
        fontType1);
    EXPECT_TRUE(f->hasToUnicodeCMap());
    EXPECT_EQ(f.unicode(0x41), "0062");
    EXPECT_EQ(f.unicode(0x42), "0066 0066");
    // The name here is g99, but code 67 is too large for names to be read as numbers, so the code
    // stands for itself. Reading the number would have given 0063.
    EXPECT_EQ(f.unicode(0x43), "0043"); // not in the CMap: from the earlier steps
    EXPECT_EQ(f.unicode(0x44), "0044");

    // ToUnicode must be a stream. A plain dictionary is ignored, and the font reports that it has
    // no CMap.
    BuiltFont plain = build("<< /Subtype /Type1 /BaseFont /Helvetica /ToUnicode << /Not /AStream >> >>");
    EXPECT_FALSE(plain->hasToUnicodeCMap());
}

// A FirstChar that is out of range (300) or not an integer (2.5) counts as 0, and a LastChar of -1
// counts as 255. With 254 as the first code, [100 200 300] therefore fills 254 and 255, and the
// third width is not used.
TEST_F(SimpleFont, WidthsAndTheirRange)
{
    struct Case
    {
        std::string entries;
        // Widths are in thousandths, so 100 reads as 0.1. The 0.05 is the descriptor's
        // MissingWidth of 50, which codes outside the range keep, as does an entry that is not a
        // number, such as /x.
        std::vector<std::pair<CharCode, double>> widths;
        // Worked out from the widths: Flags 4 does not include the fixed-pitch bit 1. Zero widths
        // are left out of the comparison, 500 and 500.000001 count as equal, 500 and 501 do not,
        // and an empty array has nothing that differs, so it gives true.
        bool fixedPitch;
    } cases[] = {
        {"/FirstChar 300 /LastChar 2 /Widths [100 200 300 400]", {{0, 0.1}, {2, 0.3}, {3, 0.05}}, false},
        {"/FirstChar 254 /LastChar -1 /Widths [100 200 300]", {{254, 0.1}, {255, 0.2}}, false},
        // Shorter than the range: the range shrinks to the array.
        {"/FirstChar 10 /LastChar 20 /Widths [100 200]", {{10, 0.1}, {11, 0.2}, {12, 0.05}}, false},
        {"/FirstChar 10 /Widths [500 500 0 500]", {{12, 0}, {13, 0.5}}, true},
        {"/FirstChar 10 /Widths [500 501]", {{11, 0.501}}, false},
        {"/FirstChar 10 /Widths [500 /x 500.000001]", {{11, 0.05}, {12, 0.500000001}}, true},
        {"/Widths []", {{0, 0.05}, {255, 0.05}}, true},
        {"/FirstChar 2.5 /LastChar 2 /Widths [100 200 300]", {{0, 0.1}, {2, 0.3}}, false},
    };
    for (const Case &c : cases) {
        BuiltFont f =
            build("<< /Subtype /Type1 /BaseFont /NotStandard /FontDescriptor << /MissingWidth 50 /Flags 4 >> " +
                  c.entries + " >>");
        for (const auto &[code, width] : c.widths) {
            EXPECT_DOUBLE_EQ(f->getWidth(code), width) << c.entries << " code " << code;
        }
        EXPECT_EQ(f->isFixedWidth(), c.fixedPitch) << c.entries;
        EXPECT_TRUE(f->isSymbolic());
    }
}

// None of these fonts has a Widths array or a standard name, so the flags alone choose the
// metrics. For the serif styles the code is 'a', because 'A' is 0.722 wide in both Times-Roman and
// Times-Bold, while 'a' is 0.444 in the first and 0.5 in the second.
TEST_F(SimpleFont, WidthsOfSubstituteFontsComeFromTheFlags)
{
    struct Case
    {
        int flags;
        CharCode code;
        double width;
    } cases[] = {
        {1, 'A', 0.6},                // fixed pitch: Courier
        {2, 'A', 0.722},              // serif: Times-Roman
        {0, 'A', 0.667},              // Helvetica
        {2 | 0x40000, 'a', 0.5},      // Times-Bold
        {2 | 0x40, 'a', 0.5},         // Times-Italic
        {0x40000 | 0x40, 'A', 0.722}, // Helvetica-BoldOblique
    };
    for (const Case &c : cases) {
        BuiltFont f = build("<< /Subtype /Type1 /BaseFont /NotStandard /FontDescriptor << /Flags " +
                            std::to_string(c.flags) + " >> >>");
        EXPECT_DOUBLE_EQ(f->getWidth(c.code), c.width) << "flags " << c.flags;
        // The width of the space shows the family whatever the style: 0.6 for Courier, 0.25 for
        // the Times fonts and 0.278 for the Helvetica fonts.
        EXPECT_DOUBLE_EQ(f->getWidth(32), c.flags & 1 ? 0.6 : c.flags & 2 ? 0.25 : 0.278) << "flags " << c.flags;
    }
}

TEST_F(SimpleFont, Type3FontsScaleWidthsByTheirMatrix)
{
    testsupport::ErrorCapture errors;
    // Object 1 is an empty glyph procedure. Widths are multiplied by the first entry of FontMatrix
    // instead of being divided by 1000: 1000 * 0.001 is 1.0 and 500 * 0.001 is 0.5.
    BuiltFont f =
        buildObjects({"<< /Length 0 >>\nstream\n\nendstream",
                      "<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 -10 800 900] "
                      "/CharProcs << /square 1 0 R >> /Resources << /ProcSet [/PDF] >> /Encoding << /Differences "
                      "[65 /square /none] >> /FirstChar 65 /Widths [1000 500] >>"},
                     fontType3);
    EXPECT_DOUBLE_EQ(f->getWidth(65), 1.0);
    EXPECT_DOUBLE_EQ(f->getWidth(66), 0.5);
    EXPECT_EQ(f->getFontBBox(), (std::array<double, 4>{0, -10, 800, 900})); // glyph space
    EXPECT_DOUBLE_EQ(f->getFontMatrix()[0], 0.001);
    EXPECT_TRUE(f->getResources().isDictObject());
    // getCharProcNF returns the reference as it stands in CharProcs, while getCharProc follows it
    // to the stream.
    EXPECT_TRUE(f->getCharProcNF(65).isRefObject());
    EXPECT_TRUE(f->getCharProc(65).isStream());
    // Code 66 has a name, but CharProcs has no entry "none". Codes 67, -1 and 300 have no
    // procedure either, and none of these lookups is reported, as the empty message list below
    // shows.
    EXPECT_TRUE(f->getCharProc(66).isNullObject());
    EXPECT_TRUE(f->getCharProc(67).isNullObject());
    EXPECT_TRUE(f->getCharProc(-1).isNullObject());
    EXPECT_TRUE(f->getCharProc(300).isNullObject());
    EXPECT_TRUE(errors.messages().empty());

    // `errors` is still the capture from the top of the test, empty up to here, so the list below
    // holds just what this font reports. The bad Resources value becomes null without a message.
    BuiltFont broken = build("<< /Subtype /Type3 /CharProcs 5 /Resources 7 /FontMatrix [2 0 /x] >>", fontType3);
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Missing or invalid CharProcs dictionary in Type 3 font"});
    EXPECT_TRUE(broken->getCharProcs().isNullObject());
    EXPECT_TRUE(broken->getResources().isNullObject());
    EXPECT_TRUE(broken->getCharProc(65).isNullObject());
    // The matrix is taken entry by entry: 2 and 0 are read, /x is not a number, and the remaining
    // places keep their identity values.
    EXPECT_EQ(broken->getFontMatrix(), (std::array<double, 6>{2, 0, 0, 1, 0, 0}));
}

TEST_F(SimpleFont, NextCharIsOneByte)
{
    BuiltFont f = buildObjects({PdfBuilder::stream("", toUnicodeCMap("1 beginbfchar <41> <00660069> endbfchar")),
                                "<< /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 1 0 R >>"},
                               fontType1);
    const char text[] = "A\x80";
    CharCode code = 0;
    const Unicode *u = nullptr;
    int uLen = 0;
    // `dy`, `ox` and `oy` start at 1 so that the zeros checked below must have been written by the
    // call.
    double dx = 0, dy = 1, ox = 1, oy = 1;
    // The result is the number of bytes used: 1, although two are available and the code maps to
    // two Unicode values.
    EXPECT_EQ(f->getNextChar(text, 2, &code, &u, &uLen, &dx, &dy, &ox, &oy), 1);
    EXPECT_EQ(code, 0x41u);
    ASSERT_EQ(uLen, 2);
    EXPECT_EQ(u[0], 0x66u);
    EXPECT_EQ(u[1], 0x69u);
    EXPECT_DOUBLE_EQ(dx, 0.667);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(oy, 0);
    // A byte without a glyph name is still consumed, so a loop over the text moves on. It gives no
    // Unicode value at all, unlike a code whose name is merely unknown, which falls back to
    // itself.
    EXPECT_EQ(f->getNextChar(text + 1, 1, &code, &u, &uLen, &dx, &dy, &ox, &oy), 1);
    EXPECT_EQ(code, 0x80u);
    EXPECT_EQ(uLen, 0); // no name in StandardEncoding
}

} // namespace
