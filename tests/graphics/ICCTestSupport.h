#ifndef CORVANE_TESTS_GRAPHICS_ICCTESTSUPPORT_H
#define CORVANE_TESTS_GRAPHICS_ICCTESTSUPPORT_H

// ICC-based spaces for the tests: profile streams in small PDF files built from bytes, graphics states with a
// display profile and an intent, and Little CMS 2 transforms made directly as the reference.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <lcms2.h>

#include "document/PageAttrs.h"
#include "graphics/GfxICCBasedColorSpace.h"
#include "graphics/GfxState.h"
#include "objects/Object.h"
#include "tests/graphics/ColorSpaceTestSupport.h"
#include "tests/graphics/FunctionTestSupport.h"
#include "tests/support/TestSupport.h"

namespace icctest {

inline const PDFRectangle letter(0, 0, 612, 792);

// The bytes of a profile of icc-profiles-free, empty when the package is not installed.
inline std::string systemProfile(const std::string &name)
{
    return testsupport::readFile("/usr/share/color/icc/" + name);
}

// "<< /N n extra /Length .. >> stream profile endstream".
inline std::string profileStream(int n, const std::string &profile, const std::string &extra = "")
{
    return functiontest::streamBody("/N " + std::to_string(n) + " " + extra, profile);
}

// An ICCBased space of object `num`, parsed for the device and state; null when the parse gave none or
// another kind.
inline std::unique_ptr<GfxICCBasedColorSpace> parseICC(colorspacetest::SpaceFile &file, int num,
                                                       GfxOutputServices *out = nullptr, GfxState *state = nullptr)
{
    Object obj = file.fetch(num);
    std::unique_ptr<GfxColorSpace> space = GfxColorSpace::parse(nullptr, &obj, out, state);
    if (!dynamic_cast<GfxICCBasedColorSpace *>(space.get())) {
        return nullptr;
    }
    return std::unique_ptr<GfxICCBasedColorSpace>(static_cast<GfxICCBasedColorSpace *>(space.release()));
}

// The ICCBased space of a file whose object 2 is [/ICCBased 3 0 R] and object 3 the profile stream.
inline std::unique_ptr<GfxICCBasedColorSpace> parseProfile(int n, const std::string &profile, GfxState *state,
                                                           const std::string &extra = "")
{
    colorspacetest::SpaceFile file({"[/ICCBased 3 0 R]", profileStream(n, profile, extra)});
    return parseICC(file, 2, nullptr, state);
}

inline GfxLCMSProfilePtr openProfile(const std::string &bytes)
{
    return make_GfxLCMSProfilePtr(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

// A page state with the display profile (none when empty) and the rendering intent.
inline std::unique_ptr<GfxState> stateFor(const std::string &displayProfile, const char *intent = "")
{
    auto state = std::make_unique<GfxState>(72, 72, &letter, 0, false);
    if (!displayProfile.empty()) {
        state->setDisplayProfile(openProfile(displayProfile));
    }
    state->setRenderingIntent(intent);
    return state;
}

// A transform made directly with lcms2, with the library's flags; deleted with the object.
class ReferenceTransform
{
public:
    ReferenceTransform(const std::string &from, cmsUInt32Number inFormat, const std::string &to,
                       cmsUInt32Number outFormat, int intent)
    {
        const cmsHPROFILE in = cmsOpenProfileFromMem(from.data(), static_cast<cmsUInt32Number>(from.size()));
        const cmsHPROFILE out = to.empty() ? cmsCreate_sRGBProfile()
                                           : cmsOpenProfileFromMem(to.data(), static_cast<cmsUInt32Number>(to.size()));
        if (in && out) {
            transform = cmsCreateTransform(in, inFormat, out, outFormat, static_cast<cmsUInt32Number>(intent),
                                           cmsFLAGS_NOOPTIMIZE | cmsFLAGS_BLACKPOINTCOMPENSATION);
        }
        outChannels = static_cast<int>(T_CHANNELS(outFormat));
        if (in) {
            cmsCloseProfile(in);
        }
        if (out) {
            cmsCloseProfile(out);
        }
    }
    ~ReferenceTransform()
    {
        if (transform) {
            cmsDeleteTransform(transform);
        }
    }
    ReferenceTransform(const ReferenceTransform &) = delete;
    ReferenceTransform &operator=(const ReferenceTransform &) = delete;

    bool ok() const { return transform != nullptr; }
    // The output of `pixels` pixels of input bytes.
    std::vector<unsigned char> run(const std::vector<unsigned char> &in, int pixels) const
    {
        std::vector<unsigned char> out(static_cast<size_t>(pixels) * static_cast<size_t>(outChannels));
        cmsDoTransform(transform, in.data(), out.data(), static_cast<cmsUInt32Number>(pixels));
        return out;
    }

private:
    cmsHTRANSFORM transform = nullptr;
    int outChannels = 0;
};

// The lcms2 pixel type and byte format of a profile's colour space.
inline int pixelTypeOf(const std::string &profile)
{
    const cmsHPROFILE p = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    const int type = lcmsPixelTypeOf(cmsGetColorSpace(p));
    cmsCloseProfile(p);
    return type;
}

inline cmsUInt32Number byteFormat(int pixelType, int channels)
{
    return COLORSPACE_SH(static_cast<cmsUInt32Number>(pixelType)) |
           CHANNELS_SH(static_cast<cmsUInt32Number>(channels)) | BYTES_SH(1);
}

} // namespace icctest

#endif
