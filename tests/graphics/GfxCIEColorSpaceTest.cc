// CalGray, CalRGB and Lab: the parse rules, the built-in sRGB conversion checked against Little CMS 2 converting
// the same colours through profiles of the same parameters (an independent implementation of the same colour
// science, so within a byte), and the display path checked against lcms2's XYZ-to-display transform called
// directly with the library's formats and flags (byte for byte).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <lcms2.h>

#include "document/PageAttrs.h"
#include "graphics/GfxCIEColorSpace.h"
#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxState.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "tests/graphics/ColorSpaceTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/TestProfiles.h"

namespace {

using colorspacetest::colorOf;
using colorspacetest::one;
using testsupport::ErrorCapture;

// GfxState takes its page box by address, so one namespace-scope box serves the states of all the
// tests. No colour check here depends on its size.
const PDFRectangle letter(0, 0, 612, 792);

// Parses the space from text, through the lexer and a small file; the body is object 2. Without a
// state no display transform is attached, so the space converts with the built-in sRGB formulas.
// The file is gone when this returns, so the result is used without it.
template <typename Space> std::unique_ptr<Space> parseCIE(const std::string &body, GfxState *state = nullptr)
{
    colorspacetest::SpaceFile file({body});
    std::unique_ptr<GfxColorSpace> space = file.parse(2, nullptr, state);
    // A failed parse gives a null pointer, and dynamic_cast of null is null, so a refusal and a
    // space of another class both end here. The unique_ptr still owns a space of the wrong class
    // and frees it.
    if (!dynamic_cast<Space *>(space.get())) {
        return nullptr;
    }
    // The dynamic_cast above has proved the class, so the static_cast only restores the type while
    // ownership moves from the base pointer to the derived one.
    return std::unique_ptr<Space>(static_cast<Space *>(space.release()));
}

// [/family << /WhitePoint [white] /Gamma gamma >>] built from doubles, for the exact white points that the
// adaptation tests for: the lexer's decimal conversion is not correctly rounded (0.96422 reads one unit in the
// last place off).
Object cieArray(const char *family, const std::vector<double> &white, double gamma)
{
    auto whiteArray = std::make_unique<Array>(nullptr);
    for (double v : white) {
        whiteArray->add(Object(v));
    }
    auto dict = std::make_unique<Dict>(nullptr);
    dict->add("WhitePoint", Object(std::move(whiteArray)));
    // Gamma is added as a single number for every family. CalGray reads it; CalRGB wants an array
    // of three and ignores it, so a CalRGB array from here has gammas of 1 and, having no Matrix
    // entry, the identity matrix.
    dict->add("Gamma", Object(gamma));
    auto arr = std::make_unique<Array>(nullptr);
    arr->add(Object(objName, family));
    arr->add(Object(std::move(dict)));
    return Object(std::move(arr));
}

// The overload for objects built in memory, which bypasses the lexer so that the doubles reach the
// parser bit for bit. The array is taken by value because parse wants its address, and it lives
// until the parse is done.
template <typename Space> std::unique_ptr<Space> parseCIE(Object obj, GfxState *state = nullptr)
{
    std::unique_ptr<GfxColorSpace> space = GfxColorSpace::parse(nullptr, &obj, nullptr, state);
    if (!dynamic_cast<Space *>(space.get())) {
        return nullptr;
    }
    return std::unique_ptr<Space>(static_cast<Space *>(space.release()));
}

// The D50 white point. The display tests repeat these three numbers when they work out the
// expected XYZ, so a change here has to be made there too.
const std::vector<double> d50 = {0.96422, 1, 0.82521};

// Numbers read from a file may be a unit in the last place off the literal.
void expectDoubles(const std::vector<double> &got, const std::vector<double> &expected)
{
    // A length mismatch leaves this helper before the loop can index past the shorter vector. It
    // does not end the calling test, which goes on with its next check.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // EXPECT_DOUBLE_EQ allows four units in the last place, which covers the lexer's rounding
        // but no real difference.
        EXPECT_DOUBLE_EQ(got[i], expected[i]) << "element " << i;
    }
}

