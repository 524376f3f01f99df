// Parses arbitrary bytes as one PDF object and reads it both as a pattern and as a shading. Every shading that
// parses gives colours at points taken from the input; axial and radial shadings also report parameter ranges
// and build their colour caches for boxes and matrices taken from the input, before and after a copy; meshes
// give every triangle and patch with their colours.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/Error.h"
#include "graphics/GfxGouraudTriangleShading.h"
#include "graphics/GfxPatchMeshShading.h"
#include "graphics/GfxPattern.h"
#include "graphics/GfxShading.h"
#include "graphics/GfxUnivariateShading.h"
#include "graphics/Matrix.h"
#include "objects/Parser.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

void quiet(ErrorCategory, Goffset, const char *) {}

// Doubles drawn from the input's last bytes: mostly small, some huge or tiny, never NaN (the parsers never
// produce it from PDF numbers either).
class Numbers
{
public:
    Numbers(const uint8_t *dataA, size_t sizeA) : data(dataA), size(sizeA) {}
    double next()
    {
        const uint8_t b = size ? data[(pos++ * 131) % size] : 0;
        switch (b & 7) {
        case 0:
            return 0;
        case 1:
            return (b >> 3) * 1e6;
        case 2:
            return (b >> 3) * 1e-7;
        default:
            return (static_cast<int>(b) - 128) / 16.0;
        }
    }

private:
    const uint8_t *data;
    size_t size;
    size_t pos = 0;
};

void useUnivariate(GfxUnivariateShading &s, Numbers &numbers)
{
    for (int round = 0; round < 3; ++round) {
        double lower, upper;
        const double xMin = numbers.next(), yMin = numbers.next();
        const double xMax = xMin + numbers.next(), yMax = yMin + numbers.next();
        s.getParameterRange(&lower, &upper, xMin, yMin, xMax, yMax);
        s.getDistance(lower, upper);
        Matrix ctm{{numbers.next(), numbers.next(), numbers.next(), numbers.next(), numbers.next(), numbers.next()}};
        s.setupCache(&ctm, xMin, yMin, xMax, yMax);
        GfxColor color;
        for (int i = 0; i < 16; ++i) {
            s.getColor(numbers.next(), &color);
        }
    }
}

void useTriangles(const GfxGouraudTriangleShading &s, Numbers &numbers)
{
    double x[3], y[3], t[3];
    GfxColor color[3];
    for (int i = 0; i < s.getNTriangles(); ++i) {
        s.getTriangle(i, &x[0], &y[0], &color[0], &x[1], &y[1], &color[1], &x[2], &y[2], &color[2]);
        s.getTriangle(i, &x[0], &y[0], &t[0], &x[1], &y[1], &t[1], &x[2], &y[2], &t[2]);
        if (s.isParameterized()) {
            s.getParameterizedColor((t[0] + t[1] + t[2]) / 3, &color[0]);
        }
    }
    if (s.isParameterized()) {
        s.getParameterizedColor(numbers.next(), &color[0]);
    }
}

void usePatches(const GfxPatchMeshShading &s, Numbers &numbers)
{
    if (!s.isParameterized()) {
        return;
    }
    GfxColor color;
    for (int i = 0; i < s.getNPatches(); ++i) {
        for (int corner = 0; corner < 4; ++corner) {
            s.getParameterizedColor(s.getPatch(i)->color[corner / 2][corner % 2].c[0], &color);
        }
    }
    s.getParameterizedColor(numbers.next(), &color);
}

void useShading(GfxShading &shading, Numbers &numbers)
{
    if (auto *f = dynamic_cast<GfxFunctionShading *>(&shading)) {
        GfxColor color;
        for (int i = 0; i < 16; ++i) {
            f->getColor(numbers.next(), numbers.next(), &color);
        }
    } else if (auto *u = dynamic_cast<GfxUnivariateShading *>(&shading)) {
        useUnivariate(*u, numbers);
    } else if (auto *g = dynamic_cast<GfxGouraudTriangleShading *>(&shading)) {
        useTriangles(*g, numbers);
    } else if (auto *m = dynamic_cast<GfxPatchMeshShading *>(&shading)) {
        usePatches(*m, numbers);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Sample tables and programs grow with the data; larger inputs add nothing but time.
    if (size > 65536) {
        return 0;
    }
    setErrorCallback(quiet);
    {
        XRef xref;
        const char *bytes = reinterpret_cast<const char *>(data);
        Parser parser(&xref, std::make_unique<MemStream>(bytes, 0, static_cast<Goffset>(size), Object(objNull)), true);
        Object obj = parser.getObj();
        Numbers numbers(data, size);

        if (std::unique_ptr<GfxPattern> pattern = GfxPattern::parse(nullptr, &obj, nullptr, nullptr, -1)) {
            std::unique_ptr<GfxPattern> copy = pattern->copy();
            pattern.reset();
            if (auto *sp = dynamic_cast<GfxShadingPattern *>(copy.get())) {
                useShading(*sp->getShading(), numbers);
            }
        }
        if (std::unique_ptr<GfxShading> shading = GfxShading::parse(nullptr, &obj, nullptr, nullptr)) {
            useShading(*shading, numbers);
            std::unique_ptr<GfxShading> copy = shading->copy();
            shading.reset();
            useShading(*copy, numbers);
        }
    }
    setErrorCallback(nullptr);
    return 0;
}
