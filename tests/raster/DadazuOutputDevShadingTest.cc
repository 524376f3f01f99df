// The raster device's shaded fills called as the interpreter calls them, with shadings parsed from dictionaries:
// function-based, axial (with and without extension) and radial shadings (the linear case among them) filled per
// pixel, their box or the clip as the area, and Gouraud meshes scanned by the rasteriser or handed back.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "document/PageAttrs.h"
#include "graphics/GfxGouraudTriangleShading.h"
#include "graphics/GfxShading.h"
#include "graphics/GfxState.h"
#include "graphics/GfxUnivariateShading.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"
#include "raster/DadazuShadingPattern.h"
#include "tests/graphics/ShadingTestSupport.h"

namespace {

using namespace shadingtest;

const unsigned char white[8] = {255, 255, 255, 255, 255, 255, 255, 255};
const unsigned char black[8] = {};

// A page on white paper at 72 dpi, drawn top-down: user (x, y) is device pixel (x, height - y).
struct ShadedPage
{
    ShadedPage(int width, int height, DadazuColorMode mode = dadazuModeRGB8, const unsigned char *paperColor = white)
        : dev(mode, 1, paperColor)
    {
        const PDFRectangle box(0, 0, width, height);
        state = std::make_unique<GfxState>(72, 72, &box, 0, dev.usesTopDownYAxis());
        dev.startPage(1, state.get(), nullptr);
        dev.updateAll(state.get());
    }
    ~ShadedPage() { state->clearPath(); }

    void clip(double x0, double y0, double x1, double y1)
    {
        state->moveTo(x0, y0);
        state->lineTo(x1, y0);
        state->lineTo(x1, y1);
        state->lineTo(x0, y1);
        state->closePath();
        state->clip();
        dev.clip(state.get());
        state->clearPath();
    }
    std::array<int, 3> rgb(int x, int y)
    {
        DadazuColor p;
        dev.getBitmap()->getPixel(x, y, p);
        return {p[0], p[1], p[2]};
    }

    DadazuOutputDev dev;
    std::unique_ptr<GfxState> state;
};

std::string axial(const std::string &coords, const std::string &extend, const std::string &more = "")
{
    return "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [" + coords +
           "] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [" + extend + "] " +
           more + ">>";
}

constexpr std::array<int, 3> paper = {255, 255, 255};
constexpr std::array<int, 3> red = {255, 0, 0};
constexpr std::array<int, 3> blue = {0, 0, 255};

TEST(DadazuOutputDevShadingTest, AxialShadingsPaintTheirEndsOnlyWhenExtended)
{
    struct Case
    {
        const char *extend;
        std::array<int, 3> before, after;
    };
    const Case cases[] = {
        {"false false", paper, paper},
        {"true false", red, paper},
        {"false true", paper, blue},
        {"true true", red, blue},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extend);
        auto shading = parseAs<GfxAxialShading>({axial("20 0 80 0", c.extend)});
        ASSERT_TRUE(shading);
        ShadedPage page(100, 20);
        ASSERT_TRUE(page.dev.axialShadedFill(page.state.get(), shading.get(), 0, 1));
        page.dev.endPage();
        EXPECT_EQ(page.rgb(5, 10), c.before);
        EXPECT_EQ(page.rgb(95, 10), c.after);
        EXPECT_EQ(page.rgb(20, 10), red);
        // Halfway along the axis, and no banding: every pixel one small step from its neighbour.
        const std::array<int, 3> mid = page.rgb(50, 10);
        EXPECT_NEAR(mid[0], 128, 2);
        EXPECT_NEAR(mid[2], 127, 2);
        for (int x = 21; x < 80; ++x) {
            const int step = page.rgb(x - 1, 10)[0] - page.rgb(x, 10)[0];
            EXPECT_TRUE(step >= 3 && step <= 6) << x << ": " << step;
        }
    }
}

