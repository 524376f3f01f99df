/*
 * Collects PDF files and has a Python script extract the font programs embedded in them. The
 * script writes the programs into a folder and prints one record for each, which is parsed here
 * into EmbeddedProgram values.
 */
#include "tests/support/EmbeddedFontPrograms.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tests/support/TestSupport.h"

namespace testsupport {

std::vector<std::string> embeddedFontPdfFiles()
{
    std::vector<std::string> files;
    std::error_code ec;
    // The error_code forms throw nothing: a missing folder or a failed step ends the walk, and the
    // fixtures are still added.
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/doc", ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().extension() == ".pdf" && it->is_regular_file(ec)) {
            files.push_back(it->path());
        }
    }
    // Directory order is unspecified, so sorting makes the list repeatable.
    std::sort(files.begin(), files.end());
    for (const char *name : {"fontfiles/cairo-fonts.pdf", "fontfiles/fitz-fonts.pdf"}) {
        files.push_back(dataPath(name));
    }
    return files;
}

std::vector<EmbeddedProgram> extractEmbeddedFontPrograms(const std::vector<std::string> &pdfs, const std::string &dir)
{
    std::string command =
        std::string(systemPython()) + " " + dataPath("fontfiles/embedded_fonts.py") + " '" + dir + "'";
    for (const std::string &pdf : pdfs) {
        command += " '" + pdf + "'";
    }
    std::istringstream out(runCommand(command));
    std::vector<EmbeddedProgram> programs;
    std::string tag;
    // Fields are split at blanks, and reading stops at the first record that lacks one.
    for (EmbeddedProgram p; out >> tag >> p.pdf >> p.object >> p.key >> p.subtype >> p.pymupdfExt >> p.file;) {
        if (tag == "font") {
            programs.push_back(p);
        }
    }
    return programs;
}

bool haveFontExtractionTools()
{
    return havePythonModules("pikepdf, fitz");
}

} // namespace testsupport
