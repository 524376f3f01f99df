// Widget annotations: the entries they read (/H, /MK, /A, /AA, /BS), the actions they hand out, the field
// actions they write and under which object they record them, and what they keep of their appearance.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "annotations/AnnotWidget.h"
#include "annotations/Annots.h"
#include "document/Link.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RecordingOutputDev.h"

namespace {

using testsupport::ErrorCapture;
using testsupport::printObject;

// Object 1 is the catalog, 2 the pages, 3 the page (with `pageEntries`), 4 the AcroForm dictionary; the objects
// given are 5, 6, ...
std::unique_ptr<PDFDoc> openForm(const std::string &acroForm, const std::string &pageEntries,
                                 const std::vector<std::string> &objects)
{
    testsupport::PdfSpec spec;
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + pageEntries + " >>", acroForm};
    spec.bodies.insert(spec.bodies.end(), objects.begin(), objects.end());
    return testsupport::openPdf(testsupport::buildPdf(spec));
}

AnnotWidget *firstWidget(PDFDoc *doc)
{
    Annots *annots = doc->getPage(1)->getAnnots();
    if (!annots || annots->getNumAnnots() == 0) {
        return nullptr;
    }
    return dynamic_cast<AnnotWidget *>(annots->getAnnot(0));
}

std::string script(const std::unique_ptr<LinkAction> &action)
{
    const auto *js = dynamic_cast<const LinkJavaScript *>(action.get());
    return js ? js->getScript() : "(none)";
}

TEST(AnnotWidget, ReadsItsEntries)
{
    struct Case
    {
        std::string entries;
        AnnotWidget::AnnotWidgetHighlightMode mode;
    };
    const Case cases[] = {
        {"/H /N", AnnotWidget::highlightModeNone},     {"/H /I", AnnotWidget::highlightModeInvert},
        {"/H /O", AnnotWidget::highlightModeOutline},  {"/H /P", AnnotWidget::highlightModePush},
        {"/H /T", AnnotWidget::highlightModePush},     {"", AnnotWidget::highlightModeInvert},
        {"/H /NO", AnnotWidget::highlightModeInvert},  {"/H (N)", AnnotWidget::highlightModeInvert},
        {"/H /X", AnnotWidget::highlightModeInvert},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        auto doc = openForm("<< /Fields [] >>", "/Annots [5 0 R]",
                            {"<< /Subtype /Widget /Rect [0 0 10 10] " + c.entries + " >>"});
        AnnotWidget *widget = firstWidget(doc.get());
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->getMode(), c.mode);
        EXPECT_EQ(widget->getAppearCharacs(), nullptr);
        EXPECT_EQ(widget->getAction(), nullptr);
        EXPECT_EQ(widget->getField(), nullptr) << "not a field's widget";
        EXPECT_NE(widget->getForm(), nullptr);
    }

    auto doc = openForm("<< /Fields [] >>", "/Annots [5 0 R]",
                        {"<< /Subtype /Widget /Rect [0 0 10 10] /MK << /R 90 >> /A << /S /URI /URI (http://a/) >> "
                         "/BS << /W 3 /S /D >> /AA 6 0 R >>",
                         "<< /E << /S /JavaScript /JS (enter) >> >>"});
    AnnotWidget *widget = firstWidget(doc.get());
    ASSERT_NE(widget, nullptr);
    ASSERT_NE(widget->getAppearCharacs(), nullptr);
    EXPECT_EQ(widget->getAppearCharacs()->getRotation(), 90);
    ASSERT_NE(widget->getAction(), nullptr);
    EXPECT_EQ(widget->getAction()->getActionType(), actionURI);
    ASSERT_NE(widget->getBorder(), nullptr);
    EXPECT_EQ(widget->getBorder()->getType(), AnnotBorder::typeBS);
    EXPECT_EQ(widget->getBorder()->getWidth(), 3);
    EXPECT_EQ(printObject(widget->getAdditionalActions()), "6 0 R") << "kept unresolved";
}

