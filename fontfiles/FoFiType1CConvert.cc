// CFF fonts as Type 1, CIDFontType 0 and Type 0 PostScript font programs.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "base/Error.h"
#include "base/GooString.h"
#include "fontfiles/FoFiType1C.h"
#include "fontfiles/FontEncodingTables.h"
#include "fontfiles/FontFileWriter.h"
#include "fontfiles/PostScriptNames.h"

namespace {

// The fixed entries the Type 1 format prescribes for every Private dictionary.
constexpr const char *fixedPrivateLines[] = {
    "dup /Private 32 dict dup begin\n",
    "/RD {string currentfile exch readstring pop} executeonly def\n",
    "/ND {noaccess def} executeonly def\n",
    "/NP {noaccess put} executeonly def\n",
    "/MinFeature {16 16} def\n",
    "/password 5839 def\n",
};

// An interpreter discards the first four decrypted bytes of an eexec section, so these keep the
// real text from being lost.
constexpr const char eexecFiller[4] = {0, 0, 0, 0};

// Lower case matters: writeType0Block builds glyph names from these digits, and they must equal
// the names its Encoding prints with a lower-case format.
constexpr char hexDigits[] = "0123456789abcdef";

std::string fontName(const std::string &psName)
{
    std::string name;
    appendPSFontName(name, psName);
    return name;
}

void appendFontMatrix(std::string &out, const std::array<double, 6> &m, const char *suffix)
{
    GooString::appendf(out, "/FontMatrix [{0:.8g} {1:.8g} {2:.8g} {3:.8g} {4:.8g} {5:.8g}]", m[0], m[1], m[2], m[3],
                       m[4], m[5]);
    out += suffix;
}

// "/Key [" followed by the values in `format` (its first placeholder the separator), then "] def"; nothing for
// an empty array.
template <typename T>
void appendArray(std::string &out, const char *key, const T *values, int n, const char *format)
{
    if (n <= 0) {
        return;
    }
    out += key;
    for (int i = 0; i < n; ++i) {
        // The separator is empty before the first value, so the list has no leading space.
        GooString::appendf(out, format, i > 0 ? " " : "", values[i]);
    }
    out += "] def\n";
}

} // namespace

// Builds the hint entries for both the encrypted Type 1 sections and the clear FDArray of a CID
// font. Entries equal to the Type 1 defaults (0.039625, 7, 1 and 0.06 among them) are left out,
// since an interpreter assumes those values anyway.
std::string FoFiType1C::privateDictText(const Type1CPrivateDict &pDict)
{
    std::string out;
    static constexpr const char *intFormat = "{0:s}{1:d}";
    static constexpr const char *realFormat = "{0:s}{1:.4g}";
    appendArray(out, "/BlueValues [", pDict.blueValues.data(), pDict.nBlueValues, intFormat);
    appendArray(out, "/OtherBlues [", pDict.otherBlues.data(), pDict.nOtherBlues, intFormat);
    appendArray(out, "/FamilyBlues [", pDict.familyBlues.data(), pDict.nFamilyBlues, intFormat);
    appendArray(out, "/FamilyOtherBlues [", pDict.familyOtherBlues.data(), pDict.nFamilyOtherBlues, intFormat);
    if (pDict.blueScale != 0.039625) {
        GooString::appendf(out, "/BlueScale {0:.4g} def\n", pDict.blueScale);
    }
    if (pDict.blueShift != 7) {
        GooString::appendf(out, "/BlueShift {0:d} def\n", pDict.blueShift);
    }
    if (pDict.blueFuzz != 1) {
        GooString::appendf(out, "/BlueFuzz {0:d} def\n", pDict.blueFuzz);
    }
    if (pDict.hasStdHW) {
        GooString::appendf(out, "/StdHW [{0:.4g}] def\n", pDict.stdHW);
    }
    if (pDict.hasStdVW) {
        GooString::appendf(out, "/StdVW [{0:.4g}] def\n", pDict.stdVW);
    }
    appendArray(out, "/StemSnapH [", pDict.stemSnapH.data(), pDict.nStemSnapH, realFormat);
    appendArray(out, "/StemSnapV [", pDict.stemSnapV.data(), pDict.nStemSnapV, realFormat);
    if (pDict.hasForceBold) {
        GooString::appendf(out, "/ForceBold {0:s} def\n", pDict.forceBold ? "true" : "false");
    }
    if (pDict.forceBoldThreshold != 0) {
        GooString::appendf(out, "/ForceBoldThreshold {0:.4g} def\n", pDict.forceBoldThreshold);
    }
    if (pDict.languageGroup != 0) {
        GooString::appendf(out, "/LanguageGroup {0:d} def\n", pDict.languageGroup);
    }
    if (pDict.expansionFactor != 0.06) {
        GooString::appendf(out, "/ExpansionFactor {0:.4g} def\n", pDict.expansionFactor);
    }
    return out;
}

