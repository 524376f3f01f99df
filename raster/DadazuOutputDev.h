#ifndef CORVANE_RASTER_DADAZUOUTPUTDEV_H
#define CORVANE_RASTER_DADAZUOUTPUTDEV_H

// The output device that renders page content into a DadazuBitmap through the library's rasteriser. The
// interpreter drives it operator by operator: it mirrors each graphics-state change into the rasteriser's
// state, turns PDF colours into device bytes of its colour mode, and paints and clips paths.
//
// The device is one class with several faces, each in a source file of its own: the page cycle, state,
// colours and path painting here (DadazuOutputDev.cc); text and Type 3 glyphs, images, transparency groups and
// soft masks, and patterns and shadings join it in further DadazuOutputDev*.cc files. Until they do, those
// operations keep the OutputDev defaults.
//
// Pages are drawn onto a transparent bitmap; a device made with a paper colour flattens each page onto it when
// the page ends, one made without keeps the page's alpha plane for the caller.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "interpreter/OutputDev.h"
#include "objects/Object.h"
#include "raster/DadazuPattern.h"
#include "raster/DadazuScreen.h"
#include "raster/DadazuTypes.h"
#include "raster/T3FontCache.h"

class Dadazu;
class DadazuBitmap;
class DadazuFont;
class DadazuFontEngine;
class DadazuFontFile;
class DadazuPath;
class DadazuScaledImageCache;
class DadazuUnivariatePattern;
class Function;
class GfxTilingPattern;
struct DadazuOutTilingSource;
class GfxColorSpace;
class GfxFont;
class GfxShading;
class GfxImageColorMap;
class GfxPath;
class PDFDoc;
class XRef;
struct GfxCMYK;
struct GfxColor;
struct GfxRGB;

//----- transparency groups and soft masks (DadazuOutputDevGroups.cc)

// One open transparency group: its bitmap, covering the group's device box only, and what the device drew into
// before it began.
struct DadazuOutTransparencyGroup
{
    DadazuOutTransparencyGroup();
    ~DadazuOutTransparencyGroup();

    // The group bitmap's position in the enclosing bitmap.
    int tx = 0, ty = 0;
    std::unique_ptr<DadazuBitmap> groupBitmap;
    // A soft mask made from an image mask, or null.
    std::unique_ptr<DadazuBitmap> imageMaskBitmap;
    GfxColorSpace *blendingColorSpace = nullptr;
    bool isolated = false;
    // For a non-isolated knockout group: the enclosing bitmap as it was when the group began.
    std::unique_ptr<DadazuBitmap> shape;
    // An isolated knockout group, or one that an inner group was painted into while it had a shape.
    bool knockout = false;
    // The smallest opacity set inside the group and in the groups painted into it.
    double knockoutOpacity = 1.0;
    bool savedFontAntialias = false;
    // The device's bitmap, rasteriser and colour mode before the group began, held here until it ends. The mode
    // is kept apart from the bitmap's: a tile or glyph bitmap stands in for the page's while it is drawn.
    std::unique_ptr<DadazuBitmap> origBitmap;
    std::unique_ptr<Dadazu> origDadazu;
    DadazuColorMode origColorMode = dadazuModeRGB8;
    // The backdrop with its alpha corrected, for a group inside a non-isolated group.
    std::unique_ptr<DadazuBitmap> alpha0Bitmap;
    std::unique_ptr<DadazuOutTransparencyGroup> next;
};

class DadazuOutputDev : public OutputDev
{
public:
    // paperColor: the page's background in the mode's canonical order (gray; R, G, B; C, M, Y, K; plus four
    // spots), copied; none keeps the pages transparent.
    DadazuOutputDev(DadazuColorMode colorModeA, int bitmapRowPadA, const unsigned char *paperColorA = nullptr,
                    bool bitmapTopDownA = true, DadazuThinLineMode thinLineMode = dadazuThinLineDefault,
                    bool overprintPreviewA = false);
    ~DadazuOutputDev() override;

    //----- capabilities
    bool usesTopDownYAxis() override { return bitmapTopDown; }
    bool prefersDrawChar() override { return true; }
    bool handlesTilingPatternFill() override { return true; }
    bool handlesShadedFill(int type) override { return type >= 1 && type <= 5; }
    bool interpretsType3Glyphs() override { return true; }

    //----- documents and pages

    // Makes the font engine for the document's text (the font switches take effect here) and drops the Type 3
    // glyph caches of the previous one. Call before the first page.
    void startDoc(PDFDoc *docA);
    // The halftone screen of one-bit output for these resolutions.
    void setupScreenParams(double hDPI, double vDPI);
    // Used from the next startPage and endPage on.
    void setPaperColor(const unsigned char *color);

