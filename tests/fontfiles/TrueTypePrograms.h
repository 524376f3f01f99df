#ifndef CORVANE_TESTS_FONTFILES_TRUETYPEPROGRAMS_H
#define CORVANE_TESTS_FONTFILES_TRUETYPEPROGRAMS_H

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/fontfiles/FontFileKindOracle.h"
#include "tests/support/EmbeddedFontPrograms.h"
#include "tests/support/SfntBuilder.h"
#include "tests/support/TestSupport.h"

// The TrueType programs the conversion tests draw on: system fonts, the programs embedded in the fixture PDFs and
// in the Debian reference, and fonts built with every loca form.
namespace tttest {

struct Program
{
    std::string label;
    std::string bytes;
};

// Whether CORVANE_TRUETYPE_SWEEP asks for every font rather than the sample.
inline bool sweepAll()
{
    const char *sweep = std::getenv("CORVANE_TRUETYPE_SWEEP");
    return sweep && std::string(sweep) == "all";
}

// The DejaVu and IPA Gothic fonts; of them only the files named in `sample` unless the sweep asks for all.
inline std::vector<Program> systemFonts(const std::set<std::string> &sample)
{
    std::vector<Program> programs;
    for (const char *dir : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/opentype/ipafont-gothic"}) {
        for (const std::string &path : testsupport::filesWithExtension(dir, ".ttf")) {
            const std::string file = std::filesystem::path(path).filename();
            if (sweepAll() || sample.count(file)) {
                programs.push_back({file, testsupport::readFile(path)});
            }
        }
    }
    return programs;
}

inline const char *debianReference()
{
    return "/usr/share/debian-reference/debian-reference.en.pdf";
}

// The fixture PDFs of tests/data/fonts and tests/data/fontfiles.
inline std::vector<std::string> fixturePdfs()
{
    std::vector<std::string> pdfs;
    for (const char *dir : {"fonts", "fontfiles"}) {
        for (const std::string &pdf : testsupport::filesWithExtension(testsupport::dataPath(dir), ".pdf")) {
            pdfs.push_back(pdf);
        }
    }
    return pdfs;
}

// The TrueType programs of the files (extracted by pikepdf), each once, in the order found.
inline std::vector<Program> embeddedPrograms(const std::vector<std::string> &pdfs)
{
    testsupport::TempDir dir;
    std::vector<Program> programs;
    std::set<std::string> seen;
    for (const testsupport::EmbeddedProgram &p : testsupport::extractEmbeddedFontPrograms(pdfs, dir.path())) {
        std::string bytes = testsupport::readFile(dir.path() + "/" + p.file);
        if (seen.insert(p.file).second && fttest::identifyBytes(fttest::toBytes(bytes)) == FontFileKind::TrueType) {
            programs.push_back({p.file, std::move(bytes)});
        }
    }
    return programs;
}

// A glyph of its own shape, large enough to see at text sizes: a square placed and sized by the glyph index
// (distinct up to 6300 glyphs), with a triangle cut out of it for odd ones.
inline std::string distinctGlyph(int i)
{
    const int x = 10 * (i % 30), y = 10 * (i / 30 % 30), s = 300 + 20 * (i % 7);
    std::vector<testsupport::GlyphContour> contours = {{{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}}};
    if (i % 2) {
        contours.push_back({{x + 50, y + 50}, {x + s - 50, y + 50}, {x + 50, y + s - 50}});
    }
    return testsupport::simpleGlyph(contours);
}

inline std::vector<std::string> distinctGlyphs(int n)
{
    std::vector<std::string> glyphs;
    for (int i = 0; i < n; ++i) {
        glyphs.push_back(i % 5 == 3 ? std::string() : distinctGlyph(i));
    }
    return glyphs;
}

inline const testsupport::SfntTable latinCmap = {
    "cmap",
    testsupport::cmapTable({{3, 1, testsupport::cmapFormat4({{0x20, 0x7e, -0x1f, {}}, {0xffff, 0xffff, 1, {}}})}})};

// Fonts with every loca form: short, long, a format that is neither, data out of glyph order, and short offsets
// that four-byte alignment pushes past their reach.
inline std::vector<Program> builtFonts()
{
    const std::vector<std::string> glyphs = distinctGlyphs(120);
    // Empty glyphs lie at the end of glyf: one placed before another glyph would share its offset, which a reader
    // going by loca order takes as the start of its data.
    std::vector<int> shuffled;
    for (int i = 0; i < 120; ++i) {
        shuffled.push_back((i * 37) % 120);
    }
    std::stable_partition(shuffled.begin(), shuffled.end(), [&](int g) { return !glyphs[g].empty(); });
    return {
        {"loca format 0", testsupport::glyphFont(glyphs, 0, {}, {latinCmap})},
        {"loca format 1", testsupport::glyphFont(glyphs, 1, {}, {latinCmap})},
        {"loca format 2", testsupport::glyphFont(glyphs, 2)},
        {"loca out of order", testsupport::glyphFont(glyphs, 1, shuffled, {latinCmap})},
        {"short loca out of order", testsupport::glyphFont(glyphs, 0, shuffled)},
        {"short loca outgrown", testsupport::glyphFont(distinctGlyphs(3800), 0)},
    };
}

} // namespace tttest

#endif
