#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/CharCodeToUnicode.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/TestSupport.h"

// The ToUnicode CMaps of real files (the Debian documentation PDFs, cairo, reportlab and PyMuPDF output) against
// the Unicode that PyMuPDF's text extraction gives each of their codes. tests/data/fonts/make_tounicode_fixtures.py
// extracted the CMaps and made the expected values.
namespace {

struct Font
{
    std::string id;
    std::string source;
    std::string name;
};

std::vector<Font> fonts()
{
    std::ifstream in(testsupport::dataPath("fonts/tounicode/index.txt"));
    std::vector<Font> list;
    int width = 0;
    for (Font f; in >> f.id >> width >> f.source && std::getline(in, f.name);) {
        list.push_back(f);
    }
    return list;
}

std::string hexValues(const Unicode *u, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) {
        char buf[16];
        std::snprintf(buf, sizeof(buf), i ? " %04x" : "%04x", u[i]);
        out += buf;
    }
    return n ? out : "-";
}

TEST(ToUnicodeOracle, CodesMapToWhatPyMuPDFExtracts)
{
    const std::vector<Font> list = fonts();
    ASSERT_GE(list.size(), 50u);
    size_t codes = 0, strings = 0, astral = 0, nulls = 0;
    for (const Font &font : list) {
        testsupport::ErrorCapture errors;
        const std::string base = testsupport::dataPath("fonts/tounicode/" + font.id);
        std::unique_ptr<CharCodeToUnicode> ctu =
            CharCodeToUnicode::createFromCMapString(testsupport::readFile(base + ".cmap"), 16);
        ASSERT_TRUE(ctu) << font.source << " " << font.name;
        EXPECT_TRUE(errors.messages().empty()) << font.source << " " << font.name << ": " << errors.messages()[0];
        std::ifstream expected(base + ".expected");
        std::string line;
        while (std::getline(expected, line)) {
            std::istringstream fields(line);
            std::string code, values, value;
            fields >> code;
            while (fields >> value) {
                values += (values.empty() ? "" : " ") + value;
            }
            const Unicode *u = nullptr;
            Unicode scratch = 0;
            const int n = ctu->mapToUnicode(static_cast<CharCode>(std::stoul(code, nullptr, 16)), &u, &scratch);
            // reportlab maps its code 0 to U+0000, which marks an unmapped code here; PyMuPDF extracts U+FFFD.
            if (n == 0 && values == "fffd") {
                ++nulls;
                continue;
            }
            EXPECT_EQ(hexValues(u, n), values) << font.source << " " << font.name << " code " << code;
            ++codes;
            strings += n > 1 ? 1 : 0;
            astral += n > 0 && u[0] > 0xffff ? 1 : 0;
        }
    }
    EXPECT_GT(codes, 5000u);
    EXPECT_GT(strings, 100u);
    EXPECT_GT(astral, 0u);
    EXPECT_EQ(nulls, 1u);
}

} // namespace
