#ifndef CORVANE_GRAPHICS_GFXPATTERNCOLORSPACE_H
#define CORVANE_GRAPHICS_GFXPATTERNCOLORSPACE_H

// A Pattern space: fills and strokes in it paint with a tiling or shading pattern. An uncoloured tiling pattern
// takes its colour in the underlying space; the space's own colour, which nothing should paint with, is black.

#include <memory>

#include "graphics/GfxColorSpace.h"

class Array;

class GfxPatternColorSpace : public GfxColorSpace
{
public:
    // underA may be null.
    explicit GfxPatternColorSpace(std::unique_ptr<GfxColorSpace> &&underA);
    ~GfxPatternColorSpace() override;

    // [/Pattern] or [/Pattern underlying]; null (after a message) otherwise or when the underlying space does
    // not parse. The underlying space is parsed at recursion + 1.
    static std::unique_ptr<GfxPatternColorSpace> parse(GfxResourceLookup *res, const Array &arr, GfxOutputServices *out,
                                                       GfxState *state, int recursion);

    std::unique_ptr<GfxColorSpace> copy() const override;
    GfxColorSpaceKind getKind() const override { return csPattern; }

    void getGray(const GfxColor *color, GfxGray *gray) const override;
    void getRGB(const GfxColor *color, GfxRGB *rgb) const override;
    void getCMYK(const GfxColor *color, GfxCMYK *cmyk) const override;
    void getDeviceN(const GfxColor *color, GfxColor *deviceN) const override;

    int getComponentCount() const override { return 0; }
    void getDefaultColor(GfxColor *color) const override;

    // Null when the space has none.
    GfxColorSpace *getUnderlyingSpace() const { return underlyingSpace.get(); }

private:
    std::unique_ptr<GfxColorSpace> underlyingSpace;
};

#endif
