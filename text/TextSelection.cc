// Selection: the drag walked over flows, blocks, lines and words, and the visitors for text, regions and paint.

#include "text/TextSelection.h"

#include <algorithm>
#include <cmath>

#include "base/UnicodeMap.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalParams.h"
#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxState.h"
#include "interpreter/OutputDev.h"
#include "text/TextPage.h"

namespace {

// Turns a drag rectangle into selected characters and hands them to a visitor that collects text,
// regions or paint. The walk narrows from page to block to line to word: the page and block levels
// find what the two drag corners hit and put the ends in reading order, and each level passes down
// a rectangle for its part. In it x1, y1 is the start corner and x2, y2 the end corner, so x1 can
// be larger than x2. A visitor hears of a line before that line's words, and the painter draws
// nothing until endPage, which has to follow the walk.
double distance(double xMin, double yMin, double xMax, double yMax, double px, double py)
{
    return std::max(xMin - px, 0.0) + std::max(px - xMax, 0.0) + std::max(yMin - py, 0.0) + std::max(py - yMax, 0.0);
}

// Takes the two ends in either order and includes both, since a drag and a line's edges may each
// run either way.
bool between(double m, double a, double b)
{
    return (a <= m && m <= b) || (b <= m && m <= a);
}

// The box from its start corner to its end corner in the page's reading direction.
PDFRectangle oriented(bool primaryLR, double xMin, double yMin, double xMax, double yMax)
{
    return primaryLR ? PDFRectangle(xMin, yMin, xMax, yMax) : PDFRectangle(xMax, yMin, xMin, yMax);
}

double clampTo(double v, double lo, double hi)
{
    return std::min(std::max(v, lo), hi);
}

} // namespace

TextSelectionVisitor::~TextSelectionVisitor() = default;

bool TextWord::selectedChars(double a, double b, int *begin, int *end) const
{
    // These starting values are an empty range, so if no character is hit the function returns
    // false.
    const int n = getLength();
    *begin = n;
    *end = 0;
    for (int i = 0; i < n; ++i) {
        const double next = i + 1 < n ? chars[static_cast<size_t>(i) + 1].edge : edgeEnd;
        // A character counts as selected when its midpoint lies in the drag. With edges 10, 20 and
        // an end at 30 the midpoints are 15 and 25, so a drag from 14 to 22 takes the first
        // character and not the second.
        if (between((chars[static_cast<size_t>(i)].edge + next) / 2, a, b)) {
            *begin = std::min(*begin, i);
            *end = i + 1;
        }
    }
    return *begin < *end;
}

void TextWord::visitSelection(TextSelectionVisitor *visitor, const PDFRectangle &selection) const
{
    // Rotations 0 and 2 run along x and the others along y. Only that axis of the rectangle
    // decides which characters are taken.
    const bool alongX = rot == 0 || rot == 2;
    int begin, end;
    if (selectedChars(alongX ? selection.x1 : selection.y1, alongX ? selection.x2 : selection.y2, &begin, &end)) {
        visitor->visitWord(this, begin, end, selection);
    }
}

