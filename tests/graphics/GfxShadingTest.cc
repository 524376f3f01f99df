/*
 * Feeds small PDF objects to the shading parser and compares what comes back, a GfxShading or
 * null, with the expected fields and error reports. The first body given to parseShading is the
 * shading itself, and the bodies after it become objects 3, 4, 5 and so on, which the Function
 * entry refers to. The tests go from choosing the shading class, through the entries shared by
 * shadings and the rules for functions, to the domain, matrix, colours and copying of
 * function-based shadings. Each table row parses afresh, so rows share no state and their order
 * does not matter.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/GfxShading.h"
#include "graphics/GfxUnivariateShading.h"
#include "tests/graphics/ShadingTestSupport.h"

namespace {

using namespace shadingtest;

// Ends in a space so that a test can append further entries directly. It refers to object 3, so a
// test using it has to pass a function as the second body.
const std::string axialEntries = "/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 3 0 R ";

// Dispatch by ShadingType and by the object's form.
TEST(GfxShading, ParseDispatch)
{
    struct Case
    {
        std::string body;
        std::optional<int> type;
        std::vector<std::string> reports;
    };
    // A dictionary and a stream both work for type 2, while types 4 to 7 are refused when given as
    // a plain dictionary. The type must be an integer object: 4.0 gets the same report as a
    // missing entry, not the one for type 4. An array or a string is refused with no report at
    // all, so silence does not mean success here.
    const std::vector<Case> cases = {
        {"<< " + axialEntries + ">>", 2, {}},
        {functiontest::streamBody(axialEntries, ""), 2, {}},
        {"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 1 0 1] /Function 3 0 R >>", 3, {}},
        {"<< /ShadingType 8 >>", std::nullopt, {warning("Unimplemented shading type 8")}},
        {"<< /ShadingType 0 >>", std::nullopt, {warning("Unimplemented shading type 0")}},
        {"<< /ShadingType 4.0 >>", std::nullopt, {warning("Invalid ShadingType in shading dictionary")}},
        {"<< /ColorSpace /DeviceRGB >>", std::nullopt, {warning("Invalid ShadingType in shading dictionary")}},
        {"<< /ShadingType 4 >>", std::nullopt, {warning("Invalid Type 4 shading object")}},
        {"<< /ShadingType 5 >>", std::nullopt, {warning("Invalid Type 5 shading object")}},
        {"<< /ShadingType 6 >>", std::nullopt, {warning("Invalid Type 6 shading object")}},
        {"<< /ShadingType 7 >>", std::nullopt, {warning("Invalid Type 7 shading object")}},
        {"[/ShadingType 2]", std::nullopt, {}},
        {"(shading)", std::nullopt, {}},
    };
    for (const Case &c : cases) {
        ParsedShading parsed = parseShading({c.body, grayRamp3});
        // Turning the pointer into an optional lets one comparison cover both outcomes: a null
        // shading becomes nullopt and getType is not called on it.
        EXPECT_EQ(parsed.shading ? std::optional<int>(parsed.shading->getType()) : std::nullopt, c.type) << c.body;
        EXPECT_EQ(parsed.reports, c.reports) << c.body;
    }
}

// ColorSpace, Background and BBox: only a colour space that does not parse refuses the shading.
TEST(GfxShading, CommonEntries)
{
    struct Case
    {
        std::string entries;
        bool parses;
        bool hasBackground;
        std::vector<GfxColorComp> background;
        bool hasBBox;
        std::vector<double> bbox;
        std::vector<std::string> reports;
    };
    const std::string bad = "Bad Background in shading dictionary";
    // Components are fixed point with 1.0 stored as 65536, so 0.5 gives 32768, and values outside
    // 0 to 1 are kept: -0.5 gives -32768 and 2 gives 131072. Arrays are read in order and stop at
    // the first bad value. [1 0 (x)] therefore leaves 65536 in the first component, and [0 0 10
    // (x)] leaves 10 as the third box value, although the matching flag stays false. A Background
    // or BBox that is not an array is ignored without a report.
    const std::vector<Case> cases = {
        {"", true, false, {0, 0, 0}, false, {0, 0, 0, 0}, {}},
        {"/Background [1 0.5 0] /BBox [1 2 3 4]", true, true, {65536, 32768, 0}, true, {1, 2, 3, 4}, {}},
        {"/Background [1 0]", true, false, {0, 0, 0}, false, {0, 0, 0, 0}, {warning(bad)}},
        {"/Background [1 0 (x)]", true, false, {65536, 0, 0}, false, {0, 0, 0, 0}, {warning(bad)}},
        {"/Background [-0.5 2 0.25]", true, true, {-32768, 131072, 16384}, false, {0, 0, 0, 0}, {}},
        {"/Background 1 /BBox 7", true, false, {0, 0, 0}, false, {0, 0, 0, 0}, {}},
        {"/BBox [0 0 10]", true, false, {0, 0, 0}, false, {0, 0, 0, 0}, {warning("Bad BBox in shading dictionary")}},
        {"/BBox [0 0 10 (x)]",
         true,
         false,
         {0, 0, 0},
         false,
         {0, 0, 10, 0},
         {warning("Bad BBox in shading dictionary (Values not numbers)")}},
    };
    for (const Case &c : cases) {
        ParsedShading parsed = parseShading({"<< " + axialEntries + c.entries + " >>", grayRamp3});
        // Has to be an ASSERT, because the next line dereferences the shading. A row with parses
        // set to false would pass this check and then dereference null, so refusals are tested
        // outside the loop.
        ASSERT_EQ(parsed.shading != nullptr, c.parses) << c.entries;
        const GfxShading &s = *parsed.shading;
        EXPECT_EQ(s.getColorSpace()->getKind(), csDeviceRGB);
        EXPECT_EQ(s.getHasBackground(), c.hasBackground) << c.entries;
        EXPECT_EQ(std::vector<GfxColorComp>(s.getBackground()->c, s.getBackground()->c + 3), c.background) << c.entries;
        // DeviceRGB uses three components; the fourth entry must still be zero rather than left
        // uninitialised.
        EXPECT_EQ(s.getBackground()->c[3], 0);
        EXPECT_EQ(s.getHasBBox(), c.hasBBox) << c.entries;
        std::vector<double> bbox(4);
        s.getBBox(&bbox[0], &bbox[1], &bbox[2], &bbox[3]);
        EXPECT_EQ(bbox, c.bbox) << c.entries;
        EXPECT_EQ(parsed.reports, c.reports) << c.entries;
    }

    ParsedShading badSpace =
        parseShading({"<< /ShadingType 2 /ColorSpace /Foo /Coords [0 0 1 0] /Function 3 0 R >>", grayRamp3});
    // The colour space parser reports first and the shading parser adds its own message after it,
    // so the order of the two strings matters.
    EXPECT_EQ(badSpace.shading, nullptr);
    EXPECT_EQ(badSpace.reports, (std::vector<std::string>{warning("Bad color space 'Foo'"),
                                                          warning("Bad color space in shading dictionary")}));
}

// One function of n outputs, or n functions of one output each, n being the colour space's component count.
TEST(GfxShading, FunctionRule)
{
    // The PostScript bodies start with x and y on the stack. This one copies both and averages the
    // copies, leaving x, y and (x + y) / 2 as three outputs. Of the next ones, "{ pop }" leaves x,
    // "{ exch pop }" leaves y, and the empty body leaves both.
    const std::string rgb3 = twoInputs("{ 2 copy add 2 div }", 3);
    const std::string first = twoInputs("{ pop }", 1);
    const std::string second = twoInputs("{ exch pop }", 1);
    const std::string twoOut = twoInputs("{ }", 2);
    const std::string fnWrongOut = "GfxFunctionShading: function with wrong output size";
    const std::string uniWrongOut = "GfxUnivariateShading: function with wrong output size";
    struct Case
    {
        std::string shading;
        std::vector<std::string> functions;
        bool parses;
        std::vector<std::string> reports;
    };
    const std::string type1 = "/ShadingType 1 /ColorSpace /DeviceRGB";
    const std::string type2 = "/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0]";
    const std::string type3 = "/ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 1 0 1]";
    const std::string gray2 = "/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0]";
    // A wrong number of functions, such as two for DeviceRGB, is refused silently, whereas a
    // function of the wrong shape is reported. Functions are checked one after another and the
    // first fault ends the check: with first, ramp1 and twoOut only the input size of ramp1 is
    // reported, not the output size of twoOut. A lone function needs as many outputs as the colour
    // space has components, so ramp1 alone fails for DeviceRGB but passes for DeviceGray.
    const std::vector<Case> cases = {
        {type1, {rgb3}, true, {}},
        {type1, {first, second, first}, true, {}},
        {type1, {first, second}, false, {}},
        {type1, {first, twoOut, first}, false, {warning(fnWrongOut)}},
        {type1, {first}, false, {warning(fnWrongOut)}},
        {type1, {grayRamp3}, false, {warning("GfxFunctionShading: function with input size != 2")}},
        {type1, {first, ramp1, twoOut}, false, {warning("GfxFunctionShading: function with input size != 2")}},
        {type2, {grayRamp3}, true, {}},
        {type2, {ramp1, square1, ramp1}, true, {}},
        {type2, {ramp1, ramp1}, false, {}},
        {type2, {ramp1}, false, {warning(uniWrongOut)}},
        {type2, {ramp1, ramp2, ramp1}, false, {warning(uniWrongOut)}},
        {type2, {rgb3}, false, {warning("GfxUnivariateShading: function with input size != 1")}},
        {type3, {ramp1, ramp1, ramp1}, true, {}},
        {type3, {ramp2}, false, {warning(uniWrongOut)}},
        {gray2, {ramp1}, true, {}},
        {gray2, {ramp1, ramp1}, false, {}},
    };
    for (const Case &c : cases) {
        // The empty string holds the place of the shading, whose text is known only once the
        // references are collected. Function i then lands at index i + 1 and is object i + 3,
        // which is the number written into refs.
        std::vector<std::string> bodies = {""};
        std::string refs;
        for (size_t i = 0; i < c.functions.size(); ++i) {
            bodies.push_back(c.functions[i]);
            refs += std::to_string(i + 3) + " 0 R ";
        }
        bodies[0] = "<< " + c.shading + " /Function [" + refs + "] >>";
        ParsedShading parsed = parseShading(bodies);
        EXPECT_EQ(parsed.shading != nullptr, c.parses) << bodies[0];
        EXPECT_EQ(parsed.reports, c.reports) << bodies[0];
    }
}

// The Function entry of the function-based, axial and radial shadings.
TEST(GfxShading, FunctionEntry)
{
    const std::string invalid = warning("Invalid Function array in shading dictionary");
    std::string many;
    // Builds 33 references, one more than the 32 components a colour can hold. They all point to
    // the same valid function, so only the length of the array can cause the refusal.
    for (int i = 0; i < 33; ++i) {
        many += "3 0 R ";
    }
    struct Case
    {
        std::string function;
        bool parses;
        std::vector<std::string> reports;
    };
    // Object 4 is a dictionary without a FunctionType, so rows that use it fail inside the
    // function parser, and the report is that parser's syntax error instead of a shading warning.
    // One bad function refuses the whole array even when the first one is good. /Identity does
    // parse as a function and is turned down later, for its input size.
    const std::vector<Case> cases = {
        {"3 0 R", true, {}},
        {"[3 0 R]", true, {}},
        {"[]", false, {invalid}},
        {"[" + many + "]", false, {invalid}},
        {"[3 0 R 4 0 R]", false, {std::to_string(errSyntaxError) + " Function type is missing or wrong type"}},
        {"4 0 R", false, {std::to_string(errSyntaxError) + " Function type is missing or wrong type"}},
        {"/Identity", false, {warning("GfxUnivariateShading: function with input size != 1")}},
    };
    for (const Case &c : cases) {
        ParsedShading parsed =
            parseShading({"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function " + c.function + " >>",
                          grayRamp3, "<< /Domain [0 1] >>"});
        EXPECT_EQ(parsed.shading != nullptr, c.parses) << c.function;
        EXPECT_EQ(parsed.reports, c.reports) << c.function;
    }
    // Without a Function entry there is nothing to parse as one function.
    ParsedShading missing = parseShading({"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] >>"});
    EXPECT_EQ(missing.shading, nullptr);
    // Only the number of reports is checked, so the wording of this message may change without
    // breaking the test.
    EXPECT_EQ(missing.reports.size(), 1u);
}

TEST(GfxFunctionShading, DomainAndMatrix)
{
    struct Case
    {
        std::string entries;
        bool parses;
        std::vector<double> domain; // x0 x1 y0 y1
        std::array<double, 6> matrix;
        std::vector<std::string> reports;
    };
    const std::array<double, 6> identity = {1, 0, 0, 1, 0, 0};
    // An array of the wrong length is ignored and the default stays, as with three Domain values
    // or five Matrix values. An array of the right length that holds a non-number refuses the
    // shading. Domain is ordered x0 x1 y0 y1, so [0 2 -1 3] means x from 0 to 2 and y from -1 to
    // 3.
    const std::vector<Case> cases = {
        {"", true, {0, 1, 0, 1}, identity, {}},
        {"/Domain [0 2 -1 3] /Matrix [2 0 0 3 10 20]", true, {0, 2, -1, 3}, {2, 0, 0, 3, 10, 20}, {}},
        {"/Domain [0 1 0] /Matrix [2 0 0 2 0]", true, {0, 1, 0, 1}, identity, {}},
        {"/Domain [0 1 0 (x)]", false, {}, identity, {warning("Invalid Domain array in function shading dictionary")}},
        {"/Matrix [1 0 0 1 0 (x)]",
         false,
         {},
         identity,
         {warning("Invalid Matrix array in function shading dictionary")}},
    };
    for (const Case &c : cases) {
        ParsedShading parsed =
            parseShading({"<< /ShadingType 1 /ColorSpace /DeviceRGB /Function 3 0 R " + c.entries + " >>",
                          twoInputs("{ 2 copy add 2 div }", 3)});
        EXPECT_EQ(parsed.reports, c.reports) << c.entries;
        ASSERT_EQ(parsed.shading != nullptr, c.parses) << c.entries;
        if (!c.parses) {
            continue;
        }
        // The cast to a reference throws if the parser built another class, so a wrong type fails
        // the test instead of being read as a function shading.
        const auto &s = dynamic_cast<const GfxFunctionShading &>(*parsed.shading);
        EXPECT_EQ((std::vector<double>{s.getX0(), s.getX1(), s.getY0(), s.getY1()}), c.domain) << c.entries;
        EXPECT_EQ(s.getMatrix(), c.matrix) << c.entries;
    }
}

// One function writes every component; several write one each, function i at position i.
TEST(GfxFunctionShading, ColorAndCopy)
{
    const std::vector<std::vector<std::string>> forms = {
        {"<< /ShadingType 1 /ColorSpace /DeviceRGB /Function 3 0 R >>", twoInputs("{ 2 copy add 2 div }", 3)},
        {"<< /ShadingType 1 /ColorSpace /DeviceRGB /Function [3 0 R 4 0 R 5 0 R] >>", twoInputs("{ pop }", 1),
         twoInputs("{ exch pop }", 1), twoInputs("{ add 2 div }", 1)},
    };
    for (const auto &bodies : forms) {
        std::unique_ptr<GfxFunctionShading> shading = parseAs<GfxFunctionShading>(bodies);
        ASSERT_NE(shading, nullptr) << bodies[0];
        std::unique_ptr<GfxShading> copy = shading->copy();
        // The original is destroyed before the copy is used, so a copy that still pointed into the
        // original's functions or colour space would show up here, most clearly under a memory
        // checker.
        shading.reset();
        const auto &s = dynamic_cast<const GfxFunctionShading &>(*copy);
        EXPECT_EQ(s.getColorSpace()->getKind(), csDeviceRGB);
        GfxColor color;
        // Filling with -1 shows which entries getColor writes. The expected vector has zeros after
        // the first three, so getColor has to clear the unused components too.
        std::fill(std::begin(color.c), std::end(color.c), -1);
        s.getColor(0.5, 0.25, &color);
        std::vector<GfxColorComp> expected(gfxColorMaxComps, 0);
        // At x = 0.5 and y = 0.25 the outputs are x, y and their mean 0.375; times 65536 that is
        // 32768, 16384 and 24576. The three differ, so functions applied in the wrong order would
        // be noticed.
        expected[0] = 32768;
        expected[1] = 16384;
        expected[2] = 24576;
        EXPECT_EQ(std::vector<GfxColorComp>(color.c, color.c + gfxColorMaxComps), expected) << bodies[0];
    }
}

} // namespace
