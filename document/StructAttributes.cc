// Attributes of structure elements: the owners, the attribute table with its groups, defaults and value rules,
// attribute dictionaries and user properties, and the search with owner priority and inheritance.
#include <array>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "document/StructElement.h"
#include "objects/Array.h"
#include "objects/Dict.h"

namespace {

//------------------------------------------------------------------------
// Owners
//------------------------------------------------------------------------

struct OwnerRow
{
    Attribute::Owner owner;
    // Compared in full and case-sensitively with the O entry of an attribute dictionary, and given
    // back by Attribute::getOwnerName.
    const char *name;
};

// In priority order: an earlier owner wins when an element has the same attribute from several.
constexpr OwnerRow ownerRows[] = {
    {Attribute::XML_1_00, "XML-1.00"},
    {Attribute::HTML_3_20, "HTML-3.20"},
    {Attribute::HTML_4_01, "HTML-4.01"},
    {Attribute::OEB_1_00, "OEB-1.00"},
    {Attribute::RTF_1_05, "RTF-1.05"},
    {Attribute::CSS_1_00, "CSS-1.00"},
    {Attribute::CSS_2_00, "CSS-2.00"},
    {Attribute::Layout, "Layout"},
    {Attribute::PrintField, "PrintField"},
    {Attribute::Table, "Table"},
    {Attribute::List, "List"},
    {Attribute::UserProperties, "UserProperties"},
};

// The priority of an owner; one outside the table ranks first.
size_t ownerPosition(Attribute::Owner owner)
{
    // The index itself is the rank, and findAttribute prefers the smaller one: CSS-2.00 at 6 beats
    // Layout at 7. Moving a row therefore changes which value an element ends up with.
    for (size_t i = 0; i < std::size(ownerRows); ++i) {
        if (ownerRows[i].owner == owner) {
            return i;
        }
    }
    // UnknownOwner ends here and shares rank 0 with XML-1.00. Between equal ranks findAttribute
    // keeps the attribute stored first.
    return 0;
}

const OwnerRow *ownerOfName(std::string_view name)
{
    // A null result makes parseAttributes drop the whole dictionary, since its attributes would
    // have no owner.
    for (const OwnerRow &row : ownerRows) {
        if (name == row.name) {
            return &row;
        }
    }
    return nullptr;
}

//------------------------------------------------------------------------
// Value rules
//------------------------------------------------------------------------

enum class Rule
{
    // Each rule stands for one test in passes(), and several rows of the attribute table may share
    // it. A new rule needs a case there, because a rule without one rejects every value.
    Placement,
    WritingMode,
    RGBColor,
    RGBColorOrFour,
    BorderStyleOrFour,
    NonNegativeOrFour,
    NonNegative,
    Number,
    FourNumbers,
    TextAlign,
    NumberOrAuto,
    BlockAlign,
    InlineAlign,
    LineHeight,
    TextDecoration,
    GlyphOrientation,
    RubyPosition,
    RubyAlign,
    PositiveInteger,
    NumberOrNumbers,
    ListNumbering,
    FieldRole,
    Checked,
    String,
    Strings,
    Scope,
};

bool isNameIn(const Object &value, std::initializer_list<std::string_view> names)
{
    // The type is tested first, so a string with the same text as an allowed name does not pass.
    if (!value.isName()) {
        return false;
    }
    const std::string_view name = value.getNameString();
    for (std::string_view n : names) {
        if (name == n) {
            return true;
        }
    }
    return false;
}

bool isNonNegative(const Object &value)
{
    return value.isNum() && value.getNumber() >= 0;
}

// Exactly three numbers from 0 to 1, both ends included: [1 0 0] passes, while [255 0 0] fails at
// its first component.
bool isRGBColor(const Object &value)
{
    if (!value.isArray() || value.arrayGetLength() != 3) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        Object c = value.getArrayItem(i);
        if (!c.isNum() || c.getNumber() < 0 || c.getNumber() > 1) {
            return false;
        }
    }
    return true;
}

bool isBorderStyle(const Object &value)
{
    return isNameIn(value,
                    {"None", "Hidden", "Dotted", "Dashed", "Solid", "Double", "Groove", "Ridge", "Inset", "Outset"});
}

