#ifndef CORVANE_FORMS_NSSSIGNINGCERTIFICATE_H
#define CORVANE_FORMS_NSSSIGNINGCERTIFICATE_H

#include <cert.h>
#include <secasn1t.h>
#include <secoidt.h>

// The signing-certificate attributes of a CMS signer (RFC 2634 and RFC 5035), which tie a signature to the
// certificate that made it: written when signing, checked when validating.

// IssuerSerial ::= SEQUENCE { issuer GeneralNames, serialNumber INTEGER }, with GeneralNames holding the one
// directoryName [4] of the issuer's Name.
struct IssuerSerial
{
    CERTName issuer;
    SECItem serialNumber;
};

// ESSCertIDv2 ::= SEQUENCE { hashAlgorithm AlgorithmIdentifier, certHash OCTET STRING, issuerSerial IssuerSerial }
struct ESSCertIDv2
{
    SECAlgorithmID hashAlgorithm;
    SECItem certHash;
    IssuerSerial issuerSerial;
};

// SigningCertificateV2 ::= SEQUENCE { certs SEQUENCE OF ESSCertIDv2, ... }; the certs array ends in null.
struct SigningCertificateV2
{
    ESSCertIDv2 **certs;
};

// ESSCertID ::= SEQUENCE { certHash OCTET STRING, issuerSerial IssuerSerial OPTIONAL }
struct ESSCertID
{
    SECItem certHash;
    IssuerSerial issuerSerial;
};

// SigningCertificate ::= SEQUENCE { certs SEQUENCE OF ESSCertID, ... }
struct SigningCertificate
{
    ESSCertID **certs;
};

// The templates, complete once the library is loaded. Decoding takes the algorithm and the issuer-serial as
// optional and skips members after certs (the policies); encoding always writes both.
extern const SEC_ASN1Template *const SigningCertificateV2EncodeTemplate;
extern const SEC_ASN1Template *const SigningCertificateV2DecodeTemplate;
extern const SEC_ASN1Template *const SigningCertificateDecodeTemplate;

// The encoded object identifiers of the attribute types: id-aa-signingCertificate 1.2.840.113549.1.9.16.2.12 and
// id-aa-signingCertificateV2 1.2.840.113549.1.9.16.2.47.
extern const SECItem signingCertificateOid;
extern const SECItem signingCertificateV2Oid;

// The type record of the version 2 attribute: NSS knows no tag for it.
SECOidData *signingCertificateV2OidData();

// Fills the parts of the templates that NSS hands out only through functions. Runs when the library is loaded.
void initNssBackendStatics();

#endif
