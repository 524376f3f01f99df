/*
 * Maps a font name from a document to one of the 14 standard font names by a binary search over a
 * sorted alias table. Each row stores an index that is worked out at compile time, so a misspelt
 * target stops the build. findBase14FontMapEntry strips spaces and searches, and
 * lookupBase14FontMap turns the row it finds into a name. The tables are constants and the
 * functions keep no state, so calls may come in any order and from several threads.
 */
#include "fonts/StandardFontNames.h"

#include <algorithm>
#include <iterator>
#include <string>

// constexpr, so that the alias table below can name its fonts and still store indices.
constexpr const char *standardFontNames[standardFontNameCount] = {
    "Courier",        "Courier-Oblique",       "Courier-Bold", "Courier-BoldOblique", "Helvetica",  "Helvetica-Oblique",
    "Helvetica-Bold", "Helvetica-BoldOblique", "Times-Roman",  "Times-Italic",        "Times-Bold", "Times-BoldItalic",
    "Symbol",         "ZapfDingbats",
};

namespace {

// The index of a standard font name; a name that is not one fails to compile, as no constant comes of it.
consteval int standard(std::string_view name)
{
    int i = 0;
    // The loop needs no bound: reading past entry 13 is not allowed in constant evaluation, so an
    // unknown name cannot yield an index. For "Helvetica-Bold" it steps over entries 0 to 5 and
    // returns 6.
    while (std::string_view(standardFontNames[i]) != name) {
        ++i;
    }
    return i;
}

} // namespace

// Names that documents give the standard fonts, as producers on other systems write them. The standard font is
// an index, so that every answer is an entry of standardFontNames. constexpr, so that its order is checked
// when it is compiled.
constexpr Base14FontMapEntry base14FontMap[base14FontMapSize] = {
    {"Arial", standard("Helvetica")},
    {"Arial,Bold", standard("Helvetica-Bold")},
    {"Arial,BoldItalic", standard("Helvetica-BoldOblique")},
    {"Arial,Italic", standard("Helvetica-Oblique")},
    {"Arial-Bold", standard("Helvetica-Bold")},
    {"Arial-BoldItalic", standard("Helvetica-BoldOblique")},
    {"Arial-BoldItalicMT", standard("Helvetica-BoldOblique")},
    {"Arial-BoldMT", standard("Helvetica-Bold")},
    {"Arial-Italic", standard("Helvetica-Oblique")},
    {"Arial-ItalicMT", standard("Helvetica-Oblique")},
    {"ArialMT", standard("Helvetica")},
    {"Courier", standard("Courier")},
    {"Courier,Bold", standard("Courier-Bold")},
    {"Courier,BoldItalic", standard("Courier-BoldOblique")},
    {"Courier,Italic", standard("Courier-Oblique")},
    {"Courier-Bold", standard("Courier-Bold")},
    {"Courier-BoldOblique", standard("Courier-BoldOblique")},
    {"Courier-Oblique", standard("Courier-Oblique")},
    {"CourierNew", standard("Courier")},
    {"CourierNew,Bold", standard("Courier-Bold")},
    {"CourierNew,BoldItalic", standard("Courier-BoldOblique")},
    {"CourierNew,Italic", standard("Courier-Oblique")},
    {"CourierNew-Bold", standard("Courier-Bold")},
    {"CourierNew-BoldItalic", standard("Courier-BoldOblique")},
    {"CourierNew-Italic", standard("Courier-Oblique")},
    {"CourierNewPS-BoldItalicMT", standard("Courier-BoldOblique")},
    {"CourierNewPS-BoldMT", standard("Courier-Bold")},
    {"CourierNewPS-ItalicMT", standard("Courier-Oblique")},
    {"CourierNewPSMT", standard("Courier")},
    {"Helvetica", standard("Helvetica")},
    {"Helvetica,Bold", standard("Helvetica-Bold")},
    {"Helvetica,BoldItalic", standard("Helvetica-BoldOblique")},
    {"Helvetica,Italic", standard("Helvetica-Oblique")},
    {"Helvetica-Bold", standard("Helvetica-Bold")},
    {"Helvetica-BoldItalic", standard("Helvetica-BoldOblique")},
    {"Helvetica-BoldOblique", standard("Helvetica-BoldOblique")},
    {"Helvetica-Italic", standard("Helvetica-Oblique")},
    {"Helvetica-Oblique", standard("Helvetica-Oblique")},
    {"Symbol", standard("Symbol")},
    {"Symbol,Bold", standard("Symbol")},
    {"Symbol,BoldItalic", standard("Symbol")},
    {"Symbol,Italic", standard("Symbol")},
    {"SymbolMT", standard("Symbol")},
    {"SymbolMT,Bold", standard("Symbol")},
    {"SymbolMT,BoldItalic", standard("Symbol")},
    {"SymbolMT,Italic", standard("Symbol")},
    {"Times-Bold", standard("Times-Bold")},
    {"Times-BoldItalic", standard("Times-BoldItalic")},
    {"Times-Italic", standard("Times-Italic")},
    {"Times-Roman", standard("Times-Roman")},
    {"TimesNewRoman", standard("Times-Roman")},
    {"TimesNewRoman,Bold", standard("Times-Bold")},
    {"TimesNewRoman,BoldItalic", standard("Times-BoldItalic")},
    {"TimesNewRoman,Italic", standard("Times-Italic")},
    {"TimesNewRoman-Bold", standard("Times-Bold")},
    {"TimesNewRoman-BoldItalic", standard("Times-BoldItalic")},
    {"TimesNewRoman-Italic", standard("Times-Italic")},
    {"TimesNewRomanPS", standard("Times-Roman")},
    {"TimesNewRomanPS-Bold", standard("Times-Bold")},
    {"TimesNewRomanPS-BoldItalic", standard("Times-BoldItalic")},
    {"TimesNewRomanPS-BoldItalicMT", standard("Times-BoldItalic")},
    {"TimesNewRomanPS-BoldMT", standard("Times-Bold")},
    {"TimesNewRomanPS-Italic", standard("Times-Italic")},
    {"TimesNewRomanPS-ItalicMT", standard("Times-Italic")},
    {"TimesNewRomanPSMT", standard("Times-Roman")},
    {"TimesNewRomanPSMT,Bold", standard("Times-Bold")},
    {"TimesNewRomanPSMT,BoldItalic", standard("Times-BoldItalic")},
    {"TimesNewRomanPSMT,Italic", standard("Times-Italic")},
    {"ZapfDingbats", standard("ZapfDingbats")},
};

