// Plain-text output of an analysed page: raw order, reading order with hyphen joining, and physical layout with
// line fragments placed in columns.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/Error.h"
#include "base/SaturatingCast.h"
#include "base/UnicodeMap.h"
#include "base/UnicodeTypeTable.h"
#include "document/Link.h"
#include "document/Page.h"
#include "fonts/GlobalParams.h"
#include "text/TextBlockIndex.h"
#include "text/TextPage.h"

namespace {

// An embedding opened with lre or rle lasts until its pdf, so reorderText has to emit these marks
// in pairs.
constexpr Unicode lre = 0x202A;
constexpr Unicode rle = 0x202B;
constexpr Unicode pdf = 0x202C;

// Appends as many bytes as the map reports for u; a result of 0 adds nothing. The count is cast to
// size_t, so it must not be negative.
void encode(const UnicodeMap *uMap, Unicode u, GooString *s)
{
    char buf[8];
    const int n = uMap->mapUnicode(u, buf, sizeof buf);
    s->append(buf, static_cast<size_t>(n));
}

// Even spaces and line ends pass through the map, which keeps them in the same encoding as the
// text when an ASCII character takes more than one byte.
std::string encoded(const UnicodeMap *uMap, std::initializer_list<Unicode> text)
{
    GooString s;
    for (Unicode u : text) {
        encode(uMap, u, &s);
    }
    return s;
}

std::string terminator(const UnicodeMap *uMap, EndOfLineKind eol)
{
    switch (eol) {
    case eolUnix:
        return encoded(uMap, {0x0A});
    case eolDOS:
        return encoded(uMap, {0x0D, 0x0A});
    case eolMac:
        return encoded(uMap, {0x0D});
    // An unknown kind gives an empty terminator, so lines would follow each other without a break.
    default:
        return {};
    }
}

// Covers the hyphen-minus, the Unicode hyphen and the small and fullwidth hyphen-minus. The soft
// hyphen U+00AD is left out because writeReadingOrder tests it separately, under a wider
// condition.
bool isHardHyphen(Unicode c)
{
    return c == 0x002D || c == 0x2010 || c == 0xFE63 || c == 0xFF0D;
}

// The entries a word takes in its line's text: its characters and its space.
int entriesOf(const TextWord *word)
{
    return word->getLength() + (word->getSpaceAfter() ? 1 : 0);
}

} // namespace

// Reverses right-to-left runs between visual and reading order and returns the number of
// characters, without the embedding marks. Either s or u may be null; u needs room for len
// entries. With a left-to-right primary direction, a b X Y c (X and Y right-to-left) becomes a b
// rle Y X pdf c and returns 5.
int reorderText(const Unicode *text, int len, const UnicodeMap *uMap, bool primaryLR, GooString *s, Unicode *u)
{
    int n = 0;
    auto put = [&](Unicode c) {
        if (s) {
            encode(uMap, c, s);
        }
        if (u) {
            u[n] = c;
        }
        ++n;
    };
    // Marks go to s but are neither stored in u nor counted, so the returned n still matches the
    // entries of u and the visible columns.
    auto mark = [&](Unicode c) {
        if (s) {
            encode(uMap, c, s);
        }
    };
    // These characters end a right-to-left run. Other neutral characters, such as spaces, stay
    // inside the run and are reversed with it.
    auto ltrOrNumber = [](Unicode c) { return unicodeIsLeftToRight(c) || unicodeIsNumber(c); };

    if (primaryLR) {
        int i = 0;
        while (i < len) {
            for (; i < len && !unicodeIsRightToLeft(text[i]); ++i) {
                put(text[i]);
            }
            if (i < len) {
                // text[i] is right-to-left here. The loop advances only because such a character
                // is not also left-to-right or a number; otherwise j would stay at i.
                int j = i;
                while (j < len && !ltrOrNumber(text[j])) {
                    ++j;
                }
                mark(rle);
                for (int k = j - 1; k >= i; --k) {
                    put(text[k]);
                }
                mark(pdf);
                i = j;
            }
        }
        return n;
    }

    // With a right-to-left primary direction the whole text is walked from its end inside one rle,
    // and left-to-right runs are turned back to forward order. X Y a b becomes rle lre a b pdf Y X
    // pdf. Empty text still produces the outer pair of marks.
    mark(rle);
    int i = len - 1;
    while (i >= 0) {
        for (; i >= 0 && !ltrOrNumber(text[i]); --i) {
            put(text[i]);
        }
        if (i >= 0) {
            int j = i;
            while (j >= 0 && !unicodeIsRightToLeft(text[j])) {
                --j;
            }
            mark(lre);
            for (int k = j + 1; k <= i; ++k) {
                put(text[k]);
            }
            mark(pdf);
            i = j;
        }
    }
    mark(pdf);
    return n;
}

