#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/interpreter/GfxShadingTestSupport.h"
#include "tests/interpreter/GfxTestAccess.h"
#include "tests/interpreter/InterpreterTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/ShadingMeshData.h"

// The sh operator on a device that fills nothing itself: the interpreter's bands, rings and subdivisions.
// The page is 200 × 100 with the y axis down on the device, so user space is the page's own.

namespace {

using interptest::OnePage;
using shadingtest::FillRecorder;
using shadingtest::RecordedFill;
using testsupport::be16;
using testsupport::ErrorCapture;
using testsupport::PdfBuilder;

const char *const grayRamp = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";

// Runs `content` with the shading (object 5) named Sh, on a recorder configured by the caller's flags.
struct ShadingRun
{
    explicit ShadingRun(const std::string &shading, const std::string &content = "/Sh sh", bool shadedFills = false,
                        bool colorStops = false)
    {
        dev.shadedFills = shadedFills;
        dev.colorStops = colorStops;
        OnePage(content, "<< /Shading << /Sh 5 0 R >> >>", {shading}).display(&dev);
    }
    // With an object 6 the shading refers to.
    ShadingRun(const std::string &shading, const std::string &content, const std::string &object6)
    {
        OnePage(content, "<< /Shading << /Sh 5 0 R >> >>", {shading, object6}).display(&dev);
    }

    const RecordedFill &first() const { return dev.fills.front(); }
    bool called(const std::string &entry) const
    {
        return std::find(dev.calls.begin(), dev.calls.end(), entry) != dev.calls.end();
    }
    const RecordedFill &last() const { return dev.fills.back(); }