void TextLine::visitSelection(TextSelectionVisitor *visitor, const PDFRectangle &selection, SelectionStyle style) const
{
    const bool alongX = rot == 0 || rot == 2;
    PDFRectangle sel = selection;
    const double a = alongX ? sel.x1 : sel.y1;
    const double b = alongX ? sel.x2 : sel.y2;
    auto nearOf = [&](const TextWord *w) { return alongX ? w->xMin : w->yMin; };
    auto farOf = [&](const TextWord *w) { return alongX ? w->xMax : w->yMax; };
    const bool primaryLR = blk->getPage()->isPrimaryLR();

    const TextWord *begin = nullptr;
    const TextWord *last = nullptr;
    for (const TextWord *w = words; w; w = w->next) {
        if (!begin) {
            // Left to right, begin is the first word that ends past either drag end, and last is
            // the final word that starts before either. For words at 10-40, 45-80 and 85-120 and a
            // drag from 50 to 70, both are the second word. Testing both drag ends makes the
            // direction of the drag irrelevant.
            if (primaryLR ? farOf(w) > a || farOf(w) > b : nearOf(w) < a || nearOf(w) < b) {
                begin = w;
            }
        }
        if (begin && (primaryLR ? nearOf(w) < a || nearOf(w) < b : farOf(w) > a || farOf(w) > b)) {
            last = w;
        }
    }
    // The word range is half-open; a null end means that it runs to the end of the line.
    const TextWord *end = last ? last->next : nullptr;

    // Word style widens the range to the outer sides of the words hit, so the midpoint tests below
    // take them whole: in the example above, 50 to 70 becomes 45 to 80. Where no word bounds a
    // side, or the last word is hit, the line's own limit is used.
    if (style == selectionStyleWord) {
        const double first = begin ? nearOf(begin) : (alongX ? xMin : yMin);
        const double second = last && end ? farOf(last) : (alongX ? xMax : yMax);
        (alongX ? sel.x1 : sel.y1) = first;
        (alongX ? sel.x2 : sel.y2) = second;
    }
    const double sa = alongX ? sel.x1 : sel.y1;
    const double sb = alongX ? sel.x2 : sel.y2;

    // This range counts line entries, not characters of a word, because the visitors look it up in
    // the line's edges to build boxes.
    int edgeBegin = len, edgeEnd = 0;
    for (int i = 0; i < len; ++i) {
        if (between((edge[static_cast<size_t>(i)] + edge[static_cast<size_t>(i) + 1]) / 2, sa, sb)) {
            edgeBegin = std::min(edgeBegin, i);
            edgeEnd = i + 1;
        }
    }
    // With no entry hit the visitor is not called at all, so the line leaves neither a box nor a
    // break in the text.
    if (edgeBegin >= edgeEnd) {
        return;
    }
    // The line has to be announced before its words: TextSelectionDumper closes the previous
    // output line here and then gathers the new words.
    visitor->visitLine(this, begin, end, edgeBegin, edgeEnd, sel);
    for (const TextWord *w = begin; w && w != end; w = w->next) {
        w->visitSelection(visitor, sel);
    }
}

