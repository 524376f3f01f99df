// The path transformations that strokes need: curves flattened to lines, the dash pattern applied, and the
// outline of a stroke built as a path that the non-zero rule fills.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "raster/Dadazu.h"
#include "raster/DadazuPath.h"
#include "raster/DadazuXPath.h"

namespace {

// Room for n points, as a reservation the path can refuse (it reports sizes past its limit itself).
int pointCount(long long n)
{
    return static_cast<int>(std::min<long long>(n, INT_MAX));
}

// The squared length of the linear part of the matrix applied to (dx, dy): flatness is measured in device
// space, where the translation drops out.
double deviceDistance2(const DadazuMatrix &m, double dx, double dy)
{
    const double tx = m[0] * dx + m[2] * dy;
    const double ty = m[1] * dx + m[3] * dy;
    return tx * tx + ty * ty;
}

} // namespace

DadazuCurveScratch *Dadazu::getCurveScratch()
{
    if (!curveScratch) {
        // Every entry is written before it is read: no need to clear 53 KB.
        curveScratch = std::make_unique_for_overwrite<DadazuCurveScratch>();
    }
    return curveScratch.get();
}

// ----- flattening -----

std::unique_ptr<DadazuPath> Dadazu::flattenPath(const DadazuPath &path, const DadazuMatrix &matrix, double flatness)
{
    auto out = std::make_unique<DadazuPath>();
    const int n = path.getLength();
    if (n == 0 || !out->reserve(pointCount(2LL * n + 2))) {
        return out;
    }
    const DadazuPathPoint *pts = path.getPoints();
    const unsigned char *flags = path.getFlags();
    const double flatness2 = flatness * flatness;
    int i = 0;
    while (i < n) {
        int end = i;
        if (flags[i] & dadazuPathFirst) {
            if (out->moveTo(pts[i].x, pts[i].y) != dadazuOk) {
                break;
            }
            ++i;
            continue;
        }
        if ((flags[i] & dadazuPathCurve) && i > 0 && i + 2 < n) {
            end = i + 2;
            flattenCurve(pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[end].x,
                         pts[end].y, matrix, flatness2, out.get());
        } else {
            out->lineTo(pts[i].x, pts[i].y);
        }
        // A point refused for lack of storage empties the path: there is nothing left to add to.
        if (out->getLength() == 0) {
            break;
        }
        if (flags[end] & dadazuPathClosed) {
            out->close(false);
        }
        i = end + 1;
    }
    return out;
}

// Adaptive midpoint subdivision as the scan converter does it, over the rasteriser's scratch area, except that
// the points stay in user space and only the flatness test is made in device space.
void Dadazu::flattenCurve(DadazuCoord x0, DadazuCoord y0, DadazuCoord x1, DadazuCoord y1, DadazuCoord x2,
                          DadazuCoord y2, DadazuCoord x3, DadazuCoord y3, const DadazuMatrix &matrix, double flatness2,
                          DadazuPath *out)
{
    constexpr int last = DadazuCurveScratch::maxPieces;
    DadazuCurveScratch &c = *getCurveScratch();
    c.begin(x0, y0, x1, y1, x2, y2, x3, y3);
    int p1 = 0;
    while (p1 < last) {
        const int p2 = c.next[p1];
        const DadazuCoord mx = (c.cx[p1][0] + c.cx[p2][0]) * 0.5;
        const DadazuCoord my = (c.cy[p1][0] + c.cy[p2][0]) * 0.5;
        if (p2 - p1 == 1 || (deviceDistance2(matrix, c.cx[p1][1] - mx, c.cy[p1][1] - my) <= flatness2 &&
                             deviceDistance2(matrix, c.cx[p1][2] - mx, c.cy[p1][2] - my) <= flatness2)) {
            if (out->lineTo(c.cx[p2][0], c.cy[p2][0]) != dadazuOk) {
                return;
            }
            p1 = p2;
        } else {
            c.split(p1);
        }
    }
}

// ----- dashing -----

