// The structure tree root: its maps, its top-level elements and the ParentTree number tree.
#include "document/StructTreeRoot.h"

#include "base/Error.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/StructElement.h"
#include "objects/Array.h"
#include "objects/Dict.h"

namespace {

// Real ParentTrees are a few levels deep; a chain of nodes this long is hostile and would only exhaust the stack.
constexpr int maxNumberTreeDepth = 500;

} // namespace

StructTreeRoot::StructTreeRoot(PDFDoc *docA, Dict *rootDict) : doc(docA)
{
    parse(rootDict);
}

// Defined here, where StructElement is a complete type; the header only forward-declares it, and
// destroying the owning pointers in `elements` needs the full definition.
StructTreeRoot::~StructTreeRoot() = default;

const StructElement *StructTreeRoot::getChild(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < elements.size() ? elements[i].get() : nullptr;
}

StructElement *StructTreeRoot::getChild(int i)
{
    return i >= 0 && static_cast<size_t>(i) < elements.size() ? elements[i].get() : nullptr;
}

const std::vector<StructTreeRoot::Parent> *StructTreeRoot::findParentTreeEntry(int key) const
{
    const auto it = parentTree.find(key);
    return it == parentTree.end() ? nullptr : &it->second;
}

// Null covers three cases: the key is missing, `index` lies past its slots, or the slot exists but
// holds no element.
const StructElement *StructTreeRoot::findParentElement(int key, unsigned index) const
{
    const std::vector<Parent> *slots = findParentTreeEntry(key);
    return slots && index < slots->size() ? (*slots)[index].element : nullptr;
}

// The order matters. Elements get this root while they are being built, so the role and class maps
// are loaded first, and the ParentTree is read before K because parentTreeAdd can only fill slots
// that refToParentMap already lists.
void StructTreeRoot::parse(Dict *rootDict)
{
    roleMap = rootDict->lookup("RoleMap");
    classMap = rootDict->lookup("ClassMap");

    Ref parentTreeRef;
    if (Object parentTreeObj = rootDict->lookup("ParentTree", &parentTreeRef); parentTreeObj.isDictObject()) {
        // The top node counts as read and as an ancestor, so that a kid naming it stops there as well.
        RefRecursionChecker ancestors;
        std::set<int> readNodes;
        ancestors.insert(parentTreeRef);
        if (parentTreeRef != Ref::INVALID()) {
            readNodes.insert(parentTreeRef.num);
        }
        parseNumberTreeNode(parentTreeObj.getDictPtr(), ancestors, readNodes, 0);
    }

    // Only the warnings below depend on this flag; the same elements are kept whether or not the
    // document is marked.
    const bool marked =
        (doc->getCatalog()->getMarkInfo() & static_cast<unsigned int>(Catalog::MarkInfoFlags::Marked)) != 0;

    // The unresolved entry is kept beside the fetched one because addTopLevelElement needs the
    // reference itself to match the element with its parent-tree slots.
    const Object &kidsStored = rootDict->lookupNF("K");
    Object kids = kidsStored.fetch(doc->getXRef());
    if (kids.isArray()) {
        Array *array = kids.getArray();
        if (marked && array->getLength() > 1) {
            error(errSyntaxWarning, -1, "K in StructTreeRoot has more than one children in a tagged PDF");
        }
        // One checker serves all items of K, so objects met under one top-level element are still
        // known while the next is built.
        RefRecursionChecker seen;
        for (int i = 0; i < array->getLength(); ++i) {
            const Object &stored = array->getNF(i);
            if (stored.isRefObject()) {
                seen.insert(stored.getRefValue());
            }
            Object item = array->get(i);
            if (item.isDictObject()) {
                addTopLevelElement(item.getDictPtr(), stored, seen, marked);
            } else {
                error(errSyntaxWarning, -1, "K has a child of wrong type ({0:s})", item.getTypeName());
            }
        }
    } else if (kids.isDictObject()) {
        RefRecursionChecker seen;
        addTopLevelElement(kids.getDictPtr(), kidsStored, seen, false);
    } else if (!kids.isNullObject() && !kids.isNone()) {
        error(errSyntaxWarning, -1, "K in StructTreeRoot is wrong type ({0:s})", kids.getTypeName());
    }

    // Both maps hold raw pointers that only parsing needs. Once they are empty, parentTreeAdd
    // matches no slot and parentTreeForget returns at once.
    refToParentMap.clear();
    givenSlots.clear();
}

