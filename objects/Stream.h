#ifndef CORVANE_OBJECTS_STREAM_H
#define CORVANE_OBJECTS_STREAM_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/gtypes.h"
#include "objects/BufferPool.h"
#include "objects/Object.h"

class BaseStream;
class Dict;
class GooFile;

enum StreamKind
{
    strFile,       // 0
    strCachedFile, // 1
    strASCIIHex,   // 2
    strASCII85,    // 3
    strLZW,        // 4
    strRunLength,  // 5
    strCCITTFax,   // 6
    strDCT,        // 7
    strFlate,      // 8
    strBrotli,     // 9
    strJBIG2,      // 10
    strJPX,        // 11
    strWeird,      // 12: memory, devices, encoders and everything else
    strCrypt       // 13
};

// Every byte the library reads passes through a Stream: a base stream over raw bytes at the bottom, filters
// that decode above it. Reads go in passes: rewind, reads, close. Byte reads return 0..255, or EOF (-1).
// A stream serves one reader at a time and takes no locks.
class Stream : public ObjectShareCount
{
public:
    Stream() = default;
    virtual ~Stream();
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    virtual StreamKind getKind() const = 0;
    // To the first byte, with all decoder state reset; false when impossible.
    [[nodiscard]] virtual bool rewind() = 0;
    // Ends a pass; sources restore the position that rewind saved.
    virtual void close();
    virtual int getChar() = 0;
    virtual int lookChar() = 0;
    // Decoder output before the row predictor; only decoders that feed a predictor provide these.
    virtual int getRawChar();
    virtual void getRawChars(int nChars, int *buffer);
    // The base stream's bytes, bypassing every filter.
    virtual int getUnfilteredChar() = 0;
    [[nodiscard]] virtual bool unfilteredRewind() = 0;
    // One line ended by LF, CR or CR LF (not stored), at most size - 1 bytes; null at the end of the data.
    virtual char *getLine(char *buf, int size);
    // Skips up to n bytes; returns how many were skipped.
    virtual unsigned int discardChars(unsigned int n);
    virtual Goffset getPos() = 0;
    // dir >= 0: to absolute position pos; dir < 0: pos bytes before the end.
    virtual void setPos(Goffset pos, int dir = 0) = 0;
    // The PostScript filters that decode the raw bytes, innermost first; nothing when PostScript cannot.
    virtual std::optional<std::string> getPSFilter(int psLevel, const char *indent);
    // Whether the stored bytes are binary rather than 7-bit text.
    virtual bool isBinary(bool last = true) const = 0;
    virtual BaseStream *getBaseStream() = 0;
    // The lowest stream that still delivers the data as stored: the base or the crypt stream above it.
    virtual Stream *getUndecodedStream() = 0;
    virtual Dict *getDict() = 0;
    virtual Object *getDictObject() = 0;
    virtual bool isEncoder() const { return false; }
    // For decoders that know their image format: bits per component, colour-space mode, alpha.
    virtual void getImageParams(int * /*bitsPerComponent*/, int * /*colorSpaceMode*/, bool * /*hasAlpha*/) {}
    // The stream this one reads from; null for base streams.
    virtual Stream *getNextStream() const { return nullptr; }
    // Whether getChars is a fast bulk read.
    virtual bool hasGetChars() { return false; }
    // The bytes the stream holds decoded in its own buffer, refilled first when it is empty, so that a reader
    // can scan them in place; empty at the end of the data and for streams that lend no buffer (getChar
    // still serves those). The reader reports what it took with skipBuffered before it calls anything else of
    // the stream: until then, the stream's position and buffer are as if nothing had been read.
    virtual std::span<const unsigned char> bufferedBytes() { return {}; }
    virtual void skipBuffered(size_t /*n*/) {}
    // Up to nChars bytes; fewer only at the end of the data.
    virtual int getChars(int nChars, unsigned char *buffer);

    // Whether a decryption stream lies anywhere below.
    bool isEncrypted() const;

    // The bulk read where the stream has one, byte by byte otherwise.
    int fetchChars(int nChars, unsigned char *buffer)
    {
        if (hasGetChars()) {
            return getChars(nChars, buffer);
        }
        for (int i = 0; i < nChars; ++i) {
            const int c = getChar();
            if (c == EOF) {
                return i;
            }
            buffer[i] = static_cast<unsigned char>(c);
        }
        return nChars;
    }

