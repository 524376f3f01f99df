#ifndef CORVANE_OBJECTS_XREF_H
#define CORVANE_OBJECTS_XREF_H

#include "base/gtypes.h"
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

    bool isEncryptedFile() const;
    // Whether the object that ref names is stored encrypted.
    bool isRefEncrypted(Ref ref);
};

#endif
