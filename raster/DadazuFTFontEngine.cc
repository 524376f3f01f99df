/*
 * Opens FreeType for the rasteriser and turns font programs into font files that share the one
 * library handle. An engine comes from init(), which has it owned by a shared pointer from the
 * start; each loader relies on that to pass a shared reference to itself on to the font file. The
 * five loaders narrow down to three in DadazuFTFontFile, which differ in where the map from codes
 * to glyphs comes from. A loader takes over the id and source it is given and returns null when
 * the face cannot be opened.
 */
#include "raster/DadazuFTFontEngine.h"

#include <utility>

#include "raster/DadazuFTFontFile.h"
#include "raster/DadazuFontFile.h"

DadazuFTFontEngine::DadazuFTFontEngine(bool aaA, bool enableFreeTypeHintingA, bool enableSlightHintingA,
                                       FT_Library libA)
    : aa(aaA), enableFreeTypeHinting(enableFreeTypeHintingA), enableSlightHinting(enableSlightHintingA), lib(libA)
{
}

// The only way to get an engine, as the constructor is private. A failed initialisation leaves no
// library to release.
std::shared_ptr<DadazuFTFontEngine> DadazuFTFontEngine::init(bool aaA, bool enableFreeTypeHintingA,
                                                             bool enableSlightHintingA)
{
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        return nullptr;
    }
    // std::make_shared could not reach the private constructor. The shared owner must exist before
    // a loader runs, since shared_from_this() throws without one.
    return std::shared_ptr<DadazuFTFontEngine>(
        new DadazuFTFontEngine(aaA, enableFreeTypeHintingA, enableSlightHintingA, lib));
}

// Runs once the last font file has dropped its reference. Were the library closed earlier, it
// would free its open faces and the font files would later close them again.
DadazuFTFontEngine::~DadazuFTFontEngine()
{
    FT_Done_FreeType(lib);
}

std::shared_ptr<DadazuFontFile> DadazuFTFontEngine::loadType1Font(std::unique_ptr<DadazuFontFileID> id,
                                                                  std::unique_ptr<DadazuFontSrc> src,
                                                                  const std::array<const char *, 256> &encoding,
                                                                  int faceIndex)
{
    return DadazuFTFontFile::loadType1Font(shared_from_this(), std::move(id), std::move(src), encoding, faceIndex);
}

// Takes the same path as Type 1, because FreeType recognises the program's format from its data
// and the glyphs are again found by name.
std::shared_ptr<DadazuFontFile> DadazuFTFontEngine::loadType1CFont(std::unique_ptr<DadazuFontFileID> id,
                                                                   std::unique_ptr<DadazuFontSrc> src,
                                                                   const std::array<const char *, 256> &encoding,
                                                                   int faceIndex)
{
    return DadazuFTFontFile::loadType1Font(shared_from_this(), std::move(id), std::move(src), encoding, faceIndex);
}

std::shared_ptr<DadazuFontFile> DadazuFTFontEngine::loadOpenTypeT1CFont(std::unique_ptr<DadazuFontFileID> id,
                                                                        std::unique_ptr<DadazuFontSrc> src,
                                                                        const std::array<const char *, 256> &encoding,
                                                                        int faceIndex)
{
    return DadazuFTFontFile::loadType1Font(shared_from_this(), std::move(id), std::move(src), encoding, faceIndex);
}

// With an empty map mapCodeToGID() returns each code unchanged, so code 300 selects glyph 300.
std::shared_ptr<DadazuFontFile> DadazuFTFontEngine::loadCIDFont(std::unique_ptr<DadazuFontFileID> id,
                                                                std::unique_ptr<DadazuFontSrc> src, int faceIndex)
{
    return DadazuFTFontFile::loadCIDFont(shared_from_this(), std::move(id), std::move(src), {}, faceIndex);
}

// Differs from loadCIDFont only in the map: codes within it are translated, and those beyond its
// end stand for themselves.
std::shared_ptr<DadazuFontFile> DadazuFTFontEngine::loadOpenTypeCFFFont(std::unique_ptr<DadazuFontFileID> id,
                                                                        std::unique_ptr<DadazuFontSrc> src,
                                                                        std::vector<int> &&codeToGID, int faceIndex)
{
    return DadazuFTFontFile::loadCIDFont(shared_from_this(), std::move(id), std::move(src), std::move(codeToGID),
                                         faceIndex);
}

std::shared_ptr<DadazuFontFile> DadazuFTFontEngine::loadTrueTypeFont(std::unique_ptr<DadazuFontFileID> id,
                                                                     std::unique_ptr<DadazuFontSrc> src,
                                                                     std::vector<int> &&codeToGID, int faceIndex)
{
    return DadazuFTFontFile::loadTrueTypeFont(shared_from_this(), std::move(id), std::move(src), std::move(codeToGID),
                                              faceIndex);
}
