// Composite fonts built from Type 0 dictionaries written out in the tests: the widths and vertical metrics in
// all their forms, the CIDToGIDMap, the character collection and the Unicode map, and the failures that leave a
// font unusable.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fontfiles/FoFiTrueType.h"
#include "fonts/GfxCIDFont.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/TestSupport.h"

using testsupport::PdfBuilder;

namespace {

const std::string buildDataDir = CORVANE_BUILD_DATA_DIR;

const char *const identityInfo = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>";
const char *const japanInfo = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >>";

// A Type 0 font over a descendant with the given entries; `objects` come first, as objects 1, 2, ..., so that
// the entries can refer to them.
struct Type0Spec
{
    std::string descendant;
    std::string type0 = "/Encoding /Identity-H";
    std::vector<std::string> objects = {};
    std::string info = identityInfo;
};

struct BuiltCIDFont
{
    std::unique_ptr<PdfBuilder> pdf;
    std::unique_ptr<GfxFont> font;

    const GfxCIDFont &cid() const { return static_cast<const GfxCIDFont &>(*font); }
};

BuiltCIDFont build(const Type0Spec &spec)
{
    BuiltCIDFont built{std::make_unique<PdfBuilder>(), nullptr};
    for (const std::string &body : spec.objects) {
        built.pdf->add(body);
    }
    const int descendant = built.pdf->add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Face " + spec.info + " " +
                                          spec.descendant + " >>");
    const int type0 = built.pdf->add("<< /Type /Font /Subtype /Type0 /BaseFont /Face " + spec.type0 +
                                     " /DescendantFonts [" + PdfBuilder::ref(descendant) + "] >>");
    const Object dict = built.pdf->fetch(type0);
    built.font = GfxFont::makeFont(built.pdf->xref(), "F1", Ref{type0, 0}, dict.getDictPtr());
    EXPECT_TRUE(built.font->isCIDFont());
    return built;
}

BuiltCIDFont buildDescendant(const std::string &descendantEntries)
{
    return build({descendantEntries});
}

// One character as getNextChar decodes it.
struct Decoded
{
    CharCode cid;
    std::string unicode;
    double dx, dy, ox, oy;
    int bytes;
};

Decoded nextChar(const GfxFont &font, const std::string &s)
{
    Decoded d{};
    const Unicode *u = nullptr;
    int n = 0;
    d.bytes = font.getNextChar(s.data(), static_cast<int>(s.size()), &d.cid, &u, &n, &d.dx, &d.dy, &d.ox, &d.oy);
    d.unicode = fonttest::formatUnicode(u, n);
    return d;
}

