/*
 * Tests the Indexed colour space: how its array is parsed or refused, how colours and rows of
 * pixels pass through the lookup table to the base space, and how masks, spot mappings and copies
 * behave. Spaces are mostly built from object text by indexed(), and messages are checked through
 * an ErrorCapture created before the call under test. Small helpers turn the table or a converted
 * colour into a vector so that whole results compare in one step. Colour components are fixed
 * point with one as full strength, so index n is passed as n * one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxIndexedColorSpace.h"
#include "graphics/GfxPatternColorSpace.h"
#include "graphics/GfxSeparationColorSpace.h"
#include "objects/Array.h"
#include "objects/Stream.h"
#include "tests/graphics/ColorSpaceTestSupport.h"
#include "tests/graphics/FunctionTestSupport.h"
#include "tests/support/ErrorCapture.h"

namespace {

using namespace colorspacetest;
using testsupport::ErrorCapture;

using Bytes = std::vector<unsigned char>;

std::unique_ptr<GfxIndexedColorSpace> indexed(const std::vector<std::string> &bodies)
{
    return parseAs<GfxIndexedColorSpace>(bodies);
}

// Copies the table out, sized from the space itself: (hival + 1) entries of one byte per base
// component. Hival 1 over DeviceRGB gives 2 * 3 = 6 bytes; a base without components gives an
// empty result.
Bytes tableOf(const GfxIndexedColorSpace &space)
{
    const size_t size = static_cast<size_t>(space.getIndexHigh() + 1) * space.getBase()->getComponentCount();
    return Bytes(space.getLookup(), space.getLookup() + size);
}

std::vector<GfxColorComp> rgbOf(const GfxColorSpace &space, GfxColorComp c0)
{
    const GfxColor color = colorOf({c0});
    GfxRGB rgb;
    space.getRGB(&color, &rgb);
    return {rgb.r, rgb.g, rgb.b};
}

std::string stream(const std::string &entries, const std::string &data)
{
    return functiontest::streamBody(entries, data);
}

// Messages of each refused form, in order.
TEST(GfxIndexedColorSpace, ParseRefusals)
{
    struct Case
    {
        std::vector<std::string> bodies;
        std::vector<std::string> messages;
    };
    // An array needs exactly four elements, so three and five are both refused. The hival must be
    // an integer object, which rules out even 1.0. Hival 1 over DeviceRGB needs 6 bytes and the
    // short string has 5. Where two messages are listed, the more specific cause is reported
    // first.
    const std::vector<Case> cases = {
        {{"[/Indexed /DeviceRGB 0]"}, {"Bad Indexed color space"}},
        {{"[/Indexed /DeviceRGB 0 <000000> 1]"}, {"Bad Indexed color space"}},
        {{"[/Indexed /Foo 0 <000000>]"}, {"Bad color space 'Foo'", "Bad Indexed color space (base color space)"}},
        {{"[/Indexed /DeviceRGB 1.0 <000000000000>]"}, {"Bad Indexed color space (hival)"}},
        {{"[/Indexed /DeviceRGB (1) <000000000000>]"}, {"Bad Indexed color space (hival)"}},
        {{"[/Indexed /DeviceRGB 1 <0000000000>]"}, {"Bad Indexed color space (lookup table string too short)"}},
        {{"[/Indexed /DeviceRGB 1 [0 0 0 0 0 0]]"}, {"Bad Indexed color space (lookup table)"}},
        {{"[/Indexed /DeviceRGB 1 /Table]"}, {"Bad Indexed color space (lookup table)"}},
        // The hival is recovered before the table is looked at.
        {{"[/Indexed /DeviceGray 300 <00>]"},
         {"Bad Indexed color space (invalid indexHigh value, was 300 using 255 to try to recover)",
          "Bad Indexed color space (lookup table string too short)"}},
    };
    for (const Case &c : cases) {
        // A fresh capture for each case keeps the messages of one case out of the next.
        ErrorCapture capture;
        EXPECT_EQ(parseSpace(c.bodies), nullptr) << c.bodies[0];
        EXPECT_EQ(capture.messages(), c.messages) << c.bodies[0];
        for (const testsupport::ErrorRecord &r : capture.records()) {
            EXPECT_EQ(r.category, errSyntaxWarning) << r.message;
            EXPECT_EQ(r.pos, -1) << r.message;
        }
    }
}

// Strings must hold the whole table; streams are padded with zeroes, one message a missing byte, whether
// they are read in bulk (a plain stream) or byte by byte (through a filter without a bulk read).
TEST(GfxIndexedColorSpace, TablesFromStringsAndStreams)
{
    const std::string padding = "Bad Indexed color space (lookup table stream too short) padding with zeroes";
    struct Case
    {
        std::vector<std::string> bodies;
        Bytes table;
        int paddingMessages;
    };
    // The second body of a case is the table stream, reached as 3 0 R. Bytes beyond the table are
    // ignored: hival 2 over DeviceGray takes 3 of the 4 given. Four bytes for a 6-byte RGB table
    // leave 2 to pad, hence 2 messages, and an empty stream under DeviceCMYK with hival 1 pads all
    // 2 * 4 = 8.
    const std::vector<Case> cases = {
        {{"[/Indexed /DeviceRGB 1 <FF000000FF00>]"}, {255, 0, 0, 0, 255, 0}, 0},
        {{"[/Indexed /DeviceRGB 1 <FF000000FF0077>]"}, {255, 0, 0, 0, 255, 0}, 0}, // a byte longer
        {{"[/Indexed /DeviceGray 2 3 0 R]", stream("", "\x01\x02\x03\x04")}, {1, 2, 3}, 0},
        {{"[/Indexed /DeviceRGB 1 3 0 R]", stream("", "\x0a\x0b\x0c\x0d")}, {10, 11, 12, 13, 0, 0}, 2},
        {{"[/Indexed /DeviceRGB 1 3 0 R]", stream("/Filter /ASCIIHexDecode", "0a0b0c0d>")}, {10, 11, 12, 13, 0, 0}, 2},
        {{"[/Indexed /DeviceCMYK 1 3 0 R]", stream("", "")}, Bytes(8, 0), 8},
        {{"[/Indexed /DeviceGray 0 <7f>]"}, {127}, 0},
    };
    for (const Case &c : cases) {
        ErrorCapture capture;
        std::unique_ptr<GfxIndexedColorSpace> space = indexed(c.bodies);
        ASSERT_NE(space, nullptr) << c.bodies[0];
        EXPECT_EQ(tableOf(*space), c.table) << c.bodies[0];
        EXPECT_EQ(capture.count(padding), c.paddingMessages) << c.bodies[0];
        // The total equals the padding count, so no message of another kind was reported.
        EXPECT_EQ(capture.messages().size(), static_cast<size_t>(c.paddingMessages)) << c.bodies[0];
    }
}

TEST(GfxIndexedColorSpace, HivalOutsideTheTableRangeIsRecovered)
{
    {
        ErrorCapture capture;
        // Two hex digits make a byte, so this is 768 = 256 * 3 bytes, exactly the table needed
        // once hival 300 has been lowered to 255.
        auto space = indexed({"[/Indexed /DeviceRGB 300 <" + std::string(768 * 2, 'a') + ">]"});
        ASSERT_NE(space, nullptr);
        EXPECT_EQ(space->getIndexHigh(), 255);
        EXPECT_EQ(capture.messages(), std::vector<std::string>{"Bad Indexed color space (invalid indexHigh value, "
                                                               "was 300 using 255 to try to recover)"});
    }
    {
        ErrorCapture capture;
        // One byte less than the recovered hival needs: recovery does not relax the check on the
        // table's length.
        EXPECT_EQ(indexed({"[/Indexed /DeviceRGB 300 <" + std::string(767 * 2, 'a') + ">]"}), nullptr);
    }
    {
        ErrorCapture capture;
        // A negative hival becomes 0, leaving a single entry, which the three bytes fill.
        auto space = indexed({"[/Indexed /DeviceRGB -1 <102030>]"});
        ASSERT_NE(space, nullptr);
        EXPECT_EQ(space->getIndexHigh(), 0);
        EXPECT_EQ(tableOf(*space), (Bytes{0x10, 0x20, 0x30}));
        EXPECT_EQ(capture.messages(), std::vector<std::string>{"Bad Indexed color space (invalid indexHigh value, "
                                                               "was -1 using 0 to try to recover)"});
    }
}

// A memory stream holding enough bytes for one RGB entry but whose rewind fails, so that the
// rewind is the only reason for refusal.
class UnrewindableStream : public MemStream
{
public:
    UnrewindableStream() : MemStream(data, 0, 3, Object(objNull)) {}
    bool rewind() override { return false; }

private:
    // Static because the base constructor receives this array before any non-static member of the
    // class would be initialised.
    static constexpr char data[3] = {1, 2, 3};
};

TEST(GfxIndexedColorSpace, AStreamThatCannotBeRewoundIsRefused)
{
    // The array is built by hand and passed straight to parse, since a custom stream class cannot
    // be expressed as object text.
    Array arr(nullptr);
    arr.add(Object::fromNameString("Indexed"));
    arr.add(Object::fromNameString("DeviceRGB"));
    arr.add(Object(0));
    arr.add(Object(std::unique_ptr<Stream>(std::make_unique<UnrewindableStream>())));
    ErrorCapture capture;
    EXPECT_EQ(GfxIndexedColorSpace::parse(nullptr, arr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"Bad Indexed color space (stream rewind failed)"});
}

// The index is c[0] rounded; indices past the table, above or below, give every base component 0.
TEST(GfxIndexedColorSpace, ColoursAreTheTableEntriesOfTheRoundedIndex)
{
    auto space = indexed({"[/Indexed /DeviceRGB 1 <FF000000FF00>]"});
    ASSERT_NE(space, nullptr);
    struct Case
    {
        GfxColorComp index;
        std::vector<GfxColorComp> rgb;
    };
    // With one = 65536, 32767 is just under a half and stays at index 0, while 32768 is exactly a
    // half and goes to 1. Likewise 98303 is the last value for index 1. On the negative side
    // -32768 still rounds to 0, and -32769 - one = -98305 lies clearly below the table. The int
    // extremes must also count as outside.
    const std::vector<Case> cases = {
        {0, {one, 0, 0}},
        {32767, {one, 0, 0}},
        {32768, {0, one, 0}},
        {one, {0, one, 0}},
        {98303, {0, one, 0}},
        {98304, {0, 0, 0}}, // 1.5 rounds to 2
        {-32768, {one, 0, 0}},
        {-32769 - one, {0, 0, 0}},
        {std::numeric_limits<int>::max(), {0, 0, 0}},
        {std::numeric_limits<int>::min(), {0, 0, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(rgbOf(*space, c.index), c.rgb) << c.index;
    }
    GfxColor base;
    const GfxColor index1 = colorOf({one});
    space->mapColorToBase(&index1, &base);
    EXPECT_EQ(std::vector<GfxColorComp>(base.c, base.c + 3), (std::vector<GfxColorComp>{0, one, 0}));

    GfxGray gray;
    space->getGray(&index1, &gray);
    EXPECT_EQ(gray, 38666); // 0.59 of green
    GfxCMYK cmyk;
    space->getCMYK(&index1, &cmyk);
    // Green has no red or blue, so cyan and yellow are full, and black is 0 because one of the
    // three components is at full strength.
    EXPECT_EQ(std::vector<GfxColorComp>({cmyk.c, cmyk.m, cmyk.y, cmyk.k}), (std::vector<GfxColorComp>{one, 0, one, 0}));
    EXPECT_EQ(deviceNOf(*space, index1), channels({{0, one}, {2, one}}));
}

// Table bytes stand for the base's default range, not 0..1.
TEST(GfxIndexedColorSpace, TableBytesSpanTheBaseDefaultRange)
{
    // An Indexed base answers its own index range, which is the outer space's hival.
    auto space = indexed({"[/Indexed [/Indexed /DeviceGray 3 <00405580>] 3 <0055ffaa>]"});
    ASSERT_NE(space, nullptr);
    GfxColor base;
    // A byte b maps to b / 255 * 3 in the inner space. Entry 1 is 0x55 = 85, giving index 1, and
    // entry 2 is 0xff = 255, giving index 3.
    for (const auto &[index, expected] : std::vector<std::pair<int, GfxColorComp>>{{1, one}, {2, 3 * one}}) {
        const GfxColor color = colorOf({index * one});
        space->mapColorToBase(&color, &base);
        EXPECT_EQ(base.c[0], expected) << index;
    }
    double low[1], range[1];
    // The upper bound follows the hival passed in, here 17, and not the space's own hival of 3.
    space->getDefaultRanges(low, range, 17);
    EXPECT_EQ(low[0], 0);
    EXPECT_EQ(range[0], 17);
    GfxColor color;
    space->getDefaultColor(&color);
    EXPECT_EQ(color.c[0], 0);
}

// Rows expand each index into its entry and convert through the base; indices past the table expand to zero
// bytes without reading past it.
TEST(GfxIndexedColorSpace, RowsExpandThroughTheTable)
{
    auto space = indexed({"[/Indexed /DeviceRGB 1 <FF000000FF00>]"});
    ASSERT_NE(space, nullptr);
    // Indices 2 and 255 lie past hival 1, so they must come out black in the RGB rows.
    const Bytes in = {0, 1, 2, 255, 1};
    Bytes rgb(in.size() * 3);
    space->getRGBLine(in.data(), rgb.data(), static_cast<int>(in.size()));
    EXPECT_EQ(rgb, (Bytes{255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0}));

    std::vector<unsigned int> words(in.size());
    // The word overload packs each pixel as 0xRRGGBB, one word a pixel.
    space->getRGBLine(in.data(), words.data(), static_cast<int>(in.size()));
    EXPECT_EQ(words, (std::vector<unsigned int>{0xff0000, 0x00ff00, 0, 0, 0x00ff00}));

    // Output sizes differ by format: 4 bytes a pixel for RGBX and CMYK, 8 for DeviceN.
    Bytes rgbx(in.size() * 4), cmyk(in.size() * 4), deviceN(in.size() * 8);
    space->getRGBXLine(in.data(), rgbx.data(), static_cast<int>(in.size()));
    space->getCMYKLine(in.data(), cmyk.data(), static_cast<int>(in.size()));
    space->getDeviceNLine(in.data(), deviceN.data(), static_cast<int>(in.size()));
    EXPECT_EQ(Bytes(rgbx.begin(), rgbx.begin() + 8), (Bytes{255, 0, 0, 255, 0, 255, 0, 255}));
    // Red, green, then index 2: its zero bytes are RGB black, which becomes full K with no C, M or
    // Y.
    EXPECT_EQ(Bytes(cmyk.begin(), cmyk.begin() + 12), (Bytes{0, 255, 255, 0, 255, 0, 255, 0, 0, 0, 0, 255}));
    EXPECT_EQ(Bytes(deviceN.begin() + 8, deviceN.begin() + 16), (Bytes{255, 0, 255, 0, 0, 0, 0, 0}));

    // Every row converter agrees with the single-colour conversion of each index.
    for (int index = 0; index < 256; ++index) {
        const unsigned char b = static_cast<unsigned char>(index);
        unsigned char row[3];
        space->getRGBLine(&b, row, 1);
        const std::vector<GfxColorComp> rgbComps = rgbOf(*space, index * one);
        EXPECT_EQ(Bytes(row, row + 3),
                  (Bytes{compToByte(rgbComps[0]), compToByte(rgbComps[1]), compToByte(rgbComps[2])}))
            << index;
    }

    // A row of no pixels reaches the base with nothing to read.
    space->getCMYKLine(in.data(), cmyk.data(), 0);

    EXPECT_TRUE(space->useGetRGBLine());
    EXPECT_TRUE(space->useGetCMYKLine());
    EXPECT_TRUE(space->useGetDeviceNLine());
    // Gray rows are not offered even though the other three kinds are, so a caller has to ask
    // before using one.
    EXPECT_FALSE(space->useGetGrayLine());
}

TEST(GfxIndexedColorSpace, RowsOverABaseWithoutRowsOrComponents)
{
    // A spot colour base has no row converters, so neither has the Indexed space.
    auto spot = indexed({"[/Indexed [/Separation /Spot /DeviceGray " + toGray + "] 1 <00ff>]"});
    ASSERT_NE(spot, nullptr);
    EXPECT_FALSE(spot->useGetRGBLine());
    EXPECT_FALSE(spot->useGetCMYKLine());
    EXPECT_FALSE(spot->useGetDeviceNLine());

    // A Pattern base: an empty table, colours of no components, and rows with nothing to expand.
    ErrorCapture capture;
    auto pattern = indexed({"[/Indexed /Pattern 3 <>]"});
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(tableOf(*pattern), Bytes{});
    EXPECT_EQ(rgbOf(*pattern, 2 * one), (std::vector<GfxColorComp>{0, 0, 0}));
    EXPECT_FALSE(pattern->useGetRGBLine());
    const Bytes in = {0, 3, 200};
    // Filled with 7 so that any write by the converter would show; the base only reports its
    // message and leaves the buffer alone.
    Bytes out(in.size() * 4, 7);
    pattern->getCMYKLine(in.data(), out.data(), static_cast<int>(in.size()));
    EXPECT_EQ(out, Bytes(in.size() * 4, 7));
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"GfxColorSpace::getCMYKLine this should not happen"});
}

// The space paints what its base paints: the base's mask, also after the base is mapped onto spot channels.
TEST(GfxIndexedColorSpace, OverprintMaskAndMappingAreTheBase)
{
    auto space = indexed({"[/Indexed [/Separation /Spot /DeviceCMYK " + toCMYK + "] 1 <00ff>]"});
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->getOverprintMask(), 0x0fu);
    GfxSpotSeparationList spots;
    // The list already holds one spot, so Spot is appended at position 1. With spot channels
    // starting at 4 it lands on channel 4 + 1 = 5, and the mask changes from the four process bits
    // 0x0f to 1 << 5 = 0x20.
    spots.push_back(separation("Other", "/DeviceCMYK", toCMYK));
    space->createMapping(&spots, 4);
    EXPECT_EQ(spots.size(), 2u);
    EXPECT_EQ(space->getOverprintMask(), 0x20u);
    EXPECT_EQ(space->getBase()->getMapping(), std::vector<int>{5});
    // The mapping is kept by the base alone; the Indexed space's own stays empty.
    EXPECT_TRUE(space->getMapping().empty());
    EXPECT_EQ(deviceNOf(*space, colorOf({one})), channels({{5, one}}));

    auto magenta = indexed({"[/Indexed [/Separation /Magenta /DeviceCMYK " + toCMYK + "] 0 <ff>]"});
    ASSERT_NE(magenta, nullptr);
    // A separation named Magenta affects just that process channel, bit 1, without any mapping.
    EXPECT_EQ(magenta->getOverprintMask(), 0x02u);
}

TEST(GfxIndexedColorSpace, CopiesAreIndependent)
{
    auto space = indexed({"[/Indexed [/Separation /Spot /DeviceRGB " + toRGB + "] 2 <0080ff>]"});
    ASSERT_NE(space, nullptr);
    GfxSpotSeparationList spots;
    // The list starts empty, so Spot takes channel 4 and the mask 1 << 4 = 0x10, which the copy
    // must carry over.
    space->createMapping(&spots, 4);
    std::unique_ptr<GfxColorSpace> copied = space->copy();
    const Bytes table = tableOf(*space);
    // The original is destroyed before the copy is read, so a table or base still shared with it
    // would be left dangling.
    space.reset();
    auto *copy = dynamic_cast<GfxIndexedColorSpace *>(copied.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getIndexHigh(), 2);
    EXPECT_EQ(tableOf(*copy), table);
    EXPECT_EQ(copy->getBase()->getKind(), csSeparation);
    EXPECT_EQ(copy->getOverprintMask(), 0x10u);
    EXPECT_EQ(rgbOf(*copy, 2 * one), (std::vector<GfxColorComp>{one, 0, 0}));
}

} // namespace