namespace {

// Dash periods shorter than this many device pixels are stroked undashed: far below what a 4 × 4 sub-sample
// grid can show, and a page-long line would be cut into millions of pieces for it.
constexpr double minDevicePeriod = 0.01;

// Work above which a path is stroked undashed: the steps from a dash to a gap or back, each weighed with half
// the outline one dash gives the scan converter. "[1e-9] 0 d" on a page-long line asks for billions of steps,
// and round caps a thousand pixels wide make every dot hundreds of curve pieces. The cap admits some 170,000
// dashes of a thin line in one path (a page-wide rule dashed at one unit has 300), and keeps the outline and
// its segments to some hundred megabytes.
constexpr double maxDashWork = 1 << 20;

// Entries beyond this length act as endless; the clamp keeps the period and its remainder finite.
constexpr double maxDashEntry = 1e30;

// A dash entry as a length: negative and NaN entries count as 0.
double dashEntry(const std::vector<double> &dash, size_t i)
{
    const double d = dash[i];
    return d > 0 ? std::min(d, maxDashEntry) : 0;
}

// An upper bound of the dash steps that dashing the path would take: every subpath restarts the pattern, so
// it may cross every entry once more than its length alone says.
double dashSteps(const DadazuPath &path, double total, size_t entries)
{
    const DadazuPathPoint *pts = path.getPoints();
    const unsigned char *flags = path.getFlags();
    double length = 0;
    double subpaths = 0;
    for (int i = 0, n = path.getLength(); i < n; ++i) {
        if (flags[i] & dadazuPathFirst) {
            ++subpaths;
        } else {
            length += std::sqrt((pts[i].x - pts[i - 1].x) * (pts[i].x - pts[i - 1].x) +
                                (pts[i].y - pts[i - 1].y) * (pts[i].y - pts[i - 1].y));
        }
    }
    return (length / total + subpaths + 1) * static_cast<double>(entries);
}

// Where the pattern stands at the start of every subpath: the entry, how far into it, and whether it is a dash.
struct DashStart
{
    size_t idx = 0;
    double phase = 0;
    bool on = true;
};

// The pattern repeats after its total length, or after twice that when it has an odd number of entries, for
// then a repetition swaps dashes and gaps. The remainder is taken in floating point: a huge phase must not
// overflow an integer.
DashStart dashStart(const std::vector<double> &dash, double total, double dashPhase)
{
    const double period = dash.size() % 2 ? 2 * total : total;
    double phase = std::isfinite(dashPhase) ? std::fmod(dashPhase, period) : 0;
    if (phase < 0) {
        phase += period;
    }
    DashStart start;
    // Within two rounds of the entries the remainder is used up; rounding may leave a last crumb, which is the
    // start of the pattern again.
    for (size_t steps = 0; phase > 0 && phase >= dashEntry(dash, start.idx); ++steps) {
        if (steps == 2 * dash.size()) {
            return DashStart();
        }
        phase -= dashEntry(dash, start.idx);
        start.on = !start.on;
        start.idx = (start.idx + 1) % dash.size();
    }
    start.phase = phase;
    return start;
}

// The pieces of one subpath of lines, points from..to.
void dashSubpath(const DadazuPath &path, int from, int to, const std::vector<double> &dash, const DashStart &start,
                 DadazuPath *out)
{
    const DadazuPathPoint *pts = path.getPoints();
    bool on = start.on;
    size_t idx = start.idx;
    double dist = dashEntry(dash, idx) - start.phase;
    bool newDash = true;
    for (int i = from + 1; i <= to; ++i) {
        double ax = pts[i - 1].x, ay = pts[i - 1].y;
        const double bx = pts[i].x, by = pts[i].y;
        double len = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
        while (len > 0) {
            if (dist >= len) {
                if (on) {
                    if (newDash) {
                        out->moveTo(ax, ay);
                    }
                    out->lineTo(bx, by);
                    newDash = false;
                }
                dist -= len;
                len = 0;
            } else {
                const double cx = ax + (dist / len) * (bx - ax);
                const double cy = ay + (dist / len) * (by - ay);
                if (on) {
                    if (newDash) {
                        out->moveTo(ax, ay);
                    }
                    out->lineTo(cx, cy);
                }
                ax = cx;
                ay = cy;
                len -= dist;
                dist = 0;
            }
            if (dist <= 0) {
                on = !on;
                idx = (idx + 1) % dash.size();
                dist = dashEntry(dash, idx);
                newDash = true;
            }
        }
    }
}

bool allPointsEqual(const DadazuPath &path)
{
    const DadazuPathPoint *pts = path.getPoints();
    for (int i = 1, n = path.getLength(); i < n; ++i) {
        if (pts[i].x != pts[0].x || pts[i].y != pts[0].y) {
            return false;
        }
    }
    return true;
}

bool isFinite(const DadazuMatrix &m)
{
    return std::all_of(m.begin(), m.end(), [](double v) { return std::isfinite(v); });
}

// The largest factor by which the matrix stretches a length, or a bound above it.
double matrixStretchBound(const DadazuMatrix &m)
{
    return std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2] + m[3] * m[3]);
}

