/*
 * Supplies the byte sources, the filter bases and the stdio sink that document data moves through.
 * A reader pulls from the top of a chain, filters pull from the stream below, and a base stream at
 * the bottom serves bytes from a buffer or from memory. Buffered sources share one cursor, bufPos,
 * the absolute offset of the first buffered byte, and their refills must deliver the bytes found
 * there. A pass begins with rewind, which in file and device sources saves a position, and ends
 * with close, which restores it. EmbedStream differs: it consumes a borrowed stream and can go
 * back only over what it recorded.
 */
#include "objects/Stream.h"

#include <cstdarg>
#include <cstdlib>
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

// Logs and leaves buffer untouched, so the caller gets no values from it.
void Stream::getRawChars(int /*nChars*/, int * /*buffer*/)
{
    error(errInternal, -1, "Internal: called getRawChars() on non-predictor stream");
}

// fetchChars comes here only if hasGetChars returns true, so a subclass that turns that on must
// override this as well.
int Stream::getChars(int /*nChars*/, unsigned char * /*buffer*/)
{
    error(errInternal, -1, "Internal: called getChars() on non-predictor stream");
    return 0;
}

// The line end is consumed but not stored. A line longer than size - 1 bytes is split: with size
// 3, "ab" CR LF gives "ab" and leaves the CR unread, so the next call returns an empty string.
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
            // The LF is peeked at first, because after a lone CR the next byte already belongs to
            // the following line.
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

// Skipping means reading into a scratch buffer, so decoders keep their state in step. For n =
// 10000 the requests are 4096, 4096 and 1808 bytes.
unsigned int Stream::discardChars(unsigned int n)
{
    unsigned char scratch[4096];
    unsigned int count = 0;
    while (count < n) {
        const int todo = static_cast<int>(std::min<unsigned int>(n - count, sizeof(scratch)));
        const int got = fetchChars(todo, scratch);
        // A bulk read may return -1 at the end, as EmbedStream does after a replay; added to the
        // unsigned count it would wrap.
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
    // This is an optional that holds a string without filter text, which callers can tell apart
    // from an optional that holds nothing.
    return std::string();
}

// The walk starts at this stream itself and stops at a base stream. EmbedStream has no next stream
// but reports its source's kind, so a crypt stream directly beneath it is still found.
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
    // Only a count of zero or less ends the loop; a short chunk is appended and the read is tried
    // again.
    while ((n = fetchChars(sizeof(chunk), chunk)) > 0) {
        dest->append(reinterpret_cast<const char *>(chunk), n);
    }
}

std::vector<unsigned char> Stream::toUnsignedChars(int initialSize, int sizeIncrement)
{
    int size = std::max(initialSize, 0);
    std::vector<unsigned char> buf(size);
    // The rewind comes before the first read, and its failure gives an empty vector, the same
    // result as a stream without data.
    if (!rewind()) {
        return {};
    }
    int length = 0;
    int toRead = size;
    for (;;) {
        const int got = std::max(fetchChars(toRead, buf.data() + length), 0);
        length += got;
        // The peek avoids growing the buffer when the data fill it exactly. With the defaults,
        // 8192 bytes take two full reads and one growth; 5000 bytes end on a second read of 904.
        if (got < toRead || lookChar() == EOF) {
            break;
        }
        int newSize;
        // An increment below 1 would make no progress, and the int size must not overflow. Either
        // case drops the bytes read so far and returns an empty vector.
        if (sizeIncrement < 1 || checkedAdd(size, sizeIncrement, &newSize)) {
            error(errInternal, -1, "toUnsignedChars size grew too much");
            return {};
        }
        buf.resize(newSize);
        size = newSize;
        toRead = sizeIncrement;
    }
    // Cuts off the unused tail, so that the vector's size is the number of bytes read.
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

// Passes the end of the pass down the chain, so that closing the top filter lets the source
// restore its position.
void FilterStream::close()
{
    str->close();
}

void FilterStream::setPos(Goffset /*pos*/, int /*dir*/)
{
    error(errInternal, -1, "Internal: called setPos() on FilterStream");
}

// The base class is initialised before ownedStr, so the raw pointer is taken while strA still
// holds the stream.
OwnedFilterStream::OwnedFilterStream(std::unique_ptr<Stream> strA) : FilterStream(strA.get()), ownedStr(std::move(strA))
{
}

OwnedFilterStream::~OwnedFilterStream() = default;

//------------------------------------------------------------------------
// OutStream, FileOutStream
//------------------------------------------------------------------------

OutStream::~OutStream() = default;

FileOutStream::FileOutStream(FILE *fa, Goffset startA) : f(fa), start(startA), failed(false) {}

FileOutStream::~FileOutStream() = default;

// Buffered bytes may reach the disk only here, so writeFailed gives its final answer after close.
// The FILE stays open.
void FileOutStream::close()
{
    if (std::fflush(f) != 0) {
        failed = true;
    }
}

// The position is the one in the whole file; start is not subtracted.
Goffset FileOutStream::getPos()
{
    return Gftell(f);
}

void FileOutStream::put(char c)
{
    if (std::fputc(static_cast<unsigned char>(c), f) == EOF) {
        failed = true;
    }
}

void FileOutStream::write(std::span<const unsigned char> data)
{
    // An empty span may carry a null pointer, so it is not handed to fwrite.
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), f) != data.size()) {
        failed = true;
    }
}

