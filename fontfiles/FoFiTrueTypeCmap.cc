#include "fontfiles/FoFiTrueType.h"

#include <algorithm>
#include <climits>

// Character maps and post-table glyph names. Lookups read the subtables on demand through the bounds-checked
// reads: a damaged subtable gives glyph 0, never a read outside the font.

namespace {

constexpr int macGlyphCount = 258;

// The standard Macintosh glyph order of the post table, as published except for eight names that PDF producers
// and the font layer know under other names: 1 "null", 2 "CR", 168 "increment", 172 "nbspace", 210 "applelogo",
// 218 "overscore", 250 "Idot" and 257 "dmacron".
// clang-format off
const char *const macGlyphNames[macGlyphCount] = {
    /*   0 */ ".notdef", "null", "CR", "space", "exclam", "quotedbl", "numbersign", "dollar",
    /*   8 */ "percent", "ampersand", "quotesingle", "parenleft", "parenright", "asterisk", "plus", "comma",
    /*  16 */ "hyphen", "period", "slash", "zero", "one", "two", "three", "four",
    /*  24 */ "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less",
    /*  32 */ "equal", "greater", "question", "at", "A", "B", "C", "D",
    /*  40 */ "E", "F", "G", "H", "I", "J", "K", "L",
    /*  48 */ "M", "N", "O", "P", "Q", "R", "S", "T",
    /*  56 */ "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash",
    /*  64 */ "bracketright", "asciicircum", "underscore", "grave", "a", "b", "c", "d",
    /*  72 */ "e", "f", "g", "h", "i", "j", "k", "l",
    /*  80 */ "m", "n", "o", "p", "q", "r", "s", "t",
    /*  88 */ "u", "v", "w", "x", "y", "z", "braceleft", "bar",
    /*  96 */ "braceright", "asciitilde", "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis",
    /* 104 */ "Udieresis", "aacute", "agrave", "acircumflex", "adieresis", "atilde", "aring", "ccedilla",
    /* 112 */ "eacute", "egrave", "ecircumflex", "edieresis", "iacute", "igrave", "icircumflex", "idieresis",
    /* 120 */ "ntilde", "oacute", "ograve", "ocircumflex", "odieresis", "otilde", "uacute", "ugrave",
    /* 128 */ "ucircumflex", "udieresis", "dagger", "degree", "cent", "sterling", "section", "bullet",
    /* 136 */ "paragraph", "germandbls", "registered", "copyright", "trademark", "acute", "dieresis", "notequal",
    /* 144 */ "AE", "Oslash", "infinity", "plusminus", "lessequal", "greaterequal", "yen", "mu",
    /* 152 */ "partialdiff", "summation", "product", "pi", "integral", "ordfeminine", "ordmasculine", "Omega",
    /* 160 */ "ae", "oslash", "questiondown", "exclamdown", "logicalnot", "radical", "florin", "approxequal",
    /* 168 */ "increment", "guillemotleft", "guillemotright", "ellipsis", "nbspace", "Agrave", "Atilde", "Otilde",
    /* 176 */ "OE", "oe", "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft", "quoteright",
    /* 184 */ "divide", "lozenge", "ydieresis", "Ydieresis", "fraction", "currency", "guilsinglleft", "guilsinglright",
    /* 192 */ "fi", "fl", "daggerdbl", "periodcentered", "quotesinglbase", "quotedblbase", "perthousand", "Acircumflex",
    /* 200 */ "Ecircumflex", "Aacute", "Edieresis", "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave",
    /* 208 */ "Oacute", "Ocircumflex", "applelogo", "Ograve", "Uacute", "Ucircumflex", "Ugrave", "dotlessi",
    /* 216 */ "circumflex", "tilde", "overscore", "breve", "dotaccent", "ring", "cedilla", "hungarumlaut",
    /* 224 */ "ogonek", "caron", "Lslash", "lslash", "Scaron", "scaron", "Zcaron", "zcaron",
    /* 232 */ "brokenbar", "Eth", "eth", "Yacute", "yacute", "Thorn", "thorn", "minus",
    /* 240 */ "multiply", "onesuperior", "twosuperior", "threesuperior", "onehalf", "onequarter", "threequarters", "franc",
    /* 248 */ "Gbreve", "gbreve", "Idot", "Scedilla", "scedilla", "Cacute", "cacute", "Ccaron",
    /* 256 */ "ccaron", "dmacron"
};
// clang-format on

constexpr unsigned int postVersion1 = 0x10000;
constexpr unsigned int postVersion2 = 0x20000;
constexpr unsigned int postVersion25 = 0x28000;

} // namespace