// An array of `count` items (any count when negative) that all pass `check`.
template <typename Check> bool isArrayOf(const Object &value, int count, Check check)
{
    // A negative count skips the length test, and an empty array then passes because the loop
    // finds nothing to reject. An empty Headers array is thus valid, whereas a BBox of three
    // numbers fails here.
    if (!value.isArray() || (count >= 0 && value.arrayGetLength() != count)) {
        return false;
    }
    for (int i = 0; i < value.arrayGetLength(); ++i) {
        if (!check(value.getArrayItem(i))) {
            return false;
        }
    }
    return true;
}

template <typename Check> bool isOneOrFour(const Object &value, Check check)
{
    // The single form is tried first, and the two cannot be confused for colors: one color is an
    // array of three numbers, the other form an array of four such arrays.
    return check(value) || isArrayOf(value, 4, check);
}

// A plain function around isNum, so that it can be handed to isArrayOf as the check.
bool isNumber(const Object &value)
{
    return value.isNum();
}

// Tests the value's form only. Whether the attribute suits the element is decided before this by
// the group test in checkType.
bool passes(Rule rule, const Object &value)
{
    switch (rule) {
    case Rule::Placement:
        return isNameIn(value, {"Block", "Inline", "Before", "Start", "End"});
    case Rule::WritingMode:
        return isNameIn(value, {"LrTb", "RlTb", "TbRl"});
    case Rule::RGBColor:
        return isRGBColor(value);
    case Rule::RGBColorOrFour:
        return isOneOrFour(value, isRGBColor);
    case Rule::BorderStyleOrFour:
        return isOneOrFour(value, isBorderStyle);
    case Rule::NonNegativeOrFour:
        return isOneOrFour(value, isNonNegative);
    case Rule::NonNegative:
        return isNonNegative(value);
    case Rule::Number:
        return value.isNum();
    case Rule::FourNumbers:
        return isArrayOf(value, 4, isNumber);
    case Rule::TextAlign:
        return isNameIn(value, {"Start", "End", "Center", "Justify"});
    case Rule::NumberOrAuto:
        return value.isNum() || value.isNameEqual("Auto");
    case Rule::BlockAlign:
        return isNameIn(value, {"Before", "Middle", "After", "Justify"});
    case Rule::InlineAlign:
        return isNameIn(value, {"Start", "End", "Center"});
    case Rule::LineHeight:
        return value.isNum() || isNameIn(value, {"Normal", "Auto"});
    case Rule::TextDecoration:
        return isNameIn(value, {"None", "Underline", "Overline", "LineThrough"});
    case Rule::GlyphOrientation:
        // The angles are names and not numbers: the name 90 passes, the integer 90 does not.
        return isNameIn(value, {"Auto", "90", "180", "270", "360", "-90", "-180"});
    case Rule::RubyPosition:
        return isNameIn(value, {"Before", "After", "Warichu", "Inline"});
    case Rule::RubyAlign:
        return isNameIn(value, {"Start", "End", "Center", "Justify", "Distribute"});
    case Rule::PositiveInteger:
        // Integers of both widths are taken, but a number stored as a real is refused, unlike in
        // the rules built on isNum.
        return (value.isInt() || value.isInt64()) && value.getIntOrInt64() > 0;
    case Rule::NumberOrNumbers:
        return value.isNum() || isArrayOf(value, -1, isNumber);
    case Rule::ListNumbering:
        return isNameIn(value, {"None", "Disc", "Circle", "Square", "Decimal", "UpperRoman", "LowerRoman", "UpperAlpha",
                                "LowerAlpha"});
    case Rule::FieldRole:
        return isNameIn(value, {"rb", "cb", "pb", "tv"});
    case Rule::Checked:
        return isNameIn(value, {"on", "off", "neutral"});
    case Rule::String:
        return value.isString();
    case Rule::Strings:
        return isArrayOf(value, -1, [](const Object &item) { return item.isString(); });
    case Rule::Scope:
        return isNameIn(value, {"Row", "Column", "Both"});
    }
    // Every enumerator returns from its own case above, so this is reached only for a value
    // outside the enum.
    return false;
}

//------------------------------------------------------------------------
// The attribute table
//------------------------------------------------------------------------