// Writes the URI in brackets after a space and returns the columns used: one per URI byte plus 3
// for the space and brackets, so 20 bytes give 23. Nothing is written and 0 is returned for a null
// link, absent services or an action that is not a URI.
int appendLinkURI(AnnotLink *link, const UnicodeMap *uMap, GooString *s)
{
    PageAnnotServices *services = Page::getAnnotServices();
    if (!link || !services) {
        return 0;
    }
    const LinkAction *action = services->getLinkAction(link);
    if (!action || action->getActionType() != actionURI) {
        return 0;
    }
    const std::string &uri = static_cast<const LinkURI *>(action)->getURI();
    encode(uMap, ' ', s);
    encode(uMap, '[', s);
    for (char c : uri) {
        // Without the unsigned conversion, a byte above 127 could be sign-extended into a huge
        // code point where char is signed.
        const auto b = static_cast<unsigned char>(c);
        // Control bytes that would break the line structure of the output or move a terminal's cursor.
        const bool control = b == 7 || b == 8 || (b >= 10 && b <= 15) || b == 27 || b == 127;
        encode(uMap, control ? '?' : b, s);
    }
    encode(uMap, ']', s);
    return saturatingCast<int>(3 + uri.size());
}

// Collects the output; with a write function each finished piece is handed over and the buffer reused.
struct TextPage::OutputSink
{
    GooString buf;
    TextOutputFunc func = nullptr;
    void *stream = nullptr;
    // Line end and space already encoded for the output; writeText fills both before any of the
    // three writers runs.
    std::string eol;
    std::string space;

    // Without a function the buffer is kept and grows into the complete result, which is what
    // getText relies on. The function is not called for an empty buffer.
    void flush()
    {
        if (func && !buf.empty()) {
            func(stream, buf.data(), saturatingCast<int>(buf.size()));
            buf.clear();
        }
    }
};

// Collects the page in memory by leaving the sink without a function. The result is empty when
// there is no text encoding, and physical layout ends without a final line end.
GooString TextPage::getText(const std::optional<PDFRectangle> &area, EndOfLineKind eol, bool physLayout,
                            EndOfLineHyphenMode hyphenMode) const
{
    // Reading order takes no area, so this combination is reported and the whole page is still
    // written.
    if (!physLayout && !rawOrder && area) {
        error(errInternal, -1, "physical layout false, rawOrder false and an area does not work well together");
    }
    OutputSink sink;
    const UnicodeMap *uMap = globalParams ? globalParams->getTextEncoding() : nullptr;
    if (uMap) {
        writeText(sink, uMap, physLayout, eol, area, hyphenMode, false);
    }
    // The move is explicit because buf is a member of a local object, which a return statement
    // would otherwise copy.
    return std::move(sink.buf);
}

// Streams the page through outputFunc in pieces. noFinalEol only matters for physical layout, the
// one writer that receives the flag.
void TextPage::dump(void *stream, TextOutputFunc outputFunc, bool physLayout, EndOfLineKind eol, bool pageBreaks,
                    bool noFinalEol, std::optional<PDFRectangle> area, EndOfLineHyphenMode hyphenMode) const
{
    const UnicodeMap *uMap = globalParams ? globalParams->getTextEncoding() : nullptr;
    if (!uMap || !outputFunc) {
        return;
    }
    OutputSink sink;
    sink.func = outputFunc;
    sink.stream = stream;
    writeText(sink, uMap, physLayout, eol, area, hyphenMode, !noFinalEol);
    // writeText has already flushed, so the form feed needs the second flush below to reach the
    // function.
    if (pageBreaks) {
        sink.buf += encoded(uMap, {0x0C});
    }
    sink.flush();
}

