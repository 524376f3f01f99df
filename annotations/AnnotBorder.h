#ifndef CORVANE_ANNOTATIONS_ANNOTBORDER_H
#define CORVANE_ANNOTATIONS_ANNOTBORDER_H

// The border of an annotation, in its two forms: the /Border array (corner radii, width, dash) and the /BS
// border-style dictionary (width, style, dash). Its annotation owns it.

#include <memory>
#include <vector>

#include "objects/Object.h"

class Array;
class Dict;
class XRef;

class AnnotBorder
{
public:
    enum AnnotBorderType
    {
        typeArray = 0,
        typeBS = 1
    };
    enum AnnotBorderStyle
    {
        borderSolid = 0,
        borderDashed = 1,
        borderBeveled = 2,
        borderInset = 3,
        borderUnderlined = 4
    };

    virtual ~AnnotBorder();
    AnnotBorder(const AnnotBorder &) = delete;
    AnnotBorder &operator=(const AnnotBorder &) = delete;

    virtual void setWidth(double widthA) { width = widthA; }
    virtual AnnotBorderType getType() const = 0;
    virtual double getWidth() const { return width; }
    virtual const std::vector<double> &getDash() const { return dash; }
    virtual AnnotBorderStyle getStyle() const { return style; }
    virtual Object writeToObject(XRef *xref) const = 0;
    virtual std::unique_ptr<AnnotBorder> copy() const = 0;

    // Takes a dash array of non-negative numbers (the first ten are checked) and makes the border dashed;
    // false, with the border unchanged, for anything else.
    bool parseDashArray(const Object *dashObj);

protected:
    AnnotBorder();
    void copyCommonTo(AnnotBorder *other) const;

    double width = 1;
    std::vector<double> dash;
    AnnotBorderStyle style = borderSolid;
};

class AnnotBorderArray : public AnnotBorder
{
public:
    AnnotBorderArray();
    explicit AnnotBorderArray(const Array &array);

    AnnotBorderType getType() const override { return typeArray; }
    Object writeToObject(XRef *xref) const override;
    std::unique_ptr<AnnotBorder> copy() const override;

    void setHorizontalCorner(double hc) { horizontalCorner = hc; }
    void setVerticalCorner(double vc) { verticalCorner = vc; }
    double getHorizontalCorner() const { return horizontalCorner; }
    double getVerticalCorner() const { return verticalCorner; }

private:
    double horizontalCorner = 0;
    double verticalCorner = 0;
};

class AnnotBorderBS : public AnnotBorder
{
public:
    // Width 1, solid, no dash: the border of annotations that give none.
    AnnotBorderBS();
    explicit AnnotBorderBS(Dict *dict);

    AnnotBorderType getType() const override { return typeBS; }
    Object writeToObject(XRef *xref) const override;
    std::unique_ptr<AnnotBorder> copy() const override;
};

#endif
