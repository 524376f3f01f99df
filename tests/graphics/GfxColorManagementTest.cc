// The colour-management base. Reference transforms are built with Little CMS 2 called directly, from its own
// XYZ profile to the same display profile, so the sets are checked against an independent construction with
// the formats and flags the library must use.
#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <lcms2.h>
#include <lcms2_plugin.h>

#include "document/PageAttrs.h"
#include "graphics/GfxColorManagement.h"
#include "graphics/GfxState.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/TestProfiles.h"

namespace {

using testsupport::ErrorCapture;

// Page box of 612 by 792 units. It is passed by address to each page state below, so it lives at
// file scope and outlasts them, the states made on worker threads included.
const PDFRectangle letter(0, 0, 612, 792);

// lcms2 copies a memory block that it opens for reading, so the argument may be a temporary
// string. Bytes that lcms2 cannot read give a null handle and so a null pointer, which most
// callers assert against before building a set.
GfxLCMSProfilePtr openProfile(const std::string &bytes)
{
    return make_GfxLCMSProfilePtr(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

// XYZ samples (D50-relative, Y of white 1) from black through grays to saturated and out-of-gamut colours.
std::vector<std::array<double, 3>> xyzSamples()
{
    std::vector<std::array<double, 3>> samples;
    // 21 grays in steps of 0.05. Each is the white scaled by t, so the colour stays neutral: i =
    // 10 gives t = 0.5 and the sample {0.4821, 0.5, 0.41245}.
    for (int i = 0; i <= 20; ++i) {
        const double t = i / 20.0;
        samples.push_back({0.9642 * t, t, 0.8249 * t});
    }
    // The first three add up to about the white above (0.9643, 1.0, 0.8251). The last has Y = 1.1,
    // brighter than white, so clipping in the transform is compared as well.
    const std::array<double, 3> colours[] = {
        {0.4361, 0.2225, 0.0139}, {0.3851, 0.7169, 0.0971}, {0.1431, 0.0606, 0.7141},
        {0.2, 0.1, 0.05},         {0.05, 0.04, 0.3},        {1.2, 1.1, 0.1},
    };
    samples.insert(samples.end(), std::begin(colours), std::end(colours));
    return samples;
}

// The output bytes of a transform for every sample.
std::vector<unsigned char> run(cmsHTRANSFORM transform, int channels)
{
    const auto samples = xyzSamples();
    // One byte for each channel of each sample: 27 samples and 4 channels make 108 bytes. The
    // channel count must be that of the transform's output format, because lcms2 writes as many
    // bytes as the format says, whatever the size of this buffer.
    std::vector<unsigned char> out(samples.size() * static_cast<size_t>(channels));
    for (size_t i = 0; i < samples.size(); ++i) {
        // One pixel per call. The input is read as three doubles, so the transform must have been
        // made for TYPE_XYZ_DBL.
        cmsDoTransform(transform, samples[i].data(), &out[i * static_cast<size_t>(channels)], 1);
    }
    return out;
}

// Builds the transform, runs it over the samples and frees it again. When lcms2 refuses the
// transform the result is empty, which cannot equal the output of run(), so an equality check then
// fails instead of crashing.
std::vector<unsigned char> runReference(const GfxLCMSProfilePtr &display, cmsUInt32Number format, int intent,
                                        cmsUInt32Number flags)
{
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(xyz, TYPE_XYZ_DBL, display.get(), format, static_cast<cmsUInt32Number>(intent), flags);
    std::vector<unsigned char> out;
    if (transform) {
        // The channel count is taken from the format word itself: 0x60021 holds 4 in its channel
        // bits and 0x40019 holds 3, so buffer and format cannot disagree.
        out = run(transform, static_cast<int>(T_CHANNELS(format)));
        cmsDeleteTransform(transform);
    }
    // Only the XYZ profile is closed here, on the refused path too. The display profile is
    // borrowed from the caller's smart pointer, and closing it here would free it twice.
    cmsCloseProfile(xyz);
    return out;
}

// Ties an ICC intent number to the getter that must return its transform. The getter is a member
// pointer, so one loop can check all four slots of any set.
struct IntentSlot
{
    const char *name;
    int intent;
    const std::shared_ptr<GfxColorTransform> &(GfxXYZ2DisplayTransforms::*get)() const;
};

const IntentSlot intentSlots[] = {
    {"relative colorimetric", INTENT_RELATIVE_COLORIMETRIC, &GfxXYZ2DisplayTransforms::getRelativeColorimetric},
    {"absolute colorimetric", INTENT_ABSOLUTE_COLORIMETRIC, &GfxXYZ2DisplayTransforms::getAbsoluteColorimetric},
    {"saturation", INTENT_SATURATION, &GfxXYZ2DisplayTransforms::getSaturation},
    {"perceptual", INTENT_PERCEPTUAL, &GfxXYZ2DisplayTransforms::getPerceptual},
};

// Checks every transform of a set against lcms2 building the same transform directly.
void expectSetMatchesReference(const GfxXYZ2DisplayTransforms &set, int pixelType, cmsUInt32Number outputFormat)
{
    for (const IntentSlot &slot : intentSlots) {
        SCOPED_TRACE(slot.name);
        // The parentheses are needed because a call binds tighter than the member-pointer
        // operator.
        const std::shared_ptr<GfxColorTransform> &t = (set.*slot.get)();
        // A fatal failure leaves only this helper. The calling test carries on, with its next
        // display profile if it has one.
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getIntent(), slot.intent);
        EXPECT_EQ(t->getInputPixelType(), PT_XYZ);
        EXPECT_EQ(t->getTransformPixelType(), pixelType);
        // This is TYPE_XYZ_DBL in lcms2's packing: the float bit, colour space 9 (PT_XYZ), 3
        // channels and a byte count of 0, which stands for double because 8 does not fit in the
        // three-bit field.
        EXPECT_EQ(cmsGetTransformInputFormat(t->getTransform()), 0x490018u);
        EXPECT_EQ(cmsGetTransformOutputFormat(t->getTransform()), outputFormat);
        // Lookup by number must hand out the very object the getter returns, not an equal
        // transform built a second time.
        EXPECT_EQ(set.getTransformForIntent(slot.intent), t);
        // 0x2100 joins cmsFLAGS_BLACKPOINTCOMPENSATION (0x2000) and cmsFLAGS_NOOPTIMIZE (0x0100).
        // The bytes are compared exactly, so a set built with other flags can fail here even when
        // its formats and intent are right.
        EXPECT_EQ(run(t->getTransform(), static_cast<int>(T_CHANNELS(outputFormat))),
                  runReference(set.getDisplayProfile(), outputFormat, slot.intent, 0x2100));
    }
}

//------------------------------------------------------------------------
// Tables
//------------------------------------------------------------------------

TEST(GfxColorManagementTest, RenderingIntentNames)
{
    // Names match only when exact. A change of case, a trailing space, a missing last letter and
    // the empty name all fall back to 1, relative colorimetric.
    const std::pair<const char *, int> table[] = {
        {"AbsoluteColorimetric", 3}, {"Saturation", 2},  {"Perceptual", 0}, {"RelativeColorimetric", 1}, {"", 1},
        {"perceptual", 1},           {"Perceptual ", 1}, {"SATURATION", 1}, {"AbsoluteColorimetri", 1},  {"Foo", 1},
    };
    GfxState state(72, 72, &letter, 0, false);
    for (const auto &[name, intent] : table) {
        SCOPED_TRACE(name);
        EXPECT_EQ(gfxCmsIntentOfName(name), intent);
        state.setRenderingIntent(name);
        // The state must turn the name into the same number as the free function. One state serves
        // every row, so an unknown name must also reset the intent left by the row before.
        EXPECT_EQ(state.getCmsRenderingIntent(), intent);
        // Without a display profile no intent has a transform.
        EXPECT_EQ(state.getXYZ2DisplayTransform(), nullptr);
    }
}

TEST(GfxColorManagementTest, SignatureTable)
{
    struct Row
    {
        cmsColorSpaceSignature signature;
        int pixelType;
        int channels;
        cmsUInt32Number format;
    };
    // The format is the other two columns packed together with one byte per channel: CMYK is 6 <<
    // 16 | 4 << 3 | 1 = 0x60021. The pixel types are written as plain numbers, so the table does
    // not lean on the functions it checks.
    const Row rows[] = {
        {cmsSigGrayData, 3, 1, TYPE_GRAY_8},
        {cmsSigRgbData, 4, 3, 0x40019},
        {cmsSigCmyData, 5, 3, TYPE_CMY_8},
        {cmsSigCmykData, 6, 4, 0x60021},
        {cmsSigYCbCrData, 7, 3, TYPE_YCbCr_8},
        {cmsSigLuvData, 8, 3, TYPE_YUV_8},
        {cmsSigXYZData, 9, 3, COLORSPACE_SH(PT_XYZ) | CHANNELS_SH(3) | BYTES_SH(1)},
        {cmsSigLabData, 10, 3, TYPE_Lab_8},
        {cmsSigHsvData, 12, 3, TYPE_HSV_8},
        {cmsSigHlsData, 13, 3, TYPE_HLS_8},
        {cmsSigYxyData, 14, 3, COLORSPACE_SH(PT_Yxy) | CHANNELS_SH(3) | BYTES_SH(1)},
        {cmsSig2colorData, 4, 2, COLORSPACE_SH(PT_RGB) | CHANNELS_SH(2) | BYTES_SH(1)},
        {cmsSig4colorData, 4, 4, COLORSPACE_SH(PT_RGB) | CHANNELS_SH(4) | BYTES_SH(1)},
        {cmsSig5colorData, 4, 5, COLORSPACE_SH(PT_RGB) | CHANNELS_SH(5) | BYTES_SH(1)},
        {cmsSig9colorData, 4, 9, COLORSPACE_SH(PT_RGB) | CHANNELS_SH(9) | BYTES_SH(1)},
        {cmsSig10colorData, 4, 10, COLORSPACE_SH(PT_RGB) | CHANNELS_SH(10) | BYTES_SH(1)},
        {cmsSig15colorData, 4, 15, COLORSPACE_SH(PT_RGB) | CHANNELS_SH(15) | BYTES_SH(1)},
        // Unlisted signatures, 3CLR and 1CLR among them, are RGB with 3 channels.
        {cmsSig3colorData, 4, 3, 0x40019},
        {cmsSig1colorData, 4, 3, 0x40019},
        {cmsSigMCH5Data, 4, 3, 0x40019},
        {static_cast<cmsColorSpaceSignature>(0x12345678), 4, 3, 0x40019},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.signature));
        EXPECT_EQ(lcmsPixelTypeOf(r.signature), r.pixelType);
        EXPECT_EQ(lcmsChannelCountOf(r.signature), r.channels);
        EXPECT_EQ(lcmsBytePixelFormatOf(r.signature), r.format);
    }
}

