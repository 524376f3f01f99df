/*
 * Checks how GfxImageColorMap turns image samples into gray, RGB, CMYK and DeviceN colours, above
 * all that a whole row gives the same bytes as its pixels converted singly. makeMap builds a map
 * from PDF text for a colour space and a Decode array, and rowKinds ties each of the six row
 * converters to a function that makes the same bytes from the single-pixel getters. rowOf and
 * pixelsOf run the two sides over one input, and the tests compare them with each other or with
 * bytes worked out by hand. Further tests cover construction, invalid maps and copies. The
 * property tests at the end repeat the comparison over seeded random samples, lookup tables and
 * Decode arrays.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxImageColorMap.h"
#include "graphics/GfxIndexedColorSpace.h"
#include "graphics/GfxSeparationColorSpace.h"
#include "tests/graphics/ColorSpaceTestSupport.h"
#include "tests/graphics/FunctionTestSupport.h"
#include "tests/support/ErrorCapture.h"

namespace {

using namespace colorspacetest;
using testsupport::ErrorCapture;

using Bytes = std::vector<unsigned char>;

// A map over the space of object 2 with the Decode of object 3 ("null" for none); the space may name the
// extra objects 4, 5, ...
std::unique_ptr<GfxImageColorMap> makeMap(const std::string &space, int bits, const std::string &decode = "null",
                                          const std::vector<std::string> &extra = {})
{
    // The position in this list fixes the object number: the space is 2, the Decode 3 and the
    // first extra body 4, which is what "4 0 R" in the spaces below refers to.
    std::vector<std::string> bodies = {space, decode};
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    SpaceFile file(bodies);
    std::unique_ptr<GfxColorSpace> colorSpace = file.parse(2);
    Object decodeObj = file.fetch(3);
    // The map takes over the colour space, while decodeObj and the file end with this call, so
    // nothing in the map may depend on them. A space that failed to parse is passed on as well,
    // and the constructor has to make an invalid map of it, as the /Foo case checks.
    return std::make_unique<GfxImageColorMap>(bits, &decodeObj, std::move(colorSpace));
}

// Writes a PDF hex string with two digits for each byte, so that small values keep their leading
// zero: 0 and 255 become <00ff>.
std::string hex(const Bytes &bytes)
{
    std::string out = "<";
    for (unsigned char b : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", b);
        out += digits;
    }
    return out + ">";
}

// Clamping comes before narrowing, so a component outside 0..one takes the nearer end: 2 × one
// becomes 255 and a negative value 0.
unsigned char byteOf(GfxColorComp c)
{
    return compToByte(clampComp(c));
}

//------------------------------------------------------------------------
// The six row conversions beside the pixel conversion that each row must reproduce
//------------------------------------------------------------------------

struct RowKind
{
    const char *name;
    // Output bytes for one pixel. rowOf and pixelsOf size their buffers by it, so it must match
    // what both functions of the entry write.
    int outBytes;
    // The input is not const because a row conversion may rewrite it through the byte lookup.
    std::function<void(GfxImageColorMap &, unsigned char *, unsigned char *, int)> row;
    // The bytes of one pixel as the single-pixel conversions give them.
    std::function<void(const GfxImageColorMap &, const unsigned char *, unsigned char *)> pixel;
};

// Shared by the three RGB layouts. It writes three bytes only, so a layout with a fourth byte must
// fill that itself.
void rgbPixel(const GfxImageColorMap &map, const unsigned char *x, unsigned char *out)
{
    GfxRGB rgb;
    map.getRGB(x, &rgb);
    out[0] = byteOf(rgb.r);
    out[1] = byteOf(rgb.g);
    out[2] = byteOf(rgb.b);
}

// The names are more than labels: kindNamed looks entries up by them, and the exemptions in the
// property tests treat every name that begins with "rgb" as an RGB row. A new or renamed entry has
// to fit that scheme.
const std::vector<RowKind> rowKinds = {
    {"gray", 1, [](GfxImageColorMap &m, unsigned char *in, unsigned char *out, int n) { m.getGrayLine(in, out, n); },
     [](const GfxImageColorMap &m, const unsigned char *x, unsigned char *out) {
         GfxGray gray;
         m.getGray(x, &gray);
         out[0] = byteOf(gray);
     }},
    {"rgbWords", 4,
     [](GfxImageColorMap &m, unsigned char *in, unsigned char *out, int n) {
         // The converter writes into real words, which are then copied out as bytes. The pixel
         // side copies its word in the same way, so the byte order of the machine cancels out in
         // the comparison.
         std::vector<unsigned int> words(static_cast<size_t>(n));
         m.getRGBLine(in, words.data(), n);
         std::memcpy(out, words.data(), words.size() * 4);
     },
     [](const GfxImageColorMap &m, const unsigned char *x, unsigned char *out) {
         unsigned char rgb[3];
         rgbPixel(m, x, rgb);
         // Packed as 0xRRGGBB, so the bytes 1, 2, 3 make 0x010203.
         const unsigned int word = (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
         std::memcpy(out, &word, 4);
     }},
    {"rgbBytes", 3, [](GfxImageColorMap &m, unsigned char *in, unsigned char *out, int n) { m.getRGBLine(in, out, n); },
     rgbPixel},
    {"rgbx", 4, [](GfxImageColorMap &m, unsigned char *in, unsigned char *out, int n) { m.getRGBXLine(in, out, n); },
     [](const GfxImageColorMap &m, const unsigned char *x, unsigned char *out) {
         rgbPixel(m, x, out);
         out[3] = 255;
     }},
    {"cmyk", 4, [](GfxImageColorMap &m, unsigned char *in, unsigned char *out, int n) { m.getCMYKLine(in, out, n); },
     [](const GfxImageColorMap &m, const unsigned char *x, unsigned char *out) {
         GfxCMYK cmyk;
         m.getCMYK(x, &cmyk);
         out[0] = byteOf(cmyk.c);
         out[1] = byteOf(cmyk.m);
         out[2] = byteOf(cmyk.y);
         out[3] = byteOf(cmyk.k);
     }},
    {"deviceN", 8,
     [](GfxImageColorMap &m, unsigned char *in, unsigned char *out, int n) { m.getDeviceNLine(in, out, n); },
     [](const GfxImageColorMap &m, const unsigned char *x, unsigned char *out) {
         GfxColor deviceN;
         m.getDeviceN(x, &deviceN);
         // Compares the eight channels a DeviceN row holds: 0 to 3 are cyan, magenta, yellow and
         // black, 4 to 7 the spot colours.
         for (int i = 0; i < 8; ++i) {
             out[i] = byteOf(deviceN.c[i]);
         }
     }},
};

// The name must be one of those in rowKinds. The reference stays valid as long as that table.
const RowKind &kindNamed(const std::string &name)
{
    return *std::find_if(rowKinds.begin(), rowKinds.end(), [&](const RowKind &k) { return name == k.name; });
}

// The row conversion of `in` (which it may rewrite, so it works on a copy).
Bytes rowOf(GfxImageColorMap &map, const RowKind &kind, Bytes in, int length)
{
    // Filled with 0xcc so that a byte the converter leaves unwritten shows up as a difference
    // instead of passing for a 0.
    Bytes out(static_cast<size_t>(length) * kind.outBytes, 0xcc);
    kind.row(map, in.data(), out.data(), length);
    return out;
}

Bytes pixelsOf(const GfxImageColorMap &map, const RowKind &kind, const Bytes &in, int length)
{
    Bytes out(static_cast<size_t>(length) * kind.outBytes);
    const size_t n = static_cast<size_t>(map.getNumPixelComps());
    for (int i = 0; i < length; ++i) {
        // Input pixels lie getNumPixelComps() bytes apart, one byte for each component whatever
        // the bit depth. With three components, pixel 2 starts at byte 6.
        kind.pixel(map, in.data() + i * n, out.data() + static_cast<size_t>(i) * kind.outBytes);
    }
    return out;
}

// A one-component space whose default range is 0..100, as Lab's L* is, with gray and RGB rows that read each
// byte as a fraction of that range.
class HundredSpace : public GfxColorSpace
{
public:
    // The class has no state, so a new object is a full copy.
    std::unique_ptr<GfxColorSpace> copy() const override { return std::make_unique<HundredSpace>(); }
    GfxColorSpaceKind getKind() const override { return csLab; }
    // A component of 50 is stored as 50 × 65536, and dividing by 100 gives 32768, half of one.
    // Values outside 0..100 are clamped after the division.
    void getGray(const GfxColor *color, GfxGray *gray) const override { *gray = clampComp(color->c[0] / 100); }
    void getRGB(const GfxColor *color, GfxRGB *rgb) const override
    {
        rgb->r = rgb->g = rgb->b = clampComp(color->c[0] / 100);
    }
    void getCMYK(const GfxColor *color, GfxCMYK *cmyk) const override
    {
        cmyk->c = cmyk->m = cmyk->y = 0;
        // Black is the complement of the gray value: full ink at 0 and none at 100.
        cmyk->k = one - clampComp(color->c[0] / 100);
    }
    void getDeviceN(const GfxColor *, GfxColor *deviceN) const override
    {
        std::fill(std::begin(deviceN->c), std::end(deviceN->c), 0);
    }
    void getGrayLine(const unsigned char *in, unsigned char *out, int length) override
    {
        // A row byte is already a fraction of 0..100, so gray is a plain copy: byte 128 stands for
        // about 50.2 and is gray 128 too. If the map sent the decoded value itself, 50 would not
        // come out as half.
        std::copy(in, in + length, out);
    }
    void getRGBLine(const unsigned char *in, unsigned int *out, int length) override
    {
        for (int i = 0; i < length; ++i) {
            // The multiplication repeats the byte in all three colour positions: 0x80 becomes
            // 0x808080.
            out[i] = in[i] * 0x010101u;
        }
    }
    void getRGBLine(const unsigned char *in, unsigned char *out, int length) override
    {
        for (int i = 0; i < length; ++i) {
            out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = in[i];
        }
    }
    void getRGBXLine(const unsigned char *in, unsigned char *out, int length) override
    {
        for (int i = 0; i < length; ++i) {
            out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = in[i];
            out[4 * i + 3] = 255;
        }
    }
    bool useGetGrayLine() const override { return true; }
    bool useGetRGBLine() const override { return true; }
    int getComponentCount() const override { return 1; }
    void getDefaultColor(GfxColor *color) const override { color->c[0] = 0; }
    // The range does not depend on the third argument, so it is the same at every bit depth.
    // Through it the map can learn that 100, not 1, is the top of this space.
    void getDefaultRanges(double *low, double *range, int) const override
    {
        low[0] = 0;
        range[0] = 100;
    }
};

//------------------------------------------------------------------------
// Bytes for the row converters stay inside the base range
//------------------------------------------------------------------------

// A tint transform without a Range gives -0.5 .. 2 here; outputs beyond 0..1 take the nearest end on every
// road instead of wrapping around (2.0 × 255 is 510) or reaching an undefined conversion (-0.5 × 255).
TEST(GfxImageColorMap, TintOutputsBeyondTheAlternateRangeTakeItsNearestEnd)
{
    const Bytes in = {0, 51, 102, 128, 153, 255};
    // With t = sample / 255 the gray is 2.5 t - 0.5. Sample 102 gives 0.5, which is 128, and 128
    // gives about 0.755, which is 192. Samples 0 and 255 give -0.5 and 2 and end at 0 and 255.
    const Bytes expected = {0, 0, 128, 192, 255, 255};
    auto gray = makeMap("[/Separation /S /DeviceGray " + exponential("-0.5", "2") + "]", 8);
    ASSERT_TRUE(gray->isOk());
    EXPECT_EQ(rowOf(*gray, kindNamed("gray"), in, 6), expected);
    EXPECT_EQ(pixelsOf(*gray, kindNamed("gray"), in, 6), expected);

    // Yellow 2 - 2.5 t falls as black 2.5 t - 0.5 rises.
    auto cmyk = makeMap("[/Separation /S /DeviceCMYK " + exponential("0 0 2 -0.5", "0 0 -0.5 2") + "]", 8);
    ASSERT_TRUE(cmyk->isOk());
    // Four bytes for each of the six samples. For sample 128, yellow is 2 - 2.5 × 0.502 = 0.745,
    // which is 190, and black is 192. Cyan and magenta are 0 at both ends of the function and so
    // throughout.
    const Bytes cmykExpected = {0, 0, 255, 0,   0, 0, 255, 0,   0, 0, 255, 128,
                                0, 0, 190, 192, 0, 0, 128, 255, 0, 0, 0,   255};
    EXPECT_EQ(rowOf(*cmyk, kindNamed("cmyk"), in, 6), cmykExpected);
    EXPECT_EQ(pixelsOf(*cmyk, kindNamed("cmyk"), in, 6), cmykExpected);
}

// Row bytes stand for the base's default range: a base whose range is 0..100 takes 50 as 128, not as a
// saturated 255, through an Indexed table and through a Decode array alike.
TEST(GfxImageColorMap, RowBytesAreFractionsOfTheBaseRange)
{
    auto indexed = std::make_unique<GfxIndexedColorSpace>(std::make_unique<HundredSpace>(), 2);
    // The table is filled before the space moves into the map, which may work from the entries as
    // soon as it is built. The pointer is borrowed from the space.
    unsigned char *table = indexed->getLookup();
    table[0] = 0;
    table[1] = 128;
    table[2] = 255;
    GfxImageColorMap viaTable(8, nullptr, std::move(indexed));
    ASSERT_TRUE(viaTable.isOk());
    const Bytes indices = {0, 1, 2, 3};
    // Index 3 lies beyond the highest index, 2, and takes the last entry, hence the second 255.
    const Bytes fromTable = {0, 128, 255, 255};
    for (const char *kind : {"gray", "rgbBytes"}) {
        const RowKind &k = kindNamed(kind);
        EXPECT_EQ(rowOf(viaTable, k, indices, 4), pixelsOf(viaTable, k, indices, 4)) << kind;
    }
    EXPECT_EQ(rowOf(viaTable, kindNamed("gray"), indices, 4), fromTable);

    Object decode(std::make_unique<Array>(nullptr));
    decode.arrayAdd(Object(0));
    decode.arrayAdd(Object(50));
    // At one bit, sample 1 decodes to the upper end, 50. That is half of 0..100, and 0.5 × 255
    // rounds to 128.
    GfxImageColorMap viaDecode(1, &decode, std::make_unique<HundredSpace>());
    ASSERT_TRUE(viaDecode.isOk());
    EXPECT_EQ(rowOf(viaDecode, kindNamed("gray"), {0, 1}, 2), (Bytes{0, 128}));
    EXPECT_EQ(pixelsOf(viaDecode, kindNamed("gray"), {0, 1}, 2), (Bytes{0, 128}));
}

//------------------------------------------------------------------------
// Construction
//------------------------------------------------------------------------

TEST(GfxImageColorMap, BitsAndDecodeArrays)
{
    struct Case
    {
        std::string space;
        int bits;
        std::string decode;
        bool ok;
        int comps;
        std::vector<std::string> messages;
    };
    // Depths from 1 to 30 are accepted, with 0, 31, 32 and -1 as the refused neighbours. Too few
    // Decode numbers, an entry that is no number, or an object that is no array make the map
    // invalid without a message. Surplus numbers do not: a whole extra pair brings a warning, a
    // single extra number nothing. A Pattern space is valid with no components.
    const std::vector<Case> cases = {
        {"/DeviceGray", 0, "null", false, 0, {}},
        {"/DeviceGray", 31, "null", false, 0, {}},
        {"/DeviceGray", 32, "null", false, 0, {}},
        {"/DeviceGray", -1, "null", false, 0, {}},
        {"/DeviceGray", 1, "null", true, 1, {}},
        {"/DeviceGray", 30, "null", true, 1, {}},
        {"/DeviceRGB", 8, "[0 1 0 1 0 1]", true, 3, {}},
        {"/DeviceRGB", 8, "[0 1 0 1 0 1 0]", true, 3, {}}, // an odd element is no pair
        {"/DeviceGray", 8, "[0.2 0.8 0 1]", true, 1, {"Too many elements in Decode array"}},
        {"/DeviceRGB", 8, "[0]", false, 0, {}},
        {"/DeviceRGB", 8, "[0 1 0 1]", false, 0, {}},
        {"/DeviceGray", 8, "[0 /One]", false, 0, {}},
        {"/DeviceGray", 8, "(01)", false, 0, {}},
        {"/DeviceGray", 8, "<< >>", false, 0, {}},
        {"/Pattern", 8, "null", true, 0, {}},
        {"/Foo", 8, "null", false, 0, {"Bad color space 'Foo'"}},
    };
    for (const Case &c : cases) {
        // Declared before the map is made, so messages from parsing the space and from building
        // the map are both caught. A new capture for each case keeps the messages of one from
        // reaching the next.
        ErrorCapture capture;
        auto map = makeMap(c.space, c.bits, c.decode);
        const std::string label = c.space + " " + std::to_string(c.bits) + " " + c.decode;
        EXPECT_EQ(map->isOk(), c.ok) << label;
        EXPECT_EQ(map->getNumPixelComps(), c.comps) << label;
        EXPECT_EQ(capture.messages(), c.messages) << label;
        // A message from an accepted map must be a warning only; the category is not checked for a
        // refused one.
        if (!c.messages.empty() && c.ok) {
            EXPECT_EQ(capture.records()[0].category, errSyntaxWarning);
        }
    }
    ErrorCapture capture;
    // The one component keeps the first pair, 0.2 and 0.8, and the surplus 0 and 1 must not
    // replace it.
    auto firstPair = makeMap("/DeviceGray", 8, "[0.2 0.8 0 1]");
    EXPECT_DOUBLE_EQ(firstPair->getDecodeLow(0), 0.2);
    EXPECT_DOUBLE_EQ(firstPair->getDecodeHigh(0), 0.8);
    EXPECT_EQ(firstPair->getBits(), 8);
    EXPECT_EQ(firstPair->getColorSpace()->getKind(), csDeviceGray);
}

// An invalid map converts nothing from its tables: everything it writes is 0.
TEST(GfxImageColorMap, AnInvalidMapGivesZeroes)
{
    // One Decode pair for three components makes the map invalid.
    auto map = makeMap("/DeviceRGB", 8, "[0 1]");
    ASSERT_FALSE(map->isOk());
    const Bytes in(12, 200);
    for (const RowKind &kind : rowKinds) {
        // The rows are compared with plain zeroes, not with pixelsOf, whose rgbx function sets the
        // fourth byte to 255 itself. For an invalid map even that byte must be 0.
        EXPECT_EQ(rowOf(*map, kind, in, 4), Bytes(4 * static_cast<size_t>(kind.outBytes), 0)) << kind.name;
    }
    // The colours start out nonzero, so a getter that returned without writing would be noticed.
    GfxRGB rgb = {1, 1, 1};
    GfxCMYK cmyk = {1, 1, 1, 1};
    GfxGray gray = 1;
    GfxColor deviceN = colorOf({1, 1, 1, 1});
    map->getRGB(in.data(), &rgb);
    map->getCMYK(in.data(), &cmyk);
    map->getGray(in.data(), &gray);
    map->getDeviceN(in.data(), &deviceN);
    EXPECT_EQ(std::vector<GfxColorComp>({rgb.r, rgb.g, rgb.b, cmyk.c, cmyk.m, cmyk.y, cmyk.k, gray}),
              std::vector<GfxColorComp>(8, 0));
    // The space behind the invalid map still works and turns black into full ink on channel 3. The
    // zeroes from the map are therefore its own answer and not the conversion of black.
    EXPECT_EQ(deviceNOf(*map->getColorSpace(), colorOf({})), channels({{3, one}}));
    EXPECT_EQ(std::vector<GfxColorComp>(deviceN.c, deviceN.c + gfxColorMaxComps), channels({}));
}

TEST(GfxImageColorMap, SamplesThroughTheDecodeArray)
{
    struct Case
    {
        std::string space;
        int bits;
        std::string decode;
        Bytes pixel;
        // Expected leading components; as many are compared as are listed. They may lie outside
        // 0..one, since getColor gives the decoded value without clamping.
        std::vector<GfxColorComp> color; // getColor
        GfxGray gray;
    };
    // At 4 bits, sample 5 is 5/15 of 65536, or 21845. With [0.5 -0.5] the highest 2-bit sample, 3,
    // decodes to -0.5: the colour keeps -32768 while gray stops at 0. In the RGB case the colour
    // is 1, 0, 0.5, and its gray is 0.3 + 0.11 × 0.5 = 0.355 of one, or 23265.
    const std::vector<Case> cases = {
        {"/DeviceGray", 1, "null", {0}, {0}, 0},
        {"/DeviceGray", 1, "null", {1}, {one}, one},
        {"/DeviceGray", 1, "[1 0]", {0}, {one}, one},
        {"/DeviceGray", 1, "[1 0]", {1}, {0}, 0},
        {"/DeviceGray", 4, "null", {15}, {one}, one},
        {"/DeviceGray", 4, "null", {5}, {21845}, 21845},
        {"/DeviceGray", 8, "[0 1]", {255}, {one}, one},
        {"/DeviceGray", 8, "null", {128}, {32896}, 32896},
        // Samples deeper than 8 bits arrive as their high byte.
        {"/DeviceGray", 16, "null", {255}, {one}, one},
        {"/DeviceGray", 16, "[0 1]", {128}, {32896}, 32896},
        {"/DeviceGray", 8, "[0 2]", {255}, {2 * one}, one},
        {"/DeviceGray", 2, "[0.5 -0.5]", {3}, {-32768}, 0},
        {"/DeviceRGB", 8, "[0 1 1 0 0 0.5]", {255, 255, 255}, {one, 0, 32768}, 23265},
    };
    for (const Case &c : cases) {
        auto map = makeMap(c.space, c.bits, c.decode);
        ASSERT_TRUE(map->isOk()) << c.space << " " << c.decode;
        GfxColor color;
        map->getColor(c.pixel.data(), &color);
        EXPECT_EQ(std::vector<GfxColorComp>(color.c, color.c + c.color.size()), c.color)
            << c.space << " " << c.bits << " " << c.decode;
        GfxGray gray;
        map->getGray(c.pixel.data(), &gray);
        EXPECT_EQ(gray, c.gray) << c.space << " " << c.bits << " " << c.decode;
    }
}

// Every sample value of a 16-bit image has an entry of its own, also in a copy.
TEST(GfxImageColorMap, SixteenBitTablesHaveAnEntryForEveryByte)
{
    auto map = makeMap("/DeviceRGB", 16, "[1 0 0 1 0 0.5]");
    ASSERT_TRUE(map->isOk());
    GfxImageColorMap copy(*map);
    // The original goes before the copy is read, so the copy must have tables of its own.
    map.reset();
    for (int v = 0; v < 256; ++v) {
        const unsigned char pixel[3] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v),
                                        static_cast<unsigned char>(v)};
        GfxRGB rgb;
        copy.getRGB(pixel, &rgb);
        // Each component follows low + v × range / 255 with its own pair: v = 51 gives 0.8, 0.2
        // and 0.1. The comparison is exact, so a different order of operations could move a result
        // by one unit.
        EXPECT_EQ(rgb.r, doubleToComp(1 + v * -1.0 / 255)) << v;
        EXPECT_EQ(rgb.g, doubleToComp(v * 1.0 / 255)) << v;
        EXPECT_EQ(rgb.b, doubleToComp(v * 0.5 / 255)) << v;
    }
}

// Sample p selects index decodeLow + p × decodeRange / maxPixel, rounded and limited to 0..hival.
TEST(GfxImageColorMap, IndexedSamplesSelectTableEntries)
{
    // The string has six bytes where highest index 3 needs four. The entries are 00, 40, 80 and
    // 40, and the trailing c0 and ff must not turn up in any result.
    const std::string space = "[/Indexed /DeviceGray 3 <00408040c0ff>]";
    struct Case
    {
        int bits;
        std::string decode;
        Bytes samples;
        Bytes grays;
    };
    // With [3 0] at 2 bits, sample 1 selects 3 - 1 × 3/3 = 2, which is 0x80. Without a Decode at 8
    // bits the sample is the index itself, so 4, 200 and 255 are limited to 3. With [-5 2], sample
    // 0 gives -5 and is raised to index 0.
    const std::vector<Case> cases = {
        {8, "null", {0, 1, 2, 3, 4, 200, 255}, {0x00, 0x40, 0x80, 0x40, 0x40, 0x40, 0x40}},
        {2, "[0 3]", {0, 1, 2, 3}, {0x00, 0x40, 0x80, 0x40}},
        {2, "[3 0]", {0, 1, 2, 3}, {0x40, 0x80, 0x40, 0x00}},
        {1, "[0 1]", {0, 1}, {0x00, 0x40}},
        {8, "[0 1]", {0, 127, 128, 255}, {0x00, 0x00, 0x40, 0x40}}, // 128 / 255 + 0.5 rounds to 1
        {8, "[-5 2]", {0, 255}, {0x00, 0x80}},
    };
    for (const Case &c : cases) {
        auto map = makeMap(space, c.bits, c.decode);
        ASSERT_TRUE(map->isOk()) << c.decode;
        const int n = static_cast<int>(c.samples.size());
        // Ties the rows to the pixels first; the loop below then ties the pixels to the expected
        // table entries.
        EXPECT_EQ(rowOf(*map, kindNamed("rgbBytes"), c.samples, n),
                  pixelsOf(*map, kindNamed("rgbBytes"), c.samples, n));
        Bytes grays;
        for (unsigned char s : c.samples) {
            GfxGray gray;
            map->getGray(&s, &gray);
            grays.push_back(byteOf(gray));
        }
        EXPECT_EQ(grays, c.grays) << c.bits << " " << c.decode;
    }
}

// An 8-bit image without a Decode array reaches the space's rows as it is; a Decode array goes through the
// byte lookup, which rewrites the caller's row in place.
TEST(GfxImageColorMap, RowsPassThroughOrGoThroughTheByteLookup)
{
    Bytes in = {10, 20, 30, 200, 100, 0};
    const Bytes original = in;
    auto plain = makeMap("/DeviceRGB", 8);
    Bytes out(6);
    // Calls the map directly instead of through rowOf, whose private copy would hide whether the
    // input row was rewritten.
    plain->getRGBLine(in.data(), out.data(), 2);
    EXPECT_EQ(out, original);
    EXPECT_EQ(in, original);

    auto inverted = makeMap("/DeviceRGB", 8, "[1 0 1 0 0 1]");
    inverted->getRGBLine(in.data(), out.data(), 2);
    // Red and green are inverted and blue is kept: 10, 20, 30 become 245, 235, 30.
    const Bytes expected = {245, 235, 30, 55, 155, 0};
    EXPECT_EQ(out, expected);
    EXPECT_EQ(in, expected);

    // Samples of fewer than 8 bits are scaled up to bytes.
    Bytes fourBit = {15, 0, 8, 1, 2, 3};
    // Without a Decode array a 4-bit sample is still multiplied by 255/15 = 17, so 8 becomes 136
    // and 1 becomes 17.
    auto deep = makeMap("/DeviceRGB", 4);
    deep->getRGBLine(fourBit.data(), out.data(), 2);
    EXPECT_EQ(out, (Bytes{255, 0, 136, 17, 34, 51}));
}

// A space without a DeviceN row converts pixel by pixel: eight bytes a pixel, 1.0 as 255 and 0.5 as 128.
TEST(GfxImageColorMap, DeviceNRowsOfASpaceWithoutThem)
{
    // The function pushes two zeroes on top of its two inputs, which makes them cyan and magenta
    // with no yellow or black. The Decode gives the second component a top of 0.5, so sample 1
    // there is 128 and not 255.
    auto map = makeMap("[/DeviceN [/Cyan /Magenta] /DeviceCMYK 4 0 R]", 1, "[0 1 0 0.5]",
                       {functiontest::postScriptBody("{ 0 0 }", "0 1 0 1", "0 1 0 1 0 1 0 1")});
    ASSERT_TRUE(map->isOk());
    GfxSpotSeparationList spots;
    map->getColorSpace()->createMapping(&spots, 4);
    // The answer is false, yet getDeviceNLine must still work, which the next comparison shows.
    EXPECT_FALSE(map->useDeviceNLine());
    const Bytes in = {1, 1, 0, 1};
    EXPECT_EQ(rowOf(*map, kindNamed("deviceN"), in, 2), (Bytes{255, 128, 0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0}));
}

// A Separation on a spot channel keeps its tint on that channel in DeviceN rows, as in getDeviceN, although
// its alternate has DeviceN rows of its own; mapped again, the rows follow the new channel.
TEST(GfxImageColorMap, SpotSeparationRowsKeepTheirChannel)
{
    auto map = makeMap("[/Separation /Spot /DeviceCMYK " + toCMYK + "]", 8, "[0 2]");
    ASSERT_TRUE(map->isOk());
    // Unmapped, the tints 0, 0.5 and 2 go through the alternate, whose function clips 2 to its domain.
    const Bytes in = {0, 64, 255};
    EXPECT_EQ(rowOf(*map, kindNamed("deviceN"), in, 3),
              (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0}));
    // The list starts empty, so the colour Spot takes the first spot channel, 4, the fifth byte of
    // each pixel. The decoded tint 2 is clamped to 255 there, as the function no longer limits it.
    GfxSpotSeparationList spots;
    map->getColorSpace()->createMapping(&spots, 4);
    const Bytes onSpot = rowOf(*map, kindNamed("deviceN"), in, 3);
    EXPECT_EQ(onSpot, pixelsOf(*map, kindNamed("deviceN"), in, 3));
    EXPECT_EQ(onSpot, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0}));

    // Here Other already holds channel 4, so Spot moves to 5. The mapping changes through the
    // space after the map was built, so a map that remembered the old channel would fail.
    GfxSpotSeparationList longer;
    longer.push_back(separation("Other", "/DeviceCMYK", toCMYK));
    map->getColorSpace()->createMapping(&longer, 4);
    EXPECT_EQ(rowOf(*map, kindNamed("deviceN"), in, 3),
              (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0}));
}

TEST(GfxImageColorMap, RowTestsAskTheSpaceBehindTheRows)
{
    struct Case
    {
        std::string space;
        bool rgb, cmyk, deviceN;
    };
    // An Indexed space answers for its base and a Separation for its alternate, but the two do not
    // chain: Indexed over a Separation is false although Indexed over DeviceRGB and the Separation
    // alone are true. DeviceN and Pattern have no rows.
    const std::vector<Case> cases = {
        {"/DeviceRGB", true, true, true},
        {"/DeviceCMYK", true, true, true},
        {"[/Indexed /DeviceRGB 0 <000000>]", true, true, true},
        {"[/Separation /S /DeviceGray " + toGray + "]", true, true, true},
        {"[/Indexed [/Separation /S /DeviceGray " + toGray + "] 0 <00>]", false, false, false},
        {"[/DeviceN [/A] /DeviceGray " + toGray + "]", false, false, false},
        {"/Pattern", false, false, false},
    };
    for (const Case &c : cases) {
        auto map = makeMap(c.space, 8);
        ASSERT_TRUE(map->isOk()) << c.space;
        EXPECT_EQ(map->useRGBLine(), c.rgb) << c.space;
        EXPECT_EQ(map->useCMYKLine(), c.cmyk) << c.space;
        EXPECT_EQ(map->useDeviceNLine(), c.deviceN) << c.space;
    }
}

TEST(GfxImageColorMap, CopiesOwnTheirSpaceTablesAndMatte)
{
    auto map = makeMap("[/Indexed /DeviceRGB 1 <ff000000ff00>]", 1);
    ASSERT_TRUE(map->isOk());
    EXPECT_FALSE(map->getUseMatte());
    GfxColor matte = colorOf({1, 2, 3});
    map->setMatteColor(&matte);
    EXPECT_TRUE(map->getUseMatte());
    // Copied after the matte colour is set, and read only once the original is gone, so the flag,
    // the colour, the space and the tables must all have been carried over.
    GfxImageColorMap copy(*map);
    map.reset();
    ASSERT_TRUE(copy.isOk());
    EXPECT_TRUE(copy.getUseMatte());
    EXPECT_EQ(std::vector<GfxColorComp>(copy.getMatteColor()->c, copy.getMatteColor()->c + 3),
              (std::vector<GfxColorComp>{1, 2, 3}));
    const Bytes in = {0, 1};
    EXPECT_EQ(rowOf(copy, kindNamed("rgbBytes"), in, 2), (Bytes{255, 0, 0, 0, 255, 0}));
    // Entry 0 is red, which is full magenta and yellow; entry 1 is green, which is full cyan and
    // yellow.
    EXPECT_EQ(pixelsOf(copy, kindNamed("cmyk"), in, 2), (Bytes{0, 255, 255, 0, 255, 0, 255, 0}));

    // An invalid map stays invalid.
    auto invalid = makeMap("/DeviceRGB", 8, "[0 1]");
    EXPECT_FALSE(GfxImageColorMap(*invalid).isOk());
}

//------------------------------------------------------------------------
// Rows and pixels give the same bytes
//------------------------------------------------------------------------

// The model of a space's colours, which decides where its own rows and single colours use different
// arithmetic: RGB colours to gray (other weights), CMYK colours to RGB (bytes into the ink cube).
enum class Model
{
    gray,
    rgb,
    cmyk,
    // Neither exemption applies to this value, so all six row kinds are compared.
    other
};

struct PropertySpace
{
    // Also read by byteExactDecodes, which recognises an indexed space by the prefix "Indexed"; a
    // name without it would get the wrong Decode arrays.
    std::string name;
    // The first body is the space and the rest follow as objects 4 and up, so there must be at
    // least one.
    std::vector<std::string> bodies;
    Model model;
};

std::vector<PropertySpace> propertySpaces(std::mt19937 &rng)
{
    auto randomBytes = [&rng](size_t n) {
        Bytes out(n);
        for (unsigned char &b : out) {
            // Takes the low byte of the generator itself. The standard fixes the output of
            // mt19937, so the same seed gives the same tables with every library, which a
            // distribution would not promise.
            b = static_cast<unsigned char>(rng() & 0xff);
        }
        return out;
    };
    auto sampled = [&](int outputs) {
        std::string range;
        for (int i = 0; i < outputs; ++i) {
            range += "0 1 ";
        }
        // The function has 256 entries over 0..1, so a tint of b / 255 falls on entry b itself and
        // no interpolation blurs the comparison. Each entry holds one byte for each output.
        const Bytes samples = randomBytes(256 * static_cast<size_t>(outputs));
        return functiontest::streamBody("/FunctionType 0 /Domain [0 1] /Range [" + range +
                                            "] /Size [256] /BitsPerSample 8",
                                        std::string(samples.begin(), samples.end()));
    };
    // A braced list is evaluated from left to right, so the random tables are drawn in a fixed
    // order; moving or adding an entry changes those after it. Indexed/CMYK has just ten entries
    // of four bytes, so deeper samples run past its highest index, 9. The DeviceN function turns
    // the inputs a, b into b/2, a, a.
    return {
        {"DeviceGray", {"/DeviceGray"}, Model::gray},
        {"DeviceRGB", {"/DeviceRGB"}, Model::rgb},
        {"DeviceCMYK", {"/DeviceCMYK"}, Model::cmyk},
        {"Indexed/Gray", {"[/Indexed /DeviceGray 255 " + hex(randomBytes(256)) + "]"}, Model::gray},
        {"Indexed/RGB", {"[/Indexed /DeviceRGB 255 " + hex(randomBytes(768)) + "]"}, Model::rgb},
        {"Indexed/CMYK", {"[/Indexed /DeviceCMYK 9 " + hex(randomBytes(40)) + "]"}, Model::cmyk},
        {"Separation/Gray", {"[/Separation /S /DeviceGray 4 0 R]", sampled(1)}, Model::gray},
        {"Separation/RGB", {"[/Separation /S /DeviceRGB 4 0 R]", sampled(3)}, Model::rgb},
        {"Separation/CMYK", {"[/Separation /S /DeviceCMYK 4 0 R]", sampled(4)}, Model::cmyk},
        {"DeviceN/RGB",
         {"[/DeviceN [/A /B] /DeviceRGB 4 0 R]",
          functiontest::postScriptBody("{ 0.5 mul exch dup }", "0 1 0 1", "0 1 0 1 0 1")},
         Model::other},
        {"Pattern", {"/Pattern"}, Model::other},
    };
}

// Names the row kinds to skip because the space's own rows calculate differently there. The prefix
// "rgb" covers words, bytes and RGBX together.
bool rowsUseOtherArithmetic(Model model, const std::string &kind)
{
    return (model == Model::rgb && kind == "gray") || (model == Model::cmyk && kind.compare(0, 3, "rgb") == 0);
}

// Decode arrays that put every sample on a byte: none, [0 1] and [1 0] per component (for Indexed spaces the
// index range and its reverse).
std::vector<std::string> byteExactDecodes(const PropertySpace &space, int comps, int maxPixel)
{
    std::string identity, inverted;
    const bool indexed = space.name.compare(0, 7, "Indexed") == 0;
    // An index range must reach the highest sample: [0 3] at 2 bits, so that every sample is its
    // own index. Other spaces use 0 and 1, and as 255 / maxPixel is whole at the depths used (255,
    // 85, 17 or 1), each sample then lands on a byte.
    const std::string high = indexed ? std::to_string(maxPixel) : "1";
    for (int i = 0; i < comps; ++i) {
        identity += "0 " + high + " ";
        inverted += high + " 0 ";
    }
    return {"null", "[" + identity + "]", "[" + inverted + "]"};
}

Bytes randomRow(std::mt19937 &rng, int pixels, int comps, int maxPixel)
{
    Bytes row(static_cast<size_t>(pixels) * comps);
    for (unsigned char &b : row) {
        // One byte for each component, from 0 to maxPixel. At the depths used maxPixel + 1 is a
        // power of two, so the remainder favours no value.
        b = static_cast<unsigned char>(rng() % static_cast<unsigned>(maxPixel + 1));
    }
    return row;
}

// Over random samples of every depth, each row conversion gives exactly the bytes of the single-pixel
// conversions wherever the space's own rows do (everywhere but RGB colours to gray and CMYK colours to RGB).
TEST(GfxImageColorMapProperty, RowsEqualPixelsOverRandomSamples)
{
    std::mt19937 rng(27);
    constexpr int pixels = 61;
    int compared = 0;
    for (const PropertySpace &space : propertySpaces(rng)) {
        for (int bits : {1, 2, 4, 8, 16}) {
            // A 16-bit sample arrives as its high byte, so from 8 bits on the highest value in a
            // row is 255.
            const int maxPixel = bits >= 8 ? 255 : (1 << bits) - 1;
            // A map without a Decode array, built only to learn the component count, which the
            // length of the Decode arrays depends on.
            const int comps = makeMap(space.bodies[0], bits, "null",
                                      std::vector<std::string>(space.bodies.begin() + 1, space.bodies.end()))
                                  ->getNumPixelComps();
            for (const std::string &decode : byteExactDecodes(space, comps, maxPixel)) {
                auto map = makeMap(space.bodies[0], bits, decode,
                                   std::vector<std::string>(space.bodies.begin() + 1, space.bodies.end()));
                ASSERT_TRUE(map->isOk()) << space.name << " " << decode;
                const Bytes in = randomRow(rng, pixels, comps, maxPixel);
                for (const RowKind &kind : rowKinds) {
                    if (rowsUseOtherArithmetic(space.model, kind.name)) {
                        continue;
                    }
                    EXPECT_EQ(rowOf(*map, kind, in, pixels), pixelsOf(*map, kind, in, pixels))
                        << space.name << " " << bits << " bits " << decode << " " << kind.name;
                    ++compared;
                }
            }
        }
    }
    // Fails if the loops or the exemptions ever leave nothing to compare, which would otherwise
    // pass unnoticed.
    EXPECT_GT(compared, 0);
}

std::string randomDecode(std::mt19937 &rng, int comps)
{
    // The bounds lie half a unit outside 0..1 on either side, so values that need clamping occur.
    // Low and high are drawn separately, so a pair may also run downwards.
    std::uniform_real_distribution<double> value(-0.5, 1.5);
    std::string out = "[";
    for (int i = 0; i < 2 * comps; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%.5f ", value(rng));
        out += number;
    }
    return out + "]";
}

// With any Decode array, rows in the space's own model are exact, and rows into another model differ from
// the pixels by at most one, where rounding the components to bytes comes before the conversion instead of
// after it.
TEST(GfxImageColorMapProperty, RowsFollowPixelsWithAnyDecodeArray)
{
    std::mt19937 rng(2027);
    constexpr int pixels = 61;
    const std::vector<std::pair<std::string, Model>> spaces = {
        {"/DeviceGray", Model::gray},
        {"/DeviceRGB", Model::rgb},
        {"/DeviceCMYK", Model::cmyk},
        {"[/Separation /S /DeviceRGB " + exponential("1 0.2 0", "0 1 0.5") + "]", Model::rgb},
    };
    // Tells which kinds must match exactly. Gray rows into RGB count as the same model, since the
    // gray byte is only repeated. The default branch serves CMYK, the one other model in the list
    // above.
    auto sameModel = [](Model model, const std::string &kind) {
        switch (model) {
        case Model::gray:
            return kind == "gray" || kind.compare(0, 3, "rgb") == 0;
        case Model::rgb:
            return kind.compare(0, 3, "rgb") == 0;
        default:
            return kind == "cmyk" || kind == "deviceN";
        }
    };
    for (const auto &[space, model] : spaces) {
        for (int bits : {1, 4, 8}) {
            const int maxPixel = bits >= 8 ? 255 : (1 << bits) - 1;
            // Eight random Decode arrays for each depth, so the four spaces and three depths make
            // 96 maps.
            for (int round = 0; round < 8; ++round) {
                const int comps = makeMap(space, bits)->getNumPixelComps();
                const std::string decode = randomDecode(rng, comps);
                auto map = makeMap(space, bits, decode);
                ASSERT_TRUE(map->isOk()) << space << " " << decode;
                const Bytes in = randomRow(rng, pixels, comps, maxPixel);
                for (const RowKind &kind : rowKinds) {
                    if (rowsUseOtherArithmetic(model, kind.name)) {
                        continue;
                    }
                    const Bytes rows = rowOf(*map, kind, in, pixels);
                    const Bytes expected = pixelsOf(*map, kind, in, pixels);
                    if (sameModel(model, kind.name)) {
                        EXPECT_EQ(rows, expected) << space << " " << bits << " " << decode << " " << kind.name;
                        continue;
                    }
                    for (size_t i = 0; i < rows.size(); ++i) {
                        // The bytes are promoted to int before the subtraction, so a row value
                        // below the pixel value gives a small negative number and does not wrap.
                        EXPECT_LE(std::abs(rows[i] - expected[i]), 1)
                            << space << " " << bits << " " << decode << " " << kind.name << " byte " << i;
                    }
                }
            }
        }
    }
}

} // namespace
