#include "interpreter/Gfx.h"

// XObjects. Until forms and images are drawn, Do takes its checked operand and draws nothing.

void Gfx::opXObject(Object /*args*/[], int /*numArgs*/) {}
