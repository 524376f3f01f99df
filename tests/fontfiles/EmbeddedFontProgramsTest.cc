#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fontfiles/FoFiIdentifier.h"
#include "tests/fontfiles/FontFileKindOracle.h"
#include "tests/support/TestSupport.h"

namespace {

using fttest::kindName;

struct EmbeddedProgram
{
    std::string pdf;
    int object = 0;
    std::string key;
    std::string subtype;
    std::string pymupdfExt;
    std::string file;
};

// The Debian documentation PDFs (TeX, Texinfo and DocBook output) and the fixtures of tests/data/fontfiles, which
// carry the TrueType, CFF and OpenType programs the documentation lacks.
std::vector<std::string> pdfFiles()
{
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/doc", ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().extension() == ".pdf" && it->is_regular_file(ec)) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    for (const char *name : {"fontfiles/cairo-fonts.pdf", "fontfiles/fitz-fonts.pdf"}) {
        files.push_back(testsupport::dataPath(name));
    }
    return files;
}

// The programs as pikepdf extracts them, with PyMuPDF's font-list ext, through embedded_fonts.py.
std::vector<EmbeddedProgram> extract(const std::vector<std::string> &pdfs, const std::string &dir)
{
    std::string command = std::string(testsupport::systemPython()) + " " +
                          testsupport::dataPath("fontfiles/embedded_fonts.py") + " '" + dir + "'";
    for (const std::string &pdf : pdfs) {
        command += " '" + pdf + "'";
    }
    std::istringstream out(testsupport::runCommand(command));
    std::vector<EmbeddedProgram> programs;
    std::string tag;
    for (EmbeddedProgram p; out >> tag >> p.pdf >> p.object >> p.key >> p.subtype >> p.pymupdfExt >> p.file;) {
        if (tag == "font") {
            programs.push_back(p);
        }
    }
    return programs;
}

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
    int status = 0;
    testsupport::runCommand(std::string(testsupport::systemPython()) + " -c 'import pikepdf, fitz' 2>/dev/null",
                            &status);
    if (status != 0) {
        GTEST_SKIP() << "pikepdf or PyMuPDF is not available to " << testsupport::systemPython();
    }
    testsupport::TempDir dir;
    const std::vector<EmbeddedProgram> programs = extract(pdfFiles(), dir.path());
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
