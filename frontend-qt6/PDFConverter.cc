#include <algorithm>
#include <array>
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
#include "frontend-qt6/Conversions.h"
#include "frontend-qt6/Converter.h"
#include "frontend-qt6/ConverterPrivate.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/QIODeviceOutStream.h"
#include "objects/ErrorCodes.h"

namespace Corvane {

namespace {

// The matrix from the page's default user space to the page as displayed, normalised to 0 to 1 with the origin
// at the top left.
std::array<double, 6> displayedPageMatrix(const ::Page &page)
{
    const PDFRectangle &box = *page.getCropBox();
    const int rotation = page.getRotate();
    std::array<double, 6> t;
    if (rotation == 90) {
        t = {0, 1, 1, 0, -box.y1, -box.x1};
    } else if (rotation == 180) {
        t = {-1, 0, 0, 1, box.x2, -box.y1};
    } else if (rotation == 270) {
        t = {0, -1, -1, 0, box.y2, box.x2};
    } else {
        t = {1, 0, 0, -1, -box.x1, box.y2};
    }
    double w = box.x2 - box.x1, h = box.y2 - box.y1;
    if (rotation == 90 || rotation == 270) {
        std::swap(w, h);
    }
    return {t[0] / w, t[1] / h, t[2] / w, t[3] / h, t[4] / w, t[5] / h};
}

// A new field's rectangle in the page's default user space. The field does not turn with the page, so on a
// rotated page it keeps its unrotated size, anchored at the corner that stays put.
PDFRectangle signatureFieldRect(const ::Page &page, const QRectF &rect)
{
    const std::array<double, 6> m = displayedPageMatrix(page);
    const double det = m[0] * m[3] - m[1] * m[2];
    double x[2] = {0, 0}, y[2] = {0, 0};
    const double cornersX[2] = {rect.left(), rect.left() + rect.width()};
    const double cornersY[2] = {rect.top(), rect.top() + rect.height()};
    for (int i = 0; i < 2; ++i) {
        if (det == 0) {
            qWarning("Tried to invert singular matrix, something won't work");
            continue;
        }
        x[i] = (m[3] * (cornersX[i] - m[4]) - m[2] * (cornersY[i] - m[5])) / det;
        y[i] = (m[0] * (cornersY[i] - m[5]) - m[1] * (cornersX[i] - m[4])) / det;
    }
    const double minX = std::min(x[0], x[1]), maxX = std::max(x[0], x[1]);
    const double minY = std::min(y[0], y[1]), maxY = std::max(y[0], y[1]);
    const double width = maxX - minX, height = maxY - minY;
    switch (page.getRotate()) {
    case 0:
        return PDFRectangle(minX, minY, maxX, maxY);
    case 90:
        return PDFRectangle(minX, minY - width, minX + height, minY);
    case 180:
        return PDFRectangle(maxX, minY - height, maxX + width, minY);
    default:
        return PDFRectangle(maxX, maxY - width, maxX + height, maxY);
    }
}

// None for a transparent colour and for colour models the core cannot hold.
std::unique_ptr<AnnotColor> signatureColor(const QColor &color)
{
    if (!color.isValid() || color.alpha() == 0) {
        return nullptr;
    }
    switch (color.spec()) {
    case QColor::Rgb:
    case QColor::Hsv:
    case QColor::Hsl:
        return std::make_unique<AnnotColor>(color.redF(), color.greenF(), color.blueF());
    case QColor::Cmyk:
        return std::make_unique<AnnotColor>(color.cyanF(), color.magentaF(), color.yellowF(), color.blackF());
    default:
        return nullptr;
    }
}

std::unique_ptr<GooString> textOrNone(const QString &text)
{
    return text.isEmpty() ? nullptr : QStringToUnicodeGooString(text);
}

} // namespace

CryptoSign::SigningOperationData signingRequest(const PDFConverter::NewSignatureData &data)
{
    CryptoSign::SigningOperationData request;
    request.certNickname = data.certNickname().toStdString();
    request.password = data.password().toStdString();
    const int type = static_cast<int>(data.requestedSignatureType());
    request.signatureType = static_cast<CryptoSign::SignatureType>(type >= 1 && type <= 5 ? type : 0);
    return request;
}

PDFConverter::PDFConverter(DocumentData *document) : BaseConverter(*new PDFConverterPrivate(document)) {}

PDFConverter::~PDFConverter() = default;

PDFConverterPrivate *PDFConverter::d() const
{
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
        written = p->closeDevice() && !stream.writeFailed();
    }
    if (errorCode == errNone && !written) {
        error(errIO, -1, "Couldn't write the document: the output took it only in part");
        errorCode = errFileIO;
    }
    if (errorCode != errNone) {
        p->lastError = errorCode == errOpenFile ? OpenOutputError : SaveFailedError;
        return false;
    }
    return true;
}

