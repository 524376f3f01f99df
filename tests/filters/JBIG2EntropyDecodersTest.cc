// The three bit-level decoders of JBIG2 over bytes built here: the MQ decoder (against the standard's test
// sequence and an encoder written from its encoding procedures), the integer and symbol-ID procedures, the
// Huffman reader with the standard tables and user tables, and the MMR code reader.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "filters/FaxCodes.h"
#include "filters/ArithmeticDecoder.h"
#include "filters/JBIG2HuffmanReader.h"
#include "filters/JBIG2MMRReader.h"
#include "tests/filters/JBIG2TestSupport.h"

using decodertest::ErrorCapture;
using jbig2test::MQEncoder;

namespace {

// Bytes over which a decoder reads, through the shared byte reader.
struct Input
{
    explicit Input(const std::string &bytes)
        : data(bytes), str(data.data(), 0, static_cast<Goffset>(data.size()), Object())
    {
        reader.setStream(&str);
    }
    std::string data;
    MemStream str;
    JBIG2ByteReader reader;
};

// "0101 1..." (spaces ignored) as bytes, the last one padded with `pad` bits.
std::string bitsToBytes(const std::string &bits, int pad = 0)
{
    std::string out;
    int n = 0;
    unsigned int acc = 0;
    for (const char c : bits) {
        if (c != '0' && c != '1') {
            continue;
        }
        acc = (acc << 1) | (c == '1');
        if (++n == 8) {
            out.push_back(static_cast<char>(acc));
            n = 0;
            acc = 0;
        }
    }
    if (n) {
        out.push_back(static_cast<char>((acc << (8 - n)) | (pad ? (0xffu >> n) : 0)));
    }
    return out;
}

// The standard's test sequence for the arithmetic coder: 256 decisions in one context and their coded form.
const unsigned char testDecisions[32] = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87,
                                         0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7,
                                         0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF};
const unsigned char testCode[30] = {0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20,
                                    0x00, 0x00, 0x41, 0x0D, 0xBB, 0x86, 0xF4, 0x31, 0x7F, 0xFF,
                                    0x88, 0xFF, 0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC};

TEST(JBIG2ArithmeticDecoder, DecodesTheStandardTestSequence)
{
    Input in(std::string(reinterpret_cast<const char *>(testCode), sizeof(testCode)));
    ArithmeticDecoder dec;
    dec.setInput(&in.reader);
    ArithmeticDecoderStats stats(1 << 16);
    dec.initDecoder();
    std::string decoded(32, '\0');
    for (int i = 0; i < 256; ++i) {
        decoded[i / 8] = static_cast<char>(decoded[i / 8] | (dec.decodeBit(0, &stats) << (7 - i % 8)));
    }
    EXPECT_EQ(decoded, std::string(reinterpret_cast<const char *>(testDecisions), 32));
    EXPECT_FALSE(dec.reachedEndOfData());

    // The encoder the other tests build their data with gives the same bytes.
    MQEncoder enc;
    for (int i = 0; i < 256; ++i) {
        enc.encode(0, (testDecisions[i / 8] >> (7 - i % 8)) & 1);
    }
    EXPECT_EQ(enc.flush(), in.data);
}

TEST(JBIG2ArithmeticDecoder, MarkersStopTheInputAndTheEndOfDataRaisesAFlag)
{
    struct Case
    {
        std::string bytes;
        unsigned int bytesRead; // after 200 decisions
        bool endOfData;
    };
    const Case cases[] = {
        // 0xFF 0x90 is a marker: from there on the decoder reads nothing.
        {std::string("\x12\xff\x90\x55\x55\x55", 6), 3, false},
        {std::string("\x12\xff\xac", 3), 3, false},
        // 0xFF 0x8F is not: the input goes on, to the end of the data and beyond (0xFF fill).
        {std::string("\x12\xff\x8f\x55\x55\x55", 6), 0, true},
        {"", 0, true},
    };
    for (const Case &c : cases) {
        Input in(c.bytes);
        ArithmeticDecoder dec;
        dec.setInput(&in.reader);
        ArithmeticDecoderStats stats(2);
        dec.initDecoder();
        for (int i = 0; i < 200; ++i) {
            dec.decodeBit(i & 1, &stats);
        }
        if (c.bytesRead) {
            EXPECT_EQ(dec.getByteCounter(), c.bytesRead) << testing::PrintToString(c.bytes);
        } else {
            EXPECT_GT(dec.getByteCounter(), c.bytes.size()) << testing::PrintToString(c.bytes);
        }
        EXPECT_EQ(dec.reachedEndOfData(), c.endOfData) << testing::PrintToString(c.bytes);
    }
}

