// The frame of every document the PostScript writer makes: the writers every byte goes through, the DSC header,
// the prolog, the document setup, the placement of each page on the paper, the page end and the trailer.

#include <cmath>
#include <cstdarg>
#include <climits>
#include <cstring>

#include "base/Error.h"
#include "base/GooString.h"
#include "base/SaturatingCast.h"
#include "annotations/Annot.h"
#include "base/UTF.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "fontfiles/PostScriptNames.h"
#include "graphics/GfxState.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "postscript/PSOutputDev.h"
#include "postscript/PSProcSet.h"

namespace {

// The converting tool and the project's address in the "%%Creator:" comment.
constexpr const char *creatorTool = "PSOutputDev";
constexpr const char *creatorVersion = "26.12.0";
constexpr const char *creatorAddress = "https://corvane.example";

// Text lines of DSC comments and string lines stop growing here.
constexpr int maxTextLineLength = 200;
// DSC comment lines may be no longer.
constexpr size_t maxDSCLineLength = 255;

// The size test comes first, so an empty or one-byte string is never indexed. The casts are needed
// because char may be signed, and a plain 0xfe byte would then compare as a negative number.
bool startsWithUTF16BOM(const std::string &s)
{
    return s.size() >= 2 && static_cast<unsigned char>(s[0]) == 0xfe && static_cast<unsigned char>(s[1]) == 0xff;
}

// The byte that stands for each character of a text string: every byte, or the low byte of every UTF-16 code
// unit after the byte-order mark.
std::string textStringBytes(const std::string &s)
{
    // A string without the mark passes through untouched, so its bytes are already the ones to
    // print.
    if (!startsWithUTF16BOM(s)) {
        return s;
    }
    std::string out;
    // Index 3 is the low byte of the first unit after the two-byte mark. For fe ff 00 41 00 42 the
    // loop takes indexes 3 and 5 and yields "AB". The high byte is dropped, so a character above
    // U+00FF comes out as its low byte alone.
    for (size_t i = 3; i < s.size(); i += 2) {
        out.push_back(s[i]);
    }
    return out;
}

std::string creatorText(PDFDoc *doc)
{
    std::string text = std::string("corvane ") + creatorTool + " version: " + creatorVersion + " (" +
                       creatorAddress + ")";
    if (!doc) {
        return text;
    }
    std::optional<GooString> pdfCreator = doc->getDocInfoStringEntry("Creator");
    if (!pdfCreator || pdfCreator->empty()) {
        return text;
    }
    // The entry is appended after plain ASCII text, where a byte-order mark would no longer be at
    // the front and writePSTextLine could not recognise it. A UTF-16 value is therefore turned
    // into UTF-8 here, and its bytes outside ASCII leave writePSTextLine as octal escapes.
    std::string creator = pdfCreator->toStr();
    if (startsWithUTF16BOM(creator)) {
        std::u16string units;
        // The test on i + 1 leaves out a lone last byte when the string has an odd length, so both
        // halves of each unit exist.
        for (size_t i = 2; i + 1 < creator.size(); i += 2) {
            units.push_back(static_cast<char16_t>((static_cast<unsigned char>(creator[i]) << 8) |
                                                  static_cast<unsigned char>(creator[i + 1])));
        }
        creator = utf16ToUtf8(units);
    }
    return text + ". PDF Creator: " + creator;
}

// A PostScript string literal of the bytes: parentheses and backslashes escaped, bytes outside 0x20..0x7f in
// octal. With breakLines a backslash and a newline continue the string every 64 columns or so.
std::string psStringLiteral(const std::string &s, bool breakLines)
{
    std::string out;
    out.reserve(s.size() + s.size() / 16 + 4);
    out.push_back('(');
    // The count starts at 1 for the opening parenthesis.
    int line = 1;
    // Room for a backslash, three octal digits and the terminating NUL.
    char octal[5];
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // The interpreter discards a backslash followed by a newline inside a string, so the break
        // adds nothing to the value. Testing before the byte is written keeps an escape whole: at
        // column 63 an octal escape may still run to 67, and the break comes before the next byte.
        if (breakLines && line >= 64) {
            out += "\\\n";
            line = 0;
        }
        if (c == '(' || c == ')' || c == '\\') {
            out.push_back('\\');
            out.push_back(ch);
            line += 2;
        } else if (c < 0x20 || c >= 0x80) {
            // Three digits are always written, so a digit that follows in the data cannot be read
            // as part of the escape: byte 1 followed by "2" gives \0012.
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
            line += 4;
        } else {
            out.push_back(ch);
            ++line;
        }
    }
    out.push_back(')');
    return out;
}

} // namespace

