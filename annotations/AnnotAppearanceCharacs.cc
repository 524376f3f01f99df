/*
 * Reads a widget's /MK dictionary once, in the constructor, into members the object owns. Entries
 * that are missing or of the wrong type leave their member at its default or null, so readers must
 * check the pointers.
 */
#include "annotations/AnnotAppearanceCharacs.h"

#include "objects/Array.h"
#include "objects/Dict.h"

namespace {

// An empty colour array means no colour, not a transparent one.
std::unique_ptr<AnnotColor> readColor(const Dict *dict, const char *key)
{
    const Object obj = dict->lookup(key);
    if (obj.isArray() && obj.arrayGetLength() > 0) {
        return std::make_unique<AnnotColor>(*obj.getArray());
    }
    return nullptr;
}

std::unique_ptr<GooString> readString(const Dict *dict, const char *key)
{
    // The looked-up object is local, so the caller gets a string of its own.
    const Object obj = dict->lookup(key);
    return obj.isString() ? obj.getString()->copy() : nullptr;
}

// Makes a deep copy; null stays null.
template <typename T> std::unique_ptr<T> copyOf(const std::unique_ptr<T> &p)
{
    return p ? std::make_unique<T>(*p) : nullptr;
}

} // namespace

AnnotAppearanceCharacs::AnnotAppearanceCharacs(Dict *dict)
{
    if (!dict) {
        return;
    }
    if (const Object obj = dict->lookup("R"); obj.isInt()) {
        rotation = obj.getInt();
    }
    borderColor = readColor(dict, "BC");
    backColor = readColor(dict, "BG");
    normalCaption = readString(dict, "CA");
    rolloverCaption = readString(dict, "RC");
    alternateCaption = readString(dict, "AC");
    if (const Object obj = dict->lookup("IF"); obj.isDictObject()) {
        iconFit = std::make_unique<AnnotIconFitParams>(obj.getDictPtr());
    }
    if (const Object obj = dict->lookup("TP"); obj.isInt()) {
        position = obj.getInt();
    }
}

AnnotAppearanceCharacs::~AnnotAppearanceCharacs() = default;

// Starts from an empty object, since the copy constructor is deleted, and fills it member by
// member. A new member must be added here too, or copies silently lose it. The result shares
// nothing with this object.
std::unique_ptr<AnnotAppearanceCharacs> AnnotAppearanceCharacs::copy() const
{
    auto other = std::make_unique<AnnotAppearanceCharacs>(nullptr);
    other->rotation = rotation;
    other->borderColor = copyOf(borderColor);
    other->backColor = copyOf(backColor);
    other->normalCaption = copyOf(normalCaption);
    other->rolloverCaption = copyOf(rolloverCaption);
    other->alternateCaption = copyOf(alternateCaption);
    other->iconFit = copyOf(iconFit);
    other->position = position;
    return other;
}
