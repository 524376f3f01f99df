#include "forms/FormFieldButton.h"

FormFieldButton::FormFieldButton(PDFDoc *docA, Object &&dict, const Ref ref, FormField *parent,
                                 std::set<int> *usedParents)
    : FormField(docA, std::move(dict), ref, parent, usedParents, formButton)
{
}

FormFieldButton::~FormFieldButton() = default;

FormWidgetButton::FormWidgetButton(PDFDoc *docA, Object *dictObj, unsigned num, Ref ref, FormField *p)
    : FormWidget(docA, dictObj, num, ref, p)
{
    type = formButton;
}

FormWidgetButton::~FormWidgetButton() = default;

void FormWidgetButton::updateWidgetAppearance() {}
