// ICCBased spaces: the parse rules with their messages, the alternate-space fallbacks, the device's cache of
// parsed spaces (the intent compared after a hit; documents and display profiles kept apart), the result cache
// of single colours, the PostScript colour-space array, and the space a device builds from its own profile.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <lcms2.h>

#include "graphics/GfxDeviceColorSpace.h"
#include "objects/Array.h"
#include "tests/graphics/ICCTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/TestProfiles.h"
#include "tests/support/TestResources.h"

namespace {

using namespace icctest;
using colorspacetest::colorOf;
using colorspacetest::one;
using colorspacetest::SpaceFile;
using testsupport::ErrorCapture;
using testsupport::TestOutputDevice;

const std::string srgbProfile = testsupport::makeSRGBProfileBytes();
const std::string cmykProfile = testsupport::makeCMYKProfileBytes();
const std::string grayProfile = testsupport::makeGrayProfileBytes();

// An RGB profile other than sRGB, so that a conversion shows which of the two a space was built from.
const std::string wideProfile =
    testsupport::makeRGBProfileBytes({0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06}, 2.2);

std::vector<GfxColorComp> rgbOf(const GfxColorSpace &space, const GfxColor &color)
{
    GfxRGB rgb;
    space.getRGB(&color, &rgb);
    return {rgb.r, rgb.g, rgb.b};
}

std::vector<GfxColorComp> cmykOf(const GfxColorSpace &space, const GfxColor &color)
{
    GfxCMYK cmyk;
    space.getCMYK(&color, &cmyk);
    return {cmyk.c, cmyk.m, cmyk.y, cmyk.k};
}

GfxGray grayOf(const GfxColorSpace &space, const GfxColor &color)
{
    GfxGray gray;
    space.getGray(&color, &gray);
    return gray;
}

// RGB of a colour of an RGB profile through lcms2 directly, to sRGB.
std::vector<GfxColorComp> lcmsRGB(const std::string &profile, const std::vector<unsigned char> &in)
{
    const ReferenceTransform ref(profile, TYPE_RGB_8, "", TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC);
    std::vector<GfxColorComp> out;
    for (unsigned char b : ref.run(in, 1)) {
        out.push_back(byteToComp(b));
    }
    return out;
}

//------------------------------------------------------------------------
// Parsing
//------------------------------------------------------------------------

TEST(GfxICCBasedColorSpaceTest, RefusalsWithTheirMessages)
{
    struct Case
    {
        std::vector<std::string> bodies;
        ErrorCategory category;
        std::string message;
    };
    const Case cases[] = {
        {{"[/ICCBased]"}, errSyntaxError, "Bad ICCBased color space"},
        {{"[/ICCBased 5]"}, errSyntaxWarning, "Bad ICCBased color space (stream)"},
        {{"[/ICCBased 3 0 R]", "<< /N 3 >>"}, errSyntaxWarning, "Bad ICCBased color space (stream)"},
        {{"[/ICCBased 3 0 R]", functiontest::streamBody("/Alternate /DeviceRGB", srgbProfile)},
         errSyntaxWarning,
         "Bad ICCBased color space (N)"},
        {{"[/ICCBased 3 0 R]", functiontest::streamBody("/N 3.0", srgbProfile)},
         errSyntaxWarning,
         "Bad ICCBased color space (N)"},
        {{"[/ICCBased 3 0 R]", profileStream(2, srgbProfile)},
         errSyntaxWarning,
         "Bad ICCBased color space - invalid N"},
        {{"[/ICCBased 3 0 R]", profileStream(0, srgbProfile)},
         errSyntaxWarning,
         "Bad ICCBased color space - invalid N"},
        {{"[/ICCBased 3 0 R]", profileStream(3, srgbProfile, "/Alternate /DeviceGray")},
         errSyntaxWarning,
         "Bad ICCBased color space - N doesn't match alt color space"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        ErrorCapture errors;
        SpaceFile file(c.bodies);
        Object obj = file.fetch(2);
        EXPECT_EQ(GfxColorSpace::parse(nullptr, &obj, nullptr, nullptr), nullptr);
        ASSERT_EQ(errors.formatted(), (std::vector<std::string>{std::to_string(c.category) + " -1 " + c.message}));
    }
}

TEST(GfxICCBasedColorSpaceTest, TooManyComponentsAreCutToFour)
{
    ErrorCapture errors;
    const std::unique_ptr<GfxICCBasedColorSpace> cs = parseProfile(5, cmykProfile, nullptr, "/Alternate /DeviceCMYK");
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(errors.formatted(),
              (std::vector<std::string>{std::to_string(errSyntaxError) +
                                        " -1 ICCBased color space with too many (5 > 4) components"}));
    EXPECT_EQ(cs->getComponentCount(), 4);
    EXPECT_EQ(cs->getAlternateSpace()->getKind(), csDeviceCMYK);
    ASSERT_NE(cs->getTransform(), nullptr);
    EXPECT_EQ(cs->getTransform()->getInputPixelType(), PT_CMYK);
}

TEST(GfxICCBasedColorSpaceTest, AlternateSpaces)
{
    struct Case
    {
        int n;
        std::string alternate;
        GfxColorSpaceKind kind;
        int messages;
    };
    const Case cases[] = {
        {1, "", csDeviceGray, 0},
        {3, "", csDeviceRGB, 0},
        {4, "", csDeviceCMYK, 0},
        {3, "/Alternate null", csDeviceRGB, 0},
        // An Alternate that does not parse gives the device space of N after its own message.
        {3, "/Alternate /Foo", csDeviceRGB, 1},
        {1, "/Alternate [/CalGray << >>]", csCalGray, 0},
        {3, "/Alternate [/Lab << >>]", csLab, 0},
        {3, "/Alternate [/ICCBased 4 0 R]", csICCBased, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.alternate);
        ErrorCapture errors;
        SpaceFile file({"[/ICCBased 3 0 R]",
                        profileStream(c.n,
                                      c.n == 1   ? grayProfile
                                      : c.n == 3 ? srgbProfile
                                                 : cmykProfile,
                                      c.alternate),
                        profileStream(3, wideProfile)});
        const std::unique_ptr<GfxICCBasedColorSpace> cs = parseICC(file, 2);
        ASSERT_NE(cs, nullptr);
        EXPECT_EQ(cs->getAlternateSpace()->getKind(), c.kind);
        EXPECT_EQ(static_cast<int>(errors.records().size()), c.messages);
        EXPECT_EQ(cs->getKind(), csICCBased);
        EXPECT_EQ(cs->getComponentCount(), c.n);
        EXPECT_EQ(cs->getRef(), (Ref{3, 0}));
    }
}

TEST(GfxICCBasedColorSpaceTest, RangeGivesTheDefaultColour)
{
    struct Case
    {
        std::string range;
        std::vector<double> min, max;
        std::vector<GfxColorComp> defaultColor;
    };
    const Case cases[] = {
        {"", {0, 0, 0}, {1, 1, 1}, {0, 0, 0}},
        // A name in place of a maximum gives 1, in place of a minimum 0.
        {"/Range [0.25 0.75 /x /y -1 -0.5]", {0.25, 0, -1}, {0.75, 1, -0.5}, {one / 4, 0, -one / 2}},
        // Only an array of exactly 2·N numbers counts.
        {"/Range [0.25 0.75 0.5 1]", {0, 0, 0}, {1, 1, 1}, {0, 0, 0}},
        {"/Range 5", {0, 0, 0}, {1, 1, 1}, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.range);
        const std::unique_ptr<GfxICCBasedColorSpace> cs = parseProfile(3, srgbProfile, nullptr, c.range);
        ASSERT_NE(cs, nullptr);
        GfxColor color = colorOf({9, 9, 9});
        cs->getDefaultColor(&color);
        EXPECT_EQ(std::vector<GfxColorComp>(color.c, color.c + 3), c.defaultColor);
        for (int i = 0; i < 3; ++i) {
            // The lexer's decimals may be a unit in the last place off the literals.
            EXPECT_DOUBLE_EQ(cs->getRangeMin(i), c.min[static_cast<size_t>(i)]);
            EXPECT_DOUBLE_EQ(cs->getRangeMax(i), c.max[static_cast<size_t>(i)]);
        }
        // Image decoding takes the alternate's ranges.
        double low[3], span[3];
        cs->getDefaultRanges(low, span, 255);
        EXPECT_EQ((std::vector<double>{low[0], span[0], low[2], span[2]}), (std::vector<double>{0, 1, 0, 1}));
    }
}

TEST(GfxICCBasedColorSpaceTest, AnUnreadableProfileLeavesEveryConversionToTheAlternate)
{
    for (const std::string &garbage : {std::string("not a profile at all"), std::string()}) {
        SCOPED_TRACE(garbage);
        ErrorCapture errors;
        TestOutputDevice device;
        SpaceFile file({"[/ICCBased 3 0 R]", profileStream(3, garbage)});
        const std::unique_ptr<GfxICCBasedColorSpace> cs = parseICC(file, 2, &device);
        ASSERT_NE(cs, nullptr);
        EXPECT_EQ(errors.count("read ICCBased color space profile error"), 1);
        EXPECT_EQ(cs->getProfile(), nullptr);
        EXPECT_EQ(cs->getTransform(), nullptr);
        EXPECT_EQ(cs->getLineTransform(), nullptr);
        const GfxColor color = colorOf({one / 2, one / 4, one});
        EXPECT_EQ(rgbOf(*cs, color), (std::vector<GfxColorComp>{one / 2, one / 4, one}));
        EXPECT_EQ(grayOf(*cs, color), static_cast<GfxColorComp>(0.3 * (one / 2) + 0.59 * (one / 4) + 0.11 * one + 0.5));
        GfxCMYK cmyk;
        GfxDeviceRGBColorSpace().getCMYK(&color, &cmyk);
        EXPECT_EQ(cmykOf(*cs, color), (std::vector<GfxColorComp>{cmyk.c, cmyk.m, cmyk.y, cmyk.k}));
        // Rows go to DeviceRGB's rows.
        EXPECT_TRUE(cs->useGetRGBLine());
        const unsigned char in[3] = {10, 20, 30};
        unsigned char out[3] = {};
        cs->getRGBLine(in, out, 1);
        EXPECT_EQ(std::memcmp(in, out, 3), 0);
        EXPECT_EQ(cs->getPostScriptCSA(), nullptr);
        EXPECT_EQ(errors.count("profile is nullptr"), 1);
        // The space is still cached: a second parse reads nothing and reports nothing more. It was built without
        // a transform, so under the relative colorimetric intent it counts as another intent and is parsed anew.
        errors.clear();
        EXPECT_NE(parseICC(file, 2, &device), nullptr);
        EXPECT_EQ(errors.count("read ICCBased color space profile error"), 1);
        const std::unique_ptr<GfxState> perceptual = stateFor("", "Perceptual");
        errors.clear();
        EXPECT_NE(parseICC(file, 2, &device, perceptual.get()), nullptr);
        EXPECT_EQ(errors.count("read ICCBased color space profile error"), 0);
    }
}

TEST(GfxICCBasedColorSpaceTest, AProfileThatMakesNoTransformIsReported)
{
    // A 3CLR profile names no lcms2 colour space of its own: the single transform (which declares one) is
    // refused, the row transform (which declares none) is made.
    ErrorCapture errors;
    const std::unique_ptr<GfxICCBasedColorSpace> cs =
        parseProfile(3, testsupport::makeThreeColorantProfileBytes(), nullptr);
    ASSERT_NE(cs, nullptr);
    EXPECT_NE(cs->getProfile(), nullptr);
    EXPECT_EQ(cs->getTransform(), nullptr);
    EXPECT_EQ(errors.count("Can't create transform"), 1);
    // Single colours go to the alternate.
    const GfxColor color = colorOf({one, 0, one / 2});
    EXPECT_EQ(rgbOf(*cs, color), (std::vector<GfxColorComp>{one, 0, one / 2}));
}

TEST(GfxICCBasedColorSpaceTest, AProfileOfAnUnknownColourSpaceCountsAsRGB)
{
    // Any four bytes may stand where the colour space is named; they are no value of lcms2's enum.
    std::string profile = srgbProfile;
    profile.replace(16, 4, "\xb4\x9e\x12\xd8");
    ErrorCapture errors;
    const std::unique_ptr<GfxICCBasedColorSpace> cs = parseProfile(3, profile, nullptr);
    ASSERT_NE(cs, nullptr);
    ASSERT_NE(cs->getProfile(), nullptr);
    EXPECT_EQ(lcmsPixelTypeOf(cmsGetColorSpace(cs->getProfile().get())), PT_RGB);
    // The profile's tables no longer match a colour space lcms2 knows for them.
    EXPECT_EQ(cs->getTransform(), nullptr);
    EXPECT_GE(errors.count("Can't create transform"), 1);
}

//------------------------------------------------------------------------
// The device's cache of parsed spaces
//------------------------------------------------------------------------

TEST(GfxICCBasedColorSpaceTest, ARepeatedParseForTheSameDeviceSharesProfileAndTransforms)
{
    TestOutputDevice device;
    SpaceFile file({"[/ICCBased 3 0 R]", profileStream(3, srgbProfile)});
    const std::unique_ptr<GfxICCBasedColorSpace> first = parseICC(file, 2, &device);
    const std::unique_ptr<GfxICCBasedColorSpace> second = parseICC(file, 2, &device);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->getProfile(), second->getProfile());
    EXPECT_EQ(first->getTransform(), second->getTransform());
    EXPECT_EQ(first->getLineTransform(), second->getLineTransform());

    // Without a device, and for a stream given directly rather than by reference, nothing is cached.
    EXPECT_NE(parseICC(file, 2)->getProfile(), parseICC(file, 2)->getProfile());
    Object streamObj = file.fetch(3);
    Array direct(nullptr);
    direct.add(Object(objName, "ICCBased"));
    direct.add(std::move(streamObj));
    const auto a = GfxICCBasedColorSpace::parse(direct, &device, nullptr, 0);
    const auto b = GfxICCBasedColorSpace::parse(direct, &device, nullptr, 0);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->getProfile(), b->getProfile());
    EXPECT_EQ(a->getRef(), Ref::INVALID());
}

