// The outline: bookmarks read level by level and edited in place, every touched dictionary registered with the
// table for the next save.

#include "document/Outline.h"

#include <algorithm>
#include <climits>

#include "base/Error.h"
#include "base/UTF.h"
#include "document/Catalog.h"
#include "document/Link.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

namespace {

// [page /Fit]: the page's reference when the document has that page, else the page number counted from 0, which
// viewers also accept and which keeps a bookmark to a page that is yet to be added.
Object destArray(PDFDoc *doc, XRef *xref, int pageNum)
{
    auto dest = std::make_unique<Array>(xref);
    Catalog *catalog = doc ? doc->getCatalog() : nullptr;
    const Ref *pageRef = nullptr;
    // Page 7 of a 10-page document becomes the reference of that page. Page 12 of the same
    // document fails this test and becomes the number 11 below. A catalog that has no reference
    // for the page also leads to the number.
    if (catalog && pageNum >= 1 && pageNum <= catalog->getNumPages()) {
        pageRef = catalog->getPageRef(pageNum);
    }
    if (pageRef) {
        dest->add(Object(*pageRef));
    } else {
        // INT_MIN is stored as it is, because subtracting one from it would overflow a signed int,
        // which is undefined behaviour.
        dest->add(Object(pageNum > INT_MIN ? pageNum - 1 : INT_MIN));
    }
    dest->add(Object::fromNameString("Fit"));
    return Object(std::move(dest));
}

// The bytes go in as given, with no conversion, so callers pass text that is already encoded as a
// PDF text string.
Object textString(const GooString &bytes)
{
    return Object(objString, bytes.toStr());
}

// Sets one entry of the dictionary under ref and registers it; quiet when the object is gone, since the
// in-memory tree is then the only place left to mend.
void setEntry(XRef *xref, Ref ref, const char *key, Object &&value)
{
    Object obj = xref->fetch(ref);
    if (!obj.isDictObject()) {
        return;
    }
    // A null value means "drop this entry". Removal uses it to end a chain, where a Next or Prev
    // has to disappear rather than point at something.
    if (value.isNullObject()) {
        obj.getDictPtr()->remove(key);
    } else {
        obj.getDictPtr()->set(key, std::move(value));
    }
    // The fetched dictionary may be a fresh parse that nobody else holds. Without registering it,
    // the change would be lost with obj at the end of this function.
    xref->setModifiedObject(&obj, ref);
}

} // namespace

//------------------------------------------------------------------------
// Outline
//------------------------------------------------------------------------

Outline::Outline(Object *outlineObjA, XRef *xrefA, PDFDoc *docA) : doc(docA), xref(xrefA), outlineObj(outlineObjA)
{
    // Without a dictionary items stays null, which callers of getItems can tell apart from an
    // empty list.
    if (outlineObj && outlineObj->isDictObject()) {
        items = std::make_unique<OutlineItemList>(OutlineItem::readItemList(
            nullptr, &outlineObj->getDictPtr()->lookupNF("First"), xref, doc));
    }
}

Outline::~Outline() = default;

// Finds or creates the dictionary first, then looks at the catalog's Outlines entry, and either
// returns its reference or gives the dictionary one. *ref is written only when the result is true.
bool Outline::rootRef(bool create, Ref *ref)
{
    if (!outlineObj || !doc || !doc->getCatalog()) {
        return false;
    }
    if (!outlineObj->isDictObject()) {
        // Removal passes false here, so deleting from a document without an outline does not
        // create one.
        if (!create) {
            return false;
        }
        Object *created = doc->getCatalog()->getCreateOutline();
        if (!created || !created->isDictObject()) {
            return false;
        }
        outlineObj = created;
    }
    Object catDict = xref->getCatalog();
    if (!catDict.isDictObject()) {
        return false;
    }
    const Object &entry = catDict.getDictPtr()->lookupNF("Outlines");
    if (entry.isRefObject()) {
        *ref = entry.getRefValue();
        // Fetching a dictionary that was never changed parses it anew; edits through such a copy would leave the
        // catalog's own copy, which later edits read, behind.
        Object current = xref->fetch(*ref);
        // This compares the identity of the dictionaries, not their contents. Once the catalog's
        // own dictionary is registered, later fetches return that one and this step is skipped.
        if (!current.isDictObject() || current.getDictPtr() != outlineObj->getDictPtr()) {
            xref->setModifiedObject(outlineObj, *ref);
        }
        return true;
    }
    // Items need a reference to point their Parent at.
    const Ref made = xref->addIndirectObject(*outlineObj);
    if (made == Ref::INVALID()) {
        return false;
    }
    // Reached for an Outlines entry that was direct or absent. The catalog has to be registered
    // along with the new object, or the saved file would have nothing leading to the outline.
    catDict.getDictPtr()->set("Outlines", Object(made));
    xref->setModifiedObject(&catDict, xref->getRootRef());
    *ref = made;
    return true;
}

