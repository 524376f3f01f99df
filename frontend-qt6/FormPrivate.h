#ifndef CORVANE_FRONTEND_QT6_FORMPRIVATE_H
#define CORVANE_FRONTEND_QT6_FORMPRIVATE_H

#include <cstdint>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>

#include "frontend-qt6/Form.h"

class Dict;
class FormWidget;
class Page;
class X509CertificateInfo;

namespace Corvane {

class DocumentData;

// The record behind one FormField: the core widget it wraps, owned by the core field, and the rectangle taken
// when the field was made.
class FormFieldData
{
public:
    FormFieldData(DocumentData *docA, ::Page *pageA, ::FormWidget *widgetA) : doc(docA), page(pageA), widget(widgetA)
    {
    }

    static ::FormWidget *getFormWidget(const FormField *field) { return field->m_formData->widget; }

    DocumentData *doc;
    ::Page *page;
    ::FormWidget *widget;
    QRectF box;
    SigningErrorDetails lastSigningErrorDetails;
};

// The widget dictionary of the push button an icon was taken from; it lives in the document.
class FormFieldIconData
{
public:
    static FormFieldIconData *getData(const FormFieldIcon &icon) { return icon.d_ptr; }

    Dict *icon = nullptr;
};

class CertificateInfoPrivate
{
public:
    struct EntityInfo
    {
        QString commonName;
        QString emailAddress;
        QString organization;
        QString distinguishedName;
    };

    EntityInfo issuerInfo;
    EntityInfo subjectInfo;
    QString nickName;
    QByteArray certificateDer;
    QByteArray serialNumber;
    QByteArray publicKey;
    QDateTime validityStart;
    QDateTime validityEnd;
    int publicKeyType = 0;
    int publicKeyStrength = 0;
    int keyUsageExtensions = 0;
    int version = 0;
    bool isSelfSigned = false;
    bool isNull = true;
    bool isQualified = false;
    int certificateType = 0;
    int keyLocation = 0;
    QList<SMimeSignatureType> supportedSMimeSignatureTypes;
};

// A record for a core certificate record; a null certificate for none.
CertificateInfoPrivate *createCertificateInfoPrivate(const X509CertificateInfo *info);

class SignatureValidationInfoPrivate
{
public:
    explicit SignatureValidationInfoPrivate(CertificateInfo &&certificateA) : certificate(std::move(certificateA)) {}

    int32_t signatureStatus = SignatureValidationInfo::SignatureNotVerified;
    int32_t certificateStatus = SignatureValidationInfo::CertificateStatusPending;
    CertificateInfo certificate;
    QByteArray signature;
    QString signerName;
    QString signerSubjectDN;
    QString location;
    QString reason;
    int32_t hashAlgorithm = 0;
    int64_t signingTime = 0;
    QList<qint64> rangeBounds;
    int64_t documentLength = 0;
    // Whether validation found nothing but this field's Contents between the two ranges.
    bool gapHoldsOnlySignature = false;
};

// The core's statuses as the frontend's, values it does not know clamped to a generic error.
SignatureValidationInfo::SignatureStatus fromCoreSignatureStatus(int status);
SignatureValidationInfo::CertificateStatus fromCoreCertificateStatus(int status);

} // namespace Corvane

#endif
