/*
 * Builds the content streams that show form fields, from the field's value and its default
 * appearance (DA) string. appendFieldAppearance picks a routine by field type; the text and list
 * box routines split the DA into tokens, find the Tf and Tm operators, resolve the font, then
 * overwrite the size and position tokens in place before writing them out. The token vector is
 * thus shared state, and it must be final before writeDaTokens runs. A font size of 0 means the
 * size is computed to fit the box. Text widths are measured at size 1 and scaled afterwards.
 */
#include "annotations/AnnotFieldAppearance.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "annotations/Annot.h"
#include "annotations/AnnotAppearanceBuilder.h"
#include "annotations/AnnotAppearanceCharacs.h"
#include "annotations/AnnotBorder.h"
#include "annotations/AnnotFormServices.h"
#include "annotations/AnnotTextLayout.h"
#include "annotations/DefaultAppearance.h"
#include "base/Error.h"
#include "base/GooString.h"
#include "base/gstrtod.h"
#include "document/PageAttrs.h"
#include "fonts/GfxFont.h"
#include "interpreter/GfxResources.h"
#include "objects/Dict.h"

namespace {

// Each token is followed by a space, the last one too, so an operator appended directly afterwards
// cannot run into it.
void writeDaTokens(AnnotAppearanceBuilder *builder, const std::vector<std::string> &daToks)
{
    std::string out;
    for (const std::string &tok : daToks) {
        out.append(tok);
        out.push_back(' ');
    }
    builder->append(out.c_str());
}

std::string formatCoordinate(double value)
{
    return *GooString::format("{0:.2f}", value);
}

double borderWidthOf(const AnnotBorder *border)
{
    return border ? border->getWidth() : 0;
}

bool hasByteOrderMark(std::string_view text)
{
    // The casts matter where plain char is signed: the byte 0xfe would then be negative and never
    // equal the constant.
    return text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xfe &&
           static_cast<unsigned char>(text[1]) == 0xff;
}

// The x of a line of `lineWidth` between the border and the edges of a box of `width`.
double alignedX(VariableTextQuadding quadding, double width, double bw, double lineWidth)
{
    // With width 100, border 1 and a line of 40, centered text starts at 30, right-justified at 57
    // and left-justified at 3. The 2 is padding inside the border. A line wider than the box gives
    // a negative x when centered.
    switch (quadding) {
    case VariableTextQuadding::centered:
        return (width - lineWidth) / 2;
    case VariableTextQuadding::rightJustified:
        return width - bw - 2 - lineWidth;
    default:
        return bw + 2;
    }
}

// Box in which text is placed, in the coordinates that hold after the field's rotation: for 90 and
// 270 degrees the caller has already swapped width and height. bw is the border width.
struct FieldTextBox
{
    double width;
    double height;
    double bw;
};

// Spreads the text over `comb` equal cells, one character centred in each, and stops once the
// cells are full. The caller must pass a comb of at least 1, as the cell width is divided by it.
// The start position goes into the DA tokens, and each character then moves on relative to the
// previous one.
void appendCombText(AnnotAppearanceBuilder *builder, const GooString &text, Form *form, const GfxFont &font,
                    std::vector<std::string> *daToks, FieldDaPositions pos, const FieldTextBox &box,
                    VariableTextQuadding quadding, int comb, bool noReencode)
{
    const double cell = (box.width - 2 * box.bw) / comb;
    double fontSize = gatof((*daToks)[pos.tfPos + 1].c_str());
    if (fontSize == 0) {
        // The automatic size is the smaller of cell width and inner height, rounded down. It is
        // stored in the token so that the Tf written from the DA agrees with the size used for the
        // arithmetic below.
        fontSize = std::floor(std::min(cell, box.height - 2 * box.bw));
        (*daToks)[pos.tfPos + 1] = formatCoordinate(fontSize);
    }
    const HorizontalTextLayouter layouter(&text, form, &font, std::nullopt, noReencode);
    const int n = std::min(comb, layouter.totalCharCount());
    double x = box.bw;
    // Unused cells go before the text when it is right-justified and are split evenly when it is
    // centred: with 10 cells and 4 characters, 6 or 3 cells are skipped. Left-justified text
    // starts at the first cell.
    if (quadding == VariableTextQuadding::rightJustified) {
        x = box.bw + (comb - n) * cell;
    } else if (quadding == VariableTextQuadding::centered) {
        x = box.bw + (comb - n) / 2.0 * cell;
    }
    // Puts the baseline 0.4 of the font size below the middle of the box, which makes the text
    // look vertically centred: height 20 and size 10 give y = 6.
    const double y = 0.5 * box.height - 0.4 * fontSize;
    (*daToks)[pos.tmPos + 4] = formatCoordinate(x);
    (*daToks)[pos.tmPos + 5] = formatCoordinate(y);
    writeDaTokens(builder, *daToks);

    AnnotFormServices *services = form ? getAnnotFormServices() : nullptr;
    GfxResources *formResources = services ? services->getDefaultResources(form) : nullptr;
    int written = 0;
    // Td moves are relative to the start of the previous character, so its padding has to be taken
    // off. Starting with a full cell cancels the cell width in the first move. With cells of 20
    // and characters 10 and 6 wide, the paddings are 5 and 7, the moves 5 and 22, and the
    // characters start at 5 and 27.
    double previousPad = cell;
    for (const HorizontalTextLayouter::Piece &piece : layouter.getPieces()) {
        if (written >= comb) {
            break;
        }
        std::shared_ptr<GfxFont> pieceFont;
        // A piece that names a font needs another one than the field's. It is selected inside q
        // and Q so that the field's font is back for the next piece.
        if (!piece.fontName.empty()) {
            builder->append(" q\n");
            builder->appendFormatted("/{0:s} {1:.2f} Tf\n", piece.fontName.c_str(), fontSize);
            pieceFont = formResources ? formResources->lookupFont(piece.fontName) : nullptr;
        }
        // Character codes and widths must be read with the font that shows them; if the piece's
        // font cannot be looked up, the field's font supplies the metrics.
        const GfxFont &charFont = pieceFont ? *pieceFont : font;
        std::string_view codes(piece.text);
        while (!codes.empty() && written < comb) {
            CharCode code = 0;
            const Unicode *u = nullptr;
            int uLen = 0;
            double dx = 0, dy = 0, ox = 0, oy = 0;
            const int consumed = charFont.getNextChar(codes.data(), static_cast<int>(codes.size()), &code, &u, &uLen,
                                                      &dx, &dy, &ox, &oy);
            // Without progress the loop would never end, so the rest of this piece is given up.
            if (consumed <= 0) {
                break;
            }
            // Limits the step to the bytes that are left, since remove_prefix must not go past the
            // end of the view.
            const size_t length = std::min(codes.size(), static_cast<size_t>(consumed));
            const double pad = (cell - fontSize * dx) / 2;
            builder->appendFormatted("{0:.2f} 0 Td\n", cell + pad - previousPad);
            appendEscapedLiteralString(builder, codes.substr(0, length));
            builder->append(" Tj\n");
            previousPad = pad;
            ++written;
            codes.remove_prefix(length);
        }
        if (!piece.fontName.empty()) {
            builder->append(" Q\n");
        }
    }
}

// Writes the whole text on one line, aligned by quadding. As in a comb, size and position go into
// the tokens first, then the DA is written, then the pieces follow with a font switch where one is
// named.
void appendSingleLineText(AnnotAppearanceBuilder *builder, const GooString &text, Form *form, const GfxFont &font,
                          std::vector<std::string> *daToks, FieldDaPositions pos, const FieldTextBox &box,
                          VariableTextQuadding quadding, bool noReencode)
{
    const HorizontalTextLayouter layouter(&text, form, &font, std::nullopt, noReencode);
    const double textWidth = layouter.totalWidth();
    double fontSize = gatof((*daToks)[pos.tfPos + 1].c_str());
    if (fontSize == 0) {
        // Fits the text to the width, less the border and 2 units of padding on each side, and to
        // the inner height. A box 104 wide and 20 high with border 1 and a text width of 5 allows
        // 98 / 5 = 19.6 across and 18 down, so the size is 18. Text without width takes the height
        // alone, which avoids a division by zero.
        fontSize = textWidth > 0
                       ? std::floor(std::min((box.width - 4 - 2 * box.bw) / textWidth, box.height - 2 * box.bw))
                       : std::floor(box.height - 2 * box.bw);
        (*daToks)[pos.tfPos + 1] = formatCoordinate(fontSize);
    }
    const double x = alignedX(quadding, box.width, box.bw, textWidth * fontSize);
    const double y = 0.5 * box.height - 0.4 * fontSize;
    (*daToks)[pos.tmPos + 4] = formatCoordinate(x);
    (*daToks)[pos.tmPos + 5] = formatCoordinate(y);
    writeDaTokens(builder, *daToks);
    builder->append("\n");
    for (const HorizontalTextLayouter::Piece &piece : layouter.getPieces()) {
        if (!piece.fontName.empty()) {
            builder->append(" q\n");
            builder->appendFormatted("/{0:s} {1:.2f} Tf\n", piece.fontName.c_str(), fontSize);
        }
        appendEscapedLiteralString(builder, piece.text);
        builder->append(" Tj\n");
        if (!piece.fontName.empty()) {
            builder->append(" Q\n");
        }
    }
}

// The DA font of a list box: looked up, else made as a standard font where there are resources to add it to.
std::shared_ptr<GfxFont> selectListBoxFont(const std::string &fontToken, GfxResources *resources, XRef *xref,
                                           Dict *resourcesDict)
{
    if (fontToken.empty() || fontToken[0] != '/') {
        error(errSyntaxError, -1, "Invalid font name in 'Tf' operator in field's DA string");
        return nullptr;
    }
    // The token keeps its leading slash, while resource names are stored without it.
    std::shared_ptr<GfxFont> font = resources ? resources->lookupFont(fontToken.substr(1)) : nullptr;
    if (font) {
        return font;
    }
    if (xref && resourcesDict) {
        return addStandardFontResource(xref, resourcesDict, fontToken.c_str() + 1,
                                       expandStandardFontAlias(fontToken, "Helvetica"));
    }
    error(errSyntaxError, -1, "Unknown font in field's DA string");
    return nullptr;
}

// Measures only: the encoded text is thrown away. The result multiplied by a font size is the
// width at that size.
double textWidthAtSizeOne(const GooString &text, const GfxFont &font)
{
    GooString codes;
    size_t position = 0;
    double width = 0;
    Annot::layoutText(&text, &codes, &position, &font, &width, 0, nullptr, false, nullptr);
    return width;
}

} // namespace

