#ifndef CORVANE_FONTS_BUILTINFONTTABLES_H
#define CORVANE_FONTS_BUILTINFONTTABLES_H

#include <cstdint>
#include <span>
#include <string_view>

// Fixed font data for what PDF files leave out: the metrics of the 14 standard fonts, for laying out a
// non-embedded standard font without Widths, and the glyph-name tables that turn glyph names into Unicode.
// The data is generated into BuiltinFontTableData.cc by tools/gen-font-tables.py. Names live in one pool and
// entries refer to them by offset, so loading the library relocates nothing per entry.

extern const char builtinGlyphNamePool[];

// One glyph of a standard font and its advance width in thousandths of the text-space unit.
struct StandardFontWidth
{
    std::uint32_t nameOffset;
    std::uint16_t width;

    const char *getName() const { return builtinGlyphNamePool + nameOffset; }
};

struct StandardFontMetrics
{
    const char *name;
    // standardGlyphEncoding, symbolGlyphEncoding or zapfDingbatsGlyphEncoding.
    const char *const *builtinEncoding;
    std::int16_t ascent;
    std::int16_t descent;
    // Left, bottom, right, top.
    std::int16_t bbox[4];
    // Sorted by name in byte order.
    std::span<const StandardFontWidth> widths;

    // The width entry of a glyph of this font, or null when the font has no glyph of that name.
    const StandardFontWidth *lookupStandardFontWidth(std::string_view glyphName) const;
};

constexpr int standardFontCount = 14;
// Courier, its Bold, BoldOblique and Oblique; the same four of Helvetica; Symbol; Times Bold, BoldItalic,
// Italic and Roman; ZapfDingbats.
extern const StandardFontMetrics standardFontTable[standardFontCount];

// A glyph name and the value it stands for.
struct BuiltinGlyphName
{
    std::uint32_t nameOffset;
    std::uint32_t value;

    const char *getName() const { return builtinGlyphNamePool + nameOffset; }
};

// The ZapfDingbats glyph names a1 to a206 (a80 and a113 to a116 have none) with their Unicode values.
constexpr int zapfDingbatsGlyphNameCount = 201;
extern const BuiltinGlyphName zapfDingbatsGlyphNameTable[zapfDingbatsGlyphNameCount];

// Every glyph name of the Adobe Glyph List that stands for one code point, and the one-character names "!" to
// "~" but "[", each standing for its own character. No name occurs twice.
constexpr int textGlyphNameCount = 4241;
extern const BuiltinGlyphName textGlyphNameTable[textGlyphNameCount];

// The generated hash indexes over the two tables above: each slot holds an entry's position plus one, or 0.
extern const std::uint16_t zapfDingbatsGlyphNameTableSlots[512];
extern const std::uint16_t textGlyphNameTableSlots[16384];

// A glyph-name table with its index, looked up in place: nothing is built when a process starts. The generator
// places each entry at the FNV-1a hash of its name, probing linearly, in an index at most half full.
struct BuiltinGlyphNameIndex
{
    std::span<const BuiltinGlyphName> entries;
    // A power of two in size.
    std::span<const std::uint16_t> slots;

    // The value of the name, or 0 when the table does not hold it.
    std::uint32_t lookup(std::string_view name) const;
};

extern const BuiltinGlyphNameIndex zapfDingbatsGlyphNameIndex;
extern const BuiltinGlyphNameIndex textGlyphNameIndex;

#endif
