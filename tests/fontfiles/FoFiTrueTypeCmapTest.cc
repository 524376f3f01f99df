#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fontfiles/FoFiTrueType.h"
#include "tests/fontfiles/FreeTypeOracle.h"
#include "tests/support/SfntBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::CmapEncoding;
using testsupport::CmapGroup;
using testsupport::CmapSegment;

// A font and the bytes it borrows.
struct Font
{
    explicit Font(std::string bytesA, int faceIndex = 0)
        : bytes(std::move(bytesA)),
          tt(FoFiTrueType::make({reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()}, faceIndex))
    {
    }
    std::vector<unsigned char> vector() const { return {bytes.begin(), bytes.end()}; }
    std::string bytes;
    std::unique_ptr<FoFiTrueType> tt;
};

Font withCmaps(const std::vector<CmapEncoding> &encodings, int numGlyphs = 300)
{
    return Font(testsupport::trueTypeFont(numGlyphs, {{"cmap", testsupport::cmapTable(encodings)}}));
}

Font withPost(const std::string &post, int numGlyphs)
{
    return Font(testsupport::trueTypeFont(numGlyphs, {{"post", post}}));
}

std::vector<int> iota(int first, int count)
{
    std::vector<int> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        v[static_cast<size_t>(i)] = first + i;
    }
    return v;
}

struct Lookup
{
    unsigned int code;
    int gid;
};

void expectLookups(const Font &font, int cmap, std::initializer_list<Lookup> lookups, const char *what)
{
    ASSERT_TRUE(font.tt) << what;
    for (const Lookup &l : lookups) {
        EXPECT_EQ(font.tt->mapCodeToGID(cmap, l.code), l.gid) << what << ", code 0x" << std::hex << l.code;
    }
}

TEST(FoFiTrueTypeCmapTest, RecordsAndFindCmap)
{
    const Font font = withCmaps({{0, 3, testsupport::cmapFormat6(0x41, {7})},
                                 {3, 1, testsupport::cmapFormat6(0x41, {8})},
                                 {3, 1, testsupport::cmapFormat6(0x41, {9})},
                                 {3, 0, testsupport::cmapFormat6(0x41, {10})}});
    ASSERT_TRUE(font.tt);
    ASSERT_EQ(font.tt->getNumCmaps(), 4);
    EXPECT_EQ(font.tt->getCmapPlatform(3), 3);
    EXPECT_EQ(font.tt->getCmapEncoding(3), 0);
    EXPECT_EQ(font.tt->findCmap(3, 1), 1) << "the first of two";
    EXPECT_EQ(font.tt->findCmap(3, 0), 3);
    EXPECT_EQ(font.tt->findCmap(1, 0), -1);
    EXPECT_EQ(font.tt->mapCodeToGID(2, 0x41), 9);
    EXPECT_EQ(font.tt->mapCodeToGID(-1, 0x41), 0);
    EXPECT_EQ(font.tt->mapCodeToGID(4, 0x41), 0);

    // A record pointing outside the data fails the font; an unknown format is kept and maps nothing.
    std::string cmap = testsupport::cmapTable({{3, 1, testsupport::cmapFormat6(0x41, {8})}});
    cmap.replace(8, 4, std::string("\x7f\xff\xff\xf0", 4));
    EXPECT_FALSE(Font(testsupport::trueTypeFont(3, {{"cmap", cmap}})).tt);
    const Font format14 = withCmaps({{0, 5, std::string("\x00\x0e\x00\x00\x00\x0a\x00\x00\x00\x00", 10)}});
    ASSERT_TRUE(format14.tt);
    EXPECT_EQ(format14.tt->mapCodeToGID(0, 0), 0);
}

TEST(FoFiTrueTypeCmapTest, Format0)
{
    const std::vector<int> all = [] {
        std::vector<int> v = iota(0, 256);
        v[255] = 77;
        return v;
    }();
    expectLookups(withCmaps({{1, 0, testsupport::cmapFormat0(all)}}), 0,
                  {{0, 0}, {65, 65}, {255, 77}, {256, 0}, {0xffffffff, 0}}, "length 262");
    // The length field limits the codes, whatever bytes follow.
    expectLookups(withCmaps({{1, 0, testsupport::cmapFormat0(all, 20)}}), 0, {{13, 13}, {14, 0}, {100, 0}},
                  "length 20");
}

