// Saving the largest Debian manual (R's reference manual, about 6.5 MB) as a complete rewrite and as an
// incremental update after one change, beside `qpdf in out` on the same file in the same run. MB/s count the
// input file's bytes. The "open+" forms include opening the document, as qpdf's run includes reading it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>

#include "base/Error.h"
#include "base/GooString.h"
#include "document/PDFDoc.h"

namespace {

const char *const manual = "/usr/share/doc/r-doc-pdf/manual/refman.pdf";

void quiet(ErrorCategory, Goffset, const char *) {}

std::string outputPath()
{
    return (std::filesystem::temp_directory_path() / "corvane-bench-save.pdf").string();
}

bool haveManual(benchmark::State &state)
{
    setErrorCallback(&quiet);
    if (!std::filesystem::exists(manual)) {
        state.SkipWithError("the R reference manual (r-doc-pdf) is not installed");
        return false;
    }
    return true;
}

std::unique_ptr<PDFDoc> openManual(bool change)
{
    auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(manual));
    if (doc->isOk() && change) {
        doc->setDocInfoStringEntry("Title", std::make_unique<GooString>("Saved by the benchmark"));
    }
    return doc;
}

void finish(benchmark::State &state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(manual)));
    state.counters["output MB"] = static_cast<double>(std::filesystem::file_size(outputPath())) / 1e6;
    std::filesystem::remove(outputPath());
}

// range(0): the mode; range(1): 1 to open the document in each iteration.
void BM_Save(benchmark::State &state)
{
    if (!haveManual(state)) {
        return;
    }
    const auto mode = static_cast<PDFWriteMode>(state.range(0));
    const bool reopen = state.range(1) != 0;
    std::unique_ptr<PDFDoc> doc = openManual(true);
    for (auto _ : state) {
        if (reopen) {
            doc = openManual(true);
        }
        if (doc->saveAs(outputPath(), mode) != 0) {
            state.SkipWithError("saving failed");
            return;
        }
    }
    state.SetLabel(std::string(reopen ? "open+" : "") + (mode == writeForceRewrite ? "rewrite" : "incremental"));
    finish(state);
}
BENCHMARK(BM_Save)
    ->Args({writeForceRewrite, 0})
    ->Args({writeForceRewrite, 1})
    ->Args({writeForceIncremental, 0})
    ->Args({writeForceIncremental, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// qpdf reads the file and writes it anew, as a complete rewrite does.
void BM_QpdfRewrite(benchmark::State &state)
{
    if (!haveManual(state)) {
        return;
    }
    if (std::system("command -v qpdf >/dev/null 2>&1") != 0) {
        state.SkipWithError("qpdf is not installed");
        return;
    }
    const std::string command = std::string("qpdf ") + manual + " " + outputPath() + " >/dev/null 2>&1";
    for (auto _ : state) {
        // Status 3: qpdf warned, and wrote the file all the same.
        const int status = std::system(command.c_str());
        if (status != 0 && WEXITSTATUS(status) != 3) {
            state.SkipWithError("qpdf failed");
            return;
        }
    }
    state.SetLabel("qpdf in out");
    finish(state);
}
BENCHMARK(BM_QpdfRewrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
