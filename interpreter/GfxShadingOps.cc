#include "interpreter/Gfx.h"

// Shading fills. Until shadings are drawn, sh takes its checked operand and draws nothing.

void Gfx::opShFill(Object /*args*/[], int /*numArgs*/) {}
