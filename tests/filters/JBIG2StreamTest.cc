// The JBIG2 stream: the one-feature fixtures against jbig2dec's bitmaps (committed by make_fixtures.py in
// tests/data/filters/jbig2), whole and with their leading segments in a globals stream; the segment loop and
// its messages over streams built here; and streams that declare sizes far beyond their data, run in a child
// under an address-space limit.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/filters/JBIG2TestSupport.h"
#include "tests/support/JBIG2Fixtures.h"

using jbig2test::AT;
using jbig2test::Bits;
using jbig2test::decode;
using jbig2test::Decoded;
using jbig2test::jbig2Data;
using jbig2test::pageInfo;
using jbig2test::pageInfoData;
using jbig2test::regionInfo;
using jbig2test::segment;
using jbig2test::u16;
using jbig2test::u32;
using jbig2test::u8;

namespace {

const std::vector<AT> nominalAT = {{3, -1}, {-3, -1}, {2, -2}, {-2, -2}};

// An immediate generic region (template 0) of the given bitmap at (x, y).
std::string region(unsigned int number, const Bits &bits, int x, int y, unsigned int op = 0, unsigned int type = 38)
{
    std::string at;
    for (const AT &a : nominalAT) {
        at += u8(static_cast<unsigned int>(a.dx)) + u8(static_cast<unsigned int>(a.dy));
    }
    return segment(number, type,
                   regionInfo(bits.w, bits.h, x, y, op) + u8(0) + at + jbig2test::encodeGeneric(bits, 0, nominalAT));
}

std::string readWith(JBIG2Stream &s, bool bulk)
{
    std::string out = bulk ? decodertest::readAll(s, true, 333) : decodertest::readAll(s, false);
    for (char &c : out) {
        c = static_cast<char>(~c);
    }
    return out;
}

TEST(JBIG2Stream, FixturesMatchJbig2dec)
{
    const auto m = testsupport::jbig2Manifest();
    for (const testsupport::JBIG2Fixture &c : testsupport::jbig2Fixtures()) {
        SCOPED_TRACE(c.name);
        const std::string expectedFile = m.at(c.expectedAs()).at("jbig2dec");
        ASSERT_NE(expectedFile, "-");
        int w = 0;
        const std::string expected = jbig2test::pbmRows("expected/" + expectedFile, &w);
        const std::string raw = jbig2Data(std::string("raw/") + c.name + ".jb2");
        decodertest::ErrorCapture errors;
        JBIG2Stream s(decodertest::memStream(raw), Object(), Object());
        EXPECT_EQ(s.getKind(), strJBIG2);
        EXPECT_EQ(jbig2test::pixelsOf(readWith(s, true), w), jbig2test::pixelsOf(expected, w));
        // A second pass, byte by byte, decodes the same page.
        EXPECT_EQ(jbig2test::pixelsOf(readWith(s, false), w), jbig2test::pixelsOf(expected, w));
        EXPECT_EQ(errors.all(), std::vector<std::string>{});

        // The leading segments (the page information, and in the refinement fixtures the intermediate region)
        // moved into a globals stream.
        const std::string globals = jbig2Data(std::string("split/") + c.name + ".globals.jb2");
        const std::string page = jbig2Data(std::string("split/") + c.name + ".page.jb2");
        ASSERT_FALSE(globals.empty());
        const Decoded split = decode(page, &globals);
        EXPECT_TRUE(split.ok);
        EXPECT_EQ(split.messages, std::vector<std::string>{});
        EXPECT_EQ(jbig2test::pixelsOf(split.page, w), jbig2test::pixelsOf(expected, w));
        // Globals that end inside a segment (here the page information) stop the page from being read at all.
        const std::string truncated = globals.substr(0, 15);
        const Decoded none = decode(page, &truncated);
        EXPECT_FALSE(none.ok);
        EXPECT_EQ(none.page, "");
        EXPECT_EQ(none.messages, std::vector<std::string>{"Unexpected EOF in JBIG2 stream"});
    }
}

TEST(JBIG2Stream, EmbeddedFileHeaderIsNotReadAsSegments)
{
    // jbig2_file_header.pdf wraps a JBIG2 file with its file header: read as segments, its first "segment" is of
    // an unknown type and claims 167837696 bytes. jbig2dec -e and mutool find no page either (expected.txt).
    const Decoded d = decode(jbig2Data("raw/jbig2_file_header.jb2"));
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.page, "");
    EXPECT_EQ(d.messages,
              (std::vector<std::string>{"Unknown segment type in JBIG2 stream", "Unexpected EOF in JBIG2 stream"}));
    EXPECT_EQ(testsupport::jbig2Manifest().at("jbig2_file_header").at("jbig2dec"), "-");
}

