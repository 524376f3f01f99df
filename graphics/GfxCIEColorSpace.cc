#include "graphics/GfxCIEColorSpace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include <lcms2.h>

#include "base/Error.h"
#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxState.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Object.h"

namespace {

//------------------------------------------------------------------------
// Parsing
//------------------------------------------------------------------------

// Reads the entry `key` when it is an array of exactly `fields.size()` elements: each number into its field;
// each other element is handed to `nonNumber` with its index. Any other entry is ignored.
template <size_t n, typename NonNumber>
void readNumbers(const Dict &dict, std::string_view key, const std::array<double *, n> &fields, NonNumber nonNumber)
{
    const Object obj = dict.lookup(key);
    if (!obj.isArray() || obj.arrayGetLength() != static_cast<int>(n)) {
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const Object elem = obj.getArrayItem(static_cast<int>(i));
        if (elem.isNum()) {
            *fields[i] = elem.getNumber();
        } else {
            nonNumber(i);
        }
    }
}

template <typename NonNumber> void readPoints(const Dict &dict, GfxCIEPoints *p, NonNumber nonNumber)
{
    readNumbers<3>(dict, "WhitePoint", {&p->whiteX, &p->whiteY, &p->whiteZ}, nonNumber);
    readNumbers<3>(dict, "BlackPoint", {&p->blackX, &p->blackY, &p->blackZ}, nonNumber);
}

// CalGray and CalRGB keep the default of a place whose element is not a number. The spaces start with their
// defaults and read each entry once, so keeping the field is setting it to the default.
void keepDefault(size_t) {}

// The dictionary of [/Family dict], element 1 fetched; null after `message` when it is not one.
const Dict *familyDict(const Object &dictObj, const char *message)
{
    if (!dictObj.isDictObject()) {
        error(errSyntaxWarning, -1, message);
        return nullptr;
    }
    return dictObj.getDictPtr();
}

//------------------------------------------------------------------------
// XYZ to the display or to sRGB
//------------------------------------------------------------------------

// A target white for the Bradford adaptation: the white point that needs no adaptation (compared exactly) and
// the matrix from the cone responses relative to the source white to XYZ under the target white.
struct BradfordTarget
{
    double whiteX, whiteY, whiteZ;
    double m[9];
};

constexpr BradfordTarget d50Target = {
    0.96422,
    1,
    0.82521,
    {0.98332566, -0.15005819, 0.13095252, 0.43069901, 0.528949, 0.04035199, -0.00849698, 0.04086079, 0.79284618}};
constexpr BradfordTarget d65Target = {
    0.9505,
    1,
    1.089,
    {0.92918329, -0.15299782, 0.17428453, 0.40698452, 0.53931108, 0.0537044, -0.00802913, 0.04166125, 1.05519788}};

// Nothing is checked: a white point whose cone response is 0 divides by zero, and the results are what the
// arithmetic gives.
GfxCIEXYZ bradfordToWhite(const GfxCIEXYZ &c, const GfxCIEPoints &p, const BradfordTarget &target)
{
    const double wx = p.whiteX, wy = p.whiteY, wz = p.whiteZ;
    if (wx == target.whiteX && wy == target.whiteY && wz == target.whiteZ) {
        return c;
    }
    const double rho = (0.8951 * c.X + 0.2664 * c.Y - 0.1614 * c.Z) / (0.8951 * wx + 0.2664 * wy - 0.1614 * wz);
    const double gamma = (-0.7502 * c.X + 1.7135 * c.Y + 0.0367 * c.Z) / (-0.7502 * wx + 1.7135 * wy + 0.0367 * wz);
    const double beta = (0.0389 * c.X - 0.0685 * c.Y + 1.0296 * c.Z) / (0.0389 * wx - 0.0685 * wy + 1.0296 * wz);
    const double *m = target.m;
    return {m[0] * rho + m[1] * gamma + m[2] * beta, m[3] * rho + m[4] * gamma + m[5] * beta,
            m[6] * rho + m[7] * gamma + m[8] * beta};
}

double finiteOrZero(double v)
{
    return std::isfinite(v) ? v : 0;
}

// The display's bytes for one colour, one a channel. The buffer has room for every channel count a display
// profile can have, although only gray, RGB and CMYK displays are read.
struct DisplayBytes
{
    unsigned char b[gfxColorMaxComps] = {};
};

DisplayBytes xyzToDisplay(const GfxColorTransform &transform, const GfxCIEXYZ &c, const GfxCIEPoints &w)
{
    const GfxCIEXYZ d50 = bradfordToWhite(c, w, d50Target);
    // Degenerate white points and components give infinities and NaNs, which lcms2 has no defined use for.
    const double in[3] = {finiteOrZero(d50.X), finiteOrZero(d50.Y), finiteOrZero(d50.Z)};
    DisplayBytes out;
    cmsDoTransform(transform.getTransform(), in, out.b, 1);
    return out;
}

// The threshold and slope are those of this library's curve, slightly off the sRGB standard's 0.0031308 and
// 12.92; the two pieces meet more closely with them.
double sRGBCurve(double v)
{
    if (v <= 0.003039492509987844) {
        return 12.92321 * v;
    }
    return 1.055 * std::pow(v, 0.4166666666666667) - 0.055;
}

double clip01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

void xyzToSRGB(const GfxCIEXYZ &c, const GfxCIEPoints &w, GfxRGB *rgb)
{
    const GfxCIEXYZ d65 = bradfordToWhite(c, w, d65Target);
    const double r = 3.240449 * d65.X - 1.537136 * d65.Y - 0.498531 * d65.Z;
    const double g = -0.969265 * d65.X + 1.876011 * d65.Y + 0.041556 * d65.Z;
    const double b = 0.055643 * d65.X - 0.204026 * d65.Y + 1.057229 * d65.Z;
    rgb->r = doubleToComp(sRGBCurve(clip01(r)));
    rgb->g = doubleToComp(sRGBCurve(clip01(g)));
    rgb->b = doubleToComp(sRGBCurve(clip01(b)));
}

int transformTypeOf(const GfxColorTransform *transform)
{
    return transform ? transform->getTransformPixelType() : -1;
}

// What a space hands to the shared conversions: its colour in XYZ, its white point, its display transform
// (may be null) and whether RGB goes through a CMYK display as well (Lab only).
struct CIEColor
{
    GfxCIEXYZ xyz;
    const GfxCIEPoints &white;
    const GfxColorTransform *transform;
    bool rgbThroughCMYKDisplay;
};

void cieToRGB(const CIEColor &c, GfxRGB *rgb)
{
    const int type = transformTypeOf(c.transform);
    if (type == PT_RGB) {
        const DisplayBytes out = xyzToDisplay(*c.transform, c.xyz, c.white);
        rgb->r = byteToComp(out.b[0]);
        rgb->g = byteToComp(out.b[1]);
        rgb->b = byteToComp(out.b[2]);
    } else if (type == PT_CMYK && c.rgbThroughCMYKDisplay) {
        const DisplayBytes out = xyzToDisplay(*c.transform, c.xyz, c.white);
        double r, g, b;
        gfxCMYKCubeToRGB(out.b[0] / 255.0, out.b[1] / 255.0, out.b[2] / 255.0, out.b[3] / 255.0, &r, &g, &b);
        rgb->r = clampComp(doubleToComp(r));
        rgb->g = clampComp(doubleToComp(g));
        rgb->b = clampComp(doubleToComp(b));
    } else {
        xyzToSRGB(c.xyz, c.white, rgb);
    }
}

void cieToGray(const CIEColor &c, GfxGray *gray)
{
    if (transformTypeOf(c.transform) == PT_GRAY) {
        *gray = byteToComp(xyzToDisplay(*c.transform, c.xyz, c.white).b[0]);
        return;
    }
    GfxRGB rgb;
    cieToRGB(c, &rgb);
    *gray = clampComp(saturatingCast<GfxColorComp>(0.299 * rgb.r + 0.587 * rgb.g + 0.114 * rgb.b + 0.5));
}

void cieToCMYK(const CIEColor &c, GfxCMYK *cmyk)
{
    if (transformTypeOf(c.transform) == PT_CMYK) {
        const DisplayBytes out = xyzToDisplay(*c.transform, c.xyz, c.white);
        cmyk->c = byteToComp(out.b[0]);
        cmyk->m = byteToComp(out.b[1]);
        cmyk->y = byteToComp(out.b[2]);
        cmyk->k = byteToComp(out.b[3]);
        return;
    }
    GfxRGB rgb;
    cieToRGB(c, &rgb);
    const GfxColorComp cc = clampComp(gfxColorComp1 - rgb.r);
    const GfxColorComp m = clampComp(gfxColorComp1 - rgb.g);
    const GfxColorComp y = clampComp(gfxColorComp1 - rgb.b);
    const GfxColorComp k = std::min({cc, m, y});
    cmyk->c = cc - k;
    cmyk->m = m - k;
    cmyk->y = y - k;
    cmyk->k = k;
}

} // namespace

