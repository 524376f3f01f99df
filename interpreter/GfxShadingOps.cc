/*
 * Paints a named shading through the current clip. opShFill looks the shading up, works on a saved
 * graphics state, clips to the shading's box and lets doShadingFill choose a painter by type. The
 * function, triangle and patch painters first offer the whole shading to the device and subdivide
 * only when it declines. Each then puts one path into the state, and its recursive worker rewrites
 * that path's points, sets the fill colour and calls the device's fill for every piece, so the
 * path's shape must not change during the recursion. The workers draw on one shared budget of
 * pieces and stop once it is spent.
 */
#include "interpreter/Gfx.h"

#include <algorithm>

#include "base/Error.h"
#include "base/SaturatingCast.h"
#include "document/PageAttrs.h"
#include "graphics/Function.h"
#include "graphics/GfxColor.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxGouraudTriangleShading.h"
#include "graphics/GfxPatchMeshShading.h"
#include "graphics/GfxShading.h"
#include "graphics/GfxUnivariateShading.h"
#include "interpreter/GfxResources.h"
#include "interpreter/GfxShadingSubdivision.h"
#include "interpreter/OutputDev.h"

// The sh operator, and the fills of function-based shadings and meshes for devices that do not fill them
// themselves: each is split recursively into pieces of uniform colour, at most maxDepth levels deep, so that
// a piece costs at most 4^6 = 4096 fills whatever the file asks.

namespace {

// Six halvings bring a piece down to 1/64 of the original width and height. The workers charge the
// pieces they split as well as those they fill, so one full tree counts 1 + 4 + 16 + ... + 4096 =
// 5461 against the budget.
constexpr int maxFunctionDepth = 6;
constexpr int maxGouraudDepth = 6;
constexpr int maxPatchDepth = 6;

// In 16.16 colour units: 1/256 of the full range for function shadings, 3/256 for meshes.
constexpr long long functionColorDelta = 256;
constexpr long long gouraudColorDelta = 768;
// A double, unlike the two limits above, because patch corner values stay doubles until a piece is
// filled.
constexpr double patchColorDelta = 768.0;

// A parameterised mesh is uniform once its parameters differ by less than this share of the domain.
constexpr double parameterDeltaShare = 0.005;

// The width of the first function's input range, which scales the parameter threshold: a domain
// from 0 to 2 gives 0.005 × 2 = 0.01. Without a function the width and the threshold are 0. The
// triangle test, a strict less-than, then never holds and triangles split down to the depth limit,
// while the patch test still accepts equal corners.
double firstFunctionDomainWidth(const Function *func)
{
    return func ? func->getDomainMax(0) - func->getDomainMin(0) : 0;
}

// The first patch-mesh level: large meshes are split fewer times per patch.
int patchStartDepth(int nPatches)
{
    // A deeper start leaves fewer halvings before maxPatchDepth. With 200 patches each starts at
    // level 3 and yields at most 4^3 = 64 fills; with 16 patches each starts at 0 and may yield
    // 4096. The bounds are exclusive, so exactly 128 patches still start at level 2.
    if (nPatches > 128) {
        return 3;
    }
    if (nPatches > 64) {
        return 2;
    }
    if (nPatches > 16) {
        return 1;
    }
    return 0;
}

} // namespace

//------------------------------------------------------------------------
// sh and the dispatch by type
//------------------------------------------------------------------------

void Gfx::opShFill(Object args[], int /*numArgs*/)
{
    // Content hidden by optional-content state paints nothing, so the shading is not even looked
    // up or parsed.
    if (!ocState) {
        return;
    }
    std::unique_ptr<GfxShading> shading = res->lookupShading(args[0].getNameString(), out, state);
    if (!shading) {
        return;
    }
    // The clip and the fill colour space set below belong to this one fill. Restoring to the
    // remembered state, on the last line, takes both back.
    GfxState *savedState = saveStateStack();
    clipToShadingBBox(shading.get());
    // The space must be in place before any piece sets a fill colour, because the colour
    // components are read in it. The state gets a copy, as the shading keeps its own.
    state->setFillColorSpace(shading->getColorSpace()->copy());
    out->updateFillColorSpace(state);
    doShadingFill(shading.get());
    restoreStateStack(savedState);
}

