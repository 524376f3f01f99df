// The encode filters: their exact output on small inputs, round trips through the library's own decoders, and
// the same encodings decoded independently by Python's zlib, base64 and binascii and by pikepdf (qpdf's decoders).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "filters/DadazuBitmapCMYKEncoder.h"
#include "filters/Encoders.h"
#include "filters/FlateEncoder.h"
#include "raster/DadazuBitmap.h"
#include "tests/filters/FilterTestSupport.h"
#include "tests/support/TestSupport.h"

using filtertest::memStream;
using filtertest::MessageCapture;
using filtertest::readByChar;

namespace {

using EncoderFactory = std::function<std::unique_ptr<Stream>(Stream *)>;

// The lambda captures nothing and only passes the raw pointer on, so whoever calls the factory
// must keep the source alive for as long as the encoder reads from it.
template <typename Encoder> EncoderFactory factory()
{
    return [](Stream *source) { return std::make_unique<Encoder>(source); };
}

// The encoder's whole output over the bytes, in one pass.
std::string encode(const EncoderFactory &make, const std::string &in)
{
    // The encoder works from a raw pointer to this stream, so the stream is declared first and is
    // therefore destroyed last.
    std::unique_ptr<Stream> source = memStream(in);
    std::unique_ptr<Stream> encoder = make(source.get());
    return readByChar(encoder.get());
}

// Takes ints so that zero bytes and values above 127 can be listed plainly. A string literal
// converted to std::string would stop at its first zero byte.
std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values) {
        s.push_back(static_cast<char>(v));
    }
    return s;
}

// The standard fixes the sequence mt19937 gives for a seed, and a plain remainder is used instead
// of a library distribution, so a seed yields the same bytes on every platform. The alphabet must
// be positive; 4, for example, gives bytes 0 to 3.
std::string randomBytes(size_t n, unsigned seed, int alphabet = 256)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char &c : s) {
        c = static_cast<char>(rng() % static_cast<unsigned>(alphabet));
    }
    return s;
}

// Appends whole units until the size is reached, then trims, so the last unit may be cut short.
std::string repetitive(size_t n)
{
    const std::string unit = "BT /F1 12 Tf 72 712 Td (The quick brown fox) Tj ET\n0 0 0 rg 10 10 100 100 re f\n";
    std::string s;
    while (s.size() < n) {
        s += unit;
    }
    s.resize(n);
    return s;
}

// The landed decoder of the filter over the encoded bytes.
std::string decode(const std::string &filter, const std::string &encoded)
{
    // A null object here means the decoder gets no decode parameters, so the encoders must produce
    // data that decodes without them.
    Object params(objNull);
    std::unique_ptr<Stream> decoder = Stream::makeFilter(filter, memStream(encoded), &params);
    return readByChar(decoder.get());
}

// Ties an encoder to the name of the filter that reverses it. The name is also the file suffix in
// IndependentDecodersReadTheOutput, so it has to match the filter list in the Python script there.
struct EncoderCase
{
    const char *name;
    EncoderFactory make;
    const char *decodeFilter;
    const char *endOfData; // appended before decoding: RunLength leaves its end byte to the writer
};

// Built once and shared by the tests that loop over it. Only encodings that can be reversed belong
// here: the gray conversions lose colour, so they are checked by exact bytes alone.
const std::vector<EncoderCase> &encoderCases()
{
    static const std::vector<EncoderCase> cases = {
        {"Flate", factory<FlateEncoder>(), "FlateDecode", ""},
        {"ASCIIHex", factory<ASCIIHexEncoder>(), "ASCIIHexDecode", ""},
        {"ASCII85", factory<ASCII85Encoder>(), "ASCII85Decode", ""},
        {"RunLength", factory<RunLengthEncoder>(), "RunLengthDecode", "\x80"},
        {"LZW", factory<LZWEncoder>(), "LZWDecode", ""},
    };
    return cases;
}

