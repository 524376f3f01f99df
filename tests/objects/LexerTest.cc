/*
 * Feeds short inputs to a Lexer and compares the tokens it returns, described as text, with
 * expected lists. Most tests are tables run through checkCases, which also compares the error
 * messages raised while lexing. The others call the lexer step by step to check positions,
 * look-ahead, arrays of content streams and the search for a command. One test alternates token
 * reads with direct reads of the underlying stream, over stream kinds that do and do not lend
 * their buffer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/GooFile.h"
#include "objects/Lexer.h"
#include "tests/objects/TokenTestSupport.h"
#include "tests/support/TestSupport.h"

using tokentest::describe;
using tokentest::ErrorCapture;
using tokentest::memStream;

namespace {

// Every token up to the end of input, described.
std::vector<std::string> tokens(Lexer &lexer)
{
    std::vector<std::string> out;
    // The bound makes a lexer that never reports the end of input fail the comparison instead of
    // hanging the test run. Error tokens do not stop the loop; only EOF does.
    for (int guard = 0; guard < 100000; ++guard) {
        Object obj = lexer.getObj();
        if (obj.isEOF()) {
            break;
        }
        out.push_back(describe(obj));
    }
    return out;
}

std::vector<std::string> tokens(const std::string &input)
{
    // The temporary stream is handed over to the lexer, so nothing else has to keep it alive. The
    // null first argument means that there is no object table behind the input.
    Lexer lexer(nullptr, memStream(input));
    return tokens(lexer);
}

// One row of a table test. The messages are compared in the order they were raised, and an empty
// list demands that lexing raised none.
struct TokenCase
{
    const char *name;
    std::string input;
    std::vector<std::string> expected;
    std::vector<std::string> messages;
};

void checkCases(const std::vector<TokenCase> &cases)
{
    for (const TokenCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case and before the lexer runs, so that it holds the messages of
        // this case alone.
        ErrorCapture capture;
        EXPECT_EQ(tokens(c.input), c.expected);
        EXPECT_EQ(capture.messages(), c.messages);
    }
}

TEST(Lexer, Numbers)
{
    // Rows sit on both sides of each limit: 2147483647 is 214748364 * 10 + 7 and stays an int,
    // while a final 8 makes it an int64. The 64-bit limit applies to the digits without their
    // sign, so 9223372036854775808 turns real with a minus too. A second sign or point before or
    // after digits can start a new number: "--5" is 0 and then -5, and "0.5.3" is 0.5 and then .3,
    // where 0.30000000000000004 is what 3 * 0.1 gives in a double.
    checkCases({
        {"largest 32-bit", "2147483647", {"int 2147483647"}, {}},
        {"one more is 64-bit", "2147483648", {"int64 2147483648"}, {}},
        {"smallest 32-bit", "-2147483648", {"int -2147483648"}, {}},
        {"below it", "-2147483649", {"int64 -2147483649"}, {}},
        {"214748364 and a 7 still fit", "+2147483647", {"int 2147483647"}, {}},
        {"largest 64-bit", "9223372036854775807", {"int64 9223372036854775807"}, {}},
        {"one more is real", "9223372036854775808", {"real 9.2233720368547758e+18"}, {}},
        {"negative beyond 64 bits", "-9223372036854775808", {"real -9.2233720368547758e+18"}, {}},
        {"digits keep coming as a double", "100000000000000000000", {"real 1e+20"}, {}},
        {"lone signs are zero", "+ -", {"int 0", "int 0"}, {}},
        {"lone point", ".", {"real 0"}, {}},
        {"fraction first", "-.5 .25", {"real -0.5", "real 0.25"}, {}},
        {"double minus", "--5", {"int 0", "int -5"}, {}},
        {"two points", "0.5.3", {"real 0.5", "real 0.30000000000000004"}, {}},
        {"minus inside the fraction", "1.2-3", {"real 1.23"}, {"Badly formatted number"}},
        {"64-bit value with a fraction", "2147483648.5", {"real 2147483648.5"}, {}},
        {"number ends at a delimiter", "12/A", {"int 12", "name A"}, {}},
        {"number ends at a letter", "3.5x", {"real 3.5", "cmd x"}, {}},
    });
}

TEST(Lexer, LiteralStrings)
{
    // Strings are described as the hex of their bytes, so "(a(b)c)" is one token, 61 28 62 29 63.
    // Octal escapes take at most three digits and keep the low eight bits: \0627 is 0x32 followed
    // by the digit 7 (0x37), and \777 is 511, cut to 0xff. An unknown escape such as \q leaves
    // just the letter. An unterminated string is still returned with the bytes read so far.
    checkCases({
        {"nested parentheses kept",
         "(a(b)c)",
         {"string 61286229"
          "63"},
         {}},
        {"unbalanced close ends it", "(a)b)", {"string 61", "cmd b", "error"}, {"Illegal character ')'"}},
        {"escapes", "(\\n\\r\\t\\b\\f\\\\\\(\\)\\q)", {"string 0a0d09080c5c282971"}, {}},
        {"octal", "(\\062\\0627\\7\\777)", {"string 32323707ff"}, {}},
        {"line continuation LF", "(a\\\nb)", {"string 6162"}, {}},
        {"line continuation CR LF", "(a\\\r\nb)", {"string 6162"}, {}},
        {"line continuation CR", "(a\\\rb)", {"string 6162"}, {}},
        {"bare line ends kept", "(a\r\nb)", {"string 610d0a62"}, {}},
        {"unterminated", "(abc", {"string 616263"}, {"Unterminated string"}},
        {"unterminated after backslash", "(abc\\", {"string 616263"}, {"Unterminated string"}},
        {"UTF-8 mark becomes UTF-16", "(\xef\xbb\xbf\x41)", {"string feff0041"}, {}},
        {"UTF-8 mark alone stays", "(\xef\xbb\xbf)", {"string efbbbf"}, {}},
    });
}

TEST(Lexer, HexStrings)
{
    // A missing second digit counts as zero, so a lone 4 gives 0x40, and whitespace between digits
    // does not matter. An illegal character takes the place of a zero digit and does not end the
    // string, even when it is a delimiter such as the slash.
    checkCases({
        {"pairs with spaces", "<48 65\n6c6C 6F>", {"string 48656c6c6f"}, {}},
        {"odd digit after a space", "<41 4>", {"string 4140"}, {}},
        {"illegal digit counts as zero", "<4G>", {"string 40"}, {"Illegal character <47> in hex string"}},
        {"delimiter inside", "<4/>", {"string 40"}, {"Illegal character <2f> in hex string"}},
        {"empty", "<>", {"string "}, {}},
        {"unterminated", "<414", {"string 4140"}, {"Unterminated hex string"}},
        {"UTF-8 mark", "<efbbbf41>", {"string feff0041"}, {}},
    });
}

// The form a string was written in stays beside its bytes, through copies and moves.
TEST(Lexer, HexStringsAreMarked)
{
    // The two inputs with a UTF-8 mark have their bytes converted to UTF-16, which must not change
    // how the string is marked.
    const struct
    {
        const char *input;
        bool hex;
    } cases[] = {{"(48)", false}, {"<48>", true}, {"<>", true}, {"<efbbbf41>", true}, {"(\xef\xbb\xbf\x41)", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        Lexer lexer(nullptr, memStream(c.input));
        Object obj = lexer.getObj();
        // A hex string from the lexer has the ordinary string type, not the separate objHexString
        // type; the mark is the only difference.
        ASSERT_TRUE(obj.isString());
        EXPECT_EQ(obj.isWrittenInHex(), c.hex);
        EXPECT_EQ(obj.copy().isWrittenInHex(), c.hex);
        // The move comes last because it leaves obj dead; the checks on obj and its copy have to
        // be done before it.
        const Object moved = std::move(obj);
        EXPECT_EQ(moved.isWrittenInHex(), c.hex);
    }
}

TEST(Lexer, Names)
{
    // A hash is an escape only when a hex digit follows: #20 becomes a space, while "# " and "#x"
    // keep the hash. If the second digit is bad it is swallowed and counts as zero, so #4G gives
    // 0x40, the at sign. A slash followed by a space is a valid name of no characters.
    checkCases({
        {"hex escape", "/A#20B", {"name A B"}, {}},
        {"hash before space kept", "/A# B", {"name A#", "cmd B"}, {}},
        {"hash before a non-digit kept", "/A#xy", {"name A#xy"}, {}},
        {"bad second digit is consumed", "/A#4G/B", {"name A@", "name B"}, {"Illegal digit in hex char in name"}},
        {"empty name", "/ /A", {"name ", "name A"}, {}},
        {"names end at delimiters", "/A/B(c)", {"name A", "name B", "string 63"}, {}},
        {"bytes above 0x7f are regular", "/\xe9t\xe9", {"name \xe9t\xe9"}, {}},
    });
}

TEST(Lexer, NameLengthLimits)
{
    const std::string warning = "Warning: name token is longer than what the specification says it can be";
    const std::string hostile = "Error: name token is larger than 1 MB. Suspicion of hostile file. Stopping parsing";
    struct Row
    {
        size_t length;
        bool isName;
        std::vector<std::string> messages;
    };
    // Lengths leave out the slash. 127 bytes is the last length without a message, and 1048575 the
    // last that still gives a name. One byte more reaches 1 MB, 1048576: the warning given at 128
    // has already been raised by then, the second message follows, and the lexer returns EOF
    // although input is left.
    const Row rows[] = {
        {127, true, {}},
        {128, true, {warning}},
        {1048575, true, {warning}},
        {1048576, false, {warning, hostile}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.length);
        ErrorCapture capture;
        Lexer lexer(nullptr, memStream("/" + std::string(row.length, 'n') + " 5"));
        Object obj = lexer.getObj();
        if (row.isName) {
            ASSERT_TRUE(obj.isName());
            EXPECT_EQ(obj.getNameString().size(), row.length);
        } else {
            EXPECT_TRUE(obj.isEOF());
        }
        EXPECT_EQ(capture.messages(), row.messages);
    }
}

TEST(Lexer, CommandsAndKeywords)
{
    // Keywords are matched with their case, so True is an ordinary command. "<<>>" splits into two
    // tokens without a space between them. A comment ends at a bare CR as well, which is why the 2
    // after "%two" is still read.
    checkCases({
        {"keywords", "true false null True", {"true", "false", "null", "cmd True"}, {}},
        {"delimiters", "<< >> [ ] <<>>", {"cmd <<", "cmd >>", "cmd [", "cmd ]", "cmd <<", "cmd >>"}, {}},
        {"illegal characters",
         "> { }",
         {"error", "error", "error"},
         {"Illegal character '>'", "Illegal character '{'", "Illegal character '}'"}},
        {"comments", "% one\n1%two\r2 %three", {"int 1", "int 2"}, {}},
        {"operators", "BT/F1 12 Tf ET", {"cmd BT", "name F1", "int 12", "cmd Tf", "cmd ET"}, {}},
    });
}

TEST(Lexer, CommandLengthLimit)
{
    struct Row
    {
        size_t length;
        std::vector<size_t> pieces;
        int errors;
    };
    // The message comes when a token reaches 128 bytes, even if nothing follows it. So 200 bytes
    // give 128 and 72 with one message, and 256 bytes give two full pieces with two messages; the
    // cut loses no bytes.
    const Row rows[] = {
        {127, {127}, 0},
        {128, {128}, 1},
        {200, {128, 72}, 1},
        {256, {128, 128}, 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.length);
        ErrorCapture capture;
        Lexer lexer(nullptr, memStream(std::string(row.length, 'c')));
        std::vector<size_t> pieces;
        for (Object obj = lexer.getObj(); !obj.isEOF(); obj = lexer.getObj()) {
            ASSERT_TRUE(obj.isCmd());
            pieces.push_back(std::string(obj.getCmd()).size());
        }
        EXPECT_EQ(pieces, row.pieces);
        EXPECT_EQ(capture.messages(), std::vector<std::string>(row.errors, "Command token too long"));
    }
}

TEST(Lexer, MessagesCarryTheStreamPosition)
{
    ErrorCapture capture;
    Lexer lexer(nullptr, memStream("12 > (ab"));
    // The three calls return the 12, the error for '>' and the unterminated string. The '>' is at
    // offset 3, so reading it and one more byte makes the reported position 5.
    lexer.getObj();
    lexer.getObj();
    lexer.getObj();
    // The lexer has read one byte ahead of the '>' when it reports it; at the end of input there is no
    // stream any more.
    EXPECT_EQ(capture.formatted(), (std::vector<std::string>{"1 5 Illegal character '>'", "1 -1 Unterminated string"}));
}

// Builds an array object with one stream per part, the form in which a page's contents can be
// split. Callers keep the result in a local declared before the lexer, so that it outlives the
// lexer reading through the pointer.
Object contentArray(const std::vector<std::string> &parts)
{
    auto array = std::make_unique<Array>(nullptr);
    for (const std::string &part : parts) {
        array->add(Object(memStream(part)));
    }
    return Object(std::move(array));
}

TEST(Lexer, ContentArrays)
{
    struct Row
    {
        const char *name;
        std::vector<std::string> parts;
        std::vector<std::string> expected;
    };
    // The end of a stream ends a number, name or command, so "0 0 1" and "2 re" give 1 and 2, not
    // 12. A string does not end there and collects its bytes from the next stream.
    const Row rows[] = {
        {"numbers do not run on", {"0 0 1", "2 re"}, {"int 0", "int 0", "int 1", "int 2", "cmd re"}},
        {"commands do not run on", {"q", "Q"}, {"cmd q", "cmd Q"}},
        {"names do not run on", {"/A", "B"}, {"name A", "cmd B"}},
        {"strings continue", {"(ab", "c)"}, {"string 616263"}},
        {"empty streams are skipped", {"1", "", "", "2"}, {"int 1", "int 2"}},
        {"no streams", {}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Object contents = contentArray(row.parts);
        Lexer lexer(nullptr, &contents);
        // The tokens must be drained first: the stream is null and the position -1 only once the
        // last stream has been used up.
        EXPECT_EQ(tokens(lexer), row.expected);
        EXPECT_EQ(lexer.getStream(), nullptr);
        EXPECT_EQ(lexer.getPos(), -1);
    }
}

TEST(Lexer, ContentArrayEndsAtFirstNonStream)
{
    auto array = std::make_unique<Array>(nullptr);
    array->add(Object(memStream("1")));
    // The integer stops the lexer for good. The stream after it is never reached, and a further
    // getChar still gives EOF.
    array->add(Object(7));
    array->add(Object(memStream("2")));
    Object contents(std::move(array));
    Lexer lexer(nullptr, &contents);
    EXPECT_EQ(tokens(lexer), std::vector<std::string>{"int 1"});
    EXPECT_EQ(lexer.getChar(), EOF);
}

TEST(Lexer, SingleStreamObject)
{
    Object str(memStream("1 2"));
    Lexer lexer(nullptr, &str);
    EXPECT_EQ(tokens(lexer), (std::vector<std::string>{"int 1", "int 2"}));
}

TEST(LexerDeathTest, OnlyStreamsAndArraysCanBeRead)
{
    // In this style the child process starts the test program again and runs just this test, which
    // is dependable even when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Object number(7);
    EXPECT_DEATH(Lexer(nullptr, &number), "Call to Object where the object was type 1, not the expected type 6\n");
    Object moved(memStream("1"));
    // Moving into taker leaves moved dead, so the constructor meets a dead object rather than one
    // of a wrong type.
    const Object taker(std::move(moved));
    EXPECT_DEATH(Lexer(nullptr, &moved), "Call to dead object\n");
}

// A zlib stream of stored blocks, so that the inflater delivers the bytes in several fills.
std::string storedZlib(const std::string &data)
{
    // The two-byte zlib header. Read as a big-endian number it must be a multiple of 31: 0x7801 is
    // 30721, or 31 * 991.
    std::string out = "\x78\x01";
    constexpr size_t block = 1000;
    // The test for at == 0 lets empty data through once, because a deflate stream needs at least
    // one block, the final one.
    for (size_t at = 0; at < data.size() || at == 0; at += block) {
        const size_t n = std::min(block, data.size() - at);
        // Bit 0 marks the final block and the two bits above it, left zero, say that the block is
        // stored. The rest of the byte is padding, since the length has to start on a byte
        // boundary.
        out += static_cast<char>(at + n >= data.size() ? 1 : 0);
        // The length goes low byte first, followed by its complement in the same order, which an
        // inflater checks. For 1000 bytes (0x03e8) this writes e8 03 17 fc.
        out += static_cast<char>(n & 0xff);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(~n & 0xff);
        out += static_cast<char>((~n >> 8) & 0xff);
        out += data.substr(at, n);
        if (n == 0) {
            break;
        }
    }
    // The Adler-32 checksum of the uncompressed data, with the first sum starting at 1. For the
    // single byte "a" both sums are 98, giving 0x00620062.
    unsigned a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const unsigned adler = (b << 16) | a;
    // Unlike the block lengths, the checksum is stored high byte first.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((adler >> shift) & 0xff);
    }
    return out;
}

// The lexer scans the buffers of the streams that lend them in place; whoever reads the stream directly in
// between (the data of an inline image) must find it where the tokens stopped, and the tokens must resume
// where that reading stopped, across refills of the buffer and for streams that lend nothing.
TEST(Lexer, TokensAndDirectReadsOfTheStreamTakeTurns)
{
    // At 2500 bytes the image spans more than two of the 1000-byte blocks, so the direct read has
    // to cross refills.
    const std::string image(2500, '\xa5');
    // The image starts at offset 7, after "1 2 ID ". The 3000 spaces put the last command several
    // blocks further on, so skipping whitespace crosses refills too.
    const std::string input = "1 2 ID " + image + " 3 (s) /N" + std::string(3000, ' ') + "EI";
    const std::string hex = [&] {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : input) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        // The closing '>' is the end mark of hex-encoded data.
        return out + ">";
    }();
    testsupport::TempFile temp(input);
    std::unique_ptr<GooFile> file = GooFile::open(temp.path());
    struct Row
    {
        const char *name;
        // A factory rather than a stream, because each lexer takes its stream over and rows with
        // positions need a second one.
        std::function<std::unique_ptr<Stream>()> make;
        bool positions; // whether getPos counts the decoded bytes
    };
    const Row rows[] = {
        {"memory", [&] { return memStream(input); }, true},
        {"file", [&] { return std::make_unique<FileStream>(file.get(), 0, true, input.size(), Object(objNull)); },
         true},
        {"inflated", [&] { return Stream::makeFilter("FlateDecode", memStream(storedZlib(input)), nullptr); }, false},
        {"lends no buffer", [&] { return Stream::makeFilter("ASCIIHexDecode", memStream(hex), nullptr); }, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Lexer lexer(nullptr, row.make());
        EXPECT_EQ(describe(lexer.getObj()), "int 1");
        EXPECT_EQ(describe(lexer.getObj()), "int 2");
        EXPECT_EQ(describe(lexer.getObj()), "cmd ID");
        // The space after ID has been looked at; it is taken, and the image data follow.
        lexer.skipChar();
        if (row.positions) {
            EXPECT_EQ(lexer.getPos(), 7);
        }
        Stream *str = lexer.getStream();
        ASSERT_NE(str, nullptr);
        std::string read(image.size(), '\0');
        // Reads past the lexer, straight from the stream. It must get the full count, starting
        // right after the byte that skipChar took.
        ASSERT_EQ(str->fetchChars(static_cast<int>(read.size()), reinterpret_cast<unsigned char *>(read.data())),
                  static_cast<int>(read.size()));
        EXPECT_EQ(read, image);
        EXPECT_EQ(describe(lexer.getObj()), "int 3");
        if (row.positions) {
            // The image ends at offset 2507. The space, the 3 and the byte looked at behind it
            // make 2510.
            EXPECT_EQ(lexer.getPos(), 7 + 2500 + 3);
        }
        EXPECT_EQ(describe(lexer.getObj()), "string 73");
        EXPECT_EQ(describe(lexer.getObj()), "name N");
        EXPECT_EQ(describe(lexer.getObj()), "cmd EI");
        EXPECT_TRUE(lexer.getObj().isEOF());
        if (row.positions) {
            // A reposition forgets the bytes scanned ahead.
            Lexer again(nullptr, row.make());
            EXPECT_EQ(describe(again.getObj()), "int 1");
            again.setPos(4);
            EXPECT_EQ(describe(again.getObj()), "cmd ID");
            EXPECT_EQ(again.getPos(), 7);
        }
    }
}

TEST(Lexer, LookAheadStaysInsideTheCurrentStream)
{
    Object contents = contentArray({"a", "b"});
    Lexer lexer(nullptr, &contents);
    EXPECT_EQ(lexer.getChar(), 'a');
    // Looking ahead reports the end of the current stream, but getChar moves on to the next one.
    // This is the difference behind ContentArrays, where a number stops at the boundary and a
    // string goes on.
    EXPECT_EQ(lexer.lookChar(), EOF);
    EXPECT_EQ(lexer.getChar(), 'b');
    EXPECT_EQ(lexer.getChar(), EOF);
}

TEST(Lexer, SearchForCommand)
{
    struct Row
    {
        const char *name;
        std::string input;
        int objNum;
        std::string found;
        std::string next;
    };
    const std::string longRun(300, 'x');
    // The next column shows where the search left the input. In the second row it is "int 1", so
    // the name /endstream was passed over and the separate word matched. In the last row the
    // result is a command with empty text and nothing has been consumed.
    const Row rows[] = {
        {"skips other tokens", "junk (str) 12 endstream endobj", -1, "endstream", "cmd endobj"},
        {"a delimiter starts a token", "/endstream endstream 1", -1, "endstream", "int 1"},
        // 300 bytes: tokens of 127 bytes, each followed by a dropped byte, then 44 bytes.
        {"long runs are cut", longRun + " endstream", -1, "endstream", "eof"},
        {"without a table the object cannot be checked", "a endstream", 0, "", "cmd a"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Lexer lexer(nullptr, memStream(row.input));
        Object found = lexer.getObj("endstream", row.objNum);
        ASSERT_TRUE(found.isCmd());
        EXPECT_EQ(std::string(found.getCmd()), row.found);
        EXPECT_EQ(describe(lexer.getObj()), row.next);
    }
    Lexer lexer(nullptr, memStream("abc def"));
    // When the command does not occur, the search runs to the end of input and returns EOF.
    EXPECT_TRUE(lexer.getObj("endstream", -1).isEOF());
}

TEST(Lexer, SkipToNextLine)
{
    struct Row
    {
        std::string input;
        std::string next;
    };
    // CR LF counts as one line end. With two line feeds the second one is left, and getObj skips
    // it as whitespace. Without any line end the whole input is dropped.
    const Row rows[] = {
        {"stream\nA", "cmd A"},   {"stream\r\nA", "cmd A"}, {"stream\rA", "cmd A"},
        {"stream\n\nA", "cmd A"}, {"stream", "eof"},
    };
    for (const Row &row : rows) {
        Lexer lexer(nullptr, memStream(row.input));
        lexer.skipToNextLine();
        EXPECT_EQ(describe(lexer.getObj()), row.next) << row.input;
    }
}

TEST(Lexer, IsSpace)
{
    // The range goes one past a byte on both sides: -1 is EOF and must not count as a space, nor
    // may 256. The vertical tab, 11, is not a space here, but the null byte is.
    for (int c = -1; c < 257; ++c) {
        const bool expected = c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
        EXPECT_EQ(Lexer::isSpace(c), expected) << c;
    }
}

} // namespace