//------------------------------------------------------------------------
// GfxCalGrayColorSpace
//------------------------------------------------------------------------

GfxCalGrayColorSpace::GfxCalGrayColorSpace() = default;

GfxCalGrayColorSpace::~GfxCalGrayColorSpace() = default;

std::unique_ptr<GfxCalGrayColorSpace> GfxCalGrayColorSpace::parse(const Array &arr, GfxState *state)
{
    const Object dictObj = arr.get(1);
    const Dict *dict = familyDict(dictObj, "Bad CalGray color space");
    if (!dict) {
        return nullptr;
    }
    auto cs = std::make_unique<GfxCalGrayColorSpace>();
    readPoints(*dict, &cs->points, keepDefault);
    const Object gammaObj = dict->lookup("Gamma");
    if (gammaObj.isNum()) {
        cs->gamma = gammaObj.getNumber();
    }
    if (state) {
        cs->displayTransform = state->getXYZ2DisplayTransform();
    }
    return cs;
}

std::unique_ptr<GfxColorSpace> GfxCalGrayColorSpace::copy() const
{
    auto cs = std::make_unique<GfxCalGrayColorSpace>();
    cs->points = points;
    cs->gamma = gamma;
    cs->displayTransform = displayTransform;
    return cs;
}

GfxCIEXYZ GfxCalGrayColorSpace::getXYZ(const GfxColor *color) const
{
    const double t = std::pow(compToDouble(color->c[0]), gamma);
    return {points.whiteX * t, points.whiteY * t, points.whiteZ * t};
}

