/*
 * Converts colours described by an embedded ICC profile to gray, RGB, CMYK and DeviceN through
 * lcms2. parse returns a copy of a space cached by the device or has parseStream build one: it
 * settles N and the alternate space first, then opens the profile, then makes the transforms,
 * since each step relies on the one before. From then on the pixel type a transform delivers
 * decides the route of a conversion. Single colours pass through singleInput, the result cache and
 * transformSingle; rows pass through convertRow, which picks between the row transform followed by
 * a device space's converter and the alternate space.
 */
#include "graphics/GfxICCBasedColorSpace.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include <lcms2.h>

#include "base/Error.h"
#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxResourceServices.h"
#include "graphics/GfxState.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

// The profile is read in steps of this size; most profiles fit in one.
constexpr int profileReadStep = 65536;

// A device space for an ICCBased space whose Alternate is missing or unusable; null for other counts.
std::unique_ptr<GfxColorSpace> deviceSpaceFor(int nComps)
{
    // Two components have no device space, so a profile with N = 2 depends on a usable Alternate;
    // without one parseStream gives up on the space.
    switch (nComps) {
    case 1:
        return std::make_unique<GfxDeviceGrayColorSpace>();
    case 3:
        return std::make_unique<GfxDeviceRGBColorSpace>();
    case 4:
        return std::make_unique<GfxDeviceCMYKColorSpace>();
    default:
        return nullptr;
    }
}

// Components outside 0..1 (operands are not checked) give the nearest byte.
unsigned char compToInputByte(GfxColorComp c)
{
    return compToByte(clampComp(c));
}

// A cube result in 0..1 as the byte of the cache value: the product with 255, truncated.
uint32_t cubeByte(double v)
{
    // Truncation means 0.999 becomes 254.745 and then 254, and only 1.0 or more reaches 255. The
    // clamp keeps the result within eight bits, so that getRGB can shift and combine three of them
    // without one spilling into the next.
    return static_cast<uint32_t>(std::clamp(saturatingCast<int>(v * 255), 0, 255));
}

// Wraps an RGB result as the input of rgbSpace(), for getGray and getCMYK. Only the first three
// components are set, which is what a three-component space reads.
GfxColor colorOfRGB(const GfxRGB &rgb)
{
    GfxColor color;
    color.c[0] = rgb.r;
    color.c[1] = rgb.g;
    color.c[2] = rgb.b;
    return color;
}

// Gray (0.3, 0.59, 0.11 weights) and CMYK (undercolour removal) of an RGB result are DeviceRGB's of it.
const GfxDeviceRGBColorSpace &rgbSpace()
{
    // One object serves every ICCBased space. It is const, so only the const single-colour
    // conversions can use it; convertRow makes its own DeviceRGB space because the row converters
    // are not const.
    static const GfxDeviceRGBColorSpace space;
    return space;
}

std::optional<GfxICCSpaceKey> cacheKeyFor(const Array &arr, Ref ref, const GfxState *state)
{
    // A profile stream without a reference, or an array without a document table, has no identity
    // to compare later, so such a space is parsed anew each time and never enters the device's
    // cache.
    if (ref == Ref::INVALID() || !arr.getXRef()) {
        return std::nullopt;
    }
    // The display profile is taken as the state has it, null included; the sRGB fallback is
    // applied later, in buildTransforms.
    return GfxICCSpaceKey{arr.getXRef()->getInstanceId(), ref,
                          state ? state->getDisplayProfile() : GfxLCMSProfilePtr()};
}

int intentOf(const GfxState *state)
{
    // parse compares this value with the intent of a cached space and buildTransforms builds with
    // it, so both must take it from here or cached spaces would stop matching.
    return state ? state->getCmsRenderingIntent() : INTENT_RELATIVE_COLORIMETRIC;
}

cmsUInt32Number byteFormat(int pixelType, int channels)
{
    // Describes interleaved samples of one byte each: byteFormat(PT_RGB, 3) is the same value as
    // TYPE_RGB_8.
    return COLORSPACE_SH(static_cast<cmsUInt32Number>(pixelType)) |
           CHANNELS_SH(static_cast<cmsUInt32Number>(channels)) | BYTES_SH(1);
}

