/*
 * Checks fonts rendered through FreeType: load flags, code-to-glyph mapping, sizes and matrices,
 * glyph boxes, outlines, clipped bitmaps, advances, and the outcome for unusable programs or
 * extreme matrices. A typical test builds an engine, loads a font file through it, obtains a font
 * and compares its results with literal values or with a second face opened through ftref. That
 * separate face matters because loading a glyph overwrites the face's glyph slot, and some tests
 * alter the loaded face. Fonts come either from the engine's getFont, as plain pointers the tests
 * do not free, or from makeFont, as unique pointers that take the device and text matrices
 * separately.
 */
#include "raster/DadazuFTFont.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include FT_BBOX_H
#include FT_OUTLINE_H

#include "raster/DadazuClip.h"
#include "raster/DadazuFTFontFile.h"
#include "raster/DadazuFontEngine.h"
#include "raster/DadazuFontFile.h"
#include "raster/DadazuPath.h"
#include "tests/raster/FreeTypeReference.h"
#include "tests/support/TestSupport.h"

namespace {

// Absolute paths: a test that loads one of these fonts fails where it is not installed at that
// place.
const std::string dejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string nimbusSansOTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const std::string nimbusSansT1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// Text space has y pointing up and device space has it pointing down, so this negates y. An engine
// font made under it renders upright, which is why the references are rendered with the identity
// matrix.
constexpr std::array<double, 6> flipY = {1, 0, 0, -1, 0, 0};
// FT_Matrix entries are 16.16 fixed point, so 65536 is 1.0.
constexpr FT_Matrix identityFT = {65536, 0, 0, 65536};

class NoID : public DadazuFontFileID
{
public:
    // Not even the same ID matches itself, so a lookup by ID cannot hand a test a file that was
    // loaded earlier with other settings.
    bool matches(const DadazuFontFileID &) const override { return false; }
};

// The cast is unchecked, so pass only files made by FreeType loaders. A null pointer stays null,
// which lets callers assert on the result.
std::shared_ptr<DadazuFTFontFile> asFT(const std::shared_ptr<DadazuFontFile> &file)
{
    return std::static_pointer_cast<DadazuFTFontFile>(file);
}

// With the default empty map each code is used as the glyph index itself, so tests can pass
// results of FT_Get_Char_Index straight in as codes.
std::shared_ptr<DadazuFTFontFile> loadTrueType(DadazuFontEngine &engine, const std::string &path,
                                               std::vector<int> map = {})
{
    return asFT(engine.loadTrueTypeFont(std::make_unique<NoID>(), DadazuFontSrc::fromFile(path), std::move(map), 0));
}

// No map is passed here, and the callers use glyph indices as codes.
std::shared_ptr<DadazuFTFontFile> loadCID(DadazuFontEngine &engine, const std::string &path)
{
    return asFT(engine.loadCIDFont(std::make_unique<NoID>(), DadazuFontSrc::fromFile(path), 0));
}

// An unchecked downcast that transfers no ownership: the pointer is good for as long as the font
// it was given.
DadazuFTFont *ftFont(DadazuFont *font)
{
    return static_cast<DadazuFTFont *>(font);
}

struct Drawn
{
    // When this is false the glyph holds nothing to draw. When it is true, releasing the glyph's
    // data is left to the caller of draw.
    bool ok;
    DadazuGlyphBitmap glyph;
};

Drawn draw(DadazuFont *font, int c, int xFrac = 0)
{
    // The glyph is placed at (5000, 5000), the middle of a 10000-pixel square, so glyphs of the
    // sizes drawn here stay clear of the edges and come back uncut. Tests of cutting need a clip
    // of their own.
    const DadazuClip clip(true, 0, 0, 9999.999, 9999.999);
    Drawn d{};
    DadazuClipResult clipRes;
    d.ok = font->getGlyph(c, xFrac, 0, &d.glyph, 5000, 5000, clip, &clipRes);
    return d;
}

// The table fixes the precedence. Without hinting, the slight setting and the font kind change
// nothing. With slight hinting each kind listed gets the light target. With full hinting, Type 1
// still gets the light target, while TrueType turns the autohinter off, but only when
// anti-aliased. FT_LOAD_NO_BITMAP goes with anti-aliasing alone.
TEST(DadazuFTFontTest, LoadFlagsFollowHintingAndFontKind)
{
    enum Kind
    {
        trueType,
        type1,
        other
    };
    struct Case
    {
        bool hinting, slight;
        Kind kind;
        FT_Int32 aa, mono;
    } cases[] = {
        {false, false, trueType, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP, FT_LOAD_NO_HINTING},
        {false, true, type1, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP, FT_LOAD_NO_HINTING},
        {false, false, other, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP, FT_LOAD_NO_HINTING},
        {true, true, trueType, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP, FT_LOAD_TARGET_LIGHT},
        {true, true, other, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP, FT_LOAD_TARGET_LIGHT},
        {true, false, trueType, FT_LOAD_NO_AUTOHINT | FT_LOAD_NO_BITMAP, FT_LOAD_DEFAULT},
        {true, false, type1, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP, FT_LOAD_TARGET_LIGHT},
        {true, false, other, FT_LOAD_NO_BITMAP, FT_LOAD_DEFAULT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "hinting " << c.hinting << " slight " << c.slight << " kind " << c.kind);
        // The kind is passed as two booleans, so "other" is the case where both are false.
        EXPECT_EQ(getFTLoadFlags(true, c.hinting, c.slight, c.kind == trueType, c.kind == type1), c.aa);
        EXPECT_EQ(getFTLoadFlags(false, c.hinting, c.slight, c.kind == trueType, c.kind == type1), c.mono);
    }
}

// Each loader marks its kind of file, which the fonts made from it load their glyphs by.
TEST(DadazuFTFontTest, LoadersMarkTheirKindForTheFlags)
{
    for (bool aa : {true, false}) {
        // Hinting is on but not slight, the setting that separates the kinds best: anti-aliased,
        // the three get three different flag sets. In monochrome TrueType and CFF both end at
        // FT_LOAD_DEFAULT, so there only Type 1 stands out.
        DadazuFontEngine engine(true, true, false, aa);
        std::array<const char *, 256> encoding{};
        auto t1 =
            asFT(engine.loadType1Font(std::make_unique<NoID>(), DadazuFontSrc::fromFile(nimbusSansT1), encoding, 0));
        auto tt = loadTrueType(engine, dejaVuSans);
        auto cff =
            asFT(engine.loadOpenTypeCFFFont(std::make_unique<NoID>(), DadazuFontSrc::fromFile(nimbusSansOTF), {}, 0));
        ASSERT_TRUE(t1 && tt && cff);
        EXPECT_TRUE(t1->isType1() && !t1->isTrueType());
        EXPECT_TRUE(tt->isTrueType() && !tt->isType1());
        EXPECT_TRUE(!cff->isType1() && !cff->isTrueType());
        const std::pair<std::shared_ptr<DadazuFTFontFile>, FT_Int32> expected[] = {
            {t1, FT_LOAD_TARGET_LIGHT | (aa ? FT_LOAD_NO_BITMAP : 0)},
            {tt, aa ? FT_LOAD_NO_AUTOHINT | FT_LOAD_NO_BITMAP : FT_LOAD_DEFAULT},
            {cff, aa ? FT_LOAD_NO_BITMAP : FT_LOAD_DEFAULT},
        };
        for (const auto &[file, flags] : expected) {
            EXPECT_EQ(ftFont(engine.getFont(file, {12, 0, 0, 12}, flipY))->getLoadFlags(), flags);
        }
    }
}

TEST(DadazuFTFontTest, EncodingNamesFallBackToJoinedLigatureNames)
{
    DadazuFontEngine engine(true, false, false, true);
    // Entries left null have no name, and the test expects their codes to map to glyph 0, just
    // like names that cannot be found.
    std::array<const char *, 256> encoding{};
    encoding['f'] = "f";
    encoding['i'] = "i";
    encoding[1] = "fi";  // the face has only f_i
    encoding[2] = "ffl"; // neither ffl nor f_f_l
    encoding[3] = "nosuchglyph";
    auto file = asFT(engine.loadOpenTypeT1CFont(
        std::make_unique<NoID>(), DadazuFontSrc::fromFile(testsupport::dataPath("raster/ligature-names.otf")), encoding,
        0));
    ASSERT_TRUE(file);
    // Glyph order: .notdef, f, i, f_i.
    std::vector<int> expected(256, 0);
    // Code 1 shows the fallback: "fi" is not a glyph name in the face, so its letters are joined
    // with an underscore and "f_i" is found as glyph 3. Codes 2 and 3 fail both ways and keep the
    // 0 they start with.
    expected['f'] = 1;
    expected['i'] = 2;
    expected[1] = 3;
    EXPECT_EQ(file->getCodeToGID(), expected);
    // The advance tells the glyphs apart: f_i is 600 units wide in a 1000-unit em.
    DadazuFont *font = engine.getFont(file, {10, 0, 0, 10}, flipY);
    // getGlyphAdvance takes a code, not a glyph index, so this goes through the encoding: code 1
    // to glyph 3 to 600 / 1000. The font's size of 10 is divided out again.
    EXPECT_DOUBLE_EQ(font->getGlyphAdvance(1), 0.6);
    EXPECT_DOUBLE_EQ(font->getGlyphAdvance('i'), 0.2);
}

TEST(DadazuFTFontTest, CodesMapThroughTheMapOrStandForThemselves)
{
    DadazuFontEngine engine(true, false, false, true);
    const auto reference = ftref::faceOfFile(dejaVuSans);
    // The map covers codes 0 to 2 only. Codes outside it, above or below, are returned unchanged,
    // so 200 stays 200 and −5 stays −5.
    auto file = loadTrueType(engine, dejaVuSans, {40, 41, -1});
    ASSERT_TRUE(file);
    struct Case
    {
        int code, gid;
    } cases[] = {{0, 40}, {1, 41}, {2, -1}, {3, 3}, {200, 200}, {-5, -5}};
    DadazuFont *font = engine.getFont(file, {20, 0, 0, 20}, flipY);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code);
        EXPECT_EQ(file->mapCodeToGID(c.code), c.gid);
        Drawn d = draw(font, c.code);
        // Code −5 takes this branch too: it lies outside the map, keeps its negative value and is
        // not drawn either.
        if (c.gid < 0) {
            EXPECT_FALSE(d.ok); // a map's −1 means "do not draw"
            continue;
        }
        // The flags must be those of an unhinted, anti-aliased engine, as built above, or the two
        // renderings would differ for reasons other than the mapping.
        ftref::expectSameGlyph(d.ok, d.glyph,
                               ftref::render(*reference, static_cast<FT_UInt>(c.gid), 20, identityFT, 0,
                                             FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP, true));
        d.glyph.releaseData();
    }
}

