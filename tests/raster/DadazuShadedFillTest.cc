// The rasteriser's shaded fills: a per-pixel colour source over a path, with the widened row ends of
// anti-aliased shadings, and Gouraud triangle meshes scanned in whole pixels, straight into the destination or
// through a bitmap of their own.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuPath.h"
#include "raster/DadazuPattern.h"
#include "raster/DadazuXPath.h"
#include "tests/support/DadazuPaths.h"

namespace {

using testsupport::dadazuRect;

// Gray x × 10 at column x (a pattern that shows where each pixel's colour came from), with the columns from
// `firstInside` on inside its parameter range.
class ColumnRamp : public DadazuPattern
{
public:
    explicit ColumnRamp(int firstInsideA = -1000) : firstInside(firstInsideA) {}
    std::unique_ptr<DadazuPattern> copy() const override { return std::make_unique<ColumnRamp>(firstInside); }
    bool getColor(int x, int, DadazuColorPtr c) override
    {
        std::memset(c, 0, dadazuMaxColorComps);
        c[0] = static_cast<unsigned char>(x * 10);
        return true;
    }
    bool testPosition(int x, int) override { return x >= firstInside; }
    bool isStatic() override { return false; }
    bool isCMYK() override { return false; }

private:
    int firstInside;
};

// A black Mono8 page (or another mode).
struct Page
{
    explicit Page(int w, int h, bool aa, DadazuColorMode mode = dadazuModeMono8)
        : bitmap(w, h, 1, mode, true), dz(&bitmap, aa, nullptr)
    {
        const DadazuColor black = {};
        dz.clear(black, 255);
    }
    int at(int x, int y, int comp = 0) const
    {
        static constexpr int bytes[] = {1, 1, 3, 3, 4, 4, 8};
        return bitmap.getDataPtr()[y * bitmap.getRowSize() + x * bytes[bitmap.getMode()] + comp];
    }
    std::vector<unsigned char> bytes() const
    {
        const unsigned char *d = bitmap.getDataPtr();
        return std::vector<unsigned char>(d, d + bitmap.getRowSize() * bitmap.getHeight());
    }

