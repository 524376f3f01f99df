/*
 * Decodes adaptive binary decisions, and the integers and symbol IDs built from them. After
 * setInput(), initDecoder() loads the code register c, the interval a and the shift count ct.
 * decodeBit() then looks up the state of a context byte in the four tables and calls
 * readNextByte() when ct is 0. decodeInt() and decodeIAID() use prev, the bits read so far, as the
 * context number.
 */
#include "filters/ArithmeticDecoder.h"

#include <cstdio>
#include <cstring>

// The probability states of the MQ coder: Qe (shifted into the upper half like the interval register), the next
// state after a more and after a less probable symbol, and whether a less probable symbol swaps their sense.
const unsigned int ArithmeticDecoder::qeTable[47] = {
    0x56010000, 0x34010000, 0x18010000, 0x0AC10000, 0x05210000, 0x02210000, 0x56010000, 0x54010000,
    0x48010000, 0x38010000, 0x30010000, 0x24010000, 0x1C010000, 0x16010000, 0x56010000, 0x54010000,
    0x51010000, 0x48010000, 0x38010000, 0x34010000, 0x30010000, 0x28010000, 0x24010000, 0x22010000,
    0x1C010000, 0x18010000, 0x16010000, 0x14010000, 0x12010000, 0x11010000, 0x0AC10000, 0x09C10000,
    0x08A10000, 0x05210000, 0x04410000, 0x02A10000, 0x02210000, 0x01410000, 0x01110000, 0x00850000,
    0x00490000, 0x00250000, 0x00150000, 0x00090000, 0x00050000, 0x00010000, 0x56010000};

const unsigned char ArithmeticDecoder::nmpsTable[47] = {1,  2,  3,  4,  5,  38, 7,  8,  9,  10, 11, 12, 13, 29, 15, 16,
                                                        17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                                                        33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 45, 46};

const unsigned char ArithmeticDecoder::nlpsTable[47] = {1,  6,  9,  12, 29, 33, 6,  14, 14, 14, 17, 18, 20, 21, 14, 14,
                                                        15, 16, 17, 18, 19, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                                        30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 46};

const unsigned char ArithmeticDecoder::switchTable[47] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

ArithmeticDecoderStats::ArithmeticDecoderStats(unsigned int contextSizeA) : contextSize(contextSizeA)
{
    if (contextSize & 0x80000000u) {
        std::fputs("Bogus memory allocation size\n", stderr);
        return;
    }
    if (contextSize == 0) {
        return;
    }
    cxTab.reset(static_cast<unsigned char *>(std::calloc(contextSize, 1)));
    if (!cxTab) {
        std::fputs("Out of memory\n", stderr);
    }
}

ArithmeticDecoderStats::~ArithmeticDecoderStats() = default;

std::unique_ptr<ArithmeticDecoderStats> ArithmeticDecoderStats::copy() const
{
    // getContextSize() is 0 for a table without storage, so its copy has none either and nothing
    // is copied from null.
    auto stats = std::make_unique<ArithmeticDecoderStats>(getContextSize());
    if (stats->cxTab) {
        std::memcpy(stats->cxTab.get(), cxTab.get(), contextSize);
    }
    return stats;
}

void ArithmeticDecoderStats::reset()
{
    if (cxTab) {
        std::memset(cxTab.get(), 0, contextSize);
    }
}

void ArithmeticDecoderStats::copyFrom(const ArithmeticDecoderStats &other)
{
    if (cxTab && other.cxTab && other.contextSize == contextSize) {
        std::memcpy(cxTab.get(), other.cxTab.get(), contextSize);
    }
}

void ArithmeticDecoder::initDecoder()
{
    endOfData = false;
    buf0 = readByte();
    buf1 = readByte();
    // c holds the code bits inverted, so a byte of 0xff adds 0. The marker branch of
    // readNextByte() can therefore leave c alone and still supply 1 bits.
    c = (buf0 ^ 0xff) << 16;
    readNextByte();
    c <<= 7;
    // ct is now 1 or 0; decodeBit() refills at 0 before it shifts.
    ct -= 7;
    a = 0x80000000;
}

void ArithmeticDecoder::readNextByte()
{
    if (buf0 == 0xff) {
        if (buf1 > 0x8f) {
            // A marker ends the coded data: from here on the decoder shifts in 1 bits without reading.
            ct = 8;
            // The count stops at its maximum, since wrapping to 0 would hide the bytes counted so
            // far.
            if (markerBytes < 0xffffffff) {
                ++markerBytes;
            }
        } else {
            buf0 = buf1;
            buf1 = readByte();
            // After 0xff a byte brings only seven new bits, hence the shift by 9 and ct of 7.
            c = c + 0xfe00 - (buf0 << 9);
            ct = 7;
        }
    } else {
        buf0 = buf1;
        buf1 = readByte();
        c = c + 0xff00 - (buf0 << 8);
        ct = 8;
    }
}

int ArithmeticDecoder::decodeIntBit(ArithmeticDecoderStats *stats)
{
    const int bit = decodeBit(prev, stats);
    if (prev < 0x100) {
        prev = (prev << 1) | static_cast<unsigned int>(bit);
    } else {
        // Bit 8 stays set while the lower eight bits slide, so prev stays below 0x200 and the
        // table needs 512 contexts. From 0x125, a 1 bit gives 0x24b, masked to 0x04b, then 0x14b.
        prev = (((prev << 1) | static_cast<unsigned int>(bit)) & 0x1ff) | 0x100;
    }
    return bit;
}

bool ArithmeticDecoder::decodeInt(int *x, ArithmeticDecoderStats *stats)
{
    prev = 1;
    const int s = decodeIntBit(stats);
    int bits;
    unsigned int offset;
    // The 1 bits before the first 0, at most five, choose the width, and each offset starts where
    // the narrower range ends. Bits 1, 0 and then 0110 give 4 + 6 = 10.
    if (!decodeIntBit(stats)) {
        bits = 2;
        offset = 0;
    } else if (!decodeIntBit(stats)) {
        bits = 4;
        offset = 4;
    } else if (!decodeIntBit(stats)) {
        bits = 6;
        offset = 20;
    } else if (!decodeIntBit(stats)) {
        bits = 8;
        offset = 84;
    } else if (!decodeIntBit(stats)) {
        bits = 12;
        offset = 340;
    } else {
        bits = 32;
        offset = 4436;
    }
    unsigned int v = 0;
    for (int i = 0; i < bits; ++i) {
        v = (v << 1) | static_cast<unsigned int>(decodeIntBit(stats));
    }
    // The value wraps in 32 bits as the data make it; the negation is done unsigned for the same reason.
    v += offset;
    // Minus zero is the out-of-band code; *x is left untouched.
    if (s && v == 0) {
        return false;
    }
    *x = static_cast<int>(s ? 0u - v : v);
    return true;
}

unsigned int ArithmeticDecoder::decodeIAID(unsigned int codeLen, ArithmeticDecoderStats *stats)
{
    prev = 1;
    for (unsigned int i = 0; i < codeLen; ++i) {
        const int bit = decodeBit(prev, stats);
        prev = (prev << 1) | static_cast<unsigned int>(bit);
    }
    // Removes the leading 1 that kept prefixes of different lengths in separate contexts: bits 101
    // end as 13, and 13 - 8 = 5. codeLen must be below 32.
    return prev - (1u << codeLen);
}
