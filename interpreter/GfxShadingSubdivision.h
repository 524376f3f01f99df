#ifndef CORVANE_INTERPRETER_GFXSHADINGSUBDIVISION_H
#define CORVANE_INTERPRETER_GFXSHADINGSUBDIVISION_H

// What the interpreter's shading subdivisions share: the colour tests that decide whether a piece is uniform
// enough to fill, and a path of a fixed shape whose points are rewritten for every piece. A subdivided shading
// fills up to thousands of pieces of one shape; building a path for each would allocate as often.

#include <cstdlib>
#include <initializer_list>

#include "graphics/GfxColor.h"
#include "graphics/GfxState.h"

// True when each of the first nComps components of a and b differs by at most `threshold`. The differences
// are taken in 64 bits: a function may give components anywhere in the int range, saturated.
inline bool gfxColorsWithin(const GfxColor &a, const GfxColor &b, int nComps, long long threshold)
{
    for (int i = 0; i < nComps; ++i) {
        if (std::llabs(static_cast<long long>(a.c[i]) - b.c[i]) > threshold) {
            return false;
        }
    }
    return true;
}

// The component-wise mean, truncated toward zero, of every component.
inline GfxColor gfxColorMean(const GfxColor &a, const GfxColor &b)
{
    GfxColor mean;
    for (int i = 0; i < gfxColorMaxComps; ++i) {
        mean.c[i] = static_cast<GfxColorComp>((static_cast<long long>(a.c[i]) + b.c[i]) / 2);
    }
    return mean;
}

// Replaces the state's path by closed subpaths with the given numbers of points, the closing point not
// counted, for a ReusablePathIterator to rewrite. The placeholder points are distinct, so that every subpath
// gets its closing point whatever points are written later.
inline void gfxPreparePiecePath(GfxState *state, std::initializer_list<int> subpathPoints)
{
    state->clearPath();
    for (int points : subpathPoints) {
        state->moveTo(0, 0);
        for (int k = 1; k < points; ++k) {
            state->lineTo(k, 0);
        }
        state->closePath();
    }
}

// Outlines of pieces, point by point: either rewritten into a path that gfxPreparePiecePath made for their
// shape, or appended to the state's path (when pieces accumulate for one fill).
class GfxPieceOutline
{
public:
    GfxPieceOutline(GfxState *stateA, bool rewriteA) : state(stateA), rewrite(rewriteA), it(stateA->getPath()) {}

    // Starts the next piece; a rewritten path starts again at its first point.
    void begin()
    {
        if (rewrite) {
            it.reset();
        }
        first = true;
    }
    void point(double x, double y)
    {
        if (first) {
            firstX = x;
            firstY = y;
        }
        if (rewrite) {
            it.setCoord(x, y);
            it.next();
        } else if (first) {
            state->moveTo(x, y);
        } else {
            state->lineTo(x, y);
        }
        first = false;
    }
    // Closes the subpath that the points since the last close made.
    void close()
    {
        if (rewrite) {
            it.setCoord(firstX, firstY);
            it.next();
        } else {
            state->closePath();
        }
        first = true;
    }

private:
    GfxState *state;
    bool rewrite;
    GfxState::ReusablePathIterator it;
    bool first = true;
    double firstX = 0;
    double firstY = 0;
};

#endif
