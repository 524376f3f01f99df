// Code-to-glyph maps of the simple TrueType fonts of real files (cairo and reportlab output, and variants of
// their dictionaries made with pikepdf: tests/data/fonts/make_truetype_fixtures.py) against FreeType: the
// subtable is chosen by the same rule among FreeType's character maps, codes and names are looked up by FreeType.
// The Debian documentation PDFs, TeX output, embed no TrueType program.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/PDFDoc.h"
#include "fontfiles/FoFiTrueType.h"
#include "fonts/CharCodeToUnicode.h"
#include "fonts/Gfx8BitFont.h"
#include "fonts/GlobalParams.h"
#include "objects/XRef.h"
#include "tests/fontfiles/FreeTypeOracle.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks that the code-to-glyph map a Gfx8BitFont builds for a TrueType program agrees with
// FreeType for the 256 codes of a simple font. simpleFonts picks the font objects out of a file,
// each one tested becomes a Gfx8BitFont, and compareFont parses the same program bytes with
// FoFiTrueType and with FreeType. The expected map takes its encoding, flags and ToUnicode from
// that same font object, so what is checked independently is the choice of subtable and the glyph
// lookup. A Tally runs through each test, and its minimums at the end stop a run that found few
// fonts from passing.
const char *const pdfFiles[] = {"fonts/truetype-simple.pdf", "fonts/cairo-tounicode.pdf",
                                "fonts/reportlab-tounicode.pdf", "fontfiles/cairo-fonts.pdf"};

// Glyph names of the Macintosh order that the font-file layer knows under other names than FreeType does; a
// post-table lookup of one of them may differ for that reason alone.
bool isRenamedMacGlyph(std::string_view name)
{
    // The comparison is exact and case-sensitive: "Delta" matches, "delta" does not.
    for (const char *renamed :
         {"null", "CR", "increment", "nbspace", "applelogo", "overscore", "Idot", "dmacron", ".null",
          "nonmarkingreturn", "Delta", "nonbreakingspace", "apple", "macron", "Idotaccent", "dcroat"}) {
        if (name == renamed) {
            return true;
        }
    }
    return false;
}

// FreeType's answer for every code by the rule of the code-to-glyph map: -2 where it cannot tell.
class FreeTypeCodeMap
{
public:
    // Only references are kept, so the face and the font must outlive this object.
    FreeTypeCodeMap(const fttest::Face &faceA, const Gfx8BitFont &fontA) : face(faceA), font(fontA) {}

    std::vector<int> build()
    {
        // The subtable pass comes first. The name pass below then fills in just the codes it left
        // at 0 or -1, so a glyph found through a subtable is not replaced by one found by name.
        std::vector<int> map(256, 0);
        fill(map);
        for (size_t code = 0; code < 256; ++code) {
            const char *name = font.getEncoding()[code];
            if (map[code] > 0 || !name) {
                continue;
            }
            // A renamed glyph gives -2 only here, after the subtable found nothing; with a
            // subtable hit the code is still compared. FreeType returns 0 for a name it does not
            // know, which reads as no glyph.
            map[code] = isRenamedMacGlyph(name)
                            ? -2
                            : static_cast<int>(FT_Get_Name_Index(face.get(), const_cast<char *>(name)));
        }
        return map;
    }

private:
    // Returns the index of the last matching subtable, or -1. With two matches the later one wins,
    // so the scan must not stop at the first.
    int last(bool (*kind)(int platform, int encoding)) const
    {
        int found = -1;
        for (int k = 0; k < face.numCharmaps(); ++k) {
            if (kind(face.charmapPlatform(k), face.charmapEncoding(k))) {
                found = k;
            }
        }
        return found;
    }

    // A character lookup in FreeType uses the face's current character map, so the map is selected
    // before each lookup. An index outside the list gives 0, which also covers a face without
    // subtables.
    unsigned int lookup(int charmap, unsigned long code) const
    {
        if (charmap < 0 || charmap >= face.numCharmaps()) {
            return 0;
        }
        face.selectCharmap(charmap);
        return face.charIndex(code);
    }

