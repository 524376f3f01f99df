/*
 * Cuts PDF bytes into tokens. getObj takes the first byte after white space and comments and picks
 * a reader by it; the readers take bytes with getChar and use lookChar to stop before the byte
 * that ends the token. Both calls serve a kept look-ahead byte first, then the window lent by the
 * current stream, and only then ask nextByteOfCurrent. getChar alone moves on to the next stream
 * of a content array. The stream's own position lags behind the window, so code that needs it must
 * commit the window first, and code that switches or closes the stream must release it.
 */
#include "objects/Lexer.h"

#include <climits>
#include <string>
#include <utility>

#include "base/Error.h"
#include "base/HexDigits.h"
#include "base/UTF.h"
#include "objects/Array.h"
#include "objects/XRef.h"

// clang-format off
const unsigned char Lexer::specialChars[256] = {
    1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0, // 0x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 1x
    1, 0, 0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 0, 0, 0, 2, // 2x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, // 3x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 4x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0, // 5x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 6x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0, // 7x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 8x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 9x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // ax
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // bx
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // cx
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // dx
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // ex
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // fx
};
// clang-format on

namespace {

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

} // namespace

Lexer::Lexer(XRef *xrefA, std::unique_ptr<Stream> &&str) : ownedStream(std::move(str)), xref(xrefA)
{
    curStream = ownedStream.get();
    // A source that cannot rewind simply ends early; there is nothing else to do about it here.
    static_cast<void>(curStream->rewind());
}

// With an empty array, or a first element that is not a stream, curStream stays null and reads
// give EOF.
Lexer::Lexer(XRef *xrefA, const Object *obj) : xref(xrefA)
{
    if (obj->isStream()) {
        setCurrent(obj->copy());
    } else {
        // Anything but an array ends the process here: callers hand over page contents they have checked.
        streams = obj->getArray();
        if (streams->getLength() > 0) {
            setCurrent(streams->get(0));
        }
    }
    if (curStream) {
        static_cast<void>(curStream->rewind());
    }
}

Lexer::~Lexer()
{
    if (curStream) {
        releaseWindow();
        curStream->close();
    }
}

// The old window must be released before this call: commitWindow reports to whatever curStream is,
// so a leftover window would be counted against the new stream.
void Lexer::setCurrent(Object &&obj)
{
    curStr = std::move(obj);
    curStream = curStr.isStream() ? curStr.getStream() : nullptr;
    noWindow = false;
}

// First reports the used-up window, then asks for a new block. The first byte of the block is
// handed out at once, so winPtr starts one past winStart, and that byte is reported to the stream
// with the next commit. An empty block leads to a plain getChar.
int Lexer::nextByteOfCurrent()
{
    commitWindow();
    dropWindow();
    if (!noWindow) {
        const std::span<const unsigned char> block = curStream->bufferedBytes();
        if (!block.empty()) {
            winStart = block.data();
            winEnd = block.data() + block.size();
            winPtr = winStart + 1;
            return *winStart;
        }
    }
    const int c = curStream->getChar();
    // An empty block followed by a byte means that the stream lends no buffer. At EOF the flag
    // stays clear, so after a setPos back into the data the window is tried again.
    if (c != EOF) {
        noWindow = true;
    }
    return c;
}

int Lexer::getCharSlow(bool comesFromLook)
{
    if (curStream) {
        const int c = nextByteOfCurrent();
        if (c != EOF || comesFromLook) [[likely]] {
            return c;
        }
    }
    return getCharAcrossStreams(comesFromLook);
}

// Loops rather than steps once, because the next stream may be empty: with data in streams 0 and 2
// and none in 1, the second pass reaches stream 2. An element that is not a stream ends the input
// there.
int Lexer::getCharAcrossStreams(bool comesFromLook)
{
    // The current stream, if any, has just reported its end.
    while (curStream) {
        releaseWindow();
        curStream->close();
        setCurrent(Object(objNone));
        ++strPtr;
        if (streams && strPtr < streams->getLength()) {
            setCurrent(streams->get(strPtr));
            if (curStream && !curStream->rewind()) {
                return EOF;
            }
        }
        if (!curStream) {
            return EOF;
        }
        const int c = nextByteOfCurrent();
        if (c != EOF || comesFromLook) {
            return c;
        }
    }
    return EOF;
}

