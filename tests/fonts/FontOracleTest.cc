// Fonts of real and generated files against PyMuPDF: the kind of every font a page uses (fonttypes.txt, from
// PyMuPDF's font list by make_fonttype_fixtures.py), and the CIDs, Unicode and metrics of composite fonts over
// predefined CMaps (cjkfonts.txt, from make_cjk_fixtures.py, which checked each CID against the glyph MuPDF drew).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document/PDFDoc.h"
#include "fonts/GfxCIDFont.h"
#include "objects/XRef.h"
#include "tests/fonts/FontOracleFixtures.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks fonts built from fixture-listed documents against expectations recorded in text files.
// The first test reads its lines directly, makes each font and passes its kind to agrees(). The
// second turns its fixture into ExpectedCIDFont records through readCJKFonts(), then decodes the
// recorded codes with getNextChar() and passes Unicode differences to unicodeDisagreement(). Both
// set up GlobalParamsScope with this directory before making fonts, share opened documents through
// FixtureDocuments, and print a tally at the end.
const std::string buildDataDir = CORVANE_BUILD_DATA_DIR;

// The kinds that agree with what PyMuPDF lists: its font type and the extension of the embedded program.
bool agrees(const std::string &pymupdfType, const std::string &ext, GfxFontType type, bool embedded)
{
    // Used only when there is an embedded program. Most sets mix simple and CID kinds because the
    // same sort of program can serve both; the composite test below has already ruled out the
    // wrong half. A composite font listed with "cff" matches nothing here, since CID-keyed data is
    // expected under "cid".
    static const std::map<std::string, std::set<GfxFontType>> byExtension = {
        {"pfa", {fontType1, fontCIDType0}},
        {"cff", {fontType1C}},
        {"cid", {fontCIDType0C}},
        {"ttf", {fontTrueType, fontCIDType2}},
        {"otf", {fontType1COT, fontTrueTypeOT, fontCIDType0COT, fontCIDType2OT}},
    };
    // Used only for simple fonts without a program, so Type0 needs no entry.
    static const std::map<std::string, std::set<GfxFontType>> byType = {
        {"Type1", {fontType1}}, {"MMType1", {fontType1}}, {"TrueType", {fontTrueType}}, {"Type3", {fontType3}}};
    // Relies on the enum order: each CID kind must come after the simple kinds.
    const bool composite = type >= fontCIDType0;
    // The second half rejects when the two sides disagree about embedding. For example, "ttf" with
    // embedded false compares false == false and fails, as does "n/a" with embedded true.
    if ((pymupdfType == "Type0") != composite || (ext == "n/a") == embedded) {
        return false;
    }
    if (ext != "n/a") {
        auto it = byExtension.find(ext);
        return it != byExtension.end() && it->second.count(type);
    }
    // With no program to inspect, a composite font can only be one of the two plain CID kinds.
    if (composite) {
        return type == fontCIDType0 || type == fontCIDType2;
    }
    auto it = byType.find(pymupdfType);
    return it != byType.end() && it->second.count(type);
}

