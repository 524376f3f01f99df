#ifndef CORVANE_RASTER_DADAZU_H
#define CORVANE_RASTER_DADAZU_H

#include <memory>
#include <string>
#include <vector>

#include "raster/DadazuBlend.h"
#include "raster/DadazuPipe.h"
#include "raster/DadazuState.h"
#include "raster/DadazuTypes.h"
#include "raster/DadazuXPathScanner.h"

class DadazuBitmap;
class DadazuClip;
class DadazuFont;
class DadazuGouraudColor;
class DadazuPath;
class DadazuXPath;
class DadazuXPathScanner;
struct DadazuCurveScratch;
class DadazuPattern;
class DadazuScreen;
struct DadazuGlyphBitmap;
struct DadazuScreenParams;

// One scaled image kept between draws. A caller that draws the same source again and again (a form placed many
// times, each placing the same large soft mask) names the source with a key; a draw of it at the size kept
// takes the scaled image from here instead of reading and resampling the source once more.
class DadazuScaledImageCache
{
public:
    DadazuScaledImageCache();
    ~DadazuScaledImageCache();
    DadazuScaledImageCache(const DadazuScaledImageCache &) = delete;
    DadazuScaledImageCache &operator=(const DadazuScaledImageCache &) = delete;

    // The source the following draws read, or an empty key for one that must not be kept. A key other than
    // the one held drops the image kept.
    void setSource(std::string sourceKey);
    void clear();
    // Draws that found their image here, for tests and benchmarks.
    long long getHits() const { return hits; }

private:
    friend class Dadazu;
    // How the image was made besides its source: size, mode, alpha, filter, flip.
    struct Shape
    {
        int srcWidth, srcHeight, scaledWidth, scaledHeight;
        DadazuColorMode srcMode;
        bool srcAlpha, interpolate, tilingPattern, flipped;
        bool operator==(const Shape &) const = default;
    };
    std::string key;
    Shape shape = {};
    std::unique_ptr<DadazuBitmap> scaled;
    long long hits = 0;
};

// The library's anti-aliasing rasteriser: draws paths, glyphs and images into one borrowed DadazuBitmap through
// a stack of graphics states. Every painted pixel goes through the pixel pipeline (pipeInit, then steps).
//
// The operations live in several source files: the object and its state here (Dadazu.cc), the pixel pipeline
// in DadazuPipe.cc, and the painting operations in files of their own.
class Dadazu
{
public:
    // Null parameters give the default screen.
    Dadazu(DadazuBitmap *bitmapA, bool vectorAntialiasA, const DadazuScreenParams *screenParams);
    Dadazu(DadazuBitmap *bitmapA, bool vectorAntialiasA, const DadazuScreen &screenA);
    ~Dadazu();
    Dadazu(const Dadazu &) = delete;
    Dadazu &operator=(const Dadazu &) = delete;

    // ----- state stack -----

    void saveState();
    // dadazuErrNoSave, changing nothing, when no state was saved.
    DadazuResult restoreState();

    // ----- the current state -----

    const DadazuMatrix &getMatrix() const { return state->matrix; }
    DadazuPattern *getStrokePattern() const { return state->strokePattern.get(); }
    DadazuPattern *getFillPattern() const { return state->fillPattern.get(); }
    DadazuScreen *getScreen() const { return state->screen.get(); }
    DadazuBlendFunc getBlendFunc() const { return state->blendFunc; }
    double getStrokeAlpha() const { return state->strokeAlpha; }
    double getFillAlpha() const { return state->fillAlpha; }
    double getLineWidth() const { return state->lineWidth; }
    DadazuLineCap getLineCap() const { return state->lineCap; }
    DadazuLineJoin getLineJoin() const { return state->lineJoin; }
    double getMiterLimit() const { return state->miterLimit; }
    double getFlatness() const { return state->flatness; }
    double getLineDashPhase() const { return state->lineDashPhase; }
    bool getStrokeAdjust() const { return state->strokeAdjust; }
    DadazuClip *getClip() const { return state->clip.get(); }
    DadazuBitmap *getSoftMask() const { return state->softMask; }
    bool getInNonIsolatedGroup() const { return state->inNonIsolatedGroup; }
    bool getInKnockoutGroup() const { return state->inKnockoutGroup; }
    // Everything else of the current state, read-only.
    const DadazuState *getState() const { return state.get(); }

