/*
 * Builds a detached CMS signature over data fed in pieces, with a certificate found by nickname in
 * the NSS database. The constructor sets NSS up, opens the digest, looks up the certificate and
 * estimates the signature's size; addData feeds the digest, and signDetached closes it and encodes
 * a message around its value, so the data itself never enters the message. Construction reports no
 * failure: it leaves a null certificate or digest behind, which later calls turn into errors.
 */
#include "forms/NSSSignatureCreation.h"

#include <cstring>
#include <limits>

#include <cms.h>
#include <pk11pub.h>
#include <secitem.h>
#include <secoid.h>
#include <secport.h>

#include "forms/NSSCryptoSignBackend.h"
#include "forms/NSSSigningCertificate.h"

using CryptoSign::SigningErrorMessage;
using CryptoSign::SigningFailureKind;

namespace {

// The message is created with an arena of its own, so destroying it also frees the signed data,
// the signer and the attribute array attached to it.
struct DestroyMessage
{
    void operator()(NSSCMSMessage *message) const { NSS_CMSMessage_Destroy(message); }
};

struct FreeArena
{
    void operator()(PLArenaPool *arena) const { PORT_FreeArena(arena, PR_FALSE); }
};

// PR_TRUE frees the SECItem itself besides its bytes, which suits an item that the ASN.1 encoder
// allocated whole on the heap.
struct FreeItem
{
    void operator()(SECItem *item) const { SECITEM_FreeItem(item, PR_TRUE); }
};

// The room a signature by `cert` needs: its chain, the signature value (the size of the public key, twice that for
// elliptic curves, whose DER-encoded signature values vary in length), the issuer and serial number that the
// signer identifier and the signing-certificate attribute both carry, and 300 bytes for the structure around them.
std::optional<int32_t> estimateSignatureSize(CERTCertificate *cert)
{
    // PR_FALSE leaves the root out, as the NSSCMSCM_CertChain choice in signDetached does, so the
    // estimate counts the same certificates.
    CERTCertificateList *chain = CERT_CertChainFromCert(cert, certUsageEmailSigner, PR_FALSE);
    if (!chain) {
        return std::nullopt;
    }
    // Example: certificates of 1000 and 1200 bytes, an RSA key of 294, an issuer of 100 and a
    // serial number of 16 give 300 + 2200 + 294 + 2 * 116 = 3026.
    int64_t size = 300;
    for (int i = 0; i < chain->len; ++i) {
        size += chain->certs[i].len;
    }
    CERT_DestroyCertificateList(chain);
    size += cert->derPublicKey.len;
    // A P-256 key takes 91 bytes in DER and so counts as 182 in all.
    if (SECOID_GetAlgorithmTag(&cert->subjectPublicKeyInfo.algorithm) == SEC_OID_ANSIX962_EC_PUBLIC_KEY) {
        size += cert->derPublicKey.len;
    }
    size += 2 * (static_cast<int64_t>(cert->derIssuer.len) + cert->serialNumber.len);
    // The sum is kept in 64 bits so that it can be clamped here instead of overflowing the 32-bit
    // result.
    return static_cast<int32_t>(std::min<int64_t>(size, std::numeric_limits<int32_t>::max()));
}

// The DER encoding of a SigningCertificateV2 naming `cert` by its SHA-256 hash, issuer and serial number.
std::unique_ptr<SECItem, FreeItem> encodeSigningCertificateV2(PLArenaPool *arena, CERTCertificate *cert)
{
    ESSCertIDv2 certId;
    std::memset(&certId, 0, sizeof certId);
    // The identifier's bytes are allocated in `arena`, which therefore has to live until the
    // encoding below is done.
    if (SECOID_SetAlgorithmID(arena, &certId.hashAlgorithm, SEC_OID_SHA256, nullptr) != SECSuccess) {
        return nullptr;
    }
    unsigned char certHash[32];
    if (PK11_HashBuf(SEC_OID_SHA256, certHash, cert->derCert.data, static_cast<PRInt32>(cert->derCert.len)) !=
        SECSuccess) {
        return nullptr;
    }
    // The hash stays in the local buffer, and issuer and serial number are shallow copies that
    // still belong to `cert`. That holds because the structure is encoded before this function
    // returns.
    certId.certHash = {siBuffer, certHash, sizeof certHash};
    certId.issuerSerial.issuer = cert->issuer;
    certId.issuerSerial.serialNumber = cert->serialNumber;
    ESSCertIDv2 *certs[] = {&certId, nullptr};
    SigningCertificateV2 signingCertificate{certs};
    // With no arena and no destination given, the encoder allocates the result on the heap, so it
    // depends on neither `arena` nor the locals.
    return std::unique_ptr<SECItem, FreeItem>(
        SEC_ASN1EncodeItem(nullptr, nullptr, &signingCertificate, SigningCertificateV2EncodeTemplate));
}

// Appends an authenticated attribute to the signer, refusing one whose type it carries already; the array lives in
// the message's arena, where NSS grows it again when it adds the content-type and message-digest attributes.
SECStatus addSignerInfoAttribute(NSSCMSSignerInfo *signer, NSSCMSAttribute *attribute)
{
    PLArenaPool *pool = signer->cmsg->poolp;
    // Each way out must close this mark: a release gives back what was allocated since, an unmark
    // keeps it.
    void *mark = PORT_ArenaMark(pool);
    const SECOidData *typeData = SECOID_FindOID(&attribute->type);
    const SECOidTag tag = typeData ? typeData->offset : SEC_OID_UNKNOWN;
    size_t count = 0;
    if (signer->authAttr) {
        const SECOidData *known = SECOID_FindOIDByTag(tag);
        for (; signer->authAttr[count]; ++count) {
            if (known && SECITEM_ItemsAreEqual(&signer->authAttr[count]->type, &known->oid)) {
                PORT_ArenaRelease(pool, mark);
                return SECFailure;
            }
        }
    }
    // The array ends in a null pointer, so it has count + 1 slots and needs one more. With two
    // attributes present it grows from 3 slots to 4; the first attribute of a signer gets a fresh
    // array of 2.
    void *grown = signer->authAttr ? PORT_ArenaGrow(pool, signer->authAttr, (count + 1) * sizeof(NSSCMSAttribute *),
                                                    (count + 2) * sizeof(NSSCMSAttribute *))
                                   : PORT_ArenaAlloc(pool, 2 * sizeof(NSSCMSAttribute *));
    if (!grown) {
        PORT_ArenaRelease(pool, mark);
        return SECFailure;
    }
    signer->authAttr = static_cast<NSSCMSAttribute **>(grown);
    signer->authAttr[count] = attribute;
    signer->authAttr[count + 1] = nullptr;
    PORT_ArenaUnmark(pool, mark);
    return SECSuccess;
}

} // namespace

