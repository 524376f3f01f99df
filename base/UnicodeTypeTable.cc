/*
 * Classifies code points, maps their case and normalises text to NFKC, all from tables that are
 * either paged by the high bits of the code point or sorted for bisection. Normalisation runs in
 * three steps over one buffer: decompose, put combining marks in canonical order, compose. An
 * array of input positions goes through the same steps, so each output code point can be traced to
 * its source. Composition relies on the order the second step produces, so the steps cannot be
 * exchanged.
 */
#include "base/UnicodeTypeTable.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/UnicodeTableData.h"
#include "base/gmem.h"

using namespace unicodetables;

namespace {

char bidiClass(Unicode c)
{
    if (c > 0xffff) {
        // A class that none of the tests below asks for, which makes them all false up there.
        return 'N';
    }
    const BidiPage &page = bidiPages[c >> 8];
    return page.type == 'X' ? page.page[c & 0xff] : page.type;
}

// Must stay in ascending order, because the lookup is a binary search.
const Unicode whitespaceCodePoints[] = {0x0009, 0x000a, 0x000b, 0x000c, 0x000d, 0x0020, 0x0085, 0x00a0,
                                        0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007,
                                        0x2008, 0x2009, 0x200a, 0x2028, 0x2029, 0x202f, 0x205f, 0x3000};

constexpr Unicode hangulSBase = 0xac00, hangulLBase = 0x1100, hangulVBase = 0x1161, hangulTBase = 0x11a7;
constexpr Unicode hangulLCount = 19, hangulVCount = 21, hangulTCount = 28;
// 19 * 21 * 28 = 11172 syllables, U+AC00 to U+D7A3. They are laid out regularly, so arithmetic
// replaces a table.
constexpr Unicode hangulSCount = hangulLCount * hangulVCount * hangulTCount;

bool isHangulSyllable(Unicode c)
{
    return c >= hangulSBase && c < hangulSBase + hangulSCount;
}

bool isHangulLeading(Unicode c)
{
    return c >= hangulLBase && c < hangulLBase + hangulLCount;
}

unsigned char combiningClass(Unicode c)
{
    if (c >= combiningClassLimit) {
        return 0;
    }
    return combiningClassPages[combiningClassPageIndex[c >> 8]][c & 0xff];
}

bool testBit(const unsigned int *bits, int words, Unicode n)
{
    // The bound is checked before the word is read. Bit 70, for example, is bit 6 of word 2.
    return (n >> 5) < static_cast<Unicode>(words) && (bits[n >> 5] >> (n & 31)) & 1;
}

const Decomposition *findDecomposition(Unicode c)
{
    // Both tests are cheap and spare the bisection for code points on pages without a
    // decomposition.
    if (c < decompositions[0].codePoint || !testBit(decompositionPageBits, decompositionPageBitWords, c >> 8)) {
        return nullptr;
    }
    const Decomposition *end = decompositions + decompositionCount;
    const Decomposition *it =
        std::lower_bound(decompositions, end, c, [](const Decomposition &d, Unicode u) { return d.codePoint < u; });
    return it != end && it->codePoint == c ? it : nullptr;
}

int sortedIndex(const Unicode *table, int count, Unicode c)
{
    const Unicode *it = std::lower_bound(table, table + count, c);
    return it != table + count && *it == c ? static_cast<int>(it - table) : -1;
}

Unicode composeHangul(Unicode a, Unicode b)
{
    if (isHangulLeading(a) && b >= hangulVBase && b < hangulVBase + hangulVCount) {
        // U+1112 and U+1161 give (18 * 21 + 0) * 28 = 10584, which is U+D558.
        return hangulSBase + ((a - hangulLBase) * hangulVCount + (b - hangulVBase)) * hangulTCount;
    }
    // hangulTBase itself is no trailing consonant: composing it would swallow a character.
    if (isHangulSyllable(a) && (a - hangulSBase) % hangulTCount == 0 && b > hangulTBase &&
        b < hangulTBase + hangulTCount) {
        // Only a syllable without a trailing consonant, a multiple of 28 from the base, can take
        // one: U+D558 and U+11AB give U+D558 + 4 = U+D55C.
        return a + (b - hangulTBase);
    }
    return 0;
}

// The primary composite of a and b, or 0.
Unicode compose(Unicode a, Unicode b)
{
    // Leaves before any search when b is never a second element. The bits include the Hangul
    // vowels and trailing consonants, so this test may come before the Hangul one.
    if (b < compositionMinSecond || !testBit(compositionSecondBits, compositionSecondBitWords, b)) {
        return 0;
    }
    if (Unicode h = composeHangul(a, b)) {
        return h;
    }
    int row = sortedIndex(compositionFirsts, compositionFirstCount, a);
    if (row >= 0) {
        int col = sortedIndex(compositionSeconds, compositionSecondCount, b);
        if (col >= 0) {
            // A 0 in the table does not settle the matter; the two lists of single pairs are still
            // searched.
            if (Unicode c = compositionTable[row * compositionSecondCount + col]) {
                return c;
            }
        }
    }
    const CompositionPair *firstsEnd = compositionSingleFirsts + compositionSingleFirstCount;
    const CompositionPair *p = std::lower_bound(compositionSingleFirsts, firstsEnd, a,
                                                [](const CompositionPair &e, Unicode u) { return e.first < u; });
    // The first character occurs once in this list, so one probe is enough; the next list works
    // the same way by the second character.
    if (p != firstsEnd && p->first == a && p->second == b) {
        return p->composite;
    }
    const CompositionPair *secondsEnd = compositionSingleSeconds + compositionSingleSecondCount;
    p = std::lower_bound(compositionSingleSeconds, secondsEnd, b,
                         [](const CompositionPair &e, Unicode u) { return e.second < u; });
    if (p != secondsEnd && p->second == b && p->first == a) {
        return p->composite;
    }
    return 0;
}

// Stable sort by combining class of every run of non-starters. Runs are short in real text, but hostile text
// may hold long ones, so those get an n log n sort.
void canonicalOrder(Unicode *out, int *idx, int n)
{
    std::vector<std::pair<Unicode, int>> run;
    int i = 0;
    while (i < n) {
        // Characters of class 0 never move and separate the runs.
        if (combiningClass(out[i]) == 0) {
            ++i;
            continue;
        }
        int start = i;
        while (i < n && combiningClass(out[i]) != 0) {
            ++i;
        }
        if (i - start < 2) {
            continue;
        }
        run.clear();
        for (int k = start; k < i; ++k) {
            run.emplace_back(out[k], idx[k]);
        }
        // Stability matters: marks of equal class must keep their order. After "a", U+0301 (class
        // 230) and U+0323 (class 220) change places, but two marks of class 230 would not.
        std::stable_sort(run.begin(), run.end(), [](const auto &x, const auto &y) {
            return combiningClass(x.first) < combiningClass(y.first);
        });
        for (int k = start; k < i; ++k) {
            out[k] = run[static_cast<size_t>(k - start)].first;
            idx[k] = run[static_cast<size_t>(k - start)].second;
        }
    }
}

// Canonical composition in place; returns the new length. A character combines with the last starter unless a
// character of class 0 or of a class not below its own stands between them.
int canonicalCompose(Unicode *out, int *idx, int n)
{
    int starter = -1;
    unsigned char lastClass = 0;
    int w = 0;
    for (int r = 0; r < n; ++r) {
        Unicode c = out[r];
        unsigned char cc = combiningClass(c);
        // Either nothing was kept since the starter, or the last kept character has a lower class.
        // After a kept mark of class 220, one of class 230 may still combine, another of class 220
        // may not.
        if (starter >= 0 && (w == starter + 1 || lastClass < cc)) {
            if (Unicode composite = compose(out[starter], c)) {
                // A Hangul syllable stands where its last jamo was; other composites where their base was.
                if (isHangulSyllable(composite)) {
                    idx[starter] = idx[r];
                }
                // w and lastClass stay as they are, since the character was absorbed, and the next
                // one is tried against the new composite.
                out[starter] = composite;
                continue;
            }
        }
        if (cc == 0) {
            starter = w;
        }
        lastClass = cc;
        // w never passes r, so no unread character is overwritten.
        out[w] = c;
        idx[w] = idx[r];
        ++w;
    }
    return w;
}

} // namespace

