// The raster device's tiling patterns: the cell is interpreted once into a tile bitmap and then replicated,
// by blits where the tile lands on whole device pixels unturned, else as one large image through the
// rasteriser's image path.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/SaturatingCast.h"
#include "document/PageAttrs.h"
#include "graphics/GfxPattern.h"
#include "graphics/GfxShading.h"
#include "graphics/GfxState.h"
#include "interpreter/Gfx.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"
#include "raster/DadazuPath.h"
#include "raster/DadazuPattern.h"

// The row source of a replicated tile.
struct DadazuOutTilingSource
{
    DadazuBitmap *bitmap;
    DadazuPattern *pattern; // the fill colour of an uncoloured pattern
    DadazuColorMode colorMode;
    int paintType;
    int repeatX;
    int repeatY; // vertical repetitions still to come, this one included
    int y;       // the next tile row
};

namespace {

// A tile bigger than this many pixels is left to the interpreter; tiny tiles are repeated at most this often.
constexpr long long maxTilePixels = 0x800000;
// The longest side of a tile; larger ones are drawn at a lower resolution and scaled up.
constexpr double maxTileSide = 16384;

struct Size
{
    double w, h;
};

Size tileSize(const double *matc, double xStep, double yStep)
{
    return {matc[0] * xStep, matc[3] * yStep};
}

bool allFinite(const double *m, int n)
{
    return std::all_of(m, m + n, [](double v) { return std::isfinite(v); });
}

// The x / 255 of the uncoloured tile blend, as an integer.
inline int div255Tile(int x)
{
    return (x + x / 256 + 128) >> 8;
}

} // namespace

// The geometry of one tiling fill: how often the tile repeats and at what size it is drawn.
struct DadazuOutputDev::TilingLayout
{
    double matc[6];
    int tileW = 0, tileH = 0;
    int repeatX = 0, repeatY = 0;
};

bool DadazuOutputDev::layOutTiles(GfxState *state, GfxTilingPattern *tPat, int x0, int y0, int x1, int y1, double xStep,
                                  double yStep, TilingLayout *layout)
{
    const double *c = state->getCTM();
    int repeatX = x1 - x0, repeatY = y1 - y0;
    const std::array<double, 6> &p = tPat->getMatrix();
    double *matc = layout->matc;
    std::fill(matc, matc + 6, 0.0);
    matc[0] = state->getHDPI() / 72 * std::max(std::fabs(p[0]), std::fabs(p[2]));
    matc[3] = state->getVDPI() / 72 * std::max(std::fabs(p[1]), std::fabs(p[3]));
    double surfaceW, surfaceH;
    if (std::fabs(c[0]) >= std::fabs(c[1])) {
        surfaceW = std::ceil(std::fabs(xStep * c[0] * repeatX));
        surfaceH = std::ceil(std::fabs(yStep * (c[3] - c[2] * c[1] / c[0]) * repeatY));
    } else {
        surfaceW = std::ceil(std::fabs(xStep * -c[1] * repeatX));
        surfaceH = std::ceil(std::fabs(yStep * (c[2] - c[0] * c[3] / c[1]) * repeatY));
    }
    Size t = tileSize(matc, xStep, yStep);
    const double firstEstimate = std::ceil(std::fabs(t.w)) * std::ceil(std::fabs(t.h));
    matc[0] *= surfaceW / (repeatX * std::ceil(std::fabs(t.w)));
    matc[3] *= surfaceH / (repeatY * std::ceil(std::fabs(t.h)));
    t = tileSize(matc, xStep, yStep);
    // Degenerate steps, matrices or counts give infinities and NaNs here, which no loop below must meet.
    if (!allFinite(matc, 6) || !std::isfinite(t.w) || !std::isfinite(t.h)) {
        return false;
    }
    if (std::fabs(t.w) < 1 && std::fabs(t.h) < 1) {
        const double grow = 2 / std::min(std::fabs(t.w), std::fabs(t.h));
        matc[0] *= grow;
        matc[3] *= grow;
        t = tileSize(matc, xStep, yStep);
        if (repeatX < 0 || repeatY < 0 || !std::isfinite(t.w) || !std::isfinite(t.h)) {
            return false;
        }
        layout->tileW = saturatingCeil<int>(std::fabs(t.w));
        layout->tileH = saturatingCeil<int>(std::fabs(t.h));
        while (static_cast<long long>(repeatX) * repeatY > maxTilePixels) {
            repeatX = repeatX > 1 ? repeatX / 2 : repeatX;
            repeatY = repeatY > 1 ? repeatY / 2 : repeatY;
        }
    } else {
        if (!(firstEstimate <= maxTilePixels)) {
            return false;
        }
        while (std::fabs(t.w) > maxTileSide || std::fabs(t.h) > maxTileSide) {
            matc[0] /= 2;
            matc[3] /= 2;
            t = tileSize(matc, xStep, yStep);
        }
        layout->tileW = saturatingCeil<int>(std::fabs(t.w));
        layout->tileH = saturatingCeil<int>(std::fabs(t.h));
        if (layout->tileW == 0 || layout->tileH == 0) {
            return false;
        }
        repeatX = std::max(x1 - x0, saturatingCeil<int>(surfaceW / layout->tileW));
        repeatY = std::max(y1 - y0, saturatingCeil<int>(surfaceH / layout->tileH));
    }
    // The cell is drawn to fill its tile exactly, whole pixels wide and high; the replicated image is then
    // mapped onto the cells' true extent (drawTiles). A cell drawn smaller than its tile would leave a seam of
    // transparent pixels and shift every further cell by the fraction of a pixel rounded away, some ten pixels
    // across a page of 20-point cells at 150 dpi.
    matc[0] *= layout->tileW / std::fabs(t.w);
    matc[3] *= layout->tileH / std::fabs(t.h);
    layout->repeatX = repeatX;
    layout->repeatY = repeatY;
    return allFinite(matc, 6);
}

