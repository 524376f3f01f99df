#ifndef CORVANE_TEXT_TEXTBLOCKINDEX_H
#define CORVANE_TEXT_TEXTBLOCKINDEX_H

// Indexes over a page's blocks for the layout steps that would otherwise visit every pair of blocks. Internal
// to the text folder.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "text/TextPage.h"

// Bounds of the extended boxes of a range of blocks in list order, with the rotations they hold and how many of
// them are unvisited: a node whose bounds rule out a test holds no block that passes it, so the searches of
// reading order visit only the blocks that can pass and still find them in list order.
class BlockBoundsTree
{
public:
    struct Bounds
    {
        double minXMin, maxXMin, minXMax, maxXMax, minYMin, maxYMin, minYMax, maxYMax;
        unsigned rots; // one bit per rotation; 0 for no block
        int unvisited;
    };

    explicit BlockBoundsTree(const std::vector<TextBlock *> &list) : n(list.size())
    {
        size = 1;
        while (size < n) {
            size *= 2;
        }
        nodes.assign(2 * size, Bounds {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        for (size_t i = 0; i < n; ++i) {
            double x0, y0, x1, y1;
            list[i]->getExtendedBBox(&x0, &y0, &x1, &y1);
            nodes[size + i] = Bounds {x0, x0, x1, x1, y0, y0, y1, y1, 1u << list[i]->getRotation(), 1};
        }
        for (size_t i = size - 1; i >= 1; --i) {
            nodes[i] = merge(nodes[2 * i], nodes[2 * i + 1]);
        }
    }

    void markVisited(size_t i)
    {
        size_t k = size + i;
        nodes[k].unvisited = 0;
        for (k /= 2; k >= 1; k /= 2) {
            nodes[k].unvisited = nodes[2 * k].unvisited + nodes[2 * k + 1].unvisited;
        }
    }

    // Every block in list order that `may` admits the nodes of; `may` may narrow as the walk goes on.
    template<typename May, typename Leaf>
    void forEach(const May &may, const Leaf &leaf) const
    {
        walk(1, 0, size, may, leaf);
    }

    // The first index from `from` on whose block passes `exact`, looking only into nodes that `may` admits (and
    // that hold unvisited blocks when asked); n when there is none.
    template<typename May, typename Exact>
    size_t findFirst(size_t from, bool unvisitedOnly, const May &may, const Exact &exact) const
    {
        return search(1, 0, size, from, unvisitedOnly, may, exact);
    }

private:
    static Bounds merge(const Bounds &a, const Bounds &b)
    {
        if (!a.rots) {
            return b;
        }
        if (!b.rots) {
            return a;
        }
        return Bounds {std::min(a.minXMin, b.minXMin), std::max(a.maxXMin, b.maxXMin), std::min(a.minXMax, b.minXMax),
                       std::max(a.maxXMax, b.maxXMax), std::min(a.minYMin, b.minYMin), std::max(a.maxYMin, b.maxYMin),
                       std::min(a.minYMax, b.minYMax), std::max(a.maxYMax, b.maxYMax), a.rots | b.rots,
                       a.unvisited + b.unvisited};
    }

    template<typename May, typename Exact>
    size_t search(size_t node, size_t lo, size_t hi, size_t from, bool unvisitedOnly, const May &may,
                  const Exact &exact) const
    {
        const Bounds &bounds = nodes[node];
        if (hi <= from || !bounds.rots || (unvisitedOnly && !bounds.unvisited) || !may(bounds)) {
            return n;
        }
        if (hi - lo == 1) {
            return exact(lo) ? lo : n;
        }
        const size_t mid = (lo + hi) / 2;
        const size_t left = search(2 * node, lo, mid, from, unvisitedOnly, may, exact);
        return left < n ? left : search(2 * node + 1, mid, hi, from, unvisitedOnly, may, exact);
    }

    template<typename May, typename Leaf>
    void walk(size_t node, size_t lo, size_t hi, const May &may, const Leaf &leaf) const
    {
        const Bounds &bounds = nodes[node];
        if (!bounds.rots || !may(bounds)) {
            return;
        }
        if (hi - lo == 1) {
            leaf(lo);
            return;
        }
        const size_t mid = (lo + hi) / 2;
        walk(2 * node, lo, mid, may, leaf);
        walk(2 * node + 1, mid, hi, may, leaf);
    }

    size_t n;
    size_t size;
    std::vector<Bounds> nodes;
};


// Values at positions 0 to n − 1 with the largest (or, negated, smallest) of a range: point updates and range
// queries, or range updates and point queries.
class MaxTree
{
public:
    explicit MaxTree(size_t nA, double empty) : n(std::max<size_t>(nA, 1)), none(empty), v(2 * n, empty) {}

    void raisePoint(size_t i, double x)
    {
        for (i += n; i >= 1; i /= 2) {
            v[i] = std::max(v[i], x);
        }
    }
    // The largest value at positions [lo, hi).
    double rangeMax(size_t lo, size_t hi) const
    {
        double out = none;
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
    void raiseRange(size_t lo, size_t hi, double x)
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
    double pointMax(size_t i) const
    {
        double out = none;
        for (i += n; i >= 1; i /= 2) {
            out = std::max(out, v[i]);
        }
        return out;
    }

private:
    size_t n;
    double none;
    std::vector<double> v;
};

#endif