TEST(JBIG2Stream, SegmentLoop)
{
    const Bits tile = Bits::picture(8, 4, 3);
    const std::string tilePage = jbig2test::pixelsOf(tile.packed() + std::string(4, '\0'), 8);
    const std::string blank(8, '\0');
    const std::string lossless = region(1, tile, 0, 0, 0, 39);
    // A type-62 (extension) segment: its data are skipped, its header read in full.
    auto extension = [](unsigned int number, unsigned int nRefs) {
        return segment(number, 62, "abc", std::vector<unsigned int>(nRefs, 5));
    };
    const jbig2test::StreamCase cases[] = {
        {"empty", "", true, "", {}},
        {"end inside a segment number", pageInfo(8, 8) + "\x00\x00", true, blank, {}},
        {"end inside a header",
         pageInfo(8, 8) + std::string("\x00\x00\x00\x01\x26", 5),
         false,
         blank,
         {"Unexpected EOF in JBIG2 stream"}},
        {"region first",
         region(1, tile, 0, 0),
         false,
         "",
         {"First JBIG2 segment associated with a page must be a page information segment"}},
        {"intermediate region first",
         region(1, tile, 0, 0, 0, 36),
         false,
         "",
         {"First JBIG2 segment associated with a page must be a page information segment"}},
        // A table of one line (prefix and range lengths of 4 bits) with its lower and upper lines.
        {"tables before the page",
         segment(1, 53, u8(0x36) + u32(0) + u32(10) + "\x14\x23") + pageInfo(8, 8) + region(2, tile, 0, 0),
         true,
         tilePage,
         {}},
        {"long referred-to counts",
         extension(7, 7) + extension(8, 8) + extension(9, 30) + pageInfo(8, 8),
         true,
         blank,
         {}},
        {"four-byte page association",
         u32(1) + u8(0x40 | 62) + u8(0) + u32(1) + u32(3) + "abc" + pageInfo(8, 8),
         true,
         blank,
         {}},
        {"referred-to numbers sized by the segment's number",
         extension(256, 2) + extension(257, 2) + extension(65536, 2) + extension(65537, 2) + pageInfo(8, 8),
         true,
         blank,
         {}},
        {"end of page",
         pageInfo(8, 8) + segment(2, 49, "") + region(3, tile, 0, 0),
         true,
         tilePage,
         {"Unknown segment type in JBIG2 stream"}},
        {"unknown type",
         segment(1, 13, "0123456789") + pageInfo(8, 8),
         true,
         blank,
         {"Unknown segment type in JBIG2 stream"}},
        {"unknown type cut short",
         pageInfo(8, 8) + segment(1, 13, "0123", {}, 10),
         false,
         blank,
         {"Unknown segment type in JBIG2 stream", "Unexpected EOF in JBIG2 stream"}},
        {"one byte left",
         segment(0, 48, pageInfoData(8, 8) + "!") + region(1, tile, 0, 0),
         true,
         tilePage,
         {"1 extraneous byte after segment"}},
        {"three bytes left",
         segment(0, 48, pageInfoData(8, 8) + "!!!") + region(1, tile, 0, 0),
         true,
         tilePage,
         {"3 extraneous bytes after segment"}},
        {"read too far",
         segment(0, 48, pageInfoData(8, 8), {}, 18) + region(1, tile, 0, 0),
         false,
         blank,
         {"Previous segment handler read too many bytes"}},
        {"end of stripe and of file",
         pageInfo(8, 8) + segment(1, 50, u32(7)) + segment(2, 51, "") + region(3, tile, 0, 0),
         true,
         blank,
         {}},
        {"end of stripe cut short", pageInfo(8, 8) + segment(1, 50, "ab", {}, 4), false, blank, {}},
        {"page cut short",
         segment(0, 48, pageInfoData(8, 8).substr(0, 10)),
         false,
         "",
         {"Unexpected EOF in JBIG2 stream"}},
        // A length left open is checked on every type but the immediate generic region: here all that follows
        // is skipped as extraneous.
        {"open length on a lossless region",
         pageInfo(8, 8) + lossless.substr(0, 7) + u32(0xffffffff) + lossless.substr(11) + u32(4),
         true,
         tilePage,
         {std::to_string(0xffffffffu - (lossless.size() - 11 + 4)) + " extraneous bytes after segment"}},
    };
    for (const jbig2test::StreamCase &c : cases) {
        jbig2test::expectDecodes(c, 8);
    }
}

