#ifndef CORVANE_BASE_UTF_H
#define CORVANE_BASE_UTF_H

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/CharTypes.h"

// The code point of every PDFDocEncoding byte; 0x00 maps to 0 and the undefined bytes to U+FFFD.
extern const Unicode pdfDocEncoding[256];

// A PDF text string (PDFDocEncoding, or UTF-16 behind FE FF or, here only, FF FE) as code points.
std::vector<Unicode> TextStringToUCS4(std::string_view textStr);

// A PDF text string (PDFDocEncoding or UTF-16BE behind FE FF) as UTF-8; NULs are dropped or end the text.
std::string TextStringToUtf8(std::string_view textStr);

// UTF-8 decoding accepts exactly the well-formed sequences; each rejected sequence, the byte that revealed it
// included, becomes one U+FFFD, and so does a sequence left open at the end.
std::vector<Unicode> utf8ToUCS4(std::string_view utf8);
size_t utf8CountUtf16CodeUnits(std::string_view utf8);
// A leading byte-order mark is dropped when something follows it.
std::u16string utf8ToUtf16(std::string_view utf8);
// The PDF text-string form: FE FF and big-endian units; empty text stays empty.
std::string utf8ToUtf16WithBom(std::string_view utf8);

// UTF-16 decoding combines surrogate pairs; an unpaired surrogate becomes U+FFFD and the unit after it is read
// on its own.
size_t utf16CountUtf8Bytes(const char16_t *utf16);
// Reads at most maxUtf16 units and stops at a 0 unit.
std::string utf16ToUtf8(const char16_t *utf16, size_t maxUtf16 = static_cast<size_t>(-1));
inline std::string utf16ToUtf8(std::u16string_view utf16)
{
    return utf16ToUtf8(utf16.data(), utf16.size());
}
// Besides unpaired surrogates, noncharacters and values above U+10FFFF come out as U+FFFD.
std::vector<Unicode> utf16ToUCS4(const char16_t *utf16, size_t utf16Len);
// The same into `out`, which has room for utf16Len values; returns how many it wrote.
size_t utf16ToUCS4(const char16_t *utf16, size_t utf16Len, Unicode *out);

// Surrogates, values above U+10FFFF and the noncharacters (U+FDD0 to U+FDEF and every value ending in FFFE or
// FFFF): what text must not carry.
inline bool isNoncharacterOrInvalid(Unicode u)
{
    return (u >= 0xd800 && u <= 0xdfff) || u > 0x10ffff || (u >= 0xfdd0 && u <= 0xfdef) || (u & 0xfffe) == 0xfffe;
}

// Encode one code point into at most bufSize bytes; 0 when it does not fit or is U+110000 or above.
int mapUTF8(Unicode u, char *buf, int bufSize);
int mapUTF16(Unicode u, char *buf, int bufSize);

// Folds text to 7-bit ASCII approximations for search. *out (free() it) receives code points, one per output
// byte, where a code point without an approximation becomes U+02DC. When inIndex (one position per input code
// point plus one) and outIndex are both given, *outIndex (free() it) receives the input position of every
// output code point plus one final entry.
void unicodeToAscii7(std::span<const Unicode> in, Unicode **out, int *outLength, const int *inIndex, int **outIndex);

#endif
