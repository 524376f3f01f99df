/*
 * Decodes a CMS signature, checks it against a digest of the data fed in, and reports on the
 * signer and its certificate. The constructor decodes the message, imports its certificates and
 * chooses the digest; addData feeds that digest and validateSignature closes it. signedData and
 * signerInfo point into the message and stay unset when decoding stops early, which the other
 * methods take as having no signature to work on. The certificate is judged separately:
 * validateCertificateAsync starts a check and validateCertificateResult collects its outcome.
 */
#include "forms/NSSSignatureVerification.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <cert.h>
#include <nss.h>
#include <prerror.h>
#include <secasn1.h>
#include <secerr.h>
#include <secitem.h>
#include <secoid.h>
#include <secport.h>

#include "base/Error.h"
#include "base/GooString.h"
#include "base/gmem.h"
#include "forms/NSSCryptoSignBackend.h"
#include "forms/NSSSigningCertificate.h"

// Types without a counterpart here become Unknown, like HASH_AlgNULL, which NSS gives for an
// identifier that names no digest.
HashAlgorithm hashAlgorithmFromNssTag(HASH_HashType type)
{
    switch (type) {
    case HASH_AlgNULL:
        return HashAlgorithm::Unknown;
    case HASH_AlgMD2:
        return HashAlgorithm::Md2;
    case HASH_AlgMD5:
        return HashAlgorithm::Md5;
    case HASH_AlgSHA1:
        return HashAlgorithm::Sha1;
    case HASH_AlgSHA256:
        return HashAlgorithm::Sha256;
    case HASH_AlgSHA384:
        return HashAlgorithm::Sha384;
    case HASH_AlgSHA512:
        return HashAlgorithm::Sha512;
    case HASH_AlgSHA224:
        return HashAlgorithm::Sha224;
    default:
        break;
    }
    return HashAlgorithm::Unknown;
}