// Chooses one of the three writers; rawOrder wins over physLayout.
void TextPage::writeText(OutputSink &sink, const UnicodeMap *uMap, bool physLayout, EndOfLineKind eol,
                         std::optional<PDFRectangle> area, EndOfLineHyphenMode hyphenMode, bool finalEol) const
{
    // An area covering the whole page is dropped, so physical layout then keeps the columns stored
    // in the lines instead of recomputing them in assignColumns.
    if (area && area->x1 <= 0 && area->y1 <= 0 && area->x2 >= pageWidth && area->y2 >= pageHeight) {
        area.reset();
    }
    sink.eol = terminator(uMap, eol);
    sink.space = encoded(uMap, {' '});
    if (rawOrder) {
        writeRawOrder(sink, uMap, area);
    } else if (physLayout) {
        writePhysLayout(sink, uMap, area, finalEol);
    } else {
        writeReadingOrder(sink, uMap, hyphenMode);
    }
    sink.flush();
}

// Returns the columns the text takes, which writePhysLayout adds to its position: characters for a
// Unicode encoding, bytes for others.
int TextPage::dumpFragment(const Unicode *text, int len, const UnicodeMap *uMap, GooString *s) const
{
    if (uMap->isUnicode()) {
        return reorderText(text, len, uMap, primaryLR, s, nullptr);
    }
    // Measuring the growth of s makes a character that maps to two bytes advance two columns and
    // one that maps to nothing advance none.
    const size_t before = s->size();
    for (int i = 0; i < len; ++i) {
        encode(uMap, text[i], s);
    }
    return saturatingCast<int>(s->size() - before);
}

// Writes the words in list order, deriving spaces and line ends from the distance between
// neighbours. A word is kept if its minimum or its maximum corner lies in the area.
void TextPage::writeRawOrder(OutputSink &sink, const UnicodeMap *uMap, const std::optional<PDFRectangle> &area) const
{
    // Dereferences area, so it may be called only after area has been tested, as the condition in
    // the loop does.
    auto inside = [&](double x, double y) { return x >= area->x1 && x <= area->x2 && y >= area->y1 && y <= area->y2; };
    std::vector<Unicode> chars;
    for (const TextWord *word = rawWords; word; word = word->next) {
        if (area && !inside(word->xMin, word->yMin) && !inside(word->xMax, word->yMax)) {
            continue;
        }
        chars.clear();
        for (const TextCharInfo &c : word->chars) {
            chars.push_back(c.unicode);
        }
        dumpFragment(chars.data(), static_cast<int>(chars.size()), uMap, &sink.buf);
        const TextWord *next = word->next;
        // Links are compared by pointer, so neighbouring words with the same link object get one
        // URI, after the last of them.
        if (inlineLinkURIs && word->link && (!next || next->link != word->link)) {
            appendLinkURI(word->link, uMap, &sink.buf);
        }
        if (next) {
            // Both tests scale with the font size and ignore direction. At size 10, a base shift
            // of 5 or more starts a new line; on the same line a gap of 3 gives a space and a gap
            // of 1 gives none.
            if (std::fabs(next->base - word->base) >= 0.5 * word->fontSize) {
                sink.buf += sink.eol;
                sink.flush();
            } else if (std::fabs(next->xMin - word->xMax) > 0.2 * word->fontSize) {
                sink.buf += sink.space;
            }
        }
    }
}

// Writes a URI only where a run of words sharing a link ends and returns its width in columns, or
// 0. A null nextWord ends the run.
int TextPage::appendLinkURIsOf(const TextWord *word, const TextWord *nextWord, const UnicodeMap *uMap,
                               GooString *s) const
{
    if (word->link && (!nextWord || nextWord->link != word->link)) {
        return appendLinkURI(word->link, uMap, s);
    }
    return 0;
}

