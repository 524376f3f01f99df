/*
 * Turns the tint of a single ink into gray, RGB, CMYK or device channels. A space is built from
 * its array once the name, the alternate space and the tint transform have passed their checks;
 * conversions then use the tint directly or run it through the transform and let the alternate
 * space finish. Painting on spot channels depends on state: createMapping has to fill the channel
 * mapping before getDeviceN can write to them, and while the mapping is empty getDeviceN goes
 * through CMYK. Copies carry the mapping and the overprint mask along.
 */
#include "graphics/GfxSeparationColorSpace.h"

#include <algorithm>
#include <utility>

#include "base/Error.h"
#include "objects/Array.h"
#include "objects/Object.h"

namespace {

// A negative channel stands for a name that is no process colorant, so the shift is made only for
// a real one: Yellow is channel 2 and gives 1 << 2 = 0x04. Spot names start with the process mask,
// which suits painting through CMYK, until createMapping gives them a bit of their own.
unsigned int overprintMaskOf(const GooString &name)
{
    if (name == "All") {
        return gfxAllChannelsMask;
    }
    const int channel = GfxColorSpace::processChannelOf(name);
    return channel >= 0 ? 1u << channel : gfxProcessChannelsMask;
}

} // namespace

// The name must not be null, as it is dereferenced here. nonMarking reads the member, not nameA,
// which has been moved from by then; this relies on name being declared before nonMarking.
GfxSeparationColorSpace::GfxSeparationColorSpace(std::unique_ptr<GooString> nameA, std::unique_ptr<GfxColorSpace> altA,
                                                 std::unique_ptr<Function> funcA)
    : name(std::move(nameA)), alt(std::move(altA)), func(std::move(funcA)), nonMarking(*name == "None")
{
    overprintMask = overprintMaskOf(*name);
}

// Takes the mask and the mapping as given. Deriving the mask from the name again would lose the
// bit that createMapping assigned to a spot ink.
GfxSeparationColorSpace::GfxSeparationColorSpace(std::unique_ptr<GooString> nameA, std::unique_ptr<GfxColorSpace> altA,
                                                 std::unique_ptr<Function> funcA, bool nonMarkingA,
                                                 unsigned int overprintMaskA, const std::vector<int> &mappingA)
    : name(std::move(nameA)), alt(std::move(altA)), func(std::move(funcA)), nonMarking(nonMarkingA)
{
    overprintMask = overprintMaskA;
    channelMapping = mappingA;
}

GfxSeparationColorSpace::~GfxSeparationColorSpace() = default;

std::unique_ptr<GfxSeparationColorSpace> GfxSeparationColorSpace::parse(GfxResourceLookup *res, const Array &arr,
                                                                        GfxOutputServices *out, GfxState *state,
                                                                        int recursion)
{
    // Element 0, the family name, is not looked at here; the caller has to have chosen this class
    // by it.
    if (arr.getLength() != 4) {
        error(errSyntaxWarning, -1, "Bad Separation color space");
        return nullptr;
    }
    const Object nameObj = arr.get(1);
    if (!nameObj.isName()) {
        error(errSyntaxWarning, -1, "Bad Separation color space (name)");
        return nullptr;
    }
    // The alternate is a full colour space and may nest further, so the depth passed on grows with
    // each level.
    Object altObj = arr.get(2);
    std::unique_ptr<GfxColorSpace> altA = GfxColorSpace::parse(res, &altObj, out, state, recursion + 1);
    if (!altA) {
        error(errSyntaxWarning, -1, "Bad Separation color space (alternate color space)");
        return nullptr;
    }
    std::unique_ptr<Function> funcA = parseTintTransform(arr.get(3));
    if (!funcA) {
        return nullptr;
    }
    if (funcA->getInputSize() != 1) {
        error(errSyntaxWarning, -1, "Bad SeparationColorSpace function");
        return nullptr;
    }
    // The alternate space needs a value for each component, so too few outputs cannot be used,
    // while surplus ones are accepted: with a four-component alternate, 3 outputs fail and 5 pass.
    if (funcA->getOutputSize() < altA->getComponentCount()) {
        return nullptr;
    }
    return std::make_unique<GfxSeparationColorSpace>(std::make_unique<GooString>(nameObj.getNameString()),
                                                     std::move(altA), std::move(funcA));
}

std::unique_ptr<GfxColorSpace> GfxSeparationColorSpace::copy() const
{
    return copyAsOwnType();
}

std::unique_ptr<GfxSeparationColorSpace> GfxSeparationColorSpace::copyAsOwnType() const
{
    // Plain new, because make_unique cannot reach the private constructor.
    return std::unique_ptr<GfxSeparationColorSpace>(new GfxSeparationColorSpace(
        name->copy(), alt->copy(), func->copy(), nonMarking, overprintMask, channelMapping));
}

// For this pair gray is simply the inverse of the ink, so the transform need not run: a tint of
// 0.25 gives gray 0.75.
bool GfxSeparationColorSpace::isBlackOverGray() const
{
    return alt->getKind() == csDeviceGray && *name == "Black";
}

// The result is a colour of the alternate space and has meaning only for alt. Though the method is
// const, evaluation updates the cache inside func, so one space should not convert on two threads
// at once.
void GfxSeparationColorSpace::toAlternate(const GfxColor *color, GfxColor *altColor) const
{
    tintsToAlternate(*func, color, 1, *alt, altColor);
}

