// Form widgets: identifiers, the text conversion of names, what a widget does without its annotation, the
// annotation it shares with the page, and the page's widget lists with their standalone fields.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "annotations/AnnotWidget.h"
#include "annotations/Annots.h"
#include "document/Catalog.h"
#include "document/Link.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "forms/Form.h"
#include "forms/FormField.h"
#include "forms/FormWidget.h"
#include "objects/XRef.h"
#include "tests/forms/FormTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"

namespace {

using formtest::openForm;
using formtest::visible;
using testsupport::ErrorCapture;

TEST(FormWidget, IdentifiersAndTextConversion)
{
    EXPECT_EQ(FormWidget::encodeID(3, 7), 3u * 65536 + 7);
    unsigned page = 0, index = 0;
    FormWidget::decodeID(FormWidget::encodeID(3, 7), &page, &index);
    EXPECT_EQ(page, 3u);
    EXPECT_EQ(index, 7u);
    FormWidget::decodeID(FormWidget::encodeID(10, 65535), &page, &index);
    EXPECT_EQ(page, 10u);
    EXPECT_EQ(index, 65535u);

    struct Case
    {
        std::string in, out; // out as visible() writes it
    };
    const Case cases[] = {
        {"", "\\xfe\\xff"},
        {"A", "\\xfe\\xff\\x00A"},
        {"\x80", "\\xfe\\xff \""},           // bullet U+2022
        {"\xad", "\\xfe\\xff\\xff\\xfd"},    // undefined
        {"\x18", "\\xfe\\xff\\x02\\xd8"},    // breve
        {"\xa0", "\\xfe\\xff \\xac"},        // euro U+20AC
        {"\xe9", "\\xfe\\xff\\x00\\xe9"},    // Latin-1 maps to itself
        {std::string(1, '\0'), "\\xfe\\xff\\x00\\x00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(visible(c.in));
        EXPECT_EQ(visible(pdfDocEncodingToUTF16(c.in)), c.out);
    }
}

TEST(FormWidget, WithoutAnnotation)
{
    auto doc = openForm("<< /Fields [] >>", {"<< /FT /Tx /T (a) /Subtype /Widget /Rect [0 0 10 10] >>"});
    Object dict = doc->getXRef()->fetch(5, 0);
    std::set<int> none;
    // Fields made outside a form's construction have no widget annotations until they are made.
    std::unique_ptr<FormField> field = Form::createFieldFromDict(std::move(dict), doc.get(), {5, 0}, nullptr, &none);
    ASSERT_EQ(field->getWidgetCount(), 1);
    FormWidget *widget = field->getWidgetAt(0);
    EXPECT_EQ(widget->getWidgetAnnotation(), nullptr);
    EXPECT_EQ(widget->getFieldType(), formText);
    EXPECT_EQ(widget->getWidgetID(), 0u);
    double x1 = -1, y1 = -2, x2 = -3, y2 = -4;
    widget->getRect(&x1, &y1, &x2, &y2);
    EXPECT_EQ(std::vector<double>({x1, y1, x2, y2}), std::vector<double>({-1, -2, -3, -4}));
    EXPECT_FALSE(widget->inRect(5, 5));
    EXPECT_EQ(widget->getActivationAction(), nullptr);
    EXPECT_EQ(widget->getAdditionalAction(Annot::actionFieldModified), nullptr);
    EXPECT_FALSE(widget->setAdditionalAction(Annot::actionFieldModified, "x"));
    EXPECT_FALSE(doc->getXRef()->getEntry(5)->getFlag(XRefEntry::Updated));
    EXPECT_TRUE(widget->getWidgetObject()->dictLookupFetched("AA").isNullObject()) << "nothing changed";

    widget->createWidgetAnnotation();
    const std::shared_ptr<AnnotWidget> annot = widget->getWidgetAnnotation();
    ASSERT_NE(annot, nullptr);
    widget->createWidgetAnnotation();
    EXPECT_EQ(widget->getWidgetAnnotation(), annot) << "made once";
    EXPECT_EQ(annot->getField(), field.get());
    widget->getRect(&x1, &y1, &x2, &y2);
    EXPECT_EQ(std::vector<double>({x1, y1, x2, y2}), std::vector<double>({0, 0, 10, 10}));
    EXPECT_TRUE(widget->inRect(10, 0)) << "edges included";
    EXPECT_FALSE(widget->inRect(10.5, 0));
}

TEST(FormWidget, ForwardsToItsFieldAndAnnotation)
{
    auto doc = openForm("<< /Fields [5 0 R] >>",
                        {"<< /FT /Tx /T (a) /Kids [6 0 R] >>",
                         "<< /Parent 5 0 R /T (b) /TU (Alt) /Subtype /Widget /Rect [0 0 10 10] "
                         "/A << /S /JavaScript /JS (act) >> /AA << /F << /S /JavaScript /JS (fmt) >> >> >>"},
                        "/Annots [6 0 R]");
    Form *form = doc->getCatalog()->getForm();
    FormWidget *widget = form->findWidgetByRef({6, 0});
    ASSERT_NE(widget, nullptr);
    // The page lists the widget annotation the form made.
    EXPECT_EQ(doc->getPage(1)->getAnnots()->getAnnot(0), widget->getWidgetAnnotation().get());
    EXPECT_EQ(visible(*widget->getFullyQualifiedName()), "a.b");
    EXPECT_EQ(*widget->getAlternateUiName(), "Alt");
    EXPECT_EQ(widget->getMappingName(), nullptr);
    ASSERT_NE(widget->getActivationAction(), nullptr);
    EXPECT_EQ(widget->getActivationAction()->getActionType(), actionJavaScript);
    const auto js = [&](Annot::FormAdditionalActionsType t) {
        std::unique_ptr<LinkAction> action = widget->getAdditionalAction(t);
        const auto *script = dynamic_cast<const LinkJavaScript *>(action.get());
        return script ? script->getScript() : "(none)";
    };
    EXPECT_EQ(js(Annot::actionFormatField), "fmt");
    EXPECT_TRUE(widget->setAdditionalAction(Annot::actionFieldModified, "AFNumber_Keystroke(2)"));
    EXPECT_EQ(js(Annot::actionFieldModified), "AFNumber_Keystroke(2)");
    EXPECT_TRUE(doc->getXRef()->getEntry(6)->getFlag(XRefEntry::Updated));

    widget->setReadOnly(true);
    EXPECT_TRUE(widget->isReadOnly());
    widget->setPartialName(GooString("c"));
    EXPECT_EQ(*widget->getPartialName(), "c");
    // Field and widget are one object: both changes, and the action, are in the dictionary recorded for it.
    const Object stored = doc->getXRef()->fetch(6, 0);
    EXPECT_EQ(stored.dictLookupFetched("Ff").getInt(), 1);
    EXPECT_EQ(stored.dictLookupFetched("T").getString()->toStr(), "c");
    EXPECT_TRUE(stored.dictLookupFetched("AA").dictLookupFetched("K").isDictObject());
}

// Pages 3 and 4; AcroForm 5; objects from 6. Page entries give /Annots.
std::unique_ptr<PDFDoc> openTwoPages(const std::string &acroForm, const std::string &page1, const std::string &page2,
                                     const std::vector<std::string> &objects)
{
    testsupport::PdfSpec spec;
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>",
                   "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + page1 + " >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + page2 + " >>", acroForm};
    spec.bodies.insert(spec.bodies.end(), objects.begin(), objects.end());
    return testsupport::openPdf(testsupport::buildPdf(spec));
}

// The widgets of a page as "object:identifier" in list order, standalone ones marked with "s".
std::string pageWidgets(PDFDoc *doc, int page)
{
    std::unique_ptr<FormPageWidgets> widgets(doc->getPage(page)->getFormWidgets());
    if (!widgets) {
        return "(none)";
    }
    std::string text;
    for (int i = 0; i < widgets->getWidgetCount(); ++i) {
        const FormWidget *w = widgets->getWidgetAt(i);
        unsigned p = 0, index = 0;
        FormWidget::decodeID(w->getWidgetID(), &p, &index);
        text += (i ? " " : "") + std::to_string(w->getWidgetRef().num) + (w->getField()->isStandAlone() ? "s" : "") +
                ":" + std::to_string(p) + "." + std::to_string(index);
    }
    return text;
}

TEST(FormPageWidgets, FollowAnnotationOrderThenStandaloneFields)
{
    // Field 6 has widgets 7 (page 2) and 8 (page 1); 9 is a field and widget in one (page 1); 10 and 11 are
    // widgets no field lists (standalone), 12 a square.
    const std::string widget = "/Subtype /Widget /Rect [0 0 10 10]";
    auto doc = openTwoPages("<< /Fields [6 0 R 9 0 R] >>", "/Annots [10 0 R 8 0 R 12 0 R 9 0 R]",
                            "/Annots [7 0 R 11 0 R]",
                            {"<< /FT /Btn /T (f) /Kids [7 0 R 8 0 R] >>", "<< /Parent 6 0 R " + widget + " >>",
                             "<< /Parent 6 0 R " + widget + " >>", "<< /FT /Ch /T (g) " + widget + " >>",
                             "<< /FT /Tx /T (s1) " + widget + " >>", "<< /FT /Sig /T (s2) " + widget + " >>",
                             "<< /Subtype /Square /Rect [0 0 10 10] >>"});
    EXPECT_EQ(pageWidgets(doc.get(), 1), "8:1.0 9:1.1 10s:1.2");
    EXPECT_EQ(pageWidgets(doc.get(), 2), "7:2.0 11s:2.1");
    // A second list numbers the same way.
    EXPECT_EQ(pageWidgets(doc.get(), 1), "8:1.0 9:1.1 10s:1.2");

    // The standalone field's widget is the page's annotation, tied to that field.
    Annots *annots = doc->getPage(1)->getAnnots();
    std::unique_ptr<FormPageWidgets> widgets(doc->getPage(1)->getFormWidgets());
    FormWidget *standalone = widgets->getWidgetAt(2);
    EXPECT_EQ(standalone->getWidgetAnnotation().get(), annots->getAnnot(0));
    EXPECT_EQ(standalone->getWidgetAnnotation()->getField(), standalone->getField());
    EXPECT_EQ(standalone->getFieldType(), formText);
    EXPECT_EQ(visible(*standalone->getFullyQualifiedName()), "s1");
    // The form does not hold it.
    EXPECT_EQ(doc->getCatalog()->getForm()->findWidgetByRef({10, 0}), nullptr);
}

TEST(FormPageWidgets, WithoutFormOrFormWidgets)
{
    // No widget of the page is the form's: the list holds only the standalone fields, numbered from 0.
    const std::string widget = "/Subtype /Widget /Rect [0 0 10 10]";
    auto doc = openTwoPages("<< /Fields [6 0 R] >>", "/Annots [7 0 R 8 0 R]", "",
                            {"<< /FT /Tx /T (a) " + widget + " >>", "<< /FT /Tx /T (b) " + widget + " >>",
                             "<< /FT /Tx /T (c) " + widget + " >>"});
    EXPECT_EQ(pageWidgets(doc.get(), 1), "7s:1.0 8s:1.1");
    EXPECT_EQ(pageWidgets(doc.get(), 2), "");

    // Without AcroForm, widget annotations are still standalone fields.
    testsupport::PdfSpec spec;
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
                   "<< /FT /Tx /T (a) " + widget + " >>"};
    auto bare = testsupport::openPdf(testsupport::buildPdf(spec));
    EXPECT_EQ(bare->getCatalog()->getForm(), nullptr);
    EXPECT_EQ(pageWidgets(bare.get(), 1), "4s:1.0");
}

