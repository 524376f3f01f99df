/*
 * Builds ICC profiles with Little CMS and returns them as byte strings. Each maker sets up a
 * profile handle and passes it to one function that serializes and closes it. The CMYK profile is
 * tabulated by two samplers, inverse to each other within the model's gamut, that go through sRGB;
 * its damaged variant is made by patching the saved bytes.
 */
#include "tests/support/TestProfiles.h"

#include <algorithm>
#include <cstring>

#include <lcms2.h>

namespace testsupport {

namespace {

// Takes over the handle and closes it whatever happens. The first save call, without a buffer,
// only asks for the size; a null profile or a failed save gives an empty string.
std::string saveAndClose(cmsHPROFILE profile)
{
    std::string bytes;
    cmsUInt32Number size = 0;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) {
            bytes.clear();
        }
    }
    if (profile) {
        cmsCloseProfile(profile);
    }
    return bytes;
}

void writeDescription(cmsHPROFILE profile, const char *text)
{
    cmsMLU *mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    // The profile keeps its own copy of the text, so the MLU is freed here.
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
}

// sRGB <-> Lab (D50) conversions for the samplers that tabulate the ink model.
struct InkModel
{
    cmsHTRANSFORM rgbToLab;
    cmsHTRANSFORM labToRgb;
};

