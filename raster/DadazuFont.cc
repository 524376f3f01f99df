#include "raster/DadazuFont.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/gmem.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuFontFile.h"
#include "raster/DadazuPath.h"

namespace {

constexpr unsigned int tagValid = 0x80000000u;
constexpr unsigned int tagAgeMask = 0x7fffffffu;
constexpr int cacheWays = 8;

// Larger glyphs are positioned on whole pixels: at that size a quarter pixel no longer shows, and four copies
// of each would crowd the cache.
constexpr int maxSubpixelGlyphH = 50;

unsigned int ageOf(const DadazuFontCacheTag &tag)
{
    return tag.mru & tagAgeMask;
}

void setAge(DadazuFontCacheTag *tag, unsigned int age)
{
    tag->mru = (tag->mru & tagValid) | age;
}

// A page of text holds some sixty glyphs a font, each at up to four sub-pixel positions: the cache keeps 256 of
// them whatever the resolution, so that a page and the next one draw from it instead of rendering each glyph
// again (a budget fixed in bytes would keep half as many at 300 dpi as at 150 and render them over and over).
// Only glyphs beyond 128 × 128 pixels, headings and display sizes, get fewer sets, keeping a font's cache within
// 4 MiB; its memory is touched only as glyphs are stored.
int setsForGlyphSize(int glyphSize)
{
    constexpr int maxSets = 32;
    constexpr long long budget = 4 * 1024 * 1024;
    int sets = maxSets;
    while (sets > 1 && static_cast<long long>(sets) * 8 * glyphSize > budget) {
        sets /= 2;
    }
    return sets;
}

} // namespace

bool testGlyphRect(const DadazuClip &clip, int x0, int y0, int x, int y, int w, int h, int extra,
                   DadazuClipResult *clipRes)
{
    int left, top;
    if (__builtin_sub_overflow(x0, x, &left) || __builtin_sub_overflow(y0, y, &top)) {
        return false;
    }
    // The far edges only bound the test; saturating them keeps it exact for every box that fits a bitmap.
    const long long right = std::min<long long>(INT_MAX, static_cast<long long>(left) + w + extra - 1);
    const long long bottom = std::min<long long>(INT_MAX, static_cast<long long>(top) + h + extra - 1);
    *clipRes = clip.testRect(left, top, static_cast<int>(right), static_cast<int>(bottom));
    return true;
}

DadazuFont::DadazuFont(std::shared_ptr<DadazuFontFile> fontFileA, const std::array<double, 4> &matA,
                       const std::array<double, 4> &textMatA, bool aaA)
    : fontFile(std::move(fontFileA)), mat(matA), textMat(textMatA), aa(aaA)
{
}

DadazuFont::~DadazuFont() = default;

void DadazuFont::initCache()
{
    cacheAssoc = 0;
    const long long w = static_cast<long long>(xMax) - xMin + 3;
    const long long h = static_cast<long long>(yMax) - yMin + 3;
    if (w < 1 || h < 1 || w > INT_MAX / h) {
        std::fputs("Bogus memory allocation size\n", stderr);
        return;
    }
    glyphW = static_cast<int>(w);
    glyphH = static_cast<int>(h);
    glyphSize = aa ? glyphW * glyphH : ((glyphW + 7) / 8) * glyphH;
    cacheSets = setsForGlyphSize(glyphSize);
    // A face box from a hostile program can ask for gigabytes: the cache must fit the allocator's 32-bit sizes
    // (beyond that the font goes uncached). Pages are touched only as glyphs are stored, so a large font's cache
    // costs what it holds.
    cache.reset(static_cast<unsigned char *>(checkedAllocCount(cacheSets * cacheWays, glyphSize, true)));
    if (!cache) {
        return;
    }
    cacheTags.assign(static_cast<size_t>(cacheSets) * cacheWays, DadazuFontCacheTag{});
    for (size_t i = 0; i < cacheTags.size(); ++i) {
        cacheTags[i].mru = static_cast<unsigned int>(i % cacheWays);
    }
    cacheAssoc = cacheWays;
}

