/*
 * Converts text between UTF-8, UTF-16, code points and the one-byte encoding of unmarked text
 * strings, and folds code points to ASCII. Both decoders hand code points to a callback that
 * counts, collects or re-encodes them, and malformed input reaches it as U+FFFD instead of
 * stopping the conversion. UTF-8 runs through a table-driven automaton; a text string is sorted by
 * its two leading bytes into UTF-16 units or single-byte lookups. The ASCII folding produces bytes
 * and sends them back through the text string conversion.
 */
#include "base/UTF.h"

#include <cstdlib>
#include <cstring>

#include "base/UnicodeMap.h"
#include "base/UnicodeMapTables.h"
#include "base/gmem.h"

// Indexed by the unsigned byte value. Bytes map to themselves except for 18-1F, 7F-A0 and AD; of
// these, 7F, 9F and AD have no character and give U+FFFD.
const Unicode pdfDocEncoding[256] = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, // 00
    0x0008, 0x0009, 0x000a, 0x000b, 0x000c, 0x000d, 0x000e, 0x000f, //
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017, // 10
    0x02d8, 0x02c7, 0x02c6, 0x02d9, 0x02dd, 0x02db, 0x02da, 0x02dc, //
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, // 20
    0x0028, 0x0029, 0x002a, 0x002b, 0x002c, 0x002d, 0x002e, 0x002f, //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, // 30
    0x0038, 0x0039, 0x003a, 0x003b, 0x003c, 0x003d, 0x003e, 0x003f, //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, // 40
    0x0048, 0x0049, 0x004a, 0x004b, 0x004c, 0x004d, 0x004e, 0x004f, //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, // 50
    0x0058, 0x0059, 0x005a, 0x005b, 0x005c, 0x005d, 0x005e, 0x005f, //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, // 60
    0x0068, 0x0069, 0x006a, 0x006b, 0x006c, 0x006d, 0x006e, 0x006f, //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, // 70
    0x0078, 0x0079, 0x007a, 0x007b, 0x007c, 0x007d, 0x007e, 0xfffd, //
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, // 80
    0x2039, 0x203a, 0x2212, 0x2030, 0x201e, 0x201c, 0x201d, 0x2018, //
    0x2019, 0x201a, 0x2122, 0xfb01, 0xfb02, 0x0141, 0x0152, 0x0160, // 90
    0x0178, 0x017d, 0x0131, 0x0142, 0x0153, 0x0161, 0x017e, 0xfffd, //
    0x20ac, 0x00a1, 0x00a2, 0x00a3, 0x00a4, 0x00a5, 0x00a6, 0x00a7, // a0
    0x00a8, 0x00a9, 0x00aa, 0x00ab, 0x00ac, 0xfffd, 0x00ae, 0x00af, //
    0x00b0, 0x00b1, 0x00b2, 0x00b3, 0x00b4, 0x00b5, 0x00b6, 0x00b7, // b0
    0x00b8, 0x00b9, 0x00ba, 0x00bb, 0x00bc, 0x00bd, 0x00be, 0x00bf, //
    0x00c0, 0x00c1, 0x00c2, 0x00c3, 0x00c4, 0x00c5, 0x00c6, 0x00c7, // c0
    0x00c8, 0x00c9, 0x00ca, 0x00cb, 0x00cc, 0x00cd, 0x00ce, 0x00cf, //
    0x00d0, 0x00d1, 0x00d2, 0x00d3, 0x00d4, 0x00d5, 0x00d6, 0x00d7, // d0
    0x00d8, 0x00d9, 0x00da, 0x00db, 0x00dc, 0x00dd, 0x00de, 0x00df, //
    0x00e0, 0x00e1, 0x00e2, 0x00e3, 0x00e4, 0x00e5, 0x00e6, 0x00e7, // e0
    0x00e8, 0x00e9, 0x00ea, 0x00eb, 0x00ec, 0x00ed, 0x00ee, 0x00ef, //
    0x00f0, 0x00f1, 0x00f2, 0x00f3, 0x00f4, 0x00f5, 0x00f6, 0x00f7, // f0
    0x00f8, 0x00f9, 0x00fa, 0x00fb, 0x00fc, 0x00fd, 0x00fe, 0x00ff, //
};

