/*
 * Builds words glyph by glyph from the graphics state and answers questions about their position,
 * order and text. The first glyph added fixes the writing mode, baseline and extent across the
 * line, and each later one pushes the far edge along the reading direction, so glyphs have to
 * arrive in that order. Rotation picks the reading axis: 0 runs towards larger x, 1 towards larger
 * y, 2 and 3 the opposite ways. Every character stores where it starts and the word stores where
 * the last one ends; character boxes, gaps and accent placement all derive from these edges.
 */
#include "text/TextWord.h"

#include <cmath>

#include "base/UnicodeMap.h"
#include "base/UnicodeTypeTable.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalParams.h"
#include "graphics/GfxColor.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxState.h"

TextFontInfo::TextFontInfo(const GfxState *state) : gfxFont(state->getFont()), flags(0)
{
    if (gfxFont) {
        fontName = gfxFont->getName();
        flags = static_cast<unsigned int>(gfxFont->getFlags());
    }
}

bool TextFontInfo::matches(const GfxState *state) const
{
    // Fonts match by identity of the font object, not by name or metrics; the overload taking a
    // reference compares font IDs instead.
    return state->getFont() == gfxFont;
}

bool TextFontInfo::matches(const TextFontInfo *fontInfo) const
{
    return gfxFont == fontInfo->gfxFont;
}

bool TextFontInfo::matches(const Ref *ref) const
{
    return gfxFont && gfxFont->getID() == *ref;
}

double TextFontInfo::getAscent() const
{
    // Metrics are fractions of the font size. Without a font the ascent and descent defaults span
    // 1.3 font sizes, the figure addCombining also falls back on.
    return gfxFont ? gfxFont->getAscent() : 0.95;
}

double TextFontInfo::getDescent() const
{
    return gfxFont ? gfxFont->getDescent() : -0.35;
}

int TextFontInfo::getWMode() const
{
    return gfxFont ? static_cast<int>(gfxFont->getWMode()) : 0;
}

namespace {

// Spacing diacritics and the combining marks they stand for when drawn over a letter.
struct CombiningPair
{
    Unicode spacing;
    Unicode combining;
};
constexpr CombiningPair combiningTable[] = {
    {0x0060, 0x0300}, {0x00A8, 0x0308}, {0x00AF, 0x0304}, {0x00B4, 0x0301}, {0x00B8, 0x0327}, {0x02C6, 0x0302},
    {0x02C7, 0x030C}, {0x02D8, 0x0306}, {0x02D9, 0x0307}, {0x02DA, 0x030A}, {0x02DC, 0x0303}, {0x02DD, 0x030B},
};

Unicode combiningFormOf(Unicode u)
{
    for (const CombiningPair &pair : combiningTable) {
        if (pair.spacing == u) {
            return pair.combining;
        }
    }
    // Zero doubles as "not a spacing accent", so callers can test the result as a condition.
    return 0;
}

double colourComponent(GfxColorComp c)
{
    // Components are fixed point with 65536 as full intensity, so 32768 gives 0.5.
    return static_cast<double>(c) / 65536.0;
}

} // namespace

TextWord::TextWord(const GfxState *state, int rotA, double fontSizeA)
    : rot(rotA), wMode(0), xMin(0), xMax(0), yMin(0), yMax(0), base(0), fontSize(fontSizeA), charPosEnd(0),
      edgeEnd(0), spaceAfter(false), underlined(false), invisible(state->getRender() == 3), next(nullptr), colorR(0),
      colorG(0), colorB(0), link(nullptr)
{
    GfxRGB rgb {0, 0, 0};
    // Modes 1 and 5 only stroke the outline, so the visible colour is the stroke colour; every
    // other mode takes the fill colour. With no colour space the word stays black.
    if ((state->getRender() & 3) == 1) {
        if (state->getStrokeColorSpace()) {
            state->getStrokeColorSpace()->getRGB(state->getStrokeColor(), &rgb);
        }
    } else if (state->getFillColorSpace()) {
        state->getFillColorSpace()->getRGB(state->getFillColor(), &rgb);
    }
    colorR = colourComponent(rgb.r);
    colorG = colourComponent(rgb.g);
    colorB = colourComponent(rgb.b);
}

