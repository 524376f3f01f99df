/*
 * Keeps the elements of a PDF array in a vector and hands them out either as stored or with
 * references followed through the XRef given at construction. Each index is checked against the
 * current size first, so a negative or too large one yields null or does nothing. The two copying
 * functions differ only in which copy they ask of each element.
 */
#include "objects/Array.h"

#include "objects/XRef.h"

Array::Array(XRef *xrefA) : xref(xrefA) {}

Array::Array(XRef *xrefA, std::vector<Object> &&elemsA) : xref(xrefA), elems(std::move(elemsA)) {}

Array::~Array() = default;

void Array::add(Object &&elem)
{
    std::scoped_lock locker(mutex);
    elems.push_back(std::move(elem));
}

void Array::refill(std::vector<Object>::iterator first, std::vector<Object>::iterator last)
{
    std::scoped_lock locker(mutex);
    elems.assign(std::make_move_iterator(first), std::make_move_iterator(last));
}

void Array::remove(int i)
{
    std::scoped_lock locker(mutex);
    if (i < 0 || static_cast<size_t>(i) >= elems.size()) {
        return;
    }
    // Later elements move down by one, so a loop that removes while counting upwards skips one.
    elems.erase(elems.begin() + i);
}

Object Array::get(int i, int recursion) const
{
    if (i < 0 || static_cast<size_t>(i) >= elems.size()) {
        return Object(objNull);
    }
    return elems[i].fetch(xref, recursion);
}

Object Array::get(int i, Ref *returnRef, int recursion) const
{
    if (i < 0 || static_cast<size_t>(i) >= elems.size()) {
        *returnRef = Ref::INVALID();
        return Object(objNull);
    }
    const Object &elem = elems[i];
    *returnRef = elem.isRefObject() ? elem.getRefValue() : Ref::INVALID();
    return elem.fetch(xref, recursion);
}

// The result points into the vector: add, refill or remove may leave it dangling.
const Object &Array::getNF(int i) const
{
    if (i < 0 || static_cast<size_t>(i) >= elems.size()) {
        return Object::sharedNull();
    }
    return elems[i];
}

bool Array::getString(int i, GooString *string) const
{
    // Going through getNF means a reference to a string is not followed: it gives false and leaves
    // string untouched.
    const Object &elem = getNF(i);
    if (!elem.isString()) {
        return false;
    }
    *string = *elem.getString();
    return true;
}

std::unique_ptr<Array> Array::copy(XRef *xrefA) const
{
    std::scoped_lock locker(mutex);
    auto a = std::make_unique<Array>(xrefA);
    a->elems.reserve(elems.size());
    for (const Object &elem : elems) {
        a->elems.push_back(elem.copy());
    }
    return a;
}

std::unique_ptr<Array> Array::deepCopy() const
{
    std::scoped_lock locker(mutex);
    auto a = std::make_unique<Array>(xref);
    a->elems.reserve(elems.size());
    for (const Object &elem : elems) {
        a->elems.push_back(elem.deepCopy());
    }
    return a;
}
