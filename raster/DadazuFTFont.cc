/*
 * Renders the glyphs of a FreeType face as bitmaps and paths for one pair of font matrices. The
 * constructor gives the font its own size object on the shared face and splits the device matrix
 * into a whole pixel size and a 16.16 remainder. Glyphs are fetched through loadGlyph, which
 * leaves its result in the face's single glyph slot, so a caller has to finish with the slot
 * before the next load. makeGlyph measures the loaded outline, tests it against the clip and then
 * renders it whole or only inside the clip. getGlyphPath and getGlyphAdvance load the same glyphs
 * with other transforms.
 */
#include "raster/DadazuFTFont.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include "base/SaturatingCast.h"
#include "base/gmem.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuFTFontEngine.h"
#include "raster/DadazuFTFontFile.h"
#include "raster/DadazuPath.h"

namespace {

// 16.16 fixed point, so 1.5 becomes 98304. The value goes through int32_t even where FT_Fixed is a
// wider long, because the format has only 16 integer bits.
FT_Fixed toFixed(double v)
{
    return saturatingCast<int32_t>(v * 65536);
}

// Glyph boxes are computed in long long and tested here before they are narrowed to int.
bool fitsInt(long long v)
{
    return v >= INT_MIN && v <= INT_MAX;
}

// Walks a FreeType outline into a rasteriser path in text space, raising quadratic pieces to cubics.
struct OutlineWalk
{
    // Borrowed from getGlyphPath, which keeps ownership.
    DadazuPath *path;
    // Takes the outline's 1/64 pixel units straight to text space.
    double scale;
    // True once a segment has been added since the last close. FreeType does not announce the end
    // of a contour, so the close is made at the next moveTo, or by getGlyphPath after the last
    // contour. A contour of a lone point is never closed.
    bool needClose = false;

    static OutlineWalk *of(void *user) { return static_cast<OutlineWalk *>(user); }
    double coord(FT_Pos v) const { return static_cast<double>(v) * scale; }

    // As in the other callbacks, returning 0 lets the decomposition go on; any other value would
    // stop it.
    static int moveTo(const FT_Vector *pt, void *user)
    {
        OutlineWalk *w = of(user);
        if (w->needClose) {
            w->path->close();
            w->needClose = false;
        }
        w->path->moveTo(w->coord(pt->x), w->coord(pt->y));
        return 0;
    }

    static int lineTo(const FT_Vector *pt, void *user)
    {
        OutlineWalk *w = of(user);
        w->path->lineTo(w->coord(pt->x), w->coord(pt->y));
        w->needClose = true;
        return 0;
    }

    // A quadratic with start P0, control C and end P3 is the cubic with controls (P0 + 2C) / 3 and
    // (2C + P3) / 3. With x values 0, 3 and 3 these are 2 and 3.
    static int conicTo(const FT_Vector *ctrl, const FT_Vector *pt, void *user)
    {
        OutlineWalk *w = of(user);
        DadazuCoord x0, y0;
        // FreeType does not pass the start of the piece, so it is taken from the path; without a
        // current point the piece is skipped.
        if (!w->path->getCurPt(&x0, &y0)) {
            return 0;
        }
        const double xc = w->coord(ctrl->x), yc = w->coord(ctrl->y);
        const double x3 = w->coord(pt->x), y3 = w->coord(pt->y);
        constexpr double third = 0.3333333333333333;
        w->path->curveTo((x0 + 2 * xc) * third, (y0 + 2 * yc) * third, (2 * xc + x3) * third, (2 * yc + y3) * third, x3,
                         y3);
        w->needClose = true;
        return 0;
    }

    static int cubicTo(const FT_Vector *ctrl1, const FT_Vector *ctrl2, const FT_Vector *pt, void *user)
    {
        OutlineWalk *w = of(user);
        w->path->curveTo(w->coord(ctrl1->x), w->coord(ctrl1->y), w->coord(ctrl2->x), w->coord(ctrl2->y),
                         w->coord(pt->x), w->coord(pt->y));
        w->needClose = true;
        return 0;
    }
};

// FT_Get_Glyph hands out a copy that the caller must free; this deleter does so on every return
// path of getGlyphPath.
struct GlyphReleaser
{
    void operator()(FT_Glyph glyph) const { FT_Done_Glyph(glyph); }
};

} // namespace

