// The structure tree: the root's K and ParentTree, elements with their types, children and references, the text
// of a subtree, and trees made to hurt.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/StructElement.h"
#include "document/StructTreeRoot.h"
#include "fonts/GlobalParams.h"
#include "tests/document/ErrorLog.h"
#include "tests/document/StructDocs.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

using doctest::elem;
using doctest::ErrorLog;
using doctest::OneElement;
using doctest::structDoc;
using testsupport::buildPdf;
using testsupport::openPdf;
using testsupport::PdfSpec;

std::vector<std::string> typeNames(const StructTreeRoot &root)
{
    std::vector<std::string> names;
    for (unsigned i = 0; i < root.getNumChildren(); ++i) {
        names.push_back(root.getChild(static_cast<int>(i))->getTypeName());
    }
    return names;
}

// Direct children only. Content items appear here as well, as MarkedContent or ObjectReference.
std::vector<std::string> childTypeNames(const StructElement &e)
{
    std::vector<std::string> names;
    for (unsigned i = 0; i < e.getNumChildren(); ++i) {
        names.push_back(e.getChild(static_cast<int>(i))->getTypeName());
    }
    return names;
}

//------------------------------------------------------------------------
// The committed fixtures against the pikepdf walk of the same dictionaries
//------------------------------------------------------------------------

// The lines make_fixtures.py writes for the tree as pikepdf reads it.
class TreeDump
{
public:
    explicit TreeDump(PDFDoc *docA) : doc(docA) {}

    // The elements have to be walked first, because node() fills the paths that the ParentTree
    // loop looks up. Lines and paths pile up in the object, so each dump needs a fresh TreeDump.
    std::vector<std::string> of(const StructTreeRoot &root)
    {
        for (unsigned i = 0; i < root.getNumChildren(); ++i) {
            node(*root.getChild(static_cast<int>(i)), std::to_string(i));
        }
        for (const auto &[key, slots] : root.getParentTree()) {
            for (size_t j = 0; j < slots.size(); ++j) {
                // A slot without an element, or with one that the walk did not reach, has no path
                // and is written as "-".
                const auto it = paths.find(slots[j].element);
                lines.push_back("parent " + std::to_string(key) + "/" + std::to_string(j) + " " +
                                (it == paths.end() ? "-" : it->second));
            }
        }
        return lines;
    }

    // Keyed by address. The path gives child indexes from the root down, so "0/1/2" is the third
    // child of the second child of the first top-level element.
    std::map<const StructElement *, std::string> paths;

private:
    // 0 stands for an element without a page reference; real page numbers start at 1.
    int pageOf(const StructElement &e) const
    {
        Ref ref;
        return e.getPageRef(ref) ? doc->getCatalog()->findPage(ref) : 0;
    }

    // Writes a parent before its children, in child order, which the fixture file has to match
    // line by line. A content item could read "0/1/0 MarkedContent mcid=4 page=1", with " stm=N"
    // added only when it names a stream.
    void node(const StructElement &e, const std::string &path)
    {
        paths[&e] = path;
        std::string line = path + " " + e.getTypeName();
        if (e.getType() == StructElement::MCID) {
            line += " mcid=" + std::to_string(e.getMCID());
        } else if (e.getType() == StructElement::OBJR) {
            line += " obj=" + std::to_string(e.getObjectRef().num);
        }
        line += " page=" + std::to_string(pageOf(e));
        if (Ref stm; e.getStmRef(stm)) {
            line += " stm=" + std::to_string(stm.num);
        }
        lines.push_back(line);
        for (unsigned i = 0; i < e.getNumChildren(); ++i) {
            node(*e.getChild(static_cast<int>(i)), path + "/" + std::to_string(i));
        }
    }

    PDFDoc *doc;
    std::vector<std::string> lines;
};

// A newline at the end adds no empty last line: "a\nb\n" gives two lines.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The first step picks a child of the root and the later ones children of elements, so "0/3" is
// the fourth child of the first top-level element. A missing element on the way ends the walk with
// null, while a step that is no number makes stoi throw.
const StructElement *atPath(const StructTreeRoot &root, const std::string &path)
{
    const std::vector<std::string> steps = testsupport::split(path, '/');
    const StructElement *e = root.getChild(std::stoi(steps[0]));
    for (size_t i = 1; e && i < steps.size(); ++i) {
        e = e->getChild(std::stoi(steps[i]));
    }
    return e;
}

