#include "forms/FormFieldSignature.h"

#include "annotations/AnnotWidget.h"

FormFieldSignature::FormFieldSignature(PDFDoc *docA, Object &&dict, const Ref ref, FormField *parent, std::set<int> *usedParents)
    : FormField(docA, std::move(dict), ref, parent, usedParents, formSignature)
{
}

FormFieldSignature::~FormFieldSignature() = default;

FormWidgetSignature::FormWidgetSignature(PDFDoc *docA, Object *dictObj, unsigned num, Ref ref, FormField *p)
    : FormWidget(docA, dictObj, num, ref, p)
{
    type = formSignature;
}

FormWidgetSignature::~FormWidgetSignature() = default;

void FormWidgetSignature::updateWidgetAppearance()
{
    if (widget) {
        widget->updateAppearanceStream();
    }
}
