#ifndef CORVANE_BASE_UNICODETYPETABLE_H
#define CORVANE_BASE_UNICODETYPETABLE_H

#include "base/CharTypes.h"

// Bidirectional classes of the Basic Multilingual Plane; every test is false above U+FFFF.
bool unicodeIsLeftToRight(Unicode c);
bool unicodeIsRightToLeft(Unicode c);
// Digits and the number separators of Arabic text.
bool unicodeIsNumber(Unicode c);
// One of the three classes above: a letter or digit for word boundaries.
bool unicodeIsAlphaNum(Unicode c);

// U+FB00 to U+FB4F: the Latin, Armenian and Hebrew presentation forms.
bool unicodeIsPresentationForm(Unicode c);
bool unicodeIsWhitespace(Unicode c);
// The simple case folding, on the pages that text search folds; c itself elsewhere.
Unicode unicodeCaseFold(Unicode c);
// The simple upper-case mapping below U+1EA00; c itself elsewhere.
Unicode unicodeToUpperCase(Unicode c);

// NFKC normalisation of `length` code points into a new array (free() it; null when the result is empty), its
// length in *outLength. When indices is given, *indices (free() it) receives for every output code point the
// position of the input code point it came from, then one entry holding `length`. With reverseRTL, the
// decompositions of right-to-left characters are written in reverse order.
Unicode *unicodeNormalizeNFKC(const Unicode *in, int length, int *outLength, int **indices);
Unicode *unicodeNormalizeNFKC(const Unicode *in, int length, int *outLength, int **indices, bool reverseRTL);

// The version of the Unicode Character Database the tables were generated from.
const char *unicodeTablesVersion();

#endif
