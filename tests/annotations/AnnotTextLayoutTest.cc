// Text of generated appearances: one line laid out for a font, the font size that fits a box, whole text
// blocks as text operators, escaped strings and the fonts appearances add to their resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "annotations/Annot.h"
#include "annotations/AnnotAppearanceBuilder.h"
#include "annotations/AnnotFormServices.h"
#include "annotations/AnnotFreeText.h"
#include "annotations/AnnotTextLayout.h"
#include "document/PDFDoc.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalParams.h"
#include "interpreter/GfxResources.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/annotations/GeneratedAppearances.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ErrorCapture;

std::unique_ptr<PDFDoc> emptyDoc()
{
    testsupport::PdfSpec spec;
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>", "<< /Font 5 0 R >>", "<< >>"};
    return testsupport::openPdf(testsupport::buildPdf(spec));
}

// Helvetica with WinAnsiEncoding: a 0.556, b 0.556, c 0.5, d 0.556, space 0.278, W 0.944.
struct Helvetica
{
    std::unique_ptr<PDFDoc> doc = emptyDoc();
    Dict resources{doc->getXRef()};
    std::shared_ptr<GfxFont> font = addStandardFontResource(doc->getXRef(), &resources, "Helv", "Helvetica");
};

GooString unicode(const std::u16string &text)
{
    std::string bytes = "\xfe\xff";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c >> 8));
        bytes.push_back(static_cast<char>(c & 0xff));
    }
    return GooString(bytes);
}

TEST(AnnotTextLayout, LaysOutOneLine)
{
    Helvetica helv;
    ASSERT_NE(helv.font, nullptr);
    struct Case
    {
        GooString text;
        double limit;
        std::string codes;
        size_t position;
        int charCount;
    };
    const Case cases[] = {
        // A break at the last space: the spaces go on neither line.
        {GooString("ab cd"), 1.5, "ab", 3, 2},
        {GooString("ab   cd"), 1.5, "ab", 5, 2},
        {GooString("ab cd ef"), 2.6, "ab cd", 6, 5},
        // A word with no space before it breaks inside; the overflowing character starts the next line.
        {GooString("abcdef"), 1.2, "ab", 2, 2},
        // The first character stays even when it alone is too wide.
        {GooString("W"), 0.5, "W", 1, 1},
        {GooString("Wa"), 0.5, "W", 1, 1},
        // CR LF ends the line once; the overflow skips one line end after the spaces.
        {GooString("ab\r\ncd"), 0, "ab", 4, 2},
        {GooString("ab\rcd"), 0, "ab", 3, 2},
        {GooString("ab  \r\ncd"), 0.9, "a", 1, 1},
        {GooString("ab  \r\ncd"), 1.2, "ab", 6, 2},
        {GooString(""), 0, "", 0, 0},
        // Unicode text starts after its byte-order mark and maps to the font's codes.
        {unicode(u"A\nB"), 0, "A", 6, 1},
        {unicode(u"a b\r\nc"), 0, "a b", 12, 3},
        {unicode(u"\u00e9x"), 0, "\xe9x", 6, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)) + " " + std::to_string(c.limit));
        GooString out("stale");
        size_t position = 0;
        double width = -1;
        int count = -1;
        bool newFont = true;
        Annot::layoutText(&c.text, &out, &position, helv.font.get(), &width, c.limit, &count, false, &newFont);
        EXPECT_EQ(std::string(out), c.codes);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(count, c.charCount);
        EXPECT_FALSE(newFont);
        if (c.limit > 0 && c.charCount > 1) {
            EXPECT_LE(width, c.limit);
        }
    }
}

