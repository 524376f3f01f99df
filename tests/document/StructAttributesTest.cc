// Attributes of structure elements: owners, the groups an element type may use, value rules, user properties,
// class maps, and the search by owner priority and inheritance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/StructElement.h"
#include "objects/Object.h"
#include "tests/document/StructDocs.h"

namespace {

using doctest::elem;
using doctest::OneElement;

// "Type/Owner" for every attribute of the element.
std::vector<std::string> attributesOf(const StructElement &e)
{
    // The order is that of the element's own list, so comparisons check order as well. For a user
    // property the type name is the property's own name, which gives strings such as
    // "a/UserProperties".
    std::vector<std::string> out;
    for (unsigned i = 0; i < e.getNumAttributes(); ++i) {
        const Attribute *a = e.getAttribute(static_cast<int>(i));
        out.push_back(std::string(a->getTypeName()) + "/" + a->getOwnerName());
    }
    return out;
}

// A refused attribute is left out with a message and the rest of its dictionary is still read: the
// Figure row keeps /Width /Auto and reports only /Height /Big.
TEST(StructAttributes, AttributeDictionariesByElementType)
{
    struct Case
    {
        const char *type;
        std::string a;
        std::vector<std::string> attributes;
        std::vector<std::string> messages;
    };
    // BorderColor takes one colour or four, one for each side. Three colours, a null among the
    // four or a component of 2 are all refused with this text, whose leading slash the rows cut
    // off with substr(1).
    const std::string colour = "/Attribute BorderColor value is of wrong type (array)";
    // "Wrong type" also covers values of the right type but out of range, such as -1 for Padding
    // or 0 for ColumnCount. An unknown owner or one that is no name is reported, while a
    // dictionary without /O is dropped silently.
    const Case cases[] = {
        {"P",
         "<< /O /Layout /Placement /Block /Foo 1 >>",
         {"Placement/Layout"},
         {"Wrong Attribute 'Foo' in element P"}},
        {"Span", "<< /O /Layout /TextAlign /Center >>", {}, {"Wrong Attribute 'TextAlign' in element Span"}},
        {"P", "<< /O /Layout /BorderColor [[1 0 0] [0 1 0] [0 0 1] [1 1 0]] >>", {"BorderColor/Layout"}, {}},
        {"P", "<< /O /Layout /BorderColor [1 0 0] >>", {"BorderColor/Layout"}, {}},
        {"P", "<< /O /Layout /BorderColor [[1 0 0] null [0 0 1] [1 1 0]] >>", {}, {colour.substr(1)}},
        {"P", "<< /O /Layout /BorderColor [[1 0 0] [0 1 0] [0 0 1]] >>", {}, {colour.substr(1)}},
        {"P", "<< /O /Layout /BorderColor [2 0 0] >>", {}, {colour.substr(1)}},
        {"P",
         "<< /O /Layout /BorderStyle [/Solid /None /Dotted /Inset] /Padding [0 1 2 3] >>",
         {"BorderStyle/Layout", "Padding/Layout"},
         {}},
        {"P", "<< /O /Layout /Padding -1 >>", {}, {"Attribute Padding value is of wrong type (integer)"}},
        {"Sect", "<< /O /Layout /ColumnGap [] /ColumnCount 2 >>", {"ColumnGap/Layout", "ColumnCount/Layout"}, {}},
        {"Sect", "<< /O /Layout /ColumnCount 0 >>", {}, {"Attribute ColumnCount value is of wrong type (integer)"}},
        {"Figure",
         "<< /O /Layout /Width /Auto /Height /Big >>",
         {"Width/Layout"},
         {"Attribute Height value is of wrong type (name)"}},
        {"TD",
         "<< /O /Table /RowSpan 2 /Headers [(a) (b)] /Scope /Diagonal >>",
         {"RowSpan/Table", "Headers/Table"},
         {"Attribute Scope value is of wrong type (name)"}},
        {"TR", "<< /O /Table /RowSpan 2 >>", {}, {"Wrong Attribute 'RowSpan' in element TR"}},
        {"L", "<< /O /List /ListNumbering /Decimal >>", {"ListNumbering/List"}, {}},
        {"P",
         "<< /O /PrintField /Role /rb /checked /on /Desc (d) >>",
         {},
         {"Wrong Attribute 'Role' in element P", "Wrong Attribute 'checked' in element P",
          "Wrong Attribute 'Desc' in element P"}},
        {"P", "<< /O /Foo /Placement /Block >>", {}, {"O object is invalid value (Foo)"}},
        {"P", "<< /O 1 /Placement /Block >>", {}, {"O is wrong type (integer)"}},
        {"P", "<< /Placement /Block >>", {}, {}},
        {"P", "<< /O /CSS-2.00 /Placement /Start >>", {"Placement/CSS-2.00"}, {}},
    };
    for (const Case &c : cases) {
        OneElement one(elem(c.type, "/A " + c.a));
        ASSERT_NE(one.element, nullptr) << c.a;
        EXPECT_EQ(attributesOf(*one.element), c.attributes) << c.type << " " << c.a;
        // The messages were copied when OneElement built the tree, so nothing logged by later
        // getter calls would appear here.
        EXPECT_EQ(one.messages, c.messages) << c.type << " " << c.a;
    }
}

TEST(StructAttributes, UserProperties)
{
    // N and V are required, so b (no V), the item with N 3 and d (null V) are dropped, each with
    // the reason followed by "Item in P is invalid". F and H are optional: c has both of the wrong
    // type and is kept, with two messages. N may be a string or a name.
    OneElement one(elem("P",
                        "/A << /O /UserProperties /P [<< /N (a) /V 1 >> << /N (b) >> 5 << /N 3 /V 1 >> "
                        "<< /N /c /V (x) /F 7 /H 1 >> << /N (d) /V null >> << /N (e) /V 2 /F (two) /H true >>] >>"));
    ASSERT_NE(one.element, nullptr);
    EXPECT_EQ(attributesOf(*one.element),
              (std::vector<std::string>{"a/UserProperties", "c/UserProperties", "e/UserProperties"}));
    EXPECT_EQ(one.messages,
              (std::vector<std::string>{
                  "V object is wrong type (null)", "Item in P is invalid", "Item in P is wrong type (integer)",
                  "N object is wrong type (integer)", "Item in P is invalid", "F object is wrong type (integer)",
                  "H object is wrong type (integer)", "V object is wrong type (null)", "Item in P is invalid"}));
    // The dropped items take no index, so e is third, after a and c.
    const Attribute *e = one.element->getAttribute(2);
    EXPECT_EQ(e->getType(), Attribute::UserProperty);
    EXPECT_EQ(e->getValue()->getInt(), 2);
    EXPECT_TRUE(e->isHidden());
    EXPECT_EQ(e->getFormattedValue(), std::optional<std::string>("two"));
    EXPECT_FALSE(one.element->getAttribute(1)->isHidden());
    // The ill-typed /F 7 of c counts as absent.
    EXPECT_EQ(one.element->getAttribute(1)->getFormattedValue(), std::nullopt);
    // All three user properties share this one type, and a search for it finds none of them; they
    // are read by index.
    EXPECT_EQ(one.element->findAttribute(Attribute::UserProperty), nullptr);
}

TEST(StructAttributes, ClassMapKeepsWhatAAlreadySetAndRevisionsFollowADictionaries)
{
    // C1 offers Placement and SpaceBefore, but an element whose /A has already set Placement gets
    // only SpaceBefore from it. The filter does not apply within /A itself, where two Placement
    // entries are both kept.
    const std::string classMap = "/ClassMap << /C1 << /O /Layout /Placement /Inline /SpaceBefore 3 >> "
                                 "/C2 [<< /O /Layout /Width 4 >> 7] /C3 5 >>";
    struct Case
    {
        std::string entries;
        std::vector<std::string> attributes;
        std::vector<unsigned> revisions;
        std::vector<std::string> messages;
    };
    // A number in the /A array is the revision of the dictionary before it: Placement gets 2 and
    // Width 5 in the third row. Without a number the revision is 0, and the 7 inside C2 does not
    // reach Width either. A class name missing from the map is ignored silently, while C3, which
    // maps to an integer, is reported with the type of the /C entry.
    const Case cases[] = {
        {"/A << /O /Layout /Placement /Block >> /C /C1", {"Placement/Layout", "SpaceBefore/Layout"}, {0, 0}, {}},
        {"/A [<< /O /Layout /Placement /Block >> << /O /Layout /Placement /Inline >>]",
         {"Placement/Layout", "Placement/Layout"},
         {0, 0},
         {}},
        {"/A [<< /O /Layout /Placement /Block >> 2 << /O /Layout /Width 10 >> 5]",
         {"Placement/Layout", "Width/Layout"},
         {2, 5},
         {}},
        {"/A [<< /O /Layout /Placement /Block >> (x)] /C /C2",
         {"Placement/Layout", "Width/Layout"},
         {0, 0},
         {"A item is wrong type (string)"}},
        {"/A 3 /C /C3", {}, {}, {"A is wrong type (integer)", "C object is wrong type (name)"}},
        {"/C /Missing", {}, {}, {}},
    };
    for (const Case &c : cases) {
        OneElement one(elem("P", c.entries), {}, classMap);
        ASSERT_NE(one.element, nullptr) << c.entries;
        EXPECT_EQ(attributesOf(*one.element), c.attributes) << c.entries;
        std::vector<unsigned> revisions;
        for (unsigned i = 0; i < one.element->getNumAttributes(); ++i) {
            revisions.push_back(one.element->getAttribute(static_cast<int>(i))->getRevision());
        }
        EXPECT_EQ(revisions, c.revisions) << c.entries;
        EXPECT_EQ(one.messages, c.messages) << c.entries;
    }
}

// Layout comes first in /A, yet the plain search returns the CSS-1.00 entry, so the owner's rank
// decides and not the position. Passing an owner limits the search to it and gives null when that
// owner has no such attribute.
TEST(StructAttributes, FindByOwnerPriority)
{
    OneElement one(elem("P", "/A [<< /O /Layout /Placement /Block >> << /O /CSS-1.00 /Placement /Inline >> "
                             "<< /O /XML-1.00 /SpaceAfter 1 >> << /O /HTML-3.20 /SpaceAfter 2 >>]"));
    ASSERT_NE(one.element, nullptr);
    const StructElement &e = *one.element;
    EXPECT_STREQ(e.findAttribute(Attribute::Placement)->getOwnerName(), "CSS-1.00");
    EXPECT_STREQ(e.findAttribute(Attribute::Placement, false, Attribute::Layout)->getOwnerName(), "Layout");
    EXPECT_EQ(e.findAttribute(Attribute::Placement, false, Attribute::Table), nullptr);
    // The values tell the owners apart: 1 was set under XML-1.00 and 2 under HTML-3.20.
    EXPECT_EQ(e.findAttribute(Attribute::SpaceAfter)->getValue()->getInt(), 1) << "XML-1.00 ranks first";
    EXPECT_EQ(e.findAttribute(Attribute::Unknown), nullptr);
    EXPECT_EQ(e.findAttribute(static_cast<Attribute::Type>(43)), nullptr);
}

TEST(StructAttributes, InheritedTypesAreFoundOnAncestors)
{
    // The tree is Div (5), Div (6), P (7), Span (8) and then marked content 0. Only 5 and 7 carry
    // attributes, so whatever the span finds must come from above.
    OneElement one(elem("Div", "/A << /O /Layout /Placement /Block /WritingMode /RlTb >> /K [6 0 R]"),
                   {"<< /S /Div /P 5 0 R /K [7 0 R] >>",
                    "<< /S /P /P 6 0 R /A << /O /Layout /TextAlign /Center >> /K [8 0 R] >>",
                    "<< /S /Span /P 7 0 R /K 0 >>"});
    ASSERT_NE(one.element, nullptr);
    const StructElement *p = one.element->getChild(0)->getChild(0);
    const StructElement *span = p->getChild(0);
    const StructElement *mcr = span->getChild(0);
    ASSERT_NE(mcr, nullptr);
    // Pointers are compared: the search returns the ancestor's own attribute and makes no copy.
    EXPECT_EQ(span->findAttribute(Attribute::TextAlign, true), p->getAttribute(0));
    EXPECT_EQ(span->findAttribute(Attribute::TextAlign, false), nullptr);
    EXPECT_EQ(mcr->findAttribute(Attribute::TextAlign, true), p->getAttribute(0)) << "content asks its parent";
    // Neither the P nor the inner Div sets WritingMode, so the search climbs three levels. Index 1
    // is right because Placement comes first in the dictionary.
    EXPECT_EQ(span->findAttribute(Attribute::WritingMode, true), one.element->getAttribute(1));
    EXPECT_EQ(span->findAttribute(Attribute::Placement, true), nullptr) << "Placement is not inherited";
    // The owner filter applies to ancestors too, and the P sets TextAlign under Layout only.
    EXPECT_EQ(span->findAttribute(Attribute::TextAlign, true, Attribute::CSS_1_00), nullptr);
}

TEST(StructAttributes, TablesOfNamesAndDefaults)
{
    const Object *rowSpan = Attribute::getDefaultValue(Attribute::RowSpan);
    ASSERT_NE(rowSpan, nullptr);
    EXPECT_TRUE(rowSpan->isInt());
    EXPECT_EQ(rowSpan->getInt(), 1);
    // No default is shown by a null pointer, not by a null Object, so callers must test it before
    // use.
    EXPECT_EQ(Attribute::getDefaultValue(Attribute::BBox), nullptr);
    EXPECT_TRUE(Attribute::getDefaultValue(Attribute::checked)->isNameEqual("off"));
    EXPECT_EQ(Attribute::getDefaultValue(Attribute::Padding), Attribute::getDefaultValue(Attribute::TPadding))
        << "rows share one default";
    EXPECT_EQ(Attribute::getDefaultValue(Attribute::UserProperty), nullptr);

    EXPECT_EQ(Attribute::getTypeForName("Role"), Attribute::Role);
    EXPECT_EQ(Attribute::getTypeForName("TPadding"), Attribute::TPadding);
    // Names are matched with their case.
    EXPECT_EQ(Attribute::getTypeForName("placement"), Attribute::Unknown);

    Object value(1);
    // With no owner, no element and a bare number as its type, the attribute still answers with
    // fixed strings rather than null.
    Attribute orphan(static_cast<Attribute::Type>(50), &value);
    EXPECT_STREQ(orphan.getTypeName(), "Unknown");
    EXPECT_STREQ(orphan.getOwnerName(), "UnknownOwner");
    EXPECT_TRUE(orphan.checkType()) << "without an element every value passes";
}

} // namespace
