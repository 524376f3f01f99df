// Mesh streams against a decoder written apart from the library: tests/data/graphics/mesh_streams.py packs
// meshes of every type with many bit widths and lists what they decode to; real_meshes.py lists what the
// meshes of the Debian documentation PDFs decode to (through pikepdf).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/PDFDoc.h"
#include "graphics/GfxGouraudTriangleShading.h"
#include "graphics/GfxPatchMeshShading.h"
#include "objects/XRef.h"
#include "tests/graphics/ShadingTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace shadingtest;

// One vertex the decoder must produce. index is its place in the decoded vertex list, and comps
// may hold fewer values than a colour has slots: the remaining slots are then expected to be 0.
struct ExpectedVertex
{
    int index;
    double x, y;
    std::vector<double> comps;
};

// A control point of a patch at row i, column j of its 4 × 4 grid, the same indices as GfxPatch::x
// and y.
struct ExpectedPoint
{
    int i, j;
    double x, y;
};

// points may name only some of the 16 control points, and only those are compared. colors[a][b]
// belongs to the corner GfxPatch::color[a][b]; a corner left empty is expected to be all 0.
struct ExpectedPatch
{
    int index;
    std::vector<ExpectedPoint> points;
    std::vector<double> colors[2][2];
};

struct ExpectedMesh
{
    std::string name; // or the source file of a real mesh
    // The text of the shading object, decoded from hex, for meshes that carry their own data; real
    // meshes are fetched through ref instead.
    std::string object;
    Ref ref = {0, 0};
    // 0 when the list gives no type; expectMesh then goes by the type of the parsed shading.
    int type = 0;
    // Also tells the two kinds of list apart: at -1 every vertex or patch is listed in order,
    // otherwise each entry carries its own index and the list may be a selection.
    int count = -1; // vertices or patches
    int nTriangles = -1;
    std::vector<ExpectedVertex> vertices;
    std::vector<std::array<int, 3>> triangles;
    std::vector<ExpectedPatch> patches;
};

// Drops one word, the colon, then reads numbers until extraction fails. That leaves the stream in
// a failed state, so this must be the last read of a line.
std::vector<double> numbersAfterColon(std::istringstream &in)
{
    std::string colon;
    in >> colon;
    std::vector<double> values;
    for (double v; in >> v;) {
        values.push_back(v);
    }
    return values;
}

// Reads the line into the mesh being read; false at "end".
bool readLine(const std::string &line, std::vector<ExpectedMesh> *meshes)
{
    // A fresh stream for each line, so a failed read on one line can't spoil the next.
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "mesh") {
        // For a packed mesh nothing follows the name, so reading ref.num fails and type and count
        // keep their defaults, 0 and -1. The later branches rely on that count.
        ExpectedMesh m;
        in >> m.name;
        // Real meshes name their object, type and size.
        if (in >> m.ref.num) {
            in >> m.ref.gen >> m.type >> m.count;
        }
        meshes->push_back(m);
        return true;
    }
    // Every other line adds to the mesh begun last, so a "mesh" line has to come first: back() of
    // an empty vector is undefined.
    ExpectedMesh &m = meshes->back();
    if (word == "object") {
        in >> word;
        m.object = functiontest::fromHex(word);
    } else if (word == "triangles") {
        in >> m.nTriangles;
    } else if (word == "vertex") {
        ExpectedVertex v;
        // Without an index in the line, the position counts: the first vertex gets 0, the second
        // 1.
        v.index = static_cast<int>(m.vertices.size());
        if (m.count >= 0) { // real meshes name the vertex
            in >> v.index;
        }
        in >> v.x >> v.y;
        v.comps = numbersAfterColon(in);
        m.vertices.push_back(v);
    } else if (word == "triangle") {
        std::array<int, 3> t;
        in >> t[0] >> t[1] >> t[2];
        m.triangles.push_back(t);
    } else if (word == "patch") {
        ExpectedPatch p;
        p.index = static_cast<int>(m.patches.size());
        if (m.count >= 0) {
            in >> p.index;
        }
        m.patches.push_back(p);
    } else if (word == "x" || word == "y") {
        // All 16 points, row by row.
        ExpectedPatch &p = m.patches.back();
        // The "x" and "y" lines fill the same 16 points. The second resize changes nothing, so the
        // coordinates read first are kept. Entry k = 6 is row 1, column 2.
        p.points.resize(16);
        for (int k = 0; k < 16; ++k) {
            p.points[k].i = k / 4;
            p.points[k].j = k % 4;
            in >> (word == "x" ? p.points[k].x : p.points[k].y);
        }
    } else if (word == "point") {
        ExpectedPoint pt;
        in >> pt.i >> pt.j >> pt.x >> pt.y;
        m.patches.back().points.push_back(pt);
    } else if (word == "color") {
        int a, b;
        in >> a >> b;
        m.patches.back().colors[a][b] = numbersAfterColon(in);
    }
    return word != "end";
}

