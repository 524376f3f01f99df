// Fonts in PostScript: the names fonts are defined under, the encoding of pdfMakeFont, resident and substituted
// fonts, the copy of embedded Type 1 programs, programs converted once, and Type 3 fonts with their glyphs.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fonts/GfxFont.h"
#include "graphics/GfxState.h"
#include "document/PageAttrs.h"
#include "tests/postscript/PSTestSupport.h"
#include "tests/support/DSCParser.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/TestSupport.h"

namespace {

using pstest::contains;
using pstest::occurrences;
using testsupport::PdfBuilder;

// The whole output of a page showing text in the fonts of `fonts` (a Font dictionary's entries); extra objects
// are numbered from 4.
std::string convertWithFonts(const std::string &fonts, const std::vector<std::string> &extra,
                             PSLevel level = psLevel2)
{
    pstest::Conversion c;
    c.level = level;
    // The text shows one character, "m", in /F1 at size 12, so /F1 has to be among the entries.
    // Further fonts are named in the resources without being shown, and the tests with a /F2 rely
    // on those being set up too.
    return pstest::convert(pstest::onePage("BT /F1 12 Tf 10 10 Td (m) Tj ET", "<< /Font << " + fonts + " >> >>",
                                           "[0 0 200 200]", extra),
                           c);
}

// Takes the bytes as integers, so zeros and values above 0x7f go in without string-literal escapes
// or a terminator cutting the data short.
std::string binary(std::initializer_list<int> bytes)
{
    std::string s;
    for (const int b : bytes) {
        s += static_cast<char>(b);
    }
    return s;
}

// Four bytes, least significant first, the order a PFB segment header stores its length in: 12
// becomes 0c 00 00 00.
std::string le32(size_t n)
{
    return binary({static_cast<int>(n & 0xff), static_cast<int>((n >> 8) & 0xff), static_cast<int>((n >> 16) & 0xff),
                   static_cast<int>((n >> 24) & 0xff)});
}

// Bytes as lower-case hexadecimal digits, a line end after every `perLine` bytes and after the last.
std::string hexLines(const std::string &bytes, size_t perLine)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        hex += digits[c >> 4];
        hex += digits[c & 15];
        if (i % perLine == perLine - 1) {
            hex += '\n';
        }
    }
    // A full last line was already ended inside the loop, so only a partial one needs its line end
    // here. 40 bytes at 32 per line give 64 digits, then 16; empty input stays empty.
    if (bytes.size() % perLine != 0) {
        hex += '\n';
    }
    return hex;
}

TEST(PSFontNames, FilterPSNameEscapesDelimitersAndPrefixesDigits)
{
    // A leading digit gets an "f" before it. Space, delimiters, the line feed, 0x7f and 0x80
    // become "#" and two lower-case hex digits, as "(" (0x28) becomes #28. A backslash is an
    // ordinary character in a PostScript name and passes unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Helvetica", "Helvetica"},
        {"3of9", "f3of9"},
        {"A B", "A#20B"},
        {"a(b)c", "a#28b#29c"},
        {"x/y%z", "x#2fy#25z"},
        {"{[<>]}", "#7b#5b#3c#3e#5d#7d"},
        {"back\\slash", "back\\slash"},
        {std::string("n\nl\x7f\x80", 5), "n#0al#7f#80"},
    };
    for (const auto &[in, out] : cases) {
        EXPECT_EQ(PSOutputDev::filterPSName(in), out) << in;
    }
}

TEST(PSFontSetup, ResidentStandardFontWritesItsNameScaleAndEncoding)
{
    const std::string ps = convertWithFonts("/F1 4 0 R", {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold "
                                                          "/Encoding /WinAnsiEncoding >>"});
    // The font is defined under its object and generation number, F4_0 for 4 0 R, followed by the
    // PostScript name, the two scale factors and the encoding array that pdfMakeFont takes.
    const size_t def = ps.find("/F4_0 /Helvetica-Bold 1 1\n[ /");
    ASSERT_NE(def, std::string::npos) << ps;
    const size_t end = ps.find("]\npdfMakeFont\n", def);
    ASSERT_NE(end, std::string::npos);
    const std::string encoding = ps.substr(def, end - def);
    // 256 names at eight per row make 32 rows. The cut text holds the line end after the scales
    // and the 31 between rows; the last row ends in the bracket where the cut stops.
    EXPECT_EQ(occurrences(encoding, "\n"), 32u);
    // Rows start at multiples of eight, so this one begins at code 64, "@".
    EXPECT_TRUE(contains(encoding, "\n  /at/A/B/C/D/E/F/G\n"));
    EXPECT_TRUE(contains(encoding, "[ /.notdef/.notdef"));
    // A resident font is the printer's: no program is written for it.
    EXPECT_FALSE(contains(ps, "%%BeginResource: font"));
}