// Gives a position of -1 both when the dictionary names no subroutines and when their INDEX cannot
// be read. cvtSubrCall tests for that and drops local calls, so the glyphs are still converted.
Type1CIndex FoFiType1C::localSubrs(const Type1CPrivateDict &pDict) const
{
    Type1CIndex index;
    bool ok = true;
    if (pDict.subrsOffset != 0) {
        getIndex(pDict.subrsOffset, &index, &ok);
    }
    if (pDict.subrsOffset == 0 || !ok) {
        index.pos = -1;
    }
    return index;
}

// Needs a fresh eb, because the filler must be the first bytes encrypted. The fixed lines define
// RD and ND, which eexecCvtGlyph uses for each glyph, and leave the Private dictionary open for
// the entries after them.
void FoFiType1C::startEexecPrivate(Type1CEexecBuf &eb, const Type1CPrivateDict &pDict)
{
    eexecWriteCharstring(eb, reinterpret_cast<const unsigned char *>(eexecFiller), sizeof eexecFiller);
    for (const char *fixed : fixedPrivateLines) {
        eexecWrite(eb, fixed);
    }
    eexecWrite(eb, privateDictText(pDict).c_str());
}

// Unwinds the operand stack built by startEexecPrivate and the CharStrings line. The two ends
// close CharStrings and Private, the first put stores CharStrings in the font dictionary and the
// second stores Private. The remaining copy of the font dictionary goes to definefont. The order
// of these lines must match the way the dictionaries were opened.
void FoFiType1C::finishEexec(Type1CEexecBuf &eb)
{
    for (const char *line : {"end\n", "end\n", "readonly put\n", "noaccess put\n",
                             "dup /FontName get exch definefont pop\n", "mark currentfile closefile\n"}) {
        eexecWrite(eb, line);
    }
    // Ends a partly filled hex line; a full one already has its line end.
    if (eb.line > 0) {
        eb.outputFunc(eb.outputStream, "\n");
    }
    // The zeros and cleartomark stay outside the encryption. They are the usual trailer of a Type
    // 1 font, and cleartomark removes the mark pushed just before closefile.
    for (int i = 0; i < 8; ++i) {
        eb.outputFunc(eb.outputStream, "0000000000000000000000000000000000000000000000000000000000000000\n");
    }
    eb.outputFunc(eb.outputStream, "cleartomark\n");
}