void TextBlock::visitSelection(TextSelectionVisitor *visitor, const PDFRectangle &selection, SelectionStyle style) const
{
    const bool primaryLR = page->isPrimaryLR();
    auto lineOf = [&](double x, double y, int *index) -> const TextLine * {
        // A point before the block's starting corner belongs to the first line, whichever line is
        // nearest.
        const bool before = primaryLR ? x <= xMin && y <= yMin : x >= xMax && y <= yMin;
        if (before) {
            *index = 1;
            return lines;
        }
        const bool beyond = y >= yMax && (primaryLR ? x >= xMax : x <= xMin);
        const TextLine *best = nullptr;
        double bestDist = 0;
        int i = 0;
        for (const TextLine *line = lines; line; line = line->next) {
            ++i;
            const double d = distance(line->xMin, line->yMin, line->xMax, line->yMax, x, y);
            // For a point beyond the block's far corner each line replaces the one before, so the
            // last line wins regardless of distance. Otherwise the nearest line wins, and the
            // earlier one on a tie.
            if (beyond || !best || d < bestDist) {
                best = line;
                bestDist = d;
                *index = i;
            }
        }
        return best;
    };
    double x1 = selection.x1, y1 = selection.y1, x2 = selection.x2, y2 = selection.y2;
    int i1 = 0, i2 = 0;
    const TextLine *first = lineOf(x1, y1, &i1);
    const TextLine *last = lineOf(x2, y2, &i2);
    if (!first || !last) {
        return;
    }
    // Turns an upward drag round. If last came before first, the loop below would never meet it
    // and would run on to the end of the block.
    if (i2 < i1 || (i1 == i2 && y2 <= y1)) {
        std::swap(first, last);
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    visitor->visitBlock(this, first, last, PDFRectangle(x1, y1, x2, y2));
    for (const TextLine *line = first; line; line = line->next) {
        // Lines between the first and the last keep this full box. The first line has its start
        // replaced and the last its end; when they are the same line, both are replaced.
        PDFRectangle r = oriented(primaryLR, line->xMin, line->yMin, line->xMax, line->yMax);
        if (line == first) {
            if (style == selectionStyleLine) {
                // Line style uses the page's limits in place of the drag's. If a single line is
                // selected, its range becomes 0 to the page width and height, so it does not
                // matter where on the line the drag began or ended.
                r.x1 = 0;
                r.y1 = 0;
            } else {
                // Clamping pulls a corner in the margin back to the line: for a line from 72 to
                // 300, a drag starting at x 20 starts at 72.
                r.x1 = clampTo(x1, line->xMin, line->xMax);
                r.y1 = clampTo(y1, line->yMin, line->yMax);
            }
        }
        if (line == last) {
            if (style == selectionStyleLine) {
                r.x2 = page->getPageWidth();
                r.y2 = page->getPageHeight();
            } else {
                r.x2 = clampTo(x2, line->xMin, line->xMax);
                r.y2 = clampTo(y2, line->yMin, line->yMax);
            }
        }
        line->visitSelection(visitor, r, style);
        if (line == last) {
            break;
        }
    }
}

void TextPage::visitSelection(TextSelectionVisitor *visitor, const PDFRectangle &selection, SelectionStyle style) const
{
    if (!flows) {
        return;
    }
    double x1 = selection.x1, y1 = selection.y1, x2 = selection.x2, y2 = selection.y2;
    double maxX = 0, maxY = 0, maxXUncapped = 0;
    double minX = pageWidth, minY = pageHeight;
    const TextBlock *begin = nullptr, *end = nullptr;
    double beginDist = 0, endDist = 0;
    int beginIdx = 0, endIdx = 0;
    int count = 0;
    for (const TextFlow *flow = flows; flow; flow = flow->next) {
        for (const TextBlock *blk = flow->blocks; blk; blk = blk->next) {
            ++count;
            maxXUncapped = std::max(maxXUncapped, blk->xMax);
            maxX = std::min(std::max(maxX, blk->xMax), pageWidth);
            maxY = std::min(std::max(maxY, blk->yMax), pageHeight);
            minX = std::min(minX, blk->xMin);
            minY = std::min(minY, blk->yMin);
            const bool lastOfPage = !flow->next && !blk->next;
            const double d1 = distance(blk->xMin, blk->yMin, blk->xMax, blk->yMax, x1, y1);
            // The extents already include this block, so on the last block they cover all of them.
            // A corner at or past their lower right then goes to the last block even if another is
            // nearer. Capping them at the page size lets a drag to the page's corner qualify when
            // a block sticks out: on a page 612 wide with a block reaching 640, x 612 is enough.
            if (!begin || d1 < beginDist || (lastOfPage && x1 >= maxX && y1 >= maxY)) {
                begin = blk;
                beginDist = d1;
                beginIdx = count;
            }
            const double d2 = distance(blk->xMin, blk->yMin, blk->xMax, blk->yMax, x2, y2);
            if (!end || d2 < endDist || (lastOfPage && x2 >= maxX && y2 >= maxY)) {
                end = blk;
                endDist = d2;
                endIdx = count;
            }
        }
    }
    // A corner above all blocks and before them in reading direction starts at the first block of
    // the first flow, which need not be the nearest. The right-hand limit is the uncapped one
    // here, so the point really has to lie outside every block.
    auto aboveAll = [&](double x, double y) { return primaryLR ? x < minX && y < minY : x > maxXUncapped && y < minY; };
    if (aboveAll(x1, y1)) {
        begin = flows->blocks;
        beginIdx = 1;
    }
    if (aboveAll(x2, y2)) {
        end = flows->blocks;
        endIdx = 1;
    }
    if (!begin || !end) {
        return;
    }
    // Puts the ends in block order, as the walk below starts at begin and stops at end. Within one
    // block the y values decide.
    if (endIdx < beginIdx || (begin == end && y2 <= y1)) {
        std::swap(begin, end);
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Declared outside both loops so that a selection started in one flow carries on into the
    // next.
    bool inside = false;
    for (const TextFlow *flow = flows; flow; flow = flow->next) {
        for (const TextBlock *blk = flow->blocks; blk; blk = blk->next) {
            if (blk == begin) {
                inside = true;
            }
            if (!inside) {
                continue;
            }
            PDFRectangle r = oriented(primaryLR, blk->xMin, blk->yMin, blk->xMax, blk->yMax);
            if (blk == begin) {
                r.x1 = clampTo(x1, blk->xMin, blk->xMax);
                r.y1 = clampTo(y1, blk->yMin, blk->yMax);
            }
            if (blk == end) {
                r.x2 = clampTo(x2, blk->xMin, blk->xMax);
                r.y2 = clampTo(y2, blk->yMin, blk->yMax);
            }
            blk->visitSelection(visitor, r, style);
            if (blk == end) {
                // Returning leaves both loops at once; a break would go on with the next flow.
                return;
            }
        }
    }
}

// Called before the words of the line arrive, so finishLine() here closes the output line gathered
// so far. Outside tables each line closes the one before it. Inside a table, moving to another
// block closes it only if the block just left ended a row: cells A, B and C with the row end on C
// give one output line, closed when the next row begins.
void TextSelectionDumper::visitLine(const TextLine *line, const TextWord *, const TextWord *, int, int,
                                    const PDFRectangle &)
{
    const TextBlock *blk = line->getBlock();
    if (tableId >= 0 && blk->getTableId() < 0) {
        finishLine();
        tableId = -1;
        currentBlock = nullptr;
    }
    if (blk->getTableId() < 0) {
        finishLine();
        return;
    }
    // Entering a table closes the text before it, which would otherwise run into the first row.
    if (tableId < 0) {
        tableId = blk->getTableId();
        currentBlock = blk;
        finishLine();
    } else if (currentBlock != blk) {
        // The cells of a table row form one output line; a row ends at its table-end block.
        if (currentBlock && currentBlock->isTableEnd()) {
            finishLine();
        }
        currentBlock = blk;
    } else {
        finishLine();
    }
}

void TextSelectionDumper::visitWord(const TextWord *word, int begin, int end, const PDFRectangle &)
{
    // Keeps a pointer to the word, so the page must outlive the collected selection.
    words.push_back(TextWordSelection{word, begin, end});
}

void TextSelectionDumper::finishLine()
{
    // Makes repeated calls harmless and keeps blank lines out of the result.
    if (words.empty()) {
        return;
    }
    if (!page->isPrimaryLR()) {
        // On a right-to-left page the words are turned round before they are stored, so getText
        // can read each line from front to back.
        std::reverse(words.begin(), words.end());
    }
    lines.push_back(std::move(words));
    // A moved-from vector has unspecified contents; clearing it makes it a reliable empty start
    // for the next line.
    words.clear();
}

// Reads finished lines only, so words still waiting in the words member are not in the result.
// Without a text encoding the result is empty.
std::string TextSelectionDumper::getText() const
{
    GooString text;
    const UnicodeMap *uMap = globalParams ? globalParams->getTextEncoding() : nullptr;
    if (!uMap) {
        return text;
    }
    char space[8], eol[8];
    const int spaceLen = uMap->mapUnicode(0x20, space, sizeof space);
    const int eolLen = uMap->mapUnicode(0x0A, eol, sizeof eol);
    std::vector<Unicode> chars;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The line end goes between lines, so the text does not finish with one.
        if (i > 0) {
            text.append(eol, static_cast<size_t>(eolLen));
        }
        const std::vector<TextWordSelection> &line = lines[i];
        for (size_t j = 0; j < line.size(); ++j) {
            const TextWordSelection &sel = line[j];
            chars.clear();
            for (int k = sel.begin; k < sel.end; ++k) {
                chars.push_back(sel.word->getUnicode(k));
            }
            page->dumpFragment(chars.data(), static_cast<int>(chars.size()), uMap, &text);
            // A space needs a following word in the same line, so a selection that stops after a
            // word gets no trailing space.
            if (sel.word->getSpaceAfter() && j + 1 < line.size()) {
                text.append(space, static_cast<size_t>(spaceLen));
            }
        }
    }
    return text;
}

// Widens the box across the line by an eighth of its thickness on both sides: a line from y 100 to
// 116 gives 98 to 118. In rotations 2 and 3 the edges fall, so they are exchanged to keep x1 and
// y1 the smaller values.
PDFRectangle selectionLineBox(const TextLine *line, int edgeBegin, int edgeEnd)
{
    double xMin, yMin, xMax, yMax;
    line->getBBox(&xMin, &yMin, &xMax, &yMax);
    const double e0 = line->getEdges()[edgeBegin];
    const double e1 = line->getEdges()[edgeEnd];
    switch (line->getRotation()) {
    case 0:
    case 2: {
        const double m = (yMax - yMin) / 8;
        return line->getRotation() == 0 ? PDFRectangle(e0, yMin - m, e1, yMax + m)
                                        : PDFRectangle(e1, yMin - m, e0, yMax + m);
    }
    default: {
        const double m = (xMax - xMin) / 8;
        return line->getRotation() == 1 ? PDFRectangle(xMin - m, e0, xMax + m, e1)
                                        : PDFRectangle(xMin - m, e1, xMax + m, e0);
    }
    }
}

void TextSelectionSizer::visitLine(const TextLine *line, const TextWord *, const TextWord *, int edgeBegin, int edgeEnd,
                                   const PDFRectangle &)
{
    const PDFRectangle r = selectionLineBox(line, edgeBegin, edgeEnd);
    // Rounds outwards so that the region covers every pixel touched: at scale 1.5, a left side at
    // 72.5 becomes 108.75 and then 108. This needs the box with its smaller corner first.
    regions.emplace_back(std::floor(r.x1 * scale), std::floor(r.y1 * scale), std::ceil(r.x2 * scale),
                         std::ceil(r.y2 * scale));
}

// Keeps the address of the glyph colour rather than a copy, so that colour must stay alive until
// endPage() has run.
TextSelectionPainter::TextSelectionPainter(const TextPage *pageA, double scale, int rotation, OutputDev *outA,
                                           const GfxColor &boxColor, double boxOpacity, const GfxColor &glyphColorA,
                                           bool drawGlyphsA)
    : TextSelectionVisitor(pageA), out(outA), glyphColor(&glyphColorA), drawGlyphs(drawGlyphsA),
      box(0, 0, pageA->getPageWidth(), pageA->getPageHeight())
{
    state = std::make_unique<GfxState>(72 * scale, 72 * scale, &box, rotation, false);
    std::copy(state->getCTM(), state->getCTM() + 6, ctm.m);
    // visitLine rounds in device space but builds its path in user space, so it needs the inverse
    // as well.
    ctm.invertTo(&ictm);
    out->setDefaultCTM(state->getCTM());
    state->setFillColorSpace(std::make_unique<GfxDeviceRGBColorSpace>());
    state->setFillColor(&boxColor);
    state->setFillOpacity(boxOpacity);
    // Changing the state does not by itself inform the device, so colour and opacity are passed on
    // explicitly.
    out->updateFillColor(state.get());
    out->updateFillOpacity(state.get());
}

TextSelectionPainter::~TextSelectionPainter() = default;

void TextSelectionPainter::visitLine(const TextLine *line, const TextWord *, const TextWord *, int edgeBegin,
                                     int edgeEnd, const PDFRectangle &)
{
    const PDFRectangle r = selectionLineBox(line, edgeBegin, edgeEnd);
    // Whole device units, so that neighbouring lines' boxes meet without a seam or an overlap.
    double dx1, dy1, dx2, dy2;
    ctm.transform(r.x1, r.y1, &dx1, &dy1);
    ctm.transform(r.x2, r.y2, &dx2, &dy2);
    // The page rotation can reverse either axis, so the smaller and larger values are sorted out
    // again after the transform.
    const double lx = std::floor(std::min(dx1, dx2)), hx = std::ceil(std::max(dx1, dx2));
    const double ly = std::floor(std::min(dy1, dy2)), hy = std::ceil(std::max(dy1, dy2));
    double x1, y1, x2, y2;
    ictm.transform(lx, ly, &x1, &y1);
    ictm.transform(hx, hy, &x2, &y2);
    // Only adds a rectangle to the path. endPage() fills them together, so the box opacity is not
    // applied twice where two of them overlap.
    state->moveTo(x1, y1);
    state->lineTo(x2, y1);
    state->lineTo(x2, y2);
    state->lineTo(x1, y2);
    state->closePath();
}

void TextSelectionPainter::visitWord(const TextWord *word, int begin, int end, const PDFRectangle &)
{
    // Held back until endPage(), since the boxes have to be painted before the glyphs on top of
    // them.
    selections.push_back(TextWordSelection{word, begin, end});
}

void TextSelectionPainter::endPage()
{
    if (!drawGlyphs) {
        out->fill(state.get());
        out->endPage();
        return;
    }
    // The first selected word decides for the whole selection.
    if (!selections.empty() && selections.front().word->isInvisible()) {
        // An invisible text layer (over a scanned image) shows through a lighter box and gets no glyphs.
        state->setFillOpacity(0.4);
        out->updateFillOpacity(state.get());
        out->fill(state.get());
        out->endPage();
        return;
    }
    out->fill(state.get());
    out->saveState(state.get());
    // Clips to the boxes just filled, so glyph parts that reach outside them keep their old look.
    // The path is still needed here and must not be cleared earlier; the save and restore around
    // it remove the clip afterwards.
    out->clip(state.get());
    state->clearPath();
    state->setFillColor(glyphColor);
    out->updateFillColor(state.get());
    drawGlyphRuns();
    out->restoreState(state.get());
    out->endPage();
}

// Splits each word into runs that share a font and matrix, so the device gets one font update and
// one string per run.
void TextSelectionPainter::drawGlyphRuns()
{
    GooString codes;
    for (const TextWordSelection &sel : selections) {
        const TextWord *word = sel.word;
        for (int i = sel.begin; i < sel.end;) {
            const TextCharInfo &first = word->getChar(i);
            int j = i + 1;
            auto sameRun = [&](const TextCharInfo &c) {
                // Compares the first four matrix values only. The last two are the character's
                // position, which differs along a run and is given to drawChar instead.
                return c.font == first.font && std::equal(c.textMat.m, c.textMat.m + 4, first.textMat.m);
            };
            while (j < sel.end && sameRun(word->getChar(j))) {
                ++j;
            }
            state->setTextMat(first.textMat.m[0], first.textMat.m[1], first.textMat.m[2], first.textMat.m[3], 0, 0);
            // With font size 1, the glyph size comes from the text matrix alone.
            state->setFont(first.font ? first.font->getFont() : nullptr, 1);
            out->updateFont(state.get());
            codes.clear();
            for (int k = i; k < j; ++k) {
                codes.push_back(static_cast<char>(word->getChar(k).charCode));
            }
            out->beginString(state.get(), &codes);
            for (int k = i; k < j; ++k) {
                const TextCharInfo &c = word->getChar(k);
                // Neighbouring characters with the same charPos are drawn once, as when one
                // character code yields several Unicode characters. The first of a run is drawn in
                // any case.
                if (k == i || c.charPos != word->getChar(k - 1).charPos) {
                    out->drawChar(state.get(), c.textMat.m[4], c.textMat.m[5], 0, 0, 0, 0, c.charCode, 1, nullptr, 0);
                }
            }
            out->endString(state.get());
            i = j;
        }
    }
}

GooString TextPage::getSelectionText(const PDFRectangle &selection, SelectionStyle style) const
{
    TextSelectionDumper dumper(this);
    visitSelection(&dumper, selection, style);
    dumper.endPage();
    GooString s;
    s.assign(dumper.getText());
    return s;
}

std::vector<std::vector<TextWordSelection>> TextPage::getSelectionWords(const PDFRectangle &selection,
                                                                        SelectionStyle style) const
{
    TextSelectionDumper dumper(this);
    visitSelection(&dumper, selection, style);
    dumper.endPage();
    return dumper.takeWords();
}

std::vector<PDFRectangle> TextPage::getSelectionRegion(const PDFRectangle &selection, SelectionStyle style,
                                                       double scale) const
{
    TextSelectionSizer sizer(this, scale);
    // The sizer adds its boxes during the walk, so no endPage() call is needed before they are
    // taken.
    visitSelection(&sizer, selection, style);
    return sizer.takeRegion();
}

void TextPage::drawSelection(OutputDev *out, double scale, int rotation, const PDFRectangle &selection,
                             SelectionStyle style, const GfxColor &glyphColor, const GfxColor &boxColor,
                             double boxOpacity, bool drawGlyphs) const
{
    TextSelectionPainter painter(this, scale, rotation, out, boxColor, boxOpacity, glyphColor, drawGlyphs);
    visitSelection(&painter, selection, style);
    // The painting happens here; the walk before it has only gathered boxes and words.
    painter.endPage();
}
