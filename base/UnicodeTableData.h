#ifndef CORVANE_BASE_UNICODETABLEDATA_H
#define CORVANE_BASE_UNICODETABLEDATA_H

#include "base/CharTypes.h"

// The character tables behind the Unicode classes and NFKC normalisation, generated into UnicodeTableData.cc
// by tools/gen-unicode-tables.py. Only UnicodeTypeTable.cc reads them.
namespace unicodetables {

extern const char unicodeDataVersion[];

// One record per 256 code points of the Basic Multilingual Plane: 'X' with a page of class letters, or the
// class letter of the whole page.
struct BidiPage
{
    char type;
    const char *page;
};
extern const BidiPage bidiPages[256];

// Pages of 256 folded code points below U+1EA00; null where nothing folds.
constexpr int caseFoldPageCount = 0x1ea00 / 256;
extern const Unicode *const caseFoldPages[caseFoldPageCount];
// Simple upper-case mappings on the same pages; null where nothing changes.
extern const Unicode *const upperCasePages[caseFoldPageCount];

// Canonical combining classes below the limit (0 above it): a page number per 256 code points.
constexpr Unicode combiningClassLimit = 0x2fb00;
extern const unsigned short combiningClassPageIndex[combiningClassLimit / 256];
extern const unsigned char combiningClassPages[][256];

// Full compatibility decompositions sorted by code point; each a run of decomposedCodePoints.
struct Decomposition
{
    Unicode codePoint;
    unsigned short length;
    unsigned int offset;
};
extern const Decomposition decompositions[];
extern const int decompositionCount;
extern const Unicode decomposedCodePoints[];
// One bit per 256 code points: whether any of them has a decomposition.
extern const unsigned int decompositionPageBits[];
extern const int decompositionPageBitWords;

// Canonical compositions. Characters that occur several times as first and as second element index a table
// (sorted first and second characters give the row and the column; 0 means no composite); a pair whose first
// character occurs only once is in the single-first list (sorted by first), otherwise a pair whose second
// character occurs only once is in the single-second list (sorted by second).
struct CompositionPair
{
    Unicode first;
    Unicode second;
    Unicode composite;
};
extern const Unicode compositionFirsts[];
extern const int compositionFirstCount;
extern const Unicode compositionSeconds[];
extern const int compositionSecondCount;
extern const Unicode compositionTable[];
extern const CompositionPair compositionSingleFirsts[];
extern const int compositionSingleFirstCount;
extern const CompositionPair compositionSingleSeconds[];
extern const int compositionSingleSecondCount;
// No character below this is ever a second element.
extern const Unicode compositionMinSecond;
// One bit per code point: whether it is the second element of any composition, Hangul vowels and trailing
// consonants included.
extern const unsigned int compositionSecondBits[];
extern const int compositionSecondBitWords;

} // namespace unicodetables

#endif
