/*
 * Keeps words in singly linked lists, one per quarter of the base line value, in an ordered map,
 * and owns them until removeAfter unlinks them. addWord appends in arrival order and marks the bin
 * unsorted; sort orders the lists and sets the flag without which isPast does not end a scan.
 * binRange turns coordinates into bin indices, and firstOccupied finds the next bin with words,
 * dropping empty ones on its way.
 */
#include "text/TextPool.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/Error.h"
#include "base/SaturatingCast.h"
#include "text/TextWord.h"

TextPool::~TextPool()
{
    for (auto &[idx, bin] : bins) {
        for (TextWord *word = bin.head; word;) {
            TextWord *next = word->getNext();
            delete word;
            word = next;
        }
    }
}

int TextPool::getBaseIdx(double base) const
{
    return saturatingCast<int>(base * 0.25);
}

void TextPool::addWord(TextWord *word)
{
    const int idx = getBaseIdx(word->getBaseline());
    // The 128 kept free at both ends lets the range below grow past idx without overflowing int.
    if (idx >= INT_MAX - 128 || idx <= INT_MIN + 128) {
        error(errSyntaxWarning, -1, "wordBaseIdx out of range");
        delete word;
        return;
    }
    if (maxBaseIdx < minBaseIdx) {
        minBaseIdx = idx - 128;
        maxBaseIdx = idx + 128;
    } else if (idx < minBaseIdx) {
        // Rounds up to whole steps of 128: with minBaseIdx 100 and idx -50, (150 + 127) / 128
        // gives 2 steps and a new minimum of -156.
        const long steps = (static_cast<long>(minBaseIdx) - idx + 127) / 128;
        minBaseIdx = static_cast<int>(minBaseIdx - steps * 128);
    } else if (idx > maxBaseIdx) {
        const long steps = (static_cast<long>(idx) - maxBaseIdx + 127) / 128;
        maxBaseIdx = static_cast<int>(maxBaseIdx + steps * 128);
    }
    Bin &bin = bins[idx];
    const double extent = (word->rot == 0 || word->rot == 2) ? word->xMax - word->xMin : word->yMax - word->yMin;
    bin.maxHalfWidth = std::max(bin.maxHalfWidth, std::fabs(extent) / 2);
    bin.sorted = false;
    word->next = nullptr;
    if (bin.tail) {
        bin.tail->next = word;
    } else {
        bin.head = word;
    }
    bin.tail = word;
    ++nWords;
}

// A stable merge sort of each bin's list on the words' centres along the primary axis: split at the middle with
// a slow and a fast pointer, sort both halves, merge taking the first half's word on equal keys.
void TextPool::sort()
{
    auto merge = [](TextWord *a, TextWord *b) {
        TextWord *head = nullptr;
        TextWord **tail = &head;
        while (a && b) {
            if (b->primaryCentreKey() < a->primaryCentreKey()) {
                *tail = b;
                b = b->next;
            } else {
                *tail = a;
                a = a->next;
            }
            tail = &(*tail)->next;
        }
        *tail = a ? a : b;
        return head;
    };
    auto sortList = [&merge](auto &&self, TextWord *list) -> TextWord * {
        if (!list || !list->next) {
            return list;
        }
        TextWord *slow = list;
        // Starting one ahead splits two words into one and one; starting level would leave the
        // second half empty and recurse forever.
        TextWord *fast = list->next;
        while (fast && fast->next) {
            slow = slow->next;
            fast = fast->next->next;
        }
        TextWord *second = slow->next;
        slow->next = nullptr;
        return merge(self(self, list), self(self, second));
    };
    for (auto &[idx, bin] : bins) {
        bin.head = sortList(sortList, bin.head);
        bin.sorted = true;
        // Merging relinks the words, so the old tail may now sit mid-list, where the next addWord
        // would cut off what follows.
        bin.tail = bin.head;
        while (bin.tail && bin.tail->next) {
            bin.tail = bin.tail->next;
        }
    }
}

TextPool::Bins::iterator TextPool::firstOccupied(int idx)
{
    auto it = bins.lower_bound(idx);
    // Erasing invalidates iterators to these emptied bins.
    while (it != bins.end() && !it->second.head) {
        it = bins.erase(it);
    }
    return it;
}

void TextPool::binRange(double loValue, double hiValue, int *lo, int *hi) const
{
    auto clampIdx = [this](double v) {
        if (std::isnan(v)) {
            return minBaseIdx;
        }
        // An empty pool has the range 0 to -1, and std::clamp needs ordered bounds, so the inner
        // max makes both results 0.
        return std::clamp(getBaseIdx(v), minBaseIdx, std::max(minBaseIdx, maxBaseIdx));
    };
    *lo = clampIdx(loValue);
    *hi = clampIdx(hiValue);
}

bool TextPool::isPast(const Bin &bin, const TextWord *w, int rot, double bMin, double bMax, double margin)
{
    if (!bin.sorted) {
        return false;
    }
    const double key = w->primaryCentreKey();
    // The slack covers the rounding of centre and half width, so that no word that could pass is skipped.
    const double centre = (rot == 0 || rot == 1) ? key / 2 : -key / 2;
    const double slack = 1e-9 * (1 + std::fabs(centre) + bin.maxHalfWidth);
    if (rot == 0 || rot == 1) {
        // With centre 200, maxHalfWidth 10, bMax 180 and margin 5, no word from here on starts
        // before about 190, which is past 185.
        return centre - bin.maxHalfWidth - slack > bMax + margin;
    }
    return centre + bin.maxHalfWidth + slack < bMin - margin;
}

TextWord *TextPool::removeAfter(Bins::iterator bin, TextWord *prev)
{
    // The word to unlink must exist: a null prev needs a non-empty bin.
    TextWord *word = prev ? prev->next : bin->second.head;
    TextWord *after = word->next;
    if (prev) {
        prev->next = after;
    } else {
        bin->second.head = after;
    }
    if (bin->second.tail == word) {
        bin->second.tail = prev;
    }
    word->next = nullptr;
    --nWords;
    // The caller now owns the word; maxHalfWidth stays as an upper bound.
    return word;
}
