/*
 * Builds the text of a PDF content stream in one string, `buffer`, to which each drawing method
 * appends its operators in the order of the calls. Colour, dash and width operators set the
 * graphics state, so they must be written before the shape that is to use them. Line endings are
 * laid out in a frame where the line runs along +x; moveTo, lineTo and the circle code map each
 * point through the matrix before it is written. The free functions at the top translate ending
 * names and tell callers how much room an ending takes along the line.
 */
#include "annotations/AnnotAppearanceBuilder.h"

#include <cmath>
#include <cstdarg>
#include <iterator>
#include <numbers>

#include "annotations/AnnotBorder.h"
#include "annotations/AnnotColor.h"
#include "base/GooString.h"
#include "graphics/Matrix.h"

namespace {

// The control-point distance of a quarter circle of radius 1 drawn as one cubic Bézier segment.
constexpr double bezierCircle = 0.55228475;

// In the order of AnnotLineEndingStyle.
constexpr const char *lineEndingNames[] = {"Square", "Circle", "Diamond",    "OpenArrow",    "ClosedArrow",
                                           "None",   "Butt",   "ROpenArrow", "RClosedArrow", "Slash"};
constexpr int lineEndingCount = static_cast<int>(std::size(lineEndingNames));

} // namespace

AnnotLineEndingStyle parseLineEndingStyle(std::string_view name)
{
    // The index is cast straight to the enum, so table and enum must change together: "Butt" sits
    // at index 6, the value of annotLineEndingButt.
    for (int i = 0; i < lineEndingCount; ++i) {
        if (name == lineEndingNames[i]) {
            return static_cast<AnnotLineEndingStyle>(i);
        }
    }
    return annotLineEndingNone;
}

const char *lineEndingStyleName(AnnotLineEndingStyle style)
{
    // Goes through int so that a value cast from outside the enum is caught by the range check
    // instead of indexing past the table.
    const int i = static_cast<int>(style);
    return i >= 0 && i < lineEndingCount ? lineEndingNames[i] : "None";
}

double lineEndingInset(AnnotLineEndingStyle style, double size)
{
    // A closed arrow of size 10 takes 10 off the line, which then meets the arrow's base.
    // RClosedArrow is closed too, but it lies beyond the end point, so the line may run right up
    // to it.
    switch (style) {
    case annotLineEndingSquare:
    case annotLineEndingCircle:
    case annotLineEndingDiamond:
    case annotLineEndingClosedArrow:
        return size;
    default:
        return 0;
    }
}

// Size 10 gives 10 for the reversed arrows and about 2.5 for the slash (10 * 0.5 / 2). The result
// keeps the sign of `size`.
double lineEndingOverhang(AnnotLineEndingStyle style, double size)
{
    switch (style) {
    case annotLineEndingROpenArrow:
    case annotLineEndingRClosedArrow:
        return size;
    case annotLineEndingSlash:
        // As the slash is drawn, with the computed cosine.
        return size * std::cos(std::numbers::pi / 3) / 2;
    default:
        return 0;
    }
}

AnnotAppearanceBuilder::AnnotAppearanceBuilder() = default;

AnnotAppearanceBuilder::~AnnotAppearanceBuilder() = default;

// The arguments are variadic and go unchecked by the compiler's type conversion: an `f`
// placeholder needs a double, so an integer must be converted by the caller.
void AnnotAppearanceBuilder::appendFormatted(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    GooString::appendfv(buffer, format, args);
    va_end(args);
}

void AnnotAppearanceBuilder::writeColorOperator(const AnnotColor *color, bool fill)
{
    if (!color) {
        return;
    }
    const double *v = color->getValues();
    // The component count picks the operator and also bounds which elements of `v` are read. With
    // any other count nothing is written and the colour already in force stays.
    switch (color->getCount()) {
    case 1:
        appendFormatted("{0:.5f} {1:c}\n", v[0], fill ? 'g' : 'G');
        break;
    case 3:
        appendFormatted("{0:.5f} {1:.5f} {2:.5f} {3:s}\n", v[0], v[1], v[2], fill ? "rg" : "RG");
        break;
    case 4:
        appendFormatted("{0:.5f} {1:.5f} {2:.5f} {3:.5f} {4:c}\n", v[0], v[1], v[2], v[3], fill ? 'k' : 'K');
        break;
    default:
        break;
    }
}

