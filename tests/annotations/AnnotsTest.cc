/*
 * Exercises how annotation dictionaries become objects, how a page's list of them is built, and
 * how edits keep that list, the page's array and the objects in the file in step. A test writes a
 * small document as PDF source text, opens it, and then checks both the C++ objects and the
 * printed dictionary entries. Object numbers in that text follow from position, so adding a page
 * or a body shifts the references after it. ErrorCapture collects reported messages, so a test can
 * tell a silent omission from a reported one. FakeForm replaces the process-wide form services
 * while it is in scope, which makes the order of construction matter there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "annotations/Annot.h"
#include "annotations/Annot3D.h"
#include "annotations/AnnotCaret.h"
#include "annotations/AnnotFileAttachment.h"
#include "annotations/AnnotFormServices.h"
#include "annotations/AnnotFreeText.h"
#include "annotations/AnnotGeometry.h"
#include "annotations/AnnotLine.h"
#include "annotations/AnnotInk.h"
#include "annotations/AnnotLink.h"
#include "annotations/AnnotMarkup.h"
#include "annotations/AnnotMovie.h"
#include "annotations/AnnotRichMedia.h"
#include "annotations/AnnotScreen.h"
#include "annotations/AnnotSound.h"
#include "annotations/AnnotStamp.h"
#include "annotations/AnnotText.h"
#include "annotations/AnnotTextMarkup.h"
#include "annotations/AnnotWidget.h"
#include "annotations/Annots.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"

namespace {

using testsupport::ErrorCapture;
using testsupport::printObject;

// Pages 3, 4, ... with the entries given, then further objects.
std::unique_ptr<PDFDoc> openPages(const std::vector<std::string> &pageEntries,
                                  const std::vector<std::string> &extra = {})
{
    // The page count decides where the extra objects start: with one page (object 3) the first
    // extra is object 4, with two pages (3 and 4) it is object 5. References inside the test
    // strings depend on this.
    std::vector<std::string> pages;
    for (const std::string &entries : pageEntries) {
        pages.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + entries + " >>");
    }
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(testsupport::buildPagesPdf(pages, "", extra));
    // ASSERT macros can only be used in functions returning void, so a failed open is recorded
    // here and the document is still handed back.
    EXPECT_TRUE(doc->isOk());
    return doc;
}

// Prints the page's annotation array as text, with its references left unresolved, e.g. "[5 0 R 8
// 0 R]", or "null" when the page has none. Pages count from 1.
std::string annotsOf(PDFDoc *doc, int page)
{
    return printObject(doc->getPage(page)->getAnnotsObject(nullptr));
}

// Object numbers in list order. An annotation written directly into the array has no object of its
// own and shows up as -1.
std::vector<int> refNumbers(const Annots &annots)
{
    std::vector<int> nums;
    for (const std::shared_ptr<Annot> &annot : annots.getAnnots()) {
        nums.push_back(annot->getRef().num);
    }
    return nums;
}

TEST(AnnotsFactory, MakesTheClassOfTheSubtype)
{
    // One dictionary for the factory and the outcome expected. When made is false the factory must
    // return null and subtype is not looked at.
    struct Case
    {
        std::string dict;
        bool made;
        Annot::AnnotSubtype subtype;
    };
    std::vector<Case> cases;
    // These stay plain annotations that draw their stored appearance.
    for (const char *name : {"PrinterMark", "TrapNet", "Watermark", "Foo"}) {
        // An unrecognised subtype name is still an annotation: made is true and the type is
        // typeUnknown, unlike a missing subtype, for which nothing is made.
        cases.push_back({std::string("<< /Subtype /") + name + " /Rect [0 0 1 1] >>", true, Annot::typeUnknown});
    }
    const std::pair<const char *, Annot::AnnotSubtype> shapes[] = {
        {"Square", Annot::typeSquare},       {"Circle", Annot::typeCircle},
        {"Polygon", Annot::typePolygon},     {"PolyLine", Annot::typePolyLine},
        {"Highlight", Annot::typeHighlight}, {"Underline", Annot::typeUnderline},
        {"Squiggly", Annot::typeSquiggly},   {"StrikeOut", Annot::typeStrikeOut},
        {"Caret", Annot::typeCaret},         {"Ink", Annot::typeInk},
        {"FreeText", Annot::typeFreeText},   {"Line", Annot::typeLine},
        {"Text", Annot::typeText},           {"Link", Annot::typeLink},
        {"Stamp", Annot::typeStamp},         {"FileAttachment", Annot::typeFileAttachment},
        {"Sound", Annot::typeSound},         {"Movie", Annot::typeMovie},
        {"Screen", Annot::typeScreen},       {"3D", Annot::type3D},
        {"RichMedia", Annot::typeRichMedia},
    };
    for (const auto &[name, subtype] : shapes) {
        // One template serves each of these subtypes. The empty arrays are entries that only some
        // of them define: /QuadPoints for text markup, /Vertices for polygons and /InkList for
        // ink.
        cases.push_back(
            {std::string("<< /Subtype /") + name + " /Rect [0 0 1 1] /QuadPoints [] /Vertices [] " + "/InkList [] >>",
             true, subtype});
    }
    cases.push_back({"<< /Subtype /Widget /Rect [0 0 1 1] >>", true, Annot::typeWidget});
    cases.push_back({"<< /Subtype /Popup /Rect [0 0 1 1] >>", true, Annot::typePopup});
    cases.push_back({"<< /Subtype /Popup /Rect [0 0 1 1] /Parent null >>", true, Annot::typePopup});
    // A parent that resolves to null is no parent.
    cases.push_back({"<< /Subtype /Popup /Rect [0 0 1 1] /Parent 4 0 R >>", true, Annot::typePopup});
    // Object 3 is the page, so this parent resolves to something that is not null. That is enough
    // for the factory to make nothing; the parent need not be an annotation.
    cases.push_back({"<< /Subtype /Popup /Rect [0 0 1 1] /Parent 3 0 R >>", false, Annot::typeUnknown});
    cases.push_back({"<< /Rect [0 0 1 1] >>", false, Annot::typeUnknown});
    // The subtype is a string here instead of a name, and it counts as missing even though its
    // text matches a known subtype.
    cases.push_back({"<< /Subtype (Text) /Rect [0 0 1 1] >>", false, Annot::typeUnknown});
    // The factory makes invalid annotations too; the list leaves them out.
    cases.push_back({"<< /Subtype /Square /Rect [0 0] >>", true, Annot::typeSquare});

    // Object 4 is null, each case object 5 + its index.
    std::vector<std::string> bodies{"null"};
    for (const Case &c : cases) {
        bodies.push_back(c.dict);
    }
    std::unique_ptr<PDFDoc> doc = openPages({""}, bodies);
    // A null object in place of the array gives an empty list, so this Annots serves only as a
    // factory and nothing is made before the loop runs.
    Object none(objNull);
    Annots annots(doc.get(), 1, &none);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.dict);
        // Object 4 is the null body, so case 0 is object 5 and case 4, the first of the shapes, is
        // object 9.
        const Ref ref{static_cast<int>(i) + 5, 0};
        const std::shared_ptr<Annot> annot = annots.createAnnot(Object(ref).fetch(doc->getXRef()), Object(ref));
        ASSERT_EQ(annot != nullptr, c.made);
        if (annot) {
            EXPECT_EQ(annot->getType(), c.subtype);
            // Compares two booleans, so it fails both when a popup has the wrong class and when
            // something else turns out to be a popup.
            EXPECT_EQ(c.subtype == Annot::typePopup, dynamic_cast<AnnotPopup *>(annot.get()) != nullptr);
            // typeid applied to a reference to a polymorphic class yields the dynamic type.
            // Comparing it for equality demands the exact class, where a dynamic_cast would also
            // accept a class derived from it.
            const Annot &object = *annot;
            const std::type_info &made = typeid(object);
            switch (c.subtype) {
            case Annot::typeSquare:
            case Annot::typeCircle:
                EXPECT_EQ(made, typeid(AnnotGeometry));
                break;
            case Annot::typePolygon:
            case Annot::typePolyLine:
                EXPECT_EQ(made, typeid(AnnotPolygon));
                break;
            case Annot::typeHighlight:
            case Annot::typeUnderline:
            case Annot::typeSquiggly:
            case Annot::typeStrikeOut:
                EXPECT_EQ(made, typeid(AnnotTextMarkup));
                break;
            case Annot::typeCaret:
                EXPECT_EQ(made, typeid(AnnotCaret));
                break;
            case Annot::typeInk:
                EXPECT_EQ(made, typeid(AnnotInk));
                break;
            case Annot::typeFreeText:
                EXPECT_EQ(made, typeid(AnnotFreeText));
                break;
            case Annot::typeLine:
                EXPECT_EQ(made, typeid(AnnotLine));
                break;
            case Annot::typeText:
                EXPECT_EQ(made, typeid(AnnotText));
                break;
            case Annot::typeLink:
                EXPECT_EQ(made, typeid(AnnotLink));
                break;
            case Annot::typeStamp:
                EXPECT_EQ(made, typeid(AnnotStamp));
                break;
            case Annot::typeFileAttachment:
                EXPECT_EQ(made, typeid(AnnotFileAttachment));
                break;
            case Annot::typeSound:
                EXPECT_EQ(made, typeid(AnnotSound));
                break;
            case Annot::typeMovie:
                EXPECT_EQ(made, typeid(AnnotMovie));
                break;
            case Annot::typeScreen:
                EXPECT_EQ(made, typeid(AnnotScreen));
                break;
            case Annot::type3D:
                EXPECT_EQ(made, typeid(Annot3D));
                break;
            case Annot::typeRichMedia:
                EXPECT_EQ(made, typeid(AnnotRichMedia));
                break;
            // Reached by typeUnknown, typePopup and typeWidget. The last two are checked by the
            // dynamic_cast comparisons around this switch, which also accept derived classes.
            default:
                break;
            }
            EXPECT_EQ(c.subtype == Annot::typeWidget, dynamic_cast<AnnotWidget *>(annot.get()) != nullptr);
            EXPECT_EQ(annot->getRef(), ref);
        }
    }
}

// The array mixes good and bad entries: 4 is valid, 5 has a short rectangle, 6 is a popup with a
// parent, 7 a popup without one, 8 a number, 12 a bare number, then a circle written in place, and
// 9 lacks a subtype. What remains is 4, 7 and the circle, in that order.
TEST(Annots, ListsTheValidAnnotationsInOrder)
{
    ErrorCapture errors;
    // Objects: 4 .. 9 the entries of the page's array; 10 a popup's parent.
    std::unique_ptr<PDFDoc> doc =
        openPages({"/Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 12 << /Subtype /Circle /Rect [1 1 2 2] >> 9 0 R]"},
                  {"<< /Subtype /Square /Rect [0 0 10 10] >>", "<< /Subtype /Square /Rect [0 0] >>",
                   "<< /Subtype /Popup /Rect [0 0 10 10] /Parent 10 0 R >>", "<< /Subtype /Popup /Rect [0 0 10 10] >>",
                   "7", "<< /Rect [0 0 10 10] >>", "<< /Subtype /Text /Rect [0 0 10 10] /Popup 6 0 R >>"});
    // Drops whatever opening the document reported. The list is built by the first getAnnots call
    // below, so the messages compared later come from that step alone.
    errors.clear();
    Annots *annots = doc->getPage(1)->getAnnots();
    ASSERT_NE(annots, nullptr);
    // The bad rectangle is reported and left out; the popup with a parent, the number and the dictionary without
    // a subtype are left out silently.
    ASSERT_EQ(annots->getNumAnnots(), 3);
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Bad bounding box for annotation"});
    EXPECT_EQ(annots->getAnnot(0)->getRef(), (Ref{4, 0}));
    EXPECT_EQ(annots->getAnnot(1)->getType(), Annot::typePopup);
    EXPECT_FALSE(annots->getAnnot(2)->getHasRef()) << "written straight into the array";
    EXPECT_EQ(annots->getAnnot(2)->getRect(), PDFRectangle(1, 1, 2, 2));
    for (const std::shared_ptr<Annot> &annot : annots->getAnnots()) {
        EXPECT_EQ(annot->getPageNum(), 1);
        // Building the list sets the page number in the object only. Reading a document must not
        // alter its dictionaries; /P is written when an annotation is added to a page.
        EXPECT_TRUE(annot->getAnnotObj().dictLookupUnfetched("P").isNullObject()) << "/P is not written";
    }
    EXPECT_EQ(doc->getPage(1)->getAnnots(), annots) << "built once";

    // The whole reference has to match, generation included: {7, 0} is found and {7, 1} is not.
    // Object 5 is in the array but was left out of the list, so it is not found either.
    EXPECT_EQ(annots->findAnnot({7, 0}), annots->getAnnots()[1]);
    EXPECT_EQ(annots->findAnnot({7, 1}), nullptr);
    EXPECT_EQ(annots->findAnnot({5, 0}), nullptr);

    // Only that very object is removed.
    const std::shared_ptr<Annot> lookalike =
        annots->createAnnot(Object(Ref{4, 0}).fetch(doc->getXRef()), Object(Ref{4, 0}));
    // The lookalike has the reference 4 0 of the first entry but is a separate object. Removal
    // goes by object identity, so it returns false and the list keeps its three entries.
    EXPECT_FALSE(annots->removeAnnot(lookalike));
    EXPECT_EQ(annots->getNumAnnots(), 3);
    EXPECT_TRUE(annots->removeAnnot(annots->getAnnots()[0]));
    EXPECT_EQ(refNumbers(*annots), (std::vector<int>{7, -1}));

    // Appending takes only valid annotations.
    annots->appendAnnot(nullptr);
    // Null and the annotation with the short rectangle are both dropped without a trace in the
    // list; the lookalike is valid and goes to the end, although an annotation with its reference
    // was removed before.
    annots->appendAnnot(annots->createAnnot(Object(Ref{5, 0}).fetch(doc->getXRef()), Object(Ref{5, 0})));
    annots->appendAnnot(lookalike);
    EXPECT_EQ(refNumbers(*annots), (std::vector<int>{7, -1, 4}));
}

TEST(Annots, NoArrayGivesAnEmptyList)
{
    // Covers a missing entry, a number, a reference to a single annotation instead of an array,
    // and an explicit null. Object 4 would be valid inside an array, yet it is not taken as a list
    // of one. Callers get an empty list in these cases, not a null pointer.
    for (const char *entries : {"", "/Annots 5", "/Annots 4 0 R", "/Annots null"}) {
        std::unique_ptr<PDFDoc> doc = openPages({entries}, {"<< /Subtype /Square /Rect [0 0 1 1] >>"});
        ASSERT_NE(doc->getPage(1)->getAnnots(), nullptr) << entries;
        EXPECT_EQ(doc->getPage(1)->getAnnots()->getNumAnnots(), 0) << entries;
    }
}

// The form's widget annotations, as the form code will give them: one shared object per reference.
class FakeForm : public AnnotFormServices
{
public:
    // Registers itself and keeps the services that were installed before, which the destructor
    // puts back. Instances therefore have to be destroyed in reverse order of construction, as
    // scopes do.
    FakeForm() : previous(setAnnotFormServices(this)) {}
    ~FakeForm() override { setAnnotFormServices(previous); }

    // The pointer does not refer to a real Form. It only says that a form exists, and the
    // overrides below ignore it, so it must not be dereferenced.
    Form *getForm(PDFDoc *) override { return hasForm ? reinterpret_cast<Form *>(this) : nullptr; }
    std::shared_ptr<Annot> findWidgetAnnot(Form *, Ref ref) override
    {
        // Counts lookups that find nothing too, so a test can tell whether the list asked at all.
        ++lookups;
        return ref == widgetRef ? widget : nullptr;
    }
    bool getNeedAppearances(Form *) override { return false; }
    int getFieldType(FormField *) override { return 4; }

    AnnotFormServices *previous;
    bool hasForm = true;
    Ref widgetRef = Ref::INVALID();
    std::shared_ptr<Annot> widget;
    int lookups = 0;
};

TEST(Annots, ThePageSharesTheFormsWidgets)
{
    std::unique_ptr<PDFDoc> doc =
        openPages({"/Annots [4 0 R 4 0 R 5 0 R]"},
                  {"<< /Subtype /Widget /Rect [0 0 10 10] >>", "<< /Subtype /Widget /Rect [0 0 10 10] >>"});
    {
        // This scope ends the fake form's registration before the last list of the test is built.
        FakeForm form;
        form.widgetRef = {4, 0};
        // A plain Annot is enough as the shared widget, because the test compares pointers and not
        // classes.
        form.widget = std::make_shared<Annot>(doc.get(), Object(Ref{4, 0}).fetch(doc->getXRef()), Object(Ref{4, 0}));
        Object annotsObj = doc->getPage(1)->getAnnotsObject(nullptr);
        Annots annots(doc.get(), 1, &annotsObj);
        ASSERT_EQ(annots.getNumAnnots(), 3);
        EXPECT_EQ(annots.getAnnots()[0], form.widget);
        EXPECT_EQ(annots.getAnnots()[1], form.widget) << "the same object twice";
        EXPECT_NE(annots.getAnnots()[2], form.widget);
        // One lookup for each of the three entries. The one for 5 0 R finds nothing, and the
        // factory then makes an annotation for it.
        EXPECT_EQ(form.lookups, 3);

        form.hasForm = false;
        Annots withoutForm(doc.get(), 1, &annotsObj);
        EXPECT_NE(withoutForm.getAnnots()[0], form.widget);
        EXPECT_EQ(form.lookups, 3) << "no form, no lookup";
    }
    Object annotsObj = doc->getPage(1)->getAnnotsObject(nullptr);
    // With the fake form gone, each entry gets an object made for it, so even 4 0 R listed twice
    // gives two distinct objects.
    Annots alone(doc.get(), 1, &annotsObj);
    ASSERT_EQ(alone.getNumAnnots(), 3);
    EXPECT_NE(alone.getAnnots()[0], alone.getAnnots()[1]);
}

// The list limits how often one shared annotation may be owned, since a malformed array could
// repeat the same widget without end. Reaching the limit ends the whole array, so the valid square
// at its end is not listed.
TEST(Annots, OneAnnotationListedOverAndOverStopsThePage)
{
    std::unique_ptr<PDFDoc> doc =
        openPages({"/Annots [4 0 R 4 0 R 4 0 R 5 0 R]"},
                  {"<< /Subtype /Widget /Rect [0 0 10 10] >>", "<< /Subtype /Square /Rect [0 0 10 10] >>"});
    FakeForm form;
    form.widgetRef = {4, 0};
    form.widget = std::make_shared<Annot>(doc.get(), Object(Ref{4, 0}).fetch(doc->getXRef()), Object(Ref{4, 0}));
    // Other holders of the widget stand for the lists of other pages that repeat it. With the list's own share
    // and the one just made, 100000 owners are still fine; one more stops the page.
    std::vector<std::shared_ptr<Annot>> holders(99998, form.widget);
    // Owners so far: form.widget and 99998 holders, 99999 in all. The first entry's lookup makes
    // 100000, which passes, and the list keeps that share. The second lookup makes 100001, so
    // processing stops with one annotation listed.
    Object annotsObj = doc->getPage(1)->getAnnotsObject(nullptr);
    ErrorCapture errors;
    Annots annots(doc.get(), 1, &annotsObj);
    EXPECT_EQ(annots.getNumAnnots(), 1);
    EXPECT_EQ(errors.messages(),
              std::vector<std::string>{
                  "Annotations likely malformed. Too many references. Stopping processing annots on page 1"});
}

TEST(PageAnnots, AddingAndRemovingKeepTheArrayAndTheListTogether)
{
    // Objects: 5 an annotation with its own appearance stream 6.
    std::unique_ptr<PDFDoc> doc =
        openPages({"/Annots [5 0 R]", ""}, {"<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 6 0 R >> >>",
                                            testsupport::PdfBuilder::stream("/Subtype /Form /BBox [0 0 1 1]", "")});
    Page *page = doc->getPage(1);
    // Fetched before anything is added, so the later checks through this pointer show that
    // addAnnot and removeAnnot update the existing list instead of replacing it.
    Annots *annots = page->getAnnots();
    ASSERT_EQ(annots->getNumAnnots(), 1);

    auto added = std::make_shared<Annot>(doc.get(), PDFRectangle(10, 10, 20, 20));
    ASSERT_TRUE(page->addAnnot(added));
    // A new annotation gets its object number from the document, so the expected text is put
    // together from the reference it received.
    const std::string addedRef = std::to_string(added->getRef().num) + " 0 R";
    EXPECT_EQ(annotsOf(doc.get(), 1), "[5 0 R " + addedRef + "]");
    EXPECT_EQ(annots->getNumAnnots(), 2);
    EXPECT_EQ(added->getPageNum(), 1);
    // Object 3 is the first page. Adding writes the back reference that merely listing an
    // annotation does not.
    EXPECT_EQ(printObject(added->getAnnotObj().dictLookupUnfetched("P")), "3 0 R");

    // A page without an array gets one of its own.
    auto second = std::make_shared<Annot>(doc.get(), PDFRectangle(0, 0, 5, 5));
    ASSERT_TRUE(doc->getPage(2)->addAnnot(second));
    EXPECT_EQ(annotsOf(doc.get(), 2), "[" + std::to_string(second->getRef().num) + " 0 R]");
    EXPECT_EQ(doc->getPage(2)->getAnnots()->getNumAnnots(), 1);

    // Removing takes it out of both, deletes its appearance stream and frees its object.
    const std::shared_ptr<Annot> first = annots->getAnnots()[0];
    ErrorCapture errors;
    page->removeAnnot(first);
    EXPECT_EQ(annotsOf(doc.get(), 1), "[" + addedRef + "]");
    EXPECT_EQ(refNumbers(*annots), std::vector<int>{added->getRef().num});
    // Page number 0 means the annotation is on no page. The shared pointer taken above keeps the
    // object alive after the list has let go of it, so it can still be asked.
    EXPECT_EQ(first->getPageNum(), 0);
    EXPECT_EQ(doc->getXRef()->getEntry(5)->type, xrefEntryFree);
    // Object 6 is the /N stream of the removed annotation. It is freed along with object 5, so an
    // appearance shared with another annotation would need care here.
    EXPECT_EQ(doc->getXRef()->getEntry(6)->type, xrefEntryFree);
    EXPECT_TRUE(errors.messages().empty()) << testing::PrintToString(errors.messages());

    // An annotation of another page is refused.
    page->removeAnnot(second);
    // The refusal is only reported, as removeAnnot is not checked for a result, and neither page's
    // list changes.
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Annotation doesn't belong to this page"});
    EXPECT_EQ(doc->getPage(2)->getAnnots()->getNumAnnots(), 1);
    EXPECT_EQ(annots->getNumAnnots(), 1);
}

TEST(AnnotMarkup, ReadsTheCommentEntries)
{
    // The entries are spliced into a Text annotation, object 4. Object 5 is a popup whose parent
    // is that annotation, and object 6 is a plain number.
    struct Case
    {
        std::string entries;
        double opacity;
        AnnotMarkup::AnnotMarkupReplyType reply;
        bool popup;
    };
    // Missing or mistyped values fall back to defaults: opacity 1, reply type R and no popup. For
    // example, /CA /Foo is a name and not a number, so the opacity stays 1 while /RT /Group beside
    // it is still read.
    const Case cases[] = {
        {"", 1, AnnotMarkup::replyTypeR, false},
        {"/CA 0.5 /RT /R", 0.5, AnnotMarkup::replyTypeR, false},
        {"/CA /Foo /RT /Group", 1, AnnotMarkup::replyTypeGroup, false},
        {"/Popup 5 0 R", 1, AnnotMarkup::replyTypeR, true},
        // A popup written into the annotation cannot be found on the page or point back: none.
        {"/Popup << /Subtype /Popup /Rect [0 0 1 1] >>", 1, AnnotMarkup::replyTypeR, false},
        {"/Popup 6 0 R", 1, AnnotMarkup::replyTypeR, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        std::unique_ptr<PDFDoc> doc =
            openPages({""}, {"<< /Subtype /Text /Rect [0 0 1 1] " + c.entries + " >>",
                             "<< /Subtype /Popup /Rect [0 0 1 1] /Parent 4 0 R /Open true >>", "7"});
        const AnnotMarkup markup(doc.get(), Object(Ref{4, 0}).fetch(doc->getXRef()), Object(Ref{4, 0}));
        EXPECT_EQ(markup.getOpacity(), c.opacity);
        EXPECT_EQ(markup.getReplyTo(), c.reply);
        // Asserted, so that the popup is not dereferenced below when it is unexpectedly missing.
        ASSERT_EQ(markup.getPopup() != nullptr, c.popup);
        if (c.popup) {
            EXPECT_EQ(markup.getPopup()->getRef(), (Ref{5, 0}));
            EXPECT_EQ(markup.getPopup()->getParentRef(), (Ref{4, 0}));
            EXPECT_TRUE(markup.getPopup()->getOpen());
        }
    }

    // Object 4 has each entry in its proper form, object 5 has the same kinds of entry with wrong
    // types or an unknown subtype.
    std::unique_ptr<PDFDoc> doc =
        openPages({""}, {"<< /Subtype /Text /Rect [0 0 1 1] /T (me) /Subj (s) /CreationDate (D:2021) /IRT 9 0 R "
                         "/ExData << /Subtype /Markup3D >> >>",
                         "<< /Subtype /Text /Rect [0 0 1 1] /T 1 /IRT << >> /ExData << /Subtype /Foo >> >>"});
    const AnnotMarkup full(doc.get(), Object(Ref{4, 0}).fetch(doc->getXRef()), Object(Ref{4, 0}));
    EXPECT_EQ(full.getLabel()->toStr(), "me");
    EXPECT_EQ(full.getSubject()->toStr(), "s");
    EXPECT_EQ(full.getDate()->toStr(), "D:2021");
    EXPECT_TRUE(full.isInReplyTo());
    // No object 9 is defined in this document, so the reply target is kept as the bare reference
    // and need not resolve.
    EXPECT_EQ(full.getInReplyToRef(), (Ref{9, 0}));
    EXPECT_EQ(full.getExData(), AnnotMarkup::annotExternalDataMarkup3D);
    const AnnotMarkup wrong(doc.get(), Object(Ref{5, 0}).fetch(doc->getXRef()), Object(Ref{5, 0}));
    EXPECT_EQ(wrong.getLabel(), nullptr);
    // A reply has to name its target by reference; a dictionary written in place leaves the
    // annotation without one.
    EXPECT_FALSE(wrong.isInReplyTo());
    EXPECT_EQ(wrong.getExData(), AnnotMarkup::annotExternalDataMarkupUnknown);
}

TEST(AnnotMarkup, Setters)
{
    std::unique_ptr<PDFDoc> doc = openPages(
        {"/Annots [4 0 R]"}, {"<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 5 0 R >> /CreationDate (D:1) >>",
                              testsupport::PdfBuilder::stream("/Subtype /Form /BBox [0 0 1 1]", "")});
    AnnotMarkup markup(doc.get(), Object(Ref{4, 0}).fetch(doc->getXRef()), Object(Ref{4, 0}));
    // Looks the key up anew at each call and does not follow references, so it shows what the
    // latest setter wrote.
    const auto entry = [&](const char *key) { return printObject(markup.getAnnotObj().dictLookupUnfetched(key)); };

    markup.setLabel(std::make_unique<GooString>("ab"));
    EXPECT_EQ(entry("T"), "<FEFF6162>");
    // The length is given because the third byte is zero and would end a C string. The text
    // already starts with the byte order mark FE FF, so no second mark is put in front: the bytes
    // FE FF 00 71 come out as they went in.
    markup.setLabel(std::make_unique<GooString>("\xfe\xff\x00q", 4));
    EXPECT_EQ(entry("T"), "<FEFF0071>");
    // A null label is stored as an empty string, so /T stays present. A null date below takes the
    // other course and leaves no /CreationDate.
    markup.setLabel(nullptr);
    EXPECT_EQ(entry("T"), "()");
    EXPECT_EQ(markup.getLabel()->toStr(), "");

    markup.setDate(nullptr);
    EXPECT_EQ(entry("CreationDate"), "null");
    markup.setDate(std::make_unique<GooString>("D:2"));
    EXPECT_EQ(entry("CreationDate"), "(D:2)");

    // The appearance was drawn at the old opacity.
    ASSERT_NE(markup.getAppearStreams(), nullptr);
    // Besides writing /CA, this discards the stored appearance both in the object and in the
    // dictionary. Keeping either would go on showing the former opacity.
    markup.setOpacity(0.25);
    EXPECT_EQ(entry("CA"), "0.25");
    EXPECT_EQ(markup.getOpacity(), 0.25);
    EXPECT_EQ(markup.getAppearStreams(), nullptr);
    EXPECT_EQ(entry("AP"), "null");

    // Built from a rectangle instead of a dictionary, the popup writes its own /Subtype.
    auto popup = std::make_shared<AnnotPopup>(doc.get(), PDFRectangle(0, 0, 5, 5));
    EXPECT_EQ(printObject(popup->getAnnotObj().dictLookupUnfetched("Subtype")), "/Popup");
    popup->setOpen(true);
    EXPECT_EQ(printObject(popup->getAnnotObj().dictLookupUnfetched("Open")), "true");
}

TEST(AnnotMarkup, PopupsFollowTheirParentsPage)
{
    std::unique_ptr<PDFDoc> doc = openPages({""});
    Page *page = doc->getPage(1);
    // The expected text has generation 0, which fits here because the annotations are newly
    // created objects.
    const auto refText = [](const Annot &a) { return std::to_string(a.getRef().num) + " 0 R"; };

    // Not on a page: the entries are written, no page is touched.
    auto loose = std::make_shared<AnnotMarkup>(doc.get(), PDFRectangle(0, 0, 10, 10));
    auto loosePopup = std::make_shared<AnnotPopup>(doc.get(), PDFRectangle(0, 0, 5, 5));
    // Links both directions at once: /Popup in the markup annotation and /Parent in the popup.
    loose->setPopup(loosePopup);
    EXPECT_EQ(printObject(loose->getAnnotObj().dictLookupUnfetched("Popup")), refText(*loosePopup));
    EXPECT_EQ(printObject(loosePopup->getAnnotObj().dictLookupUnfetched("Parent")), refText(*loose));
    EXPECT_EQ(loosePopup->getPageNum(), 0);
    EXPECT_EQ(annotsOf(doc.get(), 1), "null");

    // Adding a markup annotation adds its popup to the array, but not to the list.
    ASSERT_TRUE(page->addAnnot(loose));
    EXPECT_EQ(annotsOf(doc.get(), 1), "[" + refText(*loose) + " " + refText(*loosePopup) + "]");
    // Matches what building a list from the array does, where a popup with a parent is skipped, so
    // the list agrees with the array even though it is shorter by one.
    EXPECT_EQ(page->getAnnots()->getNumAnnots(), 1);
    EXPECT_EQ(loosePopup->getPageNum(), 1);

    // A new popup replaces the old one on the page.
    auto next = std::make_shared<AnnotPopup>(doc.get(), PDFRectangle(0, 0, 5, 5));
    // The annotation is on a page now, so the swap reaches the array too: the old popup's
    // reference goes, the new one's is appended, and both page numbers are updated. The list stays
    // at one entry.
    loose->setPopup(next);
    EXPECT_EQ(annotsOf(doc.get(), 1), "[" + refText(*loose) + " " + refText(*next) + "]");
    EXPECT_EQ(loosePopup->getPageNum(), 0);
    EXPECT_EQ(next->getPageNum(), 1);
    EXPECT_EQ(next->getParentRef(), loose->getRef());
    EXPECT_EQ(page->getAnnots()->getNumAnnots(), 1);

    // Removing the annotation takes its popup along.
    page->removeAnnot(loose);
    // The emptied array stays on the page as "[]", unlike the "null" seen before anything was
    // added.
    EXPECT_EQ(annotsOf(doc.get(), 1), "[]");
    EXPECT_EQ(next->getPageNum(), 0);
    EXPECT_EQ(page->getAnnots()->getNumAnnots(), 0);

    // Without a popup /Popup stays.
    loose->setPopup(nullptr);
    // Passing null clears the popup held by the object only. The dictionary still names the last
    // popup, so the two differ after this call.
    EXPECT_EQ(loose->getPopup(), nullptr);
    EXPECT_EQ(printObject(loose->getAnnotObj().dictLookupUnfetched("Popup")), refText(*next));
}

} // namespace
