#ifndef CORVANE_RASTER_DADAZUPATH_H
#define CORVANE_RASTER_DADAZUPATH_H

#include "raster/DadazuTypes.h"

struct DadazuPathPoint
{
    DadazuCoord x, y;
};

// Flags of a path point.
enum : unsigned char
{
    dadazuPathFirst = 0x01,  // first point of a subpath
    dadazuPathLast = 0x02,   // last point of a subpath
    dadazuPathClosed = 0x04, // on the first and the last point of a closed subpath
    dadazuPathCurve = 0x08,  // the two control points of a cubic; its end point is a plain point
};

// A stroke-adjust hint: the segments (ctrl0, ctrl0 + 1) and (ctrl1, ctrl1 + 1) are two parallel edges whose
// positions the scan converter snaps to pixel boundaries, and points firstPt..lastPt may be moved with them.
struct DadazuPathHint
{
    int ctrl0, ctrl1;
    int firstPt, lastPt;
};

// The rasteriser's path: subpaths of points in user space (or device space once the caller has transformed
// them), a flag byte per point and optional stroke-adjust hints.
class DadazuPath
{
public:
    DadazuPath();
    DadazuPath(DadazuPath &&other) noexcept;
    ~DadazuPath();
    DadazuPath(const DadazuPath &) = delete;
    DadazuPath &operator=(const DadazuPath &) = delete;
    DadazuPath &operator=(DadazuPath &&) = delete;

    // Capacity for n points in all, or for n more. False when the storage cannot be had; the path is then
    // emptied.
    bool reserve(int n);
    bool grow(int n);

    DadazuResult moveTo(DadazuCoord x, DadazuCoord y);
    DadazuResult lineTo(DadazuCoord x, DadazuCoord y);
    DadazuResult curveTo(DadazuCoord x1, DadazuCoord y1, DadazuCoord x2, DadazuCoord y2, DadazuCoord x3,
                         DadazuCoord y3);
    // Closes the open subpath. Without `force` a subpath whose last point already equals its first gets no
    // extra point.
    DadazuResult close(bool force = false);

    void addStrokeAdjustHint(int ctrl0, int ctrl1, int firstPt, int lastPt);
    void offset(DadazuCoord dx, DadazuCoord dy);
    // The points and flags of another path (not its hints) after this one's.
    DadazuResult append(const DadazuPath *other);

    bool getCurPt(DadazuCoord *x, DadazuCoord *y) const;
    int getLength() const { return length; }
    const DadazuPathPoint *getPoints() const { return pts; }
    const unsigned char *getFlags() const { return flags; }
    const DadazuPathHint *getHints() const { return hints; }
    int getHintsLength() const { return hintsLength; }

private:
    bool noCurrentPoint() const { return curSubpath == length; }
    bool onePointSubpath() const { return curSubpath == length - 1; }
    void addPoint(DadazuCoord x, DadazuCoord y, unsigned char flag);
    void clear();

    DadazuPathPoint *pts = nullptr;
    unsigned char *flags = nullptr;
    int length = 0;
    int size = 0;
    int curSubpath = 0;
    DadazuPathHint *hints = nullptr;
    int hintsLength = 0;
    int hintsSize = 0;
};

#endif
