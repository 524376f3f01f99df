/*
 * Builds shadings from their dictionaries or streams and evaluates the functions that give their
 * colours. The general parse picks a class by ShadingType; the function-based class, whose code is
 * here, then reads its domain, matrix and functions, creates the object and calls init. The order
 * matters: init loads the colour space first, because the background and the shape of the
 * functions are both checked against its component count. Colour queries run the functions into a
 * zeroed array of full colour width, so the components that no function writes come out as 0.
 */
#include "graphics/GfxShading.h"

#include <algorithm>

#include "base/Error.h"
#include "graphics/Function.h"
#include "graphics/GfxGouraudTriangleShading.h"
#include "graphics/GfxPatchMeshShading.h"
#include "graphics/GfxUnivariateShading.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Object.h"

// True says only that the value is an array of the right length, so callers should put defaults
// into out first: [1 /A 3] read over 0 0 0 leaves 1 0 3.
bool gfxReadNumberArray(const Object &arr, int count, double *out)
{
    if (!arr.isArray() || arr.arrayGetLength() != count) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const Object elem = arr.getArrayItem(i);
        if (elem.isNum()) {
            out[i] = elem.getNumber();
        }
    }
    return true;
}

// A null pointer is accepted and gives null, so callers can pass an optional object straight in.
Dict *gfxDictOf(const Object *obj)
{
    if (obj && obj->isDictObject()) {
        return obj->getDictPtr();
    }
    if (obj && obj->isStream()) {
        return obj->streamGetDict();
    }
    return nullptr;
}

//------------------------------------------------------------------------
// GfxShading
//------------------------------------------------------------------------

GfxShading::GfxShading(int typeA) : type(typeA) {}

// Takes a pointer because the ordinary copy constructor is deleted; the copy constructors of
// derived classes start here. The colour space may still be null when the source has not been
// through init.
GfxShading::GfxShading(const GfxShading *shading)
    : type(shading->type), hasBackground(shading->hasBackground), hasBBox(shading->hasBBox),
      colorSpace(shading->colorSpace ? shading->colorSpace->copy() : nullptr), background(shading->background)
{
    std::copy(std::begin(shading->bbox), std::end(shading->bbox), bbox);
}

GfxShading::~GfxShading() = default;

std::unique_ptr<GfxShading> GfxShading::parse(GfxResourceLookup *res, Object *obj, GfxOutputServices *out,
                                              GfxState *state)
{
    Dict *dict = gfxDictOf(obj);
    if (!dict) {
        return nullptr;
    }
    const Object typeObj = dict->lookup("ShadingType");
    if (!typeObj.isInt()) {
        error(errSyntaxWarning, -1, "Invalid ShadingType in shading dictionary");
        return nullptr;
    }
    const int typeA = typeObj.getInt();
    // Types 1 to 3 need only the dictionary, so a stream object is accepted for them as well and
    // its data is not read here.
    switch (typeA) {
    case functionShading:
        return GfxFunctionShading::parse(res, dict, out, state);
    case axialShading:
        return GfxAxialShading::parse(res, dict, out, state);
    case radialShading:
        return GfxRadialShading::parse(res, dict, out, state);
    case freeFormTriangleShading:
    case latticeFormTriangleShading:
    case coonsPatchMeshShading:
    case tensorPatchMeshShading:
        // Mesh data is a packed bit stream after the dictionary.
        if (!obj->isStream()) {
            error(errSyntaxWarning, -1, "Invalid Type {0:d} shading object", typeA);
            return nullptr;
        }
        // Relies on the order of the enum: only types 4 to 7 get this far, so 4 and 5 go to the
        // triangle class and 6 and 7 to the patch class.
        if (typeA <= latticeFormTriangleShading) {
            return GfxGouraudTriangleShading::parse(res, typeA, dict, obj->getStream(), out, state);
        }
        return GfxPatchMeshShading::parse(res, typeA, dict, obj->getStream(), out, state);
    default:
        error(errSyntaxWarning, -1, "Unimplemented shading type {0:d}", typeA);
        return nullptr;
    }
}