void StructTreeRoot::addTopLevelElement(Dict *elementDict, const Object &stored, RefRecursionChecker &seen, bool marked)
{
    auto element = std::make_unique<StructElement>(elementDict, this, nullptr, seen);
    if (!element->isOk()) {
        error(errSyntaxWarning, -1, "StructTreeRoot element could not be parsed");
        // Must run before `element` goes out of scope: its descendants may already have been
        // entered in slots, which would otherwise keep pointers to freed elements.
        parentTreeForget(element.get());
        return;
    }
    if (marked) {
        const StructElement::Type type = element->getType();
        // A type outside these four is only reported; the element still joins the tree.
        if (type != StructElement::Document && type != StructElement::Part && type != StructElement::Art &&
            type != StructElement::Div) {
            error(errSyntaxWarning, -1, "StructTreeRoot element of tagged PDF is wrong type ({0:s})",
                  element->getTypeName());
        }
    }
    // An element written directly into K has no reference, so no parent-tree slot can name it.
    if (stored.isRefObject()) {
        parentTreeAdd(stored.getRefValue(), element.get());
    }
    // Moving the owning pointer leaves the element at its address, so the slots filled above stay
    // valid.
    elements.push_back(std::move(element));
}

void StructTreeRoot::parseNumberTreeNode(Dict *node, RefRecursionChecker &ancestors, std::set<int> &readNodes,
                                         int depth)
{
    Object kids = node->lookup("Kids");
    if (kids.isArray()) {
        // The top node has depth 0, so a node at depth 499 still hands its kids on, while one at
        // depth 500 is read only if it has no Kids array.
        if (depth >= maxNumberTreeDepth) {
            error(errSyntaxError, -1, "ParentTree nested too deeply, skipping the kids of a node {0:d} levels down",
                  depth);
            return;
        }
        Array *array = kids.getArray();
        for (int i = 0; i < array->getLength(); ++i) {
            Ref ref;
            Object kid = array->get(i, &ref);
            if (!ancestors.insert(ref)) {
                return;
            }
            // A kid listed again (by this node or another) would only add its keys a second time as duplicates,
            // and reading it along every path costs time exponential in the depth.
            if (ref != Ref::INVALID() && !readNodes.insert(ref.num).second) {
                ancestors.remove(ref);
                continue;
            }
            if (kid.isDictObject()) {
                parseNumberTreeNode(kid.getDictPtr(), ancestors, readNodes, depth + 1);
            } else {
                error(errSyntaxError, -1, "Kids item at position {0:d} is wrong type ({1:s})", i, kid.getTypeName());
            }
            // Leaves only the chain above this node in `ancestors`, so that the next kid is
            // checked against its own ancestors and not against its siblings.
            ancestors.remove(ref);
        }
        // A node with a Kids array counts as an intermediate one, and a Nums entry beside it is
        // not read.
        return;
    }
    if (!kids.isNullObject() && !kids.isNone()) {
        error(errSyntaxError, -1, "Kids object is wrong type ({0:s})", kids.getTypeName());
    }
    parseNums(node);
}