// Finds where the operands of Tf and Tm begin. For "/Helv 12 Tf 0 g" the Tf position is 0, so the
// font is token 0 and the size token 1. Operators with too few tokens before them are ignored,
// hence the starting index 2 and the test for more than 5, and of repeated operators the last one
// wins. Callers treat a negative position as not found.
FieldDaPositions findFieldDaPositions(const std::vector<std::string> &daToks)
{
    FieldDaPositions pos;
    for (size_t i = 2; i < daToks.size(); ++i) {
        if (daToks[i] == "Tf") {
            pos.tfPos = static_cast<int>(i) - 2;
        } else if (i > 5 && daToks[i] == "Tm") {
            pos.tmPos = static_cast<int>(i) - 6;
        }
    }
    return pos;
}

// The token is compared with its slash and must match exactly; "/Helv", for one, takes the
// fallback. The fallback pointer is returned as it is, so it must outlive the use of the result.
const char *expandStandardFontAlias(const std::string &fontNameToken, const char *fallback)
{
    static constexpr struct
    {
        const char *token;
        const char *baseFont;
    } aliases[] = {
        {"/ZaDb", "ZapfDingbats"},
        {"/Cour", "Courier"},
        {"/TiRo", "TimesNewRoman"},
        {"/Helvetica-Bold", "Helvetica-Bold"},
    };
    for (const auto &alias : aliases) {
        if (fontNameToken == alias.token) {
            return alias.baseFont;
        }
    }
    return fallback;
}

