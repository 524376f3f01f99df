// Columns of blocks, primary ranges, table cells, reading order and flows.

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <queue>
#include <set>
#include <utility>

#include "base/SaturatingCast.h"
#include "text/TextBlockIndex.h"
#include "text/TextLayout.h"
#include "text/TextPage.h"

namespace {

// The start and end of a block along the page's primary rotation, signed so that the sorted blocks start in
// ascending order.
double primaryStartOf(int primaryRot, const TextBlock *b)
{
    double x0, y0, x1, y1;
    b->getBBox(&x0, &y0, &x1, &y1);
    switch (primaryRot) {
    case 0:
        return x0;
    case 1:
        return y0;
    case 2:
        return -x1;
    default:
        return -y1;
    }
}

double primaryEndOf(int primaryRot, const TextBlock *b)
{
    double x0, y0, x1, y1;
    b->getBBox(&x0, &y0, &x1, &y1);
    switch (primaryRot) {
    case 0:
        return x1;
    case 1:
        return y1;
    case 2:
        return -x0;
    default:
        return -y0;
    }
}

} // namespace

int TextLayout::blockColumnAfter(int primaryRot, const TextBlock *bj, const TextBlock *bi)
{
    bool after;
    double f = 0;
    double extent;
    switch (primaryRot) {
    case 0:
        after = bi->xMin > bj->xMax;
        extent = bj->xMax - bj->xMin;
        if (extent != 0) {
            f = (bi->xMin - bj->xMin) / extent;
        }
        break;
    case 1:
        after = bi->yMin > bj->yMax;
        extent = bj->yMax - bj->yMin;
        if (extent != 0) {
            f = (bi->yMin - bj->yMin) / extent;
        }
        break;
    case 2:
        after = bi->xMax < bj->xMin;
        extent = bj->xMin - bj->xMax;
        if (extent != 0) {
            f = (bi->xMax - bj->xMax) / extent;
        }
        break;
    default:
        after = bi->yMax < bj->yMin;
        extent = bj->yMin - bj->yMax;
        if (extent != 0) {
            f = (bi->yMax - bj->yMax) / extent;
        }
        break;
    }
    if (after) {
        return bj->col + bj->nColumns + 3;
    }
    return extent != 0 ? bj->col + saturatingCast<int>(f * bj->nColumns) : bj->col;
}

// A block j offers every later block i a column that only grows with i's start: col_j + trunc(f × nColumns_j)
// while i starts inside j (f the relative position of the start), col_j + nColumns_j + 3 once i starts after it.
// The starts ascend in sorted order, so the largest value seen so far stays a valid answer, and a block needs to
// be asked again only where its offer can next grow: a heap holds that position for every block still open,
// estimated a little early, and the exact offer is asked there. Ended blocks give their end value once. The work
// is O((blocks + the steps the starts pass) × log blocks), against asking every open block for every start.
void TextLayout::assignBlockColumnsSwept(TextPage *page)
{
    const int primaryRot = page->primaryRot;
    const std::vector<TextBlock *> &blocks = page->blocks;
    struct Pending
    {
        double pos;
        size_t block;
        bool operator>(const Pending &o) const { return pos > o.pos; }
    };
    using Heap = std::priority_queue<Pending, std::vector<Pending>, std::greater<>>;
    Heap ends;  // where each block stops being open
    Heap steps; // where an open block's offer may next grow
    // Where the offer of bj first reaches value col_j + k, or a little before: floating-point rounding of the
    // relative position may move the true step by a few units in the last place.
    auto stepAt = [&](const TextBlock *bj, int k) {
        const double s0 = primaryStartOf(primaryRot, bj);
        const double s1 = primaryEndOf(primaryRot, bj);
        const double t = s0 + (s1 - s0) * (static_cast<double>(k) / bj->nColumns);
        return t - 1e-9 * (std::fabs(s0) + std::fabs(s1));
    };
    int best = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        TextBlock *bi = blocks[i];
        const double start = primaryStartOf(primaryRot, bi);
        while (!ends.empty() && start > ends.top().pos) {
            const TextBlock *bj = blocks[ends.top().block];
            ends.pop();
            best = std::max(best, bj->col + bj->nColumns + 3);
        }
        while (!steps.empty() && steps.top().pos <= start) {
            const size_t j = steps.top().block;
            steps.pop();
            const TextBlock *bj = blocks[j];
            if (start > primaryEndOf(primaryRot, bj)) {
                continue;
            }
            const int offer = blockColumnAfter(primaryRot, bj, bi);
            best = std::max(best, offer);
            const int k = offer - bj->col;
            if (k < bj->nColumns) {
                steps.push({std::max(stepAt(bj, k + 1), std::nextafter(start, DBL_MAX)), j});
            }
        }
        bi->col = best;
        const double end = primaryEndOf(primaryRot, bi);
        ends.push({end, i});
        if (end != start && bi->nColumns > 0) {
            steps.push({stepAt(bi, 1), i});
        }
    }
}