void Outline::insertChild(const GooString &title, int destPageNum, unsigned int pos)
{
    Ref root;
    if (!rootRef(true, &root)) {
        error(errInternal, -1, "The outline cannot be created in this document");
        return;
    }
    if (!items) {
        // The constructor leaves items null when there was no dictionary, and rootRef may only
        // just have created one.
        items = std::make_unique<OutlineItemList>();
    }
    insertChildHelper(title, destPageNum, pos, root, doc, xref, *items);
}

void Outline::removeChild(unsigned int pos)
{
    Ref root;
    // rootRef comes last because it can register objects; a position past the end therefore leaves
    // the table untouched.
    if (!items || pos >= items->size() || !rootRef(false, &root)) {
        return;
    }
    removeChildHelper(pos, root, {root.num}, xref, *items);
}

// Frees the old item objects, writes the new ones, updates the outline dictionary and then reads
// the top level back from it. The in-memory tree thus comes from the same dictionaries that will
// be saved.
void Outline::setOutline(const std::vector<OutlineTreeNode> &nodeList)
{
    Ref root;
    if (!rootRef(true, &root)) {
        error(errInternal, -1, "The outline cannot be created in this document");
        return;
    }
    Dict *outlineDict = outlineObj->getDictPtr();
    const Object &oldFirst = outlineDict->lookupNF("First");
    if (oldFirst.isRefObject()) {
        // This has to happen while First still names the old chain; once it is overwritten below,
        // nothing here leads to those objects any more.
        freeItemChain(oldFirst.getRefValue(), {root.num}, xref);
    }
    Ref first = Ref::INVALID();
    Ref last = Ref::INVALID();
    const int count = addOutlineTreeNodeList(nodeList, root, first, last);
    // An empty nodeList, or a table that refused the very first item, ends here. Both links go,
    // since either one would still name an object freed above.
    if (first == Ref::INVALID()) {
        outlineDict->remove("First");
        outlineDict->remove("Last");
    } else {
        outlineDict->set("First", Object(first));
        outlineDict->set("Last", Object(last));
    }
    outlineDict->set("Count", Object(count));
    xref->setModifiedObject(outlineObj, root);
    // The old OutlineItem objects are destroyed here, so pointers taken from getItems before the
    // call must not be used afterwards.
    items = std::make_unique<OutlineItemList>(
        OutlineItem::readItemList(nullptr, &outlineDict->lookupNF("First"), xref, doc));
}

