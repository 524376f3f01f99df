#ifndef CORVANE_OBJECTS_ARRAY_H
#define CORVANE_OBJECTS_ARRAY_H

#include <memory>
#include <mutex>
#include <vector>

#include "objects/Object.h"

class XRef;

// A PDF array tied to the document whose references its fetching reads resolve. Changes and copies lock;
// reads do not, so several threads may read one array that nobody changes.
class Array : public ObjectShareCount
{
public:
    explicit Array(XRef *xrefA);
    Array(XRef *xrefA, std::vector<Object> &&elemsA);
    ~Array();
    Array(const Array &) = delete;
    Array &operator=(const Array &) = delete;

    XRef *getXRef() const { return xref; }
    int getLength() const { return static_cast<int>(elems.size()); }

    // Takes the value over; the caller's object becomes dead.
    void add(Object &&elem);
    // Replaces every element by those of the range, moved in; the storage stays, so that a reader holding the
    // only share of an array fills it again for the next array it reads.
    void refill(std::vector<Object>::iterator first, std::vector<Object>::iterator last);
    // Indices out of range are ignored.
    void remove(int i);

    // Element i with references resolved; null out of range.
    Object get(int i, int recursion = 0) const;
    // Also reports the reference element i holds, or the invalid reference.
    Object get(int i, Ref *returnRef, int recursion = 0) const;
    // Element i as stored; a shared null out of range.
    const Object &getNF(int i) const;
    // Copies element i into string when it is a string.
    bool getString(int i, GooString *string) const;

    // Elements copied shallowly (nested containers shared), tied to xrefA.
    std::unique_ptr<Array> copy(XRef *xrefA) const;
    // Nested arrays and dictionaries duplicated at every level.
    std::unique_ptr<Array> deepCopy() const;

private:
    XRef *xref;
    std::vector<Object> elems;
    mutable std::recursive_mutex mutex;
};

#endif