void TextLayout::assignBlockColumns(TextPage *page, const std::vector<TextBlock *> &list, bool physLayout,
                                    double fixedPitch)
{
    std::vector<TextBlock *> &blocks = page->blocks;
    blocks = list;
    const int primaryRot = page->primaryRot;
    if (physLayout && fixedPitch != 0) {
        for (TextBlock *blk : blocks) {
            double d;
            switch (primaryRot) {
            case 0:
                d = blk->xMin;
                break;
            case 1:
                d = blk->yMin;
                break;
            case 2:
                d = page->pageWidth - blk->xMax;
                break;
            default:
                d = page->pageHeight - blk->yMax;
                break;
            }
            blk->col = saturatingCast<int>(d / fixedPitch + 0.5);
        }
    } else {
        if (page->directLayout) {
            std::stable_sort(blocks.begin(), blocks.end(), TextBlock::cmpXYPrimaryRot);
        } else {
            // The order of cmpXYPrimaryRot from keys, a start and a tie-break signed so that both ascend.
            const std::vector<size_t> order = orderBy(list.size(), [&](size_t i) {
                const TextBlock *b = list[i];
                switch (primaryRot) {
                case 0:
                    return std::make_pair(b->xMin, b->yMin);
                case 1:
                    return std::make_pair(b->yMin, -b->xMax);
                case 2:
                    return std::make_pair(-b->xMax, -b->yMin);
                default:
                    return std::make_pair(-b->yMax, b->xMax);
                }
            });
            for (size_t k = 0; k < order.size(); ++k) {
                blocks[k] = list[order[k]];
            }
        }
        if (page->directLayout) {
            for (size_t i = 0; i < blocks.size(); ++i) {
                int c = 0;
                for (size_t j = 0; j < i; ++j) {
                    c = std::max(c, blockColumnAfter(primaryRot, blocks[j], blocks[i]));
                }
                blocks[i]->col = c;
            }
        } else {
            assignBlockColumnsSwept(page);
        }
    }
    for (TextBlock *blk : blocks) {
        for (TextLine *line = blk->lines; line; line = line->next) {
            for (int &entry : line->col) {
                entry += blk->col;
            }
        }
    }
}

bool TextBlock::cmpXYPrimaryRot(const TextBlock *a, const TextBlock *b)
{
    switch (a->page->primaryRot) {
    case 0:
        return a->xMin != b->xMin ? a->xMin < b->xMin : a->yMin < b->yMin;
    case 1:
        return a->yMin != b->yMin ? a->yMin < b->yMin : a->xMax > b->xMax;
    case 2:
        return a->xMax != b->xMax ? a->xMax > b->xMax : a->yMin > b->yMin;
    default:
        return a->yMax != b->yMax ? a->yMax > b->yMax : a->xMax < b->xMax;
    }
}

void TextBlock::updatePriMinMax(const TextBlock *blk)
{
    const int primaryRot = page->primaryRot;
    if (primaryRot == 0 || primaryRot == 2) {
        if (blk->yMin < yMax && blk->yMax > yMin) {
            if (blk->xMin < xMin) {
                priMin = std::max(priMin, std::min(blk->xMax, xMin));
            }
            if (blk->xMax > xMax) {
                priMax = std::min(priMax, std::max(blk->xMin, xMax));
            }
        }
    } else if (blk->xMin < xMax && blk->xMax > xMin) {
        if (blk->yMin < yMin) {
            priMin = std::max(priMin, std::min(blk->yMax, yMin));
        }
        if (blk->yMax > yMax) {
            priMax = std::min(priMax, std::max(blk->yMin, yMax));
        }
    }
}

void TextLayout::findPrimaryRanges(TextPage *page)
{
    if (page->directLayout) {
        for (TextBlock *b : page->blocks) {
            for (const TextBlock *other : page->blocks) {
                if (other != b) {
                    b->updatePriMinMax(other);
                }
            }
        }
        return;
    }
    findPrimaryRangesSwept(page);
}

