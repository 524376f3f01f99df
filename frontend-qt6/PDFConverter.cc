/*
 * Saves the document to an output device or signs it into a new file, and keeps the outcome for
 * the caller to ask for. Saving takes the device from startConversion(), streams the document
 * through it, closes it and turns any failure into the converter's last error. Signing does not
 * use that device: it checks the request, hands the core an output file name together with the
 * converted values, and records a signing result with details. Both work on the private record
 * reached through d(), which the option setter and the result getters share.
 */
#include <memory>
#include <optional>
#include <string>

#include <QIODevice>
#include <QUuid>
#include <QtDebug>

#include "annotations/AnnotColor.h"
#include "base/Error.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "forms/CryptoSignBackend.h"
#include "frontend-qt6/AnnotationPrivate.h"
#include "frontend-qt6/Conversions.h"
#include "frontend-qt6/Converter.h"
#include "frontend-qt6/ConverterPrivate.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/QIODeviceOutStream.h"
#include "objects/ErrorCodes.h"

namespace Corvane {

namespace {

// An empty text becomes a null pointer, so that the core receives no reason or location at all
// instead of an empty one.
std::unique_ptr<GooString> textOrNone(const QString &text)
{
    return text.isEmpty() ? nullptr : QStringToUnicodeGooString(text);
}

} // namespace

// The two signature texts are converted even when empty, because sign() dereferences them. Reason
// and location may be null and are passed on as pointers.
CoreSigningTexts::CoreSigningTexts(const PDFConverter::NewSignatureData &data)
    : text(QStringToUnicodeGooString(data.signatureText())),
      leftText(QStringToUnicodeGooString(data.signatureLeftText())), reason(textOrNone(data.reason())),
      location(textOrNone(data.location()))
{
}

CryptoSign::SigningOperationData signingRequest(const PDFConverter::NewSignatureData &data)
{
    CryptoSign::SigningOperationData request;
    request.certNickname = data.certNickname().toStdString();
    request.password = data.password().toStdString();
    const int type = static_cast<int>(data.requestedSignatureType());
    // Only the numbers 1 to 5 pass through, and others become 0: a type of 3 stays 3, while 7
    // becomes 0. The cast relies on both enumerations numbering these types alike, so a change to
    // one must be matched in the other.
    request.signatureType = static_cast<CryptoSign::SignatureType>(type >= 1 && type <= 5 ? type : 0);
    return request;
}

PDFConverter::PDFConverter(DocumentData *document) : BaseConverter(*new PDFConverterPrivate(document)) {}

PDFConverter::~PDFConverter() = default;

PDFConverterPrivate *PDFConverter::d() const
{
    // The downcast holds because the constructor gives the base a PDFConverterPrivate.
    return static_cast<PDFConverterPrivate *>(d_ptr);
}

void PDFConverter::setPDFOptions(PDFOptions options)
{
    d()->opts = options;
}

PDFConverter::PDFOptions PDFConverter::pdfOptions() const
{
    return d()->opts;
}

bool PDFConverter::convert()
{
    PDFConverterPrivate *p = d();
    // Without a device the conversion ends before the core is asked to write anything.
    QIODevice *device = p->startConversion();
    if (!device) {
        return false;
    }
    int errorCode;
    bool written;
    {
        QIODeviceOutStream stream(device);
        errorCode = p->opts.testFlag(SaveWithChanges) ? p->doc->doc->saveAs(&stream, writeStandard)
                                                      : p->doc->doc->saveWithoutChangesAs(&stream);
        // The order matters: the device is closed first, even after a failed write, and the stream
        // is asked afterwards, while it still exists. Either failure makes the output incomplete.
        written = p->closeDevice() && !stream.writeFailed();
    }
    // An error from the core takes precedence. Only when the core reports success and the output
    // is still incomplete is the code replaced, which then leads to SaveFailedError below.
    if (errorCode == errNone && !written) {
        error(errIO, -1, "Couldn't write the document: the output took it only in part");
        errorCode = errFileIO;
    }
    if (errorCode != errNone) {
        // Only errOpenFile is reported as a failure to open the output; other codes, errFileIO
        // from above among them, count as a failed save.
        p->lastError = errorCode == errOpenFile ? OpenOutputError : SaveFailedError;
        return false;
    }
    return true;
}

bool PDFConverter::sign(const NewSignatureData &data)
{
    PDFConverterPrivate *p = d();
    // In this method lastError reports only a locked document. Failures of the signing itself are
    // told through the signing result and its details.
    p->lastError = NoError;
    if (p->doc->locked) {
        p->lastError = FileLockedError;
        return false;
    }
    if (data.signatureText().isEmpty()) {
        qWarning("No signature text given");
        return false;
    }
    // Refused before the core is called, which would otherwise have added a field to the document for nothing
    // (no page) or failed only after writing (no file).
    const auto refuse = [p](const char *why) {
        qWarning("%s", why);
        p->lastSigningResult = SigningFailed;
        p->lastSigningErrorDetails = SigningErrorDetails{QString::fromUtf8(why), 0};
        return false;
    };
    ::Page *page = p->doc->doc->getPage(data.page() + 1);
    // The request counts pages from 0 and the core from 1, so page 0 of the request looks up page
    // 1. A null page must not get past this point, since the rectangle is converted with it below.
    if (!page) {
        return refuse("The page to sign on is not in the document");
    }
    if (p->outputFileName.isEmpty()) {
        return refuse("Signing writes a new file: no output file name is set");
    }

    // Kept in a named object for the whole call, because the core is given references and plain
    // pointers into it.
    const CoreSigningTexts texts(data);
    // An empty optional means that signing succeeded; a filled one describes what went wrong.
    const std::optional<CryptoSign::SigningErrorMessage> failure = p->doc->doc->sign(
        p->outputFileName.toStdString(), signingRequest(data), QStringToGooString(data.fieldPartialName()),
        data.page() + 1, normalizedRectToPdfRect(page, data.boundingRectangle(), Annotation::NoRotate), *texts.text,
        *texts.leftText, data.fontSize(), data.leftFontSize(), annotColorFromQColor(data.fontColor()),
        data.borderWidth(), annotColorFromQColor(data.borderColor()), annotColorFromQColor(data.backgroundColor()),
        texts.reason.get(), texts.location.get(), data.imagePath().toStdString(),
        corePassword(data.documentOwnerPassword()), corePassword(data.documentUserPassword()));
    if (!failure) {
        // Details left by an earlier failed attempt are cleared, so that they do not stand beside
        // a success.
        p->lastSigningErrorDetails = SigningErrorDetails();
        p->lastSigningResult = SigningSucceeded;
        return true;
    }
    p->lastSigningErrorDetails = signingErrorDetails(*failure);
    p->lastSigningResult =
        static_cast<SigningResult>(signingResultOfKind(static_cast<int>(failure->type), SigningFailed));
    return false;
}

SigningResult PDFConverter::lastSigningResult() const
{
    return d()->lastSigningResult;
}

SigningErrorDetails PDFConverter::lastSigningErrorDetails() const
{
    return d()->lastSigningErrorDetails;
}

//----- the signing request

PDFConverter::NewSignatureData::NewSignatureData() : d(new NewSignatureDataPrivate)
{
    // Each new request starts with a freshly generated UUID in braces as its field name, so that
    // several signatures in one document do not collide unless the caller sets equal names.
    d->fieldPartialName = QUuid::createUuid().toString(QUuid::WithBraces);
}

PDFConverter::NewSignatureData::~NewSignatureData()
{
    delete d;
}

// Values and classes: the setters take the first by value and the others by reference, as declared.
#define CORVANE_SIGNATURE_DATA_ACCESSORS(Type, Param, getter, setter)                                                  \
    Type PDFConverter::NewSignatureData::getter() const                                                                \
    {                                                                                                                  \
        return d->getter;                                                                                              \
    }                                                                                                                  \
    void PDFConverter::NewSignatureData::setter(Param value)                                                           \
    {                                                                                                                  \
        d->getter = value;                                                                                             \
    }
#define CORVANE_SIGNATURE_DATA_FIELD(Type, getter, setter)                                                             \
    CORVANE_SIGNATURE_DATA_ACCESSORS(Type, const Type &, getter, setter)
#define CORVANE_SIGNATURE_DATA_VALUE(Type, getter, setter) CORVANE_SIGNATURE_DATA_ACCESSORS(Type, Type, getter, setter)

// The getter's name must also be the name of a member of NewSignatureDataPrivate, because the
// macro pastes it after the pointer. The entry for reason, for example, yields reason(), which
// returns d->reason, and setReason(), which assigns to it. A new property therefore needs the
// member, the declarations in the class and a line here.
CORVANE_SIGNATURE_DATA_FIELD(QString, certNickname, setCertNickname)
CORVANE_SIGNATURE_DATA_FIELD(QString, password, setPassword)
CORVANE_SIGNATURE_DATA_FIELD(QRectF, boundingRectangle, setBoundingRectangle)
CORVANE_SIGNATURE_DATA_FIELD(QString, signatureText, setSignatureText)
CORVANE_SIGNATURE_DATA_FIELD(QString, signatureLeftText, setSignatureLeftText)
CORVANE_SIGNATURE_DATA_FIELD(QString, reason, setReason)
CORVANE_SIGNATURE_DATA_FIELD(QString, location, setLocation)
CORVANE_SIGNATURE_DATA_FIELD(QColor, fontColor, setFontColor)
CORVANE_SIGNATURE_DATA_FIELD(QColor, borderColor, setBorderColor)
CORVANE_SIGNATURE_DATA_FIELD(QColor, backgroundColor, setBackgroundColor)
CORVANE_SIGNATURE_DATA_FIELD(QString, fieldPartialName, setFieldPartialName)
CORVANE_SIGNATURE_DATA_FIELD(QByteArray, documentOwnerPassword, setDocumentOwnerPassword)
CORVANE_SIGNATURE_DATA_FIELD(QByteArray, documentUserPassword, setDocumentUserPassword)
CORVANE_SIGNATURE_DATA_FIELD(QString, imagePath, setImagePath)
CORVANE_SIGNATURE_DATA_VALUE(int, page, setPage)
CORVANE_SIGNATURE_DATA_VALUE(double, fontSize, setFontSize)
CORVANE_SIGNATURE_DATA_VALUE(double, leftFontSize, setLeftFontSize)
CORVANE_SIGNATURE_DATA_VALUE(double, borderWidth, setBorderWidth)
CORVANE_SIGNATURE_DATA_VALUE(SMimeSignatureType, requestedSignatureType, setRequestedSignatureType)

#undef CORVANE_SIGNATURE_DATA_VALUE
#undef CORVANE_SIGNATURE_DATA_FIELD
#undef CORVANE_SIGNATURE_DATA_ACCESSORS

} // namespace Corvane