// A transform from the profile to the display, or empty after a message.
std::shared_ptr<GfxColorTransform> makeTransform(const GfxLCMSProfilePtr &profile, cmsUInt32Number inFormat,
                                                 const GfxLCMSProfilePtr &display, cmsUInt32Number outFormat,
                                                 int intent, int inType, int displayType)
{
    // Without the sRGB profile lcms2 would be handed a null display: count it as a transform it refused.
    cmsHTRANSFORM t = nullptr;
    if (display) {
        t = cmsCreateTransform(profile.get(), inFormat, display.get(), outFormat, static_cast<cmsUInt32Number>(intent),
                               gfxColorTransformFlags);
    }
    if (!t) {
        error(errSyntaxWarning, -1, "Can't create transform");
        return nullptr;
    }
    // The intent and both pixel types are kept beside the handle because later steps read them
    // back: parse the intent, singleInput the input type to recognise Lab, and the conversions the
    // display type to choose their route.
    return std::make_shared<GfxColorTransform>(t, intent, static_cast<unsigned int>(inType),
                                               static_cast<unsigned int>(displayType));
}

} // namespace

//------------------------------------------------------------------------
// Result cache
//------------------------------------------------------------------------

bool GfxICCBasedColorSpace::ResultCache::lookup(uint32_t key, uint32_t *value) const
{
    // Key 0 is an ordinary colour, all input bytes 0, but a zero slot means a free one, so it
    // cannot live in the table. *value is written here even on a miss; callers must go by the
    // return value.
    if (key == 0) {
        *value = zeroKeyValue;
        return hasZeroKey;
    }
    // Before the first insertion slotBits is 0 and slotOf would shift a 32-bit number by 32, which
    // is undefined, so the empty table has to be answered first.
    if (slots.empty()) {
        return false;
    }
    // The table size is a power of two, so the mask wraps the probe from the last slot to the
    // first. The loop needs no counter: insert leaves at least a quarter of the slots free, and a
    // free slot ends the search.
    const size_t mask = slots.size() - 1;
    for (size_t i = slotOf(key);; i = (i + 1) & mask) {
        const uint64_t slot = slots[i];
        if (slot == 0) {
            return false;
        }
        if (static_cast<uint32_t>(slot >> 32) == key) {
            *value = static_cast<uint32_t>(slot);
            return true;
        }
    }
}

// The key must not be present yet, which holds because callers insert only after a failed lookup.
// A second entry for a key would take up a slot and never be found, since the probe stops at the
// first.
void GfxICCBasedColorSpace::ResultCache::insert(uint32_t key, uint32_t value)
{
    // Once full, the table keeps what it has and replaces nothing; the colour is simply
    // transformed again at its next use.
    if (count >= maxCachedResults) {
        return;
    }
    // Counted before the load test, so that the test already includes the new entry. With 64 slots
    // the 49th entry gives 196 > 192 and doubles the table; the full 2049 entries end up in 4096
    // slots. On an empty table the test always holds, so slots exist before slotOf is called.
    ++count;
    if (key == 0) {
        hasZeroKey = true;
        zeroKeyValue = value;
        return;
    }
    // At most three quarters full, so that a probe ends soon at a free slot.
    if (4 * count > 3 * slots.size()) {
        grow();
    }
    const size_t mask = slots.size() - 1;
    size_t i = slotOf(key);
    while (slots[i] != 0) {
        i = (i + 1) & mask;
    }
    // The value is below 2^32 and the key is not 0 here, so the combined slot can never be
    // mistaken for a free one.
    slots[i] = (static_cast<uint64_t>(key) << 32) | value;
}