// Recurses once per level of the node tree. Each level links its own siblings through Prev and
// Next, and hands its first and last reference back to the caller, which stores them in the
// parent's dictionary.
int Outline::addOutlineTreeNodeList(const std::vector<OutlineTreeNode> &nodeList, const Ref &parentRef,
                                    Ref &firstRef, Ref &lastRef)
{
    firstRef = Ref::INVALID();
    lastRef = Ref::INVALID();
    int total = 0;
    Object prevItem;
    for (const OutlineTreeNode &node : nodeList) {
        Object item(std::make_unique<Dict>(xref));
        // Registered while still empty, because the children need this reference for Parent and
        // the siblings for Prev and Next. The entries added to the dictionary afterwards still
        // belong to the registered object.
        const Ref itemRef = xref->addIndirectObject(item);
        if (itemRef == Ref::INVALID()) {
            break; // the table cannot grow: "Too large XRef size" is reported
        }
        if (firstRef == Ref::INVALID()) {
            firstRef = itemRef;
        }
        Dict *dict = item.getDictPtr();
        dict->add("Title", textString(node.title));
        dict->add("Dest", destArray(doc, xref, node.destPageNum));
        if (prevItem.isDictObject()) {
            // The previous item is the object registered in the table, so this entry is saved with it.
            dict->add("Prev", Object(lastRef));
            prevItem.getDictPtr()->set("Next", Object(itemRef));
        }
        Ref kidsFirst;
        Ref kidsLast;
        // The call sets both references to INVALID before anything else, so an item without
        // children gets neither First nor Last.
        const int below = addOutlineTreeNodeList(node.children, itemRef, kidsFirst, kidsLast);
        if (kidsFirst != Ref::INVALID()) {
            dict->add("First", Object(kidsFirst));
            dict->add("Last", Object(kidsLast));
        }
        dict->add("Count", Object(below));
        dict->add("Parent", Object(parentRef));
        // Counts the item and everything under it. Two nodes, the first with three childless
        // children, give (1 + 3) + (1 + 0) = 5, while the first item's own Count is 3.
        total += 1 + below;
        lastRef = itemRef;
        // The copy refers to the same dictionary, so the Next set on it in the following round
        // reaches the registered item.
        prevItem = item.copy();
    }
    return total;
}

// Serves both levels of caller: parentRef is either the outline dictionary or an item, and items
// is the list of its children, which must already be loaded. The dictionaries are linked first and
// the list is changed last.
void Outline::insertChildHelper(const GooString &title, int destPageNum, unsigned int pos, Ref parentRef,
                                PDFDoc *doc, XRef *xref, OutlineItemList &items)
{
    Object parent = xref->fetch(parentRef);
    if (!parent.isDictObject()) {
        error(errSyntaxError, -1, "Outline item ({0:d} {1:d} R) is not a dictionary: no item inserted",
              parentRef.num, parentRef.gen);
        return;
    }
    // With three children, position 9 becomes 3, which means append.
    const size_t p = std::min<size_t>(pos, items.size());

    Object item(std::make_unique<Dict>(xref));
    Dict *itemDict = item.getDictPtr();
    itemDict->add("Title", textString(title));
    itemDict->add("Dest", destArray(doc, xref, destPageNum));
    itemDict->add("Count", Object(1));
    itemDict->add("Parent", Object(parentRef));

    Dict *parentDict = parent.getDictPtr();
    // A missing Count counts as none shown. A closed parent's negative Count grows away from zero: adding one
    // would turn Count -1 into 0, and readers show such an item open.
    const Object count = parentDict->lookup("Count");
    const int oldCount = count.isInt() ? count.getInt() : 0;
    int newCount = oldCount;
    // A count already at INT_MAX or INT_MIN stays there, because one more step would overflow.
    if (oldCount >= 0 && oldCount < INT_MAX) {
        newCount = oldCount + 1;
    } else if (oldCount < 0 && oldCount > INT_MIN) {
        newCount = oldCount - 1;
    }
    parentDict->set("Count", Object(newCount));
    xref->setModifiedObject(&parent, parentRef);

    const Ref itemRef = xref->addIndirectObject(item);
    if (itemRef == Ref::INVALID()) {
        return;
    }
    // The parent and the new item are the objects the table holds, so what is set on them from here on is saved.
    if (p == 0) {
        parentDict->set("First", Object(itemRef));
    }
    // In an empty list p is 0 and equals the size, so the new item becomes First and Last at once,
    // and neither branch below adds a sibling link.
    if (p == items.size()) {
        parentDict->set("Last", Object(itemRef));
    }
    if (p == items.size() && !items.empty()) {
        const Ref prevRef = items.back()->getRef();
        setEntry(xref, prevRef, "Next", Object(itemRef));
        itemDict->set("Prev", Object(prevRef));
    } else if (p < items.size()) {
        // Inserting at 1 into A, B, C makes B the next item and A the previous one. B's Prev and
        // A's Next are turned to the new item, whose own links name A and B. At 0 there is no
        // previous item, so no Prev is written.
        const Ref nextRef = items[p]->getRef();
        setEntry(xref, nextRef, "Prev", Object(itemRef));
        itemDict->set("Next", Object(nextRef));
        if (p > 0) {
            const Ref prevRef = items[p - 1]->getRef();
            setEntry(xref, prevRef, "Next", Object(itemRef));
            itemDict->set("Prev", Object(prevRef));
        }
    }
    // The constructor reads the title, the destination and the open state back from the dictionary
    // just filled, so a new item is interpreted exactly like one read from a file.
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(p),
                 std::make_unique<OutlineItem>(itemDict, itemRef, nullptr, xref, doc));
}

