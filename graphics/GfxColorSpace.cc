/*
 * Base behaviour shared by the colour spaces. The row converters here only report an internal
 * error, so a caller reaches a real one through an override, announced by its use flag. The
 * protected helpers carry one colour onward: tints go through a function into an alternate space,
 * and a getCMYK result goes into the device channel layout. The static lookups translate colorant
 * names and kind numbers and touch no object state.
 */
#include "graphics/GfxColorSpace.h"

#include <algorithm>
#include <array>

#include "base/Error.h"
#include "graphics/Function.h"

namespace {

// Indexed by GfxColorSpaceKind, so the order must follow the enum values: csIndexed is 7 and entry
// 7 is "Indexed".
constexpr std::array<const char *, 12> colorSpaceModeNames = {
    "DeviceGray", "CalGray", "DeviceRGB",  "CalRGB",  "DeviceCMYK", "Lab",
    "ICCBased",   "Indexed", "Separation", "DeviceN", "Pattern",    "DeviceRGBA",
};

} // namespace

GfxColorSpace::GfxColorSpace() = default;

GfxColorSpace::~GfxColorSpace() = default;

void GfxColorSpace::getGrayLine(const unsigned char *, unsigned char *, int)
{
    error(errInternal, -1, "GfxColorSpace::getGrayLine this should not happen");
}

void GfxColorSpace::getRGBLine(const unsigned char *, unsigned int *, int)
{
    error(errInternal, -1, "GfxColorSpace::getRGBLine (first variant) this should not happen");
}

void GfxColorSpace::getRGBLine(const unsigned char *, unsigned char *, int)
{
    error(errInternal, -1, "GfxColorSpace::getRGBLine (second variant) this should not happen");
}

void GfxColorSpace::getRGBXLine(const unsigned char *, unsigned char *, int)
{
    error(errInternal, -1, "GfxColorSpace::getRGBXLine this should not happen");
}

void GfxColorSpace::getCMYKLine(const unsigned char *, unsigned char *, int)
{
    error(errInternal, -1, "GfxColorSpace::getCMYKLine this should not happen");
}

void GfxColorSpace::getDeviceNLine(const unsigned char *, unsigned char *, int)
{
    error(errInternal, -1, "GfxColorSpace::getDeviceNLine this should not happen");
}

void GfxColorSpace::createMapping(GfxSpotSeparationList *, int) {}

// The image maximum is ignored because every component spans 0 to 1 whatever the sample depth; a
// space with other ranges has to override this.
void GfxColorSpace::getDefaultRanges(double *decodeLow, double *decodeRange, int) const
{
    const int n = getComponentCount();
    for (int i = 0; i < n; ++i) {
        decodeLow[i] = 0;
        decodeRange[i] = 1;
    }
}

// The match is exact and case-sensitive: "Black" gives 3, "black" gives -1.
int GfxColorSpace::processChannelOf(std::string_view colorantName)
{
    constexpr std::array<std::string_view, gfxProcessChannels> processNames = {"Cyan", "Magenta", "Yellow", "Black"};
    for (int i = 0; i < gfxProcessChannels; ++i) {
        if (colorantName == processNames[static_cast<size_t>(i)]) {
            return i;
        }
    }
    return -1;
}

void GfxColorSpace::tintsToAlternate(Function &func, const GfxColor *color, int nTints, const GfxColorSpace &alt,
                                     GfxColor *altColor)
{
    // Both buffers are sized by gfxColorMaxComps, so this equality guarantees that `out` holds as
    // many outputs as a function may write.
    static_assert(Function::maxArgs == gfxColorMaxComps);
    // A function reads getInputSize() inputs, at most nTints, and writes at most maxArgs outputs.
    double in[gfxColorMaxComps];
    double out[gfxColorMaxComps];
    for (int i = 0; i < nTints; ++i) {
        in[i] = compToDouble(color->c[i]);
    }
    func.transform(in, out);
    const int n = alt.getComponentCount();
    // `out` starts uninitialised, so func must yield at least as many outputs as alt has
    // components.
    for (int i = 0; i < n; ++i) {
        altColor->c[i] = doubleToComp(out[i]);
    }
}

void GfxColorSpace::getDeviceNThroughCMYK(const GfxColor *color, GfxColor *deviceN) const
{
    GfxCMYK cmyk;
    getCMYK(color, &cmyk);
    // Clears the spot channels too, which getCMYK does not supply. The colour has already been
    // read, so color and deviceN may be the same object.
    std::fill(std::begin(deviceN->c), std::end(deviceN->c), 0);
    deviceN->c[0] = cmyk.c;
    deviceN->c[1] = cmyk.m;
    deviceN->c[2] = cmyk.y;
    deviceN->c[3] = cmyk.k;
}

int GfxColorSpace::getNumColorSpaceModes()
{
    return static_cast<int>(colorSpaceModeNames.size());
}

const char *GfxColorSpace::getColorSpaceModeName(int kind)
{
    // Negative kinds must be stopped before the cast to size_t, which would turn -1 into a huge
    // index.
    if (kind < 0 || kind >= getNumColorSpaceModes()) {
        return nullptr;
    }
    return colorSpaceModeNames[static_cast<size_t>(kind)];
}