TEST(GfxICCBasedColorSpaceTest, TheCachedSpaceServesOnlyItsOwnIntent)
{
    TestOutputDevice device;
    SpaceFile file({"[/ICCBased 3 0 R]", profileStream(3, srgbProfile)});
    const std::unique_ptr<GfxState> perceptual = stateFor("", "Perceptual");
    const std::unique_ptr<GfxState> relative = stateFor("", "RelativeColorimetric");
    const auto p1 = parseICC(file, 2, &device, perceptual.get());
    const auto r1 = parseICC(file, 2, &device, relative.get());
    const auto r2 = parseICC(file, 2, &device, relative.get());
    ASSERT_TRUE(p1 && r1 && r2);
    EXPECT_EQ(p1->getTransform()->getIntent(), INTENT_PERCEPTUAL);
    EXPECT_EQ(r1->getTransform()->getIntent(), INTENT_RELATIVE_COLORIMETRIC);
    EXPECT_NE(r1->getProfile(), p1->getProfile());
    EXPECT_EQ(r2->getTransform(), r1->getTransform());
    // Without a state the intent is relative colorimetric: the newest entry serves.
    const auto none = parseICC(file, 2, &device);
    EXPECT_EQ(none->getTransform(), r1->getTransform());
    // The perceptual entry is behind it, and the lookup stops at the first entry of the reference.
    const auto p2 = parseICC(file, 2, &device, perceptual.get());
    EXPECT_NE(p2->getTransform(), p1->getTransform());
    EXPECT_EQ(p2->getTransform()->getIntent(), INTENT_PERCEPTUAL);
}

