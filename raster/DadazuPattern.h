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

#endif