NSSSignatureCreation::NSSSignatureCreation(const std::string &certNickname, HashAlgorithm digestAlgorithm,
                                           CryptoSign::SignatureType requestedTypeIn)
    : requestedType(requestedTypeIn)
{
    // NSS makes no digest context before it is set up: the first signing of a process would otherwise fail.
    NSSSignatureConfiguration::setNSSDir(GooString());
    hashContext = NssHashContext::create(digestAlgorithm);
    // Searches the default database, which exists only once setNSSDir has run.
    signingCert.reset(CERT_FindCertByNickname(CERT_GetDefaultCertDB(), certNickname.c_str()));
    if (!signingCert) {
        return;
    }
    // When no chain can be built, the default of 10000 bytes stays.
    if (const std::optional<int32_t> size = estimateSignatureSize(signingCert.get())) {
        estimatedSize = *size;
    }
}

NSSSignatureCreation::~NSSSignatureCreation() = default;

void NSSSignatureCreation::addData(const unsigned char *data, int size)
{
    if (hashContext) {
        hashContext->addData(data, size);
    }
}

// A request for adbe_pkcs7_sha1 is answered with the detached kind, because signDetached makes
// nothing but detached messages. Callers should record this type, not the one they asked for.
CryptoSign::SignatureType NSSSignatureCreation::signatureType()
{
    switch (requestedType) {
    case CryptoSign::SignatureType::adbe_pkcs7_sha1:
    case CryptoSign::SignatureType::adbe_pkcs7_detached:
        return CryptoSign::SignatureType::adbe_pkcs7_detached;
    case CryptoSign::SignatureType::ETSI_CAdES_detached:
        return CryptoSign::SignatureType::ETSI_CAdES_detached;
    default:
        break;
    }
    return CryptoSign::SignatureType::unknown_signature_type;
}

