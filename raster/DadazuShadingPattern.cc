// Per-pixel colours of function-based, axial and radial shadings, and the vertex and parameter colours of
// Gouraud-shaded meshes, in device bytes.
#include "raster/DadazuShadingPattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/GfxGouraudTriangleShading.h"
#include "graphics/GfxShading.h"
#include "graphics/GfxState.h"
#include "graphics/GfxUnivariateShading.h"
#include "graphics/Matrix.h"

namespace {

// Clamping comes before the byte conversion, so a component outside the valid range ends at the
// nearest limit and does not reach compToByte as it is.
inline unsigned char deviceByte(GfxColorComp v)
{
    return compToByte(clampComp(v));
}

// Device pixels back to the space that `m` maps into device space; the identity for a singular matrix.
void invert(const double *m, double *out)
{
    const Matrix forward{{m[0], m[1], m[2], m[3], m[4], m[5]}};
    Matrix inverse;
    forward.invertTo(&inverse);
    std::copy(inverse.m, inverse.m + 6, out);
}

// `first`, then `then`.
void concat(const double *first, const double *then, double *out)
{
    // Points are row vectors, so `first` acts before `then`. Scaling by 2 and then shifting by
    // (10, 20) gives {2, 0, 0, 2, 10, 20}, which takes x = 3 to 16; the other order would give 26.
    // `out` must not be one of the inputs, since entries already written would be read again.
    out[0] = first[0] * then[0] + first[1] * then[2];
    out[1] = first[0] * then[1] + first[1] * then[3];
    out[2] = first[2] * then[0] + first[3] * then[2];
    out[3] = first[2] * then[1] + first[3] * then[3];
    out[4] = first[4] * then[0] + first[5] * then[2] + then[4];
    out[5] = first[4] * then[1] + first[5] * then[3] + then[5];
}

void apply(const double *m, double x, double y, double *xo, double *yo)
{
    *xo = m[0] * x + m[2] * y + m[4];
    *yo = m[1] * x + m[3] * y + m[5];
}

} // namespace

void convertGfxColor(DadazuColorPtr dest, DadazuColorMode mode, const GfxColorSpace *colorSpace, const GfxColor *src)
{
    // Bytes the mode does not use must be equal for equal colours: gouraudTriangleShadedFill
    // compares all dadazuMaxColorComps bytes to tell whether a triangle is flat. So `dest` needs
    // room for that many, even for a gray pixel.
    std::memset(dest, 0, dadazuMaxColorComps);
    switch (mode) {
    case dadazuModeMono1:
    case dadazuModeMono8: {
        GfxGray gray;
        colorSpace->getGray(src, &gray);
        dest[0] = deviceByte(gray);
        break;
    }
    case dadazuModeRGB8:
    case dadazuModeBGR8:
    case dadazuModeXBGR8: {
        GfxRGB rgb;
        colorSpace->getRGB(src, &rgb);
        // All three modes keep the order red, green, blue here. Swapping to the order in memory is
        // a separate step, done by toMemoryOrder where a mesh is written straight into the
        // destination.
        dest[0] = deviceByte(rgb.r);
        dest[1] = deviceByte(rgb.g);
        dest[2] = deviceByte(rgb.b);
        dest[3] = mode == dadazuModeXBGR8 ? 255 : 0;
        break;
    }
    case dadazuModeCMYK8: {
        GfxCMYK cmyk;
        colorSpace->getCMYK(src, &cmyk);
        dest[0] = deviceByte(cmyk.c);
        dest[1] = deviceByte(cmyk.m);
        dest[2] = deviceByte(cmyk.y);
        dest[3] = deviceByte(cmyk.k);
        break;
    }
    case dadazuModeDeviceN8: {
        GfxColor deviceN;
        colorSpace->getDeviceN(src, &deviceN);
        for (int i = 0; i < dadazuMaxColorComps; ++i) {
            dest[i] = deviceByte(deviceN.c[i]);
        }
        break;
    }
    }
}

// ----- function-based shadings -----

