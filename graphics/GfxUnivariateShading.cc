#include "graphics/GfxUnivariateShading.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Error.h"
#include "base/SaturatingCast.h"
#include "base/gmem.h"
#include "graphics/Function.h"
#include "graphics/Matrix.h"
#include "objects/Dict.h"
#include "objects/Object.h"

namespace {

// NaN, which coordinates near the limits of a double can produce, counts as 0.
double clampUnit(double x)
{
    return x > 1 ? 1 : x >= 0 ? x : 0;
}

// The smallest and largest of the values added; the two bounds are kept apart, so any order of values gives the
// same range.
class RangeOfValues
{
public:
    void add(double s)
    {
        lowest = std::min(lowest, s);
        highest = std::max(highest, s);
        any = true;
    }
    // Both clamped to [0, 1]; 0 and 0 when nothing was added.
    void get(double *lower, double *upper) const
    {
        *lower = any ? clampUnit(lowest) : 0;
        *upper = any ? clampUnit(highest) : 0;
    }

private:
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    bool any = false;
};

} // namespace

//------------------------------------------------------------------------
// GfxUnivariateShading
//------------------------------------------------------------------------

GfxUnivariateShading::GfxUnivariateShading(int typeA, double t0A, double t1A, GfxShadingFunctions &&funcsA,
                                           bool extend0A, bool extend1A)
    : GfxShading(typeA), t0(t0A), t1(t1A), funcs(std::move(funcsA)), extend0(extend0A), extend1(extend1A),
      nOut(funcs.empty() ? 0 : std::min(funcs[0]->getOutputSize() * static_cast<int>(funcs.size()), gfxColorMaxComps))
{
}

GfxUnivariateShading::GfxUnivariateShading(const GfxUnivariateShading *shading)
    : GfxShading(shading), t0(shading->t0), t1(shading->t1), funcs(copyFunctions(shading->funcs)),
      extend0(shading->extend0), extend1(shading->extend1), nOut(shading->nOut)
{
}

GfxUnivariateShading::~GfxUnivariateShading() = default;

bool GfxUnivariateShading::init(GfxResourceLookup *res, Dict *dict, GfxOutputServices *out, GfxState *state)
{
    return GfxShading::init(res, dict, out, state) && checkFunctions(funcs, 1, false, "GfxUnivariateShading");
}

bool GfxUnivariateShading::readCommonEntries(Dict *dict, bool warnExtend, CommonEntries *entries)
{
    double domain[2] = {0, 1};
    gfxReadNumberArray(dict->lookup("Domain"), 2, domain);
    entries->t0 = domain[0];
    entries->t1 = domain[1];

    if (!parseFunctions(dict->lookup("Function"), &entries->funcs)) {
        return false;
    }

    const Object extendObj = dict->lookup("Extend");
    if (extendObj.isArray() && extendObj.arrayGetLength() == 2) {
        bool *flags[2] = {&entries->extend0, &entries->extend1};
        for (int i = 0; i < 2; ++i) {
            const Object elem = extendObj.getArrayItem(i);
            if (elem.isBool()) {
                *flags[i] = elem.getBool();
            } else if (warnExtend) {
                error(errSyntaxWarning, -1, "Invalid axial shading extend ({0:d})", i);
            }
        }
    }
    return true;
}

void GfxUnivariateShading::evaluate(double t, double *out) const
{
    const double in[Function::maxArgs] = {t};
    evaluateFunctions(funcs, in, out);
}

int GfxUnivariateShading::findInterval(double t) const
{
    // The next pixel along a row mostly lies in the same interval or a neighbour: those are tried before a
    // binary search, which finds the same interval.
    const int h0 = cacheHint;
    int h;
    if (cacheKeys[h0 - 1] >= t) {
        if (h0 >= 2 && cacheKeys[h0 - 2] < t) {
            h = h0 - 1;
        } else {
            h = static_cast<int>(std::lower_bound(cacheKeys, cacheKeys + h0 - 1, t) - cacheKeys);
        }
    } else if (cacheKeys[h0] >= t) {
        h = h0;
    } else if (h0 + 1 < cacheCount && cacheKeys[h0 + 1] >= t) {
        h = h0 + 1;
    } else {
        h = static_cast<int>(std::lower_bound(cacheKeys + h0 + 1, cacheKeys + cacheCount, t) - cacheKeys);
    }
    return std::clamp(h, 1, cacheCount - 1);
}

