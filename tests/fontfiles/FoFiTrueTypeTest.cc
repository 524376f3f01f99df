/*
 * Checks which fonts FoFiTrueType accepts and what it reads from them, mostly on small fonts
 * assembled in memory from a list of tables. A test takes a standard list, adds, drops, resizes or
 * reorders tables, turns the list into bytes with buildSfnt and hands those bytes to the parser
 * through make or Parsed. The parser keeps pointing into the bytes, so the string must outlive it.
 * Tests address tables by position: the TrueType list runs head, hhea, maxp, hmtx, loca, glyf, and
 * an added table comes seventh. Real CFF programs and font collections, loaded from the test data,
 * cover the CID map and reading from a path.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fontfiles/FoFiTrueType.h"
#include "tests/fontfiles/FreeTypeOracle.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/SfntBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::BigEndianWriter;
using testsupport::SfntTable;

// A view without a copy: it stays valid only while the string lives and is not changed.
std::span<const unsigned char> span(const std::string &s)
{
    return {reinterpret_cast<const unsigned char *>(s.data()), s.size()};
}

// The result borrows from s, so a temporary string is good only for a check that ends within the
// same full expression. Tests that keep the parser hold the string in a variable or use Parsed.
std::unique_ptr<FoFiTrueType> make(const std::string &s, int faceIndex = 0)
{
    return FoFiTrueType::make(span(s), faceIndex);
}

// The parser borrows its bytes: the test keeps them beside it.
struct Parsed
{
    // Members are initialized in the order of their declaration, so bytes must stay declared
    // before font: make(bytes) reads the member, which has to hold the data by then.
    explicit Parsed(std::string bytesA) : bytes(std::move(bytesA)), font(make(bytes)) {}
    std::string bytes;
    std::unique_ptr<FoFiTrueType> font;
};

// Takes the list by value, so the caller's tables stay whole and can serve the next case. The
// tables after the removed one move up by one position.
std::vector<SfntTable> without(std::vector<SfntTable> tables, const std::string &tag)
{
    std::erase_if(tables, [&](const SfntTable &t) { return t.tag == tag; });
    return tables;
}

// Appends, so the positions of the existing tables hold and the new table is the last one. Tests
// that cut the end of the font rely on this.
std::vector<SfntTable> with(std::vector<SfntTable> tables, const SfntTable &table)
{
    tables.push_back(table);
    return tables;
}

// fsType is the fifth 16-bit field, at bytes 8 and 9. Those ten bytes and 86 zeros make a table of
// 96 bytes, a size the cut in EmbeddingRights counts on.
std::string os2(int fsType)
{
    BigEndianWriter w;
    w.u16(4).u16(500).u16(400).u16(5).u16(static_cast<unsigned int>(fsType));
    return w.str() + std::string(86, '\0');
}

// The tables of an OpenType face with CFF outlines: no loca or glyf.
std::vector<SfntTable> cffTables(const std::string &cffTag)
{
    return {{"head", testsupport::headTable()},
            {"hhea", testsupport::hheaTable(3)},
            {"maxp", testsupport::maxpTable(3)},
            {cffTag, std::string("\x01\x00\x04\x01", 4)}};
}

TEST(FoFiTrueTypeTest, RequiredTables)
{
    const std::vector<SfntTable> tt = testsupport::trueTypeTables(5);
    struct Case
    {
        const char *what;
        std::string font;
        bool parses;
    };
    // The version passed to buildSfnt decides which outlines are required: the same CFF tables
    // parse under 0x4f54544f and fail under the default version. The cut at 30 bytes leaves the
    // 12-byte header, one 16-byte directory entry and two bytes of the second.
    const Case cases[] = {
        {"TrueType with every table", testsupport::buildSfnt(tt), true},
        {"TrueType without head", testsupport::buildSfnt(without(tt, "head")), false},
        {"TrueType without hhea", testsupport::buildSfnt(without(tt, "hhea")), false},
        {"TrueType without maxp", testsupport::buildSfnt(without(tt, "maxp")), false},
        {"TrueType without loca", testsupport::buildSfnt(without(tt, "loca")), false},
        {"TrueType without glyf", testsupport::buildSfnt(without(tt, "glyf")), false},
        {"OpenType with CFF and no loca or glyf", testsupport::buildSfnt(cffTables("CFF "), 0x4f54544f), true},
        {"OpenType with CFF2 only", testsupport::buildSfnt(cffTables("CFF2"), 0x4f54544f), true},
        {"OpenType without CFF", testsupport::buildSfnt(without(cffTables("CFF "), "CFF "), 0x4f54544f), false},
        {"CFF outlines under a TrueType version", testsupport::buildSfnt(cffTables("CFF ")), false},
        {"empty", "", false},
        {"offset table cut short", testsupport::buildSfnt(tt).substr(0, 30), false},
    };
    for (const Case &c : cases) {
        testsupport::ErrorCapture errors;
        EXPECT_EQ(make(c.font) != nullptr, c.parses) << c.what;
        // A rejected font is reported by the null result alone; no error message goes with it.
        EXPECT_TRUE(errors.messages().empty()) << c.what;
    }
}

TEST(FoFiTrueTypeTest, HeadAndMaxpFields)
{
    std::vector<SfntTable> tables = testsupport::trueTypeTables(7);
    // Position 0 is head. The four box values differ from one another, so a swapped or unsigned
    // read would show.
    tables[0].data = testsupport::headTable(1, {-120, -250, 1100, 950});
    const std::string font = testsupport::buildSfnt(tables);
    const auto tt = make(font);
    ASSERT_TRUE(tt);
    EXPECT_EQ(tt->getNumGlyphs(), 7);
    EXPECT_EQ(tt->getLocaFormat(), 1);
    EXPECT_EQ(tt->getFontBBox(), (std::array<int, 4>{-120, -250, 1100, 950}));
    EXPECT_FALSE(tt->isOpenTypeCFF());
    EXPECT_EQ(tt->getNumCmaps(), 0);
    EXPECT_FALSE(tt->getCFFBlock());

    // Fields are read from the data, not only the table: a font whose data ends after the font box, before the
    // loca format, fails.
    std::rotate(tables.begin(), tables.begin() + 1, tables.end());
    // The rotation has put head last, so shortening it shortens the data too. The loca format lies
    // at bytes 50 and 51 of head: 52 bytes just include it, while 44 end right after the font box.
    tables.back().data.resize(52);
    EXPECT_TRUE(make(testsupport::buildSfnt(tables)));
    tables.back().data.resize(44);
    EXPECT_FALSE(make(testsupport::buildSfnt(tables)));
}

// Entries whose region leaves the data are dropped and later ones move up; a dropped required table fails.
TEST(FoFiTrueTypeTest, DirectoryEntriesOutsideTheDataAreDropped)
{
    std::vector<SfntTable> tables = with(testsupport::trueTypeTables(2), {"OS/2", os2(0x0004)});
    std::string font = testsupport::buildSfnt(tables);
    ASSERT_TRUE(make(font));
    EXPECT_EQ(make(font)->seekTable("OS/2"), 6);

    // Entry n of the directory lies at 12 + 16n; a length that reaches past the data drops the entry.
    auto setLength = [](std::string f, int entry, unsigned int length) {
        // The length is the last of the four 32-bit fields of an entry, hence the second 12. For
        // entry 3 it lies at 12 + 48 + 12 = 72.
        BigEndianWriter w;
        w.u32(length);
        f.replace(12 + 16 * entry + 12, 4, w.str());
        return f;
    };
    // A table never starts at byte 0, so a length equal to the whole font's size must reach past
    // the end. hmtx is not among the required tables, so the font still parses, and loca moves
    // from 4 to 3 and OS/2 from 6 to 5.
    const std::string hmtxTooLong = setLength(font, 3, static_cast<unsigned int>(font.size()));
    const auto tt = make(hmtxTooLong);
    ASSERT_TRUE(tt);
    EXPECT_EQ(tt->seekTable("hmtx"), -1);
    EXPECT_EQ(tt->seekTable("loca"), 3);
    EXPECT_EQ(tt->seekTable("OS/2"), 5);
    EXPECT_EQ(tt->getEmbeddingRights(), 1);

    EXPECT_FALSE(make(setLength(font, 5, 0x7fffffff))) << "glyf dropped";
    EXPECT_FALSE(make(setLength(font, 4, 0xffffffff))) << "loca with a negative length dropped";
}

TEST(FoFiTrueTypeTest, SeekTableReadsFourCharacters)
{
    const Parsed parsed(testsupport::buildSfnt(with(testsupport::trueTypeTables(1), {"cvt ", "xx"})));
    const auto &tt = parsed.font;
    ASSERT_TRUE(tt);
    EXPECT_EQ(tt->seekTable("head"), 0);
    EXPECT_EQ(tt->seekTable("glyf"), 5);
    EXPECT_EQ(tt->seekTable("cvt "), 6);
    EXPECT_EQ(tt->seekTable("cvt"), 6) << "padded with a space";
    EXPECT_EQ(tt->seekTable("headless"), 0) << "only four characters count";
    EXPECT_EQ(tt->seekTable("GSUB"), -1);
}

TEST(FoFiTrueTypeTest, EmbeddingRights)
{
    struct Case
    {
        int fsType;
        int rights;
    };
    // Of the bits 0x0002, 0x0004 and 0x0008 the most permissive one set decides: 0x0006 gives 1
    // and 0x000e gives 2. With none of them the result is 3, and higher bits change nothing, so
    // 0x0302 still gives 0. A font without usable OS/2 data gives 4.
    const Case cases[] = {{0x0000, 3}, {0x0002, 0}, {0x0004, 1}, {0x0006, 1}, {0x0008, 2},
                          {0x000c, 2}, {0x000e, 2}, {0x0100, 3}, {0x0302, 0}};
    for (const Case &c : cases) {
        const Parsed tt(testsupport::buildSfnt(with(testsupport::trueTypeTables(1), {"OS/2", os2(c.fsType)})));
        ASSERT_TRUE(tt.font);
        EXPECT_EQ(tt.font->getEmbeddingRights(), c.rights) << "fsType " << c.fsType;
    }
    EXPECT_EQ(Parsed(testsupport::buildSfnt(testsupport::trueTypeTables(1))).font->getEmbeddingRights(), 4);
    // The OS/2 table is last: data that ends inside fsType gives no rights.
    const std::string font = testsupport::buildSfnt(with(testsupport::trueTypeTables(1), {"OS/2", os2(8)}));
    // Keeps 9 of the table's 96 bytes, one of the two that hold fsType. The directory still claims
    // 96, so the entry's region leaves the data; the font parses all the same, as OS/2 is not
    // required.
    const std::string cut = font.substr(0, font.size() - 96 + 9);
    ASSERT_TRUE(make(cut));
    EXPECT_EQ(make(cut)->getEmbeddingRights(), 4);
}

TEST(FoFiTrueTypeTest, CFFBlockOfOpenTypeFaces)
{
    const std::string otf = testsupport::buildSfnt(cffTables("CFF "), 0x4f54544f);
    const auto tt = make(otf);
    ASSERT_TRUE(tt);
    EXPECT_TRUE(tt->isOpenTypeCFF());
    const auto block = tt->getCFFBlock();
    ASSERT_TRUE(block);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(block->data()), block->size()),
              std::string("\x01\x00\x04\x01", 4));

    // CFF2 is enough for the font to parse, but its table is not handed out as a CFF block.
    const Parsed cff2(testsupport::buildSfnt(cffTables("CFF2"), 0x4f54544f));
    ASSERT_TRUE(cff2.font);
    EXPECT_FALSE(cff2.font->getCFFBlock());
}

// A CID-keyed CFF program of tests/data/fontfiles/cff in an OpenType wrapper: the map from CID to glyph is the
// CFF parser's, and FreeType finds the same CID for each glyph (the highest glyph wins a CID claimed twice).
TEST(FoFiTrueTypeTest, CIDToGIDMapThroughCFF)
{
    const std::string cff =
        testsupport::readFile(testsupport::dataPath("fontfiles/cff/NimbusRoman-Regular-CIDFontType0C.cff"));
    ASSERT_FALSE(cff.empty());
    std::vector<SfntTable> tables = cffTables("CFF ");
    tables.back().data = cff;
    const fttest::Face face(fttest::toBytes(cff));
    ASSERT_TRUE(face.ok());
    ASSERT_TRUE(face.isCIDKeyed());
    // Position 2 is maxp. Its count has to follow the real program, since cffTables declares just
    // three glyphs.
    tables[2].data = testsupport::maxpTable(static_cast<int>(face.numGlyphs()));
    const Parsed otf(testsupport::buildSfnt(tables, 0x4f54544f));
    ASSERT_TRUE(otf.font);

    // Indexed by CID and grown as higher CIDs turn up, with gaps left at 0. If glyph 1 had CID 34,
    // the vector would grow to 35 entries with entry 34 set to 1. Glyphs are visited in ascending
    // order, so a later one overwrites an earlier one with the same CID.
    std::vector<int> expected;
    for (unsigned int g = 0; g < static_cast<unsigned int>(face.numGlyphs()); ++g) {
        const long cid = face.cidOfGlyph(g);
        ASSERT_GE(cid, 0);
        if (static_cast<size_t>(cid) >= expected.size()) {
            expected.resize(static_cast<size_t>(cid) + 1);
        }
        expected[static_cast<size_t>(cid)] = static_cast<int>(g);
    }
    // Guards against a comparison of trivial maps, which would prove nothing.
    EXPECT_GT(expected.size(), 1U);
    EXPECT_EQ(otf.font->getCIDToGIDMap(), expected);

    // An 8-bit CFF table, a CFF table that does not parse, CFF2 and TrueType outlines give no map.
    tables.back().data = testsupport::readFile(testsupport::dataPath("fontfiles/cff/NimbusRoman-Regular-Type1C.cff"));
    EXPECT_TRUE(Parsed(testsupport::buildSfnt(tables, 0x4f54544f)).font->getCIDToGIDMap().empty());
    // The directory is built anew for the halved data, so the table itself stays within the font
    // and it is the CFF program that fails to parse.
    tables.back().data = cff.substr(0, cff.size() / 2);
    EXPECT_TRUE(Parsed(testsupport::buildSfnt(tables, 0x4f54544f)).font->getCIDToGIDMap().empty());
    EXPECT_TRUE(Parsed(testsupport::buildSfnt(cffTables("CFF2"), 0x4f54544f)).font->getCIDToGIDMap().empty());
    EXPECT_TRUE(Parsed(testsupport::buildSfnt(testsupport::trueTypeTables(3))).font->getCIDToGIDMap().empty());
}

TEST(FoFiTrueTypeTest, CollectionFaces)
{
    std::vector<SfntTable> first = testsupport::trueTypeTables(3);
    std::vector<SfntTable> second = testsupport::trueTypeTables(9);
    const std::string ttc = testsupport::buildCollection({first, second});
    struct Case
    {
        int asked;
        int face;
        int glyphs;
    };
    // The glyph counts 3 and 9 tell which face was really read. An index outside the collection,
    // negative ones included, falls back to face 0, and getFaceIndex then reports 0 and not the
    // index asked for.
    for (const Case &c : {Case{0, 0, 3}, Case{1, 1, 9}, Case{2, 0, 3}, Case{5, 0, 3}, Case{-1, 0, 3}}) {
        const auto tt = make(ttc, c.asked);
        ASSERT_TRUE(tt) << c.asked;
        EXPECT_EQ(tt->getFaceIndex(), c.face) << c.asked;
        EXPECT_EQ(tt->getNumGlyphs(), c.glyphs) << c.asked;
    }

    BigEndianWriter empty;
    // A complete font follows the header, so the zero face count is what makes this fail, not a
    // lack of tables.
    empty.tag("ttcf").u32(0x00010000).u32(0).bytes(testsupport::buildSfnt(first));
    EXPECT_FALSE(make(empty.str())) << "no faces";
    // The collection header takes 12 bytes, so 14 bytes end inside the first face offset.
    EXPECT_FALSE(make(ttc.substr(0, 14))) << "face offsets cut off";
}

// The collections of tests/data/fontfiles, made with fontTools: two TrueType faces, and two with CFF outlines.
TEST(FoFiTrueTypeTest, CollectionFixtures)
{
    for (const char *name : {"fontfiles/collection.ttc", "fontfiles/collection-cff.otc"}) {
        SCOPED_TRACE(name);
        const std::string path = testsupport::dataPath(name);
        const auto face0 = FoFiTrueType::load(path.c_str(), 0);
        const auto face1 = FoFiTrueType::load(path.c_str(), 1);
        ASSERT_TRUE(face0);
        ASSERT_TRUE(face1);
        EXPECT_EQ(face1->getFaceIndex(), 1);
        EXPECT_EQ(face0->isOpenTypeCFF(), std::string(name).ends_with(".otc"));
        EXPECT_EQ(face0->isOpenTypeCFF(), face0->getCFFBlock().has_value());
        // Subsets of different fonts: the 'H' of each face has its own glyph, found through each face's cmap.
        const int cmap0 = face0->findCmap(3, 1);
        const int cmap1 = face1->findCmap(3, 1);
        ASSERT_GE(cmap0, 0);
        ASSERT_GE(cmap1, 0);
        // Glyph 0 stands for a missing character, so a result above 0 means the cmap really maps
        // 'H'.
        EXPECT_GT(face0->mapCodeToGID(cmap0, 'H'), 0);
        EXPECT_GT(face1->mapCodeToGID(cmap1, 'H'), 0);
    }
    // Unlike data that does not parse, a file that cannot be opened gives an error message besides
    // the null result.
    testsupport::ErrorCapture errors;
    EXPECT_FALSE(FoFiTrueType::load("/nonexistent/font.ttf", 0));
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Cannot open '/nonexistent/font.ttf'"});
}

} // namespace