    ErrorCapture errors;
    FillRecorder dev;
};

std::string axial(const std::string &coords, const std::string &function, const std::string &extend = "")
{
    return "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [" + coords + "] /Function " + function +
           (extend.empty() ? "" : " /Extend [" + extend + "]") + " >>";
}

std::string radial(const std::string &coords, const std::string &extend = "")
{
    return "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [" + coords + "] /Function " + grayRamp +
           (extend.empty() ? "" : " /Extend [" + extend + "]") + " >>";
}

TEST(GfxShadingTest, AxialStripsFollowTheColourChange)
{
    // Black to white across the clip: every step is halved down to one index.
    ShadingRun ramp(axial("0 0 100 0", grayRamp), "0 0 100 10 re W n /Sh sh");
    ASSERT_EQ(ramp.dev.fills.size(), 256u);
    EXPECT_DOUBLE_EQ(ramp.first().xMin, 0);
    EXPECT_NEAR(ramp.first().xMax, 100.0 / 256, 1e-9);
    EXPECT_DOUBLE_EQ(ramp.last().xMax, 100);
    for (const RecordedFill &f : ramp.dev.fills) {
        EXPECT_EQ(f.subpathPoints, std::vector<int>{5});
    }

    // A constant colour keeps the initial split at index 128.
    ShadingRun flat(axial("0 0 100 0", "<< /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [0.5] /N 1 >>"),
                    "0 0 100 10 re W n /Sh sh");
    ASSERT_EQ(flat.dev.fills.size(), 2u);
    EXPECT_DOUBLE_EQ(flat.first().xMax, 50);
    EXPECT_EQ(flat.first().color.c[0], 32768);

    // An axis shorter than 0.01 both ways: two strips of no area.
    ShadingRun degenerate(axial("10 10 10.001 10.001", grayRamp));
    ASSERT_EQ(degenerate.dev.fills.size(), 2u);
    EXPECT_DOUBLE_EQ(degenerate.first().xMin, degenerate.first().xMax);
}

TEST(GfxShadingTest, AxialRangeFollowsTheExtendFlags)
{
    // The clip reaches half the axis beyond both ends.
    const std::string wide = "0 0 200 10 re W n /Sh sh";
    ShadingRun plain(axial("50 0 150 0", grayRamp), wide, true);
    EXPECT_TRUE(plain.called("axialShadedFill 0 1"));
    EXPECT_DOUBLE_EQ(plain.first().xMin, 50);
    EXPECT_DOUBLE_EQ(plain.last().xMax, 150);

    ShadingRun extended(axial("50 0 150 0", grayRamp, "true true"), wide, true);
    EXPECT_TRUE(extended.called("axialShadedFill -0.5 1.5"));
    EXPECT_DOUBLE_EQ(extended.first().xMin, 0);
    EXPECT_EQ(extended.first().color.c[0], 0);
    EXPECT_DOUBLE_EQ(extended.last().xMax, 200);
    EXPECT_EQ(extended.last().color.c[0], 65536);
}

TEST(GfxShadingTest, ColourStopsFillAllStripsAtOnce)
{
    ShadingRun stops(axial("0 0 100 0", grayRamp), "0 0 100 10 re W n /Sh sh", false, true);
    ASSERT_EQ(stops.dev.fills.size(), 1u);
    EXPECT_EQ(stops.dev.count("updateFillColorStop"), 257);
    EXPECT_EQ(stops.first().subpathPoints.size(), 256u);
}

TEST(GfxShadingTest, RadialRangesAndBands)
{
    // Equal centres: rings, two opposite circles each.
    ShadingRun rings(radial("100 50 0 100 50 50"), "/Sh sh", true);
    EXPECT_EQ(rings.called("radialShadedFill 0 1"), true);
    ASSERT_FALSE(rings.dev.fills.empty());
    EXPECT_EQ(rings.first().subpathPoints, (std::vector<int>{50, 50}));

    // With extend1 the clip box outside radius 50 gets the end colour.
    ShadingRun outside(radial("100 50 0 100 50 50", "false true"));
    EXPECT_EQ(outside.dev.fills.size(), rings.dev.fills.size() + 1);
    EXPECT_EQ(outside.last().subpathPoints, (std::vector<int>{5, 50}));
    EXPECT_EQ(outside.last().color.c[0], 65536);
    EXPECT_DOUBLE_EQ(outside.last().xMin, 0);
    EXPECT_DOUBLE_EQ(outside.last().xMax, 200);

    // The small circle inside the large one counts as enclosed.
    ShadingRun inside(radial("0 0 10 5 0 50"), "/Sh sh", true);
    EXPECT_EQ(inside.called("radialShadedFill 0 1"), true);
    EXPECT_EQ(inside.first().subpathPoints.size(), 2u);

    // Apart: bands between the cone's tangents, 2n + 1 points and a closing one per half.
    ShadingRun cone(radial("20 50 10 150 50 20"), "/Sh sh", true);
    ASSERT_FALSE(cone.dev.fills.empty());
    ASSERT_EQ(cone.first().subpathPoints.size(), 2u);
    EXPECT_EQ(cone.first().subpathPoints[0] % 2, 0);
}

TEST(GfxShadingTest, RadialRangeFollowsDecreasingCandidates)
{
    // Circles of radius 10 moving left from x = 100 to x = 0: the clip 20..60 sees s from 0.3 to 0.9. The
    // candidates arrive as 0.9, then 0.3; moving only one bound per candidate left the range at 0.3..0.
    ShadingRun run(radial("100 50 10 0 50 10"), "20 0 40 100 re W n /Sh sh", true);
    EXPECT_EQ(run.called("radialShadedFill 0.3 0.9"), true);
    ASSERT_FALSE(run.dev.fills.empty());
    // The bands cover the visible circles: centres from x = 70 down to x = 10.
    EXPECT_NEAR(run.first().xMax, 80, 1e-9);
    EXPECT_NEAR(run.last().xMin, 0, 1e-9);
}

TEST(GfxShadingTest, CircleSegmentsFollowTheDeviceScale)
{
    struct Case
    {
        const char *coords;
        int segments;
    };
    for (const Case &c :
         {Case{"100 50 0 100 50 50", 49}, Case{"100 50 0 100 50 0.5", 3}, Case{"100 50 0 100 50 1000000000", 200}}) {
        ShadingRun run(radial(c.coords));
        ASSERT_FALSE(run.dev.fills.empty()) << c.coords;
        EXPECT_EQ(run.first().subpathPoints[0], c.segments + 1) << c.coords;
    }
}

TEST(GfxShadingTest, FunctionShadingSplitsAtLeastOnceAndAtMostSixTimes)
{
    ShadingRun constant("<< /ShadingType 1 /ColorSpace /DeviceGray /Function 6 0 R /Domain [0 1 0 1] /Matrix [100 0 0 "
                        "50 0 0] >>",
                        "/Sh sh",
                        PdfBuilder::stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ pop pop 0.25 }"));
    ASSERT_EQ(constant.dev.fills.size(), 4u);
    EXPECT_DOUBLE_EQ(constant.first().xMax, 50);
    EXPECT_DOUBLE_EQ(constant.first().yMax, 25);

    // A colour that never settles between neighbouring corners: 4^6 rectangles.
    const std::string noisy =
        PdfBuilder::stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ add 100000 mul sin 0.5 mul 0.5 add }");
    ShadingRun run("<< /ShadingType 1 /ColorSpace /DeviceGray /Function 6 0 R >>", "/Sh sh", noisy);
    EXPECT_EQ(run.dev.fills.size(), 4096u);
}