void GfxCalGrayColorSpace::getGray(const GfxColor *color, GfxGray *gray) const
{
    cieToGray({getXYZ(color), points, displayTransform.get(), false}, gray);
}

void GfxCalGrayColorSpace::getRGB(const GfxColor *color, GfxRGB *rgb) const
{
    cieToRGB({getXYZ(color), points, displayTransform.get(), false}, rgb);
}

void GfxCalGrayColorSpace::getCMYK(const GfxColor *color, GfxCMYK *cmyk) const
{
    cieToCMYK({getXYZ(color), points, displayTransform.get(), false}, cmyk);
}

void GfxCalGrayColorSpace::getDeviceN(const GfxColor *color, GfxColor *deviceN) const
{
    getDeviceNThroughCMYK(color, deviceN);
}

void GfxCalGrayColorSpace::getDefaultColor(GfxColor *color) const
{
    color->c[0] = 0;
}

//------------------------------------------------------------------------
// GfxCalRGBColorSpace
//------------------------------------------------------------------------

GfxCalRGBColorSpace::GfxCalRGBColorSpace() = default;

GfxCalRGBColorSpace::~GfxCalRGBColorSpace() = default;

std::unique_ptr<GfxCalRGBColorSpace> GfxCalRGBColorSpace::parse(const Array &arr, GfxState *state)
{
    const Object dictObj = arr.get(1);
    const Dict *dict = familyDict(dictObj, "Bad CalRGB color space");
    if (!dict) {
        return nullptr;
    }
    auto cs = std::make_unique<GfxCalRGBColorSpace>();
    readPoints(*dict, &cs->points, keepDefault);
    readNumbers<3>(*dict, "Gamma", {&cs->gammaR, &cs->gammaG, &cs->gammaB}, keepDefault);
    double *const m = cs->mat;
    readNumbers<9>(*dict, "Matrix", {&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8]}, keepDefault);
    if (state) {
        cs->displayTransform = state->getXYZ2DisplayTransform();
    }
    return cs;
}

std::unique_ptr<GfxColorSpace> GfxCalRGBColorSpace::copy() const
{
    auto cs = std::make_unique<GfxCalRGBColorSpace>();
    cs->points = points;
    cs->gammaR = gammaR;
    cs->gammaG = gammaG;
    cs->gammaB = gammaB;
    std::copy(std::begin(mat), std::end(mat), cs->mat);
    cs->displayTransform = displayTransform;
    return cs;
}

GfxCIEXYZ GfxCalRGBColorSpace::getXYZ(const GfxColor *color) const
{
    const double t1 = std::pow(compToDouble(color->c[0]), gammaR);
    const double t2 = std::pow(compToDouble(color->c[1]), gammaG);
    const double t3 = std::pow(compToDouble(color->c[2]), gammaB);
    return {mat[0] * t1 + mat[3] * t2 + mat[6] * t3, mat[1] * t1 + mat[4] * t2 + mat[7] * t3,
            mat[2] * t1 + mat[5] * t2 + mat[8] * t3};
}

void GfxCalRGBColorSpace::getGray(const GfxColor *color, GfxGray *gray) const
{
    cieToGray({getXYZ(color), points, displayTransform.get(), false}, gray);
}

