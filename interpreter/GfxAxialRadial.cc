#include "interpreter/Gfx.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/SaturatingCast.h"
#include "graphics/GfxColor.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxState.h"
#include "graphics/GfxUnivariateShading.h"
#include "interpreter/GfxShadingSubdivision.h"
#include "interpreter/OutputDev.h"

// Axial and radial shadings for devices that do not fill them: bands of uniform colour over the part of the
// parameter range the clip box can show, split so that neighbouring bands differ by at most 1/256.

namespace {

// Neighbouring bands whose colours differ by no more than this (1/256 in 16.16) are not split further.
constexpr long long bandColorThreshold = 256;

// The parameter range is split into at most this many bands.
constexpr int maxBands = 256;

// A circle is drawn as a polygon of at most this many segments.
constexpr int maxCircleSegments = 200;

// Ascending by compare-and-swap: under a degenerate CTM the corner parameters can be NaN, which std::sort must
// not see.
void sortFour(double v[4])
{
    static constexpr int pairs[5][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {1, 2}};
    for (const auto &p : pairs) {
        if (v[p[1]] < v[p[0]]) {
            std::swap(v[p[0]], v[p[1]]);
        }
    }
}

struct ClipBox
{
    double xMin, yMin, xMax, yMax;
};

// The axis of an axial shading and the clip box its strips must cross.
struct AxialFrame
{
    double x0, y0, dx, dy;
    bool degenerate;
    ClipBox clip;

    // The parameter of the point whose perpendicular passes through (x, y).
    double paramAt(double x, double y) const { return ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy); }

    // The ends, in the clip box, of the perpendicular to the axis at parameter t: (p[0], p[1]) and (p[2], p[3]).
    void edgeAt(double t, double p[4]) const
    {
        const double ux = x0 + t * dx;
        const double uy = y0 + t * dy;
        double sMin = 0;
        double sMax = 0;
        if (degenerate) {
            // Both ends stay on the axis point.
        } else if (std::fabs(dx) < 0.01) {
            sMin = (clip.xMin - ux) / -dy;
            sMax = (clip.xMax - ux) / -dy;
            if (sMax < sMin) {
                std::swap(sMin, sMax);
            }
        } else if (std::fabs(dy) < 0.01) {
            sMin = (clip.yMin - uy) / dx;
            sMax = (clip.yMax - uy) / dx;
            if (sMax < sMin) {
                std::swap(sMin, sMax);
            }
        } else {
            double s[4] = {(clip.yMin - uy) / dx, (clip.yMax - uy) / dx, (clip.xMin - ux) / -dy,
                           (clip.xMax - ux) / -dy};
            sortFour(s);
            sMin = s[1];
            sMax = s[2];
        }
        p[0] = ux - sMin * dy;
        p[1] = uy + sMin * dx;
        p[2] = ux - sMax * dy;
        p[3] = uy + sMax * dx;
    }
};

// The shading's function parameter at an axis parameter s: the domain ends beyond the axis ends.
double axialDomainParam(const GfxAxialShading *shading, double s)
{
    const double t0 = shading->getDomain0();
    const double t1 = shading->getDomain1();
    if (s < 0) {
        return t0;
    }
    if (s > 1) {
        return t1;
    }
    return t0 + (t1 - t0) * s;
}

// The index chain of the adaptive split: next[i] = j means the step after ta[i] ends at ta[j]. Indices only
// grow along the chain, so the strips are at most maxBands.
struct AxialSteps
{
    double ta[maxBands + 1];
    int next[maxBands + 1];

    AxialSteps(double tMin, double tMax)
    {
        ta[0] = tMin;
        ta[maxBands / 2] = (tMin + tMax) / 2;
        ta[maxBands] = tMax;
        next[0] = maxBands / 2;
        next[maxBands / 2] = maxBands;
    }