// Walks flows, blocks and lines as linked, handing over the buffer after each line when there is
// an output function.
void TextPage::writeReadingOrder(OutputSink &sink, const UnicodeMap *uMap, EndOfLineHyphenMode hyphenMode) const
{
    for (const TextFlow *flow = flows; flow; flow = flow->next) {
        for (const TextBlock *blk = flow->blocks; blk; blk = blk->next) {
            for (const TextLine *line = blk->lines; line; line = line->next) {
                int n = line->len;
                bool joined = false;
                // The last line of a flow has nothing after it to join, so its hyphen is kept.
                const bool lastOfFlow = !line->next && !blk->next;
                // Unless hyphens are kept, a soft hyphen at a line's end is removed; a hard one
                // goes only with eolHyphenJoinAll. In that mode "exam-" followed by "ple" gives
                // "example". The n > 0 test protects the access to the last character.
                if (hyphenMode != eolHyphenKeep && !lastOfFlow && n > 0) {
                    const Unicode c = line->text[static_cast<size_t>(n - 1)];
                    if (c == 0x00AD || (hyphenMode == eolHyphenJoinAll && isHardHyphen(c))) {
                        --n;
                        joined = true;
                    }
                }
                dumpFragment(line->text.data(), n, uMap, &sink.buf);
                // URIs follow the text of the whole line, not the single word.
                if (inlineLinkURIs) {
                    for (const TextWord *word = line->words; word; word = word->next) {
                        // The search for the next word crosses into the next line or block, so a
                        // link that wraps gets its URI once, where it ends. It stops at the flow's
                        // end.
                        const TextWord *following = word->next;
                        if (!following) {
                            if (line->next) {
                                following = line->next->words;
                            } else if (blk->next && blk->next->lines) {
                                following = blk->next->lines->words;
                            }
                        }
                        appendLinkURIsOf(word, following, uMap, &sink.buf);
                    }
                }
                // A joined line drops its line end as well as its hyphen, so the next line
                // continues the word.
                if (!joined) {
                    sink.buf += sink.eol;
                }
                sink.flush();
            }
        }
        // The flow's last line already has its own line end, so this one adds an empty line
        // between flows.
        sink.buf += sink.eol;
        sink.flush();
    }
}

