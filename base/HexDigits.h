#ifndef CORVANE_BASE_HEXDIGITS_H
#define CORVANE_BASE_HEXDIGITS_H

// The value of a hexadecimal digit of either case, or -1 for any other character. Takes the int of a stream
// read (EOF gives -1) as well as a plain char (a negative one gives -1).
inline int hexDigitValue(int c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

#endif
