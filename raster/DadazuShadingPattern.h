#ifndef CORVANE_RASTER_DADAZUSHADINGPATTERN_H
#define CORVANE_RASTER_DADAZUSHADINGPATTERN_H

// The colour sources through which the rasteriser fills smooth shadings itself: function-based, axial and
// radial shadings evaluated per device pixel, and Gouraud-shaded triangle meshes whose triangles the rasteriser
// scans. Each borrows its shading and graphics state for the fill it serves.

#include <memory>

#include "graphics/GfxColorSpace.h"
#include "raster/DadazuPattern.h"
#include "raster/DadazuTypes.h"

class GfxAxialShading;
class GfxFunctionShading;
class GfxGouraudTriangleShading;
class GfxRadialShading;
class GfxState;
class GfxUnivariateShading;
struct GfxColor;

// A colour of `colorSpace` in device bytes of `mode`, canonical order (gray; R, G, B, and X = 255 in XBGR8;
// C, M, Y, K; eight DeviceN channels); the bytes a mode does not use are 0. Components are limited to 0..1
// first: functions may return anything.
void convertGfxColor(DadazuColorPtr dest, DadazuColorMode mode, const GfxColorSpace *colorSpace, const GfxColor *src);

// ShadingType 1: the shading's functions at the point of its domain that each pixel maps to.
class DadazuFunctionPattern : public DadazuPattern
{
public:
    DadazuFunctionPattern(DadazuColorMode colorModeA, GfxState *stateA, GfxFunctionShading *shadingA);
    ~DadazuFunctionPattern() override;

    std::unique_ptr<DadazuPattern> copy() const override;
    bool getColor(int x, int y, DadazuColorPtr c) override;
    bool testPosition(int, int) override { return true; }
    bool isStatic() override { return false; }
    bool isCMYK() override { return colorSpaceKind == csDeviceCMYK; }

private:
    GfxFunctionShading *shading;
    GfxState *state;
    DadazuColorMode colorMode;
    GfxColorSpaceKind colorSpaceKind;
    // Device pixels to the shading's domain.
    double ictm[6];
    double xMin, yMin, xMax, yMax;
};

// Axial and radial shadings: each pixel maps to a parameter t over the shading's domain, and t to a colour.
class DadazuUnivariatePattern : public DadazuPattern
{
public:
    ~DadazuUnivariatePattern() override;

    bool getColor(int x, int y, DadazuColorPtr c) override;
    // Whether the pixel's parameter lies strictly inside the domain, so that the shading goes on beyond it.
    bool testPosition(int x, int y) override;
    bool isStatic() override { return false; }
    bool isCMYK() override { return colorSpaceKind == csDeviceCMYK; }

    // The parameter of the shading-space point (xs, ys); false where the shading paints nothing.
    virtual bool getParameter(double xs, double ys, double *t) = 0;
    GfxUnivariateShading *getShading() const { return shading; }

protected:
    DadazuUnivariatePattern(DadazuColorMode colorModeA, GfxState *stateA, GfxUnivariateShading *shadingA);
    // The parameter at the position s along the shading's geometry (0 and 1 its ends), or its end values where
    // the shading extends beyond them; false elsewhere (NaN included).
    bool parameterOf(double s, double *t) const;

    GfxUnivariateShading *shading;
    GfxState *state;
    DadazuColorMode colorMode;
    GfxColorSpaceKind colorSpaceKind;
    // Device pixels to user space.
    double ictm[6];
    double t0, t1, dt;
};

class DadazuAxialPattern : public DadazuUnivariatePattern
{
public:
    DadazuAxialPattern(DadazuColorMode colorModeA, GfxState *stateA, GfxAxialShading *shadingA);
    ~DadazuAxialPattern() override;

    std::unique_ptr<DadazuPattern> copy() const override;
    bool getParameter(double xs, double ys, double *t) override;

private:
    GfxAxialShading *axial;
    double x0, y0, dx, dy, mul;
};

class DadazuRadialPattern : public DadazuUnivariatePattern
{
public:
    DadazuRadialPattern(DadazuColorMode colorModeA, GfxState *stateA, GfxRadialShading *shadingA);
    ~DadazuRadialPattern() override;

    std::unique_ptr<DadazuPattern> copy() const override;
    bool getParameter(double xs, double ys, double *t) override;

private:
    // The parameter for one root s of the circle equation, whose radius must not be negative.
    bool parameterOfRoot(double s, double *t) const;

    GfxRadialShading *radial;
    double x0, y0, r0, dx, dy, dr;
    double a, inva;
};

// ShadingTypes 4 and 5, for Dadazu::gouraudTriangleShadedFill.
class DadazuGouraudPattern : public DadazuGouraudColor
{
public:
    // directTranslation: the shading's components are the device's own (DeviceCMYK on CMYK8 or DeviceN8,
    // DeviceRGB on RGB8) and become bytes without a colour-space conversion.
    DadazuGouraudPattern(GfxGouraudTriangleShading *shadingA, bool directTranslationA);
    ~DadazuGouraudPattern() override;

    // Whether the shading's colour space is the device's own for `mode`.
    static bool translatesDirectly(DadazuColorMode mode, const GfxGouraudTriangleShading &shading);

    std::unique_ptr<DadazuPattern> copy() const override;
    bool getColor(int, int, DadazuColorPtr) override { return false; }
    bool testPosition(int, int) override { return false; }
    bool isStatic() override { return false; }
    bool isCMYK() override { return colorSpaceKind == csDeviceCMYK; }

    bool isParameterized() override;
    int getTriangleCount() override;
    void getParameterizedTriangle(int i, double *x0, double *y0, double *t0, double *x1, double *y1, double *t1,
                                  double *x2, double *y2, double *t2) override;
    void getTriangleColors(int i, DadazuColorMode mode, double *x0, double *y0, DadazuColorPtr color0, double *x1,
                           double *y1, DadazuColorPtr color1, double *x2, double *y2, DadazuColorPtr color2) override;
    void getParameterizedColor(double t, DadazuColorMode mode, DadazuColorPtr color) override;

private:
    GfxGouraudTriangleShading *shading;
    bool directTranslation;
    GfxColorSpaceKind colorSpaceKind;
};

#endif
