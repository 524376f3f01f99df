#ifndef CORVANE_FORMS_X509CERTIFICATEINFO_H
#define CORVANE_FORMS_X509CERTIFICATEINFO_H

#include <cstdint>
#include <string>
#include <vector>

#include "base/GooString.h"
#include "forms/CryptoSignTypes.h"

// Where a certificate's private key is kept. 1 is part of the numbering the frontend shares but is never set here.
enum class KeyLocation : int32_t
{
    Unknown = 0,
    Other = 1,
    Computer = 2,      // a software token
    HardwareToken = 3
};

// The kind of certificate; every record made by this library keeps X509.
enum class CertificateType : int32_t
{
    X509 = 0,
    PGP = 1
};

// One X.509 certificate as the signature layer hands it to callers: names, validity, key, encoding and where it
// lives in the certificate store.
class X509CertificateInfo
{
public:
    struct EntityInfo
    {
        std::string commonName;
        std::string distinguishedName;
        std::string email;
        std::string organization;
    };

    // Seconds since 1970.
    struct Validity
    {
        int64_t notBefore = 0;
        int64_t notAfter = 0;
    };

    enum PublicKeyType : int32_t
    {
        RSAKEY = 0,
        DSAKEY = 1,
        ECKEY = 2,
        OTHERKEY = 3
    };

    struct PublicKeyInfo
    {
        // The RSA modulus, the DSA or elliptic-curve public value, or for another kind the whole subject public
        // key bit string.
        GooString publicKey;
        PublicKeyType publicKeyType = OTHERKEY;
        uint32_t publicKeyStrength = 0; // bits
    };

    X509CertificateInfo();
    ~X509CertificateInfo();
    X509CertificateInfo(const X509CertificateInfo &) = delete;
    X509CertificateInfo &operator=(const X509CertificateInfo &) = delete;

    int getVersion() const { return version; }
    const GooString &getSerialNumber() const { return serialNumber; }
    const GooString &getNickName() const { return nickName; }
    const EntityInfo &getIssuerInfo() const { return issuerInfo; }
    const Validity &getValidity() const { return validity; }
    const EntityInfo &getSubjectInfo() const { return subjectInfo; }
    const PublicKeyInfo &getPublicKeyInfo() const { return publicKeyInfo; }
    unsigned int getKeyUsageExtensions() const { return keyUsageExtensions; }
    const std::vector<unsigned char> &getCertificateDER() const { return certificateDER; }
    bool getIsSelfSigned() const { return selfSigned; }
    KeyLocation getKeyLocation() const { return keyLocation; }
    bool isQualified() const { return qualified; }
    CertificateType getCertificateType() const { return certificateType; }
    const std::vector<CryptoSign::SMimeSignatureType> &supportedSMimeSignatureTypes() const
    {
        return supportedSignatureTypes;
    }

    void setVersion(int newVersion) { version = newVersion; }
    void setSerialNumber(const GooString &number) { serialNumber = number; }
    void setNickName(const GooString &name) { nickName = name; }
    void setIssuerInfo(EntityInfo &&info) { issuerInfo = std::move(info); }
    void setValidity(Validity newValidity) { validity = newValidity; }
    void setSubjectInfo(EntityInfo &&info) { subjectInfo = std::move(info); }
    void setPublicKeyInfo(PublicKeyInfo &&info) { publicKeyInfo = std::move(info); }
    void setKeyUsageExtensions(unsigned int bits) { keyUsageExtensions = bits; }
    void setCertificateDER(std::vector<unsigned char> &&der) { certificateDER = std::move(der); }
    void setIsSelfSigned(bool isSelfSigned) { selfSigned = isSelfSigned; }
    void setKeyLocation(KeyLocation location) { keyLocation = location; }
    void setQualified(bool isQualified) { qualified = isQualified; }
    void setCertificateType(CertificateType type) { certificateType = type; }
    void setSupportedSMimeSignatureTypes(std::vector<CryptoSign::SMimeSignatureType> &&types)
    {
        supportedSignatureTypes = std::move(types);
    }

private:
    EntityInfo issuerInfo;
    EntityInfo subjectInfo;
    PublicKeyInfo publicKeyInfo;
    Validity validity;
    GooString serialNumber;
    std::vector<unsigned char> certificateDER;
    GooString nickName;
    unsigned int keyUsageExtensions = 0;
    int version = -1;
    bool qualified = false;
    bool selfSigned = false;
    KeyLocation keyLocation = KeyLocation::Unknown;
    CertificateType certificateType = CertificateType::X509;
    std::vector<CryptoSign::SMimeSignatureType> supportedSignatureTypes;
};

#endif