// The distinct defaults, made once when the library loads and shared by the rows.
const Object defaultInline = Object::fromNameString("Inline");
const Object defaultLrTb = Object::fromNameString("LrTb");
const Object defaultNormal = Object::fromNameString("Normal");
const Object defaultDistribute = Object::fromNameString("Distribute");
const Object defaultOff = Object::fromNameString("off");
const Object defaultAuto = Object::fromNameString("Auto");
const Object defaultStart = Object::fromNameString("Start");
const Object defaultNone = Object::fromNameString("None");
const Object defaultBefore = Object::fromNameString("Before");
const Object defaultZero(0.0);
// Held as an integer, in keeping with the PositiveInteger rule of the rows that use it;
// defaultZero can be a real because its rows accept any kind of number.
const Object defaultOne(1);

struct AttributeRow
{
    // Also the position of the group's bit in the masks that groupsOf returns and inGroups tests.
    StructAttributeGroup group;
    Attribute::Type type;
    const char *name;
    // Null when the attribute has no default. Otherwise it points at one of the shared objects
    // above, which getDefaultValue passes on, so a caller must neither change nor free it.
    const Object *defaultValue;
    // Whether findAttribute may go on to the ancestors when the element itself lacks the
    // attribute.
    bool inherited;
    Rule rule;
};

using G = StructAttributeGroup;
using A = Attribute;
// Grouped, and within a group in the order names are searched.
const AttributeRow attributeRows[] = {
    {G::Layout, A::Placement, "Placement", &defaultInline, false, Rule::Placement},
    {G::Layout, A::WritingMode, "WritingMode", &defaultLrTb, true, Rule::WritingMode},
    {G::Layout, A::BackgroundColor, "BackgroundColor", nullptr, false, Rule::RGBColor},
    {G::Layout, A::BorderColor, "BorderColor", nullptr, true, Rule::RGBColorOrFour},
    {G::Layout, A::BorderStyle, "BorderStyle", &defaultNone, false, Rule::BorderStyleOrFour},
    {G::Layout, A::BorderThickness, "BorderThickness", nullptr, true, Rule::NonNegativeOrFour},
    {G::Layout, A::Padding, "Padding", &defaultZero, false, Rule::NonNegativeOrFour},
    {G::Layout, A::Color, "Color", nullptr, true, Rule::RGBColor},
    {G::Block, A::SpaceBefore, "SpaceBefore", &defaultZero, false, Rule::NonNegative},
    {G::Block, A::SpaceAfter, "SpaceAfter", &defaultZero, false, Rule::NonNegative},
    {G::Block, A::StartIndent, "StartIndent", &defaultZero, true, Rule::Number},
    {G::Block, A::EndIndent, "EndIndent", &defaultZero, true, Rule::Number},
    {G::Block, A::TextIndent, "TextIndent", &defaultZero, true, Rule::Number},
    {G::Block, A::TextAlign, "TextAlign", &defaultStart, true, Rule::TextAlign},
    {G::Block, A::BBox, "BBox", nullptr, false, Rule::FourNumbers},
    {G::Block, A::Width, "Width", &defaultAuto, false, Rule::NumberOrAuto},
    {G::Block, A::Height, "Height", &defaultAuto, false, Rule::NumberOrAuto},
    {G::Block, A::BlockAlign, "BlockAlign", &defaultBefore, true, Rule::BlockAlign},
    {G::Block, A::InlineAlign, "InlineAlign", &defaultStart, true, Rule::InlineAlign},
    {G::Inline, A::BaselineShift, "BaselineShift", &defaultZero, false, Rule::Number},
    {G::Inline, A::LineHeight, "LineHeight", &defaultNormal, true, Rule::LineHeight},
    {G::Inline, A::TextDecorationColor, "TextDecorationColor", nullptr, true, Rule::RGBColor},
    {G::Inline, A::TextDecorationThickness, "TextDecorationThickness", nullptr, true, Rule::NonNegative},
    {G::Inline, A::TextDecorationType, "TextDecorationType", &defaultNone, false, Rule::TextDecoration},
    {G::Inline, A::GlyphOrientationVertical, "GlyphOrientationVertical", &defaultAuto, true, Rule::GlyphOrientation},
    {G::Ruby, A::RubyPosition, "RubyPosition", &defaultBefore, true, Rule::RubyPosition},
    {G::Ruby, A::RubyAlign, "RubyAlign", &defaultDistribute, true, Rule::RubyAlign},
    {G::Columns, A::ColumnCount, "ColumnCount", &defaultOne, false, Rule::PositiveInteger},
    {G::Columns, A::ColumnGap, "ColumnGap", nullptr, false, Rule::NumberOrNumbers},
    {G::Columns, A::ColumnWidths, "ColumnWidths", nullptr, false, Rule::NumberOrNumbers},
    {G::List, A::ListNumbering, "ListNumbering", &defaultNone, true, Rule::ListNumbering},
    {G::PrintField, A::Role, "Role", nullptr, false, Rule::FieldRole},
    {G::PrintField, A::checked, "checked", &defaultOff, false, Rule::Checked},
    {G::PrintField, A::Desc, "Desc", nullptr, false, Rule::String},
    {G::Table, A::Headers, "Headers", nullptr, false, Rule::Strings},
    {G::Table, A::Scope, "Scope", nullptr, false, Rule::Scope},
    {G::Table, A::Summary, "Summary", nullptr, false, Rule::String},
    {G::TableCell, A::RowSpan, "RowSpan", &defaultOne, false, Rule::PositiveInteger},
    {G::TableCell, A::ColSpan, "ColSpan", &defaultOne, false, Rule::PositiveInteger},
    {G::TableCell, A::TBorderStyle, "TBorderStyle", &defaultNone, true, Rule::BorderStyleOrFour},
    {G::TableCell, A::TPadding, "TPadding", &defaultZero, true, Rule::NonNegativeOrFour},
};
// Ties the table to the enum: the types from Placement to Summary must be consecutive, with one
// row for each. A type added between them without a row stops the build. Only the number of rows
// is compared, so take care not to list one type twice in place of another.
static_assert(std::size(attributeRows) == A::Summary - A::Placement + 1);