    void setMatrix(const DadazuMatrix &matrix);
    void setStrokePattern(std::unique_ptr<DadazuPattern> pattern);
    void setFillPattern(std::unique_ptr<DadazuPattern> pattern);
    void setBlendFunc(DadazuBlendFunc func) { state->blendFunc = func; }
    // With pattern alphas set, the opacity is multiplied by the pattern's.
    void setStrokeAlpha(double alpha);
    void setFillAlpha(double alpha);
    // Opacities set from now on are multiplied by these; those already set stay.
    void setPatternAlpha(double strokeAlpha, double fillAlpha);
    void clearPatternAlpha();
    void setFillOverprint(bool overprint) { state->fillOverprint = overprint; }
    void setStrokeOverprint(bool overprint) { state->strokeOverprint = overprint; }
    void setOverprintMode(int mode) { state->overprintMode = mode; }
    void setLineWidth(double width) { state->lineWidth = width; }
    void setLineCap(DadazuLineCap cap) { state->lineCap = cap; }
    void setLineJoin(DadazuLineJoin join) { state->lineJoin = join; }
    void setMiterLimit(double limit) { state->miterLimit = limit; }
    // Below 1 pixel curves would be split ever finer for no visible gain: such values become 1.
    void setFlatness(double flatness);
    // Not checked here: a pattern of zero total length is handled where dashes are made.
    void setLineDash(std::vector<double> &&dash, double phase);
    void setStrokeAdjust(bool adjust) { state->strokeAdjust = adjust; }

    void clipResetToRect(DadazuCoord x0, DadazuCoord y0, DadazuCoord x1, DadazuCoord y1);
    DadazuResult clipToRect(DadazuCoord x0, DadazuCoord y0, DadazuCoord x1, DadazuCoord y1);
    // With the current matrix and flatness; dadazuErrGeneric when the clip's rows are out of range.
    DadazuResult clipToPath(const DadazuPath &path, bool eo);

    // A Mono8 bitmap at least the size of the destination, whose bytes scale the opacity of every pixel drawn;
    // the current state takes it over (null removes the mask). States saved above it borrow it.
    void setSoftMask(std::unique_ptr<DadazuBitmap> softMask);
    // The backdrop of the group this rasteriser draws (both the knockout backdrop and, in non-isolated groups,
    // the bitmap whose alpha is the group's initial alpha), at offset (x, y) from this bitmap.
    void setInTransparencyGroup(DadazuBitmap *groupBackBitmapA, int groupBackXA, int groupBackYA, bool nonIsolated,
                                bool knockout);
    // Four tables of 256 bytes; the ink tables follow from them.
    void setTransfer(const unsigned char *red, const unsigned char *green, const unsigned char *blue,
                     const unsigned char *gray);
    // Bit k set: channel k is painted. Additive overprint adds the ink to what is there.
    void setOverprintMask(unsigned int mask, bool additive);

    // ----- the object -----

    DadazuBitmap *getBitmap() const { return bitmap; }
    DadazuClipResult getClipRes() const { return opClipRes; }
    bool getVectorAntialias() const { return vectorAntialias; }
    void setVectorAntialias(bool antialias) { vectorAntialias = antialias; }
    DadazuThinLineMode getThinLineMode() const { return thinLineMode; }
    void setThinLineMode(DadazuThinLineMode mode) { thinLineMode = mode; }
    void setMinLineWidth(double width) { minLineWidth = width; }
    // The one-row anti-aliasing buffer that drawAALine reads (null without vector anti-aliasing): the scan
    // converter renders a row into it first.
    // Whatever the caller writes into it, the next fill clears the buffer whole.
    DadazuBitmap *getAABuf() const
    {
        aaBufExtent = DadazuAABufExtent::whole();
        return aaBuf.get();
    }

    // Every pixel gets the colour, in the mode's canonical order (gray; R, G, B; inks), and, with an alpha
    // plane, every alpha byte `alpha`. BGR8 and XBGR8 pixels are laid out B, G, R (XBGR8 with X = 255); Mono1
    // pixels are set when bit 7 of color[0] is. A paper colour thus means the same here and in
    // compositeBackground, whatever the mode.
    void clear(DadazuConstColorPtr color, unsigned char alpha);
    // The same clearing, done to each row only when it is first drawn, flattened or read
    // (DadazuBitmap::clearRowsWhenTouched).
    void clearWhenTouched(DadazuConstColorPtr color, unsigned char alpha);

    // ----- glyphs (DadazuGlyph.cc) -----

    // The glyph of code c with its origin at (x, y) under the current matrix, placed to a quarter pixel across,
    // in the fill pattern and fill opacity. dadazuErrNoGlyph when the font cannot render it.
    DadazuResult fillChar(DadazuCoord x, DadazuCoord y, int c, DadazuFont *font);
    // A glyph bitmap the caller already has, with its origin at (x, y) under the current matrix.
    void fillGlyph(DadazuCoord x, DadazuCoord y, const DadazuGlyphBitmap *glyph);
    // Paints a glyph with its origin at device pixel (x0, y0); with noClip the caller has found the glyph inside
    // the clip.
    void fillGlyph2(int x0, int y0, const DadazuGlyphBitmap *glyph, bool noClip);

