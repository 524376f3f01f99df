#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fontfiles/FoFiIdentifier.h"
#include "tests/fontfiles/FontFileKindOracle.h"
#include "tests/support/EmbeddedFontPrograms.h"
#include "tests/support/TestSupport.h"

namespace {

using fttest::kindName;

using testsupport::EmbeddedProgram;

// The kinds each ext of PyMuPDF's font list allows: it names the family from the FontFile key and subtype.
const std::map<std::string, std::set<FontFileKind>> kindsOfExt = {
    {"pfa", {FontFileKind::Type1PFA, FontFileKind::Type1PFB}},
    {"ttf", {FontFileKind::TrueType, FontFileKind::TrueTypeCollection}},
    {"cff", {FontFileKind::CFF8Bit}},
    {"cid", {FontFileKind::CFFCID}},
    {"otf", {FontFileKind::OpenTypeCFF8Bit, FontFileKind::OpenTypeCFFCID}},
};

// Every embedded program is identified as FreeType's view implies and as PyMuPDF's font list names it; every
// Type 1 program gives the name and encoding FreeType reads.
TEST(EmbeddedFontProgramsTest, RealPdfsMatchFreeTypeAndPyMuPDF)
{
    if (!testsupport::haveFontExtractionTools()) {
        GTEST_SKIP() << "pikepdf or PyMuPDF is not available to " << testsupport::systemPython();
    }
    testsupport::TempDir dir;
    const std::vector<EmbeddedProgram> programs =
        testsupport::extractEmbeddedFontPrograms(testsupport::embeddedFontPdfFiles(), dir.path());
    ASSERT_GE(programs.size(), 11U); // the fixtures' alone
    std::map<std::string, int> counts;
    int type1 = 0, listed = 0;
    for (const EmbeddedProgram &p : programs) {
        SCOPED_TRACE(p.pdf + " object " + std::to_string(p.object) + " " + p.key + " " + p.subtype);
        const std::vector<unsigned char> bytes = fttest::toBytes(testsupport::readFile(dir.path() + "/" + p.file));
        const FontFileKind kind = fttest::identifyBytes(bytes);
        EXPECT_STREQ(kindName(kind), kindName(fttest::freeTypeKind(bytes)));
        ++counts[kindName(kind)];
        if (auto allowed = kindsOfExt.find(p.pymupdfExt); allowed != kindsOfExt.end()) {
            EXPECT_TRUE(allowed->second.count(kind)) << "PyMuPDF lists it as " << p.pymupdfExt;
            ++listed;
        }
        if (kind == FontFileKind::Type1PFA || kind == FontFileKind::Type1PFB) {
            fttest::compareType1(bytes);
            ++type1;
        }
    }
    std::cout << programs.size() << " embedded programs (" << listed << " in PyMuPDF's font lists, " << type1
              << " Type 1 compared):";
    for (const auto &[kind, n] : counts) {
        std::cout << " " << kind << " " << n;
    }
    std::cout << "\n";
}

} // namespace
