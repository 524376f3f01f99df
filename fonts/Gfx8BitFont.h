#ifndef CORVANE_FONTS_GFX8BITFONT_H
#define CORVANE_FONTS_GFX8BITFONT_H

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/GfxFont.h"
#include "objects/Object.h"

class FoFiTrueType;
struct Base14FontMapEntry;
struct StandardFontMetrics;

// A simple font (Type 1, Type 1C, Type 3, TrueType, or of unknown type): one byte is one character code. The
// constructor settles the glyph name, the Unicode values and the advance of every code once; drawing and text
// extraction then only read arrays. A simple font is always ok: every missing or malformed entry falls back
// to a default.
class Gfx8BitFont : public GfxFont
{
public:
    // `typeA` is one of the simple types (0 to 6); `fontDict` is the font dictionary, read through `xref`.
    // `program`, when given, is the embedded program already decoded; otherwise it is read when needed.
    Gfx8BitFont(XRef *xref, std::string_view tagA, Ref idA, std::optional<std::string> &&nameA, GfxFontType typeA,
                Ref embFontIDA, const Dict *fontDict, std::optional<std::vector<unsigned char>> program = {});
    ~Gfx8BitFont() override;

    const CharCodeToUnicode *getToUnicode() const override { return ctu.get(); }
    // One byte, its Unicode values and its width; the length is not consulted.
    int getNextChar(const char *s, int len, CharCode *code, const Unicode **u, int *uLen, double *dx, double *dy,
                    double *ox, double *oy) const override;
    // 0 for codes beyond 255, which no simple font has.
    double getWidth(CharCode c) const override { return c < 256 ? widths[c] : 0; }

    // The glyph name of every code, null where a code has none.
    const std::array<const char *, 256> &getEncoding() const { return enc; }
    // Where the name is the font's own copy rather than an entry of a built-in table.
    const std::array<bool, 256> &getHasEncodingCopy() const { return encFree; }
    const std::array<double, 256> &getWidths() const { return widths; }
    // The dictionary named an encoding of its own, or the font is a standard one with its built-in encoding.
    bool getHasEncoding() const { return hasEncoding; }
    // The base encoding is MacRomanEncoding by name.
    bool getUsesMacRomanEnc() const { return usesMacRomanEnc; }
    // The row of the alternate-name map of the 14 standard fonts that the font's name matched, or null.
    const Base14FontMapEntry *getBase14() const { return base14; }

    // Type 3 fonts: the CharProcs dictionary (a null object for other fonts).
    const Object &getCharProcs() const { return charProcs; }
    // The glyph procedure of a code, resolved; a null object when there is none.
    Object getCharProc(int code) const;
    // The same as stored, often a reference.
    Object getCharProcNF(int code) const;
    // The Type 3 Resources dictionary, or a null object.
    const Object &getResources() const { return resources; }

    // The glyph index of every code in a TrueType program drawn for this font (its own or a file found for it):
    // the cmap subtable chosen by the font's encoding and flags, the program's glyph names where that finds
    // nothing. 0 or a negative value where no glyph was found.
    std::vector<int> getCodeToGIDMap(const FoFiTrueType &ff) const;

private:
    // The encoding while the constructor settles it.
    struct EncodingBuild;

    void readStandardMetrics(const Dict *fontDict);
    void readFontMatrix(const Dict *fontDict);
    void readType3Data(const Dict *fontDict);
    void readBaseEncoding(const Object &encodingObj, EncodingBuild &build);
    void readEmbeddedEncoding(XRef *xref, std::optional<std::vector<unsigned char>> program, EncodingBuild &build);
    void chooseDefaultEncoding(EncodingBuild &build);
    void copyBaseEncoding(EncodingBuild &build);
    void readDifferences(const Object &encodingObj, EncodingBuild &build);
    void bindOwnedNames(EncodingBuild &build);
    void buildToUnicode(const Dict *fontDict, const Object &encodingObj);
    void readWidths(const Dict *fontDict);
    void setStandardWidths();
    // The glyph name under which a code's glyph procedure is looked up, or null.
    const char *charProcName(int code) const;

    const Base14FontMapEntry *base14 = nullptr;
    const StandardFontMetrics *builtinFont = nullptr;
    std::array<const char *, 256> enc{};
    std::array<bool, 256> encFree{};
    std::unique_ptr<CharCodeToUnicode> ctu;
    bool hasEncoding = false;
    bool usesMacRomanEnc = false;
    bool isZapfDingbats = false;
    std::array<double, 256> widths{};
    Object charProcs;
    Object resources;
    // The pool that the owned entries of enc point into.
    std::string ownedNamePool;
};

#endif
