#ifndef CORVANE_FONTFILES_CFFTABLES_H
#define CORVANE_FONTFILES_CFFTABLES_H

// The fixed tables of the Compact Font Format, static and never freed, so that a parser recognises a predefined
// charset by its address. Generated into CFFTables.cc by tools/gen-cff-tables.py.

// SIDs 0 (".notdef") to 390 ("Semibold"); a higher SID names an entry of the font's String INDEX.
constexpr int cffNumStandardStrings = 391;
extern const char *const cffStandardStrings[cffNumStandardStrings];

// The predefined charsets as SIDs per glyph: ISOAdobe (charset offset 0), Expert (1) and Expert Subset (2).
constexpr int isoAdobeCharsetLength = 229;
constexpr int expertCharsetLength = 166;
constexpr int expertSubsetCharsetLength = 87;
extern const unsigned short isoAdobeCharset[isoAdobeCharsetLength];
extern const unsigned short expertCharset[expertCharsetLength];
extern const unsigned short expertSubsetCharset[expertSubsetCharsetLength];

#endif
