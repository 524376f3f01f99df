#ifndef CORVANE_FILTERS_JBIG2BYTEREADER_H
#define CORVANE_FILTERS_JBIG2BYTEREADER_H

#include <algorithm>
#include <cstdio>

#include "base/gtypes.h"
#include "objects/Stream.h"

// The bytes of JBIG2 segments, read in turn by the segment loop and the three entropy decoders from one
// position of the current stream. The data of a segment whose length is known are fetched in bulk; beyond them
// (an unknown length, or a decoder that reads on past its segment) bytes come from the stream one at a time, so
// that nothing after the current position is taken from the stream before it is asked for.
class JBIG2ByteReader
{
public:
    JBIG2ByteReader() = default;
    JBIG2ByteReader(const JBIG2ByteReader &) = delete;
    JBIG2ByteReader &operator=(const JBIG2ByteReader &) = delete;

    // Reads from str (or nothing when null) at its current position.
    void setStream(Stream *strA)
    {
        str = strA;
        pos = end = 0;
        window = 0;
    }
    // The next `length` bytes are the data of one segment and may be fetched ahead.
    void startData(unsigned int length) { window = length; }
    // Ends the data window; the segment loop has skipped what the readers left.
    void endData()
    {
        pos = end = 0;
        window = 0;
    }

    // The next byte, or EOF.
    int getByte()
    {
        if (pos < end) {
            return buf[pos++];
        }
        return refill();
    }
    // Skips up to n bytes; returns how many were skipped.
    unsigned int discard(unsigned int n)
    {
        const unsigned int buffered = std::min(n, end - pos);
        pos += buffered;
        unsigned int skipped = buffered;
        if (skipped < n && str) {
            const unsigned int rest = str->discardChars(n - skipped);
            window -= std::min(window, rest);
            skipped += rest;
        }
        return skipped;
    }
    // The position of the next byte in the current stream.
    Goffset getPos() const { return str ? str->getPos() - (end - pos) : -1; }

private:
    int refill()
    {
        if (!str) {
            return EOF;
        }
        if (window == 0) {
            return str->getChar();
        }
        const int n = str->fetchChars(static_cast<int>(std::min<unsigned int>(window, sizeof(buf))), buf);
        if (n <= 0) {
            window = 0;
            return EOF;
        }
        window -= static_cast<unsigned int>(n);
        pos = 1;
        end = static_cast<unsigned int>(n);
        return buf[0];
    }

    Stream *str = nullptr;
    unsigned char buf[4096];
    unsigned int pos = 0;
    unsigned int end = 0;
    unsigned int window = 0; // bytes of the current data not fetched yet
};

#endif