// Cuts lines into fragments, gives them comparable coordinates, sorts them into rows and then by
// column, and pads with spaces to each fragment's column.
void TextPage::writePhysLayout(OutputSink &sink, const UnicodeMap *uMap, const std::optional<PDFRectangle> &area,
                               bool finalEol) const
{
    std::vector<TextLineFrag> frags;
    for (TextBlock *blk : blocks) {
        if (area) {
            const double w = std::min(blk->xMax, area->x2) - std::max(blk->xMin, area->x1);
            const double h = std::min(blk->yMax, area->y2) - std::max(blk->yMin, area->y1);
            // Rejects only blocks that miss the area on both axes; getCharRangeInArea makes the
            // exact choice for each line.
            if (w <= 0 && h <= 0) {
                continue;
            }
        }
        for (TextLine *line = blk->lines; line; line = line->next) {
            TextLineFrag frag;
            if (area) {
                const auto [start, len] = line->getCharRangeInArea(*area);
                if (len <= 0) {
                    continue;
                }
                frag.init(line, start, len);
            } else {
                // Empty lines are dropped, so each fragment holds at least one entry. Later steps
                // read the font size of line->words without a null check.
                if (line->len == 0) {
                    continue;
                }
                frag.init(line, 0, line->len);
            }
            frags.push_back(frag);
        }
    }
    if (frags.empty()) {
        if (finalEol) {
            sink.buf += sink.eol;
        }
        return;
    }
    // If all fragments share a rotation, their own axes are used. Otherwise everything is
    // converted to the page's primary rotation so that positions can be compared.
    const int rot0 = frags.front().line->rot;
    const bool oneRot =
        std::all_of(frags.begin(), frags.end(), [&](const TextLineFrag &f) { return f.line->rot == rot0; });
    // init leaves the coordinates at zero, so this must come before assignColumns and the sorts.
    for (TextLineFrag &frag : frags) {
        frag.computeCoords(oneRot);
    }
    // Without an area the columns stored in the lines are used as they are. A cut-out is
    // renumbered so that its columns start at 0.
    if (area) {
        assignColumns(frags.data(), static_cast<int>(frags.size()), oneRot);
    }
    // The column orders are not strict weak orders for every arrangement of fragments; a stable merge sort stays
    // in bounds with any comparison.
    std::stable_sort(frags.begin(), frags.end(), oneRot ? TextLineFrag::cmpYXLineRot : TextLineFrag::cmpYXPrimaryRot);
    // Forms a row from fragments whose base is within half a font size of the row's first
    // fragment, then sorts it by column. At size 12, bases 100, 103 and 108 give one row of two
    // and a new row at 108. Comparing with the first fragment keeps small shifts from adding up.
    for (size_t i = 0; i < frags.size();) {
        const double fs = frags[i].line->words->fontSize;
        size_t j = i + 1;
        while (j < frags.size() && std::fabs(frags[j].base - frags[i].base) < 0.5 * fs) {
            ++j;
        }
        std::stable_sort(frags.begin() + static_cast<std::ptrdiff_t>(i), frags.begin() + static_cast<std::ptrdiff_t>(j),
                         oneRot ? TextLineFrag::cmpXYColumnLineRot : TextLineFrag::cmpXYColumnPrimaryRot);
        i = j;
    }

    // The column reached in the current output line, counting text, padding and URIs.
    int col = 0;
    for (size_t i = 0; i < frags.size(); ++i) {
        const TextLineFrag &frag = frags[i];
        // A fragment whose column has already been passed gets no padding.
        for (; col < frag.col; ++col) {
            sink.buf += sink.space;
        }
        const TextLine *line = frag.line;
        col += dumpFragment(line->text.data() + frag.start, frag.len, uMap, &sink.buf);
        if (inlineLinkURIs) {
            // Index of the word's first entry in the line's text. A word counts if it overlaps the
            // half-open range of the fragment: with start 5 and length 3, a word on entries 0 to 4
            // is skipped and one starting at 5 is used.
            int entry = 0;
            for (const TextWord *word = line->words; word; word = word->next) {
                const int n = entriesOf(word);
                if (entry < frag.start + frag.len && entry + n > frag.start) {
                    // Only words of this line are compared, so a link continuing on another line
                    // gets its URI on both lines.
                    col += appendLinkURIsOf(word, word->next, uMap, &sink.buf);
                }
                entry += n;
            }
        }
        if (i + 1 < frags.size()) {
            const TextLineFrag &next = frags[i + 1];
            const double fs = line->words->fontSize;
            // A fragment starting left of the current column also forces a new line, since the
            // output cannot go back.
            if (next.col < col || std::fabs(next.base - frag.base) > 0.5 * fs) {
                // Larger vertical gaps become empty lines: at size 10, a base distance of 34 gives
                // 3 line ends and one of 90 is capped at 5. Small or negative distances give 1.
                // Testing and capping the double before the cast also covers the infinity or NaN
                // that a zero font size produces.
                const double d = std::trunc((next.base - frag.base) / fs);
                const int n = d >= 2 ? static_cast<int>(std::min(d, 5.0)) : 1;
                for (int k = 0; k < n; ++k) {
                    sink.buf += sink.eol;
                }
                col = 0;
                sink.flush();
            }
        }
    }
    if (finalEol) {
        sink.buf += sink.eol;
    }
}

