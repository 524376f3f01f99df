#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "graphics/GfxGouraudTriangleShading.h"
#include "tests/graphics/ShadingTestSupport.h"

namespace {

using namespace shadingtest;
using Triangles = std::vector<std::array<int, 3>>;

// Vertices of the default 8-bit mesh: flag (type 4 only), x, y and one component per byte.
std::string vertices(const std::vector<std::vector<int>> &fields)
{
    std::string data;
    for (const std::vector<int> &vertex : fields) {
        for (int v : vertex) {
            data += static_cast<char>(v);
        }
    }
    return data;
}

// Vertices (x = y = index) with these flags.
std::string flaggedVertices(const std::vector<int> &flags)
{
    std::vector<std::vector<int>> fields;
    for (size_t i = 0; i < flags.size(); ++i) {
        fields.push_back({flags[i], static_cast<int>(i), static_cast<int>(i), 0});
    }
    return vertices(fields);
}

Triangles trianglesOf(const GfxGouraudTriangleShading &s)
{
    Triangles out;
    for (int i = 0; i < s.getNTriangles(); ++i) {
        out.push_back({s.getTriangles()[i][0], s.getTriangles()[i][1], s.getTriangles()[i][2]});
    }
    return out;
}

TEST(GfxGouraudTriangleShading, FreeFormFlags)
{
    struct Case
    {
        std::vector<int> flags;
        Triangles triangles;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0, 1, 2}, {{0, 1, 2}, {1, 2, 3}, {1, 3, 4}}},
        {{0, 0, 0, 0, 0, 0}, {{0, 1, 2}, {3, 4, 5}}},
        // The flags of the first two vertices of a triangle mean nothing.
        {{1, 2, 0, 2}, {{0, 1, 2}, {0, 2, 3}}},
        // Flags above 2 share the edge that 2 shares.
        {{0, 0, 0, 7, 255}, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}},
        {{0, 0, 0, 1, 1, 1, 0, 1, 1}, {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}, {6, 7, 8}}},
        {{0, 0}, {}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        auto s = parseMeshAs<GfxGouraudTriangleShading>(meshEntries(4), flaggedVertices(c.flags));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getNVertices(), static_cast<int>(c.flags.size()));
        EXPECT_EQ(trianglesOf(*s), c.triangles) << ::testing::PrintToString(c.flags);
    }
}

TEST(GfxGouraudTriangleShading, LatticeCounts)
{
    struct Case
    {
        int perRow;
        int nVertices;
        bool parses;
        Triangles triangles;
    };
    const std::vector<Case> cases = {
        // Vertex 6 lies in no triangle.
        {3, 7, true, {{0, 1, 3}, {1, 3, 4}, {1, 2, 4}, {2, 4, 5}}},
        {2, 6, true, {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}}},
        // One row, one column or fewer vertices than a row: no cell, no shading.
        {4, 4, false, {}},
        {1, 5, false, {}},
        {5, 3, false, {}},
        {2147483647, 3, false, {}},
        // Without a row length or without vertices there is nothing to lay out, and the shading is empty.
        {0, 3, true, {}},
        {-4, 3, true, {}},
        {3, 0, true, {}},
    };
    for (const Case &c : cases) {
        std::vector<std::vector<int>> fields;
        for (int i = 0; i < c.nVertices; ++i) {
            fields.push_back({i, i, 0});
        }
        ParsedShading parsed =
            parseMesh(meshEntries(5, {{"VerticesPerRow", std::to_string(c.perRow)}}), vertices(fields));
        auto *s = dynamic_cast<GfxGouraudTriangleShading *>(parsed.shading.get());
        ASSERT_EQ(s != nullptr, c.parses) << c.perRow << " " << c.nVertices;
        EXPECT_TRUE(parsed.reports.empty());
        if (s) {
            EXPECT_EQ(s->getType(), 5);
            EXPECT_EQ(s->getNVertices(), c.nVertices);
            EXPECT_EQ(trianglesOf(*s), c.triangles) << c.perRow << " " << c.nVertices;
        }
    }
}

