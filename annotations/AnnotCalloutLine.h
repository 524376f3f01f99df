#ifndef CORVANE_ANNOTATIONS_ANNOTCALLOUTLINE_H
#define CORVANE_ANNOTATIONS_ANNOTCALLOUTLINE_H

// The callout line of a free-text annotation: two points, or three with a knee; the form is told by the
// dynamic type.

class AnnotCalloutLine
{
public:
    AnnotCalloutLine(double x1A, double y1A, double x2A, double y2A) : x1(x1A), y1(y1A), x2(x2A), y2(y2A) {}
    virtual ~AnnotCalloutLine() = default;
    AnnotCalloutLine(const AnnotCalloutLine &) = default;
    AnnotCalloutLine &operator=(const AnnotCalloutLine &) = default;

    double getX1() const { return x1; }
    double getY1() const { return y1; }
    double getX2() const { return x2; }
    double getY2() const { return y2; }

private:
    double x1, y1, x2, y2;
};

class AnnotCalloutMultiLine : public AnnotCalloutLine
{
public:
    AnnotCalloutMultiLine(double x1A, double y1A, double x2A, double y2A, double x3A, double y3A)
        : AnnotCalloutLine(x1A, y1A, x2A, y2A), x3(x3A), y3(y3A)
    {
    }

    double getX3() const { return x3; }
    double getY3() const { return y3; }

private:
    double x3, y3;
};

#endif