namespace {

// Frees the memory behind a decoded attribute; whatever is to be kept must be copied out first.
struct FreeArena
{
    void operator()(PLArenaPool *arena) const { PORT_FreeArena(arena, PR_FALSE); }
};

HashAlgorithm hashAlgorithmOf(const SECAlgorithmID &algorithm)
{
    return hashAlgorithmFromNssTag(HASH_GetHashTypeByOidTag(SECOID_GetAlgorithmTag(&algorithm)));
}

// The lengths are compared before the bytes, so memcmp cannot run past the shorter buffer; an item
// without data matches nothing.
bool sameBytes(const std::vector<unsigned char> &bytes, const SECItem &item)
{
    return item.data && bytes.size() == item.len && std::memcmp(bytes.data(), item.data, item.len) == 0;
}

// An empty result means that no context could be made for the algorithm, and callers must treat it
// as a failure.
std::vector<unsigned char> digestOf(HashAlgorithm algorithm, const SECItem &item)
{
    std::unique_ptr<NssHashContext> context = NssHashContext::create(algorithm);
    if (!context) {
        return {};
    }
    // Hashed in pieces: a length beyond INT_MAX cannot be handed over at once.
    for (unsigned int done = 0; done < item.len;) {
        // A 3,000,000,000-byte item goes in as two pieces of 1,073,741,824 bytes and one of
        // 852,516,352.
        const unsigned int piece = std::min<unsigned int>(item.len - done, 1U << 30);
        context->addData(item.data + done, static_cast<int>(piece));
        done += piece;
    }
    return context->finish();
}

// The signer's authenticated attributes of one type, by their encoded object identifier.
std::vector<NSSCMSAttribute *> attributesOfType(NSSCMSSignerInfo *signer, const SECItem &oid)
{
    std::vector<NSSCMSAttribute *> found;
    // Attributes are optional in a signer, so the array may be null. The pointers collected still
    // belong to the message.
    for (NSSCMSAttribute **attribute = signer->authAttr; attribute && *attribute; ++attribute) {
        if (SECITEM_ItemsAreEqual(&(*attribute)->type, &oid)) {
            found.push_back(*attribute);
        }
    }
    return found;
}

// The certHash of the first certificate entry and the algorithm it was made with, from the one signing-certificate
// attribute of either version; nothing when the attribute cannot be used.
struct CertificateHash
{
    HashAlgorithm algorithm;
    std::vector<unsigned char> hash;
};

std::optional<CertificateHash> decodeSigningCertificate(NSSCMSAttribute *attribute, bool version2)
{
    // Exactly one value is accepted: none leaves nothing to compare, and a second would make it
    // unclear which one counts.
    if (!attribute->values || !attribute->values[0] || attribute->values[1]) {
        return std::nullopt;
    }
    std::unique_ptr<PLArenaPool, FreeArena> arena(PORT_NewArena(2048));
    if (!arena) {
        return std::nullopt;
    }
    const SECItem *value = attribute->values[0];
    // The DER decoder, not the streaming one: that refuses an absent optional member inlined from a template (the
    // hashAlgorithm that signers leave out when it is SHA-256).
    if (version2) {
        SigningCertificateV2 decoded;
        // Cleared so that an absent hashAlgorithm reads as length 0 below.
        std::memset(&decoded, 0, sizeof decoded);
        if (SEC_QuickDERDecodeItem(arena.get(), &decoded, SigningCertificateV2DecodeTemplate, value) != SECSuccess ||
            !decoded.certs || !decoded.certs[0] || !decoded.certs[0]->certHash.data) {
            return std::nullopt;
        }
        const ESSCertIDv2 *first = decoded.certs[0];
        HashAlgorithm algorithm = HashAlgorithm::Sha256;
        // An absent algorithm means SHA-256, while one that is present but unknown is refused
        // rather than replaced by that default.
        if (first->hashAlgorithm.algorithm.len > 0) {
            algorithm = hashAlgorithmOf(first->hashAlgorithm);
            if (algorithm == HashAlgorithm::Unknown) {
                return std::nullopt;
            }
        }
        // Copies the hash, since the decoded structure does not outlive this function.
        return CertificateHash{algorithm, std::vector<unsigned char>(first->certHash.data,
                                                                      first->certHash.data + first->certHash.len)};
    }
    SigningCertificate decoded;
    std::memset(&decoded, 0, sizeof decoded);
    if (SEC_QuickDERDecodeItem(arena.get(), &decoded, SigningCertificateDecodeTemplate, value) != SECSuccess ||
        !decoded.certs || !decoded.certs[0] || !decoded.certs[0]->certHash.data) {
        return std::nullopt;
    }
    const ESSCertID *first = decoded.certs[0];
    // Version 1 has no algorithm field: its hash is SHA-1 by definition.
    return CertificateHash{HashAlgorithm::Sha1,
                           std::vector<unsigned char>(first->certHash.data, first->certHash.data + first->certHash.len)};
}

// Code 0 is how verifyCertificate reports success; codes without a status of their own become a
// generic error.
CertificateValidationStatus certificateStatusOfError(PRErrorCode code)
{
    switch (code) {
    case 0:
        return CERTIFICATE_TRUSTED;
    case SEC_ERROR_UNTRUSTED_ISSUER:
        return CERTIFICATE_UNTRUSTED_ISSUER;
    case SEC_ERROR_UNKNOWN_ISSUER:
        return CERTIFICATE_UNKNOWN_ISSUER;
    case SEC_ERROR_REVOKED_CERTIFICATE:
        return CERTIFICATE_REVOKED;
    case SEC_ERROR_EXPIRED_CERTIFICATE:
        return CERTIFICATE_EXPIRED;
    default:
        break;
    }
    return CERTIFICATE_GENERIC_ERROR;
}

// The PKIX verdict on `cert`: as e-mail signer, else as e-mail recipient, else as TLS client. A chain that fails
// for every usage is reported as untrusted when a later attempt says so, the first attempt's reason otherwise.
PRErrorCode verifyCertificate(CERTCertificate *cert, PRTime validationTime, bool ocspRevocationCheck,
                              bool useAIACertFetch, void *passwordArg)
{
    // The chain builder's certificate caches are process-wide, and two checks at once race inside them (a
    // thread compares a cached item while another is still filling it in): one check runs at a time.
    static std::mutex chainBuilderMutex;
    // Held until return, so the attempts for all three usages run under one lock.
    const std::lock_guard<std::mutex> lock(chainBuilderMutex);
    // Four slots are the most needed: revocation, date, the optional AIA fetch and the end marker,
    // which NSS requires because it is passed no count.
    CERTValInParam inParams[4];
    int n = 0;
    inParams[n].type = cert_pi_revocationFlags;
    // With the soft-failure policy, an OCSP responder that cannot be reached does not by itself
    // fail the certificate.
    inParams[n].value.pointer.revocation =
        ocspRevocationCheck ? CERT_GetClassicOCSPEnabledSoftFailurePolicy() : CERT_GetClassicOCSPDisabledPolicy();
    ++n;
    inParams[n].type = cert_pi_date;
    inParams[n].value.scalar.time = validationTime;
    ++n;
    if (useAIACertFetch) {
        inParams[n].type = cert_pi_useAIACertFetch;
        inParams[n].value.scalar.b = PR_TRUE;
        ++n;
    }
    inParams[n].type = cert_pi_end;

    if (CERT_PKIXVerifyCert(cert, certificateUsageEmailSigner, inParams, nullptr, passwordArg) == SECSuccess) {
        return 0;
    }
    // Read at once, because the next attempt overwrites the thread's error code.
    const PRErrorCode firstError = PORT_GetError();
    bool untrusted = false;
    for (SECCertificateUsage usage : {certificateUsageEmailRecipient, certificateUsageSSLClient}) {
        if (CERT_PKIXVerifyCert(cert, usage, inParams, nullptr, passwordArg) == SECSuccess) {
            return 0;
        }
        // Example: an unknown issuer for the e-mail signer, then an untrusted issuer for the
        // recipient, ends as untrusted. If no later attempt says untrusted, the unknown issuer is
        // reported.
        untrusted = untrusted || PORT_GetError() == SEC_ERROR_UNTRUSTED_ISSUER;
    }
    return untrusted ? SEC_ERROR_UNTRUSTED_ISSUER : firstError;
}

} // namespace