bool Lexer::isUtf8Text(const std::string &s)
{
    return s.size() >= 4 && static_cast<unsigned char>(s[0]) == 0xef && static_cast<unsigned char>(s[1]) == 0xbb &&
           static_cast<unsigned char>(s[2]) == 0xbf;
}

namespace {

// One pool for all the lexers of a thread: each page's content stream, and each object fetched, has a lexer of
// its own, whose strings would otherwise all be new.
ObjectStringPool &threadStrings()
{
    thread_local ObjectStringPool pool;
    return pool;
}

} // namespace

Object Lexer::makeString(std::string &&s)
{
    const bool converted = isUtf8Text(s);
    Object obj = converted ? Object(objString, utf8ToUtf16WithBom(s)) : threadStrings().make(std::move(s));
    // A new string at the address of an old one means the old one is gone.
    const GooString *str = obj.getString();
    for (ConvertedString &entry : convertedStrings) {
        if (entry.str == str) {
            entry = ConvertedString();
        }
    }
    if (converted) {
        // s is still whole here, because only the other branch moves from it. The four entries are
        // used in turn, so a fifth converted string takes the place of the first.
        convertedStrings[nextConverted] = {str, std::move(s)};
        nextConverted = (nextConverted + 1) % convertedStrings.size();
    }
    return obj;
}

// Matches by address, not by content. str must not be null, as a blank entry holds null and would
// match. The result points into the ring and lasts only until its entry is cleared or used again.
const std::string *Lexer::getStoredBytes(const GooString *str) const
{
    for (const ConvertedString &entry : convertedStrings) {
        if (entry.str == str) {
            return &entry.stored;
        }
    }
    return nullptr;
}

bool Lexer::stillInsideObject(int objNum) const
{
    return xref->getNumEntry(getPos()) == objNum;
}

// The first byte after white space and comments, consumed; EOF at the end of input.
int Lexer::skipSpaceAndComments()
{
    bool comment = false;
    while (true) {
        const int c = getChar();
        if (c == EOF) {
            return EOF;
        }
        if (comment) {
            if (c == '\r' || c == '\n') {
                comment = false;
            }
        } else if (c == '%') {
            comment = true;
        } else if (specialChars[c] != 1) {
            return c;
        }
    }
}

Object Lexer::getObj(int objNum)
{
    const int c = skipSpaceAndComments();
    if (c == EOF) {
        return Object(objEOF);
    }
    switch (c) {
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
    case '+':
    case '-':
    case '.':
        return readNumber(c);
    case '(':
        return readLiteralString(objNum);
    case '<':
        if (lookChar() == '<') {
            getChar();
            return Object(objCmd, std::string("<<"));
        }
        return readHexString();
    case '>':
        if (lookChar() == '>') {
            getChar();
            return Object(objCmd, std::string(">>"));
        }
        error(errSyntaxError, getPos(), "Illegal character '>'");
        return Object(objError);
    case '/':
        return readName();
    case '[':
        return Object(objCmd, std::string("["));
    case ']':
        return Object(objCmd, std::string("]"));
    case ')':
    case '{':
    case '}':
        error(errSyntaxError, getPos(), "Illegal character '{0:c}'", c);
        return Object(objError);
    default:
        return readCommand(c);
    }
}

