#ifndef CORVANE_GRAPHICS_GFXSHADING_H
#define CORVANE_GRAPHICS_GFXSHADING_H

// Smooth colour fields, painted by the sh operator or as the colour of a shading pattern. GfxShading::parse
// chooses the class by ShadingType and reads what every type shares (ColorSpace, Background, BBox); each class
// then ties its functions to the colour space. The interpreter subdivides the shadings that a device does not
// fill itself, through the colour queries of each class.

#include <array>
#include <memory>
#include <vector>

#include "graphics/GfxColor.h"
#include "graphics/GfxColorSpace.h"

class Array;
class Dict;
class Function;
class GfxOutputServices;
class GfxResourceLookup;
class GfxState;
class Object;

// The PDF ShadingType.
enum GfxShadingKind
{
    functionShading = 1,
    axialShading = 2,
    radialShading = 3,
    freeFormTriangleShading = 4,
    latticeFormTriangleShading = 5,
    coonsPatchMeshShading = 6,
    tensorPatchMeshShading = 7
};

using GfxShadingFunctions = std::vector<std::unique_ptr<Function>>;

// Reads an array of exactly `count` elements into out[0 .. count - 1], references resolved; elements that are
// not numbers leave their entries as they were. False, with `out` untouched, for any other value. Shadings and
// patterns read their coordinates, matrices and boxes this way.
bool gfxReadNumberArray(const Object &arr, int count, double *out);
// The dictionary of a dictionary or stream object; null for any other value.
Dict *gfxDictOf(const Object *obj);

class GfxShading
{
public:
    // A shading names at most one function per colour component.
    static constexpr int maxFunctions = gfxColorMaxComps;

    // No colour space, no Background, no BBox.
    explicit GfxShading(int typeA);
    // Every base field; the colour space through its own copy.
    explicit GfxShading(const GfxShading *shading);
    virtual ~GfxShading();
    GfxShading(const GfxShading &) = delete;
    GfxShading &operator=(const GfxShading &) = delete;

    // The shading a dictionary or stream describes; null (after a message) when it describes none. res, out and
    // state are handed on to colour-space parsing and may be null.
    static std::unique_ptr<GfxShading> parse(GfxResourceLookup *res, Object *obj, GfxOutputServices *out,
                                             GfxState *state);

    // A deep copy of the same class that shares nothing with this one.
    virtual std::unique_ptr<GfxShading> copy() const = 0;

    // Reads the entries every type shares. A bad Background or BBox is reported and dropped; only a colour space
    // that does not parse fails. Classes with functions extend it with the function rule.
    virtual bool init(GfxResourceLookup *res, Dict *dict, GfxOutputServices *out, GfxState *state);

    // GfxShadingKind.
    int getType() const { return type; }
    // Non-null once init has succeeded.
    GfxColorSpace *getColorSpace() const { return colorSpace.get(); }
    const GfxColor *getBackground() const { return &background; }
    bool getHasBackground() const { return hasBackground; }
    void getBBox(double *xMinA, double *yMinA, double *xMaxA, double *yMaxA) const
    {
        *xMinA = bbox[0];
        *yMinA = bbox[1];
        *xMaxA = bbox[2];
        *yMaxA = bbox[3];
    }
    bool getHasBBox() const { return hasBBox; }

protected:
    // The function rule: `funcs` holds one function of `nInputs` inputs and as many outputs as the colour space
    // has components, or one such function of one output per component; `noneAllowed` admits an empty list.
    // A count outside the rule fails silently; the first function of a wrong shape fails with a warning naming
    // `className`.
    bool checkFunctions(const GfxShadingFunctions &funcs, int nInputs, bool noneAllowed, const char *className) const;

    // The Function entry of function-based, axial and radial shadings: an array of 1 to maxFunctions functions,
    // or one function. False when it is neither or a function does not parse.
    static bool parseFunctions(const Object &funcObj, GfxShadingFunctions *funcs);
    // The Function entry of the meshes, which may give none: a missing entry or an empty array means colours
    // given directly. False for an array of more than maxFunctions or a function that does not parse.
    static bool parseOptionalFunctions(const Object &funcObj, GfxShadingFunctions *funcs);
    // Every element of `arr` as a function, in order; false at the first that does not parse. The functions of
    // one shading share one allowance of sub-functions and sample tables.
    static bool parseFunctionArray(const Array &arr, GfxShadingFunctions *funcs);
    static GfxShadingFunctions copyFunctions(const GfxShadingFunctions &funcs);
    // All gfxColorMaxComps values of the functions at the inputs `in` (Function::maxArgs of them), function i
    // writing from position i; the positions no function writes are 0.
    static void evaluateFunctions(const GfxShadingFunctions &funcs, const double *in, double *out);
    // The colour of a parameterized mesh at t: every component of evaluateFunctions at t, as a colour.
    static void getFunctionsColor(const GfxShadingFunctions &funcs, double t, GfxColor *color);

private:
    static bool parseOneFunction(const Object &funcObj, GfxShadingFunctions *funcs);
    void readBackground(const Object &obj);
    void readBBox(const Object &obj);

    int type;
    bool hasBackground = false;
    bool hasBBox = false;
    std::unique_ptr<GfxColorSpace> colorSpace;
    GfxColor background = {};
    double bbox[4] = {};
};

// ShadingType 1: colours from functions of two inputs over a rectangular domain.
class GfxFunctionShading : public GfxShading
{
public:
    GfxFunctionShading(double x0A, double y0A, double x1A, double y1A, const std::array<double, 6> &matrixA,
                       GfxShadingFunctions &&funcsA);
    explicit GfxFunctionShading(const GfxFunctionShading *shading);
    ~GfxFunctionShading() override;

    static std::unique_ptr<GfxFunctionShading> parse(GfxResourceLookup *res, Dict *dict, GfxOutputServices *out,
                                                     GfxState *state);

    std::unique_ptr<GfxShading> copy() const override;
    bool init(GfxResourceLookup *res, Dict *dict, GfxOutputServices *out, GfxState *state) override;

    // The domain is [x0 x1] by [y0 y1].
    double getX0() const { return x0; }
    double getY0() const { return y0; }
    double getX1() const { return x1; }
    double getY1() const { return y1; }
    // Maps the domain into shading space.
    const std::array<double, 6> &getMatrix() const { return matrix; }
    int getNFuncs() const { return static_cast<int>(funcs.size()); }
    const Function *getFunc(int i) const { return funcs[i].get(); }

    // The colour at (x, y) of the domain; all gfxColorMaxComps components are written. Functions cache their
    // last result, so one shading serves one thread at a time.
    void getColor(double x, double y, GfxColor *color) const;

private:
    double x0, y0, x1, y1;
    std::array<double, 6> matrix;
    GfxShadingFunctions funcs;
};

#endif
