/*
 * Gathers the glyphs drawn on a page into words and stores those words for the later layout step.
 * A page runs from startPage through updateFont and addChar calls to endPage; addChar opens,
 * extends and closes the current word as position, font size or writing mode changes. Finished
 * words go to one of four pools, chosen by rotation, or in raw order to a single linked list in
 * drawing order. The current word, the current font with its size, and the running character
 * position are shared by these methods and reset between pages.
 */
#include "text/TextPage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/UnicodeTypeTable.h"
#include "fonts/Gfx8BitFont.h"
#include "fonts/GfxFont.h"
#include "graphics/GfxState.h"
#include "text/TextWordList.h"

namespace {

// At most this many characters smaller than 3 × 3 units are kept per page: pages of hatching or dot patterns
// drawn as glyphs hold millions of them, and they carry no readable text.
constexpr int maxTinyChars = 50000;

void deleteWordList(TextWord *word)
{
    while (word) {
        TextWord *next = word->getNext();
        delete word;
        word = next;
    }
}

} // namespace

TextPage::TextPage(bool rawOrderA, bool discardDiagA)
    : rawOrder(rawOrderA), discardDiag(discardDiagA), inlineLinkURIs(false), mergeCombining(true), pageWidth(0),
      pageHeight(0), curWord(nullptr), charPos(0), curFont(nullptr), curFontSize(0), nest(0), nTinyChars(0),
      lastCharOverlap(false), diagonal(false), flows(nullptr), primaryRot(0), primaryLR(true), rawWords(nullptr),
      rawLastWord(nullptr), minColSpacing1(0.7)
{
    // In raw order the pools stay null, so every use of them must be guarded by rawOrder.
    if (!rawOrder) {
        for (auto &pool : pools) {
            pool = std::make_unique<TextPool>();
        }
    }
}

TextPage::~TextPage()
{
    clear();
}

void TextPage::startPage(const GfxState *state)
{
    clear();
    pageWidth = state ? state->getPageWidth() : 0;
    pageHeight = state ? state->getPageHeight() : 0;
}

void TextPage::destroyLayout()
{
    // The next pointer is read before the flow is deleted. The blocks vector holds plain pointers
    // and is only emptied, never deleted through.
    for (TextFlow *flow = flows; flow;) {
        TextFlow *next = flow->next;
        delete flow;
        flow = next;
    }
    flows = nullptr;
    blocks.clear();
}

// Drops everything gathered for a page but keeps settings such as mergeCombining and
// inlineLinkURIs. lastCharOverlap needs no reset, because addChar clears it at the first glyph
// tested without a current word.
void TextPage::clear()
{
    delete curWord;
    curWord = nullptr;
    deleteWordList(rawWords);
    rawWords = rawLastWord = nullptr;
    if (!rawOrder) {
        for (auto &pool : pools) {
            pool = std::make_unique<TextPool>();
        }
    }
    destroyLayout();
    fonts.clear();
    fontIndex.clear();
    underlines.clear();
    links.clear();
    charPos = 0;
    curFont = nullptr;
    curFontSize = 0;
    nest = 0;
    nTinyChars = 0;
    diagonal = false;
    primaryRot = 0;
    primaryLR = true;
    haveLastFind = false;
}

// Fonts are looked up by address, so a font used again on the page shares one TextFontInfo. The
// vector owns the entries through unique_ptr, which keeps curFont and the map's pointers valid
// while it grows. The size must be set before finishType3Size, which scales it in place.
void TextPage::updateFont(const GfxState *state)
{
    const GfxFont *font = state->getFont().get();
    auto found = fontIndex.find(font);
    if (found != fontIndex.end()) {
        curFont = found->second;
    } else {
        fonts.push_back(std::make_unique<TextFontInfo>(state));
        curFont = fonts.back().get();
        fontIndex.emplace(font, curFont);
    }
    curFontSize = state->getTransformedFontSize();
    if (font && font->getType() == fontType3) {
        finishType3Size(font);
    }
}