    // Makes the clip corner at parameter tc, which lies inside the step (i, j), a step boundary; returns the
    // new end of the step.
    int insertCorner(int i, int j, double tc, double tMin, double tMax)
    {
        int k = saturatingCast<int>((tc - tMin) * maxBands / (tMax - tMin));
        if (k <= i) {
            k = i + 1;
        }
        if (k < j) {
            next[i] = k;
            next[k] = j;
            j = k;
        }
        ta[j] = tc;
        return j;
    }
};

void addQuad(GfxPieceOutline *outline, const double near[4], const double far[4])
{
    outline->begin();
    outline->point(near[0], near[1]);
    outline->point(near[2], near[3]);
    outline->point(far[2], far[3]);
    outline->point(far[0], far[1]);
    outline->close();
}

// The colour of the next strip or band: a colour stop at `offset` on devices that take stops, else the colour
// of the strip's own fill.
void setBandColor(GfxState *state, OutputDev *out, const GfxColor &color, bool colorStops, double offset)
{
    state->setFillColor(&color);
    if (colorStops) {
        out->updateFillColorStop(state, offset);
    } else {
        out->updateFillColor(state);
    }
}

void addClipBox(GfxState *state, const ClipBox &clip)
{
    state->moveTo(clip.xMin, clip.yMin);
    state->lineTo(clip.xMin, clip.yMax);
    state->lineTo(clip.xMax, clip.yMax);
    state->lineTo(clip.xMax, clip.yMin);
    state->closePath();
}

// The strips of one axial fill, from tMin to tMax.
class AxialStrips
{
public:
    AxialStrips(GfxState *stateA, OutputDev *outA, GfxAxialShading *shadingA, const AxialFrame &frame,
                const double tvA[4], double tMinA, double tMaxA)
        : state(stateA), out(outA), shading(shadingA), f(frame), tMin(tMinA), tMax(tMaxA), steps(tMinA, tMaxA)
    {
        std::copy(tvA, tvA + 4, tv);
    }

    void fill();

private:
    // Moves the end j of the step from i back until its colour, and the colour halfway, are close to color0;
    // returns the end and leaves its colour in color1 and its domain parameter in ttPrev.
    int findStepEnd(int i, int j);

    GfxState *state;
    OutputDev *out;
    GfxAxialShading *shading;
    AxialFrame f;
    // The corner parameters, ascending.
    double tv[4];
    double tMin, tMax;
    AxialSteps steps;
    int nComps = 0;
    GfxColor color0 = {};
    GfxColor color1 = {};
    double ttPrev = 0;
    bool corner1Done = false;
    bool corner2Done = false;
};

int AxialStrips::findStepEnd(int i, int j)
{
    double t = steps.ta[j];
    while (true) {
        const double tt = axialDomainParam(shading, t);
        shading->getColor(tt, &color1);
        bool close = gfxColorsWithin(color0, color1, nComps, bandColorThreshold);
        if (close && nComps > 0) {
            GfxColor mid = {};
            shading->getColor(ttPrev + (tt - ttPrev) / 2, &mid);
            close = gfxColorsWithin(color0, mid, nComps, bandColorThreshold);
        }
        if (close) {
            ttPrev = tt;
            break;
        }
        const int k = (i + j) / 2;
        steps.next[i] = k;
        steps.next[k] = j;
        steps.ta[k] = (steps.ta[i] + t) / 2;
        j = k;
        if (k <= i + 1) {
            // The colour of the old end stands for the last index step; no corner is placed inside it.
            ttPrev = tt;
            return j;
        }
        t = steps.ta[j];
    }
    // A clip corner inside the step becomes a boundary, so that a strip edge passes through it.
    if (!corner1Done && steps.ta[i] < tv[1] && tv[1] < t) {
        j = steps.insertCorner(i, j, tv[1], tMin, tMax);
        t = tv[1];
        corner1Done = true;
    }
    if (!corner2Done && steps.ta[i] < tv[2] && tv[2] < t) {
        j = steps.insertCorner(i, j, tv[2], tMin, tMax);
        corner2Done = true;
    }
    return j;
}

