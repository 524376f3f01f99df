#ifndef CORVANE_FILTERS_BROTLISTREAM_H
#define CORVANE_FILTERS_BROTLISTREAM_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "objects/Stream.h"

struct BrotliDecoderStateStruct;

// Brotli decoding (RFC 7932) on the Brotli decoder library.
class BrotliStream : public OwnedFilterStream
{
public:
    explicit BrotliStream(std::unique_ptr<Stream> strA);
    ~BrotliStream() override;

    StreamKind getKind() const override { return strBrotli; }
    [[nodiscard]] bool rewind() override;
    int getChar() override;
    int lookChar() override;
    bool hasGetChars() override { return true; }
    int getChars(int nChars, unsigned char *buffer) override;
    std::optional<std::string> getPSFilter(int psLevel, const char *indent) override;
    bool isBinary(bool last = true) const override;

private:
    static constexpr int inputBlockSize = 4096;

    bool refillBuffer();
    bool decodeMore();
    void resetDecoder();

    BrotliDecoderStateStruct *decoder;
    std::vector<unsigned char> buffer;
    size_t readPos;
    // Compressed input not yet handed to the decoder; decoding pauses once enough output is buffered, and the
    // rest of the block waits here for the next refill.
    unsigned char input[inputBlockSize];
    size_t inputPos;
    size_t inputLen;
    int lastResult;
    bool finished;
    bool failed;
};

#endif
