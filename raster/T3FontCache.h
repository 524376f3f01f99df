#ifndef CORVANE_RASTER_T3FONTCACHE_H
#define CORVANE_RASTER_T3FONTCACHE_H

#include <cstdlib>
#include <memory>
#include <vector>

#include "objects/Object.h"
#include "raster/DadazuTypes.h"

class Dadazu;
class DadazuBitmap;

// One slot of a Type 3 glyph cache.
struct T3FontCacheTag
{
    unsigned short code;
    // Bit 15: the slot holds a glyph; bits 0 to 14: its age within the set, 0 the most recently used. The
    // ages of a set are always a permutation of 0..7.
    unsigned short mru;

    static constexpr unsigned short validBit = 0x8000;
    static constexpr unsigned short ageMask = 0x7fff;

    bool isValid() const { return mru & validBit; }
    int age() const { return mru & ageMask; }
};

// Rendered glyphs of one Type 3 font at one glyph-space-to-device matrix, in a set-associative cache of
// coverage bitmaps (one byte a pixel when anti-aliased, else one bit), so that a repeated glyph is blitted
// instead of running its procedure again. Every glyph of the cache gets a box of glyphW × glyphH pixels whose
// top-left corner lies (glyphX, glyphY) from the glyph origin.
class T3FontCache
{
public:
    static constexpr int cacheAssoc = 8;

    T3FontCache(Ref fontIDA, double m11A, double m12A, double m21A, double m22A, int glyphXA, int glyphYA, int glyphWA,
                int glyphHA, bool validBBoxA, bool aa);
    T3FontCache(const T3FontCache &) = delete;
    T3FontCache &operator=(const T3FontCache &) = delete;

    // Made for that font at that matrix (exact comparisons).
    bool matches(Ref idA, double m11A, double m12A, double m21A, double m22A) const
    {
        return fontID == idA && m11 == m11A && m12 == m12A && m21 == m21A && m22 == m22A;
    }

    // The valid slot holding the glyph of `code`, or −1. Ages are left as they are.
    int findGlyph(unsigned int code) const;
    // The slot that takes the glyph of `code`: the oldest of its set, made the most recent; the others of the
    // set grow older by one.
    int replaceOldest(unsigned int code);

    bool hasCache() const { return !cacheTags.empty(); }
    T3FontCacheTag *getTagPtr(int slot) { return &cacheTags[static_cast<size_t>(slot)]; }
    const T3FontCacheTag &getTag(int slot) const { return cacheTags[static_cast<size_t>(slot)]; }
    unsigned char *getData(int slot) { return cacheData.get() + static_cast<size_t>(slot) * glyphSize; }

    Ref getFontID() const { return fontID; }
    int getGlyphX() const { return glyphX; }
    int getGlyphY() const { return glyphY; }
    int getGlyphW() const { return glyphW; }
    int getGlyphH() const { return glyphH; }
    bool isValidBBox() const { return validBBox; }
    bool isAA() const { return aa; }
    int getGlyphSize() const { return glyphSize; }
    int getCacheSets() const { return cacheSets; }

    // Glyphs drawn from the cache, and glyphs whose procedure ran to fill a slot.
    long long getHits() const { return hits; }
    long long getFills() const { return fills; }
    void countHit() { ++hits; }
    void countFill() { ++fills; }

private:
    int setOf(unsigned int code) const { return static_cast<int>(code & static_cast<unsigned int>(cacheSets - 1)); }

    struct FreeDeleter
    {
        void operator()(unsigned char *p) const { std::free(p); }
    };

    Ref fontID;
    double m11, m12, m21, m22;
    int glyphX, glyphY;
    int glyphW, glyphH;
    bool validBBox;
    bool aa;
    int glyphSize = 0;
    int cacheSets = 1;
    std::unique_ptr<unsigned char[], FreeDeleter> cacheData;
    std::vector<T3FontCacheTag> cacheTags;
    long long hits = 0, fills = 0;
};

// A Type 3 glyph being drawn by its procedure. While a glyph goes into a cache slot, the device draws into a
// glyph bitmap of its own and keeps the page's bitmap and rasteriser here.
struct T3GlyphStackEntry
{
    unsigned short code = 0;
    // d0 or d1 was seen.
    bool haveDx = false;
    bool doNotCache = false;
    T3FontCache *cache = nullptr;
    // The slot the glyph goes into; null when it is drawn straight onto the page.
    T3FontCacheTag *cacheTag = nullptr;
    unsigned char *cacheData = nullptr;
    std::unique_ptr<DadazuBitmap> origBitmap;
    std::unique_ptr<Dadazu> origDadazu;
    DadazuColorMode origColorMode = dadazuModeRGB8;
    double origCTM4 = 0, origCTM5 = 0;
};

#endif
