/*
 * Loads font files through the FreeType engine and hands out fonts ready to render at a given size
 * and transformation. A loader yields a shared font file, which getFont then pairs with a text
 * matrix and a CTM to find or make a font. The fonts sit in fontCache, packed from the front with
 * the most recently used first, and both lookups depend on that packing to stop or skip correctly.
 * Each cached font shares ownership of its file, so the cache also serves to find files already
 * loaded.
 */
#include "raster/DadazuFontEngine.h"

#include <cmath>
#include <utility>

#include "raster/DadazuFTFontEngine.h"
#include "raster/DadazuFont.h"
#include "raster/DadazuFontFile.h"

// Without FreeType, ftEngine stays empty and every loader below returns null.
DadazuFontEngine::DadazuFontEngine(bool enableFreeType, bool enableFreeTypeHinting, bool enableSlightHinting, bool aa)
{
    if (enableFreeType) {
        ftEngine = DadazuFTFontEngine::init(aa, enableFreeTypeHinting, enableSlightHinting);
    }
}

DadazuFontEngine::~DadazuFontEngine()
{
    // Fonts go first, releasing their hold on the font files, before the engine that loaded those
    // files is destroyed.
    for (auto &font : fontCache) {
        font.reset();
    }
    ftEngine.reset();
}

// Searches only through the cached fonts: a file whose fonts have all been evicted is not found,
// even if someone else still holds it.
std::shared_ptr<DadazuFontFile> DadazuFontEngine::getFontFile(const DadazuFontFileID &id) const
{
    for (const auto &font : fontCache) {
        if (font && font->getFontFile()->getID().matches(id)) {
            return font->getFontFile();
        }
    }
    return nullptr;
}

// The loaders take id and src over, so both are gone after the call even when null comes back. The
// result enters no cache until getFont makes a font from it.
std::shared_ptr<DadazuFontFile> DadazuFontEngine::loadType1Font(std::unique_ptr<DadazuFontFileID> id,
                                                                std::unique_ptr<DadazuFontSrc> src,
                                                                const std::array<const char *, 256> &encoding,
                                                                int faceIndex)
{
    return ftEngine ? ftEngine->loadType1Font(std::move(id), std::move(src), encoding, faceIndex) : nullptr;
}

std::shared_ptr<DadazuFontFile> DadazuFontEngine::loadType1CFont(std::unique_ptr<DadazuFontFileID> id,
                                                                 std::unique_ptr<DadazuFontSrc> src,
                                                                 const std::array<const char *, 256> &encoding,
                                                                 int faceIndex)
{
    return ftEngine ? ftEngine->loadType1CFont(std::move(id), std::move(src), encoding, faceIndex) : nullptr;
}

std::shared_ptr<DadazuFontFile> DadazuFontEngine::loadOpenTypeT1CFont(std::unique_ptr<DadazuFontFileID> id,
                                                                      std::unique_ptr<DadazuFontSrc> src,
                                                                      const std::array<const char *, 256> &encoding,
                                                                      int faceIndex)
{
    return ftEngine ? ftEngine->loadOpenTypeT1CFont(std::move(id), std::move(src), encoding, faceIndex) : nullptr;
}

std::shared_ptr<DadazuFontFile> DadazuFontEngine::loadCIDFont(std::unique_ptr<DadazuFontFileID> id,
                                                              std::unique_ptr<DadazuFontSrc> src, int faceIndex)
{
    return ftEngine ? ftEngine->loadCIDFont(std::move(id), std::move(src), faceIndex) : nullptr;
}

// Without an engine, codeToGID is left as the caller had it, since an rvalue reference alone moves
// nothing.
std::shared_ptr<DadazuFontFile> DadazuFontEngine::loadOpenTypeCFFFont(std::unique_ptr<DadazuFontFileID> id,
                                                                      std::unique_ptr<DadazuFontSrc> src,
                                                                      std::vector<int> &&codeToGID, int faceIndex)
{
    return ftEngine ? ftEngine->loadOpenTypeCFFFont(std::move(id), std::move(src), std::move(codeToGID), faceIndex)
                    : nullptr;
}

std::shared_ptr<DadazuFontFile> DadazuFontEngine::loadTrueTypeFont(std::unique_ptr<DadazuFontFileID> id,
                                                                   std::unique_ptr<DadazuFontSrc> src,
                                                                   std::vector<int> &&codeToGID, int faceIndex)
{
    return ftEngine ? ftEngine->loadTrueTypeFont(std::move(id), std::move(src), std::move(codeToGID), faceIndex)
                    : nullptr;
}

bool DadazuFontEngine::getAA() const
{
    return ftEngine && ftEngine->getAA();
}

void DadazuFontEngine::setAA(bool aa)
{
    if (ftEngine) {
        ftEngine->setAA(aa);
    }
}

// The cache owns the returned font; the pointer dies once a later call evicts it, so callers must
// not keep it across calls.
DadazuFont *DadazuFontEngine::getFont(std::shared_ptr<DadazuFontFile> fontFile, const std::array<double, 4> &textMat,
                                      const std::array<double, 6> &ctm)
{
    if (!fontFile) {
        return nullptr;
    }
    // The text matrix times the CTM's linear part, with the y column negated; the translation
    // plays no role. A text matrix of 12, 0, 0, 12 under a CTM scaling by 2 gives 24, 0, 0, −24.
    std::array<double, 4> mat = {
        textMat[0] * ctm[0] + textMat[1] * ctm[2], -(textMat[0] * ctm[1] + textMat[1] * ctm[3]),
        textMat[2] * ctm[0] + textMat[3] * ctm[2], -(textMat[2] * ctm[1] + textMat[3] * ctm[3])};
    // Written so that a matrix of NaNs counts as singular too.
    if (!(std::fabs(mat[0] * mat[3] - mat[1] * mat[2]) >= 0.01)) {
        mat = {0.01, 0, 0, 0.01};
    }
    for (int i = 0; i < fontCacheSize && fontCache[i]; ++i) {
        if (fontCache[i]->matches(fontFile.get(), mat, textMat)) {
            std::unique_ptr<DadazuFont> hit = std::move(fontCache[i]);
            // Entries 0 to i − 1 move down one place, so a hit at 2 turns A B C D into C A B D.
            for (int j = i; j > 0; --j) {
                fontCache[j] = std::move(fontCache[j - 1]);
            }
            fontCache[0] = std::move(hit);
            return fontCache[0].get();
        }
    }
    // Made before the cache is touched, so a failure evicts nothing.
    std::unique_ptr<DadazuFont> font = fontFile->makeFont(mat, textMat);
    if (!font) {
        return nullptr;
    }
    fontCache[fontCacheSize - 1].reset();
    for (int j = fontCacheSize - 1; j > 0; --j) {
        fontCache[j] = std::move(fontCache[j - 1]);
    }
    fontCache[0] = std::move(font);
    // Sums full slot capacity from the newest font on; a font without a glyph cache adds 0. A 100
    // × 100 anti-aliased box counts 32 sets × 8 ways × 10,000 = 2,560,000 bytes.
    long long cacheBytes = 0;
    for (int i = 0; i < fontCacheSize && fontCache[i]; ++i) {
        cacheBytes += fontCache[i]->getCacheBytes();
        if (i >= fontsAlwaysKept && cacheBytes > fontCacheBudget) {
            // Dropping every older font too, not just this one, leaves no gap in the array.
            for (int j = i; j < fontCacheSize; ++j) {
                fontCache[j].reset();
            }
            break;
        }
    }
    return fontCache[0].get();
}
