#ifndef CORVANE_GRAPHICS_GFXUNIVARIATESHADING_H
#define CORVANE_GRAPHICS_GFXUNIVARIATESHADING_H

// Axial (ShadingType 2) and radial (ShadingType 3) shadings: colour varies along one parameter. A parameter s in
// [0, 1] places a point on the axis or a circle; t = t0 + s·(t1 - t0) runs over the Domain and the functions map
// it to a colour. The raster device looks a colour up per pixel, so a fill first builds a cache of colours over
// the part of the parameter range it can see, and each pixel then costs a search (mostly answered by the hint of
// the previous pixel) and one linear interpolation.

#include <cstdlib>
#include <memory>

#include "graphics/GfxShading.h"

struct Matrix;

class GfxUnivariateShading : public GfxShading
{
public:
    // The largest colour cache one fill builds. At 600 dpi a gradient across a poster spans hundreds of
    // thousands of device pixels, and a cache of one entry per pixel would allocate tens of megabytes and
    // evaluate the functions as often. 8-bit output tells at most 256 levels of a component apart: with 4096
    // entries a full-range ramp moves by a sixteenth of a level between neighbours, far below what
    // interpolation can show, and a cache of 32 components stays near a megabyte.
    static constexpr int maxCacheSize = 4096;

    GfxUnivariateShading(int typeA, double t0A, double t1A, GfxShadingFunctions &&funcsA, bool extend0A, bool extend1A);
    // Without the cache.
    explicit GfxUnivariateShading(const GfxUnivariateShading *shading);
    ~GfxUnivariateShading() override;

    bool init(GfxResourceLookup *res, Dict *dict, GfxOutputServices *out, GfxState *state) override;

    // The part [lower, upper] of s in [0, 1] whose geometry can touch the box.
    virtual void getParameterRange(double *lower, double *upper, double xMin, double yMin, double xMax,
                                   double yMax) const = 0;
    // The length in shading space that the parameter covers between sMin and sMax.
    virtual double getDistance(double sMin, double sMax) const = 0;

    // Writes the first getColorComponents() components of the colour at t and returns their number. Updates the
    // cache hint, so one shading serves one fill at a time.
    int getColor(double t, GfxColor *color);

    // Builds the cache for a fill of the user-space box drawn through ctm, or leaves none where it would not
    // pay: no functions, a fill of fewer device pixels than entries, a visible parameter range of no length.
    void setupCache(const Matrix *ctm, double xMin, double yMin, double xMax, double yMax);

    double getDomain0() const { return t0; }
    double getDomain1() const { return t1; }
    bool getExtend0() const { return extend0; }
    bool getExtend1() const { return extend1; }
    int getNFuncs() const { return static_cast<int>(funcs.size()); }
    const Function *getFunc(int i) const { return funcs[i].get(); }
    // The output count of the first function times the number of functions.
    int getColorComponents() const { return nOut; }
    // 0 when there is no cache.
    int getCacheCount() const { return cacheCount; }

protected:
    // Domain, Function and Extend of an axial or radial shading dictionary; false when the functions do not
    // parse. An Extend element that is not a boolean leaves its flag false, with a warning when `warnExtend`.
    struct CommonEntries
    {
        double t0 = 0;
        double t1 = 1;
        GfxShadingFunctions funcs;
        bool extend0 = false;
        bool extend1 = false;
    };
    static bool readCommonEntries(Dict *dict, bool warnExtend, CommonEntries *entries);

private:
    struct FreeDeleter
    {
        void operator()(double *p) const { std::free(p); }
    };

    // All gfxColorMaxComps values of the functions at t.
    void evaluate(double t, double *out) const;
    // The cache interval [h - 1, h] for t, starting from the hint.
    int findInterval(double t) const;
    bool reserveCache(int entries);

    double t0, t1;
    GfxShadingFunctions funcs;
    bool extend0, extend1;
    int nOut;

    // One block: cacheCount keys of t, ascending and evenly spaced, then a reciprocal key spacing per entry,
    // then cacheCount rows of nOut colour values. It is kept for the next fill, which mostly needs as much.
    std::unique_ptr<double, FreeDeleter> cacheBlock;
    int cacheCapacity = 0;
    int cacheCount = 0;
    int cacheHint = 0;
    double *cacheKeys = nullptr;
    double *cacheInvSteps = nullptr;
    double *cacheColors = nullptr;
};

// The axis runs from (x0, y0) at s = 0 to (x1, y1) at s = 1.
class GfxAxialShading : public GfxUnivariateShading
{
public:
    GfxAxialShading(double x0A, double y0A, double x1A, double y1A, double t0A, double t1A,
                    GfxShadingFunctions &&funcsA, bool extend0A, bool extend1A);
    explicit GfxAxialShading(const GfxAxialShading *shading);
    ~GfxAxialShading() override;

    static std::unique_ptr<GfxAxialShading> parse(GfxResourceLookup *res, Dict *dict, GfxOutputServices *out,
                                                  GfxState *state);

    std::unique_ptr<GfxShading> copy() const override;
    void getParameterRange(double *lower, double *upper, double xMin, double yMin, double xMax,
                           double yMax) const override;
    double getDistance(double sMin, double sMax) const override;

    double getX0() const { return x0; }
    double getY0() const { return y0; }
    double getX1() const { return x1; }
    double getY1() const { return y1; }

private:
    double x0, y0, x1, y1;
};

// The circle at s has the centre (x0 + s·dx, y0 + s·dy) and the radius r0 + s·dr, with d the end minus the
// start circle's value.
class GfxRadialShading : public GfxUnivariateShading
{
public:
    GfxRadialShading(double x0A, double y0A, double r0A, double x1A, double y1A, double r1A, double t0A, double t1A,
                     GfxShadingFunctions &&funcsA, bool extend0A, bool extend1A);
    explicit GfxRadialShading(const GfxRadialShading *shading);
    ~GfxRadialShading() override;

    static std::unique_ptr<GfxRadialShading> parse(GfxResourceLookup *res, Dict *dict, GfxOutputServices *out,
                                                   GfxState *state);

    std::unique_ptr<GfxShading> copy() const override;
    void getParameterRange(double *lower, double *upper, double xMin, double yMin, double xMax,
                           double yMax) const override;
    double getDistance(double sMin, double sMax) const override;

    double getX0() const { return x0; }
    double getY0() const { return y0; }
    double getR0() const { return r0; }
    double getX1() const { return x1; }
    double getY1() const { return y1; }
    double getR1() const { return r1; }

private:
    double x0, y0, r0, x1, y1, r1;
};

#endif
