#ifndef CORVANE_ANNOTATIONS_ANNOTFORMSERVICES_H
#define CORVANE_ANNOTATIONS_ANNOTFORMSERVICES_H

// What annotations read of the document's interactive form, which sits above them: the form code installs its
// implementation here. Without one, every document is read as having no form.

#include <memory>

#include "objects/Object.h"

class Annot;
class Form;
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
};

// Returns the services replaced; null uninstalls.
AnnotFormServices *setAnnotFormServices(AnnotFormServices *services);
// Null while none is installed.
AnnotFormServices *getAnnotFormServices();

#endif