// A text matrix without height has no outline, but its glyphs still render at the device matrix.
TEST(DadazuFTFontTest, TextScaleZeroGivesNoOutlinesButBitmaps)
{
    DadazuFontEngine engine(true, false, false, true);
    auto file = loadTrueType(engine, dejaVuSans);
    ASSERT_TRUE(file);
    const FT_UInt gidO = FT_Get_Char_Index(file->getFace(), 'o');
    // makeFont takes the two matrices apart, so the device matrix can stay regular while the text
    // matrix loses its height. The text scale is the text height over the pixel size, here 0 / 20.
    std::unique_ptr<DadazuFont> flat = file->makeFont({20, 0, 0, 20}, {20, 0, 0, 0});
    EXPECT_TRUE(ftFont(flat.get())->ok());
    EXPECT_EQ(ftFont(flat.get())->getTextScale(), 0);
    EXPECT_EQ(flat->getGlyphPath(static_cast<int>(gidO)), nullptr);
    Drawn d = draw(flat.get(), static_cast<int>(gidO));
    EXPECT_TRUE(d.ok);
    EXPECT_NE(d.glyph.data, nullptr);
    // Through the engine the same text matrix makes the device matrix singular as well.
    DadazuFont *viaEngine = engine.getFont(file, {20, 0, 0, 0}, flipY);
    // The product of the text matrix and flipY has determinant 0, and the engine puts a 0.01 scale
    // in its place. Its height of 0.01 would round to a pixel size of 0, so the size is held at 1.
    EXPECT_EQ(viaEngine->getMatrix(), (std::array<double, 4>{0.01, 0, 0, 0.01}));
    EXPECT_EQ(ftFont(viaEngine)->getSize(), 1);
    EXPECT_EQ(viaEngine->getGlyphPath(static_cast<int>(gidO)), nullptr);
    // The counterpart with a real height shows that the null paths above come from the text matrix
    // and not from the glyph.
    EXPECT_NE(engine.getFont(file, {20, 0, 0, 20}, flipY)->getGlyphPath(static_cast<int>(gidO)), nullptr);
}

