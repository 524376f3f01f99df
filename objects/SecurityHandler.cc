/*
 * Turns a document's encryption dictionary into the file key and the settings needed to decrypt
 * with it. The factory picks the handler by the Filter name, and the standard handler's
 * constructor checks the entries, folds crypt filters into a plain version and revision, and sets
 * ok only for a combination it supports. checkEncryption then builds the password data and calls
 * authorize, which passes the stored entries to deriveFileKey to fill fileKey and ownerPasswordOk.
 * The key is therefore meaningful only after a successful authorisation, and isUnencrypted should
 * be asked first, because authorize fails whenever ok is false.
 */
#include "objects/SecurityHandler.h"

#include <cstring>

#include "base/Error.h"
#include "objects/XRef.h"

SecurityHandlerAuthData::~SecurityHandlerAuthData() = default;

StandardAuthData::StandardAuthData(std::unique_ptr<GooString> ownerPasswordA, std::unique_ptr<GooString> userPasswordA)
    : ownerPassword(std::move(ownerPasswordA)), userPassword(std::move(userPasswordA))
{
}

StandardAuthData::~StandardAuthData() = default;

//------------------------------------------------------------------------
// SecurityHandler
//------------------------------------------------------------------------

std::unique_ptr<SecurityHandler> SecurityHandler::make(XRef *xref, const Object &encryptDict)
{
    if (!encryptDict.isDictObject()) {
        error(errSyntaxError, -1, "Missing or invalid 'Filter' entry in encryption dictionary");
        return nullptr;
    }
    Object filter = encryptDict.dictLookupFetched("Filter");
    if (!filter.isName()) {
        error(errSyntaxError, -1, "Missing or invalid 'Filter' entry in encryption dictionary");
        return nullptr;
    }
    if (filter.isNameEqual("Standard")) {
        // The result is non-null even when the constructor rejects the dictionary; that state
        // shows only through isUnencrypted.
        return std::make_unique<StandardSecurityHandler>(xref, encryptDict);
    }
    error(errSyntaxError, -1, "Couldn't find the '{0:r}' security handler", &filter.getNameString());
    return nullptr;
}

SecurityHandler::SecurityHandler(XRef *xrefA) : xref(xrefA) {}

SecurityHandler::~SecurityHandler() = default;

bool SecurityHandler::checkEncryption(const std::optional<GooString> &ownerPassword,
                                      const std::optional<GooString> &userPassword)
{
    bool passwordGiven = ownerPassword.has_value() || userPassword.has_value();
    std::unique_ptr<SecurityHandlerAuthData> authData;
    if (passwordGiven) {
        authData = makeAuthData(ownerPassword, userPassword);
    }
    // With no password given, authData is still null here, so this first round runs without any
    // password.
    if (authorize(authData.get())) {
        return true;
    }
    if (passwordGiven) {
        error(errCommandLine, -1, "Incorrect password");
        return false;
    }
    // Revisions 5 and 6 do not try an absent password, so an empty user password needs this second round.
    // Nobody typed a password, so a failure here is not reported as a wrong one.
    authData = makeAuthData(GooString(), GooString());
    return authorize(authData.get());
}

//------------------------------------------------------------------------
// StandardSecurityHandler
//------------------------------------------------------------------------

namespace {

// Keys of revisions up to 4 are 32 bytes; shorter ones are completed with zeros.
void padTo32(std::unique_ptr<GooString> &key)
{
    if (key && key->size() < 32) {
        key->append(32 - key->size(), '\0');
    }
}

} // namespace