// One bit for each group from 0 up to TableCell, which must stay the last enumerator. If its value
// were 3, the mask would be (1 << 4) - 1 = 15, that is, bits 0 to 3.
constexpr unsigned allGroups = (1u << (static_cast<unsigned>(G::TableCell) + 1)) - 1;

// The row of a type, indexed once by type.
const AttributeRow *rowOfType(Attribute::Type type)
{
    // Built on the first call and only read afterwards. The index is needed because the rows stand
    // in search order and not in enum order: Summary is the highest type but has rows after it.
    // Slots below Placement stay null.
    static const auto byType = [] {
        std::array<const AttributeRow *, A::Summary + 1> table{};
        for (const AttributeRow &row : attributeRows) {
            table[row.type] = &row;
        }
        return table;
    }();
    // The range test must come before the indexing, since types such as UserProperty lie outside
    // the table.
    return type >= A::Placement && type <= A::Summary ? byType[type] : nullptr;
}

// The groups an element may use; all of them without an element or for a type outside the table.
unsigned groupsOf(const StructElement *element, bool *known)
{
    *known = false;
    // Both fallbacks leave known false, which lets checkType tell "every group is allowed" from
    // "nothing is known about this element". getTypeForName needs only the mask.
    if (!element) {
        return allGroups;
    }
    const unsigned groups = structTypeAttributeGroups(element->getType(), known);
    return *known ? groups : allGroups;
}

bool inGroups(const AttributeRow &row, unsigned groups)
{
    // The shift is done before the &. With groups = 5 (binary 101), group 2 gives 1 & 1 = 1 and is
    // in, while group 1 gives 2 & 1 = 0 and is not.
    return (groups >> static_cast<unsigned>(row.group) & 1u) != 0;
}

} // namespace

//------------------------------------------------------------------------
// Attribute
//------------------------------------------------------------------------

Attribute::Attribute(Type typeA, const Object *valueA) : type(typeA), owner(UnknownOwner), value(valueA->copy()) {}

// Sets the type and owner itself, so a user property needs no setOwner call afterwards. The other
// constructor leaves the owner unknown until setOwner is called.
Attribute::Attribute(GooString &&nameA, const Object *valueA)
    : type(UserProperty), owner(UserProperties), name(std::move(nameA)), value(valueA->copy())
{
}

Attribute::~Attribute() = default;

const char *Attribute::getTypeName() const
{
    // A user property has no row, so its name comes from the attribute itself. That pointer is
    // good only while the attribute lives, whereas the other names are constants.
    if (type == UserProperty) {
        return name.c_str();
    }
    const AttributeRow *row = rowOfType(type);
    return row ? row->name : "Unknown";
}

