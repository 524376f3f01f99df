#include "graphics/GfxGouraudTriangleShading.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "base/Error.h"
#include "graphics/Function.h"
#include "objects/Dict.h"
#include "objects/Object.h"

namespace {

using VertexArray = GfxMeshArray<GfxGouraudVertex>;
using TriangleArray = GfxMeshArray<int[3]>;

// One vertex: for a free-form mesh its flag first, then x, y and the components.
bool readVertex(const GfxMeshHeader &header, bool flagged, GfxMeshBitReader *reader, GfxGouraudVertex *vertex,
                unsigned int *flag)
{
    double values[gfxColorMaxComps];
    if ((flagged && !header.readFlag(reader, flag)) || !header.readPoint(reader, &vertex->x, &vertex->y) ||
        !header.readColor(reader, values)) {
        return false;
    }
    for (int i = 0; i < gfxColorMaxComps; ++i) {
        vertex->color.c[i] = i < header.nComps ? doubleToComp(values[i]) : 0;
    }
    reader->skipToByte();
    return true;
}

// The triangles of a free-form mesh, made vertex by vertex from the edge flags.
class FreeFormTriangles
{
public:
    // After vertex v with its flag has been stored.
    GfxMeshAddResult addVertex(int v, unsigned int flag, TriangleArray *triangles)
    {
        if (counter < 2) {
            // The flag of the first two vertices of a triangle means nothing.
            ++counter;
            return GfxMeshAddResult::added;
        }
        if (counter == 2) {
            counter = 3;
            return add({v - 2, v - 1, v}, triangles);
        }
        if (flag == 0) {
            // v starts a separate triangle.
            counter = 1;
            return GfxMeshAddResult::added;
        }
        const int *last = triangles->back();
        if (flag == 1) {
            return add({last[1], last[2], v}, triangles);
        }
        return add({last[0], last[2], v}, triangles);
    }

private:
    static GfxMeshAddResult add(const std::array<int, 3> &t, TriangleArray *triangles)
    {
        const int triangle[3] = {t[0], t[1], t[2]};
        return triangles->add(triangle);
    }

    int counter = 0;
};

// The vertices of the stream and, for a free-form mesh, its triangles; false after the messages when an array
// cannot grow or holds too many vertices. The end of the data ends the mesh, dropping an incomplete vertex.
bool readMesh(const GfxMeshHeader &header, bool freeForm, Stream *str, VertexArray *vertices, TriangleArray *triangles)
{
    GfxMeshBitReader reader(str);
    FreeFormTriangles freeFormTriangles;
    GfxGouraudVertex vertex;
    unsigned int flag = 0;
    while (readVertex(header, freeForm, &reader, &vertex, &flag)) {
        GfxMeshAddResult result = vertices->add(vertex);
        if (result == GfxMeshAddResult::added && freeForm) {
            result = freeFormTriangles.addVertex(vertices->size() - 1, flag, triangles);
        }
        if (result == GfxMeshAddResult::overLimit) {
            error(errSyntaxWarning, -1, "GfxGouraudTriangleShading::parse: more than {0:d} vertices",
                  GfxGouraudTriangleShading::maxVertices);
            return false;
        }
        if (result == GfxMeshAddResult::outOfMemory) {
            error(errSyntaxWarning, -1, "GfxGouraudTriangleShading::parse: vertices size overflow");
            return false;
        }
    }
    return true;
}

// The two triangles of each cell of a lattice of rows of `perRow` vertices, cell by cell along each row. Null
// when the lattice has no cell (the allocator reports a negative count on standard error).
int (*latticeTriangles(int perRow, int nVertices, int *nTriangles))[3]
{
    const int rows = nVertices / perRow;
    // In 64 bits: with fewer vertices than one row, a huge perRow makes the count overflow an int.
    const long long count = 2LL * (rows - 1) * (perRow - 1);
    auto *triangles = static_cast<int(*)[3]>(checkedAllocCount(
        static_cast<int>(std::clamp<long long>(count, -1, INT_MAX)), static_cast<int>(sizeof(int[3])), true));
    if (!triangles) {
        return nullptr;
    }
    int n = 0;
    for (int r = 0; r < rows - 1; ++r) {
        for (int c = 0; c < perRow - 1; ++c) {
            const int k = r * perRow + c;
            const int cell[2][3] = {{k, k + 1, k + perRow}, {k + 1, k + perRow, k + perRow + 1}};
            std::copy(&cell[0][0], &cell[0][0] + 6, &triangles[n][0]);
            n += 2;
        }
    }
    *nTriangles = n;
    return triangles;
}

} // namespace

//------------------------------------------------------------------------
// GfxGouraudTriangleShading
//------------------------------------------------------------------------