// Resolves the font the DA names: first in the given resources, then by adding a standard font to
// resourcesDict. Null means an error was reported and nothing can be drawn. A non-null result also
// guarantees that tfPos is valid, which appendFieldText relies on when it reads the size.
std::shared_ptr<GfxFont> selectFieldFont(AnnotAppearanceBuilder *builder, std::vector<std::string> *daToks,
                                         GfxResources *resources, Dict *resourcesDict, XRef *xref, int tfPos,
                                         int flags)
{
    if (tfPos < 0) {
        error(errSyntaxError, -1, "Missing 'Tf' operator in field's DA string");
        return nullptr;
    }
    const bool forceZaDb = flags & fieldTextForceZapfDingbats;
    // This is a reference into the token vector, so forcing /ZaDb also changes the font name that
    // is later written to the content stream.
    std::string &fontToken = (*daToks)[static_cast<size_t>(tfPos)];
    if (forceZaDb && fontToken != "/ZaDb") {
        fontToken = "/ZaDb";
    }
    if (fontToken.empty() || fontToken[0] != '/') {
        error(errSyntaxError, -1, "Invalid font name in 'Tf' operator in field's DA string");
        return nullptr;
    }
    if (resources) {
        if (std::shared_ptr<GfxFont> font = resources->lookupFont(fontToken.substr(1))) {
            return font;
        }
    }
    if (!resourcesDict) {
        error(errSyntaxError, -1, "Unknown font in field's DA string");
        return nullptr;
    }
    std::shared_ptr<GfxFont> font =
        addStandardFontResource(xref, resourcesDict, fontToken.c_str() + 1,
                                expandStandardFontAlias(fontToken, forceZaDb ? "ZapfDingbats" : "Helvetica"));
    // Records that the dingbats font was added here, as opposed to found in the resources.
    if (forceZaDb && font) {
        builder->setAddedDingbatsResource(true);
    }
    return font;
}

