/*
 * Builds a form's field tree from PDF dictionaries, then answers name lookups, searches, resets
 * and redraws by walking it. The constructor does the reading: it joins or starts the shared tree
 * record, then goes through Kids, where a kid becomes a widget of this field or a child field
 * whose own constructor repeats the process. Either kind of kid shuts out the other, so later
 * walks test `terminal` and visit just `widgets` or `children`. The tree record holds the object
 * numbers already read under one root and leads to the reading limits. Changes to T and Ff go to
 * the member, the dictionary and the XRef together.
 */
#include "forms/FormField.h"

#include <cctype>
#include <climits>
#include <cstdio>

#include "base/Error.h"
#include "document/PDFDoc.h"
#include "forms/Form.h"
#include "forms/FormFieldButton.h"
#include "forms/FormFieldChoice.h"
#include "forms/FormFieldSignature.h"
#include "forms/FormFieldText.h"
#include "forms/FormFieldTree.h"
#include "forms/FormWidget.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

namespace {

bool isUtf16BE(const std::string &s)
{
    // The casts matter where char is signed: the byte 0xfe would then compare as -2 and the mark
    // would not be recognised.
    return s.size() >= 2 && static_cast<unsigned char>(s[0]) == 0xfe && static_cast<unsigned char>(s[1]) == 0xff;
}

// A text string's UTF-16BE code units without the byte-order mark, converted from PDFDocEncoding when it has none.
std::string utf16Units(const std::string &s)
{
    return isUtf16BE(s) ? s.substr(2) : pdfDocEncodingToUTF16(s).substr(2);
}

// One decimal integer as the formatted input's "%d" reads it: white space, a sign, digits.
bool scanInt(const std::string &text, size_t *pos, int *value)
{
    // Works on a local index, so that `pos` and `value` change only when a whole integer in range
    // has been read.
    size_t i = *pos;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t digits = i;
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        // Stops before `v` can overflow on a long run of digits. One more than INT_MAX is let
        // through because the sign is applied later: "-2147483648" ends as INT_MIN, while
        // "2147483648" passes here and is refused by the range test below.
        if (v > static_cast<long long>(INT_MAX) + 1) {
            return false;
        }
    }
    if (i == digits) {
        return false;
    }
    v = negative ? -v : v;
    if (v > INT_MAX || v < INT_MIN) {
        return false;
    }
    *value = static_cast<int>(v);
    *pos = i;
    return true;
}

} // namespace

// The base part of a field is complete before its derived part starts, so the kind has to come in
// as `t`: _createWidget needs it while the kids are read, when the object is not yet a button,
// text, choice or signature field.
FormField::FormField(PDFDoc *docA, Object &&aobj, const Ref aref, FormField *parentA, std::set<int> *usedParents,
                     FormFieldType t)
    : type(t), ref(aref), obj(std::move(aobj)), doc(docA), xref(docA->getXRef()), parent(parentA)
{
    if (parent) {
        tree = parent->tree;
    } else {
        // A root starts a tree of its own. The `trees` record above it is the current one if there
        // is one, so that several roots can share limits and reports; a root built outside such a
        // run gets a fresh record.
        tree = std::make_shared<FormFieldTree>();
        const std::shared_ptr<FormFieldTrees> &current = FormFieldTrees::current();
        tree->trees = current ? current : std::make_shared<FormFieldTrees>(doc);
    }
    // Entered before the kids are read, so that a descendant listing this object in its Kids is
    // turned away. This also covers the root, which `usedParents` leaves out.
    tree->members.insert(ref.num);

    Dict *dict = obj.getDictPtr();
    const std::set<int> none;
    // Children are built here, before this field's flags, names and quadding are set. Their
    // constructors can use its dictionary, reference, type and tree, but not the members filled in
    // below.
    readKids(dict, usedParents ? *usedParents : none);

    if (const Object ff = lookupInherited("Ff"); ff.isInt()) {
        const auto flags = static_cast<unsigned int>(ff.getInt());
        readOnly = flags & 0x1;
        noExport = flags & 0x4;
    }
    if (const Object da = lookupInherited("DA"); da.isString()) {
        defaultAppearance = *da.getString();
    }
    // The range test keeps the cast within the three justifications. A Q of 3, or one that is not
    // an integer, leaves `quaddingSet` false and the text left justified.
    if (const Object q = lookupInherited("Q"); q.isInt() && q.getInt() >= 0 && q.getInt() <= 2) {
        quaddingSet = true;
        quadding = static_cast<VariableTextQuadding>(q.getInt());
    }
    // T, TU and TM belong to this one node, so they are read from its own dictionary, without the
    // inherited lookup used for Ff, DA and Q.
    if (const Object t1 = dict->lookup("T"); t1.isString()) {
        partialName = t1.getString()->copy();
    }
    if (const Object tu = dict->lookup("TU"); tu.isString()) {
        alternateUiName = tu.getString()->copy();
    }
    if (const Object tm = dict->lookup("TM"); tm.isString()) {
        mappingName = tm.getString()->copy();
    }
}