NSSSignatureVerification::NSSSignatureVerification(std::vector<unsigned char> &&signatureIn,
                                                   CryptoSign::SignatureType typeIn)
    : signature(std::move(signatureIn)), type(typeIn)
{
    // Has to come before decoding, which uses the default certificate database.
    NSSSignatureConfiguration::setNSSDir(GooString());
    // Points into the member's buffer, not the argument's, so `signature` must not be changed
    // while the item is in use.
    signatureItem = {siBuffer, signature.data(), static_cast<unsigned int>(signature.size())};
    // The order matters: setUpDigest reads the algorithms from the signedData that decodeMessage
    // finds.
    decodeMessage();
    setUpDigest();
}

void NSSSignatureVerification::decodeMessage()
{
    if (!signature.empty()) {
        // The null arguments mean no content callback, no password function and no decryption key;
        // a signed message is decoded without them.
        message.reset(NSS_CMSMessage_CreateFromDER(&signatureItem, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr));
    }
    if (!message || !NSS_CMSMessage_IsSigned(message.get())) {
        error(errInternal, 0, "Input couldn't be parsed as a CMS signature");
        return;
    }
    // Level 0 is the outermost content, where the signed data sits.
    NSSCMSContentInfo *contentInfo = NSS_CMSMessage_ContentLevel(message.get(), 0);
    if (!contentInfo) {
        error(errInternal, 0, "Error in NSS_CMSMessage_ContentLevel");
        return;
    }
    auto *data = static_cast<NSSCMSSignedData *>(NSS_CMSContentInfo_GetContent(contentInfo));
    if (!data) {
        error(errInternal, 0, "CError in NSS_CMSContentInfo_GetContent()");
        return;
    }
    // Without embedded certificates signedData stays unset, so validateSignature later answers
    // with a generic error.
    if (!data->rawCerts) {
        return;
    }
    // Done before any signer is looked at, so that the signer's certificate can be found among
    // those the message brought along.
    importTemporaryCertificates(data);
    signedData = data;
    // Only the first signer is used; further ones in the same message are ignored.
    signerInfo = NSS_CMSSignedData_GetSignerInfo(signedData, 0);
    if (!signerInfo) {
        std::puts("Error in NSS_CMSSignedData_GetSignerInfo()");
    }
}

