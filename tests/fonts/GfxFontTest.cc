// What all fonts share: the descriptor, subset names, the standard-font names and the embedded program.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fonts/Gfx8BitFont.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/TestSupport.h"

using testsupport::PdfBuilder;

namespace {

// Fixture that builds one-off fonts from a descriptor given as PDF source. The document and the
// font dictionary are kept in members, so they outlast the call that made the font, but each
// further call to `fontWithDescriptor` replaces them.
class FontModel : public ::testing::Test
{
protected:
    // A simple font of a name no standard font has, so that only the descriptor sets its metrics.
    std::unique_ptr<Gfx8BitFont> fontWithDescriptor(const std::string &descriptor,
                                                    const std::string &baseFont = "/Face")
    {
        pdf = std::make_unique<PdfBuilder>();
        // Both arguments go in as PDF source, not as names: `baseFont` brings its own slash, and a
        // test can pass something of the wrong type, such as a string for the descriptor or a
        // number for the name.
        const int num =
            pdf->add("<< /Type /Font /Subtype /Type1 /BaseFont " + baseFont + " /FontDescriptor " + descriptor + " >>");
        dict = pdf->fetch(num);
        return fonttest::makeSimpleFont(pdf->xref(), Ref{num, 0}, dict.getDictPtr());
    }