TEST(FoFiTrueTypeCmapTest, Format4)
{
    const std::string ascii = testsupport::cmapFormat4({{0x20, 0x7e, -29, {}}, {0xffff, 0xffff, 1, {}}});
    expectLookups(withCmaps({{3, 1, ascii}}), 0, {{0x41, 0x24}, {0x20, 3}, {0x1f, 0}, {0x7f, 0}, {0xffff, 0}},
                  "delta segments");

    // Glyph-array segments: an entry 0 is no glyph whatever the delta; other entries get the delta added.
    const std::string arrays = testsupport::cmapFormat4({{0x30, 0x33, 0, {5, 6, 0, 7}},
                                                         {0x100, 0x102, 10, {1, 0, 65530}},
                                                         {0x200, 0x2ff, 2, {}},
                                                         {0xffff, 0xffff, 1, {}}});
    expectLookups(withCmaps({{3, 1, arrays}}), 0,
                  {{0x30, 5},
                   {0x32, 0},
                   {0x33, 7},
                   {0x100, 11},
                   {0x101, 0},
                   {0x102, 4},
                   {0x200, 0x202},
                   {0x1ff, 0},
                   {0x2ff, 0x301},
                   {0x300, 0},
                   {0x10000, 0}},
                  "glyph arrays");

    expectLookups(withCmaps({{3, 1, testsupport::cmapFormat4({})}}), 0, {{0, 0}, {0x41, 0}}, "no segments");
    // Cut inside its arrays, the subtable maps nothing past the cut.
    std::string cut = testsupport::cmapTable({{3, 1, ascii}});
    cut.resize(cut.size() - 6);
    expectLookups(Font(testsupport::trueTypeFont(300, {{"cmap", cut}})), 0, {{0x41, 0}}, "cut short");
}

TEST(FoFiTrueTypeCmapTest, Format6)
{
    expectLookups(withCmaps({{1, 0, testsupport::cmapFormat6(0x20, {3, 4, 0, 6})}}), 0,
                  {{0x1f, 0}, {0x20, 3}, {0x21, 4}, {0x22, 0}, {0x23, 6}, {0x24, 0}}, "four codes from 0x20");
    expectLookups(withCmaps({{1, 0, testsupport::cmapFormat6(0, {})}}), 0, {{0, 0}}, "no codes");
}

TEST(FoFiTrueTypeCmapTest, Formats12And13)
{
    const std::vector<CmapGroup> groups = {{0x20, 0x7e, 1}, {0x10000, 0x10010, 100}, {0x10020, 0x10020, 200}};
    expectLookups(
        withCmaps({{3, 10, testsupport::cmapFormat12(groups)}}), 0,
        {{0x1f, 0}, {0x20, 1}, {0x41, 34}, {0x10005, 105}, {0x10011, 0}, {0x10020, 200}, {0x10021, 0}, {0xffffffff, 0}},
        "format 12");
    expectLookups(withCmaps({{0, 6, testsupport::cmapFormat12(groups, 13)}}), 0,
                  {{0x41, 1}, {0x10005, 100}, {0x10010, 100}, {0x10011, 0}}, "format 13");

    // Group counts whose groups cannot all lie in a font of 2^31 bytes, and counts without groups.
    for (long long nGroups : {0x0AAAAAACLL, 0x80000000LL, 0xffffffffLL, 0LL}) {
        expectLookups(withCmaps({{3, 10, testsupport::cmapFormat12(groups, 12, nGroups)}}), 0,
                      {{0x20, 0}, {0x41, 0}, {0x10005, 0}}, "bad group count");
    }
}

// Format 2 is read through its subheaders: single bytes through subheader 0, two-byte codes through the subheader
// of their high byte. The fixture's subtable (from fontTools) is checked against FreeType below.
TEST(FoFiTrueTypeCmapTest, Format2FromFontTools)
{
    const std::string bytes = testsupport::readFile(testsupport::dataPath("fontfiles/cmap-formats.ttf"));
    const Font font(bytes);
    ASSERT_TRUE(font.tt);
    const int cmap = font.tt->findCmap(3, 2);
    ASSERT_GE(cmap, 0);
    // A code above 16 bits has no high byte among the subheader keys.
    EXPECT_EQ(font.tt->mapCodeToGID(cmap, 0x10041), 0);
    EXPECT_NE(font.tt->mapCodeToGID(cmap, 0x8140), 0);
    EXPECT_EQ(font.tt->mapCodeToGID(cmap, 0x817f), 0) << "trail byte outside the subheader's range";
    // A high byte without a subheader of its own leads to subheader 0, that of the single bytes.
    EXPECT_EQ(font.tt->mapCodeToGID(cmap, 0x2041), font.tt->mapCodeToGID(cmap, 0x41));
    EXPECT_NE(font.tt->mapCodeToGID(cmap, 0x41), 0);
}