bool DadazuOutputDev::tilingPatternFill(GfxState *state, Gfx *gfx, Catalog * /*cat*/, GfxTilingPattern *tPat,
                                        const double *mat, int x0, int y0, int x1, int y1, double xStep, double yStep)
{
    const std::array<double, 4> &bbox = tPat->getBBox();
    // Only tiles that abut are replicated here; gaps and overlaps are the interpreter's.
    if (xStep != bbox[2] - bbox[0] || yStep != bbox[3] - bbox[1]) {
        return false;
    }
    double savedCTM[6];
    std::copy(state->getCTM(), state->getCTM() + 6, savedCTM);
    auto refuse = [&] {
        state->setCTM(savedCTM[0], savedCTM[1], savedCTM[2], savedCTM[3], savedCTM[4], savedCTM[5]);
        return false;
    };
    const double bx = bbox[0], by = bbox[1];
    state->concatCTM(mat[0], mat[1], mat[2], mat[3], mat[4], mat[5]);
    state->concatCTM(1, 0, 0, 1, bx, by);
    const double *ctm = state->getCTM();
    if (!allFinite(ctm, 6)) {
        return refuse();
    }
    const double kx = ctm[4] + xStep * x0 * ctm[0] + yStep * y0 * ctm[2];
    const double ky = ctm[5] + xStep * x0 * ctm[1] + yStep * y0 * ctm[3];
    TilingLayout layout;
    if (!layOutTiles(state, tPat, x0, y0, x1, y1, xStep, yStep, &layout)) {
        return refuse();
    }
    state->setCTM(savedCTM[0], savedCTM[1], savedCTM[2], savedCTM[3], savedCTM[4], savedCTM[5]);
    state->concatCTM(mat[0], mat[1], mat[2], mat[3], mat[4], mat[5]);
    state->concatCTM(xStep * layout.repeatX, 0, 0, yStep * layout.repeatY, bx, by);
    const long long wideW = static_cast<long long>(layout.tileW) * layout.repeatX;
    const long long wideH = static_cast<long long>(layout.tileH) * layout.repeatY;
    // Four tiles or fewer cost the interpreter no more than a tile bitmap. The replicated image is read row by
    // row whatever the device size: tiny cells blown up to tiles of a pixel or two across can make it billions
    // of pixels, which the interpreter (its cells capped) draws for less.
    const long long maxImagePixels =
        std::max(64LL * getBitmapWidth() * getBitmapHeight(), static_cast<long long>(maxTilePixels));
    if (layout.tileW <= 0 || layout.tileH <= 0 || layout.repeatX <= 0 || layout.repeatY <= 0 ||
        static_cast<long long>(layout.repeatX) * layout.repeatY <= 4 || wideW > INT_MAX || wideH > INT_MAX ||
        wideW * wideH > maxImagePixels) {
        return refuse();
    }
    if (!drawTiles(state, gfx, tPat, layout, kx, ky, static_cast<int>(wideW), static_cast<int>(wideH))) {
        return refuse();
    }
    return true;
}