//------------------------------------------------------------------------
// Writers
//------------------------------------------------------------------------

void PSOutputDev::writePS(std::string_view s)
{
    if (t3String) {
        t3String->append(s);
    } else if (outputFunc) {
        outputFunc(outputStream, s);
    }
}

// The text is built in the shared member fmtBuffer, which keeps its storage between calls. An
// argument must not point into that buffer, because it is cleared before the arguments are read.
void PSOutputDev::writePSFmt(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    fmtBuffer.clear();
    GooString::appendfv(fmtBuffer, format, args);
    va_end(args);
    writePS(fmtBuffer);
}

void PSOutputDev::writePSString(const std::string &s)
{
    writePS(psStringLiteral(s, true));
}

// Gives the literal without line breaks, because a DSC comment has to stay on its own line.
// Callers that assemble such a line get the text back instead of having it written.
std::string PSOutputDev::dscString(const std::string &s)
{
    return psStringLiteral(s, false);
}

void PSOutputDev::writePSName(const char *s)
{
    // The font converters escape the glyph names of their Encoding and CharStrings with the same helper, so that
    // the names of pdfMakeFont's encoding match theirs.
    std::string out;
    appendPSName(out, s);
    writePS(out);
}

void PSOutputDev::writePSTextLine(const std::string &s)
{
    const std::string bytes = textStringBytes(s);
    std::string out;
    int written = 0;
    char octal[5];
    for (const char ch : bytes) {
        // The limit counts output characters, not input bytes, and is tested before each one so
        // that no escape is cut. An octal escape begun at 199 ends the text at 203.
        if (written >= maxTextLineLength) {
            break;
        }
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
            // A leading parenthesis would make a DSC reader take the text as a parenthesised
            // string, so only there is it written in octal. Later parentheses stay as they are.
            written += 2;
        } else if (c < 0x20 || c >= 0x7f || (c == '(' && written == 0)) {
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
            written += 4;
        } else {
            out.push_back(ch);
            ++written;
        }
    }
    out.push_back('\n');
    writePS(out);
}

// Escapes a page label for the "%%Page:" comment and returns it without enclosing parentheses. The
// caller adds them when needParens comes back true, which lets a numeric label such as 12 stand
// bare. A null needParens is accepted.
std::string PSOutputDev::filterPSLabel(const std::string &label, bool *needParens)
{
    std::string bytes = textStringBytes(label);
    // A UTF-16 label may carry a terminating zero unit, which would otherwise print as \000. Both
    // bytes of the last unit must be zero: 01 00 also has a zero low byte but is a real character
    // and stays. The even length makes sure that the last two bytes are one unit.
    if (startsWithUTF16BOM(label) && !bytes.empty() && bytes.back() == '\0' && label.size() % 2 == 0 &&
        label[label.size() - 2] == '\0') {
        bytes.pop_back();
    }
    std::string out;
    int counted = 0;
    bool allDigits = true;
    bool examined = false;
    char octal[5];
    for (const char ch : bytes) {
        if (counted >= maxTextLineLength) {
            break;
        }
        examined = true;
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < '0' || c > '9') {
            allDigits = false;
        }
        if (c == '(') {
            out += "\\(";
        } else if (c == ')') {
            out += "\\)";
        } else if (c == '\\') {
            out += "\\\\";
            counted += 2;
        } else if (c < 0x20 || c >= 0x7f) {
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
            counted += 4;
        } else {
            out.push_back(ch);
            ++counted;
        }
    }
    // An empty label examines no byte, so it asks for parentheses and prints as () instead of
    // leaving the comment without a label.
    if (needParens) {
        *needParens = !(examined && allDigits);
    }
    return out;
}

//------------------------------------------------------------------------
// Header, prolog and setup
//------------------------------------------------------------------------

void PSOutputDev::writeCreator()
{
    writePS("%%Creator: ");
    writePSTextLine(creatorText(doc));
}