    // The order of the branches is the rule under test. A Unicode subtable beats the MacRoman
    // encoding, that beats the symbolic flag, and a (1, 0) subtable comes after all of them.
    void fill(std::vector<int> &map) const
    {
        const int unicode = last([](int p, int e) { return p == 0 || (p == 3 && e == 1); });
        const int mac = last([](int p, int e) { return p == 1 && e == 0; });
        const int symbol = last([](int p, int e) { return p == 3 && e == 0; });
        // Symbol (3, 0) is preferred, then Macintosh (1, 0), then whatever subtable stands first.
        const int direct = symbol >= 0 ? symbol : mac >= 0 ? mac : 0;
        // A Type 1 font counts as having its own encoding even when getHasEncoding says no; a
        // TrueType font without one is mapped by raw code.
        const bool ownEncoding = font.getHasEncoding() || font.getType() == fontType1;
        // Without subtables fillDirect writes only zeros, which leaves the answer to the name
        // lookup in build.
        if (face.numCharmaps() == 0 || !ownEncoding) {
            fillDirect(map, direct);
        } else if (unicode >= 0) {
            fillUnicode(map, unicode);
        } else if (font.getUsesMacRomanEnc() && mac >= 0) {
            fillMacRoman(map, mac);
        } else if (font.isSymbolic()) {
            fillDirect(map, direct);
        } else if (mac >= 0) {
            fillMacRoman(map, mac);
        } else {
            fillDirect(map, 0);
        }
    }

    void fillDirect(std::vector<int> &map, int charmap) const
    {
        for (unsigned int code = 0; code < 256; ++code) {
            unsigned int gid = lookup(charmap, code);
            // Symbol subtables often place their codes in the private range from 0xF000, so code
            // 0x41 is tried as 0x41 and then as 0xF041.
            map[code] = static_cast<int>(gid ? gid : lookup(charmap, 0xf000 + code));
        }
    }

    // The glyph name is asked first, and ToUnicode only when the name has no Unicode value. If the
    // name has a value that the subtable lacks, the entry becomes 0 and ToUnicode is not tried.
    void fillUnicode(std::vector<int> &map, int charmap) const
    {
        for (CharCode code = 0; code < 256; ++code) {
            const char *name = font.getEncoding()[code];
            const Unicode *u = nullptr;
            Unicode scratch = 0;
            if (const Unicode fromName = name ? globalParams->mapNameToUnicodeAll(name) : 0) {
                map[code] = static_cast<int>(lookup(charmap, fromName));
            } else if (font.getToUnicode()->mapToUnicode(code, &u, &scratch) > 0) {
                // Only the first character counts when a code maps to several.
                map[code] = static_cast<int>(lookup(charmap, u[0]));
            } else {
                map[code] = -1;
            }
        }
    }

    void fillMacRoman(std::vector<int> &map, int charmap) const
    {
        for (size_t code = 0; code < 256; ++code) {
            const char *name = font.getEncoding()[code];
            if (!name) {
                map[code] = -1;
            } else if (const int macCode = globalParams->getMacRomanCharCode(name)) {
                // A name without a MacRoman code leaves the entry at 0, and build then looks the
                // name up directly.
                map[code] = static_cast<int>(lookup(charmap, static_cast<unsigned long>(macCode)));
            }
        }
    }

    const fttest::Face &face;
    const Gfx8BitFont &font;
};

// Running totals over the fonts of one test. Codes marked -2 are left out of codes, and glyphs
// counts the positive entries of our map, not of FreeType's.
struct Tally
{
    int fonts = 0;
    int codes = 0;
    int glyphs = 0;
};

// Every code of the font through the program, ours against FreeType's.
void compareFont(const Gfx8BitFont &font, const std::vector<unsigned char> &program, const std::string &what,
                 Tally *tally)
{
    // A failed ASSERT leaves only this function, so the caller goes on with the next font.
    const std::unique_ptr<FoFiTrueType> ff = FoFiTrueType::make(program, 0);
    ASSERT_TRUE(ff) << what;
    const fttest::Face face(program);
    ASSERT_TRUE(face.ok()) << what;
    // Subtables are chosen by their position in the list, so the two maps are comparable only if
    // both parsers list equally many.
    ASSERT_EQ(face.numCharmaps(), ff->getNumCmaps()) << what;
    const std::vector<int> ours = font.getCodeToGIDMap(*ff);
    const std::vector<int> expected = FreeTypeCodeMap(face, font).build();
    ++tally->fonts;
    for (size_t code = 0; code < 256; ++code) {
        if (expected[code] == -2) {
            continue;
        }
        ++tally->codes;
        tally->glyphs += ours[code] > 0;
        // Both treat 0 and negative values alike: no glyph.
        EXPECT_EQ(std::max(ours[code], 0), std::max(expected[code], 0))
            << what << " code " << code << " (" << (font.getEncoding()[code] ? font.getEncoding()[code] : "no name")
            << ")";
    }
}

// The type is stored because makeSimpleFont needs it and because the first test filters on it.
struct SimpleFontRef
{
    Ref ref;
    GfxFontType type;
};

