// Text: the text state goes into the prolog's text procedures, and every shown string carries an explicit
// advance per character, so that glyph positions never depend on the widths inside the printer's font.

#include <cmath>
#include <string>
#include <vector>

#include "base/GooString.h"
#include "base/UnicodeMap.h"
#include "fonts/Gfx8BitFont.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalParams.h"
#include "graphics/GfxState.h"
#include "postscript/PSOutputDev.h"

// Turns the text part of the graphics state into calls of the prolog's procedures. The update
// methods write changed values as operator lines as they come, raising values too small for the
// printer to a tiny minimum. drawString decodes a string with the current font, gathers its bytes
// and advances in textBytes and textAdvances, and writes them as one string and one array. It also
// sets haveTextClip, which endTextObject turns into a single clip call and clears.
void PSOutputDev::updateFont(GfxState *state)
{
    if (const std::shared_ptr<GfxFont> &font = state->getFont()) {
        double size = state->getFontSize();
        // The test is on the absolute value, so a negative size such as -12 passes unchanged,
        // while 0 or -0.00005 becomes +0.0001.
        if (std::fabs(size) < 0.0001) {
            size = 0.0001;
        }
        writePSFmt("/F{0:d}_{1:d} {2:.6g} Tf\n", font->getID().num, font->getID().gen, size);
    }
}

void PSOutputDev::updateTextMat(GfxState *state)
{
    const double *mat = state->getTextMat();
    // A singular matrix would make the printer's text procedures fail on the inverse.
    if (std::fabs(mat[0] * mat[3] - mat[1] * mat[2]) < 0.00001) {
        // Only the linear part is replaced; the translation stays, so later text positions keep
        // their origin. A uniform scale of 0.003 already lands here, since its determinant
        // 0.000009 is below the limit.
        writePSFmt("[0.00001 0 0 0.00001 {0:.6g} {1:.6g}] Tm\n", mat[4], mat[5]);
    } else {
        writePSFmt("[{0:.6g} {1:.6g} {2:.6g} {3:.6g} {4:.6g} {5:.6g}] Tm\n", mat[0], mat[1], mat[2], mat[3], mat[4],
                   mat[5]);
    }
}

void PSOutputDev::updateCharSpace(GfxState *state)
{
    writePSFmt("{0:.6g} Tc\n", state->getCharSpace());
}

void PSOutputDev::updateRender(GfxState *state)
{
    const int render = state->getRender();
    writePSFmt("{0:d} Tr\n", render);
    // A stroked glyph outline draws in the stroke colour, which a cached Type 3 glyph cannot have.
    if ((render & 3) == 1 || (render & 3) == 2) {
        t3Cacheable = false;
    }
}

void PSOutputDev::updateRise(GfxState *state)
{
    writePSFmt("{0:.6g} Ts\n", state->getRise());
}

void PSOutputDev::updateWordSpace(GfxState *state)
{
    writePSFmt("{0:.6g} Tw\n", state->getWordSpace());
}

void PSOutputDev::updateHorizScaling(GfxState *state)
{
    double h = state->getHorizScaling();
    // The value is a factor, 1 meaning unscaled. Anything between -0.01 and 0.01 becomes +0.01,
    // while a mirroring factor such as -0.5 is kept.
    if (std::fabs(h) < 0.01) {
        h = 0.01;
    }
    writePSFmt("{0:.6g} Tz\n", h);
}

void PSOutputDev::updateTextPos(GfxState *state)
{
    writePSFmt("{0:.6g} {1:.6g} Td\n", state->getLineX(), state->getLineY());
}

void PSOutputDev::updateTextShift(GfxState *state, double shift)
{
    const std::shared_ptr<GfxFont> &font = state->getFont();
    if (font && font->getWMode() == GfxFont::Vertical) {
        writePSFmt("{0:.6g} TJmV\n", shift);
    } else {
        writePSFmt("{0:.6g} TJm\n", shift);
    }
}

void PSOutputDev::saveTextPos(GfxState * /*state*/)
{
    // Leaves x and y on the printer's operand stack, where restoreTextPos picks them up. The two
    // calls must be paired, and whatever is written between them must leave the stack as it found
    // it.
    writePS("currentpoint\n");
}

void PSOutputDev::restoreTextPos(GfxState * /*state*/)
{
    writePS("m\n");
}

void PSOutputDev::endTextObject(GfxState * /*state*/)
{
    // Clearing the flag keeps a later text object without clipping text from writing the call
    // again.
    if (haveTextClip) {
        writePS("Tclip\n");
        haveTextClip = false;
    }
}