// Writes the clear part, which leaves the font dictionary on the operand stack, then the encrypted
// part, which adds Private and CharStrings to it. Needs at least one private dictionary, and uses
// the first for all glyphs.
void FoFiType1C::convertToType1(const char *psName, FontFileOutputFunc outputFunc, void *outputStream)
{
    startConversion();
    FontFileWriter out(outputFunc, outputStream);
    // The caller's name goes before the font's own. Both pointers are tested because a std::string
    // must not be built from null.
    const std::string name = fontName(psName ? psName : getName() ? getName() : "");
    StringBuffer buffer;

    std::string line = "%!FontType1-1.0: " + name;
    if (topDict.versionSID != 0) {
        bool ok = true;
        line += ' ';
        appendPSCommentText(line, getString(topDict.versionSID, buffer, &ok));
    }
    line += '\n';
    out(line);
    out("12 dict begin\n");
    out("/FontInfo 10 dict dup begin\n");
    const std::pair<int, const char *> fontInfo[] = {
        {topDict.versionSID, "/version "},       {topDict.noticeSID, "/Notice "},
        {topDict.copyrightSID, "/Copyright "},   {topDict.fullNameSID, "/FullName "},
        {topDict.familyNameSID, "/FamilyName "}, {topDict.weightSID, "/Weight "},
    };
    // The six share one ok flag: after a failed lookup the later strings of the String INDEX come out empty too.
    bool infoOk = true;
    for (const auto &[sid, key] : fontInfo) {
        if (sid != 0) {
            out(key);
            writePSString(getString(sid, buffer, &infoOk), outputFunc, outputStream);
            out(" readonly def\n");
        }
    }
    out(topDict.isFixedPitch ? "/isFixedPitch true def\n" : "/isFixedPitch false def\n");
    out.fmt("/ItalicAngle {0:.4g} def\n", topDict.italicAngle);
    out.fmt("/UnderlinePosition {0:.4g} def\n", topDict.underlinePosition);
    out.fmt("/UnderlineThickness {0:.4g} def\n", topDict.underlineThickness);
    out("end readonly def\n");
    out("/FontName /" + name + " def\n");
    out.fmt("/PaintType {0:d} def\n", topDict.paintType);
    out("/FontType 1 def\n");
    line.clear();
    appendFontMatrix(line, topDict.fontMatrix, " readonly def\n");
    out(line);
    const std::array<double, 4> &bbox = topDict.fontBBox;
    out.fmt("/FontBBox [{0:.4g} {1:.4g} {2:.4g} {3:.4g}] readonly def\n", bbox[0], bbox[1], bbox[2], bbox[3]);
    out.fmt("/StrokeWidth {0:.4g} def\n", topDict.strokeWidth);
    if (topDict.uniqueID != 0) {
        out.fmt("/UniqueID {0:d} def\n", topDict.uniqueID);
    }
    out("/Encoding ");
    // Compares table addresses, not contents: only a font that points at the shared standard table
    // gets the short form.
    if (encoding == standardGlyphEncoding) {
        out("StandardEncoding def\n");
    } else {
        out("256 array\n");
        // A new PostScript array holds null objects, so every code gets .notdef first and the loop
        // below replaces only codes that have a name. A null encoding leaves them all as .notdef.
        out("0 1 255 {1 index exch /.notdef put} for\n");
        for (int code = 0; encoding && code < 256; ++code) {
            if (encoding[code]) {
                line.clear();
                GooString::appendf(line, "dup {0:d} /", code);
                appendPSName(line, encoding[code]);
                line += " put\n";
                out(line);
            }
        }
        out("readonly def\n");
    }
    // Leaves the font dictionary on the stack, where the encrypted section expects it.
    out("currentdict end\n");
    out("currentfile eexec\n");

    // 55665 is the eexec key, different from the 4330 used for charstrings; the 0 is the count of
    // hex digits on the current line.
    Type1CEexecBuf eb{outputFunc, outputStream, 55665, 0};
    const Type1CPrivateDict &pDict = privateDicts[0];
    startEexecPrivate(eb, pDict);
    const Type1CIndex subrIdx = localSubrs(pDict);
    line.clear();
    // 2 index reaches past Private and its key to the font dictionary. The size is only a
    // capacity, so glyphs left out below do no harm to the count.
    GooString::appendf(line, "2 index /CharStrings {0:d} dict dup begin\n", nGlyphs);
    eexecWrite(eb, line.c_str());
    for (int i = 0; i < nGlyphs; ++i) {
        // A new flag per glyph, so one unreadable entry does not stop those after it. A glyph
        // beyond the charset has no name and is skipped.
        bool ok = true;
        Type1CIndexVal val;
        getIndexVal(charStringsIdx, i, &val, &ok);
        if (!ok || i >= charsetLength) {
            continue;
        }
        const char *glyphName = getString(charset[i], buffer, &ok);
        if (ok) {
            eexecCvtGlyph(eb, glyphName, val.pos, val.len, subrIdx, pDict);
        }
    }
    finishEexec(eb);
}