TEST(DadazuFTFontTest, PixelSizeAndMatricesOfAFont)
{
    DadazuFontEngine engine(true, false, false, true);
    auto file = loadTrueType(engine, dejaVuSans);
    ASSERT_TRUE(file);
    struct Case
    {
        std::array<double, 4> mat, textMat;
        int size;
        double textScale;
        FT_Matrix matrix, textMatrix;
    } cases[] = {
        {{20, 0, 0, 20}, {10, 0, 0, 10}, 20, 0.5, identityFT, identityFT},
        {{12, 16, -16, 12}, {12, 16, -16, 12}, 20, 1, {39321, -52428, 52428, 39321}, {39321, -52428, 52428, 39321}},
        {{15, 0, 5, 15}, {15, 0, 5, 15}, 16, std::sqrt(250.0) / 16, {61440, 20480, 0, 61440}, {62172, 20724, 0, 62172}},
        {{0.2, 0, 0, 0.2}, {0.2, 0, 0, 0.2}, 1, 0.2, {13107, 0, 0, 13107}, identityFT},
    };
    for (const Case &c : cases) {
        std::unique_ptr<DadazuFont> font = file->makeFont(c.mat, c.textMat);
        DadazuFTFont *ft = ftFont(font.get());
        SCOPED_TRACE(::testing::Message() << c.mat[0] << " " << c.mat[1] << " " << c.mat[2] << " " << c.mat[3]);
        EXPECT_EQ(ft->getSize(), c.size);
        EXPECT_DOUBLE_EQ(ft->getTextScale(), c.textScale);
        const FT_Matrix &m = ft->getFTMatrix(), &t = ft->getFTTextMatrix();
        // FT_Matrix has no equality operator, so the entries are compared as arrays. FreeType's xy
        // is the third entry of the font's matrix and yx the second, hence the signs in the
        // rotated case.
        EXPECT_EQ((std::array<FT_Fixed, 4>{m.xx, m.xy, m.yx, m.yy}),
                  (std::array<FT_Fixed, 4>{c.matrix.xx, c.matrix.xy, c.matrix.yx, c.matrix.yy}));
        EXPECT_EQ((std::array<FT_Fixed, 4>{t.xx, t.xy, t.yx, t.yy}),
                  (std::array<FT_Fixed, 4>{c.textMatrix.xx, c.textMatrix.xy, c.textMatrix.yx, c.textMatrix.yy}));
    }
}

