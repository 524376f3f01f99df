#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/GooString.h"
#include "document/PDFDoc.h"
#include "document/PageAttrs.h"
#include "fonts/GfxFont.h"
#include "graphics/GfxState.h"
#include "interpreter/MarkedContentOutputDev.h"
#include "tests/interpreter/InterpreterTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

using interptest::OnePage;
using testsupport::ErrorCapture;
using testsupport::PdfBuilder;

// Resources of the pages here. F1 (object 5) is Helvetica in which code 45 is a soft hyphen and code 120 a
// glyph without Unicode; F2 (object 6) is Times. Fm (object 7) is a form whose item 0 holds "inform"; Im an
// image. The property list MC0 carries MCID 0.
const char *const resources = "<< /Font << /F1 5 0 R /F2 6 0 R >> /XObject << /Fm 7 0 R /Im 8 0 R >> "
                              "/Properties << /MC0 << /MCID 0 >> >> >>";

const std::vector<std::string> objects = {
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [45 /sfthyphen 120 /.notdef] "
    ">> >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
    PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Resources << /Font << /F1 5 0 R >> >>",
                       "/P << /MCID 0 >> BDC BT /F1 10 Tf 10 50 Td (inform) Tj ET EMC"),
    PdfBuilder::stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                       "/BitsPerComponent 8",
                       "A"),
};

// The spans as "text r,g,b Fn", where n is the font's object number.
std::vector<std::string> spansOf(const MarkedContentOutputDev &dev)
{
    std::vector<std::string> out;
    for (const TextSpan &span : dev.getTextSpans()) {
        const GfxRGB &c = span.getColor();
        std::string entry = span.getText()->toStr() + " " + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
                            std::to_string(c.b);
        entry += span.getFont() ? " F" + std::to_string(span.getFont()->getID().num) : " nofont";
        out.push_back(entry);
    }
    return out;
}

// A string shown at 10 50 in F1, 10 points; `shown` may hold more operators before the last string.
std::string text(const std::string &shown)
{
    return "BT /F1 10 Tf 10 50 Td " + shown + " Tj ET ";
}

std::string item(int mcid, const std::string &content)
{
    return "/P << /MCID " + std::to_string(mcid) + " >> BDC " + content + " EMC ";
}

struct SpansCase
{
    std::string content;
    std::vector<std::string> spans;
};

// Text needs the configuration, for the fonts and the text encoding.
class MarkedContentDev : public ::testing::Test
{
protected:
    std::vector<std::string> collect(const std::string &content, int mcid = 0, const Object &stream = Object(objNull))
    {
        ErrorCapture errors;
        MarkedContentOutputDev dev(mcid, stream);
        OnePage(content, resources, objects).run(&dev);
        EXPECT_EQ(errors.messages(), std::vector<std::string>{}) << content;
        return spansOf(dev);
    }

    void expectSpans(const std::vector<SpansCase> &cases)
    {
        for (const SpansCase &c : cases) {
            EXPECT_EQ(collect(c.content), c.spans) << c.content;
        }
    }

    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
};

TEST_F(MarkedContentDev, TheItemsText)
{
    expectSpans({
        {text("(Hello)"), {}},
        {item(0, text("(Hello)")), {"Hello 0,0,0 F5"}},
        {item(1, text("(No)")) + item(0, text("(Yes)")) + item(2, text("(No)")), {"Yes 0,0,0 F5"}},
        // One font and colour throughout: one span across strings and text objects.
        {item(0, "1 0 0 rg " + text("(ab) Tj (cd)") + "BT /F1 10 Tf [(e) -250 (f)] TJ ET"),
         {"abcdef 65536,0,0 F5"}},
        {item(0, "1 0 0 rg " + text("(red)") + " 0 0 1 rg " + text("(blue)")),
         {"red 65536,0,0 F5", "blue 0,0,65536 F5"}},
        {item(0, text("(one) Tj /F2 10 Tf (two) Tj /F1 12 Tf (three)")), {"one 0,0,0 F5", "two 0,0,0 F6", "three 0,0,0 F5"}},
        // Closed and reopened, the item starts a new span.
        {item(0, text("(a)")) + text("(x)") + item(0, text("(b)")), {"a 0,0,0 F5", "b 0,0,0 F5"}},
        // Stroke-only modes show the stroke colour, the others the fill colour.
        {item(0, "1 0 0 RG 0 0 1 rg BT /F1 10 Tf 10 50 Td 1 Tr (s) Tj 5 Tr (c) Tj 2 Tr (f) Tj ET"),
         {"sc 65536,0,0 F5", "f 0,0,65536 F5"}},
        {item(0, "/Im Do"), {}},
    });
}