TEST(GfxGouraudTriangleShading, VertexDecoding)
{
    // 8 bits over [0 255]: raw values are the coordinates; components over [0 1] in 16.16.
    auto s = parseMeshAs<GfxGouraudTriangleShading>(meshEntries(4),
                                                    vertices({{0, 17, 255, 255}, {0, 0, 1, 0}, {0, 3, 4, 128}}));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getNTriangles(), 1);
    double x[3], y[3];
    GfxColor c[3];
    s->getTriangle(0, &x[0], &y[0], &c[0], &x[1], &y[1], &c[1], &x[2], &y[2], &c[2]);
    EXPECT_EQ(x[0], 17);
    EXPECT_EQ(y[0], 255);
    EXPECT_EQ(c[0].c[0], 65536);
    EXPECT_EQ(c[1].c[0], 0);
    EXPECT_EQ(c[2].c[0], doubleToComp(128.0 / 255));
    EXPECT_EQ(x[2], 3);
    EXPECT_EQ(y[2], 4);

    // With 4-bit flags and coordinates a vertex takes 20 bits; the rest of its third byte (set here) is not
    // read, and the next vertex starts at the next byte.
    BitWriter w;
    for (int i = 0; i < 3; ++i) {
        w.put(0, 4);
        w.put(i + 1, 4);
        w.put(15 - i, 4);
        w.put(i * 100, 8);
        w.put(0xf, 4);
    }
    ASSERT_EQ(w.bytes().size(), 9u);
    s = parseMeshAs<GfxGouraudTriangleShading>(
        meshEntries(4, {{"BitsPerFlag", "4"}, {"BitsPerCoordinate", "4"}, {"Decode", "[0 15 0 30 0 1]"}}), w.bytes());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getNVertices(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s->getVertices()[i].x, i + 1);
        EXPECT_EQ(s->getVertices()[i].y, 2 * (15 - i));
        EXPECT_EQ(s->getVertices()[i].color.c[0], doubleToComp(i * 100 / 255.0));
    }
}

// The end of the data inside a vertex drops that vertex only.
TEST(GfxGouraudTriangleShading, StreamEndingInsideAVertex)
{
    const std::string data = flaggedVertices({0, 0, 0, 1, 0});
    for (size_t cut = 0; cut <= data.size(); ++cut) {
        auto s = parseMeshAs<GfxGouraudTriangleShading>(meshEntries(4), data.substr(0, cut));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getNVertices(), static_cast<int>(cut / 4));
        EXPECT_EQ(s->getNTriangles(), cut >= 16 ? 2 : cut >= 12 ? 1 : 0);
    }
}

// The stream's components need not match the colour space: the rest are 0.
TEST(GfxGouraudTriangleShading, ComponentsBeyondTheStreamAreZero)
{
    auto s = parseMeshAs<GfxGouraudTriangleShading>(meshEntries(4, {{"ColorSpace", "/DeviceRGB"}}),
                                                    vertices({{0, 0, 0, 255}}));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getVertices()[0].color.c[0], 65536);
    for (int i = 1; i < gfxColorMaxComps; ++i) {
        EXPECT_EQ(s->getVertices()[0].color.c[i], 0);
    }
    // Two component ranges in a gray space are both read and kept.
    s = parseMeshAs<GfxGouraudTriangleShading>(meshEntries(4, {{"Decode", "[0 255 0 255 0 1 -1 0]"}}),
                                               vertices({{0, 0, 0, 255, 0}}));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getVertices()[0].color.c[0], 65536);
    EXPECT_EQ(s->getVertices()[0].color.c[1], -65536);
    EXPECT_EQ(s->getVertices()[0].color.c[2], 0);
}

