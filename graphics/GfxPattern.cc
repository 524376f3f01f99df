/*
 * Turns a pattern dictionary or stream into an immutable tiling or shading pattern object. The
 * base class parse reads PatternType and hands the object to the matching subclass, whose parse
 * reads the entries and calls the constructor only once nothing can refuse the pattern any more.
 * Tiling patterns tolerate most bad entries by warning and using a default, while a shading
 * pattern stands or falls with its shading. Both copy methods go back through the constructors and
 * pass the object number along, so a copy still identifies the same source object.
 */
#include "graphics/GfxPattern.h"

#include "base/Error.h"
#include "objects/Dict.h"

namespace {

constexpr std::array<double, 6> identityMatrix = {1, 0, 0, 1, 0, 0};

// An array of six numbers; elements that are not numbers keep the identity's, any other value is the identity.
std::array<double, 6> readPatternMatrix(Dict *dict)
{
    std::array<double, 6> matrix = identityMatrix;
    // The result is not checked because the matrix already holds the identity as its fallback.
    gfxReadNumberArray(dict->lookup("Matrix"), 6, matrix.data());
    return matrix;
}

// An integer entry, or `fallback` with a warning.
int readIntOr(Dict *dict, const char *key, int fallback, const char *message)
{
    const Object obj = dict->lookup(key);
    if (obj.isInt()) {
        return obj.getInt();
    }
    error(errSyntaxWarning, -1, message);
    return fallback;
}

// A number entry, or 1 with a warning.
double readStep(Dict *dict, const char *key, const char *message)
{
    const Object obj = dict->lookup(key);
    if (obj.isNum()) {
        return obj.getNumber();
    }
    error(errSyntaxWarning, -1, message);
    return 1;
}

} // namespace

// Null means no pattern, and a PatternType that is missing, not an integer or other than 1 and 2
// ends there without a message from this method.
std::unique_ptr<GfxPattern> GfxPattern::parse(GfxResourceLookup *res, Object *obj, GfxOutputServices *out,
                                              GfxState *state, int patternObjNumA)
{
    Dict *dict = gfxDictOf(obj);
    if (!dict) {
        return nullptr;
    }
    const Object typeObj = dict->lookup("PatternType");
    // The type test must come before getInt, as the entry may be missing or hold another kind of
    // object.
    if (typeObj.isInt() && typeObj.getInt() == 1) {
        return GfxTilingPattern::parse(obj, patternObjNumA);
    }
    if (typeObj.isInt() && typeObj.getInt() == 2) {
        return GfxShadingPattern::parse(res, obj, out, state, patternObjNumA);
    }
    return nullptr;
}

//------------------------------------------------------------------------
// GfxTilingPattern
//------------------------------------------------------------------------

GfxTilingPattern::GfxTilingPattern(int paintTypeA, int tilingTypeA, const std::array<double, 4> &bboxA, double xStepA,
                                   double yStepA, const Object *resourcesA, const std::array<double, 6> &matrixA,
                                   const Object *contentStreamA, int patternObjNumA)
    : GfxPattern(1, patternObjNumA), paintType(paintTypeA), tilingType(tilingTypeA), bbox(bboxA), xStep(xStepA),
      yStep(yStepA), resources(resourcesA->copy()), matrix(matrixA), contentStream(contentStreamA->copy())
{
}

GfxTilingPattern::~GfxTilingPattern() = default;

std::unique_ptr<GfxTilingPattern> GfxTilingPattern::parse(Object *patObj, int patternObjNumA)
{
    // A plain dictionary is not enough here: the stream's data is the content of the cell.
    if (!patObj || !patObj->isStream()) {
        return nullptr;
    }
    Dict *dict = patObj->streamGetDict();

    const int paintType = readIntOr(dict, "PaintType", 1, "Invalid or missing PaintType in pattern");
    const int tilingType = readIntOr(dict, "TilingType", 1, "Invalid or missing TilingType in pattern");

    // Starting values for the read below. A failed read is reported but does not refuse the
    // pattern.
    std::array<double, 4> bbox = {0, 0, 1, 1};
    if (!gfxReadNumberArray(dict->lookup("BBox"), 4, bbox.data())) {
        error(errSyntaxWarning, -1, "Invalid or missing BBox in pattern");
    }

    const double xStep = readStep(dict, "XStep", "Invalid or missing XStep in pattern");
    const double yStep = readStep(dict, "YStep", "Invalid or missing YStep in pattern");
    // Cells are placed at multiples of the steps and counted by dividing the area by them: a step of 0 places
    // every cell at the origin and makes the count infinite.
    if (xStep == 0) {
        error(errSyntaxWarning, -1, "XStep of 0 in pattern");
    }
    if (yStep == 0) {
        error(errSyntaxWarning, -1, "YStep of 0 in pattern");
    }
    // Tested again after both warnings, so that a pattern with two zero steps gets a message for
    // each before it is refused.
    if (xStep == 0 || yStep == 0) {
        return nullptr;
    }

    // Only warned about: the object is passed on as found, so users of getResources must check its
    // type themselves.
    const Object resources = dict->lookup("Resources");
    if (!resources.isDictObject()) {
        error(errSyntaxWarning, -1, "Invalid or missing Resources in pattern");
    }

    const std::array<double, 6> matrix = readPatternMatrix(dict);
    // The address of the local resources object may be passed because the constructor takes its
    // own copy. patObj itself becomes the content stream.
    return std::make_unique<GfxTilingPattern>(paintType, tilingType, bbox, xStep, yStep, &resources, matrix, patObj,
                                              patternObjNumA);
}

// The constructor copies both Objects again, so the new pattern does not depend on the lifetime of
// this one.
std::unique_ptr<GfxPattern> GfxTilingPattern::copy() const
{
    return std::make_unique<GfxTilingPattern>(paintType, tilingType, bbox, xStep, yStep, &resources, matrix,
                                              &contentStream, getPatternObjNum());
}

//------------------------------------------------------------------------
// GfxShadingPattern
//------------------------------------------------------------------------

GfxShadingPattern::GfxShadingPattern(std::unique_ptr<GfxShading> &&shadingA, const std::array<double, 6> &matrixA,
                                     int patternObjNumA)
    : GfxPattern(2, patternObjNumA), shading(std::move(shadingA)), matrix(matrixA)
{
}

GfxShadingPattern::~GfxShadingPattern() = default;

std::unique_ptr<GfxShadingPattern> GfxShadingPattern::parse(GfxResourceLookup *res, Object *patObj,
                                                            GfxOutputServices *out, GfxState *state, int patternObjNumA)
{
    if (!patObj || !patObj->isDictObject()) {
        return nullptr;
    }
    Dict *dict = patObj->getDictPtr();
    Object shadingObj = dict->lookup("Shading");
    std::unique_ptr<GfxShading> shading = GfxShading::parse(res, &shadingObj, out, state);
    // This check keeps the rule that a shading pattern always has a shading; copy() below
    // dereferences it without a test.
    if (!shading) {
        return nullptr;
    }
    // The matrix is read last, so a pattern whose shading fails never gets that far.
    return std::make_unique<GfxShadingPattern>(std::move(shading), readPatternMatrix(dict), patternObjNumA);
}

std::unique_ptr<GfxPattern> GfxShadingPattern::copy() const
{
    // The shading is duplicated rather than shared because each pattern is the sole owner of its
    // shading.
    return std::make_unique<GfxShadingPattern>(shading->copy(), matrix, getPatternObjNum());
}
