// Text search: the search text against each line's normalised (or ASCII-folded) text, with matches that may run
// over a line end.

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/UTF.h"
#include "base/UnicodeTypeTable.h"
#include "base/gmem.h"
#include "text/TextPage.h"

// Finds a string on a page and reports its box. Each line caches its normalised text and, once a
// search needs it, an ASCII-folded form, both with a map from characters back to line entries.
// findText brings the search text into the same form, walks the blocks and lines, tries compareAt
// at the candidate positions and turns a hit into coordinates through the map and the line's
// edges. It keeps the best hit by y and then x rather than the first one met. The corner of the
// last hit is remembered in the page so that a later call can start or stop there.
void TextLine::prepareSearchText(bool ascii)
{
    // Both forms are built once and then kept, so the line's text has to be final before its first
    // search.
    if (!search) {
        search = std::make_unique<SearchText>();
        int n = 0;
        int *idx = nullptr;
        Unicode *norm = unicodeNormalizeNFKC(text.data(), len, &n, &idx);
        search->normalized.assign(norm, norm + n);
        // The map gets n + 1 entries, one per normalised character and a closing one, so that an
        // end position equal to the text length can be looked up too.
        if (idx) {
            search->normalizedIdx.assign(idx, idx + n + 1);
        } else {
            search->normalizedIdx.assign(1, len);
        }
        free(norm);
        free(idx);
    }
    if (ascii && !search->asciiReady) {
        Unicode *folded = nullptr;
        int *idx = nullptr;
        int n = 0;
        // Handing in the normalised map lets the folded map lead straight to line entries, which
        // entryBox needs, and not to positions in the normalised text.
        unicodeToAscii7(search->normalized, &folded, &n, search->normalizedIdx.data(), &idx);
        search->asciiText.assign(folded, folded + n);
        if (idx) {
            search->asciiIdx.assign(idx, idx + n + 1);
        } else {
            search->asciiIdx.assign(1, len);
        }
        free(folded);
        free(idx);
        search->asciiReady = true;
    }
}

// The map belongs to the same form as the returned text, so a position in one form must not be
// looked up in the other's map. The line keeps ownership of both.
const std::vector<Unicode> &TextLine::getSearchText(bool ascii, const std::vector<int> **map)
{
    prepareSearchText(ascii);
    *map = ascii ? &search->asciiIdx : &search->normalizedIdx;
    return ascii ? search->asciiText : search->normalized;
}

namespace {

// One line as the search compares it: its (folded) text, upper-cased unless the search is case-sensitive, in a
// buffer reused from line to line.
struct SearchLine
{
    TextLine *line = nullptr;
    // Points into the line's cache or into upper, so it holds only until the next prepare().
    const Unicode *text = nullptr;
    const int *map = nullptr;
    int len = 0;
    std::vector<Unicode> upper;

