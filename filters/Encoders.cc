/*
 * Filters that encode their source while it is read. In the buffered ones, a reader that has used
 * up the buffer triggers fillBuf, which pulls source bytes, writes one unit of output (a digit
 * pair, a group, a run, a gray byte) and sets eof when the source runs out. The LZW encoder keeps
 * its own input window, code tree and bit accumulator instead, and the fixed-length one merely
 * counts. A second pass needs rewind(), which resets the state carried between units along with
 * the source.
 */
#include "filters/Encoders.h"

#include <algorithm>

//------------------------------------------------------------------------
// EncoderStream
//------------------------------------------------------------------------

EncoderStream::EncoderStream(Stream *strA) : FilterStream(strA) {}

// Deleting str runs this destructor again one level down, until a source is met that is no
// encoder. That source is still asked isEncoder() here, so it must outlive the encoders built on
// it.
EncoderStream::~EncoderStream()
{
    if (str->isEncoder()) {
        delete str;
    }
}

//------------------------------------------------------------------------
// FixedLengthEncoder
//------------------------------------------------------------------------

FixedLengthEncoder::FixedLengthEncoder(Stream *strA, int lengthA) : EncoderStream(strA), length(lengthA) {}

FixedLengthEncoder::~FixedLengthEncoder() = default;

bool FixedLengthEncoder::rewind()
{
    count = 0;
    return str->rewind();
}

// The count rises before the source is asked, so it also counts calls that the source answers with
// EOF. With length 3, the fourth call returns EOF without touching the source.
int FixedLengthEncoder::getChar()
{
    if (length >= 0 && count >= length) {
        return EOF;
    }
    ++count;
    return str->getChar();
}

int FixedLengthEncoder::lookChar()
{
    if (length >= 0 && count >= length) {
        return EOF;
    }
    return str->lookChar();
}

//------------------------------------------------------------------------
// ASCIIHexEncoder
//------------------------------------------------------------------------

namespace {

constexpr char lowerHexDigits[] = "0123456789abcdef";
constexpr int hexLineLength = 64;
constexpr int ascii85LineLength = 65;

} // namespace

ASCIIHexEncoder::ASCIIHexEncoder(Stream *strA) : BufferedEncoder(strA) {}

ASCIIHexEncoder::~ASCIIHexEncoder() = default;

bool ASCIIHexEncoder::rewind()
{
    lineLen = 0;
    return restart();
}

// One source byte per call: 0x3a gives '3' and 'a'. The line break is written before a pair rather
// than after one, so a full line that ends the data is followed directly by '>'.
bool ASCIIHexEncoder::fillBuf()
{
    if (eof) {
        return false;
    }
    bufPtr = bufEnd = buf;
    const int c = str->getChar();
    if (c == EOF) {
        *bufEnd++ = '>';
        eof = true;
        return true;
    }
    if (lineLen >= hexLineLength) {
        *bufEnd++ = '\n';
        lineLen = 0;
    }
    *bufEnd++ = lowerHexDigits[(c >> 4) & 0x0f];
    *bufEnd++ = lowerHexDigits[c & 0x0f];
    lineLen += 2;
    return true;
}

//------------------------------------------------------------------------
// ASCII85Encoder
//------------------------------------------------------------------------

ASCII85Encoder::ASCII85Encoder(Stream *strA) : BufferedEncoder(strA) {}

ASCII85Encoder::~ASCII85Encoder() = default;

bool ASCII85Encoder::rewind()
{
    lineLen = 0;
    return restart();
}

void ASCII85Encoder::put(unsigned char c)
{
    *bufEnd++ = c;
    if (++lineLen == ascii85LineLength) {
        *bufEnd++ = '\n';
        lineLen = 0;
    }
}

bool ASCII85Encoder::fillBuf()
{
    if (eof) {
        return false;
    }
    bufPtr = bufEnd = buf;
    int c[4];
    int n = 0;
    for (; n < 4; ++n) {
        c[n] = str->getChar();
        if (c[n] == EOF) {
            break;
        }
    }
    // The bytes form one big-endian number, padded with zeros if fewer than four came. Bytes 77 97
    // 110 32 make 1298230816, whose base-85 digits 24 73 80 78 61, each plus 33, spell 9jqo^.
    uint32_t t = 0;
    for (int i = 0; i < 4; ++i) {
        t = (t << 8) | static_cast<uint32_t>(i < n ? c[i] : 0);
    }
    unsigned char digits[5];
    for (int i = 4; i >= 0; --i) {
        digits[i] = static_cast<unsigned char>(t % 85 + 33);
        t /= 85;
    }
    if (n == 4) {
        // 'z' stands for a whole group only; a partial group of zero bytes is written out below,
        // so that its length survives.
        if (digits[0] == '!' && digits[1] == '!' && digits[2] == '!' && digits[3] == '!' && digits[4] == '!') {
            put('z');
        } else {
            for (unsigned char d : digits) {
                put(d);
            }
        }
        return true;
    }
    // A partial group gives one character more than it has bytes; it ends the data.
    if (n > 0) {
        for (int i = 0; i <= n; ++i) {
            put(digits[i]);
        }
    }
    // A line break between '~' and '>' would leave readers without the end marker they look for.
    if (lineLen == ascii85LineLength - 1) {
        *bufEnd++ = '\n';
        lineLen = 0;
    }
    *bufEnd++ = '~';
    *bufEnd++ = '>';
    lineLen += 2;
    eof = true;
    return true;
}