// Intersects the clip with the shading's bounding box, if it has one. The state's path serves as
// scratch space, so a path under construction is lost.
void Gfx::clipToShadingBBox(const GfxShading *shading)
{
    if (!shading->getHasBBox()) {
        return;
    }
    double x1, y1, x2, y2;
    shading->getBBox(&x1, &y1, &x2, &y2);
    state->clearPath();
    state->moveTo(x1, y1);
    state->lineTo(x2, y1);
    state->lineTo(x2, y2);
    state->lineTo(x1, y2);
    state->closePath();
    state->clip();
    // The device clips by the path still held in the state, so the path is cleared only after this
    // call.
    out->clip(state);
    state->clearPath();
}

// Sends the shading to the painter for its type; a type without a case paints nothing. The casts
// rely on getType() naming the object's real class.
void Gfx::doShadingFill(GfxShading *shading)
{
    // The shading's functions run once per sample or piece: one that fails reports it once for the fill.
    const FunctionReportScope reportOnce;
    // Subdivided shadings are abutting pieces; anti-aliased edges would show the seams between them.
    const bool vaa = out->getVectorAntialias();
    if (vaa) {
        out->setVectorAntialias(false);
    }
    switch (shading->getType()) {
    case functionShading:
        doFunctionShFill(static_cast<GfxFunctionShading *>(shading));
        break;
    case axialShading:
        doAxialShFill(static_cast<GfxAxialShading *>(shading));
        break;
    case radialShading:
        doRadialShFill(static_cast<GfxRadialShading *>(shading));
        break;
    case freeFormTriangleShading:
    case latticeFormTriangleShading:
        doGouraudTriangleShFill(static_cast<GfxGouraudTriangleShading *>(shading));
        break;
    case coonsPatchMeshShading:
    case tensorPatchMeshShading:
        doPatchMeshShFill(static_cast<GfxPatchMeshShading *>(shading));
        break;
    default:
        break;
    }
    // Turned back on only if it was on at entry, so a device running without anti-aliasing is left
    // that way.
    if (vaa) {
        out->setVectorAntialias(true);
    }
}

// Counts pieces against a limit held in the budget and returns false once it is passed. Each
// worker calls it on entry and returns at once on false, so the recursion unwinds without further
// fills.
bool Gfx::chargeShadingPieces(long long pieces)
{
    return chargeBudget(&budget->shadingPieces, budget->maxShadingPieces,
                        "Page content fills more than {0:lld} shading pieces; the rest is not drawn", pieces);
}

//------------------------------------------------------------------------
// Function-based shadings
//------------------------------------------------------------------------

void Gfx::doFunctionShFill(GfxFunctionShading *shading)
{
    // The device may announce support for the type and still return false for this particular
    // shading; the subdivision below then does the work.
    if (out->handlesShadedFill(functionShading) && out->functionShadedFill(state, shading)) {
        return;
    }
    const double x0 = shading->getX0();
    const double y0 = shading->getY0();
    const double x1 = shading->getX1();
    const double y1 = shading->getY1();
    GfxColor colors[4];
    // Corner colours go by low x first and low y before high y: index 1 is (x0, y1) and index 2 is
    // (x1, y0). The worker's quarters depend on this order.
    shading->getColor(x0, y0, &colors[0]);
    shading->getColor(x0, y1, &colors[1]);
    shading->getColor(x1, y0, &colors[2]);
    shading->getColor(x1, y1, &colors[3]);
    // Every rectangle rewrites the points of one quadrilateral.
    gfxPreparePiecePath(state, {4});
    doFunctionShFill1(shading, x0, y0, x1, y1, colors, 0);
    state->clearPath();
}

