#include "forms/FormFieldText.h"

#include "annotations/AnnotWidget.h"
#include "annotations/DefaultAppearance.h"

FormFieldText::FormFieldText(PDFDoc *docA, Object &&dict, const Ref ref, FormField *parent, std::set<int> *usedParents)
    : FormField(docA, std::move(dict), ref, parent, usedParents, formText)
{
}

FormFieldText::~FormFieldText() = default;

std::optional<size_t> FormFieldText::tokenizeDA(const std::string &daString, std::vector<std::string> *daToks,
                                                const char *searchTok)
{
    return DefaultAppearance::tokenize(daString, daToks, searchTok);
}

FormWidgetText::FormWidgetText(PDFDoc *docA, Object *dictObj, unsigned num, Ref ref, FormField *p)
    : FormWidget(docA, dictObj, num, ref, p)
{
    type = formText;
}

FormWidgetText::~FormWidgetText() = default;

void FormWidgetText::updateWidgetAppearance()
{
    if (widget) {
        widget->updateAppearanceStream();
    }
}
