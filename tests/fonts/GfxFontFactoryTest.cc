// Font creation: the kind of font found from the dictionary's Subtype, the descendant, the font-file entry and
// the embedded program, the warnings when they disagree, and the family of font built from it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fonts/Gfx8BitFont.h"
#include "fonts/GfxCIDFont.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/SfntBuilder.h"
#include "tests/support/TestSupport.h"

using testsupport::PdfBuilder;

namespace {

// Programs of each kind the identifier tells apart, as small as it lets them be.
struct Programs
{
    // Each program is built or read once here and later copied as raw bytes into stream objects.
    // pfb has to follow pfa, whose text it wraps, and the OpenType programs have to follow the two
    // CFF files they enclose.
    Programs()
    {
        // Only the cleartext head is given, ending at eexec. No encrypted part follows.
        pfa = "%!PS-AdobeFont-1.0: Face 001\n/FontName /Face def\ncurrentfile eexec\n";
        const std::string cleartext = pfa;
        pfb = std::string("\x80\x01", 2);
        // A PFB segment header holds its length as four bytes, lowest first. The cleartext is 67
        // bytes, so the loop appends 43 00 00 00 in hex, and the text itself follows.
        for (int i = 0; i < 4; ++i) {
            pfb += static_cast<char>((cleartext.size() >> (8 * i)) & 0xff);
        }
        pfb += cleartext;
        cff = testsupport::readFile(testsupport::dataPath("fontfiles/cff/NimbusRoman-Regular-Type1C.cff"));
        cffCID = testsupport::readFile(testsupport::dataPath("fontfiles/cff/NimbusRoman-Regular-CIDFontType0C.cff"));
        trueType = testsupport::trueTypeFont(3, {});
        collection = testsupport::buildCollection({testsupport::trueTypeTables(3), testsupport::trueTypeTables(3)});
        // Both OpenType programs have the same version word and a single CFF table, so only the
        // CFF inside tells them apart.
        openType = testsupport::buildSfnt({{"CFF ", cff}}, 0x4F54544F);
        openTypeCID = testsupport::buildSfnt({{"CFF ", cffCID}}, 0x4F54544F);
    }

