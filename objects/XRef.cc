#include "objects/XRef.h"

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

bool XRef::isEncryptedFile() const
{
    return false;
}

bool XRef::isRefEncrypted(Ref /*ref*/)
{
    return false;
}
