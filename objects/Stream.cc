#include "objects/Stream.h"

#include <cstdarg>
#include <limits>

#include "base/Error.h"
#include "base/GooFile.h"
#include "base/gfile.h"
#include "base/gmem.h"
#include "objects/Dict.h"

//------------------------------------------------------------------------
// Stream
//------------------------------------------------------------------------

Stream::~Stream() = default;

void Stream::close() {}

int Stream::getRawChar()
{
    error(errInternal, -1, "Internal: called getRawChar() on non-predictor stream");
    return EOF;
}

void Stream::getRawChars(int /*nChars*/, int * /*buffer*/)
{
    error(errInternal, -1, "Internal: called getRawChars() on non-predictor stream");
}

int Stream::getChars(int /*nChars*/, unsigned char * /*buffer*/)
{
    error(errInternal, -1, "Internal: called getChars() on non-predictor stream");
    return 0;
}

char *Stream::getLine(char *buf, int size)
{
    // A zero size leaves no room even for the terminator.
    if (size < 1 || lookChar() == EOF) {
        return nullptr;
    }
    int i = 0;
    while (i < size - 1) {
        const int c = getChar();
        if (c == EOF || c == '\n') {
            break;
        }
        if (c == '\r') {
            if (lookChar() == '\n') {
                getChar();
            }
            break;
        }
        buf[i++] = static_cast<char>(c);
    }
    buf[i] = '\0';
    return buf;
}

unsigned int Stream::discardChars(unsigned int n)
{
    unsigned char scratch[4096];
    unsigned int count = 0;
    while (count < n) {
        const int todo = static_cast<int>(std::min<unsigned int>(n - count, sizeof(scratch)));
        const int got = fetchChars(todo, scratch);
        if (got > 0) {
            count += static_cast<unsigned int>(got);
        }
        if (got < todo) {
            break;
        }
    }
    return count;
}

std::optional<std::string> Stream::getPSFilter(int /*psLevel*/, const char * /*indent*/)
{
    return std::string();
}

bool Stream::isEncrypted() const
{
    for (const Stream *str = this; str; str = str->getNextStream()) {
        if (str->getKind() == strCrypt) {
            return true;
        }
    }
    return false;
}

void Stream::readAllIntoString(std::string *dest)
{
    if (!rewind()) {
        dest->clear();
        return;
    }
    unsigned char chunk[4096];
    int n;
    while ((n = fetchChars(sizeof(chunk), chunk)) > 0) {
        dest->append(reinterpret_cast<const char *>(chunk), n);
    }
}

std::vector<unsigned char> Stream::toUnsignedChars(int initialSize, int sizeIncrement)
{
    int size = std::max(initialSize, 0);
    std::vector<unsigned char> buf(size);
    if (!rewind()) {
        return {};
    }
    int length = 0;
    int toRead = size;
    for (;;) {
        const int got = std::max(fetchChars(toRead, buf.data() + length), 0);
        length += got;
        if (got < toRead || lookChar() == EOF) {
            break;
        }
        int newSize;
        if (sizeIncrement < 1 || checkedAdd(size, sizeIncrement, &newSize)) {
            error(errInternal, -1, "toUnsignedChars size grew too much");
            return {};
        }
        buf.resize(newSize);
        size = newSize;
        toRead = sizeIncrement;
    }
    buf.resize(length);
    return buf;
}

//------------------------------------------------------------------------
// BaseStream, FilterStream, OwnedFilterStream
//------------------------------------------------------------------------

BaseStream::BaseStream(Object &&dictA, Goffset lengthA) : length(lengthA), dict(std::move(dictA)) {}

BaseStream::~BaseStream() = default;

FilterStream::FilterStream(Stream *strA) : str(strA) {}

FilterStream::~FilterStream() = default;

void FilterStream::close()
{
    str->close();
}

void FilterStream::setPos(Goffset /*pos*/, int /*dir*/)
{
    error(errInternal, -1, "Internal: called setPos() on FilterStream");
}

OwnedFilterStream::OwnedFilterStream(std::unique_ptr<Stream> strA) : FilterStream(strA.get()), ownedStr(std::move(strA))
{
}

