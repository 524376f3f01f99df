#ifndef CORVANE_FORMS_SIGNATUREINFO_H
#define CORVANE_FORMS_SIGNATUREINFO_H

#include <cstdint>
#include <memory>
#include <string>

#include "forms/CryptoSignTypes.h"
#include "forms/X509CertificateInfo.h"

class FormFieldSignature;

// The outcome of reading and validating one signature field. Location and reason keep the raw bytes of the PDF
// text strings (PDFDocEncoding or UTF-16 with its byte-order mark); callers decode them.
class SignatureInfo
{
public:
    SignatureInfo();
    ~SignatureInfo();
    SignatureInfo(const SignatureInfo &) = delete;
    SignatureInfo &operator=(const SignatureInfo &) = delete;

    SignatureValidationStatus getSignatureValStatus() const { return signatureStatus; }
    const std::string &getSignerName() const { return signerName; }
    const std::string &getSubjectDN() const { return subjectDN; }
    const std::string &getLocation() const { return location; }
    const std::string &getReason() const { return reason; }
    HashAlgorithm getHashAlgorithm() const { return hashAlgorithm; }
    int64_t getSigningTime() const { return signingTime; } // seconds since 1970
    const X509CertificateInfo *getCertificateInfo() const { return certificateInfo.get(); }
    // Whether the SubFilter names a kind of signature that can be checked.
    bool isSubfilterSupported() const { return subFilterSupported; }
    // Whether the last validation found the bytes between the two signed ranges to be this field's Contents and
    // nothing else. Only then does a valid signature cover everything else in the file up to its range's end:
    // a gap widened over other objects leaves them unsigned though the signature verifies.
    bool isSignatureGapClean() const { return signatureGapClean; }

    void setSignatureValStatus(SignatureValidationStatus status) { signatureStatus = status; }
    void setSignerName(const std::string &name) { signerName = name; }
    void setSubjectDN(const std::string &dn) { subjectDN = dn; }
    void setLocation(const std::string &text) { location = text; }
    void setReason(const std::string &text) { reason = text; }
    void setHashAlgorithm(HashAlgorithm algorithm) { hashAlgorithm = algorithm; }
    void setSigningTime(int64_t seconds) { signingTime = seconds; }
    void setCertificateInfo(std::unique_ptr<X509CertificateInfo> info) { certificateInfo = std::move(info); }

private:
    // The flags only the field that read the dictionary and checked the file can know.
    friend class FormFieldSignature;

    SignatureValidationStatus signatureStatus = SIGNATURE_NOT_VERIFIED;
    std::unique_ptr<X509CertificateInfo> certificateInfo;
    std::string signerName;
    std::string subjectDN;
    std::string location;
    std::string reason;
    HashAlgorithm hashAlgorithm = HashAlgorithm::Unknown;
    int64_t signingTime = 0;
    bool subFilterSupported = false;
    bool signatureGapClean = false;
};

#endif
