// Image masks (stencil images and Type 3 glyphs drawn from them): the fill pattern painted through the pixels a
// one-bit mask selects. Axis-aligned masks are box-filtered to their device size and stamped; rotated, skewed or
// mirrored ones are scaled to their size along their own axes and mapped back pixel by pixel.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/Error.h"
#include "base/SaturatingCast.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuImageRoads.h"
#include "raster/DadazuPattern.h"

DadazuResult Dadazu::fillImageMask(ImageMaskSource src, void *srcData, int w, int h, const std::array<double, 6> &mat,
                                   bool glyphMode)
{
    // A mask with one empty side has no rows or no columns to read.
    if (w <= 0 || h <= 0) {
        return dadazuErrZeroImage;
    }
    if (std::fabs(mat[0] * mat[3] - mat[1] * mat[2]) < 0.000001) {
        return dadazuErrSingularMatrix;
    }
    const bool axisAligned = mat[1] == 0 && mat[0] > 0 && mat[2] == 0;
    if (!axisAligned || !(mat[3] > 0 || mat[3] < 0)) {
        arbitraryTransformMask(src, srcData, w, h, mat, glyphMode);
        return dadazuOk;
    }
    const bool flip = mat[3] < 0;
    DadazuDeviceBox box;
    if (!dadazuAxisBox(mat, DadazuEdgeRounding{glyphMode}, &box)) {
        // No pixel of such a mask can be told apart on the page.
        opClipRes = dadazuClipAllOutside;
        return dadazuOk;
    }
    const DadazuClipResult clipRes = state->clip->testRect(dadazuClampToInt(box.x0), dadazuClampToInt(box.y0),
                                                           dadazuClampToInt(box.x1 - 1), dadazuClampToInt(box.y1 - 1));
    opClipRes = clipRes;
    if (clipRes == dadazuClipAllOutside) {
        return dadazuOk;
    }
    const long long scaledWidth = box.x1 - box.x0, scaledHeight = box.y1 - box.y0;
    if (scaledWidth > INT_MAX || scaledHeight > INT_MAX || box.x1 > INT_MAX || box.y1 > INT_MAX || scaledWidth < 1 ||
        scaledHeight < 1 || static_cast<unsigned int>(h / scaledHeight) > 0x7ffffffe) {
        return dadazuErrBadArg;
    }
    auto mask = scaleMask(src, srcData, w, h, static_cast<int>(scaledWidth), static_cast<int>(scaledHeight));
    if (flip) {
        vertFlipImage(mask.get(), static_cast<int>(scaledWidth), static_cast<int>(scaledHeight), 1);
    }
    blitMask(*mask, static_cast<int>(box.x0), static_cast<int>(box.y0), clipRes);
    return dadazuOk;
}

void Dadazu::blitMask(const DadazuBitmap &src, int xDest, int yDest, DadazuClipResult clipRes)
{
    const unsigned char *data = src.getDataPtr();
    if (!data) {
        error(errInternal, -1, "src.getDataPtr() is NULL in Dadazu::blitMask");
        return;
    }
    if (src.getMode() != dadazuModeMono8) {
        return;
    }
    const int w = src.getWidth(), h = src.getHeight();
    DadazuPipe pipe;
    pipeInit(&pipe, dadazuInsideColumn(*bitmap, xDest), dadazuInsideRow(*bitmap, yDest), state->fillPattern.get(),
             nullptr, dadazuOpacityByte(state->fillAlpha), true, false, false, 255);
    const DadazuClip &clip = *state->clip;
    const int width = bitmap->getWidth(), height = bitmap->getHeight();
    if (vectorAntialias && clipRes != dadazuClipAllInside) {
        aaBufY = -1;
        for (int y = 0; y < h; ++y) {
            const unsigned char *row = data + static_cast<std::ptrdiff_t>(y) * src.getRowSize();
            const long long yy = static_cast<long long>(yDest) + y;
            if (yy < 0 || yy >= height) {
                continue;
            }
            const int x0 = static_cast<int>(std::clamp<long long>(-static_cast<long long>(xDest), 0, w));
            const int x1 = static_cast<int>(std::clamp<long long>(static_cast<long long>(width) - xDest, x0, w));
            for (int x = x0; x < x1; ++x) {
                // Pixels the mask leaves out are not painted: a transfer function would otherwise rewrite them.
                if (row[x]) {
                    pipe.shape = row[x];
                    drawAAPixel(&pipe, xDest + x, static_cast<int>(yy));
                }
            }
        }
        return;
    }
    for (int y = 0; y < h; ++y) {
        const unsigned char *row = data + static_cast<std::ptrdiff_t>(y) * src.getRowSize();
        const long long yy = static_cast<long long>(yDest) + y;
        if (yy < 0 || yy >= height) {
            continue;
        }
        const long long xa = xDest, xb = static_cast<long long>(xDest) + w;
        auto run = [&](int a, int b) {
            pipe.runShapes(*this, &pipe, a, static_cast<int>(yy), row + (a - xDest), b - a);
        };
        if (clipRes == dadazuClipPartial) {
            dadazuForClipRuns(clip, width, height, xa, xb, static_cast<int>(yy), run);
        } else {
            const int a = static_cast<int>(std::max<long long>(xa, 0)),
                      b = static_cast<int>(std::min<long long>(xb, width));
            if (a < b) {
                run(a, b);
            }
        }
    }
}