// Fills the rectangle in one colour or splits it into four at its centre. Coordinates stay in the
// function's domain throughout; the shading's matrix is applied only when a piece is drawn.
void Gfx::doFunctionShFill1(GfxFunctionShading *shading, double x0, double y0, double x1, double y1, GfxColor *colors,
                            int depth)
{
    if (!chargeShadingPieces(1)) {
        return;
    }
    const int nComps = shading->getColorSpace()->getComponentCount();
    // The comparisons pair the indices in a ring, 0-1, 1-2, 2-3 and 3-0, which covers the two
    // edges at constant x and both diagonals. Corners that agree this way can therefore hide a
    // difference between neighbours of up to twice the limit, 512.
    const bool uniform = gfxColorsWithin(colors[0], colors[1], nComps, functionColorDelta) &&
                         gfxColorsWithin(colors[1], colors[2], nComps, functionColorDelta) &&
                         gfxColorsWithin(colors[2], colors[3], nComps, functionColorDelta) &&
                         gfxColorsWithin(colors[3], colors[0], nComps, functionColorDelta);
    const double xM = 0.5 * (x0 + x1);
    const double yM = 0.5 * (y0 + y1);

    // A rectangle is always split once: its four corners alone may agree over a colour that varies inside.
    if (depth == maxFunctionDepth || (uniform && depth > 0)) {
        // The colour is sampled at the centre instead of being taken from a corner, which keeps
        // the error even on both sides of the piece.
        GfxColor fillColor;
        shading->getColor(xM, yM, &fillColor);
        state->setFillColor(&fillColor);
        out->updateFillColor(state);
        const std::array<double, 6> &m = shading->getMatrix();
        GfxPieceOutline outline(state, true);
        outline.begin();
        const double corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (const auto &p : corners) {
            // Maps a domain point by the matrix [a b c d e f] as x' = a·x + c·y + e and y' = b·x +
            // d·y + f. With the matrix 100 0 0 50 10 20, the point (0.5, 0.5) lands on (60, 45).
            outline.point(m[0] * p[0] + m[2] * p[1] + m[4], m[1] * p[0] + m[3] * p[1] + m[5]);
        }
        outline.close();
        out->fill(state);
        return;
    }

    // Corners in the order (low x, low y), (low x, high y), (high x, low y), (high x, high y).
    GfxColor c0M, c1M, cM0, cM1, cMM;
    // Only the edge midpoints and the centre are new samples. The four outer corners come from the
    // caller, so one split costs five function evaluations instead of sixteen.
    shading->getColor(x0, yM, &c0M);
    shading->getColor(x1, yM, &c1M);
    shading->getColor(xM, y0, &cM0);
    shading->getColor(xM, y1, &cM1);
    shading->getColor(xM, yM, &cMM);
    GfxColor quarter[4];
    // Each quarter lists its corners in the order given above. This one spans x0..xM and y0..yM,
    // so its (low x, high y) corner is c0M and its (high x, low y) corner is cM0. Swapping two
    // entries would make the uniformity test compare the wrong samples.
    quarter[0] = colors[0], quarter[1] = c0M, quarter[2] = cM0, quarter[3] = cMM;
    doFunctionShFill1(shading, x0, y0, xM, yM, quarter, depth + 1);
    quarter[0] = c0M, quarter[1] = colors[1], quarter[2] = cMM, quarter[3] = cM1;
    doFunctionShFill1(shading, x0, yM, xM, y1, quarter, depth + 1);
    quarter[0] = cM0, quarter[1] = cMM, quarter[2] = colors[2], quarter[3] = c1M;
    doFunctionShFill1(shading, xM, y0, x1, yM, quarter, depth + 1);
    quarter[0] = cMM, quarter[1] = cM1, quarter[2] = c1M, quarter[3] = colors[3];
    doFunctionShFill1(shading, xM, yM, x1, y1, quarter, depth + 1);
}

//------------------------------------------------------------------------
// Triangle meshes
//------------------------------------------------------------------------

