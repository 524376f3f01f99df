#ifndef CORVANE_RASTER_DADAZUFONT_H
#define CORVANE_RASTER_DADAZUFONT_H

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "raster/DadazuTypes.h"

class DadazuClip;
class DadazuFontFile;
class DadazuPath;
struct DadazuGlyphRuns;

// A rendered glyph. Its origin lies x pixels right of the bitmap's left edge and y pixels below its top edge.
// Anti-aliased glyphs hold one coverage byte (0..255) a pixel; the others one bit a pixel, most significant bit
// first, rows padded to whole bytes.
struct DadazuGlyphBitmap
{
    int x = 0, y = 0;
    int w = 0, h = 0;
    bool aa = false;
    unsigned char *data = nullptr;
    // The receiver frees `data` (with std::free); otherwise it points into a glyph cache and stays valid only
    // until the next glyph is asked of the same font.
    bool freeData = false;
    // The stretches of each row, when the glyph came from a cache that found them; null otherwise.
    const DadazuGlyphRuns *runs = nullptr;

    int rowBytes() const { return aa ? w : (w + 7) / 8; }
    void releaseData()
    {
        if (freeData) {
            std::free(data);
        }
        data = nullptr;
        freeData = false;
    }
};

// Columns [start, start + length) of one glyph row that are all fully covered (opaque) or all partly covered
// (coverage 1..254); the columns between stretches are empty. A monochrome glyph's stretches are its set bits.
struct DadazuGlyphRun
{
    std::uint16_t start, length;
    bool opaque;
};

// The stretches of every row of a cached glyph, found once when it is stored: painting then neither scans the
// empty columns nor tests coverage pixel by pixel to find where a run of opaque pixels ends. The row offsets and
// the stretches share one block, so that a glyph's table is one allocation read from a few cache lines: row r's
// stretches, left to right, are the words words[words[r]] .. words[words[r + 1] − 1]. An anti-aliased glyph's
// block goes on with its spans, the touching stretches of a row merged (stretch words whose opaque bit is
// clear), indexed the same way from words[spanOffsets]: a span is what the painting of a transparent
// destination writes at once, so that it need not merge the stretches at every drawing.
struct DadazuGlyphRuns
{
    std::vector<std::uint32_t> words;
    size_t spanOffsets = 0;

    // Finds the stretches of the glyph's rows, keeping the block's storage; false (and no table) for a glyph
    // wider than a stretch word can say.
    bool build(const DadazuGlyphBitmap &glyph);
    void clear()
    {
        words.clear();
        spanOffsets = 0;
    }
    bool usable() const { return !words.empty(); }

    const std::uint32_t *rowBegin(int row) const { return words.data() + words[static_cast<size_t>(row)]; }
    const std::uint32_t *rowEnd(int row) const { return words.data() + words[static_cast<size_t>(row) + 1]; }
    // The spans of an anti-aliased glyph's row; a monochrome glyph's stretches never touch and are its spans.
    const std::uint32_t *rowSpansBegin(int row) const
    {
        return words.data() + words[spanOffsets + static_cast<size_t>(row)];
    }
    const std::uint32_t *rowSpansEnd(int row) const
    {
        return words.data() + words[spanOffsets + static_cast<size_t>(row) + 1];
    }
    // A stretch word: the start in bits 0..15, the length in bits 16..30, bit 31 set for an opaque stretch.
    static constexpr int maxWidth = 0x7fff;
    static std::uint32_t stretchWord(int start, int length, bool opaque)
    {
        return static_cast<std::uint32_t>(start) | static_cast<std::uint32_t>(length) << 16 |
               (opaque ? 0x80000000u : 0u);
    }
    static DadazuGlyphRun stretch(std::uint32_t word)
    {
        return {static_cast<std::uint16_t>(word & 0xffff), static_cast<std::uint16_t>((word >> 16) & 0x7fff),
                (word >> 31) != 0};
    }

private:
    // Appends the span offsets and the spans of rows 0..h − 1, from their stretches.
    void addSpans(int h);
};

// The record of one slot of a font's glyph cache: what the slot holds and the stretches of its glyph. Whether
// the slot is in use and its age live with its set's keys (DadazuFontCacheSet).
struct DadazuFontCacheTag
{
    int c;
    short xFrac, yFrac;
    int x, y, w, h;
    DadazuGlyphRuns runs;
};

// What a lookup reads of a set: the key of each way (code and sub-pixel position) and its state, bit 7 set
// when the way holds a glyph and the low bits its age, 0 the most recently used. The ages of a set are always
// a permutation of 0..7. The glyph records and bitmaps are touched only once a way is found.
struct DadazuFontCacheSet
{
    std::uint64_t keys[8];
    unsigned char mru[8];
};

