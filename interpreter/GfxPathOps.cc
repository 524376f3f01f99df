#include "interpreter/Gfx.h"

// Path construction, painting, clipping and the general graphics state. q and Q work on the state stack;
// until paths are drawn, every other operator takes its checked operands and changes neither the state nor
// the device.

void Gfx::opSave(Object /*args*/[], int /*numArgs*/)
{
    saveState();
}

void Gfx::opRestore(Object /*args*/[], int /*numArgs*/)
{
    restoreState();
}

void Gfx::opConcat(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opSetDash(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opSetFlat(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opSetLineJoin(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opSetLineCap(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opSetMiterLimit(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opSetLineWidth(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opSetRenderingIntent(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opMoveTo(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opLineTo(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opCurveTo(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opCurveTo1(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opCurveTo2(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opRectangle(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opClosePath(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opEndPath(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opStroke(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opCloseStroke(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opFill(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opEOFill(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opFillStroke(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opCloseFillStroke(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opEOFillStroke(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opCloseEOFillStroke(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opClip(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opEOClip(Object /*args*/[], int /*numArgs*/) {}
