#include "filters/FlateEncoder.h"

#include <cstring>

#include <zlib.h>

#include "base/Error.h"

FlateEncoder::FlateEncoder(Stream *strA) : EncoderStream(strA), zstream(std::make_unique<z_stream>())
{
    startDeflate("Internal: deflateInit() failed in FlateEncoder::FlateEncoder()");
}

FlateEncoder::~FlateEncoder()
{
    if (deflateStarted) {
        deflateEnd(zstream.get());
    }
}

bool FlateEncoder::startDeflate(const char *failure)
{
    std::memset(zstream.get(), 0, sizeof(z_stream));
    zstream->zalloc = Z_NULL;
    zstream->zfree = Z_NULL;
    zstream->opaque = Z_NULL;
    deflateStarted = deflateInit(zstream.get(), Z_DEFAULT_COMPRESSION) == Z_OK;
    if (!deflateStarted) {
        error(errInternal, -1, failure);
        inBufEof = outBufEof = true;
        return false;
    }
    zstream->next_out = outBuf;
    zstream->avail_out = bufSize;
    return true;
}

bool FlateEncoder::rewind()
{
    const bool sourceOk = str->rewind();
    inBufEof = outBufEof = false;
    outBufPtr = outBufEnd = outBuf;
    if (deflateStarted) {
        deflateEnd(zstream.get());
        deflateStarted = false;
    }
    if (!startDeflate("Internal: deflateInit() failed in FlateEncoder::rewind()")) {
        return false;
    }
    return sourceOk;
}

bool FlateEncoder::fillBuf()
{
    if (outBufEof) {
        return false;
    }
    // Bytes not delivered yet move to the front; the free space behind them takes the next output.
    const size_t kept = static_cast<size_t>(outBufEnd - outBufPtr);
    if (kept > 0) {
        std::memmove(outBuf, outBufPtr, kept);
    }
    outBufPtr = outBuf;
    outBufEnd = outBuf + kept;
    zstream->next_out = outBufEnd;
    zstream->avail_out = static_cast<uInt>(bufSize - kept);

    for (;;) {
        // New input only once deflate has taken all of the last block: it may still hold some when the previous
        // call filled the whole output space.
        if (zstream->avail_in == 0 && !inBufEof) {
            const int n = str->fetchChars(bufSize, inBuf);
            if (n <= 0) {
                inBufEof = true;
            } else {
                zstream->next_in = inBuf;
                zstream->avail_in = static_cast<uInt>(n);
            }
        }
        const uInt freeBefore = zstream->avail_out;
        const int rc = deflate(zstream.get(), inBufEof ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR || zstream->avail_out > freeBefore) {
            error(errInternal, -1, "Internal: deflate() failed in FlateEncoder::fillBuf()");
            inBufEof = outBufEof = true;
            return false;
        }
        if (zstream->avail_out < freeBefore || inBufEof) {
            break;
        }
    }
    // Finishing with space to spare means deflate has written its trailer.
    if (inBufEof && zstream->avail_out > 0) {
        outBufEof = true;
    }
    outBufEnd = zstream->next_out;
    return outBufPtr < outBufEnd;
}
