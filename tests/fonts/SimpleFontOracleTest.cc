// The simple fonts of real files (the Debian documentation PDFs, reportlab and cairo output) against the Unicode
// and the advance that PyMuPDF's text extraction gives each code they show. tests/data/fonts/
// make_simplefont_fixtures.py found the codes with pikepdf's content-stream parser and probed PyMuPDF for them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/PDFDoc.h"
#include "fonts/GlobalParams.h"
#include "fonts/Gfx8BitFont.h"
#include "objects/XRef.h"
#include "tests/fonts/FontOracleFixtures.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/TestSupport.h"

namespace {

struct ExpectedCode
{
    CharCode code;
    std::string unicode; // "0066+0069", "-" for none
    // Advance as a fraction of the font size: 0.556 stands for 556 thousandths.
    double width;
};

// One font of the fixture: the document and object it is fetched from, the type it must be built
// as, and the codes to check in it. The name serves only to label failures.
struct ExpectedFont
{
    std::string source;
    Ref ref;
    GfxFontType type;
    std::string name;
    std::vector<ExpectedCode> codes;
};

std::vector<ExpectedFont> readExpected()
{
    std::vector<ExpectedFont> fonts;
    for (const fonttest::FixtureFont &fixture : fonttest::readFontFixture("fonts/simplefonts.txt")) {
        // The type is stored as a number and cast straight to GfxFontType, so renumbering that
        // enum would invalidate the fixture. A header with too few fields throws from at().
        ExpectedFont font{fixture.source(),
                          fixture.ref(),
                          static_cast<GfxFontType>(std::stoi(fixture.header.at(3))),
                          fixture.header.at(4),
                          {}};
        for (const std::vector<std::string> &row : fixture.rows) {
            // A row holds the code in hexadecimal, the Unicode as text and the width in decimal.
            font.codes.push_back(
                {static_cast<CharCode>(std::stoul(row.at(0), nullptr, 16)), row.at(1), std::stod(row.at(2))});
        }
        fonts.push_back(std::move(font));
    }
    return fonts;
}

std::string ourUnicode(const Unicode *u, int n)
{
    return fonttest::formatUnicode(u, n, '+');
}

// Why the Unicode of a code differs from PyMuPDF's: "" when it agrees, else the class of the difference,
// "unexplained" for none of the known ones.
std::string unicodeDisagreement(const Gfx8BitFont &font, const ExpectedCode &expected, const Unicode *u, int n)
{
    const std::string unicode = ourUnicode(u, n);
    // PyMuPDF extracts U+FFFD for a code it cannot map; the code has no Unicode here.
    if (unicode == expected.unicode || (unicode == "-" && expected.unicode == "fffd")) {
        return "";
    }
    // The classes below are tried in order and the first match wins, so a ZapfDingbats code that
    // stands for itself under an unknown glyph name is counted here and not as a ZapfDingbats
    // difference.
    const char *glyph = font.getEncoding()[expected.code];
    char self[16];
    // Four hex digits, the form of the fixture values, so code 0x41 becomes "0041" and can be
    // compared as text.
    std::snprintf(self, sizeof self, "%04x", expected.code);
    if (glyph && unicode == self && globalParams->mapNameToUnicodeText(glyph) == 0) {
        if (expected.unicode == "fffd" || expected.unicode == "-") {
            return "glyph name unknown to the Adobe Glyph List: the code stands for itself, PyMuPDF gives none";
        }
        return "TeX glyph name beyond the Adobe Glyph List that PyMuPDF knows: the code stands for itself";
    }
    // Only the end of the name is compared, so a subset prefix such as "ABCDEF+" does not matter.
    if (font.getName() && font.getName()->ends_with("ZapfDingbats")) {
        return "ZapfDingbats glyph name: the Adobe ZapfDingbats list here, another value in PyMuPDF";
    }
    // The test of n comes before u[0], which must not be read when the code has no Unicode.
    if (expected.unicode == "-" && n == 1 && u[0] >= 0x300 && u[0] <= 0x36f) {
        return "combining mark from the ToUnicode CMap, which PyMuPDF drops";
    }
    // U+FB01, the fi ligature, matches an expected "0066+0069" once it is decomposed.
    if (fonttest::normalizedUnicode(u, n, '+') == expected.unicode) {
        return "ligature that the ToUnicode CMap maps to a presentation form, which PyMuPDF decomposes";
    }
    return "unexplained";
}

// Works like unicodeDisagreement, for the advance: "" when it agrees, else the class of the
// difference. The tests go from the general tolerance to single special cases.
std::string widthDisagreement(const Gfx8BitFont &font, const ExpectedCode &expected, double width)
{
    // PyMuPDF keeps widths in whole thousandths: TeX's 555.6 becomes 556.
    if (std::abs(width - expected.width) < 0.0006) {
        // Rounding to thousandths moves a width by at most 0.0005, as 0.5556 against 0.556 differs
        // by 0.0004. The limit of 0.0006 leaves a little room for floating-point error.
        return "";
    }
    const char *glyph = font.getEncoding()[expected.code];
    if (!glyph && width == 0.001 * font.getMissingWidth()) {
        return "code without a glyph name in a standard font without Widths: the missing width here, the .notdef "
               "advance of its own font file in PyMuPDF";
    }
    // Truncation loses up to a whole thousandth, so 0.5569 against 0.556 is beyond the first
    // tolerance but accepted here, for Type 3 fonts alone.
    if (font.getType() == fontType3 && std::abs(width - expected.width) < 0.001) {
        return "Type 3 width, which PyMuPDF truncates to whole thousandths";
    }
    if (glyph && std::string_view(glyph) == "plusminus" && width == 0.603) {
        return "Courier plusminus, 603 in the Adobe metrics, 600 in PyMuPDF";
    }
    return "unexplained";
}

TEST(SimpleFontOracle, CodesGiveWhatPyMuPDFExtracts)
{
    // Declared before the scope that uses its path, so the directory is removed only after the
    // global parameters are gone.
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params(dataDir.path());
    const std::vector<ExpectedFont> fonts = readExpected();
    // Without this a missing or shortened fixture would leave the loop with little or nothing to
    // compare.
    ASSERT_GT(fonts.size(), 400u);

    fonttest::FixtureDocuments docs;
    size_t total = 0, agreeing = 0, fontsBuilt = 0;
    std::map<std::string, int> classes;
    for (const ExpectedFont &expected : fonts) {
        PDFDoc *doc = docs.open(expected.source);
        if (!doc) {
            continue; // a documentation package that is not installed
        }
        testsupport::ErrorCapture errors;
        const Object dict = doc->getXRef()->fetch(expected.ref);
        ASSERT_TRUE(dict.isDictObject()) << expected.source << " " << expected.ref.num;
        std::unique_ptr<Gfx8BitFont> font = fonttest::makeSimpleFont(doc->getXRef(), expected.ref, dict.getDictPtr());
        ASSERT_TRUE(font) << expected.source << " " << expected.ref.num;
        EXPECT_EQ(font->getType(), expected.type) << expected.source << " " << expected.ref.num;
        ++fontsBuilt;
        for (const ExpectedCode &code : expected.codes) {
            const char byte = static_cast<char>(code.code);
            CharCode c = 0;
            const Unicode *u = nullptr;
            int n = 0;
            double dx = 0, dy = 0, ox = 0, oy = 0;
            font->getNextChar(&byte, 1, &c, &u, &n, &dx, &dy, &ox, &oy);
            const std::string unicode = ourUnicode(u, n);
            const std::string unicodeWhy = unicodeDisagreement(*font, code, u, n);
            const std::string widthWhy = widthDisagreement(*font, code, dx);
            // A code agrees only when both reasons are empty. When both differ, the joined text
            // forms a class of its own in the tally.
            const std::string why = unicodeWhy + (unicodeWhy.empty() || widthWhy.empty() ? "" : "; ") + widthWhy;
            ++total;
            if (why.empty()) {
                ++agreeing;
                continue;
            }
            const char *glyph = font->getEncoding()[code.code];
            ++classes[why];
            // Searches the text instead of comparing it, since "unexplained" may be either half of
            // a joined reason. Differences of a known class are only counted and do not fail here.
            if (why.find("unexplained") == std::string::npos) {
                continue;
            }
            ADD_FAILURE() << expected.source << " " << expected.ref.num << " " << expected.name << " code " << std::hex
                          << code.code << std::dec << " (" << (glyph ? glyph : "no name") << "): " << unicode << " "
                          << dx << ", PyMuPDF " << code.unicode << " " << code.width;
        }
    }
    // Fonts whose document cannot be opened are skipped. If that were all of them, total would be
    // 0 and the ratios below would divide by zero.
    ASSERT_GT(fontsBuilt, 0u);
    std::printf("%zu fonts, %zu codes: %zu agree (%.2f%%); the others by class:\n", fontsBuilt, total, agreeing,
                100.0 * static_cast<double>(agreeing) / static_cast<double>(total));
    for (const auto &[why, count] : classes) {
        std::printf("  %5d %s\n", count, why.c_str());
    }
    // Limits the known classes too: of 10000 codes more than 9800 must agree outright, so a
    // regression that happens to fit a known class still fails once it spreads.
    EXPECT_GT(static_cast<double>(agreeing) / static_cast<double>(total), 0.98);
}

} // namespace
