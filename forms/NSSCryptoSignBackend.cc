#include "forms/NSSCryptoSignBackend.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include <keyhi.h>
#include <nss.h>
#include <pk11pub.h>
#include <plstr.h>
#include <prerror.h>
#include <secder.h>
#include <secerr.h>
#include <secmod.h>

#include "base/Error.h"
#include "forms/NSSSignatureCreation.h"
#include "forms/NSSSignatureVerification.h"

namespace fs = std::filesystem;

std::string NSSSignatureConfiguration::sNssDir;

namespace {

// The first validations of a process may start on several threads at once, and NSS must be set up by exactly one
// of them, the others waiting until the database is open. It also guards the folder chosen, which a caller may read
// at any time.
std::mutex nssSetUpMutex;
bool nssSetUpDone = false;

std::function<char *(const char *)> &storedPasswordCallback()
{
    static std::function<char *(const char *)> callback;
    return callback;
}

char *askStoredCallback(PK11SlotInfo *slot)
{
    const std::function<char *(const char *)> &callback = storedPasswordCallback();
    if (!callback) {
        return nullptr;
    }
    return callback(PK11_GetTokenName(slot));
}

void nssShutdownAtExit()
{
    if (NSS_Shutdown() != SECSuccess) {
        std::fprintf(stderr, "NSS_Shutdown failed: %s\n", PR_ErrorToString(PORT_GetError(), PR_LANGUAGE_I_DEFAULT));
    }
}

// The profile roots in the order they are searched: the XDG location first, unless the legacy layout is asked for.
std::vector<std::string> profileRoots(const std::string &home, const char *xdgConfigHome, const char *mozLegacyHome)
{
    std::vector<std::string> roots;
    if (!(mozLegacyHome && mozLegacyHome[0] == '1')) {
        roots.push_back(xdgConfigHome ? std::string(xdgConfigHome) + "/mozilla/firefox/"
                                      : home + "/.config/mozilla/firefox/");
    }
    roots.push_back(home + "/.mozilla/firefox/");
    return roots;
}

// The profile of `root` whose cert9.db changed last. A profile qualifies by "default" anywhere in its full path,
// as the browser names the profiles it makes itself; on equal times the first found stays.
std::optional<std::string> newestProfileIn(const std::string &root)
{
    std::optional<std::string> chosen;
    fs::file_time_type chosenTime;
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path &dir = it->path();
        std::error_code entryError;
        if (dir.string().find("default") == std::string::npos || !fs::is_directory(dir, entryError) ||
            !fs::is_regular_file(dir / "cert9.db", entryError)) {
            continue;
        }
        const fs::file_time_type modified = fs::last_write_time(dir / "cert9.db", entryError);
        if (entryError) {
            continue;
        }
        if (!chosen || modified > chosenTime) {
            chosen = dir.string();
            chosenTime = modified;
        }
    }
    return chosen;
}

// Opens the database of the first profile root that has one, else the system's, else the user's NSS database;
// `dir` receives the one tried last.
SECStatus initFromDefaultLocations(std::string &dir)
{
    const char *home = std::getenv("HOME");
    if (home) {
        for (const std::string &root :
             profileRoots(home, std::getenv("XDG_CONFIG_HOME"), std::getenv("MOZ_LEGACY_HOME"))) {
            if (const std::optional<std::string> profile = newestProfileIn(root)) {
                dir = *profile;
                return NSS_Init(dir.c_str());
            }
        }
    }
    dir = "sql:/etc/pki/nssdb";
    if (NSS_Init(dir.c_str()) == SECSuccess) {
        return SECSuccess;
    }
    dir = std::string(home ? home : "") + "/.pki/nssdb";
    return NSS_Init(dir.c_str());
}

// Opens the database of `dir`, or of the default locations for an empty one, the first time only; called with
// nssSetUpMutex held.
void setUpNssOnce(const GooString &dir, std::string &chosenDir)
{
    if (nssSetUpDone) {
        return;
    }
    nssSetUpDone = true;
    std::atexit(nssShutdownAtExit);

    SECStatus status;
    if (!dir.empty()) {
        chosenDir = dir.toStr();
        status = NSS_Init(dir.c_str());
    } else {
        status = initFromDefaultLocations(chosenDir);
    }
    if (status == SECSuccess) {
        SECMOD_AddNewModule("Root Certs", "libnssckbi.so", 0, 0);
    } else {
        std::fprintf(stderr, "NSS_Init failed: %s\n", PR_ErrorToString(PORT_GetError(), PR_LANGUAGE_I_DEFAULT));
        NSS_NoDB_Init(nullptr);
    }
}

