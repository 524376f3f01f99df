#include "fonts/PostScriptTokenizer.h"

#include <array>

namespace {

enum CharClass : unsigned char
{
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
