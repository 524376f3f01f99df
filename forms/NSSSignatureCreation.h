#ifndef CORVANE_FORMS_NSSSIGNATURECREATION_H
#define CORVANE_FORMS_NSSSIGNATURECREATION_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <cert.h>

#include "forms/CryptoSignBackend.h"
#include "forms/NssHashContext.h"

// Makes one detached CMS signature on NSS: SHA-256 signer, the signing certificate's chain without its root, and a
// signing-certificate-v2 attribute that binds the signature to that certificate.
class NSSSignatureCreation : public CryptoSign::SigningInterface
{
public:
    NSSSignatureCreation(const std::string &certNickname, HashAlgorithm digestAlgorithm,
                         CryptoSign::SignatureType requestedType);
    ~NSSSignatureCreation() override;
    NSSSignatureCreation(const NSSSignatureCreation &) = delete;
    NSSSignatureCreation &operator=(const NSSSignatureCreation &) = delete;

    void addData(const unsigned char *data, int size) override;
    CryptoSign::SignatureType signatureType() override;
    std::unique_ptr<X509CertificateInfo> getCertificateInfo() override;
    std::variant<std::vector<unsigned char>, CryptoSign::SigningErrorMessage>
    signDetached(const std::string &password) override;
    int32_t estimateSize() override;
    std::optional<CryptoSign::SigningErrorMessage> checkOk() const override;

private:
    struct DestroyCertificate
    {
        void operator()(CERTCertificate *cert) const { CERT_DestroyCertificate(cert); }
    };

    std::unique_ptr<NssHashContext> hashContext;
    std::unique_ptr<CERTCertificate, DestroyCertificate> signingCert;
    CryptoSign::SignatureType requestedType;
    // What a signature must be given room for before the certificate chain is known.
    int32_t estimatedSize = 10000;
};

#endif