// c is the first byte: a digit, a sign or a point. The digits collect as a positive value, and the
// sign goes on at the end. A sign followed by neither digit nor point gives the integer 0.
Object Lexer::readNumber(int c)
{
    bool neg = false;
    // The value grows from 32 to 64 bits and then to a double as digits come that do not fit.
    bool overflownInteger = false;
    bool overflownLongLong = false;
    int xi = 0;
    long long xll = 0;
    double xf = 0;

    if (c == '-') {
        neg = true;
    } else if (c == '.') {
        return readFraction(neg, 0);
    } else if (c != '+') {
        xi = c - '0';
    }
    while (true) {
        if (lookCharLastValueCached == lookValueNotCached && winPtr < winEnd) {
            // Straight from the window, leaving the byte after the digits looked at as lookChar would.
            c = *winPtr++;
            if (!isDigit(c)) {
                lookCharLastValueCached = c;
                break;
            }
        } else {
            c = lookChar();
            if (!isDigit(c)) {
                break;
            }
            getChar();
        }
        const int d = c - '0';
        if (overflownLongLong) {
            xf = xf * 10.0 + d;
        } else if (overflownInteger) {
            // Below 922337203685477580 another digit fits whatever it is. At exactly that value a
            // 7 still fits, giving LLONG_MAX, while an 8 moves the number on to a double.
            if (xll < 922337203685477580LL || xll <= (LLONG_MAX - d) / 10) {
                xll = xll * 10 + d;
            } else {
                overflownLongLong = true;
                xf = static_cast<double>(xll) * 10.0 + d;
            }
        } else if (xi > 214748363 && (2147483647 - d) / 10.0 < xi) {
            // Reached when the next digit would pass INT_MAX: after 214748364 a 7 still gives the
            // int 2147483647, but an 8 comes here and makes xll 2147483648.
            overflownInteger = true;
            xll = xi * 10LL + d;
        } else {
            xi = xi * 10 + d;
        }
    }
    if (c == '.') {
        getChar();
        return readFraction(neg, overflownLongLong ? xf : overflownInteger ? static_cast<double>(xll) : xi);
    }
    if (overflownLongLong) {
        return Object(neg ? -xf : xf);
    }
    if (overflownInteger) {
        // The magnitude 2147483648 does not fit an int, but its negative does, so -2147483648
        // comes back as a plain int just as -2147483647 does.
        if (neg && xll == 2147483648LL) {
            return Object(INT_MIN);
        }
        return Object(neg ? -xll : xll);
    }
    return Object(neg ? -xi : xi);
}

Object Lexer::readFraction(bool neg, double xf)
{
    double scale = 0.1;
    while (true) {
        if (lookCharLastValueCached == lookValueNotCached && winPtr < winEnd && isDigit(*winPtr)) {
            xf += scale * (*winPtr++ - '0');
            scale *= 0.1;
            continue;
        }
        const int c = lookChar();
        if (c == '-') {
            // Some writers print a minus sign inside the fraction; the digits after it still count.
            error(errSyntaxWarning, getPos(), "Badly formatted number");
            getChar();
            continue;
        }
        if (!isDigit(c)) {
            break;
        }
        getChar();
        xf += scale * (c - '0');
        scale *= 0.1;
    }
    return Object(neg ? -xf : xf);
}

// Starts behind the opening parenthesis, which nesting already counts. Inner pairs are kept in the
// value, so (a(b)c) gives a(b)c; an escaped parenthesis takes the backslash branch and is not
// counted. At EOF the bytes collected so far still make a string.
Object Lexer::readLiteralString(int objNum)
{
    std::string s;
    int nesting = 1;
    // With objNum below 1 or no xref there is nothing to compare with. The test runs at multiples
    // of 128 collected bytes, so a 300-byte string is looked up twice, at 128 and 256.
    const bool checkObjectEnd = objNum >= 1 && xref;
    while (true) {
        int c = getChar();
        if (c == EOF) {
            error(errSyntaxError, getPos(), "Unterminated string");
            break;
        }
        if (c == '(') {
            ++nesting;
        } else if (c == ')') {
            if (--nesting == 0) {
                break;
            }
        } else if (c == '\\') {
            c = getChar();
            switch (c) {
            case 'n':
                c = 0x0a;
                break;
            case 'r':
                c = 0x0d;
                break;
            case 't':
                c = 0x09;
                break;
            case 'b':
                c = 0x08;
                break;
            case 'f':
                c = 0x0c;
                break;
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7': {
                // Takes at most three octal digits and leaves the first other byte unread: \0538
                // gives 053, which is 43, and then the character 8. The mask keeps the low byte,
                // so \400 gives 0.
                int value = c - '0';
                for (int i = 0; i < 2; ++i) {
                    const int next = lookChar();
                    if (next < '0' || next > '7') {
                        break;
                    }
                    getChar();
                    value = (value << 3) + (next - '0');
                }
                c = value & 0xff;
                break;
            }
            case '\r':
                if (lookChar() == '\n') {
                    getChar();
                }
                continue;
            case '\n':
                continue;
            case EOF:
                error(errSyntaxError, getPos(), "Unterminated string");
                return makeString(std::move(s));
            default:
                break;
            }
        }
        s.push_back(static_cast<char>(c));
        // A string whose closing parenthesis is missing would otherwise swallow the objects after it.
        if (checkObjectEnd && s.size() % stringChunkSize == 0 && !stillInsideObject(objNum)) {
            error(errSyntaxError, getPos(), "Unterminated string");
            return Object(objEOF);
        }
    }
    return makeString(std::move(s));
}

