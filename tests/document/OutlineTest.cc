/*
 * Small PDFs with hand-written outline objects are read and edited through Outline and
 * OutlineItem, and the outcome is compared as text. There are two views of it: dump shows the tree
 * held in memory, chain follows the links stored in the document's objects. Edits have to agree in
 * both, and many are checked again after savedAndReopened writes the document and parses the
 * result. The order of the object bodies fixes the object numbers, so the references in the
 * expected values depend on it. The last test compares the output of a separate outline tool with
 * stored reference lists.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/GooString.h"
#include "document/Catalog.h"
#include "document/Link.h"
#include "document/Outline.h"
#include "document/PDFDoc.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "objects/XRef.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/document/ReferenceLists.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/StringOutStream.h"
#include "tests/support/TestSupport.h"

namespace {

using doctest::openWithCatalog;
using testsupport::buildPdf;
using testsupport::ErrorCapture;
using testsupport::openPdf;
using testsupport::PdfSpec;
using testsupport::plainPage;
using testsupport::StringOutStream;

// A three-page document whose catalog points at an outline dictionary, object 6; `items` are objects 7 onward.
std::unique_ptr<PDFDoc> withOutline(const std::string &outlineDict, const std::vector<std::string> &items)
{
    PdfSpec spec;
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R >>",
                   "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                   plainPage,
                   plainPage,
                   plainPage,
                   outlineDict};
    // Six objects come first, so the first item becomes object 7, which the callers' First, Next
    // and Parent entries count on.
    spec.bodies.insert(spec.bodies.end(), items.begin(), items.end());
    return openPdf(buildPdf(spec));
}

// Three top-level items a, b, c (objects 7 to 9) to pages 1 to 3, a with one child a1 (object 10).
std::unique_ptr<PDFDoc> threeItems(const std::string &outlineCount = "3")
{
    // The count is 3 and not 4 because a is closed, so its child a1 does not add to the total.
    // Tests pass another count to see how an edit treats the stored value. Pages 1 to 3 are
    // objects 3 to 5, so a1 with 4 0 R leads to page 2.
    return withOutline("<< /Type /Outlines /First 7 0 R /Last 9 0 R /Count " + outlineCount + " >>",
                       {"<< /Title (a) /Parent 6 0 R /Next 8 0 R /Dest [3 0 R /Fit] /First 10 0 R /Last 10 0 R "
                        "/Count -1 >>",
                        "<< /Title (b) /Parent 6 0 R /Prev 7 0 R /Next 9 0 R /Dest [4 0 R /Fit] >>",
                        "<< /Title (c) /Parent 6 0 R /Prev 8 0 R /Dest [5 0 R /Fit] >>",
                        "<< /Title (a1) /Parent 7 0 R /Dest [4 0 R /Fit] >>"});
}

// Anything beyond ASCII becomes a question mark, so expected strings stay plain. A title of U+200B
// shows as one question mark, while a missing title shows as nothing.
std::string ascii(const std::vector<Unicode> &title)
{
    std::string out;
    for (Unicode u : title) {
        out += u < 0x80 ? static_cast<char>(u) : '?';
    }
    return out;
}

// Gives the page number counted from 1, or 0 where there is no action, another kind of action, or
// no destination in it.
int targetPage(PDFDoc *doc, const LinkAction *action)
{
    if (!action || action->getActionType() != actionGoTo) {
        return 0;
    }
    const LinkDest *dest = static_cast<const LinkGoTo *>(action)->getDest();
    if (!dest) {
        return 0;
    }
    // A destination names its page either by reference, which the catalog has to look up, or by
    // number. Both forms occur below: inserting for an existing page writes a reference,
    // setPageDest a number.
    return dest->isPageRef() ? doc->getCatalog()->findPage(dest->getPageRef()) : dest->getPageNum();
}

// The tree as read, every item opened: "title@page" with "+" for starts-open and children in braces.
std::string dump(PDFDoc *doc, const OutlineItemList *items)
{
    std::string out;
    // No list and an empty list both give an empty string; tests that care about the difference
    // check getItems directly.
    if (!items) {
        return out;
    }
    for (const auto &item : *items) {
        if (!out.empty()) {
            out += ' ';
        }
        out += ascii(item->getTitle()) + "@" + std::to_string(targetPage(doc, item->getAction()));
        if (item->isOpen()) {
            out += '+';
        }
        // Asking for the children is what makes them load, so dumping visits the whole tree. A
        // null list means no children and adds no braces.
        if (const OutlineItemList *kids = item->getKids()) {
            out += "{" + dump(doc, kids) + "}";
        }
    }
    return out;
}

std::string dump(PDFDoc *doc)
{
    return dump(doc, doc->getOutline()->getItems());
}

// The chain of titles below a dictionary as stored, forwards through First and Next and backwards through Last
// and Prev, "a b c|c b a"; each walk stops at 50 items.
std::string chain(XRef *xref, const Object &parent)
{
    // Follows one direction: `start` is read from the parent, `step` from each item. The walk ends
    // at the first entry that is not a reference, which is how a proper chain ends.
    const auto walk = [&](const char *start, const char *step) {
        std::string out;
        // Copied because the entry lies in a dictionary; further down that dictionary belongs to
        // `item`, which is gone when the turn ends.
        Object cur = parent.getDictPtr()->lookupNF(start).copy();
        for (int i = 0; i < 50 && cur.isRefObject(); ++i) {
            Object item = xref->fetch(cur.getRefValue());
            if (!item.isDictObject()) {
                // The mark shows a link to something that is no dictionary, such as an item whose
                // object was removed, so a dangling link cannot pass for the end of the chain.
                return out + " !";
            }
            const Object title = item.getDictPtr()->lookup("Title");
            out += (out.empty() ? "" : " ") + (title.isString() ? title.getString()->toStr() : std::string("?"));
            cur = item.getDictPtr()->lookupNF(step).copy();
        }
        return out;
    };
    // Both directions are given because an edit can repair Next and forget Prev. A parent without
    // items gives just the bar.
    return walk("First", "Next") + "|" + walk("Last", "Prev");
}

Object outlineDict(PDFDoc *doc)
{
    return doc->getXRef()->getCatalog().getDictPtr()->lookup("Outlines");
}

// 999 stands for a Count that is missing or no integer, a value that none of the edits here
// produces.
int countOf(const Object &dict)
{
    const Object c = dict.getDictPtr()->lookup("Count");
    return c.isInt() ? c.getInt() : 999;
}

// An incremental save is forced, so the edits are written as an update and reading them back shows
// that they reached the file and not just memory.
std::unique_ptr<PDFDoc> savedAndReopened(PDFDoc *doc)
{
    StringOutStream out;
    EXPECT_EQ(doc->saveAs(&out, writeForceIncremental), errNone);
    return openPdf(out.data);
}

TEST(OutlineRead, Cases)
{
    struct Case
    {
        const char *name;
        std::vector<std::string> items; // objects 7 onward; the outline's First is 7
        const char *expected;
    };
    // Items without a destination show as @0. A repeated reference ends its list: in the first
    // case object 7 leads to 8, and 8 back to 7, which was already read, leaving a and b.
    const Case cases[] = {
        {"a Next chain that comes back ends",
         {"<< /Title (a) /Next 8 0 R >>", "<< /Title (b) /Next 7 0 R >>"},
         "a@0 b@0"},
        {"a First at the item itself gives no children", {"<< /Title (a) /First 7 0 R >>"}, "a@0"},
        {"a First at an ancestor gives no children",
         {"<< /Title (a) /First 8 0 R >>", "<< /Title (b) /First 7 0 R >>"},
         "a@0{b@0}"},
        {"a child's Next back to its parent ends the list",
         {"<< /Title (a) /First 8 0 R >>", "<< /Title (b) /Next 7 0 R >>"},
         "a@0{b@0}"},
        {"the list ends at a reference out of range", {"<< /Title (a) /Next 99 0 R >>"}, "a@0"},
        {"the list ends at a non-dictionary", {"<< /Title (a) /Next 8 0 R >>", "42"}, "a@0"},
        {"an empty title becomes U+200B, a missing one stays empty",
         {"<< /Title () /Next 8 0 R >>", "<< /Next 9 0 R >>", "<< /Title <FEFF0041> >>"},
         "?@0 @0 A@0"},
        {"Dest wins over A", {"<< /Title (a) /Dest [4 0 R /Fit] /A << /S /URI /URI (http://x) >> >>"}, "a@2"},
        {"a null Dest leaves A", {"<< /Title (a) /Dest null /A << /S /GoTo /D [5 0 R /Fit] >> >>"}, "a@3"},
        {"starts open only for a positive Count",
         {"<< /Title (a) /Count 2 /Next 8 0 R >>", "<< /Title (b) /Count -2 /Next 9 0 R >>",
          "<< /Title (c) /Count 0 >>"},
         "a@0+ b@0 c@0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The outline has neither Last nor Count, so the reader has to manage with First and Next.
        auto doc = withOutline("<< /Type /Outlines /First 7 0 R >>", c.items);
        ASSERT_TRUE(doc->isOk());
        EXPECT_EQ(dump(doc.get()), c.expected);
    }
    // The title that stands for an empty one.
    auto doc = withOutline("<< /First 7 0 R >>", {"<< /Title () >>"});
    // dump would show any non-ASCII character as a question mark, so the exact code point is
    // compared here.
    ASSERT_EQ(doc->getOutline()->getItems()->size(), 1U);
    EXPECT_EQ((*doc->getOutline()->getItems())[0]->getTitle(), std::vector<Unicode>{0x200B});
}

TEST(OutlineRead, WithoutOutlineDictionary)
{
    // The entry is absent, a number, or a reference to an object that does not exist.
    for (const char *entry : {"", "/Outlines 42", "/Outlines 99 0 R"}) {
        SCOPED_TRACE(entry);
        auto doc = openWithCatalog(entry);
        // The Outline object exists even where the document has no outline, which is what allows
        // inserting the first item. Just the item list is null.
        ASSERT_NE(doc->getOutline(), nullptr);
        EXPECT_EQ(doc->getOutline()->getItems(), nullptr);
        EXPECT_EQ(doc->getOutline(), doc->getOutline());
    }
}

// A memory stream that records where the parser starts reading objects.
class RecordingStream : public MemStream
{
public:
    // The set is not owned and is written to during parsing, so it must outlive the document that
    // reads from this stream.
    RecordingStream(const std::string &bytes, std::set<Goffset> *startsA)
        : MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull)), starts(startsA)
    {
    }
    std::unique_ptr<Stream> makeSubStream(Goffset start, bool limited, Goffset length, Object &&dict) override
    {
        // Noted before the call is passed on. A set holds each offset once, so reading an object
        // repeatedly still counts as 1.
        starts->insert(start);
        return MemStream::makeSubStream(start, limited, length, std::move(dict));
    }

private:
    std::set<Goffset> *starts;
};

TEST(OutlineRead, FirstLevelFetchesNoDeeperItem)
{
    PdfSpec spec;
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   plainPage, "<< /First 5 0 R /Last 6 0 R >>",
                   "<< /Title (a) /Next 6 0 R /First 7 0 R /Last 7 0 R >>", "<< /Title (b) /Prev 5 0 R >>",
                   "<< /Title (a1) /First 8 0 R >>", "<< /Title (a11) >>"};
    const std::string bytes = buildPdf(spec);
    const auto offsetOf = [&](int num) {
        // The line break in the search text keeps object 5 from matching inside 15; adding 1 steps
        // over it to the first digit of the object number.
        return static_cast<Goffset>(bytes.find("\n" + std::to_string(num) + " 0 obj") + 1);
    };
    // Declared before the document, so it is destroyed after it and the stream's pointer stays
    // valid.
    std::set<Goffset> starts;
    PDFDoc doc(std::make_unique<RecordingStream>(bytes, &starts));
    ASSERT_TRUE(doc.isOk());
    const OutlineItemList *items = doc.getOutline()->getItems();
    ASSERT_EQ(items->size(), 2U);
    // Reading the top level fetches a (object 5) but neither its child (7) nor its grandchild (8).
    EXPECT_EQ(starts.count(offsetOf(5)), 1U);
    EXPECT_EQ(starts.count(offsetOf(7)), 0U);
    EXPECT_EQ(starts.count(offsetOf(8)), 0U);
    // Opening a loads one level more: object 7 has now been read, while 8 waits until the child is
    // opened.
    ASSERT_NE((*items)[0]->getKids(), nullptr);
    EXPECT_EQ(starts.count(offsetOf(7)), 1U);
    EXPECT_EQ(starts.count(offsetOf(8)), 0U);
}

TEST(OutlineRead, LongChainsEnd)
{
    // A long Next chain is read by iteration, with one visited set for the whole list.
    const int n = 20000;
    std::vector<std::string> items;
    for (int i = 0; i < n; ++i) {
        // Item i is object 7 + i and points to 8 + i. The last one is object 20006 and points to
        // 20007, which does not exist, so the chain ends there.
        items.push_back("<< /Title (x) /Next " + std::to_string(8 + i) + " 0 R >>");
    }
    auto doc = withOutline("<< /First 7 0 R >>", items);
    ASSERT_TRUE(doc->isOk());
    EXPECT_EQ(doc->getOutline()->getItems()->size(), static_cast<size_t>(n));
}

TEST(OutlineEdit, InsertPositions)
{
    struct Case
    {
        unsigned int pos;
        const char *chain;
        const char *tree;
    };
    // A position past the end appends: 7 with three items gives index 3. The new item shows a plus
    // because it is written with a positive Count.
    const Case cases[] = {
        {0, "new a b c|c b a new", "new@2+ a@1{a1@2} b@2 c@3"},
        {2, "a b new c|c new b a", "a@1{a1@2} b@2 new@2+ c@3"},
        {7, "a b c new|new c b a", "a@1{a1@2} b@2 c@3 new@2+"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pos);
        // The stored count starts at 4 and must become 5, one more for the new item; counting the
        // top-level items anew would give 4.
        auto doc = threeItems("4");
        doc->getOutline()->insertChild(GooString("new"), 2, c.pos);
        EXPECT_EQ(dump(doc.get()), c.tree);
        const Object root = outlineDict(doc.get());
        EXPECT_EQ(chain(doc->getXRef(), root), c.chain);
        EXPECT_EQ(countOf(root), 5);

        auto reread = savedAndReopened(doc.get());
        ASSERT_TRUE(reread->isOk());
        EXPECT_EQ(dump(reread.get()), c.tree);
        EXPECT_EQ(chain(reread->getXRef(), outlineDict(reread.get())), c.chain);
        // The new item: the page's reference, Fit, Count 1 and its parent.
        const Object added = reread->getXRef()->fetch((*reread->getOutline()->getItems())[c.pos > 3 ? 3 : c.pos]
                                                          ->getRef());
        EXPECT_EQ(testsupport::printObject(added.getDictPtr()->lookupNF("Dest")), "[4 0 R /Fit]");
        EXPECT_EQ(countOf(added), 1);
        EXPECT_EQ(added.getDictPtr()->lookupNF("Parent").getRefNumber(), 6);
    }
}

TEST(OutlineEdit, InsertIntoEmptyAndMissingOutlines)
{
    // No outline at all: the dictionary is made and referenced from the catalog.
    auto none = openWithCatalog("");
    // Position 5 is past the end of an empty list, so the item becomes the first and last one.
    none->getOutline()->insertChild(GooString("only"), 1, 5);
    EXPECT_EQ(dump(none.get()), "only@1+");
    EXPECT_EQ(chain(none->getXRef(), outlineDict(none.get())), "only|only");
    EXPECT_EQ(countOf(outlineDict(none.get())), 1);
    EXPECT_TRUE(none->getXRef()->getCatalog().getDictPtr()->lookupNF("Outlines").isRefObject());
    auto reread = savedAndReopened(none.get());
    EXPECT_EQ(dump(reread.get()), "only@1+");

    // A direct dictionary without items and without Count, and a page the document does not have.
    auto direct = openWithCatalog("/Outlines << /Type /Outlines >>");
    // Page 9 does not exist, so there is no page reference to write. The second insert, also at
    // position 0, pushes this item to the end.
    direct->getOutline()->insertChild(GooString("far"), 9, 0);
    direct->getOutline()->insertChild(GooString("near"), 1, 0);
    EXPECT_EQ(dump(direct.get()), "near@1+ far@9+");
    EXPECT_TRUE(direct->getXRef()->getCatalog().getDictPtr()->lookupNF("Outlines").isRefObject());
    // A missing Count is taken as 0, and each of the two inserts adds 1.
    EXPECT_EQ(countOf(outlineDict(direct.get())), 2);
    reread = savedAndReopened(direct.get());
    EXPECT_EQ(dump(reread.get()), "near@1+ far@9+");
    EXPECT_EQ(chain(reread->getXRef(), outlineDict(reread.get())), "near far|far near");
    const Object far = reread->getXRef()->fetch((*reread->getOutline()->getItems())[1]->getRef());
    // Without a page object the destination holds the page number counted from 0, so page 9 is
    // written as 8.
    EXPECT_EQ(testsupport::printObject(far.getDictPtr()->lookupNF("Dest")), "[8 /Fit]");

    // Removing from an outline without items does nothing.
    auto empty = openWithCatalog("");
    empty->getOutline()->removeChild(0);
    EXPECT_EQ(empty->getOutline()->getItems(), nullptr);
    // A removal that finds nothing must not create an outline or mark the document as changed.
    EXPECT_FALSE(empty->getXRef()->hasChanges());
}

TEST(OutlineEdit, InsertUnderItem)
{
    auto doc = threeItems();
    // The item belongs to the outline's list. Inserting below it changes its own children and
    // leaves this pointer valid.
    OutlineItem *b = (*doc->getOutline()->getItems())[1].get();
    b->insertChild(GooString("b1"), 3, 0);
    b->insertChild(GooString("b2"), 1, 1);
    // The open state read stays until the file is read again.
    EXPECT_EQ(dump(doc.get()), "a@1{a1@2} b@2{b1@3+ b2@1+} c@3");
    const Object bDict = doc->getXRef()->fetch(b->getRef());
    EXPECT_EQ(chain(doc->getXRef(), bDict), "b1 b2|b2 b1");
    // b had no Count before, and two inserts made it 2. The positive value is what makes b open
    // once the file is read again.
    EXPECT_EQ(countOf(bDict), 2);
    // Under a closed item the count grows away from zero, so the item stays closed.
    OutlineItem *a = (*doc->getOutline()->getItems())[0].get();
    a->insertChild(GooString("a2"), 1, 1);
    EXPECT_EQ(countOf(doc->getXRef()->fetch(a->getRef())), -2);
    auto reread = savedAndReopened(doc.get());
    EXPECT_EQ(dump(reread.get()), "a@1{a1@2 a2@1+} b@2+{b1@3+ b2@1+} c@3");
}

TEST(OutlineEdit, RemovePositions)
{
    struct Case
    {
        unsigned int pos;
        const char *outlineCount;
        const char *chain;
        const char *tree;
        int count;
    };
    // Removing lowers a positive count by one, from 3 to 2, but leaves a negative one as it is: -3
    // stays -3. Position 3 is past the last item, so nothing changes.
    const Case cases[] = {
        {0, "3", "b c|c b", "b@2 c@3", 2},
        {1, "3", "a c|c a", "a@1{a1@2} c@3", 2},
        {2, "3", "a b|b a", "a@1{a1@2} b@2", 2},
        {1, "-3", "a c|c a", "a@1{a1@2} c@3", -3},
        {3, "3", "a b c|c b a", "a@1{a1@2} b@2 c@3", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pos);
        auto doc = threeItems(c.outlineCount);
        doc->getOutline()->removeChild(c.pos);
        // Compared before saving and again after, so the list in memory and the stored links have
        // to drop the same item.
        EXPECT_EQ(dump(doc.get()), c.tree);
        auto reread = savedAndReopened(doc.get());
        EXPECT_EQ(dump(reread.get()), c.tree);
        EXPECT_EQ(chain(reread->getXRef(), outlineDict(reread.get())), c.chain);
        EXPECT_EQ(countOf(outlineDict(reread.get())), c.count);
    }

    // The first item goes with its child's object; the only child of an item leaves it without First and Last.
    auto doc = threeItems();
    doc->getOutline()->removeChild(0);
    // The objects themselves are removed, not just unlinked: 7 is the item a and 10 its child.
    EXPECT_FALSE(doc->getXRef()->fetch(7, 0).isDictObject());
    EXPECT_FALSE(doc->getXRef()->fetch(10, 0).isDictObject());
    doc = threeItems();
    OutlineItem *a = (*doc->getOutline()->getItems())[0].get();
    a->removeChild(0);
    const Object aDict = doc->getXRef()->fetch(a->getRef());
    // An empty chain in both directions shows that First and Last are gone, so nothing in a leads
    // to the removed child.
    EXPECT_EQ(chain(doc->getXRef(), aDict), "|");
    EXPECT_EQ(countOf(aDict), -1); // a closed item's count stays
    EXPECT_EQ(dump(doc.get()), "a@1 b@2 c@3");
}

TEST(OutlineEdit, RemoveRelinksFromTheList)
{
    // The first item claims a Prev and the last has a Next to a foreign object: the list as read decides.
    auto doc = withOutline("<< /First 7 0 R /Last 9 0 R /Count 3 >>",
                           {"<< /Title (a) /Prev 9 0 R /Next 8 0 R >>", "<< /Title (b) /Next 9 0 R >>",
                            "<< /Title (c) /Prev 8 0 R /Next 7 0 R >>"});
    // Relinking by the entries of a would join b to object 9 through the false Prev. As a is first
    // in the list, b must end up without a predecessor.
    doc->getOutline()->removeChild(0);
    // After the first removal b has index 0 and c index 1. The false Next of c leads to the
    // removed object 7 and must not be carried over to b.
    doc->getOutline()->removeChild(1);
    EXPECT_EQ(dump(doc.get()), "b@0");
    EXPECT_EQ(chain(doc->getXRef(), outlineDict(doc.get())), "b|b");
}

TEST(OutlineEdit, RemoveFreesCyclicAndDeepChainsOnly)
{
    // Below the removed item: a First chain 100000 deep, then a First back to the outline dictionary and Next
    // chains that lead to the removed item's sibling and back into the chain.
    const int depth = 100000;
    std::vector<std::string> items = {"<< /Title (a) /Next 8 0 R /First 9 0 R >>", "<< /Title (b) /Prev 7 0 R >>"};
    // Item i is object 9 + i and its First is the next number. For odd i, Next leads to 8, the
    // sibling that has to survive; for even i it leads to the item itself.
    for (int i = 0; i < depth; ++i) {
        const int num = 9 + i;
        items.push_back("<< /Title (x) /First " + std::to_string(num + 1) + " 0 R /Next " +
                        std::to_string(i % 2 ? 8 : num) + " 0 R >>");
    }
    // This is object 9 + depth. It points up to the outline dictionary and back to the top of the
    // chain, so removal has to remember what it visited and where to stop.
    items.push_back("<< /Title (bottom) /First 6 0 R /Next 9 0 R >>");
    auto doc = withOutline("<< /First 7 0 R /Last 8 0 R /Count 2 >>", items);
    ASSERT_TRUE(doc->isOk());
    // With one nested call per level, 100000 levels could exhaust the stack, so the walk must not
    // depend on the depth of the chain.
    doc->getOutline()->removeChild(0);
    XRef *xref = doc->getXRef();
    EXPECT_FALSE(xref->fetch(9, 0).isDictObject());
    EXPECT_FALSE(xref->fetch(9 + depth, 0).isDictObject());
    // The outline dictionary and the sibling b can both be reached from the removed item, yet they
    // are still in use and have to stay.
    EXPECT_TRUE(xref->fetch(6, 0).isDictObject());
    EXPECT_TRUE(xref->fetch(8, 0).isDictObject());
    EXPECT_EQ(dump(doc.get()), "b@0");
    auto reread = savedAndReopened(doc.get());
    EXPECT_EQ(dump(reread.get()), "b@0");
}

TEST(OutlineEdit, Setters)
{
    auto doc = withOutline("<< /First 7 0 R /Last 9 0 R /Count 3 >>",
                           {"<< /Title (a) /Next 8 0 R /Dest [5 0 R /XYZ 0 0 0] /Count -4 >>",
                            "<< /Title (b) /Next 9 0 R /A << /S /GoTo /D [3 0 R /Fit] >> /Count 4 >>",
                            "<< /Title (c) >>"});
    const OutlineItemList &items = *doc->getOutline()->getItems();
    OutlineItem *a = items[0].get();
    OutlineItem *b = items[1].get();
    OutlineItem *c = items[2].get();
    XRef *xref = doc->getXRef();

    // Pages count from 1, so 0 is refused; the next call shows that a valid page is still accepted
    // afterwards.
    EXPECT_FALSE(a->setPageDest(0));
    EXPECT_TRUE(a->setPageDest(3));
    // Page 3 is stored as 2, counted from 0, and the old XYZ view is replaced by Fit. Reading it
    // back through the action gives 3 again.
    EXPECT_EQ(testsupport::printObject(xref->fetch(7, 0).getDictPtr()->lookupNF("Dest")), "[2 /Fit]");
    EXPECT_EQ(targetPage(doc.get(), a->getAction()), 3);
    EXPECT_FALSE(b->setPageDest(2)); // an action is not redirected
    EXPECT_EQ(targetPage(doc.get(), b->getAction()), 1);

    // Opening changes the sign of the count and keeps its size: -4 becomes 4. For b, which is
    // already open, the same call leaves 4 alone.
    a->setStartsOpen(true);
    EXPECT_EQ(countOf(xref->fetch(7, 0)), 4);
    EXPECT_TRUE(a->isOpen());
    b->setStartsOpen(true);
    EXPECT_EQ(countOf(xref->fetch(8, 0)), 4);
    b->setStartsOpen(false);
    EXPECT_EQ(countOf(xref->fetch(8, 0)), -4);
    EXPECT_FALSE(b->isOpen());
    // Without a Count the open state lives in memory alone, so c shows no plus after the file is
    // read again below.
    c->setStartsOpen(true);
    EXPECT_TRUE(c->isOpen());
    EXPECT_EQ(countOf(xref->fetch(9, 0)), 999); // no Count is made

    // UTF-16 with its byte order mark, high byte first: 04 1a and 04 3e give U+041A and U+043E.
    const std::string cyrillic = "\xfe\xff\x04\x1a\x04\x3e"; // "Ко"
    c->setTitle(GooString(cyrillic));
    EXPECT_EQ(c->getTitle(), (std::vector<Unicode>{0x41a, 0x43e}));
    c->setTitle(GooString(""));
    EXPECT_TRUE(c->getTitle().empty()); // no U+200B for a title set by the caller

    c->setTitle(GooString(cyrillic));
    auto reread = savedAndReopened(doc.get());
    // The two Cyrillic letters show as question marks, so the stored string is checked separately
    // below.
    EXPECT_EQ(dump(reread.get()), "a@3+ b@1 ??@0");
    EXPECT_EQ(testsupport::printObject(reread->getXRef()->fetch(9, 0).getDictPtr()->lookupNF("Title")),
              "<FEFF041A043E>");
}

TEST(OutlineEdit, SettersOnARemovedObjectReport)
{
    // The item's object removed behind the outline's back, as another editor of the document could.
    auto doc = threeItems();
    OutlineItem *c = (*doc->getOutline()->getItems())[2].get();
    // The outline still lists c, but the reference it holds no longer leads to a dictionary.
    doc->getXRef()->removeIndirectObject(c->getRef());
    ErrorCapture errors;
    c->setTitle(GooString("x"));
    EXPECT_FALSE(c->setPageDest(1));
    c->setStartsOpen(true);
    // A setter that cannot write its object leaves the state in memory alone too, so the title is
    // still c and the item still closed.
    EXPECT_EQ(ascii(c->getTitle()), "c");
    EXPECT_FALSE(c->isOpen());
    // One message for each of the three setters called above.
    EXPECT_EQ(errors.countContaining("is no longer a dictionary"), 3);
}

TEST(OutlineEdit, SetOutline)
{
    auto doc = threeItems();
    // Two top-level nodes, the first with one child, so nesting and sibling links are both covered
    // by three new items.
    std::vector<Outline::OutlineTreeNode> tree(2);
    tree[0].title = GooString("one");
    tree[0].destPageNum = 2;
    tree[0].children.resize(1);
    tree[0].children[0].title = GooString("one.one");
    tree[0].children[0].destPageNum = 3;
    tree[1].title = GooString("two");
    tree[1].destPageNum = 1;
    doc->getOutline()->setOutline(tree);
    EXPECT_EQ(dump(doc.get()), "one@2+{one.one@3} two@1");
    XRef *xref = doc->getXRef();
    // The old items' numbers are free again: the new items take three of them.
    EXPECT_EQ((*doc->getOutline()->getItems())[0]->getRef(), (Ref{7, 1}));
    EXPECT_FALSE(xref->fetch(10, 0).isDictObject());
    auto reread = savedAndReopened(doc.get());
    ASSERT_TRUE(reread->isOk());
    EXPECT_EQ(dump(reread.get()), "one@2+{one.one@3} two@1");
    const Object root = outlineDict(reread.get());
    // All new items count, nested ones included: one, one.one and two make 3. An item with
    // children is written open with a positive Count, and one without gets 0.
    EXPECT_EQ(countOf(root), 3);
    EXPECT_EQ(chain(reread->getXRef(), root), "one two|two one");
    const OutlineItemList &items = *reread->getOutline()->getItems();
    const Object one = reread->getXRef()->fetch(items[0]->getRef());
    EXPECT_EQ(countOf(one), 1);
    EXPECT_EQ(countOf(reread->getXRef()->fetch((*items[0]->getKids())[0]->getRef())), 0);
    EXPECT_EQ(countOf(reread->getXRef()->fetch(items[1]->getRef())), 0);
    EXPECT_EQ(chain(reread->getXRef(), one), "one.one|one.one");

    // An empty tree drops First and Last; a document without an outline gets one.
    doc->getOutline()->setOutline({});
    EXPECT_EQ(chain(xref, outlineDict(doc.get())), "|");
    EXPECT_EQ(countOf(outlineDict(doc.get())), 0);
    // After setting an empty tree the list exists and is empty, unlike a document without an
    // outline, where it is null.
    EXPECT_TRUE(doc->getOutline()->getItems()->empty());
    auto none = openWithCatalog("");
    none->getOutline()->setOutline(tree);
    // The reopened document is a temporary that lives until the end of this statement, long enough
    // for dump to read from it.
    EXPECT_EQ(dump(savedAndReopened(none.get()).get()), "one@2+{one.one@3} two@1");
}

// PyMuPDF's get_toc(simple=False) of a sample of the documentation PDFs, written by tools/compare-outline.py
// --write-sample; the outline checker prints the whole tree, every item opened. The whole sweep, with the edits
// saved and checked, is tools/compare-outline.py.
TEST(OutlineDocumentation, EqualsPyMuPDFsToc)
{
    // Called for a PDF and the text of its reference list; the second argument is not needed here.
    const auto compare = [](const std::string &pdf, const std::string &, const std::string &text) {
        int status = 0;
        const std::string out = testsupport::runCommand(std::string(CORVANE_OUTLINE_TOOL) + " '" + pdf + "'", &status);
        EXPECT_EQ(status, 0);
        std::string ours;
        size_t start = 0;
        while (start < out.size()) {
            // The last line may lack its line break. The search then finds no end, substr takes
            // the rest, and the step at the bottom of the loop moves to the end of the output.
            size_t end = out.find('\n', start);
            std::string line = out.substr(start, end - start);
            // Drop the Count column, which PyMuPDF does not give.
            const size_t third = line.find('\t', line.find('\t', line.find('\t') + 1) + 1);
            const size_t fourth = line.find('\t', third + 1);
            ours += line.substr(0, third) + line.substr(fourth) + "\n";
            start = end == std::string::npos ? out.size() : end + 1;
        }
        // The first line of the reference text is not part of the tree, so the comparison starts
        // after it.
        EXPECT_EQ(ours, text.substr(text.find('\n') + 1));
    };
    // If no document was compared, the test is reported as skipped, because a pass would suggest
    // that the outlines had been checked.
    if (doctest::forEachReferenceList("document/outline", compare) == 0) {
        GTEST_SKIP() << "none of the sampled documents is installed";
    }
}

} // namespace