    // ----- compositing (DadazuComposite.cc) -----
    //
    // Bitmaps of equal mode, whole pixels, no scaling. The rectangles are clipped to the bitmaps they touch.
    // dadazuErrModeMismatch when the modes differ, dadazuErrZeroImage when the destination or the source has no
    // pixel data; on failure nothing is drawn or copied.

    // Paints src's w × h pixels at (xSrc, ySrc) onto this bitmap at (xDest, yDest) through the pixel pipeline,
    // with the current fill opacity, soft mask, blend function, transfer tables, overprint and group context.
    // With an alpha plane in src its alpha is each pixel's shape, and a knockout pixel whose shape reaches
    // knockoutOpacity replaces what lies below; without one every pixel is painted at the constant opacity.
    // nonIsolated undoes the backdrop that a non-isolated group started with. Without noClip only pixels inside
    // the clip are painted. Separations of src that this bitmap lacks are appended to its list as copies.
    DadazuResult composite(const DadazuBitmap &src, int xSrc, int ySrc, int xDest, int yDest, int w, int h, bool noClip,
                           bool nonIsolated, bool knockout, double knockoutOpacity);
    // Flattens the bitmap onto the opaque colour (canonical order, as for clear) by each pixel's alpha and makes
    // it opaque. Mono1 pixels are set where the flattened gray reaches 128. An Internal Error without alpha
    // plane.
    void compositeBackground(DadazuConstColorPtr color);
    // Seeds this bitmap (a non-isolated group) with src's pixels, X = 255 in XBGR8, and zero alpha over the
    // copied rectangle.
    DadazuResult blitTransparent(const DadazuBitmap &src, int xSrc, int ySrc, int xDest, int yDest, int w, int h);
    // Copies this bitmap's pixels into dest, whose alpha becomes the union of this bitmap's alpha and that of the
    // group backdrop at its offset (setInTransparencyGroup): the initial backdrop of a group nested in a
    // non-isolated group. dadazuErrModeMismatch also when an alpha plane or the group backdrop is missing.
    DadazuResult blitCorrectedAlpha(DadazuBitmap *dest, int xSrc, int ySrc, int xDest, int yDest, int w, int h);

    // ----- pixel pipeline (DadazuPipe.cc) -----

    // Prepares `pipe` for one drawing operation at (x, y): the colour comes from `pattern` (evaluated once when
    // it is static) or else from cSrc, which the caller may rewrite between steps.
    void pipeInit(DadazuPipe *pipe, int x, int y, DadazuPattern *pattern, DadazuConstColorPtr cSrc,
                  unsigned char aInput, bool usesShape, bool nonIsolatedGroup, bool knockout = false,
                  unsigned char knockoutOpacity = 255);
    // (x, y) must lie inside the bitmap.
    void pipeSetXY(DadazuPipe *pipe, int x, int y);
    // On to the next pixel without drawing.
    void pipeIncX(DadazuPipe *pipe);

    // The steps, each drawing the current pixel and moving to the next. pipeInit puts the right one in
    // `pipe->run`; these are for callers that must name one.
    void pipeRun(DadazuPipe *pipe);
    void pipeRunSimpleMono1(DadazuPipe *pipe);
    void pipeRunSimpleMono8(DadazuPipe *pipe);
    void pipeRunSimpleRGB8(DadazuPipe *pipe);
    void pipeRunSimpleBGR8(DadazuPipe *pipe);
    void pipeRunSimpleXBGR8(DadazuPipe *pipe);
    void pipeRunSimpleCMYK8(DadazuPipe *pipe);
    void pipeRunSimpleDeviceN8(DadazuPipe *pipe);
    void pipeRunAAMono1(DadazuPipe *pipe);
    void pipeRunAAMono8(DadazuPipe *pipe);
    void pipeRunAARGB8(DadazuPipe *pipe);
    void pipeRunAABGR8(DadazuPipe *pipe);
    void pipeRunAAXBGR8(DadazuPipe *pipe);
    void pipeRunAACMYK8(DadazuPipe *pipe);
    void pipeRunAADeviceN8(DadazuPipe *pipe);

