/*
 * Keeps the text state and turns shown strings into device calls. Operators that set text state
 * update the graphics state first and then notify the device, except that a changed font, text
 * matrix or horizontal scaling only raises fontChanged, which prepareShow acts on before the next
 * string. The showing operators pass through prepareShow to doShowText, which walks the string by
 * one of three routes: Type 3 glyph procedures, single characters or the whole string. Each route
 * moves the text position on even if the text is hidden. Glyph procedures run through display and
 * may show text themselves, so doShowText can be re-entered.
 */
#include "interpreter/Gfx.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>

#include "base/Error.h"
#include "base/GooString.h"
#include "fonts/Gfx8BitFont.h"
#include "fonts/GfxFont.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxState.h"
#include "interpreter/GfxResources.h"
#include "interpreter/OutputDev.h"
#include "objects/Dict.h"

// Text objects, text state, positioning and showing, and the metrics operators of Type 3 glyph procedures.

namespace {

// Units of work a shown byte counts: text-heavy pages flush and poll the abort callback often enough.
constexpr int unitsPerShownByte = 10;

// The byte count of a string, for the int interfaces of the device.
int byteCount(const GooString *s)
{
    // A longer string is cut at INT_MAX bytes. The loops below take their length from here too, so
    // they never walk further than the device is told.
    return static_cast<int>(std::min<size_t>(s->size(), INT_MAX));
}

// The advance of one character in text space: character spacing, and word spacing for the one-byte code 32
// only (a two-byte code 32 of a composite font is not a space), go along the writing direction; horizontal
// scaling applies to horizontal text only.
struct CharAdvance
{
    double fontSize;
    double charSpace;
    double wordSpace;
    double horizScaling;
    bool vertical;

    // The values are copied once, so one set of them holds for the whole string.
    explicit CharAdvance(const GfxState &state, bool verticalA)
        : fontSize(state.getFontSize()), charSpace(state.getCharSpace()), wordSpace(state.getWordSpace()),
          horizScaling(state.getHorizScaling()), vertical(verticalA)
    {
    }

    void of(double dx, double dy, bool isSpace, double *tdx, double *tdy) const
    {
        // With dx 0.5, font size 12, character spacing 1, word spacing 2 and scaling 0.5, a
        // horizontal space advances (6 + 1 + 2) × 0.5 = 4.5. In vertical writing with dy -1, a
        // character other than a space moves by -12 + 1 = -11 and the scaling plays no part.
        const double spacing = charSpace + (isSpace ? wordSpace : 0);
        if (vertical) {
            *tdx = dx * fontSize;
            *tdy = dy * fontSize + spacing;
        } else {
            *tdx = (dx * fontSize + spacing) * horizScaling;
            *tdy = dy * fontSize;
        }
    }
};

// One character of a string: what the font decodes, and how many bytes it took (at least one, so that a
// font that takes none cannot stall the walk).
struct NextChar
{
    CharCode code = 0;
    const Unicode *u = nullptr;
    int uLen = 0;
    double dx = 0, dy = 0, ox = 0, oy = 0;
    int nBytes = 0;
    bool isSpace = false;

    void read(const GfxFont &font, const char *p, int len)
    {
        // The caller must pass len of at least 1, since the clamp needs its lower bound not above
        // its upper one. The upper bound keeps a multi-byte code cut off at the end of the string
        // from carrying the walk past it.
        nBytes = std::clamp(font.getNextChar(p, len, &code, &u, &uLen, &dx, &dy, &ox, &oy), 1, len);
        // Both conditions are needed: a two-byte code may begin with the byte 32 without being a
        // word space.
        isSpace = nBytes == 1 && *p == ' ';
    }
};

// textMat × (x, y) without the translation.
void textDelta(const double *tm, double x, double y, double *tx, double *ty)
{
    *tx = tm[0] * x + tm[2] * y;
    *ty = tm[1] * x + tm[3] * y;
}

} // namespace

//------------------------------------------------------------------------
// Text objects and text state
//------------------------------------------------------------------------

