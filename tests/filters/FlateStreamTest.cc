#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include "filters/FlateStream.h"
#include "tests/filters/FilterTestSupport.h"
#include "tests/filters/ReferenceInflate.h"
#include "tests/support/TestSupport.h"

using filtertest::memStream;
using filtertest::MessageCapture;
using filtertest::readByChar;
using filtertest::readByChunks;

namespace {

std::unique_ptr<FlateStream> flate(const std::string &data, int predictor = 1, int columns = 1, int colors = 1,
                                   int bits = 8)
{
    return std::make_unique<FlateStream>(memStream(data), predictor, columns, colors, bits);
}

// zlib's deflate; with `stored` the second half goes into stored blocks right after a Huffman block, so that
// the stored block's header starts in the middle of a byte.
std::string deflate(const std::string &in, int level = 6, int strategy = Z_DEFAULT_STRATEGY, bool stored = false)
{
    z_stream zs{};
    deflateInit2(&zs, level, Z_DEFLATED, 15, 9, strategy);
    std::string out(compressBound(in.size()) + 1024, '\0');
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const size_t half = stored ? in.size() / 2 : in.size();
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    zs.avail_in = static_cast<uInt>(half);
    if (stored) {
        deflate(&zs, Z_BLOCK);
        deflateParams(&zs, 0, Z_DEFAULT_STRATEGY);
        zs.avail_in = static_cast<uInt>(in.size() - half);
    }
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Text-like bytes with repeats at every distance, the way content streams and fonts compress.
std::string sampleData(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        if (s.size() > 16 && rng() % 3 == 0) {
            const size_t d = 1 + rng() % std::min<size_t>(s.size(), 32768);
            const size_t len = 3 + rng() % 300;
            for (size_t i = 0; i < len && s.size() < n; ++i) {
                s.push_back(s[s.size() - d]);
            }
        } else {
            s.push_back(static_cast<char>('a' + rng() % 26));
        }
    }
    return s;
}

// Deflate blocks written by hand: bits least significant first, Huffman codes most significant first.
struct BitWriter
{
    std::string out = "\x78\x9c";
    unsigned acc = 0;
    int n = 0;
    void bits(unsigned v, int count)
    {
        for (int i = 0; i < count; ++i) {
            acc |= ((v >> i) & 1) << n;
            if (++n == 8) {
                out.push_back(static_cast<char>(acc));
                acc = 0;
                n = 0;
            }
        }
    }
    void code(unsigned c, int len)
    {
        for (int i = len - 1; i >= 0; --i) {
            bits((c >> i) & 1, 1);
        }
    }
    // A symbol of the fixed literal/length code.
    void fixedLiteral(int v)
    {
        if (v < 144) {
            code(0x30 + v, 8);
        } else if (v < 256) {
            code(0x190 + v - 144, 9);
        } else if (v < 280) {
            code(v - 256, 7);
        } else {
            code(0xc0 + v - 280, 8);
        }
    }
    std::string finish()
    {
        if (n) {
            out.push_back(static_cast<char>(acc));
        }
        return out;
    }
};

TEST(FlateStream, HeaderChecks)
{
    struct Case
    {
        std::string data;
        bool rewindOk;
        const char *message; // null: none
    };
    const Case cases[] = {
        {std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8), true, nullptr}, // zlib's output for no input
        {"", true, nullptr},
        {"\x78", true, nullptr},
        {std::string("\x79\x9c\x03\x00", 4), false, "Unknown compression method in flate stream"},
        {std::string("\x78\x9d\x03\x00", 4), false, "Bad FCHECK in flate stream"},
        {std::string("\x78\xbb\x03\x00", 4), false, "FDICT bit set in flate stream"},
    };
    for (const Case &c : cases) {
        MessageCapture capture;
        auto s = flate(c.data);
        EXPECT_EQ(s->rewind(), c.rewindOk);
        EXPECT_EQ(s->getChar(), EOF);
        ASSERT_EQ(capture.messages().size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(capture.messages()[0], c.message);
        }
    }
}

TEST(FlateStream, MatchesZlibAcrossLevelsStrategiesAndReadSizes)
{
    const std::string data = sampleData(300000, 1);
    for (int level : {0, 1, 6, 9}) {
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_RLE, Z_HUFFMAN_ONLY}) {
            const std::string z = deflate(data, level, strategy);
            EXPECT_TRUE(readByChunks(flate(z).get(), 65536) == data) << level << " " << strategy;
        }
    }
    const std::string z = deflate(data);
    EXPECT_TRUE(readByChar(flate(z).get()) == data);
    EXPECT_TRUE(readByChunks(flate(z).get(), 1) == data);
    EXPECT_TRUE(readByChunks(flate(z).get(), 4093) == data);
    // Mixed look-ahead and bulk reads.
    auto s = flate(z);
    ASSERT_TRUE(s->rewind());
    std::string mixed;
    unsigned char buf[777];
    while (s->lookChar() != EOF) {
        mixed.push_back(static_cast<char>(s->getChar()));
        mixed.append(reinterpret_cast<char *>(buf), s->getChars(sizeof buf, buf));
    }
    EXPECT_TRUE(mixed == data);
}

