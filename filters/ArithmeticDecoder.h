#ifndef CORVANE_FILTERS_JBIG2ARITHMETICDECODER_H
#define CORVANE_FILTERS_JBIG2ARITHMETICDECODER_H

#include <cstdlib>
#include <memory>

#include "filters/JBIG2ByteReader.h"

// One table of adaptive contexts: per context a byte holding the probability state (bits 7-1) and the more
// probable symbol (bit 0). A zeroed table is state 0 with symbol 0 everywhere.
class ArithmeticDecoderStats
{
public:
    // A count with its top bit set, or one that cannot be had, leaves the table without storage (reported on
    // standard error).
    explicit ArithmeticDecoderStats(unsigned int contextSizeA);
    ~ArithmeticDecoderStats();
    ArithmeticDecoderStats(const ArithmeticDecoderStats &) = delete;
    ArithmeticDecoderStats &operator=(const ArithmeticDecoderStats &) = delete;

    // A new table of the same count with the same contexts.
    std::unique_ptr<ArithmeticDecoderStats> copy() const;
    void reset();
    // The other table's contexts; both have the same count.
    void copyFrom(const ArithmeticDecoderStats &other);
    unsigned int getContextSize() const { return cxTab ? contextSize : 0; }
    bool isValid() const { return cxTab != nullptr; }
    unsigned char *data() { return cxTab.get(); }

private:
    struct FreeDeleter
    {
        void operator()(unsigned char *p) const { std::free(p); }
    };
    std::unique_ptr<unsigned char, FreeDeleter> cxTab;
    unsigned int contextSize;
};

// The adaptive binary arithmetic decoder of JBIG2 (the MQ coder), with the interval and code registers scaled so
// that the standard's 16-bit interval sits in the upper half of 32 bits. At the end of the data it reads 0xFF
// bytes and raises a flag; a marker (0xFF followed by a byte above 0x8F) stops its input.
class ArithmeticDecoder
{
public:
    ArithmeticDecoder() = default;

    void setInput(JBIG2ByteReader *inputA) { input = inputA; }
    // Starts decoding at the input's current byte.
    void initDecoder();
    int decodeBit(unsigned int context, ArithmeticDecoderStats *stats)
    {
        unsigned char *cx = stats->data() + context;
        const unsigned int state = *cx >> 1;
        const int mps = *cx & 1;
        const unsigned int qe = qeTable[state];
        int bit;
        a -= qe;
        if (c < a) {
            if (a & 0x80000000) {
                return mps;
            }
            // The interval became smaller than the LPS's: the symbols exchange meaning.
            if (a < qe) {
                bit = 1 - mps;
                *cx = static_cast<unsigned char>((nlpsTable[state] << 1) | (mps ^ switchTable[state]));
            } else {
                bit = mps;
                *cx = static_cast<unsigned char>((nmpsTable[state] << 1) | mps);
            }
        } else {
            c -= a;
            if (a < qe) {
                bit = mps;
                *cx = static_cast<unsigned char>((nmpsTable[state] << 1) | mps);
            } else {
                bit = 1 - mps;
                *cx = static_cast<unsigned char>((nlpsTable[state] << 1) | (mps ^ switchTable[state]));
            }
            a = qe;
        }
        do {
            if (ct == 0) {
                readNextByte();
            }
            a <<= 1;
            c <<= 1;
            --ct;
        } while (!(a & 0x80000000));
        return bit;
    }
    // The integer decoding procedure with one of the IAx tables: false for the out-of-band value.
    bool decodeInt(int *x, ArithmeticDecoderStats *stats);
    // The symbol-ID decoding procedure: codeLen bits in a table of 2^(codeLen + 1) contexts.
    unsigned int decodeIAID(unsigned int codeLen, ArithmeticDecoderStats *stats);

    void resetByteCounter()
    {
        byteCounter = 0;
        markerBytes = 0;
    }
    unsigned int getByteCounter() const { return byteCounter; }
    // The bytes of 1 bits decoded past a marker since resetByteCounter: data the stream does not hold.
    unsigned int getMarkerByteCount() const { return markerBytes; }
    // Whether a read found the end of the data since the last initDecoder.
    bool reachedEndOfData() const { return endOfData; }

private:
    static const unsigned int qeTable[47];
    static const unsigned char nmpsTable[47];
    static const unsigned char nlpsTable[47];
    static const unsigned char switchTable[47];

    unsigned int readByte()
    {
        const int x = input ? input->getByte() : EOF;
        ++byteCounter;
        if (x == EOF) {
            endOfData = true;
            return 0xff;
        }
        return static_cast<unsigned int>(x);
    }
    void readNextByte();
    int decodeIntBit(ArithmeticDecoderStats *stats);

    unsigned int buf0 = 0; // B, the current code byte
    unsigned int buf1 = 0; // B1, read ahead
    unsigned int c = 0;
    unsigned int a = 0;
    int ct = 0;
    unsigned int prev = 0;
    JBIG2ByteReader *input = nullptr;
    unsigned int byteCounter = 0;
    unsigned int markerBytes = 0;
    bool endOfData = false;
};

#endif
