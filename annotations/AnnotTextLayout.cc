/*
 * Breaks text into lines, encodes it for a font and writes the operators that show it.
 * layoutLine() works with one font and takes characters until a line break, the width limit or a
 * character the font lacks. HorizontalTextLayouter builds one line from such runs, with fallback
 * fonts where needed, and reports how far it got. calculateFontSize() and appendMultiLineText()
 * loop over lines, each starting where the last one stopped. Widths are measured at font size 1,
 * so callers divide the available width by the size and multiply the results by it.
 */
#include "annotations/AnnotTextLayout.h"

#include <algorithm>

#include "annotations/Annot.h"
#include "annotations/AnnotAppearanceBuilder.h"
#include "annotations/AnnotFormServices.h"
#include "base/Error.h"
#include "base/UTF.h"
#include "fonts/CharCodeToUnicode.h"
#include "fonts/GfxCIDFont.h"
#include "fonts/GfxFont.h"
#include "interpreter/GfxResources.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

// Text that starts with FE FF is two-byte Unicode, high byte first. The casts matter where char is
// signed, as 0xfe would compare as -2 there.
bool hasByteOrderMark(std::string_view text)
{
    return text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xfe &&
           static_cast<unsigned char>(text[1]) == 0xff;
}

unsigned int byteAt(std::string_view text, size_t i)
{
    return static_cast<unsigned char>(text[i]);
}

// Whether the character at `pos` (two bytes in Unicode text) is `c`.
bool charIs(std::string_view text, bool unicode, size_t pos, unsigned int c)
{
    if (unicode) {
        return pos + 1 < text.size() && byteAt(text, pos) == 0 && byteAt(text, pos + 1) == c;
    }
    return pos < text.size() && byteAt(text, pos) == c;
}

// The advance of the first character of `codes`; 0 when none is read.
double firstAdvance(const GfxFont *font, std::string_view codes, int *consumed)
{
    CharCode code = 0;
    const Unicode *u = nullptr;
    int uLen = 0;
    double dx = 0, dy = 0, ox = 0, oy = 0;
    *consumed = font->getNextChar(codes.data(), static_cast<int>(codes.size()), &code, &u, &uLen, &dx, &dy, &ox, &oy);
    return *consumed > 0 ? dx : 0;
}

