#ifndef CORVANE_FORMS_NSSCRYPTOSIGNBACKEND_H
#define CORVANE_FORMS_NSSCRYPTOSIGNBACKEND_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cert.h>
#include <secmodt.h>

#include "base/GooString.h"
#include "forms/CryptoSignBackend.h"
#include "forms/X509CertificateInfo.h"

// The certificate database and the token password callback, process-wide. NSS is set up once per process: by the
// first setNSSDir, or implicitly by the first verification handler, signing handler or certificate listing.
class NSSSignatureConfiguration
{
public:
    NSSSignatureConfiguration() = delete;

    // Sets NSS up from `dir`, or, for an empty one, from the newest profile database of the user's Firefox
    // profiles or the system and user NSS databases. A directory given once NSS is set up is refused with an
    // error: the database cannot change within a process. Safe from any thread: when several make the first
    // call at once, one sets NSS up and the others wait for it.
    static void setNSSDir(const GooString &dir);
    static std::string getNSSDir();

    // Asked with a token's name for its password; the answer must be allocated for NSS (PL_strdup or malloc),
    // which frees it. NSS asks again for as long as the callback answers with a wrong password, so a callback
    // that cannot know the right one must answer null. An empty function removes the callback.
    static void setNSSPasswordCallback(const std::function<char *(const char *)> &callback);
    static bool hasNSSPasswordCallback();

private:
    // The database directory given to the last NSS_Init made or attempted.
    static std::string sNssDir;
};

class NSSCryptoSignBackend : public CryptoSign::Backend
{
public:
    std::unique_ptr<CryptoSign::VerificationInterface>
    createVerificationHandler(std::vector<unsigned char> &&signature, CryptoSign::SignatureType type) override;
    std::unique_ptr<CryptoSign::SigningInterface> createSigningHandler(const std::string &certNickname,
                                                                       HashAlgorithm digestAlgorithm,
                                                                       CryptoSign::SignatureType type) override;
    std::vector<std::unique_ptr<X509CertificateInfo>> getAvailableSigningCertificates() override;
    ~NSSCryptoSignBackend() override;
};

// The password functions handed to NSS. While a signature is encoded, the first request gets a copy of `arg` (the
// password given for signing, null when it is empty) and a retry the stored callback's answer; while the
// certificates are listed, every request gets the stored callback's answer. Without a stored callback a retry
// gets null, which ends NSS's asking.
char *nssPasswordCallback(PK11SlotInfo *slot, PRBool retry, void *arg);
char *nssTokenPasswordCallback(PK11SlotInfo *slot, PRBool retry, void *arg);

std::unique_ptr<X509CertificateInfo> certificateInfoFromNss(CERTCertificate *cert);
X509CertificateInfo::EntityInfo entityInfoFromName(CERTName *name);

#endif