// lcms2 copies the block when it opens a profile for reading from memory, so callers may pass a
// temporary string.
GfxLCMSProfilePtr openProfile(const std::string &bytes)
{
    return make_GfxLCMSProfilePtr(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

GfxRGB rgbOf(const GfxColorSpace &space, const GfxColor &color)
{
    GfxRGB rgb;
    space.getRGB(&color, &rgb);
    return rgb;
}

// As a vector the three components can be compared in one EXPECT_EQ, and a failure prints them
// all.
std::vector<GfxColorComp> rgbComps(const GfxRGB &rgb)
{
    return {rgb.r, rgb.g, rgb.b};
}

// The order c, m, y, k is also that of the bytes lcms2 writes for TYPE_CMYK_8, so the result can
// be compared directly with converted reference bytes.
std::vector<GfxColorComp> cmykComps(const GfxColorSpace &space, const GfxColor &color)
{
    GfxCMYK cmyk;
    space.getCMYK(&color, &cmyk);
    return {cmyk.c, cmyk.m, cmyk.y, cmyk.k};
}

// One lcms2 transform, deleted with the object.
class Transform
{
public:
    Transform(cmsHPROFILE from, cmsUInt32Number inFormat, cmsHPROFILE to, cmsUInt32Number outFormat, int intent)
        : t(cmsCreateTransform(from, inFormat, to, outFormat, static_cast<cmsUInt32Number>(intent), 0x2100))
    {
    }
    ~Transform()
    {
        // cmsCreateTransform returns null when it cannot link the profiles, and then there is
        // nothing to delete.
        if (t) {
            cmsDeleteTransform(t);
        }
    }
    // A copy would hold the same handle, and the two destructors would delete it twice.
    Transform(const Transform &) = delete;
    Transform &operator=(const Transform &) = delete;

    // Converts a single pixel. The buffer holds one byte per channel, so the output format must be
    // an 8-bit one with exactly this many channels: 3 for TYPE_RGB_8, 4 for TYPE_CMYK_8. In must
    // match the input format, which means double for the _DBL formats.
    template <typename In> std::vector<unsigned char> run(const In *in, int channels) const
    {
        std::vector<unsigned char> out(static_cast<size_t>(channels));
        // The last argument counts pixels, not bytes or channels.
        cmsDoTransform(t, in, out.data(), 1);
        return out;
    }
    bool ok() const { return t != nullptr; }

private:
    cmsHTRANSFORM t;
};

// Owns one lcms2 profile handle and closes it at the end of the scope. Where it is used with a
// Transform it is declared first, so the transform is deleted before its profiles are closed.
class Profile
{
public:
    // Takes over a handle that the caller has just created, such as that of cmsCreateXYZProfile;
    // the caller must not close it as well.
    explicit Profile(cmsHPROFILE p) : profile(p) {}
    explicit Profile(const std::string &bytes)
        : profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())))
    {
    }
    ~Profile() { cmsCloseProfile(profile); }
    Profile(const Profile &) = delete;
    Profile &operator=(const Profile &) = delete;
    cmsHPROFILE get() const { return profile; }

private:
    cmsHPROFILE profile;
};

//------------------------------------------------------------------------
// Parsing
//------------------------------------------------------------------------

TEST(GfxCIEColorSpaceTest, RefusalsWithTheirMessages)
{
    // The first four rows have no dictionary as second element. The Lab rows show that Lab is
    // stricter than CalGray and CalRGB: a non-number inside an array of the right length refuses
    // the whole space, where the other two keep a default for that place.
    const std::pair<const char *, const char *> table[] = {
        {"[/CalGray 5]", "Bad CalGray color space"},
        {"[/CalGray]", "Bad CalGray color space"},
        {"[/CalRGB /WhitePoint]", "Bad CalRGB color space"},
        {"[/Lab [0.9505 1 1.089]]", "Bad Lab color space"},
        {"[/Lab << /WhitePoint [0.9505 /x 1.089] >>]", "Bad Lab color space"},
        {"[/Lab << /BlackPoint [0 0 (x)] >>]", "Bad Lab color space"},
        {"[/Lab << /Range [10 /x -5 5] >>]", "Bad Lab color space"},
    };
    for (const auto &[body, message] : table) {
        SCOPED_TRACE(body);
        // The capture has to exist before the file is opened and parsed, so that the count below
        // covers both steps and proves that the refusal is reported just once.
        ErrorCapture errors;
        colorspacetest::SpaceFile file({body});
        EXPECT_EQ(file.parse(), nullptr);
        // Stops the test when nothing was captured, since the lines below read the first record.
        ASSERT_EQ(errors.records().size(), 1u);
        EXPECT_EQ(errors.records()[0].message, message);
        EXPECT_EQ(errors.records()[0].category, errSyntaxWarning);
        EXPECT_EQ(errors.records()[0].pos, -1);
    }
}