TEST_F(MarkedContentDev, NestedSections)
{
    expectSpans({
        // A nested section with an MCID is pushed and popped.
        {item(0, text("(a)") + " /Span << /MCID 5 >> BDC " + text("(b)") + " EMC " + text("(c)")) + text("(d)"),
         {"abc 0,0,0 F5"}},
        // One without an MCID is not pushed, but its EMC still pops: the item ends there.
        {item(0, text("(a)") + " /Span BMC " + text("(b)") + " EMC " + text("(c)")) + text("(d)"), {"ab 0,0,0 F5"}},
        {item(0, text("(a)") + " /Span << /Lang (en) >> BDC " + text("(b)") + " EMC " + text("(c)")),
         {"ab 0,0,0 F5"}},
        // Outside the item, other sections change nothing.
        {"/Art BMC " + item(0, text("(a)")) + " EMC", {"a 0,0,0 F5"}},
        // A property list given by name reaches the device with the dictionary it names, so its item is read.
        {"/P /MC0 BDC " + text("(named)") + " EMC", {"named 0,0,0 F5"}},
    });
}

TEST_F(MarkedContentDev, CharactersLeftOut)
{
    std::string overflow;
    for (int i = 0; i < 16; ++i) {
        overflow += "100000000000000000000 0 0 100000000000000000000 0 0 cm ";
    }
    expectSpans({
        // The soft hyphen is dropped; a glyph without Unicode adds nothing and, red as it is, splits nothing.
        {item(0, text("(a-b)")), {"ab 0,0,0 F5"}},
        {item(0, "BT /F1 10 Tf 10 50 Td (a) Tj 1 0 0 rg (x) Tj 0 g (b) Tj ET"), {"ab 0,0,0 F5"}},
        // Off the page: left of it, below it, right of it, above it.
        {item(0, "BT /F1 10 Tf -100 50 Td (a) Tj 100 0 Td (b) Tj ET"), {"b 0,0,0 F5"}},
        {item(0, "BT /F1 10 Tf 10 150 Td (a) Tj ET BT /F1 10 Tf 10 -20 Td (b) Tj ET BT /F1 10 Tf 10 100 Td (c) Tj ET"),
         {"c 0,0,0 F5"}},
        {item(0, "BT /F1 10 Tf 201 50 Td (a) Tj ET BT /F1 10 Tf 200 100 Td (b) Tj ET"), {"b 0,0,0 F5"}},
        // The test uses the glyph's advance without the spacing: 'a' is 5.56 wide, the space 2.78.
        {item(0, "BT /F1 10 Tf -6 50 Td 10 Tc (a) Tj ET BT /F1 10 Tf -5.5 50 Td 10 Tc (b) Tj ET"), {"b 0,0,0 F5"}},
        {item(0, "BT /F1 10 Tf -3 50 Td 10 Tw ( ) Tj ET BT /F1 10 Tf -2.7 50 Td 10 Tw ( ) Tj ET"),
         {"  0,0,0 F5"}},
        {item(0, "BT /F1 10 Tf -3 50 Td 10 Tc 50 Tz (a) Tj ET BT /F1 10 Tf -2.7 50 Td 10 Tc 50 Tz (b) Tj ET"),
         {"b 0,0,0 F5"}},
        // A matrix overflowed to infinity puts the origin nowhere: such a position would pass every comparison.
        {item(0, "q " + overflow + "BT /F1 10 Tf (a) Tj ET Q " + text("(b)")), {"b 0,0,0 F5"}},
    });
}

TEST_F(MarkedContentDev, TheItemsStream)
{
    // The form's item 0 is not the page's item 0.
    EXPECT_EQ(collect("/Fm Do"), std::vector<std::string>{});
    EXPECT_EQ(collect(item(0, text("(page)")) + " /Fm Do", 0, Object(Ref{7, 0})), std::vector<std::string>{"inform 0,0,0 F5"});
    EXPECT_EQ(collect(item(0, text("(page)")) + " /Fm Do"), std::vector<std::string>{"page 0,0,0 F5"});
    EXPECT_EQ(collect("/Fm Do", 0, Object(Ref{8, 0})), std::vector<std::string>{});
}