void NSSSignatureVerification::importTemporaryCertificates(NSSCMSSignedData *data)
{
    int count = 0;
    while (data->rawCerts[count]) {
        ++count;
    }
    // One slot more than there are certificates, for the null that ends the list.
    temporaryCertificates =
        static_cast<CERTCertificate **>(checkedAllocCount(count + 1, static_cast<int>(sizeof(CERTCertificate *))));
    int imported = 0;
    for (int i = 0; i < count; ++i) {
        // The first PR_FALSE makes the certificate temporary: it can be looked up while in use but
        // is not written to the database.
        CERTCertificate *cert = CERT_NewTempCertificate(CERT_GetDefaultCertDB(), data->rawCerts[i], nullptr,
                                                        PR_FALSE, PR_FALSE);
        // Certificates that cannot be decoded are skipped without leaving a gap, since a null in
        // the middle would end the list early. If the second of three fails, slots 0 and 1 are
        // filled and slot 2 holds the null.
        if (cert) {
            temporaryCertificates[imported++] = cert;
        }
    }
    temporaryCertificates[imported] = nullptr;
    // The message now releases the certificates when it is destroyed, but the array itself remains
    // this object's to free.
    data->tempCerts = temporaryCertificates;
}

// Chooses the first listed algorithm for which a context can be made. If there is none, `digest`
// stays null, addData ignores its input and validateSignature reports a generic error.
void NSSSignatureVerification::setUpDigest()
{
    if (!signedData || !signedData->digestAlgorithms) {
        return;
    }
    for (SECAlgorithmID **algorithm = signedData->digestAlgorithms; *algorithm; ++algorithm) {
        signerDigestAlgorithm = hashAlgorithmOf(**algorithm);
        // For adbe_pkcs7_sha1 the data is hashed with SHA-1 whatever the signer names; the
        // signer's own algorithm is remembered for the second hash in validateSignature.
        digest = NssHashContext::create(type == CryptoSign::SignatureType::adbe_pkcs7_sha1 ? HashAlgorithm::Sha1
                                                                                             : signerDigestAlgorithm);
        if (digest) {
            break;
        }
    }
}

NSSSignatureVerification::~NSSSignatureVerification()
{
    // Goes first because destroying the message walks the certificate array that is freed next.
    message.reset();
    std::free(temporaryCertificates);
    if (pendingCertificateCheck.valid()) {
        // The callback may still be running, and it is allowed to finish before the object goes
        // away.
        pendingCertificateCheck.wait();
    }
}

void NSSSignatureVerification::addData(const unsigned char *data, int size)
{
    if (digest) {
        digest->addData(data, size);
    }
}

// Finds the certificate by the signer's identifier, among the imported ones as well as the
// database. The result belongs to the signer, so callers must not destroy it.
CERTCertificate *NSSSignatureVerification::signingCertificate() const
{
    if (!signerInfo) {
        return nullptr;
    }
    return NSS_CMSSignerInfo_GetSigningCertificate(signerInfo, CERT_GetDefaultCertDB());
}