bool DadazuOutputDev::drawTiles(GfxState *state, Gfx *gfx, GfxTilingPattern *tPat, TilingLayout &layout, double kx,
                                double ky, int wideW, int wideH)
{
    // The cell's content runs in a child interpreter of the document.
    if (!doc) {
        return false;
    }
    const std::array<double, 4> &bbox = tPat->getBBox();
    double *matc = layout.matc;
    matc[4] = -(matc[0] * bbox[0]);
    matc[5] = -(matc[3] * bbox[1]);
    const PDFRectangle box(bbox[0], bbox[1], bbox[2], bbox[3]);
    Gfx child(doc, this, gfxDictOf(&tPat->getResources()), &box, nullptr, nullptr, nullptr, gfx);
    child.getState()->setCTM(matc[0], matc[1], matc[2], matc[3], matc[4], matc[5]);

    // The CTM maps the unit square onto the repeated cells.
    const double *c = state->getCTM();
    const std::array<double, 6> imgMat = {c[0], c[1], c[2], c[3], kx, ky};
    if (!allFinite(imgMat.data(), 6)) {
        return false;
    }
    // Blits place tiles whole pixels apart: only cells of whole pixels, unturned and unmirrored, go that way.
    const bool simple = imgMat[1] == 0 && imgMat[2] == 0 && imgMat[0] > 0 && imgMat[3] > 0 &&
                        std::fabs(imgMat[0] - wideW) < 1e-6 && std::fabs(imgMat[3] - wideH) < 1e-6;

    const int paintType = tPat->getPaintType();
    // One-bit pages take their tiles as gray bytes, the form images and blits read onto them.
    const DadazuColorMode tileMode =
        (simple || paintType == 1) && colorMode != dadazuModeMono1 ? colorMode : dadazuModeMono8;
    auto tile = std::make_unique<DadazuBitmap>(layout.tileW, layout.tileH, 1, tileMode, true, true);
    if (!tile->getDataPtr() || !tile->getAlphaPtr()) {
        return false;
    }
    renderTile(child, tPat, tile, simple);

    if (simple) {
        const int left = saturatingFloor<int>(kx), top = saturatingFloor<int>(ky);
        for (int i = 0; i < layout.repeatY; ++i) {
            for (int j = 0; j < layout.repeatX; ++j) {
                const long long x = static_cast<long long>(left) + static_cast<long long>(j) * layout.tileW;
                const long long y = static_cast<long long>(top) + static_cast<long long>(i) * layout.tileH;
                if (x >= INT_MIN && x <= INT_MAX && y >= INT_MIN && y <= INT_MAX) {
                    dadazu->blitImage(*tile, true, static_cast<int>(x), static_cast<int>(y));
                }
            }
        }
        return true;
    }
    DadazuOutTilingSource source = {tile.get(),     dadazu->getFillPattern(), colorMode, paintType,
                                    layout.repeatX, layout.repeatY,           0};
    const DadazuColorMode imageMode = colorMode == dadazuModeMono1 ? dadazuModeMono8 : colorMode;
    return dadazu->drawImage(&tilingBitmapSrc, nullptr, &source, imageMode, true, wideW, wideH, imgMat, false, true) ==
           dadazuOk;
}

// The cell drawn once by a child interpreter into the tile, through a rasteriser of its own that stands in for
// the page's while it runs.
void DadazuOutputDev::renderTile(Gfx &child, GfxTilingPattern *tPat, std::unique_ptr<DadazuBitmap> &tile, bool simple)
{
    auto tileDadazu = std::make_unique<Dadazu>(tile.get(), true, nullptr);
    DadazuColor clearColor = {};
    if (tPat->getPaintType() == 2) {
        clearColor[0] = colorMode == dadazuModeCMYK8 || colorMode == dadazuModeDeviceN8 ? 0 : 255;
    } else {
        std::memcpy(clearColor, paperColor, sizeof(clearColor));
    }
    tileDadazu->clear(clearColor, 0);
    tileDadazu->setThinLineMode(dadazu->getThinLineMode());
    tileDadazu->setMinLineWidth(0);
    if (simple) {
        if (DadazuPattern *fillPattern = dadazu->getFillPattern()) {
            tileDadazu->setFillPattern(fillPattern->copy());
        }
        if (DadazuPattern *strokePattern = dadazu->getStrokePattern()) {
            tileDadazu->setStrokePattern(strokePattern->copy());
        }
    }
    // The tile stands in for the page while the cell is drawn: its bitmap, rasteriser and colour mode (gray
    // tiles of one-bit pages draw their groups in gray), and none of the page's text clip or transparency
    // groups, whose bitmaps and offsets belong to the page. All of it comes back afterwards, so that nothing
    // the cell does outlasts it.
    std::swap(bitmap, tile);
    std::swap(dadazu, tileDadazu);
    const DadazuColorMode pageMode = colorMode;
    colorMode = bitmap->getMode();
    DetachedPageState page = detachPageState();
    GfxState *childState = child.getState();
    const double *m = childState->getCTM();
    updateCTM(childState, m[0], m[1], m[2], m[3], m[4], m[5]);
    if (tPat->getPaintType() == 1) {
        // A coloured cell starts in the child's DeviceGray black, not in the new rasteriser's colour 0 (no ink
        // on CMYK and DeviceN pages) nor in what the page last painted with.
        updateFillColor(childState);
        updateStrokeColor(childState);
    }
    Object content = tPat->getContentStream().copy();
    child.display(&content);
    reattachPageState(std::move(page));
    colorMode = pageMode;
    std::swap(dadazu, tileDadazu);
    std::swap(bitmap, tile);
}