void PSOutputDev::writeTitleComment(const char *title)
{
    if (!title) {
        return;
    }
    // Every control byte ends or breaks a comment line (form feed included), and a DSC line has at most 255
    // bytes: the title is cut where it would pass that, never inside a UTF-8 sequence.
    std::string text(title);
    for (char &ch : text) {
        if (static_cast<unsigned char>(ch) < 0x20) {
            ch = ' ';
        }
    }
    // The prefix takes 9 bytes, which leaves 246 for the title. The newline is not counted.
    const size_t room = maxDSCLineLength - std::strlen("%%Title: ");
    if (text.size() > room) {
        size_t cut = room;
        // The byte at cut is the first one to be dropped. If it is a continuation byte (10xxxxxx),
        // the cut would split a character, so it moves back to that character's lead byte, which
        // is dropped as well. The index is valid because the text is longer than room.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) {
            --cut;
        }
        text.resize(cut);
    }
    writePSFmt("%%Title: {0:s}\n", text.c_str());
}

void PSOutputDev::writeCommonHeaderLines()
{
    writePSFmt("%%LanguageLevel: {0:d}\n", languageLevel());
    // The colours are known only once the pages have been written, so the header defers them and
    // writeCustomColorComments supplies them in the trailer under the same condition. The two
    // tests must stay alike, or a promised comment would be missing.
    if (isSeparable()) {
        writePS("%%DocumentProcessColors: (atend)\n");
        writePS("%%DocumentCustomColors: (atend)\n");
    }
    writePS("%%DocumentSuppliedResources: (atend)\n");
    if (isLevel1() && binaryData) {
        writePS("%%DocumentData: Binary\n");
    }
}

// Writes the DSC comments for the chosen mode. In EPS mode it also stores the box that startPage
// needs for undoing the page rotation, so it has to run before the first page.
void PSOutputDev::writeHeader(int pageCount, const PDFRectangle &mediaBox, const PDFRectangle *cropBox, int rotation,
                              const char *title)
{
    switch (mode) {
    case psOutModePS:
        writePS("%!PS-Adobe-3.0\n");
        break;
    case psOutModeEPS:
        writePS("%!PS-Adobe-3.0 EPSF-3.0\n");
        break;
    case psOutModeForm:
        writePS("%!PS-Adobe-3.0 Resource-Form\n");
        break;
    }
    writeCreator();
    writeTitleComment(title);
    writeCommonHeaderLines();

    switch (mode) {
    case psOutModePS:
        // The first size opens the comment and the others continue it in "%%+" lines, as DSC asks
        // for lists.
        for (size_t i = 0; i < paperSizes.size(); ++i) {
            const PSPaperSize &size = paperSizes[i];
            writePSFmt("%%{0:s} {1:s} {2:d} {3:d} 0 () ()\n", i == 0 ? "DocumentMedia:" : "+", size.name.c_str(),
                       size.w, size.h);
        }
        writePSFmt("%%BoundingBox: 0 0 {0:d} {1:d}\n", paperWidth, paperHeight);
        writePSFmt("%%Pages: {0:d}\n", pageCount);
        writePS("%%EndComments\n");
        // With paperMatch each page names its own medium in writePSModePageSetup, so a default is
        // given only for fixed paper.
        if (!paperMatch && !paperSizes.empty()) {
            writePS("%%BeginDefaults\n");
            writePSFmt("%%PageMedia: {0:s}\n", paperSizes.front().name.c_str());
            writePS("%%EndDefaults\n");
        }
        break;
    case psOutModeEPS: {
        // The unrotated box is kept in the members, while the locals may be changed below for the
        // comments only. startPage works from the original corners.
        const PDFRectangle box = cropBox ? *cropBox : mediaBox;
        epsX1 = box.x1;
        epsY1 = box.y1;
        epsX2 = box.x2;
        epsY2 = box.y2;
        double x1 = box.x1, y1 = box.y1, x2 = box.x2, y2 = box.y2;
        // A quarter turn swaps the sides, and startPage moves the turned box to the origin. A box
        // 10 20 110 220 is announced as 0 0 200 100. A half turn is made about the centre of the
        // box, so its corners stay the same.
        if (rotation != 0 && rotation != 180) {
            x1 = 0;
            y1 = 0;
            x2 = box.y2 - box.y1;
            y2 = box.x2 - box.x1;
        }
        // Rounding outwards keeps the integer box from cutting off marks at a fractional edge; the
        // exact values follow in the high-resolution comment.
        writePSFmt("%%BoundingBox: {0:d} {1:d} {2:d} {3:d}\n", saturatingFloor<int>(x1), saturatingFloor<int>(y1),
                   saturatingCeil<int>(x2), saturatingCeil<int>(y2));
        writePSFmt("%%HiResBoundingBox: {0:.6g} {1:.6g} {2:.6g} {3:.6g}\n", x1, y1, x2, y2);
        writePS("%%DocumentSuppliedResources: (atend)\n");
        writePS("%%EndComments\n");
        break;
    }
    case psOutModeForm:
        writePS("%%EndComments\n");
        // The copy left on the operand stack by dup is the one writeTrailer hands to
        // defineresource. The entries written here and the later PaintProc go into this
        // dictionary.
        writePS("32 dict dup begin\n");
        writePSFmt("/BBox [{0:d} {1:d} {2:d} {3:d}] def\n", saturatingFloor<int>(mediaBox.x1),
                   saturatingFloor<int>(mediaBox.y1), saturatingCeil<int>(mediaBox.x2),
                   saturatingCeil<int>(mediaBox.y2));
        writePS("/FormType 1 def\n");
        writePS("/Matrix [1 0 0 1 0 0] def\n");
        break;
    }
}