// ok starts false and becomes true only in the two supported version branches, so each early
// return leaves a handler that isUnencrypted reports as needing no decryption.
StandardSecurityHandler::StandardSecurityHandler(XRef *xrefA, const Object &encryptDict)
    : SecurityHandler(xrefA), permFlags(0), ownerPasswordOk(false), fileKey(), fileKeyLength(0), encVersion(0),
      encRevision(0), encryptMetadata(true), encAlgorithm(cryptNone), fileID(std::make_unique<GooString>()), ok(false)
{
    Object versionObj = encryptDict.dictLookupFetched("V");
    Object revisionObj = encryptDict.dictLookupFetched("R");
    Object lengthObj = encryptDict.dictLookupFetched("Length");
    Object ownerKeyObj = encryptDict.dictLookupFetched("O");
    Object userKeyObj = encryptDict.dictLookupFetched("U");
    Object ownerEncObj = encryptDict.dictLookupFetched("OE");
    Object userEncObj = encryptDict.dictLookupFetched("UE");
    Object permObj = encryptDict.dictLookupFetched("P");
    if (permObj.isInt64()) {
        // Some writers store P as the unsigned 32-bit value: 4294967292 is -4.
        permObj = Object(static_cast<int>(static_cast<unsigned int>(permObj.getInt64() & 0xffffffff)));
    }
    // Stays a null object when there is no table or no trailer dictionary; the file ID is then
    // left as the empty string set in the initialiser list.
    Object fileIDObj;
    if (xref && xref->getTrailer().isDictObject()) {
        fileIDObj = xref->getTrailer().dictLookupFetched("ID");
    }

    if (!versionObj.isInt() || !revisionObj.isInt() || !permObj.isInt() || !ownerKeyObj.isString() ||
        !userKeyObj.isString()) {
        error(errSyntaxError, -1, "Weird encryption info");
        return;
    }
    encVersion = versionObj.getInt();
    encRevision = revisionObj.getInt();
    size_t ownerKeyLen = ownerKeyObj.getString()->size();
    size_t userKeyLen = userKeyObj.getString()->size();
    bool ownerEncIsString = ownerEncObj.isString();
    bool userEncIsString = userEncObj.isString();
    // The all-ones size only marks a missing entry for the error message; the check below tests
    // the string flags before it compares lengths.
    size_t ownerEncLen = ownerEncIsString ? ownerEncObj.getString()->size() : static_cast<size_t>(-1);
    size_t userEncLen = userEncIsString ? userEncObj.getString()->size() : static_cast<size_t>(-1);
    // Works on the revision as written in the dictionary, before readCryptFilters can change it.
    // Revisions up to 4 need only non-empty O and U. Revisions 5 and 6 need at least 48 bytes in
    // each, and OE and UE of exactly 32 bytes.
    bool lengthsOk = (encRevision <= 4 && ownerKeyLen > 0 && userKeyLen > 0) ||
                     ((encRevision == 5 || encRevision == 6) && ownerKeyLen >= 48 && userKeyLen >= 48 &&
                      ownerEncIsString && ownerEncLen == 32 && userEncIsString && userEncLen == 32);
    if (!lengthsOk) {
        error(errSyntaxError, -1,
              "Invalid encryption key length. version: {0:d} - revision: {1:d} - ownerKeyLength: {2:uld} - "
              "userKeyLength: {3:uld} - ownerEncIsString: {4:d} - ownerEncLength: {5:uld} - userEncIsString: {6:d} - "
              "userEncLength: {7:uld}",
              encVersion, encRevision, static_cast<unsigned long>(ownerKeyLen), static_cast<unsigned long>(userKeyLen),
              ownerEncIsString ? 1 : 0, static_cast<unsigned long>(ownerEncLen), userEncIsString ? 1 : 0,
              static_cast<unsigned long>(userEncLen));
        return;
    }

    // RC4 is the default that readCryptFilters replaces only for the AES methods, so this must be
    // set before the call.
    encAlgorithm = cryptRC4;
    // Length counts bits, the key length bytes: 128 gives 16. Revision 2, or a missing Length,
    // gives 5 bytes (40 bits).
    fileKeyLength = (encRevision == 2 || !lengthObj.isInt()) ? 5 : lengthObj.getInt() / 8;
    encryptMetadata = true;
    if ((encVersion == 4 || encVersion == 5) && encRevision >= 4 && encRevision <= 6) {
        readCryptFilters(encryptDict);
    }

    permFlags = permObj.getInt();
    ownerKey = ownerKeyObj.getString()->copy();
    userKey = userKeyObj.getString()->copy();

    // A version 4 document arrives here as version 2, revision 3 once its crypt filter has been
    // read. If no usable filter was found it is still version 4 and ends in the unsupported case
    // below.
    if ((encVersion == 1 || encVersion == 2) && (encRevision == 2 || encRevision == 3)) {
        if (fileIDObj.isArray() && fileIDObj.arrayGetLength() > 0) {
            Object first = fileIDObj.getArrayItem(0);
            if (first.isString()) {
                fileID = first.getString()->copy();
            }
        }
        // Applied after the crypt filters, so a filter Length of 128 meant as bits becomes 16
        // here. The cap also keeps the length within the 32 bytes of fileKey.
        fileKeyLength = std::min(fileKeyLength, 16);
        ok = true;
    } else if (encVersion == 5 && (encRevision == 5 || encRevision == 6)) {
        // Both are known to be strings at this point, since revisions 5 and 6 pass the length
        // check only with OE and UE present.
        ownerEnc = ownerEncObj.getString()->copy();
        userEnc = userEncObj.getString()->copy();
        fileKeyLength = std::min(fileKeyLength, 32);
        ok = true;
    } else if (!(encVersion == -1 && encRevision == -1)) {
        error(errUnimplemented, -1, "Unsupported version/revision ({0:d}/{1:d}) of Standard security handler",
              encVersion, encRevision);
    }
    // Tests the revision after any rewriting. The longer keys of revisions 5 and 6 are left as
    // they are.
    if (encRevision <= 4) {
        padTo32(ownerKey);
        padTo32(userKey);
    }
}