TEST(FontOracle, KindsAgreeWithPyMuPDFsFontList)
{
    testsupport::GlobalParamsScope params(buildDataDir);
    std::ifstream in(testsupport::dataPath("fonts/fonttypes.txt"));
    fonttest::FixtureDocuments docs;
    std::string line;
    int checked = 0;
    std::map<std::string, int> kinds;
    while (std::getline(in, line)) {
        if (line.starts_with("#")) {
            continue;
        }
        std::istringstream fields(line);
        std::string source, pymupdfType, ext;
        Ref ref;
        fields >> source >> ref.num >> ref.gen >> pymupdfType >> ext;
        PDFDoc *doc = docs.open(source);
        // A document that cannot be opened is skipped, not failed; the minimum count after the
        // loop keeps that from hiding an empty run.
        if (!doc) {
            continue;
        }
        testsupport::ErrorCapture errors;
        const Object dict = doc->getXRef()->fetch(ref);
        ASSERT_TRUE(dict.isDictObject()) << line;
        Ref embID;
        // The kind is worked out twice, here from the dictionary alone and then by makeFont(), and
        // both must match. embID also tells whether a program was found: agrees() gets true when
        // it differs from Ref::INVALID().
        const GfxFontType type = GfxFont::getFontType(doc->getXRef(), dict.getDictPtr(), &embID);
        std::unique_ptr<GfxFont> font = GfxFont::makeFont(doc->getXRef(), "F", ref, dict.getDictPtr());
        EXPECT_EQ(font->getType(), type) << line;
        EXPECT_TRUE(font->isOk()) << line;
        EXPECT_TRUE(agrees(pymupdfType, ext, type, embID != Ref::INVALID())) << line << ": type " << type;
        ++checked;
        ++kinds[pymupdfType + " " + ext + " -> " + std::to_string(type)];
    }
    // Without this, a machine with none of the documents would pass having compared nothing. At
    // least 21 fonts must be checked.
    ASSERT_GT(checked, 20);
    std::printf("%d fonts:\n", checked);
    for (const auto &[kind, count] : kinds) {
        std::printf("  %5d %s\n", count, kind.c_str());
    }
}

struct ExpectedChar
{
    // Raw bytes, already decoded from the fixture's hex.
    std::string code; // the bytes
    CID cid;
    // Kept as text in the form formatUnicode() writes, so the two can be compared as strings.
    std::string unicode;
    double dx, dy, ox, oy;
};

struct ExpectedCIDFont
{
    std::string source;
    Ref ref;
    std::string cMap;
    std::vector<ExpectedChar> chars;
};

std::vector<ExpectedCIDFont> readCJKFonts()
{
    std::vector<ExpectedCIDFont> fonts;
    for (const fonttest::FixtureFont &fixture : fonttest::readFontFixture("fonts/cjkfonts.txt")) {
        // Header fields 0 to 2 are the source and the reference; field 3 is the CMap name. A
        // missing field makes at() throw, which fails the test.
        ExpectedCIDFont font{fixture.source(), fixture.ref(), fixture.header.at(3), {}};
        for (const std::vector<std::string> &row : fixture.rows) {
            ExpectedChar c{"",
                           static_cast<CID>(std::stoul(row.at(1))),
                           row.at(2),
                           std::stod(row.at(3)),
                           std::stod(row.at(4)),
                           std::stod(row.at(5)),
                           std::stod(row.at(6))};
            // Two hex digits make one byte, so "8140" becomes 0x81 0x40. An odd last digit is
            // ignored.
            for (size_t i = 0; i + 1 < row.at(0).size(); i += 2) {
                c.code += static_cast<char>(std::stoi(row[0].substr(i, 2), nullptr, 16));
            }
            font.chars.push_back(std::move(c));
        }
        fonts.push_back(std::move(font));
    }
    return fonts;
}

// Why our Unicode of a character differs from PyMuPDF's, or "unexplained".
std::string unicodeDisagreement(const ExpectedCIDFont &font, const ExpectedChar &c, const Unicode *u, int n)
{
    // NFKC turns the vertical presentation forms (U+FE10 and on) that the collection gives the vertical variants
    // of punctuation, and the en space it gives the half-width space, into what PyMuPDF extracts.
    if (fonttest::normalizedUnicode(u, n) == c.unicode) {
        return font.cMap.ends_with("-V") ? "vertical presentation form, whose base character PyMuPDF gives"
                                         : "compatibility character (the en space of a half-width space), whose NFKC "
                                           "form PyMuPDF gives";
    }
    // Adobe-Japan1's half-width Roman CIDs (231 to 325), which the RKSJ CMaps give ASCII bytes, have no value in
    // the Unicode columns of cid2code.txt that the data directory is generated from.
    if (n == 0 && c.cid >= 231 && c.cid <= 325 && c.unicode.size() == 4 && c.unicode < "007f") {
        // Comparing text works here because four hex digits of equal length sort in numeric order:
        // "0041" is below "007f". The length test keeps out sequences of several code points.
        return "half-width Roman CID without a value in the collection's cidToUnicode file; PyMuPDF gives ASCII";
    }
    // The caller compares against this exact word to decide whether the test fails.
    return "unexplained";
}

