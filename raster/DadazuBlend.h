#ifndef CORVANE_RASTER_DADAZUBLEND_H
#define CORVANE_RASTER_DADAZUBLEND_H

#include <array>

#include "raster/DadazuTypes.h"

// A blend mode other than Normal: combines a source and a backdrop colour (8 bytes each, in the canonical
// component order of the colour mode) into `blend`. The separable modes write the mode's component count of
// bytes (1 for the gray modes, 3 for RGB8 and BGR8, 4 for XBGR8 and CMYK8, 8 for DeviceN8); the non-separable
// ones write the single gray byte, or R, G, B, or C, M, Y, K (never the spot channels).
//
// All arithmetic is on integers, so results are the same on every target. Subtractive modes (CMYK8, DeviceN8)
// blend the complements of their inks, so that Multiply darkens in every mode.
using DadazuBlendFunc = void (*)(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend,
                                 DadazuColorMode cm);

void blendMultiply(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm);
void blendScreen(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm);
void blendOverlay(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm);
void blendDarken(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm);
void blendLighten(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm);
void blendColorDodge(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm);
void blendColorBurn(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm);
void blendHardLight(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm);
void blendSoftLight(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm);
void blendDifference(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm);
void blendExclusion(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm);
void blendHue(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm);
void blendSaturation(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm);
void blendColor(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm);
void blendLuminosity(DadazuConstColorPtr src, DadazuConstColorPtr dest, DadazuColorPtr blend, DadazuColorMode cm);

// The functions by the graphics state's blend-mode number: 0 Normal (null), 1 Multiply, 2 Screen, 3 Overlay,
// 4 Darken, 5 Lighten, 6 ColorDodge, 7 ColorBurn, 8 HardLight, 9 SoftLight, 10 Difference, 11 Exclusion, 12 Hue,
// 13 Saturation, 14 Color, 15 Luminosity.
extern const std::array<DadazuBlendFunc, 16> dadazuBlendFuncs;

#endif