TEST(AnnotTextLayout, CharactersTheFontCannotShow)
{
    Helvetica helv;
    const GooString text = unicode(u"a\u0410b");
    {
        // Handed to the fallback mechanism: the line ends before the character.
        GooString out;
        size_t position = 0;
        bool newFont = false;
        ErrorCapture errors;
        Annot::layoutText(&text, &out, &position, helv.font.get(), nullptr, 0, nullptr, false, &newFont);
        EXPECT_TRUE(newFont);
        EXPECT_EQ(std::string(out), "a");
        EXPECT_EQ(position, 4u);
        EXPECT_TRUE(errors.messages().empty());
    }
    {
        // Reported and dropped.
        GooString out;
        size_t position = 0;
        ErrorCapture errors;
        Annot::layoutText(&text, &out, &position, helv.font.get(), nullptr, 0, nullptr, false, nullptr);
        EXPECT_EQ(std::string(out), "ab");
        EXPECT_EQ(position, 8u);
        EXPECT_EQ(errors.messages(), std::vector<std::string>{"AnnotWidget::layoutText, cannot convert U+0410"});
    }
    {
        GooString odd(std::string("\xfe\xff\x00\x41\x00", 5));
        GooString out;
        size_t position = 0;
        ErrorCapture errors;
        Annot::layoutText(&odd, &out, &position, helv.font.get(), nullptr, 0, nullptr, false, nullptr);
        EXPECT_EQ(position, 1u);
        EXPECT_EQ(errors.messages(), std::vector<std::string>{"AnnotWidget::layoutText, bad unicode string"});
    }
    {
        // Without a form the layouter skips it and goes on in the main font.
        ErrorCapture errors;
        const HorizontalTextLayouter line(&text, nullptr, helv.font.get(), std::nullopt, false);
        ASSERT_EQ(line.getPieces().size(), 2u);
        EXPECT_EQ(line.getPieces()[0].text, "a");
        EXPECT_EQ(line.getPieces()[1].text, "b");
        EXPECT_EQ(line.getConsumedText(), 8u);
        EXPECT_EQ(line.totalCharCount(), 2);
        EXPECT_NEAR(line.totalWidth(), 1.112, 1e-9);
        EXPECT_EQ(errors.messages(),
                  std::vector<std::string>{"HorizontalTextLayouter, found character that the font can't represent"});
    }
}