    // Runs of pixels through the chosen step, written in bulk where the step allows (the same bytes as
    // stepping): n pixels with the pipe's shape, or n pixels with one shape each (0 skips a pixel). The pipe
    // must be positioned and the run must lie inside the bitmap.
    void pipeRunSpan(DadazuPipe *pipe, int n) { pipe->runSpan(*this, pipe, pipe->x, pipe->y, n); }
    void pipeRunShapes(DadazuPipe *pipe, const unsigned char *shapes, int n)
    {
        pipe->runShapes(*this, pipe, pipe->x, pipe->y, shapes, n);
    }

    // Pixels x0..x1 of row y; without noClip only those the clip admits.
    void drawSpan(DadazuPipe *pipe, int x0, int x1, int y, bool noClip);
    // Pixels x0..x1 of row y with the coverage held in the anti-aliasing buffer; with adjustLine the coverage
    // is scaled by lineOpacity.
    void drawAALine(DadazuPipe *pipe, int x0, int x1, int y, bool adjustLine, unsigned char lineOpacity);
    // One pixel with the pipe's shape scaled by the clip's coverage of it.
    void drawAAPixel(DadazuPipe *pipe, int x, int y);
    // drawAAPixel for n pixels from (x, y) of a row in the bitmap's mode (not Mono1), pixel i with the shape
    // shapes[i] (255 without shapes), in one pass over the row. Without shapes, `opaque` (when not null) paints
    // the runs of pixels the clip covers wholly, which the caller vouches gives the bytes `pipe` would.
    void drawAAPixels(DadazuPipe *pipe, int x, int y, const unsigned char *pixels, const unsigned char *shapes, int n,
                      DadazuPipe *opaque = nullptr);
    // drawAAPixels without shapes, where `opaque` (the same source without shape, or null) paints the pixels the
    // clip covers wholly when that gives the same bytes: a covered pixel of full coverage is written, not blended.
    void drawAAImagePixels(DadazuPipe *pipe, DadazuPipe *opaque, int x, int y, const unsigned char *pixels, int n);

    // ----- fill and stroke (DadazuFill.cc) -----

    // The inside of the path by the non-zero or even-odd rule, in the fill pattern and fill opacity.
    DadazuResult fill(DadazuPath *path, bool eo);
    // The same with any colour source and opacity. With stroke adjustment a rectangle path without hints is
    // closed and given the hints that snap its edges to pixels, so the path may change.
    DadazuResult fillWithPattern(DadazuPath *path, bool eo, DadazuPattern *pattern, double alpha);
    // A quick test that the path's points all lie outside the clip (a conservative no: false may still draw
    // nothing).
    bool pathAllOutside(const DadazuPath &path) const;
    // The path's outline with the line width, caps, joins and dash of the state, in the stroke pattern and
    // stroke opacity: one-pixel lines for zero widths (and for Mono1 lines up to two pixels), else a filled
    // outline at least minLineWidth device pixels wide.
    DadazuResult stroke(const DadazuPath &path);
    // The filled outline of width w, without dashing.
    void strokeWide(const DadazuPath &path, double w);
    // One-pixel lines along the path, without anti-aliasing.
    void strokeNarrow(const DadazuPath &path);

    // ----- shaded fills (DadazuShadedFill.cc) -----

    // The inside of the path (non-zero rule) with a colour that the pattern gives per pixel, in the fill
    // opacity, or the stroke opacity with useStrokeAlpha. Anti-aliased fills of shadings without a bounding box
    // (hasBBox false) widen each row's inner end pixels to full coverage where the pattern goes on beyond them,
    // so that the shading meets the clip edge without a faint seam. dadazuErrEmptyPath for an empty path,
    // dadazuErrGeneric when anti-aliasing is on but there is no buffer for it.
    DadazuResult shadedFill(const DadazuPath &path, bool hasBBox, DadazuPattern &pattern, bool useStrokeAlpha);
    // The triangles of a Gouraud-shaded mesh, scanned in whole pixels. False when the caller must draw the mesh
    // itself: anti-aliasing on without a buffer, a one-bit destination, or a mesh without functions whose
    // triangles are not each of one flat colour.
    bool gouraudTriangleShadedFill(DadazuGouraudColor *shading);
    // Prints the segments of a scan-converted path on standard output.
    static void dumpXPath(const DadazuXPath &path);
    // A corner of a mesh triangle in device pixels (DadazuShadedFill.cc).
    struct MeshVertex;

    // ----- path transformations for strokes (DadazuStrokePath.cc) -----

