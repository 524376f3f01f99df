#ifndef CORVANE_TESTS_SUPPORT_EMBEDDEDFONTPROGRAMS_H
#define CORVANE_TESTS_SUPPORT_EMBEDDEDFONTPROGRAMS_H

#include <string>
#include <vector>

namespace testsupport {

// One font program embedded in a PDF file, as tests/data/fontfiles/embedded_fonts.py extracts it.
struct EmbeddedProgram
{
    std::string pdf;
    int object = 0;
    std::string key;        // FontFile, FontFile2 or FontFile3
    std::string subtype;    // the stream's Subtype, "-" for none
    std::string pymupdfExt; // what PyMuPDF's font list says of the font, "-" when no page lists it
    std::string file;       // the decoded program, relative to the extraction folder
};

// The Debian documentation PDFs (TeX, Texinfo and DocBook output) and the fixtures of tests/data/fontfiles, which
// carry the TrueType, CFF and OpenType programs the documentation lacks.
std::vector<std::string> embeddedFontPdfFiles();

// The programs of those files, written into `dir` by pikepdf through embedded_fonts.py.
std::vector<EmbeddedProgram> extractEmbeddedFontPrograms(const std::vector<std::string> &pdfs, const std::string &dir);

// Whether the system Python has pikepdf and PyMuPDF, which the extraction needs.
bool haveFontExtractionTools();

} // namespace testsupport

#endif
