#ifndef CORVANE_FORMS_CRYPTOSIGNTYPES_H
#define CORVANE_FORMS_CRYPTOSIGNTYPES_H

#include <cstdint>
#include <string>
#include <string_view>

// The value types that cross between the PDF side of signatures and the cryptographic backends. The numbers are
// part of the interface: the frontend and stored settings use them.

enum class HashAlgorithm : int32_t
{
    Unknown = 0,
    Md2 = 1,
    Md5 = 2,
    Sha1 = 3,
    Sha256 = 4,
    Sha384 = 5,
    Sha512 = 6,
    Sha224 = 7
};

// The result of checking a signature itself.
enum SignatureValidationStatus : int32_t
{
    SIGNATURE_VALID = 0,
    SIGNATURE_INVALID = 1, // does not verify, or its signing-certificate attribute or content does not fit
    SIGNATURE_DIGEST_MISMATCH = 2,
    SIGNATURE_DECODING_ERROR = 3,
    SIGNATURE_GENERIC_ERROR = 4,
    SIGNATURE_NOT_FOUND = 5,
    SIGNATURE_NOT_VERIFIED = 6
};

// The result of checking the signer's certificate.
enum CertificateValidationStatus : int32_t
{
    CERTIFICATE_TRUSTED = 0,
    CERTIFICATE_UNTRUSTED_ISSUER = 1,
    CERTIFICATE_UNKNOWN_ISSUER = 2,
    CERTIFICATE_REVOKED = 3,
    CERTIFICATE_EXPIRED = 4,
    CERTIFICATE_GENERIC_ERROR = 5,
    CERTIFICATE_NOT_VERIFIED = 6
};

namespace CryptoSign {

// The kinds of signature; 0 to 3 are the SubFilter values of a signature dictionary.
enum class SignatureType : int32_t
{
    adbe_pkcs7_sha1 = 0,
    adbe_pkcs7_detached = 1,
    ETSI_CAdES_detached = 2,
    g10c_pgp_signature_detached = 3,
    unknown_signature_type = 4,
    unsigned_signature_field = 5
};

// The kinds of signature a certificate can make, numbered like SignatureType.
enum class SMimeSignatureType : int32_t
{
    adbe_pkcs7_sha1 = 0,
    adbe_pkcs7_detached = 1,
    ETSI_CAdES_detached = 2,
    g10c_pgp_signature_detached = 3,
    unknown_signature_type = 4,
    unsigned_signature_field = 5
};

// The exact, case-sensitive SubFilter texts give 0 to 3; every other text gives unknown_signature_type, "Unsigned"
// too: a dictionary that names it holds no signature of a kind we know.
SignatureType subFilterToSignatureType(std::string_view subFilter);

// The text of a kind, "Unhandled" for a value outside the list.
std::string signatureTypeToSubFilter(SignatureType type);

} // namespace CryptoSign

#endif
