// What a document gives after opening: Info entries, identifiers, pages (through the hint tables of a
// linearized file or the page tree) and the entry points that draw them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/GooString.h"
#include "document/Catalog.h"
#include "document/HintTables.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "fonts/GlobalParams.h"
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

std::string infoValue(PDFDoc *doc, const char *key)
{
    std::optional<GooString> value = doc->getDocInfoStringEntry(key);
    return value ? value->toStr() : "<none>";
}

//------------------------------------------------------------------------
// Info and identifiers
//------------------------------------------------------------------------

TEST(DocInfo, StringEntries)
{
    auto doc = openWith({"<< /Title (A title) /Author 12 /Subject 7 0 R >>", "(Referred)"}, "/Info 6 0 R");
    ASSERT_TRUE(doc->isOk());
    EXPECT_EQ(infoValue(doc.get(), "Title"), "A title");
    EXPECT_EQ(infoValue(doc.get(), "Subject"), "Referred");
    EXPECT_EQ(infoValue(doc.get(), "Author"), "<none>") << "not a string";
    EXPECT_EQ(infoValue(doc.get(), "Keywords"), "<none>");

    auto noInfo = openWith({}, "");
    EXPECT_EQ(infoValue(noInfo.get(), "Title"), "<none>");
    auto stringInfo = openWith({"(not a dictionary)"}, "/Info 6 0 R");
    EXPECT_EQ(infoValue(stringInfo.get(), "Title"), "<none>");
}