TEST(JBIG2Stream, OutputIsThePageInverted)
{
    struct Case
    {
        int defPixel;
        char byte; // as delivered
    };
    for (const Case &c : {Case{0, '\xff'}, Case{1, '\0'}}) {
        JBIG2Stream s(decodertest::memStream(pageInfo(13, 3, c.defPixel)), Object(), Object());
        EXPECT_EQ(s.getPos(), 0);
        EXPECT_EQ(decodertest::readAll(s, false), std::string(6, c.byte));
        ASSERT_TRUE(s.rewind());
        unsigned char buf[4];
        EXPECT_EQ(s.getChars(0, buf), 0);
        EXPECT_EQ(s.getChars(4, buf), 4);
        EXPECT_EQ(s.getPos(), 4);
        EXPECT_EQ(s.lookChar(), static_cast<unsigned char>(c.byte));
        EXPECT_EQ(s.getChars(4, buf), 2);
        EXPECT_EQ(s.getChar(), EOF);
        EXPECT_FALSE(s.getPSFilter(2, ""));
    }
}

TEST(JBIG2Stream, StripedPagesGrow)
{
    // Height unknown, stripes of 64 rows: a region at y 60 of height 20 grows the page to 80 rows; one at y 70 of
    // height 10 in the same stripe changes nothing; the rows added are filled with the default pixel.
    const Bits a = Bits::picture(16, 20, 1), b = Bits::picture(16, 10, 2);
    const std::string stream =
        pageInfo(16, 0xffffffff, 1, 0x8040) + region(1, a, 0, 60, jbig2CombXor) + region(2, b, 0, 70, jbig2CombXor);
    const Decoded d = decode(stream);
    EXPECT_TRUE(d.ok);
    ASSERT_EQ(d.page.size(), 80u * 2);
    Bits expected(16, 80);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 16; ++x) {
            expected.set(x, y, 1 ^ (y >= 60 ? a.at(x, y - 60) : 0) ^ (y >= 70 ? b.at(x, y - 70) : 0));
        }
    }
    EXPECT_EQ(d.page, expected.packed());
}

TEST(JBIG2Stream, PageOutlivesARewind)
{
    // The page stays until a page information segment replaces it: a second pass over data that now start with
    // a region (the page information overwritten by a skipped segment of the same size) composes into the page
    // of the first pass. XOR twice gives the blank page back.
    const Bits tile = Bits::picture(8, 4, 3);
    const std::string first = pageInfo(8, 4) + region(1, tile, 0, 0, jbig2CombXor);
    std::string data = first;
    JBIG2Stream s(std::make_unique<MemStream>(data.data(), 0, static_cast<Goffset>(data.size()), Object()), Object(),
                  Object());
    ASSERT_TRUE(s.rewind());
    std::string page;
    for (int c; (c = s.getChar()) != EOF;) {
        page.push_back(static_cast<char>(c ^ 0xff));
    }
    EXPECT_EQ(page, tile.packed());
    const std::string skipped = segment(0, 62, std::string(19, 'x'));
    ASSERT_EQ(skipped.size(), pageInfo(8, 4).size());
    data.replace(0, skipped.size(), skipped);
    ASSERT_TRUE(s.rewind());
    page.clear();
    for (int c; (c = s.getChar()) != EOF;) {
        page.push_back(static_cast<char>(c ^ 0xff));
    }
    EXPECT_EQ(page, std::string(4, '\0'));
    // close drops it: then the region has no page.
    s.close();
    decodertest::ErrorCapture errors;
    EXPECT_FALSE(s.rewind());
    EXPECT_EQ(s.getChar(), EOF);
}

