#ifndef CORVANE_ANNOTATIONS_ANNOTQUADRILATERALS_H
#define CORVANE_ANNOTATIONS_ANNOTQUADRILATERALS_H

// The /QuadPoints of text-markup and link annotations: quadrilaterals of four corners each, in file order.

#include <memory>

class Array;

class AnnotQuadrilaterals
{
public:
    struct AnnotQuadrilateral
    {
        AnnotQuadrilateral() = default;
        AnnotQuadrilateral(double x1A, double y1A, double x2A, double y2A, double x3A, double y3A, double x4A,
                           double y4A)
            : x1(x1A), y1(y1A), x2(x2A), y2(y2A), x3(x3A), y3(y3A), x4(x4A), y4(y4A)
        {
        }
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0, x4 = 0, y4 = 0;
    };

    // Eight numbers a quadrilateral; any other length, or an entry that is no number, gives none.
    explicit AnnotQuadrilaterals(const Array &array);
    AnnotQuadrilaterals(std::unique_ptr<AnnotQuadrilateral[]> &&quads, int count);

    // The corners of quadrilateral i; 0 when there is no such quadrilateral.
    double getX1(int i) const { return valid(i) ? quadrilaterals[i].x1 : 0; }
    double getY1(int i) const { return valid(i) ? quadrilaterals[i].y1 : 0; }
    double getX2(int i) const { return valid(i) ? quadrilaterals[i].x2 : 0; }
    double getY2(int i) const { return valid(i) ? quadrilaterals[i].y2 : 0; }
    double getX3(int i) const { return valid(i) ? quadrilaterals[i].x3 : 0; }
    double getY3(int i) const { return valid(i) ? quadrilaterals[i].y3 : 0; }
    double getX4(int i) const { return valid(i) ? quadrilaterals[i].x4 : 0; }
    double getY4(int i) const { return valid(i) ? quadrilaterals[i].y4 : 0; }
    int getQuadrilateralsLength() const { return quadrilateralsLength; }

private:
    bool valid(int i) const { return i >= 0 && i < quadrilateralsLength; }

    std::unique_ptr<AnnotQuadrilateral[]> quadrilaterals;
    int quadrilateralsLength = 0;
};

#endif
