#ifndef CORVANE_BASE_GFILE_H
#define CORVANE_BASE_GFILE_H

#include <cstdio>
#include <string>

#include "base/gtypes.h"

// Opens a stdio stream close-on-exec; null when the file cannot be opened.
FILE *openFile(const char *path, const char *mode);

// Reads one line (end-of-line bytes kept: LF, CR LF or a lone CR) of at most size - 1 bytes, NUL-terminated.
// Null at end of file.
char *getLine(char *buffer, int size, FILE *file);

int Gfseek(FILE *file, Goffset offset, int whence);
Goffset Gftell(FILE *file);

constexpr Goffset maxFileOffset = 9223372036854775807LL;

// The last path component, as the platform's basename gives it; the argument is not changed.
std::string gbasename(const char *path);

#endif
