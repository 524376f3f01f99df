/*
 * Builds a colour space from a PDF array of colorant names, alternate space and tint transform,
 * then converts its colours in one of two ways. Gray, RGB and CMYK run the tints through the tint
 * transform and let the alternate space convert the result. Device channels are filled straight
 * from the tints, but only once createMapping has given the colorants channels; until then that
 * conversion goes through CMYK as well. The spot list passed to createMapping grows as spaces are
 * mapped, and a colorant's position in it fixes its channel, so entries must keep their order. A
 * copy carries its mapping and mask along.
 */
#include "graphics/GfxDeviceNColorSpace.h"

#include <algorithm>
#include <utility>

#include "base/Error.h"
#include "objects/Array.h"
#include "objects/Object.h"

namespace {

// An empty list also gives true, since all_of holds on an empty range.
bool allNamesAreNone(const std::vector<std::string> &names)
{
    return std::all_of(names.begin(), names.end(), [](const std::string &n) { return n == "None"; });
}

// A spot colorant stands for the four process channels it is converted to; All for every channel, which
// names after it do not narrow.
unsigned int overprintMaskOf(const std::vector<std::string> &names)
{
    // None adds no bit, so a list of nothing but None gives 0. A colorant on process channel 1
    // together with a spot gives 2 | 15 = 15.
    unsigned int mask = 0;
    for (const std::string &n : names) {
        if (n == "All") {
            mask = gfxAllChannelsMask;
        } else if (n != "None") {
            const int channel = GfxColorSpace::processChannelOf(n);
            mask |= channel >= 0 ? 1u << channel : gfxProcessChannelsMask;
        }
    }
    return mask;
}

// The names of element 1, at most gfxColorMaxComps of them; false (after a message) when they are not names.
bool readColorantNames(const Array &arr, std::vector<std::string> *names)
{
    // On failure the names read so far stay in the output vector, so a caller must discard it.
    const Object namesObj = arr.get(1);
    if (!namesObj.isArray()) {
        error(errSyntaxWarning, -1, "Bad DeviceN color space (names)");
        return false;
    }
    int n = namesObj.arrayGetLength();
    if (n > gfxColorMaxComps) {
        error(errSyntaxWarning, -1, "DeviceN color space with too many ({0:d} > {1:d}) components", n,
              gfxColorMaxComps);
        // The count of names becomes the component count, which indexes the fixed array in
        // GfxColor, so it may not exceed that array. With 40 names 32 are kept, and parse then
        // refuses a tint transform that takes 40 inputs.
        n = gfxColorMaxComps;
    }
    for (int i = 0; i < n; ++i) {
        const Object nameObj = namesObj.getArrayItem(i);
        if (!nameObj.isName()) {
            error(errSyntaxWarning, -1, "Bad DeviceN color space (names)");
            return false;
        }
        names->push_back(nameObj.getNameString());
    }
    return true;
}

// The Separation spaces of the attributes dictionary's Colorants entry, in its entry order; false (after a
// message) when the attributes are not a dictionary or a Colorants value is not an array.
bool readColorantSpaces(const Object &attrs, GfxResourceLookup *res, GfxOutputServices *out, GfxState *state,
                        int recursion, GfxDeviceNColorSpace::ColorantSpaces *spaces)
{
    if (!attrs.isDictObject()) {
        error(errSyntaxWarning, -1, "Bad DeviceN color space (attributes)");
        return false;
    }
    const Object colorants = attrs.dictLookupFetched("Colorants");
    if (!colorants.isDictObject()) {
        // The Colorants entry is optional: without it the list stays empty and the space is still
        // usable.
        return true;
    }
    const int n = colorants.dictGetLength();
    for (int i = 0; i < n; ++i) {
        const Object value = colorants.dictGetVal(i);
        if (!value.isArray()) {
            error(errSyntaxWarning, -1, "Bad DeviceN color space (colorant value entry is not an Array)");
            return false;
        }
        // A colorant whose space fails to parse is treated later as having no entry, which matters
        // when mapSpot needs one to add a channel.
        if (auto space = GfxSeparationColorSpace::parse(res, *value.getArray(), out, state, recursion)) {
            spaces->push_back(std::move(space));
        }
    }
    return true;
}

} // namespace

// The non-marking flag is worked out from the member names, not from the parameter, which has been
// moved from by then. This relies on names being declared before nonMarking in the class.
GfxDeviceNColorSpace::GfxDeviceNColorSpace(int nCompsA, std::vector<std::string> &&namesA,
                                           std::unique_ptr<GfxColorSpace> &&altA, std::unique_ptr<Function> &&funcA,
                                           ColorantSpaces &&colorantSpacesA)
    : nComps(nCompsA), names(std::move(namesA)), alt(std::move(altA)), func(std::move(funcA)),
      nonMarking(allNamesAreNone(names)), colorantSpaces(std::move(colorantSpacesA))
{
    overprintMask = overprintMaskOf(names);
}

