/*
 * Holds a colour as up to four components plus a count that tells the colour space, and converts
 * it to and from PDF arrays. Unused components stay 0.
 */
#include "annotations/AnnotColor.h"

#include <algorithm>
#include <memory>

#include "interpreter/GfxAnnot.h"
#include "objects/Array.h"

AnnotColor::AnnotColor() = default;

AnnotColor::AnnotColor(double gray) : values{gray, 0, 0, 0}, count(1) {}

AnnotColor::AnnotColor(double r, double g, double b) : values{r, g, b, 0}, count(3) {}

AnnotColor::AnnotColor(double c, double m, double y, double k) : values{c, m, y, k}, count(4) {}

AnnotColor::AnnotColor(const Array &array, int adjust)
{
    count = std::min(array.getLength(), 4);
    for (int i = 0; i < count; ++i) {
        const Object obj = array.get(i);
        // Writers round colours a hair past the range (1.0000001, -0); the nearer bound is what they meant.
        const double v = obj.isNum() ? obj.getNumber() : 0;
        // The comparison with itself is false only for NaN, which std::clamp would let through; it
        // becomes 0 here.
        values[i] = v == v ? std::clamp(v, 0.0, 1.0) : 0;
    }
    adjustColor(adjust);
}

void AnnotColor::adjustColor(int adjust)
{
    // CMYK components grow darker, so the direction is flipped: with adjust 1, gray 0.2 becomes
    // 0.6, but a cyan of 0.4 becomes 0.2.
    if (count == 4) {
        adjust = -adjust;
    }
    if (adjust > 0) {
        for (int i = 0; i < count; ++i) {
            values[i] = 0.5 * values[i] + 0.5;
        }
    } else if (adjust < 0) {
        for (int i = 0; i < count; ++i) {
            values[i] = 0.5 * values[i];
        }
    }
}

Object AnnotColor::writeToObject(XRef *xref) const
{
    if (count == 0) {
        return Object(objNull);
    }
    auto array = std::make_unique<Array>(xref);
    for (int i = 0; i < count; ++i) {
        array->add(Object(values[i]));
    }
    return Object(std::move(array));
}

int getAnnotColorValues(const AnnotColor &color, double values[4])
{
    // Copies four values whatever the count, so the caller's array must have room for four.
    std::copy(color.getValues(), color.getValues() + 4, values);
    return color.getCount();
}