bool DadazuOutputDev::tilingBitmapSrc(void *data, unsigned char *colorLine, unsigned char *alphaLine)
{
    auto *src = static_cast<DadazuOutTilingSource *>(data);
    const DadazuBitmap &tile = *src->bitmap;
    if (src->y == tile.getHeight()) {
        if (--src->repeatY <= 0) {
            return false;
        }
        src->y = 0;
    }
    const int w = tile.getWidth(), y = src->y;
    if (src->paintType == 1) {
        copyColoredTileRow(*src, colorLine);
    } else {
        tintUncoloredTileRow(*src, colorLine);
    }
    if (alphaLine) {
        // Tiles taller than 51 rows take the alpha of their last row from the row above it.
        const int alphaRow = tile.getHeight() > 51 && y == tile.getHeight() - 1 ? y - 1 : y;
        const unsigned char *alpha = tile.getAlphaPtr() + static_cast<std::ptrdiff_t>(alphaRow) * w;
        for (int r = 0; r < src->repeatX; ++r) {
            std::memcpy(alphaLine + static_cast<std::ptrdiff_t>(r) * w, alpha, static_cast<size_t>(w));
        }
    }
    ++src->y;
    return true;
}

void DadazuOutputDev::copyColoredTileRow(const DadazuOutTilingSource &src, unsigned char *colorLine)
{
    const DadazuBitmap &tile = *src.bitmap;
    const int w = tile.getWidth();
    const int bpp = std::max(dadazuBytesPerPixel(tile.getMode()), 1);
    const size_t rowBytes = static_cast<size_t>(w) * bpp;
    unsigned char *out = colorLine;
    if (tile.getMode() == dadazuModeBGR8 || tile.getMode() == dadazuModeXBGR8) {
        for (int r = 0; r < src.repeatX; ++r) {
            for (int x = 0; x < w; ++x, out += bpp) {
                DadazuColor pixel;
                tile.getPixel(x, src.y, pixel);
                std::memcpy(out, pixel, static_cast<size_t>(bpp));
            }
        }
        return;
    }
    const unsigned char *row = tile.getDataPtr() + static_cast<std::ptrdiff_t>(src.y) * tile.getRowSize();
    for (int r = 0; r < src.repeatX; ++r, out += rowBytes) {
        std::memcpy(out, row, rowBytes);
    }
}

void DadazuOutputDev::tintUncoloredTileRow(const DadazuOutTilingSource &src, unsigned char *colorLine)
{
    const DadazuBitmap &tile = *src.bitmap;
    const int w = tile.getWidth();
    const int comps = std::max(dadazuBytesPerPixel(src.colorMode), 1);
    const bool subtractive = src.colorMode == dadazuModeCMYK8 || src.colorMode == dadazuModeDeviceN8;
    const unsigned char *row = tile.getDataPtr() + static_cast<std::ptrdiff_t>(src.y) * tile.getRowSize();
    unsigned char *out = colorLine;
    for (int r = 0; r < src.repeatX; ++r) {
        for (int x = 0; x < w; ++x, out += comps) {
            DadazuColor col = {};
            if (src.pattern) {
                src.pattern->getColor(x, src.y, col);
            }
            const int p = row[x];
            for (int k = 0; k < comps; ++k) {
                out[k] = static_cast<unsigned char>(subtractive ? div255Tile((255 - p) * col[k])
                                                                : 255 - div255Tile((255 - p) * (255 - col[k])));
            }
        }
    }
}
