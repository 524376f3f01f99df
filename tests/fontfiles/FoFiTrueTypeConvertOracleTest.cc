// Real TrueType programs converted to Type 42, CIDFontType 2 and Type 0 fonts and read back: the sfnts array
// joined into a font that FreeType and fontTools load, glyph for glyph beside FreeType's reading of the source;
// the Type 42 font through FreeType's Type 42 driver; the CIDMap and the Type 0 descendants against the map.
// The programs: DejaVu and IPA Gothic from the system, the TrueType programs embedded in the fixture PDFs and in
// the Debian reference (CID fonts without cmap), and fonts built here with every loca form.
//
// DejaVu Sans and IPA Gothic are a sample here; CORVANE_TRUETYPE_SWEEP=all converts every DejaVu and IPA font
// (tools/truetype-conversion-sweep runs that and prints the figures).
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fontfiles/FoFiTrueType.h"
#include "tests/fontfiles/SfntsReader.h"
#include "tests/fontfiles/TrueTypePrograms.h"
#include "tests/fontfiles/Type1ConversionOracle.h"
#include "tests/support/SfntBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

using tttest::Program;

std::span<const unsigned char> span(const std::string &s)
{
    return {reinterpret_cast<const unsigned char *>(s.data()), s.size()};
}

std::vector<Program> systemFonts()
{
    return tttest::systemFonts({"DejaVuSans.ttf", "ipag.ttf"});
}

// The TrueType programs of the fixture PDFs and of the Debian reference.
std::vector<Program> embeddedPrograms()
{
    std::vector<std::string> pdfs = tttest::fixturePdfs();
    if (std::filesystem::exists(tttest::debianReference())) {
        pdfs.push_back(tttest::debianReference());
    }
    return tttest::embeddedPrograms(pdfs);
}

using tttest::builtFonts;

// The CIDFontType 2 program of a font, with the identity map.
std::string cidType2(const FoFiTrueType &font, const std::vector<int> &cidMap = {})
{
    std::string out;
    font.convertToCIDType2("CIDFont", cidMap, false, &sfntstest::appendToString, &out);
    return out;
}

struct Facts
{
    int fonts = 0;
    int glyphs = 0;
    int different = 0;
};

// The font the sfnts array of the source's CIDFontType 2 program holds.
std::string sfntsFontOf(const Program &p)
{
    const std::unique_ptr<FoFiTrueType> font = FoFiTrueType::make(span(p.bytes), 0);
    EXPECT_TRUE(font) << p.label;
    return font ? sfntstest::sfntsFont(cidType2(*font)) : std::string();
}

// The sfnts font of the source's CIDFontType 2 program: well formed, and FreeType reads every glyph as it reads
// the source's.
void checkSfnts(const Program &p, Facts *facts)
{
    SCOPED_TRACE(p.label);
    const std::string joined = sfntsFontOf(p);
    ASSERT_FALSE(joined.empty());
    const sfntstest::Directory dir = sfntstest::readDirectory(joined);
    EXPECT_EQ(sfntstest::badChecksums(dir), std::vector<std::string>());
    EXPECT_EQ(sfntstest::wordSum(joined), 0xB1B0AFBAu);
    const fttest::Face source(fttest::toBytes(p.bytes)), converted(fttest::toBytes(joined));
    EXPECT_TRUE(source.ok());
    EXPECT_TRUE(converted.ok()) << "FreeType cannot load the sfnts font";
    if (!source.ok() || !converted.ok()) {
        return;
    }
    EXPECT_EQ(converted.numGlyphs(), source.numGlyphs());
    ++facts->fonts;
    fttest::ConversionFacts glyphs;
    for (long gid = 0; gid < source.numGlyphs(); ++gid) {
        const unsigned int g = static_cast<unsigned int>(gid);
        fttest::GlyphOutline want = fttest::loadOutline(source, g), got = fttest::loadOutline(converted, g);
        // An empty glyph is no outline to FreeType; the converted one must be empty too.
        if (!want.loaded && want.contours.empty()) {
            ++glyphs.glyphs;
            if (got.loaded && !got.contours.empty()) {
                ++glyphs.different;
                ADD_FAILURE() << "glyph " << gid << " has an outline only after conversion";
            }
            continue;
        }
        fttest::compareGlyph(want, got, "glyph " + std::to_string(gid), &glyphs);
    }
    facts->glyphs += glyphs.glyphs;
    facts->different += glyphs.different;
}