// Unlinks the item from its parent and neighbours first, then frees what is below it, then the
// item's object, and last the in-memory entry. keep is taken by value because it grows here with
// numbers that matter to this call alone.
void Outline::removeChildHelper(unsigned int pos, Ref parentRef, std::set<int> keep, XRef *xref,
                                OutlineItemList &items)
{
    if (pos >= items.size()) {
        return;
    }
    const Ref itemRef = items[pos]->getRef();
    Object parent = xref->fetch(parentRef);
    if (parent.isDictObject()) {
        Dict *parentDict = parent.getDictPtr();
        // A closed parent's negative count is left as it is.
        const Object count = parentDict->lookup("Count");
        if (count.isInt() && count.getInt() > 0) {
            parentDict->set("Count", Object(count.getInt() - 1));
        }
        // The neighbours come from the list as read, not from the item's Prev and Next: a file whose links
        // disagree with the chain is mended rather than made worse.
        const bool isFirst = pos == 0;
        const bool isLast = pos + 1 == items.size();
        // The only child leaves the parent without either link; in the other cases the chain is
        // closed over the gap. Removing B from A, B, C sets A's Next to C and C's Prev to A.
        if (isFirst && isLast) {
            parentDict->remove("First");
            parentDict->remove("Last");
        } else if (isFirst) {
            parentDict->set("First", Object(items[pos + 1]->getRef()));
            setEntry(xref, items[pos + 1]->getRef(), "Prev", Object(objNull));
        } else if (isLast) {
            parentDict->set("Last", Object(items[pos - 1]->getRef()));
            setEntry(xref, items[pos - 1]->getRef(), "Next", Object(objNull));
        } else {
            setEntry(xref, items[pos - 1]->getRef(), "Next", Object(items[pos + 1]->getRef()));
            setEntry(xref, items[pos + 1]->getRef(), "Prev", Object(items[pos - 1]->getRef()));
        }
        xref->setModifiedObject(&parent, parentRef);
    }

    // The descendants are found through the stored First and not through the item's loaded
    // children, so branches that were never opened are freed as well.
    Object item = xref->fetch(itemRef);
    if (item.isDictObject()) {
        const Object &first = item.getDictPtr()->lookupNF("First");
        if (first.isRefObject()) {
            // The siblings stay: a hostile First may point at them.
            for (size_t i = 0; i < items.size(); ++i) {
                if (i != pos) {
                    keep.insert(items[i]->getRef().num);
                }
            }
            // A chain below may lead back to the item itself. Keeping its number out of the walk
            // leaves its removal to the single call below.
            keep.insert(itemRef.num);
            freeItemChain(first.getRefValue(), std::move(keep), xref);
        }
        xref->removeIndirectObject(itemRef);
    }
    // This destroys the OutlineItem and its loaded children, and shifts the positions of the later
    // siblings. It comes last because the steps above still index the list by the old positions.
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(pos));
}