std::string crc32Hex(const std::string &data)
{
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08lx",
                  crc32(0, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size())));
    return hex;
}

TEST(FlateStream, RealFilesDecodeLikeZlib)
{
    // Real Flate streams with what Python's zlib makes of them (flate_corpus.py wrote the list; see there):
    // the PDFs of the Debian documentation packages and a few made with other producers under flate/. A file
    // that is absent or differs from the one listed (a newer package) is skipped.
    std::istringstream list(testsupport::readFile(testsupport::dataPath("filters/flate_corpus.txt")));
    std::string line, file, data;
    bool fileUsable = false;
    int checked = 0;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        if (line.rfind("file ", 0) == 0) {
            std::string word, digest;
            size_t size = 0;
            fields >> word >> file >> size >> digest;
            const std::string path = file[0] == '/' ? file : testsupport::dataPath("filters/" + file);
            data = testsupport::readFile(path);
            fileUsable = data.size() == size && crc32Hex(data) == digest;
            continue;
        }
        if (!fileUsable) {
            continue;
        }
        size_t offset = 0, length = 0, outLength = 0;
        std::string outDigest;
        fields >> offset >> length >> outLength >> outDigest;
        SCOPED_TRACE(file + " at " + std::to_string(offset));
        ASSERT_LE(offset + length, data.size());
        MessageCapture capture;
        const std::string out = readByChunks(flate(data.substr(offset, length)).get(), 16384);
        EXPECT_EQ(out.size(), outLength);
        EXPECT_EQ(crc32Hex(out), outDigest);
        EXPECT_TRUE(capture.messages().empty());
        ++checked;
    }
    // The files made here are always there; the packages add more than a thousand streams.
    EXPECT_GT(checked, 20);
}

TEST(FlateStream, BlockEdgeCases)
{
    // A stored block right after a Huffman block whose end code leaves whole input bytes buffered.
    const std::string text = sampleData(100000, 2);
    const std::string mixed = deflate(text, 9, Z_DEFAULT_STRATEGY, true);
    EXPECT_TRUE(readByChunks(flate(mixed).get(), 1000) == text);
    EXPECT_TRUE(readByChar(flate(mixed).get()) == text);

    // Runs of distance 1 and back-references of nearly 32 KB across the ends of the ring and of the buffer.
    std::mt19937 rng(3);
    std::string block(32000, '\0');
    for (char &c : block) {
        c = static_cast<char>(rng());
    }
    std::string far;
    for (int i = 0; i < 12; ++i) {
        far += block;
        far += std::string(5000 + i, static_cast<char>('A' + i));
    }
    EXPECT_TRUE(readByChunks(flate(deflate(far, 9)).get(), 3000) == far);

    // Length 258 at distance 1 by hand: 'x', then the pair, then the end of the block.
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    w.fixedLiteral('x');
    w.fixedLiteral(285);
    w.code(0, 5);
    w.fixedLiteral(256);
    EXPECT_EQ(readByChar(flate(w.finish()).get()), std::string(259, 'x'));
}

TEST(FlateStream, DamageEndsTheDataAfterWhatWasDecoded)
{
    // Fixed-code distance codes 30 and 31 have no meaning.
    for (unsigned distCode : {30u, 31u}) {
        BitWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        w.fixedLiteral('A');
        w.fixedLiteral(257);
        w.code(distCode, 5);
        w.code(0, 8);
        MessageCapture capture;
        EXPECT_EQ(readByChar(flate(w.finish()).get()), "A");
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_EQ(capture.messages()[0], "Unexpected end of file in flate stream");
    }
    // Block type 3 and a mismatched stored length.
    {
        BitWriter w;
        w.bits(1, 1);
        w.bits(3, 2);
        MessageCapture capture;
        EXPECT_EQ(readByChar(flate(w.finish()).get()), "");
        EXPECT_EQ(capture.messages(), std::vector<std::string>{"Bad block header in flate stream"});
    }
    {
        MessageCapture capture;
        EXPECT_EQ(readByChar(flate(std::string("\x78\x9c\x01\x03\x00\x00\x00xyz", 10)).get()), "xyz");
        EXPECT_EQ(capture.messages(), std::vector<std::string>{"Bad uncompressed block length in flate stream"});
    }
    // Truncation: the decoded prefix, then the end.
    const std::string data = sampleData(50000, 4);
    const std::string z = deflate(data);
    for (size_t cut : {z.size() / 3, z.size() / 2, z.size() * 3 / 4}) {
        MessageCapture capture;
        const std::string got = readByChunks(flate(z.substr(0, cut)).get(), 4096);
        EXPECT_LT(got.size(), data.size());
        EXPECT_TRUE(data.compare(0, got.size(), got) == 0);
        EXPECT_EQ(capture.messages(), std::vector<std::string>{"Unexpected end of file in flate stream"});
    }
}

