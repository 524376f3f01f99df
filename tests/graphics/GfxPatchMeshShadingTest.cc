#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graphics/GfxPatchMeshShading.h"
#include "tests/graphics/ShadingTestSupport.h"

namespace {

using namespace shadingtest;
using Point = std::pair<double, double>;

// One patch of the default 8-bit mesh (one component): its flag, points and colours as raw bytes.
struct RawPatch
{
    int flag;
    std::vector<std::pair<int, int>> points;
    std::vector<int> colors;
};

std::string patchData(const std::vector<RawPatch> &patches)
{
    std::string data;
    for (const RawPatch &p : patches) {
        data += static_cast<char>(p.flag);
        for (const auto &[x, y] : p.points) {
            data += static_cast<char>(x);
            data += static_cast<char>(y);
        }
        for (int c : p.colors) {
            data += static_cast<char>(c);
        }
    }
    return data;
}

// A patch whose point k (in stream order) is (base + k, base + 100 + k) and whose colours are color0, +1, ...
RawPatch numberedPatch(int flag, int nPoints, int base, int nColors, int color0)
{
    RawPatch p{flag, {}, {}};
    for (int k = 0; k < nPoints; ++k) {
        p.points.push_back({base + k, base + 100 + k});
    }
    for (int k = 0; k < nColors; ++k) {
        p.colors.push_back(color0 + k);
    }
    return p;
}

Point pointOf(const GfxPatch &p, int i, int j)
{
    return {p.x[i][j], p.y[i][j]};
}

// Components over [0 255]: a raw byte b decodes to b, kept as b × 65536.
const std::string byteComponents = "[0 255 0 255 0 255]";

TEST(GfxPatchMeshShading, SharedEdges)
{
    struct Case
    {
        int flag;
        // Stream indices (0 to 11) of the first patch's points that become row 0, and of its colours that become
        // color[0][0] and color[0][1] (stream order c00, c01, c11, c10).
        std::vector<int> row0;
        std::vector<int> colors;
    };
    // The first patch lists (0,0) (0,1) (0,2) (0,3) (1,3) (2,3) (3,3) (3,2) (3,1) (3,0) (2,0) (1,0).
    const std::vector<Case> cases = {
        {1, {3, 4, 5, 6}, {1, 2}},
        {2, {6, 7, 8, 9}, {2, 3}},
        {3, {9, 10, 11, 0}, {3, 0}},
    };
    for (const Case &c : cases) {
        const RawPatch first = numberedPatch(0, 12, 1, 4, 10);
        const RawPatch second = numberedPatch(c.flag, 8, 50, 2, 20);
        auto s =
            parseMeshAs<GfxPatchMeshShading>(meshEntries(6, {{"Decode", byteComponents}}), patchData({first, second}));
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->getNPatches(), 2);
        const GfxPatch &p = *s->getPatch(1);
        for (int j = 0; j < 4; ++j) {
            const int k = c.row0[j];
            EXPECT_EQ(pointOf(p, 0, j), Point(1 + k, 101 + k)) << "flag " << c.flag << " column " << j;
        }
        EXPECT_EQ(p.color[0][0].c[0], (10 + c.colors[0]) * 65536) << c.flag;
        EXPECT_EQ(p.color[0][1].c[0], (10 + c.colors[1]) * 65536) << c.flag;
        // The stream's points go round from (1,3) to (1,0), its colours to c11 and c10.
        const std::vector<std::pair<int, int>> rest = {{1, 3}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(pointOf(p, rest[k].first, rest[k].second), Point(50 + k, 150 + k)) << c.flag;
        }
        EXPECT_EQ(p.color[1][1].c[0], 20 * 65536);
        EXPECT_EQ(p.color[1][0].c[0], 21 * 65536);
    }
}

TEST(GfxPatchMeshShading, FirstPatchCannotShareAnEdge)
{
    for (int type : {6, 7}) {
        const int nPoints = type == 6 ? 8 : 12;
        for (int flag : {1, 2, 3}) {
            ParsedShading parsed = parseMesh(meshEntries(type), patchData({numberedPatch(flag, nPoints, 0, 2, 0)}));
            EXPECT_EQ(parsed.shading, nullptr) << type << " " << flag;
            EXPECT_TRUE(parsed.reports.empty());
        }
        // Ending inside such a patch, the stream gives an empty mesh.
        auto s = parseMeshAs<GfxPatchMeshShading>(meshEntries(type),
                                                  patchData({numberedPatch(2, nPoints, 0, 2, 0)}).substr(0, 9));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getNPatches(), 0);
    }
}

