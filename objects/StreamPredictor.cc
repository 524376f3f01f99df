#include "objects/StreamPredictor.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/Error.h"
#include "base/gmem.h"
#include "objects/Stream.h"

namespace {
// Raw bytes are fetched in pieces of this size, so that a row sized from the file costs no second buffer.
constexpr int rawChunkLimit = 4096;
} // namespace

RowPredictor::RowPredictor(Stream *strA, int predictorA, int widthA, int nCompsA, int nBitsA)
    : str(strA), predictor(predictorA), width(widthA), nComps(nCompsA), nBits(nBitsA), nVals(0), pixBytes(0),
      rowBytes(0), predLine(nullptr, &free), rowIndex(0), ok(false)
{
    if (nComps < 1 || nComps > 32 || width < 1 || nBits < 1 || nBits > 16 || checkedMultiply(width, nComps, &nVals) ||
        nVals >= (INT_MAX - 7) / nBits) {
        return;
    }
    ok = true;
    pixBytes = (nComps * nBits + 7) >> 3;
    rowBytes = ((nVals * nBits + 7) >> 3) + pixBytes;
    rowIndex = rowBytes;
    // The row size comes from the file: when it cannot be had, the stream ends instead of the process.
    predLine.reset(static_cast<unsigned char *>(checkedAllocCount(rowBytes, 1, true)));
    rawChunkSize = std::min(rowBytes - pixBytes, rawChunkLimit);
    if (!predLine) {
        broken = true;
        error(errSyntaxError, -1, "Predictor row of {0:d} bytes could not be allocated", rowBytes);
        return;
    }
    memset(predLine.get(), 0, rowBytes);
    rawChunk = std::make_unique<int[]>(rawChunkSize);
}

RowPredictor::~RowPredictor() = default;

void RowPredictor::reset()
{
    if (predLine) {
        memset(predLine.get(), 0, rowBytes);
    }
    rowIndex = rowBytes;
}

int RowPredictor::getChars(int nChars, unsigned char *buffer)
{
    int n = 0;
    while (n < nChars) {
        if (rowIndex >= rowBytes && !decodeNextRow()) {
            break;
        }
        const int k = std::min(nChars - n, rowBytes - rowIndex);
        memcpy(buffer + n, predLine.get() + rowIndex, k);
        rowIndex += k;
        n += k;
    }
    return n;
}

bool RowPredictor::decodeNextRow()
{
    if (broken || !ok) {
        return false;
    }
    int method = predictor;
    if (predictor >= 10) {
        const int tag = str->getRawChar();
        if (tag == EOF) {
            return false;
        }
        method = 10 + tag;
    }
    memset(upperLeft, 0, pixBytes);
    int i = pixBytes;
    while (i < rowBytes) {
        const int n = std::min(rawChunkSize, rowBytes - i);
        str->getRawChars(n, rawChunk.get());
        const int valid = static_cast<int>(
            std::find_if(rawChunk.get(), rawChunk.get() + n, [](int c) { return c < 0; }) - rawChunk.get());
        if (valid == 0 && i == pixBytes) {
            return false;
        }
        // A short row keeps the previous row's tail.
        decodeRowBytes(method, i, i + valid, rawChunk.get());
        i += valid;
        if (valid < n) {
            break;
        }
    }
    if (predictor == 2) {
        undoTiff();
    }
    rowIndex = pixBytes;
    return true;
}

namespace {

// The Paeth predictor: of left, up and upper-left, the one nearest to left + up - upper-left.
inline int paeth(int left, int up, int upLeft)
{
    const int p = left + up - upLeft;
    const int pa = abs(p - left);
    const int pbDist = abs(p - up);
    const int pc = abs(p - upLeft);
    return (pa <= pbDist && pa <= pc) ? left : (pbDist <= pc ? up : upLeft);
}

// Rows of one byte a pixel (gray and one-bit images) are a single chain from each byte to the next: the left
// neighbour stays in a register instead of making a round trip through the row.
void decodeOneBytePixels(int method, unsigned char *line, int from, int to, const int *raw,
                         unsigned char *upperLeft)
{
    int left = line[from - 1];
    switch (method) {
    case 11: // Sub
        for (int i = from; i < to; ++i) {
            left = (left + raw[i - from]) & 0xff;
            line[i] = static_cast<unsigned char>(left);
        }
        break;
    case 13: // Average
        for (int i = from; i < to; ++i) {
            left = (((left + line[i]) >> 1) + raw[i - from]) & 0xff;
            line[i] = static_cast<unsigned char>(left);
        }
        break;
    default: { // Paeth
        int upLeft = upperLeft[0];
        for (int i = from; i < to; ++i) {
            const int up = line[i];
            left = (paeth(left, up, upLeft) + raw[i - from]) & 0xff;
            upLeft = up;
            line[i] = static_cast<unsigned char>(left);
        }
        upperLeft[0] = static_cast<unsigned char>(upLeft);
        break;
    }
    }
}

} // namespace