int FoFiTrueType::findCmap(int platform, int encoding) const
{
    for (size_t i = 0; i < cmapSubtables.size(); ++i) {
        if (cmapSubtables[i].platform == platform && cmapSubtables[i].encoding == encoding) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int FoFiTrueType::mapCodeToGID(int i, unsigned int code) const
{
    if (i < 0 || i >= getNumCmaps()) {
        return 0;
    }
    const CmapSubtableRecord &cmap = cmapSubtables[i];
    bool ok = true;
    int gid = 0;
    switch (cmap.format) {
    case 0:
        gid = mapFormat0(cmap, code, &ok);
        break;
    case 2:
        gid = mapFormat2(cmap.offset, code, &ok);
        break;
    case 4:
        gid = mapFormat4(cmap.offset, code, &ok);
        break;
    case 6:
        gid = mapFormat6(cmap.offset, code, &ok);
        break;
    case 12:
    case 13:
        gid = mapFormat12Or13(cmap.offset, code, cmap.format == 13, &ok);
        break;
    default:
        return 0;
    }
    return ok ? gid : 0;
}

int FoFiTrueType::mapFormat0(const CmapSubtableRecord &cmap, unsigned int code, bool *ok) const
{
    if (code + 6ULL >= static_cast<unsigned long long>(cmap.length)) {
        return 0;
    }
    return getU8(position(cmap.offset + 6LL + code), ok);
}

// High-byte mapping: the high byte selects a subheader, whose range the low byte indexes. The subheader keys cover
// 16-bit codes only; a longer code would index past them.
int FoFiTrueType::mapFormat2(int o, unsigned int code, bool *ok) const
{
    if (code > 0xffff) {
        return 0;
    }
    const int key = getU16BE(position(o + 6LL + 2 * (code >> 8)), ok);
    const long long s = o + 518LL + key;
    const unsigned int firstCode = getU16BE(position(s), ok);
    const unsigned int entryCount = getU16BE(position(s + 2), ok);
    const int idDelta = getS16BE(position(s + 4), ok);
    const int idRangeOffset = getU16BE(position(s + 6), ok);
    const unsigned int low = code & 0xff;
    if (low < firstCode || low >= firstCode + entryCount) {
        return 0;
    }
    // The range offset counts from its own field.
    const int g = getU16BE(position(s + 6 + idRangeOffset + 2LL * (low - firstCode)), ok);
    return g == 0 ? 0 : (g + idDelta) & 0xffff;
}

// Segment mapping: the first segment whose end code is not below the code, found by bisection over the end codes.
int FoFiTrueType::mapFormat4(int o, unsigned int code, bool *ok) const
{
    const int segCountX2 = getU16BE(position(o + 6LL), ok);
    const int segCount = segCountX2 / 2;
    // Without segments the arrays below would be read from the header fields before them.
    if (segCount == 0) {
        return 0;
    }
    auto endCode = [&](int k) { return static_cast<unsigned int>(getU16BE(position(o + 14LL + 2 * k), ok)); };
    int hi = segCount - 1;
    if (code > endCode(hi)) {
        return 0;
    }
    if (segCountX2 >= 4 && *ok) {
        int lo = -1;
        while (hi - lo > 1 && *ok) {
            const int mid = (lo + hi) / 2;
            if (endCode(mid) < code) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
    }
    const long long p = o + 16LL + 2 * hi;
    const unsigned int startCode = getU16BE(position(p + 2LL * segCount), ok);
    const unsigned int idDelta = getU16BE(position(p + 4LL * segCount), ok);
    const long long q = p + 6LL * segCount;
    const int idRangeOffset = getU16BE(position(q), ok);
    if (code < startCode) {
        return 0;
    }
    if (idRangeOffset == 0) {
        return static_cast<int>((code + idDelta) & 0xffff);
    }
    const unsigned int g = getU16BE(position(q + idRangeOffset + 2LL * (code - startCode)), ok);
    return g == 0 ? 0 : static_cast<int>((g + idDelta) & 0xffff);
}

int FoFiTrueType::mapFormat6(int o, unsigned int code, bool *ok) const
{
    const unsigned int firstCode = getU16BE(position(o + 6LL), ok);
    const unsigned int entryCount = getU16BE(position(o + 8LL), ok);
    if (code < firstCode || code >= firstCode + entryCount) {
        return 0;
    }
    return getU16BE(position(o + 10LL + 2LL * (code - firstCode)), ok);
}

// Groups of 12 bytes (start code, end code, glyph), found by bisection over the end codes. Format 13 maps every
// code of a group to the group's one glyph.
int FoFiTrueType::mapFormat12Or13(int o, unsigned int code, bool manyToOne, bool *ok) const
{
    const int nGroups = getS32BE(position(o + 12LL), ok);
    // No groups (or a negative count) would have the group reads land in the header; a count whose last group
    // lies beyond 2^31 bytes cannot be in the font.
    if (nGroups < 1 || (nGroups - 1LL) * 12 > INT_MAX) {
        return 0;
    }
    auto group = [&](int k, int field) { return getU32BE(position(o + 16LL + 12LL * k + field), ok); };
    int hi = nGroups - 1;
    if (code > group(hi, 4)) {
        return 0;
    }
    if (nGroups >= 2 && *ok) {
        int lo = -1;
        while (hi - lo > 1 && *ok) {
            const int mid = (lo + hi) / 2;
            if (group(mid, 4) < code) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
    }
    const unsigned int startCharCode = group(hi, 0);
    if (code < startCharCode) {
        return 0;
    }
    const unsigned int startGlyphID = group(hi, 8);
    // Glyph numbers beyond the int range come out negative, which callers treat as no glyph.
    return static_cast<int>(manyToOne ? startGlyphID : startGlyphID + (code - startCharCode));
}

int FoFiTrueType::mapNameToGID(std::string_view name) const
{
    if (!glyphNamesRead) {
        readPostTable();
        glyphNamesRead = true;
    }
    const auto it = glyphNameIndex.find(name);
    return it == glyphNameIndex.end() ? 0 : it->second;
}

void FoFiTrueType::readPostTable() const
{
    const int index = seekTable("post");
    if (index < 0) {
        return;
    }
    const int post = tableDirectory[index].offset;
    bool ok = true;
    const unsigned int version = getU32BE(post, &ok);
    if (!ok) {
        return;
    }
    switch (version) {
    case postVersion1:
        glyphNameIndex.reserve(macGlyphCount);
        for (int i = 0; i < macGlyphCount; ++i) {
            glyphNameIndex.emplace(macGlyphNames[i], i);
        }
        break;
    case postVersion2:
        readPostNamesVersion2(post);
        break;
    case postVersion25:
        readPostNamesVersion25(post);
        break;
    default:
        // Version 3.0 carries no names; 4.0 and the rest are not used by PDF fonts.
        break;
    }
}

// Glyph name indices of 258 and above refer to the Pascal strings after the index array, counted from 0.
void FoFiTrueType::readPostNamesVersion2(int post) const
{
    bool ok = true;
    const int postGlyphs = getU16BE(position(post + 32LL), &ok);
    const int n = std::min(postGlyphs, glyphCount);
    if (!ok || n < 1) {
        return;
    }
    // The strings follow all of the post table's own indices, also when maxp counts fewer glyphs.
    const long long strings = post + 34LL + 2LL * postGlyphs;
    // Where each string starts, found once: indices may jump back and forth, and rescanning from the first string
    // each time would make the work quadratic in the number of names.
    std::vector<int> starts{position(strings)};
    auto stringStart = [&](int s) {
        while (static_cast<int>(starts.size()) <= s) {
            bool skipOk = true;
            const int length = getU8(starts.back(), &skipOk);
            if (!skipOk) {
                return -1;
            }
            starts.push_back(position(starts.back() + 1LL + length));
        }
        return starts[s];
    };
    glyphNameIndex.reserve(n);
    for (int g = 0; g < n; ++g) {
        ok = true;
        const int k = getU16BE(position(post + 34LL + 2LL * g), &ok);
        if (!ok) {
            continue;
        }
        if (k < macGlyphCount) {
            glyphNameIndex[macGlyphNames[k]] = g;
            continue;
        }
        const int start = stringStart(k - macGlyphCount);
        const int length = getU8(start, &ok);
        if (!ok || !checkRegion(position(start + 1LL), length)) {
            continue;
        }
        glyphNameIndex[std::string_view(reinterpret_cast<const char *>(fileData) + start + 1, length)] = g;
    }
}

// Each glyph's name is a standard Macintosh name, given as a signed offset from the glyph's own index.
void FoFiTrueType::readPostNamesVersion25(int post) const
{
    glyphNameIndex.reserve(glyphCount);
    for (int g = 0; g < glyphCount; ++g) {
        bool ok = true;
        const int k = g + getS8(position(post + 34LL + g), &ok);
        if (ok && k >= 0 && k < macGlyphCount) {
            glyphNameIndex[macGlyphNames[k]] = g;
        }
    }
}
