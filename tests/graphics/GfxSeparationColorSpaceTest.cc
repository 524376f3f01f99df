/*
 * Tests Separation and DeviceN colour spaces: which definitions are refused and with what
 * messages, the overprint masks, the default colours, the tint transforms and the copies. A
 * definition is given as PDF source text, with any further objects numbered from 3, so references
 * such as 3 0 R depend on the order of the bodies. Conversions are checked by taking a tint
 * transform's result from elsewhere, converting it with the plain device space and comparing the
 * two within a small tolerance. Colour components are fixed-point integers in which one stands for
 * 1.0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxDeviceNColorSpace.h"
#include "graphics/GfxSeparationColorSpace.h"
#include "graphics/GfxShading.h"
#include "graphics/GfxUnivariateShading.h"
#include "objects/Array.h"
#include "tests/graphics/ColorSpaceTestSupport.h"
#include "tests/graphics/FunctionTestSupport.h"
#include "tests/support/ErrorCapture.h"

namespace {

using namespace colorspacetest;
using testsupport::ErrorCapture;

// A calculator tint transform of two inputs and one output.
const std::string twoInputs = functiontest::postScriptBody("{ add }", "0 1 0 1", "0 1");

// A definition that must not parse. The first body is the space itself and the others are objects
// it refers to; an empty message list means that it is refused in silence.
struct Refusal
{
    std::vector<std::string> bodies;
    std::vector<std::string> messages;
};

// The first body labels a failure, so a case needs at least one. Messages are compared in the
// order they were reported.
void expectRefusals(const std::vector<Refusal> &cases)
{
    for (const Refusal &c : cases) {
        ErrorCapture capture;
        EXPECT_EQ(parseSpace(c.bodies), nullptr) << c.bodies[0];
        EXPECT_EQ(capture.messages(), c.messages) << c.bodies[0];
    }
}

TEST(GfxSeparationColorSpace, ParseRefusals)
{
    // The space takes exactly four elements, so three and five are both refused. When an inner
    // parse fails, its own message comes first, as with /Foo, where the unknown name is reported
    // before the Separation. A single tint cannot feed the function of two inputs, and /Identity
    // is not accepted as a tint transform.
    expectRefusals({
        {{"[/Separation /S /DeviceGray]"}, {"Bad Separation color space"}},
        {{"[/Separation /S /DeviceGray " + toGray + " 1]"}, {"Bad Separation color space"}},
        {{"[/Separation (S) /DeviceGray " + toGray + "]"}, {"Bad Separation color space (name)"}},
        {{"[/Separation /S /Foo " + toGray + "]"},
         {"Bad color space 'Foo'", "Bad Separation color space (alternate color space)"}},
        {{"[/Separation /S /DeviceGray 5]"}, {"Expected function dictionary or stream"}},
        {{"[/Separation /S /DeviceGray 3 0 R]", twoInputs}, {"Bad SeparationColorSpace function"}},
        {{"[/Separation /S /DeviceGray /Identity]"}, {"Bad SeparationColorSpace function"}},
        // Three outputs for four CMYK components: refused without a message.
        {{"[/Separation /S /DeviceCMYK " + toRGB + "]"}, {}},
    });
}

TEST(GfxDeviceNColorSpace, ParseRefusals)
{
    // The attributes are an optional fifth element, so three and six elements are refused. The
    // names have to be an array of names throughout: the number 1 beside /A is enough to refuse
    // it. A colorant in the attributes that is not an array refuses the whole space.
    expectRefusals({
        {{"[/DeviceN [/A] /DeviceGray]"}, {"Bad DeviceN color space"}},
        {{"[/DeviceN [/A] /DeviceGray " + toGray + " << >> 1]"}, {"Bad DeviceN color space"}},
        {{"[/DeviceN /A /DeviceGray " + toGray + "]"}, {"Bad DeviceN color space (names)"}},
        {{"[/DeviceN [/A 1] /DeviceGray " + toGray + "]"}, {"Bad DeviceN color space (names)"}},
        {{"[/DeviceN [/A] /Foo " + toGray + "]"},
         {"Bad color space 'Foo'", "Bad DeviceN color space (alternate color space)"}},
        {{"[/DeviceN [/A] /DeviceGray " + toGray + " 5]"}, {"Bad DeviceN color space (attributes)"}},
        {{"[/DeviceN [/A] /DeviceGray " + toGray + " << /Colorants << /A 5 >> >>]"},
         {"Bad DeviceN color space (colorant value entry is not an Array)"}},
        // More inputs than names, or fewer outputs than alternate components: refused without a message.
        {{"[/DeviceN [/A] /DeviceGray 3 0 R]", twoInputs}, {}},
        {{"[/DeviceN [/A] /DeviceCMYK " + toRGB + "]"}, {}},
    });
}

TEST(GfxDeviceNColorSpace, NamesAttributesAndColorants)
{
    {
        // A function of two inputs serves three names; the third tint is not used.
        auto space = parseAs<GfxDeviceNColorSpace>({"[/DeviceN [/A /B /C] /DeviceGray 3 0 R]", twoInputs});
        ASSERT_NE(space, nullptr);
        // The number of components follows the names, not the two inputs of the function.
        EXPECT_EQ(space->getComponentCount(), 3);
        EXPECT_EQ(space->getColorantNames(), (std::vector<std::string>{"A", "B", "C"}));
    }
    {
        std::string names;
        // The names run from N0 to N32, one more than the space can hold.
        for (int i = 0; i < 33; ++i) {
            names += "/N" + std::to_string(i) + " ";
        }
        ErrorCapture capture;
        auto space = parseAs<GfxDeviceNColorSpace>({"[/DeviceN [" + names + "] /DeviceGray " + toGray + "]"});
        EXPECT_EQ(capture.messages(),
                  std::vector<std::string>{"DeviceN color space with too many (33 > 32) components"});
        // Too many names give a message but no refusal. The first 32 are kept, so the last one is
        // N31.
        ASSERT_NE(space, nullptr);
        EXPECT_EQ(space->getComponentCount(), 32);
        EXPECT_EQ(space->getColorantName(31), "N31");
        GfxColor color;
        space->getDefaultColor(&color);
        // All 32 components have to be at full tint, the last one included.
        EXPECT_EQ(std::vector<GfxColorComp>(color.c, color.c + 32), std::vector<GfxColorComp>(32, one));
    }
    {
        // A Colorants entry that is not a dictionary is ignored; entries that fail to parse are left out.
        ErrorCapture capture;
        auto ignored = parseAs<GfxDeviceNColorSpace>({"[/DeviceN [/A] /DeviceGray " + toGray + " << /Colorants 5 >>]"});
        ASSERT_NE(ignored, nullptr);
        EXPECT_TRUE(ignored->getColorantSpaces().empty());
        // Colorant A lacks its alternate space and function and is dropped with a message.
        // Colorant B is object 4, the third body, and parses, so one space is left.
        auto skipped = parseAs<GfxDeviceNColorSpace>(
            {"[/DeviceN [/A /B] /DeviceGray 3 0 R << /Colorants << /A [/Separation /A] /B 4 0 R >> >>]", twoInputs,
             "[/Separation /B /DeviceRGB " + toRGB + "]"});
        ASSERT_NE(skipped, nullptr);
        ASSERT_EQ(skipped->getColorantSpaces().size(), 1u);
        EXPECT_EQ(skipped->getColorantSpaces()[0]->getName()->toStr(), "B");
        // The capture covers both parses of this block, so a single message also shows that the
        // ignored Colorants entry reported nothing.
        EXPECT_EQ(capture.messages(), std::vector<std::string>{"Bad Separation color space"});
    }
}

// The Colorants Separations are parsed at the DeviceN's own depth, its alternate one deeper: at depth 7 the
// colorant's alternate (depth 8) still parses, which it would not if the colorant were parsed at depth 8.
TEST(GfxDeviceNColorSpace, ColorantsAreParsedAtTheSpacesOwnDepth)
{
    SpaceFile file({"[/DeviceN [/A] /DeviceGray " + toGray + " << /Colorants << /A [/Separation /A /DeviceGray " +
                    toGray + "] >> >>]"});
    ErrorCapture capture;
    // The last argument is the depth at which the space itself is parsed, here 7.
    std::unique_ptr<GfxColorSpace> space = file.parse(2, nullptr, nullptr, 7);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(static_cast<GfxDeviceNColorSpace *>(space.get())->getColorantSpaces().size(), 1u);
    EXPECT_TRUE(capture.messages().empty());
}

TEST(GfxSeparationColorSpace, OverprintMasksAndNonMarking)
{
    struct Case
    {
        std::string names; // one name: a Separation; in brackets: a DeviceN
        unsigned int mask;
        bool nonMarking;
    };
    // Cyan, Magenta, Yellow and Black take the bits 1, 2, 4 and 8, and any spot name counts as all
    // four, 0x0f. A DeviceN combines the bits of its names: Cyan and Magenta give 1 | 2 = 3, and
    // Cyan, Spot1 and Black give 0x0f. None adds no bit there, so None with Yellow gives 4, while
    // a Separation called None still has 0x0f. A DeviceN is non-marking when all its names are
    // None; one other name is enough to make it mark.
    const Case cases[] = {
        {"Cyan", 0x01, false},
        {"Magenta", 0x02, false},
        {"Yellow", 0x04, false},
        {"Black", 0x08, false},
        {"All", 0xffffffff, false},
        {"None", 0x0f, true},
        {"Spot1", 0x0f, false},
        {"[/Cyan /Magenta]", 0x03, false},
        {"[/Cyan /Spot1 /Black]", 0x0f, false},
        {"[/Spot1 /All]", 0xffffffff, false},
        // All paints every channel whatever follows it.
        {"[/All /Spot1]", 0xffffffff, false},
        {"[/None /None]", 0, true},
        {"[/None /Yellow]", 0x04, false},
    };
    for (const Case &c : cases) {
        std::unique_ptr<GfxColorSpace> space;
        // An opening bracket marks a list of names and selects a DeviceN; anything else is a
        // single Separation name.
        if (c.names[0] == '[') {
            space = parseSpace({"[/DeviceN " + c.names + " /DeviceGray " + toGray + "]"});
        } else {
            space = separation(c.names);
        }
        ASSERT_NE(space, nullptr) << c.names;
        EXPECT_EQ(space->getOverprintMask(), c.mask) << c.names;
        EXPECT_EQ(space->isNonMarkingSpace(), c.nonMarking) << c.names;
        // A space has no channel mapping until createMapping is called, and the masks above are
        // those of that state.
        EXPECT_TRUE(space->getMapping().empty()) << c.names;
    }
}

TEST(GfxSeparationColorSpace, ComponentsDefaultsAndRows)
{
    auto sep = separation("Spot");
    auto devN = parseAs<GfxDeviceNColorSpace>({"[/DeviceN [/A /B] /DeviceGray 3 0 R]", twoInputs});
    ASSERT_NE(sep, nullptr);
    ASSERT_NE(devN, nullptr);
    EXPECT_EQ(sep->getKind(), csSeparation);
    EXPECT_EQ(devN->getKind(), csDeviceN);
    EXPECT_EQ(sep->getComponentCount(), 1);
    // The value 5 serves as a marker for components that a call leaves alone.
    GfxColor color = colorOf({5, 5, 5});
    sep->getDefaultColor(&color);
    EXPECT_EQ(color.c[0], one);
    devN->getDefaultColor(&color);
    EXPECT_EQ(color.c[1], one);
    // The DeviceN has two components, so the third keeps its marker.
    EXPECT_EQ(color.c[2], 5);
    double low[2] = {-1, -1}, range[2] = {-1, -1};
    // The given maximum of 255 has no effect: a tint runs from 0 to 1.
    devN->getDefaultRanges(low, range, 255);
    EXPECT_EQ(low[1], 0);
    EXPECT_EQ(range[1], 1);
    // The two pointers have different types, and the braced list needs a single one, hence the
    // casts to the base class.
    for (GfxColorSpace *space : {static_cast<GfxColorSpace *>(sep.get()), static_cast<GfxColorSpace *>(devN.get())}) {
        EXPECT_FALSE(space->useGetGrayLine());
        EXPECT_FALSE(space->useGetRGBLine());
        EXPECT_FALSE(space->useGetCMYKLine());
        EXPECT_FALSE(space->useGetDeviceNLine());
    }
}

// The shortcuts take the tint directly: their tint transforms here would give other colours.
TEST(GfxSeparationColorSpace, ProcessColorantShortcuts)
{
    // Through this function a tint of one half would put one half into all four inks, so a result
    // with a single ink shows that the function was passed over.
    const std::string everyInk = exponential("0 0 0 0", "1 1 1 1");
    // This function returns the tint as gray, the reverse of what black ink gives, so using it by
    // mistake would be visible.
    const std::string grayIsTint = exponential("0", "1");
    struct Case
    {
        std::string name, alt, func;
        GfxColorComp tint;
        GfxCMYK cmyk;
    };
    // The tint goes unchanged into the channel the name stands for, and the others stay 0. This
    // holds over any of the three device spaces, and for tints outside 0 to one: one and a half
    // comes out as one and a half, and a negative tint stays negative.
    const Case cases[] = {
        {"Cyan", "/DeviceCMYK", everyInk, one / 2, {one / 2, 0, 0, 0}},
        {"Magenta", "/DeviceCMYK", everyInk, one / 2, {0, one / 2, 0, 0}},
        {"Yellow", "/DeviceRGB", toRGB, one / 4, {0, 0, one / 4, 0}},
        {"Black", "/DeviceGray", grayIsTint, one, {0, 0, 0, one}},
        // Copied without clamping.
        {"Magenta", "/DeviceCMYK", everyInk, one * 3 / 2, {0, one * 3 / 2, 0, 0}},
        {"Black", "/DeviceCMYK", everyInk, -one, {0, 0, 0, -one}},
    };
    for (const Case &c : cases) {
        auto space = separation(c.name, c.alt, c.func);
        ASSERT_NE(space, nullptr) << c.name;
        GfxCMYK cmyk;
        const GfxColor color = colorOf({c.tint});
        space->getCMYK(&color, &cmyk);
        EXPECT_EQ(std::vector<GfxColorComp>({cmyk.c, cmyk.m, cmyk.y, cmyk.k}),
                  std::vector<GfxColorComp>({c.cmyk.c, c.cmyk.m, c.cmyk.y, c.cmyk.k}))
            << c.name << " " << c.tint;
    }

    // Black over DeviceGray: gray and RGB are 1 - tint, clamped, whatever the function says (gray = tint).
    auto black = separation("Black", "/DeviceGray", grayIsTint);
    ASSERT_NE(black, nullptr);
    // A quarter is 16384 of 65536 units, which leaves 65536 - 16384 = 49152. Twice full tint is
    // clamped to gray 0 and a negative tint to full gray. The last input is the smallest 32-bit
    // integer: subtracting it from one before clamping would overflow. It is written as a
    // difference because its magnitude does not fit an int literal.
    for (const auto &[tint, gray] : std::vector<std::pair<GfxColorComp, GfxColorComp>>{
             {one, 0}, {one / 4, 49152}, {0, one}, {2 * one, 0}, {-one, one}, {-2147483647 - 1, one}}) {
        const GfxColor color = colorOf({tint});
        GfxGray g;
        GfxRGB rgb;
        black->getGray(&color, &g);
        black->getRGB(&color, &rgb);
        EXPECT_EQ(g, gray) << tint;
        EXPECT_EQ(std::vector<GfxColorComp>({rgb.r, rgb.g, rgb.b}), std::vector<GfxColorComp>(3, gray)) << tint;
    }

    // Over DeviceRGB the same name goes through the function for gray and RGB, not for CMYK.
    auto blackRGB = separation("Black", "/DeviceRGB", toRGB);
    ASSERT_NE(blackRGB, nullptr);
    const GfxColor quarter = colorOf({one / 4});
    // This is the colour the function gives for a quarter tint: full red, with green and blue at
    // three quarters.
    const GfxColor altColor = colorOf({one, 49152, 49152});
    GfxDeviceRGBColorSpace rgbSpace;
    GfxGray gray, expectedGray;
    GfxRGB rgb;
    GfxCMYK cmyk;
    blackRGB->getGray(&quarter, &gray);
    // The expected gray comes from the device space's own conversion of that colour, so the test
    // does not repeat the weights used for it.
    rgbSpace.getGray(&altColor, &expectedGray);
    EXPECT_EQ(gray, expectedGray);
    blackRGB->getRGB(&quarter, &rgb);
    EXPECT_EQ(std::vector<GfxColorComp>({rgb.r, rgb.g, rgb.b}), std::vector<GfxColorComp>({one, 49152, 49152}));
    // For CMYK the name still decides, so the quarter tint lands in K although the alternate space
    // has only red, green and blue.
    blackRGB->getCMYK(&quarter, &cmyk);
    EXPECT_EQ(std::vector<GfxColorComp>({cmyk.c, cmyk.m, cmyk.y, cmyk.k}),
              std::vector<GfxColorComp>({0, 0, 0, one / 4}));
}

// The alternate-space colour of a function's outputs: the reference's doubles as components.
GfxColor alternateColor(const std::vector<double> &outputs, int n)
{
    // Components from n on keep their initial value. The outputs need at least n entries, since
    // they are indexed without a check; extra ones are ignored.
    GfxColor color = colorOf({});
    for (int i = 0; i < n; ++i) {
        color.c[i] = doubleToComp(outputs[static_cast<size_t>(i)]);
    }
    return color;
}

// Picks the largest device space the outputs can fill, because a space whose function has fewer
// outputs than the alternate has components is refused. Four or more outputs give CMYK, three RGB,
// and one or two gray. The name is returned as well, for use in the source text of the definition.
std::unique_ptr<GfxColorSpace> alternateFor(int outputs, std::string *name)
{
    if (outputs >= 4) {
        *name = "/DeviceCMYK";
        return std::make_unique<GfxDeviceCMYKColorSpace>();
    }
    if (outputs == 3) {
        *name = "/DeviceRGB";
        return std::make_unique<GfxDeviceRGBColorSpace>();
    }
    *name = "/DeviceGray";
    return std::make_unique<GfxDeviceGrayColorSpace>();
}

// The largest difference between the conversions of two colours in one space, over gray, RGB and CMYK.
GfxColorComp conversionDifference(const GfxColorSpace &a, const GfxColor &ca, const GfxColorSpace &b,
                                  const GfxColor &cb)
{
    GfxGray ga, gb;
    GfxRGB ra, rb;
    GfxCMYK ka, kb;
    a.getGray(&ca, &ga);
    b.getGray(&cb, &gb);
    a.getRGB(&ca, &ra);
    b.getRGB(&cb, &rb);
    a.getCMYK(&ca, &ka);
    b.getCMYK(&cb, &kb);
    // The result is the worst difference found in the eight values: one gray, three RGB and four
    // CMYK.
    GfxColorComp d = 0;
    for (const auto &[x, y] : std::vector<std::pair<GfxColorComp, GfxColorComp>>{{ga, gb},
                                                                                 {ra.r, rb.r},
                                                                                 {ra.g, rb.g},
                                                                                 {ra.b, rb.b},
                                                                                 {ka.c, kb.c},
                                                                                 {ka.m, kb.m},
                                                                                 {ka.y, kb.y},
                                                                                 {ka.k, kb.k}}) {
        // One operand is widened first, so the subtraction is done in 64 bits and cannot overflow
        // for components far apart.
        d = std::max(d, static_cast<GfxColorComp>(std::abs(static_cast<long long>(x) - y)));
    }
    return d;
}

// Every function of tests/data/graphics/function_reference.txt (sampled, exponential, stitching, calculator),
// evaluated there by code written apart from the library's, as the tint transform of a DeviceN of as many
// colorants as it has inputs and, with one input, of a Separation. Colours agree with the alternate space's
// conversion of the reference outputs, within the one unit a truncated double can differ by, carried
// through the alternate's own conversion.
TEST(GfxSeparationColorSpace, TintTransformsAgreeWithAnIndependentEvaluator)
{
    const std::vector<functiontest::ReferenceFunction> funcs = functiontest::readReference();
    // Without this check a missing or shortened reference file would leave the loop with little or
    // nothing to test, and the test would still pass.
    ASSERT_GT(funcs.size(), 70u);
    for (const functiontest::ReferenceFunction &ref : funcs) {
        std::string altName;
        const std::unique_ptr<GfxColorSpace> alt = alternateFor(ref.n, &altName);
        std::string names;
        for (int i = 0; i < ref.m; ++i) {
            names += "/S" + std::to_string(i) + " ";
        }
        // The function's objects come first, starting at 2, and the spaces follow. With three such
        // objects they are numbered 2 to 4, the DeviceN becomes object 5 and the Separation object
        // 6.
        const int spaceObject = 2 + static_cast<int>(ref.objects.size());
        std::vector<std::string> bodies = ref.objects;
        bodies.push_back("[/DeviceN [" + names + "] " + altName + " 2 0 R]");
        bodies.push_back("[/Separation /S0 " + altName + " 2 0 R]");
        SpaceFile file(bodies);
        ErrorCapture capture;
        std::vector<std::unique_ptr<GfxColorSpace>> spaces;
        spaces.push_back(file.parse(spaceObject));
        ASSERT_NE(spaces.back(), nullptr) << ref.name;
        // A Separation has exactly one tint, so it can only use a function of one input.
        if (ref.m == 1) {
            spaces.push_back(file.parse(spaceObject + 1));
            ASSERT_NE(spaces.back(), nullptr) << ref.name;
        }
        for (const auto &space : spaces) {
            int failures = 0;
            for (const functiontest::ReferenceCase &c : ref.cases) {
                GfxColor tints = colorOf({});
                for (int i = 0; i < ref.m; ++i) {
                    // The inputs are converted to fixed point, so the function under test sees a
                    // slightly rounded value where the reference had the exact one.
                    tints.c[i] = doubleToComp(c.in[static_cast<size_t>(i)]);
                }
                const GfxColor expected = alternateColor(c.out, alt->getComponentCount());
                // The count goes up only when the difference exceeds 2, because the second operand
                // is not evaluated otherwise. The first three failures of a space are described,
                // and the check after the loop reports the total.
                if (conversionDifference(*space, tints, *alt, expected) > 2 && ++failures <= 3) {
                    ADD_FAILURE() << ref.name << " as " << GfxColorSpace::getColorSpaceModeName(space->getKind())
                                  << " at " << ::testing::PrintToString(c.in);
                }
            }
            EXPECT_EQ(failures, 0) << ref.name;
        }
    }
}

// DeviceN spaces of 1 to 32 colorants whose tint transforms are calculator programs onto DeviceCMYK, filled by
// axial shadings whose own calculator function copies its input to every colorant: each colour the shading
// gives converts as the alternate converts the tint transform's own result, the last colorant included.
TEST(GfxDeviceNColorSpace, CalculatorTintTransformsOfUpTo32Colorants)
{
    for (int n = 1; n <= 32; ++n) {
        SCOPED_TRACE(std::to_string(n) + " colorants");
        std::string names, pops, dups;
        for (int i = 0; i < n; ++i) {
            names += "/S" + std::to_string(i) + " ";
        }
        // With n - 1 pops only the first of n tints is left, and n - 1 dups turn the shading's
        // single input into n equal values.
        for (int i = 1; i < n; ++i) {
            pops += "pop ";
            dups += "dup ";
        }
        // C is the first tint, M half the last and Y the mean of all of them, added up one by one.
        std::string adds;
        // Adding up n values takes n - 1 additions.
        for (int i = 1; i < n; ++i) {
            adds += "add ";
        }
        // For three tints a b c the program copies them, adds the copies and divides by 3, leaving
        // a b c mean. It then takes c, halves it and swaps, which gives a b c c/2 mean. Rolling
        // the top four by two puts b and c back on top: a c/2 mean b c. Two pops remove them, and
        // the final 0 is K. The copy needs 2n values on the stack at once, 64 for 32 colorants.
        const std::string mean = "{ " + std::to_string(n) + " copy " + adds + std::to_string(n) +
                                 " div 1 index 0.5 mul exch " + std::to_string(n + 1) + " 2 roll " + pops + "0 }";
        // The first program depends on the first tint only; the second one also brings in the last
        // tint and all those between.
        for (const std::string &tint : {"{ " + pops + "0 0 0 }", mean}) {
            SCOPED_TRACE(tint);
            // The objects are the tint transform at 2, the shading's own function at 3 and the
            // shading at 4, as the references inside the dictionary say.
            SpaceFile file({functiontest::postScriptBody(tint, functiontest::pairs(n, "0", "1"),
                                                         functiontest::pairs(4, "0", "1")),
                            functiontest::postScriptBody("{ " + dups + "}", "0 1", functiontest::pairs(n, "0", "1")),
                            "<< /ShadingType 2 /ColorSpace [/DeviceN [" + names +
                                "] /DeviceCMYK 2 0 R] /Coords [0 0 1 0] /Function 3 0 R >>"});
            ErrorCapture capture;
            Object shadingObj = file.fetch(4);
            std::unique_ptr<GfxShading> shading = GfxShading::parse(nullptr, &shadingObj, nullptr, nullptr);
            ASSERT_NE(shading, nullptr);
            auto *axial = dynamic_cast<GfxUnivariateShading *>(shading.get());
            ASSERT_NE(axial, nullptr);
            // The same program is parsed again on its own, so the expected colour does not pass
            // through the DeviceN space.
            const std::unique_ptr<Function> tintFunc = functiontest::parseFunction(
                functiontest::postScriptBody(tint, functiontest::pairs(n, "0", "1"), functiontest::pairs(4, "0", "1")));
            ASSERT_NE(tintFunc, nullptr);
            const GfxDeviceCMYKColorSpace cmyk;
            for (const double t : {0.0, 0.3, 0.75, 1.0}) {
                GfxColor color = colorOf({});
                // The return value is the number of components written, which has to be one for
                // every colorant.
                ASSERT_EQ(axial->getColor(t, &color), n);
                std::vector<double> tints(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i) {
                    // A component is a multiple of 1/65536, about 0.000015, so the tolerance
                    // allows for a few such units.
                    EXPECT_NEAR(compToDouble(color.c[i]), t, 1e-4) << "colorant " << i;
                    // The tints are read back from the colour instead of using t, so the separate
                    // evaluation starts from the same rounded values as the space.
                    tints[static_cast<size_t>(i)] = compToDouble(color.c[i]);
                }
                const std::vector<double> out = functiontest::eval(*tintFunc, tints);
                const GfxColor expected = alternateColor(out, 4);
                EXPECT_LE(conversionDifference(*shading->getColorSpace(), color, cmyk, expected), 2) << t;
                if (tint == mean) {
                    // All tints are about equal to t here, so the first and the mean are both t
                    // and half the last is t / 2.
                    EXPECT_NEAR(out[0], t, 1e-4);
                    EXPECT_NEAR(out[1], t / 2, 1e-4);
                    EXPECT_NEAR(out[2], t, 1e-4);
                    EXPECT_EQ(out[3], 0);
                }
            }
            // The message is streamed only when the check fails, and then the list is not empty,
            // so front is valid.
            EXPECT_TRUE(capture.messages().empty()) << capture.messages().front();
        }
    }
}

TEST(GfxSeparationColorSpace, CopiesAreDeepAndKeepTheMapping)
{
    GfxSpotSeparationList spots;
    auto sep = separation("Spot2", "/DeviceRGB", toRGB);
    auto devN =
        parseAs<GfxDeviceNColorSpace>({"[/DeviceN [/Cyan /Spot1] /DeviceRGB 3 0 R << /Colorants << /Spot1 "
                                       "[/Separation /Spot1 /DeviceGray " +
                                           toGray + "] >> >>]",
                                       functiontest::postScriptBody("{ pop dup dup }", "0 1 0 1", "0 1 0 1 0 1")});
    ASSERT_NE(sep, nullptr);
    ASSERT_NE(devN, nullptr);
    // The order matters: the DeviceN is mapped first, so its Spot1 takes the first spot channel,
    // 4, and Spot2 of the Separation gets 5 from the shared list.
    devN->createMapping(&spots, 4);
    sep->createMapping(&spots, 4);

    // The copies are made after the mapping, so they have to bring it with them.
    std::unique_ptr<GfxColorSpace> sepCopy = sep->copy();
    std::unique_ptr<GfxColorSpace> devNCopy = devN->copy();
    const GfxColor color = colorOf({one / 4, one / 2});
    GfxRGB before, after;
    // The results are recorded while the originals still exist. These are then destroyed, so the
    // copies have to convert with functions and alternate spaces of their own.
    sep->getRGB(&color, &before);
    const std::vector<GfxColorComp> devNBefore = deviceNOf(*devN, color);
    sep.reset();
    devN.reset();

    ASSERT_EQ(sepCopy->getKind(), csSeparation);
    auto *sepC = static_cast<GfxSeparationColorSpace *>(sepCopy.get());
    EXPECT_EQ(sepC->getName()->toStr(), "Spot2");
    EXPECT_EQ(sepC->getMapping(), std::vector<int>{5});
    // Once mapped, a spot colour has its own bit instead of the four process bits: channel 5 is 1
    // << 5 = 0x20.
    EXPECT_EQ(sepC->getOverprintMask(), 0x20u);
    sepC->getRGB(&color, &after);
    EXPECT_EQ(std::vector<GfxColorComp>({after.r, after.g, after.b}),
              std::vector<GfxColorComp>({before.r, before.g, before.b}));

    ASSERT_EQ(devNCopy->getKind(), csDeviceN);
    auto *devNC = static_cast<GfxDeviceNColorSpace *>(devNCopy.get());
    EXPECT_EQ(devNC->getMapping(), (std::vector<int>{0, 4}));
    // Cyan keeps bit 0 and Spot1 has bit 4, so the mask is 0x01 | 0x10 = 0x11.
    EXPECT_EQ(devNC->getOverprintMask(), 0x11u);
    EXPECT_EQ(devNC->getColorantNames(), (std::vector<std::string>{"Cyan", "Spot1"}));
    ASSERT_EQ(devNC->getColorantSpaces().size(), 1u);
    EXPECT_EQ(devNC->getColorantSpaces()[0]->getName()->toStr(), "Spot1");
    EXPECT_EQ(deviceNOf(*devNC, color), devNBefore);

    // The non-marking flag travels too.
    auto none = separation("None");
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->copyAsOwnType()->isNonMarkingSpace());
}

} // namespace
