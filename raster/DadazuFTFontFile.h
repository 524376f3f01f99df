#ifndef CORVANE_RASTER_DADAZUFTFONTFILE_H
#define CORVANE_RASTER_DADAZUFTFONTFILE_H

#include <array>
#include <memory>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "raster/DadazuFontFile.h"

class DadazuFTFontEngine;

// One FreeType face with the map from character codes to its glyph indices.
class DadazuFTFontFile : public DadazuFontFile, public std::enable_shared_from_this<DadazuFTFontFile>
{
public:
    // Null when the face cannot be opened; the id and source go with the failure.
    static std::shared_ptr<DadazuFTFontFile>
    loadType1Font(std::shared_ptr<DadazuFTFontEngine> engineA, std::unique_ptr<DadazuFontFileID> idA,
                  std::unique_ptr<DadazuFontSrc> srcA, const std::array<const char *, 256> &encoding, int faceIndex);
    static std::shared_ptr<DadazuFTFontFile> loadCIDFont(std::shared_ptr<DadazuFTFontEngine> engineA,
                                                         std::unique_ptr<DadazuFontFileID> idA,
                                                         std::unique_ptr<DadazuFontSrc> srcA,
                                                         std::vector<int> &&codeToGIDA, int faceIndex);
    static std::shared_ptr<DadazuFTFontFile> loadTrueTypeFont(std::shared_ptr<DadazuFTFontEngine> engineA,
                                                              std::unique_ptr<DadazuFontFileID> idA,
                                                              std::unique_ptr<DadazuFontSrc> srcA,
                                                              std::vector<int> &&codeToGIDA, int faceIndex);
    ~DadazuFTFontFile() override;

    std::unique_ptr<DadazuFont> makeFont(const std::array<double, 4> &mat,
                                         const std::array<double, 4> &textMat) override;

    // The glyph index of code c: the map's entry where the map has one, else c itself.
    int mapCodeToGID(int c) const
    {
        return c >= 0 && static_cast<size_t>(c) < codeToGID.size() ? codeToGID[static_cast<size_t>(c)] : c;
    }
    const std::vector<int> &getCodeToGID() const { return codeToGID; }
    FT_Face getFace() const { return face; }
    const DadazuFTFontEngine &getEngine() const { return *engine; }
    bool isTrueType() const { return trueType; }
    bool isType1() const { return type1; }

private:
    DadazuFTFontFile(std::shared_ptr<DadazuFTFontEngine> engineA, std::unique_ptr<DadazuFontFileID> idA,
                     std::unique_ptr<DadazuFontSrc> srcA, FT_Face faceA, std::vector<int> &&codeToGIDA, bool trueTypeA,
                     bool type1A);
    // Opens the face; with an encoding the map comes from its glyph names and the file is of the Type 1 family.
    static std::shared_ptr<DadazuFTFontFile> load(std::shared_ptr<DadazuFTFontEngine> engineA,
                                                  std::unique_ptr<DadazuFontFileID> idA,
                                                  std::unique_ptr<DadazuFontSrc> srcA, int faceIndex,
                                                  const std::array<const char *, 256> *encoding,
                                                  std::vector<int> &&codeToGIDA, bool trueTypeA);

    std::shared_ptr<DadazuFTFontEngine> engine;
    FT_Face face;
    std::vector<int> codeToGID;
    bool trueType;
    bool type1;
};

#endif