// The tests run in order of precedence: hinting switched off beats slight hinting, which beats the
// font type. Embedded bitmaps are refused only with anti-aliasing, since they may hold one-bit
// pixels where grey levels are wanted.
FT_Int32 getFTLoadFlags(bool aa, bool enableFreeTypeHinting, bool enableSlightHinting, bool trueType, bool type1)
{
    const FT_Int32 noBitmap = aa ? FT_LOAD_NO_BITMAP : 0;
    if (!enableFreeTypeHinting) {
        return FT_LOAD_NO_HINTING | noBitmap;
    }
    if (enableSlightHinting) {
        return FT_LOAD_TARGET_LIGHT | noBitmap;
    }
    if (trueType) {
        // TrueType programs bring their own hinting instructions, which the auto-hinter would override.
        return aa ? FT_LOAD_NO_AUTOHINT | FT_LOAD_NO_BITMAP : FT_LOAD_DEFAULT;
    }
    if (type1) {
        return FT_LOAD_TARGET_LIGHT | noBitmap;
    }
    return noBitmap;
}

DadazuFTFont::DadazuFTFont(std::shared_ptr<DadazuFTFontFile> fontFileA, const std::array<double, 4> &matA,
                           const std::array<double, 4> &textMatA)
    : DadazuFont(fontFileA, matA, textMatA, fontFileA->getEngine().getAA()), ftFile(fontFileA.get()),
      enableFreeTypeHinting(fontFileA->getEngine().getEnableFreeTypeHinting()),
      enableSlightHinting(fontFileA->getEngine().getEnableSlightHinting())
{
    FT_Face face = ftFile->getFace();
    // A size object of its own keeps this font's scale apart from other fonts on the same face. It
    // must be activated before FT_Set_Pixel_Sizes, which changes whichever size is active.
    if (FT_New_Size(face, &sizeObj) != 0) {
        sizeObj = nullptr;
        return;
    }
    FT_Activate_Size(sizeObj);
    // The length of the matrix's vertical vector, rounded to the nearest pixel and at least 1,
    // since it is divided by below. A height of 12.4 gives 12, and the matrix makes up the missing
    // factor of 1.033.
    size = std::max(1, saturatingFloor<int>(std::sqrt(mat[2] * mat[2] + mat[3] * mat[3]) + 0.5));
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) {
        return;
    }
    // The outline transform only: a text matrix without height has no outline, but its glyphs still render
    // at the device matrix.
    textScale = std::sqrt(textMat[2] * textMat[2] + textMat[3] * textMat[3]) / size;
    // setBBoxFromFace divides by the units per em.
    if (face->units_per_EM == 0) {
        return;
    }
    setBBoxFromFace(face);
    // FreeType already scales to `size`, so only the remaining stretch, slant and rotation go
    // here. FT_Matrix multiplies column vectors, which is why mat[2] lands in xy and mat[1] in yx.
    matrix.xx = toFixed(mat[0] / size);
    matrix.xy = toFixed(mat[2] / size);
    matrix.yx = toFixed(mat[1] / size);
    matrix.yy = toFixed(mat[3] / size);
    // The divisor is the text matrix's height, so the fixed-point matrix stays near unit scale and
    // the magnitude is applied later in double by OutlineWalk. With a text height of 10 and size
    // 20, textScale is 0.5 and the divisor 10; an em of 1280 outline units comes out as 1280 * 0.5
    // / 64 = 10.
    if (textScale > 0 && std::isfinite(textScale)) {
        const double div = textScale * size;
        textMatrix.xx = toFixed(textMat[0] / div);
        textMatrix.xy = toFixed(textMat[2] / div);
        textMatrix.yx = toFixed(textMat[1] / div);
        textMatrix.yy = toFixed(textMat[3] / div);
    }
    isOk = true;
}

DadazuFTFont::~DadazuFTFont()
{
    // Sizes would otherwise pile up on a shared face as a viewer zooms through many sizes.
    if (sizeObj) {
        // FT_Done_Face frees a face's sizes along with it, so this has to run while the face still
        // exists.
        FT_Done_Size(sizeObj);
    }
}

