#ifndef CORVANE_OBJECTS_LEXER_H
#define CORVANE_OBJECTS_LEXER_H

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "base/gtypes.h"
#include "objects/Object.h"
#include "objects/Stream.h"

class Array;
class XRef;

// Turns PDF bytes into tokens: one Object per token (numbers, strings, names, booleans, null, commands and
// the markers error and eof). It reads one stream, or the streams of a content array one after the other as
// one input. Its character classes are shared by every other reader of PDF syntax.
class Lexer
{
public:
    // Takes the stream over and rewinds it.
    Lexer(XRef *xrefA, std::unique_ptr<Stream> &&str);
    // obj must be a stream or an array of streams; an array is read in place, so the caller keeps it alive.
    Lexer(XRef *xrefA, const Object *obj);
    ~Lexer();
    Lexer(const Lexer &) = delete;
    Lexer &operator=(const Lexer &) = delete;

    // The next token. objNum is the indirect object being read (-1 when none); a literal string that runs
    // into the next object is cut off.
    Object getObj(int objNum = -1);
    // Skips to the next command equal to cmdA; with objNum >= 0 the search stays inside that object.
    Object getObj(std::string_view cmdA, int objNum);
    // Up to and including the next end of line.
    void skipToNextLine();
    void skipChar() { getChar(); }

    // The stream being read, null once the input has ended. The caller may read from it directly (the data
    // of an inline image); the lexer then goes on where that reading stopped.
    Stream *getStream() const
    {
        releaseWindow();
        return curStream;
    }
    // The position of the stream being read (-1 when there is none); it counts a look-ahead byte as read.
    Goffset getPos() const
    {
        if (!curStream) {
            return -1;
        }
        commitWindow();
        return curStream->getPos();
    }
    void setPos(Goffset pos, int dir = 0)
    {
        if (curStream) {
            dropWindow();
            curStream->setPos(pos, dir);
        }
    }
    XRef *getXRef() const { return xref; }
    bool hasXRef() const { return xref != nullptr; }

    // The next byte, crossing into the next stream of a content array at the end of one (unless the read
    // only looks ahead); -1 at the end of all input.
    int getChar(bool comesFromLook = false)
    {
        if (lookCharLastValueCached != lookValueNotCached) {
            const int c = lookCharLastValueCached;
            lookCharLastValueCached = lookValueNotCached;
            return c;
        }
        if (winPtr < winEnd) [[likely]] {
            return *winPtr++;
        }
        return getCharSlow(comesFromLook);
    }
    // The next byte without consuming it. It does not cross into the next stream of a content array, so a
    // token never runs on from one stream into the next.
    int lookChar()
    {
        if (lookCharLastValueCached != lookValueNotCached) {
            return lookCharLastValueCached;
        }
        int c;
        if (winPtr < winEnd) [[likely]] {
            c = *winPtr++;
        } else {
            if (!curStream) {
                return EOF;
            }
            c = nextByteOfCurrent();
        }
        if (c != EOF) {
            lookCharLastValueCached = c;
        }
        return c;
    }
    // Whether a byte has been read from the stream ahead of the tokens; the parser counts it back when it
    // takes the position where stream data begin.
    // The bytes of a string token as stored, when they differ from the token's value: a string in UTF-8
    // behind a byte-order mark is turned into UTF-16, but in an encrypted document the stored bytes are what
    // must be decrypted. Null for any other string. Known for the last few such strings, which covers the
    // parser's look-ahead.
    const std::string *getStoredBytes(const GooString *str) const;
    // Whether a string's bytes are UTF-8 text behind a byte-order mark (and not the mark alone).
    static bool isUtf8Text(const std::string &s);

    bool hasLookAhead() const { return lookCharLastValueCached != lookValueNotCached; }
    void dropLookAhead() { lookCharLastValueCached = lookValueNotCached; }

    // White space of PDF syntax: NUL, tab, line feed, form feed, carriage return and space.
    static bool isSpace(int c) { return c >= 0 && c <= 0xff && charClass(c) == 1; }

    // 0 regular, 1 white space, 2 delimiter; c must lie in 0..255.
    static int charClass(int c) { return specialChars[c]; }

private:
    static constexpr int lookValueNotCached = -3;
    // Names longer than this are legal but beyond what writers are supposed to produce.
    static constexpr int nameLengthWarning = 128;
    // A longer name is taken for an attack on memory, and the input ends there.
    static constexpr int maxNameLength = 1048575;
    static constexpr int maxCommandLength = 128;
    // Strings are checked against the end of their object whenever this many bytes have been collected.
    static constexpr size_t stringChunkSize = 128;

    struct ConvertedString
    {
        const GooString *str = nullptr;
        std::string stored;
    };

    int getCharAcrossStreams(bool comesFromLook);
    int getCharSlow(bool comesFromLook);
    // The next byte of the current stream (which must exist) once the window is used up; EOF at its end.
    int nextByteOfCurrent();
    // The window is a span of the current stream's own buffer that the lexer scans in place: winStart is
    // where the stream still stands, winPtr the next byte the lexer takes. Committing tells the stream what
    // was taken; releasing also forgets the window, so that others may read the stream; dropping forgets it
    // unreported, before a reposition.
    void commitWindow() const
    {
        if (winPtr != winStart) {
            curStream->skipBuffered(static_cast<size_t>(winPtr - winStart));
            winStart = winPtr;
        }
    }
    void releaseWindow() const
    {
        if (curStream) {
            commitWindow();
        }
        dropWindow();
    }
    void dropWindow() const { winStart = winPtr = winEnd = nullptr; }
    Object makeString(std::string &&s);
    void setCurrent(Object &&obj);
    int skipSpaceAndComments();
    Object readNumber(int c);
    Object readFraction(bool neg, double xf);
    Object readLiteralString(int objNum);
    Object readHexString();
    Object readName();
    Object readCommand(int c);
    // Whether the byte at the current position still belongs to object objNum.
    bool stillInsideObject(int objNum) const;

    static const unsigned char specialChars[256];

    int lookCharLastValueCached = lookValueNotCached;
    // A single stream is read without an array around it, so that the many short-lived lexers over one object
    // cost no allocation for one: one handed over is owned here, one lent is held in curStr.
    std::unique_ptr<Stream> ownedStream;
    Array *streams = nullptr; // the content array, null for a single stream
    int strPtr = 0;
    Object curStr;
    Stream *curStream = nullptr; // the stream being read, null once the input has ended
    // Set once the current stream has answered a window request with nothing but a byte: it lends no buffer.
    bool noWindow = false;
    mutable const unsigned char *winStart = nullptr;
    mutable const unsigned char *winPtr = nullptr;
    mutable const unsigned char *winEnd = nullptr;
    XRef *xref;
    // The last strings whose value is not their stored bytes (see getStoredBytes).
    std::array<ConvertedString, 4> convertedStrings;
    size_t nextConverted = 0;
};

#endif
