/*
 * Checks that rendering from several threads at once gives the same bytes as rendering from one.
 * For each PDF a single thread first renders every page into a baseline, then eight threads repeat
 * the work on the same document object and their images are compared with it. The baseline comes
 * from the same document and settings, so a mismatch points to interference between threads, not
 * to a wrong picture as such.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QImage>

#include "frontend-qt6/Document.h"
#include "frontend-qt6/Page.h"
#include "tests/frontend-qt6/CoreRender.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using Corvane::Document;
using Corvane::Page;

// Eight threads share one document, each with pages of its own, and render every page of it, starting at
// different pages so that some render the same page at once; each image equals the one rendered alone.
void renderAllPagesOnEightThreads(Document::RenderBackend backend, const std::vector<std::string> &paths)
{
    // The handler ignores its arguments and touches no state, so it needs no lock whichever thread
    // reports an error.
    Corvane::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant());
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        std::unique_ptr<Document> doc = Document::load(QString::fromStdString(path));
        ASSERT_TRUE(doc);
        doc->setRenderBackend(backend);
        doc->setRenderHint(Document::VectorAntialiasing | Document::TextAntialiasing | Document::TextHinting);
        const int pages = doc->numPages();
        std::vector<QImage> alone;
        for (int i = 0; i < pages; ++i) {
            alone.push_back(doc->page(i)->renderToImage(72, 72));
        }

        constexpr int threadCount = 8;
        // Sized in full before any thread starts: each thread assigns only to its own row, so
        // nothing reallocates and no lock is needed.
        std::vector<std::vector<QImage>> together(threadCount, std::vector<QImage>(static_cast<size_t>(pages)));
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            // t is copied because the loop changes it while threads run; the rest is captured by
            // reference and outlives them through the joins below.
            threads.emplace_back([&, t] {
                for (int k = 0; k < pages; ++k) {
                    // With 3 pages, thread 0 goes 0, 1, 2 and thread 4 goes 1, 2, 0; threads 0, 3
                    // and 6 start on the same page.
                    const int i = (t + k) % pages;
                    std::unique_ptr<Page> page = doc->page(i);
                    together[static_cast<size_t>(t)][static_cast<size_t>(i)] = page->renderToImage(72, 72);
                }
            });
        }
        // All threads must end before their images are read below.
        for (std::thread &thread : threads) {
            thread.join();
        }
        for (int t = 0; t < threadCount; ++t) {
            for (int i = 0; i < pages; ++i) {
                EXPECT_EQ(frontendtest::byteDifference(together[static_cast<size_t>(t)][static_cast<size_t>(i)],
                                                       alone[static_cast<size_t>(i)]),
                          "")
                    << "thread " << t << ", page " << i + 1;
            }
        }
    }
    Corvane::setDebugErrorFunction(nullptr, QVariant());
}

TEST(RenderConcurrency, EightThreadsRenderAllPagesOfOneDocument)
{
    renderAllPagesOnEightThreads(Document::DadazuBackend, {frontendtest::fixturePath("fonts.pdf"),
                                                           testsupport::dataPath("raster/transparency/groups.pdf")});
}

// The painter devices of one document's pages share nothing: fonts, raw fonts and Type 3 glyphs are each
// device's own.
TEST(RenderConcurrency, EightThreadsRenderAllPagesWithThePainterBackend)
{
    renderAllPagesOnEightThreads(Document::QPainterBackend, {frontendtest::fixturePath("fonts.pdf"),
                                                             testsupport::dataPath("raster/text/cairo-type3.pdf"),
                                                             testsupport::dataPath("raster/transparency/groups.pdf")});
}

} // namespace