void GfxICCBasedColorSpace::ResultCache::grow()
{
    std::vector<uint64_t> old = std::move(slots);
    // Starts at 64 slots and doubles from there. slotBits has to change before the entries are
    // moved, because slotOf takes that many top bits of the hash.
    slotBits = old.empty() ? 6 : slotBits + 1;
    slots.assign(size_t{1} << slotBits, 0);
    const size_t mask = slots.size() - 1;
    // Every entry is placed again rather than copied across, since one more hash bit now takes
    // part in its position. Keys are distinct already, so looking for a free slot is enough.
    for (uint64_t slot : old) {
        if (slot != 0) {
            size_t i = slotOf(static_cast<uint32_t>(slot >> 32));
            while (slots[i] != 0) {
                i = (i + 1) & mask;
            }
            slots[i] = slot;
        }
    }
}

//------------------------------------------------------------------------
// Construction and parsing
//------------------------------------------------------------------------

GfxICCBasedColorSpace::GfxICCBasedColorSpace(int nCompsA, std::unique_ptr<GfxColorSpace> &&altA,
                                             const Ref *iccProfileStreamA)
    : nComps(std::clamp(nCompsA, 0, 4)), alt(std::move(altA)),
      iccProfileStream(iccProfileStreamA ? *iccProfileStreamA : Ref::INVALID())
{
}

// Defined here because the header only declares GfxDeviceCMYKColorSpace, and the unique_ptr to it
// needs the complete type to delete it.
GfxICCBasedColorSpace::~GfxICCBasedColorSpace() = default;

std::unique_ptr<GfxICCBasedColorSpace> GfxICCBasedColorSpace::parse(const Array &arr, GfxOutputServices *out,
                                                                    GfxState *state, int recursion)
{
    if (arr.getLength() < 2) {
        error(errSyntaxError, -1, "Bad ICCBased color space");
        return nullptr;
    }
    // The entry is looked at unresolved, as the reference itself identifies the profile in the
    // cache. The stream is fetched only after the lookup, so a hit reads no profile data.
    const Object &streamEntry = arr.getNF(1);
    const Ref ref = streamEntry.isRefObject() ? streamEntry.getRefValue() : Ref::INVALID();
    GfxICCSpaceCache *cache = out ? out->getIccColorSpaceCache() : nullptr;
    const std::optional<GfxICCSpaceKey> key = cache ? cacheKeyFor(arr, ref, state) : std::nullopt;
    if (key) {
        if (const GfxICCBasedColorSpace *cached = cache->lookup(*key)) {
            // A space whose transform could not be made counts as perceptual, so it is reused only
            // under that intent; under another one it is parsed again and put back under the same
            // key.
            const int cachedIntent = cached->transform ? cached->transform->getIntent() : INTENT_PERCEPTUAL;
            if (cachedIntent == intentOf(state)) {
                // The caller gets a copy, never the cached object, so it may outlive the entry.
                // The copy shares the opened profile and transforms, which are the expensive part.
                return cached->copyAsOwnType();
            }
        }
    }
    const Object streamObj = arr.get(1);
    if (!streamObj.isStream()) {
        error(errSyntaxWarning, -1, "Bad ICCBased color space (stream)");
        return nullptr;
    }
    std::unique_ptr<GfxICCBasedColorSpace> cs = parseStream(streamObj, out, state, recursion, ref);
    if (cs && key) {
        // The cache also stores a copy, so the caller owns the returned space alone. Spaces whose
        // profile failed to open are stored as well.
        cache->put(*key, cs->copyAsOwnType());
    }
    return cs;
}

