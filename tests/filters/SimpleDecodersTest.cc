/*
 * Runs four stream decoders on short inputs, and LZW on stored files too, and compares the decoded
 * bytes with the expected ones. A test wraps its input with memStream, puts a decoder on top and
 * drains it through readByChar or readByChunks. Reading uses a decoder up, so a second way of
 * reading needs a new one. The last test checks PostScript filter text and binary flags instead of
 * decoded data.
 */
#include <gtest/gtest.h>

#include "filters/ASCII85Stream.h"
#include "filters/ASCIIHexStream.h"
#include "filters/LZWStream.h"
#include "filters/RunLengthStream.h"
#include "tests/filters/FilterTestSupport.h"
#include "tests/support/TestSupport.h"

using filtertest::lzwCodes9;
using filtertest::memStream;
using filtertest::MessageCapture;
using filtertest::readByChar;
using filtertest::readByChunks;

namespace {

const std::string hexMessage = "Illegal character <{0:02x}> in ASCIIHex stream";

TEST(ASCIIHexStream, DecodesDigitPairsAndEndsAtTheMarkerOrTheData)
{
    struct Case
    {
        std::string in;
        std::string out;
        int messages;
    };
    // An illegal character is reported and then counts as the digit 0: 6x becomes 0x60, a
    // backquote, with one message, and xy one zero byte with two. The NUL case needs its explicit
    // length, or the string would end at the NUL, and its split literal, or the NUL and the 1
    // would merge into one octal escape.
    const Case cases[] = {
        {"61 62>", "ab", 0},
        {"616>", "a`", 0},
        {"4a4B\n\t4c\r\f4D>trailing", "JKLM", 0},
        {"6x>", "`", 1},
        {"xy>", std::string(1, '\0'), 2},
        {">", "", 0},
        {"", "", 0},
        // The end of the data acts like '>': no byte before a first digit, a lone digit counts as followed by 0.
        {"6162", "ab", 0},
        {"616", "a`", 0},
        {"61 \n", "a", 0},
        // NUL is white space for PDF syntax, as for the lexer.
        {std::string("6\0"
                     "1>",
                     4),
         "a", 0},
    };
    for (const Case &c : cases) {
        MessageCapture capture;
        ASCIIHexStream s(memStream(c.in));
        EXPECT_EQ(readByChar(&s), c.out) << c.in;
        EXPECT_EQ(static_cast<int>(capture.messages().size()), c.messages) << c.in;
    }
    // The table only counts messages; this checks the wording, where x appears as its hex code 78.
    MessageCapture capture;
    ASCIIHexStream s(memStream("6x>"));
    readByChar(&s);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0], "Illegal character <78> in ASCIIHex stream");
}

TEST(ASCII85Stream, MatchesPythonsEncoderAndPadsShortGroups)
{
    // Encoded forms from Python's base64.a85encode(adobe=True), without the leading "<~".
    struct Case
    {
        std::string in;
        std::string out;
    };
    // Five characters give four bytes, and a short last group of n characters gives n - 1: @/
    // gives one byte, @:E^ three and a lone @ none. The nine characters starting with !! make 4 +
    // 3 = 7 bytes.
    const Case cases[] = {
        {"87cURD]j7BEbo80~>", "Hello world!"},
        {"z~>", std::string(4, '\0')},
        {"@/~>", "a"},
        {"@:B~>", "ab"},
        {"@:E^~>", "abc"},
        {"!!*-'\"9eu~>", std::string("\0\1\2\3\4\5\6", 7)},
        {"8 7c\nUR\tD]j7BEbo80~>", "Hello world!"},
        {"@:E^", "abc"},
        {"", ""},
        {"~>", ""},
        {"@~>", ""},
    };
    for (const Case &c : cases) {
        ASCII85Stream s(memStream(c.in));
        EXPECT_EQ(readByChar(&s), c.out) << c.in;
    }
}

TEST(RunLengthStream, CopiesLiteralRunsAndRepeats)
{
    struct Case
    {
        std::string in;
        std::string out;
    };
    // A length byte below 128 copies one more byte than its value, so 0x02 takes abc. Above 128 it
    // repeats the next byte 257 minus its value times: 0xfe gives 3, 0x81 gives 128. 0x80 ends the
    // data.
    const Case cases[] = {
        {"\x02"
         "abc\xfex\x80"
         "ignored",
         "abcxxx"},
        {std::string("\x00"
                     "q\x81z",
                     4),
         "q" + std::string(128, 'z')},
        {"\x7f" + std::string(128, 'L'), std::string(128, 'L')},
        // A cut literal run reads as 255s.
        {"\x03"
         "ab",
         "ab\xff\xff"},
        {"", ""},
    };
    for (const Case &c : cases) {
        RunLengthStream a(memStream(c.in));
        EXPECT_EQ(readByChar(&a), c.out);
        RunLengthStream b(memStream(c.in));
        // 128 is not a multiple of 7, so a long run has to carry over from one read to the next.
        EXPECT_EQ(readByChunks(&b, 7), c.out);
    }
}