void AxialStrips::fill()
{
    nComps = shading->getColorSpace()->getComponentCount();
    const bool colorStops = out->handlesFillColorStop();
    const bool extendByDevice = out->supportsAxialExtend(state, shading);

    ttPrev = axialDomainParam(shading, tMin);
    shading->getColor(ttPrev, &color0);
    if (colorStops) {
        state->setFillColor(&color0);
        out->updateFillColorStop(state, 0);
    }
    double nearEdge[4];
    double farEdge[4];
    f.edgeAt(tMin, nearEdge);
    corner1Done = f.degenerate || tv[1] < tMin;
    corner2Done = f.degenerate || tv[2] > tMax;

    // Strips filled one by one rewrite the points of one quadrilateral; with colour stops they accumulate.
    const bool pieceByPiece = !colorStops && !extendByDevice;
    state->clearPath();
    if (pieceByPiece) {
        gfxPreparePiecePath(state, {4});
    }
    GfxPieceOutline outline(state, pieceByPiece);

    for (int i = 0; i < maxBands;) {
        int j = steps.next[i];
        if (j > i + 1) {
            j = findStepEnd(i, j);
        }
        // Without a search color1 is still the colour of the previous step's end, equal to color0.
        const GfxColor stripColor = gfxColorMean(color0, color1);
        f.edgeAt(steps.ta[j], farEdge);
        setBandColor(state, out, stripColor, colorStops, (steps.ta[j] - tMin) / (tMax - tMin));
        if (!extendByDevice) {
            addQuad(&outline, nearEdge, farEdge);
        }
        if (!colorStops) {
            out->fill(state);
        }
        std::copy(farEdge, farEdge + 4, nearEdge);
        color0 = color1;
        i = j;
    }

    if (colorStops) {
        if (extendByDevice) {
            addClipBox(state, f.clip);
        }
        out->fill(state);
    }
    state->clearPath();
}

// The circles of a radial shading: the circle at s has the centre (x0 + s·dx, y0 + s·dy) and the radius
// r0 + s·dr.
struct RadialFrame
{
    double x0, y0, r0, dx, dy, dr;
    ClipBox clip;

    // The point at angle phi of the circle at s.
    void point(double s, double phi, double *x, double *y) const
    {
        const double r = r0 + s * dr;
        *x = x0 + s * dx + r * std::cos(phi);
        *y = y0 + s * dy + r * std::sin(phi);
    }
};

// The shading's function parameter at s, kept inside the domain.
double radialDomainParam(const GfxRadialShading *shading, double s)
{
    const double t0 = shading->getDomain0();
    const double t1 = shading->getDomain1();
    const double t = t0 + (t1 - t0) * s;
    return std::clamp(t, std::min(t0, t1), std::max(t0, t1));
}

// The parameter range a radial fill covers and the angles of the cone's tangent lines.
struct RadialGeometry
{
    double sMin = 0;
    double sMax = 1;
    bool enclosed = true;
    double theta = 0;
    double alpha = 0;
};

// What the clip box can show of a radial shading whose circles do not enclose one another.
struct RadialRange
{
    double sMin = 1;
    double sMax = 0;

    // Both bounds follow every candidate on their own: with only one of them moved per candidate, a
    // decreasing sequence of candidates would leave the range inverted, and a visible shading would draw
    // nothing on devices that fill the range themselves.
    void add(double numerator, double denominator)
    {
        if (denominator == 0) {
            return;
        }
        const double s = numerator / denominator;
        sMin = std::min(sMin, s);
        sMax = std::max(sMax, s);
    }
};

