// Pages of a file through both render backends of the Qt6 frontend, for tools/compare-painter.py: each page is
// written as raster-N.ppm and painter-N.ppm (anti-aliased, on white), and one line per page gives the
// milliseconds each backend took.
//
//   corvane-painter-pages FILE DPI OUTDIR [FIRST [LAST]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QImage>
#include <QString>

#include "frontend-qt6/Document.h"
#include "frontend-qt6/Page.h"

namespace {

// Returns the milliseconds spent in renderToImage alone, or -1 when the document yields no page
// for the zero-based index. A null image or a failed save is only reported on stderr, and the
// measured time is still returned.
double renderPage(Corvane::Document &document, Corvane::Document::RenderBackend backend, int index, double dpi,
                  const std::string &path)
{
    // The backend is a setting of the shared document, so each call selects its own before
    // fetching the page; main alternates the two on one document.
    document.setRenderBackend(backend);
    std::unique_ptr<Corvane::Page> page(document.page(index));
    if (!page) {
        return -1;
    }
    // The clock stops before the conversion and the PPM write, which keeps disk time out of the
    // comparison.
    const auto start = std::chrono::steady_clock::now();
    const QImage image = page->renderToImage(dpi, dpi);
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    if (image.isNull() || !image.convertToFormat(QImage::Format_RGB32).save(QString::fromStdString(path), "PPM")) {
        std::fprintf(stderr, "page %d: no image from backend %d\n", index + 1, static_cast<int>(backend));
    }
    return elapsed.count();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FILE DPI OUTDIR [FIRST [LAST]]\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    std::unique_ptr<Corvane::Document> document = Corvane::Document::load(QString::fromUtf8(argv[1]));
    if (!document || document->isLocked()) {
        std::fprintf(stderr, "%s does not open\n", argv[1]);
        return 1;
    }
    // Set once on the document, so both backends render under the same hints.
    document->setRenderHint(Corvane::Document::VectorAntialiasing);
    document->setRenderHint(Corvane::Document::TextAntialiasing);
    const double dpi = std::atof(argv[2]);
    const std::string outDir = argv[3];
    const int count = document->numPages();
    const int first = argc > 4 ? std::atoi(argv[4]) : 1;
    const int last = argc > 5 ? std::atoi(argv[5]) : count;
    // LAST is capped by the page count: with 10 pages, FIRST 8 and LAST 20 give pages 8, 9 and 10.
    for (int n = first; n <= last && n <= count; ++n) {
        const std::string suffix = "-" + std::to_string(n) + ".ppm";
        const double raster =
            renderPage(*document, Corvane::Document::DadazuBackend, n - 1, dpi, outDir + "/raster" + suffix);
        const double painter =
            renderPage(*document, Corvane::Document::QPainterBackend, n - 1, dpi, outDir + "/painter" + suffix);
        std::printf("page %d raster %.3f painter %.3f\n", n, raster, painter);
        // Flushed per page, so a reader on a pipe gets finished timings even if a later page
        // crashes.
        std::fflush(stdout);
    }
    return 0;
}
