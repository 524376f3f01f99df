#ifndef CORVANE_GRAPHICS_GFXPATTERN_H
#define CORVANE_GRAPHICS_GFXPATTERN_H

// What a fill or stroke paints in a Pattern colour space: a tiling pattern (type 1) or a shading pattern
// (type 2). The graphics state owns one for fills and one for strokes and copies them with the state.

#include <memory>

class GfxPattern
{
public:
    GfxPattern(int typeA, int patternObjNumA) : type(typeA), patternObjNum(patternObjNumA) {}
    virtual ~GfxPattern() = default;
    GfxPattern(const GfxPattern &) = delete;
    GfxPattern &operator=(const GfxPattern &) = delete;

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

#endif
