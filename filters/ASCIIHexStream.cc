/*
 * Decodes hexadecimal text to bytes, one pair of digits per call. lookChar() reads from the source
 * only when buf is empty, and stores the result there until getChar() takes it. Once eof is set
 * the source is not read again until rewind().
 */
#include "filters/ASCIIHexStream.h"

#include "base/Error.h"
#include "base/HexDigits.h"
#include "objects/FilterChain.h"
#include "objects/Lexer.h"

ASCIIHexStream::ASCIIHexStream(std::unique_ptr<Stream> strA) : OwnedFilterStream(std::move(strA)) {}

ASCIIHexStream::~ASCIIHexStream() = default;

bool ASCIIHexStream::rewind()
{
    buf = EOF;
    eof = false;
    return str->rewind();
}

int ASCIIHexStream::lookChar()
{
    if (buf != EOF) {
        return buf;
    }
    if (eof) {
        return EOF;
    }
    int c1;
    do {
        c1 = str->getChar();
    } while (Lexer::isSpace(c1));
    // Data that end without '>' end here too; they gain no byte.
    if (c1 == '>' || c1 == EOF) {
        eof = true;
        return EOF;
    }
    int c2;
    do {
        c2 = str->getChar();
    } while (Lexer::isSpace(c2));
    // A last digit without its pair counts as followed by 0, whether '>' or the end of the data follows.
    if (c2 == '>' || c2 == EOF) {
        // The byte built from this digit still goes out through buf; a 4 before '>' gives 0x40,
        // and the read after it gives EOF.
        eof = true;
        c2 = '0';
    }
    int x = hexDigitValue(c1);
    // A bad character counts as 0 once reported, so the pairing holds: one followed by 7 gives
    // 0x07.
    if (x < 0) {
        error(errSyntaxError, getPos(), "Illegal character <{0:02x}> in ASCIIHex stream", c1);
        x = 0;
    }
    x <<= 4;
    const int low = hexDigitValue(c2);
    if (low < 0) {
        error(errSyntaxError, getPos(), "Illegal character <{0:02x}> in ASCIIHex stream", c2);
    } else {
        x |= low;
    }
    buf = x;
    return buf;
}

std::optional<std::string> ASCIIHexStream::getPSFilter(int psLevel, const char *indent)
{
    if (psLevel < 2) {
        return {};
    }
    return appendPSFilter(str, psLevel, indent, "/ASCIIHexDecode filter\n");
}

bool ASCIIHexStream::isBinary(bool /*last*/) const
{
    return str->isBinary(false);
}