std::string twoBytes(unsigned int code)
{
    return {static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
}

std::string toUnicodeCMap(const std::string &codeSpace, const std::string &bfchars)
{
    return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n1 begincodespacerange " + codeSpace +
           " endcodespacerange\n" + bfchars + "\nendcmap end end\n";
}

class CIDFont : public ::testing::Test
{
protected:
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
};

TEST_F(CIDFont, WidthsInAllTheirForms)
{
    struct Case
    {
        std::string entries;
        std::vector<std::pair<CID, double>> widths;
        int badMessages;
    } cases[] = {
        {"/W [1 [500 600] 10 20 700]",
         {{1, 0.5}, {2, 0.6}, {3, 1.0}, {5, 1.0}, {9, 1.0}, {10, 0.7}, {20, 0.7}, {21, 1.0}},
         0},
        {"/W [1 [500 /x 600]]", {{1, 0.5}, {2, 0.6}, {3, 1.0}}, 1},
        {"/W [1 2]", {{1, 1.0}, {2, 1.0}}, 1},
        {"/W [1]", {{1, 1.0}}, 0},
        // A range whose width is not a number is skipped whole; what follows is still read.
        {"/W [1 2 /x 5 [300]]", {{1, 1.0}, {5, 0.3}}, 1},
        {"/W [/x 1 [100]]", {{1, 0.1}}, 1},
        // Each element left after a bad pair is tried as the start of an entry.
        {"/W [1 (s) 7 [100]]", {{1, 1.0}, {7, 0.1}}, 2},
        {"/W [1 5 250.5]", {{0, 1.0}, {1, 0.2505}, {5, 0.2505}, {6, 1.0}}, 0},
        // Out of order in the file, sorted for the search.
        {"/W [100 [900] 1 9 300 50 [400 410]]", {{1, 0.3}, {9, 0.3}, {50, 0.4}, {51, 0.41}, {100, 0.9}, {52, 1.0}}, 0},
        // Two entries for one CID: the later in the file wins.
        {"/W [1 [100] 1 [200]]", {{1, 0.2}}, 0},
        // A run that would pass the largest CID is skipped without a message.
        {"/W [2147483646 [100 200]]", {{2147483646u, 1.0}}, 0},
        // Negative CIDs are kept as the unsigned numbers they wrap to.
        {"/W [-1 [250]]", {{0xffffffffu, 0.25}, {0, 1.0}}, 0},
        // A reversed range covers nothing.
        {"/W [5 3 400]", {{4, 1.0}, {5, 1.0}}, 0},
        // Ranges across the blocks of 256 CIDs that the search is split into, and past the last block.
        {"/W [10 600 700 511 [800] 65530 65540 300 70000 [400]]",
         {{9, 1.0},
          {10, 0.7},
          {300, 0.7},
          {511, 0.8},
          {512, 1.0},
          {65529, 1.0},
          {65535, 0.3},
          {65536, 0.3},
          {65541, 1.0},
          {70000, 0.4}},
         0},
        {"/DW 500 /W [1 [100]]", {{0, 0.5}, {1, 0.1}, {2, 0.5}}, 0},
        // DW counts only as an integer.
        {"/DW 1000.0", {{0, 1.0}}, 0},
        {"/W 5", {{5, 1.0}}, 0},
    };
    for (const Case &c : cases) {
        testsupport::ErrorCapture errors;
        BuiltCIDFont f = buildDescendant(c.entries);
        ASSERT_TRUE(f.font->isOk()) << c.entries;
        for (const auto &[cid, width] : c.widths) {
            EXPECT_DOUBLE_EQ(f.font->getWidth(cid), width) << c.entries << " CID " << cid;
        }
        EXPECT_EQ(errors.count("Bad widths array in Type 0 font"), c.badMessages) << c.entries;
        EXPECT_EQ(errors.records().size(), static_cast<size_t>(c.badMessages)) << c.entries;
    }
}

TEST_F(CIDFont, HorizontalCharactersAdvanceByTheirWidths)
{
    BuiltCIDFont w = buildDescendant("/DW 600 /W [65 [700] 300 310 800]");
    ASSERT_TRUE(w.font->isOk());
    EXPECT_EQ(w.font->getWMode(), GfxFont::Horizontal);
    const Decoded a = nextChar(*w.font, twoBytes(65) + "rest");
    EXPECT_EQ(a.bytes, 2);
    EXPECT_EQ(a.cid, 65u);
    EXPECT_EQ(a.unicode, "0041"); // Adobe-Identity: the CID itself
    EXPECT_DOUBLE_EQ(a.dx, 0.7);
    EXPECT_EQ(a.dy, 0);
    EXPECT_EQ(a.ox, 0);
    EXPECT_EQ(a.oy, 0);
    EXPECT_DOUBLE_EQ(nextChar(*w.font, twoBytes(305)).dx, 0.8);
    EXPECT_DOUBLE_EQ(nextChar(*w.font, twoBytes(66)).dx, 0.6);
    EXPECT_DOUBLE_EQ(w.cid().getWidth(twoBytes(305).data(), 2), 0.8);
    EXPECT_EQ(w.font->getEncodingName(), "Identity-H");
    EXPECT_EQ(*w.cid().getCollection(), "Adobe-Identity");
    // Composite fonts start from their own metrics, which the descriptor may replace.
    EXPECT_DOUBLE_EQ(w.font->getAscent(), 0.95);
    EXPECT_DOUBLE_EQ(w.font->getDescent(), -0.35);
    EXPECT_EQ(w.font->getFontBBox(), (std::array<double, 4>{0, 0, 0, 0}));
}

TEST_F(CIDFont, VerticalMetricsInAllTheirForms)
{
    struct Case
    {
        std::string entries;
        // CID, dy, ox, oy
        std::vector<std::array<double, 4>> metrics;
        std::vector<std::string> messages;
    } cases[] = {
        {"/W [21 [500]] /W2 [10 20 -900 400 800]",
         {{15, -0.9, 0.4, 0.8},
          {10, -0.9, 0.4, 0.8},
          {20, -0.9, 0.4, 0.8},
          {21, -1.0, 0.25, 0.88},
          {9, -1.0, 0.5, 0.88}},
         {}},
        {"/DW2 [900 -800]", {{1, -0.8, 0.5, 0.9}}, {}},
        // DW2 counts only with exactly two elements.
        {"/DW2 [880 -1000 5]", {{1, -1.0, 0.5, 0.88}}, {}},
        {"/DW2 [/x -700]", {{1, -0.7, 0.5, 0.88}}, {}},
        {"/W2 [1 [-500 100 200 -600 110 210]]", {{1, -0.5, 0.1, 0.2}, {2, -0.6, 0.11, 0.21}, {3, -1.0, 0.5, 0.88}}, {}},
        // A triple that is not three numbers does not use up a CID.
        {"/W2 [1 [-500 100 /x -600 110 210]]",
         {{1, -0.6, 0.11, 0.21}, {2, -1.0, 0.5, 0.88}},
         {"Bad widths (W2) array in Type 0 font"}},
        {"/W2 [1 [-500 100]]", {{1, -1.0, 0.5, 0.88}}, {"Bad widths (W2) array in Type 0 font"}},
        {"/W2 [1 2 -900 /x 800 5 [-100 1 2]]",
         {{1, -1.0, 0.5, 0.88}, {5, -0.1, 0.001, 0.002}},
         {"Bad widths (W2) array in Type 0 font"}},
        // Too short for a range: each integer left is tried as the start of one.
        {"/W2 [1 2 -900 400]",
         {{1, -1.0, 0.5, 0.88}},
         {"Bad widths (W2) array in Type 0 font", "Bad widths (W2) array in Type 0 font",
          "Bad widths (W2) array in Type 0 font"}},
        {"/W2 [/x 3 [-200 0 0]]", {{3, -0.2, 0, 0}}, {"Bad widths (W2) array in Type 0 font"}},
        {"/W2 [2147483647 [-100 1 2 -200 3 4]]",
         {{2147483647u, -0.1, 0.001, 0.002}},
         {"Reached limit for CID in W2 array in Type 0 font"}},
    };
    for (const Case &c : cases) {
        testsupport::ErrorCapture errors;
        BuiltCIDFont f = build({c.entries, "/Encoding /Identity-V"});
        ASSERT_TRUE(f.font->isOk()) << c.entries;
        EXPECT_EQ(f.font->getWMode(), GfxFont::Vertical);
        for (const auto &[cid, dy, ox, oy] : c.metrics) {
            const auto cidValue = static_cast<unsigned int>(cid);
            const std::string bytes = {static_cast<char>(cidValue >> 8), static_cast<char>(cidValue & 0xff)};
            // The two-byte code reaches CIDs up to 65535; larger ones are checked through the tables.
            if (cidValue <= 0xffff) {
                const Decoded d = nextChar(*f.font, bytes);
                EXPECT_EQ(d.dx, 0) << c.entries << " CID " << cid;
                EXPECT_DOUBLE_EQ(d.dy, dy) << c.entries << " CID " << cid;
                EXPECT_DOUBLE_EQ(d.ox, ox) << c.entries << " CID " << cid;
                EXPECT_DOUBLE_EQ(d.oy, oy) << c.entries << " CID " << cid;
            } else {
                const auto &list = f.cid().getVerticalExceptions();
                ASSERT_EQ(list.size(), 1u) << c.entries;
                EXPECT_EQ(list[0].first, cidValue);
                EXPECT_DOUBLE_EQ(list[0].height, dy);
            }
        }
        EXPECT_EQ(errors.messages(), c.messages) << c.entries;
    }
}

TEST_F(CIDFont, CIDToGIDMapStreamsAndNames)
{
    struct Case
    {
        std::string entry;
        std::string stream;
        std::vector<int> table;
        std::vector<std::string> messages;
    } cases[] = {
        // The last, single byte is dropped.
        {"/CIDToGIDMap 1 0 R", std::string("\x00\x05\x01\x02\xff", 5), {5, 0x102}, {}},
        {"/CIDToGIDMap 1 0 R", "", {}, {}},
        {"/CIDToGIDMap /Identity", "", {}, {}},
        {"", "", {}, {}},
        {"/CIDToGIDMap /Other", "", {}, {"Invalid CIDToGIDMap entry in CID font"}},
        {"/CIDToGIDMap 7", "", {}, {"Invalid CIDToGIDMap entry in CID font"}},
    };
    for (const Case &c : cases) {
        testsupport::ErrorCapture errors;
        BuiltCIDFont f = build({c.entry, "/Encoding /Identity-H", {PdfBuilder::stream("", c.stream)}});
        ASSERT_TRUE(f.font->isOk()) << c.entry;
        EXPECT_EQ(f.cid().getCIDToGID(), c.table) << c.entry;
        EXPECT_EQ(errors.messages(), c.messages) << c.entry;
    }
}

TEST_F(CIDFont, CIDToGIDMapLongerThanEveryCIDIsCut)
{
    // Compressed, such a map could be small in the file and any size decoded.
    std::string map;
    for (unsigned int cid = 0; cid < 70000; ++cid) {
        map += twoBytes(cid & 0xffff);
    }
    testsupport::ErrorCapture errors;
    BuiltCIDFont f = build({"/CIDToGIDMap 1 0 R", "/Encoding /Identity-H", {PdfBuilder::stream("", map)}});
    ASSERT_TRUE(f.font->isOk());
    const std::vector<int> &table = f.cid().getCIDToGID();
    ASSERT_EQ(table.size(), 65536u);
    EXPECT_EQ(table[4097], 4097); // across the reads of the stream
    EXPECT_EQ(table[65535], 65535);
    EXPECT_EQ(errors.messages(),
              std::vector<std::string>{"CIDToGIDMap stream longer than 65536 entries; the rest is ignored"});
}

TEST_F(CIDFont, CharacterCollection)
{
    struct Case
    {
        std::string info;
        std::string collection;
        std::vector<std::string> messages;
    } cases[] = {
        {"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >>", "Adobe-Identity", {}},
        {"/CIDSystemInfo << /Registry /Adobe /Ordering (Identity) >>",
         "Adobe-Identity",
         {"Invalid CIDSystemInfo dictionary in Type 0 descendant font",
          "Assuming Adobe-Identity for character collection"}},
        {"",
         "Adobe-Identity",
         {"Missing CIDSystemInfo dictionary in Type 0 descendant font",
          "Assuming Adobe-Identity for character collection"}},
        {"/CIDSystemInfo (Adobe-Japan1)",
         "Adobe-Identity",
         {"Missing CIDSystemInfo dictionary in Type 0 descendant font",
          "Assuming Adobe-Identity for character collection"}},
        // A collection nobody knows keeps its name and has no Unicode.
        {"/CIDSystemInfo << /Registry (Some) /Ordering (Thing) >>",
         "Some-Thing",
         {"Unknown character collection 'Some-Thing'"}},
    };
    for (const Case &c : cases) {
        testsupport::ErrorCapture errors;
        Type0Spec spec{""};
        spec.info = c.info;
        BuiltCIDFont f = build(spec);
        ASSERT_TRUE(f.font->isOk()) << c.info;
        EXPECT_EQ(*f.cid().getCollection(), c.collection) << c.info;
        EXPECT_EQ(errors.messages(), c.messages) << c.info;
        for (const testsupport::ErrorRecord &r : errors.records()) {
            EXPECT_EQ(r.category, errSyntaxError);
            EXPECT_EQ(r.pos, -1);
        }
        EXPECT_EQ(nextChar(*f.font, twoBytes(0x41)).unicode, c.collection == "Adobe-Identity" ? "0041" : "-");
    }
}

// Font creation gives a Type 0 dictionary without a usable descendant a simple font (Subtype alone makes no
// composite type); a composite font reaches these cases when its program says it is one.
TEST_F(CIDFont, FontsThatCannotBeUsed)
{
    struct Case
    {
        std::string type0;
        std::vector<std::string> messages;
    } cases[] = {
        {"<< /Subtype /Type0 /Encoding /Identity-H >>", {"Missing or empty DescendantFonts entry in Type 0 font"}},
        {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [] >>",
         {"Missing or empty DescendantFonts entry in Type 0 font"}},
        {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts 1 0 R >>",
         {"Missing or empty DescendantFonts entry in Type 0 font"}},
        {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [(x)] >>", {"Bad descendant font in Type 0 font"}},
        {"<< /Subtype /Type0 /DescendantFonts [1 0 R] >>", {"Missing Encoding entry in Type 0 font"}},
        {"<< /Subtype /Type0 /Encoding 3 0 R /DescendantFonts [1 0 R] >>", {"Missing Encoding entry in Type 0 font"}},
        {"<< /Subtype /Type0 /Encoding /NoSuchCMap /DescendantFonts [1 0 R] >>",
         {"Unknown CMap 'NoSuchCMap' for character collection 'Adobe-Identity'"}},
        {"<< /Subtype /Type0 /Encoding 5 /DescendantFonts [1 0 R] >>", {"Invalid Encoding in Type 0 font"}},
    };
    for (const Case &c : cases) {
        PdfBuilder pdf;
        pdf.add(std::string("<< /Subtype /CIDFontType2 ") + identityInfo + " >>");
        const int num = pdf.add(c.type0);
        const Object dict = pdf.fetch(num);
        testsupport::ErrorCapture errors;
        GfxCIDFont font("F1", {num, 0}, std::string("Face"), fontCIDType2, Ref::INVALID(), dict.getDictPtr());
        EXPECT_FALSE(font.isOk()) << c.type0;
        // The cross-reference table and the CMap cache add messages of their own.
        for (const std::string &message : c.messages) {
            EXPECT_EQ(errors.count(message), 1) << c.type0 << ": " << message;
        }
        // Not ok, but still safe to ask.
        const Decoded d = nextChar(font, "ab");
        EXPECT_EQ(d.bytes, 1);
        EXPECT_EQ(d.cid, 0u);
        EXPECT_EQ(d.unicode, "-");
        EXPECT_EQ(font.getWMode(), GfxFont::Horizontal);
        EXPECT_EQ(font.getCollection(), nullptr);
    }
}

TEST_F(CIDFont, EmbeddedCMapAndToUnicodeKeyedByCode)
{
    // Shift-JIS-like codes: one byte below 0x80, two bytes from 0x81.
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                             "2 begincodespacerange <00> <80> <8140> <9ffc> endcodespacerange\n"
                             "2 begincidrange <20> <7e> 231 <8140> <817e> 633 endcidrange\nendcmap end end\n";
    const std::string toUnicode = toUnicodeCMap("<0000> <ffff>", "2 beginbfchar <8140> <3000> <0279> <0058> endbfchar");
    testsupport::ErrorCapture errors;
    BuiltCIDFont f = build({"/W [633 [1000]]",
                            "/Encoding 1 0 R /ToUnicode 2 0 R",
                            {PdfBuilder::stream("", cmap), PdfBuilder::stream("", toUnicode)}});
    ASSERT_TRUE(f.font->isOk());
    EXPECT_EQ(f.font->getEncodingName(), "Custom");
    EXPECT_TRUE(f.font->hasToUnicodeCMap());
    // 0x8140 is CID 633 (0x279): the ToUnicode map is asked under the code, not under the CID.
    const Decoded wide = nextChar(*f.font, "\x81\x40\x41");
    EXPECT_EQ(wide.bytes, 2);
    EXPECT_EQ(wide.cid, 633u);
    EXPECT_EQ(wide.unicode, "3000");
    EXPECT_DOUBLE_EQ(wide.dx, 1.0);
    const Decoded narrow = nextChar(*f.font, "\x41\x81\x40");
    EXPECT_EQ(narrow.bytes, 1);
    EXPECT_EQ(narrow.cid, 231u + 0x21);
    EXPECT_EQ(narrow.unicode, "-");
    EXPECT_EQ(errors.messages(), std::vector<std::string>{});
}

TEST(CIDFontCollections, LanguagePacksAndToUnicode)
{
    const std::string japan1 = japanInfo;
    // 90ms-RKSJ-H gives the code 0x82A0 (hiragana a) CID 843, which Adobe-Japan1 maps to U+3042.
    const std::string toUnicodeByCode = toUnicodeCMap("<0000> <ffff>", "1 beginbfchar <82a0> <0041> endbfchar");
    const std::string emptyToUnicode = toUnicodeCMap("<0000> <ffff>", "");
    struct Case
    {
        std::string dataDir; // "" for an empty one
        std::string type0;
        std::vector<std::string> objects;
        bool ok;
        std::string unicode;
        std::vector<std::string> messages;
    } cases[] = {
        {buildDataDir, "/Encoding /90ms-RKSJ-H", {}, true, "3042", {}},
        {buildDataDir,
         "/Encoding /90ms-RKSJ-H /ToUnicode 1 0 R",
         {PdfBuilder::stream("", toUnicodeByCode)},
         true,
         "0041",
         {}},
        // A ToUnicode stream that maps nothing leaves the collection's map, which is keyed by CID.
        {buildDataDir,
         "/Encoding /90ms-RKSJ-H /ToUnicode 1 0 R",
         {PdfBuilder::stream("", emptyToUnicode)},
         true,
         "3042",
         {}},
        {"", "/Encoding /Identity-H", {}, false, "", {"Missing language pack for 'Adobe-Japan1' mapping"}},
        {"", "/Encoding /Identity-H /ToUnicode 1 0 R", {PdfBuilder::stream("", toUnicodeByCode)}, true, "0041", {}},
        {"",
         "/Encoding /Identity-H /ToUnicode 1 0 R",
         {PdfBuilder::stream("", emptyToUnicode)},
         false,
         "",
         {"Missing language pack for 'Adobe-Japan1' mapping"}},
    };
    for (const Case &c : cases) {
        testsupport::TempDir empty;
        testsupport::GlobalParamsScope params(c.dataDir.empty() ? empty.path() : c.dataDir);
        testsupport::ErrorCapture errors;
        Type0Spec spec{"", c.type0, c.objects, japan1};
        BuiltCIDFont f = build(spec);
        EXPECT_EQ(f.font->isOk(), c.ok) << c.type0;
        EXPECT_EQ(errors.messages(), c.messages) << c.type0;
        if (c.ok) {
            EXPECT_EQ(*f.cid().getCollection(), "Adobe-Japan1");
            const Decoded d = nextChar(*f.font, "\x82\xa0");
            EXPECT_EQ(d.cid, f.font->getEncodingName() == "Identity-H" ? 0x82a0u : 843u) << c.type0;
            EXPECT_EQ(d.unicode, c.unicode) << c.type0;
        }
    }
}

TEST_F(CIDFont, GlyphOfAUnicodeValueWithItsVerticalForm)
{
    // IPA Gothic: U+3001 is glyph 389, whose vertical form under kana/JAN is 7368 (ipag-vertical.txt, from
    // fontTools); U+3042 (glyph 598) has none. Subtable 1 is the (3, 1) one.
    const std::string bytes = testsupport::readFile("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
    ASSERT_FALSE(bytes.empty());
    std::unique_ptr<FoFiTrueType> ff =
        FoFiTrueType::make(std::span(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()), 0);
    ASSERT_TRUE(ff);
    ASSERT_EQ(ff->getCmapPlatform(1), 3);
    ff->setupGSUB("kana", "JAN ");
    EXPECT_EQ(GfxCIDFont::mapCodeToGID(ff.get(), 1, 0x3001, GfxFont::Horizontal), 389);
    EXPECT_EQ(GfxCIDFont::mapCodeToGID(ff.get(), 1, 0x3001, GfxFont::Vertical), 7368);
    EXPECT_EQ(GfxCIDFont::mapCodeToGID(ff.get(), 1, 0x3042, GfxFont::Vertical), 598);
    EXPECT_EQ(GfxCIDFont::mapCodeToGID(ff.get(), 1, 0x10ffff, GfxFont::Vertical), 0);
}

} // namespace

namespace {

// One font, shared as resources share it, decoding on several threads at once: nothing of the font changes, and
// the identity map answers in each caller's own storage.
TEST(CIDFontConcurrency, SharedFontDecodesOnManyThreads)
{
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params(dataDir.path());
    BuiltCIDFont f = build({"/W [1 [100 200 300] 400 500 900]", "/Encoding /Identity-V"});
    ASSERT_TRUE(f.font->isOk());
    std::shared_ptr<const GfxFont> font = std::move(f.font);
    std::string text;
    for (unsigned cid = 0; cid < 600; ++cid) {
        text += twoBytes(cid);
    }
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (size_t pos = 0; pos < text.size(); pos += 2) {
                    const Decoded d = nextChar(*font, text.substr(pos, 2));
                    const CID cid = static_cast<CID>(pos / 2);
                    char expected[8];
                    std::snprintf(expected, sizeof expected, "%04x", cid);
                    wrong[t] += d.cid != cid || d.unicode != expected || d.ox != font->getWidth(cid) / 2;
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

} // namespace
