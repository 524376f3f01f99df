#ifndef CORVANE_RASTER_DADAZUXPATH_H
#define CORVANE_RASTER_DADAZUXPATH_H

#include <memory>

#include "raster/DadazuTypes.h"

class DadazuPath;
struct DadazuPathPoint;

// One device-space line segment; y0 <= y1 after construction.
struct DadazuXPathSeg
{
    DadazuCoord x0, y0, x1, y1;
    DadazuCoord dxdy; // (x1 - x0) / (y1 - y0); 0 for horizontal and vertical segments
    int flags;
};

// NaN or infinite ends come from overflowing arithmetic on a file's numbers; such segments have no place on
// the page.
bool dadazuIsFinite(const DadazuXPathSeg &seg);

enum
{
    dadazuXPathHoriz = 0x01, // y0 = y1
    dadazuXPathVert = 0x02,  // x0 = x1
    dadazuXPathFlip = 0x04,  // the ends were swapped to make y0 <= y1: the segment runs upward
};

// A stroke-adjust hint resolved in device space: coordinates near the two edges or their middle snap to the
// targets.
struct DadazuXPathAdjust
{
    int firstPt, lastPt; // the path points it may move
    bool vert;           // moves x (vertical edges), else y
    DadazuCoord x0a, x0b, xma, xmb, x1a, x1b;
    DadazuCoord x0, x1, xm;
};

// The subdivision of one cubic into at most 1024 pieces: index 0 holds its start and index 1024 its end; every
// section from p to next[p] keeps its start and its two control points at p. Some 53 KB, so a rasteriser keeps
// one and lends it to the paths it builds instead of each path allocating its own.
struct DadazuCurveScratch
{
    static constexpr int maxPieces = 1024;
    DadazuCoord cx[maxPieces + 1][3];
    DadazuCoord cy[maxPieces + 1][3];
    int next[maxPieces + 1];

    // The whole cubic from (x0, y0) through (x1, y1) and (x2, y2) to (x3, y3) as the one section at 0.
    void begin(DadazuCoord x0, DadazuCoord y0, DadazuCoord x1, DadazuCoord y1, DadazuCoord x2, DadazuCoord y2,
               DadazuCoord x3, DadazuCoord y3);
    // Splits the section at p1 at t = 1/2 (de Casteljau) into the sections at p1 and at the middle index.
    void split(int p1);
};

// A path transformed to device space, curves flattened, as line segments for scan conversion.
class DadazuXPath
{
public:
    // `closeSubpaths` adds the closing segment of every subpath (fills, clips). `adjustLines` snaps a hint whose
    // edges fall into one pixel to the pixel at `linePosI`. Curves are split in `scratch` when one is lent,
    // else in an area of the path's own.
    DadazuXPath(const DadazuPath &path, const DadazuMatrix &matrix, DadazuCoord flatness, bool closeSubpaths,
                bool adjustLines = false, int linePosI = 0, DadazuCurveScratch *scratch = nullptr);
    ~DadazuXPath();
    DadazuXPath(const DadazuXPath &) = delete;
    DadazuXPath &operator=(const DadazuXPath &) = delete;

    // Scales the segment ends by 4 in both directions, for 4 × 4 anti-aliasing (dxdy is unchanged).
    void aaScale();

    int getLength() const { return length; }
    const DadazuXPathSeg *getSegs() const { return segs; }

    // Curves are split into at most this many segments.
    static constexpr int maxCurvePieces = DadazuCurveScratch::maxPieces;

private:
    bool grow(int nSegs);
    void addCurve(DadazuCoord x0, DadazuCoord y0, DadazuCoord x1, DadazuCoord y1, DadazuCoord x2, DadazuCoord y2,
                  DadazuCoord x3, DadazuCoord y3, DadazuCoord flatness);
    void addSegment(DadazuCoord x0, DadazuCoord y0, DadazuCoord x1, DadazuCoord y1);
    void adjustPoints(const DadazuPath &path, DadazuPathPoint *points, bool adjustLines, int linePosI);
    void addSegments(const DadazuPath &path, const DadazuPathPoint *points, DadazuCoord flatness, bool closeSubpaths);
    void fail();

    DadazuXPathSeg *segs = nullptr;
    int length = 0;
    int size = 0;
    bool failed = false;
    DadazuCurveScratch *curveData = nullptr;
    std::unique_ptr<DadazuCurveScratch> ownCurveData;
};

#endif