// The integer decoding procedure's bits for a sign, a prefix (0: "0", 1: "10", ... 5: "11111") and value bits.
std::string encodeIntegerBits(int sign, int prefix, unsigned int value)
{
    static constexpr int valueBits[6] = {2, 4, 6, 8, 12, 32};
    MQEncoder enc;
    unsigned int prev = 1;
    auto put = [&](int bit) {
        enc.encode(prev, bit);
        prev = prev < 256 ? (prev << 1) | static_cast<unsigned int>(bit)
                          : (((prev << 1) | static_cast<unsigned int>(bit)) & 511) | 256;
    };
    put(sign);
    for (int i = 0; i < prefix; ++i) {
        put(1);
    }
    if (prefix < 5) {
        put(0);
    }
    for (int i = valueBits[prefix] - 1; i >= 0; --i) {
        put((value >> i) & 1);
    }
    return enc.flush();
}

TEST(JBIG2ArithmeticDecoder, IntegersWithTheirRangesAndTheOutOfBandValue)
{
    struct Case
    {
        int sign;
        int prefix;
        unsigned int value;
        bool ok;
        int expected;
    };
    const Case cases[] = {
        {0, 0, 0, true, 0},
        {0, 0, 3, true, 3},
        {1, 0, 1, true, -1},
        // A negative zero is the out-of-band value.
        {1, 0, 0, false, 0},
        {0, 1, 0, true, 4},
        {0, 1, 15, true, 19},
        {0, 2, 0, true, 20},
        {1, 2, 63, true, -83},
        {0, 3, 0, true, 84},
        {0, 4, 0, true, 340},
        {0, 4, 4095, true, 4435},
        {0, 5, 0, true, 4436},
        {0, 5, 0x7fffffffu - 4436, true, INT_MAX},
        {1, 5, 0x80000000u - 4436, true, INT_MIN},
        // The offset wraps in 32 bits, as the data make it.
        {0, 5, 0xffffffffu, true, 4435},
        {1, 5, 0xffffffffu - 4435, false, 0},
    };
    for (const Case &c : cases) {
        Input in(encodeIntegerBits(c.sign, c.prefix, c.value));
        ArithmeticDecoder dec;
        dec.setInput(&in.reader);
        ArithmeticDecoderStats stats(512);
        dec.initDecoder();
        int x = 12345;
        EXPECT_EQ(dec.decodeInt(&x, &stats), c.ok) << c.sign << " " << c.prefix << " " << c.value;
        if (c.ok) {
            EXPECT_EQ(x, c.expected) << c.sign << " " << c.prefix << " " << c.value;
        }
    }
}

TEST(JBIG2ArithmeticDecoder, SymbolIDs)
{
    MQEncoder enc;
    unsigned int prev = 1;
    for (const int bit : {1, 0, 1}) {
        enc.encode(prev, bit);
        prev = (prev << 1) | static_cast<unsigned int>(bit);
    }
    Input in(enc.flush());
    ArithmeticDecoder dec;
    dec.setInput(&in.reader);
    ArithmeticDecoderStats stats(1 << 4);
    dec.initDecoder();
    const unsigned int afterInit = dec.getByteCounter();
    // Code length 0 decodes nothing.
    EXPECT_EQ(dec.decodeIAID(0, &stats), 0u);
    EXPECT_EQ(dec.getByteCounter(), afterInit);
    EXPECT_EQ(dec.decodeIAID(3, &stats), 5u);
}

TEST(JBIG2ArithmeticDecoder, ContextTables)
{
    ArithmeticDecoderStats big(1 << 16);
    ASSERT_TRUE(big.isValid());
    EXPECT_EQ(big.getContextSize(), 1u << 16);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(big.data()), 1 << 16), std::string(1 << 16, '\0'));
    big.data()[7] = 0x23;
    auto copy = big.copy();
    EXPECT_EQ(copy->data()[7], 0x23);
    big.reset();
    EXPECT_EQ(big.data()[7], 0);
    big.copyFrom(*copy);
    EXPECT_EQ(big.data()[7], 0x23);

    testing::internal::CaptureStderr();
    ArithmeticDecoderStats bogus(0x80000000u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bogus memory allocation size\n");
    EXPECT_FALSE(bogus.isValid());
    EXPECT_EQ(bogus.getContextSize(), 0u);
}