void FileOutStream::printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    if (std::vfprintf(f, format, args) < 0) {
        failed = true;
    }
    va_end(args);
}

// failed stays set once a call has failed, whereas the FILE's own error flag can be cleared by
// others who use it.
bool FileOutStream::writeFailed() const
{
    return failed || std::ferror(f);
}

//------------------------------------------------------------------------
// FileStream
//------------------------------------------------------------------------

FileStream::FileStream(GooFile *fileA, Goffset startA, bool limitedA, Goffset lengthA, Object &&dictA)
    : BufferedBaseStream(std::move(dictA), lengthA, startA, limitedA), file(fileA), offset(startA), savePos(0),
      saved(false), needsEncryptionOnSave(false)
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

// startA is an absolute file offset and is not clipped to this stream's window. Both streams use
// the same GooFile through a plain pointer, and neither deletes it.
std::unique_ptr<Stream> FileStream::makeSubStream(Goffset startA, bool limitedA, Goffset lengthA, Object &&dictA)
{
    return std::make_unique<FileStream>(file, startA, limitedA, lengthA, std::move(dictA));
}

// Two cursors must agree: offset, where the file is read, and bufPos, which is checked against the
// window. rewind and setPos set both; close and moveStart change just one, so reposition before
// reading after either. Nothing is read from the file until the first refill.
bool FileStream::rewind()
{
    savePos = offset;
    saved = true;
    offset = start;
    restartAt(start);
    return true;
}

void FileStream::close()
{
    if (saved) {
        offset = savePos;
        saved = false;
    }
}

// Reads at offset and leaves bufPos to fillBuf, which moves it past the old buffer before the next
// call. With start 100 and length 20000 the window ends at 20100: the first refill asks for 16384
// bytes, the second, at 16484, for 3616, and the third returns 0.
Goffset FileStream::refill()
{
    int n = fileStreamBufSize;
    if (limited) {
        const Goffset end = windowEnd();
        if (bufPos >= end) {
            return 0;
        }
        if (end - bufPos < n) {
            n = static_cast<int>(end - bufPos);
        }
    }
    // A read error ends this refill only; the next one tries the same offset again.
    const int got = file->read(buf, n, offset);
    if (got <= 0) {
        return 0;
    }
    // Advances by what was read, not by what was asked for; fillBuf moves bufPos by the same
    // count, so a short read keeps the two in step.
    offset += got;
    return got;
}

void FileStream::setPos(Goffset pos, int dir)
{
    if (dir >= 0) {
        offset = pos;
    } else {
        const Goffset size = file->size();
        // Counts from the end of the file, not of the window. A pos beyond the size lands on
        // offset 0: size 1000 and pos 1024 give 0.
        offset = size - std::min(pos, size);
    }
    restartAt(offset);
}

//------------------------------------------------------------------------
// MemStream, AutoFreeMemStream
//------------------------------------------------------------------------

MemStream::~MemStream() = default;

// The base class is built first and takes its pointer while dataA still holds the bytes.
AutoFreeMemStream::AutoFreeMemStream(std::vector<char> &&dataA, Object &&dictA)
    : BaseMemStream(dataA.data(), 0, static_cast<Goffset>(dataA.size()), std::move(dictA)), data(std::move(dataA)),
      filtersKeptOnWrite(false)
{
    // Moving a vector keeps its storage, so the window set up above stays valid.
}

AutoFreeMemStream::~AutoFreeMemStream() = default;

//------------------------------------------------------------------------
// EmbedStream
//------------------------------------------------------------------------