TEST(GfxICCBasedColorSpaceTest, TheCacheKeepsFiveSpaces)
{
    std::vector<std::string> bodies;
    for (int i = 0; i < 6; ++i) {
        bodies.push_back("[/ICCBased " + std::to_string(8 + i) + " 0 R]"); // objects 2 .. 7
    }
    for (int i = 0; i < 6; ++i) {
        bodies.push_back(profileStream(3, srgbProfile)); // objects 8 .. 13
    }
    SpaceFile file(bodies);
    TestOutputDevice device;
    std::vector<GfxLCMSProfilePtr> profiles;
    for (int i = 0; i < 6; ++i) {
        profiles.push_back(parseICC(file, 2 + i, &device)->getProfile());
    }
    // The sixth put dropped the first; the others are still there.
    for (int i = 5; i >= 1; --i) {
        EXPECT_EQ(parseICC(file, 2 + i, &device)->getProfile(), profiles[static_cast<size_t>(i)]) << i;
    }
    EXPECT_NE(parseICC(file, 2, &device)->getProfile(), profiles[0]);
}

TEST(GfxICCBasedColorSpaceTest, OneDeviceKeepsDocumentsAndDisplayProfilesApart)
{
    // Two documents whose ICCBased spaces have the same object numbers and different profiles, drawn in turn
    // through one device: each gets its own profile.
    TestOutputDevice device;
    const GfxColor color = colorOf({one / 5, one / 2, one * 4 / 5});
    const std::vector<unsigned char> bytes = {compToByte(one / 5), compToByte(one / 2), compToByte(one * 4 / 5)};
    ASSERT_NE(lcmsRGB(srgbProfile, bytes), lcmsRGB(wideProfile, bytes));
    {
        SpaceFile first({"[/ICCBased 3 0 R]", profileStream(3, srgbProfile)});
        SpaceFile second({"[/ICCBased 3 0 R]", profileStream(3, wideProfile)});
        EXPECT_EQ(rgbOf(*parseICC(first, 2, &device), color), lcmsRGB(srgbProfile, bytes));
        EXPECT_EQ(rgbOf(*parseICC(second, 2, &device), color), lcmsRGB(wideProfile, bytes));
        EXPECT_EQ(rgbOf(*parseICC(first, 2, &device), color), lcmsRGB(srgbProfile, bytes));
    }
    // A document opened after the others are gone, whose table may sit where theirs did, is not taken for them.
    for (int i = 0; i < 3; ++i) {
        SpaceFile later({"[/ICCBased 3 0 R]", profileStream(3, i % 2 ? srgbProfile : wideProfile)});
        EXPECT_EQ(rgbOf(*parseICC(later, 2, &device), color), lcmsRGB(i % 2 ? srgbProfile : wideProfile, bytes));
    }

    // One document under two display profiles: each parse is built for its display.
    SpaceFile file({"[/ICCBased 3 0 R]", profileStream(3, srgbProfile)});
    const std::unique_ptr<GfxState> toGray = stateFor(grayProfile);
    const std::unique_ptr<GfxState> toCMYK = stateFor(cmykProfile);
    const auto gray = parseICC(file, 2, &device, toGray.get());
    const auto cmyk = parseICC(file, 2, &device, toCMYK.get());
    EXPECT_EQ(gray->getTransform()->getTransformPixelType(), PT_GRAY);
    EXPECT_EQ(cmyk->getTransform()->getTransformPixelType(), PT_CMYK);
    EXPECT_EQ(parseICC(file, 2, &device, toGray.get())->getTransform(), gray->getTransform());
}