// The range and cone of a shading whose two circles have different centres.
RadialGeometry radialGeometry(const GfxRadialShading *shading, const RadialFrame &f)
{
    RadialGeometry g;
    const double x0 = f.x0;
    const double y0 = f.y0;
    const double r0 = f.r0;
    const double x1 = x0 + f.dx;
    const double y1 = y0 + f.dy;
    const double r1 = r0 + f.dr;
    double sz = 0;
    if (r0 != r1) {
        // The parameter at which the radius becomes 0: the apex of the cone.
        sz = r0 / (r0 - r1);
        const double ax = x0 + sz * f.dx - x0;
        const double ay = y0 + sz * f.dy - y0;
        const double dist = std::sqrt(ax * ax + ay * ay);
        g.alpha = dist == 0 ? 0 : std::asin(r0 / dist);
        if (r0 > r1) {
            g.alpha = -g.alpha;
        }
        if (ax * ax + ay * ay <= r0 * r0) {
            // One circle lies inside the other.
            return g;
        }
    }
    g.theta = std::atan2(f.dy, f.dx);
    RadialRange range;
    range.add(f.clip.xMin - (x0 + r0), (x1 + r1) - (x0 + r0));
    range.add(f.clip.xMax - (x0 - r0), (x1 - r1) - (x0 - r0));
    range.add(f.clip.yMin - (y0 + r0), (y1 + r1) - (y0 + r0));
    range.add(f.clip.yMax - (y0 - r0), (y1 - r1) - (y0 - r0));
    g.sMin = range.sMin;
    g.sMax = range.sMax;
    if (r0 < r1) {
        g.sMin = std::max(g.sMin, sz);
    } else if (r0 > r1) {
        g.sMax = std::min(g.sMax, sz);
    }
    if (g.sMin < 0 && !shading->getExtend0()) {
        g.sMin = 0;
    }
    if (g.sMax > 1 && !shading->getExtend1()) {
        g.sMax = 1;
    }
    g.enclosed = false;
    return g;
}

// Polygon segments for a circle of device radius g: about 0.1 device units from the true circle.
int circleSegments(double g)
{
    if (!(g >= 1)) {
        return 3;
    }
    const double c = 1 - 0.1 / g;
    if (c == 1) {
        return maxCircleSegments;
    }
    const int n = saturatingCast<int>(std::numbers::pi / std::acos(c));
    return std::clamp(n, 3, maxCircleSegments);
}

// The bands of one radial fill from sMin to sMax, and the extensions of an enclosed shading.
class RadialBands
{
public:
    RadialBands(GfxState *stateA, OutputDev *outA, GfxRadialShading *shadingA, const RadialFrame &frame,
                const RadialGeometry &geometry)
        : state(stateA), out(outA), shading(shadingA), f(frame), sMin(geometry.sMin), sMax(geometry.sMax),
          enclosed(geometry.enclosed), theta(geometry.theta), alpha(geometry.alpha)
    {
    }

    void fill();

private:
    double paramOf(int index) const { return sMin + (index / static_cast<double>(maxBands)) * (sMax - sMin); }
    void colorAt(double s, GfxColor *color) const { shading->getColor(radialDomainParam(shading, s), color); }
    // The end index of the band that starts at ia, its colour left in colorB.
    int findBandEnd(int ia);
    // The outline of the band between the circles at sa and sb.
    void addBand(GfxPieceOutline *outline, double sa, double sb) const;
    void fillExtensions();
    // A closed polygon of the circle around (cx, cy).
    void addCircle(double cx, double cy, double r);

    GfxState *state;
    OutputDev *out;
    GfxRadialShading *shading;
    RadialFrame f;
    double sMin, sMax;
    bool enclosed;
    double theta, alpha;
    int nComps = 0;
    int n = 3;
    GfxColor colorA = {};
    GfxColor colorB = {};
};

