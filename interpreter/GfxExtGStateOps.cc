#include "interpreter/Gfx.h"

// Graphics-state parameter dictionaries. Until they are applied, gs takes its checked operand and changes
// nothing.

void Gfx::opSetExtGState(Object /*args*/[], int /*numArgs*/) {}
