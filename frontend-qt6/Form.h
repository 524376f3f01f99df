#ifndef CORVANE_FRONTEND_QT6_FORM_H
#define CORVANE_FRONTEND_QT6_FORM_H

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QRectF>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "frontend-qt6/Annotation.h"
#include "frontend-qt6/Converter.h"
#include "frontend-qt6/Link.h"

namespace Corvane {

class AsyncObjectPrivate;
class DocumentData;
class CertificateInfoPrivate;
class FormFieldData;
class FormFieldIconData;
class SignatureValidationInfoPrivate;

// The appearance of a push button, to be given to another push button. An empty icon carries nothing. Valid
// while the document of the button it came from is open.
class FormFieldIcon
{
public:
    // Takes the record over; null makes an empty icon.
    explicit FormFieldIcon(FormFieldIconData *data);
    FormFieldIcon(const FormFieldIcon &other);
    FormFieldIcon &operator=(const FormFieldIcon &other);
    ~FormFieldIcon();

private:
    friend class FormFieldIconData;
    FormFieldIconData *d_ptr;
};

// One widget of an interactive form on one page, made by Page::formFields (or Document::signatures) and owned by
// the caller, who deletes it before the document. Every getter reads the document at the time of the call and
// every setter writes through to it; only the rectangle is taken once, when the field is made.
class FormField
{
public:
    enum FieldType
    {
        ButtonField = 0,
        TextField = 1,
        ChoiceField = 2,
        SignatureField = 3
    };

    // The field's own event triggers.
    enum AdditionalActionType
    {
        KeystrokeAction = 0,
        FormatAction = 1,
        ValidateAction = 2,
        CalculateAction = 3
    };

    virtual ~FormField();
    FormField(const FormField &) = delete;
    FormField &operator=(const FormField &) = delete;

    virtual FieldType type() const = 0;

    // In normalised page coordinates (0 to 1 across the page as displayed, origin at the top left), as the
    // widget lay when the field was made.
    QRectF rect() const;
    // The widget's id: its page and its place in that page's widget list.
    int id() const;
    // The partial name; empty when the field has none.
    QString name() const;
    void setName(const QString &name);
    // The partial names from the root down, joined by full stops.
    QString fullyQualifiedName() const;
    // The name a user interface shows.
    QString uiName() const;
    bool isReadOnly() const;
    void setReadOnly(bool value);
    // Neither hidden nor kept from view.
    bool isVisible() const;
    // Showing clears both flags that hide the widget; hiding sets only the hidden one.
    void setVisible(bool value);
    bool isPrintable() const;
    void setPrintable(bool value);

    // What activating the widget does; owned by the caller, none when nothing.
    std::unique_ptr<Link> activationAction() const;
    // The action of one of the field's own triggers; owned by the caller, none when the field has none.
    std::unique_ptr<Link> additionalAction(AdditionalActionType type) const;
    // The action of one of the widget annotation's triggers; owned by the caller, none when it has none.
    std::unique_ptr<Link> additionalAction(Annotation::AdditionalActionType type) const;

protected:
    explicit FormField(std::unique_ptr<FormFieldData> dd);
    std::unique_ptr<FormFieldData> m_formData;

private:
    friend class FormFieldData;
};

class FormFieldButton : public FormField
{
public:
    enum ButtonType
    {
        PushButton = 0,
        CheckBoxButton = 1,
        RadioButton = 2
    };

    // Takes the record of the document, the page and the widget over; for the library's own use.
    explicit FormFieldButton(std::unique_ptr<FormFieldData> data);
    ~FormFieldButton() override;

    FieldType type() const override;
    ButtonType buttonType() const;
    // A push button's caption; the name of the state in which another button is on.
    QString caption() const;
    // A push button's appearance; an empty icon for other buttons.
    FormFieldIcon icon() const;
    // Gives a push button the appearance of the icon's button; nothing for other buttons or an empty icon.
    void setIcon(const FormFieldIcon &icon);
    // Whether the button is on.
    bool state() const;
    // Switching a radio button on switches the others of its group off.
    void setState(bool state);
    // The ids of the widgets of the other buttons of its group; empty for a push button.
    QList<int> siblings() const;
};

class FormFieldText : public FormField
{
public:
    enum TextType
    {
        PlainText = 0,
        MultilineText = 1,
        FileSelectText = 2
    };

