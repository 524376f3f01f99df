#ifndef CORVANE_RASTER_DADAZUFTFONTENGINE_H
#define CORVANE_RASTER_DADAZUFTFONTENGINE_H

#include <array>
#include <memory>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

class DadazuFontFile;
class DadazuFontFileID;
class DadazuFontSrc;

// The font engine's FreeType back end: the library handle and the rendering switches. Font files keep a
// shared reference to it, so that a face is never closed after the library that opened it.
class DadazuFTFontEngine : public std::enable_shared_from_this<DadazuFTFontEngine>
{
public:
    // Null when FreeType cannot be initialised.
    static std::shared_ptr<DadazuFTFontEngine> init(bool aaA, bool enableFreeTypeHintingA, bool enableSlightHintingA);
    ~DadazuFTFontEngine();
    DadazuFTFontEngine(const DadazuFTFontEngine &) = delete;
    DadazuFTFontEngine &operator=(const DadazuFTFontEngine &) = delete;

    // Type 1 programs and CFF programs with glyph names: codes map to glyphs through the encoding's names
    // (256 entries, null for none).
    std::shared_ptr<DadazuFontFile> loadType1Font(std::unique_ptr<DadazuFontFileID> id,
                                                  std::unique_ptr<DadazuFontSrc> src,
                                                  const std::array<const char *, 256> &encoding, int faceIndex);
    std::shared_ptr<DadazuFontFile> loadType1CFont(std::unique_ptr<DadazuFontFileID> id,
                                                   std::unique_ptr<DadazuFontSrc> src,
                                                   const std::array<const char *, 256> &encoding, int faceIndex);
    std::shared_ptr<DadazuFontFile> loadOpenTypeT1CFont(std::unique_ptr<DadazuFontFileID> id,
                                                        std::unique_ptr<DadazuFontSrc> src,
                                                        const std::array<const char *, 256> &encoding, int faceIndex);
    // CID-keyed programs, whose codes are the glyph indices FreeType takes.
    std::shared_ptr<DadazuFontFile> loadCIDFont(std::unique_ptr<DadazuFontFileID> id,
                                                std::unique_ptr<DadazuFontSrc> src, int faceIndex);
    std::shared_ptr<DadazuFontFile> loadOpenTypeCFFFont(std::unique_ptr<DadazuFontFileID> id,
                                                        std::unique_ptr<DadazuFontSrc> src,
                                                        std::vector<int> &&codeToGID, int faceIndex);
    std::shared_ptr<DadazuFontFile> loadTrueTypeFont(std::unique_ptr<DadazuFontFileID> id,
                                                     std::unique_ptr<DadazuFontSrc> src, std::vector<int> &&codeToGID,
                                                     int faceIndex);

    bool getAA() const { return aa; }
    void setAA(bool aaA) { aa = aaA; }
    bool getEnableFreeTypeHinting() const { return enableFreeTypeHinting; }
    bool getEnableSlightHinting() const { return enableSlightHinting; }
    FT_Library getLib() const { return lib; }

private:
    DadazuFTFontEngine(bool aaA, bool enableFreeTypeHintingA, bool enableSlightHintingA, FT_Library libA);

    bool aa;
    bool enableFreeTypeHinting;
    bool enableSlightHinting;
    FT_Library lib;
};

#endif
