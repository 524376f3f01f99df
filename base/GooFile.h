#ifndef CORVANE_BASE_GOOFILE_H
#define CORVANE_BASE_GOOFILE_H

#include <ctime>
#include <memory>
#include <string>

#include "base/gtypes.h"

// A read-only random-access file. Reads are positional, so several threads may read one GooFile at once.
class GooFile
{
public:
    ~GooFile();
    GooFile(const GooFile &) = delete;
    GooFile &operator=(const GooFile &) = delete;

    static std::unique_ptr<GooFile> open(const std::string &path);
    // Takes over the descriptor; null when it is negative.
    static std::unique_ptr<GooFile> open(int fd);

    // Up to n bytes at offset; 0 at end of file, -1 on error.
    int read(char *buffer, int n, Goffset offset) const;
    Goffset size() const;
    bool modificationTimeChangedSinceOpen() const;
    // Whether path names this open file (the same device and inode), whatever name it was opened by.
    bool isSameFile(const std::string &path) const;

private:
    explicit GooFile(int fdA);

    int fd;
    struct timespec modifiedTimeOnOpen;
};

#endif