// One line of `text` from *position in `font`, the text read as Unicode or not as the whole text is: later
// lines start inside the text rather than at a copy of their own.
void layoutLine(std::string_view text, bool unicode, GooString *outBuf, size_t *position, const GfxFont *font,
                double *width, double widthLimit, int *charCount, bool noReencode, bool *newFontNeeded)
{
    if (newFontNeeded) {
        *newFontNeeded = false;
    }
    if (width) {
        *width = 0;
    }
    if (charCount) {
        *charCount = 0;
    }
    // Two-byte text needs an even length. The position still moves by one, so that a caller
    // looping to the end of the text gets there.
    if (unicode && text.size() % 2 != 0) {
        error(errSyntaxError, -1, "AnnotWidget::layoutText, bad unicode string");
        *position += 1;
        return;
    }
    if (unicode && *position == 0) {
        *position = 2;
    }
    outBuf->clear();

    const CharCodeToUnicode *toUnicode = font->getToUnicode();
    const std::vector<int> *cidToGid =
        font->isCIDFont() ? &static_cast<const GfxCIDFont *>(font)->getCIDToGID() : nullptr;
    const bool limited = widthLimit > 0;
    double w = 0;
    // cut is a length in outBuf and resume a position in text; they differ as soon as codes and
    // characters have different sizes. A break at a space ends this line at cut and starts the
    // next one at resume.
    size_t cut = 0, resume = 0;
    bool haveCut = false, previousSpace = false, overflow = false;
    size_t lastLength = 0, lastPosition = *position;
    while (*position < text.size()) {
        // Remembered so that the current character can be taken back.
        lastLength = outBuf->size();
        lastPosition = *position;
        Unicode uChar;
        if (unicode) {
            if (*position + 1 >= text.size()) {
                *position = text.size();
                break;
            }
            uChar = (byteAt(text, *position) << 8) | byteAt(text, *position + 1);
            *position += 2;
        } else {
            const unsigned int b = byteAt(text, *position);
            uChar = noReencode ? b : pdfDocEncoding[b];
            *position += 1;
        }
        // A line break is consumed but leaves nothing in outBuf. CR followed by LF counts as one
        // break.
        if (uChar == 10) {
            break;
        }
        if (uChar == 13) {
            if (charIs(text, unicode, *position, 10)) {
                *position += unicode ? 2 : 1;
            }
            break;
        }

        bool endLine = false;
        if (noReencode) {
            outBuf->push_back(static_cast<char>(uChar & 0xff));
        } else if (!toUnicode) {
            // Without a map the codes are taken to be the Unicode values themselves.
            outBuf->push_back(static_cast<char>((uChar >> 8) & 0xff));
            outBuf->push_back(static_cast<char>(uChar & 0xff));
        } else {
            CharCode c = 0;
            if (toUnicode->mapToCharCode(&uChar, 1, &c)) {
                if (!font->isCIDFont()) {
                    outBuf->push_back(static_cast<char>(c & 0xff));
                } else if (cidToGid && c < cidToGid->size() && c != 0 && (*cidToGid)[c] <= 0) {
                    // The table has no glyph for this code; codes beyond its end pass as present.
                    // With newFontNeeded the position goes back to this character, so that the
                    // caller can try it in another font. Otherwise the code is written all the
                    // same.
                    if (newFontNeeded) {
                        *newFontNeeded = true;
                        *position = lastPosition;
                        endLine = true;
                    } else {
                        outBuf->push_back(static_cast<char>((c >> 8) & 0xff));
                        outBuf->push_back(static_cast<char>(c & 0xff));
                        error(errSyntaxError, -1,
                              "AnnotWidget::layoutText, font doesn't have glyph for charcode U+{0:04uX}",
                              static_cast<unsigned int>(c));
                    }
                } else {
                    outBuf->push_back(static_cast<char>((c >> 8) & 0xff));
                    outBuf->push_back(static_cast<char>(c & 0xff));
                }
            } else if (newFontNeeded) {
                *newFontNeeded = true;
                *position = lastPosition;
                endLine = true;
            } else {
                // The caller did not ask to be told about a missing font, so the character is left
                // out of the line.
                error(errSyntaxError, -1, "AnnotWidget::layoutText, cannot convert U+{0:04uX}",
                      static_cast<unsigned int>(uChar));
            }
        }
        if (endLine) {
            break;
        }

        // The first space of a run sets cut and each one moves resume, so the whole run vanishes
        // at a break: in "ab  cd" cut is 2 and resume ends at 4.
        if (uChar == 32) {
            resume = *position;
            if (!previousSpace) {
                cut = lastLength;
                haveCut = true;
            }
        }
        previousSpace = uChar == 32;

        if (outBuf->size() > lastLength) {
            int consumed = 0;
            w += firstAdvance(font, std::string_view(*outBuf).substr(lastLength), &consumed);
        }
        if (limited && w > widthLimit) {
            overflow = true;
            break;
        }
    }

    if (overflow) {
        // Breaks at the last space if it can. With widths of 1 and a limit of 3, "ab cd" overflows
        // at c, keeps "ab" and goes on at position 3. Without a usable space the word is split
        // before the character that overflowed. A first character that is too wide by itself
        // stays, since a line that took nothing would never get on.
        if (haveCut && cut != 0) {
            outBuf->resize(cut);
            *position = resume;
        } else if (lastLength != 0) {
            outBuf->resize(lastLength);
            *position = lastPosition;
        }
        // Further spaces and one line break are swallowed here; otherwise the next line would
        // begin with spaces or come out empty.
        const size_t step = unicode ? 2 : 1;
        while (charIs(text, unicode, *position, 32)) {
            *position += step;
        }
        if (charIs(text, unicode, *position, 13)) {
            *position += step;
        }
        if (charIs(text, unicode, *position, 10)) {
            *position += step;
        }
    }

    // Measured again from outBuf, because w still counts what the break has cut off.
    if (width || charCount) {
        std::string_view codes(*outBuf);
        while (!codes.empty()) {
            int consumed = 0;
            const double dx = firstAdvance(font, codes, &consumed);
            if (consumed <= 0) {
                break;
            }
            if (width) {
                *width += dx;
            }
            if (charCount) {
                *charCount += 1;
            }
            codes.remove_prefix(std::min(codes.size(), static_cast<size_t>(consumed)));
        }
    }
}

} // namespace

