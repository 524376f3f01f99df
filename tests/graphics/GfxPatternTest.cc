/*
 * Parses tiling and shading patterns out of small in-memory PDF files and checks which objects are
 * accepted, which defaults and warnings bad entries produce, and what copies share. Each test
 * lists object bodies, which ShadingFile numbers from 2 upwards, and then asks for the pattern,
 * normally object 2. References inside the bodies such as 3 0 R therefore depend on the order of
 * the list. Messages are compared as complete lists, so an extra warning fails a test just as a
 * missing one does.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "graphics/GfxPattern.h"
#include "graphics/GfxShading.h"
#include "tests/graphics/ShadingTestSupport.h"

namespace {

using namespace shadingtest;

// The function is referenced as object 4, so this dictionary has to be the second body of a file
// and the function the third.
const std::string shadingDict = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 4 0 R >>";

// PatternType 1 is written before the caller's entries, so a case can put a second PatternType
// after it.
std::string tilingBody(const std::string &entries)
{
    return functiontest::streamBody("/PatternType 1 " + entries, "0 0 10 10 re f");
}

// Only a stream of PatternType 1 and a dictionary of PatternType 2 are patterns, and neither says why not.
TEST(GfxPattern, ParseDispatch)
{
    // The entries are complete and valid, so the accepted tiling case gives no warning and the
    // refused ones fail on their type or object kind alone.
    const std::string tilingEntries = "/PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources << >>";
    struct Case
    {
        std::string body;
        int type; // 0 for none
    };
    // The same tiling entries give no pattern in a plain dictionary, and shading entries give none
    // in a stream. The case with a second PatternType of 1.0 expects the later entry to count and
    // a real number not to pass for the integer 1.
    const std::vector<Case> cases = {
        {tilingBody(tilingEntries), 1},
        {"<< /PatternType 2 /Shading 3 0 R >>", 2},
        {"<< /PatternType 1 " + tilingEntries + " >>", 0},
        {functiontest::streamBody("/PatternType 2 /Shading 3 0 R", ""), 0},
        {tilingBody(tilingEntries + " /PatternType 1.0"), 0},
        {"<< /PatternType 3 /Shading 3 0 R >>", 0},
        {"<< /Shading 3 0 R >>", 0},
        {"[/PatternType 1]", 0},
        {"/Pattern", 0},
    };
    for (const Case &c : cases) {
        // The body under test becomes object 2, the shading 3 and its function 4, as the
        // references in the texts expect.
        ShadingFile file({c.body, shadingDict, grayRamp3});
        testsupport::ErrorCapture capture;
        std::unique_ptr<GfxPattern> pattern = file.parsePattern();
        EXPECT_EQ(pattern ? pattern->getType() : 0, c.type) << c.body;
        // Refused bodies must be silent too, so this check also runs when there is no pattern.
        EXPECT_EQ(reportsOf(capture), std::vector<std::string>{}) << c.body;
        if (pattern) {
            EXPECT_EQ(pattern->getPatternObjNum(), 2);
        }
    }
}

// Every bad entry of a tiling pattern is reported and replaced by its default; Resources are kept as found.
TEST(GfxTilingPattern, DefaultsAndWarnings)
{
    // The fields after entries hold the values expected once defaults have been applied. For the
    // resources only the object type is compared.
    struct Case
    {
        std::string entries;
        int paintType, tilingType;
        std::array<double, 4> bbox;
        double xStep, yStep;
        ObjectType resources;
        std::array<double, 6> matrix;
        std::vector<std::string> reports;
    };
    const std::array<double, 6> identity = {1, 0, 0, 1, 0, 0};
    // These valid pieces let a case vary one entry while the others stay free of warnings.
    const std::string steps = " /XStep 10 /YStep 10 /Resources << >>";
    const std::string types = "/PaintType 1 /TilingType 1 ";
    // An array that is too short is replaced as a whole, while a wrong element in one of full
    // length counts as 0. So /BBox [0 0 5] becomes 0 0 1 1 with a warning, but [0 0 (x) 5] becomes
    // 0 0 1 5 without one. /Matrix follows the same pattern but stays silent in both cases: five
    // numbers give the identity, and (x) in the fifth place gives 0. A /Resources of 5 is reported
    // and still kept as an integer.
    const std::vector<Case> cases = {
        {"/PaintType 2 /TilingType 3 /BBox [0 -1 10 20] /XStep 10 /YStep -20 /Resources << >> "
         "/Matrix [2 0 0 2 5 5]",
         2,
         3,
         {0, -1, 10, 20},
         10,
         -20,
         objDict,
         {2, 0, 0, 2, 5, 5},
         {}},
        {"",
         1,
         1,
         {0, 0, 1, 1},
         1,
         1,
         objNull,
         identity,
         {warning("Invalid or missing PaintType in pattern"), warning("Invalid or missing TilingType in pattern"),
          warning("Invalid or missing BBox in pattern"), warning("Invalid or missing XStep in pattern"),
          warning("Invalid or missing YStep in pattern"), warning("Invalid or missing Resources in pattern")}},
        {"/PaintType 1.0 /TilingType (x) /BBox [0 0 1 1]" + steps,
         1,
         1,
         {0, 0, 1, 1},
         10,
         10,
         objDict,
         identity,
         {warning("Invalid or missing PaintType in pattern"), warning("Invalid or missing TilingType in pattern")}},
        {types + "/BBox [0 0 5]" + steps,
         1,
         1,
         {0, 0, 1, 1},
         10,
         10,
         objDict,
         identity,
         {warning("Invalid or missing BBox in pattern")}},
        {types + "/BBox [0 0 (x) 5]" + steps, 1, 1, {0, 0, 1, 5}, 10, 10, objDict, identity, {}},
        {types + "/BBox [0 0 1 1] /Matrix [2 0 0 2 0]" + steps, 1, 1, {0, 0, 1, 1}, 10, 10, objDict, identity, {}},
        {types + "/BBox [0 0 1 1] /Matrix [2 0 0 2 (x) 7]" + steps,
         1,
         1,
         {0, 0, 1, 1},
         10,
         10,
         objDict,
         {2, 0, 0, 2, 0, 7},
         {}},
        {types + "/BBox [0 0 1 1] /XStep 2.5 /YStep (y) /Resources 5",
         1,
         1,
         {0, 0, 1, 1},
         2.5,
         1,
         objInt,
         identity,
         {warning("Invalid or missing YStep in pattern"), warning("Invalid or missing Resources in pattern")}},
    };
    for (const Case &c : cases) {
        ShadingFile file({tilingBody(c.entries)});
        testsupport::ErrorCapture capture;
        std::unique_ptr<GfxPattern> pattern = file.parsePattern();
        EXPECT_EQ(reportsOf(capture), c.reports) << c.entries;
        // A dynamic_cast of a null pointer gives null, so the assertion below catches a refused
        // pattern as well as one of another type.
        auto *t = dynamic_cast<GfxTilingPattern *>(pattern.get());
        ASSERT_NE(t, nullptr) << c.entries;
        EXPECT_EQ(t->getPaintType(), c.paintType) << c.entries;
        EXPECT_EQ(t->getTilingType(), c.tilingType) << c.entries;
        EXPECT_EQ(t->getBBox(), c.bbox) << c.entries;
        EXPECT_EQ(t->getXStep(), c.xStep) << c.entries;
        EXPECT_EQ(t->getYStep(), c.yStep) << c.entries;
        EXPECT_EQ(t->getResources().getType(), c.resources) << c.entries;
        EXPECT_EQ(t->getMatrix(), c.matrix) << c.entries;
        // The pattern gives access to its whole stream object, dictionary included, not only to
        // the values read from it.
        ASSERT_TRUE(t->getContentStream().isStream());
        EXPECT_EQ(t->getContentStream().streamGetDict()->lookup("PatternType").getInt(), 1);
    }
}

// A step of 0 would put every cell at the origin and make the number of cells infinite: such a pattern is
// refused with a warning, so nothing downstream divides by it.
TEST(GfxTilingPattern, ZeroStepIsRefused)
{
    struct Case
    {
        std::string steps;
        std::vector<std::string> reports;
    };
    // Zero is recognised as an integer, as a real and as -0.0, which compares equal to 0. In the
    // last case both steps are zero and both are reported, so the check of XStep must not end the
    // parse before YStep has been looked at.
    const std::vector<Case> cases = {
        {"/XStep 0 /YStep 10", {warning("XStep of 0 in pattern")}},
        {"/XStep 10 /YStep 0.0", {warning("YStep of 0 in pattern")}},
        {"/XStep -0.0 /YStep 0", {warning("XStep of 0 in pattern"), warning("YStep of 0 in pattern")}},
    };
    for (const Case &c : cases) {
        ShadingFile file({tilingBody("/PaintType 1 /TilingType 1 /BBox [0 0 1 1] /Resources << >> " + c.steps)});
        testsupport::ErrorCapture capture;
        EXPECT_EQ(file.parsePattern(), nullptr) << c.steps;
        EXPECT_EQ(reportsOf(capture), c.reports) << c.steps;
    }
}

TEST(GfxShadingPattern, ShadingAndMatrix)
{
    ShadingFile file({"<< /PatternType 2 /Shading 3 0 R /Matrix [1 0 0 -1 0 (x)] >>", shadingDict, grayRamp3});
    std::unique_ptr<GfxPattern> pattern = file.parsePattern();
    auto *p = dynamic_cast<GfxShadingPattern *>(pattern.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getShading()->getType(), 2);
    // The string in the last place of the matrix counts as 0, as it does for tiling patterns.
    EXPECT_EQ(p->getMatrix(), (std::array<double, 6>{1, 0, 0, -1, 0, 0}));

    // A shading that does not parse says why; the pattern adds nothing.
    ShadingFile bad({"<< /PatternType 2 /Shading << /ShadingType 9 >> >>"});
    testsupport::ErrorCapture capture;
    EXPECT_EQ(bad.parsePattern(), nullptr);
    // The list holds the shading's own message and nothing else, so a second one from the pattern
    // would fail here.
    EXPECT_EQ(reportsOf(capture), std::vector<std::string>{warning("Unimplemented shading type 9")});
}

// A copied tiling pattern shares its stream and resources; a copied shading pattern owns its own shading.
TEST(GfxPattern, Copies)
{
    // The resources are given by reference to object 5, the fourth body. The shading and its
    // function only fill the numbers between.
    ShadingFile file({tilingBody("/PaintType 2 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 5 /Resources 5 0 R"),
                      shadingDict, grayRamp3, "<< /ColorSpace << >> >>"});
    std::unique_ptr<GfxPattern> tiling = file.parsePattern(2);
    ASSERT_NE(tiling, nullptr);
    std::unique_ptr<GfxPattern> tilingCopy = tiling->copy();
    // A cast to a reference throws on a type mismatch, so these two need no null check.
    const auto &a = dynamic_cast<const GfxTilingPattern &>(*tiling);
    const auto &b = dynamic_cast<const GfxTilingPattern &>(*tilingCopy);
    // Comparing the pointers themselves, not the contents, is what proves that the stream and the
    // dictionary are shared.
    EXPECT_EQ(a.getContentStream().getStream(), b.getContentStream().getStream());
    EXPECT_EQ(a.getResources().getDictPtr(), b.getResources().getDictPtr());
    EXPECT_EQ(b.getPatternObjNum(), 2);
    EXPECT_EQ(b.getPaintType(), 2);
    EXPECT_EQ(b.getBBox(), (std::array<double, 4>{0, 0, 4, 4}));
    EXPECT_EQ(b.getYStep(), 5);

    ShadingFile shadingFile({"<< /PatternType 2 /Shading 3 0 R /Matrix [3 0 0 3 1 1] >>", shadingDict, grayRamp3});
    std::unique_ptr<GfxPattern> shading = shadingFile.parsePattern(2);
    ASSERT_NE(shading, nullptr);
    std::unique_ptr<GfxPattern> shadingCopy = shading->copy();
    const auto *source = dynamic_cast<const GfxShadingPattern *>(shading.get());
    const auto *copy = dynamic_cast<const GfxShadingPattern *>(shadingCopy.get());
    // Different addresses show that the copy has a shading of its own, and a colour space of its
    // own within it.
    EXPECT_NE(copy->getShading(), source->getShading());
    EXPECT_NE(copy->getShading()->getColorSpace(), source->getShading()->getColorSpace());
    // From here on source points to a destroyed pattern, so only copy may be used. What it returns
    // has to come from its own objects.
    shading.reset();
    EXPECT_EQ(copy->getMatrix(), (std::array<double, 6>{3, 0, 0, 3, 1, 1}));
    EXPECT_EQ(copy->getPatternObjNum(), 2);
    EXPECT_EQ(copy->getShading()->getColorSpace()->getKind(), csDeviceRGB);
    // A copied shading has to be copyable in its turn, after the pattern it came from is gone.
    std::unique_ptr<GfxShading> again = copy->getShading()->copy();
    EXPECT_EQ(again->getType(), 2);
}

} // namespace
