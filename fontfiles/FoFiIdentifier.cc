#include "fontfiles/FoFiIdentifier.h"

#include <cstdio>
#include <cstring>

#include "base/gfile.h"

namespace {

// Identification never needs more than this many bytes at once, so that is all a reader keeps.
constexpr int windowSize = 1024;
// The last position a window may start at: its end still fits an int.
constexpr int maxWindowStart = 0x7fffffff - windowSize;

// Bytes at positions of a font program, served from one window that fillWindow moves over the source.
class Reader
{
public:
    virtual ~Reader() = default;

    // The byte at pos, or -1 when it cannot be read.
    int getByte(int pos) { return fillWindow(pos, 1) ? at(pos) : -1; }
    bool getU16BE(int pos, int *out)
    {
        if (!fillWindow(pos, 2)) {
            return false;
        }
        *out = (at(pos) << 8) | at(pos + 1);
        return true;
    }
    bool getU32BE(int pos, unsigned int *out) { return getUVarBE(pos, 4, out); }
    bool getU32LE(int pos, unsigned int *out)
    {
        if (!fillWindow(pos, 4)) {
            return false;
        }
        *out = (static_cast<unsigned int>(at(pos + 3)) << 24) | (at(pos + 2) << 16) | (at(pos + 1) << 8) | at(pos);
        return true;
    }
    // `size` (1 to 4) big-endian bytes.
    bool getUVarBE(int pos, int size, unsigned int *out)
    {
        if (size < 1 || size > 4 || !fillWindow(pos, size)) {
            return false;
        }
        unsigned int x = 0;
        for (int i = 0; i < size; ++i) {
            x = (x << 8) | at(pos + i);
        }
        *out = x;
        return true;
    }
    // True only when the bytes at pos can be read and equal `text` (without its terminator).
    bool cmp(int pos, const char *text)
    {
        const size_t n = std::strlen(text);
        return n <= windowSize && fillWindow(pos, static_cast<int>(n)) &&
               std::memcmp(window + (pos - windowStart), text, n) == 0;
    }

protected:
    // Makes [pos, pos + n) part of the window; false when those bytes cannot be read.
    virtual bool fillWindow(int pos, int n) = 0;

    bool windowCovers(int pos, int n) const { return pos >= windowStart && pos - windowStart + n <= windowLength; }

    unsigned char window[windowSize];
    int windowStart = 0;
    int windowLength = 0;

private:
    unsigned int at(int pos) const { return window[pos - windowStart]; }
};

// A file read in windows, repositioned by seeking.
class FileReader : public Reader
{
public:
    explicit FileReader(FILE *fileA) : file(fileA) {}
    ~FileReader() override { std::fclose(file); }

private:
    bool fillWindow(int pos, int n) override
    {
        if (pos < 0 || pos > maxWindowStart || n > windowSize) {
            return false;
        }
        if (windowCovers(pos, n)) {
            return true;
        }
        windowStart = pos;
        windowLength = 0;
        if (Gfseek(file, pos, SEEK_SET) != 0) {
            return false;
        }
        windowLength = static_cast<int>(std::fread(window, 1, windowSize, file));
        return windowLength >= n;
    }

    FILE *file;
};

// A forward-only source read byte by byte: the window only ever moves forward.
class StreamReader : public Reader
{
public:
    StreamReader(FontStreamGetChar getCharA, void *dataA) : getChar(getCharA), data(dataA) {}

private:
    bool fillWindow(int pos, int n) override
    {
        if (pos < 0 || n < 0 || pos > maxWindowStart || n > windowSize || pos < windowStart) {
            return false;
        }
        if (pos + n > windowStart + windowSize) {
            if (pos < windowStart + windowLength) {
                const int keep = windowStart + windowLength - pos;
                std::memmove(window, window + (pos - windowStart), static_cast<size_t>(keep));
                windowLength = keep;
                windowStart = pos;
            } else {
                windowStart += windowLength;
                windowLength = 0;
                while (windowStart < pos) {
                    if (getChar(data) < 0) {
                        return false;
                    }
                    ++windowStart;
                }
            }
        }
        while (windowStart + windowLength < pos + n) {
            const int c = getChar(data);
            if (c < 0) {
                return false;
            }
            window[windowLength++] = static_cast<unsigned char>(c);
        }
        return true;
    }

