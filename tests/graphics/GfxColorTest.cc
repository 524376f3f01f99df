/*
 * Checks the 16.16 fixed-point colour helpers and then the behaviour that GfxColorSpace supplies
 * to a subclass. The numeric tests use fixed tables plus full sweeps over the bytes and over the
 * comps from 0 to 65536, where 65536 stands for 1.0. The interface tests go through
 * BareColorSpace, whose overrides do almost nothing, so that what they observe comes from the base
 * class. Output buffers are filled with marker values beforehand, which makes an unwanted write
 * visible, and error reports are collected by an ErrorCapture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "graphics/GfxColor.h"
#include "graphics/GfxColorSpace.h"
#include "tests/support/ErrorCapture.h"

namespace {

// The scale is 65536, so 1.99999 becomes 131071.34 and is cut to 131071; the negative case is cut
// towards zero as well, to -131071. Values above 1.0 pass through unclamped, so callers that need
// the 0 to 65536 range must apply clampComp. The last two rows sit on either side of the int
// limit: 32767.99999 scales to 2147483647.34 and still fits, while 32768.0 scales to 2147483648
// and saturates.
TEST(GfxColor, DoubleToCompTruncatesWithoutClampingAndSaturatesOutsideInt)
{
    struct Case
    {
        double in;
        GfxColorComp expected;
    };
    const Case cases[] = {
        {0.0, 0},
        {0.5, 32768},
        {-0.5, -32768},
        {1.0, 65536},
        {1.99999, 131071},
        {-1.99999, -131071},
        {1e-9, 0},
        // Operands such as "1e30 g": beyond the int range, and NaN from a calculator function.
        {1e30, std::numeric_limits<GfxColorComp>::max()},
        {-1e30, std::numeric_limits<GfxColorComp>::min()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<GfxColorComp>::max()},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {32767.99999, 2147483647},
        {32768.0, 2147483647},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(doubleToComp(c.in), c.expected) << c.in;
    }
    EXPECT_EQ(compToDouble(32768), 0.5);
    EXPECT_EQ(compToDouble(-65536), -1.0);
}

// 128 / 255 × 65536 is 32896.502, which rounds to 32897. Both ends must be exact, 0 to 0 and 255
// to 65536, so that full intensity in a byte is exactly 1.0 as a comp.
TEST(GfxColor, ByteConversionsRoundTripEveryByte)
{
    EXPECT_EQ(byteToComp(0), 0);
    EXPECT_EQ(byteToComp(128), 32897);
    EXPECT_EQ(byteToComp(255), 65536);
    EXPECT_EQ(compToByte(65536), 255);
    EXPECT_EQ(compToByte(32768), 128);
    EXPECT_EQ(compToByte(0), 0);
    for (int b = 0; b < 256; ++b) {
        ASSERT_EQ(compToByte(byteToComp(static_cast<unsigned char>(b))), b);
    }
    // compToByte rounds: the comps that give byte v form one contiguous, increasing run.
    int previous = 0;
    // The result may stay or rise by one at each step. Starting at 0 and ending at 255, as checked
    // above, it therefore cannot skip a byte or fall back.
    for (GfxColorComp c = 0; c <= 65536; ++c) {
        const int v = compToByte(c);
        ASSERT_TRUE(v == previous || v == previous + 1) << c;
        previous = v;
    }
}

TEST(GfxColor, ClampComp)
{
    // The inputs lie on and next to both limits, so an off-by-one in either comparison shows:
    // 65536 is kept and 65537 is lowered to it.
    const GfxColorComp in[] = {std::numeric_limits<GfxColorComp>::min(), -1, 0, 1, 65535, 65536, 65537,
                               std::numeric_limits<GfxColorComp>::max()};
    const GfxColorComp out[] = {0, 0, 0, 1, 65535, 65536, 65536, 65536};
    for (size_t i = 0; i < std::size(in); ++i) {
        EXPECT_EQ(clampComp(in[i]), out[i]) << in[i];
    }
}

// A space without components and without row converters: everything the base class supplies.
class BareColorSpace : public GfxColorSpace
{
public:
    std::unique_ptr<GfxColorSpace> copy() const override { return std::make_unique<BareColorSpace>(); }
    GfxColorSpaceKind getKind() const override { return csPattern; }
    void getGray(const GfxColor *, GfxGray *gray) const override { *gray = 0; }
    void getRGB(const GfxColor *, GfxRGB *rgb) const override { *rgb = {0, 0, 0}; }
    void getCMYK(const GfxColor *, GfxCMYK *cmyk) const override { *cmyk = {0, 0, 0, 0}; }
    // Leaves the output as it was, as getDefaultColor does below.
    void getDeviceN(const GfxColor *, GfxColor *) const override {}
    int getComponentCount() const override { return components; }
    void getDefaultColor(GfxColor *) const override {}

    // Public so that a test can change what getComponentCount reports on a live object.
    int components = 0;
};

TEST(GfxColorSpace, ModeNamesCoverTheTwelveKindsAndNothingElse)
{
    // Indexed by the numeric value of the kind, so the order here must follow the enumeration.
    // Reordering the kinds or inserting one breaks this test.
    const char *const names[] = {"DeviceGray", "CalGray", "DeviceRGB",  "CalRGB",  "DeviceCMYK", "Lab",
                                 "ICCBased",   "Indexed", "Separation", "DeviceN", "Pattern",    "DeviceRGBA"};
    ASSERT_EQ(GfxColorSpace::getNumColorSpaceModes(), 12);
    for (int kind = 0; kind < 12; ++kind) {
        ASSERT_NE(GfxColorSpace::getColorSpaceModeName(kind), nullptr);
        EXPECT_STREQ(GfxColorSpace::getColorSpaceModeName(kind), names[kind]);
    }
    // The std::string operand makes this a comparison of text rather than of pointers.
    EXPECT_EQ(GfxColorSpace::getColorSpaceModeName(csDeviceRGBA), std::string("DeviceRGBA"));
    // A kind read from elsewhere may be anything; the table is not read outside its range.
    for (int kind : {-1, 12, 1000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        EXPECT_EQ(GfxColorSpace::getColorSpaceModeName(kind), nullptr) << kind;
    }
}

TEST(GfxColorSpace, BaseDefaultsOfTheInterface)
{
    BareColorSpace space;
    EXPECT_EQ(space.getOverprintMask(), 0x0fu);
    EXPECT_TRUE(space.getMapping().empty());
    EXPECT_FALSE(space.isNonMarkingSpace());
    EXPECT_FALSE(space.useGetGrayLine());
    EXPECT_FALSE(space.useGetRGBLine());
    EXPECT_FALSE(space.useGetCMYKLine());
    EXPECT_FALSE(space.useGetDeviceNLine());

    // The base mapping neither reads nor extends the device's spot list.
    space.createMapping(nullptr, 4);
    EXPECT_TRUE(space.getMapping().empty());
    EXPECT_EQ(space.getOverprintMask(), 0x0fu);

    // No components: nothing written.
    double low[3] = {-7, -7, -7}, range[3] = {-7, -7, -7};
    space.getDefaultRanges(low, range, 255);
    EXPECT_EQ(low[0], -7);
    EXPECT_EQ(range[0], -7);

    // Two components fill entries 0 and 1 and leave entry 2 alone. The third argument changes from
    // 255 to 15, yet the base ranges remain 0 and 1.
    space.components = 2;
    space.getDefaultRanges(low, range, 15);
    EXPECT_EQ(low[0], 0);
    EXPECT_EQ(range[0], 1);
    EXPECT_EQ(low[1], 0);
    EXPECT_EQ(range[1], 1);
    EXPECT_EQ(low[2], -7);
}

TEST(GfxColorSpace, BaseRowConvertersReportAndWriteNothing)
{
    BareColorSpace space;
    space.components = 1;
    const unsigned char in[4] = {1, 2, 3, 4};
    // Large enough for four DeviceN pixels of eight bytes, the widest row form here.
    unsigned char bytes[32];
    unsigned int words[4];
    std::fill(std::begin(bytes), std::end(bytes), 0xAB);
    std::fill(std::begin(words), std::end(words), 0xABABABABu);

    // Must exist before the first converter runs, because the expected list holds one message for
    // each call, in call order.
    testsupport::ErrorCapture capture;
    space.getGrayLine(in, bytes, 4);
    space.getRGBLine(in, words, 4);
    space.getRGBLine(in, bytes, 4);
    space.getRGBXLine(in, bytes, 4);
    space.getCMYKLine(in, bytes, 4);
    space.getDeviceNLine(in, bytes, 4);
    const std::vector<std::string> expected = {
        "7 -1 GfxColorSpace::getGrayLine this should not happen",
        "7 -1 GfxColorSpace::getRGBLine (first variant) this should not happen",
        "7 -1 GfxColorSpace::getRGBLine (second variant) this should not happen",
        "7 -1 GfxColorSpace::getRGBXLine this should not happen",
        "7 -1 GfxColorSpace::getCMYKLine this should not happen",
        "7 -1 GfxColorSpace::getDeviceNLine this should not happen",
    };
    EXPECT_EQ(capture.formatted(), expected);
    // One check after all the calls is enough, since the byte converters share this buffer and
    // none of them may disturb the marker.
    for (unsigned char b : bytes) {
        ASSERT_EQ(b, 0xAB);
    }
    for (unsigned int w : words) {
        ASSERT_EQ(w, 0xABABABABu);
    }
}

} // namespace
