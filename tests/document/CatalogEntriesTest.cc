/*
 * Checks what a Catalog reads from the root dictionary of a PDF, and what it writes back when an
 * outline or a form is created or changed. Most tests build a small document with openWithCatalog,
 * which takes the catalog's entries as text and further object bodies that the entries refer to as
 * objects 4, 5 and so on. Getters are often called twice, because results are kept and a second
 * call must neither report again nor build again. Form tests swap in a fake for the form code
 * through a static hook on Catalog, which has to be restored afterwards. The last test reads a
 * fixture file instead and covers page transitions as well.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/Catalog.h"
#include "document/Link.h"
#include "document/Page.h"
#include "document/PageTransition.h"
#include "document/PDFDoc.h"
#include "document/ViewerPreferences.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace doctest;

namespace {

// A value counts when it is a name with the exact spelling and case: the string (UseOC) and the
// name /useoc both fall back to UseNone. The sixth case reaches its names through objects 4 and 5,
// so references have to be resolved first.
TEST(CatalogEntries, PageModeAndLayout)
{
    using Mode = Catalog::PageMode;
    using Layout = Catalog::PageLayout;
    struct Case
    {
        const char *entries;
        Mode mode;
        Layout layout;
    };
    const Case cases[] = {
        {"/PageMode /UseOC /PageLayout /TwoPageRight", Mode::UseOC, Layout::TwoPageRight},
        {"/PageMode /UseAttachments /PageLayout /SinglePage", Mode::UseAttachments, Layout::SinglePage},
        {"/PageMode /FullScreen /PageLayout /TwoColumnLeft", Mode::FullScreen, Layout::TwoColumnLeft},
        {"/PageMode (UseOC) /PageLayout (OneColumn)", Mode::UseNone, Layout::Unspecified},
        {"/PageMode /useoc /PageLayout /Unspecified", Mode::UseNone, Layout::Unspecified},
        {"/PageMode 4 0 R /PageLayout 5 0 R", Mode::UseThumbs, Layout::TwoPageLeft},
        {"", Mode::UseNone, Layout::Unspecified},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        // Both extra objects are passed for each case, though just the case with references uses
        // them.
        auto doc = openWithCatalog(c.entries, {"/UseThumbs", "/TwoPageLeft"});
        ASSERT_TRUE(doc->isOk());
        EXPECT_EQ(doc->getCatalog()->getPageMode(), c.mode);
        EXPECT_EQ(doc->getCatalog()->getPageLayout(), c.layout);
        EXPECT_EQ(doc->getCatalog()->getPageMode(), c.mode) << "kept";
    }
}

// Each flag stands by itself: with /Marked true and /Suspects /Yes the result is still Marked,
// plus one message about Suspects. A null entry counts as absent and is not reported, while a
// MarkInfo that is no dictionary gives 0 and a message.
TEST(CatalogEntries, MarkInfo)
{
    using F = Catalog::MarkInfoFlags;
    // Combines the flags into the plain integer that getMarkInfo returns, so that a case can name
    // them instead of spelling out a number.
    const auto bits = [](std::initializer_list<F> flags) {
        unsigned int v = 0;
        for (F f : flags) {
            v |= static_cast<unsigned int>(f);
        }
        return v;
    };
    struct Case
    {
        const char *entries;
        unsigned int flags;
        const char *message; // empty for none
    };
    const Case cases[] = {
        {"/MarkInfo << /Marked true /Suspects true >>", bits({F::Marked, F::Suspects}), ""},
        {"/MarkInfo << /Marked false /UserProperties true /Suspects null >>", bits({F::UserProperties}), ""},
        {"/MarkInfo << /Marked 1 >>", 0, "Marked object is wrong type (integer)"},
        {"/MarkInfo << /Marked true /Suspects /Yes >>", bits({F::Marked}), "Suspects object is wrong type (name)"},
        {"/MarkInfo << /UserProperties (true) >>", 0, "UserProperties object is wrong type (string)"},
        {"/MarkInfo [true]", 0, "MarkInfo object is wrong type (array)"},
        {"/MarkInfo 4 0 R", bits({F::Marked}), ""},
        {"", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        auto doc = openWithCatalog(c.entries, {"<< /Marked true >>"});
        // Created after the document is opened, so that the checks concern what getMarkInfo
        // reports and not the opening.
        ErrorLog log;
        EXPECT_EQ(doc->getCatalog()->getMarkInfo(), c.flags);
        // The repeated call matters for the count below: a catalog that parsed the entry again
        // would report the wrong type twice.
        EXPECT_EQ(doc->getCatalog()->getMarkInfo(), c.flags);
        if (*c.message) {
            EXPECT_EQ(log.count(c.message), 1) << "read once";
        } else {
            EXPECT_TRUE(log.all().empty());
        }
    }
}

// A missing or unfamiliar subtype leads to a message but does not withhold the data: the packet
// comes back byte for byte in each of the three cases.
TEST(CatalogEntries, Metadata)
{
    const std::string xmp = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta/>\n<?xpacket end='w'?>";
    struct Case
    {
        std::string subtype;
        const char *message;
    };
    const Case cases[] = {
        {"/Subtype /XML", ""},
        {"", "Unknown Metadata type: '?\?\?'"},
        {"/Subtype /Text", "Unknown Metadata type: 'Text'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.subtype);
        // The stream's length is computed from the packet, so the newline before endstream is not
        // part of the data that is compared.
        auto doc =
            openWithCatalog("/Metadata 4 0 R", {"<< /Type /Metadata " + c.subtype + " /Length " +
                                                std::to_string(xmp.size()) + " >>\nstream\n" + xmp + "\nendstream"});
        ErrorLog log;
        std::optional<GooString> bytes = doc->getCatalog()->readMetadata();
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(bytes->toStr(), xmp);
        EXPECT_EQ(log.count(c.message), *c.message ? 1 : 0);
        // The first read has consumed the stream, so this one succeeds only if reading starts from
        // the beginning again.
        EXPECT_EQ(doc->getCatalog()->readMetadata()->toStr(), xmp) << "read again from the kept stream";
    }
    // Metadata has to be a stream. A bare dictionary gives no value at all, which differs from an
    // empty string.
    auto none = openWithCatalog("/Metadata << /Subtype /XML >>");
    EXPECT_FALSE(none->getCatalog()->readMetadata().has_value());
}

// Asking for the outline first makes the catalog look and find nothing; creating one afterwards
// must replace that result, or the last getOutline call would still return null.
TEST(CatalogEntries, CreateOutlineOnce)
{
    auto doc = openWithCatalog("");
    Catalog *catalog = doc->getCatalog();
    XRef *xref = doc->getXRef();
    EXPECT_TRUE(catalog->getOutline()->isNullObject());
    // The entry count is the measure of what creation adds to the document: one new object for the
    // outline, and none on later calls.
    const int entries = xref->getEntryCount();

    Object *outline = catalog->getCreateOutline();
    ASSERT_TRUE(outline->isDictObject());
    EXPECT_TRUE(outline->getDictPtr()->lookup("Type").isNameEqual("Outlines"));
    EXPECT_EQ(outline->getDictPtr()->lookup("Count").getInt(), 0);
    EXPECT_EQ(xref->getEntryCount(), entries + 1);
    // lookupNF returns the entry without following it, which shows that the catalog holds a
    // reference and not a direct copy. Fetching that reference then proves that the new object is
    // in the table.
    const Object &stored = xref->getCatalog().getDictPtr()->lookupNF("Outlines");
    ASSERT_TRUE(stored.isRefObject());
    EXPECT_TRUE(xref->fetch(stored.getRefValue()).getDictPtr()->lookup("Type").isNameEqual("Outlines"));

    // The pointers are compared, not the contents, since callers may hold on to the object they
    // got first.
    EXPECT_EQ(catalog->getCreateOutline(), outline);
    EXPECT_EQ(xref->getEntryCount(), entries + 1) << "nothing added the second time";
    EXPECT_EQ(catalog->getOutline(), outline);

    // An existing outline is returned as it is.
    auto withOutline = openWithCatalog("/Outlines 4 0 R", {"<< /Type /Outlines /Count 3 >>"});
    const int before = withOutline->getXRef()->getEntryCount();
    // The Count of 3 tells the document's own outline from a new one, which would have 0.
    EXPECT_EQ(withOutline->getCatalog()->getCreateOutline()->getDictPtr()->lookup("Count").getInt(), 3);
    EXPECT_EQ(withOutline->getXRef()->getEntryCount(), before);
}

// XFA decides between the two kinds of form, but only as an array or a stream; as a string it is
// ignored and the form remains an AcroForm. An AcroForm entry that is no dictionary, such as the
// number 5, means there is no form.
TEST(CatalogEntries, FormType)
{
    const std::pair<const char *, Catalog::FormType> cases[] = {
        {"", Catalog::NoForm},
        {"/AcroForm 5", Catalog::NoForm},
        {"/AcroForm << /Fields [] >>", Catalog::AcroForm},
        {"/AcroForm << /Fields [] /XFA [(template) 4 0 R] >>", Catalog::XfaForm},
        {"/AcroForm << /Fields [] /XFA 4 0 R >>", Catalog::XfaForm},
        {"/AcroForm << /Fields [] /XFA (a string) >>", Catalog::AcroForm},
    };
    for (const auto &[entries, type] : cases) {
        SCOPED_TRACE(entries);
        // Object 4 is a three-byte stream that stands for the XFA data. Its content plays no part
        // in the expected type.
        auto doc = openWithCatalog(entries, {"<< /Length 3 >>\nstream\nxdp\nendstream"});
        EXPECT_EQ(doc->getCatalog()->getFormType(), type);
    }
}

// Stands in for the form code: counts what the catalog asks of it. The Form it hands out is an opaque token.
class FakeFormServices : public CatalogFormServices
{
public:
    // The address of token serves as a unique, non-null Form pointer. It must never be
    // dereferenced, since no Form exists behind it. The document is remembered for
    // postWidgetsLoad, which relies on this call having come first.
    Form *createForm(PDFDoc *doc) override
    {
        ++created;
        lastDoc = doc;
        return reinterpret_cast<Form *>(&token);
    }
    // Asks the catalog for the form from inside the load step. If the catalog stored the pointer
    // only after this step, the nested call would find no form yet and could start building a
    // second one.
    void postWidgetsLoad(Form *form) override
    {
        // What this step reads may ask for the form again: it must already be there.
        seenDuringLoad = lastDoc->getCatalog()->getForm();
        loaded = form;
    }
    // Records the pointer and frees nothing, because the token is a member of this object.
    void destroyForm(Form *form) override { destroyed.push_back(form); }

    int token = 0;
    int created = 0;
    PDFDoc *lastDoc = nullptr;
    Form *loaded = nullptr;
    Form *seenDuringLoad = nullptr;
    std::vector<Form *> destroyed;
};

// Puts the fake in place before each test and the former services back afterwards. Documents that
// are local to a test body are destroyed before TearDown runs, so their destroyForm calls still
// reach a live fake.
class CatalogForm : public ::testing::Test
{
protected:
    void SetUp() override { previous = Catalog::setFormServices(&services); }
    void TearDown() override { Catalog::setFormServices(previous); }

    FakeFormServices services;
    // What setFormServices returned in SetUp; it may be null, and it is handed back unchanged.
    CatalogFormServices *previous = nullptr;
};

TEST_F(CatalogForm, BuiltOnceThroughTheFormCode)
{
    Form *const token = reinterpret_cast<Form *>(&services.token);
    {
        // The inner scope ends the document's life before the test does, so that the destroyForm
        // call can be checked after it.
        auto doc = openWithCatalog("/AcroForm << /Fields [] >>");
        Catalog *catalog = doc->getCatalog();
        EXPECT_EQ(catalog->getForm(), token);
        EXPECT_EQ(catalog->getForm(), token);
        EXPECT_EQ(services.created, 1);
        EXPECT_EQ(services.loaded, token);
        EXPECT_EQ(services.seenDuringLoad, token);
        EXPECT_TRUE(services.destroyed.empty());
    }
    EXPECT_EQ(services.destroyed, std::vector<Form *>{token}) << "freed with the catalog";

    // Without an AcroForm entry the form code is not asked at all, hence created stays at 1.
    auto noForm = openWithCatalog("");
    EXPECT_EQ(noForm->getCatalog()->getForm(), nullptr);
    EXPECT_EQ(services.created, 1);

    // With no services installed a document that has an AcroForm still gives null. That result
    // must not be kept: once the fake is back, the same catalog has to deliver the form.
    Catalog::setFormServices(nullptr);
    auto withoutCode = openWithCatalog("/AcroForm << /Fields [] >>");
    EXPECT_EQ(withoutCode->getCatalog()->getForm(), nullptr);
    Catalog::setFormServices(&services);
    EXPECT_EQ(withoutCode->getCatalog()->getForm(), token) << "looked for again while absent";
}

// Starts from a document without a form, so the first added field must bring the AcroForm into
// being and the second must reuse it. Reading the form type beforehand makes the catalog settle on
// NoForm first, a state that adding a field has to overcome.
TEST_F(CatalogForm, CreateFormAndAddFields)
{
    auto doc = openWithCatalog("", {"<< /FT /Tx /T (a) >>", "<< /FT /Tx /T (b) >>"});
    Catalog *catalog = doc->getCatalog();
    XRef *xref = doc->getXRef();
    EXPECT_EQ(catalog->getFormType(), Catalog::NoForm);

    catalog->addFormToAcroForm(Ref{4, 0});
    catalog->addFormToAcroForm(Ref{5, 0});
    EXPECT_EQ(services.created, 1);
    const Object &stored = xref->getCatalog().getDictPtr()->lookupNF("AcroForm");
    ASSERT_TRUE(stored.isRefObject()) << "a new indirect AcroForm referenced from the catalog";
    // The form is fetched through the table here and again after each removal, because the test is
    // about what the document holds and not about a copy taken earlier.
    Object acroForm = xref->fetch(stored.getRefValue());
    Object fields = acroForm.getDictPtr()->lookup("Fields");
    ASSERT_EQ(fields.arrayGetLength(), 2);
    EXPECT_EQ(fields.getArrayItemUnfetched(1).getRefValue(), (Ref{5, 0}));

    // Object 4 is listed with generation 0, so generation 1 matches nothing and both fields must
    // stay.
    catalog->removeFormFromAcroForm(Ref{4, 1});
    EXPECT_EQ(xref->fetch(stored.getRefValue()).getDictPtr()->lookup("Fields").arrayGetLength(), 2)
        << "the generation must match";
    catalog->removeFormFromAcroForm(Ref{4, 0});
    fields = xref->fetch(stored.getRefValue()).getDictPtr()->lookup("Fields");
    ASSERT_EQ(fields.arrayGetLength(), 1);
    EXPECT_EQ(fields.getArrayItemUnfetched(0).getRefValue(), (Ref{5, 0}));
    EXPECT_EQ(catalog->getCreateForm(), reinterpret_cast<Form *>(&services.token));
}

// Covers three layouts: everything direct in the catalog, AcroForm and Fields each in an object of
// their own, and a Fields entry of the wrong type. A change has to be recorded with the object
// that holds the changed array.
TEST_F(CatalogForm, ChangesAreRecordedWhereTheAcroFormLives)
{
    // Direct AcroForm: the catalog is recorded with a copy of it.
    auto direct = openWithCatalog("/AcroForm << /Fields [] /DA (/Helv 0 Tf) >>");
    direct->getCatalog()->addFormToAcroForm(Ref{3, 0});
    Object catDict = direct->getXRef()->getCatalog();
    // The form must still be direct after the change, and the DA entry shows that its other keys
    // came along.
    const Object &acroForm = catDict.getDictPtr()->lookupNF("AcroForm");
    ASSERT_TRUE(acroForm.isDictObject());
    EXPECT_EQ(acroForm.getDictPtr()->lookup("Fields").arrayGetLength(), 1);
    EXPECT_TRUE(acroForm.getDictPtr()->hasKey("DA"));

    // Indirect AcroForm with an indirect Fields array: both changes must reach the table, or the field is lost
    // when the array is fetched again.
    auto indirect = openWithCatalog("/AcroForm 4 0 R", {"<< /Fields 5 0 R >>", "[3 0 R]"});
    Catalog *catalog = indirect->getCatalog();
    XRef *xref = indirect->getXRef();
    // The test supplies no object 6. That is enough here, because adding a field stores the
    // reference in the array and the checks look at references alone.
    catalog->addFormToAcroForm(Ref{6, 0});
    EXPECT_TRUE(xref->getCatalog().getDictPtr()->lookupNF("AcroForm").isRefObject()) << "the catalog stays";
    // Object 5 began as [3 0 R] and now holds two references. Removing 3 0 R below must leave 6 0
    // R, which shows that both edits reached the same stored array.
    EXPECT_EQ(xref->fetch(Ref{5, 0}).arrayGetLength(), 2);
    catalog->removeFormFromAcroForm(Ref{3, 0});
    Object fields = xref->fetch(Ref{5, 0});
    ASSERT_EQ(fields.arrayGetLength(), 1);
    EXPECT_EQ(fields.getArrayItemUnfetched(0).getRefValue(), (Ref{6, 0}));

    // Fields that is no array is replaced by one.
    auto broken = openWithCatalog("/AcroForm << /Fields 7 >>");
    broken->getCatalog()->addFormToAcroForm(Ref{3, 0});
    EXPECT_EQ(broken->getXRef()
                  ->getCatalog()
                  .getDictPtr()
                  ->lookup("AcroForm")
                  .getDictPtr()
                  ->lookup("Fields")
                  .arrayGetLength(),
              1);
}

// Goes from page ranges and copies to defaults, then to a dictionary with everything set, and last
// to values of the wrong type or case.
TEST(CatalogEntries, ViewerPreferences)
{
    using VP = ViewerPreferences;
    struct Case
    {
        const char *dict;
        std::vector<std::pair<int, int>> ranges;
        int copies;
    };
    // Ranges are read in pairs. In [1 3 5] the unpaired 5 is dropped and {1, 3} stays, but one
    // refused pair empties the list: 4 4 in [1 3 4 4] also discards {1, 3}. Page 0 and the real
    // number 3.5 are refused too. A copy count of 0, -3 or the real 5.0 becomes 1.
    const Case cases[] = {
        {"<< /PrintPageRange [1 3 5 8] /NumCopies 5 >>", {{1, 3}, {5, 8}}, 5},
        {"<< /PrintPageRange [1 3 5] /NumCopies 0 >>", {{1, 3}}, 1},
        {"<< /PrintPageRange [1 3 4 4] /NumCopies 1 >>", {}, 1},
        {"<< /PrintPageRange [0 3] /NumCopies -3 >>", {}, 1},
        {"<< /PrintPageRange [1 3.5] /NumCopies 5.0 >>", {}, 1},
        {"<< /PrintPageRange 4 0 R /NumCopies 2 >>", {{2, 9}}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        auto doc = openWithCatalog(std::string("/ViewerPreferences ") + c.dict, {"[2 9]"});
        ViewerPreferences *prefs = doc->getCatalog()->getViewerPreferences();
        ASSERT_NE(prefs, nullptr);
        EXPECT_EQ(prefs->getPrintPageRange(), c.ranges);
        EXPECT_EQ(prefs->getNumCopies(), c.copies);
    }

    // An empty dictionary still yields an object, filled with defaults, and the same object on
    // each call. This differs from an entry that is no dictionary, which gives null at the end of
    // the test.
    auto defaults = openWithCatalog("/ViewerPreferences 4 0 R", {"<< >>"});
    VP *d = defaults->getCatalog()->getViewerPreferences();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(defaults->getCatalog()->getViewerPreferences(), d);
    EXPECT_FALSE(d->getHideToolbar() || d->getHideMenubar() || d->getHideWindowUI() || d->getFitWindow() ||
                 d->getCenterWindow() || d->getDisplayDocTitle() || d->getPickTrayByPDFSize());
    EXPECT_EQ(d->getNonFullScreenPageMode(), VP::nfpmUseNone);
    EXPECT_EQ(d->getDirection(), VP::directionL2R);
    EXPECT_EQ(d->getPrintScaling(), VP::printScalingAppDefault);
    EXPECT_EQ(d->getDuplex(), VP::duplexNone);
    EXPECT_EQ(d->getNumCopies(), 1);

    // Each entry differs from its default, so a key that was not read would show up as a failure.
    auto set = openWithCatalog("/ViewerPreferences << /HideToolbar true /HideMenubar true /HideWindowUI true "
                               "/FitWindow true /CenterWindow true /DisplayDocTitle true /PickTrayByPDFSize true "
                               "/NonFullScreenPageMode /UseOC /Direction /R2L /PrintScaling /None "
                               "/Duplex /DuplexFlipLongEdge >>");
    VP *s = set->getCatalog()->getViewerPreferences();
    EXPECT_TRUE(s->getHideToolbar() && s->getHideMenubar() && s->getHideWindowUI() && s->getFitWindow() &&
                s->getCenterWindow() && s->getDisplayDocTitle() && s->getPickTrayByPDFSize());
    EXPECT_EQ(s->getNonFullScreenPageMode(), VP::nfpmUseOC);
    EXPECT_EQ(s->getDirection(), VP::directionR2L);
    EXPECT_EQ(s->getPrintScaling(), VP::printScalingNone);
    EXPECT_EQ(s->getDuplex(), VP::duplexDuplexFlipLongEdge);

    // Each bad entry falls back on its own: the number 1 is not a boolean, /r2l and /none have the
    // wrong case, and (UseThumbs) is a string. The valid /Simplex among them must survive.
    auto odd = openWithCatalog("/ViewerPreferences << /HideToolbar 1 /Direction /r2l /Duplex /Simplex "
                               "/PrintScaling /none /NonFullScreenPageMode (UseThumbs) >>");
    VP *o = odd->getCatalog()->getViewerPreferences();
    EXPECT_FALSE(o->getHideToolbar());
    EXPECT_EQ(o->getDirection(), VP::directionL2R);
    EXPECT_EQ(o->getDuplex(), VP::duplexSimplex);
    EXPECT_EQ(o->getPrintScaling(), VP::printScalingAppDefault);
    EXPECT_EQ(o->getNonFullScreenPageMode(), VP::nfpmUseNone);

    EXPECT_EQ(openWithCatalog("/ViewerPreferences [true]")->getCatalog()->getViewerPreferences(), nullptr);
}

// The document's triggers sit in object 4, and one of them refers on to object 5, so both levels
// of reference have to be followed. The open action is given as a destination array instead of an
// action dictionary.
TEST(CatalogEntries, DocumentActions)
{
    auto doc = openWithCatalog("/AA 4 0 R /OpenAction [3 0 R /FitH 700] /URI << /Base (http://example.org/) >>",
                               {"<< /WC << /S /JavaScript /JS (bye) >> /WS 5 0 R /DS << /S /URI /URI (saved.html) >> "
                                "/WP [1 2] /DP << /S /Bogus >> >>",
                                "<< /S /Named /N /Print >>"});
    Catalog *catalog = doc->getCatalog();
    std::unique_ptr<LinkAction> close = catalog->getAdditionalAction(Catalog::WillClose);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->getActionType(), actionJavaScript);
    std::unique_ptr<LinkAction> save = catalog->getAdditionalAction(Catalog::WillSave);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->getActionType(), actionNamed);
    std::unique_ptr<LinkAction> saved = catalog->getAdditionalAction(Catalog::DidSave);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(static_cast<LinkURI *>(saved.get())->getURI(), "http://example.org/saved.html") << "the base URI";
    // An array in place of an action gives null, whereas a dictionary with an unfamiliar type, as
    // for DidPrint below, still gives an action, of kind unknown.
    EXPECT_EQ(catalog->getAdditionalAction(Catalog::WillPrint), nullptr) << "no dictionary";
    std::unique_ptr<LinkAction> printed = catalog->getAdditionalAction(Catalog::DidPrint);
    ASSERT_NE(printed, nullptr);
    EXPECT_EQ(printed->getActionType(), actionUnknown);

    std::unique_ptr<LinkAction> open = catalog->getOpenAction();
    ASSERT_NE(open, nullptr);
    // The type must be certain before the cast to LinkGoTo, so a mismatch ends the test here. A
    // bare destination array comes back wrapped in a go-to action.
    ASSERT_EQ(open->getActionType(), actionGoTo);
    const LinkDest *dest = static_cast<LinkGoTo *>(open.get())->getDest();
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(dest->getKind(), destFitH);
    EXPECT_EQ(dest->getTop(), 700);

    struct OpenCase
    {
        const char *entry;
        int type; // -1 for none
    };
    // Object 4 is [0 /Fit], a destination that gives its page as a number and is reached by
    // reference. A string or an array whose first element is a name instead of a page gives no
    // action.
    for (const OpenCase &c :
         {OpenCase{"/OpenAction << /S /URI /URI (x) >>", actionURI}, OpenCase{"/OpenAction 4 0 R", actionGoTo},
          OpenCase{"/OpenAction (name)", -1}, OpenCase{"/OpenAction [/NoPage /Fit]", -1}, OpenCase{"", -1}}) {
        SCOPED_TRACE(c.entry);
        auto other = openWithCatalog(c.entry, {"[0 /Fit]"});
        std::unique_ptr<LinkAction> action = other->getCatalog()->getOpenAction();
        // A null action is mapped to -1, so that presence and type are checked in one comparison.
        EXPECT_EQ(action ? static_cast<int>(action->getActionType()) : -1, c.type);
        EXPECT_EQ(other->getCatalog()->getAdditionalAction(Catalog::WillClose), nullptr);
    }
}

// catalog-entries.pdf is written by pikepdf with its objects in object streams (tests/data/document/make_names.py
// holds the values it was given); metadata, page mode and layout are compared with PyMuPDF in the names sample.
TEST(CatalogEntries, PikepdfFixture)
{
    auto doc =
        std::make_unique<PDFDoc>(std::make_unique<GooString>(testsupport::dataPath("document/catalog-entries.pdf")));
    ASSERT_TRUE(doc->isOk());
    Catalog *catalog = doc->getCatalog();
    // The comparison is with the whole value, so it also proves that UserProperties is not set.
    EXPECT_EQ(catalog->getMarkInfo(), static_cast<unsigned int>(Catalog::MarkInfoFlags::Marked) |
                                          static_cast<unsigned int>(Catalog::MarkInfoFlags::Suspects));

    const ViewerPreferences *prefs = catalog->getViewerPreferences();
    ASSERT_NE(prefs, nullptr);
    EXPECT_TRUE(prefs->getHideToolbar());
    EXPECT_FALSE(prefs->getHideMenubar());
    EXPECT_TRUE(prefs->getFitWindow());
    EXPECT_TRUE(prefs->getDisplayDocTitle());
    EXPECT_EQ(prefs->getNonFullScreenPageMode(), ViewerPreferences::nfpmUseThumbs);
    EXPECT_EQ(prefs->getDirection(), ViewerPreferences::directionR2L);
    EXPECT_EQ(prefs->getPrintScaling(), ViewerPreferences::printScalingNone);
    EXPECT_EQ(prefs->getDuplex(), ViewerPreferences::duplexDuplexFlipShortEdge);
    EXPECT_TRUE(prefs->getPickTrayByPDFSize());
    EXPECT_EQ(prefs->getNumCopies(), 3);
    EXPECT_EQ(prefs->getPrintPageRange(), (std::vector<std::pair<int, int>>{{1, 2}, {4, 6}}));

    std::unique_ptr<LinkAction> open = catalog->getOpenAction();
    ASSERT_NE(open, nullptr);
    ASSERT_EQ(open->getActionType(), actionGoTo);
    const LinkDest *dest = static_cast<LinkGoTo *>(open.get())->getDest();
    ASSERT_NE(dest, nullptr);
    // The destination holds a reference to a page object, which findPage turns into a page number.
    EXPECT_EQ(catalog->findPage(dest->getPageRef()), 3);
    EXPECT_EQ(dest->getTop(), 150);
    // The size is asserted before the first element is used; the open action carries one follow-up
    // action.
    ASSERT_EQ(open->nextActions().size(), 1u);
    EXPECT_EQ(static_cast<LinkNamed *>(open->nextActions()[0].get())->getName(), "NextPage");

    std::unique_ptr<LinkAction> close = catalog->getAdditionalAction(Catalog::WillClose);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(static_cast<LinkJavaScript *>(close.get())->getScript(), "app.alert('bye');");
    std::unique_ptr<LinkAction> save = catalog->getAdditionalAction(Catalog::WillSave);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(static_cast<LinkURI *>(save.get())->getURI(), "https://example.org/docs/saving.html");
    EXPECT_EQ(catalog->getAdditionalAction(Catalog::DidSave), nullptr);
    EXPECT_EQ(catalog->getAdditionalAction(Catalog::WillPrint), nullptr);
    std::unique_ptr<LinkAction> printed = catalog->getAdditionalAction(Catalog::DidPrint);
    ASSERT_NE(printed, nullptr);
    EXPECT_EQ(static_cast<LinkNamed *>(printed.get())->getName(), "FirstPage");

    using Type = PageTransitionType;
    // What one page's transition must report. Rows are in page order: expected[0] belongs to page
    // 1.
    struct Trans
    {
        bool valid;
        Type style;
        double duration;
        int angle;
        double scale;
        bool rectangular;
        PageTransitionAlignment alignment;
        PageTransitionDirection direction;
    };
    const auto H = PageTransitionAlignment::Horizontal;
    const auto I = PageTransitionDirection::Inward;
    // A transition that is not valid still answers each getter with defaults: Replace, one second,
    // angle 0, scale 1.0, not rectangular, horizontal and inward. The last two rows check this for
    // an entry of the wrong type and for a page without one.
    const Trans expected[] = {
        {true, Type::Fly, 1.0, 0, 0.5, true, H, I},
        {true, Type::Wipe, 2.0, 270, 1.0, false, H, I},
        {true, Type::Split, 0.75, 0, 1.0, false, PageTransitionAlignment::Vertical, PageTransitionDirection::Outward},
        {true, Type::Glitter, 1.0, 315, 1.0, false, H, I},
        {false, Type::Replace, 1.0, 0, 1.0, false, H, I}, // an array, through a reference
        {false, Type::Replace, 1.0, 0, 1.0, false, H, I}, // none
    };
    // Asserted because the loop below uses six pages and six rows.
    ASSERT_EQ(doc->getNumPages(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // The object is kept in a local variable, since PageTransition is built from its address.
        Object trans = doc->getPage(i + 1)->getTrans();
        const PageTransition t(&trans);
        const Trans &e = expected[i];
        EXPECT_EQ(t.isValid(), e.valid);
        EXPECT_EQ(t.getStyle(), e.style);
        EXPECT_DOUBLE_EQ(t.getDuration(), e.duration);
        EXPECT_EQ(t.getAngle(), e.angle);
        EXPECT_DOUBLE_EQ(t.getScale(), e.scale);
        EXPECT_EQ(t.isRectangular(), e.rectangular);
        EXPECT_EQ(t.getAlignment(), e.alignment);
        EXPECT_EQ(t.getDirection(), e.direction);
    }
}

} // namespace
