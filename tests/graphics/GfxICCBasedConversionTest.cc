// ICC-based conversions against Little CMS 2 called directly: the same profile, display profile, intent, flags
// (no optimisation, black-point compensation) and pixel formats must give the same bytes, for single colours
// and for rows. The input profiles are those of icc-profiles-free, profiles made with lcms2 (sRGB, gray, Lab,
// the synthesised CMYK output profile) and the profile embedded in one of the Debian documentation PDFs.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <lcms2.h>

#include "base/GooString.h"
#include "document/PDFDoc.h"
#include "graphics/GfxDeviceColorSpace.h"
#include "objects/Stream.h"
#include "objects/XRef.h"
#include "tests/graphics/ICCTestSupport.h"
#include "tests/support/TestProfiles.h"

namespace {

using namespace icctest;

// Checks a colour space built from an ICC profile against lcms2 by converting the same samples on
// both roads and comparing the results exactly. Apart from the Lab white test, the tests hand a
// space and its raw profile bytes to expectMatchesLcms, which looks at the transform's properties
// first, then at single colours, then at rows. The byte tuples from samples() serve both:
// colorOfBytes turns them into components for the single colours, while the rows take them
// unchanged. The pixel type of the display profile decides which getters and row converters are
// compared, and a gray display ends after the single colours.
struct InputProfile
{
    std::string name;
    std::string bytes;
    // Component count handed to parseProfile. It is listed by hand, so an entry added to the lists
    // below must state the channel count of its profile.
    int n;
};

std::vector<InputProfile> inputProfiles()
{
    std::vector<InputProfile> profiles = {
        {"lcms2 sRGB", testsupport::makeSRGBProfileBytes(), 3},
        {"lcms2 gray", testsupport::makeGrayProfileBytes(), 1},
        {"lcms2 Lab", testsupport::makeLabProfileBytes(), 3},
        {"synthesised CMYK", testsupport::makeCMYKProfileBytes(), 4},
    };
    const std::pair<const char *, int> system[] = {
        {"sRGB.icc", 3},     {"compatibleWithAdobeRGB1998.icc", 3},
        {"Gray.icc", 1},     {"Gray-CIE_L.icc", 1},
        {"LCMSLABI.ICM", 3}, {"ITULab.icc", 3},
    };
    for (const auto &[name, n] : system) {
        const std::string bytes = systemProfile(name);
        // A profile that systemProfile gives back empty is left out, so the number of combinations
        // depends on the machine. The four profiles made in memory are there in any case.
        if (!bytes.empty()) {
            profiles.push_back({name, bytes, n});
        }
    }
    return profiles;
}

// The bytes go to both sides, to the state the space is parsed with and to the reference
// transform. The name serves only to label failures.
struct Display
{
    const char *name;
    std::string bytes; // empty: no display profile, so sRGB
};

std::vector<Display> displays()
{
    const std::string adobe = systemProfile("compatibleWithAdobeRGB1998.icc");
    // Without the installed RGB profile the second entry falls back to sRGB bytes, so an
    // explicitly given RGB display profile is still tested beside the case where none is given.
    return {
        {"none (sRGB)", ""},
        {"RGB", adobe.empty() ? testsupport::makeSRGBProfileBytes() : adobe},
        {"CMYK", testsupport::makeCMYKProfileBytes()},
        {"gray", testsupport::makeGrayProfileBytes()},
    };
}

// Input bytes covering each component's range: n = 1, 3 or 4 bytes a sample.
std::vector<std::vector<unsigned char>> samples(int n)
{
    // The levels thin out as the components grow, to keep the product small: 9 samples for one
    // component, 5 × 5 × 5 = 125 for three and 4 × 4 × 4 × 4 = 256 for four. Both ends, 0 and 255,
    // are in each list.
    const std::vector<int> levels = n == 1   ? std::vector<int>{0, 1, 17, 60, 127, 128, 200, 254, 255}
                                    : n == 3 ? std::vector<int>{0, 40, 128, 191, 255}
                                             : std::vector<int>{0, 85, 128, 255};
    std::vector<std::vector<unsigned char>> out;
    const size_t total = n == 1   ? levels.size()
                         : n == 3 ? levels.size() * levels.size() * levels.size()
                                  : levels.size() * levels.size() * levels.size() * levels.size();
    for (size_t i = 0; i < total; ++i) {
        std::vector<unsigned char> s;
        // The index is read as a number in base levels.size(), lowest digit first, so each
        // combination comes up once. For n = 3, i = 7 has the digits 2, 1, 0 and gives the bytes
        // 128, 40, 0.
        size_t rest = i;
        for (int c = 0; c < n; ++c) {
            s.push_back(static_cast<unsigned char>(levels[rest % levels.size()]));
            rest /= levels.size();
        }
        out.push_back(s);
    }
    return out;
}

// The colour whose single-colour input bytes are `bytes`: components as fractions, or for a Lab profile L*
// 0..100 and a*, b* -128..127 in the 8-bit ICC encoding.
GfxColor colorOfBytes(const std::vector<unsigned char> &bytes, bool lab)
{
    GfxColor color = colorspacetest::colorOf({});
    for (size_t i = 0; i < bytes.size(); ++i) {
        color.c[i] = byteToComp(bytes[i]);
    }
    // Replaces the fractions stored by the loop, so a Lab sample must have three bytes. An L* byte
    // of 40 becomes about 15.7. For a* and b*, byte 0 is -128, 128 is 0 and 255 is 127.
    if (lab) {
        color.c[0] = doubleToComp(bytes[0] / 255.0 * 100);
        color.c[1] = doubleToComp(bytes[1] - 128.0);
        color.c[2] = doubleToComp(bytes[2] - 128.0);
    }
    return color;
}

// Widens the reference bytes with the same byteToComp the input uses. Comparing the getters with
// this exactly demands that a single colour come out as a widened byte, with no finer precision.
std::vector<GfxColorComp> comps(const std::vector<unsigned char> &bytes)
{
    std::vector<GfxColorComp> out;
    for (unsigned char b : bytes) {
        out.push_back(byteToComp(b));
    }
    return out;
}

std::vector<unsigned char> concat(const std::vector<std::vector<unsigned char>> &rows)
{
    std::vector<unsigned char> out;
    for (const auto &r : rows) {
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// The assertions are fatal only to this function: the first wrong colour ends it, and the caller
// still goes on to the rows. A display type other than RGB or CMYK is compared as gray, on the
// first reference byte alone.
void expectSingleColoursMatch(const GfxICCBasedColorSpace &cs, const ReferenceTransform &ref, int displayType, bool lab)
{
    for (const std::vector<unsigned char> &s : samples(cs.getComponentCount())) {
        const GfxColor color = colorOfBytes(s, lab);
        const std::vector<GfxColorComp> expected = comps(ref.run(s, 1));
        // The second request of each colour is answered by the result cache.
        for (int pass = 0; pass < 2; ++pass) {
            if (displayType == PT_RGB) {
                GfxRGB rgb;
                cs.getRGB(&color, &rgb);
                ASSERT_EQ((std::vector<GfxColorComp>{rgb.r, rgb.g, rgb.b}), expected) << int(s[0]) << " pass " << pass;
            } else if (displayType == PT_CMYK) {
                GfxCMYK cmyk;
                cs.getCMYK(&color, &cmyk);
                ASSERT_EQ((std::vector<GfxColorComp>{cmyk.c, cmyk.m, cmyk.y, cmyk.k}), expected) << int(s[0]);
            } else {
                GfxGray gray;
                cs.getGray(&color, &gray);
                ASSERT_EQ(gray, expected[0]) << int(s[0]);
            }
        }
    }
}

// One lcms2 run over all samples, laid end to end as a single row, is the expectation for every
// output layout. A display that is not RGB is taken to be CMYK with four bytes a pixel, which
// holds because the caller returns earlier for gray.
void expectRowsMatch(GfxICCBasedColorSpace &cs, const ReferenceTransform &ref, int displayType)
{
    const std::vector<std::vector<unsigned char>> pixels = samples(cs.getComponentCount());
    const int length = static_cast<int>(pixels.size());
    const std::vector<unsigned char> in = concat(pixels);
    const std::vector<unsigned char> expected = ref.run(in, length);
    ASSERT_TRUE(cs.useGetRGBLine());
    if (displayType == PT_RGB) {
        std::vector<unsigned char> bytes(3 * pixels.size());
        cs.getRGBLine(in.data(), bytes.data(), length);
        EXPECT_EQ(bytes, expected);
        // Words pack a pixel as 0xRRGGBB, so the reference bytes 1, 2, 3 must give 0x010203. The
        // RGBX row has the same three bytes followed by 255.
        std::vector<unsigned int> words(pixels.size());
        cs.getRGBLine(in.data(), words.data(), length);
        std::vector<unsigned char> rgbx(4 * pixels.size());
        cs.getRGBXLine(in.data(), rgbx.data(), length);
        for (size_t i = 0; i < pixels.size(); ++i) {
            const unsigned char *e = &expected[3 * i];
            EXPECT_EQ(words[i], (unsigned{e[0]} << 16) | (unsigned{e[1]} << 8) | e[2]) << i;
            EXPECT_EQ((std::vector<unsigned char>(&rgbx[4 * i], &rgbx[4 * i + 4])),
                      (std::vector<unsigned char>{e[0], e[1], e[2], 255}))
                << i;
        }
    } else {
        ASSERT_TRUE(cs.useGetCMYKLine());
        std::vector<unsigned char> cmyk(4 * pixels.size());
        cs.getCMYKLine(in.data(), cmyk.data(), length);
        EXPECT_EQ(cmyk, expected);
        // Eight bytes a pixel: the four CMYK bytes of the reference, then four further channels
        // that must be written as 0.
        std::vector<unsigned char> deviceN(8 * pixels.size());
        cs.getDeviceNLine(in.data(), deviceN.data(), length);
        for (size_t i = 0; i < pixels.size(); ++i) {
            const unsigned char *e = &expected[4 * i];
            EXPECT_EQ((std::vector<unsigned char>(&deviceN[8 * i], &deviceN[8 * i + 8])),
                      (std::vector<unsigned char>{e[0], e[1], e[2], e[3], 0, 0, 0, 0}))
                << i;
        }
    }
}

// Every conversion that the display makes through a transform, against lcms2 directly.
void expectMatchesLcms(GfxICCBasedColorSpace &cs, const std::string &profile, const std::string &display, int intent)
{
    const int n = cs.getComponentCount();
    // Read from the profile, since the component count cannot tell RGB from Lab: both have three.
    const int inType = pixelTypeOf(profile);
    // An empty display means sRGB, and its pixel type is read from an sRGB profile here. The
    // reference transforms below are still given the empty string.
    const std::string displayBytes = display.empty() ? testsupport::makeSRGBProfileBytes() : display;
    const int displayType = pixelTypeOf(displayBytes);
    const int displayChannels = displayType == PT_GRAY ? 1 : displayType == PT_CMYK ? 4 : 3;
    ASSERT_NE(cs.getTransform(), nullptr);
    EXPECT_EQ(cs.getTransform()->getIntent(), intent);
    EXPECT_EQ(cs.getTransform()->getInputPixelType(), inType);
    EXPECT_EQ(cs.getTransform()->getTransformPixelType(), displayType);

    const ReferenceTransform single(profile, byteFormat(inType, n), display, byteFormat(displayType, displayChannels),
                                    intent);
    ASSERT_TRUE(single.ok());
    // The L*, a*, b* ranges apply only to a Lab profile with three components; other inputs are
    // fractions from 0 to 1.
    expectSingleColoursMatch(cs, single, displayType, inType == PT_Lab && n == 3);

    if (displayType == PT_GRAY) {
        // There is no row transform for a gray display.
        EXPECT_EQ(cs.getLineTransform(), nullptr);
        return;
    }
    // Unlike the single-colour format, the row input format gives only the channel and byte
    // counts. Its colour space field stays 0, which is PT_ANY in lcms2, so the bytes are taken as
    // they come.
    const ReferenceTransform line(profile, CHANNELS_SH(static_cast<cmsUInt32Number>(n)) | BYTES_SH(1), display,
                                  displayType == PT_RGB ? TYPE_RGB_8 : TYPE_CMYK_8, intent);
    ASSERT_TRUE(line.ok());
    expectRowsMatch(cs, line, displayType);
}

TEST(GfxICCBasedConversionTest, ProfilesThroughEachDisplayAndIntentEqualLcms)
{
    // The name goes into the state as a PDF rendering intent, the constant into the reference, so
    // each pair also tests the mapping from one to the other.
    const std::pair<const char *, int> intents[] = {
        {"Perceptual", INTENT_PERCEPTUAL},
        {"RelativeColorimetric", INTENT_RELATIVE_COLORIMETRIC},
        {"Saturation", INTENT_SATURATION},
        {"AbsoluteColorimetric", INTENT_ABSOLUTE_COLORIMETRIC},
    };
    for (const InputProfile &profile : inputProfiles()) {
        for (const Display &display : displays()) {
            for (const auto &[intentName, intent] : intents) {
                SCOPED_TRACE(profile.name + " to " + display.name + ", " + intentName);
                // A new state and a new space for each combination, because the display profile
                // and the intent reach the space when it is parsed.
                const std::unique_ptr<GfxState> state = stateFor(display.bytes, intentName);
                const std::unique_ptr<GfxICCBasedColorSpace> cs = parseProfile(profile.n, profile.bytes, state.get());
                ASSERT_NE(cs, nullptr);
                expectMatchesLcms(*cs, profile.bytes, display.bytes, intent);
            }
        }
    }
}

// A null state can supply neither a display profile nor an intent. The empty display and the
// intent passed to the checker are therefore the defaults the space has to choose by itself.
TEST(GfxICCBasedConversionTest, WithoutAStateTheSpaceConvertsToSRGBRelativeColorimetric)
{
    const std::string profile = testsupport::makeCMYKProfileBytes();
    const std::unique_ptr<GfxICCBasedColorSpace> cs = parseProfile(4, profile, nullptr);
    ASSERT_NE(cs, nullptr);
    expectMatchesLcms(*cs, profile, "", INTENT_RELATIVE_COLORIMETRIC);
}

TEST(GfxICCBasedConversionTest, LabWhiteFeedsTheTopOfTheEncoding)
{
    // L* 100, a* 0, b* 0 become the bytes 255, 128, 128.
    const std::string profile = testsupport::makeLabProfileBytes();
    const std::unique_ptr<GfxState> state = stateFor("");
    const std::unique_ptr<GfxICCBasedColorSpace> cs = parseProfile(3, profile, state.get());
    ASSERT_NE(cs, nullptr);
    const ReferenceTransform ref(profile, TYPE_Lab_8, "", TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC);
    const std::vector<GfxColorComp> expected = comps(ref.run({255, 128, 128}, 1));
    // Starts from component values instead of bytes, so the encoding step is tested apart from
    // colorOfBytes. L* is scaled by one like any component: 100 is stored as 100 × one.
    const GfxColor white = colorspacetest::colorOf({100 * colorspacetest::one, 0, 0});
    GfxRGB rgb;
    cs->getRGB(&white, &rgb);
    EXPECT_EQ((std::vector<GfxColorComp>{rgb.r, rgb.g, rgb.b}), expected);
}

TEST(GfxICCBasedConversionTest, EmbeddedProfileOfADocumentationPDF)
{
    const char *path = "/usr/share/doc/r-doc-pdf/manual/refman.pdf";
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << path << " is not installed";
    }
    PDFDoc doc(std::make_unique<GooString>(path));
    ASSERT_TRUE(doc.isOk());
    // Object 24562 is [/ICCBased 24564 0 R], the stream an RGB profile with a DeviceRGB alternate (pikepdf).
    Object streamObj = doc.getXRef()->fetch(24564, 0);
    ASSERT_TRUE(streamObj.isStream());
    // The reference gets the profile straight from the stream, independently of how the colour
    // space reads it.
    const std::vector<unsigned char> data = streamObj.getStream()->toUnsignedChars(65536, 65536);
    const std::string profile(data.begin(), data.end());
    for (const Display &display : displays()) {
        SCOPED_TRACE(display.name);
        const std::unique_ptr<GfxState> state = stateFor(display.bytes, "Perceptual");
        Object arr = doc.getXRef()->fetch(24562, 0);
        std::unique_ptr<GfxColorSpace> space = GfxColorSpace::parse(nullptr, &arr, nullptr, state.get());
        // A parse that gives no space, or one of another class, ends up as null here and fails the
        // next check. The pointer is borrowed; space keeps the ownership.
        auto *cs = dynamic_cast<GfxICCBasedColorSpace *>(space.get());
        ASSERT_NE(cs, nullptr);
        EXPECT_EQ(cs->getAlternateSpace()->getKind(), csDeviceRGB);
        // The space must report the number of the profile stream, not that of the array 24562 it
        // was parsed from.
        EXPECT_EQ(cs->getRef(), (Ref{24564, 0}));
        expectMatchesLcms(*cs, profile, display.bytes, INTENT_PERCEPTUAL);
    }
}

} // namespace