std::string takeNssString(char *text)
{
    std::string result = text ? text : "";
    PORT_Free(text);
    return result;
}

GooString bytesOf(const SECItem &item)
{
    return item.data ? GooString(reinterpret_cast<const char *>(item.data), item.len) : GooString();
}

X509CertificateInfo::PublicKeyInfo publicKeyInfoOf(CERTCertificate *cert)
{
    X509CertificateInfo::PublicKeyInfo info;
    SECKEYPublicKey *key = CERT_ExtractPublicKey(cert);
    if (!key) {
        return info;
    }
    switch (key->keyType) {
    case rsaKey:
        info.publicKey = bytesOf(key->u.rsa.modulus);
        info.publicKeyType = X509CertificateInfo::RSAKEY;
        break;
    case dsaKey:
        info.publicKey = bytesOf(key->u.dsa.publicValue);
        info.publicKeyType = X509CertificateInfo::DSAKEY;
        break;
    case ecKey:
        info.publicKey = bytesOf(key->u.ec.publicValue);
        info.publicKeyType = X509CertificateInfo::ECKEY;
        break;
    default: {
        // A bit string's length counts bits.
        SECItem bits = cert->subjectPublicKeyInfo.subjectPublicKey;
        bits.len = (bits.len + 7) / 8;
        info.publicKey = bytesOf(bits);
        info.publicKeyType = X509CertificateInfo::OTHERKEY;
        break;
    }
    }
    info.publicKeyStrength = SECKEY_PublicKeyStrengthInBits(key);
    SECKEY_DestroyPublicKey(key);
    return info;
}

} // namespace

void NSSSignatureConfiguration::setNSSDir(const GooString &dir)
{
    {
        const std::lock_guard<std::mutex> lock(nssSetUpMutex);
        if (!NSS_IsInitialized() || dir.empty()) {
            setUpNssOnce(dir, sNssDir);
            return;
        }
    }
    // Outside the lock: the error callback may ask for the folder.
    error(errInternal, 0, "You need to call setNSSDir before signature validation related operations happen");
}

std::string NSSSignatureConfiguration::getNSSDir()
{
    const std::lock_guard<std::mutex> lock(nssSetUpMutex);
    return sNssDir;
}

void NSSSignatureConfiguration::setNSSPasswordCallback(const std::function<char *(const char *)> &callback)
{
    storedPasswordCallback() = callback;
}

bool NSSSignatureConfiguration::hasNSSPasswordCallback()
{
    return static_cast<bool>(storedPasswordCallback());
}

char *nssPasswordCallback(PK11SlotInfo *slot, PRBool retry, void *arg)
{
    if (!retry) {
        return PL_strdup(static_cast<const char *>(arg));
    }
    return askStoredCallback(slot);
}

char *nssTokenPasswordCallback(PK11SlotInfo *slot, PRBool /*retry*/, void * /*arg*/)
{
    return askStoredCallback(slot);
}

X509CertificateInfo::EntityInfo entityInfoFromName(CERTName *name)
{
    X509CertificateInfo::EntityInfo info;
    info.commonName = takeNssString(CERT_GetCommonName(name));
    info.distinguishedName = takeNssString(CERT_NameToAscii(name));
    info.email = takeNssString(CERT_GetCertEmailAddress(name));
    info.organization = takeNssString(CERT_GetOrgName(name));
    return info;
}

