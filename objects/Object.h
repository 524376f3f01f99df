#ifndef CORVANE_OBJECTS_OBJECT_H
#define CORVANE_OBJECTS_OBJECT_H

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "base/GooString.h"
#include "base/gtypes.h"

class Array;
class Dict;
class Stream;
class XRef;

// The reference to an indirect object: object number and generation.
struct Ref
{
    int num;
    int gen;

    static constexpr Ref INVALID() { return {-1, -1}; }

    friend auto operator<=>(const Ref &a, const Ref &b) = default;
};

// Walkers of object graphs record the references they descend into, so that a loop in a file is noticed
// instead of recursing for ever.
class RefRecursionChecker
{
public:
    // False when the reference was already recorded; the invalid reference always succeeds unrecorded.
    bool insert(Ref ref);
    void remove(Ref ref);

private:
    std::set<int> alreadySeenRefs;
};

// The count of the Objects sharing one array, dictionary or stream, carried by those classes, so that an
// Object holds them by a plain pointer: no second heap block per value, and a move copies the pointer.
class ObjectShareCount
{
protected:
    ObjectShareCount() = default;
    ~ObjectShareCount() = default;

private:
    friend class Object;
    mutable std::atomic<long> shares{0};
};

// The bytes of a string value, shared by the Objects that copy it and counted like the containers: one heap
// block per string, and moving a string Object copies a pointer.
class ObjectString : public ObjectShareCount
{
public:
    explicit ObjectString(std::string &&s) : text(std::move(s)) {}

    GooString text;
};

// The numbers are part of the interface: internal-error messages print them.
enum ObjectType
{
    objBool,      // 0
    objInt,       // 1
    objReal,      // 2
    objString,    // 3
    objName,      // 4
    objNull,      // 5
    objArray,     // 6
    objDict,      // 7
    objStream,    // 8
    objRef,       // 9
    objCmd,       // 10
    objError,     // 11
    objEOF,       // 12
    objNone,      // 13
    objInt64,     // 14
    objHexString, // 15
    objDead       // 16
};

inline constexpr int numObjectTypes = 17;

// A PDF value. Arrays, dictionaries, streams and strings (which never change) are shared between copies;
// everything else is held by value.
// Objects move (leaving the source "dead") and copy only on request. Asking for the payload of another type
// is a programming error: it is reported as an internal error and ends the process.
class Object
{
    friend class ObjectStringPool;

public:
    Object() : type(objNone) {}
    ~Object() { releasePayload(); }

    explicit Object(bool b) : type(objBool) { payload.boolean = b; }
    explicit Object(int i) : type(objInt) { payload.integer = i; }
    explicit Object(double d) : type(objReal) { payload.real = d; }
    explicit Object(long long i) : type(objInt64) { payload.integer64 = i; }
    explicit Object(Ref r) : type(objRef) { payload.ref = r; }
    // For objString, objName, objCmd and objHexString.
    Object(ObjectType typeA, std::string s);
    // For objNull, objError, objEOF and objNone.
    explicit Object(ObjectType typeA);
    explicit Object(std::unique_ptr<Array> array);
    explicit Object(std::unique_ptr<Dict> dict);
    explicit Object(std::unique_ptr<Stream> stream);

    static Object fromNameString(std::string_view name) { return Object(objName, std::string(name)); }
    // The one null that non-fetching reads hand out for missing entries.
    static const Object &sharedNull();

    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;
    Object(Object &&other) noexcept : type(other.type), hexWritten(other.hexWritten) { takePayload(other); }
    Object &operator=(Object &&other) noexcept
    {
        if (this != &other) {
            releasePayload();
            type = other.type;
            hexWritten = other.hexWritten;
            takePayload(other);
        }
        return *this;
    }

    // Arrays, dictionaries, streams and strings stay shared.
    Object copy() const;
    // Arrays and dictionaries are duplicated at every level; streams stay shared.
    Object deepCopy() const;
    // Resolves a reference through xref; any other value (or a null xref) gives a copy.
    Object fetch(XRef *xref, int recursion = 0) const;

    ObjectType getType() const
    {
        checkNotDead();
        return type;
    }
    const char *getTypeName() const;
    void print(FILE *f = stdout) const;