TEST(GfxGouraudTriangleShading, FunctionRule)
{
    const std::string rgb = meshEntries(4, {{"ColorSpace", "/DeviceRGB"}});
    const std::string one = ramp1 + " ";
    struct Case
    {
        std::string function;
        bool parses;
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases = {
        {"[" + one + one + one + "]", true, {}},
        {"[" + one + one + "]", false, {}},
        {grayRamp3, true, {}},
        {ramp2, false, {warning("GfxGouraudTriangleShading: function with wrong output size")}},
        {"[" + one + ramp2 + " " + one + "]",
         false,
         {warning("GfxGouraudTriangleShading: function with wrong output size")}},
    };
    for (const Case &c : cases) {
        ParsedShading parsed = parseMesh(rgb + "/Function " + c.function, flaggedVertices({0, 0, 0}));
        EXPECT_EQ(parsed.shading != nullptr, c.parses) << c.function;
        EXPECT_EQ(parsed.reports, c.reports) << c.function;
    }
}

TEST(GfxGouraudTriangleShading, ParameterizedTriangles)
{
    // t over [0 1] in 8 bits; the functions give (t, 1 - t, t^2).
    const std::string functions =
        "[" + ramp1 + " << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> " + square1 + "]";
    auto s =
        parseMeshAs<GfxGouraudTriangleShading>(meshEntries(4, {{"ColorSpace", "/DeviceRGB"}, {"Function", functions}}),
                                               vertices({{0, 1, 2, 0}, {0, 3, 4, 51}, {0, 5, 6, 255}}));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isParameterized());
    EXPECT_EQ(s->getNFuncs(), 3);
    double x[3], y[3], t[3];
    s->getTriangle(0, &x[0], &y[0], &t[0], &x[1], &y[1], &t[1], &x[2], &y[2], &t[2]);
    EXPECT_EQ(x[1], 3);
    EXPECT_EQ(y[2], 6);
    EXPECT_EQ(t[0], 0);
    EXPECT_NEAR(t[1], 0.2, 1.0 / 65536);
    EXPECT_EQ(t[2], 1);
    GfxColor color;
    std::fill(std::begin(color.c), std::end(color.c), -1);
    s->getParameterizedColor(0.5, &color);
    EXPECT_EQ(color.c[0], 32768);
    EXPECT_EQ(color.c[1], 32768);
    EXPECT_EQ(color.c[2], 16384);
    EXPECT_EQ(color.c[3], 0);
    EXPECT_EQ(color.c[31], 0);
}

TEST(GfxGouraudTriangleShading, CopySharesNothing)
{
    auto s = parseMeshAs<GfxGouraudTriangleShading>(meshEntries(4, {{"Function", ramp1}, {"BBox", "[0 0 10 10]"}}),
                                                    flaggedVertices({0, 0, 0, 2, 1}));
    ASSERT_NE(s, nullptr);
    std::unique_ptr<GfxShading> copy = s->copy();
    auto *c = dynamic_cast<GfxGouraudTriangleShading *>(copy.get());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->getNVertices(), 5);
    ASSERT_EQ(c->getNTriangles(), 3);
    EXPECT_NE(c->getVertices(), s->getVertices());
    EXPECT_NE(c->getFunc(0), s->getFunc(0));
    EXPECT_TRUE(c->getHasBBox());
    EXPECT_EQ(trianglesOf(*c), trianglesOf(*s));
    s.reset();
    EXPECT_EQ(c->getVertices()[4].x, 4);
    GfxColor color;
    c->getParameterizedColor(0.25, &color);
    EXPECT_EQ(color.c[0], 16384);

    // An empty mesh copies too.
    auto empty = parseMeshAs<GfxGouraudTriangleShading>(meshEntries(4), "");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(dynamic_cast<GfxGouraudTriangleShading &>(*empty->copy()).getNVertices(), 0);
}

// A vertex needs only one byte of stream but 144 bytes in memory: a mesh of more vertices than the limit is
// refused before it grows further.
TEST(GfxGouraudTriangleShading, VertexLimit)
{
    const std::string entries = meshEntries(
        5,
        {{"BitsPerCoordinate", "1"}, {"BitsPerComponent", "1"}, {"Decode", "[0 1 0 1 0 1]"}, {"VerticesPerRow", "0"}});
    ParsedShading parsed = parseMesh(entries, std::string(GfxGouraudTriangleShading::maxVertices + 1, '\0'));
    EXPECT_EQ(parsed.shading, nullptr);
    EXPECT_EQ(parsed.reports,
              std::vector<std::string>{warning("GfxGouraudTriangleShading::parse: more than 1048576 vertices")});
}

} // namespace