// Fills gaps in target from source and goes down into dictionaries that both have. Where a key
// exists in both and either value is no dictionary, the target's value wins. Entries added are
// deep copies, so later changes to target do not reach source.
void mergeMissingDictEntries(Dict *target, Dict *source, std::set<int> *visited)
{
    for (int i = 0; i < source->getLength(); ++i) {
        const char *key = source->getKey(i);
        if (!target->hasKey(key)) {
            target->add(key, source->lookup(key).deepCopy());
            continue;
        }
        Ref targetRef = Ref::INVALID();
        Ref sourceRef = Ref::INVALID();
        Object targetValue = target->lookup(key, &targetRef);
        const Object sourceValue = source->lookup(key, &sourceRef);
        if (!targetValue.isDictObject() || !sourceValue.isDictObject()) {
            continue;
        }
        if (targetRef != Ref::INVALID()) {
            // Numbers of followed references are remembered across the whole recursion, so
            // dictionaries that refer back to each other cannot make it endless.
            if (!visited->insert(targetRef.num).second) {
                return;
            }
            // The object behind the reference belongs to the document; what is merged stays in the copy.
            target->set(key, targetValue.deepCopy());
            // Fetched again so that the recursion writes into the copy just stored, not into the
            // object the reference led to.
            targetValue = target->lookup(key);
        }
        if (sourceRef != Ref::INVALID() && !visited->insert(sourceRef.num).second) {
            return;
        }
        mergeMissingDictEntries(targetValue.getDictPtr(), sourceValue.getDictPtr(), visited);
    }
}

