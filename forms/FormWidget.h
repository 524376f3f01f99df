#ifndef CORVANE_FORMS_FORMWIDGET_H
#define CORVANE_FORMS_FORMWIDGET_H

// The widget that ties a terminal field to one widget annotation, shared with the page's annotation list. Its
// kinds regenerate the annotation's appearance after a change of the field.

#include <memory>
#include <string>

#include "annotations/Annot.h"
#include "forms/FormField.h"
#include "objects/Object.h"

class AnnotWidget;
class GooString;
class LinkAction;
class PDFDoc;
class XRef;

class FormWidget
{
public:
    // `aobj` is copied; `num` is the widget's index among the field's widgets.
    FormWidget(PDFDoc *docA, Object *aobj, unsigned num, Ref aref, FormField *fieldA);
    virtual ~FormWidget();
    FormWidget(const FormWidget &) = delete;
    FormWidget &operator=(const FormWidget &) = delete;

    virtual void updateWidgetAppearance() = 0;

    FormField *getField() const { return field; }
    FormFieldType getFieldType() const { return type; }
    const std::shared_ptr<AnnotWidget> &getWidgetAnnotation() const { return widget; }
    void setWidgetAnnotation(std::shared_ptr<AnnotWidget> annot) { widget = std::move(annot); }
    Ref getWidgetRef() const { return ref; }
    Object *getWidgetObject() { return &obj; }
    unsigned getIndexInField() const { return widgetNum; }
    // page × 65536 + index in the page's widget list; 0 until a page list numbers the widget.
    unsigned getWidgetID() const { return ID; }
    void setWidgetID(unsigned id) { ID = id; }

    // Once: later calls keep the annotation made or attached first.
    void createWidgetAnnotation();

    // Without an annotation: false, and the outputs as they were.
    bool inRect(double x, double y) const;
    void getRect(double *x1, double *y1, double *x2, double *y2) const;

    bool isReadOnly() const;
    void setReadOnly(bool value);

    static unsigned encodeID(unsigned pageNum, unsigned fieldNum);
    static void decodeID(unsigned id, unsigned *pageNum, unsigned *fieldNum);

    const GooString *getPartialName() const;
    void setPartialName(const GooString &name);
    const GooString *getAlternateUiName() const;
    const GooString *getMappingName() const;
    const GooString *getFullyQualifiedName() const;

    // The annotation's /A action, owned by it; null without annotation or action.
    LinkAction *getActivationAction() const;
    // A new action for a field trigger, owned by the caller; null without annotation.
    std::unique_ptr<LinkAction> getAdditionalAction(Annot::FormAdditionalActionsType type) const;
    bool setAdditionalAction(Annot::FormAdditionalActionsType type, const std::string &js);

    void print(int indent) const;

protected:
    std::shared_ptr<AnnotWidget> widget;
    FormField *field;
    FormFieldType type = formUndefined;
    Object obj;
    Ref ref;
    PDFDoc *doc;
    XRef *xref;
    unsigned widgetNum;
    unsigned ID = 0;
};

// A PDFDocEncoding text as UTF-16BE behind the byte-order mark FE FF.
std::string pdfDocEncodingToUTF16(const std::string &orig);

#endif
