// Real CFF programs converted to Type 1, CIDFontType 0 and Type 0 fonts and read back with FreeType (and the Type 1
// form with fontTools), glyph by glyph beside FreeType's reading of the CFF program: the cairo subsets of
// tests/data/fontfiles/cff, the CFF programs of the fixture PDFs and the 'CFF ' tables of the URW OpenType fonts.
//
// The URW fonts are a sample here; CORVANE_CFF_SWEEP=all converts all 35 (tools/cff-conversion-sweep runs that
// and prints the figures).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fontfiles/FontFileKindOracle.h"
#include "fontfiles/FoFiTrueType.h"
#include "fontfiles/FoFiType1C.h"
#include "tests/fontfiles/Type1ConversionOracle.h"
#include "tests/support/EmbeddedFontPrograms.h"
#include "tests/support/TestSupport.h"

namespace {

using fttest::ConversionFacts;

// A bare CFF program and where it came from.
struct Program
{
    std::string label;
    std::vector<unsigned char> bytes;
};

// The 'CFF ' table of an OpenType font, through the library's own OpenType reader.
std::vector<unsigned char> cffTable(const std::vector<unsigned char> &otf)
{
    const std::unique_ptr<FoFiTrueType> font = FoFiTrueType::make(std::span<const unsigned char>(otf), 0);
    if (!font || !font->getCFFBlock()) {
        return {};
    }
    const std::span<const unsigned char> block = *font->getCFFBlock();
    return std::vector<unsigned char>(block.begin(), block.end());
}

// The sample: a serif text face with its accents, the symbol font with a custom encoding of no codes, and the
// dingbats, whose glyph names are not those of the standard strings.
const char *const urwSample[] = {"NimbusRoman-Regular.otf", "StandardSymbolsPS.otf", "D050000L.otf"};

std::vector<Program> urwPrograms()
{
    const char *sweep = std::getenv("CORVANE_CFF_SWEEP");
    const bool all = sweep && std::string(sweep) == "all";
    std::vector<Program> programs;
    for (const std::string &path : testsupport::filesWithExtension("/usr/share/fonts/opentype/urw-base35", ".otf")) {
        const std::string file = std::filesystem::path(path).filename();
        if (all || std::find(std::begin(urwSample), std::end(urwSample), file) != std::end(urwSample)) {
            programs.push_back({file, cffTable(fttest::toBytes(testsupport::readFile(path)))});
        }
    }
    return programs;
}

std::vector<Program> cairoPrograms()
{
    std::vector<Program> programs;
    for (const std::string &path : testsupport::filesWithExtension(testsupport::dataPath("fontfiles/cff"), ".cff")) {
        programs.push_back({std::filesystem::path(path).filename(), fttest::toBytes(testsupport::readFile(path))});
    }
    return programs;
}

// The CFF programs of the fixture PDFs: FontFile3 streams of Type1C and CIDFontType0C, and the 'CFF ' tables of
// the OpenType ones.
std::vector<Program> embeddedPrograms()
{
    testsupport::TempDir dir;
    std::vector<Program> programs;
    for (const testsupport::EmbeddedProgram &p : testsupport::extractEmbeddedFontPrograms(
             {testsupport::dataPath("fontfiles/cairo-fonts.pdf"), testsupport::dataPath("fontfiles/fitz-fonts.pdf")},
             dir.path())) {
        std::vector<unsigned char> bytes = fttest::toBytes(testsupport::readFile(dir.path() + "/" + p.file));
        const FontFileKind kind = fttest::identifyBytes(bytes);
        if (kind == FontFileKind::OpenTypeCFF8Bit || kind == FontFileKind::OpenTypeCFFCID) {
            bytes = cffTable(bytes);
        } else if (kind != FontFileKind::CFF8Bit && kind != FontFileKind::CFFCID) {
            continue;
        }
        programs.push_back({std::filesystem::path(p.pdf).filename().string() + " object " +
                                std::to_string(p.object),
                            bytes});
    }
    return programs;
}

bool isCIDKeyed(const std::vector<unsigned char> &cff)
{
    return fttest::Face(cff).isCIDKeyed();
}

struct Totals
{
    int fonts = 0;
    ConversionFacts type1, cid, type0;
};

// All three forms of every program; the Type 1 form only of 8-bit fonts, which it is meant for.
Totals compareAllForms(const std::vector<Program> &programs)
{
    Totals totals;
    for (const Program &p : programs) {
        SCOPED_TRACE(p.label);
        EXPECT_FALSE(p.bytes.empty());
        ++totals.fonts;
        auto add = [](ConversionFacts &sum, const ConversionFacts &f) {
            sum.glyphs += f.glyphs;
            sum.different += f.different;
        };
        if (!isCIDKeyed(p.bytes)) {
            add(totals.type1, fttest::compareType1Conversion(p.bytes));
        }
        add(totals.cid, fttest::compareCIDType0Conversion(p.bytes));
        add(totals.type0, fttest::compareType0Conversion(p.bytes));
    }
    return totals;
}

void print(const char *what, const Totals &t)
{
    std::cout << what << ": " << t.fonts << " fonts; glyphs compared (different): Type 1 " << t.type1.glyphs << " ("
              << t.type1.different << "), CIDFontType 0 " << t.cid.glyphs << " (" << t.cid.different << "), Type 0 "
              << t.type0.glyphs << " (" << t.type0.different << ")\n";
}

TEST(FoFiType1CConvertOracleTest, CairoSubsetsMatchFreeType)
{
    const Totals totals = compareAllForms(cairoPrograms());
    EXPECT_EQ(totals.fonts, 12);
    EXPECT_GT(totals.type1.glyphs, 100);
    EXPECT_GT(totals.cid.glyphs, totals.type1.glyphs);
    print("cairo subsets", totals);
}

TEST(FoFiType1CConvertOracleTest, ProgramsOfTheFixturePdfsMatchFreeType)
{
    if (!testsupport::haveFontExtractionTools()) {
        GTEST_SKIP() << "pikepdf or PyMuPDF is not available to " << testsupport::systemPython();
    }
    const Totals totals = compareAllForms(embeddedPrograms());
    EXPECT_EQ(totals.fonts, 3); // Type1C, CIDFontType0C and OpenType
    print("fixture PDFs", totals);
}

TEST(FoFiType1CConvertOracleTest, UrwCffTablesMatchFreeType)
{
    const std::vector<Program> programs = urwPrograms();
    if (programs.empty()) {
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    }
    const Totals totals = compareAllForms(programs);
    EXPECT_GT(totals.type1.glyphs, 1000);
    print("URW OpenType fonts", totals);
}

// fontTools' Type 1 reader draws the Type 1 output of the cairo subsets and of the URW fonts as FreeType draws the
// source glyphs.
TEST(FoFiType1CConvertOracleTest, FontToolsReadsTheType1Output)
{
    std::vector<Program> programs;
    for (Program &p : cairoPrograms()) {
        if (!isCIDKeyed(p.bytes)) {
            programs.push_back(std::move(p));
        }
    }
    for (Program &p : urwPrograms()) {
        programs.push_back(std::move(p));
    }
    testsupport::TempDir dir;
    std::vector<std::string> paths;
    for (const Program &p : programs) {
        std::unique_ptr<FoFiType1C> font = FoFiType1C::make(std::span<const unsigned char>(p.bytes));
        ASSERT_TRUE(font) << p.label;
        paths.push_back(dir.write(p.label + ".pfa", fttest::toType1(*font)));
    }
    const std::vector<fttest::FontToolsFont> fonts = fttest::fontToolsOutlines(paths);
    if (fonts.empty()) {
        GTEST_SKIP() << "fontTools is not available to " << testsupport::systemPython();
    }
    ASSERT_EQ(fonts.size(), programs.size());
    ConversionFacts facts;
    int undrawn = 0;
    for (size_t i = 0; i < programs.size(); ++i) {
        SCOPED_TRACE(programs[i].label);
        EXPECT_TRUE(fonts[i].read);
        undrawn += fonts[i].undrawn;
        const fttest::Face source(programs[i].bytes);
        for (int gid = 0; gid < source.numGlyphs(); ++gid) {
            const std::string name = source.glyphName(static_cast<unsigned int>(gid));
            const auto it = fonts[i].glyphs.find(name);
            if (it != fonts[i].glyphs.end()) {
                fttest::compareGlyph(fttest::loadOutline(source, static_cast<unsigned int>(gid)), it->second,
                                     "glyph " + name, &facts);
            }
        }
    }
    EXPECT_GT(facts.glyphs, 1000);
    std::cout << programs.size() << " Type 1 outputs: fontTools drew " << facts.glyphs << " glyphs ("
              << facts.different << " different), " << undrawn << " not drawn\n";
}

} // namespace
