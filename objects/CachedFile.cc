#include "objects/CachedFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "base/Error.h"

namespace {

constexpr std::uint64_t chunkSize = CachedFileChunkSize;

// A file's full chunks and one for its partial end (which stays empty when the length is a multiple of the size).
std::uint64_t chunkCountFor(std::uint64_t length)
{
    return length / chunkSize + 1;
}

} // namespace

CachedFileLoader::~CachedFileLoader() = default;

//------------------------------------------------------------------------
// CachedFile
//------------------------------------------------------------------------

CachedFile::CachedFile(std::unique_ptr<CachedFileLoader> loaderA) : loader(std::move(loaderA)), length(0), position(0)
{
    const std::uint64_t total = loader ? loader->init(this) : cachedFileInitFailed;
    const std::uint64_t appended = length;
    // The chunk array costs 16 bytes per 8 KB of the reported length whether or not anything is fetched, and
    // chunk lists hold ints: a length beyond either makes the source unusable rather than ending the process.
    bool usable = total != cachedFileInitFailed &&
                  chunkCountFor(total) <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    if (usable) {
        try {
            chunks.resize(static_cast<std::size_t>(chunkCountFor(total)));
        } catch (const std::exception &) {
            usable = false;
        }
    }
    if (!usable) {
        error(errInternal, -1, "Failed to initialize file cache.");
        chunks.clear();
        chunks.shrink_to_fit();
        length = 0;
        return;
    }
    length = total;
    // A partial last chunk appended during init counts as loaded only while it holds the file's end; when the
    // loader reports more than it wrote, the rest of that chunk has yet to arrive.
    if (total > appended && appended % chunkSize != 0) {
        chunks[static_cast<std::size_t>(appended / chunkSize)].loaded = false;
    }
}

CachedFile::~CachedFile() = default;

int CachedFile::seek(Goffset offset, int origin)
{
    const std::uint64_t base = origin == 0 ? 0 : (origin == 1 ? position : length);
    // Unsigned arithmetic wraps a negative result to a huge one, which the length check then refuses.
    const std::uint64_t target = base + static_cast<std::uint64_t>(offset);
    if (target > length) {
        position = 0;
        return 1;
    }
    position = target;
    return 0;
}

std::size_t CachedFile::read(void *buffer, std::size_t unitSize, std::size_t count)
{
    std::uint64_t n = std::numeric_limits<std::uint64_t>::max();
    if (unitSize == 0 || count <= n / unitSize) {
        n = static_cast<std::uint64_t>(unitSize) * count;
    }
    n = std::min(n, length - position);
    if (n == 0 || cache(position, n) != 0) {
        return 0;
    }
    char *out = static_cast<char *>(buffer);
    std::uint64_t done = 0;
    while (done < n) {
        const std::uint64_t at = position + done;
        const std::size_t index = static_cast<std::size_t>(at / chunkSize);
        const std::size_t within = static_cast<std::size_t>(at % chunkSize);
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, chunkSize - within));
        std::memcpy(out + done, chunks[index].data.get() + within, piece);
        done += piece;
    }
    position += n;
    return static_cast<std::size_t>(n);
}

int CachedFile::cache(std::uint64_t offset, std::uint64_t len)
{
    // Most reads fall in chunks that are already there; they need no list.
    if (rangeLoaded(offset, len)) {
        return 0;
    }
    return cache(std::vector<ByteRange>{ByteRange{offset, len}});
}

bool CachedFile::chunkSpan(const ByteRange &r, std::uint64_t *first, std::uint64_t *last) const
{
    if (r.length == 0 || r.offset >= length) {
        return false;
    }
    *first = r.offset / chunkSize;
    *last = (r.offset + std::min(r.length, length - r.offset) - 1) / chunkSize;
    return true;
}