EmbedStream::EmbedStream(Stream *strA, Object &&dictA, bool limitedA, Goffset lengthA, bool reusableA)
    : BaseStream(std::move(dictA), lengthA), str(strA), limited(limitedA), reusable(reusableA), replay(false),
      failed(false), bufData(nullptr), bufMax(0), bufLen(0), bufPos(0), start(lengthA)
{
    // start holds the initial length rather than an offset: length counts down as bytes are
    // consumed, so the two are equal until the first one is taken. If this allocation fails, the
    // stream is ended at once through failed.
    if (reusable) {
        bufData = static_cast<unsigned char *>(std::malloc(initialRecordSize));
        if (bufData) {
            bufMax = initialRecordSize;
        } else {
            recordingFailed();
        }
    }
}

EmbedStream::~EmbedStream()
{
    std::free(bufData);
}

std::unique_ptr<BaseStream> EmbedStream::copy()
{
    error(errInternal, -1, "Called copy() on EmbedStream");
    return nullptr;
}

std::unique_ptr<Stream> EmbedStream::makeSubStream(Goffset /*start*/, bool /*limitedA*/, Goffset /*lengthA*/,
                                                   Object && /*dictA*/)
{
    error(errInternal, -1, "Called makeSubStream() on EmbedStream");
    return nullptr;
}

bool EmbedStream::rewind()
{
    // Nothing has been consumed, so the source still stands at the first embedded byte and no
    // recording is needed.
    if (length == start) {
        return true;
    }
    if (!reusable || failed) {
        return false;
    }
    // Replay serves the recorded bytes and leaves length and the source alone. Another rewind
    // during it starts again at the first recorded byte.
    replay = true;
    bufPos = 0;
    return true;
}

// The data come from the file and may be of any size: a recording that cannot grow ends the stream with an
// error rather than the process.
void EmbedStream::recordingFailed()
{
    failed = true;
    error(errSyntaxError, str->getPos(), "Embedded stream too large to keep for replay");
}

// Keeps bufLen <= bufMax by doubling. With bufMax 16384, bufLen 16000 and n 20000, 36000 bytes are
// needed, so the size goes to 32768 and then 65536. bufMax is never 0 here, which would make the
// loop endless: callers test failed first, and a failed first allocation sets it.
bool EmbedStream::record(const unsigned char *data, Goffset n)
{
    if (bufLen + n > bufMax) {
        Goffset newMax = bufMax;
        while (newMax < bufLen + n) {
            if (newMax > std::numeric_limits<Goffset>::max() / 2) {
                recordingFailed();
                return false;
            }
            newMax *= 2;
        }
        if (static_cast<unsigned long long>(newMax) > std::numeric_limits<size_t>::max()) {
            recordingFailed();
            return false;
        }
        auto *grown = static_cast<unsigned char *>(std::realloc(bufData, static_cast<size_t>(newMax)));
        // A failed realloc leaves the old block allocated; bufData still points to it and the
        // destructor frees it.
        if (!grown) {
            recordingFailed();
            return false;
        }
        bufData = grown;
        bufMax = newMax;
    }
    std::memcpy(bufData + bufLen, data, static_cast<size_t>(n));
    bufLen += n;
    return true;
}

int EmbedStream::getChar()
{
    if (replay) {
        if (bufPos < bufLen) {
            return bufData[bufPos++];
        }
        // Only a consuming read ends the replay; lookChar reports EOF without changing state, so
        // peeking can be repeated.
        replay = false;
        return EOF;
    }
    if (failed || (limited && length == 0)) {
        return EOF;
    }
    const int c = str->getChar();
    // The end of the data is no byte: recorded, it would come back as 0xFF on replay.
    if (c == EOF) {
        return EOF;
    }
    // Counted only after EOF is ruled out. In an unlimited stream length may go below zero, which
    // is why the limit is tested together with limited.
    --length;
    if (reusable) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (!record(&byte, 1)) {
            return EOF;
        }
    }
    return c;
}

int EmbedStream::lookChar()
{
    if (replay) {
        return bufPos < bufLen ? bufData[bufPos] : EOF;
    }
    if (failed || (limited && length == 0)) {
        return EOF;
    }
    return str->lookChar();
}

