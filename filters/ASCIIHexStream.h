/*
 * Keeps at most one decoded byte in buf: lookChar() fills it when empty and getChar() takes it
 * out, with EOF standing for empty.
 */
#ifndef CORVANE_FILTERS_ASCIIHEXSTREAM_H
#define CORVANE_FILTERS_ASCIIHEXSTREAM_H

#include <memory>

#include "objects/Stream.h"

// The ASCIIHexDecode filter: pairs of hexadecimal digits up to '>', white space skipped.
class ASCIIHexStream : public OwnedFilterStream
{
public:
    explicit ASCIIHexStream(std::unique_ptr<Stream> strA);
    ~ASCIIHexStream() override;

    StreamKind getKind() const override { return strASCIIHex; }
    [[nodiscard]] bool rewind() override;
    int getChar() override
    {
        const int c = lookChar();
        // Emptying buf consumes the byte; after the end, eof keeps lookChar() returning EOF.
        buf = EOF;
        return c;
    }
    int lookChar() override;
    std::optional<std::string> getPSFilter(int psLevel, const char *indent) override;
    bool isBinary(bool last = true) const override;

private:
    int buf = EOF;
    bool eof = false;
};

#endif