// Copies the procedure set, choosing lines by selector. A line that starts with "~" is not
// written; it names the language levels and the variants, s for separable and n for not, of the
// lines up to the next selector. After "~23n", for example, lines are written for level 2 or 3
// without separation. Lines before the first selector always go out.
void PSOutputDev::writeNurkProcset()
{
    writePSFmt("%%BeginResource: procset nurk {0:s} 0\n", "3.00");
    // This works only while languageLevel() is a single digit.
    const char levelDigit = static_cast<char>('0' + languageLevel());
    const char variant = isSeparable() ? 's' : 'n';
    const bool withLevel2Sep = level == psLevel1Sep && level1SepCustomColors;
    bool forLevel = true, forVariant = true, forLevel2Sep = true;
    for (int i = 0; i < psProcSetLineCount; ++i) {
        const char *line = psProcSetLines[i];
        if (line[0] == '~') {
            const std::string_view selectors(line + 1);
            forLevel = selectors.find(levelDigit) != std::string_view::npos;
            forVariant = selectors.find(variant) != std::string_view::npos;
            // The level-2 separable colour procedures, not those of level 2 in both forms: level 1 has no use
            // for the level-2 image, shading and state procedures, and with them the dictionary would need
            // more entries than the 75 it is made with, which a level-1 interpreter cannot grow.
            forLevel2Sep = selectors.find('2') != std::string_view::npos &&
                           selectors.find('s') != std::string_view::npos && selectors.find('n') == std::string_view::npos;
            continue;
        }
        if ((forLevel && forVariant) || (withLevel2Sep && forLevel2Sep)) {
            writePS(line);
            writePS("\n");
        }
    }
    writePS("%%EndResource\n");
    // The CMap is a resource of its own, so it follows the end of the procset.
    if (isLevel3()) {
        for (int i = 0; i < psIdentityCMapLineCount; ++i) {
            writePS(psIdentityCMapLines[i]);
            writePS("\n");
        }
    }
}

// Opens the procedure dictionary, then hands setupResources every resource dictionary the chosen
// pages may draw from: the page's own, those of its annotation appearances, and the defaults of
// the form and of its top-level fields. The paper setup and the caller's custom code come last.
void PSOutputDev::writeDocSetup(Catalog *catalog, const std::vector<int> &pages, bool duplexA)
{
    // For a form, the dictionary opened by writeHeader is on top. It is taken off, nurk is put
    // beneath it, and it is opened again, so that later definitions still land in the form while
    // the procedures can be found.
    writePS(mode == psOutModeForm ? "nurk end begin dup begin\n" : "nurk begin\n");
    for (const int pageNum : pages) {
        Page *page = catalog ? catalog->getPage(pageNum) : nullptr;
        // A page that cannot be loaded is reported and skipped, and the remaining pages are still
        // set up.
        if (!page) {
            error(errSyntaxError, -1, "Failed writing resources for page {0:d}", pageNum);
            continue;
        }
        if (Dict *resDict = page->getResourceDict()) {
            setupResources(resDict);
        }
        PageAnnotServices *annotServices = Page::getAnnotServices();
        Annots *annots = page->getAnnots();
        // Either pointer may be null, and the count is then 0, so the loop below touches neither.
        const int n = annots && annotServices ? annotServices->getNumAnnots(annots) : 0;
        for (int i = 0; i < n; ++i) {
            Object appearanceResources = annotServices->getAnnot(annots, i)->getAppearanceResDict();
            if (appearanceResources.isDictObject()) {
                setupResources(appearanceResources.getDictPtr());
            }
        }
    }
    if (catalog) {
        const Object &acroForm = catalog->getAcroForm();
        if (acroForm.isDictObject()) {
            Object dr = acroForm.getDictPtr()->lookup("DR");
            if (dr.isDictObject()) {
                setupResources(dr.getDictPtr());
            }
            Object fields = acroForm.getDictPtr()->lookup("Fields");
            if (fields.isArray()) {
                for (int i = 0; i < fields.arrayGetLength(); ++i) {
                    Object field = fields.getArrayItem(i);
                    if (!field.isDictObject()) {
                        continue;
                    }
                    Object fieldDR = field.getDictPtr()->lookup("DR");
                    if (fieldDR.isDictObject()) {
                        setupResources(fieldDR.getDictPtr());
                    }
                }
            }
        }
    }
    // With manualControl neither the paper setup here nor the showpage in endPage is written; both
    // are left to the caller. For matched paper the size is not set here but page by page in
    // writePSModePageSetup.
    if (mode == psOutModePS && !manualControl) {
        writePSFmt("{0:s} pdfSetup\n", duplexA ? "true" : "false");
        if (!paperMatch) {
            writePSFmt("{0:d} {1:d} pdfSetupPaper\n", paperWidth, paperHeight);
        }
    }
    // Saved during setup, before any page adds its rotation, translation or scale to the matrix.
    if (mode != psOutModeForm && opiComments) {
        writePS("/opiMatrix matrix currentmatrix def\n");
    }
    writeCustomCode(psOutCustomDocSetup, 0);
}