// Defined here because destroying `widgets` needs the complete FormWidget type, which the header
// only declares.
FormField::~FormField() = default;

// `usedParents` is the path from below the root down to this field, so its size is also the depth
// reached. The kids are taken in file order, and the first one accepted decides whether the field
// holds widgets or child fields.
void FormField::readKids(Dict *dict, const std::set<int> &usedParents)
{
    FormFieldTrees *trees = tree->trees.get();
    // Trees that have made all they may read no more kids: each would only be fetched to be dropped.
    if (trees->isExhausted()) {
        return;
    }
    const Object kids = dict->lookup("Kids");
    if (!kids.isArray()) {
        // Without a Kids array, field and widget annotation may be one merged dictionary; the
        // widget then gets the field's own object and reference. A merged kid has already passed
        // takeNode once as a field in its parent's loop, and asks again here as a widget.
        if (dict->lookup("Subtype").isNameEqual("Widget") && trees->takeNode()) {
            _createWidget(&obj, ref);
        }
        return;
    }

    for (int i = 0; i < kids.arrayGetLength(); ++i) {
        const Object &childRef = kids.getArrayItemUnfetched(i);
        if (!childRef.isRefObject()) {
            error(errSyntaxError, -1, "Invalid form field renference");
            continue;
        }
        Object child = childRef.fetch(xref);
        if (!child.isDictObject()) {
            error(errSyntaxError, -1, "Form field child is not a dictionary");
            continue;
        }
        if (usedParents.size() >= static_cast<size_t>(maxFieldParents)) {
            error(errSyntaxError, -1, "Form kids hierarchy too deep; stopping");
            break;
        }
        const Ref childRefValue = childRef.getRefValue();
        // A kid that is one of its own ancestors would make the recursion endless.
        if (usedParents.count(childRefValue.num)) {
            continue;
        }
        // Kids listing one child twice at each of a few dozen levels would otherwise build billions of fields
        // from a few kilobytes; each object is read once per root's tree, as Fields reads each root once.
        if (tree->members.count(childRefValue.num)) {
            trees->reportRepeatedKid(childRefValue);
            continue;
        }

        Dict *childDict = child.getDictPtr();
        const Object &childParent = childDict->lookupNF("Parent");
        const bool hasParent = childParent.isRefObject() || childParent.isDictObject();
        // Tells a bare widget from a field that is merged with its widget. With Subtype Widget and
        // a Parent, a kid without T is a widget even if it carries FT; with T it is a child field.
        // Without a Parent, a kid that has T or FT is no widget, and the branch below passes over
        // it.
        const bool lacksName = !childDict->lookup("T").isString() && (hasParent || !childDict->lookup("FT").isName());
        const bool isWidget = lacksName && childDict->lookup("Subtype").isNameEqual("Widget");

        if (isWidget) {
            // Only a warning: the widget is still attached to the field whose Kids lists it,
            // whatever its Parent says.
            if (hasParent && !(childParent.isRefObject() && childParent.getRefValue() == ref)) {
                error(errSyntaxWarning, -1, "Widget Annotation's Parent entry not pointing to its parent FormField");
            }
            // Keeps `widgets` and `children` from both being filled. Once a child field exists
            // later widgets are dropped, and once the field is terminal later child fields are, so
            // file order decides.
            if (!terminal && !children.empty()) {
                error(errSyntaxWarning, -1, "Field can't have both Widget AND Field as kids");
                continue;
            }
            if (!trees->takeNode()) {
                break;
            }
            _createWidget(&child, childRefValue);
        } else if (!hasParent) {
            continue;
        } else {
            if (terminal) {
                error(errSyntaxWarning, -1, "Field can't have both Widget AND Field as kids");
                continue;
            }
            if (!trees->takeNode()) {
                break;
            }
            // Each child gets its own copy of the path. With one shared set, siblings would count
            // as each other's ancestors and the size would no longer give the depth.
            std::set<int> childParents(usedParents);
            childParents.insert(childRefValue.num);
            // Moving `child` away ends the use of `childDict` and `childParent`, which point into
            // it.
            children.push_back(Form::createFieldFromDict(std::move(child), doc, childRefValue, this, &childParents));
        }
    }
}

