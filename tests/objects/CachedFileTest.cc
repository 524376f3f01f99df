#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "objects/CachedFile.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/RecordingCacheLoader.h"
#include "tests/support/StreamReading.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ErrorCapture;
using testsupport::RecordingCacheLoader;

constexpr std::uint64_t chunk = CachedFileChunkSize;

// A byte that depends on every bit of its offset, so that data read from offset + 4 GB or offset - 2 GB differ.
char byteAt(std::uint64_t offset)
{
    return static_cast<char>((offset * 0x9E3779B97F4A7C15ull) >> 56);
}

std::string bytesAt(std::uint64_t offset, std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = byteAt(offset + i);
    }
    return s;
}

// A cached file over byteAt with a recording loader that the test keeps looking at.
struct Cached
{
    explicit Cached(std::uint64_t length, const std::function<void(RecordingCacheLoader &)> &setup = {})
    {
        auto owned = std::make_unique<RecordingCacheLoader>(length, byteAt);
        loader = owned.get();
        if (setup) {
            setup(*loader);
        }
        file = std::make_shared<CachedFile>(std::move(owned));
    }
    std::string read(std::uint64_t offset, std::size_t n)
    {
        std::string out(n, '\0');
        EXPECT_EQ(file->seek(static_cast<Goffset>(offset), 0), 0);
        out.resize(file->read(out.data(), 1, n));
        return out;
    }
    RecordingCacheLoader *loader;
    std::shared_ptr<CachedFile> file;
};

std::string describe(const std::vector<std::vector<ByteRange>> &loads)
{
    std::string s;
    for (const auto &ranges : loads) {
        s += s.empty() ? "[" : " [";
        for (const ByteRange &r : ranges) {
            s += " " + std::to_string(r.offset) + "+" + std::to_string(r.length);
        }
        s += " ]";
    }
    return s;
}

TEST(CachedFile, ReadsLoadOnlyTheChunksTheyTouch)
{
    Cached c(20000);
    EXPECT_EQ(c.file->getLength(), 20000u);
    EXPECT_TRUE(c.loader->loads.empty());

    // Across the boundary of chunks 1 and 2 (34 bytes from one, 66 from the other): one load of both.
    EXPECT_EQ(c.read(16350, 100), bytesAt(16350, 100));
    EXPECT_EQ(c.file->tell(), 16450u);
    EXPECT_EQ(describe(c.loader->loads), "[ 8192+16384 ]");

    // Loaded chunks are not asked for again; the partial last chunk counts as loaded.
    EXPECT_EQ(c.read(19990, 10), bytesAt(19990, 10));
    EXPECT_EQ(c.read(8192, 11808), bytesAt(8192, 11808));
    EXPECT_EQ(c.loader->loads.size(), 1u);

    // At the end nothing is left; near it a read returns the bytes left, not a count of units.
    char buf[40];
    ASSERT_EQ(c.file->seek(0, 2), 0);
    EXPECT_EQ(c.file->read(buf, 1, 10), 0u);
    ASSERT_EQ(c.file->seek(19994, 0), 0);
    EXPECT_EQ(c.file->read(buf, 4, 10), 6u);
    EXPECT_EQ(std::string(buf, 6), bytesAt(19994, 6));
    EXPECT_EQ(c.file->tell(), 20000u);
    EXPECT_EQ(c.loader->loads.size(), 1u);
}

TEST(CachedFile, SeekOriginsAndLimits)
{
    struct Case
    {
        std::uint64_t from;
        Goffset offset;
        int origin;
        int result;
        std::uint64_t position;
    };
    const Case cases[] = {
        {50, 0, 0, 0, 0},   {50, 100, 0, 0, 100}, {50, 101, 0, 1, 0}, {50, -1, 0, 1, 0},
        {50, 20, 1, 0, 70}, {50, -50, 1, 0, 0},   {50, -51, 1, 1, 0}, {50, 51, 1, 1, 0},
        {50, 10, 2, 1, 0},  {50, -10, 2, 0, 90},  {50, 0, 2, 0, 100}, {50, -100, 7, 0, 0},
    };
    Cached c(100);
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.offset) + " from origin " + std::to_string(k.origin));
        ASSERT_EQ(c.file->seek(static_cast<Goffset>(k.from), 0), 0);
        EXPECT_EQ(c.file->seek(k.offset, k.origin), k.result);
        EXPECT_EQ(c.file->tell(), k.position);
    }
    EXPECT_TRUE(c.loader->loads.empty());
}

