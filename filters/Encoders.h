#ifndef CORVANE_FILTERS_ENCODERS_H
#define CORVANE_FILTERS_ENCODERS_H

#include <cstdint>
#include <optional>
#include <string>

#include "objects/Stream.h"

// The base of the encoders: a filter that encodes its source while it is read. The source is borrowed, except
// that an encoder destroys a source that is itself an encoder, so that a chain of encoders built over one
// borrowed stream goes with its top.
class EncoderStream : public FilterStream
{
public:
    explicit EncoderStream(Stream *strA);
    ~EncoderStream() override;

    bool isEncoder() const override { return true; }
    StreamKind getKind() const override { return strWeird; }
    std::optional<std::string> getPSFilter(int /*psLevel*/, const char * /*indent*/) override { return {}; }
};

// An encoder that refills a small output buffer, from which getChar and lookChar serve.
template <int bufSize> class BufferedEncoder : public EncoderStream
{
public:
    using EncoderStream::EncoderStream;

    int getChar() override { return (bufPtr >= bufEnd && !fillBuf()) ? EOF : *bufPtr++; }
    int lookChar() override { return (bufPtr >= bufEnd && !fillBuf()) ? EOF : *bufPtr; }

protected:
    // Puts the next bytes in the buffer; false at the end of the data.
    virtual bool fillBuf() = 0;
    // Empties the buffer for a new pass and rewinds the source.
    bool restart()
    {
        bufPtr = bufEnd = buf;
        eof = false;
        return str->rewind();
    }

    unsigned char buf[bufSize];
    unsigned char *bufPtr = buf;
    unsigned char *bufEnd = buf;
    bool eof = false;
};

// Delivers at most `length` bytes of its source (all of them for a negative length).
class FixedLengthEncoder : public EncoderStream
{
public:
    FixedLengthEncoder(Stream *strA, int lengthA);
    ~FixedLengthEncoder() override;

    [[nodiscard]] bool rewind() override;
    int getChar() override;
    int lookChar() override;
    bool isBinary(bool /*last*/ = true) const override { return str->isBinary(true); }

private:
    int length;
    int count = 0;
};

// Two lower-case hexadecimal digits per byte in lines of 64, ended by '>'.
class ASCIIHexEncoder : public BufferedEncoder<4>
{
public:
    explicit ASCIIHexEncoder(Stream *strA);
    ~ASCIIHexEncoder() override;

    [[nodiscard]] bool rewind() override;
    bool isBinary(bool /*last*/ = true) const override { return false; }

private:
    bool fillBuf() override;

    int lineLen = 0;
};

// Base-85 groups of five characters ("z" for four zero bytes) in lines of 65, ended by "~>".
class ASCII85Encoder : public BufferedEncoder<10>
{
public:
    explicit ASCII85Encoder(Stream *strA);
    ~ASCII85Encoder() override;

    [[nodiscard]] bool rewind() override;
    bool isBinary(bool /*last*/ = true) const override { return false; }

private:
    bool fillBuf() override;
    void put(unsigned char c);

    int lineLen = 0;
};

// Runs of 2 to 128 equal bytes and literals of up to 128. The end-of-data byte 128 is left to the writer that
// uses the encoder.
class RunLengthEncoder : public BufferedEncoder<129> // a header and up to 128 bytes
{
public:
    explicit RunLengthEncoder(Stream *strA);
    ~RunLengthEncoder() override;

    [[nodiscard]] bool rewind() override;
    bool isBinary(bool /*last*/ = true) const override { return true; }

private:
    bool fillBuf() override;
    // The next source byte: a carried-over one first.
    int nextByte();

    unsigned char carry[2]; // the equal pair that ended a literal, or the byte that ended a run
    int carryStart = 0;
    int carryEnd = 0;
};

// LZW codes of 9 to 12 bits as the LZWDecode filter reads them with EarlyChange 1, starting with a clear code
// and ending with the end code. Nothing comes out before the first rewind.
class LZWEncoder : public EncoderStream
{
public:
    explicit LZWEncoder(Stream *strA);
    ~LZWEncoder() override;

    [[nodiscard]] bool rewind() override;
    int getChar() override;
    int lookChar() override;
    bool isBinary(bool /*last*/ = true) const override { return true; }

private:
    struct Entry
    {
        unsigned char byte;
        Entry *next;     // the next sibling: another sequence with the same prefix
        Entry *children; // the first sequence one byte longer
    };

    static constexpr int windowSize = 4096;
    static constexpr int tableSize = 4096;

    void resetTable();
    void fillBuf();
    // Tops the window up to windowSize bytes.
    void fillWindow();
    unsigned char windowAt(int i) const { return window[(windowStart + i) & (windowSize - 1)]; }
    void putCode(int code, int bits);

    Entry table[tableSize];
    int nextSeq = 258;
    int codeLen = 9;
    // The input window is a ring, so that dropping a matched sequence moves no bytes.
    unsigned char window[windowSize];
    int windowStart = 0;
    int windowLen = 0;
    bool sourceEnded = true;
    uint32_t outBuf = 0;
    int outBufLen = 0;
    bool needEOD = false;
};

// One byte of ink per pixel of `components` bytes: 0 for white, 255 for black. A partial last pixel is dropped.
class GrayEncoder : public BufferedEncoder<1>
{
public:
    GrayEncoder(Stream *strA, int componentsA);
    ~GrayEncoder() override;

    [[nodiscard]] bool rewind() override;
    bool isBinary(bool /*last*/ = true) const override { return false; }

private:
    bool fillBuf() override;
    virtual int ink(const int *c) const = 0;

    int components;
};

// min(255, k + (3c + 6m + y) / 10) per CMYK pixel.
class CMYKGrayEncoder : public GrayEncoder
{
public:
    explicit CMYKGrayEncoder(Stream *strA);
    ~CMYKGrayEncoder() override;

private:
    int ink(const int *c) const override;
};

// 255 - min(255, (3r + 6g + b) / 10) per RGB pixel.
class RGBGrayEncoder : public GrayEncoder
{
public:
    explicit RGBGrayEncoder(Stream *strA);
    ~RGBGrayEncoder() override;

private:
    int ink(const int *c) const override;
};

#endif
