#include "raster/T3FontCache.h"

#include "base/Error.h"
#include "base/gmem.h"

namespace {

// A set never takes more than 128 KiB, so that a font with large glyphs keeps few sets rather than few bytes.
int setsFor(int glyphSize)
{
    if (glyphSize <= 2048) {
        return 8;
    }
    if (glyphSize <= 4096) {
        return 4;
    }
    if (glyphSize <= 8192) {
        return 2;
    }
    return 1;
}

// Boxes beyond this many pixels come from bogus bounding boxes; such fonts get a modest box instead and their
// larger glyphs are drawn uncached.
constexpr long long maxGlyphPixels = 100000;
// All the data of one cache stays below 10 MiB.
constexpr int maxCacheBytes = 1310720 * 8;

} // namespace

T3FontCache::T3FontCache(Ref fontIDA, double m11A, double m12A, double m21A, double m22A, int glyphXA, int glyphYA,
                         int glyphWA, int glyphHA, bool validBBoxA, bool aaA)
    : fontID(fontIDA), m11(m11A), m12(m12A), m21(m21A), m22(m22A), glyphX(glyphXA), glyphY(glyphYA), glyphW(glyphWA),
      glyphH(glyphHA), validBBox(validBBoxA), aa(aaA)
{
    if (glyphW <= 0 || glyphH <= 0 || static_cast<long long>(glyphW) * glyphH > maxGlyphPixels) {
        glyphW = glyphH = 100;
        validBBox = false;
    }
    glyphSize = aa ? glyphW * glyphH : (glyphW + 7) / 8 * glyphH;
    cacheSets = setsFor(glyphSize);
    if (glyphSize >= maxCacheBytes / cacheAssoc / cacheSets) {
        error(errSyntaxWarning, -1,
              "Not creating cacheData for T3FontCache, it asked for too much memory.\n"
              "       This could teoretically result in wrong rendering,\n"
              "       but most probably the document is bogus.\n"
              "       Please report a bug if you think the rendering may be wrong because of this.");
        return;
    }
    cacheData.reset(static_cast<unsigned char *>(checkedAllocCount(cacheSets * cacheAssoc, glyphSize, true)));
    if (!cacheData) {
        return;
    }
    cacheTags.resize(static_cast<size_t>(cacheSets) * cacheAssoc);
    for (size_t i = 0; i < cacheTags.size(); ++i) {
        cacheTags[i] = {0, static_cast<unsigned short>(i % cacheAssoc)};
    }
}

int T3FontCache::findGlyph(unsigned int code) const
{
    if (!hasCache()) {
        return -1;
    }
    const int first = setOf(code) * cacheAssoc;
    for (int slot = first; slot < first + cacheAssoc; ++slot) {
        const T3FontCacheTag &tag = getTag(slot);
        if (tag.isValid() && tag.code == static_cast<unsigned short>(code)) {
            return slot;
        }
    }
    return -1;
}

int T3FontCache::replaceOldest(unsigned int code)
{
    const int first = setOf(code) * cacheAssoc;
    int chosen = -1;
    for (int slot = first; slot < first + cacheAssoc; ++slot) {
        T3FontCacheTag *tag = getTagPtr(slot);
        if (tag->age() == cacheAssoc - 1) {
            chosen = slot;
            tag->code = static_cast<unsigned short>(code);
            tag->mru = T3FontCacheTag::validBit;
        } else {
            tag->mru = static_cast<unsigned short>((tag->mru & T3FontCacheTag::validBit) | (tag->age() + 1));
        }
    }
    return chosen;
}
