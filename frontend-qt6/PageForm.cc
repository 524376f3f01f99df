// The page's doorway to its form fields.
#include "document/Page.h"
#include "forms/Form.h"
#include "forms/FormFieldButton.h"
#include "forms/FormFieldChoice.h"
#include "forms/FormFieldSignature.h"
#include "forms/FormFieldText.h"
#include "forms/FormWidget.h"
#include "frontend-qt6/Form.h"
#include "frontend-qt6/FormPrivate.h"
#include "frontend-qt6/Page.h"
#include "frontend-qt6/PageData.h"

namespace Corvane {

// The core's field type picks the frontend class, and each field gets a record of its own naming
// the document, the page and the widget. A type outside the four gives null, which formFields
// takes as a sign to leave the widget out.
std::unique_ptr<FormField> makeFormField(DocumentData *doc, ::Page *page, ::FormWidget *widget)
{
    switch (widget->getFieldType()) {
    case formButton:
        return std::make_unique<FormFieldButton>(std::make_unique<FormFieldData>(doc, page, widget));
    case formText:
        return std::make_unique<FormFieldText>(std::make_unique<FormFieldData>(doc, page, widget));
    case formChoice:
        return std::make_unique<FormFieldChoice>(std::make_unique<FormFieldData>(doc, page, widget));
    case formSignature:
        return std::make_unique<FormFieldSignature>(std::make_unique<FormFieldData>(doc, page, widget));
    default:
        return nullptr;
    }
}

std::vector<std::unique_ptr<FormField>> Page::formFields() const
{
    std::vector<std::unique_ptr<FormField>> fields;
    // The list is owned here and freed on every return path.
    const std::unique_ptr<FormPageWidgets> widgets(m_page->page->getFormWidgets());
    if (!widgets) {
        return fields;
    }
    // The widget count is only an upper bound: with five widgets, one of them of an unhandled
    // type, four fields come back, so a position in the result need not be the widget's index.
    fields.reserve(static_cast<size_t>(widgets->getWidgetCount()));
    for (int i = 0; i < widgets->getWidgetCount(); ++i) {
        if (::FormWidget *widget = widgets->getWidgetAt(i)) {
            if (std::unique_ptr<FormField> field = makeFormField(m_page->parentDoc, m_page->page, widget)) {
                fields.push_back(std::move(field));
            }
        }
    }
    return fields;
}

} // namespace Corvane
