/*
 * Decodes zlib-wrapped deflate data on demand into a window that serves as output buffer and as
 * history for back-references. start() checks the header; a reader that has caught up with the
 * output (next == end) then goes through fill() to inflateMore(), which opens a block if none is
 * open and decodes part of it by copying stored bytes or by Huffman tables. Input passes from the
 * source through the input buffer into bitBuf, whose lowest bit is the next one. endOfBlock and
 * endOfData together mean that nothing more will come; errors set both and keep the output decoded
 * so far.
 */
#include "filters/Inflater.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "base/Error.h"
#include "objects/BufferPool.h"

namespace {

// Extra bits and base length of the literal/length codes 257 to 287; 286 and 287 are not valid deflate codes
// but are decoded as length 258 rather than rejected.
const uint16_t lengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                  3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 0, 0};
// Indexed by code - 257. Code 266 is index 9: base 13 with one extra bit, so it means length 13 or
// 14.
const uint16_t lengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23,  27, 31,
                                 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 258, 258};
const uint16_t distExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Distance code 10 has base 33 and four extra bits, so it covers distances 33 to 48.
const uint16_t distBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                               193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
// The order in which a dynamic block sends the lengths of its code-length codes; those it leaves
// off the end stay zero.
const int codeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Primary table sizes: large enough that most symbols resolve in one lookup, small enough that filling the
// tables of a dynamic block costs little next to decoding it.
constexpr unsigned literalRootBits = 10;
constexpr unsigned distanceRootBits = 8;
// Code-length codes have lengths of three bits, at most 7, so their table never needs a subtable.
constexpr unsigned codeLengthRootBits = 7;

enum class TableKind
{
    codeLengths,
    literals,
    distances
};

// Packs an entry: code length in bits 0 to 7, kind in 8 to 11, number of extra bits in 12 to 15,
// value from 16 up. A subtable entry uses the same fields for the number of its index bits and its
// offset in entries. A whole entry of 0 means that no code matches.
uint32_t makeEntry(unsigned len, uint32_t kind, unsigned extra, unsigned value)
{
    return len | (kind << 8) | (extra << 12) | (value << 16);
}

uint32_t leafFor(TableKind kind, unsigned len, int value)
{
    switch (kind) {
    case TableKind::codeLengths:
        return makeEntry(len, HuffmanTable::kindLiteral, 0, value);
    case TableKind::literals:
        if (value < 256) {
            return makeEntry(len, HuffmanTable::kindLiteral, 0, value);
        }
        if (value == 256) {
            return makeEntry(len, HuffmanTable::kindEnd, 0, 0);
        }
        return makeEntry(len, HuffmanTable::kindLength, lengthExtra[value - 257], lengthBase[value - 257]);
    case TableKind::distances:
        return makeEntry(len, HuffmanTable::kindLength, distExtra[value], distBase[value]);
    }
    return 0;
}

// Huffman codes arrive with their first bit lowest in bitBuf, so a code has to be mirrored before
// it can serve as an index: 110 of length 3 becomes 011.
unsigned reverseBits(unsigned code, unsigned len)
{
    unsigned rev = 0;
    for (unsigned i = 0; i < len; ++i) {
        rev = (rev << 1) | ((code >> i) & 1);
    }
    return rev;
}

// Puts p[0] in the lowest eight bits on either byte order. p needs no alignment, but eight bytes
// must be readable.
inline uint64_t load64le(const unsigned char *p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) {
        v = __builtin_bswap64(v);
    }
    return v;
}

inline unsigned entryKind(uint32_t e)
{
    return (e >> 8) & 0xf;
}