// A free-form triangle mesh of 16-bit coordinates and one gray component in 16.16 units.
std::string triangleMesh(const std::vector<std::vector<int>> &vertices, const char *function = nullptr)
{
    std::string data;
    for (const auto &v : vertices) {
        data += '\0';
        data += be16({v[0], v[1], v[2]});
    }
    // Component decode: raw / 65536, so that a raw value is the colour in 16.16 units; with a function the
    // parameter is raw / 65535.
    const std::string decode = function ? "[0 65535 0 65535 0 1]" : "[0 65535 0 65535 0 0.9999847412109375]";
    return PdfBuilder::stream(std::string("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 16 "
                                          "/BitsPerComponent 16 /BitsPerFlag 8 /Decode ") +
                                  decode + (function ? std::string(" /Function ") + function : std::string()),
                              data);
}

TEST(GfxShadingTest, GouraudTrianglesSplitByColourDifference)
{
    struct Case
    {
        std::vector<std::vector<int>> vertices;
        std::string content;
        size_t fills;
    };
    const std::vector<Case> cases = {
        // 700 apart: whole, in the first vertex's colour.
        {{{0, 0, 1000}, {50, 0, 1700}, {0, 50, 1700}}, "/Sh sh", 1},
        // 769 apart: split once into four uniform quarters.
        {{{0, 0, 1000}, {50, 0, 1769}, {0, 50, 1769}}, "/Sh sh", 4},
        // Entirely left of the clip box: nothing.
        {{{0, 0, 1000}, {50, 0, 30000}, {0, 50, 60000}}, "100 0 100 100 re W n /Sh sh", 0},
        // Never uniform: the depth limit.
        {{{0, 0, 0}, {100, 0, 65535}, {0, 100, 0}}, "/Sh sh", 4096},
    };
    for (const Case &c : cases) {
        ShadingRun run(triangleMesh(c.vertices), c.content);
        EXPECT_EQ(run.dev.fills.size(), c.fills) << c.vertices[1][2] << " " << c.content;
        EXPECT_TRUE(run.errors.messages().empty());
        if (c.fills == 1) {
            // The decode of 16-bit components may round down by one unit.
            EXPECT_NEAR(run.first().color.c[0], 1000, 1);
            EXPECT_EQ(run.first().subpathPoints, std::vector<int>{4});
        }
    }
}

TEST(GfxShadingTest, ParameterisedTrianglesSplitByParameter)
{
    // Parameters 0, 0 and 0.004 lie within 0.005 of their mean: one fill at the mean.
    ShadingRun close(triangleMesh({{0, 0, 0}, {50, 0, 0}, {0, 50, 262}}, grayRamp));
    ASSERT_EQ(close.dev.fills.size(), 1u);
    EXPECT_NEAR(close.first().color.c[0], 65536 * 0.004 / 3, 1);

    ShadingRun apart(triangleMesh({{0, 0, 0}, {50, 0, 0}, {0, 50, 1311}}, grayRamp));
    EXPECT_GT(apart.dev.fills.size(), 1u);
}

// A Coons mesh of n square patches of 10 × 10 in rows of 20, with the corner colours given.
std::string patchMesh(int n, const std::vector<int> &colors)
{
    const std::string data = testsupport::coonsSquarePatches(n, colors);
    return PdfBuilder::stream("/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 16 /BitsPerComponent 16 "
                              "/BitsPerFlag 8 /Decode [0 65535 0 65535 0 0.9999847412109375]",
                              data);
}

