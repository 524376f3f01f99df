// Lines and blocks: the words of a block gathered into lines, duplicates removed, spaces found and the
// characters numbered into columns.

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/SaturatingCast.h"
#include "base/UnicodeMap.h"
#include "text/TextBlockIndex.h"
#include "text/TextPage.h"

namespace {

bool startsBefore(int rot, const TextWord *a, const TextWord *b)
{
    switch (rot) {
    case 0:
        return a->primaryStart() < b->primaryStart();
    case 1:
        return a->primaryStart() < b->primaryStart();
    default:
        return a->primaryStart() > b->primaryStart();
    }
}

} // namespace

TextLine::TextLine(TextBlock *blkA, int rotA, double baseA)
    : blk(blkA), rot(rotA), xMin(0), xMax(0), yMin(0), yMax(0), base(baseA), words(nullptr), lastWord(nullptr),
      len(0), convertedLen(0), next(nullptr)
{
}

TextLine::~TextLine()
{
    for (TextWord *word = words; word;) {
        TextWord *n = word->getNext();
        delete word;
        word = n;
    }
}

void TextLine::addWord(TextWord *word)
{
    if (lastWord) {
        lastWord->next = word;
        xMin = std::min(xMin, word->xMin);
        yMin = std::min(yMin, word->yMin);
        xMax = std::max(xMax, word->xMax);
        yMax = std::max(yMax, word->yMax);
    } else {
        words = word;
        xMin = word->xMin;
        yMin = word->yMin;
        xMax = word->xMax;
        yMax = word->yMax;
    }
    word->next = nullptr;
    lastWord = word;
}

double TextLine::primaryStart() const
{
    switch (rot) {
    case 0:
        return xMin;
    case 1:
        return yMin;
    case 2:
        return xMax;
    default:
        return yMax;
    }
}

double TextLine::primaryStartSigned() const
{
    switch (rot) {
    case 0:
        return xMin;
    case 1:
        return yMin;
    case 2:
        return -xMax;
    default:
        return -yMax;
    }
}

double TextLine::primaryEndSigned() const
{
    switch (rot) {
    case 0:
        return xMax;
    case 1:
        return yMax;
    case 2:
        return -xMin;
    default:
        return -yMin;
    }
}

bool TextLine::cmpXY(const TextLine *a, const TextLine *b)
{
    const double sa = a->primaryStart();
    const double sb = b->primaryStart();
    if (sa != sb) {
        return (a->rot == 0 || a->rot == 1) ? sa < sb : sa > sb;
    }
    return (a->rot == 0 || a->rot == 3) ? a->base < b->base : a->base > b->base;
}

void TextLine::coalesce(const UnicodeMap *uMap)
{
    const double fs = words->fontSize;

    // Letter-spaced text (a line of one-letter words) has its own space width: a little above the narrowest
    // gap between its letters.
    double space = 0.03 * fs;
    TextWord *second = words->next;
    if (second && words->getLength() < 2 && second->getLength() < 2) {
        double minGap = words->primaryDelta(second);
        TextWord *prev = second;
        for (TextWord *w = second->next; w && minGap > 0; prev = w, w = w->next) {
            if (w->getLength() > 1) {
                minGap = 0;
                break;
            }
            minGap = std::min(minGap, prev->primaryDelta(w));
        }
        if (minGap > 0) {
            space = std::min(1.3 * minGap, 0.4 * fs);
        }
    }

    for (TextWord *w = words; w && w->next;) {
        TextWord *n = w->next;
        if (w->primaryDelta(n) >= space) {
            w->spaceAfter = true;
            w = n;
            continue;
        }
        if (w->chars.back().font == n->chars.front().font && w->underlined == n->underlined &&
            std::fabs(w->fontSize - n->fontSize) < 0.05 * fs && n->chars.front().charPos == w->charPosEnd) {
            w->merge(n);
            w->next = n->next;
            if (lastWord == n) {
                lastWord = w;
            }
            delete n;
            continue;
        }
        w = n;
    }

    len = 0;
    for (TextWord *w = words; w; w = w->next) {
        len += w->getLength() + (w->spaceAfter ? 1 : 0);
    }
    text.resize(static_cast<size_t>(len));
    edge.resize(static_cast<size_t>(len) + 1);
    col.assign(static_cast<size_t>(len) + 1, 0);
    size_t i = 0;
    for (TextWord *w = words; w; w = w->next) {
        for (const TextCharInfo &ch : w->chars) {
            text[i] = ch.unicode;
            edge[i] = ch.edge;
            ++i;
        }
        edge[i] = w->edgeEnd;
        if (w->spaceAfter) {
            text[i] = 0x20;
            ++i;
            edge[i] = w->edgeEnd;
        }
    }

    char buf[8];
    for (size_t k = 0; k < static_cast<size_t>(len); ++k) {
        int n = 0;
        if (uMap) {
            n = uMap->isUnicode() ? 1 : uMap->mapUnicode(text[k], buf, sizeof buf);
        }
        col[k + 1] = col[k] + n;
    }
    convertedLen = col[static_cast<size_t>(len)];
}

