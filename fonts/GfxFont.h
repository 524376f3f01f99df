#ifndef CORVANE_FONTS_GFXFONT_H
#define CORVANE_FONTS_GFXFONT_H

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/CharTypes.h"
#include "objects/Object.h"

class CharCodeToUnicode;
class Dict;
class PSFontSwitches;
class XRef;

// The kind of a font together with the kind of its program. The numbers are stored and compared: 0 to 6 are
// simple fonts, 7 to 11 composite ones.
enum GfxFontType
{
    fontUnknownType = 0,
    fontType1 = 1,
    fontType1C = 2,   // a bare CFF program
    fontType1COT = 3, // CFF in an OpenType container
    fontType3 = 4,
    fontTrueType = 5,
    fontTrueTypeOT = 6, // TrueType in an OpenType container
    fontCIDType0 = 7,
    fontCIDType0C = 8,
    fontCIDType0COT = 9,
    fontCIDType2 = 10,
    fontCIDType2OT = 11
};

enum GfxFontLocKind
{
    gfxFontLocEmbedded = 0, // the font's own embedded stream
    gfxFontLocExternal = 1, // a font file
    gfxFontLocResident = 2  // a font the PostScript printer holds
};

// Where a usable program for a font lies. Moved, never copied.
struct GfxFontLoc
{
    GfxFontLoc() = default;
    ~GfxFontLoc() = default;
    GfxFontLoc(const GfxFontLoc &) = delete;
    GfxFontLoc &operator=(const GfxFontLoc &) = delete;
    GfxFontLoc(GfxFontLoc &&other) noexcept;
    GfxFontLoc &operator=(GfxFontLoc &&other) noexcept;

    GfxFontLocKind locType = gfxFontLocEmbedded;
    GfxFontType fontType = fontUnknownType;
    Ref embFontID = Ref::INVALID();
    // The file (external) or the PostScript font name (resident).
    std::string path;
    // The face within a font collection file.
    int fontNum = 0;
    // 0 to 11 into the substitute-font grid of standardFontNames when a substitute was chosen.
    int substIdx = -1;
    // The name of that substitute; empty when none was chosen. Fonts are shared and never change, so the
    // substitute is told here instead of being written into the font.
    std::string substituteName;
};

// A font of a page's resources: what the simple fonts and the composite fonts share. Fonts are built completely
// by their constructors and shared behind std::shared_ptr; afterwards they are only read, from any thread.
// Metrics are in text-space units (the PDF's thousandths scaled by 0.001), except the Type 3 bounding box and
// the missing width, which stay in glyph space.
class GfxFont
{
public:
    enum WritingMode
    {
        Horizontal = 0,
        Vertical = 1
    };

    // The FontStretch names in order; 0 when the descriptor gives none.
    enum Stretch
    {
        StretchNotDefined,
        UltraCondensed,
        ExtraCondensed,
        Condensed,
        SemiCondensed,
        Normal,
        SemiExpanded,
        Expanded,
        ExtraExpanded,
        UltraExpanded
    };

    // FontWeight 100 to 900 as 1 to 9; 0 when the descriptor gives none.
    enum Weight
    {
        WeightNotDefined,
        W100,
        W200,
        W300,
        W400,
        W500,
        W600,
        W700,
        W800,
        W900
    };

    // The descriptor's flag bits that the library tests.
    static constexpr int fontFixedWidth = 0x1;
    static constexpr int fontSerif = 0x2;
    static constexpr int fontSymbolic = 0x4;
    static constexpr int fontItalic = 0x40;
    static constexpr int fontBold = 0x40000;

    // The font of one font dictionary of a resource set: a composite font for the composite types, a simple
    // font otherwise. Never null; callers drop a font that is not ok.
    static std::unique_ptr<GfxFont> makeFont(XRef *xref, std::string_view tagA, Ref idA, const Dict *fontDict);
    // The kind of font and program: what the embedded program really is wins over what the dictionary
    // declares (with a warning when they differ). `embID` receives the embedded font-file stream, or the
    // invalid reference.
    static GfxFontType getFontType(XRef *xref, const Dict *fontDict, Ref *embID);
    // The same, and when the font will read its whole embedded program, the program decoded in *program.
    static GfxFontType getFontType(XRef *xref, const Dict *fontDict, Ref *embID,
                                   std::optional<std::vector<unsigned char>> *program);

    virtual ~GfxFont();
    GfxFont(const GfxFont &) = delete;
    GfxFont &operator=(const GfxFont &) = delete;

    virtual bool isCIDFont() const { return false; }
    // The font's code-to-Unicode map; it stays the font's.
    virtual const CharCodeToUnicode *getToUnicode() const = 0;
    virtual WritingMode getWMode() const { return Horizontal; }
    // Decodes the character at the start of `s` (`len` bytes remain): its code (the CID of a composite font),
    // its Unicode values (the font's own storage; *uLen is 0 when there are none), its advance (dx, dy) and
    // origin offset (ox, oy) in text space. Returns the number of bytes it took.
    virtual int getNextChar(const char *s, int len, CharCode *code, const Unicode **u, int *uLen, double *dx,
                            double *dy, double *ox, double *oy) const = 0;
    // The advance of a code (simple fonts) or CID (composite fonts) in text space.
    virtual double getWidth(CharCode c) const = 0;