// The same shadings in every byte order agree pixel for pixel once read back in canonical order, and the
// subtractive modes carry the colour space's own conversion.
TEST(DadazuOutputDevShadingTest, EveryModeAgrees)
{
    auto axialShading = parseAs<GfxAxialShading>({axial("20 0 80 0", "true true")});
    auto radialShading = parseAs<GfxRadialShading>(
        {"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [50 10 2 50 10 30] /Function " + grayRamp3 + " >>"});
    ASSERT_TRUE(axialShading);
    ASSERT_TRUE(radialShading);
    auto render = [&](DadazuColorMode mode) {
        ShadedPage page(100, 20, mode);
        EXPECT_TRUE(page.dev.axialShadedFill(page.state.get(), axialShading.get(), 0, 1));
        EXPECT_TRUE(page.dev.radialShadedFill(page.state.get(), radialShading.get(), 0, 1));
        page.dev.endPage();
        std::vector<std::array<int, 4>> pixels;
        for (int x = 0; x < 100; x += 3) {
            DadazuColor p;
            page.dev.getBitmap()->getPixel(x, 7, p);
            pixels.push_back({p[0], p[1], p[2], p[3]});
        }
        return pixels;
    };
    const auto rgb = render(dadazuModeRGB8);
    const auto bgr = render(dadazuModeBGR8);
    const auto xbgr = render(dadazuModeXBGR8);
    const auto cmyk = render(dadazuModeCMYK8);
    for (size_t i = 0; i < rgb.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(bgr[i][k], rgb[i][k]) << i;
            EXPECT_EQ(xbgr[i][k], rgb[i][k]) << i;
            // DeviceRGB to CMYK is 1 - rgb less the black: without black, c, m, y complement r, g, b.
            EXPECT_NEAR(cmyk[i][k] + cmyk[i][3], 255 - rgb[i][k], 2) << i;
        }
    }
}

TEST(DadazuOutputDevShadingTest, ShadingsFillTheirBoxOrTheClip)
{
    auto boxed = parseAs<GfxAxialShading>({axial("0 0 100 0", "true true", "/BBox [10 5 30 15]")});
    ASSERT_TRUE(boxed);
    ShadedPage page(100, 20);
    ASSERT_TRUE(page.dev.axialShadedFill(page.state.get(), boxed.get(), 0, 1));
    EXPECT_NE(page.rgb(20, 10), paper);
    EXPECT_EQ(page.rgb(40, 10), paper);
    EXPECT_EQ(page.rgb(20, 2), paper);

    auto open = parseAs<GfxAxialShading>({axial("0 0 100 0", "true true")});
    ASSERT_TRUE(open);
    page.clip(60, 0, 80, 20);
    ASSERT_TRUE(page.dev.axialShadedFill(page.state.get(), open.get(), 0, 1));
    page.dev.endPage();
    EXPECT_EQ(page.rgb(50, 10), paper);
    EXPECT_NE(page.rgb(70, 10), paper);
    EXPECT_EQ(page.rgb(85, 10), paper);
}

// With the end circle's radius growing as fast as its centre moves (a = 0), the circle equation is linear:
// s = c / 2b.
TEST(DadazuOutputDevShadingTest, RadialShadingsSolveTheLinearCase)
{
    auto shading = parseAs<GfxRadialShading>(
        {"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 25 0 50 25 50] /Function " + grayRamp3 + " >>"});
    ASSERT_TRUE(shading);
    ShadedPage page(100, 50);
    ASSERT_TRUE(page.dev.radialShadedFill(page.state.get(), shading.get(), 0, 1));
    page.dev.endPage();
    struct Point
    {
        double x, y; // user space
    };
    for (const Point p : {Point{25, 25}, Point{10, 35}, Point{40, 10}, Point{45, 25}}) {
        const double xs = p.x, ys = p.y - 25;
        const double s = (xs * xs + ys * ys) / (2 * 50 * xs);
        const int x = static_cast<int>(p.x), y = 50 - static_cast<int>(p.y);
        EXPECT_NEAR(page.rgb(x, y)[0], s * 255, 2) << p.x << "," << p.y;
    }
    // Beyond the end circle (s = 1.3 at user (5, 50)), not extended.
    EXPECT_EQ(page.rgb(5, 0), paper);
}