    // The path with its curves split into lines until each piece lies within `flatness` device pixels of its
    // chord under `matrix`; the points stay in user space.
    std::unique_ptr<DadazuPath> flattenPath(const DadazuPath &path, const DadazuMatrix &matrix, double flatness);
    // Appends the lines of one flattened cubic after its start point (at most 1024 of them).
    void flattenCurve(DadazuCoord x0, DadazuCoord y0, DadazuCoord x1, DadazuCoord y1, DadazuCoord x2, DadazuCoord y2,
                      DadazuCoord x3, DadazuCoord y3, const DadazuMatrix &matrix, double flatness2, DadazuPath *out);
    // The dashes of a path of lines under the state's dash pattern. Empty for an empty pattern or one of zero
    // length; the path unchanged where dashing would cost without showing (see DadazuStrokePath.cc).
    std::unique_ptr<DadazuPath> makeDashedPath(const DadazuPath &path);
    // The outline of the path stroked with width w and the state's caps, joins and miter limit, to be filled
    // by the non-zero rule; with stroke adjustment it carries the hints that snap its edges. With `flatten`
    // the path is first flattened and dashed with the state's matrix, flatness and dash.
    std::unique_ptr<DadazuPath> makeStrokePath(const DadazuPath &path, double w, bool flatten = false);
    // Prints the points and their flags on standard output.
    static void dumpPath(const DadazuPath &path);

    // ----- image masks and images (DadazuImageMask.cc, DadazuImage.cc, DadazuScaleMask.cc, DadazuScaleImage.cc) --
    //
    // A matrix maps the image's unit square to device space: (u, v) goes to (m0·u + m2·v + m4, m1·u + m3·v + m5),
    // source column 0 at u = 0 and source row 0 at v = 0. Sources are read once per row, top row first, never
    // more than h times; their results are ignored (a row they leave unwritten keeps the previous row's bytes,
    // zeros for the first). Matrices whose corners lie beyond the int range, or are not numbers, draw nothing
    // and count as outside the clip.

    // Writes the next row of a one-bit mask, one byte a pixel: 1 paints, 0 does not.
    using ImageMaskSource = bool (*)(void *data, unsigned char *line);
    // Writes the next row of an image: w pixels in the canonical component order of its mode, and with alpha w
    // alpha bytes (255 opaque).
    using ImageSource = bool (*)(void *data, unsigned char *colorLine, unsigned char *alphaLine);
    // Sees (and may rewrite) the scaled image before it is drawn.
    using ImagePostScale = void (*)(void *data, DadazuBitmap *scaled);
    // Takes a scaled image row by row instead of whole: when `rows` is called, the scaler's one-row destination
    // holds scaled row y, which stands for rows y .. y + n - 1.
    class ScaledRowSink
    {
    public:
        virtual void rows(int y, int n) = 0;

    protected:
        ~ScaledRowSink() = default;
    };

    // The fill pattern at the fill opacity through the mask's pixels, anti-aliased where it is down-scaled. In
    // glyph mode a pixel belongs to the mask when its centre does. dadazuErrZeroImage for an empty mask,
    // dadazuErrSingularMatrix, dadazuErrBadArg when the device size does not fit.
    DadazuResult fillImageMask(ImageMaskSource src, void *srcData, int w, int h, const std::array<double, 6> &mat,
                               bool glyphMode);
    // The mask box-filtered to scaledWidth × scaledHeight coverage bytes (Mono8, rows of exactly scaledWidth
    // bytes). Rows a failed scaler could not produce are cleared.
    std::unique_ptr<DadazuBitmap> scaleMask(ImageMaskSource src, void *srcData, int srcWidth, int srcHeight,
                                            int scaledWidth, int scaledHeight);
    void scaleMaskYdownXdown(ImageMaskSource src, void *srcData, int srcWidth, int srcHeight, int scaledWidth,
                             int scaledHeight, DadazuBitmap *dest);
    void scaleMaskYdownXup(ImageMaskSource src, void *srcData, int srcWidth, int srcHeight, int scaledWidth,
                           int scaledHeight, DadazuBitmap *dest);
    void scaleMaskYupXdown(ImageMaskSource src, void *srcData, int srcWidth, int srcHeight, int scaledWidth,
                           int scaledHeight, DadazuBitmap *dest);
    void scaleMaskYupXup(ImageMaskSource src, void *srcData, int srcWidth, int srcHeight, int scaledWidth,
                         int scaledHeight, DadazuBitmap *dest);
    // Stamps a scaled mask at (xDest, yDest); clipRes is the clip's verdict on its rectangle.
    void blitMask(const DadazuBitmap &src, int xDest, int yDest, DadazuClipResult clipRes);
    // Rotated, skewed and mirrored masks.
    void arbitraryTransformMask(ImageMaskSource src, void *srcData, int w, int h, const std::array<double, 6> &mat,
                                bool glyphMode);
    // Reverses the first `height` rows, taken width × nComps bytes apart, and those of the alpha plane.
    void vertFlipImage(DadazuBitmap *img, int width, int height, int nComps);
    // Images drawn from now on without a post-scaling conversion are kept in (and taken from) this cache,
    // which the caller owns and keys; null keeps none.
    void setScaledImageCache(DadazuScaledImageCache *cache) { scaledImageCache = cache; }

