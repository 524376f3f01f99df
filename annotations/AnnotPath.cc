/*
 * Turns a flat array of numbers into points and answers lookups by index.
 */
#include "annotations/AnnotPath.h"

#include "base/Error.h"
#include "objects/Array.h"

AnnotPath::AnnotPath() = default;

AnnotPath::AnnotPath(const Array &array)
{
    parsePathArray(array);
}

AnnotPath::AnnotPath(std::vector<AnnotCoord> &&coordsA) : coords(std::move(coordsA)) {}

double AnnotPath::getX(int i) const
{
    return i >= 0 && i < getCoordsLength() ? coords[static_cast<size_t>(i)].x : 0;
}

double AnnotPath::getY(int i) const
{
    return i >= 0 && i < getCoordsLength() ? coords[static_cast<size_t>(i)].y : 0;
}

void AnnotPath::parsePathArray(const Array &array)
{
    const int length = array.getLength();
    if (length % 2 != 0) {
        error(errSyntaxError, -1, "Bad Annot Path");
        return;
    }
    // Filled apart from coords and moved in only at the end, so a bad entry halfway leaves no
    // partial path. i / 2 picks the point and the parity of i its x or y: entries 2 and 3 make
    // point 1.
    std::vector<AnnotCoord> parsed(static_cast<size_t>(length / 2));
    for (int i = 0; i < length; ++i) {
        const Object entry = array.get(i);
        if (!entry.isNum()) {
            return;
        }
        AnnotCoord &coord = parsed[static_cast<size_t>(i / 2)];
        (i % 2 == 0 ? coord.x : coord.y) = entry.getNumber();
    }
    coords = std::move(parsed);
}
