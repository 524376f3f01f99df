/*
 * Checks low-level helpers against fixed expected results: checked allocation, line reading, file
 * access, timing, random bytes, base64 and number parsing. Tests that need a file write its
 * contents through testsupport::TempFile and then reopen it by path. Messages on standard error
 * are compared exactly, so each capture is opened right before the call under test and read right
 * after it. The locale fixture changes state of the whole process and puts it back in TearDown.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "base/GooFile.h"
#include "base/GooTimer.h"
#include "base/gbase64.h"
#include "base/gfile.h"
#include "base/gmem.h"
#include "base/grandom.h"
#include "base/gstrtod.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(CheckedAlloc, RefusesImpossibleSizes)
{
    testing::internal::CaptureStderr();
    // A count of zero with a valid size is not an error: null comes back with no message, and even
    // with the last argument false the process goes on.
    EXPECT_EQ(checkedAllocCount(0, 8, false), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    struct Case
    {
        int count, size;
    };
    // 65536 x 65536 and 2^30 x 4 are both 2^32, which wraps to 0 in 32 bits, so a check made on
    // the wrapped product would miss them. The other two cases are a negative count and a zero
    // size.
    for (Case c : {Case{65536, 65536}, Case{-1, 8}, Case{4, 0}, Case{1 << 30, 4}}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(checkedAllocCount(c.count, c.size, true), nullptr) << c.count << "x" << c.size;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bogus memory allocation size\n");
        // Reading the captured text ends the capture, so the second call needs its own.
        testing::internal::CaptureStderr();
        EXPECT_EQ(checkedAllocArray(c.count, c.size), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bogus memory allocation size\n");
    }
}

TEST(CheckedAllocDeathTest, AbortsUnlessAskedForNull)
{
    // EXPECT_DEATH runs the statement in a child process, so the abort does not end the test run.
    EXPECT_DEATH(checkedAllocCount(65536, 65536, false), "Bogus memory allocation size");
    EXPECT_DEATH(reallocArrayChecked(nullptr, -2, 4, false), "Bogus memory allocation size");
}

TEST(CheckedAlloc, ReallocGrowsKeepsAndFrees)
{
    auto *p = static_cast<int *>(reallocArrayChecked(nullptr, 4, sizeof(int)));
    ASSERT_NE(p, nullptr);
    // Marks the last of the 4 elements: finding 42 there after growing to 1000 shows that the
    // whole old block was kept.
    p[3] = 42;
    p = static_cast<int *>(reallocArrayChecked(p, 1000, sizeof(int)));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[3], 42);
    EXPECT_EQ(reallocArrayChecked(p, 0, sizeof(int)), nullptr); // frees; ASan reports a leak otherwise

    void *q = reallocArrayChecked(nullptr, 2, 2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(reallocArrayChecked(q, 1 << 20, 1 << 20, true), nullptr); // frees q on failure
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bogus memory allocation size\n");
}

TEST(CheckedAlloc, CopyStringPrefix)
{
    char *a = copyStringPrefix("abcdef", 3);
    EXPECT_STREQ(a, "abc");
    std::free(a);
    char *b = copyStringPrefix("ab", 5);
    EXPECT_STREQ(b, "ab");
    // The terminator is already at b[2]. Reading b[4] requires the block to span the requested 5
    // characters and to be zero past the copied text.
    EXPECT_EQ(b[4], '\0');
    std::free(b);
}

// Collects what getLine returns until it reports the end. The size includes the terminating NUL,
// and each line is taken as a C string.
std::vector<std::string> readLines(const std::string &bytes, int size)
{
    testsupport::TempFile f(bytes);
    FILE *file = openFile(f.path().c_str(), "rb");
    std::vector<std::string> lines;
    std::vector<char> buf(static_cast<size_t>(size));
    while (getLine(buf.data(), size, file)) {
        lines.emplace_back(buf.data());
    }
    std::fclose(file);
    return lines;
}

TEST(GetLine, EndOfLineForms)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(readLines("A\rB", 100), (Lines{"A\r", "B"}));
    EXPECT_EQ(readLines("A\r\nB\nC", 100), (Lines{"A\r\n", "B\n", "C"}));
    EXPECT_EQ(readLines("A\n\nB", 100), (Lines{"A\n", "\n", "B"}));
    // A size of 4 leaves room for 3 characters and the NUL, so a longer line comes back in pieces.
    EXPECT_EQ(readLines("abcdef", 4), (Lines{"abc", "def"}));
    // With room for only the CR, the LF starts the next line.
    EXPECT_EQ(readLines("ab\r\n", 4), (Lines{"ab\r", "\n"}));
    // A size of 1 holds only the NUL. getLine has to report the end here, as returning empty lines
    // without advancing would keep the loop in readLines running.
    EXPECT_EQ(readLines("abc", 1), Lines{});
    EXPECT_EQ(readLines("", 100), Lines{});
}

TEST(Files, OpenFileIsCloseOnExec)
{
    testsupport::TempFile f("x");
    FILE *file = openFile(f.path().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(fcntl(fileno(file), F_GETFD) & FD_CLOEXEC);
    std::fclose(file);
    EXPECT_EQ(openFile("/nonexistent/dir/file", "rb"), nullptr);
}

TEST(Files, SeekTellBeyondFourGigabytes)
{
    testsupport::TempFile f("");
    FILE *file = openFile(f.path().c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    // 5 x 2^30 is 5368709120, beyond 32 bits, and the LL suffix keeps the shift itself from
    // overflowing. Seeking past the end writes nothing, so the file stays empty.
    const Goffset far = 5LL << 30;
    ASSERT_EQ(Gfseek(file, far, SEEK_SET), 0);
    EXPECT_EQ(Gftell(file), far);
    std::fclose(file);
    EXPECT_EQ(maxFileOffset, 9223372036854775807LL);
}

TEST(Files, Basename)
{
    EXPECT_EQ(gbasename("/a/b/c.pdf"), "c.pdf");
    EXPECT_EQ(gbasename("c.pdf"), "c.pdf");
    EXPECT_EQ(gbasename("/a/b/"), "b");
}

TEST(GooFile, ConcurrentPositionalReads)
{
    std::string contents(1 << 16, '\0');
    for (size_t i = 0; i < contents.size(); ++i) {
        // The low byte of i * 7 repeats every 256 positions. Adding i >> 8 shifts each block by
        // one, so byte 0 is 0 but byte 256 is 1, and a read that is off by whole blocks is
        // noticed.
        contents[i] = static_cast<char>(i * 7 + (i >> 8));
    }
    testsupport::TempFile f(contents);
    auto file = GooFile::open(f.path());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size(), static_cast<Goffset>(contents.size()));

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is copied because the loop changes it while threads start. The rest is captured by
        // reference, which holds because the threads are joined before those variables go away.
        threads.emplace_back([&, t] {
            char buf[509];
            for (int round = 0; round < 200; ++round) {
                Goffset offset = (t * 7919 + round * 4099) % static_cast<Goffset>(contents.size());
                int n = file->read(buf, sizeof(buf), offset);
                // A read near the end is short: at offset 65300 only 236 of the 509 bytes remain.
                int expected = static_cast<int>(std::min<Goffset>(sizeof(buf), contents.size() - offset));
                if (n != expected || std::memcmp(buf, contents.data() + offset, static_cast<size_t>(n)) != 0) {
                    ++mismatches;
                }
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    char c;
    // Reading exactly at the end gives 0 bytes, not an error.
    EXPECT_EQ(file->read(&c, 1, static_cast<Goffset>(contents.size())), 0);
    EXPECT_EQ(GooFile::open(-1), nullptr);
    EXPECT_EQ(GooFile::open(std::string("/nonexistent/file")), nullptr);
}

TEST(GooFile, DetectsChangedModificationTime)
{
    testsupport::TempFile f("data");
    auto file = GooFile::open(f.path());
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->modificationTimeChangedSinceOpen());
    // The first entry is the access time, left alone by UTIME_OMIT. The second sets a modification
    // time far from that of the newly written file.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123}};
    ASSERT_EQ(utimensat(AT_FDCWD, f.path().c_str(), times, 0), 0);
    EXPECT_TRUE(file->modificationTimeChangedSinceOpen());
}

TEST(GooFile, TakesOverDescriptor)
{
    testsupport::TempFile f("abc");
    int fd = open(f.path().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    {
        // The inner scope destroys the GooFile before the descriptor is tested.
        auto file = GooFile::open(fd);
        char buf[3];
        EXPECT_EQ(file->read(buf, 3, 0), 3);
    }
    EXPECT_EQ(fcntl(fd, F_GETFD), -1); // closed with the GooFile
}

TEST(GooTimer, RunningGrowsStoppedStays)
{
    GooTimer timer;
    double first = timer.getElapsed();
    EXPECT_GE(first, 0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    double second = timer.getElapsed();
    EXPECT_GT(second, first);
    timer.stop();
    double stopped = timer.getElapsed();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(timer.getElapsed(), stopped);
    timer.start();
    // Holds only if start() begins again from zero: the stopped value includes the first sleep of
    // at least 2 ms, while this reading follows at once.
    EXPECT_LT(timer.getElapsed(), stopped);
}

TEST(Random, BytesCoverEveryValueAndThreadsDiffer)
{
    std::vector<unsigned char> bytes(1 << 16);
    randomFillBytes(bytes.data(), bytes.size());
    std::vector<int> seen(256);
    for (unsigned char b : bytes) {
        ++seen[b];
    }
    for (int v = 0; v < 256; ++v) {
        // 256 expected per value; far outside this range means a broken distribution.
        EXPECT_GT(seen[v], 128) << v;
        // The standard deviation of each count is about 16, so the limits lie 8 and 9 deviations
        // from 256 and chance failures are negligible.
        EXPECT_LT(seen[v], 400) << v;
    }

    std::vector<unsigned char> other(64), mine(64);
    // Joined at once, so the other buffer is complete before the comparison. Equal buffers would
    // suggest that both threads start from the same generator state.
    std::thread([&] { randomFillBytes(other.data(), other.size()); }).join();
    randomFillBytes(mine.data(), mine.size());
    EXPECT_NE(other, mine);
}

TEST(Random, UnitDoubleInRange)
{
    double sum = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        double d = randomUnitDouble();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
        sum += d;
    }
    // The mean of 20000 uniform values has a standard deviation of about 0.002, a tenth of the
    // tolerance.
    EXPECT_NEAR(sum / n, 0.5, 0.02);
}

TEST(Base64, Rfc4648Vectors)
{
    const std::pair<const char *, const char *> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"abc", "YWJj"},
        {"ab", "YWI="},
    };
    for (auto [in, out] : vectors) {
        EXPECT_EQ(gbase64Encode(in, std::strlen(in)), out) << in;
    }
    const unsigned char high[] = {0xff, 0xfe, 0x00};
    // The bits of ff fe 00 split into 63, 63, 56 and 0, giving "//4A". Bytes above 127 must
    // therefore be handled as unsigned.
    EXPECT_EQ(gbase64Encode(high, 3), "//4A");
}

// Runs a test under a locale whose decimal point is a comma, or skips it if neither candidate is
// installed. TearDown runs after a skip too, so the saved locale is put back either way.
class CommaLocale : public testing::Test
{
protected:
    void SetUp() override
    {
        const char *previous = std::setlocale(LC_NUMERIC, nullptr);
        // Copied, because a later setlocale call may overwrite the returned string.
        saved = previous ? previous : "C";
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
            GTEST_SKIP() << "no locale with a comma decimal point installed";
        }
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
    void TearDown() override { std::setlocale(LC_NUMERIC, saved.c_str()); }
    std::string saved;
};

TEST_F(CommaLocale, GatofUsesDot)
{
    struct Case
    {
        const char *text;
        double value;
        size_t consumed;
    };
    // consumed counts leading blanks and the sign: "  -.5x" stops after 5 characters. An exponent
    // without digits is not consumed, so "1.5e" stops after 3, and text with no number leaves end
    // at the start.
    const Case cases[] = {
        {"3.25", 3.25, 4}, {"1e3", 1000, 3}, {"  -.5x", -0.5, 5}, {"+2.E-1]", 0.2, 6},
        {"7", 7, 1},       {"1.5e", 1.5, 3}, {"abc", 0, 0},       {"12.5.3", 12.5, 4},
    };
    for (const auto &c : cases) {
        const char *end = nullptr;
        EXPECT_DOUBLE_EQ(gatof(c.text, &end), c.value) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << c.text;
    }
}

TEST(Gatof, CLocale)
{
    const char *end = nullptr;
    EXPECT_DOUBLE_EQ(gatof("2.5 rest", &end), 2.5);
    EXPECT_STREQ(end, " rest");
}

} // namespace
