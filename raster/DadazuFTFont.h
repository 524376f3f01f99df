#ifndef CORVANE_RASTER_DADAZUFTFONT_H
#define CORVANE_RASTER_DADAZUFTFONT_H

#include <array>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "raster/DadazuFont.h"

class DadazuFTFontFile;

// The FreeType load flags for a font: anti-aliased or not, the engine's two hinting switches and the kind of
// program (TrueType, the Type 1 family, or CID and OpenType CFF when neither is set).
FT_Int32 getFTLoadFlags(bool aa, bool enableFreeTypeHinting, bool enableSlightHinting, bool trueType, bool type1);

// A FreeType face at one pixel size and transformation. Glyph bitmaps are rendered at the font's matrix with
// horizontal quarter-pixel offsets; outlines come in text space through the text matrix.
class DadazuFTFont : public DadazuFont
{
public:
    DadazuFTFont(std::shared_ptr<DadazuFTFontFile> fontFileA, const std::array<double, 4> &matA,
                 const std::array<double, 4> &textMatA);
    ~DadazuFTFont() override;

    // Caches with horizontal sub-pixel positions only.
    bool getGlyph(int c, int xFrac, int yFrac, DadazuGlyphBitmap *bitmap, int x0, int y0, const DadazuClip &clip,
                  DadazuClipResult *clipRes) override;
    bool makeGlyph(int c, int xFrac, int yFrac, DadazuGlyphBitmap *bitmap, int x0, int y0, const DadazuClip &clip,
                   DadazuClipResult *clipRes) override;
    std::unique_ptr<DadazuPath> getGlyphPath(int c) override;
    double getGlyphAdvance(int c) override;

    // False when FreeType could not set the face up at this size; such a font renders nothing.
    bool ok() const { return isOk; }
    int getSize() const { return size; }
    double getTextScale() const { return textScale; }
    const FT_Matrix &getFTMatrix() const { return matrix; }
    const FT_Matrix &getFTTextMatrix() const { return textMatrix; }
    FT_Int32 getLoadFlags() const;

private:
    void setBBoxFromFace(FT_Face face);
    // The loaded glyph as FreeType renders it, copied into a block of the caller's.
    bool renderWhole(FT_GlyphSlot slot, DadazuGlyphBitmap *bitmap) const;
    // Only the part of the loaded glyph inside the clip's rectangle; `bitmap` holds the glyph's padded box.
    bool renderInClip(FT_GlyphSlot slot, int x0, int y0, const DadazuClip &clip, DadazuGlyphBitmap *bitmap);
    // Selects this font's size on the shared face and loads the glyph of code c under the given transform.
    bool loadGlyph(int c, FT_Matrix *transform, FT_Vector *offset) const;

    DadazuFTFontFile *ftFile;
    FT_Size sizeObj = nullptr;
    FT_Matrix matrix{};
    FT_Matrix textMatrix{};
    double textScale = 0;
    int size = 0;
    bool enableFreeTypeHinting;
    bool enableSlightHinting;
    bool isOk = false;
    // The last advance asked for: the raster device asks for that of one glyph each time it selects a
    // substituted font, which text in pattern cells and glyph procedures does for every cell.
    int advanceCode = -1;
    double advance = -1;
};

#endif