OwnedFilterStream::~OwnedFilterStream() = default;

//------------------------------------------------------------------------
// OutStream, FileOutStream
//------------------------------------------------------------------------

OutStream::~OutStream() = default;

FileOutStream::FileOutStream(FILE *fa, Goffset startA) : f(fa), start(startA) {}

FileOutStream::~FileOutStream() = default;

void FileOutStream::close() {}

Goffset FileOutStream::getPos()
{
    return Gftell(f);
}

void FileOutStream::put(char c)
{
    std::fputc(c, f);
}

void FileOutStream::write(std::span<const unsigned char> data)
{
    std::fwrite(data.data(), 1, data.size(), f);
}

void FileOutStream::printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
}

//------------------------------------------------------------------------
// FileStream
//------------------------------------------------------------------------

FileStream::FileStream(GooFile *fileA, Goffset startA, bool limitedA, Goffset lengthA, Object &&dictA)
    : BaseStream(std::move(dictA), lengthA), file(fileA), offset(startA), start(startA), limited(limitedA), bufPtr(buf),
      bufEnd(buf), bufPos(startA), savePos(0), saved(false), needsEncryptionOnSave(false)
{
}

FileStream::~FileStream()
{
    close();
}

std::unique_ptr<BaseStream> FileStream::copy()
{
    return std::make_unique<FileStream>(file, start, limited, length, dict.copy());
}

std::unique_ptr<Stream> FileStream::makeSubStream(Goffset startA, bool limitedA, Goffset lengthA, Object &&dictA)
{
    return std::make_unique<FileStream>(file, startA, limitedA, lengthA, std::move(dictA));
}

bool FileStream::rewind()
{
    savePos = offset;
    saved = true;
    offset = bufPos = start;
    bufPtr = bufEnd = buf;
    return true;
}

void FileStream::close()
{
    if (saved) {
        offset = savePos;
        saved = false;
    }
}

// Start and length come from file data; the end saturates instead of overflowing.
Goffset FileStream::windowEnd() const
{
    const Goffset len = std::max<Goffset>(length, 0);
    return start > std::numeric_limits<Goffset>::max() - len ? std::numeric_limits<Goffset>::max() : start + len;
}

bool FileStream::fillBuf()
{
    bufPos += bufEnd - buf;
    bufPtr = bufEnd = buf;
    int n = fileStreamBufSize;
    if (limited) {
        const Goffset end = windowEnd();
        if (bufPos >= end) {
            return false;
        }
        if (end - bufPos < n) {
            n = static_cast<int>(end - bufPos);
        }
    }
    const int got = file->read(buf, n, offset);
    if (got < 0) {
        return false;
    }
    offset += got;
    bufEnd = buf + got;
    return got > 0;
}

void FileStream::setPos(Goffset pos, int dir)
{
    if (dir >= 0) {
        offset = bufPos = pos;
    } else {
        const Goffset size = file->size();
        offset = bufPos = size - std::min(pos, size);
    }
    bufPtr = bufEnd = buf;
}

int FileStream::getChars(int nChars, unsigned char *buffer)
{
    int n = 0;
    while (n < nChars) {
        if (bufPtr >= bufEnd && !fillBuf()) {
            break;
        }
        const int chunk = static_cast<int>(std::min<Goffset>(bufEnd - bufPtr, nChars - n));
        std::memcpy(buffer + n, bufPtr, chunk);
        bufPtr += chunk;
        n += chunk;
    }
    return n;
}

void FileStream::moveStart(Goffset delta)
{
    start += delta;
    bufPtr = bufEnd = buf;
    bufPos = start;
}

//------------------------------------------------------------------------
// MemStream, AutoFreeMemStream
//------------------------------------------------------------------------

MemStream::~MemStream() = default;

AutoFreeMemStream::AutoFreeMemStream(std::vector<char> &&dataA, Object &&dictA)
    : BaseMemStream(dataA.data(), 0, static_cast<Goffset>(dataA.size()), std::move(dictA)), data(std::move(dataA)),
      filtersKeptOnWrite(false)
{
    // Moving a vector keeps its storage, so the window set up above stays valid.
}

AutoFreeMemStream::~AutoFreeMemStream() = default;
