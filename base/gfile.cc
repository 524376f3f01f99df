/*
 * Small helpers over stdio and POSIX: opening files that child programs do not inherit, reading
 * lines with any line ending, 64-bit style seeking and base names.
 */
#include "base/gfile.h"

#include <cstring>
#include <fcntl.h>
#include <libgen.h>
#include <vector>

FILE *openFile(const char *path, const char *mode)
{
    std::string modeE = std::string(mode) + "e";
    if (FILE *f = std::fopen(path, modeE.c_str())) {
        return f;
    }
    // Covers a C library that rejects the "e" mode; the close-on-exec flag is then set by hand,
    // and a file that cannot get it is not returned.
    FILE *f = std::fopen(path, mode);
    if (!f) {
        return nullptr;
    }
    int fd = fileno(f);
    int flags = fcntl(fd, F_GETFD);
    if (flags < 0 || fcntl(fd, F_SETFD, flags | FD_CLOEXEC) < 0) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

char *getLine(char *buffer, int size, FILE *file)
{
    int i = 0;
    while (i < size - 1) {
        int c = std::fgetc(file);
        if (c == EOF) {
            break;
        }
        buffer[i++] = static_cast<char>(c);
        if (c == '\x0a') {
            break;
        }
        if (c == '\x0d') {
            c = std::fgetc(file);
            // CR LF counts as one line end. Any other character after the CR goes back to the
            // stream for the next call.
            if (c == '\x0a' && i < size - 1) {
                buffer[i++] = static_cast<char>(c);
            } else if (c != EOF) {
                std::ungetc(c, file);
            }
            break;
        }
    }
    if (size > 0) {
        buffer[i] = '\0';
    }
    return i == 0 ? nullptr : buffer;
}

int Gfseek(FILE *file, Goffset offset, int whence)
{
    return fseeko(file, static_cast<off_t>(offset), whence);
}

Goffset Gftell(FILE *file)
{
    return static_cast<Goffset>(ftello(file));
}

std::string gbasename(const char *path)
{
    // basename() may modify its argument, so it works on a copy that includes the final NUL.
    std::vector<char> copy(path, path + std::strlen(path) + 1);
    return std::string(basename(copy.data()));
}