std::unique_ptr<GfxICCBasedColorSpace> GfxICCBasedColorSpace::parseStream(const Object &streamObj,
                                                                          GfxOutputServices *out, GfxState *state,
                                                                          int recursion, Ref ref)
{
    const Dict *dict = streamObj.streamGetDict();
    const Object nObj = dict->lookup("N");
    if (!nObj.isInt()) {
        error(errSyntaxWarning, -1, "Bad ICCBased color space (N)");
        return nullptr;
    }
    int n = nObj.getInt();
    // Four is the most that SingleInput, its 32-bit key and the Range arrays can hold. An N of 5
    // is reported and continues as 4, so that without an Alternate the space becomes DeviceCMYK
    // with a profile.
    if (n > 4) {
        error(errSyntaxError, -1, "ICCBased color space with too many ({0:d} > 4) components", n);
        n = 4;
    }
    Object altObj = dict->lookup("Alternate");
    std::unique_ptr<GfxColorSpace> altA;
    if (!altObj.isNullObject() && !altObj.isNone()) {
        altA = GfxColorSpace::parse(nullptr, &altObj, out, state, recursion + 1);
    }
    // An Alternate that is present but fails to parse is treated like a missing one, so a bad
    // Alternate alone does not lose the space.
    if (!altA) {
        altA = deviceSpaceFor(n);
        if (!altA) {
            error(errSyntaxWarning, -1, "Bad ICCBased color space - invalid N");
            return nullptr;
        }
    }
    // Whenever a transform is missing, the alternate receives the same components and rows as this
    // space, so the counts must agree: N 3 with a DeviceCMYK alternate would make it read a fourth
    // component that is not there. This also turns down an N of 0 or less that came with an
    // Alternate.
    if (n != altA->getComponentCount()) {
        error(errSyntaxWarning, -1, "Bad ICCBased color space - N doesn't match alt color space");
        return nullptr;
    }
    // The constructor copies the reference, so passing the address of a parameter is fine, and
    // Ref::INVALID() passes through unchanged for a direct stream.
    auto cs = std::make_unique<GfxICCBasedColorSpace>(n, std::move(altA), &ref);
    cs->readRange(dict->lookup("Range"));
    cs->openProfile(streamObj.getStream());
    // From here on a failure costs only accuracy, not the space: with no profile both transforms
    // stay empty and each conversion ends at the alternate.
    if (cs->profile) {
        cs->buildTransforms(state);
    } else {
        error(errSyntaxWarning, -1, "read ICCBased color space profile error");
    }
    return cs;
}

void GfxICCBasedColorSpace::readRange(const Object &rangeObj)
{
    // A Range of the wrong length is ignored as a whole, leaving 0..1 for every component; three
    // components need exactly six numbers.
    if (nComps < 1 || !rangeObj.isArray() || rangeObj.arrayGetLength() != 2 * nComps) {
        return;
    }
    for (int i = 0; i < nComps; ++i) {
        const Object lo = rangeObj.getArrayItem(2 * i);
        const Object hi = rangeObj.getArrayItem(2 * i + 1);
        // Within an array of the right length, a bound that is not a number falls back on its own,
        // the lower to 0 and the upper to 1.
        rangeMin[i] = lo.isNum() ? lo.getNumber() : 0;
        rangeMax[i] = hi.isNum() ? hi.getNumber() : 1;
    }
}

void GfxICCBasedColorSpace::openProfile(Stream *str)
{
    const std::vector<unsigned char> data = str->toUnsignedChars(profileReadStep, profileReadStep);
    str->close();
    if (data.empty()) {
        return;
    }
    // Installed before the first lcms2 call on the data, so that complaints about a damaged
    // profile already reach the handler.
    installLcmsErrorHandler();
    // lcms2 copies the block when it opens a profile from memory for reading, so the buffer may be
    // freed on return.
    profile = make_GfxLCMSProfilePtr(cmsOpenProfileFromMem(data.data(), static_cast<cmsUInt32Number>(data.size())));
}

void GfxICCBasedColorSpace::buildTransforms(GfxState *state)
{
    if (!profile) {
        return;
    }
    // May still be null when there is no sRGB profile either. The RGB defaults below then hold,
    // makeTransform fails for both transforms, and conversions use the alternate.
    const GfxLCMSProfilePtr display =
        state && state->getDisplayProfile() ? state->getDisplayProfile() : GfxState::sRGBProfile();
    const int intent = intentOf(state);
    const int inType = lcmsPixelTypeOf(cmsGetColorSpace(profile.get()));
    int displayType = PT_RGB;
    int displayChannels = 3;
    if (display) {
        const cmsUInt32Number displaySignature = cmsGetColorSpace(display.get());
        displayType = lcmsPixelTypeOf(displaySignature);
        displayChannels = lcmsChannelCountOf(displaySignature);
    }
    // The input side has nComps bytes per pixel, matching what singleInput fills. The input type
    // goes along because singleInput needs it to spot a Lab profile.
    transform = makeTransform(profile, byteFormat(inType, nComps), display, byteFormat(displayType, displayChannels),
                              intent, inType, displayType);
    // convertRow can carry on only from RGB or CMYK bytes. A space first built for a gray display
    // therefore has no row transform, and its rows go to the alternate.
    if (displayType == PT_RGB || displayType == PT_CMYK) {
        // Rows carry no colour-space tag on the input side, so that lcms2 takes the samples as they are.
        lineTransform = makeTransform(profile, byteFormat(PT_ANY, nComps), display,
                                      displayType == PT_RGB ? TYPE_RGB_8 : TYPE_CMYK_8, intent, inType, displayType);
    }
}