    void prepare(TextLine *lineA, bool useAscii, bool caseSensitive)
    {
        line = lineA;
        const std::vector<int> *idx = nullptr;
        const std::vector<Unicode> &src = line->getSearchText(useAscii, &idx);
        map = idx->data();
        len = static_cast<int>(src.size());
        if (caseSensitive) {
            text = src.data();
            return;
        }
        // Upper-casing replaces one character by one character, so the positions and the map stay
        // valid for the copy.
        upper.resize(src.size());
        for (size_t i = 0; i < src.size(); ++i) {
            upper[i] = unicodeToUpperCase(src[i]);
        }
        text = upper.data();
    }
};

// The box of the line entries [k0, k1) along the line, across it the line's own extent.
void entryBox(const TextLine *line, int k0, int k1, double *xMin, double *yMin, double *xMax, double *yMax)
{
    double x0, x1, y0, y1;
    line->getBBox(&x0, &y0, &x1, &y1);
    // k1 may equal the line's length, so there has to be one edge more than there are entries.
    const double *edge = line->getEdges();
    switch (line->getRotation()) {
    case 0:
        x0 = edge[k0];
        x1 = edge[k1];
        break;
    case 1:
        y0 = edge[k0];
        y1 = edge[k1];
        break;
    // In this rotation and the default one the edges fall along the line, so the end entry gives
    // the smaller coordinate: with edges 300, 290, 280 the entries [0, 2) span 280 to 300.
    case 2:
        x0 = edge[k1];
        x1 = edge[k0];
        break;
    default:
        y0 = edge[k1];
        y1 = edge[k0];
        break;
    }
    *xMin = x0;
    *yMin = y0;
    *xMax = x1;
    *yMax = y1;
}

struct Match
{
    double xMin, yMin, xMax, yMax;
    bool continued;
    bool hyphen;
    // Filled only when continued is true; the four values above then cover just the part on the
    // starting line.
    PDFRectangle cont;
};

// Compares s with L from j, going on to N over the line end where the rules allow. On success gives the end of
// the part in L (a position of L), whether the match went on to N, how far into N and whether a hyphen was
// skipped.
struct Comparison
{
    int endInL = 0;
    bool onN = false;
    int endN = 0;
    bool hyphen = false;
};

bool compareAt(const Unicode *s, int n, const SearchLine &L, const SearchLine *N, int j, Comparison *cmp)
{
    int k = 0;
    int p = j;
    *cmp = Comparison();
    while (k < n && p < L.len) {
        const Unicode c = L.text[p];
        // The last character of L needs the line-end rules unless it also completes the search
        // text, in which case the plain comparison below finishes the match without N.
        if (p == L.len - 1 && N && (k < n - 1 || c != s[k])) {
            if (c == s[k]) {
                // A match runs on only at a word break or after a hyphen that is itself searched
                // for: FOO at the line end continues for "FOO BAR" but not for "FOOBAR". Reading
                // s[k + 1] is in range because a matching character gets here only with k < n - 1.
                if (c != '-' && !unicodeIsWhitespace(s[k + 1])) {
                    return false;
                }
                ++k;
                cmp->endInL = L.len;
            } else if (c == '-' && k != 0) {
                // A hyphen that the search text lacks is skipped once something has matched before
                // it. For FOOBAR against FOO- and BAR, k is 3 at the hyphen and endInL becomes 3,
                // which leaves the hyphen out of the box.
                if (unicodeIsWhitespace(s[k])) {
                    return false;
                }
                cmp->hyphen = true;
                cmp->endInL = p;
            } else {
                return false;
            }
            cmp->onN = true;
            break;
        }
        if (c != s[k]) {
            return false;
        }
        ++k;
        ++p;
    }
    if (!cmp->onN) {
        cmp->endInL = p;
        return k == n;
    }
    int q = 0;
    bool tolerated = false;
    while (k < n) {
        if (q >= N->len) {
            return false;
        }
        if (N->text[q] != s[k]) {
            // The space of the search text stands for the line break.
            if (q == 0 && !tolerated && unicodeIsWhitespace(s[k])) {
                // Only k moves on, so for "FOO BAR" the B is compared with the first character of
                // N next. The flag allows this once; a second unmatched space fails.
                tolerated = true;
                ++k;
                continue;
            }
            return false;
        }
        tolerated = true;
        ++k;
        ++q;
    }
    cmp->endN = q;
    return true;
}

} // namespace