bool unicodeIsLeftToRight(Unicode c)
{
    return bidiClass(c) == 'L';
}

bool unicodeIsRightToLeft(Unicode c)
{
    return bidiClass(c) == 'R';
}

bool unicodeIsNumber(Unicode c)
{
    return bidiClass(c) == '#';
}

bool unicodeIsAlphaNum(Unicode c)
{
    char t = bidiClass(c);
    return t == 'L' || t == 'R' || t == '#';
}

bool unicodeIsPresentationForm(Unicode c)
{
    return c >= 0xfb00 && c <= 0xfb4f;
}

bool unicodeIsWhitespace(Unicode c)
{
    return std::binary_search(std::begin(whitespaceCodePoints), std::end(whitespaceCodePoints), c);
}

namespace {

Unicode lookUpPage(const Unicode *const *pages, Unicode c)
{
    // The page array ends here, so this must be tested before indexing it.
    if (c >= static_cast<Unicode>(caseFoldPageCount) * 256) {
        return c;
    }
    const Unicode *page = pages[c >> 8];
    return page ? page[c & 0xff] : c;
}

} // namespace

Unicode unicodeCaseFold(Unicode c)
{
    return lookUpPage(caseFoldPages, c);
}

Unicode unicodeToUpperCase(Unicode c)
{
    return lookUpPage(upperCasePages, c);
}

