#ifndef CORVANE_ANNOTATIONS_ANNOTPATH_H
#define CORVANE_ANNOTATIONS_ANNOTPATH_H

// The coordinate paths of annotations: the /Vertices of polygons and polylines, the strokes of /InkList.

#include <vector>

class Array;

struct AnnotCoord
{
    double x = 0;
    double y = 0;
};

class AnnotPath
{
public:
    AnnotPath();
    explicit AnnotPath(const Array &array);
    explicit AnnotPath(std::vector<AnnotCoord> &&coords);

    // 0 when i is out of range.
    double getX(int i) const;
    double getY(int i) const;
    int getCoordsLength() const { return static_cast<int>(coords.size()); }
    const std::vector<AnnotCoord> &getCoords() const { return coords; }

private:
    // Pairs of numbers; an odd length, or an entry that is no number, leaves the path as it was.
    void parsePathArray(const Array &array);

    std::vector<AnnotCoord> coords;
};

#endif