class StructFixture : public testing::TestWithParam<const char *>
{
};

TEST_P(StructFixture, TreeEqualsThePikepdfWalk)
{
    const std::string path = testsupport::dataPath(std::string("document/struct/") + GetParam());
    auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
    ASSERT_TRUE(doc->isOk());
    // The log starts after the document is open. The tree is not parsed until getStructTreeRoot is
    // called, so its warnings would still be caught.
    ErrorLog log;
    StructTreeRoot *root = doc->getCatalog()->getStructTreeRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(TreeDump(doc.get()).of(*root), linesOf(testsupport::readFile(path + ".walk")));
    EXPECT_EQ(log.all(), std::vector<std::string>{});
}

TEST_P(StructFixture, SubtreeTextIsWhatTheScriptDrewInsideTheElement)
{
    // Set up before any text is extracted and kept for the whole test, as extraction goes through
    // the fonts. Tests that only read the tree do without it.
    const GlobalParamsIniter params(nullptr);
    const std::string path = testsupport::dataPath(std::string("document/struct/") + GetParam());
    auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
    StructTreeRoot *root = doc->getCatalog()->getStructTreeRoot();
    ASSERT_NE(root, nullptr);
    for (const std::string &line : linesOf(testsupport::readFile(path + ".text"))) {
        // Split at the first blank only, so the expected text may contain blanks itself: "0/1 Some
        // words" is path "0/1" and text "Some words".
        const size_t blank = line.find(' ');
        const std::string elementPath = line.substr(0, blank);
        const StructElement *e = atPath(*root, elementPath);
        ASSERT_NE(e, nullptr) << elementPath;
        // Called without a target string, the method returns a new one that the caller must free.
        std::unique_ptr<GooString> text(e->appendSubTreeText());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(*text, line.substr(blank + 1)) << elementPath;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StructFixture, testing::Values("tagged-cairo.pdf", "tagged-pikepdf.pdf"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // dash and the dot have to go. In "tagged-cairo.pdf" the dot is at
                             // 12, and the 12 - 7 = 5 characters from position 7 are "cairo".
                             return std::string(info.param).substr(7, std::string(info.param).find('.') - 7);
                         });

TEST(StructFixtureDetails, RoleMapStringsRevisionsAndClassMapOfThePikepdfFile)
{
    auto doc = std::make_unique<PDFDoc>(
        std::make_unique<GooString>(testsupport::dataPath("document/struct/tagged-pikepdf.pdf")));
    StructTreeRoot *root = doc->getCatalog()->getStructTreeRoot();
    ASSERT_NE(root, nullptr);
    const StructElement *title = atPath(*root, "0/0");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getType(), StructElement::H1) << "Title -> Chapter -> H1 through the role map";
    EXPECT_EQ(*title->getTitle(), "The title");
    ASSERT_EQ(title->getNumAttributes(), 2u);
    EXPECT_EQ(title->getAttribute(0)->getRevision(), 2u);
    EXPECT_EQ(title->getAttribute(1)->getRevision(), 5u);

    const StructElement *body = atPath(*root, "0/1");
    EXPECT_EQ(*body->getLanguage(), "en");
    ASSERT_EQ(body->getNumAttributes(), 4u) << "two user properties, then StartIndent and Placement of the class";
    EXPECT_EQ(*body->getAttribute(0)->getName(), "colour");
    EXPECT_TRUE(body->getAttribute(0)->isHidden());
    EXPECT_EQ(body->getAttribute(0)->getFormattedValue(), std::optional<std::string>("Red"));
    // For a user property this is the name given in the file, not a name for the kind of
    // attribute.
    EXPECT_EQ(std::string(body->getAttribute(1)->getTypeName()), "weight");
    EXPECT_EQ(body->findAttribute(Attribute::StartIndent)->getValue()->getInt(), 20);
    EXPECT_EQ(*atPath(*root, "0/3")->getActualText(), "in a form");
}

//------------------------------------------------------------------------
// The root
//------------------------------------------------------------------------

