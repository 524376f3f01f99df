/*
 * Holds one value of any PDF type behind a type tag. Numbers, references and names live inside the
 * Object, while strings, arrays, dictionaries and streams sit on the heap under a share count: the
 * constructors and copy add a share, destroyPayload drops one, and whoever drops the last deletes
 * the container. The tag alone says which payload member is live, so copy and make set it last.
 * ObjectStringPool keeps recent strings to reuse once nobody else holds them. Other methods print
 * values or pass calls on to the contained array, dictionary or stream.
 */
#include "objects/Object.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/Error.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

// getTypeName indexes this by ObjectType, so the order must follow the enum; a type added there
// without a name here would give a null pointer.
const char *const objectTypeNames[numObjectTypes] = {"boolean", "integer",    "real",      "string",    "name", "null",
                                                     "array",   "dictionary", "stream",    "ref",       "cmd",  "error",
                                                     "eof",     "none",       "integer64", "hexString", "dead"};

[[noreturn]] void abortWrongType(ObjectType actual, ObjectType wanted)
{
    error(errInternal, 0, "Call to Object where the object was type {0:d}, not the expected type {1:d}",
          static_cast<int>(actual), static_cast<int>(wanted));
    std::abort();
}

} // namespace

// Returns false for an object number already in the set. Only the number counts, so 5 0 R and 5 1
// R are the same here. An invalid reference passes each time and is never recorded.
bool RefRecursionChecker::insert(Ref ref)
{
    if (ref == Ref::INVALID()) {
        return true;
    }
    return alreadySeenRefs.insert(ref.num).second;
}

// Belongs only after an insert that returned true; after a false one it would erase the mark of
// the visit still under way.
void RefRecursionChecker::remove(Ref ref)
{
    if (ref != Ref::INVALID()) {
        alreadySeenRefs.erase(ref.num);
    }
}

Object::Object(ObjectType typeA, std::string s) : type(typeA)
{
    if (typeA == objName || typeA == objCmd) {
        std::construct_at(&payload.text, std::move(s));
    } else if (typeA == objString || typeA == objHexString) {
        payload.string = new ObjectString(std::move(s));
        addShare(payload.string);
    } else [[unlikely]] {
        abortWrongType(typeA, objString);
    }
}

Object::Object(ObjectType typeA) : type(typeA)
{
    if (typeA != objNull && typeA != objError && typeA != objEOF && typeA != objNone) [[unlikely]] {
        abortWrongType(typeA, objNull);
    }
}

// Turns sole ownership into a counted share. A null pointer is accepted: it stays null, and both
// addShare and dropShare pass over it.
Object::Object(std::unique_ptr<Array> array) : type(objArray)
{
    payload.array = array.release();
    addShare(payload.array);
}

Object::Object(std::unique_ptr<Dict> dict) : type(objDict)
{
    payload.dict = dict.release();
    addShare(payload.dict);
}

Object::Object(std::unique_ptr<Stream> stream) : type(objStream)
{
    payload.stream = stream.release();
    addShare(payload.stream);
}

// Relaxed order is enough for the increment: the caller already holds the container, so it cannot
// go away meanwhile.
void Object::addShare(const ObjectShareCount *counted)
{
    if (counted) {
        counted->shares.fetch_add(1, std::memory_order_relaxed);
    }
}