void Gfx::doGouraudTriangleShFill(GfxGouraudTriangleShading *shading)
{
    // As with function shadings, the device may decline a mesh of a type it handles, and the
    // triangles are then split here.
    if (out->handlesShadedFill(shading->getType()) && out->gouraudTriangleShadedFill(state, shading)) {
        return;
    }
    // Every triangle rewrites the four points (the closing one included) of this placeholder.
    state->clearPath();
    state->moveTo(0, 0);
    state->lineTo(1, 0);
    state->lineTo(0, 1);
    state->closePath();
    // The iterator walks the path built just above, so it has to be made after the path is
    // complete. Replacing the state's path during the loops would leave it on points that are no
    // longer filled.
    GfxState::ReusablePathIterator path(state->getPath());

    PDFRectangle bbox;
    // Fetched once for the mesh: the fills below do not alter the clip, so one box serves every
    // triangle for skipping pieces that cannot show.
    state->getUserClipBBox(&bbox.x1, &bbox.y1, &bbox.x2, &bbox.y2);

    const int nTriangles = shading->getNTriangles();
    double x0, y0, x1, y1, x2, y2;
    // A parameterised mesh carries one value t per vertex and runs it through the functions for
    // each piece. Interpolating t instead of the finished colours keeps colour changes that lie
    // between two vertices.
    if (shading->isParameterized()) {
        const double threshold = parameterDeltaShare * firstFunctionDomainWidth(shading->getFunc(0));
        for (int i = 0; i < nTriangles; ++i) {
            double t0 = 0, t1 = 0, t2 = 0;
            x0 = y0 = x1 = y1 = x2 = y2 = 0;
            shading->getTriangle(i, &x0, &y0, &t0, &x1, &y1, &t1, &x2, &y2, &t2);
            gouraudFillTriangle(x0, y0, t0, x1, y1, t1, x2, y2, t2, threshold, 0, shading, &path, bbox);
        }
    } else {
        const int nComps = shading->getColorSpace()->getComponentCount();
        GfxColor color0, color1, color2;
        for (int i = 0; i < nTriangles; ++i) {
            shading->getTriangle(i, &x0, &y0, &color0, &x1, &y1, &color1, &x2, &y2, &color2);
            gouraudFillTriangle(x0, y0, &color0, x1, y1, &color1, x2, y2, &color2, nComps, 0, &path, bbox);
        }
    }
    state->clearPath();
}

namespace {

// Compares bounding boxes only. A triangle that passes a corner of the clip box diagonally may
// count as inside, which costs a fill but loses nothing, and one that merely touches the box is
// kept.
bool triangleOutside(double x0, double y0, double x1, double y1, double x2, double y2, const PDFRectangle &bbox)
{
    return std::max({x0, x1, x2}) < bbox.x1 || std::min({x0, x1, x2}) > bbox.x2 || std::max({y0, y1, y2}) < bbox.y1 ||
           std::min({y0, y1, y2}) > bbox.y2;
}

} // namespace

void Gfx::gouraudFillTriangle(double x0, double y0, GfxColor *color0, double x1, double y1, GfxColor *color1, double x2,
                              double y2, GfxColor *color2, int nComps, int depth, GfxState::ReusablePathIterator *path,
                              const PDFRectangle &bbox)
{
    // The charge comes first, so triangles outside the clip count as well and a huge mesh lying
    // off the page still runs into the limit.
    if (!chargeShadingPieces(1) || triangleOutside(x0, y0, x1, y1, x2, y2, bbox)) {
        return;
    }
    // Vertices 0 and 2 are compared only through vertex 1, so they may differ by up to 2 × 768 =
    // 1536 in a piece that passes. Unlike function rectangles, a triangle may pass at depth 0: its
    // colours are interpolated from the vertices, with nothing hidden inside.
    const bool uniform = gfxColorsWithin(*color0, *color1, nComps, gouraudColorDelta) &&
                         gfxColorsWithin(*color1, *color2, nComps, gouraudColorDelta);
    if (depth == maxGouraudDepth || uniform) {
        state->setFillColor(color0);
        out->updateFillColor(state);
        fillGouraudPiece(x0, y0, x1, y1, x2, y2, path);
        return;
    }
    // The edge midpoints cut the triangle into three corner triangles and a middle one. The halves
    // of an edge are shared exactly by the pieces on both sides, so no gaps open between them.
    const double x01 = 0.5 * (x0 + x1), y01 = 0.5 * (y0 + y1);
    const double x12 = 0.5 * (x1 + x2), y12 = 0.5 * (y1 + y2);
    const double x20 = 0.5 * (x2 + x0), y20 = 0.5 * (y2 + y0);
    GfxColor color01 = gfxColorMean(*color0, *color1);
    GfxColor color12 = gfxColorMean(*color1, *color2);
    GfxColor color20 = gfxColorMean(*color2, *color0);
    ++depth;
    gouraudFillTriangle(x0, y0, color0, x01, y01, &color01, x20, y20, &color20, nComps, depth, path, bbox);
    gouraudFillTriangle(x01, y01, &color01, x1, y1, color1, x12, y12, &color12, nComps, depth, path, bbox);
    gouraudFillTriangle(x01, y01, &color01, x12, y12, &color12, x20, y20, &color20, nComps, depth, path, bbox);
    gouraudFillTriangle(x20, y20, &color20, x12, y12, &color12, x2, y2, color2, nComps, depth, path, bbox);
}

