/*
 * Checks caching at two levels: a font keeps rendered glyphs in sets of eight ways, and an engine
 * keeps recently used fonts. The fakes draw predictable byte patterns and count their work, so a
 * test tells a cache hit from a new rendering by whether glyphs.calls or fontsMade rose. Glyph
 * tests build a font with makeFakeFont and query it through lookup(), while engine tests ask for
 * the same font again under varied matrices. Lookups also change which entry is oldest, so the
 * order of calls within a test is part of what it checks. A short last test covers the holder of
 * font data.
 */
#include "raster/DadazuFont.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "raster/DadazuClip.h"
#include "raster/DadazuFontEngine.h"
#include "raster/DadazuFontFile.h"
#include "raster/DadazuPath.h"
#include "tests/raster/FakeFont.h"

namespace {

using fakefont::FakeFont;
using fakefont::FakeFontFile;
using fakefont::FakeID;

// The caller keeps its own reference to the file, because the rendering counters and the fake
// glyph's width are read and set there while the font is in use.
std::unique_ptr<DadazuFont> makeFakeFont(const std::shared_ptr<FakeFontFile> &file)
{
    return file->makeFont({10, 0, 0, 10}, {10, 0, 0, 10});
}

// A clip far larger than any glyph, with (500, 500) well inside.
DadazuClip wideClip()
{
    return DadazuClip(true, 0, 0, 999.999, 999.999);
}

// What one getGlyph call gave back. When glyph.freeData is true the bytes belong to the caller,
// who must call glyph.releaseData(); otherwise they stay in the font's cache and must not be
// freed.
struct Lookup
{
    bool ok;
    DadazuGlyphBitmap glyph;
    DadazuClipResult clipRes;
};

Lookup lookup(DadazuFont *font, int c, int xFrac = 0, const DadazuClip &clip = wideClip(), int x0 = 500, int y0 = 500)
{
    Lookup l{};
    // Preset to partial, so a test that expects inside or outside also proves that getGlyph wrote
    // the result.
    l.clipRes = dadazuClipPartial;
    l.ok = font->getGlyph(c, xFrac, 0, &l.glyph, x0, y0, clip, &l.clipRes);
    return l;
}

TEST(DadazuFontCacheTest, SlotSizeAndSetCountFollowTheGlyphBox)
{
    // Each slot side is the box extent plus 3: 10 + 3 = 13 and 20 + 3 = 23. An anti-aliased slot
    // takes a byte a pixel, 13 × 23 = 299; a mono row is rounded up to whole bytes, 2 × 23 = 46.
    // The set counts keep eight ways within 4 MiB: 8370 × 8 × 64 is 4,285,440, just too much, so
    // 32 sets remain. The 1024 × 1024 slot still gets one set, although that takes 8 MiB.
    struct Case
    {
        std::array<int, 4> box;
        bool aa;
        int glyphW, glyphH, glyphSize, sets;
    } cases[] = {
        {{0, 0, 10, 20}, true, 13, 23, 299, 64},       {{0, 0, 10, 20}, false, 13, 23, 46, 64},
        {{-3, -2, 2, 3}, true, 8, 8, 64, 64},          {{0, 0, 61, 61}, true, 64, 64, 4096, 64},
        {{0, 0, 87, 90}, true, 90, 93, 8370, 32},      {{0, 0, 125, 125}, true, 128, 128, 16384, 32},
        {{0, 0, 125, 126}, true, 128, 129, 16512, 16}, {{0, 0, 253, 253}, true, 256, 256, 65536, 8},
        {{0, 0, 1021, 1021}, true, 1024, 1024, 1048576, 1}, {{0, 0, 61, 125}, false, 64, 128, 1024, 64},
    };
    for (const Case &c : cases) {
        auto file = std::make_shared<FakeFontFile>(1, c.aa, c.box);
        std::unique_ptr<DadazuFont> font = makeFakeFont(file);
        SCOPED_TRACE(::testing::Message()
                     << c.box[0] << "," << c.box[1] << " " << c.box[2] << "," << c.box[3] << (c.aa ? " aa" : " mono"));
        EXPECT_EQ(font->getGlyphW(), c.glyphW);
        EXPECT_EQ(font->getGlyphH(), c.glyphH);
        EXPECT_EQ(font->getGlyphSize(), c.glyphSize);
        EXPECT_EQ(font->getCacheSets(), c.sets);
        EXPECT_EQ(font->getCacheAssoc(), 8);
    }
}

TEST(DadazuFontCacheTest, ImpossibleBoxLeavesTheFontWorkingWithoutACache)
{
    // A negative width, an area beyond 32 bits, and a slot whose eight ways are beyond 32 bits.
    const std::array<int, 4> boxes[] = {{10, 0, 0, 10}, {0, 0, 100000, 100000}, {0, 0, 20000, 20000}};
    for (const auto &box : boxes) {
        auto file = std::make_shared<FakeFontFile>(1, true, box);
        ::testing::internal::CaptureStderr();
        // The size is checked while the font is built, so the capture must surround this call. For
        // the last box, 20003 × 20003 × 8 is 3,200,960,072, above the largest signed 32-bit value,
        // though one slot alone would fit.
        std::unique_ptr<DadazuFont> font = makeFakeFont(file);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Bogus memory allocation size\n");
        EXPECT_EQ(font->getCacheAssoc(), 0);
        // With no cache both lookups render, and each hands its bitmap to the caller, who has to
        // release it.
        for (int i = 0; i < 2; ++i) {
            Lookup l = lookup(font.get(), 65);
            ASSERT_TRUE(l.ok);
            EXPECT_TRUE(l.glyph.freeData);
            l.glyph.releaseData();
        }
        EXPECT_EQ(file->glyphs.calls, 2);
    }
}

// Repeated text is answered from the cache: the counters, the rendering calls and the cached bytes agree.
TEST(DadazuFontCacheTest, RepeatedTextHitsTheCache)
{
    auto file = std::make_shared<FakeFontFile>(1);
    std::unique_ptr<DadazuFont> font = makeFakeFont(file);
    const std::string text = "the cache holds these";
    for (int pass = 0; pass < 3; ++pass) {
        for (char ch : text) {
            Lookup l = lookup(font.get(), ch);
            ASSERT_TRUE(l.ok);
            EXPECT_FALSE(l.glyph.freeData);
            EXPECT_EQ(l.glyph.x, 1);
            EXPECT_EQ(l.glyph.y, 7);
            EXPECT_EQ(l.glyph.w, 6);
            EXPECT_EQ(l.glyph.h, 8);
            // 6 × 8 pixels at one byte each. Comparing the bytes on later passes shows that the
            // slots were not overwritten by other characters.
            for (int i = 0; i < 48; ++i) {
                ASSERT_EQ(l.glyph.data[i], FakeFont::pattern(ch, 0, i)) << ch << " pass " << pass;
            }
        }
    }
    const int distinct = 10; // t h e c a o l d s and the space
    EXPECT_EQ(file->glyphs.calls, distinct);
    EXPECT_EQ(font->getCacheMisses(), distinct);
    // The text has 21 characters, so three passes make 63 lookups: 10 misses and 53 hits.
    EXPECT_EQ(font->getCacheHits(), 3 * static_cast<long long>(text.size()) - distinct);
}

TEST(DadazuFontCacheTest, EightWaysReplaceTheLeastRecentlyUsedGlyphOfTheSet)
{
    // A 5 × 5 box gives 8 × 8 slots of 8 mono bytes, small enough for the full 64 sets.
    auto file = std::make_shared<FakeFontFile>(1, false, std::array<int, 4>{0, 0, 5, 5}); // 64 sets
    std::unique_ptr<DadazuFont> font = makeFakeFont(file);
    ASSERT_EQ(font->getCacheSets(), 64);
    // Codes 3, 67, 131, ... share set 3. Each row: the code looked up and whether it must be rendered.
    struct Step
    {
        int code;
        bool renders;
    } steps[] = {
        {3, true},    {67, true},   {131, true}, {195, true}, {259, true}, {323, true},
        {387, true},  {451, true},  {3, false},  {515, true}, // evicts 67, the oldest after 3 was used again
        {3, false},   {131, false}, {67, true},               // evicts 195
        {195, true},                                          // evicts 259
        {451, false}, {515, false}, {259, true},              // evicts 323
        {4, true},                                            // another set: nothing there is disturbed
        {387, false}, {3, false},
    };
    // Running total of expected renderings; comparing it after each step pins a wrong eviction to
    // the code that exposed it.
    int calls = 0;
    for (const Step &s : steps) {
        Lookup l = lookup(font.get(), s.code);
        ASSERT_TRUE(l.ok);
        calls += s.renders ? 1 : 0;
        EXPECT_EQ(file->glyphs.calls, calls) << "code " << s.code;
        // A reused slot must hold the new glyph's bytes, not those of the glyph it replaced.
        EXPECT_EQ(l.glyph.data[0], FakeFont::pattern(s.code, 0, 0));
    }
}

TEST(DadazuFontCacheTest, SubPixelPositionsCountOnlyForSmallAntiAliasedFonts)
{
    struct Case
    {
        bool aa;
        std::array<int, 4> box;
        // Two renderings mean the fraction is part of the cache key. One means both fractions were
        // reduced to 0 before the lookup, so they share an entry.
        int renderings;             // for xFrac 1, 2, 1, 2
        std::vector<int> fracsSeen; // by the renderer
    } cases[] = {
        {true, {0, 0, 10, 20}, 2, {1, 2}},
        {true, {0, 0, 10, 47}, 2, {1, 2}}, // glyphH 50
        {true, {0, 0, 10, 57}, 1, {0}},    // glyphH 60
        {false, {0, 0, 10, 20}, 1, {0}},
    };
    for (const Case &c : cases) {
        auto file = std::make_shared<FakeFontFile>(1, c.aa, c.box);
        std::unique_ptr<DadazuFont> font = makeFakeFont(file);
        SCOPED_TRACE(::testing::Message() << "glyphH " << font->getGlyphH() << (c.aa ? " aa" : " mono"));
        for (int xFrac : {1, 2, 1, 2}) {
            ASSERT_TRUE(lookup(font.get(), 'a', xFrac).ok);
        }
        EXPECT_EQ(file->glyphs.calls, c.renderings);
        EXPECT_EQ(file->glyphs.xFracs, c.fracsSeen);
    }
}

TEST(DadazuFontCacheTest, GlyphLargerThanTheSlotIsRenderedEveryTimeAndHandedOver)
{
    auto file = std::make_shared<FakeFontFile>(1, true, std::array<int, 4>{0, 0, 3, 5}); // glyphW 6, glyphH 8
    std::unique_ptr<DadazuFont> font = makeFakeFont(file);
    // One pixel wider than the 6-pixel slot, so the bitmap cannot be copied into the cache.
    file->glyphs.w = 7;
    for (int i = 0; i < 3; ++i) {
        Lookup l = lookup(font.get(), 'W');
        ASSERT_TRUE(l.ok);
        EXPECT_TRUE(l.glyph.freeData);
        EXPECT_EQ(l.glyph.w, 7);
        EXPECT_EQ(l.glyph.data[5], FakeFont::pattern('W', 0, 5));
        l.glyph.releaseData();
    }
    EXPECT_EQ(file->glyphs.calls, 3);
    // At exactly the slot width the glyph fits: the first lookup renders and stores it, the second
    // is a hit, and the count goes from 3 to 4.
    file->glyphs.w = 6;
    lookup(font.get(), 'W');
    lookup(font.get(), 'W');
    EXPECT_EQ(file->glyphs.calls, 4);
}

TEST(DadazuFontCacheTest, ClipResultsOfRenderedAndCachedGlyphs)
{
    auto file = std::make_shared<FakeFontFile>(1);
    std::unique_ptr<DadazuFont> font = makeFakeFont(file);
    const DadazuClip clip(true, 100, 100, 199.999, 199.999);
    // The glyph covers x0 − 1 .. x0 + 4 and y0 − 7 .. y0.
    struct Case
    {
        // At (100, 150) the glyph covers x 99..104, one column outside the clip. At (150, 107) it
        // covers y 100..107, which just fits.
        int x0, y0;
        DadazuClipResult result;
        bool hasData;
    } cases[] = {
        {300, 150, dadazuClipAllOutside, false}, // rendered, found outside and not kept
        {150, 150, dadazuClipAllInside, true},   // rendered again, and cached
        {100, 150, dadazuClipPartial, true},
        {150, 210, dadazuClipAllOutside, true}, // from the cache: the caller tests the result
        {150, 107, dadazuClipAllInside, true},
    };
    for (const Case &c : cases) {
        Lookup l = lookup(font.get(), 'g', 0, clip, c.x0, c.y0);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(l.clipRes, c.result) << c.x0 << "," << c.y0;
        EXPECT_EQ(l.glyph.data != nullptr, c.hasData) << c.x0 << "," << c.y0;
        EXPECT_FALSE(l.glyph.freeData);
    }
    // Only the first two cases render: the first left nothing in the cache, and the last three
    // reuse what the second stored.
    EXPECT_EQ(file->glyphs.calls, 2);
    // A cached glyph whose corner cannot be placed is not available.
    EXPECT_FALSE(lookup(font.get(), 'g', 0, clip, INT_MIN, 150).ok);
    EXPECT_FALSE(lookup(font.get(), -1).ok);
}

// Maps y to 800 − y. The engine turns y up again, so under this matrix a font's matrix equals its
// text matrix.
std::array<double, 6> flipY = {1, 0, 0, -1, 0, 800};

// Small fonts stay up to the engine's number of places; fonts of 4 MiB caches only up to the sixteen always
// kept, the budget taking the older ones.
TEST(DadazuFontEngineTest, FontBeyondThoseKeptEvictsTheLeastRecentlyUsed)
{
    struct Case
    {
        std::array<int, 4> box;
        int kept;
    };
    // A 64 × 128 slot: 8 KiB, 64 sets of 8, 4 MiB a font.
    for (const Case &c : {Case{{0, 0, 10, 20}, DadazuFontEngine::fontCacheSize},
                          Case{{0, 0, 61, 125}, DadazuFontEngine::fontsAlwaysKept}}) {
        SCOPED_TRACE(c.kept);
        DadazuFontEngine engine(false, false, false, true);
        auto file = std::make_shared<FakeFontFile>(1, true, c.box);
        // A different size for each index, which makes each index a separate font to the engine.
        auto sized = [](int i) { return std::array<double, 4>{10.0 + i, 0, 0, 10.0 + i}; };
        std::vector<DadazuFont *> fonts;
        for (int i = 0; i < c.kept; ++i) {
            fonts.push_back(engine.getFont(file, sized(i), flipY));
        }
        EXPECT_EQ(file->fontsMade, c.kept);
        // Looking font 0 up again moves it to the front, so font 1 is now the least recently used.
        EXPECT_EQ(engine.getFont(file, sized(0), flipY), fonts[0]);
        EXPECT_EQ(file->fontsMade, c.kept);
        engine.getFont(file, sized(c.kept), flipY);
        EXPECT_EQ(file->fontsMade, c.kept + 1);
        // These must all still be cached. Font 1 is asked for only afterwards, since making it
        // again evicts another font.
        for (int i : {0, 2, c.kept - 1, c.kept}) {
            engine.getFont(file, sized(i), flipY);
        }
        EXPECT_EQ(file->fontsMade, c.kept + 1);
        engine.getFont(file, sized(1), flipY);
        EXPECT_EQ(file->fontsMade, c.kept + 2);
        // The same matrices on another file object are another font.
        auto twin = std::make_shared<FakeFontFile>(1, true, c.box);
        // The twin carries the same id 1, so fonts are matched by file object and not by id.
        engine.getFont(twin, sized(0), flipY);
        EXPECT_EQ(twin->fontsMade, 1);
    }
}

TEST(DadazuFontEngineTest, FontMatrixIsTheTextMatrixUnderTheTransformationWithYUp)
{
    DadazuFontEngine engine(false, false, false, true);
    auto file = std::make_shared<FakeFontFile>(1);
    struct Case
    {
        // The expected matrix is textMat times the upper four of ctm, with the second and fourth
        // results negated; the translation plays no part. For {1, 2, 3, 4} times itself the
        // product is {7, 10, 15, 22}, giving {7, -10, 15, -22}. Singular, tiny or NaN matrices are
        // replaced by a 0.01 scale, so a font is still returned.
        std::array<double, 4> textMat;
        std::array<double, 6> ctm;
        std::array<double, 4> mat;
    } cases[] = {
        {{12, 0, 0, 12}, {2, 0, 0, -2, 0, 1584}, {24, 0, 0, 24}},
        {{10, 0, 3, 10}, {1, 0, 0, -1, 0, 0}, {10, 0, 3, 10}},
        {{0, 10, -10, 0}, {1, 0, 0, -1, 5, 5}, {0, 10, -10, 0}},
        {{1, 2, 3, 4}, {1, 2, 3, 4, 0, 0}, {7, -10, 15, -22}},
        {{0, 0, 0, 0}, {1, 0, 0, -1, 0, 0}, {0.01, 0, 0, 0.01}},
        {{10, 0, 0, 0}, {1, 0, 0, -1, 0, 0}, {0.01, 0, 0, 0.01}},
        {{0.05, 0, 0, 0.05}, {1, 0, 0, -1, 0, 0}, {0.01, 0, 0, 0.01}},
        {{NAN, 0, 0, 10}, {1, 0, 0, -1, 0, 0}, {0.01, 0, 0, 0.01}},
    };
    for (const Case &c : cases) {
        DadazuFont *font = engine.getFont(file, c.textMat, c.ctm);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->getMatrix(), c.mat) << c.textMat[0] << " " << c.textMat[1] << " " << c.textMat[2];
    }
}

