#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/Function.h"
#include "graphics/GfxUnivariateShading.h"
#include "graphics/Matrix.h"
#include "tests/graphics/ShadingTestSupport.h"

namespace {

using namespace shadingtest;

const Matrix identity = {{1, 0, 0, 1, 0, 0}};

// An axial shading in DeviceRGB along (x0, 0)-(x1, 0) over the Domain [t0 t1].
std::unique_ptr<GfxAxialShading> axial(double x0, double x1, const std::string &function = grayRamp3,
                                       const std::string &domain = "0 1")
{
    return parseAs<GfxAxialShading>({"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [" + std::to_string(x0) + " 0 " +
                                         std::to_string(x1) + " 0] /Domain [" + domain + "] /Function 3 0 R >>",
                                     function});
}

std::vector<GfxColorComp> colorAt(GfxUnivariateShading &s, double t)
{
    GfxColor color;
    std::fill(std::begin(color.c), std::end(color.c), -7);
    const int n = s.getColor(t, &color);
    EXPECT_EQ(n, s.getColorComponents());
    EXPECT_EQ(color.c[n], -7) << "wrote past its components";
    return std::vector<GfxColorComp>(color.c, color.c + n);
}

// Axial and radial dictionaries read Coords, Domain and Extend alike, except that a radial shading takes a bad
// Extend element in silence.
TEST(GfxUnivariateShading, AxialAndRadialParsing)
{
    struct Case
    {
        std::string dict;
        bool parses;
        std::vector<double> coords;
        double t0, t1;
        bool extend0, extend1;
        std::vector<std::string> reports;
    };
    const std::string fn = " /ColorSpace /DeviceRGB /Function 3 0 R ";
    const std::string coordsMessage = warning("Missing or invalid Coords in shading dictionary");
    const std::vector<Case> cases = {
        {"/ShadingType 2 /Coords [1 2 3 4]", true, {1, 2, 3, 4}, 0, 1, false, false, {}},
        {"/ShadingType 2 /Coords [0 0 100]", false, {}, 0, 0, false, false, {coordsMessage}},
        {"/ShadingType 2", false, {}, 0, 0, false, false, {coordsMessage}},
        {"/ShadingType 2 /Coords [0 0 (x) 0]", true, {0, 0, 0, 0}, 0, 1, false, false, {}},
        {"/ShadingType 2 /Coords [0 0 1 0] /Domain [0.2]", true, {0, 0, 1, 0}, 0, 1, false, false, {}},
        {"/ShadingType 2 /Coords [0 0 1 0] /Domain [0.2 (x)]", true, {0, 0, 1, 0}, 0.2, 1, false, false, {}},
        {"/ShadingType 2 /Coords [0 0 1 0] /Domain [(x) 0.5]", true, {0, 0, 1, 0}, 0, 0.5, false, false, {}},
        {"/ShadingType 2 /Coords [0 0 1 0] /Extend [true false]", true, {0, 0, 1, 0}, 0, 1, true, false, {}},
        {"/ShadingType 2 /Coords [0 0 1 0] /Extend [true 1]",
         true,
         {0, 0, 1, 0},
         0,
         1,
         true,
         false,
         {warning("Invalid axial shading extend (1)")}},
        {"/ShadingType 2 /Coords [0 0 1 0] /Extend [0 true]",
         true,
         {0, 0, 1, 0},
         0,
         1,
         false,
         true,
         {warning("Invalid axial shading extend (0)")}},
        {"/ShadingType 2 /Coords [0 0 1 0] /Extend [true true true]", true, {0, 0, 1, 0}, 0, 1, false, false, {}},
        {"/ShadingType 2 /Coords [0 0 1 0] /Extend true", true, {0, 0, 1, 0}, 0, 1, false, false, {}},
        {"/ShadingType 3 /Coords [1 2 3 4 5 6] /Domain [2 1]", true, {1, 2, 3, 4, 5, 6}, 2, 1, false, false, {}},
        {"/ShadingType 3 /Coords [0 0 1 0]", false, {}, 0, 0, false, false, {coordsMessage}},
        {"/ShadingType 3 /Coords [0 0 -1 0 (x) 5]", true, {0, 0, -1, 0, 0, 5}, 0, 1, false, false, {}},
        {"/ShadingType 3 /Coords [0 0 0 1 0 1] /Extend [true 1]", true, {0, 0, 0, 1, 0, 1}, 0, 1, true, false, {}},
        {"/ShadingType 3 /Coords [0 0 0 1 0 1] /Extend [(x) true]", true, {0, 0, 0, 1, 0, 1}, 0, 1, false, true, {}},
    };
    for (const Case &c : cases) {
        ParsedShading parsed = parseShading({"<< " + c.dict + fn + ">>", grayRamp3});
        EXPECT_EQ(parsed.reports, c.reports) << c.dict;
        ASSERT_EQ(parsed.shading != nullptr, c.parses) << c.dict;
        if (!c.parses) {
            continue;
        }
        auto &s = dynamic_cast<GfxUnivariateShading &>(*parsed.shading);
        std::vector<double> coords;
        if (auto *a = dynamic_cast<GfxAxialShading *>(&s)) {
            coords = {a->getX0(), a->getY0(), a->getX1(), a->getY1()};
        } else {
            auto &r = dynamic_cast<GfxRadialShading &>(s);
            coords = {r.getX0(), r.getY0(), r.getR0(), r.getX1(), r.getY1(), r.getR1()};
        }
        EXPECT_EQ(coords, c.coords) << c.dict;
        EXPECT_EQ(s.getDomain0(), c.t0) << c.dict;
        EXPECT_EQ(s.getDomain1(), c.t1) << c.dict;
        EXPECT_EQ(s.getExtend0(), c.extend0) << c.dict;
        EXPECT_EQ(s.getExtend1(), c.extend1) << c.dict;
        EXPECT_EQ(s.getNFuncs(), 1);
        EXPECT_EQ(s.getColorComponents(), 3);

        std::unique_ptr<GfxShading> copy = s.copy();
        parsed.shading.reset();
        EXPECT_EQ(copy->getType(), c.dict.find("/ShadingType 2") != std::string::npos ? 2 : 3);
        EXPECT_EQ(dynamic_cast<GfxUnivariateShading &>(*copy).getDomain1(), c.t1);
    }
}

TEST(GfxUnivariateShading, ColorWithoutCache)
{
    std::unique_ptr<GfxUnivariateShading> one = axial(0, 100);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(colorAt(*one, 0.25), (std::vector<GfxColorComp>{16384, 16384, 16384}));
    // Exponential functions clip their input to the Domain.
    EXPECT_EQ(colorAt(*one, 2), (std::vector<GfxColorComp>{65536, 65536, 65536}));

    // Function i writes component i.
    std::unique_ptr<GfxUnivariateShading> three = parseAs<GfxUnivariateShading>(
        {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function [3 0 R 4 0 R 5 0 R] >>", ramp1, square1,
         "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>"});
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(colorAt(*three, 0.5), (std::vector<GfxColorComp>{32768, 16384, 32768}));
}

// The cache's interpolation, evaluated by the test from the same keys the shading must have chosen.
struct CacheModel
{
    double lower, upper;
    int n;