// Sets the font's bounding box in device pixels around the glyph origin. All four corners are
// transformed, because under rotation or slant any of them may become an extreme.
void DadazuFTFont::setBBoxFromFace(FT_Face face)
{
    const FT_BBox &box = face->bbox;
    // Some programs give their box in 16.16 units rather than font units.
    const double div = box.xMax > 20000 ? face->units_per_EM * 65536.0 : face->units_per_EM;
    const double corners[4][2] = {{static_cast<double>(box.xMin), static_cast<double>(box.yMin)},
                                  {static_cast<double>(box.xMin), static_cast<double>(box.yMax)},
                                  {static_cast<double>(box.xMax), static_cast<double>(box.yMin)},
                                  {static_cast<double>(box.xMax), static_cast<double>(box.yMax)}};
    for (int i = 0; i < 4; ++i) {
        const double bx = corners[i][0], by = corners[i][1];
        const int x = saturatingCast<int>((bx * mat[0] + by * mat[2]) / div);
        const int y = saturatingCast<int>((bx * mat[1] + by * mat[3]) / div);
        if (i == 0) {
            xMin = xMax = x;
            yMin = yMax = y;
            continue;
        }
        xMin = std::min(xMin, x);
        xMax = std::max(xMax, x);
        yMin = std::min(yMin, y);
        yMax = std::max(yMax, y);
    }
    // A box that collapses to a single value on an axis is replaced by a guess from the size: for
    // size 20, 0 to 20 across and 0 to 24 up.
    if (xMin == xMax) {
        xMin = 0;
        xMax = size;
    }
    if (yMin == yMax) {
        yMin = 0;
        yMax = saturatingCast<int>(1.2 * size);
    }
}

FT_Int32 DadazuFTFont::getLoadFlags() const
{
    return getFTLoadFlags(aa, enableFreeTypeHinting, enableSlightHinting, ftFile->isTrueType(), ftFile->isType1());
}

// Size and transform are state of the shared face, and another font or an earlier call may have
// changed them, so both are set before every load. A null transform means identity and a null
// offset means no shift.
bool DadazuFTFont::loadGlyph(int c, FT_Matrix *transform, FT_Vector *offset) const
{
    FT_Face face = ftFile->getFace();
    FT_Activate_Size(sizeObj);
    FT_Set_Transform(face, transform, offset);
    const int gid = ftFile->mapCodeToGID(c);
    // Maps mark codes that must not be drawn with −1.
    if (gid < 0) {
        return false;
    }
    return FT_Load_Glyph(face, static_cast<FT_UInt>(gid), getLoadFlags()) == 0;
}

// The unnamed argument after xFrac is replaced by 0 and makeGlyph ignores it too, so glyphs are
// shifted by fractions of a pixel only horizontally.
bool DadazuFTFont::getGlyph(int c, int xFrac, int, DadazuGlyphBitmap *bitmap, int x0, int y0, const DadazuClip &clip,
                            DadazuClipResult *clipRes)
{
    return DadazuFont::getGlyph(c, xFrac, 0, bitmap, x0, y0, clip, clipRes);
}

