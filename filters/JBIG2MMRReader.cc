/*
 * Turns the bits of an MMR-coded bitmap into mode values and run lengths by table lookup. All
 * readers share buf, whose low bufLen bits are the unread ones; older bits stay above them and are
 * masked off. A lookup fetches a byte only when the buffered bits cannot hold the code, and skipTo
 * works from the bytes fetched since reset.
 */
#include "filters/JBIG2MMRReader.h"

#include "base/Error.h"
#include "filters/FaxCodes.h"

int JBIG2MMRReader::readModeCode()
{
    const FaxCodeEntry *e = nullptr;
    if (bufLen == 0) {
        buf = readByte();
        bufLen = 8;
        e = &faxModeTable[(buf >> 1) & 0x7f];
    } else if (bufLen == 8) {
        e = &faxModeTable[(buf >> 1) & 0x7f];
    } else if (bufLen < 8) {
        // The missing low bits are zeros, so a match counts only if its length fits bufLen. With 3
        // bits left they are shifted up by 4, and a 1-bit code is taken without another byte.
        e = &faxModeTable[(buf << (7 - bufLen)) & 0x7f];
        if (e->length <= 0 || static_cast<unsigned int>(e->length) > bufLen) {
            appendByte();
            e = &faxModeTable[(buf >> (bufLen - 7)) & 0x7f];
        }
    }
    if (!e || e->length <= 0 || static_cast<unsigned int>(e->length) > bufLen) {
        error(errSyntaxError, input ? input->getPos() : -1, "Bad two dim code in JBIG2 MMR stream");
        return -1;
    }
    bufLen -= static_cast<unsigned int>(e->length);
    return e->value;
}

int JBIG2MMRReader::readRun(bool black)
{
    // Bits are taken a byte at a time only when the buffered ones cannot hold the code, so that nothing is read
    // past the last code of the data.
    const FaxCodeEntry *table = black ? faxBlackTable.data() : faxWhiteTable.data();
    const unsigned int lookBits = black ? faxBlackLookBits : faxWhiteLookBits;
    if (bufLen == 0) {
        buf = readByte();
        bufLen = 8;
    }
    for (;;) {
        const unsigned int code = bufLen >= lookBits ? buf >> (bufLen - lookBits) : buf << (lookBits - bufLen);
        const FaxCodeEntry &e = table[code & ((1u << lookBits) - 1)];
        if (e.length > 0 && static_cast<unsigned int>(e.length) <= bufLen) {
            bufLen -= static_cast<unsigned int>(e.length);
            return e.value;
        }
        if (bufLen >= lookBits) {
            error(errSyntaxError, input ? input->getPos() : -1,
                  black ? "Bad black code in JBIG2 MMR stream" : "Bad white code in JBIG2 MMR stream");
            --bufLen;
            return 1;
        }
        appendByte();
    }
}

unsigned int JBIG2MMRReader::read24Bits()
{
    // A byte is added to at most 23 bits, so bufLen ends at 31 or less and buf loses no unread
    // bit.
    while (bufLen < 24) {
        appendByte();
    }
    return (buf >> (bufLen - 24)) & 0xffffff;
}

bool JBIG2MMRReader::skipTo(unsigned int length)
{
    if (nBytesRead > length) {
        return false;
    }
    const unsigned int n = length - nBytesRead;
    const unsigned int skipped = input ? input->discard(n) : 0;
    // Skipped bytes enter byteCounter too, because the segment length check adds it up.
    nBytesRead += skipped;
    byteCounter += skipped;
    return skipped == n;
}
