#include "filters/BrotliStream.h"

#include <algorithm>
#include <cstring>

#include <brotli/decode.h>

#include "base/Error.h"

namespace {

constexpr size_t outputWindowSize = 8192;
// The buffer is compacted only after this much has been consumed...
constexpr size_t compactThreshold = 1024;
// ...and topped up only when at most this much is left unread.
constexpr size_t lowWater = 2048;

} // namespace

BrotliStream::BrotliStream(std::unique_ptr<Stream> strA)
    : OwnedFilterStream(std::move(strA)), decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)), readPos(0),
      inputPos(0), inputLen(0), lastResult(BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT), finished(false), failed(false)
{
}

BrotliStream::~BrotliStream()
{
    if (decoder) {
        BrotliDecoderDestroyInstance(decoder);
    }
}

void BrotliStream::resetDecoder()
{
    if (decoder && BrotliDecoderIsUsed(decoder)) {
        BrotliDecoderDestroyInstance(decoder);
        decoder = nullptr;
    }
    if (!decoder) {
        decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    }
    buffer.clear();
    readPos = 0;
    inputPos = 0;
    inputLen = 0;
    lastResult = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
    finished = false;
    failed = false;
}

bool BrotliStream::rewind()
{
    if (!str) {
        return false;
    }
    resetDecoder();
    return str->rewind();
}

// Decodes until more than lowWater unread bytes are buffered, the data end or an error occurs; the buffer thus
// never holds much more than one output window, however far a small input block expands.
bool BrotliStream::decodeMore()
{
    unsigned char window[outputWindowSize];
    while (buffer.size() <= lowWater) {
        if (lastResult == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && inputPos == inputLen) {
            inputLen = static_cast<size_t>(std::max(str->fetchChars(inputBlockSize, input), 0));
            inputPos = 0;
            if (inputLen == 0 && !BrotliDecoderHasMoreOutput(decoder)) {
                // The data end (early or not): what was decoded is all there is.
                finished = true;
                break;
            }
        }
        size_t availIn = inputLen - inputPos;
        const uint8_t *nextIn = input + inputPos;
        size_t availOut = outputWindowSize;
        uint8_t *nextOut = window;
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(decoder, &availIn, &nextIn, &availOut, &nextOut, nullptr);
        inputPos = static_cast<size_t>(nextIn - input);
        lastResult = result;
        if (result == BROTLI_DECODER_RESULT_ERROR) {
            error(errSyntaxError, str->getPos(), "Brotli compression error {0:s}",
                  BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder)));
            failed = true;
            return false;
        }
        buffer.insert(buffer.end(), window, window + (outputWindowSize - availOut));
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            // Bytes after the end of the Brotli data are not used.
            finished = true;
            break;
        }
    }
    return true;
}

bool BrotliStream::refillBuffer()
{
    if (failed || !decoder) {
        return false;
    }
    if (readPos < compactThreshold && buffer.size() > compactThreshold) {
        return true;
    }
    if (readPos != 0) {
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(readPos));
        readPos = 0;
    }
    if (buffer.size() > lowWater || finished) {
        return !buffer.empty();
    }
    if (!decodeMore()) {
        return false;
    }
    return readPos < buffer.size();
}

int BrotliStream::getChar()
{
    if (!refillBuffer()) {
        return EOF;
    }
    return buffer[readPos++];
}

int BrotliStream::lookChar()
{
    if (!refillBuffer()) {
        return EOF;
    }
    return buffer[readPos];
}

int BrotliStream::getChars(int nChars, unsigned char *out)
{
    int n = 0;
    while (n < nChars) {
        if (readPos >= buffer.size() || buffer.size() - readPos <= lowWater) {
            if (!refillBuffer()) {
                break;
            }
        }
        const size_t k = std::min(buffer.size() - readPos, static_cast<size_t>(nChars - n));
        if (k == 0) {
            break;
        }
        std::memcpy(out + n, buffer.data() + readPos, k);
        readPos += k;
        n += static_cast<int>(k);
    }
    return n;
}

std::optional<std::string> BrotliStream::getPSFilter(int /*psLevel*/, const char * /*indent*/)
{
    return {};
}

bool BrotliStream::isBinary(bool /*last*/) const
{
    return str->isBinary(true);
}
