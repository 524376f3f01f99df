#include "fonts/Gfx8BitFont.h"

#include "fontfiles/FoFiTrueType.h"
#include "fonts/CharCodeToUnicode.h"
#include "fonts/GlobalParams.h"

// A simple font shows one-byte codes; a TrueType program finds glyphs through its cmap subtables, which speak
// Unicode, Mac Roman or the Microsoft symbol encoding. Which of them the codes mean depends on whether the font
// names an encoding and on its symbolic flag.

namespace {

// Where the symbol encoding of a Microsoft (3, 0) subtable usually puts the one-byte codes.
constexpr unsigned int symbolCodeBase = 0xf000;

// The last subtable of each kind, -1 when the program has none.
struct CmapKinds
{
    int unicode = -1;
    int macRoman = -1;
    int msSymbol = -1;
};

CmapKinds findCmapKinds(const FoFiTrueType &ff)
{
    CmapKinds kinds;
    for (int i = 0; i < ff.getNumCmaps(); ++i) {
        const int platform = ff.getCmapPlatform(i);
        const int encoding = ff.getCmapEncoding(i);
        if (platform == 0 || (platform == 3 && encoding == 1)) {
            kinds.unicode = i;
        } else if (platform == 1 && encoding == 0) {
            kinds.macRoman = i;
        } else if (platform == 3 && encoding == 0) {
            kinds.msSymbol = i;
        }
    }
    return kinds;
}

enum class CodeMethod
{
    unicode,
    macRoman,
    direct
};

struct CodeMethodChoice
{
    CodeMethod method;
    int cmap;
};

// The codes taken as they are: a symbol subtable is meant for them, a Mac Roman one holds one-byte codes, and
// failing both the first subtable is as good a guess as any.
CodeMethodChoice directChoice(const CmapKinds &kinds)
{
    if (kinds.msSymbol >= 0) {
        return {CodeMethod::direct, kinds.msSymbol};
    }
    if (kinds.macRoman >= 0) {
        return {CodeMethod::direct, kinds.macRoman};
    }
    return {CodeMethod::direct, 0};
}

CodeMethodChoice chooseCodeMethod(const FoFiTrueType &ff, const Gfx8BitFont &font)
{
    if (ff.getNumCmaps() == 0) {
        return {CodeMethod::direct, 0};
    }
    const CmapKinds kinds = findCmapKinds(ff);
    // Without an encoding of its own a TrueType font's codes are the program's; a Type 1 font drawn with a
    // TrueType file still means its glyph names.
    if (!font.getHasEncoding() && font.getType() != fontType1) {
        return directChoice(kinds);
    }
    if (kinds.unicode >= 0) {
        return {CodeMethod::unicode, kinds.unicode};
    }
    if (font.getUsesMacRomanEnc() && kinds.macRoman >= 0) {
        return {CodeMethod::macRoman, kinds.macRoman};
    }
    if (font.isSymbolic()) {
        return directChoice(kinds);
    }
    if (kinds.macRoman >= 0) {
        return {CodeMethod::macRoman, kinds.macRoman};
    }
    return {CodeMethod::direct, 0};
}

void mapDirect(const FoFiTrueType &ff, int cmap, std::vector<int> &map)
{
    for (unsigned int code = 0; code < 256; ++code) {
        int gid = ff.mapCodeToGID(cmap, code);
        if (gid == 0) {
            gid = ff.mapCodeToGID(cmap, symbolCodeBase + code);
        }
        map[code] = gid;
    }
}

// Through the glyph name's Unicode value, else the font's own Unicode map (a ToUnicode CMap may know codes
// whose names are private).
void mapThroughUnicode(const FoFiTrueType &ff, int cmap, const Gfx8BitFont &font, std::vector<int> &map)
{
    const CharCodeToUnicode *ctu = font.getToUnicode();
    for (CharCode code = 0; code < 256; ++code) {
        const char *glyphName = font.getEncoding()[code];
        const Unicode *values = nullptr;
        Unicode scratch = 0;
        if (const Unicode u = glyphName && globalParams ? globalParams->mapNameToUnicodeAll(glyphName) : 0) {
            map[code] = ff.mapCodeToGID(cmap, u);
        } else if (ctu && ctu->mapToUnicode(code, &values, &scratch) > 0) {
            map[code] = ff.mapCodeToGID(cmap, values[0]);
        } else {
            map[code] = -1;
        }
    }
}

void mapThroughMacRoman(const FoFiTrueType &ff, int cmap, const Gfx8BitFont &font, std::vector<int> &map)
{
    for (size_t code = 0; code < 256; ++code) {
        const char *glyphName = font.getEncoding()[code];
        if (!glyphName) {
            map[code] = -1;
            continue;
        }
        if (const int macCode = globalParams ? globalParams->getMacRomanCharCode(glyphName) : 0) {
            map[code] = ff.mapCodeToGID(cmap, static_cast<unsigned int>(macCode));
        }
    }
}

} // namespace

std::vector<int> Gfx8BitFont::getCodeToGIDMap(const FoFiTrueType &ff) const
{
    std::vector<int> map(256, 0);
    const CodeMethodChoice choice = chooseCodeMethod(ff, *this);
    switch (choice.method) {
    case CodeMethod::unicode:
        mapThroughUnicode(ff, choice.cmap, *this, map);
        break;
    case CodeMethod::macRoman:
        mapThroughMacRoman(ff, choice.cmap, *this, map);
        break;
    case CodeMethod::direct:
        mapDirect(ff, choice.cmap, map);
        break;
    }
    // Subset programs often keep glyph names for codes that their cmap has lost.
    for (size_t code = 0; code < 256; ++code) {
        if (map[code] <= 0 && enc[code]) {
            map[code] = ff.mapNameToGID(enc[code]);
        }
    }
    return map;
}