// priMin is the page's start or, among the blocks that overlap b across the line and start before it, the
// largest end clipped to b's start; priMax likewise from the blocks that end after it. Sweeping along the primary
// axis, the blocks that start before b are in trees over the cross coordinates: those that start across inside
// b's cross range, those whose cross range holds b's cross start, and, for a block without cross extent, which
// overlaps only what strictly spans its cross coordinate, those whose open cross range holds it.
void TextLayout::findPrimaryRangesSwept(TextPage *page)
{
    const std::vector<TextBlock *> &blocks = page->blocks;
    const size_t n = blocks.size();
    const bool horizontal = page->primaryRot == 0 || page->primaryRot == 2;
    std::vector<double> p0(n), p1(n);
    std::vector<size_t> r0(n), r1(n);
    std::vector<double> coords;
    coords.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const TextBlock *b = blocks[i];
        p0[i] = horizontal ? b->xMin : b->yMin;
        p1[i] = horizontal ? b->xMax : b->yMax;
        coords.push_back(horizontal ? b->yMin : b->xMin);
        coords.push_back(horizontal ? b->yMax : b->xMax);
    }
    std::vector<double> sorted = coords;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    auto rank = [&sorted](double v) {
        return static_cast<size_t>(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
    };
    for (size_t i = 0; i < n; ++i) {
        r0[i] = rank(coords[2 * i]);
        r1[i] = rank(coords[2 * i + 1]);
    }
    const double none = -std::numeric_limits<double>::infinity();

    // value(i) for the blocks on the far side of b, largest first; the sweep takes the blocks in ascending
    // order of key(i), and a block is on b's far side once its key is strictly below b's.
    auto sweep = [&](auto value, auto key, auto apply) {
        std::vector<double> keys(n);
        for (size_t i = 0; i < n; ++i) {
            keys[i] = key(i);
        }
        const std::vector<size_t> order = orderBy(n, [&](size_t i) { return keys[i]; });
        MaxTree starts(sorted.size(), none);
        MaxTree spans(sorted.size(), none);
        MaxTree strictSpans(sorted.size(), none);
        size_t inserted = 0;
        for (size_t k = 0; k < n; ++k) {
            const size_t b = order[k];
            while (inserted < k && keys[order[inserted]] < keys[b]) {
                const size_t blk = order[inserted++];
                starts.raisePoint(r0[blk], value(blk));
                spans.raiseRange(r0[blk], r1[blk], value(blk));
                strictSpans.raiseRange(r0[blk] + 1, r1[blk], value(blk));
            }
            double best = none;
            if (r0[b] < r1[b]) {
                best = std::max(starts.rangeMax(r0[b] + 1, r1[b]), spans.pointMax(r0[b]));
            } else if (r0[b] == r1[b]) {
                best = strictSpans.pointMax(r0[b]);
            } else {
                // An inverted cross range, from a font whose descent lies above its ascent, overlaps only what
                // strictly spans both its ends.
                for (size_t j = 0; j < inserted; ++j) {
                    const size_t blk = order[j];
                    if (coords[2 * blk] < coords[2 * b + 1] && coords[2 * blk + 1] > coords[2 * b]) {
                        best = std::max(best, value(blk));
                    }
                }
            }
            if (best != none) {
                apply(blocks[b], b, best);
            }
        }
    };
    sweep([&](size_t i) { return p1[i]; }, [&](size_t i) { return p0[i]; },
          [&](TextBlock *b, size_t i, double maxEnd) { b->priMin = std::max(b->priMin, std::min(maxEnd, p0[i])); });
    sweep([&](size_t i) { return -p0[i]; }, [&](size_t i) { return -p1[i]; },
          [&](TextBlock *b, size_t i, double negMinStart) {
              b->priMax = std::min(b->priMax, std::max(-negMinStart, p1[i]));
          });
}

namespace {

bool overlapsH(const TextBlock *a, const TextBlock *b)
{
    double ax0, ay0, ax1, ay1, bx0, by0, bx1, by1;
    a->getBBox(&ax0, &ay0, &ax1, &ay1);
    b->getBBox(&bx0, &by0, &bx1, &by1);
    return ax0 <= bx1 && bx0 <= ax1;
}

bool overlapsV(const TextBlock *a, const TextBlock *b)
{
    double ax0, ay0, ax1, ay1, bx0, by0, bx1, by1;
    a->getBBox(&ax0, &ay0, &ax1, &ay1);
    b->getBBox(&bx0, &by0, &bx1, &by1);
    return ay0 <= by1 && by0 <= ay1;
}

} // namespace