// Sets the baseline, the extent across the line and the starting side. The side that moves with
// the text is completed by the caller, which has to assign it afterwards.
void TextWord::setInitialBounds(TextFontInfo *font, double x, double y)
{
    wMode = font ? font->getWMode() : 0;
    // In vertical mode the cell is one font size square and the origin lies at its far end in the
    // reading direction, so ascent and descent play no part.
    if (wMode) {
        switch (rot) {
        case 0:
            xMin = x - fontSize;
            yMin = y - fontSize;
            yMax = y;
            base = y;
            break;
        case 1:
            yMin = y - fontSize;
            xMin = x;
            xMax = x + fontSize;
            base = x;
            break;
        case 2:
            xMax = x + fontSize;
            yMin = y;
            yMax = y + fontSize;
            base = y;
            break;
        case 3:
            xMin = x - fontSize;
            xMax = x;
            yMax = y + fontSize;
            base = x;
            break;
        }
        return;
    }
    // The descent is normally negative. At size 10 without a font, y = 100 and rotation 0, the box
    // runs from 90.5 to 103.5.
    const double a = (font ? font->getAscent() : 0.95) * fontSize;
    const double d = (font ? font->getDescent() : -0.35) * fontSize;
    switch (rot) {
    case 0:
        xMin = x;
        yMin = y - a;
        yMax = y - d;
        base = y;
        // A font whose ascent equals its descent would give a box of no height, so it is made one
        // unit thick.
        if (yMin == yMax) {
            yMin = y;
            yMax = y + 1;
        }
        break;
    case 1:
        xMin = x + d;
        xMax = x + a;
        yMin = y;
        base = x;
        if (xMin == xMax) {
            xMin = x;
            xMax = x + 1;
        }
        break;
    case 2:
        xMax = x;
        yMin = y + d;
        yMax = y + a;
        base = y;
        if (yMin == yMax) {
            yMin = y;
            yMax = y + 1;
        }
        break;
    case 3:
        xMin = x - a;
        xMax = x - d;
        yMax = y;
        base = x;
        if (xMin == xMax) {
            xMin = x;
            xMax = x + 1;
        }
        break;
    }
}

void TextWord::addChar(TextFontInfo *font, double x, double y, double dx, double dy, int charPos, int charLen,
                       CharCode c, Unicode u, const Matrix &textMat)
{
    chars.push_back(TextCharInfo {u, c, charPos, 0, font, textMat});
    charPosEnd = addCharPos(charPos, charLen);
    // This has to come before the switches below, because it also sets wMode, which selects
    // between them.
    if (chars.size() == 1) {
        setInitialBounds(font, x, y);
    }
    double &edge = chars.back().edge;
    if (wMode) {
        switch (rot) {
        case 0:
            edge = x - fontSize;
            // The far side is overwritten, not maximised, and the advance is ignored: the cell
            // ends at the origin.
            xMax = edgeEnd = x;
            break;
        case 1:
            edge = y - fontSize;
            yMax = edgeEnd = y;
            break;
        case 2:
            edge = x + fontSize;
            xMin = edgeEnd = x;
            break;
        case 3:
            edge = y + fontSize;
            yMin = edgeEnd = y;
            break;
        }
        return;
    }
    switch (rot) {
    case 0:
        edge = x;
        xMax = edgeEnd = x + dx;
        break;
    case 1:
        edge = y;
        yMax = edgeEnd = y + dy;
        break;
    case 2:
        edge = x;
        xMin = edgeEnd = x + dx;
        break;
    case 3:
        edge = y;
        yMin = edgeEnd = y + dy;
        break;
    }
}

// Joins an accent and a letter drawn over each other, in either drawing order, into a letter
// followed by its combining mark. All tests come before the first write, so a false result leaves
// the word unchanged.
bool TextWord::addCombining(TextFontInfo *font, double fontSizeA, double x, double y, double dx, double dy,
                            int charPos, int charLen, CharCode c, Unicode u, const Matrix &textMat)
{
    if (chars.empty() || wMode != 0 || (font && font->getWMode() != 0)) {
        return false;
    }
    TextCharInfo &last = chars.back();
    const double lastCentre = (last.edge + edgeEnd) / 2;
    const bool horizontalLine = rot == 0 || rot == 2;

    const Unicode accentForm = combiningFormOf(u);
    if (accentForm && unicodeIsAlphaNum(last.unicode)) {
        const double lastWidth = std::fabs(edgeEnd - last.edge);
        const double centre = horizontalLine ? x + dx / 2 : y + dy / 2;
        const double cross = horizontalLine ? y : x;
        const double crossExtent = horizontalLine ? yMax - yMin : xMax - xMin;
        // The accent has to be centred within 30% of the letter's width and close to the baseline.
        // For a letter from 10 to 16 the centre is 13 and the limit 1.8, so an accent centred at
        // 12 joins and one at 15 does not.
        if (std::fabs(centre - lastCentre) >= 0.3 * lastWidth || std::fabs(cross - base) >= 0.4 * crossExtent) {
            return false;
        }
        chars.push_back(TextCharInfo {accentForm, c, charPos, lastCentre, font, textMat});
        charPosEnd = addCharPos(charPos, charLen);
        return true;
    }

    const Unicode lastAccentForm = combiningFormOf(last.unicode);
    // Here the accent came first and is already in the word as an ordinary character, for example
    // U+00B4 followed by "e", which becomes "e" and U+0301.
    if (lastAccentForm && unicodeIsAlphaNum(u)) {
        const double m = font ? font->getAscent() - font->getDescent() : 1.3;
        const double start = horizontalLine ? x : y;
        const double width = horizontalLine ? dx : dy;
        const double cross = horizontalLine ? y : x;
        // The tolerance comes from the new letter's width, made absolute because advances can be
        // negative. At size 10 with the default metrics the baseline may differ by less than 5.2.
        if (std::fabs(start + width / 2 - lastCentre) >= std::fabs(0.3 * width) ||
            std::fabs(cross - base) >= fontSizeA * m * 0.4) {
            return false;
        }
        fontSize = fontSizeA;
        // The copy is needed because the accent's record is overwritten with the letter below.
        TextCharInfo accent = last;
        accent.unicode = lastAccentForm;
        accent.charPos = charPos;
        accent.edge = lastCentre;
        // The accent's record becomes the letter and keeps the accent's position; the mark follows it.
        last.unicode = u;
        last.charCode = c;
        last.font = font;
        last.textMat = textMat;
        chars.push_back(accent);
        charPosEnd = addCharPos(charPos, charLen);
        // Two characters mean the accent opened the word, so the bounds it set are replaced by the
        // letter's.
        if (chars.size() == 2) {
            setInitialBounds(font, x, y);
        }
        // Fetched again by index, since the push_back may have moved the storage and left the
        // earlier reference dangling.
        TextCharInfo &letter = chars[chars.size() - 2];
        switch (rot) {
        case 0:
            letter.edge = x;
            xMax = edgeEnd = x + dx;
            break;
        case 1:
            letter.edge = y;
            yMax = edgeEnd = y + dy;
            break;
        case 2:
            letter.edge = x;
            xMin = edgeEnd = x + dx;
            break;
        case 3:
            letter.edge = y;
            yMin = edgeEnd = y + dy;
            break;
        }
        chars.back().edge = (edgeEnd + letter.edge) / 2;
        return true;
    }
    return false;
}