void GfxCalRGBColorSpace::getRGB(const GfxColor *color, GfxRGB *rgb) const
{
    cieToRGB({getXYZ(color), points, displayTransform.get(), false}, rgb);
}

void GfxCalRGBColorSpace::getCMYK(const GfxColor *color, GfxCMYK *cmyk) const
{
    cieToCMYK({getXYZ(color), points, displayTransform.get(), false}, cmyk);
}

void GfxCalRGBColorSpace::getDeviceN(const GfxColor *color, GfxColor *deviceN) const
{
    getDeviceNThroughCMYK(color, deviceN);
}

void GfxCalRGBColorSpace::getDefaultColor(GfxColor *color) const
{
    color->c[0] = color->c[1] = color->c[2] = 0;
}

//------------------------------------------------------------------------
// GfxLabColorSpace
//------------------------------------------------------------------------

GfxLabColorSpace::GfxLabColorSpace() = default;

GfxLabColorSpace::~GfxLabColorSpace() = default;

std::unique_ptr<GfxLabColorSpace> GfxLabColorSpace::parse(const Array &arr, GfxState *state)
{
    const Object dictObj = arr.get(1);
    const Dict *dict = familyDict(dictObj, "Bad Lab color space");
    if (!dict) {
        return nullptr;
    }
    auto cs = std::make_unique<GfxLabColorSpace>();
    bool bad = false;
    // Unlike CalGray and CalRGB, a Lab space with a non-number in one of its arrays is refused.
    const auto refuse = [&bad](size_t) { bad = true; };
    readPoints(*dict, &cs->points, refuse);
    readNumbers<4>(*dict, "Range", {&cs->aMin, &cs->aMax, &cs->bMin, &cs->bMax}, refuse);
    if (bad) {
        error(errSyntaxWarning, -1, "Bad Lab color space");
        return nullptr;
    }
    if (state) {
        cs->displayTransform = state->getXYZ2DisplayTransform();
    }
    return cs;
}

std::unique_ptr<GfxColorSpace> GfxLabColorSpace::copy() const
{
    auto cs = std::make_unique<GfxLabColorSpace>();
    cs->points = points;
    cs->aMin = aMin;
    cs->aMax = aMax;
    cs->bMin = bMin;
    cs->bMax = bMax;
    cs->displayTransform = displayTransform;
    return cs;
}

GfxCIEXYZ GfxLabColorSpace::labToXYZ(const GfxColor *color) const
{
    const double fy = (compToDouble(color->c[0]) + 16) / 116;
    const double fx = fy + compToDouble(color->c[1]) / 500;
    const double fz = fy - compToDouble(color->c[2]) / 200;
    // The inverse of the L*a*b* function: a cube above 6/29, the linear piece (f - 4/29) * 108/841 below.
    const auto g = [](double f) {
        return f >= 0.20689655172413793 ? f * f * f : (f - 0.13793103448275862) * 0.12841854934601665;
    };
    return {points.whiteX * g(fx), points.whiteY * g(fy), points.whiteZ * g(fz)};
}

void GfxLabColorSpace::getGray(const GfxColor *color, GfxGray *gray) const
{
    cieToGray({labToXYZ(color), points, displayTransform.get(), true}, gray);
}

void GfxLabColorSpace::getRGB(const GfxColor *color, GfxRGB *rgb) const
{
    cieToRGB({labToXYZ(color), points, displayTransform.get(), true}, rgb);
}

void GfxLabColorSpace::getCMYK(const GfxColor *color, GfxCMYK *cmyk) const
{
    cieToCMYK({labToXYZ(color), points, displayTransform.get(), true}, cmyk);
}

void GfxLabColorSpace::getDeviceN(const GfxColor *color, GfxColor *deviceN) const
{
    getDeviceNThroughCMYK(color, deviceN);
}

void GfxLabColorSpace::getDefaultColor(GfxColor *color) const
{
    const auto nearestZero = [](double lo, double hi) {
        return lo > 0 ? doubleToComp(lo) : hi < 0 ? doubleToComp(hi) : 0;
    };
    color->c[0] = 0;
    color->c[1] = nearestZero(aMin, aMax);
    color->c[2] = nearestZero(bMin, bMax);
}

void GfxLabColorSpace::getDefaultRanges(double *decodeLow, double *decodeRange, int) const
{
    decodeLow[0] = 0;
    decodeRange[0] = 100;
    decodeLow[1] = aMin;
    decodeRange[1] = aMax - aMin;
    decodeLow[2] = bMin;
    decodeRange[2] = bMax - bMin;
}