TEST(LZWStream, DecodesLibtiffOutputAndEarlyChangeZero)
{
    const std::string pixels = testsupport::readFile(testsupport::dataPath("filters/lzw_tiff.raw"));
    // Both streams must decode to these 24576 bytes, so a fixture of the wrong size stops the test
    // here.
    ASSERT_EQ(pixels.size(), 256u * 96u);
    struct Case
    {
        const char *file;
        int early;
    };
    for (const Case c : {Case{"filters/lzw_tiff.bin", 1}, Case{"filters/lzw_early0.bin", 0}}) {
        const std::string data = testsupport::readFile(testsupport::dataPath(c.file));
        LZWStream byChar(memStream(data), 1, 1, 1, 8, c.early);
        EXPECT_TRUE(readByChar(&byChar) == pixels) << c.file;
        LZWStream byChunk(memStream(data), 1, 1, 1, 8, c.early);
        EXPECT_TRUE(readByChunks(&byChunk, 1000) == pixels) << c.file;
        // Read with the other EarlyChange, the code widths change at the wrong place.
        LZWStream wrong(memStream(data), 1, 1, 1, 8, 1 - c.early);
        EXPECT_FALSE(readByChar(&wrong) == pixels) << c.file;
    }
}

TEST(LZWStream, KwKwKCodesAndBadCodes)
{
    // 'a', then code 258 before it is defined: "a" + "aa".
    {
        LZWStream s(memStream(lzwCodes9({256, 'a', 258, 'b', 257})), 1, 1, 1, 8, 1);
        EXPECT_EQ(readByChar(&s), "aaab");
    }
    // A code beyond the next free one ends the data after what was decoded.
    {
        MessageCapture capture;
        // After x and y only 258 is defined and 259 is the next free code, so 300 cannot be
        // resolved and z is never reached.
        LZWStream s(memStream(lzwCodes9({256, 'x', 'y', 300, 'z'})), 1, 1, 1, 8, 1);
        EXPECT_EQ(readByChar(&s), "xy");
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_EQ(capture.messages()[0], "Bad LZW stream - unexpected code");
    }
    // Without the end code the data end with the input; a clear in the middle restarts the table.
    {
        // The first 258 is "ab". After the clear it is undefined again, so following c it gives
        // "cc".
        LZWStream s(memStream(lzwCodes9({'a', 'b', 258, 256, 'c', 258})), 1, 1, 1, 8, 1);
        EXPECT_EQ(readByChar(&s), "ababccc");
    }
}

TEST(SimpleDecoders, PostScriptFiltersAndBinaryFlags)
{
    ASCIIHexStream hex(memStream(""));
    EXPECT_EQ(hex.getPSFilter(2, "  ").value_or("none"), "  /ASCIIHexDecode filter\n");
    EXPECT_FALSE(hex.getPSFilter(1, "").has_value());
    EXPECT_FALSE(hex.isBinary());
    ASCII85Stream a85(memStream(""));
    EXPECT_EQ(a85.getPSFilter(2, "").value_or("none"), "/ASCII85Decode filter\n");
    EXPECT_FALSE(a85.isBinary());
    RunLengthStream rl(memStream(""));
    EXPECT_EQ(rl.getPSFilter(3, "").value_or("none"), "/RunLengthDecode filter\n");
    EXPECT_TRUE(rl.isBinary());
    LZWStream lzw1(memStream(""), 1, 1, 1, 8, 1);
    EXPECT_EQ(lzw1.getPSFilter(2, "").value_or("none"), "<< >> /LZWDecode filter\n");
    // EarlyChange is written out only when it is 0; lzw1 above, with 1, gets an empty dictionary.
    LZWStream lzw0(memStream(""), 1, 1, 1, 8, 0);
    EXPECT_EQ(lzw0.getPSFilter(2, "").value_or("none"), "<< /EarlyChange 0 >> /LZWDecode filter\n");
    // With 12 and 4 as the first parameters there is no filter text, even at level 3.
    LZWStream predicted(memStream(""), 12, 4, 1, 8, 1);
    EXPECT_FALSE(predicted.getPSFilter(3, "").has_value());
    EXPECT_TRUE(lzw0.isBinary());
    // A chain lists its filters innermost first.
    ASCII85Stream outer(std::make_unique<ASCIIHexStream>(memStream("")));
    EXPECT_EQ(outer.getPSFilter(2, "").value_or("none"), "/ASCIIHexDecode filter\n/ASCII85Decode filter\n");
}

} // namespace