// For every block, the index of the nearest block beyond it along one axis among those whose extent across
// overlaps its own: the smallest near side above its far side, the first in list order among equal ones; -1 for
// none. With sign -1 it looks the other way, to the largest far side below its near side. The blocks beyond a
// block are those whose near sides pass its far side, so a sweep over the far sides in falling order inserts each
// block once; closed ranges overlap when one starts inside the other, which a tree of starts and one of spans
// answer, as the primary ranges do.
std::vector<long> TextLayout::nearestAcross(const std::vector<BlockBox> &boxes, bool alongY, double sign)
{
    const size_t n = boxes.size();
    auto nearSide = [&](size_t i) {
        const BlockBox &t = boxes[i];
        return sign > 0 ? (alongY ? t.yMin : t.xMin) : -(alongY ? t.yMax : t.xMax);
    };
    auto farSide = [&](size_t i) {
        const BlockBox &t = boxes[i];
        return sign > 0 ? (alongY ? t.yMax : t.xMax) : -(alongY ? t.yMin : t.xMin);
    };
    // Ranks of the sides across, equal values sharing one, from one sort rather than a search per side.
    std::vector<std::pair<double, size_t>> sides;
    sides.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const BlockBox &t = boxes[i];
        sides.emplace_back(alongY ? t.xMin : t.yMin, 2 * i);
        sides.emplace_back(alongY ? t.xMax : t.yMax, 2 * i + 1);
    }
    std::sort(sides.begin(), sides.end());
    std::vector<size_t> rankOf(2 * n);
    size_t ranks = 0;
    for (size_t k = 0; k < sides.size(); ++k) {
        if (k > 0 && sides[k].first != sides[k - 1].first) {
            ++ranks;
        }
        rankOf[sides[k].second] = ranks;
    }
    ++ranks;
    // Falling far and near sides; blocks with equal sides are asked and inserted together, so their order among
    // themselves does not matter.
    std::vector<double> nears(n);
    for (size_t i = 0; i < n; ++i) {
        nears[i] = nearSide(i);
    }
    const std::vector<size_t> byFar = orderBy(n, [&](size_t i) { return -farSide(i); });
    const std::vector<size_t> byNear = orderBy(n, [&](size_t i) { return -nears[i]; });
    // The largest of (-near side, -index) is the smallest near side, the earliest block on ties.
    using Key = std::pair<double, long>;
    const Key none(-std::numeric_limits<double>::infinity(), std::numeric_limits<long>::min());
    MaxTreeOf<Key> starts(ranks, none);
    MaxTreeOf<Key> spans(ranks, none);
    std::vector<long> out(n, -1);
    size_t inserted = 0;
    for (size_t bi : byFar) {
        const double far = farSide(bi);
        while (inserted < n && nears[byNear[inserted]] > far) {
            const size_t ci = byNear[inserted++];
            const Key key(-nears[ci], -static_cast<long>(ci));
            starts.raisePoint(rankOf[2 * ci], key);
            spans.raiseRange(rankOf[2 * ci], rankOf[2 * ci + 1] + 1, key);
        }
        const Key best =
            std::max(starts.rangeMax(rankOf[2 * bi], rankOf[2 * bi + 1] + 1), spans.pointMax(rankOf[2 * bi]));
        if (best != none) {
            out[bi] = -best.second;
        }
    }
    return out;
}