const char *Attribute::getOwnerName() const
{
    for (const OwnerRow &row : ownerRows) {
        if (row.owner == owner) {
            return row.name;
        }
    }
    return "UnknownOwner";
}

const Object *Attribute::getDefaultValue(Type type)
{
    const AttributeRow *row = rowOfType(type);
    // Null has two meanings here: the type has no row, or its row has no default. BackgroundColor
    // is an example of the second.
    return row ? row->defaultValue : nullptr;
}

Attribute::Type Attribute::getTypeForName(const char *name, const StructElement *element)
{
    bool known;
    const unsigned groups = groupsOf(element, &known);
    // The rows are kept by group in search order, so one pass visits the element's groups in order.
    for (const AttributeRow &row : attributeRows) {
        // A name counts only within the element's groups. RowSpan, for instance, gives Unknown for
        // an element whose known type lacks the TableCell group, and is found when no element is
        // given.
        if (inGroups(row, groups) && std::strcmp(row.name, name) == 0) {
            return row.type;
        }
    }
    return Unknown;
}

bool Attribute::checkType(const StructElement *element) const
{
    // Without an element, or with one whose type is not known, there are no groups to judge by.
    // The attribute is then accepted and its value is not tested either.
    if (!element) {
        return true;
    }
    bool known;
    const unsigned groups = groupsOf(element, &known);
    if (!known) {
        return true;
    }
    const AttributeRow *row = rowOfType(type);
    // A type without a row fails here too, as UserProperty would. parseAttributes stores user
    // properties without calling this check.
    if (!row || !inGroups(*row, groups)) {
        return false;
    }
    return passes(row->rule, value);
}

// N and V are required, and a fault in either gives null. F and H are optional: one of the wrong
// type is reported with a warning and left out, and the property is kept.
std::unique_ptr<Attribute> Attribute::parseUserProperty(Dict *property)
{
    GooString propertyName;
    Object n = property->lookup("N");
    if (n.isString()) {
        propertyName = GooString(*n.getString());
    } else if (n.isName()) {
        propertyName = GooString(n.getNameString());
    } else {
        error(errSyntaxError, -1, "N object is wrong type ({0:s})", n.getTypeName());
        return nullptr;
    }
    Object v = property->lookup("V");
    // V may be of any type but null, because a user property has no value rule.
    if (v.isNullObject()) {
        error(errSyntaxError, -1, "V object is wrong type ({0:s})", v.getTypeName());
        return nullptr;
    }
    auto attribute = std::make_unique<Attribute>(std::move(propertyName), &v);
    if (Object f = property->lookup("F"); f.isString()) {
        attribute->setFormattedValue(std::string(*f.getString()));
    } else if (!f.isNullObject()) {
        error(errSyntaxWarning, -1, "F object is wrong type ({0:s})", f.getTypeName());
    }
    if (Object h = property->lookup("H"); h.isBool()) {
        attribute->setHidden(h.getBool());
    } else if (!h.isNullObject()) {
        error(errSyntaxWarning, -1, "H object is wrong type ({0:s})", h.getTypeName());
    }
    return attribute;
}

//------------------------------------------------------------------------
// Attributes of an element
//------------------------------------------------------------------------

