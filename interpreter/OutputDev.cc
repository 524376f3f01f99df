#include "interpreter/OutputDev.h"

#include <algorithm>
#include <climits>

#include "base/SaturatingCast.h"
#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxICCBasedColorSpace.h"
#include "graphics/GfxImageColorMap.h"
#include "graphics/GfxState.h"
#include "objects/Stream.h"

void ProfileRecord::addTiming(double seconds)
{
    if (count == 0) {
        min = seconds;
        max = seconds;
    } else {
        min = std::min(min, seconds);
        max = std::max(max, seconds);
    }
    ++count;
    total += seconds;
}

OutputDev::OutputDev() = default;

OutputDev::~OutputDev() = default;

void OutputDev::setDefaultCTM(const double *ctm)
{
    std::copy(ctm, ctm + 6, defCTM);
}

namespace {

// A default space of a page: the owner's profile, with the device family as its alternate. It has no stream of
// its own, so nothing caches it under a reference.
std::unique_ptr<GfxColorSpace> defaultICCSpace(int nComps, std::unique_ptr<GfxColorSpace> &&alt,
                                               const GfxLCMSProfilePtr &profile, GfxState *state)
{
    const Ref none = Ref::INVALID();
    auto space = std::make_unique<GfxICCBasedColorSpace>(nComps, std::move(alt), &none);
    space->setProfile(profile);
    space->buildTransforms(state);
    return space;
}

} // namespace

void OutputDev::prepareGfxState(GfxState *state)
{
    state->setDisplayProfile(displayProfile);
    if (defaultGrayProfile) {
        state->setDefaultGrayColorSpace(
            defaultICCSpace(1, std::make_unique<GfxDeviceGrayColorSpace>(), defaultGrayProfile, state));
    }
    if (defaultRGBProfile) {
        state->setDefaultRGBColorSpace(
            defaultICCSpace(3, std::make_unique<GfxDeviceRGBColorSpace>(), defaultRGBProfile, state));
    }
    if (defaultCMYKProfile) {
        state->setDefaultCMYKColorSpace(
            defaultICCSpace(4, std::make_unique<GfxDeviceCMYKColorSpace>(), defaultCMYKProfile, state));
    }
}

void OutputDev::cvtUserToDev(double ux, double uy, int *dx, int *dy)
{
    *dx = saturatingCast<int>(defCTM[0] * ux + defCTM[2] * uy + defCTM[4] + 0.5);
    *dy = saturatingCast<int>(defCTM[1] * ux + defCTM[3] * uy + defCTM[5] + 0.5);
}

void OutputDev::updateAll(GfxState *state)
{
    updateLineDash(state);
    updateFlatness(state);
    updateLineJoin(state);
    updateLineCap(state);
    updateMiterLimit(state);
    updateLineWidth(state);
    updateStrokeAdjust(state);
    updateFillColorSpace(state);
    updateFillColor(state);
    updateStrokeColorSpace(state);
    updateStrokeColor(state);
    updateBlendMode(state);
    updateFillOpacity(state);
    updateStrokeOpacity(state);
    updateFillOverprint(state);
    updateStrokeOverprint(state);
    updateTransfer(state);
    updateFont(state);
}

void OutputDev::skipInlineImageData(Stream *str, int height, long long rowBytes)
{
    if (!str->rewind()) {
        return;
    }
    // The interpreter bounds width and height, but not their product with the sample size; the data end at
    // the end of the content stream anyway, where discarding stops.
    long long remaining = height > 0 && rowBytes > 0 ? rowBytes * height : 0;
    while (remaining > 0) {
        const auto chunk = static_cast<unsigned int>(std::min<long long>(remaining, INT_MAX));
        if (str->discardChars(chunk) < chunk) {
            break;
        }
        remaining -= chunk;
    }
    str->close();
}

void OutputDev::skipInlineImageData(Stream *str, int width, int height, const GfxImageColorMap *colorMap)
{
    const long long rowBits = static_cast<long long>(width) * colorMap->getNumPixelComps() * colorMap->getBits();
    skipInlineImageData(str, height, (rowBits + 7) / 8);
}

void OutputDev::drawImageMask(GfxState * /*state*/, Object * /*ref*/, Stream *str, int width, int height,
                              bool /*invert*/, bool /*interpolate*/, bool inlineImg)
{
    if (inlineImg) {
        skipInlineImageData(str, height, (static_cast<long long>(width) + 7) / 8);
    }
}

bool OutputDev::setSoftMaskFromImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert,
                                         bool inlineImg, double * /*baseMatrix*/)
{
    drawImageMask(state, ref, str, width, height, invert, false, inlineImg);
    return false;
}

void OutputDev::drawImage(GfxState * /*state*/, Object * /*ref*/, Stream * /*str*/, int /*width*/, int /*height*/,
                          GfxImageColorMap * /*colorMap*/, bool /*interpolate*/, const int * /*maskColors*/,
                          bool /*inlineImg*/)
{
    // Inline data are skipped here once image colour maps (their component count and depth give the row
    // size) are part of the library; until then no image reaches a device.
}

void OutputDev::drawMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                                GfxImageColorMap *colorMap, bool interpolate, Stream * /*maskStr*/, int /*maskWidth*/,
                                int /*maskHeight*/, bool /*maskInvert*/, bool /*maskInterpolate*/)
{
    drawImage(state, ref, str, width, height, colorMap, interpolate, nullptr, false);
}

void OutputDev::drawSoftMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                                    GfxImageColorMap *colorMap, bool interpolate, Stream * /*maskStr*/,
                                    int /*maskWidth*/, int /*maskHeight*/, GfxImageColorMap * /*maskColorMap*/,
                                    bool /*maskInterpolate*/)
{
    drawImage(state, ref, str, width, height, colorMap, interpolate, nullptr, false);
}

void OutputDev::startProfile()
{
    profileTable = std::make_unique<ProfileTable>();
    profileTable->max_load_factor(1.0f);
}

std::unique_ptr<ProfileTable> OutputDev::endProfile()
{
    return std::move(profileTable);
}