// The same subdivision for meshes with a parameter per vertex. Only t is interpolated; the colour
// functions run once, at the mean t, for each piece that is filled.
void Gfx::gouraudFillTriangle(double x0, double y0, double t0, double x1, double y1, double t1, double x2, double y2,
                              double t2, double refineColorThreshold, int depth, GfxGouraudTriangleShading *shading,
                              GfxState::ReusablePathIterator *path, const PDFRectangle &bbox)
{
    if (!chargeShadingPieces(1) || triangleOutside(x0, y0, x1, y1, x2, y2, bbox)) {
        return;
    }
    const double tM = (t0 + t1 + t2) / 3;
    // Each vertex is compared with the mean, so two vertices may lie almost two thresholds apart.
    // With a threshold of 0.005, the values 0, 0.004 and 0.008 have the mean 0.004 and pass,
    // although the outer two differ by 0.008.
    const bool uniform = std::fabs(t0 - tM) < refineColorThreshold && std::fabs(t1 - tM) < refineColorThreshold &&
                         std::fabs(t2 - tM) < refineColorThreshold;
    if (depth == maxGouraudDepth || uniform) {
        GfxColor color;
        shading->getParameterizedColor(tM, &color);
        state->setFillColor(&color);
        out->updateFillColor(state);
        fillGouraudPiece(x0, y0, x1, y1, x2, y2, path);
        return;
    }
    const double x01 = 0.5 * (x0 + x1), y01 = 0.5 * (y0 + y1), t01 = 0.5 * (t0 + t1);
    const double x12 = 0.5 * (x1 + x2), y12 = 0.5 * (y1 + y2), t12 = 0.5 * (t1 + t2);
    const double x20 = 0.5 * (x2 + x0), y20 = 0.5 * (y2 + y0), t20 = 0.5 * (t2 + t0);
    const double threshold = refineColorThreshold;
    ++depth;
    gouraudFillTriangle(x0, y0, t0, x01, y01, t01, x20, y20, t20, threshold, depth, shading, path, bbox);
    gouraudFillTriangle(x01, y01, t01, x1, y1, t1, x12, y12, t12, threshold, depth, shading, path, bbox);
    gouraudFillTriangle(x01, y01, t01, x12, y12, t12, x20, y20, t20, threshold, depth, shading, path, bbox);
    gouraudFillTriangle(x20, y20, t20, x12, y12, t12, x2, y2, t2, threshold, depth, shading, path, bbox);
}

// Writes the triangle into the shared four-point path, repeating the first vertex as the closing
// point, and fills it with the colour the caller has set. A path of another length is reported,
// but the fill still goes ahead.
void Gfx::fillGouraudPiece(double x0, double y0, double x1, double y1, double x2, double y2,
                           GfxState::ReusablePathIterator *path)
{
    const double points[4][2] = {{x0, y0}, {x1, y1}, {x2, y2}, {x0, y0}};
    path->reset();
    for (const auto &p : points) {
        if (path->isEnd()) {
            error(errSyntaxError, -1, "Path should not be at end");
        }
        path->setCoord(p[0], p[1]);
        path->next();
    }
    if (!path->isEnd()) {
        error(errSyntaxError, -1, "Path should be at end");
    }
    out->fill(state);
}

