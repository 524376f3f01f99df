#ifndef CORVANE_FILTERS_ASCII85STREAM_H
#define CORVANE_FILTERS_ASCII85STREAM_H

#include <memory>

#include "objects/Stream.h"

// The ASCII85Decode filter: groups of five characters to four bytes, 'z' for four zeros, '~' ends the data.
class ASCII85Stream : public OwnedFilterStream
{
public:
    explicit ASCII85Stream(std::unique_ptr<Stream> strA);
    ~ASCII85Stream() override;

    StreamKind getKind() const override { return strASCII85; }
    [[nodiscard]] bool rewind() override;
    int getChar() override
    {
        const int c = lookChar();
        if (c != EOF) {
            ++index;
        }
        return c;
    }
    int lookChar() override;
    std::optional<std::string> getPSFilter(int psLevel, const char *indent) override;
    bool isBinary(bool last = true) const override;

private:
    int c[5] = {};
    int b[4] = {};
    int index = 0;
    int n = 0;
    bool eof = false;
};

#endif
