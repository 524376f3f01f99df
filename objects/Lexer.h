#ifndef CORVANE_OBJECTS_LEXER_H
#define CORVANE_OBJECTS_LEXER_H

// Turns PDF bytes into tokens. Its character classes are shared by every other reader of PDF syntax.
class Lexer
{
public:
    // White space of PDF syntax: NUL, tab, line feed, form feed, carriage return and space.
    static bool isSpace(int c) { return c >= 0 && c <= 0xff && charClass(c) == 1; }

    // 0 regular, 1 white space, 2 delimiter; c must lie in 0..255.
    static int charClass(int c) { return specialChars[c]; }

private:
    static const unsigned char specialChars[256];
};

#endif