TEST_F(MarkedContentDev, FontChanges)
{
    PdfBuilder pdf;
    const int helveticaNum = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const int timesNum = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
    // A composite font without an encoding cannot be built.
    const int brokenNum = pdf.add("<< /Type /Font /Subtype /Type0 /BaseFont /Broken /DescendantFonts [<< /Type /Font "
                                  "/Subtype /CIDFontType2 /BaseFont /Broken /CIDSystemInfo << /Registry (Adobe) "
                                  "/Ordering (Identity) /Supplement 0 >> >>] >>");
    auto font = [&](int num) -> std::shared_ptr<GfxFont> {
        const Object dict = pdf.fetch(num);
        return GfxFont::makeFont(pdf.xref(), "F", Ref{num, 0}, dict.getDictPtr());
    };
    ErrorCapture errors;
    const std::shared_ptr<GfxFont> helvetica = font(helveticaNum);
    const std::shared_ptr<GfxFont> helveticaAgain = font(helveticaNum);
    const std::shared_ptr<GfxFont> times = font(timesNum);
    const std::shared_ptr<GfxFont> broken = font(brokenNum);
    ASSERT_TRUE(helvetica && helveticaAgain && times && broken);
    ASSERT_FALSE(broken->isOk());
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Missing Encoding entry in Type 0 font"});

    MarkedContentOutputDev dev(0, Object(objNull));
    // Without a current font, only a font that was built successfully is a change.
    EXPECT_FALSE(dev.needFontChange(nullptr));
    EXPECT_FALSE(dev.needFontChange(broken));
    EXPECT_TRUE(dev.needFontChange(helvetica));

    // Text in Helvetica makes it the current font.
    const PDFRectangle box(0, 0, 200, 100);
    GfxState state(72, 72, &box, 0, true);
    dev.startPage(1, &state, nullptr);
    Object props = testsupport::parseObject("<< /MCID 0 >>");
    dev.beginMarkedContent("P", props.getDictPtr());
    state.setFont(helvetica, 10);
    const Unicode a = 'a';
    dev.drawChar(&state, 10, 50, 5, 0, 0, 0, 'a', 1, &a, 1);
    EXPECT_FALSE(dev.needFontChange(helvetica));
    // The same font object read again is the same font.
    EXPECT_FALSE(dev.needFontChange(helveticaAgain));
    EXPECT_TRUE(dev.needFontChange(times));
    EXPECT_TRUE(dev.needFontChange(nullptr));
    EXPECT_TRUE(dev.needFontChange(broken));

    // endSpan moves the text into a span and leaves none behind; a second one adds nothing.
    dev.endSpan();
    dev.endSpan();
    EXPECT_EQ(spansOf(dev), std::vector<std::string>{"a 0,0,0 F" + std::to_string(helveticaNum)});
    // Copies share the span's record.
    const TextSpan copy = dev.getTextSpans()[0];
    EXPECT_EQ(copy.getText(), dev.getTextSpans()[0].getText());
    EXPECT_TRUE(dev.isOk());
}

// tests/data/interpreter/make_tagged.py drew the items of tagged-text.pdf through cairo's tag API and wrote
// down what it drew in each: the whole text of the item, and the colour of each run in one colour.
TEST_F(MarkedContentDev, TheItemsOfATaggedDocument)
{
    std::ifstream in(testsupport::dataPath("interpreter/tagged-text-items.txt"));
    std::map<std::string, std::unique_ptr<PDFDoc>> docs;
    std::string line;
    int items = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string file, page, mcid, colours, expected;
        std::getline(fields, file, '\t');
        std::getline(fields, page, '\t');
        std::getline(fields, mcid, '\t');
        std::getline(fields, colours, '\t');
        std::getline(fields, expected);
        std::unique_ptr<PDFDoc> &doc = docs[file];
        if (!doc) {
            doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(testsupport::dataPath("interpreter/" + file)));
            ASSERT_TRUE(doc->isOk()) << file;
        }
        ErrorCapture errors;
        MarkedContentOutputDev dev(std::stoi(mcid), Object(objNull));
        doc->displayPage(&dev, std::stoi(page), 72, 72, 0, true, false, false);
        // Spans that differ only in their font merge into one run.
        std::string text;
        std::string runColours;
        std::string lastColour;
        for (const TextSpan &span : dev.getTextSpans()) {
            text += span.getText()->toStr();
            const GfxRGB &c = span.getColor();
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02x%02x%02x", compToByte(c.r), compToByte(c.g), compToByte(c.b));
            if (hex != lastColour) {
                runColours += (runColours.empty() ? "" : " ") + std::string(hex);
                lastColour = hex;
            }
        }
        const std::string where = file + " page " + page + " MCID " + mcid;
        EXPECT_EQ(text, expected) << where;
        EXPECT_EQ(runColours.empty() ? "-" : runColours, colours) << where;
        EXPECT_EQ(errors.messages(), std::vector<std::string>{}) << where;
        ++items;
    }
    EXPECT_GT(items, 0);
}

} // namespace