TEST(DadazuFTFontTest, GlyphBoxFromTheFaceBoxInFontUnitsOr16Dot16)
{
    DadazuFontEngine engine(true, false, false, true);
    auto file = asFT(engine.loadCIDFont(
        std::make_unique<NoID>(), DadazuFontSrc::fromFile(testsupport::dataPath("raster/ligature-names.otf")), 0));
    ASSERT_TRUE(file);
    // The expected boxes rest on this em size: at 20 pixels a font unit is 0.02 pixel, so 1100
    // units give 22.
    ASSERT_EQ(file->getFace()->units_per_EM, 1000);
    struct Case
    {
        FT_BBox faceBox;
        std::array<double, 4> mat;
        std::array<int, 4> box;
    } cases[] = {
        {{-100, -250, 1100, 900}, {20, 0, 0, 20}, {-2, -5, 22, 18}},
        {{-100, -250, 1100, 900}, {0, 20, -20, 0}, {-18, -2, 5, 22}},
        {{0, 0, 20000, 900}, {20, 0, 0, 20}, {0, 0, 400, 18}},
        // Taken as 16.16: 2,000,000 / 65536 is about 30 units, below a pixel at this size.
        {{0, -13107200, 2000000, 58982400}, {20, 0, 0, 20}, {0, -4, 20, 18}},
        {{0, 0, 2000000, 0}, {20, 0, 0, 20}, {0, 0, 20, 24}},
    };
    for (const Case &c : cases) {
        // The box is written into the face that the file's fonts share, and before the font is
        // made, so that the new font works from it.
        file->getFace()->bbox = c.faceBox;
        std::unique_ptr<DadazuFont> font = file->makeFont(c.mat, c.mat);
        std::array<int, 4> box;
        font->getBBox(&box[0], &box[1], &box[2], &box[3]);
        EXPECT_EQ(box, c.box) << c.faceBox.xMin << "," << c.faceBox.yMin << " " << c.faceBox.xMax << ","
                              << c.faceBox.yMax;
        // The slot is three pixels wider than the box: 22 − (−2) + 3 = 27 in the first case.
        EXPECT_EQ(font->getGlyphW(), c.box[2] - c.box[0] + 3);
    }
}