namespace {

constexpr Unicode replacementChar = 0xfffd;

// Byte classes of the UTF-8 automaton.
constexpr unsigned char utf8ByteClass(unsigned int b)
{
    // The tests run in ascending order and rely on the lower ranges being gone already, so E0 and
    // ED must be picked out before the test for F0. For lead bytes the class number is also the
    // shift with which utf8Step strips the marker bits, so renumbering classes breaks decoding. No
    // state accepts class 8.
    if (b < 0x80) {
        return 0;
    }
    if (b < 0x90) {
        return 1;
    }
    if (b < 0xa0) {
        return 9;
    }
    if (b < 0xc0) {
        return 7;
    }
    if (b < 0xc2) {
        return 8;
    }
    if (b < 0xe0) {
        return 2;
    }
    if (b == 0xe0) {
        return 10;
    }
    if (b == 0xed) {
        return 4;
    }
    if (b < 0xf0) {
        return 3;
    }
    if (b == 0xf0) {
        return 11;
    }
    if (b < 0xf4) {
        return 6;
    }
    if (b == 0xf4) {
        return 5;
    }
    return 8;
}

// Automaton states: accept, reject, then those waiting for continuation bytes. The restricted second bytes after
// E0, ED, F0 and F4 are what rule out overlong forms, surrogates and values above U+10FFFF.
enum Utf8State : unsigned char
{
    utf8Accept,
    utf8Reject,
    utf8Need1,   // any 80-BF
    utf8Need2,   // any 80-BF, then one more
    utf8Need3,   // any 80-BF, then two more
    utf8AfterE0, // A0-BF, then one more
    utf8AfterED, // 80-9F, then one more
    utf8AfterF0, // 90-BF, then two more
    utf8AfterF4, // 80-8F, then two more
    utf8StateCount
};

struct Utf8Tables
{
    unsigned char byteClass[256];
    unsigned char next[utf8StateCount][12];
};

constexpr Utf8Tables makeUtf8Tables()
{
    Utf8Tables t{};
    for (unsigned int b = 0; b < 256; ++b) {
        t.byteClass[b] = utf8ByteClass(b);
    }
    // Zero is utf8Accept, so the value-initialised table would accept everything; each entry is
    // set to reject before the legal transitions are filled in.
    for (auto &row : t.next) {
        for (auto &s : row) {
            s = utf8Reject;
        }
    }
    auto &a = t.next[utf8Accept];
    a[0] = utf8Accept;
    a[2] = utf8Need1;
    a[3] = utf8Need2;
    a[4] = utf8AfterED;
    a[5] = utf8AfterF4;
    a[6] = utf8Need3;
    a[10] = utf8AfterE0;
    a[11] = utf8AfterF0;
    // Classes 1, 9 and 7 split the continuation bytes into 80-8F, 90-9F and A0-BF; the
    // unrestricted states take all three.
    for (unsigned char cls : {1, 7, 9}) {
        t.next[utf8Need1][cls] = utf8Accept;
        t.next[utf8Need2][cls] = utf8Need1;
        t.next[utf8Need3][cls] = utf8Need2;
    }
    // E0 9F BF, for example, would spell U+07FF in three bytes: 9F is class 9, which has no
    // transition from utf8AfterE0, so it is rejected.
    t.next[utf8AfterE0][7] = utf8Need1;
    t.next[utf8AfterED][1] = utf8Need1;
    t.next[utf8AfterED][9] = utf8Need1;
    t.next[utf8AfterF0][7] = utf8Need2;
    t.next[utf8AfterF0][9] = utf8Need2;
    t.next[utf8AfterF4][1] = utf8Need2;
    return t;
}

constexpr Utf8Tables utf8Tables = makeUtf8Tables();

// Feeds one byte; returns the new state and accumulates the code point.
inline unsigned char utf8Step(unsigned char state, unsigned char byte, Unicode *codePoint)
{
    // A first byte starts a fresh value with its marker bits masked off; a later byte shifts in
    // six more bits. For C3 A9, C3 is class 2, so 3F & C3 gives 03, and A9 then gives 29 | C0 =
    // E9.
    unsigned char cls = utf8Tables.byteClass[byte];
    *codePoint = state == utf8Accept ? (0xffu >> cls) & byte : (byte & 0x3fu) | (*codePoint << 6);
    return utf8Tables.next[state][cls];
}

// Calls emit(codePoint) for every decoded code point, U+FFFD for every rejected or unfinished sequence.
template <typename Emit> void decodeUtf8(std::string_view utf8, Emit emit)
{
    unsigned char state = utf8Accept;
    Unicode codePoint = 0;
    for (char c : utf8) {
        state = utf8Step(state, static_cast<unsigned char>(c), &codePoint);
        if (state == utf8Accept) {
            emit(codePoint);
        } else if (state == utf8Reject) {
            emit(replacementChar);
            // The rejecting byte is consumed and the automaton restarts at the next one: E0 80 80
            // emits U+FFFD twice, once for E0 80 and once for the stray 80.
            state = utf8Accept;
        }
    }
    if (state != utf8Accept) {
        emit(replacementChar);
    }
}

inline bool isHighSurrogate(Unicode u)
{
    return u >= 0xd800 && u <= 0xdbff;
}

inline bool isLowSurrogate(Unicode u)
{
    return u >= 0xdc00 && u <= 0xdfff;
}

// Calls emit(codePoint) for every code point of at most maxUtf16 units, stopping at a 0 unit when stopAtNul.
template <typename Emit> void decodeUtf16(const char16_t *utf16, size_t maxUtf16, bool stopAtNul, Emit emit)
{
    for (size_t i = 0; i < maxUtf16; ++i) {
        Unicode u = utf16[i];
        if (u == 0 && stopAtNul) {
            break;
        }
        if (isHighSurrogate(u)) {
            // The bound is tested before the next unit is read. In a NUL-terminated string that
            // unit is at worst the terminator, which is no low surrogate.
            if (i + 1 < maxUtf16 && isLowSurrogate(utf16[i + 1])) {
                // For D83D DE00 this is F400 + 200 + 10000 = U+1F600.
                emit(((u - 0xd800) << 10) + (utf16[i + 1] - 0xdc00) + 0x10000);
                ++i;
            } else {
                emit(replacementChar);
            }
        } else if (isLowSurrogate(u)) {
            emit(replacementChar);
        } else {
            emit(u);
        }
    }
}

void appendUtf8(std::string &out, Unicode u)
{
    char buf[4];
    int n = mapUTF8(u, buf, sizeof(buf));
    // Four bytes hold any valid code point, so 0 here means the value lies above U+10FFFF.
    if (n == 0) {
        n = mapUTF8(replacementChar, buf, sizeof(buf));
    }
    out.append(buf, static_cast<size_t>(n));
}

void appendUtf16(std::u16string &out, Unicode u)
{
    if (u < 0x10000) {
        out.push_back(static_cast<char16_t>(u));
    } else if (u <= 0x10ffff) {
        // Twenty bits remain after the subtraction, ten for each half: 1F600 becomes F600, whose
        // halves 3D and 200 give D83D DE00.
        u -= 0x10000;
        out.push_back(static_cast<char16_t>(0xd800 + (u >> 10)));
        out.push_back(static_cast<char16_t>(0xdc00 + (u & 0x3ff)));
    } else {
        out.push_back(static_cast<char16_t>(replacementChar));
    }
}

// The code units of a UTF-16 text string after its two-byte mark; fewer than two units' worth of bytes in all
// give none.
std::u16string textStringUnits(std::string_view textStr, bool bigEndian)
{
    std::u16string units;
    // Besides ruling out strings with no whole unit after the mark, this keeps the unsigned
    // subtraction below from wrapping.
    if (textStr.size() < 4) {
        return units;
    }
    // An odd last byte is dropped: seven bytes give two units.
    size_t n = (textStr.size() - 2) / 2;
    units.resize(n);
    for (size_t i = 0; i < n; ++i) {
        auto hi = static_cast<unsigned char>(textStr[2 + 2 * i + (bigEndian ? 0 : 1)]);
        auto lo = static_cast<unsigned char>(textStr[2 + 2 * i + (bigEndian ? 1 : 0)]);
        units[i] = static_cast<char16_t>((hi << 8) | lo);
    }
    return units;
}

bool hasBigEndianMark(std::string_view s)
{
    // The casts matter where char is signed: there FE reads as -2 and would not equal 0xfe.
    return s.size() >= 2 && static_cast<unsigned char>(s[0]) == 0xfe && static_cast<unsigned char>(s[1]) == 0xff;
}

bool hasLittleEndianMark(std::string_view s)
{
    return s.size() >= 2 && static_cast<unsigned char>(s[0]) == 0xff && static_cast<unsigned char>(s[1]) == 0xfe;
}

} // namespace

