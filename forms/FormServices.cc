// The form code as the lower layers know it: the catalog's form (Catalog.h), the page's standalone fields and
// widgets (Page.h) and what annotations read of the form (AnnotFormServices.h), declared there and defined
// here, so that any program that links those links these too.

#include <memory>
#include <set>
#include <vector>

#include "annotations/Annot.h"
#include "annotations/AnnotFormServices.h"
#include "annotations/AnnotWidget.h"
#include "annotations/Annots.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "forms/Form.h"
#include "forms/FormField.h"
#include "forms/FormFieldTree.h"
#include "forms/FormWidget.h"

namespace {

static_assert(formSignature == annotFieldTypeSignature, "annotations read signature fields by this number");

class FormCatalogServices final : public CatalogFormServices
{
public:
    Form *createForm(PDFDoc *doc) override { return new Form(doc); }
    void postWidgetsLoad(Form *form) override { form->postWidgetsLoad(); }
    void destroyForm(Form *form) override { delete form; }
};

class FormPageServices final : public PageFormServices
{
public:
    Form *getForm(PDFDoc *doc) override { return doc->getCatalog()->getForm(); }

    std::vector<FormField *> loadStandaloneFields(Page *page, Annots *annots, Form *form) override
    {
        std::vector<FormField *> fields;
        // The fields of one page share one set of reports and one budget, as the trees of a form do.
        const FormFieldTrees::Scope scope(std::make_shared<FormFieldTrees>(page->getDoc()));
        for (const std::shared_ptr<Annot> &annot : annots->getAnnots()) {
            if (annot->getType() != Annot::typeWidget || !annot->getHasRef()) {
                continue;
            }
            if (form && form->findWidgetByRef(annot->getRef())) {
                continue;
            }
            auto *widgetAnnot = dynamic_cast<AnnotWidget *>(annot.get());
            if (!widgetAnnot) {
                continue;
            }
            std::set<int> usedParents;
            std::unique_ptr<FormField> field = Form::createFieldFromDict(annot->getAnnotObj().copy(), page->getDoc(),
                                                                         annot->getRef(), nullptr, &usedParents);
            if (!field->isTerminal() || field->getWidgetCount() != 1) {
                continue;
            }
            field->setStandAlone(true);
            widgetAnnot->setField(field.get());
            FormWidget *widget = field->getWidgetAt(0);
            if (!widget->getWidgetAnnotation()) {
                widget->setWidgetAnnotation(std::shared_ptr<AnnotWidget>(annot, widgetAnnot));
            }
            fields.push_back(field.release());
        }
        return fields;
    }

    void destroyField(FormField *field) override { delete field; }

    FormPageWidgets *createFormWidgets(Annots *annots, int pageNum, Form *form,
                                       const std::vector<FormField *> &standaloneFields) override
    {
        auto widgets = std::make_unique<FormPageWidgets>(annots, static_cast<unsigned>(pageNum), form);
        widgets->addWidgets(standaloneFields, static_cast<unsigned>(pageNum));
        return widgets.release();
    }
};

class FormAnnotServices final : public AnnotFormServices
{
public:
    Form *getForm(PDFDoc *doc) override { return doc->getCatalog()->getForm(); }
    std::shared_ptr<Annot> findWidgetAnnot(Form *form, Ref ref) override
    {
        FormWidget *widget = form->findWidgetByRef(ref);
        return widget ? widget->getWidgetAnnotation() : nullptr;
    }
    bool getNeedAppearances(Form *form) override { return form->getNeedAppearances(); }
    int getFieldType(FormField *field) override { return field->getFieldType(); }
    GfxResources *getDefaultResources(Form *form) override { return form->getDefaultResources(); }
    Object *getDefaultResourcesObject(Form *form) override
    {
        Object *dr = form->getDefaultResourcesObject();
        return dr->isDictObject() ? dr : nullptr;
    }
    std::string getFallbackFontForChar(Form *form, Unicode uChar, const GfxFont &font) override
    {
        return form->getFallbackFontForChar(uChar, font);
    }
};

} // namespace

CatalogFormServices *getBuiltinCatalogFormServices()
{
    static FormCatalogServices services;
    return &services;
}

PageFormServices *getBuiltinPageFormServices()
{
    static FormPageServices services;
    return &services;
}

AnnotFormServices *getBuiltinAnnotFormServices()
{
    static FormAnnotServices services;
    return &services;
}
