#ifndef CORVANE_RASTER_DADAZUCLIP_H
#define CORVANE_RASTER_DADAZUCLIP_H

#include <memory>
#include <vector>

#include "raster/DadazuTypes.h"

class DadazuBitmap;
class DadazuPath;
class DadazuXPathScanner;

// The clip region of a rasteriser state: a device-space rectangle intersected with any number of clip paths.
// Paths are never removed one by one; a saved state's clip is restored by dropping the whole copy.
class DadazuClip
{
public:
    // The rectangle from two corners in any order. With `antialiasA` clip paths are scanned at 4 × 4
    // sub-samples.
    DadazuClip(bool antialiasA, DadazuCoord x0, DadazuCoord y0, DadazuCoord x1, DadazuCoord y1);
    // A copy that shares the clip paths' scanners.
    DadazuClip(const DadazuClip &other);
    DadazuClip &operator=(const DadazuClip &) = delete;
    ~DadazuClip();

    // Drops every clip path and sets the rectangle.
    void resetToRect(DadazuCoord x0, DadazuCoord y0, DadazuCoord x1, DadazuCoord y1);
    DadazuResult clipToRect(DadazuCoord x0, DadazuCoord y0, DadazuCoord x1, DadazuCoord y1);
    // 11 when an anti-aliased clip reaches rows whose sub-sample rows do not fit in 32 bits.
    DadazuResult clipToPath(const DadazuPath &path, const DadazuMatrix &matrix, DadazuCoord flatness, bool eo);

    // The pixel rectangle x0..x1 × y0..y1 (inclusive) against the rectangle only: under a clip path it is at
    // best partial.
    DadazuClipResult testRect(int x0, int y0, int x1, int y1) const;
    DadazuClipResult testSpan(int x0, int x1, int y) const;
    bool testClipPaths(int x, int y) const;
    bool test(int x, int y) const
    {
        return x >= xMinI && x <= xMaxI && y >= yMinI && y <= yMaxI && testClipPaths(x, y);
    }

    // Clears the sub-samples of device row y outside the clip in the anti-aliasing buffer and narrows the
    // pixel range x0..x1 to what may still be painted.
    void clipAALine(DadazuBitmap *aaBuf, int *x0, int *x1, int y, bool adjustVertLine = false) const;

    DadazuCoord getXMin() const { return xMin; }
    DadazuCoord getYMin() const { return yMin; }
    DadazuCoord getXMax() const { return xMax; }
    DadazuCoord getYMax() const { return yMax; }
    int getXMinI() const { return xMinI; }
    int getYMinI() const { return yMinI; }
    int getXMaxI() const { return xMaxI; }
    int getYMaxI() const { return yMaxI; }
    int getNumPaths() const { return static_cast<int>(scanners.size()); }

private:
    // An emptied clip keeps max < min; the side tests alone would call a rectangle reaching over both sides
    // partial.
    bool isEmpty() const { return xMax < xMin || yMax < yMin; }
    void setRect(DadazuCoord x0, DadazuCoord y0, DadazuCoord x1, DadazuCoord y1);
    void setEmpty();
    void updateXMin();
    void updateXMax();
    void updateYMin();
    void updateYMax();
    void clipAALeftEdge(unsigned char *data, int rowSize, int rows, int width, int *x0, bool adjustVertLine) const;
    void clipAARightEdge(unsigned char *data, int rowSize, int rows, int width, int *x1) const;

    bool antialias;
    DadazuCoord xMin, yMin, xMax, yMax;
    int xMinI, yMinI, xMaxI, yMaxI;
    std::vector<std::shared_ptr<DadazuXPathScanner>> scanners;
};

#endif
