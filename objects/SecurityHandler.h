#ifndef CORVANE_OBJECTS_SECURITYHANDLER_H
#define CORVANE_OBJECTS_SECURITYHANDLER_H

#include <memory>
#include <optional>

#include "base/GooString.h"
#include "objects/Decrypt.h"
#include "objects/Object.h"

class XRef;

// The passwords of one authorisation attempt; a password that was not supplied is the empty string.
struct SecurityHandlerAuthData
{
    virtual ~SecurityHandlerAuthData();
};

struct StandardAuthData : SecurityHandlerAuthData
{
    StandardAuthData(std::unique_ptr<GooString> ownerPasswordA, std::unique_ptr<GooString> userPasswordA);
    ~StandardAuthData() override;

    std::unique_ptr<GooString> ownerPassword;
    std::unique_ptr<GooString> userPassword;
};

// The encryption handler of one document, made from its encryption dictionary. It checks passwords and
// derives the file key; the document hands the results to its XRef (setEncryption). It resolves the
// dictionary's entries and reads the trailer's ID through the document's table, which it does not own.
class SecurityHandler
{
public:
    // Null, with the error reported, when the dictionary names no handler or one other than Standard.
    static std::unique_ptr<SecurityHandler> make(XRef *xref, const Object &encryptDict);

    explicit SecurityHandler(XRef *xrefA);
    virtual ~SecurityHandler();
    SecurityHandler(const SecurityHandler &) = delete;
    SecurityHandler &operator=(const SecurityHandler &) = delete;

    // Authorises with the given passwords. With none given, also tries both as empty strings, so a document
    // with an empty user password opens without one. A wrong password given is reported.
    bool checkEncryption(const std::optional<GooString> &ownerPassword, const std::optional<GooString> &userPassword);

    // True when the document is to be read without decryption: an unusable dictionary or the identity filter.
    virtual bool isUnencrypted() const = 0;
    virtual std::unique_ptr<SecurityHandlerAuthData> makeAuthData(const std::optional<GooString> &ownerPassword,
                                                                  const std::optional<GooString> &userPassword) = 0;
    // Null data authorises with no passwords at all.
    virtual bool authorize(const SecurityHandlerAuthData *authData) = 0;
    virtual int getPermissionBits() const = 0;
    virtual bool isOwnerPasswordAccepted() const = 0;
    virtual const unsigned char *getFileKeyBytes() const = 0;
    virtual int getFileKeyLength() const = 0;
    virtual int getEncryptionVersion() const = 0;
    virtual int getEncryptionRevision() const = 0;
    virtual CryptAlgorithm getCipherAlgorithm() const = 0;
    // False when the metadata streams are stored in clear (EncryptMetadata false); the table needs it.
    virtual bool isMetadataEncrypted() const = 0;

protected:
    XRef *xref;
};

// The standard password handler: revisions 2 and 3 (RC4 and, through the version 4 crypt filters, AES-128)
// and 5 and 6 (AES-256).
class StandardSecurityHandler : public SecurityHandler
{
public:
    StandardSecurityHandler(XRef *xrefA, const Object &encryptDict);
    ~StandardSecurityHandler() override;

    bool isUnencrypted() const override;
    std::unique_ptr<SecurityHandlerAuthData> makeAuthData(const std::optional<GooString> &ownerPassword,
                                                          const std::optional<GooString> &userPassword) override;
    bool authorize(const SecurityHandlerAuthData *authData) override;
    int getPermissionBits() const override { return permFlags; }
    bool isOwnerPasswordAccepted() const override { return ownerPasswordOk; }
    const unsigned char *getFileKeyBytes() const override { return fileKey; }
    int getFileKeyLength() const override { return ok ? fileKeyLength : 0; }
    int getEncryptionVersion() const override { return encVersion; }
    int getEncryptionRevision() const override { return encRevision; }
    CryptAlgorithm getCipherAlgorithm() const override { return encAlgorithm; }
    bool isMetadataEncrypted() const override { return encryptMetadata; }

private:
    void readCryptFilters(const Object &encryptDict);

    int permFlags;
    bool ownerPasswordOk;
    unsigned char fileKey[32];
    int fileKeyLength;
    int encVersion;
    int encRevision;
    bool encryptMetadata;
    CryptAlgorithm encAlgorithm;
    std::unique_ptr<GooString> ownerKey;
    std::unique_ptr<GooString> userKey;
    std::unique_ptr<GooString> ownerEnc;
    std::unique_ptr<GooString> userEnc;
    std::unique_ptr<GooString> fileID;
    bool ok;
};

#endif