    // Rewinds and appends every byte to dest (which is emptied when the rewind fails).
    void readAllIntoString(std::string *dest);
    // Rewinds and returns every byte, growing the buffer from initialSize by sizeIncrement as needed.
    std::vector<unsigned char> toUnsignedChars(int initialSize = 4096, int sizeIncrement = 4096);

    // The decoder chain that the Filter (F) and DecodeParms (DP) entries of dict name, built over str; str
    // itself when there is no filter. Never fails: bad entries leave the chain as it was or make the data empty.
    static std::unique_ptr<Stream> addFilters(std::unique_ptr<Stream> str, Dict *dict, int recursion = 0);
    // One decoder by filter name (long or abbreviated) over str. dict is the stream dictionary, null when the
    // filter came from an array. Built in objects/FilterChain.cc.
    static std::unique_ptr<Stream> makeFilter(const std::string &name, std::unique_ptr<Stream> str, Object *params,
                                              int recursion = 0, Dict *dict = nullptr);
};

// The raw bytes at the bottom of a chain, with the stream dictionary. Positions are absolute offsets in the
// underlying data, not relative to the window.
class BaseStream : public Stream
{
public:
    BaseStream(Object &&dictA, Goffset lengthA);
    ~BaseStream() override;

    bool isBinary(bool last = true) const override { return last; }
    BaseStream *getBaseStream() override { return this; }
    Stream *getUndecodedStream() override { return this; }
    Dict *getDict() override { return dict.getDictPtr(); }
    Object *getDictObject() override { return &dict; }

    // An independent stream of the same kind over the same data and window, at its start.
    virtual std::unique_ptr<BaseStream> copy() = 0;
    // A stream of the same kind over the same data, its window starting at absolute offset start.
    virtual std::unique_ptr<Stream> makeSubStream(Goffset start, bool limited, Goffset length, Object &&dictA) = 0;
    virtual GooString *getFileName() { return nullptr; }
    virtual Goffset getLength() { return length; }
    virtual Goffset getStart() = 0;
    // Moves the window start forward (past junk before the header); callers reposition before reading.
    virtual void moveStart(Goffset delta) = 0;

protected:
    Goffset length;
    Object dict;
};

// A stream that reads from another one, which it does not own.
class FilterStream : public Stream
{
public:
    explicit FilterStream(Stream *strA);
    ~FilterStream() override;

    void close() override;
    int getUnfilteredChar() override { return str->getUnfilteredChar(); }
    [[nodiscard]] bool unfilteredRewind() override { return str->unfilteredRewind(); }
    Goffset getPos() override { return str->getPos(); }
    void setPos(Goffset pos, int dir = 0) override;
    BaseStream *getBaseStream() override { return str->getBaseStream(); }
    Stream *getUndecodedStream() override { return str->getUndecodedStream(); }
    Dict *getDict() override { return str->getDict(); }
    Object *getDictObject() override { return str->getDictObject(); }
    Stream *getNextStream() const override { return str; }

protected:
    Stream *str;
};

// A filter that owns its source, so that destroying the top of a decoding chain destroys all of it.
class OwnedFilterStream : public FilterStream
{
public:
    explicit OwnedFilterStream(std::unique_ptr<Stream> strA);
    ~OwnedFilterStream() override;

private:
    std::unique_ptr<Stream> ownedStr;
};

// The byte sink of the PDF writers.
class OutStream
{
public:
    OutStream() = default;
    virtual ~OutStream();
    OutStream(const OutStream &) = delete;
    OutStream &operator=(const OutStream &) = delete;

    virtual void close() = 0;
    virtual Goffset getPos() = 0;
    virtual void put(char c) = 0;
    virtual void write(std::span<const unsigned char> data) = 0;
    virtual void printf(const char *format, ...) __attribute__((format(printf, 2, 3))) = 0;
    // Whether a write or the close has failed since the stream was made: the output is then incomplete, and a
    // saver reports it rather than success. Sinks that cannot fail keep the default.
    virtual bool writeFailed() const { return false; }
};

// Writes to a stdio file that its owner closes. close flushes stdio's buffer, so that a full disk shows up
// before the owner closes the file.
class FileOutStream : public OutStream
{
public:
    FileOutStream(FILE *fa, Goffset startA);
    ~FileOutStream() override;

    void close() override;
    Goffset getPos() override;
    void put(char c) override;
    void write(std::span<const unsigned char> data) override;
    void printf(const char *format, ...) override __attribute__((format(printf, 2, 3)));
    bool writeFailed() const override;

private:
    FILE *f;
    [[maybe_unused]] Goffset start;
    bool failed;
};