void PSOutputDev::drawString(GfxState *state, const GooString *s)
{
    const std::shared_ptr<GfxFont> &font = state->getFont();
    const int render = state->getRender();
    // Mode 3 neither paints nor clips, so nothing is lost by leaving. Mode 7 paints nothing either
    // but goes on, because its glyphs belong to the clip path.
    if (!showText || render == 3 || s->empty() || !font) {
        return;
    }

    int maxGlyph = 0;
    if (font->getName()) {
        // Zero switches the glyph limit off below, and a negative entry is treated the same way.
        maxGlyph = std::max(0, maxValidGlyph[*font->getName()]);
    }
    const bool vertical = font->getWMode() == GfxFont::Vertical;

    const UnicodeMap *uMap = nullptr;
    const std::vector<int> *codeToGid = nullptr;
    if (font->isCIDFont()) {
        // A CID font that is not in the list leaves uMap null, as does an encoding for which no
        // map can be had; its codes are then written as two bytes each.
        for (const auto &[id, encoding] : cidFontEncodings) {
            if (id == font->getID()) {
                if (!encoding) {
                    // Font setup found no program for it: the printer has nothing to show.
                    return;
                }
                uMap = globalParams ? globalParams->getUnicodeMap(*encoding) : nullptr;
                break;
            }
        }
    } else {
        for (const auto &[id, map] : codeToGidMaps) {
            if (id == font->getID()) {
                codeToGid = &map;
                break;
            }
        }
    }

    // Reused across strings: a page shows thousands of them.
    textAdvances.clear();
    textBytes.clear();
    // An 8-bit font needs at most one x and one y per byte. For a CID font the number of codes is
    // not known before decoding, so the vector starts small and grows.
    textAdvances.reserve(font->isCIDFont() ? 16 : 2 * s->size());
    const char *p = s->c_str();
    int len = static_cast<int>(s->size());
    const double fontSize = state->getFontSize();
    const double charSpace = state->getCharSpace();
    const double wordSpace = state->getWordSpace();
    const double horizScaling = state->getHorizScaling();
    char buf[8];
    // A character left out (beyond the converted font, a Type 3 code without a glyph procedure or leading back to
    // the glyph being written) gives its advance to the previous one, so that the next still lands in place.
    auto carryAdvance = [this](double dx, double dy) {
        if (!textAdvances.empty()) {
            textAdvances[textAdvances.size() - 2] += dx;
            textAdvances[textAdvances.size() - 1] += dy;
        }
    };
    while (len > 0) {
        CharCode code;
        const Unicode *u = nullptr;
        int uLen = 0;
        double dx, dy, ox, oy;
        const int n = font->getNextChar(p, len, &code, &u, &uLen, &dx, &dy, &ox, &oy);
        // Without this exit a decoder that consumes nothing would keep the loop on the same byte
        // forever.
        if (n <= 0) {
            break;
        }
        dx *= fontSize;
        dy *= fontSize;
        // Word spacing belongs to the single-byte code 32 alone; a space reached through a longer
        // code gets character spacing only.
        const bool space = n == 1 && *p == ' ';
        if (vertical) {
            dy += charSpace + (space ? wordSpace : 0);
        } else {
            dx += charSpace + (space ? wordSpace : 0);
        }
        // Scaling comes after the spacing, so it stretches that too, and it leaves dy alone. A
        // width of 0.5 at size 10 with character spacing 1, word spacing 2 and scaling 0.8 gives
        // (5 + 1 + 2) × 0.8 = 6.4.
        dx *= horizScaling;
        if (font->isCIDFont()) {
            if (uMap) {
                for (int i = 0; i < uLen; ++i) {
                    const int m = uMap->mapUnicode(u[i], buf, static_cast<int>(sizeof buf));
                    textBytes.append(buf, static_cast<size_t>(std::max(0, m)));
                    textAdvances.push_back(dx);
                    textAdvances.push_back(dy);
                }
            } else if (maxGlyph > 0 && code > static_cast<CharCode>(maxGlyph)) {
                carryAdvance(dx, dy);
            } else {
                // High byte first, so code 0x0123 becomes the bytes 01 and 23.
                textBytes += static_cast<char>((code >> 8) & 0xff);
                textBytes += static_cast<char>(code & 0xff);
                textAdvances.push_back(dx);
                textAdvances.push_back(dy);
            }
        } else if (!type3HasGlyph(font.get(), code) || !type3CallAllowed(font.get(), code)) {
            carryAdvance(dx, dy);
        } else if (!codeToGid || code >= codeToGid->size() || (*codeToGid)[code] >= 0) {
            textBytes += static_cast<char>(code & 0xff);
            textAdvances.push_back(dx);
            textAdvances.push_back(dy);
        }
        p += n;
        len -= n;
    }

    // The array holds x and y in turn for the shown characters: advances of 6.4 and 5 across give
    // 6.4, 0, 5, 0. One number per line keeps output lines short however long the string is.
    if (!textAdvances.empty()) {
        writePSString(textBytes);
        std::string line = "\n[";
        for (size_t i = 0; i < textAdvances.size(); ++i) {
            if (i > 0) {
                line += '\n';
            }
            GooString::appendf(line, "{0:.6g}", textAdvances[i]);
        }
        line += "] Tj\n";
        writePS(line);
    }
    // Bit 2 is set in modes 4 to 7. The clip itself waits for endTextObject, since further strings
    // of the same text object may add to it.
    if (render & 4) {
        haveTextClip = true;
    }
}
