#ifndef CORVANE_OBJECTS_XREF_H
#define CORVANE_OBJECTS_XREF_H

#include "base/gtypes.h"
#include "objects/Decrypt.h"
#include "objects/Object.h"

enum XRefEntryType
{
    xrefEntryFree,
    xrefEntryUncompressed,
    xrefEntryCompressed,
    xrefEntryNone // not read yet
};

struct XRefEntry
{
    // Values of the flag set.
    enum Flag
    {
        Updated = 1,     // added or changed in memory
        Parsing = 2,     // its stream is being read; a nested read of the same object is a loop
        Unencrypted = 4, // stored without encryption
        DontRewrite = 8  // an object stream or cross-reference stream that a complete rewrite leaves out
    };

    Goffset offset = -1; // uncompressed: header offset; compressed: object-stream number; free: next free number
    int gen = 0;         // uncompressed and free: generation; compressed: index inside the object stream
    XRefEntryType type = xrefEntryNone;
    int flags = 0;
    Object obj = Object(objNull); // the in-memory object of an added or changed entry

    bool getFlag(Flag flag) const { return (flags & flag) != 0; }
    void setFlag(Flag flag, bool value)
    {
        if (value) {
            flags |= flag;
        } else {
            flags &= ~flag;
        }
    }
};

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

    // The entry of an object number; never null: requests that cannot be met get a blank entry of no table.
    XRefEntry *getEntry(int i, bool complainIfMissing = true);
    // The end of the stream that starts at streamStart, when reconstruction recorded it.
    bool getStreamEnd(Goffset streamStart, Goffset *streamEnd);
    // The object that holds the byte at offset: the in-use entry with the largest offset below it; -1 for an
    // empty table.
    int getNumEntry(Goffset offset);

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
    XRefEntry dummyEntry;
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