// Bounding boxes of an outline in text space: the exact one and the box of its control points.
struct OutlineBoxes
{
    // Both boxes are in font units; the caller multiplies them by 12 over the em size. The control
    // box always contains the exact one, because a Bézier curve stays within the hull of its
    // control points.
    FT_BBox exact, control;
    int contours;
};

OutlineBoxes unscaledBoxes(const fttest::Face &face, FT_UInt gid)
{
    OutlineBoxes b{};
    // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that
    // returns void. The load replaces the glyph in the face's slot, but the boxes are copied out,
    // so the result outlives the next load.
    EXPECT_EQ(FT_Load_Glyph(face.get(), gid, FT_LOAD_NO_SCALE), 0);
    FT_Outline_Get_BBox(&face.get()->glyph->outline, &b.exact);
    FT_Outline_Get_CBox(&face.get()->glyph->outline, &b.control);
    b.contours = face.get()->glyph->outline.n_contours;
    return b;
}

// Quadratic (TrueType) and cubic (CFF) outlines come out in text space: the glyph scaled by the text matrix,
// one closed subpath a contour, the points within the outline's control box and around its exact box.
TEST(DadazuFTFontTest, GlyphPathsAreTheOutlinesInTextSpace)
{
    for (const std::string &path : {dejaVuSans, nimbusSansOTF}) {
        SCOPED_TRACE(path);
        DadazuFontEngine engine(true, false, false, true);
        auto file = loadCID(engine, path);
        ASSERT_TRUE(file);
        const auto reference = ftref::faceOfFile(path);
        // With 1000 units to the em this is 0.012, so a point at 700 units belongs at 8.4 in the
        // path.
        const double emScale = 12.0 / reference->get()->units_per_EM;
        // Text at 12 units under a transformation that doubles it: the path stays at 12 units an em.
        DadazuFont *font = engine.getFont(file, {12, 0, 0, 12}, {2, 0, 0, -2, 0, 0});
        for (char ch : std::string("oOBg8%&")) {
            const FT_UInt gid = FT_Get_Char_Index(reference->get(), static_cast<FT_ULong>(ch));
            std::unique_ptr<DadazuPath> glyphPath = font->getGlyphPath(static_cast<int>(gid));
            ASSERT_NE(glyphPath, nullptr) << ch;
            const OutlineBoxes boxes = unscaledBoxes(*reference, gid);
            // The limits start inside out, so the first point sets all four.
            double xMin = 1e9, yMin = 1e9, xMax = -1e9, yMax = -1e9;
            int subpaths = 0;
            for (int i = 0; i < glyphPath->getLength(); ++i) {
                const DadazuPathPoint &p = glyphPath->getPoints()[i];
                const unsigned char flag = glyphPath->getFlags()[i];
                xMin = std::min(xMin, p.x);
                xMax = std::max(xMax, p.x);
                yMin = std::min(yMin, p.y);
                yMax = std::max(yMax, p.y);
                if (flag & dadazuPathFirst) {
                    // Each contour must open exactly one subpath, and its first point must already
                    // carry the closed flag.
                    ++subpaths;
                    EXPECT_TRUE(flag & dadazuPathClosed) << ch << " point " << i;
                }
            }
            EXPECT_EQ(subpaths, boxes.contours) << ch;
            // One 26.6 step is 1/64 pixel. The font is 24 pixels high for 12 units of text, so a
            // step is about 0.0078 units, just under the tolerance.
            const double tolerance = 0.01; // 26.6 rounding at 24 pixels, in 12-unit text space
            // A path may hold control points that lie off the curve, so its extremes need not
            // equal either box. Each is therefore held between the two: no further out than the
            // control box, no further in than the exact one.
            EXPECT_GE(xMin, boxes.control.xMin * emScale - tolerance) << ch;
            EXPECT_LE(xMin, boxes.exact.xMin * emScale + tolerance) << ch;
            EXPECT_GE(yMin, boxes.control.yMin * emScale - tolerance) << ch;
            EXPECT_LE(yMin, boxes.exact.yMin * emScale + tolerance) << ch;
            EXPECT_LE(xMax, boxes.control.xMax * emScale + tolerance) << ch;
            EXPECT_GE(xMax, boxes.exact.xMax * emScale - tolerance) << ch;
            EXPECT_LE(yMax, boxes.control.yMax * emScale + tolerance) << ch;
            EXPECT_GE(yMax, boxes.exact.yMax * emScale - tolerance) << ch;
        }
    }
}

