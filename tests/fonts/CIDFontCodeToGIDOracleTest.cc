// CID-to-glyph maps of the composite fonts of real files drawn with installed TrueType files, against tables
// worked out independently: reportlab's CID fonts, which embed nothing, through the IPA Gothic file (expected
// tables from tests/data/fonts/make_cid_substitute_fixtures.py, which reads Adobe's CMaps itself, FreeType's
// cmap lookups and fontTools' GSUB), and the identity fonts of cairo and PyMuPDF output, taken as not embedded,
// through DejaVu Sans and IPA Gothic by FreeType in the test.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/PDFDoc.h"
#include "fontfiles/FoFiTrueType.h"
#include "fonts/CharCodeToUnicode.h"
#include "fonts/GfxCIDFont.h"
#include "objects/XRef.h"
#include "tests/fontfiles/FreeTypeOracle.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/TestSupport.h"

namespace {

// One slot for each two-byte code. Both sides of each comparison use this length, so a CID indexes
// either table directly.
constexpr size_t cidCount = 65536;
const std::string fontDir = "/usr/share/fonts/";
const std::string ipaGothic = fontDir + "opentype/ipafont-gothic/ipag.ttf";
const std::string dejaVuSans = fontDir + "truetype/dejavu/DejaVuSans.ttf";

// One font of the fixture. The substitute is a bare file name inside the IPA Gothic folder, and
// glyphs is the number of CIDs above 0 that get a glyph, not the number of distinct glyphs.
struct ExpectedTable
{
    Ref ref;
    std::string substitute;
    size_t glyphs = 0;
    // A CID that no run of the file names stays 0, so it is compared as well: a glyph found for it
    // counts as a difference.
    std::vector<int> table = std::vector<int>(cidCount, 0);
};

// Reads the fixture line by line. A "font" line opens a table, and each line of three numbers
// after it is a run: first CID, first glyph, length. "34 66 3" would set CIDs 34, 35 and 36 to
// glyphs 66, 67 and 68. If the file does not open, the failure is recorded and the list is empty,
// which the caller's size check catches.
std::vector<ExpectedTable> readExpected()
{
    std::vector<ExpectedTable> tables;
    gzFile in = gzopen(testsupport::dataPath("fonts/cid-substitute.txt.gz").c_str(), "rb");
    if (!in) {
        ADD_FAILURE() << "cid-substitute.txt.gz does not open";
        return tables;
    }
    char line[256];
    while (gzgets(in, line, sizeof line)) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        // The mark must stand alone before white space, since the whole first word is compared.
        if (first == "#") {
            continue;
        }
        if (first == "font") {
            ExpectedTable t;
            fields >> t.ref.num >> t.ref.gen >> t.substitute >> t.glyphs;
            tables.push_back(std::move(t));
            continue;
        }
        size_t gid = 0, count = 0;
        fields >> gid >> count;
        // Runs belong to the font line last read, so one must come before them. The bound on cid
        // cuts a run that would pass the end of the table.
        for (size_t cid = std::stoul(first), k = 0; k < count && cid < cidCount; ++cid, ++k) {
            tables.back().table[cid] = static_cast<int>(gid + k);
        }
    }
    gzclose(in);
    return tables;
}

// Builds the font from its dictionary in the file. Ref::INVALID() as the last argument means that
// no program is embedded. The checks are EXPECT because ASSERT cannot be used in a function that
// returns a value.
std::unique_ptr<GfxCIDFont> makeCIDFont(XRef *xref, Ref ref, Ref embedded)
{
    const Object dict = xref->fetch(ref);
    EXPECT_TRUE(dict.isDictObject());
    auto font = std::make_unique<GfxCIDFont>("F1", ref, fonttest::fontName(dict.getDictPtr()), fontCIDType2, embedded,
                                             dict.getDictPtr());
    EXPECT_TRUE(font->isOk()) << ref.num;
    return font;
}

