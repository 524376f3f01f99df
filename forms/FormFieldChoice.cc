#include "forms/FormFieldChoice.h"

#include "annotations/AnnotWidget.h"

FormFieldChoice::FormFieldChoice(PDFDoc *docA, Object &&dict, const Ref ref, FormField *parent, std::set<int> *usedParents)
    : FormField(docA, std::move(dict), ref, parent, usedParents, formChoice)
{
}

FormFieldChoice::~FormFieldChoice() = default;

FormWidgetChoice::FormWidgetChoice(PDFDoc *docA, Object *dictObj, unsigned num, Ref ref, FormField *p)
    : FormWidget(docA, dictObj, num, ref, p)
{
    type = formChoice;
}

FormWidgetChoice::~FormWidgetChoice() = default;

void FormWidgetChoice::updateWidgetAppearance()
{
    if (widget) {
        widget->updateAppearanceStream();
    }
}