    // A colour image through the pixel pipeline, its alpha as the shape. The source mode must be the bitmap's
    // (Mono8 for Mono1 bitmaps), else dadazuErrModeMismatch; dadazuErrSingularMatrix; dadazuErrBadArg when the
    // device size does not fit or scaling failed. The tiling-pattern flag forces replication when enlarging.
    DadazuResult drawImage(ImageSource src, ImagePostScale postScale, void *srcData, DadazuColorMode srcMode,
                           bool srcAlpha, int w, int h, const std::array<double, 6> &mat, bool interpolate,
                           bool tilingPattern);
    // drawImage for an image whose every pixel is a gray, onto an RGB8, BGR8 or XBGR8 bitmap (else
    // dadazuErrModeMismatch): src writes one gray byte a pixel, and the image is drawn as drawImage draws the rows
    // with each gray in every colour byte, scaled once instead of once per component.
    DadazuResult drawGrayImage(ImageSource src, void *srcData, bool srcAlpha, int w, int h,
                               const std::array<double, 6> &mat, bool interpolate);
    // nComps is the components of a source pixel: the mode's, or 1 for gray rows (drawGrayImage).
    DadazuResult arbitraryTransformImage(ImageSource src, ImagePostScale postScale, void *srcData,
                                         DadazuColorMode srcMode, int nComps, bool srcAlpha, int w, int h,
                                         const std::array<double, 6> &mat, bool interpolate, bool tilingPattern);
    // A bitmap of the image's mode (Mono8 onto Mono1) at (xDest, yDest), unscaled, with its alpha plane as the
    // shape when srcAlpha. The four-argument form asks the clip first; the other takes its verdict.
    void blitImage(const DadazuBitmap &src, bool srcAlpha, int xDest, int yDest);
    void blitImage(const DadazuBitmap &src, bool srcAlpha, int xDest, int yDest, DadazuClipResult clipRes);
    // The w × h pixels of src at (xSrc, ySrc) onto (xDest, yDest), each tested against the clip.
    void blitImageClipped(const DadazuBitmap &src, bool srcAlpha, int xSrc, int ySrc, int xDest, int yDest, int w,
                          int h);
    // The image resampled to scaledWidth × scaledHeight in its own mode (BGR8 and XBGR8 in memory order, X =
    // 255), with an alpha plane when srcAlpha: box filters when an axis shrinks, replication or bilinear
    // interpolation when it grows. Null when the sizes are empty or a buffer cannot be had.
    std::unique_ptr<DadazuBitmap> scaleImage(ImageSource src, void *srcData, DadazuColorMode srcMode, int nComps,
                                             bool srcAlpha, int srcWidth, int srcHeight, int scaledWidth,
                                             int scaledHeight, bool interpolate, bool tilingPattern);
    // The scalers, into dest (rows of at least scaledWidth pixels); nComps 1 with an RGB8, BGR8 or XBGR8 mode
    // takes gray rows, each gray going into every colour byte.
    bool scaleImageYdownXdown(ImageSource src, void *srcData, DadazuColorMode srcMode, int nComps, bool srcAlpha,
                              int srcWidth, int srcHeight, int scaledWidth, int scaledHeight, DadazuBitmap *dest,
        ScaledRowSink *sink = nullptr);
    bool scaleImageYdownXup(ImageSource src, void *srcData, DadazuColorMode srcMode, int nComps, bool srcAlpha,
                            int srcWidth, int srcHeight, int scaledWidth, int scaledHeight, DadazuBitmap *dest,
        ScaledRowSink *sink = nullptr);
    bool scaleImageYupXdown(ImageSource src, void *srcData, DadazuColorMode srcMode, int nComps, bool srcAlpha,
                            int srcWidth, int srcHeight, int scaledWidth, int scaledHeight, DadazuBitmap *dest,
        ScaledRowSink *sink = nullptr);
    bool scaleImageYupXupBilinear(ImageSource src, void *srcData, DadazuColorMode srcMode, int nComps, bool srcAlpha,
                                  int srcWidth, int srcHeight, int scaledWidth, int scaledHeight, DadazuBitmap *dest,
        ScaledRowSink *sink = nullptr);
    bool scaleImageYupXup(ImageSource src, void *srcData, DadazuColorMode srcMode, int nComps, bool srcAlpha,
                          int srcWidth, int srcHeight, int scaledWidth, int scaledHeight, DadazuBitmap *dest,
        ScaledRowSink *sink = nullptr);
    // Forgets the clip coverage drawAAPixel holds, before an operation draws pixel by pixel.
    void resetAABufRow() { aaBufY = -1; }
    void setClipRes(DadazuClipResult clipRes) { opClipRes = clipRes; }