    // Order matters: `params` is initialised from the path of `dataDir`, and on the way out the
    // font objects go first, then the parameters, then the folder.
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
    std::unique_ptr<PdfBuilder> pdf;
    Object dict;
};

TEST_F(FontModel, DescriptorEntries)
{
    // Ascent and descent are given in thousandths and their signs are put right: -750 becomes 0.75
    // and 200 becomes -0.2. Zero and values of 3000 or more in size fall back to 0.95 and -0.35,
    // while 2999 is still taken. Flags must be an integer, so 6.0 leaves the default of 2, yet a
    // weight of 900.0 is accepted. An unknown stretch name or weight draws a warning; a stretch of
    // the wrong type is passed over silently.
    struct Case
    {
        std::string descriptor;
        int flags;
        double ascent, descent;
        GfxFont::Stretch stretch;
        GfxFont::Weight weight;
        std::vector<std::string> messages;
    } cases[] = {
        {"<< /Flags 6 /Ascent -750 /Descent 200 /FontStretch /Condensed /FontWeight 700 >>",
         6,
         0.75,
         -0.2,
         GfxFont::Condensed,
         GfxFont::W700,
         {}},
        {"<< /Flags 6.0 /Ascent 0 /Descent 0 /FontStretch (Condensed) /FontWeight 450 >>",
         2,
         0.95,
         -0.35,
         GfxFont::StretchNotDefined,
         GfxFont::WeightNotDefined,
         {"Invalid Font Weight"}},
        {"<< /Ascent 32768 /Descent -3000 /FontStretch /Squashed /FontWeight 900.0 >>",
         2,
         0.95,
         -0.35,
         GfxFont::StretchNotDefined,
         GfxFont::W900,
         {"Invalid Font Stretch"}},
        {"<< /Ascent 2999 /Descent -2999 /FontStretch /UltraExpanded /FontWeight 100 >>",
         2,
         2.999,
         -2.999,
         GfxFont::UltraExpanded,
         GfxFont::W100,
         {}},
        {"(not a dictionary)", 2, 0.95, -0.35, GfxFont::StretchNotDefined, GfxFont::WeightNotDefined, {}},
    };
    for (const Case &c : cases) {
        testsupport::ErrorCapture errors;
        std::unique_ptr<Gfx8BitFont> font = fontWithDescriptor(c.descriptor);
        // The fixed-width bit is masked out of this comparison; the test of the flag bits looks at
        // it on its own.
        EXPECT_EQ(font->getFlags() & ~GfxFont::fontFixedWidth, c.flags) << c.descriptor;
        EXPECT_DOUBLE_EQ(font->getAscent(), c.ascent) << c.descriptor;
        EXPECT_DOUBLE_EQ(font->getDescent(), c.descent) << c.descriptor;
        EXPECT_EQ(font->getStretch(), c.stretch) << c.descriptor;
        EXPECT_EQ(font->getWeight(), c.weight) << c.descriptor;
        EXPECT_EQ(errors.messages(), c.messages) << c.descriptor;
        for (const testsupport::ErrorRecord &r : errors.records()) {
            EXPECT_EQ(r.category, errSyntaxWarning);
            EXPECT_EQ(r.pos, -1);
        }
    }
}

TEST_F(FontModel, DescriptorNamesFamilyBoxAndMissingWidth)
{
    testsupport::ErrorCapture errors;
    std::unique_ptr<Gfx8BitFont> font = fontWithDescriptor(
        "<< /FontName /ABCDEF+Face /FontFamily (Face Family) /FontBBox [-100 -200 /x] /MissingWidth 250 >>");
    EXPECT_EQ(*font->getEmbeddedFontName(), "ABCDEF+Face");
    EXPECT_EQ(*font->getFamily(), "Face Family");
    // Numbers are divided by 1000. The third entry is not a number and the fourth is absent, and
    // both become 0 without a message.
    EXPECT_EQ(font->getFontBBox(), (std::array<double, 4>{-0.1, -0.2, 0, 0}));
    EXPECT_DOUBLE_EQ(font->getMissingWidth(), 250); // unscaled
    EXPECT_DOUBLE_EQ(font->getWidth(128), 0.25);    // but the widths are in text space
    EXPECT_TRUE(errors.messages().empty());

    // The misspelt key is accepted in place of the right one, with a message. The family is a
    // number here instead of a string and so counts as not given.
    std::unique_ptr<Gfx8BitFont> misspelt = fontWithDescriptor("<< /Fontname /Face-Bold /FontFamily 7 >>");
    EXPECT_EQ(*misspelt->getEmbeddedFontName(), "Face-Bold");
    EXPECT_FALSE(misspelt->getFamily());
    EXPECT_EQ(errors.messages(),
              std::vector<std::string>{
                  "The file uses Fontname instead of FontName please notify the creator that the file is broken"});
}

TEST_F(FontModel, FlagBits)
{
    // 0x40000 is bold, 0x40 italic, 4 symbolic and 1 fixed width. The serif bit, 2, is not set,
    // which is why that check expects false although serif is the default without flags.
    std::unique_ptr<Gfx8BitFont> font = fontWithDescriptor("<< /Flags 262213 >>"); // 0x40045
    EXPECT_TRUE(font->isFixedWidth());
    EXPECT_FALSE(font->isSerif());
    EXPECT_TRUE(font->isSymbolic());
    EXPECT_TRUE(font->isItalic());
    EXPECT_TRUE(font->isBold());
    std::unique_ptr<Gfx8BitFont> plain = fontWithDescriptor("<< /Flags -1 >>");
    EXPECT_EQ(plain->getFlags(), -1); // kept as read
}

TEST_F(FontModel, SubsetNames)
{
    // A subset tag is exactly six capital letters and a plus sign, with at least one character
    // after it. Seven letters, a small letter or a digit among the six, or nothing after the plus
    // make the whole string an ordinary name, which is returned uncut.
    struct Case
    {
        const char *name; // null: no name
        bool subset;
        const char *withoutTag;
    } cases[] = {
        {"ABCDEF+Helvetica", true, "Helvetica"},
        {"ABCDEF+H", true, "H"},
        {"ABCDEF+", false, "ABCDEF+"},
        {"ABCDEFG+Helvetica", false, "ABCDEFG+Helvetica"},
        {"ABCdEF+Helvetica", false, "ABCdEF+Helvetica"},
        {"ABCDE1+Helvetica", false, "ABCDE1+Helvetica"},
        {"Helvetica", false, "Helvetica"},
        {nullptr, false, ""},
    };
    for (const Case &c : cases) {
        // For the case without a name, /BaseFont is the number 1, which is not accepted as a name;
        // the name without its tag is then the empty string.
        std::unique_ptr<Gfx8BitFont> font = fontWithDescriptor("<< >>", c.name ? "/" + std::string(c.name) : "1");
        EXPECT_EQ(font->isSubset(), c.subset) << (c.name ? c.name : "(none)");
        EXPECT_EQ(font->getNameWithoutSubsetTag(), c.withoutTag);
    }
}

TEST(FontNames, StandardFontsAndLigatureAlternates)
{
    // Family and style must match the standard name exactly, including case. Times has no plain
    // form and needs "Roman", whereas the upright Helvetica has an empty style and its slanted
    // form is "Oblique", not "Italic".
    EXPECT_TRUE(GfxFont::isBase14Font("Times", "Roman"));
    EXPECT_FALSE(GfxFont::isBase14Font("Times", ""));
    EXPECT_TRUE(GfxFont::isBase14Font("Helvetica", ""));
    EXPECT_TRUE(GfxFont::isBase14Font("ZapfDingbats", ""));
    EXPECT_FALSE(GfxFont::isBase14Font("helvetica", ""));
    EXPECT_FALSE(GfxFont::isBase14Font("Helvetica", "Italic"));
    EXPECT_TRUE(GfxFont::isBase14Font("Helvetica", "Oblique"));

    EXPECT_STREQ(GfxFont::getAlternateName("fi"), "f_i");
    EXPECT_STREQ(GfxFont::getAlternateName("ffl"), "f_f_l");
    // The mapping goes one way only, from the ligature name to the form with underscores; a name
    // it does not know gives null.
    EXPECT_EQ(GfxFont::getAlternateName("f_i"), nullptr);
    EXPECT_EQ(GfxFont::getAlternateName("fj"), nullptr);
}

TEST_F(FontModel, EmbeddedProgramIsReadOrGivenUp)
{
    // The objects are numbered from 1 in the order they are added, and the two font dictionaries
    // refer to the first two by these numbers.
    pdf = std::make_unique<PdfBuilder>();
    const std::string program(5000, 'x'); // longer than the first read
    pdf->add(PdfBuilder::stream("", program));
    pdf->add("<< /Not /AStream >>");
    pdf->add("<< /Subtype /TrueType /BaseFont /A /FontDescriptor << /FontFile2 1 0 R >> >>");
    pdf->add("<< /Subtype /Type1 /BaseFont /B /FontDescriptor << /FontFile 2 0 R >> >>");

    testsupport::ErrorCapture errors;
    const Object good = pdf->fetch(3);
    std::unique_ptr<Gfx8BitFont> font = fonttest::makeSimpleFont(pdf->xref(), {3, 0}, good.getDictPtr());
    // The bytes are no recognisable font, which earns a warning when the font is built, but the
    // program stays embedded and can still be read.
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Embedded font file may be invalid"});
    // Cleared so that the later check sees only what reading the program reports.
    errors.clear();
    std::optional<std::vector<unsigned char>> bytes = font->readEmbFontFile(pdf->xref());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), program);
    EXPECT_EQ(font->getEmbeddedFontID(), (Ref{1, 0}));
    EXPECT_TRUE(errors.messages().empty());

    // The Type 1 constructor reads the program for its encoding and gives the font up as not embedded.
    const Object bad = pdf->fetch(4);
    std::unique_ptr<Gfx8BitFont> broken = fonttest::makeSimpleFont(pdf->xref(), {4, 0}, bad.getDictPtr());
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Embedded font file is not a stream"});
    EXPECT_EQ(errors.records()[0].category, errSyntaxError);
    // Once given up, the font no longer counts as embedded: its reference is invalid and a further
    // read returns nothing.
    EXPECT_FALSE(broken->hasEmbeddedFont());
    EXPECT_EQ(broken->getEmbeddedFontID(), Ref::INVALID());
    EXPECT_FALSE(broken->readEmbFontFile(pdf->xref()));
}