// The colour space has to come first, because readBackground asks it how many components to
// expect. When it fails, the other entries are not read and the object should be discarded.
bool GfxShading::init(GfxResourceLookup *res, Dict *dict, GfxOutputServices *out, GfxState *state)
{
    Object csObj = dict->lookup("ColorSpace");
    colorSpace = GfxColorSpace::parse(res, &csObj, out, state, 0);
    if (!colorSpace) {
        error(errSyntaxWarning, -1, "Bad color space in shading dictionary");
        return false;
    }
    readBackground(dict->lookup("Background"));
    readBBox(dict->lookup("BBox"));
    return true;
}

// Components are kept unclamped: the filling code converts them through the colour space like any colour.
void GfxShading::readBackground(const Object &obj)
{
    // Cleared before any test, so that each early return leaves the shading without a background.
    // A missing entry takes the first of these returns and is not reported.
    background = {};
    hasBackground = false;
    if (!obj.isArray()) {
        return;
    }
    const int nComps = colorSpace->getComponentCount();
    if (obj.arrayGetLength() != nComps) {
        error(errSyntaxWarning, -1, "Bad Background in shading dictionary");
        return;
    }
    hasBackground = true;
    // The cap keeps the writes inside the fixed array of a colour, whatever component count the
    // space reports.
    for (int i = 0; i < std::min(nComps, gfxColorMaxComps); ++i) {
        const Object elem = obj.getArrayItem(i);
        if (elem.isNum()) {
            background.c[i] = doubleToComp(elem.getNumber());
        } else {
            // One bad element spoils the whole background, but the loop carries on, so there is a
            // single warning after it rather than one for each element.
            background.c[i] = 0;
            hasBackground = false;
        }
    }
    if (!hasBackground) {
        error(errSyntaxWarning, -1, "Bad Background in shading dictionary");
    }
}

void GfxShading::readBBox(const Object &obj)
{
    // Reset first for the same reason as the background: a missing or malformed box must not leave
    // old values behind.
    std::fill(std::begin(bbox), std::end(bbox), 0.0);
    hasBBox = false;
    if (!obj.isArray()) {
        return;
    }
    if (obj.arrayGetLength() != 4) {
        error(errSyntaxWarning, -1, "Bad BBox in shading dictionary");
        return;
    }
    // The flag, not the numbers, says whether the box counts. [0 0 /A 10] stores 0 0 0 10 and
    // still ends with hasBBox false, so callers must ask getHasBBox before they use getBBox.
    hasBBox = true;
    for (int i = 0; i < 4; ++i) {
        const Object elem = obj.getArrayItem(i);
        if (elem.isNum()) {
            bbox[i] = elem.getNumber();
        } else {
            hasBBox = false;
        }
    }
    if (!hasBBox) {
        error(errSyntaxWarning, -1, "Bad BBox in shading dictionary (Values not numbers)");
    }
}

// Needs the colour space, so it may run only after the base init has succeeded.
bool GfxShading::checkFunctions(const GfxShadingFunctions &funcs, int nInputs, bool noneAllowed,
                                const char *className) const
{
    const int nComps = colorSpace->getComponentCount();
    const int nFuncs = static_cast<int>(funcs.size());
    if (nFuncs == 0) {
        return noneAllowed;
    }
    // For a three-component space, one function must give 3 outputs, or three functions must give
    // 1 each; two functions are refused. For a one-component space both forms are the same.
    if (nFuncs != 1 && nFuncs != nComps) {
        return false;
    }
    // One function makes the whole colour, or each function makes one component.
    const int nOutputs = nFuncs == 1 ? nComps : 1;
    for (const std::unique_ptr<Function> &func : funcs) {
        if (func->getInputSize() != nInputs) {
            error(errSyntaxWarning, -1, "{0:s}: function with input size != {1:d}", className, nInputs);
            return false;
        }
        if (func->getOutputSize() != nOutputs) {
            error(errSyntaxWarning, -1, "{0:s}: function with wrong output size", className);
            return false;
        }
    }
    return true;
}