// The CIDs where two tables differ, the first few of them spelt out.
void expectSameTable(const std::vector<int> &ours, const std::vector<int> &expected, size_t firstCid,
                     const std::string &what)
{
    // Guards the indexing below. A failed ASSERT leaves only this helper; the calling test goes
    // on.
    ASSERT_EQ(ours.size(), cidCount) << what;
    int differences = 0;
    for (size_t cid = firstCid; cid < cidCount; ++cid) {
        // The counter moves only when the values differ, so all differences are counted while ten
        // at most are printed.
        if (ours[cid] != expected[cid] && ++differences <= 10) {
            ADD_FAILURE() << what << " CID " << cid << ": " << ours[cid] << ", expected " << expected[cid];
        }
    }
    EXPECT_EQ(differences, 0) << what;
}

TEST(CIDFontCodeToGIDOracle, ReportlabFontsThroughIPAGothic)
{
    // Declared first and so destroyed last, after the document and the fonts that are used under
    // it.
    testsupport::GlobalParamsScope params(CORVANE_BUILD_DATA_DIR);
    const std::vector<ExpectedTable> expected = readExpected();
    // Without this an empty or shortened fixture would let the loop pass with little or nothing
    // checked.
    ASSERT_EQ(expected.size(), 5u);
    PDFDoc doc(std::make_unique<GooString>(testsupport::dataPath("fonts/cid-substitute-reportlab.pdf")));
    ASSERT_TRUE(doc.isOk());
    for (const ExpectedTable &e : expected) {
        const std::string what = "object " + std::to_string(e.ref.num);
        const std::unique_ptr<GfxCIDFont> font = makeCIDFont(doc.getXRef(), e.ref, Ref::INVALID());
        std::unique_ptr<FoFiTrueType> ff =
            FoFiTrueType::load((fontDir + "opentype/ipafont-gothic/" + e.substitute).c_str(), 0);
        ASSERT_TRUE(ff) << what;
        // Created after the font and the file are loaded, so the check at the end of the loop is
        // about the mapping alone.
        testsupport::ErrorCapture errors;
        const std::vector<int> map = font->getCodeToGIDMap(*ff);
        // CID 0 gets whatever unmapped codes the CMaps' trees visit first; the script leaves it out.
        expectSameTable(map, e.table, 1, what);
        // Starts at CID 1 like the comparison above, to match how the fixture counts.
        EXPECT_EQ(static_cast<size_t>(std::count_if(map.begin() + 1, map.end(), [](int g) { return g != 0; })),
                  e.glyphs);
        EXPECT_TRUE(errors.messages().empty()) << what;
    }
}

// FreeType's table for an identity font by the same rule: the font's Unicode value of each CID through the
// subtable the rule chooses, the space for the space characters.
std::vector<int> freeTypeIdentityTable(const fttest::Face &face, const GfxCIDFont &font)
{
    // Subtable (3,10) wins and ends the search, then the last (3,1), then the first of platform 0.
    // With (0,3), (3,1), (3,10) in that order index 2 is taken; without the last one, index 1.
    int chosen = -1, bmp = -1, platform0 = -1;
    for (int k = 0; k < face.numCharmaps() && chosen < 0; ++k) {
        const int platform = face.charmapPlatform(k), encoding = face.charmapEncoding(k);
        if (platform == 3 && encoding == 10) {
            chosen = k;
        } else if (platform == 3 && encoding == 1) {
            bmp = k;
        } else if (platform == 0 && platform0 < 0) {
            platform0 = k;
        }
    }
    chosen = chosen >= 0 ? chosen : bmp >= 0 ? bmp : platform0;
    EXPECT_GE(chosen, 0);
    face.selectCharmap(chosen);
    std::vector<int> table(cidCount, 0);
    for (CharCode cid = 0; cid < cidCount; ++cid) {
        const Unicode *u = nullptr;
        // An identity map answers in this variable, so it has to live as long as u is read.
        Unicode scratch = 0;
        if (font.getToUnicode()->mapToUnicode(cid, &u, &scratch) == 0) {
            continue;
        }
        // Only the first value counts: a code that stands for "fi" gets the glyph of "f".
        table[cid] = static_cast<int>(face.charIndex(u[0]));
        const bool space =
            u[0] == 0xa0 || (u[0] >= 0x2000 && u[0] <= 0x200b) || u[0] == 0x2060 || u[0] == 0x3000 || u[0] == 0xfeff;
        // The fallback applies only where the face lacks the character: U+2003 without a glyph
        // takes that of U+0020.
        if (table[cid] == 0 && space) {
            table[cid] = static_cast<int>(face.charIndex(0x20));
        }
    }
    return table;
}

