#ifndef CORVANE_GRAPHICS_GFXPATCHMESHSHADING_H
#define CORVANE_GRAPHICS_GFXPATCHMESHSHADING_H

// Patch meshes: ShadingType 6 (Coons patches, bounded by four cubic curves) and ShadingType 7 (tensor-product
// patches, with four interior control points as well). A patch may share an edge with the one before it, and
// the stream then carries only its new points and colours; every patch is stored whole, Coons patches with
// the interior points that make them tensor-product patches. The interpreter subdivides them and the
// PostScript writer writes them out.

#include <memory>

#include "graphics/GfxMeshBitReader.h"
#include "graphics/GfxShading.h"

class Stream;

struct GfxPatch
{
    // The values at one corner: without functions the colour components times 65536, truncated to whole
    // numbers (GfxColorComp values); in a parameterized shading the parameter t in c[0], unscaled. Values
    // beyond the stream's component count are 0.
    struct ColorValue
    {
        double c[gfxColorMaxComps];
    };

    // Control point (i, j): i the row, j the column.
    double x[4][4];
    double y[4][4];
    // color[a][b] belongs to the corner point (3a, 3b).
    ColorValue color[2][2];
};

class GfxPatchMeshShading : public GfxShading
{
public:
    // The most patches one shading holds. A patch costs 1280 bytes here and as little as three bytes of
    // stream data, so a small compressed stream could otherwise ask for gigabytes; at this limit the patches
    // take about 84 MB. Gradient meshes of drawing programs hold some thousand patches at most.
    static constexpr int maxPatches = 1 << 16;

    // Takes over the patch block (from the checked allocation functions) and the functions.
    GfxPatchMeshShading(int typeA, GfxPatch *patchesA, int nPatchesA, GfxShadingFunctions &&funcsA);
    explicit GfxPatchMeshShading(const GfxPatchMeshShading *shading);
    ~GfxPatchMeshShading() override;

    // The mesh of type 6 or 7 that the dictionary and its stream describe; null after a warning when the
    // header is bad, and without one when the first patch claims an edge of a patch before it.
    static std::unique_ptr<GfxPatchMeshShading> parse(GfxResourceLookup *res, int typeA, Dict *dict, Stream *str,
                                                      GfxOutputServices *out, GfxState *state);

    std::unique_ptr<GfxShading> copy() const override;
    bool init(GfxResourceLookup *res, Dict *dict, GfxOutputServices *out, GfxState *state) override;

    int getNPatches() const { return nPatches; }
    const GfxPatch *getPatches() const { return patches.get(); }
    // Patch i, 0 to getNPatches() - 1 (not checked).
    const GfxPatch *getPatch(int i) const { return &patches[i]; }
    int getNFuncs() const { return static_cast<int>(funcs.size()); }
    const Function *getFunc(int i) const { return funcs[i].get(); }
    bool isParameterized() const { return !funcs.empty(); }

    // The colour of a parameterized shading at t; all gfxColorMaxComps components are written. Functions cache
    // their last result, so one shading serves one thread at a time.
    void getParameterizedColor(double t, GfxColor *color) const;

private:
    std::unique_ptr<GfxPatch[], GfxMeshFree> patches;
    int nPatches;
    GfxShadingFunctions funcs;
};

#endif