// The buffered reading that the file and device sources share. Source::refill() fills the emptied buffer with
// the bytes at bufPos and returns their count (0 or less at the end); everything else is served from the buffer.
template <typename Source, int bufSize> class BufferedBaseStream : public BaseStream
{
public:
    int getChar() override { return (bufPtr >= bufEnd && !fillBuf()) ? EOF : (*bufPtr++ & 0xff); }
    int lookChar() override { return (bufPtr >= bufEnd && !fillBuf()) ? EOF : (*bufPtr & 0xff); }
    std::span<const unsigned char> bufferedBytes() override
    {
        if (bufPtr >= bufEnd && !fillBuf()) {
            return {};
        }
        return {reinterpret_cast<const unsigned char *>(bufPtr), static_cast<size_t>(bufEnd - bufPtr)};
    }
    void skipBuffered(size_t n) override { bufPtr += n; }
    int getUnfilteredChar() override { return getChar(); }
    [[nodiscard]] bool unfilteredRewind() override { return rewind(); }
    Goffset getPos() override { return bufPos + (bufPtr - buf); }
    bool hasGetChars() override { return true; }
    int getChars(int nChars, unsigned char *buffer) override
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
    Goffset getStart() override { return start; }
    // The underlying read position is left alone: callers reposition before reading.
    void moveStart(Goffset delta) override
    {
        start += delta;
        restartAt(start);
    }

protected:
    // Every fetched object is read through a stream of its own: the buffer comes from the thread's pool.
    BufferedBaseStream(Object &&dictA, Goffset lengthA, Goffset startA, bool limitedA)
        : BaseStream(std::move(dictA), lengthA), start(startA), limited(limitedA), storage(BufferPool::take(bufSize)),
          buf(reinterpret_cast<char *>(storage.get())), bufPtr(buf), bufEnd(buf), bufPos(startA)
    {
    }
    ~BufferedBaseStream() override { BufferPool::give(std::move(storage), bufSize); }

    // Drops the buffered bytes; the next read refills from pos.
    void restartAt(Goffset pos)
    {
        bufPos = pos;
        bufPtr = bufEnd = buf;
    }
    // The end of a limited window. Start and length come from file data: the end saturates instead of
    // overflowing.
    Goffset windowEnd() const
    {
        const Goffset len = std::max<Goffset>(length, 0);
        return start > std::numeric_limits<Goffset>::max() - len ? std::numeric_limits<Goffset>::max() : start + len;
    }

    Goffset start;
    bool limited;
    std::unique_ptr<unsigned char[]> storage;
    char *buf; // bufSize bytes
    char *bufPtr;
    char *bufEnd;
    Goffset bufPos;

private:
    bool fillBuf()
    {
        bufPos += bufEnd - buf;
        bufPtr = bufEnd = buf;
        const Goffset got = static_cast<Source *>(this)->refill();
        if (got <= 0) {
            return false;
        }
        // A source that claims more than the buffer holds gets no further than its end.
        bufEnd = buf + std::min<Goffset>(got, bufSize);
        return true;
    }
};

inline constexpr int fileStreamBufSize = 16384;

// A window of a file, read through positioned reads so that several streams may share one GooFile.
class FileStream : public BufferedBaseStream<FileStream, fileStreamBufSize>
{
public:
    FileStream(GooFile *fileA, Goffset startA, bool limitedA, Goffset lengthA, Object &&dictA);
    ~FileStream() override;

    StreamKind getKind() const override { return strFile; }
    [[nodiscard]] bool rewind() override;
    void close() override;
    void setPos(Goffset pos, int dir = 0) override;

    std::unique_ptr<BaseStream> copy() override;
    std::unique_ptr<Stream> makeSubStream(Goffset startA, bool limitedA, Goffset lengthA, Object &&dictA) override;

    // Set by creators of data that must be encrypted when the document is written.
    bool getNeedsEncryptionOnSave() const { return needsEncryptionOnSave; }
    void setNeedsEncryptionOnSave(bool needsEncryptionOnSaveA) { needsEncryptionOnSave = needsEncryptionOnSaveA; }

private:
    friend class BufferedBaseStream<FileStream, fileStreamBufSize>;
    Goffset refill();

    GooFile *file;
    Goffset offset;
    Goffset savePos;
    bool saved;
    bool needsEncryptionOnSave;
};

