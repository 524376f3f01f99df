/*
 * Stands between one widget annotation and the form field it belongs to: name and read-only calls
 * go to the field, position and action calls to the annotation. There is no annotation until
 * createWidgetAnnotation or setWidgetAnnotation supplies one, so those calls test for it first.
 * The field pointer is used untested and must stay valid as long as such calls are made.
 */
#include "forms/FormWidget.h"

#include <cstdio>

#include "annotations/AnnotWidget.h"
#include "base/UTF.h"
#include "document/Link.h"
#include "document/PDFDoc.h"

FormWidget::FormWidget(PDFDoc *docA, Object *aobj, unsigned num, Ref aref, FormField *fieldA)
    : field(fieldA), obj(aobj->copy()), ref(aref), doc(docA), xref(docA->getXRef()), widgetNum(num)
{
}

FormWidget::~FormWidget() = default;

void FormWidget::createWidgetAnnotation()
{
    if (widget) {
        return;
    }
    Object refObj(ref);
    widget = std::make_shared<AnnotWidget>(doc, &obj, &refObj, field);
}

bool FormWidget::inRect(double x, double y) const
{
    return widget && widget->inRect(x, y);
}

void FormWidget::getRect(double *x1, double *y1, double *x2, double *y2) const
{
    if (widget) {
        widget->getRect(x1, y1, x2, y2);
    }
}

bool FormWidget::isReadOnly() const
{
    return field->isReadOnly();
}

void FormWidget::setReadOnly(bool value)
{
    field->setReadOnly(value);
}

unsigned FormWidget::encodeID(unsigned pageNum, unsigned fieldNum)
{
    // Page 3 with index 5 gives 3 × 65536 + 5 = 196613, which decodeID splits into 3 and 5 again.
    // An index of 65536 or more would carry into the page half.
    return (pageNum << 16) + fieldNum;
}

void FormWidget::decodeID(unsigned id, unsigned *pageNum, unsigned *fieldNum)
{
    *pageNum = id >> 16;
    *fieldNum = id & 0xffff;
}

const GooString *FormWidget::getPartialName() const
{
    return field->getPartialName();
}

void FormWidget::setPartialName(const GooString &name)
{
    field->setPartialName(name);
}

const GooString *FormWidget::getAlternateUiName() const
{
    return field->getAlternateUiName();
}

const GooString *FormWidget::getMappingName() const
{
    return field->getMappingName();
}

const GooString *FormWidget::getFullyQualifiedName() const
{
    return field->getFullyQualifiedName();
}

LinkAction *FormWidget::getActivationAction() const
{
    return widget ? widget->getAction() : nullptr;
}

std::unique_ptr<LinkAction> FormWidget::getAdditionalAction(Annot::FormAdditionalActionsType t) const
{
    return widget ? widget->getFormAdditionalAction(t) : nullptr;
}

bool FormWidget::setAdditionalAction(Annot::FormAdditionalActionsType t, const std::string &js)
{
    return widget && widget->setFormAdditionalAction(t, js);
}

void FormWidget::print(int indent) const
{
    // The empty string, padded to `indent` columns, makes the indentation.
    std::printf("%*s+ (%d %d): [widget]\n", indent, "", ref.num, ref.gen);
}

std::string pdfDocEncodingToUTF16(const std::string &orig)
{
    std::string result;
    result.reserve(2 * orig.size() + 2);
    result += '\xfe';
    result += '\xff';
    for (const char c : orig) {
        // Without the cast, bytes from 0x80 up would become negative indexes where char is signed.
        const Unicode u = pdfDocEncoding[static_cast<unsigned char>(c)];
        // High byte first, as the mark announces: 'A' becomes 00 41.
        result += static_cast<char>((u >> 8) & 0xff);
        result += static_cast<char>(u & 0xff);
    }
    return result;
}
