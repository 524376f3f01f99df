/*
 * Wraps Little CMS handles in shared ownership and builds the XYZ-to-display transforms from them.
 * The colour-space signature of a display profile is looked up in one table, which gives the byte
 * format of the output side. The set's constructor then asks lcms2 for one transform per rendering
 * intent, from the process-wide XYZ profile to the display. The error handler is installed before
 * these profiles and transforms are created, so that diagnostics raised on the way reach it. A
 * failure in lcms2 shows as an empty pointer, which callers have to test for.
 */
#include "graphics/GfxColorManagement.h"

#include "base/Error.h"

//------------------------------------------------------------------------
// Profiles and the error handler
//------------------------------------------------------------------------

void lcmsProfileDeleter(void *profile)
{
    cmsCloseProfile(profile);
}

GfxLCMSProfilePtr make_GfxLCMSProfilePtr(void *profile)
{
    // A shared_ptr built from a null pointer and a deleter still counts as an owner and would run
    // that deleter on null in the end, so null gets a pointer without a deleter.
    if (!profile) {
        return GfxLCMSProfilePtr();
    }
    return GfxLCMSProfilePtr(profile, lcmsProfileDeleter);
}

void lcmsErrorHandler(cmsContext /*context*/, cmsUInt32Number /*errorCode*/, const char *text)
{
    // The text goes in as a value, never as the format: lcms2 quotes file data in some messages.
    error(errSyntaxWarning, -1, "{0:s}", text ? text : "");
}

void installLcmsErrorHandler()
{
    // The lambda is the initialiser of a function-local static: C++ runs it once and makes other
    // threads arriving meanwhile wait, so no caller goes on before the handler is set.
    static const bool installed = [] {
        cmsSetLogErrorHandler(lcmsErrorHandler);
        return true;
    }();
    (void)installed;
}

GfxLCMSProfilePtr gfxSRGBProfile()
{
    installLcmsErrorHandler();
    // The static holds one reference of its own, so the profile stays open when callers drop
    // theirs.
    static const GfxLCMSProfilePtr profile = make_GfxLCMSProfilePtr(cmsCreate_sRGBProfile());
    return profile;
}

GfxLCMSProfilePtr gfxXYZProfile()
{
    installLcmsErrorHandler();
    static const GfxLCMSProfilePtr profile = make_GfxLCMSProfilePtr(cmsCreateXYZProfile());
    return profile;
}

//------------------------------------------------------------------------
// Signatures and intents
//------------------------------------------------------------------------

namespace {

struct SignatureFormat
{
    cmsUInt32Number signature;
    int pixelType;
    int channels;
};

// Multi-colorant signatures have no pixel type of their own here: they are treated as RGB with their number
// of channels. 1CLR and 3CLR are deliberately absent and fall to the default below.
constexpr SignatureFormat signatureFormats[] = {
    {cmsSigGrayData, PT_GRAY, 1},    {cmsSigRgbData, PT_RGB, 3},      {cmsSigCmyData, PT_CMY, 3},
    {cmsSigCmykData, PT_CMYK, 4},    {cmsSigYCbCrData, PT_YCbCr, 3},  {cmsSigLuvData, PT_YUV, 3},
    {cmsSigXYZData, PT_XYZ, 3},      {cmsSigLabData, PT_Lab, 3},      {cmsSigHsvData, PT_HSV, 3},
    {cmsSigHlsData, PT_HLS, 3},      {cmsSigYxyData, PT_Yxy, 3},      {cmsSig2colorData, PT_RGB, 2},
    {cmsSig4colorData, PT_RGB, 4},   {cmsSig5colorData, PT_RGB, 5},   {cmsSig6colorData, PT_RGB, 6},
    {cmsSig7colorData, PT_RGB, 7},   {cmsSig8colorData, PT_RGB, 8},   {cmsSig9colorData, PT_RGB, 9},
    {cmsSig10colorData, PT_RGB, 10}, {cmsSig11colorData, PT_RGB, 11}, {cmsSig12colorData, PT_RGB, 12},
    {cmsSig13colorData, PT_RGB, 13}, {cmsSig14colorData, PT_RGB, 14}, {cmsSig15colorData, PT_RGB, 15},
};

constexpr SignatureFormat defaultFormat = {cmsSigRgbData, PT_RGB, 3};

// Finds the row by a linear search. The result refers to a constant with static storage, so
// callers may keep the reference.
const SignatureFormat &formatOf(cmsUInt32Number signature)
{
    for (const SignatureFormat &f : signatureFormats) {
        if (f.signature == signature) {
            return f;
        }
    }
    return defaultFormat;
}

} // namespace

int lcmsPixelTypeOf(cmsUInt32Number signature)
{
    return formatOf(signature).pixelType;
}

int lcmsChannelCountOf(cmsUInt32Number signature)
{
    return formatOf(signature).channels;
}