TEST(JBIG2HuffmanReader, StandardTables)
{
    struct Case
    {
        const char *table;
        const JBIG2HuffmanLine *lines;
        std::string bits;
        bool ok;
        int value;
    };
    const Case cases[] = {
        {"B.1", huffTableA, "0 0101", true, 5},
        {"B.1", huffTableA, "10 00000000", true, 16},
        {"B.1", huffTableA, "110 0000000000000001", true, 273},
        {"B.1", huffTableA, "111 00000000000000000000000000000010", true, 65810},
        {"B.2", huffTableB, "1110 111", true, 10},
        {"B.2", huffTableB, "111110 00000000000000000000000000000000", true, 75},
        {"B.2", huffTableB, "111111", false, 0},
        {"B.3", huffTableC, "11111110 00000000", true, -256},
        {"B.3", huffTableC, "11111111 00000000000000000000000000000001", true, -258},
        {"B.3", huffTableC, "1111110 00000000000000000000000000000000", true, 75},
        {"B.3", huffTableC, "111110", false, 0},
        {"B.4", huffTableD, "1110 001", true, 5},
        {"B.5", huffTableE, "1111110 00000000", true, -255},
        {"B.6", huffTableF, "00 0000011", true, 3},
        {"B.6", huffTableF, "111110 00000000000000000000000000000001", true, -2050},
        {"B.8", huffTableH, "01", false, 0},
        {"B.8", huffTableH, "00 1", true, 1},
        {"B.11", huffTableK, "0", true, 1},
        {"B.11", huffTableK, "10 1", true, 3},
        {"B.14", huffTableN, "0", true, 0},
        {"B.14", huffTableN, "100", true, -2},
        {"B.14", huffTableN, "111", true, 2},
        {"B.15", huffTableO, "100", true, -1},
        {"B.15", huffTableO, "1111110 00000000000000000000000000000001", true, -26},
        {"B.15", huffTableO, "1111111 00000000000000000000000000000000", true, 25},
    };
    for (const Case &c : cases) {
        Input in(bitsToBytes(c.bits));
        JBIG2HuffmanReader reader;
        reader.setInput(&in.reader);
        int x = 12345;
        EXPECT_EQ(reader.decodeValue(&x, c.lines), c.ok) << c.table << " " << c.bits;
        if (c.ok) {
            EXPECT_EQ(x, c.value) << c.table << " " << c.bits;
        }
    }
}

TEST(JBIG2HuffmanReader, RangesWrapInsteadOfOverflowing)
{
    // The upper-range line of B.1 starts at 65808: 32 offset bits of all ones wrap to 65807.
    Input in(bitsToBytes("111 11111111111111111111111111111111"));
    JBIG2HuffmanReader reader;
    reader.setInput(&in.reader);
    int x = 0;
    ASSERT_TRUE(reader.decodeValue(&x, huffTableA));
    EXPECT_EQ(x, 65807);
}

TEST(JBIG2HuffmanReader, BitFields)
{
    Input in(std::string("\xab\xcd\xef", 3));
    JBIG2HuffmanReader reader;
    reader.setInput(&in.reader);
    EXPECT_EQ(reader.readBits(4), 0xau);
    EXPECT_EQ(reader.readBits(12), 0xbcdu);
    bool end = false;
    EXPECT_EQ(reader.readBits(8, &end), 0xefu);
    EXPECT_FALSE(end);
    EXPECT_EQ(reader.getByteCounter(), 3u);
    // At the end of the data every bit reads as 1.
    EXPECT_EQ(reader.readBits(32, &end), 0xffffffffu);
    EXPECT_TRUE(end);

    // reset drops the rest of the byte.
    Input again(std::string("\xab\xcd", 2));
    reader.setInput(&again.reader);
    EXPECT_EQ(reader.readBits(3), 5u);
    reader.reset();
    EXPECT_EQ(reader.readBits(8), 0xcdu);
}

