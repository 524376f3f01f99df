/*
 * Walks a page's linked words into a vector of borrowed pointers, and stands between the glyph
 * source and the page for replacement text. Outside a begin/end pair, glyphs go straight to the
 * page. Inside one, only their extent and byte count are kept until end makes a single addChar
 * call.
 */
#include "text/TextWordList.h"

#include <algorithm>

#include "base/UTF.h"
#include "text/TextPage.h"

TextWordList::TextWordList(const TextPage *text, bool physLayout)
{
    if (text->isRawOrder()) {
        for (TextWord *word = text->getRawWords(); word; word = word->getNext()) {
            words.push_back(word);
        }
        // Leaves before the sort, so physLayout has no effect on a raw page.
        return;
    }
    for (const TextFlow *flow = text->getFlows(); flow; flow = flow->getNext()) {
        for (const TextBlock *blk = flow->getBlocks(); blk; blk = blk->getNext()) {
            for (const TextLine *line = blk->getLines(); line; line = line->getNext()) {
                for (TextWord *word = line->getWords(); word; word = word->getNext()) {
                    words.push_back(word);
                }
            }
        }
    }
    if (physLayout) {
        std::sort(words.begin(), words.end(), TextWord::cmpYX);
    }
}

TextWordList::~TextWordList() = default;

ActualText::ActualText(TextPage *out)
    : text(out), open(false), actualTextNBytes(0), x0(0), y0(0), x1(0), y1(0)
{
}

ActualText::~ActualText() = default;

void ActualText::addChar(const GfxState *state, double x, double y, double dx, double dy, CharCode c, int nBytes,
                         const Unicode *u, int uLen)
{
    if (!open) {
        text->addChar(state, x, y, dx, dy, c, nBytes, u, uLen);
        return;
    }
    // A zero count marks the span's first glyph, which fixes the origin.
    if (actualTextNBytes == 0) {
        x0 = x;
        y0 = y;
    }
    actualTextNBytes = addCharPos(actualTextNBytes, nBytes);
    // The last glyph drawn sets the end: glyphs at x 10 and 15 with dx 5 and 6 give x1 = 21, width
    // 11.
    x1 = x + dx;
    y1 = y + dy;
}

void ActualText::begin(const GfxState * /*state*/, const std::string &textA)
{
    actualText = textA;
    open = true;
    actualTextNBytes = 0;
}

void ActualText::end(const GfxState *state)
{
    // A span that drew no glyphs has no position, so its text is dropped.
    if (open && actualTextNBytes > 0) {
        const std::vector<Unicode> uni = TextStringToUCS4(actualText);
        text->addChar(state, x0, y0, x1 - x0, y1 - y0, 0, actualTextNBytes, uni.data(),
                      static_cast<int>(std::min<size_t>(uni.size(), 0x7fffffff)));
    }
    actualText.clear();
    open = false;
    actualTextNBytes = 0;
}