DadazuFunctionPattern::DadazuFunctionPattern(DadazuColorMode colorModeA, GfxState *stateA, GfxFunctionShading *shadingA)
    : shading(shadingA), state(stateA), colorMode(colorModeA), colorSpaceKind(shadingA->getColorSpace()->getKind()),
      xMin(shadingA->getX0()), yMin(shadingA->getY0()), xMax(shadingA->getX1()), yMax(shadingA->getY1())
{
    double toDevice[6];
    // The shading's own matrix applies first and the CTM second, so the inverse takes a device
    // pixel right back to the function's domain, where getColor compares it with xMin..yMax.
    concat(shading->getMatrix().data(), state->getCTM(), toDevice);
    invert(toDevice, ictm);
}

DadazuFunctionPattern::~DadazuFunctionPattern() = default;

std::unique_ptr<DadazuPattern> DadazuFunctionPattern::copy() const
{
    // The copy goes through the constructor again: it shares the state and shading pointers, owns
    // neither, and inverts the CTM the state holds at that moment.
    return std::make_unique<DadazuFunctionPattern>(colorMode, state, shading);
}

bool DadazuFunctionPattern::getColor(int x, int y, DadazuColorPtr c)
{
    double xc, yc;
    apply(ictm, x, y, &xc, &yc);
    // The domain's edges belong to it. Outside, the result is false and `c` is left unwritten.
    if (xc < xMin || xc > xMax || yc < yMin || yc > yMax) {
        return false;
    }
    GfxColor color;
    shading->getColor(xc, yc, &color);
    convertGfxColor(c, colorMode, shading->getColorSpace(), &color);
    return true;
}

// ----- axial and radial shadings -----

DadazuUnivariatePattern::DadazuUnivariatePattern(DadazuColorMode colorModeA, GfxState *stateA,
                                                 GfxUnivariateShading *shadingA)
    : shading(shadingA), state(stateA), colorMode(colorModeA), colorSpaceKind(shadingA->getColorSpace()->getKind()),
      t0(shadingA->getDomain0()), t1(shadingA->getDomain1()), dt(t1 - t0)
{
    invert(state->getCTM(), ictm);
}

DadazuUnivariatePattern::~DadazuUnivariatePattern() = default;

// The steps are shared by axial and radial shadings: the pixel goes back through the inverse CTM,
// the subclass's getParameter turns the point into t, and the shading turns t into a colour. A
// point without a parameter returns false before `c` is touched.
bool DadazuUnivariatePattern::getColor(int x, int y, DadazuColorPtr c)
{
    double xs, ys, t;
    apply(ictm, x, y, &xs, &ys);
    if (!getParameter(xs, ys, &t)) {
        return false;
    }
    GfxColor color;
    // The shading reports how many components it set. The count is clamped to stay within the
    // array, and the rest are zeroed so that the conversion never reads unset values.
    const int filled = std::clamp(shading->getColor(t, &color), 0, gfxColorMaxComps);
    std::fill(color.c + filled, color.c + gfxColorMaxComps, 0);
    convertGfxColor(c, colorMode, shading->getColorSpace(), &color);
    return true;
}

// Maps the position s along the shading, 0 at the start and 1 at the end, to the domain. With t0 =
// 2 and t1 = 6, s = 0.25 gives 3, while s = -0.5 gives 2 if the start is extended and fails
// otherwise. A NaN fails every comparison and so returns false. On failure `*t` is not written.
bool DadazuUnivariatePattern::parameterOf(double s, double *t) const
{
    if (s >= 0 && s <= 1) {
        *t = t0 + dt * s;
    } else if (s < 0 && shading->getExtend0()) {
        *t = t0;
    } else if (s > 1 && shading->getExtend1()) {
        *t = t1;
    } else {
        return false;
    }
    return true;
}