// Type 3 glyph space is arbitrary, so the size the text matrix gives says little about how big the letters are:
// the width of an m (about 0.6 em in most faces), or else of a letter or any glyph, measures it instead.
void TextPage::finishType3Size(const GfxFont *font)
{
    const auto *font8 = dynamic_cast<const Gfx8BitFont *>(font);
    if (!font8) {
        return;
    }
    const auto &enc = font8->getEncoding();
    int mCode = -1;
    int letterCode = -1;
    int anyCode = -1;
    for (int code = 0; code < 256; ++code) {
        const char *name = enc[static_cast<size_t>(code)];
        if (!name) {
            continue;
        }
        if (name[0] && !name[1]) {
            if (name[0] == 'm') {
                mCode = code;
            }
            if (letterCode < 0 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
                letterCode = code;
            }
        }
        if (anyCode < 0 && font8->getWidth(static_cast<CharCode>(code)) > 0) {
            anyCode = code;
        }
    }
    // An m of width 0.6, or another glyph of width 0.5, leaves the size unchanged; an m of width
    // 0.3 halves it. A candidate without a positive width falls through to the next, and with none
    // left the size is kept.
    double w;
    if (mCode >= 0 && (w = font8->getWidth(static_cast<CharCode>(mCode))) > 0) {
        curFontSize *= w / 0.6;
    } else if (letterCode >= 0 && (w = font8->getWidth(static_cast<CharCode>(letterCode))) > 0) {
        curFontSize *= 2 * w;
    } else if (anyCode >= 0 && (w = font8->getWidth(static_cast<CharCode>(anyCode))) > 0) {
        curFontSize *= 2 * w;
    }
    // Corrects for glyph spaces whose vertical and horizontal scales differ; a zero horizontal
    // scale would divide by zero.
    const auto &fm = font->getFontMatrix();
    if (fm[0] != 0) {
        curFontSize *= std::fabs(fm[3] / fm[0]);
    }
}

void TextPage::beginWord(const GfxState *state)
{
    // A begin inside an open word only raises the nesting count, and endWord lowers it again
    // before it closes anything.
    if (curWord) {
        ++nest;
        return;
    }
    double m0, m1, m2, m3;
    state->getFontTransMat(&m0, &m1, &m2, &m3);
    const GfxFont *font = state->getFont().get();
    // A Type 3 font matrix can flip or turn the glyphs itself, so it is multiplied in before the
    // rotation is judged.
    if (font && font->getType() == fontType3) {
        const auto &fm = font->getFontMatrix();
        const double n0 = fm[0] * m0 + fm[1] * m2;
        const double n1 = fm[0] * m1 + fm[1] * m3;
        const double n2 = fm[2] * m0 + fm[3] * m2;
        const double n3 = fm[2] * m1 + fm[3] * m3;
        m0 = n0;
        m1 = n1;
        m2 = n2;
        m3 = n3;
    }
    int rot;
    // The larger product tells horizontal from vertical text. With y growing downwards, upright
    // text has m0 > 0 and m3 < 0 and gets 0; text turned by half a circle has both signs reversed
    // and gets 2.
    if (std::fabs(m0 * m3) > std::fabs(m1 * m2)) {
        rot = (m3 < 0 || m0 > 0) ? 0 : 2;
    } else {
        rot = m2 > 0 ? 1 : 3;
    }
    // True when the baseline leans more than about 6 degrees off an axis: 10 and 2 give 2 > 1, so
    // diagonal.
    diagonal = std::min(std::fabs(m0), std::fabs(m1)) > 0.1 * std::max(std::fabs(m0), std::fabs(m1));
    if (curFont && curFont->getWMode()) {
        rot = (rot + 1) & 3;
    }
    curWord = new TextWord(state, rot, curFontSize);
}

