#ifndef CORVANE_RASTER_DADAZUPATTERN_H
#define CORVANE_RASTER_DADAZUPATTERN_H

#include <memory>

#include "raster/DadazuTypes.h"

// The colour source of everything the rasteriser paints: evaluated once per operation when static, else per
// pixel by the pixel pipeline.
class DadazuPattern
{
public:
    DadazuPattern() = default;
    DadazuPattern(const DadazuPattern &) = delete;
    DadazuPattern &operator=(const DadazuPattern &) = delete;

    // A new pattern of the same kind and parameters.
    virtual std::unique_ptr<DadazuPattern> copy() const = 0;
    virtual ~DadazuPattern();

    // The colour at device pixel (x, y) in the canonical component order of the bitmap's mode; false when the
    // pixel is not painted.
    virtual bool getColor(int x, int y, DadazuColorPtr c) = 0;
    // Whether (x, y) lies inside the pattern's parameter range (shaded fills ask this).
    virtual bool testPosition(int x, int y) = 0;
    // The colour does not depend on the position.
    virtual bool isStatic() = 0;
    // The colours are process CMYK values, from which the pipeline may derive an overprint mask.
    virtual bool isCMYK() = 0;
};

class DadazuSolidColor : public DadazuPattern
{
public:
    explicit DadazuSolidColor(DadazuConstColorPtr colorA);
    ~DadazuSolidColor() override;

    std::unique_ptr<DadazuPattern> copy() const override;
    bool getColor(int x, int y, DadazuColorPtr c) override;
    bool testPosition(int, int) override { return false; }
    bool isStatic() override { return true; }
    bool isCMYK() override { return false; }

private:
    DadazuColor color;
};

// The colour source of a Gouraud-shaded triangle mesh. The rasteriser scans the triangles itself in whole
// pixels and asks for the colours at their vertices, or, for a mesh coloured through functions, for the colour
// of each pixel's interpolated parameter; the pattern's own per-pixel colour is not used.
class DadazuGouraudColor : public DadazuPattern
{
public:
    // The mesh is coloured through functions of one parameter.
    virtual bool isParameterized() = 0;
    virtual int getTriangleCount() = 0;
    // Triangle i's vertices in user space with their parameter values.
    virtual void getParameterizedTriangle(int i, double *x0, double *y0, double *t0, double *x1, double *y1, double *t1,
                                          double *x2, double *y2, double *t2) = 0;
    // Triangle i's vertices in user space with their colours in device bytes of `mode` (canonical order, all
    // eight bytes written).
    virtual void getTriangleColors(int i, DadazuColorMode mode, double *x0, double *y0, DadazuColorPtr color0,
                                   double *x1, double *y1, DadazuColorPtr color1, double *x2, double *y2,
                                   DadazuColorPtr color2) = 0;
    // The colour for parameter t in device bytes of `mode` (canonical order, all eight bytes written).
    virtual void getParameterizedColor(double t, DadazuColorMode mode, DadazuColorPtr color) = 0;
};

#endif
