#ifndef CORVANE_FONTS_STANDARDFONTNAMES_H
#define CORVANE_FONTS_STANDARDFONTNAMES_H

#include <string_view>

// The 14 standard fonts. The first 12 are the grid of substitute fonts, indexed by
// 4 * family + 2 * bold + italic with family 0 for fixed pitch, 1 for sans-serif and 2 for serif;
// then Symbol and ZapfDingbats.
constexpr int standardFontNameCount = 14;
extern const char *const standardFontNames[standardFontNameCount];

// An alternate name and the index in standardFontNames of the standard font it stands for.
struct Base14FontMapEntry
{
    std::string_view altName;
    int standardIndex;
};

constexpr int base14FontMapSize = 69;
// Sorted by alternate name in byte order, a shorter name before a longer one it begins.
extern const Base14FontMapEntry base14FontMap[base14FontMapSize];

// The standard font that a common alternate name (Arial, TimesNewRoman,Bold, CourierNewPSMT, ...) stands for,
// found after every space of the name is removed; null for any other name. The answer is an entry of
// standardFontNames.
const char *lookupBase14FontMap(std::string_view fontName);
// The same lookup giving the row of base14FontMap, or null.
const Base14FontMapEntry *findBase14FontMapEntry(std::string_view fontName);

#endif
