#ifndef CORVANE_ANNOTATIONS_ANNOTWIDGET_H
#define CORVANE_ANNOTATIONS_ANNOTWIDGET_H

// The widget annotation of a form field: shared between the page's list and the form's widget, which made it.
// It reads the widget entries (/H, /MK, /A, /AA, /BS), hands out the annotation's and the field's additional
// actions, writes field actions as JavaScript actions, and draws the field's appearance. The form and the
// field are the form code's, reached through AnnotFormServices.

#include <memory>
#include <optional>
#include <string>

#include "annotations/Annot.h"
#include "annotations/AnnotAppearanceCharacs.h"

class Form;
class FormField;
class FontSubsetter;
class LinkAction;

class AnnotWidget : public Annot
{
public:
    enum AnnotWidgetHighlightMode
    {
        highlightModeNone,    // N
        highlightModeInvert,  // I, and anything /H does not name
        highlightModeOutline, // O
        highlightModePush     // P, and T
    };

    // A widget read from a page without its field (the field may be given later).
    AnnotWidget(PDFDoc *docA, Object &&dictObject, const Object &refObj);
    // The widget of a form field, over a copy of the widget dictionary object.
    AnnotWidget(PDFDoc *docA, Object *dictObject, Object *refObj, FormField *fieldA);
    ~AnnotWidget() override;

    void draw(Gfx *gfx, bool printing) override;

    // Builds the field's normal appearance and makes it the current one; `addedDingbatsResource`, when given,
    // tells whether it needs a ZapfDingbats font its resources do not hold.
    void generateFieldAppearance(bool *addedDingbatsResource);
    // Regenerates the field's appearance and stores it in the document: a new /AP /N stream object the first
    // time, the same object replaced afterwards.
    void updateAppearanceStream();

    // The annotation's own triggers, and the field's (K, F, V, C), parsed anew; owned by the caller.
    std::unique_ptr<LinkAction> getAdditionalAction(AdditionalActionsType type);
    std::unique_ptr<LinkAction> getFormAdditionalAction(FormAdditionalActionsType type);
    // Stores a JavaScript action under the field trigger's key of /AA (made when missing) and records the
    // changed object; false when neither /AA nor the annotation is an indirect object to record it under.
    bool setFormAdditionalAction(FormAdditionalActionsType type, const std::string &js);

    // No widget subsets its fonts: always empty.
    std::optional<std::string> subsetFonts(const FontSubsetter *subsetter, const std::string &fontName);

    AnnotWidgetHighlightMode getMode() const { return mode; }
    AnnotAppearanceCharacs *getAppearCharacs() const { return appearCharacs.get(); }
    void setAppearCharacs(std::unique_ptr<AnnotAppearanceCharacs> &&appearCharacsA)
    {
        appearCharacs = std::move(appearCharacsA);
    }
    // The activation action (/A), owned by the annotation; null without one.
    LinkAction *getAction() const { return action.get(); }
    // /AA as stored: a reference or a dictionary, or null.
    const Object &getAdditionalActions() const { return additionalActions; }
    Form *getForm() const { return form; }
    FormField *getField() const { return field; }
    // A widget read from a page is given its field when the page makes one for it.
    void setField(FormField *fieldA) { field = fieldA; }

private:
    void initialize(PDFDoc *docA, Dict *dict);
    // The field's normal appearance made from its state, not installed; a null object without a field whose
    // state the form code can read. `checkBox`, when given, tells whether the field is a check box.
    Object makeFieldAppearance(bool *addedDingbatsResource, bool *checkBox);
    bool formNeedsAppearances() const;
    bool isSignatureField() const;

    Form *form = nullptr;
    FormField *field = nullptr;
    AnnotWidgetHighlightMode mode = highlightModeInvert;
    std::unique_ptr<AnnotAppearanceCharacs> appearCharacs;
    std::unique_ptr<LinkAction> action;
    Object additionalActions;
};

#endif
