#ifndef CORVANE_ANNOTATIONS_ANNOTCOLOR_H
#define CORVANE_ANNOTATIONS_ANNOTCOLOR_H

// The colour of an annotation (/C, /IC and the colours of default appearances): none, gray, RGB or CMYK,
// each component in 0..1.

#include "objects/Object.h"

class Array;
class XRef;

class AnnotColor
{
public:
    // Transparent: no colour at all.
    AnnotColor();
    explicit AnnotColor(double gray);
    AnnotColor(double r, double g, double b);
    AnnotColor(double c, double m, double y, double k);
    // Up to four entries of a colour array; `adjust` lightens (> 0) or darkens (< 0) the colour read.
    AnnotColor(const Array &array, int adjust = 0);

    // Half way towards white for adjust > 0, towards black for adjust < 0 (the other way round for CMYK, whose
    // components grow darker).
    void adjustColor(int adjust);
    // Null for a transparent colour, so that setting it removes the key; else an array of the components.
    Object writeToObject(XRef *xref) const;

    // 0 transparent, 1 gray, 3 RGB, 4 CMYK; an array of two numbers gives 2, a colour no operator paints.
    int getCount() const { return count; }
    const double *getValues() const { return values; }

private:
    double values[4] = {0, 0, 0, 0};
    int count = 0;
};

#endif