TEST(AnnotTextLayout, FontSizeThatFits)
{
    Helvetica helv;
    struct Case
    {
        GooString text;
        double maxWidth, maxHeight;
        double size;
    };
    const Case cases[] = {
        {GooString(""), 100, 9.7, 20},
        {GooString(""), 100, 9.5, 19},
        {GooString(""), 100, 3, 1},
        // One line of 1.112 em: 20 fits a width of 22.24 and a height of 3 + 20 + 6.6.
        {GooString("ab"), 22.3, 29.7, 20},
        // Two lines at 20 need 49.6; at 14 ("ab" then "cd" each fit 16) 3 + 28 + 4.62.
        {GooString("ab cd"), 16, 36, 14},
        // A later line that starts with U+FEFF, and PDFDocEncoding text whose later line starts with FE FF,
        // are laid out from their place in the text and end.
        {unicode(u"A\n\ufeff"), 100, 100, 20},
        {GooString("A\n\xfe\xff"), 100, 100, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        ErrorCapture errors;
        EXPECT_EQ(Annot::calculateFontSize(nullptr, helv.font.get(), &c.text, c.maxWidth, c.maxHeight, false), c.size);
    }
}

TEST(AnnotTextLayout, MultiLineTextOperators)
{
    Helvetica helv;
    using Q = VariableTextQuadding;
    struct Case
    {
        GooString text;
        std::string fontName;
        Q quadding;
        double width;
        std::string content;
        int lines;
    };
    const Case cases[] = {
        {GooString(""), "", Q::leftJustified, 15, "", 0},
        {GooString("ab cd"), "", Q::leftJustified, 15, "0.00 -10.00 Td\n(ab) Tj\n0.00 -10.00 Td\n(cd) Tj\n", 2},
        {GooString("ab cd"), "Helv", Q::leftJustified, 15,
         "/Helv 10.00 Tf\n0.00 -10.00 Td\n(ab) Tj\n/Helv 10.00 Tf\n0.00 -10.00 Td\n(cd) Tj\n", 2},
        // Moves are relative: centred lines of 11.12 and 10.56 in 15.
        {GooString("ab cd"), "", Q::centered, 15, "1.94 -10.00 Td\n(ab) Tj\n0.28 -10.00 Td\n(cd) Tj\n", 2},
        {GooString("ab cd"), "", Q::rightJustified, 15, "3.88 -10.00 Td\n(ab) Tj\n0.56 -10.00 Td\n(cd) Tj\n", 2},
        // Escaped, and the U+FEFF line ends the block.
        {unicode(u"(\\)\n\ufeff"), "", Q::leftJustified, 100,
         "0.00 -10.00 Td\n(\\(\\\\\\)) Tj\n0.00 -10.00 Td\n() Tj\n", 2},
        // The later line of PDFDocEncoding text is not read as UTF-16.
        {GooString("A\n\xfe\xff"
                   "B"),
         "", Q::leftJustified, 100,
         "0.00 -10.00 Td\n(A) Tj\n0.00 -10.00 Td\n(\xfe\xff"
         "B) Tj\n",
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        ErrorCapture errors;
        const MultiLineText block =
            appendMultiLineText(c.text, nullptr, *helv.font, c.fontName, c.quadding, c.width, 10, 0);
        EXPECT_EQ(block.text, c.content);
        EXPECT_EQ(block.nLines, c.lines);
    }
}

TEST(AnnotTextLayout, EscapedLiteralStrings)
{
    AnnotAppearanceBuilder builder;
    appendEscapedLiteralString(&builder, std::string("a(b\\\x09\x00\xe9)", 8));
    EXPECT_EQ(builder.getBuffer(), std::string("(a\\(b\\\\\\011\\000\xe9\\))"));
}

TEST(AnnotTextLayout, StandardFontResources)
{
    std::unique_ptr<PDFDoc> doc = emptyDoc();
    Dict resources(doc->getXRef());
    for (const char *base : {"Helvetica", "Symbol", "ZapfDingbats"}) {
        EXPECT_NE(addStandardFontResource(doc->getXRef(), &resources, base, base), nullptr);
    }
    const Object fonts = resources.lookup("Font");
    ASSERT_TRUE(fonts.isDictObject());
    EXPECT_EQ(fonts.dictLookupFetched("Helvetica").dictLookupFetched("Encoding").getNameString(), "WinAnsiEncoding");
    EXPECT_FALSE(fonts.dictLookupFetched("Symbol").getDictPtr()->hasKey("Encoding"));
    EXPECT_FALSE(fonts.dictLookupFetched("ZapfDingbats").getDictPtr()->hasKey("Encoding"));

    // A Font dictionary shared through a reference is copied into the appearance's resources.
    const Object shared = doc->getXRef()->fetch({4, 0});
    Object appearanceResources = shared.deepCopy();
    Dict *local = getFontDictFromResourcesDict(appearanceResources, doc->getXRef(), false);
    ASSERT_NE(local, nullptr);
    EXPECT_TRUE(appearanceResources.dictLookupUnfetched("Font").isDictObject());
    EXPECT_EQ(getFontDictFromResourcesDict(appearanceResources, doc->getXRef(), false), local);
    EXPECT_EQ(getFontDictFromResourcesDict(appearanceResources, doc->getXRef(), true), nullptr);
    EXPECT_EQ(getFontDictFromResourcesDict(Object(objNull), doc->getXRef(), false), nullptr);
}

// A form whose DR holds Helvetica as /Helv and Symbol as /Sym (alpha and beta under the codes of "a" and "b",
// 0.631 and 0.549 wide), and whose configuration offers /Sym for Greek
// letters, a name DR lacks for U+0410 and nothing for anything else.
class FallbackForm : public AnnotFormServices
{
public:
    explicit FallbackForm(XRef *xref)
        : previous(setAnnotFormServices(this)),
          dr(testsupport::parseObject("<< /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                      "/Encoding /WinAnsiEncoding >> /Sym << /Type /Font /Subtype /Type1 /BaseFont "
                                      "/Symbol >> >> >>")),
          resources(std::make_unique<GfxResources>(xref, dr.getDictPtr(), nullptr))
    {
    }
    ~FallbackForm() override { setAnnotFormServices(previous); }

    Form *form() { return reinterpret_cast<Form *>(this); }
    Form *getForm(PDFDoc *) override { return form(); }
    std::shared_ptr<Annot> findWidgetAnnot(Form *, Ref) override { return nullptr; }
    bool getNeedAppearances(Form *) override { return false; }
    int getFieldType(FormField *) override { return 4; }
    GfxResources *getDefaultResources(Form *) override { return resources.get(); }
    Object *getDefaultResourcesObject(Form *) override { return &dr; }
    std::string getFallbackFontForChar(Form *, Unicode uChar, const GfxFont &) override
    {
        asked.push_back(uChar);
        if (uChar >= 0x391 && uChar <= 0x3c9) {
            return "Sym";
        }
        return uChar == 0x410 ? "Nowhere" : "";
    }

    AnnotFormServices *previous;
    Object dr;
    std::unique_ptr<GfxResources> resources;
    std::vector<Unicode> asked;
};

struct Piece
{
    std::string text, fontName;
    bool operator==(const Piece &) const = default;
};

std::vector<Piece> piecesOf(const HorizontalTextLayouter &line)
{
    std::vector<Piece> pieces;
    for (const HorizontalTextLayouter::Piece &p : line.getPieces()) {
        pieces.push_back({std::string(p.text), p.fontName});
    }
    return pieces;
}

void PrintTo(const Piece &p, std::ostream *os)
{
    *os << testing::PrintToString(p.text) << "/" << p.fontName;
}

TEST(AnnotTextLayout, FallbackFontsOfTheForm)
{
    // The glyph names of Symbol's encoding give its Unicode map.
    GlobalParamsIniter params(nullptr);
    Helvetica helv;
    FallbackForm form(helv.doc->getXRef());
    struct Case
    {
        std::u16string text;
        std::optional<double> width;
        std::vector<Piece> pieces;
        size_t consumed;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {u"a\u03b1b", std::nullopt, {{"a", ""}, {"a", "Sym"}, {"b", ""}}, 8, {}},
        // Each run of the main font gets its piece, even one that shows nothing.
        {u"\u03b1\u03b2", std::nullopt, {{"", ""}, {"a", "Sym"}, {"", ""}, {"b", "Sym"}, {"", ""}}, 6, {}},
        // The fallback character that overflows waits for the next line; the first character of a line stays.
        {u"ab\u03b1", 1.5, {{"ab", ""}}, 6, {}},
        {u"\u03b1b", 0.5, {{"", ""}, {"a", "Sym"}}, 4, {}},
        // Names DR lacks, and characters no font is offered for, are reported and left out.
        {u"a\u0410b\u0411c",
         std::nullopt,
         {{"a", ""}, {"b", ""}, {"c", ""}},
         12,
         {"Unknown font tag 'Nowhere'", "HorizontalTextLayouter, couldn't find a font for character U+0410",
          "HorizontalTextLayouter, couldn't find a font for character U+0411"}},
    };
    for (const Case &c : cases) {
        const GooString text = unicode(c.text);
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        ErrorCapture errors;
        const HorizontalTextLayouter line(&text, form.form(), helv.font.get(), c.width, false);
        EXPECT_EQ(piecesOf(line), c.pieces);
        EXPECT_EQ(line.getConsumedText(), c.consumed);
        EXPECT_EQ(errors.messages(), c.messages);
        if (c.width) {
            EXPECT_LE(line.totalWidth(), *c.width + (line.totalCharCount() == 1 ? 1 : 0));
        }
    }
    EXPECT_EQ(form.asked.front(), 0x3b1u);

    // Widths in the fallback font count towards the fitting size; without a form the letters are dropped.
    const GooString greek = unicode(u"\u03b1\u03b2\u03b1\u03b2\u03b1\u03b2");
    ErrorCapture errors;
    EXPECT_EQ(Annot::calculateFontSize(nullptr, helv.font.get(), &greek, 40, 30, false), 20);
    EXPECT_EQ(Annot::calculateFontSize(form.form(), helv.font.get(), &greek, 40, 30, false), 11);

    // A block switches fonts piece by piece; without a font name of its own each fallback piece is kept in q/Q.
    const GooString mixed = unicode(u"a\u03b1b");
    EXPECT_EQ(
        appendMultiLineText(mixed, form.form(), *helv.font, "Helv", VariableTextQuadding::leftJustified, 100, 10, 0)
            .text,
        "/Helv 10.00 Tf\n0.00 -10.00 Td\n(a) Tj\n/Sym 10.00 Tf\n5.56 0.00 Td\n(a) Tj\n/Helv 10.00 Tf\n"
        "6.31 0.00 Td\n(b) Tj\n");
    EXPECT_EQ(
        appendMultiLineText(mixed, form.form(), *helv.font, "", VariableTextQuadding::leftJustified, 100, 10, 0).text,
        "0.00 -10.00 Td\n(a) Tj\n q\n/Sym 10.00 Tf\n5.56 0.00 Td\n(a) Tj\n Q\n6.31 0.00 Td\n(b) Tj\n");
    // A fallback character that overflows starts the next line, which begins with the main font's empty piece.
    const MultiLineText wrapped = appendMultiLineText(unicode(u"ab\u03b1b"), form.form(), *helv.font, "Helv",
                                                      VariableTextQuadding::leftJustified, 15, 10, 0);
    EXPECT_EQ(wrapped.text, "/Helv 10.00 Tf\n0.00 -10.00 Td\n(ab) Tj\n/Helv 10.00 Tf\n0.00 -10.00 Td\n() Tj\n"
                            "/Sym 10.00 Tf\n0.00 0.00 Td\n(a) Tj\n/Helv 10.00 Tf\n6.31 0.00 Td\n(b) Tj\n");
    EXPECT_EQ(wrapped.nLines, 2);
}

// A free text in the form's /Helv draws the letters Helvetica lacks in the font the form offers, from the copy of
// DR it takes as its resources.
TEST(AnnotTextLayout, FreeTextsDrawFallbackFontsOfTheForm)
{
    GlobalParamsIniter params(nullptr);
    std::unique_ptr<PDFDoc> doc = generated::pageOf(
        {"<< /Subtype /FreeText /Rect [0 0 100 50] /Contents <FEFF0061 03B1 0062> /DA (/Helv 10 Tf 0 g) >>"});
    FallbackForm form(doc->getXRef());
    Annot *annot = generated::annotOf(doc.get());
    ASSERT_NE(annot, nullptr);
    ErrorCapture errors;
    generated::drawPage(doc.get());
    EXPECT_TRUE(errors.messages().empty()) << testing::PrintToString(errors.messages());
    const Object appearance = annot->getAppearance();
    EXPECT_NE(generated::contentOf(appearance).find("(a) Tj\n/Sym 10.00 Tf\n5.56 0.00 Td\n(a) Tj\n/Helv 10.00 Tf\n"),
              std::string::npos)
        << generated::contentOf(appearance);
    const Object sym = generated::resourceOf(appearance, "Font", "Sym");
    ASSERT_TRUE(sym.isDictObject());
    EXPECT_EQ(sym.dictLookupFetched("BaseFont").getNameString(), "Symbol");
    EXPECT_EQ(form.asked, std::vector<Unicode>{0x3b1});
}

// Text blocks placed on an empty page by pikepdf read back through PyMuPDF as the laid-out lines: words, their
// order and the line count, escaped bytes, line ends, and Greek letters in the form's fallback font included.
TEST(AnnotTextLayout, BlocksReadBackAsTheirLines)
{
    if (!testsupport::havePythonModules("fitz, pikepdf")) {
        GTEST_SKIP() << "PyMuPDF or pikepdf is not available to " << testsupport::systemPython();
    }
    GlobalParamsIniter params(nullptr);
    Helvetica helv;
    FallbackForm form(helv.doc->getXRef());
    struct Case
    {
        GooString text;
        std::string lines;
    };
    const Case cases[] = {
        {GooString("Hello (world) and a back\\slash beside 100% of the text"),
         "Hello (world) and a\nback\\slash beside\n100% of the text\n"},
        {GooString("one\r\ntwo\rthree\nfour"), "one\ntwo\nthree\nfour\n"},
        {unicode(u"Gr\u00fc\u00dfe aus K\u00f6ln, caf\u00e9 \u00e0 la cr\u00e8me"),
         "Gr\u00fc\u00dfe aus K\u00f6ln, caf\u00e9\n\u00e0 la cr\u00e8me\n"},
        {unicode(u"\u03b1\u03b2\u03b3 \u03b4\u03b5\u03b6 \u039b\u03b8 and then some words"),
         "\u03b1\u03b2\u03b3 \u03b4\u03b5\u03b6 \u039b\u03b8 and then\nsome words\n"},
    };
    testsupport::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        ErrorCapture errors;
        const MultiLineText block = appendMultiLineText(c.text, form.form(), *helv.font, "Helv",
                                                        VariableTextQuadding::leftJustified, 100, 10, 0);
        EXPECT_TRUE(errors.messages().empty()) << testing::PrintToString(errors.messages());
        const std::string content = dir.write("block.txt", "BT 1 0 0 1 10 180 Tm\n" + block.text + "ET\n");
        int status = 0;
        const std::string read = testsupport::runCommand(
            std::string(testsupport::systemPython()) + " '" + testsupport::dataPath("annotations/appearance_words.py") +
                "' '" + content + "' '" + dir.path() + "/block.pdf' 2>/dev/null",
            &status);
        ASSERT_EQ(status, 0) << read;
        EXPECT_EQ(read, c.lines);
        EXPECT_EQ(block.nLines, static_cast<int>(std::count(c.lines.begin(), c.lines.end(), '\n')));
    }
}

} // namespace
