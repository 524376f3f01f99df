#include <gtest/gtest.h>

#include <string>

#include <sys/resource.h>

#ifdef CORVANE_HAVE_BROTLIENC
#include <brotli/encode.h>
#endif

#include "filters/BrotliStream.h"
#include "tests/filters/DecoderTestSupport.h"

using decodertest::ErrorCapture;
using decodertest::memStream;
using decodertest::readAll;
using decodertest::sameBytes;

namespace {

std::unique_ptr<BrotliStream> brotli(const std::string &data)
{
    return std::make_unique<BrotliStream>(memStream(data));
}

// "hello" as one uncompressed meta-block, built by hand so that these cases do not need the encoder. Bits from
// the least significant: window bits 16 (0), ISLAST 0, MNIBBLES 4 (00), MLEN-1 = 4 in 16 bits, ISUNCOMPRESSED 1,
// padding to the byte; the five bytes; then an empty last meta-block (ISLAST 1, ISLASTEMPTY 1).
const std::string handBuiltHello("\x40\x00\x10"
                                 "hello"
                                 "\x03",
                                 9);

TEST(BrotliStream, HandBuiltStream)
{
    ErrorCapture errors;
    EXPECT_EQ(readAll(*brotli(handBuiltHello), false), "hello");
    // Bytes after the end of the Brotli data are ignored.
    EXPECT_EQ(readAll(*brotli(handBuiltHello + "trailing junk")), "hello");
    // An empty source ends at once, without a message.
    EXPECT_EQ(readAll(*brotli("")), "");
    // Data that end early end the output without a message.
    EXPECT_EQ(readAll(*brotli(handBuiltHello.substr(0, 6))), "hel");
    EXPECT_TRUE(errors.all().empty());
}

TEST(BrotliStream, CorruptDataReportAndEnd)
{
    ErrorCapture errors;
    std::string data = handBuiltHello;
    // A reserved bit set in the uncompressed meta-block's header.
    data[0] = '\xff';
    data[1] = '\xff';
    EXPECT_EQ(readAll(*brotli(data)), "");
    EXPECT_TRUE(errors.contains("Brotli compression error"));
}

TEST(BrotliStream, KindAndFilterText)
{
    auto s = brotli(handBuiltHello);
    EXPECT_EQ(s->getKind(), strBrotli);
    EXPECT_TRUE(s->hasGetChars());
    EXPECT_FALSE(s->getPSFilter(3, "").has_value());
    EXPECT_TRUE(s->isBinary(false));
}

#ifdef CORVANE_HAVE_BROTLIENC

std::string compress(const std::string &plain, int quality = 5)
{
    std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 16, '\0');
    size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                      reinterpret_cast<const uint8_t *>(plain.data()), &size,
                                      reinterpret_cast<uint8_t *>(out.data())));
    out.resize(size);
    return out;
}

std::string sampleText(size_t size)
{
    std::string text;
    unsigned state = 12345;
    while (text.size() < size) {
        state = state * 1103515245 + 12345;
        text += "word" + std::to_string((state >> 16) % 1000) + ((state >> 8) % 7 == 0 ? "\n" : " ");
    }
    text.resize(size);
    return text;
}

TEST(BrotliStream, RoundTripsThroughTheEncoder)
{
    for (const size_t size : {size_t{0}, size_t{1}, size_t{1000}, size_t{8193}, size_t{100000}, size_t{3000000}}) {
        SCOPED_TRACE(size);
        const std::string plain = sampleText(size);
        const std::string packed = compress(plain);
        EXPECT_TRUE(sameBytes(readAll(*brotli(packed)), plain));
        EXPECT_TRUE(sameBytes(readAll(*brotli(packed), true, 333), plain));
        if (size <= 100000) {
            EXPECT_TRUE(sameBytes(readAll(*brotli(packed), false), plain));
        }
    }
}

TEST(BrotliStream, GetCharsReturnsTheFullCountUntilTheEnd)
{
    const std::string plain = sampleText(50000);
    auto s = brotli(compress(plain));
    ASSERT_TRUE(s->rewind());
    std::string got(60000, '\0');
    auto *buf = reinterpret_cast<unsigned char *>(got.data());
    EXPECT_EQ(s->getChars(30000, buf), 30000);
    EXPECT_EQ(s->lookChar(), static_cast<unsigned char>(plain[30000]));
    EXPECT_EQ(s->getChars(30000, buf + 30000), 20000);
    got.resize(50000);
    EXPECT_TRUE(sameBytes(got, plain));
    EXPECT_EQ(s->getChar(), EOF);
}

TEST(BrotliStream, RewindStartsAgainWithAFreshDecoder)
{
    const std::string plain = sampleText(40000);
    auto s = brotli(compress(plain));
    ASSERT_TRUE(s->rewind());
    unsigned char buf[1234];
    EXPECT_EQ(s->getChars(1234, buf), 1234);
    EXPECT_TRUE(sameBytes(readAll(*s), plain));
    EXPECT_TRUE(sameBytes(readAll(*s, false), plain));
}

long peakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A few dozen bytes that expand to 256 MB of zeros, made with the streaming encoder so that the plain data
// never exist in memory.
std::string zeroBomb()
{
    BrotliEncoderState *enc = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    BrotliEncoderSetParameter(enc, BROTLI_PARAM_QUALITY, 5);
    BrotliEncoderSetParameter(enc, BROTLI_PARAM_LGWIN, 24);
    const std::string zeros(1 << 16, '\0');
    std::string out;
    uint8_t window[4096];
    for (int chunk = 0; chunk <= 4096; ++chunk) {
        const bool last = chunk == 4096;
        size_t availIn = last ? 0 : zeros.size();
        const auto *nextIn = reinterpret_cast<const uint8_t *>(zeros.data());
        do {
            size_t availOut = sizeof window;
            uint8_t *nextOut = window;
            BrotliEncoderCompressStream(enc, last ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS, &availIn,
                                        &nextIn, &availOut, &nextOut, nullptr);
            out.append(reinterpret_cast<const char *>(window), sizeof window - availOut);
        } while (availIn > 0 || BrotliEncoderHasMoreOutput(enc) || (last && !BrotliEncoderIsFinished(enc)));
    }
    BrotliEncoderDestroyInstance(enc);
    return out;
}

TEST(BrotliStream, OutputIsBufferedInWindowsNotWholeBlocks)
{
    const std::string bomb = zeroBomb();
    ASSERT_LT(bomb.size(), 4096u);
    const long before = peakResidentKilobytes();
    auto s = brotli(bomb);
    ASSERT_TRUE(s->rewind());
    unsigned char buf[100];
    ASSERT_EQ(s->getChars(100, buf), 100);
    EXPECT_EQ(buf[99], 0);
    // The whole compressed input fits in one block; decoding it all would buffer 256 MB.
    EXPECT_LT(peakResidentKilobytes() - before, 64 * 1024);
}

#endif

} // namespace