    double key(int i) const { return lower + i * (upper - lower) / (n - 1); }
    // The colour component of f at t interpolated (or extrapolated) in the cache interval of t.
    double interpolate(Function &f, int component, double t) const
    {
        int h = 1;
        while (h < n - 1 && key(h) < t) {
            ++h;
        }
        const double k0 = key(h - 1), k1 = key(h);
        const double frac = (t - k0) * (n - 1) / (upper - lower);
        const double c0 = functiontest::eval(f, {k0})[component];
        const double c1 = functiontest::eval(f, {k1})[component];
        return (1 - frac) * c0 + frac * c1;
    }
};

// Lookups in any order find the interval of t: the hinted search starts from the previous pixel's interval.
TEST(GfxUnivariateShading, CacheLookups)
{
    const std::string colors = "<< /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [1 0 1] /N 2 >>";
    std::unique_ptr<GfxAxialShading> s = axial(0, 100, colors);
    ASSERT_NE(s, nullptr);
    std::unique_ptr<Function> f = functiontest::parseFunction(colors);

    // The box sees s from 0.25 to 0.75: 50 units at scale 1.
    s->setupCache(&identity, 25, 0, 75, 50);
    ASSERT_EQ(s->getCacheCount(), 50);
    const CacheModel model{0.25, 0.75, 50};

    // At a key the cached colour itself, exactly.
    for (int i : {0, 1, 30, 49}) {
        GfxColor direct;
        s->getColor(model.key(i), &direct);
        std::vector<double> out = functiontest::eval(*f, {model.key(i)});
        EXPECT_EQ(direct.c[0], doubleToComp(out[0])) << i;
        EXPECT_EQ(direct.c[2], doubleToComp(out[2])) << i;
    }

    std::vector<double> ts;
    for (int i = 0; i <= 400; ++i) {
        ts.push_back(0.1 + i * 0.8 / 400); // below, inside and above the keys
    }
    std::vector<double> shuffled = ts;
    std::mt19937 gen(29);
    std::shuffle(shuffled.begin(), shuffled.end(), gen);
    std::vector<double> descending(ts.rbegin(), ts.rend());
    for (const auto &order : {ts, shuffled, descending}) {
        for (double t : order) {
            GfxColor c;
            s->getColor(t, &c);
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(c.c[j], model.interpolate(*f, j, t) * 65536, 1.0) << "t " << t << " component " << j;
            }
        }
    }

