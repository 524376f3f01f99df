// The raster device's smooth shadings: function-based, axial and radial shadings filled per pixel by the
// rasteriser, and Gouraud-shaded triangle meshes scanned by it.
#include <algorithm>
#include <cmath>
#include <limits>

#include "graphics/GfxGouraudTriangleShading.h"
#include "graphics/GfxPath.h"
#include "graphics/GfxShading.h"
#include "graphics/GfxState.h"
#include "graphics/GfxUnivariateShading.h"
#include "graphics/Matrix.h"
#include "raster/Dadazu.h"
#include "raster/DadazuOutputDev.h"
#include "raster/DadazuPath.h"
#include "raster/DadazuShadingPattern.h"

namespace {

struct UserBox
{
    double xMin, yMin, xMax, yMax;
};

// The user-space box a shading is filled over: its own BBox, or else the device clip box, widened to whole
// pixels, mapped back through the CTM.
UserBox fillArea(GfxState *state, const GfxShading &shading)
{
    UserBox box;
    if (shading.getHasBBox()) {
        shading.getBBox(&box.xMin, &box.yMin, &box.xMax, &box.yMax);
        return box;
    }
    double x0, y0, x1, y1;
    state->getClipBBox(&x0, &y0, &x1, &y1);
    x0 = std::floor(x0);
    y0 = std::floor(y0);
    x1 = std::ceil(x1);
    y1 = std::ceil(y1);
    Matrix ctm, ictm;
    state->getCTM(&ctm);
    ctm.invertTo(&ictm);
    box = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
           -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    const double corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    for (const auto &corner : corners) {
        double x, y;
        ictm.transform(corner[0], corner[1], &x, &y);
        box.xMin = std::min(box.xMin, x);
        box.yMin = std::min(box.yMin, y);
        box.xMax = std::max(box.xMax, x);
        box.yMax = std::max(box.yMax, y);
    }
    return box;
}

} // namespace

bool DadazuOutputDev::fillShading(GfxState *state, GfxShading *shading, DadazuPattern &pattern)
{
    const bool vaa = dadazu->getVectorAntialias();
    dadazu->setVectorAntialias(dadazu->getAABuf() != nullptr);

    const UserBox box = fillArea(state, *shading);
    state->clearPath();
    state->moveTo(box.xMin, box.yMin);
    state->lineTo(box.xMax, box.yMin);
    state->lineTo(box.xMax, box.yMax);
    state->lineTo(box.xMin, box.yMax);
    state->closePath();
    const std::unique_ptr<DadazuPath> path = convertPath(state->getPath(), true);

    GfxColorSpace *colorSpace = shading->getColorSpace();
    mapSeparations(colorSpace);
    setOverprintMask(colorSpace, state->getFillOverprint(), state->getOverprintMode(), nullptr);
    const DadazuResult result =
        dadazu->shadedFill(*path, shading->getHasBBox(), pattern, state->getStrokePattern() != nullptr);

    state->clearPath();
    dadazu->setVectorAntialias(vaa);
    return result == dadazuOk;
}

bool DadazuOutputDev::functionShadedFill(GfxState *state, GfxFunctionShading *shading)
{
    DadazuFunctionPattern pattern(colorMode, state, shading);
    return fillShading(state, shading, pattern);
}

bool DadazuOutputDev::axialShadedFill(GfxState *state, GfxAxialShading *shading, double /*tMin*/, double /*tMax*/)
{
    DadazuAxialPattern pattern(colorMode, state, shading);
    return univariateShadedFill(state, &pattern);
}

bool DadazuOutputDev::radialShadedFill(GfxState *state, GfxRadialShading *shading, double /*sMin*/, double /*sMax*/)
{
    DadazuRadialPattern pattern(colorMode, state, shading);
    return univariateShadedFill(state, &pattern);
}

// The shading's colour cache is built for what the clip lets through, so that a gradient costs a lookup per
// pixel rather than a function evaluation.
bool DadazuOutputDev::univariateShadedFill(GfxState *state, DadazuUnivariatePattern *pattern)
{
    GfxUnivariateShading *shading = pattern->getShading();
    double xMin, yMin, xMax, yMax;
    state->getUserClipBBox(&xMin, &yMin, &xMax, &yMax);
    Matrix ctm;
    state->getCTM(&ctm);
    shading->setupCache(&ctm, xMin, yMin, xMax, yMax);
    return fillShading(state, shading, *pattern);
}

bool DadazuOutputDev::gouraudTriangleShadedFill(GfxState * /*state*/, GfxGouraudTriangleShading *shading)
{
    DadazuGouraudPattern pattern(shading, DadazuGouraudPattern::translatesDirectly(colorMode, *shading));
    const bool vaa = dadazu->getVectorAntialias();
    dadazu->setVectorAntialias(colorMode != dadazuModeMono1);
    const bool done = dadazu->gouraudTriangleShadedFill(&pattern);
    dadazu->setVectorAntialias(vaa);
    return done;
}