void Gfx::opBeginText(Object /*args*/[], int /*numArgs*/)
{
    // The text matrix and line start go back to the origin for every text object, while font,
    // spacing and the other text parameters carry over from the one before.
    out->beginTextObject(state);
    state->setTextMat(1, 0, 0, 1, 0, 0);
    state->textMoveTo(0, 0);
    out->updateTextMat(state);
    out->updateTextPos(state);
    // The device is given the font again before the next string, because the text matrix it was
    // last set up with has been replaced.
    fontChanged = true;
}

void Gfx::opEndText(Object /*args*/[], int /*numArgs*/)
{
    out->endTextObject(state);
}

void Gfx::opSetCharSpacing(Object args[], int /*numArgs*/)
{
    state->setCharSpace(args[0].getNumber());
    out->updateCharSpace(state);
}

void Gfx::opSetFont(Object args[], int /*numArgs*/)
{
    // A failed lookup gives null, which is stored all the same. Text is then skipped with a
    // message until another font is set, instead of appearing in the previous font.
    std::shared_ptr<GfxFont> font = res->lookupFont(args[0].getNameString());
    const double size = args[1].getNumber();
    if (font && printCommands) {
        const std::optional<std::string> &name = font->getName();
        printf("  font: tag=%s name='%s' %g\n", font->getTag().c_str(), name ? name->c_str() : "???", size);
        fflush(stdout);
    }
    // The pointer is moved into the state, so the printing above has to come before this line.
    state->setFont(std::move(font), size);
    fontChanged = true;
}

void Gfx::opSetTextLeading(Object args[], int /*numArgs*/)
{
    state->setLeading(args[0].getNumber());
}

void Gfx::opSetTextRender(Object args[], int /*numArgs*/)
{
    state->setRender(args[0].getInt());
    out->updateRender(state);
}

void Gfx::opSetTextRise(Object args[], int /*numArgs*/)
{
    state->setRise(args[0].getNumber());
    out->updateRise(state);
}

void Gfx::opSetWordSpacing(Object args[], int /*numArgs*/)
{
    state->setWordSpace(args[0].getNumber());
    out->updateWordSpace(state);
}

void Gfx::opSetHorizScaling(Object args[], int /*numArgs*/)
{
    // The operand is a percentage: 50 is stored as 0.5. Scaling also affects how glyphs are drawn,
    // hence the flag that sends the font to the device again.
    state->setHorizScaling(args[0].getNumber() * 0.01);
    out->updateHorizScaling(state);
    fontChanged = true;
}

//------------------------------------------------------------------------
// Positioning
//------------------------------------------------------------------------

void Gfx::opTextMove(Object args[], int /*numArgs*/)
{
    // The offset counts from the start of the current line, not from where the last glyph ended.
    // After text shown from line start (72, 700), the operands 0 -14 lead to (72, 686) however
    // long that text was.
    state->textMoveTo(state->getLineX() + args[0].getNumber(), state->getLineY() + args[1].getNumber());
    out->updateTextPos(state);
}

void Gfx::opTextMoveSet(Object args[], int /*numArgs*/)
{
    const double ty = args[1].getNumber();
    // Moving down by 14 has ty = -14 and so stores a leading of 14, which makes a later next-line
    // operator repeat the same step.
    state->setLeading(-ty);
    state->textMoveTo(state->getLineX() + args[0].getNumber(), state->getLineY() + ty);
    out->updateTextPos(state);
}

void Gfx::opSetTextMatrix(Object args[], int /*numArgs*/)
{
    // Replaces the matrix instead of multiplying it onto the old one, and puts the line start at
    // the new matrix's origin.
    state->setTextMat(args[0].getNumber(), args[1].getNumber(), args[2].getNumber(), args[3].getNumber(),
                      args[4].getNumber(), args[5].getNumber());
    state->textMoveTo(0, 0);
    out->updateTextMat(state);
    out->updateTextPos(state);
    fontChanged = true;
}

void Gfx::opTextNextLine(Object /*args*/[], int /*numArgs*/)
{
    state->textMoveTo(state->getLineX(), state->getLineY() - state->getLeading());
    out->updateTextPos(state);
}

//------------------------------------------------------------------------
// Showing
//------------------------------------------------------------------------

bool Gfx::prepareShow(const char *noFontMessage)
{
    // Callers test this before they change anything, so without a font a showing operator has no
    // effect at all: neither its line move nor its spacing is applied.
    if (!state->getFont()) {
        error(errSyntaxError, getPos(), noFontMessage);
        return false;
    }
    // Several changes between two strings cost one device update, and a font that is set but never
    // used costs none.
    if (fontChanged) {
        out->updateFont(state);
        fontChanged = false;
    }
    return true;
}

