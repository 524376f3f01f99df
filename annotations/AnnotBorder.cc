/*
 * Reads an annotation's border from either PDF form, keeps it as width, dash and style in a shared
 * base, and writes it back in the form it was read from. Both parsing constructors pass dash
 * entries to parseDashArray, which also turns the style to dashed. Bad input still leaves a usable
 * object: the array form drops to width 0, while the dictionary form falls back to its defaults
 * key by key. getAnnotBorderStroke then flattens either form into plain values for drawing.
 */
#include "annotations/AnnotBorder.h"

#include <algorithm>

#include "interpreter/GfxAnnot.h"
#include "objects/Array.h"
#include "objects/Dict.h"

namespace {

// Only the first ten dash entries are checked: longer arrays are kept, but no writer makes them and a hostile
// one should not cost a check per entry.
constexpr int maxCheckedDashEntries = 10;

Object realArray(XRef *xref, const std::vector<double> &values)
{
    auto array = std::make_unique<Array>(xref);
    for (double v : values) {
        array->add(Object(v));
    }
    return Object(std::move(array));
}

} // namespace

AnnotBorder::AnnotBorder() = default;

AnnotBorder::~AnnotBorder() = default;

bool AnnotBorder::parseDashArray(const Object *dashObj)
{
    // The value is used as an array without a check, so callers must test isArray() first; both
    // constructors do.
    const Array *array = dashObj->getArray();
    const int n = array->getLength();
    // Entries go into a local vector and reach the member only after the checks pass, which is how
    // a rejected array leaves dash and style as they were.
    std::vector<double> parsed(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < std::min(n, maxCheckedDashEntries); ++i) {
        const Object entry = array->get(i);
        if (!entry.isNum() || entry.getNumber() < 0) {
            return false;
        }
        parsed[static_cast<size_t>(i)] = entry.getNumber();
    }
    dash = std::move(parsed);
    style = borderDashed;
    return true;
}

void AnnotBorder::copyCommonTo(AnnotBorder *other) const
{
    other->width = width;
    other->dash = dash;
    other->style = style;
}

//------------------------------------------------------------------------
// The /Border array
//------------------------------------------------------------------------

AnnotBorderArray::AnnotBorderArray() = default;

// Reads [horizontal corner, vertical corner, width] with an optional dash array as fourth entry.
// Any other length gives width 0 at once, with both corners left at 0.
AnnotBorderArray::AnnotBorderArray(const Array &array)
{
    const int length = array.getLength();
    if (length != 3 && length != 4) {
        width = 0;
        return;
    }
    bool correct = true;
    // The order of these pointers is the order of the entries in the array: [2 3 1] gives corners
    // 2 and 3 and width 1.
    double *fields[3] = {&horizontalCorner, &verticalCorner, &width};
    for (int i = 0; i < 3; ++i) {
        const Object entry = array.get(i);
        if (entry.isNum()) {
            *fields[i] = entry.getNumber();
        } else {
            correct = false;
        }
    }
    if (length == 4) {
        const Object dashObj = array.get(3);
        // The short circuit keeps the dash from being parsed once one of the three numbers was
        // wrong, so the style then stays solid.
        correct = correct && dashObj.isArray() && parseDashArray(&dashObj);
    }
    if (!correct) {
        width = 0;
    }
}

Object AnnotBorderArray::writeToObject(XRef *xref) const
{
    auto array = std::make_unique<Array>(xref);
    array->add(Object(horizontalCorner));
    array->add(Object(verticalCorner));
    array->add(Object(width));
    if (!dash.empty()) {
        array->add(realArray(xref, dash));
    }
    return Object(std::move(array));
}

std::unique_ptr<AnnotBorder> AnnotBorderArray::copy() const
{
    auto other = std::make_unique<AnnotBorderArray>();
    copyCommonTo(other.get());
    other->horizontalCorner = horizontalCorner;
    other->verticalCorner = verticalCorner;
    return other;
}

//------------------------------------------------------------------------
// The /BS dictionary
//------------------------------------------------------------------------

AnnotBorderBS::AnnotBorderBS() = default;

AnnotBorderBS::AnnotBorderBS(Dict *dict)
{
    const Object widthObj = dict->lookup("W");
    // A missing or non-numeric width becomes 1, but an explicit 0 is kept.
    width = widthObj.isNum() ? widthObj.getNumber() : 1;

    const Object styleObj = dict->lookup("S");
    // The length is tested before the first character is read, so an empty name or a longer one
    // such as /Dashed leaves the style solid.
    if (styleObj.isName() && styleObj.getNameString().size() == 1) {
        switch (styleObj.getNameString()[0]) {
        case 'D':
            style = borderDashed;
            break;
        case 'B':
            style = borderBeveled;
            break;
        case 'I':
            style = borderInset;
            break;
        case 'U':
            style = borderUnderlined;
            break;
        default:
            style = borderSolid;
            break;
        }
    }
    // A dash array is looked up only for the dashed style. If it is absent or rejected, the dash
    // becomes {3}, so a dashed border read here has a dash pattern to draw with.
    if (style == borderDashed) {
        const Object dashObj = dict->lookup("D");
        if (!dashObj.isArray() || !parseDashArray(&dashObj)) {
            dash = {3};
        }
    }
}

Object AnnotBorderBS::writeToObject(XRef *xref) const
{
    auto dict = std::make_unique<Dict>(xref);
    dict->set("W", Object(width));
    const char *styleName = style == borderDashed       ? "D"
                            : style == borderBeveled    ? "B"
                            : style == borderInset      ? "I"
                            : style == borderUnderlined ? "U"
                                                        : "S";
    dict->set("S", Object(objName, styleName));
    if (style == borderDashed && !dash.empty()) {
        dict->set("D", realArray(xref, dash));
    }
    return Object(std::move(dict));
}

std::unique_ptr<AnnotBorder> AnnotBorderBS::copy() const
{
    auto other = std::make_unique<AnnotBorderBS>();
    copyCommonTo(other.get());
    return other;
}

GfxAnnotBorderStroke getAnnotBorderStroke(const AnnotBorder &border)
{
    return {border.getWidth(), static_cast<int>(border.getStyle()), border.getDash()};
}