TEST(StructTreeRoot, CatalogBuildsItOnlyForADictionaryOfThatType)
{
    struct Case
    {
        const char *root;
        bool built;
    };
    // /Type must be present and equal to StructTreeRoot. The other rows are refused without a
    // message, and the catalog then gives null on every call.
    const Case cases[] = {
        {"<< /Type /StructTreeRoot >>", true},
        {"<< /K [] >>", false},
        {"<< /Type /StructElem >>", false},
        {"[ /StructTreeRoot ]", false},
    };
    for (const Case &c : cases) {
        ErrorLog log;
        auto doc = structDoc(c.root);
        StructTreeRoot *root = doc->getCatalog()->getStructTreeRoot();
        EXPECT_EQ(root != nullptr, c.built) << c.root;
        EXPECT_EQ(doc->getCatalog()->getStructTreeRoot(), root) << "kept once built";
        if (root) {
            EXPECT_EQ(root->getNumChildren(), 0u);
        }
        EXPECT_EQ(log.all(), std::vector<std::string>{}) << c.root;
    }
}

TEST(StructTreeRoot, TopLevelElementsAndTheirWarnings)
{
    struct Case
    {
        const char *name;
        std::string root;
        std::vector<std::string> extra;
        bool marked;
        std::vector<std::string> types;
        std::vector<std::string> messages;
    };
    // The warnings about tagged files do not remove anything: both top-level elements and the Sect
    // stay in the tree. They belong to a K array, as a single dictionary with a Sect in a tagged
    // file passes without one. Items that cannot be used are skipped, and the items after them are
    // still read.
    const Case cases[] = {
        {"two in a tagged file",
         "<< /Type /StructTreeRoot /K [5 0 R 6 0 R] >>",
         {elem("Document"), elem("Part")},
         true,
         {"Document", "Part"},
         {"K in StructTreeRoot has more than one children in a tagged PDF"}},
        {"Sect on top of a tagged file",
         "<< /Type /StructTreeRoot /K [5 0 R] >>",
         {elem("Sect")},
         true,
         {"Sect"},
         {"StructTreeRoot element of tagged PDF is wrong type (Sect)"}},
        {"Sect on top of an untagged file",
         "<< /Type /StructTreeRoot /K [5 0 R] >>",
         {elem("Sect")},
         false,
         {"Sect"},
         {}},
        {"a single dictionary", "<< /Type /StructTreeRoot /K 5 0 R >>", {elem("Sect")}, true, {"Sect"}, {}},
        {"unparsable and wrong items",
         "<< /Type /StructTreeRoot /K [5 0 R 7 (x) 6 0 R] >>",
         {elem("Nonsense"), elem("Div")},
         false,
         {"Div"},
         {"StructElem object is wrong type (Nonsense)", "StructTreeRoot element could not be parsed",
          "K has a child of wrong type (integer)", "K has a child of wrong type (string)"}},
        {"K of the wrong type",
         "<< /Type /StructTreeRoot /K /Document >>",
         {},
         false,
         {},
         {"K in StructTreeRoot is wrong type (name)"}},
    };
    for (const Case &c : cases) {
        auto doc = structDoc(c.root, c.extra, c.marked);
        // Created before the call that parses the tree, otherwise the warnings would be missed.
        ErrorLog log;
        StructTreeRoot *root = doc->getCatalog()->getStructTreeRoot();
        ASSERT_NE(root, nullptr) << c.name;
        EXPECT_EQ(typeNames(*root), c.types) << c.name;
        EXPECT_EQ(log.all(), c.messages) << c.name;
    }
}

TEST(StructTreeRoot, AnElementNamedTwiceInKIsKeptTwiceButItsChildrenOnce)
{
    // Each mention of object 5 at the top gives an element of its own. Child 6 goes to the first,
    // and when the second asks for it, it has already been read and is cut as a loop.
    auto doc = structDoc("<< /Type /StructTreeRoot /K [5 0 R 5 0 R] >>",
                         {elem("Document", "/K [6 0 R]"), "<< /S /P /P 5 0 R /K 0 >>"});
    ErrorLog log;
    StructTreeRoot *root = doc->getCatalog()->getStructTreeRoot();
    ASSERT_EQ(root->getNumChildren(), 2u);
    EXPECT_EQ(root->getChild(0)->getNumChildren(), 1u);
    EXPECT_EQ(root->getChild(1)->getNumChildren(), 0u);
    EXPECT_EQ(log.all(), std::vector<std::string>{"Loop detected in structure tree, skipping subtree at object 6:0"});
}