bool AnnotAppearanceBuilder::appendFieldAppearance(const AnnotFieldAppearanceData &field, Form *form,
                                                   GfxResources *resources, const GooString *da,
                                                   const AnnotBorder *border,
                                                   const AnnotAppearanceCharacs *appearCharacs,
                                                   const PDFRectangle *rect, const std::string *appearState,
                                                   XRef *xref, Dict *resourcesDict)
{
    AnnotFormServices *services = getAnnotFormServices();
    // The field's own quadding comes first, then the form's default, then left. It is a lambda so
    // that the form is asked only for types that need it.
    auto quaddingOf = [&] {
        if (field.hasQuadding) {
            return field.quadding;
        }
        return form && services ? services->getQuadding(form) : VariableTextQuadding::leftJustified;
    };
    switch (field.type) {
    case annotFieldTypeButton:
        return appendButtonField(field, form, resources, da, border, appearCharacs, rect, appearState, xref,
                                 resourcesDict);
    case annotFieldTypeText: {
        // A field without a value is a success with nothing to draw, not a failure.
        if (!field.text) {
            return true;
        }
        // A comb value of 0 selects the ordinary single line. Multiline takes precedence, as
        // appendFieldText tests for it before looking at comb.
        const int comb = field.comb ? field.maxLen : 0;
        int flags = fieldTextMarkedContent;
        if (field.multiline) {
            flags |= fieldTextMultiline;
        }
        if (field.password) {
            flags |= fieldTextPassword;
        }
        return appendFieldText(&*field.text, form, da, resources, border, appearCharacs, rect, quaddingOf(), xref,
                               resourcesDict, flags, comb);
    }
    case annotFieldTypeChoice:
        // A combo box shows only its current value and is drawn like a text field; other choice
        // fields list their options.
        if (!field.combo) {
            return appendListBox(field, border, rect, da, resources, quaddingOf(), xref, resourcesDict);
        }
        if (!field.text) {
            return true;
        }
        return appendFieldText(&*field.text, form, da, resources, border, appearCharacs, rect, quaddingOf(), xref,
                               resourcesDict, fieldTextMarkedContent, 0);
    case annotFieldTypeSignature:
        return appendSignatureField(field, form, da, border, rect, xref, resourcesDict);
    default:
        error(errSyntaxError, -1, "Unknown field type");
        return false;
    }
}