// Brackets one string for the device. opShowSpaceText does not use it, as its brackets go around a
// whole array of strings.
void Gfx::showTextOp(const GooString *s)
{
    out->beginTextShowOp(state);
    doShowText(s);
    out->endTextShowOp(state);
    doIncCharCount(s);
}

void Gfx::opShowText(Object args[], int /*numArgs*/)
{
    if (!prepareShow("No font in show")) {
        return;
    }
    showTextOp(args[0].getString());
}

void Gfx::opMoveShowText(Object args[], int /*numArgs*/)
{
    if (!prepareShow("No font in move/show")) {
        return;
    }
    state->textMoveTo(state->getLineX(), state->getLineY() - state->getLeading());
    out->updateTextPos(state);
    showTextOp(args[0].getString());
}

void Gfx::opMoveSetShowText(Object args[], int /*numArgs*/)
{
    if (!prepareShow("No font in move/set/show")) {
        return;
    }
    // Word and character spacing stay set after this string. They are stored and announced before
    // showing because the advances of its characters depend on them.
    state->setWordSpace(args[0].getNumber());
    state->setCharSpace(args[1].getNumber());
    state->textMoveTo(state->getLineX(), state->getLineY() - state->getLeading());
    out->updateWordSpace(state);
    out->updateCharSpace(state);
    out->updateTextPos(state);
    showTextOp(args[2].getString());
}

void Gfx::opShowSpaceText(Object args[], int /*numArgs*/)
{
    if (!prepareShow("No font in show/space")) {
        return;
    }
    const bool vertical = state->getFont()->getWMode() == GfxFont::Vertical;
    out->beginTextShowOp(state);
    const int length = args[0].arrayGetLength();
    for (int i = 0; i < length; ++i) {
        const Object elem = args[0].getArrayItem(i);
        if (elem.isNum()) {
            const double n = elem.getNumber();
            // Numbers are thousandths of the font size and are subtracted: 120 at size 10 gives
            // -1.2, which moves the next glyph back and tightens the text. Horizontal scaling
            // applies to horizontal writing only, as for the glyph advances.
            const double d = -0.001 * n * state->getFontSize();
            if (vertical) {
                state->textShift(0, d);
            } else {
                state->textShift(d * state->getHorizScaling(), 0);
            }
            out->updateTextShift(state, n);
        } else if (elem.isString()) {
            doShowText(elem.getString());
            doIncCharCount(elem.getString());
        } else {
            // An element of another kind is reported and passed over, and the rest of the array is
            // still shown.
            error(errSyntaxError, getPos(), "Element of show/space array must be number or string");
        }
    }
    out->endTextShowOp(state);
}

void Gfx::doIncCharCount(const GooString *s)
{
    // Only strings that are not drawn are counted here, and by bytes, so a two-byte code adds 2.
    if (!ocState && out->wantsCharCount()) {
        out->incCharCount(byteCount(s));
    }
}

