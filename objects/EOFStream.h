#ifndef CORVANE_OBJECTS_EOFSTREAM_H
#define CORVANE_OBJECTS_EOFSTREAM_H

#include <memory>

#include "objects/Stream.h"

// The empty stream that stands in for a filter that cannot be applied: its data read as nothing. It owns the
// stream below it like any decoder.
class EOFStream : public OwnedFilterStream
{
public:
    explicit EOFStream(std::unique_ptr<Stream> strA);
    ~EOFStream() override;

    StreamKind getKind() const override { return strWeird; }
    [[nodiscard]] bool rewind() override { return true; }
    int getChar() override { return EOF; }
    int lookChar() override { return EOF; }
    std::optional<std::string> getPSFilter(int /*psLevel*/, const char * /*indent*/) override { return {}; }
    bool isBinary(bool /*last*/ = true) const override { return false; }
};

#endif