TEST(FontOracle, PredefinedCMapsGiveTheCIDsUnicodeAndMetricsOfPyMuPDF)
{
    testsupport::GlobalParamsScope params(buildDataDir);
    const std::vector<ExpectedCIDFont> fonts = readCJKFonts();
    // An unreadable fixture gives an empty list, which would otherwise pass without a single
    // comparison.
    ASSERT_EQ(fonts.size(), 4u);
    fonttest::FixtureDocuments docs;
    int total = 0;
    std::map<std::string, int> classes;
    for (const ExpectedCIDFont &expected : fonts) {
        PDFDoc *doc = docs.open(expected.source);
        // Unlike the kinds test, a missing document is a failure here.
        ASSERT_TRUE(doc);
        testsupport::ErrorCapture errors;
        const Object dict = doc->getXRef()->fetch(expected.ref);
        std::unique_ptr<GfxCIDFont> font =
            fonttest::makeFontAs<GfxCIDFont>(doc->getXRef(), expected.ref, dict.getDictPtr());
        ASSERT_TRUE(font && font->isOk()) << expected.cMap;
        EXPECT_EQ(font->getEncodingName(), expected.cMap);
        EXPECT_EQ(font->getType(), fontCIDType2);
        EXPECT_EQ(font->getWMode(), expected.cMap.ends_with("-V") ? GfxFont::Vertical : GfxFont::Horizontal);
        // Covers everything reported since the capture began, so fetching and building the font
        // must be silent.
        EXPECT_EQ(errors.messages(), std::vector<std::string>{}) << expected.cMap;

        // The codes shown, one after another, as the interpreter hands them over.
        std::string shown;
        for (const ExpectedChar &c : expected.chars) {
            // Joining the codes makes the font find each boundary itself; where lengths are mixed,
            // a misread one shows up in the byte count.
            shown += c.code;
        }
        size_t pos = 0;
        for (const ExpectedChar &c : expected.chars) {
            CharCode cid = 0;
            const Unicode *u = nullptr;
            int n = 0;
            double dx = 0, dy = 0, ox = 0, oy = 0;
            const int used = font->getNextChar(shown.data() + pos, static_cast<int>(shown.size() - pos), &cid, &u, &n,
                                               &dx, &dy, &ox, &oy);
            const std::string where = expected.cMap + " at byte " + std::to_string(pos);
            EXPECT_EQ(used, static_cast<int>(c.code.size())) << where;
            EXPECT_EQ(cid, c.cid) << where;
            const std::string unicode = fonttest::formatUnicode(u, n);
            if (unicode != c.unicode) {
                // A difference alone is no failure: known classes are only counted, and just the
                // unexplained ones fail.
                const std::string why = unicodeDisagreement(expected, c, u, n);
                EXPECT_NE(why, "unexplained") << where << ": " << unicode << ", PyMuPDF " << c.unicode;
                ++classes[why];
            }
            ++total;
            EXPECT_NEAR(dx, c.dx, 0.0006) << where;
            EXPECT_NEAR(dy, c.dy, 0.0006) << where;
            EXPECT_NEAR(ox, c.ox, 0.0006) << where;
            EXPECT_NEAR(oy, c.oy, 0.0006) << where;
            // Advances by what the font consumed, not by the expected length, and by at least one
            // byte so that a zero result still moves on.
            pos += static_cast<size_t>(std::max(used, 1));
        }
    }
    std::printf("%d characters; those whose Unicode differs, by class:\n", total);
    for (const auto &[why, count] : classes) {
        std::printf("  %5d %s\n", count, why.c_str());
    }
}

} // namespace