bool AnnotAppearanceBuilder::appendFieldText(const GooString *text, Form *form, const GooString *da,
                                             GfxResources *resources, const AnnotBorder *border,
                                             const AnnotAppearanceCharacs *appearCharacs, const PDFRectangle *rect,
                                             VariableTextQuadding quadding, XRef *xref, Dict *resourcesDict,
                                             int flags, int comb)
{
    const bool forceZaDb = flags & fieldTextForceZapfDingbats;
    std::vector<std::string> daToks;
    // A forced dingbats field can do without a DA: this one supplies the font, automatic size and
    // black. Other fields without a DA have no Tf, and selectFieldFont fails for them.
    if (forceZaDb && (!da || da->empty())) {
        DefaultAppearance::tokenize("/ZaDb 0 Tf 0 g", &daToks, "Tf");
    } else if (da) {
        DefaultAppearance::tokenize(*da, &daToks, "Tf");
    }
    FieldDaPositions pos = findFieldDaPositions(daToks);
    const std::shared_ptr<GfxFont> font = selectFieldFont(this, &daToks, resources, resourcesDict, xref, pos.tfPos,
                                                          flags);
    if (!font) {
        return false;
    }
    double fontSize = gatof(daToks[static_cast<size_t>(pos.tfPos) + 1].c_str());
    // Adds an identity text matrix when the DA has none, so that the layout routines always have
    // tokens for x and y. With 5 tokens before, tmPos is 5 and x and y are tokens 9 and 10.
    if (pos.tmPos < 0) {
        pos.tmPos = static_cast<int>(daToks.size());
        for (const char *tok : {"1", "0", "0", "1", "0", "0", "Tm"}) {
            daToks.emplace_back(tok);
        }
    }
    const double bw = borderWidthOf(border);

    GooString shown;
    if (flags & fieldTextPassword) {
        // One asterisk per character: text with a byte order mark has two bytes for the mark and
        // two for each 16-bit unit, so 6 bytes give 2 asterisks. The text itself never reaches the
        // stream.
        const size_t count = hasByteOrderMark(*text) ? (text->size() - 2) / 2 : text->size();
        shown.assign(count, '*');
    } else {
        shown = *text;
    }

    if (flags & fieldTextMarkedContent) {
        append("/Tx BMC\n");
    }
    append("q\n");
    double width = rect->x2 - rect->x1;
    double height = rect->y2 - rect->y1;
    // Turns the coordinate system so that the code below can lay out upright text from a lower
    // left origin. For 90 degrees in a 100 by 20 rectangle, the origin moves to (100, 0) and the
    // text box becomes 20 wide and 100 high. The swap has to follow the cm operator, whose offset
    // uses the unrotated size.
    switch (appearCharacs ? appearCharacs->getRotation() : 0) {
    case 90:
        appendFormatted("0 1 -1 0 {0:.2f} 0 cm\n", width);
        std::swap(width, height);
        break;
    case 180:
        appendFormatted("-1 0 0 -1 {0:.2f} {1:.2f} cm\n", width, height);
        break;
    case 270:
        appendFormatted("0 -1 1 0 0 {0:.2f} cm\n", height);
        std::swap(width, height);
        break;
    default:
        break;
    }
    append("BT\n");

    const FieldTextBox box{width, height, bw};
    if (flags & fieldTextMultiline) {
        if (fontSize == 0) {
            // The width offered leaves out the border and 2 units of padding on each side,
            // matching the margin of bw + 2 passed to appendMultiLineText.
            fontSize = Annot::calculateFontSize(form, font.get(), &shown, width - 2 * bw - 4, height, forceZaDb);
            daToks[static_cast<size_t>(pos.tfPos) + 1] = formatCoordinate(fontSize);
        }
        // The text matrix starts at x = 0 because the left margin is handed to appendMultiLineText
        // instead; y starts 3 units below the top edge.
        daToks[static_cast<size_t>(pos.tmPos) + 4] = "0";
        daToks[static_cast<size_t>(pos.tmPos) + 5] = formatCoordinate(height - 3);
        writeDaTokens(this, daToks);
        const MultiLineText lines =
            appendMultiLineText(shown, form, *font, std::string(), quadding, width, fontSize, bw + 2);
        append(lines.text.c_str());
    } else if (comb >= 1) {
        appendCombText(this, shown, form, *font, &daToks, pos, box, quadding, comb, forceZaDb);
    } else {
        appendSingleLineText(this, shown, form, *font, &daToks, pos, box, quadding, forceZaDb);
    }

    append("ET\n");
    append("Q\n");
    if (flags & fieldTextMarkedContent) {
        append("EMC\n");
    }
    return true;
}

