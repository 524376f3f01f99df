#ifndef CORVANE_FILTERS_CCITTFAXSTREAM_H
#define CORVANE_FILTERS_CCITTFAXSTREAM_H

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "objects/Stream.h"

// Decodes bilevel images coded with the Modified Huffman (T.4 one-dimensional), T.4 two-dimensional and T.6
// codes. Delivers packed rows, most significant bit first, each row padded to a whole byte; white is a 1 bit
// unless BlackIs1 is set.
class CCITTFaxStream : public OwnedFilterStream
{
public:
    CCITTFaxStream(std::unique_ptr<Stream> strA, int encodingA, bool endOfLineA, bool byteAlignA, int columnsA,
                   int rowsA, bool endOfBlockA, bool blackA, int damagedRowsBeforeErrorA);
    ~CCITTFaxStream() override;

    StreamKind getKind() const override { return strCCITTFax; }
    [[nodiscard]] bool rewind() override;
    int getChar() override
    {
        if (buf != EOF) {
            const int c = buf;
            buf = EOF;
            return c;
        }
        // Most bytes of a page lie inside long runs: those are served here without a call.
        if (outputBits > 8) {
            outputBits -= 8;
            return ((a0i & 1) ? 0x00 : 0xff) ^ (black ? 0xff : 0x00);
        }
        return nextByte();
    }
    int lookChar() override
    {
        if (buf == EOF) {
            buf = nextByte();
        }
        return buf;
    }
    [[nodiscard]] bool unfilteredRewind() override;
    std::optional<std::string> getPSFilter(int psLevel, const char *indent) override;
    bool isBinary(bool last = true) const override;

private:
    struct FreeDeleter
    {
        void operator()(int *p) const { std::free(p); }
    };

    void resetState();
    int nextByte();
    bool decodeRow();
    void decodeTwoDimRow();
    void decodeOneDimRow();
    void finishRow();
    void skipEndOfBlock();
    void resynchronise();
    int assembleByte();

    int readModeCode();
    int readWhiteCode();
    int readBlackCode();
    int readRunCode(bool blackRun);
    int readRun(bool blackRun);
    int lookBits(int n);
    void eatBits(int n)
    {
        if ((inputBits -= n) < 0) {
            inputBits = 0;
        }
    }

    // Makes room for `needed` entries; false (the line unchanged) when memory cannot be had.
    bool growLine(std::unique_ptr<int, FreeDeleter> *line, int *capacity, int needed);
    int lastElement() const { return codingLine.get()[a0i]; }
    void addPixels(long long a1, int blackPixels);
    void addPixelsNeg(long long a1, int blackPixels);
    // Entries past the copied part of the reference line read as `columns`, so that a row never has to pad
    // the whole line.
    int ref(int i) const { return i < refEnd ? refLine.get()[i] : columns; }
    bool advanceB1(int code);
    void reportBad2D(int code);

    int encoding;
    bool endOfLine;
    bool byteAlign;
    int columns;
    int rows;
    bool endOfBlock;
    bool black;
    // Kept as the file gives it; damaged rows are handled the same whatever its value.
    [[maybe_unused]] int damagedRowsBeforeError;
    bool eof;
    bool nextLine2D;
    int row;
    unsigned int inputBuf;
    int inputBits;
    // The lines start with this many entries and grow with the changing elements a row holds.
    static constexpr int initialLineCapacity = 256;
    std::unique_ptr<int, FreeDeleter> codingLine;
    std::unique_ptr<int, FreeDeleter> refLine;
    int codingCapacity = 0;
    int refCapacity = 0;
    int refEnd;
    int b1i;
    int a0i;
    bool err;
    bool dataEnded = false; // a run code found no bits left
    int outputBits;
    int buf;
};

#endif