void Gfx::doShowText(const GooString *s)
{
    // Glyph procedures may set another font in their own states; the string keeps the font it began with.
    const std::shared_ptr<GfxFont> font = state->getFont();
    const bool charByChar = out->prefersDrawChar();
    if (charByChar) {
        out->beginString(state, s);
    }

    // Text filled with a pattern is gathered as a clip, and the pattern painted through it afterwards.
    const int render = state->getRender();
    const GfxColorSpace *fillSpace = state->getFillColorSpace();
    // Modes with bit 0 clear, 0, 2, 4 and 6, are the ones that fill. The others never use the fill
    // colour and so need no special route.
    const bool patternText = (render & 1) == 0 && fillSpace && fillSpace->getKind() == csPattern;
    if (patternText) {
        saveState();
        // Takes out the fill, adds the clip and keeps a stroke if there was one: modes 0 and 4
        // become 7 (clip only), modes 2 and 6 become 5 (stroke and clip).
        state->setRender((render & 2) ^ 7);
        out->updateRender(state);
    }

    double riseX, riseY;
    // The rise runs along the text matrix's vertical axis, so on rotated text it shifts x as well.
    // It is added to each drawing position and never to the state's own text position.
    textDelta(state->getTextMat(), 0, state->getRise(), &riseX, &riseY);
    // Taken before the walk moves the text position; paintPatternText needs both ends of the
    // string to bound it.
    const double startX = state->getCurTextX();
    const double startY = state->getCurTextY();

    // drawType3Char casts the font to Gfx8BitFont, so composite fonts must be kept out of this
    // route.
    if (font->getType() == fontType3 && !font->isCIDFont() && out->interpretsType3Glyphs()) {
        showType3Chars(font, s, riseX, riseY);
    } else if (charByChar) {
        showCharsOneByOne(*font, s, riseX, riseY);
    } else {
        showWholeString(*font, s);
    }

    if (charByChar) {
        out->endString(state);
    }
    // This undoes the saveState above, so the two must stay under the same condition. By now every
    // glyph has been gathered in clip mode.
    if (patternText) {
        paintPatternText(startX, startY, riseX, riseY);
    }

    // A string of a hundred megabytes must not overflow the level.
    updateLevel = static_cast<int>(
        std::min<long long>(INT_MAX, updateLevel + static_cast<long long>(unitsPerShownByte) * byteCount(s)));
}

// Hands each character to the device with its own position, advance and origin offset. Hidden text
// goes through the same steps without the draw call, so that what follows lands in the right
// place.
void Gfx::showCharsOneByOne(const GfxFont &font, const GooString *s, double riseX, double riseY)
{
    const CharAdvance advance(*state, font.getWMode() == GfxFont::Vertical);
    const double *tm = state->getTextMat();
    const char *p = s->c_str();
    int len = byteCount(s);
    NextChar ch;
    while (len > 0) {
        ch.read(font, p, len);
        double tdx, tdy, sx, sy, sox, soy;
        advance.of(ch.dx, ch.dy, ch.isSpace, &tdx, &tdy);
        textDelta(tm, tdx, tdy, &sx, &sy);
        // The glyph origin offset scales with the font size alone; spacing and horizontal scaling
        // do not enter into it.
        textDelta(tm, ch.ox * advance.fontSize, ch.oy * advance.fontSize, &sox, &soy);
        if (ocState) {
            out->drawChar(state, state->getCurTextX() + riseX, state->getCurTextY() + riseY, sx, sy, sox, soy, ch.code,
                          ch.nBytes, ch.u, ch.uLen);
        }
        state->textShiftWithUserCoords(sx, sy);
        p += ch.nBytes;
        len -= ch.nBytes;
    }
}

// Decodes the string only to measure it; the device receives it in one piece and places the
// characters itself.
void Gfx::showWholeString(const GfxFont &font, const GooString *s)
{
    const CharAdvance advance(*state, font.getWMode() == GfxFont::Vertical);
    const char *p = s->c_str();
    int len = byteCount(s);
    double dxSum = 0, dySum = 0;
    int nChars = 0, nSpaces = 0;
    NextChar ch;
    while (len > 0) {
        ch.read(font, p, len);
        dxSum += ch.dx;
        dySum += ch.dy;
        ++nChars;
        nSpaces += ch.isSpace ? 1 : 0;
        p += ch.nBytes;
        len -= ch.nBytes;
    }
    // The spacing of every character at once: the advance rule of CharAdvance, summed.
    double tdx, tdy;
    // Three characters, one of them a space, with character spacing 1 and word spacing 2 add 3 + 2
    // = 5. If their dx sum to 1.5 at size 10 and scaling 1, the string advances 15 + 5 = 20.
    const double spacing = advance.charSpace * nChars + advance.wordSpace * nSpaces;
    if (advance.vertical) {
        tdx = dxSum * advance.fontSize;
        tdy = dySum * advance.fontSize + spacing;
    } else {
        tdx = (dxSum * advance.fontSize + spacing) * advance.horizScaling;
        tdy = dySum * advance.fontSize;
    }
    // Drawn before the shift below, while the state's text position is still the start of the
    // string.
    if (ocState) {
        out->drawString(state, s);
    }
    double sx, sy;
    textDelta(state->getTextMat(), tdx, tdy, &sx, &sy);
    state->textShiftWithUserCoords(sx, sy);
}