// An empty array is refused here, unlike in parseOptionalFunctions, because these shadings have no
// other source of colour.
bool GfxShading::parseFunctions(const Object &funcObj, GfxShadingFunctions *funcs)
{
    if (funcObj.isArray()) {
        const Array &arr = *funcObj.getArray();
        if (arr.getLength() < 1 || arr.getLength() > maxFunctions) {
            error(errSyntaxWarning, -1, "Invalid Function array in shading dictionary");
            return false;
        }
        return parseFunctionArray(arr, funcs);
    }
    return parseOneFunction(funcObj, funcs);
}

bool GfxShading::parseOptionalFunctions(const Object &funcObj, GfxShadingFunctions *funcs)
{
    if (funcObj.isNullObject()) {
        return true;
    }
    // An empty array passes the length test, and parseFunctionArray then has nothing to loop over
    // and returns true, which gives the same result as a missing entry.
    if (funcObj.isArray()) {
        const Array &arr = *funcObj.getArray();
        if (arr.getLength() > maxFunctions) {
            error(errSyntaxWarning, -1, "Invalid Function array in shading dictionary");
            return false;
        }
        return parseFunctionArray(arr, funcs);
    }
    return parseOneFunction(funcObj, funcs);
}

bool GfxShading::parseOneFunction(const Object &funcObj, GfxShadingFunctions *funcs)
{
    std::unique_ptr<Function> func = Function::parse(funcObj);
    if (!func) {
        return false;
    }
    funcs->push_back(std::move(func));
    return true;
}

bool GfxShading::parseFunctionArray(const Array &arr, GfxShadingFunctions *funcs)
{
    // Holds the reference of the element being parsed, so that a function which leads back to
    // itself can be recognised further down.
    RefRecursionChecker usedParents;
    FunctionParseState parseState;
    for (int i = 0; i < arr.getLength(); ++i) {
        Ref ref;
        const Object elem = arr.get(i, &ref);
        usedParents.insert(ref);
        std::unique_ptr<Function> func = Function::parse(elem, usedParents, parseState);
        // Taken out again because a repeat is not a cycle: an array may name the same function for
        // two components.
        usedParents.remove(ref);
        // Functions parsed before the failure stay in funcs, so the caller has to drop the list
        // when this returns false.
        if (!func) {
            return false;
        }
        funcs->push_back(std::move(func));
    }
    return true;
}

void GfxShading::evaluateFunctions(const GfxShadingFunctions &funcs, const double *in, double *out)
{
    // Functions need not cover every position, and callers convert the whole array, so without
    // this they would read uninitialised values.
    std::fill(out, out + gfxColorMaxComps, 0.0);
    for (size_t i = 0; i < funcs.size(); ++i) {
        // init keeps every function's outputs inside the colour; a shading built without it may not.
        if (static_cast<int>(i) + funcs[i]->getOutputSize() > gfxColorMaxComps) {
            break;
        }
        // Three functions of one output write entries 0, 1 and 2 in turn; a single function of
        // three outputs writes the same entries in one call.
        funcs[i]->transform(in, out + i);
    }
}

void GfxShading::getFunctionsColor(const GfxShadingFunctions &funcs, double t, GfxColor *color)
{
    // The entries after t become 0, so the input array is fully defined even though a single value
    // matters.
    const double in[Function::maxArgs] = {t};
    double out[gfxColorMaxComps];
    evaluateFunctions(funcs, in, out);
    for (int i = 0; i < gfxColorMaxComps; ++i) {
        color->c[i] = doubleToComp(out[i]);
    }
}

// Each shading owns its functions, and a function caches its last result, so sharing them would
// tie the copies together.
GfxShadingFunctions GfxShading::copyFunctions(const GfxShadingFunctions &funcs)
{
    GfxShadingFunctions copies;
    copies.reserve(funcs.size());
    for (const std::unique_ptr<Function> &func : funcs) {
        copies.push_back(func->copy());
    }
    return copies;
}

