/*
 * Cuts a byte source into tokens for the map parsers and converts numeric tokens to int. Bytes
 * arrive through a source function, and one byte of look-ahead lets a run stop before the
 * character that ends it. nextToken skips white space and comments, then picks a reader by the
 * token's first character; nextEntry builds on it. PostScriptInput is one such source, serving
 * bytes from memory or from a block that it refills.
 */
#include "fonts/PostScriptTokenizer.h"

#include <algorithm>
#include <array>
#include <limits>

#include "objects/Stream.h"

namespace {

enum CharClass : unsigned char
{
    // Must stay zero: makeCharClasses leaves every byte it does not list, including those above
    // 0x7f, at this value.
    regularChar,
    spaceChar,
    delimiterChar
};

constexpr std::array<CharClass, 256> makeCharClasses()
{
    std::array<CharClass, 256> classes{};
    for (unsigned char c : {0x00, 0x09, 0x0a, 0x0c, 0x0d, 0x20}) {
        classes[c] = spaceChar;
    }
    for (unsigned char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) {
        classes[c] = delimiterChar;
    }
    return classes;
}

constexpr std::array<CharClass, 256> charClasses = makeCharClasses();

// Both take a character of the input, never -1.
bool isSpace(int c)
{
    return charClasses[static_cast<unsigned char>(c)] == spaceChar;
}

bool isRegular(int c)
{
    return charClasses[static_cast<unsigned char>(c)] == regularChar;
}

void store(char *buffer, int size, int *n, int c)
{
    // Keeps the last byte free for the NUL. Callers go on reading when the buffer is full, so an
    // overlong token is still consumed whole.
    if (*n < size - 1) {
        buffer[(*n)++] = static_cast<char>(c);
    }
}

} // namespace

int PostScriptTokenizer::fileSource(void *data)
{
    return std::getc(static_cast<FILE *>(data));
}

int PostScriptTokenizer::stringSource(void *data)
{
    auto *text = static_cast<const char **>(data);
    // The pointer stays on the NUL, so further calls give -1 again.
    if (**text == '\0') {
        return -1;
    }
    return static_cast<unsigned char>(*(*text)++);
}

int PostScriptTokenizer::getChar()
{
    if (lookahead >= 0) {
        int c = lookahead;
        lookahead = -1;
        return c;
    }
    return source(data);
}

int PostScriptTokenizer::lookChar()
{
    // The end of input is not remembered, since -1 also means an empty look-ahead; the source is
    // asked again and must repeat its -1.
    if (lookahead < 0) {
        lookahead = source(data);
    }
    return lookahead;
}

// Leaves the first character of the token in the look-ahead; false when the input ends first.
bool PostScriptTokenizer::skipSpaceAndComments()
{
    bool inComment = false;
    for (;;) {
        int c = lookChar();
        if (c < 0) {
            return false;
        }
        if (inComment) {
            inComment = c != '\r' && c != '\n';
        } else if (c == '%') {
            inComment = true;
        } else if (!isSpace(c)) {
            return true;
        }
        getChar();
    }
}

// A backslash escapes the closing parenthesis; only the character just before it is looked at.
void PostScriptTokenizer::readString(char *buffer, int size, int *n)
{
    int previous = '(';
    int c;
    while ((c = getChar()) >= 0) {
        store(buffer, size, n, c);
        if (c == ')' && previous != '\\') {
            return;
        }
        previous = c;
    }
}

void PostScriptTokenizer::readHexString(char *buffer, int size, int *n)
{
    int c;
    while ((c = getChar()) >= 0) {
        // White space inside the brackets is dropped: "<00 41>" becomes "<0041>".
        if (!isSpace(c)) {
            store(buffer, size, n, c);
        }
        if (c == '>') {
            return;
        }
    }
}

void PostScriptTokenizer::readRun(char *buffer, int size, int *n)
{
    int c;
    // Peeks before taking, so that in "/A/B" the second slash is left to start its own token.
    while ((c = lookChar()) >= 0 && isRegular(c)) {
        getChar();
        store(buffer, size, n, c);
    }
}

bool PostScriptTokenizer::nextToken(char *buffer, int size, int *length)
{
    int n = 0;
    if (skipSpaceAndComments()) {
        int c = getChar();
        store(buffer, size, &n, c);
        if (c == '(') {
            readString(buffer, size, &n);
        } else if (c == '<') {
            // Brackets stand alone, so "[12" gives "[" and "12"; other delimiters, such as "/",
            // keep the run that follows them.
            readHexString(buffer, size, &n);
        } else if (c != '[' && c != ']') {
            readRun(buffer, size, &n);
        }
        buffer[n] = '\0';
        *length = n;
        return true;
    }
    buffer[0] = '\0';
    *length = 0;
    return false;
}

PostScriptTokenizer::EntryStatus PostScriptTokenizer::nextEntry(const char *endWord, PostScriptToken *tokens, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!nextToken(tokens[i]) || tokens[i].is(endWord)) {
            return i == 0 ? blockEnd : entryCut;
        }
    }
    return entryRead;
}

// The text is not copied and must outlive this object. `end` is computed from `pos`, which relies
// on `pos` being declared first.
PostScriptInput::PostScriptInput(std::string_view text)
    : pos(reinterpret_cast<const unsigned char *>(text.data())), end(pos + text.size())
{
}

// Text in memory has nothing more once its end is reached; a file or stream, once a read gives nothing.
int PostScriptInput::refill()
{
    size_t n = 0;
    if (file) {
        n = std::fread(block, 1, sizeof(block), file);
    } else if (stream) {
        n = static_cast<size_t>(std::max(0, stream->fetchChars(static_cast<int>(sizeof(block)), block)));
    }
    // Dropping both sources makes the end final: `pos` still equals `end`, so each later next()
    // comes back here and gets -1.
    if (n == 0) {
        file = nullptr;
        stream = nullptr;
        return -1;
    }
    pos = block;
    end = block + n;
    return *pos++;
}

int postScriptIntValue(const char *token)
{
    while (*token == ' ' || (*token >= '\t' && *token <= '\r')) {
        ++token;
    }
    const bool negative = *token == '-';
    if (*token == '-' || *token == '+') {
        ++token;
    }
    // Accumulated as a magnitude up to one past INT_MAX, so that INT_MIN itself is reached.
    constexpr long long limit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    long long value = 0;
    for (; *token >= '0' && *token <= '9'; ++token) {
        // Clamping at each digit keeps the product far from overflow: "99999999999" stops at
        // 2147483648, which gives 2147483647, or -2147483648 after a minus sign.
        value = std::min(limit, value * 10 + (*token - '0'));
    }
    if (negative) {
        return static_cast<int>(-value);
    }
    return static_cast<int>(std::min(value, limit - 1));
}
