#ifndef CORVANE_BASE_UNICODEMAPTABLES_H
#define CORVANE_BASE_UNICODEMAPTABLES_H

#include "base/UnicodeMap.h"

// The range tables of the resident "Latin1" and "ASCII7" output maps, sorted by first code point.
constexpr int latin1UnicodeMapRangeCount = 60;
constexpr int ascii7UnicodeMapRangeCount = 134;
extern const UnicodeMapRange latin1UnicodeMapRanges[latin1UnicodeMapRangeCount];
extern const UnicodeMapRange ascii7UnicodeMapRanges[ascii7UnicodeMapRangeCount];

#endif