// Paints the fill pattern through the glyphs gathered as a clip, then returns to the state saved
// in doShowText. The restore happens for hidden text too, because that save did.
void Gfx::paintPatternText(double startX, double startY, double riseX, double riseY)
{
    if (ocState) {
        // Ending the text object below would lose the device's text position, so it is kept here
        // and given back after the restore, for the strings that follow.
        out->saveTextPos(state);
        // Ending the text object makes the glyphs gathered in clip mode the clip.
        out->endTextObject(state);
        const double *tm = state->getTextMat();
        const double size = state->getFontSize();
        const double ex = std::max(std::fabs(size * tm[0]), std::fabs(size * tm[2]));
        const double ey = std::max(std::fabs(size * tm[1]), std::fabs(size * tm[3]));
        const double endX = state->getCurTextX();
        const double endY = state->getCurTextY();
        // Narrows the clip to a box around the string with two font sizes to spare on each side,
        // as glyphs reach beyond their advances. A string from (100, 700) to (160, 700) at size 12
        // under an identity text matrix, without rise, gives x 76 to 184 and y 676 to 724.
        state->clipToRect(std::min(startX, endX) + riseX - 2 * ex, std::min(startY, endY) + riseY - 2 * ey,
                          std::max(startX, endX) + riseX + 2 * ex, std::max(startY, endY) + riseY + 2 * ey);
        // Back to plain filling, so that text shown inside the pattern's own content does not
        // start out in clip mode.
        state->setRender(0);
        out->updateRender(state);
        doPatternText();
    }
    restoreState();
    if (ocState) {
        out->restoreTextPos(state);
    }
}

//------------------------------------------------------------------------
// Type 3 glyphs
//------------------------------------------------------------------------

void Gfx::showType3Chars(const std::shared_ptr<GfxFont> &font, const GooString *s, double riseX, double riseY)
{
    const CharAdvance advance(*state, false);
    double tm[6], ctm[6];
    // Copies, because each glyph replaces the state's CTM and its procedure may set another text
    // matrix, while every glyph of the string is placed by the values it began with.
    std::copy(state->getTextMat(), state->getTextMat() + 6, tm);
    std::copy(state->getCTM(), state->getCTM() + 6, ctm);
    // Glyph space to device space without the translation: font matrix × text matrix × CTM, scaled by the
    // font size and, horizontally, by the horizontal scaling.
    const double m0 = tm[0] * ctm[0] + tm[1] * ctm[2];
    const double m1 = tm[0] * ctm[1] + tm[1] * ctm[3];
    const double m2 = tm[2] * ctm[0] + tm[3] * ctm[2];
    const double m3 = tm[2] * ctm[1] + tm[3] * ctm[3];
    const std::array<double, 6> &fm = font->getFontMatrix();
    // Horizontal scaling enters the x axis only. With a font matrix of 0.001 0 0 0.001, size 12,
    // scaling 0.5 and identity text matrix and CTM, glyphMat is 0.006 0 0 0.012, so a box of 500
    // by 500 glyph units covers 3 by 6.
    const double sh = advance.fontSize * advance.horizScaling;
    const double glyphMat[4] = {sh * (fm[0] * m0 + fm[1] * m2), sh * (fm[0] * m1 + fm[1] * m3),
                                advance.fontSize * (fm[2] * m0 + fm[3] * m2),
                                advance.fontSize * (fm[2] * m1 + fm[3] * m3)};

    const char *p = s->c_str();
    int len = byteCount(s);
    NextChar ch;
    while (len > 0) {
        ch.read(*font, p, len);
        double tdx, tdy;
        advance.of(ch.dx, ch.dy, ch.isSpace, &tdx, &tdy);
        const double x = state->getCurTextX() + riseX;
        const double y = state->getCurTextY() + riseY;

        // Each glyph runs in a state of its own. Restoring to the remembered state also drops
        // states that the procedure saved without restoring.
        GfxState *savedState = saveStateStack();
        // Glyph space gets its origin at the current text position, rise included, taken through
        // the string's CTM.
        state->setCTM(glyphMat[0], glyphMat[1], glyphMat[2], glyphMat[3], ctm[0] * x + ctm[2] * y + ctm[4],
                      ctm[1] * x + ctm[3] * y + ctm[5]);
        out->updateCTM(state, 1, 0, 0, 1, 0, 0);
        // When the device returns true, the glyph is finished and its procedure does not run. When
        // it returns false, drawType3Char runs the procedure and makes the matching endType3Char
        // call.
        if (!out->beginType3Char(state, x, y, glyphMat[0] * tdx + glyphMat[2] * tdy,
                                 glyphMat[1] * tdx + glyphMat[3] * tdy, ch.code, ch.u, ch.uLen)) {
            drawType3Char(*font, ch.code);
        }
        restoreStateStack(savedState);

        double sx, sy;
        textDelta(tm, tdx, tdy, &sx, &sy);
        // The shift has to follow the restore: made inside the glyph's state, it would be applied
        // to the wrong one. The device is then told that the string's CTM is back in force.
        state->textShiftWithUserCoords(sx, sy);
        out->updateCTM(state, 1, 0, 0, 1, 0, 0);
        p += ch.nBytes;
        len -= ch.nBytes;
    }
}

