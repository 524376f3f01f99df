/*
 * Turns the operands of content operators into changes of the graphics state and calls on the
 * output device. Apart from the rendering intent, a setter writes the value to state first and
 * then passes state to the device. Construction operators only extend the path kept in state; it
 * is used when paintPath fills or strokes it, or when doEndPath clips with it and clears it. The
 * clip operators merely leave a mark in clip, which doEndPath consumes. Operand counts are ignored
 * here, so the operands a handler indexes must exist before it is called.
 */
#include "interpreter/Gfx.h"

#include <vector>

#include "base/Error.h"
#include "base/SaturatingCast.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxPath.h"
#include "graphics/GfxState.h"
#include "interpreter/OutputDev.h"
#include "objects/Array.h"

// Path construction, painting, clipping and the general graphics state.

//------------------------------------------------------------------------
// General state
//------------------------------------------------------------------------

void Gfx::opSave(Object /*args*/[], int /*numArgs*/)
{
    saveState();
}

void Gfx::opRestore(Object /*args*/[], int /*numArgs*/)
{
    restoreState();
}

void Gfx::opConcat(Object args[], int /*numArgs*/)
{
    const double a = args[0].getNumber();
    const double b = args[1].getNumber();
    const double c = args[2].getNumber();
    const double d = args[3].getNumber();
    const double e = args[4].getNumber();
    const double f = args[5].getNumber();
    state->concatCTM(a, b, c, d, e, f);
    // The device receives both the state, already holding the combined matrix, and the six
    // operands, so it can either reload the whole matrix or apply just the change.
    out->updateCTM(state, a, b, c, d, e, f);
    // The glyph size the device derives from the font depends on the CTM.
    fontChanged = true;
}

void Gfx::opSetDash(Object args[], int /*numArgs*/)
{
    const int length = args[0].arrayGetLength();
    std::vector<double> dash;
    dash.reserve(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        const Object elem = args[0].getArrayItem(i);
        // An element that is not a number becomes 0 instead of being dropped, which keeps the on
        // and off lengths in their places: [3 /X 2] is stored as 3, 0, 2.
        dash.push_back(elem.isNum() ? elem.getNumber() : 0);
    }
    state->setLineDash(std::move(dash), args[1].getNumber());
    out->updateLineDash(state);
}

void Gfx::opSetFlat(Object args[], int /*numArgs*/)
{
    state->setFlatness(saturatingCast<int>(args[0].getNumber()));
    out->updateFlatness(state);
}

void Gfx::opSetLineJoin(Object args[], int /*numArgs*/)
{
    const int join = args[0].getInt();
    // Only 0, 1 and 2 pass. Any other value is reported and the join set before stays in force, in
    // state and device alike.
    if (join < 0 || join > 2) {
        error(errSyntaxError, getPos(), "Wrong line join style value '{0:d}'", join);
        return;
    }
    state->setLineJoin(join);
    out->updateLineJoin(state);
}

void Gfx::opSetLineCap(Object args[], int /*numArgs*/)
{
    const int cap = args[0].getInt();
    if (cap < 0 || cap > 2) {
        error(errSyntaxError, getPos(), "Wrong line cap style value '{0:d}'", cap);
        return;
    }
    state->setLineCap(cap);
    out->updateLineCap(state);
}

void Gfx::opSetMiterLimit(Object args[], int /*numArgs*/)
{
    state->setMiterLimit(args[0].getNumber());
    out->updateMiterLimit(state);
}

void Gfx::opSetLineWidth(Object args[], int /*numArgs*/)
{
    state->setLineWidth(args[0].getNumber());
    out->updateLineWidth(state);
}

void Gfx::opSetRenderingIntent(Object args[], int /*numArgs*/)
{
    // Kept in state only; no device call follows, unlike in the setters above.
    state->setRenderingIntent(args[0].getNameString());
}

//------------------------------------------------------------------------
// Path construction
//------------------------------------------------------------------------

void Gfx::opMoveTo(Object args[], int /*numArgs*/)
{
    // Needs no current point, since it supplies the one that the line and curve operators below
    // insist on.
    state->moveTo(args[0].getNumber(), args[1].getNumber());
}

void Gfx::opLineTo(Object args[], int /*numArgs*/)
{
    if (!state->getPath()->isCurPt()) {
        error(errSyntaxError, getPos(), "No current point in lineto");
        return;
    }
    state->lineTo(args[0].getNumber(), args[1].getNumber());
}

void Gfx::opCurveTo(Object args[], int /*numArgs*/)
{
    if (!state->getPath()->isCurPt()) {
        error(errSyntaxError, getPos(), "No current point in curveto");
        return;
    }
    state->curveTo(args[0].getNumber(), args[1].getNumber(), args[2].getNumber(), args[3].getNumber(),
                   args[4].getNumber(), args[5].getNumber());
}