TEST(FormPageWidgets, OneWidgetSharedByTooManyPagesStops)
{
    // One field's widget listed 9,999 times on each of eleven pages: the pages share the form's one annotation
    // until the shares pass what any real file holds, on the eleventh page.
    constexpr int pages = 11;
    constexpr int listed = 9999;
    const int widgetNum = 4 + pages;
    std::string annots = "[";
    for (int i = 0; i < listed; ++i) {
        annots += std::to_string(widgetNum) + " 0 R ";
    }
    annots += "]";
    testsupport::PdfSpec spec;
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        kids += std::to_string(4 + i) + " 0 R ";
    }
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + std::to_string(widgetNum) +
                       " 0 R] >> >>",
                   "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>", annots};
    for (int i = 0; i < pages; ++i) {
        spec.bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 3 0 R >>");
    }
    spec.bodies.push_back("<< /FT /Tx /T (a) /Subtype /Widget /Rect [0 0 10 10] >>");
    auto doc = testsupport::openPdf(testsupport::buildPdf(spec));
    ErrorCapture errors;
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        Annots *list = doc->getPage(page)->getAnnots();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getNumAnnots() == listed, page < pages);
        EXPECT_EQ(errors.messages().size(), page < pages ? 0u : 1u);
    }
    EXPECT_EQ(errors.messages(),
              std::vector<std::string>{
                  "Annotations likely malformed. Too many references. Stopping processing annots on page 11"});
    FormWidget *widget = doc->getCatalog()->getForm()->findWidgetByRef({widgetNum, 0});
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(doc->getPage(1)->getAnnots()->getAnnot(0), widget->getWidgetAnnotation().get());
}

} // namespace
