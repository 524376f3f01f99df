// TrueType fonts as Type 42, CIDFontType 2 and Type 0 PostScript fonts, and OpenType CFF fonts through the CFF
// converters.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/GooString.h"
#include "fontfiles/FoFiTrueType.h"
#include "fontfiles/FoFiType1C.h"
#include "fontfiles/FontFileWriter.h"
#include "fontfiles/PostScriptNames.h"

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// A CIDMap string holds at most 32767 two-byte entries; a longer map is cut into strings of 2047 lines of 16.
constexpr size_t cidMapStringEntries = 32767;
// 32752 is the largest multiple of 16 within 32767, so each cut falls at the end of a full line. A
// chunk is then 65504 bytes, which stays under the 65535 bytes a PostScript string can hold.
constexpr size_t cidMapChunkEntries = 32752;
// An identity CIDMap is built by procedures that fill strings of at most 32767 entries.
constexpr int identityChunkGlyphs = 32767;

std::string fontName(std::string_view psName)
{
    std::string name;
    appendPSFontName(name, psName);
    return name;
}

// "/Key /name def\n" with the name escaped.
std::string nameLine(const char *key, const std::string &escapedName)
{
    return std::string(key) + " /" + escapedName + " def\n";
}

// The glyph of a code; a map shorter than 256 entries gives glyph 0 for the codes it lacks.
int glyphOfCode(const std::vector<int> &codeToGID, int code)
{
    // The cast also covers a negative code: it turns into a huge index, fails the size test and
    // gives glyph 0.
    return static_cast<size_t>(code) < codeToGID.size() ? codeToGID[static_cast<size_t>(code)] : 0;
}

// CIDMap lines: 16 entries of two bytes (big-endian glyph index) each, indented by two spaces.
void writeCIDMapLines(FontFileWriter &out, const std::vector<int> &cidMap, size_t first, size_t end)
{
    // One buffer serves all lines; a full line takes 67 characters: two spaces, 16 entries of four
    // digits and the newline.
    std::string line;
    line.reserve(2 + 16 * 4 + 1);
    for (size_t i = first; i < end; i += 16) {
        line = "  ";
        // The inner bound leaves the last line short when the range is not a multiple of 16; an
        // empty range writes nothing.
        for (size_t k = i; k < std::min(end, i + 16); ++k) {
            // Four digits carry the low 16 bits, so glyph 300 (0x012c) is written as 012c. Going
            // through unsigned keeps the shifts free of sign bits.
            const unsigned int g = static_cast<unsigned int>(cidMap[k]);
            line += hexDigits[(g >> 12) & 0x0f];
            line += hexDigits[(g >> 8) & 0x0f];
            line += hexDigits[(g >> 4) & 0x0f];
            line += hexDigits[g & 0x0f];
        }
        line += '\n';
        out(line);
    }
}

} // namespace

void FoFiTrueType::writeVersionLine(FontFileOutputFunc outputFunc, void *outputStream) const
{
    bool ok = true;
    // The font's first four bytes are read as a 16.16 fixed-point number: 0x00010000 is 65536, and
    // divided by 65536.0 prints as 1. The %! line has to open the program, so callers write it
    // before anything else.
    FontFileWriter(outputFunc, outputStream).fmt("%!PS-TrueTypeFont-{0:2g}\n", getS32BE(0, &ok) / 65536.0);
}

// Writes nothing for an OpenType CFF font, because Type 42 wraps TrueType outlines. Otherwise the
// dictionary begun at the top stays current until the definefont line, so the definitions written
// by cvtEncoding and cvtCharStrings land in the font. Those two must be given the same encoding,
// since a code finds its glyph only through a name that both write.
void FoFiTrueType::convertToType42(const std::string &psName, const char *const *encoding,
                                   const std::vector<int> &codeToGID, FontFileOutputFunc outputFunc,
                                   void *outputStream) const
{
    if (openTypeCFF) {
        return;
    }
    FontFileWriter out(outputFunc, outputStream);
    writeVersionLine(outputFunc, outputStream);
    out("10 dict begin\n");
    out(nameLine("/FontName", fontName(psName)));
    out("/FontType 42 def\n");
    out("/FontMatrix [1 0 0 1 0 0] def\n");
    out.fmt("/FontBBox [{0:d} {1:d} {2:d} {3:d}] def\n", fontBBox[0], fontBBox[1], fontBBox[2], fontBBox[3]);
    out("/PaintType 0 def\n");
    cvtEncoding(encoding, outputFunc, outputStream);
    cvtCharStrings(encoding, codeToGID, outputFunc, outputStream);
    cvtSfnts(outputFunc, outputStream, std::nullopt, false, nullptr);
    out("FontName currentdict end definefont pop\n");
}