// Tells whether the signer's certificate is present and, for ETSI_CAdES_detached, whether the
// signed attribute names that very certificate by its hash.
bool NSSSignatureVerification::checkSigningCertificateAttribute() const
{
    CERTCertificate *cert = signingCertificate();
    if (!cert) {
        return false;
    }
    if (type != CryptoSign::SignatureType::ETSI_CAdES_detached) {
        return true;
    }
    const std::vector<NSSCMSAttribute *> version1 = attributesOfType(signerInfo, signingCertificateOid);
    const std::vector<NSSCMSAttribute *> version2 = attributesOfType(signerInfo, signingCertificateV2Oid);
    std::optional<CertificateHash> expected;
    // Exactly one attribute of one version is accepted. None, a duplicate or one of each leaves
    // `expected` empty and fails the check.
    if (version1.size() == 1 && version2.empty()) {
        expected = decodeSigningCertificate(version1[0], false);
    } else if (version2.size() == 1 && version1.empty()) {
        expected = decodeSigningCertificate(version2[0], true);
    }
    if (!expected) {
        return false;
    }
    const std::vector<unsigned char> actual = digestOf(expected->algorithm, cert->derCert);
    // The test for emptiness matters when the algorithm has no context: an empty hash in the
    // attribute would otherwise equal the empty digest.
    return !actual.empty() && actual == expected->hash;
}

// Closes the digest, checks the certificate attribute, then checks that the content fits the
// signature type, and only then has NSS verify the signature. Call it after the last addData.
SignatureValidationStatus NSSSignatureVerification::validateSignature()
{
    if (!signedData || !NSS_IsInitialized() || !digest) {
        return SIGNATURE_GENERIC_ERROR;
    }
    std::vector<unsigned char> signedDigest = digest->finish();
    // This also stops a message without a signer, as no certificate is found for it, so signerInfo
    // is set from here on.
    if (!checkSigningCertificateAttribute()) {
        return SIGNATURE_INVALID;
    }
    const SECItem *content = signedData->contentInfo.content.data;
    // NSS's own detached signatures decode with an empty content item rather than none.
    if (content && content->len == 0) {
        content = nullptr;
    }
    const bool sha1Kind = type == CryptoSign::SignatureType::adbe_pkcs7_sha1;
    // An adbe_pkcs7_sha1 message must carry content, namely the SHA-1 of the data; every other
    // type must carry none.
    if ((content != nullptr) != sha1Kind) {
        return SIGNATURE_INVALID;
    }
    if (sha1Kind) {
        // First link of the chain: the data must hash to the 20 bytes embedded in the message.
        if (!sameBytes(signedDigest, *content)) {
            return SIGNATURE_DIGEST_MISMATCH;
        }
        // Second link: the signer signed the embedded content, so NSS must be given the hash of
        // those bytes, made with the signer's algorithm, and not the hash of the data.
        signedDigest = digestOf(signerDigestAlgorithm, *content);
        if (signedDigest.empty()) {
            return SIGNATURE_GENERIC_ERROR;
        }
    }
    SECItem digestItem = {siBuffer, signedDigest.data(), static_cast<unsigned int>(signedDigest.size())};
    if (NSS_CMSSignerInfo_Verify(signerInfo, &digestItem, nullptr) == SECSuccess) {
        return SIGNATURE_VALID;
    }
    // The verification leaves its reason in the signer, which separates a wrong digest from a
    // wrong signature value.
    switch (signerInfo->verificationStatus) {
    case NSSCMSVS_GoodSignature:
        return SIGNATURE_VALID;
    case NSSCMSVS_BadSignature:
        return SIGNATURE_INVALID;
    case NSSCMSVS_DigestMismatch:
        return SIGNATURE_DIGEST_MISMATCH;
    case NSSCMSVS_ProcessingError:
        return SIGNATURE_DECODING_ERROR;
    default:
        break;
    }
    return SIGNATURE_GENERIC_ERROR;
}

