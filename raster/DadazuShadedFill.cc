// The rasteriser's smooth shadings: a path filled with a per-pixel colour source, and Gouraud-shaded triangle
// meshes scanned in whole pixels.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/SaturatingCast.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuPath.h"
#include "raster/DadazuPattern.h"
#include "raster/DadazuXPath.h"
#include "raster/DadazuXPathScanner.h"

namespace {

// The four nibbles of pixel x in the four sub-sample rows of the anti-aliasing buffer.
struct AANibbles
{
    unsigned char *bytes[4];
    bool high; // even x: the high nibble

    AANibbles(DadazuBitmap &aaBuf, int x) : high((x & 1) == 0)
    {
        unsigned char *row = aaBuf.getDataPtr() + (x >> 1);
        for (int i = 0; i < 4; ++i) {
            bytes[i] = row + static_cast<std::ptrdiff_t>(i) * aaBuf.getRowSize();
        }
    }
    int get(int i) const { return high ? *bytes[i] >> 4 : *bytes[i] & 0x0f; }
    // All four rows hold the same nibble, and it has every sub-sample of `mask`.
    bool uniformWith(int mask) const
    {
        const int n = get(0);
        return (n & mask) == mask && get(1) == n && get(2) == n && get(3) == n;
    }
    void fill()
    {
        for (unsigned char *b : bytes) {
            *b |= high ? 0xf0 : 0x0f;
        }
    }
};

} // namespace

DadazuResult Dadazu::shadedFill(const DadazuPath &path, bool hasBBox, DadazuPattern &pattern, bool useStrokeAlpha)
{
    if (vectorAntialias && !aaBuf) {
        return dadazuErrGeneric;
    }
    if (path.getLength() == 0) {
        return dadazuErrEmptyPath;
    }
    const bool aa = vectorAntialias;
    DadazuXPath xPath(path, state->matrix, state->flatness, true, false, 0, getCurveScratch());
    const ScanStorageLoan loan(*this);
    const DadazuXPathScanner scanner = scanOverClip(xPath, false, aa, loan.storage());
    if (scanner.isEmpty()) {
        opClipRes = dadazuClipAllOutside;
        return dadazuOk;
    }
    FillBox box = pixelBox(scanner, aa);
    const DadazuClipResult clipRes = state->clip->testRect(box.xMin, box.yMin, box.xMax, box.yMax);
    if (clipRes == dadazuClipAllOutside) {
        opClipRes = dadazuClipAllOutside;
        return dadazuOk;
    }
    box.yMin = std::max(box.yMin, state->clip->getYMinI());
    box.yMax = std::min(box.yMax, state->clip->getYMaxI());
    const double alpha = useStrokeAlpha ? state->strokeAlpha : state->fillAlpha;
    DadazuPipe pipe;
    pipeInitInside(&pipe, 0, box.yMin, &pattern, dadazuOpacityByte(alpha), aa && !hasBBox);
    if (aa) {
        shadedFillAALines(&pipe, scanner, box, clipRes, hasBBox, pattern);
    } else {
        fillSpans(&pipe, scanner, box, clipRes);
    }
    opClipRes = clipRes;
    return dadazuOk;
}

// Where the shading goes on beyond a row's end pixel, a partly covered end pixel would show as a faint seam
// against the next fill (shadings are often tiled edge to edge by clips): the end pixel is covered whole. Only
// ends whose inner half is covered in all four sub-sample rows alike count, so that slanted edges keep their
// anti-aliasing.
void Dadazu::shadedFillAALines(DadazuPipe *pipe, const DadazuXPathScanner &scanner, const FillBox &box,
                               DadazuClipResult clipRes, bool hasBBox, DadazuPattern &pattern)
{
    const DadazuClip &clip = *state->clip;
    const int width = bitmap->getWidth();
    const int yFirst = std::max(box.yMin, 0);
    const int yLast = std::min(box.yMax, bitmap->getHeight() - 1);
    for (int y = yFirst; y <= yLast; ++y) {
        int x0, x1;
        scanner.renderAALine(aaBuf.get(), &x0, &x1, y, false, &aaBufExtent);
        if (clipRes != dadazuClipAllInside) {
            clip.clipAALine(aaBuf.get(), &x0, &x1, y);
        }
        if (!hasBBox && y > box.yMin && y < box.yMax && x0 >= 0 && x0 < width) {
            AANibbles left(*aaBuf, x0);
            if (left.uniformWith(0x3) && pattern.testPosition(x0 - 1, y)) {
                left.fill();
                aaBufExtent.include(x0 >> 1, (x0 >> 1) + 1);
            }
        }
        if (!hasBBox && y > box.yMin && y < box.yMax && x1 >= 0 && x1 < width) {
            AANibbles right(*aaBuf, x1);
            if (right.uniformWith(0xc) && pattern.testPosition(x1 + 1, y)) {
                right.fill();
                aaBufExtent.include(x1 >> 1, (x1 >> 1) + 1);
            }
        }
        drawAALine(pipe, x0, x1, y, false, 0);
    }
    aaBufY = -1;
}

