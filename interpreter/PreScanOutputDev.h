#ifndef CORVANE_INTERPRETER_PRESCANOUTPUTDEV_H
#define CORVANE_INTERPRETER_PRESCANOUTPUTDEV_H

// A device that draws nothing and tells the PostScript writer what one page needs: whether it paints only
// black and white or only grays, whether it uses transparency, whether it holds anything beyond solid paths
// and upright filled TrueType text, and, at level 1, images that level 1 cannot express inside patterns. The
// results are not reset between pages: scan each page with a fresh device.

#include "interpreter/OutputDev.h"
#include "interpreter/PSLevel.h"

class PreScanOutputDev : public OutputDev
{
public:
    explicit PreScanOutputDev(PSLevel levelA);
    ~PreScanOutputDev() override;

    bool usesTopDownYAxis() override { return true; }
    bool prefersDrawChar() override { return true; }
    bool handlesTilingPatternFill() override { return true; }
    // Meshes keep the default fills, so the interpreter breaks them into fills that the colour check sees.
    bool handlesShadedFill(int /*type*/) override { return true; }
    bool interpretsType3Glyphs() override { return true; }

    void startPage(int pageNum, GfxState *state, XRef *xref) override;
    void endPage() override;

    void stroke(GfxState *state) override;
    void fill(GfxState *state) override;
    void eoFill(GfxState *state) override;
    bool tilingPatternFill(GfxState *state, Gfx *gfx, Catalog *cat, GfxTilingPattern *tPat, const double *mat, int x0,
                           int y0, int x1, int y1, double xStep, double yStep) override;
    bool functionShadedFill(GfxState *state, GfxFunctionShading *shading) override;
    bool axialShadedFill(GfxState *state, GfxAxialShading *shading, double tMin, double tMax) override;
    bool radialShadedFill(GfxState *state, GfxRadialShading *shading, double sMin, double sMax) override;

    void clip(GfxState *state) override;
    void eoClip(GfxState *state) override;

    void beginTextShowOp(GfxState *state) override;
    void endTextShowOp(GfxState *state) override;
    // False: every glyph procedure runs, so that what it paints is scanned.
    bool beginType3Char(GfxState *state, double x, double y, double dx, double dy, CharCode code, const Unicode *u,
                        int uLen) override;
    void endType3Char(GfxState *state) override;

    void drawImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert,
                       bool interpolate, bool inlineImg) override;
    void drawImage(GfxState *state, Object *ref, Stream *str, int width, int height, GfxImageColorMap *colorMap,
                   bool interpolate, const int *maskColors, bool inlineImg) override;
    void drawMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height, GfxImageColorMap *colorMap,
                         bool interpolate, Stream *maskStr, int maskWidth, int maskHeight, bool maskInvert,
                         bool maskInterpolate) override;
    void drawSoftMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                             GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr, int maskWidth,
                             int maskHeight, GfxImageColorMap *maskColorMap, bool maskInterpolate) override;

    void beginTransparencyGroup(GfxState *state, const double *bbox, GfxColorSpace *blendingColorSpace, bool isolated,
                                bool knockout, bool forSoftMask) override;
    void paintTransparencyGroup(GfxState *state, const double *bbox) override;
    void setSoftMask(GfxState *state, const double *bbox, bool alpha, Function *transferFunc,
                     GfxColor *backdropColor) override;

    // Everything painted was black or white.
    bool isBlackAndWhiteOnly() const { return mono; }
    // Everything painted was gray.
    bool isGrayOnly() const { return gray; }
    // Something used an opacity other than 1, a blend mode other than Normal, a soft mask or a soft-masked image.
    bool hasTransparency() const { return transparency; }
    // Nothing used a pattern colour, a dashed stroke, an image, a transparency group, or text other than
    // upright, unscaled, filled TrueType text.
    bool isSimpleDrawingOnly() const { return simpleDrawing; }
    // At level 1: an image or image mask was painted inside a tiling pattern of more than one cell, or an image
    // mask with a pattern colour.
    bool hasLevel1PatternImage() const { return level1PatternImage; }

private:
    void checkFillColor(GfxState *state);
    void checkStrokeColor(GfxState *state);
    void checkColor(const GfxColorSpace *space, const GfxColor *color);
    void checkOpacity(double opacity, GfxState *state);
    // An image's samples: colours unless they are one-component gray, depth beyond black and white.
    void checkImageColorMap(const GfxImageColorMap *colorMap);
    bool atLevel1() const { return level == psLevel1 || level == psLevel1Sep; }

    bool mono = true;
    bool gray = true;
    bool transparency = false;
    bool simpleDrawing = true;
    PSLevel level;
    bool level1PatternImage = false;
    // Coloured tiling-pattern cells being scanned whose pattern repeats over more than one cell.
    int tilingPatternDepth = 0;
};

#endif
