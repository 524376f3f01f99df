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

// Loads font programs through the FreeType back end and keeps the sixteen most recently used sized fonts.
// The raster device makes one per document.
class DadazuFontEngine
{
public:
    static constexpr int fontCacheSize = 16;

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
    // in front of it. Owned by the engine: it stays valid until sixteen other fonts have been asked for.
    DadazuFont *getFont(std::shared_ptr<DadazuFontFile> fontFile, const std::array<double, 4> &textMat,
                        const std::array<double, 6> &ctm);

private:
    // Most recently used first; empty places at the end.
    std::array<std::unique_ptr<DadazuFont>, fontCacheSize> fontCache;
    std::shared_ptr<DadazuFTFontEngine> ftEngine;
};

#endif