void print(const char *what, const Facts &f)
{
    std::cout << what << ": " << f.fonts << " sfnts fonts, " << f.glyphs << " glyphs compared with FreeType, "
              << f.different << " different\n";
}

TEST(FoFiTrueTypeConvertOracleTest, SfntsOfBuiltFontsMatchFreeType)
{
    Facts facts;
    for (const Program &p : builtFonts()) {
        checkSfnts(p, &facts);
    }
    EXPECT_EQ(facts.fonts, 6);
    print("built fonts", facts);
}

TEST(FoFiTrueTypeConvertOracleTest, SfntsOfSystemFontsMatchFreeType)
{
    const std::vector<Program> programs = systemFonts();
    if (programs.empty()) {
        GTEST_SKIP() << "neither DejaVu nor IPA Gothic is installed";
    }
    Facts facts;
    for (const Program &p : programs) {
        checkSfnts(p, &facts);
    }
    EXPECT_GT(facts.glyphs, 5000);
    print("system fonts", facts);
}

TEST(FoFiTrueTypeConvertOracleTest, SfntsOfEmbeddedProgramsMatchFreeType)
{
    if (!testsupport::haveFontExtractionTools()) {
        GTEST_SKIP() << "pikepdf or PyMuPDF is not available to " << testsupport::systemPython();
    }
    const std::vector<Program> programs = embeddedPrograms();
    Facts facts;
    int withoutCmap = 0;
    for (const Program &p : programs) {
        checkSfnts(p, &facts);
        const std::unique_ptr<FoFiTrueType> font = FoFiTrueType::make(span(p.bytes), 0);
        withoutCmap += font && font->getNumCmaps() == 0;
    }
    EXPECT_GE(facts.fonts, 20);
    EXPECT_GE(withoutCmap, 10); // the CID fonts of the Debian reference among them
    print("embedded programs", facts);
}

// fontTools reads the joined fonts with every glyph, finds their checksums and sums right, and, where it can read
// the source, the same glyphs and metrics (tests/data/fontfiles/sfnt_check.py).
TEST(FoFiTrueTypeConvertOracleTest, FontToolsReadsTheSfntsFonts)
{
    std::vector<Program> programs = builtFonts();
    for (Program &p : systemFonts()) {
        programs.push_back(std::move(p));
    }
    if (testsupport::haveFontExtractionTools()) {
        for (Program &p : embeddedPrograms()) {
            programs.push_back(std::move(p));
        }
    }
    int status = 0;
    testsupport::runCommand(std::string(testsupport::systemPython()) + " -c 'import fontTools' 2>/dev/null", &status);
    if (status != 0) {
        GTEST_SKIP() << "fontTools is not available to " << testsupport::systemPython();
    }
    testsupport::TempDir dir;
    std::string command =
        std::string(testsupport::systemPython()) + " " + testsupport::dataPath("fontfiles/sfnt_check.py");
    for (size_t i = 0; i < programs.size(); ++i) {
        const std::string name = std::to_string(i);
        command += " '" + dir.write(name + ".src", programs[i].bytes) + "' '" +
                   dir.write(name + ".ttf", sfntsFontOf(programs[i])) + "'";
    }
    // fontTools logs its doubts about the fixtures' dates and metrics on standard error.
    std::istringstream out(testsupport::runCommand(command + " 2>/dev/null"));
    size_t lines = 0;
    int glyphs = 0, compared = 0, different = 0;
    for (std::string line; std::getline(out, line); ++lines) {
        std::istringstream words(line);
        std::string tag, path, key, checksums, sum;
        int n = 0, c = 0, d = 0;
        words >> tag >> path;
        const std::string label = lines < programs.size() ? programs[lines].label : "?";
        ASSERT_EQ(tag, "font") << label << ": " << line;
        words >> key >> checksums >> key >> sum >> key >> n >> key >> c >> key >> d;
        EXPECT_EQ(checksums, "ok") << label;
        EXPECT_EQ(sum, "b1b0afba") << label;
        EXPECT_EQ(d, 0) << label;
        glyphs += n;
        compared += c;
        different += d;
    }
    EXPECT_EQ(lines, programs.size());
    EXPECT_GT(compared, 5000);
    std::cout << lines << " sfnts fonts read by fontTools: " << glyphs << " glyphs, " << compared
              << " compared with the source, " << different << " different\n";
}