TEST(CachedFile, CacheMergesMissingChunksIntoRunsOfOneLoad)
{
    struct Case
    {
        const char *name;
        std::vector<ByteRange> ranges;
        const char *loads;
    };
    // A 40000-byte file has chunks 0 to 4, the last one partial.
    const Case cases[] = {
        {"empty list: the whole file", {}, "[ 0+40960 ]"},
        {"zero length: nothing", {{100, 0}}, ""},
        {"at or past the end: nothing", {{40000, 10}, {90000, 1}}, ""},
        {"scattered, unsorted, overlapping", {{24576 + 5, 3}, {0, 10}, {8191, 2}, {5, 5}}, "[ 0+16384 24576+8192 ]"},
        {"a range past the end is cut to the file", {{32000, 100000}}, "[ 24576+16384 ]"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Cached c(40000);
        EXPECT_EQ(c.file->cache(k.ranges), 0);
        EXPECT_EQ(describe(c.loader->loads), k.loads);
    }

    // Chunks already there are left out of the runs, which splits them.
    Cached c(40000);
    ASSERT_EQ(c.file->cache(8192, 1), 0);
    ASSERT_EQ(c.file->cache(std::vector<ByteRange>{}), 0);
    EXPECT_EQ(describe(c.loader->loads), "[ 8192+8192 ] [ 0+8192 16384+24576 ]");
    EXPECT_EQ(c.file->cache(std::vector<ByteRange>{}), 0);
    EXPECT_EQ(c.loader->loads.size(), 2u);
    EXPECT_EQ(c.read(0, 40000), bytesAt(0, 40000));
}

TEST(CachedFile, WriterFillsListedChunksAndDropsSurplus)
{
    // A loader that delivers nothing, so that only the writer under test fills chunks.
    Cached c(20000, [](RecordingCacheLoader &l) { l.deliveryLimit = 0; });
    const std::string data = bytesAt(1000000, 20000);

    std::vector<int> two{2, 0};
    CachedFileWriter writer(c.file.get(), &two);
    // The first write fills chunk 2 and starts chunk 0; the second fills chunk 0 and is cut there.
    EXPECT_EQ(writer.write(data.data(), 10000), 10000u);
    EXPECT_EQ(writer.write(data.data() + 10000, 10000), 6384u);
    EXPECT_EQ(writer.write(data.data(), 1), 0u);

    EXPECT_EQ(c.read(0, 8192), data.substr(8192, 8192));
    EXPECT_EQ(c.read(16384, 3616), data.substr(0, 3616));
    EXPECT_TRUE(c.loader->loads.empty());
    // Chunk 1 was never written: the loader is asked, delivers nothing, and the read fails.
    EXPECT_EQ(c.read(8000, 400), "");
    EXPECT_EQ(c.loader->loads.size(), 1u);

    // The file's partial last chunk is loaded once it holds the bytes up to the end of the file, not before.
    Cached p(20000, [](RecordingCacheLoader &l) { l.deliveryLimit = 0; });
    std::vector<int> last{2};
    CachedFileWriter partial(p.file.get(), &last);
    EXPECT_EQ(partial.write(data.data(), 3000), 3000u);
    EXPECT_EQ(p.read(17000, 10), "");
    EXPECT_EQ(partial.write(data.data() + 3000, 616), 616u);
    EXPECT_EQ(p.read(16384, 3616), data.substr(0, 3616));
}

TEST(CachedFile, AppendWriterGrowsTheFile)
{
    // A source that writes its data during init and reports what it wrote.
    class AppendingLoader : public CachedFileLoader
    {
    public:
        explicit AppendingLoader(std::uint64_t reportedA) : reported(reportedA) {}
        std::uint64_t init(CachedFile *file) override
        {
            CachedFileWriter writer(file, nullptr);
            const std::string data = bytesAt(0, 20000);
            for (std::size_t at = 0; at < data.size(); at += 7000) {
                writer.write(data.data() + at, std::min<std::size_t>(7000, data.size() - at));
            }
            return reported;
        }
        int load(const std::vector<ByteRange> &, CachedFileWriter *) override { return 0; }

    private:
        std::uint64_t reported;
    };
    CachedFile whole(std::make_unique<AppendingLoader>(20000));
    EXPECT_EQ(whole.getLength(), 20000u);
    std::string out(20000, '\0');
    EXPECT_EQ(whole.read(out.data(), 1, 20000), 20000u);
    EXPECT_EQ(out, bytesAt(0, 20000));

    // A loader that reports more than it delivered leaves the rest to be loaded, not read as zeros.
    CachedFile more(std::make_unique<AppendingLoader>(30000));
    EXPECT_EQ(more.getLength(), 30000u);
    ASSERT_EQ(more.seek(16384, 0), 0);
    EXPECT_EQ(more.read(out.data(), 1, 100), 0u);
    ASSERT_EQ(more.seek(0, 0), 0);
    EXPECT_EQ(more.read(out.data(), 1, 16384), 16384u);
}

TEST(CachedFile, FailedLoadsReadNothing)
{
    struct Case
    {
        const char *name;
        std::function<void(RecordingCacheLoader &)> setup;
    };
    const Case cases[] = {
        {"the loader reports a failure", [](RecordingCacheLoader &l) { l.result = 3; }},
        // Success claimed with only part of the data delivered: the chunks asked for never fill.
        {"the loader claims success short of the data", [](RecordingCacheLoader &l) { l.deliveryLimit = 100; }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Cached c(20000, k.setup);
        char buf[100];
        ASSERT_EQ(c.file->seek(8100, 0), 0);
        EXPECT_EQ(c.file->read(buf, 1, 100), 0u);
        EXPECT_EQ(c.file->tell(), 8100u);
        EXPECT_NE(c.file->cache(8100, 100), 0);
    }

    ErrorCapture errors;
    Cached c(20000, [](RecordingCacheLoader &l) { l.initResult = cachedFileInitFailed; });
    EXPECT_EQ(errors.formatted(), std::vector<std::string>{"7 -1 Failed to initialize file cache."});
    EXPECT_EQ(c.file->getLength(), 0u);
    char buf[10];
    EXPECT_EQ(c.file->read(buf, 1, 10), 0u);
    EXPECT_EQ(c.file->cache(std::vector<ByteRange>{}), 0);
    EXPECT_TRUE(c.loader->loads.empty());
}

TEST(FILECacheLoader, ReadsTheWholeStreamAtInitAndClosesIt)
{
    const std::string data = bytesAt(77, 50000);
    testsupport::TempFile tmp(data);
    const int fd = open(tmp.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // From the stream's current position on.
    ASSERT_EQ(lseek(fd, 100, SEEK_SET), 100);
    FILE *f = fdopen(fd, "rb");
    ASSERT_NE(f, nullptr);
    {
        CachedFile file(std::make_unique<FILECacheLoader>(f));
        ASSERT_EQ(file.getLength(), 49900u);
        std::string out(49900, '\0');
        EXPECT_EQ(file.read(out.data(), 1, out.size()), out.size());
        EXPECT_EQ(out, data.substr(100));
        EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC);
    }
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

TEST(CachedFileStream, RefillsEndOnBlocksAndPositionsAreShared)
{
    Cached c(20000);
    CachedFileStream str(c.file, 0, false, 20000, Object(objNull));
    EXPECT_EQ(str.getKind(), strCachedFile);
    EXPECT_FALSE(str.hasGetChars());

    ASSERT_EQ(c.file->seek(12345, 0), 0);
    ASSERT_TRUE(str.rewind());
    EXPECT_EQ(c.file->tell(), 0u);
    str.setPos(1000);
    EXPECT_EQ(str.getChar(), byteAt(1000) & 0xff);
    EXPECT_EQ(c.file->tell(), 1024u);
    for (int i = 0; i < 23; ++i) {
        str.getChar();
    }
    EXPECT_EQ(str.getPos(), 1024);
    EXPECT_EQ(str.lookChar(), byteAt(1024) & 0xff);
    EXPECT_EQ(c.file->tell(), 2048u);
    str.close();
    EXPECT_EQ(c.file->tell(), 12345u);

    // Moving the window start leaves the file's position alone.
    str.moveStart(300);
    EXPECT_EQ(str.getStart(), 300);
    EXPECT_EQ(str.getPos(), 300);
    EXPECT_EQ(c.file->tell(), 12345u);
    EXPECT_EQ(str.getChar(), byteAt(300) & 0xff);

    // Counted from the end, and capped at the start.
    str.setPos(10, -1);
    EXPECT_EQ(str.getPos(), 19990);
    EXPECT_EQ(str.getChar(), byteAt(19990) & 0xff);
    str.setPos(50000, -1);
    EXPECT_EQ(str.getPos(), 0);

    ErrorCapture errors;
    str.setPos(20001);
    EXPECT_EQ(errors.formatted(),
              std::vector<std::string>{"7 20000 CachedFileStream: Seek beyond end attempted, capped to file size"});
    EXPECT_EQ(str.getPos(), 20000);
    EXPECT_EQ(str.getChar(), EOF);
}

TEST(CachedFileStream, WindowsCopiesAndNestedPasses)
{
    Cached c(20000);
    CachedFileStream whole(c.file, 0, false, 20000, Object(objNull));

    std::unique_ptr<Stream> sub = whole.makeSubStream(1000, true, 1500, Object(objNull));
    EXPECT_EQ(testsupport::readByChar(sub.get()), bytesAt(1000, 1500));
    std::unique_ptr<BaseStream> copy = whole.copy();
    EXPECT_EQ(testsupport::readByChar(copy.get()), bytesAt(0, 20000));

    // An outer pass with an inner one read and closed in the middle, as fetching an object while reading a
    // content stream does; then an inner pass left open, which must not disturb the outer one either.
    ASSERT_TRUE(whole.rewind());
    std::string outer;
    for (int i = 0; i < 5000; ++i) {
        outer.push_back(static_cast<char>(whole.getChar()));
    }
    std::unique_ptr<Stream> inner = whole.makeSubStream(15000, true, 3000, Object(objNull));
    EXPECT_EQ(testsupport::readByChar(inner.get()), bytesAt(15000, 3000));
    for (int i = 0; i < 5000; ++i) {
        outer.push_back(static_cast<char>(whole.getChar()));
    }
    std::unique_ptr<Stream> open = whole.makeSubStream(100, false, 0, Object(objNull));
    ASSERT_TRUE(open->rewind());
    EXPECT_EQ(open->getChar(), byteAt(100) & 0xff);
    for (int c; (c = whole.getChar()) != EOF;) {
        outer.push_back(static_cast<char>(c));
    }
    EXPECT_EQ(outer, bytesAt(0, 20000));
    // A window that starts past the file's end holds nothing.
    std::unique_ptr<Stream> beyond = whole.makeSubStream(30000, false, 0, Object(objNull));
    EXPECT_EQ(testsupport::readByChar(beyond.get()), "");
}

TEST(CachedFileStream, OffsetsBeyondFourGigabytes)
{
    // A 5 GB source that is never fetched whole: chunks get memory only when loaded.
    constexpr std::uint64_t fiveGB = 5ull << 30;
    Cached c(fiveGB);
    ASSERT_EQ(c.file->getLength(), fiveGB);
    CachedFileStream str(c.file, 0, false, static_cast<Goffset>(fiveGB), Object(objNull));

    struct Case
    {
        std::uint64_t saved; // where another reader left the file's position
        std::uint64_t read;  // where this pass reads
    };
    const Case cases[] = {
        {(2ull << 30) + 17, (4ull << 30) + 1000},
        {(4ull << 30) + 4096 + 3, (1ull << 30) - 10},
        {(3ull << 30) + 1, fiveGB - 700},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.read);
        ASSERT_EQ(c.file->seek(static_cast<Goffset>(k.saved), 0), 0);
        ASSERT_TRUE(str.rewind());
        str.setPos(static_cast<Goffset>(k.read));
        std::string got;
        for (int i = 0, ch; i < 3000 && (ch = str.getChar()) != EOF; ++i) {
            got.push_back(static_cast<char>(ch));
        }
        EXPECT_EQ(got, bytesAt(k.read, std::min<std::uint64_t>(3000, fiveGB - k.read)));
        EXPECT_EQ(static_cast<std::uint64_t>(str.getPos()), k.read + got.size());
        str.close();
        EXPECT_EQ(c.file->tell(), k.saved);
    }
    // A window beyond 4 GB ends where its length says.
    std::unique_ptr<Stream> sub =
        str.makeSubStream(static_cast<Goffset>((4ull << 30) + 500), true, 2000, Object(objNull));
    EXPECT_EQ(testsupport::readByChar(sub.get()), bytesAt((4ull << 30) + 500, 2000));
    EXPECT_LE(c.loader->bytesDelivered, 16 * chunk);
}

} // namespace