// ----- Gouraud-shaded triangles -----

// A triangle corner in device pixels, with its parameter or its colour.
struct Dadazu::MeshVertex
{
    int x, y;
    double t;
    DadazuColor color;
};

// Where the triangles go, and the box of the pixels they covered.
struct Dadazu::MeshTarget
{
    DadazuBitmap *bitmap;
    DadazuColorMode mode;
    int comps;
    bool direct;
    int xMin = INT_MAX, yMin = INT_MAX, xMax = INT_MIN, yMax = INT_MIN;
    // Rows and pixels still to be scanned (see gouraudTriangleShadedFill).
    long long budget;

    void touch(int x0, int y, int x1)
    {
        xMin = std::min(xMin, x0);
        xMax = std::max(xMax, x1);
        yMin = std::min(yMin, y);
        yMax = std::max(yMax, y);
    }
};

namespace {

using MeshVertex = Dadazu::MeshVertex;

// y0 <= y1 <= y2, with vertices of equal rows kept in their order.
void sortByRow(MeshVertex v[3])
{
    if (v[0].y > v[1].y) {
        std::swap(v[0], v[1]);
    }
    if (v[1].y > v[2].y) {
        const MeshVertex last = v[2];
        if (v[0].y > last.y) {
            v[2] = v[1];
            v[1] = v[0];
            v[0] = last;
        } else {
            v[2] = v[1];
            v[1] = last;
        }
    }
}

bool fitsInt32(long long v)
{
    return v >= INT_MIN && v <= INT_MAX;
}

// A triangle whose rounded vertices enclose no area draws nothing; one whose differences or area products
// leave 32 bits lies so far off any bitmap that it is dropped rather than scanned.
bool hasArea(const MeshVertex v[3])
{
    const long long dx0 = static_cast<long long>(v[0].x) - v[2].x, dy1 = static_cast<long long>(v[1].y) - v[2].y;
    const long long dx1 = static_cast<long long>(v[1].x) - v[2].x, dy0 = static_cast<long long>(v[0].y) - v[2].y;
    if (!fitsInt32(dx0) || !fitsInt32(dy1) || !fitsInt32(dx1) || !fitsInt32(dy0)) {
        return false;
    }
    const long long p0 = dx0 * dy1, p1 = dx1 * dy0;
    return fitsInt32(p0) && fitsInt32(p1) && p0 != p1;
}

// x and t of a triangle edge as linear functions of the row.
struct MeshEdge
{
    double xSlope = 0, xOffset = 0, tSlope = 0, tOffset = 0;

    MeshEdge() = default;
    MeshEdge(const MeshVertex &a, const MeshVertex &b)
    {
        const double dy = static_cast<double>(b.y) - a.y;
        xSlope = (static_cast<double>(b.x) - a.x) / dy;
        xOffset = a.x - a.y * xSlope;
        tSlope = (b.t - a.t) / dy;
        tOffset = a.t - a.y * tSlope;
    }
    double x(int y) const { return y * xSlope + xOffset; }
    double t(int y) const { return y * tSlope + tOffset; }
};

// Canonical component order to the order of a pixel in memory.
void toMemoryOrder(DadazuColorMode mode, DadazuColorPtr c)
{
    if (mode == dadazuModeBGR8 || mode == dadazuModeXBGR8) {
        std::swap(c[0], c[2]);
    }
}

} // namespace

