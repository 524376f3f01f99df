// The pages of a document: through the hint tables of a linearized file or the page tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/GooString.h"
#include "document/Catalog.h"
#include "document/HintTables.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/document/LinearizedPdf.h"

using namespace doctest;

namespace {

// A document with three pages and, after them, the given objects (numbers 6 onward) and trailer entries.
std::unique_ptr<PDFDoc> openWith(const std::vector<std::string> &extraBodies, const std::string &trailerExtra)
{
    PdfSpec spec;
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                   plainPage, plainPage, plainPage};
    spec.bodies.insert(spec.bodies.end(), extraBodies.begin(), extraBodies.end());
    spec.trailerExtra = trailerExtra;
    return openPdf(buildPdf(spec));
}

//------------------------------------------------------------------------
// Pages
//------------------------------------------------------------------------

TEST(DocumentPages, ThroughThePageTree)
{
    auto doc = openWith({}, "");
    ASSERT_TRUE(doc->isOk());
    EXPECT_EQ(doc->getNumPages(), 3);
    EXPECT_FALSE(doc->checkLinearization());
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(doc->getPage(i), doc->getCatalog()->getPage(i));
    }
    EXPECT_EQ(doc->getPage(0), nullptr);
    EXPECT_EQ(doc->getPage(4), nullptr);
}

TEST(LinearizedPages, ComeFromTheHintTablesWithoutThePageTree)
{
    LinearizedSpec spec;
    spec.firstPage = 1;
    spec.emptyPageTree = true;
    const LinearizedFile file = buildLinearized(spec);
    ErrorLog log;
    auto doc = openPdf(file.bytes);
    ASSERT_TRUE(doc->isOk());
    ASSERT_EQ(doc->getNumPages(), 4);
    for (int i = 1; i <= 4; ++i) {
        Page *page = doc->getPage(i);
        ASSERT_NE(page, nullptr) << i;
        EXPECT_EQ(page->getRef(), (Ref{file.pageObjects[i - 1], 0}));
        EXPECT_EQ(page->getNum(), i);
        EXPECT_EQ(doc->getPage(i), page) << "built once";
    }
    EXPECT_TRUE(log.all().empty()) << testing::PrintToString(log.all());
    EXPECT_EQ(doc->getPage(0), nullptr);
    EXPECT_EQ(doc->getPage(5), nullptr);
    // The tree itself has no pages to give.
    EXPECT_EQ(doc->getCatalog()->getPage(1), nullptr);
}

TEST(LinearizedPages, InheritNothingFromThePageTree)
{
    auto doc = openPdf(buildLinearized(LinearizedSpec()).bytes);
    ASSERT_TRUE(doc->isOk());
    Page *page = doc->getPage(2);
    Page *treePage = doc->getCatalog()->getPage(2);
    ASSERT_NE(page, treePage);
    EXPECT_EQ(page->getRef(), treePage->getRef());
    EXPECT_EQ(*treePage->getMediaBox(), PDFRectangle(0, 0, 200, 300));
    EXPECT_NE(treePage->getResourceDict(), nullptr);
    EXPECT_EQ(*page->getMediaBox(), PDFRectangle(0, 0, 612, 792));
    EXPECT_EQ(page->getResourceDict(), nullptr);
}

TEST(LinearizedPages, DamagedHintsFallBackToThePageTree)
{
    LinearizedSpec spec;
    spec.sharedTableOffset = 0;
    ErrorLog log;
    auto doc = openPdf(buildLinearized(spec).bytes);
    ASSERT_TRUE(doc->isOk());
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(doc->getPage(i), doc->getCatalog()->getPage(i));
    }
    EXPECT_EQ(log.all(), std::vector<std::string>{"Invalid shared object hint table offset"});
    EXPECT_FALSE(doc->checkLinearization());
}

TEST(LinearizedPages, ANonPageObjectFailsTheCheckForEveryPage)
{
    LinearizedSpec spec;
    spec.tableObjects = {1, 4, 1, 1}; // page 3 lands on the catalog
    ErrorLog log;
    const LinearizedFile file = buildLinearized(spec);
    auto doc = openPdf(file.bytes);
    ASSERT_TRUE(doc->isOk());
    ASSERT_TRUE(doc->getHints()->isValid());
    EXPECT_FALSE(doc->checkLinearization());
    for (int i = 1; i <= 4; ++i) {
        ASSERT_NE(doc->getPage(i), nullptr);
        EXPECT_EQ(doc->getPage(i), doc->getCatalog()->getPage(i));
        EXPECT_EQ(doc->getPage(i)->getRef().num, file.pageObjects[i - 1]);
    }
    EXPECT_TRUE(log.all().empty()) << testing::PrintToString(log.all());
}

TEST(LinearizedPages, BuildingFromTheHintTables)
{
    const struct
    {
        const char *name;
        std::vector<uint32_t> tableObjects;
        int page;
        const char *message;
    } cases[] = {
        {"no such page in the tables", {}, 0, "Failed to get object num from hint tables for page 0"},
        {"a number that wrapped", {1, 0xFFFFFFF0, 1, 1}, 3, "Invalid object num (-15) for page 3"},
        {"the catalog", {1, 4, 1, 1}, 3, "Object (5 0) is not a pageDict"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LinearizedSpec spec;
        spec.tableObjects = c.tableObjects;
        auto doc = openPdf(buildLinearized(spec).bytes);
        ASSERT_TRUE(doc->isOk());
        ErrorLog log;
        EXPECT_EQ(doc->parsePage(c.page), nullptr);
        EXPECT_EQ(log.all(), std::vector<std::string>{c.message});
    }
}

TEST(LinearizedPages, APageThatFailsIsTriedAgain)
{
    const LinearizedFile file = buildLinearized(LinearizedSpec());
    auto doc = openPdf(file.bytes);
    ASSERT_TRUE(doc->isOk());
    ASSERT_NE(doc->getPage(1), nullptr);
    ASSERT_TRUE(doc->checkLinearization());

    // Page 2's object stops being a page after the check.
    XRef *xref = doc->getXRef();
    const Ref ref{file.pageObjects[1], 0};
    Object original = xref->fetch(ref);
    Object notAPage(std::make_unique<Dict>(xref));
    xref->setModifiedObject(&notAPage, ref);
    {
        ErrorLog log;
        Page *fallback = doc->getPage(2);
        EXPECT_EQ(fallback, doc->getCatalog()->getPage(2));
        EXPECT_EQ(log.all(), (std::vector<std::string>{"Object (" + std::to_string(ref.num) + " 0) is not a pageDict",
                                                       "Failed parsing page 2 using hint tables"}));
    }
    xref->setModifiedObject(&original, ref);
    Page *page = doc->getPage(2);
    EXPECT_NE(page, doc->getCatalog()->getPage(2));
    EXPECT_EQ(page->getRef(), ref);
}

TEST(LinearizedPages, PageCount)
{
    const struct
    {
        const char *n; // N as written
        int expected;
        bool warns;
    } cases[] = {
        {"4", 4, false},
        {"9", 9, false},  // the dictionary rules while it is plausible...
        {"0", 4, true},   // ...an invalid one gives way to the page tree...
        {"99", 4, false}, // ...and so does one larger than the number of objects
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        LinearizedSpec spec;
        spec.linNumPages = c.n;
        auto doc = openPdf(buildLinearized(spec).bytes);
        ASSERT_TRUE(doc->isOk());
        ErrorLog log;
        EXPECT_EQ(doc->getNumPages(), c.expected);
        EXPECT_EQ(log.count("Page count in linearization table is invalid") > 0, c.warns);
    }
}

} // namespace