TEST(PSFontSetup, DifferencesNamesStayOneTokenEach)
{
    // The PDF reader turns #20, #29 and #0a into a space, a parenthesis and a line feed, so the
    // writer has to escape them again. Otherwise "/a b" would split into two tokens and "showpage"
    // would stand on a line of its own as an operator. The differences start at 65 and replace A
    // and B.
    const std::string ps = convertWithFonts(
        "/F1 4 0 R", {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding "
                      "/WinAnsiEncoding /Differences [65 /a#20b /c#29#0ashowpage] >> >>"});
    EXPECT_TRUE(contains(ps, "\n  /at/a#20b/c#29#0ashowpage/C/D/E/F/G\n"));
    EXPECT_TRUE(testsupport::checkDSC(ps, "PS").empty());
}

TEST(PSFontSetup, SubstituteIsScaledToTheMWidth)
{
    // /Widths starts at /FirstChar 108, so 600 belongs to code 109, "m". There is no font program
    // and the name is not a standard one, so Times-Bold stands in, narrowed horizontally until its
    // "m" is as wide as the document's; the vertical factor stays 1.
    const std::string ps = convertWithFonts(
        "/F1 4 0 R", {"<< /Type /Font /Subtype /Type1 /BaseFont /SomeSerif-Bold /FirstChar 108 /LastChar 109 "
                      "/Widths [278 600] /Encoding /WinAnsiEncoding /FontDescriptor 5 0 R >>",
                      "<< /Type /FontDescriptor /FontName /SomeSerif-Bold /Flags 262178 /FontWeight 700 "
                      "/FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 "
                      "/StemV 80 >>"});
    // 0.6 / 0.833, Times-Bold's "m".
    EXPECT_TRUE(contains(ps, "/F4_0 /Times-Bold 0.720288 1\n"));
}

TEST(PSFontSetup, CIDFontWithoutProgramIsReportedAndMarked)
{
    // Composite fonts read their CMap through the configuration.
    testsupport::GlobalParamsScope params("/nonexistent-corvane-data");
    // The capture has to exist before the conversion, since the message is raised while the fonts
    // are set up.
    testsupport::ErrorCapture errors;
    const std::string ps = convertWithFonts(
        "/F1 4 0 R", {"<< /Type /Font /Subtype /Type0 /BaseFont /NoSuchCID /Encoding /Identity-H "
                      "/DescendantFonts [5 0 R] >>",
                      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NoSuchCID /CIDSystemInfo << /Registry "
                      "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R >>",
                      "<< /Type /FontDescriptor /FontName /NoSuchCID /Flags 4 /FontBBox [0 0 1000 1000] "
                      "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>"});
    // The collection in the message is /Registry and /Ordering joined by a hyphen.
    EXPECT_EQ(errors.count("Couldn't find a font to substitute for 'NoSuchCID' ('Adobe-Identity' character "
                           "collection)"),
              1)
        << testing::PrintToString(errors.messages());
    // Without a substitute the font gets no definition line at all, so text selecting it would
    // refer to an undefined name.
    EXPECT_FALSE(contains(ps, "/F4_0 /"));
    // The printer has no font to show its text with.
    EXPECT_FALSE(contains(ps, "] Tj\n"));
}

// An embedded Type 1 program in PFB form: segment headers in the stream and lengths in its dictionary.
struct Type1Case
{
    const char *label;
    std::string data;
    // The values the stream dictionary claims. They need not agree with the data: the PFB case
    // gives 0 and 0x7fff for the first two.
    int length1, length2, length3;
    std::string expected; // the resource body between its comments
};