// Gives the glyph for each CID, -1 where there is none. A map from the caller goes first, a font
// that is not CID-keyed maps each number to itself, and otherwise the charset, which lists the CID
// of each glyph, is inverted.
std::vector<int> FoFiType1C::buildCIDMap(const std::vector<int> &codeMap) const
{
    if (!codeMap.empty()) {
        std::vector<int> map(codeMap.size());
        // Glyph numbers out of range become -1, so users of the map need to test only for a
        // negative value.
        std::transform(codeMap.begin(), codeMap.end(), map.begin(),
                       [this](int g) { return g >= 0 && g < nGlyphs ? g : -1; });
        return map;
    }
    if (topDict.firstOp != opROS) {
        std::vector<int> map(static_cast<size_t>(nGlyphs));
        for (int i = 0; i < nGlyphs; ++i) {
            map[static_cast<size_t>(i)] = i;
        }
        return map;
    }
    const int m = std::min(nGlyphs, charsetLength);
    // max_element on an empty range gives no element to read, so this case must leave early.
    if (m == 0) {
        return {};
    }
    const int maxCID = *std::max_element(charset, charset + m);
    // For the charset 0, 5, 9 the map has 10 entries: 0, 5 and 9 give glyphs 0, 1 and 2, the rest
    // -1. If two glyphs share a CID, the later one wins.
    std::vector<int> map(static_cast<size_t>(maxCID) + 1, -1);
    for (int g = 0; g < m; ++g) {
        map[charset[g]] = g;
    }
    return map;
}