    // Below the first key the first interval extrapolates: t^2 at 0.1 would be 0.01, the line through the
    // first two keys gives slightly less than 0.
    GfxColor below;
    s->getColor(0.1, &below);
    EXPECT_LT(below.c[0], 0);
    EXPECT_NEAR(below.c[0], model.interpolate(*f, 0, 0.1) * 65536, 1.0);

    // Interpolated colours stay within a few units of the function between the keys.
    GfxColor mid;
    s->getColor(0.5031, &mid);
    EXPECT_NEAR(mid.c[1], functiontest::eval(*f, {0.5031})[1] * 65536, 8.0);

    // A copy starts without the cache; the original keeps it.
    std::unique_ptr<GfxShading> copy = s->copy();
    EXPECT_EQ(dynamic_cast<GfxUnivariateShading &>(*copy).getCacheCount(), 0);
    EXPECT_EQ(s->getCacheCount(), 50);
}

// A Domain running downwards caches from the smaller t to the larger.
TEST(GfxUnivariateShading, CacheOverReversedDomain)
{
    std::unique_ptr<GfxAxialShading> s = axial(0, 100, grayRamp3, "1 0");
    ASSERT_NE(s, nullptr);
    s->setupCache(&identity, 0, 0, 50, 50);
    ASSERT_EQ(s->getCacheCount(), 50);
    for (double t : {0.5, 0.75, 1.0, 0.6}) {
        EXPECT_NEAR(colorAt(*s, t)[0], t * 65536, 1.0) << t;
    }
}

