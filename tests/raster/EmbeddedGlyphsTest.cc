// The font layer renders the font programs of real PDF files exactly as FreeType does when called directly with
// the same size, transformation, offset and load flags.
#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_CID_H

#include "fontfiles/FoFiIdentifier.h"
#include "fontfiles/FoFiType1.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuFTFont.h"
#include "raster/DadazuFontEngine.h"
#include "raster/DadazuFontFile.h"
#include "tests/fontfiles/FontFileKindOracle.h"
#include "tests/raster/FreeTypeReference.h"
#include "tests/support/EmbeddedFontPrograms.h"
#include "tests/support/TestSupport.h"

namespace {

// Upper limit on the codes drawn per program, which bounds the run time when many programs are
// compared in every configuration.
constexpr int glyphsPerProgram = 24;

// Equal to no other ID, not even to itself, so a lookup by ID cannot take one program's file for
// another's.
class NoID : public DadazuFontFileID
{
public:
    bool matches(const DadazuFontFileID &) const override { return false; }
};

// A size, transformation and set of rendering switches; `ft` is the 16.16 matrix FreeType is given for `mat`.
struct Config
{
    const char *name;
    std::array<double, 4> mat;
    // In each configuration this is the length of (mat[2], mat[3]) to the nearest integer:
    // (-16,12) gives 20, and (5,15) gives 15.8, hence 16.
    int size;
    // The matrix divided by the size, in 16.16 and cut towards zero: 12 / 20 * 65536 = 39321.6
    // becomes 39321. FT_Matrix lists xx, xy, yx, yy, so mat[2] comes second and mat[1] third,
    // which is why the signs of the rotated entry seem exchanged.
    FT_Matrix ft;
    // Horizontal sub-pixel position in quarters of a pixel. It also selects the call under test:
    // zero goes through getGlyph and its cache, other values straight to makeGlyph.
    int xFrac;
    bool aa, hinting, slight;
};

const Config configs[] = {
    {"upright 20 px, anti-aliased, unhinted", {20, 0, 0, 20}, 20, {65536, 0, 0, 65536}, 0, true, false, false},
    {"rotated 20 px, anti-aliased, hinted, x + 2/4",
     {12, 16, -16, 12},
     20,
     {39321, -52428, 52428, 39321},
     2,
     true,
     true,
     false},
    {"skewed 16 px, anti-aliased, slight hinting, x + 3/4",
     {15, 0, 5, 15},
     16,
     {61440, 20480, 0, 61440},
     3,
     true,
     true,
     true},
    {"upright 11 px, monochrome, hinted", {11, 0, 0, 11}, 11, {65536, 0, 0, 65536}, 0, false, true, false},
};

// One value for each load method of the engine that load() calls. The first three take an
// encoding, cid takes neither encoding nor map, and the last two take a map from codes to glyph
// indices.
enum class Loader
{
    type1,
    type1C,
    openTypeT1C,
    cid,
    openTypeCFF,
    trueType
};

// How a program is loaded and which codes are drawn: each code with the glyph index FreeType is given for it.
struct Program
{
    std::string label;
    // Needed even when `path` is set, because the reference face and the detection of the kind
    // work from the bytes.
    std::vector<unsigned char> bytes;
    std::string path; // loaded from the file when set
    Loader loader;
    // Entries are null or point into `names`. Once they are set, `names` must not be changed, and
    // a copy of the Program would still point into the strings of the original.
    std::array<const char *, 256> encoding{};
    std::vector<std::string> names; // owns the encoding's strings when they come from the face
    std::vector<int> codeToGID;
    // For the cid loader the second number is a CID, not a glyph index, since that is what
    // FreeType takes for a bare CID-keyed face.
    std::vector<std::pair<int, FT_UInt>> codes;
};

// An encoding naming the face's glyphs 1..255 by code, as a CFF program's own names would.
void encodingFromGlyphNames(const fttest::Face &face, Program *p)
{
    // Codes end at 255, so glyphs from 256 on are left out. Glyph 0 is skipped as well, which
    // leaves code 0 without a name.
    const long n = std::min<long>(face.get()->num_glyphs, 256);
    p->names.assign(256, "");
    for (long gid = 1; gid < n; ++gid) {
        p->names[static_cast<size_t>(gid)] = ftref::glyphName(face, static_cast<FT_UInt>(gid));
    }
    for (size_t code = 0; code < 256; ++code) {
        p->encoding[code] = p->names[code].empty() ? nullptr : p->names[code].c_str();
    }
}

// Walks the codes upward and keeps those whose name the face knows. FT_Get_Name_Index returns 0
// for an unknown name, and such codes do not count towards the limit. Expects `codes` to be empty
// at the start, because its size is the counter.
void codesFromEncoding(const fttest::Face &face, Program *p)
{
    for (int code = 0; code < 256 && static_cast<int>(p->codes.size()) < glyphsPerProgram; ++code) {
        if (p->encoding[static_cast<size_t>(code)]) {
            const FT_UInt gid = FT_Get_Name_Index(face.get(), p->encoding[static_cast<size_t>(code)]);
            if (gid != 0) {
                p->codes.emplace_back(code, gid);
            }
        }
    }
}

// Sets the loader, encoding or map and the codes by the program's kind; false for kinds the layer does not load.
bool prepare(FontFileKind kind, const fttest::Face &face, Program *p)
{
    const long numGlyphs = face.get()->num_glyphs;
    switch (kind) {
    case FontFileKind::Type1PFA:
    case FontFileKind::Type1PFB: {
        p->loader = Loader::type1;
        // The parser gets its own copy of the bytes, as the program still needs them for loading.
        const std::unique_ptr<FoFiType1> t1 = FoFiType1::make(std::vector<unsigned char>(p->bytes));
        if (const char *const *encoding = t1->getEncoding()) {
            for (size_t code = 0; code < 256; ++code) {
                // Copying the names makes the encoding independent of `t1`, which is destroyed
                // when this block ends.
                p->names.emplace_back(encoding[code] ? encoding[code] : "");
            }
            // A separate loop, because emplace_back may reallocate `names` and move its strings; a
            // pointer taken in the first loop could then dangle.
            for (size_t code = 0; code < 256; ++code) {
                p->encoding[code] = p->names[code].empty() ? nullptr : p->names[code].c_str();
            }
        } else {
            // A font that offers no encoding is drawn with one made from its glyph names, so it is
            // compared all the same.
            encodingFromGlyphNames(face, p);
        }
        codesFromEncoding(face, p);
        return true;
    }
    case FontFileKind::CFF8Bit:
    case FontFileKind::OpenTypeCFF8Bit:
        p->loader = kind == FontFileKind::CFF8Bit ? Loader::type1C : Loader::openTypeT1C;
        encodingFromGlyphNames(face, p);
        codesFromEncoding(face, p);
        return true;
    case FontFileKind::CFFCID:
        // A bare CID-keyed program is drawn by CID, which FreeType maps to its glyphs itself.
        p->loader = Loader::cid;
        for (FT_UInt gid = 0; gid < numGlyphs && static_cast<int>(p->codes.size()) < glyphsPerProgram; ++gid) {
            FT_UInt cid = 0;
            // A nonzero result is an error, and that glyph is passed over. Glyph order need not
            // follow CID order, so the CID is asked for rather than assumed equal to the index.
            if (FT_Get_CID_From_Glyph_Index(face.get(), gid, &cid) == 0) {
                p->codes.emplace_back(static_cast<int>(cid), cid);
            }
        }
        return true;
    case FontFileKind::OpenTypeCFFCID:
    case FontFileKind::TrueType:
    case FontFileKind::TrueTypeCollection:
        // Codes through a reversed map, so that the map is seen at work.
        p->loader = kind == FontFileKind::OpenTypeCFFCID ? Loader::openTypeCFF : Loader::trueType;
        // With 100 glyphs, code 0 stands for glyph 99 and code 23 for glyph 76. A loader that
        // ignored the map would draw glyph 0 for code 0 and differ from the reference. A program
        // with fewer than 24 glyphs has all of them mapped.
        for (long code = 0; code < std::min<long>(numGlyphs, glyphsPerProgram); ++code) {
            p->codeToGID.push_back(static_cast<int>(numGlyphs - 1 - code));
            p->codes.emplace_back(static_cast<int>(code), static_cast<FT_UInt>(numGlyphs - 1 - code));
        }
        return true;
    default:
        return false;
    }
}

// Builds a new source and ID on each call, as both are moved into the engine. The map is copied
// because the program is loaded again for every configuration.
std::shared_ptr<DadazuFontFile> load(DadazuFontEngine &engine, const Program &p)
{
    auto src = p.path.empty() ? DadazuFontSrc::fromData(p.bytes) : DadazuFontSrc::fromFile(p.path);
    auto id = std::make_unique<NoID>();
    switch (p.loader) {
    case Loader::type1:
        return engine.loadType1Font(std::move(id), std::move(src), p.encoding, 0);
    case Loader::type1C:
        return engine.loadType1CFont(std::move(id), std::move(src), p.encoding, 0);
    case Loader::openTypeT1C:
        return engine.loadOpenTypeT1CFont(std::move(id), std::move(src), p.encoding, 0);
    case Loader::cid:
        return engine.loadCIDFont(std::move(id), std::move(src), 0);
    case Loader::openTypeCFF:
        return engine.loadOpenTypeCFFFont(std::move(id), std::move(src), std::vector<int>(p.codeToGID), 0);
    case Loader::trueType:
        return engine.loadTrueTypeFont(std::move(id), std::move(src), std::vector<int>(p.codeToGID), 0);
    }
    return nullptr;
}

// The reference takes its flags from getFTLoadFlags too, so the comparison concerns what is
// rendered under those flags, not whether the flags are well chosen. The cid and openTypeCFF
// loaders count as neither TrueType nor Type 1.
FT_Int32 flagsFor(const Config &c, Loader loader)
{
    const bool type1 = loader == Loader::type1 || loader == Loader::type1C || loader == Loader::openTypeT1C;
    return getFTLoadFlags(c.aa, c.hinting, c.slight, loader == Loader::trueType, type1);
}

// Every code of the program in every configuration; returns the number of glyphs compared.
int compareProgram(const Program &p, const fttest::Face &reference)
{
    int compared = 0;
    // Glyphs are placed at (500,500), far from every edge of this clip in comparison with sizes of
    // 20 pixels or less, so clipping should not affect the result.
    const DadazuClip clip(true, 0, 0, 999.999, 999.999);
    for (const Config &c : configs) {
        SCOPED_TRACE(c.name);
        // The rendering switches are fixed when the engine is constructed, so each configuration
        // needs its own engine and loads the program afresh.
        DadazuFontEngine engine(true, c.hinting, c.slight, c.aa);
        std::shared_ptr<DadazuFontFile> file = load(engine, p);
        EXPECT_NE(file, nullptr);
        // The ASSERT macros only work in functions returning void, so the failure is recorded
        // above and the function leaves by hand with the count so far.
        if (!file) {
            return compared;
        }
        DadazuFont *font = engine.getFont(file, c.mat, {1, 0, 0, -1, 0, 0});
        for (const auto &[code, gid] : p.codes) {
            SCOPED_TRACE(::testing::Message() << "code " << code << " glyph " << gid);
            // FreeType offsets are in 1/64 pixel, so a quarter is 16 units: xFrac 2 becomes 32,
            // half a pixel.
            const ftref::Glyph expected =
                ftref::render(reference, gid, c.size, c.ft, 16 * c.xFrac, flagsFor(c, p.loader), c.aa);
            DadazuGlyphBitmap glyph;
            DadazuClipResult clipRes;
            if (c.xFrac != 0) {
                const bool ok = font->makeGlyph(code, c.xFrac, 0, &glyph, 500, 500, clip, &clipRes);
                ftref::expectSameGlyph(ok, glyph, expected);
                glyph.releaseData();
            } else {
                // Once rendered, once from the cache.
                for (int pass = 0; pass < 2; ++pass) {
                    const bool ok = font->getGlyph(code, 0, 0, &glyph, 500, 500, clip, &clipRes);
                    ftref::expectSameGlyph(ok, glyph, expected);
                    glyph.releaseData();
                }
            }
            // Counts a glyph once even if it was drawn twice. One that FreeType cannot render is
            // still compared but adds nothing.
            compared += expected.ok;
        }
    }
    return compared;
}

void compareAll(std::vector<Program> &programs, const char *what)
{
    std::map<std::string, int> glyphs;
    int loaded = 0;
    for (Program &p : programs) {
        SCOPED_TRACE(p.label);
        const auto reference = std::make_unique<fttest::Face>(p.bytes);
        const FontFileKind kind = fttest::identifyBytes(p.bytes);
        // prepare() needs an open face, so ok() has to be tested first. Programs that FreeType
        // cannot open or the layer does not load are passed over without failing the test; the
        // printed totals show how many took part.
        if (!reference->ok() || !prepare(kind, *reference, &p)) {
            continue;
        }
        ++loaded;
        glyphs[fttest::kindName(kind)] += compareProgram(p, *reference);
    }
    std::cout << what << ": " << loaded << " programs, glyphs compared:";
    for (const auto &[kind, n] : glyphs) {
        std::cout << " " << kind << " " << n;
    }
    std::cout << "\n";
}

TEST(EmbeddedGlyphsTest, ProgramsOfRealPdfsRenderAsFreeTypeRendersThem)
{
    if (!testsupport::haveFontExtractionTools()) {
        GTEST_SKIP() << "pikepdf or PyMuPDF is not available to " << testsupport::systemPython();
    }
    testsupport::TempDir dir;
    const std::vector<testsupport::EmbeddedProgram> extracted =
        testsupport::extractEmbeddedFontPrograms(testsupport::embeddedFontPdfFiles(), dir.path());
    // Without a lower bound, an extraction that found nothing would let the test pass with nothing
    // compared.
    ASSERT_GE(extracted.size(), 11U); // the fixtures' alone
    std::vector<Program> programs;
    for (const testsupport::EmbeddedProgram &e : extracted) {
        Program p;
        p.label = e.pdf + " object " + std::to_string(e.object) + " " + e.key + " " + e.subtype;
        p.bytes = fttest::toBytes(testsupport::readFile(dir.path() + "/" + e.file));
        // The encoding is still empty here. It is filled in compareAll, when the vector has
        // stopped growing and the program stays in place.
        programs.push_back(std::move(p));
    }
    compareAll(programs, "embedded programs");
}

// The same through faces opened from files, collections included.
TEST(EmbeddedGlyphsTest, FontFilesRenderAsFreeTypeRendersThem)
{
    std::vector<Program> programs;
    for (const std::string &path : {std::string("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Italic.ttf"),
                                    std::string("/usr/share/fonts/opentype/urw-base35/NimbusRoman-Bold.otf"),
                                    std::string("/usr/share/fonts/type1/urw-base35/URWGothic-Book.t1"),
                                    std::string("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"),
                                    testsupport::dataPath("fontfiles/collection.ttc")}) {
        Program p;
        p.label = path;
        // Setting the path makes load() open the file itself, while the reference face is built
        // from the bytes read below.
        p.path = path;
        p.bytes = fttest::toBytes(testsupport::readFile(path));
        // A missing font file fails the test instead of being skipped, so these fonts have to be
        // installed.
        ASSERT_FALSE(p.bytes.empty()) << path;
        programs.push_back(std::move(p));
    }
    compareAll(programs, "font files");
}

} // namespace
