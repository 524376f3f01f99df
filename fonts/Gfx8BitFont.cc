/*
 * Settles everything a simple font needs per character code (glyph name, Unicode values, advance)
 * while the font is constructed, so that later calls only index arrays. The constructor runs a
 * fixed sequence: metrics and matrix first, then the encoding, then the Unicode map and widths,
 * which both read the finished encoding. A scratch EncodingBuild carries the base table, the
 * parsed font program and the copied names between the encoding steps. At the end of those steps
 * the name pool moves into the font, and the encoding array points either into that pool or into
 * built-in tables.
 */
#include "fonts/Gfx8BitFont.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/Error.h"
#include "base/HexDigits.h"
#include "base/UnicodeTypeTable.h"
#include "fontfiles/FoFiType1.h"
#include "fontfiles/FoFiType1C.h"
#include "fontfiles/FontEncodingTables.h"
#include "fonts/BuiltinFontTables.h"
#include "fonts/CharCodeToUnicode.h"
#include "fonts/GlobalParams.h"
#include "fonts/GlyphNameParsing.h"
#include "fonts/StandardFontNames.h"
#include "objects/Array.h"
#include "objects/Dict.h"

// Holds state that only the encoding steps need. It dies with the constructor, taking the parsed
// programs with it, so no pointer in enc may lead into it.
struct Gfx8BitFont::EncodingBuild
{
    // 0 is a valid offset, that of the first name copied, so -1 marks a code without a copy.
    EncodingBuild() { offsets.fill(-1); }

    // Copies the name into the pool; a later copy for the same code replaces the earlier.
    void own(int code, std::string_view glyphName)
    {
        // Offsets are kept rather than pointers because the pool may reallocate as it grows.
        // Copying "A" for code 65 and then "Bb" for 66 gives offsets 0 and 2 and a pool of 5
        // bytes.
        offsets[static_cast<size_t>(code)] = static_cast<int>(pool.size());
        pool.append(glyphName);
        pool.push_back('\0');
    }
    bool owns(int code) const { return offsets[static_cast<size_t>(code)] >= 0; }

    // Null until a step picks a table; the later steps choose a base only while it still is, so
    // the first choice wins.
    const char *const *base = nullptr;
    // Set when base belongs to type1 or type1C, in which case its names must be copied rather than
    // pointed to.
    bool fromFontFile = false;
    // The parsed embedded programs own the tables their encodings point into; they live until the names are
    // copied.
    std::unique_ptr<FoFiType1> type1;
    std::unique_ptr<FoFiType1C> type1C;
    // The font's own copies of glyph names, NUL-terminated one after another, and where each code's starts.
    std::string pool;
    std::array<int, 256> offsets;
};