// *position is input and output: begin with 0 and hand it back for each further line of the same
// text. It is a byte offset into the whole text, whose first two bytes decide how it is read.
void Annot::layoutText(const GooString *text, GooString *outBuf, size_t *position, const GfxFont *font, double *width,
                       double widthLimit, int *charCount, bool noReencode, bool *newFontNeeded)
{
    const std::string_view bytes(*text);
    layoutLine(bytes, hasByteOrderMark(bytes), outBuf, position, font, width, widthLimit, charCount, noReencode,
               newFontNeeded);
}

HorizontalTextLayouter::HorizontalTextLayouter(const GooString *text, Form *form, const GfxFont *font,
                                               std::optional<double> availableWidth, bool noReencode)
{
    layout(std::string_view(*text), 0, form, font, availableWidth, noReencode);
}

HorizontalTextLayouter::HorizontalTextLayouter(std::string_view text, size_t start, Form *form, const GfxFont *font,
                                               std::optional<double> availableWidth, bool noReencode)
{
    layout(text, start, form, font, availableWidth, noReencode);
}

// Puts one line together from pieces. The first is in the main font; while that font lacks a
// character, the loop adds the character in a fallback font and then goes on in the main font. An
// empty font name marks a piece in the main font.
void HorizontalTextLayouter::layout(std::string_view text, size_t start, Form *form, const GfxFont *font,
                                    std::optional<double> availableWidth, bool noReencode)
{
    const bool unicode = hasByteOrderMark(text);
    // Where the first character of the line is, past the byte order mark. The loop takes a
    // fallback character there even when it is too wide, so that a narrow width cannot hold up the
    // text.
    const size_t startPosition = start == 0 && unicode ? 2 : start;
    const size_t charSize = unicode ? 2 : 1;
    const double limit = availableWidth.value_or(0);
    AnnotFormServices *services = form ? getAnnotFormServices() : nullptr;

    size_t position = start;
    GooString out;
    double width = 0;
    int count = 0;
    bool newFontNeeded = false;
    // With noReencode the bytes are used as font codes directly, so no fallback is asked for and
    // the line is a single piece.
    layoutLine(text, unicode, &out, &position, font, &width, limit, &count, noReencode,
               noReencode ? nullptr : &newFontNeeded);
    pieces.push_back({std::move(out), std::string(), width, count});
    double remaining = limit - width;

    while (newFontNeeded) {
        if (availableWidth && remaining <= 0 && position != startPosition) {
            break;
        }
        if (position >= text.size()) {
            break;
        }
        const Unicode uChar = unicode ? (byteAt(text, position) << 8) | byteAt(text, position + 1)
                                      : pdfDocEncoding[byteAt(text, position)];
        std::shared_ptr<GfxFont> fallback;
        std::string fallbackName;
        if (!services) {
            error(errSyntaxError, -1, "HorizontalTextLayouter, found character that the font can't represent");
        } else {
            fallbackName = services->getFallbackFontForChar(form, uChar, *font);
            GfxResources *resources = fallbackName.empty() ? nullptr : services->getDefaultResources(form);
            fallback = resources ? resources->lookupFont(fallbackName) : nullptr;
            if (!fallback) {
                error(errSyntaxError, -1, "HorizontalTextLayouter, couldn't find a font for character U+{0:04uX}",
                      static_cast<unsigned int>(uChar));
            }
        }
        if (!fallback) {
            // Without a fallback the character is skipped, and the rest goes on in the main font.
            newFontNeeded = false;
            position += charSize;
        } else {
            // Just this one character, in the fallback font.
            size_t charPosition = position;
            bool fallbackNeedsFont = false;
            // The text is cut off behind the character instead of copied out, so the byte order
            // mark and the positions stay valid.
            layoutLine(text.substr(0, position + charSize), unicode, &out, &charPosition, fallback.get(), &width,
                       availableWidth ? remaining : 0, &count, false, &fallbackNeedsFont);
            remaining -= width;
            if (!availableWidth || remaining > 0 || position == startPosition) {
                position += charSize;
                pieces.push_back({std::move(out), fallbackName, width, count});
            }
        }

        // layoutLine() would take a remaining width of zero or less as no limit at all, so a full
        // line must not get that far.
        if (availableWidth && remaining <= 0) {
            continue;
        }
        if (position >= text.size() && !newFontNeeded) {
            break;
        }
        layoutLine(text, unicode, &out, &position, font, &width, availableWidth ? remaining : 0, &count, false,
                   &newFontNeeded);
        if (availableWidth) {
            remaining -= width;
            if (remaining <= 0) {
                position = position >= startPosition + charSize ? position - charSize : startPosition;
                continue;
            }
        }
        pieces.push_back({std::move(out), std::string(), width, count});
    }
    // Counts bytes from the start of the whole text, not of this line, and includes a line break
    // or spaces dropped at the break.
    consumedText = position;
}

