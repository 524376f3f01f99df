// CID-to-glyph maps of composite fonts drawn with TrueType programs built in the tests: the embedded table, the
// choice of the Unicode subtable, and the way through the collection's Unicode CMaps for a program found for a
// font that embeds none, with the CMaps of the generated data directory and with small CMaps written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fontfiles/FoFiTrueType.h"
#include "fonts/GfxCIDFont.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/SfntBuilder.h"
#include "tests/support/TestSupport.h"

using testsupport::CmapEncoding;
using testsupport::CmapGroup;
using testsupport::CmapSegment;
using testsupport::PdfBuilder;

namespace {

using Program = fonttest::TrueTypeProgram;

struct UnicodeGlyph
{
    unsigned int unicode;
    int gid;
};

std::string format4(const std::vector<UnicodeGlyph> &glyphs)
{
    std::vector<CmapSegment> segments;
    for (const UnicodeGlyph &g : glyphs) {
        segments.push_back({g.unicode, g.unicode, g.gid - static_cast<int>(g.unicode), {}});
    }
    segments.push_back({0xffff, 0xffff, 1, {}});
    return testsupport::cmapFormat4(segments);
}

std::string format12(const std::vector<UnicodeGlyph> &glyphs)
{
    std::vector<CmapGroup> groups;
    for (const UnicodeGlyph &g : glyphs) {
        groups.push_back({g.unicode, g.unicode, static_cast<unsigned int>(g.gid)});
    }
    return testsupport::cmapFormat12(groups);
}

// Vertical forms under kana/JAN: each (glyph, substitute) pair.
std::string verticalForms(const std::vector<std::pair<unsigned int, unsigned int>> &pairs)
{
    std::vector<unsigned int> glyphs;
    std::vector<unsigned int> substitutes;
    for (const auto &[g, s] : pairs) {
        glyphs.push_back(g);
        substitutes.push_back(s);
    }
    testsupport::GsubScript kana{"kana", testsupport::GsubLangSys{0xffff, {0}}, {{"JAN ", {0xffff, {0}}}}};
    return testsupport::gsubTable({kana}, {{"vert", {0}}},
                                  {{testsupport::single2(substitutes, testsupport::coverage1(glyphs))}});
}

Program program(const std::vector<CmapEncoding> &cmaps, const std::string &gsub = "")
{
    std::vector<testsupport::SfntTable> extra;
    if (!cmaps.empty()) {
        extra.push_back({"cmap", testsupport::cmapTable(cmaps)});
    }
    if (!gsub.empty()) {
        extra.push_back({"GSUB", gsub});
    }
    Program p(testsupport::trueTypeFont(100, extra));
    EXPECT_TRUE(p.tt);
    return p;
}

// The Type 0 font of a descendant CIDFontType2 font. `embedded` gives it a program id, as a FontFile2 entry
// would; `descendantEntries` and `entries` go into the two dictionaries.
class CIDFontBuilder
{
public:
    std::unique_ptr<GfxCIDFont> build(const std::string &collection, const std::string &encoding, bool embedded,
                                      const std::string &descendantEntries = "", const std::string &entries = "",
                                      const std::vector<std::string> &extraObjects = {})
    {
        pdf = std::make_unique<PdfBuilder>();
        for (const std::string &obj : extraObjects) {
            pdf->add(obj);
        }
        const size_t dash = collection.find('-');
        const int descendant =
            pdf->add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Substitute /CIDSystemInfo << /Registry (" +
                     collection.substr(0, dash) + ") /Ordering (" + collection.substr(dash + 1) +
                     ") /Supplement 0 >> /FontDescriptor << /Type /FontDescriptor /FontName /Substitute /Flags 4 >> " +
                     descendantEntries + " >>");
        const int num = pdf->add("<< /Type /Font /Subtype /Type0 /BaseFont /Substitute /Encoding /" + encoding +
                                 " /DescendantFonts [ " + PdfBuilder::ref(descendant) + " ] " + entries + " >>");
        const Object dict = pdf->fetch(num);
        auto font = std::make_unique<GfxCIDFont>("F1", Ref{num, 0}, std::string("Substitute"), fontCIDType2,
                                                 embedded ? Ref{900, 0} : Ref::INVALID(), dict.getDictPtr());
        EXPECT_TRUE(font->isOk());
        return font;
    }

private:
    std::unique_ptr<PdfBuilder> pdf;
};

// ---- The generated data directory, with Adobe's CMaps. ----

class CIDCodeToGIDMap : public ::testing::Test
{
protected:
    testsupport::GlobalParamsScope params{CORVANE_BUILD_DATA_DIR};
    CIDFontBuilder builder;
};

// Glyphs of a substitute program for Adobe-Japan1 text: a few characters, with vertical forms.
constexpr int gSpace = 1, gA = 2, gComma = 3, gProlonged = 4, gHyphen = 5;
constexpr int gSpaceV = 11, gCommaV = 13, gProlongedV = 14;

Program japaneseProgram()
{
    return program(
        {{3, 1, format4({{0x20, gSpace}, {0x41, gA}, {0x2011, gHyphen}, {0x3001, gComma}, {0x30fc, gProlonged}})}},
        verticalForms({{gSpace, gSpaceV}, {gComma, gCommaV}, {gProlonged, gProlongedV}}));
}

struct CidCase
{
    const char *what;
    unsigned int cid;
    int horizontal; // in a font with UniJIS-UCS2-H
    int vertical;   // in a font with UniJIS-UCS2-V
};

// The CIDs of Adobe-Japan1 and their codes in the Unicode CMaps (cid2code.txt of the Adobe resources).
const CidCase japan1Cases[] = {
    {"CID 34, A", 34, gA, gA},
    {"CID 1, U+0020 before U+00A0", 1, gSpace, gSpace},
    {"CID 14, U+002D unmapped, then its second code U+2011", 14, gHyphen, gHyphen},
    {"CID 634, U+3001, horizontal form even in vertical writing", 634, gComma, gComma},
    {"CID 660, U+30FC", 660, gProlonged, gProlonged},
    {"CID 7887, U+FE11 unmapped, U+3001 in the vertical CMaps only: the vertical form", 7887, gCommaV, gCommaV},
    {"CID 7891, U+30FC in the vertical CMaps only: the vertical form", 7891, gProlongedV, gProlongedV},
    {"CID 633, U+2003 and U+3000 unmapped: the space, vertical in vertical writing", 633, gSpace, gSpaceV},
    {"CID 12, U+002B unmapped", 12, 0, 0},
    {"CID 30000, beyond the collection", 30000, 0, 0},
};

TEST_F(CIDCodeToGIDMap, SubstituteProgramThroughAdobeJapan1CMaps)
{
    for (const char *encoding : {"UniJIS-UCS2-H", "UniJIS-UCS2-V"}) {
        SCOPED_TRACE(encoding);
        const bool vertical = encoding[12] == 'V';
        Program p = japaneseProgram();
        const std::unique_ptr<GfxCIDFont> font = builder.build("Adobe-Japan1", encoding, false);
        ASSERT_EQ(font->getWMode(), vertical ? GfxFont::Vertical : GfxFont::Horizontal);
        testsupport::ErrorCapture errors;
        const std::vector<int> map = font->getCodeToGIDMap(*p.tt);
        ASSERT_EQ(map.size(), 65536u);
        for (const CidCase &c : japan1Cases) {
            EXPECT_EQ(map[c.cid], vertical ? c.vertical : c.horizontal) << c.what;
        }
        EXPECT_TRUE(errors.messages().empty());
    }
}

// The other collections reach the same program through their own CMaps, and look for vertical forms under their
// own GSUB script, which the program does not have: a vertical-only CID gets the horizontal glyph.
TEST_F(CIDCodeToGIDMap, SubstituteProgramThroughTheOtherCollections)
{
    struct Row
    {
        const char *collection;
        const char *encoding;
        unsigned int cidOfComma;         // U+3001 in the horizontal CMaps
        unsigned int cidOfVerticalComma; // U+3001 in the vertical CMaps only, 0 for none
    };
    // From cid2code.txt of each collection; CID 34 is A in all of them.
    const Row rows[] = {
        {"Adobe-GB1", "UniGB-UCS2-H", 97, 575},
        {"Adobe-CNS1", "UniCNS-UCS2-H", 101, 0},
        {"Adobe-Korea1", "UniKS-UCS2-H", 102, 8056},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.collection);
        Program p = japaneseProgram();
        const std::unique_ptr<GfxCIDFont> font = builder.build(row.collection, row.encoding, false);
        const std::vector<int> map = font->getCodeToGIDMap(*p.tt);
        ASSERT_EQ(map.size(), 65536u);
        EXPECT_EQ(map[34], gA);
        EXPECT_EQ(map[row.cidOfComma], gComma);
        if (row.cidOfVerticalComma) {
            EXPECT_EQ(map[row.cidOfVerticalComma], gComma);
        }
    }
}