// Runs one glyph procedure with its resources pushed, the font's first and the procedure's own on
// top, so that the latter's names win. Each push is popped under the same condition, in reverse
// order.
void Gfx::drawType3Char(const GfxFont &font, CharCode code)
{
    const auto &font8 = static_cast<const Gfx8BitFont &>(font);
    // Fetched unresolved, so that the object number is still there to recognise the procedure by.
    // A procedure without a reference keeps refNum at -1 and takes no part in the recursion check.
    Object charProc = font8.getCharProcNF(static_cast<int>(std::min<CharCode>(code, INT_MAX)));
    int refNum = -1;
    if (charProc.isRefObject()) {
        refNum = charProc.getRefNumber();
        charProc = charProc.fetch(font8.getCharProcs().getDictPtr()->getXRef());
    }
    const bool fontResources = font8.getResources().isDictObject();
    if (fontResources) {
        pushResources(font8.getResources().getDictPtr());
    }
    if (!charProc.isStream()) {
        error(errSyntaxError, getPos(), "Missing or bad Type3 CharProc entry");
    } else {
        const Object procResources = charProc.streamGetDict()->lookup("Resources");
        if (procResources.isDictObject()) {
            pushResources(procResources.getDictPtr());
        }
        // A procedure that shows its own glyph, directly or through another one, would otherwise
        // recurse without end. The number stays in the set only while the procedure runs, so the
        // same glyph can be drawn again later in the string.
        if (refNum != -1 && charProcDrawing.contains(refNum)) {
            error(errSyntaxError, -1, "CharProc wants to draw a CharProc that is already being drawn");
        } else if (chargeGlyphProc()) {
            if (refNum != -1) {
                charProcDrawing.insert(refNum);
            }
            ++displayDepth;
            display(&charProc, DisplayType::type3Glyph);
            --displayDepth;
            if (refNum != -1) {
                charProcDrawing.erase(refNum);
            }
        }
        if (procResources.isDictObject()) {
            popResources();
        }
    }
    // Also reached when the procedure is missing, refused or over budget, because the device has
    // already begun the character and needs its end.
    out->endType3Char(state);
    if (fontResources) {
        popResources();
    }
}

void Gfx::opSetCharWidth(Object args[], int /*numArgs*/)
{
    out->type3D0(state, args[0].getNumber(), args[1].getNumber());
}

void Gfx::opSetCacheDevice(Object args[], int /*numArgs*/)
{
    // A glyph procedure that declares its bounding box describes a shape only, and its colour
    // comes from the text that shows it. The lock is set for the innermost procedure, and only if
    // the content running now is the procedure itself and not something nested in it.
    if (!displayTypes.empty() && displayTypes.back() == DisplayType::type3Glyph && !charProcColorLocks.empty()) {
        charProcColorLocks.back() = true;
    }
    out->type3D1(state, args[0].getNumber(), args[1].getNumber(), args[2].getNumber(), args[3].getNumber(),
                 args[4].getNumber(), args[5].getNumber());
}

// Counts one procedure run. On false drawType3Char skips the procedure, but the text position
// still advances and the walk over the string goes on.
bool Gfx::chargeGlyphProc()
{
    return chargeBudget(&budget->glyphProcs, budget->maxGlyphProcs,
                        "Page content runs more than {0:lld} Type 3 glyph procedures; the rest is not drawn");
}