TEST(CIDFontCodeToGIDOracle, IdentityFontsAsFreeTypeFindsThem)
{
    testsupport::GlobalParamsScope params(CORVANE_BUILD_DATA_DIR);
    std::map<std::string, std::vector<unsigned char>> programs;
    for (const std::string &path : {ipaGothic, dejaVuSans}) {
        const std::string bytes = testsupport::readFile(path);
        ASSERT_FALSE(bytes.empty()) << path;
        programs[path].assign(bytes.begin(), bytes.end());
    }
    int fonts = 0;
    for (const char *file : {"fonts/cairo-tounicode.pdf", "fonts/truetype-simple.pdf", "fontfiles/cairo-fonts.pdf",
                             "fontfiles/fitz-fonts.pdf"}) {
        PDFDoc doc(std::make_unique<GooString>(testsupport::dataPath(file)));
        ASSERT_TRUE(doc.isOk()) << file;
        XRef *xref = doc.getXRef();
        // Entry 0 heads the list of free objects in a PDF file, so the walk starts at 1.
        for (int num = 1; num < xref->getEntryCount(); ++num) {
            const Object obj = xref->fetch(num, 0);
            if (!obj.isDictObject() || !obj.dictLookupFetched("Subtype").isNameEqual("Type0")) {
                continue;
            }
            const std::string what = std::string(file) + " object " + std::to_string(num);
            const Object descendant = obj.dictLookupFetched("DescendantFonts").getArrayItem(0);
            ASSERT_TRUE(descendant.isDictObject()) << what;
            const Ref program = fonttest::embeddedProgram(descendant.getDictPtr());
            ASSERT_NE(program, Ref::INVALID()) << what;
            const std::unique_ptr<GfxCIDFont> font = makeCIDFont(xref, Ref{num, 0}, program);
            ASSERT_TRUE(font->getToUnicode()) << what;
            // While the embedded program counts as usable, no substitute table is made, whatever
            // file is passed in.
            EXPECT_TRUE(font->getCodeToGIDMap(*FoFiTrueType::make(programs[dejaVuSans], 0)).empty()) << what;
            // As if the embedded program proved unusable: the installed files stand in for it.
            font->invalidateEmbeddedFont();
            for (const auto &[path, bytes] : programs) {
                std::unique_ptr<FoFiTrueType> ff = FoFiTrueType::make(bytes, 0);
                testsupport::ErrorCapture errors;
                const std::vector<int> map = font->getCodeToGIDMap(*ff);
                // CID 0 is compared here too, since each CID goes through its own Unicode value
                // and not through a CMap's tree.
                expectSameTable(map, freeTypeIdentityTable(fttest::Face(bytes), *font), 0, what + " with " + path);
                EXPECT_EQ(errors.messages(), std::vector<std::string>{"non-embedded font using identity encoding: " +
                                                                      font->getName().value_or("(null)")});
            }
            ++fonts;
        }
    }
    // Keeps the test from passing when the walk finds few or no composite fonts.
    EXPECT_GE(fonts, 8);
}

} // namespace