bool CachedFile::rangeLoaded(std::uint64_t offset, std::uint64_t len) const
{
    std::uint64_t first, last;
    if (!chunkSpan(ByteRange{offset, len}, &first, &last)) {
        return true;
    }
    for (std::uint64_t i = first; i <= last; ++i) {
        if (!chunks[static_cast<std::size_t>(i)].loaded) {
            return false;
        }
    }
    return true;
}

int CachedFile::cache(const std::vector<ByteRange> &ranges)
{
    if (chunks.empty()) {
        return length == 0 ? 0 : -1;
    }
    const std::vector<ByteRange> whole{ByteRange{0, length}};
    const std::vector<ByteRange> &wanted = ranges.empty() ? whole : ranges;

    // Only the chunks the ranges touch are visited, so the cost follows the request, not the file's size.
    std::vector<int> missing;
    for (const ByteRange &r : wanted) {
        std::uint64_t first, last;
        if (!chunkSpan(r, &first, &last)) {
            continue;
        }
        for (std::uint64_t i = first; i <= last; ++i) {
            if (!chunks[static_cast<std::size_t>(i)].loaded) {
                missing.push_back(static_cast<int>(i));
            }
        }
    }
    if (missing.empty()) {
        return 0;
    }
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());

    std::vector<ByteRange> runs;
    for (std::size_t i = 0; i < missing.size();) {
        std::size_t j = i + 1;
        while (j < missing.size() && missing[j] == missing[j - 1] + 1) {
            ++j;
        }
        runs.push_back(ByteRange{static_cast<std::uint64_t>(missing[i]) * chunkSize, (j - i) * chunkSize});
        i = j;
    }

    CachedFileWriter writer(this, &missing);
    const int result = loader->load(runs, &writer);
    if (result != 0) {
        return result;
    }
    // A loader that reports success without delivering everything would leave reads copying bytes that never
    // arrived.
    for (int index : missing) {
        if (!chunks[static_cast<std::size_t>(index)].loaded) {
            return -1;
        }
    }
    return 0;
}

char *CachedFile::chunkData(std::size_t index)
{
    Chunk &chunk = chunks[index];
    if (!chunk.data) {
        chunk.data = std::make_unique<char[]>(CachedFileChunkSize);
    }
    return chunk.data.get();
}

//------------------------------------------------------------------------
// CachedFileWriter
//------------------------------------------------------------------------

CachedFileWriter::CachedFileWriter(CachedFile *fileA, std::vector<int> *chunksA)
    : file(fileA), chunks(chunksA), listPos(0), offset(0)
{
}

std::size_t CachedFileWriter::write(const char *data, std::size_t size)
{
    std::size_t written = 0;
    std::size_t lastChunk = 0;
    bool wroteAny = false;
    while (written < size) {
        std::size_t index;
        if (chunks) {
            if (offset == CachedFileChunkSize) {
                ++listPos;
                offset = 0;
            }
            if (listPos >= chunks->size() || (*chunks)[listPos] < 0) {
                break;
            }
            index = static_cast<std::size_t>((*chunks)[listPos]);
        } else {
            index = static_cast<std::size_t>(file->length / chunkSize);
            offset = static_cast<std::size_t>(file->length % chunkSize);
        }
        if (index >= file->chunks.size()) {
            file->chunks.resize(index + 1);
        }
        const std::size_t n = std::min(size - written, CachedFileChunkSize - offset);
        std::memcpy(file->chunkData(index) + offset, data + written, n);
        offset += n;
        written += n;
        if (!chunks) {
            file->length += n;
        }
        if (offset == CachedFileChunkSize) {
            file->chunks[index].loaded = true;
        }
        lastChunk = index;
        wroteAny = true;
    }
    // The file's last chunk is partial: it is complete once it holds everything up to the end of the file.
    if (wroteAny && lastChunk == file->length / chunkSize && offset >= file->length % chunkSize) {
        file->chunks[lastChunk].loaded = true;
    }
    return written;
}

//------------------------------------------------------------------------
// FILECacheLoader
//------------------------------------------------------------------------