    // Takes the record of the document, the page and the widget over; for the library's own use.
    explicit FormFieldText(std::unique_ptr<FormFieldData> data);
    ~FormFieldText() override;

    FieldType type() const override;
    TextType textType() const;
    QString text() const;
    void setText(const QString &text);
    // What the widget shows, leaving the value as it is.
    void setAppearanceText(const QString &text);
    bool isPassword() const;
    bool isRichText() const;
    // -1 for no limit.
    int maximumLength() const;
    // Left, right or centred, from the field's own alignment (inherited from its parents, not the form's).
    Qt::Alignment textAlignment() const;
    bool canBeSpellChecked() const;
    // The size in the field's default appearance.
    double getFontSize() const;
    void setFontSize(int fontSize);
};

class FormFieldChoice : public FormField
{
public:
    enum ChoiceType
    {
        ComboBoxChoice = 0,
        ListBoxChoice = 1
    };

    // Takes the record of the document, the page and the widget over; for the library's own use.
    explicit FormFieldChoice(std::unique_ptr<FormFieldData> data);
    ~FormFieldChoice() override;

    FieldType type() const override;
    ChoiceType choiceType() const;
    // The texts shown, in option order.
    QStringList choices() const;
    // Each option's text shown and the value it exports (the text again when it has none of its own).
    QList<QPair<QString, QString>> choicesWithExportValues() const;
    // Whether a combo box takes typed-in values; a list box never does.
    bool isEditable() const;
    // Whether a list box takes several options; a combo box never does.
    bool multiSelect() const;
    // The indexes of the options selected, ascending.
    QList<int> currentChoices() const;
    // Selects exactly these options.
    void setCurrentChoices(const QList<int> &choice);
    // The typed-in value of an editable combo box; empty for other choice fields.
    QString editChoice() const;
    // Only an editable combo box takes it.
    void setEditChoice(const QString &text);
    Qt::Alignment textAlignment() const;
    bool canBeSpellChecked() const;
    // What the widget shows, leaving the selection as it is.
    void setAppearanceChoiceText(const QString &text);
};

// One X.509 certificate. Copies share one record.
class CertificateInfo
{
public:
    enum PublicKeyType
    {
        RsaPublicKey = 0,
        DsaPublicKey = 1,
        EcPublicKey = 2,
        OtherPublicKey = 3
    };

    // The key-usage bits of the certificate's extension.
    enum KeyUsageExtension
    {
        KuDigitalSignature = 0x80,
        KuNonRepudiation = 0x40,
        KuKeyEncipherment = 0x20,
        KuDataEncipherment = 0x10,
        KuKeyAgreement = 0x08,
        KuKeyCertSign = 0x04,
        KuClrSign = 0x02,
        KuEncipherOnly = 0x01,
        KuNone = 0x00
    };
    Q_DECLARE_FLAGS(KeyUsageExtensions, KeyUsageExtension)

    enum EntityInfoKey
    {
        CommonName = 0,
        DistinguishedName = 1,
        EmailAddress = 2,
        Organization = 3
    };

    enum class KeyLocation
    {
        Unknown = 0,
        Other = 1,
        Computer = 2,
        HardwareToken = 3
    };

    enum class CertificateType
    {
        X509 = 0,
        PGP = 1
    };

    // A null certificate.
    CertificateInfo();
    // Takes the record over; for the library's own use.
    explicit CertificateInfo(CertificateInfoPrivate *priv);
    CertificateInfo(const CertificateInfo &other);
    CertificateInfo &operator=(const CertificateInfo &other);
    ~CertificateInfo();