// Builds a two-level lookup table from code lengths, where 0 means an unused value. Codes of up to
// root bits are found directly in the first 1 << root entries; longer ones go through an entry
// that points to a subtable behind them. If no value has a code, the table is a single 0 entry and
// each lookup in it finds nothing.
void buildTable(const int *lengths, int n, TableKind kind, HuffmanTable &table)
{
    unsigned maxLen = 0;
    for (int i = 0; i < n; ++i) {
        maxLen = std::max(maxLen, static_cast<unsigned>(lengths[i]));
    }
    const unsigned rootLimit = kind == TableKind::literals    ? literalRootBits
                               : kind == TableKind::distances ? distanceRootBits
                                                              : codeLengthRootBits;
    const unsigned root = std::min(rootLimit, maxLen);
    table.maxLen = maxLen;
    table.rootBits = root;
    table.entries.assign(size_t(1) << root, 0);

    // Canonical codes in (length, value) order. Later codes overwrite earlier ones where an over-subscribed
    // code makes them collide, exactly as filling one flat table in this order would.
    struct Code
    {
        unsigned rev;
        unsigned len;
        int value;
    };
    Code codes[318];
    int count = 0;
    // Codes count upwards within a length and are doubled on the way to the next. Lengths 2, 1, 3,
    // 3 for values 0 to 3 give value 1 the code 0, value 0 the code 10, and values 2 and 3 the
    // codes 110 and 111.
    unsigned code = 0;
    for (unsigned len = 1; len <= maxLen; ++len) {
        for (int v = 0; v < n; ++v) {
            if (static_cast<unsigned>(lengths[v]) == len) {
                codes[count++] = {reverseBits(code, len), len, v};
                ++code;
            }
        }
        code <<= 1;
    }

    // The longest code behind each root prefix; it decides how large that prefix's subtable must
    // be.
    uint8_t subLen[1u << literalRootBits] = {};
    for (int i = 0; i < count; ++i) {
        const Code &c = codes[i];
        if (c.len <= root) {
            // The bits above a short code belong to whatever follows it, so each combination of
            // them gets the same leaf: with root 10, a 2-bit code fills 256 entries.
            for (unsigned idx = c.rev; idx < (1u << root); idx += 1u << c.len) {
                table.entries[idx] = leafFor(kind, c.len, c.value);
            }
        } else {
            uint8_t &m = subLen[c.rev & ((1u << root) - 1)];
            m = std::max<uint8_t>(m, c.len);
        }
    }
    for (int i = 0; i < count; ++i) {
        const Code &c = codes[i];
        if (c.len <= root) {
            continue;
        }
        const unsigned prefix = c.rev & ((1u << root) - 1);
        // A copy, not a reference, because the resize below may move the entries.
        uint32_t primary = table.entries[prefix];
        if (entryKind(primary) != HuffmanTable::kindSubtable) {
            // Patterns no longer code reaches keep the short code (or no code) that the prefix had.
            const unsigned bits = subLen[prefix] - root;
            const size_t offset = table.entries.size();
            table.entries.resize(offset + (size_t(1) << bits), primary);
            primary = makeEntry(0, HuffmanTable::kindSubtable, bits, static_cast<unsigned>(offset));
            table.entries[prefix] = primary;
        }
        // With root 10 and a longest code of 13 bits behind this prefix, the subtable has 3 index
        // bits and 8 entries, and a 12-bit code fills two of them, 4 apart. The leaf keeps the
        // full length of 12, so that a decoder drops the whole code in one step.
        const unsigned bits = (primary >> 12) & 0xf;
        const size_t offset = primary >> 16;
        for (unsigned idx = c.rev >> root; idx < (1u << bits); idx += 1u << (c.len - root)) {
            table.entries[offset + idx] = leafFor(kind, c.len, c.value);
        }
    }
}

} // namespace

// The tables of fixed-code blocks. They are built on first use and shared by all inflaters; since
// they are never destroyed before the program ends, lit and dist may point into them.
struct FixedTables
{
    HuffmanTable lit;
    HuffmanTable dist;

    FixedTables()
    {
        int lengths[288];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        buildTable(lengths, 288, TableKind::literals, lit);
        // Codes 30 and 31 get no entry and so decode as invalid.
        std::fill(lengths, lengths + 30, 5);
        buildTable(lengths, 30, TableKind::distances, dist);
    }