    DadazuBitmap bitmap;
    Dadazu dz;
};

// ----- shadedFill -----

TEST(DadazuShadedFillTest, ResultsAndClipVerdicts)
{
    Page page(20, 20, false);
    ColumnRamp ramp;
    EXPECT_EQ(page.dz.shadedFill(DadazuPath(), false, ramp, false), dadazuErrEmptyPath);

    EXPECT_EQ(page.dz.shadedFill(dadazuRect(30, 30, 40, 40), false, ramp, false), dadazuOk);
    EXPECT_EQ(page.dz.getClipRes(), dadazuClipAllOutside);

    EXPECT_EQ(page.dz.shadedFill(dadazuRect(2, 2, 8, 8), false, ramp, false), dadazuOk);
    EXPECT_EQ(page.dz.getClipRes(), dadazuClipAllInside);
    // Each pixel takes the pattern's colour at its own column.
    EXPECT_EQ(page.at(3, 4), 30);
    EXPECT_EQ(page.at(7, 4), 70);
    EXPECT_EQ(page.at(9, 4), 0);

    // A rasteriser without an anti-aliasing buffer cannot be switched to anti-aliased shadings.
    page.dz.setVectorAntialias(true);
    EXPECT_EQ(page.dz.shadedFill(dadazuRect(2, 2, 8, 8), false, ramp, false), dadazuErrGeneric);
}

TEST(DadazuShadedFillTest, StrokeOpacityOnRequest)
{
    Page page(10, 10, false);
    page.dz.setFillAlpha(1);
    page.dz.setStrokeAlpha(0.5);
    const DadazuColor white = {255};
    DadazuSolidColor solid(white);
    ASSERT_EQ(page.dz.shadedFill(dadazuRect(0, 0, 5, 10), false, solid, true), dadazuOk);
    ASSERT_EQ(page.dz.shadedFill(dadazuRect(5, 0, 10, 10), false, solid, false), dadazuOk);
    EXPECT_EQ(page.at(2, 5), 128);
    EXPECT_EQ(page.at(8, 5), 255);
}

TEST(DadazuShadedFillTest, ClipNarrowsTheFill)
{
    Page page(20, 20, false);
    page.dz.clipToRect(5, 5, 9.99, 9.99);
    ColumnRamp ramp;
    ASSERT_EQ(page.dz.shadedFill(dadazuRect(0, 0, 20, 20), false, ramp, false), dadazuOk);
    EXPECT_EQ(page.dz.getClipRes(), dadazuClipPartial);
    EXPECT_EQ(page.at(4, 7), 0);
    EXPECT_EQ(page.at(5, 7), 50);
    EXPECT_EQ(page.at(9, 7), 90);
    EXPECT_EQ(page.at(10, 7), 0);
    EXPECT_EQ(page.at(7, 4), 0);
}

// A rectangle from x = 10.5 to 20.5 covers the right half of pixel 10 and the left half of pixel 20 in every
// sub-sample row. Where the shading goes on beyond an end (and has no box of its own), that end pixel is
// covered whole; the first and last rows keep their coverage.
TEST(DadazuShadedFillTest, AntialiasedEndsWidenWhereThePatternGoesOn)
{
    struct Case
    {
        bool hasBBox;
        int firstInside; // testPosition is true from this column on
        bool leftFull, rightFull;
    };
    const Case cases[] = {
        {false, -1000, true, true},
        {false, 10, false, true},  // column 9 lies outside the parameter range
        {true, -1000, true, true}, // with a box the shape is not used at all: every touched pixel is opaque
    };
    for (const Case &c : cases) {
        Page page(32, 12, true);
        ColumnRamp ramp(c.firstInside);
        ASSERT_EQ(page.dz.shadedFill(dadazuRect(10.5, 2, 20.5, 10), c.hasBBox, ramp, false), dadazuOk);
        SCOPED_TRACE(testing::Message() << "hasBBox " << c.hasBBox << " firstInside " << c.firstInside);
        EXPECT_EQ(page.at(15, 5), 150);
        EXPECT_EQ(page.at(10, 5) == 100, c.leftFull) << page.at(10, 5);
        EXPECT_EQ(page.at(20, 5) == 200, c.rightFull) << page.at(20, 5);
        EXPECT_GT(page.at(10, 5), 0);
        if (!c.hasBBox) {
            // The first row is not widened.
            EXPECT_LT(page.at(10, 2), 100);
        }
    }
}

TEST(DadazuShadedFillTest, DumpXPathPrintsSegmentsInPathOrder)
{
    // A triangle with a horizontal top, a vertical side and an upward (flipped) diagonal.
    const DadazuPath path = testsupport::dadazuPolyline({{{0, 0}, {10, 0}, {10, 5}}}, true);
    const DadazuXPath xPath(path, {1, 0, 0, 1, 0, 0}, 1, true);
    testing::internal::CaptureStdout();
    Dadazu::dumpXPath(xPath);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("x0=    0.00 y0=    0.00 x1=   10.00 y1=    0.00 H  \n"), std::string::npos) << out;
    EXPECT_NE(out.find("x0=   10.00 y0=    0.00 x1=   10.00 y1=    5.00  V \n"), std::string::npos) << out;
    EXPECT_NE(out.find("x0=   10.00 y0=    5.00 x1=    0.00 y1=    0.00   P\n"), std::string::npos) << out;
}

// ----- Gouraud triangles -----

struct Triangle
{
    std::array<double, 3> x, y, t;
    std::array<unsigned char, 3> gray; // flat meshes: one gray per vertex
};

// A mesh whose parameter t becomes the gray round(t × 255) (or whose vertices carry grays), in every mode as
// gray in component 0.
class TestMesh : public DadazuGouraudColor
{
public:
    TestMesh(std::vector<Triangle> trianglesA, bool parameterizedA)
        : triangles(std::move(trianglesA)), parameterized(parameterizedA)
    {
    }
    std::unique_ptr<DadazuPattern> copy() const override
    {
        return std::make_unique<TestMesh>(triangles, parameterized);
    }
    bool getColor(int, int, DadazuColorPtr) override { return false; }
    bool testPosition(int, int) override { return false; }
    bool isStatic() override { return false; }
    bool isCMYK() override { return false; }
    bool isParameterized() override { return parameterized; }
    int getTriangleCount() override { return static_cast<int>(triangles.size()); }
    void getParameterizedTriangle(int i, double *x0, double *y0, double *t0, double *x1, double *y1, double *t1,
                                  double *x2, double *y2, double *t2) override
    {
        const Triangle &tr = triangles[i];
        *x0 = tr.x[0], *y0 = tr.y[0], *t0 = tr.t[0];
        *x1 = tr.x[1], *y1 = tr.y[1], *t1 = tr.t[1];
        *x2 = tr.x[2], *y2 = tr.y[2], *t2 = tr.t[2];
    }
    void getTriangleColors(int i, DadazuColorMode, double *x0, double *y0, DadazuColorPtr c0, double *x1, double *y1,
                           DadazuColorPtr c1, double *x2, double *y2, DadazuColorPtr c2) override
    {
        const Triangle &tr = triangles[i];
        *x0 = tr.x[0], *y0 = tr.y[0];
        *x1 = tr.x[1], *y1 = tr.y[1];
        *x2 = tr.x[2], *y2 = tr.y[2];
        DadazuColorPtr out[3] = {c0, c1, c2};
        for (int k = 0; k < 3; ++k) {
            std::memset(out[k], 0, dadazuMaxColorComps);
            out[k][0] = tr.gray[k];
            out[k][1] = 7; // a second component, to show its place in BGR pixels
        }
    }
    void getParameterizedColor(double t, DadazuColorMode, DadazuColorPtr c) override
    {
        std::memset(c, 0, dadazuMaxColorComps);
        c[0] = static_cast<unsigned char>(t * 255 + 0.5);
    }

private:
    std::vector<Triangle> triangles;
    bool parameterized;
};