TEST(FontLocation, MovesTakeThePath)
{
    GfxFontLoc loc;
    EXPECT_EQ(loc.substIdx, -1);
    EXPECT_EQ(loc.fontNum, 0);
    EXPECT_EQ(loc.embFontID, Ref::INVALID());
    loc.locType = gfxFontLocExternal;
    loc.fontType = fontTrueType;
    // Long enough to live on the heap in the usual string implementations, so the move hands over
    // the buffer instead of copying a few characters.
    loc.path = "/fonts/a-rather-long-path-beyond-small-strings.ttf";
    loc.substIdx = 4;
    loc.substituteName = "Helvetica";
    GfxFontLoc moved(std::move(loc));
    EXPECT_EQ(moved.path, "/fonts/a-rather-long-path-beyond-small-strings.ttf");
    EXPECT_EQ(moved.locType, gfxFontLocExternal);
    EXPECT_EQ(moved.substIdx, 4);
    EXPECT_EQ(moved.substituteName, "Helvetica");
    EXPECT_TRUE(loc.path.empty()); // NOLINT(bugprone-use-after-move): the source is left empty
    // Move assignment is tested apart from move construction, this time into an object that
    // already exists.
    GfxFontLoc assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.fontType, fontTrueType);
    EXPECT_EQ(assigned.substituteName, "Helvetica");
    EXPECT_TRUE(moved.path.empty()); // NOLINT(bugprone-use-after-move)
}

} // namespace
