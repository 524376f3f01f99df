/*
 * Flattens a PDF name tree into one sorted vector and answers lookups by binary search. init
 * stores the cross-reference table, gathers the pairs of the nodes through parse and addEntries,
 * then sorts; lookup relies on that order, so entries must not be searched after a bare parse.
 * Values are kept unresolved and fetched through xref when looked up.
 */
#include "document/NameTree.h"

#include <algorithm>

#include "base/Error.h"
#include "document/KidsTreeWalk.h"
#include "objects/Array.h"
#include "objects/Dict.h"

NameTree::NameTree() = default;
NameTree::~NameTree() = default;

void NameTree::init(XRef *xrefA, const Object &tree)
{
    xref = xrefA;
    RefRecursionChecker seen;
    parse(tree, seen);
    // Stable, so that entries under one name keep the order of the tree.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.name.toStr() < b.name.toStr(); });
}

void NameTree::addEntries(const Object &names)
{
    const Array *array = names.getArray();
    const int length = array->getLength();
    // Names and values alternate: [(a) 1 (b) 2] gives a with 1 and b with 2.
    for (int i = 0; i < length; i += 2) {
        Entry entry;
        const Object &stored = array->getNF(i);
        if (stored.isString()) {
            entry.name = *stored.getString();
        } else if (Object resolved = array->get(i); resolved.isString()) {
            entry.name = *resolved.getString();
        } else {
            // The entry stays, nameless, so that its value is still listed.
            error(errSyntaxError, -1, "Invalid page tree");
        }
        // Past the end of an odd-length array this is the null object.
        entry.value = array->getNF(i + 1).copy();
        entries.push_back(std::move(entry));
    }
}

void NameTree::parse(const Object &tree, RefRecursionChecker &seen)
{
    const auto reportLoop = [](int num) { error(errSyntaxError, -1, "loop in NameTree (numObj: {0:d})", num); };
    if (!tree.isDictObject()) {
        return;
    }
    walkKidsTree(
        *tree.getDictPtr(), &seen,
        [&](const Dict &node) -> Object {
            const Dict *dict = &node;
            Object names = dict->lookup("Names");
            if (names.isArray()) {
                addEntries(names);
            }
            Ref kidsRef;
            Object kids = dict->lookup("Kids", &kidsRef);
            // The node's own names are already added here, so a node whose Kids reference was seen
            // before still contributes them, while the kids are not read again.
            if (!seen.insert(kidsRef)) {
                reportLoop(kidsRef.num);
                return Object(objNull);
            }
            return kids;
        },
        reportLoop);
}

Object NameTree::lookup(const GooString *name) const
{
    // The comparison must match the one init sorts by. lower_bound lands on the first of several
    // equal names, so among duplicates the one that comes first in the tree wins.
    const auto it = std::lower_bound(entries.begin(), entries.end(), name->toStr(),
                                     [](const Entry &e, const std::string &n) { return e.name.toStr() < n; });
    if (it != entries.end() && it->name.toStr() == name->toStr()) {
        return it->value.fetch(xref);
    }
    error(errSyntaxError, -1, "failed to look up ({0:s})", name->c_str());
    return Object(objNull);
}

const GooString *NameTree::getName(int i) const
{
    return i >= 0 && i < entryCount() ? &entries[static_cast<size_t>(i)].name : nullptr;
}

// The pointer reaches into entries and holds only until that vector changes. Unlike the result of
// lookup, the value is not resolved.
const Object *NameTree::getValue(int i) const
{
    return i >= 0 && i < entryCount() ? &entries[static_cast<size_t>(i)].value : nullptr;
}
