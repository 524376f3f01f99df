#ifndef CORVANE_FILTERS_JBIG2HUFFMANREADER_H
#define CORVANE_FILTERS_JBIG2HUFFMANREADER_H

#include "filters/JBIG2ByteReader.h"

// One line of a Huffman table: the values from `val` up, coded by a prefix of prefixLen bits followed by
// rangeLen bits of offset. Three range lengths mark special lines.
struct JBIG2HuffmanLine
{
    int val;
    unsigned int prefixLen;
    unsigned int rangeLen;
    unsigned int prefix;
};

// The lower-range line: values below `val`, less a 32-bit offset.
inline constexpr unsigned int jbig2HuffmanLOW = 0xfffffffd;
// The out-of-band value.
inline constexpr unsigned int jbig2HuffmanOOB = 0xfffffffe;
// The end of a table.
inline constexpr unsigned int jbig2HuffmanEOT = 0xffffffff;

// The standard tables B.1 to B.15, ordered by prefix length with their codes assigned, each closed by an end
// line.
extern const JBIG2HuffmanLine *const huffTableA;
extern const JBIG2HuffmanLine *const huffTableB;
extern const JBIG2HuffmanLine *const huffTableC;
extern const JBIG2HuffmanLine *const huffTableD;
extern const JBIG2HuffmanLine *const huffTableE;
extern const JBIG2HuffmanLine *const huffTableF;
extern const JBIG2HuffmanLine *const huffTableG;
extern const JBIG2HuffmanLine *const huffTableH;
extern const JBIG2HuffmanLine *const huffTableI;
extern const JBIG2HuffmanLine *const huffTableJ;
extern const JBIG2HuffmanLine *const huffTableK;
extern const JBIG2HuffmanLine *const huffTableL;
extern const JBIG2HuffmanLine *const huffTableM;
extern const JBIG2HuffmanLine *const huffTableN;
extern const JBIG2HuffmanLine *const huffTableO;

// Reads Huffman-coded values and plain bit fields, most significant bit first. At the end of the data it reads
// 1 bits.
class JBIG2HuffmanReader
{
public:
    JBIG2HuffmanReader() = default;

    void setInput(JBIG2ByteReader *inputA) { input = inputA; }
    // Drops the buffered bits: the next read starts at a byte boundary.
    void reset() { bufLen = 0; }
    // False for the out-of-band value and for bits that match no line.
    bool decodeValue(int *x, const JBIG2HuffmanLine *table);
    // n bits, 1 <= n <= 32; *endOfData (where given) is set when a byte could not be read.
    unsigned int readBits(unsigned int n, bool *endOfData = nullptr);
    unsigned int readBit();
    // Orders the lines of a table by prefix length (keeping their order among equal lengths), drops those of
    // length 0 and assigns the canonical codes. The table holds `count` lines followed by its end line.
    static bool buildCodeTable(JBIG2HuffmanLine *table, unsigned int count);

    // Also forgets that the data ended: the segment loop calls it before each segment.
    void resetByteCounter()
    {
        byteCounter = 0;
        endOfData = false;
    }
    unsigned int getByteCounter() const { return byteCounter; }
    // Whether a read since resetByteCounter found the end of the data.
    bool reachedEndOfData() const { return endOfData; }

private:
    unsigned int readByte(bool *eod)
    {
        const int x = input ? input->getByte() : EOF;
        ++byteCounter;
        if (x == EOF) {
            endOfData = true;
            if (eod) {
                *eod = true;
            }
            return 0xff;
        }
        return static_cast<unsigned int>(x);
    }

    JBIG2ByteReader *input = nullptr;
    unsigned int buf = 0;
    unsigned int bufLen = 0;
    unsigned int byteCounter = 0;
    bool endOfData = false;
};

#endif
