/*
 * Builds small PDF files in memory from object bodies and checks what the catalog makes of them:
 * the page tree and its count, the version entry and the output intents. The bodies are numbered
 * from 1 in the order given, the first being the catalog, so the references written inside them
 * hold only while that order stays. Pages are requested by numbers that start at 1, and findPage
 * answers a reference that belongs to no page with 0.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "graphics/GfxColorManagement.h"
#include "objects/Dict.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/ErrorCapture.h"

using namespace doctest;

namespace {

// A tree of two levels shows where a page attribute comes from: the page's own dictionary first,
// then the nearest node above that has it. Objects 4, 5 and 6 are pages 1, 2 and 3, in the order a
// depth-first walk meets them.
TEST(Catalog, PagesInheritFromIntermediateNodes)
{
    PdfSpec spec;
    spec.bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 /MediaBox [0 0 500 700] /Resources << /Marker /Root >> >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /Rotate 90 /CropBox [10 10 400 600] >>",
        "<< /Type /Page /Parent 3 0 R >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 300 300] /Rotate 180 /Resources 7 0 R >>",
        "<< /Type /Page /Parent 2 0 R >>",
        "<< /Marker /Own >>",
    };
    auto doc = openPdf(buildPdf(spec));
    ASSERT_TRUE(doc->isOk());
    Catalog *catalog = doc->getCatalog();
    ASSERT_EQ(catalog->getNumPages(), 3);

    Page *p1 = catalog->getPage(1);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->getRotate(), 90);
    EXPECT_EQ(*p1->getMediaBox(), PDFRectangle(0, 0, 500, 700));
    EXPECT_EQ(*p1->getCropBox(), PDFRectangle(10, 10, 400, 600));
    EXPECT_TRUE(p1->isCropped());
    EXPECT_TRUE(p1->getResourceDict()->lookup("Marker").isNameEqual("Root"));

    // Rotate 180 replaces the node's 90 rather than adding to it. The inherited crop box is
    // dropped as a whole, not cut to the overlap, which would be [10 10 300 300].
    Page *p2 = catalog->getPage(2);
    EXPECT_EQ(p2->getRotate(), 180);
    // The inherited crop box is wider and taller than the page's own media box, which wins on both axes.
    EXPECT_EQ(*p2->getCropBox(), PDFRectangle(0, 0, 300, 300));
    EXPECT_TRUE(p2->getResourceDict()->lookup("Marker").isNameEqual("Own")) << "Resources through a reference";

    // Page 3 hangs directly from the root, so the Rotate and CropBox of object 3 must not leak
    // into it, although the walk has just come out of that node.
    Page *p3 = catalog->getPage(3);
    EXPECT_EQ(p3->getRotate(), 0);
    EXPECT_FALSE(p3->isCropped());
    EXPECT_EQ(*p3->getCropBox(), PDFRectangle(0, 0, 500, 700));

    EXPECT_EQ(catalog->findPage(Ref{5, 0}), 2);
    EXPECT_EQ(catalog->findPage(Ref{5, 1}), 0) << "the generation must match too";
    EXPECT_EQ(catalog->findPage(Ref{3, 0}), 0) << "a Pages node is not a page";
    EXPECT_EQ(*catalog->getPageRef(3), (Ref{6, 0}));
    EXPECT_EQ(catalog->getPage(4), nullptr);
    EXPECT_EQ(catalog->getPage(0), nullptr);
    EXPECT_EQ(catalog->getPage(-1), nullptr);
    EXPECT_EQ(catalog->getPageRef(0), nullptr);
}

// The pointers from getPageRef are collected page by page and read only after all 40 pages are
// cached, so they have to outlive later additions to the cache.
TEST(Catalog, PageRefsStayValidWhileMorePagesAreCached)
{
    constexpr int numPages = 40;
    PdfSpec spec;
    std::string kids;
    for (int i = 0; i < numPages; ++i) {
        // Objects 1 and 2 are the catalog and the root, so kid i is object i + 3: the first page
        // is object 3 and the last is object 42.
        kids += std::to_string(i + 3) + " 0 R ";
    }
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                   "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(numPages) + " >>"};
    for (int i = 0; i < numPages; ++i) {
        spec.bodies.push_back(plainPage);
    }
    auto doc = openPdf(buildPdf(spec));
    Catalog *catalog = doc->getCatalog();
    // Each reference is taken before the pages after it are cached; a cache that moved would leave them dangling
    // (AddressSanitizer reports the read).
    std::vector<const Ref *> refs;
    for (int i = 1; i <= numPages; ++i) {
        refs.push_back(catalog->getPageRef(i));
        ASSERT_NE(refs.back(), nullptr);
    }
    for (int i = 0; i < numPages; ++i) {
        EXPECT_EQ(*refs[i], (Ref{i + 3, 0}));
    }
}

// The declared Count, not the number of kids, sets the page count: 0 gives no pages although three
// are there. A refused value gives 0 and a message, while a usable number is converted without
// one.
TEST(Catalog, CountRules)
{
    struct Case
    {
        const char *what;
        // Raw text written after the Count key, so it can be of any PDF type; an empty string
        // leaves the key out.
        const char *count;
        int kids;
        // 2.9 loses its fraction and gives 2; 4294967298 is 2^32 + 2, whose low 32 bits are 2. The
        // limit that 1000 exceeds is 6: five bodies plus entry 0 of the table.
        int expectedCount;
        const char *message; // empty: none expected
    } cases[] = {
        {"matching", "3", 3, 3, ""},
        {"zero", "0", 3, 0, "Invalid page count 0"},
        {"negative", "-4", 3, 0, "Invalid page count -4"},
        {"beyond the objects", "1000", 3, 0, "Page count (1000) larger than number of objects (6)"},
        {"real truncated", "2.9", 3, 2, ""},
        {"64-bit keeps its low half", "4294967298", 3, 2, ""},
        {"wrong type", "/Three", 3, 0, "Page count in top-level pages object is wrong type (name)"},
        {"absent", "", 3, 0, "Page count in top-level pages object is wrong type (null)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PdfSpec spec;
        spec.bodies.push_back("<< /Type /Catalog /Pages 2 0 R >>");
        std::string kids;
        for (int i = 0; i < c.kids; ++i) {
            kids += std::to_string(i + 3) + " 0 R ";
        }
        spec.bodies.push_back(std::string("<< /Type /Pages /Kids [") + kids + "] " +
                              (*c.count ? std::string("/Count ") + c.count : std::string()) + " >>");
        for (int i = 0; i < c.kids; ++i) {
            spec.bodies.push_back(plainPage);
        }
        ErrorLog log;
        auto doc = openPdf(buildPdf(spec));
        ASSERT_TRUE(doc->isOk());
        EXPECT_EQ(doc->getCatalog()->getNumPages(), c.expectedCount);
        if (*c.message) {
            EXPECT_TRUE(log.contains(c.message));
        } else {
            EXPECT_TRUE(log.all().empty());
        }
    }
}

// A Count that is too small hides the pages beyond it. One that is too large is still what
// getNumPages reports, so a page number within the count can give null.
TEST(Catalog, CountSmallerOrLargerThanTheTree)
{
    {
        ErrorLog log;
        auto doc = openPdf(buildPagesPdf({plainPage, plainPage, plainPage}, "/Count 2 /Dummy 0"));
        // buildPagesPdf writes Count 3 first; the later duplicate key wins in a small dictionary.
        Catalog *catalog = doc->getCatalog();
        ASSERT_EQ(catalog->getNumPages(), 2);
        EXPECT_NE(catalog->getPage(2), nullptr);
        EXPECT_EQ(catalog->getPage(3), nullptr);
        EXPECT_TRUE(log.contains("Page count in top-level pages object is incorrect"));
    }
    {
        PdfSpec spec;
        spec.bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                       "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 >>",
                       plainPage,
                       plainPage,
                       "null",
                       "null"};
        ErrorLog log;
        auto doc = openPdf(buildPdf(spec));
        Catalog *catalog = doc->getCatalog();
        ASSERT_EQ(catalog->getNumPages(), 4);
        EXPECT_NE(catalog->getPage(2), nullptr);
        EXPECT_EQ(catalog->getPage(3), nullptr);
        EXPECT_EQ(catalog->getPage(4), nullptr);
        EXPECT_TRUE(log.all().empty()) << "the completed walk fails silently";
    }
}

// The root's link to itself is skipped, object 3 is page 1, node 4 skips its link to the root and
// gives object 8 as page 2, object 5 is skipped, and 6 and 7 become pages 3 and 4. Skipped kids
// use up no page number and do not stop the walk.
TEST(Catalog, KidsThatAreSkippedOrEndTheWalk)
{
    PdfSpec spec;
    spec.bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        // 2 points back at itself, 4 is a node whose kid points back at the root, 5 is not a dictionary,
        // 6 has Kids but says it is a page, 7 has neither Type nor Kids.
        "<< /Type /Pages /Kids [2 0 R 3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 4 >>",
        plainPage,
        "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 8 0 R] /Count 1 >>",
        "42",
        "<< /Type /Page /Kids [] /Parent 2 0 R >>",
        "<< /Parent 2 0 R >>",
        plainPage,
    };
    ErrorLog log;
    auto doc = openPdf(buildPdf(spec));
    Catalog *catalog = doc->getCatalog();
    ASSERT_EQ(catalog->getNumPages(), 4);
    std::vector<int> refs;
    for (int i = 1; i <= 4; ++i) {
        Page *page = catalog->getPage(i);
        ASSERT_NE(page, nullptr) << i;
        refs.push_back(page->getRef().num);
        EXPECT_EQ(page->getNum(), i);
    }
    EXPECT_EQ(refs, (std::vector<int>{3, 8, 6, 7}));
    // One loop is met among the root's own kids and one inside node 4. The wrong-type message
    // names the page being looked for, 3, because two are already cached.
    EXPECT_EQ(log.count("Loop in Pages tree"), 2);
    EXPECT_TRUE(log.contains("Kid object (page 3) is wrong type (integer)"));
}

// The walk caches pages up to the one requested and goes on from there later. A kid that cannot be
// made into a page blocks it, so the pages behind that kid cannot be reached either.
TEST(Catalog, WalkStopsAtABrokenKidAndGoesOnlyAsFarAsAsked)
{
    // Page 3 cannot be built (Contents is a number): asking for pages 1 and 2 never reaches it.
    PdfSpec spec;
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                   "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>",
                   plainPage,
                   plainPage,
                   "<< /Type /Page /Parent 2 0 R /Contents 12 >>",
                   plainPage};
    ErrorLog log;
    auto doc = openPdf(buildPdf(spec));
    Catalog *catalog = doc->getCatalog();
    EXPECT_NE(catalog->getPage(2), nullptr);
    EXPECT_NE(catalog->getPage(1), nullptr);
    EXPECT_TRUE(log.all().empty());
    EXPECT_EQ(catalog->getPage(4), nullptr);
    EXPECT_TRUE(log.contains("Page contents object (page 3) is wrong type (integer)"));
    EXPECT_TRUE(log.contains("Failed to create page (page 3)"));
    // Clearing the log makes the next message prove a fresh attempt: the failure is not
    // remembered, and the next request tries the same kid again.
    log.clear();
    EXPECT_EQ(catalog->getPage(3), nullptr) << "the walk stays on the bad kid";
    EXPECT_TRUE(log.contains("Failed to create page (page 3)"));
    EXPECT_EQ(catalog->findPage(Ref{6, 0}), 0);

    // A Kid that is not a reference ends the walk the same way.
    auto direct = openPdf(buildPagesPdf({plainPage}, "/Kids [3 0 R << /Type /Page >> ]"));
    ErrorLog log2;
    EXPECT_NE(direct->getCatalog()->getPage(1), nullptr);
    EXPECT_EQ(direct->getCatalog()->getPage(2), nullptr);
    EXPECT_TRUE(log2.contains("Kid object (page 2) is not an indirect reference (dictionary)"));
}

// Node i is object i + 2 and its one kid is object i + 3, so the nodes are objects 2 to 2001 and
// the page is 2002. None of them has a Parent entry, so attributes can reach the page only by
// being carried down the walk.
TEST(Catalog, DeepTree)
{
    // 2000 nested Pages nodes, a page at the bottom: the walk is iterative, so depth costs no stack.
    constexpr int depth = 2000;
    PdfSpec spec;
    spec.bodies.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    for (int i = 0; i < depth; ++i) {
        const int num = i + 2;
        // Only object 9 (i is 7) sets Rotate and MediaBox; they have to pass through the 1992
        // nodes below it.
        spec.bodies.push_back("<< /Type /Pages /Kids [" + std::to_string(num + 1) + " 0 R] /Count 1 " +
                              (i == 7 ? "/Rotate 270 /MediaBox [0 0 10 20]" : "") + " >>");
    }
    spec.bodies.push_back("<< /Type /Page >>");
    auto doc = openPdf(buildPdf(spec));
    Catalog *catalog = doc->getCatalog();
    ASSERT_EQ(catalog->getNumPages(), 1);
    Page *page = catalog->getPage(1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getRef().num, depth + 2);
    EXPECT_EQ(page->getRotate(), 270);
    EXPECT_EQ(*page->getMediaBox(), PDFRectangle(0, 0, 10, 20));
}

// Each block spoils the catalog's Pages entry or what it leads to in a different way, and checks
// which page tree, if any, is still found.
TEST(Catalog, PagesRootRecovery)
{
    {
        // Pages names a page below the root: the walk climbs to the top.
        PdfSpec spec;
        spec.bodies = {"<< /Type /Catalog /Pages 3 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                       plainPage, plainPage};
        auto doc = openPdf(buildPdf(spec));
        Catalog *catalog = doc->getCatalog();
        EXPECT_NE(catalog->getPage(2), nullptr);
        EXPECT_EQ(catalog->findPage(Ref{4, 0}), 2);
    }
    for (const char *kids : {"null", "7", "<< /A 1 >>"}) {
        // Pages names a node whose Kids is no array (not only a missing one): the walk climbs too.
        SCOPED_TRACE(kids);
        PdfSpec spec;
        // The real root does not list object 3, so the Parent entry of object 3 is the only way
        // from the catalog to the pages.
        spec.bodies = {"<< /Type /Catalog /Pages 3 0 R >>", "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>",
                       std::string("<< /Type /Pages /Kids ") + kids + " /Count 2 /Parent 2 0 R >>", plainPage,
                       plainPage};
        ErrorLog log;
        auto doc = openPdf(buildPdf(spec));
        Catalog *catalog = doc->getCatalog();
        ASSERT_EQ(catalog->getNumPages(), 2);
        ASSERT_NE(catalog->getPage(2), nullptr);
        EXPECT_EQ(catalog->findPage(Ref{5, 0}), 2);
        EXPECT_EQ(log.countContaining("Kids object"), 0);
    }
    {
        // A Parent chain that loops.
        PdfSpec spec;
        spec.bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Page /Parent 3 0 R >>",
                       "<< /Type /Page /Parent 2 0 R >>"};
        ErrorLog log;
        auto doc = openPdf(buildPdf(spec));
        // The chain runs 2, 3, 2. The result is not checked; the call has to come back and report
        // the loop instead of following it forever.
        doc->getCatalog()->getPage(1);
        EXPECT_TRUE(log.contains("Loop detected in Pages tree (numObj: 2)"));
    }
    {
        // Pages is itself a page without Count.
        PdfSpec spec;
        spec.bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Page /MediaBox [0 0 200 100] >>"};
        ErrorLog log;
        auto doc = openPdf(buildPdf(spec));
        Catalog *catalog = doc->getCatalog();
        EXPECT_EQ(catalog->getNumPages(), 1);
        EXPECT_TRUE(log.contains("Pages top-level is a single Page. The document is malformed, trying to recover..."));
        ASSERT_NE(catalog->getPage(1), nullptr);
        EXPECT_EQ(catalog->getPage(1)->getMediaWidth(), 200);
        EXPECT_EQ(catalog->findPage(Ref{2, 0}), 1);
    }
    {
        PdfSpec spec;
        // Pages is a dictionary written in place instead of a reference, which is not accepted.
        // getNumPages and getPage report it once each, which makes two messages.
        spec.bodies = {"<< /Type /Catalog /Pages << /Type /Pages /Kids [2 0 R] /Count 1 >> >>", "<< /Type /Page >>"};
        ErrorLog log;
        auto doc = openPdf(buildPdf(spec));
        Catalog *catalog = doc->getCatalog();
        EXPECT_EQ(catalog->getNumPages(), 0);
        EXPECT_EQ(catalog->getPage(1), nullptr);
        EXPECT_EQ(log.count("Catalog dictionary does not contain a valid \"Pages\" entry"), 2)
            << "every call reports it again";
    }
}

// The count does not change between calls when reading Pages rebuilds the table: the catalog's Pages (object 2)
// is not where the table says, and the table rebuilt from the file takes the catalog of the later trailer,
// whose page tree is whole. The first answer is already the one the rebuilt table gives.
TEST(Catalog, ACountReadThroughARebuildStaysTheSame)
{
    PdfSpec spec;
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "null", "<< /Type /Page /Parent 4 0 R >>",
                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Catalog /Pages 4 0 R >>"};
    size_t xrefPos = 0;
    std::string file = buildPdf(spec, &xrefPos);
    // Entry 2 points at object 1; a second trailer, after the first, names the other catalog.
    const std::string entryOf1 = file.substr(xrefPos + 5 + 4 + 20, 20);
    // The sums step over "xref\n" (5 bytes) and "0 6\n" (4), then 20 bytes an entry, so entry 1
    // starts at 29 and entry 2 at 49. The copy is as long as what it replaces, so no offset
    // shifts. A fetch of object 2 now lands on the header of object 1, a mismatch that shows the
    // table to be wrong.
    file.replace(xrefPos + 5 + 4 + 40, 20, entryOf1);
    file += "trailer\n<< /Size 6 /Root 5 0 R >>\n";
    ErrorLog log;
    auto doc = openPdf(file);
    ASSERT_TRUE(doc && doc->isOk());
    Catalog *catalog = doc->getCatalog();
    EXPECT_EQ(catalog->getNumPages(), 1);
    EXPECT_EQ(catalog->getNumPages(), 1);
    ASSERT_NE(catalog->getPage(1), nullptr);
    EXPECT_EQ(catalog->findPage(Ref{3, 0}), 1);
}

// Only a name of the form major.minor counts. A name without a minor part, a string and a missing
// entry leave both numbers at -1, so the 2 of "/2" is not kept.
TEST(Catalog, VersionEntry)
{
    const struct
    {
        const char *version;
        int major;
        int minor;
    } cases[] = {{"/1.7", 1, 7}, {"/2.0", 2, 0}, {"/2", -1, -1}, {"(1.7)", -1, -1}, {"", -1, -1}};
    for (const auto &c : cases) {
        PdfSpec spec;
        spec.bodies = {std::string("<< /Type /Catalog /Pages 2 0 R ") + (*c.version ? "/Version " : "") + c.version +
                           " >>",
                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", plainPage};
        auto doc = openPdf(buildPdf(spec));
        ASSERT_TRUE(doc->isOk());
        EXPECT_EQ(doc->getCatalog()->getVersionMajor(), c.major) << c.version;
        EXPECT_EQ(doc->getCatalog()->getVersionMinor(), c.minor) << c.version;
    }
}

// A document with one output intent gives its profile as the display profile; anything else gives none.
TEST(Catalog, DisplayProfileOfASingleOutputIntent)
{
    std::ifstream file("/usr/share/color/icc/sRGB.icc", std::ios::binary);
    ASSERT_TRUE(file) << "icc-profiles-free is installed by tools/bootstrap";
    const std::string icc((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Object 4 is the stream built below from the row's profileData. The row that names object 3
    // instead reaches the page dictionary, which is no stream.
    const std::string intent = "<< /Type /OutputIntent /S /GTS_PDFX /DestOutputProfile 4 0 R >>";
    const struct
    {
        const char *what;
        std::string intents;
        std::string profileData;
        bool profile;
        int warnings;
    } cases[] = {
        {"one intent", "[" + intent + "]", icc, true, 0},
        {"two intents", "[" + intent + " " + intent + "]", icc, false, 0},
        {"not an array", intent, icc, false, 0},
        {"no profile stream", "[<< /S /GTS_PDFX /DestOutputProfile 3 0 R >>]", icc, false, 0},
        {"bytes that are no profile", "[" + intent + "]", "not an ICC profile", false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PdfSpec spec;
        spec.bodies = {"<< /Type /Catalog /Pages 2 0 R /OutputIntents " + c.intents + " >>",
                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", plainPage,
                       "<< /Length " + std::to_string(c.profileData.size()) + " >>\nstream\n" + c.profileData +
                           "\nendstream"};
        auto doc = openPdf(buildPdf(spec));
        ASSERT_TRUE(doc->isOk());
        testsupport::ErrorCapture errors;
        const std::shared_ptr<void> profile = doc->getCatalog()->getDisplayProfile();
        EXPECT_EQ(static_cast<bool>(profile), c.profile);
        EXPECT_EQ(errors.count("read ICCBased color space profile error"), c.warnings);
        // A profile is read once and kept; none is looked for again. The transforms are built for it.
        EXPECT_EQ(doc->getCatalog()->getDisplayProfile(), profile);
        // Doubled because a failed read is not remembered: the second call reads the bad bytes
        // again, giving 2 messages for that row and 0 for the others.
        EXPECT_EQ(errors.count("read ICCBased color space profile error"), 2 * c.warnings);
        // The transforms are made even when there is no profile, and then hold a null one; a
        // second call gives the same object back.
        const auto transforms = doc->getCatalog()->getXYZ2DisplayTransforms();
        ASSERT_TRUE(transforms);
        EXPECT_EQ(transforms->getDisplayProfile(), profile);
        EXPECT_EQ(doc->getCatalog()->getXYZ2DisplayTransforms(), transforms);
    }
}

} // namespace