    static const FixedTables &get()
    {
        static const FixedTables tables;
        return tables;
    }
};

namespace {

// The slack after the window absorbs the 8-byte strides of back-reference copies.
constexpr size_t windowBytes(int bufferSize)
{
    return static_cast<size_t>(bufferSize) + 16;
}

} // namespace

Inflater::Inflater(Source &source) : src(source)
{
    window = BufferPool::take(windowBytes(bufferSize));
    // Only the history is read before it is written: by a back-reference reaching before the first byte.
    memset(window.get(), 0, historySize);
    input = BufferPool::take(inputSize);
    next = end = historySize;
}

Inflater::~Inflater()
{
    BufferPool::give(std::move(window), windowBytes(bufferSize));
    BufferPool::give(std::move(input), inputSize);
}

void Inflater::reset()
{
    // The next pass starts at ring position 0 with the ring as this pass left it: bring the last 32 KB written
    // into ring order in the history area.
    unsigned char *last = window.get() + end - historySize;
    // If end lies 100 bytes past a multiple of 32 KB, the last 32 KB begin at ring position 100,
    // and position 0 is found 100 bytes before their end. Rotating there puts position 0 first.
    // The outer remainder turns a full-length rotation into none when end is itself a multiple.
    std::rotate(last, last + (historySize - end % historySize) % historySize, window.get() + end);
    memmove(window.get(), last, historySize);
    next = end = historySize;
    bitBuf = 0;
    bitCount = 0;
    inPos = inLen = 0;
    inEof = false;
    compressed = false;
    storedLength = 0;
    // With both flags set, fill() delivers nothing until start() has accepted a header.
    endOfBlock = endOfData = true;
    lit = dist = nullptr;
}

// Checks the two header bytes, for instance 0x78 0x9c: the low four bits of the first are 8, and
// 120 * 256 + 156 = 30876 is 31 * 996. A source with fewer than two bytes is reported as empty
// rather than bad. In both cases endOfData stays set, so later reads give no bytes.
Inflater::Start Inflater::start(bool byteAtATime)
{
    reset();
    // Set before the first fillInput, which would otherwise read ahead in the source.
    byteMode = byteAtATime;
    if (!fillInput(2)) {
        return Start::empty;
    }
    const int cmf = input[0];
    const int flg = input[1];
    inPos = 2;
    if ((cmf & 0x0f) != 8) {
        error(errSyntaxError, errorPos(), "Unknown compression method in flate stream");
        return Start::bad;
    }
    if ((cmf * 256 + flg) % 31 != 0) {
        error(errSyntaxError, errorPos(), "Bad FCHECK in flate stream");
        return Start::bad;
    }
    if (flg & 0x20) {
        error(errSyntaxError, errorPos(), "FDICT bit set in flate stream");
        return Start::bad;
    }
    endOfData = false;
    return Start::ok;
}

int Inflater::getChars(int n, unsigned char *buf)
{
    int got = 0;
    while (got < n) {
        if (next == end && !fill()) {
            break;
        }
        const int k = std::min(n - got, end - next);
        memcpy(buf + got, window.get() + next, k);
        next += k;
        got += k;
    }
    return got;
}

void Inflater::getChars(int n, int *buf)
{
    int got = 0;
    while (got < n) {
        if (next == end && !fill()) {
            break;
        }
        const int k = std::min(n - got, end - next);
        const unsigned char *p = window.get() + next;
        for (int i = 0; i < k; ++i) {
            buf[got + i] = p[i];
        }
        next += k;
        got += k;
    }
    // Unlike the byte version, this one returns no count, so the places left over are marked with
    // -1.
    std::fill(buf + got, buf + n, -1);
}

// Loops because a step can succeed without output, as for an empty block. next == end is tested
// first, since the step that sets both end flags may also have produced the last bytes.
bool Inflater::fill()
{
    while (next == end) {
        if (endOfBlock && endOfData) {
            return false;
        }
        inflateMore();
    }
    return true;
}