// A glyph outline clips as the glyph renders: the clip holds every pixel of FreeType's monochrome rendering of the
// same unhinted outline, and beyond it only pixels along its edge, which the outline touches without covering
// their centres.
TEST(DadazuFTFontTest, GlyphOutlinesClipWhereTheGlyphRenders)
{
    DadazuFontEngine engine(true, false, false, true);
    auto file = loadCID(engine, dejaVuSans);
    ASSERT_TRUE(file);
    const auto reference = ftref::faceOfFile(dejaVuSans);
    DadazuFont *font = engine.getFont(file, {40, 0, 0, 40}, flipY);
    const int x0 = 50, y0 = 80, size = 200;
    for (char ch : std::string("aQ&@")) {
        const FT_UInt gid = FT_Get_Char_Index(reference->get(), static_cast<FT_ULong>(ch));
        std::unique_ptr<DadazuPath> glyphPath = font->getGlyphPath(static_cast<int>(gid));
        ASSERT_NE(glyphPath, nullptr);
        DadazuClip clip(false, 0, 0, size - 0.001, size - 0.001);
        // The path has y upwards and its origin at the glyph's, so the matrix flips it and moves
        // it to (50, 80): a point at (10, 30) lands on (60, 50).
        ASSERT_EQ(clip.clipToPath(*glyphPath, {1, 0, 0, -1, x0, y0}, 0.1, false), dadazuOk);
        const ftref::Glyph mono = ftref::render(*reference, gid, 40, identityFT, 0, FT_LOAD_NO_HINTING, false);
        ASSERT_TRUE(mono.ok);
        auto inGlyph = [&](int x, int y) {
            // FreeType's left and top give the bitmap's corner relative to the origin, with top
            // counted upwards, so row 0 lies at y0 − top.
            const int gx = x - x0 - mono.left, gy = y - y0 + mono.top;
            // The range checks must come before the lookup, since nextToGlyph also asks for pixels
            // outside the bitmap. Rows are padded to whole bytes with the leftmost pixel in the
            // highest bit: column 10 is bit 5 of byte 1.
            return gx >= 0 && gx < mono.w && gy >= 0 && gy < mono.h &&
                   (mono.rows[static_cast<size_t>(gy * ((mono.w + 7) / 8) + gx / 8)] >> (7 - gx % 8) & 1);
        };
        auto nextToGlyph = [&](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (inGlyph(x + dx, y + dy)) {
                        return true;
                    }
                }
            }
            return false;
        };
        int set = 0, missing = 0, stray = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const bool glyph = inGlyph(x, y), clipped = clip.test(x, y);
                set += glyph;
                // A rendered pixel that the clip lacks is an error wherever it lies; an extra clip
                // pixel counts only if none of its eight neighbours is rendered.
                missing += glyph && !clipped;
                stray += clipped && !glyph && !nextToGlyph(x, y);
            }
        }
        // Guards against an empty rendering, for which no pixel could be missing.
        EXPECT_GT(set, 150) << ch;
        EXPECT_EQ(missing, 0) << ch;
        EXPECT_EQ(stray, 0) << ch;
    }
}