void PSOutputDev::writeCustomCode(PSOutCustomCodeLocation loc, int n)
{
    if (!customCodeCbk) {
        return;
    }
    // The callback may return null when it has nothing to insert at this place.
    if (std::unique_ptr<GooString> code = customCodeCbk(this, loc, n, customCodeCbkData)) {
        writePS(*code);
    }
}

//------------------------------------------------------------------------
// Pages
//------------------------------------------------------------------------

void PSOutputDev::startPage(int pageNum, GfxState *state, XRef *xrefA)
{
    postInit();
    xref = xrefA;
    const int r = state->getRotate();

    if (mode == psOutModePS) {
        Catalog *catalog = doc ? doc->getCatalog() : nullptr;
        GooString label;
        // Page numbers start at 1 and label indexes at 0. Without a usable label the page number
        // itself is printed.
        if (catalog && catalog->getPageLabelInfo() && catalog->indexToLabel(pageNum - 1, &label)) {
            bool needParens = false;
            const std::string filtered = filterPSLabel(label.toStr(), &needParens);
            // The second value is the position in the output, not the page number: printing only
            // pages 5 and 7 still gives them consecutive positions.
            writePSFmt(needParens ? "%%Page: ({0:t}) {1:d}\n" : "%%Page: {0:t} {1:d}\n", &filtered, pageSequence);
        } else {
            writePSFmt("%%Page: {0:d} {1:d}\n", pageNum, pageSequence);
        }
        if (paperMatch) {
            Page *page = doc ? doc->getCatalog()->getPage(pageNum) : nullptr;
            if (page) {
                const PDFRectangle *box = mediaBoxPaper ? page->getMediaBox() : page->getCropBox();
                imageAreaX1 = 0;
                imageAreaY1 = 0;
                // The paper takes the size of the page box, rounded up so that nothing is lost: a
                // width of 595.28 gives 596. A page turned by 90 or 270 swaps the sides, so 612 by
                // 792 becomes 792 by 612. writePSModePageSetup reads these members, so they must
                // be set before it is called.
                imageAreaX2 = saturatingCeil<int>(box->x2 - box->x1);
                imageAreaY2 = saturatingCeil<int>(box->y2 - box->y1);
                if (r == 90 || r == 270) {
                    std::swap(imageAreaX2, imageAreaY2);
                }
            }
        }
    }

    if (underlayCbk) {
        underlayCbk(this, underlayCbkData);
    }
    // Plain gsave and grestore frame the page for the overlay: the state procedures need the page state
    // that pdfStartPage begins below, which level 1 cannot do without.
    if (overlayCbk) {
        writePS("gsave\n");
    }

    xScale = yScale = 1;
    tx = ty = 0;
    rotate = 0;
    switch (mode) {
    case psOutModeForm:
        // The interpreter pushes the form dictionary before it runs PaintProc, and the first begin
        // takes it. The two dictionaries opened inside the procedure are closed by the "end end"
        // that endPage writes.
        writePS("/PaintProc {\n");
        writePS("begin nurk begin\n");
        writePS("pdfStartPage\n");
        break;
    case psOutModeEPS: {
        writePS("pdfStartPage\n");
        // The page asks for a clockwise turn and the rotate operator turns counterclockwise, hence
        // the complement: 90 becomes 270.
        rotate = (360 - r) % 360;
        if (rotate == 180) {
            writePS("180 rotate\n");
            tx = -(epsX1 + epsX2);
            ty = -(epsY1 + epsY2);
        } else if (rotate == 90) {
            // Each translation brings the turned box back to where writeHeader announced it. At 90
            // a point x, y lands on epsY2 - y, x - epsX1, so the corners reach 0 0 and the swapped
            // width and height.
            writePS("90 rotate\n");
            tx = -epsX1;
            ty = -epsY2;
        } else if (rotate == 270) {
            writePS("270 rotate\n");
            tx = -epsX2;
            ty = -epsY1;
        }
        if (tx != 0 || ty != 0) {
            writePSFmt("{0:.6g} {1:.6g} translate\n", tx, ty);
        }
        break;
    }
    case psOutModePS:
        // A page that cannot be placed has written no "%%BeginPageSetup", so returning here also
        // leaves out the end of that section and the custom code.
        if (!writePSModePageSetup(pageNum, state)) {
            return;
        }
        break;
    }

    writeCustomCode(psOutCustomPageSetup, pageNum);
    // Only a PostScript document's pages open a page setup section; an EPS file and a form have none to close.
    if (mode == psOutModePS) {
        writePS("%%EndPageSetup\n");
    }
}