void Inflater::inflateMore()
{
    if (end >= bufferSize - 4096) {
        slideWindow();
    }
    if (endOfBlock && !beginBlock()) {
        return;
    }
    if (compressed) {
        decodeHuffman();
    } else {
        copyStored();
    }
}

// Makes room at the end of the window while keeping at least the last 32 KB for back-references.
// With end at 100000, the shift is 2 * 32768 = 65536 and end becomes 34464.
void Inflater::slideWindow()
{
    // Whole multiples of 32 KB keep buffer positions congruent to ring positions.
    const int shift = (end - historySize) / historySize * historySize;
    memmove(window.get(), window.get() + shift, end - shift);
    end -= shift;
    next -= shift;
}

bool Inflater::beginBlock()
{
    lit = dist = nullptr;
    const int header = readBits(3);
    bool ok = header >= 0;
    if (ok) {
        // The lowest header bit marks the last block and the two above it give the type: 5 is a
        // last block with dynamic codes. endOfData is thus set before the block is decoded, which
        // is why fill() also asks for endOfBlock.
        if (header & 1) {
            endOfData = true;
        }
        switch (header >> 1) {
        case 0: {
            compressed = false;
            // Stored data start on a byte boundary: with 13 bits waiting, 5 are dropped and the
            // whole byte above them is kept.
            bitBuf >>= bitCount & 7;
            bitCount &= ~7u;
            const int len = readBits(16);
            const int check = readBits(16);
            if (len < 0 || check < 0) {
                ok = false;
                break;
            }
            if (len != (~check & 0xffff)) {
                error(errSyntaxError, errorPos(), "Bad uncompressed block length in flate stream");
            }
            storedLength = len;
            break;
        }
        case 1:
            compressed = true;
            lit = &FixedTables::get().lit;
            dist = &FixedTables::get().dist;
            break;
        case 2:
            compressed = true;
            ok = readDynamicTables();
            break;
        default:
            ok = false;
            break;
        }
    }
    if (!ok) {
        error(errSyntaxError, errorPos(), "Bad block header in flate stream");
        endOfBlock = endOfData = true;
        return false;
    }
    endOfBlock = false;
    return true;
}

bool Inflater::readDynamicTables()
{
    HuffmanTable codeLengthTable;
    bool ok = false;
    do {
        const int numLit = readBits(5);
        const int numDist = readBits(5);
        const int numCodeLen = readBits(4);
        // leafFor indexes the distance arrays by value, and they have 30 elements. The literal
        // count needs no check: its largest value, 31 + 257 = 288, ends at code 287, the last one
        // in the length arrays.
        if (numLit < 0 || numDist < 0 || numCodeLen < 0 || numDist + 1 > 30) {
            break;
        }
        int clLengths[19] = {};
        bool headerOk = true;
        for (int i = 0; i < numCodeLen + 4; ++i) {
            const int v = readBits(3);
            if (v < 0) {
                headerOk = false;
                break;
            }
            clLengths[codeLengthOrder[i]] = v;
        }
        if (!headerOk) {
            break;
        }
        buildTable(clLengths, 19, TableKind::codeLengths, codeLengthTable);

        // Literal and distance lengths form one sequence, so a repeat may run from the first group
        // into the second.
        const int total = numLit + 257 + numDist + 1;
        int prev = 0;
        int i = 0;
        while (i < total) {
            const uint32_t e = decodeSymbol(codeLengthTable);
            if (!e) {
                break;
            }
            const int sym = e >> 16;
            if (sym < 16) {
                codeLengths[i++] = prev = sym;
                continue;
            }
            const int extra = sym == 16 ? 2 : sym == 17 ? 3 : 7;
            const int r = readBits(extra);
            if (r < 0) {
                break;
            }
            // Symbol 16 repeats the previous length 3 to 6 times; 17 and 18 write 3 to 10 and 11
            // to 138 zeros. Symbol 18 with extra bits worth 5 gives 16 zeros.
            const int repeat = (sym == 18 ? 11 : 3) + r;
            if (i + repeat > total) {
                break;
            }
            // A symbol 16 that follows a run of zeros must repeat zero, not the length before the
            // run.
            if (sym != 16) {
                prev = 0;
            }
            std::fill(codeLengths + i, codeLengths + i + repeat, prev);
            i += repeat;
        }
        if (i < total) {
            break;
        }
        buildTable(codeLengths, numLit + 257, TableKind::literals, litTable);
        buildTable(codeLengths + numLit + 257, numDist + 1, TableKind::distances, distTable);
        lit = &litTable;
        dist = &distTable;
        ok = true;
    } while (false);
    if (!ok) {
        error(errSyntaxError, errorPos(), "Bad dynamic code table in flate stream");
    }
    return ok;
}

