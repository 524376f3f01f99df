#ifndef CORVANE_GRAPHICS_GFXPATTERN_H
#define CORVANE_GRAPHICS_GFXPATTERN_H

// What a fill or stroke paints in a Pattern colour space: a tiling pattern (type 1) or a shading pattern
// (type 2). The graphics state owns one for fills and one for strokes and copies them with the state. Patterns
// are immutable once parsed; drawing them is the interpreter's and the devices' work.

#include <array>
#include <memory>

#include "graphics/GfxShading.h"
#include "objects/Object.h"

class GfxOutputServices;
class GfxResourceLookup;
class GfxState;

class GfxPattern
{
public:
    GfxPattern(int typeA, int patternObjNumA) : type(typeA), patternObjNum(patternObjNumA) {}
    virtual ~GfxPattern() = default;
    GfxPattern(const GfxPattern &) = delete;
    GfxPattern &operator=(const GfxPattern &) = delete;

    // The pattern a dictionary or stream describes, null when it describes none. `patternObjNumA` identifies the
    // object: the number of the reference under which the resources held it, -1 for a direct object. res, out
    // and state are handed on to shading parsing and may be null.
    static std::unique_ptr<GfxPattern> parse(GfxResourceLookup *res, Object *obj, GfxOutputServices *out,
                                             GfxState *state, int patternObjNumA);

    // A new, independently owned pattern of the same class with equal values.
    virtual std::unique_ptr<GfxPattern> copy() const = 0;

    // 1 tiling, 2 shading.
    int getType() const { return type; }
    // The object number of the reference under which the pattern was found, -1 for a direct object.
    int getPatternObjNum() const { return patternObjNum; }

private:
    int type;
    int patternObjNum;
};

// A cell of content repeated over the plane at XStep and YStep.
class GfxTilingPattern : public GfxPattern
{
public:
    // The Objects are copied, so they share their streams and dictionaries with the arguments.
    GfxTilingPattern(int paintTypeA, int tilingTypeA, const std::array<double, 4> &bboxA, double xStepA, double yStepA,
                     const Object *resourcesA, const std::array<double, 6> &matrixA, const Object *contentStreamA,
                     int patternObjNumA);
    ~GfxTilingPattern() override;

    // Null unless the object is a stream; every other fault is reported and replaced by its default, except
    // a step of 0, which no tiling can use and which refuses the pattern.
    static std::unique_ptr<GfxTilingPattern> parse(Object *patObj, int patternObjNumA);

    std::unique_ptr<GfxPattern> copy() const override;

    // 1 coloured, 2 uncoloured.
    int getPaintType() const { return paintType; }
    int getTilingType() const { return tilingType; }
    // xMin, yMin, xMax, yMax.
    const std::array<double, 4> &getBBox() const { return bbox; }
    // Never 0; the sign is kept.
    double getXStep() const { return xStep; }
    double getYStep() const { return yStep; }
    // The Resources entry as found, whatever its type; null when it is missing.
    const Object &getResources() const { return resources; }
    const std::array<double, 6> &getMatrix() const { return matrix; }
    // The pattern's own stream, whose content is the cell.
    const Object &getContentStream() const { return contentStream; }

private:
    int paintType;
    int tilingType;
    std::array<double, 4> bbox;
    double xStep, yStep;
    Object resources;
    std::array<double, 6> matrix;
    Object contentStream;
};

// A shading painted as a colour.
class GfxShadingPattern : public GfxPattern
{
public:
    GfxShadingPattern(std::unique_ptr<GfxShading> &&shadingA, const std::array<double, 6> &matrixA, int patternObjNumA);
    ~GfxShadingPattern() override;

    // Null unless the object is a dictionary whose Shading parses.
    static std::unique_ptr<GfxShadingPattern> parse(GfxResourceLookup *res, Object *patObj, GfxOutputServices *out,
                                                    GfxState *state, int patternObjNumA);

    // Takes a deep copy of the shading.
    std::unique_ptr<GfxPattern> copy() const override;

    // Never null.
    const GfxShading *getShading() const { return shading.get(); }
    GfxShading *getShading() { return shading.get(); }
    const std::array<double, 6> &getMatrix() const { return matrix; }

private:
    std::unique_ptr<GfxShading> shading;
    std::array<double, 6> matrix;
};

#endif
