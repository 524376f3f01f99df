/*
 * Describes the signing-certificate attributes to NSS's ASN.1 coder: templates that map the DER
 * members onto structs by offset, and the encoded identifiers of the attribute types. The
 * templates nest, from the certs sequence through the certificate identifier and the issuer-serial
 * down to the issuer's name. Some inner entries need templates that are fetched through NSS
 * functions, so those arrays are writable and a static object's constructor completes them. The
 * exported pointers refer to the outer templates and reach the completed inner ones by address.
 */
#include "forms/NSSSigningCertificate.h"

#include <cstddef>

#include <pkcs11t.h>
#include <secoid.h>

namespace {

unsigned char signingCertificateOidBytes[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x02, 0x0C};
unsigned char signingCertificateV2OidBytes[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x02, 0x2F};

// Writable because signingCertificateV2OidData() hands out a plain pointer to it. It shares its
// identifier bytes with signingCertificateV2Oid.
SECOidData signingCertificateV2Data = {
    {siDEROID, signingCertificateV2OidBytes, sizeof(signingCertificateV2OidBytes)},
    SEC_OID_UNKNOWN,
    "id-aa-signingCertificateV2",
    CKM_INVALID_MECHANISM,
    UNSUPPORTED_CERT_EXTENSION};

// The entries left null here are NSS's Name and AlgorithmIdentifier templates, filled in at load.
constexpr unsigned int directoryNameTag = SEC_ASN1_EXPLICIT | SEC_ASN1_CONSTRUCTED | SEC_ASN1_CONTEXT_SPECIFIC | 4;

// The size is that of one CERTName and the name entry lands at offset 0, so the general names
// decode straight into IssuerSerial::issuer with no list around it. Another kind of general name
// does not match the tag and fails to decode.
SEC_ASN1Template generalNamesTemplate[] = {
    {SEC_ASN1_SEQUENCE, 0, nullptr, sizeof(CERTName)},
    {directoryNameTag, 0, nullptr, 0},
    {0, 0, nullptr, 0}};

SEC_ASN1Template issuerSerialTemplate[] = {
    {SEC_ASN1_SEQUENCE, 0, nullptr, sizeof(IssuerSerial)},
    {SEC_ASN1_INLINE, offsetof(IssuerSerial, issuer), generalNamesTemplate, 0},
    {SEC_ASN1_INTEGER, offsetof(IssuerSerial, serialNumber), nullptr, 0},
    {0, 0, nullptr, 0}};

SEC_ASN1Template essCertIDv2EncodeTemplate[] = {
    {SEC_ASN1_SEQUENCE, 0, nullptr, sizeof(ESSCertIDv2)},
    {SEC_ASN1_INLINE, offsetof(ESSCertIDv2, hashAlgorithm), nullptr, 0},
    {SEC_ASN1_OCTET_STRING, offsetof(ESSCertIDv2, certHash), nullptr, 0},
    {SEC_ASN1_INLINE, offsetof(ESSCertIDv2, issuerSerial), issuerSerialTemplate, 0},
    {0, 0, nullptr, 0}};

// RFC 5035 lets an absent algorithm stand for SHA-256, but the template cannot express a default:
// the field is left unfilled and the reader has to supply it.
SEC_ASN1Template essCertIDv2DecodeTemplate[] = {
    {SEC_ASN1_SEQUENCE, 0, nullptr, sizeof(ESSCertIDv2)},
    {SEC_ASN1_INLINE | SEC_ASN1_OPTIONAL, offsetof(ESSCertIDv2, hashAlgorithm), nullptr, 0},
    {SEC_ASN1_OCTET_STRING, offsetof(ESSCertIDv2, certHash), nullptr, 0},
    {SEC_ASN1_INLINE | SEC_ASN1_OPTIONAL, offsetof(ESSCertIDv2, issuerSerial), issuerSerialTemplate, 0},
    {0, 0, nullptr, 0}};

// There is no algorithm member because RFC 2634 fixes this hash to SHA-1.
SEC_ASN1Template essCertIDDecodeTemplate[] = {
    {SEC_ASN1_SEQUENCE, 0, nullptr, sizeof(ESSCertID)},
    {SEC_ASN1_OCTET_STRING, offsetof(ESSCertID, certHash), nullptr, 0},
    {SEC_ASN1_INLINE | SEC_ASN1_OPTIONAL, offsetof(ESSCertID, issuerSerial), issuerSerialTemplate, 0},
    {0, 0, nullptr, 0}};

const SEC_ASN1Template signingCertificateV2EncodeTemplate[] = {
    {SEC_ASN1_SEQUENCE, 0, nullptr, sizeof(SigningCertificateV2)},
    {SEC_ASN1_SEQUENCE_OF, offsetof(SigningCertificateV2, certs), essCertIDv2EncodeTemplate, 0},
    {0, 0, nullptr, 0}};

// Without the SKIP_REST entry an attribute that carries policies after certs would fail to decode.
const SEC_ASN1Template signingCertificateV2DecodeTemplate[] = {
    {SEC_ASN1_SEQUENCE, 0, nullptr, sizeof(SigningCertificateV2)},
    {SEC_ASN1_SEQUENCE_OF, offsetof(SigningCertificateV2, certs), essCertIDv2DecodeTemplate, 0},
    {SEC_ASN1_SKIP_REST, 0, nullptr, 0},
    {0, 0, nullptr, 0}};

const SEC_ASN1Template signingCertificateDecodeTemplate[] = {
    {SEC_ASN1_SEQUENCE, 0, nullptr, sizeof(SigningCertificate)},
    {SEC_ASN1_SEQUENCE_OF, offsetof(SigningCertificate, certs), essCertIDDecodeTemplate, 0},
    {SEC_ASN1_SKIP_REST, 0, nullptr, 0},
    {0, 0, nullptr, 0}};

// Completes the templates before main(), so that no signing or validation can see them half-built.
const struct NssBackendStaticsInit
{
    // The arrays have constant initializers, so they are in place before this constructor patches
    // their null entries.
    NssBackendStaticsInit() { initNssBackendStatics(); }
} nssBackendStaticsInit;

} // namespace

const SEC_ASN1Template *const SigningCertificateV2EncodeTemplate = signingCertificateV2EncodeTemplate;
const SEC_ASN1Template *const SigningCertificateV2DecodeTemplate = signingCertificateV2DecodeTemplate;
const SEC_ASN1Template *const SigningCertificateDecodeTemplate = signingCertificateDecodeTemplate;

const SECItem signingCertificateOid = {siDEROID, signingCertificateOidBytes, sizeof(signingCertificateOidBytes)};
const SECItem signingCertificateV2Oid = {siDEROID, signingCertificateV2OidBytes,
                                         sizeof(signingCertificateV2OidBytes)};

SECOidData *signingCertificateV2OidData()
{
    return &signingCertificateV2Data;
}

void initNssBackendStatics()
{
    // NSS exports these templates as data on some platforms and only through functions on others (Android);
    // the functions exist everywhere.
    const SEC_ASN1Template *nameTemplate = NSS_Get_CERT_NameTemplate(nullptr, PR_FALSE);
    const SEC_ASN1Template *algorithmTemplate = NSS_Get_SECOID_AlgorithmIDTemplate(nullptr, PR_FALSE);
    // Index 1 is the directoryName entry here and the algorithm entry in the two arrays below; a
    // new entry put before it would move the target.
    generalNamesTemplate[1].sub = nameTemplate;
    essCertIDv2EncodeTemplate[1].sub = algorithmTemplate;
    essCertIDv2DecodeTemplate[1].sub = algorithmTemplate;
}