// True tells the caller to delete; nothing is deleted here. fetch_sub returns the count before the
// drop, so 2 gives false and 1 gives true.
bool Object::dropShare(const ObjectShareCount *counted)
{
    // Whatever the other holders wrote to the container happens before the one that deletes it.
    return counted && counted->shares.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

// Leaves type as it is, so the caller must change it or be ending the Object's life; a second call
// would drop a share it does not have.
void Object::destroyPayload() noexcept
{
    switch (type) {
    case objString:
    case objHexString:
        if (dropShare(payload.string)) {
            delete payload.string;
        }
        break;
    case objName:
    case objCmd:
        std::destroy_at(&payload.text);
        break;
    case objArray:
        if (dropShare(payload.array)) {
            delete payload.array;
        }
        break;
    case objDict:
        if (dropShare(payload.dict)) {
            delete payload.dict;
        }
        break;
    case objStream:
        if (dropShare(payload.stream)) {
            delete payload.stream;
        }
        break;
    default:
        break;
    }
}

bool Object::holdsSoleShare() const
{
    switch (type) {
    case objString:
    case objHexString:
        return soleShare(payload.string);
    case objArray:
        return soleShare(payload.array);
    case objDict:
        return soleShare(payload.dict);
    case objStream:
        return soleShare(payload.stream);
    default:
        return false;
    }
}

ObjectStringPool::~ObjectStringPool()
{
    for (ObjectString *slot : slots) {
        if (Object::dropShare(slot)) {
            delete slot;
        }
    }
}

// Goes round the slots and reuses the string in a slot when the pool is its only holder; copying
// into it, rather than moving, lets its buffer serve again. Otherwise it makes a new string and
// keeps it in the slot if it is small enough.
Object ObjectStringPool::make(std::string &&bytes)
{
    Object obj;
    ObjectString *&slot = slots[next];
    if (bytes.size() <= maxKeptSize && slot && Object::soleShare(slot)) {
        // The acquire load saw every other holder's release: nobody reads these bytes any more.
        slot->text.assign(bytes);
        Object::addShare(slot);
        obj.payload.string = slot;
    } else {
        auto *made = new ObjectString(std::move(bytes));
        Object::addShare(made);
        obj.payload.string = made;
        // Asks made, as bytes has been moved from. A larger string is left out, so that the slots
        // do not hold on to big buffers.
        if (made->text.size() <= maxKeptSize) {
            // A string still in use (an array of strings being read) is left to its holders.
            if (Object::dropShare(slot)) {
                delete slot;
            }
            // The new string now has two shares, the result's and the slot's. Once the result and
            // its copies are gone the count is back at 1 and the slot can be reused.
            Object::addShare(made);
            slot = made;
        }
    }
    next = (next + 1) % slotCount;
    obj.type = objString;
    return obj;
}

const Object &Object::sharedNull()
{
    static const Object null(objNull);
    return null;
}

void Object::deadObject()
{
    error(errInternal, 0, "Call to dead object");
    std::abort();
}

void Object::wrongType(ObjectType wanted) const
{
    abortWrongType(type, wanted);
}

void Object::wrongNumberType() const
{
    error(errInternal, 0, "Call to Object where the object was type {0:d}, not the expected type {1:d}, {2:d} or {3:d}",
          static_cast<int>(type), static_cast<int>(objInt), static_cast<int>(objInt64), static_cast<int>(objReal));
    std::abort();
}

void Object::wrongIntegerType() const
{
    error(errInternal, 0, "Call to Object where the object was type {0:d}, not the expected type {1:d} or {2:d}",
          static_cast<int>(type), static_cast<int>(objInt), static_cast<int>(objInt64));
    std::abort();
}

Object Object::copy() const
{
    checkNotDead();
    Object obj;
    // Scalars and names are copied; strings, arrays, dictionaries and streams shared. The type is set once the
    // payload is there: a copy that throws leaves nothing half made for the destructor.
    switch (type) {
    case objString:
    case objHexString:
        addShare(payload.string);
        obj.payload.string = payload.string;
        break;
    case objName:
    case objCmd:
        std::construct_at(&obj.payload.text, payload.text);
        break;
    case objArray:
        addShare(payload.array);
        obj.payload.array = payload.array;
        break;
    case objDict:
        addShare(payload.dict);
        obj.payload.dict = payload.dict;
        break;
    case objStream:
        addShare(payload.stream);
        obj.payload.stream = payload.stream;
        break;
    default:
        // Copies whichever scalar is live without a case for each. Names cannot go this way, as a
        // byte copy of a std::string would leave two owners of one buffer.
        std::memcpy(static_cast<void *>(&obj.payload), static_cast<const void *>(&payload), scalarSize);
        break;
    }
    obj.type = type;
    obj.hexWritten = hexWritten;
    return obj;
}

Object Object::deepCopy() const
{
    checkNotDead();
    switch (type) {
    case objArray:
        return Object(payload.array->deepCopy());
    case objDict:
        return Object(payload.dict->deepCopy());
    default:
        return copy();
    }
}

// Without an xref a reference comes back as itself. Anything that is not a reference is copied, so
// a container is still shared.
Object Object::fetch(XRef *xref, int recursion) const
{
    checkNotDead();
    if (type == objRef && xref) {
        return xref->fetch(payload.ref, recursion);
    }
    return copy();
}

const char *Object::getTypeName() const
{
    return objectTypeNames[type];
}

void Object::print(FILE *f) const
{
    switch (type) {
    case objBool:
        std::fputs(getBool() ? "true" : "false", f);
        break;
    case objInt:
        std::fprintf(f, "%d", getInt());
        break;
    case objInt64:
        std::fprintf(f, "%lld", getInt64());
        break;
    case objReal:
        std::fprintf(f, "%g", getReal());
        break;
    case objString: {
        const GooString *s = getString();
        std::fputc('(', f);
        // fwrite, since a string may contain zero bytes. Parentheses inside are not escaped, so
        // the output may not read back as the same string.
        std::fwrite(s->data(), 1, s->size(), f);
        std::fputc(')', f);
        break;
    }
    case objHexString:
        std::fputc('<', f);
        // As a signed char, 0xe9 would print as ffffffe9 instead of e9.
        for (unsigned char c : *getHexString()) {
            std::fprintf(f, "%02x", static_cast<unsigned int>(c));
        }
        std::fputc('>', f);
        break;
    case objName:
        std::fprintf(f, "/%s", getName());
        break;
    case objNull:
        std::fputs("null", f);
        break;
    case objArray: {
        const Array *array = getArray();
        std::fputc('[', f);
        for (int i = 0; i < array->getLength(); ++i) {
            if (i > 0) {
                std::fputc(' ', f);
            }
            // getNF leaves references alone, so they print as in 5 0 R and are not followed; a
            // page pointing back to its parent does not loop.
            array->getNF(i).print(f);
        }
        std::fputc(']', f);
        break;
    }
    case objDict: {
        const Dict *dict = getDictPtr();
        std::fputs("<<", f);
        for (int i = 0; i < dict->getLength(); ++i) {
            std::fprintf(f, " /%s ", dict->getKey(i));
            dict->getValNF(i).print(f);
        }
        std::fputs(" >>", f);
        break;
    }
    case objStream:
        std::fputs("<stream>", f);
        break;
    case objRef:
        std::fprintf(f, "%d %d R", getRefValue().num, getRefValue().gen);
        break;
    case objCmd:
        std::fputs(getCmd(), f);
        break;
    case objError:
        std::fputs("<error>", f);
        break;
    case objEOF:
        std::fputs("<EOF>", f);
        break;
    case objNone:
        std::fputs("<none>", f);
        break;
    case objDead:
        std::fputs("<dead>", f);
        break;
    }
}

int Object::arrayGetLength() const
{
    return getArray()->getLength();
}

void Object::arrayAdd(Object &&elem)
{
    getArray()->add(std::move(elem));
}

void Object::arrayRemove(int i)
{
    getArray()->remove(i);
}

Object Object::getArrayItem(int i, int recursion) const
{
    return getArray()->get(i, recursion);
}

const Object &Object::getArrayItemUnfetched(int i) const
{
    return getArray()->getNF(i);
}

int Object::dictGetLength() const
{
    return getDictPtr()->getLength();
}

// Copies of this Object share the dictionary and see the new entry too; to change one alone, take
// a deepCopy first.
void Object::setDictEntry(std::string_view key, Object &&val)
{
    getDictPtr()->set(key, std::move(val));
}

void Object::dictRemove(std::string_view key)
{
    getDictPtr()->remove(key);
}

bool Object::dictIs(std::string_view dictType) const
{
    return getDictPtr()->is(dictType);
}

Object Object::dictLookupFetched(std::string_view key, int recursion) const
{
    return getDictPtr()->lookup(key, recursion);
}

const Object &Object::dictLookupUnfetched(std::string_view key) const
{
    return getDictPtr()->lookupNF(key);
}

const char *Object::dictGetKey(int i) const
{
    return getDictPtr()->getKey(i);
}

Object Object::dictGetVal(int i) const
{
    return getDictPtr()->getVal(i);
}

const Object &Object::dictGetValNF(int i) const
{
    return getDictPtr()->getValNF(i);
}

Dict *Object::streamGetDict() const
{
    return getStream()->getDict();
}

// const covers the Object only. Copies share one stream and its position, so a rewind or read
// through one moves the others too.
bool Object::streamRewind() const
{
    return getStream()->rewind();
}

void Object::streamClose() const
{
    getStream()->close();
}

int Object::streamGetChar() const
{
    return getStream()->getChar();
}

int Object::streamLookChar() const
{
    return getStream()->lookChar();
}

int Object::streamGetChars(int nChars, unsigned char *buffer) const
{
    return getStream()->fetchChars(nChars, buffer);
}

Goffset Object::streamGetPos() const
{
    return getStream()->getPos();
}

void Object::streamSetPos(Goffset pos, int dir) const
{
    getStream()->setPos(pos, dir);
}