// Rewrites encVersion, encRevision, encAlgorithm and fileKeyLength from the filter that StmF and
// StrF name. Whatever it can't use leaves these as the constructor set them, and the constructor
// then judges the resulting pair.
void StandardSecurityHandler::readCryptFilters(const Object &encryptDict)
{
    Object cryptFilters = encryptDict.dictLookupFetched("CF");
    Object streamFilter = encryptDict.dictLookupFetched("StmF");
    Object stringFilter = encryptDict.dictLookupFetched("StrF");
    // Streams and strings must name the same filter, because the handler holds a single algorithm
    // and key length for both.
    if (cryptFilters.isDictObject() && streamFilter.isName() && stringFilter.isName() &&
        streamFilter.getNameString() == stringFilter.getNameString()) {
        if (streamFilter.isNameEqual("Identity")) {
            // The pair -1/-1 marks the identity filter: the constructor leaves ok false without
            // reporting an error, and isUnencrypted returns true.
            encVersion = encRevision = -1;
        } else {
            Object filter = cryptFilters.dictLookupFetched(streamFilter.getNameString());
            if (filter.isDictObject()) {
                Object method = filter.dictLookupFetched("CFM");
                bool known = true;
                if (method.isNameEqual("V2")) {
                    encVersion = 2;
                    encRevision = 3;
                } else if (method.isNameEqual("AESV2")) {
                    encVersion = 2;
                    encRevision = 3;
                    encAlgorithm = cryptAES;
                } else if (method.isNameEqual("AESV3")) {
                    // The revision is kept, so only a dictionary with revision 5 or 6 is accepted
                    // afterwards; revision 4 with this method is reported as unsupported.
                    encVersion = 5;
                    encAlgorithm = cryptAES256;
                } else {
                    known = false;
                }
                Object filterLength = filter.dictLookupFetched("Length");
                if (known && filterLength.isInt()) {
                    // Taken as bytes, as the writers that fill it in mostly mean; a length in bits is cut
                    // to the largest key the revision has below.
                    fileKeyLength = filterLength.getInt();
                }
            }
        }
    }
    // Read whether or not a filter was usable; a missing or non-boolean entry keeps the default of
    // true.
    Object metadataFlag = encryptDict.dictLookupFetched("EncryptMetadata");
    if (metadataFlag.isBool()) {
        encryptMetadata = metadataFlag.getBool();
    }
}

StandardSecurityHandler::~StandardSecurityHandler() = default;

bool StandardSecurityHandler::isUnencrypted() const
{
    return !ok || (encVersion == -1 && encRevision == -1);
}

std::unique_ptr<SecurityHandlerAuthData>
StandardSecurityHandler::makeAuthData(const std::optional<GooString> &ownerPassword,
                                      const std::optional<GooString> &userPassword)
{
    // An absent password becomes an empty string, so when only one is given deriveFileKey still
    // receives two non-null strings.
    return std::make_unique<StandardAuthData>(std::make_unique<GooString>(ownerPassword.value_or(GooString())),
                                              std::make_unique<GooString>(userPassword.value_or(GooString())));
}

bool StandardSecurityHandler::authorize(const SecurityHandlerAuthData *authData)
{
    if (!ok) {
        return false;
    }
    // Null data casts to null, and both passwords then go on as null pointers, which is how a
    // round without passwords differs from one with empty ones.
    const auto *standard = dynamic_cast<const StandardAuthData *>(authData);
    const GooString *ownerPassword = standard ? standard->ownerPassword.get() : nullptr;
    const GooString *userPassword = standard ? standard->userPassword.get() : nullptr;
    return deriveFileKey(encRevision, fileKeyLength, ownerKey.get(), userKey.get(), ownerEnc.get(), userEnc.get(),
                         permFlags, fileID.get(), ownerPassword, userPassword, fileKey, encryptMetadata,
                         &ownerPasswordOk);
}
