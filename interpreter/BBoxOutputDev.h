#ifndef CORVANE_INTERPRETER_BBOXOUTPUTDEV_H
#define CORVANE_INTERPRETER_BBOXOUTPUTDEV_H

// A device that draws nothing and gathers the box of what a page marks: path outlines, images and glyphs,
// each kind chosen at construction. The box is in device space with the y axis pointing down from the top of
// the page, and every mark is clamped to the clip in force when it is made. It accumulates over everything
// the device is shown: use one device per page, or read the box between pages.

#include "document/PageAttrs.h"
#include "interpreter/OutputDev.h"

class BBoxOutputDev : public OutputDev
{
public:
    // Everything counts, and paths are widened by half their line width.
    BBoxOutputDev();
    BBoxOutputDev(bool textA, bool vectorA, bool rasterA);
    BBoxOutputDev(bool textA, bool vectorA, bool rasterA, bool lwidthA);
    ~BBoxOutputDev() override;

    bool usesTopDownYAxis() override { return false; }
    bool prefersDrawChar() override { return true; }
    // Type 3 glyphs are measured from their metrics; their procedures are not run.
    bool interpretsType3Glyphs() override { return false; }

    void endPage() override;
    void stroke(GfxState *state) override;
    void fill(GfxState *state) override;
    void eoFill(GfxState *state) override;
    void drawChar(GfxState *state, double x, double y, double dx, double dy, double originX, double originY,
                  CharCode code, int nBytes, const Unicode *u, int uLen) override;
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

    double getX1() const { return bb.x1; }
    double getY1() const { return bb.y1; }
    double getX2() const { return bb.x2; }
    double getY2() const { return bb.y2; }
    // Whether any point was added.
    bool getHasGraphics() const { return hasGraphics; }

    // Extends `bbox` by the user-space point (x, y), clamped to the clip box and flipped by the page height.
    // A point that is not a number in device space is left out.
    void updatePoint(PDFRectangle *bbox, double x, double y, const GfxState *state);
    // Every point of the state's path, widened by half the line width when that option is on.
    void updatePath(PDFRectangle *bbox, const GfxState *state);
    // The unit square of user space, where images are drawn.
    void updateImage(PDFRectangle *bbox, const GfxState *state);

private:
    PDFRectangle bb;
    bool hasGraphics = false;
    bool text;
    bool vector;
    bool raster;
    bool lwidth;
};

#endif
