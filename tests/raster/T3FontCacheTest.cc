// Type 3 glyphs through the raster device's glyph caches: the cache's geometry and replacement, glyphs drawn
// once and blitted afterwards, the boxes that keep a glyph out of its cache, and the limit of eight caches.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "document/PDFDoc.h"
#include "fonts/GlobalParams.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"
#include "raster/T3FontCache.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

class T3Test : public ::testing::Test
{
protected:
    GlobalParamsIniter initer{nullptr};
};

TEST(T3FontCacheTest, GeometryBySize)
{
    struct Case
    {
        int w, h;
        bool aa;
        int wantW, wantH, glyphSize, sets;
        bool validBBox;
    };
    const Case cases[] = {
        {20, 30, true, 20, 30, 600, 8, true},
        {64, 64, true, 64, 64, 4096, 4, true},
        {64, 65, true, 64, 65, 4160, 2, true},
        {100, 90, true, 100, 90, 9000, 1, true},
        {100, 90, false, 100, 90, 13 * 90, 8, true},
        {0, 30, true, 100, 100, 10000, 1, false},
        {30, -4, true, 100, 100, 10000, 1, false},
        {400, 300, true, 100, 100, 10000, 1, false},
        {65536, 65536, false, 100, 100, 1300, 8, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const T3FontCache cache(Ref{1, 0}, 1, 0, 0, 1, -3, -4, c.w, c.h, true, c.aa);
        EXPECT_EQ(cache.getGlyphW(), c.wantW);
        EXPECT_EQ(cache.getGlyphH(), c.wantH);
        EXPECT_EQ(cache.getGlyphX(), -3);
        EXPECT_EQ(cache.getGlyphY(), -4);
        EXPECT_EQ(cache.getGlyphSize(), c.glyphSize);
        EXPECT_EQ(cache.getCacheSets(), c.sets);
        EXPECT_EQ(cache.isValidBBox(), c.validBBox);
        EXPECT_TRUE(cache.hasCache());
    }
}

// The ninth glyph of a set replaces the one used longest ago; lookups do not change the ages.
TEST(T3FontCacheTest, NinthGlyphOfASetReplacesTheOldest)
{
    T3FontCache cache(Ref{1, 0}, 1, 0, 0, 1, 0, 0, 10, 10, true, true);
    ASSERT_EQ(cache.getCacheSets(), 8);
    // Codes 3, 11, 19, ... share set 3.
    std::vector<int> slots;
    for (int i = 0; i < 8; ++i) {
        slots.push_back(cache.replaceOldest(3 + 8 * i));
        EXPECT_GE(slots.back(), 3 * T3FontCache::cacheAssoc);
        EXPECT_LT(slots.back(), 4 * T3FontCache::cacheAssoc);
    }
    EXPECT_EQ(cache.findGlyph(3), slots[0]);
    EXPECT_EQ(cache.replaceOldest(3 + 8 * 8), slots[0]);
    EXPECT_EQ(cache.findGlyph(3), -1);
    for (int i = 1; i <= 8; ++i) {
        EXPECT_GE(cache.findGlyph(3 + 8 * i), 0) << i;
        const T3FontCacheTag &tag = cache.getTag(cache.findGlyph(3 + 8 * i));
        EXPECT_EQ(tag.age(), 8 - i);
    }
    EXPECT_EQ(cache.findGlyph(4), -1);
}

//------------------------------------------------------------------------
// Type 3 fonts on pages
//------------------------------------------------------------------------

struct Type3Font
{
    std::string bbox = "0 0 1000 1000";
    // The procedure of glyph "a" (code 97).
    std::string proc = "1000 0 0 0 800 800 d1 0 0 800 800 re f";
    std::string resources;
};

// A 200 × 100 page showing `content` with the fonts /T0, /T1, ...: font i is object 5 + 2i, its glyph procedure
// 6 + 2i.
std::string type3Pdf(const std::string &content, const std::vector<Type3Font> &fonts)
{
    std::string fontRes;
    std::vector<std::string> objects = {testsupport::PdfBuilder::stream("", content)};
    for (size_t i = 0; i < fonts.size(); ++i) {
        const int fontNum = 5 + 2 * static_cast<int>(i);
        fontRes += "/T" + std::to_string(i) + " " + testsupport::PdfBuilder::ref(fontNum) + " ";
        objects.push_back("<< /Type /Font /Subtype /Type3 /FontBBox [" + fonts[i].bbox +
                          "] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a " +
                          testsupport::PdfBuilder::ref(fontNum + 1) +
                          " >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                          "/Widths [1000]" +
                          (fonts[i].resources.empty() ? "" : " /Resources " + fonts[i].resources) + " >>");
        objects.push_back(testsupport::PdfBuilder::stream("", fonts[i].proc));
    }
    return testsupport::buildPagesPdf({"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /Font << " +
                                       fontRes + ">> >> /Contents 4 0 R >>"},
                                      "", objects);
}

struct Rendered
{
    std::unique_ptr<DadazuBitmap> bitmap;
    std::unique_ptr<DadazuOutputDev> dev;
    std::vector<std::string> messages;
};

Rendered renderType3(const std::string &content, const std::vector<Type3Font> &fonts,
                     DadazuColorMode mode = dadazuModeRGB8)
{
    testsupport::ErrorCapture errors;
    Rendered r;
    const std::unique_ptr<PDFDoc> doc = testsupport::openPdf(type3Pdf(content, fonts));
    EXPECT_TRUE(doc && doc->isOk());
    const unsigned char white[8] = {255, 255, 255};
    r.dev = std::make_unique<DadazuOutputDev>(mode, 1, white);
    r.dev->startDoc(doc.get());
    doc->displayPage(r.dev.get(), 1, 72, 72, 0, false, true, false);
    r.bitmap = r.dev->takeBitmap();
    r.messages = errors.messages();
    return r;
}

int inkOf(const DadazuBitmap &bitmap)
{
    int ink = 0;
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        for (int x = 0; x < bitmap.getWidth(); ++x) {
            unsigned char p[8];
            bitmap.getPixel(x, y, p);
            ink += p[0] < 128;
        }
    }
    return ink;
}

