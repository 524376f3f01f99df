/*
 * Starts each certificate record with adbe_pkcs7_sha1 as its one supported signature type.
 */
#include "forms/X509CertificateInfo.h"

X509CertificateInfo::X509CertificateInfo() : supportedSignatureTypes{CryptoSign::SMimeSignatureType::adbe_pkcs7_sha1}
{
}

X509CertificateInfo::~X509CertificateInfo() = default;
