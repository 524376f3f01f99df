/*
 * Feeds short inputs from memory to the parser and compares the resulting objects, written out as
 * text, and mostly also the messages reported. Tables of cases cover numbers, containers, strict
 * mode, the nesting limit and streams; most run without a cross-reference table, which changes how
 * a wrong stream length is repaired. The decryption tests first encrypt their input for object 7 0
 * and then parse it under the same number, once for each cipher. Order matters throughout, because
 * every read moves the parser on in its input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/Decrypt.h"
#include "objects/Parser.h"
#include "objects/XRef.h"
#include "tests/objects/TokenTestSupport.h"

using tokentest::describe;
using tokentest::ErrorCapture;
using tokentest::hexBytes;
using tokentest::memStream;
using tokentest::readAll;

using namespace std::string_literals;

namespace {

// Every object up to the end of input, described.
std::vector<std::string> objects(Parser &parser, bool strict = false)
{
    std::vector<std::string> out;
    // The bound ends the loop even if the parser stopped making progress and did not reach the end
    // of input. Error objects do not end it; they are recorded like others.
    for (int guard = 0; guard < 10000; ++guard) {
        Object obj = parser.getObj(false, nullptr, cryptRC4, 0, 0, 0, 0, strict, true);
        if (obj.isEOF()) {
            break;
        }
        out.push_back(describe(obj));
    }
    return out;
}

std::vector<std::string> objects(const std::string &input, bool strict = false)
{
    // No cross-reference table is given, so these inputs must not depend on looking up another
    // object.
    Parser parser(nullptr, memStream(input), true);
    return objects(parser, strict);
}

// Both lists are compared whole and in order, so an additional object or message fails the case
// just as a missing one does.
struct ObjectCase
{
    const char *name;
    std::string input;
    std::vector<std::string> expected;
    std::vector<std::string> messages;
};

void checkCases(const std::vector<ObjectCase> &cases, bool strict = false)
{
    for (const ObjectCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps the messages of one input out of the comparison for
        // the next.
        ErrorCapture capture;
        EXPECT_EQ(objects(c.input, strict), c.expected);
        EXPECT_EQ(capture.messages(), c.messages);
    }
}

TEST(Parser, NumbersAndReferences)
{
    // A reference needs two integers and then R, so the parser has to look ahead before it can
    // return the first integer. When R does not follow, the integers come out one by one. A bad
    // number or generation still uses up the three tokens and gives a single none. 2147483648 is
    // one more than a 32-bit int holds, so it does not count as an object number.
    checkCases({
        {"reference", "1 0 R", {"ref 1 0"}, {}},
        {"object number 0", "0 0 R", {"none"}, {}},
        {"negative generation", "5 -1 R", {"none"}, {}},
        {"negative number", "-3 0 R", {"none"}, {}},
        {"two integers", "12 13", {"int 12", "int 13"}, {}},
        {"not R", "1 0 S", {"int 1", "int 0", "cmd S"}, {}},
        {"64-bit number is no reference", "2147483648 0 R", {"int64 2147483648", "int 0", "cmd R"}, {}},
        {"real generation is no reference", "1 0.0 R", {"int 1", "real 0", "cmd R"}, {}},
        {"references in an array", "[1 0 R 2 3 0 R]", {"[ref 1 0, int 2, ref 3 0]"}, {}},
    });
}

TEST(Parser, Dictionaries)
{
    // A key takes the next object as its value even if that is the closing mark. In "<< /A 1 /B >>
    // >>" the first >> becomes the value of B and the second closes the dictionary; with a single
    // >> the input ends while the dictionary is still open. After an error token the dictionary is
    // given up, and the rest of its tokens appear as objects of their own.
    checkCases({
        {"nested", "<< /A [1 (x)] /B << /C /D >> >>", {"<<A: [int 1, string 78], B: <<C: name D>>>>"}, {}},
        {"a key takes whatever follows", "<< /A 1 /B >> >>", {"<<A: int 1, B: cmd >>>>"}, {}},
        {"end of input after a key", "<< /A 1 /B >>", {"<<A: int 1, B: cmd >>>>"}, {"End of file inside dictionary"}},
        {"end of input after a value", "<< /A 1", {"<<A: int 1>>"}, {"End of file inside dictionary"}},
        {"keys that are not names are skipped",
         "<< 1 2 /A 3 >>",
         {"<<A: int 3>>"},
         {"Dictionary key must be a name object", "Dictionary key must be a name object"}},
        {"duplicate keys are kept", "<< /A 1 /A 2 >>", {"<<A: int 1, A: int 2>>"}, {}},
        {"an error token ends the dictionary",
         "<< /A ) /B 2 >>",
         {"<<>>", "name B", "int 2", "cmd >>"},
         {"Illegal character ')'"}},
        {"empty", "<<>>", {"<<>>"}, {}},
    });
}

TEST(Parser, Arrays)
{
    // At the end of input the elements read so far are kept, and a closing bracket outside an
    // array is an ordinary command.
    checkCases({
        {"empty", "[]", {"[]"}, {}},
        {"nested", "[[1] [[]]]", {"[[int 1], [[]]]"}, {}},
        {"end of input", "[1 2", {"[int 1, int 2]"}, {"End of file inside array"}},
        {"closing bracket alone", "]", {"cmd ]"}, {}},
    });
}

// The parser fills a released array again for the next one: an array still held keeps its elements whatever is
// read after it, and a refilled one holds the new elements alone.
TEST(Parser, ArraysStillHeldKeepTheirElements)
{
    Parser parser(nullptr, memStream("[1 2 3] [(a) 4] [5] [[6] 7] [8 9 10 11]"), false);
    Object first = parser.getObj();
    Object second = parser.getObj();
    EXPECT_EQ(describe(first), "[int 1, int 2, int 3]");
    EXPECT_EQ(describe(second), "[string 61, int 4]");
    // This pointer is kept only to compare addresses. The array must be released before the third
    // read, or it could not be used again.
    const Array *released = second.getArray();
    second = Object();
    Object third = parser.getObj();
    EXPECT_EQ(third.getArray(), released) << "the released array serves again";
    EXPECT_EQ(describe(third), "[int 5]");
    third = Object();
    Object nested = parser.getObj();
    EXPECT_EQ(describe(nested), "[[int 6], int 7]");
    // The nested array is still held during this read, so the checks below would show if its
    // storage, or that of the first array, had been filled again.
    Object last = parser.getObj();
    EXPECT_EQ(describe(last), "[int 8, int 9, int 10, int 11]");
    EXPECT_EQ(describe(first), "[int 1, int 2, int 3]");
    EXPECT_EQ(describe(nested), "[[int 6], int 7]");
}

TEST(Parser, StrictModeRefusesRepairs)
{
    // Strict mode returns an error in place of the partly read container, and the token that
    // caused it stays unread. So "<< 1 2 /A 3 >>" gives the error and then goes on with int 1, and
    // "<< /A ) >>" gives a second error for the bad character itself.
    checkCases(
        {
            {"key not a name",
             "<< 1 2 /A 3 >>",
             {"error", "int 1", "int 2", "name A", "int 3", "cmd >>"},
             {"Dictionary key must be a name object"}},
            {"end of input in a dictionary", "<< /A 1", {"error"}, {"End of file inside dictionary"}},
            {"end of input in an array", "[1 2", {"error"}, {"End of file inside array"}},
            {"error token after a key", "<< /A ) >>", {"error", "error", "cmd >>"}, {"Illegal character ')'"}},
            {"sound input", "<< /A [1] >>", {"<<A: [int 1]>>"}, {}},
        },
        true);
}

std::string nested(int depth)
{
    // The brackets are balanced: a depth of 2 gives "[[]]".
    return std::string(depth, '[') + std::string(depth, ']');
}

// The depth of nested arrays along the first elements.
int arrayDepth(const Object &obj, bool *innermostEmpty)
{
    // For "[[]]" the outer array counts 1 and has an element, the inner one counts 2 and is empty,
    // so the result is 2 with the flag set. If the walk ends at something that is not an array,
    // the flag is left false.
    int depth = 0;
    const Object *cur = &obj;
    while (cur->isArray()) {
        ++depth;
        *innermostEmpty = cur->arrayGetLength() == 0;
        // An empty array has no element 0 to step into.
        if (*innermostEmpty) {
            break;
        }
        cur = &cur->getArray()->getNF(0);
    }
    return depth;
}

TEST(Parser, NestingLimit)
{
    struct Row
    {
        int brackets;
        int depth;
        // The object that follows the outermost array; an empty text means that it is not checked.
        std::string next;
    };
    const Row rows[] = {
        {499, 499, "eof"},
        {500, 500, "eof"},
        // The 501st bracket is where the innermost array at depth 499 gives up; its tokens go to the levels
        // above, so one closing bracket is left over.
        {501, 500, "cmd ]"},
        // Many brackets more: each level below the limit fills up with empty arrays, and nothing recurses
        // further.
        {2000, 500, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.brackets);
        ErrorCapture capture;
        Parser parser(nullptr, memStream(nested(row.brackets)), true);
        bool innermostEmpty = false;
        // The parsed object is a temporary that lives until this whole expression is done, which
        // is long enough for the pointers used while walking down.
        EXPECT_EQ(arrayDepth(parser.getObj(), &innermostEmpty), row.depth);
        EXPECT_TRUE(innermostEmpty);
        if (!row.next.empty()) {
            EXPECT_EQ(describe(parser.getObj()), row.next);
        }
    }
}

TEST(Parser, NestingLimitOfDictionariesAndStrictMode)
{
    ErrorCapture capture;
    std::string deep;
    // None of the 3000 dictionaries is closed, and they go far beyond the 500 levels that arrays
    // reach in the test above. The parser must still come back with a dictionary.
    for (int i = 0; i < 3000; ++i) {
        deep += "<< /A ";
    }
    Parser parser(nullptr, memStream(deep), true);
    EXPECT_TRUE(parser.getObj().isDictObject());

    Parser atLimit(nullptr, memStream("[1] 2"), true);
    // The recursion argument makes the parser believe it is already at the limit, so no deep input
    // is needed.
    EXPECT_TRUE(atLimit.getObj(false, nullptr, cryptRC4, 0, 0, 0, Parser::maxRecursion, false, true).isError());
    // Nothing was consumed.
    EXPECT_EQ(describe(atLimit.getObj()), "[int 1]");

    Parser strict(nullptr, memStream("[1] 2"), true);
    // One level below the limit the array is still opened, but reading its element fails. Strict
    // mode makes the whole array an error, while the tolerant parser below keeps it as an empty
    // one.
    EXPECT_TRUE(strict.getObj(false, nullptr, cryptRC4, 0, 0, 0, Parser::maxRecursion - 1, true, true).isError());
    Parser repaired(nullptr, memStream("[1] 2"), true);
    EXPECT_EQ(describe(repaired.getObj(false, nullptr, cryptRC4, 0, 0, 0, Parser::maxRecursion - 1, false, true)),
              "[]");
}

TEST(Parser, SimpleOnlyLeavesContainersAsCommands)
{
    Parser parser(nullptr, memStream("[1 0 R] << >>"), true);
    std::vector<std::string> out;
    // With the first argument true, brackets come out as commands, yet "1 0 R" is still joined
    // into one reference.
    for (Object obj = parser.getObj(true, nullptr, cryptRC4, 0, 0, 0); !obj.isEOF();
         obj = parser.getObj(true, nullptr, cryptRC4, 0, 0, 0)) {
        out.push_back(describe(obj));
    }
    EXPECT_EQ(out, (std::vector<std::string>{"cmd [", "ref 1 0", "cmd ]", "cmd <<", "cmd >>"}));
}

// The data of the stream object that the parser reads first from input.
struct StreamResult
{
    // The data and the dictionary are filled in only if this is true; the next object is described
    // in either case.
    bool isStream = false;
    std::string data;
    std::string dict;
    std::string next;
};

StreamResult parseStream(const std::string &input, XRef *xref = nullptr, bool strict = false,
                         const unsigned char *fileKey = nullptr, CryptAlgorithm algorithm = cryptRC4, int keyLength = 0)
{
    Parser parser(xref, memStream(input), true);
    // The number 7 and generation 0 must match those used in encrypted(), or encrypted stream data
    // would not decrypt to the plain text.
    Object obj = parser.getObj(false, fileKey, algorithm, keyLength, 7, 0, 0, strict, true);
    StreamResult result;
    result.isStream = obj.isStream();
    if (result.isStream) {
        // The data are read to their end before the parser is asked for the next object.
        result.data = readAll(obj.getStream());
        result.dict = describe(*obj.getStream()->getDictObject());
    }
    // This read passes no key, so it suits only input in which something unencrypted, such as
    // endobj, follows the stream.
    result.next = describe(parser.getObj());
    return result;
}

TEST(Parser, StreamsWithTheirLength)
{
    struct Row
    {
        const char *name;
        std::string input;
        std::string data;
    };
    // The suffix on the binary row keeps its zero byte; without it the string would end there. Its
    // four data bytes are the zero, a closing parenthesis, 0xff and an opening one.
    const Row rows[] = {
        {"line feed", "<< /Length 5 >>\nstream\nHELLO\nendstream\nendobj", "HELLO"},
        {"CR LF", "<< /Length 5 >> stream\r\nHELLO\r\nendstream endobj", "HELLO"},
        // The byte after a lone CR has been read ahead; it belongs to the data.
        {"lone CR", "<< /Length 5 >> stream\rHELLO endstream endobj", "HELLO"},
        {"empty", "<< /Length 0 >> stream\n endstream endobj", ""},
        {"binary data", "<< /Length 4 >> stream\n\0)\xff(\nendstream endobj"s, "\0)\xff("s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ErrorCapture capture;
        const StreamResult r = parseStream(row.input);
        EXPECT_TRUE(r.isStream);
        EXPECT_EQ(r.data, row.data);
        // Getting endobj here shows that endstream was consumed together with the stream.
        EXPECT_EQ(r.next, "cmd endobj");
        EXPECT_TRUE(capture.records().empty());
    }
}

TEST(Parser, StreamsWithAWrongLength)
{
    const std::string missing = "Missing 'endstream' or incorrect stream length";
    // Length 5 covers just HELLO, so " WORLD" stands where endstream is expected. The three blocks
    // parse this same input without a table, with an empty table and in strict mode.
    const std::string input = "<< /Length 5 >>\nstream\nHELLO WORLD\nendstream\nendobj";
    {
        // Without a table the data run on for 5000 bytes more, here to the end of the input.
        ErrorCapture capture;
        const StreamResult r = parseStream(input);
        EXPECT_TRUE(r.isStream);
        EXPECT_EQ(r.data, "HELLO WORLD\nendstream\nendobj");
        EXPECT_EQ(capture.messages(), std::vector<std::string>{missing});
    }
    {
        // A table that does not know the object stops the search at once: the data end where it stopped.
        ErrorCapture capture;
        XRef xref;
        const StreamResult r = parseStream(input, &xref);
        EXPECT_TRUE(r.isStream);
        EXPECT_EQ(r.data, "HELLO WORLD\n");
        EXPECT_EQ(capture.messages(), std::vector<std::string>{missing});
    }
    {
        ErrorCapture capture;
        // Strict mode reports the same message but does not repair the length, so no stream
        // results.
        EXPECT_FALSE(parseStream(input, nullptr, true).isStream);
        EXPECT_EQ(capture.messages(), std::vector<std::string>{missing});
    }
}

TEST(Parser, StreamsThatCannotBeBuilt)
{
    struct Row
    {
        const char *name;
        std::string input;
        bool strict;
        bool isStream;
        std::vector<std::string> messages;
    };
    const std::string bad = "Bad 'Length' attribute in stream";
    const std::string missing = "Missing 'endstream' or incorrect stream length";
    // A missing or unusable Length is reported and repaired, except in strict mode. A negative one
    // is refused without a message, and so is 9223372036854775807, the largest signed 64-bit
    // value, to which no position can be added without overflow. 2147483648 is beyond a 32-bit int
    // but still a usable length, so the stream is built and only the missing endstream is
    // reported.
    const Row rows[] = {
        {"no Length", "<< >> stream\nendstream", false, true, {bad}},
        {"Length a name", "<< /Length /X >> stream\nendstream", false, true, {bad}},
        {"Length a name, strict", "<< /Length /X >> stream\nendstream", true, false, {bad}},
        {"negative Length", "<< /Length -1 >> stream\nendstream", false, false, {}},
        {"Length past every offset", "<< /Length 9223372036854775807 >> stream\nendstream", false, false, {}},
        {"Length past the data", "<< /Length 2147483648 >> stream\nabc", false, true, {missing}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ErrorCapture capture;
        EXPECT_EQ(parseStream(row.input, nullptr, row.strict).isStream, row.isStream);
        EXPECT_EQ(capture.messages(), row.messages);
    }
}

TEST(Parser, StreamsRefusedWhereNotAllowed)
{
    // The last argument forbids streams, so a dictionary followed by the stream keyword becomes an
    // error and not a plain dictionary.
    Parser parser(nullptr, memStream("<< /Length 1 >> stream\nx\nendstream"), false);
    EXPECT_TRUE(parser.getObj().isError());
}

TEST(Parser, InlineImageDataAreLeftToTheReader)
{
    // The size is given because the data start with a zero byte. The literal is split since the E
    // would otherwise be taken as another digit of the hex escape. The data contain the letters
    // EI, so a reader cannot simply stop at the first EI it meets.
    const std::string data("\x00\xff"
                           "EI\x01",
                           5);
    Parser parser(nullptr, memStream("BI /W 2 ID " + data + " EI Q"), false);
    EXPECT_EQ(describe(parser.getObj()), "cmd BI");
    EXPECT_EQ(describe(parser.getObj()), "name W");
    EXPECT_EQ(describe(parser.getObj()), "int 2");
    EXPECT_EQ(describe(parser.getObj()), "cmd ID");
    // The lexer has not read past the one white-space byte after ID.
    Stream *str = parser.getStream();
    ASSERT_NE(str, nullptr);
    std::string image;
    // Exactly the known number of bytes is taken. This moves the input that the parser itself
    // reads from, so its next object is the EI after the data.
    for (size_t i = 0; i < data.size(); ++i) {
        image.push_back(static_cast<char>(str->getChar()));
    }
    EXPECT_EQ(image, data);
    EXPECT_EQ(describe(parser.getObj()), "cmd EI");
    EXPECT_EQ(describe(parser.getObj()), "cmd Q");
    EXPECT_TRUE(parser.getObj().isEOF());
}

// Encrypts bytes for object (7, 0) as a writer would.
std::string encrypted(const std::string &plain, const unsigned char *key, CryptAlgorithm algorithm, int keyLength)
{
    auto mem = std::make_unique<MemStream>(plain.data(), 0, static_cast<Goffset>(plain.size()), Object(objNull));
    // The object number and generation go into the key for RC4 and 128-bit AES, so they must be
    // the ones the parser is given later.
    EncryptStream enc(std::move(mem), key, algorithm, keyLength, {7, 0});
    return readAll(&enc);
}

// Each test of this fixture runs once per cipher. Plain text is encrypted here, written into the
// input as a hex string and parsed again with the same key and object number.
class ParserDecryption : public ::testing::TestWithParam<CryptAlgorithm>
{
protected:
    const unsigned char key[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    // The shorter ciphers use the first 16 of the 32 key bytes.
    int keyLength() const { return GetParam() == cryptAES256 ? 32 : 16; }
    std::string hexOf(const std::string &plain) const
    {
        return "<" + hexBytes(encrypted(plain, key, GetParam(), keyLength())) + ">";
    }
    std::string parsed(const std::string &input)
    {
        Parser parser(nullptr, memStream(input), true);
        return describe(parser.getObj(false, key, GetParam(), keyLength(), 7, 0));
    }
};

TEST_P(ParserDecryption, StringsAndContents)
{
    const std::string contents = hexOf("secret");
    const std::string title = hexOf("title");
    const std::string plainContents = "string " + hexBytes("secret");
    const std::string plainTitle = "string " + hexBytes("title");
    // Cuts off the angle brackets: "<0a1b>" has six characters, and the four from index 1 are
    // "0a1b".
    const std::string storedContents = "string " + contents.substr(1, contents.size() - 2);
    struct Row
    {
        const char *name;
        std::string input;
        std::string expected;
    };
    // The signature row puts Type last, so whether Contents is to be decrypted is known only once
    // the whole dictionary has been read. Its T entry is decrypted all the same, as the exception
    // covers Contents alone. Decrypting a string twice would spoil it, which the annotation and
    // the two Contents entries would show.
    const Row rows[] = {
        {"string", title, plainTitle},
        {"strings in arrays", "[" + title + " [" + title + "]]", "[" + plainTitle + ", [" + plainTitle + "]]"},
        {"Contents of an annotation is decrypted once",
         "<< /Type /Annot /Contents " + contents + " /T " + title + " >>",
         "<<Type: name Annot, Contents: " + plainContents + ", T: " + plainTitle + ">>"},
        {"signature value stays as stored", "<< /Contents " + contents + " /T " + title + " /Type /Sig >>",
         "<<Contents: " + storedContents + ", T: " + plainTitle + ", Type: name Sig>>"},
        {"time-stamp value stays as stored", "<< /Type /DocTimeStamp /Contents " + contents + " >>",
         "<<Type: name DocTimeStamp, Contents: " + storedContents + ">>"},
        {"each of two Contents is decrypted once", "<< /Contents " + contents + " /Contents " + title + " >>",
         "<<Contents: " + plainContents + ", Contents: " + plainTitle + ">>"},
        {"Contents that is not a string", "<< /Contents [" + title + "] >>", "<<Contents: [" + plainTitle + "]>>"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parsed(row.input), row.expected);
    }
}

std::string decrypted(const std::string &stored, const unsigned char *key, CryptAlgorithm algorithm, int keyLength)
{
    // Decrypts through the stream class directly, which gives the parser tests an expected value
    // that does not pass through the lexer.
    auto mem = std::make_unique<MemStream>(stored.data(), 0, static_cast<Goffset>(stored.size()), Object(objNull));
    DecryptStream dec(std::move(mem), key, algorithm, keyLength, {7, 0});
    return readAll(&dec);
}

// The lexer turns strings that look like UTF-8 text into UTF-16; in an encrypted document that rule is for the
// plain text, while the stored bytes are decrypted as they are.
TEST_P(ParserDecryption, Utf8RuleAppliesToThePlainText)
{
    std::string stored = encrypted("some plain text here", key, GetParam(), keyLength());
    // Three bytes replace three, so the length stays valid for AES. The stored string now looks
    // like UTF-8 text, and converting it before decryption would change the bytes. The plain text
    // is damaged too, which is why the expected value comes from decrypted() and not from the
    // original words.
    stored.replace(0, 3, "\xef\xbb\xbf");
    const std::string expected = decrypted(stored, key, GetParam(), keyLength());
    EXPECT_EQ(parsed("<" + hexBytes(stored) + ">"), "string " + hexBytes(expected));
    // Contents is tested separately because its decryption depends on the type of the dictionary
    // around it.
    EXPECT_EQ(parsed("<< /Contents <" + hexBytes(stored) + "> >>"), "<<Contents: string " + hexBytes(expected) + ">>");

    // Here the mark is in the plain text, so the conversion does apply: ef bb bf 41 becomes fe ff
    // 00 41.
    EXPECT_EQ(parsed(hexOf("\xef\xbb\xbf"
                           "A")),
              "string feff0041");
}

// Decryption makes a new string; whether the file wrote it in hexadecimal must survive that.
TEST_P(ParserDecryption, DecryptedStringsKeepTheHexMark)
{
    std::string literal = "(";
    // Each byte is written as exactly three octal digits, so parentheses, backslashes and line
    // ends in the cipher text cannot be misread. The value 233 gives 3, 5 and 1, that is \351.
    for (const unsigned char c : encrypted("title", key, GetParam(), keyLength())) {
        literal += "\\" + std::to_string(c >> 6) + std::to_string((c >> 3) & 7) + std::to_string(c & 7);
    }
    literal += ")";
    Parser parser(nullptr, memStream("[" + hexOf("title") + " " + literal + "]"), true);
    const Object array = parser.getObj(false, key, GetParam(), keyLength(), 7, 0);
    ASSERT_EQ(describe(array), "[string " + hexBytes("title") + ", string " + hexBytes("title") + "]");
    // Both strings have the same plain text by now, so only the mark can tell them apart.
    EXPECT_TRUE(array.getArray()->getNF(0).isWrittenInHex());
    EXPECT_FALSE(array.getArray()->getNF(1).isWrittenInHex());
}

TEST_P(ParserDecryption, StreamData)
{
    // Length has to count the encrypted bytes. The text has 11 bytes, which RC4 keeps, while AES
    // pads them to 16 and puts a 16-byte initialization vector in front, making 32.
    const std::string cipher = encrypted("stream data", key, GetParam(), keyLength());
    const std::string input =
        "<< /Length " + std::to_string(cipher.size()) + " >>\nstream\n" + cipher + "\nendstream\nendobj";
    const StreamResult r = parseStream(input, nullptr, false, key, GetParam(), keyLength());
    EXPECT_TRUE(r.isStream);
    EXPECT_EQ(r.data, "stream data");
}

TEST_P(ParserDecryption, WithoutKeyNothingIsDecrypted)
{
    const std::string title = hexOf("title");
    Parser parser(nullptr, memStream(title), true);
    // The expected text is the hex between the angle brackets, that is, the cipher text exactly as
    // stored.
    EXPECT_EQ(describe(parser.getObj()), "string " + title.substr(1, title.size() - 2));
}

// Another cipher added here also needs the right size from keyLength(), which returns 16 for
// everything except cryptAES256.
INSTANTIATE_TEST_SUITE_P(Ciphers, ParserDecryption, ::testing::Values(cryptRC4, cryptAES, cryptAES256));

} // namespace
