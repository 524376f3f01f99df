#include "objects/Dict.h"

#include <algorithm>

#include "base/Error.h"
#include "objects/XRef.h"

Dict::Dict(XRef *xrefA) : xref(xrefA), sorted(false) {}

Dict::Dict(XRef *xrefA, std::vector<Entry> &&entriesA) : xref(xrefA), entries(std::move(entriesA)), sorted(false) {}

Dict::Dict(const Dict *other, PrivateTag) : xref(other->xref), sorted(false)
{
    std::scoped_lock locker(other->mutex);
    entries.reserve(other->entries.size());
    for (const DictEntry &entry : other->entries) {
        entries.emplace_back(entry.first, entry.second.copy());
    }
    sorted.store(other->sorted.load(std::memory_order_acquire), std::memory_order_relaxed);
}

Dict::~Dict() = default;

// The sort rearranges entries in place, so it must be finished before anyone reads them, whether by key or
// by index: every read passes through here first. The flag is tested before and under the lock so that one
// thread sorts and the others wait for it.
void Dict::sortIfNeeded() const
{
    if (entries.size() < sortLengthLowerLimit || sorted.load(std::memory_order_acquire)) {
        return;
    }
    std::scoped_lock locker(mutex);
    if (!sorted.load(std::memory_order_relaxed)) {
        // Stable, so that of several equal keys the last added stays last and is still the one found.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const DictEntry &a, const DictEntry &b) { return a.first < b.first; });
        sorted.store(true, std::memory_order_release);
    }
}

int Dict::findIndex(std::string_view key) const
{
    sortIfNeeded();
    if (sorted.load(std::memory_order_acquire)) {
        // The last of a run of equal keys is the one just before the first greater key.
        auto it = std::upper_bound(entries.begin(), entries.end(), key,
                                   [](std::string_view k, const DictEntry &e) { return k < e.first; });
        if (it != entries.begin() && std::prev(it)->first == key) {
            return static_cast<int>(std::prev(it) - entries.begin());
        }
        return -1;
    }
    for (int i = static_cast<int>(entries.size()) - 1; i >= 0; --i) {
        if (entries[i].first == key) {
            return i;
        }
    }
    return -1;
}

const Dict::DictEntry *Dict::find(std::string_view key) const
{
    int i = findIndex(key);
    return i < 0 ? nullptr : &entries[i];
}

void Dict::add(std::string_view key, Object &&val)
{
    std::scoped_lock locker(mutex);
    entries.emplace_back(std::string(key), std::move(val));
    sorted.store(false, std::memory_order_release);
}

void Dict::set(std::string_view key, Object &&val)
{
    if (val.isNullObject()) {
        remove(key);
        return;
    }
    std::scoped_lock locker(mutex);
    int i = findIndex(key);
    if (i >= 0) {
        entries[i].second = std::move(val);
    } else {
        add(key, std::move(val));
    }
}

void Dict::remove(std::string_view key)
{
    std::scoped_lock locker(mutex);
    int i = findIndex(key);
    if (i < 0) {
        return;
    }
    // Erased in place, sorted or not: moving the last entry into the gap would reorder duplicated keys, and an
    // unsorted lookup takes the last of them, so removing an unrelated key could change what another returns.
    entries.erase(entries.begin() + i);
}

bool Dict::is(std::string_view dictType) const
{
    const DictEntry *e = find("Type");
    return e && e->second.isNameEqual(dictType);
}

Object Dict::lookup(std::string_view key, int recursion) const
{
    const DictEntry *e = find(key);
    return e ? e->second.fetch(xref, recursion) : Object(objNull);
}

Object Dict::lookup(std::string_view key, Ref *returnRef, int recursion) const
{
    const DictEntry *e = find(key);
    if (!e) {
        *returnRef = Ref::INVALID();
        return Object(objNull);
    }
    *returnRef = e->second.isRefObject() ? e->second.getRefValue() : Ref::INVALID();
    return e->second.fetch(xref, recursion);
}

const Object &Dict::lookupNF(std::string_view key) const
{
    const DictEntry *e = find(key);
    return e ? e->second : Object::sharedNull();
}

Object Dict::lookupEnsureEncryptedIfNeeded(std::string_view key) const
{
    const DictEntry *e = find(key);
    if (!e) {
        return Object(objNull);
    }
    if (e->second.isRefObject() && xref && xref->isEncryptedFile() && !xref->isRefEncrypted(e->second.getRefValue())) {
        std::string keyString(key);
        error(errSyntaxError, -1, "{0:t} is not encrypted and the document is. This may be a hacking attempt",
              &keyString);
        return Object(objNull);
    }
    return e->second.fetch(xref);
}

bool Dict::lookupInt(std::string_view key, std::optional<std::string_view> alternateKey, int *value) const
{
    Object obj = lookup(key);
    if (obj.isNullObject() && alternateKey) {
        obj = lookup(*alternateKey);
    }
    if (!obj.isInt()) {
        return false;
    }
    *value = obj.getInt();
    return true;
}

bool Dict::hasKey(std::string_view key) const
{
    return findIndex(key) >= 0;
}

std::string Dict::findAvailableKey(std::string_view key) const
{
    if (!hasKey(key)) {
        return std::string(key);
    }
    for (unsigned long long i = 0;; ++i) {
        std::string candidate = std::string(key) + std::to_string(i);
        if (!hasKey(candidate)) {
            return candidate;
        }
    }
}

const char *Dict::getKey(int i) const
{
    sortIfNeeded();
    return entries[i].first.c_str();
}

Object Dict::getVal(int i) const
{
    sortIfNeeded();
    return entries[i].second.fetch(xref);
}

Object Dict::getVal(int i, Ref *returnRef) const
{
    sortIfNeeded();
    const Object &val = entries[i].second;
    *returnRef = val.isRefObject() ? val.getRefValue() : Ref::INVALID();
    return val.fetch(xref);
}

const Object &Dict::getValNF(int i) const
{
    sortIfNeeded();
    return entries[i].second;
}

std::unique_ptr<Dict> Dict::copy(XRef *xrefA) const
{
    std::scoped_lock locker(mutex);
    auto d = std::make_unique<Dict>(this, PrivateTag());
    d->xref = xrefA;
    for (DictEntry &entry : d->entries) {
        if (entry.second.getType() == objDict) {
            entry.second = Object(entry.second.getDictPtr()->copy(xrefA));
        }
    }
    return d;
}

std::unique_ptr<Dict> Dict::deepCopy() const
{
    std::scoped_lock locker(mutex);
    auto d = std::make_unique<Dict>(xref);
    d->entries.reserve(entries.size());
    for (const DictEntry &entry : entries) {
        d->entries.emplace_back(entry.first, entry.second.deepCopy());
    }
    return d;
}