// Codes to compare through the selected charmap: every 16-bit code, and every code FreeType maps with its
// neighbours, so that the ends of each range and group of a 32-bit subtable are checked too.
std::vector<unsigned long> codesToCompare(const fttest::Face &face)
{
    std::vector<unsigned long> codes(0x10000);
    for (unsigned long c = 0; c < codes.size(); ++c) {
        codes[c] = c;
    }
    // FreeType lists the codes ascending, so the list stays sorted without sorting it.
    for (unsigned long c : face.mappedCodes()) {
        if (c <= 0xffff) {
            continue;
        }
        for (unsigned long near : {c - 1, c, c + 1}) {
            if (near > codes.back()) {
                codes.push_back(near);
            }
        }
    }
    for (unsigned long c : {0x10ffffUL, 0x110000UL, 0xffffffffUL}) {
        if (c > codes.back()) {
            codes.push_back(c);
        }
    }
    return codes;
}

// Expects every cmap record to map every code as FreeType does through the same subtable. FreeType drops the
// subtables it cannot validate, so the records are matched by platform and encoding, in order; glyphs at or above
// the glyph count, which FreeType refuses, count as 0.
void compareCmapsWithFreeType(const FoFiTrueType &tt, const fttest::Face &face, int *subtablesCompared)
{
    int k = 0;
    for (int i = 0; i < tt.getNumCmaps(); ++i) {
        while (k < face.numCharmaps() &&
               (face.charmapPlatform(k) != tt.getCmapPlatform(i) || face.charmapEncoding(k) != tt.getCmapEncoding(i))) {
            ++k;
        }
        ASSERT_LT(k, face.numCharmaps()) << "FreeType has no charmap " << tt.getCmapPlatform(i) << ","
                                         << tt.getCmapEncoding(i);
        SCOPED_TRACE("cmap " + std::to_string(tt.getCmapPlatform(i)) + "," + std::to_string(tt.getCmapEncoding(i)) +
                     " format " + std::to_string(face.charmapFormat(k)));
        face.selectCharmap(k);
        const bool format2 = face.charmapFormat(k) == 2;
        int mismatches = 0;
        for (unsigned long code : codesToCompare(face)) {
            // The high byte of a two-byte format-2 code must lead to a subheader of its own; FreeType refuses
            // the others, which this parser reads through subheader 0 like single bytes.
            const unsigned int expected = face.charIndex(code);
            if (format2 && code > 0xff && expected == 0) {
                continue;
            }
            int gid = tt.mapCodeToGID(i, static_cast<unsigned int>(code));
            gid = gid < 0 || gid >= tt.getNumGlyphs() ? 0 : gid;
            if (static_cast<unsigned int>(gid) != expected && ++mismatches <= 5) {
                ADD_FAILURE() << "code 0x" << std::hex << code << std::dec << ": " << gid << ", FreeType " << expected;
            }
        }
        EXPECT_EQ(mismatches, 0);
        ++*subtablesCompared;
        ++k;
    }
}

std::vector<std::string> installedSfntFonts()
{
    std::vector<std::string> paths;
    for (const char *dir : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/opentype/urw-base35",
                            "/usr/share/fonts/opentype/ipafont-gothic"}) {
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
            const std::string ext = entry.path().extension();
            if (ext == ".ttf" || ext == ".otf") {
                paths.push_back(entry.path());
            }
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// What FreeType maps through every charmap of a face, as one string: faces of one family often share their cmap
// table, which then needs comparing once.
std::string cmapSignature(const fttest::Face &face)
{
    std::string signature = std::to_string(face.numGlyphs());
    for (int k = 0; k < face.numCharmaps(); ++k) {
        face.selectCharmap(k);
        signature += ";" + std::to_string(face.charmapPlatform(k)) + "," + std::to_string(face.charmapEncoding(k));
        for (unsigned long code : face.mappedCodes()) {
            signature += " " + std::to_string(code) + ":" + std::to_string(face.charIndex(code));
        }
    }
    return signature;
}

// Every cmap of the installed DejaVu, URW OpenType and IPA Gothic fonts, code by code against FreeType.
TEST(FoFiTrueTypeCmapTest, InstalledFontsMatchFreeType)
{
    const std::vector<std::string> paths = installedSfntFonts();
    if (paths.empty()) {
        GTEST_SKIP() << "fonts-dejavu-core, fonts-urw-base35 and fonts-ipafont-gothic are not installed";
    }
    int subtables = 0;
    std::set<long> formats;
    std::set<std::string> compared;
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        const auto tt = FoFiTrueType::load(path.c_str(), 0);
        ASSERT_TRUE(tt);
        const fttest::Face face(fttest::toBytes(testsupport::readFile(path)));
        ASSERT_TRUE(face.ok());
        EXPECT_EQ(tt->getNumGlyphs(), face.numGlyphs());
        if (!compared.insert(cmapSignature(face)).second) {
            continue;
        }
        for (int k = 0; k < face.numCharmaps(); ++k) {
            // FreeType adds the CFF encodings of OpenType CFF fonts as charmaps of no format.
            if (face.charmapFormat(k) >= 0) {
                formats.insert(face.charmapFormat(k));
            }
        }
        compareCmapsWithFreeType(*tt, face, &subtables);
    }
    EXPECT_EQ(formats, (std::set<long>{4, 6, 12}));
    std::cout << paths.size() << " fonts, " << compared.size() << " distinct cmap tables, " << subtables
              << " subtables compared\n";
}