// The share of a primary that full ink leaves. Both samplers must use the same value, or a colour
// would not survive the way there and back.
constexpr double inkFloor = 0.1;

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// Full cyan without the other inks gives red 0.1 + 0.9 × 0 = 0.1 and leaves green and blue at 1.
// Full black brings all three to 0.1, whatever the other inks are.
cmsInt32Number cmykToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo)
{
    const InkModel *model = static_cast<const InkModel *>(cargo);
    const double k = in[3] / 65535.0;
    double rgb[3];
    for (int i = 0; i < 3; ++i) {
        rgb[i] = inkFloor + (1 - inkFloor) * (1 - in[i] / 65535.0) * (1 - k);
    }
    cmsCIELab lab;
    cmsDoTransform(model->rgbToLab, rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

// Inverts the ink model with as much black as the colour allows, so at least one of the other inks
// is zero. An rgb of 0.55 each gives levels of 0.5, hence k = 0.5 and no other ink; 0.1, 1, 1
// gives levels 0, 1, 1 and so pure cyan.
cmsInt32Number labToCMYK(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo)
{
    const InkModel *model = static_cast<const InkModel *>(cargo);
    cmsCIELab lab;
    cmsLabEncoded2Float(&lab, in);
    double rgb[3];
    cmsDoTransform(model->labToRgb, &lab, rgb, 1);
    double level[3];
    for (int i = 0; i < 3; ++i) {
        // The clamps bring in colours outside sRGB, and those darker than full ink can reach,
        // which end at level 0.
        level[i] = clamp01((clamp01(rgb[i]) - inkFloor) / (1 - inkFloor));
    }
    const double k = 1 - std::max({level[0], level[1], level[2]});
    for (int i = 0; i < 3; ++i) {
        // With every level at 0, k is 1 and the division would be by zero; black alone then makes
        // the colour.
        const double ink = k >= 1 ? 0 : 1 - level[i] / (1 - k);
        out[i] = static_cast<cmsUInt16Number>(clamp01(ink) * 65535.0 + 0.5);
    }
    out[3] = static_cast<cmsUInt16Number>(clamp01(k) * 65535.0 + 0.5);
    return TRUE;
}

cmsPipeline *sampledPipeline(int inputs, int outputs, int gridPoints, cmsSAMPLER16 sampler, InkModel *model)
{
    cmsPipeline *pipeline =
        cmsPipelineAlloc(nullptr, static_cast<cmsUInt32Number>(inputs), static_cast<cmsUInt32Number>(outputs));
    cmsStage *clut =
        cmsStageAllocCLut16bit(nullptr, static_cast<cmsUInt32Number>(gridPoints), static_cast<cmsUInt32Number>(inputs),
                               static_cast<cmsUInt32Number>(outputs), nullptr);
    // Runs the sampler on each grid node now, 9^4 = 6561 of them for the CMYK input and 17^3 =
    // 4913 for Lab. The model is not needed afterwards, so its transforms may be deleted once the
    // tables are built.
    cmsStageSampleCLut16bit(clut, sampler, model, 0);
    // ICC v4 tables take a table only between curves; identity curves on both sides.
    cmsPipelineInsertStage(pipeline, cmsAT_END,
                           cmsStageAllocToneCurves(nullptr, static_cast<cmsUInt32Number>(inputs), nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, clut);
    cmsPipelineInsertStage(pipeline, cmsAT_END,
                           cmsStageAllocToneCurves(nullptr, static_cast<cmsUInt32Number>(outputs), nullptr));
    return pipeline;
}

// Takes over the pipeline: the tag holds a duplicate, so the caller must not use or free it
// afterwards.
void writePipeline(cmsHPROFILE profile, cmsTagSignature tag, cmsPipeline *pipeline)
{
    cmsWriteTag(profile, tag, pipeline);
    cmsPipelineFree(pipeline);
}

// The caller owns the handle and still has to add the colour tables before saving.
cmsHPROFILE newOutputProfile(cmsColorSpaceSignature space, const char *description)
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, space);
    cmsSetPCS(profile, cmsSigLabData);
    writeDescription(profile, description);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    return profile;
}

// Finds a tag in the tag table of saved profile bytes: the offset of its data, or 0.
size_t tagDataOffset(const std::string &bytes, const char signature[4])
{
    auto be32 = [&](size_t at) {
        return (static_cast<size_t>(static_cast<unsigned char>(bytes[at])) << 24) |
               (static_cast<size_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
               (static_cast<size_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
               static_cast<size_t>(static_cast<unsigned char>(bytes[at + 3]));
    };
    if (bytes.size() < 132) {
        return 0;
    }
    const size_t count = be32(128);
    for (size_t i = 0; i < count && 132 + 12 * (i + 1) <= bytes.size(); ++i) {
        const size_t entry = 132 + 12 * i;
        if (std::memcmp(bytes.data() + entry, signature, 4) == 0) {
            return be32(entry + 4);
        }
    }
    return 0;
}

} // namespace

std::string makeSRGBProfileBytes()
{
    return saveAndClose(cmsCreate_sRGBProfile());
}

std::string makeGrayProfileBytes()
{
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    return saveAndClose(profile);
}

std::string makeLabProfileBytes()
{
    return saveAndClose(cmsCreateLab4Profile(nullptr));
}

std::string makeRGBProfileBytes(const RGBPrimaries &p, double gamma)
{
    const cmsCIExyY white = {p.whiteX, p.whiteY, 1};
    const cmsCIExyYTRIPLE primaries = {{p.redX, p.redY, 1}, {p.greenX, p.greenY, 1}, {p.blueX, p.blueY, 1}};
    cmsToneCurve *curve = cmsBuildGamma(nullptr, gamma);
    // One curve serves all three channels and is therefore freed once.
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return saveAndClose(profile);
}

std::string makeGrayProfileBytes(double whiteX, double whiteY, double gamma)
{
    const cmsCIExyY white = {whiteX, whiteY, 1};
    cmsToneCurve *curve = cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE profile = cmsCreateGrayProfile(&white, curve);
    cmsFreeToneCurve(curve);
    return saveAndClose(profile);
}

std::string makeCMYKProfileBytes()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    InkModel model{cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0),
                   cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0)};
    cmsHPROFILE profile = newOutputProfile(cmsSigCmykData, "Corvane test CMYK");
    writePipeline(profile, cmsSigAToB0Tag, sampledPipeline(4, 3, 9, cmykToLab, &model));
    // The three tables have the same content, one for each rendering intent that a BToA tag can
    // serve.
    for (cmsTagSignature tag : {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag}) {
        writePipeline(profile, tag, sampledPipeline(3, 4, 17, labToCMYK, &model));
    }
    cmsDeleteTransform(model.rgbToLab);
    cmsDeleteTransform(model.labToRgb);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return saveAndClose(profile);
}

std::string makeCMYKProfileWithBrokenSaturationBytes()
{
    std::string bytes = makeCMYKProfileBytes();
    const size_t at = tagDataOffset(bytes, "B2A2");
    // Also catches a failed save: empty bytes have no tag, so the result is empty.
    if (at == 0 || at + 4 > bytes.size()) {
        return std::string();
    }
    // Overwrites the type at the start of the tag's data, not its entry in the table. The tag is
    // still found, and all sizes and offsets stay right.
    std::memcpy(bytes.data() + at, "zzzz", 4);
    return bytes;
}

std::string makeThreeColorantProfileBytes()
{
    cmsHPROFILE profile = newOutputProfile(cmsSig3colorData, "Corvane test 3CLR");
    for (cmsTagSignature tag : {cmsSigAToB0Tag, cmsSigBToA0Tag}) {
        // Each direction needs a pipeline of its own because writePipeline frees it. Curves
        // allocated without a table are identities, so colorant values pass straight through as
        // encoded Lab.
        cmsPipeline *pipeline = cmsPipelineAlloc(nullptr, 3, 3);
        cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        writePipeline(profile, tag, pipeline);
    }
    return saveAndClose(profile);
}

} // namespace testsupport