TEST(DadazuOutputDevShadingTest, RadialPatternsPreferTheLargerRoot)
{
    // Concentric circles of radius 10 to 40 around (50, 25): s grows with the distance from the centre.
    auto shading =
        parseAs<GfxRadialShading>({"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [50 25 10 50 25 40] /Function " +
                                   grayRamp3 + " /Extend [true false] >>"});
    ASSERT_TRUE(shading);
    ShadedPage page(100, 50);
    DadazuRadialPattern pattern(dadazuModeRGB8, page.state.get(), shading.get());
    double t = -1;
    ASSERT_TRUE(pattern.getParameter(75, 25, &t));
    EXPECT_NEAR(t, 0.5, 1e-9);
    ASSERT_TRUE(pattern.getParameter(52, 25, &t)); // inside the start circle, extended
    EXPECT_EQ(t, 0);
    EXPECT_FALSE(pattern.getParameter(95, 25, &t));
    // Only positions strictly inside the parameter range go on beyond themselves.
    EXPECT_TRUE(pattern.testPosition(75, 25));
    EXPECT_FALSE(pattern.testPosition(52, 25));
}

TEST(DadazuOutputDevShadingTest, FunctionShadingsPaintTheirDomain)
{
    auto shading = parseAs<GfxFunctionShading>(
        {"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [50 0 0 20 0 0] /Function 3 0 R >>",
         twoInputs("{ pop dup dup }", 3)});
    ASSERT_TRUE(shading);
    ShadedPage page(100, 20);
    ASSERT_TRUE(page.dev.functionShadedFill(page.state.get(), shading.get()));
    page.dev.endPage();
    for (int x : {0, 10, 25, 49}) {
        EXPECT_NEAR(page.rgb(x, 10)[0], x / 50.0 * 255, 1) << x;
    }
    EXPECT_EQ(page.rgb(75, 10), paper);
}

// A mesh vertex: flag, x, y and its colour or parameter bytes.
std::string meshData(const std::vector<std::vector<int>> &vertices)
{
    std::string data;
    for (const auto &v : vertices) {
        for (int b : v) {
            data += static_cast<char>(b);
        }
    }
    return data;
}