// Moves the unread bytes to the front and reads until atLeast are there. In byte mode it asks only
// for what is missing, so the source is left just behind the bytes needed. At the end of the
// source it returns false and keeps what it has. Pointers into the input have to be taken anew
// afterwards.
bool Inflater::fillInput(int atLeast)
{
    if (inPos > 0) {
        memmove(input.get(), input.get() + inPos, inLen - inPos);
        inLen -= inPos;
        inPos = 0;
    }
    while (inLen < atLeast && !inEof) {
        const int want = byteMode ? atLeast - inLen : inputSize - inLen;
        const int got = src.readInput(input.get() + inLen, want);
        if (got <= 0) {
            inEof = true;
            break;
        }
        inLen += got;
    }
    return inLen >= atLeast;
}

// The new byte is OR-ed in above the waiting bits, so the bits from bitCount up must be zero and
// at most 56 may be waiting.
bool Inflater::pullByte()
{
    if (inPos == inLen && !fillInput(1)) {
        return false;
    }
    bitBuf |= uint64_t(input[inPos++]) << bitCount;
    bitCount += 8;
    return true;
}

// Takes the lowest n bits: from 10110, three bits give 110, which is 6, and leave 10. For n = 0 it
// returns 0 without reading; -1 means that the input ended first.
int Inflater::readBits(unsigned n)
{
    while (bitCount < n) {
        if (!pullByte()) {
            return -1;
        }
    }
    const int v = static_cast<int>(bitBuf & ((uint64_t(1) << n) - 1));
    bitBuf >>= n;
    bitCount -= n;
    return v;
}

// One code, reading no further ahead than the longest code of the table; 0 when there is none.
uint32_t Inflater::decodeSymbol(const HuffmanTable &table)
{
    // Near the end of the data fewer bits than maxLen may be left, yet they can still hold a
    // shorter code, so a failed pull is no error here. Missing bits look like zeros in the lookup,
    // and the test of len against bitCount below refuses a match that relies on them.
    while (bitCount < table.maxLen && pullByte()) {
    }
    if (bitCount == 0) {
        return 0;
    }
    const uint32_t e = table.lookup(bitBuf);
    const unsigned len = e & 0xff;
    if (len == 0 || len > bitCount) {
        return 0;
    }
    bitBuf >>= len;
    bitCount -= len;
    return e;
}

void Inflater::failData()
{
    error(errSyntaxError, errorPos(), "Unexpected end of file in flate stream");
    endOfBlock = endOfData = true;
}

Goffset Inflater::errorPos() const
{
    // Whole bytes waiting in bitBuf have been read from the source but not used, so they count as
    // buffered too.
    return src.inputPos(inLen - inPos + static_cast<int>(bitCount / 8));
}