// `border` must not be null. Dashes of 3 and 2 with width 1 give "[ 3.00 2.00 ] 0 d" and "1.00 w".
void AnnotAppearanceBuilder::writeBorderStyle(const AnnotBorder *border)
{
    if (border->getStyle() == AnnotBorder::borderDashed) {
        append("[");
        for (double dash : border->getDash()) {
            appendFormatted(" {0:.2f}", dash);
        }
        append(" ] 0 d\n");
    } else {
        // Written even for undashed borders, so that a dash pattern set earlier in the same
        // content does not carry over.
        append("[] 0 d\n");
    }
    appendFormatted("{0:.2f} w\n", border->getWidth());
}

// With centre (0, 0) and both radii 10 the path starts at (10, 0), and its first curve has control
// points (10, 5.52) and (5.52, 10) and ends at (0, 10). The three others mirror it. With neither
// flag set only the path is written, without a painting operator.
void AnnotAppearanceBuilder::appendCircle(double cx, double cy, double rx, double ry, bool fill, bool stroke)
{
    const double bx = bezierCircle * rx;
    const double by = bezierCircle * ry;
    appendFormatted("{0:.2f} {1:.2f} m\n", cx + rx, cy);
    appendFormatted("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n", cx + rx, cy + by, cx + bx, cy + ry, cx,
                    cy + ry);
    appendFormatted("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n", cx - bx, cy + ry, cx - rx, cy + by, cx - rx,
                    cy);
    appendFormatted("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n", cx - rx, cy - by, cx - bx, cy - ry, cx,
                    cy - ry);
    appendFormatted("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n", cx + bx, cy - ry, cx + rx, cy - by, cx + rx,
                    cy);
    if (fill && stroke) {
        append("b\n");
    } else if (fill) {
        append("f\n");
    } else if (stroke) {
        append("s\n");
    }
}

// The point is transformed at full precision and rounded only when printed, so rounding errors do
// not add up along a shape.
void AnnotAppearanceBuilder::moveTo(const Matrix &m, double x, double y)
{
    double tx, ty;
    m.transform(x, y, &tx, &ty);
    appendFormatted("{0:.2f} {1:.2f} m\n", tx, ty);
}

void AnnotAppearanceBuilder::lineTo(const Matrix &m, double x, double y)
{
    double tx, ty;
    m.transform(x, y, &tx, &ty);
    appendFormatted("{0:.2f} {1:.2f} l\n", tx, ty);
}

// Both operators close the path before painting, which is why the shapes leave out their last
// side.
void AnnotAppearanceBuilder::closeShape(bool fill)
{
    append(fill ? "b\n" : "s\n");
}

// Size 10 at (100, 0) gives the corners (100, 5), (90, 5), (90, -5) and (100, -5). A negative size
// puts the square on the other side of x.
void AnnotAppearanceBuilder::appendLineEndSquare(double x, double y, double size, bool fill, const Matrix &m)
{
    const double half = size / 2;
    moveTo(m, x, y + half);
    lineTo(m, x - size, y + half);
    lineTo(m, x - size, y - half);
    lineTo(m, x, y - half);
    closeShape(fill);
}