int RadialBands::findBandEnd(int ia)
{
    int ib = maxBands;
    colorAt(sMax, &colorB);
    if (ia > maxBands - 2) {
        return ib;
    }
    do {
        if (gfxColorsWithin(colorA, colorB, nComps, bandColorThreshold)) {
            GfxColor c = {};
            for (int b = ia + 1; b <= ib; ++b) {
                colorAt(paramOf(b), &c);
                if (!gfxColorsWithin(colorA, c, nComps, bandColorThreshold)) {
                    ib = std::max(ia + 1, b - 1);
                    break;
                }
            }
            colorAt(paramOf(ib), &colorB);
            return ib;
        }
        ib = (ia + ib) / 2;
        colorAt(paramOf(ib), &colorB);
    } while (ib - ia > 1);
    return ib;
}

void RadialBands::addBand(GfxPieceOutline *outline, double sa, double sb) const
{
    const double pi = std::numbers::pi;
    auto at = [&](double s, double phi) {
        double x, y;
        f.point(s, phi, &x, &y);
        outline->point(x, y);
    };
    outline->begin();
    if (enclosed) {
        // Opposite windings leave the ring between the circles under the non-zero rule.
        for (int k = 0; k < n; ++k) {
            at(sa, 2 * pi * k / n);
        }
        outline->close();
        for (int k = 0; k < n; ++k) {
            at(sb, -2 * pi * k / n);
        }
        outline->close();
        return;
    }
    // Two halves bounded by the lines that touch both circles.
    const double phi1 = theta + alpha + pi / 2;
    const double phi2 = theta - alpha - pi / 2;
    const double steps = n;
    at(sa, phi1);
    for (int k = 0; k < n; ++k) {
        at(sb, phi1 - (k / steps) * (pi + 2 * alpha));
    }
    for (int k = 0; k < n; ++k) {
        at(sa, phi2 + (k / steps) * (2 * alpha - pi));
    }
    outline->close();
    at(sa, phi1);
    for (int k = 0; k < n; ++k) {
        at(sb, phi1 + (k / steps) * (pi - 2 * alpha));
    }
    for (int k = 0; k < n; ++k) {
        at(sa, phi2 + (k / steps) * (pi + 2 * alpha));
    }
    outline->close();
}

void RadialBands::addCircle(double cx, double cy, double r)
{
    state->moveTo(cx + r, cy);
    for (int k = 1; k < n; ++k) {
        const double phi = 2 * std::numbers::pi * k / n;
        state->lineTo(cx + r * std::cos(phi), cy + r * std::sin(phi));
    }
    state->closePath();
}

void RadialBands::fill()
{
    nComps = shading->getColorSpace()->getComponentCount();
    const double *ctm = state->getCTM();
    const double scale = std::max({std::fabs(ctm[0]), std::fabs(ctm[1]), std::fabs(ctm[2]), std::fabs(ctm[3])});
    n = circleSegments(std::max(f.r0, f.r0 + f.dr) * scale);
    const bool colorStops = out->handlesFillColorStop();
    const bool extendByDevice = out->supportsRadialExtend(state, shading);

    const bool pieceByPiece = !colorStops && !extendByDevice;
    state->clearPath();
    if (pieceByPiece) {
        const int points = enclosed ? n : 2 * n + 1;
        gfxPreparePiecePath(state, {points, points});
    }
    GfxPieceOutline outline(state, pieceByPiece);

    colorAt(sMin, &colorA);
    double sa = sMin;
    for (int ia = 0;;) {
        const int ib = findBandEnd(ia);
        const double sb = paramOf(ib);
        const GfxColor bandColor = gfxColorMean(colorA, colorB);
        setBandColor(state, out, bandColor, colorStops, (sa - sMin) / (sMax - sMin));
        if (!extendByDevice) {
            addBand(&outline, sa, sb);
        }
        if (!colorStops) {
            out->fill(state);
        }
        colorA = colorB;
        sa = sb;
        if (ib >= maxBands) {
            break;
        }
        ia = ib;
    }

    if (colorStops) {
        state->setFillColor(&colorA);
        out->updateFillColorStop(state, (sa - sMin) / (sMax - sMin));
        addClipBox(state, f.clip);
        out->fill(state);
    }
    state->clearPath();
    if (enclosed && !extendByDevice) {
        fillExtensions();
    }
}

