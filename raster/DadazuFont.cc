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

constexpr unsigned char wayValid = 0x80;
constexpr unsigned char wayAgeMask = 0x7f;
constexpr int cacheWays = 8;
static_assert(sizeof(DadazuFontCacheSet::keys) == cacheWays * sizeof(std::uint64_t));

// Larger glyphs are positioned on whole pixels: at that size a quarter pixel no longer shows, and four copies
// of each would crowd the cache.
constexpr int maxSubpixelGlyphH = 50;

std::uint64_t cacheKey(int c, int xFrac, int yFrac)
{
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(c)) << 32 |
           static_cast<std::uint64_t>(static_cast<std::uint16_t>(xFrac)) << 16 | static_cast<std::uint16_t>(yFrac);
}

constexpr std::uint64_t lowBits = 0x0101010101010101ULL;
constexpr std::uint64_t highBits = 0x8080808080808080ULL;

// Makes way j the most recent of its set: the ways younger than it age by one. The eight states are aged as one
// word: with bit 7 set in every byte, subtracting the age leaves it set exactly in the bytes of an age not below
// it, and no borrow crosses a byte; adding one to an age below 7 carries into no other bit.
void makeMostRecent(DadazuFontCacheSet &set, int j)
{
    static_assert(sizeof set.mru == sizeof(std::uint64_t) && cacheWays == 8);
    const unsigned age = set.mru[j] & wayAgeMask;
    std::uint64_t states;
    std::memcpy(&states, set.mru, sizeof states);
    const std::uint64_t ages = states & (lowBits * wayAgeMask);
    const std::uint64_t younger = ~((ages | highBits) - lowBits * age) & highBits;
    states += younger >> 7;
    std::memcpy(set.mru, &states, sizeof states);
    set.mru[j] = wayValid;
}

// A page of text holds some sixty glyphs a font, each at up to four sub-pixel positions: the cache keeps 512 of
// them whatever the resolution, so that a page and the next one draw from it instead of rendering each glyph
// again (a budget fixed in bytes would keep half as many at 300 dpi as at 150 and render them over and over).
// With 64 sets, the printable ASCII codes that share a set (c and c + 64) fit its eight ways at all four
// positions; 32 sets thrashed there, rendering two glyphs in five again within one font's life. Only glyphs
// beyond 8 KiB of coverage, headings and display sizes, get fewer sets, keeping a font's cache within 4 MiB; its
// memory is touched only as glyphs are stored.
int setsForGlyphSize(int glyphSize)
{
    constexpr int maxSets = 64;
    constexpr long long budget = 4 * 1024 * 1024;
    int sets = maxSets;
    while (sets > 1 && static_cast<long long>(sets) * 8 * glyphSize > budget) {
        sets /= 2;
    }
    return sets;
}

bool hasZeroByte(std::uint64_t v)
{
    return ((v - lowBits) & ~v & highBits) != 0;
}

std::uint64_t wordAt(const unsigned char *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The end of the stretch from i of coverage bytes equal to value, eight at a time while whole words match.
int sameCoverageEnd(const unsigned char *row, int i, int w, unsigned char value)
{
    const std::uint64_t all = lowBits * value;
    while (i + 8 <= w && wordAt(row + i) == all) {
        i += 8;
    }
    while (i < w && row[i] == value) {
        ++i;
    }
    return i;
}

// The end of the stretch from i of partial coverage (neither 0 nor 255), eight at a time while a word holds
// neither.
int partialCoverageEnd(const unsigned char *row, int i, int w)
{
    while (i + 8 <= w) {
        const std::uint64_t v = wordAt(row + i);
        if (hasZeroByte(v) || hasZeroByte(~v)) {
            break;
        }
        i += 8;
    }
    while (i < w && row[i] != 0 && row[i] != 255) {
        ++i;
    }
    return i;
}

bool bitAt(const unsigned char *row, int column)
{
    return (row[column >> 3] >> (7 - (column & 7))) & 1;
}

// The end of the stretch from c of bits equal to `set`, whole bytes at a time from a byte boundary.
int sameBitsEnd(const unsigned char *row, int c, int w, bool set)
{
    const unsigned char all = set ? 0xff : 0x00;
    while (c < w) {
        if ((c & 7) == 0 && c + 8 <= w && row[c >> 3] == all) {
            c += 8;
        } else if (bitAt(row, c) == set) {
            ++c;
        } else {
            break;
        }
    }
    return c;
}

} // namespace