std::unique_ptr<GfxColorSpace> GfxICCBasedColorSpace::copy() const
{
    return copyAsOwnType();
}

std::unique_ptr<GfxICCBasedColorSpace> GfxICCBasedColorSpace::copyAsOwnType() const
{
    // Besides the result cache, the row buffer and the CMYK row converter start out empty too;
    // they are working storage that conversions write to, so each copy needs its own.
    auto cs = std::make_unique<GfxICCBasedColorSpace>(nComps, alt->copy(), &iccProfileStream);
    std::copy(std::begin(rangeMin), std::end(rangeMin), cs->rangeMin);
    std::copy(std::begin(rangeMax), std::end(rangeMax), cs->rangeMax);
    cs->profile = profile;
    cs->transform = transform;
    cs->lineTransform = lineTransform;
    return cs;
}

const char *GfxICCBasedColorSpace::getPostScriptCSA()
{
    if (psCSA) {
        return psCSA.get();
    }
    if (!profile) {
        error(errSyntaxWarning, -1, "profile is nullptr");
        return nullptr;
    }
    // Falls back to 0, which is INTENT_PERCEPTUAL, when the profile opened but no transform could
    // be made from it.
    const cmsUInt32Number intent = transform ? static_cast<cmsUInt32Number>(transform->getIntent()) : 0;
    const cmsContext context = cmsGetProfileContextID(profile.get());
    // With a null buffer lcms2 only reports the size it needs; the second call writes the text. A
    // size of 0 allocates nothing and ends in the warning below.
    const cmsUInt32Number size = cmsGetPostScriptCSA(context, profile.get(), intent, 0, nullptr, 0);
    // A profile whose text cannot be held is treated as one that gives none, rather than ending the process.
    std::unique_ptr<char[]> text(size ? new (std::nothrow) char[static_cast<size_t>(size) + 1] : nullptr);
    if (!text) {
        error(errSyntaxWarning, -1, "PostScript CSA is nullptr");
        return nullptr;
    }
    const cmsUInt32Number written = cmsGetPostScriptCSA(context, profile.get(), intent, 0, text.get(), size);
    // The text comes without a terminator, hence the extra byte in the allocation. The smaller of
    // the two counts keeps the index inside it: for a size of 300 there are 301 bytes, and the
    // last index possible is 300.
    text[std::min(written, size)] = '\0';
    psCSA = std::move(text);
    return psCSA.get();
}

void GfxICCBasedColorSpace::getDefaultColor(GfxColor *color) const
{
    for (int i = 0; i < nComps; ++i) {
        // A Range of 0.2..1 gives 0.2, -5..-1 gives -1, and -128..127 gives 0. Components from
        // nComps on are not written.
        color->c[i] = rangeMin[i] > 0 ? doubleToComp(rangeMin[i]) : rangeMax[i] < 0 ? doubleToComp(rangeMax[i]) : 0;
    }
}

void GfxICCBasedColorSpace::getDefaultRanges(double *decodeLow, double *decodeRange, int maxImgPixel) const
{
    alt->getDefaultRanges(decodeLow, decodeRange, maxImgPixel);
}

//------------------------------------------------------------------------
// Single colours
//------------------------------------------------------------------------

