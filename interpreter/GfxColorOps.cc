#include "interpreter/Gfx.h"

// Colour operators. Until colour spaces are set from content, each takes its checked operands and changes
// neither the state nor the device.

void Gfx::opSetFillGray(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opSetStrokeGray(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opSetFillCMYKColor(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opSetStrokeCMYKColor(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opSetFillRGBColor(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opSetStrokeRGBColor(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opSetFillColorSpace(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opSetStrokeColorSpace(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opSetFillColor(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opSetStrokeColor(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opSetFillColorN(Object /*args*/[], int /*numArgs*/) {}

void Gfx::opSetStrokeColorN(Object /*args*/[], int /*numArgs*/) {}
