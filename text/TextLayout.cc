// The page's structure from its word pools: blocks, their columns, the primary rotation and direction, table
// cells, reading order and flows.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/SaturatingCast.h"
#include "base/UnicodeMap.h"
#include "base/UnicodeTypeTable.h"
#include "fonts/GlobalParams.h"
#include "text/TextLayout.h"
#include "text/TextOutputDev.h"
#include "text/TextPage.h"

namespace {

// Builds a page's blocks from loose words that wait in four pools, one per rotation, binned by
// base line. The page's coalesce drives the steps: underlines and links are marked while the words
// still sit in the pools, then growBlocks moves every word into a block, and the later steps work
// from finished blocks. A block grows from one seed word through repeated searches above, below,
// along its lines and at its sides, which share one Growth record and stop when a pass adds
// nothing. Each block is coalesced into lines before the next is started, so findDirection can
// count characters through the lines.
bool startsBefore(int rot, const TextWord *a, const TextWord *b)
{
    return (rot == 0 || rot == 1) ? a->primaryStart() < b->primaryStart() : a->primaryStart() > b->primaryStart();
}

} // namespace

void TextPage::coalesce(bool physLayout, double fixedPitch, bool doHTML)
{
    coalesce(physLayout, fixedPitch, doHTML, TextOutputDev::minColSpacing1_default);
}

void TextPage::coalesce(bool physLayout, double fixedPitch, bool doHTML, double minColSpacing1A)
{
    destroyLayout();
    minColSpacing1 = minColSpacing1A;
    // Raw order builds no blocks: the words stay in their own list with rotation and direction
    // fixed, and links are attached straight from that list because markLinks looks only in the
    // pools.
    if (rawOrder) {
        primaryRot = 0;
        primaryLR = true;
        if (inlineLinkURIs) {
            for (TextWord *word = rawWords; word; word = word->next) {
                TextLayout::assignLink(this, word);
            }
        }
        return;
    }
    // With a null map TextLine::coalesce gives each character a width of zero columns.
    const UnicodeMap *uMap = globalParams ? globalParams->getTextEncoding() : nullptr;
    primaryRot = 0;
    // Marking comes before growth because growBlocks empties the pools it walks. Underlines must
    // also be known before lines form, since TextLine::coalesce merges neighbouring words only
    // when their underlined flags agree.
    if (doHTML) {
        TextLayout::markUnderlines(this);
    }
    if (doHTML || inlineLinkURIs) {
        TextLayout::markLinks(this);
    }
    std::vector<TextBlock *> list = TextLayout::growBlocks(this, uMap, fixedPitch);
    TextLayout::findDirection(this, list);
    TextLayout::assignBlockColumns(this, list, physLayout, fixedPitch);
    TextLayout::findPrimaryRanges(this);
    TextLayout::findTables(this);
    TextLayout::orderBlocks(this);
    TextLayout::buildFlows(this);
}

// A word may stick out of the box by less than 2 units on each side: with a box starting at x 100,
// a word starting at 98.5 passes and one at 98 does not.
bool TextLayout::insideLink(const TextLinkBox &link, const TextWord *word)
{
    return link.xMin < word->xMin + 2 && word->xMax - 2 < link.xMax && link.yMin < word->yMin + 2 &&
           word->yMax - 2 < link.yMax;
}

void TextLayout::assignLink(TextPage *page, TextWord *word)
{
    // The loop does not stop at a match, so where boxes overlap the last matching link in the list
    // wins, as it does in markLinks.
    for (const TextLinkBox &link : page->links) {
        if (insideLink(link, word)) {
            word->link = link.link;
        }
    }
}

// Bins are taken whole, with no check of a word's own base, so f must test whatever else it needs.
// It must not unlink the word, because next is read after the call.
template<typename F>
void TextLayout::forWordsInBins(TextPool *pool, double loValue, double hiValue, F &&f)
{
    if (pool->isEmpty()) {
        return;
    }
    int lo, hi;
    pool->binRange(loValue, hiValue, &lo, &hi);
    for (auto it = pool->getBins().lower_bound(lo); it != pool->getBins().end() && it->first <= hi; ++it) {
        for (TextWord *word = it->second.head; word; word = word->next) {
            f(word);
        }
    }
}

