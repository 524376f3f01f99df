#ifndef CORVANE_FILTERS_INFLATER_H
#define CORVANE_FILTERS_INFLATER_H

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/gtypes.h"

// A canonical Huffman code as a two-level lookup table: the low rootBits of the input select a primary entry,
// which is either a leaf or points at a subtable indexed by the following bits. It answers every bit pattern
// exactly as a single table of 2^maxLen entries would, also for incomplete and over-subscribed codes, but a
// dynamic block only fills a few thousand entries instead of up to 32768.
struct HuffmanTable
{
    // Entry layout: bits 0-7 code length (0: no code), 8-11 kind, 12-15 extra bits or subtable bits,
    // 16-31 value (literal, base length or distance, or subtable offset).
    enum Kind : uint32_t
    {
        kindNone = 0,
        kindLiteral = 1,
        kindLength = 2, // a length, or a distance in distance tables
        kindEnd = 3,
        kindSubtable = 4
    };
    std::vector<uint32_t> entries;
    unsigned rootBits = 0;
    unsigned maxLen = 0;

    uint32_t lookup(uint64_t bits) const
    {
        uint32_t e = entries[bits & ((1u << rootBits) - 1)];
        if (((e >> 8) & 0xf) == kindSubtable) {
            e = entries[(e >> 16) + ((bits >> rootBits) & ((1u << ((e >> 12) & 0xf)) - 1))];
        }
        return e;
    }
};

// The RFC 1950/1951 decoder behind FlateStream. Output is decoded into a buffer whose first 32 KB hold the
// history that back-references reach; delivery reads straight from it. Positions in the buffer are kept
// congruent to the positions of a 32 KB ring, so that streams whose distances reach before their first byte
// see the same bytes as a ring-buffer decoder would.
class Inflater
{
public:
    // Where compressed bytes come from.
    class Source
    {
    public:
        // Up to n bytes into buf; 0 only at the end of the data.
        virtual int readInput(unsigned char *buf, int n) = 0;
        // The position to report in messages, given the bytes read but not yet decoded.
        virtual Goffset inputPos(int buffered) = 0;

    protected:
        ~Source() = default;
    };

    enum class Start
    {
        ok,
        empty, // the header is missing: no data, but not an error
        bad    // the header is malformed (reported)
    };

    explicit Inflater(Source &source);
    ~Inflater();
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    // Forgets the current pass and delivers nothing until start().
    void reset();
    // Resets and reads the zlib header. With byteAtATime the input is read no further ahead than the next code
    // needs, for sources that others continue to read after the compressed data (inline images).
    Start start(bool byteAtATime);

    int getChar()
    {
        if (next == end && !fill()) {
            return -1;
        }
        return window[next++];
    }
    int lookChar()
    {
        if (next == end && !fill()) {
            return -1;
        }
        return window[next];
    }
    // The decoded bytes not yet delivered, decoding more first when there are none; empty at the end.
    std::span<const unsigned char> buffered()
    {
        if (next == end && !fill()) {
            return {};
        }
        return {window.get() + next, static_cast<size_t>(end - next)};
    }
    // Delivers n of the bytes that buffered returned.
    void skip(size_t n) { next += static_cast<int>(n); }
    int getChars(int n, unsigned char *buf);
    // The same bytes as ints, EOF for every byte past the end.
    void getChars(int n, int *buf);

    // Size of the buffer: the 32 KB history plus the output area; exposed for tests of the sliding window.
    static constexpr int historySize = 32768;
    static constexpr int bufferSize = 4 * historySize;

private:
    bool fill();
    void inflateMore();
    bool beginBlock();
    bool readDynamicTables();
    int readBits(unsigned n);

    void slideWindow();
    void decodeHuffman();
    bool decodeFast(unsigned char *&out, unsigned char *limit);
    void decodeSlow(unsigned char *&out, unsigned char *limit);
    void copyStored();
    bool pullByte();
    bool fillInput(int atLeast);
    uint32_t decodeSymbol(const HuffmanTable &table);
    void failData();
    Goffset errorPos() const;

    Source &src;
    std::unique_ptr<unsigned char[]> window;
    int next = 0; // next byte to deliver
    int end = 0;  // one past the last decoded byte

    uint64_t bitBuf = 0; // low bitCount bits are the next input bits, least significant first
    unsigned bitCount = 0;

    static constexpr int inputSize = 8192;
    std::unique_ptr<unsigned char[]> input;
    int inPos = 0;
    int inLen = 0;
    bool inEof = false;
    bool byteMode = false;

    int codeLengths[318];
    HuffmanTable litTable;
    HuffmanTable distTable;
    const HuffmanTable *lit = nullptr;
    const HuffmanTable *dist = nullptr;

    bool compressed = false;
    int storedLength = 0;
    bool endOfBlock = true;
    bool endOfData = true;

    friend struct FixedTables;
};

#endif