// Decides rotation, translation and scale and leaves them in rotate, tx, ty, xScale and yScale,
// then writes the page comments and the matching operators. The translation is built in the turned
// but unscaled axes of the paper, because the operators are written as rotate, translate, scale.
// It returns false, before writing anything, for a page it cannot place.
bool PSOutputDev::writePSModePageSetup(int pageNum, GfxState *state)
{
    const double x1d = std::floor(state->getX1());
    const double y1d = std::floor(state->getY1());
    const double widthD = std::ceil(state->getX2()) - x1d;
    const double heightD = std::ceil(state->getY2()) - y1d;
    // The range is tested in double because converting a value outside int is undefined. A NaN
    // fails both comparisons and is refused as well.
    const auto fitsInt = [](double v) { return v >= INT_MIN && v <= INT_MAX; };
    if (!fitsInt(x1d) || !fitsInt(widthD)) {
        error(errSyntaxError, -1, "width too big");
        return false;
    }
    if (!fitsInt(y1d) || !fitsInt(heightD)) {
        error(errSyntaxError, -1, "height too big");
        return false;
    }
    const int x1 = static_cast<int>(x1d), y1 = static_cast<int>(y1d);
    const int width = static_cast<int>(widthD), height = static_cast<int>(heightD);
    const int r = state->getRotate();

    const double imgW = static_cast<double>(imageAreaX2) - imageAreaX1;
    const double imgH = static_cast<double>(imageAreaY2) - imageAreaY1;
    bool landscape = false;
    if (paperMatch) {
        rotate = (360 - r) % 360;
    } else if (pageRotation >= 0) {
        rotate = (360 - pageRotation % 360) % 360;
    } else {
        rotate = (360 - r) % 360;
        if (rotate == 0 || rotate == 180) {
            // The page is turned only when its orientation differs from the paper's and it would
            // not fit upright. On an area of 792 by 612, a page of 612 by 792 is higher than 612
            // and is turned, while one of 300 by 400 stays upright.
            if ((width < height && imgW > imgH && height > imgH) || (width > height && imgW < imgH && width > imgW)) {
                rotate += 90;
                landscape = true;
            }
        } else if ((height < width && imgW > imgH && width > imgH) ||
                   (height > width && imgW < imgH && height > imgW)) {
            // This maps 90 to 180 and 270 to 0, which lays an already turned page along the paper.
            rotate = 270 - rotate;
            landscape = true;
        }
    }

    // The available sides are measured along the page's own axes, so they are swapped for a
    // quarter turn. The translation brings the turned area back into the positive quadrant: at 90
    // a point x, y lands on -y, x, and ty = -imgW shifts that to 0..imgW.
    double availW, availH;
    if (rotate == 0) {
        tx = 0;
        ty = 0;
        availW = imgW;
        availH = imgH;
    } else if (rotate == 180) {
        tx = -imgW;
        ty = -imgH;
        availW = imgW;
        availH = imgH;
    } else if (rotate == 90) {
        tx = 0;
        ty = -imgW;
        availW = imgH;
        availH = imgW;
    } else {
        tx = -imgH;
        ty = 0;
        availW = imgH;
        availH = imgW;
    }

    // Explicit scales win over fitting and may differ by axis; fitting uses one factor for both.
    if (pageScaleX > 0 && pageScaleY > 0) {
        xScale = pageScaleX;
        yScale = pageScaleY;
    } else if ((shrinkLargePages && (width > availW || height > availH)) ||
               (enlargeSmallPages && width < availW && height < availH)) {
        // A zero width can get here through the height test or through enlarging, and would divide
        // by zero below.
        if (width == 0) {
            error(errSyntaxError, -1, "width 0, xScale would be infinite");
            return false;
        }
        xScale = availW / width;
        yScale = availH / height;
        // The smaller factor makes both sides fit. A page of 612 by 792 on 595 by 842 gives 0.972
        // and 1.063, so 0.972 is used and the height becomes 770. Centring then adds (842 - 770) /
        // 2 = 36 to ty.
        xScale = yScale = std::min(xScale, yScale);
    } else {
        xScale = yScale = 1;
    }

    // An empty or inverted rectangle counts as no clip.
    const bool pageClipSet = pageClipX1 < pageClipX2 && pageClipY1 < pageClipY2;
    // The origin is multiplied by the scale because the translate operator comes before scale: a
    // left edge at 10 with scale 0.5 needs a shift of 5.
    tx -= xScale * (pageClipSet ? pageClipX1 : x1);
    ty -= yScale * (pageClipSet ? pageClipY1 : y1);
    if (pageOffsetX >= 0 && pageOffsetY >= 0) {
        if (rotate == 0 || rotate == 180) {
            tx += pageOffsetX;
            ty += pageOffsetY;
        } else {
            tx += pageOffsetY;
            ty -= pageOffsetX;
        }
    } else if (centerOnPaper) {
        const double w = pageClipSet ? pageClipX2 - pageClipX1 : width;
        const double h = pageClipSet ? pageClipY2 - pageClipY1 : height;
        tx += (availW - xScale * w) / 2;
        ty += (availH - yScale * h) / 2;
    }
    if (rotate == 0 || rotate == 180) {
        tx += imageAreaX1;
        ty += imageAreaY1;
    } else {
        tx += imageAreaY1;
        ty -= imageAreaX1;
    }

    if (paperMatch) {
        auto it = pagePaperSize.find(pageNum);
        // A page without a recorded size gets the first entry. The bounds test below covers an
        // empty list.
        if (it == pagePaperSize.end()) {
            it = pagePaperSize.emplace(pageNum, 0).first;
        }
        const size_t index = static_cast<size_t>(it->second);
        if (index < paperSizes.size()) {
            writePSFmt("%%PageMedia: {0:s}\n", paperSizes[index].name.c_str());
        }
    }

    // The corners of what the page shows (the page clip rectangle when one is set) as the setup below places them
    // on the paper. The translation above already takes the page's origin away, so the corners are the page's own
    // coordinates, not offsets from its corner.
    double bx[2], by[2];
    // The sums are made in double, since the left edge plus the width may exceed int even though
    // each fits.
    const double corners[2][2] = {
        {pageClipSet ? pageClipX1 : x1, pageClipSet ? pageClipY1 : y1},
        {pageClipSet ? pageClipX2 : static_cast<double>(x1) + width,
         pageClipSet ? pageClipY2 : static_cast<double>(y1) + height}};
    // Repeats in numbers what the operators below do: scale, translate, then turn. For the 612 by
    // 792 page turned by 90 on 792 by 612, ty is -792, so corner 0, 0 goes to 792, 0 and corner
    // 612, 792 to 0, 612. A turn changes which corner is lower left, hence the minimum and maximum
    // afterwards.
    for (int i = 0; i < 2; ++i) {
        const double px = corners[i][0] * xScale + tx;
        const double py = corners[i][1] * yScale + ty;
        switch (rotate) {
        case 90:
            bx[i] = -py;
            by[i] = px;
            break;
        case 180:
            bx[i] = -px;
            by[i] = -py;
            break;
        case 270:
            bx[i] = py;
            by[i] = -px;
            break;
        default:
            bx[i] = px;
            by[i] = py;
            break;
        }
    }
    writePSFmt("%%PageBoundingBox: {0:g} {1:g} {2:g} {3:g}\n", std::floor(std::min(bx[0], bx[1])),
               std::floor(std::min(by[0], by[1])), std::ceil(std::max(bx[0], bx[1])),
               std::ceil(std::max(by[0], by[1])));
    writePSFmt("%%PageOrientation: {0:s}\n", landscape ? "Landscape" : "Portrait");
    writePS("%%BeginPageSetup\n");
    if (paperMatch) {
        writePSFmt("{0:d} {1:d} pdfSetupPaper\n", imageAreaX2, imageAreaY2);
    }
    writePS("pdfStartPage\n");
    if (rotate != 0) {
        writePSFmt("{0:d} rotate\n", rotate);
    }
    if (tx != 0 || ty != 0) {
        writePSFmt("{0:.6g} {1:.6g} translate\n", tx, ty);
    }
    if (xScale != 1 || yScale != 1) {
        writePSFmt("{0:.6f} {1:.6f} scale\n", xScale, yScale);
    }
    // The clip is written after the scale, so it is given in page coordinates and not in paper
    // units.
    if (pageClipSet) {
        writePSFmt("{0:.6g} {1:.6g} {2:.6g} {3:.6g} re W\n", pageClipX1, pageClipY1, pageClipX2 - pageClipX1,
                   pageClipY2 - pageClipY1);
    } else {
        writePSFmt("{0:d} {1:d} {2:d} {3:d} re W\n", x1, y1, width, height);
    }
    ++pageSequence;
    return true;
}