// Writes a CIDFontType 0 program: a clear PostScript header, then one block of hex data with the
// CIDMap followed by the charstrings. There is no eexec layer, so the charstrings carry only their
// own encryption. Needs at least one private dictionary.
void FoFiType1C::convertToCIDType0(const std::string &psName, const std::vector<int> &codeMap,
                                   FontFileOutputFunc outputFunc, void *outputStream)
{
    startConversion();
    const std::vector<int> cidMap = buildCIDMap(codeMap);
    const int nCIDs = static_cast<int>(cidMap.size());
    // One entry per private dictionary, in the same order, so that the font dictionary number of a
    // glyph selects both.
    std::vector<Type1CIndex> subrs;
    subrs.reserve(privateDicts.size());
    for (const Type1CPrivateDict &pDict : privateDicts) {
        subrs.push_back(localSubrs(pDict));
    }

    // Every charstring first: the CIDMap in front of them holds their offsets. The conversion budget bounds what
    // they take together.
    std::string charStrings;
    // A charstring's length is the distance to the next offset, hence one entry more than there
    // are CIDs. The offset is stored before any check, so a CID that is skipped or fails gets an
    // empty range, which marks it as having no glyph.
    std::vector<size_t> offsets(static_cast<size_t>(nCIDs) + 1);
    for (int i = 0; i < nCIDs; ++i) {
        offsets[static_cast<size_t>(i)] = charStrings.size();
        const int g = cidMap[static_cast<size_t>(i)];
        bool ok = true;
        Type1CIndexVal val;
        // The comma runs the lookup first and then tests its flag; a negative glyph number never
        // reaches the lookup.
        if (g < 0 || (getIndexVal(charStringsIdx, g, &val, &ok), !ok)) {
            continue;
        }
        const int fd = fdSelect.empty() ? 0 : fdSelect[static_cast<size_t>(g)];
        if (fd >= nFDs) {
            continue;
        }
        glyphChain.clear();
        cvtGlyph(val.pos, val.len, charStrings, subrs[static_cast<size_t>(fd)],
                 privateDicts[static_cast<size_t>(fd)], true, glyphChain);
    }
    const size_t total = charStrings.size();
    offsets[static_cast<size_t>(nCIDs)] = total;
    const size_t mapEntries = static_cast<size_t>(nCIDs) + 1;
    // The offset width depends on the map's size, which in turn depends on that width. Counting 5
    // bytes per entry, the widest case, breaks the circle. With 200 CIDs and 60000 bytes n is
    // 61005, so 2 bytes serve; the map then takes 603 bytes and the last offset is 60603.
    const size_t n = total + 5 * mapEntries;
    const int gdBytes = n < 0x100 ? 1 : n < 0x10000 ? 2 : n < 0x1000000 ? 3 : 4;

    FontFileWriter out(outputFunc, outputStream);
    const std::string name = fontName(psName);
    out("/CIDInit /ProcSet findresource begin\n");
    out("20 dict begin\n");
    out("/CIDFontName /" + name + " def\n");
    out("/CIDFontType 0 def\n");
    out("/CIDSystemInfo 3 dict dup begin\n");
    // Registry and ordering are only meaningful as a pair, so if either is missing both are
    // replaced.
    if (topDict.registrySID > 0 && topDict.orderingSID > 0) {
        StringBuffer buffer;
        for (const auto &[key, sid] : {std::pair{"  /Registry ", topDict.registrySID},
                                       std::pair{"  /Ordering ", topDict.orderingSID}}) {
            bool ok = true;
            const char *text = getString(sid, buffer, &ok);
            if (ok) {
                out(key);
                writePSString(text, outputFunc, outputStream);
                out(" def\n");
            }
        }
    } else {
        out("  /Registry (Adobe) def\n");
        out("  /Ordering (Identity) def\n");
    }
    out.fmt("  /Supplement {0:d} def\n", topDict.supplement);
    out("end def\n");
    std::string text;
    // The matrix here is multiplied by the one in the font dictionary, so the scale to the em must
    // appear in just one of them. If the first private dictionary brings a matrix, this one is the
    // identity; if neither exists, 0.001 goes here and the identity into FDArray.
    if (topDict.hasFontMatrix) {
        appendFontMatrix(text, topDict.fontMatrix, " def\n");
    } else if (privateDicts[0].hasFontMatrix) {
        text = "/FontMatrix [1 0 0 1 0 0] def\n";
    } else {
        text = "/FontMatrix [0.001 0 0 0.001 0 0] def\n";
    }
    out(text);
    const std::array<double, 4> &bbox = topDict.fontBBox;
    out.fmt("/FontBBox [{0:.4g} {1:.4g} {2:.4g} {3:.4g}] def\n", bbox[0], bbox[1], bbox[2], bbox[3]);
    out("/FontInfo 1 dict dup begin\n");
    out("  /FSType 8 def\n");
    out("end def\n");
    out.fmt("/CIDCount {0:d} def\n", nCIDs);
    // Each CIDMap entry is one byte of font dictionary number and GDBytes of offset, and the map
    // starts the data.
    out("/FDBytes 1 def\n");
    out.fmt("/GDBytes {0:d} def\n", gdBytes);
    out("/CIDMapOffset 0 def\n");
    if (topDict.paintType != 0) {
        out.fmt("/PaintType {0:d} def\n", topDict.paintType);
        out.fmt("/StrokeWidth {0:.4g} def\n", topDict.strokeWidth);
    }
    out.fmt("/FDArray {0:d} array\n", nFDs);
    for (int i = 0; i < nFDs; ++i) {
        const Type1CPrivateDict &pDict = privateDicts[static_cast<size_t>(i)];
        out.fmt("dup {0:d} 10 dict begin\n", i);
        out("/FontType 1 def\n");
        text.clear();
        if (pDict.hasFontMatrix) {
            appendFontMatrix(text, pDict.fontMatrix, " def\n");
        } else {
            text = "/FontMatrix [1 0 0 1 0 0] def\n";
        }
        out(text);
        out.fmt("/PaintType {0:d} def\n", topDict.paintType);
        out("/Private 32 dict begin\n");
        // No Subrs entry is needed, as cvtGlyph has already expanded the calls.
        out(privateDictText(pDict));
        out("currentdict end def\n");
        out("currentdict end put\n");
    }
    out("def\n");

    const size_t dataStart = mapEntries * static_cast<size_t>(1 + gdBytes);
    // The count is in data bytes, not in hex digits: the map plus all charstrings.
    out.fmt("(Hex) {0:uld} StartData\n", static_cast<unsigned long>(dataStart + total));
    // Only the low eight bits are used, so the offsets below can be shifted and passed without a
    // mask.
    auto appendHex = [](std::string &s, unsigned int byte) {
        s += hexDigits[(byte >> 4) & 0x0f];
        s += hexDigits[byte & 0x0f];
    };
    text.clear();
    for (size_t i = 0; i < mapEntries; ++i) {
        // CIDs without a glyph and the closing entry keep 0. The closing entry lies past the end
        // of cidMap, so the index is tested first.
        int fd = 0;
        if (i < static_cast<size_t>(nCIDs) && cidMap[i] >= 0 && !fdSelect.empty()) {
            fd = fdSelect[static_cast<size_t>(cidMap[i])];
        }
        appendHex(text, static_cast<unsigned int>(fd));
        // Offsets count from the start of the data, so the map's own size is added, and the high
        // byte goes first.
        const size_t offset = offsets[i] + dataStart;
        for (int k = gdBytes - 1; k >= 0; --k) {
            appendHex(text, static_cast<unsigned int>(offset >> (8 * k)));
        }
        // Six entries make a line; the last entry also flushes an incomplete one.
        if (i % 6 == 5 || i + 1 == mapEntries) {
            text += '\n';
            out(text);
            text.clear();
        }
    }
    for (size_t i = 0; i < total; i += 32) {
        text.clear();
        // The line end goes before each line except the first, so the closing > is not separated
        // from the last digits.
        if (i > 0) {
            text += '\n';
        }
        for (size_t k = i; k < std::min(total, i + 32); ++k) {
            appendHex(text, static_cast<unsigned char>(charStrings[k]));
        }
        out(text);
    }
    if (total > 0) {
        out(">\n");
    }
}

