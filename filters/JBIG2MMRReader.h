#ifndef CORVANE_FILTERS_JBIG2MMRREADER_H
#define CORVANE_FILTERS_JBIG2MMRREADER_H

#include "filters/JBIG2ByteReader.h"

// Reads the mode and run codes of MMR-coded (T.6) JBIG2 bitmaps. At the end of the data it reads 0xFF bytes.
class JBIG2MMRReader
{
public:
    JBIG2MMRReader() = default;

    void setInput(JBIG2ByteReader *inputA) { input = inputA; }
    // Empties the bit buffer and starts counting the bitmap's bytes.
    void reset()
    {
        buf = 0;
        bufLen = 0;
        nBytesRead = 0;
    }
    // A mode of FaxTwoDimMode, or -1 (reported) when the bits form none.
    int readModeCode();
    // One white or black code: a terminating run (below 64) or a make-up run; a bad code is reported and reads
    // as a run of 1 after dropping one bit.
    int readWhiteRun() { return readRun(false); }
    int readBlackRun() { return readRun(true); }
    // The next 24 bits, left unread.
    unsigned int read24Bits();
    // Skips to the byte `length` of the bitmap's data; false when the data end first or are already past it.
    bool skipTo(unsigned int length);

    void resetByteCounter() { byteCounter = 0; }
    unsigned int getByteCounter() const { return byteCounter; }

private:
    unsigned int readByte()
    {
        const int x = input ? input->getByte() : EOF;
        ++nBytesRead;
        ++byteCounter;
        return static_cast<unsigned int>(x) & 0xff;
    }
    void appendByte()
    {
        buf = (buf << 8) | readByte();
        bufLen += 8;
    }
    int readRun(bool black);

    JBIG2ByteReader *input = nullptr;
    unsigned int buf = 0;
    unsigned int bufLen = 0;
    unsigned int nBytesRead = 0;
    unsigned int byteCounter = 0;
};

#endif