//------------------------------------------------------------------------
// RunLengthEncoder
//------------------------------------------------------------------------

namespace {

constexpr int maxRunLength = 128;

} // namespace

RunLengthEncoder::RunLengthEncoder(Stream *strA) : BufferedEncoder(strA) {}

RunLengthEncoder::~RunLengthEncoder() = default;

bool RunLengthEncoder::rewind()
{
    carryStart = carryEnd = 0;
    return restart();
}

int RunLengthEncoder::nextByte()
{
    if (carryStart < carryEnd) {
        return carry[carryStart++];
    }
    return str->getChar();
}

// The first two bytes choose the form: equal ones start a run, different ones a literal. What ends
// either has already left the source, so it waits in carry for the next call. "aaab" gives 254 'a'
// and carries 'b'; "abcc" gives 1 'a' 'b' and carries both 'c'.
bool RunLengthEncoder::fillBuf()
{
    if (eof) {
        return false;
    }
    bufPtr = bufEnd = buf;
    const int c1 = nextByte();
    if (c1 == EOF) {
        eof = true;
        return false;
    }
    const int c2 = nextByte();
    if (c2 == EOF) {
        buf[0] = 0;
        buf[1] = static_cast<unsigned char>(c1);
        bufEnd = buf + 2;
        eof = true;
        return true;
    }
    // Whatever was carried over has now been read.
    carryStart = carryEnd = 0;

    if (c1 == c2) {
        int n = 2;
        while (n < maxRunLength) {
            const int c = str->getChar();
            if (c == EOF) {
                eof = true;
                break;
            }
            if (c != c1) {
                carry[0] = static_cast<unsigned char>(c);
                carryEnd = 1;
                break;
            }
            ++n;
        }
        // Run headers go from 255 for two bytes down to 129 for 128, and literal headers from 0 to
        // 127, so neither form produces 128.
        buf[0] = static_cast<unsigned char>(257 - n);
        buf[1] = static_cast<unsigned char>(c1);
        bufEnd = buf + 2;
        return true;
    }

    unsigned char *data = buf + 1;
    data[0] = static_cast<unsigned char>(c1);
    data[1] = static_cast<unsigned char>(c2);
    int n = 2;
    while (n < maxRunLength) {
        const int c = str->getChar();
        if (c == EOF) {
            eof = true;
            break;
        }
        if (c == data[n - 1]) {
            // Two equal bytes start the next run and leave the literal.
            carry[0] = carry[1] = static_cast<unsigned char>(c);
            carryEnd = 2;
            --n;
            break;
        }
        data[n++] = static_cast<unsigned char>(c);
    }
    buf[0] = static_cast<unsigned char>(n - 1);
    bufEnd = data + n;
    return true;
}

//------------------------------------------------------------------------
// LZWEncoder
//------------------------------------------------------------------------

LZWEncoder::LZWEncoder(Stream *strA) : EncoderStream(strA)
{
    for (int i = 0; i < tableSize; ++i) {
        table[i] = {static_cast<unsigned char>(i & 0xff), nullptr, nullptr};
    }
}

LZWEncoder::~LZWEncoder() = default;

// Longer sequences are reachable only through the children lists, so clearing those of the 256
// single bytes drops them all; fillBuf rewrites an entry before linking it again. 256 and 257 are
// the clear and end codes.
void LZWEncoder::resetTable()
{
    for (int i = 0; i < 256; ++i) {
        table[i].byte = static_cast<unsigned char>(i);
        table[i].next = nullptr;
        table[i].children = nullptr;
    }
    nextSeq = 258;
    codeLen = 9;
}

bool LZWEncoder::rewind()
{
    const bool ok = str->rewind();
    resetTable();
    windowStart = windowLen = 0;
    sourceEnded = false;
    fillWindow();
    outBuf = 256;
    outBufLen = 9;
    needEOD = false;
    return ok;
}

void LZWEncoder::fillWindow()
{
    // At most two pieces: up to the end of the ring, then from its start.
    while (!sourceEnded && windowLen < windowSize) {
        const int at = (windowStart + windowLen) & (windowSize - 1);
        const int room = std::min(windowSize - windowLen, windowSize - at);
        const int got = str->fetchChars(room, window + at);
        if (got > 0) {
            windowLen += got;
        }
        if (got < room) {
            sourceEnded = true;
        }
    }
}