std::unique_ptr<X509CertificateInfo> NSSSignatureCreation::getCertificateInfo()
{
    return signingCert ? certificateInfoFromNss(signingCert.get()) : nullptr;
}

int32_t NSSSignatureCreation::estimateSize()
{
    return estimatedSize;
}

// Looks at the certificate first, then at the type; the digest context is checked in signDetached.
std::optional<SigningErrorMessage> NSSSignatureCreation::checkOk() const
{
    if (!signingCert) {
        return CORVANE_SIGNING_ERROR(SigningFailureKind::KeyMissing);
    }
    switch (requestedType) {
    case CryptoSign::SignatureType::adbe_pkcs7_sha1:
    case CryptoSign::SignatureType::adbe_pkcs7_detached:
    case CryptoSign::SignatureType::ETSI_CAdES_detached:
        return std::nullopt;
    default:
        break;
    }
    return CORVANE_SIGNING_ERROR(SigningFailureKind::UnsupportedType);
}

// Spelt out rather than aliased: failure texts carry this signature.
std::variant<std::vector<unsigned char>, SigningErrorMessage> NSSSignatureCreation::signDetached(const std::string &password)
{
    if (!hashContext) {
        return CORVANE_SIGNING_ERROR(SigningFailureKind::InternalError);
    }
    if (!signingCert) {
        return CORVANE_SIGNING_ERROR(SigningFailureKind::KeyMissing);
    }
    // The signer names the digest it was given: a digest labelled with another algorithm could never verify.
    const SECOidTag digestOid = nssOidOfHashAlgorithm(hashContext->getHashAlgorithm());
    // Closes the digest, so all data must have been added by now.
    std::vector<unsigned char> digest = hashContext->finish();
    if (digest.empty() || digestOid == SEC_OID_UNKNOWN) {
        return CORVANE_SIGNING_ERROR(SigningFailureKind::InternalError);
    }
    SECItem digestItem = {siBuffer, digest.data(), static_cast<unsigned int>(digest.size())};
    CERTCertificate *cert = signingCert.get();

    // The attribute and its value go into the message by pointer: they outlive it.
    std::unique_ptr<SECItem, FreeItem> signingCertificate;
    // Filled in once the value is encoded; the second slot stays null and ends the list.
    SECItem *attributeValues[] = {nullptr, nullptr};
    // PR_TRUE marks the value as DER already, so that NSS does not encode it again.
    NSSCMSAttribute attribute = {signingCertificateV2Oid, attributeValues, signingCertificateV2OidData(), PR_TRUE};
    std::unique_ptr<PLArenaPool, FreeArena> arena;
    std::unique_ptr<NSSCMSMessage, DestroyMessage> message(NSS_CMSMessage_Create(nullptr));
    if (!message) {
        return CORVANE_SIGNING_ERROR(SigningFailureKind::GenericError);
    }
    NSSCMSSignedData *signedData = NSS_CMSSignedData_Create(message.get());
    if (!signedData) {
        return CORVANE_SIGNING_ERROR(SigningFailureKind::GenericError);
    }
    // On success the message owns signedData. Only this failure path has to destroy it by hand.
    if (NSS_CMSContentInfo_SetContent_SignedData(message.get(), NSS_CMSMessage_GetContentInfo(message.get()),
                                                 signedData) != SECSuccess) {
        NSS_CMSSignedData_Destroy(signedData);
        return CORVANE_SIGNING_ERROR(SigningFailureKind::GenericError);
    }
    // Null data with the detached flag declares plain content but leaves its bytes out of the
    // message.
    if (NSS_CMSContentInfo_SetContent_Data(message.get(), NSS_CMSSignedData_GetContentInfo(signedData), nullptr,
                                           PR_TRUE) != SECSuccess) {
        return CORVANE_SIGNING_ERROR(SigningFailureKind::GenericError);
    }

    NSSCMSSignerInfo *signer = NSS_CMSSignerInfo_Create(message.get(), cert, digestOid);
    if (!signer) {
        return CORVANE_SIGNING_ERROR(SigningFailureKind::GenericError);
    }
    // Until it is added to signedData the signer belongs to this function, hence the explicit
    // destruction in this and the next failure path.
    if (NSS_CMSSignerInfo_IncludeCerts(signer, NSSCMSCM_CertChain, certUsageEmailSigner) != SECSuccess) {
        NSS_CMSSignerInfo_Destroy(signer);
        return CORVANE_SIGNING_ERROR(SigningFailureKind::GenericError);
    }
    if (NSS_CMSSignedData_AddSignerInfo(signedData, signer) != SECSuccess) {
        NSS_CMSSignerInfo_Destroy(signer);
        return CORVANE_SIGNING_ERROR(SigningFailureKind::GenericError);
    }
    // The encoder is given no content to hash, so the finished digest is supplied here.
    if (NSS_CMSSignedData_SetDigestValue(signedData, digestOid, &digestItem) != SECSuccess) {
        return CORVANE_SIGNING_ERROR(SigningFailureKind::GenericError);
    }

    // The estimate only sets the arena's block size; the arena grows when more is needed. It also
    // holds the encoder's output.
    arena.reset(PORT_NewArena(static_cast<unsigned long>(estimatedSize)));
    if (!arena) {
        return CORVANE_SIGNING_ERROR(SigningFailureKind::GenericError);
    }
    signingCertificate = encodeSigningCertificateV2(arena.get(), cert);
    if (!signingCertificate) {
        return CORVANE_SIGNING_ERROR(SigningFailureKind::GenericError);
    }
    attributeValues[0] = signingCertificate.get();
    // Has to happen before encoding, since the signature value covers the authenticated
    // attributes.
    if (addSignerInfoAttribute(signer, &attribute) != SECSuccess) {
        return CORVANE_SIGNING_ERROR(SigningFailureKind::GenericError);
    }

    SECItem output = {siBuffer, nullptr, 0};
    // An empty password reaches NSS as no password at all.
    void *passwordArg = password.empty() ? nullptr : const_cast<char *>(password.c_str());
    // The output goes to `output` in the arena, so no output callback is passed. `passwordArg`
    // points into `password`, which must stay unchanged until the encoder has finished.
    NSSCMSEncoderContext *encoder = NSS_CMSEncoder_Start(message.get(), nullptr, nullptr, &output, arena.get(),
                                                         nssPasswordCallback, passwordArg, nullptr, nullptr,
                                                         nullptr, nullptr);
    if (!encoder) {
        return CORVANE_SIGNING_ERROR(SigningFailureKind::GenericError);
    }
    // The private key is used in this step, so a refused password shows up here and NSS's error
    // code is passed on.
    if (NSS_CMSEncoder_Finish(encoder) != SECSuccess) {
        return CryptoSign::signingErrorAt(SigningFailureKind::GenericError, __PRETTY_FUNCTION__, __LINE__,
                                          PORT_GetError());
    }
    // Copied out because the bytes go away with the arena on return.
    return std::vector<unsigned char>(output.data, output.data + output.len);
}