// The coordinates are read as well as written: xMin and yMin give the start when neither the top
// nor a remembered match does, and xMax and yMax give the stop in the same way. A search without a
// hit leaves them and the remembered match as they were.
bool TextPage::findText(const Unicode *s, int len, bool startAtTop, bool stopAtBottom, bool startAtLast,
                        bool stopAtLast, bool caseSensitive, bool ignoreDiacritics, bool matchAcrossLines,
                        bool backward, bool wholeWord, double *xMin, double *yMin, double *xMax, double *yMax,
                        PDFRectangle *continueMatch, bool *ignoredHyphen)
{
    if (len <= 0 || rawOrder) {
        return false;
    }

    // The search text in the page's visual order, normalised as the lines are.
    auto *visual = static_cast<Unicode *>(checkedAllocCount(len, sizeof(Unicode)));
    reorderText(s, len, nullptr, primaryLR, nullptr, visual);
    int n = 0;
    Unicode *normPtr = unicodeNormalizeNFKC(visual, len, &n, nullptr);
    free(visual);
    std::vector<Unicode> needle(normPtr, normPtr + n);
    free(normPtr);
    if (n == 0) {
        return false;
    }
    bool allAscii = true;
    for (Unicode &u : needle) {
        if (!caseSensitive) {
            u = unicodeToUpperCase(u);
        }
        allAscii = allAscii && u < 128;
    }
    // Folded lines could not match an accented search text, so diacritics are ignored only when
    // the search text is pure ASCII.
    const bool useAscii = ignoreDiacritics && allAscii;

    // A remembered match overrides the top and bottom of the page: starting after it is what the caller asked.
    double xStart = 0, yStart = 0, xStop = 0, yStop = 0;
    if (startAtLast && haveLastFind) {
        xStart = lastFindXMin;
        yStart = lastFindYMin;
        startAtTop = false;
    } else if (!startAtTop) {
        xStart = *xMin;
        yStart = *yMin;
    }
    if (stopAtLast && haveLastFind) {
        xStop = lastFindXMin;
        yStop = lastFindYMin;
        stopAtBottom = false;
    } else if (!stopAtBottom) {
        xStop = *xMax;
        yStop = *yMax;
    }

    // The early y tests suit only a page whose main rotation is 0. On other pages the start and
    // stop tests on each hit decide alone.
    const bool yLimits = primaryRot == 0;
    bool found = false;
    Match best{};
    SearchLine L, N;
    const int nBlocks = static_cast<int>(blocks.size());
    for (int bi = backward ? nBlocks - 1 : 0; backward ? bi >= 0 : bi < nBlocks; bi += backward ? -1 : 1) {
        TextBlock *blk = blocks[static_cast<size_t>(bi)];
        if (yLimits) {
            if (!startAtTop && (backward ? blk->yMin > yStart : blk->yMax < yStart)) {
                continue;
            }
            // This ends the walk over the blocks instead of skipping one, so it relies on blocks
            // lying in y order on such a page.
            if (!stopAtBottom && (backward ? blk->yMax < yStop : yStop < blk->yMin)) {
                break;
            }
        }
        for (TextLine *line = blk->lines; line; line = line->next) {
            if (yLimits) {
                if (!startAtTop && (backward ? line->yMin > yStart : line->yMin < yStart)) {
                    continue;
                }
                if (!stopAtBottom && (backward ? line->yMin < yStop : line->yMin > yStop)) {
                    continue;
                }
            }
            L.prepare(line, useAscii, caseSensitive);
            TextLine *nextLine = nullptr;
            // Only a forward search crosses line ends. The last line of a block is joined to the
            // first line of the block after it.
            if (matchAcrossLines && !backward) {
                nextLine = line->next;
                if (!nextLine && bi + 1 < nBlocks) {
                    nextLine = blocks[static_cast<size_t>(bi) + 1]->lines;
                }
            }
            if (nextLine) {
                N.prepare(nextLine, useAscii, caseSensitive);
            }
            const SearchLine *next = nextLine ? &N : nullptr;

            // With a next line a match may begin at any character of L, otherwise it has to fit
            // into L. If L is shorter than the search text, last is negative and the loop does not
            // run.
            const int last = next ? L.len - 1 : L.len - n;
            for (int j = backward ? last : 0; backward ? j >= 0 : j <= last; j += backward ? -1 : 1) {
                if (wholeWord) {
                    if (j > 0 && unicodeIsAlphaNum(L.text[j - 1])) {
                        continue;
                    }
                    if (!next && j + n < L.len && unicodeIsAlphaNum(L.text[j + n])) {
                        continue;
                    }
                }
                Comparison cmp;
                if (!compareAt(needle.data(), n, L, next, j, &cmp)) {
                    continue;
                }
                // Where a match ends is known only after the comparison when it may cross lines,
                // so the following character is looked up here, on N or on L. The end of a line
                // counts as a word boundary.
                if (wholeWord && next) {
                    const Unicode *after = nullptr;
                    if (cmp.onN) {
                        after = cmp.endN < N.len ? &N.text[cmp.endN] : nullptr;
                    } else if (cmp.endInL < L.len) {
                        after = &L.text[cmp.endInL];
                    }
                    if (after && unicodeIsAlphaNum(*after)) {
                        continue;
                    }
                }
                const int k0 = L.map[j];
                // Without a next line the end is one past the entry of the last matched character,
                // so an entry that normalises to several characters is covered whole. If f and i
                // both come from entry 5, a match ending on f gives k1 = 6.
                const int k1 = !next ? L.map[j + n - 1] + 1 : L.map[cmp.endInL];
                Match m{};
                entryBox(line, k0, k1, &m.xMin, &m.yMin, &m.xMax, &m.yMax);

                // The strict comparisons keep a remembered match from being found again: after a
                // hit at x 100, y 200, a forward search accepts x 130 at the same y but not x 100.
                const bool afterStart =
                    startAtTop || (backward ? m.yMin < yStart || (m.yMin == yStart && m.xMin < xStart)
                                            : m.yMin > yStart || (m.yMin == yStart && m.xMin > xStart));
                const bool beforeStop =
                    stopAtBottom || (backward ? m.yMin > yStop || (m.yMin == yStop && m.xMin > xStop)
                                              : m.yMin < yStop || (m.yMin == yStop && m.xMin < xStop));
                if (!afterStart || !beforeStop) {
                    continue;
                }
                // A line visited later can hold a hit that lies higher or further left, so all
                // hits compete. On a tie the earlier one stays.
                const bool better =
                    !found || (backward ? m.yMin > best.yMin || (m.yMin == best.yMin && m.xMin > best.xMin)
                                        : m.yMin < best.yMin || (m.yMin == best.yMin && m.xMin < best.xMin));
                if (!better) {
                    continue;
                }
                if (cmp.onN) {
                    m.continued = true;
                    m.hyphen = cmp.hyphen;
                    int end = N.map[cmp.endN];
                    // Covers whole entries on the next line as well: with the map 0, 1, 1, 2 and
                    // endN = 2, the closing lookup gives 1 and the loop raises it to 2.
                    for (int q = 0; q < cmp.endN; ++q) {
                        end = std::max(end, N.map[q] + 1);
                    }
                    double cx0, cy0, cx1, cy1;
                    entryBox(nextLine, 0, end, &cx0, &cy0, &cx1, &cy1);
                    // The y values go in larger first, so y1 of this box is its larger y.
                    m.cont = PDFRectangle(cx0, cy1, cx1, cy0);
                }
                best = m;
                found = true;
            }
        }
    }
    if (!found) {
        return false;
    }
    *xMin = best.xMin;
    *yMin = best.yMin;
    *xMax = best.xMax;
    *yMax = best.yMax;
    if (best.continued) {
        if (continueMatch) {
            *continueMatch = best.cont;
        }
        if (ignoredHyphen) {
            *ignoredHyphen = best.hyphen;
        }
    } else {
        if (continueMatch) {
            // DBL_MAX in x1 tells the caller that there is no second part; the other fields are
            // not touched.
            continueMatch->x1 = DBL_MAX;
        }
        if (ignoredHyphen) {
            *ignoredHyphen = false;
        }
    }
    lastFindXMin = best.xMin;
    lastFindYMin = best.yMin;
    haveLastFind = true;
    return true;
}

// With matching over line ends switched off no hit can be continued, so the last two outputs go in
// as null.
bool TextPage::findText(const Unicode *s, int len, bool startAtTop, bool stopAtBottom, bool startAtLast,
                        bool stopAtLast, bool caseSensitive, bool ignoreDiacritics, bool backward, bool wholeWord,
                        double *xMin, double *yMin, double *xMax, double *yMax)
{
    return findText(s, len, startAtTop, stopAtBottom, startAtLast, stopAtLast, caseSensitive, ignoreDiacritics, false,
                    backward, wholeWord, xMin, yMin, xMax, yMax, nullptr, nullptr);
}

// Of the two false arguments, the first turns off ignoreDiacritics and the second
// matchAcrossLines.
bool TextPage::findText(const Unicode *s, int len, bool startAtTop, bool stopAtBottom, bool startAtLast,
                        bool stopAtLast, bool caseSensitive, bool backward, bool wholeWord, double *xMin, double *yMin,
                        double *xMax, double *yMax)
{
    return findText(s, len, startAtTop, stopAtBottom, startAtLast, stopAtLast, caseSensitive, false, false, backward,
                    wholeWord, xMin, yMin, xMax, yMax, nullptr, nullptr);
}