std::vector<Unicode> TextStringToUCS4(std::string_view textStr)
{
    std::vector<Unicode> out;
    if (hasBigEndianMark(textStr) || hasLittleEndianMark(textStr)) {
        std::u16string units = textStringUnits(textStr, hasBigEndianMark(textStr));
        return utf16ToUCS4(units.data(), units.size());
    }
    out.reserve(textStr.size());
    for (char c : textStr) {
        out.push_back(pdfDocEncoding[static_cast<unsigned char>(c)]);
    }
    return out;
}

std::string TextStringToUtf8(std::string_view textStr)
{
    if (hasBigEndianMark(textStr)) {
        std::u16string units = textStringUnits(textStr, true);
        return utf16ToUtf8(units.data(), units.size());
    }
    std::string out;
    out.reserve(textStr.size());
    for (char c : textStr) {
        Unicode u = pdfDocEncoding[static_cast<unsigned char>(c)];
        // Byte 00 is the one entry that maps to 0. It is left out and the text after it kept,
        // whereas the UTF-16 branch ends at the first zero unit.
        if (u != 0) {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::vector<Unicode> utf8ToUCS4(std::string_view utf8)
{
    std::vector<Unicode> out;
    out.reserve(utf8.size());
    decodeUtf8(utf8, [&out](Unicode u) { out.push_back(u); });
    return out;
}

size_t utf8CountUtf16CodeUnits(std::string_view utf8)
{
    size_t count = 0;
    decodeUtf8(utf8, [&count](Unicode u) { count += u >= 0x10000 && u <= 0x10ffff ? 2 : 1; });
    return count;
}

std::u16string utf8ToUtf16(std::string_view utf8)
{
    // A UTF-8 byte order mark is dropped when text follows it; a string made of the mark alone
    // becomes the single unit FEFF.
    if (utf8.size() > 3 && utf8.substr(0, 3) == "\xef\xbb\xbf") {
        utf8.remove_prefix(3);
    }
    std::u16string out;
    out.reserve(utf8.size());
    decodeUtf8(utf8, [&out](Unicode u) { appendUtf16(out, u); });
    return out;
}

std::string utf8ToUtf16WithBom(std::string_view utf8)
{
    std::string out;
    if (utf8.empty()) {
        return out;
    }
    std::u16string units = utf8ToUtf16(utf8);
    out.reserve(2 + 2 * units.size());
    out.push_back('\xfe');
    out.push_back('\xff');
    for (char16_t unit : units) {
        // High byte first whatever the host's byte order, to match the FE FF mark: "A" becomes FE
        // FF 00 41.
        out.push_back(static_cast<char>(unit >> 8));
        out.push_back(static_cast<char>(unit & 0xff));
    }
    return out;
}

size_t utf16CountUtf8Bytes(const char16_t *utf16)
{
    size_t count = 0;
    // The limit is the largest size_t, so the input must end with a 0 unit. An unpaired surrogate
    // counts as three bytes, the size of U+FFFD, in step with what utf16ToUtf8 writes.
    decodeUtf16(utf16, static_cast<size_t>(-1), true, [&count](Unicode u) {
        count += u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
    });
    return count;
}

std::string utf16ToUtf8(const char16_t *utf16, size_t maxUtf16)
{
    std::string out;
    decodeUtf16(utf16, maxUtf16, true, [&out](Unicode u) { appendUtf8(out, u); });
    return out;
}

std::vector<Unicode> utf16ToUCS4(const char16_t *utf16, size_t utf16Len)
{
    // A unit yields at most one code point, so utf16Len entries suffice; surrogate pairs leave a
    // surplus, which is trimmed.
    std::vector<Unicode> out(utf16Len);
    out.resize(utf16ToUCS4(utf16, utf16Len, out.data()));
    return out;
}

// Writes without a bounds check, so out needs room for utf16Len entries. Zero units are converted
// like the others, and the number of entries written is returned.
size_t utf16ToUCS4(const char16_t *utf16, size_t utf16Len, Unicode *out)
{
    size_t n = 0;
    decodeUtf16(utf16, utf16Len, false,
                [out, &n](Unicode u) { out[n++] = isNoncharacterOrInvalid(u) ? replacementChar : u; });
    return n;
}

// Returns the number of bytes written, or 0 with buf untouched when they do not fit or u is above
// U+10FFFF. No terminator is added. U+20AC, for instance, gives E2 82 AC.
int mapUTF8(Unicode u, char *buf, int bufSize)
{
    if (u < 0x80) {
        if (bufSize < 1) {
            return 0;
        }
        buf[0] = static_cast<char>(u);
        return 1;
    }
    if (u < 0x800) {
        if (bufSize < 2) {
            return 0;
        }
        buf[0] = static_cast<char>(0xc0 | (u >> 6));
        buf[1] = static_cast<char>(0x80 | (u & 0x3f));
        return 2;
    }
    if (u < 0x10000) {
        if (bufSize < 3) {
            return 0;
        }
        buf[0] = static_cast<char>(0xe0 | (u >> 12));
        buf[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
        buf[2] = static_cast<char>(0x80 | (u & 0x3f));
        return 3;
    }
    if (u < 0x110000) {
        if (bufSize < 4) {
            return 0;
        }
        buf[0] = static_cast<char>(0xf0 | (u >> 18));
        buf[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3f));
        buf[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
        buf[3] = static_cast<char>(0x80 | (u & 0x3f));
        return 4;
    }
    return 0;
}

// Writes big-endian units without a byte order mark, and returns 0 in the same cases as mapUTF8.
int mapUTF16(Unicode u, char *buf, int bufSize)
{
    if (u < 0x10000) {
        if (bufSize < 2) {
            return 0;
        }
        buf[0] = static_cast<char>(u >> 8);
        buf[1] = static_cast<char>(u & 0xff);
        return 2;
    }
    if (u < 0x110000) {
        if (bufSize < 4) {
            return 0;
        }
        Unicode v = u - 0x10000;
        Unicode high = 0xd800 + (v >> 10), low = 0xdc00 + (v & 0x3ff);
        buf[0] = static_cast<char>(high >> 8);
        buf[1] = static_cast<char>(high & 0xff);
        buf[2] = static_cast<char>(low >> 8);
        buf[3] = static_cast<char>(low & 0xff);
        return 4;
    }
    return 0;
}

// The arrays stored in *out and *outIndex are newly allocated and pass to the caller. inIndex
// needs one entry more than in, because its last entry closes the output index. Unless both index
// pointers are given, no index is built and *outIndex is left as it was.
void unicodeToAscii7(std::span<const Unicode> in, Unicode **out, int *outLength, const int *inIndex, int **outIndex)
{
    if (in.empty()) {
        *out = nullptr;
        *outLength = 0;
        if (inIndex && outIndex) {
            *outIndex = nullptr;
        }
        return;
    }
    // Without a configuration the same table still gives the same folding.
    static const UnicodeMap fallbackAscii7("ASCII7", false, std::span(ascii7UnicodeMapRanges));
    UnicodeMapSource *source = getUnicodeMapSource();
    const UnicodeMap *map = source ? source->getUnicodeMap("ASCII7") : nullptr;
    if (!map) {
        map = &fallbackAscii7;
    }

    constexpr int maxBytesPerCodePoint = 8;
    const bool withIndex = inIndex && outIndex;
    int *index = nullptr;
    if (withIndex) {
        int count = 0;
        // The size is tested first so that the multiplication cannot overflow int; the added 1 is
        // for the closing entry. A total that does not fit is passed on as -1.
        if (in.size() > static_cast<size_t>(0x7fffffff / maxBytesPerCodePoint) ||
            checkedAdd(static_cast<int>(in.size()) * maxBytesPerCodePoint, 1, &count)) {
            count = -1;
        }
        index = static_cast<int *>(checkedAllocCount(count, sizeof(int)));
    }

    std::string bytes;
    bytes.reserve(in.size());
    int k = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        char buf[maxBytesPerCodePoint];
        int n = map->mapUnicode(in[i], buf, sizeof(buf));
        // An unmapped code point still gets one byte, so it keeps a place and an index entry. The
        // table lookup later turns 1F into U+02DC.
        if (n == 0) {
            buf[0] = 0x1f;
            n = 1;
        }
        bytes.append(buf, static_cast<size_t>(n));
        if (withIndex) {
            for (int j = 0; j < n; ++j) {
                index[k++] = inIndex[i];
            }
        }
    }

    // Unmarked bytes turn into one code point each, which keeps the result aligned with the index
    // entries gathered per byte.
    std::vector<Unicode> ucs4 = TextStringToUCS4(bytes);
    int outCount = ucs4.size() > 0x7fffffffu ? -1 : static_cast<int>(ucs4.size());
    auto *result = static_cast<Unicode *>(checkedAllocCount(outCount, sizeof(Unicode)));
    std::memcpy(result, ucs4.data(), ucs4.size() * sizeof(Unicode));
    *out = result;
    *outLength = static_cast<int>(ucs4.size());
    if (withIndex) {
        // k now equals the number of bytes, so this entry sits just past the last character and
        // gives it an end position.
        index[k] = inIndex[in.size()];
        *outIndex = index;
    }
}