    FontStreamGetChar getChar;
    void *data;
};

bool validOffSize(int offSize)
{
    return offSize >= 1 && offSize <= 4;
}

// Positions are computed in 64 bits and must come back into the int range the readers take.
bool toPosition(long long value, int *pos)
{
    if (value < 0 || value > 0x7fffffff) {
        return false;
    }
    *pos = static_cast<int>(value);
    return true;
}

// Where the INDEX at p ends, or false when it cannot be read.
bool skipIndex(Reader &reader, int p, int *next)
{
    int count = 0;
    if (!reader.getU16BE(p, &count)) {
        return false;
    }
    if (count == 0) {
        return toPosition(p + 2LL, next);
    }
    const int offSize = reader.getByte(p + 2);
    unsigned int last = 0;
    int lastPos = 0;
    if (!validOffSize(offSize) || !toPosition(p + 3LL + static_cast<long long>(count) * offSize, &lastPos) ||
        !reader.getUVarBE(lastPos, offSize, &last) || last > 0x7fffffff) {
        return false;
    }
    return toPosition(p + 2LL + (count + 1LL) * offSize + last, next);
}

// The extent [start, end) of the first entry of the Top DICT INDEX at q.
bool firstIndexEntry(Reader &reader, int q, int *start, int *end)
{
    int count = 0;
    if (!reader.getU16BE(q, &count) || count < 1) {
        return false;
    }
    const int offSize = reader.getByte(q + 2);
    unsigned int o0 = 0, o1 = 0;
    int o1Pos = 0;
    if (!validOffSize(offSize) || !toPosition(q + 3LL + offSize, &o1Pos) || !reader.getUVarBE(q + 3, offSize, &o0) ||
        !reader.getUVarBE(o1Pos, offSize, &o1) || o0 > 0x7fffffff || o1 > 0x7fffffff || o0 > o1) {
        return false;
    }
    const long long data = q + 2LL + (count + 1LL) * offSize;
    return toPosition(data + o0, start) && toPosition(data + o1, end) && *start <= *end;
}

// The bytes a Top DICT operand takes from its first byte b; 0 for an operator, a real number or a reserved byte.
int operandLength(int b)
{
    if (b == 28) {
        return 3;
    }
    if (b == 29) {
        return 5;
    }
    if (b >= 247 && b <= 254) {
        return 2;
    }
    return b >= 32 && b <= 246 ? 1 : 0;
}

// A CID-keyed font has ROS as the first Top DICT operator, after its three operands.
FontFileKind identifyCFF(Reader &reader, int pos)
{
    if (pos > 0x7fffffff - 4 || reader.getByte(pos) != 1 || reader.getByte(pos + 1) != 0) {
        return FontFileKind::Unknown;
    }
    const int hdrSize = reader.getByte(pos + 2);
    int nameIndex = 0, topDictIndex = 0, p = 0, end = 0;
    if (hdrSize < 0 || !validOffSize(reader.getByte(pos + 3)) ||
        !toPosition(static_cast<long long>(pos) + hdrSize, &nameIndex) ||
        !skipIndex(reader, nameIndex, &topDictIndex) || !firstIndexEntry(reader, topDictIndex, &p, &end)) {
        return FontFileKind::Unknown;
    }
    for (int operand = 0; operand < 3; ++operand) {
        const int length = operandLength(reader.getByte(p));
        // p was readable, so it lies far enough below INT_MAX for the sum.
        if (length == 0 || (p += length) >= end) {
            return FontFileKind::CFF8Bit;
        }
    }
    if (p + 1 < end && reader.getByte(p) == 12 && reader.getByte(p + 1) == 30) {
        return FontFileKind::CFFCID;
    }
    return FontFileKind::CFF8Bit;
}

FontFileKind identifyOpenType(Reader &reader)
{
    int numTables = 0;
    if (!reader.getU16BE(4, &numTables)) {
        return FontFileKind::Unknown;
    }
    for (int i = 0; i < numTables; ++i) {
        if (!reader.cmp(12 + 16 * i, "CFF ")) {
            continue;
        }
        unsigned int offset = 0;
        if (!reader.getU32BE(20 + 16 * i, &offset) || offset > 0x7ffffffe) {
            return FontFileKind::Unknown;
        }
        switch (identifyCFF(reader, static_cast<int>(offset))) {
        case FontFileKind::CFF8Bit:
            return FontFileKind::OpenTypeCFF8Bit;
        case FontFileKind::CFFCID:
            return FontFileKind::OpenTypeCFFCID;
        default:
            return FontFileKind::Unknown;
        }
    }
    return FontFileKind::Unknown;
}

FontFileKind identifyFontReader(Reader &reader)
{
    if (reader.cmp(0, "%!PS-AdobeFont-1") || reader.cmp(0, "%!FontType1")) {
        return FontFileKind::Type1PFA;
    }
    unsigned int segmentLength = 0;
    if (reader.getByte(0) == 0x80 && reader.getByte(1) == 0x01 && reader.getU32LE(2, &segmentLength) &&
        ((segmentLength >= 16 && reader.cmp(6, "%!PS-AdobeFont-1")) ||
         (segmentLength >= 11 && reader.cmp(6, "%!FontType1")))) {
        return FontFileKind::Type1PFB;
    }
    unsigned int tag = 0;
    const bool haveTag = reader.getU32BE(0, &tag);
    if (haveTag && (tag == 0x00010000 || tag == 0x74727565)) { // "true"
        return FontFileKind::TrueType;
    }
    if (haveTag && tag == 0x74746366) { // "ttcf"
        return FontFileKind::TrueTypeCollection;
    }
    if (haveTag && tag == 0x4f54544f) { // "OTTO"
        return identifyOpenType(reader);
    }
    const int b0 = reader.getByte(0), b1 = reader.getByte(1);
    if (b0 == 1 && b1 == 0) {
        return identifyCFF(reader, 0);
    }
    // Some producers put one byte before a CFF header.
    if (b1 == 1 && reader.getByte(2) == 0) {
        return identifyCFF(reader, 1);
    }
    return FontFileKind::Unknown;
}

} // namespace

FontFileKind identifyFontFile(const char *path)
{
    FILE *file = openFile(path, "rb");
    if (!file) {
        return FontFileKind::CannotOpen;
    }
    FileReader reader(file);
    return identifyFontReader(reader);
}

FontFileKind identifyFontStream(FontStreamGetChar getChar, void *data)
{
    StreamReader reader(getChar, data);
    return identifyFontReader(reader);
}