// Lets copy keep what createMapping worked out. Deriving the mask from the names again would turn
// a lone spot mapped to channel 4 from 0x10 back to the four process bits, 0xF.
GfxDeviceNColorSpace::GfxDeviceNColorSpace(int nCompsA, std::vector<std::string> &&namesA,
                                           std::unique_ptr<GfxColorSpace> &&altA, std::unique_ptr<Function> &&funcA,
                                           ColorantSpaces &&colorantSpacesA, const std::vector<int> &mappingA,
                                           bool nonMarkingA, unsigned int overprintMaskA)
    : nComps(nCompsA), names(std::move(namesA)), alt(std::move(altA)), func(std::move(funcA)), nonMarking(nonMarkingA),
      colorantSpaces(std::move(colorantSpacesA))
{
    overprintMask = overprintMaskA;
    channelMapping = mappingA;
}

GfxDeviceNColorSpace::~GfxDeviceNColorSpace() = default;

std::unique_ptr<GfxDeviceNColorSpace> GfxDeviceNColorSpace::parse(GfxResourceLookup *res, const Array &arr,
                                                                  GfxOutputServices *out, GfxState *state,
                                                                  int recursion)
{
    const int length = arr.getLength();
    if (length != 4 && length != 5) {
        error(errSyntaxWarning, -1, "Bad DeviceN color space");
        return nullptr;
    }
    std::vector<std::string> namesA;
    if (!readColorantNames(arr, &namesA)) {
        return nullptr;
    }
    Object altObj = arr.get(2);
    std::unique_ptr<GfxColorSpace> altA = GfxColorSpace::parse(res, &altObj, out, state, recursion + 1);
    if (!altA) {
        error(errSyntaxWarning, -1, "Bad DeviceN color space (alternate color space)");
        return nullptr;
    }
    std::unique_ptr<Function> funcA = parseTintTransform(arr.get(3));
    if (!funcA) {
        return nullptr;
    }
    ColorantSpaces spaces;
    if (length == 5 && !readColorantSpaces(arr.get(4), res, out, state, recursion, &spaces)) {
        return nullptr;
    }
    const int n = static_cast<int>(namesA.size());
    // More inputs than names would read tints the colour does not have, and too few outputs would
    // leave alternate components without a value. With two names and a CMYK alternate, 2 inputs
    // and 4 outputs pass, while 3 inputs or 3 outputs are refused.
    if (funcA->getInputSize() > n || funcA->getOutputSize() < altA->getComponentCount()) {
        return nullptr;
    }
    return std::make_unique<GfxDeviceNColorSpace>(n, std::move(namesA), std::move(altA), std::move(funcA),
                                                  std::move(spaces));
}

std::unique_ptr<GfxColorSpace> GfxDeviceNColorSpace::copy() const
{
    ColorantSpaces spaces;
    spaces.reserve(colorantSpaces.size());
    for (const auto &space : colorantSpaces) {
        // The list holds Separation pointers, so the copy must keep that type rather than come
        // back as a plain GfxColorSpace.
        spaces.push_back(space->copyAsOwnType());
    }
    std::vector<std::string> namesCopy = names;
    return std::make_unique<GfxDeviceNColorSpace>(nComps, std::move(namesCopy), alt->copy(), func->copy(),
                                                  std::move(spaces), channelMapping, nonMarking, overprintMask);
}

void GfxDeviceNColorSpace::toAlternate(const GfxColor *color, GfxColor *altColor) const
{
    tintsToAlternate(*func, color, nComps, *alt, altColor);
}

void GfxDeviceNColorSpace::getGray(const GfxColor *color, GfxGray *gray) const
{
    GfxColor altColor;
    toAlternate(color, &altColor);
    alt->getGray(&altColor, gray);
}

void GfxDeviceNColorSpace::getRGB(const GfxColor *color, GfxRGB *rgb) const
{
    GfxColor altColor;
    toAlternate(color, &altColor);
    alt->getRGB(&altColor, rgb);
}

void GfxDeviceNColorSpace::getCMYK(const GfxColor *color, GfxCMYK *cmyk) const
{
    GfxColor altColor;
    toAlternate(color, &altColor);
    alt->getCMYK(&altColor, cmyk);
}