void StructElement::parseAttributes(Dict *attributes, bool keepExisting)
{
    // Without this record there is nowhere to store attributes, so the dictionary is passed over.
    StructData *data = structData();
    if (!data) {
        return;
    }
    Object o = attributes->lookup("O");
    // A missing O is skipped silently, while one that is present but no name is reported. Either
    // way nothing is stored, because the owner decides how the other entries are read.
    if (o.isNullObject()) {
        return;
    }
    if (!o.isName()) {
        error(errSyntaxWarning, -1, "O is wrong type ({0:s})", o.getTypeName());
        return;
    }
    // User properties come as a list of dictionaries under P and not as keys of this dictionary,
    // so they take a path of their own. A bad item is reported and skipped, and the items after it
    // are still read.
    if (o.isNameEqual("UserProperties")) {
        Object p = attributes->lookup("P");
        if (!p.isArray()) {
            return;
        }
        for (int i = 0; i < p.arrayGetLength(); ++i) {
            Object item = p.getArrayItem(i);
            if (!item.isDictObject()) {
                error(errSyntaxWarning, -1, "Item in P is wrong type ({0:s})", item.getTypeName());
            } else if (std::unique_ptr<Attribute> property = Attribute::parseUserProperty(item.getDictPtr())) {
                data->attributes.push_back(std::move(property));
            } else {
                error(errSyntaxWarning, -1, "Item in P is invalid");
            }
        }
        return;
    }
    // One owner holds for all the keys of the dictionary. It is looked up before the loop, so an
    // unknown owner stores nothing.
    const OwnerRow *owner = ownerOfName(o.getNameString());
    if (!owner) {
        error(errSyntaxWarning, -1, "O object is invalid value ({0:r})", &o.getNameString());
        return;
    }

    for (int i = 0; i < attributes->getLength(); ++i) {
        const char *key = attributes->getKey(i);
        if (std::strcmp(key, "O") == 0) {
            continue;
        }
        // Passing this element limits the search to the groups of its type, so a valid attribute
        // name in the wrong kind of element comes back as Unknown.
        const Attribute::Type attributeType = Attribute::getTypeForName(key, this);
        // With keepExisting set, an attribute already stored wins by type alone: a Color from
        // Layout keeps out a Color from CSS-2.00, whatever their priorities. Without it both are
        // stored, and findAttribute chooses between them.
        if (keepExisting) {
            bool present = false;
            for (const std::unique_ptr<Attribute> &existing : data->attributes) {
                present = present || existing->getType() == attributeType;
            }
            if (present) {
                continue;
            }
        }
        if (attributeType == Attribute::Unknown) {
            const std::string keyText(key);
            error(errSyntaxWarning, -1, "Wrong Attribute '{0:r}' in element {1:s}", &keyText, getTypeName());
            continue;
        }
        Object value = attributes->getVal(i);
        auto attribute = std::make_unique<Attribute>(attributeType, &value);
        // The constructor has left the owner unknown. It must be set before the attribute is
        // stored, because findAttribute ranks and filters by it.
        attribute->setOwner(owner->owner);
        // Only an attribute that passes is moved into the list. A refused one is still held here,
        // so the warning can use its name, and is freed at the end of this pass.
        if (attribute->checkType(this)) {
            data->attributes.push_back(std::move(attribute));
        } else {
            error(errSyntaxWarning, -1, "Attribute {0:s} value is of wrong type ({1:s})", attribute->getTypeName(),
                  value.getTypeName());
        }
    }
}

// Looks at the nearest element first and climbs only if that is allowed. The result belongs to the
// element that holds it. Null means that nothing was set, not that a default applies;
// getDefaultValue supplies that separately.
const Attribute *StructElement::findAttribute(Attribute::Type attributeType, bool inherit, Attribute::Owner owner) const
{
    const AttributeRow *row = rowOfType(attributeType);
    // Types outside the table (user properties among them) have no row to search by.
    if (!row) {
        return nullptr;
    }
    // A loop rather than recursion: the chain of ancestors is as long as the tree is deep.
    for (const StructElement *element = this; element;) {
        // A content item is passed over in favor of its parent even when inherit is false, so a
        // query on content is answered by the element that encloses it.
        if (element->isContent()) {
            element = element->parent;
            continue;
        }
        const Attribute *found = nullptr;
        if (const StructData *data = element->structData()) {
            for (const std::unique_ptr<Attribute> &attribute : data->attributes) {
                if (attribute->getType() != attributeType) {
                    continue;
                }
                // Given an owner, the first attribute from that owner is taken and the others are
                // ignored. With UnknownOwner the whole list is scanned for the best rank: if
                // Layout (7) comes first and CSS-1.00 (5) later, the later one replaces it. The
                // strict comparison keeps the earlier of two equals.
                if (owner != Attribute::UnknownOwner) {
                    if (attribute->getOwner() == owner) {
                        found = attribute.get();
                        break;
                    }
                } else if (!found || ownerPosition(attribute->getOwner()) < ownerPosition(found->getOwner())) {
                    found = attribute.get();
                }
            }
        }
        // Distance counts before owner priority: an attribute found here is returned even if an
        // ancestor has one from a higher-ranked owner.
        if (found) {
            return found;
        }
        // Climbing needs both the caller's consent and an attribute that inherits. With inherit
        // set, Color goes on to the parent, but Placement stops here.
        if (!inherit || !row->inherited) {
            return nullptr;
        }
        element = element->parent;
    }
    // The climb has gone past the topmost element without finding the attribute.
    return nullptr;
}
