// Generic-region decoding of JBIG2 beside jbig2dec, in the same run. The generic regions of the fixtures
// (tests/data/filters/jbig2/raw: templates 0 to 3, far adaptive pixels, typical prediction, MMR) are repeated on
// a page of 7 x 9 fixture pages (2793 x 3600 pixels, 63 times each region), so that a run of jbig2dec, a process
// per decoding, spends its time decoding. Figures: median and 95th percentile milliseconds per page and region
// pixels per second; for jbig2dec also the figure net of a run over the page information alone (the start of
// the process and the page's allocation).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "base/Error.h"
#include "bench/BenchStatistics.h"
#include "filters/JBIG2Stream.h"
#include "objects/Stream.h"

namespace {

// Times two decoders on the same enlarged page, once per fixture. registerAll runs while static
// objects are initialised and registers a pair of benchmarks for each fixture name. Both call
// tile, which cuts the generic regions out of the fixture and writes them again at shifted
// positions behind a new page information segment. One benchmark decodes those bytes in memory
// through JBIG2Stream; the other writes them to a temporary file and times a child process. Both
// divide the same pixel count by their median time, so the rates compare directly.
void quiet(ErrorCategory, Goffset, const char *) {}

constexpr int tilesAcross = 7, tilesDown = 9, tileWidth = 399, tileHeight = 400;

// Big-endian, as JBIG2 stores its integers: 399 (0x18f) becomes the bytes 00 00 01 8f.
std::string u32(unsigned int v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) {
        s[static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
    }
    return s;
}

// Inverse of u32. The casts to unsigned char keep bytes from 0x80 up from sign-extending into the
// higher bits. The caller must make sure that p + 3 lies inside s.
unsigned int readU32(const std::string &s, size_t p)
{
    return (static_cast<unsigned int>(static_cast<unsigned char>(s[p])) << 24) |
           (static_cast<unsigned int>(static_cast<unsigned char>(s[p + 1])) << 16) |
           (static_cast<unsigned int>(static_cast<unsigned char>(s[p + 2])) << 8) |
           static_cast<unsigned char>(s[p + 3]);
}

struct TiledPage
{
    std::string data;     // page information and the repeated regions
    std::string pageOnly; // the page information alone
    double regionPixels = 0;
};

// The fixture's immediate generic regions (segments without references, of known length) on every tile.
TiledPage tile(const std::string &fixture)
{
    std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/tests/data/filters/jbig2/raw/" + fixture + ".jb2",
                     std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string raw = ss.str();
    std::vector<std::string> regions;
    // A segment header takes 11 bytes here: number (4), flags with the type (1), references (1),
    // page (1) and data length (4). A tail shorter than that ends the walk.
    for (size_t p = 0; p + 11 <= raw.size();) {
        const unsigned int type = static_cast<unsigned char>(raw[p + 4]) & 0x3f;
        const unsigned int length = readU32(raw, p + 7);
        const size_t data = p + 11;
        // The loop condition keeps data within raw.size(), so the subtraction cannot wrap. A
        // length running past the end stops the walk, and the regions found so far are kept.
        if (length > raw.size() - data) {
            break;
        }
        if (type == 38 || type == 39) {
            regions.push_back(raw.substr(data, length));
        }
        p = data + length;
    }
    TiledPage page;
    const unsigned int w = tilesAcross * tileWidth, h = tilesDown * tileHeight;
    // Segment 0, type 48, on page 1, with 19 data bytes: four 4-byte fields (width, height, two
    // zero resolutions) and three zero bytes. The literal needs its explicit length because it
    // contains a NUL.
    page.pageOnly =
        u32(0) + std::string("\x30\x00\x01", 3) + u32(19) + u32(w) + u32(h) + u32(0) + u32(0) + std::string(3, '\0');
    page.data = page.pageOnly;
    unsigned int number = 1;
    for (int ty = 0; ty < tilesDown; ++ty) {
        for (int tx = 0; tx < tilesAcross; ++tx) {
            for (const std::string &r : regions) {
                std::string moved = r;
                // Region data opens with width, height, x and y, four bytes each. Only the
                // position changes: the last tile (tx 6, ty 8) adds 2394 to x and 3200 to y.
                moved.replace(8, 4, u32(readU32(r, 8) + static_cast<unsigned int>(tx * tileWidth)));
                moved.replace(12, 4, u32(readU32(r, 12) + static_cast<unsigned int>(ty * tileHeight)));
                // Regions of type 39 are also written as type 38 (0x26). Numbers continue from the
                // page information's 0, so no two segments share one.
                page.data += u32(number++) + std::string("\x26\x00\x01", 3) +
                             u32(static_cast<unsigned int>(moved.size())) + moved;
                page.regionPixels += static_cast<double>(readU32(r, 0)) * readU32(r, 4);
            }
        }
    }
    return page;
}

// The time covers building the stream, rewinding it and reading it to the end; the decoded bytes
// are overwritten in buf and dropped.
double decodeMs(const std::string &data)
{
    const auto start = std::chrono::steady_clock::now();
    JBIG2Stream s(std::make_unique<MemStream>(data.data(), 0, static_cast<Goffset>(data.size()), Object()), Object(),
                  Object());
    static unsigned char buf[65536];
    (void)s.rewind();
    while (s.getChars(sizeof buf, buf) > 0) {
    }
    s.close();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_JBIG2GenericRegions(benchmark::State &state, const char *fixture)
{
    setErrorCallback(quiet);
    const TiledPage page = tile(fixture);
    std::vector<double> ms;
    for (auto _ : state) {
        ms.push_back(decodeMs(page.data));
        // The library expects seconds, while the samples are kept in milliseconds.
        state.SetIterationTime(ms.back() / 1000);
    }
    reportDistribution(state, ms);
    // Pixels per millisecond divided by 1000 gives megapixels per second: 10,054,800 pixels in 10
    // ms make about 1005.
    state.counters["Mpixels_per_s"] = page.regionPixels / benchQuantile(ms, 0.5) / 1000;
}

// Milliseconds of one jbig2dec run over the file; negative when it fails.
double jbig2decMs(const std::string &path)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("jbig2dec", "jbig2dec", "-q", "-e", "-t", "pbm", "-o", "/dev/null", path.c_str(),
               static_cast<char *>(nullptr));
        // Reached only when execlp fails. _exit ends the child without running the parent's exit
        // handlers or flushing its copied stdio buffers, and 127 reaches the parent as a failure.
        _exit(127);
    }
    int status = 0;
    // A failed fork is tested first, because waitpid with -1 would wait for any child.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_Jbig2decGenericRegions(benchmark::State &state, const char *fixture)
{
    const TiledPage page = tile(fixture);
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char dir[] = "/tmp/corvane-jbig2-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string full = std::string(dir) + "/page.jb2", bare = std::string(dir) + "/bare.jb2";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // jbig2dec opens it.
    std::ofstream(full, std::ios::binary) << page.data;
    std::ofstream(bare, std::ios::binary) << page.pageOnly;
    std::vector<double> ms, baseline;
    for (auto _ : state) {
        const double t = jbig2decMs(full);
        const double b = jbig2decMs(bare);
        if (t < 0 || b < 0) {
            state.SkipWithError("jbig2dec failed (tools/bootstrap installs it)");
            // Leaves the loop instead of returning, so that the files below are still removed.
            break;
        }
        ms.push_back(t);
        baseline.push_back(b);
        state.SetIterationTime(t / 1000);
    }
    std::remove(full.c_str());
    std::remove(bare.c_str());
    // rmdir only removes an empty directory, hence after both files.
    rmdir(dir);
    if (ms.empty()) {
        return;
    }
    reportDistribution(state, ms);
    state.counters["Mpixels_per_s"] = page.regionPixels / benchQuantile(ms, 0.5) / 1000;
    // With medians of 30 ms for the full page and 5 ms for the bare one, the pixels are divided by
    // 25 ms.
    state.counters["net_Mpixels_per_s"] =
        page.regionPixels / (benchQuantile(ms, 0.5) - benchQuantile(baseline, 0.5)) / 1000;
}

const char *const fixtures[] = {"bitmap-randomaccess",       "bitmap-customat",         "bitmap-template1",
                                "bitmap-template2-customat", "bitmap-template3-tpgdon", "bitmap-mmr"};

int registerAll()
{
    for (const char *f : fixtures) {
        benchmark::RegisterBenchmark((std::string("BM_JBIG2GenericRegions/") + f).c_str(), BM_JBIG2GenericRegions, f)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
        benchmark::RegisterBenchmark((std::string("BM_Jbig2decGenericRegions/") + f).c_str(), BM_Jbig2decGenericRegions,
                                     f)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
    }
    return 0;
}

// Exists for its initialiser, which registers the benchmarks before main runs.
const int registered = registerAll();

} // namespace
