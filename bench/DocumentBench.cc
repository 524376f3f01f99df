// Opening a large real file and counting and walking its pages. The file is the system's libtasn1 manual
// repeated 100 times by qpdf (about 3600 pages), made once in the temporary folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/Error.h"
#include "base/GooString.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"

namespace {

// Times three costs on one large PDF: opening it, counting its pages and fetching every page. Each
// benchmark first calls haveLargeFile, which silences error messages and triggers the making of
// the file, so qpdf never runs inside a timed loop. Each iteration then opens a new PDFDoc, so the
// second and third figures include the opening, and nothing a document keeps for itself carries
// over to the next iteration.
const char *const sourceFile = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";

const std::string &largeFile()
{
    static const std::string path = [] {
        const std::string out = (std::filesystem::temp_directory_path() / "corvane-bench-large.pdf").string();
        // An output left by an earlier process is reused as it is, so a changed repeat count takes
        // effect only once the old file is deleted.
        if (!std::filesystem::exists(out) && std::filesystem::exists(sourceFile)) {
            std::string command = "qpdf --empty --pages";
            for (int i = 0; i < 100; ++i) {
                command += std::string(" ") + sourceFile;
            }
            command += " -- '" + out + "' >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0) {
                // A failed qpdf may leave a partial file, which the existence tests here and in
                // later runs would take for a good one.
                std::filesystem::remove(out);
            }
        }
        return std::filesystem::exists(out) ? out : std::string();
    }();
    return path;
}

void quiet(ErrorCategory, Goffset, const char *) {}

bool haveLargeFile(benchmark::State &state)
{
    setErrorCallback(&quiet);
    if (largeFile().empty()) {
        state.SkipWithError("qpdf or the source file is missing");
        return false;
    }
    return true;
}

std::unique_ptr<PDFDoc> open(benchmark::State &state)
{
    auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(largeFile()));
    if (!doc->isOk()) {
        state.SkipWithError("the large file cannot be opened");
    }
    return doc;
}

void BM_OpenLargeFile(benchmark::State &state)
{
    if (!haveLargeFile(state)) {
        return;
    }
    for (auto _ : state) {
        auto doc = open(state);
        benchmark::DoNotOptimize(doc->getCatalog());
    }
}
BENCHMARK(BM_OpenLargeFile)->Unit(benchmark::kMillisecond);

void BM_PageCountLargeFile(benchmark::State &state)
{
    if (!haveLargeFile(state)) {
        return;
    }
    for (auto _ : state) {
        auto doc = open(state);
        benchmark::DoNotOptimize(doc->getCatalog()->getNumPages());
    }
}
BENCHMARK(BM_PageCountLargeFile)->Unit(benchmark::kMillisecond);

void BM_AllPagesLargeFile(benchmark::State &state)
{
    if (!haveLargeFile(state)) {
        return;
    }
    int pages = 0;
    for (auto _ : state) {
        auto doc = open(state);
        Catalog *catalog = doc->getCatalog();
        pages = catalog->getNumPages();
        // Pages are numbered from 1, so the bound is inclusive.
        for (int i = 1; i <= pages; ++i) {
            benchmark::DoNotOptimize(catalog->getPage(i));
        }
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_AllPagesLargeFile)->Unit(benchmark::kMillisecond);

} // namespace