void StructTreeRoot::parseNums(Dict *node)
{
    Object nums = node->lookup("Nums");
    if (!nums.isArray()) {
        error(errSyntaxError, -1, "Nums object is wrong type ({0:s})", nums.getTypeName());
        return;
    }
    Array *array = nums.getArray();
    const int length = array->getLength();
    // Keys and values alternate, so an odd length leaves the pairing in doubt and the whole array
    // is dropped; a bad key further down costs only its own pair.
    if (length % 2 != 0) {
        error(errSyntaxError, -1, "Nums array length is not a even ({0:d})", length);
        return;
    }
    for (int i = 0; i < length; i += 2) {
        Object key = array->get(i);
        if (!key.isInt()) {
            error(errSyntaxError, -1, "Nums item at position {0:d} is wrong type ({1:s})", i, key.getTypeName());
            continue;
        }
        // The lookup creates the key even if its value then proves unusable, so
        // findParentTreeEntry may return an empty list. Such a key does not count as taken, and a
        // later pair may still fill it. The map never relocates its entries, which keeps slot
        // pointers valid as keys are added.
        std::vector<Parent> &slots = parentTree[key.getInt()];
        if (!slots.empty()) {
            error(errSyntaxError, -1, "Nums item at position {0:d} is a duplicate entry for key {1:d}", i,
                  key.getInt());
            continue;
        }
        // Resolved first because the array may itself be an indirect object. Only when the result
        // is no array is the stored reference taken as the single element of the key.
        Object value = array->get(i + 1);
        if (value.isArray()) {
            Array *refs = value.getArray();
            // Sized once: the reference map keeps pointers into it.
            slots.resize(static_cast<size_t>(refs->getLength()));
            for (int j = 0; j < refs->getLength(); ++j) {
                // A null or invalid item keeps its empty slot, since the position is the index
                // that callers ask for. With key 7 and value [12 0 R null 15 0 R],
                // findParentElement(7, 2) gives the element of 15 0 R, and index 1 gives null.
                const Object &item = refs->getNF(j);
                if (item.isRefObject()) {
                    slots[j].ref = item.getRefValue();
                    refToParentMap.emplace(slots[j].ref, &slots[j]);
                } else if (!item.isNullObject()) {
                    error(errSyntaxError, -1, "Nums array item at position {0:d}/{1:d} is invalid type ({2:s})", i, j,
                          item.getTypeName());
                }
            }
        } else if (const Object &stored = array->getNF(i + 1); stored.isRefObject()) {
            slots.resize(1);
            slots[0].ref = stored.getRefValue();
            refToParentMap.emplace(slots[0].ref, &slots[0]);
        } else {
            error(errSyntaxError, -1, "Nums item at position {0:d} is wrong type ({1:s})", i + 1, stored.getTypeName());
        }
    }
}

void StructTreeRoot::parentTreeAdd(const Ref &ref, StructElement *element)
{
    // One element may own several slots, for instance one for each piece of its marked content, so
    // every match is filled.
    const auto [first, last] = refToParentMap.equal_range(ref);
    for (auto it = first; it != last; ++it) {
        // A second element with the same reference replaces the first, whose givenSlots list still
        // names the slot; parentTreeForget allows for that.
        it->second->element = element;
        givenSlots[element].push_back(it->second);
    }
}

void StructTreeRoot::parentTreeForget(StructElement *element)
{
    if (givenSlots.empty()) {
        return;
    }
    // Iterative, since a dropped subtree may be as deep as the parser allows.
    std::vector<StructElement *> pending{element};
    while (!pending.empty()) {
        StructElement *current = pending.back();
        pending.pop_back();
        if (const auto it = givenSlots.find(current); it != givenSlots.end()) {
            for (Parent *slot : it->second) {
                // A later element reached through the same reference owns the slot now.
                if (slot->element == current) {
                    slot->element = nullptr;
                }
            }
            givenSlots.erase(it);
        }
        // Children are visited even when the current element had no slots, because slots may have
        // been given to any level of the subtree.
        for (unsigned i = 0; i < current->getNumChildren(); ++i) {
            pending.push_back(current->getChild(static_cast<int>(i)));
        }
    }
}
