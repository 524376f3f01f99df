#ifndef CORVANE_GRAPHICS_GFXPATH_H
#define CORVANE_GRAPHICS_GFXPATH_H

// The current path of the graphics state. A subpath is a run of points in parallel arrays of x, y and a curve
// flag: a point whose flag is false ends a straight segment from the point before it; a point j whose flag is
// true starts a cubic Bézier segment with control points j and j + 1 and end point j + 2.

#include <memory>

class GfxSubpath
{
public:
    // A subpath of one point, not closed.
    GfxSubpath(double x1, double y1);
    // A deep copy with the same capacity.
    GfxSubpath(const GfxSubpath &other);
    GfxSubpath &operator=(const GfxSubpath &) = delete;
    ~GfxSubpath();

    void lineTo(double x1, double y1);
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    // Adds a line back to the first point unless the subpath already ends there, and marks it closed.
    void close();
    void offset(double dx, double dy);

    int getNumPoints() const { return n; }
    // The allocated length of the point arrays.
    int getCapacity() const { return size; }
    double getX(int i) const { return x[i]; }
    double getY(int i) const { return y[i]; }
    bool getCurve(int i) const { return curve[i]; }
    // For rewriting a prepared path in place.
    void setX(int i, double a) { x[i] = a; }
    void setY(int i, double a) { y[i] = a; }
    double getLastX() const { return x[n - 1]; }
    double getLastY() const { return y[n - 1]; }
    bool isClosed() const { return closed; }

private:
    // Room for `count` more points, doubling the capacity once when needed (a doubling covers the three points
    // of a curve); false only when the capacity cannot grow within an int.
    bool reserveFor(int count);

    std::unique_ptr<double[]> x;
    std::unique_ptr<double[]> y;
    std::unique_ptr<bool[]> curve;
    int n;    // points, at least 1
    int size; // capacity of the three arrays
    bool closed;
};

class GfxPath
{
public:
    // An empty path.
    GfxPath();
    // A path with the given field values, each of the first `nA` subpaths deep-copied into an array of `sizeA`
    // entries; the graphics state copies paths through it.
    GfxPath(bool justMovedA, double moveXA, double moveYA, const std::unique_ptr<GfxSubpath> *subpathsA, int nA,
            int sizeA);
    GfxPath(const GfxPath &) = delete;
    GfxPath &operator=(const GfxPath &) = delete;
    ~GfxPath();

    // Of several moves in a row only the last counts; the next segment opens a subpath there.
    void moveTo(double x, double y);
    // Lines, curves and close need a current point (isCurPt); the interpreter checks before calling, and
    // without one they change nothing.
    void lineTo(double x, double y);
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    void close();
    // Appends deep copies of the other path's subpaths.
    void append(const GfxPath *path);
    // Moves every point of every subpath; the pending move point stays.
    void offset(double dx, double dy);

    bool isCurPt() const { return n > 0 || justMoved; }
    bool isPath() const { return n > 0; }
    int getNumSubpaths() const { return n; }
    GfxSubpath *getSubpath(int i) { return subpaths[i].get(); }
    const GfxSubpath *getSubpath(int i) const { return subpaths[i].get(); }

    // The fields, as the copying constructor takes them.
    bool isJustMoved() const { return justMoved; }
    double getMoveX() const { return moveX; }
    double getMoveY() const { return moveY; }
    const std::unique_ptr<GfxSubpath> *getSubpaths() const { return subpaths.get(); }
    int getCapacity() const { return size; }

private:
    GfxSubpath *currentSubpathForSegment();
    bool addSubpath(std::unique_ptr<GfxSubpath> subpath);
    void resize(int newSize);

    bool justMoved = false; // a move that no segment has used yet
    double moveX = 0;       // the point of that move
    double moveY = 0;
    std::unique_ptr<std::unique_ptr<GfxSubpath>[]> subpaths;
    int n = 0;
    int size = 0;
};

#endif