TEST(PSFontSetup, EmbeddedType1ProgramsAreCopiedWithTheirBinaryPartInHex)
{
    // The clear part ends with the eexec line; what follows is the encrypted portion, which may be
    // binary or hexadecimal.
    const std::string clear = "%!FontType1-1.0: T1Test\n/FontName /T1Test def\ncurrentfile eexec\n";
    std::string binaryPart;
    // The bytes run 0, 5, 10 up to 195. The first ones are not hex digit characters, so this part
    // cannot pass for the hexadecimal form that asHex has.
    for (int i = 0; i < 40; ++i) {
        binaryPart += static_cast<char>(i * 5);
    }
    // 40 bytes at 32 per line: one line of 64 digits and one of 16.
    const std::string hexPart = hexLines(binaryPart, 32);
    const std::string trailer = "0000000000\ncleartomark\n";
    std::string zeros;
    // Expected when /Length3 is 0 and the data hold no trailer: eight lines of 64 zeros, the 512
    // that end a Type 1 program, then cleartomark. Without them the PostScript interpreter would
    // not find its way back from eexec.
    for (int i = 0; i < 8; ++i) {
        zeros += std::string(64, '0') + "\n";
    }
    zeros += "cleartomark\n";
    const std::string asHex = "a1b2c3d4e5f6\n";

    // In the PFB case the parts are split by the segment headers (0x80, a type of 1 for text or 2
    // for binary, a length), and those headers must not reach the output. The other cases have no
    // headers and depend on the dictionary's lengths; a /Length2 of 0 makes the copy run on
    // through the trailer, so no zeros are added.
    const std::vector<Type1Case> cases = {
        {"pfb segments", binary({0x80, 1}) + le32(clear.size()) + clear + binary({0x80, 2}) +
                             le32(binaryPart.size()) + binaryPart + binary({0x80, 1}) + le32(trailer.size()) + trailer,
         0, 0x7fff, static_cast<int>(trailer.size()), clear + hexPart + trailer},
        {"plain binary, Length3 0", clear + binaryPart, static_cast<int>(clear.size()),
         static_cast<int>(binaryPart.size()), 0, clear + hexPart + zeros},
        {"already hexadecimal", clear + asHex + trailer, static_cast<int>(clear.size()),
         static_cast<int>(asHex.size()), static_cast<int>(trailer.size()), clear + asHex + trailer},
        {"Length2 0 reads to the end", clear + asHex + trailer, static_cast<int>(clear.size()), 0, 0,
         clear + asHex + trailer},
    };
    for (const Type1Case &tc : cases) {
        // Made anew for each case, so the count below covers one conversion.
        testsupport::ErrorCapture errors;
        const std::string ps = convertWithFonts(
            "/F1 4 0 R",
            {"<< /Type /Font /Subtype /Type1 /BaseFont /T1Test /FontDescriptor 5 0 R >>",
             "<< /Type /FontDescriptor /FontName /T1Test /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
             "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile 6 0 R >>",
             PdfBuilder::stream("/Length1 " + std::to_string(tc.length1) + " /Length2 " + std::to_string(tc.length2) +
                                    " /Length3 " + std::to_string(tc.length3),
                                tc.data)});
        const std::string begin = "%%BeginResource: font T1Test\n";
        const size_t from = ps.find(begin);
        ASSERT_NE(from, std::string::npos) << tc.label;
        const size_t to = ps.find("%%EndResource\n", from);
        ASSERT_NE(to, std::string::npos) << tc.label;
        // The whole body is compared, so a leftover header byte, a doubled trailer or a lost line
        // end fails the case.
        EXPECT_EQ(ps.substr(from + begin.size(), to - from - begin.size()), tc.expected) << tc.label;
        EXPECT_TRUE(contains(ps, "/F4_0 /T1Test 1 1\n")) << tc.label;
        // The warning belongs to the last case, the one whose /Length2 is 0.
        EXPECT_EQ(errors.countContaining("Font has length2 as 0"), tc.length2 == 0 ? 1 : 0) << tc.label;
    }
}

TEST(PSFontSetup, ExternalType1FilesAreCopiedWithTheirBinarySegmentsInHex)
{
    std::string segment;
    // The bytes run from 0xf0 down to 0xc9, none of them ASCII.
    for (int i = 0; i < 40; ++i) {
        segment += static_cast<char>(0xf0 - i);
    }
    // Three segments, then the end marker 0x80 3, which has no length. The 6 and 12 are the sizes
    // of "clear" and "cleartomark" with their line ends and must change with those strings.
    const std::string pfb = binary({0x80, 1}) + le32(6) + "clear\n" + binary({0x80, 2}) + le32(segment.size()) +
                            segment + binary({0x80, 1}) + le32(12) + "cleartomark\n" + binary({0x80, 3});
    // External files are written 36 bytes to the line, not the 32 used for embedded programs: 72
    // digits, then 8.
    const std::string hex = hexLines(segment, 36);
    // Starts with "%" and not with 0x80, so it has no segments and is copied byte for byte.
    const std::string pfa = "%!PS-AdobeFont-1.0: Ext\nabc 0123\n";
    const struct
    {
        const char *label;
        std::string file;
        std::string body;
    } cases[] = {{"pfb", pfb, "clear\n" + hex + "cleartomark\n"}, {"pfa", pfa, pfa}};
    for (const auto &tc : cases) {
        testsupport::TempFile file(tc.file, "font.bin");
        pstest::QuietDevice quiet;
        quiet.device().setupExternalType1Font(file.path(), "Ext");
        // Defined once: a second font naming the same program writes nothing.
        quiet.device().setupExternalType1Font(file.path(), "Ext");
        // Both calls wrote to the same device, so a single resource here also shows that the
        // second call added nothing.
        EXPECT_EQ(quiet.take(), "%%BeginResource: font Ext\n" + tc.body + "%%EndResource\n") << tc.label;
    }
    testsupport::ErrorCapture errors;
    pstest::QuietDevice quiet;
    // A file that cannot be opened is reported as an error and the call returns normally.
    quiet.device().setupExternalType1Font("/nonexistent/corvane/font.pfb", "Missing");
    EXPECT_EQ(errors.count("Couldn't open external font file"), 1);
}