//------------------------------------------------------------------------
// Transform sets
//------------------------------------------------------------------------

TEST(GfxColorManagementTest, EmptyProfileGivesAnEmptySet)
{
    ErrorCapture errors;
    // Braces are needed here: with parentheses this line would declare a function named set
    // instead of building an object.
    GfxXYZ2DisplayTransforms set{GfxLCMSProfilePtr()};
    EXPECT_EQ(set.getDisplayProfile(), nullptr);
    for (const IntentSlot &slot : intentSlots) {
        EXPECT_EQ((set.*slot.get)(), nullptr);
    }
    // Having no display profile is a normal condition, so it must not be reported.
    EXPECT_TRUE(errors.messages().empty());
}

TEST(GfxColorManagementTest, SetsForRGBCMYKAndGrayDisplays)
{
    struct Case
    {
        const char *name;
        std::string bytes;
        int pixelType;
        cmsUInt32Number outputFormat;
    };
    const Case cases[] = {
        {"in-memory sRGB", testsupport::makeSRGBProfileBytes(), PT_RGB, 0x40019},
        {"synthesised CMYK", testsupport::makeCMYKProfileBytes(), PT_CMYK, 0x60021},
        {"gray", testsupport::makeGrayProfileBytes(), PT_GRAY, TYPE_GRAY_8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case, made before the set, so that messages from building the
        // set are caught and none carry over from the previous profile.
        ErrorCapture errors;
        const GfxLCMSProfilePtr display = openProfile(c.bytes);
        ASSERT_NE(display, nullptr);
        GfxXYZ2DisplayTransforms set(display);
        // The set keeps the caller's profile object rather than opening one of its own.
        EXPECT_EQ(set.getDisplayProfile(), display);
        expectSetMatchesReference(set, c.pixelType, c.outputFormat);
        EXPECT_TRUE(errors.messages().empty());
    }
}

TEST(GfxColorManagementTest, SetsUseBlackPointCompensation)
{
    // The CMYK profile's darkest colour is not zero, so black-point compensation moves the dark tones: the same
    // transform without it gives other bytes.
    const GfxLCMSProfilePtr display = openProfile(testsupport::makeCMYKProfileBytes());
    GfxXYZ2DisplayTransforms set(display);
    ASSERT_NE(set.getRelativeColorimetric(), nullptr);
    // The reference differs from the set's transform only in lacking the black-point flag, so a
    // difference in the bytes can be put down to the compensation.
    EXPECT_NE(run(set.getRelativeColorimetric()->getTransform(), 4),
              runReference(display, 0x60021, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE));
}

TEST(GfxColorManagementTest, IntentThatLcmsRefusesIsLeftEmpty)
{
    const GfxLCMSProfilePtr display = openProfile(testsupport::makeCMYKProfileWithBrokenSaturationBytes());
    ASSERT_NE(display, nullptr);
    // The capture starts after the profile is open, so only messages from building the set are
    // counted.
    ErrorCapture errors;
    GfxXYZ2DisplayTransforms set(display);
    EXPECT_EQ(set.getSaturation(), nullptr);
    // One refused intent must not stop the others from being built.
    EXPECT_NE(set.getRelativeColorimetric(), nullptr);
    EXPECT_NE(set.getAbsoluteColorimetric(), nullptr);
    EXPECT_NE(set.getPerceptual(), nullptr);
    // Exactly one message of the library's own, for the one intent that failed.
    EXPECT_EQ(errors.count("Can't create Lab transform"), 1);
    // lcms2's own account of the failure comes through the handler as well, every message a syntax warning
    // without a position.
    EXPECT_GT(errors.records().size(), 1u);
    for (const testsupport::ErrorRecord &r : errors.records()) {
        EXPECT_EQ(r.category, errSyntaxWarning);
        EXPECT_EQ(r.pos, -1);
    }
}

TEST(GfxColorManagementTest, UnlistedDisplaySpaceIsTakenAsRGB)
{
    // lcms2 does not accept RGB bytes for a 3CLR profile, so every transform of the set is refused and the
    // CIE spaces fall back to their built-in sRGB conversion.
    const GfxLCMSProfilePtr display = openProfile(testsupport::makeThreeColorantProfileBytes());
    ASSERT_NE(display, nullptr);
    // Guards the premise of the test: if the profile reported another colour space, the fallback
    // to RGB would not be exercised.
    ASSERT_EQ(cmsGetColorSpace(display.get()), cmsSig3colorData);
    ErrorCapture errors;
    GfxXYZ2DisplayTransforms set(display);
    for (const IntentSlot &slot : intentSlots) {
        EXPECT_EQ((set.*slot.get)(), nullptr);
    }
    // One message for each of the four intents, so a failure does not end the building of the set
    // early.
    EXPECT_EQ(errors.count("Can't create Lab transform"), 4);
}

//------------------------------------------------------------------------
// The state's colour management
//------------------------------------------------------------------------

TEST(GfxColorManagementTest, StateFollowsItsDisplayProfileAndIntent)
{
    const GfxLCMSProfilePtr display = openProfile(testsupport::makeCMYKProfileBytes());
    GfxState state(72, 72, &letter, 0, false);
    EXPECT_EQ(state.getDisplayProfile(), nullptr);
    // A new state already holds a set, though one without a profile or transforms, so callers can
    // ask it for a transform without a null check.
    ASSERT_NE(state.getXYZ2DisplayTransforms(), nullptr);
    // Copied before the profile is installed, to show later that changing the original does not
    // reach into existing copies.
    GfxState before(&state, false);

    state.setDisplayProfile(display);
    EXPECT_EQ(state.getDisplayProfile(), display);
    // This copy of the shared pointer keeps the first set alive to the end of the test. Without it
    // the set could be freed when replaced, and a new one at the same address would spoil the last
    // comparison.
    const auto set = state.getXYZ2DisplayTransforms();
    EXPECT_EQ(set->getDisplayProfile(), display);
    // The pairs hold references to the set's own pointers, which stay valid because the local
    // variable above owns the set. The empty name must select relative colorimetric.
    const std::pair<const char *, const std::shared_ptr<GfxColorTransform> &> byName[] = {
        {"Perceptual", set->getPerceptual()},
        {"Saturation", set->getSaturation()},
        {"AbsoluteColorimetric", set->getAbsoluteColorimetric()},
        {"RelativeColorimetric", set->getRelativeColorimetric()},
        {"", set->getRelativeColorimetric()},
    };
    for (const auto &[name, transform] : byName) {
        SCOPED_TRACE(name);
        state.setRenderingIntent(name);
        // Without this check two null pointers would compare equal on the next line, and the one
        // after would dereference null.
        ASSERT_NE(transform, nullptr);
        EXPECT_EQ(state.getXYZ2DisplayTransform(), transform);
        EXPECT_EQ(state.getXYZ2DisplayTransform()->getTransformPixelType(), PT_CMYK);
    }
    // A copy made earlier keeps its set; one made now shares the new set.
    EXPECT_EQ(before.getDisplayProfile(), nullptr);
    EXPECT_EQ(before.getXYZ2DisplayTransform(), nullptr);
    GfxState after(&state, false);
    EXPECT_EQ(after.getXYZ2DisplayTransforms(), set);

    // Each call builds a new set.
    state.setDisplayProfile(display);
    // Passing the same profile again does not reuse the set built for it the first time.
    EXPECT_NE(state.getXYZ2DisplayTransforms(), set);
}

TEST(GfxColorManagementTest, InstalledSetBringsItsProfile)
{
    const GfxLCMSProfilePtr display = openProfile(testsupport::makeSRGBProfileBytes());
    auto documentSet = std::make_shared<GfxXYZ2DisplayTransforms>(display);
    GfxState state(72, 72, &letter, 0, false);
    state.setXYZ2DisplayTransforms(documentSet);
    EXPECT_EQ(state.getXYZ2DisplayTransforms(), documentSet);
    EXPECT_EQ(state.getDisplayProfile(), display);
    // No intent has been set on this state, so this also shows that a new state starts with
    // relative colorimetric.
    EXPECT_EQ(state.getXYZ2DisplayTransform(), documentSet->getRelativeColorimetric());

    // A set built for no profile leaves the state without one.
    state.setXYZ2DisplayTransforms(std::make_shared<GfxXYZ2DisplayTransforms>(GfxLCMSProfilePtr()));
    EXPECT_EQ(state.getDisplayProfile(), nullptr);
    EXPECT_EQ(state.getXYZ2DisplayTransform(), nullptr);
}

//------------------------------------------------------------------------
// Process-wide objects and the error handler
//------------------------------------------------------------------------

TEST(GfxColorManagementTest, ProcessProfilesAreSharedAndUsable)
{
    const GfxLCMSProfilePtr srgb = GfxState::sRGBProfile();
    ASSERT_NE(srgb, nullptr);
    // Pointer equality shows that repeated calls, and the free function below, share one profile
    // object instead of each creating its own.
    EXPECT_EQ(GfxState::sRGBProfile(), srgb);
    EXPECT_EQ(gfxSRGBProfile(), srgb);
    EXPECT_EQ(cmsGetColorSpace(srgb.get()), cmsSigRgbData);
    const GfxLCMSProfilePtr xyz = gfxXYZProfile();
    ASSERT_NE(xyz, nullptr);
    EXPECT_EQ(gfxXYZProfile(), xyz);
    EXPECT_EQ(cmsGetColorSpace(xyz.get()), cmsSigXYZData);
    // openProfile() depends on this: a failed open must become an empty pointer rather than one
    // that owns a null handle.
    EXPECT_EQ(make_GfxLCMSProfilePtr(nullptr), nullptr);
}

TEST(GfxColorManagementTest, LcmsDiagnosticsBecomeSyntaxWarnings)
{
    // The first page state installs the handler.
    GfxState state(72, 72, &letter, 0, false);
    ErrorCapture errors;
    const char garbage[] = "not an ICC profile at all, just some bytes";
    EXPECT_EQ(cmsOpenProfileFromMem(garbage, sizeof(garbage)), nullptr);
    // Fatal, because the lines below read the first record.
    ASSERT_FALSE(errors.records().empty());
    EXPECT_EQ(errors.records()[0].category, errSyntaxWarning);
    EXPECT_EQ(errors.records()[0].pos, -1);

    // The text is passed on as it is, never read as a format.
    errors.clear();
    // lcms2 expands its own "%s" first. The resulting text still holds a brace field and a percent
    // sign, which would be altered or rejected if the handler used it as a format string.
    cmsSignalError(nullptr, cmsERROR_UNDEFINED, "%s", "tag {0:d} at 50%");
    EXPECT_EQ(errors.messages(), (std::vector<std::string>{"tag {0:d} at 50%"}));
}

TEST(GfxColorManagementConcurrencyTest, ProcessProfilesAreMadeOnceUnderManyThreads)
{
    constexpr int threadCount = 16;
    const std::string displayBytes = testsupport::makeSRGBProfileBytes();
    // Holds every thread until all 16 have arrived, so that their first calls overlap as closely
    // as possible.
    std::latch start(threadCount);
    std::vector<void *> srgb(threadCount), xyz(threadCount);
    // Elements of char rather than bool: a vector of bool packs its elements into shared words,
    // and threads writing neighbouring elements would race.
    std::vector<char> built(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        // The index is captured by value because the loop changes it while the threads run.
        // Everything else is captured by reference and outlives them, since they are joined below.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // Half the threads start with a page state, half with a transform set: both make all three.
            std::unique_ptr<GfxState> state;
            std::unique_ptr<GfxXYZ2DisplayTransforms> set;
            if (i % 2 == 0) {
                state = std::make_unique<GfxState>(72, 72, &letter, 0, false);
            }
            // Each thread opens its own display profile, so the shared objects under test are the
            // process-wide ones.
            set = std::make_unique<GfxXYZ2DisplayTransforms>(openProfile(displayBytes));
            // Each thread writes only its own element, so the results need no lock.
            srgb[i] = GfxState::sRGBProfile().get();
            xyz[i] = gfxXYZProfile().get();
            built[i] = set->getPerceptual() != nullptr;
        });
    }
    // Joining makes the threads' writes visible here, so the results may be read only after this
    // loop.
    for (std::thread &t : threads) {
        t.join();
    }
    for (int i = 0; i < threadCount; ++i) {
        EXPECT_NE(srgb[i], nullptr);
        // Every thread must have seen the same object. A second profile made in a race would show
        // up as a different address.
        EXPECT_EQ(srgb[i], srgb[0]);
        EXPECT_NE(xyz[i], nullptr);
        EXPECT_EQ(xyz[i], xyz[0]);
        EXPECT_TRUE(built[i]);
    }
}

} // namespace
