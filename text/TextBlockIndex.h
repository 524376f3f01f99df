#ifndef CORVANE_TEXT_TEXTBLOCKINDEX_H
#define CORVANE_TEXT_TEXTBLOCKINDEX_H

// Indexes over a page's blocks for the layout steps that would otherwise visit every pair of blocks. Internal
// to the text folder.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "text/TextPage.h"

// Bounds of the extended boxes of a range of blocks in list order, with the rotations they hold: a node whose
// bounds rule out a test holds no block that passes it, so the searches of layout visit only the blocks that can
// pass and still find them in list order. Leaves hold buckets of a few blocks, which keeps the tree small beside
// the blocks. A tree that tracks visits bounds only the blocks not yet visited.
class BlockBoundsTree
{
public:
    struct Bounds
    {
        double minXMin, maxXMin, minXMax, maxXMax, minYMin, maxYMin, minYMax, maxYMax;
        unsigned rots; // one bit per rotation; 0 for no block
        // Of the boxes themselves, which the cells of a table keep apart while their extended boxes are the
        // table's.
        double minBoxXMax, maxBoxXMin, minBoxYMin, minBoxYMax, maxBoxYMax;
    };

    BlockBoundsTree(const std::vector<TextBlock *> &listA, bool tracksVisits)
        : list(listA), n(list.size()), visited(tracksVisits ? n : 0, 0)
    {
        const size_t buckets = (n + bucketSize - 1) / bucketSize;
        size = 1;
        while (size < buckets) {
            size *= 2;
        }
        nodes.assign(2 * size, Bounds {});
        for (size_t k = 0; k < buckets; ++k) {
            nodes[size + k] = bucketBounds(k);
        }
        for (size_t i = size - 1; i >= 1; --i) {
            nodes[i] = merge(nodes[2 * i], nodes[2 * i + 1]);
        }
    }

    void markVisited(size_t i)
    {
        visited[i] = 1;
        size_t k = size + i / bucketSize;
        nodes[k] = bucketBounds(i / bucketSize);
        for (k /= 2; k >= 1; k /= 2) {
            nodes[k] = merge(nodes[2 * k], nodes[2 * k + 1]);
        }
    }

    // Every block in list order that `may` admits the nodes of; `may` may narrow as the walk goes on.
    template<typename May, typename Leaf>
    void forEach(const May &may, const Leaf &leaf) const
    {
        walk(1, 0, size, may, leaf);
    }

    // The first index from `from` on whose block passes `exact` (skipping visited blocks in a tree that tracks
    // them), looking only into nodes that `may` admits; n when there is none.
    template<typename May, typename Exact>
    size_t findFirst(size_t from, const May &may, const Exact &exact) const
    {
        return search(1, 0, size, from, may, exact);
    }

private:
    static constexpr size_t bucketSize = 8;

    Bounds bucketBounds(size_t k) const
    {
        Bounds out {};
        for (size_t i = k * bucketSize; i < std::min(n, (k + 1) * bucketSize); ++i) {
            if (!visited.empty() && visited[i]) {
                continue;
            }
            double x0, y0, x1, y1, bx0, by0, bx1, by1;
            list[i]->getExtendedBBox(&x0, &y0, &x1, &y1);
            list[i]->getBBox(&bx0, &by0, &bx1, &by1);
            out = merge(out, Bounds {x0, x0, x1, x1, y0, y0, y1, y1, 1u << list[i]->getRotation(), bx1, bx0, by0, by1,
                                     by1});
        }
        return out;
    }

    static Bounds merge(const Bounds &a, const Bounds &b)
    {
        if (!a.rots) {
            return b;
        }
        if (!b.rots) {
            return a;
        }
        return Bounds {std::min(a.minXMin, b.minXMin),       std::max(a.maxXMin, b.maxXMin),
                       std::min(a.minXMax, b.minXMax),       std::max(a.maxXMax, b.maxXMax),
                       std::min(a.minYMin, b.minYMin),       std::max(a.maxYMin, b.maxYMin),
                       std::min(a.minYMax, b.minYMax),       std::max(a.maxYMax, b.maxYMax),
                       a.rots | b.rots,                      std::min(a.minBoxXMax, b.minBoxXMax),
                       std::max(a.maxBoxXMin, b.maxBoxXMin), std::min(a.minBoxYMin, b.minBoxYMin),
                       std::min(a.minBoxYMax, b.minBoxYMax), std::max(a.maxBoxYMax, b.maxBoxYMax)};
    }

    // Nodes cover buckets [lo, hi).
    template<typename May, typename Exact>
    size_t search(size_t node, size_t lo, size_t hi, size_t from, const May &may, const Exact &exact) const
    {
        const Bounds &bounds = nodes[node];
        if (hi * bucketSize <= from || !bounds.rots || !may(bounds)) {
            return n;
        }
        if (hi - lo == 1) {
            for (size_t i = std::max(from, lo * bucketSize); i < std::min(n, hi * bucketSize); ++i) {
                if ((visited.empty() || !visited[i]) && exact(i)) {
                    return i;
                }
            }
            return n;
        }
        const size_t mid = (lo + hi) / 2;
        const size_t left = search(2 * node, lo, mid, from, may, exact);
        return left < n ? left : search(2 * node + 1, mid, hi, from, may, exact);
    }

