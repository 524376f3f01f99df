#ifndef CORVANE_INTERPRETER_GFXANNOT_H
#define CORVANE_INTERPRETER_GFXANNOT_H

// What Gfx::drawAnnot reads of an annotation's border and colour when it strokes the simple border. The value
// types belong to the annotations, above the interpreter; they define these readers beside themselves, a
// link-time edge with no include upwards.

#include <vector>

class AnnotBorder;
class AnnotColor;

struct GfxAnnotBorderStroke
{
    double width;
    // 0 solid, 1 dashed, 2 beveled, 3 inset, 4 underlined.
    int style;
    std::vector<double> dash;
};

GfxAnnotBorderStroke getAnnotBorderStroke(const AnnotBorder &border);
// The number of components in use (0 for a transparent colour) and all four values.
int getAnnotColorValues(const AnnotColor &color, double values[4]);

#endif