FILECacheLoader::~FILECacheLoader()
{
    if (file && file != stdin) {
        std::fclose(file);
    }
}

std::uint64_t FILECacheLoader::init(CachedFile *cachedFile)
{
    if (!file) {
        return cachedFileInitFailed;
    }
    CachedFileWriter writer(cachedFile, nullptr);
    char buf[CachedFileChunkSize];
    std::uint64_t total = 0;
    for (;;) {
        const std::size_t got = std::fread(buf, 1, sizeof(buf), file);
        if (got > 0) {
            writer.write(buf, got);
            total += got;
        }
        if (got < sizeof(buf)) {
            break;
        }
    }
    // A read error is not the end of the data: a document cut short there would open as if it were whole.
    if (std::ferror(file)) {
        error(errIO, -1, "Error reading the file to cache: the data are incomplete");
        return cachedFileInitFailed;
    }
    return total;
}

int FILECacheLoader::load(const std::vector<ByteRange> & /*ranges*/, CachedFileWriter * /*writer*/)
{
    return 0;
}

//------------------------------------------------------------------------
// CachedFileStream
//------------------------------------------------------------------------

CachedFileStream::CachedFileStream(std::shared_ptr<CachedFile> ccA, Goffset startA, bool limitedA, Goffset lengthA,
                                   Object &&dictA)
    : BufferedBaseStream(std::move(dictA), lengthA, startA, limitedA), cc(std::move(ccA)), savePos(0), saved(false)
{
}

CachedFileStream::~CachedFileStream()
{
    close();
}

bool CachedFileStream::rewind()
{
    savePos = cc->tell();
    cc->seek(start, 0);
    saved = true;
    restartAt(start);
    return true;
}

void CachedFileStream::close()
{
    if (saved) {
        cc->seek(static_cast<Goffset>(savePos), 0);
        saved = false;
    }
}

Goffset CachedFileStream::refill()
{
    // Refills end on multiples of 1024 in file offsets; the first after an unaligned seek is short.
    const Goffset intoBlock = ((bufPos % cachedFileStreamBufSize) + cachedFileStreamBufSize) % cachedFileStreamBufSize;
    Goffset n = cachedFileStreamBufSize - intoBlock;
    if (limited) {
        const Goffset end = windowEnd();
        if (bufPos >= end) {
            return 0;
        }
        n = std::min(n, end - bufPos);
    }
    // Other streams over the file move its shared position between this stream's refills (a nested pass that
    // was never closed, an interleaved copy); reading from this stream's own offset keeps its bytes right.
    if (cc->tell() != static_cast<std::uint64_t>(bufPos) && cc->seek(bufPos, 0) != 0) {
        return 0;
    }
    return static_cast<Goffset>(cc->read(buf, 1, static_cast<std::size_t>(n)));
}

void CachedFileStream::setPos(Goffset pos, int dir)
{
    if (dir >= 0) {
        if (cc->seek(pos, 0) != 0) {
            cc->seek(0, 2);
            restartAt(static_cast<Goffset>(cc->tell()));
            error(errInternal, bufPos, "CachedFileStream: Seek beyond end attempted, capped to file size");
            return;
        }
        restartAt(pos);
        return;
    }
    const std::uint64_t size = cc->getLength();
    const std::uint64_t back = pos <= 0 ? 0 : std::min(static_cast<std::uint64_t>(pos), size);
    cc->seek(0, 2);
    cc->seek(-static_cast<Goffset>(back), 1);
    restartAt(static_cast<Goffset>(cc->tell()));
}

std::unique_ptr<BaseStream> CachedFileStream::copy()
{
    return std::make_unique<CachedFileStream>(cc, start, limited, length, dict.copy());
}

std::unique_ptr<Stream> CachedFileStream::makeSubStream(Goffset startA, bool limitedA, Goffset lengthA, Object &&dictA)
{
    return std::make_unique<CachedFileStream>(cc, startA, limitedA, lengthA, std::move(dictA));
}
