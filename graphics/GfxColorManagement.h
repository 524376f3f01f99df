#ifndef CORVANE_GRAPHICS_GFXCOLORMANAGEMENT_H
#define CORVANE_GRAPHICS_GFXCOLORMANAGEMENT_H

// What every colour-managed space shares on Little CMS 2: shared profile and transform handles, the profiles
// made once per process, the one error handler, the rendering-intent names and the XYZ-to-display transform
// sets.
//
// Every profile and transform lives in lcms2's default context, so one log-error handler sees every
// diagnostic. lcms2 locks its profiles internally, so a profile may be shared between threads; a transform is
// only read by cmsDoTransform and may be too.

#include <memory>
#include <string_view>

#include <lcms2.h>

// A shared lcms2 profile handle; the last holder closes the profile. Empty means no profile.
using GfxLCMSProfilePtr = std::shared_ptr<void>;

void lcmsProfileDeleter(void *profile);

// Takes ownership of a profile handle (cmsHPROFILE); a null handle gives an empty pointer.
GfxLCMSProfilePtr make_GfxLCMSProfilePtr(void *profile);

// lcms2's log-error callback: hands each diagnostic to error() as a syntax warning without a position.
void lcmsErrorHandler(cmsContext context, cmsUInt32Number errorCode, const char *text);

// Installs lcmsErrorHandler, once per process however many threads arrive together.
void installLcmsErrorHandler();

// The process-wide profiles, made on first use (also the handler) and kept until the process ends. A profile
// that lcms2 could not make stays empty; it is not retried.
GfxLCMSProfilePtr gfxSRGBProfile();
GfxLCMSProfilePtr gfxXYZProfile();

// Every transform is built with these flags: no optimisation, so results do not depend on which shortcuts
// lcms2 finds for a profile pair, and black-point compensation.
constexpr cmsUInt32Number gfxColorTransformFlags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_BLACKPOINTCOMPENSATION;

// The lcms2 pixel type and channel count for the colour-space signature of a profile (cmsGetColorSpace).
// Signatures of n colorants give RGB with n channels; unknown ones, 3CLR among them, RGB with 3. The signature
// is taken as a number: a profile may name any four bytes, and an enum variable holding a value that is none
// of its enumerators has undefined behaviour.
int lcmsPixelTypeOf(cmsUInt32Number signature);
int lcmsChannelCountOf(cmsUInt32Number signature);

// The 8-bit pixel format of a profile's colour space, as the device side of a transform takes it.
cmsUInt32Number lcmsBytePixelFormatOf(cmsUInt32Number signature);

// The lcms2 intent of a PDF rendering-intent name, compared whole and case-sensitively; every other name
// (RelativeColorimetric and the empty name among them) gives relative colorimetric.
int gfxCmsIntentOfName(std::string_view name);

// One lcms2 transform, shared by the objects that use it and deleted with the last of them.
class GfxColorTransform
{
public:
    // Takes ownership of the transform. The pixel types are lcms2's PT_ numbers.
    GfxColorTransform(cmsHTRANSFORM transformA, int cmsIntentA, unsigned int inputPixelTypeA,
                      unsigned int transformPixelTypeA);
    ~GfxColorTransform();
    GfxColorTransform(const GfxColorTransform &) = delete;
    GfxColorTransform &operator=(const GfxColorTransform &) = delete;

    cmsHTRANSFORM getTransform() const { return transform; }
    int getIntent() const { return cmsIntent; }
    int getInputPixelType() const { return inputPixelType; }
    // PT_GRAY, PT_RGB or PT_CMYK for the displays the colour spaces convert to; they test this to know what
    // the output bytes hold.
    int getTransformPixelType() const { return transformPixelType; }

private:
    cmsHTRANSFORM transform;
    int cmsIntent;
    unsigned int inputPixelType;
    unsigned int transformPixelType;
};

// For one display profile, a transform from CIE XYZ (three doubles) to the display (8 bits a channel) for each
// rendering intent. Unchanged after construction, so states, CIE spaces and the document share one set.
class GfxXYZ2DisplayTransforms
{
public:
    // With an empty profile all four transforms are empty. A transform lcms2 refuses is reported and left
    // empty; the others are still built.
    explicit GfxXYZ2DisplayTransforms(const GfxLCMSProfilePtr &displayProfileA);
    ~GfxXYZ2DisplayTransforms();
    GfxXYZ2DisplayTransforms(const GfxXYZ2DisplayTransforms &) = delete;
    GfxXYZ2DisplayTransforms &operator=(const GfxXYZ2DisplayTransforms &) = delete;

    const GfxLCMSProfilePtr &getDisplayProfile() const { return displayProfile; }
    const std::shared_ptr<GfxColorTransform> &getRelativeColorimetric() const { return relativeColorimetric; }
    const std::shared_ptr<GfxColorTransform> &getAbsoluteColorimetric() const { return absoluteColorimetric; }
    const std::shared_ptr<GfxColorTransform> &getSaturation() const { return saturation; }
    const std::shared_ptr<GfxColorTransform> &getPerceptual() const { return perceptual; }

    // The transform for an lcms2 intent; any value but the four intents gives relative colorimetric.
    const std::shared_ptr<GfxColorTransform> &getTransformForIntent(int cmsIntent) const;

private:
    GfxLCMSProfilePtr displayProfile;
    std::shared_ptr<GfxColorTransform> relativeColorimetric;
    std::shared_ptr<GfxColorTransform> absoluteColorimetric;
    std::shared_ptr<GfxColorTransform> saturation;
    std::shared_ptr<GfxColorTransform> perceptual;
};

#endif