    template<typename May, typename Leaf>
    void walk(size_t node, size_t lo, size_t hi, const May &may, const Leaf &leaf) const
    {
        const Bounds &bounds = nodes[node];
        if (!bounds.rots || !may(bounds)) {
            return;
        }
        if (hi - lo == 1) {
            for (size_t i = lo * bucketSize; i < std::min(n, hi * bucketSize); ++i) {
                leaf(i);
            }
            return;
        }
        const size_t mid = (lo + hi) / 2;
        walk(2 * node, lo, mid, may, leaf);
        walk(2 * node + 1, mid, hi, may, leaf);
    }

    const std::vector<TextBlock *> &list;
    size_t n;
    size_t size;
    std::vector<char> visited;
    std::vector<Bounds> nodes;
};

// Values at positions 0 to n − 1 with the largest (or, negated, smallest) of a range: point updates and range
// queries, or range updates and point queries. Values compare with std::max: a pair breaks ties by its second.
template<class V>
class MaxTreeOf
{
public:
    explicit MaxTreeOf(size_t nA, V empty) : n(std::max<size_t>(nA, 1)), none(empty), v(2 * n, empty) {}

    void raisePoint(size_t i, V x)
    {
        for (i += n; i >= 1; i /= 2) {
            v[i] = std::max(v[i], x);
        }
    }
    // The largest value at positions [lo, hi).
    V rangeMax(size_t lo, size_t hi) const
    {
        V out = none;
        for (lo += n, hi += n; lo < hi; lo /= 2, hi /= 2) {
            if (lo & 1) {
                out = std::max(out, v[lo++]);
            }
            if (hi & 1) {
                out = std::max(out, v[--hi]);
            }
        }
        return out;
    }
    // Raises every position of [lo, hi) to at least x; pointMax reads such raises.
    void raiseRange(size_t lo, size_t hi, V x)
    {
        for (lo += n, hi += n; lo < hi; lo /= 2, hi /= 2) {
            if (lo & 1) {
                v[lo] = std::max(v[lo], x);
                ++lo;
            }
            if (hi & 1) {
                --hi;
                v[hi] = std::max(v[hi], x);
            }
        }
    }
    V pointMax(size_t i) const
    {
        V out = none;
        for (i += n; i >= 1; i /= 2) {
            out = std::max(out, v[i]);
        }
        return out;
    }

private:
    size_t n;
    V none;
    std::vector<V> v;
};

using MaxTree = MaxTreeOf<double>;

// The boxes of a list of blocks side by side: the sweeps of layout read them many times in orders of their own,
// and a page of a million blocks spread over a gigabyte of memory makes every read through a block pointer a miss.
struct BlockBox
{
    double xMin, yMin, xMax, yMax;
};

inline std::vector<BlockBox> boxesOf(const std::vector<TextBlock *> &blocks)
{
    std::vector<BlockBox> out(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        blocks[i]->getBBox(&out[i].xMin, &out[i].yMin, &out[i].xMax, &out[i].yMax);
    }
    return out;
}

// The indices 0 to n − 1 in ascending order of key(i), equal keys in index order (as a stable sort leaves them).
// The keys are sorted with their indices rather than fetched by a comparator.
template<typename Key>
std::vector<size_t> orderBy(size_t n, const Key &key)
{
    using K = decltype(key(size_t {}));
    std::vector<std::pair<K, size_t>> keyed(n);
    for (size_t i = 0; i < n; ++i) {
        keyed[i] = {key(i), i};
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<size_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = keyed[i].second;
    }
    return out;
}

// The column a run of text starts at is the largest offer of the runs placed before it, where each placed run
// offers a value that only grows as the start moves forward: its base at once, a larger value for each entry
// whose middle the start reaches, and its end value once the start reaches its end. With the starts rising,
// each run's next unreached step waits in a heap ordered by position; a query takes every step it reaches, and
// the entries of one run that it passes in a single run of the loop, so the heap sees each run once per query
// that lands inside it rather than once per entry. The result equals the largest offer of every earlier run at
// the start, as a scan of them all finds it. Positions run in reading direction; middles are taken as running
// maxima, which keeps the steps rising when glyphs overlap.
//
// Source gives, for run i: entries(i), middle(i, k) (entry k's middle), passedValue(i, k) (the offer once entry k
// is reached), base(i), end(i) and endValue(i).
template<class Source>
class RisingStepSweep
{
public:
    explicit RisingStepSweep(const Source &sourceA) : source(sourceA) {}

    // The largest offer at x of the runs added so far; x never falls between calls.
    int query(double x)
    {
        while (!steps.empty() && steps.top().pos <= x) {
            Step s = steps.top();
            steps.pop();
            best = std::max(best, s.value);
            if (s.cursor < 0) {
                continue;
            }
            const int n = source.entries(s.run);
            while (s.cursor + 1 < n) {
                s = entryStep(s.run, s.cursor + 1, s.pos);
                if (s.pos > x) {
                    steps.push(s);
                    break;
                }
                best = std::max(best, s.value);
            }
        }
        return best;
    }

    void add(int run)
    {
        best = std::max(best, source.base(run));
        if (source.entries(run) > 0) {
            steps.push(entryStep(run, 0, 0));
        }
        steps.push(Step{source.end(run), source.endValue(run), run, -1});
    }

private:
    // The step at entry k, at least as far as the previous one (reach) after the first.
    struct Step
    {
        double pos;
        int value;
        int run;
        int cursor; // the entry reached, or -1 for the end step
        bool operator>(const Step &o) const { return pos > o.pos; }
    };
    Step entryStep(int run, int k, double reach) const
    {
        const double m = source.middle(run, k);
        return Step{k == 0 ? m : std::max(reach, m), source.passedValue(run, k), run, k};
    }

    const Source &source;
    std::priority_queue<Step, std::vector<Step>, std::greater<>> steps;
    int best = 0;
};

#endif