// A flag above 3 names no edge: that patch is dropped, and the next one shares an edge of the one before it.
TEST(GfxPatchMeshShading, FlagAboveThreeDropsThePatch)
{
    auto s = parseMeshAs<GfxPatchMeshShading>(
        meshEntries(6, {{"Decode", byteComponents}}),
        patchData({numberedPatch(0, 12, 1, 4, 10), numberedPatch(4, 8, 90, 2, 90), numberedPatch(1, 8, 50, 2, 20)}));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getNPatches(), 2);
    EXPECT_EQ(pointOf(*s->getPatch(1), 0, 0), Point(4, 104));
    EXPECT_EQ(pointOf(*s->getPatch(1), 1, 3), Point(50, 150));
    // A first patch of flag 4 leaves the next one without a patch to share with.
    ParsedShading parsed =
        parseMesh(meshEntries(6), patchData({numberedPatch(4, 8, 90, 2, 90), numberedPatch(1, 8, 50, 2, 20)}));
    EXPECT_EQ(parsed.shading, nullptr);
}

// Coons patches get the interior points of the equivalent tensor-product patch; tensor-product patches keep
// theirs.
TEST(GfxPatchMeshShading, InteriorPoints)
{
    // Raw 85 and 170 over [0 1] are the thirds; point (i, j) at (j/3, i/3).
    const std::vector<std::pair<int, int>> boundary = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                                                       {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
    RawPatch coons{0, {}, {0, 0, 0, 0}};
    for (const auto &[i, j] : boundary) {
        coons.points.push_back({85 * j, 85 * i});
    }
    const std::string entries = "[0 1 0 1 0 1]";
    auto s = parseMeshAs<GfxPatchMeshShading>(meshEntries(6, {{"Decode", entries}}), patchData({coons}));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getNPatches(), 1);
    for (const auto &[i, j] : std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {2, 1}, {2, 2}}) {
        EXPECT_NEAR(s->getPatch(0)->x[i][j], j / 3.0, 1e-12) << i << j;
        EXPECT_NEAR(s->getPatch(0)->y[i][j], i / 3.0, 1e-12) << i << j;
    }

    RawPatch tensor = coons;
    tensor.points.insert(tensor.points.begin() + 12, {{1, 2}, {3, 4}, {5, 6}, {7, 8}});
    auto t = parseMeshAs<GfxPatchMeshShading>(meshEntries(7, {{"Decode", "[0 255 0 255 0 1]"}}), patchData({tensor}));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->getNPatches(), 1);
    // Read in the order (1,1) (1,2) (2,2) (2,1).
    EXPECT_EQ(pointOf(*t->getPatch(0), 1, 1), Point(1, 2));
    EXPECT_EQ(pointOf(*t->getPatch(0), 1, 2), Point(3, 4));
    EXPECT_EQ(pointOf(*t->getPatch(0), 2, 2), Point(5, 6));
    EXPECT_EQ(pointOf(*t->getPatch(0), 2, 1), Point(7, 8));
}

// Without functions a value is kept as a 16.16 component, with functions as the parameter itself.
TEST(GfxPatchMeshShading, ColorValues)
{
    const RawPatch patch{0, std::vector<std::pair<int, int>>(12), {1, 0, 2, 255}};
    auto s = parseMeshAs<GfxPatchMeshShading>(
        meshEntries(6, {{"ColorSpace", "/DeviceRGB"}, {"Decode", "[0 1 0 1 0 127.5]"}}), patchData({patch}));
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->isParameterized());
    EXPECT_EQ(s->getPatch(0)->color[0][0].c[0], 32768);
    EXPECT_EQ(s->getPatch(0)->color[0][1].c[0], 0);
    EXPECT_EQ(s->getPatch(0)->color[1][1].c[0], 65536);
    EXPECT_EQ(s->getPatch(0)->color[1][0].c[0], 127.5 * 65536);
    // The stream has one component; the colour space's other two are 0.
    EXPECT_EQ(s->getPatch(0)->color[0][0].c[1], 0);
    EXPECT_EQ(s->getPatch(0)->color[0][0].c[2], 0);

    auto p = parseMeshAs<GfxPatchMeshShading>(
        meshEntries(6, {{"ColorSpace", "/DeviceRGB"}, {"Decode", "[0 1 0 1 0 63.75]"}, {"Function", grayRamp3}}),
        patchData({patch}));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isParameterized());
    EXPECT_EQ(p->getPatch(0)->color[0][0].c[0], 0.25);
    EXPECT_EQ(p->getPatch(0)->color[1][1].c[0], 0.5);
    GfxColor color;
    p->getParameterizedColor(0.25, &color);
    EXPECT_EQ(color.c[0], 16384);
    EXPECT_EQ(color.c[1], 16384);
    EXPECT_EQ(color.c[2], 16384);
    EXPECT_EQ(color.c[3], 0);
}