Object Lexer::readHexString()
{
    std::string s;
    int high = -1; // the first digit of a pair, while the second is awaited
    while (true) {
        const int c = getChar();
        if (c == '>') {
            break;
        }
        if (c == EOF) {
            error(errSyntaxError, getPos(), "Unterminated hex string");
            break;
        }
        if (specialChars[c] == 1) {
            continue;
        }
        int digit = hexDigitValue(c);
        // A bad character counts as the digit 0 rather than being skipped, so the pairing of the
        // digits after it stays as it was.
        if (digit < 0) {
            error(errSyntaxError, getPos(), "Illegal character <{0:02x}> in hex string", c);
            digit = 0;
        }
        if (high < 0) {
            high = digit;
        } else {
            s.push_back(static_cast<char>((high << 4) | digit));
            high = -1;
        }
    }
    // An odd last digit is taken as the high half with 0 behind it: the digits ABC give the bytes
    // AB and C0.
    if (high >= 0) {
        s.push_back(static_cast<char>(high << 4));
    }
    Object obj = makeString(std::move(s));
    obj.markWrittenInHex();
    return obj;
}

Object Lexer::readName()
{
    std::string s;
    bool warned = false;
    int c;
    while ((c = lookChar()) != EOF && specialChars[c] == 0) {
        getChar();
        if (c == '#') {
            const int high = hexDigitValue(lookChar());
            if (high >= 0) {
                getChar();
                const int other = getChar();
                const int low = hexDigitValue(other);
                if (low >= 0) {
                    // A#42 becomes AB. The decoded byte is not tested against the character
                    // classes again, so #20 puts a space inside the name.
                    c = (high << 4) | low;
                } else {
                    error(errSyntaxError, getPos(), "Illegal digit in hex char in name");
                    c = high << 4;
                }
            }
        }
        if (s.size() == static_cast<size_t>(maxNameLength)) {
            error(errSyntaxError, getPos(),
                  "Error: name token is larger than 1 MB. Suspicion of hostile file. Stopping parsing");
            return Object(objEOF);
        }
        s.push_back(static_cast<char>(c));
        if (!warned && s.size() == static_cast<size_t>(nameLengthWarning)) {
            error(errSyntaxError, getPos(), "Warning: name token is longer than what the specification says it can be");
            warned = true;
        }
    }
    return Object(objName, std::move(s));
}

Object Lexer::readCommand(int c)
{
    char buf[maxCommandLength];
    int n = 0;
    buf[n++] = static_cast<char>(c);
    while ((c = lookChar()) != EOF && specialChars[c] == 0) {
        getChar();
        buf[n++] = static_cast<char>(c);
        if (n == maxCommandLength) {
            error(errSyntaxError, getPos(), "Command token too long");
            return Object(objCmd, std::string(buf, n));
        }
    }
    const std::string_view text(buf, n);
    if (text == "true") {
        return Object(true);
    }
    if (text == "false") {
        return Object(false);
    }
    if (text == "null") {
        return Object(objNull);
    }
    return Object(objCmd, std::string(text));
}

// Compares raw runs of bytes, not tokens: strings are not recognised, so the command also matches
// as a separate word inside one. Since buf starts empty, an empty cmdA returns at once.
Object Lexer::getObj(std::string_view cmdA, int objNum)
{
    char buf[maxCommandLength];
    int n = 0;
    while (std::string_view(buf, n) != cmdA) {
        // With an object number but no xref the search ends before reading anything. Leaving here
        // returns the last run read, which is not cmdA, or empty text if there was none, so
        // callers have to compare the result.
        if (objNum >= 0 && (!xref || !stillInsideObject(objNum))) {
            break;
        }
        int c = skipSpaceAndComments();
        if (c == EOF) {
            return Object(objEOF);
        }
        n = 0;
        buf[n++] = static_cast<char>(c);
        while ((c = lookChar()) != EOF && specialChars[c] == 0) {
            getChar();
            if (n == maxCommandLength - 1) {
                // The 128th byte of a long run goes; the next token starts after it.
                break;
            }
            buf[n++] = static_cast<char>(c);
        }
    }
    return Object(objCmd, std::string(buf, n));
}

void Lexer::skipToNextLine()
{
    while (true) {
        const int c = getChar();
        if (c == EOF || c == '\n') {
            return;
        }
        if (c == '\r') {
            if (lookChar() == '\n') {
                getChar();
            }
            return;
        }
    }
}