    bool isNull() const;
    int version() const;
    QByteArray serialNumber() const;
    // Whether the certificate is a qualified one.
    bool isQualified() const;
    CertificateType certificateType() const;
    // Empty for a key outside the list.
    QString issuerInfo(EntityInfoKey key) const;
    QString subjectInfo(EntityInfoKey key) const;
    // The certificate's name in the certificate database.
    QString nickName() const;
    QDateTime validityStart() const;
    // Invalid when the certificate gives no end.
    QDateTime validityEnd() const;
    KeyUsageExtensions keyUsageExtensions() const;
    KeyLocation keyLocation() const;
    QList<SMimeSignatureType> supportedSMimeSignatureTypes() const;
    QByteArray publicKey() const;
    PublicKeyType publicKeyType() const;
    // In bits.
    int publicKeyStrength() const;
    bool isSelfSigned() const;
    // The whole certificate in DER.
    QByteArray certificateData() const;
    // Whether the password opens the certificate's private key, tried by signing a few bytes with it.
    bool checkPassword(const QString &password) const;

private:
    std::shared_ptr<CertificateInfoPrivate> d_ptr;
};

// What validating a signature found. Copies share one record: the certificate status that validate stores is
// seen by every copy.
class SignatureValidationInfo
{
public:
    enum SignatureStatus
    {
        SignatureValid = 0,
        SignatureInvalid = 1,
        SignatureDigestMismatch = 2,
        SignatureDecodingError = 3,
        SignatureGenericError = 4,
        SignatureNotFound = 5,
        SignatureNotVerified = 6
    };

    enum CertificateStatus
    {
        CertificateTrusted = 0,
        CertificateUntrustedIssuer = 1,
        CertificateUnknownIssuer = 2,
        CertificateRevoked = 3,
        CertificateExpired = 4,
        CertificateGenericError = 5,
        CertificateNotVerified = 6,
        // Until the result of the certificate check has been collected.
        CertificateStatusPending = 7
    };

    enum HashAlgorithm
    {
        HashAlgorithmUnknown = 0,
        HashAlgorithmMd2 = 1,
        HashAlgorithmMd5 = 2,
        HashAlgorithmSha1 = 3,
        HashAlgorithmSha256 = 4,
        HashAlgorithmSha384 = 5,
        HashAlgorithmSha512 = 6,
        HashAlgorithmSha224 = 7
    };

    // Takes the record over; for the library's own use.
    explicit SignatureValidationInfo(SignatureValidationInfoPrivate *priv);
    SignatureValidationInfo(const SignatureValidationInfo &other);
    SignatureValidationInfo &operator=(const SignatureValidationInfo &other);
    ~SignatureValidationInfo();

    SignatureStatus signatureStatus() const;
    CertificateStatus certificateStatus() const;
    QString signerName() const;
    QString signerSubjectDN() const;
    QString location() const;
    QString reason() const;
    HashAlgorithm hashAlgorithm() const;
    // Seconds since 1970.
    time_t signingTime() const;
    // The signature's bytes; empty unless the field signs two ranges.
    QByteArray signature() const;
    // The starts and ends of the signed ranges, in file order.
    QList<qint64> signedRangeBounds() const;
    // Whether the signature covers the whole file but its own value: two ranges from the start to the end of
    // the file, with nothing but this field's signature between them.
    bool signsTotalDocument() const;
    CertificateInfo certificateInfo() const;

private:
    friend class FormFieldSignature;
    std::shared_ptr<SignatureValidationInfoPrivate> d_ptr;
};

// Reports that an asynchronous certificate check has ended: done() is emitted in the thread the object lives
// in, once its event loop runs. Dropping the object before then is harmless: nothing is emitted.
class AsyncObject : public QObject
{
    Q_OBJECT

public:
    AsyncObject();
    ~AsyncObject() override;
    AsyncObject(const AsyncObject &) = delete;
    AsyncObject &operator=(const AsyncObject &) = delete;

Q_SIGNALS:
    void done();

private:
    std::unique_ptr<AsyncObjectPrivate> d;
};

class FormFieldSignature : public FormField
{
public:
    // The kind of signature the field holds.
    enum SignatureType
    {
        UnrecognisedSignature = 0,
        AdbePkcs7Sha1 = 1,
        AdbePkcs7Detached = 2,
        EtsiCadesDetached = 3,
        UnsignedSignature = 4,
        OpenPgpDetached = 5
    };

