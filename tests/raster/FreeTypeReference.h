#ifndef CORVANE_TESTS_RASTER_FREETYPEREFERENCE_H
#define CORVANE_TESTS_RASTER_FREETYPEREFERENCE_H

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "raster/DadazuFont.h"
#include "tests/fontfiles/FreeTypeOracle.h"
#include "tests/support/TestSupport.h"

namespace ftref {

// A glyph as FreeType renders it when called directly: the independent oracle of the font layer's bitmaps.
struct Glyph
{
    bool ok = false;
    int left = 0, top = 0, w = 0, h = 0;
    std::vector<unsigned char> rows; // w bytes a row anti-aliased, (w + 7) / 8 in monochrome
};

inline std::vector<unsigned char> glyphBytes(const DadazuGlyphBitmap &g)
{
    if (!g.data || g.w <= 0 || g.h <= 0) {
        return {};
    }
    return std::vector<unsigned char>(g.data, g.data + static_cast<size_t>(g.h) * g.rowBytes());
}

// A face of FreeType's own, from a file's bytes.
inline std::unique_ptr<fttest::Face> faceOfFile(const std::string &path)
{
    return std::make_unique<fttest::Face>(fttest::toBytes(testsupport::readFile(path)));
}

inline std::string glyphName(const fttest::Face &face, FT_UInt gid)
{
    char name[256] = "";
    if (!face.ok() || !FT_HAS_GLYPH_NAMES(face.get()) || FT_Get_Glyph_Name(face.get(), gid, name, sizeof(name)) != 0) {
        return "";
    }
    return name;
}

// Glyph `index` at a pixel size under a 16.16 matrix with a horizontal offset in 26.6 units.
inline Glyph render(const fttest::Face &face, FT_UInt index, int pixelSize, FT_Matrix matrix, FT_Pos dx, FT_Int32 flags,
                    bool aa)
{
    Glyph g;
    FT_Face f = face.get();
    FT_Vector delta{dx, 0};
    if (!f || FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        return g;
    }
    FT_Set_Transform(f, &matrix, &delta);
    if (FT_Load_Glyph(f, index, flags) != 0 ||
        FT_Render_Glyph(f->glyph, aa ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) {
        return g;
    }
    const FT_Bitmap &b = f->glyph->bitmap;
    if (b.rows == 0 || b.width == 0) {
        return g;
    }
    g.ok = true;
    g.left = f->glyph->bitmap_left;
    g.top = f->glyph->bitmap_top;
    g.w = static_cast<int>(b.width);
    g.h = static_cast<int>(b.rows);
    const int rowBytes = aa ? g.w : (g.w + 7) / 8;
    for (int i = 0; i < g.h; ++i) {
        const unsigned char *row = b.buffer + static_cast<long>(i) * b.pitch;
        g.rows.insert(g.rows.end(), row, row + rowBytes);
    }
    return g;
}

// Expects a glyph of the font layer to be FreeType's own rendering, pixel for pixel.
inline void expectSameGlyph(bool ok, const DadazuGlyphBitmap &ours, const Glyph &reference)
{
    ASSERT_EQ(ok, reference.ok);
    if (!ok) {
        return;
    }
    EXPECT_EQ(ours.x, -reference.left);
    EXPECT_EQ(ours.y, reference.top);
    EXPECT_EQ(ours.w, reference.w);
    EXPECT_EQ(ours.h, reference.h);
    EXPECT_TRUE(glyphBytes(ours) == reference.rows) << "bitmap bytes differ";
}

} // namespace ftref

#endif