// lookChar calls fillBuf with at most 7 bits waiting, and one call adds at most two 12-bit codes,
// so the 32-bit accumulator holds 31 bits at worst.
void LZWEncoder::putCode(int code, int bits)
{
    outBuf = (outBuf << bits) | static_cast<uint32_t>(code);
    outBufLen += bits;
}

// Emits the code of the longest known sequence at the window's start, then enters that sequence
// plus the following byte as a new one. After a clear, "abab" gives 97, 98 and then 258, the entry
// made for the first "ab".
void LZWEncoder::fillBuf()
{
    if (needEOD) {
        putCode(257, codeLen);
        needEOD = false;
        return;
    }

    // The longest sequence the table knows at the start of the window: one walk down the tree.
    Entry *seq = &table[windowAt(0)];
    int seqLen = 1;
    while (seqLen < windowLen) {
        const unsigned char next = windowAt(seqLen);
        Entry *child = seq->children;
        while (child && child->byte != next) {
            child = child->next;
        }
        if (!child) {
            break;
        }
        seq = child;
        ++seqLen;
    }
    putCode(static_cast<int>(seq - table), codeLen);

    Entry &added = table[nextSeq];
    // Table sequences stay shorter than the window, so a match that takes all of it means the
    // source has ended, and the 0 is not matched against later.
    added.byte = seqLen < windowLen ? windowAt(seqLen) : 0;
    added.children = nullptr;
    added.next = seq->children;
    seq->children = &added;
    ++nextSeq;

    windowStart = (windowStart + seqLen) & (windowSize - 1);
    windowLen -= seqLen;
    fillWindow();

    // The width grows once entry 511, 1023 or 2047 is added, which is the early change the decoder
    // expects. Entry 4095 fills the table: a clear code goes out in 12 bits and numbering restarts
    // with 9-bit codes.
    if (nextSeq == (1 << codeLen)) {
        ++codeLen;
        if (codeLen == 13) {
            putCode(256, 12);
            resetTable();
        }
    }
    if (windowLen == 0) {
        needEOD = true;
    }
}

// One fillBuf is enough, as a code has at least 9 bits. At the end, leftover bits are padded on
// the right: 101 comes out as 10100000.
int LZWEncoder::lookChar()
{
    if (windowLen == 0 && !needEOD && outBufLen == 0) {
        return EOF;
    }
    if (outBufLen < 8 && (windowLen > 0 || needEOD)) {
        fillBuf();
    }
    if (outBufLen >= 8) {
        return static_cast<int>((outBuf >> (outBufLen - 8)) & 0xff);
    }
    return static_cast<int>((outBuf << (8 - outBufLen)) & 0xff);
}

int LZWEncoder::getChar()
{
    const int c = lookChar();
    if (c == EOF) {
        return EOF;
    }
    outBufLen = std::max(outBufLen - 8, 0);
    // Only the bits still waiting are kept, so that the accumulator never overflows.
    outBuf &= (1u << outBufLen) - 1;
    return c;
}

//------------------------------------------------------------------------
// GrayEncoder, CMYKGrayEncoder, RGBGrayEncoder
//------------------------------------------------------------------------

GrayEncoder::GrayEncoder(Stream *strA, int componentsA) : BufferedEncoder(strA), components(componentsA) {}

GrayEncoder::~GrayEncoder() = default;

bool GrayEncoder::rewind()
{
    return restart();
}

bool GrayEncoder::fillBuf()
{
    if (eof) {
        return false;
    }
    int c[4];
    for (int i = 0; i < components; ++i) {
        c[i] = str->getChar();
    }
    // EOF in the last component covers both a source that ended between pixels and a pixel cut
    // short. components must not exceed the four places in c.
    if (c[components - 1] == EOF) {
        eof = true;
        return false;
    }
    // An EOF (-1) among the first components cannot take the result out of the byte range.
    buf[0] = static_cast<unsigned char>(std::clamp(ink(c), 0, 255));
    bufPtr = buf;
    bufEnd = buf + 1;
    return true;
}

CMYKGrayEncoder::CMYKGrayEncoder(Stream *strA) : GrayEncoder(strA, 4) {}

CMYKGrayEncoder::~CMYKGrayEncoder() = default;

// The weights add up to 10. For c 100, m 50, y 20 and k 10 the ink is 10 + 620 / 10 = 72.
int CMYKGrayEncoder::ink(const int *c) const
{
    return std::min(255, c[3] + (3 * c[0] + 6 * c[1] + c[2]) / 10);
}

RGBGrayEncoder::RGBGrayEncoder(Stream *strA) : GrayEncoder(strA, 3) {}

RGBGrayEncoder::~RGBGrayEncoder() = default;

// White gives 255 - 255 = 0; pure red gives 255 - 76 = 179.
int RGBGrayEncoder::ink(const int *c) const
{
    return 255 - std::min(255, (3 * c[0] + 6 * c[1] + c[2]) / 10);
}