// Returns the first entry and the number of entries inside the area; a length of 0 means none,
// whatever the start.
std::pair<int, int> TextLine::getCharRangeInArea(const PDFRectangle &area) const
{
    const double cx0 = std::max(xMin, area.x1);
    const double cx1 = std::min(xMax, area.x2);
    const double cy0 = std::max(yMin, area.y1);
    const double cy1 = std::min(yMax, area.y2);
    if (cx0 >= cx1 && cy0 >= cy1) {
        return {0, 0};
    }
    // The line lies fully inside, so its entries need no separate tests.
    if (cx0 == xMin && cx1 == xMax && cy0 == yMin && cy1 == yMax) {
        return {0, len};
    }
    double lo, hi;
    if (rot == 0 || rot == 2) {
        // Across its direction a line is taken or left as a whole, depending on whether its middle
        // lies in the area.
        const double mid = (yMin + yMax) / 2;
        if (mid < area.y1 || mid > area.y2) {
            return {0, 0};
        }
        lo = cx0;
        hi = cx1;
    } else {
        const double mid = (xMin + xMax) / 2;
        if (mid < area.x1 || mid > area.x2) {
            return {0, 0};
        }
        lo = cy0;
        hi = cy1;
    }
    // An entry belongs to the area if its middle does. With edges 0, 10, 20, 30 and an area from 4
    // to 21, the middles 5 and 15 are in and 25 is out, giving {0, 2}. One bound is open, so a
    // middle on the border of two adjoining areas falls to just one of them, the earlier in
    // reading direction.
    auto inside = [&](int i) {
        const double m = (edge[static_cast<size_t>(i)] + edge[static_cast<size_t>(i) + 1]) / 2;
        return rot < 2 ? lo < m && m <= hi : lo <= m && m < hi;
    };
    int start = 0;
    while (start < len && !inside(start)) {
        ++start;
    }
    int end = start;
    while (end < len && inside(end)) {
        ++end;
    }
    return {start, end - start};
}

// Takes the column from the line. The coordinates stay zero until computeCoords is called.
void TextLineFrag::init(TextLine *lineA, int startA, int lenA)
{
    line = lineA;
    start = startA;
    len = lenA;
    col = line->col[static_cast<size_t>(start)];
    xMin = xMax = yMin = yMax = base = 0;
}

// Width in columns, which can differ from len. With columns 0, 1, 3, 4, start 1 and length 2 it is
// 4 - 1 = 3. The index start + len may equal the line's length, so col needs one value more than
// the text has entries.
int TextLineFrag::width() const
{
    return line->col[static_cast<size_t>(start + len)] - line->col[static_cast<size_t>(start)];
}