// Follows one Next chain at a time and puts each First it meets on the work list. For A with
// children B and C and a sibling D, the order is A, D, then B, C.
void Outline::freeItemChain(const Ref &ref, std::set<int> keep, XRef *xref)
{
    // A work list rather than recursion: a First chain 100000 items deep must not exhaust the stack, and the
    // visited numbers end First and Next chains that come back.
    std::set<int> &visited = keep;
    std::vector<Ref> work{ref};
    while (!work.empty()) {
        Ref cur = work.back();
        work.pop_back();
        // A number outside the table, one in keep or one already freed ends this chain only; the
        // chains still on the work list go on.
        while (cur.num >= 0 && cur.num < xref->getEntryCount() && visited.insert(cur.num).second) {
            Object obj = xref->fetch(cur);
            if (!obj.isDictObject()) {
                break;
            }
            const Dict *dict = obj.getDictPtr();
            const Object &first = dict->lookupNF("First");
            if (first.isRefObject()) {
                work.push_back(first.getRefValue());
            }
            const Object &next = dict->lookupNF("Next");
            const bool hasNext = next.isRefObject();
            // Taken out by value, since next refers into the dictionary of the object that is
            // removed on the following line.
            const Ref nextRef = hasNext ? next.getRefValue() : Ref::INVALID();
            xref->removeIndirectObject(cur);
            if (!hasNext) {
                break;
            }
            cur = nextRef;
        }
    }
}

//------------------------------------------------------------------------
// OutlineItem
//------------------------------------------------------------------------

OutlineItem::OutlineItem(const Dict *dict, Ref refA, OutlineItem *parentA, XRef *xrefA, PDFDoc *docA)
    : ref(refA), parent(parentA), doc(docA), xref(xrefA)
{
    const Object titleObj = dict->lookup("Title");
    // An item without a string Title keeps an empty title; only a Title that is present but empty
    // gets the filler below.
    if (titleObj.isString()) {
        title = TextStringToUCS4(titleObj.getString()->toStr());
        // An empty title would leave nothing to click on in a viewer.
        if (title.empty()) {
            title.push_back(0x200B);
        }
    }

    // Dest takes precedence: A is looked at only when there is no Dest, even if the Dest then
    // yields no action.
    const Object dest = dict->lookup("Dest");
    if (!dest.isNullObject() && !dest.isNone()) {
        action = LinkAction::parseDest(dest);
    } else {
        const Object a = dict->lookup("A");
        if (!a.isNullObject() && !a.isNone()) {
            action = LinkAction::parseAction(a);
        }
    }

    const Object count = dict->lookup("Count");
    // Zero, a negative number and a missing Count all read as closed.
    startsOpen = count.isInt() && count.getInt() > 0;
}

// The header only declares LinkAction, and a unique_ptr to it can be destroyed only where the full
// type is known, as it is here through Link.h.
OutlineItem::~OutlineItem() = default;

OutlineItemList OutlineItem::readItemList(OutlineItem *parent, const Object *firstItemRef, XRef *xrefA,
                                          PDFDoc *docA)
{
    OutlineItemList list;
    std::set<int> visited;
    // Starting with the ancestors' numbers stops a First that points back up the tree. Without
    // them, each opening of such an item would show its own ancestors again, without end.
    for (const OutlineItem *p = parent; p; p = p->parent) {
        visited.insert(p->ref.num);
    }
    Object next;
    const Object *cur = firstItemRef;
    while (cur && cur->isRefObject()) {
        const Ref r = cur->getRefValue();
        // A chain A, B, A gives the list A, B, because the second A cannot be inserted. Items read
        // before the chain breaks are kept.
        if (r.num < 0 || r.num >= xrefA->getEntryCount() || !visited.insert(r.num).second) {
            break;
        }
        Object obj = xrefA->fetch(r);
        if (!obj.isDictObject()) {
            break;
        }
        list.push_back(std::make_unique<OutlineItem>(obj.getDictPtr(), r, parent, xrefA, docA));
        // A copy is needed because obj, and possibly the dictionary with it, goes at the end of
        // this round, while cur is still read by the loop condition.
        next = obj.getDictPtr()->lookupNF("Next").copy();
        cur = &next;
    }
    return list;
}

void OutlineItem::open()
{
    if (kids) {
        return;
    }
    // Set before the fetch, so an item whose object is gone gets an empty list. It is then not
    // read again, and callers can dereference kids after open().
    kids = std::make_unique<OutlineItemList>();
    Object obj = xref->fetch(ref);
    if (obj.isDictObject()) {
        *kids = readItemList(this, &obj.getDictPtr()->lookupNF("First"), xref, doc);
    }
}