std::vector<std::pair<std::string, std::string>> roundTripInputs()
{
    return {
        {"empty", ""},
        {"one byte", "\xab"},
        {"random 1 MB", randomBytes(1 << 20, 1)},
        {"repetitive 1 MB", repetitive(1 << 20)},
        // Runs of every length around the limits of RunLength, and a small alphabet whose LZW table fills
        // slowly: many codes of every width before each reset.
        {"runs", [] {
             std::string s;
             // Neighbouring runs use different letters, so they never merge into a longer one:
             // length 25 is 'z' and length 26 wraps to 'a'. The input is 45150 bytes in all.
             for (int len = 1; len <= 300; ++len) {
                 s.append(static_cast<size_t>(len), static_cast<char>('a' + len % 26));
             }
             return s;
         }()},
        {"four symbols 256 KB", randomBytes(256 * 1024, 7, 4)},
    };
}

TEST(Encoders, GiveTheDocumentedBytesForSmallInputs)
{
    // Both strings carry their own length, so zero bytes in input and output are compared too. In
    // the RunLength rows a length byte n below 128 announces n + 1 literal bytes, and one above
    // 128 announces 257 - n copies. So 254 'a' is three copies, 0 'b' is one literal, and 130
    // equal bytes split into 128 (129) and 2 (255).
    struct Case
    {
        const char *what;
        EncoderFactory make;
        std::string in;
        std::string out;
    };
    const std::string digits64(64, '0');
    // The gray encoders deliver ink, not light: white gives 0 and black 255. RGB 100, 150, 200 is
    // weighted 3, 6 and 1 to 1400 / 10 = 140, giving 255 - 140 = 115. CMYK 10, 20, 30, 40 gives 40
    // + 180 / 10 = 58, while the second pixel would reach 200 + 255 and is held at 255. In the
    // AAAA row, code 258 is the freshly added "AA", so the data codes spell A, AA, A.
    const Case cases[] = {
        {"hex of 00 ff", factory<ASCIIHexEncoder>(), bytes({0x00, 0xff}), "00ff>"},
        {"hex of 32 bytes is one line", factory<ASCIIHexEncoder>(), std::string(32, '\0'), digits64 + ">"},
        {"hex: the 33rd byte starts a line", factory<ASCIIHexEncoder>(), std::string(33, '\0'), digits64 + "\n00>"},
        {"hex of nothing", factory<ASCIIHexEncoder>(), "", ">"},
        {"a85 of four zeros", factory<ASCII85Encoder>(), std::string(4, '\0'), "z~>"},
        {"a85 of one zero", factory<ASCII85Encoder>(), std::string(1, '\0'), "!!~>"},
        {"a85 group", factory<ASCII85Encoder>(), "Man ", "9jqo^~>"},
        {"a85 partial group of three", factory<ASCII85Encoder>(), "Man", "9jqo~>"},
        {"a85 of nothing", factory<ASCII85Encoder>(), "", "~>"},
        // 13 groups are 65 characters: the line breaks, and the marker follows on the next line.
        {"a85 breaks after 65", factory<ASCII85Encoder>(), std::string(52, '\x01'),
         [] {
             std::string s;
             // Each group is four bytes of 1, or 16843009, whose base 85 digits are 0, 27, 36, 18
             // and 4. Adding 33 to each gives "!<E3%".
             for (int i = 0; i < 13; ++i) {
                 s += "!<E3%";
             }
             return s + "\n~>";
         }()},
        // 64 characters and the marker: the marker stays whole on a new line.
        {"a85 never splits the marker", factory<ASCII85Encoder>(), std::string(51, '\x01'),
         [] {
             std::string s;
             for (int i = 0; i < 12; ++i) {
                 s += "!<E3%";
             }
             // The 51 bytes are twelve full groups and three bytes left over. A partial group of n
             // bytes writes n + 1 characters, here four, so the text is 12 * 5 + 4 = 64 characters
             // long.
             return s + "!<E3" + "\n~>";
         }()},
        {"runlength aaab", factory<RunLengthEncoder>(), "aaab", bytes({254, 'a', 0, 'b'})},
        {"runlength literal ends before a pair", factory<RunLengthEncoder>(), "abcc",
         bytes({1, 'a', 'b', 255, 'c'})},
        {"runlength of nothing", factory<RunLengthEncoder>(), "", ""},
        {"runlength of 130 equal bytes", factory<RunLengthEncoder>(), std::string(130, 'x'),
         bytes({129, 'x', 255, 'x'})},
        {"lzw of nothing: the clear code only", factory<LZWEncoder>(), "", bytes({0x80, 0x00})},
        // 256, 'A' (65), 'B' (66), 257 in nine bits each.
        {"lzw of AB", factory<LZWEncoder>(), "AB", filtertest::lzwCodes9({256, 65, 66, 257})},
        {"lzw of AAAA", factory<LZWEncoder>(), "AAAA", filtertest::lzwCodes9({256, 65, 258, 65, 257})},
        {"rgb gray of white and black", factory<RGBGrayEncoder>(), bytes({255, 255, 255, 0, 0, 0}),
         bytes({0, 255})},
        {"rgb gray of a grey", factory<RGBGrayEncoder>(), bytes({100, 150, 200}), bytes({255 - (300 + 900 + 200) / 10})},
        {"cmyk gray of black ink", factory<CMYKGrayEncoder>(), bytes({0, 0, 0, 255}), bytes({255})},
        {"cmyk gray mixes and saturates", factory<CMYKGrayEncoder>(), bytes({10, 20, 30, 40, 255, 255, 255, 200}),
         bytes({40 + (30 + 120 + 30) / 10, 255})},
        {"cmyk gray drops a partial pixel", factory<CMYKGrayEncoder>(), bytes({1, 2, 3}), ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(encode(c.make, c.in), c.out) << c.what;
    }
}

TEST(Encoders, RoundTripThroughTheDecoders)
{
    for (const EncoderCase &enc : encoderCases()) {
        for (const auto &[what, in] : roundTripInputs()) {
            // A fresh capture for each pair, created before encoding, so a message from either
            // direction counts against this case.
            MessageCapture capture;
            const std::string encoded = encode(enc.make, in);
            EXPECT_EQ(decode(enc.decodeFilter, encoded + enc.endOfData), in) << enc.name << ", " << what;
            // The first message is only looked up when the check fails, because gtest evaluates
            // the streamed text in the failing branch. On success the list is empty and has no
            // element 0.
            EXPECT_TRUE(capture.messages().empty()) << enc.name << ", " << what << ": " << capture.messages()[0];
        }
    }
}

TEST(Encoders, RewindRestartsAndChainsAreDestroyedFromTheTop)
{
    const std::string in = repetitive(50000);
    std::unique_ptr<Stream> source = memStream(in);
    // An encoder owns a source that is itself an encoder: deleting the top frees the chain, not `source`.
    auto chain = std::make_unique<ASCII85Encoder>(new FlateEncoder(source.get()));
    const std::string first = readByChar(chain.get());
    // A second pass must start from nothing: a column count, partial group or deflate state left
    // over from the first would change the bytes.
    EXPECT_EQ(readByChar(chain.get()), first);
    // The filters are undone from the outside in: ASCII85 was applied last, so it is decoded
    // first.
    EXPECT_EQ(decode("FlateDecode", decode("ASCII85Decode", first)), in);
    chain.reset();
    // Reading the source after the chain is gone shows that the Flate encoder did not delete it.
    EXPECT_EQ(readByChar(source.get()), in);

    // LZW delivers nothing until its first rewind.
    LZWEncoder lzw(source.get());
    EXPECT_EQ(lzw.getChar(), EOF);
    EXPECT_EQ(decode("LZWDecode", readByChar(&lzw)), in);
}

TEST(Encoders, FixedLengthCutsWithoutConsumingOnLook)
{
    std::unique_ptr<Stream> source = memStream("abcde");
    FixedLengthEncoder cut(source.get(), 3);
    ASSERT_TRUE(cut.rewind());
    // A look must not count against the limit of three, or the cut would come before 'c'.
    EXPECT_EQ(cut.lookChar(), 'a');
    EXPECT_EQ(cut.getChar(), 'a');
    EXPECT_EQ(cut.getChar(), 'b');
    EXPECT_EQ(cut.getChar(), 'c');
    // The source still holds 'd' and 'e' here; the end comes from the limit, not from the data.
    EXPECT_EQ(cut.lookChar(), EOF);
    EXPECT_EQ(cut.getChar(), EOF);
    // A length of -1 means no limit. All five bytes are expected although the first encoder
    // already took three, so rewinding the encoder has to rewind the shared source as well.
    FixedLengthEncoder all(source.get(), -1);
    EXPECT_EQ(readByChar(&all), "abcde");
}

TEST(Encoders, AnswerAsEncoders)
{
    std::unique_ptr<Stream> source = memStream("x");
    for (const EncoderCase &enc : encoderCases()) {
        std::unique_ptr<Stream> s = enc.make(source.get());
        EXPECT_TRUE(s->isEncoder()) << enc.name;
        EXPECT_EQ(s->getKind(), strWeird) << enc.name;
        EXPECT_FALSE(s->getPSFilter(3, "")) << enc.name;
    }
}

// Python's zlib, base64.a85decode and binascii, and pikepdf's stream decoding (qpdf's) read what the encoders
// wrote; one Python run checks every case.
TEST(Encoders, IndependentDecodersReadTheOutput)
{
    if (!testsupport::havePythonModules("pikepdf")) {
        GTEST_SKIP() << "the system Python with pikepdf is missing";
    }
    const std::string python = testsupport::systemPython();
    int status = 0;
    testsupport::TempDir dir;
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"empty", ""}, {"one", "\x07"}, {"random", randomBytes(300000, 3)}, {"text", repetitive(400000)}};
    for (const auto &[name, in] : inputs) {
        // The script finds its cases by the .in suffix and strips those three characters to build
        // the names of the encoded files, so both kinds of file must share the same stem.
        dir.write(name + ".in", in);
        for (const EncoderCase &enc : encoderCases()) {
            dir.write(name + "." + enc.decodeFilter, encode(enc.make, in) + enc.endOfData);
        }
    }
    // A mismatch only prints FAIL and leaves the exit status at 0, while an exception in a decoder
    // ends the script with a nonzero status. The test therefore has to check both the status and
    // the text.
    const std::string script = dir.write("check.py", R"(
import base64, binascii, glob, os, sys, zlib
import pikepdf
pdf = pikepdf.new()
def oracle(name, filt, data):
    yield 'pikepdf', pikepdf.Stream(pdf, data, Filter=pikepdf.Name('/' + filt)).read_bytes(
        decode_level=pikepdf.StreamDecodeLevel.specialized)
    if filt == 'FlateDecode':
        yield 'zlib', zlib.decompress(data)
    elif filt == 'ASCII85Decode':
        yield 'base64.a85decode', base64.a85decode(data, adobe=True)
    elif filt == 'ASCIIHexDecode':
        yield 'binascii', binascii.unhexlify(data.rstrip(b'>').replace(b'\n', b''))
for path in sorted(glob.glob(os.path.join(sys.argv[1], '*.in'))):
    name = path[:-3]
    expected = open(path, 'rb').read()
    for filt in ('FlateDecode', 'ASCIIHexDecode', 'ASCII85Decode', 'RunLengthDecode', 'LZWDecode'):
        data = open(name + '.' + filt, 'rb').read()
        for tool, got in oracle(name, filt, data):
            print(('ok' if got == expected else 'FAIL'), os.path.basename(name), filt, tool)
)");
    // Standard error is merged in so that a Python traceback shows up in the failure message. Any
    // extra line printed there also upsets the line count below.
    const std::string out = testsupport::runCommand(python + " " + script + " " + dir.path() + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
    // Four inputs, five filters through pikepdf, three of them also through a Python module.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4 * (5 + 3)) << out;
}