// The circle touches the end point and has its centre at (x - h, y). An affine map of a Bézier
// curve is the curve of the mapped control points, so all of them go through `m`; appendCircle
// takes no matrix. At (0, 0) with size 10 the curves end at (-5, 5), (-10, 0), (-5, -5) and (0,
// 0).
void AnnotAppearanceBuilder::appendLineEndCircle(double x, double y, double size, bool fill, const Matrix &m)
{
    const double h = size / 2;
    const double k = bezierCircle * h;
    const double points[4][6] = {{x, y + k, x - h + k, y + h, x - h, y + h},
                                 {x - h - k, y + h, x - size, y + k, x - size, y},
                                 {x - size, y - k, x - h - k, y - h, x - h, y - h},
                                 {x - h + k, y - h, x, y - k, x, y}};
    moveTo(m, x, y);
    for (const double(&seg)[6] : points) {
        double t[6];
        for (int i = 0; i < 6; i += 2) {
            m.transform(seg[i], seg[i + 1], &t[i], &t[i + 1]);
        }
        appendFormatted("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n", t[0], t[1], t[2], t[3], t[4], t[5]);
    }
    closeShape(fill);
}

void AnnotAppearanceBuilder::appendLineEndDiamond(double x, double y, double size, bool fill, const Matrix &m)
{
    const double half = size / 2;
    moveTo(m, x, y);
    lineTo(m, x - half, y + half);
    lineTo(m, x - size, y);
    lineTo(m, x - half, y - half);
    closeShape(fill);
}

// The tip is at (x, y) and each barb leaves it at 30 degrees to the line. For size 10 the barbs
// end 10 along the line and 5.77 to either side: behind the tip for orientation 1, beyond it for
// -1.
void AnnotAppearanceBuilder::appendLineEndArrow(double x, double y, double size, int orientation, bool isOpen,
                                                bool fill, const Matrix &m)
{
    const double alpha = std::numbers::pi / 6;
    const double xOffs = orientation * size;
    const double yOffs = std::tan(alpha) * size;
    moveTo(m, x - xOffs, y + yOffs);
    lineTo(m, x, y);
    lineTo(m, x - xOffs, y - yOffs);
    if (isOpen) {
        // Strokes without closing, so no line joins the two barbs; `fill` plays no part here.
        append("S\n");
    } else {
        closeShape(fill);
    }
}

void AnnotAppearanceBuilder::appendLineEnding(AnnotLineEndingStyle style, bool fill, const Matrix &m, double x,
                                              double y, double size)
{
    switch (style) {
    case annotLineEndingSquare:
        appendLineEndSquare(x, y, size, fill, m);
        break;
    case annotLineEndingCircle:
        appendLineEndCircle(x, y, size, fill, m);
        break;
    case annotLineEndingDiamond:
        appendLineEndDiamond(x, y, size, fill, m);
        break;
    case annotLineEndingOpenArrow:
        appendLineEndArrow(x, y, size, 1, true, fill, m);
        break;
    case annotLineEndingClosedArrow:
        appendLineEndArrow(x, y, size, 1, false, fill, m);
        break;
    case annotLineEndingROpenArrow:
        appendLineEndArrow(x, y, size, -1, true, fill, m);
        break;
    case annotLineEndingRClosedArrow:
        appendLineEndArrow(x, y, size, -1, false, fill, m);
        break;
    // A single stroke across the line at the end point, so it needs neither an inset nor an
    // overhang.
    case annotLineEndingButt: {
        const double half = size / 2;
        double tx, ty;
        moveTo(m, x, y + half);
        m.transform(x, y - half, &tx, &ty);
        appendFormatted("{0:.2f} {1:.2f} l S\n", tx, ty);
        break;
    }
    case annotLineEndingSlash: {
        const double half = size / 2;
        // Computed rather than the constant 0.5: the last bit decides how some sizes round at two decimals.
        const double g = half * std::cos(std::numbers::pi / 3);
        // For size 10 the stroke runs from 2.5 before the end point to 2.5 beyond it;
        // lineEndingOverhang must be kept in step with this.
        moveTo(m, x - g, y - half);
        lineTo(m, x + g, y + half);
        append("S\n");
        break;
    }
    case annotLineEndingNone:
    default:
        break;
    }
}
