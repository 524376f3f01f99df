// The document's interactive form: its kind, resets, the calculation order and the signature fields.
#include "annotations/AnnotWidget.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "forms/Form.h"
#include "forms/FormFieldSignature.h"
#include "forms/FormWidget.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/Form.h"
#include "frontend-qt6/FormPrivate.h"
#include "frontend-qt6/LinkPrivate.h"

namespace Corvane {

namespace {

// A locked document has no catalog to ask.
Catalog *openCatalog(const DocumentData *doc)
{
    Catalog *catalog = doc->locked ? nullptr : doc->doc->getCatalog();
    // An invalid catalog counts as none, so callers need a single null test for a locked, missing
    // or broken one.
    return catalog && catalog->isValid() ? catalog : nullptr;
}

} // namespace

Document::FormType Document::formType() const
{
    Catalog *catalog = openCatalog(m_doc);
    // A missing catalog is mapped to the core's NoForm, which shares the default branch with core
    // types that have no case here.
    switch (catalog ? catalog->getFormType() : Catalog::NoForm) {
    case Catalog::AcroForm:
        return AcroForm;
    case Catalog::XfaForm:
        return XfaForm;
    default:
        return NoForm;
    }
}

void Document::applyResetFormsLink(const LinkResetForm &link)
{
    Catalog *catalog = openCatalog(m_doc);
    ::Form *form = catalog ? catalog->getForm() : nullptr;
    if (!form) {
        return;
    }
    // The const_cast only serves the accessor's signature: the private data is held through a
    // pointer to const. The downcast is unchecked and rests on the parameter being a
    // LinkResetForm.
    const auto *d = static_cast<const LinkResetFormPrivate *>(LinkPrivate::get(const_cast<LinkResetForm *>(&link)));
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(d->fieldNames.size()));
    for (const QString &name : d->fieldNames) {
        names.push_back(name.toStdString());
    }
    form->reset(names, d->exclude);
}

QList<int> Document::formCalculateOrder() const
{
    QList<int> ids;
    Catalog *catalog = openCatalog(m_doc);
    ::Form *form = catalog ? catalog->getForm() : nullptr;
    if (!form) {
        return ids;
    }
    for (const Ref &ref : form->getCalculateOrder()) {
        // References without a widget are skipped while the order is kept: for A, B and C with B
        // unmatched, the result holds the ids of A and C.
        if (const ::FormWidget *widget = form->findWidgetByRef(ref)) {
            ids.append(static_cast<int>(widget->getWidgetID()));
        }
    }
    return ids;
}

std::vector<std::unique_ptr<FormFieldSignature>> Document::signatures() const
{
    std::vector<std::unique_ptr<FormFieldSignature>> result;
    // The catalog itself is not used here; the test keeps a locked or invalid document from being
    // asked for its fields.
    if (!openCatalog(m_doc)) {
        return result;
    }
    for (::FormFieldSignature *field : m_doc->doc->getSignatureFields()) {
        // A static_cast keeps a null pointer null, so the test below still catches a field that
        // has no widget.
        auto *widget = static_cast<::FormWidgetSignature *>(field->getCreateWidget());
        if (!widget) {
            continue;
        }
        const std::shared_ptr<AnnotWidget> &annot = widget->getWidgetAnnotation();
        ::Page *page = annot ? m_doc->doc->getPage(annot->getPageNum()) : nullptr;
        // A signature whose widget has no annotation is still listed, with a null page.
        result.push_back(std::make_unique<FormFieldSignature>(std::make_unique<FormFieldData>(m_doc, page, widget)));
    }
    return result;
}

} // namespace Corvane