TEST(DocInfo, SettingEntries)
{
    const std::string bom = "\xFE\xFF";
    const struct
    {
        const char *name;
        std::vector<std::string> bodies;
        std::string trailer;
        const char *value; // null removes
        bool infoAfter;
        int entriesAfter;
    } cases[] = {
        {"a mark alone without Info changes nothing", {}, "", bom.c_str(), false, 0},
        {"removing without Info changes nothing", {}, "", nullptr, false, 0},
        {"a value without Info makes one", {}, "", "New title", true, 1},
        {"a mark alone removes the last entry and Info", {"<< /Title (Old) >>"}, "/Info 6 0 R", bom.c_str(), false, 0},
        {"an empty value removes only its entry", {"<< /Title (Old) /Author (Me) >>"}, "/Info 6 0 R", "", true, 1},
        {"a value replaces the old one", {"<< /Title (Old) /Author (Me) >>"}, "/Info 6 0 R", "New title", true, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = openWith(c.bodies, c.trailer);
        ASSERT_TRUE(doc->isOk());
        XRef *xref = doc->getXRef();
        const bool hadInfo = !xref->getDocInfoNF().isNullObject();
        doc->setDocInfoStringEntry("Title", c.value ? std::make_unique<GooString>(c.value) : nullptr);
        const Object infoRef = xref->getDocInfoNF();
        EXPECT_EQ(!infoRef.isNullObject(), c.infoAfter);
        if (!c.infoAfter) {
            EXPECT_EQ(xref->hasChanges(), hadInfo);
            continue;
        }
        EXPECT_TRUE(infoRef.isRefObject()) << "Info is an indirect object, so that an update can write it";
        Object info = xref->getDocInfo();
        ASSERT_TRUE(info.isDictObject());
        EXPECT_EQ(info.getDictPtr()->getLength(), c.entriesAfter);
        EXPECT_EQ(infoValue(doc.get(), "Title"), c.value && *c.value ? c.value : "<none>");
        EXPECT_TRUE(xref->hasChanges());
    }
}

TEST(DocInfo, Identifiers)
{
    const std::string id1 = "<00112233445566778899aabbccddeeff>";
    const std::string id2 = "<ffeeddccbbaa99887766554433221100>";
    const struct
    {
        const char *name;
        std::string id; // the trailer's ID entry
        bool result;
        const char *message; // null: none
        const char *permanent;
        const char *update;
    } cases[] = {
        {"two identifiers", "/ID [" + id1 + id2 + "]", true, nullptr, "00112233445566778899aabbccddeeff",
         "ffeeddccbbaa99887766554433221100"},
        {"through a reference", "/ID 6 0 R", true, nullptr, "00112233445566778899aabbccddeeff",
         "ffeeddccbbaa99887766554433221100"},
        {"none", "", false, nullptr, "", ""},
        {"three elements", "/ID [" + id1 + id2 + id2 + "]", false, nullptr, "", ""},
        {"a 15-byte identifier", "/ID [<00112233445566778899aabbccddee>" + id2 + "]", false, nullptr, "", ""},
        {"a permanent identifier that is no string", "/ID [1 " + id2 + "]", false, "Invalid permanent ID", "", ""},
        {"an update identifier that is no string", "/ID [" + id1 + " /x]", false, "Invalid update ID",
         "00112233445566778899aabbccddeeff", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = openWith({"[" + id1 + id2 + "]"}, c.id);
        ASSERT_TRUE(doc->isOk());
        ErrorLog log;
        GooString permanent("p:"), update("u:");
        EXPECT_EQ(doc->getID(&permanent, &update), c.result);
        EXPECT_EQ(permanent.toStr(), std::string("p:") + c.permanent) << "appended to what the string held";
        EXPECT_EQ(update.toStr(), std::string("u:") + c.update);
        if (c.message) {
            EXPECT_EQ(log.all(), std::vector<std::string>{c.message});
        } else {
            EXPECT_TRUE(log.all().empty()) << testing::PrintToString(log.all());
        }
    }

    // Either identifier may be left out of the question.
    auto doc = openWith({}, "/ID [1 " + id2 + "]");
    GooString update;
    EXPECT_TRUE(doc->getID(nullptr, &update));
    EXPECT_EQ(update.toStr(), "ffeeddccbbaa99887766554433221100");
    EXPECT_TRUE(doc->getID(nullptr, nullptr));
}

//------------------------------------------------------------------------
// Pages
//------------------------------------------------------------------------

TEST(DocumentPages, ThroughThePageTree)
{
    auto doc = openWith({}, "");
    ASSERT_TRUE(doc->isOk());
    EXPECT_EQ(doc->getNumPages(), 3);
    ErrorLog log; // the check reads the tables of a file that has none, and says so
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

//------------------------------------------------------------------------
// Display entry points
//------------------------------------------------------------------------

bool abortNever(void *)
{
    return false;
}

bool drawEveryAnnot(Annot *, void *)
{
    return true;
}

// Records what each display hands to the page and refuses it there, so that no interpreter is needed.
class SliceRecorder : public PageDisplayServices
{
public:
    struct Call
    {
        OutputDev *out;
        int page;
        double hDPI, vDPI;
        int rotate;
        bool useMediaBox, crop;
        int sliceX, sliceY, sliceW, sliceH;
        bool printing;
        PageAbortCheck abortCheck;
        void *abortCheckData;
        PageAnnotDisplayDecide annotDisplayDecide;
        void *annotDisplayDecideData;
    };

    SliceRecorder() : interpreter(Page::setDisplayServices(this)) {}
    ~SliceRecorder() override { Page::setDisplayServices(interpreter); }

    bool checkPageSlice(OutputDev *out, Page *page, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop,
                        int sliceX, int sliceY, int sliceW, int sliceH, bool printing, PageAbortCheck abortCheck,
                        void *abortCheckData, PageAnnotDisplayDecide annotDisplayDecide,
                        void *annotDisplayDecideData) override
    {
        calls.push_back({out, page->getNum(), hDPI, vDPI, rotate, useMediaBox, crop, sliceX, sliceY, sliceW, sliceH,
                         printing, abortCheck, abortCheckData, annotDisplayDecide, annotDisplayDecideData});
        return false;
    }
    bool usesTopDownYAxis(OutputDev *) override { return true; }
    bool wantsCropBoxClip(OutputDev *) override { return false; }
    void flushUpdates(OutputDev *) override {}
    void processLink(OutputDev *, AnnotLink *) override {}
    Gfx *createGfx(PDFDoc *, OutputDev *, int, Dict *, double, double, const PDFRectangle *, const PDFRectangle *, int,
                   PageAbortCheck, void *, XRef *) override
    {
        return nullptr;
    }
    void destroyGfx(Gfx *) override {}
    void displayContents(Gfx *, Object *) override {}

    std::vector<int> pages() const
    {
        std::vector<int> result;
        for (const Call &c : calls) {
            result.push_back(c.page);
        }
        return result;
    }

    // The library's own services, back in place when the test ends.
    PageDisplayServices *interpreter;
    std::vector<Call> calls;
};

TEST(DocumentDisplay, EntryPointsHandEverythingToThePage)
{
    auto doc = openWith({}, "");
    ASSERT_TRUE(doc->isOk());
    SliceRecorder recorder;
    int deviceMarker = 0, abortData = 0, annotData = 0;
    OutputDev *out = reinterpret_cast<OutputDev *>(&deviceMarker);

    doc->displayPage(out, 2, 72, 96, 90, true, false, true, abortNever, &abortData, drawEveryAnnot, &annotData);
    ASSERT_EQ(recorder.calls.size(), 1u);
    const SliceRecorder::Call &c = recorder.calls[0];
    EXPECT_EQ(c.out, out);
    EXPECT_EQ(c.page, 2);
    EXPECT_EQ(c.hDPI, 72);
    EXPECT_EQ(c.vDPI, 96);
    EXPECT_EQ(c.rotate, 90);
    EXPECT_TRUE(c.useMediaBox);
    EXPECT_FALSE(c.crop);
    EXPECT_TRUE(c.printing);
    EXPECT_EQ(c.sliceX, -1) << "a whole page";
    EXPECT_EQ(c.sliceW, -1);
    EXPECT_EQ(c.abortCheck, &abortNever);
    EXPECT_EQ(c.abortCheckData, &abortData);
    EXPECT_EQ(c.annotDisplayDecide, &drawEveryAnnot);
    EXPECT_EQ(c.annotDisplayDecideData, &annotData);

    recorder.calls.clear();
    doc->displayPageSlice(out, 3, 150, 150, 0, false, true, false, 10, 20, 30, 40, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].page, 3);
    EXPECT_EQ(recorder.calls[0].sliceX, 10);
    EXPECT_EQ(recorder.calls[0].sliceY, 20);
    EXPECT_EQ(recorder.calls[0].sliceW, 30);
    EXPECT_EQ(recorder.calls[0].sliceH, 40);
    EXPECT_TRUE(recorder.calls[0].crop);
    EXPECT_FALSE(recorder.calls[0].printing);

    recorder.calls.clear();
    doc->displayPages(out, 1, 3, 72, 72, 0, false, true, false);
    doc->displayPages(out, 3, 2, 72, 72, 0, false, true, false);
    EXPECT_EQ(recorder.pages(), (std::vector<int>{1, 2, 3}));

    // Pages that do not exist draw nothing and say nothing.
    recorder.calls.clear();
    ErrorLog log;
    doc->displayPage(out, 0, 72, 72, 0, false, true, false);
    doc->displayPage(out, 4, 72, 72, 0, false, true, false);
    doc->displayPageSlice(out, 4, 72, 72, 0, false, true, false, 0, 0, 10, 10);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_TRUE(log.all().empty());
}

TEST(DocumentDisplay, LinearizedPagesAreDrawnFromTheHintTables)
{
    LinearizedSpec spec;
    spec.emptyPageTree = true;
    auto doc = openPdf(buildLinearized(spec).bytes);
    ASSERT_TRUE(doc->isOk());
    SliceRecorder recorder;
    int deviceMarker = 0;
    doc->displayPages(reinterpret_cast<OutputDev *>(&deviceMarker), 1, 4, 72, 72, 0, false, true, false);
    EXPECT_EQ(recorder.pages(), (std::vector<int>{1, 2, 3, 4}));
}

TEST(DocumentDisplay, PageBannerWhenCommandsArePrinted)
{
    auto doc = openWith({}, "");
    ASSERT_TRUE(doc->isOk());
    SliceRecorder recorder;
    int deviceMarker = 0;
    OutputDev *out = reinterpret_cast<OutputDev *>(&deviceMarker);
    GlobalParamsIniter initer(nullptr);
    globalParams->setPrintCommands(true);
    testing::internal::CaptureStdout();
    doc->displayPage(out, 2, 72, 72, 0, false, true, false);
    doc->displayPage(out, 7, 72, 72, 0, false, true, false);
    doc->displayPageSlice(out, 1, 72, 72, 0, false, true, false, 0, 0, 10, 10);
    const std::string printed = testing::internal::GetCapturedStdout();
    globalParams->setPrintCommands(false);
    EXPECT_EQ(printed, "***** page 2 *****\n***** page 7 *****\n");
    EXPECT_EQ(recorder.pages(), (std::vector<int>{2, 1}));
}

} // namespace
