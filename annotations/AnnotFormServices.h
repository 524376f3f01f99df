#ifndef CORVANE_ANNOTATIONS_ANNOTFORMSERVICES_H
#define CORVANE_ANNOTATIONS_ANNOTFORMSERVICES_H

// What annotations read of the document's interactive form, which sits above them. The form code's
// implementation is reached through getBuiltinAnnotFormServices (below); setAnnotFormServices replaces it.
// Without any, every document is read as having no form.

#include <memory>
#include <string>

#include "base/CharTypes.h"
#include "objects/Object.h"

class Annot;
class Form;
class FormField;
class GfxFont;
class GfxResources;
class PDFDoc;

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
};

// The kind getFieldType gives a signature field.
inline constexpr int annotFieldTypeSignature = 3;

// The form code's services, declared here and defined with it (forms/FormServices.cc): a link-time edge that
// no build can lose, where installing them from a static initialiser would vanish from a static archive.
AnnotFormServices *getBuiltinAnnotFormServices();

// Returns the services replaced; null uninstalls.
AnnotFormServices *setAnnotFormServices(AnnotFormServices *services);
// Null while none is installed.
AnnotFormServices *getAnnotFormServices();

#endif