TEST(PSFontSetup, HostileType1NamesStayOneToken)
{
    // The resource takes its name from the descriptor's /FontName, not from /BaseFont, which is
    // why the expected names have #7b and #7d and not #28 and #29. /Length1 5 covers "%!PS" with
    // its line feed and /Length2 4 covers "abcd".
    const std::string ps = convertWithFonts(
        "/F1 4 0 R",
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Evil#0a#28x#29showpage /FontDescriptor 5 0 R >>",
         "<< /Type /FontDescriptor /FontName /Evil#0a#7bx#7d#20showpage /Flags 4 /FontBBox [0 0 1000 1000] "
         "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile 6 0 R >>",
         PdfBuilder::stream("/Length1 5 /Length2 4 /Length3 0", "%!PS\nabcd")});
    EXPECT_TRUE(contains(ps, "%%BeginResource: font Evil#0a#7bx#7d#20showpage\n"));
    EXPECT_TRUE(contains(ps, "/F4_0 /Evil#0a#7bx#7d#20showpage 1 1\n"));
    // The same escaped name has to appear in the DSC resource list. A raw line feed there would
    // end the comment and leave the rest of the name as program text.
    EXPECT_TRUE(contains(ps, "%%+ font Evil#0a#7bx#7d#20showpage\n"));
    EXPECT_TRUE(testsupport::checkDSC(ps, "PS").empty()) << testing::PrintToString(testsupport::checkDSC(ps, "PS"));
}

TEST(PSFontSetup, SharedCFFProgramIsConvertedOnce)
{
    const std::string cff = testsupport::readFile(testsupport::dataPath("fontfiles/cff/NimbusRoman-Regular-Type1C.cff"));
    ASSERT_FALSE(cff.empty());
    // Both descriptors end in this text and so point at the same program, object 8; only their
    // /FontName differs.
    const std::string descriptor = "/Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 "
                                   "/CapHeight 700 /StemV 80 /FontFile3 8 0 R >>";
    const std::string ps = convertWithFonts(
        "/F1 4 0 R /F2 5 0 R",
        {"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Shared /FontDescriptor 6 0 R >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Other /FontDescriptor 7 0 R >>",
         "<< /Type /FontDescriptor /FontName /ABCDEF+Shared " + descriptor,
         "<< /Type /FontDescriptor /FontName /Other " + descriptor, PdfBuilder::stream("/Subtype /Type1C", cff)});
    // The descriptors name the fonts differently; the second takes the name of the first conversion.
    ASSERT_EQ(occurrences(ps, "%%BeginResource: font "), 1u);
    const size_t at = ps.find("%%BeginResource: font ") + std::string_view("%%BeginResource: font ").size();
    // The name is read from the output, so the checks below hold whichever of the two names the
    // conversion took. The resource comment, both definitions and the program's own /FontName must
    // agree, or the printer would look up a font that was not defined.
    const std::string name = ps.substr(at, ps.find('\n', at) - at);
    EXPECT_TRUE(contains(ps, "/F4_0 /" + name + " 1 1\n"));
    EXPECT_TRUE(contains(ps, "/F5_0 /" + name + " 1 1\n"));
    EXPECT_TRUE(contains(ps, "/FontName /" + name + " def"));
    EXPECT_EQ(occurrences(ps, "%%+ font "), 1u);
}

// `subtype` is passed with its slash and `name` without. The font has neither /Encoding nor
// /Widths.
std::string trueTypeFont(const std::string &name, const std::string &subtype, int descriptor)
{
    return "<< /Type /Font /Subtype " + subtype + " /BaseFont /" + name + " /FirstChar 32 /LastChar 126 " +
           "/FontDescriptor " + std::to_string(descriptor) + " 0 R >>";
}

// With an empty `fontName` the /FontName entry is left out, so the PostScript name has to come
// from the font's /BaseFont.
std::string descriptorWithFile(int file, const std::string &fontName = "")
{
    return "<< /Type /FontDescriptor " + (fontName.empty() ? std::string() : "/FontName /" + fontName + " ") +
           "/Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 "
           "/StemV 80 /FontFile2 " + std::to_string(file) + " 0 R >>";
}