// Splits the CIDs into Type 1 fonts of 256 codes under one composite font. With FMapType 2 the
// first byte of a code picks the font and the second the character: CID 300 is code 0x2c in the
// font whose name ends in _01. The block fonts must be written first, because FDepVector looks
// them up with findfont. One conversion budget serves all blocks.
void FoFiType1C::convertToType0(const std::string &psName, const std::vector<int> &codeMap,
                                FontFileOutputFunc outputFunc, void *outputStream)
{
    startConversion();
    const std::vector<int> cidMap = buildCIDMap(codeMap);
    const int nCIDs = static_cast<int>(cidMap.size());
    // Rounded up, so 300 CIDs make 2 blocks.
    const int nBlocks = static_cast<int>((cidMap.size() + 255) / 256);
    const std::string name = fontName(psName);
    FontFileWriter out(outputFunc, outputStream);
    if (privateDicts.empty()) {
        error(errSyntaxError, -1, "FoFiType1C::convertToType0 without privateDicts");
    } else {
        for (int block = 0; block < nBlocks; ++block) {
            // The font dictionary of the block's first CID that has a glyph; CID 0 (.notdef) never decides.
            int fd = 0;
            // A Type 1 font has a single Private dictionary, so one choice has to serve the whole
            // block.
            if (!fdSelect.empty()) {
                for (int cid = std::max(256 * block, 1); cid < std::min(256 * block + 256, nCIDs); ++cid) {
                    const int g = cidMap[static_cast<size_t>(cid)];
                    if (g >= 0) {
                        fd = fdSelect[static_cast<size_t>(g)];
                        break;
                    }
                }
            }
            if (fd < nFDs) {
                writeType0Block(name, cidMap, block, fd, outputFunc, outputStream);
            }
        }
    }

    out("16 dict begin\n");
    out("/FontName /" + name + " def\n");
    out("/FontType 0 def\n");
    std::string text;
    // Without a matrix of its own the composite font is the identity, and the scale to the em
    // comes from the block fonts.
    if (topDict.hasFontMatrix) {
        appendFontMatrix(text, topDict.fontMatrix, " def\n");
    } else {
        text = "/FontMatrix [1 0 0 1 0 0] def\n";
    }
    out(text);
    out("/FMapType 2 def\n");
    out("/Encoding [\n");
    for (int block = 0; block < nBlocks; ++block) {
        // Byte values map straight to positions in FDepVector, which must list the blocks in the
        // same order.
        out.fmt("{0:d}\n", block);
    }
    out("] def\n");
    out("/FDepVector [\n");
    for (int block = 0; block < nBlocks; ++block) {
        out("/" + name);
        // The suffix must keep the format that writeType0Block uses for the font names.
        out.fmt("_{0:02x} findfont\n", block);
    }
    out("] def\n");
    out("FontName currentdict end definefont pop\n");
}