const char *unicodeTablesVersion()
{
    return unicodeDataVersion;
}

Unicode *unicodeNormalizeNFKC(const Unicode *in, int length, int *outLength, int **indices)
{
    return unicodeNormalizeNFKC(in, length, outLength, indices, false);
}

Unicode *unicodeNormalizeNFKC(const Unicode *in, int length, int *outLength, int **indices, bool reverseRTL)
{
    // Counts the decomposed length first, so that one allocation is enough. The later steps only
    // reorder or shorten the text.
    long long size = 0;
    for (int i = 0; i < length; ++i) {
        // Nothing below U+00A0 decomposes. Hangul syllables stay whole because composition would
        // only put them together again.
        const Decomposition *d = in[i] < 0xa0 || isHangulSyllable(in[i]) ? nullptr : findDecomposition(in[i]);
        size += d ? d->length : 1;
    }
    if (size == 0) {
        *outLength = 0;
        if (indices) {
            *indices = nullptr;
        }
        return nullptr;
    }
    // The limit keeps every size below, index array included, far from overflowing.
    int count = size > (1 << 29) - 1 ? -1 : static_cast<int>(size);
    auto *out = static_cast<Unicode *>(checkedAllocCount(count, sizeof(Unicode)));
    auto *idx = static_cast<int *>(checkedAllocCount(count + 1, sizeof(int)));

    int n = 0;
    for (int i = 0; i < length; ++i) {
        Unicode c = in[i];
        // Must choose exactly as the counting loop did, or the buffer size would be wrong.
        const Decomposition *d = c < 0xa0 || isHangulSyllable(c) ? nullptr : findDecomposition(c);
        if (!d) {
            out[n] = c;
            idx[n++] = i;
            continue;
        }
        const Unicode *dc = decomposedCodePoints + d->offset;
        bool reverse = reverseRTL && unicodeIsRightToLeft(c);
        for (int k = 0; k < d->length; ++k) {
            out[n] = reverse ? dc[d->length - 1 - k] : dc[k];
            // Every part of a decomposition gets the position of its source: U+FB01 at position 3
            // becomes "f" and "i", both with index 3.
            idx[n++] = i;
        }
    }
    canonicalOrder(out, idx, n);
    n = canonicalCompose(out, idx, n);

    *outLength = n;
    if (indices) {
        // Uses the length after composition; the array was allocated with one entry more than the
        // text for this.
        idx[n] = length;
        *indices = idx;
    } else {
        std::free(idx);
    }
    return out;
}