//------------------------------------------------------------------------
// Patch meshes
//------------------------------------------------------------------------

namespace {

// A closed subpath of four curves whose last point is its first, as a patch outline is: closing it adds no
// point, so the thirteen points of every patch rewrite it whole.
void preparePatchPath(GfxState *state)
{
    state->clearPath();
    state->moveTo(0, 0);
    for (int k = 0; k < 3; ++k) {
        state->curveTo(1, k, 2, k, 3, k + 1);
    }
    state->curveTo(1, 5, 2, 5, 0, 0);
    state->closePath();
}

// The halves at 1/2 of the cubic through four values with stride `step` in `in`: seven values with stride
// `step` in `out`, the left half in 0..3 and the right in 3..6.
void splitCubic(const double *in, int inStep, double *outv, int outStep)
{
    // De Casteljau's construction: three rounds of averaging neighbours. The values 0, 0, 8, 8
    // give 0, 4, 8, then 2, 6, then 4, so the output is 0, 0, 2, 4, 6, 8, 8. Entry 3 ends the left
    // half and starts the right one.
    const double p0 = in[0], p1 = in[inStep], p2 = in[2 * inStep], p3 = in[3 * inStep];
    const double p01 = 0.5 * (p0 + p1), p12 = 0.5 * (p1 + p2), p23 = 0.5 * (p2 + p3);
    const double p012 = 0.5 * (p01 + p12), p123 = 0.5 * (p12 + p23);
    const double mid = 0.5 * (p012 + p123);
    const double v[7] = {p0, p01, p012, mid, p123, p23, p3};
    for (int k = 0; k < 7; ++k) {
        outv[k * outStep] = v[k];
    }
}

// The 7 × 7 control grid of one coordinate after halving every row and then every column.
void splitGrid(const double in[4][4], double grid[7][7])
{
    // Halving the rows turns 4 × 4 points into 4 × 7, and halving the columns of that gives 7 × 7.
    // The stride of 7 steps down a column of either array.
    double rows[4][7];
    for (int i = 0; i < 4; ++i) {
        splitCubic(&in[i][0], 1, &rows[i][0], 1);
    }
    for (int j = 0; j < 7; ++j) {
        splitCubic(&rows[0][j], 7, &grid[0][j], 7);
    }
}

// The four quarters of a patch, quarter (a, b) covering the rows 3a..3a+3 and columns 3b..3b+3 of the split
// grid, with their corner values interpolated linearly in doubles.
void splitPatch(const GfxPatch &patch, int nValues, GfxPatch quarters[2][2])
{
    // The interior control points take part in the split although fillPatch never draws them: they
    // decide where the new inner edges run.
    double gx[7][7], gy[7][7];
    splitGrid(patch.x, gx);
    splitGrid(patch.y, gy);
    // Corner values on a 3 × 3 grid: the patch corners, the edge midpoints and the centre.
    GfxPatch::ColorValue c[3][3] = {};
    for (int v = 0; v < nValues; ++v) {
        const double c00 = patch.color[0][0].c[v], c01 = patch.color[0][1].c[v];
        const double c10 = patch.color[1][0].c[v], c11 = patch.color[1][1].c[v];
        c[0][0].c[v] = c00;
        c[0][2].c[v] = c01;
        c[2][0].c[v] = c10;
        c[2][2].c[v] = c11;
        // Colours are bilinear over the patch, so averages of the corners are exact at the edge
        // midpoints and the centre. Values from nValues on stay zero.
        c[0][1].c[v] = 0.5 * (c00 + c01);
        c[2][1].c[v] = 0.5 * (c10 + c11);
        c[1][0].c[v] = 0.5 * (c00 + c10);
        c[1][2].c[v] = 0.5 * (c01 + c11);
        c[1][1].c[v] = 0.5 * (c[1][0].c[v] + c[1][2].c[v]);
    }
    for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) {
            GfxPatch &q = quarters[a][b];
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j) {
                    // Row 3 and column 3 of the grid belong to the quarters on both sides, so
                    // neighbours share identical boundary points.
                    q.x[i][j] = gx[3 * a + i][3 * b + j];
                    q.y[i][j] = gy[3 * a + i][3 * b + j];
                }
            }
            for (int i = 0; i < 2; ++i) {
                for (int j = 0; j < 2; ++j) {
                    q.color[i][j] = c[a + i][b + j];
                }
            }
        }
    }
}