bool DadazuUnivariatePattern::testPosition(int x, int y)
{
    double xs, ys, t;
    apply(ictm, x, y, &xs, &ys);
    if (!getParameter(xs, ys, &t)) {
        return false;
    }
    // Strict comparisons leave out the extended parts, where t is exactly t0 or t1. The domain may
    // run downwards, hence the two cases; with t0 equal to t1 the answer is always false.
    return t0 < t1 ? t > t0 && t < t1 : t > t1 && t < t0;
}

DadazuAxialPattern::DadazuAxialPattern(DadazuColorMode colorModeA, GfxState *stateA, GfxAxialShading *shadingA)
    : DadazuUnivariatePattern(colorModeA, stateA, shadingA), axial(shadingA), x0(shadingA->getX0()),
      y0(shadingA->getY0()), dx(shadingA->getX1() - x0), dy(shadingA->getY1() - y0)
{
    const double length2 = dx * dx + dy * dy;
    // An axis of no length would divide by zero. With mul at 0, s is 0 everywhere and t is t0.
    mul = length2 > 0 ? 1 / length2 : 0;
}

DadazuAxialPattern::~DadazuAxialPattern() = default;

std::unique_ptr<DadazuPattern> DadazuAxialPattern::copy() const
{
    return std::make_unique<DadazuAxialPattern>(colorMode, state, axial);
}

bool DadazuAxialPattern::getParameter(double xs, double ys, double *t)
{
    // Projects the point onto the axis, as a fraction of its length. For an axis from (0, 0) to
    // (10, 0), mul is 0.01 and the point (4, 7) gives 0.01 * 40 = 0.4; the distance from the axis
    // does not matter.
    return parameterOf(mul * ((xs - x0) * dx + (ys - y0) * dy), t);
}

namespace {

// Below this |a| the circle equation is treated as linear: its quadratic root would divide by almost nothing.
constexpr double radialEpsilon = 1.0 / (1 << 20);

} // namespace

// Circle s has its centre at (x0 + s * dx, y0 + s * dy) and radius r0 + s * dr. `a` is the
// quadratic coefficient of the equation for the circles through a point. The initialisers read
// other members, so the class must declare dx, dy and dr before a, and a before inva.
DadazuRadialPattern::DadazuRadialPattern(DadazuColorMode colorModeA, GfxState *stateA, GfxRadialShading *shadingA)
    : DadazuUnivariatePattern(colorModeA, stateA, shadingA), radial(shadingA), x0(shadingA->getX0()),
      y0(shadingA->getY0()), r0(shadingA->getR0()), dx(shadingA->getX1() - x0), dy(shadingA->getY1() - y0),
      dr(shadingA->getR1() - r0), a(dx * dx + dy * dy - dr * dr), inva(std::fabs(a) > radialEpsilon ? 1 / a : 0)
{
}

DadazuRadialPattern::~DadazuRadialPattern() = default;

std::unique_ptr<DadazuPattern> DadazuRadialPattern::copy() const
{
    return std::make_unique<DadazuRadialPattern>(colorMode, state, radial);
}

// The squared equation also yields circles of negative radius, which do not exist and are rejected
// here.
bool DadazuRadialPattern::parameterOfRoot(double s, double *t) const
{
    return r0 + s * dr >= 0 && parameterOf(s, t);
}

// The larger root is the circle drawn last, which covers the smaller one where both paint.
bool DadazuRadialPattern::getParameter(double xs, double ys, double *t)
{
    xs -= x0;
    ys -= y0;
    // A point lies on circle s when a * s² - 2 * b * s + c = 0, with xs and ys taken relative to
    // the first centre.
    const double b = xs * dx + ys * dy + r0 * dr;
    const double c = xs * xs + ys * ys - r0 * r0;
    double s0, s1;
    // This must use the same limit as the constructor, which sets inva to 0 in just this case.
    // What remains is 2 * b * s = c, with a single root, or none that can be computed when b
    // vanishes too.
    if (std::fabs(a) <= radialEpsilon) {
        if (std::fabs(b) <= radialEpsilon) {
            return false;
        }
        s0 = s1 = c * 0.5 / b;
    } else {
        const double disc = b * b - a * c;
        // No circle of the family passes through the point.
        if (disc < 0) {
            return false;
        }
        const double root = std::sqrt(disc);
        s0 = (b - root) * inva;
        s1 = (b + root) * inva;
    }
    // The second root is tried when the first has a negative radius or lies beyond an end that is
    // not extended. With a negative `a`, s1 is the smaller root, but then no two different roots
    // both pass the radius test. Concentric circles of radius 0 and 10 give a = -100; a point 5
    // from the centre gives s1 = -0.5, rejected for its radius of -5, and then s0 = 0.5.
    return parameterOfRoot(s1, t) || parameterOfRoot(s0, t);
}

