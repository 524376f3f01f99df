#ifndef CORVANE_DOCUMENT_STRUCTELEMENT_H
#define CORVANE_DOCUMENT_STRUCTELEMENT_H

// The nodes of the logical structure tree: structure elements with their type, strings, attributes and
// children, and the marked-content and object references that tie them to page content.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/GooString.h"
#include "objects/Object.h"

class Dict;
class StructElement;
class StructTreeRoot;

// Made by the interpreter's marked-content device; the structure tree only hands them on.
class MarkedContentOutputDev;
class TextSpan;
using TextSpanArray = std::vector<TextSpan>;

// One attribute of an element: a standard one of the fixed attribute table, with the owner that defines it,
// or a user property with a free name.
class Attribute
{
public:
    enum Type
    {
        Unknown = 0,
        UserProperty,
        Placement,
        WritingMode,
        BackgroundColor,
        BorderColor,
        BorderStyle,
        BorderThickness,
        Color,
        Padding,
        SpaceBefore,
        SpaceAfter,
        StartIndent,
        EndIndent,
        TextIndent,
        TextAlign,
        BBox,
        Width,
        Height,
        BlockAlign,
        InlineAlign,
        TBorderStyle,
        TPadding,
        BaselineShift,
        LineHeight,
        TextDecorationColor,
        TextDecorationThickness,
        TextDecorationType,
        RubyAlign,
        RubyPosition,
        GlyphOrientationVertical,
        ColumnCount,
        ColumnGap,
        ColumnWidths,
        ListNumbering,
        Role,
        checked,
        Desc,
        RowSpan,
        ColSpan,
        Headers,
        Scope,
        Summary,
    };

    enum Owner
    {
        UnknownOwner = 0,
        UserProperties,
        Layout,
        List,
        PrintField,
        Table,
        XML_1_00,
        HTML_3_20,
        HTML_4_01,
        OEB_1_00,
        RTF_1_05,
        CSS_1_00,
        CSS_2_00,
    };

    Attribute(Type typeA, const Object *valueA);
    Attribute(GooString &&nameA, const Object *valueA);
    ~Attribute();
    Attribute(const Attribute &) = delete;
    Attribute &operator=(const Attribute &) = delete;

    bool isOk() const { return type != Unknown; }
    Type getType() const { return type; }
    Owner getOwner() const { return owner; }
    const char *getTypeName() const;
    const char *getOwnerName() const;
    const Object *getValue() const { return &value; }
    static const Object *getDefaultValue(Type type);
    // The user property's name; empty for standard attributes.
    const GooString *getName() const { return &name; }
    unsigned getRevision() const { return revision; }
    void setRevision(unsigned revisionA) { revision = revisionA; }
    bool isHidden() const { return hidden; }
    void setHidden(bool hiddenA) { hidden = hiddenA; }
    const std::optional<std::string> &getFormattedValue() const { return formatted; }
    void setFormattedValue(const std::optional<std::string> &formattedA) { formatted = formattedA; }
    void setOwner(Owner ownerA) { owner = ownerA; }

    // The attribute type of `name` among the groups `element` may use (all groups without an element); Unknown
    // when none has it.
    static Type getTypeForName(const char *name, const StructElement *element = nullptr);
    // Whether the value is one the attribute's row accepts for an element of that type.
    bool checkType(const StructElement *element = nullptr) const;
    // A user property from an item of a UserProperties P array; null when it is not one. Owned by the caller.
    static std::unique_ptr<Attribute> parseUserProperty(Dict *property);

private:
    Type type;
    Owner owner;
    unsigned revision = 0;
    GooString name;
    Object value;
    bool hidden = false;
    std::optional<std::string> formatted;
};

class StructElement
{
public:
    enum Type
    {
        Unknown = 0,
        MCID,
        OBJR,
        Document,
        Part,
        Art,
        Sect,
        Div,
        Span,
        Quote,
        Note,
        Reference,
        BibEntry,
        Code,
        Link,
        Annot,
        BlockQuote,
        Caption,
        NonStruct,
        TOC,
        TOCI,
        Index,
        Private,
        P,
        H,
        H1,
        H2,
        H3,
        H4,
        H5,
        H6,
        L,
        LI,
        Lbl,
        LBody,
        Table,
        TR,
        TH,
        TD,
        THead,
        TFoot,
        TBody,
        Ruby,
        RB,
        RT,
        RP,
        Warichu,
        WT,
        WP,
        Figure,
        Formula,
        Form,
    };