//------------------------------------------------------------------------
// Conversions that do not reach the transform
//------------------------------------------------------------------------

TEST(GfxICCBasedColorSpaceTest, GrayDisplay)
{
    // The single transform gives gray; RGB and CMYK go to the alternate, and there is no row transform.
    const std::unique_ptr<GfxState> state = stateFor(grayProfile);
    const std::unique_ptr<GfxICCBasedColorSpace> cs = parseProfile(3, srgbProfile, state.get());
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(cs->getLineTransform(), nullptr);
    const GfxColor color = colorOf({one, one / 2, 0});
    EXPECT_EQ(rgbOf(*cs, color), (std::vector<GfxColorComp>{one, one / 2, 0}));
    EXPECT_EQ(cmykOf(*cs, color), (std::vector<GfxColorComp>{0, one / 2, one, 0}));
    EXPECT_TRUE(cs->useGetRGBLine());
    const unsigned char in[6] = {255, 128, 0, 1, 2, 3};
    unsigned char out[8] = {};
    cs->getCMYKLine(in, out, 2);
    unsigned char expected[8] = {};
    GfxDeviceRGBColorSpace().getCMYKLine(in, expected, 2);
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);
}

TEST(GfxICCBasedColorSpaceTest, AFourComponentSpaceOnAnRGBDisplayKeepsItsCMYK)
{
    const std::unique_ptr<GfxState> state = stateFor(wideProfile);
    const std::unique_ptr<GfxICCBasedColorSpace> cs = parseProfile(4, cmykProfile, state.get());
    ASSERT_NE(cs, nullptr);
    const GfxColor color = colorOf({one / 4, one / 2, 0, one / 8});
    EXPECT_EQ(cmykOf(*cs, color), (std::vector<GfxColorComp>{one / 4, one / 2, 0, one / 8}));
    const unsigned char in[4] = {10, 20, 30, 40};
    unsigned char cmyk[4] = {};
    cs->getCMYKLine(in, cmyk, 1);
    EXPECT_EQ(std::memcmp(cmyk, in, 4), 0);
    unsigned char deviceN[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    cs->getDeviceNLine(in, deviceN, 1);
    EXPECT_EQ(std::vector<unsigned char>(deviceN, deviceN + 8),
              (std::vector<unsigned char>{10, 20, 30, 40, 0, 0, 0, 0}));
    // RGB still goes through the profile.
    const ReferenceTransform ref(cmykProfile, TYPE_CMYK_8, wideProfile, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC);
    const std::vector<unsigned char> rgb =
        ref.run({compToByte(one / 4), compToByte(one / 2), 0, compToByte(one / 8)}, 1);
    EXPECT_EQ(rgbOf(*cs, color),
              (std::vector<GfxColorComp>{byteToComp(rgb[0]), byteToComp(rgb[1]), byteToComp(rgb[2])}));
}

TEST(GfxICCBasedColorSpaceTest, RGBThroughACMYKDisplayUsesTheInkCubeInEveryForm)
{
    const std::unique_ptr<GfxState> state = stateFor(cmykProfile);
    const std::unique_ptr<GfxICCBasedColorSpace> cs = parseProfile(3, srgbProfile, state.get());
    ASSERT_NE(cs, nullptr);
    const unsigned char in[3] = {200, 60, 30};
    const ReferenceTransform ref(srgbProfile, TYPE_RGB_8, cmykProfile, TYPE_CMYK_8, INTENT_RELATIVE_COLORIMETRIC);
    const std::vector<unsigned char> ink = ref.run({in[0], in[1], in[2]}, 1);
    unsigned char expected[3];
    GfxDeviceCMYKColorSpace().getRGBLine(ink.data(), expected, 1);
    unsigned char bytes[3];
    cs->getRGBLine(in, bytes, 1);
    unsigned int word;
    cs->getRGBLine(in, &word, 1);
    unsigned char rgbx[4];
    cs->getRGBXLine(in, rgbx, 1);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 3), std::vector<unsigned char>(expected, expected + 3));
    EXPECT_EQ(word, (unsigned{expected[0]} << 16) | (unsigned{expected[1]} << 8) | expected[2]);
    EXPECT_EQ(std::vector<unsigned char>(rgbx, rgbx + 4),
              (std::vector<unsigned char>{expected[0], expected[1], expected[2], 255}));
}