bool DadazuFont::getGlyph(int c, int xFrac, int yFrac, DadazuGlyphBitmap *bitmap, int x0, int y0,
                          const DadazuClip &clip, DadazuClipResult *clipRes)
{
    if (!aa || glyphH > maxSubpixelGlyphH) {
        xFrac = yFrac = 0;
    }
    if (hasCache()) {
        const int slot = findCached(c, xFrac, yFrac);
        if (slot >= 0) {
            ++cacheHits;
            const DadazuFontCacheTag &tag = cacheTags[static_cast<size_t>(slot)];
            *bitmap = DadazuGlyphBitmap{tag.x, tag.y, tag.w, tag.h, aa, slotData(slot), false};
            return testGlyphRect(clip, x0, y0, tag.x, tag.y, tag.w, tag.h, 0, clipRes);
        }
    }
    ++cacheMisses;
    glyphCropped = false;
    if (!makeGlyph(c, xFrac, yFrac, bitmap, x0, y0, clip, clipRes)) {
        return false;
    }
    if (*clipRes == dadazuClipAllOutside) {
        bitmap->releaseData();
        return true;
    }
    if (hasCache() && !glyphCropped && bitmap->data && bitmap->w >= 0 && bitmap->h >= 0 && bitmap->w <= glyphW &&
        bitmap->h <= glyphH) {
        storeInCache(c, xFrac, yFrac, bitmap);
    }
    return true;
}

int DadazuFont::findCached(int c, int xFrac, int yFrac)
{
    const int set = (c & (cacheSets - 1)) * cacheAssoc;
    DadazuFontCacheTag *tags = &cacheTags[static_cast<size_t>(set)];
    for (int j = 0; j < cacheAssoc; ++j) {
        DadazuFontCacheTag &tag = tags[j];
        if (!(tag.mru & tagValid) || tag.c != c || tag.xFrac != xFrac || tag.yFrac != yFrac) {
            continue;
        }
        const unsigned int age = ageOf(tag);
        for (int k = 0; k < cacheAssoc; ++k) {
            if (k != j && ageOf(tags[k]) < age) {
                setAge(&tags[k], ageOf(tags[k]) + 1);
            }
        }
        tag.mru = tagValid;
        return set + j;
    }
    return -1;
}

void DadazuFont::storeInCache(int c, int xFrac, int yFrac, DadazuGlyphBitmap *bitmap)
{
    const int set = (c & (cacheSets - 1)) * cacheAssoc;
    DadazuFontCacheTag *tags = &cacheTags[static_cast<size_t>(set)];
    for (int j = 0; j < cacheAssoc; ++j) {
        DadazuFontCacheTag &tag = tags[j];
        if (ageOf(tag) != static_cast<unsigned int>(cacheAssoc - 1)) {
            continue;
        }
        tag.mru = tagValid;
        tag.c = c;
        tag.xFrac = static_cast<short>(xFrac);
        tag.yFrac = static_cast<short>(yFrac);
        tag.x = bitmap->x;
        tag.y = bitmap->y;
        tag.w = bitmap->w;
        tag.h = bitmap->h;
        unsigned char *slot = slotData(set + j);
        std::memcpy(slot, bitmap->data, static_cast<size_t>(bitmap->h) * bitmap->rowBytes());
        bitmap->releaseData();
        bitmap->data = slot;
        for (int k = 0; k < cacheAssoc; ++k) {
            if (k != j) {
                setAge(&tags[k], ageOf(tags[k]) + 1);
            }
        }
        return;
    }
}

double DadazuFont::getGlyphAdvance(int)
{
    return -1;
}

bool DadazuFont::matches(const DadazuFontFile *file, const std::array<double, 4> &matA,
                         const std::array<double, 4> &textMatA) const
{
    return fontFile.get() == file && mat == matA && textMat == textMatA;
}