TextBlock::TextBlock(TextPage *pageA, int rotA)
    : page(pageA), rot(rotA), xMin(0), xMax(-1), yMin(0), yMax(0), priMin(0), priMax(pageA->pageWidth), extXMin(0),
      extXMax(0), extYMin(0), extYMax(0), tableId(-1), tableEnd(false), pool(std::make_unique<TextPool>()),
      lines(nullptr), curLine(nullptr), nLines(0), charCount(0), col(0), nColumns(0), next(nullptr)
{
}

TextBlock::~TextBlock()
{
    for (TextLine *line = lines; line;) {
        TextLine *n = line->next;
        delete line;
        line = n;
    }
}

void TextBlock::addWord(TextWord *word)
{
    pool->addWord(word);
    if (xMin > xMax) {
        xMin = word->xMin;
        xMax = word->xMax;
        yMin = word->yMin;
        yMax = word->yMax;
    } else {
        xMin = std::min(xMin, word->xMin);
        yMin = std::min(yMin, word->yMin);
        xMax = std::max(xMax, word->xMax);
        yMax = std::max(yMax, word->yMax);
    }
}

double TextBlock::firstFontSize() const
{
    return lines && lines->words ? lines->words->fontSize : 0;
}

void TextBlock::coalesce(const UnicodeMap *uMap, double fixedPitch)
{
    pool->sort();
    removeDuplicates();
    buildLines(uMap, fixedPitch);
    // Every word now sits in a line; the emptied bins would otherwise stay with the block, which on a page of
    // scattered letters is most of its memory.
    pool.reset();
    assignLineColumns(fixedPitch);
}

namespace {

// How many leading characters of v repeat w: text drawn twice a little offset to fake bold, or a shadow.
int duplicatePrefix(const TextWord *w, const TextWord *v)
{
    double wx0, wy0, wx1, wy1, vx0, vy0, vx1, vy1;
    w->getBBox(&wx0, &wy0, &wx1, &wy1);
    v->getBBox(&vx0, &vy0, &vx1, &vy1);
    if (wx0 > vx1 || wx1 < vx0 || wy0 > vy1 || wy1 < vy0) {
        return 0;
    }
    const double t1 = 0.1 * w->getFontSize();
    const double t2 = 0.2 * w->getFontSize();
    const int lw = w->getLength();
    const int lv = v->getLength();
    auto sidesAgree = [&]() {
        if (w->getRotation() == 0 || w->getRotation() == 2) {
            return std::fabs(wy0 - vy0) < t2 && std::fabs(wy1 - vy1) < t2;
        }
        return std::fabs(wx0 - vx0) < t2 && std::fabs(wx1 - vx1) < t2;
    };
    // w's characters from wStart and v's from 0, m of them.
    auto sameChars = [&](int wStart, int m) {
        for (int k = 0; k < m; ++k) {
            if (w->getUnicode(wStart + k) != v->getUnicode(k)) {
                return false;
            }
        }
        return true;
    };
    auto edgesAgree = [&](int wStart, int m) {
        return std::fabs(w->getChar(wStart).edge - v->getChar(0).edge) < t1 &&
               std::fabs(w->getChar(wStart + m - 1).edge - v->getChar(m - 1).edge) < t1;
    };
    if (lw == lv && sameChars(0, lw)) {
        return edgesAgree(0, lw) && sidesAgree() ? lv : 0;
    }
    if (lw < lv && sameChars(0, lw) && edgesAgree(0, lw) && sidesAgree()) {
        return lw;
    }
    if (lv < lw && sameChars(0, lv) && edgesAgree(0, lv) && sidesAgree()) {
        return lv;
    }
    for (int i = 1; i < lw; ++i) {
        const int m = std::min(lv, lw - i);
        if (m == 0) {
            return 0;
        }
        if (sameChars(i, m) && edgesAgree(i, m)) {
            return m;
        }
    }
    return 0;
}

} // namespace

