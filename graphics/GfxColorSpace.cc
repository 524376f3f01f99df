#include "graphics/GfxColorSpace.h"

#include <array>

#include "base/Error.h"

namespace {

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

void GfxColorSpace::getDefaultRanges(double *decodeLow, double *decodeRange, int) const
{
    const int n = getComponentCount();
    for (int i = 0; i < n; ++i) {
        decodeLow[i] = 0;
        decodeRange[i] = 1;
    }
}

int GfxColorSpace::getNumColorSpaceModes()
{
    return static_cast<int>(colorSpaceModeNames.size());
}

const char *GfxColorSpace::getColorSpaceModeName(int kind)
{
    if (kind < 0 || kind >= getNumColorSpaceModes()) {
        return nullptr;
    }
    return colorSpaceModeNames[static_cast<size_t>(kind)];
}