// ----- Gouraud-shaded meshes -----

DadazuGouraudPattern::DadazuGouraudPattern(GfxGouraudTriangleShading *shadingA, bool directTranslationA)
    : shading(shadingA), directTranslation(directTranslationA), colorSpaceKind(shadingA->getColorSpace()->getKind())
{
}

DadazuGouraudPattern::~DadazuGouraudPattern() = default;

// True where the shading's colour space already has the components of the bitmap, so
// getParameterizedColor can skip the colour space conversion. The BGR modes are not included.
bool DadazuGouraudPattern::translatesDirectly(DadazuColorMode mode, const GfxGouraudTriangleShading &shading)
{
    const GfxColorSpaceKind kind = shading.getColorSpace()->getKind();
    return ((mode == dadazuModeCMYK8 || mode == dadazuModeDeviceN8) && kind == csDeviceCMYK) ||
           (mode == dadazuModeRGB8 && kind == csDeviceRGB);
}

std::unique_ptr<DadazuPattern> DadazuGouraudPattern::copy() const
{
    return std::make_unique<DadazuGouraudPattern>(shading, directTranslation);
}

// Decides the path in gouraudTriangleShadedFill: a parameterized mesh has its colour looked up for
// each pixel, while another is accepted only if the three corners of each triangle have equal
// colours.
bool DadazuGouraudPattern::isParameterized()
{
    return shading->isParameterized();
}

int DadazuGouraudPattern::getTriangleCount()
{
    return shading->getNTriangles();
}

void DadazuGouraudPattern::getParameterizedTriangle(int i, double *x0, double *y0, double *t0, double *x1, double *y1,
                                                    double *t1, double *x2, double *y2, double *t2)
{
    // A vertex the mesh does not have leaves its outputs alone: they start at the origin.
    *x0 = *y0 = *t0 = *x1 = *y1 = *t1 = *x2 = *y2 = *t2 = 0;
    shading->getTriangle(i, x0, y0, t0, x1, y1, t1, x2, y2, t2);
}

void DadazuGouraudPattern::getTriangleColors(int i, DadazuColorMode mode, double *x0, double *y0, DadazuColorPtr color0,
                                             double *x1, double *y1, DadazuColorPtr color1, double *x2, double *y2,
                                             DadazuColorPtr color2)
{
    GfxColor c0, c1, c2;
    shading->getTriangle(i, x0, y0, &c0, x1, y1, &c1, x2, y2, &c2);
    const GfxColorSpace *space = shading->getColorSpace();
    convertGfxColor(color0, mode, space, &c0);
    convertGfxColor(color1, mode, space, &c1);
    convertGfxColor(color2, mode, space, &c2);
}

// Called by scanTriangle for each pixel it paints. Both branches write dadazuMaxColorComps bytes,
// so `color` must be a whole DadazuColor and not a pixel in the bitmap.
void DadazuGouraudPattern::getParameterizedColor(double t, DadazuColorMode mode, DadazuColorPtr color)
{
    GfxColor c;
    shading->getParameterizedColor(t, &c);
    if (!directTranslation) {
        convertGfxColor(color, mode, shading->getColorSpace(), &c);
        return;
    }
    // The functions' results are the device's own components, but not necessarily within 0..1.
    std::memset(color, 0, dadazuMaxColorComps);
    for (int i = 0; i < dadazuBytesPerPixel(mode); ++i) {
        color[i] = deviceByte(c.c[i]);
    }
}