// A raster that remembers which rows were read.
class FakeRaster : public CMYKRasterSource
{
public:
    FakeRaster(int w, int h) : width(w), height(h) {}
    int getCMYKRasterWidth() const override { return width; }
    int getCMYKRasterHeight() const override { return height; }
    // The value encodes its own place: row y starts at 16 * y, so with rows of 8 bytes, byte 3 of
    // row 1 is 19. This stays unambiguous only while rows have at most 16 bytes and there are at
    // most 16 rows.
    void readCMYKRow(int y, unsigned char *line) const override
    {
        for (int i = 0; i < width * 4; ++i) {
            line[i] = static_cast<unsigned char>(y * 16 + i);
        }
    }

private:
    int width;
    int height;
};

TEST(DadazuBitmapCMYKEncoder, DeliversTheRowsOfABitmapFromTheLast)
{
    DadazuBitmap bitmap(2, 3, 1, dadazuModeCMYK8, false);
    for (int y = 0; y < 3; ++y) {
        // Rows are located by the bitmap's own row size, not by the 8 bytes of pixels, because a
        // bitmap may pad its rows.
        unsigned char *row = bitmap.getDataPtr() + y * bitmap.getRowSize();
        for (int i = 0; i < 8; ++i) {
            row[i] = static_cast<unsigned char>(10 * y + i);
        }
    }
    DadazuBitmapCMYKEncoder encoder(&bitmap);
    std::string expected;
    // The last row comes first but the bytes inside a row keep their order: 20 to 27, then 10 to
    // 17, then 0 to 7.
    for (int y = 2; y >= 0; --y) {
        for (int i = 0; i < 8; ++i) {
            expected.push_back(static_cast<char>(10 * y + i));
        }
    }
    EXPECT_EQ(readByChar(&encoder), expected);
    EXPECT_FALSE(encoder.isEncoder());
    EXPECT_EQ(encoder.getUndecodedStream(), &encoder);
    EXPECT_EQ(encoder.getDict(), nullptr);
}

