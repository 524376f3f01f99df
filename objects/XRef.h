#ifndef CORVANE_OBJECTS_XREF_H
#define CORVANE_OBJECTS_XREF_H

#include "base/gtypes.h"
#include "objects/Decrypt.h"
#include "objects/Object.h"

// The cross-reference table of one document: it resolves indirect references for the objects read from it.
// The table itself is not read yet, so every reference resolves to null and no document counts as encrypted.
class XRef
{
public:
    XRef();
    ~XRef();
    XRef(const XRef &) = delete;
    XRef &operator=(const XRef &) = delete;

    // The object that (num, gen) refers to; recursion counts nested fetches. endPos, when given, receives
    // the position just after the object in the file, or -1.
    Object fetch(int num, int gen, int recursion = 0, Goffset *endPos = nullptr);
    Object fetch(Ref ref, int recursion = 0);

    bool isEncryptedFile() const { return encrypted; }
    // Whether the object that ref names is stored encrypted.
    bool isRefEncrypted(Ref ref);

    Object *getTrailerDict() { return &trailerDict; }
    const Object &getTrailer() const { return trailerDict; }

    // Encryption, as settled by the security handler. The key length is clamped to 32 bytes.
    void setEncryption(int permFlagsA, bool ownerPasswordOkA, const unsigned char *fileKeyA, int keyLengthA,
                       int encVersionA, int encRevisionA, CryptAlgorithm encAlgorithmA);
    // The key, algorithm and key length; a null key, RC4 and 0 when the document is not encrypted.
    void getEncryptionParameters(unsigned char **fileKeyA, CryptAlgorithm *encAlgorithmA, int *keyLengthA);
    int getPermissionBits() const { return permFlags; }
    bool isOwnerPasswordAccepted() const { return ownerPasswordOk; }

private:
    Object trailerDict;
    bool encrypted = false;
    int permFlags = 0xfffc;
    bool ownerPasswordOk = false;
    unsigned char fileKey[32] = {};
    int keyLength = 0;
    int encVersion = 0;
    int encRevision = 0;
    CryptAlgorithm encAlgorithm = cryptNone;
};

#endif