void TextLayout::markUnderlines(TextPage *page)
{
    for (const TextUnderline &u : page->underlines) {
        if (u.horiz) {
            auto mark = [&u](TextWord *w) {
                // The underline has to reach within 1 unit of both ends, so a word underlined only
                // in part stays unmarked. Closeness across the line is left to the choice of bins.
                if (u.x0 < w->xMin + 1 && u.x1 > w->xMax - 1) {
                    w->underlined = true;
                }
            };
            // The window is lopsided and mirrored for the opposite rotation: an underline at y 500
            // looks up bases 498 to 504 for rotation 0, and 496 to 502 for rotation 2.
            forWordsInBins(page->pools[0].get(), u.y0 - 2, u.y0 + 4, mark);
            forWordsInBins(page->pools[2].get(), u.y0 - 4, u.y0 + 2, mark);
        } else {
            auto mark = [&u](TextWord *w) {
                if (u.y0 < w->yMin + 1 && u.y1 > w->yMax - 1) {
                    w->underlined = true;
                }
            };
            forWordsInBins(page->pools[1].get(), u.x0 - 4, u.x0 + 2, mark);
            forWordsInBins(page->pools[3].get(), u.x0 - 2, u.x0 + 4, mark);
        }
    }
}

void TextLayout::markLinks(TextPage *page)
{
    for (const TextLinkBox &link : page->links) {
        auto mark = [&link](TextWord *w) {
            if (insideLink(link, w)) {
                w->link = link.link;
            }
        };
        for (int rot = 0; rot < 4; ++rot) {
            const bool horizontal = rot == 0 || rot == 2;
            // Base lines are y values for rotations 0 and 2 and x values for 1 and 3, so the side
            // of the box that selects the bins follows the rotation.
            forWordsInBins(page->pools[static_cast<size_t>(rot)].get(), horizontal ? link.yMin : link.xMin,
                           horizontal ? link.yMax : link.xMax, mark);
        }
    }
}

namespace {

// Whether a word overlaps the block along the primary axis, the block widened by margin on both sides.
bool overlapsPrimary(int rot, const TextWord *w, double bMin, double bMax, double margin)
{
    double wMin, wMax, unused0, unused1;
    if (rot == 0 || rot == 2) {
        w->getBBox(&wMin, &unused0, &wMax, &unused1);
    } else {
        w->getBBox(&unused0, &wMin, &unused1, &wMax);
    }
    // Both tests are strict: with margin 0 a word that only touches the block's edge does not
    // overlap it, and is left to searchNeighbours.
    return wMin < bMax + margin && wMax > bMin - margin;
}

} // namespace

// The state of one block while it grows: its base-line range and the pool it takes words from.
struct TextLayout::Growth
{
    TextPool *pool;
    TextBlock *blk;
    int rot;
    // The seed word's font size. It stays fixed while the block grows, so every distance and size
    // tolerance keeps the same scale.
    double fs;
    // searchSameLines accepts bases up to half a font size outside this range without widening it;
    // the other searches do move it.
    double minBase;
    double maxBase;
    double colSpace1;
    // The bins and the block's extent of the last same-line search: while the extent holds, the bins inside that
    // range can give nothing new (they lie wholly in the base window, which only grows).
    bool sameLinesScanned = false;
    int sameLinesLo = 0, sameLinesHi = 0;
    double sameLinesMin = 0, sameLinesMax = 0;

    // Read from the block on each call, because addWord widens the block in the middle of a scan.
    double blkMin() const { return (rot == 0 || rot == 2) ? blk->xMin : blk->yMin; }
    double blkMax() const { return (rot == 0 || rot == 2) ? blk->xMax : blk->yMax; }
    double wordMin(const TextWord *w) const { return (rot == 0 || rot == 2) ? w->xMin : w->yMin; }
    double wordMax(const TextWord *w) const { return (rot == 0 || rot == 2) ? w->xMax : w->yMax; }
};

// Takes words whose base lies up to 1.5 font sizes before the block's first base line: with
// minBase 100 and size 10, from 85 up to but not including 100. Sizes must agree within 5 percent.
bool TextLayout::searchAbove(Growth &g)
{
    int lo, hi;
    const double limit = g.minBase - 1.5 * g.fs;
    g.pool->binRange(limit, g.minBase, &lo, &hi);
    bool found = false;
    // Kept apart until the scan ends. Moving g.minBase at once would shut out words of the same
    // line whose base is slightly greater than that of the word just taken.
    double newMinBase = g.minBase;
    auto &bins = g.pool->getBins();
    auto it = bins.upper_bound(hi);
    while (it != bins.begin()) {
        --it;
        if (it->first < lo) {
            break;
        }
        TextWord *prev = nullptr;
        for (TextWord *w = it->second.head; w && !TextPool::isPast(it->second, w, g.rot, g.blkMin(), g.blkMax(), 0);) {
            if (w->base >= limit && w->base < g.minBase && overlapsPrimary(g.rot, w, g.blkMin(), g.blkMax(), 0) &&
                std::fabs(w->fontSize - g.fs) < 0.05 * g.fs) {
                // Read before the move, since addWord puts the word into the block's own pool.
                // prev stays as it is, because the word after the removed one now follows it.
                TextWord *next = w->next;
                g.blk->addWord(g.pool->removeAfter(it, prev));
                newMinBase = w->base;
                found = true;
                w = next;
            } else {
                prev = w;
                w = w->next;
            }
        }
        // erase returns the bin after the removed one, so the decrement at the top of the loop
        // still lands on the next lower bin.
        if (!it->second.head) {
            it = bins.erase(it);
        }
    }
    g.minBase = newMinBase;
    return found;
}