// Draws the options from topIndex downwards, one per row, each in its own graphics state and text
// object. The tokens are reused for each row, with fresh coordinates where the DA has a Tm.
bool AnnotAppearanceBuilder::appendListBox(const AnnotFieldAppearanceData &field, const AnnotBorder *border,
                                           const PDFRectangle *rect, const GooString *da, GfxResources *resources,
                                           VariableTextQuadding quadding, XRef *xref, Dict *resourcesDict)
{
    std::vector<std::string> daToks;
    if (da) {
        DefaultAppearance::tokenize(*da, &daToks, "Tf");
    }
    const FieldDaPositions pos = findFieldDaPositions(daToks);
    if (daToks.size() < 3 || pos.tfPos < 0) {
        error(errSyntaxError, -1, "Missing 'Tf' operator in field's DA string");
        return false;
    }
    const std::shared_ptr<GfxFont> font =
        selectListBoxFont(daToks[static_cast<size_t>(pos.tfPos)], resources, xref, resourcesDict);
    if (!font) {
        return false;
    }
    std::string &sizeToken = daToks[static_cast<size_t>(pos.tfPos) + 1];
    double fontSize = gatof(sizeToken.c_str());
    const double bw = borderWidthOf(border);
    const double width = rect->x2 - rect->x1;
    const double height = rect->y2 - rect->y1;

    // The size has to suit the widest option, so all options are measured, including those
    // scrolled out of view. An option without text makes the list box fail here; with a fixed size
    // it is drawn as an empty row.
    if (fontSize == 0) {
        double widest = 0;
        for (const AnnotFieldAppearanceData::ChoiceOption &option : field.options) {
            if (!option.text) {
                error(errSyntaxError, -1, "Invalid annotation listbox");
                return false;
            }
            widest = std::max(widest, textWidthAtSizeOne(*option.text, *font));
        }
        // Options that are all empty take the height alone.
        fontSize = widest > 0 ? std::floor(std::min((width - 4 - 2 * bw) / widest, height - 2 * bw))
                              : std::floor(height - 2 * bw);
        sizeToken = formatCoordinate(fontSize);
    }

    // Rows are 1.1 font sizes apart. A height of 100 and size 10 put the first baselines at 89 and
    // 78.
    double y = height - 1.1 * fontSize;
    // A negative top index counts as 0; one past the last option draws no rows and still succeeds.
    const size_t first = static_cast<size_t>(std::max(field.topIndex, 0));
    for (size_t i = first; i < field.options.size(); ++i) {
        const AnnotFieldAppearanceData::ChoiceOption &option = field.options[i];
        append("q\n");
        if (option.selected) {
            const AnnotColor black(0);
            writeColorOperator(&black, true);
            // The bar begins 0.2 font sizes below the baseline to cover descenders and is exactly
            // one row high. At size 10, baselines 89 and 78 give bars from 87 to 98 and from 76 to
            // 87, so neighbouring selected rows join without a gap.
            appendFormatted("{0:.2f} {1:.2f} {2:.2f} {3:.2f} re f\n", bw, y - 0.2 * fontSize, width - 2 * bw,
                            1.1 * fontSize);
        }
        append("BT\n");
        GooString codes;
        double textWidth = 0;
        if (option.text) {
            size_t position = 0;
            Annot::layoutText(&*option.text, &codes, &position, font.get(), &textWidth, 0, nullptr, false, nullptr);
        }
        const double x = alignedX(quadding, width, bw, fontSize * textWidth);
        // A Tm in the DA is reused with new coordinates; otherwise one is written after the DA,
        // leaving the token vector without a matrix for the following rows too.
        if (pos.tmPos >= 0) {
            daToks[static_cast<size_t>(pos.tmPos) + 4] = formatCoordinate(x);
            daToks[static_cast<size_t>(pos.tmPos) + 5] = formatCoordinate(y);
            writeDaTokens(this, daToks);
        } else {
            writeDaTokens(this, daToks);
            appendFormatted("1 0 0 1 {0:.2f} {1:.2f} Tm\n", x, y);
        }
        // Has to come after the DA tokens, whose own colour would otherwise replace the white
        // needed on the black bar.
        if (option.selected) {
            append("1 g\n");
        }
        appendEscapedLiteralString(this, codes);
        append(" Tj\n");
        append("ET\n");
        append("Q\n");
        y -= 1.1 * fontSize;
    }
    return true;
}
