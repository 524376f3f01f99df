#ifndef CORVANE_FONTFILES_FOFIIDENTIFIER_H
#define CORVANE_FONTFILES_FOFIIDENTIFIER_H

// The real format of a font program, which PDF font dictionaries often declare wrongly. Callers use the numbers.
enum class FontFileKind : int
{
    Type1PFA = 0, // Type 1 in ASCII form
    Type1PFB = 1, // Type 1 in PFB segments
    CFF8Bit = 2,  // bare CFF, not CID-keyed
    CFFCID = 3,   // bare CFF, CID-keyed
    TrueType = 4,
    TrueTypeCollection = 5,
    OpenTypeCFF8Bit = 6, // OpenType whose 'CFF ' table is not CID-keyed
    OpenTypeCFFCID = 7,  // OpenType whose 'CFF ' table is CID-keyed
    Unknown = 8,
    CannotOpen = 9
};

// Classifies a font file from its first bytes and, for CFF data, its header and first Top DICT entry, reading
// windows of at most 1024 bytes, never the whole program. Nothing is reported: malformed data is Unknown.
FontFileKind identifyFontFile(const char *path);

// The same over a forward-only byte source: `getChar(data)` returns the next byte 0..255, or a negative value at
// its end. Reads only as far as the tests need.
using FontStreamGetChar = int (*)(void *data);
FontFileKind identifyFontStream(FontStreamGetChar getChar, void *data);

#endif