// A window of memory that the stream does not own; the creator keeps it alive for the life of the stream and
// of every copy and sub-stream.
template <typename T> class BaseMemStream : public BaseStream
{
    static_assert(sizeof(T) == 1, "memory streams read bytes");

public:
    BaseMemStream(T *bufA, Goffset startA, Goffset lengthA, Object &&dictA)
        : BaseStream(std::move(dictA), lengthA), buf(bufA), start(startA), bufEnd(bufA + startA + lengthA),
          bufPtr(bufA + startA)
    {
    }

    StreamKind getKind() const override { return strWeird; }
    [[nodiscard]] bool rewind() override
    {
        bufPtr = buf + start;
        return true;
    }
    int getChar() override { return bufPtr < bufEnd ? (*bufPtr++ & 0xff) : EOF; }
    int lookChar() override { return bufPtr < bufEnd ? (*bufPtr & 0xff) : EOF; }
    std::span<const unsigned char> bufferedBytes() override
    {
        if (bufPtr >= bufEnd) {
            return {};
        }
        return {reinterpret_cast<const unsigned char *>(bufPtr), static_cast<size_t>(bufEnd - bufPtr)};
    }
    void skipBuffered(size_t n) override { bufPtr += n; }
    int getUnfilteredChar() override { return getChar(); }
    [[nodiscard]] bool unfilteredRewind() override { return rewind(); }
    Goffset getPos() override { return bufPtr - buf; }
    void setPos(Goffset pos, int dir = 0) override
    {
        const Goffset end = start + length;
        Goffset target;
        if (dir >= 0) {
            target = pos;
        } else {
            // Counted back from the end; written so that no pos can overflow.
            target = pos < 0 ? end : (pos > length ? start : end - pos);
        }
        target = std::clamp(target, start, end);
        bufPtr = buf + target;
    }
    bool hasGetChars() override { return true; }
    int getChars(int nChars, unsigned char *buffer) override
    {
        if (nChars <= 0) {
            return 0;
        }
        const Goffset left = bufEnd - bufPtr;
        const int n = left < nChars ? static_cast<int>(left) : nChars;
        if (n > 0) {
            std::memcpy(buffer, bufPtr, n);
            bufPtr += n;
        }
        return n;
    }

    std::unique_ptr<BaseStream> copy() override
    {
        return std::make_unique<BaseMemStream<T>>(buf, start, length, dict.copy());
    }
    std::unique_ptr<Stream> makeSubStream(Goffset startA, bool limited, Goffset lengthA, Object &&dictA) override
    {
        // Offsets come from the file: keep the new window inside this one's memory.
        const Goffset end = start + length;
        const Goffset newStart = std::clamp<Goffset>(startA, 0, end);
        Goffset newLength = end - newStart;
        if (limited && lengthA >= 0 && lengthA < newLength) {
            newLength = lengthA;
        }
        return std::make_unique<BaseMemStream<T>>(buf, newStart, newLength, std::move(dictA));
    }
    Goffset getStart() override { return start; }
    void moveStart(Goffset delta) override
    {
        delta = std::clamp<Goffset>(delta, -start, length);
        start += delta;
        length -= delta;
        bufPtr = buf + start;
    }

private:
    T *buf;
    Goffset start;
    T *bufEnd;
    T *bufPtr;
};

class MemStream : public BaseMemStream<const char>
{
public:
    MemStream(const char *bufA, Goffset startA, Goffset lengthA, Object &&dictA)
        : BaseMemStream(bufA, startA, lengthA, std::move(dictA))
    {
    }
    ~MemStream() override;
};

// A memory stream that owns its bytes. Its copies and sub-streams do not: they live no longer than it.
class AutoFreeMemStream : public BaseMemStream<const char>
{
public:
    AutoFreeMemStream(std::vector<char> &&dataA, Object &&dictA);
    ~AutoFreeMemStream() override;

    // The PDF writer leaves the Filter entry of such a stream in place.
    bool keepsFiltersOnWrite() const { return filtersKeptOnWrite; }
    void setKeepsFiltersOnWrite(bool keep) { filtersKeptOnWrite = keep; }

private:
    std::vector<char> data;
    bool filtersKeptOnWrite;
};

