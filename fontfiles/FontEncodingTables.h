#ifndef CORVANE_FONTFILES_FONTENCODINGTABLES_H
#define CORVANE_FONTFILES_FONTENCODINGTABLES_H

// The built-in glyph encodings: 256 glyph names indexed by character code, null where a code has no glyph (every
// code below 32 among them). Each table is one static object that is never freed or changed, so a font that uses
// one of them is recognised by comparing the table's address. The font-file parsers hand them out for programs
// that declare StandardEncoding or a predefined CFF encoding; the font layer uses them as base encodings.
// Generated into FontEncodingTables.cc by tools/gen-font-encodings.py.

// StandardEncoding (149 named codes).
extern const char *const standardGlyphEncoding[256];
// The Expert encoding predefined by the CFF format (165).
extern const char *const expertGlyphEncoding[256];
// MacRomanEncoding with the rest of the Mac OS Roman set: every code of 32 to 126 and 128 to 255 is named
// (223), 202 is a second "space" and 240 is "apple".
extern const char *const macRomanGlyphEncoding[256];
// MacExpertEncoding (165).
extern const char *const macExpertGlyphEncoding[256];
// WinAnsiEncoding with every code of 32 to 255 named (224): the codes the standard leaves empty (127, 129,
// 141, 143, 144, 157) are "bullet", 160 is "space" and 173 is "hyphen".
extern const char *const winAnsiGlyphEncoding[256];
// The built-in encoding of the Symbol font (188).
extern const char *const symbolGlyphEncoding[256];
// The built-in encoding of the ZapfDingbats font, glyphs "a1" to "a191" (188).
extern const char *const zapfDingbatsGlyphEncoding[256];

#endif