// A font program at one size and transformation, with a set-associative cache of rendered glyphs keyed by
// character code and sub-pixel position. Made by DadazuFontFile::makeFont and kept by the font engine.
class DadazuFont
{
public:
    DadazuFont(std::shared_ptr<DadazuFontFile> fontFileA, const std::array<double, 4> &matA,
               const std::array<double, 4> &textMatA, bool aaA);
    DadazuFont(const DadazuFont &) = delete;
    DadazuFont &operator=(const DadazuFont &) = delete;
    virtual ~DadazuFont();

    // Sizes the cache from the glyph bounding box, which the font type's constructor sets.
    void initCache();

    // The glyph of code c at the sub-pixel position (xFrac, yFrac) in quarter pixels, drawn with its origin
    // at device pixel (x0, y0): from the cache, else rendered (and cached when it fits a slot). clipRes
    // receives how the glyph's box lies in the clip; a glyph wholly outside comes back without data. False
    // when the glyph cannot be rendered.
    virtual bool getGlyph(int c, int xFrac, int yFrac, DadazuGlyphBitmap *bitmap, int x0, int y0,
                          const DadazuClip &clip, DadazuClipResult *clipRes);
    // Renders without the cache; the bitmap's data is the caller's to free.
    virtual bool makeGlyph(int c, int xFrac, int yFrac, DadazuGlyphBitmap *bitmap, int x0, int y0,
                           const DadazuClip &clip, DadazuClipResult *clipRes) = 0;
    // The outline of code c in text space, or null.
    virtual std::unique_ptr<DadazuPath> getGlyphPath(int c) = 0;
    // The advance of code c for a font size of 1, or −1 when it is unknown.
    virtual double getGlyphAdvance(int c);

    // Whether this font was made from that file object at these matrices (exact comparisons).
    bool matches(const DadazuFontFile *file, const std::array<double, 4> &matA,
                 const std::array<double, 4> &textMatA) const;

    const std::shared_ptr<DadazuFontFile> &getFontFile() const { return fontFile; }
    const std::array<double, 4> &getMatrix() const { return mat; }
    const std::array<double, 4> &getTextMatrix() const { return textMat; }
    bool getAA() const { return aa; }
    void getBBox(int *xMinA, int *yMinA, int *xMaxA, int *yMaxA) const
    {
        *xMinA = xMin;
        *yMinA = yMin;
        *xMaxA = xMax;
        *yMaxA = yMax;
    }

    // The cache's geometry: a slot of glyphSize bytes holds glyphs up to glyphW × glyphH pixels; cacheAssoc
    // is 0 for a font without a cache.
    int getGlyphW() const { return glyphW; }
    int getGlyphH() const { return glyphH; }
    int getGlyphSize() const { return glyphSize; }
    int getCacheSets() const { return cacheSets; }
    int getCacheAssoc() const { return cacheAssoc; }
    // The bytes of the glyph slots.
    long long getCacheBytes() const { return static_cast<long long>(cacheSets) * cacheAssoc * glyphSize; }
    // Lookups answered from the cache, and lookups that had to render.
    long long getCacheHits() const { return cacheHits; }
    long long getCacheMisses() const { return cacheMisses; }

protected:
    std::shared_ptr<DadazuFontFile> fontFile;
    std::array<double, 4> mat;
    std::array<double, 4> textMat;
    bool aa;
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    // Set by makeGlyph when the bitmap holds only the part of the glyph inside the clip, which is valid at this
    // position alone and must not be cached.
    bool glyphCropped = false;

private:
    bool hasCache() const { return cacheAssoc > 0; }
    // The slot holding the glyph, made the most recent of its set; −1 on a miss.
    int findCached(int c, int xFrac, int yFrac);
    void storeInCache(int c, int xFrac, int yFrac, DadazuGlyphBitmap *bitmap);
    unsigned char *slotData(int slot) const { return cache.get() + static_cast<size_t>(slot) * glyphSize; }
    const DadazuGlyphRuns *runsOf(int slot) const
    {
        const DadazuGlyphRuns &r = cacheTags[static_cast<size_t>(slot)].runs;
        return r.usable() ? &r : nullptr;
    }

    struct FreeDeleter
    {
        void operator()(unsigned char *p) const { std::free(p); }
    };

    std::unique_ptr<unsigned char[], FreeDeleter> cache;
    std::vector<DadazuFontCacheSet> cacheSetKeys;
    // One record a slot; the stretch tables' storage is reused as slots are replaced.
    std::vector<DadazuFontCacheTag> cacheTags;
    int glyphW = 0, glyphH = 0, glyphSize = 0;
    int cacheSets = 0, cacheAssoc = 0;
    long long cacheHits = 0, cacheMisses = 0;
};

// The clip test of a glyph box whose top-left pixel lands at (x0 − x, y0 − y), reaching w + extra − 1 columns
// and h + extra − 1 rows further. False when the corner's coordinates do not fit an int.
bool testGlyphRect(const DadazuClip &clip, int x0, int y0, int x, int y, int w, int h, int extra,
                   DadazuClipResult *clipRes);

#endif