    bool isBool() const { return is(objBool); }
    bool isInt() const { return is(objInt); }
    bool isReal() const { return is(objReal); }
    bool isNum() const
    {
        checkNotDead();
        return type == objInt || type == objReal || type == objInt64;
    }
    bool isString() const { return is(objString); }
    bool isHexString() const { return is(objHexString); }
    bool isName() const { return is(objName); }
    bool isNullObject() const { return is(objNull); }
    bool isArray() const { return is(objArray); }
    bool isDictObject() const { return is(objDict); }
    bool isStream() const { return is(objStream); }
    bool isRefObject() const { return is(objRef); }
    bool isCmd() const { return is(objCmd); }
    bool isError() const { return is(objError); }
    bool isEOF() const { return is(objEOF); }
    bool isNone() const { return is(objNone); }
    bool isInt64() const { return is(objInt64); }
    // Answers false for every other type, a dead object included.
    bool isNameEqual(std::string_view text) const { return type == objName && payload.text == text; }

    bool getBool() const
    {
        checkType(objBool);
        return payload.boolean;
    }
    int getInt() const
    {
        checkType(objInt);
        return payload.integer;
    }
    double getReal() const
    {
        checkType(objReal);
        return payload.real;
    }
    long long getInt64() const
    {
        checkType(objInt64);
        return payload.integer64;
    }
    double getNumber() const
    {
        switch (type) {
        case objInt:
            return payload.integer;
        case objInt64:
            return static_cast<double>(payload.integer64);
        case objReal:
            return payload.real;
        default:
            wrongNumberType();
        }
    }
    long long getIntOrInt64() const
    {
        if (type == objInt) {
            return payload.integer;
        }
        if (type != objInt64) [[unlikely]] {
            wrongIntegerType();
        }
        return payload.integer64;
    }
    const GooString *getString() const
    {
        checkType(objString);
        return &payload.string->text;
    }
    const GooString *getHexString() const
    {
        checkType(objHexString);
        return &payload.string->text;
    }
    // Whether the file wrote this string in angle brackets. Its bytes are the same either way, but where a text
    // is expected a few readers take only the literal form for one. Copies keep the mark.
    bool isWrittenInHex() const
    {
        checkType(objString);
        return hexWritten;
    }
    void markWrittenInHex()
    {
        checkType(objString);
        hexWritten = true;
    }
    const char *getName() const
    {
        checkType(objName);
        return payload.text.c_str();
    }
    const std::string &getNameString() const
    {
        checkType(objName);
        return payload.text;
    }
    const char *getCmd() const
    {
        checkType(objCmd);
        return payload.text.c_str();
    }
    Array *getArray() const
    {
        checkType(objArray);
        return payload.array;
    }
    Dict *getDictPtr() const
    {
        checkType(objDict);
        return payload.dict;
    }
    Stream *getStream() const
    {
        checkType(objStream);
        return payload.stream;
    }
    Ref getRefValue() const
    {
        checkType(objRef);
        return payload.ref;
    }
    int getRefNumber() const
    {
        checkType(objRef);
        return payload.ref.num;
    }

    // Whether no other Object shares this one's string, array, dictionary or stream (false for the other
    // types): its holder may then change it unseen. Whatever other holders did before letting go is visible.
    bool holdsSoleShare() const;

    // Array helpers.
    int arrayGetLength() const;
    void arrayAdd(Object &&elem);
    void arrayRemove(int i);
    Object getArrayItem(int i, int recursion = 0) const;
    const Object &getArrayItemUnfetched(int i) const;

    // Dict helpers.
    int dictGetLength() const;
    void setDictEntry(std::string_view key, Object &&val);
    void dictRemove(std::string_view key);
    bool dictIs(std::string_view dictType) const;
    Object dictLookupFetched(std::string_view key, int recursion = 0) const;
    const Object &dictLookupUnfetched(std::string_view key) const;
    const char *dictGetKey(int i) const;
    Object dictGetVal(int i) const;
    const Object &dictGetValNF(int i) const;

    // Stream helpers.
    Dict *streamGetDict() const;
    [[nodiscard]] bool streamRewind() const;
    void streamClose() const;
    int streamGetChar() const;
    int streamLookChar() const;
    int streamGetChars(int nChars, unsigned char *buffer) const;
    Goffset streamGetPos() const;
    void streamSetPos(Goffset pos, int dir = 0) const;

private:
    // The payload is a union tagged by the type, so that the moves and destructions every token, operand and
    // dictionary entry goes through are a copy of a few bytes for the scalar types. Strings are held behind a
    // pointer, whose address identifies a string for as long as it lives (the lexer's stored bytes); they never
    // change while an Object holds them, so copies share them. Names and commands are held inline, where the short ones that make up most
    // tokens need no heap block of their own.
    union Payload {
        Payload() : integer64(0) {}
        ~Payload() {}