GfxICCBasedColorSpace::SingleInput GfxICCBasedColorSpace::singleInput(const GfxColor *color) const
{
    SingleInput in = {};
    // Needs the single transform, so callers test it first. Lab operands arrive in their natural
    // units and must be scaled to 0..1 before they can become bytes: L* 50 gives 0.5, and a* 0
    // gives 128/255. Without this, nearly every L* would clamp to white.
    if (nComps == 3 && transform->getInputPixelType() == PT_Lab) {
        // The 8-bit ICC encoding of L*a*b*: L* 0..100 over 0..255, a* and b* offset by 128.
        in.bytes[0] = compToInputByte(doubleToComp(compToDouble(color->c[0]) / 100));
        in.bytes[1] = compToInputByte(doubleToComp((compToDouble(color->c[1]) + 128) / 255));
        in.bytes[2] = compToInputByte(doubleToComp((compToDouble(color->c[2]) + 128) / 255));
    } else {
        for (int i = 0; i < nComps; ++i) {
            in.bytes[i] = compToInputByte(color->c[i]);
        }
    }
    // The bytes 255, 128, 0 give the key 0xFF8000. The component count is not part of the key, as
    // it is fixed for a space and each space has its own cache. Colours that differ by less than a
    // byte step share one key and so one result.
    for (int i = 0; i < nComps; ++i) {
        in.key = (in.key << 8) | in.bytes[i];
    }
    return in;
}

GfxICCBasedColorSpace::SingleOutput GfxICCBasedColorSpace::transformSingle(const SingleInput &in) const
{
    SingleOutput out;
    // Converts exactly one pixel; bytes past the display's channel count stay 0.
    cmsDoTransform(transform->getTransform(), in.bytes, out.bytes, 1);
    return out;
}

void GfxICCBasedColorSpace::getGray(const GfxColor *color, GfxGray *gray) const
{
    // Unless the display is gray, the result is derived from getRGB, which itself falls back to
    // the alternate when there is no transform, so gray agrees with the RGB shown for the same
    // colour.
    if (!transform || transform->getTransformPixelType() != PT_GRAY) {
        GfxRGB rgb;
        getRGB(color, &rgb);
        const GfxColor rgbColor = colorOfRGB(rgb);
        rgbSpace().getGray(&rgbColor, gray);
        return;
    }
    const SingleInput in = singleInput(color);
    uint32_t value;
    if (!cmsCache.lookup(in.key, &value)) {
        // Under a gray display getRGB and getCMYK go to the alternate and leave the cache alone,
        // so its values there are single gray bytes.
        value = transformSingle(in).bytes[0];
        cmsCache.insert(in.key, value);
    }
    *gray = byteToComp(static_cast<unsigned char>(value));
}

void GfxICCBasedColorSpace::getRGB(const GfxColor *color, GfxRGB *rgb) const
{
    // -1 stands for a missing transform and equals no pixel type, so one test sends both that case
    // and displays of other models to the alternate.
    const int type = transform ? transform->getTransformPixelType() : -1;
    if (type != PT_RGB && type != PT_CMYK) {
        alt->getRGB(color, rgb);
        return;
    }
    const SingleInput in = singleInput(color);
    uint32_t value;
    if (cmsCache.lookup(in.key, &value)) {
        rgb->r = byteToComp(static_cast<unsigned char>(value >> 16));
        rgb->g = byteToComp(static_cast<unsigned char>(value >> 8));
        rgb->b = byteToComp(static_cast<unsigned char>(value));
        return;
    }
    const SingleOutput out = transformSingle(in);
    if (type == PT_RGB) {
        rgb->r = byteToComp(out.bytes[0]);
        rgb->g = byteToComp(out.bytes[1]);
        rgb->b = byteToComp(out.bytes[2]);
        // Packed as red, green, blue from the top: 255, 128, 0 is kept as 0xFF8000, the order in
        // which the hit above takes it apart.
        cmsCache.insert(in.key, (uint32_t{out.bytes[0]} << 16) | (uint32_t{out.bytes[1]} << 8) | out.bytes[2]);
        return;
    }
    double r, g, b;
    // The cube takes ink amounts in 0..1, hence the division by 255.
    gfxCMYKCubeToRGB(out.bytes[0] / 255.0, out.bytes[1] / 255.0, out.bytes[2] / 255.0, out.bytes[3] / 255.0, &r, &g,
                     &b);
    rgb->r = clampComp(doubleToComp(r));
    rgb->g = clampComp(doubleToComp(g));
    rgb->b = clampComp(doubleToComp(b));
    cmsCache.insert(in.key, (cubeByte(r) << 16) | (cubeByte(g) << 8) | cubeByte(b));
}

