// The sfnts array of Type 42 fonts, read back into the TrueType font it holds: the hex strings, the rebuilt glyf
// and loca, the directory with its checksums, and the synthesized vertical metrics.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fontfiles/FoFiTrueType.h"
#include "tests/fontfiles/SfntsReader.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/SfntBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

using sfntstest::Directory;
using testsupport::BigEndianWriter;
using testsupport::SfntTable;

std::span<const unsigned char> span(const std::string &s)
{
    return {reinterpret_cast<const unsigned char *>(s.data()), s.size()};
}

std::string dump(const std::string &bytes)
{
    std::string out;
    FoFiTrueType::dumpString(span(bytes), &sfntstest::appendToString, &out);
    return out;
}

// The font and what cvtSfnts wrote for it.
struct Converted
{
    std::string ps;
    std::string font; // the joined strings
    Directory dir;
    int maxUsedGlyph = -2;
};

Converted convert(const std::string &bytes, bool needVerticalMetrics = false)
{
    Converted c;
    const std::unique_ptr<FoFiTrueType> font = FoFiTrueType::make(span(bytes), 0);
    EXPECT_TRUE(font);
    if (!font) {
        return c;
    }
    font->cvtSfnts(&sfntstest::appendToString, &c.ps, std::nullopt, needVerticalMetrics, &c.maxUsedGlyph);
    c.font = sfntstest::sfntsFont(c.ps);
    c.dir = sfntstest::readDirectory(c.font);
    return c;
}

// What every sfnts font must be: each table's checksum right, the whole font summing to the magic number, the
// tables in directory order without gaps or overlaps, and the directory's search fields for its size.
void expectWellFormed(const Converted &c)
{
    EXPECT_EQ(sfntstest::badChecksums(c.dir), std::vector<std::string>());
    EXPECT_EQ(sfntstest::wordSum(c.font), 0xB1B0AFBAu);
    EXPECT_EQ(c.dir.numTables, c.dir.entries.size());
    EXPECT_EQ(c.dir.searchRange, 128u);
    EXPECT_EQ(c.dir.entrySelector, 3u);
    EXPECT_EQ(c.dir.rangeShift, 16 * c.dir.numTables - 128);
    uint32_t pos = 12 + 16 * c.dir.numTables;
    for (const sfntstest::Entry &e : c.dir.entries) {
        EXPECT_EQ(e.offset, pos) << e.tag;
        pos += (e.length + 3) & ~3u;
    }
    EXPECT_EQ(pos, c.font.size());
}

// A loca table of long offsets.
std::string longLoca(const std::vector<unsigned int> &offsets)
{
    BigEndianWriter w;
    for (unsigned int o : offsets) {
        w.u32(o);
    }
    return w.str();
}

// glyf bytes whose every byte is its own offset (mod 256), so that moved glyph data show where they came from.
std::string countingBytes(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += static_cast<char>(i & 0xff);
    }
    return s;
}

// The tables a TrueType face needs, with the given loca (long offsets) and glyf.
std::string fontWithLoca(int numGlyphs, const std::vector<unsigned int> &loca, const std::string &glyf)
{
    std::vector<SfntTable> tables = testsupport::trueTypeTables(numGlyphs, 1);
    for (SfntTable &t : tables) {
        if (t.tag == "loca") {
            t.data = longLoca(loca);
        } else if (t.tag == "glyf") {
            t.data = glyf;
        }
    }
    return testsupport::buildSfnt(tables);
}

std::vector<unsigned int> locaOf(const Directory &d)
{
    std::vector<unsigned int> offsets;
    const std::string &loca = d.tables.at("loca");
    const bool isLong = sfntstest::readU16(d.tables.at("head"), 50) == 1;
    for (size_t p = 0; p < loca.size(); p += isLong ? 4 : 2) {
        offsets.push_back(isLong ? sfntstest::readU32(loca, p) : 2 * sfntstest::readU16(loca, p));
    }
    return offsets;
}

TEST(FoFiTrueTypeSfntsTest, DumpStringLines)
{
    struct Case
    {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"", "<00>\n"},
        // Zero-filled to four bytes, then the extra zero byte.
        {"\x01\x02\x03\x04\x05", "<0102030405"
                                 "000000"
                                 "00>\n"},
        {"\xab\xcd\xef\x10", "<abcdef10"
                             "00>\n"},
        {std::string(32, '\x11'), "<" + std::string(64, '1') + "00>\n"},
        {std::string(33, '\x11'), "<" + std::string(64, '1') +
                                      "\n11"
                                      "000000"
                                      "00>\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dump(c.bytes), c.text) << c.bytes.size() << " bytes";
    }
}