int GfxUnivariateShading::getColor(double t, GfxColor *color)
{
    if (cacheCount > 0) {
        const int h = findInterval(t);
        cacheHint = h;
        // Not clamped: t outside the cached keys extrapolates from the first or last interval.
        const double f = (t - cacheKeys[h - 1]) * cacheInvSteps[h];
        const double *before = cacheColors + static_cast<size_t>(h - 1) * nOut;
        const double *after = before + nOut;
        for (int j = 0; j < nOut; ++j) {
            color->c[j] = doubleToComp((1 - f) * before[j] + f * after[j]);
        }
        return nOut;
    }
    double out[gfxColorMaxComps];
    evaluate(t, out);
    for (int j = 0; j < nOut; ++j) {
        color->c[j] = doubleToComp(out[j]);
    }
    return nOut;
}

bool GfxUnivariateShading::reserveCache(int entries)
{
    // At most maxCacheSize entries of gfxColorMaxComps + 2 values: no overflow.
    const int values = entries * (nOut + 2);
    if (values > cacheCapacity) {
        cacheBlock.reset(static_cast<double *>(checkedAllocCount(values, sizeof(double), true)));
        cacheCapacity = cacheBlock ? values : 0;
        if (!cacheBlock) {
            return false;
        }
    }
    cacheKeys = cacheBlock.get();
    cacheInvSteps = cacheKeys + entries;
    cacheColors = cacheInvSteps + entries;
    return true;
}

void GfxUnivariateShading::setupCache(const Matrix *ctm, double xMin, double yMin, double xMax, double yMax)
{
    cacheCount = 0;
    if (funcs.empty()) {
        return;
    }

    double sMin, sMax;
    getParameterRange(&sMin, &sMax, xMin, yMin, xMax, yMax);
    const double dist = getDistance(sMin, sMax);

    // The largest stretch the matrix applies to any direction.
    const double a = ctm->m[0], b = ctm->m[1], c = ctm->m[2], d = ctm->m[3];
    const double scale =
        std::sqrt((a * a + b * b + c * c + d * d) / 2 + std::hypot((a * a + b * b - c * c - d * d) / 2, a * c + b * d));
    const int n = std::clamp(saturatingCeil<int>(scale * dist), 2, maxCacheSize);

    // A fill of fewer device pixels than entries costs less evaluated directly.
    double dxMin = std::numeric_limits<double>::infinity(), dyMin = dxMin;
    double dxMax = -dxMin, dyMax = -dxMin;
    const double corners[4][2] = {{xMin, yMin}, {xMax, yMin}, {xMin, yMax}, {xMax, yMax}};
    for (const auto &corner : corners) {
        double tx, ty;
        ctm->transform(corner[0], corner[1], &tx, &ty);
        dxMin = std::min(dxMin, tx);
        dxMax = std::max(dxMax, tx);
        dyMin = std::min(dyMin, ty);
        dyMax = std::max(dyMax, ty);
    }
    if ((dxMax - dxMin) * (dyMax - dyMin) < n) {
        return;
    }

    const double tA = t0 + (t1 - t0) * sMin;
    const double tB = t0 + (t1 - t0) * sMax;
    const double lower = t0 < t1 ? tA : tB;
    const double upper = t0 < t1 ? tB : tA;
    cacheHint = 1;
    const double step = (upper - lower) / (n - 1);
    // No length to cache, or a Domain so far out that the keys would not be finite and ascending.
    if (upper == lower || !std::isfinite(step) || !std::isfinite(1 / step) || !(step > 0)) {
        return;
    }
    if (!reserveCache(n)) {
        return;
    }

    const double invStep = (n - 1) / (upper - lower);
    double out[gfxColorMaxComps];
    for (int i = 0; i < n; ++i) {
        cacheKeys[i] = lower + i * (upper - lower) / (n - 1);
        cacheInvSteps[i] = invStep;
        evaluate(cacheKeys[i], out);
        std::copy(out, out + nOut, cacheColors + static_cast<size_t>(i) * nOut);
    }
    cacheCount = n;
    cacheHint = 1;
}