// A file that can't be opened gives an empty list, not an error; the tests notice through their
// check of the number of meshes.
std::vector<ExpectedMesh> readMeshes(const std::string &file)
{
    std::ifstream in(testsupport::dataPath("graphics/" + file));
    std::vector<ExpectedMesh> meshes;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') {
            readLine(line, &meshes);
        }
    }
    return meshes;
}

// Coordinates as Python computed them, up to the rounding of a fused multiply-add; components truncated from
// values that may round the other way.
void expectNear(double ours, double expected, const std::string &what)
{
    // The tolerance is relative above 1 and absolute below: 5e-7 for an expected 500, 1e-9 for
    // 0.001.
    EXPECT_NEAR(ours, expected, 1e-9 * std::max(1.0, std::abs(expected))) << what;
}

void expectVertices(const GfxGouraudTriangleShading &s, const ExpectedMesh &m)
{
    for (const ExpectedVertex &v : m.vertices) {
        // Keeps the array access below in range. A failed ASSERT leaves only this helper; the
        // caller goes on.
        ASSERT_LT(v.index, s.getNVertices()) << m.name;
        const GfxGouraudVertex &ours = s.getVertices()[v.index];
        const std::string what = m.name + " vertex " + std::to_string(v.index);
        expectNear(ours.x, v.x, what);
        expectNear(ours.y, v.y, what);
        for (int i = 0; i < gfxColorMaxComps; ++i) {
            EXPECT_NEAR(ours.color.c[i], i < static_cast<int>(v.comps.size()) ? v.comps[i] : 0, 1) << what << " " << i;
        }
    }
}

void expectTriangleMesh(const GfxShading *shading, const ExpectedMesh &m)
{
    const auto *s = dynamic_cast<const GfxGouraudTriangleShading *>(shading);
    ASSERT_NE(s, nullptr) << m.name;
    expectVertices(*s, m);
    // Real meshes are checked by their totals and the vertices listed, and have no triangle list
    // to compare, hence the early return.
    if (m.count >= 0) {
        EXPECT_EQ(s->getNVertices(), m.count) << m.name;
        EXPECT_EQ(s->getNTriangles(), m.nTriangles) << m.name;
        return;
    }
    EXPECT_EQ(s->getNVertices(), static_cast<int>(m.vertices.size())) << m.name;
    // Must stop here on a mismatch, since the loop indexes m.triangles by the decoded count.
    ASSERT_EQ(s->getNTriangles(), static_cast<int>(m.triangles.size())) << m.name;
    for (int i = 0; i < s->getNTriangles(); ++i) {
        const int *t = s->getTriangles()[i];
        // Copying the indices into an array compares all three at once, order included. The outer
        // parentheses keep the macro from splitting its arguments at the commas.
        EXPECT_EQ((std::array<int, 3>{t[0], t[1], t[2]}), m.triangles[i]) << m.name << " triangle " << i;
    }
}