void TextPage::addChar(const GfxState *state, double x, double y, double dx, double dy, CharCode c, int nBytes,
                       const Unicode *u, int uLen)
{
    // The destructor advances charPos on every return path, so dropped glyphs and spaces still
    // count, while the code below sees the position before this glyph.
    struct AdvanceCharPos
    {
        TextPage *page;
        int n;
        ~AdvanceCharPos() { page->charPos = addCharPos(page->charPos, n); }
    } advance {this, nBytes};

    // Character and word spacing are taken out of the advance, so that the box covers the glyph
    // alone and added spacing shows up as a gap.
    double sp = state->getCharSpace();
    if (c == 0x20) {
        sp += state->getWordSpace();
    }
    sp *= state->getHorizScaling();
    const double *tm = state->getTextMat();
    dx -= tm[0] * sp;
    dy -= tm[1] * sp;

    const double *ctm = state->getCTM();
    const double x1 = ctm[0] * x + ctm[2] * y + ctm[4];
    const double y1 = ctm[1] * x + ctm[3] * y + ctm[5];
    const double w1 = ctm[0] * dx + ctm[2] * dy;
    const double h1 = ctm[1] * dx + ctm[3] * dy;

    // Infinite values are dropped with NaNs: an infinite advance would give the word an infinite box, whose
    // differences are NaN in every later comparison.
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(w1) || !std::isfinite(h1)) {
        return;
    }
    if (x1 + w1 < 0 || x1 > pageWidth || y1 + h1 < 0 || y1 > pageHeight) {
        return;
    }
    if (std::fabs(w1) < 3 && std::fabs(h1) < 3) {
        if (nTinyChars >= maxTinyChars) {
            return;
        }
        ++nTinyChars;
    }
    // Whitespace closes the word and is not stored; a zero code point is skipped and leaves the
    // word open.
    if (uLen == 1) {
        if (unicodeIsWhitespace(u[0])) {
            endWord();
            return;
        }
        if (u[0] == 0) {
            return;
        }
    }

    double m0, m1, m2, m3;
    state->getFontTransMat(&m0, &m1, &m2, &m3);
    const double hs = state->getHorizScaling();
    const Matrix mat {{m0 * hs, m1 * hs, m2, m3, x1, y1}};

    if (mergeCombining && uLen == 1 && curWord &&
        curWord->addCombining(curFont, curFontSize, x1, y1, w1, h1, charPos, nBytes, c, u[0], mat)) {
        return;
    }

    // Decides whether the glyph continues the word. At font size 10 it breaks on a gap above 1 or
    // below -2, or a baseline shift above 0.5 units. A glyph within 1 along and 2 across of the
    // last one's edge counts as an overlap, which splits both before it and before the glyph that
    // follows.
    if (curWord && !curWord->chars.empty()) {
        const double lastEdge = curWord->chars.back().edge;
        double gap, distance, baseCoord;
        switch (curWord->rot) {
        case 0:
            gap = x1 - curWord->xMax;
            distance = x1 - lastEdge;
            baseCoord = y1;
            break;
        case 1:
            gap = y1 - curWord->yMax;
            distance = y1 - lastEdge;
            baseCoord = x1;
            break;
        case 2:
            gap = curWord->xMin - x1;
            distance = lastEdge - x1;
            baseCoord = y1;
            break;
        default:
            gap = curWord->yMin - y1;
            distance = lastEdge - y1;
            baseCoord = x1;
            break;
        }
        const double fs = curWord->fontSize;
        const bool overlap = std::fabs(distance) < 0.1 * fs && std::fabs(baseCoord - curWord->base) < 0.2 * fs;
        const int fontWMode = curFont ? curFont->getWMode() : 0;
        if (overlap || lastCharOverlap || gap < -0.2 * fs || gap > 0.1 * fs ||
            std::fabs(baseCoord - curWord->base) > 0.5 || curFontSize != fs || fontWMode != curWord->wMode) {
            endWord();
        }
        lastCharOverlap = overlap;
    } else {
        lastCharOverlap = false;
    }

    // Tested after the break check, so a glyph without Unicode can still end a word though it adds
    // nothing.
    if (uLen == 0) {
        return;
    }
    if (!curWord) {
        beginWord(state);
    }
    // The word is left empty, and addWord deletes empty words.
    if (discardDiag && diagonal) {
        return;
    }

    double startX = x1;
    double startY = y1;
    double ax = w1;
    double ay = h1;
    const int rot = curWord->rot;
    // An advance against the word's direction is turned round in a new word: at rotation 0, x1 =
    // 100 with w1 = -5 becomes a start of 95 and an advance of 5.
    if ((rot == 0 && w1 < 0) || (rot == 1 && h1 < 0) || (rot == 2 && w1 > 0) || (rot == 3 && h1 > 0)) {
        endWord();
        beginWord(state);
        if (discardDiag && diagonal) {
            return;
        }
        startX = x1 + w1;
        startY = y1 + h1;
        ax = -w1;
        ay = -h1;
    }
    // A glyph standing for several code points is cut into equal slices: three over a width of 9
    // get 3 each, all with the same charPos and nBytes.
    for (int i = 0; i < uLen; ++i) {
        curWord->addChar(curFont, startX + i * ax / uLen, startY + i * ay / uLen, ax / uLen, ay / uLen, charPos,
                         nBytes, c, u[i], mat);
    }
}

