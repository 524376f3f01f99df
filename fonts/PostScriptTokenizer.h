#ifndef CORVANE_FONTS_POSTSCRIPTTOKENIZER_H
#define CORVANE_FONTS_POSTSCRIPTTOKENIZER_H

#include <cstdio>

// The next byte of the input (0 to 255), or -1 at its end.
using PostScriptCharSource = int (*)(void *data);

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

#endif