    const std::string &getTag() const { return tag; }
    Ref getID() const { return id; }
    const std::optional<std::string> &getName() const { return name; }
    const std::optional<std::string> &getFamily() const { return family; }
    Stretch getStretch() const { return stretch; }
    Weight getWeight() const { return weight; }
    GfxFontType getType() const { return type; }
    int getFlags() const { return flags; }
    bool isFixedWidth() const { return flags & fontFixedWidth; }
    bool isSerif() const { return flags & fontSerif; }
    bool isSymbolic() const { return flags & fontSymbolic; }
    bool isItalic() const { return flags & fontItalic; }
    bool isBold() const { return flags & fontBold; }
    // The descriptor's FontName, or the name inside the embedded program.
    const std::optional<std::string> &getEmbeddedFontName() const { return embFontName; }
    // The embedded font-file stream; the invalid reference when the font has none or it proved unreadable.
    Ref getEmbeddedFontID() const
    {
        return embFontIDInvalidated.load(std::memory_order_relaxed) ? Ref::INVALID() : embFontID;
    }
    bool hasEmbeddedFont() const { return getEmbeddedFontID() != Ref::INVALID(); }
    // From now on the font counts as not embedded: callers that find its program unusable fall back to an
    // external or substitute font.
    void invalidateEmbeddedFont() { embFontIDInvalidated.store(true, std::memory_order_relaxed); }
    const std::array<double, 6> &getFontMatrix() const { return fontMat; }
    const std::array<double, 4> &getFontBBox() const { return fontBBox; }
    double getMissingWidth() const { return missingWidth; }
    double getAscent() const { return ascent; }
    double getDescent() const { return descent; }
    bool isOk() const { return ok; }
    bool hasToUnicodeCMap() const { return hasToUnicode; }
    const std::string &getEncodingName() const { return encodingName; }

    // Six capitals and "+" before the real name, as the producers of subset fonts write it.
    bool isSubset() const;
    std::string getNameWithoutSubsetTag() const;

    // The decoded bytes of the embedded program. When the font-file entry is not a stream the font stops
    // counting as embedded.
    std::optional<std::vector<unsigned char>> readEmbFontFile(XRef *xref);

    // "f_i" and so on for the ligature names "fi", "fl", "ff", "ffi" and "ffl"; null for any other name.
    static const char *getAlternateName(std::string_view glyphName);
    // Whether "family" (style empty) or "family-style" is one of the 14 standard fonts.
    static bool isBase14Font(std::string_view family, std::string_view style);

    // Where a program to draw the font lies: its embedded stream, a font the PostScript printer holds (only when
    // `ps`, the PostScript writer's switches, is given), a registered or standard-font file, or a standard font
    // standing in for a simple font. None for Type 3 fonts and when nothing fits. `substituteFontName`, when
    // given, receives the substitute's name when one is chosen.
    std::optional<GfxFontLoc> locateFont(XRef *xref, const PSFontSwitches *ps,
                                         std::string *substituteFontName = nullptr) const;
    // The same search without the embedded program, for callers that found it unusable: a renderer falls
    // back to a substitute without changing the font, which other threads may be drawing from.
    std::optional<GfxFontLoc> locateNonEmbeddedFont(const PSFontSwitches *ps,
                                                    std::string *substituteFontName = nullptr) const;
    // A font file as the program of a simple or a composite font; none when the file is of no usable kind or of
    // the other family.
    static std::optional<GfxFontLoc> getExternalFont(const std::string &path, bool isCID);
    // The entry of the substitute-font grid of standardFontNames that the flags choose: fixed pitch, serif or
    // sans-serif, then bold and italic.
    int getSubstituteIndex() const
    {
        const int family = isFixedWidth() ? 0 : isSerif() ? 2 : 1;
        return 4 * family + 2 * (isBold() ? 1 : 0) + (isItalic() ? 1 : 0);
    }

protected:
    GfxFont(std::string_view tagA, Ref idA, std::optional<std::string> &&nameA, GfxFontType typeA, Ref embFontIDA);

    // Flags, names, stretch, weight, missing width, ascent, descent and bounding box from the FontDescriptor
    // of `fontDict`. Ascent and descent keep the values set before when the descriptor has none usable.
    void readFontDescriptor(const Dict *fontDict);
    // Merges the font's ToUnicode CMap into `ctu`, or parses it into a new map when `ctu` is null. Returns the
    // map (null when a new one could not be parsed); without a ToUnicode stream it is `ctu` unchanged.
    std::unique_ptr<CharCodeToUnicode> readToUnicodeCMap(const Dict *fontDict, int nBits,
                                                         std::unique_ptr<CharCodeToUnicode> ctu);

    std::string tag;
    Ref id;
    std::optional<std::string> name;
    std::optional<std::string> family;
    Stretch stretch = StretchNotDefined;
    Weight weight = WeightNotDefined;
    GfxFontType type;
    int flags = fontSerif;
    std::optional<std::string> embFontName;
    Ref embFontID;
    std::array<double, 6> fontMat = {1, 0, 0, 1, 0, 0};
    std::array<double, 4> fontBBox = {0, 0, 0, 0};
    double missingWidth = 0;
    double ascent = 0.95;
    double descent = -0.35;
    bool ok = false;
    bool hasToUnicode = false;
    std::string encodingName;

private:
    // Set once when the embedded stream proves unusable; fonts are shared between threads.
    std::atomic<bool> embFontIDInvalidated{false};
};

#endif
