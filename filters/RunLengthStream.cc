/*
 * Expands run-length data one run at a time. fillBuf decodes the next run into buf, and the
 * readers take bytes between bufPtr and bufEnd, calling it again when they meet. The end marker or
 * the end of the source sets eof, which holds until rewind.
 */
#include "filters/RunLengthStream.h"

#include <algorithm>
#include <cstring>

#include "objects/FilterChain.h"

RunLengthStream::RunLengthStream(std::unique_ptr<Stream> strA) : OwnedFilterStream(std::move(strA)) {}

RunLengthStream::~RunLengthStream() = default;

bool RunLengthStream::rewind()
{
    bufPtr = bufEnd = buf;
    eof = false;
    return str->rewind();
}

bool RunLengthStream::fillBuf()
{
    if (eof) {
        return false;
    }
    const int c = str->getChar();
    if (c == 0x80 || c == EOF) {
        eof = true;
        return false;
    }
    int n;
    if (c < 0x80) {
        n = c + 1;
        // Bytes missing from a cut literal run read as 255.
        const int got = str->fetchChars(n, buf);
        memset(buf + got, 0xff, n - got);
    } else {
        // Maps 0x81 to 128 copies and 0xFF to 2, so a run always fits buf.
        n = 0x101 - c;
        // If the source ends before the repeated byte, EOF converts to 255.
        memset(buf, static_cast<unsigned char>(str->getChar()), n);
    }
    bufPtr = buf;
    bufEnd = buf + n;
    return true;
}

int RunLengthStream::getChars(int nChars, unsigned char *buffer)
{
    int n = 0;
    while (n < nChars) {
        if (bufPtr >= bufEnd && !fillBuf()) {
            break;
        }
        const int k = std::min<int>(nChars - n, static_cast<int>(bufEnd - bufPtr));
        memcpy(buffer + n, bufPtr, k);
        bufPtr += k;
        n += k;
    }
    return n;
}

std::optional<std::string> RunLengthStream::getPSFilter(int psLevel, const char *indent)
{
    if (psLevel < 2) {
        return {};
    }
    return appendPSFilter(str, psLevel, indent, "/RunLengthDecode filter\n");
}

bool RunLengthStream::isBinary(bool /*last*/) const
{
    return str->isBinary(true);
}
