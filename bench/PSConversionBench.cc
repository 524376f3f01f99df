// Conversion of whole documentation PDFs to level-3 PostScript: the document setup (every font embedded or
// converted, resources walked) and every page, with pages that need it rasterised, into an output function that
// only counts bytes. Reported as milliseconds per page of the whole conversion, and the output's size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"
#include "base/GooString.h"
#include "document/PDFDoc.h"
#include "fonts/GlobalParams.h"
#include "postscript/PSOutputDev.h"

namespace {

// Converts each document from start to finish in every iteration and times it by hand.
// convertDocument opens the PDF once, outside the timing, then builds a new PSOutputDev per
// iteration and displays each page into it. The device hands its output to countBytes, which adds
// the sizes into a local counter that outlives the device.
void quiet(ErrorCategory, Goffset, const char *) {}

// stream is the pointer given to the PSOutputDev constructor and must point to a size_t.
void countBytes(void *stream, std::string_view data)
{
    *static_cast<size_t *>(stream) += data.size();
}

void convertDocument(benchmark::State &state, const char *path)
{
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("the document is not installed");
        return;
    }
    // Declared before doc, so it is destroyed after it and the global parameters last as long as
    // the document.
    GlobalParamsIniter initer(quiet);
    PDFDoc doc(std::make_unique<GooString>(path));
    if (!doc.isOk()) {
        state.SkipWithError("the document cannot be opened");
        return;
    }
    // Page numbers start at 1; the same list goes to the constructor and drives the display loop.
    std::vector<int> pages;
    for (int p = 1; p <= doc.getNumPages(); ++p) {
        pages.push_back(p);
    }
    size_t bytes = 0;
    double totalMs = 0;
    for (auto _ : state) {
        // Reset for each pass, so output_MB is the size of one conversion and not the sum of all.
        bytes = 0;
        const auto start = std::chrono::steady_clock::now();
        {
            // The inner scope destroys the device before the clock is read, so work and output
            // from its destructor count too.
            PSOutputDev dev(countBytes, &bytes, nullptr, &doc, pages, psOutModePS, -1, -1, false, false, 0, 0, 0, 0,
                            psRasterizeWhenNeeded, false, nullptr, nullptr, psLevel3);
            for (const int p : pages) {
                doc.displayPage(&dev, p, 72, 72, 0, false, true, true);
            }
        }
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count() / 1000);
        totalMs += elapsed.count();
    }
    state.counters["pages"] = static_cast<double>(pages.size());
    // For example, 6000 ms over 3 iterations of 100 pages gives 20 ms per page.
    state.counters["ms_per_page"] = totalMs / static_cast<double>(state.iterations()) / static_cast<double>(pages.size());
    state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_PSConvert(benchmark::State &state, const char *path)
{
    convertDocument(state, path);
}

BENCHMARK_CAPTURE(BM_PSConvert, R_intro, "/usr/share/doc/r-doc-pdf/manual/R-intro.pdf")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_PSConvert, R_exts, "/usr/share/doc/r-doc-pdf/manual/R-exts.pdf")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_PSConvert, gnuplot, "/usr/share/doc/gnuplot/gnuplot.pdf")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_PSConvert, asymptote, "/usr/share/doc/asymptote/asymptote.pdf")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_PSConvert, octave, "/usr/share/doc/octave/octave.pdf")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PSConvert, debian_reference, "/usr/share/debian-reference/debian-reference.en.pdf")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