// Fills too small or too short for a cache, and shadings without functions, leave none; colours come straight
// from the functions then.
TEST(GfxUnivariateShading, SetupCacheSkipRules)
{
    struct Case
    {
        const char *what;
        double xMin, yMin, xMax, yMax;
        Matrix ctm;
        int expectedCount;
    };
    const std::vector<Case> cases = {
        {"whole axis", 0, 0, 100, 10, identity, 100},
        {"two device pixels per unit", 0, 0, 100, 10, {{2, 0, 0, 2, 0, 0}}, 200},
        {"rotated and sheared", 0, 0, 100, 10, {{0, 3, -3, 1, 0, 0}}, 355},
        {"parameter range of no length", 200, 0, 300, 10, identity, 0},
        {"one device pixel", 0, 0, 1, 1, identity, 0},
        {"thinner than its entries", 0, 0, 100, 0.5, identity, 0},
    };
    for (const Case &c : cases) {
        std::unique_ptr<GfxAxialShading> s = axial(0, 100);
        ASSERT_NE(s, nullptr);
        s->setupCache(&c.ctm, c.xMin, c.yMin, c.xMax, c.yMax);
        EXPECT_EQ(s->getCacheCount(), c.expectedCount) << c.what;
        EXPECT_EQ(colorAt(*s, 0.5), (std::vector<GfxColorComp>{32768, 32768, 32768})) << c.what;
    }

    // A cache, then a setup that leaves none: the old cache is gone.
    std::unique_ptr<GfxAxialShading> s = axial(0, 100);
    s->setupCache(&identity, 0, 0, 100, 10);
    ASSERT_GT(s->getCacheCount(), 0);
    s->setupCache(&identity, 0, 0, 1, 1);
    EXPECT_EQ(s->getCacheCount(), 0);

    GfxAxialShading noFunctions(0, 0, 100, 0, 0, 1, {}, false, false);
    noFunctions.setupCache(&identity, 0, 0, 100, 10);
    EXPECT_EQ(noFunctions.getCacheCount(), 0);
    GfxColor color;
    EXPECT_EQ(noFunctions.getColor(0.5, &color), 0);
}

// A gradient across a poster at 600 dpi spans about 830,000 device pixels; the cache stops at maxCacheSize
// entries (one per pixel would allocate some 30 MB and evaluate the function as often) and still gives the
// function's colours.
TEST(GfxUnivariateShading, CacheSizeIsCapped)
{
    std::unique_ptr<GfxAxialShading> s = axial(0, 100000, grayRamp3);
    ASSERT_NE(s, nullptr);
    const Matrix dpi600 = {{600.0 / 72, 0, 0, -600.0 / 72, 0, 0}};
    s->setupCache(&dpi600, 0, 0, 100000, 10);
    EXPECT_EQ(s->getCacheCount(), GfxUnivariateShading::maxCacheSize);
    for (double t : {0.0, 0.123456, 0.5, 0.99999, 1.0}) {
        EXPECT_NEAR(colorAt(*s, t)[1], t * 65536, 1.0) << t;
    }
}

TEST(GfxUnivariateShading, AxialParameterRangeAndDistance)
{
    struct Case
    {
        double x0, y0, x1, y1;
        double xMin, yMin, xMax, yMax;
        double lower, upper;
    };
    const std::vector<Case> cases = {
        {5, 5, 5, 5, 0, 0, 10, 10, 0, 0},     {0, 0, 10, 0, 2, -1, 5, 1, 0.2, 0.5}, {0, 0, 10, 0, -5, -1, 20, 1, 0, 1},
        {10, 0, 0, 0, 2, -1, 5, 1, 0.5, 0.8}, {0, 0, 10, 10, 0, 0, 5, 0, 0, 0.25},  {0, 0, 10, 0, 20, 0, 30, 5, 1, 1},
    };
    for (const Case &c : cases) {
        GfxAxialShading s(c.x0, c.y0, c.x1, c.y1, 0, 1, {}, false, false);
        double lower = -1, upper = -1;
        s.getParameterRange(&lower, &upper, c.xMin, c.yMin, c.xMax, c.yMax);
        EXPECT_DOUBLE_EQ(lower, c.lower) << c.x0 << " " << c.xMin;
        EXPECT_DOUBLE_EQ(upper, c.upper) << c.x0 << " " << c.xMin;
    }
    EXPECT_DOUBLE_EQ(GfxAxialShading(0, 0, 3, 4, 0, 1, {}, false, false).getDistance(0.25, 0.75), 2.5);
    // Centres 50 apart and radii 10 apart: half the parameter covers 25 + 5.
    EXPECT_DOUBLE_EQ(GfxRadialShading(0, 0, 10, 30, 40, 20, 0, 1, {}, false, false).getDistance(0, 0.5), 30);
}

