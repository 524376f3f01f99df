#ifndef CORVANE_FONTS_GLYPHNAMEPARSING_H
#define CORVANE_FONTS_GLYPHNAMEPARSING_H

#include "base/CharTypes.h"

// The Unicode of a glyph name that the configuration's tables do not know, read from the name itself: variants
// ("A.sc"), ligatures of components joined by "_" ("f_f_i"), the "uniXXXX" and "uXXXX[XX]" conventions of the
// glyph-naming rules and, for fonts whose glyph names are plain numbers, the number. Writes at most `capacity`
// values into `out` and returns how many it wrote, 0 when the name gives nothing.
//   names     look the name up in the configuration's text glyph names first
//   ligatures split the name at "_"
//   numeric   accept plain numbers (parseNumericName)
//   hex       those numbers are hexadecimal
//   variants  drop a suffix that starts with "."
int parseCharName(const char *charName, Unicode *out, int capacity, bool names, bool ligatures, bool numeric, bool hex,
                  bool variants);

// Whether the glyph name is a number in the forms that fonts with numbered glyphs use ("g12", "Cd7", "7F",
// "12_"); the value goes to *value when it is given.
bool parseNumericName(const char *charName, bool hex, unsigned int *value);

#endif
