// The painter backend of renderToImage beside the raster backend on the same pages in the same run: the first
// 50 pages of three Debian documentation PDFs at 100 dpi, anti-aliased on white. Each page renders three times
// through each backend, in turn; the figures are the per-page medians: the median page's time of each backend,
// and the painter's time over the raster backend's per page (median and 95th percentile).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>

#include "bench/BenchStatistics.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/Page.h"

namespace {

struct PainterDocument
{
    const char *path;
    const char *name;
};

constexpr PainterDocument painterDocuments[] = {
    {"/usr/share/doc/r-doc-pdf/manual/R-intro.pdf", "R-intro"},
    {"/usr/share/doc/gnuplot/gnuplot.pdf", "gnuplot"},
    {"/usr/share/doc/asymptote/asymptote.pdf", "asymptote"},
};
constexpr int painterPages = 50;
constexpr int rendersPerBackend = 3;
constexpr double painterDpi = 100;

double millisecondsToRender(Corvane::Document &doc, Corvane::Page &page, Corvane::Document::RenderBackend backend)
{
    doc.setRenderBackend(backend);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(page.renderToImage(painterDpi, painterDpi).constBits());
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

void BM_PainterBesideRaster(benchmark::State &state, const PainterDocument &d)
{
    // The painter draws text only inside a QGuiApplication; the benchmark program has none of its own.
    static int argc = 1;
    static char name[] = "corvane_bench";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = QCoreApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    benchmark::DoNotOptimize(app);
    Corvane::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant());
    std::unique_ptr<Corvane::Document> doc = Corvane::Document::load(QString::fromLatin1(d.path));
    if (!QFileInfo::exists(QString::fromLatin1(d.path)) || !doc) {
        state.SkipWithError("cannot open the document (tools/bootstrap installs the documentation)");
        return;
    }
    doc->setRenderHint(Corvane::Document::VectorAntialiasing | Corvane::Document::TextAntialiasing);
    const int last = std::min(painterPages, doc->numPages());
    std::vector<double> rasterMs, painterMs, ratio;
    for (auto _ : state) {
        double total = 0;
        for (int index = 0; index < last; ++index) {
            std::unique_ptr<Corvane::Page> page = doc->page(index);
            std::vector<double> r, p;
            for (int i = 0; i < rendersPerBackend; ++i) {
                r.push_back(millisecondsToRender(*doc, *page, Corvane::Document::DadazuBackend));
                p.push_back(millisecondsToRender(*doc, *page, Corvane::Document::QPainterBackend));
            }
            rasterMs.push_back(benchQuantile(r, 0.5));
            painterMs.push_back(benchQuantile(p, 0.5));
            ratio.push_back(painterMs.back() / rasterMs.back());
            total += painterMs.back() / 1000;
        }
        state.SetIterationTime(total / last);
    }
    state.counters["raster_median_ms"] = benchQuantile(rasterMs, 0.5);
    state.counters["painter_median_ms"] = benchQuantile(painterMs, 0.5);
    state.counters["painter_p95_ms"] = benchQuantile(painterMs, 0.95);
    state.counters["ratio_median"] = benchQuantile(ratio, 0.5);
    state.counters["ratio_p95"] = benchQuantile(ratio, 0.95);
    Corvane::setDebugErrorFunction(nullptr, QVariant());
}

const bool registered = [] {
    for (const PainterDocument &d : painterDocuments) {
        const std::string name = std::string("FrontendPainter/") + d.name + "/100dpi";
        benchmark::RegisterBenchmark(name.c_str(), BM_PainterBesideRaster, d)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    return true;
}();

} // namespace