// Strings are closed after every 65504 bytes; the extra zero byte goes only into the last one.
TEST(FoFiTrueTypeSfntsTest, DumpStringSplitsLongRuns)
{
    for (const size_t n : {65504u, 65505u, 65536u, 3 * 65504u + 7}) {
        SCOPED_TRACE(n);
        const std::string bytes = countingBytes(n);
        const std::string text = dump(bytes);
        bool ok = false;
        const std::vector<std::string> strings = sfntstest::sfntsStrings("/x [" + text + "]", "/x", &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(strings.size(), n / 65504 + 1);
        for (size_t i = 0; i + 1 < strings.size(); ++i) {
            EXPECT_EQ(strings[i], bytes.substr(65504 * i, 65504));
        }
        const std::string last = bytes.substr(65504 * (strings.size() - 1));
        EXPECT_EQ(strings.back(), last + std::string((4 - last.size() % 4) % 4 + 1, '\0'));
        EXPECT_EQ(sfntstest::joinSfnts(strings), bytes + std::string((4 - n % 4) % 4, '\0'));
        // Hex lines of 32 bytes.
        EXPECT_EQ(text.substr(0, 66), "<" + testsupport::hexOf(bytes.substr(0, 32)) + "\n");
    }
    // A run of exactly 65504 bytes: one full string, then a string holding only the extra byte.
    const std::string exact = dump(std::string(65504, '\x01'));
    EXPECT_EQ(exact.substr(exact.size() - 11), "0101>\n<00>\n");
}

TEST(FoFiTrueTypeSfntsTest, TableChecksums)
{
    struct Case
    {
        std::string bytes;
        unsigned int sum;
    };
    const Case cases[] = {
        {"", 0},
        {"\x01", 0x01000000},
        {std::string("\x00\x00\x00\x01\x02\x03", 6), 0x02030001},
        {std::string("\xff\xff\xff\xff\x00\x00\x00\x02", 8), 1}, // modulo 2^32
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FoFiTrueType::computeTableChecksum(span(c.bytes)), c.sum) << testsupport::hexOf(c.bytes);
    }
}

// A font without cvt, fpgm and prep still lists them, with no data, where the next table starts.
TEST(FoFiTrueTypeSfntsTest, AlwaysWrittenTablesTheFontLacks)
{
    const Converted c = convert(testsupport::buildSfnt(testsupport::trueTypeTables(3)));
    expectWellFormed(c);
    EXPECT_EQ(c.dir.tags(),
              (std::vector<std::string>{"cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"}));
    const sfntstest::Entry *cvt = c.dir.find("cvt "), *fpgm = c.dir.find("fpgm"), *prep = c.dir.find("prep");
    for (const sfntstest::Entry *e : {cvt, fpgm, prep}) {
        EXPECT_EQ(e->length, 0u);
        EXPECT_EQ(e->checksum, 0u);
    }
    EXPECT_EQ(cvt->offset, 12u + 16 * 9);
    EXPECT_EQ(fpgm->offset, c.dir.find("glyf")->offset);
    EXPECT_EQ(prep->offset, c.font.size());
    EXPECT_EQ(c.ps.substr(0, 9), "/sfnts [\n");
    EXPECT_EQ(c.ps.substr(c.ps.size() - 6), "] def\n");
    // Every glyph is empty.
    EXPECT_EQ(c.maxUsedGlyph, -1);
    EXPECT_EQ(c.dir.find("glyf")->length, 0u);
    EXPECT_EQ(locaOf(c.dir), (std::vector<unsigned int>{0, 0, 0, 0}));
}

// Tables beyond the eleven are left out; the others are copied as they are.
TEST(FoFiTrueTypeSfntsTest, CopiedTablesAndHead)
{
    std::vector<SfntTable> tables = testsupport::trueTypeTables(3);
    const std::string cvt("\x00\x10\x00\x20\x00", 5);
    tables.push_back({"cvt ", cvt});
    tables.push_back({"prep", "\xb0\x01"});
    tables.push_back({"name", std::string(40, 'n')});
    tables.push_back({"OS/2", std::string(96, '\0')});
    const std::string bytes = testsupport::buildSfnt(tables);
    const Converted c = convert(bytes);
    expectWellFormed(c);
    EXPECT_EQ(c.dir.numTables, 9u);
    EXPECT_EQ(c.dir.tables.at("cvt "), cvt);
    EXPECT_EQ(c.dir.tables.at("prep"), "\xb0\x01");
    EXPECT_EQ(c.dir.tables.at("hhea"), testsupport::hheaTable(3));
    EXPECT_EQ(c.dir.tables.at("maxp"), testsupport::maxpTable(3));
    // The head is copied but for its checksum adjustment, which makes the whole font's sum.
    std::string head = c.dir.tables.at("head");
    EXPECT_EQ(c.dir.find("head")->length, 54u);
    head.replace(8, 4, 4, '\0');
    EXPECT_EQ(head, testsupport::headTable(0));
}