GfxGouraudTriangleShading::GfxGouraudTriangleShading(int typeA, GfxGouraudVertex *verticesA, int nVerticesA,
                                                     int (*trianglesA)[3], int nTrianglesA,
                                                     GfxShadingFunctions &&funcsA)
    : GfxShading(typeA), vertices(verticesA), nVertices(nVerticesA), triangles(trianglesA), nTriangles(nTrianglesA),
      funcs(std::move(funcsA))
{
}

GfxGouraudTriangleShading::GfxGouraudTriangleShading(const GfxGouraudTriangleShading *shading)
    : GfxShading(shading), nVertices(shading->nVertices), nTriangles(shading->nTriangles),
      funcs(copyFunctions(shading->funcs))
{
    // The sizes were checked when the source was built: a failure here is exhausted memory, which ends the
    // process like any other failed copy.
    vertices.reset(
        static_cast<GfxGouraudVertex *>(checkedAllocCount(nVertices, static_cast<int>(sizeof(GfxGouraudVertex)))));
    triangles.reset(static_cast<int(*)[3]>(checkedAllocCount(nTriangles, static_cast<int>(sizeof(int[3])))));
    if (nVertices > 0) {
        std::memcpy(vertices.get(), shading->vertices.get(), sizeof(GfxGouraudVertex) * nVertices);
    }
    if (nTriangles > 0) {
        std::memcpy(triangles.get(), shading->triangles.get(), sizeof(int[3]) * nTriangles);
    }
}

GfxGouraudTriangleShading::~GfxGouraudTriangleShading() = default;

std::unique_ptr<GfxGouraudTriangleShading> GfxGouraudTriangleShading::parse(GfxResourceLookup *res, int typeA,
                                                                            Dict *dict, Stream *str,
                                                                            GfxOutputServices *out, GfxState *state)
{
    GfxMeshHeader header;
    GfxShadingFunctions funcs;
    if (!header.read(typeA, dict) || !parseOptionalFunctions(dict->lookup("Function"), &funcs)) {
        return nullptr;
    }
    const bool freeForm = typeA == freeFormTriangleShading;
    VertexArray vertices(maxVertices);
    // A free-form mesh has fewer triangles than vertices.
    TriangleArray freeFormTriangles(maxVertices);
    if (!readMesh(header, freeForm, str, &vertices, &freeFormTriangles)) {
        return nullptr;
    }

    const int nVerticesA = vertices.size();
    int nTrianglesA = freeFormTriangles.size();
    int(*trianglesA)[3] = freeFormTriangles.release();
    if (!freeForm && header.verticesPerRow >= 1 && nVerticesA > 0) {
        trianglesA = latticeTriangles(header.verticesPerRow, nVerticesA, &nTrianglesA);
        if (!trianglesA) {
            return nullptr;
        }
    }
    auto shading = std::make_unique<GfxGouraudTriangleShading>(typeA, vertices.release(), nVerticesA, trianglesA,
                                                               nTrianglesA, std::move(funcs));
    if (!shading->init(res, dict, out, state)) {
        return nullptr;
    }
    return shading;
}

std::unique_ptr<GfxShading> GfxGouraudTriangleShading::copy() const
{
    return std::make_unique<GfxGouraudTriangleShading>(this);
}

bool GfxGouraudTriangleShading::init(GfxResourceLookup *res, Dict *dict, GfxOutputServices *out, GfxState *state)
{
    return GfxShading::init(res, dict, out, state) && checkFunctions(funcs, 1, true, "GfxGouraudTriangleShading");
}

void GfxGouraudTriangleShading::getTriangle(int i, double *x0, double *y0, GfxColor *color0, double *x1, double *y1,
                                            GfxColor *color1, double *x2, double *y2, GfxColor *color2) const
{
    const GfxGouraudVertex &v0 = vertices[triangles[i][0]];
    const GfxGouraudVertex &v1 = vertices[triangles[i][1]];
    const GfxGouraudVertex &v2 = vertices[triangles[i][2]];
    *x0 = v0.x;
    *y0 = v0.y;
    *color0 = v0.color;
    *x1 = v1.x;
    *y1 = v1.y;
    *color1 = v1.color;
    *x2 = v2.x;
    *y2 = v2.y;
    *color2 = v2.color;
}

void GfxGouraudTriangleShading::getTriangle(int i, double *x0, double *y0, double *t0, double *x1, double *y1,
                                            double *t1, double *x2, double *y2, double *t2) const
{
    double *outs[3][3] = {{x0, y0, t0}, {x1, y1, t1}, {x2, y2, t2}};
    for (int j = 0; j < 3; ++j) {
        const int v = triangles[i][j];
        if (v < 0 || v >= nVertices) {
            continue;
        }
        *outs[j][0] = vertices[v].x;
        *outs[j][1] = vertices[v].y;
        *outs[j][2] = compToDouble(vertices[v].color.c[0]);
    }
}

void GfxGouraudTriangleShading::getParameterizedColor(double t, GfxColor *color) const
{
    getFunctionsColor(funcs, t, color);
}