TEST(AnnotWidget, HandsOutTheActionsOfItsTriggers)
{
    struct Case
    {
        std::string aa; // /AA of the widget; object 6 is << /K ... /Fo ... >>
        std::string keystroke, focus, enter;
    };
    const Case cases[] = {
        {"/AA << /K << /S /JavaScript /JS (k) >> /E << /S /JavaScript /JS (e) >> >>", "k", "(none)", "e"},
        {"/AA 6 0 R", "k6", "f6", "(none)"},
        {"", "(none)", "(none)", "(none)"},
        {"/AA [6 0 R]", "(none)", "(none)", "(none)"},
        {"/AA << /K (not an action) /E 7 0 R >>", "(none)", "(none)", "e7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.aa);
        auto doc = openForm("<< /Fields [] >>", "/Annots [5 0 R]",
                            {"<< /Subtype /Widget /Rect [0 0 10 10] " + c.aa + " >>",
                             "<< /K << /S /JavaScript /JS (k6) >> /Fo << /S /JavaScript /JS (f6) >> >>",
                             "<< /S /JavaScript /JS (e7) >>"});
        AnnotWidget *widget = firstWidget(doc.get());
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(script(widget->getFormAdditionalAction(Annot::actionFieldModified)), c.keystroke);
        EXPECT_EQ(script(widget->getAdditionalAction(Annot::actionFocusIn)), c.focus);
        EXPECT_EQ(script(widget->getAdditionalAction(Annot::actionCursorEntering)), c.enter);
        EXPECT_EQ(script(widget->getFormAdditionalAction(Annot::actionCalculateField)), "(none)");
    }
}

TEST(AnnotWidget, StoresFieldActionsUnderTheObjectThatHoldsThem)
{
    struct Case
    {
        std::string widget;       // object 5, or the direct entry of /Annots when `direct`
        bool direct;
        bool stored;
        int recordedObject;       // the object marked changed, 0 for none
        std::string aaOfWidget;   // /AA of the widget's dictionary afterwards
        std::vector<std::string> messages;
    };
    const std::string rect = "/Subtype /Widget /Rect [0 0 10 10]";
    const std::string internal =
        "AnnotWidget::setFormAdditionalAction, where neither additionalActions is ref nor annotobj itself is ref";
    const Case cases[] = {
        // /AA in an object of its own: that object changes, the widget's dictionary does not.
        {"<< " + rect + " /AA 6 0 R >>", false, true, 6, "6 0 R", {}},
        // A direct /AA is part of the widget, which is recorded.
        {"<< " + rect + " /AA << /F << /S /JavaScript /JS (f) >> >> >>", false, true, 5,
         "<< /F << /S /JavaScript /JS (f) >> /K << /S /JavaScript /JS (js) >> >>", {}},
        {"<< " + rect + " >>", false, true, 5, "<< /K << /S /JavaScript /JS (js) >> >>", {}},
        // Written straight into the page's array, the widget has nothing to be recorded under; the change stays
        // in memory.
        {"<< " + rect + " >>", true, false, 0, "<< /K << /S /JavaScript /JS (js) >> >>", {internal}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.widget);
        auto doc = openForm("<< /Fields [] >>", c.direct ? "/Annots [" + c.widget + "]" : "/Annots [5 0 R]",
                            {c.direct ? "null" : c.widget, "<< /K << /S /JavaScript /JS (old) >> >>"});
        AnnotWidget *widget = firstWidget(doc.get());
        ASSERT_NE(widget, nullptr);
        ErrorCapture errors;
        EXPECT_EQ(widget->setFormAdditionalAction(Annot::actionFieldModified, "js"), c.stored);
        EXPECT_EQ(errors.messages(), c.messages);
        XRef *xref = doc->getXRef();
        for (int num : {5, 6}) {
            EXPECT_EQ(xref->getEntry(num)->getFlag(XRefEntry::Updated), num == c.recordedObject) << num;
        }
        EXPECT_EQ(printObject(widget->getAnnotObj().getDictPtr()->lookupNF("AA")), c.aaOfWidget);
        // The action just stored is the one handed out, a new /AA included.
        EXPECT_EQ(script(widget->getFormAdditionalAction(Annot::actionFieldModified)), "js");
    }

    // The referenced /AA itself holds the new action.
    auto doc = openForm("<< /Fields [] >>", "/Annots [5 0 R]",
                        {"<< " + rect + " /AA 6 0 R >>", "<< /K << /S /JavaScript /JS (old) >> >>"});
    ASSERT_TRUE(firstWidget(doc.get())->setFormAdditionalAction(Annot::actionValidateField, "v"));
    EXPECT_EQ(printObject(doc->getXRef()->fetch(6, 0)),
              "<< /K << /S /JavaScript /JS (old) >> /V << /S /JavaScript /JS (v) >> >>");
}

TEST(AnnotWidget, StoresTheRegeneratedAppearanceInOneObject)
{
    struct Case
    {
        std::string acroForm, field;
        bool written;
    };
    const std::string stored = "/Subtype /Widget /Rect [0 0 100 20] /AP << /N 6 0 R >> /DA (/Helv 10 Tf 0 g) ";
    const Case cases[] = {
        {"<< /Fields [5 0 R] >>", "/FT /Tx /T (a) /V (one)", true},
        // Viewers make the appearances under NeedAppearances; the old one is dropped all the same.
        {"<< /Fields [5 0 R] /NeedAppearances true >>", "/FT /Tx /T (a) /V (one)", false},
        {"<< /Fields [5 0 R] /NeedAppearances true >>", "/FT /Sig /T (s)", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.acroForm + " " + c.field);
        auto doc = openForm(c.acroForm, "/Annots [5 0 R]",
                            {"<< " + stored + c.field + " >>",
                             "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >>\nstream\n\nendstream"});
        AnnotWidget *widget = firstWidget(doc.get());
        ASSERT_NE(widget, nullptr);
        ASSERT_NE(widget->getField(), nullptr) << "the form's widget";
        widget->updateAppearanceStream();
        const Ref first = widget->getUpdatedAppearanceRef();
        const int entries = doc->getXRef()->getEntryCount();
        widget->updateAppearanceStream();
        EXPECT_EQ(widget->getUpdatedAppearanceRef(), first) << "replaced in place";
        EXPECT_EQ(doc->getXRef()->getEntryCount(), entries);
        const Object &ap = widget->getAnnotObj().getDictPtr()->lookupNF("AP");
        if (c.written) {
            // The old stream's number, freed when it was dropped, serves again.
            EXPECT_EQ(printObject(ap), "<< /N 6 1 R >>");
            EXPECT_EQ(first, (Ref{6, 1}));
            EXPECT_TRUE(widget->getAppearance().isStream());
        } else {
            EXPECT_EQ(first, Ref::INVALID());
            EXPECT_TRUE(ap.isNullObject() || ap.isNone()) << printObject(ap);
        }
        EXPECT_FALSE(widget->subsetFonts(nullptr, "Helv").has_value());
    }
}

TEST(AnnotWidget, DrawsTheStoredAppearance)
{
    struct Case
    {
        std::string acroForm, widget, page;
        int fills;
        std::string placement; // a CTM change the draw makes
    };
    const std::string ap = "/Rect [20 30 40 50] /AP << /N 6 0 R >>";
    const Case cases[] = {
        // The form's widget, and a bare one; under NeedAppearances the field's is made anew (an empty text field
        // draws nothing), except for a signature.
        {"<< /Fields [5 0 R] >>", "/FT /Tx /T (a) /F 4", "", 1, "updateCTM 2 0 0 2 20 30"},
        {"<< /Fields [5 0 R] /NeedAppearances true >>", "/FT /Tx /T (a) /F 4", "", 0, ""},
        {"<< /Fields [] >>", "/F 4", "", 1, "updateCTM 2 0 0 2 20 30"},
        {"<< /Fields [5 0 R] /NeedAppearances true >>", "/FT /Sig /T (s) /F 4", "", 1, "updateCTM 2 0 0 2 20 30"},
        {"<< /Fields [5 0 R] >>", "/FT /Tx /T (h) /F 6", "", 0, ""},
        // No-rotate on a page turned by 90: the appearance is drawn turned by 270 about its top left corner.
        {"<< /Fields [5 0 R] >>", "/FT /Btn /T (b) /F 20", "/Rotate 90", 1, "updateCTM 0 1 -1 0 70 30"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.acroForm + " " + c.widget + " " + c.page);
        auto doc = openForm(c.acroForm, "/Annots [5 0 R] " + c.page,
                            {"<< /Subtype /Widget " + ap + " " + c.widget + " >>",
                             testsupport::PdfBuilder::stream("/Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f")});
        testsupport::RecordingOutputDev dev;
        doc->displayPage(&dev, 1, 72, 72, 0, true, false, false);
        EXPECT_EQ(dev.count("fill"), c.fills);
        if (!c.placement.empty()) {
            bool placed = false;
            for (const std::string &call : dev.calls) {
                placed = placed || call.rfind(c.placement, 0) == 0;
            }
            EXPECT_TRUE(placed) << testing::PrintToString(dev.calls);
        }
    }
}

} // namespace
