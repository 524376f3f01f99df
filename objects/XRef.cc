#include "objects/XRef.h"

#include <algorithm>
#include <cstring>

#include "base/Error.h"

XRef::XRef() = default;

XRef::~XRef() = default;

Object XRef::fetch(int /*num*/, int /*gen*/, int /*recursion*/, Goffset *endPos)
{
    if (endPos) {
        *endPos = -1;
    }
    return Object(objNull);
}

Object XRef::fetch(Ref ref, int recursion)
{
    return fetch(ref.num, ref.gen, recursion);
}

XRefEntry *XRef::getEntry(int i, bool /*complainIfMissing*/)
{
    if (i < 0) {
        error(errInternal, -1, "Request for invalid XRef entry [{0:d}]", i);
    }
    // What a caller writes into the blank entry must never be read back as data of any object.
    dummyEntry = XRefEntry();
    return &dummyEntry;
}

bool XRef::getStreamEnd(Goffset /*streamStart*/, Goffset * /*streamEnd*/)
{
    return false;
}

int XRef::getNumEntry(Goffset /*offset*/)
{
    return -1;
}

bool XRef::isRefEncrypted(Ref /*ref*/)
{
    return false;
}

void XRef::setEncryption(int permFlagsA, bool ownerPasswordOkA, const unsigned char *fileKeyA, int keyLengthA,
                         int encVersionA, int encRevisionA, CryptAlgorithm encAlgorithmA)
{
    encrypted = true;
    permFlags = permFlagsA;
    ownerPasswordOk = ownerPasswordOkA;
    keyLength = std::min(keyLengthA, 32);
    if (keyLength > 0 && fileKeyA) {
        std::memcpy(fileKey, fileKeyA, keyLength);
    } else {
        keyLength = 0;
    }
    encVersion = encVersionA;
    encRevision = encRevisionA;
    encAlgorithm = encAlgorithmA;
}

void XRef::getEncryptionParameters(unsigned char **fileKeyA, CryptAlgorithm *encAlgorithmA, int *keyLengthA)
{
    if (encrypted) {
        *fileKeyA = fileKey;
        *encAlgorithmA = encAlgorithm;
        *keyLengthA = keyLength;
    } else {
        *fileKeyA = nullptr;
        *encAlgorithmA = cryptRC4;
        *keyLengthA = 0;
    }
}