//------------------------------------------------------------------------
// GfxAxialShading
//------------------------------------------------------------------------

GfxAxialShading::GfxAxialShading(double x0A, double y0A, double x1A, double y1A, double t0A, double t1A,
                                 GfxShadingFunctions &&funcsA, bool extend0A, bool extend1A)
    : GfxUnivariateShading(axialShading, t0A, t1A, std::move(funcsA), extend0A, extend1A), x0(x0A), y0(y0A), x1(x1A),
      y1(y1A)
{
}

GfxAxialShading::GfxAxialShading(const GfxAxialShading *shading)
    : GfxUnivariateShading(shading), x0(shading->x0), y0(shading->y0), x1(shading->x1), y1(shading->y1)
{
}

GfxAxialShading::~GfxAxialShading() = default;

std::unique_ptr<GfxAxialShading> GfxAxialShading::parse(GfxResourceLookup *res, Dict *dict, GfxOutputServices *out,
                                                        GfxState *state)
{
    double coords[4] = {};
    if (!gfxReadNumberArray(dict->lookup("Coords"), 4, coords)) {
        error(errSyntaxWarning, -1, "Missing or invalid Coords in shading dictionary");
        return nullptr;
    }
    CommonEntries entries;
    if (!readCommonEntries(dict, true, &entries)) {
        return nullptr;
    }
    auto shading = std::make_unique<GfxAxialShading>(coords[0], coords[1], coords[2], coords[3], entries.t0, entries.t1,
                                                     std::move(entries.funcs), entries.extend0, entries.extend1);
    if (!shading->init(res, dict, out, state)) {
        return nullptr;
    }
    return shading;
}

std::unique_ptr<GfxShading> GfxAxialShading::copy() const
{
    return std::make_unique<GfxAxialShading>(this);
}

void GfxAxialShading::getParameterRange(double *lower, double *upper, double xMin, double yMin, double xMax,
                                        double yMax) const
{
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0) {
        *lower = *upper = 0;
        return;
    }
    RangeOfValues range;
    const double corners[4][2] = {{xMin, yMin}, {xMax, yMin}, {xMin, yMax}, {xMax, yMax}};
    for (const auto &corner : corners) {
        range.add(((corner[0] - x0) * dx + (corner[1] - y0) * dy) / len2);
    }
    range.get(lower, upper);
}

double GfxAxialShading::getDistance(double sMin, double sMax) const
{
    return std::hypot((sMax - sMin) * (x1 - x0), (sMax - sMin) * (y1 - y0));
}

//------------------------------------------------------------------------
// GfxRadialShading
//------------------------------------------------------------------------

GfxRadialShading::GfxRadialShading(double x0A, double y0A, double r0A, double x1A, double y1A, double r1A, double t0A,
                                   double t1A, GfxShadingFunctions &&funcsA, bool extend0A, bool extend1A)
    : GfxUnivariateShading(radialShading, t0A, t1A, std::move(funcsA), extend0A, extend1A), x0(x0A), y0(y0A), r0(r0A),
      x1(x1A), y1(y1A), r1(r1A)
{
}

GfxRadialShading::GfxRadialShading(const GfxRadialShading *shading)
    : GfxUnivariateShading(shading), x0(shading->x0), y0(shading->y0), r0(shading->r0), x1(shading->x1),
      y1(shading->y1), r1(shading->r1)
{
}

GfxRadialShading::~GfxRadialShading() = default;

std::unique_ptr<GfxRadialShading> GfxRadialShading::parse(GfxResourceLookup *res, Dict *dict, GfxOutputServices *out,
                                                          GfxState *state)
{
    double coords[6] = {};
    if (!gfxReadNumberArray(dict->lookup("Coords"), 6, coords)) {
        error(errSyntaxWarning, -1, "Missing or invalid Coords in shading dictionary");
        return nullptr;
    }
    CommonEntries entries;
    if (!readCommonEntries(dict, false, &entries)) {
        return nullptr;
    }
    auto shading =
        std::make_unique<GfxRadialShading>(coords[0], coords[1], coords[2], coords[3], coords[4], coords[5], entries.t0,
                                           entries.t1, std::move(entries.funcs), entries.extend0, entries.extend1);
    if (!shading->init(res, dict, out, state)) {
        return nullptr;
    }
    return shading;
}