void Dadazu::vertFlipImage(DadazuBitmap *img, int width, int height, int nComps)
{
    unsigned char *data = img->getDataPtr();
    if (!data) {
        error(errInternal, -1, "img->data is NULL in Dadazu::vertFlipImage");
        return;
    }
    const long long rowBytes = static_cast<long long>(width) * nComps;
    // Rows are taken rowBytes apart: they must all lie inside the bitmap's block.
    if (width < 0 || nComps < 1 || height > img->getHeight() || rowBytes > img->getRowSize()) {
        return;
    }
    for (long long top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(data + top * rowBytes, data + (top + 1) * rowBytes, data + bottom * rowBytes);
    }
    if (unsigned char *alpha = img->getAlphaPtr(); alpha && width <= img->getWidth()) {
        for (long long top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
            std::swap_ranges(alpha + top * width, alpha + (top + 1) * width, alpha + bottom * width);
        }
    }
}

namespace {

// The scaled size along one axis of the unit square: the pixels its edge (a, b) .. (a + da, ...) spans.
long long spanOf(const DadazuEdgeRounding &r, double d, double origin)
{
    return d >= 0 ? r.upper(d + origin) - r.lower(origin) : r.upper(origin) - r.lower(d + origin);
}

// The mask road's top vertex: ties go to the lowest index, except that vertex 0 gives way to vertex 3.
int maskTopVertex(const DadazuQuad &q)
{
    int i = q.vy[2] <= q.vy[3] ? 2 : 3;
    if (q.vy[1] <= q.vy[i]) {
        i = 1;
    }
    if (q.vy[0] < q.vy[i] || (q.vy[0] == q.vy[i] && i != 3)) {
        i = 0;
    }
    return i;
}

// Mask pixels of a span that the clip has not admitted as a whole: with vector anti-aliasing scaled by the
// clip's coverage of each pixel, else dropped outside the clip.
void paintClippedShapes(Dadazu &dz, DadazuPipe *pipe, int x0, int y, unsigned char *shapes, int n)
{
    if (n <= 0) {
        return;
    }
    if (dz.getVectorAntialias()) {
        for (int k = 0; k < n; ++k) {
            if (shapes[k]) {
                pipe->shape = shapes[k];
                dz.drawAAPixel(pipe, x0 + k, y);
            }
        }
        return;
    }
    const DadazuClip &clip = *dz.getClip();
    for (int k = 0; k < n; ++k) {
        if (shapes[k] && !clip.test(x0 + k, y)) {
            shapes[k] = 0;
        }
    }
    pipe->runShapes(dz, pipe, x0, y, shapes, n);
}

// The sections of a rotated or skewed mask, each device pixel taking the coverage of the mask pixel its centre
// maps back to. Pixels the mask leaves out are not painted (0 skips a pixel in a row of shapes).
void drawMaskSections(Dadazu &dz, DadazuPipe *pipe, const DadazuQuad &quad, const DadazuEdgeRounding &r,
                      const DadazuBitmap &mask, const DadazuInverseMap &inv, DadazuClipResult clipRes)
{
    const DadazuClip &clip = *dz.getClip();
    const int width = dz.getBitmap()->getWidth(), height = dz.getBitmap()->getHeight();
    DadazuScratch<unsigned char> shapes(width);
    DadazuScratch<int> columns(width), rows(width);
    if (!shapes || !columns || !rows) {
        return;
    }
    const unsigned char *maskData = mask.getDataPtr();
    const int rowLo = std::max(0, clip.getYMinI()), rowHi = std::min(height - 1, clip.getYMaxI());
    quad.walk(r, rowLo, rowHi, [&](int y, long long xa, long long xb) {
        const DadazuSpanClip sc(clip, clipRes, dz.getVectorAntialias(), width, y, xa, xb);
        if (sc.empty()) {
            return;
        }
        const int xs = sc.xs, xe = sc.xe;
        // Spans the clip admits as a whole go in one run; a pixel of such a span that was clamped into the mask
        // is inside the clip all the same.
        inv.row(y).lookupRun(xs, xe - xs, columns.get(), rows.get());
        for (int k = 0; k < xe - xs; ++k) {
            shapes[k] = maskData[static_cast<std::ptrdiff_t>(rows[k]) * mask.getRowSize() + columns[k]];
        }
        const int bulk = sc.res == dadazuClipAllInside ? xe - xs : 0;
        if (bulk > 0) {
            pipe->runShapes(dz, pipe, xs, y, shapes.get(), bulk);
        }
        paintClippedShapes(dz, pipe, xs + bulk, y, shapes.get() + bulk, xe - xs - bulk);
    });
}

} // namespace