TEST(FlateStream, DamagedDataMatchTheReferenceDecoder)
{
    // On damaged data there is no outside oracle; a plain decoder that reads one symbol and one byte at a
    // time fixes the bytes and messages that must come out, over two passes (the ring outlives a rewind).
    std::mt19937 rng(5);
    for (int iteration = 0; iteration < 200; ++iteration) {
        const std::string data = sampleData(rng() % 40000, rng());
        std::string z = deflate(data, rng() % 10, iteration % 2 ? Z_FIXED : Z_DEFAULT_STRATEGY);
        switch (iteration % 3) {
        case 0:
            for (int k = 0; k < 4; ++k) {
                z[2 + rng() % (z.size() - 2)] ^= static_cast<char>(1 << (rng() % 8));
            }
            break;
        case 1:
            z.resize(2 + rng() % (z.size() - 2));
            break;
        default:
            for (size_t i = 2; i < z.size(); ++i) {
                z[i] = static_cast<char>(rng());
            }
            z.resize(std::min<size_t>(z.size(), 3000));
            break;
        }
        ReferenceInflate ref;
        const std::string want1 = ref.run(z);
        const auto msgs1 = ref.messages;
        const std::string want2 = ref.run(z);

        MessageCapture capture;
        auto s = flate(z);
        const std::string got1 = readByChunks(s.get(), 1 + rng() % 9000);
        EXPECT_TRUE(got1 == want1) << "iteration " << iteration;
        EXPECT_EQ(capture.messages(), msgs1) << "iteration " << iteration;
        EXPECT_TRUE(readByChar(s.get()) == want2) << "iteration " << iteration;

        // The same through an inline-image source, which is read a byte at a time.
        if (iteration % 4 == 0) {
            capture.clear();
            auto content = memStream(z);
            FlateStream inlineImage(std::make_unique<EmbedStream>(content.get(), Object(), false, 0, false), 1, 1, 1,
                                    8);
            EXPECT_TRUE(readByChunks(&inlineImage, 1 + rng() % 9000) == want1) << "iteration " << iteration;
            EXPECT_EQ(capture.messages(), msgs1) << "iteration " << iteration;
        }
    }
}

TEST(FlateStream, InlineImageDataAreNotReadAhead)
{
    // An inline image's compressed bytes are followed by the rest of the content stream in the same source.
    const std::string image = sampleData(20000, 6);
    const std::string z = deflate(image);
    auto content = memStream(z + "\nEI Q");
    FlateStream s(std::make_unique<EmbedStream>(content.get(), Object(), false, 0, false), 1, 1, 1, 8);
    EXPECT_TRUE(readByChunks(&s, 5000) == image);
    EXPECT_LE(content->getPos(), static_cast<Goffset>(z.size()));
    EXPECT_GE(content->getPos(), static_cast<Goffset>(z.size()) - 4);
}

TEST(FlateStream, PredictorRowsRepeatAfterRewind)
{
    // PNG Up rows of three bytes; the raw bytes stay available before the predictor.
    const std::string rows = std::string("\x02"
                                         "abc"
                                         "\x02"
                                         "\x01\x01\x01"
                                         "\x02"
                                         "\x01\x02\x03",
                                         12);
    auto s = flate(deflate(rows), 12, 3);
    const std::string first = readByChar(s.get());
    EXPECT_EQ(first, "abcbcdceg");
    EXPECT_EQ(readByChunks(s.get(), 2), first);
    ASSERT_TRUE(s->rewind());
    EXPECT_EQ(s->getRawChar(), 2);
    int raw[4];
    s->getRawChars(4, raw);
    EXPECT_EQ(raw[0], 'a');
    EXPECT_EQ(raw[3], 2);
}

TEST(FlateStream, UnfilteredRewindAndPostScript)
{
    const std::string z = deflate("hello");
    auto s = flate(z);
    ASSERT_TRUE(s->rewind());
    EXPECT_EQ(s->getChar(), 'h');
    ASSERT_TRUE(s->unfilteredRewind());
    EXPECT_EQ(s->getChar(), EOF);
    EXPECT_EQ(s->getUnfilteredChar(), 0x78);
    EXPECT_EQ(readByChar(s.get()), "hello");

    EXPECT_EQ(s->getPSFilter(3, " ").value_or("none"), " << >> /FlateDecode filter\n");
    EXPECT_FALSE(s->getPSFilter(2, " ").has_value());
    EXPECT_FALSE(flate(z, 12, 3)->getPSFilter(3, " ").has_value());
    EXPECT_TRUE(s->isBinary());
    EXPECT_EQ(s->getKind(), strFlate);
}

} // namespace
