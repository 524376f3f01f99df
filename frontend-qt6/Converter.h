#ifndef CORVANE_FRONTEND_QT6_CONVERTER_H
#define CORVANE_FRONTEND_QT6_CONVERTER_H

#include <QByteArray>
#include <QColor>
#include <QFlags>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVariant>

class QIODevice;

namespace Corvane {

class BaseConverterPrivate;
class DocumentData;
class NewSignatureDataPrivate;
class PDFConverterPrivate;
class PSConverterPrivate;

// The kinds of S/MIME signature a certificate can make. Asked of a signer, kinds outside 1 to 5 ask for the
// backend's default (a detached PKCS #7 signature).
enum class SMimeSignatureType
{
    OtherSMimeSignature = 0,
    AdbePkcs7Detached = 1,
    EtsiCadesDetached = 2,
    OpenPgpDetached = 3,
    UnknownSignatureType = 4,
    UnsignedSignatureField = 5
};

// How the last signing went.
enum SigningResult
{
    SigningSucceeded = 0,
    // The field already holds a signature or is no unsigned signature field.
    SignatureFieldInUse = 1,
    SigningFailed = 2,
    SigningInternalError = 3,
    SigningKeyMissing = 4,
    SigningWriteFailed = 5,
    SigningReservedSix = 6,
    SigningReservedSeven = 7,
    SigningTypeUnsupported = 8
};

// The text of a signing failure (a QString, null when there was none) and its kind: 1 for a text meant for the
// user, else 0.
struct SigningErrorDetails
{
    QVariant data;
    int type = 0;
};

// Writes a document somewhere: to a caller's device when one is set (left open afterwards), else to the named
// file, which the converter opens and closes. A converter must not outlive its document.
class BaseConverter
{
public:
    enum Error
    {
        NoError = 0,
        FileLockedError = 1,
        OpenOutputError = 2,
        SaveFailedError = 3
    };

    virtual ~BaseConverter();
    BaseConverter(const BaseConverter &) = delete;
    BaseConverter &operator=(const BaseConverter &) = delete;

    void setOutputFileName(const QString &outputFileName);
    // The caller keeps the device; it wins over a file name.
    void setOutputDevice(QIODevice *device);
    // Answers whether the whole output was written.
    virtual bool convert() = 0;
    Error lastError() const;

protected:
    // Takes over the record.
    explicit BaseConverter(BaseConverterPrivate &dd);
    BaseConverterPrivate *d_ptr;
};

// Saves a document as PDF, and signs it into a new file.
class PDFConverter : public BaseConverter
{
public:
    enum PDFOption
    {
        // The document's changes are written as an incremental update; without it the bytes as read.
        SaveWithChanges = 0x00000001
    };
    Q_DECLARE_FLAGS(PDFOptions, PDFOption)

    // What a signature made by sign() (or by signing an existing field) looks like and where it goes.
    class NewSignatureData
    {
    public:
        NewSignatureData();
        ~NewSignatureData();
        NewSignatureData(const NewSignatureData &) = delete;
        NewSignatureData &operator=(const NewSignatureData &) = delete;

        QString certNickname() const;
        void setCertNickname(const QString &certNickname);
        // The password of the certificate's key.
        QString password() const;
        void setPassword(const QString &password);
        // From 0.
        int page() const;
        void setPage(int page);
        // Normalised to the page as displayed: 0 to 1, origin top left.
        QRectF boundingRectangle() const;
        void setBoundingRectangle(const QRectF &rect);
        QString signatureText() const;
        void setSignatureText(const QString &text);
        QString signatureLeftText() const;
        void setSignatureLeftText(const QString &text);
        // Left out of the signature when empty.
        QString reason() const;
        void setReason(const QString &reason);
        QString location() const;
        void setLocation(const QString &location);
        double fontSize() const;
        void setFontSize(double fontSize);
        double leftFontSize() const;
        void setLeftFontSize(double fontSize);
        QColor fontColor() const;
        void setFontColor(const QColor &color);
        QColor borderColor() const;
        void setBorderColor(const QColor &color);
        double borderWidth() const;
        void setBorderWidth(double width);
        QColor backgroundColor() const;
        void setBackgroundColor(const QColor &color);
        // A new braced UUID unless set.
        QString fieldPartialName() const;
        void setFieldPartialName(const QString &name);
        // The passwords an encrypted document is saved with.
        QByteArray documentOwnerPassword() const;
        void setDocumentOwnerPassword(const QByteArray &password);
        QByteArray documentUserPassword() const;
        void setDocumentUserPassword(const QByteArray &password);
        // A PNG or JPEG file drawn in the new field; empty for none.
        QString imagePath() const;
        void setImagePath(const QString &path);
        SMimeSignatureType requestedSignatureType() const;
        void setRequestedSignatureType(SMimeSignatureType type);

    private:
        NewSignatureDataPrivate *d;
    };

    // For the library's own use: Document::pdfConverter makes them.
    explicit PDFConverter(DocumentData *document);
    ~PDFConverter() override;

    void setPDFOptions(PDFOptions options);
    PDFOptions pdfOptions() const;

    bool convert() override;

    // Signs the document into the output file (never a device) with a new signature field made from the data;
    // the document itself keeps no trace of it.
    bool sign(const NewSignatureData &data);
    SigningResult lastSigningResult() const;
    SigningErrorDetails lastSigningErrorDetails() const;

private:
    PDFConverterPrivate *d() const;
};

// Writes pages of a document as PostScript or EPS.
class PSConverter : public BaseConverter
{
public:
    enum PSOption
    {
        // Annotations follow their print flags.
        DrawAsPrinted = 0x00000001,
        // Each page is scaled into the area inside the margins (needs a paper size).
        KeepStrictMargins = 0x00000002,
        RasterizeAll = 0x00000004,
        WriteEps = 0x00000008,
        // Only form-field widgets are drawn.
        OmitAnnotations = 0x00000010,
        // Simulates overprint, which rasterises every page.
        OverprintPreview = 0x00000020
    };
    Q_DECLARE_FLAGS(PSOptions, PSOption)

    // Called after each page was written, with its number and the payload.
    using PageConvertedCallback = void (*)(int page, void *payload);

    // For the library's own use: Document::psConverter makes them.
    explicit PSConverter(DocumentData *document);
    ~PSConverter() override;

    // Numbers from 1, written in this order.
    void setPageList(const QList<int> &pageList);
    void setTitle(const QString &title);
    void setHDPI(double hDPI);
    void setVDPI(double vDPI);
    // Degrees.
    void setRotate(int rotate);
    // Points; -1 (the default) fits the paper to each page.
    void setPaperWidth(int paperWidth);
    void setPaperHeight(int paperHeight);
    void setRightMargin(int marginRight);
    void setBottomMargin(int marginBottom);
    void setLeftMargin(int marginLeft);
    void setTopMargin(int marginTop);
    void setStrictMargins(bool strictMargins);
    void setForceRasterize(bool forceRasterize);
    void setForceOverprintPreview(bool forceOverprintPreview);
    void setPSOptions(PSOptions options);
    PSOptions psOptions() const;
    void setPageConvertedCallback(PageConvertedCallback callback, void *payload);

    bool convert() override;

private:
    PSConverterPrivate *d() const;
};

} // namespace Corvane

Q_DECLARE_OPERATORS_FOR_FLAGS(Corvane::PDFConverter::PDFOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(Corvane::PSConverter::PSOptions)

#endif