void FormField::_createWidget(Object *widgetObj, Ref aref)
{
    // Set before the kind is known to have a widget class. A field of undefined kind therefore
    // becomes terminal with an empty `widgets`, so being terminal does not promise that a widget
    // at index 0 exists.
    terminal = true;
    // The widget's number is its index in `widgets`, taken before it is appended.
    const auto num = static_cast<unsigned>(widgets.size());
    std::unique_ptr<FormWidget> widget;
    switch (type) {
    case formButton:
        widget = std::make_unique<FormWidgetButton>(doc, widgetObj, num, aref, this);
        break;
    case formText:
        widget = std::make_unique<FormWidgetText>(doc, widgetObj, num, aref, this);
        break;
    case formChoice:
        widget = std::make_unique<FormWidgetChoice>(doc, widgetObj, num, aref, this);
        break;
    case formSignature:
        widget = std::make_unique<FormWidgetSignature>(doc, widgetObj, num, aref, this);
        break;
    default:
        error(errSyntaxWarning, -1, "SubType on non-terminal field, invalid document?");
        return;
    }
    tree->members.insert(aref.num);
    tree->trees->widgetMade();
    widgets.push_back(std::move(widget));
}

Object FormField::lookupInherited(const char *key) const
{
    // The set starts empty for each lookup, since it guards one climb through the Parent entries
    // against loops.
    std::set<int> visitedParents;
    return lookupInheritedEntry(obj.getDictPtr(), key, &visitedParents, tree->trees.get());
}

//------------------------------------------------------------------------
// Names
//------------------------------------------------------------------------

const GooString *FormField::getFullyQualifiedName() const
{
    if (!fullyQualifiedName) {
        fullyQualifiedName = std::make_unique<GooString>(buildFullyQualifiedName());
    }
    return fullyQualifiedName.get();
}

// Climbs the Parent entries of the dictionaries and puts each name found, with its separator, in
// front of the text so far. For "c" under "b" under "a" the text grows from "b." to "a.b.", and
// the field's own name completes "a.b.c". Ancestors without a T add neither name nor full stop.
std::string FormField::buildFullyQualifiedName() const
{
    std::string name;
    bool unicode = false;
    std::set<int> visitedParents;

    Ref parentRef;
    Object parentObj = obj.getDictPtr()->lookup("Parent", &parentRef);
    if (parentRef != Ref::INVALID()) {
        visitedParents.insert(parentRef.num);
    }
    for (int parents = 0; parentObj.isDictObject(); ++parents) {
        // A Parent without a reference cannot be recognised when met again, so the count also
        // bounds the climb. The names gathered up to that point are kept.
        if (parents == maxFieldParents) {
            tree->trees->reportDeepParents();
            break;
        }
        if (const Object t = parentObj.getDictPtr()->lookup("T"); t.isString()) {
            const std::string &parentName = *t.getString();
            if (!unicode && !isUtf16BE(parentName)) {
                name.insert(0, 1, '.');
                name.insert(0, parentName);
            } else {
                if (!unicode) {
                    // The first UTF-16 name converts what was collected so far, with the separator
                    // already in front: "b." becomes the units of ".b.". From then on `name` holds
                    // bare two-byte units, and the byte-order mark is added once, at the end.
                    name = utf16Units("." + name);
                    unicode = true;
                } else {
                    // The length is given because the first byte of this full stop is zero, which
                    // would end a plain C string.
                    name.insert(0, std::string("\0.", 2));
                }
                name.insert(0, utf16Units(parentName));
            }
        }
        Object next = parentObj.getDictPtr()->lookup("Parent", &parentRef);
        if (parentRef != Ref::INVALID() && !visitedParents.insert(parentRef.num).second) {
            error(errSyntaxError, -1, "FormField: Loop while trying to look for Parents");
            break;
        }
        parentObj = std::move(next);
    }

    if (partialName) {
        if (!unicode && !isUtf16BE(*partialName)) {
            name += *partialName;
            return name;
        }
        if (!unicode) {
            name = utf16Units(name);
        }
        name += utf16Units(*partialName);
    } else if (!unicode) {
        // Without a name of its own the field takes its ancestors' name, so the separator left at
        // the end goes: "a.b." becomes "a.b". In UTF-16 it is two bytes long, hence the resize
        // further down.
        if (!name.empty()) {
            name.pop_back();
        }
        return name;
    } else if (name.size() >= 2) {
        name.resize(name.size() - 2);
    }
    return std::string("\xfe\xff") + name;
}

void FormField::setPartialName(const GooString &name)
{
    partialName = name.copy();
    obj.getDictPtr()->set("T", Object(objString, std::string(name)));
    xref->setModifiedObject(&obj, ref);
}

void FormField::setReadOnly(bool value)
{
    // An unchanged value returns early, so the field gets no Ff of its own and is not marked
    // modified.
    if (value == readOnly) {
        return;
    }
    readOnly = value;
    // Starting from the inherited value keeps the other flags, because an Ff in the field's own
    // dictionary hides the one above. An inherited 0x1000 made read-only is written here as
    // 0x1001.
    const Object ff = lookupInherited("Ff");
    int flags = ff.isInt() ? ff.getInt() : 0;
    flags = value ? (flags | 0x1) : (flags & ~0x1);
    obj.getDictPtr()->set("Ff", Object(flags));
    xref->setModifiedObject(&obj, ref);
    updateChildrenAppearance();
}

