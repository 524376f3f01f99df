// Font setup for the document setup: each PDF font becomes one PostScript font "F<num>_<gen>" whose program is
// embedded once (copied, or converted by the font-file parsers), or names a font the printer holds. The text
// code reads the glyph maps and limits recorded here.

#include <array>
#include <cstdio>
#include <memory>

#include "base/Error.h"
#include "base/gfile.h"
#include "document/PDFDoc.h"
#include "fontfiles/FoFiTrueType.h"
#include "interpreter/Gfx.h"
#include "fontfiles/FoFiType1C.h"
#include "fontfiles/PostScriptNames.h"
#include "fonts/Gfx8BitFont.h"
#include "fonts/GfxCIDFont.h"
#include "fonts/GfxFont.h"
#include "fonts/StandardFontNames.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "postscript/PSOutputDev.h"

namespace {

// The width of "m" in the 12 substitute fonts, in substitution-index order; a substitute is stretched so that
// its "m" is as wide as the PDF font's.
constexpr std::array<double, 12> substituteMWidths = {0.6,   0.6,   0.6,   0.6,   0.833, 0.833,
                                                      0.889, 0.889, 0.788, 0.722, 0.833, 0.778};

// Adapter between the converters' plain function callback and this device. Each conversion call in
// the code passes psOutputToDevice together with "this", which is what makes the cast back from
// void* valid.
void psOutputToDevice(void *stream, std::string_view data)
{
    static_cast<PSOutputDev *>(stream)->writePS(data);
}

// A name copied from a font dictionary or a font program, for "/name" tokens and DSC comments.
std::string residentFontName(std::string_view name)
{
    std::string out;
    appendPSResourceName(out, name);
    return out;
}

// Takes an int so that an EOF from a stream can be passed directly; it falls in none of the ranges
// and gives false.
bool isHexDigit(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The first byte is the least significant: 0x34 0x12 0x00 0x00 gives 0x1234, or 4660. Each value
// is masked to eight bits before the shift, so a negative int cannot spill its sign bits into the
// other bytes.
unsigned int littleEndian32(const int *b)
{
    return static_cast<unsigned int>(b[0] & 0xff) | (static_cast<unsigned int>(b[1] & 0xff) << 8) |
           (static_cast<unsigned int>(b[2] & 0xff) << 16) | (static_cast<unsigned int>(b[3] & 0xff) << 24);
}

} // namespace

//------------------------------------------------------------------------
// Names
//------------------------------------------------------------------------

std::string PSOutputDev::filterPSName(const std::string &name)
{
    std::string out;
    // A leading digit gets an "f" in front, so "3Dtext" starts as "f3Dtext"; a name made of digits
    // alone could otherwise be read as a number wherever it stands without a slash.
    if (!name.empty() && name[0] >= '0' && name[0] <= '9') {
        out += 'f';
    }
    appendPSFontName(out, name);
    return out;
}

// Tries the embedded name first, then the PDF font's name, and takes the first that is not yet in
// definedFontNames. Failing both, it builds a name from the object ID. The chosen name is recorded
// at once, so a call reserves the name as well as returning it.
std::string PSOutputDev::makePSFontName(const GfxFont *font, const Ref *id)
{
    const std::optional<std::string> &fontName = font->getEmbeddedFontName();
    std::string filteredFontName;
    if (fontName) {
        filteredFontName = filterPSName(*fontName);
        if (!definedFontNames.contains(filteredFontName)) {
            definedFontNames.insert(filteredFontName);
            return filteredFontName;
        }
    }
    std::string filteredName;
    if (font->getName()) {
        filteredName = filterPSName(*font->getName());
        if (!definedFontNames.contains(filteredName)) {
            definedFontNames.insert(filteredName);
            return filteredName;
        }
    }
    std::string psName;
    // The object ID sets the name apart when the readable ones are taken: a second "Sans" whose ID
    // is 12 0 becomes "FF12_0_Sans". The readable part is only appended to help someone reading
    // the output.
    GooString::appendf(psName, "FF{0:d}_{1:d}", id->num, id->gen);
    if (fontName) {
        psName += '_';
        psName += filteredFontName;
    } else if (font->getName()) {
        psName += '_';
        psName += filteredName;
    }
    definedFontNames.insert(psName);
    return psName;
}

// Keeps the largest limit seen per font name, not per font ID, so fonts that share a name share
// one entry. A negative value means the converter reported no limit and leaves the map untouched,
// as does a font without a name.
void PSOutputDev::updateFontMaxValidGlyph(GfxFont *font, int maxValidGlyphA)
{
    if (maxValidGlyphA < 0 || !font->getName()) {
        return;
    }
    int &entry = maxValidGlyph[*font->getName()];
    if (entry < maxValidGlyphA) {
        entry = maxValidGlyphA;
    }
}

// Opens a DSC resource section and adds the font to the running list of "%%+ font" lines. Writing
// the matching "%%EndResource" is left to the caller.
void PSOutputDev::writeFontResourceStart(const std::string &psName)
{
    writePSFmt("%%BeginResource: font {0:t}\n", &psName);
    suppliedResources += "%%+ font ";
    suppliedResources += psName;
    suppliedResources += '\n';
}

//------------------------------------------------------------------------
// setupFont
//------------------------------------------------------------------------

void PSOutputDev::setupFont(GfxFont *font, Dict *parentResDict)
{
    const Ref fontId = font->getID();
    if (setupFontIds.contains(fontId)) {
        return;
    }
    // Marked before any work is done: setting up a Type 3 font also sets up the resources its
    // glyphs use, and those may name the same font again. The check above then ends the recursion.
    // It also means a font that could not be found is reported once, not at each use.
    setupFontIds.insert(fontId);

    std::string psName;
    bool named = false;
    double xs = 1;
    bool substituted = false;
    // A Type 3 font has no font file to locate; its glyphs are content streams in the PDF itself.
    // Its name comes from the ID alone, so object 7 0 becomes "T3_7_0".
    if (font->getType() == fontType3) {
        GooString::appendf(psName, "T3_{0:d}_{1:d}", fontId.num, fontId.gen);
        named = true;
        setupType3Font(font, psName, parentResDict);
    } else {
        std::optional<GfxFontLoc> loc = font->locateFont(xref, this);
        if (loc) {
            named = setupLocatedFont(font, *loc, &psName);
            // Only a printer font standing in for another one is stretched. Embedded and external
            // programs, and resident fonts with a negative substIdx, keep the scale of 1.
            if (named && loc->locType == gfxFontLocResident && loc->substIdx >= 0) {
                substituted = true;
                xs = substituteScale(font, loc->substIdx);
            }
        }
    }

    if (!named) {
        const std::string unnamed = "(unnamed)";
        const std::string &name = font->getName() ? *font->getName() : unnamed;
        if (font->isCIDFont()) {
            const std::string *collection = static_cast<GfxCIDFont *>(font)->getCollection();
            const std::string unknown = "(unknown)";
            error(errSyntaxError, -1, "Couldn't find a font to substitute for '{0:t}' ('{1:t}' character collection)",
                  &name, collection ? collection : &unknown);
            // Gives the CID font an entry without an encoding, although no "/F<num>_<gen>"
            // definition is written for it.
            cidFontEncodings.emplace_back(fontId, std::nullopt);
        } else {
            error(errSyntaxError, -1, "Couldn't find a font to substitute for '{0:t}'", &name);
        }
        return;
    }

    if (font->isCIDFont()) {
        // Composite fonts take no encoding array or scale, just the PostScript name and the
        // writing mode: "/F12_0 /Sans 1 pdfMakeFont16" defines a vertical font.
        writePSFmt(isLevel3() ? "/F{0:d}_{1:d} /{2:t} {3:d} pdfMakeFont16L3\n" : "/F{0:d}_{1:d} /{2:t} {3:d} pdfMakeFont16\n",
                   fontId.num, fontId.gen, &psName, font->getWMode() == GfxFont::Vertical ? 1 : 0);
        return;
    }
    // These operands stay on the PostScript stack while the encoding array is written after them;
    // pdfMakeFont, written last, takes them all. The horizontal scale is xs and the vertical one
    // stays 1.
    writePSFmt("/F{0:d}_{1:d} /{2:t} {3:.6g} {4:.6g}\n", fontId.num, fontId.gen, &psName, xs, 1.0);
    auto *font8 = static_cast<Gfx8BitFont *>(font);
    // The Type 42 conversion names unnamed codes c00 to cff; an encoding must call the same glyphs.
    const bool codeNames = font->getType() == fontTrueType && !substituted && !font8->getHasEncoding();
    const std::array<const char *, 256> &enc = font8->getEncoding();
    std::string line;
    char codeName[8];
    for (int i = 0; i < 256; i += 8) {
        // The 256 names go out as 32 rows of eight inside one array: the row for code 0 opens the
        // bracket and the row for code 248 closes it.
        line = i == 0 ? "[ " : "  ";
        for (int j = 0; j < 8; ++j) {
            const int code = i + j;
            const char *name;
            if (codeNames) {
                // Code 65 becomes "c41". The result is three characters and a terminator, well
                // within the buffer.
                std::snprintf(codeName, sizeof codeName, "c%02x", code);
                name = codeName;
            } else {
                name = enc[static_cast<size_t>(code)] ? enc[static_cast<size_t>(code)] : ".notdef";
            }
            line += '/';
            appendPSName(line, name);
            // An empty name leaves a bare slash. Without the space, the slash of the next name
            // would follow directly, and PostScript reads "//name" as a name to be looked up
            // immediately.
            if (name[0] == '\0') {
                line += ' ';
            }
        }
        line += i == 248 ? "]\n" : "\n";
        writePS(line);
    }
    writePS("pdfMakeFont\n");
}

// Returns the horizontal stretch for a substitute font: an "m" 0.5 wide replaced by substitute 0,
// whose "m" is 0.6 wide, gives about 0.833. CID fonts and indexes outside the width table give 1.
double PSOutputDev::substituteScale(GfxFont *font, int substIdx)
{
    if (font->isCIDFont() || substIdx < 0 || substIdx >= static_cast<int>(substituteMWidths.size())) {
        return 1;
    }
    const auto *font8 = static_cast<Gfx8BitFont *>(font);
    const std::array<const char *, 256> &enc = font8->getEncoding();
    double w1 = 0;
    for (int code = 0; code < 256; ++code) {
        const char *name = enc[static_cast<size_t>(code)];
        // Matches the one-letter name exactly, so "mu" does not count. The first code that maps to
        // "m" decides the width.
        if (name && name[0] == 'm' && name[1] == '\0') {
            w1 = font8->getWidth(static_cast<CharCode>(code));
            break;
        }
    }
    const double xs = w1 / substituteMWidths[static_cast<size_t>(substIdx)];
    // If the encoding has no "m", or its width is zero, w1 is 0 and so is the quotient. The lower
    // bound turns that, and other tiny ratios, into no stretch at all instead of squashing the
    // text flat.
    return xs < 0.1 ? 1 : xs;
}

bool PSOutputDev::setupLocatedFont(GfxFont *font, const GfxFontLoc &loc, std::string *psName)
{
    const Ref fontId = font->getID();
    const Ref embId = loc.embFontID;
    // The result says whether this kind of program is handled and *psName has been filled; false
    // sends setupFont to its "couldn't find a font" message. CFF names are built from the font
    // file's ID because one converted file serves several fonts, while TrueType names use the
    // font's own ID because each font gets its own conversion.
    switch (loc.locType) {
    case gfxFontLocEmbedded:
        switch (loc.fontType) {
        case fontType1:
            *psName = font->getEmbeddedFontName() ? residentFontName(*font->getEmbeddedFontName()) : std::string();
            // The program is copied unchanged and defines itself under the name it contains. That
            // is why the embedded name is used here without makePSFontName, which might pick a
            // different one.
            setupEmbeddedType1Font(&embId, *psName);
            return true;
        case fontType1C:
        case fontType1COT:
        case fontCIDType0C:
        case fontCIDType0COT:
            *psName = makePSFontName(font, &embId);
            // The name is passed by pointer because it is replaced when the same font file was
            // already written under another name.
            setupEmbeddedCFFFont(font, embId, psName, loc.fontNum, loc.fontType);
            return true;
        case fontTrueType:
        case fontTrueTypeOT:
            *psName = makePSFontName(font, &fontId);
            setupEmbeddedTrueTypeFont(font, *psName, loc.fontNum);
            return true;
        case fontCIDType2:
        case fontCIDType2OT:
            *psName = makePSFontName(font, &fontId);
            setupEmbeddedCIDTrueTypeFont(font, *psName, true, loc.fontNum);
            return true;
        default:
            return false;
        }
    case gfxFontLocExternal:
        switch (loc.fontType) {
        case fontTrueType:
        case fontTrueTypeOT:
            *psName = makePSFontName(font, &fontId);
            setupExternalTrueTypeFont(font, loc.path, *psName, loc.fontNum);
            return true;
        case fontCIDType2:
        case fontCIDType2OT:
            *psName = makePSFontName(font, &fontId);
            setupExternalCIDTrueTypeFont(font, loc.path, *psName, true, loc.fontNum);
            return true;
        case fontType1:
            *psName = font->getEmbeddedFontName() ? residentFontName(*font->getEmbeddedFontName())
                                                  : makePSFontName(font, &fontId);
            setupExternalType1Font(loc.path, *psName);
            return true;
        default:
            return false;
        }
    case gfxFontLocResident:
        *psName = residentFontName(loc.path);
        // The printer already has the font, so nothing is written. For this location type loc.path
        // holds a font name, not a file path.
        return true;
    }
    return false;
}

//------------------------------------------------------------------------
// Type 1 programs
//------------------------------------------------------------------------

void PSOutputDev::setupEmbeddedType1Font(const Ref *fontFile, const std::string &psName)
{
    // Programs are told apart by PostScript name here, not by object ID: the first one with a
    // given name is written and later ones refer to it. The set is shared with makePSFontName, so
    // a name taken here is not handed out again there.
    if (definedFontNames.contains(psName)) {
        return;
    }
    definedFontNames.insert(psName);

    Object refObj(*fontFile);
    Object strObj = refObj.fetch(xref);
    if (!strObj.isStream()) {
        error(errSyntaxError, -1, "Embedded font file object is not a stream");
        return;
    }
    Dict *dict = strObj.streamGetDict();
    if (!dict) {
        error(errSyntaxError, -1, "Embedded font stream is missing its dictionary");
        return;
    }
    // The three lengths are the byte counts of the clear text, the encrypted part and the trailer.
    // The copy below is split by them, so all three must be present as integers, even if they are
    // zero.
    Object obj1 = dict->lookup("Length1");
    Object obj2 = dict->lookup("Length2");
    Object obj3 = dict->lookup("Length3");
    if (!obj1.isInt() || !obj2.isInt() || !obj3.isInt()) {
        error(errSyntaxError, -1, "Missing length fields in embedded font stream dictionary");
        return;
    }
    // Held in 64 bits because a PFB header may replace them, and its unsigned 32-bit length can be
    // larger than an int holds.
    long long length1 = obj1.getInt();
    long long length2 = obj2.getInt();
    const long long length3 = obj3.getInt();
    Stream *str = strObj.getStream();
    if (!str->rewind()) {
        return;
    }

    // Written only after the dictionary and stream checks, so a font rejected above leaves no
    // trace in the output.
    writeFontResourceStart(psName);

    // Clear-text part, behind a PFB segment header when the producer kept one.
    int c0 = str->getChar();
    // The second byte is read only after a 0x80. In the other case nothing more is consumed, and
    // the rewind below returns the first byte to the data.
    int c1 = c0 == 0x80 ? str->getChar() : EOF;
    if (c0 == 0x80 && c1 == 0x01) {
        int b[4];
        for (int &v : b) {
            v = str->getChar();
        }
        // The length in the segment header takes precedence over Length1. The six header bytes
        // have been consumed and are not copied, since they are not PostScript.
        length1 = littleEndian32(b);
    } else if (!str->rewind()) {
        error(errSyntaxError, -1, "Failed rewind stream");
        return;
    }
    std::string buf;
    // Copies n bytes unchanged (all the rest for n < 0), in runs of a few kilobytes.
    auto copy = [&](long long n) {
        for (long long i = 0; n < 0 || i < n; ++i) {
            const int c = str->getChar();
            if (c == EOF) {
                break;
            }
            buf += static_cast<char>(c);
            if (buf.size() >= 4096) {
                writePS(buf);
                buf.clear();
            }
        }
    };
    copy(length1);
    // copy leaves its last, incomplete run in buf, so the rest has to be written out here before
    // the encrypted part starts to use the buffer.
    writePS(buf);
    buf.clear();

    // Encrypted part: already hexadecimal, or binary to be written as hexadecimal.
    int start[4];
    // These four bytes serve two tests: whether the data is hexadecimal, and whether it begins
    // with a PFB segment header. They are already consumed, so each branch below has to output
    // them or count them as header.
    for (int &v : start) {
        v = str->getChar();
        if (v == EOF) {
            error(errSyntaxError, -1, "Unexpected end of file in embedded font stream");
            str->close();
            return;
        }
    }
    // With no usable length the encrypted part runs to the end of the stream. That also takes in
    // whatever trailer there is, so the trailer step is skipped.
    const bool untilEnd = length2 == 0;
    if (untilEnd) {
        error(errSyntaxWarning, -1,
              "Font has length2 as 0, trying to overcome the problem reading the stream until the end");
    }
    // Four bytes are enough to decide, because the Type 1 format requires binary encrypted data to
    // have at least one character that is not a hexadecimal digit among its first four.
    if (isHexDigit(start[0]) && isHexDigit(start[1]) && isHexDigit(start[2]) && isHexDigit(start[3])) {
        for (const int v : start) {
            buf += static_cast<char>(v);
        }
        copy(untilEnd ? -1 : length2 - 4);
    } else {
        static constexpr char hexDigits[] = "0123456789abcdef";
        long long count = 0;
        auto putByte = [&](int c) {
            buf += hexDigits[(c >> 4) & 0x0f];
            buf += hexDigits[c & 0x0f];
            // Breaks the line after 32 bytes, which is 64 digits. count covers the bytes sampled
            // above as well, so the lines stay even.
            if (++count % 32 == 0) {
                buf += '\n';
            }
            if (buf.size() >= 4096) {
                writePS(buf);
                buf.clear();
            }
        };
        long long remaining = length2;
        if (start[0] == 0x80 && start[1] == 0x02) {
            // The segment length sits in the two header bytes read and the two after them.
            int b[4] = {start[2], start[3], str->getChar(), str->getChar()};
            // The header's length replaces Length2: the bytes 80 02 10 27 00 00 announce 0x2710,
            // or 10000 bytes. Elements of a braced list are evaluated from left to right, so the
            // two reads above arrive in stream order.
            remaining = littleEndian32(b);
        } else {
            for (const int v : start) {
                putByte(v);
            }
            // Without a header the four sampled bytes are font data and have just been written, so
            // a Length2 of 1000 leaves 996 to read.
            remaining -= 4;
        }
        for (long long i = 0; untilEnd || i < remaining; ++i) {
            const int c = str->getChar();
            if (c == EOF) {
                break;
            }
            putByte(c);
        }
        // Ends an incomplete last line so that the trailer starts on a new one. After 40 bytes the
        // second line holds 16 digits and needs the break; after 64 bytes putByte has already
        // written it.
        if (count % 32 != 0) {
            buf += '\n';
        }
    }
    writePS(buf);
    buf.clear();

    // Trailer: the 512 zeros and cleartomark, generated when the stream leaves them out.
    if (!untilEnd) {
        if (length3 <= 0) {
            for (int i = 0; i < 8; ++i) {
                writePS("0000000000000000000000000000000000000000000000000000000000000000\n");
            }
            writePS("cleartomark\n");
        } else {
            // A PFB text segment gives its length; anything else is copied to the end of the stream.
            const int c = str->getChar();
            if (c == 0x80) {
                const int next = str->getChar();
                // Only 80 01 counts as a text segment header. It limits the copy to the segment,
                // so a PFB end marker after it stays out of the output. If another byte follows
                // the 0x80, both are kept as data.
                if (next == 0x01) {
                    int b[4];
                    for (int &v : b) {
                        v = str->getChar();
                    }
                    copy(littleEndian32(b));
                } else {
                    buf += static_cast<char>(c);
                    if (next != EOF) {
                        buf += static_cast<char>(next);
                    }
                    copy(-1);
                }
            } else if (c != EOF) {
                buf += static_cast<char>(c);
                copy(-1);
            }
            writePS(buf);
        }
    }
    str->close();
    writePS("%%EndResource\n");
}

// Writes a Type 1 font from disk, once per PostScript name. A file that starts with 0x80 is taken
// as PFB and converted segment by segment; anything else is copied as it stands. No length fields
// are needed, as the segments carry their own.
void PSOutputDev::setupExternalType1Font(const std::string &path, const std::string &psName)
{
    if (definedFontNames.contains(psName)) {
        return;
    }
    definedFontNames.insert(psName);
    writeFontResourceStart(psName);

    FILE *f = ::openFile(path.c_str(), "rb");
    if (!f) {
        error(errIO, -1, "Couldn't open external font file");
        return;
    }
    std::string buf;
    auto flush = [&](bool force) {
        if (force || buf.size() >= 4096) {
            writePS(buf);
            buf.clear();
        }
    };
    int c = std::fgetc(f);
    if (c == 0x80) {
        static constexpr char hexDigits[] = "0123456789abcdef";
        // The byte was only a peek. Putting it back lets the loop read the first segment header in
        // the same way as the later ones.
        std::ungetc(c, f);
        for (;;) {
            const int marker = std::fgetc(f);
            const int type = std::fgetc(f);
            int b[4];
            for (int &v : b) {
                v = std::fgetc(f);
            }
            // The loop ends at the end marker, whose type is 3, at any other unknown type, or when
            // the file stops inside a header. Testing the last length byte covers a header cut off
            // in the middle.
            if (marker == EOF || type == EOF || b[3] == EOF || (type != 1 && type != 2)) {
                break;
            }
            const unsigned int segLen = littleEndian32(b);
            unsigned int i = 0;
            for (; i < segLen; ++i) {
                const int d = std::fgetc(f);
                if (d == EOF) {
                    break;
                }
                if (type == 1) {
                    buf += static_cast<char>(d);
                } else {
                    buf += hexDigits[(d >> 4) & 0x0f];
                    buf += hexDigits[d & 0x0f];
                    // i counts bytes from the start of the segment, so a line ends after each 36
                    // bytes, or 72 digits.
                    if (i % 36 == 35) {
                        buf += '\n';
                    }
                }
                flush(false);
            }
            // The next segment must not continue the last line of hexadecimal digits: "cleartomark" starts
            // with one.
            if (type == 2 && i % 36 != 0) {
                // A 40-byte segment leaves i at 40 and four bytes on the second line, so the break
                // is added. At 72 bytes the line was already ended in the loop.
                buf += '\n';
            }
        }
    } else {
        while (c != EOF) {
            buf += static_cast<char>(c);
            flush(false);
            c = std::fgetc(f);
        }
    }
    // Forces out the remainder, which is below the size at which the loop writes by itself.
    flush(true);
    std::fclose(f);
    writePS("%%EndResource\n");
}

//------------------------------------------------------------------------
// CFF programs
//------------------------------------------------------------------------

void PSOutputDev::setupEmbeddedCFFFont(GfxFont *font, Ref fontFile, std::string *psName, int faceIndex,
                                       GfxFontType kind)
{
    // Several PDF fonts can share one CFF file. A later one gets the name under which the file was
    // first written, and setupFont then builds its "/F" definition on that program.
    for (const auto &[ref, name] : embeddedFontNames) {
        if (ref == fontFile) {
            *psName = name;
            return;
        }
    }
    embeddedFontNames.emplace_back(fontFile, *psName);
    writeFontResourceStart(*psName);

    std::optional<std::vector<unsigned char>> bytes = font->readEmbFontFile(xref);
    if (bytes) {
        // Bare CFF programs are converted with this empty map, whereas the OpenType CID case below
        // passes the font's own CID-to-glyph table.
        const std::vector<int> identity;
        switch (kind) {
        case fontType1C:
        case fontCIDType0C:
            if (std::unique_ptr<FoFiType1C> ff = FoFiType1C::make(std::span<const unsigned char>(*bytes))) {
                // Simple fonts become Type 1. CID fonts become a CID-keyed font when the output is
                // Level 3, and otherwise a Type 0 composite font.
                if (kind == fontType1C) {
                    ff->convertToType1(psName->c_str(), psOutputToDevice, this);
                } else if (isLevel3()) {
                    ff->convertToCIDType0(*psName, identity, psOutputToDevice, this);
                } else {
                    ff->convertToType0(*psName, identity, psOutputToDevice, this);
                }
            }
            break;
        case fontType1COT:
        case fontCIDType0COT:
            if (std::unique_ptr<FoFiTrueType> ff = FoFiTrueType::make(*bytes, faceIndex)) {
                // An OpenType wrapper can hold TrueType outlines instead of CFF. Such a file is
                // not converted here, and control goes straight to the end of the resource
                // section.
                if (!ff->isOpenTypeCFF()) {
                    break;
                }
                if (kind == fontType1COT) {
                    ff->convertToType1(psName->c_str(), psOutputToDevice, this);
                } else {
                    const std::vector<int> &cidMap = static_cast<GfxCIDFont *>(font)->getCIDToGID();
                    if (isLevel3()) {
                        ff->convertToCIDType0(*psName, cidMap, psOutputToDevice, this);
                    } else {
                        ff->convertToType0(*psName, cidMap, psOutputToDevice, this);
                    }
                }
            }
            break;
        default:
            break;
        }
    }
    writePS("%%EndResource\n");
}

//------------------------------------------------------------------------
// TrueType programs
//------------------------------------------------------------------------

void PSOutputDev::writeType42(GfxFont *font, const FoFiTrueType &ff, const std::string &psName)
{
    auto *font8 = static_cast<Gfx8BitFont *>(font);
    std::vector<int> codeToGID = font8->getCodeToGIDMap(ff);
    // A null encoding makes the converter name glyphs by code. setupFont tests the same
    // getHasEncoding for TrueType fonts and then writes c00 to cff, so the two conditions have to
    // be changed together.
    ff.convertToType42(psName, font8->getHasEncoding() ? font8->getEncoding().data() : nullptr, codeToGID,
                       psOutputToDevice, this);
    if (!codeToGID.empty()) {
        // Kept under the font's ID for the text code. The map is moved, so this has to come after
        // the conversion that reads it.
        codeToGidMaps.emplace_back(font->getID(), std::move(codeToGID));
    }
}

// Writes a CID-keyed TrueType font for Level 3, or else a Type 0 composite font. Only the
// composite conversion reports a highest valid glyph, which is recorded for the text code;
// maxValid starts at -1 so that no report means no limit.
void PSOutputDev::writeCIDTrueType(GfxFont *font, const FoFiTrueType &ff, const std::string &psName,
                                   const std::vector<int> &cidMap, bool needVerticalMetrics)
{
    if (isLevel3()) {
        ff.convertToCIDType2(psName, cidMap, needVerticalMetrics, psOutputToDevice, this);
        return;
    }
    int maxValid = -1;
    ff.convertToType0(psName, cidMap, needVerticalMetrics, &maxValid, psOutputToDevice, this);
    updateFontMaxValidGlyph(font, maxValid);
}

// Unlike CFF files, a TrueType file is converted again for each font that uses it, because the
// encoding and code map of that font go into the result.
void PSOutputDev::setupEmbeddedTrueTypeFont(GfxFont *font, const std::string &psName, int faceIndex)
{
    writeFontResourceStart(psName);
    if (std::optional<std::vector<unsigned char>> bytes = font->readEmbFontFile(xref)) {
        if (std::unique_ptr<FoFiTrueType> ff = FoFiTrueType::make(*bytes, faceIndex)) {
            writeType42(font, *ff, psName);
        }
    }
    writePS("%%EndResource\n");
}

void PSOutputDev::setupExternalTrueTypeFont(GfxFont *font, const std::string &path, const std::string &psName,
                                            int faceIndex)
{
    writeFontResourceStart(psName);
    if (std::unique_ptr<FoFiTrueType> ff = FoFiTrueType::load(path.c_str(), faceIndex)) {
        writeType42(font, *ff, psName);
    }
    writePS("%%EndResource\n");
}

// Passes the font's CID-to-glyph table as it is, even when empty. The external variant computes a
// map in that case.
void PSOutputDev::setupEmbeddedCIDTrueTypeFont(GfxFont *font, const std::string &psName, bool needVerticalMetrics,
                                               int faceIndex)
{
    writeFontResourceStart(psName);
    if (std::optional<std::vector<unsigned char>> bytes = font->readEmbFontFile(xref)) {
        if (std::unique_ptr<FoFiTrueType> ff = FoFiTrueType::make(*bytes, faceIndex)) {
            writeCIDTrueType(font, *ff, psName, static_cast<GfxCIDFont *>(font)->getCIDToGID(), needVerticalMetrics);
        }
    }
    writePS("%%EndResource\n");
}

void PSOutputDev::setupExternalCIDTrueTypeFont(GfxFont *font, const std::string &path, const std::string &psName,
                                               bool needVerticalMetrics, int faceIndex)
{
    writeFontResourceStart(psName);
    if (std::unique_ptr<FoFiTrueType> ff = FoFiTrueType::load(path.c_str(), faceIndex)) {
        // The output would carry a copy of the font program, so the embedding rights stored in the
        // file are checked before anything is converted. A refused font leaves its resource
        // section empty.
        if (ff->getEmbeddingRights() < 1) {
            const std::string unnamed = "(unnamed)";
            error(errSyntaxError, -1, "TrueType font '{0:t}' does not allow embedding",
                  font->getName() ? &*font->getName() : &unnamed);
        } else {
            auto *cidFont = static_cast<GfxCIDFont *>(font);
            std::vector<int> cidMap = cidFont->getCIDToGID();
            // The PDF may give no CID-to-glyph table for a font that lives outside it. The map is
            // then computed against the file that was actually loaded, because glyph numbers
            // differ from one font file to another.
            if (cidMap.empty()) {
                cidMap = cidFont->getCodeToGIDMap(*ff);
            }
            if (ff->isOpenTypeCFF()) {
                ff->convertToCIDType0(psName, cidMap, psOutputToDevice, this);
            } else {
                writeCIDTrueType(font, *ff, psName, cidMap, needVerticalMetrics);
            }
        }
    }
    writePS("%%EndResource\n");
}

//------------------------------------------------------------------------
// Type 3 fonts
//------------------------------------------------------------------------

void PSOutputDev::setupType3Font(GfxFont *font, const std::string &psName, Dict *parentResDict)
{
    auto *font8 = static_cast<Gfx8BitFont *>(font);
    // Glyphs that come without a Resources dictionary use the one of the page or form that uses
    // the font.
    Dict *resDict = parentResDict;
    // resDict may point into this object, so it has to live until the glyph procedures have been
    // written.
    Object fontRes = font8->getResources().copy();
    if (fontRes.isDictObject()) {
        resDict = fontRes.getDictPtr();
        // The old value is saved, not assumed to be false, because a Type 3 font can be set up
        // while the resources of another one are being processed.
        const bool wasInside = insideProcedure;
        insideProcedure = true;
        // Done before this font's resource section is opened, so that fonts the glyphs need are
        // defined earlier and their sections do not end up inside this one.
        setupResources(resDict);
        insideProcedure = wasInside;
    }

    writeFontResourceStart(psName);
    // Room for eight entries: FontType, FontMatrix, FontBBox, Encoding, BuildGlyph, BuildChar and
    // CharProcs, plus the FID that definefont adds.
    writePS("8 dict begin\n");
    writePS("/FontType 3 def\n");
    const std::array<double, 6> &m = font->getFontMatrix();
    writePSFmt("/FontMatrix [{0:.6g} {1:.6g} {2:.6g} {3:.6g} {4:.6g} {5:.6g}] def\n", m[0], m[1], m[2], m[3], m[4],
               m[5]);
    const std::array<double, 4> &b = font->getFontBBox();
    writePSFmt("/FontBBox [{0:.6g} {1:.6g} {2:.6g} {3:.6g}] def\n", b[0], b[1], b[2], b[3]);
    // The font itself maps each code to .notdef. The real encoding is the array that setupFont
    // passes to pdfMakeFont afterwards.
    writePS("/Encoding 256 array def\n");
    writePS("  0 1 255 { Encoding exch /.notdef put } for\n");
    writeType3BuildProcs();

    const Object &charProcs = font8->getCharProcs();
    if (charProcs.isDictObject()) {
        Dict *procs = charProcs.getDictPtr();
        writePSFmt("/CharProcs {0:d} dict def\n", procs->getLength());
        // With CharProcs as the current dictionary, each "/name { ... } def" below becomes an
        // entry in it. The "end" after the loop takes it off again.
        writePS("CharProcs begin\n");
        const PDFRectangle box(b[0], b[1], b[2], b[3]);
        // The interpreter draws back into this same device, so running a glyph's content stream
        // writes its PostScript between the braces opened in the loop.
        Gfx gfx(doc, this, resDict, &box, nullptr);
        const bool wasInside = insideProcedure;
        insideProcedure = true;
        for (int i = 0; i < procs->getLength(); ++i) {
            // The flags describe one glyph. type3D0 and type3D1 set them while the stream runs, so
            // what the previous glyph left must be cleared first.
            t3Cacheable = false;
            t3NeedRestore = false;
            t3FillColorOnly = false;
            writePS("/");
            writePSName(procs->getKey(i));
            writePS(" {\n");
            Object charProc = procs->getVal(i);
            // Marks this glyph as the caller for type3CallAllowed, for as long as its stream is
            // being interpreted.
            glyphsBeingWritten.emplace_back(font->getID(), procs->getKey(i));
            gfx.display(&charProc);
            glyphsBeingWritten.pop_back();
            if (std::unique_ptr<std::string> captured = std::move(t3String)) {
                // The width operator must come before any drawing, but whether the glyph can be
                // cached is known only after its whole stream has run. The drawing was therefore
                // held in t3String, and is written after the operator chosen here.
                if (t3Cacheable) {
                    writePSFmt("{0:.6g} {1:.6g} {2:.6g} {3:.6g} {4:.6g} {5:.6g} setcachedevice\n", t3WX, t3WY, t3LLX,
                               t3LLY, t3URX, t3URY);
                } else {
                    writePSFmt("{0:.6g} {1:.6g} setcharwidth\n", t3WX, t3WY);
                }
                writePS(*captured);
            }
            // Balances the "q" that type3D0 or type3D1 wrote. A glyph that used neither operator
            // has nothing to restore.
            if (t3NeedRestore) {
                writePS("Q\n");
            }
            writePS("} def\n");
        }
        insideProcedure = wasInside;
        t3FillColorOnly = false;
        writePS("end\n");
    }
    writePS("currentdict end\n");
    // The line before left the font dictionary on the stack; exch puts the name beneath it, the
    // order definefont expects.
    writePSFmt("/{0:t} exch definefont pop\n", &psName);
    writePS("%%EndResource\n");
}

// Keeps glyph procedures from calling each other in a circle, which would never end on the
// printer. If A has shown B, the graph holds A to B; when B then tries to show A, A already
// reaches B and the call is refused. Text outside a glyph, other font types and codes above 255
// are not restricted.
bool PSOutputDev::type3CallAllowed(const GfxFont *font, CharCode code)
{
    if (glyphsBeingWritten.empty() || font->getType() != fontType3 || code > 255) {
        return true;
    }
    const char *name = static_cast<const Gfx8BitFont *>(font)->getEncoding()[code];
    GlyphKey target(font->getID(), name ? name : ".notdef");
    const GlyphKey &caller = glyphsBeingWritten.back();
    if (procedureReaches(glyphCalls, target, caller)) {
        return false;
    }
    // Only permitted calls enter the graph, so a refused one does not block others later.
    glyphCalls[caller].insert(std::move(target));
    return true;
}

// Tells whether a code has a glyph procedure. The first query for a font builds a table of 256
// flags, and later ones just read it. A code without a name counts as .notdef, so it is present
// only if CharProcs defines that; without CharProcs no code is. Fonts of other types give true.
bool PSOutputDev::type3HasGlyph(const GfxFont *font, CharCode code)
{
    if (font->getType() != fontType3) {
        return true;
    }
    auto [it, added] = type3GlyphCodes.try_emplace(font->getID());
    if (added) {
        const auto *font8 = static_cast<const Gfx8BitFont *>(font);
        const Object &procs = font8->getCharProcs();
        it->second.assign(256, false);
        if (procs.isDictObject()) {
            const auto &encoding = font8->getEncoding();
            for (size_t c = 0; c < 256; ++c) {
                it->second[c] = procs.getDictPtr()->hasKey(encoding[c] ? encoding[c] : ".notdef");
            }
        }
    }
    // The range test comes first, because the table has just 256 entries.
    return code < 256 && it->second[code];
}

// BuildGlyph receives the font and a glyph name, turns them into CharProcs and the name, and runs
// the entry, falling back to .notdef for an unknown name. BuildChar receives the font and a code,
// looks the name up in Encoding and passes it on to BuildGlyph.
void PSOutputDev::writeType3BuildProcs()
{
    writePS("/BuildGlyph {\n"
            "  exch /CharProcs get exch\n"
            "  2 copy known not { pop /.notdef } if\n"
            "  get exec\n"
            "} bind def\n"
            "/BuildChar {\n"
            "  1 index /Encoding get exch get\n"
            "  1 index /BuildGlyph get exec\n"
            "} bind def\n");
}

// A glyph that sets its own colours is never cached, so its width operator can be written
// immediately and no buffering is needed. The "q" is closed by setupType3Font once the stream
// ends.
void PSOutputDev::type3D0(GfxState * /*state*/, double wx, double wy)
{
    writePSFmt("{0:.6g} {1:.6g} setcharwidth\n", wx, wy);
    writePS("q\n");
    t3NeedRestore = true;
}

void PSOutputDev::type3D1(GfxState * /*state*/, double wx, double wy, double llx, double lly, double urx, double ury)
{
    // Width and bounding box are only stored here; setupType3Font writes them after the glyph has
    // run, with setcachedevice or, if caching was ruled out, the width alone with setcharwidth.
    t3WX = wx;
    t3WY = wy;
    t3LLX = llx;
    t3LLY = lly;
    t3URX = urx;
    t3URY = ury;
    // The buffer must exist before the "q" is written, so that the "q" is captured too and comes
    // out after the width operator.
    t3String = std::make_unique<std::string>();
    writePS("q\n");
    // Such a glyph is a pure shape painted in the colour of the text. The flag stays set until
    // setupType3Font clears it for the next glyph or after the last one.
    t3FillColorOnly = true;
    t3Cacheable = true;
    t3NeedRestore = true;
}
