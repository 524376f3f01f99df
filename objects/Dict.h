#ifndef CORVANE_OBJECTS_DICT_H
#define CORVANE_OBJECTS_DICT_H

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "objects/Object.h"

class XRef;

// A PDF dictionary tied to the document whose references its fetching lookups resolve. Entries keep their
// insertion order and are searched from the newest, so that of several entries with one key the last added
// wins. Large dictionaries are sorted once, on first use, and then bisected; the last added of equal keys
// still wins. Changes and copies lock; lookups and reads by index do not, so several threads may read one
// dictionary that nobody changes.
class Dict : public ObjectShareCount
{
    struct PrivateTag
    {
    };

public:
    using Entry = std::pair<std::string, Object>;

    explicit Dict(XRef *xrefA);
    // Takes entries already gathered, in the order they were read.
    Dict(XRef *xrefA, std::vector<Entry> &&entriesA);
    // Used by copy(): same XRef, entries copied in order, sorted state kept.
    Dict(const Dict *other, PrivateTag);
    ~Dict();
    Dict(const Dict &) = delete;
    Dict &operator=(const Dict &) = delete;

    XRef *getXRef() const { return xref; }
    int getLength() const { return static_cast<int>(entries.size()); }

    // Appends without looking for an existing entry of that key.
    void add(std::string_view key, Object &&val);
    // Replaces the value of an existing key in place, or adds it; a null value removes the key.
    void set(std::string_view key, Object &&val);
    void remove(std::string_view key);

    // Whether the entry Type (not resolved) is the name dictType.
    bool is(std::string_view dictType) const;

    Object lookup(std::string_view key, int recursion = 0) const;
    // Also reports the reference the entry holds, or the invalid reference.
    Object lookup(std::string_view key, Ref *returnRef, int recursion = 0) const;
    // The value as stored; a shared null when the key is missing.
    const Object &lookupNF(std::string_view key) const;
    // Refuses a reference to an unencrypted object in an encrypted document, a way to smuggle in content.
    Object lookupEnsureEncryptedIfNeeded(std::string_view key) const;
    // Only an integer value counts; the alternate key is tried when key gives null.
    bool lookupInt(std::string_view key, std::optional<std::string_view> alternateKey, int *value) const;
    bool hasKey(std::string_view key) const;
    // key itself when unused, else key followed by the first free decimal suffix 0, 1, ...
    std::string findAvailableKey(std::string_view key) const;

    // By index; callers pass 0 <= i < getLength().
    const char *getKey(int i) const;
    Object getVal(int i) const;
    Object getVal(int i, Ref *returnRef) const;
    const Object &getValNF(int i) const;

    // Nested dictionaries are copied at every level and tied to xrefA; arrays and streams stay shared.
    std::unique_ptr<Dict> copy(XRef *xrefA) const;
    // Every value deep-copied; the copy starts unsorted.
    std::unique_ptr<Dict> deepCopy() const;

private:
    using DictEntry = Entry;

    // Entries beyond this count are sorted once and bisected.
    static constexpr size_t sortLengthLowerLimit = 32;

    void sortIfNeeded() const;
    int findIndex(std::string_view key) const;
    const DictEntry *find(std::string_view key) const;

    XRef *xref;
    mutable std::vector<DictEntry> entries;
    mutable std::atomic<bool> sorted;
    mutable std::recursive_mutex mutex;
};

#endif