// Coverage of device pixel (x, y) in a glyph bitmap whose origin lies at (x0, y0); 0 outside it, 255 for a set bit.
int coverageAt(const unsigned char *rows, int w, int h, bool aa, int originX, int originY, int x, int y)
{
    // originX and originY are the device position of the bitmap's top left pixel, not of the
    // glyph's origin on the baseline.
    const int gx = x - originX, gy = y - originY;
    if (gx < 0 || gx >= w || gy < 0 || gy >= h) {
        return 0;
    }
    if (aa) {
        // Anti-aliased rows are one byte a pixel without padding, unlike the packed bits below.
        return rows[gy * w + gx];
    }
    return (rows[gy * ((w + 7) / 8) + gx / 8] >> (7 - gx % 8) & 1) * 255;
}

// A glyph larger than the cache's slot that reaches out of the clip comes back cut to the clip, with the pixels of
// FreeType's whole rendering, and is never cached: at another position it is cut anew.
TEST(DadazuFTFontTest, LargeGlyphsAreRenderedOnlyInsideTheClip)
{
    for (bool aa : {true, false}) {
        SCOPED_TRACE(aa ? "anti-aliased" : "monochrome");
        DadazuFontEngine engine(true, false, false, aa);
        auto file = loadCID(engine, dejaVuSans);
        ASSERT_TRUE(file);
        const auto reference = ftref::faceOfFile(dejaVuSans);
        // The cache slot is sized from this box, so 200 units at 100 pixels an em give a slot far
        // narrower than the "W" drawn below. The reference face is a separate one and keeps its
        // own box.
        file->getFace()->bbox = FT_BBox{0, 0, 200, 200}; // a face box that understates its glyphs
        std::unique_ptr<DadazuFont> font = file->makeFont({100, 0, 0, 100}, {100, 0, 0, 100});
        ASSERT_LT(font->getGlyphW(), 20);
        const FT_UInt gid = FT_Get_Char_Index(reference->get(), 'W');
        const ftref::Glyph whole = ftref::render(*reference, gid, 100, identityFT, 0,
                                                 aa ? FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP : FT_LOAD_NO_HINTING, aa);
        ASSERT_TRUE(whole.ok);
        const DadazuClip clip(true, 20, 10, 179.999, 139.999);
        // The first origin pushes the glyph out on the right, the second on the left and at the
        // bottom, the third on the right and at the top.
        for (const auto &[x0, y0] : {std::pair{150, 120}, std::pair{-30, 200}, std::pair{100, 60}}) {
            SCOPED_TRACE(::testing::Message() << "origin " << x0 << "," << y0);
            DadazuGlyphBitmap glyph;
            DadazuClipResult clipRes;
            ASSERT_TRUE(font->getGlyph(static_cast<int>(gid), 0, 0, &glyph, x0, y0, clip, &clipRes));
            EXPECT_EQ(clipRes, dadazuClipPartial);
            EXPECT_TRUE(glyph.freeData);
            // glyph.x counts from the bitmap's left edge to the origin, the opposite sign to
            // FreeType's left. That is why the comparison below subtracts glyph.x but adds
            // whole.left.
            EXPECT_GE(x0 - glyph.x, 20);
            EXPECT_LE(x0 - glyph.x + glyph.w - 1, 179);
            int differ = 0, inked = 0;
            // Only pixels inside the clip are compared. Outside its bitmap coverageAt gives 0, so
            // a glyph cut too tightly shows up as differing pixels.
            for (int y = 10; y < 140; ++y) {
                for (int x = 20; x < 180; ++x) {
                    const int ours = coverageAt(glyph.data, glyph.w, glyph.h, aa, x0 - glyph.x, y0 - glyph.y, x, y);
                    const int theirs =
                        coverageAt(whole.rows.data(), whole.w, whole.h, aa, x0 + whole.left, y0 - whole.top, x, y);
                    differ += ours != theirs;
                    inked += theirs != 0;
                }
            }
            EXPECT_GT(inked, 200);
            // The monochrome rasteriser's drop-out control may settle a pixel beside the cut differently.
            EXPECT_LE(differ, aa ? 0 : 2);
            glyph.releaseData();
        }
        // The same glyph was drawn three times at the same subpixel position, so a cached copy
        // would have been hit by the second round.
        EXPECT_EQ(font->getCacheHits(), 0);
    }
}

