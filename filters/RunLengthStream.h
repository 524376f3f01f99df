/*
 * Declares a run-length decoder that holds one expanded run and refills it on demand. Single-byte
 * and block reads share the same pointers, so they can be mixed freely.
 */
#ifndef CORVANE_FILTERS_RUNLENGTHSTREAM_H
#define CORVANE_FILTERS_RUNLENGTHSTREAM_H

#include <memory>

#include "objects/Stream.h"

// The RunLengthDecode filter: literal runs of 1 to 128 bytes and repeats of 2 to 128, ended by 128.
class RunLengthStream : public OwnedFilterStream
{
public:
    explicit RunLengthStream(std::unique_ptr<Stream> strA);
    ~RunLengthStream() override;

    StreamKind getKind() const override { return strRunLength; }
    [[nodiscard]] bool rewind() override;
    int getChar() override { return (bufPtr >= bufEnd && !fillBuf()) ? EOF : *bufPtr++; }
    int lookChar() override { return (bufPtr >= bufEnd && !fillBuf()) ? EOF : *bufPtr; }
    bool hasGetChars() override { return true; }
    int getChars(int nChars, unsigned char *buffer) override;
    std::optional<std::string> getPSFilter(int psLevel, const char *indent) override;
    bool isBinary(bool last = true) const override;

private:
    bool fillBuf();

    unsigned char buf[128];
    // The unread bytes lie from bufPtr up to bufEnd; equal pointers mean an empty buffer, which
    // makes the next read call fillBuf.
    unsigned char *bufPtr = buf;
    unsigned char *bufEnd = buf;
    bool eof = false;
};

#endif