void GfxSeparationColorSpace::getGray(const GfxColor *color, GfxGray *gray) const
{
    if (isBlackOverGray()) {
        *gray = gfxColorComp1 - clampComp(color->c[0]);
        return;
    }
    GfxColor altColor;
    toAlternate(color, &altColor);
    alt->getGray(&altColor, gray);
}

void GfxSeparationColorSpace::getRGB(const GfxColor *color, GfxRGB *rgb) const
{
    if (isBlackOverGray()) {
        rgb->r = rgb->g = rgb->b = gfxColorComp1 - clampComp(color->c[0]);
        return;
    }
    GfxColor altColor;
    toAlternate(color, &altColor);
    alt->getRGB(&altColor, rgb);
}

void GfxSeparationColorSpace::getCMYK(const GfxColor *color, GfxCMYK *cmyk) const
{
    // The tint is copied unclamped, as the process channels of a DeviceCMYK colour would be.
    const int channel = processChannelOf(*name);
    // A process ink stays on its own plate whatever the alternate is: Magenta at 0.5 gives m = 0.5
    // and zero for the other three.
    if (channel >= 0) {
        GfxColorComp comps[gfxProcessChannels] = {0, 0, 0, 0};
        comps[channel] = color->c[0];
        cmyk->c = comps[0];
        cmyk->m = comps[1];
        cmyk->y = comps[2];
        cmyk->k = comps[3];
        return;
    }
    GfxColor altColor;
    toAlternate(color, &altColor);
    alt->getCMYK(&altColor, cmyk);
}

void GfxSeparationColorSpace::getDeviceN(const GfxColor *color, GfxColor *deviceN) const
{
    if (channelMapping.empty()) {
        getDeviceNThroughCMYK(color, deviceN);
        return;
    }
    // Channels outside the mapping must read as no ink, so whatever the caller's colour held is
    // cleared first.
    std::fill(std::begin(deviceN->c), std::end(deviceN->c), 0);
    for (const int channel : channelMapping) {
        if (channel >= 0 && channel < gfxColorMaxComps) {
            deviceN->c[channel] = color->c[0];
        }
    }
}

void GfxSeparationColorSpace::getDefaultColor(GfxColor *color) const
{
    color->c[0] = gfxColorComp1;
}

// All is the registration colorant of cut and crop marks: it paints with every ink of the device, not with
// an ink of its own, so it takes no spot channel.
void GfxSeparationColorSpace::mapEveryChannel(const GfxSpotSeparationList &spotSeparations, int maxSpots)
{
    // With two listed spots and room for them, the mapping becomes 0 to 5. Spots appended to the
    // list later are not in it until createMapping runs again.
    const int spots = std::min(static_cast<int>(spotSeparations.size()), maxSpots);
    channelMapping.clear();
    for (int channel = 0; channel < gfxProcessChannels + spots; ++channel) {
        channelMapping.push_back(channel);
    }
    overprintMask = gfxAllChannelsMask;
}

void GfxSeparationColorSpace::createMapping(GfxSpotSeparationList *spotSeparations, int maxSpotChannels)
{
    if (nonMarking || !spotSeparations) {
        return;
    }
    // A process ink is known by the single low bit its constructor set. The process mask of other
    // names has four bits and spot masks start at 0x10, so neither can match here.
    for (int channel = 0; channel < gfxProcessChannels; ++channel) {
        if (overprintMask == 1u << channel) {
            channelMapping = {channel};
            return;
        }
    }
    // Channels beyond the device colour's 32 entries cannot be painted, nor named in a 32-bit mask.
    const int maxSpots = std::clamp(maxSpotChannels, 0, gfxMaxSpotChannels);
    if (*name == "All") {
        mapEveryChannel(*spotSeparations, maxSpots);
        return;
    }
    // Entries past the limit have no channel to paint on, so they are not searched. The limit also
    // keeps the shift below inside the mask.
    const int listed = std::min(static_cast<int>(spotSeparations->size()), maxSpots);
    for (int k = 0; k < listed; ++k) {
        const GfxSeparationColorSpace *spot = (*spotSeparations)[static_cast<size_t>(k)].get();
        if (!spot || *spot->getName() != *name) {
            continue;
        }
        // Two transforms under one name would make the same tint mean two colours on one channel.
        // Clearing the mapping sends this one through CMYK instead.
        if (spot->getFunc()->resultsDiffer(*func)) {
            error(errSyntaxWarning, -1, "Different functions found for '{0:t}', convert immediately", name.get());
            channelMapping.clear();
            return;
        }
        // A spot's place in the list fixes its channel and its bit: k = 2 gives channel 6 and mask
        // 0x40, which is 1 << 6.
        channelMapping = {gfxProcessChannels + k};
        overprintMask = 0x10u << k;
        return;
    }
    const int s = static_cast<int>(spotSeparations->size());
    if (s >= maxSpots) {
        error(errSyntaxWarning, -1, "Too many ({0:ulld}) spots, convert '{1:t}' immediately",
              static_cast<unsigned long long>(maxSpotChannels), name.get());
        channelMapping.clear();
        return;
    }
    // Set before the copy is taken, so that the list's entry carries its channel too. The list
    // owns that copy, which therefore does not depend on the lifetime of this space.
    channelMapping = {gfxProcessChannels + s};
    spotSeparations->push_back(copyAsOwnType());
    overprintMask = 0x10u << s;
}
