// Several threads asking one document for its pages: the catalog, and for a linearized file the document
// through its hint tables, builds each page once and every thread sees the same page; a page builds its
// annotation list once. Run under ThreadSanitizer (the "tsan" label).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/document/LinearizedPdf.h"

using namespace doctest;

namespace {

constexpr int numPages = 120;
constexpr int numThreads = 6;

std::string manyPages()
{
    // Two levels, so that the walk climbs in and out of nodes while threads race.
    PdfSpec spec;
    spec.bodies.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    const int nodes = numPages / 10;
    for (int n = 0; n < nodes; ++n) {
        kids += std::to_string(3 + n) + " 0 R ";
    }
    spec.bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(numPages) + " >>");
    for (int n = 0; n < nodes; ++n) {
        std::string pageKids;
        for (int p = 0; p < 10; ++p) {
            pageKids += std::to_string(3 + nodes + n * 10 + p) + " 0 R ";
        }
        spec.bodies.push_back("<< /Type /Pages /Parent 2 0 R /Kids [" + pageKids + "] /Count 10 >>");
    }
    for (int p = 0; p < numPages; ++p) {
        spec.bodies.push_back("<< /Type /Page /Parent " + std::to_string(3 + p / 10) + " 0 R >>");
    }
    return buildPdf(spec);
}

TEST(DocumentConcurrency, PagesAreBuiltOnceForAllThreads)
{
    auto doc = openPdf(manyPages());
    ASSERT_TRUE(doc->isOk());
    Catalog *catalog = doc->getCatalog();
    std::vector<std::vector<Page *>> seen(numThreads, std::vector<Page *>(numPages + 1));
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t) {
        threads.emplace_back([&, t] {
            EXPECT_EQ(catalog->getNumPages(), numPages);
            // Odd threads walk backwards, so some ask for the last page while others are still at the first.
            for (int k = 1; k <= numPages; ++k) {
                const int i = t % 2 ? numPages + 1 - k : k;
                seen[t][i] = catalog->getPage(i);
                EXPECT_EQ(catalog->findPage(seen[t][i]->getRef()), i);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int i = 1; i <= numPages; ++i) {
        ASSERT_NE(seen[0][i], nullptr);
        EXPECT_EQ(seen[0][i]->getNum(), i);
        for (int t = 1; t < numThreads; ++t) {
            EXPECT_EQ(seen[t][i], seen[0][i]) << "page " << i << " thread " << t;
        }
    }
}

TEST(DocumentConcurrency, LinearizedPagesAreBuiltOnceForAllThreads)
{
    LinearizedSpec spec;
    spec.numPages = 60;
    spec.firstPage = 17;
    const LinearizedFile file = buildLinearized(spec);
    auto doc = openPdf(file.bytes);
    ASSERT_TRUE(doc->isOk());
    std::vector<std::vector<Page *>> seen(numThreads, std::vector<Page *>(spec.numPages + 1));
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t) {
        // Every thread starts with the check and the tables, which the first one to arrive builds.
        threads.emplace_back([&, t] {
            for (int k = 1; k <= spec.numPages; ++k) {
                const int i = t % 2 ? spec.numPages + 1 - k : k;
                seen[t][i] = doc->getPage(i);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int i = 1; i <= spec.numPages; ++i) {
        ASSERT_NE(seen[0][i], nullptr);
        EXPECT_EQ(seen[0][i]->getRef().num, file.pageObjects[i - 1]);
        for (int t = 1; t < numThreads; ++t) {
            EXPECT_EQ(seen[t][i], seen[0][i]) << "page " << i << " thread " << t;
        }
    }
}

class CountingAnnots : public PageAnnotServices
{
public:
    CountingAnnots() { Page::setAnnotServices(this); }
    ~CountingAnnots() override { Page::setAnnotServices(nullptr); }
    Annots *createAnnots(PDFDoc *, int, Object *) override
    {
        ++built;
        return reinterpret_cast<Annots *>(&built);
    }
    void destroyAnnots(Annots *) override {}
    int getNumAnnots(Annots *) override { return 0; }
    Annot *getAnnot(Annots *, int) override { return nullptr; }
    void drawAnnot(Annot *, Gfx *, bool) override {}
    Ref getAnnotRef(Annot *) override { return {-1, -1}; }
    bool isPopupWithParent(Annot *) override { return false; }
    std::shared_ptr<Annot> getPopup(Annot *) override { return {}; }
    void setAnnotPage(Annot *, int, bool) override {}
    void appendAnnot(Annots *, const std::shared_ptr<Annot> &) override {}
    bool removeAnnot(Annots *, const std::shared_ptr<Annot> &) override { return false; }
    void removeReferencedObjects(Annot *) override {}

    std::atomic<int> built{0};
};

TEST(DocumentConcurrency, AnnotationListIsBuiltOnce)
{
    CountingAnnots services;
    auto doc = openPdf(manyPages());
    Page *page = doc->getCatalog()->getPage(7);
    ASSERT_NE(page, nullptr);
    std::vector<Annots *> lists(numThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t) {
        threads.emplace_back([&, t] { lists[t] = page->getAnnots(); });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(services.built.load(), 1);
    for (Annots *list : lists) {
        EXPECT_EQ(list, lists[0]);
        EXPECT_NE(list, nullptr);
    }
}

} // namespace