// Compares the corners along the four edges. Diagonal corners are not compared directly and may
// differ by up to twice the threshold.
bool patchUniform(const GfxPatch &patch, int nValues, double threshold)
{
    const GfxPatch::ColorValue &c00 = patch.color[0][0], &c01 = patch.color[0][1];
    const GfxPatch::ColorValue &c10 = patch.color[1][0], &c11 = patch.color[1][1];
    for (int i = 0; i < nValues; ++i) {
        if (std::fabs(c00.c[i] - c01.c[i]) > threshold || std::fabs(c01.c[i] - c11.c[i]) > threshold ||
            std::fabs(c11.c[i] - c10.c[i]) > threshold || std::fabs(c10.c[i] - c00.c[i]) > threshold) {
            return false;
        }
    }
    return true;
}

} // namespace

void Gfx::doPatchMeshShFill(GfxPatchMeshShading *shading)
{
    if (out->handlesShadedFill(shading->getType()) && out->patchMeshShadedFill(state, shading)) {
        return;
    }
    const int nPatches = shading->getNPatches();
    const int startDepth = patchStartDepth(nPatches);
    const int colorComps = shading->getColorSpace()->getComponentCount();
    double threshold = patchColorDelta;
    int patchColorComps = colorComps;
    // For a parameterised mesh the corners hold a single parameter in component 0, so one value is
    // split and compared, against a share of the function's domain instead of a colour difference.
    if (shading->isParameterized()) {
        threshold = parameterDeltaShare * firstFunctionDomainWidth(shading->getFunc(0));
        patchColorComps = 1;
    }
    preparePatchPath(state);
    for (int i = 0; i < nPatches; ++i) {
        fillPatch(shading->getPatch(i), colorComps, patchColorComps, threshold, startDepth, shading);
    }
    state->clearPath();
}

// Splits the patch until its corners agree or the depth limit is reached, then fills its outline
// in one colour. The quarters live on the stack of each level and are passed down by pointer,
// valid for the recursive call only.
void Gfx::fillPatch(const GfxPatch *patch, int colorComps, int patchColorComps, double refineColorThreshold, int depth,
                    const GfxPatchMeshShading *shading)
{
    if (!chargeShadingPieces(1)) {
        return;
    }
    if (depth < maxPatchDepth && !patchUniform(*patch, patchColorComps, refineColorThreshold)) {
        GfxPatch quarters[2][2];
        splitPatch(*patch, patchColorComps, quarters);
        for (const auto &row : quarters) {
            for (const GfxPatch &q : row) {
                fillPatch(&q, colorComps, patchColorComps, refineColorThreshold, depth + 1, shading);
            }
        }
        return;
    }

    // The colour comes from corner (0, 0), not from an average. For a parameterised mesh that
    // corner's parameter goes through the functions; otherwise its doubles are converted here,
    // held to the component type's range by the saturating cast.
    GfxColor color = {};
    if (shading->isParameterized()) {
        shading->getParameterizedColor(patch->color[0][0].c[0], &color);
    } else {
        for (int i = 0; i < colorComps; ++i) {
            color.c[i] = saturatingCast<GfxColorComp>(patch->color[0][0].c[i]);
        }
    }
    state->setFillColor(&color);
    out->updateFillColor(state);

    // The outline: the top row, the right column, the bottom row backwards and the left column upwards.
    static constexpr int outline[13][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3},
                                           {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}, {0, 0}};
    // A fresh iterator starts at the path's first point, so each patch overwrites the same
    // thirteen points. The path must be the one preparePatchPath made: a start point and four
    // curves of three points each.
    GfxState::ReusablePathIterator it(state->getPath());
    for (const auto &p : outline) {
        it.setCoord(patch->x[p[0]][p[1]], patch->y[p[0]][p[1]]);
        it.next();
    }
    out->fill(state);
}
