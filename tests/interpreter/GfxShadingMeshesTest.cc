#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "base/GooString.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "graphics/GfxShading.h"
#include "interpreter/Gfx.h"
#include "objects/Dict.h"
#include "fonts/GlobalParams.h"
#include "graphics/GfxGouraudTriangleShading.h"
#include "graphics/GfxPatchMeshShading.h"
#include "tests/interpreter/GfxShadingTestSupport.h"

// The meshes of real documents, subdivided by the interpreter on a device that fills nothing itself: the
// triangle mesh that a plotting program wrote into the Octave manual and the tensor-product patches of the
// Asymptote manual stay within the depth limits, 4^6 pieces per triangle and 4^(6 - starting depth) per
// patch.

namespace {

// Counts the pieces of every mesh the page draws.
class MeshCounter : public shadingtest::FillRecorder
{
public:
    MeshCounter() { shadedFills = true; }

    long long triangles = 0;
    long long patches = 0;
    long long pieceBudget = 0;
    long long pieces = 0;

    bool gouraudTriangleShadedFill(GfxState *, GfxGouraudTriangleShading *shading) override
    {
        triangles += shading->getNTriangles();
        pieceBudget += 4096LL * shading->getNTriangles();
        inMesh = true;
        return false;
    }
    bool patchMeshShadedFill(GfxState *, GfxPatchMeshShading *shading) override
    {
        const int n = shading->getNPatches();
        const int startDepth = n > 128 ? 3 : n > 64 ? 2 : n > 16 ? 1 : 0;
        patches += n;
        pieceBudget += (1LL << (2 * (6 - startDepth))) * n;
        inMesh = true;
        return false;
    }
    void fill(GfxState *) override { pieces += inMesh ? 1 : 0; }
    void restoreState(GfxState *) override { inMesh = false; }

private:
    bool inMesh = false;
};

// The first form XObject, at most `depth` levels below `resources`, whose own resources have shadings. The
// manuals draw their meshes in nested forms; the form is run directly, over its BBox.
Object findShadingForm(Dict *resources, int depth)
{
    if (!resources || depth < 0) {
        return Object();
    }
    Object xObjects = resources->lookup("XObject");
    if (!xObjects.isDictObject()) {
        return Object();
    }
    Dict *dict = xObjects.getDictPtr();
    for (int i = 0; i < dict->getLength(); ++i) {
        Object form = dict->getVal(i);
        if (!form.isStream()) {
            continue;
        }
        Object formResources = form.streamGetDict()->lookup("Resources");
        Dict *formDict = formResources.isDictObject() ? formResources.getDictPtr() : nullptr;
        if (formDict && formDict->lookup("Shading").isDictObject()) {
            return form;
        }
        Object inner = findShadingForm(formDict, depth - 1);
        if (!inner.isNone() && !inner.isNullObject()) {
            return inner;
        }
    }
    return Object();
}

struct MeshPage
{
    const char *path;
    int page;
    bool patchMesh;
};

TEST(GfxShadingMeshes, RealMeshesSubdivideWithinTheLimits)
{
    GlobalParamsIniter params(nullptr);
    for (const MeshPage &m : {MeshPage{"/usr/share/doc/octave/octave.pdf", 426, false},
                              MeshPage{"/usr/share/doc/asymptote/asymptote.pdf", 157, true}}) {
        if (!std::filesystem::exists(m.path)) {
            GTEST_SKIP() << m.path << " is not installed";
        }
        PDFDoc doc(std::make_unique<GooString>(m.path));
        ASSERT_TRUE(doc.isOk()) << m.path;
        Object form = findShadingForm(doc.getCatalog()->getPage(m.page)->getResourceDict(), 4);
        ASSERT_TRUE(form.isStream()) << m.path;
        Dict *formDict = form.streamGetDict();
        Object formResources = formDict->lookup("Resources");
        double b[4] = {0, 0, 0, 0};
        ASSERT_TRUE(gfxReadNumberArray(formDict->lookup("BBox"), 4, b)) << m.path;
        const PDFRectangle box(b[0], b[1], b[2], b[3]);
        MeshCounter dev;
        Gfx gfx(&doc, &dev, formResources.getDictPtr(), &box, nullptr);
        gfx.display(&form);
        const long long meshes = m.patchMesh ? dev.patches : dev.triangles;
        EXPECT_GT(meshes, 0) << m.path;
        EXPECT_GE(dev.pieces, meshes) << m.path;
        EXPECT_LE(dev.pieces, dev.pieceBudget) << m.path;
        std::printf("%s page %d: %lld triangles, %lld patches, %lld pieces filled (limit %lld)\n", m.path, m.page,
                    dev.triangles, dev.patches, dev.pieces, dev.pieceBudget);
    }
}

} // namespace