void RadialBands::fillExtensions()
{
    const double r1 = f.r0 + f.dr;
    const bool startInside = f.r0 <= r1;
    GfxColor color = {};
    if (startInside ? shading->getExtend0() : shading->getExtend1()) {
        const double s = startInside ? 0 : 1;
        shading->getColor(startInside ? shading->getDomain0() : shading->getDomain1(), &color);
        state->setFillColor(&color);
        out->updateFillColor(state);
        addCircle(f.x0 + s * f.dx, f.y0 + s * f.dy, f.r0 + s * f.dr);
        out->fill(state);
        state->clearPath();
    }
    if (startInside ? shading->getExtend1() : shading->getExtend0()) {
        const double s = startInside ? 1 : 0;
        shading->getColor(startInside ? shading->getDomain1() : shading->getDomain0(), &color);
        state->setFillColor(&color);
        out->updateFillColor(state);
        addClipBox(state, f.clip);
        addCircle(f.x0 + s * f.dx, f.y0 + s * f.dy, std::max(f.r0, r1));
        out->fill(state);
        state->clearPath();
    }
}

} // namespace

//------------------------------------------------------------------------
// Axial shadings
//------------------------------------------------------------------------

void Gfx::doAxialShFill(GfxAxialShading *shading)
{
    AxialFrame f;
    state->getUserClipBBox(&f.clip.xMin, &f.clip.yMin, &f.clip.xMax, &f.clip.yMax);
    f.x0 = shading->getX0();
    f.y0 = shading->getY0();
    f.dx = shading->getX1() - f.x0;
    f.dy = shading->getY1() - f.y0;
    f.degenerate = std::fabs(f.dx) < 0.01 && std::fabs(f.dy) < 0.01;

    double tv[4] = {0, 0, 0, 0};
    double tMin = 0;
    double tMax = 0;
    if (!f.degenerate) {
        tv[0] = f.paramAt(f.clip.xMin, f.clip.yMin);
        tv[1] = f.paramAt(f.clip.xMin, f.clip.yMax);
        tv[2] = f.paramAt(f.clip.xMax, f.clip.yMin);
        tv[3] = f.paramAt(f.clip.xMax, f.clip.yMax);
        sortFour(tv);
        tMin = tv[0];
        tMax = tv[3];
        if (tMin < 0 && !shading->getExtend0()) {
            tMin = 0;
        }
        if (tMax > 1 && !shading->getExtend1()) {
            tMax = 1;
        }
    }

    if (out->handlesShadedFill(axialShading) && out->axialShadedFill(state, shading, tMin, tMax)) {
        return;
    }
    if (!chargeShadingPieces(maxBands)) {
        return;
    }
    AxialStrips(state, out, shading, f, tv, tMin, tMax).fill();
}

//------------------------------------------------------------------------
// Radial shadings
//------------------------------------------------------------------------

void Gfx::doRadialShFill(GfxRadialShading *shading)
{
    RadialFrame f;
    state->getUserClipBBox(&f.clip.xMin, &f.clip.yMin, &f.clip.xMax, &f.clip.yMax);
    f.x0 = shading->getX0();
    f.y0 = shading->getY0();
    f.r0 = shading->getR0();
    f.dx = shading->getX1() - f.x0;
    f.dy = shading->getY1() - f.y0;
    f.dr = shading->getR1() - f.r0;

    RadialGeometry g;
    if (f.dx != 0 || f.dy != 0) {
        g = radialGeometry(shading, f);
    }
    if (out->handlesShadedFill(radialShading) && out->radialShadedFill(state, shading, g.sMin, g.sMax)) {
        return;
    }
    if (!chargeShadingPieces(maxBands)) {
        return;
    }
    RadialBands(state, out, shading, f, g).fill();
}