TEST(GfxICCBasedColorSpaceTest, ARowOfNoPixelsTouchesNothing)
{
    const std::unique_ptr<GfxState> state = stateFor(cmykProfile);
    const std::unique_ptr<GfxICCBasedColorSpace> cs = parseProfile(3, srgbProfile, state.get());
    ASSERT_NE(cs, nullptr);
    const unsigned char in[3] = {1, 2, 3};
    unsigned char out[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    unsigned int word = 7;
    for (int length : {0, -5}) {
        cs->getRGBLine(in, out, length);
        cs->getRGBLine(in, &word, length);
        cs->getRGBXLine(in, out, length);
        cs->getCMYKLine(in, out, length);
        cs->getDeviceNLine(in, out, length);
    }
    EXPECT_EQ(std::vector<unsigned char>(out, out + 8), std::vector<unsigned char>(8, 7));
    EXPECT_EQ(word, 7u);
}

//------------------------------------------------------------------------
// The result cache
//------------------------------------------------------------------------

// What getRGB gives through a CMYK display: the cube at full precision, and rounded to bytes as the cache keeps it.
struct CubeResult
{
    std::vector<GfxColorComp> full, cached;
};

CubeResult cubeResult(const std::vector<unsigned char> &in)
{
    const ReferenceTransform ref(srgbProfile, TYPE_RGB_8, cmykProfile, TYPE_CMYK_8, INTENT_RELATIVE_COLORIMETRIC);
    const std::vector<unsigned char> ink = ref.run(in, 1);
    double v[3];
    gfxCMYKCubeToRGB(ink[0] / 255.0, ink[1] / 255.0, ink[2] / 255.0, ink[3] / 255.0, &v[0], &v[1], &v[2]);
    CubeResult r;
    for (double x : v) {
        r.full.push_back(clampComp(doubleToComp(x)));
        r.cached.push_back(byteToComp(static_cast<unsigned char>(x * 255)));
    }
    return r;
}

TEST(GfxICCBasedColorSpaceTest, CachedResultsAreTheBytesOfTheFirstConversion)
{
    const std::unique_ptr<GfxState> state = stateFor(cmykProfile);
    const std::unique_ptr<GfxICCBasedColorSpace> cs = parseProfile(3, srgbProfile, state.get());
    ASSERT_NE(cs, nullptr);
    const CubeResult expected = cubeResult({128, 64, 32});
    ASSERT_NE(expected.full, expected.cached);
    const GfxColor color = colorOf({byteToComp(128), byteToComp(64), byteToComp(32)});
    EXPECT_EQ(rgbOf(*cs, color), expected.full);
    EXPECT_EQ(rgbOf(*cs, color), expected.cached);
    // Components that round to the same bytes share the entry.
    EXPECT_EQ(rgbOf(*cs, colorOf({byteToComp(128) - 100, byteToComp(64) + 100, byteToComp(32)})), expected.cached);
    // A copy starts with an empty cache.
    EXPECT_EQ(rgbOf(*cs->copy(), color), expected.full);
}

TEST(GfxICCBasedColorSpaceTest, TheResultCacheStopsAfter2049Colours)
{
    const std::unique_ptr<GfxState> state = stateFor(cmykProfile);
    const std::unique_ptr<GfxICCBasedColorSpace> cs = parseProfile(3, srgbProfile, state.get());
    ASSERT_NE(cs, nullptr);
    const auto colour = [](int i) {
        return colorOf({byteToComp(static_cast<unsigned char>(i % 256)),
                        byteToComp(static_cast<unsigned char>(i / 256)), byteToComp(77)});
    };
    const auto bytes = [](int i) {
        return std::vector<unsigned char>{static_cast<unsigned char>(i % 256), static_cast<unsigned char>(i / 256), 77};
    };
    ASSERT_EQ(GfxICCBasedColorSpace::maxCachedResults, 2049u);
    for (int i = 0; i < 2049; ++i) {
        const GfxColor c = colour(i);
        GfxRGB rgb;
        cs->getRGB(&c, &rgb);
    }
    // Stored: repeats come rounded to bytes.
    for (int i : {0, 1000, 2048}) {
        EXPECT_EQ(rgbOf(*cs, colour(i)), cubeResult(bytes(i)).cached) << i;
    }
    // Not stored: every request converts again.
    for (int i : {2049, 2100}) {
        const CubeResult expected = cubeResult(bytes(i));
        ASSERT_NE(expected.full, expected.cached) << i;
        EXPECT_EQ(rgbOf(*cs, colour(i)), expected.full) << i;
        EXPECT_EQ(rgbOf(*cs, colour(i)), expected.full) << i;
    }
}

TEST(GfxICCBasedColorSpaceTest, GrayAndCMYKResultsAreCachedByteExact)
{
    const std::vector<std::pair<std::string, int>> displays = {{grayProfile, PT_GRAY}, {cmykProfile, PT_CMYK}};
    for (const auto &[display, type] : displays) {
        SCOPED_TRACE(type);
        const std::unique_ptr<GfxState> state = stateFor(display);
        const std::unique_ptr<GfxICCBasedColorSpace> cs = parseProfile(3, srgbProfile, state.get());
        ASSERT_NE(cs, nullptr);
        const GfxColor color = colorOf({one / 3, one / 7, one});
        if (type == PT_GRAY) {
            const GfxGray first = grayOf(*cs, color);
            EXPECT_EQ(grayOf(*cs, color), first);
            EXPECT_EQ(compToByte(first) * 257 + (compToByte(first) >> 7), first);
        } else {
            const std::vector<GfxColorComp> first = cmykOf(*cs, color);
            EXPECT_EQ(cmykOf(*cs, color), first);
        }
    }
}

//------------------------------------------------------------------------
// PostScript and the device's own spaces
//------------------------------------------------------------------------

TEST(GfxICCBasedColorSpaceTest, PostScriptColourSpaceArrayIsMadeOnce)
{
    const std::unique_ptr<GfxState> state = stateFor("", "Saturation");
    const std::unique_ptr<GfxICCBasedColorSpace> cs = parseProfile(3, srgbProfile, state.get());
    ASSERT_NE(cs, nullptr);
    const char *text = cs->getPostScriptCSA();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(cs->getPostScriptCSA(), text);
    // lcms2 called directly for the intent of the single transform gives the same text.
    const cmsHPROFILE p = cmsOpenProfileFromMem(srgbProfile.data(), static_cast<cmsUInt32Number>(srgbProfile.size()));
    const cmsUInt32Number size = cmsGetPostScriptCSA(nullptr, p, INTENT_SATURATION, 0, nullptr, 0);
    std::string expected(size, '\0');
    cmsGetPostScriptCSA(nullptr, p, INTENT_SATURATION, 0, expected.data(), size);
    cmsCloseProfile(p);
    EXPECT_EQ(std::string(text), expected.c_str());
    // A copy makes its own.
    const std::unique_ptr<GfxICCBasedColorSpace> copy = cs->copyAsOwnType();
    const char *copyText = copy->getPostScriptCSA();
    ASSERT_NE(copyText, nullptr);
    EXPECT_NE(copyText, text);
    EXPECT_STREQ(copyText, text);
}

TEST(GfxICCBasedColorSpaceTest, ADeviceBuildsDefaultSpacesFromItsProfiles)
{
    // As a device does for a new page: N, a device alternate, no stream, then the profile and the transforms.
    const std::unique_ptr<GfxState> state = stateFor(wideProfile, "Perceptual");
    GfxICCBasedColorSpace cs(3, std::make_unique<GfxDeviceRGBColorSpace>(), nullptr);
    EXPECT_EQ(cs.getRef(), Ref::INVALID());
    EXPECT_EQ(cs.getTransform(), nullptr);
    cs.buildTransforms(state.get());
    EXPECT_EQ(cs.getTransform(), nullptr);
    cs.setProfile(openProfile(srgbProfile));
    EXPECT_EQ(cs.getTransform(), nullptr);
    cs.buildTransforms(state.get());
    ASSERT_NE(cs.getTransform(), nullptr);
    ASSERT_NE(cs.getLineTransform(), nullptr);
    EXPECT_EQ(cs.getTransform()->getIntent(), INTENT_PERCEPTUAL);
    const ReferenceTransform ref(srgbProfile, TYPE_RGB_8, wideProfile, TYPE_RGB_8, INTENT_PERCEPTUAL);
    const std::vector<unsigned char> rgb = ref.run({200, 100, 50}, 1);
    EXPECT_EQ(rgbOf(cs, colorOf({byteToComp(200), byteToComp(100), byteToComp(50)})),
              (std::vector<GfxColorComp>{byteToComp(rgb[0]), byteToComp(rgb[1]), byteToComp(rgb[2])}));
    // A later gray display replaces the single transform and keeps the row transform.
    const std::shared_ptr<GfxColorTransform> line = cs.getLineTransform();
    const std::unique_ptr<GfxState> gray = stateFor(grayProfile);
    cs.buildTransforms(gray.get());
    EXPECT_EQ(cs.getTransform()->getTransformPixelType(), PT_GRAY);
    EXPECT_EQ(cs.getLineTransform(), line);
}

} // namespace

