#ifndef CORVANE_ANNOTATIONS_ANNOTFORMSERVICES_H
#define CORVANE_ANNOTATIONS_ANNOTFORMSERVICES_H

// What annotations read of the document's interactive form, which sits above them. The form code's
// implementation is reached through getBuiltinAnnotFormServices (below); setAnnotFormServices replaces it.
// Without any, every document is read as having no form.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "annotations/VariableTextQuadding.h"
#include "base/CharTypes.h"
#include "base/GooString.h"
#include "objects/Object.h"

class Annot;
class Form;
class FormField;
class GfxFont;
class GfxResources;
class PDFDoc;

// A field as the appearance of its widgets is made from it, read by the form code at the time of the call.
struct AnnotFieldAppearanceData
{
    struct ChoiceOption
    {
        // The display text; none when the option has no text.
        std::optional<GooString> text;
        bool selected = false;
    };

    FormField *field = nullptr;
    // The kinds of AnnotFormServices::getFieldType.
    int type = 4;
    // The field dictionary, for a DR of its own; null when there is none.
    const Object *fieldObject = nullptr;
    // Empty when the field has none of its own or inherited.
    GooString defaultAppearance;
    bool hasQuadding = false;
    VariableTextQuadding quadding = VariableTextQuadding::leftJustified;

    // Buttons: check box 0, push button 1, radio button 2.
    int buttonType = 0;

    bool multiline = false;
    bool password = false;
    bool comb = false;
    int maxLen = 0;
    // What a text field or a combo box shows (the appearance content when one was set); none when nothing.
    std::optional<GooString> text;

    bool combo = false;
    int topIndex = 0;
    std::vector<ChoiceOption> options;

    GooString signatureText;
    GooString signatureLeftText;
    // 0 is automatic.
    double signatureLeftFontSize = 0;
    Ref signatureImage = Ref::INVALID();
};

// The button kinds of AnnotFieldAppearanceData::buttonType.
inline constexpr int annotButtonCheck = 0;
inline constexpr int annotButtonPush = 1;
inline constexpr int annotButtonRadio = 2;

class AnnotFormServices
{
public:
    virtual ~AnnotFormServices();

    // The document's form, built on first use; null when the document has none.
    virtual Form *getForm(PDFDoc *doc) = 0;
    // The widget annotation that the form's widget of that annotation reference already holds; empty when the
    // form has no such widget or the widget has no annotation yet.
    virtual std::shared_ptr<Annot> findWidgetAnnot(Form *form, Ref ref) = 0;
    // Whether the form asks viewers to make the appearances of its fields (NeedAppearances).
    virtual bool getNeedAppearances(Form *form) = 0;
    // The kind of a field as the form code numbers it: button 0, text 1, choice 2, signature 3, undefined 4.
    virtual int getFieldType(FormField *field) = 0;
    // The node over the form's DR; null when it has none.
    virtual GfxResources *getDefaultResources(Form * /*form*/) { return nullptr; }
    // DR itself, or null.
    virtual Object *getDefaultResourcesObject(Form * /*form*/) { return nullptr; }
    // The resource name of a font already in DR that the configuration offers for the character, or empty.
    virtual std::string getFallbackFontForChar(Form * /*form*/, Unicode /*uChar*/, const GfxFont & /*font*/)
    {
        return {};
    }
    // The form's DA and Q.
    virtual GooString getDefaultAppearance(Form * /*form*/) { return {}; }
    virtual VariableTextQuadding getQuadding(Form * /*form*/) { return VariableTextQuadding::leftJustified; }
    // The state of the field that its widgets' appearances show; false (and `data` untouched) when the form
    // code cannot read it.
    virtual bool getFieldAppearanceData(FormField * /*field*/, AnnotFieldAppearanceData * /*data*/) { return false; }
    // Whether the value name (V) of the button field or of one of its button ancestors is `state`.
    virtual bool isButtonInState(FormField * /*field*/, const std::string & /*state*/) { return false; }
};

// The kinds getFieldType gives.
inline constexpr int annotFieldTypeButton = 0;
inline constexpr int annotFieldTypeText = 1;
inline constexpr int annotFieldTypeChoice = 2;
inline constexpr int annotFieldTypeSignature = 3;

// The form code's services, declared here and defined with it (forms/FormServices.cc): a link-time edge that
// no build can lose, where installing them from a static initialiser would vanish from a static archive.
AnnotFormServices *getBuiltinAnnotFormServices();

// Returns the services replaced; null uninstalls.
AnnotFormServices *setAnnotFormServices(AnnotFormServices *services);
// Null while none is installed.
AnnotFormServices *getAnnotFormServices();

#endif