TEST(DadazuFontEngineTest, FontFilesAreFoundByIdentityAmongTheCachedFonts)
{
    DadazuFontEngine engine(false, false, false, true);
    auto one = std::make_shared<FakeFontFile>(1);
    auto two = std::make_shared<FakeFontFile>(2);
    EXPECT_EQ(engine.getFontFile(FakeID(1)), nullptr);
    engine.getFont(one, {10, 0, 0, 10}, flipY);
    engine.getFont(two, {10, 0, 0, 10}, flipY);
    EXPECT_EQ(engine.getFontFile(FakeID(1)), one);
    EXPECT_EQ(engine.getFontFile(FakeID(2)), two);
    EXPECT_EQ(engine.getFontFile(FakeID(3)), nullptr);
    // Fills every place with fonts of the second file. The first file's only font is pushed out,
    // and its file can then no longer be found, although the test still holds it.
    for (int i = 0; i < DadazuFontEngine::fontCacheSize; ++i) {
        engine.getFont(two, {11.0 + i, 0, 0, 10}, flipY);
    }
    EXPECT_EQ(engine.getFontFile(FakeID(1)), nullptr);
}

TEST(DadazuFontEngineTest, WithoutFreeTypeNothingLoads)
{
    DadazuFontEngine engine(false, true, false, true);
    EXPECT_FALSE(engine.getAA());
    // Turning anti-aliasing on later has no effect in this engine, and the loaders below return
    // null instead of failing harder.
    engine.setAA(true);
    EXPECT_FALSE(engine.getAA());
    std::array<const char *, 256> encoding{};
    EXPECT_EQ(engine.loadType1Font(std::make_unique<FakeID>(1), DadazuFontSrc::fromData({1}), encoding, 0), nullptr);
    EXPECT_EQ(engine.loadTrueTypeFont(std::make_unique<FakeID>(1), DadazuFontSrc::fromFile("x.ttf"), {}, 0), nullptr);
    EXPECT_EQ(engine.getFont(nullptr, {10, 0, 0, 10}, flipY), nullptr);
}

// isFile() tells the two kinds apart; the accessor of the other kind returns an empty value rather
// than failing.
TEST(DadazuFontSrcTest, HoldsAFileNameOrBytes)
{
    auto file = DadazuFontSrc::fromFile("/fonts/a.pfb");
    EXPECT_TRUE(file->isFile());
    EXPECT_EQ(file->getFileName(), "/fonts/a.pfb");
    EXPECT_TRUE(file->getData().empty());
    auto data = DadazuFontSrc::fromData({0x80, 0x01});
    EXPECT_FALSE(data->isFile());
    EXPECT_EQ(data->getFileName(), "");
    EXPECT_EQ(data->getData(), (std::vector<unsigned char>{0x80, 0x01}));
}

} // namespace