TEST(GfxCIEColorSpaceTest, CalGrayEntries)
{
    struct Case
    {
        const char *dict;
        std::vector<double> expected; // white x y z, black x y z, gamma
    };
    // Each expected row has seven numbers in the order of the comparison below. In the last row,
    // for example, /x stands in the Y place of the white point and leaves its default 1, while (y)
    // in the same place of the black point leaves 0.
    const Case cases[] = {
        {"<< >>", {1, 1, 1, 0, 0, 0, 1}},
        {"<< /WhitePoint [0.9505 1 1.089] /BlackPoint [0.1 0.2 0.3] /Gamma 2.2 >>",
         {0.9505, 1, 1.089, 0.1, 0.2, 0.3, 2.2}},
        // Integers, 64-bit integers and reals all count as numbers.
        {"<< /WhitePoint [1 2 3000000000] /Gamma 2 >>", {1, 2, 3000000000.0, 0, 0, 0, 2}},
        // Wrong lengths and types are ignored; a Gamma array is not a number.
        {"<< /WhitePoint [0.9 1] /BlackPoint 0.5 /Gamma [2.2] >>", {1, 1, 1, 0, 0, 0, 1}},
        // Inside an array of the right length a non-number keeps the default of its place.
        {"<< /WhitePoint [0.9 /x 0.8] /BlackPoint [0.1 (y) 0.3] /Gamma /z >>", {0.9, 1, 0.8, 0.1, 0, 0.3, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        ErrorCapture errors;
        const auto cs = parseCIE<GfxCalGrayColorSpace>(std::string("[/CalGray ") + c.dict + "]");
        ASSERT_NE(cs, nullptr);
        // Entries that are ignored or defaulted are passed over silently; only a refused space
        // reports something.
        EXPECT_TRUE(errors.records().empty());
        const GfxCIEPoints &p = cs->getPoints();
        expectDoubles({p.whiteX, p.whiteY, p.whiteZ, p.blackX, p.blackY, p.blackZ, cs->getGamma()}, c.expected);
        EXPECT_EQ(cs->getKind(), csCalGray);
        EXPECT_EQ(cs->getComponentCount(), 1);
        // The space was parsed without a state, so it has no transform to the display.
        EXPECT_EQ(cs->getDisplayTransform(), nullptr);
    }
}

TEST(GfxCIEColorSpaceTest, CalRGBEntries)
{
    struct Case
    {
        const char *dict;
        std::vector<double> gammas;
        std::vector<double> matrix;
    };
    const std::vector<double> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const Case cases[] = {
        {"<< /Gamma [1.8 2 2.2] /Matrix [0.4 0.2 0.02 0.35 0.7 0.1 0.2 0.1 0.9] >>",
         {1.8, 2, 2.2},
         {0.4, 0.2, 0.02, 0.35, 0.7, 0.1, 0.2, 0.1, 0.9}},
        // A single Gamma number is not an array; Matrix arrays of 8 or 10 elements are ignored.
        {"<< /Gamma 2.2 /Matrix [1 2 3 4 5 6 7 8] >>", {1, 1, 1}, identity},
        {"<< /Matrix [1 2 3 4 5 6 7 8 9 10] >>", {1, 1, 1}, identity},
        // A non-number keeps the identity's value at its place only.
        {"<< /Gamma [1.8 /x 2.2] /Matrix [0.4 0.2 0.02 0.35 0.7 0.1 0.2 0.1 /z] >>",
         {1.8, 1, 2.2},
         {0.4, 0.2, 0.02, 0.35, 0.7, 0.1, 0.2, 0.1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        const auto cs = parseCIE<GfxCalRGBColorSpace>(std::string("[/CalRGB ") + c.dict + "]");
        ASSERT_NE(cs, nullptr);
        expectDoubles({cs->getGammaR(), cs->getGammaG(), cs->getGammaB()}, c.gammas);
        // getMatrix points at nine consecutive doubles, in the order of the Matrix array in the
        // file.
        expectDoubles(std::vector<double>(cs->getMatrix(), cs->getMatrix() + 9), c.matrix);
        EXPECT_EQ(cs->getKind(), csCalRGB);
        EXPECT_EQ(cs->getComponentCount(), 3);
    }
}

TEST(GfxCIEColorSpaceTest, LabEntriesDefaultColorAndRanges)
{
    struct Case
    {
        const char *dict;
        std::vector<double> ranges;
        std::vector<GfxColorComp> defaultColor;
    };
    // The default colour is 0 where the range allows it and otherwise the end of the range nearest
    // to 0. With [-20 -10 0.5 7], a* becomes -10 and b* becomes 0.5, which is one / 2 as a
    // component.
    const Case cases[] = {
        {"<< >>", {-100, 100, -100, 100}, {0, 0, 0}},
        // A Range of length 2 is ignored.
        {"<< /Range [-50 50] >>", {-100, 100, -100, 100}, {0, 0, 0}},
        {"<< /Range [10 20 -5 5] >>", {10, 20, -5, 5}, {0, 10 * one, 0}},
        {"<< /Range [-20 -10 0.5 7] >>", {-20, -10, 0.5, 7}, {0, -10 * one, one / 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        const auto cs = parseCIE<GfxLabColorSpace>(std::string("[/Lab ") + c.dict + "]");
        ASSERT_NE(cs, nullptr);
        expectDoubles({cs->getAMin(), cs->getAMax(), cs->getBMin(), cs->getBMax()}, c.ranges);
        // The sevens are no default in any row, so a component that getDefaultColor failed to set
        // would show.
        GfxColor color = colorOf({7, 7, 7});
        cs->getDefaultColor(&color);
        EXPECT_EQ(std::vector<GfxColorComp>(color.c, color.c + 3), c.defaultColor);
        double low[3], range[3];
        // low is the start of each component's range and range its width, not its upper end. L*
        // gives 0 and 100; [10 20 -5 5] gives 10 and 10 for a*, then -5 and 10 for b*.
        cs->getDefaultRanges(low, range, 255);
        expectDoubles({low[0], range[0], low[1], range[1], low[2], range[2]},
                      {0, 100, c.ranges[0], c.ranges[1] - c.ranges[0], c.ranges[2], c.ranges[3] - c.ranges[2]});
        EXPECT_EQ(cs->getKind(), csLab);
    }
}

TEST(GfxCIEColorSpaceTest, CopiesKeepTheirFieldsAndShareTheTransform)
{
    GfxState state(72, 72, &letter, 0, false);
    // The display profile must be set before the parse, because that is when the space takes its
    // transform from the state.
    state.setDisplayProfile(openProfile(testsupport::makeSRGBProfileBytes()));
    const auto cs = parseCIE<GfxCalRGBColorSpace>(
        "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 2 2.2] /Matrix [1 2 3 4 5 6 7 8 9] >>]", &state);
    ASSERT_NE(cs, nullptr);
    ASSERT_NE(cs->getDisplayTransform(), nullptr);
    const std::unique_ptr<GfxColorSpace> copy = cs->copy();
    // copy returns the base type, so this cast checks that the copy is again a CalRGB space. The
    // pointer borrows from copy, which must stay alive while it is used.
    const auto *c = dynamic_cast<const GfxCalRGBColorSpace *>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getPoints().whiteZ, 1.089);
    EXPECT_EQ(c->getGammaB(), 2.2);
    EXPECT_EQ(c->getMatrix()[8], 9);
    // Compares the pointers: the copy refers to the same transform, not to an equal one made anew.
    EXPECT_EQ(c->getDisplayTransform(), cs->getDisplayTransform());
    const GfxColor color = colorOf({one / 3, one / 2, one / 5});
    EXPECT_EQ(rgbComps(rgbOf(*c, color)), rgbComps(rgbOf(*cs, color)));
}

//------------------------------------------------------------------------
// Built-in sRGB
//------------------------------------------------------------------------

TEST(GfxCIEColorSpaceTest, CalGrayD65WhiteGivesFullWhite)
{
    // R and B come out just above 1 and are clipped, G just below; 1.055 · 1 - 0.055 is just below 1 in double
    // precision, so every component truncates to 65535.
    const auto cs = parseCIE<GfxCalGrayColorSpace>(cieArray("CalGray", {0.9505, 1, 1.089}, 1));
    ASSERT_NE(cs, nullptr);
    const GfxColor white = colorOf({one});
    EXPECT_EQ(rgbComps(rgbOf(*cs, white)), (std::vector<GfxColorComp>{65535, 65535, 65535}));
    GfxGray gray;
    cs->getGray(&white, &gray);
    EXPECT_EQ(gray, 65535);
    // White is 65535, one step short of one, so c, m and y are each 1. Their minimum goes to k,
    // which leaves 0, 0, 0, 1 instead of four zeros.
    EXPECT_EQ(cmykComps(*cs, white), (std::vector<GfxColorComp>{0, 0, 0, 1}));
    const GfxColor black = colorOf({0});
    EXPECT_EQ(rgbComps(rgbOf(*cs, black)), (std::vector<GfxColorComp>{0, 0, 0}));
    EXPECT_EQ(cmykComps(*cs, black), (std::vector<GfxColorComp>{0, 0, 0, one}));
}

// lcms2 converts the same colours from a profile of the same parameters to its sRGB profile. The two agree
// within one byte: lcms2 goes through D50 and its own adaptation, and the built-in constants are rounded.
void expectNearLcms(const GfxColorSpace &space, const std::string &profileBytes, cmsUInt32Number inFormat,
                    const std::vector<std::vector<double>> &samples, const std::vector<double> &scale)
{
    Profile from(profileBytes);
    Profile srgb(cmsCreate_sRGBProfile());
    Transform reference(from.get(), inFormat, srgb.get(), TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC);
    // Ends the helper if lcms2 could not build the transform, since run would use a null handle.
    ASSERT_TRUE(reference.ok());
    for (const std::vector<double> &sample : samples) {
        GfxColor color = colorOf({});
        std::vector<double> in(sample.size());
        for (size_t i = 0; i < sample.size(); ++i) {
            color.c[i] = doubleToComp(sample[i]);
            // The reference gets the value read back from the component, not the sample itself.
            // Both sides then start from the same fixed-point number, and the rounding of 0.2,
            // say, does not count as a difference.
            in[i] = compToDouble(color.c[i]) * scale[i];
        }
        const std::vector<unsigned char> expected = reference.run(in.data(), 3);
        const GfxRGB rgb = rgbOf(space, color);
        const GfxColorComp got[3] = {rgb.r, rgb.g, rgb.b};
        for (int i = 0; i < 3; ++i) {
            // The components are reduced to bytes first, so the tolerance of 1 is one step of 255.
            EXPECT_NEAR(compToByte(got[i]), expected[i], 1) << "sample " << sample[0] << " channel " << i;
        }
    }
}

TEST(GfxCIEColorSpaceTest, BuiltInSRGBAgreesWithLcmsProfiles)
{
    {
        SCOPED_TRACE("CalGray, D50 white, gamma 1.8");
        const auto cs = parseCIE<GfxCalGrayColorSpace>(cieArray("CalGray", d50, 1.8));
        ASSERT_NE(cs, nullptr);
        std::vector<std::vector<double>> samples;
        // Seventeen grays from 0 to 1. Sixteenths are exact in binary, so the samples carry no
        // rounding of their own.
        for (int i = 0; i <= 16; ++i) {
            samples.push_back({i / 16.0});
        }
        // The chromaticity is that of d50: 0.3457 / 0.3585 is about 0.964 for X, and (1 - 0.3457 -
        // 0.3585) / 0.3585 is about 0.825 for Z.
        expectNearLcms(*cs, testsupport::makeGrayProfileBytes(0.3457, 0.3585, 1.8), TYPE_GRAY_DBL, samples, {1});
    }
    {
        SCOPED_TRACE("CalRGB, D65 white, sRGB primaries, gamma 2.2");
        // Each three numbers of Matrix are the XYZ of one primary. The X values add up to 0.4124 +
        // 0.3576 + 0.1805 = 0.9505, and Y and Z to 1 and 1.089, so full R, G and B give exactly
        // the white point.
        const auto cs = parseCIE<GfxCalRGBColorSpace>(
            "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] "
            "/Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>]");
        ASSERT_NE(cs, nullptr);
        // White x and y come first, then x and y of red, green and blue. 0.3127 / 0.3290 is about
        // 0.9505, the X of the white point above.
        const testsupport::RGBPrimaries srgbPrimaries = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
        expectNearLcms(*cs, testsupport::makeRGBProfileBytes(srgbPrimaries, 2.2), TYPE_RGB_DBL,
                       {{0, 0, 0},
                        {1, 1, 1},
                        {1, 0, 0},
                        {0, 1, 0},
                        {0, 0, 1},
                        {0.5, 0.5, 0.5},
                        {0.2, 0.6, 0.9},
                        {0.9, 0.3, 0.1},
                        {0.05, 0.1, 0.02}},
                       {1, 1, 1});
    }
    {
        SCOPED_TRACE("Lab, D50 white");
        // Lab has no Gamma entry in PDF, so the 1 only fills the argument.
        const auto cs = parseCIE<GfxLabColorSpace>(cieArray("Lab", d50, 1));
        ASSERT_NE(cs, nullptr);
        // Inside the sRGB gamut, where neither side clips.
        expectNearLcms(*cs, testsupport::makeLabProfileBytes(), TYPE_Lab_DBL,
                       {{100, 0, 0}, {50, 0, 0}, {0, 0, 0}, {5, 0, 0}, {60, 20, -30}, {40, -20, 10}, {75, 5, 40}},
                       {1, 1, 1});
    }
}

TEST(GfxCIEColorSpaceTest, GrayAndCMYKFromTheBuiltInRGB)
{
    // Without a Matrix the identity applies, so the three components after the gamma curve are X,
    // Y and Z themselves.
    const auto cs = parseCIE<GfxCalRGBColorSpace>("[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] >>]");
    ASSERT_NE(cs, nullptr);
    // The second colour has full X and no Y, which lies outside the sRGB gamut, so the relations
    // below are also checked on clipped RGB values.
    for (const GfxColor &color : {colorOf({one / 2, one / 4, one / 8}), colorOf({one, 0, one / 3})}) {
        const GfxRGB rgb = rgbOf(*cs, color);
        GfxGray gray;
        cs->getGray(&color, &gray);
        // The weights add up to 1, and the 0.5 makes the cast round to the nearest component
        // instead of truncating. The inputs are the finished RGB components, so gray has to be
        // derived from them and not from XYZ.
        EXPECT_EQ(gray, static_cast<GfxColorComp>(0.299 * rgb.r + 0.587 * rgb.g + 0.114 * rgb.b + 0.5));
        const GfxColorComp c = one - rgb.r, m = one - rgb.g, y = one - rgb.b;
        // All the gray that c, m and y share moves to k. With 25536, 35536 and 45536, k is 25536
        // and the rest is 0, 10000 and 20000.
        const GfxColorComp k = std::min({c, m, y});
        EXPECT_EQ(cmykComps(*cs, color), (std::vector<GfxColorComp>{c - k, m - k, y - k, k}));
        GfxColor deviceN;
        cs->getDeviceN(&color, &deviceN);
        EXPECT_EQ(std::vector<GfxColorComp>(deviceN.c, deviceN.c + 4),
                  (std::vector<GfxColorComp>{c - k, m - k, y - k, k}));
        // getDeviceN must also clear the components after the first four; the test does not set
        // them beforehand.
        EXPECT_EQ(std::count(deviceN.c + 4, deviceN.c + gfxColorMaxComps, 0), gfxColorMaxComps - 4);
    }
}

//------------------------------------------------------------------------
// Through the display
//------------------------------------------------------------------------

struct Display
{
    const char *name;
    std::string bytes;
    // Must fit the colour space of the profile in bytes. The channel count of the reference is
    // taken from it, and the tests choose their expectations by it.
    cmsUInt32Number format;
};

std::vector<Display> displays()
{
    // The order matters: tests below pick the RGB display as element 1 and the CMYK display as
    // element 2.
    return {
        {"gray", testsupport::makeGrayProfileBytes(), TYPE_GRAY_8},
        {"RGB", testsupport::makeRGBProfileBytes({0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06}, 2.2),
         TYPE_RGB_8},
        {"CMYK", testsupport::makeCMYKProfileBytes(), TYPE_CMYK_8},
    };
}

// What the state's transform gives for a D50-relative XYZ colour, through lcms2 called directly.
std::vector<unsigned char> referenceBytes(const Display &display, int intent, const double xyz[3])
{
    Profile xyzProfile(cmsCreateXYZProfile());
    Profile to(display.bytes);
    Transform t(xyzProfile.get(), TYPE_XYZ_DBL, to.get(), display.format, intent);
    // T_CHANNELS reads the channel count out of the format: 1, 3 or 4 for the displays above.
    return t.run(xyz, static_cast<int>(T_CHANNELS(display.format)));
}

std::vector<GfxColorComp> compsOfBytes(const std::vector<unsigned char> &bytes)
{
    std::vector<GfxColorComp> out;
    for (unsigned char b : bytes) {
        // Widening the reference bytes, rather than narrowing the results, makes the comparison
        // exact: a display result has to be precisely the component of an 8-bit value.
        out.push_back(byteToComp(b));
    }
    return out;
}

TEST(GfxCIEColorSpaceTest, CalGrayThroughEachDisplayEqualsLcms)
{
    // A D50 white point needs no adaptation, so XYZ is the white point scaled by the gamma curve.
    for (const Display &display : displays()) {
        for (const char *intentName : {"Perceptual", "RelativeColorimetric", "Saturation", "AbsoluteColorimetric"}) {
            SCOPED_TRACE(std::string(display.name) + " " + intentName);
            // A new state for each display and intent, so that no transform of an earlier round
            // can be used. Profile and intent are both set before the parse, which picks the
            // transform by them.
            GfxState state(72, 72, &letter, 0, false);
            state.setDisplayProfile(openProfile(display.bytes));
            state.setRenderingIntent(intentName);
            const auto cs = parseCIE<GfxCalGrayColorSpace>(cieArray("CalGray", d50, 2.2), &state);
            ASSERT_NE(cs, nullptr);
            // Without this check a space that missed its transform would fall back to the built-in
            // conversion, and the failures below would not show why.
            ASSERT_EQ(cs->getDisplayTransform(), state.getXYZ2DisplayTransform());
            // The same space parsed without a state serves as the reference for the cases where
            // the display transform is not used for RGB.
            const auto builtIn = parseCIE<GfxCalGrayColorSpace>(cieArray("CalGray", d50, 2.2));
            for (int i = 0; i <= 10; ++i) {
                const GfxColor color = colorOf({doubleToComp(i / 10.0)});
                // The curve is applied to the component read back, the value that the space itself
                // sees. For 0.5, t is about 0.218 and XYZ about 0.210, 0.218, 0.180.
                const double t = std::pow(compToDouble(color.c[0]), 2.2);
                const double xyz[3] = {0.96422 * t, t, 0.82521 * t};
                const std::vector<GfxColorComp> expected =
                    compsOfBytes(referenceBytes(display, state.getCmsRenderingIntent(), xyz));
                const GfxRGB rgb = rgbOf(*cs, color);
                GfxGray gray;
                cs->getGray(&color, &gray);
                if (display.format == TYPE_GRAY_8) {
                    EXPECT_EQ(gray, expected[0]);
                    // RGB of CalGray on a gray or CMYK display is the built-in sRGB.
                    EXPECT_EQ(rgbComps(rgb), rgbComps(rgbOf(*builtIn, color)));
                } else if (display.format == TYPE_RGB_8) {
                    EXPECT_EQ(rgbComps(rgb), expected);
                    EXPECT_EQ(gray, static_cast<GfxColorComp>(0.299 * rgb.r + 0.587 * rgb.g + 0.114 * rgb.b + 0.5));
                } else {
                    EXPECT_EQ(cmykComps(*cs, color), expected);
                    EXPECT_EQ(rgbComps(rgb), rgbComps(rgbOf(*builtIn, color)));
                }
            }
        }
    }
}

TEST(GfxCIEColorSpaceTest, OnACMYKDisplayOnlyLabTakesRGBFromTheTransform)
{
    const Display display = displays()[2];
    GfxState state(72, 72, &letter, 0, false);
    state.setDisplayProfile(openProfile(display.bytes));
    const auto lab = parseCIE<GfxLabColorSpace>(cieArray("Lab", d50, 1), &state);
    // The single Gamma number is ignored, so this space has gammas of 1 and the identity matrix,
    // as has the one parsed without a state.
    const auto calRGB = parseCIE<GfxCalRGBColorSpace>(cieArray("CalRGB", d50, 1), &state);
    const auto calRGBBuiltIn = parseCIE<GfxCalRGBColorSpace>(cieArray("CalRGB", d50, 1));
    ASSERT_TRUE(lab && calRGB && calRGBBuiltIn);
    const GfxColor rgbColor = colorOf({one / 2, one / 3, one / 4});
    // CalRGB has a transform here too, yet its RGB equals that of the space without one.
    EXPECT_EQ(rgbComps(rgbOf(*calRGB, rgbColor)), rgbComps(rgbOf(*calRGBBuiltIn, rgbColor)));

    // L* 100, a* 0, b* 0 is the white point itself, so its XYZ is exact.
    const GfxColor white = colorOf({100 * one, 0, 0});
    const double xyz[3] = {0.96422, 1, 0.82521};
    const std::vector<unsigned char> cmyk = referenceBytes(display, INTENT_RELATIVE_COLORIMETRIC, xyz);
    EXPECT_EQ(cmykComps(*lab, white), compsOfBytes(cmyk));
    double r, g, b;
    // Lab takes the other way: the CMYK bytes of the transform, scaled to 0 to 1, are turned back
    // into RGB. The expected value must therefore start from the rounded bytes and not from XYZ.
    gfxCMYKCubeToRGB(cmyk[0] / 255.0, cmyk[1] / 255.0, cmyk[2] / 255.0, cmyk[3] / 255.0, &r, &g, &b);
    EXPECT_EQ(rgbComps(rgbOf(*lab, white)),
              (std::vector<GfxColorComp>{clampComp(doubleToComp(r)), clampComp(doubleToComp(g)),
                                         clampComp(doubleToComp(b))}));
}

TEST(GfxCIEColorSpaceTest, LabThroughAnRGBDisplayAgreesWithLcmsLab)
{
    // lcms2's Lab-to-XYZ is an independent evaluation of the same formula; the last bits may differ, so the
    // display bytes agree within one.
    const Display display = displays()[1];
    GfxState state(72, 72, &letter, 0, false);
    state.setDisplayProfile(openProfile(display.bytes));
    const auto cs = parseCIE<GfxLabColorSpace>(cieArray("Lab", d50, 1), &state);
    ASSERT_NE(cs, nullptr);
    // L* 3 lies below 8, where the CIE formula changes from a cube to a straight line, so both
    // branches are covered. The other samples vary the signs of a* and b*.
    const double samples[][3] = {{100, 0, 0}, {50, 0, 0}, {3, 0, 0}, {60, 40, -30}, {40, -60, 50}, {85, -5, 90}};
    for (const auto &s : samples) {
        const cmsCIELab labValue = {s[0], s[1], s[2]};
        cmsCIEXYZ xyzValue;
        // With the D50 white, L* 100 gives Y = 1, the scale that referenceBytes expects.
        cmsLab2XYZ(cmsD50_XYZ(), &xyzValue, &labValue);
        const double xyz[3] = {xyzValue.X, xyzValue.Y, xyzValue.Z};
        const std::vector<unsigned char> expected = referenceBytes(display, INTENT_RELATIVE_COLORIMETRIC, xyz);
        const GfxRGB rgb = rgbOf(*cs, colorOf({doubleToComp(s[0]), doubleToComp(s[1]), doubleToComp(s[2])}));
        EXPECT_NEAR(compToByte(rgb.r), expected[0], 1) << s[0] << " " << s[1] << " " << s[2];
        EXPECT_NEAR(compToByte(rgb.g), expected[1], 1) << s[0] << " " << s[1] << " " << s[2];
        EXPECT_NEAR(compToByte(rgb.b), expected[2], 1) << s[0] << " " << s[1] << " " << s[2];
    }
}

TEST(GfxCIEColorSpaceTest, ASpaceKeepsTheTransformOfItsParse)
{
    GfxState state(72, 72, &letter, 0, false);
    state.setDisplayProfile(openProfile(testsupport::makeSRGBProfileBytes()));
    state.setRenderingIntent("Perceptual");
    const auto cs = parseCIE<GfxLabColorSpace>(cieArray("Lab", d50, 1), &state);
    ASSERT_NE(cs, nullptr);
    // Fetched before the state changes. Holding the shared_ptr keeps this transform alive, so its
    // address cannot be reused by a new one and the comparison below stays meaningful.
    const std::shared_ptr<GfxColorTransform> perceptual = state.getXYZ2DisplayTransforms()->getPerceptual();
    state.setRenderingIntent("Saturation");
    // Both things that select a transform have now changed, the intent and the profile. Spaces
    // parsed from here on would get another transform, but the one already parsed must not follow
    // the state.
    state.setDisplayProfile(openProfile(testsupport::makeGrayProfileBytes()));
    EXPECT_EQ(cs->getDisplayTransform(), perceptual);
    EXPECT_EQ(cs->getDisplayTransform()->getIntent(), INTENT_PERCEPTUAL);
}

} // namespace
