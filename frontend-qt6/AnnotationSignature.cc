// Signature annotations: a new signature field made when the annotation is added to a page, signed later
// through a frontend field over its widget.
#include <memory>
#include <string>
#include <variant>

#include "annotations/AnnotColor.h"
#include "annotations/AnnotWidget.h"
#include "base/Error.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "forms/FormFieldSignature.h"
#include "frontend-qt6/Annotation.h"
#include "frontend-qt6/AnnotationPrivate.h"
#include "frontend-qt6/Conversions.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/Form.h"
#include "frontend-qt6/FormPrivate.h"

namespace Corvane {

// Holds the inputs for the new signature field and, once that exists, the field itself. The look,
// texts, image path and name are read once, in createNativeAnnot, while the getters keep returning
// the stored values. An empty field pointer means that there is nothing to sign yet.
class SignatureAnnotationPrivate : public AnnotationPrivate
{
public:
    std::unique_ptr<Annotation> createAlias() override
    {
        return std::unique_ptr<Annotation>(new SignatureAnnotation(*this));
    }
    std::shared_ptr<Annot> createNativeAnnot(::Page *destPage, DocumentData *doc) override;

    QString text;
    QString leftText;
    double fontSize = 10.0;
    double leftFontSize = 20.0;
    QColor fontColor = Qt::red;
    QColor borderColor = Qt::red;
    double borderWidth = 1.5;
    QColor backgroundColor = QColor(240, 240, 240);
    QString imagePath;
    QString fieldPartialName;
    // Overwritten by each sign() call, successful or not, so it describes the latest attempt only.
    SigningErrorDetails lastSigningErrorDetails;
    // Shared with the document's form, which lists it from now on.
    std::shared_ptr<::FormFieldSignature> field;
};

// Lets the core document create field, form widget and annotation widget together, then binds this
// object to the annotation widget and moves the stored base values into it. Returns null when the
// core refuses, with field and nativeAnnot left as they were.
std::shared_ptr<Annot> SignatureAnnotationPrivate::createNativeAnnot(::Page *destPage, DocumentData *doc)
{
    corePage = destPage;
    documentData = doc;
    const PDFRectangle rect = newAnnotRect(destPage);
    // Both texts are passed by reference below, so these locals have to live until createSignature
    // returns.
    const std::unique_ptr<GooString> coreText = QStringToUnicodeGooString(text);
    const std::unique_ptr<GooString> coreLeftText = QStringToUnicodeGooString(leftText);
    std::variant<PDFDoc::SignatureData, CryptoSign::SigningErrorMessage> made = doc->doc->createSignature(
        destPage, QStringToGooString(fieldPartialName), rect, *coreText, *coreLeftText, fontSize, leftFontSize,
        annotColorFromQColor(fontColor), borderWidth, annotColorFromQColor(borderColor),
        annotColorFromQColor(backgroundColor), imagePath.toStdString());
    // The variant holds either the created objects or an error message, and this test must come
    // before the std::get below, which would throw on the error alternative.
    if (const auto *failure = std::get_if<CryptoSign::SigningErrorMessage>(&made)) {
        // The message goes in as an argument, not as the format, so braces in its text are not
        // taken for placeholders.
        error(errInternal, -1, "{0:s}", failure->message.text.c_str());
        return nullptr;
    }
    PDFDoc::SignatureData &created = std::get<PDFDoc::SignatureData>(made);
    created.formWidget->updateWidgetAppearance();
    // Only the field is moved out of the result; annotWidget is still needed for bind.
    field = std::move(created.field);

    // The widget keeps the look the core gave it (flags, border); the texts of the base go in, so that what the
    // caller set is not lost.
    bind(created.annotWidget, destPage, doc);
    // The public setters are reached through a temporary handle on this same object. It has to
    // come after bind: with nativeAnnot set they write to the core annotation, before that they
    // would only store into the fields again.
    std::unique_ptr<Annotation> q = createAlias();
    // Values the caller never set are skipped, so that an empty one does not overwrite what the
    // core gave the widget.
    if (!author.isEmpty()) {
        q->setAuthor(author);
    }
    if (!contents.isEmpty()) {
        q->setContents(contents);
    }
    if (!uniqueName.isEmpty()) {
        q->setUniqueName(uniqueName);
    }
    // An invalid QDateTime means no date was set. The modification date is not handled here, as
    // later writes would stamp it again; restoreModificationDate is there for that.
    if (creationDate.isValid()) {
        q->setCreationDate(creationDate);
    }
    // The core annotation now has the strings, and the fields are not read while attached.
    author.clear();
    contents.clear();
    uniqueName.clear();
    revisions.clear();
    return nativeAnnot;
}

SignatureAnnotation::SignatureAnnotation() : Annotation(*new SignatureAnnotationPrivate) {}
// For createAlias, which needs a second handle on existing data.
SignatureAnnotation::SignatureAnnotation(SignatureAnnotationPrivate &dd) : Annotation(dd) {}
SignatureAnnotation::~SignatureAnnotation() = default;

namespace {

// The cast relies on both constructors supplying a SignatureAnnotationPrivate. A const handle
// yields writable data, which the setters and sign() use.
SignatureAnnotationPrivate *signatureData(const SignatureAnnotation *annotation)
{
    return static_cast<SignatureAnnotationPrivate *>(AnnotationPrivate::get(annotation));
}

} // namespace

// Reports the widget subtype, so code that needs the signature functions cannot recognise this
// class by subType() alone.
Annotation::SubType SignatureAnnotation::subType() const
{
    return Widget;
}

// Like the other appearance setters, this has to run before the annotation is added to a page to
// affect the field created there.
void SignatureAnnotation::setText(const QString &text)
{
    signatureData(this)->text = text;
}

void SignatureAnnotation::setLeftText(const QString &text)
{
    signatureData(this)->leftText = text;
}

double SignatureAnnotation::fontSize() const
{
    return signatureData(this)->fontSize;
}

void SignatureAnnotation::setFontSize(double fontSize)
{
    signatureData(this)->fontSize = fontSize;
}

double SignatureAnnotation::leftFontSize() const
{
    return signatureData(this)->leftFontSize;
}

void SignatureAnnotation::setLeftFontSize(double fontSize)
{
    signatureData(this)->leftFontSize = fontSize;
}

QColor SignatureAnnotation::fontColor() const
{
    return signatureData(this)->fontColor;
}

void SignatureAnnotation::setFontColor(const QColor &color)
{
    signatureData(this)->fontColor = color;
}

QColor SignatureAnnotation::borderColor() const
{
    return signatureData(this)->borderColor;
}

void SignatureAnnotation::setBorderColor(const QColor &color)
{
    signatureData(this)->borderColor = color;
}

double SignatureAnnotation::borderWidth() const
{
    return signatureData(this)->borderWidth;
}

void SignatureAnnotation::setBorderWidth(double width)
{
    signatureData(this)->borderWidth = width;
}

QColor SignatureAnnotation::backgroundColor() const
{
    return signatureData(this)->backgroundColor;
}

void SignatureAnnotation::setBackgroundColor(const QColor &color)
{
    signatureData(this)->backgroundColor = color;
}

QString SignatureAnnotation::imagePath() const
{
    return signatureData(this)->imagePath;
}

// Only stores the path; it is handed to the core as UTF-8 when the field is created.
void SignatureAnnotation::setImagePath(const QString &path)
{
    signatureData(this)->imagePath = path;
}

QString SignatureAnnotation::fieldPartialName() const
{
    return signatureData(this)->fieldPartialName;
}

void SignatureAnnotation::setFieldPartialName(const QString &name)
{
    signatureData(this)->fieldPartialName = name;
}

// Signs through a short-lived frontend field over the core field's widget and translates its
// result. The annotation must have been added to a page first; otherwise it fails with details
// that say so.
SigningResult SignatureAnnotation::sign(const QString &outputFileName, const PDFConverter::NewSignatureData &data)
{
    SignatureAnnotationPrivate *d = signatureData(this);
    if (!d->field || !d->corePage) {
        d->lastSigningErrorDetails =
            SigningErrorDetails{QStringLiteral("The signature annotation is not on a page: there is no field to sign"), 0};
        return SigningFailed;
    }
    ::FormWidget *widget = d->field->getCreateWidget();
    if (!widget) {
        d->lastSigningErrorDetails = SigningErrorDetails{QStringLiteral("The signature field has no widget"), 0};
        return SigningFailed;
    }
    // Inside this namespace the unqualified name is the frontend's field class, not the core one
    // stored in field.
    const FormFieldSignature temporary(std::make_unique<FormFieldData>(d->documentData, d->corePage, widget));
    const FormFieldSignature::SigningResult result = temporary.sign(outputFileName, data);
    // Copied out now because the temporary field, and the details it holds, end with this
    // function.
    d->lastSigningErrorDetails = temporary.lastSigningErrorDetails();
    switch (result) {
    case FormFieldSignature::FieldNotSignable:
        return SignatureFieldInUse;
    case FormFieldSignature::FieldSigningFailed:
        return SigningFailed;
    case FormFieldSignature::FieldSigned:
        return SigningSucceeded;
    // These results are cast by number, so both enumerations must keep equal values for them. The
    // three above are mapped by name.
    case FormFieldSignature::FieldSigningInternalError:
    case FormFieldSignature::FieldSigningKeyMissing:
    case FormFieldSignature::FieldSigningWriteFailed:
    case FormFieldSignature::FieldSigningReservedSix:
    case FormFieldSignature::FieldSigningReservedSeven:
    case FormFieldSignature::FieldSigningTypeUnsupported:
        return static_cast<SigningResult>(result);
    }
    // Reached only for a value outside the listed ones. Having no default label lets compilers
    // warn when an enumerator is added and not handled.
    return SigningFailed;
}

// Holds default-constructed details until sign() has been called once.
SigningErrorDetails SignatureAnnotation::lastSigningErrorDetails() const
{
    return signatureData(this)->lastSigningErrorDetails;
}

} // namespace Corvane