//------------------------------------------------------------------------
// GfxFunctionShading
//------------------------------------------------------------------------

GfxFunctionShading::GfxFunctionShading(double x0A, double y0A, double x1A, double y1A,
                                       const std::array<double, 6> &matrixA, GfxShadingFunctions &&funcsA)
    : GfxShading(functionShading), x0(x0A), y0(y0A), x1(x1A), y1(y1A), matrix(matrixA), funcs(std::move(funcsA))
{
}

GfxFunctionShading::GfxFunctionShading(const GfxFunctionShading *shading)
    : GfxShading(shading), x0(shading->x0), y0(shading->y0), x1(shading->x1), y1(shading->y1), matrix(shading->matrix),
      funcs(copyFunctions(shading->funcs))
{
}

GfxFunctionShading::~GfxFunctionShading() = default;

// Domain and Matrix are treated alike: a missing entry or one of the wrong length keeps the
// default, while a non-number in an array of the right length rejects the shading.
std::unique_ptr<GfxFunctionShading> GfxFunctionShading::parse(GfxResourceLookup *res, Dict *dict,
                                                              GfxOutputServices *out, GfxState *state)
{
    // Domain [x0 x1 y0 y1].
    double domain[4] = {0, 1, 0, 1};
    const Object domainObj = dict->lookup("Domain");
    if (domainObj.isArray() && domainObj.arrayGetLength() == 4) {
        for (int i = 0; i < 4; ++i) {
            const Object elem = domainObj.getArrayItem(i);
            if (!elem.isNum()) {
                error(errSyntaxWarning, -1, "Invalid Domain array in function shading dictionary");
                return nullptr;
            }
            domain[i] = elem.getNumber();
        }
    }

    // The identity, under which domain coordinates are shading coordinates.
    std::array<double, 6> matrix = {1, 0, 0, 1, 0, 0};
    const Object matrixObj = dict->lookup("Matrix");
    if (matrixObj.isArray() && matrixObj.arrayGetLength() == 6) {
        for (int i = 0; i < 6; ++i) {
            const Object elem = matrixObj.getArrayItem(i);
            if (!elem.isNum()) {
                error(errSyntaxWarning, -1, "Invalid Matrix array in function shading dictionary");
                return nullptr;
            }
            matrix[i] = elem.getNumber();
        }
    }

    GfxShadingFunctions funcs;
    if (!parseFunctions(dict->lookup("Function"), &funcs)) {
        return nullptr;
    }

    // The file lists both x limits and then both y limits, but the constructor takes the lower
    // corner first, hence the order 0, 2, 1, 3. A Domain of [0 2 5 9] gives x0 = 0, y0 = 5, x1 = 2
    // and y1 = 9.
    auto shading =
        std::make_unique<GfxFunctionShading>(domain[0], domain[2], domain[1], domain[3], matrix, std::move(funcs));
    // Runs after construction because init checks the functions that the object already holds. On
    // failure the half-built shading is freed on return.
    if (!shading->init(res, dict, out, state)) {
        return nullptr;
    }
    return shading;
}

std::unique_ptr<GfxShading> GfxFunctionShading::copy() const
{
    return std::make_unique<GfxFunctionShading>(this);
}

// The base init must stand on the left of the &&: checkFunctions uses the colour space it sets and
// is skipped when there is none. The two inputs are x and y.
bool GfxFunctionShading::init(GfxResourceLookup *res, Dict *dict, GfxOutputServices *out, GfxState *state)
{
    return GfxShading::init(res, dict, out, state) && checkFunctions(funcs, 2, false, "GfxFunctionShading");
}

// Takes domain coordinates, so a caller with a point in shading space has to undo the matrix
// first. The point is not limited to the domain here.
void GfxFunctionShading::getColor(double x, double y, GfxColor *color) const
{
    const double in[Function::maxArgs] = {x, y};
    double out[gfxColorMaxComps];
    evaluateFunctions(funcs, in, out);
    for (int i = 0; i < gfxColorMaxComps; ++i) {
        color->c[i] = doubleToComp(out[i]);
    }
}