    void startPage(int pageNum, GfxState *state, XRef *xref) override;
    void endPage() override;

    //----- graphics state
    void saveState(GfxState *state) override;
    void restoreState(GfxState *state) override;
    void updateAll(GfxState *state) override;
    void updateCTM(GfxState *state, double m11, double m12, double m21, double m22, double m31, double m32) override;
    void updateLineDash(GfxState *state) override;
    void updateFlatness(GfxState *state) override;
    void updateLineJoin(GfxState *state) override;
    void updateLineCap(GfxState *state) override;
    void updateMiterLimit(GfxState *state) override;
    void updateLineWidth(GfxState *state) override;
    void updateStrokeAdjust(GfxState *state) override;
    void updateFillColorSpace(GfxState *state) override;
    void updateStrokeColorSpace(GfxState *state) override;
    void updateFillColor(GfxState *state) override;
    void updateStrokeColor(GfxState *state) override;
    void updateBlendMode(GfxState *state) override;
    void updateFillOpacity(GfxState *state) override;
    void updateStrokeOpacity(GfxState *state) override;
    void updatePatternOpacity(GfxState *state) override;
    void clearPatternOpacity(GfxState *state) override;
    void updateFillOverprint(GfxState *state) override;
    void updateStrokeOverprint(GfxState *state) override;
    void updateOverprintMode(GfxState *state) override;
    void updateTransfer(GfxState *state) override;
    void updateFont(GfxState *state) override;

    //----- path painting and clipping
    void stroke(GfxState *state) override;
    void fill(GfxState *state) override;
    void eoFill(GfxState *state) override;
    void clip(GfxState *state) override;
    void eoClip(GfxState *state) override;
    void clipToStrokePath(GfxState *state) override;

    //----- text and Type 3 glyphs (DadazuOutputDevText.cc)

    // Glyphs are drawn as they come; outlines of the clipping render modes are gathered until the text
    // object ends and then become the clip.
    void beginTextObject(GfxState *state) override;
    void endTextObject(GfxState *state) override;
    void drawChar(GfxState *state, double x, double y, double dx, double dy, double originX, double originY,
                  CharCode code, int nBytes, const Unicode *u, int uLen) override;
    // True when the glyph was drawn from its font's cache or is not drawn at all, so that its procedure must
    // not run; false runs the procedure, which a d1 may then redirect into a new cache slot.
    bool beginType3Char(GfxState *state, double x, double y, double dx, double dy, CharCode code, const Unicode *u,
                        int uLen) override;
    void endType3Char(GfxState *state) override;
    void type3D0(GfxState *state, double wx, double wy) override;
    void type3D1(GfxState *state, double wx, double wy, double llx, double lly, double urx, double ury) override;

    // The Type 3 glyph caches, most recently used first (at most maxT3FontCaches).
    static constexpr int maxT3FontCaches = 8;
    int getNumT3FontCaches() const { return static_cast<int>(t3FontCaches.size()); }
    const T3FontCache &getT3FontCache(int i) const { return *t3FontCaches[static_cast<size_t>(i)]; }
    // The current font, selected before the next glyph; null when the text is not drawn.
    DadazuFont *getCurrentFont(GfxState *state);

    //----- shadings (DadazuOutputDevShading.cc)

    // ShadingTypes 1 to 3 over the shading's BBox, or else over the clip, through the rasteriser's per-pixel
    // shaded fill; tMin, tMax, sMin and sMax are not needed, the patterns find each pixel's parameter.
    bool functionShadedFill(GfxState *state, GfxFunctionShading *shading) override;
    bool axialShadedFill(GfxState *state, GfxAxialShading *shading, double tMin, double tMax) override;
    bool radialShadedFill(GfxState *state, GfxRadialShading *shading, double sMin, double sMax) override;
    // False where the rasteriser cannot scan the mesh itself (no anti-aliasing buffer, one-bit output, a mesh
    // without functions whose triangles are not flat): the interpreter subdivides it.
    bool gouraudTriangleShadedFill(GfxState *state, GfxGouraudTriangleShading *shading) override;
    // The fill that axial and radial shadings share.
    bool univariateShadedFill(GfxState *state, DadazuUnivariatePattern *pattern);

    //----- tiling patterns (DadazuOutputDevTiling.cc)

