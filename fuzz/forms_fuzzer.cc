// Opens arbitrary bytes as a document and reads its interactive form: the AcroForm entries, every field tree
// (kinds, flags, names, lookups by name, by reference text and by reference), the widgets of the first pages with
// their annotations, actions and identifiers, resets, drawing, and the setters that write fields and field
// actions.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "annotations/AnnotWidget.h"
#include "document/Catalog.h"
#include "document/Link.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "forms/Form.h"
#include "forms/FormField.h"
#include "forms/FormWidget.h"
#include "fuzz/PdfFuzzing.h"

namespace {

// Bounds that keep one input fast.
constexpr int maxPages = 4;
// Bounds two separate counts: the fields walked over all trees together, and the widgets changed
// on each page.
constexpr int maxFields = 256;

// Depth first, a field before its children. The counter and the name list are shared by every root
// tree, so the limit holds for the whole form, and the names gathered here later feed the reset
// calls.
void walk(Form *form, FormField *field, int *visited, std::vector<std::string> *names)
{
    // The 256th field is still read and the 257th returns. The counter is never lowered, so once
    // it passes the limit every remaining child and root returns at once.
    if (++*visited > maxFields) {
        return;
    }
    field->isReadOnly();
    field->getDefaultAppearance();
    const std::string name = field->getFullyQualifiedName()->toStr();
    // The first eight fields find their own name in the list when it is checked below; later ones
    // are compared with those eight.
    if (names->size() < 8) {
        names->push_back(name);
    }
    form->findFieldByFullyQualifiedNameOrRef(name);
    const Ref ref = field->getFieldRef();
    // Spells the reference as PDF text, so object 12 of generation 0 is looked up as "12 0 R".
    form->findFieldByFullyQualifiedNameOrRef(std::to_string(ref.num) + " " + std::to_string(ref.gen) + " R");
    field->isAmongExcludedFields(*names);
    for (int i = 0; i < field->getWidgetCount(); ++i) {
        FormWidget *widget = field->getWidgetAt(i);
        form->findWidgetByRef(widget->getWidgetRef());
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        widget->getRect(&x1, &y1, &x2, &y2);
        widget->getActivationAction();
        widget->getAdditionalAction(Annot::actionFieldModified);
    }
    for (int i = 0; i < field->getChildCount(); ++i) {
        walk(form, field->getChildAt(i), visited, names);
    }
}

// The index varies the edits: 5 flips the read-only flag, renames the field and uses action type 5
// % 4 = 1. A field reached through two widgets is flipped twice, which restores its flag.
void change(FormField *field, int i)
{
    field->setReadOnly(!field->isReadOnly());
    if (i % 2) {
        field->setPartialName(GooString("renamed"));
    }
    for (int w = 0; w < std::min(field->getWidgetCount(), 4); ++w) {
        FormWidget *widget = field->getWidgetAt(w);
        widget->setAdditionalAction(static_cast<Annot::FormAdditionalActionsType>(i % 4), "event.rc = true;");
        widget->getAdditionalAction(static_cast<Annot::FormAdditionalActionsType>(i % 4));
        widget->updateWidgetAppearance();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::unique_ptr<PDFDoc> doc = pdffuzzing::openDocument(data, size);
    if (!doc) {
        return 0;
    }
    Form *form = doc->getCatalog()->getForm();
    std::vector<std::string> names;
    // A document without a form skips this block but still has its pages drawn.
    if (form) {
        form->getNeedAppearances();
        form->getDefaultResources();
        form->getCalculateOrder();
        int visited = 0;
        for (int i = 0; i < form->getRootFieldCount(); ++i) {
            walk(form, form->getRootFieldAt(i), &visited, &names);
        }
        // The same names are reset under both values of the flag, then an empty list is tried.
        // This comes before any change(), so the lookups and resets work on fields not yet
        // renamed.
        form->reset(names, true);
        form->reset(names, false);
        form->reset({}, false);
    }

    const int pages = std::min(doc->getNumPages(), maxPages);
    pdffuzzing::NullOutputDev dev;
    for (int pageNum = 1; pageNum <= pages; ++pageNum) {
        Page *page = doc->getPage(pageNum);
        if (!page) {
            continue;
        }
        // The caller owns the returned set, so it is freed at the end of each page's turn.
        std::unique_ptr<FormPageWidgets> widgets(page->getFormWidgets());
        if (widgets) {
            for (int i = 0; i < std::min(widgets->getWidgetCount(), maxFields); ++i) {
                FormWidget *widget = widgets->getWidgetAt(i);
                widget->getFullyQualifiedName();
                widget->inRect(10, 10);
                if (const std::shared_ptr<AnnotWidget> &annot = widget->getWidgetAnnotation()) {
                    annot->getAdditionalAction(Annot::actionCursorEntering);
                }
                change(widget->getField(), i);
            }
        }
        // Drawn after the edits, so the page is displayed with the altered fields. The last flag
        // is true on even pages, which tries both values from two pages on.
        doc->displayPage(&dev, pageNum, 18, 18, 0, true, false, pageNum % 2 == 0);
    }
    return 0;
}