TEST(DadazuFTFontTest, AdvancesForAFontSizeOfOne)
{
    DadazuFontEngine engine(true, false, false, true);
    auto file = loadCID(engine, dejaVuSans);
    ASSERT_TRUE(file);
    const auto reference = ftref::faceOfFile(dejaVuSans);
    DadazuFont *font = engine.getFont(file, {10, 0, 0, 10}, flipY);
    for (char ch : std::string("MiW ")) {
        const FT_UInt gid = FT_Get_Char_Index(reference->get(), static_cast<FT_ULong>(ch));
        ASSERT_EQ(FT_Load_Glyph(reference->get(), gid, FT_LOAD_NO_SCALE), 0);
        const double units = static_cast<double>(reference->get()->glyph->advance.x) / reference->get()->units_per_EM;
        // The advance may be off by one 26.6 step, 1/64 pixel, which at 10 pixels an em is 1/640.
        EXPECT_NEAR(font->getGlyphAdvance(static_cast<int>(gid)), units, 1.0 / 640) << ch;
    }
    // Failure is −1, so it cannot be mistaken for a glyph of zero width.
    EXPECT_EQ(font->getGlyphAdvance(1000000), -1);
}

TEST(DadazuFTFontTest, UnreadablePrograms)
{
    DadazuFontEngine engine(true, true, false, true);
    std::array<const char *, 256> encoding{};
    // Every loader reports a program it cannot open by returning null, whether the data is empty,
    // too short or the file does not exist.
    EXPECT_EQ(engine.loadType1Font(std::make_unique<NoID>(), DadazuFontSrc::fromData({}), encoding, 0), nullptr);
    EXPECT_EQ(
        engine.loadType1CFont(std::make_unique<NoID>(), DadazuFontSrc::fromData({'%', '!', 'P', 'S'}), encoding, 0),
        nullptr);
    EXPECT_EQ(engine.loadCIDFont(std::make_unique<NoID>(), DadazuFontSrc::fromFile("/nonexistent/font.otf"), 0),
              nullptr);
    // This font loads elsewhere with 0 as the last argument; the 7 alone makes it fail.
    EXPECT_EQ(engine.loadTrueTypeFont(std::make_unique<NoID>(), DadazuFontSrc::fromFile(dejaVuSans), {}, 7), nullptr);
    // A TrueType header over nothing.
    std::vector<unsigned char> truncated = {0, 1, 0, 0, 0, 9, 0, 0x80, 0, 3, 0, 0x10};
    EXPECT_EQ(engine.loadTrueTypeFont(std::make_unique<NoID>(), DadazuFontSrc::fromData(truncated), {}, 0), nullptr);
}

// Matrices from hostile content: nothing crashes, hangs or allocates without bound.
TEST(DadazuFTFontTest, HostileMatricesAreSurvived)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    DadazuFontEngine engine(true, true, false, true);
    auto file = loadCID(engine, dejaVuSans);
    ASSERT_TRUE(file);
    // Besides NaN and infinity, the entries reach the limits of double arithmetic: 1e300 squared
    // overflows to infinity and 1e-300 squared underflows to zero, so lengths and determinants
    // computed from them degenerate.
    const std::array<double, 4> textMats[] = {
        {nan, 0, 0, nan}, {inf, 0, 0, inf},       {1e300, 0, 0, 1e300},
        {1e6, 0, 0, 1e6}, {1e-300, 0, 0, 1e-300}, {1, 1e9, -1e9, 1},
    };
    for (const auto &tm : textMats) {
        SCOPED_TRACE(::testing::Message() << tm[0] << " " << tm[1]);
        DadazuFont *font = engine.getFont(file, tm, flipY);
        ASSERT_NE(font, nullptr);
        // A page-sized clip: glyphs far larger than it are found outside before they are rendered.
        const DadazuClip clip(true, 0, 0, 999.999, 999.999);
        DadazuGlyphBitmap glyph;
        DadazuClipResult clipRes;
        // Either result is accepted, as the point is that the call returns. Data is released only
        // after success, when there is a glyph to release.
        if (font->getGlyph(36, 0, 0, &glyph, 500, 500, clip, &clipRes)) {
            glyph.releaseData();
        }
        // Neither result is checked: a null path and an advance of −1 are both acceptable here.
        font->getGlyphPath(36);
        font->getGlyphAdvance(36);
    }
}

} // namespace