// The code-to-glyph map of a simple font over the font's Unicode or symbol cmap, as the font layer makes it.
std::vector<int> codeToGIDOf(const FoFiTrueType &font)
{
    std::vector<int> map(256, 0);
    int cmap = font.findCmap(3, 1);
    unsigned int base = 0;
    if (cmap < 0 && (cmap = font.findCmap(3, 0)) >= 0) {
        base = 0xf000;
    }
    if (cmap < 0) {
        cmap = 0;
    }
    for (unsigned int code = 0; code < 256; ++code) {
        map[code] = font.mapCodeToGID(cmap, base + code);
    }
    return map;
}

struct Type42Facts
{
    int fonts = 0;
    int codes = 0;
};

// FreeType's Type 42 driver loads the Type 42 program, and every code the map gives a glyph reaches, through
// Encoding and CharStrings, that glyph of the source. Named by the source's own glyph names when `names` is set.
void checkType42(const Program &p, bool names, Type42Facts *facts)
{
    SCOPED_TRACE(p.label + (names ? ", named" : ", unnamed"));
    const std::unique_ptr<FoFiTrueType> font = FoFiTrueType::make(span(p.bytes), 0);
    ASSERT_TRUE(font);
    const std::vector<int> map = codeToGIDOf(*font);
    const fttest::Face source(fttest::toBytes(p.bytes));
    std::vector<std::string> glyphNames(256);
    std::array<const char *, 256> encoding{};
    for (size_t code = 0; names && code < 256; ++code) {
        glyphNames[code] = map[code] > 0 ? source.glyphName(static_cast<unsigned int>(map[code])) : "";
        encoding[code] = glyphNames[code].empty() ? nullptr : glyphNames[code].c_str();
    }
    std::string ps;
    font->convertToType42("T42Font", names ? encoding.data() : nullptr, map, &sfntstest::appendToString, &ps);
    const fttest::Face t42(fttest::toBytes(ps));
    ASSERT_TRUE(t42.ok()) << "FreeType cannot load the Type 42 program";
    EXPECT_EQ(t42.format(), "Type 42");
    EXPECT_EQ(t42.postscriptName(), "T42Font");
    ASSERT_EQ(t42.selectCharmap({FT_ENCODING_ADOBE_CUSTOM}), FT_ENCODING_ADOBE_CUSTOM);
    ++facts->fonts;
    for (int code = 0; code < 256; ++code) {
        const int g = map[static_cast<size_t>(code)];
        const unsigned int index = t42.charIndex(static_cast<unsigned long>(code));
        const bool named =
            !names || (encoding[static_cast<size_t>(code)] && glyphNames[static_cast<size_t>(code)] != ".notdef");
        if (g < 1 || g >= font->getNumGlyphs() || !named) {
            EXPECT_EQ(index, 0u) << "code " << code;
            continue;
        }
        ++facts->codes;
        // A name shared by several codes reaches the glyph of the lowest.
        int wanted = g;
        for (int other = 0; names && other < code; ++other) {
            const int h = map[static_cast<size_t>(other)];
            if (encoding[static_cast<size_t>(other)] && h > 0 && h < font->getNumGlyphs() &&
                glyphNames[static_cast<size_t>(other)] == glyphNames[static_cast<size_t>(code)]) {
                wanted = h;
                break;
            }
        }
        std::string why;
        const fttest::GlyphOutline want = fttest::loadOutline(source, static_cast<unsigned int>(wanted));
        const fttest::GlyphOutline got = fttest::loadOutline(t42, index);
        EXPECT_TRUE(got.loaded || want.contours.empty()) << "code " << code;
        EXPECT_TRUE(fttest::sameOutline(want, got, 0, &why)) << "code " << code << ": " << why;
    }
}

TEST(FoFiTrueTypeConvertOracleTest, Type42CodesReachTheirGlyphs)
{
    std::vector<Program> programs = {builtFonts()[1], builtFonts()[3]};
    for (Program &p : systemFonts()) {
        programs.push_back(std::move(p));
    }
    if (testsupport::haveFontExtractionTools()) {
        for (Program &p : embeddedPrograms()) {
            const std::unique_ptr<FoFiTrueType> font = FoFiTrueType::make(span(p.bytes), 0);
            if (font && font->getNumCmaps() > 0) {
                programs.push_back(std::move(p));
            }
        }
    }
    Type42Facts facts;
    for (const Program &p : programs) {
        checkType42(p, false, &facts);
        if (fttest::Face(fttest::toBytes(p.bytes)).hasGlyphNames()) {
            checkType42(p, true, &facts);
        }
    }
    EXPECT_GT(facts.codes, 1000);
    std::cout << facts.fonts << " Type 42 programs read by FreeType, " << facts.codes << " codes reach their glyphs\n";
}