// Narrows the line's box to the fragment. When rotations are mixed and the line is not in the
// primary one, its place in the block is also turned into the primary rotation.
void TextLineFrag::computeCoords(bool oneRot)
{
    const TextBlock *blk = line->blk;
    const int primaryRot = blk->page->primaryRot;
    const double e0 = line->edge[static_cast<size_t>(start)];
    const double e1 = line->edge[static_cast<size_t>(start + len)];
    if (oneRot || line->rot == primaryRot) {
        xMin = line->xMin;
        xMax = line->xMax;
        yMin = line->yMin;
        yMax = line->yMax;
        // Only the extent along the line changes. Edges fall for rotations 2 and 3, so there the
        // end edge is the minimum.
        switch (line->rot) {
        case 0:
            xMin = e0;
            xMax = e1;
            break;
        case 1:
            yMin = e0;
            yMax = e1;
            break;
        case 2:
            xMin = e1;
            xMax = e0;
            break;
        default:
            yMin = e1;
            yMax = e0;
            break;
        }
        base = line->base;
        return;
    }

    // Position is expressed as fractions of the block's box in the line's own reading frame, then
    // applied in the primary frame. In a block 100 wide and 50 high, a rotation 1 line from y 10
    // to 30 has fractions 0.2 and 0.6, which for primary rotation 0 become x 20 to 60.
    const double bx0 = blk->xMin, bx1 = blk->xMax, by0 = blk->yMin, by1 = blk->yMax;
    const double w = bx1 - bx0, h = by1 - by0;
    // A block of zero extent places everything at its corner rather than dividing by zero.
    auto frac = [](double d, double extent) { return extent > 0 ? d / extent : 0.0; };
    // Along the line (start, end), then across it (the side the glyph tops face, the other side, the base).
    double a0, a1, c0, c1, cb;
    switch (line->rot) {
    case 0:
        a0 = frac(e0 - bx0, w);
        a1 = frac(e1 - bx0, w);
        c0 = frac(line->yMin - by0, h);
        c1 = frac(line->yMax - by0, h);
        cb = frac(line->base - by0, h);
        break;
    case 1:
        a0 = frac(e0 - by0, h);
        a1 = frac(e1 - by0, h);
        c0 = frac(bx1 - line->xMax, w);
        c1 = frac(bx1 - line->xMin, w);
        cb = frac(bx1 - line->base, w);
        break;
    case 2:
        a0 = frac(bx1 - e0, w);
        a1 = frac(bx1 - e1, w);
        c0 = frac(by1 - line->yMax, h);
        c1 = frac(by1 - line->yMin, h);
        cb = frac(by1 - line->base, h);
        break;
    default:
        a0 = frac(by1 - e0, h);
        a1 = frac(by1 - e1, h);
        c0 = frac(line->xMin - bx0, w);
        c1 = frac(line->xMax - bx0, w);
        cb = frac(line->base - bx0, w);
        break;
    }
    // Reverses the conversion above for the primary rotation. Where reading runs against the
    // coordinate, the end fraction gives the minimum.
    switch (primaryRot) {
    case 0:
        xMin = bx0 + a0 * w;
        xMax = bx0 + a1 * w;
        yMin = by0 + c0 * h;
        yMax = by0 + c1 * h;
        base = by0 + cb * h;
        break;
    case 1:
        yMin = by0 + a0 * h;
        yMax = by0 + a1 * h;
        xMin = bx1 - c1 * w;
        xMax = bx1 - c0 * w;
        base = bx1 - cb * w;
        break;
    case 2:
        xMin = bx1 - a1 * w;
        xMax = bx1 - a0 * w;
        yMin = by1 - c1 * h;
        yMax = by1 - c0 * h;
        base = by1 - cb * h;
        break;
    default:
        yMin = by1 - a1 * h;
        yMax = by1 - a0 * h;
        xMin = bx0 + c0 * w;
        xMax = bx0 + c1 * w;
        base = bx0 + cb * w;
        break;
    }
}

namespace {

// Orders by position across the lines first and along them second. For rotation 1, for example,
// lines follow each other from right to left, so the larger xMax comes first.
bool cmpYXByRot(int rot, const TextLineFrag &a, const TextLineFrag &b)
{
    switch (rot) {
    case 0:
        return a.yMin != b.yMin ? a.yMin < b.yMin : a.xMin < b.xMin;
    case 1:
        return a.xMax != b.xMax ? a.xMax > b.xMax : a.yMin < b.yMin;
    case 2:
        return a.yMin != b.yMin ? a.yMin > b.yMin : a.xMax > b.xMax;
    default:
        return a.xMax != b.xMax ? a.xMax < b.xMax : a.yMax > b.yMax;
    }
}

// Fragments with separate column ranges go by column: one at column 0 with width 5 precedes one at
// column 5. If the ranges overlap, the position across the lines decides.
bool cmpXYColumnByRot(int rot, const TextLineFrag &a, const TextLineFrag &b)
{
    if (b.col >= a.col + a.width()) {
        return true;
    }
    if (a.col >= b.col + b.width()) {
        return false;
    }
    switch (rot) {
    case 0:
        return a.yMin < b.yMin;
    case 1:
        return a.xMax > b.xMax;
    case 2:
        return a.yMin > b.yMin;
    default:
        return a.xMax < b.xMax;
    }
}

} // namespace

bool TextLineFrag::cmpYXPrimaryRot(const TextLineFrag &a, const TextLineFrag &b)
{
    return cmpYXByRot(a.line->blk->page->primaryRot, a, b);
}

// Looks only at a's rotation, so it is meaningful only when all fragments share one.
bool TextLineFrag::cmpYXLineRot(const TextLineFrag &a, const TextLineFrag &b)
{
    return cmpYXByRot(a.line->rot, a, b);
}