// Segments the outline of one dash gives the scan converter: its body and caps, where round caps are four
// quarter circles whose pieces grow with the square root of their device radius (1024 at most each).
double dashOutlineCost(const DadazuState &st, double minLineWidth)
{
    if (st.lineCap != dadazuLineCapRound) {
        return 10;
    }
    // A negative width draws its outline the other way round, at the same size.
    const double radius = std::max(std::abs(st.lineWidth) * matrixStretchBound(st.matrix), minLineWidth) / 2;
    const double pieces = std::min(1 + std::sqrt(radius / st.flatness), 1024.0);
    return 6 + 4 * pieces;
}

} // namespace

std::unique_ptr<DadazuPath> Dadazu::makeDashedPath(const DadazuPath &path)
{
    auto out = std::make_unique<DadazuPath>();
    const std::vector<double> &dash = state->lineDash;
    double total = 0;
    for (size_t i = 0; i < dash.size(); ++i) {
        total += dashEntry(dash, i);
    }
    if (!(total > 0)) {
        return out;
    }
    // Dashes that no pixel could show, or more of them than any page needs, are not made: the path is stroked
    // as it is. (NaN lengths fail the comparison and count as too many.) Under a matrix that is not finite
    // nothing shows, while every curve of every cap would be split into its 1024 pieces.
    const double steps = dashSteps(path, total, dash.size());
    if (!isFinite(state->matrix) || total * matrixStretchBound(state->matrix) < minDevicePeriod ||
        !(steps * (1 + dashOutlineCost(*state, minLineWidth) / 2) <= maxDashWork)) {
        out->append(&path);
        return out;
    }
    const DashStart start = dashStart(dash, total, state->lineDashPhase);
    const unsigned char *flags = path.getFlags();
    const int n = path.getLength();
    for (int i = 0; i < n;) {
        int last = i;
        while (last + 1 < n && !(flags[last] & dadazuPathLast)) {
            ++last;
        }
        dashSubpath(path, i, last, dash, start, out.get());
        i = last + 1;
    }
    // A path that is one point everywhere has no length to dash; it stays a point, which round caps make a dot.
    if (out->getLength() == 0 && n > 0 && allPointsEqual(path)) {
        const DadazuPathPoint p = path.getPoints()[0];
        out->moveTo(p.x, p.y);
        out->lineTo(p.x, p.y);
    }
    return out;
}

void Dadazu::dumpPath(const DadazuPath &path)
{
    const DadazuPathPoint *pts = path.getPoints();
    const unsigned char *flags = path.getFlags();
    for (int i = 0; i < path.getLength(); ++i) {
        std::printf("  %3d: x=%8.2f y=%8.2f%s%s%s%s\n", i, pts[i].x, pts[i].y,
                    (flags[i] & dadazuPathFirst) ? " first" : "", (flags[i] & dadazuPathLast) ? " last" : "",
                    (flags[i] & dadazuPathClosed) ? " closed" : "", (flags[i] & dadazuPathCurve) ? " curve" : "");
    }
}

// ----- stroke outlines -----

namespace {

// The arm length of a cubic quarter circle, as a fraction of its radius.
constexpr double kappa = 0.55228475;

struct Vec
{
    double x, y;
};

// Builds the outline of a stroke subpath by subpath: per segment a closed body with its caps, per inner
// point a closed join, and with stroke adjustment the hints that tie the outline's edges to each other.
class StrokeOutliner
{
public:
    StrokeOutliner(const DadazuState &st, double w, const DadazuPath &pathA, DadazuPath *outA)
        : state(st), path(pathA), out(*outA), width(w), hw(w / 2), adjust(st.strokeAdjust)
    {
    }