// A map that moves every CID: glyph (7 × CID) modulo the glyph count, for 40 CIDs more than the font has glyphs.
std::vector<int> scrambledMap(int glyphs)
{
    std::vector<int> map(static_cast<size_t>(glyphs) + 40);
    for (size_t cid = 0; cid < map.size(); ++cid) {
        map[cid] = static_cast<int>((7 * cid) % static_cast<size_t>(std::max(glyphs, 1)));
    }
    return map;
}

// The glyph of each CID of a CIDMap of hex strings.
std::vector<int> parseCIDMap(const std::string &ps)
{
    const size_t start = ps.find("/CIDMap ");
    const size_t end = ps.find("def\n", start);
    std::vector<int> map;
    std::string digits;
    for (size_t i = start + 8; i < end; ++i) {
        if (std::isxdigit(static_cast<unsigned char>(ps[i]))) {
            digits += ps[i];
        }
    }
    for (size_t i = 0; i + 4 <= digits.size(); i += 4) {
        map.push_back(std::stoi(digits.substr(i, 4), nullptr, 16));
    }
    return map;
}

// The glyph of each CID through the Type 0 font's descendants: descendant d's code k is CID 256 d + k.
std::vector<int> parseType0(const std::string &ps, const std::string &name)
{
    std::vector<int> map;
    std::istringstream in(ps);
    int descendant = -1;
    for (std::string line; std::getline(in, line);) {
        char suffix[3];
        unsigned int d = 0, k = 0;
        int g = 0;
        if (line.rfind("/FontName /" + name + "_", 0) == 0 &&
            std::sscanf(line.c_str() + 12 + name.size(), "%2[0-9a-f] def", suffix) == 1) {
            descendant = static_cast<int>(std::strtoul(suffix, nullptr, 16));
        } else if (descendant >= 0 && std::sscanf(line.c_str(), "/c%2x %d def", &k, &g) == 2) {
            d = static_cast<unsigned int>(descendant);
            const size_t cid = 256 * d + k;
            if (cid >= map.size()) {
                map.resize(cid + 1, -1);
            }
            map[cid] = g;
        }
    }
    return map;
}

// The CIDMap of the CIDFontType 2 program and the descendants of the Type 0 program give each CID the glyph of
// the map, and the Type 0 font's shared sfnts array holds the same font as the CIDFontType 2 program's.
TEST(FoFiTrueTypeConvertOracleTest, CIDMapsAndType0DescendantsFollowTheMap)
{
    std::vector<Program> programs = builtFonts();
    for (Program &p : systemFonts()) {
        programs.push_back(std::move(p));
    }
    int cids = 0;
    for (const Program &p : programs) {
        SCOPED_TRACE(p.label);
        const std::unique_ptr<FoFiTrueType> font = FoFiTrueType::make(span(p.bytes), 0);
        ASSERT_TRUE(font);
        for (const std::vector<int> &map : {scrambledMap(font->getNumGlyphs()), std::vector<int>()}) {
            const std::string cid = cidType2(*font, map);
            std::string type0;
            int maxValidGlyph = -2;
            font->convertToType0("T0", map, false, &maxValidGlyph, &sfntstest::appendToString, &type0);
            EXPECT_EQ(sfntstest::sfntsFont(type0, "/T0_sfnts"), sfntstest::sfntsFont(cid));
            const std::vector<int> descendants = parseType0(type0, "T0");
            EXPECT_EQ(static_cast<int>(descendants.size()), maxValidGlyph + 1);
            if (map.empty()) {
                for (size_t c = 0; c < descendants.size(); ++c) {
                    ASSERT_EQ(descendants[c], static_cast<int>(c));
                }
                continue;
            }
            EXPECT_EQ(parseCIDMap(cid), map);
            EXPECT_EQ(descendants, map);
            cids += static_cast<int>(map.size());
        }
    }
    EXPECT_GT(cids, 5000);
}

} // namespace
