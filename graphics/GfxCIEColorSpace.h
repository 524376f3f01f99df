#ifndef CORVANE_GRAPHICS_GFXCIECOLORSPACE_H
#define CORVANE_GRAPHICS_GFXCIECOLORSPACE_H

// The CIE-based spaces defined by parameters rather than a profile: CalGray (a gamma curve), CalRGB (three gamma
// curves and a matrix) and CIE L*a*b*. Each goes through CIE XYZ. When the state they were parsed under had a
// display profile they keep its XYZ-to-display transform for the state's rendering intent and convert through
// Little CMS; otherwise they convert to sRGB with built-in formulas. Either way XYZ is first adapted from the
// space's white point to the one the next step expects (D50 for the transform, D65 for sRGB) by the Bradford
// method.
//
// The spaces never change after parsing: a later change of the state's profile or intent leaves them alone.
// They convert colour by colour; they have no row converters. The black point is parsed and kept but no
// conversion uses it.

#include <memory>

#include "graphics/GfxColorManagement.h"
#include "graphics/GfxColorSpace.h"

class Array;

// A colour in CIE XYZ, relative to the white point of the space it came from.
struct GfxCIEXYZ
{
    double X, Y, Z;
};

// The white and black points (CIE XYZ) every CIE-based space carries.
struct GfxCIEPoints
{
    double whiteX = 1, whiteY = 1, whiteZ = 1;
    double blackX = 0, blackY = 0, blackZ = 0;
};

class GfxCalGrayColorSpace : public GfxColorSpace
{
public:
    // White 1 1 1, black 0 0 0, gamma 1, no display transform.
    GfxCalGrayColorSpace();
    ~GfxCalGrayColorSpace() override;

    // [/CalGray dict]. Entries of the wrong type or length are ignored, non-numbers inside them give the
    // default of their place; null (after a message) only when element 1 is not a dictionary. `state` may be
    // null.
    static std::unique_ptr<GfxCalGrayColorSpace> parse(const Array &arr, GfxState *state);

    std::unique_ptr<GfxColorSpace> copy() const override;
    GfxColorSpaceKind getKind() const override { return csCalGray; }

    void getGray(const GfxColor *color, GfxGray *gray) const override;
    void getRGB(const GfxColor *color, GfxRGB *rgb) const override;
    void getCMYK(const GfxColor *color, GfxCMYK *cmyk) const override;
    void getDeviceN(const GfxColor *color, GfxColor *deviceN) const override;

    int getComponentCount() const override { return 1; }
    void getDefaultColor(GfxColor *color) const override;

    const GfxCIEPoints &getPoints() const { return points; }
    double getGamma() const { return gamma; }
    const std::shared_ptr<GfxColorTransform> &getDisplayTransform() const { return displayTransform; }

private:
    GfxCIEXYZ getXYZ(const GfxColor *color) const;

    GfxCIEPoints points;
    double gamma = 1;
    std::shared_ptr<GfxColorTransform> displayTransform;
};

class GfxCalRGBColorSpace : public GfxColorSpace
{
public:
    // White 1 1 1, black 0 0 0, gammas 1, the identity matrix, no display transform.
    GfxCalRGBColorSpace();
    ~GfxCalRGBColorSpace() override;

    // [/CalRGB dict], read as CalGray's; a Matrix element that is not a number keeps the identity's value.
    static std::unique_ptr<GfxCalRGBColorSpace> parse(const Array &arr, GfxState *state);

    std::unique_ptr<GfxColorSpace> copy() const override;
    GfxColorSpaceKind getKind() const override { return csCalRGB; }

    void getGray(const GfxColor *color, GfxGray *gray) const override;
    void getRGB(const GfxColor *color, GfxRGB *rgb) const override;
    void getCMYK(const GfxColor *color, GfxCMYK *cmyk) const override;
    void getDeviceN(const GfxColor *color, GfxColor *deviceN) const override;

    int getComponentCount() const override { return 3; }
    void getDefaultColor(GfxColor *color) const override;

    const GfxCIEPoints &getPoints() const { return points; }
    double getGammaR() const { return gammaR; }
    double getGammaG() const { return gammaG; }
    double getGammaB() const { return gammaB; }
    // Nine entries in the order of the Matrix entry: XA YA ZA XB YB ZB XC YC ZC.
    const double *getMatrix() const { return mat; }
    const std::shared_ptr<GfxColorTransform> &getDisplayTransform() const { return displayTransform; }

private:
    GfxCIEXYZ getXYZ(const GfxColor *color) const;

    GfxCIEPoints points;
    double gammaR = 1, gammaG = 1, gammaB = 1;
    double mat[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::shared_ptr<GfxColorTransform> displayTransform;
};

// Components are the raw L* (0..100), a* and b* (within the Range), not fractions.
class GfxLabColorSpace : public GfxColorSpace
{
public:
    // White 1 1 1, black 0 0 0, a* and b* from -100 to 100, no display transform.
    GfxLabColorSpace();
    ~GfxLabColorSpace() override;

    // [/Lab dict]. Entries of the wrong type or length are ignored; a non-number inside a WhitePoint,
    // BlackPoint or Range of the right length fails the space, after a message, as does an element 1 that is
    // not a dictionary.
    static std::unique_ptr<GfxLabColorSpace> parse(const Array &arr, GfxState *state);

    std::unique_ptr<GfxColorSpace> copy() const override;
    GfxColorSpaceKind getKind() const override { return csLab; }

    // Unlike CalGray and CalRGB, RGB goes through a CMYK display transform too (then through DeviceCMYK's
    // ink cube).
    void getGray(const GfxColor *color, GfxGray *gray) const override;
    void getRGB(const GfxColor *color, GfxRGB *rgb) const override;
    void getCMYK(const GfxColor *color, GfxCMYK *cmyk) const override;
    void getDeviceN(const GfxColor *color, GfxColor *deviceN) const override;

    int getComponentCount() const override { return 3; }
    // L* 0 and a*, b* each the value of their range nearest 0.
    void getDefaultColor(GfxColor *color) const override;
    // L* from 0 over 100, a* and b* over their ranges.
    void getDefaultRanges(double *decodeLow, double *decodeRange, int maxImgPixel) const override;

    const GfxCIEPoints &getPoints() const { return points; }
    double getAMin() const { return aMin; }
    double getAMax() const { return aMax; }
    double getBMin() const { return bMin; }
    double getBMax() const { return bMax; }
    const std::shared_ptr<GfxColorTransform> &getDisplayTransform() const { return displayTransform; }

private:
    GfxCIEXYZ labToXYZ(const GfxColor *color) const;

    GfxCIEPoints points;
    double aMin = -100, aMax = 100, bMin = -100, bMax = 100;
    std::shared_ptr<GfxColorTransform> displayTransform;
};

#endif