// Returns 0 when there is no signer or the signer states no time.
int64_t NSSSignatureVerification::getSigningTime() const
{
    PRTime time = 0;
    if (!signerInfo || NSS_CMSSignerInfo_GetSigningTime(signerInfo, &time) != SECSuccess) {
        return 0;
    }
    // PRTime counts microseconds: 1,700,000,000,500,000 becomes 1,700,000,000 seconds.
    return time / 1000000;
}

std::string NSSSignatureVerification::getSignerName() const
{
    if (!NSS_IsInitialized()) {
        return {};
    }
    CERTCertificate *cert = signingCertificate();
    if (!cert) {
        return {};
    }
    char *name = CERT_GetCommonName(&cert->subject);
    std::string result = name ? name : "";
    // CERT_GetCommonName returns an allocated copy, which is freed once its text is in `result`.
    PORT_Free(name);
    return result;
}

std::string NSSSignatureVerification::getSignerSubjectDN() const
{
    CERTCertificate *cert = signingCertificate();
    if (!cert || !cert->subjectName) {
        return {};
    }
    return cert->subjectName;
}

// For adbe_pkcs7_sha1 this is SHA-1, the algorithm of the data's digest, even when the signer
// names another.
HashAlgorithm NSSSignatureVerification::getHashAlgorithm() const
{
    return digest ? digest->getHashAlgorithm() : HashAlgorithm::Unknown;
}

std::unique_ptr<X509CertificateInfo> NSSSignatureVerification::getCertificateInfo() const
{
    CERTCertificate *cert = signingCertificate();
    return cert ? certificateInfoFromNss(cert) : nullptr;
}

// The certificate is checked in the calling thread, which may block on network access; only the
// callback runs in a new one. The callback is also called when there is no signer or no
// certificate, with a generic error as the status.
void NSSSignatureVerification::validateCertificateAsync(
    std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds> validationTime,
    bool ocspRevocationCheck, bool useAIACertFetch, const std::function<void()> &doneCallback)
{
    // Dropped so that validateCertificateResult cannot return the outcome of an earlier check.
    cachedCertificateStatus.reset();
    // A check still running reports before this one starts: its callback is owed to the caller.
    if (pendingCertificateCheck.valid()) {
        pendingCertificateCheck.wait();
    }
    PRErrorCode result = SEC_ERROR_LIBRARY_FAILURE;
    if (signerInfo) {
        CERTCertificate *cert = signingCertificate();
        if (!cert) {
            // PKIX is not asked about a certificate that is not there; the check ends in a generic error.
            signerInfo->verificationStatus = NSSCMSVS_SigningCertNotFound;
        } else {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(validationTime.time_since_epoch());
            // Fractions of a second are cut off. A time at or before the epoch becomes 0, which
            // PKIX takes as the current time.
            const PRTime when = seconds.count() > 0 ? static_cast<PRTime>(seconds.count()) * PR_USEC_PER_SEC : 0;
            result = verifyCertificate(cert, when, ocspRevocationCheck, useAIACertFetch, signerInfo->cmsg->pwfn_arg);
        }
    }
    const CertificateValidationStatus status = certificateStatusOfError(result);
    // The callback and the status are captured by value, so the thread does not touch this object.
    // The future becomes ready only after the callback has returned.
    pendingCertificateCheck = std::async(std::launch::async, [doneCallback, status] {
        if (doneCallback) {
            doneCallback();
        }
        return status;
    });
}

// Waits for a check whose callback is still running; without any check started, the answer is
// CERTIFICATE_NOT_VERIFIED.
CertificateValidationStatus NSSSignatureVerification::validateCertificateResult()
{
    if (cachedCertificateStatus) {
        return *cachedCertificateStatus;
    }
    if (!pendingCertificateCheck.valid()) {
        return CERTIFICATE_NOT_VERIFIED;
    }
    // get() empties the future, so the status is kept for later calls, which would otherwise find
    // no check at all.
    cachedCertificateStatus = pendingCertificateCheck.get();
    return *cachedCertificateStatus;
}