Triangle flat(std::array<double, 3> x, std::array<double, 3> y, unsigned char gray)
{
    return {x, y, {0, 0, 0}, {gray, gray, gray}};
}

// Two flat triangles that share the diagonal of the square 2..12: the first paints 100, the second 200.
std::vector<Triangle> square()
{
    return {flat({2, 12, 2}, {2, 2, 12}, 100), flat({12, 12, 2}, {2, 12, 12}, 200)};
}

TEST(DadazuShadedFillTest, FlatMeshesGoStraightIntoAnOpaqueDestination)
{
    for (bool aa : {false, true}) {
        SCOPED_TRACE(aa ? "through the mesh bitmap" : "direct");
        Page page(16, 16, aa);
        TestMesh mesh(square(), false);
        ASSERT_TRUE(page.dz.gouraudTriangleShadedFill(&mesh));
        EXPECT_EQ(page.at(4, 4), 100);
        EXPECT_EQ(page.at(10, 10), 200);
        // The shared edge is painted by both (ends inclusive): the later triangle wins there.
        EXPECT_EQ(page.at(7, 7), 200);
        EXPECT_EQ(page.at(12, 12), 200);
        EXPECT_EQ(page.at(1, 1), 0);
        EXPECT_EQ(page.at(13, 5), 0);
    }
}

TEST(DadazuShadedFillTest, DegenerateTrianglesDrawNothing)
{
    const std::vector<Triangle> meshes = {
        flat({2, 6, 10}, {2, 6, 10}, 255),       // three points on one line
        flat({2, 6, 10}, {5, 5.2, 4.9}, 255),    // one row once rounded
        flat({2, 2.2, 2.4}, {2, 2.1, 2.3}, 255), // one point
    };
    for (const Triangle &t : meshes) {
        Page page(16, 16, false);
        const std::vector<unsigned char> before = page.bytes();
        TestMesh mesh({t}, false);
        EXPECT_TRUE(page.dz.gouraudTriangleShadedFill(&mesh));
        EXPECT_EQ(page.bytes(), before);
    }
}

TEST(DadazuShadedFillTest, FlatTopTrianglesUseTheLowerEdgesFromTheFirstRow)
{
    Page page(16, 16, false);
    TestMesh mesh({flat({2, 12, 7}, {2, 2, 12}, 90)}, false);
    ASSERT_TRUE(page.dz.gouraudTriangleShadedFill(&mesh));
    for (int x = 2; x <= 12; ++x) {
        EXPECT_EQ(page.at(x, 2), 90) << x;
    }
    EXPECT_EQ(page.at(7, 11), 90);
    EXPECT_EQ(page.at(3, 11), 0);
}

TEST(DadazuShadedFillTest, ShadedTrianglesWithoutFunctionsAreRefused)
{
    std::vector<Triangle> triangles = square();
    triangles[1].gray = {200, 200, 10};
    // Direct: the first triangle was drawn before the second was found shaded.
    Page direct(16, 16, false);
    TestMesh mesh(triangles, false);
    EXPECT_FALSE(direct.dz.gouraudTriangleShadedFill(&mesh));
    EXPECT_EQ(direct.at(4, 4), 100);
    // Through the mesh bitmap nothing reaches the destination.
    Page staged(16, 16, true);
    const std::vector<unsigned char> before = staged.bytes();
    EXPECT_FALSE(staged.dz.gouraudTriangleShadedFill(&mesh));
    EXPECT_EQ(staged.bytes(), before);
}

