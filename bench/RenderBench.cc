// Pages of the vector fixtures (tests/data/raster/render: the caps × joins × widths × dashes grid and drawings
// made with reportlab and cairo), of text (tests/data/raster/text and the R manuals) and of transparency
// (tests/data/raster/transparency) rendered by the raster device
// in RGB8 on white at 72, 150 and 300 dpi, and beside each, in the same run, `mutool draw -c rgb` on the same page at
// the same resolution, single-threaded, with the file cache warm.
//
// Both report the median and 95th percentile milliseconds per page over repeated renders (mutool's own
// per-page figures, which it gives in whole milliseconds) and the peak memory of a process that renders the
// page once and writes it to /dev/null as PNM: our render harness and mutool, peak resident set size of each
// as /usr/bin/time reports it, and mutool's own peak heap.
//
// The first 50 pages of five Debian documentation PDFs (R-intro, R-exts, gnuplot, asymptote, octave) go the same
// way, each page rendered once, with the slowest page of each run named for profiling and the heap allocations
// (operator new) per page. bench/render-beside-pymupdf.py times the same documents beside PyMuPDF.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "bench/BenchStatistics.h"
#include "bench/ChildRun.h"
#include "bench/HeapAllocations.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"
#include "raster/T3FontCache.h"

namespace {

struct Fixture
{
    const char *file;
    int page;
    const char *name;
    // Renders per page for mutool's distribution.
    int mutoolRenders = 40;
};

constexpr Fixture fixtures[] = {
    {"render/grid.pdf", 1, "grid-width0"},
    {"render/grid.pdf", 2, "grid-width0.5"},
    {"render/grid.pdf", 3, "grid-width1"},
    {"render/grid.pdf", 4, "grid-width10"},
    {"render/reportlab-shapes.pdf", 1, "reportlab"},
    {"render/cairo-shapes.pdf", 1, "cairo"},
    {"render/cairo-chart.pdf", 1, "cairo-chart"},
    {"render/cairo-map.pdf", 1, "cairo-map"},
    // Text pages: embedded TrueType, CFF and CID fonts, a Type 3 user font, standard fonts through their
    // substitutes, the render modes, and pages of the R manuals set by TeX in Type 1 fonts.
    {"text/cairo-text.pdf", 1, "text-cairo"},
    {"text/cairo-type3.pdf", 1, "text-type3"},
    {"text/reportlab-text.pdf", 1, "text-reportlab"},
    {"text/render-modes.pdf", 1, "text-render-modes"},
    {"/usr/share/doc/r-doc-pdf/manual/R-intro.pdf", 11, "R-intro-p11"},
    {"/usr/share/doc/r-doc-pdf/manual/R-intro.pdf", 37, "R-intro-p37"},
    {"/usr/share/doc/r-doc-pdf/manual/R-exts.pdf", 25, "R-exts-p25"},
    // Blend modes under a soft mask whose group draws under a mask of its own, then shapes at several
    // opacities. mutool draws the mask again for every object under it, seconds a page, so it renders the page
    // only a few times.
    {"transparency/transparency-page.pdf", 1, "transparency", 3},
};
constexpr int resolutions[] = {72, 150, 300};

std::string fixturePath(const Fixture &f)
{
    return f.file[0] == '/' ? f.file : std::string(CORVANE_SOURCE_DIR "/tests/data/raster/") + f.file;
}

std::vector<std::string> mutoolCommand(const Fixture &f, int dpi, int renders, const char *stats)
{
    std::string pages = std::to_string(f.page);
    for (int i = 1; i < renders; ++i) {
        pages += "," + std::to_string(f.page);
    }
    return {"mutool", "draw", "-q", "-s",        stats,          "-r", std::to_string(dpi), "-c", "rgb",
            "-F",     "pnm",  "-o", "/dev/null", fixturePath(f), pages};
}

void BM_RenderPage(benchmark::State &state, const Fixture &f, int dpi)
{
    BenchRenderer r(fixturePath(f));
    if (!r.doc.isOk()) {
        state.SkipWithError("cannot open the fixture");
        return;
    }
    timePageRenders(state, r, f.page, dpi);
    DadazuOutputDev &dev = r.dev;
    state.counters["pixels"] = static_cast<double>(dev.getBitmapWidth()) * dev.getBitmapHeight();
    // Type 3 glyphs blitted from the caches and drawn into them, over all the renders.
    long long t3Hits = 0, t3Fills = 0;
    for (int i = 0; i < dev.getNumT3FontCaches(); ++i) {
        t3Hits += dev.getT3FontCache(i).getHits();
        t3Fills += dev.getT3FontCache(i).getFills();
    }
    if (t3Hits + t3Fills > 0) {
        state.counters["t3_hit_rate"] = static_cast<double>(t3Hits) / static_cast<double>(t3Hits + t3Fills);
    }

    const ChildRun once = runChild({CORVANE_RENDER_TOOL, "-r", std::to_string(dpi), "-f", std::to_string(f.page), "-l",
                                    std::to_string(f.page), "-o", "/dev/null", fixturePath(f)});
    if (once.status == 0 && once.maxRssKiB > 0) {
        state.counters["peak_rss_MiB"] = once.maxRssKiB / 1024;
    }
}

void BM_MutoolDraw(benchmark::State &state, const Fixture &f, int dpi)
{
    std::vector<double> ms;
    for (auto _ : state) {
        const ChildRun run = runChild(mutoolCommand(f, dpi, f.mutoolRenders, "t"));
        if (run.status != 0) {
            state.SkipWithError("mutool draw failed (tools/bootstrap installs mupdf-tools)");
            return;
        }
        static const std::regex pageTime(R"(page \S+ \d+ (\d+)ms)");
        for (std::sregex_iterator it(run.output.begin(), run.output.end(), pageTime), end; it != end; ++it) {
            ms.push_back(std::stod((*it)[1]));
        }
        double total = 0;
        for (double t : ms) {
            total += t;
        }
        state.SetIterationTime(ms.empty() ? 0 : total / 1000 / static_cast<double>(ms.size()));
    }
    reportDistribution(state, ms);

    const ChildRun once = runChild(mutoolCommand(f, dpi, 1, "m"));
    static const std::regex peakHeap(R"(peak=(\d+))");
    std::smatch m;
    if (once.status == 0) {
        if (once.maxRssKiB > 0) {
            state.counters["peak_rss_MiB"] = once.maxRssKiB / 1024;
        }
        if (std::regex_search(once.output, m, peakHeap)) {
            state.counters["heap_peak_MiB"] = std::stod(m[1]) / (1024 * 1024);
        }
    }
}

// The first pages of the Debian documentation PDFs, whole pages of text, vector graphics and images.
struct Document
{
    const char *path;
    const char *name;
};

constexpr Document documents[] = {
    {"/usr/share/doc/r-doc-pdf/manual/R-intro.pdf", "R-intro"},
    {"/usr/share/doc/r-doc-pdf/manual/R-exts.pdf", "R-exts"},
    {"/usr/share/doc/gnuplot/gnuplot.pdf", "gnuplot"},
    {"/usr/share/doc/asymptote/asymptote.pdf", "asymptote"},
    {"/usr/share/doc/octave/octave.pdf", "octave"},
};
constexpr int documentPages = 50;

// Per-page times of the first pages, once each, the slowest page reported beside the distribution so that it
// can be profiled on its own.
void BM_RenderDocument(benchmark::State &state, const Document &d, int dpi)
{
    BenchRenderer r(d.path);
    if (!r.doc.isOk()) {
        state.SkipWithError("cannot open the document (tools/bootstrap installs the documentation)");
        return;
    }
    const int last = std::min(documentPages, r.doc.getNumPages());
    std::vector<double> ms;
    double slowest = 0;
    int slowestPage = 0;
    long long allocations = 0;
    for (auto _ : state) {
        double total = 0;
        const long long before = heapAllocations();
        for (int page = 1; page <= last; ++page) {
            ms.push_back(timedDisplay(r.doc, r.dev, page, dpi));
            total += ms.back() / 1000;
            if (ms.back() > slowest) {
                slowest = ms.back();
                slowestPage = page;
            }
        }
        allocations += heapAllocations() - before;
        state.SetIterationTime(total / last);
    }
    reportDistribution(state, ms);
    state.counters["slowest_page"] = slowestPage;
    state.counters["slowest_ms"] = slowest;
    state.counters["allocs_per_page"] = static_cast<double>(allocations) / static_cast<double>(ms.size());

    const ChildRun once = runChild({CORVANE_RENDER_TOOL, "-r", std::to_string(dpi), "-f", "1", "-l",
                                    std::to_string(last), "-o", "/dev/null", d.path});
    if (once.status == 0 && once.maxRssKiB > 0) {
        state.counters["peak_rss_MiB"] = once.maxRssKiB / 1024;
    }
}

void BM_MutoolDocument(benchmark::State &state, const Document &d, int dpi)
{
    const std::string pages = "1-" + std::to_string(documentPages);
    auto command = [&](const char *stats) {
        return std::vector<std::string>{"mutool", "draw", "-q", "-s",  stats, "-r",        std::to_string(dpi),
                                        "-c",     "rgb",  "-F", "pnm", "-o",  "/dev/null", d.path,
                                        pages};
    };
    std::vector<double> ms;
    double slowest = 0;
    int slowestPage = 0;
    for (auto _ : state) {
        const ChildRun run = runChild(command("t"));
        if (run.status != 0) {
            state.SkipWithError("mutool draw failed (tools/bootstrap installs mupdf-tools)");
            return;
        }
        static const std::regex pageTime(R"(page \S+ (\d+) (\d+)ms)");
        double total = 0;
        for (std::sregex_iterator it(run.output.begin(), run.output.end(), pageTime), end; it != end; ++it) {
            ms.push_back(std::stod((*it)[2]));
            total += ms.back();
            if (ms.back() > slowest) {
                slowest = ms.back();
                slowestPage = std::stoi((*it)[1]);
            }
        }
        state.SetIterationTime(ms.empty() ? 0 : total / 1000 / static_cast<double>(ms.size()));
    }
    reportDistribution(state, ms);
    state.counters["slowest_page"] = slowestPage;
    state.counters["slowest_ms"] = slowest;
    const ChildRun once = runChild(command("m"));
    if (once.status == 0 && once.maxRssKiB > 0) {
        state.counters["peak_rss_MiB"] = once.maxRssKiB / 1024;
    }
}

// Ours then mutool's, page by page, so that each pair prints together.
const bool registered = [] {
    for (const Fixture &f : fixtures) {
        for (int dpi : resolutions) {
            const std::string name = std::string("Render/") + f.name + "/" + std::to_string(dpi) + "dpi";
            benchmark::RegisterBenchmark((name + "/ours").c_str(), BM_RenderPage, f, dpi)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5);
            benchmark::RegisterBenchmark((name + "/mutool").c_str(), BM_MutoolDraw, f, dpi)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    for (const Document &d : documents) {
        for (int dpi : resolutions) {
            const std::string name = std::string("RenderDocument/") + d.name + "/" + std::to_string(dpi) + "dpi";
            benchmark::RegisterBenchmark((name + "/ours").c_str(), BM_RenderDocument, d, dpi)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
            benchmark::RegisterBenchmark((name + "/mutool").c_str(), BM_MutoolDocument, d, dpi)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    return true;
}();

} // namespace
