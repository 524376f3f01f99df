// The form code as the lower layers know it: the catalog's form (Catalog.h), the page's standalone fields and
// widgets (Page.h), the form's actions that the JavaScript scanner reads (JSInfo.h) and what annotations read of
// the form (AnnotFormServices.h), declared there and defined here, so that any program that links those links
// these too.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "annotations/Annot.h"
#include "annotations/AnnotFormServices.h"
#include "annotations/AnnotWidget.h"
#include "annotations/Annots.h"
#include "document/Catalog.h"
#include "document/JSInfo.h"
#include "document/Link.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "forms/Form.h"
#include "forms/FormField.h"
#include "forms/FormFieldButton.h"
#include "forms/FormFieldChoice.h"
#include "forms/FormFieldSignature.h"
#include "forms/FormFieldText.h"
#include "forms/FormFieldTree.h"
#include "forms/FormWidget.h"

namespace {

// Field kinds cross to the annotation code as plain int, for instance through getFieldType, so the
// compiler would not notice if the two sets of numbers drifted apart. This check stops the build
// instead.
static_assert(formButton == annotFieldTypeButton && formText == annotFieldTypeText &&
                  formChoice == annotFieldTypeChoice && formSignature == annotFieldTypeSignature,
              "annotations read field kinds by these numbers");

// Field flags (Ff) that decide how a value is shown.
constexpr unsigned int flagMultiline = 1u << 12;
// The PDF specification counts flag bits from 1, so each shift is one less than the position given
// there: Password is bit position 14 and is written 1u << 13.
constexpr unsigned int flagPassword = 1u << 13;
constexpr unsigned int flagRadio = 1u << 15;
constexpr unsigned int flagPushButton = 1u << 16;
constexpr unsigned int flagCombo = 1u << 17;
constexpr unsigned int flagEdit = 1u << 18;
constexpr unsigned int flagComb = 1u << 24;

// The state shown is read from the dictionaries each time: values change through them and through the
// fields' setters alike.
Object inheritedEntry(FormField *field, const char *key)
{
    Object *obj = field->getFieldObject();
    // A field object that is not a dictionary yields a null object, so the callers' isInt, isArray
    // and isString tests fail and the defaults in their data stay as they were.
    return obj->isDictObject() ? Form::fieldLookup(obj->getDictPtr(), key) : Object(objNull);
}

// Fills the choice data from the dictionaries alone, for a choice field that is not a
// FormFieldChoice object. Options are read first because the selection is found by matching V
// against them, and the text shown is then taken from the selection.
void readChoiceState(FormField *field, unsigned int flags, AnnotFieldAppearanceData *data)
{
    data->combo = flags & flagCombo;
    if (const Object ti = inheritedEntry(field, "TI"); ti.isInt()) {
        data->topIndex = ti.getInt();
    }
    // Runs parallel to data->options: each Opt item adds one entry to both, even a malformed one,
    // so exportValues[i] always belongs to options[i].
    std::vector<std::string> exportValues;
    if (const Object opt = inheritedEntry(field, "Opt"); opt.isArray()) {
        for (int i = 0; i < opt.arrayGetLength(); ++i) {
            const Object item = opt.getArrayItem(i);
            AnnotFieldAppearanceData::ChoiceOption option;
            std::string exportValue;
            if (item.isString()) {
                option.text = *item.getString();
                exportValue = *item.getString();
            } else if (item.isArray() && item.arrayGetLength() == 2) {
                const Object exported = item.getArrayItem(0);
                const Object shown = item.getArrayItem(1);
                if (exported.isString()) {
                    exportValue = *exported.getString();
                }
                if (shown.isString()) {
                    option.text = *shown.getString();
                }
            }
            exportValues.push_back(std::move(exportValue));
            data->options.push_back(std::move(option));
        }
    }
    const Object value = inheritedEntry(field, "V");
    // Marks every option that matches by export value or by shown text, without stopping at the
    // first, so duplicate options are selected together. The result tells whether there was a
    // match.
    auto select = [&](const GooString &v) {
        bool found = false;
        for (size_t i = 0; i < data->options.size(); ++i) {
            if (exportValues[i] == v || (data->options[i].text && *data->options[i].text == v)) {
                data->options[i].selected = true;
                found = true;
            }
        }
        return found;
    };
    bool valueIsOption = false;
    if (value.isString()) {
        valueIsOption = select(*value.getString());
    } else if (value.isArray()) {
        for (int i = 0; i < value.arrayGetLength(); ++i) {
            if (const Object v = value.getArrayItem(i); v.isString()) {
                select(*v.getString());
            }
        }
    }
    // An editable combo box may hold typed text that is not in its list. With options Red and
    // Green and V (Blue), nothing is selected and Blue itself becomes the text.
    if (data->combo && (flags & flagEdit) && value.isString() && !valueIsOption) {
        data->text = *value.getString();
        return;
    }
    // The first selected option in list order supplies the text, whatever the order in V: with
    // options a, b, c and V [(c) (a)], the text is that of a. With no selection the text is left
    // untouched.
    for (const AnnotFieldAppearanceData::ChoiceOption &option : data->options) {
        if (option.selected) {
            data->text = option.text;
            return;
        }
    }
}

// A choice field's options, selection and edited text as the field holds them, so that changes made through its
// setters show before anything is saved.
void readChoiceField(const FormFieldChoice &choice, AnnotFieldAppearanceData *data)
{
    data->combo = choice.isCombo();
    data->topIndex = choice.getTopIndex();
    for (int i = 0; i < choice.getChoiceCount(); ++i) {
        AnnotFieldAppearanceData::ChoiceOption option;
        // A choice without text still gets its entry, which keeps positions in data->options equal
        // to the field's own choice indexes.
        if (const GooString *text = choice.getChoice(i)) {
            option.text = *text;
        }
        option.selected = choice.isSelected(i);
        data->options.push_back(std::move(option));
    }
    // Appearance content takes precedence over the displayed choice. If both are null, data->text
    // is left as it was.
    if (const GooString *shown = choice.getAppearanceChoiceContent() ? choice.getAppearanceChoiceContent()
                                                                      : choice.getDisplayedChoice()) {
        data->text = *shown;
    }
}

// Collects what is needed to draw a field: first the entries common to all kinds, then those of
// its own kind. Pass a freshly made data object, since options are appended and values that are
// not found are not reset. It keeps the field pointer itself, so it must not be used after the
// field is destroyed.
void readFieldAppearanceData(FormField *field, AnnotFieldAppearanceData *data)
{
    data->field = field;
    data->type = field->getFieldType();
    data->fieldObject = field->getFieldObject();
    data->defaultAppearance = field->getDefaultAppearance();
    data->hasQuadding = field->hasQuadding();
    data->quadding = field->getQuadding();
    // Without an integer Ff all bits count as clear, which makes a button a check box and a text
    // field single-line.
    unsigned int flags = 0;
    if (const Object ff = inheritedEntry(field, "Ff"); ff.isInt()) {
        flags = static_cast<unsigned int>(ff.getInt());
    }
    switch (field->getFieldType()) {
    case formButton:
        // The push button bit is tested first and wins if the radio bit is set too. An Ff of 65536
        // (1 << 16) gives a push button, 32768 (1 << 15) a radio button and 0 a check box.
        data->buttonType = (flags & flagPushButton) ? annotButtonPush
                           : (flags & flagRadio)    ? annotButtonRadio
                                                    : annotButtonCheck;
        break;
    case formText:
        data->multiline = flags & flagMultiline;
        data->password = flags & flagPassword;
        data->comb = flags & flagComb;
        if (const Object maxLen = inheritedEntry(field, "MaxLen"); maxLen.isInt()) {
            data->maxLen = maxLen.getInt();
        }
        // A text field shows the appearance content its setter was given, else its value; both live in the
        // field object, which its setters keep in step with V.
        if (const auto *text = dynamic_cast<const FormFieldText *>(field)) {
            if (const GooString *shown = text->getAppearanceContent() ? text->getAppearanceContent()
                                                                       : text->getContent()) {
                data->text = *shown;
            }
        } else if (const Object value = inheritedEntry(field, "V"); value.isString()) {
            data->text = *value.getString();
        }
        break;
    case formChoice:
        // A FormFieldChoice carries its own options and selection, so the flags read above matter
        // only on the dictionary route.
        if (const auto *choice = dynamic_cast<const FormFieldChoice *>(field)) {
            readChoiceField(*choice, data);
        } else {
            readChoiceState(field, flags, data);
        }
        break;
    case formSignature: {
        // The cast is unchecked: it relies on each field of type formSignature being a
        // FormFieldSignature.
        const auto *signature = static_cast<const FormFieldSignature *>(field);
        data->signatureText = signature->getCustomAppearanceContent();
        data->signatureLeftText = signature->getCustomAppearanceLeftContent();
        data->signatureLeftFontSize = signature->getCustomAppearanceLeftFontSize();
        data->signatureImage = signature->getImageResource();
        break;
    }
    default:
        break;
    }
}

// Creates and deletes the catalog's form. createForm hands over a plain owning pointer that must
// come back through destroyForm, and loading after the widgets exist is a separate call, not part
// of construction.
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

