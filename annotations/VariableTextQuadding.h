#ifndef CORVANE_ANNOTATIONS_VARIABLETEXTQUADDING_H
#define CORVANE_ANNOTATIONS_VARIABLETEXTQUADDING_H

// The alignment of a field's or a free text's lines (Q).
enum class VariableTextQuadding
{
    leftJustified,
    centered,
    rightJustified
};

#endif
