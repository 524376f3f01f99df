/*
 * Bounds the work of reading field trees and resolves entries that fields inherit through Parent.
 * A FormFieldTrees holds a budget of nodes and the flags that keep a fault from being reported
 * twice; a Scope makes it current for the thread and caches the parents fetched meanwhile.
 * lookupInheritedEntry() uses that cache while a Scope is live and fetches afresh otherwise.
 */
#include "forms/FormFieldTree.h"

#include <algorithm>

#include "base/Error.h"
#include "document/PDFDoc.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

namespace {

// Real forms make each field and widget object once per root tree that holds it, and a tree is rebuilt only
// for those of its fields that Fields lists as well: a few times the objects of the file. Trees that share
// their Kids arrays between thousands of roots would otherwise make the same widgets millions of times.
constexpr long nodesPerObject = 8;
// With 100 entries the product is 800 and this floor applies; with 200 it is 1600 and the product
// does.
constexpr long minNodes = 1024;

thread_local std::shared_ptr<FormFieldTrees> currentTrees;
thread_local FormFieldTrees::Scope *currentScope = nullptr;

void reportDeepParentsOnce(FormFieldTrees *trees)
{
    if (trees) {
        trees->reportDeepParents();
    } else {
        error(errSyntaxError, -1, "Form field Parent chain too deep; stopping");
    }
}

} // namespace

FormFieldTrees::FormFieldTrees(PDFDoc *doc)
    : nodesLeft(std::max(minNodes, nodesPerObject * static_cast<long>(doc->getXRef()->getEntryCount())))
{
}

void FormFieldTrees::reportRepeatedKid(Ref kid)
{
    if (!repeatedKidReported.exchange(true)) {
        error(errSyntaxError, -1, "Form field tree lists object {0:d} {1:d} R more than once; skipping the repeats",
              kid.num, kid.gen);
    }
}

void FormFieldTrees::reportDeepParents()
{
    if (!deepParentsReported.exchange(true)) {
        error(errSyntaxError, -1, "Form field Parent chain too deep; stopping");
    }
}

bool FormFieldTrees::takeNode()
{
    // fetch_sub returns the count before the subtraction: a budget of 1 grants one node, and the
    // next call sees 0 and fails. Storing 0 then keeps repeated refusals from driving the counter
    // ever lower.
    if (nodesLeft.fetch_sub(1, std::memory_order_relaxed) > 0) {
        return true;
    }
    nodesLeft.store(0, std::memory_order_relaxed);
    if (!exhaustedReported.exchange(true)) {
        error(errSyntaxError, -1, "Form field trees too large; stopping");
    }
    return false;
}

const std::shared_ptr<FormFieldTrees> &FormFieldTrees::current()
{
    return currentTrees;
}

FormFieldTrees::Scope::Scope(std::shared_ptr<FormFieldTrees> trees)
    : previous(std::move(currentTrees)), previousScope(currentScope)
{
    currentTrees = std::move(trees);
    currentScope = this;
}

FormFieldTrees::Scope::~Scope()
{
    // Scopes nest, so they must end in reverse order, on the thread that made them.
    currentTrees = std::move(previous);
    currentScope = previousScope;
}

Object FormFieldTrees::Scope::fetchParent(Ref ref, XRef *xref)
{
    auto it = parents.find(ref);
    if (it == parents.end()) {
        it = parents.emplace(ref, xref->fetch(ref)).first;
    }
    return it->second.copy();
}

Object lookupInheritedEntry(Dict *field, const char *key, std::set<int> *visitedParents, FormFieldTrees *trees)
{
    Dict *dict = field;
    Object parent; // keeps the dictionary being read alive
    for (int parents = 0;; ++parents) {
        Object value = dict->lookup(key);
        if (!value.isNullObject()) {
            return value;
        }
        const Object &parentEntry = dict->lookupNF("Parent");
        if (!parentEntry.isRefObject() && !parentEntry.isDictObject()) {
            return Object(objNull);
        }
        // The key is looked up before this test, so the field and up to 501 ancestors are read; a
        // further Parent is not followed.
        if (parents == maxFieldParents) {
            reportDeepParentsOnce(trees);
            return Object(objNull);
        }
        if (parentEntry.isRefObject()) {
            // A reference met before means a loop. The caller's set is not cleared here, so a
            // second lookup with the same set would stop at the first parent reference.
            if (!visitedParents->insert(parentEntry.getRefNumber()).second) {
                return Object(objNull);
            }
            Object next = currentScope ? currentScope->fetchParent(parentEntry.getRefValue(), dict->getXRef())
                                       : parentEntry.fetch(dict->getXRef());
            if (!next.isDictObject()) {
                return Object(objNull);
            }
            parent = std::move(next);
        } else {
            // parentEntry lies inside the dictionary that parent may own, so the next object is
            // complete before parent is overwritten.
            Object next = parentEntry.copy();
            parent = std::move(next);
        }
        dict = parent.getDictPtr();
    }
}