TEST(JBIG2HuffmanReader, UserTables)
{
    const JBIG2HuffmanLine end = {0, 0, jbig2HuffmanEOT, 0};
    // Lines ordered by length, those of equal length keeping their order; length 0 dropped.
    std::vector<JBIG2HuffmanLine> table = {{10, 3, 0, 0}, {20, 0, 0, 0}, {30, 1, 0, 0},
                                           {40, 3, 2, 0}, {50, 2, 0, 0}, end};
    ASSERT_TRUE(JBIG2HuffmanReader::buildCodeTable(table.data(), 5));
    const std::vector<std::pair<int, unsigned int>> expected = {{30, 0}, {50, 2}, {10, 6}, {40, 7}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table[i].val, expected[i].first);
        EXPECT_EQ(table[i].prefix, expected[i].second);
    }
    EXPECT_EQ(table[4].rangeLen, jbig2HuffmanEOT);
    Input in(bitsToBytes("111 10 110"));
    JBIG2HuffmanReader reader;
    reader.setInput(&in.reader);
    int x = 0;
    ASSERT_TRUE(reader.decodeValue(&x, table.data()));
    EXPECT_EQ(x, 42);
    ASSERT_TRUE(reader.decodeValue(&x, table.data()));
    EXPECT_EQ(x, 10);

    // A table whose lines all have length 0 decodes nothing.
    std::vector<JBIG2HuffmanLine> empty = {{1, 0, 0, 0}, {2, 0, 0, 0}, end};
    ASSERT_TRUE(JBIG2HuffmanReader::buildCodeTable(empty.data(), 2));
    Input zeros(std::string(4, '\0'));
    reader.setInput(&zeros.reader);
    EXPECT_FALSE(reader.decodeValue(&x, empty.data()));

    // Codes cannot grow by more than 31 bits from one length to the next.
    ErrorCapture errors;
    std::vector<JBIG2HuffmanLine> steep = {{1, 1, 0, 0}, {2, 40, 0, 0}, end};
    EXPECT_FALSE(JBIG2HuffmanReader::buildCodeTable(steep.data(), 2));
    EXPECT_EQ(errors.all(), std::vector<std::string>{"Failed to build table for JBIG2 stream"});
}

TEST(JBIG2MMRReader, ModeAndRunCodes)
{
    struct Read
    {
        char kind; // m: mode, w: white run, b: black run
        int value;
    };
    struct Case
    {
        std::string bits;
        std::vector<Read> reads;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"1 001 0001 011 010 000011 000010 0000011 0000010",
         {{'m', twoDimVert0},
          {'m', twoDimHoriz},
          {'m', twoDimPass},
          {'m', twoDimVertR1},
          {'m', twoDimVertL1},
          {'m', twoDimVertR2},
          {'m', twoDimVertL2},
          {'m', twoDimVertR3},
          {'m', twoDimVertL3}},
         {}},
        {"00110101 11011 0111 00000001000 010011011", {{'w', 0}, {'w', 64}, {'w', 2}, {'w', 1792}, {'w', 1728}}, {}},
        {"0000110111 010 0000001111 000000011111 0000001100101",
         {{'b', 0}, {'b', 1}, {'b', 64}, {'b', 2560}, {'b', 1728}},
         {}},
        // Codes that cross byte boundaries after an odd number of bits.
        {"011 00110101 0000011 0011", {{'m', twoDimVertR1}, {'w', 0}, {'m', twoDimVertR3}, {'b', 5}}, {}},
        {"0000000 1", {{'m', -1}}, {"Bad two dim code in JBIG2 MMR stream"}},
        // A bad run code drops one bit and reads as a run of 1.
        {"000000000000 0111", {{'w', 1}}, {"Bad white code in JBIG2 MMR stream"}},
        {"0000000000000 11", {{'b', 1}}, {"Bad black code in JBIG2 MMR stream"}},
    };
    for (const Case &c : cases) {
        Input in(bitsToBytes(c.bits));
        JBIG2MMRReader reader;
        reader.setInput(&in.reader);
        reader.reset();
        ErrorCapture errors;
        for (const Read &r : c.reads) {
            const int got = r.kind == 'm'   ? reader.readModeCode()
                            : r.kind == 'w' ? reader.readWhiteRun()
                                            : reader.readBlackRun();
            EXPECT_EQ(got, r.value) << c.bits << " (" << r.kind << ")";
        }
        EXPECT_EQ(errors.all(), c.messages) << c.bits;
    }
}

TEST(JBIG2MMRReader, LooksAheadAndSkips)
{
    Input in(std::string("\x00\x10\x01\xaa\xbb\xcc", 6));
    JBIG2MMRReader reader;
    reader.setInput(&in.reader);
    reader.reset();
    EXPECT_EQ(reader.read24Bits(), 0x001001u);
    EXPECT_EQ(reader.read24Bits(), 0x001001u);
    EXPECT_EQ(reader.getByteCounter(), 3u);
    EXPECT_TRUE(reader.skipTo(5));
    EXPECT_EQ(reader.getByteCounter(), 5u);
    // Already past byte 4: the skip fails without reading.
    EXPECT_FALSE(reader.skipTo(4));
    // The data end before byte 9.
    EXPECT_FALSE(reader.skipTo(9));
    EXPECT_EQ(reader.getByteCounter(), 6u);
}

} // namespace