TEST(JBIG2Stream, Budgets)
{
    // Small budgets show the accounting: the page of 32 x 32 pixels may cost 1 x its pixels plus 1000 of work,
    // or hold 1 x its bytes plus 200 beside it.
    JBIG2Limits workLimits;
    workLimits.workPerPagePixel = 1;
    workLimits.workAllowance = 1000;
    const Bits small = Bits::picture(16, 16, 1), large = Bits::picture(32, 32, 2), wide = Bits::picture(64, 40, 3);
    JBIG2Limits memoryLimits;
    memoryLimits.memoryPerPageByte = 1;
    memoryLimits.memoryAllowance = 200;
    struct Case
    {
        const char *name;
        JBIG2Limits limits;
        std::string stream;
        std::string page;
        std::vector<std::string> messages;
    };
    Bits smallPage(32, 32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            smallPage.set(x, y, small.at(x, y));
        }
    }
    const Case cases[] = {
        // The page's 1024 pixels filled, 256 decoded and drawn, then the decoding of 1024 goes beyond 2024.
        {"work",
         workLimits,
         pageInfo(32, 32) + region(1, small, 0, 0) + region(2, large, 0, 0),
         smallPage.packed(),
         {"JBIG2 stream decodes more pixels than its page allows"}},
        // Filling pages is work too: the second page goes beyond it, and the first stays.
        {"pages",
         workLimits,
         pageInfo(32, 32) + region(1, small, 0, 0) + pageInfo(32, 32),
         smallPage.packed(),
         {"JBIG2 stream decodes more pixels than its page allows"}},
        // Two intermediate regions of 33 and 321 bytes beside a page of 128: the second does not fit in 328.
        {"memory",
         memoryLimits,
         pageInfo(32, 32) + region(1, small, 0, 0) + region(2, Bits::picture(8, 32, 4), 0, 0, 0, 36) +
             region(3, wide, 0, 0, 0, 36),
         smallPage.packed(),
         {"JBIG2 stream needs more memory than its page allows (354 bytes)"}},
    };
    for (const Case &c : cases) {
        const Decoded d = decode(c.stream, nullptr, c.limits);
        EXPECT_FALSE(d.ok) << c.name;
        EXPECT_EQ(d.messages, c.messages) << c.name;
        EXPECT_EQ(d.page, c.page) << c.name;
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define JBIG2_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JBIG2_TEST_ASAN 1
#endif
#endif

// Runs each stream and exits 0 when all give what they should, else prints what differed and exits 1.
struct HostileCase
{
    const char *name;
    std::string stream;
    std::string page;
    std::vector<std::string> messages;
};

[[noreturn]] void runHostile(const std::vector<HostileCase> &cases)
{
    int failures = 0;
    for (const HostileCase &c : cases) {
        const Decoded d = decode(c.stream);
        if (d.ok || d.page != c.page || d.messages != c.messages) {
            std::fprintf(stderr, "%s: ok %d, %zu page bytes, messages:", c.name, d.ok, d.page.size());
            for (const std::string &m : d.messages) {
                std::fprintf(stderr, " [%s]", m.c_str());
            }
            std::fprintf(stderr, "\n");
            ++failures;
        }
    }
    std::exit(failures ? 1 : 0);
}

// Without the sanitizer's allocator (capped through ASAN_OPTIONS by the caller), the address space is.
void limitAddressSpace(unsigned long long bytes)
{
#ifndef JBIG2_TEST_ASAN
    const rlimit limit = {bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
#else
    (void)bytes;
#endif
}

// The sizes that a few bytes declare cost nothing before they are refused, and the page composed so far is kept.
[[noreturn]] void decodeHostileSizes()
{
    limitAddressSpace(1ULL << 30);
    const Bits tile = Bits::picture(16, 16, 5);
    const std::string head = pageInfo(64, 64) + region(1, tile, 0, 0);
    Bits composed(64, 64);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            composed.set(x, y, tile.at(x, y));
        }
    }
    const std::string at = "\x03\xff\xfd\xff\x02\xfe\xfe\xfe";
    // A region of 2^30 x 14 pixels (1.75 GB, about the largest a bitmap may be) in 29 bytes, which template 0
    // would decode on fill bytes.
    const std::string huge = segment(2, 38, regionInfo(1u << 30, 14, 0, 0) + u8(0) + at + "\x12\x34\x56");
    // MMR lines of a region 2^27 pixels wide: within the work of a page of 4096 x 4096, not within its memory.
    const std::string wideMMR = segment(2, 38, regionInfo(1u << 27, 1, 0, 0) + u8(1) + "\x00\x10\x01");
    // A refinement of a page area of the same size.
    const std::string hugeArea = segment(2, 42, regionInfo(1u << 30, 14, 0, 0) + u8(1));
    // A pattern dictionary of `count` white 1 x 1 patterns in one MMR row, and a halftone region of a grid over it.
    const auto mmrPatterns = [](unsigned int count) {
        return segment(3, 16, u8(1) + u8(1) + u8(1) + u32(count - 1) + "\x80");
    };
    const auto halftone = [](unsigned int gridW, unsigned int gridH, unsigned int flags) {
        return segment(
            4, 22, regionInfo(16, 16, 0, 0) + u8(flags) + u32(gridW) + u32(gridH) + u32(0) + u32(0) + u16(256) + u16(0),
            {3});
    };
    const std::string striped = pageInfo(64, 0xffffffff, 0, 0x8010) + region(1, tile, 0, 0);
    Bits stripe(64, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            stripe.set(x, y, tile.at(x, y));
        }
    }
    std::vector<HostileCase> cases = {
        {"region of 1.75 GB",
         head + huge,
         composed.packed(),
         {"JBIG2 stream decodes more pixels than its page allows"}},
        {"MMR lines",
         pageInfo(4096, 4096) + wideMMR,
         std::string(4096 * 512, '\0'),
         {"JBIG2 stream needs more memory than its page allows (1090519057 bytes)"}},
        {"page area of 1.75 GB",
         head + hugeArea,
         composed.packed(),
         {"JBIG2 stream needs more memory than its page allows (1879048193 bytes)",
          "readGenericRefinementRegionSeg with null bitmap", "Previous segment handler read too many bytes"}},
        // A striped page asked to grow to 2^31 rows.
        {"stripe near 2^31",
         striped + region(2, tile, 0, 0x7ffffff0),
         stripe.packed(),
         {"JBIG2 page of 64 x 2147483648 pixels is larger than allowed"}},
        // 2^30 patterns of one pixel: the collective bitmap alone is beyond the work of the page.
        {"GRAYMAX 2^30 - 1",
         head + segment(2, 16, u8(0) + u8(1) + u8(1) + u32(0x3fffffff) + "\x12\x34"),
         composed.packed(),
         {"JBIG2 stream decodes more pixels than its page allows"}},
        // Grids of 65535 x 32767 cells over one pattern (no planes) and over two with skipping (the skip bitmap).
        {"grid of 2^31 cells",
         head + mmrPatterns(1) + halftone(0x0000ffff, 0x7fff, 0x01),
         composed.packed(),
         {"JBIG2 stream decodes more pixels than its page allows"}},
        {"skip bitmap of 2^31 cells",
         head + mmrPatterns(2) + halftone(0x0000ffff, 0x7fff, 0x09),
         composed.packed(),
         {"JBIG2 stream decodes more pixels than its page allows"}},
        // A table of up to 2^31 lines of one value each, 2 bits a line: 4 M lines of it reach the memory budget,
        // long before the 2^26 lines a table may have.
        {"table of 2^31 lines",
         head + segment(3, 53, u8(0) + u32(0) + u32(0x7fffffff) + std::string(1100000, '\0')),
         composed.packed(),
         {"JBIG2 stream needs more memory than its page allows (134217728 bytes)"}},
        // A dictionary of no symbols that promises to export 2^32 - 1: the export list is refused unmade.
        {"2^32 - 1 exported symbols",
         head + segment(2, 0, u16(0) + at + u32(0xffffffff) + u32(0)),
         composed.packed(),
         {"JBIG2 stream needs more memory than its page allows (" +
          std::to_string(0xffffffffULL * (sizeof(JBIG2Bitmap) + 2 * sizeof(void *) + 32)) + " bytes)"}},
        {"page beyond the ceiling",
         head + segment(2, 48, pageInfoData(1u << 20, 1u << 20)),
         composed.packed(),
         {"JBIG2 page of 1048576 x 1048576 pixels is larger than allowed"}},
    };
    for (HostileCase &c : cases) {
        c.page = jbig2test::pixelsOf(c.page, c.name == std::string("MMR lines") ? 4096 : 64);
    }
    runHostile(cases);
}