TEST(DadazuOutputDevShadingTest, FlatMeshesAreScannedAndShadedOnesHandedBack)
{
    const std::string entries = meshEntries(4, {{"ColorSpace", "/DeviceRGB"}, {"Decode", "[0 255 0 255 0 1 0 1 0 1]"}});
    auto flat = parseMeshAs<GfxGouraudTriangleShading>(
        entries, meshData({{0, 0, 0, 0, 255, 0}, {0, 90, 0, 0, 255, 0}, {0, 0, 40, 0, 255, 0}}));
    ASSERT_TRUE(flat);
    ShadedPage page(100, 50);
    EXPECT_TRUE(page.dev.gouraudTriangleShadedFill(page.state.get(), flat.get()));
    page.dev.endPage();
    EXPECT_EQ(page.rgb(10, 45), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(page.rgb(90, 5), paper);

    auto shaded = parseMeshAs<GfxGouraudTriangleShading>(
        entries, meshData({{0, 0, 0, 255, 0, 0}, {0, 90, 0, 0, 255, 0}, {0, 0, 40, 0, 0, 255}}));
    ASSERT_TRUE(shaded);
    ShadedPage other(100, 50);
    EXPECT_FALSE(other.dev.gouraudTriangleShadedFill(other.state.get(), shaded.get()));

    // One-bit output is always subdivided by the interpreter.
    ShadedPage mono(100, 50, dadazuModeMono1);
    EXPECT_FALSE(mono.dev.gouraudTriangleShadedFill(mono.state.get(), flat.get()));
}

// Functions may give components beyond 1 (here 2t); a device that takes the shading's components as its own
// limits them to 0..1 before they become bytes, instead of wrapping around.
TEST(DadazuOutputDevShadingTest, DirectMeshColoursAreClampedBeforeBytes)
{
    const std::string entries =
        meshEntries(4, {{"ColorSpace", "/DeviceRGB"}, {"Decode", "[0 255 0 255 0 1]"}, {"Function", "3 0 R"}});
    auto mesh =
        parseMeshAs<GfxGouraudTriangleShading>(entries, meshData({{0, 0, 0, 0}, {0, 255, 0, 255}, {0, 0, 255, 0}}),
                                               {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [2 2 2] /N 1 >>"});
    ASSERT_TRUE(mesh);
    ASSERT_TRUE(DadazuGouraudPattern::translatesDirectly(dadazuModeRGB8, *mesh));
    ShadedPage page(255, 50, dadazuModeRGB8, black);
    ASSERT_TRUE(page.dev.gouraudTriangleShadedFill(page.state.get(), mesh.get()));
    page.dev.endPage();
    EXPECT_NEAR(page.rgb(50, 40)[0], 2 * 50 / 255.0 * 255, 2);
    EXPECT_EQ(page.rgb(191, 40), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(page.rgb(160, 40), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(page.rgb(250, 5), (std::array<int, 3>{0, 0, 0}));
}

} // namespace

namespace {

// Matrices and coordinates a file can hand over: nothing may crash, hang or read outside the bitmap, and a
// fill either paints or reports that it did not.
TEST(DadazuOutputDevShadingTest, HostileGeometry)
{
    auto axialShading = parseAs<GfxAxialShading>({axial("20 0 20 0", "true true")}); // an axis of length 0
    auto radialShading = parseAs<GfxRadialShading>(
        {"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 0 0 0] /Function " + grayRamp3 + " >>"});
    auto functionShading = parseAs<GfxFunctionShading>(
        {"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [1000000000000000000000000000000 0 0 "
         "1000000000000000000000000000000 0 0] /Function 3 0 R "
         ">>",
         twoInputs("{ pop dup dup }", 3)});
    const std::string entries =
        meshEntries(4, {{"ColorSpace", "/DeviceRGB"},
                        {"Decode", "[-1000000000000000000000000000000 1000000000000000000000000000000 "
                                   "-1000000000000000000000000000000 1000000000000000000000000000000 0 1]"},
                        {"Function", "3 0 R"}});
    auto mesh = parseMeshAs<GfxGouraudTriangleShading>(
        entries, meshData({{0, 0, 0, 0}, {0, 255, 0, 255}, {0, 0, 255, 0}}), {grayRamp3});
    ASSERT_TRUE(axialShading);
    ASSERT_TRUE(radialShading);
    ASSERT_TRUE(functionShading);
    ASSERT_TRUE(mesh);
    const double nan = std::nan("");
    const std::array<double, 6> matrices[] = {
        {1, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 0}, {1e300, 0, 0, 1e300, 0, 0}, {nan, 0, 0, 1, 0, 0}, {1, 2, 2, 4, 5, 5},
    };
    for (const auto &m : matrices) {
        ShadedPage page(50, 50);
        page.state->concatCTM(m[0], m[1], m[2], m[3], m[4], m[5]);
        page.dev.updateCTM(page.state.get(), m[0], m[1], m[2], m[3], m[4], m[5]);
        page.dev.axialShadedFill(page.state.get(), axialShading.get(), 0, 1);
        page.dev.radialShadedFill(page.state.get(), radialShading.get(), 0, 1);
        page.dev.functionShadedFill(page.state.get(), functionShading.get());
        page.dev.gouraudTriangleShadedFill(page.state.get(), mesh.get());
        page.dev.endPage();
    }
    // The zero-length axis paints its start colour everywhere, extended.
    ShadedPage page(50, 50);
    ASSERT_TRUE(page.dev.axialShadedFill(page.state.get(), axialShading.get(), 0, 1));
    page.dev.endPage();
    EXPECT_EQ(page.rgb(40, 10), red);
}

} // namespace
