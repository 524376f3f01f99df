#ifndef CORVANE_FONTS_POSTSCRIPTTOKENIZER_H
#define CORVANE_FONTS_POSTSCRIPTTOKENIZER_H

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

class Stream;

// The next byte of the input (0 to 255), or -1 at its end.
using PostScriptCharSource = int (*)(void *data);

// One token in the 256-byte buffer that the map parsers read with.
struct PostScriptToken
{
    char text[256];
    int length = 0;

    bool is(const char *word) const { return std::strcmp(text, word) == 0; }
};

// Splits CMap and ToUnicode text into tokens: runs of regular characters, strings in parentheses, hexadecimal
// strings in angle brackets and the array brackets. It knows only as much PostScript as the map parsers need:
// it builds no objects, treats "<<" as the start of a hex string and does not nest parentheses.
class PostScriptTokenizer
{
public:
    PostScriptTokenizer(PostScriptCharSource sourceA, void *dataA) : source(sourceA), data(dataA) {}

    // Stores the next token in `buffer`, NUL-terminated, and its length in `length`; false with an empty
    // buffer at the end of the input. A token longer than size - 1 bytes is cut: the rest of it is read and
    // dropped. `size` must be at least 1.
    bool nextToken(char *buffer, int size, int *length);
    bool nextToken(PostScriptToken &token) { return nextToken(token.text, sizeof(token.text), &token.length); }

    // Walks the input with a window of two tokens, the way the map parsers look for "operand operator" pairs:
    // handle(t1, t2) returns true when it took the pair (the window then starts afresh after what it read), or
    // false to slide the window on by one token.
    template <typename Handle> void forEachPair(Handle handle)
    {
        PostScriptToken a, b;
        PostScriptToken *t1 = &a, *t2 = &b;
        nextToken(*t1);
        while (nextToken(*t2)) {
            if (handle(*t1, *t2)) {
                nextToken(*t1);
            } else {
                std::swap(t1, t2);
            }
        }
    }

    // Reads the `count` tokens of the next entry of a block that `endWord` closes. The block ends when the input
    // does or the end word comes: before the entry (blockEnd) or inside it (entryCut, which the parsers report).
    enum EntryStatus
    {
        entryRead,
        blockEnd,
        entryCut
    };
    EntryStatus nextEntry(const char *endWord, PostScriptToken *tokens, int count);

    // Sources for the two inputs held outside a PDF stream: `data` is the FILE *, or a pointer to a
    // const char * that walks a NUL-terminated text.
    static int fileSource(void *data);
    static int stringSource(void *data);

private:
    int getChar();
    int lookChar();
    bool skipSpaceAndComments();
    void readString(char *buffer, int size, int *n);
    void readHexString(char *buffer, int size, int *n);
    void readRun(char *buffer, int size, int *n);

    PostScriptCharSource source;
    void *data;
    int lookahead = -1;
};

// The integer a token starts with, as the map files write CIDs and numbers: leading white space, an optional
// sign, decimal digits; 0 when no digit follows. Values beyond the range of int saturate.
int postScriptIntValue(const char *token);

// Bytes for the tokenizer from text in memory, a file or a decoded PDF stream that has been rewound. Files and
// streams are read in blocks, one bulk read per 4 KB instead of a locked getc or a virtual call per byte. Text in
// memory is read to its end, NUL bytes included (the tokenizer takes them for white space).
class PostScriptInput
{
public:
    explicit PostScriptInput(std::string_view text);
    explicit PostScriptInput(FILE *fileA) : file(fileA) {}
    explicit PostScriptInput(Stream *streamA) : stream(streamA) {}
    PostScriptInput(const PostScriptInput &) = delete;
    PostScriptInput &operator=(const PostScriptInput &) = delete;

    // The source function of a tokenizer; `self` is the PostScriptInput.
    static int next(void *self)
    {
        auto *in = static_cast<PostScriptInput *>(self);
        return in->pos < in->end ? *in->pos++ : in->refill();
    }

private:
    int refill();

    FILE *file = nullptr;
    Stream *stream = nullptr;
    const unsigned char *pos = nullptr;
    const unsigned char *end = nullptr;
    unsigned char block[4096];
};

#endif
