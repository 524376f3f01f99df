/*
 * Reads packed image samples row by row and unpacks them to one byte each. getLine fetches and
 * unpacks a row; getPixel hands out that row a pixel at a time and calls getLine when it runs out.
 * Each row starts on a byte boundary. With refused dimensions or a zero width there are no
 * buffers, and reads yield nothing. The source stream is used but not freed here.
 */
#include "objects/ImageStream.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/gmem.h"
#include "objects/Stream.h"

namespace {

struct BitExpansion
{
    // The eight 1-bit values of each byte value, most significant bit first, ready to copy.
    unsigned char values[256][8];
    constexpr BitExpansion() : values()
    {
        for (int b = 0; b < 256; ++b) {
            for (int i = 0; i < 8; ++i) {
                values[b][i] = static_cast<unsigned char>((b >> (7 - i)) & 1);
            }
        }
    }
};
constexpr BitExpansion bitExpansion;

bool sizesOk(int width, int nComps, int nBits, long long nVals)
{
    // Leaves room for later rounding: nVals * nBits + 7 and nVals + 7 both stay within int.
    return width >= 0 && nComps >= 1 && nBits >= 1 && nVals <= INT_MAX / nBits - 7 && width <= INT_MAX / nComps;
}

} // namespace

ImageStream::ImageStream(Stream *strA, int widthA, int nCompsA, int nBitsA)
    : str(strA), width(widthA), nComps(nCompsA), nBits(nBitsA), inputLine(nullptr), imgLine(nullptr)
{
    const long long vals = static_cast<long long>(width) * nComps;
    nVals = sizesOk(width, nComps, nBits, vals) ? static_cast<int>(vals) : 0;
    // Marks the row as used up, so that the first getPixel fetches one.
    imgIdx = nVals;
    if (!sizesOk(width, nComps, nBits, vals)) {
        inputLineSize = -1;
        fprintf(stderr, "Bogus memory allocation size\n");
        return;
    }
    // Rounds up to whole bytes: 10 one-bit values take 2.
    inputLineSize = static_cast<int>((static_cast<long long>(nVals) * nBits + 7) >> 3);
    if (inputLineSize > 0) {
        inputLine = static_cast<unsigned char *>(checkedAllocCount(inputLineSize, 1, true));
    }
    if (nBits == 8) {
        // Eight-bit samples need no unpacking, so both pointers share one buffer, which the
        // destructor must free only once.
        imgLine = inputLine;
    } else {
        // 1-bit rows are unpacked a whole byte at a time.
        const int imgLineSize = nBits == 1 ? (nVals + 7) & ~7 : nVals;
        if (imgLineSize > 0) {
            imgLine = static_cast<unsigned char *>(checkedAllocCount(imgLineSize, 1, true));
        }
    }
}

ImageStream::~ImageStream()
{
    if (imgLine != inputLine) {
        free(imgLine);
    }
    free(inputLine);
}

bool ImageStream::rewind()
{
    return str->rewind();
}

void ImageStream::close()
{
    str->close();
}

bool ImageStream::getPixel(unsigned char *pix)
{
    if (imgIdx >= nVals) {
        if (!getLine()) {
            return false;
        }
        imgIdx = 0;
    }
    // nVals is a multiple of nComps, so a pixel never straddles two rows.
    for (int i = 0; i < nComps; ++i) {
        pix[i] = imgLine[imgIdx++];
    }
    return true;
}

unsigned char *ImageStream::getLine()
{
    if (!imgLine || !inputLine) {
        return nullptr;
    }
    int got = str->fetchChars(inputLineSize, inputLine);
    if (got < 0) {
        got = 0;
    }
    // The rest of a short or failed read is filled with 1 bits, so missing samples take their
    // maximum value.
    memset(inputLine + got, 0xff, inputLineSize - got);

    const unsigned char *in = inputLine;
    unsigned char *out = imgLine;
    switch (nBits) {
    case 8:
        break;
    case 16:
        for (int i = 0; i < nVals; ++i) {
            out[i] = in[2 * i];
        }
        break;
    case 1:
        for (int i = 0; i < inputLineSize; ++i) {
            // Writes 8 values per byte, up to 7 beyond nVals; the buffer is rounded up for this,
            // to 16 bytes for 10 values.
            memcpy(out + 8 * i, bitExpansion.values[in[i]], 8);
        }
        break;
    case 2: {
        int i = 0;
        for (; i + 4 <= nVals; i += 4) {
            const unsigned b = in[i >> 2];
            out[i] = b >> 6;
            out[i + 1] = (b >> 4) & 3;
            out[i + 2] = (b >> 2) & 3;
            out[i + 3] = b & 3;
        }
        for (; i < nVals; ++i) {
            // Handles the last one to three values: for i = 5, i & 3 is 1 and the shift is 4.
            out[i] = (in[i >> 2] >> (6 - 2 * (i & 3))) & 3;
        }
        break;
    }
    case 4: {
        int i = 0;
        for (; i + 2 <= nVals; i += 2) {
            const unsigned b = in[i >> 1];
            out[i] = b >> 4;
            out[i + 1] = b & 15;
        }
        if (i < nVals) {
            out[i] = in[i >> 1] >> 4;
        }
        break;
    }
    default: {
        // A value masked to its bit count and stored in a byte keeps the low eight bits of its field.
        const int keep = nBits < 8 ? nBits : 8;
        const unsigned mask = (1u << keep) - 1;
        for (int i = 0; i < nVals; ++i) {
            // With 12-bit samples and i = 1, lastBit is 24, byte is 2 and shift is 0, so in[2]
            // comes out: the low eight bits of the field.
            const long long lastBit = static_cast<long long>(i + 1) * nBits; // one past the field
            const long long byte = (lastBit - 1) >> 3;
            // The field's last bits end inside this byte or reach into it from the one before.
            const unsigned pair = (byte > 0 ? in[byte - 1] << 8 : 0) | in[byte];
            const int shift = static_cast<int>(7 - ((lastBit - 1) & 7));
            out[i] = static_cast<unsigned char>((pair >> shift) & mask);
        }
        break;
    }
    }
    return imgLine;
}

void ImageStream::skipLine()
{
    if (inputLine) {
        // Reading moves the source on by one row; for 8-bit samples it also overwrites the row
        // getLine last returned.
        str->fetchChars(inputLineSize, inputLine);
    }
}
