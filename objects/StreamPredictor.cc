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
    rawChunkSize = std::min(rowBytes - pixBytes, rawChunkLimit - rawChunkLimit % pixBytes);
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

namespace {

// The bytes before the first end-of-data mark (a negative value) of raw[0..n). Whole rows have none: one pass
// that folds the signs together (which vectorises) tells so before any search.
int validPrefix(const int *raw, int n)
{
    int signs = 0;
    for (int i = 0; i < n; ++i) {
        signs |= raw[i];
    }
    if (signs >= 0) {
        return n;
    }
    return static_cast<int>(std::find_if(raw, raw + n, [](int c) { return c < 0; }) - raw);
}

} // namespace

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
        const int valid = validPrefix(rawChunk.get(), n);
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

// Sub, Average and Paeth bytes from..to - 1 of a row of PB-byte pixels, from starting a pixel: each component is
// a chain from one pixel to the next, and with the pixel size fixed the chains' last values stay in registers
// instead of making a round trip through the row for every byte. upperLeft holds the previous row's pixel
// before `from` for Paeth, and is left holding the one before `to`.
template <int PB, int Method>
void decodeChains(unsigned char *line, int from, int to, const int *raw, unsigned char *upperLeft)
{
    int left[PB], upLeft[PB];
    for (int c = 0; c < PB; ++c) {
        left[c] = line[from - PB + c];
        upLeft[c] = upperLeft[c];
    }
    auto step = [&](int i, int c) {
        const int r = raw[i - from];
        if constexpr (Method == 11) { // Sub
            left[c] = (left[c] + r) & 0xff;
        } else if constexpr (Method == 13) { // Average
            left[c] = (((left[c] + line[i]) >> 1) + r) & 0xff;
        } else { // Paeth
            const int up = line[i];
            left[c] = (paeth(left[c], up, upLeft[c]) + r) & 0xff;
            upLeft[c] = up;
        }
        line[i] = static_cast<unsigned char>(left[c]);
    };
    int i = from;
    for (; i + PB <= to; i += PB) {
        for (int c = 0; c < PB; ++c) {
            step(i + c, c);
        }
    }
    // A row cut short may end inside a pixel.
    for (int c = 0; i < to; ++i, ++c) {
        step(i, c);
    }
    for (int c = 0; c < PB; ++c) {
        upperLeft[c] = static_cast<unsigned char>(upLeft[c]);
    }
}

template <int PB> void decodeChainsOf(int method, unsigned char *line, int from, int to, const int *raw,
                                       unsigned char *upperLeft)
{
    if (method == 11) {
        decodeChains<PB, 11>(line, from, to, raw, upperLeft);
    } else if (method == 13) {
        decodeChains<PB, 13>(line, from, to, raw, upperLeft);
    } else {
        decodeChains<PB, 14>(line, from, to, raw, upperLeft);
    }
}

// The pixel sizes of gray, gray with alpha, RGB, CMYK or RGBA, and their 16-bit forms.
bool decodeChainsOfSize(int pb, int method, unsigned char *line, int from, int to, const int *raw,
                        unsigned char *upperLeft)
{
    switch (pb) {
    case 1:
        decodeChainsOf<1>(method, line, from, to, raw, upperLeft);
        return true;
    case 2:
        decodeChainsOf<2>(method, line, from, to, raw, upperLeft);
        return true;
    case 3:
        decodeChainsOf<3>(method, line, from, to, raw, upperLeft);
        return true;
    case 4:
        decodeChainsOf<4>(method, line, from, to, raw, upperLeft);
        return true;
    case 6:
        decodeChainsOf<6>(method, line, from, to, raw, upperLeft);
        return true;
    case 8:
        decodeChainsOf<8>(method, line, from, to, raw, upperLeft);
        return true;
    default:
        return false;
    }
}

} // namespace

void RowPredictor::decodeRowBytes(int method, int from, int to, const int *raw)
{
    unsigned char *line = predLine.get();
    const int pb = pixBytes;
    // Pieces of the row start on a pixel (the piece size is a multiple of it), so the chains begin there.
    if ((method == 11 || method == 13 || method == 14) && (from - pb) % pb == 0 &&
        decodeChainsOfSize(pb, method, line, from, to, raw, upperLeft)) {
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
