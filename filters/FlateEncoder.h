#ifndef CORVANE_FILTERS_FLATEENCODER_H
#define CORVANE_FILTERS_FLATEENCODER_H

#include <memory>

#include "filters/Encoders.h"

// zlib's stream state, kept out of the header so that users of the library need no zlib headers.
struct z_stream_s;

// Compresses its source into the zlib format (RFC 1950) at zlib's default level, in 16 KB blocks.
class FlateEncoder : public EncoderStream
{
public:
    explicit FlateEncoder(Stream *strA);
    ~FlateEncoder() override;

    [[nodiscard]] bool rewind() override;
    int getChar() override { return (outBufPtr >= outBufEnd && !fillBuf()) ? EOF : *outBufPtr++; }
    int lookChar() override { return (outBufPtr >= outBufEnd && !fillBuf()) ? EOF : *outBufPtr; }
    bool isBinary(bool /*last*/ = true) const override { return true; }

private:
    static constexpr int bufSize = 16384;

    bool startDeflate(const char *where);
    bool fillBuf();

    unsigned char inBuf[bufSize];
    unsigned char outBuf[bufSize];
    unsigned char *outBufPtr = outBuf;
    unsigned char *outBufEnd = outBuf;
    bool inBufEof = false;
    bool outBufEof = false;
    bool deflateStarted = false;
    std::unique_ptr<z_stream_s> zstream;
};

#endif