TEST(GfxShadingTest, PatchMeshDepthFollowsThePatchCount)
{
    struct Case
    {
        int patches;
        std::vector<int> colors;
        size_t fills;
    };
    const std::vector<Case> cases = {
        // Colours in stream order (corners p00, p03, p33, p30): black on one side, white on the other, so every
        // piece still spans more than 768 units at depth 6.
        {1, {0, 65535, 65535, 0}, 4096},       // starts at depth 0
        {17, {0, 65535, 65535, 0}, 17 * 1024}, // depth 1
        {200, {0, 65535, 65535, 0}, 200 * 64}, // depth 3: at most three more splits
        {200, {1000, 1000, 1000, 1000}, 200},  // uniform patches are filled whole
    };
    for (const Case &c : cases) {
        ShadingRun run(patchMesh(c.patches, c.colors));
        EXPECT_EQ(run.dev.fills.size(), c.fills) << c.patches;
        ASSERT_FALSE(run.dev.fills.empty());
        // Four curves from the first corner back to it.
        EXPECT_EQ(run.first().subpathPoints, std::vector<int>{13});
    }
    // Unlike a function shading, a uniform patch is not split even at depth 0.
    ShadingRun whole(patchMesh(1, {1000, 1000, 1000, 1000}));
    ASSERT_EQ(whole.dev.fills.size(), 1u);
    EXPECT_NEAR(whole.first().color.c[0], 1000, 1);
}

TEST(GfxShadingTest, SubdividedPiecesCountAgainstThePage)
{
    // A short stream repeating a large mesh stops at the page's budget, with one message.
    ErrorCapture errors;
    FillRecorder dev;
    OnePage page(interptest::repeat("/Sh sh", 50), "<< /Shading << /Sh 5 0 R >> >>",
                 {patchMesh(200, {0, 65535, 65535, 0})});
    page.display(&dev, [](Gfx &gfx) { GfxTestAccess::budget(gfx).maxShadingPieces = 100'000; });
    EXPECT_LT(dev.fills.size(), 100'000u);
    EXPECT_GT(dev.fills.size(), 50'000u);
    EXPECT_EQ(errors.messages(),
              std::vector<std::string>{"Page content fills more than 100000 shading pieces; the rest is not drawn"});
}

TEST(GfxShadingTest, ExtremeGeometryStaysBounded)
{
    // Coordinates near the end of the double range make the parameters infinite or NaN; the bands stay
    // within their index range.
    const std::string huge = "1" + std::string(300, '0');
    for (const std::string &shading :
         {axial("0 0 " + huge + " " + huge, grayRamp), axial("-" + huge + " 0 " + huge + " 0", grayRamp, "true true"),
          radial("0 0 " + huge + " 10 0 0"), radial("0 0 0 " + huge + " 0 " + huge, "true true"),
          radial("100 50 0 100 50 " + huge, "true true")}) {
        ShadingRun run(shading);
        EXPECT_LE(run.dev.fills.size(), 259u) << shading;
    }
}

TEST(GfxShadingTest, ShOperatorStateAndVisibility)
{
    // The shading runs in a state of its own with anti-aliasing off, and the BBox clips first.
    FillRecorder dev;
    dev.setVectorAntialias(true);
    dev.calls.clear();
    OnePage("/Sh sh", "<< /Shading << /Sh 5 0 R >> >>",
            {"<< /ShadingType 2 /ColorSpace /DeviceGray /BBox [10 10 20 20] /Coords [0 0 100 0] /Function "
             "<< /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [0.5] /N 1 >> >>"})
        .display(&dev);
    const std::vector<std::string> calls = interptest::contentCalls(dev);
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
              (std::vector<std::string>{"saveState", "clip", "updateFillColorSpace", "setVectorAntialias 0"}));
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"setVectorAntialias 1", "restoreState"}));

    // Hidden content does not even look the shading up.
    ErrorCapture errors;
    FillRecorder hidden;
    OnePage("/Missing sh").display(&hidden, [](Gfx &gfx) { GfxTestAccess::setOptionalContentVisible(gfx, false); });
    EXPECT_TRUE(errors.messages().empty());
    EXPECT_TRUE(hidden.fills.empty());
}

} // namespace