namespace {

// Comparing neighbours is enough, since the order carries over from row to row. Bytes decide it: a
// comma (0x2C) comes before a hyphen (0x2D) and both before letters, so "Arial,Italic" precedes
// "Arial-Bold", which precedes "ArialMT".
constexpr bool isSortedByName()
{
    for (int i = 1; i < base14FontMapSize; ++i) {
        // Asking for strictly less also refuses a repeated name, of which the search could reach
        // only the last row.
        if (!(base14FontMap[i - 1].altName < base14FontMap[i].altName)) {
            return false;
        }
    }
    return true;
}
static_assert(isSortedByName(), "the lookup bisects base14FontMap");

} // namespace

// The pointer leads into the static table, so it stays valid and must not be freed. Apart from
// spaces the match is exact: "arial" and "ABCDEF+Arial" both give null.
const Base14FontMapEntry *findBase14FontMapEntry(std::string_view fontName)
{
    std::string key;
    key.reserve(fontName.size());
    // Only the space character is dropped, not tabs or other white space. "Times New Roman,Bold"
    // becomes "TimesNewRoman,Bold", which has a row.
    std::copy_if(fontName.begin(), fontName.end(), std::back_inserter(key), [](char c) { return c != ' '; });
    int lo = 0;
    int hi = base14FontMapSize;
    // The key is below row hi, where 69 stands for the end of the table, and not below row lo,
    // unless lo is still 0 and was never compared. While the gap exceeds 1, mid lies strictly
    // between them, so each round narrows it, at most 7 times for 69 rows. For "Arial" hi falls to
    // 34, 17, 8, 4, 2 and 1, and lo stays 0.
    while (hi - lo > 1) {
        int mid = (lo + hi) / 2;
        if (std::string_view(key) < base14FontMap[mid].altName) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    // The search ends on some row for every key, so only this comparison tells a hit from a near
    // miss. It is also the first look at row 0 when lo never moved.
    if (std::string_view(key) != base14FontMap[lo].altName) {
        return nullptr;
    }
    return &base14FontMap[lo];
}

const char *lookupBase14FontMap(std::string_view fontName)
{
    const Base14FontMapEntry *entry = findBase14FontMapEntry(fontName);
    // Aliases of one font share its entry: "ArialMT" and "Helvetica" both return entry 4.
    return entry ? standardFontNames[entry->standardIndex] : nullptr;
}