// The mesh is drawn into a bitmap of its own and then through the pipeline, so that where triangles overlap
// only the last one is painted, once; only a mesh of flat triangles drawn opaque without a blend function
// goes straight into the destination.
bool Dadazu::gouraudTriangleShadedFill(DadazuGouraudColor *shading)
{
    // One-bit pixels are packed eight to a byte, which this whole-byte scan cannot address: the caller
    // subdivides the mesh instead.
    const DadazuColorMode mode = bitmap->getMode();
    if (mode == dadazuModeMono1 || !bitmap->getDataPtr()) {
        return false;
    }
    if (vectorAntialias && !aaBuf) {
        return false;
    }
    DadazuColor pipeColor = {};
    DadazuPipe pipe;
    pipeInit(&pipe, 0, 0, nullptr, pipeColor, dadazuOpacityByte(state->fillAlpha), false, false);
    const bool parameterized = shading->isParameterized();
    const bool direct = !vectorAntialias && pipe.noTransparency && !state->blendFunc && !parameterized;
    std::unique_ptr<DadazuBitmap> mesh;
    if (!direct) {
        aaBufY = -1;
        mesh = std::make_unique<DadazuBitmap>(bitmap->getWidth(), bitmap->getHeight(), bitmap->getRowPad(), mode, true,
                                              bitmap->getRowSize() >= 0);
        if (!mesh->getDataPtr() || !mesh->getAlphaPtr()) {
            return false;
        }
        std::memset(mesh->getAlphaPtr(), 0, static_cast<size_t>(mesh->getWidth()) * mesh->getHeight());
    }
    // Meshes of real files cover their area about once; a mesh of a million page-sized triangles (a few bytes
    // of compressed stream each) would keep the scan busy for hours. Past sixteen times the bitmap's area the
    // mesh is handed back, and the interpreter subdivides it within the page's work budget.
    const long long budget = 16LL * bitmap->getWidth() * bitmap->getHeight() + (1 << 20);
    MeshTarget target{direct ? bitmap : mesh.get(),
                      mode,
                      dadazuBytesPerPixel(mode),
                      direct,
                      INT_MAX,
                      INT_MAX,
                      INT_MIN,
                      INT_MIN,
                      budget};
    const int n = shading->getTriangleCount();
    for (int i = 0; i < n; ++i) {
        if (target.budget < 0) {
            return false;
        }
        MeshVertex v[3];
        double x[3], y[3];
        if (parameterized) {
            shading->getParameterizedTriangle(i, &x[0], &y[0], &v[0].t, &x[1], &y[1], &v[1].t, &x[2], &y[2], &v[2].t);
        } else {
            shading->getTriangleColors(i, mode, &x[0], &y[0], v[0].color, &x[1], &y[1], v[1].color, &x[2], &y[2],
                                       v[2].color);
            if (std::memcmp(v[0].color, v[1].color, dadazuMaxColorComps) != 0 ||
                std::memcmp(v[0].color, v[2].color, dadazuMaxColorComps) != 0) {
                return false;
            }
        }
        const DadazuMatrix &m = state->matrix;
        for (int k = 0; k < 3; ++k) {
            v[k].x = saturatingFloor<int>(m[0] * x[k] + m[2] * y[k] + m[4] + 0.5);
            v[k].y = saturatingFloor<int>(m[1] * x[k] + m[3] * y[k] + m[5] + 0.5);
        }
        sortByRow(v);
        if (hasArea(v)) {
            scanTriangle(target, v, parameterized ? shading : nullptr);
        }
    }
    if (direct) {
        return true;
    }
    paintMesh(&pipe, *mesh, target, pipeColor);
    return true;
}

