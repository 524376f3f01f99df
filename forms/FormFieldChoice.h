#ifndef CORVANE_FORMS_FORMFIELDCHOICE_H
#define CORVANE_FORMS_FORMFIELDCHOICE_H

// Choice fields (FT Ch: list boxes and combo boxes) and their widgets, whose appearance is regenerated after a change of the field.

#include <set>

#include "forms/FormField.h"
#include "forms/FormWidget.h"

class FormFieldChoice : public FormField
{
public:
    FormFieldChoice(PDFDoc *docA, Object &&dict, const Ref ref, FormField *parent, std::set<int> *usedParents);
    ~FormFieldChoice() override;
};

class FormWidgetChoice : public FormWidget
{
public:
    FormWidgetChoice(PDFDoc *docA, Object *dictObj, unsigned num, Ref ref, FormField *p);
    ~FormWidgetChoice() override;

    void updateWidgetAppearance() override;
};

#endif