    enum ValidateOption
    {
        // Also check the signer's certificate; this runs on after validation returns.
        VerifyCertificate = 1,
        // Check again a field checked before.
        ForceRevalidation = 2,
        // No revocation check over OCSP.
        SkipOcspRevocationCheck = 4,
        // Fetch missing issuer certificates through the certificate's authority information access.
        UseAiaCertificateFetch = 8
    };
    Q_DECLARE_FLAGS(ValidateOptions, ValidateOption)

    // How signing the field went; 3 to 8 mean what the same values of Corvane::SigningResult mean.
    enum SigningResult
    {
        // The field is no unsigned signature field or already holds a signature.
        FieldNotSignable = 0,
        FieldSigningFailed = 1,
        FieldSigned = 2,
        FieldSigningInternalError = 3,
        FieldSigningKeyMissing = 4,
        FieldSigningWriteFailed = 5,
        FieldSigningReservedSix = 6,
        FieldSigningReservedSeven = 7,
        FieldSigningTypeUnsupported = 8
    };

    // Takes the record of the document, the page and the widget over; for the library's own use.
    explicit FormFieldSignature(std::unique_ptr<FormFieldData> data);
    ~FormFieldSignature() override;

    FieldType type() const override;
    SignatureType signatureType() const;

    // Validates at the current time and waits for the certificate check.
    SignatureValidationInfo validate(ValidateOptions opt) const;
    // The same at the given time (an invalid one: now).
    SignatureValidationInfo validate(int opt, const QDateTime &validationTime) const;
    // Validates the signature at the given time (an invalid one: now) and returns at once: the certificate
    // status stays pending, and the object's done() tells when its check has ended. Keep the object and
    // connect to it before the event loop runs again.
    std::pair<SignatureValidationInfo, std::shared_ptr<AsyncObject>>
    validateAsync(ValidateOptions opt, const QDateTime &validationTime = QDateTime()) const;
    // Waits for the certificate check that validation started.
    SignatureValidationInfo::CertificateStatus validateResult() const;

    // Signs this unsigned field into a new file, `outputFileName`, with the field's widget showing the texts
    // of `data`; its page, rectangle, partial name and image are not used. A refused field leaves every file
    // as it was.
    SigningResult sign(const QString &outputFileName, const PDFConverter::NewSignatureData &data) const;
    // The details of the last sign's failure; empty after a success and before any signing.
    SigningErrorDetails lastSigningErrorDetails() const;
};

//----- the signature backends, process-wide

enum class CryptoSignBackend
{
    NssBackend = 0,
    GpgBackend = 1
};

enum class CryptoSignBackendFeature
{
    // The backend itself asks for the passwords of its tokens.
    BackendAsksForPassword = 0
};

QList<CryptoSignBackend> availableCryptoSignBackends();
std::optional<CryptoSignBackend> activeCryptoSignBackend();
// False, and nothing changed, for a backend that is not available.
bool setActiveCryptoSignBackend(CryptoSignBackend backend);
bool hasCryptoSignBackendFeature(CryptoSignBackend backend, CryptoSignBackendFeature feature);
// The certificates of the active backend that can sign.
QList<CertificateInfo> getAvailableSigningCertificates();

bool hasNSSSupport();
// The NSS certificate database in use.
QString getNSSDir();
// The folder of the NSS certificate database, read once per process before the first signature operation; an
// empty path changes nothing.
void setNSSDir(const QString &pathURL);
// Asked with a token's name for its password. The answer must be allocated with malloc (NSS frees it); null
// when it is not known, since NSS asks again for as long as the answer is wrong.
void setNSSPasswordCallback(const std::function<char *(const char *)> &f);
// PGP signatures are not built in: it warns and allows nothing.
void setPgpSignaturesAllowed(bool allowed);
bool arePgpSignaturesAllowed();

} // namespace Corvane

Q_DECLARE_OPERATORS_FOR_FLAGS(Corvane::CertificateInfo::KeyUsageExtensions)
Q_DECLARE_OPERATORS_FOR_FLAGS(Corvane::FormFieldSignature::ValidateOptions)

#endif
