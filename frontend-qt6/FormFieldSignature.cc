// Signature fields, their validation with the certificate check handed back to the caller's thread, the
// certificate records, and the process-wide choice and settings of the signature backend.
#include <QFile>
#include <QMetaObject>
#include <QThread>
#include <QtDebug>

#include "forms/CryptoSignBackend.h"
#include "forms/FormFieldSignature.h"
#include "forms/NSSCryptoSignBackend.h"
#include "forms/SignatureInfo.h"
#include "forms/X509CertificateInfo.h"
#include "frontend-qt6/AnnotationPrivate.h"
#include "frontend-qt6/Conversions.h"
#include "frontend-qt6/ConverterPrivate.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/Form.h"
#include "frontend-qt6/FormPrivate.h"

namespace Corvane {

namespace {

QString utf8(const std::string &s)
{
    // The length is passed explicitly, so a zero byte inside the string does not cut it short.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// For binary values such as serial numbers and keys: no text decoding takes place, and the bytes
// are copied, so the result outlives the string.
QByteArray bytesOf(const std::string &s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

QDateTime utcFromSeconds(int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

CertificateInfoPrivate::EntityInfo entityOf(const X509CertificateInfo::EntityInfo &info)
{
    CertificateInfoPrivate::EntityInfo entity;
    entity.commonName = utf8(info.commonName);
    entity.distinguishedName = utf8(info.distinguishedName);
    entity.emailAddress = utf8(info.email);
    entity.organization = utf8(info.organization);
    return entity;
}

QString entityField(const CertificateInfoPrivate::EntityInfo &entity, CertificateInfo::EntityInfoKey key)
{
    switch (key) {
    case CertificateInfo::CommonName:
        return entity.commonName;
    case CertificateInfo::DistinguishedName:
        return entity.distinguishedName;
    case CertificateInfo::EmailAddress:
        return entity.emailAddress;
    case CertificateInfo::Organization:
        return entity.organization;
    }
    // Reached when the key holds a number outside the enumeration, for instance after a cast from
    // an integer.
    return QString();
}

::FormWidgetSignature *signatureOf(const FormField *field)
{
    return static_cast<::FormWidgetSignature *>(FormFieldData::getFormWidget(field));
}

// The worker that ends a certificate check may hold the last reference to the object for a moment: a QObject
// must go in its own thread, so there it is deleted at once and from elsewhere through its event loop.
std::shared_ptr<AsyncObject> makeAsyncObject()
{
    return std::shared_ptr<AsyncObject>(new AsyncObject, [](AsyncObject *object) {
        // thread() is the thread the object belongs to, not the one that drops the last reference.
        // The deferred deletion needs that thread's event loop to run.
        if (object->thread() == QThread::currentThread()) {
            delete object;
        } else {
            object->deleteLater();
        }
    });
}

// The completion the core calls once, from whatever thread ends the check: it touches nothing but weak
// references and hands the notice to the object's thread.
std::function<void()> completionOf(const std::shared_ptr<AsyncObject> &object)
{
    // A strong reference here would let the core's stored callback keep the object alive after the
    // caller has dropped it.
    std::weak_ptr<AsyncObject> weak = object;
    return [weak] {
        const std::shared_ptr<AsyncObject> locked = weak.lock();
        // The caller has given up the object, so nobody is left to notify.
        if (!locked) {
            return;
        }
        // The queued call holds a weak reference too. With a strong one, the pending event would
        // keep its own receiver alive until it was delivered.
        std::weak_ptr<AsyncObject> again = locked;
        // The call is queued even when the check ends on the object's own thread. done() therefore
        // cannot fire inside validateAsync(), before the caller has received the object and
        // connected to it.
        QMetaObject::invokeMethod(
            locked.get(),
            [again] {
                if (const std::shared_ptr<AsyncObject> alive = again.lock()) {
                    Q_EMIT alive->done();
                }
            },
            Qt::QueuedConnection);
    };
}

} // namespace

SignatureValidationInfo::SignatureStatus fromCoreSignatureStatus(int status)
{
    // The cast relies on both enumerations numbering their values alike from 0 to 6. A code of 3
    // passes through as 3, while 9 or -1 becomes the generic error.
    return status >= 0 && status <= 6 ? static_cast<SignatureValidationInfo::SignatureStatus>(status)
                                      : SignatureValidationInfo::SignatureGenericError;
}

SignatureValidationInfo::CertificateStatus fromCoreCertificateStatus(int status)
{
    return status >= 0 && status <= 6 ? static_cast<SignatureValidationInfo::CertificateStatus>(status)
                                      : SignatureValidationInfo::CertificateGenericError;
}

// The caller owns the returned record, and CertificateInfo takes it over in a shared pointer. All
// values are copied out of the core's certificate, which may be destroyed afterwards.
CertificateInfoPrivate *createCertificateInfoPrivate(const X509CertificateInfo *info)
{
    auto *d = new CertificateInfoPrivate;
    // Without a certificate the record goes back with its initial values, and isNull is not
    // cleared.
    if (!info) {
        return d;
    }
    d->version = info->getVersion();
    // The low eight bits are kept, which is also the mask keyUsageExtensions() applies on reading:
    // 0x180 becomes 0x80.
    d->keyUsageExtensions = static_cast<int>(info->getKeyUsageExtensions() & 0xff);
    const int location = static_cast<int>(info->getKeyLocation());
    // Locations 1 to 3 are stored as they are and all others as 0, which keyLocation() reports as
    // Unknown.
    d->keyLocation = location >= 1 && location <= 3 ? location : 0;
    d->certificateType = info->getCertificateType() == CertificateType::PGP ? 1 : 0;
    d->serialNumber = bytesOf(info->getSerialNumber().toStr());
    d->issuerInfo = entityOf(info->getIssuerInfo());
    d->subjectInfo = entityOf(info->getSubjectInfo());
    d->nickName = utf8(info->getNickName().toStr());
    const X509CertificateInfo::Validity validity = info->getValidity();
    d->validityStart = utcFromSeconds(validity.notBefore);
    // An end of 0 means the certificate gives no expiry. Converting it would show a certificate
    // that ran out in 1970, so the end date is left unset.
    if (validity.notAfter != 0) {
        d->validityEnd = utcFromSeconds(validity.notAfter);
    }
    const X509CertificateInfo::PublicKeyInfo &key = info->getPublicKeyInfo();
    d->publicKey = bytesOf(key.publicKey.toStr());
    d->publicKeyType = static_cast<int>(key.publicKeyType);
    d->publicKeyStrength = static_cast<int>(key.publicKeyStrength);
    const std::vector<unsigned char> &der = info->getCertificateDER();
    d->certificateDer = QByteArray(reinterpret_cast<const char *>(der.data()), static_cast<qsizetype>(der.size()));
    d->isSelfSigned = info->getIsSelfSigned();
    d->isQualified = info->isQualified();
    // Set just on this path, so isNull() tells a record filled from a certificate from an empty
    // one.
    d->isNull = false;
    for (const CryptoSign::SMimeSignatureType type : info->supportedSMimeSignatureTypes()) {
        const int value = static_cast<int>(type);
        // Values 1 to 5 are cast directly and need matching numbers on both sides. Others are
        // still listed, as OtherSMimeSignature, so the list keeps its length.
        d->supportedSMimeSignatureTypes.append(value >= 1 && value <= 5 ? static_cast<SMimeSignatureType>(value)
                                                                        : SMimeSignatureType::OtherSMimeSignature);
    }
    return d;
}

//----- CertificateInfo

CertificateInfo::CertificateInfo() : d_ptr(std::make_shared<CertificateInfoPrivate>()) {}

// Takes ownership of the record. It must not be null, because the accessors dereference it without
// a test.
CertificateInfo::CertificateInfo(CertificateInfoPrivate *priv) : d_ptr(priv) {}

// Copies share one record through the shared pointer, which makes them cheap.
CertificateInfo::CertificateInfo(const CertificateInfo &other) = default;

CertificateInfo &CertificateInfo::operator=(const CertificateInfo &other) = default;

CertificateInfo::~CertificateInfo() = default;

bool CertificateInfo::isNull() const
{
    return d_ptr->isNull;
}

int CertificateInfo::version() const
{
    return d_ptr->version;
}

QByteArray CertificateInfo::serialNumber() const
{
    return d_ptr->serialNumber;
}

bool CertificateInfo::isQualified() const
{
    return d_ptr->isQualified;
}

CertificateInfo::CertificateType CertificateInfo::certificateType() const
{
    return d_ptr->certificateType == 1 ? CertificateType::PGP : CertificateType::X509;
}

QString CertificateInfo::issuerInfo(EntityInfoKey key) const
{
    return entityField(d_ptr->issuerInfo, key);
}

QString CertificateInfo::subjectInfo(EntityInfoKey key) const
{
    return entityField(d_ptr->subjectInfo, key);
}

QString CertificateInfo::nickName() const
{
    return d_ptr->nickName;
}

QDateTime CertificateInfo::validityStart() const
{
    return d_ptr->validityStart;
}

QDateTime CertificateInfo::validityEnd() const
{
    return d_ptr->validityEnd;
}

CertificateInfo::KeyUsageExtensions CertificateInfo::keyUsageExtensions() const
{
    return KeyUsageExtensions::fromInt(d_ptr->keyUsageExtensions & 0xff);
}

CertificateInfo::KeyLocation CertificateInfo::keyLocation() const
{
    const int location = d_ptr->keyLocation;
    return location >= 1 && location <= 3 ? static_cast<KeyLocation>(location) : KeyLocation::Unknown;
}

QList<SMimeSignatureType> CertificateInfo::supportedSMimeSignatureTypes() const
{
    return d_ptr->supportedSMimeSignatureTypes;
}

QByteArray CertificateInfo::publicKey() const
{
    return d_ptr->publicKey;
}

CertificateInfo::PublicKeyType CertificateInfo::publicKeyType() const
{
    const int type = d_ptr->publicKeyType;
    // Types 0 to 2 map directly; a number outside them is reported as OtherPublicKey.
    return type >= 0 && type <= 2 ? static_cast<PublicKeyType>(type) : OtherPublicKey;
}

int CertificateInfo::publicKeyStrength() const
{
    return d_ptr->publicKeyStrength;
}

bool CertificateInfo::isSelfSigned() const
{
    return d_ptr->isSelfSigned;
}

QByteArray CertificateInfo::certificateData() const
{
    return d_ptr->certificateDer;
}

// The password is tried out by signing a few bytes in memory with the key found under this
// certificate's nickname. No document is involved. A false result does not prove the password
// wrong, since a missing backend gives it as well.
bool CertificateInfo::checkPassword(const QString &password) const
{
    const std::unique_ptr<CryptoSign::Backend> backend = CryptoSign::Factory::createActive();
    if (!backend) {
        return false;
    }
    const std::unique_ptr<CryptoSign::SigningInterface> handler = backend->createSigningHandler(
        d_ptr->nickName.toStdString(), HashAlgorithm::Sha256, CryptoSign::SignatureType::adbe_pkcs7_sha1);
    if (!handler || handler->checkOk()) {
        return false;
    }
    // The content of the probe does not matter, as the signature is thrown away. sizeof counts the
    // closing zero, so five bytes are signed.
    static const unsigned char probe[] = {'t', 'e', 's', 't', 0};
    handler->addData(probe, sizeof(probe));
    const auto signature = handler->signDetached(password.toStdString());
    // The result holds either the signature bytes or an error, and the presence of bytes is what
    // counts as success.
    return std::holds_alternative<std::vector<unsigned char>>(signature);
}

//----- SignatureValidationInfo

SignatureValidationInfo::SignatureValidationInfo(SignatureValidationInfoPrivate *priv) : d_ptr(priv) {}

// Copies share one record, so a status written through one of them, as validate() does, is seen by
// the others.
SignatureValidationInfo::SignatureValidationInfo(const SignatureValidationInfo &other) = default;

SignatureValidationInfo &SignatureValidationInfo::operator=(const SignatureValidationInfo &other) = default;

SignatureValidationInfo::~SignatureValidationInfo() = default;

SignatureValidationInfo::SignatureStatus SignatureValidationInfo::signatureStatus() const
{
    return fromCoreSignatureStatus(d_ptr->signatureStatus);
}

SignatureValidationInfo::CertificateStatus SignatureValidationInfo::certificateStatus() const
{
    const int status = d_ptr->certificateStatus;
    // The pending value is tested first because it is set by this layer and is not a result the
    // core reports; the conversion is meant for core codes.
    return status == CertificateStatusPending ? CertificateStatusPending : fromCoreCertificateStatus(status);
}

QString SignatureValidationInfo::signerName() const
{
    return d_ptr->signerName;
}

QString SignatureValidationInfo::signerSubjectDN() const
{
    return d_ptr->signerSubjectDN;
}

QString SignatureValidationInfo::location() const
{
    return d_ptr->location;
}

QString SignatureValidationInfo::reason() const
{
    return d_ptr->reason;
}

SignatureValidationInfo::HashAlgorithm SignatureValidationInfo::hashAlgorithm() const
{
    const int algorithm = d_ptr->hashAlgorithm;
    return algorithm >= 0 && algorithm <= 7 ? static_cast<HashAlgorithm>(algorithm) : HashAlgorithmUnknown;
}

time_t SignatureValidationInfo::signingTime() const
{
    return static_cast<time_t>(d_ptr->signingTime);
}

QByteArray SignatureValidationInfo::signature() const
{
    return d_ptr->signature;
}

QList<qint64> SignatureValidationInfo::signedRangeBounds() const
{
    return d_ptr->rangeBounds;
}

bool SignatureValidationInfo::signsTotalDocument() const
{
    // The bounds are start and end of the first range, then start and end of the second. With 0,
    // 1000, 9000, 12000 and a document of 12000 bytes the ranges reach from the first byte to the
    // last. If an incremental update makes the file 12500 bytes long, b[3] no longer matches and
    // the answer is false.
    const QList<qint64> &b = d_ptr->rangeBounds;
    // The two ranges alone would accept any gap between them; only the core, which read the bytes there, knows
    // that the gap holds nothing but this signature's value.
    return b.size() == 4 && b[0] == 0 && b[1] >= 0 && b[2] > b[1] && b[3] >= b[2] && b[3] == d_ptr->documentLength &&
           !d_ptr->signature.isEmpty() && d_ptr->gapHoldsOnlySignature;
}

CertificateInfo SignatureValidationInfo::certificateInfo() const
{
    return d_ptr->certificate;
}

//----- AsyncObject

class AsyncObjectPrivate
{
};

AsyncObject::AsyncObject() = default;

AsyncObject::~AsyncObject() = default;

//----- FormFieldSignature

FormFieldSignature::FormFieldSignature(std::unique_ptr<FormFieldData> data)
    : FormField(std::move(data))
{
}

FormFieldSignature::~FormFieldSignature() = default;

FormField::FieldType FormFieldSignature::type() const
{
    return SignatureField;
}

FormFieldSignature::SignatureType FormFieldSignature::signatureType() const
{
    switch (signatureOf(this)->signatureType()) {
    case CryptoSign::SignatureType::adbe_pkcs7_sha1:
        return AdbePkcs7Sha1;
    case CryptoSign::SignatureType::adbe_pkcs7_detached:
        return AdbePkcs7Detached;
    case CryptoSign::SignatureType::ETSI_CAdES_detached:
        return EtsiCadesDetached;
    case CryptoSign::SignatureType::g10c_pgp_signature_detached:
        return OpenPgpDetached;
    case CryptoSign::SignatureType::unknown_signature_type:
        return UnrecognisedSignature;
    case CryptoSign::SignatureType::unsigned_signature_field:
        return UnsignedSignature;
    }
    // Reached just for a number outside the core's enumeration, since the switch handles each
    // named type.
    return AdbePkcs7Detached;
}

// Starts the check and returns at once with everything known about the signature itself. The
// certificate part is still open: the caller connects to done() on the returned object and then
// asks validateResult(). If the caller drops the object, the notice is lost, but validateResult()
// can still be called.
std::pair<SignatureValidationInfo, std::shared_ptr<AsyncObject>>
FormFieldSignature::validateAsync(ValidateOptions opt, const QDateTime &validationTime) const
{
    std::shared_ptr<AsyncObject> object = makeAsyncObject();
    // An invalid date is passed as -1, which stands for no given time.
    const time_t when = validationTime.isValid() ? static_cast<time_t>(validationTime.toSecsSinceEpoch()) : -1;
    ::FormWidgetSignature *widget = signatureOf(this);
    // The OCSP option is turned round on the way: the caller's flag skips the revocation check,
    // while the core's argument asks for it. The returned information is not owned here, so its
    // values are copied into the record below.
    const SignatureInfo *info =
        widget->validateSignatureAsync(opt.testFlag(VerifyCertificate), opt.testFlag(ForceRevalidation), when,
                                       !opt.testFlag(SkipOcspRevocationCheck), opt.testFlag(UseAiaCertificateFetch),
                                       completionOf(object));

    auto *d = new SignatureValidationInfoPrivate(
        CertificateInfo(createCertificateInfoPrivate(info ? info->getCertificateInfo() : nullptr)));
    // Without information from the core, the signature status and the signer's details keep the
    // record's initial values.
    if (info) {
        d->signatureStatus = fromCoreSignatureStatus(info->getSignatureValStatus());
        d->signerName = utf8(info->getSignerName());
        d->signerSubjectDN = utf8(info->getSubjectDN());
        d->hashAlgorithm = static_cast<int32_t>(info->getHashAlgorithm());
        d->location = UnicodeParsedString(info->getLocation());
        d->reason = UnicodeParsedString(info->getReason());
        d->signingTime = info->getSigningTime();
        d->gapHoldsOnlySignature = info->isSignatureGapClean();
    }
    // Set whether or not a certificate check was asked for. validate() replaces it with the
    // outcome; after validateAsync() the record stays pending and the outcome comes from
    // validateResult().
    d->certificateStatus = SignatureValidationInfo::CertificateStatusPending;
    for (const int64_t bound : widget->getSignedRangeBounds()) {
        d->rangeBounds.append(bound);
    }
    const CheckedSignature checked = widget->getCheckedSignature();
    d->documentLength = checked.fileLength;
    // The bytes are stored just when there are exactly two signed ranges. Otherwise the signature
    // stays empty, and signsTotalDocument() answers false for it.
    if (checked.signature && d->rangeBounds.size() == 4) {
        d->signature = QByteArray(reinterpret_cast<const char *>(checked.signature->data()),
                                  static_cast<qsizetype>(checked.signature->size()));
    }
    // The raw record passes to the shared pointer inside SignatureValidationInfo, which frees it
    // with the last copy.
    return {SignatureValidationInfo(d), std::move(object)};
}

SignatureValidationInfo FormFieldSignature::validate(ValidateOptions opt) const
{
    // The invalid QDateTime reaches the core as -1 through validateAsync().
    return validate(static_cast<int>(opt), QDateTime());
}

SignatureValidationInfo FormFieldSignature::validate(int opt, const QDateTime &validationTime) const
{
    // The synchronous form uses the same path as the asynchronous one. Nobody listens to the
    // object; it is held until the end of the scope, and its notice finds no receiver once it is
    // gone.
    auto [info, object] = validateAsync(ValidateOptions::fromInt(opt), validationTime);
    // validateResult() follows directly on the start of the check, so this relies on the core call
    // not returning until there is an outcome.
    info.d_ptr->certificateStatus = validateResult();
    return info;
}

SignatureValidationInfo::CertificateStatus FormFieldSignature::validateResult() const
{
    return fromCoreCertificateStatus(signatureOf(this)->validateSignatureResult());
}

FormFieldSignature::SigningResult FormFieldSignature::sign(const QString &outputFileName,
                                                           const PDFConverter::NewSignatureData &data) const
{
    ::FormWidgetSignature *widget = signatureOf(this);
    // A field can be signed once: it must have the unsigned type and also hold no signature bytes.
    // A refusal returns before the stored error details are touched.
    if (widget->signatureType() != CryptoSign::SignatureType::unsigned_signature_field ||
        widget->getCheckedSignature().signature) {
        return FieldNotSignable;
    }
    // Holds the converted strings for the whole call, because the core receives plain pointers and
    // references into it.
    const CoreSigningTexts texts(data);
    const std::optional<CryptoSign::SigningErrorMessage> failure = widget->signDocumentWithAppearance(
        outputFileName.toStdString(), signingRequest(data), texts.reason.get(), texts.location.get(),
        corePassword(data.documentOwnerPassword()), corePassword(data.documentUserPassword()), *texts.text,
        *texts.leftText, data.fontSize(), data.leftFontSize(), annotColorFromQColor(data.fontColor()),
        data.borderWidth(), annotColorFromQColor(data.borderColor()), annotColorFromQColor(data.backgroundColor()));
    // The core returns an error or nothing, so an empty optional is the success case.
    if (!failure) {
        // Clears the details of an earlier failed attempt. The method is const, yet it can write
        // here because the data sits behind a pointer.
        m_formData->lastSigningErrorDetails = SigningErrorDetails();
        return FieldSigned;
    }
    m_formData->lastSigningErrorDetails = signingErrorDetails(*failure);
    return static_cast<SigningResult>(signingResultOfKind(static_cast<int>(failure->type), FieldSigningFailed));
}

SigningErrorDetails FormFieldSignature::lastSigningErrorDetails() const
{
    return m_formData->lastSigningErrorDetails;
}

//----- the backends

QList<CryptoSignBackend> availableCryptoSignBackends()
{
    QList<CryptoSignBackend> backends;
    for (const CryptoSign::Backend::Type type : CryptoSign::Factory::getAvailable()) {
        // A core type without a counterpart in the public enumeration is left out of the list.
        switch (type) {
        case CryptoSign::Backend::Type::NSS:
            backends.append(CryptoSignBackend::NssBackend);
            break;
        case CryptoSign::Backend::Type::GPG:
            backends.append(CryptoSignBackend::GpgBackend);
            break;
        }
    }
    return backends;
}

std::optional<CryptoSignBackend> activeCryptoSignBackend()
{
    const std::optional<CryptoSign::Backend::Type> active = CryptoSign::Factory::getActive();
    if (!active) {
        return std::nullopt;
    }
    switch (*active) {
    case CryptoSign::Backend::Type::NSS:
        return CryptoSignBackend::NssBackend;
    case CryptoSign::Backend::Type::GPG:
        return CryptoSignBackend::GpgBackend;
    }
    // An active backend of an unlisted type is reported in the same way as no active backend.
    return std::nullopt;
}

bool setActiveCryptoSignBackend(CryptoSignBackend backend)
{
    // A backend that is not available is refused before the preference changes, so a failed call
    // of this kind leaves the current choice intact.
    if (!availableCryptoSignBackends().contains(backend)) {
        return false;
    }
    CryptoSign::Factory::setPreferredBackend(backend == CryptoSignBackend::GpgBackend ? CryptoSign::Backend::Type::GPG
                                                                                       : CryptoSign::Backend::Type::NSS);
    // Setting a preference does not by itself prove that the backend became active, so the active
    // one is read back and compared.
    return activeCryptoSignBackend() == backend;
}

bool hasCryptoSignBackendFeature(CryptoSignBackend backend, CryptoSignBackendFeature feature)
{
    if (feature != CryptoSignBackendFeature::BackendAsksForPassword) {
        return false;
    }
    switch (backend) {
    case CryptoSignBackend::GpgBackend:
        return true;
    case CryptoSignBackend::NssBackend:
        // For NSS the answer depends on whether a password callback is installed, so it can change
        // after setNSSPasswordCallback().
        return NSSSignatureConfiguration::hasNSSPasswordCallback();
    }
    return false;
}

QList<CertificateInfo> getAvailableSigningCertificates()
{
    QList<CertificateInfo> certificates;
    const std::unique_ptr<CryptoSign::Backend> backend = CryptoSign::Factory::createActive();
    // Having no active backend yields an empty list, just like a backend without certificates.
    if (!backend) {
        return certificates;
    }
    for (const std::unique_ptr<X509CertificateInfo> &info : backend->getAvailableSigningCertificates()) {
        // Each record copies what it needs, so the results stay valid after the backend and its
        // certificate objects are destroyed at the end of this function.
        certificates.append(CertificateInfo(createCertificateInfoPrivate(info.get())));
    }
    return certificates;
}

bool hasNSSSupport()
{
    return true;
}

QString getNSSDir()
{
    const std::string dir = NSSSignatureConfiguration::getNSSDir();
    return QString::fromLocal8Bit(dir.data(), static_cast<qsizetype>(dir.size()));
}

void setNSSDir(const QString &pathURL)
{
    // An empty path is ignored and so cannot be used to reset the folder.
    if (pathURL.isEmpty()) {
        return;
    }
    // The file system's own encoding, which getNSSDir reads back: Latin-1 would name another folder for any
    // character outside it.
    const QByteArray path = QFile::encodeName(pathURL);
    NSSSignatureConfiguration::setNSSDir(GooString(path.constData(), static_cast<size_t>(path.size())));
}

void setNSSPasswordCallback(const std::function<char *(const char *)> &f)
{
    NSSSignatureConfiguration::setNSSPasswordCallback(f);
}

void setPgpSignaturesAllowed(bool /*allowed*/)
{
    // The argument is not looked at: true and false alike log this warning, and
    // arePgpSignaturesAllowed() goes on answering false.
    qWarning("Trying to enable pgp signatures, but pgp not enabled in this build");
}

bool arePgpSignaturesAllowed()
{
    return false;
}

} // namespace Corvane