// Takes the bytes in the order they were read: first whole bytes left in bitBuf, then the input
// buffer, then the source directly into the window. A block larger than the space left continues
// in the next call through storedLength; coming up short otherwise means that the input has ended.
void Inflater::copyStored()
{
    const int n = std::min(storedLength, bufferSize - end);
    unsigned char *out = window.get() + end;
    int got = 0;
    while (got < n && bitCount >= 8) {
        out[got++] = static_cast<unsigned char>(bitBuf);
        bitBuf >>= 8;
        bitCount -= 8;
    }
    const int buffered = std::min(n - got, inLen - inPos);
    memcpy(out + got, input.get() + inPos, buffered);
    inPos += buffered;
    got += buffered;
    while (got < n && !inEof) {
        const int r = src.readInput(out + got, n - got);
        if (r <= 0) {
            inEof = true;
            break;
        }
        got += r;
    }
    end += got;
    storedLength -= got;
    if (got < n) {
        endOfBlock = endOfData = true;
    } else if (storedLength == 0) {
        endOfBlock = true;
    }
}

void Inflater::decodeHuffman()
{
    unsigned char *out = window.get() + end;
    // A match is at most 258 bytes long, so one that begins below limit ends inside bufferSize.
    // Its 8-byte strides can run 7 bytes further, into the slack behind the window.
    unsigned char *const limit = window.get() + bufferSize - 258;
    // The fast loop loads eight bytes at a time, which byte mode does not allow.
    if (!byteMode) {
        decodeFast(out, limit);
    }
    if (!endOfBlock && out < limit) {
        decodeSlow(out, limit);
    }
    end = static_cast<int>(out - window.get());
}

// The hot loop: with at least 56 buffered bits per refill, a literal/length/distance triple never needs a
// refill in between, and up to three literals are decoded per refill. It stops when fewer than eight input
// bytes are left, so that the exact end-of-data behaviour is the slow path's business.
bool Inflater::decodeFast(unsigned char *&outRef, unsigned char *limit)
{
    const uint32_t *lt = lit->entries.data();
    const uint32_t *dt = dist->entries.data();
    const unsigned lRoot = lit->rootBits;
    const unsigned dRoot = dist->rootBits;
    const uint64_t lMask = (uint64_t(1) << lRoot) - 1;
    const uint64_t dMask = (uint64_t(1) << dRoot) - 1;
    auto lookup = [](const uint32_t *t, uint64_t mask, unsigned root, uint64_t bits) {
        uint32_t e = t[bits & mask];
        if (entryKind(e) == HuffmanTable::kindSubtable) {
            e = t[(e >> 16) + ((bits >> root) & ((1u << ((e >> 12) & 0xf)) - 1))];
        }
        return e;
    };

    unsigned char *out = outRef;
    uint64_t bb = bitBuf;
    unsigned bc = bitCount;
    const unsigned char *in = input.get() + inPos;
    const unsigned char *inEnd = input.get() + inLen;
    bool failed = false;

    while (out < limit) {
        if (inEnd - in < 8) {
            // fillInput works on the members and moves the input, so the local copies are stored
            // first and the pointers reloaded after it.
            bitBuf = bb;
            bitCount = bc;
            inPos = static_cast<int>(in - input.get());
            const bool enough = fillInput(8);
            in = input.get() + inPos;
            inEnd = input.get() + inLen;
            if (!enough) {
                break;
            }
        }
        // Bits above bc may already hold the following input bytes; OR-ing them in again changes nothing.
        bb |= load64le(in) << bc;
        in += (63 - bc) >> 3;
        // Matches the step of in: with 13 bits waiting, (63 - 13) >> 3 = 6 bytes are taken, and 13
        // | 56 = 61 = 13 + 48.
        bc |= 56;

        uint32_t e = lookup(lt, lMask, lRoot, bb);
        unsigned kind = entryKind(e);
        if (kind == HuffmanTable::kindLiteral) {
            unsigned len = e & 0xff;
            bb >>= len;
            bc -= len;
            *out++ = static_cast<unsigned char>(e >> 16);
            e = lookup(lt, lMask, lRoot, bb);
            if (entryKind(e) == HuffmanTable::kindLiteral) {
                len = e & 0xff;
                bb >>= len;
                bc -= len;
                *out++ = static_cast<unsigned char>(e >> 16);
                e = lookup(lt, lMask, lRoot, bb);
                if (entryKind(e) == HuffmanTable::kindLiteral) {
                    len = e & 0xff;
                    bb >>= len;
                    bc -= len;
                    *out++ = static_cast<unsigned char>(e >> 16);
                }
            }
            // An entry looked up above that was no literal is simply dropped: its bits are still
            // in bb, and it is looked up again after the refill.
            continue;
        }
        if (kind == HuffmanTable::kindLength) {
            unsigned len = e & 0xff;
            unsigned extra = (e >> 12) & 0xf;
            bb >>= len;
            const unsigned length = (e >> 16) + static_cast<unsigned>(bb & ((uint64_t(1) << extra) - 1));
            bb >>= extra;
            bc -= len + extra;

            const uint32_t d = lookup(dt, dMask, dRoot, bb);
            if (entryKind(d) != HuffmanTable::kindLength) {
                failed = true;
                break;
            }
            len = d & 0xff;
            extra = (d >> 12) & 0xf;
            bb >>= len;
            const unsigned distance = (d >> 16) + static_cast<unsigned>(bb & ((uint64_t(1) << extra) - 1));
            bb >>= extra;
            bc -= len + extra;

            // The largest distance is 24577 + 8191 = 32768, the size of the history in front of
            // the output, so from stays inside the window.
            const unsigned char *from = out - distance;
            // From distance 8 on, a stride reads only bytes that are already written. The last one
            // may write past stop; out is set back, and later output covers the surplus.
            if (distance >= 8) {
                unsigned char *stop = out + length;
                do {
                    memcpy(out, from, 8);
                    out += 8;
                    from += 8;
                } while (out < stop);
                out = stop;
            } else if (distance == 1) {
                memset(out, *from, length);
                out += length;
            } else {
                // Source and target overlap here, and bytes just written are read again: distance
                // 2 and length 5 after "ab" give "ababa".
                for (unsigned i = 0; i < length; ++i) {
                    out[i] = from[i];
                }
                out += length;
            }
            continue;
        }
        if (kind == HuffmanTable::kindEnd) {
            const unsigned len = e & 0xff;
            bb >>= len;
            bc -= len;
            endOfBlock = true;
            break;
        }
        failed = true;
        break;
    }

    // Clears the input bits loaded above bc, which pullByte would otherwise OR the same bytes'
    // successors into.
    bitBuf = bb & ((uint64_t(1) << bc) - 1);
    bitCount = bc;
    inPos = static_cast<int>(in - input.get());
    outRef = out;
    if (failed) {
        // Called after the members are up to date, as the error position is computed from them.
        failData();
    }
    return !failed;
}