// Mirror of searchAbove: with maxBase 100 and size 10 it takes bases above 100 up to and including
// 115, walking the bins upwards.
bool TextLayout::searchBelow(Growth &g)
{
    int lo, hi;
    const double limit = g.maxBase + 1.5 * g.fs;
    g.pool->binRange(g.maxBase, limit, &lo, &hi);
    bool found = false;
    double newMaxBase = g.maxBase;
    auto &bins = g.pool->getBins();
    for (auto it = bins.lower_bound(lo); it != bins.end() && it->first <= hi;) {
        TextWord *prev = nullptr;
        for (TextWord *w = it->second.head; w && !TextPool::isPast(it->second, w, g.rot, g.blkMin(), g.blkMax(), 0);) {
            if (w->base > g.maxBase && w->base <= limit && overlapsPrimary(g.rot, w, g.blkMin(), g.blkMax(), 0) &&
                std::fabs(w->fontSize - g.fs) < 0.05 * g.fs) {
                TextWord *next = w->next;
                g.blk->addWord(g.pool->removeAfter(it, prev));
                newMaxBase = w->base;
                found = true;
                w = next;
            } else {
                prev = w;
                w = w->next;
            }
        }
        it = it->second.head ? std::next(it) : bins.erase(it);
    }
    g.maxBase = newMaxBase;
    return found;
}

// Fills in the lines the block already covers, reaching colSpace1 past its sides. The size test is
// loose here: a block of size 10 takes words between 4 and 16.
bool TextLayout::searchSameLines(Growth &g)
{
    int lo, hi;
    const double baseLo = g.minBase - 0.5 * g.fs;
    const double baseHi = g.maxBase + 0.5 * g.fs;
    g.pool->binRange(baseLo, baseHi, &lo, &hi);
    const bool incremental = g.sameLinesScanned && g.sameLinesMin == g.blkMin() && g.sameLinesMax == g.blkMax();
    // The previous range has to be copied before the fields are overwritten below.
    const int skipLo = g.sameLinesLo;
    const int skipHi = g.sameLinesHi;
    g.sameLinesScanned = true;
    g.sameLinesLo = lo;
    g.sameLinesHi = hi;
    // This is the extent before the scan, so if a word taken now widens the block, the next call
    // sees a difference and scans all bins again.
    g.sameLinesMin = g.blkMin();
    g.sameLinesMax = g.blkMax();
    bool found = false;
    auto &bins = g.pool->getBins();
    // Bins the block has emptied go, so that a block of many lines does not walk its own lines on every pass.
    for (auto it = bins.lower_bound(lo); it != bins.end() && it->first <= hi;) {
        // The end bins of the old range are scanned again, as they may have been only partly
        // inside the base window. If 10 to 14 were scanned and the range is now 9 to 15, only 11
        // to 13 are skipped.
        if (incremental && it->first > skipLo && it->first < skipHi) {
            it = bins.lower_bound(skipHi);
            if (it == bins.end() || it->first > hi) {
                break;
            }
        }
        TextWord *prev = nullptr;
        for (TextWord *w = it->second.head;
             w && !TextPool::isPast(it->second, w, g.rot, g.blkMin(), g.blkMax(), g.colSpace1);) {
            if (w->base >= baseLo && w->base <= baseHi &&
                overlapsPrimary(g.rot, w, g.blkMin(), g.blkMax(), g.colSpace1) &&
                std::fabs(w->fontSize - g.fs) < 0.6 * g.fs) {
                TextWord *next = w->next;
                g.blk->addWord(g.pool->removeAfter(it, prev));
                found = true;
                w = next;
            } else {
                prev = w;
                w = w->next;
            }
        }
        it = it->second.head ? std::next(it) : bins.erase(it);
    }
    return found;
}