void PSOutputDev::endPage()
{
    // The grestore answers the gsave of startPage and must come before the callback, so that the
    // overlay is drawn without the page's rotation, scale and clip.
    if (overlayCbk) {
        writePS("grestore\n");
        overlayCbk(this, overlayCbkData);
    }
    // Each name is taken out of userdict at the end of the page. The list is emptied with them,
    // since a name left in it would claim a definition that no longer exists.
    for (const std::string &name : iccEmitted) {
        writePSFmt("userdict /{0:s} undef\n", name.c_str());
    }
    iccEmitted.clear();

    if (mode == psOutModeForm) {
        writePS("pdfEndPage\n");
        writePS("end end\n");
        writePS("} def\n");
    } else {
        if (!manualControl) {
            writePS("showpage\n");
        }
        writePS("%%PageTrailer\n");
        writePageTrailer();
    }
}

void PSOutputDev::writePageTrailer()
{
    if (mode != psOutModeForm) {
        writePS("pdfEndPage\n");
    }
}

// Closes the document after the last page. The supplied resources and the colours were gathered
// while writing, so this has to come after everything that adds to them.
void PSOutputDev::writeTrailer()
{
    if (mode == psOutModeForm) {
        writePS("/Foo exch /Form defineresource pop\n");
    } else {
        writePS("end\n");
    }
    // The header promised these at the end, a form's too.
    writePS("%%DocumentSuppliedResources:\n");
    writePS(suppliedResources);
    if (isSeparable()) {
        writeCustomColorComments();
    }
}