void Gfx::opCurveTo1(Object args[], int /*numArgs*/)
{
    if (!state->getPath()->isCurPt()) {
        error(errSyntaxError, getPos(), "No current point in curveto1");
        return;
    }
    // The current point doubles as the first control point: at (0, 0), operands 1 2 3 4 become
    // curveTo(0, 0, 1, 2, 3, 4).
    state->curveTo(state->getCurX(), state->getCurY(), args[0].getNumber(), args[1].getNumber(), args[2].getNumber(),
                   args[3].getNumber());
}

void Gfx::opCurveTo2(Object args[], int /*numArgs*/)
{
    if (!state->getPath()->isCurPt()) {
        error(errSyntaxError, getPos(), "No current point in curveto2");
        return;
    }
    const double x3 = args[2].getNumber();
    const double y3 = args[3].getNumber();
    // Here the end point doubles as the second control point: operands 1 2 3 4 become curveTo(1,
    // 2, 3, 4, 3, 4).
    state->curveTo(args[0].getNumber(), args[1].getNumber(), x3, y3, x3, y3);
}

void Gfx::opRectangle(Object args[], int /*numArgs*/)
{
    const double x = args[0].getNumber();
    const double y = args[1].getNumber();
    const double w = args[2].getNumber();
    const double h = args[3].getNumber();
    // Starts with its own move, so no current point is required. Operands 10 20 30 40 visit (10,
    // 20), (40, 20), (40, 60) and (10, 60). A negative width or height is not normalised and
    // reverses the direction of travel, which matters to a nonzero winding fill.
    state->moveTo(x, y);
    state->lineTo(x + w, y);
    state->lineTo(x + w, y + h);
    state->lineTo(x, y + h);
    state->closePath();
}

void Gfx::opClosePath(Object /*args*/[], int /*numArgs*/)
{
    if (!state->getPath()->isCurPt()) {
        error(errSyntaxError, getPos(), "No current point in closepath");
        return;
    }
    state->closePath();
}

//------------------------------------------------------------------------
// Painting and clipping
//------------------------------------------------------------------------

void Gfx::opEndPath(Object /*args*/[], int /*numArgs*/)
{
    doEndPath();
}

void Gfx::opStroke(Object /*args*/[], int /*numArgs*/)
{
    paintPath(false, false, false, true);
}

void Gfx::opCloseStroke(Object /*args*/[], int /*numArgs*/)
{
    paintPath(true, false, false, true);
}

void Gfx::opFill(Object /*args*/[], int /*numArgs*/)
{
    paintPath(false, true, false, false);
}

void Gfx::opEOFill(Object /*args*/[], int /*numArgs*/)
{
    paintPath(false, true, true, false);
}

void Gfx::opFillStroke(Object /*args*/[], int /*numArgs*/)
{
    paintPath(false, true, false, true);
}

void Gfx::opCloseFillStroke(Object /*args*/[], int /*numArgs*/)
{
    paintPath(true, true, false, true);
}

void Gfx::opEOFillStroke(Object /*args*/[], int /*numArgs*/)
{
    paintPath(false, true, true, true);
}

void Gfx::opCloseEOFillStroke(Object /*args*/[], int /*numArgs*/)
{
    paintPath(true, true, true, true);
}

void Gfx::opClip(Object /*args*/[], int /*numArgs*/)
{
    // Only a mark: the clip takes effect in doEndPath, after the path has been painted, so it does
    // not restrict that painting. A later clip operator on the same path replaces the mark.
    clip = clipNormal;
}

void Gfx::opEOClip(Object /*args*/[], int /*numArgs*/)
{
    clip = clipEO;
}

void Gfx::paintPath(bool closeFirst, bool fill, bool eoFill, bool stroke)
{
    GfxPath *path = state->getPath();
    // Without even a pending move there is nothing to end: a clip set before stays pending for the next path.
    if (!path->isCurPt()) {
        return;
    }
    if (closeFirst && path->isPath()) {
        state->closePath();
    }
    // When ocState is false the paint is skipped but doEndPath below still runs, because hidden
    // content must still apply its clip and use up its path.
    if (path->isPath() && ocState) {
        if (fill) {
            // A Pattern space has no plain colour for the device to fill with, so the pattern code
            // takes over and gets the fill rule passed along.
            if (state->getFillColorSpace()->getKind() == csPattern) {
                doPatternFill(eoFill);
            } else if (eoFill) {
                out->eoFill(state);
            } else {
                out->fill(state);
            }
        }
        // The stroke comes after the fill so that it lies on top; the other way round, the fill
        // would cover the inner half of the line.
        if (stroke) {
            if (state->getStrokeColorSpace()->getKind() == csPattern) {
                doPatternStroke();
            } else {
                out->stroke(state);
            }
        }
    }
    doEndPath();
}

void Gfx::doEndPath()
{
    // Without a current point nothing is clipped, yet the mark is still reset below, so a clip
    // followed by an end of path on an empty path is dropped. The path is cleared last because
    // both the state's clip and the device's take it from state.
    if (state->getPath()->isCurPt() && clip != clipNone) {
        state->clip();
        if (clip == clipNormal) {
            out->clip(state);
        } else {
            out->eoClip(state);
        }
    }
    clip = clipNone;
    state->clearPath();
}