void GfxICCBasedColorSpace::getCMYK(const GfxColor *color, GfxCMYK *cmyk) const
{
    const int type = transform ? transform->getTransformPixelType() : -1;
    // A three-component colour on an RGB display is matched to the display first and separated
    // afterwards, so its CMYK belongs to the colour getRGB gives.
    if (type == PT_RGB && nComps != 4) {
        GfxRGB rgb;
        getRGB(color, &rgb);
        const GfxColor rgbColor = colorOfRGB(rgb);
        rgbSpace().getCMYK(&rgbColor, cmyk);
        return;
    }
    if (type != PT_CMYK) {
        // A four-component space on an RGB display keeps its own CMYK values, as its alternate gives them.
        alt->getCMYK(color, cmyk);
        return;
    }
    const SingleInput in = singleInput(color);
    uint32_t value;
    if (!cmsCache.lookup(in.key, &value)) {
        const SingleOutput out = transformSingle(in);
        value = (uint32_t{out.bytes[0]} << 24) | (uint32_t{out.bytes[1]} << 16) | (uint32_t{out.bytes[2]} << 8) |
                out.bytes[3];
        cmsCache.insert(in.key, value);
    }
    cmyk->c = byteToComp(static_cast<unsigned char>(value >> 24));
    cmyk->m = byteToComp(static_cast<unsigned char>(value >> 16));
    cmyk->y = byteToComp(static_cast<unsigned char>(value >> 8));
    cmyk->k = byteToComp(static_cast<unsigned char>(value));
}

void GfxICCBasedColorSpace::getDeviceN(const GfxColor *color, GfxColor *deviceN) const
{
    getDeviceNThroughCMYK(color, deviceN);
}

//------------------------------------------------------------------------
// Rows
//------------------------------------------------------------------------

int GfxICCBasedColorSpace::lineType() const
{
    // Like the type in getRGB, -1 means there is no transform and matches no display model.
    return lineTransform ? lineTransform->getTransformPixelType() : -1;
}

// Needs a row transform and a positive length, both checked by convertRow. bytesPerPixel must
// match the transform's output format, 3 for RGB and 4 for CMYK, or lcms2 would write past the
// buffer.
const unsigned char *GfxICCBasedColorSpace::transformRow(const unsigned char *in, int length, size_t bytesPerPixel)
{
    // Widened before multiplying: 600 million CMYK pixels come to 2.4 billion bytes, more than an
    // int holds.
    const size_t bytes = static_cast<size_t>(length) * bytesPerPixel;
    // The buffer only grows, so an image allocates for its first or widest row and not for each
    // one.
    if (rowBuffer.size() < bytes) {
        rowBuffer.resize(bytes);
    }
    cmsDoTransform(lineTransform->getTransform(), in, rowBuffer.data(), static_cast<cmsUInt32Number>(length));
    return rowBuffer.data();
}

GfxDeviceCMYKColorSpace &GfxICCBasedColorSpace::cmykRows()
{
    if (!cmykRowConverter) {
        cmykRowConverter = std::make_unique<GfxDeviceCMYKColorSpace>();
    }
    return *cmykRowConverter;
}