void TextLayout::findTables(TextPage *page)
{
    std::vector<TextBlock *> &blocks = page->blocks;
    for (TextBlock *b : blocks) {
        b->extXMin = b->xMin;
        b->extXMax = b->xMax;
        b->extYMin = b->yMin;
        b->extYMax = b->yMax;
    }
    int numTables = 0;
    const bool direct = page->directLayout;
    // The extended boxes equal the boxes here, so the tree bounds the boxes.
    std::unique_ptr<BlockBoundsTree> tree;
    if (!direct) {
        tree = std::make_unique<BlockBoundsTree>(blocks, false);
    }
    using Bounds = BlockBoundsTree::Bounds;
    std::vector<double> minRightOf(blocks.size(), DBL_MAX);
    std::vector<long> rightOf, lowerOf;
    std::vector<BlockBox> boxes;
    if (!direct) {
        boxes = boxesOf(blocks);
        rightOf = nearestAcross(boxes, false, 1);
        lowerOf = nearestAcross(boxes, true, 1);
    }
    for (size_t bi = 0; bi < blocks.size(); ++bi) {
        TextBlock *b = blocks[bi];
        TextBlock *right = nullptr;
        TextBlock *lower = nullptr;
        TextBlock *diag = nullptr;
        auto consider = [&](TextBlock *c) {
            if (c == b) {
                return;
            }
            if (c->yMin <= b->yMax && b->yMin <= c->yMax && c->xMin > b->xMax) {
                if (!right || c->xMin < right->xMin) {
                    right = c;
                }
            } else if (c->xMin <= b->xMax && b->xMin <= c->xMax && c->yMin > b->yMax) {
                if (!lower || c->yMin < lower->yMin) {
                    lower = c;
                }
            } else if (c->xMin > b->xMax && c->yMin > b->yMax) {
                if (!diag || (c->xMin < diag->xMin && c->yMin < diag->yMin)) {
                    diag = c;
                }
            }
        };
        if (direct) {
            for (TextBlock *c : blocks) {
                consider(c);
            }
        } else {
            // The three kinds exclude each other; the diagonal only ever gets smaller, so a range that cannot
            // beat it now never can.
            if (rightOf[bi] >= 0) {
                right = blocks[static_cast<size_t>(rightOf[bi])];
            }
            if (lowerOf[bi] >= 0) {
                lower = blocks[static_cast<size_t>(lowerOf[bi])];
            }
            tree->forEach(
                [&](const Bounds &c) {
                    return c.maxXMin > b->xMax && c.maxYMin > b->yMax &&
                           (!diag || (c.minXMin < diag->xMin && c.minYMin < diag->yMin));
                },
                [&](size_t i) {
                    TextBlock *c = blocks[i];
                    if (c != b && c->xMin > b->xMax && c->yMin > b->yMax &&
                        (!diag || (c->xMin < diag->xMin && c->yMin < diag->yMin))) {
                        diag = c;
                    }
                });
        }
        if (right) {
            minRightOf[bi] = right->xMin;
        }
        if (!right || !lower || !diag) {
            continue;
        }
        if (overlapsH(diag, lower) || overlapsV(diag, right) || overlapsH(lower, right) || overlapsV(lower, right) ||
            !overlapsH(right, diag) || !overlapsV(diag, lower)) {
            continue;
        }
        const double fs = std::min({b->firstFontSize(), right->firstFontSize(), lower->firstFontSize(),
                                    diag->firstFontSize()});
        const double xLimit = page->minColSpacing1 * fs;
        const double yLimit = 0.5 * fs;
        auto cx = [](const TextBlock *t) { return (t->xMin + t->xMax) / 2; };
        auto cy = [](const TextBlock *t) { return (t->yMin + t->yMax) / 2; };
        const bool xAligned =
            (std::fabs(cx(b) - cx(lower)) <= xLimit && std::fabs(cx(right) - cx(diag)) <= xLimit) ||
            (std::fabs(b->xMin - lower->xMin) <= xLimit && std::fabs(right->xMin - diag->xMin) <= xLimit) ||
            (std::fabs(b->xMax - lower->xMax) <= xLimit && std::fabs(right->xMax - diag->xMax) <= xLimit);
        const bool yAligned =
            (std::fabs(cy(b) - cy(right)) <= yLimit && std::fabs(cy(lower) - cy(diag)) <= yLimit) ||
            (std::fabs(b->yMin - right->yMin) <= yLimit && std::fabs(lower->yMin - diag->yMin) <= yLimit) ||
            (std::fabs(b->yMax - right->yMax) <= yLimit && std::fabs(lower->yMax - diag->yMax) <= yLimit);
        if (!xAligned || !yAligned) {
            continue;
        }
        int id = std::max({b->tableId, right->tableId, lower->tableId, diag->tableId});
        if (id < 0) {
            id = numTables++;
        }
        b->tableId = right->tableId = lower->tableId = diag->tableId = id;
    }

    struct Table
    {
        double xMin, yMin, xMax, yMax;
        TextBlock *end = nullptr;
    };
    std::vector<Table> tables(static_cast<size_t>(numTables));
    for (TextBlock *b : blocks) {
        if (b->tableId < 0) {
            continue;
        }
        Table &t = tables[static_cast<size_t>(b->tableId)];
        if (!t.end) {
            t = Table {b->extXMin, b->extYMin, b->extXMax, b->extYMax, b};
            continue;
        }
        if (page->primaryLR ? b->extXMax > t.xMax : b->extXMin < t.xMin) {
            t.end = b;
        }
        t.xMin = std::min(t.xMin, b->extXMin);
        t.yMin = std::min(t.yMin, b->extYMin);
        t.xMax = std::max(t.xMax, b->extXMax);
        t.yMax = std::max(t.yMax, b->extYMax);
    }
    for (TextBlock *b : blocks) {
        if (b->tableId < 0) {
            continue;
        }
        const Table &t = tables[static_cast<size_t>(b->tableId)];
        if (b->xMin <= t.end->xMax && t.end->xMin <= b->xMax) {
            b->tableEnd = true;
        }
        b->extXMin = t.xMin;
        b->extYMin = t.yMin;
        b->extXMax = t.xMax;
        b->extYMax = t.yMax;
    }

    if (direct) {
        for (TextBlock *b : blocks) {
            if (b->tableId >= 0) {
                continue;
            }
            double minRight = DBL_MAX;
            double maxLeft = DBL_MIN;
            for (const TextBlock *c : blocks) {
                if (c == b || !(c->yMin <= b->yMax && b->yMin <= c->yMax)) {
                    continue;
                }
                if (c->xMin > b->xMax) {
                    minRight = std::min(minRight, c->xMin);
                }
                if (c->xMax < b->xMin) {
                    maxLeft = std::max(maxLeft, c->xMax);
                }
            }
            for (const TextBlock *c : blocks) {
                if (c == b || !(b->yMax <= c->yMin)) {
                    continue;
                }
                if (c->xMax > b->extXMax && c->xMax <= minRight) {
                    b->extXMax = c->xMax;
                }
                if (c->xMin < b->extXMin && c->xMin >= maxLeft) {
                    b->extXMin = c->xMin;
                }
            }
        }
        return;
    }
    extendBoxesSwept(page, boxes, minRightOf);
}