void PSOutputDev::writeCustomColorComments()
{
    writePS("%%DocumentProcessColors:");
    // One bit for each process ink, so the names always come out in this order: a value of 9
    // prints Cyan and Black.
    if (processColors & 1) {
        writePS(" Cyan");
    }
    if (processColors & 2) {
        writePS(" Magenta");
    }
    if (processColors & 4) {
        writePS(" Yellow");
    }
    if (processColors & 8) {
        writePS(" Black");
    }
    writePS("\n");

    // Each name escaped on one line; a list too long for one DSC line goes on in "%%+" lines.
    std::string line = "%%DocumentCustomColors:";
    for (const CustomColor &cc : customColors) {
        const std::string name = dscString(cc.name);
        // The added 1 is the space before the name. A line that holds only "%%+" has size 3 and is
        // not flushed, so a name too long for any line is written on a line of its own and no
        // empty continuation line appears.
        if (line.size() + 1 + name.size() > maxDSCLineLength && line.size() > 3) {
            writePS(line);
            writePS("\n");
            line = "%%+";
        }
        line += " " + name;
    }
    writePS(line);
    writePS("\n");
    writePS("%%CMYKCustomColor:\n");
    for (const CustomColor &cc : customColors) {
        writePSFmt("%%+ {0:.4g} {1:.4g} {2:.4g} {3:.4g} ", cc.c, cc.m, cc.y, cc.k);
        writePS(dscString(cc.name));
        writePS("\n");
    }
}
