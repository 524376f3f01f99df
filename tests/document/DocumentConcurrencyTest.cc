// Several threads asking one document for its pages: the catalog, and for a linearized file the document
// through its hint tables, builds each page once and every thread sees the same page; a page builds its
// annotation list once; a damaged document whose table is read lazily and rebuilt while the threads use it stays
// consistent; the catalog's document entries, name trees and page labels are read once and seen whole. Run under
// ThreadSanitizer (the "tsan" label).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "document/Catalog.h"
#include "document/Link.h"
#include "document/NameTree.h"
#include "document/Outline.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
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
    // The form code reads the lists the annotation code builds, not these: it is left out while they stand in.
    CountingAnnots() : annotCode(Page::setAnnotServices(this)), formCode(Page::setFormServices(nullptr)) {}
    ~CountingAnnots() override
    {
        Page::setFormServices(formCode);
        Page::setAnnotServices(annotCode);
    }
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

    PageAnnotServices *annotCode;
    PageFormServices *formCode;
    std::atomic<int> built{0};
};

// Threads that ask for the outline at once all get the one the document keeps; a second build would free the
// first caller's outline under it.
TEST(DocumentConcurrency, OutlineIsBuiltOnce)
{
    for (int round = 0; round < 20; ++round) {
        auto doc = openWithCatalog("/Outlines 4 0 R", {"<< /First 5 0 R /Last 5 0 R /Count 1 >>",
                                                       "<< /Title (a) /Parent 4 0 R /Dest [3 0 R /Fit] >>"});
        std::atomic<int> ready{0};
        std::vector<Outline *> outlines(numThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < numThreads; ++t) {
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                while (ready.load() < numThreads) {
                }
                outlines[t] = doc->getOutline();
                EXPECT_EQ(outlines[t]->getItems()->size(), 1U);
            });
        }
        for (std::thread &thread : threads) {
            thread.join();
        }
        for (Outline *outline : outlines) {
            EXPECT_EQ(outline, outlines[0]);
        }
    }
}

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

// A document of `pages` pages in two sections: the newer (an update of the catalog) lists only the catalog, so
// every other entry comes from the older section, read on the first request for one; and the older section gives
// a wrong offset for the last object, so the first fetch of it rebuilds the table by scanning the file.
std::string damagedUpdatedDocument(int pages)
{
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets(pages + 5);
    auto object = [&](int num, const std::string &body) {
        offsets[num] = out.size();
        out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    };
    std::string kids;
    for (int p = 0; p < pages; ++p) {
        kids += std::to_string(4 + p) + " 0 R ";
    }
    const int last = 4 + pages;
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    object(3, "<< /Title (old) >>");
    for (int p = 0; p < pages; ++p) {
        object(4 + p, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(last) + " 0 R >>");
    }
    object(last, "<< /Length 8 >>\nstream\nq 1 w Q\n\nendstream");
    auto row = [](size_t offset) {
        char buf[32];
        snprintf(buf, sizeof buf, "%010zu 00000 n \n", offset);
        return std::string(buf);
    };
    const size_t oldSection = out.size();
    out += "xref\n0 " + std::to_string(last + 1) + "\n0000000000 65535 f \n";
    for (int num = 1; num <= last; ++num) {
        out += row(num == last ? offsets[num] + 3 : offsets[num]);
    }
    out += "trailer\n<< /Size " + std::to_string(last + 1) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
           std::to_string(oldSection) + "\n%%EOF\n";
    const size_t catalog = out.size();
    out += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R /PageMode /UseNone >>\nendobj\n";
    const size_t newSection = out.size();
    out += "xref\n0 2\n0000000000 65535 f \n" + row(catalog) + "trailer\n<< /Size " + std::to_string(last + 1) +
           " /Root 1 0 R /Info 3 0 R /Prev " + std::to_string(oldSection) + " >>\nstartxref\n" +
           std::to_string(newSection) + "\n%%EOF\n";
    return out;
}

TEST(DocumentConcurrency, ThreadsShareADamagedDocument)
{
    constexpr int pages = 40;
    constexpr int threadCount = 8;
    const std::string pdf = damagedUpdatedDocument(pages);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ErrorLog quiet;
        auto doc = openPdf(pdf);
        ASSERT_TRUE(doc->isOk());
        XRef *xref = doc->getXRef();
        Catalog *catalog = doc->getCatalog();
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([&, t] {
                // Half walk the pages first, half fetch every object first, so the lazy reading and the rebuild
                // happen under both.
                auto walk = [&] {
                    wrong += catalog->getNumPages() != pages;
                    for (int i = 1; i <= pages; ++i) {
                        Page *page = catalog->getPage(i);
                        wrong += !page || catalog->findPage(page->getRef()) != i || !catalog->getPageRef(i);
                    }
                };
                auto fetchAll = [&] {
                    for (int num = 0; num < xref->getEntryCount(); ++num) {
                        xref->fetch(num, 0);
                        wrong += !xref->isValid() || xref->getErrorCode() != errNone;
                        wrong += !xref->getTrailer().isDictObject() || xref->getRootRef() != Ref{1, 0};
                        wrong += !xref->getDocInfo().isDictObject();
                        wrong += xref->hasStreamSection();
                    }
                    wrong += !xref->getCatalog().isDictObject();
                };
                if (t % 2) {
                    walk();
                    fetchAll();
                } else {
                    fetchAll();
                    walk();
                }
            });
        }
        for (std::thread &thread : threads) {
            thread.join();
        }
        EXPECT_EQ(wrong.load(), 0);
        // The rebuild found the object the older section misplaced.
        const Object contents = xref->fetch(4 + pages, 0);
        ASSERT_TRUE(contents.isStream());
        EXPECT_EQ(contents.streamGetDict()->lookup("Length").getInt(), 8);
        EXPECT_GT(quiet.countContaining("try to reconstruct"), 0);
    }
}

// Every thread starts at once on a fresh catalog, so that the first reads of each entry race; none may see a
// value before it is complete (a tagged document answering 0 for its mark information, say).
TEST(DocumentConcurrency, CatalogEntriesAreReadOnceForAllThreads)
{
    for (int round = 0; round < 20; ++round) {
        auto doc = openWithCatalog("/MarkInfo << /Marked true >> /PageMode /UseOutlines /PageLabels << /Nums [0 << "
                                   "/S /r /P (p.) >>] >> /Names << /Dests << /Names [(a) [3 0 R /Fit] (b) [3 0 R "
                                   "/FitH 5]] >> >>");
        ASSERT_TRUE(doc->isOk());
        Catalog *catalog = doc->getCatalog();
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < numThreads; ++t) {
            threads.emplace_back([&] {
                ready.fetch_add(1);
                while (ready.load() < numThreads) {
                }
                EXPECT_EQ(catalog->getMarkInfo(), static_cast<unsigned int>(Catalog::MarkInfoFlags::Marked));
                EXPECT_EQ(catalog->getPageMode(), Catalog::PageMode::UseOutlines);
                EXPECT_EQ(catalog->getDestNameTree()->entryCount(), 2);
                GooString b("b");
                std::unique_ptr<LinkDest> dest = catalog->findDest(&b);
                EXPECT_TRUE(dest && dest->getKind() == destFitH);
                GooString label;
                EXPECT_TRUE(catalog->indexToLabel(0, &label));
                EXPECT_EQ(label.toStr(), "p.i");
            });
        }
        for (auto &thread : threads) {
            thread.join();
        }
    }
}

} // namespace