// Out-of-order loca entries: each glyph runs to the next offset above its own.
TEST(FoFiTrueTypeSfntsTest, LocaOutOfOrder)
{
    const std::string glyf = countingBytes(150);
    const Converted c = convert(fontWithLoca(3, {0, 100, 50, 150}, glyf));
    expectWellFormed(c);
    EXPECT_EQ(locaOf(c.dir), (std::vector<unsigned int>{0, 52, 104, 156}));
    EXPECT_EQ(c.maxUsedGlyph, 2);
    const std::string pad(2, '\0');
    EXPECT_EQ(c.dir.tables.at("glyf"),
              glyf.substr(0, 50) + pad + glyf.substr(100, 50) + pad + glyf.substr(50, 50) + pad);
    // One string per glyph, so that strings end at glyph boundaries.
    bool ok = false;
    const std::vector<std::string> strings = sfntstest::sfntsStrings(c.ps, "/sfnts", &ok);
    EXPECT_EQ(strings[1], glyf.substr(0, 50) + pad + std::string(1, '\0'));
    EXPECT_EQ(strings[2], glyf.substr(100, 50) + pad + std::string(1, '\0'));
}

TEST(FoFiTrueTypeSfntsTest, SharedAndCappedLocaOffsets)
{
    struct Case
    {
        const char *what;
        int numGlyphs;
        std::vector<unsigned int> loca;
        size_t glyfLength;
        std::vector<unsigned int> newLoca;
        int maxUsedGlyph;
    };
    const Case cases[] = {
        // Glyphs 3 and 4 share offset 200: only the later keeps the data.
        {"shared offset", 5, {0, 50, 100, 200, 200, 260}, 260, {0, 52, 104, 204, 204, 264}, 4},
        // Entry 2 lies beyond glyf (100 bytes) and is capped to its end, where glyph 3 starts too.
        {"capped offset", 3, {0, 40, 500, 100}, 100, {0, 40, 100, 100}, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const Converted c = convert(fontWithLoca(k.numGlyphs, k.loca, countingBytes(k.glyfLength)));
        expectWellFormed(c);
        EXPECT_EQ(locaOf(c.dir), k.newLoca);
        EXPECT_EQ(c.maxUsedGlyph, k.maxUsedGlyph);
    }
}

// Short loca offsets stay short while they reach; four-byte alignment that pushes glyf past 131070 bytes makes
// them long, with the head saying so.
TEST(FoFiTrueTypeSfntsTest, ShortLocaBecomesLongWhenAlignmentOutgrowsIt)
{
    struct Case
    {
        int glyphs;
        bool becomesLong;
    };
    // Squares of 34 bytes each, 36 once aligned.
    const testsupport::GlyphContour square = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    for (const Case &k : {Case{100, false}, Case{3640, false}, Case{3641, true}, Case{3800, true}}) {
        SCOPED_TRACE(k.glyphs);
        const std::vector<std::string> glyphs(static_cast<size_t>(k.glyphs), testsupport::simpleGlyph({square}));
        const Converted c = convert(testsupport::glyphFont(glyphs, 0));
        expectWellFormed(c);
        EXPECT_EQ(sfntstest::readU16(c.dir.tables.at("head"), 50), k.becomesLong ? 1u : 0u);
        const std::vector<unsigned int> loca = locaOf(c.dir);
        ASSERT_EQ(loca.size(), static_cast<size_t>(k.glyphs) + 1);
        EXPECT_EQ(c.dir.find("loca")->length, (k.becomesLong ? 4u : 2u) * (k.glyphs + 1));
        for (size_t i = 0; i < loca.size(); ++i) {
            ASSERT_EQ(loca[i], 36 * i) << "glyph " << i;
        }
    }
}

TEST(FoFiTrueTypeSfntsTest, LocaFormatOtherThanZeroAndOne)
{
    const std::vector<std::string> glyphs = {"", std::string(6, '\x07'), std::string(10, '\x08')};
    const Converted c = convert(testsupport::glyphFont(glyphs, 2));
    expectWellFormed(c);
    EXPECT_EQ(sfntstest::readU16(c.dir.tables.at("head"), 50), 1u);
    EXPECT_EQ(c.dir.find("loca")->length, 16u);
    EXPECT_EQ(locaOf(c.dir), (std::vector<unsigned int>{0, 0, 8, 20}));
    EXPECT_EQ(c.maxUsedGlyph, 2);
}

TEST(FoFiTrueTypeSfntsTest, VerticalMetrics)
{
    const std::string vhea = testsupport::hheaTable(3); // same layout
    const std::string vmtx("\x03\xe8\x00\x00\x03\xe8\x00\x00\x03\xe8\x00\x00", 12);
    struct Case
    {
        const char *what;
        std::vector<SfntTable> extra;
        bool need;
        std::vector<std::string> tags;
        bool madeVhea, madeVmtx;
    };
    const std::vector<std::string> nine = {"cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"};
    auto plus = [&nine](std::vector<std::string> more) {
        std::vector<std::string> all = nine;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const Case cases[] = {
        {"not asked for, none", {}, false, nine, false, false},
        {"not asked for, copied", {{"vhea", vhea}, {"vmtx", vmtx}}, false, plus({"vhea", "vmtx"}), false, false},
        {"asked for, both made", {}, true, plus({"vhea", "vmtx"}), true, true},
        {"asked for, vhea made", {{"vmtx", vmtx}}, true, plus({"vhea", "vmtx"}), true, false},
        {"asked for, vmtx made", {{"vhea", vhea}}, true, plus({"vhea", "vmtx"}), false, true},
        {"asked for, both copied", {{"vhea", vhea}, {"vmtx", vmtx}}, true, plus({"vhea", "vmtx"}), false, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<SfntTable> tables = testsupport::trueTypeTables(3);
        tables.insert(tables.end(), k.extra.begin(), k.extra.end());
        const Converted c = convert(testsupport::buildSfnt(tables), k.need);
        expectWellFormed(c);
        EXPECT_EQ(c.dir.tags(), k.tags);
        if (k.tags.size() == 9) {
            continue;
        }
        // unitsPerEm of the head (1000) is the advance of every glyph.
        const std::string madeVhea = std::string("\x00\x01\x00\x00", 4) + std::string(6, '\0') + "\x03\xe8" +
                                     std::string(8, '\0') + std::string("\x00\x01", 2) + std::string(12, '\0') +
                                     std::string("\x00\x01", 2);
        EXPECT_EQ(c.dir.tables.at("vhea"), k.madeVhea ? madeVhea : vhea);
        EXPECT_EQ(c.dir.tables.at("vmtx"), k.madeVmtx ? "\x03\xe8" + std::string(6, '\0') : vmtx);
    }
}

TEST(FoFiTrueTypeSfntsTest, NamedArray)
{
    const std::string bytes = testsupport::buildSfnt(testsupport::trueTypeTables(2));
    const std::unique_ptr<FoFiTrueType> font = FoFiTrueType::make(span(bytes), 0);
    std::string ps;
    font->cvtSfnts(&sfntstest::appendToString, &ps, "My Font(1)_sfnts", false, nullptr);
    EXPECT_EQ(ps.substr(0, 27), "/My#20Font#281#29_sfnts [\n<");
    EXPECT_FALSE(sfntstest::sfntsFont(ps, "/My#20Font#281#29_sfnts").empty());
}

// A head at the end of the data with fewer than 54 bytes leaves the font without an sfnts array.
TEST(FoFiTrueTypeSfntsTest, ShortHeadWritesNothing)
{
    std::vector<SfntTable> tables = testsupport::trueTypeTables(2);
    tables[0].data.resize(52);
    std::rotate(tables.begin(), tables.begin() + 1, tables.end());
    const std::string bytes = testsupport::buildSfnt(tables);
    const std::unique_ptr<FoFiTrueType> font = FoFiTrueType::make(span(bytes), 0);
    ASSERT_TRUE(font);
    std::string ps;
    int maxUsedGlyph = 7;
    testsupport::ErrorCapture errors;
    font->cvtSfnts(&sfntstest::appendToString, &ps, std::nullopt, true, &maxUsedGlyph);
    EXPECT_EQ(ps, "");
    EXPECT_EQ(maxUsedGlyph, -1);
    EXPECT_TRUE(errors.messages().empty());
}

} // namespace
