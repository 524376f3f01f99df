#ifndef CORVANE_DOCUMENT_OUTLINE_H
#define CORVANE_DOCUMENT_OUTLINE_H

#include <memory>
#include <set>
#include <vector>

#include "base/CharTypes.h"
#include "base/GooString.h"
#include "objects/Object.h"

class Dict;
class LinkAction;
class OutlineItem;
class PDFDoc;
class XRef;

using OutlineItemList = std::vector<std::unique_ptr<OutlineItem>>;

// The document's bookmarks. The top-level items are read with the outline, every item's children only when the
// item is opened, so that a viewer showing the first level never touches the rest of a large tree. Edits change
// the in-memory tree and the item dictionaries together and register every dictionary they touch with the
// table, so that the next save writes them.
class Outline
{
public:
    // `outlineObj` is the catalog's resolved Outlines object, borrowed: the catalog keeps it for its life.
    Outline(Object *outlineObj, XRef *xref, PDFDoc *doc);
    ~Outline();
    Outline(const Outline &) = delete;
    Outline &operator=(const Outline &) = delete;

    // The top-level items; null when the document has no outline dictionary.
    const OutlineItemList *getItems() const { return items.get(); }

    struct OutlineTreeNode
    {
        GooString title; // the PDF text string to store
        int destPageNum = 0; // from 1
        std::vector<OutlineTreeNode> children;
    };

    // Replaces the whole tree; the outline dictionary is created when the document has none.
    void setOutline(const std::vector<OutlineTreeNode> &nodeList);
    // A new top-level item pointing at page destPageNum (from 1); positions past the end append. The outline
    // dictionary is created when the document has none.
    void insertChild(const GooString &title, int destPageNum, unsigned int pos);
    // Drops the top-level item at pos with everything below it; nothing happens past the end.
    void removeChild(unsigned int pos);

    // Writes the items of nodeList under parentRef; returns the number written at all levels and, through the
    // out-parameters, the references of the first and last top-level item written.
    int addOutlineTreeNodeList(const std::vector<OutlineTreeNode> &nodeList, const Ref &parentRef,
                               Ref &firstRef, Ref &lastRef);

private:
    friend class OutlineItem;

    static void insertChildHelper(const GooString &title, int destPageNum, unsigned int pos, Ref parentRef,
                                  PDFDoc *doc, XRef *xref, OutlineItemList &items);
    // `keep` holds the numbers of the parent and the ancestors above it.
    static void removeChildHelper(unsigned int pos, Ref parentRef, std::set<int> keep, XRef *xref,
                                  OutlineItemList &items);
    // Removes the item objects of the chain that starts at `ref` and of every chain below it. Object numbers
    // in `keep` (the ancestors of the chain) are never removed, whatever the chain points at.
    static void freeItemChain(const Ref &ref, std::set<int> keep, XRef *xref);

    // The indirect reference of the outline dictionary, made indirect (and created when `create`) as needed;
    // the table's entry then holds the very dictionary the catalog keeps, so edits through either are one.
    bool rootRef(bool create, Ref *ref);

    PDFDoc *doc;
    XRef *xref;
    Object *outlineObj;
    std::unique_ptr<OutlineItemList> items;
};

// One bookmark: its title, its action and, once opened, its children.
class OutlineItem
{
public:
    OutlineItem(const Dict *dict, Ref refA, OutlineItem *parentA, XRef *xrefA, PDFDoc *docA);
    ~OutlineItem();
    OutlineItem(const OutlineItem &) = delete;
    OutlineItem &operator=(const OutlineItem &) = delete;

    // The items of the Next chain that starts at firstItemRef (as stored), under parent (null at top level).
    // The chain ends at a number seen before on it or on the way down from the root, so loops end.
    static OutlineItemList readItemList(OutlineItem *parent, const Object *firstItemRef, XRef *xrefA,
                                        PDFDoc *docA);

    const std::vector<Unicode> &getTitle() const { return title; }
    const LinkAction *getAction() const { return action.get(); }
    bool isOpen() const { return startsOpen; }
    Ref getRef() const { return ref; }

    // Reads the children, once.
    void open();
    bool hasKids();
    // The children, or null when there are none.
    const OutlineItemList *getKids();

    void setTitle(const GooString &titleA);
    // Points the item at page pageNum (from 1) with Fit; false for a page below 1 or an item without a Dest
    // array (an item with an action keeps it).
    bool setPageDest(int pageNum);
    void setStartsOpen(bool value);
    void insertChild(const GooString &titleA, int destPageNum, unsigned int pos);
    void removeChild(unsigned int pos);

private:
    // The item's dictionary as the table has it now; reports and gives a non-dictionary when it is gone.
    Object fetchOwnDict(const char *operation) const;

    Ref ref;
    OutlineItem *parent;
    PDFDoc *doc;
    XRef *xref;
    std::vector<Unicode> title;
    std::unique_ptr<LinkAction> action;
    bool startsOpen = false;
    std::unique_ptr<OutlineItemList> kids;
};

#endif