std::unique_ptr<GfxShading> GfxRadialShading::copy() const
{
    return std::make_unique<GfxRadialShading>(this);
}

// The parameter range is the smallest and largest s at which a circle meets the box. Where the set of such s
// begins or ends, the circle first or last touches the box: it passes through a corner (the farthest point of a
// box inside the disc, or the nearest point of a box outside it), touches an edge from outside at its nearest
// point, or shrinks to its centre inside the box. Every such s is a candidate, kept when its circle has a
// radius that is not negative; coordinates are taken relative to the start circle's centre.
void GfxRadialShading::getParameterRange(double *lower, double *upper, double xMin, double yMin, double xMax,
                                         double yMax) const
{
    constexpr double eps = 1.0 / (1 << 20);
    *lower = *upper = 0;
    if (!(xMax > xMin) || !(yMax > yMin)) {
        return;
    }
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double dr = r1 - r0;
    // Equal circles, or circles too small to paint anything.
    if (std::fabs(dr) < eps && (std::min(r0, r1) < eps || std::max(std::fabs(dx), std::fabs(dy)) < 2 * eps)) {
        return;
    }

    // The box widened by eps, and the box its touching points are tested against widened once more.
    const double ax = xMin - x0 - eps;
    const double ay = yMin - y0 - eps;
    const double bx = xMax - x0 + eps;
    const double by = yMax - y0 + eps;
    const auto inX = [&](double x) { return x >= ax - eps && x <= bx + eps; };
    const auto inY = [&](double y) { return y >= ay - eps && y <= by + eps; };
    const auto admissible = [&](double s) { return dr * s >= -(r0 + eps); };

    RangeOfValues range;
    if (std::fabs(dr) >= eps) {
        const double s = -r0 / dr;
        if (inX(s * dx) && inY(s * dy)) {
            range.add(s);
        }
    }

    // The circle's extreme point in x or y on the edge that faces it.
    struct EdgeTangent
    {
        double numerator, denominator;
        bool alongY;
    };
    const EdgeTangent edges[4] = {
        {ax - r0, dx + dr, true},
        {bx + r0, dx - dr, true},
        {ay - r0, dy + dr, false},
        {by + r0, dy - dr, false},
    };
    for (const EdgeTangent &edge : edges) {
        if (std::fabs(edge.denominator) >= eps) {
            const double s = edge.numerator / edge.denominator;
            if (admissible(s) && (edge.alongY ? inY(s * dy) : inX(s * dx))) {
                range.add(s);
            }
        }
    }

    // A corner (X, Y) lies on the circle at s where a·s² - 2·b·s + c = 0.
    const double a = dx * dx + dy * dy - dr * dr;
    const double corners[4][2] = {{ax, ay}, {ax, by}, {bx, ay}, {bx, by}};
    const bool linear = std::fabs(a) < std::ldexp(1.0, -40);
    if (linear) {
        // The second root is at infinity, past the end that the circles grow towards.
        range.add(dr >= 0 ? 1 : 0);
    }
    for (const auto &corner : corners) {
        const double b = corner[0] * dx + corner[1] * dy + r0 * dr;
        const double c = corner[0] * corner[0] + corner[1] * corner[1] - r0 * r0;
        if (linear) {
            if (std::fabs(b) >= eps && admissible(c / (2 * b))) {
                range.add(c / (2 * b));
            }
            continue;
        }
        const double disc = b * b - a * c;
        if (disc >= 0) {
            for (const double s : {(b + std::sqrt(disc)) / a, (b - std::sqrt(disc)) / a}) {
                if (admissible(s)) {
                    range.add(s);
                }
            }
        }
    }
    range.get(lower, upper);
}

double GfxRadialShading::getDistance(double sMin, double sMax) const
{
    const double ds = sMax - sMin;
    return std::hypot(ds * (x1 - x0), ds * (y1 - y0)) + std::fabs(ds * (r1 - r0));
}