// Returns true without pixel data when the glyph lies wholly outside the clip; the caller tells
// this from *clipRes.
bool DadazuFTFont::makeGlyph(int c, int xFrac, int, DadazuGlyphBitmap *bitmap, int x0, int y0, const DadazuClip &clip,
                             DadazuClipResult *clipRes)
{
    if (!isOk) {
        return false;
    }
    // The offset is in 1/64 pixel, so each step of xFrac is a quarter pixel: 3 gives 48/64.
    FT_Vector offset{static_cast<FT_Pos>(xFrac) * 16, 0};
    if (!loadGlyph(c, &matrix, &offset)) {
        return false;
    }
    FT_GlyphSlot slot = ftFile->getFace()->glyph;
    FT_BBox cbox;
    // The control box encloses the outline, though not always tightly, and needs no curve
    // evaluation.
    FT_Outline_Get_CBox(&slot->outline, &cbox);
    // x and y locate the origin from the box's left and top edges. Division truncates towards
    // zero, and the padding covers what that loses: xMin -70 and xMax 650 give x = 3 and w = 15,
    // columns -3 to 11, around an outline from about -1.1 to 10.2.
    const long long x = -(cbox.xMin / 64) + 2;
    const long long y = cbox.yMax / 64 + 2;
    const long long w = (cbox.xMax - cbox.xMin) / 64 + 4;
    const long long h = (cbox.yMax - cbox.yMin) / 64 + 4;
    // The range tests come first so that the casts in the testGlyphRect call are reached only with
    // values that fit.
    if (!fitsInt(x) || !fitsInt(y) || !fitsInt(w) || !fitsInt(h) ||
        !testGlyphRect(clip, x0, y0, static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h),
                       1, clipRes)) {
        return false;
    }
    *bitmap = DadazuGlyphBitmap{
        static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h), aa, nullptr, false};
    if (*clipRes == dadazuClipAllOutside) {
        return true;
    }
    // A glyph too large for the cache that reaches out of the clip is rendered only where it can be seen:
    // FreeType would otherwise fill bitmaps of up to 65535 × 65535 pixels for the outlines of hostile programs.
    if (*clipRes == dadazuClipPartial && (w > getGlyphW() || h > getGlyphH()) &&
        slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        return renderInClip(slot, x0, y0, clip, bitmap);
    }
    return renderWhole(slot, bitmap);
}