// The fixtures made with fontTools: a subtable of each format, and the faces of two collections.
TEST(FoFiTrueTypeCmapTest, FixturesMatchFreeType)
{
    struct Fixture
    {
        const char *name;
        int faces;
    };
    int subtables = 0;
    for (const Fixture &f : {Fixture{"fontfiles/cmap-formats.ttf", 1}, Fixture{"fontfiles/collection.ttc", 2},
                             Fixture{"fontfiles/collection-cff.otc", 2}}) {
        const std::string bytes = testsupport::readFile(testsupport::dataPath(f.name));
        for (int face = 0; face < f.faces; ++face) {
            SCOPED_TRACE(std::string(f.name) + " face " + std::to_string(face));
            const Font font(bytes, face);
            ASSERT_TRUE(font.tt);
            const fttest::Face ft(fttest::toBytes(bytes), face);
            ASSERT_TRUE(ft.ok());
            EXPECT_EQ(font.tt->getNumGlyphs(), ft.numGlyphs());
            compareCmapsWithFreeType(*font.tt, ft, &subtables);
        }
    }
    EXPECT_GE(subtables, 6 + 4);
}

// Names as FreeType reads them from the post table, except eight of the standard Macintosh order that this
// library knows by other names.
std::string libraryName(const std::string &freeTypeName)
{
    static const std::map<std::string, std::string> renamed = {
        {".null", "null"},      {"nonmarkingreturn", "CR"}, {"Delta", "increment"}, {"nonbreakingspace", "nbspace"},
        {"apple", "applelogo"}, {"macron", "overscore"},    {"Idotaccent", "Idot"}, {"dcroat", "dmacron"}};
    const auto it = renamed.find(freeTypeName);
    return it == renamed.end() ? freeTypeName : it->second;
}