namespace {

// Where the words of another bin that can still touch the words of a sorted bin begin. A word of the other bin
// wholly before one of the sorted bin's words, along the line, is wholly before every later one, so the scan of
// that bin for the next word resumes after it rather than at the bin's head.
class LaterBinCursors
{
public:
    void reset() { cursors.clear(); }
    // The word after which the scan of `other` starts for a word whose leading side along the line, signed in
    // reading order, is at least lead: every word skipped lies wholly before it.
    TextWord *start(int other, const TextPool::Bin &bin, double lead)
    {
        auto it = std::find_if(cursors.begin(), cursors.end(), [other](const Cursor &c) { return c.bin == other; });
        if (it == cursors.end()) {
            cursors.push_back({other, nullptr});
            it = std::prev(cursors.end());
        }
        for (;;) {
            TextWord *v = it->prev ? it->prev->getNext() : bin.head;
            if (!v) {
                break;
            }
            const double centre = v->primaryCentreKey() / 2;
            const double slack = 1e-9 * (1 + std::fabs(centre) + bin.maxHalfWidth);
            if (centre + bin.maxHalfWidth + slack >= lead) {
                break;
            }
            it->prev = v;
        }
        return it->prev;
    }

private:
    struct Cursor
    {
        int bin;
        TextWord *prev;
    };
    std::vector<Cursor> cursors;
};

} // namespace

void TextBlock::removeDuplicates()
{
    TextPool::Bins &bins = pool->getBins();
    LaterBinCursors cursors;
    for (auto binIt = bins.begin(); binIt != bins.end(); ++binIt) {
        cursors.reset();
        for (TextWord *w = binIt->second.head; w; w = w->next) {
            const double fs = w->fontSize;
            const double wMin = (rot == 0 || rot == 2) ? w->xMin : w->yMin;
            const double wMax = (rot == 0 || rot == 2) ? w->xMax : w->yMax;
            // A lower bound of w's leading side that only rises along a sorted bin; once a shortened word breaks
            // the bin's order, the later bins are scanned from their heads again.
            const bool ordered = binIt->second.sorted;
            if (!ordered) {
                cursors.reset();
            }
            const double centre = w->primaryCentreKey() / 2;
            const double lead =
                centre - binIt->second.maxHalfWidth - 1e-9 * (1 + std::fabs(centre) + binIt->second.maxHalfWidth);
            int lo, hi;
            pool->binRange(w->base, w->base + 0.2 * fs, &lo, &hi);
            hi = std::max(hi, binIt->first);
            for (auto other = binIt; other != bins.end() && other->first <= hi; ++other) {
                TextWord *prev = other == binIt ? w : ordered ? cursors.start(other->first, other->second, lead) : nullptr;
                TextWord *v = prev ? prev->next : other->second.head;
                // Words wholly past w along the line cannot touch it.
                while (v && !TextPool::isPast(other->second, v, rot, wMin, wMax, 0)) {
                    const int n = duplicatePrefix(w, v);
                    if (n > 0 && n >= v->getLength()) {
                        delete pool->removeAfter(other, prev);
                        v = prev ? prev->next : other->second.head;
                        continue;
                    }
                    if (n > 0) {
                        // The shortened word may no longer sit in its bin's order.
                        other->second.sorted = false;
                        v->chars.erase(v->chars.begin(), v->chars.begin() + n);
                        switch (rot) {
                        case 0:
                            v->xMin = w->xMax;
                            break;
                        case 1:
                            v->yMin = w->yMax;
                            break;
                        case 2:
                            v->xMax = w->xMin;
                            break;
                        default:
                            v->yMax = w->yMin;
                            break;
                        }
                    }
                    prev = v;
                    v = v->next;
                }
            }
        }
    }
}