TEST(PSFontSetup, FontsOfOneNameGetNamesOfTheirOwn)
{
    const std::string ttf = testsupport::readFile(testsupport::dataPath("fontfiles/post-format1.ttf"));
    ASSERT_FALSE(ttf.empty());
    // Two fonts with one /BaseFont, objects 4 and 5, each with its own descriptor, share the
    // program in object 8.
    const std::string ps = convertWithFonts(
        "/F1 4 0 R /F2 5 0 R", {trueTypeFont("3of9", "/TrueType", 6), trueTypeFont("3of9", "/TrueType", 7),
                                descriptorWithFile(8), descriptorWithFile(8), PdfBuilder::stream("", ttf)});
    EXPECT_TRUE(contains(ps, "/F4_0 /f3of9 1 1\n"));
    // The plain name is already taken by the first font, so the second puts its own object and
    // generation number in front. Reusing the name would let one definition replace the other on
    // the printer.
    EXPECT_TRUE(contains(ps, "/F5_0 /FF5_0_f3of9 1 1\n"));
    // Each TrueType font is converted for its own code-to-glyph map, named as its definition says.
    EXPECT_TRUE(contains(ps, "%%BeginResource: font f3of9\n"));
    EXPECT_TRUE(contains(ps, "%%BeginResource: font FF5_0_f3of9\n"));
    // Without an encoding the codes are named as the Type 42 conversion names them.
    EXPECT_TRUE(contains(ps, "[ /c00/c01/c02/c03/c04/c05/c06/c07\n"));
}

TEST(PSFontSetup, CIDTrueTypeBecomesType0BelowLevel3)
{
    const std::string ttf = testsupport::readFile(testsupport::dataPath("fontfiles/post-format1.ttf"));
    testsupport::GlobalParamsScope params("/nonexistent-corvane-data");
    const std::vector<std::string> fonts = {
        "<< /Type /Font /Subtype /Type0 /BaseFont /CIDTT /Encoding /Identity-H /DescendantFonts [5 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /CIDTT /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> /CIDToGIDMap /Identity /FontDescriptor 6 0 R >>",
        descriptorWithFile(7, "CIDTT"), PdfBuilder::stream("", ttf)};
    const std::string level2 = convertWithFonts("/F1 4 0 R", fonts, psLevel2);
    // The line end in the pattern matters: without it pdfMakeFont16L3 would match as well.
    EXPECT_TRUE(contains(level2, "/F4_0 /CIDTT 0 pdfMakeFont16\n"));
    // FMapType 2 marks a composite font in which the first byte of a code picks a descendant font
    // and the second a character in it. Level 3 needs no such split, as it takes the CIDFont
    // itself.
    EXPECT_TRUE(contains(level2, "FMapType 2"));
    const std::string level3 = convertWithFonts("/F1 4 0 R", fonts, psLevel3);
    EXPECT_TRUE(contains(level3, "/F4_0 /CIDTT 0 pdfMakeFont16L3\n"));
    EXPECT_TRUE(contains(level3, "/CIDFontType 2 def\n"));
}

// The procedure a Type 3 font defines for a glyph, from "/name {" to its "} def".
std::string glyphProcedure(const std::string &ps, const std::string &name)
{
    // Finds the first definition of the name; a glyph that is not defined gives an empty string,
    // which fails the checks made on it.
    const size_t from = ps.find("/" + name + " {\n");
    if (from == std::string::npos) {
        return {};
    }
    // Stops at the first "} def" line, so it relies on glyph bodies having none inside them. The 6
    // added below is the length of that closing text; if it is missing, the rest of the output is
    // returned.
    const size_t to = ps.find("} def\n", from);
    return ps.substr(from, to == std::string::npos ? std::string::npos : to + 6 - from);
}

