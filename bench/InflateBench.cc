// Our inflater next to zlib's inflate on the same real Flate streams, both in one run, with the ratio of their
// throughputs; then the row predictors and the image sample reader on image-sized data.
//
// The streams come from the PDFs of the Debian documentation packages installed on the machine: every
// "stream ... endstream" body that zlib inflates to its end is taken as is. Without such files, text-like data
// compressed here stand in.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <glob.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "filters/FlateStream.h"
#include "objects/ImageStream.h"
#include "objects/Stream.h"

namespace {

// The compressed inputs shared by the inflate benchmarks. outputBytes must stay the sum of the
// decoded sizes of all streams, as the throughputs are computed from it.
struct Corpus
{
    std::vector<std::string> streams;
    size_t outputBytes = 0;
    std::string origin;
};

// Inflates with zlib into out (when given); the decoded size, or -1 unless zlib reaches the stream's end.
long long zlibInflate(const std::string &z, std::vector<unsigned char> *scratch)
{
    // Zero-initialising leaves the allocator hooks null, which makes zlib use its own defaults.
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        return -1;
    }
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(z.data()));
    zs.avail_in = static_cast<uInt>(z.size());
    long long total = 0;
    int r;
    do {
        // Each round reuses the same scratch buffer, so just the size survives. The buffer must
        // exist and be non-empty, or zlib has no room to make progress.
        zs.next_out = scratch->data();
        zs.avail_out = static_cast<uInt>(scratch->size());
        r = inflate(&zs, Z_NO_FLUSH);
        total += scratch->size() - zs.avail_out;
    } while (r == Z_OK);
    // Truncated input ends the loop with Z_BUF_ERROR and so gives -1. Bytes after the end of the
    // compressed data are ignored.
    inflateEnd(&zs);
    return r == Z_STREAM_END ? total : -1;
}

// Has the same signature as zlibInflate, so secondsFor can time either. It returns -1 only when
// the rewind fails; a stream that stops early gives a smaller total.
long long oursInflate(const std::string &z, std::vector<unsigned char> *scratch)
{
    FlateStream s(std::make_unique<MemStream>(z.data(), 0, static_cast<Goffset>(z.size()), Object()), 1, 1, 1, 8);
    if (!s.rewind()) {
        return -1;
    }
    long long total = 0;
    for (int n; (n = s.getChars(static_cast<int>(scratch->size()), scratch->data())) > 0;) {
        total += n;
    }
    return total;
}