// Without an encoding, each code gets a name made from its hex value, such as c41 for code 65.
// cvtCharStrings builds the same names, and a change to one form needs the same change in the
// other.
void FoFiTrueType::cvtEncoding(const char *const *encoding, FontFileOutputFunc outputFunc, void *outputStream)
{
    FontFileWriter out(outputFunc, outputStream);
    out("/Encoding 256 array\n");
    std::string line;
    for (int code = 0; code < 256; ++code) {
        line.clear();
        if (encoding) {
            GooString::appendf(line, "dup {0:d} /", code);
            // A missing name still fills its slot, so the array has an entry for all 256 codes.
            appendPSName(line, encoding[code] ? encoding[code] : ".notdef");
            line += " put\n";
        } else {
            GooString::appendf(line, "dup {0:d} /c{1:02x} put\n", code, code);
        }
        out(line);
    }
    out("readonly def\n");
}

void FoFiTrueType::cvtCharStrings(const char *const *encoding, const std::vector<int> &codeToGID,
                                  FontFileOutputFunc outputFunc, void *outputStream) const
{
    FontFileWriter out(outputFunc, outputStream);
    out("/CharStrings 256 dict dup begin\n");
    out("/.notdef 0 def\n");
    // From the top down, so that of several codes with one name the lowest is defined last and wins.
    std::string line;
    char unnamed[] = "c00";
    // If codes 160 and 32 are both named space, 160 is written first and 32 then replaces it. A
    // font without cmap subtables skips the loop and keeps just .notdef.
    for (int code = 255; code >= 0 && !cmapSubtables.empty(); --code) {
        const char *name = unnamed;
        if (encoding) {
            name = encoding[code];
        } else {
            // Overwrites the two digits in place; name already points at this buffer.
            unnamed[1] = hexDigits[code >> 4];
            unnamed[2] = hexDigits[code & 0x0f];
        }
        // .notdef is already bound to glyph 0 above, and a code that carries this name must not
        // rebind it to another glyph.
        if (!name || std::strcmp(name, ".notdef") == 0) {
            continue;
        }
        const int g = glyphOfCode(codeToGID, code);
        // Glyph 0 and numbers past the end of the font get no entry. The name stays in Encoding,
        // and the interpreter shows .notdef for it.
        if (g < 1 || g >= glyphCount) {
            continue;
        }
        line = "/";
        appendPSName(line, name);
        GooString::appendf(line, " {0:d} def\n", g);
        out(line);
    }
    out("end readonly def\n");
}