// The page cannot grow when memory runs out: the segment fails and the page keeps what it holds.
[[noreturn]] void growBeyondMemory()
{
    // 2^17 pixels wide and striped: 2048 rows are 32 MB, 12000 rows 192 MB, below the ceiling and within the work
    // the page allows, but beyond the cap. The page is read back in pieces, so that the test itself needs little.
    const Bits tile = Bits::picture(16, 16, 5);
    const std::string tileRows = tile.packed();
    const std::string stream =
        pageInfo(1u << 17, 0xffffffff, 0, 0x8000 | 2048) + region(1, tile, 0, 0) + region(2, tile, 0, 11984);
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    limitAddressSpace(pages * 4096 + (112ULL << 20));
    decodertest::ErrorCapture errors;
    JBIG2Stream s(decodertest::memStream(stream), Object(), Object());
    const bool ok = s.rewind();
    constexpr size_t line = 1u << 14;
    size_t n = 0, wrong = 0;
    unsigned char buf[65536];
    for (int got; (got = s.getChars(sizeof buf, buf)) > 0; n += static_cast<size_t>(got)) {
        for (int i = 0; i < got; ++i) {
            const size_t at = n + static_cast<size_t>(i), y = at / line, x = at % line;
            const char expected = y < 16 && x < 2 ? tileRows[y * 2 + x] : '\0';
            wrong += static_cast<char>(buf[i] ^ 0xff) != expected;
        }
    }
    std::fprintf(stderr, "ok %d, %zu bytes, %zu wrong, %zu messages\n", ok, n, wrong, errors.all().size());
    std::exit(!ok && n == line * 2048 && wrong == 0 && errors.all().empty() ? 0 : 1);
}

// The child is this program run again, which reads the sanitizer's options afresh.
class AllocationCap
{
public:
    explicit AllocationCap(const char *cap)
    {
        const char *old = std::getenv("ASAN_OPTIONS");
        hadOld = old != nullptr;
        saved = old ? old : "";
        setenv("ASAN_OPTIONS", (saved + (saved.empty() ? "" : ":") + "allocator_may_return_null=1:" + cap).c_str(), 1);
    }
    ~AllocationCap()
    {
        if (hadOld) {
            setenv("ASAN_OPTIONS", saved.c_str(), 1);
        } else {
            unsetenv("ASAN_OPTIONS");
        }
    }

private:
    bool hadOld;
    std::string saved;
};

TEST(JBIG2StreamDeathTest, HostileSizesAreRefusedBeforeTheyCost)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AllocationCap cap("max_allocation_size_mb=1024");
    EXPECT_EXIT(decodeHostileSizes(), testing::ExitedWithCode(0), "");
}

TEST(JBIG2StreamDeathTest, GrowingBeyondMemoryFailsTheSegment)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AllocationCap cap("max_allocation_size_mb=112");
    EXPECT_EXIT(growBeyondMemory(), testing::ExitedWithCode(0), "Out of memory");
}

} // namespace
