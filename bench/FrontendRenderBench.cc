// The Qt6 frontend's renderToImage beside the core raster device on the same pages in the same run: the first
// 50 pages of three Debian documentation PDFs at 72 and 150 dpi, anti-aliased on white. The core side does what
// renderToImage does without the frontend: a device with the same settings (XBGR8, rows padded to 4, the same
// switches) started once on the document and kept, as the document keeps renderToImage's, the page displayed
// and its bitmap taken and converted to XBGR. renderToImage has
// the page drawn on a copy of the document's cross-reference table, which the core side does not; a third side,
// the core device on a copied table, tells that cost apart from the frontend's own. Each page renders five
// times on each side, in turn; the figures are the per-page medians: the median page's time of each side, and
// the frontend's overhead in percent per page over the core device (median, 95th percentile, and on the page
// whose core time is the median) and over the core device on a copied table (median).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QFileInfo>
#include <QImage>

#include "bench/BenchStatistics.h"
#include "document/PDFDoc.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/Page.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"

namespace {

struct FrontendDocument
{
    const char *path;
    const char *name;
};

constexpr FrontendDocument frontendDocuments[] = {
    {"/usr/share/doc/r-doc-pdf/manual/R-intro.pdf", "R-intro"},
    {"/usr/share/doc/gnuplot/gnuplot.pdf", "gnuplot"},
    {"/usr/share/doc/octave/octave.pdf", "octave"},
};
constexpr int frontendPages = 50;
constexpr int rendersPerSide = 5;

template <typename F> double millisecondsOf(F &&f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

std::unique_ptr<DadazuOutputDev> coreDevice(PDFDoc *doc)
{
    static constexpr unsigned char white[dadazuMaxColorComps] = {255, 255, 255};
    auto dev = std::make_unique<DadazuOutputDev>(dadazuModeXBGR8, 4, white, true, dadazuThinLineDefault, false);
    dev->setFontAntialias(true);
    dev->setVectorAntialias(true);
    dev->setFreeTypeHinting(false, false);
    dev->startDoc(doc);
    return dev;
}

void renderWithCore(DadazuOutputDev &dev, PDFDoc *doc, int pageNum, int dpi, bool copyXRef)
{
    doc->displayPageSlice(&dev, pageNum, dpi, dpi, 0, false, true, false, -1, -1, -1, -1, nullptr, nullptr, nullptr,
                          nullptr, copyXRef);
    const std::unique_ptr<DadazuBitmap> bitmap = dev.takeBitmap();
    bitmap->convertToXBGR(DadazuBitmap::conversionOpaque);
    benchmark::DoNotOptimize(bitmap->getDataPtr());
}

void BM_FrontendOverhead(benchmark::State &state, const FrontendDocument &d, int dpi)
{
    Corvane::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant());
    std::unique_ptr<Corvane::Document> doc = Corvane::Document::load(QString::fromLatin1(d.path));
    if (!QFileInfo::exists(QString::fromLatin1(d.path)) || !doc) {
        state.SkipWithError("cannot open the document (tools/bootstrap installs the documentation)");
        return;
    }
    doc->setRenderHint(Corvane::Document::VectorAntialiasing | Corvane::Document::TextAntialiasing);
    PDFDoc *core = Corvane::DocumentData::of(*doc)->doc.get();
    const int last = std::min(frontendPages, doc->numPages());
    const std::unique_ptr<DadazuOutputDev> onTable = coreDevice(core), onCopy = coreDevice(core);
    std::vector<double> coreMs, copiedMs, frontendMs, overheadPercent, beyondCopyPercent;
    for (auto _ : state) {
        double total = 0;
        for (int index = 0; index < last; ++index) {
            std::unique_ptr<Corvane::Page> page = doc->page(index);
            std::vector<double> c, x, f;
            for (int i = 0; i < rendersPerSide; ++i) {
                c.push_back(millisecondsOf([&] { renderWithCore(*onTable, core, index + 1, dpi, false); }));
                x.push_back(millisecondsOf([&] { renderWithCore(*onCopy, core, index + 1, dpi, true); }));
                f.push_back(
                    millisecondsOf([&] { benchmark::DoNotOptimize(page->renderToImage(dpi, dpi).constBits()); }));
            }
            coreMs.push_back(benchQuantile(c, 0.5));
            copiedMs.push_back(benchQuantile(x, 0.5));
            frontendMs.push_back(benchQuantile(f, 0.5));
            overheadPercent.push_back(100 * (frontendMs.back() / coreMs.back() - 1));
            beyondCopyPercent.push_back(100 * (frontendMs.back() / copiedMs.back() - 1));
            total += frontendMs.back() / 1000;
        }
        state.SetIterationTime(total / last);
    }
    // The page whose core time is the median.
    std::vector<size_t> order(coreMs.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return coreMs[a] < coreMs[b]; });
    const size_t median = order.empty() ? 0 : order[order.size() / 2];
    state.counters["core_median_ms"] = benchQuantile(coreMs, 0.5);
    state.counters["core_copied_table_median_ms"] = benchQuantile(copiedMs, 0.5);
    state.counters["frontend_median_ms"] = benchQuantile(frontendMs, 0.5);
    state.counters["overhead_median_pct"] = benchQuantile(overheadPercent, 0.5);
    state.counters["overhead_p95_pct"] = benchQuantile(overheadPercent, 0.95);
    state.counters["overhead_median_page_pct"] = overheadPercent.empty() ? 0 : overheadPercent[median];
    state.counters["median_page"] = static_cast<double>(median + 1);
    state.counters["overhead_beyond_copy_median_pct"] = benchQuantile(beyondCopyPercent, 0.5);
    Corvane::setDebugErrorFunction(nullptr, QVariant());
}

const bool registered = [] {
    for (const FrontendDocument &d : frontendDocuments) {
        for (int dpi : {72, 150}) {
            const std::string name = std::string("FrontendRender/") + d.name + "/" + std::to_string(dpi) + "dpi";
            benchmark::RegisterBenchmark(name.c_str(), BM_FrontendOverhead, d, dpi)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    return true;
}();

} // namespace
