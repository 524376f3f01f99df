#include "interpreter/Gfx.h"

// Fills, strokes and text painted with a pattern. Until patterns are drawn, the painting operators and text
// showing hand such paint over here and nothing is painted; clips and the text clip still take effect.

void Gfx::doPatternFill(bool /*eoFill*/) {}

void Gfx::doPatternStroke() {}

void Gfx::doPatternText() {}
