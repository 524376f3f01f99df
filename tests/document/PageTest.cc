/*
 * Checks how a page reads its dictionary entries, computes boxes and matrices, and drives drawing,
 * annotation and form code. Small PDF texts are assembled from object bodies, opened, and queried
 * through the catalog. The display, annotation and form tests swap the process-wide service
 * pointers of Page for recording fakes, run a page operation, and then compare the recorded call
 * order and arguments. Opaque library pointers are cast to fake structs and back, so a fake
 * pointer must only reach code that treats it as opaque. The fakes are declared before the
 * document in each test that uses them, so they are still installed when the document and its
 * pages are destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace doctest;

namespace {

// A document whose only page has the given dictionary entries; objects 4 onward are `more`.
std::unique_ptr<PDFDoc> onePage(const std::string &entries, const std::vector<std::string> &more = {})
{
    PdfSpec spec;
    // The position in the list gives the object number: catalog 1, page tree 2, page 3. The first
    // element of `more` therefore becomes object 4, which is why the entries below refer to it as
    // 4 0 R.
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R " + entries + " >>"};
    spec.bodies.insert(spec.bodies.end(), more.begin(), more.end());
    auto doc = openPdf(buildPdf(spec));
    EXPECT_TRUE(doc->isOk());
    return doc;
}

TEST(Page, EntriesAndTheirTypeChecks)
{
    // Only a wrong /Contents type costs the page its validity; the other mismatches are logged and
    // the page is still returned. The checks also differ on references: /Dur 4 0 R is rejected as
    // a ref although object 4 holds the number 3, while /Annots 4 0 R is followed first, so the
    // message names the type of the target and a null target passes silently.
    const struct
    {
        const char *entries;
        std::vector<std::string> more;
        bool valid;
        const char *message; // empty: no message
    } cases[] = {
        {"/Trans << /S /Wipe >> /Dur 2.5 /StructParents 7", {}, true, ""},
        {"/Trans /Wipe", {}, true, "Page transition object (page 1) is wrong type (name)"},
        {"/Dur (long)", {}, true, "Page duration object (page 1) is wrong type (string)"},
        {"/Dur 4 0 R", {"3"}, true, "Page duration object (page 1) is wrong type (ref)"},
        {"/StructParents /Seven", {}, true, "Page StructParents object (page 1) is wrong type (name)"},
        {"/Annots /None", {}, true, "Page annotations object (page 1) is wrong type (name)"},
        {"/Annots 4 0 R", {"17"}, true, "Page annotations object (page 1) is wrong type (integer)"},
        {"/Annots 4 0 R", {"null"}, true, ""},
        {"/Thumb 5", {}, true, "Page thumb object (page 1) is wrong type (integer)"},
        {"/AA 4 0 R", {"<< >>"}, true, "Page additional action object (page 1) is wrong type (ref)"},
        {"/Contents 12", {}, false, "Page contents object (page 1) is wrong type (integer)"},
        {"/Contents (text)", {}, false, "Page contents object (page 1) is wrong type (string)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entries);
        // The log is created before the document, so messages from opening it and from the page
        // lookup can both be seen.
        ErrorLog log;
        auto doc = onePage(c.entries, c.more);
        Page *page = doc->getCatalog()->getPage(1);
        EXPECT_EQ(page != nullptr, c.valid);
        if (*c.message) {
            EXPECT_TRUE(log.contains(c.message));
        } else {
            // The streamed front() is evaluated only when the expectation fails, that is, when the
            // list has an element, so an empty log is never dereferenced.
            EXPECT_TRUE(log.all().empty()) << log.all().front();
        }
    }

    // The same entries with acceptable types. Object 4 is the empty annotation array and object 5
    // the content stream.
    auto doc = onePage("/Trans << /S /Wipe >> /Dur 2.5 /StructParents 7 /Annots 4 0 R /Contents [5 0 R]",
                       {"[]", "<< /Length 0 >>\nstream\n\nendstream"});
    Page *page = doc->getCatalog()->getPage(1);
    ASSERT_NE(page, nullptr);
    EXPECT_DOUBLE_EQ(page->getDuration(), 2.5);
    EXPECT_EQ(page->getStructParents(), 7);
    EXPECT_TRUE(page->getTrans().isDictObject());
    EXPECT_TRUE(page->getAnnotsObject().isRefObject()) << "kept as stored";
    // The overload taking a table argument follows the reference, unlike the plain getter in the
    // line above it.
    EXPECT_TRUE(page->getAnnotsObject(nullptr).isArray());
    EXPECT_TRUE(page->getContents().isArray());
    EXPECT_TRUE(page->getThumb().isNullObject());

    // With nothing set, the duration and the structure parent key both report -1, so callers can
    // tell absence from a stored 0.
    auto defaults = onePage("");
    Page *plain = defaults->getCatalog()->getPage(1);
    EXPECT_DOUBLE_EQ(plain->getDuration(), -1);
    EXPECT_EQ(plain->getStructParents(), -1);
}

// Builds the text of an array of n zeros; n = 3 gives "[0 0 0 ]".
std::string numbers(int n)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        s += "0 ";
    }
    return s + "]";
}

// Pins the limit from both sides: 9999 elements are accepted and 10000 are refused.
TEST(Page, OversizedAnnotsMakeThePageInvalid)
{
    {
        auto doc = onePage("/Annots " + numbers(9999));
        EXPECT_NE(doc->getCatalog()->getPage(1), nullptr);
    }
    // The limit has to hold whether the array sits in the page dictionary or behind a reference.
    // The array is object 5 in both rounds; in the direct round nothing refers to it.
    for (const bool indirect : {false, true}) {
        ErrorLog log;
        PdfSpec spec;
        spec.bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                       std::string("<< /Type /Page /Parent 2 0 R /Annots ") + (indirect ? "5 0 R" : numbers(10000)) +
                           " >>",
                       "<< /Type /Page /Parent 2 0 R >>", numbers(10000)};
        auto doc = openPdf(buildPdf(spec));
        EXPECT_EQ(doc->getCatalog()->getPage(1), nullptr);
        EXPECT_EQ(doc->getCatalog()->getPage(2), nullptr) << "the pages after it cannot be reached";
        EXPECT_TRUE(log.contains("Page annotations object (page 1) is likely malformed. Too big: (10000)"));
    }
}

// At 144 dpi one point is two pixels, so the slice is 50 by 25 points, offset by 5 and 10.
// Unrotated with y running down, x spans 100 + 5 = 105 to 155 and y spans 700 - 35 = 665 to 690.
// At 90 degrees the axes trade places: x spans 100 + 10 = 110 to 135 and y spans 105 to 155. A
// rotation of 45 gives the same box as 0.
TEST(Page, MakeBoxForEveryRotation)
{
    auto doc = onePage("/MediaBox [0 0 612 792] /CropBox [100 100 500 700]");
    const Page *page = doc->getCatalog()->getPage(1);

    // The slice (10, 20, 100 x 50) pixels at 144 dpi over the crop box.
    const struct
    {
        int rotate;
        bool upsideDown;
        PDFRectangle expected;
    } cases[] = {
        {0, true, {105, 665, 155, 690}},   {0, false, {105, 110, 155, 135}},   {90, true, {110, 105, 135, 155}},
        {90, false, {465, 105, 490, 155}}, {180, true, {445, 110, 495, 135}},  {180, false, {445, 665, 495, 690}},
        {270, true, {465, 645, 490, 695}}, {270, false, {110, 645, 135, 695}}, {45, true, {105, 665, 155, 690}},
    };
    for (const auto &c : cases) {
        PDFRectangle box;
        // Set again for each case, so a call that cleared the flag would be noticed in its own
        // round.
        bool crop = true;
        page->makeBox(144, 144, c.rotate, false, c.upsideDown, 10, 20, 100, 50, &box, &crop);
        EXPECT_EQ(box, c.expected) << c.rotate << " " << c.upsideDown;
        EXPECT_TRUE(crop) << "a slice leaves the crop flag alone";
    }

    PDFRectangle box;
    bool crop = true;
    page->makeBox(72, 72, 0, true, false, 0, 0, 0, 10, &box, &crop);
    EXPECT_EQ(box, PDFRectangle(0, 0, 0, 10)) << "a slice of width 0 is still a slice, of the media box";

    // Negative slice values ask for the whole page box. The flag is still true from the calls
    // before, and choosing the media box leaves it so; the crop box call that follows clears it.
    page->makeBox(72, 72, 0, true, false, -1, -1, -1, -1, &box, &crop);
    EXPECT_EQ(box, PDFRectangle(0, 0, 612, 792));
    EXPECT_TRUE(crop);
    page->makeBox(72, 72, 0, false, false, -1, -1, -1, -1, &box, &crop);
    EXPECT_EQ(box, PDFRectangle(100, 100, 500, 700));
    EXPECT_FALSE(crop) << "the crop box is the page box itself";
}

TEST(Page, DefaultCTMAddsTheRequestedRotation)
{
    auto doc = onePage("/MediaBox [0 0 612 792] /Rotate 270");
    const Page *page = doc->getCatalog()->getPage(1);
    double ctm[6];
    // The sum 450 is reduced to 90. The expected matrix maps (x, y) to (y, 612 - x), so the 612 by
    // 792 page becomes 792 wide and 612 high.
    page->getDefaultCTM(ctm, 72, 72, 180, true, false); // 270 + 180 displays at 90
    const double at90[6] = {0, -1, 1, 0, 0, 612};
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(ctm[i] + 0.0, at90[i]) << i;
    }
    // Here the y axis runs down, so y maps to 792 - y and the top edge of the page lands on 0.
    page->getDefaultCTM(ctm, 72, 72, -270, true, true); // 270 - 270 is upright
    const double upright[6] = {1, 0, 0, -1, 0, 792};
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(ctm[i] + 0.0, upright[i]) << i;
    }
}

//------------------------------------------------------------------------
// Display through the services the interpreter and the annotation code install
//------------------------------------------------------------------------

// Stand-ins for the device, interpreter and annotations, known to the page only as opaque pointers.
struct FakeDevice
{
    // When false, the slice check fails and the display ends there.
    bool accept = true;
    bool topDown = true;
    bool wantsCropClip = false;
};
// Keeps the arguments of the latest createGfx call so that a test can inspect them after the
// display has finished.
struct FakeGfx
{
    PDFRectangle box;
    // Tells whether a clip rectangle was passed at all, which the default value of `clip` alone
    // could not show.
    bool hasClip = false;
    PDFRectangle clip;
    int rotate = 0;
    XRef *xref = nullptr;
};
// Holds what the annotation services are asked for and what they are told. A page of -1 means
// setAnnotPage has not been called; adding sets it to the page number and removing sets it to 0.
struct FakeAnnot
{
    int id;
    Ref ref{-1, -1};
    bool popupWithParent = false;
    std::shared_ptr<Annot> popup;
    int page = -1;
    bool updateP = false;
    bool referencedRemoved = false;
};

// The page holds annotations as shared Annot pointers; these share ownership of a FakeAnnot.
std::shared_ptr<Annot> makeAnnot(int id, Ref ref = {-1, -1})
{
    auto fake = std::make_shared<FakeAnnot>();
    fake->id = id;
    fake->ref = ref;
    // The aliasing constructor shares the reference count of the FakeAnnot while exposing an Annot
    // pointer. The last owner therefore deletes the object as a FakeAnnot, and the Annot type is
    // never needed in full.
    return std::shared_ptr<Annot>(fake, reinterpret_cast<Annot *>(fake.get()));
}

// Reverses the cast in makeAnnot, so it is valid only for pointers that came from there.
FakeAnnot *fake(Annot *annot)
{
    return reinterpret_cast<FakeAnnot *>(annot);
}

template <typename T> T *as(void *p)
{
    return static_cast<T *>(p);
}

// Installs itself on construction and keeps the pointers the setters return, so the previous
// services come back even when a fatal assertion leaves a test early. Every Page in the process
// sees the change, so only one set can be in force at a time.
class RecordingServices : public PageDisplayServices, public PageAnnotServices
{
public:
    // The form code reads the lists the annotation code builds, not these: it is left out while they stand in.
    RecordingServices()
        : interpreter(Page::setDisplayServices(this)), annotCode(Page::setAnnotServices(this)),
          formCode(Page::setFormServices(nullptr))
    {
    }
    ~RecordingServices() override
    {
        Page::setFormServices(formCode);
        Page::setDisplayServices(interpreter);
        Page::setAnnotServices(annotCode);
    }

    bool checkPageSlice(OutputDev *out, Page *, double, double, int, bool, bool, int, int, int, int, bool,
                        PageAbortCheck, void *, PageAnnotDisplayDecide, void *) override
    {
        // Logged before the answer is given, so a refused display still leaves "check" in the
        // list.
        calls.push_back("check");
        return as<FakeDevice>(out)->accept;
    }
    bool usesTopDownYAxis(OutputDev *out) override { return as<FakeDevice>(out)->topDown; }
    bool wantsCropBoxClip(OutputDev *out) override { return as<FakeDevice>(out)->wantsCropClip; }
    void flushUpdates(OutputDev *) override { calls.push_back("flush"); }
    void processLink(OutputDev *, AnnotLink *) override { calls.push_back("link"); }
    Gfx *createGfx(PDFDoc *, OutputDev *, int, Dict *, double, double, const PDFRectangle *box,
                   const PDFRectangle *cropBox, int rotate, PageAbortCheck, void *, XRef *xref) override
    {
        calls.push_back("gfx");
        // The rectangles are copied because the arguments are only pointers; a null crop box is
        // stored as hasClip = false with a default rectangle.
        lastGfx = FakeGfx{*box, cropBox != nullptr, cropBox ? *cropBox : PDFRectangle(), rotate, xref};
        return reinterpret_cast<Gfx *>(&lastGfx);
    }
    void destroyGfx(Gfx *) override { calls.push_back("~gfx"); }
    void displayContents(Gfx *, Object *contents) override
    {
        calls.push_back(std::string("contents ") + contents->getTypeName());
        // Samples the table of the page in the middle of a display, the one moment at which a
        // private copy is visible. Tests that don't set displayedPage skip this.
        if (displayedPage) {
            xrefDuringDisplay = displayedPage->getXRef();
        }
    }

    Annots *createAnnots(PDFDoc *, int, Object *annotsObj) override
    {
        ++annotsBuilt;
        // The content of the array object is ignored apart from its type name; the list handed
        // back is whatever the test put into `annots`.
        annotsType = annotsObj->getTypeName();
        return reinterpret_cast<Annots *>(&annots);
    }
    // Nothing to free: the pointer given out by createAnnots is the address of a member vector.
    void destroyAnnots(Annots *) override {}
    int getNumAnnots(Annots *) override { return static_cast<int>(annots.size()); }
    Annot *getAnnot(Annots *, int i) override { return annots[i].get(); }
    Ref getAnnotRef(Annot *annot) override { return fake(annot)->ref; }
    bool isPopupWithParent(Annot *annot) override { return fake(annot)->popupWithParent; }
    std::shared_ptr<Annot> getPopup(Annot *annot) override { return fake(annot)->popup; }
    void setAnnotPage(Annot *annot, int pageNum, bool updateP) override
    {
        fake(annot)->page = pageNum;
        fake(annot)->updateP = updateP;
    }
    void appendAnnot(Annots *, const std::shared_ptr<Annot> &annot) override { annots.push_back(annot); }
    bool removeAnnot(Annots *, const std::shared_ptr<Annot> &annot) override
    {
        // Compares shared pointers by address, so an annotation with equal fields but a separate
        // allocation is not found.
        auto it = std::find(annots.begin(), annots.end(), annot);
        if (it == annots.end()) {
            return false;
        }
        annots.erase(it);
        return true;
    }
    void removeReferencedObjects(Annot *annot) override { fake(annot)->referencedRemoved = true; }
    void drawAnnot(Annot *annot, Gfx *, bool printing) override
    {
        calls.push_back("annot " + std::to_string(fake(annot)->id) + (printing ? " print" : ""));
    }

    // The library's own services, back in place when the test ends.
    PageDisplayServices *interpreter;
    PageAnnotServices *annotCode;
    PageFormServices *formCode;
    std::vector<std::string> calls;
    FakeGfx lastGfx;
    std::vector<std::shared_ptr<Annot>> annots;
    int annotsBuilt = 0;
    std::string annotsType;
    Page *displayedPage = nullptr;
    XRef *xrefDuringDisplay = nullptr;
};

OutputDev *device(FakeDevice &d)
{
    return reinterpret_cast<OutputDev *>(&d);
}

// The decision callback returns false for annotation 2, which is left out of drawing but remains
// in the list, as the second display without a callback shows. The device is flushed after the
// annotations and before the interpreter object is destroyed.
TEST(PageDisplay, ContentsThenAnnotations)
{
    RecordingServices services;
    services.annots = {makeAnnot(1), makeAnnot(2), makeAnnot(3)};
    auto doc = onePage("/Contents 4 0 R /Annots []", {"<< /Length 0 >>\nstream\n\nendstream"});
    Page *page = doc->getCatalog()->getPage(1);
    FakeDevice dev;
    auto skipSecond = [](Annot *annot, void *) { return fake(annot)->id != 2; };
    page->display(device(dev), 72, 72, 0, false, true, true, nullptr, nullptr, skipSecond, nullptr);
    EXPECT_EQ(services.calls, (std::vector<std::string>{"check", "gfx", "contents stream", "annot 1 print",
                                                        "annot 3 print", "flush", "~gfx"}));
    EXPECT_EQ(services.annotsType, "array");

    // Cleared so that the second comparison covers one display only; annotsBuilt keeps counting
    // across both.
    services.calls.clear();
    page->display(device(dev), 72, 72, 0, false, true, false);
    EXPECT_EQ(services.annotsBuilt, 1) << "the list is built once";
    EXPECT_EQ(services.calls, (std::vector<std::string>{"check", "gfx", "contents stream", "annot 1", "annot 2",
                                                        "annot 3", "flush", "~gfx"}));
}

// A page with neither contents nor annotations still gets an interpreter object and one flush.
TEST(PageDisplay, WithoutContentsTheDeviceIsStillFlushed)
{
    RecordingServices services;
    auto doc = onePage("");
    FakeDevice dev;
    doc->getCatalog()->getPage(1)->display(device(dev), 72, 72, 0, false, false, false);
    EXPECT_EQ(services.calls, (std::vector<std::string>{"check", "gfx", "flush", "~gfx"}));
}

// After a refusal no interpreter object is created, and there is no flush either.
TEST(PageDisplay, RefusedByTheDevice)
{
    RecordingServices services;
    auto doc = onePage("");
    FakeDevice dev;
    dev.accept = false;
    doc->getCatalog()->getPage(1)->display(device(dev), 72, 72, 0, false, false, false);
    EXPECT_EQ(services.calls, (std::vector<std::string>{"check"}));
}

TEST(PageDisplay, BoxClipAndRotation)
{
    RecordingServices services;
    auto doc = onePage("/MediaBox [0 0 612 792] /CropBox [10 20 300 400] /Rotate 270");
    Page *page = doc->getCatalog()->getPage(1);
    FakeDevice dev;

    // The page's own 270 plus the requested 180 is 450, reduced to 90. The media box is shown with
    // cropping requested, which is the case that needs a clip.
    page->display(device(dev), 72, 72, 180, true, true, false);
    EXPECT_EQ(services.lastGfx.rotate, 90);
    EXPECT_EQ(services.lastGfx.box, PDFRectangle(0, 0, 612, 792));
    ASSERT_TRUE(services.lastGfx.hasClip) << "media box shown, clipped to the crop box";
    EXPECT_EQ(services.lastGfx.clip, PDFRectangle(10, 20, 300, 400));

    page->display(device(dev), 72, 72, 0, false, true, false);
    EXPECT_EQ(services.lastGfx.rotate, 270);
    EXPECT_EQ(services.lastGfx.box, PDFRectangle(10, 20, 300, 400));
    EXPECT_FALSE(services.lastGfx.hasClip) << "the crop box is the page box";

    dev.wantsCropClip = true;
    page->display(device(dev), 72, 72, 0, false, true, false);
    EXPECT_TRUE(services.lastGfx.hasClip) << "unless the device asks for the clip";

    dev.wantsCropClip = false;
    // 270 - 270 gives 0. With cropping switched off the media box is shown unclipped, although it
    // is larger than the crop box.
    page->display(device(dev), 72, 72, -270, true, false, false);
    EXPECT_EQ(services.lastGfx.rotate, 0);
    EXPECT_FALSE(services.lastGfx.hasClip);
}

TEST(PageDisplay, PrivateTableForTheLengthOfADisplay)
{
    RecordingServices services;
    auto doc = onePage("/Contents [4 0 R]", {"<< /Length 0 >>\nstream\n\nendstream"});
    Page *page = doc->getCatalog()->getPage(1);
    services.displayedPage = page;
    FakeDevice dev;
    // The final argument asks for a private cross-reference table. The fake reads the page's table
    // while contents are being shown, and the checks below compare it with the document's table
    // and with the one given to createGfx.
    page->display(device(dev), 72, 72, 0, false, false, false, nullptr, nullptr, nullptr, nullptr, true);
    ASSERT_NE(services.xrefDuringDisplay, nullptr);
    EXPECT_NE(services.xrefDuringDisplay, doc->getXRef());
    EXPECT_EQ(services.lastGfx.xref, services.xrefDuringDisplay);
    EXPECT_EQ(page->getXRef(), doc->getXRef()) << "back on the document's table afterwards";
    // Index 2 follows "check" and "gfx". An array of streams reaches the interpreter as one array,
    // not stream by stream.
    EXPECT_EQ(services.calls[2], "contents array");
}

TEST(PageAnnots, AddingCreatesTheAnnotsArray)
{
    RecordingServices services;
    auto doc = onePage("");
    Page *page = doc->getCatalog()->getPage(1);

    // Objects 50 and 51 have no body in the document, so the checks below read the array items
    // unfetched and compare bare references.
    auto markup = makeAnnot(1, Ref{50, 0});
    auto popup = makeAnnot(2, Ref{51, 0});
    // With this flag and the link to its parent, the popup gets its own reference in the page's
    // array but no entry of its own in the annotation list.
    fake(popup.get())->popupWithParent = true;
    fake(markup.get())->popup = popup;
    ASSERT_TRUE(page->addAnnot(markup));

    // A new indirect array holds both references; the page dictionary names it and is recorded as changed.
    const Object &annotsEntry = page->getDict()->lookupNF("Annots");
    ASSERT_TRUE(annotsEntry.isRefObject());
    Object annots = page->getAnnotsObject(nullptr);
    ASSERT_TRUE(annots.isArray());
    ASSERT_EQ(annots.arrayGetLength(), 2);
    EXPECT_EQ(annots.getArrayItemUnfetched(0).getRefValue(), (Ref{50, 0}));
    EXPECT_EQ(annots.getArrayItemUnfetched(1).getRefValue(), (Ref{51, 0}));
    EXPECT_TRUE(doc->getXRef()->getEntry(page->getRef().num)->getFlag(XRefEntry::Updated));
    EXPECT_EQ(services.annots, (std::vector<std::shared_ptr<Annot>>{markup})) << "the popup stays with its parent";
    EXPECT_EQ(fake(markup.get())->page, 1);
    EXPECT_TRUE(fake(markup.get())->updateP);
    EXPECT_EQ(fake(popup.get())->page, 1);

    ErrorLog log;
    // A separately made annotation is not in the list, so the removal is refused with a message
    // and both the array and the list keep their size.
    page->removeAnnot(makeAnnot(3, Ref{60, 0}));
    EXPECT_TRUE(log.contains("Annotation doesn't belong to this page"));
    EXPECT_EQ(page->getAnnotsObject(nullptr).arrayGetLength(), 2);
    EXPECT_EQ(services.annots.size(), 1u);

    // Only the reference of the markup annotation leaves the array; the popup's reference stays
    // behind as the single item.
    page->removeAnnot(markup);
    Object after = page->getAnnotsObject(nullptr);
    ASSERT_EQ(after.arrayGetLength(), 1);
    EXPECT_EQ(after.getArrayItemUnfetched(0).getRefValue(), (Ref{51, 0}));
    EXPECT_TRUE(services.annots.empty());
    EXPECT_TRUE(fake(markup.get())->referencedRemoved);
    EXPECT_EQ(fake(markup.get())->page, 0);
    EXPECT_FALSE(fake(markup.get())->updateP);
}

// A direct array has no object of its own to record as changed, so growing it from one item to two
// must mark the page object as updated.
TEST(PageAnnots, AddingToADirectArrayChangesThePageDictionary)
{
    RecordingServices services;
    auto doc = onePage("/Annots [4 0 R]", {"<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>"});
    Page *page = doc->getCatalog()->getPage(1);
    ASSERT_TRUE(page->addAnnot(makeAnnot(1, Ref{70, 0})));
    const Object &annots = page->getDict()->lookupNF("Annots");
    ASSERT_TRUE(annots.isArray()) << "still direct";
    EXPECT_EQ(annots.arrayGetLength(), 2);
    EXPECT_TRUE(doc->getXRef()->getEntry(page->getRef().num)->getFlag(XRefEntry::Updated));
}

TEST(PageAnnots, APageOnAFreeEntryRefusesAnnotations)
{
    RecordingServices services;
    auto doc = onePage("");
    auto dict = std::make_unique<Dict>(doc->getXRef());
    dict->add("Type", Object(objName, "Page"));
    // Taken before the move, because PageAttrs needs the dictionary after the unique_ptr has given
    // it up, and the order in which constructor arguments are evaluated is not fixed.
    Dict *raw = dict.get();
    Page loose(doc.get(), 1, Object(std::move(dict)), Ref{0, 65535}, std::make_unique<PageAttrs>(nullptr, raw));
    ErrorLog log;
    EXPECT_FALSE(loose.addAnnot(makeAnnot(1, Ref{80, 0})));
    EXPECT_TRUE(log.contains("Can not addAnnot to page with an invalid ref"));
}

// Allocated with new by loadStandaloneFields and deleted in destroyField, so the `destroyed` count
// shows when the page lets go of its fields.
struct FakeField
{
    int id;
};
struct FakeWidgets
{
    std::vector<FormField *> fields;
};

// Stands in for the form code and counts loads and releases. Like RecordingServices, it puts the
// previous pointer back when destroyed.
class RecordingForms : public PageFormServices
{
public:
    RecordingForms() : previous(Page::setFormServices(this)) {}
    ~RecordingForms() override { Page::setFormServices(previous); }
    PageFormServices *previous;
    Form *getForm(PDFDoc *) override { return nullptr; }
    std::vector<FormField *> loadStandaloneFields(Page *, Annots *, Form *) override
    {
        ++loads;
        return {reinterpret_cast<FormField *>(new FakeField{1}), reinterpret_cast<FormField *>(new FakeField{2})};
    }
    void destroyField(FormField *field) override
    {
        ++destroyed;
        delete reinterpret_cast<FakeField *>(field);
    }
    FormPageWidgets *createFormWidgets(Annots *, int, Form *, const std::vector<FormField *> &standalone) override
    {
        // Holds copies of the field pointers, not ownership. Each call allocates a new object that
        // the caller has to delete.
        return reinterpret_cast<FormPageWidgets *>(new FakeWidgets{standalone});
    }
    int loads = 0;
    int destroyed = 0;
};

TEST(PageForms, StandaloneFieldsAreLoadedOnceAndOwnedByThePage)
{
    RecordingServices annots;
    // Must come after RecordingServices, whose constructor sets the form services to null.
    // Destruction runs in reverse, so the null goes back first and then the original services.
    RecordingForms forms;
    {
        auto doc = onePage("/Annots []");
        Page *page = doc->getCatalog()->getPage(1);
        // The second round must get new widgets built from the same two fields: loads stays at 1,
        // and deleting the widgets destroys no field.
        for (int round = 0; round < 2; ++round) {
            auto *widgets = reinterpret_cast<FakeWidgets *>(page->getFormWidgets());
            ASSERT_NE(widgets, nullptr);
            ASSERT_EQ(widgets->fields.size(), 2u);
            EXPECT_EQ(reinterpret_cast<FakeField *>(widgets->fields[1])->id, 2);
            delete widgets;
        }
        EXPECT_EQ(forms.loads, 1);
        EXPECT_EQ(forms.destroyed, 0);
    }
    // The inner block has ended and taken the document with it, while `forms` is still installed
    // to receive the two destroyField calls.
    EXPECT_EQ(forms.destroyed, 2) << "the page frees its standalone fields";
}

// With both services null, display reports the page number and returns, and getAnnots gives null.
TEST(PageDisplay, WithoutAnInterpreterNothingIsDrawn)
{
    PageDisplayServices *interpreter = Page::setDisplayServices(nullptr);
    PageAnnotServices *annotCode = Page::setAnnotServices(nullptr);
    ErrorLog log;
    auto doc = onePage("");
    FakeDevice dev;
    doc->getCatalog()->getPage(1)->display(device(dev), 72, 72, 0, false, false, false);
    EXPECT_TRUE(log.contains("No content-stream interpreter is available to display page 1"));
    EXPECT_EQ(doc->getCatalog()->getPage(1)->getAnnots(), nullptr);
    // Restored by hand because no recording object does it here. The checks above are the
    // non-fatal kind, which don't return early, so a failed one still lets these lines run.
    Page::setAnnotServices(annotCode);
    Page::setDisplayServices(interpreter);
}

} // namespace