// Appends a copy of the other word's characters, which have to follow this word's in reading order
// because the end edge is taken from it. Baseline, font size and colour stay those of this word,
// and its own link wins over the other's.
void TextWord::merge(TextWord *word)
{
    xMin = std::min(xMin, word->xMin);
    yMin = std::min(yMin, word->yMin);
    xMax = std::max(xMax, word->xMax);
    yMax = std::max(yMax, word->yMax);
    chars.insert(chars.end(), word->chars.begin(), word->chars.end());
    edgeEnd = word->edgeEnd;
    charPosEnd = word->charPosEnd;
    if (!link) {
        link = word->link;
    }
}

// Gap from the end of this word to the start of the other along this word's reading direction,
// negative when they overlap. At rotation 0, boxes 10 to 20 and 23 to 30 give 3.
double TextWord::primaryDelta(const TextWord *word) const
{
    switch (rot) {
    case 0:
        return word->xMin - xMax;
    case 1:
        return word->yMin - yMax;
    case 2:
        return xMin - word->xMax;
    default:
        return yMin - word->yMax;
    }
}

bool TextWord::cmpYX(const TextWord *a, const TextWord *b)
{
    if (a->yMin != b->yMin) {
        return a->yMin < b->yMin;
    }
    return a->xMin < b->xMin;
}

double TextWord::primaryStart() const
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

// Twice the centre, negated for the backward rotations so that ascending keys follow reading
// order. At rotation 2, a box from 40 to 60 gives -100 and sorts before one from 10 to 30, which
// gives -40. Keys compare meaningfully only between words of equal rotation.
double TextWord::primaryCentreKey() const
{
    switch (rot) {
    case 0:
        return xMin + xMax;
    case 1:
        return yMin + yMax;
    case 2:
        return -(xMin + xMax);
    default:
        return -(yMin + yMax);
    }
}

std::string TextWord::getText() const
{
    std::string text;
    const UnicodeMap *uMap = globalParams ? globalParams->getTextEncoding() : nullptr;
    if (!uMap) {
        return text;
    }
    char buf[8];
    for (const TextCharInfo &ch : chars) {
        const int n = uMap->mapUnicode(ch.unicode, buf, sizeof buf);
        // The length is passed explicitly because the buffer holds counted bytes, not a terminated
        // string.
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

void TextWord::getCharBBox(int charIdx, double *xMinA, double *yMinA, double *xMaxA, double *yMaxA) const
{
    if (charIdx < 0 || charIdx >= getLength()) {
        // An index out of range leaves the four outputs untouched, so callers cannot rely on them
        // being set.
        return;
    }
    const double e0 = chars[static_cast<size_t>(charIdx)].edge;
    // A character ends where the next begins. A joined mark starts at its letter's centre, so with
    // edges 10 and 13 and an end of 16 the two split the glyph into halves.
    const double e1 = charIdx + 1 < getLength() ? chars[static_cast<size_t>(charIdx) + 1].edge : edgeEnd;
    switch (rot) {
    case 0:
        *xMinA = e0;
        *xMaxA = e1;
        *yMinA = yMin;
        *yMaxA = yMax;
        break;
    // Edges descend at rotations 2 and 3, so start and end swap to keep the minimum below the
    // maximum.
    case 2:
        *xMinA = e1;
        *xMaxA = e0;
        *yMinA = yMin;
        *yMaxA = yMax;
        break;
    case 1:
        *xMinA = xMin;
        *xMaxA = xMax;
        *yMinA = e0;
        *yMaxA = e1;
        break;
    default:
        *xMinA = xMin;
        *xMaxA = xMax;
        *yMinA = e1;
        *yMaxA = e0;
        break;
    }
}