void RowPredictor::decodeRowBytes(int method, int from, int to, const int *raw)
{
    unsigned char *line = predLine.get();
    const int pb = pixBytes;
    if (pb == 1 && (method == 11 || method == 13 || method == 14)) {
        decodeOneBytePixels(method, line, from, to, raw, upperLeft);
        return;
    }
    switch (method) {
    case 11: // Sub
        for (int i = from; i < to; ++i) {
            line[i] = static_cast<unsigned char>(line[i - pb] + raw[i - from]);
        }
        break;
    case 12: // Up
        for (int i = from; i < to; ++i) {
            line[i] = static_cast<unsigned char>(line[i] + raw[i - from]);
        }
        break;
    case 13: // Average
        for (int i = from; i < to; ++i) {
            line[i] = static_cast<unsigned char>(((line[i - pb] + line[i]) >> 1) + raw[i - from]);
        }
        break;
    case 14: { // Paeth
        int slot = (from - pb) % pb;
        for (int i = from; i < to; ++i) {
            const int left = line[i - pb];
            const int up = line[i];
            const int upLeft = upperLeft[slot];
            upperLeft[slot] = static_cast<unsigned char>(up);
            if (++slot == pb) {
                slot = 0;
            }
            line[i] = static_cast<unsigned char>(paeth(left, up, upLeft) + raw[i - from]);
        }
        break;
    }
    default: // PNG None, unknown tags and the TIFF predictor's raw bytes
        for (int i = from; i < to; ++i) {
            line[i] = static_cast<unsigned char>(raw[i - from]);
        }
        break;
    }
}

void RowPredictor::undoTiff()
{
    unsigned char *line = predLine.get();
    if (nBits == 1 && nComps == 1) {
        // Horizontal differencing of single bits is a running parity.
        unsigned carry = 0;
        for (int i = pixBytes; i < rowBytes; ++i) {
            unsigned b = line[i] ^ carry;
            b ^= b >> 1;
            b ^= b >> 2;
            b ^= b >> 4;
            line[i] = static_cast<unsigned char>(b);
            carry = (b & 1) << 7;
        }
        return;
    }
    if (nBits == 8) {
        for (int i = pixBytes; i < rowBytes; ++i) {
            line[i] = static_cast<unsigned char>(line[i] + line[i - nComps]);
        }
        return;
    }
    unsigned sums[32] = {};
    int comp = 0;
    if (nBits == 16) {
        for (int i = pixBytes; i + 1 < rowBytes; i += 2) {
            sums[comp] = (sums[comp] + ((line[i] << 8) | line[i + 1])) & 0xffff;
            line[i] = static_cast<unsigned char>(sums[comp] >> 8);
            line[i + 1] = static_cast<unsigned char>(sums[comp]);
            if (++comp == nComps) {
                comp = 0;
            }
        }
        return;
    }
    const unsigned mask = (1u << nBits) - 1;
    unsigned inBuf = 0, outBuf = 0;
    int inBits = 0, outBits = 0;
    int r = pixBytes, w = pixBytes;
    for (int j = 0; j < nVals; ++j) {
        while (inBits < nBits) {
            inBuf = (inBuf << 8) | line[r++];
            inBits += 8;
        }
        const unsigned sample = (inBuf >> (inBits - nBits)) & mask;
        inBits -= nBits;
        inBuf &= (1u << inBits) - 1;
        sums[comp] = (sums[comp] + sample) & mask;
        outBuf = (outBuf << nBits) | sums[comp];
        outBits += nBits;
        if (++comp == nComps) {
            comp = 0;
        }
        while (outBits >= 8) {
            outBits -= 8;
            line[w++] = static_cast<unsigned char>(outBuf >> outBits);
        }
        outBuf &= (1u << outBits) - 1;
    }
    if (outBits > 0) {
        const unsigned keep = (1u << (8 - outBits)) - 1;
        line[w] = static_cast<unsigned char>((outBuf << (8 - outBits)) | (line[w] & keep));
    }
}