// A block outside tables widens to the blocks below it as far as its neighbours across allow: the widest right
// side below it that stays left of its right neighbour, the narrowest left side that stays right of its left
// neighbour. Sweeping up from the foot of the page, the sides of the blocks below are marked present in two
// trees over the sorted side values, which give the present value nearest a limit.
void TextLayout::extendBoxesSwept(TextPage *page, const std::vector<BlockBox> &boxes,
                                  const std::vector<double> &minRightOf)
{
    const std::vector<TextBlock *> &blocks = page->blocks;
    const size_t n = blocks.size();
    const std::vector<size_t> byTop = orderBy(n, [&](size_t i) { return -boxes[i].yMin; });
    const std::vector<size_t> byFoot = orderBy(n, [&](size_t i) { return -boxes[i].yMax; });
    const std::vector<long> leftOf = nearestAcross(boxes, false, -1);
    std::vector<double> rightValues(n), leftValues(n);
    for (size_t i = 0; i < n; ++i) {
        rightValues[i] = boxes[i].xMax;
        leftValues[i] = boxes[i].xMin;
    }
    std::sort(rightValues.begin(), rightValues.end());
    std::sort(leftValues.begin(), leftValues.end());
    auto rankIn = [](const std::vector<double> &values, double v) {
        return static_cast<size_t>(std::lower_bound(values.begin(), values.end(), v) - values.begin());
    };
    // Present ranks as themselves, absent ones as -1: the largest in a range is the largest present value; the
    // left sides store their ranks negated, so that the largest is the smallest present value.
    MaxTreeOf<long> rights(n, -1);
    MaxTreeOf<long> lefts(n, std::numeric_limits<long>::min());
    size_t inserted = 0;
    for (size_t bi : byFoot) {
        TextBlock *b = blocks[bi];
        const double foot = boxes[bi].yMax;
        while (inserted < n && boxes[byTop[inserted]].yMin >= foot) {
            const BlockBox &c = boxes[byTop[inserted++]];
            rights.raisePoint(rankIn(rightValues, c.xMax), static_cast<long>(rankIn(rightValues, c.xMax)));
            lefts.raisePoint(rankIn(leftValues, c.xMin), -static_cast<long>(rankIn(leftValues, c.xMin)));
        }
        if (b->tableId >= 0) {
            continue;
        }
        const double maxLeft =
            leftOf[bi] >= 0 ? std::max(DBL_MIN, boxes[static_cast<size_t>(leftOf[bi])].xMax) : DBL_MIN;
        // b itself is among those below only when it has no height, and then changes nothing: its own sides do
        // not widen it.
        const auto upTo = static_cast<size_t>(
            std::upper_bound(rightValues.begin(), rightValues.end(), minRightOf[bi]) - rightValues.begin());
        const long r = rights.rangeMax(0, upTo);
        if (r >= 0 && rightValues[static_cast<size_t>(r)] > b->extXMax) {
            b->extXMax = rightValues[static_cast<size_t>(r)];
        }
        const long l = lefts.rangeMax(rankIn(leftValues, maxLeft), n);
        if (l != std::numeric_limits<long>::min() && leftValues[static_cast<size_t>(-l)] < b->extXMin) {
            b->extXMin = leftValues[static_cast<size_t>(-l)];
        }
    }
}

bool TextBlock::isBeforeByOverlap(const TextBlock *blk) const
{
    switch (page->primaryRot) {
    case 0:
    case 2: {
        const bool overlap = (extXMin <= blk->extXMin && blk->extXMin <= extXMax) ||
                             (blk->extXMin <= extXMin && extXMin <= blk->extXMax);
        if (!overlap) {
            return false;
        }
        return page->primaryRot == 0 ? extYMin < blk->extYMin : extYMax > blk->extYMax;
    }
    default: {
        const bool overlap = (extYMin <= blk->extYMin && blk->extYMin <= extYMax) ||
                             (blk->extYMin <= extYMin && extYMin <= blk->extYMax);
        if (!overlap) {
            return false;
        }
        return page->primaryRot == 1 ? extXMax > blk->extXMax : extXMin < blk->extXMin;
    }
    }
}

bool TextBlock::isBelow(const TextBlock *prev) const
{
    switch (page->primaryRot) {
    case 0:
        return xMin >= prev->priMin && xMax <= prev->priMax && yMin > prev->yMin;
    case 1:
        return prev->priMin <= yMin && prev->priMax >= yMax && xMax < prev->xMax;
    case 2:
        return xMin >= prev->priMin && xMax <= prev->priMax && yMax < prev->yMax;
    default:
        return prev->priMin <= yMin && prev->priMax >= yMax && xMin > prev->xMin;
    }
}

