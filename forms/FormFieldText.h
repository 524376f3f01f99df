#ifndef CORVANE_FORMS_FORMFIELDTEXT_H
#define CORVANE_FORMS_FORMFIELDTEXT_H

// Text fields (FT Tx) and their widgets, whose appearance is regenerated after a change of the field.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "forms/FormField.h"
#include "forms/FormWidget.h"

class FormFieldText : public FormField
{
public:
    FormFieldText(PDFDoc *docA, Object &&dict, const Ref ref, FormField *parent, std::set<int> *usedParents);
    ~FormFieldText() override;

    // Splits a default-appearance string into `daToks` at white space as the content lexer knows it; the
    // index of the last token equal to `searchTok`, if any.
    static std::optional<size_t> tokenizeDA(const std::string &daString, std::vector<std::string> *daToks,
                                            const char *searchTok);
};

class FormWidgetText : public FormWidget
{
public:
    FormWidgetText(PDFDoc *docA, Object *dictObj, unsigned num, Ref ref, FormField *p);
    ~FormWidgetText() override;

    void updateWidgetAppearance() override;
};

#endif