    // The result formulas by colour mode (Mono1, Mono8, RGB8, BGR8, XBGR8, CMYK8, DeviceN8).
    static constexpr DadazuPipeResultColorCtrl pipeResultColorNoAlphaBlend[dadazuColorModeCount] = {
        dadazuPipeResultColorNoAlphaBlendMono,   dadazuPipeResultColorNoAlphaBlendMono,
        dadazuPipeResultColorNoAlphaBlendRGB,    dadazuPipeResultColorNoAlphaBlendRGB,
        dadazuPipeResultColorNoAlphaBlendRGB,    dadazuPipeResultColorNoAlphaBlendCMYK,
        dadazuPipeResultColorNoAlphaBlendDeviceN};
    static constexpr DadazuPipeResultColorCtrl pipeResultColorAlphaNoBlend[dadazuColorModeCount] = {
        dadazuPipeResultColorAlphaNoBlendMono,   dadazuPipeResultColorAlphaNoBlendMono,
        dadazuPipeResultColorAlphaNoBlendRGB,    dadazuPipeResultColorAlphaNoBlendRGB,
        dadazuPipeResultColorAlphaNoBlendRGB,    dadazuPipeResultColorAlphaNoBlendCMYK,
        dadazuPipeResultColorAlphaNoBlendDeviceN};
    static constexpr DadazuPipeResultColorCtrl pipeResultColorAlphaBlend[dadazuColorModeCount] = {
        dadazuPipeResultColorAlphaBlendMono,   dadazuPipeResultColorAlphaBlendMono, dadazuPipeResultColorAlphaBlendRGB,
        dadazuPipeResultColorAlphaBlendRGB,    dadazuPipeResultColorAlphaBlendRGB,  dadazuPipeResultColorAlphaBlendCMYK,
        dadazuPipeResultColorAlphaBlendDeviceN};

private:
    template <DadazuColorMode> friend struct DadazuPipeKernel;

    void chooseSteps(DadazuPipe *pipe);
    void fillGlyphRow(DadazuPipe *pipe, const DadazuGlyphBitmap &glyph, const unsigned char *row, int skip, int xs,
                      int y, int c0, int c1);
    bool softMaskCoversBitmap() const;
    bool alpha0CoversBitmap() const;
    // The image scaled (and flipped) for a draw: from the scaled-image cache when it holds it, else made and,
    // when the cache wants it, kept there. `made` owns an image that is not kept. Null when scaling failed.
    const DadazuBitmap *obtainScaledImage(ImageSource src, ImagePostScale postScale, void *srcData,
                                          DadazuColorMode srcMode, int nComps, bool srcAlpha, int w, int h, int sw,
                                          int sh, bool interpolate, bool tilingPattern, bool flip,
                                          std::unique_ptr<DadazuBitmap> &made);
    // drawImage with nComps source components: the mode's, or 1 for gray rows.
    DadazuResult drawImageRows(ImageSource src, ImagePostScale postScale, void *srcData, DadazuColorMode srcMode,
                               int nComps, bool srcAlpha, int w, int h, const std::array<double, 6> &mat,
                               bool interpolate, bool tilingPattern);
    // The scaler scaleImage chooses, into dest (one row of it when rows go to a sink); nComps 1 with an RGB8,
    // BGR8 or XBGR8 mode takes gray rows.
    bool scaleImageInto(ImageSource src, void *srcData, DadazuColorMode srcMode, int nComps, bool srcAlpha,
                        int srcWidth, int srcHeight, int scaledWidth, int scaledHeight, bool interpolate,
                        bool tilingPattern, DadazuBitmap *dest, ScaledRowSink *sink);
    // An axis-aligned image scaled and placed row by row, without a scaled image of its own; false when scaling
    // failed before anything was drawn.
    bool streamImage(ImageSource src, void *srcData, DadazuColorMode srcMode, int nComps, bool srcAlpha, int w,
                     int h, int sw, int sh, bool interpolate, bool tilingPattern, bool flip, int xDest, int yDest,
                     DadazuClipResult clipRes);