bool DadazuGlyphRuns::build(const DadazuGlyphBitmap &glyph)
{
    clear();
    if (!glyph.data || glyph.w <= 0 || glyph.h <= 0 || glyph.w > maxWidth) {
        return false;
    }
    const int w = glyph.w;
    const size_t rowBytes = static_cast<size_t>(glyph.rowBytes());
    // The row offsets are filled in as the rows are scanned.
    words.assign(static_cast<size_t>(glyph.h) + 1, 0);
    auto add = [this](int start, int end, bool opaque) { words.push_back(stretchWord(start, end - start, opaque)); };
    for (int r = 0; r < glyph.h; ++r) {
        words[static_cast<size_t>(r)] = static_cast<std::uint32_t>(words.size());
        const unsigned char *row = glyph.data + static_cast<size_t>(r) * rowBytes;
        int c = 0;
        if (glyph.aa) {
            while ((c = sameCoverageEnd(row, c, w, 0)) < w) {
                const bool opaque = row[c] == 255;
                const int end = opaque ? sameCoverageEnd(row, c, w, 255) : partialCoverageEnd(row, c, w);
                add(c, end, opaque);
                c = end;
            }
        } else {
            while ((c = sameBitsEnd(row, c, w, false)) < w) {
                const int end = sameBitsEnd(row, c, w, true);
                add(c, end, true);
                c = end;
            }
        }
    }
    words[static_cast<size_t>(glyph.h)] = static_cast<std::uint32_t>(words.size());
    spanOffsets = 0;
    if (glyph.aa) {
        addSpans(glyph.h);
    }
    return true;
}

void DadazuGlyphRuns::addSpans(int h)
{
    spanOffsets = words.size();
    words.resize(spanOffsets + static_cast<size_t>(h) + 1);
    for (int r = 0; r < h; ++r) {
        words[spanOffsets + static_cast<size_t>(r)] = static_cast<std::uint32_t>(words.size());
        // Indices, not pointers: the block grows as the spans are added.
        const size_t last = words[static_cast<size_t>(r) + 1];
        size_t i = words[static_cast<size_t>(r)];
        while (i < last) {
            const DadazuGlyphRun first = stretch(words[i]);
            int end = first.start + first.length;
            for (++i; i < last && stretch(words[i]).start == end; ++i) {
                end += stretch(words[i]).length;
            }
            words.push_back(stretchWord(first.start, end - first.start, false));
        }
    }
    words[spanOffsets + static_cast<size_t>(h)] = static_cast<std::uint32_t>(words.size());
}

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
    cacheSetKeys.assign(static_cast<size_t>(cacheSets), DadazuFontCacheSet{});
    for (DadazuFontCacheSet &set : cacheSetKeys) {
        for (int j = 0; j < cacheWays; ++j) {
            set.mru[j] = static_cast<unsigned char>(j);
        }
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
            *bitmap = DadazuGlyphBitmap{tag.x, tag.y, tag.w, tag.h, aa, slotData(slot), false, runsOf(slot)};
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
    const int setIndex = c & (cacheSets - 1);
    DadazuFontCacheSet &set = cacheSetKeys[static_cast<size_t>(setIndex)];
    const std::uint64_t key = cacheKey(c, xFrac, yFrac);
    for (int j = 0; j < cacheWays; ++j) {
        if (set.keys[j] == key && (set.mru[j] & wayValid)) {
            makeMostRecent(set, j);
            return setIndex * cacheWays + j;
        }
    }
    return -1;
}

void DadazuFont::storeInCache(int c, int xFrac, int yFrac, DadazuGlyphBitmap *bitmap)
{
    const int setIndex = c & (cacheSets - 1);
    DadazuFontCacheSet &set = cacheSetKeys[static_cast<size_t>(setIndex)];
    for (int j = 0; j < cacheWays; ++j) {
        if ((set.mru[j] & wayAgeMask) != cacheWays - 1) {
            continue;
        }
        const int slot = setIndex * cacheWays + j;
        DadazuFontCacheTag &tag = cacheTags[static_cast<size_t>(slot)];
        set.keys[j] = cacheKey(c, xFrac, yFrac);
        makeMostRecent(set, j);
        tag.c = c;
        tag.xFrac = static_cast<short>(xFrac);
        tag.yFrac = static_cast<short>(yFrac);
        tag.x = bitmap->x;
        tag.y = bitmap->y;
        tag.w = bitmap->w;
        tag.h = bitmap->h;
        unsigned char *data = slotData(slot);
        std::memcpy(data, bitmap->data, static_cast<size_t>(bitmap->h) * bitmap->rowBytes());
        bitmap->releaseData();
        bitmap->data = data;
        tag.runs.build(*bitmap);
        bitmap->runs = runsOf(slot);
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
