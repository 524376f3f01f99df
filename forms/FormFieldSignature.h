#ifndef CORVANE_FORMS_FORMFIELDSIGNATURE_H
#define CORVANE_FORMS_FORMFIELDSIGNATURE_H

// Signature fields (FT Sig) and their widgets, whose appearance is regenerated when the field changes.

#include <set>

#include "forms/FormField.h"
#include "forms/FormWidget.h"

class FormFieldSignature : public FormField
{
public:
    FormFieldSignature(PDFDoc *docA, Object &&dict, const Ref ref, FormField *parent, std::set<int> *usedParents);
    ~FormFieldSignature() override;
};

class FormWidgetSignature : public FormWidget
{
public:
    FormWidgetSignature(PDFDoc *docA, Object *dictObj, unsigned num, Ref ref, FormField *p);
    ~FormWidgetSignature() override;

    void updateWidgetAppearance() override;
};

#endif