        bool boolean;
        int integer;
        long long integer64;
        double real;
        Ref ref;
        ObjectString *string;
        std::string text;
        Array *array;
        Dict *dict;
        Stream *stream;
    };
    // The scalars and the pointers all fit in this many bytes at the start of the union.
    static constexpr std::size_t scalarSize = sizeof(long long);
    static_assert(sizeof(bool) <= scalarSize && sizeof(int) <= scalarSize && sizeof(double) <= scalarSize &&
                  sizeof(Ref) <= scalarSize && sizeof(void *) <= scalarSize);

    // Sets of types as bit masks, so that sorting a type into its kind of payload is one test, not a switch.
    static constexpr unsigned typeBit(ObjectType t) { return 1u << t; }
    static constexpr unsigned textTypes = 1u << objName | 1u << objCmd;
    static constexpr unsigned sharedTypes =
        1u << objString | 1u << objHexString | 1u << objArray | 1u << objDict | 1u << objStream;
    static_assert(objDead < 32);

    // Whether the type's payload is a member with a constructor and destructor of its own.
    static constexpr bool ownsPayload(ObjectType t) { return (typeBit(t) & (textTypes | sharedTypes)) != 0; }
    // Moves other's payload (of this object's type, already set) here and leaves other dead. Every token and
    // operand is moved several times on its way to an operator, so this stays small enough to inline.
    void takePayload(Object &other) noexcept
    {
        const unsigned bit = typeBit(type);
        if (bit & textTypes) {
            std::construct_at(&payload.text, std::move(other.payload.text));
            std::destroy_at(&other.payload.text);
        } else {
            // A scalar or a shared payload's pointer: its bytes, whichever it is, move with one memcpy, and the
            // dead source gives up its share unreleased.
            std::memcpy(static_cast<void *>(&payload), static_cast<const void *>(&other.payload), scalarSize);
        }
        other.type = objDead;
    }
    // Releases an owned payload; names and commands, the most common, without a call.
    void releasePayload() noexcept
    {
        if (typeBit(type) & textTypes) {
            std::destroy_at(&payload.text);
        } else if (ownsPayload(type)) {
            destroyPayload();
        }
    }
    void destroyPayload() noexcept;
    // A container starts with one share, its first Object's; the last to go deletes it.
    static void addShare(const ObjectShareCount *counted);
    // Whether the share is the only one: the caller then holds the payload alone.
    static bool soleShare(const ObjectShareCount *counted)
    {
        return counted->shares.load(std::memory_order_acquire) == 1;
    }
    static bool dropShare(const ObjectShareCount *counted);

    bool is(ObjectType t) const
    {
        checkNotDead();
        return type == t;
    }
    void checkNotDead() const
    {
        if (type == objDead) [[unlikely]] {
            deadObject();
        }
    }
    void checkType(ObjectType wanted) const
    {
        if (type != wanted) [[unlikely]] {
            wrongType(wanted);
        }
    }
    [[noreturn]] static void deadObject();
    [[noreturn]] void wrongType(ObjectType wanted) const;
    [[noreturn]] void wrongNumberType() const;
    [[noreturn]] void wrongIntegerType() const;

    ObjectType type;
    // Sits in the padding after the type: strings cost nothing more for it.
    bool hexWritten = false;
    Payload payload;
};

// The strings of one reader, kept after use: a string that no Object but the pool holds any more is written
// over for the reader's next one, so that the strings of a content stream cost no allocation each. A pool
// belongs to one thread; the strings it hands out may go anywhere.
class ObjectStringPool
{
public:
    ObjectStringPool() = default;
    ~ObjectStringPool();
    ObjectStringPool(const ObjectStringPool &) = delete;
    ObjectStringPool &operator=(const ObjectStringPool &) = delete;

    // A string Object (objString) holding these bytes.
    Object make(std::string &&bytes);

private:
    static constexpr std::size_t slotCount = 64;
    // Longer strings are not kept, so that one huge string does not stay in memory for the reader's life.
    static constexpr std::size_t maxKeptSize = 1024;

    // Each kept string with the pool's own share.
    ObjectString *slots[slotCount] = {};
    std::size_t next = 0;
};

#endif