// Writes one block as a complete Type 1 font with its own eexec section. The caller has checked
// that fd is below nFDs.
void FoFiType1C::writeType0Block(const std::string &fontName, const std::vector<int> &cidMap, int block, int fd,
                                 FontFileOutputFunc outputFunc, void *outputStream)
{
    FontFileWriter out(outputFunc, outputStream);
    const Type1CPrivateDict &pDict = privateDicts[static_cast<size_t>(fd)];
    const int first = 256 * block;
    // The last block may be short: with 300 CIDs, block 1 has 44 codes.
    const int nCodes = std::min(256, static_cast<int>(cidMap.size()) - first);
    out("16 dict begin\n");
    out("/FontName /" + fontName);
    out.fmt("_{0:02x} def\n", block);
    out("/FontType 1 def\n");
    std::string text;
    // The counterpart of the choice in convertToType0: the identity applies if the composite font
    // carries the matrix, and 0.001 only if there is none in either place.
    if (pDict.hasFontMatrix) {
        appendFontMatrix(text, pDict.fontMatrix, " def\n");
    } else if (topDict.hasFontMatrix) {
        text = "/FontMatrix [1 0 0 1 0 0] def\n";
    } else {
        text = "/FontMatrix [0.001 0 0 0.001 0 0] def\n";
    }
    out(text);
    const std::array<double, 4> &bbox = topDict.fontBBox;
    out.fmt("/FontBBox [{0:.4g} {1:.4g} {2:.4g} {3:.4g}] def\n", bbox[0], bbox[1], bbox[2], bbox[3]);
    out.fmt("/PaintType {0:d} def\n", topDict.paintType);
    if (topDict.paintType != 0) {
        out.fmt("/StrokeWidth {0:.4g} def\n", topDict.strokeWidth);
    }
    out("/Encoding 256 array\n");
    for (int j = 0; j < 256; ++j) {
        if (j >= nCodes) {
            // One PostScript loop fills the codes past the last CID. The doubled braces come out
            // as single ones, since this string goes through the formatter.
            out.fmt("{0:d} 1 255 {{ 1 index exch /.notdef put }} for\n", j);
            break;
        }
        out.fmt("dup {0:d} /c{1:02x} put\n", j, j);
    }
    out("readonly def\n");
    out("currentdict end\n");
    out("currentfile eexec\n");

    // The key starts again for each block, as an interpreter decrypts each eexec section on its
    // own.
    Type1CEexecBuf eb{outputFunc, outputStream, 55665, 0};
    startEexecPrivate(eb, pDict);
    const Type1CIndex subrIdx = localSubrs(pDict);
    eexecWrite(eb, "2 index /CharStrings 256 dict dup begin\n");
    bool ok = true;
    Type1CIndexVal val;
    // Type 1 requires a .notdef in every font, so each block gets glyph 0 under that name,
    // whatever the map holds.
    getIndexVal(charStringsIdx, 0, &val, &ok);
    if (ok) {
        eexecCvtGlyph(eb, ".notdef", val.pos, val.len, subrIdx, pDict);
    }
    // Changed in place for each code: 0x2c gives c2c, the name that Encoding has at that position.
    char glyphName[] = "c00";
    for (int j = 0; j < nCodes; ++j) {
        const int g = cidMap[static_cast<size_t>(first + j)];
        // Cleared of the previous result, so one unreadable glyph costs only itself.
        ok = true;
        if (g < 0 || (getIndexVal(charStringsIdx, g, &val, &ok), !ok)) {
            continue;
        }
        glyphName[1] = hexDigits[j >> 4];
        glyphName[2] = hexDigits[j & 0x0f];
        eexecCvtGlyph(eb, glyphName, val.pos, val.len, subrIdx, pDict);
    }
    finishEexec(eb);
}
