// Structure elements: their types through the role map, their strings and attribute entries, their children,
// and the text of a subtree through the interpreter's marked-content device.
#include "document/StructElement.h"

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/Error.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "document/StructTreeRoot.h"
#include "objects/Array.h"
#include "objects/Dict.h"

namespace {

// Real structure trees are a few dozen levels deep; a chain this long is hostile, and parsing, freeing and
// walking it recurse once per level.
constexpr int maxStructDepth = 500;

// None marks types that have a table row but answer false to isBlock, isInline and isGrouping,
// such as TR, RB or Figure. A type with no row at all answers false too.
enum class Kind
{
    None,
    Grouping,
    Inline,
    Block,
};

// One row serves both directions: from a name found in the file to the enumerator, and from the
// enumerator back to name, kind and attribute groups.
struct TypeRow
{
    StructElement::Type type;
    const char *name;
    Kind kind;
    unsigned groups; // StructAttributeGroups bits
};

using G = StructAttributeGroup;
// Turns the enumerator's value into a one-bit mask, so an enumerator of value 3 gives 8 and a row
// can hold several groups joined with |.
constexpr unsigned bit(G g)
{
    return 1u << static_cast<unsigned>(g);
}
constexpr unsigned layout = bit(G::Layout);
constexpr unsigned layoutInline = layout | bit(G::Inline);
constexpr unsigned layoutBlock = layout | bit(G::Block);

// Row order is free, because lookups go through the indexes in TypeTables. MCID, OBJR and Unknown
// have no row, so no name in a document can resolve to them.
constexpr TypeRow typeRows[] = {
    {StructElement::Document, "Document", Kind::Grouping, layout},
    {StructElement::Part, "Part", Kind::Grouping, layout},
    {StructElement::Art, "Art", Kind::Grouping, layoutInline | bit(G::Columns)},
    {StructElement::Sect, "Sect", Kind::Grouping, layoutInline | bit(G::Columns)},
    {StructElement::Div, "Div", Kind::Grouping, layoutInline | bit(G::Columns)},
    {StructElement::BlockQuote, "BlockQuote", Kind::Grouping, layoutInline},
    {StructElement::Caption, "Caption", Kind::Grouping, layoutInline},
    {StructElement::NonStruct, "NonStruct", Kind::Grouping, layoutInline},
    {StructElement::Index, "Index", Kind::Grouping, layoutInline},
    {StructElement::Private, "Private", Kind::Grouping, layoutInline},
    {StructElement::Span, "Span", Kind::Inline, layoutInline},
    {StructElement::Quote, "Quote", Kind::Inline, layoutInline},
    {StructElement::Note, "Note", Kind::Inline, layoutInline},
    {StructElement::Reference, "Reference", Kind::Inline, layoutInline},
    {StructElement::BibEntry, "BibEntry", Kind::Inline, layoutInline},
    {StructElement::Code, "Code", Kind::Inline, layoutInline},
    {StructElement::Link, "Link", Kind::Inline, layoutInline},
    {StructElement::Annot, "Annot", Kind::Inline, layoutInline},
    {StructElement::Ruby, "Ruby", Kind::Inline, layoutInline | bit(G::Ruby)},
    {StructElement::RB, "RB", Kind::None, layoutInline | bit(G::Ruby)},
    {StructElement::RT, "RT", Kind::None, layoutInline | bit(G::Ruby)},
    {StructElement::RP, "RP", Kind::None, layout},
    {StructElement::Warichu, "Warichu", Kind::Inline, layoutInline | bit(G::Ruby)},
    {StructElement::WT, "WT", Kind::None, layout},
    {StructElement::WP, "WP", Kind::None, layout},
    {StructElement::P, "P", Kind::Block, layoutBlock},
    {StructElement::H, "H", Kind::Block, layoutBlock},
    {StructElement::H1, "H1", Kind::Block, layoutBlock},
    {StructElement::H2, "H2", Kind::Block, layoutBlock},
    {StructElement::H3, "H3", Kind::Block, layoutBlock},
    {StructElement::H4, "H4", Kind::Block, layoutBlock},
    {StructElement::H5, "H5", Kind::Block, layoutBlock},
    {StructElement::H6, "H6", Kind::Block, layoutBlock},
    {StructElement::L, "L", Kind::Block, layout | bit(G::List)},
    {StructElement::LI, "LI", Kind::Block, layoutBlock},
    {StructElement::Lbl, "Lbl", Kind::Block, layoutBlock},
    {StructElement::LBody, "LBody", Kind::Block, layoutBlock},
    {StructElement::Table, "Table", Kind::Block, layoutBlock | bit(G::Table)},
    {StructElement::TR, "TR", Kind::None, layout},
    {StructElement::TH, "TH", Kind::None, layoutBlock | bit(G::Table) | bit(G::TableCell)},
    {StructElement::TD, "TD", Kind::None, layoutBlock | bit(G::Table) | bit(G::TableCell)},
    {StructElement::THead, "THead", Kind::None, layout},
    {StructElement::TFoot, "TFoot", Kind::None, layout},
    {StructElement::TBody, "TBody", Kind::None, layout},
    {StructElement::Figure, "Figure", Kind::None, layoutBlock | bit(G::Inline)},
    {StructElement::Formula, "Formula", Kind::None, layoutBlock | bit(G::Inline)},
    {StructElement::Form, "Form", Kind::None, layoutBlock | bit(G::Inline)},
    {StructElement::TOC, "TOC", Kind::Grouping, layout},
    {StructElement::TOCI, "TOCI", Kind::Grouping, layout},
};
// Guards the row count when the table is edited. A type left without a row would get a null slot
// in byType and be treated as unknown. The check counts rows only, so a duplicated row in place of
// a missing one passes.
static_assert(std::size(typeRows) == 49);

// Two indexes over typeRows. They hold pointers into that constant array and views of its string
// literals, so nothing is copied and nothing can dangle. Form must stay the highest enumerator
// used in a row, since it sets the size of byType.
struct TypeTables
{
    const TypeRow *byType[StructElement::Form + 1] = {};
    std::unordered_map<std::string_view, const TypeRow *> byName;