// The simple fonts of a file: TrueType with an embedded program, and Type 1 without one.
std::vector<SimpleFontRef> simpleFonts(XRef *xref)
{
    std::vector<SimpleFontRef> fonts;
    // Object 0 heads the free list in a PDF, so the scan starts at 1. Objects are fetched with
    // generation 0, and the references built below rely on the same number.
    for (int num = 1; num < xref->getEntryCount(); ++num) {
        const Object obj = xref->fetch(num, 0);
        if (!obj.isDictObject() || !obj.dictLookupFetched("Type").isNameEqual("Font")) {
            continue;
        }
        const Object subtype = obj.dictLookupFetched("Subtype");
        const Ref program = fonttest::embeddedProgram(obj.getDictPtr());
        if (subtype.isNameEqual("TrueType") && program != Ref::INVALID()) {
            fonts.push_back({Ref{num, 0}, fontTrueType});
        } else if (subtype.isNameEqual("Type1") && program == Ref::INVALID()) {
            fonts.push_back({Ref{num, 0}, fontType1});
        }
    }
    return fonts;
}

// params is built from the path of dataDir, so dataDir must be declared first; destruction runs in
// reverse, and the directory outlives the parameters. The expected maps need globalParams for
// their name lookups.
class TrueTypeCodeToGIDOracle : public ::testing::Test
{
protected:
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
};

TEST_F(TrueTypeCodeToGIDOracle, EmbeddedProgramsMapCodesAsFreeTypeDoes)
{
    Tally tally;
    for (const char *file : pdfFiles) {
        PDFDoc doc(std::make_unique<GooString>(testsupport::dataPath(file)));
        ASSERT_TRUE(doc.isOk()) << file;
        for (const SimpleFontRef &f : simpleFonts(doc.getXRef())) {
            // The Type 1 fonts in the list have no embedded program to compare.
            if (f.type != fontTrueType) {
                continue;
            }
            const Object dict = doc.getXRef()->fetch(f.ref);
            std::unique_ptr<Gfx8BitFont> font =
                fonttest::makeSimpleFont(doc.getXRef(), f.ref, dict.getDictPtr(), f.type);
            const std::optional<std::vector<unsigned char>> program = font->readEmbFontFile(doc.getXRef());
            ASSERT_TRUE(program) << file << " " << f.ref.num;
            compareFont(*font, *program, std::string(file) + " object " + std::to_string(f.ref.num), &tally);
        }
    }
    std::printf("%d fonts, %d codes compared, %d with a glyph\n", tally.fonts, tally.codes, tally.glyphs);
    // These are lower bounds, not exact counts; they fail if fonts are no longer found or codes
    // stop reaching glyphs.
    EXPECT_GE(tally.fonts, 25);
    EXPECT_GT(tally.glyphs, 4000);
}

// The same fonts, and the standard fonts that reportlab writes without programs, drawn with whole DejaVu files
// found for them: five subtables, among them (0, 3), (1, 0) and (3, 1).
TEST_F(TrueTypeCodeToGIDOracle, ExternalFilesMapCodesAsFreeTypeDoes)
{
    // The font must be installed at this path; without it the test fails rather than being
    // skipped.
    const std::string sans = testsupport::readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_FALSE(sans.empty());
    const std::vector<unsigned char> program(sans.begin(), sans.end());
    Tally tally;
    for (const char *file : {"fonts/truetype-simple.pdf", "fonts/simplefonts-reportlab.pdf"}) {
        PDFDoc doc(std::make_unique<GooString>(testsupport::dataPath(file)));
        ASSERT_TRUE(doc.isOk()) << file;
        for (const SimpleFontRef &f : simpleFonts(doc.getXRef())) {
            // No filter on the type here: Type 1 fonts take part, which exercises the fontType1
            // half of ownEncoding. TrueType fonts are mapped through the DejaVu program instead of
            // their embedded one.
            const Object dict = doc.getXRef()->fetch(f.ref);
            std::unique_ptr<Gfx8BitFont> font =
                fonttest::makeSimpleFont(doc.getXRef(), f.ref, dict.getDictPtr(), f.type);
            compareFont(*font, program, std::string(file) + " object " + std::to_string(f.ref.num), &tally);
        }
    }
    std::printf("%d fonts, %d codes compared, %d with a glyph\n", tally.fonts, tally.codes, tally.glyphs);
    EXPECT_GE(tally.fonts, 35);
    EXPECT_GT(tally.glyphs, 7500);
}

} // namespace
