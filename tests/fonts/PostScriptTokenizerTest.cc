/*
 * Checks how PostScriptTokenizer cuts a byte stream into tokens, from ordinary CMap text to
 * unclosed strings, NUL bytes and tokens longer than the buffer. The tokenizer pulls one byte at a
 * time through a callback and an opaque pointer, so each source here has to outlive the tokenizer
 * reading it. The table tests run the tokenizer to its end over an in-memory source and compare
 * whole token lists. The last test uses the class's own string and file callbacks instead.
 */
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "fonts/PostScriptTokenizer.h"
#include "tests/support/TestSupport.h"

namespace {

// A source over bytes that may hold NUL, unlike the string source.
struct ByteSource
{
    std::string bytes;
    size_t pos = 0;

    // The cast to unsigned char keeps the bytes 0x80 to 0xff positive. Where char is signed, a
    // plain 0xff would come back as -1 and end the input early.
    static int next(void *data)
    {
        auto *self = static_cast<ByteSource *>(data);
        return self->pos < self->bytes.size() ? static_cast<unsigned char>(self->bytes[self->pos++]) : -1;
    }
};

std::vector<std::string> tokenize(const std::string &input, int size = 256)
{
    ByteSource source{input};
    PostScriptTokenizer tokenizer(&ByteSource::next, &source);
    std::vector<std::string> tokens;
    std::vector<char> buffer(static_cast<size_t>(size));
    // Starts at -1 so that the check after the loop shows that the failing call itself set the
    // length to 0, even for empty input.
    int length = -1;
    while (tokenizer.nextToken(buffer.data(), size, &length)) {
        // The string built from the bare pointer stops at the first NUL, so equal sizes mean the
        // terminator sits exactly at length.
        EXPECT_EQ(static_cast<size_t>(length), std::string(buffer.data()).size());
        tokens.emplace_back(buffer.data(), static_cast<size_t>(length));
    }
    EXPECT_EQ(length, 0);
    EXPECT_EQ(buffer[0], '\0');
    // The end stays the end.
    EXPECT_FALSE(tokenizer.nextToken(buffer.data(), size, &length));
    return tokens;
}

using Tokens = std::vector<std::string>;

TEST(PostScriptTokenizer, Tokens)
{
    struct Case
    {
        std::string input;
        Tokens tokens;
    };
    // A hex string runs from < to the first > and loses its white space, so "<</WMode 1>> def"
    // gives "<</WMode1>" and leaves the second > as a token of its own.
    const Case cases[] = {
        {"%comment\n/Name 12", {"/Name", "12"}},
        {"%comment\r/Name%trailing", {"/Name"}},
        {"% only a comment", {}},
        {"", {}},
        {" \t\r\n\f", {}},
        {std::string("a\0b", 3), {"a", "b"}}, // NUL separates like a space
        {"<00 41>", {"<0041>"}},
        {"<00\n41\t>x", {"<0041>", "x"}},
        {"<0041", {"<0041"}},
        {"<<", {"<<"}}, // no dictionary bracket: a hex string to the end
        {"<</WMode 1>> def", {"<</WMode1>", ">", "def"}},
        {"[<0041><0042>]", {"[", "<0041>", "<0042>", "]"}},
        {"[[]]", {"[", "[", "]", "]"}},
        {"/A/B", {"/A", "/B"}},
        {"{}", {"{", "}"}},
        {"{pop}", {"{pop", "}"}},
        {")x", {")x"}},
        {">>", {">", ">"}},
        {"(a b) c", {"(a b)", "c"}},
        {"(a\\)b) c", {"(a\\)b)", "c"}},
        {"(a\\\\) c) d", {"(a\\\\) c)", "d"}}, // only the character before ) is looked at
        {"(a(b)c)", {"(a(b)", "c", ")"}},      // parentheses do not nest
        {"(open", {"(open"}},
        {"(%not a comment)", {"(%not a comment)"}},
        {"x%y\nz", {"x", "z"}},
        {"\x80\xff<41>", {"\x80\xff", "<41>"}}, // high bytes are regular
        {"12 begincidrange\n<8140> <817e> 633\nendcidrange",
         {"12", "begincidrange", "<8140>", "<817e>", "633", "endcidrange"}},
        {"/CIDInit /ProcSet findresource begin", {"/CIDInit", "/ProcSet", "findresource", "begin"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tokenize(c.input), c.tokens) << '"' << c.input << '"';
    }
}

// A long token is cut at the buffer, not split: the rest of it is read and dropped.
TEST(PostScriptTokenizer, LongTokensAreCut)
{
    // A buffer of 256 holds 255 characters and the terminator. An opening < or ( takes one of
    // them, which leaves 254 for the contents, and the closing delimiter is dropped with the rest.
    const std::string run(300, 'r');
    EXPECT_EQ(tokenize(run + " next"), (Tokens{std::string(255, 'r'), "next"}));
    EXPECT_EQ(tokenize("<" + std::string(300, 'a') + "> next"), (Tokens{"<" + std::string(254, 'a'), "next"}));
    EXPECT_EQ(tokenize("(" + std::string(300, 's') + ") next"), (Tokens{"(" + std::string(254, 's'), "next"}));
    EXPECT_EQ(tokenize("abcdef [", 4), (Tokens{"abc", "["}));
    // A buffer of one byte holds only the terminator; tokens still end where they should.
    EXPECT_EQ(tokenize("abc [ <41>", 1), (Tokens{"", "", ""}));
}

TEST(PostScriptTokenizer, StringAndFileSources)
{
    const char *text = "/Registry (Adobe) def";
    const char *cursor = text;
    PostScriptTokenizer fromString(&PostScriptTokenizer::stringSource, &cursor);
    char buffer[256];
    int length = 0;
    Tokens tokens;
    while (fromString.nextToken(buffer, sizeof(buffer), &length)) {
        tokens.emplace_back(buffer, static_cast<size_t>(length));
    }
    EXPECT_EQ(tokens, (Tokens{"/Registry", "(Adobe)", "def"}));

    testsupport::TempFile file("1 begincodespacerange\n<00> <ff>\nendcodespacerange\n");
    FILE *f = std::fopen(file.path().c_str(), "rb");
    ASSERT_TRUE(f);
    PostScriptTokenizer fromFile(&PostScriptTokenizer::fileSource, f);
    tokens.clear();
    while (fromFile.nextToken(buffer, sizeof(buffer), &length)) {
        tokens.emplace_back(buffer, static_cast<size_t>(length));
    }
    // The tokenizer reads through f until the loop ends, so the file is closed only now.
    std::fclose(f);
    EXPECT_EQ(tokens, (Tokens{"1", "begincodespacerange", "<00>", "<ff>", "endcodespacerange"}));
}

} // namespace