namespace {

// The four blocks that most recently separated a pair: separators repeat from pair to pair, so they are tried
// before the whole list.
class SeparatorCache
{
public:
    void clear() { n = 0; }
    template<typename Test>
    bool find(Test &&test)
    {
        for (int i = 0; i < n; ++i) {
            if (test(entries[static_cast<size_t>(i)])) {
                TextBlock *hit = entries[static_cast<size_t>(i)];
                std::move_backward(entries.begin(), entries.begin() + i, entries.begin() + i + 1);
                entries[0] = hit;
                return true;
            }
        }
        return false;
    }
    void put(TextBlock *blk)
    {
        const int keep = std::min(n, 3);
        std::move_backward(entries.begin(), entries.begin() + keep, entries.begin() + keep + 1);
        entries[0] = blk;
        n = keep + 1;
    }

private:
    std::array<TextBlock *, 4> entries {};
    int n = 0;
};

} // namespace

void TextLayout::orderBlocks(TextPage *page)
{
    const std::vector<TextBlock *> list = page->blocks;
    const size_t n = list.size();
    std::vector<char> visited(n, 0);
    std::vector<TextBlock *> &out = page->blocks;
    out.clear();
    SeparatorCache cache;
    const bool lr = page->primaryLR;
    const int primaryRot = page->primaryRot;
    const bool direct = page->directLayout;
    // Candidates come from the blocks not yet visited, separators from all of them.
    std::unique_ptr<BlockBoundsTree> tree;
    std::unique_ptr<BlockBoundsTree> allBlocks;
    if (!direct) {
        tree = std::make_unique<BlockBoundsTree>(list, true);
        allBlocks = std::make_unique<BlockBoundsTree>(list, false);
    }
    using Bounds = BlockBoundsTree::Bounds;

    auto separated = [&](const TextBlock *b, const TextBlock *c) {
        auto separates = [b, c](const TextBlock *d) { return b->isBeforeByOverlap(d) && d->isBeforeByOverlap(c); };
        if (cache.find(separates)) {
            return true;
        }
        if (direct) {
            for (TextBlock *d : list) {
                if (d != b && d != c && separates(d)) {
                    cache.put(d);
                    return true;
                }
            }
            return false;
        }
        auto may = [b, c, primaryRot](const Bounds &d) {
            if (primaryRot == 0 || primaryRot == 2) {
                if (d.minXMin > std::min(b->extXMax, c->extXMax) || d.maxXMax < std::max(b->extXMin, c->extXMin)) {
                    return false;
                }
                return primaryRot == 0 ? d.maxYMin > b->extYMin && d.minYMin < c->extYMin
                                       : d.minYMax < b->extYMax && d.maxYMax > c->extYMax;
            }
            if (d.minYMin > std::min(b->extYMax, c->extYMax) || d.maxYMax < std::max(b->extYMin, c->extYMin)) {
                return false;
            }
            return primaryRot == 1 ? d.minXMax < b->extXMax && d.maxXMax > c->extXMax
                                   : d.maxXMin > b->extXMin && d.minXMin < c->extXMin;
        };
        const size_t found = allBlocks->findFirst(0, may, [&](size_t i) {
            return list[i] != b && list[i] != c && separates(list[i]);
        });
        if (found < n) {
            cache.put(list[found]);
            return true;
        }
        return false;
    };
    auto comesBefore = [&](const TextBlock *c, const TextBlock *b) {
        if (b->tableId >= 0 && c->tableId == b->tableId) {
            const bool sameRows = c->yMin <= b->yMax && c->yMax >= b->yMin;
            return (sameRows && (lr ? c->xMax <= b->xMin : c->xMin >= b->xMax)) || c->yMax <= b->yMin;
        }
        if (c->isBeforeByOverlap(b)) {
            return true;
        }
        const int r = lr ? c->rot : (c->rot + 2) & 3;
        bool before;
        switch (r) {
        case 0:
            before = c->extXMax <= b->extXMin;
            break;
        case 1:
            before = c->extYMin <= b->extYMax;
            break;
        case 2:
            before = b->extXMax <= c->extXMin;
            break;
        default:
            before = b->extYMin <= c->extYMax;
            break;
        }
        return before && !separated(b, c);
    };
    // Necessary conditions of comesBefore on the bounds of a range of candidates.
    auto mayComeBefore = [lr, primaryRot](const TextBlock *b, const Bounds &c) {
        if (b->tableId >= 0 && (c.minBoxYMax <= b->yMin ||
                                (c.minBoxYMin <= b->yMax && c.maxBoxYMax >= b->yMin &&
                                 (lr ? c.minBoxXMax <= b->xMin : c.maxBoxXMin >= b->xMax)))) {
            return true;
        }
        if (primaryRot == 0 || primaryRot == 2) {
            if (c.minXMin <= b->extXMax && c.maxXMax >= b->extXMin &&
                (primaryRot == 0 ? c.minYMin < b->extYMin : c.maxYMax > b->extYMax)) {
                return true;
            }
        } else if (c.minYMin <= b->extYMax && c.maxYMax >= b->extYMin &&
                   (primaryRot == 1 ? c.maxXMax > b->extXMax : c.minXMin < b->extXMin)) {
            return true;
        }
        const unsigned rots = lr ? c.rots : ((c.rots << 2) | (c.rots >> 2)) & 15;
        return ((rots & 1) && c.minXMax <= b->extXMin) || ((rots & 2) && c.minYMin <= b->extYMax) ||
               ((rots & 4) && c.maxXMin >= b->extXMax) || ((rots & 8) && c.maxYMax >= b->extYMin);
    };
    auto nextCandidate = [&](size_t from, const TextBlock *b) {
        if (direct) {
            size_t c = from;
            while (c < n && (visited[c] || !comesBefore(list[c], b))) {
                ++c;
            }
            return c;
        }
        return tree->findFirst(
            from, [&](const Bounds &bounds) { return mayComeBefore(b, bounds); },
            [&](size_t c) { return comesBefore(list[c], b); });
    };
    auto visit = [&](size_t i) {
        visited[i] = 1;
        if (tree) {
            tree->markVisited(i);
        }
    };

    // Depth first with an explicit stack: a page of a few hundred thousand blocks would overflow the call stack.
    struct Frame
    {
        size_t blk;
        size_t nextCandidate;
    };
    std::vector<Frame> stack;
    for (size_t i = 0; i < n; ++i) {
        cache.clear();
        if (visited[i]) {
            continue;
        }
        visit(i);
        stack.push_back(Frame {i, 0});
        while (!stack.empty()) {
            Frame &f = stack.back();
            const size_t c = nextCandidate(f.nextCandidate, list[f.blk]);
            if (c < n) {
                f.nextCandidate = c + 1;
                visit(c);
                stack.push_back(Frame {c, 0});
            } else {
                out.push_back(list[f.blk]);
                stack.pop_back();
            }
        }
    }
}