bool has(const std::vector<std::string> &messages, const std::string &text)
{
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

// Four glyphs: the first runs its procedure into a cache slot, the other three come from the cache. The page is
// the same, pixel for pixel, as when every glyph runs its procedure (d0 caches nothing), in every colour mode.
TEST_F(T3Test, CachedGlyphsMatchDrawnOnes)
{
    const std::string text = "BT /T0 20 Tf 10 10 Td (aaaa) Tj ET";
    Type3Font uncached;
    uncached.proc = "1000 0 d0 0 0 800 800 re f";
    for (DadazuColorMode mode : {dadazuModeRGB8, dadazuModeMono8, dadazuModeCMYK8, dadazuModeMono1}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const Rendered cached = renderType3(text, {Type3Font()}, mode);
        ASSERT_EQ(cached.dev->getNumT3FontCaches(), 1);
        EXPECT_EQ(cached.dev->getT3FontCache(0).getFills(), 1);
        EXPECT_EQ(cached.dev->getT3FontCache(0).getHits(), 3);
        const Rendered drawn = renderType3(text, {uncached}, mode);
        EXPECT_EQ(drawn.dev->getT3FontCache(0).getFills(), 0);
        const DadazuBitmap &a = *cached.bitmap, &b = *drawn.bitmap;
        ASSERT_EQ(a.getRowSize() * a.getHeight(), b.getRowSize() * b.getHeight());
        EXPECT_TRUE(std::equal(a.getDataPtr(), a.getDataPtr() + a.getRowSize() * a.getHeight(), b.getDataPtr()));
        if (mode == dadazuModeRGB8) {
            // Four squares of 16 × 16 pixels.
            EXPECT_EQ(inkOf(a), 4 * 16 * 16);
        }
    }
}

// Which glyphs stay out of the cache, and what is said about them.
TEST_F(T3Test, GlyphsKeptOutOfTheCache)
{
    struct Case
    {
        const char *name;
        std::string bbox, proc;
        int fills;
        std::vector<std::string> said; // of the warnings below
    };
    const Case cases[] = {
        // Without a bounding box a glyph of 6 pixels fits the box of 30 × 45 around the origin; one of 60 does
        // not, and nothing is said.
        {"no bbox, small glyph", "0 0 0 0", "1000 0 0 0 300 300 d1 0 0 300 300 re f", 1, {}},
        {"no bbox, large glyph", "0 0 0 0", "1000 0 0 0 3000 3000 d1 0 0 3000 3000 re f", 0, {}},
        {"glyph beyond its font's box",
         "0 0 1000 1000",
         "1000 0 0 0 3000 3000 d1 0 0 3000 3000 re f",
         0,
         {"Bad bounding box in Type 3 glyph"}},
        {"q before d1",
         "0 0 1000 1000",
         "q 1000 0 0 0 800 800 d1 0 0 800 800 re f Q",
         0,
         {"Save (q) operator before d0/d1 in Type 3 glyph"}},
        {"Q before d1",
         "0 0 1000 1000",
         "q Q 1000 0 0 0 800 800 d1 0 0 800 800 re f",
         0,
         {"Save (q) operator before d0/d1 in Type 3 glyph", "Restore (Q) operator before d0/d1 in Type 3 glyph"}},
        {"q after d1", "0 0 1000 1000", "1000 0 0 0 800 800 d1 q 0 0 800 800 re f Q", 1, {}},
    };
    const std::vector<std::string> warnings = {"Bad bounding box in Type 3 glyph",
                                               "Save (q) operator before d0/d1 in Type 3 glyph",
                                               "Restore (Q) operator before d0/d1 in Type 3 glyph"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Type3Font font;
        font.bbox = c.bbox;
        font.proc = c.proc;
        const Rendered r = renderType3("BT /T0 20 Tf 10 20 Td (aa) Tj ET", {font});
        ASSERT_EQ(r.dev->getNumT3FontCaches(), 1);
        EXPECT_EQ(r.dev->getT3FontCache(0).getFills(), c.fills);
        EXPECT_EQ(r.dev->getT3FontCache(0).getHits(), c.fills);
        EXPECT_GT(inkOf(*r.bitmap), 20);
        for (const std::string &w : warnings) {
            EXPECT_EQ(has(r.messages, w), has(c.said, w)) << w;
        }
    }
}

TEST_F(T3Test, NoBoundingBoxGivesTheDefaultBox)
{
    Type3Font font;
    font.bbox = "0 0 0 0";
    const Rendered r = renderType3("BT /T0 20 Tf 10 20 Td (a) Tj ET", {font});
    ASSERT_EQ(r.dev->getNumT3FontCaches(), 1);
    const T3FontCache &cache = r.dev->getT3FontCache(0);
    EXPECT_FALSE(cache.isValidBBox());
    EXPECT_EQ(cache.getGlyphX(), -5 - 2);
    EXPECT_EQ(cache.getGlyphY(), -30 - 2);
    EXPECT_EQ(cache.getGlyphW(), 30 + 4);
    EXPECT_EQ(cache.getGlyphH(), 45 + 4);
}

// The ninth font evicts the cache used longest ago; glyphs of a font seen again at the same matrix use its cache,
// which moves to the front.
TEST_F(T3Test, NinthFontEvictsTheLeastRecentlyUsedCache)
{
    std::string content = "BT ";
    for (int i = 0; i < 9; ++i) {
        content += "/T" + std::to_string(i) + " 20 Tf (a) Tj ";
    }
    content += "/T1 20 Tf (a) Tj ET";
    const Rendered r = renderType3(content, std::vector<Type3Font>(9));
    ASSERT_EQ(r.dev->getNumT3FontCaches(), DadazuOutputDev::maxT3FontCaches);
    EXPECT_EQ(r.dev->getT3FontCache(0).getFontID().num, 5 + 2 * 1);
    EXPECT_EQ(r.dev->getT3FontCache(0).getHits(), 1);
    EXPECT_EQ(r.dev->getT3FontCache(1).getFontID().num, 5 + 2 * 8);
    for (int i = 0; i < r.dev->getNumT3FontCaches(); ++i) {
        EXPECT_NE(r.dev->getT3FontCache(i).getFontID().num, 5) << "font 0 is still cached";
    }
}

// A glyph procedure of font 0 draws with eight further Type 3 fonts: the eighth would evict font 0's cache while
// its glyph is being drawn, so that glyph is skipped with a warning.
TEST_F(T3Test, CacheOfAGlyphBeingDrawnIsNotEvicted)
{
    std::vector<Type3Font> fonts(9);
    std::string nested = "1000 0 d0 BT ";
    std::string fontRes;
    for (int i = 1; i < 9; ++i) {
        nested += "/T" + std::to_string(i) + " 100 Tf (a) Tj ";
        fontRes += "/T" + std::to_string(i) + " " + testsupport::PdfBuilder::ref(5 + 2 * i) + " ";
    }
    fonts[0].proc = nested + "ET";
    fonts[0].resources = "<< /Font << " + fontRes + ">> >>";
    const Rendered r = renderType3("BT /T0 20 Tf 10 20 Td (a) Tj ET", fonts);
    EXPECT_TRUE(
        has(r.messages, "t3FontCache reaches limit but font still on stack in DadazuOutputDev::beginType3Char"));
    EXPECT_EQ(r.dev->getNumT3FontCaches(), DadazuOutputDev::maxT3FontCaches);
    EXPECT_EQ(r.dev->getT3FontCache(DadazuOutputDev::maxT3FontCaches - 1).getFontID().num, 5);
}

// Hostile boxes: huge or overflowing bounding boxes and d1 boxes draw what they can and never crash.
TEST_F(T3Test, HostileBoxes)
{
    // PDF numbers have no exponents: 10^30 is written out.
    const std::string big = "1" + std::string(30, '0');
    const std::string boxes[] = {"-" + big + " -" + big + " " + big + " " + big, "0 0 " + big + " 1",
                                 "-2147483648 0 2147483647 5", "1000 1000 0 0"};
    for (const std::string &bbox : boxes) {
        SCOPED_TRACE(bbox);
        Type3Font font;
        font.bbox = bbox;
        font.proc = "1000 0 " + bbox + " d1 0 0 800 800 re f";
        const Rendered r = renderType3("BT /T0 20 Tf 10 20 Td (aa) Tj ET", {font});
        EXPECT_EQ(r.dev->getNumT3FontCaches(), 1);
        EXPECT_GT(inkOf(*r.bitmap), 100);
    }
}

// cairo writes user fonts as Type 3 fonts whose glyph procedures fill paths: most glyphs come from the caches.
TEST_F(T3Test, CairoUserFontHitsItsCaches)
{
    PDFDoc doc(std::make_unique<GooString>(testsupport::dataPath("raster/text/cairo-type3.pdf")));
    ASSERT_TRUE(doc.isOk());
    const unsigned char white[8] = {255, 255, 255};
    DadazuOutputDev dev(dadazuModeRGB8, 1, white);
    for (double dpi : {72.0, 150.0}) {
        dev.startDoc(&doc);
        doc.displayPage(&dev, 1, dpi, dpi, 0, false, true, false);
        long long hits = 0, fills = 0;
        for (int i = 0; i < dev.getNumT3FontCaches(); ++i) {
            hits += dev.getT3FontCache(i).getHits();
            fills += dev.getT3FontCache(i).getFills();
        }
        std::cout << "cairo-type3.pdf at " << dpi << " dpi: " << dev.getNumT3FontCaches() << " caches, " << fills
                  << " glyphs drawn into them, " << hits << " blitted from them\n";
        EXPECT_GE(dev.getNumT3FontCaches(), 3);
        EXPECT_GE(fills, 6);
        EXPECT_GT(hits, 8 * fills);
    }
}

} // namespace