void Dadazu::arbitraryTransformMask(ImageMaskSource src, void *srcData, int w, int h, const std::array<double, 6> &mat,
                                    bool glyphMode)
{
    DadazuQuad quad(mat);
    if (!quad.fitsInt()) {
        error(errInternal, -1, "arbitraryTransformMask vertices values don't fit in an integer");
        opClipRes = dadazuClipAllOutside;
        return;
    }
    const DadazuEdgeRounding r{glyphMode};
    long long xMin = LLONG_MAX, yMin = LLONG_MAX, xMax = LLONG_MIN, yMax = LLONG_MIN;
    for (int k = 0; k < 4; ++k) {
        xMin = std::min(xMin, r.lower(quad.vx[k]));
        xMax = std::max(xMax, r.upper(quad.vx[k]));
        yMin = std::min(yMin, r.lower(quad.vy[k]));
        yMax = std::max(yMax, r.upper(quad.vy[k]));
    }
    DadazuClipResult clipRes = state->clip->testRect(dadazuClampToInt(xMin), dadazuClampToInt(yMin),
                                                     dadazuClampToInt(xMax - 1), dadazuClampToInt(yMax - 1));
    opClipRes = clipRes;
    if (clipRes == dadazuClipAllOutside) {
        return;
    }
    const long long scaledWidth = std::max(spanOf(r, mat[0], mat[4]), spanOf(r, mat[1], mat[5]));
    if (scaledWidth > INT_MAX) {
        error(errInternal, -1, "arbitraryTransformMask scale width exceeds integer range");
        return;
    }
    const long long scaledHeight = std::max(spanOf(r, mat[2], mat[4]), spanOf(r, mat[3], mat[5]));
    if (scaledHeight > INT_MAX) {
        error(errInternal, -1, "arbitraryTransformMask scale height exceeds integer range");
        return;
    }
    const int sw = static_cast<int>(std::max(scaledWidth, 1LL)), sh = static_cast<int>(std::max(scaledHeight, 1LL));
    DadazuInverseMap inv;
    if (!dadazuInvertScaled(mat, sw, sh, &inv)) {
        return;
    }
    auto mask = scaleMask(src, srcData, w, h, sw, sh);
    if (!mask->getDataPtr()) {
        error(errInternal, -1, "scaledMask->data is NULL in Dadazu::arbitraryTransformMask");
        return;
    }
    const int top = maskTopVertex(quad);
    if (quad.cut(top, quad.vy[top] == quad.vy[(top + 1) & 3], r)) {
        clipRes = opClipRes = dadazuClipPartial;
    }
    DadazuPipe pipe;
    pipeInit(&pipe, 0, 0, state->fillPattern.get(), nullptr, dadazuOpacityByte(state->fillAlpha), true, false, false,
             255);
    if (vectorAntialias) {
        aaBufY = -1;
    }
    drawMaskSections(*this, &pipe, quad, r, *mask, inv, clipRes);
}
