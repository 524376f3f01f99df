#ifndef CORVANE_FORMS_FORMFIELDBUTTON_H
#define CORVANE_FORMS_FORMFIELDBUTTON_H

// Button fields (FT Btn: check boxes, radio buttons and push buttons) and their widgets. Their states are
// selected through the widgets' appearance states, so a change of the field regenerates no appearance.

#include <set>

#include "forms/FormField.h"
#include "forms/FormWidget.h"

class FormFieldButton : public FormField
{
public:
    FormFieldButton(PDFDoc *docA, Object &&dict, const Ref ref, FormField *parent, std::set<int> *usedParents);
    ~FormFieldButton() override;
};

class FormWidgetButton : public FormWidget
{
public:
    FormWidgetButton(PDFDoc *docA, Object *dictObj, unsigned num, Ref ref, FormField *p);
    ~FormWidgetButton() override;

    void updateWidgetAppearance() override;
};

#endif