    // Builds a field for each widget annotation on the page that the form does not already hold.
    // The caller owns the returned fields and gives each one back through destroyField. A null
    // form is allowed, and then no widget is ruled out as belonging to it.
    std::vector<FormField *> loadStandaloneFields(Page *page, Annots *annots, Form *form) override
    {
        std::vector<FormField *> fields;
        // The fields of one page share one set of reports and one budget, as the trees of a form do.
        const FormFieldTrees::Scope scope(std::make_shared<FormFieldTrees>(page->getDoc()));
        for (const std::shared_ptr<Annot> &annot : annots->getAnnots()) {
            // The reference is needed below, both to look the widget up in the form and to create
            // its field.
            if (annot->getType() != Annot::typeWidget || !annot->getHasRef()) {
                continue;
            }
            // The form already has a field for this widget; a second one would leave two field
            // objects standing for the same annotation.
            if (form && form->findWidgetByRef(annot->getRef())) {
                continue;
            }
            auto *widgetAnnot = dynamic_cast<AnnotWidget *>(annot.get());
            if (!widgetAnnot) {
                continue;
            }
            // Starts empty for each annotation, so parents recorded for one widget have no effect
            // on the next, even where both share a parent.
            std::set<int> usedParents;
            std::unique_ptr<FormField> field = Form::createFieldFromDict(annot->getAnnotObj().copy(), page->getDoc(),
                                                                         annot->getRef(), nullptr, &usedParents);
            // Only a terminal field with exactly one widget is kept, because the code below takes
            // widget 0 to be this annotation's. A rejected field is freed here, before the
            // annotation has been given a pointer to it.
            if (!field->isTerminal() || field->getWidgetCount() != 1) {
                continue;
            }
            field->setStandAlone(true);
            // The annotation receives a plain pointer. It stays valid after release() below, which
            // gives up ownership without moving the field.
            widgetAnnot->setField(field.get());
            FormWidget *widget = field->getWidgetAt(0);
            if (!widget->getWidgetAnnotation()) {
                // This shares ownership with annot while pointing at its AnnotWidget part. A
                // shared_ptr made from widgetAnnot alone would start a second count and delete the
                // annotation twice.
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
        // The form's widgets for the page come first and the standalone ones are added after them.
        // The unique_ptr frees the list if adding throws; on success the caller takes ownership.
        auto widgets = std::make_unique<FormPageWidgets>(annots, static_cast<unsigned>(pageNum), form);
        widgets->addWidgets(standaloneFields, static_cast<unsigned>(pageNum));
        return widgets.release();
    }

    // Walks each root field's tree depth first, so signatures come in tree order. The form must
    // not be null, and the pointers returned still belong to it.
    std::vector<FormFieldSignature *> getSignatureFields(Form *form) override
    {
        std::vector<FormFieldSignature *> fields;
        for (int i = 0; i < form->getRootFieldCount(); ++i) {
            collectSignatureFields(form->getRootFieldAt(i), &fields);
        }
        return fields;
    }

    // Goes by the page's widgets, not the field trees, so a signature field with two widgets on
    // the page is listed twice. The widget list is freed on return, while the field pointers taken
    // from it live on in the result.
    std::vector<FormFieldSignature *> getPageSignatureFields(Page *page) override
    {
        std::vector<FormFieldSignature *> fields;
        const std::unique_ptr<FormPageWidgets> widgets(page->getFormWidgets());
        if (!widgets) {
            return fields;
        }
        for (int i = 0; i < widgets->getWidgetCount(); ++i) {
            FormWidget *widget = widgets->getWidgetAt(i);
            if (widget && widget->getFieldType() == formSignature) {
                fields.push_back(static_cast<FormFieldSignature *>(widget->getField()));
            }
        }
        return fields;
    }

private:
    // The trees' depth is bounded when they are read, so this recursion is bounded too.
    static void collectSignatureFields(FormField *field, std::vector<FormFieldSignature *> *fields)
    {
        // A field with children is only passed through, and its descendants are tested instead.
        // One marked non-terminal but without children is tested itself.
        if (!field->isTerminal() && field->getChildCount() > 0) {
            for (int i = 0; i < field->getChildCount(); ++i) {
                collectSignatureFields(field->getChildAt(i), fields);
            }
        } else if (field->getFieldType() == formSignature) {
            fields->push_back(static_cast<FormFieldSignature *>(field));
        }
    }
};

// Answers the annotations' questions about the form. Most calls pass straight through; the real
// work is in gathering a field's appearance data and in deciding whether a button is in a given
// state.
class FormAnnotServices final : public AnnotFormServices
{
public:
    Form *getForm(PDFDoc *doc) override { return doc->getCatalog()->getForm(); }
    std::shared_ptr<Annot> findWidgetAnnot(Form *form, Ref ref) override
    {
        FormWidget *widget = form->findWidgetByRef(ref);
        // Null means either that the form has no widget with this reference or that the widget has
        // no annotation yet.
        return widget ? widget->getWidgetAnnotation() : nullptr;
    }
    bool getNeedAppearances(Form *form) override { return form->getNeedAppearances(); }
    int getFieldType(FormField *field) override { return field->getFieldType(); }
    GfxResources *getDefaultResources(Form *form) override { return form->getDefaultResources(); }
    Object *getDefaultResourcesObject(Form *form) override
    {
        Object *dr = form->getDefaultResourcesObject();
        // Anything but a dictionary becomes null, so callers need only test the pointer.
        return dr->isDictObject() ? dr : nullptr;
    }
    std::string getFallbackFontForChar(Form *form, Unicode uChar, const GfxFont &font) override
    {
        return form->getFallbackFontForChar(uChar, font);
    }
    GooString getDefaultAppearance(Form *form) override { return form->getDefaultAppearance(); }
    VariableTextQuadding getQuadding(Form *form) override { return form->getQuadding(); }
    bool getFieldAppearanceData(FormField *field, AnnotFieldAppearanceData *data) override
    {
        readFieldAppearanceData(field, data);
        return true;
    }
    bool isButtonInState(FormField *field, const std::string &state) override
    {
        if (const auto *button = dynamic_cast<const FormFieldButton *>(field)) {
            return button->isInState(state.c_str());
        }
        // For buttons without a FormFieldButton object, V may sit on a parent, as with radio
        // buttons grouped under one field. If a child has no V and its parent has V /Yes, the
        // state Yes is found on the second step. The climb ends at the root or at the first
        // ancestor that is not a button.
        for (FormField *f = field; f && f->getFieldType() == formButton; f = f->getParentField()) {
            if (const Object v = f->getFieldObject()->dictLookupFetched("V"); v.isName() && v.getNameString() == state) {
                return true;
            }
        }
        return false;
    }
};

class FormJSInfoServices final : public JSInfoFormServices
{
public:
    std::vector<FormWidget *> getTopLevelTerminalWidgets(Form *form) override
    {
        std::vector<FormWidget *> widgets;
        for (int i = 0; i < form->getRootFieldCount(); ++i) {
            const FormField *field = form->getRootFieldAt(i);
            // Fields below a non-terminal root are left out on purpose of the method's name: only
            // roots that carry widgets themselves contribute, each with all of its widgets.
            if (!field->isTerminal()) {
                continue;
            }
            for (int j = 0; j < field->getWidgetCount(); ++j) {
                widgets.push_back(field->getWidgetAt(j));
            }
        }
        return widgets;
    }
    // Returns a plain pointer that the caller does not own, unlike getFieldAction, whose result
    // belongs to the caller.
    const LinkAction *getActivationAction(FormWidget *widget) override { return widget->getActivationAction(); }
    std::unique_ptr<LinkAction> getFieldAction(FormWidget *widget, int trigger) override
    {
        // The trigger arrives as an int and is cast unchecked, so it must be a value of
        // Annot::FormAdditionalActionsType.
        return widget->getAdditionalAction(static_cast<Annot::FormAdditionalActionsType>(trigger));
    }
};

} // namespace

// Like the three getters after it, this returns one shared object, built on the first call and
// kept until the program ends. Callers must not delete it. The service classes have no data
// members, so sharing them carries no state from one document to another.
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

JSInfoFormServices *getBuiltinJSInfoFormServices()
{
    static FormJSInfoServices services;
    return &services;
}