// Packs type, channel count and one byte per channel into lcms2's format word. A CMYK signature
// gives PT_CMYK with 4 channels, so 4 bytes a pixel; a six-colorant one gives PT_RGB with 6
// channels, so 6 bytes. The pixel type alone therefore does not tell how large an output buffer
// must be.
cmsUInt32Number lcmsBytePixelFormatOf(cmsUInt32Number signature)
{
    const SignatureFormat &f = formatOf(signature);
    return COLORSPACE_SH(static_cast<cmsUInt32Number>(f.pixelType)) |
           CHANNELS_SH(static_cast<cmsUInt32Number>(f.channels)) | BYTES_SH(1);
}

int gfxCmsIntentOfName(std::string_view name)
{
    if (name == "AbsoluteColorimetric") {
        return INTENT_ABSOLUTE_COLORIMETRIC;
    }
    if (name == "Saturation") {
        return INTENT_SATURATION;
    }
    if (name == "Perceptual") {
        return INTENT_PERCEPTUAL;
    }
    return INTENT_RELATIVE_COLORIMETRIC;
}

//------------------------------------------------------------------------
// GfxColorTransform
//------------------------------------------------------------------------

GfxColorTransform::GfxColorTransform(cmsHTRANSFORM transformA, int cmsIntentA, unsigned int inputPixelTypeA,
                                     unsigned int transformPixelTypeA)
    : transform(transformA), cmsIntent(cmsIntentA), inputPixelType(inputPixelTypeA),
      transformPixelType(transformPixelTypeA)
{
}

GfxColorTransform::~GfxColorTransform()
{
    // The constructor stores its handle unchecked, so a null one can get here.
    if (transform) {
        cmsDeleteTransform(transform);
    }
}

//------------------------------------------------------------------------
// GfxXYZ2DisplayTransforms
//------------------------------------------------------------------------

namespace {

std::shared_ptr<GfxColorTransform> makeXYZ2DisplayTransform(const GfxLCMSProfilePtr &xyzProfile,
                                                            const GfxLCMSProfilePtr &displayProfile,
                                                            cmsUInt32Number displayFormat, int cmsIntent)
{
    // Without the XYZ profile lcms2 would be handed a null profile: count it as a transform it refused.
    cmsHTRANSFORM transform = nullptr;
    if (xyzProfile) {
        transform = cmsCreateTransform(xyzProfile.get(), TYPE_XYZ_DBL, displayProfile.get(), displayFormat,
                                       static_cast<cmsUInt32Number>(cmsIntent), gfxColorTransformFlags);
    }
    if (!transform) {
        error(errSyntaxWarning, -1, "Can't create Lab transform");
        return nullptr;
    }
    // T_COLORSPACE takes the pixel type back out of the packed format, so the recorded type agrees
    // with the bytes the transform writes: PT_CMYK for a CMYK display.
    return std::make_shared<GfxColorTransform>(transform, cmsIntent, PT_XYZ, T_COLORSPACE(displayFormat));
}

} // namespace

GfxXYZ2DisplayTransforms::GfxXYZ2DisplayTransforms(const GfxLCMSProfilePtr &displayProfileA)
{
    installLcmsErrorHandler();
    const GfxLCMSProfilePtr xyzProfile = gfxXYZProfile();
    displayProfile = displayProfileA;
    // cmsGetColorSpace below reads the profile, so an empty one has to leave before it.
    if (!displayProfile) {
        return;
    }
    const cmsUInt32Number displayFormat = lcmsBytePixelFormatOf(cmsGetColorSpace(displayProfile.get()));
    relativeColorimetric =
        makeXYZ2DisplayTransform(xyzProfile, displayProfile, displayFormat, INTENT_RELATIVE_COLORIMETRIC);
    absoluteColorimetric =
        makeXYZ2DisplayTransform(xyzProfile, displayProfile, displayFormat, INTENT_ABSOLUTE_COLORIMETRIC);
    saturation = makeXYZ2DisplayTransform(xyzProfile, displayProfile, displayFormat, INTENT_SATURATION);
    perceptual = makeXYZ2DisplayTransform(xyzProfile, displayProfile, displayFormat, INTENT_PERCEPTUAL);
}

GfxXYZ2DisplayTransforms::~GfxXYZ2DisplayTransforms() = default;

// There is no fallback between intents: if lcms2 refused the saturation transform, asking for
// saturation gives an empty pointer even when the others exist. The reference is to a member and
// lasts only as long as this set; a caller that copies the pointer keeps the transform beyond
// that.
const std::shared_ptr<GfxColorTransform> &GfxXYZ2DisplayTransforms::getTransformForIntent(int cmsIntent) const
{
    switch (cmsIntent) {
    case INTENT_ABSOLUTE_COLORIMETRIC:
        return absoluteColorimetric;
    case INTENT_SATURATION:
        return saturation;
    case INTENT_PERCEPTUAL:
        return perceptual;
    default:
        return relativeColorimetric;
    }
}
