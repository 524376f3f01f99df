#include "graphics/GfxPatchMeshShading.h"

#include <cstring>

#include "base/Error.h"
#include "graphics/Function.h"
#include "objects/Dict.h"
#include "objects/Object.h"

namespace {

using PatchArray = GfxMeshArray<GfxPatch>;

// The boundary points (row, column) in the order a patch of its own gives them, around the patch from the
// corner (0, 0). A patch that shares an edge gives them from the fifth on, and the edge it shares is four
// consecutive ones of the patch before it.
constexpr int boundaryPoints[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                                       {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
// The interior points of a tensor-product patch, after the boundary.
constexpr int interiorPoints[4][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};
// The corner colours [a][b] in stream order, the same way round; a patch that shares an edge gives the last
// two.
constexpr int cornerColors[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

// How the patches of one stream are read.
struct PatchFormat
{
    const GfxMeshHeader &header;
    bool tensor;
    // Without functions the values are colour components, kept as GfxColorComp values.
    bool componentValues;
};

bool readPoint(const PatchFormat &format, const int (&point)[2], GfxMeshBitReader *reader, GfxPatch *patch)
{
    return format.header.readPoint(reader, &patch->x[point[0]][point[1]], &patch->y[point[0]][point[1]]);
}

// The points and colours of one patch, from the boundary point `firstPoint` and the corner `firstColor` on.
bool readPatchData(const PatchFormat &format, int firstPoint, int firstColor, GfxMeshBitReader *reader, GfxPatch *patch)
{
    for (int k = firstPoint; k < 12; ++k) {
        if (!readPoint(format, boundaryPoints[k], reader, patch)) {
            return false;
        }
    }
    for (int k = 0; format.tensor && k < 4; ++k) {
        if (!readPoint(format, interiorPoints[k], reader, patch)) {
            return false;
        }
    }
    for (int k = firstColor; k < 4; ++k) {
        GfxPatch::ColorValue &value = patch->color[cornerColors[k][0]][cornerColors[k][1]];
        if (!format.header.readColor(reader, value.c)) {
            return false;
        }
        for (int i = 0; format.componentValues && i < format.header.nComps; ++i) {
            value.c[i] = doubleToComp(value.c[i]);
        }
    }
    return true;
}

// Row 0 and its two corner colours from the edge of `prev` that flag 1, 2 or 3 names.
void shareEdge(const GfxPatch &prev, unsigned int flag, GfxPatch *patch)
{
    for (int j = 0; j < 4; ++j) {
        const int *point = boundaryPoints[(3 * flag + j) % 12];
        patch->x[0][j] = prev.x[point[0]][point[1]];
        patch->y[0][j] = prev.y[point[0]][point[1]];
    }
    for (int k = 0; k < 2; ++k) {
        const int *corner = cornerColors[(flag + k) % 4];
        patch->color[0][k] = prev.color[corner[0]][corner[1]];
    }
}

// The interior points that make the Coons patch bounded by p's boundary a tensor-product patch.
void setCoonsInterior(double (&p)[4][4])
{
    p[1][1] =
        (-4 * p[0][0] + 6 * (p[0][1] + p[1][0]) - 2 * (p[0][3] + p[3][0]) + 3 * (p[3][1] + p[1][3]) - p[3][3]) / 9;
    p[1][2] =
        (-4 * p[0][3] + 6 * (p[0][2] + p[1][3]) - 2 * (p[0][0] + p[3][3]) + 3 * (p[3][2] + p[1][0]) - p[3][0]) / 9;
    p[2][1] =
        (-4 * p[3][0] + 6 * (p[3][1] + p[2][0]) - 2 * (p[3][3] + p[0][0]) + 3 * (p[0][1] + p[2][3]) - p[0][3]) / 9;
    p[2][2] =
        (-4 * p[3][3] + 6 * (p[3][2] + p[2][3]) - 2 * (p[3][0] + p[0][3]) + 3 * (p[0][2] + p[2][0]) - p[0][0]) / 9;
}

// The patches of the stream; false when the first patch shares an edge, when there are too many patches (with
// a warning) or when the array cannot grow. The end of the data ends the mesh, dropping an incomplete patch.
bool readPatches(const PatchFormat &format, Stream *str, PatchArray *patches)
{
    GfxMeshBitReader reader(str);
    unsigned int flag;
    while (format.header.readFlag(&reader, &flag)) {
        GfxPatch patch = {};
        const bool shared = flag != 0;
        if (!readPatchData(format, shared ? 4 : 0, shared ? 2 : 0, &reader, &patch)) {
            break;
        }
        reader.skipToByte();
        if (flag > 3) {
            // No edge has that number: the patch is dropped, and the next one may share an edge of the patch
            // before it.
            continue;
        }
        if (shared) {
            if (patches->size() == 0) {
                return false;
            }
            shareEdge(patches->back(), flag, &patch);
        }
        const GfxMeshAddResult result = patches->add(patch);
        if (result == GfxMeshAddResult::overLimit) {
            error(errSyntaxWarning, -1, "GfxPatchMeshShading::parse: more than {0:d} patches",
                  GfxPatchMeshShading::maxPatches);
            return false;
        }
        if (result == GfxMeshAddResult::outOfMemory) {
            return false;
        }
    }
    return true;
}

} // namespace

//------------------------------------------------------------------------
// GfxPatchMeshShading
//------------------------------------------------------------------------

GfxPatchMeshShading::GfxPatchMeshShading(int typeA, GfxPatch *patchesA, int nPatchesA, GfxShadingFunctions &&funcsA)
    : GfxShading(typeA), patches(patchesA), nPatches(nPatchesA), funcs(std::move(funcsA))
{
}

GfxPatchMeshShading::GfxPatchMeshShading(const GfxPatchMeshShading *shading)
    : GfxShading(shading), nPatches(shading->nPatches), funcs(copyFunctions(shading->funcs))
{
    // The size was checked when the source was built: a failure here is exhausted memory, which ends the
    // process like any other failed copy.
    patches.reset(static_cast<GfxPatch *>(checkedAllocCount(nPatches, static_cast<int>(sizeof(GfxPatch)))));
    if (nPatches > 0) {
        std::memcpy(patches.get(), shading->patches.get(), sizeof(GfxPatch) * nPatches);
    }
}

GfxPatchMeshShading::~GfxPatchMeshShading() = default;

std::unique_ptr<GfxPatchMeshShading> GfxPatchMeshShading::parse(GfxResourceLookup *res, int typeA, Dict *dict,
                                                                Stream *str, GfxOutputServices *out, GfxState *state)
{
    GfxMeshHeader header;
    GfxShadingFunctions funcs;
    if (!header.read(typeA, dict) || !parseOptionalFunctions(dict->lookup("Function"), &funcs)) {
        return nullptr;
    }
    const PatchFormat format{header, typeA == tensorPatchMeshShading, funcs.empty()};
    PatchArray patchArray(maxPatches);
    if (!readPatches(format, str, &patchArray)) {
        return nullptr;
    }
    if (!format.tensor) {
        for (int i = 0; i < patchArray.size(); ++i) {
            setCoonsInterior(patchArray[i].x);
            setCoonsInterior(patchArray[i].y);
        }
    }

    const int nPatchesA = patchArray.size();
    auto shading = std::make_unique<GfxPatchMeshShading>(typeA, patchArray.release(), nPatchesA, std::move(funcs));
    if (!shading->init(res, dict, out, state)) {
        return nullptr;
    }
    return shading;
}

std::unique_ptr<GfxShading> GfxPatchMeshShading::copy() const
{
    return std::make_unique<GfxPatchMeshShading>(this);
}

bool GfxPatchMeshShading::init(GfxResourceLookup *res, Dict *dict, GfxOutputServices *out, GfxState *state)
{
    return GfxShading::init(res, dict, out, state) && checkFunctions(funcs, 1, true, "GfxPatchMeshShading");
}

void GfxPatchMeshShading::getParameterizedColor(double t, GfxColor *color) const
{
    getFunctionsColor(funcs, t, color);
}