TEST(GfxPatchMeshShading, StreamEndingInsideAPatch)
{
    // 1 + 24 + 4 bytes for the first patch, 1 + 16 + 2 for the second.
    const std::string data = patchData({numberedPatch(0, 12, 1, 4, 10), numberedPatch(2, 8, 50, 2, 20)});
    ASSERT_EQ(data.size(), 48u);
    for (size_t cut = 0; cut <= data.size(); ++cut) {
        auto s = parseMeshAs<GfxPatchMeshShading>(meshEntries(6), data.substr(0, cut));
        ASSERT_NE(s, nullptr) << cut;
        EXPECT_EQ(s->getNPatches(), cut == 48 ? 2 : cut >= 29 ? 1 : 0) << cut;
    }
}

// Patches of odd bit lengths: each starts at a byte boundary.
TEST(GfxPatchMeshShading, EachPatchStartsAtAByte)
{
    BitWriter w;
    for (int patch = 0; patch < 2; ++patch) {
        w.put(0, 2);
        for (int k = 0; k < 24; ++k) {
            w.put((patch * 7 + k) % 32, 5);
        }
        for (int k = 0; k < 4; ++k) {
            w.put(patch + k, 3);
        }
        w.align(); // 134 bits: 2 bits of padding
    }
    auto s = parseMeshAs<GfxPatchMeshShading>(meshEntries(6, {{"BitsPerFlag", "2"},
                                                              {"BitsPerCoordinate", "5"},
                                                              {"BitsPerComponent", "3"},
                                                              {"Decode", "[0 31 0 31 0 7]"}}),
                                              w.bytes());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getNPatches(), 2);
    EXPECT_EQ(pointOf(*s->getPatch(1), 0, 0), Point(7, 8));
    EXPECT_EQ(pointOf(*s->getPatch(1), 1, 0), Point(29, 30));
    EXPECT_EQ(s->getPatch(1)->color[0][0].c[0], 65536);
    EXPECT_EQ(s->getPatch(1)->color[1][0].c[0], 4 * 65536);
}

TEST(GfxPatchMeshShading, CopySharesNothing)
{
    auto s = parseMeshAs<GfxPatchMeshShading>(meshEntries(7, {{"Function", ramp1}}),
                                              patchData({numberedPatch(0, 16, 1, 4, 10)}));
    ASSERT_NE(s, nullptr);
    std::unique_ptr<GfxShading> copy = s->copy();
    auto *c = dynamic_cast<GfxPatchMeshShading *>(copy.get());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->getNPatches(), 1);
    EXPECT_NE(c->getPatches(), s->getPatches());
    EXPECT_NE(c->getFunc(0), s->getFunc(0));
    const GfxPatch before = *s->getPatch(0);
    s.reset();
    EXPECT_EQ(std::memcmp(c->getPatch(0), &before, sizeof before), 0);
    EXPECT_EQ(c->getType(), 7);
}

// A patch needs as little as four bytes of stream but 1280 bytes in memory: a mesh of more patches than the
// limit is refused.
TEST(GfxPatchMeshShading, PatchLimit)
{
    const std::string entries = meshEntries(
        6, {{"BitsPerFlag", "1"}, {"BitsPerCoordinate", "1"}, {"BitsPerComponent", "1"}, {"Decode", "[0 1 0 1 0 1]"}});
    // 1 + 24 + 4 bits a patch.
    const std::string atLimit(4 * GfxPatchMeshShading::maxPatches, '\0');
    auto s = parseMeshAs<GfxPatchMeshShading>(entries, atLimit);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getNPatches(), GfxPatchMeshShading::maxPatches);
    s.reset();
    ParsedShading parsed = parseMesh(entries, atLimit + std::string(4, '\0'));
    EXPECT_EQ(parsed.shading, nullptr);
    EXPECT_EQ(parsed.reports, std::vector<std::string>{warning("GfxPatchMeshShading::parse: more than 65536 patches")});
}

} // namespace
