#ifndef CORVANE_FILTERS_FLATESTREAM_H
#define CORVANE_FILTERS_FLATESTREAM_H

#include <memory>

#include "filters/Inflater.h"
#include "objects/Stream.h"
#include "objects/StreamPredictor.h"

// The FlateDecode filter: zlib-wrapped deflate data, decoded by the library's own inflater, optionally followed
// by a row predictor.
class FlateStream : public OwnedFilterStream, private Inflater::Source
{
public:
    // A predictor other than 1 whose parameters are rejected is dropped: the raw output is delivered.
    FlateStream(std::unique_ptr<Stream> strA, int predictor, int columns, int colors, int bits);
    ~FlateStream() override;

    StreamKind getKind() const override { return strFlate; }
    [[nodiscard]] bool rewind() override;
    int getChar() override { return pred ? pred->getChar() : inflater.getChar(); }
    int lookChar() override { return pred ? pred->lookChar() : inflater.lookChar(); }
    int getRawChar() override { return inflater.getChar(); }
    void getRawChars(int nChars, int *buffer) override { inflater.getChars(nChars, buffer); }
    bool hasGetChars() override { return true; }
    // A predictor delivers its own rows: only raw inflater output is lent.
    std::span<const unsigned char> bufferedBytes() override
    {
        return pred ? std::span<const unsigned char>() : inflater.buffered();
    }
    void skipBuffered(size_t n) override
    {
        if (!pred) {
            inflater.skip(n);
        }
    }
    int getChars(int nChars, unsigned char *buffer) override;
    // Ends the decoded data until the next rewind, then rewinds the base stream.
    [[nodiscard]] bool unfilteredRewind() override;
    std::optional<std::string> getPSFilter(int psLevel, const char *indent) override;
    bool isBinary(bool last = true) const override;

private:
    int readInput(unsigned char *buf, int n) override;
    Goffset inputPos(int buffered) override;

    std::unique_ptr<RowPredictor> pred;
    Inflater inflater;
    bool byteAtATime = false;
};

#endif