TEST(DadazuBitmapCMYKEncoder, PositionsCountFromTheFirstDeliveredRow)
{
    FakeRaster raster(2, 4); // rows of 8 bytes
    DadazuBitmapCMYKEncoder encoder(&raster);
    ASSERT_TRUE(encoder.rewind());
    // The raster has four rows, so the first byte delivered is byte 0 of row 3, which is 48.
    EXPECT_EQ(encoder.getChar(), 3 * 16);
    EXPECT_EQ(encoder.getPos(), 1);
    encoder.setPos(19); // the third delivered row (row 1), byte 3
    EXPECT_EQ(encoder.getChar(), 1 * 16 + 3);
    EXPECT_EQ(encoder.getPos(), 20);
    // The distance is counted back from the last byte, not from the end: of 32 bytes, 9 back is
    // offset 32 - 1 - 9 = 22. That is 2 * 8 + 6, byte 6 of the third delivered row.
    encoder.setPos(9, -1); // row 1 counted from the end, byte 8 - 1 - 1
    EXPECT_EQ(encoder.getChar(), 1 * 16 + 6);
    // Positions outside the data end it instead of reading rows the raster does not have.
    encoder.setPos(1000);
    EXPECT_EQ(encoder.getChar(), EOF);
    // A negative position is not pulled up to 0; it ends the data just as one past the end does.
    encoder.setPos(-5);
    EXPECT_EQ(encoder.getChar(), EOF);

    // Five rows of zero bytes: there is a height but no data, and a position cannot be divided by
    // the row size to find its row. Both a plain read and a read after setPos must give the end of
    // data.
    FakeRaster empty(0, 5);
    DadazuBitmapCMYKEncoder none(&empty);
    EXPECT_EQ(readByChar(&none), "");
    none.setPos(3);
    EXPECT_EQ(none.getChar(), EOF);
}

} // namespace