// Copies the rendered pixels into memory the bitmap owns, because the next load overwrites the
// slot. The padded box from makeGlyph is replaced by the exact one.
bool DadazuFTFont::renderWhole(FT_GlyphSlot slot, DadazuGlyphBitmap *bitmap) const
{
    if (FT_Render_Glyph(slot, aa ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) {
        return false;
    }
    const FT_Bitmap &rendered = slot->bitmap;
    // A glyph without pixels, such as a space, ends here as a failure.
    if (rendered.rows == 0 || rendered.width == 0 || rendered.rows > INT_MAX || rendered.width > INT_MAX) {
        return false;
    }
    // FreeType measures from the origin to the left edge, the glyph bitmap from the left edge to
    // the origin, hence the changed sign.
    bitmap->x = -slot->bitmap_left;
    bitmap->y = slot->bitmap_top;
    bitmap->w = static_cast<int>(rendered.width);
    bitmap->h = static_cast<int>(rendered.rows);
    const int rowBytes = bitmap->rowBytes();
    const long long pitch = rendered.pitch;
    // A row of another pixel format (an embedded colour bitmap) may be shorter than the copy would read.
    if (rowBytes > std::llabs(pitch)) {
        return false;
    }
    auto *data = static_cast<unsigned char *>(checkedAllocArray(bitmap->h, rowBytes));
    if (!data) {
        return false;
    }
    // An upward-flowing bitmap starts with its bottom row.
    const unsigned char *src = rendered.buffer + (pitch < 0 ? -pitch * (bitmap->h - 1) : 0);
    // Rows are copied singly because FreeType may pad them. With a pitch of -4 and 3 rows, src
    // starts at byte 8 and steps back to 0, so the top row still comes first.
    for (int i = 0; i < bitmap->h; ++i, src += pitch) {
        std::memcpy(data + static_cast<size_t>(i) * rowBytes, src, static_cast<size_t>(rowBytes));
    }
    bitmap->data = data;
    bitmap->freeData = true;
    return true;
}

// Expects the padded box in *bitmap and replaces it only on success. The slot's outline is moved
// in place, so the glyph must be loaded again before any other use.
bool DadazuFTFont::renderInClip(FT_GlyphSlot slot, int x0, int y0, const DadazuClip &clip, DadazuGlyphBitmap *bitmap)
{
    // The padded box of makeGlyph, in device pixels, cut down to the clip's rectangle.
    const long long left = std::max<long long>(static_cast<long long>(x0) - bitmap->x, clip.getXMinI());
    const long long top = std::max<long long>(static_cast<long long>(y0) - bitmap->y, clip.getYMinI());
    const long long right =
        std::min<long long>(static_cast<long long>(x0) - bitmap->x + bitmap->w - 1, clip.getXMaxI());
    const long long bottom =
        std::min<long long>(static_cast<long long>(y0) - bitmap->y + bitmap->h - 1, clip.getYMaxI());
    // The edges are inclusive, so a difference of INT_MAX would already overflow the width or
    // height once 1 is added.
    if (right < left || bottom < top || right - left >= INT_MAX || bottom - top >= INT_MAX) {
        return false;
    }
    // The origin may lie outside the part. With x0 = 100, a box from 97 to 111 and a clip starting
    // at 105, x is -5 and w is 7.
    DadazuGlyphBitmap part{static_cast<int>(x0 - left),
                           static_cast<int>(y0 - top),
                           static_cast<int>(right - left + 1),
                           static_cast<int>(bottom - top + 1),
                           aa,
                           nullptr,
                           false};
    const int rowBytes = part.rowBytes();
    part.data = static_cast<unsigned char *>(checkedAllocArray(part.h, rowBytes));
    if (!part.data) {
        return false;
    }
    // The rasteriser writes only where the outline covers, so the rest must already be zero.
    std::memset(part.data, 0, static_cast<size_t>(part.h) * rowBytes);
    part.freeData = true;
    // FreeType draws with the outline's origin at the bitmap's bottom-left corner, y up.
    FT_Outline_Translate(&slot->outline, static_cast<FT_Pos>(x0 - left) * 64,
                         static_cast<FT_Pos>(bottom + 1 - y0) * 64);
    FT_Bitmap target{};
    target.rows = static_cast<unsigned int>(part.h);
    target.width = static_cast<unsigned int>(part.w);
    // A positive pitch makes the first row in memory the top one, as in renderWhole.
    target.pitch = rowBytes;
    target.buffer = part.data;
    target.num_grays = 256;
    target.pixel_mode = aa ? FT_PIXEL_MODE_GRAY : FT_PIXEL_MODE_MONO;
    if (FT_Outline_Get_Bitmap(ftFile->getEngine().getLib(), &slot->outline, &target) != 0) {
        part.releaseData();
        return false;
    }
    *bitmap = part;
    // Records that the pixels fit only this position and clip, not the glyph in general.
    glyphCropped = true;
    return true;
}

// The advance as a fraction of the em, from an untransformed load: 640 units at size 20 are 10
// pixels, so 0.5. The last code is remembered together with its result, including the -1 of a
// failed load, so repeated queries leave the glyph slot alone.
double DadazuFTFont::getGlyphAdvance(int c)
{
    if (c == advanceCode) {
        return advance;
    }
    advanceCode = c;
    advance = -1;
    if (sizeObj && loadGlyph(c, nullptr, nullptr)) {
        advance = static_cast<double>(ftFile->getFace()->glyph->advance.x) / 64.0 / size;
    }
    return advance;
}

std::unique_ptr<DadazuPath> DadazuFTFont::getGlyphPath(int c)
{
    // Written as a negated comparison so that a NaN scale is rejected too.
    if (!(textScale > 0) || !std::isfinite(textScale) || !sizeObj) {
        return nullptr;
    }
    if (!loadGlyph(c, &textMatrix, nullptr)) {
        return nullptr;
    }
    FT_Glyph raw = nullptr;
    if (FT_Get_Glyph(ftFile->getFace()->glyph, &raw) != 0) {
        return nullptr;
    }
    const std::unique_ptr<FT_GlyphRec_, GlyphReleaser> glyph(raw);
    // The cast to FT_OutlineGlyph below is valid only for this format.
    if (glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return nullptr;
    }
    FT_Outline *outline = &reinterpret_cast<FT_OutlineGlyph>(glyph.get())->outline;
    // Makes sure the contour and point indices are consistent before the walk follows them.
    if (FT_Outline_Check(outline) != 0) {
        return nullptr;
    }
    auto path = std::make_unique<DadazuPath>();
    OutlineWalk walk{path.get(), textScale / 64};
    // Shift and delta are 0, so the callbacks get the outline's coordinates unchanged. A glyph
    // without contours yields an empty path, not null.
    static const FT_Outline_Funcs funcs = {
        &OutlineWalk::moveTo, &OutlineWalk::lineTo, &OutlineWalk::conicTo, &OutlineWalk::cubicTo, 0, 0};
    FT_Outline_Decompose(outline, &funcs, &walk);
    if (walk.needClose) {
        path->close();
    }
    return path;
}
