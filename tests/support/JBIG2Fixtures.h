#ifndef CORVANE_TESTS_SUPPORT_JBIG2FIXTURES_H
#define CORVANE_TESTS_SUPPORT_JBIG2FIXTURES_H

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace testsupport {

// A file of tests/data/filters/jbig2 (made by make_fixtures.py there).
inline std::string jbig2Data(const std::string &relative)
{
    return readFile(dataPath("filters/jbig2/" + relative));
}

// The fields of expected.txt, by fixture: "jbig2dec", "mutool", ... (a file of expected/, or "-").
inline std::map<std::string, std::map<std::string, std::string>> jbig2Manifest()
{
    std::map<std::string, std::map<std::string, std::string>> m;
    std::istringstream in(jbig2Data("expected.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string name, field;
        fields >> name;
        while (fields >> field) {
            const size_t eq = field.find('=');
            m[name][field.substr(0, eq)] = field.substr(eq + 1);
        }
    }
    return m;
}

// The fixtures the decoder reads: generic, MMR, refinement, composition, striped, adaptive-pixel, random-access,
// halftone, symbol and text data. jbig2dec (0.19, and mutool with it) cannot decode intermediate regions, garbles
// the refined page area of bitmap-refine-page-subrect and draws a blank page for the custom-table text region of
// bitmap-symbol-texthuffrefinecustom: those four are held to the picture they encode, that of `pictureOf`.
struct JBIG2Fixture
{
    const char *name;
    const char *pictureOf = nullptr;

    const char *expectedAs() const { return pictureOf ? pictureOf : name; }
};

inline const std::vector<JBIG2Fixture> &jbig2Fixtures()
{
    static const std::vector<JBIG2Fixture> fixtures = {
        {"bitmap-composite-and-xnor"},
        {"bitmap-composite-or-xor-replace"},
        {"bitmap-customat"},
        {"bitmap-halftone"},
        {"bitmap-halftone-10bpp-mmr"},
        {"bitmap-halftone-skip-grid"},
        {"bitmap-mmr"},
        {"bitmap-randomaccess"},
        {"bitmap-refine", "bitmap-mmr"},
        {"bitmap-refine-page-subrect", "bitmap-mmr"},
        {"bitmap-refine-template1-tpgron", "bitmap-mmr"},
        {"bitmap-stripe"},
        {"bitmap-symbol"},
        {"bitmap-symbol-empty"},
        {"bitmap-symbol-symbolrefineone"},
        {"bitmap-symbol-symhuff-texthuff"},
        {"bitmap-symbol-textbottomright"},
        {"bitmap-symbol-texthuffrefinecustom", "bitmap-mmr"},
        {"bitmap-symbol-textrefine"},
        {"bitmap-symbol-texttranspose"},
        {"bitmap-stripe-initially-unknown-height"},
        {"bitmap-template1"},
        {"bitmap-template2-customat"},
        {"bitmap-template3-tpgdon"},
        {"bitmap-trailing-7fff-stripped"},
    };
    return fixtures;
}

} // namespace testsupport

#endif
