// Real CFF programs read as FreeType reads them: the 'CFF ' tables of the URW OpenType fonts and the subsets that
// cairo writes into PDF files (tests/data/fontfiles/make_cff_fixtures.py).
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fontfiles/FoFiType1C.h"
#include "tests/fontfiles/CFFOracle.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(FoFiType1COracleTest, UrwOpenTypeCffTablesMatchFreeType)
{
    const std::vector<std::string> fonts = testsupport::filesWithExtension("/usr/share/fonts/opentype/urw-base35", ".otf");
    if (fonts.empty()) {
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    }
    EXPECT_EQ(fonts.size(), 35U);
    int glyphs = 0, codes = 0;
    for (const std::string &path : fonts) {
        SCOPED_TRACE(path);
        const std::vector<unsigned char> cff =
            fttest::Face(fttest::toBytes(testsupport::readFile(path))).sfntTable("CFF ");
        ASSERT_FALSE(cff.empty());
        const fttest::CFFFacts facts = fttest::compareCFF(cff);
        EXPECT_TRUE(facts.parsed);
        EXPECT_FALSE(facts.cidKeyed);
        glyphs += facts.glyphs;
        // StandardSymbolsPS has a custom encoding of no codes: its cmap does the work.
        codes += facts.encodedCodes;
    }
    EXPECT_GT(codes, 30 * 100);
    std::cout << fonts.size() << " URW CFF tables, " << glyphs << " glyphs and " << codes << " codes compared\n";
}

TEST(FoFiType1COracleTest, CairoSubsetsMatchFreeType)
{
    const std::vector<std::string> files = testsupport::filesWithExtension(testsupport::dataPath("fontfiles/cff"), ".cff");
    int cid = 0, simple = 0;
    for (const std::string &path : files) {
        SCOPED_TRACE(path);
        const std::vector<unsigned char> bytes = fttest::toBytes(testsupport::readFile(path));
        const fttest::CFFFacts facts = fttest::compareCFF(bytes);
        const bool cidFile = path.find("CIDFontType0C") != std::string::npos;
        EXPECT_EQ(facts.cidKeyed, cidFile);
        (cidFile ? cid : simple) += facts.parsed;
        // The same program read from the file.
        const std::unique_ptr<FoFiType1C> loaded = FoFiType1C::load(path.c_str());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(std::string(loaded->getName()),
                  fttest::Face(std::vector<unsigned char>(bytes.begin(), bytes.end())).postscriptName());
    }
    EXPECT_EQ(simple, 7);
    EXPECT_EQ(cid, 5);
}

} // namespace