TEST(PSType3Fonts, GlyphsAreCachedUnlessTheySetColours)
{
    // The glyphs differ in how they start: a declares a box with d1, b does so but then sets a
    // colour, c gives just a width with d0, d has two d1 operators, and e strokes under d1.
    const std::string ps = convertWithFonts(
        "/F1 4 0 R",
        {"<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
         "/CharProcs << /a 5 0 R /b 6 0 R /c 7 0 R /d 8 0 R /e 9 0 R >> /Encoding << /Differences [97 /a /b /c /d /e] "
         ">> /FirstChar 97 /LastChar 101 /Widths [1000 1000 500 900 1000] >>",
         PdfBuilder::stream("", "1000 0 0 0 750 750 d1 0 0 750 750 re f"),
         PdfBuilder::stream("", "1000 0 0 0 750 750 d1 1 0 0 rg 0 0 10 10 re f"),
         PdfBuilder::stream("", "500 0 d0 0 0 10 10 re f"),
         PdfBuilder::stream("", "1 0 0 0 1 1 d1 0 0 1 1 re f 900 0 0 0 800 800 d1 0 0 5 5 re f"),
         PdfBuilder::stream("", "1000 0 0 0 750 750 d1 0 0 m 10 10 l S")});
    EXPECT_TRUE(contains(ps, "%%BeginResource: font T3_4_0\n"));
    EXPECT_TRUE(contains(ps, "/FontMatrix [0.001 0 0 0.001 0 0] def\n/FontBBox [0 0 1000 1000] def\n"));
    EXPECT_TRUE(contains(ps, "/CharProcs 5 dict def\nCharProcs begin\n"));
    EXPECT_TRUE(contains(ps, "currentdict end\n/T3_4_0 exch definefont pop\n%%EndResource\n"));
    EXPECT_TRUE(contains(ps, "/F4_0 /T3_4_0 1 1\n"));

    const std::string a = glyphProcedure(ps, "a");
    // rfind with position 0 is a starts-with test. The d1 operands go to setcachedevice unchanged,
    // and the body is wrapped in q and Q.
    EXPECT_EQ(a.rfind("/a {\n1000 0 0 0 750 750 setcachedevice\nq\n", 0), 0u) << a;
    EXPECT_TRUE(a.ends_with("Q\n} def\n")) << a;
    const std::string b = glyphProcedure(ps, "b");
    // A cached glyph is a mask without colours, so setting red rules out setcachedevice; the width
    // survives and the box is dropped.
    EXPECT_EQ(b.rfind("/b {\n1000 0 setcharwidth\nq\n", 0), 0u) << b;
    const std::string c = glyphProcedure(ps, "c");
    EXPECT_EQ(c.rfind("/c {\n500 0 setcharwidth\nq\n", 0), 0u) << c;
    // Only what follows the second d1 is kept.
    const std::string d = glyphProcedure(ps, "d");
    EXPECT_EQ(d.rfind("/d {\n900 0 0 0 800 800 setcachedevice\nq\n", 0), 0u) << d;
    EXPECT_EQ(occurrences(d, "q\n"), 1u) << d;
    // The glyph draws two rectangles, one before the second d1; a count of one shows that the
    // earlier drawing was discarded. The pattern "q" above does not match the closing "Q".
    EXPECT_EQ(occurrences(d, " re\n") + occurrences(d, " re "), 1u) << d;
    // Strokes in a cached glyph take the fill colour.
    EXPECT_TRUE(contains(glyphProcedure(ps, "e"), "Sf\n")) << glyphProcedure(ps, "e");
}

TEST(PSType3Fonts, GlyphsShowingThemselvesAreLeftOut)
{
    // a shows a and b; c shows a. Only a's own a closes a cycle.
    const std::string ps = convertWithFonts(
        "/F1 4 0 R",
        {"<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
         "/Resources << /Font << /F1 4 0 R >> >> /CharProcs << /a 5 0 R /b 6 0 R /c 7 0 R >> "
         "/Encoding << /Differences [97 /a /b /c] >> /FirstChar 97 /LastChar 99 /Widths [1000 500 1000] >>",
         PdfBuilder::stream("", "1000 0 d0 BT /F1 1000 Tf (ab) Tj ET"),
         PdfBuilder::stream("", "500 0 d0 0 0 500 500 re f"),
         PdfBuilder::stream("", "1000 0 d0 BT /F1 1000 Tf (ba) Tj ET")});
    const std::string a = glyphProcedure(ps, "a");
    // At size 1000 the matrix's 0.001 cancels out, so advances equal the glyph widths and b's is
    // 500. The a inside a is gone from the string.
    EXPECT_TRUE(contains(a, "(b)\n[500\n0] Tj\n")) << a;
    EXPECT_EQ(occurrences(a, "Tj\n"), 1u) << a;
    // c may show a, because a is not among the glyphs being drawn at that point; both characters
    // stay, with advances 500 and 1000.
    EXPECT_TRUE(contains(glyphProcedure(ps, "c"), "(ba)\n[500\n0\n1000\n0] Tj\n")) << glyphProcedure(ps, "c");
}

