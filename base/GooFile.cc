/*
 * Wraps a descriptor that the object owns and closes on destruction. Both open functions reject a
 * negative descriptor before constructing, and the constructor records the modification time for
 * later comparison.
 */
#include "base/GooFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct timespec modificationTime(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return {0, 0};
    }
    return st.st_mtim;
}

} // namespace

GooFile::GooFile(int fdA) : fd(fdA), modifiedTimeOnOpen(modificationTime(fdA)) {}

GooFile::~GooFile()
{
    close(fd);
}

std::unique_ptr<GooFile> GooFile::open(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    return std::unique_ptr<GooFile>(new GooFile(fd));
}

std::unique_ptr<GooFile> GooFile::open(int fd)
{
    if (fd < 0) {
        return nullptr;
    }
    return std::unique_ptr<GooFile>(new GooFile(fd));
}

int GooFile::read(char *buffer, int n, Goffset offset) const
{
    ssize_t got;
    do {
        // A call interrupted by a signal is repeated; a short read is returned as it is.
        got = pread(fd, buffer, static_cast<size_t>(n), static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return static_cast<int>(got);
}

Goffset GooFile::size() const
{
    // This moves the descriptor's file offset, which does not disturb read(), because pread
    // ignores it.
    return static_cast<Goffset>(lseek(fd, 0, SEEK_END));
}

bool GooFile::modificationTimeChangedSinceOpen() const
{
    // Asks the open descriptor, so another file put under the same path does not count as a
    // change.
    struct timespec now = modificationTime(fd);
    return now.tv_sec != modifiedTimeOnOpen.tv_sec || now.tv_nsec != modifiedTimeOnOpen.tv_nsec;
}

bool GooFile::isSameFile(const std::string &path) const
{
    struct stat mine;
    struct stat other;
    if (fstat(fd, &mine) != 0 || stat(path.c_str(), &other) != 0) {
        return false;
    }
    return mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}