// Attaches a few words just outside one side of the block, less than one font size away. At most
// one word per bin counts, and with more than three such bins nothing is taken and the pool is
// left unchanged.
bool TextLayout::searchNeighbours(Growth &g, bool after)
{
    int lo, hi;
    const double baseLo = g.minBase - 0.5 * g.fs;
    const double baseHi = g.maxBase + 0.5 * g.fs;
    g.pool->binRange(baseLo, baseHi, &lo, &hi);
    auto &bins = g.pool->getBins();
    const double bMin = g.blkMin();
    const double bMax = g.blkMax();
    auto near = [&](const TextWord *w) {
        if (!(w->base >= baseLo && w->base <= baseHi) || std::fabs(w->fontSize - g.fs) >= 0.2 * g.fs) {
            return false;
        }
        if (after) {
            return g.wordMin(w) >= bMax && g.wordMin(w) < bMax + g.fs;
        }
        return g.wordMax(w) <= bMin && g.wordMax(w) > bMin - g.fs;
    };
    struct Hit
    {
        TextPool::Bins::iterator bin;
        TextWord *prev;
    };
    Hit hits[3];
    int count = 0;
    for (auto it = bins.lower_bound(lo); it != bins.end() && it->first <= hi; ++it) {
        TextWord *prev = nullptr;
        for (TextWord *w = it->second.head; w && !TextPool::isPast(it->second, w, g.rot, bMin, bMax, g.fs);
             prev = w, w = w->next) {
            if (near(w)) {
                // The array holds three hits, but counting goes on so that a fourth is noticed and
                // the search given up.
                if (count < 3) {
                    hits[count] = Hit {it, prev};
                }
                ++count;
                break;
            }
        }
        if (count > 3) {
            return false;
        }
    }
    if (count == 0) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        // Each hit lies in a bin of its own, so removing one leaves the prev saved for the others
        // valid.
        TextWord *w = g.pool->removeAfter(hits[i].bin, hits[i].prev);
        g.blk->addWord(w);
        // A neighbour's base may lie outside the range; widening it lets the next pass look for
        // lines around that word.
        g.minBase = std::min(g.minBase, w->base);
        g.maxBase = std::max(g.maxBase, w->base);
    }
    return true;
}

std::vector<TextBlock *> TextLayout::growBlocks(TextPage *page, const UnicodeMap *uMap, double fixedPitch)
{
    std::vector<TextBlock *> list;
    int counts[4] = {0, 0, 0, 0};
    for (int rot = 0; rot < 4; ++rot) {
        TextPool *pool = page->pools[static_cast<size_t>(rot)].get();
        int startIdx = pool->getMinBaseIdx();
        while (!pool->isEmpty()) {
            auto first = pool->firstOccupied(startIdx);
            // Words only leave the pool, so no later seed can lie in a bin before this one.
            startIdx = first->first;
            auto bestBin = first;
            for (auto it = std::next(first); it != pool->getBins().end() && it->first <= first->first + 3; ++it) {
                // The seed is the word that starts first in reading direction among the first
                // occupied bin and those up to 3 indexes on. The head test is needed because
                // searchNeighbours can leave empty bins behind.
                if (it->second.head && startsBefore(rot, it->second.head, bestBin->second.head)) {
                    bestBin = it;
                }
            }
            TextWord *word = pool->removeAfter(bestBin, nullptr);
            auto *blk = new TextBlock(page, rot);
            blk->addWord(word);
            Growth g {pool, blk, rot, word->fontSize, word->base, word->base, page->minColSpacing1 * word->fontSize};
            bool found;
            do {
                found = searchAbove(g);
                // The call stands before the "or" so that it runs even when an earlier search has
                // found something.
                found = searchBelow(g) || found;
                found = searchSameLines(g) || found;
                if (!found) {
                    found = searchNeighbours(g, false);
                    found = searchNeighbours(g, true) || found;
                }
            } while (found);
            // Must precede the count below: charCount is filled while the lines are built, after
            // duplicates are removed.
            blk->coalesce(uMap, fixedPitch);
            if (!list.empty()) {
                list.back()->next = blk;
            }
            list.push_back(blk);
            counts[rot] += blk->charCount;
        }
        // Only a strictly greater count takes over, so the lower rotation wins a tie: counts of
        // 120, 300, 300 and 0 give rotation 1.
        if (counts[rot] > counts[page->primaryRot]) {
            page->primaryRot = rot;
        }
    }
    return list;
}

// Each left-to-right character adds one and each right-to-left one subtracts one; others do not
// count. 40 against 55 gives -15 and so right to left, while a tie or a page without text counts
// as left to right.
void TextLayout::findDirection(TextPage *page, const std::vector<TextBlock *> &list)
{
    long lrCount = 0;
    for (const TextBlock *blk : list) {
        for (const TextLine *line = blk->lines; line; line = line->next) {
            for (const TextWord *w = line->words; w; w = w->next) {
                for (const TextCharInfo &ch : w->chars) {
                    if (unicodeIsLeftToRight(ch.unicode)) {
                        ++lrCount;
                    } else if (unicodeIsRightToLeft(ch.unicode)) {
                        --lrCount;
                    }
                }
            }
        }
    }
    page->primaryLR = lrCount >= 0;
}