// `row` names a virtual member of GfxColorSpace, so calling it through the pointer reaches the
// override of whichever object is used. The flags say which display models the caller accepts as
// an intermediate step; a model it excludes sends the untouched input row, nComps bytes per pixel,
// to the alternate.
template <typename Out>
void GfxICCBasedColorSpace::convertRow(RowConverter<Out> row, const unsigned char *in, Out *out, int length,
                                       bool throughRGB, bool throughCMYK)
{
    // Also keeps a negative length from turning into a huge unsigned pixel count in transformRow.
    if (length <= 0) {
        return;
    }
    const int type = lineType();
    if (type == PT_RGB && throughRGB) {
        GfxDeviceRGBColorSpace rgb;
        (rgb.*row)(transformRow(in, length, 3), out, length);
    } else if (type == PT_CMYK && throughCMYK) {
        (cmykRows().*row)(transformRow(in, length, 4), out, length);
    } else {
        (alt.get()->*row)(in, out, length);
    }
}

// Through a CMYK display all three RGB forms go through DeviceCMYK's ink cube, so that they agree with one
// another and with getRGB.
void GfxICCBasedColorSpace::getRGBLine(const unsigned char *in, unsigned int *out, int length)
{
    // The explicit template argument selects the overload that writes one unsigned int per pixel;
    // the two below select the byte forms.
    convertRow<unsigned int>(&GfxColorSpace::getRGBLine, in, out, length, true, true);
}

void GfxICCBasedColorSpace::getRGBLine(const unsigned char *in, unsigned char *out, int length)
{
    // The transform already delivers the bytes wanted, so it writes straight into `out`, three per
    // pixel, without the row buffer. The length is tested before the cast to unsigned; an empty or
    // negative one falls through to convertRow, which returns.
    if (length > 0 && lineType() == PT_RGB) {
        cmsDoTransform(lineTransform->getTransform(), in, out, static_cast<cmsUInt32Number>(length));
        return;
    }
    convertRow<unsigned char>(&GfxColorSpace::getRGBLine, in, out, length, true, true);
}

void GfxICCBasedColorSpace::getRGBXLine(const unsigned char *in, unsigned char *out, int length)
{
    convertRow<unsigned char>(&GfxColorSpace::getRGBXLine, in, out, length, true, true);
}

// CMYK rows of an RGB display take DeviceRGB's undercolour removal, which on bytes equals that of getCMYK on
// components. A four-component space there keeps its own CMYK values, as getCMYK does.
void GfxICCBasedColorSpace::getCMYKLine(const unsigned char *in, unsigned char *out, int length)
{
    // On a CMYK display the four output bytes per pixel are the result itself, which is why
    // convertRow is told below not to go through CMYK.
    if (length > 0 && lineType() == PT_CMYK) {
        cmsDoTransform(lineTransform->getTransform(), in, out, static_cast<cmsUInt32Number>(length));
        return;
    }
    convertRow<unsigned char>(&GfxColorSpace::getCMYKLine, in, out, length, nComps != 4, false);
}

void GfxICCBasedColorSpace::getDeviceNLine(const unsigned char *in, unsigned char *out, int length)
{
    // A CMYK display's rows go on through DeviceCMYK's converter. A four-component space on an RGB
    // display uses the alternate, so its inks do not make a detour through RGB.
    convertRow<unsigned char>(&GfxColorSpace::getDeviceNLine, in, out, length, nComps != 4, true);
}

bool GfxICCBasedColorSpace::useGetRGBLine() const
{
    // A row transform exists only for RGB and CMYK displays, and the RGB forms accept both, so its
    // presence alone is enough.
    return lineTransform || alt->useGetRGBLine();
}

// True only where the converter can deliver: a four-component space on an RGB display hands its CMYK rows to
// the alternate, which may have no such rows.
bool GfxICCBasedColorSpace::useGetCMYKLine() const
{
    const int type = lineType();
    return type == PT_CMYK || (type == PT_RGB && nComps != 4) || alt->useGetCMYKLine();
}

// Follows the flags getDeviceNLine passes to convertRow; a change to one needs the same change to
// the other, or callers would be promised rows by the wrong route.
bool GfxICCBasedColorSpace::useGetDeviceNLine() const
{
    const int type = lineType();
    return type == PT_CMYK || (type == PT_RGB && nComps != 4) || alt->useGetDeviceNLine();
}
