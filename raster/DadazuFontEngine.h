#ifndef CORVANE_RASTER_DADAZUFONTENGINE_H
#define CORVANE_RASTER_DADAZUFONTENGINE_H

#include <array>
#include <memory>
#include <vector>

class DadazuFont;
class DadazuFontFile;
class DadazuFontFileID;
class DadazuFontSrc;
class DadazuFTFontEngine;

// Loads font programs through the FreeType back end and keeps the most recently used sized fonts: always the
// last sixteen, and up to sixty-four while their glyph caches stay within a budget. A manual sets its text in some
// sixty sizes and styles that come back page after page; sixteen fonts dropped them, and their glyphs rendered
// again, for about half of its glyph renders. The raster device makes one per document.
class DadazuFontEngine
{
public:
    static constexpr int fontCacheSize = 64;
    static constexpr int fontsAlwaysKept = 16;
    // The glyph slots of the fonts beyond the last sixteen, with them: the most that sixteen fonts of the
    // largest cache can hold.
    static constexpr long long fontCacheBudget = 64LL * 1024 * 1024;

    DadazuFontEngine(bool enableFreeType, bool enableFreeTypeHinting, bool enableSlightHinting, bool aa);
    ~DadazuFontEngine();
    DadazuFontEngine(const DadazuFontEngine &) = delete;
    DadazuFontEngine &operator=(const DadazuFontEngine &) = delete;

    // The file of the first cached font whose file has that identity, or null.
    std::shared_ptr<DadazuFontFile> getFontFile(const DadazuFontFileID &id) const;

    // Null without a back end or when the program cannot be loaded; the id and source go with a failure.
    std::shared_ptr<DadazuFontFile> loadType1Font(std::unique_ptr<DadazuFontFileID> id,
                                                  std::unique_ptr<DadazuFontSrc> src,
                                                  const std::array<const char *, 256> &encoding, int faceIndex);
    std::shared_ptr<DadazuFontFile> loadType1CFont(std::unique_ptr<DadazuFontFileID> id,
                                                   std::unique_ptr<DadazuFontSrc> src,
                                                   const std::array<const char *, 256> &encoding, int faceIndex);
    std::shared_ptr<DadazuFontFile> loadOpenTypeT1CFont(std::unique_ptr<DadazuFontFileID> id,
                                                        std::unique_ptr<DadazuFontSrc> src,
                                                        const std::array<const char *, 256> &encoding, int faceIndex);
    std::shared_ptr<DadazuFontFile> loadCIDFont(std::unique_ptr<DadazuFontFileID> id,
                                                std::unique_ptr<DadazuFontSrc> src, int faceIndex);
    std::shared_ptr<DadazuFontFile> loadOpenTypeCFFFont(std::unique_ptr<DadazuFontFileID> id,
                                                        std::unique_ptr<DadazuFontSrc> src,
                                                        std::vector<int> &&codeToGID, int faceIndex);
    std::shared_ptr<DadazuFontFile> loadTrueTypeFont(std::unique_ptr<DadazuFontFileID> id,
                                                     std::unique_ptr<DadazuFontSrc> src, std::vector<int> &&codeToGID,
                                                     int faceIndex);

    // Anti-aliasing of the fonts made from now on; false without a back end.
    bool getAA() const;
    void setAA(bool aa);

    // The font of that file at the text matrix under the transformation ctm, from the cache or made and put
    // in front of it. Owned by the engine: it stays valid until at least sixteen other fonts have been asked for.
    DadazuFont *getFont(std::shared_ptr<DadazuFontFile> fontFile, const std::array<double, 4> &textMat,
                        const std::array<double, 6> &ctm);

private:
    // Most recently used first; empty places at the end.
    std::array<std::unique_ptr<DadazuFont>, fontCacheSize> fontCache;
    std::shared_ptr<DadazuFTFontEngine> ftEngine;
};

#endif