void TextBlock::buildLines(const UnicodeMap *uMap, double fixedPitch)
{
    // For each bin of a line's window, its first word whose base lies in the window and the word before that:
    // between passes only the bin a word is taken from changes, and its scan goes on from there, so the words
    // of other lines in those bins are passed once per line rather than once per word of the line.
    struct LineCursor
    {
        TextPool::Bins::iterator bin;
        TextWord *prev;
        TextWord *w;
    };
    std::vector<LineCursor> cursors;
    LineIndex index;
    int startIdx = pool->getMinBaseIdx();
    while (!pool->isEmpty()) {
        auto first = pool->firstOccupied(startIdx);
        startIdx = first->first;
        auto bestBin = first;
        for (auto it = std::next(first); it != pool->getBins().end() && it->first <= first->first + 3; ++it) {
            if (it->second.head && startsBefore(rot, it->second.head, bestBin->second.head)) {
                bestBin = it;
            }
        }
        TextWord *word = pool->removeAfter(bestBin, nullptr);
        auto *line = new TextLine(this, rot, word->base);
        line->addWord(word);

        const double fs = word->fontSize;
        const double baseLo = word->base - 0.5 * fs;
        const double baseHi = word->base + 0.5 * fs;
        const double maxSpacing = fixedPitch != 0 ? fixedPitch : 1.5 * fs;
        int lo, hi;
        pool->binRange(baseLo, baseHi, &lo, &hi);
        auto inWindow = [baseLo, baseHi](const TextWord *w) { return w->base >= baseLo && w->base <= baseHi; };
        auto settle = [&inWindow](LineCursor &c) {
            while (c.w && !inWindow(c.w)) {
                c.prev = c.w;
                c.w = c.w->next;
            }
        };
        cursors.clear();
        for (auto it = pool->getBins().lower_bound(lo); it != pool->getBins().end() && it->first <= hi; ++it) {
            cursors.push_back(LineCursor {it, nullptr, it->second.head});
            settle(cursors.back());
        }
        for (;;) {
            LineCursor *cand = nullptr;
            bool complete = false;
            for (LineCursor &c : cursors) {
                if (!c.w) {
                    continue;
                }
                const double sp = line->lastWord->primaryDelta(c.w);
                if (sp < -0.5 * fs) {
                    complete = true;
                    break;
                }
                if (sp < maxSpacing && (!cand || startsBefore(rot, c.w, cand->w))) {
                    cand = &c;
                }
            }
            if (complete || !cand) {
                break;
            }
            line->addWord(pool->removeAfter(cand->bin, cand->prev));
            cand->w = cand->prev ? cand->prev->next : cand->bin->second.head;
            settle(*cand);
        }
        insertLine(line, &index);
        line->coalesce(uMap);
        ++nLines;
        charCount += line->len;
    }
}

void TextBlock::insertLine(TextLine *line, LineIndex *index)
{
    // Lines run down the block in the direction their base lines grow for this rotation, ties in the order of
    // their starts: as a key, both signed so that they ascend.
    auto key = [this](const TextLine *l) {
        return std::make_pair((rot == 0 || rot == 3) ? l->base : -l->base,
                              (rot == 0 || rot == 1) ? l->primaryStart() : -l->primaryStart());
    };
    auto before = [&key](const TextLine *a, const TextLine *b) { return key(a) < key(b); };
    // Lines mostly come in order, right after the last one; a line that lands elsewhere is placed through an
    // index of the lines by key, made the first time one does, rather than by a walk along the list, which
    // lines that alternate between two places make quadratic.
    if (!lines || (curLine && !before(line, curLine) && (!curLine->next || before(line, curLine->next)))) {
        if (curLine) {
            line->next = curLine->next;
            curLine->next = line;
        } else {
            line->next = nullptr;
            lines = line;
        }
        if (!index->empty()) {
            index->emplace(key(line), line);
        }
        curLine = line;
        return;
    }
    if (index->empty()) {
        for (TextLine *l = lines; l; l = l->next) {
            index->emplace_hint(index->end(), key(l), l);
        }
    }
    // Equal keys go after the lines already there, as the walk placed them.
    const auto it = index->emplace(key(line), line);
    TextLine *prev = it == index->begin() ? nullptr : std::prev(it)->second;
    const auto after = std::next(it);
    line->next = after == index->end() ? nullptr : after->second;
    if (prev) {
        prev->next = line;
    } else {
        lines = line;
    }
    curLine = line;
}