// Orders by start along the line, then across. assignColumns needs this order for its sweep.
bool TextLineFrag::cmpXYLineRot(const TextLineFrag &a, const TextLineFrag &b)
{
    switch (a.line->rot) {
    case 0:
        return a.xMin != b.xMin ? a.xMin < b.xMin : a.yMin < b.yMin;
    case 1:
        return a.yMin != b.yMin ? a.yMin < b.yMin : a.xMax > b.xMax;
    case 2:
        return a.xMax != b.xMax ? a.xMax > b.xMax : a.yMin > b.yMin;
    default:
        return a.yMax != b.yMax ? a.yMax > b.yMax : a.xMax < b.xMax;
    }
}

bool TextLineFrag::cmpXYColumnPrimaryRot(const TextLineFrag &a, const TextLineFrag &b)
{
    return cmpXYColumnByRot(a.line->blk->page->primaryRot, a, b);
}

bool TextLineFrag::cmpXYColumnLineRot(const TextLineFrag &a, const TextLineFrag &b)
{
    return cmpXYColumnByRot(a.line->rot, a, b);
}

// Every earlier fragment g offers f a column that only grows as f's start moves along the line: g.col while f
// starts before g's first middle, one more entry's columns for each middle f passes, and g.col + width(g) + 1
// once f starts after g's end. The fragments are visited in order of their starts, so a rising sweep finds the
// largest offer in O(entries + fragments × log fragments) instead of O(fragments × entries).
void TextPage::assignColumns(TextLineFrag *frags, int nFrags, bool oneRot)
{
    if (nFrags <= 0) {
        return;
    }
    // With mixed rotations there is no common axis to sweep, so the columns are only shifted to
    // start at 0: 12 and 15 become 0 and 3.
    if (!oneRot) {
        int minCol = std::numeric_limits<int>::max();
        for (int i = 0; i < nFrags; ++i) {
            minCol = std::min(minCol, frags[i].col);
        }
        for (int i = 0; i < nFrags; ++i) {
            frags[i].col -= minCol;
        }
        return;
    }
    // This reorders the caller's array, which writePhysLayout sorts again afterwards.
    std::stable_sort(frags, frags + nFrags, TextLineFrag::cmpXYLineRot);
    // Positions along the common axis, negated for rotations 2 and 3 so that they rise in reading order.
    struct Offers
    {
        const TextLineFrag *frags;
        int rot;
        double start(int i) const
        {
            const TextLineFrag &f = frags[i];
            return rot == 0 ? f.xMin : rot == 1 ? f.yMin : rot == 2 ? -f.xMax : -f.yMax;
        }
        double end(int i) const
        {
            const TextLineFrag &f = frags[i];
            return rot == 0 ? f.xMax : rot == 1 ? f.yMax : rot == 2 ? -f.xMin : -f.yMin;
        }
        int entries(int i) const { return frags[i].len; }
        double middle(int i, int k) const
        {
            const TextLineFrag &g = frags[i];
            const double *edge = g.line->edge.data() + g.start;
            return (rot < 2 ? 1 : -1) * (edge[k] + edge[k + 1]) / 2;
        }
        // Columns after entry k of the fragment. The line's own starting column is subtracted
        // because g.col may have been reassigned while the line's columns have not: g.col 4 with
        // single-width entries and k = 2 gives 7.
        int passedValue(int i, int k) const
        {
            const TextLineFrag &g = frags[i];
            const int *col = g.line->col.data();
            return g.col + col[g.start + k + 1] - col[g.start];
        }
        int base(int i) const { return frags[i].col; }
        // The extra 1 leaves a blank column after a finished fragment: column 0 and width 5 put
        // the next one at 6.
        int endValue(int i) const { return frags[i].col + frags[i].width() + 1; }
    };
    const Offers offers{frags, frags[0].line->rot};
    RisingStepSweep<Offers> sweep(offers);
    for (int i = 0; i < nFrags; ++i) {
        TextLineFrag &f = frags[i];
        const int best = sweep.query(offers.start(i));
        // The column must be stored before add, since the offers of this fragment are computed
        // from it. The first fragment has no predecessors and starts at 0.
        f.col = i == 0 ? 0 : best;
        sweep.add(i);
    }
}