    // Abutting cells repeated more than four times: the cell is interpreted once into a tile, which is then
    // blitted or drawn as one image. False, with the CTM as it was, leaves the pattern to the interpreter.
    bool tilingPatternFill(GfxState *state, Gfx *gfx, Catalog *cat, GfxTilingPattern *tPat, const double *mat, int x0,
                           int y0, int x1, int y1, double xStep, double yStep) override;
    // The rows of the replicated tile (a DadazuOutTilingSource) for Dadazu::drawImage.
    static bool tilingBitmapSrc(void *data, unsigned char *colorLine, unsigned char *alphaLine);

    //----- images (DadazuOutputDevImage.cc)
    //
    // Each image becomes a row source handed to the rasteriser, which scales and places it. Inline images are
    // always read to the end of their data, drawn or not, so that the content stream goes on after them.
    void drawImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert, bool interpolate,
                       bool inlineImg) override;
    void drawImage(GfxState *state, Object *ref, Stream *str, int width, int height, GfxImageColorMap *colorMap,
                   bool interpolate, const int *maskColors, bool inlineImg) override;
    // A stencil mask larger than the image is drawn as a soft mask of its own size.
    void drawMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height, GfxImageColorMap *colorMap,
                         bool interpolate, Stream *maskStr, int maskWidth, int maskHeight, bool maskInvert,
                         bool maskInterpolate) override;
    // A stencil mask through which a pattern is painted: the mask opens a transparency group over the image's
    // box as its soft mask (baseMatrix, the interpreter's, moves with the group), and the unset call paints
    // the group through it. False when nothing was opened: the fill marks nothing, the CTM is not a number, or
    // the samples cannot be read.
    bool setSoftMaskFromImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert,
                                  bool inlineImg, double *baseMatrix) override;
    void unsetSoftMaskFromImageMask(GfxState *state, double *baseMatrix) override;
    // An image whose mask cannot be held in memory is skipped with a message. The last mask drawn stays scaled
    // to the device (getSoftMaskCache), and the same mask drawn again at the same size is taken from there.
    void drawSoftMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                             GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr, int maskWidth,
                             int maskHeight, GfxImageColorMap *maskColorMap, bool maskInterpolate) override;

    //----- colours

    // Installs the rasteriser's overprint mask for painting in colorSpace. Every mask is all ones unless the
    // device was made for overprint preview and overprintFlag is set. singleColor, when given, is the colour
    // about to be painted, in colorSpace; grayIndexed leaves only black and the spots painted.
    void setOverprintMask(GfxColorSpace *colorSpace, bool overprintFlag, int overprintMode, const GfxColor *singleColor,
                          bool grayIndexed = false);

    // Solid colours in device bytes from 16.16 values, which are clamped to 0..1 first.
    std::unique_ptr<DadazuPattern> getColor(int gray) const;
    std::unique_ptr<DadazuPattern> getColor(const GfxRGB &rgb) const;
    std::unique_ptr<DadazuPattern> getColor(const GfxCMYK &cmyk) const;
    // The first eight components: C, M, Y, K and the four spot channels.
    std::unique_ptr<DadazuPattern> getColor(const GfxColor &deviceN) const;

    // The matte colour of a soft-masked image (in the colour space of colorMap) in device bytes.
    static void getMatteColor(DadazuColorMode colorMode, const GfxImageColorMap *colorMap, const GfxColor *matte,
                              DadazuColorPtr out);

    // The rasteriser's path for a graphics-state path. One-point subpaths are kept for strokes (they draw caps)
    // and dropped for fills and clips.
    static std::unique_ptr<DadazuPath> convertPath(const GfxPath *path, bool dropEmptySubpaths);

    //----- transparency groups and soft masks (DadazuOutputDevGroups.cc)
    bool checkTransparencyGroup(GfxState *state, bool knockout) override;
    void beginTransparencyGroup(GfxState *state, const double *bbox, GfxColorSpace *blendingColorSpace, bool isolated,
                                bool knockout, bool forSoftMask) override;
    void endTransparencyGroup(GfxState *state) override;
    void paintTransparencyGroup(GfxState *state, const double *bbox) override;
    void setSoftMask(GfxState *state, const double *bbox, bool alpha, Function *transferFunc,
                     GfxColor *backdropColor) override;
    void clearSoftMask(GfxState *state) override;

    //----- the bitmap

    // Still owned by the device.
    DadazuBitmap *getBitmap() const { return bitmap.get(); }
    int getBitmapWidth() const;
    int getBitmapHeight() const;
    // Hands the current bitmap to the caller and puts a 1 × 1 bitmap in its place. The rasteriser keeps
    // drawing into the bitmap handed over until the next startPage, so take it when the page has ended.
    std::unique_ptr<DadazuBitmap> takeBitmap();
    // The rasteriser of the page being drawn, for subclasses and for inspecting its state.
    Dadazu *getDadazu() const { return dadazu.get(); }
    // The scaled soft mask kept between images, for tests and benchmarks.
    const DadazuScaledImageCache &getSoftMaskCache() const { return *softMaskCache; }

    //----- switches

    bool getVectorAntialias() override;
    // Never on in Mono1.
    void setVectorAntialias(bool vaa) override;
    // Read when startDoc makes the font engine.
    void setFreeTypeHinting(bool enable, bool enableSlightHintingA);
    void setFontAntialias(bool aa) { fontAntialias = aa; }
    void setSkipHorizontalText(bool skip) { skipHorizontalText = skip; }
    void setSkipRotatedText(bool skip) { skipRotatedText = skip; }

