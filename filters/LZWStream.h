/*
 * Declares an LZW decoder that keeps its bit buffer, code table and current sequence between
 * calls, so a read may stop anywhere and resume. Single-byte reads are inline and touch the source
 * only when the sequence is used up.
 */
#ifndef CORVANE_FILTERS_LZWSTREAM_H
#define CORVANE_FILTERS_LZWSTREAM_H

#include <memory>

#include "objects/Stream.h"
#include "objects/StreamPredictor.h"

// The LZWDecode filter, with both EarlyChange values and an optional row predictor. The code table is a fixed
// array inside the stream, so decoding allocates nothing.
class LZWStream : public OwnedFilterStream
{
public:
    LZWStream(std::unique_ptr<Stream> strA, int predictor, int columns, int colors, int bits, int earlyA);
    ~LZWStream() override;

    StreamKind getKind() const override { return strLZW; }
    [[nodiscard]] bool rewind() override;
    int getChar() override
    {
        if (pred) {
            return pred->getChar();
        }
        return getRawChar();
    }
    int lookChar() override
    {
        if (pred) {
            return pred->lookChar();
        }
        if (seqIndex >= seqLength && !decodeNextCode()) {
            return EOF;
        }
        return seqBuf[seqIndex];
    }
    // Delivers bytes before prediction; going through pred here would lead back into the
    // predictor.
    int getRawChar() override
    {
        if (seqIndex >= seqLength && !decodeNextCode()) {
            return EOF;
        }
        return seqBuf[seqIndex++];
    }
    void getRawChars(int nChars, int *buffer) override;
    bool hasGetChars() override { return true; }
    int getChars(int nChars, unsigned char *buffer) override;
    std::optional<std::string> getPSFilter(int psLevel, const char *indent) override;
    bool isBinary(bool last = true) const override;

private:
    bool decodeNextCode();
    int readCode();
    void clearTable();
    int getUnpredictedChars(int nChars, unsigned char *buffer);

    std::unique_ptr<RowPredictor> pred;
    // Added to nextCode when choosing the code width, so 1 widens codes one entry sooner than 0.
    int early;
    bool eof = false;
    // Only the low inputBits bits are kept, and they are still unread.
    unsigned inputBuf = 0;
    int inputBits = 0;
    struct Entry
    {
        int length;
        int head;
        unsigned char tail;
    };
    Entry table[4097];
    // The next entry to define; 4097 means that the table is full.
    int nextCode = 258;
    int nextBits = 9;
    int prevCode = 0;
    int newChar = 0;
    unsigned char seqBuf[4097];
    int seqLength = 0;
    int seqIndex = 0;
    // The first code after a clear has no predecessor, so it defines no entry.
    bool first = true;
};

#endif