    DadazuBitmap *bitmap;
    std::unique_ptr<DadazuState> state;
    // The 4 × 4 sub-samples of one device row (Mono1, 4 × the bitmap's width, 4 rows); only with vector
    // anti-aliasing, and only when that width fits.
    std::unique_ptr<DadazuBitmap> aaBuf;
    // Whether aaBuf can hold row y's clip coverage for drawAAPixel, which it then does.
    bool aaBufHoldsRow(int y);
    // The row whose clip coverage aaBuf holds for drawAAPixel; -1 for none.
    int aaBufY = -1;
    // Where aaBuf may hold set bits.
    mutable DadazuAABufExtent aaBufExtent;
    // The stretches of the row of a fill in aaBuf that hold its set bits, reused from row to row.
    std::vector<DadazuPixelStretch> aaRowStretches;
    DadazuBitmap *alpha0Bitmap = nullptr;
    int alpha0X = 0, alpha0Y = 0;
    double minLineWidth = 0;
    DadazuThinLineMode thinLineMode = dadazuThinLineDefault;
    DadazuClipResult opClipRes = dadazuClipAllInside;
    DadazuBitmap *groupBackBitmap = nullptr;
    int groupBackX = 0, groupBackY = 0;
    bool vectorAntialias;
    // The shapes of one anti-aliased row, reused from row to row.
    std::vector<unsigned char> aaLineShapes;
    DadazuScaledImageCache *scaledImageCache = nullptr;

    // Fill and stroke helpers (DadazuFill.cc).
    // The pixel box of a fill, from its scanner.
    struct FillBox
    {
        int xMin, yMin, xMax, yMax;
    };
    bool thinLineAdjustment(int *linePosI) const;
    bool dropThinEvenOddLine(const DadazuPath &path, const FillBox &box) const;
    void fillSpans(DadazuPipe *pipe, const DadazuXPathScanner &scanner, const FillBox &box, DadazuClipResult clipRes);
    void fillAALines(DadazuPipe *pipe, const DadazuXPathScanner &scanner, const FillBox &box, DadazuClipResult clipRes);
    void drawAARuns(DadazuPipe *pipe, int x0, int x1, int y, bool adjustLine, unsigned char lineOpacity);
    void pipeInitInside(DadazuPipe *pipe, int x, int y, DadazuPattern *pattern, unsigned char aInput, bool usesShape);
    DadazuResult fillOutline(const DadazuPath &path, double w);
    // Shaded-fill helpers (DadazuShadedFill.cc).
    void shadedFillAALines(DadazuPipe *pipe, const DadazuXPathScanner &scanner, const FillBox &box,
                           DadazuClipResult clipRes, bool hasBBox, DadazuPattern &pattern);
    struct MeshTarget;
    void scanTriangle(MeshTarget &target, const MeshVertex v[3], DadazuGouraudColor *parameterized);
    void paintMesh(DadazuPipe *pipe, const DadazuBitmap &mesh, const MeshTarget &target, DadazuColorPtr pipeColor);
    DadazuCurveScratch *getCurveScratch();
    // The scanner of a device-space path over the clip's rows; with anti-aliasing the path is first scaled to
    // the sub-sample grid and the rows become every sub-sample row of them.
    DadazuXPathScanner scanOverClip(DadazuXPath &xPath, bool eo, bool aa,
                                    DadazuXPathScanner::Storage *lent = nullptr) const;
    // The pixels the scanner's rows cover.
    static FillBox pixelBox(const DadazuXPathScanner &scanner, bool aa);
    // Lent to every path this rasteriser flattens or scans, so that paths with curves need not allocate one.
    std::unique_ptr<DadazuCurveScratch> curveScratch;
    // The crossing storage of the fill scanners, lent to one at a time (DadazuFill.cc).
    class ScanStorageLoan;
    DadazuXPathScanner::Storage scanStorage;
    bool scanStorageOut = false;
};

// Lends the rasteriser's crossing storage to the scanner of one fill or shaded fill; a scanner made while it
// is out (none is, today) gets none and keeps its own. Declared before the scanner, so that it is given back
// after it.
class Dadazu::ScanStorageLoan
{
public:
    explicit ScanStorageLoan(Dadazu &dzA) : dz(dzA), lent(dz.scanStorageOut ? nullptr : &dz.scanStorage)
    {
        dz.scanStorageOut = true;
    }
    ~ScanStorageLoan()
    {
        if (!lent) {
            return;
        }
        // A rare huge fill does not keep its memory for the rest of the page.
        constexpr size_t keptIntersections = size_t{1} << 20;
        if (lent->intersections.capacity() > keptIntersections) {
            *lent = DadazuXPathScanner::Storage();
        }
        dz.scanStorageOut = false;
    }
    ScanStorageLoan(const ScanStorageLoan &) = delete;
    ScanStorageLoan &operator=(const ScanStorageLoan &) = delete;
    DadazuXPathScanner::Storage *storage() const { return lent; }

private:
    Dadazu &dz;
    DadazuXPathScanner::Storage *lent;
};

#endif