bool PDFConverter::sign(const NewSignatureData &data)
{
    PDFConverterPrivate *p = d();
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
    if (!page) {
        return refuse("The page to sign on is not in the document");
    }
    if (p->outputFileName.isEmpty()) {
        return refuse("Signing writes a new file: no output file name is set");
    }

    const std::unique_ptr<GooString> text = QStringToUnicodeGooString(data.signatureText());
    const std::unique_ptr<GooString> leftText = QStringToUnicodeGooString(data.signatureLeftText());
    const std::unique_ptr<GooString> reason = textOrNone(data.reason());
    const std::unique_ptr<GooString> location = textOrNone(data.location());
    const std::optional<CryptoSign::SigningErrorMessage> failure = p->doc->doc->sign(
        p->outputFileName.toStdString(), signingRequest(data), QStringToGooString(data.fieldPartialName()),
        data.page() + 1, signatureFieldRect(*page, data.boundingRectangle()), *text, *leftText, data.fontSize(),
        data.leftFontSize(), signatureColor(data.fontColor()), data.borderWidth(), signatureColor(data.borderColor()),
        signatureColor(data.backgroundColor()), reason.get(), location.get(), data.imagePath().toStdString(),
        corePassword(data.documentOwnerPassword()), corePassword(data.documentUserPassword()));
    if (!failure) {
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
    d->fieldPartialName = QUuid::createUuid().toString(QUuid::WithBraces);
}

PDFConverter::NewSignatureData::~NewSignatureData()
{
    delete d;
}

#define CORVANE_SIGNATURE_DATA_FIELD(Type, getter, setter)                                                             \
    Type PDFConverter::NewSignatureData::getter() const                                                                \
    {                                                                                                                  \
        return d->getter;                                                                                              \
    }                                                                                                                  \
    void PDFConverter::NewSignatureData::setter(const Type &value)                                                     \
    {                                                                                                                  \
        d->getter = value;                                                                                             \
    }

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

#undef CORVANE_SIGNATURE_DATA_FIELD

int PDFConverter::NewSignatureData::page() const
{
    return d->page;
}

void PDFConverter::NewSignatureData::setPage(int page)
{
    d->page = page;
}

double PDFConverter::NewSignatureData::fontSize() const
{
    return d->fontSize;
}

void PDFConverter::NewSignatureData::setFontSize(double fontSize)
{
    d->fontSize = fontSize;
}

double PDFConverter::NewSignatureData::leftFontSize() const
{
    return d->leftFontSize;
}

void PDFConverter::NewSignatureData::setLeftFontSize(double fontSize)
{
    d->leftFontSize = fontSize;
}

double PDFConverter::NewSignatureData::borderWidth() const
{
    return d->borderWidth;
}

void PDFConverter::NewSignatureData::setBorderWidth(double width)
{
    d->borderWidth = width;
}

SMimeSignatureType PDFConverter::NewSignatureData::requestedSignatureType() const
{
    return d->requestedSignatureType;
}

void PDFConverter::NewSignatureData::setRequestedSignatureType(SMimeSignatureType type)
{
    d->requestedSignatureType = type;
}

} // namespace Corvane