    // A structure element; the caller drops it when its type stays Unknown. `seen` records the objects of the
    // whole walk.
    StructElement(Dict *elementDict, StructTreeRoot *treeRootA, StructElement *parentA, RefRecursionChecker &seen);
    // A marked-content reference.
    StructElement(int mcid, StructTreeRoot *treeRootA, StructElement *parentA);
    // An object reference.
    StructElement(const Ref &ref, StructTreeRoot *treeRootA, StructElement *parentA);
    ~StructElement();
    StructElement(const StructElement &) = delete;
    StructElement &operator=(const StructElement &) = delete;

    Type getType() const { return type; }
    const char *getTypeName() const;
    bool isOk() const { return type != Unknown; }
    bool isContent() const { return type == MCID || type == OBJR; }
    bool isBlock() const;
    bool isInline() const;
    bool isGrouping() const;

    StructTreeRoot *getStructTreeRoot() const { return treeRoot; }
    StructElement *getParent() const { return parent; }
    // -1 for anything but a marked-content reference.
    int getMCID() const;
    // The invalid reference for anything but an object reference.
    Ref getObjectRef() const;
    // From P; the invalid reference for content items.
    Ref getParentRef() const;

    bool hasPageRef() const;
    // The first Pg that is an indirect reference, from this element up.
    bool getPageRef(Ref &ref) const;
    bool getStmRef(Ref &ref) const;

    // Null for content items and for strings the element does not give.
    const GooString *getID() const { return structString(&StructData::id); }
    const GooString *getTitle() const { return structString(&StructData::title); }
    const GooString *getLanguage() const { return structString(&StructData::language); }
    const GooString *getAltText() const { return structString(&StructData::altText); }
    const GooString *getActualText() const { return structString(&StructData::actualText); }
    const GooString *getExpandedAbbr() const { return structString(&StructData::expandedAbbr); }
    unsigned getRevision() const;

    unsigned getNumChildren() const;
    // Null outside 0 to getNumChildren() - 1.
    const StructElement *getChild(int i) const;
    StructElement *getChild(int i);
    unsigned getNumAttributes() const;
    const Attribute *getAttribute(int i) const;
    Attribute *getAttribute(int i);

    // The attribute of `attributeType`, of this element or, with `inherit` and for inherited types, of the
    // nearest ancestor that has one; owner UnknownOwner takes the owner of highest priority.
    const Attribute *findAttribute(Attribute::Type attributeType, bool inherit = false,
                                   Attribute::Owner owner = Attribute::UnknownOwner) const;

    // Appends the text of this marked-content item, or with `recursive` of every item below this element, to
    // `string`, creating it when null; null for a structure element without `recursive`. A created string
    // belongs to the caller.
    GooString *appendSubTreeText(GooString *string = nullptr, bool recursive = true) const;
    // The spans `device` collects over the page of this item (every page when no ancestor names one).
    const TextSpanArray &getTextSpansInternal(MarkedContentOutputDev &device) const;

    // Appends the attributes of one attribute dictionary; with `keepExisting`, a type the element already has
    // is left out.
    void parseAttributes(Dict *attributes, bool keepExisting = false);

private:
    struct StructData
    {
        // Out of line: the defaults below are not usable while StructElement is still incomplete.
        StructData();
        StructData(StructData &&) noexcept;
        ~StructData();

        Ref parentRef = Ref::INVALID();
        std::unique_ptr<GooString> altText;
        std::unique_ptr<GooString> actualText;
        std::unique_ptr<GooString> id;
        std::unique_ptr<GooString> title;
        std::unique_ptr<GooString> expandedAbbr;
        std::unique_ptr<GooString> language;
        unsigned revision = 0;
        std::vector<std::unique_ptr<StructElement>> elements;
        std::vector<std::unique_ptr<Attribute>> attributes;
    };

    const GooString *structString(std::unique_ptr<GooString> StructData::*field) const;
    StructData *structData() { return std::get_if<StructData>(&payload); }
    const StructData *structData() const { return std::get_if<StructData>(&payload); }

    void parse(Dict *elementDict);
    bool resolveType(const Object &s);
    void parseAttributeArray(const Object &array, bool keepExisting, const char *wrongItemMessage);
    void parseChildren(Dict *elementDict, RefRecursionChecker &seen);
    // The child kept, or null.
    StructElement *parseChild(const Object &stored, const Object &fetched, RefRecursionChecker &seen);

    Type type;
    StructTreeRoot *treeRoot;
    StructElement *parent;
    // The levels above this node, which bound every walk that follows parents or children.
    int depth;
    Object pageRef;
    Object stmRef;
    std::variant<StructData, int, Ref> payload;
};

// The groups of the attribute table, in the order attribute names are searched.
enum class StructAttributeGroup
{
    Layout,
    Block,
    Inline,
    Ruby,
    Columns,
    List,
    PrintField,
    Table,
    TableCell,
};
// The groups an element type may use, as bits 1 << group; `known` is false for a type outside the table.
unsigned structTypeAttributeGroups(StructElement::Type type, bool *known);

#endif