// cidMap is indexed by CID and holds glyph numbers; an empty one means that CID and glyph number
// are equal. Like convertToType42, it writes nothing for a CFF font.
void FoFiTrueType::convertToCIDType2(const std::string &psName, const std::vector<int> &cidMap,
                                     bool needVerticalMetrics, FontFileOutputFunc outputFunc, void *outputStream) const
{
    if (openTypeCFF) {
        return;
    }
    FontFileWriter out(outputFunc, outputStream);
    writeVersionLine(outputFunc, outputStream);
    out("20 dict begin\n");
    out(nameLine("/CIDFontName", fontName(psName)));
    out("/CIDFontType 2 def\n");
    out("/FontType 42 def\n");
    out("/CIDSystemInfo 3 dict dup begin\n");
    out("  /Registry (Adobe) def\n");
    out("  /Ordering (Identity) def\n");
    out("  /Supplement 0 def\n");
    out("  end def\n");
    out("/GDBytes 2 def\n");
    if (!cidMap.empty()) {
        const size_t n = cidMap.size();
        out.fmt("/CIDCount {0:d} def\n", static_cast<int>(std::min<size_t>(n, INT_MAX)));
        if (n <= cidMapStringEntries) {
            out("/CIDMap <\n");
            writeCIDMapLines(out, cidMap, 0, n);
            out("> def\n");
        } else {
            // For 40000 entries this array holds two strings, of 32752 and 7248 entries.
            out("/CIDMap [");
            for (size_t first = 0; first < n; first += cidMapChunkEntries) {
                out("<\n");
                writeCIDMapLines(out, cidMap, first, std::min(n, first + cidMapChunkEntries));
                out("  >");
            }
            out("\n");
            out("] def\n");
        }
    } else {
        // The identity: CIDMap strings that a procedure fills at load time instead of 2 bytes per glyph here.
        const int g = glyphCount;
        out.fmt("/CIDCount {0:d} def\n", g);
        // Up to 32767 glyphs take at most 65534 bytes and so fit into one string.
        if (g < 32768) {
            out.fmt("/CIDMap {0:d} string\n", 2 * g);
            out.fmt("  0 1 {0:d} {{\n", g - 1);
            // The loop keeps the string on the stack below the index i. This line stores the high
            // byte at 2i and leaves both; the next stores the low byte at 2i + 1 and leaves just
            // the string for the next round. For i = 300, byte 600 becomes 1 and byte 601 becomes
            // 44. After the last round the string is the value that def takes.
            out("    2 copy dup 2 mul exch -8 bitshift put\n");
            out("    1 index exch dup 2 mul 1 add exch 255 and put\n");
            out("  } for\n");
            out("def\n");
        } else {
            out("/CIDMap [\n");
            // The index restarts at 0 in each string, so start is added to the stored value but
            // not to the byte position. With 40000 glyphs the second string starts at glyph 32767
            // and holds 7233. Each loop leaves its string on the stack, where the closing bracket
            // gathers them into the array.
            for (int start = 0; start < g; start += identityChunkGlyphs) {
                const int m = std::min(g - start, identityChunkGlyphs);
                out.fmt("  {0:d} string 0 1 {1:d} {{\n", 2 * m, m - 1);
                out.fmt("    2 copy dup 2 mul exch {0:d} add -8 bitshift put\n", start);
                out.fmt("    1 index exch dup 2 mul 1 add exch {0:d} add 255 and put\n", start);
                out("  } for\n");
            }
            out("] def\n");
        }
    }
    out("/FontMatrix [1 0 0 1 0 0] def\n");
    out.fmt("/FontBBox [{0:d} {1:d} {2:d} {3:d}] def\n", fontBBox[0], fontBBox[1], fontBBox[2], fontBBox[3]);
    out("/PaintType 0 def\n");
    // Glyphs are selected by CID through CIDMap, so Encoding stays empty and CharStrings has just
    // .notdef.
    out("/Encoding [] readonly def\n");
    out("/CharStrings 1 dict dup begin\n");
    out("  /.notdef 0 def\n");
    out("  end readonly def\n");
    cvtSfnts(outputFunc, outputStream, std::nullopt, needVerticalMetrics, nullptr);
    out("CIDFontName currentdict end /CIDFont defineresource pop\n");
}

