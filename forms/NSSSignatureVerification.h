#ifndef CORVANE_FORMS_NSSSIGNATUREVERIFICATION_H
#define CORVANE_FORMS_NSSSIGNATUREVERIFICATION_H

#include <future>
#include <memory>
#include <optional>
#include <vector>

#include <cms.h>
#include <sechash.h>

#include "forms/CryptoSignBackend.h"
#include "forms/NssHashContext.h"

// The digest algorithm of an NSS hash type; the types NSS added after SHA-224 (the SHA-3 family) give Unknown.
HashAlgorithm hashAlgorithmFromNssTag(HASH_HashType type);

// Checks one CMS signature on NSS: the digest of the signed ranges against the signer's signed attributes, the
// signing-certificate attribute of a CAdES signature, and the signer's certificate by PKIX. The certificate check
// itself runs on the caller's thread; only its report runs on a worker thread, which the destructor waits for.
class NSSSignatureVerification : public CryptoSign::VerificationInterface
{
public:
    NSSSignatureVerification(std::vector<unsigned char> &&signature, CryptoSign::SignatureType type);
    ~NSSSignatureVerification() override;
    NSSSignatureVerification(const NSSSignatureVerification &) = delete;
    NSSSignatureVerification &operator=(const NSSSignatureVerification &) = delete;

    void addData(const unsigned char *data, int size) override;
    SignatureValidationStatus validateSignature() override;
    int64_t getSigningTime() const override;
    std::string getSignerName() const override;
    std::string getSignerSubjectDN() const override;
    HashAlgorithm getHashAlgorithm() const override;
    CertificateValidationStatus validateCertificateResult() override;
    void validateCertificateAsync(std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>
                                      validationTime,
                                  bool ocspRevocationCheck, bool useAIACertFetch,
                                  const std::function<void()> &doneCallback) override;
    std::unique_ptr<X509CertificateInfo> getCertificateInfo() const override;

private:
    struct DestroyMessage
    {
        void operator()(NSSCMSMessage *message) const { NSS_CMSMessage_Destroy(message); }
    };

    void decodeMessage();
    void importTemporaryCertificates(NSSCMSSignedData *data);
    void setUpDigest();
    CERTCertificate *signingCertificate() const;
    bool checkSigningCertificateAttribute() const;

    std::vector<unsigned char> signature;
    CryptoSign::SignatureType type;
    std::unique_ptr<NSSCMSMessage, DestroyMessage> message;
    NSSCMSSignedData *signedData = nullptr;
    NSSCMSSignerInfo *signerInfo = nullptr;
    SECItem signatureItem;
    std::unique_ptr<NssHashContext> digest;
    HashAlgorithm signerDigestAlgorithm = HashAlgorithm::Unknown;
    // Kept apart from the signed data: NSS destroys the certificates with the message, and the array after it.
    CERTCertificate **temporaryCertificates = nullptr;
    std::future<CertificateValidationStatus> pendingCertificateCheck;
    std::optional<CertificateValidationStatus> cachedCertificateStatus;
};

#endif