// Each placed line j answers every later line's start with a step function: col_j[k] for the first entry k whose
// middle lies beyond the start, col_j[len] + 1 once the start reaches j's end. The lines are placed in order of
// their starts, so a rising sweep answers each line from the steps its start reaches.
class TextBlock::LineColumns
{
public:
    explicit LineColumns(const std::vector<TextLine *> &linesA) : lines(linesA), sweep(*this) {}

    int columnAt(size_t i) { return sweep.query(lines[i]->primaryStartSigned()); }
    void add(size_t i) { sweep.add(static_cast<int>(i)); }

    int entries(int i) const { return line(i)->len; }
    double middle(int i, int k) const
    {
        const TextLine *l = line(i);
        const double m = (l->edge[static_cast<size_t>(k)] + l->edge[static_cast<size_t>(k) + 1]) / 2;
        return l->rot == 0 || l->rot == 1 ? m : -m;
    }
    int passedValue(int i, int k) const { return line(i)->col[static_cast<size_t>(k) + 1]; }
    int base(int i) const { return line(i)->col[0]; }
    double end(int i) const { return line(i)->primaryEndSigned(); }
    int endValue(int i) const { return line(i)->col[static_cast<size_t>(line(i)->len)] + 1; }

private:
    const TextLine *line(int i) const { return lines[static_cast<size_t>(i)]; }

    const std::vector<TextLine *> &lines;
    RisingStepSweep<LineColumns> sweep;
};

int TextBlock::columnAfter(const TextLine *j, const TextLine *line)
{
    bool entirelyBefore;
    switch (j->rot) {
    case 0:
        entirelyBefore = line->xMin >= j->xMax;
        break;
    case 1:
        entirelyBefore = line->yMin >= j->yMax;
        break;
    case 2:
        entirelyBefore = j->xMin >= line->xMax;
        break;
    default:
        entirelyBefore = j->yMin >= line->yMax;
        break;
    }
    if (entirelyBefore) {
        return j->col[static_cast<size_t>(j->len)] + 1;
    }
    const double start = line->primaryStart();
    for (int k = 0; k < j->len; ++k) {
        const double middle = (j->edge[static_cast<size_t>(k)] + j->edge[static_cast<size_t>(k) + 1]) / 2;
        const bool beyond = (j->rot == 0 || j->rot == 1) ? start < middle : start > middle;
        if (beyond) {
            return j->col[static_cast<size_t>(k)];
        }
    }
    return j->col[static_cast<size_t>(j->len)];
}

void TextBlock::assignLineColumns(double fixedPitch)
{
    std::vector<TextLine *> sorted;
    sorted.reserve(static_cast<size_t>(nLines));
    for (TextLine *line = lines; line; line = line->next) {
        sorted.push_back(line);
    }
    std::stable_sort(sorted.begin(), sorted.end(), TextLine::cmpXY);
    nColumns = 0;
    std::unique_ptr<LineColumns> columns;
    if (fixedPitch == 0 && !page->directLayout) {
        columns = std::make_unique<LineColumns>(sorted);
    }
    for (size_t i = 0; i < sorted.size(); ++i) {
        TextLine *line = sorted[i];
        int c = 0;
        if (fixedPitch != 0) {
            double d;
            switch (rot) {
            case 0:
                d = line->xMin - xMin;
                break;
            case 1:
                d = line->yMin - yMin;
                break;
            case 2:
                d = xMax - line->xMax;
                break;
            default:
                d = yMax - line->yMax;
                break;
            }
            c = saturatingCast<int>(d / fixedPitch + 0.5);
        } else if (page->directLayout) {
            for (size_t j = 0; j < i; ++j) {
                c = std::max(c, columnAfter(sorted[j], line));
            }
        } else {
            c = columns->columnAt(i);
        }
        for (int &entry : line->col) {
            entry += c;
        }
        nColumns = std::max(nColumns, line->col[static_cast<size_t>(line->len)]);
        if (columns) {
            columns->add(i);
        }
    }
}