bool OutlineItem::hasKids()
{
    // The answer comes from the children actually read, not from Count, so asking loads one level.
    open();
    return !kids->empty();
}

const OutlineItemList *OutlineItem::getKids()
{
    open();
    return kids->empty() ? nullptr : kids.get();
}

Object OutlineItem::fetchOwnDict(const char *operation) const
{
    Object obj = xref->fetch(ref);
    if (!obj.isDictObject()) {
        error(errSyntaxError, -1, "Outline item ({0:d} {1:d} R) is no longer a dictionary: {2:s} not done", ref.num,
              ref.gen, operation);
    }
    return obj;
}

void OutlineItem::setTitle(const GooString &titleA)
{
    Object obj = fetchOwnDict("setTitle");
    if (!obj.isDictObject()) {
        return;
    }
    // Changed only once the dictionary is known to exist, so a failed call leaves the shown title
    // and the stored one in agreement.
    title = TextStringToUCS4(titleA.toStr());
    obj.getDictPtr()->set("Title", textString(titleA));
    xref->setModifiedObject(&obj, ref);
}

bool OutlineItem::setPageDest(int pageNum)
{
    if (pageNum < 1) {
        return false;
    }
    Object obj = fetchOwnDict("setPageDest");
    if (!obj.isDictObject() || !obj.getDictPtr()->lookup("Dest").isArray()) {
        return false;
    }
    // A new array in place of the old one: an indirect Dest array may be shared with links elsewhere.
    auto dest = std::make_unique<Array>(xref);
    // Stored counting from 0, so page 3 is written as 2.
    dest->add(Object(pageNum - 1));
    dest->add(Object::fromNameString("Fit"));
    Object destObj(std::move(dest));
    // The action is parsed before the move in the next statement, which hands the array over to
    // the dictionary.
    action = LinkAction::parseDest(destObj);
    obj.getDictPtr()->set("Dest", std::move(destObj));
    xref->setModifiedObject(&obj, ref);
    return true;
}

void OutlineItem::setStartsOpen(bool value)
{
    Object obj = fetchOwnDict("setStartsOpen");
    if (!obj.isDictObject()) {
        return;
    }
    // Set even when there is no integer Count to change; in that case the state lives in memory
    // only.
    startsOpen = value;
    const Object count = obj.getDictPtr()->lookup("Count");
    if (!count.isInt()) {
        return;
    }
    const int c = count.getInt();
    // Only the sign carries the open state, and the size stays: closing turns 4 into -4 and
    // opening turns it back. Zero has no sign to flip and stays. INT_MIN has no positive
    // counterpart in an int, hence INT_MAX for it.
    if ((value && c < 0) || (!value && c > 0)) {
        obj.getDictPtr()->set("Count", Object(c == INT_MIN ? INT_MAX : -c));
        xref->setModifiedObject(&obj, ref);
    }
}

void OutlineItem::insertChild(const GooString &titleA, int destPageNum, unsigned int pos)
{
    // The helper places the new item among the children already there, so these have to be loaded
    // first.
    open();
    Outline::insertChildHelper(titleA, destPageNum, pos, ref, doc, xref, *kids);
}

void OutlineItem::removeChild(unsigned int pos)
{
    open();
    std::set<int> keep;
    // Collects this item and the ones above it, following the parent links, so that a damaged
    // chain below the removed child cannot cause them to be freed.
    for (const OutlineItem *p = this; p; p = p->parent) {
        keep.insert(p->ref.num);
    }
    Object catDict = xref->getCatalog();
    // The outline dictionary is no OutlineItem and so does not turn up in the walk above; its
    // number has to be added separately.
    if (catDict.isDictObject() && catDict.getDictPtr()->lookupNF("Outlines").isRefObject()) {
        keep.insert(catDict.getDictPtr()->lookupNF("Outlines").getRefNumber());
    }
    Outline::removeChildHelper(pos, ref, std::move(keep), xref, *kids);
}
