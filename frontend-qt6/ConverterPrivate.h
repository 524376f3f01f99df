#ifndef CORVANE_FRONTEND_QT6_CONVERTERPRIVATE_H
#define CORVANE_FRONTEND_QT6_CONVERTERPRIVATE_H

#include <memory>

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include "frontend-qt6/Converter.h"

class GooString;
class QIODevice;

namespace CryptoSign {
struct SigningErrorMessage;
struct SigningOperationData;
} // namespace CryptoSign

namespace Corvane {

class DocumentData;

// The output target and the last error of one converter.
class BaseConverterPrivate
{
public:
    explicit BaseConverterPrivate(DocumentData *docA) : doc(docA) {}
    virtual ~BaseConverterPrivate();
    BaseConverterPrivate(const BaseConverterPrivate &) = delete;
    BaseConverterPrivate &operator=(const BaseConverterPrivate &) = delete;

    // The caller's device, or a new file on outputFileName, open for writing; null when it cannot be opened
    // (a file the converter made is then gone again).
    QIODevice *openDevice();
    // The start of every conversion: lastError cleared, then the open device; null, with lastError set, for a
    // locked document or an output that does not open.
    QIODevice *startConversion();
    // Closes and deletes a file the converter opened, flushing it first; a caller's device stays open, flushed
    // when it is a file. False when the flush failed: bytes the device had taken never reached the file.
    bool closeDevice();

    DocumentData *doc;
    QString outputFileName;
    QIODevice *device = nullptr;
    bool ownsDevice = true;
    BaseConverter::Error lastError = BaseConverter::NoError;
    SigningResult lastSigningResult = SigningSucceeded;
    SigningErrorDetails lastSigningErrorDetails;
};

class PDFConverterPrivate : public BaseConverterPrivate
{
public:
    using BaseConverterPrivate::BaseConverterPrivate;
    PDFConverter::PDFOptions opts;
};

class PSConverterPrivate : public BaseConverterPrivate
{
public:
    using BaseConverterPrivate::BaseConverterPrivate;

    QList<int> pageList;
    QString title;
    double hDPI = 72;
    double vDPI = 72;
    int rotate = 0;
    int paperWidth = -1;
    int paperHeight = -1;
    int marginRight = 0;
    int marginBottom = 0;
    int marginLeft = 0;
    int marginTop = 0;
    PSConverter::PSOptions opts = PSConverter::DrawAsPrinted;
    PSConverter::PageConvertedCallback pageConvertedCallback = nullptr;
    void *pageConvertedPayload = nullptr;
};

class NewSignatureDataPrivate
{
public:
    QString certNickname;
    QString password;
    int page = 0;
    QRectF boundingRectangle;
    QString signatureText;
    QString signatureLeftText;
    QString reason;
    QString location;
    double fontSize = 10;
    double leftFontSize = 20;
    QColor fontColor = Qt::red;
    QColor borderColor = Qt::red;
    double borderWidth = 1.5;
    QColor backgroundColor = QColor(240, 240, 240);
    QString fieldPartialName;
    QByteArray documentOwnerPassword;
    QByteArray documentUserPassword;
    QString imagePath;
    SMimeSignatureType requestedSignatureType = SMimeSignatureType::OtherSMimeSignature;
};

// The texts of a signing request as the core takes them: both appearance texts always, the reason and location
// only when given.
struct CoreSigningTexts
{
    explicit CoreSigningTexts(const PDFConverter::NewSignatureData &data);

    std::unique_ptr<GooString> text;
    std::unique_ptr<GooString> leftText;
    std::unique_ptr<GooString> reason;
    std::unique_ptr<GooString> location;
};
// The core's signing request of the data: nickname and password as UTF-8, a signature type outside 1 to 5 as 0.
CryptoSign::SigningOperationData signingRequest(const PDFConverter::NewSignatureData &data);
// The details of a core signing failure: its text read as UTF-8, kind 1 when the core marks it so.
SigningErrorDetails signingErrorDetails(const CryptoSign::SigningErrorMessage &failure);
// The signing result of a core failure kind; `otherKinds` for the kinds without a result of their own.
int signingResultOfKind(int kind, int otherKinds);

} // namespace Corvane

#endif