//------------------------------------------------------------------------
// Radial parameter ranges against a brute-force sampler
//------------------------------------------------------------------------

struct Box
{
    double xMin, yMin, xMax, yMax;
};

// Whether the circle (cx, cy, r) passes through a point of the closed box: r lies between the distance of the
// box's nearest point and that of its farthest corner.
bool circleMeetsBox(double cx, double cy, double r, const Box &b)
{
    if (r < 0) {
        return false;
    }
    const double nx = std::max({b.xMin - cx, 0.0, cx - b.xMax});
    const double ny = std::max({b.yMin - cy, 0.0, cy - b.yMax});
    const double fx = std::max(std::fabs(b.xMin - cx), std::fabs(b.xMax - cx));
    const double fy = std::max(std::fabs(b.yMin - cy), std::fabs(b.yMax - cy));
    return std::hypot(nx, ny) <= r && r <= std::hypot(fx, fy);
}

// The smallest and largest sampled s in [0, 1] whose circle meets the box; false when none does.
bool sampleRange(const GfxRadialShading &s, const Box &box, double *lo, double *hi)
{
    constexpr int steps = 20000;
    bool any = false;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const double cx = s.getX0() + t * (s.getX1() - s.getX0());
        const double cy = s.getY0() + t * (s.getY1() - s.getY0());
        const double r = s.getR0() + t * (s.getR1() - s.getR0());
        if (circleMeetsBox(cx, cy, r, box)) {
            *hi = t;
            if (!any) {
                *lo = t;
            }
            any = true;
        }
    }
    return any;
}

