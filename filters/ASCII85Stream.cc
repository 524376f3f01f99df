/*
 * Decodes base-85 text one group at a time. lookChar() fills b with up to four bytes and n with
 * their count, and index walks through them as getChar() consumes. Bytes of a short last group are
 * still served after eof is set; rewind() clears this state before it rewinds the source.
 */
#include "filters/ASCII85Stream.h"

#include <cstdint>

#include "objects/FilterChain.h"
#include "objects/Lexer.h"

ASCII85Stream::ASCII85Stream(std::unique_ptr<Stream> strA) : OwnedFilterStream(std::move(strA)) {}

ASCII85Stream::~ASCII85Stream() = default;

bool ASCII85Stream::rewind()
{
    index = n = 0;
    eof = false;
    return str->rewind();
}

int ASCII85Stream::lookChar()
{
    if (index < n) {
        return b[index];
    }
    if (eof) {
        return EOF;
    }
    index = 0;
    do {
        c[0] = str->getChar();
    } while (Lexer::isSpace(c[0]));
    if (c[0] == '~' || c[0] == EOF) {
        eof = true;
        n = 0;
        return EOF;
    }
    if (c[0] == 'z') {
        b[0] = b[1] = b[2] = b[3] = 0;
        n = 4;
        return b[index];
    }
    int k = 1;
    for (; k < 5; ++k) {
        do {
            c[k] = str->getChar();
        } while (Lexer::isSpace(c[k]));
        if (c[k] == '~' || c[k] == EOF) {
            break;
        }
    }
    // k characters give k - 1 bytes: two yield one byte, and a lone one yields none, so the last
    // return then reports EOF.
    n = k - 1;
    if (k < 5) {
        // A short last group is padded with the highest digit, 'u'.
        for (; k < 5; ++k) {
            c[k] = 'u';
        }
        eof = true;
    }
    uint32_t t = 0;
    for (int i = 0; i < 5; ++i) {
        t = t * 85 + static_cast<uint32_t>(c[i] - 0x21);
    }
    for (int i = 3; i >= 0; --i) {
        b[i] = static_cast<int>(t & 0xff);
        t >>= 8;
    }
    return index < n ? b[index] : EOF;
}

std::optional<std::string> ASCII85Stream::getPSFilter(int psLevel, const char *indent)
{
    if (psLevel < 2) {
        return {};
    }
    return appendPSFilter(str, psLevel, indent, "/ASCII85Decode filter\n");
}

bool ASCII85Stream::isBinary(bool /*last*/) const
{
    return str->isBinary(false);
}