    TypeTables()
    {
        for (const TypeRow &row : typeRows) {
            byType[row.type] = &row;
            byName.emplace(row.name, &row);
        }
    }
};

// The tables are built on the first call and shared afterwards; the language makes initialisation
// of a local static thread-safe.
const TypeTables &typeTables()
{
    static const TypeTables tables;
    return tables;
}

// Returns null for a type without a row, whether it falls outside Document..Form or hits an empty
// slot. Callers must test the result.
const TypeRow *rowOfType(StructElement::Type type)
{
    return type >= StructElement::Document && type <= StructElement::Form ? typeTables().byType[type] : nullptr;
}

// The match is exact and case-sensitive: "Span" is found, "span" is not.
const TypeRow *rowOfName(std::string_view name)
{
    const auto &byName = typeTables().byName;
    const auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

// Hands out a copy because the looked-up object is released on return. A missing entry and one of
// another type both give null, without a message.
std::unique_ptr<GooString> stringEntry(Dict *dict, const char *key)
{
    Object obj = dict->lookup(key);
    return obj.isString() ? obj.getString()->copy() : nullptr;
}

} // namespace

// known is written unconditionally, so it must not be null. Every row carries at least the layout
// bit, so a result of 0 goes together with known being false.
unsigned structTypeAttributeGroups(StructElement::Type type, bool *known)
{
    const TypeRow *row = rowOfType(type);
    *known = row != nullptr;
    return row ? row->groups : 0;
}

//------------------------------------------------------------------------
// Construction
//------------------------------------------------------------------------

StructElement::StructData::StructData() = default;
StructElement::StructData::StructData(StructData &&) noexcept = default;
StructElement::StructData::~StructData() = default;

// The payload must already hold a StructData when the body runs, because parse and parseChildren
// write into it. type starts as Unknown and changes only if resolveType succeeds. parseChildren
// runs even after parse has given up, so a failed element may already have children.
StructElement::StructElement(Dict *elementDict, StructTreeRoot *treeRootA, StructElement *parentA,
                             RefRecursionChecker &seen)
    : type(Unknown), treeRoot(treeRootA), parent(parentA), depth(parentA ? parentA->depth + 1 : 0),
      payload(std::in_place_type<StructData>)
{
    parse(elementDict);
    parseChildren(elementDict, seen);
}

// A marked-content leaf: the payload is the bare id, so there are no children, attributes or
// strings, and the accessors fall back to their defaults.
StructElement::StructElement(int mcid, StructTreeRoot *treeRootA, StructElement *parentA)
    : type(MCID), treeRoot(treeRootA), parent(parentA), depth(parentA ? parentA->depth + 1 : 0), payload(mcid)
{
}

// An object-reference leaf: it keeps the reference itself and does not load the object.
StructElement::StructElement(const Ref &ref, StructTreeRoot *treeRootA, StructElement *parentA)
    : type(OBJR), treeRoot(treeRootA), parent(parentA), depth(parentA ? parentA->depth + 1 : 0), payload(ref)
{
}

// Children are held by unique_ptr, so this frees the whole subtree. parent and treeRoot are plain
// pointers and are left alone.
StructElement::~StructElement() = default;

//------------------------------------------------------------------------
// Accessors
//------------------------------------------------------------------------

const char *StructElement::getTypeName() const
{
    // The two leaf types have no table row, so they must be named before the lookup, which would
    // otherwise report them as "Unknown".
    if (type == MCID) {
        return "MarkedContent";
    }
    if (type == OBJR) {
        return "ObjectReference";
    }
    const TypeRow *row = rowOfType(type);
    return row ? row->name : "Unknown";
}

bool StructElement::isBlock() const
{
    const TypeRow *row = rowOfType(type);
    return row && row->kind == Kind::Block;
}

bool StructElement::isInline() const
{
    const TypeRow *row = rowOfType(type);
    return row && row->kind == Kind::Inline;
}

bool StructElement::isGrouping() const
{
    const TypeRow *row = rowOfType(type);
    return row && row->kind == Kind::Grouping;
}

// Returns -1 for anything but a marked-content leaf.
int StructElement::getMCID() const
{
    const int *mcid = std::get_if<int>(&payload);
    return type == MCID && mcid ? *mcid : -1;
}

Ref StructElement::getObjectRef() const
{
    const Ref *ref = std::get_if<Ref>(&payload);
    return type == OBJR && ref ? *ref : Ref::INVALID();
}

// This is the reference read from the P entry, not one derived from the parent pointer. Leaves
// have a parent pointer but give an invalid reference here.
Ref StructElement::getParentRef() const
{
    const StructData *data = structData();
    return data ? data->parentRef : Ref::INVALID();
}

// True for an inherited page as well, since it uses the same upward walk as getPageRef.
bool StructElement::hasPageRef() const
{
    Ref ref;
    return getPageRef(ref);
}

// The nearest page wins: a leaf with its own Pg uses that, otherwise the search climbs through the
// parents. When nothing is found, ref is left untouched.
bool StructElement::getPageRef(Ref &ref) const
{
    for (const StructElement *e = this; e; e = e->parent) {
        // parse stores Pg without checking its type, so this test is what skips a missing or
        // malformed entry and lets the walk go on to the parent.
        if (e->pageRef.isRefObject()) {
            ref = e->pageRef.getRefValue();
            return true;
        }
    }
    return false;
}

// Unlike the page, the stream is not inherited. Only a leaf built from an MCR dictionary with a
// Stm reference has one.
bool StructElement::getStmRef(Ref &ref) const
{
    if (stmRef.isRefObject()) {
        ref = stmRef.getRefValue();
        return true;
    }
    return false;
}

// One helper for the string fields, chosen by member pointer. The element keeps ownership; null
// means a leaf or an absent entry.
const GooString *StructElement::structString(std::unique_ptr<GooString> StructData::*field) const
{
    const StructData *data = structData();
    return data ? (data->*field).get() : nullptr;
}

unsigned StructElement::getRevision() const
{
    const StructData *data = structData();
    return data ? data->revision : 0;
}

unsigned StructElement::getNumChildren() const
{
    const StructData *data = structData();
    return data ? static_cast<unsigned>(data->elements.size()) : 0;
}

// With three children, indexes 0 to 2 give an element while -1 and 3 give null. The element keeps
// ownership of the child.
const StructElement *StructElement::getChild(int i) const
{
    const StructData *data = structData();
    return data && i >= 0 && static_cast<size_t>(i) < data->elements.size() ? data->elements[i].get() : nullptr;
}

StructElement *StructElement::getChild(int i)
{
    StructData *data = structData();
    return data && i >= 0 && static_cast<size_t>(i) < data->elements.size() ? data->elements[i].get() : nullptr;
}

unsigned StructElement::getNumAttributes() const
{
    const StructData *data = structData();
    return data ? static_cast<unsigned>(data->attributes.size()) : 0;
}

// Attributes from the A entry come before those from the class map, because parse reads them in
// that order.
const Attribute *StructElement::getAttribute(int i) const
{
    const StructData *data = structData();
    return data && i >= 0 && static_cast<size_t>(i) < data->attributes.size() ? data->attributes[i].get() : nullptr;
}

Attribute *StructElement::getAttribute(int i)
{
    StructData *data = structData();
    return data && i >= 0 && static_cast<size_t>(i) < data->attributes.size() ? data->attributes[i].get() : nullptr;
}

//------------------------------------------------------------------------
// Parsing
//------------------------------------------------------------------------

bool StructElement::resolveType(const Object &s)
{
    // The role map is asked before the standard names, so a document can remap even a standard
    // type. If S is Foo, with Foo mapped to Bar and Bar to P, the first lookup gives Bar, which
    // has no row, and the next gives P, which ends the search.
    if (Dict *roleMap = treeRoot->getRoleMap()) {
        // Remembers each mapped name to stop endless chains. With A mapped to B and B to A, the
        // loop records B, then A, then meets B again and breaks off.
        std::set<std::string> met;
        Object mapped = roleMap->lookup(s.getNameString());
        while (mapped.isName()) {
            if (!met.insert(mapped.getNameString()).second) {
                error(errSyntaxWarning, -1, "RoleMap entries contains circular references");
                break;
            }
            if (const TypeRow *row = rowOfName(mapped.getNameString())) {
                type = row->type;
                return true;
            }
            mapped = roleMap->lookup(mapped.getNameString());
        }
        // A null here only means the chain ended at an unmapped name, which is no error. After a
        // circular chain mapped is still a name, so this second warning is not added.
        if (!mapped.isName() && !mapped.isNullObject()) {
            error(errSyntaxWarning, -1, "RoleMap entry is wrong type ({0:s})", mapped.getTypeName());
        }
    }
    // Falls back to the original S name, not the last mapped one, so a standard name with a
    // useless role map entry still resolves.
    if (const TypeRow *row = rowOfName(s.getNameString())) {
        type = row->type;
        return true;
    }
    error(errSyntaxError, -1, "StructElem object is wrong type ({0:s})", s.getName());
    return false;
}

// The checks on Type, P and S come first, and each failure returns while type is still Unknown.
// Entries after resolveType are optional, and a bad one does not reject the element.
void StructElement::parse(Dict *elementDict)
{
    StructData &data = *structData();

    Object typeObj = elementDict->lookup("Type");
    // A missing Type is accepted; only a present but different one is refused.
    if (!typeObj.isNullObject() && !typeObj.isNameEqual("StructElem")) {
        error(errSyntaxError, -1, "Type of StructElem object is wrong");
        return;
    }
    // Fetched unresolved because the reference itself is wanted; a normal lookup would follow it
    // to the parent's dictionary.
    const Object &p = elementDict->lookupNF("P");
    if (!p.isRefObject()) {
        error(errSyntaxError, -1, "P object is wrong type ({0:s})", p.getTypeName());
        return;
    }
    data.parentRef = p.getRefValue();

    Object s = elementDict->lookup("S");
    if (!s.isName()) {
        error(errSyntaxError, -1, "S object is wrong type ({0:s})", s.getTypeName());
        return;
    }
    if (!resolveType(s)) {
        return;
    }

    data.id = stringEntry(elementDict, "ID");
    pageRef = elementDict->lookupNF("Pg").copy();
    if (Object r = elementDict->lookup("R"); r.isInt()) {
        data.revision = static_cast<unsigned>(r.getInt());
    }
    data.title = stringEntry(elementDict, "T");
    data.language = stringEntry(elementDict, "Lang");
    data.altText = stringEntry(elementDict, "Alt");
    data.expandedAbbr = stringEntry(elementDict, "E");
    data.actualText = stringEntry(elementDict, "ActualText");

    Object a = elementDict->lookup("A");
    if (a.isDictObject()) {
        parseAttributes(a.getDictPtr());
    } else if (a.isArray()) {
        parseAttributeArray(a, false, "A item is wrong type ({0:s})");
    } else if (!a.isNullObject()) {
        error(errSyntaxWarning, -1, "A is wrong type ({0:s})", a.getTypeName());
    }

    // Class attributes are read after those of A and passed with keepExisting set to true, so this
    // block must stay below the A block.
    Dict *classMap = treeRoot->getClassMap();
    Object c = elementDict->lookup("C");
    if (classMap && c.isName()) {
        Object classes = classMap->lookup(c.getNameString());
        if (classes.isDictObject()) {
            parseAttributes(classes.getDictPtr(), true);
        } else if (classes.isArray()) {
            parseAttributeArray(classes, true, "C item is wrong type ({0:s})");
        } else if (!classes.isNullObject()) {
            error(errSyntaxWarning, -1, "C object is wrong type ({0:s})", c.getTypeName());
        }
    }
}

// Reads an array of attribute dictionaries, each optionally followed by a revision number. For an
// A array where the first dictionary adds two attributes and the second one, the mark is 0 and
// then 2: the integer after the first revises attributes 0 and 1, the integer after the second
// only attribute 2.
void StructElement::parseAttributeArray(const Object &array, bool keepExisting, const char *wrongItemMessage)
{
    std::vector<std::unique_ptr<Attribute>> &attributes = structData()->attributes;
    size_t mark = attributes.size();
    for (int i = 0; i < array.arrayGetLength(); ++i) {
        Object item = array.getArrayItem(i);
        // In a class-map array the mark follows every item, so an integer there finds no attributes to revise.
        if (keepExisting) {
            mark = attributes.size();
        }
        if (item.isDictObject()) {
            // The mark must be taken before parseAttributes appends, or a following integer would
            // find nothing to revise.
            mark = attributes.size();
            parseAttributes(item.getDictPtr(), keepExisting);
        } else if (item.isInt()) {
            for (size_t j = mark; j < attributes.size(); ++j) {
                attributes[j]->setRevision(static_cast<unsigned>(item.getInt()));
            }
        } else {
            // A wrong item is skipped and the loop continues. The message must contain one string
            // placeholder, for the item's type name.
            error(errSyntaxWarning, -1, wrongItemMessage, item.getTypeName());
        }
    }
}

// K may be one child or an array of children. A missing K leaves the element without children and
// without a message. seen is the same checker for the whole descent, so repeats are noticed across
// branches.
void StructElement::parseChildren(Dict *elementDict, RefRecursionChecker &seen)
{
    const Object &stored = elementDict->lookupNF("K");
    Object kids = stored.fetch(treeRoot->getDoc()->getXRef());
    if (kids.isArray()) {
        for (int i = 0; i < kids.arrayGetLength(); ++i) {
            // Both forms are needed: the fetched item decides what kind of child it is, while the
            // stored one keeps the reference used for loop detection and the parent tree.
            const Object &itemStored = kids.getArrayItemUnfetched(i);
            Object item = kids.getArrayItem(i);
            parseChild(itemStored, item, seen);
        }
    } else if (kids.isDictObject() || kids.isInt()) {
        parseChild(stored, kids, seen);
    }
}

// Builds one child from an integer, an MCR, an OBJR or an element dictionary. Returns null if the
// child is skipped; otherwise the pointer is still owned by this element's list.
StructElement *StructElement::parseChild(const Object &stored, const Object &fetched, RefRecursionChecker &seen)
{
    std::unique_ptr<StructElement> child;
    if (fetched.isInt()) {
        child = std::make_unique<StructElement>(fetched.getInt(), treeRoot, this);
    } else if (fetched.isDictObject() && fetched.getDictPtr()->is("MCR")) {
        Dict *mcr = fetched.getDictPtr();
        Object mcid = mcr->lookup("MCID");
        if (!mcid.isInt()) {
            error(errSyntaxError, -1, "MCID object is wrong type ({0:s})", mcid.getTypeName());
            return nullptr;
        }
        child = std::make_unique<StructElement>(mcid.getInt(), treeRoot, this);
        // A page given here is stored on the leaf itself, so getPageRef finds it before the
        // parent's.
        if (const Object &pg = mcr->lookupNF("Pg"); pg.isRefObject()) {
            child->pageRef = pg.copy();
        }
        const Object &stm = mcr->lookupNF("Stm");
        if (stm.isRefObject()) {
            child->stmRef = stm.copy();
        } else if (!stm.isNullObject()) {
            // A Stm of the wrong type drops the whole leaf, while an absent one is fine.
            error(errSyntaxError, -1, "Stm object is wrong type ({0:s})", stm.getTypeName());
            return nullptr;
        }
    } else if (fetched.isDictObject() && fetched.getDictPtr()->is("OBJR")) {
        Dict *objr = fetched.getDictPtr();
        const Object &obj = objr->lookupNF("Obj");
        if (!obj.isRefObject()) {
            error(errSyntaxError, -1, "Obj object is wrong type ({0:s})", obj.getTypeName());
            return nullptr;
        }
        child = std::make_unique<StructElement>(obj.getRefValue(), treeRoot, this);
        if (const Object &pg = objr->lookupNF("Pg"); pg.isRefObject()) {
            child->pageRef = pg.copy();
        }
    } else if (fetched.isDictObject()) {
        // Without a reference there would be nothing to record in seen, so a directly embedded
        // element is refused.
        if (!stored.isRefObject()) {
            error(errSyntaxError, -1, "Structure element dictionary is not an indirect reference ({0:s})",
                  stored.getTypeName());
            return nullptr;
        }
        const Ref ref = stored.getRefValue();
        // Depth counts from 0, so a parent at depth 498 may still have an element child at 499,
        // but one at 499 may not. Testing before seen.insert leaves a refused reference
        // unrecorded, so it can still be read if reached by a shorter path.
        if (depth + 1 >= maxStructDepth) {
            error(errSyntaxWarning, -1, "Structure tree nested too deeply, skipping subtree at object {0:d}:{1:d}",
                  ref.num, ref.gen);
            return nullptr;
        }
        // References are not removed after the subtree is read, so an element listed under two
        // parents is kept only at the first place, even where there is no true loop.
        if (!seen.insert(ref)) {
            error(errSyntaxWarning, -1, "Loop detected in structure tree, skipping subtree at object {0:d}:{1:d}",
                  ref.num, ref.gen);
            return nullptr;
        }
        // This constructor reads the entire subtree before it returns; it is where the recursion
        // happens.
        child = std::make_unique<StructElement>(fetched.getDictPtr(), treeRoot, this, seen);
    } else {
        error(errSyntaxWarning, -1, "K has a child of wrong type ({0:s})", fetched.getTypeName());
        return nullptr;
    }

    // A rejected child may already have entered its own descendants in the parent tree. The tree
    // root has to be told while the child still exists, since returning destroys it and everything
    // below it.
    if (!child->isOk()) {
        treeRoot->parentTreeForget(child.get());
        return nullptr;
    }
    // Taken before the move, which leaves child empty.
    StructElement *kept = child.get();
    structData()->elements.push_back(std::move(child));
    if (stored.isRefObject()) {
        // Runs after the child's constructor, so descendants are added before their ancestors.
        // Children stored directly, such as plain integers, have no reference to add.
        treeRoot->parentTreeAdd(stored.getRefValue(), kept);
    }
    return kept;
}

//------------------------------------------------------------------------
// Text
//------------------------------------------------------------------------

GooString *StructElement::appendSubTreeText(GooString *string, bool recursive) const
{
    // A null string makes the function allocate one, which the caller then owns.
    if (type == MCID) {
        MarkedContentOutputDev *device = PageDisplayServices::createMarkedContentDev(getMCID(), stmRef);
        const TextSpanArray &spans = getTextSpansInternal(*device);
        if (!string) {
            string = new GooString();
        }
        // The texts must be appended before the device is destroyed, because the spans are a
        // reference obtained from it.
        PageDisplayServices::appendSpanTexts(spans, string);
        PageDisplayServices::destroyMarkedContentDev(device);
        return string;
    }
    // Without recursion only a marked-content leaf yields text. Any other element returns null,
    // and a string passed in stays unchanged with the caller.
    if (!recursive) {
        return nullptr;
    }
    // Allocated before the loop so that all descendants append to this one string, in the order of
    // K, and their return values can be ignored.
    if (!string) {
        string = new GooString();
    }
    if (const StructData *data = structData()) {
        for (const std::unique_ptr<StructElement> &child : data->elements) {
            child->appendSubTreeText(string, true);
        }
    }
    return string;
}

// Runs page content through the device and returns the spans it collected. Each marked-content
// leaf does this anew, so a page holding ten leaves is interpreted ten times for the text of their
// parent.
const TextSpanArray &StructElement::getTextSpansInternal(MarkedContentOutputDev &device) const
{
    PDFDoc *doc = treeRoot->getDoc();
    int firstPage = 0;
    int lastPage = 0;
    if (Ref ref; getPageRef(ref)) {
        firstPage = lastPage = doc->getCatalog()->findPage(ref);
    }
    // Zero stands for no known page, either because no ancestor names one or because the catalog
    // did not find it. Then all pages are searched: page 7 gives the range 7 to 7, an unknown page
    // in a 12-page document gives 1 to 12.
    if (firstPage == 0) {
        firstPage = 1;
        lastPage = doc->getNumPages();
    }
    OutputDev *out = PageDisplayServices::asOutputDev(&device);
    // At 72 dpi one device unit equals one default user space unit. This call must come before
    // getTextSpans, since it is what feeds the device.
    doc->displayPages(out, firstPage, lastPage, 72, 72, 0, true, false, false);
    return PageDisplayServices::getTextSpans(device);
}