// Which subtable a substitute program is read through, shown by the glyph of CID 34 (A).
TEST_F(CIDCodeToGIDMap, UnicodeSubtableChoice)
{
    struct Row
    {
        const char *what;
        std::vector<CmapEncoding> cmaps;
        int expected; // -1: no table
    };
    const std::string a1 = format4({{0x41, 1}}), a2 = format4({{0x41, 2}}), a3 = format4({{0x41, 3}});
    const std::vector<Row> rows = {
        {"(0, 3) then (3, 1): the (3, 1)", {{0, 3, a1}, {3, 1, a2}}, 2},
        {"two (3, 1): the later", {{3, 1, a1}, {3, 1, a2}}, 2},
        {"(3, 1) then (0, 3): the (3, 1)", {{3, 1, a1}, {0, 3, a2}}, 1},
        {"(0, 3) then (0, 4): the first of platform 0", {{0, 3, a1}, {0, 4, a2}}, 1},
        {"(3, 10) first: taken at once", {{3, 10, format12({{0x41, 3}})}, {3, 1, a1}}, 3},
        {"(3, 10) after (3, 1)", {{3, 1, a1}, {0, 3, a2}, {3, 10, format12({{0x41, 3}})}}, 3},
        {"(1, 0) only: none", {{1, 0, testsupport::cmapFormat0(std::vector<int>(256, 1))}}, -1},
        {"(3, 0) only: none", {{3, 0, a3}}, -1},
        {"no subtables", {}, -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Program p = program(row.cmaps);
        const std::unique_ptr<GfxCIDFont> font = builder.build("Adobe-Japan1", "UniJIS-UCS2-H", false);
        const std::vector<int> map = font->getCodeToGIDMap(*p.tt);
        if (row.expected < 0) {
            EXPECT_TRUE(map.empty());
        } else {
            ASSERT_EQ(map.size(), 65536u);
            EXPECT_EQ(map[34], row.expected);
        }
    }
}

// An embedded program is drawn by its CIDToGIDMap; nothing is looked up in it.
TEST_F(CIDCodeToGIDMap, EmbeddedProgramGivesItsCIDToGIDMap)
{
    Program p = japaneseProgram();
    const std::string stream = PdfBuilder::stream("", std::string("\x00\x05\x01\x02\x00", 5));
    struct Row
    {
        const char *what;
        const char *collection;
        const char *encoding;
        std::string descendantEntries;
        std::vector<int> expected;
    };
    const Row rows[] = {
        {"Identity", "Adobe-Japan1", "UniJIS-UCS2-H", "/CIDToGIDMap /Identity", {}},
        {"no CIDToGIDMap", "Adobe-Japan1", "UniJIS-UCS2-H", "", {}},
        {"a stream of two entries and a byte", "Adobe-Japan1", "UniJIS-UCS2-H", "/CIDToGIDMap 1 0 R", {5, 258}},
        // The table of an Adobe-Identity font is the font's own (getCIDToGID), which its users ask first.
        {"a stream in an Adobe-Identity font", "Adobe-Identity", "Identity-H", "/CIDToGIDMap 1 0 R", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const std::unique_ptr<GfxCIDFont> font =
            builder.build(row.collection, row.encoding, true, row.descendantEntries, "", {stream});
        testsupport::ErrorCapture errors;
        EXPECT_EQ(font->getCodeToGIDMap(*p.tt), row.expected);
        EXPECT_TRUE(errors.messages().empty());
    }
}

// Without Unicode CMaps an identity font goes through its Unicode map: the CIDs themselves, or the ToUnicode
// values under each CID.
TEST_F(CIDCodeToGIDMap, IdentityFontThroughItsUnicodeMap)
{
    Program p = japaneseProgram();
    const std::unique_ptr<GfxCIDFont> font = builder.build("Adobe-Identity", "Identity-H", false);
    for (int call = 0; call < 2; ++call) {
        testsupport::ErrorCapture errors;
        const std::vector<int> map = font->getCodeToGIDMap(*p.tt);
        ASSERT_EQ(map.size(), 65536u);
        EXPECT_EQ(map[0x41], gA);
        EXPECT_EQ(map[0x3001], gComma);
        EXPECT_EQ(map[0x3000], gSpace);
        EXPECT_EQ(map[0x42], 0);
        EXPECT_EQ(errors.messages(), std::vector<std::string>{"non-embedded font using identity encoding: Substitute"});
    }

    const std::string toUnicode = PdfBuilder::stream(
        "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n1 begincodespacerange <0000> <FFFF> "
            "endcodespacerange\n2 beginbfchar <0005> <0041> <0006> <3001> endbfchar\nendcmap end end\n");
    const std::unique_ptr<GfxCIDFont> mapped =
        builder.build("Adobe-Identity", "Identity-V", false, "", "/ToUnicode 1 0 R", {toUnicode});
    testsupport::ErrorCapture errors;
    const std::vector<int> map = mapped->getCodeToGIDMap(*p.tt);
    ASSERT_EQ(map.size(), 65536u);
    EXPECT_EQ(map[5], gA);
    // A horizontal candidate is looked up as it is, also in vertical writing.
    EXPECT_EQ(map[6], gComma);
    EXPECT_EQ(map[0x41], 0);
}

// ---- A data directory of small CMaps, to show each source of candidates alone. ----

std::string cMapFile(const std::string &name, int wMode, const std::string &codeSpace,
                     const std::vector<std::pair<std::string, unsigned int>> &cidChars)
{
    std::string text = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CMapName /" + name +
                       " def\n/WMode " + std::to_string(wMode) + " def\n1 begincodespacerange\n" + codeSpace +
                       "\nendcodespacerange\n" + std::to_string(cidChars.size()) + " begincidchar\n";
    for (const auto &[code, cid] : cidChars) {
        text += "<" + code + "> " + std::to_string(cid) + "\n";
    }
    return text + "endcidchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

class CIDCodeToGIDMapSmallCMaps : public ::testing::Test
{
protected:
    static testsupport::TempDir *writeDataDir(testsupport::TempDir *dir)
    {
        const std::string utf32 = "<00000000> <0010FFFF>", ucs2 = "<0000> <FFFF>";
        const std::string folder = "cMap/Adobe-Japan1/";
        // CID 100 has a UTF-32 code beyond the program and a UCS-2 one in it; CID 103 and 104 are vertical
        // forms, 104 of a character the program lacks; CID 105 is a no-break space.
        dir->write(folder + "UniJIS-UTF32-H",
                   cMapFile("UniJIS-UTF32-H", 0, utf32, {{"0001F600", 100}, {"000000A0", 105}, {"00000041", 34}}));
        dir->write(folder + "UniJIS-UCS2-H", cMapFile("UniJIS-UCS2-H", 0, ucs2, {{"0042", 100}, {"0041", 34}}));
        dir->write(folder + "UniJIS-UTF32-V", cMapFile("UniJIS-UTF32-V", 1, utf32, {{"00003001", 103}}));
        dir->write(folder + "UniJIS-UCS2-V", cMapFile("UniJIS-UCS2-V", 1, ucs2, {{"E000", 104}}));
        // CID 101 is known to the collection's Unicode CMap alone, CID 102 as two characters, CID 104 as U+3002.
        dir->write(folder + "Adobe-Japan1-UCS2",
                   "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n1 begincodespacerange <0000> "
                   "<FFFF> endcodespacerange\n3 beginbfchar <0065> <0043> <0066> <00660069> <0068> <3002> "
                   "endbfchar\nendcmap end end\n");
        dir->write("cidToUnicode/Adobe-Japan1", "0000\n");
        return dir;
    }

    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{writeDataDir(&dataDir)->path()};
    CIDFontBuilder builder;
};

TEST_F(CIDCodeToGIDMapSmallCMaps, EachSourceOfCandidates)
{
    Program p = program(
        {{3, 1,
          format4({{0x20, gSpace}, {0x41, gA}, {0x42, 7}, {0x43, 8}, {0x66, 9}, {0x3001, gComma}, {0x3002, 15}})}},
        verticalForms({{gComma, gCommaV}, {15, 16}}));
    const std::unique_ptr<GfxCIDFont> font = builder.build("Adobe-Japan1", "UniJIS-UCS2-H", false);
    testsupport::ErrorCapture errors;
    const std::vector<int> map = font->getCodeToGIDMap(*p.tt);
    ASSERT_EQ(map.size(), 65536u);
    EXPECT_EQ(map[34], gA);
    EXPECT_EQ(map[100], 7) << "the second horizontal code";
    EXPECT_EQ(map[101], 8) << "the collection's value";
    EXPECT_EQ(map[102], 0) << "a collection value of two characters";
    EXPECT_EQ(map[103], gCommaV) << "the vertical form of the vertical code";
    EXPECT_EQ(map[104], 16) << "the vertical form of the collection's value";
    EXPECT_EQ(map[105], gSpace) << "a no-break space shown as a space";
    EXPECT_TRUE(errors.messages().empty());
}

// Missing CMaps and a missing Unicode CMap only leave candidates out; the CMap and ToUnicode readers say which.
TEST(CIDCodeToGIDMapMissingFiles, CandidatesStayEmpty)
{
    testsupport::TempDir dataDir;
    dataDir.write("cMap/Adobe-Korea1/UniKS-UCS2-H", cMapFile("UniKS-UCS2-H", 0, "<0000> <FFFF>", {{"0041", 34}}));
    dataDir.write("cidToUnicode/Adobe-Korea1", "0000\n");
    testsupport::GlobalParamsScope params(dataDir.path());
    CIDFontBuilder builder;
    Program p = program({{3, 1, format4({{0x41, gA}})}});
    const std::unique_ptr<GfxCIDFont> font = builder.build("Adobe-Korea1", "UniKS-UCS2-H", false);
    testsupport::ErrorCapture errors;
    const std::vector<int> map = font->getCodeToGIDMap(*p.tt);
    ASSERT_EQ(map.size(), 65536u);
    EXPECT_EQ(map[34], gA);
    EXPECT_EQ(std::count_if(map.begin(), map.end(), [](int g) { return g != 0; }), 1);
    EXPECT_EQ(errors.messages(),
              (std::vector<std::string>{"Couldn't find ToUnicode CMap file for 'Adobe-Korea1-UCS2'",
                                        "Couldn't find 'UniKS-UTF32-V' CMap file for 'Adobe-Korea1' collection",
                                        "Couldn't find 'UniKS-UCS2-V' CMap file for 'Adobe-Korea1' collection",
                                        "Couldn't find 'UniKS-UTF32-H' CMap file for 'Adobe-Korea1' collection"}));
}

// A collection the table does not know goes through the font's Unicode map, here the collection's file.
TEST(CIDCodeToGIDMapUnknownCollection, ThroughTheUnicodeMap)
{
    testsupport::TempDir dataDir;
    dataDir.write("cMap/Adobe-Test/Test-H", cMapFile("Test-H", 0, "<00> <FF>", {{"41", 2}}));
    dataDir.write("cidToUnicode/Adobe-Test", "0000\n0000\n0041\n");
    testsupport::GlobalParamsScope params(dataDir.path());
    CIDFontBuilder builder;
    Program p = program({{3, 1, format4({{0x41, gA}})}});
    const std::unique_ptr<GfxCIDFont> font = builder.build("Adobe-Test", "Test-H", false);
    testsupport::ErrorCapture errors;
    const std::vector<int> map = font->getCodeToGIDMap(*p.tt);
    ASSERT_EQ(map.size(), 65536u);
    EXPECT_EQ(map[2], gA);
    EXPECT_EQ(map[0x41], 0);
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Unknown character collection Adobe-Test"});
}

} // namespace