double HorizontalTextLayouter::totalWidth() const
{
    double total = 0;
    for (const Piece &piece : pieces) {
        total += piece.width;
    }
    return total;
}

int HorizontalTextLayouter::totalCharCount() const
{
    int total = 0;
    for (const Piece &piece : pieces) {
        total += piece.charCount;
    }
    return total;
}

// Tries 20, 19 and so on and takes the first size at which the lines fit. Of the height, 3 is
// taken off first, then one font size for each line, and 0.33 of the size must be left: at a
// height of 50, two lines of 20 leave 47 - 40 = 7, enough for 6.6. When no size down to 2 fits,
// the result is 1.
double Annot::calculateFontSize(Form *form, const GfxFont *font, const GooString *text, double maxWidth,
                                double maxHeight, bool noReencode)
{
    const std::string_view bytes(*text);
    double fontSize = 20;
    do {
        double y = maxHeight - 3;
        size_t position = 0;
        while (position < bytes.size()) {
            const HorizontalTextLayouter line(bytes, position, form, font, maxWidth / fontSize, noReencode);
            // A line that takes nothing would be laid out again for ever.
            if (line.getConsumedText() <= position) {
                break;
            }
            position = line.getConsumedText();
            y -= fontSize;
        }
        if (y >= 0.33 * fontSize) {
            break;
        }
        fontSize -= 1;
    } while (fontSize > 1);
    return fontSize;
}

// Writes no BT or ET, so the result has to be placed inside a text object. The first baseline is
// one font size below the starting point. margin counts for left and right alignment but not for
// centred text.
MultiLineText appendMultiLineText(const GooString &text, Form *form, const GfxFont &font, const std::string &fontName,
                                  VariableTextQuadding quadding, double width, double fontSize, double margin)
{
    MultiLineText result;
    const std::string_view bytes(text);
    if (bytes.empty()) {
        return result;
    }
    AnnotAppearanceBuilder builder;
    const double availableWidth = width / fontSize;
    size_t position = 0;
    double previousX = 0;
    while (position < bytes.size()) {
        const HorizontalTextLayouter line(bytes, position, form, &font, availableWidth, false);
        if (line.getConsumedText() <= position) {
            break;
        }
        const double lineWidth = fontSize * line.totalWidth();
        double x;
        switch (quadding) {
        case VariableTextQuadding::rightJustified:
            x = width - lineWidth - margin;
            break;
        case VariableTextQuadding::centered:
            x = (width - lineWidth) / 2;
            break;
        default:
            x = margin;
            break;
        }
        const std::vector<HorizontalTextLayouter::Piece> &pieces = line.getPieces();
        for (size_t i = 0; i < pieces.size(); ++i) {
            const HorizontalTextLayouter::Piece &piece = pieces[i];
            const std::string &name = piece.fontName.empty() ? fontName : piece.fontName;
            // A fallback piece in a text without a font name of its own must not change the font after it.
            const bool isolate = !name.empty() && fontName.empty();
            if (!name.empty()) {
                if (isolate) {
                    builder.append(" q\n");
                }
                builder.appendFormatted("/{0:s} {1:.2f} Tf\n", name.c_str(), fontSize);
            }
            if (i == 0) {
                // Td moves from the origin set by the previous Td, not from the end of the text
                // shown, so previousX is taken off.
                builder.appendFormatted("{0:.2f} {1:.2f} Td\n", x - previousX, -fontSize);
            } else {
                builder.appendFormatted("{0:.2f} {1:.2f} Td\n", pieces[i - 1].width * fontSize, 0.0);
            }
            appendEscapedLiteralString(&builder, piece.text);
            builder.append(" Tj\n");
            if (isolate) {
                builder.append(" Q\n");
            }
        }
        // The last Td stands at the start of the last piece. At size 10, with x = 2 and widths of
        // 3 and 1.5, that is 2 + 45 - 15 = 32, so a next line at 2 moves by -30. back() is valid
        // because the layouter adds its first piece unconditionally.
        previousX = x + lineWidth - pieces.back().width * fontSize;
        ++result.nLines;
        position = line.getConsumedText();
    }
    result.text = builder.getBuffer();
    return result;
}

