/*
 * Expands LZW codes into byte sequences and serves them from a small buffer. Each read that finds
 * the buffer used up calls decodeNextCode, which takes a code from readCode, rebuilds its sequence
 * in seqBuf and adds one table entry. If a predictor is set, the public reads go through it, while
 * the raw reads bypass it.
 */
#include "filters/LZWStream.h"

#include <algorithm>
#include <cstring>

#include "base/Error.h"

LZWStream::LZWStream(std::unique_ptr<Stream> strA, int predictor, int columns, int colors, int bits, int earlyA)
    : OwnedFilterStream(std::move(strA)), early(earlyA)
{
    if (predictor != 1) {
        pred = std::make_unique<RowPredictor>(this, predictor, columns, colors, bits);
        // A predictor that rejects its parameters is dropped, and the stream then delivers the
        // bytes unpredicted.
        if (!pred->isOk()) {
            pred.reset();
        }
    }
    for (int i = 0; i < 256; ++i) {
        table[i] = {1, -1, static_cast<unsigned char>(i)};
    }
    for (int i = 256; i < 4097; ++i) {
        table[i] = {0, 0, 0};
    }
}

LZWStream::~LZWStream() = default;

bool LZWStream::rewind()
{
    if (pred) {
        pred->reset();
    }
    eof = false;
    inputBits = 0;
    inputBuf = 0;
    clearTable();
    return str->rewind();
}

// Old entries need no wiping: codes from nextCode upwards are never looked up, so resetting
// nextCode to 258 hides them.
void LZWStream::clearTable()
{
    nextCode = 258;
    nextBits = 9;
    seqIndex = seqLength = 0;
    first = true;
    newChar = 0;
}

// Codes are packed with the highest bit first. From the bytes 0x80 0x0B a 9-bit read takes
// 100000000, which is 256, and keeps the last seven bits for the next code. Leftover bits too few
// for a code at the end of the source are dropped.
int LZWStream::readCode()
{
    while (inputBits < nextBits) {
        const int c = str->getChar();
        if (c == EOF) {
            return EOF;
        }
        inputBuf = (inputBuf << 8) | static_cast<unsigned>(c);
        inputBits += 8;
    }
    inputBits -= nextBits;
    const int code = static_cast<int>((inputBuf >> inputBits) & ((1u << nextBits) - 1));
    inputBuf &= (1u << inputBits) - 1;
    return code;
}

bool LZWStream::decodeNextCode()
{
    if (eof) {
        return false;
    }
    int code;
    for (;;) {
        code = readCode();
        if (code == EOF) {
            eof = true;
            return false;
        }
        if (code != 256) {
            break;
        }
        clearTable();
    }
    if (code == 257) {
        eof = true;
        return false;
    }
    const int prevLength = seqLength;
    if (code < 256) {
        seqBuf[0] = static_cast<unsigned char>(code);
        seqLength = 1;
    } else if (code < nextCode) {
        seqLength = table[code].length;
        int j = code;
        // Entries store only their last byte and the code of the rest, so the sequence is filled
        // from back to front. After the codes 65 and 66, entry 258 is {2, 65, 66}: 66 goes to
        // index 1, and 65 ends up at index 0.
        for (int i = seqLength - 1; i > 0; --i) {
            seqBuf[i] = table[j].tail;
            j = table[j].head;
        }
        seqBuf[0] = static_cast<unsigned char>(j);
    } else if (code == nextCode) {
        // The code being defined: the previous sequence plus its own first byte.
        seqBuf[seqLength] = static_cast<unsigned char>(newChar);
        ++seqLength;
    } else {
        error(errSyntaxError, getPos(), "Bad LZW stream - unexpected code");
        eof = true;
        return false;
    }
    newChar = seqBuf[0];
    if (first) {
        first = false;
    } else {
        if (nextCode <= 4096) {
            table[nextCode] = {prevLength + 1, prevCode, static_cast<unsigned char>(newChar)};
            ++nextCode;
        }
        // With early 1, codes become 10 bits wide once entry 510 is stored, as 511 + 1 is 512;
        // with early 0, one entry later.
        if (nextCode + early == 512) {
            nextBits = 10;
        } else if (nextCode + early == 1024) {
            nextBits = 11;
        } else if (nextCode + early == 2048) {
            nextBits = 12;
        }
    }
    prevCode = code;
    seqIndex = 0;
    return true;
}

int LZWStream::getUnpredictedChars(int nChars, unsigned char *buffer)
{
    int n = 0;
    while (n < nChars) {
        if (seqIndex >= seqLength && !decodeNextCode()) {
            break;
        }
        const int k = std::min(nChars - n, seqLength - seqIndex);
        memcpy(buffer + n, seqBuf + seqIndex, k);
        seqIndex += k;
        n += k;
    }
    return n;
}

int LZWStream::getChars(int nChars, unsigned char *buffer)
{
    return pred ? pred->getChars(nChars, buffer) : getUnpredictedChars(nChars, buffer);
}

void LZWStream::getRawChars(int nChars, int *buffer)
{
    int n = 0;
    while (n < nChars) {
        if (seqIndex >= seqLength && !decodeNextCode()) {
            break;
        }
        const int k = std::min(nChars - n, seqLength - seqIndex);
        std::copy(seqBuf + seqIndex, seqBuf + seqIndex + k, buffer + n);
        seqIndex += k;
        n += k;
    }
    // This interface returns no count, so the unfilled rest is marked with EOF.
    std::fill(buffer + n, buffer + nChars, EOF);
}

std::optional<std::string> LZWStream::getPSFilter(int psLevel, const char *indent)
{
    // The dictionary written below carries only EarlyChange, so a stream with a predictor cannot
    // be expressed.
    if (psLevel < 2 || pred) {
        return {};
    }
    std::optional<std::string> s = str->getPSFilter(psLevel, indent);
    if (s) {
        s->append(indent).append("<< ");
        if (!early) {
            s->append("/EarlyChange 0 ");
        }
        s->append(">> /LZWDecode filter\n");
    }
    return s;
}

bool LZWStream::isBinary(bool /*last*/) const
{
    return str->isBinary(true);
}