void Dadazu::scanTriangle(MeshTarget &target, const MeshVertex v[3], DadazuGouraudColor *parameterized)
{
    const MeshEdge b(v[0], v[2]);
    const bool startsFlat = v[0].y == v[1].y;
    MeshEdge a = startsFlat ? MeshEdge(v[1], v[2]) : MeshEdge(v[0], v[1]);
    const bool aIsRight = a.x(v[1].y) > b.x(v[1].y);
    const bool switchAtMiddle = !startsFlat && v[1].y < v[2].y;
    const MeshEdge lower = switchAtMiddle ? MeshEdge(v[1], v[2]) : a;

    DadazuColor flat;
    std::memcpy(flat, v[0].color, sizeof(flat));
    if (target.direct) {
        toMemoryOrder(target.mode, flat);
    }
    const DadazuClip &clip = *state->clip;
    DadazuBitmap &dest = *target.bitmap;
    // Rows and columns off the clip or the bitmap are never walked, however far the triangle reaches.
    const int yFirst = std::max({v[0].y, clip.getYMinI(), 0});
    const int yLast = std::min({v[2].y, clip.getYMaxI(), dest.getHeight() - 1});
    const int xLimit = std::min(clip.getXMaxI(), dest.getWidth() - 1);
    const int xStart = std::max(clip.getXMinI(), 0);
    unsigned char *const data = dest.getDataPtr();
    unsigned char *const alpha = dest.getAlphaPtr();
    for (int y = yFirst; y <= yLast; ++y) {
        --target.budget;
        const MeshEdge &edgeA = y >= v[1].y ? lower : a;
        const MeshEdge &left = aIsRight ? b : edgeA;
        const MeshEdge &right = aIsRight ? edgeA : b;
        const int xl = saturatingFloor<int>(left.x(y) + 0.5), xr = saturatingFloor<int>(right.x(y) + 0.5);
        if (xr < xl) {
            continue;
        }
        const double tl = left.t(y);
        const double dt = xr == xl ? 0 : (right.t(y) - tl) / (static_cast<double>(xr) - xl);
        const int x0 = std::max(xl, xStart), x1 = std::min(xr, xLimit);
        double t = tl + (static_cast<double>(x0) - xl) * dt;
        unsigned char *row = data + static_cast<std::ptrdiff_t>(y) * dest.getRowSize();
        unsigned char *alphaRow = alpha ? alpha + static_cast<std::ptrdiff_t>(y) * dest.getWidth() : nullptr;
        for (int x = x0; x <= x1; ++x, t += dt) {
            if (!clip.test(x, y)) {
                continue;
            }
            unsigned char *pixel = row + static_cast<std::ptrdiff_t>(x) * target.comps;
            if (parameterized) {
                DadazuColor c;
                parameterized->getParameterizedColor(t, target.mode, c);
                std::memcpy(pixel, c, target.comps);
            } else {
                std::memcpy(pixel, flat, target.comps);
            }
            if (alphaRow) {
                alphaRow[x] = 255;
            }
        }
        if (x0 <= x1) {
            target.touch(x0, y, x1);
            target.budget -= x1 - x0 + 1;
        }
    }
}

// Row by row, so that an anti-aliased paint computes the clip's coverage of each row once.
void Dadazu::paintMesh(DadazuPipe *pipe, const DadazuBitmap &mesh, const MeshTarget &target, DadazuColorPtr pipeColor)
{
    const unsigned char *data = mesh.getDataPtr();
    const unsigned char *alpha = mesh.getAlphaPtr();
    for (int y = target.yMin; y <= target.yMax; ++y) {
        const unsigned char *row = data + static_cast<std::ptrdiff_t>(y) * mesh.getRowSize();
        const unsigned char *alphaRow = alpha + static_cast<std::ptrdiff_t>(y) * mesh.getWidth();
        for (int x = target.xMin; x <= target.xMax; ++x) {
            if (alphaRow[x] == 0) {
                continue;
            }
            std::memcpy(pipeColor, row + static_cast<std::ptrdiff_t>(x) * target.comps, target.comps);
            pipe->shape = 255;
            if (vectorAntialias) {
                drawAAPixel(pipe, x, y);
            } else {
                pipeSetXY(pipe, x, y);
                pipe->run(*this, pipe);
            }
        }
    }
    aaBufY = -1;
}

void Dadazu::dumpXPath(const DadazuXPath &path)
{
    const DadazuXPathSeg *segs = path.getSegs();
    for (int i = 0, n = path.getLength(); i < n; ++i) {
        const DadazuXPathSeg &s = segs[i];
        const char *h = (s.flags & dadazuXPathHoriz) ? "H" : " ";
        const char *v = (s.flags & dadazuXPathVert) ? "V" : " ";
        if (s.flags & dadazuXPathFlip) {
            std::printf("  %4d: x0=%8.2f y0=%8.2f x1=%8.2f y1=%8.2f %s%sP\n", i, s.x1, s.y1, s.x0, s.y0, h, v);
        } else {
            std::printf("  %4d: x0=%8.2f y0=%8.2f x1=%8.2f y1=%8.2f %s%s \n", i, s.x0, s.y0, s.x1, s.y1, h, v);
        }
    }
}
