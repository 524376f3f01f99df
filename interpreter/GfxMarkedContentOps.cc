#include "interpreter/Gfx.h"

// Marked content and compatibility sections. BX and EX silence unknown operators between them; until marked
// content reaches devices, the other operators take their checked operands and do nothing.

void Gfx::opBeginIgnoreUndef(Object /*args*/[], int /*numArgs*/)
{
    ++ignoreUndef;
}

void Gfx::opEndIgnoreUndef(Object /*args*/[], int /*numArgs*/)
{
    if (ignoreUndef > 0) {
        --ignoreUndef;
    }
}

void Gfx::opBeginMarkedContent(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opEndMarkedContent(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opMarkPoint(Object /*args*/[], int /*numArgs*/) {}