TEST(DadazuShadedFillTest, ParametersInterpolateAlongEdgesAndRows)
{
    Page page(64, 8, false);
    // t runs from 0 at x = 0 to 1 at x = 51 along both rows' ends.
    TestMesh mesh({{{0, 51, 0}, {0, 0, 7}, {0, 1, 0}, {}}, {{51, 51, 0}, {0, 7, 7}, {1, 1, 0}, {}}}, true);
    ASSERT_TRUE(page.dz.gouraudTriangleShadedFill(&mesh));
    for (int x : {0, 10, 25, 40, 51}) {
        EXPECT_NEAR(page.at(x, 3), x * 5, 1) << x;
    }
    EXPECT_EQ(page.at(52, 3), 0);
}

// Overlapping meshes painted through the pipeline at half opacity: each pixel once, in the colour of the
// last triangle that covered it.
TEST(DadazuShadedFillTest, OverlapsArePaintedOnceThroughTheMeshBitmap)
{
    Page page(16, 16, false);
    page.dz.setFillAlpha(0.5);
    TestMesh mesh({flat({0, 15, 0}, {0, 0, 15}, 100), flat({0, 15, 0}, {0, 0, 15}, 200)}, false);
    ASSERT_TRUE(page.dz.gouraudTriangleShadedFill(&mesh));
    EXPECT_NEAR(page.at(3, 3), 100, 1); // 200 at half opacity over black, not 125
}

TEST(DadazuShadedFillTest, TrianglesStayInsideTheClip)
{
    Page page(16, 16, false);
    page.dz.clipToRect(4, 4, 7.99, 7.99);
    TestMesh mesh({flat({-100, 300, -100}, {-100, -100, 300}, 60)}, false);
    ASSERT_TRUE(page.dz.gouraudTriangleShadedFill(&mesh));
    EXPECT_EQ(page.at(4, 4), 60);
    EXPECT_EQ(page.at(7, 7), 60);
    EXPECT_EQ(page.at(3, 5), 0);
    EXPECT_EQ(page.at(8, 5), 0);
    // Vertices far beyond 32-bit pixel offsets are dropped rather than scanned.
    TestMesh far({flat({-1e12, 1e12, -1e12}, {-1e12, -1e12, 1e12}, 90)}, false);
    EXPECT_TRUE(page.dz.gouraudTriangleShadedFill(&far));
    EXPECT_EQ(page.at(5, 5), 60);
}

// One-bit pixels cannot be addressed as whole bytes: the caller subdivides instead, and nothing is drawn.
TEST(DadazuShadedFillTest, OneBitDestinationsAreRefused)
{
    Page page(16, 16, false, dadazuModeMono1);
    const std::vector<unsigned char> before = page.bytes();
    TestMesh mesh(square(), false);
    EXPECT_FALSE(page.dz.gouraudTriangleShadedFill(&mesh));
    EXPECT_EQ(page.bytes(), before);
}

// Flat colours written straight into BGR pixels keep their components in the pixel's memory order.
TEST(DadazuShadedFillTest, DirectWritesUseThePixelLayout)
{
    for (DadazuColorMode mode : {dadazuModeRGB8, dadazuModeBGR8, dadazuModeXBGR8}) {
        for (bool aa : {false, true}) {
            Page page(16, 16, aa, mode);
            TestMesh mesh(square(), false);
            ASSERT_TRUE(page.dz.gouraudTriangleShadedFill(&mesh));
            DadazuColor pixel;
            page.bitmap.getPixel(4, 4, pixel);
            EXPECT_EQ(pixel[0], 100) << mode << aa;
            EXPECT_EQ(pixel[1], 7) << mode << aa;
            EXPECT_EQ(pixel[2], 0) << mode << aa;
        }
    }
}

// A mesh that covers its area thousands of times over is handed back rather than scanned for ever.
TEST(DadazuShadedFillTest, MeshesBeyondTheWorkBudgetAreHandedBack)
{
    Page page(16, 16, true);
    const Triangle whole = flat({0, 40, 0}, {0, 0, 40}, 50);
    TestMesh fits(std::vector<Triangle>(100, whole), false);
    EXPECT_TRUE(page.dz.gouraudTriangleShadedFill(&fits));
    TestMesh tooMuch(std::vector<Triangle>(20000, whole), false);
    EXPECT_FALSE(page.dz.gouraudTriangleShadedFill(&tooMuch));
}

TEST(DadazuShadedFillTest, MeshesNeedTheAntialiasingBufferTheyAskFor)
{
    Page page(16, 16, false);
    page.dz.setVectorAntialias(true);
    TestMesh mesh(square(), false);
    EXPECT_FALSE(page.dz.gouraudTriangleShadedFill(&mesh));
}

} // namespace