private:
    std::unique_ptr<DadazuBitmap> makeBitmap(int width, int height) const;
    std::unique_ptr<Dadazu> makeDadazu(DadazuBitmap *target) const;
    // The state's colour in device bytes of the colour mode.
    std::unique_ptr<DadazuPattern> getStateColor(GfxColorSpace *colorSpace, const GfxColor *color) const;
    void mapSeparations(GfxColorSpace *colorSpace);
    // False for a space that marks nothing; else installs the overprint mask for painting `color` in it.
    bool prepareToPaint(GfxColorSpace *colorSpace, bool overprint, int overprintMode, const GfxColor *color);
    void fillPath(GfxState *state, bool eo);
    void clipPath(GfxState *state, bool eo);
    // Fills the shading's BBox, or else the clip, with the pattern (DadazuOutputDevShading.cc).
    bool fillShading(GfxState *state, GfxShading *shading, DadazuPattern &pattern);
    // Tiling helpers (DadazuOutputDevTiling.cc).
    struct TilingLayout;
    static bool layOutTiles(GfxState *state, GfxTilingPattern *tPat, int x0, int y0, int x1, int y1, double xStep,
                            double yStep, TilingLayout *layout);
    bool drawTiles(GfxState *state, Gfx *gfx, GfxTilingPattern *tPat, TilingLayout &layout, double kx, double ky,
                   int wideW, int wideH);
    void renderTile(Gfx &child, GfxTilingPattern *tPat, std::unique_ptr<DadazuBitmap> &tile, bool simple);
    static void copyColoredTileRow(const DadazuOutTilingSource &src, unsigned char *colorLine);
    static void tintUncoloredTileRow(const DadazuOutTilingSource &src, unsigned char *colorLine);

    //----- text (DadazuOutputDevText.cc)
    void doUpdateFont(GfxState *state);
    // The font file of the state's font: loaded before, or loaded now, falling back to a substitute when the
    // embedded program is broken. Null when nothing can be loaded.
    std::shared_ptr<DadazuFontFile> selectFontFile(GfxFont *gfxFont);
    std::shared_ptr<DadazuFontFile> loadFontFile(GfxFont *gfxFont, bool *substituted);
    // The first code whose glyph is "m", -1 for none; remembered for the last font asked about, as text in
    // pattern cells and glyph procedures selects its font again for every cell.
    int codeOfM(const std::shared_ptr<GfxFont> &gfxFont, const std::array<const char *, 256> &encoding);
    bool textIsFiltered(GfxState *state) const;
    // Any glyph of the cache still being drawn.
    bool isOnGlyphStack(const T3FontCache *cache) const;
    T3FontCache *findT3FontCache(GfxState *state, const GfxFont &gfxFont);
    void drawType3Glyph(GfxState *state, T3FontCache *cache, unsigned char *data);
    // A q or Q before d0/d1 keeps the glyph out of its cache: what it saves or restores is the page's state.
    void noteStateChangeInType3Glyph(const char *message);

    //----- transparency groups and soft masks (DadazuOutputDevGroups.cc)
    // The group's box in device pixels, clipped to the current bitmap.
    void groupRect(GfxState *state, const double *bbox, int *tx, int *ty, int *w, int *h) const;
    std::unique_ptr<DadazuBitmap> makeGroupBitmap(int w, int h, const DadazuBitmap &outer) const;
    // What the group's rasteriser starts from: the backdrop of a non-isolated group, the cleared bitmap of an
    // isolated one, and the bitmaps the knockout and non-isolated rules read.
    void initGroupBackdrop(DadazuOutTransparencyGroup *group, bool knockout, int w, int h);
    // Pops the innermost group, whose knockout opacity the enclosing group inherits.
    void popTransparencyGroup();
    // Opacities set inside a group limit its knockout opacity.
    void lowerKnockoutOpacity(double opacity);
    std::unique_ptr<DadazuBitmap> makeSoftMaskBitmap(const DadazuOutTransparencyGroup &group, bool alpha,
                                                     Function *transferFunc, const GfxColor &backdropColor);
    // The innermost open group, null when none.
    std::unique_ptr<DadazuOutTransparencyGroup> transparencyGroupStack;
    // What a tile or a cached Type 3 glyph takes out of the device while its content draws into a bitmap of its
    // own, and puts back afterwards: the page's text clip and open groups, whose paths, bitmaps and offsets
    // belong to the page.
    struct DetachedPageState
    {
        std::unique_ptr<DadazuPath> textClip;
        std::unique_ptr<DadazuOutTransparencyGroup> groups;
    };
    DetachedPageState detachPageState();
    void reattachPageState(DetachedPageState &&detached);
    // One entry for each Type 3 glyph on t3GlyphStack that is drawn into its cache slot.
    std::vector<DetachedPageState> glyphDetachedStates;
    friend class DadazuOutputDevGroupsTestAccess;

    //----- images (DadazuOutputDevImage.cc)
    // Row sources and the post-scaling conversion; data is a DadazuOutImageSource or DadazuOutImageMaskSource.
    static bool imageMaskSrc(void *data, unsigned char *line);
    static bool imageSrc(void *data, unsigned char *colorLine, unsigned char *alphaLine);
    static bool alphaImageSrc(void *data, unsigned char *colorLine, unsigned char *alphaLine);
    static bool maskedImageSrc(void *data, unsigned char *colorLine, unsigned char *alphaLine);
    static bool iccImageSrc(void *data, unsigned char *colorLine, unsigned char *alphaLine);
    static bool useIccImageSrc(void *data);
    static void iccTransform(void *data, DadazuBitmap *bitmap);
    // The mode the rasteriser expects image rows in: Mono8 for the one-bit and gray modes.
    DadazuColorMode imageSourceMode() const;
    // The stencil's mask drawn into a Mono1 bitmap of width × height (1 × 1 when that cannot be had).
    std::unique_ptr<DadazuBitmap> scaleStencilMask(Stream *maskStr, int maskWidth, int maskHeight, bool maskInvert,
                                                   int width, int height) const;

    bool keepAlpha;
    DadazuColorMode colorMode;
    int bitmapRowPad;
    bool bitmapTopDown;
    bool fontAntialias = true;
    bool vectorAntialias = true;
    bool overprintPreview;
    bool enableFreeType = true;
    bool enableFreeTypeHinting = false;
    bool enableSlightHinting = false;
    DadazuColor paperColor = {};
    DadazuScreenParams screenParams = {dadazuScreenDispersed, 4, -1};
    bool skipHorizontalText = false;
    bool skipRotatedText = false;

    PDFDoc *doc = nullptr;
    XRef *xref = nullptr;
    std::unique_ptr<DadazuBitmap> bitmap;
    std::unique_ptr<Dadazu> dadazu;
    std::unique_ptr<DadazuFontEngine> fontEngine;
    // The current font, owned by the font engine's cache; re-selected before the next glyph when
    // needFontUpdate is set.
    DadazuFont *font = nullptr;
    bool needFontUpdate = false;
    // Glyph outlines of the clipping text modes, collected until the text object ends.
    std::unique_ptr<DadazuPath> textClip;
    // Fonts (by reference) whose embedded program failed to load in this document: they are drawn with a
    // substitute. Kept here, not in the font, which is shared with other devices and threads.
    std::set<Ref> brokenEmbeddedFonts;
    // Every font program loaded for this document, by the reference of its font: the sized-font cache holds
    // only the last few sizes, and a program dropped with them would be read, decoded and opened again on
    // each page that uses it. Null where no program could be loaded.
    std::map<Ref, std::shared_ptr<DadazuFontFile>> fontFiles;
    // codeOfM's last answer and the font it was for.
    std::weak_ptr<GfxFont> mCodeFont;
    int mCode = -1;
    std::vector<std::unique_ptr<T3FontCache>> t3FontCaches;
    // The Type 3 glyphs being drawn, the innermost last.
    std::vector<T3GlyphStackEntry> t3GlyphStack;
    // The last soft mask of an image, scaled to the device (DadazuOutputDevImage.cc).
    std::unique_ptr<DadazuScaledImageCache> softMaskCache;
};

#endif