// Expects mapNameToGID to give, for each name FreeType reads, the last glyph of that name. FreeType shows a name
// of the Macintosh order and the same name among the font's strings alike, so a renamed one may be either.
void comparePostNamesWithFreeType(const FoFiTrueType &tt, const fttest::Face &face)
{
    ASSERT_TRUE(face.hasGlyphNames());
    std::map<std::string, int> last;
    for (int g = 0; g < face.numGlyphs(); ++g) {
        last[face.glyphName(static_cast<unsigned int>(g))] = g;
    }
    int mismatches = 0;
    for (const auto &[name, g] : last) {
        const int found = tt.mapNameToGID(name) == g ? g : tt.mapNameToGID(libraryName(name));
        if (found != g && ++mismatches <= 5) {
            ADD_FAILURE() << "\"" << name << "\": " << found << ", FreeType " << g;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(FoFiTrueTypeCmapTest, PostNamesMatchFreeType)
{
    std::vector<std::string> paths;
    for (const std::string &path : installedSfntFonts()) {
        if (!path.ends_with(".otf")) {
            paths.push_back(path);
        }
    }
    for (const char *name : {"fontfiles/cmap-formats.ttf", "fontfiles/post-format1.ttf"}) {
        paths.push_back(testsupport::dataPath(name));
    }
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        const auto tt = FoFiTrueType::load(path.c_str(), 0);
        ASSERT_TRUE(tt);
        comparePostNamesWithFreeType(*tt, fttest::Face(fttest::toBytes(testsupport::readFile(path))));
    }
}

// Format 2.5, which neither fontTools nor the installed FreeType reads: each glyph's name is the Macintosh name at
// the glyph's index plus a signed offset.
TEST(FoFiTrueTypeCmapTest, PostFormat25Names)
{
    const Font v25 = withPost(testsupport::postTable25({0, 0, 1, 0x20, 5, -2, 100, -8}), 8);
    ASSERT_TRUE(v25.tt);
    EXPECT_EQ(v25.tt->mapNameToGID("null"), 1);
    EXPECT_EQ(v25.tt->mapNameToGID("at"), 3) << "glyph 3 + 0x20 is entry 35";
    EXPECT_EQ(v25.tt->mapNameToGID("ampersand"), 4);
    EXPECT_EQ(v25.tt->mapNameToGID("space"), 5) << "glyphs 2 and 5 both name entry 3; the later one wins";
    EXPECT_EQ(v25.tt->mapNameToGID("agrave"), 6) << "entry 106";
    EXPECT_EQ(v25.tt->mapNameToGID(".notdef"), 0) << "glyph 7 - 8 is no entry";
}

TEST(FoFiTrueTypeCmapTest, PostFormat2Names)
{
    // Glyph 5 and 9 share the string "a"; glyphs 6 to 8 use strings 0, 1, 0.
    const Font shared =
        withPost(testsupport::postTable2({0, 3, 36, 37, 38, 258, 259, 260, 259, 258}, {"a", "b", "c"}), 10);
    ASSERT_TRUE(shared.tt);
    EXPECT_EQ(shared.tt->mapNameToGID("a"), 9);
    EXPECT_EQ(shared.tt->mapNameToGID("b"), 8);
    EXPECT_EQ(shared.tt->mapNameToGID("c"), 7);
    EXPECT_EQ(shared.tt->mapNameToGID("space"), 1);
    EXPECT_EQ(shared.tt->mapNameToGID("B"), 3);
    EXPECT_EQ(shared.tt->mapNameToGID(".notdef"), 0);
    EXPECT_EQ(shared.tt->mapNameToGID("d"), 0);

    // A string running past the end of the data drops its glyph only; indices past the last string name nothing.
    std::string post = testsupport::postTable2({0, 258, 259, 260, 36}, {"first", "second"});
    post += "\x40xyz";
    const Font cut(testsupport::trueTypeFont(5, {{"post", post}}));
    ASSERT_TRUE(cut.tt);
    EXPECT_EQ(cut.tt->mapNameToGID("first"), 1);
    EXPECT_EQ(cut.tt->mapNameToGID("second"), 2);
    EXPECT_EQ(cut.tt->mapNameToGID("A"), 4);

    // The post table counts more glyphs than maxp: only maxp's glyphs are named, from strings after all indices.
    const Font more = withPost(testsupport::postTable2({258, 259, 260, 261}, {"w", "x", "y", "z"}), 2);
    ASSERT_TRUE(more.tt);
    EXPECT_EQ(more.tt->mapNameToGID("w"), 0);
    EXPECT_EQ(more.tt->mapNameToGID("x"), 1);
    EXPECT_EQ(more.tt->mapNameToGID("y"), 0);
}

// Name indices that jump between distant strings: each string is located once, not rescanned per glyph.
TEST(FoFiTrueTypeCmapTest, PostFormat2ManyJumps)
{
    // Odd glyphs use the first string, even ones the last thousand strings.
    const int n = 65535;
    const int strings = n - 258;
    std::vector<int> indices(n);
    for (int g = 0; g < n; ++g) {
        indices[static_cast<size_t>(g)] = g % 2 ? 258 : 258 + strings - 1 - g / 2 % 1000;
    }
    std::vector<std::string> names;
    for (int s = 0; s < strings; ++s) {
        names.push_back("n" + std::to_string(s));
    }
    const Font font = withPost(testsupport::postTable2(indices, names), n);
    ASSERT_TRUE(font.tt);
    EXPECT_EQ(font.tt->mapNameToGID("n0"), n - 2);
    EXPECT_EQ(font.tt->mapNameToGID("n" + std::to_string(strings - 1)), 64000);
    EXPECT_EQ(font.tt->mapNameToGID("n" + std::to_string(strings - 1000)), 63998);
}

TEST(FoFiTrueTypeCmapTest, PostVersionsWithoutNames)
{
    for (unsigned int version : {0x00030000u, 0x00040000u, 0x00025000u}) {
        const Font font = withPost(testsupport::postTableHeader(version), 3);
        ASSERT_TRUE(font.tt);
        EXPECT_EQ(font.tt->mapNameToGID("space"), 0) << std::hex << version;
    }
    const Font v1 = withPost(testsupport::postTableHeader(0x00010000), 258);
    ASSERT_TRUE(v1.tt);
    EXPECT_EQ(v1.tt->mapNameToGID("dmacron"), 257);
    EXPECT_EQ(v1.tt->mapNameToGID("dcroat"), 0);
}

} // namespace