namespace {

const StandardFontMetrics *findStandardFont(const char *standardName)
{
    for (const StandardFontMetrics &row : standardFontTable) {
        if (std::strcmp(row.name, standardName) == 0) {
            return &row;
        }
    }
    return nullptr;
}

// The table holds thousandths of the font size; a value of 718 becomes 0.718.
void setMetricsFromStandardFont(const StandardFontMetrics &row, double *ascent, double *descent,
                                std::array<double, 4> *bbox)
{
    *ascent = 0.001 * row.ascent;
    *descent = 0.001 * row.descent;
    for (size_t i = 0; i < 4; ++i) {
        (*bbox)[i] = 0.001 * row.bbox[i];
    }
}

// The first elements of `obj`, when it is an array, that are numbers, each scaled; the others stay.
template <size_t N> void readNumbers(const Object &obj, double scale, std::array<double, N> *values)
{
    // Callers set their defaults beforehand: a non-array changes nothing, a short array leaves the
    // tail alone, and a non-numeric element leaves only its own slot.
    if (!obj.isArray()) {
        return;
    }
    const int n = std::min(static_cast<int>(N), obj.arrayGetLength());
    for (int i = 0; i < n; ++i) {
        if (const Object x = obj.getArrayItem(i); x.isNum()) {
            (*values)[static_cast<size_t>(i)] = scale * x.getNumber();
        }
    }
}

// Compares table addresses, not contents, so it can name only the built-in tables. A table that
// came out of a font program would be reported as "Standard", which is why the constructor tests
// fromFontFile first.
const char *nameOfEncodingTable(const char *const *table)
{
    if (table == winAnsiGlyphEncoding) {
        return "WinAnsi";
    }
    if (table == macRomanGlyphEncoding) {
        return "MacRoman";
    }
    if (table == macExpertGlyphEncoding) {
        return "MacExpert";
    }
    if (table == symbolGlyphEncoding) {
        return "Symbol";
    }
    if (table == zapfDingbatsGlyphEncoding) {
        return "ZapfDingbats";
    }
    return "Standard";
}

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isHexLetter(char c)
{
    return (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool isHexDigit(char c)
{
    return hexDigitValue(c) >= 0;
}

// Glyph names such as "Cd7" or "7F" that producers make from hexadecimal codes; a hexadecimal letter among
// the digits tells them from decimal names such as "g12".
bool looksLikeHexCode(const char *name)
{
    const size_t n = std::strlen(name);
    if (n == 3 && isAsciiLetter(name[0]) && isHexDigit(name[1]) && isHexDigit(name[2])) {
        return isHexLetter(name[1]) || isHexLetter(name[2]);
    }
    // The second character must be the letter here: "7F" counts, while a name such as "f1" does
    // not.
    return n == 2 && isHexDigit(name[0]) && isHexLetter(name[1]);
}

// Whether every Differences entry is a small code or a numeric glyph name: the glyph names then are the codes'
// numbers.
bool hasNumericDifferences(const Object &encodingObj, bool hex)
{
    if (!encodingObj.isDictObject()) {
        return false;
    }
    const Object diffs = encodingObj.dictLookupFetched("Differences");
    if (!diffs.isArray()) {
        return false;
    }
    for (int i = 0; i < diffs.arrayGetLength(); ++i) {
        const Object obj = diffs.getArrayItem(i);
        if (obj.isInt()) {
            // Codes 0 to 5 are let through; a single code of 6 or more settles the answer as
            // false.
            if (obj.getInt() >= 6) {
                return false;
            }
        } else if (!obj.isName() || !parseNumericName(obj.getName(), hex, nullptr)) {
            return false;
        }
    }
    // An empty Differences array also ends up here.
    return true;
}

} // namespace

// The order of the steps matters. readWidths scales Type 3 widths by the font matrix,
// chooseDefaultEncoding needs the standard font found by readStandardMetrics, and both
// buildToUnicode and readWidths use the names that bindOwnedNames completes.
Gfx8BitFont::Gfx8BitFont(XRef *xref, std::string_view tagA, Ref idA, std::optional<std::string> &&nameA,
                         GfxFontType typeA, Ref embFontIDA, const Dict *fontDict,
                         std::optional<std::vector<unsigned char>> program)
    : GfxFont(tagA, idA, std::move(nameA), typeA, embFontIDA), charProcs(objNull), resources(objNull)
{
    readStandardMetrics(fontDict);
    readFontMatrix(fontDict);
    // Follows readStandardMetrics, which assigns fontBBox; run earlier, the Type 3 font's own
    // FontBBox would be overwritten.
    if (type == fontType3) {
        readType3Data(fontDict);
    }

    const Object encodingObj = fontDict->lookup("Encoding");
    EncodingBuild build;
    readBaseEncoding(encodingObj, build);
    if (hasEmbeddedFont()) {
        readEmbeddedEncoding(xref, std::move(program), build);
    }
    chooseDefaultEncoding(build);
    // Provisional: readDifferences changes the name to "Custom" when there is a Differences array.
    encodingName = build.fromFontFile ? "Builtin" : nameOfEncodingTable(build.base);
    copyBaseEncoding(build);
    readDifferences(encodingObj, build);
    bindOwnedNames(build);

    buildToUnicode(fontDict, encodingObj);
    readWidths(fontDict);
    ok = true;
}

Gfx8BitFont::~Gfx8BitFont() = default;

// Looks for a standard font by name, then reads the descriptor on top of either that font's
// metrics or general defaults. A font without a name, or whose name matches no table row, takes
// the defaults.
void Gfx8BitFont::readStandardMetrics(const Dict *fontDict)
{
    if (name) {
        base14 = findBase14FontMapEntry(*name);
        if (base14) {
            builtinFont = findStandardFont(standardFontNames[base14->standardIndex]);
        }
    }
    if (!builtinFont) {
        ascent = 0.95;
        descent = -0.35;
        fontBBox = {0, 0, 0, 0};
        readFontDescriptor(fontDict);
        return;
    }
    setMetricsFromStandardFont(*builtinFont, &ascent, &descent, &fontBBox);
    readFontDescriptor(fontDict);
    // A standard font drawn with our own file must be laid out with that file's metrics, whatever the
    // descriptor says.
    if (!hasEmbeddedFont()) {
        setMetricsFromStandardFont(*builtinFont, &ascent, &descent, &fontBBox);
    }
}

void Gfx8BitFont::readFontMatrix(const Dict *fontDict)
{
    // Identity is the starting point, and readNumbers replaces only the elements that the
    // dictionary gives as numbers.
    fontMat = {1, 0, 0, 1, 0, 0};
    readNumbers(fontDict->lookup("FontMatrix"), 1.0, &fontMat);
}

void Gfx8BitFont::readType3Data(const Dict *fontDict)
{
    readNumbers(fontDict->lookup("FontBBox"), 1.0, &fontBBox);
    charProcs = fontDict->lookup("CharProcs");
    if (!charProcs.isDictObject()) {
        error(errSyntaxError, -1, "Missing or invalid CharProcs dictionary in Type 3 font");
        // Anything but a dictionary is reduced to a null object, which charProcName then answers
        // with no glyph.
        charProcs = Object(objNull);
    }
    resources = fontDict->lookup("Resources");
    if (!resources.isDictObject()) {
        resources = Object(objNull);
    }
}

void Gfx8BitFont::readBaseEncoding(const Object &encodingObj, EncodingBuild &build)
{
    // Matches the end of the name, so a subset name such as "ABCDEF+ZapfDingbats" counts too. The
    // early return ignores any base encoding in the dictionary, though its Differences are still
    // applied later.
    if (name && name->ends_with("ZapfDingbats")) {
        build.base = zapfDingbatsGlyphEncoding;
        hasEncoding = true;
        isZapfDingbats = true;
        return;
    }
    // Encoding may be the name itself or a dictionary that holds the name under BaseEncoding.
    const Object baseName =
        encodingObj.isDictObject() ? encodingObj.dictLookupFetched("BaseEncoding") : encodingObj.copy();
    if (baseName.isNameEqual("MacRomanEncoding")) {
        build.base = macRomanGlyphEncoding;
        usesMacRomanEnc = true;
    } else if (baseName.isNameEqual("MacExpertEncoding")) {
        build.base = macExpertGlyphEncoding;
    } else if (baseName.isNameEqual("WinAnsiEncoding")) {
        build.base = winAnsiGlyphEncoding;
    } else {
        // The base stays null for an absent or unknown name, which leaves the choice to the font
        // program and then to chooseDefaultEncoding.
        return;
    }
    hasEncoding = true;
}

// Parses Type 1 and Type 1C programs for their name and encoding; other types keep whatever base
// they have. The parsing happens even when the dictionary already named an encoding, since
// embFontName comes from it.
void Gfx8BitFont::readEmbeddedEncoding(XRef *xref, std::optional<std::vector<unsigned char>> program,
                                       EncodingBuild &build)
{
    if (type != fontType1C && type != fontType1) {
        return;
    }
    // A program handed in by the caller, already decoded, saves reading the stream again.
    if (!program) {
        program = readEmbFontFile(xref);
    }
    if (!program) {
        return;
    }
    const char *const *programEncoding = nullptr;
    if (type == fontType1C) {
        build.type1C = FoFiType1C::make(std::move(*program));
        if (!build.type1C) {
            return;
        }
        if (const char *programName = build.type1C->getName()) {
            embFontName = programName;
        }
        programEncoding = build.type1C->getEncodingA();
    } else {
        build.type1 = FoFiType1::make(std::move(*program));
        if (std::string programName = build.type1->getName(); !programName.empty()) {
            embFontName = std::move(programName);
        }
        programEncoding = build.type1->getEncoding();
    }
    // An encoding named by the dictionary takes precedence over the program's own.
    if (!build.base && programEncoding) {
        build.base = programEncoding;
        build.fromFontFile = true;
    }
}

void Gfx8BitFont::chooseDefaultEncoding(EncodingBuild &build)
{
    if (build.base) {
        return;
    }
    // These defaults leave hasEncoding false, because neither the dictionary nor a standard font
    // supplied them.
    if (hasEmbeddedFont() || !builtinFont) {
        build.base = type == fontTrueType ? winAnsiGlyphEncoding : standardGlyphEncoding;
        return;
    }
    build.base = builtinFont->builtinEncoding;
    hasEncoding = true;
}

void Gfx8BitFont::copyBaseEncoding(EncodingBuild &build)
{
    for (int code = 0; code < 256; ++code) {
        const char *glyphName = build.base[code];
        // Names from the font program go into the pool because their table is freed along with the
        // build; built-in names are pointed to directly.
        if (build.fromFontFile) {
            if (glyphName) {
                build.own(code, glyphName);
            }
        } else {
            enc[static_cast<size_t>(code)] = glyphName;
        }
    }
    // Type 1C programs often leave codes of StandardEncoding out of their own encodings that PDF files still
    // show.
    if (type == fontType1C && build.fromFontFile && hasEmbeddedFont()) {
        for (int code = 0; code < 256; ++code) {
            // The fallback goes straight into enc and not the pool, so encFree stays false for
            // these codes.
            if (!build.owns(code) && standardGlyphEncoding[code]) {
                enc[static_cast<size_t>(code)] = standardGlyphEncoding[code];
            }
        }
    }
}

void Gfx8BitFont::readDifferences(const Object &encodingObj, EncodingBuild &build)
{
    if (!encodingObj.isDictObject()) {
        return;
    }
    const Object diffs = encodingObj.dictLookupFetched("Differences");
    if (!diffs.isArray()) {
        return;
    }
    encodingName = "Custom";
    hasEncoding = true;
    CharCode code = 0;
    for (int i = 0; i < diffs.arrayGetLength(); ++i) {
        const Object obj = diffs.getArrayItem(i);
        if (obj.isInt()) {
            // An integer sets the code for the next name, and each name then advances it: [65 /X
            // /Y 200 /Z] names codes 65, 66 and 200.
            code = static_cast<CharCode>(obj.getInt());
        } else if (obj.isName()) {
            // Names that would land past 255 are dropped until another integer brings the code
            // back into range. After 255, the first name is kept and a second one is not.
            if (code <= 255) {
                build.own(static_cast<int>(code), obj.getNameString());
                // Drops the base name; bindOwnedNames fills the slot from the pool.
                enc[code] = nullptr;
                ++code;
            }
        } else {
            error(errSyntaxError, -1, "Wrong type in font encoding resource differences ({0:s})", obj.getTypeName());
        }
    }
}

void Gfx8BitFont::bindOwnedNames(EncodingBuild &build)
{
    // Moved before the pointers are taken: a short pool lives inside the string object itself.
    ownedNamePool = std::move(build.pool);
    // The pool must not change from here on, as growing or moving it would leave these pointers
    // dangling.
    for (size_t code = 0; code < 256; ++code) {
        if (build.offsets[code] >= 0) {
            enc[code] = ownedNamePool.data() + build.offsets[code];
            encFree[code] = true;
        }
    }
}

// Builds the map in layers: Unicode values looked up by glyph name, then expanded ligatures, then
// values parsed from names the lookup did not know, and finally the font's ToUnicode entry.
void Gfx8BitFont::buildToUnicode(const Dict *fontDict, const Object &encodingObj)
{
    std::array<Unicode, 256> toUnicode{};
    bool missing = false;
    bool hex = false;
    for (size_t code = 0; code < 256; ++code) {
        const char *glyphName = enc[code];
        if (!glyphName) {
            continue;
        }
        if (globalParams) {
            toUnicode[code] = isZapfDingbats ? globalParams->mapNameToUnicodeAll(glyphName)
                                             : globalParams->mapNameToUnicodeText(glyphName);
        }
        // A .notdef glyph is expected to have no Unicode value, so it does not trigger the parsing
        // pass below.
        if (toUnicode[code] == 0 && std::strcmp(glyphName, ".notdef") != 0) {
            missing = true;
            // One name that looks hexadecimal switches the parsing of all unknown names in the
            // font to hexadecimal.
            hex = hex || looksLikeHexCode(glyphName);
        }
    }
    const bool numeric = hasNumericDifferences(encodingObj, hex);

    ctu = CharCodeToUnicode::createFor8BitFont(toUnicode);
    // Ligatures such as U+FB01 stand for several characters, which text extraction wants one by one.
    for (CharCode code = 0; code < 256; ++code) {
        if (!unicodeIsPresentationForm(toUnicode[code])) {
            continue;
        }
        int length = 0;
        if (Unicode *normalized = unicodeNormalizeNFKC(&toUnicode[code], 1, &length, nullptr)) {
            // Only expansions to several characters are stored: U+FB01 becomes "f" and "i", length
            // 2. A one-character result leaves the original mapping in place.
            if (length >= 2) {
                ctu->setCodeMapping(code, normalized, length);
            }
            // The normalized buffer is allocated for the caller, so it is released here whatever
            // its length.
            std::free(normalized);
        }
    }
    // Runs only if some named glyph was unknown. It then covers every code still without a value,
    // including unnamed ones and .notdef.
    if (missing) {
        for (CharCode code = 0; code < 256; ++code) {
            if (toUnicode[code] != 0) {
                continue;
            }
            Unicode values[8];
            const char *glyphName = enc[code];
            int n = 0;
            if (glyphName && std::strcmp(glyphName, ".notdef") != 0) {
                n = parseCharName(glyphName, values, 8, false, true, numeric, hex, true);
            }
            if (n > 0) {
                ctu->setCodeMapping(code, values, n);
            } else {
                // With nothing to parse, the code stands for itself: an unnamed code 65 maps to
                // U+0041.
                ctu->setCodeMapping(code, &code, 1);
            }
        }
    }
    // Comes last because it takes over the map built so far and returns the one the font keeps.
    ctu = readToUnicodeCMap(fontDict, 16, std::move(ctu));
}

void Gfx8BitFont::readWidths(const Dict *fontDict)
{
    // Codes that no later step reaches, and those whose Widths entry is not a number, keep this
    // width.
    widths.fill(0.001 * missingWidth);
    int firstChar = 0;
    if (const Object obj = fontDict->lookup("FirstChar"); obj.isInt() && obj.getInt() >= 0 && obj.getInt() <= 255) {
        firstChar = obj.getInt();
    }
    int lastChar = 255;
    if (const Object obj = fontDict->lookup("LastChar"); obj.isInt()) {
        lastChar = obj.getInt();
    }
    // The unsigned comparison catches negative values too: -1 turns into a huge number and is
    // clamped to 255.
    if (static_cast<unsigned int>(lastChar) >= 255) {
        lastChar = 255;
    }
    const Object widthsObj = fontDict->lookup("Widths");
    if (!widthsObj.isArray()) {
        setStandardWidths();
        return;
    }
    // Type 3 widths are in glyph space: with a matrix starting at 0.01, a width of 60 becomes 0.6.
    // Other fonts use thousandths.
    const double scale = type == fontType3 ? fontMat[0] : 0.001;
    // Assumed fixed until two non-zero widths differ, whatever the descriptor's flags said.
    flags |= fontFixedWidth;
    const int length = widthsObj.arrayGetLength();
    // Keeps the index inside the array: FirstChar 32 with 10 widths ends at code 41. An empty
    // array puts lastChar below firstChar, and the loop does not run.
    if (lastChar - firstChar >= length) {
        lastChar = firstChar + length - 1;
    }
    double firstWidth = 0;
    for (int code = firstChar; code <= lastChar; ++code) {
        const Object obj = widthsObj.getArrayItem(code - firstChar);
        if (!obj.isNum()) {
            continue;
        }
        const double w = scale * obj.getNumber();
        widths[static_cast<size_t>(code)] = w;
        // Zero widths take no part in the fixed-width test; the others are compared with the first
        // non-zero one.
        if (w == 0) {
            continue;
        }
        if (firstWidth == 0) {
            firstWidth = w;
        } else if (std::abs(w - firstWidth) > 0.00001) {
            flags &= ~fontFixedWidth;
        }
    }
}

// Used when the dictionary has no Widths array. It takes advances from the standard font itself
// or, for other fonts, from the substitute that getSubstituteIndex picks, looked up by glyph name.
void Gfx8BitFont::setStandardWidths()
{
    const StandardFontMetrics *metrics = builtinFont;
    if (!metrics) {
        metrics = findStandardFont(standardFontNames[getSubstituteIndex()]);
    }
    if (!metrics) {
        return;
    }
    // Gives code 32 the width of a space even if the encoding leaves it unnamed; the loop below
    // overrides this when the code names a glyph with a known width.
    if (const StandardFontWidth *space = metrics->lookupStandardFontWidth("space")) {
        widths[32] = 0.001 * space->width;
    }
    for (size_t code = 0; code < 256; ++code) {
        if (enc[code]) {
            if (const StandardFontWidth *w = metrics->lookupStandardFontWidth(enc[code])) {
                widths[code] = 0.001 * w->width;
            }
        }
    }
}

int Gfx8BitFont::getNextChar(const char *s, int /*len*/, CharCode *code, const Unicode **u, int *uLen, double *dx,
                             double *dy, double *ox, double *oy) const
{
    // Goes through unsigned char because a plain char may be signed, and a byte such as 0xE9 would
    // then become a negative index.
    const CharCode c = static_cast<unsigned char>(s[0]);
    *code = c;
    // A simple font's map is never an identity map, so the values always lie in the map itself.
    Unicode scratch = 0;
    *uLen = ctu->mapToUnicode(c, u, &scratch);
    // Values left in scratch would dangle once this returns, so none are reported in that case.
    if (*uLen > 0 && *u == &scratch) {
        *uLen = 0;
    }
    *dx = widths[c];
    *dy = *ox = *oy = 0;
    return 1;
}

// Returns a name only when CharProcs is a dictionary, which is what lets both lookups below call
// getDictPtr without a check of their own.
const char *Gfx8BitFont::charProcName(int code) const
{
    if (code < 0 || code > 255 || !charProcs.isDictObject()) {
        return nullptr;
    }
    return enc[static_cast<size_t>(code)];
}

Object Gfx8BitFont::getCharProc(int code) const
{
    const char *glyphName = charProcName(code);
    return glyphName ? charProcs.getDictPtr()->lookup(glyphName) : Object(objNull);
}

Object Gfx8BitFont::getCharProcNF(int code) const
{
    const char *glyphName = charProcName(code);
    // Copies the stored entry, so the caller gets an object of its own and a reference stays
    // unresolved.
    return glyphName ? charProcs.getDictPtr()->lookupNF(glyphName).copy() : Object(objNull);
}