std::unique_ptr<X509CertificateInfo> certificateInfoFromNss(CERTCertificate *cert)
{
    auto info = std::make_unique<X509CertificateInfo>();
    if (cert->version.len > 0) {
        // The field holds 0 for version 1; a value out of any sane range is kept at the bound.
        const long encoded = DER_GetInteger(&cert->version);
        info->setVersion(encoded < 0 ? 1 : encoded >= INT_MAX ? INT_MAX : static_cast<int>(encoded) + 1);
    } else {
        info->setVersion(1);
    }
    info->setSerialNumber(bytesOf(cert->serialNumber));
    info->setIssuerInfo(entityInfoFromName(&cert->issuer));
    info->setSubjectInfo(entityInfoFromName(&cert->subject));

    PRTime notBefore = 0;
    PRTime notAfter = 0;
    if (CERT_GetCertTimes(cert, &notBefore, &notAfter) == SECSuccess) {
        info->setValidity({notBefore / PR_USEC_PER_SEC, notAfter / PR_USEC_PER_SEC});
    }
    info->setNickName(GooString(cert->dbnickname));
    info->setPublicKeyInfo(publicKeyInfoOf(cert));
    info->setKeyUsageExtensions(cert->keyUsage);
    info->setCertificateDER(std::vector<unsigned char>(cert->derCert.data, cert->derCert.data + cert->derCert.len));
    info->setIsSelfSigned(CERT_CompareName(&cert->subject, &cert->issuer) == SECEqual);
    if (cert->slot) {
        info->setKeyLocation(PK11_IsHW(cert->slot) ? KeyLocation::HardwareToken : KeyLocation::Computer);
    }
    return info;
}

NSSCryptoSignBackend::~NSSCryptoSignBackend() = default;

std::unique_ptr<CryptoSign::VerificationInterface>
NSSCryptoSignBackend::createVerificationHandler(std::vector<unsigned char> &&signature, CryptoSign::SignatureType type)
{
    switch (type) {
    case CryptoSign::SignatureType::adbe_pkcs7_sha1:
    case CryptoSign::SignatureType::adbe_pkcs7_detached:
    case CryptoSign::SignatureType::ETSI_CAdES_detached:
        return std::make_unique<NSSSignatureVerification>(std::move(signature), type);
    default:
        break;
    }
    return nullptr;
}

std::unique_ptr<CryptoSign::SigningInterface> NSSCryptoSignBackend::createSigningHandler(
    const std::string &certNickname, HashAlgorithm digestAlgorithm, CryptoSign::SignatureType type)
{
    return std::make_unique<NSSSignatureCreation>(certNickname, digestAlgorithm, type);
}

namespace {

// Appends the certificates of the token's private keys, once per key.
void appendSigningCertificates(PK11SlotInfo *slot, std::vector<std::unique_ptr<X509CertificateInfo>> &result)
{
    SECKEYPrivateKeyList *keys = PK11_ListPrivateKeysInSlot(slot);
    if (!keys) {
        return;
    }
    for (SECKEYPrivateKeyListNode *node = PRIVKEY_LIST_HEAD(keys); !PRIVKEY_LIST_END(node, keys);
         node = PRIVKEY_LIST_NEXT(node)) {
        CERTCertificate *cert = PK11_GetCertFromPrivateKey(node->key);
        if (!cert) {
            continue;
        }
        std::unique_ptr<X509CertificateInfo> info = certificateInfoFromNss(cert);
        info->setSupportedSMimeSignatureTypes(
            {CryptoSign::SMimeSignatureType::adbe_pkcs7_detached, CryptoSign::SMimeSignatureType::ETSI_CAdES_detached});
        result.push_back(std::move(info));
        CERT_DestroyCertificate(cert);
    }
    SECKEY_DestroyPrivateKeyList(keys);
}

} // namespace

std::vector<std::unique_ptr<X509CertificateInfo>> NSSCryptoSignBackend::getAvailableSigningCertificates()
{
    PK11_SetPasswordFunc(nssTokenPasswordCallback);
    NSSSignatureConfiguration::setNSSDir(GooString());
    std::vector<std::unique_ptr<X509CertificateInfo>> result;
    PK11SlotList *tokens = PK11_GetAllTokens(CKM_INVALID_MECHANISM, PR_FALSE, PR_FALSE, nullptr);
    if (tokens) {
        for (PK11SlotListElement *element = tokens->head; element; element = element->next) {
            PK11SlotInfo *slot = element->slot;
            // A token whose login fails on its input/output (a card reader that cannot answer) may still show
            // its public objects.
            if (PK11_NeedLogin(slot) && PK11_Authenticate(slot, PR_TRUE, nullptr) != SECSuccess &&
                PORT_GetError() != SEC_ERROR_IO) {
                continue;
            }
            appendSigningCertificates(slot, result);
        }
        PK11_FreeSlotList(tokens);
    }
    PK11_SetPasswordFunc(nullptr);
    return result;
}