TEST(GfxUnivariateShading, RadialParameterRangeAgainstSampler)
{
    struct Case
    {
        const char *what;
        double x0, y0, r0, x1, y1, r1;
        Box box;
        // Candidates are exact touching points, so the range equals the sampled one; for circles that touch
        // from inside (no second root) the range is only known to contain it.
        bool tight;
    };
    const std::vector<Case> cases = {
        {"concentric, box around all", 50, 50, 10, 50, 50, 40, {0, 0, 100, 100}, true},
        {"concentric, box inside the smallest", 50, 50, 10, 50, 50, 40, {45, 45, 55, 55}, true},
        {"concentric, box across the outer ring", 50, 50, 10, 50, 50, 40, {80, 40, 120, 60}, true},
        {"concentric, shrinking", 50, 50, 40, 50, 50, 10, {80, 40, 120, 60}, true},
        {"enclosed off-centre, box around all", 0, 0, 10, 5, 0, 50, {-100, -100, 100, 100}, true},
        {"enclosed off-centre, box on the right", 0, 0, 10, 5, 0, 50, {40, -5, 60, 5}, true},
        {"enclosed off-centre, box on the left", 0, 0, 10, 5, 0, 50, {-40, -5, -20, 5}, true},
        {"cone growing, box on the axis", 0, 0, 5, 100, 0, 20, {40, -10, 60, 10}, true},
        {"cone growing, box off the axis", 0, 0, 5, 100, 0, 20, {50, 15, 70, 40}, true},
        {"cone shrinking, box off the cone", 0, 0, 30, 100, 0, 5, {70, 20, 90, 40}, true},
        {"cone shrinking, box on the axis", 0, 0, 30, 100, 0, 5, {70, 0, 90, 10}, true},
        {"cone with apex inside the range", 0, 0, 20, 100, 0, -20, {45, -5, 55, 5}, true},
        {"diagonal cone", 0, 0, 5, 80, 60, 25, {30, 10, 50, 30}, true},
        // Circles before the start meet the box, the start circle encloses it: the range begins at 0.
        {"touching outside, box inside the start circle", 0, 0, 10, 30, 0, 20, {-5, -5, 5, 5}, false},
        {"touching outside, box beyond the end", 0, 0, 10, 30, 0, 20, {45, -5, 55, 5}, true},
        {"touching outside, box between", 0, 0, 10, 30, 0, 20, {8, -2, 12, 2}, true},
        {"touching inside", 0, 0, 10, 10, 0, 20, {25, -5, 35, 5}, false},
        {"touching inside, box off the axis", 0, 0, 10, 10, 0, 20, {0, 12, 6, 18}, false},
        {"zero start radius", 0, 0, 0, 100, 0, 50, {20, -5, 30, 5}, true},
        {"zero start radius, concentric", 50, 50, 0, 50, 50, 50, {60, 60, 70, 70}, true},
        {"zero end radius", 0, 0, 50, 100, 0, 0, {60, 10, 80, 30}, true},
        {"equal radii, moving", 0, 0, 10, 100, 0, 10, {45, -20, 55, -5}, true},
        {"box far away", 0, 0, 10, 10, 0, 20, {1000, 1000, 1010, 1010}, false},
    };
    for (const Case &c : cases) {
        GfxRadialShading s(c.x0, c.y0, c.r0, c.x1, c.y1, c.r1, 0, 1, {}, false, false);
        double lower = -1, upper = -1;
        s.getParameterRange(&lower, &upper, c.box.xMin, c.box.yMin, c.box.xMax, c.box.yMax);
        ASSERT_GE(lower, 0) << c.what;
        ASSERT_LE(upper, 1) << c.what;
        double lo = 0, hi = 0;
        if (!sampleRange(s, c.box, &lo, &hi)) {
            if (c.tight) {
                EXPECT_EQ(lower, upper) << c.what << ": no circle meets the box";
            }
            continue;
        }
        constexpr double tol = 1e-3;
        EXPECT_LE(lower, lo + tol) << c.what;
        EXPECT_GE(upper, hi - tol) << c.what;
        if (c.tight) {
            EXPECT_NEAR(lower, lo, tol) << c.what;
            EXPECT_NEAR(upper, hi, tol) << c.what;
        }
    }
}

TEST(GfxUnivariateShading, RadialDegenerateRanges)
{
    struct Case
    {
        const char *what;
        double x0, y0, r0, x1, y1, r1;
        Box box;
    };
    const std::vector<Case> cases = {
        {"equal circles", 10, 10, 5, 10, 10, 5, {0, 0, 20, 20}},
        {"both radii zero", 0, 0, 0, 100, 0, 0, {0, -5, 100, 5}},
        {"empty box", 0, 0, 10, 0, 0, 50, {10, 10, 10, 20}},
        {"inverted box", 0, 0, 10, 0, 0, 50, {10, 10, 0, 20}},
    };
    for (const Case &c : cases) {
        GfxRadialShading s(c.x0, c.y0, c.r0, c.x1, c.y1, c.r1, 0, 1, {}, false, false);
        double lower = -1, upper = -1;
        s.getParameterRange(&lower, &upper, c.box.xMin, c.box.yMin, c.box.xMax, c.box.yMax);
        EXPECT_EQ(lower, 0) << c.what;
        EXPECT_EQ(upper, 0) << c.what;
    }
}

// A radial cache covers the part of the parameter the box sees.
TEST(GfxUnivariateShading, RadialCache)
{
    std::unique_ptr<GfxRadialShading> s = parseAs<GfxRadialShading>(
        {"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [50 50 0 50 50 100] /Function 3 0 R >>", grayRamp3});
    ASSERT_NE(s, nullptr);
    // Radii from 14.1 to 42.4 meet the box: 28.3 units.
    s->setupCache(&identity, 60, 60, 80, 80);
    EXPECT_EQ(s->getCacheCount(), 29);
    EXPECT_NEAR(colorAt(*s, 0.3)[0], 0.3 * 65536, 1.0);
}

} // namespace