std::shared_ptr<GfxFont> addStandardFontResource(XRef *xref, Dict *resourcesDict, const char *fontName,
                                                 const char *baseFont)
{
    const std::string_view base(baseFont);
    auto fontDict = std::make_unique<Dict>(xref);
    fontDict->add("BaseFont", Object::fromNameString(base));
    fontDict->add("Subtype", Object::fromNameString("Type1"));
    // These two fonts have an encoding of their own.
    if (base != "ZapfDingbats" && base != "Symbol") {
        fontDict->add("Encoding", Object::fromNameString("WinAnsiEncoding"));
    }
    Ref fontsRef = Ref::INVALID();
    Object fonts = resourcesDict->lookup("Font", &fontsRef);
    if (!fonts.isDictObject()) {
        fonts = Object(std::make_unique<Dict>(xref));
        // The font is added through fonts further down, so this copy has to share its dictionary.
        // fontsRef is cleared next, because the new dictionary is a direct one and must not
        // overwrite the object the old entry pointed to.
        resourcesDict->set("Font", fonts.copy());
        fontsRef = Ref::INVALID();
    }
    Object fontObj(std::move(fontDict));
    // Made before fontObj is moved into the dictionary.
    std::shared_ptr<GfxFont> font = GfxFont::makeFont(xref, fontName, Ref::INVALID(), fontObj.getDictPtr());
    fonts.getDictPtr()->set(fontName, std::move(fontObj));
    // A /Font dictionary reached by reference is an object of its own and has to be marked as
    // modified itself.
    if (fontsRef != Ref::INVALID() && xref) {
        xref->setModifiedObject(&fonts, fontsRef);
    }
    return font;
}

void appendEscapedLiteralString(AnnotAppearanceBuilder *builder, std::string_view bytes)
{
    std::string escaped;
    escaped.reserve(bytes.size() + 2);
    escaped.push_back('(');
    for (const char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // These three would end or change the string, so they get a backslash. Bytes below 0x20
        // become exactly three octal digits, so that a digit after them is not read as part of the
        // code: 0x0a gives \012.
        if (c == '(' || c == ')' || c == '\\') {
            escaped.push_back('\\');
            escaped.push_back(ch);
        } else if (c < 0x20) {
            const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                                  static_cast<char>('0' + (c & 7))};
            escaped.append(octal, sizeof octal);
        } else {
            escaped.push_back(ch);
        }
    }
    escaped.push_back(')');
    // Handed over as a C string, which a zero byte would end. None is left after the octal step:
    // the two-byte code 00 41 has become \000A.
    builder->append(escaped.c_str());
}

// Gives the /Font dictionary that an appearance may change, or null when there is none. With
// useFormXObject it comes from the inner form Fm0 instead of the outer resources. The pointer is
// borrowed from the resources and must not outlive them.
Dict *getFontDictFromResourcesDict(const Object &resources, XRef *xref, bool useFormXObject)
{
    if (!resources.isDictObject()) {
        return nullptr;
    }
    Object local = resources.copy();
    if (useFormXObject) {
        const Object xObjects = resources.getDictPtr()->lookup("XObject");
        if (!xObjects.isDictObject()) {
            return nullptr;
        }
        const Object form = xObjects.getDictPtr()->lookup("Fm0");
        if (!form.isStream()) {
            return nullptr;
        }
        local = form.streamGetDict()->lookup("Resources");
        if (!local.isDictObject()) {
            return nullptr;
        }
    }
    Dict *dict = local.getDictPtr();
    // Looked up without following a reference, to tell a direct dictionary from a shared one.
    const Object &fontsNF = dict->lookupNF("Font");
    if (fontsNF.isDictObject()) {
        return fontsNF.getDictPtr();
    }
    if (!fontsNF.isRefObject()) {
        return nullptr;
    }
    // A shared Font dictionary is copied, so that what the appearance changes stays its own.
    Object copy = fontsNF.fetch(xref).deepCopy();
    if (!copy.isDictObject()) {
        return nullptr;
    }
    // The pointer has to come from the stored entry, since copy is moved from here and goes away
    // on return.
    dict->set("Font", std::move(copy));
    return dict->lookupNF("Font").getDictPtr();
}
