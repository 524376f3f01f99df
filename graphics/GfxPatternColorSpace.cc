/*
 * Implements the Pattern colour space as a thin owner of an optional underlying space. Parsing
 * tells the two array forms apart by length alone and leaves the second element to the general
 * colour-space parser. The conversions ignore their input colour and return black in each output
 * model, without consulting the underlying space.
 */
#include "graphics/GfxPatternColorSpace.h"

#include <algorithm>
#include <utility>

#include "base/Error.h"
#include "objects/Array.h"
#include "objects/Object.h"

GfxPatternColorSpace::GfxPatternColorSpace(std::unique_ptr<GfxColorSpace> &&underA) : underlyingSpace(std::move(underA))
{
}

GfxPatternColorSpace::~GfxPatternColorSpace() = default;

std::unique_ptr<GfxPatternColorSpace> GfxPatternColorSpace::parse(GfxResourceLookup *res, const Array &arr,
                                                                  GfxOutputServices *out, GfxState *state,
                                                                  int recursion)
{
    if (arr.getLength() == 1) {
        return std::make_unique<GfxPatternColorSpace>(nullptr);
    }
    if (arr.getLength() != 2) {
        error(errSyntaxWarning, -1, "Bad Pattern color space");
        return nullptr;
    }
    Object underObj = arr.get(1);
    // Passing recursion + 1 makes the depth grow with each nested space, as in a Pattern inside a
    // Pattern.
    std::unique_ptr<GfxColorSpace> underA = GfxColorSpace::parse(res, &underObj, out, state, recursion + 1);
    if (!underA) {
        error(errSyntaxWarning, -1, "Bad Pattern color space (underlying color space)");
        return nullptr;
    }
    return std::make_unique<GfxPatternColorSpace>(std::move(underA));
}

std::unique_ptr<GfxColorSpace> GfxPatternColorSpace::copy() const
{
    // A space without an underlying one must copy to the same, so null is tested before the call.
    return std::make_unique<GfxPatternColorSpace>(underlyingSpace ? underlyingSpace->copy() : nullptr);
}

void GfxPatternColorSpace::getGray(const GfxColor *, GfxGray *gray) const
{
    *gray = 0;
}

void GfxPatternColorSpace::getRGB(const GfxColor *, GfxRGB *rgb) const
{
    rgb->r = rgb->g = rgb->b = 0;
}

void GfxPatternColorSpace::getCMYK(const GfxColor *, GfxCMYK *cmyk) const
{
    cmyk->c = cmyk->m = cmyk->y = 0;
    cmyk->k = gfxColorComp1;
}

void GfxPatternColorSpace::getDeviceN(const GfxColor *, GfxColor *deviceN) const
{
    // Clears every component first, so those beyond the fourth are defined too; index 3 is then
    // black, as in CMYK order.
    std::fill(std::begin(deviceN->c), std::end(deviceN->c), 0);
    deviceN->c[3] = gfxColorComp1;
}

void GfxPatternColorSpace::getDefaultColor(GfxColor *color) const
{
    // Only c[0] is written; the component count is 0, so the others keep their old values.
    color->c[0] = 0;
}