// A file that cannot be opened gives an empty string, in which corpus() finds no streams.
std::string readFile(const char *path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

const Corpus &corpus()
{
    static const Corpus c = [] {
        Corpus corpus;
        std::vector<unsigned char> scratch(1 << 16);
        // g starts zeroed, so if nothing matches, gl_pathc is 0 and the loop is skipped.
        glob_t g{};
        glob("/usr/share/doc/*/*.pdf", 0, nullptr, &g);
        for (size_t i = 0; i < g.gl_pathc; ++i) {
            const std::string pdf = readFile(g.gl_pathv[i]);
            for (size_t pos = 0; (pos = pdf.find("stream", pos)) != std::string::npos; pos += 6) {
                size_t start = pos + 6;
                // The keyword must be followed by CR LF or LF. Anything else is the word in
                // another place, and the search moves on behind it.
                if (pdf.compare(start, 2, "\r\n") == 0) {
                    start += 2;
                } else if (start < pdf.size() && pdf[start] == '\n') {
                    start += 1;
                } else {
                    continue;
                }
                const size_t end = pdf.find("endstream", start);
                if (end == std::string::npos) {
                    // No later stream in this file can be complete either, so the scan of it ends.
                    break;
                }
                std::string body = pdf.substr(start, end - start);
                // Inflating is the filter: bodies in other formats, or cut short by a chance
                // "endstream" in their data, give -1 and are dropped. Empty results are dropped
                // too.
                const long long n = zlibInflate(body, &scratch);
                if (n > 0) {
                    corpus.outputBytes += n;
                    corpus.streams.push_back(std::move(body));
                }
                // The loop then adds 6, landing inside "endstream" beyond the start of its
                // "stream" part at offset 3, so that is not taken for a new keyword.
                pos = end;
            }
            corpus.origin += std::string(corpus.origin.empty() ? "" : ", ") + g.gl_pathv[i];
        }
        globfree(&g);
        if (corpus.streams.empty()) {
            std::string text;
            unsigned x = 7;
            while (text.size() < (4u << 20)) {
                x = x * 1103515245 + 12345;
                text += "BT /F1 12 Tf " + std::to_string(x >> 20) + " 720 Td (word " + std::to_string(x % 977) +
                        ") Tj ET\n";
            }
            std::vector<unsigned char> z(compressBound(text.size()));
            // On entry the capacity of z, on return the compressed length, which sets the size of
            // the stored string.
            uLongf n = z.size();
            compress2(z.data(), &n, reinterpret_cast<const Bytef *>(text.data()), text.size(), 6);
            corpus.streams.emplace_back(reinterpret_cast<char *>(z.data()), n);
            corpus.outputBytes = text.size();
            corpus.origin = "generated content-stream text";
        }
        return corpus;
    }();
    return c;
}

using Inflate = long long (*)(const std::string &, std::vector<unsigned char> *);

// Runs one decoder over the whole corpus and returns the elapsed seconds on a monotonic clock. The
// sum of sizes is kept alive so that the calls cannot be optimised away.
double secondsFor(Inflate f, std::vector<unsigned char> *scratch)
{
    const auto t0 = std::chrono::steady_clock::now();
    long long total = 0;
    for (const std::string &s : corpus().streams) {
        total += f(s, scratch);
    }
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_InflateOurs(benchmark::State &state)
{
    std::vector<unsigned char> scratch(1 << 16);
    for (auto _ : state) {
        for (const std::string &s : corpus().streams) {
            benchmark::DoNotOptimize(oursInflate(s, &scratch));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus().outputBytes));
    state.SetLabel(std::to_string(corpus().streams.size()) + " streams of " + corpus().origin);
}
BENCHMARK(BM_InflateOurs)->Unit(benchmark::kMillisecond);

void BM_InflateZlib(benchmark::State &state)
{
    std::vector<unsigned char> scratch(1 << 16);
    for (auto _ : state) {
        for (const std::string &s : corpus().streams) {
            benchmark::DoNotOptimize(zlibInflate(s, &scratch));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus().outputBytes));
}
BENCHMARK(BM_InflateZlib)->Unit(benchmark::kMillisecond);

// Both decoders alternately on the same streams; "ratio" is our throughput over zlib's (the goal is 0.8 or more).
void BM_InflateRatioToZlib(benchmark::State &state)
{
    std::vector<unsigned char> scratch(1 << 16);
    double ours = 0, zlib = 0;
    for (auto _ : state) {
        // Taking turns within each pass spreads slow changes in machine speed over both decoders
        // alike.
        ours += secondsFor(oursInflate, &scratch);
        zlib += secondsFor(zlibInflate, &scratch);
    }
    const double mb = static_cast<double>(state.iterations()) * corpus().outputBytes / 1e6;
    state.counters["ours_MB/s"] = mb / ours;
    state.counters["zlib_MB/s"] = mb / zlib;
    // The data are the same, so throughputs relate inversely to times: 2.5 s for ours and 2.0 s
    // for zlib give 0.8.
    state.counters["ratio"] = zlib / ours;
}
BENCHMARK(BM_InflateRatioToZlib)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// An image of rows with a PNG filter tag each (cycling through the five methods), or raw TIFF-differenced rows.
std::string predictedImage(int predictor, int width, int colors, int height)
{
    std::string rows;
    const int rowBytes = width * colors;
    unsigned x = 99;
    for (int y = 0; y < height; ++y) {
        if (predictor >= 10) {
            // The data are not actually filtered: random bytes stand as if they were filter
            // output. Any bytes are valid there, so undoing the filter still does its full work.
            rows.push_back(static_cast<char>(y % 5));
        }
        for (int i = 0; i < rowBytes; ++i) {
            x = x * 1103515245 + 12345;
            // Values stay between 0 and 21, the top four random bits plus a small ramp, so the
            // data compress but are not trivial.
            rows.push_back(static_cast<char>((x >> 28) + (i % 7)));
        }
    }
    std::vector<unsigned char> z(compressBound(rows.size()));
    uLongf n = z.size();
    compress2(z.data(), &n, reinterpret_cast<const Bytef *>(rows.data()), rows.size(), 6);
    return std::string(reinterpret_cast<char *>(z.data()), n);
}

void BM_FlatePredictor(benchmark::State &state)
{
    const int predictor = static_cast<int>(state.range(0));
    const int width = 1000, colors = 3, height = 1000;
    // Argument 1 decodes the same compressed data as 15 but leaves the tags in the output, so the
    // gap between the two is the cost of undoing the PNG filters.
    const std::string z = predictedImage(predictor == 1 ? 15 : predictor, width, colors, height);
    std::vector<unsigned char> buf(1 << 16);
    for (auto _ : state) {
        FlateStream s(std::make_unique<MemStream>(z.data(), 0, static_cast<Goffset>(z.size()), Object()), predictor,
                      width, colors, 8);
        if (!s.rewind()) {
            state.SkipWithError("rewind failed");
            break;
        }
        while (s.getChars(static_cast<int>(buf.size()), buf.data()) > 0) {
        }
    }
    // Counts pixel bytes, 3,000,000 a pass; the 1000 tag bytes are left out for all arguments.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * colors * height);
    state.SetLabel(predictor == 1   ? "no predictor (tag bytes included)"
                   : predictor == 2 ? "TIFF"
                                    : "PNG, all five methods");
}
BENCHMARK(BM_FlatePredictor)->Arg(1)->Arg(2)->Arg(15)->Unit(benchmark::kMillisecond);

void BM_ImageStreamLines(benchmark::State &state)
{
    const int bits = static_cast<int>(state.range(0));
    const int width = 2000, comps = bits == 1 ? 1 : 3, height = 500;
    // Each row is padded to whole bytes: 250 at 1 bit with one component, 3000 at 4 bits with
    // three, 12,000 at 16 bits.
    const std::string data(static_cast<size_t>((width * comps * bits + 7) / 8) * height, '\x5a');
    for (auto _ : state) {
        MemStream src(data.data(), 0, static_cast<Goffset>(data.size()), Object());
        // The image stream gets the address of src, which is declared first and therefore
        // destroyed last.
        ImageStream img(&src, width, comps, bits);
        if (!img.rewind()) {
            break;
        }
        for (int y = 0; y < height; ++y) {
            benchmark::DoNotOptimize(img.getLine());
        }
    }
    // Items are samples rather than bytes, so the bit depths can be compared with one another.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * width * comps * height);
}
BENCHMARK(BM_ImageStreamLines)->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_ImageStreamPixels(benchmark::State &state)
{
    const int width = 2000, comps = 3, height = 500;
    const std::string data(static_cast<size_t>(width) * comps * height, '\x5a');
    // One sample per component, so its size has to match comps.
    unsigned char pix[3];
    for (auto _ : state) {
        MemStream src(data.data(), 0, static_cast<Goffset>(data.size()), Object());
        ImageStream img(&src, width, comps, 8);
        if (!img.rewind()) {
            break;
        }
        for (int i = 0; i < width * height; ++i) {
            img.getPixel(pix);
        }
        benchmark::DoNotOptimize(pix);
    }
    // Items are whole pixels here, 1,000,000 a pass, whereas BM_ImageStreamLines counts single
    // samples.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}
BENCHMARK(BM_ImageStreamPixels)->Unit(benchmark::kMillisecond);

} // namespace