void expectPatchMesh(const GfxShading *shading, const ExpectedMesh &m)
{
    const auto *s = dynamic_cast<const GfxPatchMeshShading *>(shading);
    ASSERT_NE(s, nullptr) << m.name;
    EXPECT_EQ(s->getNPatches(), m.count >= 0 ? m.count : static_cast<int>(m.patches.size())) << m.name;
    for (const ExpectedPatch &p : m.patches) {
        ASSERT_LT(p.index, s->getNPatches()) << m.name;
        const GfxPatch &ours = *s->getPatch(p.index);
        const std::string what = m.name + " patch " + std::to_string(p.index);
        for (const ExpectedPoint &pt : p.points) {
            expectNear(ours.x[pt.i][pt.j], pt.x, what + " x" + std::to_string(pt.i) + std::to_string(pt.j));
            expectNear(ours.y[pt.i][pt.j], pt.y, what + " y" + std::to_string(pt.i) + std::to_string(pt.j));
        }
        for (int a = 0; a < 2; ++a) {
            for (int b = 0; b < 2; ++b) {
                const std::vector<double> &values = p.colors[a][b];
                for (int i = 0; i < gfxColorMaxComps; ++i) {
                    const double expected = i < static_cast<int>(values.size()) ? values[i] : 0;
                    // Components (whole numbers) may truncate one apart; parameters are compared as coordinates.
                    const double tolerance = s->isParameterized() ? 1e-9 : 1;
                    EXPECT_NEAR(ours.color[a][b].c[i], expected, tolerance) << what << " colour " << a << b << i;
                }
            }
        }
    }
}

// Picks the comparison by type: up to 5 a triangle mesh, above that a patch mesh. The helpers then
// check by dynamic_cast that the object really is of that class.
void expectMesh(const GfxShading *shading, const ExpectedMesh &m)
{
    ASSERT_NE(shading, nullptr) << m.name;
    if (m.type == 0 ? shading->getType() <= 5 : m.type <= 5) {
        expectTriangleMesh(shading, m);
    } else {
        expectPatchMesh(shading, m);
    }
}

TEST(GfxMeshStreams, PackedStreamsDecodeToTheirValues)
{
    const std::vector<ExpectedMesh> meshes = readMeshes("mesh_streams.txt");
    // Without this, an absent or shortened list would let the loop pass with little or nothing
    // compared.
    ASSERT_EQ(meshes.size(), 11u);
    for (const ExpectedMesh &m : meshes) {
        ParsedShading parsed = parseShading({m.object});
        EXPECT_TRUE(parsed.reports.empty()) << m.name;
        expectMesh(parsed.shading.get(), m);
        // A null shading has already failed inside expectMesh, but that only returned from the
        // helper, so it has to be ruled out again before copy().
        if (parsed.shading) {
            // A copy holds the same mesh.
            expectMesh(parsed.shading->copy().get(), m);
        }
    }
}

TEST(GfxMeshStreams, MeshesOfTheDebianDocumentation)
{
    const std::vector<ExpectedMesh> meshes = readMeshes("real_meshes.txt");
    ASSERT_EQ(meshes.size(), 8u);
    int tried = 0;
    // Keeps each document open for the whole test, so meshes from the same PDF share one PDFDoc.
    std::map<std::string, std::unique_ptr<PDFDoc>> docs;
    for (const ExpectedMesh &m : meshes) {
        const std::string path = "/usr/share/doc/" + m.name;
        if (!std::filesystem::exists(path)) {
            continue;
        }
        // A reference to the map's entry, which is created null on first use; assigning to it
        // below stores the document for later meshes.
        std::unique_ptr<PDFDoc> &doc = docs[path];
        if (!doc) {
            doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
        }
        ASSERT_TRUE(doc->isOk()) << path;
        Object obj = doc->getXRef()->fetch(m.ref);
        // Set up after the document is opened and the object fetched, so that the check concerns
        // what parsing the shading reports.
        testsupport::ErrorCapture capture;
        std::unique_ptr<GfxShading> shading = GfxShading::parse(nullptr, &obj, nullptr, nullptr);
        EXPECT_TRUE(capture.records().empty()) << m.name;
        ASSERT_NE(shading, nullptr) << m.name << " " << m.ref.num;
        EXPECT_EQ(shading->getType(), m.type);
        expectMesh(shading.get(), m);
        ++tried;
    }
    // Skips only if no mesh was compared. With just some of the files installed, the others are
    // passed over and the test still counts.
    if (tried == 0) {
        GTEST_SKIP() << "the Octave and Asymptote manuals are not installed";
    }
}

} // namespace