// Symbol by symbol, reading input byte by byte: the exact behaviour at the end of the data.
void Inflater::decodeSlow(unsigned char *&out, unsigned char *limit)
{
    while (out < limit) {
        const uint32_t e = decodeSymbol(*lit);
        const unsigned kind = entryKind(e);
        if (kind == HuffmanTable::kindLiteral) {
            *out++ = static_cast<unsigned char>(e >> 16);
            continue;
        }
        if (kind == HuffmanTable::kindEnd) {
            endOfBlock = true;
            return;
        }
        // Also reached when decodeSymbol returns 0, for an invalid code or for input that ended
        // within one.
        if (kind != HuffmanTable::kindLength) {
            failData();
            return;
        }
        const int lenExtra = readBits((e >> 12) & 0xf);
        if (lenExtra < 0) {
            failData();
            return;
        }
        const unsigned length = (e >> 16) + lenExtra;
        const uint32_t d = decodeSymbol(*dist);
        if (entryKind(d) != HuffmanTable::kindLength) {
            failData();
            return;
        }
        const int distExtraBits = readBits((d >> 12) & 0xf);
        if (distExtraBits < 0) {
            failData();
            return;
        }
        const unsigned distance = (d >> 16) + distExtraBits;
        const unsigned char *from = out - distance;
        // Copied byte by byte in rising order, so that a distance shorter than the length repeats
        // the pattern.
        for (unsigned i = 0; i < length; ++i) {
            out[i] = from[i];
        }
        out += length;
    }
}