namespace {

TEST(GfxICCBasedColorSpaceConcurrencyTest, CopiesOfOneSpaceConvertOnThreadsOfTheirOwn)
{
    // Copies share the profile and the transforms but not their result caches or row buffers, so each thread
    // may convert through its own copy while the others do.
    const std::unique_ptr<GfxState> state = stateFor(cmykProfile);
    const std::unique_ptr<GfxICCBasedColorSpace> original = parseProfile(3, srgbProfile, state.get());
    ASSERT_NE(original, nullptr);
    std::vector<std::unique_ptr<GfxICCBasedColorSpace>> copies;
    for (int t = 0; t < 4; ++t) {
        copies.push_back(original->copyAsOwnType());
    }
    std::vector<unsigned char> row(3 * 256);
    for (size_t i = 0; i < row.size(); ++i) {
        row[i] = static_cast<unsigned char>(i * 7);
    }
    std::vector<std::vector<unsigned char>> results(copies.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < copies.size(); ++t) {
        threads.emplace_back([&, t] {
            GfxICCBasedColorSpace &cs = *copies[t];
            std::vector<unsigned char> &out = results[t];
            for (int i = 0; i < 300; ++i) {
                const GfxColor color = colorOf({byteToComp(static_cast<unsigned char>(i)), one / 2, one / 3});
                GfxRGB rgb;
                cs.getRGB(&color, &rgb);
                out.push_back(compToByte(rgb.r));
            }
            std::vector<unsigned char> rgb(row.size());
            cs.getRGBLine(row.data(), rgb.data(), 256);
            out.insert(out.end(), rgb.begin(), rgb.end());
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    for (size_t t = 1; t < results.size(); ++t) {
        EXPECT_EQ(results[t], results[0]);
    }
}

} // namespace
