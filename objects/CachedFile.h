#ifndef CORVANE_OBJECTS_CACHEDFILE_H
#define CORVANE_OBJECTS_CACHEDFILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/gtypes.h"
#include "objects/Stream.h"

inline constexpr std::size_t CachedFileChunkSize = 8192;

// A span of a cached file, in bytes.
struct ByteRange
{
    std::uint64_t offset;
    std::uint64_t length;
};

class CachedFile;
class CachedFileWriter;

// Where a cached file's bytes come from. The loader reports the total length once and afterwards delivers whole
// chunks on request; it may also hand over data during init through a writer in append mode.
class CachedFileLoader
{
public:
    CachedFileLoader() = default;
    virtual ~CachedFileLoader();
    CachedFileLoader(const CachedFileLoader &) = delete;
    CachedFileLoader &operator=(const CachedFileLoader &) = delete;

    // The total length, or cachedFileInitFailed when the source cannot be used.
    virtual std::uint64_t init(CachedFile *file) = 0;
    // Delivers the bytes of the ranges, in order, through writer->write; 0 means success.
    virtual int load(const std::vector<ByteRange> &ranges, CachedFileWriter *writer) = 0;
};

inline constexpr std::uint64_t cachedFileInitFailed = ~std::uint64_t{0};

// A random-access store of bytes filled on demand in 8192-byte chunks. A chunk holds memory only once data has
// been written into it, so a lazy loader over a large source costs memory only for what it fetched. Shared by
// every stream over it; used by one thread at a time.
class CachedFile
{
public:
    explicit CachedFile(std::unique_ptr<CachedFileLoader> loaderA);
    ~CachedFile();
    CachedFile(const CachedFile &) = delete;
    CachedFile &operator=(const CachedFile &) = delete;

    std::uint64_t getLength() const { return length; }
    std::uint64_t tell() const { return position; }
    // origin 0: from the start, 1: from the position, otherwise from the end. A result past the length (a
    // negative one included) moves the position to 0 and returns 1; otherwise 0.
    int seek(Goffset offset, int origin);
    // Up to unitSize * count bytes from the position, fewer at the end; returns the number of bytes (not units)
    // copied, 0 when they cannot be loaded.
    std::size_t read(void *buffer, std::size_t unitSize, std::size_t count);
    // Loads every chunk that the ranges touch and that is not loaded yet, asking the loader once with the
    // missing chunks merged into runs. An empty list means the whole file. Returns 0 when everything asked for
    // is loaded, else the loader's failure (or -1 when the loader claimed success but left chunks missing).
    int cache(std::uint64_t offset, std::uint64_t len);
    int cache(const std::vector<ByteRange> &ranges);

private:
    friend class CachedFileWriter;

    struct Chunk
    {
        std::unique_ptr<char[]> data;
        bool loaded = false;
    };

    // The chunk's storage, allocated (zeroed) on first use.
    char *chunkData(std::size_t index);
    // The first and last chunk a range touches within the file; false when it touches none.
    bool chunkSpan(const ByteRange &r, std::uint64_t *first, std::uint64_t *last) const;
    bool rangeLoaded(std::uint64_t offset, std::uint64_t len) const;

    std::unique_ptr<CachedFileLoader> loader;
    std::uint64_t length;
    std::uint64_t position;
    std::vector<Chunk> chunks;
};

// The sink a loader writes into: the chunks of a list in order, or, without a list, appended at the end of the
// file.
class CachedFileWriter
{
public:
    CachedFileWriter(CachedFile *fileA, std::vector<int> *chunksA);

    // Places the bytes; returns how many were taken (data past the end of the chunk list are dropped).
    std::size_t write(const char *data, std::size_t size);

private:
    CachedFile *file;
    std::vector<int> *chunks;
    std::size_t listPos;
    std::size_t offset;
};

// Reads a whole stdio stream into the cache at init, so that a pipe or any unseekable descriptor can back a
// document. Owns the stream and closes it when destroyed, except the standard input, which stays open.
class FILECacheLoader : public CachedFileLoader
{
public:
    explicit FILECacheLoader(FILE *fileA) : file(fileA) {}
    ~FILECacheLoader() override;

    std::uint64_t init(CachedFile *cachedFile) override;
    int load(const std::vector<ByteRange> &ranges, CachedFileWriter *writer) override;

private:
    FILE *file;
};

inline constexpr int cachedFileStreamBufSize = 1024;

// A window of a shared CachedFile. All streams over one file share its read position: a pass (rewind, reads,
// close) saves and restores it, and every refill starts at the stream's own offset, so that passes may nest.
class CachedFileStream : public BufferedBaseStream<CachedFileStream, cachedFileStreamBufSize>
{
public:
    CachedFileStream(std::shared_ptr<CachedFile> ccA, Goffset startA, bool limitedA, Goffset lengthA, Object &&dictA);
    ~CachedFileStream() override;

    StreamKind getKind() const override { return strCachedFile; }
    [[nodiscard]] bool rewind() override;
    void close() override;
    void setPos(Goffset pos, int dir = 0) override;
    bool hasGetChars() override { return false; }

    std::unique_ptr<BaseStream> copy() override;
    std::unique_ptr<Stream> makeSubStream(Goffset startA, bool limitedA, Goffset lengthA, Object &&dictA) override;

private:
    friend class BufferedBaseStream<CachedFileStream, cachedFileStreamBufSize>;
    Goffset refill();

    std::shared_ptr<CachedFile> cc;
    std::uint64_t savePos;
    bool saved;
};

#endif
