// Page::text of the Qt6 frontend beside PyMuPDF's page.get_text() on the same pages in the same run: the first 100
// pages of three Debian documentation PDFs. Each page's text is taken three times in this process (the median
// counts); PyMuPDF runs as a child over the same pages, timing each page likewise. The figures are the median
// and 95th percentile page of each side and the ratio of the medians (PyMuPDF over ours: above 1, ours is faster).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QRectF>
#include <QString>

#include "bench/BenchStatistics.h"
#include "bench/ChildRun.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/Page.h"

namespace {

// Registers one benchmark per document during static initialization and runs it for a single
// iteration with manual timing. That iteration walks the pages in this process, keeps a median per
// page in milliseconds, then has a Python child time the same number of pages. The child's printed
// lines are parsed back into a vector like our own, and both are reduced to quantiles for the
// counters. The time reported for the benchmark itself is the mean of our page medians.
constexpr const char *textDocuments[] = {
    "/usr/share/doc/r-doc-pdf/manual/R-intro.pdf",
    "/usr/share/doc/gnuplot/gnuplot.pdf",
    "/usr/share/doc/octave/octave.pdf",
};
constexpr int textPages = 100;
constexpr int textRuns = 3;

std::vector<double> referencePageTimes(const char *path, int pages)
{
    // With -c, sys.argv[1] is the path and sys.argv[2] the page limit. textRuns is spliced in so
    // both sides repeat equally often; with 3 runs, sorted(ts)[3 // 2] picks index 1, the middle
    // time.
    const std::string script = "import fitz, sys, time\n"
                               "doc = fitz.open(sys.argv[1])\n"
                               "for i in range(min(int(sys.argv[2]), doc.page_count)):\n"
                               "    ts = []\n"
                               "    for _ in range(" +
                               std::to_string(textRuns) +
                               "):\n"
                               "        t = time.perf_counter()\n"
                               "        doc[i].get_text()\n"
                               "        ts.append((time.perf_counter() - t) * 1000)\n"
                               "    print('page', i + 1, sorted(ts)[len(ts) // 2])\n";
    const ChildRun run = runChild({"/usr/bin/python3", "-c", script, path, std::to_string(pages)});
    std::vector<double> ms;
    std::istringstream in(run.output);
    std::string word;
    int page;
    double t;
    while (in >> word) {
        // Words other than "page" are skipped, so stray output does no harm between records. The
        // page number is read only to reach the time after it. A failed number read also ends the
        // outer loop, and a child that prints nothing gives an empty vector.
        if (word == "page" && in >> page >> t) {
            ms.push_back(t);
        }
    }
    return ms;
}

void BM_FrontendPageText(benchmark::State &state, const char *path)
{
    if (access(path, R_OK) != 0) {
        state.SkipWithError("document not installed");
        return;
    }
    // Installed before load so that messages raised while opening the document are swallowed as
    // well.
    Corvane::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant());
    std::unique_ptr<Corvane::Document> doc = Corvane::Document::load(QString::fromLatin1(path));
    if (!doc) {
        state.SkipWithError("cannot open the document");
        return;
    }
    // A document of 60 pages gives 60, one of 300 gives 100.
    const int last = std::min(textPages, doc->numPages());
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        ours.clear();
        double total = 0;
        for (int index = 0; index < last; ++index) {
            // Fetched before the clock starts, so only text() is timed.
            std::unique_ptr<Corvane::Page> page = doc->page(index);
            std::vector<double> runs;
            for (int i = 0; i < textRuns; ++i) {
                const auto start = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(page->text(QRectF()).size());
                const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start;
                runs.push_back(ms.count());
            }
            ours.push_back(benchQuantile(runs, 0.5));
            // SetIterationTime takes seconds: a page median of 2.5 ms adds 0.0025.
            total += ours.back() / 1000;
        }
        // The child runs inside the loop, but manual timing keeps its duration out of the reported
        // time.
        theirs = referencePageTimes(path, last);
        state.SetIterationTime(total / last);
    }
    reportDistribution(state, ours);
    state.counters["pages"] = static_cast<double>(ours.size());
    state.counters["ref_median_ms"] = benchQuantile(theirs, 0.5);
    state.counters["ref_p95_ms"] = benchQuantile(theirs, 0.95);
    const double ourMedian = benchQuantile(ours, 0.5);
    // A reference median of 6 ms against 2 ms here gives 3; a zero median here reports 0 instead
    // of dividing by it.
    state.counters["median_ratio_ref_over_ours"] = ourMedian > 0 ? benchQuantile(theirs, 0.5) / ourMedian : 0;
    Corvane::setDebugErrorFunction(nullptr, QVariant());
}

const bool registered = [] {
    for (const char *path : textDocuments) {
        std::string name = path;
        // Keeps what follows the last slash, as in FrontendPageText/gnuplot.pdf.
        name = "FrontendPageText/" + name.substr(name.rfind('/') + 1);
        benchmark::RegisterBenchmark(name.c_str(), BM_FrontendPageText, path)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    return true;
}();

} // namespace
