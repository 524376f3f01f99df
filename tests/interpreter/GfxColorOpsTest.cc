/*
 * Checks the colour operators of content streams: which colour space, components and pattern they
 * leave in the graphics state, which device calls they make and which errors they report. The
 * cases run a short content stream through OnePage and then read the final state or the recorded
 * calls. The fill operators (g, rg, k, cs, sc, scn) and their stroke counterparts in capitals are
 * tested side by side, because the two differ in how they take Default spaces and when they drop a
 * pattern. Named spaces and the pattern come from shared resources, to which a case can add its
 * own entries.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "graphics/GfxColorSpace.h"
#include "graphics/GfxPattern.h"
#include "graphics/GfxState.h"
#include "interpreter/Gfx.h"
#include "objects/Array.h"
#include "tests/interpreter/InterpreterTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/RecordingOutputDev.h"

namespace {

using interptest::contentCalls;
using interptest::OnePage;
using testsupport::ErrorCapture;
using testsupport::RecordingOutputDev;

// Named spaces and a tiling pattern P0 (object 5) for the cases below.
const std::vector<std::string> patternObjects = {testsupport::PdfBuilder::stream(
    "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
    "0 0 5 5 re f")};

// The argument is pasted inside the ColorSpace dictionary, so it must be a run of key and value
// pairs without enclosing brackets; an empty string adds nothing.
std::string resourcesWith(const std::string &colorSpaces)
{
    // PGray is a pattern space over DeviceGray, so it takes one number before the pattern name.
    // Sep starts at tint 1, which its function turns into gray 0. P0 refers to object 5, the
    // number of the first extra object of the page, so the pattern has to stay first in
    // patternObjects.
    return "<< /ColorSpace << /PGray [/Pattern /DeviceGray] /Sep [/Separation /Spot /DeviceGray << /FunctionType 2 "
           "/Domain [0 1] /C0 [1] /C1 [0] /N 1 >>] " +
           colorSpaces + " >> /Pattern << /P0 5 0 R >> >>";
}

struct Colors
{
    GfxColorSpaceKind fillKind;
    // May be shorter than the four components read from the state; just the ones listed are
    // compared.
    std::vector<int> fill; // the first components
    bool fillPattern;
    GfxColorSpaceKind strokeKind;
    std::vector<int> stroke;
    bool strokePattern;
};

Colors colorsOf(const GfxState *state)
{
    // Four is enough for the largest space used here, DeviceCMYK. Components beyond those of the
    // current space are copied as well, which lets a case check what an operator left there.
    const size_t n = 4;
    const GfxColor *fill = state->getFillColor();
    const GfxColor *stroke = state->getStrokeColor();
    return {state->getFillColorSpace()->getKind(),      std::vector<int>(fill->c, fill->c + n),
            state->getFillPattern() != nullptr,         state->getStrokeColorSpace()->getKind(),
            std::vector<int>(stroke->c, stroke->c + n), state->getStrokePattern() != nullptr};
}

struct ColorCase
{
    std::string content;
    // Entries such as DefaultRGB here redirect the device operators, and an entry named like a
    // device space redirects cs.
    const char *colorSpaces; // more entries of the ColorSpace dictionary
    Colors expected;
    std::vector<std::string> messages;
};

TEST(GfxColorOps, SpacesColoursAndPatterns)
{
    // Components are fixed-point with 65536 for 1.0. They are stored without clamping to 0..1, so
    // 1.5 becomes 98304 and -0.25 becomes -16384; just values beyond the integer range are cut to
    // INT_MAX.
    const int half = 32768;
    // For a fill, a Default space fits when it has no more components than the operator has
    // operands. DeviceCMYK needs 4 and rg gives 3, so the fill stays DeviceRGB; DeviceGray needs 1
    // and k gives 4, so it is taken, and all four operands are stored. A wrong operand count
    // leaves the colour as it was: after 0.5 0.5 0.5 sc, the command 1 0.5 sc reports an error and
    // the three halves remain.
    const std::vector<ColorCase> cases = {
        {"0.5 g 1.5 -0.25 0 RG", "", {csDeviceGray, {half, 0, 0}, false, csDeviceRGB, {98304, -16384, 0}, false}, {}},
        {"0 0.5 0 1 k 0 0 0 1 K",
         "",
         {csDeviceCMYK, {0, half, 0, 65536}, false, csDeviceCMYK, {0, 0, 0, 65536}, false},
         {}},
        // Colours larger than any component saturate.
        {"1" + std::string(40, '0') + " g", "", {csDeviceGray, {INT_MAX}, false, csDeviceGray, {0}, false}, {}},
        // A fill keeps to a Default space that fits its operator; a stroke takes any Default space.
        {"1 0 0 rg 1 0 0 RG",
         "/DefaultRGB /DeviceCMYK",
         {csDeviceRGB, {65536, 0, 0}, false, csDeviceCMYK, {65536, 0, 0}, false},
         {}},
        {"0.5 g 0.5 G",
         "/DefaultGray [/Indexed /DeviceRGB 1 <000000ffffff>]",
         {csIndexed, {half}, false, csIndexed, {half}, false},
         {}},
        {"0.5 g", "/DefaultGray /DeviceRGB", {csDeviceGray, {half}, false, csDeviceGray, {0}, false}, {}},
        {"1 0 0 0 k",
         "/DefaultCMYK /DeviceGray",
         {csDeviceGray, {65536, 0, 0, 0}, false, csDeviceGray, {0}, false},
         {}},
        // cs sets the space's default colour; a resource name hides the family of the same name.
        {"0.5 g /DeviceRGB cs /Sep CS", "", {csDeviceRGB, {0, 0, 0}, false, csSeparation, {65536}, false}, {}},
        {"/DeviceRGB cs",
         "/DeviceRGB /DeviceCMYK",
         {csDeviceCMYK, {0, 0, 0, 65536}, false, csDeviceGray, {0}, false},
         {}},
        {"0.5 g /Nothing cs",
         "",
         {csDeviceGray, {half}, false, csDeviceGray, {0}, false},
         {"Bad color space 'Nothing'", "Bad color space (fill)"}},
        {"/DeviceRGB cs 0.5 0.5 0.5 sc 1 0.5 sc",
         "",
         {csDeviceRGB, {half, half, half}, false, csDeviceGray, {0}, false},
         {"Incorrect number of arguments in 'sc' command"}},
        {"/DeviceRGB CS 1 SC 0.5 SCN",
         "",
         {csDeviceGray, {0}, false, csDeviceRGB, {0, 0, 0}, false},
         {"Incorrect number of arguments in 'SC' command", "Incorrect number of arguments in 'SCN' command"}},
        // In a plain space, names among the operands count as 0.
        {"/Sep cs 0.5 scn /Sep CS /X SCN", "", {csSeparation, {half}, false, csSeparation, {0}, false}, {}},
        // Pattern spaces: the name selects the pattern, numbers before it colour an uncoloured one.
        {"/Pattern cs /P0 scn", "", {csPattern, {0}, true, csDeviceGray, {0}, false}, {}},
        {"/PGray cs 0.25 /P0 scn", "", {csPattern, {16384}, true, csDeviceGray, {0}, false}, {}},
        {"/PGray cs 0.2 0.3 /P0 scn",
         "",
         {csPattern, {0, 0}, false, csDeviceGray, {0}, false},
         {"Incorrect number of arguments in 'scn' command"}},
        {"/Pattern cs 0.2 /P0 scn",
         "",
         {csPattern, {0}, false, csDeviceGray, {0}, false},
         {"Incorrect number of arguments in 'scn' command"}},
        {"/Pattern CS /P1 SCN", "", {csDeviceGray, {0}, false, csPattern, {0}, false}, {"Unknown pattern 'P1'"}},
        // Another colour clears the pattern, a space that fails to parse keeps it, and CS clears it first.
        {"/Pattern cs /P0 scn /Nothing cs",
         "",
         {csPattern, {0}, true, csDeviceGray, {0}, false},
         {"Bad color space 'Nothing'", "Bad color space (fill)"}},
        {"/Pattern CS /P0 SCN /Nothing CS",
         "",
         {csDeviceGray, {0}, false, csPattern, {0}, false},
         {"Bad color space 'Nothing'", "Bad color space (stroke)"}},
        {"/Pattern cs /P0 scn 0.5 g", "", {csDeviceGray, {half}, false, csDeviceGray, {0}, false}, {}},
    };
    for (const ColorCase &c : cases) {
        ErrorCapture errors;
        RecordingOutputDev dev;
        OnePage page(c.content, resourcesWith(c.colorSpaces), patternObjects);
        // The page is a named object here because the interpreter's state is read after display
        // has returned.
        Gfx &gfx = page.display(&dev);
        const Colors got = colorsOf(gfx.getState());
        EXPECT_EQ(got.fillKind, c.expected.fillKind) << c.content;
        // Cuts the four components to the length of the expected list, which therefore must not
        // exceed four.
        EXPECT_EQ(std::vector<int>(got.fill.begin(), got.fill.begin() + c.expected.fill.size()), c.expected.fill)
            << c.content;
        EXPECT_EQ(got.fillPattern, c.expected.fillPattern) << c.content;
        EXPECT_EQ(got.strokeKind, c.expected.strokeKind) << c.content;
        EXPECT_EQ(std::vector<int>(got.stroke.begin(), got.stroke.begin() + c.expected.stroke.size()),
                  c.expected.stroke)
            << c.content;
        EXPECT_EQ(got.strokePattern, c.expected.strokePattern) << c.content;
        // The whole list is compared, so a missing, extra or reordered message fails the case.
        EXPECT_EQ(errors.messages(), c.messages) << c.content;
    }
}

TEST(GfxColorOps, DeviceCallsOfEachOperator)
{
    // Setting a space announces the space and then its default colour, so cs followed by sc gives
    // two colour updates. With /PGray the number before the pattern name is a colour and makes a
    // call of its own. In the last case the unknown space is refused, and two operands do not suit
    // the one-component DeviceGray still in place, so neither operator reaches the device.
    const std::vector<std::pair<const char *, std::vector<std::string>>> cases = {
        {"0.5 g 1 0 0 RG", {"updateFillColorSpace", "updateFillColor", "updateStrokeColorSpace", "updateStrokeColor"}},
        // A device space kept in place from the operator before is announced all the same.
        {"0.5 g 0.2 g 0 0 0 1 K 1 0 0 0 K",
         {"updateFillColorSpace", "updateFillColor", "updateFillColorSpace", "updateFillColor",
          "updateStrokeColorSpace", "updateStrokeColor", "updateStrokeColorSpace", "updateStrokeColor"}},
        {"/DeviceRGB cs 1 0 0 sc", {"updateFillColorSpace", "updateFillColor", "updateFillColor"}},
        // Selecting a pattern is no device call; the painting operators consult the state.
        {"/Pattern cs /P0 scn", {"updateFillColorSpace", "updateFillColor"}},
        {"/PGray CS 1 /P0 SCN", {"updateStrokeColorSpace", "updateStrokeColor", "updateStrokeColor"}},
        {"/Nothing cs 1 2 sc", {}},
    };
    for (const auto &[content, calls] : cases) {
        // Keeps the messages of the failing case out of the test output; they are compared in the
        // test of spaces and patterns.
        ErrorCapture errors;
        RecordingOutputDev dev;
        // The page can be a temporary, since just the device's record is read afterwards.
        OnePage(content, resourcesWith(""), patternObjects).display(&dev);
        EXPECT_EQ(contentCalls(dev), calls) << content;
    }
}

TEST(GfxColorOps, TheStateDefaultsServeWhenThePageHasNoDefaultSpace)
{
    // What a device with a gray profile installs in every page state.
    const auto installIndexedGray = [](Gfx &gfx) {
        // Builds [/Indexed /DeviceGray 1 <table>]: the highest index is 1, so the table has two
        // entries of one byte.
        auto arr = std::make_unique<Array>(gfx.getXRef());
        arr->add(Object(objName, "Indexed"));
        arr->add(Object(objName, "DeviceGray"));
        arr->add(Object(1));
        // The length has to be given, because the first byte is zero and would otherwise end the
        // string at once.
        arr->add(Object(objString, std::string("\x00\xff", 2)));
        Object obj(std::move(arr));
        // Display runs this hook before the content, so the default is in place when the first g
        // is executed.
        gfx.getState()->setDefaultGrayColorSpace(GfxColorSpace::parse(nullptr, &obj, nullptr, nullptr));
    };
    RecordingOutputDev dev;
    OnePage gray("0.5 g");
    const GfxState *state = gray.display(&dev, installIndexedGray).getState();
    EXPECT_EQ(state->getFillColorSpace()->getKind(), csIndexed);
    // The operand 0.5 is stored as it stands, as half of 65536, and is not turned into a table
    // index.
    EXPECT_EQ(state->getFillColor()->c[0], 32768);
    // A plain DeviceGray in place does not stand for the state's default.
    OnePage afterDeviceGray("/DeviceGray cs 0.5 g");
    EXPECT_EQ(afterDeviceGray.display(&dev, installIndexedGray).getState()->getFillColorSpace()->getKind(), csIndexed);
    // DeviceCMYK has four components and g one operand, so the page's entry is passed over. The
    // fallback is then the state's default, not plain DeviceGray.
    OnePage tooBig("0.5 g", resourcesWith("/DefaultGray /DeviceCMYK"));
    EXPECT_EQ(tooBig.display(&dev, installIndexedGray).getState()->getFillColorSpace()->getKind(), csIndexed)
        << "a Default space too big for g";
    // The default for gray has no influence on rg, which ends in DeviceRGB as usual.
    OnePage rgb("1 0 0 rg");
    EXPECT_EQ(rgb.display(&dev, installIndexedGray).getState()->getFillColorSpace()->getKind(), csDeviceRGB);
}

TEST(GfxColorOps, ThePatternOfAReferenceKnowsItsObject)
{
    RecordingOutputDev dev;
    // P0 is a tiling pattern reached through a reference, P1 a shading pattern written directly
    // into the resources, so a single page shows both origins.
    OnePage page("/Pattern cs /P0 scn /Pattern CS /P1 SCN",
                 "<< /Pattern << /P0 5 0 R /P1 << /PatternType 2 /Shading << /ShadingType 2 "
                 "/ColorSpace /DeviceGray /Coords [0 0 1 0] /Function << /FunctionType 2 "
                 "/Domain [0 1] /N 1 >> >> >> >> >>",
                 patternObjects);
    Gfx &gfx = page.display(&dev);
    ASSERT_NE(gfx.getState()->getFillPattern(), nullptr);
    EXPECT_EQ(gfx.getState()->getFillPattern()->getType(), 1);
    // The number comes from the reference 5 0 R in the resources.
    EXPECT_EQ(gfx.getState()->getFillPattern()->getPatternObjNum(), 5);
    ASSERT_NE(gfx.getState()->getStrokePattern(), nullptr);
    EXPECT_EQ(gfx.getState()->getStrokePattern()->getType(), 2);
    // A direct dictionary has no object number, and -1 marks that.
    EXPECT_EQ(gfx.getState()->getStrokePattern()->getPatternObjNum(), -1);
}

} // namespace