// Splits the glyphs into Type 42 descendants of up to 256 and joins them under a Type 0 font read
// with two-byte codes: the high byte picks the descendant, the low byte the glyph in it.
void FoFiTrueType::convertToType0(const std::string &psName, const std::vector<int> &cidMap, bool needVerticalMetrics,
                                  int *maxValidGlyph, FontFileOutputFunc outputFunc, void *outputStream) const
{
    // Set before the CFF return, so that a caller sees -1 when no font was written.
    if (maxValidGlyph) {
        *maxValidGlyph = -1;
    }
    if (openTypeCFF) {
        return;
    }
    int maxUsedGlyph = -1;
    // Comes first for two reasons: the descendants refer to this data by name, and the highest
    // used glyph it reports decides how many of them are made.
    cvtSfnts(outputFunc, outputStream, psName + "_sfnts", needVerticalMetrics, &maxUsedGlyph);

    // Without a map, trailing glyphs without outlines (a subset that keeps the original glyph count) get no
    // descendants, but one full descendant is always made.
    int n = static_cast<int>(std::min<size_t>(cidMap.size(), INT_MAX));
    // With 65535 glyphs and 100 as the highest used one, 65535 > 356 holds and n becomes 256. With
    // 300 glyphs the test fails and all 300 are kept.
    if (cidMap.empty()) {
        n = glyphCount > maxUsedGlyph + 256 ? std::max(maxUsedGlyph, 255) + 1 : glyphCount;
    }
    if (maxValidGlyph) {
        *maxValidGlyph = n - 1;
    }

    FontFileWriter out(outputFunc, outputStream);
    const std::string name = fontName(psName);
    // Rounds up: n = 300 gives two descendants, the second with 44 glyphs; n = 0 gives none.
    const int descendants = (n + 255) / 256;
    std::string text;
    for (int d = 0; d < descendants; ++d) {
        const int first = 256 * d;
        const int cids = std::min(256, n - first);
        text = "10 dict begin\n";
        text += "/FontName /" + name;
        GooString::appendf(text, "_{0:02x} def\n", d);
        text += "/FontType 42 def\n";
        text += "/FontMatrix [1 0 0 1 0 0] def\n";
        GooString::appendf(text, "/FontBBox [{0:d} {1:d} {2:d} {3:d}] def\n", fontBBox[0], fontBBox[1], fontBBox[2],
                           fontBBox[3]);
        text += "/PaintType 0 def\n";
        // All descendants share the one sfnts array, so the font data is written once however many
        // there are.
        text += "/sfnts " + name + "_sfnts def\n";
        text += "/Encoding 256 array\n";
        for (int k = 0; k < cids; ++k) {
            GooString::appendf(text, "dup {0:d} /c{1:02x} put\n", k, k);
        }
        text += "readonly def\n";
        // 257 leaves room for .notdef besides the 256 names c00 to cff.
        text += "/CharStrings 257 dict dup begin\n";
        text += "/.notdef 0 def\n";
        for (int k = 0; k < cids; ++k) {
            const int cid = first + k;
            // For d = 1 and k = 4 the CID is 260, so without a map c04 in descendant _01 is glyph
            // 260, reached by the code 0x0104.
            GooString::appendf(text, "/c{0:02x} {1:d} def\n", k,
                               cidMap.empty() ? cid : cidMap[static_cast<size_t>(cid)]);
        }
        text += "end readonly def\n";
        text += "FontName currentdict end definefont pop\n";
        out(text);
    }

    // The parent comes last because its findfont calls need the descendants to be defined already.
    text = "16 dict begin\n";
    text += "/FontName /" + name + " def\n";
    text += "/FontType 0 def\n";
    text += "/FontMatrix [1 0 0 1 0 0] def\n";
    text += "/FMapType 2 def\n";
    text += "/Encoding [\n";
    for (int d = 0; d < descendants; ++d) {
        // Entry d names position d of FDepVector, so the high byte selects the descendant of the
        // same number.
        GooString::appendf(text, "{0:d}\n", d);
    }
    text += "] def\n";
    text += "/FDepVector [\n";
    for (int d = 0; d < descendants; ++d) {
        text += "/" + name;
        GooString::appendf(text, "_{0:02x} findfont\n", d);
    }
    text += "] def\n";
    text += "FontName currentdict end definefont pop\n";
    out(text);
}

void FoFiTrueType::convertToType1(const char *psName, FontFileOutputFunc outputFunc, void *outputStream) const
{
    // A null parser means no output at all. The parser lives just for this call, as in the two
    // converters below.
    if (const std::unique_ptr<FoFiType1C> cff = makeCFFParser()) {
        cff->convertToType1(psName, outputFunc, outputStream);
    }
}

void FoFiTrueType::convertToCIDType0(const std::string &psName, const std::vector<int> &codeMap,
                                     FontFileOutputFunc outputFunc, void *outputStream) const
{
    if (const std::unique_ptr<FoFiType1C> cff = makeCFFParser()) {
        cff->convertToCIDType0(psName, codeMap, outputFunc, outputStream);
    }
}

// This overload is the CFF counterpart of the convertToType0 above; it takes no vertical metrics
// flag and reports no highest valid glyph.
void FoFiTrueType::convertToType0(const std::string &psName, const std::vector<int> &codeMap,
                                  FontFileOutputFunc outputFunc, void *outputStream) const
{
    if (const std::unique_ptr<FoFiType1C> cff = makeCFFParser()) {
        cff->convertToType0(psName, codeMap, outputFunc, outputStream);
    }
}