void FormField::setDefaultAppearance(const std::string &appearance)
{
    defaultAppearance = GooString(appearance);
}

bool FormField::endsAsReferenceText(const std::string &text)
{
    return text.size() >= 2 && text.compare(text.size() - 2, 2, " R") == 0;
}

// Takes "12 0 R" apart into number 12 and generation 0. "Total R" ends the same way but fails at
// the first integer and names nothing.
std::optional<Ref> FormField::scanReferenceText(const std::string &text)
{
    if (!endsAsReferenceText(text)) {
        return std::nullopt;
    }
    size_t pos = 0;
    Ref scanned;
    if (!scanInt(text, &pos, &scanned.num) || !scanInt(text, &pos, &scanned.gen)) {
        return std::nullopt;
    }
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
    if (pos == text.size() || text[pos] != 'R') {
        return std::nullopt;
    }
    return scanned;
}

bool FormField::isAmongExcludedFields(const std::vector<std::string> &excludedFields) const
{
    for (const std::string &entry : excludedFields) {
        // An entry that ends like a reference is not tried as a name, even if it fails to scan.
        // The qualified name is built only when some entry has to be compared with it.
        if (endsAsReferenceText(entry)) {
            if (std::optional<Ref> named = scanReferenceText(entry); named && *named == ref) {
                return true;
            }
        } else if (entry == *getFullyQualifiedName()) {
            return true;
        }
    }
    return false;
}

//------------------------------------------------------------------------
// The subtree
//------------------------------------------------------------------------

void FormField::fillChildrenSiblingsID()
{
    // Only passes the call down; the button fields' override does the linking.
    if (!terminal) {
        for (const auto &child : children) {
            child->fillChildrenSiblingsID();
        }
    }
}

void FormField::createWidgetAnnotations()
{
    if (terminal) {
        for (const auto &widget : widgets) {
            widget->createWidgetAnnotation();
        }
    } else {
        for (const auto &child : children) {
            child->createWidgetAnnotations();
        }
    }
}

FormWidget *FormField::findWidgetByRef(Ref aref)
{
    if (terminal) {
        for (const auto &widget : widgets) {
            if (widget->getWidgetRef() == aref) {
                return widget.get();
            }
        }
    } else {
        for (const auto &child : children) {
            if (FormWidget *found = child->findWidgetByRef(aref)) {
                return found;
            }
        }
    }
    return nullptr;
}

// A field with children is not compared itself, so its reference finds nothing here even though it
// is in the tree. The const_cast lets a const search hand out a field the caller may change.
FormField *FormField::findFieldByRef(Ref aref) const
{
    if (terminal) {
        return ref == aref ? const_cast<FormField *>(this) : nullptr;
    }
    for (const auto &child : children) {
        if (FormField *found = child->findFieldByRef(aref)) {
            return found;
        }
    }
    return nullptr;
}

FormField *FormField::findFieldByFullyQualifiedName(const std::string &name) const
{
    if (terminal) {
        return *getFullyQualifiedName() == name ? const_cast<FormField *>(this) : nullptr;
    }
    for (const auto &child : children) {
        if (FormField *found = child->findFieldByFullyQualifiedName(name)) {
            return found;
        }
    }
    return nullptr;
}

void FormField::updateChildrenAppearance()
{
    if (terminal) {
        for (const auto &widget : widgets) {
            widget->updateWidgetAppearance();
        }
    } else {
        for (const auto &child : children) {
            child->updateChildrenAppearance();
        }
    }
}

// A plain container has no value to restore. Its children are called through the virtual reset, so
// each kind restores its own value and tests itself against the exclusions.
void FormField::reset(const std::vector<std::string> &excludedFields)
{
    resetChildren(excludedFields);
}

void FormField::resetChildren(const std::vector<std::string> &excludedFields)
{
    if (!terminal) {
        for (const auto &child : children) {
            child->reset(excludedFields);
        }
    }
}

void FormField::print(int indent)
{
    // The width given to the empty string produces the indentation.
    std::printf("%*s- (%d %d): [container] terminal: %s children: %zu\n", indent, "", ref.num, ref.gen,
                terminal ? "Yes" : "No", terminal ? widgets.size() : children.size());
}

void FormField::printTree(int indent)
{
    print(indent);
    if (terminal) {
        for (const auto &widget : widgets) {
            widget->print(indent + 4);
        }
    } else {
        for (const auto &child : children) {
            child->printTree(indent + 4);
        }
    }
}