void TextPage::endWord()
{
    if (nest > 0) {
        --nest;
        return;
    }
    if (curWord) {
        addWord(curWord);
        curWord = nullptr;
    }
}

// Takes ownership of the word, which may be deleted here. The tail pointer makes raw-order appends
// constant in time.
void TextPage::addWord(TextWord *word)
{
    if (word->chars.empty()) {
        delete word;
        return;
    }
    if (rawOrder) {
        word->next = nullptr;
        if (rawLastWord) {
            rawLastWord->next = word;
        } else {
            rawWords = word;
        }
        rawLastWord = word;
        return;
    }
    pools[static_cast<size_t>(word->rot)]->addWord(word);
}

void TextPage::endPage()
{
    // The open word must reach its pool before the pools are sorted.
    endWord();
    if (!rawOrder) {
        for (auto &pool : pools) {
            pool->sort();
        }
    }
}

void TextPage::addUnderline(double x0, double y0, double x1, double y1)
{
    // The horizontal flag needs exactly equal y values, so a slightly slanted line does not get
    // it.
    underlines.push_back(TextUnderline {x0, y0, x1, y1, y0 == y1});
}

void TextPage::addLink(int xMin, int yMin, int xMax, int yMax, AnnotLink *link)
{
    // The link is kept as a plain pointer, and clearing the page does not delete it.
    links.push_back(TextLinkBox {xMin, yMin, xMax, yMax, link});
}

// Gives the box of the entries from start up to, but not including, end. The edges supply the
// extent along the line and the line's own box the other. In rotations 2 and 3 edges fall as the
// text advances, so edges of 300 at start and 250 at end give a minimum of 250.
void TextPage::adjustRotation(const TextLine *line, int start, int end, double *xMin, double *xMax, double *yMin,
                              double *yMax) const
{
    const double *edge = line->getEdges();
    switch (line->getRotation()) {
    case 0:
        *xMin = edge[start];
        *xMax = edge[end];
        *yMin = line->yMin;
        *yMax = line->yMax;
        break;
    case 1:
        *xMin = line->xMin;
        *xMax = line->xMax;
        *yMin = edge[start];
        *yMax = edge[end];
        break;
    case 2:
        *xMin = edge[end];
        *xMax = edge[start];
        *yMin = line->yMin;
        *yMax = line->yMax;
        break;
    default:
        *xMin = line->xMin;
        *xMax = line->xMax;
        *yMin = edge[end];
        *yMax = edge[start];
        break;
    }
}

std::unique_ptr<TextWordList> TextPage::makeWordList(bool physLayout) const
{
    return std::make_unique<TextWordList>(this, physLayout);
}