// Data embedded in another stream: an inline image in a content stream, an object inside an object stream.
// It reads its source directly (which it does not own) and, when reusable, records what it reads so that one
// rewind can replay it.
class EmbedStream : public BaseStream
{
public:
    EmbedStream(Stream *strA, Object &&dictA, bool limitedA, Goffset lengthA, bool reusableA = false);
    ~EmbedStream() override;

    std::unique_ptr<BaseStream> copy() override;
    std::unique_ptr<Stream> makeSubStream(Goffset start, bool limitedA, Goffset lengthA, Object &&dictA) override;
    StreamKind getKind() const override { return str->getKind(); }
    [[nodiscard]] bool rewind() override;
    int getChar() override;
    int lookChar() override;
    int getUnfilteredChar() override { return str->getUnfilteredChar(); }
    [[nodiscard]] bool unfilteredRewind() override { return str->unfilteredRewind(); }
    Goffset getPos() override { return replay ? bufPos : str->getPos(); }
    void setPos(Goffset pos, int dir = 0) override;
    bool hasGetChars() override { return true; }
    int getChars(int nChars, unsigned char *buffer) override;
    // The source's own buffer, cut at the end of the embedded data. A recording stream lends nothing: what a
    // reader takes in place would not be recorded for the replay.
    std::span<const unsigned char> bufferedBytes() override;
    void skipBuffered(size_t n) override;
    Goffset getStart() override;
    void moveStart(Goffset delta) override;

private:
    static constexpr Goffset initialRecordSize = 16384;

    bool record(const unsigned char *data, Goffset n);
    void recordingFailed();

    Stream *str;
    bool limited;
    bool reusable;
    bool replay;
    // Set when the recording could not grow: the stream then ends, as it can no longer be replayed whole.
    bool failed;
    unsigned char *bufData;
    Goffset bufMax;
    Goffset bufLen;
    Goffset bufPos;
    Goffset start;
};

inline constexpr int seekInputStreamBufSize = 1024;

// The buffered reader over a caller's seekable device. Subclasses implement the three device operations and
// copy and makeSubStream; reads are aligned to 1024-byte blocks of the device. Every refill first brings the
// device to the buffer's offset, so that streams sharing one device may be read in any interleaving (on one
// thread at a time).
class BaseSeekInputStream : public BufferedBaseStream<BaseSeekInputStream, seekInputStreamBufSize>
{
public:
    BaseSeekInputStream(Goffset startA, bool limitedA, Goffset lengthA, Object &&dictA);
    ~BaseSeekInputStream() override;

    StreamKind getKind() const override { return strWeird; }
    [[nodiscard]] bool rewind() override;
    void close() override;
    void setPos(Goffset pos, int dir = 0) override;

private:
    friend class BufferedBaseStream<BaseSeekInputStream, seekInputStreamBufSize>;

    // The device's current offset.
    virtual Goffset currentPos() const = 0;
    virtual void setCurrentPos(Goffset offset) = 0;
    // Up to size bytes from the current offset, advancing it; 0 or less when nothing more comes.
    virtual Goffset read(char *buffer, Goffset size) = 0;

    Goffset refill();

    Goffset savePos;
    bool saved;
};

// Reads the base stream of a chain directly, bypassing its filters, while owning the whole chain.
class BaseStreamStream : public Stream
{
public:
    explicit BaseStreamStream(std::unique_ptr<Stream> strA);
    ~BaseStreamStream() override;

    StreamKind getKind() const override { return str->getBaseStream()->getKind(); }
    [[nodiscard]] bool rewind() override { return str->getBaseStream()->rewind(); }
    int getChar() override { return str->getBaseStream()->getChar(); }
    int lookChar() override { return str->getBaseStream()->lookChar(); }
    int getUnfilteredChar() override { return str->getBaseStream()->getUnfilteredChar(); }
    [[nodiscard]] bool unfilteredRewind() override { return str->getBaseStream()->unfilteredRewind(); }
    Goffset getPos() override { return str->getBaseStream()->getPos(); }
    void setPos(Goffset pos, int dir = 0) override { str->getBaseStream()->setPos(pos, dir); }
    bool isBinary(bool /*last*/ = true) const override { return str->getBaseStream()->isBinary(true); }
    BaseStream *getBaseStream() override { return str->getBaseStream(); }
    Stream *getUndecodedStream() override { return str->getBaseStream()->getUndecodedStream(); }
    Dict *getDict() override { return str->getBaseStream()->getDict(); }
    Object *getDictObject() override { return str->getBaseStream()->getDictObject(); }

private:
    std::unique_ptr<Stream> str;
};

#endif