int EmbedStream::getChars(int nChars, unsigned char *buffer)
{
    if (nChars < 1) {
        return 0;
    }
    if (replay) {
        if (bufPos >= bufLen) {
            replay = false;
            return -1;
        }
        const int n = static_cast<int>(std::min<Goffset>(nChars, bufLen - bufPos));
        std::memcpy(buffer, bufData + bufPos, n);
        bufPos += n;
        return n;
    }
    if (failed) {
        return 0;
    }
    // Keeps the source from being read past the embedded data, so that whoever reads it next
    // continues right behind. With 5 bytes left, a request for 100 becomes 5.
    if (limited && length < nChars) {
        nChars = static_cast<int>(std::max<Goffset>(length, 0));
    }
    const int got = str->fetchChars(nChars, buffer);
    if (got <= 0) {
        return got;
    }
    length -= got;
    // When recording fails, the bytes have already left the source; they are withheld and later
    // reads give nothing.
    if (reusable && !record(buffer, got)) {
        return 0;
    }
    return got;
}

std::span<const unsigned char> EmbedStream::bufferedBytes()
{
    if (reusable || replay || failed || (limited && length <= 0)) {
        return {};
    }
    const std::span<const unsigned char> block = str->bufferedBytes();
    if (limited && static_cast<Goffset>(block.size()) > length) {
        return block.first(static_cast<size_t>(length));
    }
    return block;
}

// n must not exceed the span just lent. Source and length move together, or the limit would no
// longer match the source's position.
void EmbedStream::skipBuffered(size_t n)
{
    str->skipBuffered(n);
    length -= static_cast<Goffset>(n);
}

// The source belongs to others, so repositioning is refused: the call is logged and the state
// stays as it was.
void EmbedStream::setPos(Goffset /*pos*/, int /*dir*/)
{
    error(errInternal, -1, "Internal: called setPos() on EmbedStream");
}

Goffset EmbedStream::getStart()
{
    error(errInternal, -1, "Internal: called getStart() on EmbedStream");
    return 0;
}

void EmbedStream::moveStart(Goffset /*delta*/)
{
    error(errInternal, -1, "Internal: called moveStart() on EmbedStream");
}

//------------------------------------------------------------------------
// BaseSeekInputStream
//------------------------------------------------------------------------

BaseSeekInputStream::BaseSeekInputStream(Goffset startA, bool limitedA, Goffset lengthA, Object &&dictA)
    : BufferedBaseStream(std::move(dictA), lengthA, startA, limitedA), savePos(0), saved(false)
{
}

// An unfinished pass is not restored here: setCurrentPos belongs to the subclass, which is already
// destroyed by this time. Call close first.
BaseSeekInputStream::~BaseSeekInputStream() = default;

bool BaseSeekInputStream::rewind()
{
    // This is the device's own offset, which buffering may have taken beyond what the reader has
    // consumed.
    savePos = currentPos();
    saved = true;
    setCurrentPos(start);
    restartAt(start);
    return true;
}

void BaseSeekInputStream::close()
{
    if (saved) {
        setCurrentPos(savePos);
        saved = false;
    }
}

void BaseSeekInputStream::setPos(Goffset pos, int dir)
{
    const Goffset target = dir >= 0 ? pos : length - std::min(pos, length);
    setCurrentPos(target);
    restartAt(target);
}

Goffset BaseSeekInputStream::refill()
{
    // Refills end on block boundaries of the device; the first one after an unaligned seek is short.
    const Goffset intoBlock = ((bufPos % seekInputStreamBufSize) + seekInputStreamBufSize) % seekInputStreamBufSize;
    // Adding the block size before the second remainder keeps intoBlock in 0..1023 even for a
    // negative bufPos, so this is at least 1 and fits the buffer. At bufPos 1500, intoBlock is 476
    // and this gives 548, up to offset 2048.
    Goffset n = seekInputStreamBufSize - intoBlock;
    if (limited) {
        const Goffset end = windowEnd();
        if (bufPos >= end) {
            return 0;
        }
        if (end - bufPos < seekInputStreamBufSize) {
            n = end - bufPos;
        }
    }
    // Copies and sub-streams share the device and read it in turns, so another may have moved it since this
    // stream last read. A device that cannot be brought to the offset would hand over another offset's bytes:
    // the stream ends there instead.
    if (currentPos() != bufPos) {
        setCurrentPos(bufPos);
        // Asks the device again, since setCurrentPos returns no result that could show a failed
        // seek.
        if (currentPos() != bufPos) {
            return 0;
        }
    }
    return read(buf, n);
}

//------------------------------------------------------------------------
// BaseStreamStream
//------------------------------------------------------------------------

BaseStreamStream::BaseStreamStream(std::unique_ptr<Stream> strA) : str(std::move(strA)) {}

// Frees the whole chain, base stream included, so pointers obtained from getBaseStream or getDict
// end with it.
BaseStreamStream::~BaseStreamStream() = default;