    std::string pfa, pfb, cff, cffCID, trueType, collection, openType, openTypeCID;
    std::string garbage = "garbage that no identifier takes for a font";
};

// The static local is built on the first call, not at program start, and is then shared by the
// tests. The reference is const, so no test can alter the programs for another.
const Programs &programs()
{
    static const Programs p;
    return p;
}

// This text and the next are compared whole with the captured messages, so a change of wording in
// the font code has to be made here too.
const std::string mismatch = "Mismatch between font type and embedded font file";
const std::string invalid = "Embedded font file may be invalid";

// A font dictionary whose program, when there is one, is object 1; a Type 0 font's descendant is object 2.
struct TypeCase
{
    std::string subtype;        // of the font dictionary, "" for none
    std::string descendantType; // of a Type 0 font's descendant, "" for a simple font
    std::string fileKey;        // FontFile, FontFile2 or FontFile3; "" for no program
    std::string fileSubtype;    // of the program stream
    std::string program;
    // The type wanted both from getFontType and from the font that makeFont builds.
    GfxFontType expected;
    // The complete list in the order reported. An empty list means that getFontType must stay
    // silent.
    std::vector<std::string> messages;
};

// Gives the size of the program and not its bytes, which may be binary. A Type1 font with the pfa
// program in FontFile reads "Type1/ FontFile/ (67 bytes)".
std::string describe(const TypeCase &c)
{
    return c.subtype + "/" + c.descendantType + " " + c.fileKey + "/" + c.fileSubtype + " (" +
           std::to_string(c.program.size()) + " bytes)";
}

// The results of two separate calls on one dictionary: type, embID and messages come from
// getFontType, font from makeFont.
struct Made
{
    GfxFontType type;
    Ref embID;
    std::unique_ptr<GfxFont> font;
    std::vector<std::string> messages;
};

// Writes the case as a small document and runs both calls on it. The expected type and messages of
// the case are not read here; comparing them is left to the caller. The document is gone when this
// returns, while the font lives on, and the callers ask it only for its type, kind, font-file
// reference and state.
Made make(const TypeCase &c)
{
    PdfBuilder pdf;
    // The stream is added even when no program is wanted, so that the numbers of the later objects
    // don't shift.
    pdf.add(PdfBuilder::stream(c.fileSubtype.empty() ? "" : "/Subtype /" + c.fileSubtype, c.program));
    // Without a file key the descriptor is still there, only with no font-file entry in it.
    const std::string descriptor =
        c.fileKey.empty() ? "<< /Flags 4 >>" : "<< /Flags 4 /" + c.fileKey + " " + PdfBuilder::ref(1) + " >>";
    const std::string subtype = c.subtype.empty() ? "" : "/Subtype /" + c.subtype;
    int num = 0;
    // The descendant type, not the Subtype, chooses the layout. A simple font has its descriptor
    // in its own dictionary, a composite one in the descendant's.
    if (c.descendantType.empty()) {
        // Stands where the descendant would be, so the font is object 3 in both layouts.
        pdf.add("<< >>");
        num = pdf.add("<< /Type /Font " + subtype + " /BaseFont /Face /FontDescriptor " + descriptor + " >>");
    } else {
        pdf.add("<< /Type /Font /Subtype /" + c.descendantType +
                " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> /FontDescriptor " + descriptor + " >>");
        // The Encoding is needed for a usable font: a Type 0 font without one is reported and is
        // not ok.
        num =
            pdf.add("<< /Type /Font " + subtype + " /BaseFont /Face /Encoding /Identity-H /DescendantFonts [2 0 R] >>");
    }
    const Object dict = pdf.fetch(num);
    Made made{fontUnknownType, Ref::INVALID(), nullptr, {}};
    {
        // This capture ends with the block, so the list holds what getFontType reported and
        // nothing from makeFont. The messages have to be copied out before the block closes.
        testsupport::ErrorCapture errors;
        made.type = GfxFont::getFontType(pdf.xref(), dict.getDictPtr(), &made.embID);
        made.messages = errors.messages();
    }
    // Takes what makeFont reports while building the font. These messages are not compared.
    testsupport::ErrorCapture quiet;
    made.font = GfxFont::makeFont(pdf.xref(), "F1", {num, 0}, dict.getDictPtr());
    return made;
}

class FontCreation : public ::testing::Test
{
protected:
    // Has to be declared before params, which is built from its path. Members are destroyed in
    // reverse order, so the directory also outlasts params.
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
};

TEST_F(FontCreation, TypeFromSubtypeFontFileAndProgram)
{
    const Programs &p = programs();
    // ASSERT ends the test here if a CFF file came back empty. Otherwise the rows that use it
    // would fail one by one with misleading types.
    ASSERT_FALSE(p.cff.empty());
    ASSERT_FALSE(p.cffCID.empty());
    // With an embedded program, a recognised one outweighs the declared type: Type1 with a
    // TrueType program in FontFile gives fontTrueType and the mismatch warning. An unrecognised
    // one leaves the declared type and gives the "may be invalid" message. A Type 0 font stays
    // composite whatever it embeds, but a simple font turns composite when its CFF is CID-keyed,
    // as in the Type1C row with cffCID.
    const TypeCase cases[] = {
        // Declared only.
        {"Type1", "", "", "", "", fontType1, {}},
        {"MMType1", "", "", "", "", fontType1, {}},
        {"Type1C", "", "", "", "", fontType1C, {}},
        {"Type3", "", "", "", "", fontType3, {}},
        {"TrueType", "", "", "", "", fontTrueType, {}},
        {"Type0", "CIDFontType0", "", "", "", fontCIDType0, {}},
        {"Type0", "CIDFontType2", "", "", "", fontCIDType2, {}},
        {"Type0", "CIDFontType1", "", "", "", fontUnknownType, {}},
        {"", "", "", "", "", fontUnknownType, {"Unknown font type: '\?\?\?'"}},
        {"Type9", "", "", "", "", fontUnknownType, {"Unknown font type: 'Type9'"}},

        // FontFile.
        {"Type1", "", "FontFile", "", p.pfa, fontType1, {}},
        {"Type1", "", "FontFile", "", p.pfb, fontType1, {}},
        {"Type1", "", "FontFile", "", p.garbage, fontType1, {invalid}},
        {"Type1", "", "FontFile", "", p.trueType, fontTrueType, {mismatch}},
        {"TrueType", "", "FontFile", "", p.pfa, fontType1, {mismatch}},
        {"Type3", "", "FontFile", "", p.pfa, fontType1, {mismatch}},
        // A Type 1 program in a Type 0 font keeps the font composite.
        {"Type0", "CIDFontType0", "FontFile", "", p.pfb, fontCIDType0, {mismatch}},

        // FontFile2.
        {"TrueType", "", "FontFile2", "", p.trueType, fontTrueType, {}},
        {"TrueType", "", "FontFile2", "", p.collection, fontTrueType, {}},
        {"TrueType", "", "FontFile2", "", p.openType, fontType1COT, {mismatch}},
        {"TrueType", "", "FontFile2", "", p.garbage, fontTrueType, {invalid}},
        {"Type1", "", "FontFile2", "", p.trueType, fontTrueType, {mismatch}},
        {"Type0", "CIDFontType2", "FontFile2", "", p.trueType, fontCIDType2, {}},
        {"Type0", "CIDFontType2", "FontFile2", "", p.cff, fontCIDType0C, {mismatch}},
        {"Type0", "CIDFontType0", "FontFile2", "", p.trueType, fontCIDType2, {}},

        // FontFile3 by its Subtype.
        {"Type1", "", "FontFile3", "Type1C", p.cff, fontType1C, {}},
        {"Type1C", "", "FontFile3", "Type1C", p.cff, fontType1C, {}},
        {"TrueType", "", "FontFile3", "Type1C", p.cff, fontType1C, {mismatch}},
        {"Type1C", "", "FontFile3", "Type1C", p.cffCID, fontCIDType0C, {mismatch}},
        {"Type1", "", "FontFile3", "Type1", p.pfa, fontType1, {}},
        {"TrueType", "", "FontFile3", "TrueType", p.trueType, fontTrueType, {}},
        {"Type1", "", "FontFile3", "CIDFontType0C", p.cff, fontType1C, {mismatch}},
        {"Type0", "CIDFontType0", "FontFile3", "CIDFontType0C", p.cffCID, fontCIDType0C, {}},
        {"Type0", "CIDFontType0", "FontFile3", "CIDFontType0C", p.cff, fontCIDType0C, {}},
        {"Type0", "CIDFontType0", "FontFile3", "Type1C", p.cff, fontCIDType0C, {mismatch}},
        {"Type0", "CIDFontType2", "FontFile3", "TrueType", p.trueType, fontCIDType2, {mismatch}},
        {"Type1", "", "FontFile3", "OpenType", p.openType, fontType1COT, {}},
        {"TrueType", "", "FontFile3", "OpenType", p.trueType, fontTrueType, {mismatch}},
        {"Type3", "", "FontFile3", "OpenType", p.openType, fontType1COT, {mismatch}},
        {"Type0", "CIDFontType0", "FontFile3", "OpenType", p.openTypeCID, fontCIDType0COT, {}},
        {"Type0", "CIDFontType0", "FontFile3", "OpenType", p.openType, fontCIDType0COT, {}},
        {"Type0", "CIDFontType2", "FontFile3", "OpenType", p.trueType, fontCIDType2, {mismatch}},
        {"Type1", "", "FontFile3", "Odd", p.cff, fontType1C, {"Unknown font type 'Odd'", mismatch}},
        {"Type1", "", "FontFile3", "", p.garbage, fontType1, {"Unknown font type '\?\?\?'", invalid}},
    };
    for (const TypeCase &c : cases) {
        const Made made = make(c);
        EXPECT_EQ(made.type, c.expected) << describe(c);
        // Compares count and order too: for the Subtype Odd, the unknown type must be reported
        // before the mismatch.
        EXPECT_EQ(made.messages, c.messages) << describe(c);
        // The reference is wanted even when the program is garbage. The parentheses around Ref{1,
        // 0} keep its comma from splitting the macro's arguments.
        EXPECT_EQ(made.embID, c.fileKey.empty() ? Ref::INVALID() : (Ref{1, 0})) << describe(c);
        // makeFont has to return an object for the fontUnknownType rows as well, since the font is
        // used here without a null check.
        EXPECT_EQ(made.font->getType(), c.expected) << describe(c);
        // Relies on the order of the enum: the composite types must stand at or after
        // fontCIDType0, and the others before it.
        EXPECT_EQ(made.font->isCIDFont(), c.expected >= fontCIDType0) << describe(c);
        EXPECT_EQ(made.font->getEmbeddedFontID(), made.embID) << describe(c);
    }
}

TEST_F(FontCreation, DescendantsAndWhereTheDescriptorIs)
{
    struct Case
    {
        std::string font;
        GfxFontType expected;
        Ref embID;
        std::vector<std::string> messages;
    } cases[] = {
        {"<< /Subtype /Type0 /DescendantFonts [] >>",
         fontUnknownType,
         Ref::INVALID(),
         {"Empty DescendantFonts array in font"}},
        {"<< /Subtype /Type0 /DescendantFonts [5] >>", fontUnknownType, Ref::INVALID(), {}},
        // The descendant's descriptor counts, not the Type 0 dictionary's.
        {"<< /Subtype /Type0 /FontDescriptor << /FontFile 1 0 R >> /DescendantFonts [<< /Subtype /CIDFontType2 >>] >>",
         fontCIDType2,
         Ref::INVALID(),
         {}},
        {"<< /Subtype /Type1 /DescendantFonts [<< /Subtype /CIDFontType2 /FontDescriptor << /FontFile2 1 0 R >> >>] >>",
         fontTrueType,
         Ref{1, 0},
         {"Non-CID font with DescendantFonts array", mismatch}},
        // A reference that is not a stream: the font keeps the reference and the declared type.
        {"<< /Subtype /Type1 /FontDescriptor << /FontFile 2 0 R >> >>", fontType1, Ref{2, 0}, {}},
        {"<< /Subtype /Type1 /FontDescriptor << /FontFile3 2 0 R >> >>", fontType1, Ref{2, 0}, {}},
        // Only references count as font-file entries; the first one wins.
        {"<< /Subtype /Type1 /FontDescriptor << /FontFile 5 /FontFile2 1 0 R >> >>",
         fontTrueType,
         Ref{1, 0},
         {mismatch}},
    };
    for (const Case &c : cases) {
        PdfBuilder pdf;
        // The dictionaries above name their objects by number, so the order matters: 1 is a
        // TrueType stream, 2 a dictionary that is no stream, and the font becomes 3.
        pdf.add(PdfBuilder::stream("", programs().trueType));
        pdf.add("<< /Not /AStream >>");
        const int num = pdf.add(c.font);
        const Object dict = pdf.fetch(num);
        testsupport::ErrorCapture errors;
        // Starts from a reference that no case expects, so a row wanting Ref::INVALID() passes
        // only if getFontType writes it.
        Ref embID{7, 7};
        EXPECT_EQ(GfxFont::getFontType(pdf.xref(), dict.getDictPtr(), &embID), c.expected) << c.font;
        EXPECT_EQ(embID, c.embID) << c.font;
        EXPECT_EQ(errors.messages(), c.messages) << c.font;
        for (const testsupport::ErrorRecord &r : errors.records()) {
            // The prefix has no colon, so it matches the message about a font file's unknown
            // Subtype but not "Unknown font type: '", which is about the font's own.
            EXPECT_EQ(r.category, r.message.starts_with("Unknown font type '") || r.message == invalid
                                      ? errSyntaxError
                                      : errSyntaxWarning)
                << r.message;
            // These messages are expected to carry no file position.
            EXPECT_EQ(r.pos, -1);
        }
    }
}

TEST_F(FontCreation, NameFromBaseFontDescriptorOrName)
{
    // Only name objects count, and a string is passed over for the next source: BaseFont (Base)
    // gives way to the descriptor's Desc, and FontName (Desc) to N. A reference is followed first,
    // so 1 0 R gives Referenced.
    struct Case
    {
        std::string font;
        // nullopt asks for no name at all, which differs from an empty one.
        std::optional<std::string> name;
    } cases[] = {
        {"<< /Subtype /Type1 /BaseFont /Base /FontDescriptor << /FontName /Desc >> /Name /N >>", "Base"},
        {"<< /Subtype /Type1 /BaseFont (Base) /FontDescriptor << /FontName /Desc >> /Name /N >>", "Desc"},
        {"<< /Subtype /Type1 /FontDescriptor << /FontName (Desc) >> /Name /N >>", "N"},
        {"<< /Subtype /Type3 /Name /N >>", "N"},
        {"<< /Subtype /Type1 /BaseFont 1 0 R >>", "Referenced"},
        {"<< /Subtype /Type1 >>", std::nullopt},
    };
    for (const Case &c : cases) {
        PdfBuilder pdf;
        // Must be added first, since the BaseFont 1 0 R above points to it.
        pdf.add("/Referenced");
        const int num = pdf.add(c.font);
        const Object dict = pdf.fetch(num);
        testsupport::ErrorCapture errors;
        std::unique_ptr<GfxFont> font = GfxFont::makeFont(pdf.xref(), "F7", {num, 0}, dict.getDictPtr());
        EXPECT_EQ(font->getName(), c.name) << c.font;
        // The tag and the ID are those passed to makeFont, whichever entry gave the name.
        EXPECT_EQ(font->getTag(), "F7");
        EXPECT_EQ(font->getID(), (Ref{num, 0}));
    }
}

TEST_F(FontCreation, CompositeTypeWithoutDescendantGivesAnUnusableFont)
{
    // The program says CID-keyed, so a composite font is built from a dictionary that has no descendant.
    const Made made = make({"Type1C", "", "FontFile3", "Type1C", programs().cffCID, fontCIDType0C, {mismatch}});
    // Type and usability are separate: the font object exists and says it is composite, and only
    // isOk tells that it can't be used. GfxFontDict drops such a font, so a lookup of its tag
    // finds nothing.
    ASSERT_TRUE(made.font->isCIDFont());
    EXPECT_FALSE(made.font->isOk());
}

} // namespace
