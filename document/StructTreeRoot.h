#ifndef CORVANE_DOCUMENT_STRUCTTREEROOT_H
#define CORVANE_DOCUMENT_STRUCTTREEROOT_H

// The root of a tagged document's logical structure: the role and class maps that every element consults, the
// top-level elements (which own the rest of the tree) and the parent tree, which maps the keys of the
// ParentTree number tree to the elements that own marked content or objects. Built completely when made.

#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "objects/Object.h"

class Dict;
class PDFDoc;
class StructElement;

class StructTreeRoot
{
public:
    // One slot of a parent-tree key: the element's reference as the number tree gives it, and the element that
    // reference reached (null while none did, or once the element was dropped with a subtree that failed).
    struct Parent
    {
        Ref ref = Ref::INVALID();
        StructElement *element = nullptr;
    };

    StructTreeRoot(PDFDoc *docA, Dict *rootDict);
    ~StructTreeRoot();
    StructTreeRoot(const StructTreeRoot &) = delete;
    StructTreeRoot &operator=(const StructTreeRoot &) = delete;

    PDFDoc *getDoc() const { return doc; }
    // Null when the entry is not a dictionary.
    Dict *getRoleMap() const { return roleMap.isDictObject() ? roleMap.getDictPtr() : nullptr; }
    Dict *getClassMap() const { return classMap.isDictObject() ? classMap.getDictPtr() : nullptr; }
    unsigned getNumChildren() const { return static_cast<unsigned>(elements.size()); }
    // Null outside 0 to getNumChildren() - 1.
    const StructElement *getChild(int i) const;
    StructElement *getChild(int i);

    // The parent-tree keys with their slots, in key order.
    const std::map<int, std::vector<Parent>> &getParentTree() const { return parentTree; }
    // The slots of one key; null when the tree has no such key.
    const std::vector<Parent> *findParentTreeEntry(int key) const;
    // The element of slot `index` (the marked-content id for an array value) of `key`; null when there is none.
    const StructElement *findParentElement(int key, unsigned index = 0) const;

    // Gives `element` to every parent-tree slot that names `ref`. Only while the tree is parsed.
    void parentTreeAdd(const Ref &ref, StructElement *element);
    // Takes back what parentTreeAdd gave to `element` and to every element below it, before the subtree is
    // freed. Only while the tree is parsed.
    void parentTreeForget(StructElement *element);

private:
    void parse(Dict *rootDict);
    // `readNodes` holds every node already read, so that a node listed along several paths is read once;
    // `ancestors` the chain above `node`, so that a loop back up stops the node.
    void parseNumberTreeNode(Dict *node, RefRecursionChecker &ancestors, std::set<int> &readNodes, int depth);
    void parseNums(Dict *node);
    // Builds one top-level element from K (or an item of K) and keeps it when it is usable.
    void addTopLevelElement(Dict *elementDict, const Object &stored, RefRecursionChecker &seen, bool marked);

    PDFDoc *doc;
    Object roleMap;
    Object classMap;
    std::vector<std::unique_ptr<StructElement>> elements;
    std::map<int, std::vector<Parent>> parentTree;
    // Both exist only while the tree is parsed: the slots of each reference, and the slots given to each
    // element, which a dropped subtree takes back.
    std::multimap<Ref, Parent *> refToParentMap;
    std::unordered_map<const StructElement *, std::vector<Parent *>> givenSlots;
};

#endif