void TextLayout::buildFlows(TextPage *page)
{
    TextFlow *lastFlow = nullptr;
    TextBlock *prev = nullptr;
    const int primaryRot = page->primaryRot;
    for (TextBlock *blk : page->blocks) {
        blk->next = nullptr;
        bool joins = false;
        if (prev && lastFlow) {
            const double fsPrev = prev->firstFontSize();
            const double fsBlk = blk->firstFontSize();
            double gap;
            switch (prev->rot) {
            case 0:
                gap = blk->yMin - prev->yMax;
                break;
            case 1:
                gap = prev->xMin - blk->xMax;
                break;
            case 2:
                gap = prev->yMin - blk->yMax;
                break;
            default:
                gap = blk->xMin - prev->xMax;
                break;
            }
            const bool inRange = (primaryRot == 0 || primaryRot == 2)
                                     ? lastFlow->priMin <= blk->xMin && blk->xMax <= lastFlow->priMax
                                     : lastFlow->priMin <= blk->yMin && blk->yMax <= lastFlow->priMax;
            joins = gap <= 2.5 * fsPrev && blk->isBelow(prev) && fsBlk <= fsPrev && inRange;
        }
        if (joins) {
            lastFlow->addBlock(blk);
        } else {
            auto *flow = new TextFlow(page, blk);
            if (lastFlow) {
                lastFlow->next = flow;
            } else {
                page->flows = flow;
            }
            lastFlow = flow;
        }
        prev = blk;
    }
}

TextFlow::TextFlow(TextPage *pageA, TextBlock *blk)
    : page(pageA), xMin(blk->xMin), xMax(blk->xMax), yMin(blk->yMin), yMax(blk->yMax), priMin(blk->priMin),
      priMax(blk->priMax), blocks(blk), lastBlk(blk), next(nullptr)
{
}

TextFlow::~TextFlow()
{
    for (TextBlock *blk = blocks; blk;) {
        TextBlock *n = blk->next;
        delete blk;
        blk = n;
    }
}

void TextFlow::addBlock(TextBlock *blk)
{
    lastBlk->next = blk;
    lastBlk = blk;
    blk->next = nullptr;
    xMin = std::min(xMin, blk->xMin);
    yMin = std::min(yMin, blk->yMin);
    xMax = std::max(xMax, blk->xMax);
    yMax = std::max(yMax, blk->yMax);
}