TEST(StructTreeRoot, ParentTreeKeysAndSlots)
{
    // Elements 5, 7 and 9 under a Document (object 10); 11 and on are ParentTree nodes.
    const std::vector<std::string> elements = {
        "<< /S /P /P 10 0 R >>", "<< /S /P /P 10 0 R >>", "<< /S /P /P 10 0 R >>",
        "<< /S /P /P 10 0 R >>", "<< /S /P /P 10 0 R >>", "<< /S /Document /P 4 0 R /K [5 0 R 7 0 R 9 0 R] >>"};
    struct Case
    {
        const char *name;
        std::vector<std::string> nodes; // objects 11 on; 11 is the ParentTree
        std::vector<std::string> slots; // key/index:object of the element, "-" for none
        std::vector<std::string> messages;
    };
    // Positions count array items, a reference being one, so the (x) of "bad items" is at 5. The
    // bad 3 in its inner array still takes slot 2/1, which keeps later indexes in place. Nums
    // beside Kids is not read, hence no key 9. An odd length discards even the complete pair, and
    // for a duplicate key the first entry stays. A kid that is an ancestor ends its node, so
    // object 14 and key 1 are never reached, whereas a repeated kid is just passed over.
    const Case cases[] = {
        {"array and single values",
         {"<< /Nums [0 [5 0 R null 7 0 R] 1 9 0 R] >>"},
         {"0/0:5", "0/1:-", "0/2:7", "1/0:9"},
         {}},
        {"odd length", {"<< /Nums [0 5 0 R 1] >>"}, {}, {"Nums array length is not a even (3)"}},
        {"duplicate key in two leaves",
         {"<< /Kids [12 0 R 13 0 R] >>", "<< /Nums [0 5 0 R] >>", "<< /Nums [0 7 0 R 1 9 0 R] >>"},
         {"0/0:5", "1/0:9"},
         {"Nums item at position 0 is a duplicate entry for key 0"}},
        {"a kid back to an ancestor stops the node",
         {"<< /Kids [12 0 R] >>", "<< /Kids [13 0 R 11 0 R 14 0 R] >>", "<< /Nums [0 5 0 R] >>",
          "<< /Nums [1 7 0 R] >>"},
         {"0/0:5"},
         {}},
        {"a kid listed twice is read once", {"<< /Kids [12 0 R 12 0 R] >>", "<< /Nums [0 5 0 R] >>"}, {"0/0:5"}, {}},
        {"bad items",
         {"<< /Kids [12 0 R 5] /Nums [9 9 0 R] >>", "<< /Nums [/a 5 0 R 2 [5 0 R 3] 3 (x)] >>"},
         {"2/0:5", "2/1:-"},
         {"Nums item at position 0 is wrong type (name)", "Nums array item at position 2/1 is invalid type (integer)",
          "Nums item at position 5 is wrong type (string)", "Kids item at position 1 is wrong type (integer)"}},
        {"wrong Kids and Nums",
         {"<< /Kids 3 >>"},
         {},
         {"Kids object is wrong type (integer)", "Nums object is wrong type (null)"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> extra = elements;
        extra.insert(extra.end(), c.nodes.begin(), c.nodes.end());
        auto doc = structDoc("<< /Type /StructTreeRoot /K 10 0 R /ParentTree 11 0 R >>", extra);
        ErrorLog log;
        StructTreeRoot *root = doc->getCatalog()->getStructTreeRoot();
        ASSERT_NE(root, nullptr) << c.name;
        const StructElement *document = root->getChild(0);
        ASSERT_NE(document, nullptr);
        std::map<const StructElement *, int> objectOf;
        for (int i = 0; i < 3; ++i) {
            // Children 0, 1 and 2 are objects 5, 7 and 9.
            objectOf[document->getChild(i)] = 5 + 2 * i;
        }
        std::vector<std::string> slots;
        for (const auto &[key, entries] : root->getParentTree()) {
            for (size_t j = 0; j < entries.size(); ++j) {
                // An empty slot holds no element from the map and is written as "-".
                const auto it = objectOf.find(entries[j].element);
                slots.push_back(std::to_string(key) + "/" + std::to_string(j) + ":" +
                                (it == objectOf.end() ? "-" : std::to_string(it->second)));
            }
        }
        EXPECT_EQ(slots, c.slots) << c.name;
        EXPECT_EQ(log.all(), c.messages) << c.name;
    }
}

//------------------------------------------------------------------------
// Elements
//------------------------------------------------------------------------

TEST(StructElement, TypesThroughTheRoleMap)
{
    struct Case
    {
        const char *s;
        const char *roleMap;
        const char *type; // null: dropped
        std::vector<std::string> messages;
    };
    // The role map is asked even for standard names, so P can become H1, and it is followed step
    // by step: Foo, Bar, P. When the chain loops or has a bad entry, the element's own name is
    // used instead. That saves P, which is a standard type, but not Foo. Names are matched with
    // their case, so "p" is unknown.
    const Case cases[] = {
        {"Foo", "/RoleMap << /Foo /Bar /Bar /P >>", "P", {}},
        {"Foo",
         "/RoleMap << /Foo /Bar /Bar /Foo >>",
         nullptr,
         {"RoleMap entries contains circular references", "StructElem object is wrong type (Foo)",
          "StructTreeRoot element could not be parsed"}},
        {"P", "/RoleMap << /P /H1 >>", "H1", {}},
        {"P", "/RoleMap << /P /Bar /Bar /Bar >>", "P", {"RoleMap entries contains circular references"}},
        {"P", "/RoleMap << /P 3 >>", "P", {"RoleMap entry is wrong type (integer)"}},
        {"Bar",
         "/RoleMap << /Bar /Unmapped >>",
         nullptr,
         {"StructElem object is wrong type (Bar)", "StructTreeRoot element could not be parsed"}},
        {"TOCI", "", "TOCI", {}},
        {"p", "", nullptr, {"StructElem object is wrong type (p)", "StructTreeRoot element could not be parsed"}},
    };
    for (const Case &c : cases) {
        OneElement one(elem(c.s), {}, c.roleMap);
        if (c.type) {
            ASSERT_NE(one.element, nullptr) << c.s << " " << c.roleMap;
            EXPECT_STREQ(one.element->getTypeName(), c.type);
        } else {
            EXPECT_EQ(one.element, nullptr) << c.s << " " << c.roleMap;
        }
        EXPECT_EQ(one.messages, c.messages) << c.s << " " << c.roleMap;
    }
}

TEST(StructElement, KindsOfTheTypeTable)
{
    // The three kinds do not cover every type: TD belongs to none of them, so code must not take
    // "neither grouping nor inline" to mean block.
    const struct
    {
        const char *s;
        bool grouping, inlineKind, block;
    } cases[] = {{"Document", true, false, false}, {"Span", false, true, false}, {"P", false, false, true},
                 {"TD", false, false, false},      {"Ruby", false, true, false}, {"TOC", true, false, false}};
    for (const auto &c : cases) {
        OneElement one(elem(c.s));
        ASSERT_NE(one.element, nullptr);
        EXPECT_EQ(one.element->isGrouping(), c.grouping) << c.s;
        EXPECT_EQ(one.element->isInline(), c.inlineKind) << c.s;
        EXPECT_EQ(one.element->isBlock(), c.block) << c.s;
    }
}

TEST(StructElement, EntriesThatStopParsing)
{
    // /Type may be absent but not wrong, /P must be an indirect reference, so even a direct
    // dictionary is refused, and /S must be a name. Each failure logs its own reason first and
    // then the root's message about the item it skipped.
    const struct
    {
        std::string body;
        std::string message;
    } cases[] = {
        {"<< /Type /Foo /S /P /P 4 0 R >>", "Type of StructElem object is wrong"},
        {"<< /S /P >>", "P object is wrong type (null)"},
        {"<< /S /P /P << >> >>", "P object is wrong type (dictionary)"},
        {"<< /S (P) /P 4 0 R >>", "S object is wrong type (string)"},
    };
    for (const auto &c : cases) {
        OneElement one(c.body);
        EXPECT_EQ(one.element, nullptr) << c.body;
        EXPECT_EQ(one.messages, (std::vector<std::string>{c.message, "StructTreeRoot element could not be parsed"}))
            << c.body;
    }
}

TEST(StructElement, StringsRevisionAndReferences)
{
    // The three items of K cover a bare marked-content number, a number inside another stream, and
    // a whole object. Object 6 serves as both the stream and the referenced object.
    OneElement one(elem("P", "/ID (id1) /T (title) /Lang (de) /Alt (alt) /E (exp) /ActualText (act) /R 3 /Pg 3 0 R "
                             "/K [1 << /Type /MCR /MCID 2 /Stm 6 0 R >> << /Type /OBJR /Obj 6 0 R /Pg 3 0 R >>]"),
                   {"<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream"});
    ASSERT_NE(one.element, nullptr);
    const StructElement &e = *one.element;
    EXPECT_EQ(*e.getID(), "id1");
    EXPECT_EQ(*e.getTitle(), "title");
    EXPECT_EQ(*e.getLanguage(), "de");
    EXPECT_EQ(*e.getAltText(), "alt");
    EXPECT_EQ(*e.getExpandedAbbr(), "exp");
    EXPECT_EQ(*e.getActualText(), "act");
    EXPECT_EQ(e.getRevision(), 3u);
    EXPECT_EQ(e.getParentRef(), (Ref{4, 0}));
    ASSERT_EQ(childTypeNames(e), (std::vector<std::string>{"MarkedContent", "MarkedContent", "ObjectReference"}));
    const StructElement *mcr = e.getChild(1);
    EXPECT_EQ(mcr->getMCID(), 2);
    EXPECT_EQ(mcr->getParent(), &e);
    Ref ref;
    ASSERT_TRUE(mcr->getStmRef(ref));
    EXPECT_EQ(ref.num, 6);
    ASSERT_TRUE(mcr->getPageRef(ref)) << "from the parent's Pg";
    EXPECT_EQ(ref.num, 3);
    EXPECT_EQ(e.getChild(2)->getObjectRef(), (Ref{6, 0}));
    // Content items answer the element getters with nothing, and do not pass on the title of their
    // parent.
    EXPECT_EQ(e.getChild(0)->getNumAttributes(), 0u);
    EXPECT_EQ(e.getChild(0)->getTitle(), nullptr);
}

TEST(StructElement, ChildrenOfEveryKind)
{
    struct Case
    {
        std::string k;
        std::vector<std::string> types;
        std::vector<std::string> messages;
    };
    // An item that fails is dropped and its siblings stay. A null /Stm counts as absent, while an
    // integer there drops the whole item. A child element has to be given by reference, even when
    // its dictionary is complete. The string (x) is reported inside an array but ignored silently
    // as the whole K.
    const Case cases[] = {
        {"[3 4]", {"MarkedContent", "MarkedContent"}, {}},
        {"7", {"MarkedContent"}, {}},
        {"<< /Type /MCR /MCID 3 /Stm 12 >>", {}, {"Stm object is wrong type (integer)"}},
        {"<< /Type /MCR /MCID 3 /Stm null >>", {"MarkedContent"}, {}},
        {"<< /Type /MCR /MCID (3) >>", {}, {"MCID object is wrong type (string)"}},
        {"<< /Type /OBJR /Obj 5 >>", {}, {"Obj object is wrong type (integer)"}},
        {"[<< /S /Span /P 5 0 R >>]", {}, {"Structure element dictionary is not an indirect reference (dictionary)"}},
        {"[6 0 R (x)]", {"Span"}, {"K has a child of wrong type (string)"}},
        {"[6 0 R 7 0 R]", {"Span"}, {"StructElem object is wrong type (Nope)"}},
        {"(x)", {}, {}},
    };
    for (const Case &c : cases) {
        OneElement one(elem("P", "/K " + c.k), {"<< /S /Span /P 5 0 R >>", "<< /S /Nope /P 5 0 R >>"});
        ASSERT_NE(one.element, nullptr) << c.k;
        EXPECT_EQ(childTypeNames(*one.element), c.types) << c.k;
        EXPECT_EQ(one.messages, c.messages) << c.k;
    }
}

TEST(StructElement, AnElementUnderTwoParentsBelongsToTheFirst)
{
    // Object 8 is listed by both 6 and 7. A child's subtree is read before its next sibling, so 6
    // takes it and 7 is left with none, which gives every element exactly one parent.
    OneElement one(elem("Document", "/K [6 0 R 7 0 R]"),
                   {"<< /S /Sect /P 5 0 R /K [8 0 R] >>", "<< /S /Div /P 5 0 R /K [8 0 R] >>", "<< /S /P /P 6 0 R >>"});
    ASSERT_NE(one.element, nullptr);
    EXPECT_EQ(childTypeNames(*one.element->getChild(0)), std::vector<std::string>{"P"});
    EXPECT_EQ(one.element->getChild(1)->getNumChildren(), 0u);
    EXPECT_EQ(one.messages,
              std::vector<std::string>{"Loop detected in structure tree, skipping subtree at object 8:0"});
}

TEST(StructElement, KThatLoopsBackIsCut)
{
    // Object 6 lists its parent and itself. Both count as read before their own children are
    // looked at, so each is cut with a message and the recursion ends.
    OneElement one(elem("Document", "/K [6 0 R]"), {"<< /S /Sect /P 5 0 R /K [5 0 R 6 0 R] >>"});
    ASSERT_NE(one.element, nullptr);
    EXPECT_EQ(one.element->getChild(0)->getNumChildren(), 0u);
    EXPECT_EQ(one.messages,
              (std::vector<std::string>{"Loop detected in structure tree, skipping subtree at object 5:0",
                                        "Loop detected in structure tree, skipping subtree at object 6:0"}));
}

// An element that fails is dropped with what was parsed below it; the parent-tree slots its subtree was given
// must not point at the freed elements.
TEST(StructElement, ADroppedSubtreeLeavesNoParentTreeSlotNamingIt)
{
    // Object 5 is refused for its type and takes 6 and 7 with it, the elements of key 0. Object 8
    // is kept, but its child 9 is refused and takes 10, the element of key 1.
    auto doc = structDoc(
        "<< /Type /StructTreeRoot /K [5 0 R 8 0 R] /ParentTree << /Nums [0 [6 0 R 7 0 R] 1 [10 0 R]] >> >>",
        {"<< /S /Bogus /P 4 0 R /K [6 0 R] >>", "<< /S /Sect /P 5 0 R /K [7 0 R] >>", "<< /S /P /P 6 0 R /K 0 >>",
         "<< /S /Sect /P 4 0 R /K [9 0 R] >>", "<< /S /Bad /P 8 0 R /K [10 0 R] >>", "<< /S /P /P 9 0 R >>"});
    ErrorLog log;
    StructTreeRoot *root = doc->getCatalog()->getStructTreeRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(typeNames(*root), std::vector<std::string>{"Sect"});
    EXPECT_EQ(root->getChild(0)->getNumChildren(), 0u);
    ASSERT_NE(root->findParentTreeEntry(0), nullptr);
    // The entry keeps its length and only the element pointers become null, so an index into it
    // stays valid and callers must expect null.
    ASSERT_EQ(root->findParentTreeEntry(0)->size(), 2u);
    EXPECT_EQ(root->findParentElement(0, 0), nullptr);
    EXPECT_EQ(root->findParentElement(0, 1), nullptr);
    EXPECT_EQ(root->findParentElement(1, 0), nullptr);
    EXPECT_EQ((*root->findParentTreeEntry(0))[1].ref, (Ref{7, 0})) << "the slot keeps its reference";
}

TEST(StructElement, SubtreeTextAsksOnlyMarkedContent)
{
    const GlobalParamsIniter params(nullptr);
    // This page replaces the plain one as object 3. It takes its content from 7 and its font from
    // 8, which follow the Span at 6.
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 7 0 R "
                             "/Resources << /Font << /F1 8 0 R >> >> >>";
    // "one" is marked content 0 of the P and "two" is marked content 1 of the Span below it. "out"
    // is drawn outside any marked content, so no element can reach it.
    OneElement one(elem("P", "/Pg 3 0 R /K [0 6 0 R]"),
                   {"<< /S /Span /P 5 0 R /K 1 >>",
                    testsupport::PdfBuilder::stream("", "/P <</MCID 0>> BDC BT /F1 10 Tf 10 10 Td (one) Tj ET EMC "
                                                        "BT /F1 10 Tf 10 30 Td (out) Tj ET "
                                                        "/Span <</MCID 1>> BDC BT /F1 10 Tf 10 50 Td (two) Tj ET EMC"),
                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                   "", page);
    ASSERT_NE(one.element, nullptr);
    // Without recursion an element that is not content itself has no text, which is reported as
    // null and not as an empty string.
    EXPECT_EQ(one.element->appendSubTreeText(nullptr, false), nullptr);
    std::unique_ptr<GooString> all(one.element->appendSubTreeText());
    EXPECT_EQ(*all, "onetwo");
    GooString into("x:");
    // A string passed in is appended to and returned as it is, so the result must not be freed a
    // second time.
    EXPECT_EQ(one.element->getChild(0)->appendSubTreeText(&into, false), &into);
    EXPECT_EQ(into, "x:one");
}

//------------------------------------------------------------------------
// Hostile trees
//------------------------------------------------------------------------

TEST(StructTreeHostile, ParentTreeNamingEachKidTwiceFortyLevelsDeepIsReadOncePerNode)
{
    // Node 11 + i lists node 12 + i twice; without remembering the nodes read that is 2^40 reads.
    std::vector<std::string> extra(6, "<< /S /P /P 4 0 R >>");
    // The six elements take numbers 5 to 10, so the nodes run from 11 to 50. The last one names
    // 51, the leaf added after the loop.
    for (int i = 0; i < 40; ++i) {
        extra.push_back("<< /Kids [" + std::to_string(12 + i) + " 0 R " + std::to_string(12 + i) + " 0 R] >>");
    }
    extra.push_back("<< /Nums [0 5 0 R] >>");
    auto doc = structDoc("<< /Type /StructTreeRoot /K 5 0 R /ParentTree 11 0 R >>", extra);
    ErrorLog log;
    const auto start = std::chrono::steady_clock::now();
    StructTreeRoot *root = doc->getCatalog()->getStructTreeRoot();
    // A generous limit: reading each node once takes a moment, while 2^40 reads would never come
    // near it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_NE(root, nullptr);
    // Key 0 has a single reference as its value, so the call without an index finds it.
    EXPECT_EQ(root->findParentElement(0), root->getChild(0));
    EXPECT_EQ(log.all(), std::vector<std::string>{});
}

TEST(StructTreeHostile, DeepChainsAreCut)
{
    // Objects 5 on: a chain of elements, each the only child of the one before, and a ParentTree chain.
    constexpr int chain = 100000;
    // Elements take objects 5 to 100004 and the ParentTree nodes 100005 to 200004, which is why
    // the root names 5 + chain.
    PdfSpec spec;
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R >>",
                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", testsupport::plainPage,
                   "<< /Type /StructTreeRoot /K 5 0 R /ParentTree " + std::to_string(5 + chain) + " 0 R >>"};
    for (int i = 0; i < chain; ++i) {
        const int num = 5 + i;
        // The first element has the root (4) as its parent and the others the object before them.
        // The last one holds marked content 0 instead of a child.
        spec.bodies.push_back("<< /S /Div /P " + std::to_string(i == 0 ? 4 : num - 1) + " 0 R /K [" +
                              (i + 1 < chain ? std::to_string(num + 1) + " 0 R" : "0") + "] >>");
    }
    // Node i is object 5 + chain + i and names the next one; only the last carries the Nums array.
    for (int i = 0; i < chain; ++i) {
        spec.bodies.push_back(i + 1 < chain ? "<< /Kids [" + std::to_string(5 + chain + i + 1) + " 0 R] >>"
                                            : "<< /Nums [0 5 0 R] >>");
    }
    auto doc = openPdf(buildPdf(spec));
    ErrorLog log;
    StructTreeRoot *root = doc->getCatalog()->getStructTreeRoot();
    ASSERT_NE(root, nullptr);
    int depth = 0;
    const StructElement *deepest = root->getChild(0);
    // A loop and not a recursion, so the test itself would survive a chain that had not been cut.
    // It leaves deepest on the last element, as e is null by then.
    for (const StructElement *e = deepest; e; e = e->getChild(0)) {
        deepest = e;
        ++depth;
    }
    // Objects 5 to 504 are kept, so the first one skipped is 505, the number in the message below.
    EXPECT_EQ(depth, 500);
    // The longest possible climb for an inherited attribute, through all 500 elements, has to end
    // in null.
    EXPECT_EQ(deepest->findAttribute(Attribute::TextAlign, true), nullptr);
    EXPECT_EQ(root->getParentTree().size(), 0u) << "the Nums leaf lies below the cut";
    // Counted so that the cut is reported once and not again for the objects below it.
    EXPECT_EQ(log.count("Structure tree nested too deeply, skipping subtree at object 505:0"), 1);
    EXPECT_EQ(log.count("ParentTree nested too deeply, skipping the kids of a node 500 levels down"), 1);
    const GlobalParamsIniter params(nullptr);
    std::unique_ptr<GooString> text(root->getChild(0)->appendSubTreeText());
    // The only marked content is in the last object, far below the cut, so the walk through 500
    // levels returns an empty string.
    EXPECT_EQ(*text, "");
}

} // namespace
