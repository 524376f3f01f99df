// Columns of blocks, primary ranges, table cells, reading order and flows.

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <utility>

#include "base/SaturatingCast.h"
#include "text/TextLayout.h"
#include "text/TextPage.h"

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
        std::stable_sort(blocks.begin(), blocks.end(), TextBlock::cmpXYPrimaryRot);
        for (size_t i = 0; i < blocks.size(); ++i) {
            TextBlock *bi = blocks[i];
            int c = 0;
            for (size_t j = 0; j < i; ++j) {
                const TextBlock *bj = blocks[j];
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
                const int cj = after ? bj->col + bj->nColumns + 3
                               : extent != 0 ? bj->col + saturatingCast<int>(f * bj->nColumns)
                                             : bj->col;
                c = std::max(c, cj);
            }
            bi->col = c;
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
    for (TextBlock *b : page->blocks) {
        for (const TextBlock *other : page->blocks) {
            if (other != b) {
                b->updatePriMinMax(other);
            }
        }
    }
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
    for (TextBlock *b : blocks) {
        TextBlock *right = nullptr;
        TextBlock *lower = nullptr;
        TextBlock *diag = nullptr;
        for (TextBlock *c : blocks) {
            if (c == b) {
                continue;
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

    auto separated = [&](const TextBlock *b, const TextBlock *c) {
        auto separates = [b, c](const TextBlock *d) { return b->isBeforeByOverlap(d) && d->isBeforeByOverlap(c); };
        if (cache.find(separates)) {
            return true;
        }
        for (TextBlock *d : list) {
            if (d != b && d != c && separates(d)) {
                cache.put(d);
                return true;
            }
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
        visited[i] = 1;
        stack.push_back(Frame {i, 0});
        while (!stack.empty()) {
            Frame &f = stack.back();
            const TextBlock *b = list[f.blk];
            size_t c = f.nextCandidate;
            while (c < n && (visited[c] || !comesBefore(list[c], b))) {
                ++c;
            }
            if (c < n) {
                f.nextCandidate = c + 1;
                visited[c] = 1;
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
