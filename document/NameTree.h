#ifndef CORVANE_DOCUMENT_NAMETREE_H
#define CORVANE_DOCUMENT_NAMETREE_H

#include <vector>

#include "base/GooString.h"
#include "objects/Object.h"

class XRef;

// A name tree read whole into a list sorted by name, searched by bisection. Names compare as byte strings.
class NameTree
{
public:
    struct Entry
    {
        GooString name;
        Object value; // as stored in the tree: a reference stays a reference
    };

    NameTree();
    ~NameTree();
    NameTree(const NameTree &) = delete;
    NameTree &operator=(const NameTree &) = delete;

    // Reads the tree below `tree` (anything but a dictionary gives no entries) and sorts the entries.
    void init(XRef *xrefA, const Object &tree);
    // Appends the entries of the tree below `tree` in tree order, without sorting. `seen` covers the whole tree,
    // so a subtree referenced twice is read once.
    void parse(const Object &tree, RefRecursionChecker &seen);

    // The value of the entry with exactly that name, resolved; null (with a message) when there is none.
    Object lookup(const GooString *name) const;

    int entryCount() const { return static_cast<int>(entries.size()); }
    // Null when i is out of range.
    const GooString *getName(int i) const;
    const Object *getValue(int i) const;

private:
    // The Names array of one node.
    void addEntries(const Object &names);

    XRef *xref = nullptr;
    std::vector<Entry> entries;
};

#endif