void GfxDeviceNColorSpace::getDeviceN(const GfxColor *color, GfxColor *deviceN) const
{
    // The mapping is empty before createMapping, after it has given up, and for a non-marking
    // space, which it skips.
    if (channelMapping.empty()) {
        getDeviceNThroughCMYK(color, deviceN);
        return;
    }
    // Channels without a colorant must read as no ink. With mapping {-1, 4} and tints 0.2 and 0.7,
    // channel 4 gets 0.7 and the rest stay 0. If two components share a channel, the later one
    // wins.
    std::fill(std::begin(deviceN->c), std::end(deviceN->c), 0);
    const int n = std::min(nComps, static_cast<int>(channelMapping.size()));
    for (int i = 0; i < n; ++i) {
        const int channel = channelMapping[static_cast<size_t>(i)];
        if (channel >= 0 && channel < gfxColorMaxComps) {
            deviceN->c[channel] = color->c[i];
        }
    }
}

void GfxDeviceNColorSpace::getDefaultColor(GfxColor *color) const
{
    std::fill(color->c, color->c + nComps, gfxColorComp1);
}

const GfxSeparationColorSpace *GfxDeviceNColorSpace::findColorantSpace(const std::string &colorant) const
{
    for (const auto &space : colorantSpaces) {
        if (*space->getName() == colorant) {
            return space.get();
        }
    }
    return nullptr;
}

int GfxDeviceNColorSpace::mapSpot(int i, GfxSpotSeparationList &spotSeparations, int maxSpots,
                                  int maxSpotChannels) const
{
    const std::string &colorant = names[static_cast<size_t>(i)];
    const GfxSeparationColorSpace *colorantSpace = nComps == 1 ? nullptr : findColorantSpace(colorant);
    // A null tint means there is nothing to compare, so a listed spot of the same name is then
    // accepted as it is.
    const Function *tint = nComps == 1 ? func.get() : colorantSpace ? colorantSpace->getFunc() : nullptr;
    const int listed = std::min(static_cast<int>(spotSeparations.size()), maxSpots);
    for (int k = 0; k < listed; ++k) {
        const GfxSeparationColorSpace *spot = spotSeparations[static_cast<size_t>(k)].get();
        if (!spot || *spot->getName() != colorant) {
            continue;
        }
        // A channel has one tint transform, so sharing it between two different ones would show
        // one of the spaces in the wrong colour.
        if (tint && spot->getFunc()->resultsDiffer(*tint)) {
            error(errSyntaxWarning, -1, "Different functions found for '{0:r}', convert immediately", &colorant);
            return -1;
        }
        return gfxProcessChannels + k;
    }
    const int s = static_cast<int>(spotSeparations.size());
    if (s >= maxSpots) {
        error(errSyntaxWarning, -1, "Too many ({0:ulld}) spots, convert '{1:r}' immediately",
              static_cast<unsigned long long>(maxSpotChannels), &colorant);
        return -1;
    }
    if (nComps == 1) {
        spotSeparations.push_back(std::make_unique<GfxSeparationColorSpace>(std::make_unique<GooString>(colorant),
                                                                            alt->copy(), func->copy()));
    } else if (colorantSpace) {
        spotSeparations.push_back(colorantSpace->copyAsOwnType());
    } else {
        error(errSyntaxWarning, -1, "DeviceN has no suitable colorant");
        return -1;
    }
    // s is the size before the append, hence the new entry's index: the third spot in the list
    // gets channel 4 + 2 = 6.
    return gfxProcessChannels + s;
}

void GfxDeviceNColorSpace::createMapping(GfxSpotSeparationList *spotSeparations, int maxSpotChannels)
{
    if (nonMarking || !spotSeparations) {
        return;
    }
    // Channels beyond the device colour's 32 entries cannot be painted, nor named in a 32-bit mask.
    const int maxSpots = std::clamp(maxSpotChannels, 0, gfxMaxSpotChannels);
    std::vector<int> mapping(static_cast<size_t>(nComps));
    unsigned int mask = 0;
    for (int i = 0; i < nComps; ++i) {
        const std::string &colorant = names[static_cast<size_t>(i)];
        int channel = colorant == "None" ? -1 : processChannelOf(colorant);
        // Here -1 means either None or not a process colorant, so the name is tested again to keep
        // None out of the spot list.
        if (channel < 0 && colorant != "None") {
            channel = mapSpot(i, *spotSeparations, maxSpots, maxSpotChannels);
            if (channel < 0) {
                // One colorant without a channel sends the whole colour through CMYK, so the mask
                // can no longer be narrowed. Spots already appended for earlier colorants stay in
                // the list.
                channelMapping.clear();
                overprintMask = gfxAllChannelsMask;
                return;
            }
        }
        mapping[static_cast<size_t>(i)] = channel;
        if (channel >= 0) {
            // The clamp on the spot count keeps the channel below 32, as this shift requires.
            mask |= 1u << channel;
        }
    }
    channelMapping = std::move(mapping);
    overprintMask = mask;
}