    // False when the outline could not get storage for a segment: nothing more is added.
    bool addSubpath(int from, int to);

private:
    // Outline indices of a segment: A0, B0 (right; B1 follows it), A1 (left; the close point follows it) and
    // the first point after the body, where a join starts.
    struct Segment
    {
        int a0 = 0, right = 0, left = 0, join = 0;
    };

    Vec point(int i) const { return {path.getPoints()[i].x, path.getPoints()[i].y}; }
    int nextDistinct(int i, int to) const;
    static Vec direction(Vec p0, Vec p1);
    bool addBody(Vec p0, Vec p1, Vec d, bool startCap, bool endCap, Segment *seg);
    void addStartCap(Vec p0, double wdx, double wdy);
    void addEndCap(Vec p1, double wdx, double wdy);
    void addJoin(Vec p1, Vec d, Vec dB);
    void addRoundJoin(Vec p1, Vec d, Vec dB, double cross);
    bool addDot(Vec p);
    void addHints(int k, bool lastSeg, bool closed, const Segment &seg);
    void hint(int ctrl0, int ctrl1, int firstPt, int lastPt) { out.addStrokeAdjustHint(ctrl0, ctrl1, firstPt, lastPt); }
    int length() const { return out.getLength(); }

    const DadazuState &state;
    const DadazuPath &path;
    DadazuPath &out;
    const double width, hw;
    const bool adjust;
    // The subpath's first segment and the two before the current one.
    int firstPt = 0;
    Segment first, prev1, prev2;
};

// Two points closer than any distance a double can square, or too far apart to square, make no segment: a
// direction of 0/0 or inf/inf would turn the whole outline into NaN, which fills nothing. NaN points are
// skipped the same way.
int StrokeOutliner::nextDistinct(int i, int to) const
{
    const Vec p = point(i);
    for (int j = i + 1; j <= to; ++j) {
        const Vec q = point(j);
        const double d2 = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
        if (d2 > 0 && std::isfinite(d2)) {
            return j;
        }
    }
    return -1;
}

Vec StrokeOutliner::direction(Vec p0, Vec p1)
{
    const double len = std::sqrt((p1.x - p0.x) * (p1.x - p0.x) + (p1.y - p0.y) * (p1.y - p0.y));
    return {(p1.x - p0.x) / len, (p1.y - p0.y) / len};
}

bool StrokeOutliner::addSubpath(int from, int to)
{
    const bool closed = path.getFlags()[from] & dadazuPathClosed;
    int i0 = from;
    int i1 = nextDistinct(from, to);
    if (i1 < 0) {
        return addDot(point(from));
    }
    const Vec firstDir = direction(point(from), point(i1));
    for (int k = 0; i1 >= 0; ++k) {
        const int i2 = nextDistinct(i1, to);
        const bool lastSeg = i2 < 0;
        const Vec p0 = point(i0), p1 = point(i1);
        const Vec d = k == 0 ? firstDir : direction(p0, p1);
        Segment seg;
        if (!addBody(p0, p1, d, k == 0 && !closed, lastSeg && !closed, &seg)) {
            return false;
        }
        if (!lastSeg) {
            addJoin(p1, d, direction(p1, point(i2)));
        } else if (closed) {
            addJoin(p1, d, firstDir);
        }
        if (k == 0) {
            first = seg;
            firstPt = seg.a0;
        }
        addHints(k, lastSeg, closed, seg);
        prev2 = prev1;
        prev1 = seg;
        i0 = i1;
        i1 = i2;
    }
    return true;
}

// A0, the start cap or B0, B1, the end cap or A1, and the closing copy of A0: A on the left of the direction,
// B on the right.
bool StrokeOutliner::addBody(Vec p0, Vec p1, Vec d, bool startCap, bool endCap, Segment *seg)
{
    const double wdx = hw * d.x, wdy = hw * d.y;
    const int a0 = seg->a0 = length();
    if (out.moveTo(p0.x - wdy, p0.y + wdx) != dadazuOk) {
        return false;
    }
    if (startCap) {
        addStartCap(p0, wdx, wdy);
    } else {
        out.lineTo(p0.x + wdy, p0.y - wdx);
    }
    seg->right = length() - 1;
    out.lineTo(p1.x + wdy, p1.y - wdx);
    if (endCap) {
        addEndCap(p1, wdx, wdy);
    } else {
        out.lineTo(p1.x - wdy, p1.y + wdx);
    }
    seg->left = length() - 1;
    // Forced with stroke adjustment, so that the point after A1 is always a copy of A0 for the hints.
    out.close(adjust);
    seg->join = length();
    // A point refused for lack of storage empties the outline.
    return length() > a0;
}

void StrokeOutliner::addStartCap(Vec p0, double wdx, double wdy)
{
    switch (state.lineCap) {
    case dadazuLineCapButt:
        out.lineTo(p0.x + wdy, p0.y - wdx);
        break;
    case dadazuLineCapRound:
        out.curveTo(p0.x - wdy - kappa * wdx, p0.y + wdx - kappa * wdy, p0.x - wdx - kappa * wdy,
                    p0.y - wdy + kappa * wdx, p0.x - wdx, p0.y - wdy);
        out.curveTo(p0.x - wdx + kappa * wdy, p0.y - wdy - kappa * wdx, p0.x + wdy - kappa * wdx,
                    p0.y - wdx - kappa * wdy, p0.x + wdy, p0.y - wdx);
        break;
    case dadazuLineCapProjecting:
        out.lineTo(p0.x - wdx - wdy, p0.y + wdx - wdy);
        out.lineTo(p0.x - wdx + wdy, p0.y - wdx - wdy);
        out.lineTo(p0.x + wdy, p0.y - wdx);
        break;
    }
}

// The start cap turned half around, at p1.
void StrokeOutliner::addEndCap(Vec p1, double wdx, double wdy)
{
    switch (state.lineCap) {
    case dadazuLineCapButt:
        out.lineTo(p1.x - wdy, p1.y + wdx);
        break;
    case dadazuLineCapRound:
        out.curveTo(p1.x + wdy + kappa * wdx, p1.y - wdx + kappa * wdy, p1.x + wdx + kappa * wdy,
                    p1.y + wdy - kappa * wdx, p1.x + wdx, p1.y + wdy);
        out.curveTo(p1.x + wdx - kappa * wdy, p1.y + wdy + kappa * wdx, p1.x - wdy + kappa * wdx,
                    p1.y + wdx + kappa * wdy, p1.x - wdy, p1.y + wdx);
        break;
    case dadazuLineCapProjecting:
        out.lineTo(p1.x + wdy + wdx, p1.y - wdx + wdy);
        out.lineTo(p1.x - wdy + wdx, p1.y + wdx + wdy);
        out.lineTo(p1.x - wdy, p1.y + wdx);
        break;
    }
}

// The wedge on the outer side of the turn from direction d to dB at p1: round, mitred within the limit, or
// bevelled. Straight on needs none.
void StrokeOutliner::addJoin(Vec p1, Vec d, Vec dB)
{
    const double dot = d.x * dB.x + d.y * dB.y;
    const double cross = d.x * dB.y - d.y * dB.x;
    if (d.x * dB.x >= 0 && d.y * dB.y >= 0 && cross == 0) {
        return;
    }
    if (state.lineJoin == dadazuLineJoinRound) {
        addRoundJoin(p1, d, dB, cross);
        out.close(false);
        return;
    }
    // A full turn back has no miter point: the limit is set out of reach, which bevels it.
    double miter2, m;
    if (dot < -0.9999) {
        miter2 = (state.miterLimit + 1) * (state.miterLimit + 1);
        m = 0;
    } else {
        miter2 = std::max(1.0, 2 / (1 + dot));
        m = std::sqrt(miter2 - 1);
    }
    const bool mitred = state.lineJoin == dadazuLineJoinMiter && state.miterLimit >= std::sqrt(miter2);
    const double wdx = hw * d.x, wdy = hw * d.y;
    const double wdxB = hw * dB.x, wdyB = hw * dB.y;
    out.moveTo(p1.x, p1.y);
    if (cross < 0) {
        out.lineTo(p1.x - wdyB, p1.y + wdxB);
        if (mitred) {
            out.lineTo(p1.x - wdy + m * wdx, p1.y + wdx + m * wdy);
        }
        out.lineTo(p1.x - wdy, p1.y + wdx);
    } else {
        out.lineTo(p1.x + wdy, p1.y - wdx);
        if (mitred) {
            out.lineTo(p1.x + wdy + m * wdx, p1.y - wdx + m * wdy);
        }
        out.lineTo(p1.x + wdyB, p1.y - wdxB);
    }
    out.close(false);
}

// The arc between the two offset points on the outer side: one cubic up to about a quarter turn, else two
// meeting at the arc's middle. The arms grow with the angle turned.
void StrokeOutliner::addRoundJoin(Vec p1, Vec d, Vec dB, double cross)
{
    const double wdx = hw * d.x, wdy = hw * d.y;
    const double wdxB = hw * dB.x, wdyB = hw * dB.y;
    double a1, a2, turn;
    // The offset points of the incoming and the outgoing segment; the arc runs from `from` to `to`.
    Vec in, outB;
    bool fromOutgoing;
    if (cross < 0) {
        a1 = std::atan2(d.x, -d.y);
        a2 = std::atan2(dB.x, -dB.y);
        if (a1 < a2) {
            a1 += 2 * M_PI;
        }
        turn = (a1 - a2) / M_PI;
        in = {p1.x - wdy, p1.y + wdx};
        outB = {p1.x - wdyB, p1.y + wdxB};
        fromOutgoing = true;
    } else {
        a1 = std::atan2(-d.x, d.y);
        a2 = std::atan2(-dB.x, dB.y);
        if (a2 < a1) {
            a2 += 2 * M_PI;
        }
        turn = (a2 - a1) / M_PI;
        in = {p1.x + wdy, p1.y - wdx};
        outB = {p1.x + wdyB, p1.y - wdxB};
        fromOutgoing = false;
    }
    const Vec from = fromOutgoing ? outB : in;
    const Vec to = fromOutgoing ? in : outB;
    // The arm at an offset point runs along its segment: forward from the incoming one, back from the outgoing.
    auto arm = [&](Vec p, bool outgoing, double k) {
        return outgoing ? Vec{p.x - k * dB.x, p.y - k * dB.y} : Vec{p.x + k * d.x, p.y + k * d.y};
    };
    out.moveTo(p1.x, p1.y);
    out.lineTo(from.x, from.y);
    if (turn < 0.501) {
        const double k = width * turn * kappa;
        const Vec c1 = arm(from, fromOutgoing, k), c2 = arm(to, !fromOutgoing, k);
        out.curveTo(c1.x, c1.y, c2.x, c2.y, to.x, to.y);
        return;
    }
    const double k = width * turn * kappa / 2;
    const double a = (a1 + a2) / 2;
    const Vec mid = {p1.x + hw * std::cos(a), p1.y + hw * std::sin(a)};
    // The tangent at the middle is parallel to the chord from the incoming to the outgoing offset point.
    const double ux = outB.x - in.x, uy = outB.y - in.y;
    const double ulen = std::sqrt(ux * ux + uy * uy);
    const Vec u = {ux / ulen, uy / ulen};
    // Towards the outgoing point along u, towards the incoming one against it.
    const double sideFrom = fromOutgoing ? k : -k;
    const Vec c1 = arm(from, fromOutgoing, k), c2 = {mid.x + sideFrom * u.x, mid.y + sideFrom * u.y};
    const Vec c3 = {mid.x - sideFrom * u.x, mid.y - sideFrom * u.y}, c4 = arm(to, !fromOutgoing, k);
    out.curveTo(c1.x, c1.y, c2.x, c2.y, mid.x, mid.y);
    out.curveTo(c3.x, c3.y, c4.x, c4.y, to.x, to.y);
}

// A subpath of one point: round caps make it a dot of the line's width, the other caps nothing. False when
// the outline ran out of storage.
bool StrokeOutliner::addDot(Vec p)
{
    if (state.lineCap != dadazuLineCapRound || !std::isfinite(p.x) || !std::isfinite(p.y)) {
        return true;
    }
    const double k = width * (kappa / 2);
    if (out.moveTo(p.x + hw, p.y) != dadazuOk) {
        return false;
    }
    out.curveTo(p.x + hw, p.y + k, p.x + k, p.y + hw, p.x, p.y + hw);
    out.curveTo(p.x - k, p.y + hw, p.x - hw, p.y + k, p.x - hw, p.y);
    out.curveTo(p.x - hw, p.y - k, p.x - k, p.y - hw, p.x, p.y - hw);
    return out.curveTo(p.x + k, p.y - hw, p.x + hw, p.y - k, p.x + hw, p.y) == dadazuOk;
}

// Each hint names two parallel outline edges and the points that move with them when the scan converter snaps
// the edges to pixels: the cap edges of open ends, and the two sides of every segment, which also carry the
// ends of the segments before and after and the joins between them.
void StrokeOutliner::addHints(int k, bool lastSeg, bool closed, const Segment &seg)
{
    if (!adjust) {
        return;
    }
    const int b1 = seg.right + 1;
    const bool butt = state.lineCap == dadazuLineCapButt;
    const bool projecting = state.lineCap == dadazuLineCapProjecting;
    if (k == 0) {
        if (!closed && butt) {
            hint(firstPt, b1, firstPt, firstPt + 1);
            if (lastSeg) {
                hint(firstPt, b1, b1, b1 + 1);
            }
        } else if (!closed && projecting) {
            if (!lastSeg) {
                hint(firstPt + 1, b1, firstPt + 1, firstPt + 2);
            } else {
                hint(firstPt + 1, b1 + 1, firstPt + 1, firstPt + 2);
                hint(firstPt + 1, b1 + 1, b1 + 1, b1 + 2);
            }
        }
    } else {
        if (k >= 2) {
            hint(prev1.right, prev1.left, prev2.right + 1, prev2.left);
        }
        hint(prev1.right, prev1.left, k >= 2 ? prev2.join : firstPt, seg.right);
        hint(prev1.right, prev1.left, seg.left + 1, seg.left + 1);
    }
    // A lone segment of an open subpath keeps its cap hints only.
    if (!lastSeg || k == 0) {
        return;
    }
    if (k >= 2) {
        hint(seg.right, seg.left, prev1.right + 1, prev1.left);
    }
    hint(seg.right, seg.left, k >= 2 ? prev1.join : firstPt, length() - 1);
    if (closed) {
        hint(seg.right, seg.left, firstPt, first.right);
        hint(seg.right, seg.left, first.left + 1, first.left + 1);
        hint(first.right, first.left, b1, seg.left);
        hint(first.right, first.left, seg.join, length() - 1);
    } else if (butt) {
        hint(b1 - 2, b1, b1, b1 + 1);
    } else if (projecting) {
        hint(b1 - 2, b1 + 1, b1 + 1, b1 + 2);
    }
}

bool hasCurves(const DadazuPath &path)
{
    const unsigned char *flags = path.getFlags();
    for (int i = 0, n = path.getLength(); i < n; ++i) {
        if (flags[i] & dadazuPathCurve) {
            return true;
        }
    }
    return false;
}

} // namespace

std::unique_ptr<DadazuPath> Dadazu::makeStrokePath(const DadazuPath &path, double w, bool flatten)
{
    const DadazuPath *src = &path;
    std::unique_ptr<DadazuPath> flat, dashed;
    // Control points are not on the line: a path with curves is flattened even when the caller did not ask.
    if (flatten || hasCurves(path)) {
        flat = flattenPath(path, state->matrix, state->flatness);
        src = flat.get();
        if (flatten && !state->lineDash.empty()) {
            dashed = makeDashedPath(*src);
            if (dashed->getLength() == 0) {
                return dashed;
            }
            src = dashed.get();
        }
    }
    auto out = std::make_unique<DadazuPath>();
    const int n = src->getLength();
    if (n == 0 || !out->reserve(pointCount(4LL * n + 4))) {
        return out;
    }
    StrokeOutliner outliner(*state, w, *src, out.get());
    const unsigned char *flags = src->getFlags();
    for (int i = 0; i < n;) {
        int last = i;
        while (last + 1 < n && !(flags[last] & dadazuPathLast)) {
            ++last;
        }
        if (!outliner.addSubpath(i, last)) {
            break;
        }
        i = last + 1;
    }
    return out;
}
