#ifndef CORVANE_GRAPHICS_GFXGOURAUDTRIANGLESHADING_H
#define CORVANE_GRAPHICS_GFXGOURAUDTRIANGLESHADING_H

// Triangle meshes: ShadingType 4 (free form, each vertex flagged as starting a triangle or continuing the last
// one) and ShadingType 5 (a lattice of rows of VerticesPerRow vertices). Colours are interpolated across each
// triangle; the interpreter subdivides the triangles and the raster device fills them from the queries here.

#include <memory>

#include "graphics/GfxMeshBitReader.h"
#include "graphics/GfxShading.h"

class Stream;

struct GfxGouraudVertex
{
    double x, y;
    // The decoded components, 0 beyond those of the stream; in a parameterized shading component 0 holds the
    // parameter t scaled by 65536.
    GfxColor color;
};

class GfxGouraudTriangleShading : public GfxShading
{
public:
    // The most vertices one shading holds. A vertex costs 144 bytes here and as little as one byte of stream
    // data, so a small compressed stream could otherwise ask for gigabytes; at this limit the vertices take
    // about 150 MB. Meshes written by plotting programs, three vertices per triangle, stay well below it.
    static constexpr int maxVertices = 1 << 20;

    // Takes over the vertex and triangle blocks (from the checked allocation functions) and the functions.
    GfxGouraudTriangleShading(int typeA, GfxGouraudVertex *verticesA, int nVerticesA, int (*trianglesA)[3],
                              int nTrianglesA, GfxShadingFunctions &&funcsA);
    explicit GfxGouraudTriangleShading(const GfxGouraudTriangleShading *shading);
    ~GfxGouraudTriangleShading() override;

    // The mesh of type 4 or 5 that the dictionary and its stream describe; null after a warning when the
    // header is bad, and without one when a lattice has no complete cell.
    static std::unique_ptr<GfxGouraudTriangleShading> parse(GfxResourceLookup *res, int typeA, Dict *dict, Stream *str,
                                                            GfxOutputServices *out, GfxState *state);

    std::unique_ptr<GfxShading> copy() const override;
    bool init(GfxResourceLookup *res, Dict *dict, GfxOutputServices *out, GfxState *state) override;

    int getNVertices() const { return nVertices; }
    const GfxGouraudVertex *getVertices() const { return vertices.get(); }
    int getNTriangles() const { return nTriangles; }
    // The vertex indices of each triangle.
    const int (*getTriangles() const)[3] { return triangles.get(); }
    int getNFuncs() const { return static_cast<int>(funcs.size()); }
    const Function *getFunc(int i) const { return funcs[i].get(); }
    bool isParameterized() const { return !funcs.empty(); }

    // The vertices of triangle i (0 to getNTriangles() - 1, not checked) with their colours.
    void getTriangle(int i, double *x0, double *y0, GfxColor *color0, double *x1, double *y1, GfxColor *color1,
                     double *x2, double *y2, GfxColor *color2) const;
    // The vertices of triangle i with their parameters; a vertex index outside the vertices leaves that
    // vertex's outputs as they were.
    void getTriangle(int i, double *x0, double *y0, double *t0, double *x1, double *y1, double *t1, double *x2,
                     double *y2, double *t2) const;
    // The colour of a parameterized shading at t; all gfxColorMaxComps components are written. Functions cache
    // their last result, so one shading serves one thread at a time.
    void getParameterizedColor(double t, GfxColor *color) const;

private:
    std::unique_ptr<GfxGouraudVertex[], GfxMeshFree> vertices;
    int nVertices;
    std::unique_ptr<int[][3], GfxMeshFree> triangles;
    int nTriangles;
    GfxShadingFunctions funcs;
};

#endif