TEST(PSType3Fonts, CodesWithoutAGlyphProcedureAreLeftOutWithTheirAdvance)
{
    // B names no procedure and C no glyph at all; BuildGlyph would look either up as a .notdef the font lacks.
    const std::string page = pstest::drawn(
        "BT /F1 10 Tf (ABCA) Tj ET", psLevel2, "<< /Font << /F1 4 0 R >> >>",
        {"<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
         "/CharProcs << /square 5 0 R >> /Encoding << /Differences [65 /square /missing] >> "
         "/FirstChar 65 /LastChar 67 /Widths [1000 500 250] >>",
         PdfBuilder::stream("", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f")});
    // At size 10 the widths 1000, 500 and 250 advance by 10, 5 and 2.5. B and C add theirs to the
    // A before them, 10 + 5 + 2.5 = 17.5, so the last A still lands where the page puts it.
    EXPECT_TRUE(contains(page, "(AA)\n[17.5\n0\n10\n0] Tj\n")) << page;
}

TEST(PSFontSetup, CFFGlyphNamesWithSpacesStayOneName)
{
    // The fixture's glyph a is named "a b" and shown through a Differences entry /a#20b. The program's glyphs
    // are encrypted; PSRender.TextInEveryFontKindRendersLikeTheRaster shows that the name finds its glyph.
    const std::string pdf = testsupport::readFile(testsupport::dataPath("postscript/cff-space-name.pdf"));
    ASSERT_FALSE(pdf.empty());
    for (const PSLevel level : {psLevel1, psLevel3}) {
        pstest::Conversion c;
        c.level = level;
        const std::string ps = pstest::convert(pdf, c);
        EXPECT_EQ(occurrences(ps, "/a#20b"), 2u) << "the program's encoding and pdfMakeFont's, level " << level;
        // An unescaped space would end the name after "a" and leave "b" as a separate token.
        EXPECT_FALSE(contains(ps, "/a b")) << level;
        EXPECT_TRUE(testsupport::checkDSC(ps, "PS").empty()) << testing::PrintToString(testsupport::checkDSC(ps, "PS"));
    }
}

// What the text operators of a page in Helvetica write.
std::string drawnText(const std::string &text)
{
    return pstest::drawn(text, psLevel2, "<< /Font << /F1 4 0 R >> >>",
                         {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
}

TEST(PSText, TextStateLinesKeepTheirFloors)
{
    // A size, scale or matrix of zero would leave PostScript with a matrix it cannot invert, so
    // small values are written in its place; for Tm just the two diagonal entries change. Tz is a
    // percentage in PDF and a factor here, so 50 becomes 0.5.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"BT /F1 0 Tf (a) Tj ET", "/F4_0 0.0001 Tf\n"},
        {"BT /F1 12 Tf (a) Tj ET", "/F4_0 12 Tf\n"},
        {"BT 0 Tz ET", "0.01 Tz\n"},
        {"BT 50 Tz ET", "0.5 Tz\n"},
        {"BT 0 0 0 0 5 6 Tm ET", "[0.00001 0 0 0.00001 5 6] Tm\n"},
        {"BT 2 0 0 2 5 6 Tm ET", "[2 0 0 2 5 6] Tm\n"},
        {"BT 1.5 Tc 2 Tw 3 Ts 7 Tr ET", "1.5 Tc\n2 Tw\n3 Ts\n7 Tr\n"},
        {"BT 10 20 Td ET", "10 20 Td\n"},
    };
    for (const auto &[content, expected] : cases) {
        EXPECT_TRUE(contains(drawnText(content), expected)) << content << "\n" << drawnText(content);
    }
}

// The pairs hold the horizontal and vertical advance after size, spacing and scaling. At size 10
// the a gives 5.56 + 1 = 6.56 and the space 2.78 + 1 + 5 = 8.78; at 50 percent the a gives 5.56 *
// 0.5 = 2.78.
TEST(PSText, StringsCarryOneAdvancePairPerCharacter)
{
    // Helvetica's a is 0.556 wide and its space 0.278; only the space gets the word spacing.
    EXPECT_TRUE(contains(drawnText("BT /F1 10 Tf 5 Tw 1 Tc (a b) Tj ET"), "(a b)\n[6.56\n0\n8.78\n0\n6.56\n0] Tj\n"))
        << drawnText("BT /F1 10 Tf 5 Tw 1 Tc (a b) Tj ET");
    EXPECT_TRUE(contains(drawnText("BT /F1 10 Tf 50 Tz (a) Tj ET"), "(a)\n[2.78\n0] Tj\n"));
}

TEST(PSText, InvisibleTextIsDroppedAndClippingTextClipsOnce)
{
    const std::string invisible = drawnText("BT /F1 10 Tf 3 Tr (a) Tj ET");
    EXPECT_FALSE(contains(invisible, "Tj\n"));
    EXPECT_FALSE(contains(invisible, "Tclip"));
    // Mode 7 adds text to the clipping path. Both strings are still written, but the clip is
    // applied once for the text object, since clipping after the first would cut away the second.
    const std::string clipping = drawnText("BT /F1 10 Tf 7 Tr (a) Tj (b) Tj ET");
    EXPECT_EQ(occurrences(clipping, "] Tj\n"), 2u);
    EXPECT_EQ(occurrences(clipping, "Tclip\n"), 1u);
}

// A text state showing `fontObject` of the document at size 10.
struct ShownFont
{
    ShownFont(PdfBuilder &pdf, int fontObject)
    {
        Object dict = pdf.fetch(fontObject);
        font = GfxFont::makeFont(pdf.xref(), "F1", Ref{fontObject, 0}, dict.getDictPtr());
        state.setFont(font, 10);
    }
    std::shared_ptr<GfxFont> font;
    // Has to be declared before `state`, whose initializer takes its address; members are
    // initialized in the order they are declared.
    PDFRectangle box{0, 0, 200, 200};
    GfxState state{72, 72, &box, 0, false};
};

// A Type 0 font over Identity-H and a CIDFontType2 descendant without a program; the number of the Type 0 font.
int addCIDFont(PdfBuilder &pdf, const std::string &name, const std::string &type0Entries,
               const std::string &widths)
{
    // The descendant is added first because the Type 0 font below refers to it by number. `widths`
    // is the inside of a /W array, so "200 [700]" gives CID 200 a width of 700 and the others keep
    // 500.
    const int descendant = pdf.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                                   " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                                   "/DW 500 /W [" + widths + "] >>");
    return pdf.add("<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [" +
                   PdfBuilder::ref(descendant) + "]" + type0Entries + " >>");
}

TEST(PSText, CodesBeyondTheLastGlyphPassTheirAdvanceBack)
{
    // Composite fonts read their CMap through the configuration.
    testsupport::GlobalParamsScope params("/nonexistent-corvane-data");
    PdfBuilder pdf;
    const int font = addCIDFont(pdf, "Limited", "", "200 [700]");
    ShownFont shown(pdf, font);
    ASSERT_TRUE(shown.font->isOk());

    pstest::QuietDevice quiet;
    // The limit is kept by font name, so it must match the /BaseFont. Code 0x00c8 is 200 and lies
    // beyond 100; 5 and 6 lie within it.
    PSOutputDevTestAccess::setMaxValidGlyph(quiet.device(), "Limited", 100);
    // The codes contain zero bytes, so the length is given; without it the string would end at the
    // first byte.
    const GooString codes(std::string("\x00\x05\x00\xc8\x00\x06", 6));
    quiet.device().drawString(&shown.state, &codes);
    // At size 10 the advances are 5, 7 and 5. The dropped code's 7 joins the 5 of the code before
    // it, giving 12.
    EXPECT_EQ(quiet.take(), "(\\000\\005\\000\\006)\n[12\n0\n5\n0] Tj\n");

    // Without a limit every code is shown.
    PSOutputDevTestAccess::setMaxValidGlyph(quiet.device(), "Limited", 0);
    quiet.device().drawString(&shown.state, &codes);
    EXPECT_EQ(quiet.take(), "(\\000\\005\\000\\310\\000\\006)\n[5\n0\n7\n0\n5\n0] Tj\n");
}

TEST(PSText, CIDFontsWithAnOutputMapShowTheirTextInIt)
{
    testsupport::GlobalParamsScope params("/nonexistent-corvane-data");
    PdfBuilder pdf;
    // The font refers to its /ToUnicode stream before that exists. The descendant is object 1 and
    // the font 2, so the stream must be the next object added to become 3.
    const int font = addCIDFont(pdf, "Mapped", " /ToUnicode 3 0 R", "1 [600] 2 [800]");
    pdf.add(PdfBuilder::stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                   "1 begincodespacerange <0000> <ffff> endcodespacerange\n"
                                   "2 beginbfchar <0001> <00660069> <0002> <00e9> endbfchar\n"
                                   "endcmap CMapName currentdict /CMap defineresource pop end end\n"));
    ShownFont shown(pdf, font);
    ASSERT_TRUE(shown.font->isOk());
    const GooString codes(std::string("\x00\x01\x00\x02", 4));
    const struct
    {
        // Code 1 maps to "f" and "i" and code 2 to U+00E9, which is octal 351 in Latin-1 and the
        // bytes 303 251 in UTF-8. Widths 600 and 800 at size 10 give the advances 6 and 8.
        const char *encoding;
        std::string expected;
    } cases[] = {
        // One code mapped to two values gives two characters, each with the code's advance.
        {"Latin1", "(fi\\351)\n[6\n0\n6\n0\n8\n0] Tj\n"},
        // Multi-byte output: each value's bytes, still one advance pair per value.
        {"UTF-8", "(fi\\303\\251)\n[6\n0\n6\n0\n8\n0] Tj\n"},
    };
    for (const auto &c : cases) {
        pstest::QuietDevice quiet;
        PSOutputDevTestAccess::setCidFontEncoding(quiet.device(), Ref{font, 0}, std::string(c.encoding));
        quiet.device().drawString(&shown.state, &codes);
        EXPECT_EQ(quiet.take(), c.expected) << c.encoding;
    }
}

TEST(PSText, CodesMissingFromAConvertedFontAreDroppedWithTheirAdvance)
{
    PdfBuilder pdf;
    const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    ShownFont shown(pdf, font);
    ASSERT_TRUE(shown.font->isOk());
    // Each code gets glyph 3 except "b", whose -1 marks a code without a glyph.
    std::vector<int> map(256, 3);
    map['b'] = -1;

    pstest::QuietDevice quiet;
    PSOutputDevTestAccess::setCodeToGidMap(quiet.device(), Ref{font, 0}, map);
    const GooString text("abc");
    quiet.device().drawString(&shown.state, &text);
    // Unlike codes beyond the last glyph, "b" passes nothing back: a keeps its own 5.56, c its 5,
    // and b's 5.56 appears in neither pair.
    EXPECT_EQ(quiet.take(), "(ac)\n[5.56\n0\n5\n0] Tj\n");
}

} // namespace
