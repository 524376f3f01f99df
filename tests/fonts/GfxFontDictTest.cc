// The fonts of a resource set's Font dictionary: one shared font per entry, the references of direct fonts, and
// lookup by tag.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fonts/GfxFontDict.h"
#include "objects/Dict.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

using testsupport::PdfBuilder;

namespace {

const char *const helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
// Composite by its descendant, and unusable for want of an Encoding.
const char *const unusable = "<< /Type /Font /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType2 "
                             "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >>] >>";

class FontDict : public ::testing::Test
{
protected:
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
};

TEST_F(FontDict, EntriesOfAnIndirectFontDictionary)
{
    PdfBuilder pdf;
    pdf.add(helvetica);
    // Fillers, so that the Font dictionary is object 12.
    for (int i = 2; i < 12; ++i) {
        pdf.add("null");
    }
    const int num = pdf.add("<< /F1 1 0 R /F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> /F3 5 /F4 " +
                            std::string(unusable) + " /F5 99 0 R >>");
    ASSERT_EQ(num, 12);
    const Object fonts = pdf.fetch(num);
    testsupport::ErrorCapture errors;
    const GfxFontDict dict(pdf.xref(), {num, 0}, fonts.getDictPtr());
    ASSERT_EQ(dict.getNumFonts(), 5);
    ASSERT_TRUE(dict.getFont(0));
    EXPECT_EQ(dict.getFont(0)->getID(), (Ref{1, 0}));
    EXPECT_EQ(dict.getFont(0)->getTag(), "F1");
    ASSERT_TRUE(dict.getFont(1));
    EXPECT_EQ(dict.getFont(1)->getID(), (Ref{1, 100012}));
    EXPECT_EQ(*dict.getFont(1)->getName(), "Times-Roman");
    EXPECT_FALSE(dict.getFont(2));
    EXPECT_FALSE(dict.getFont(3)); // made, not ok, dropped
    EXPECT_FALSE(dict.getFont(4));

    EXPECT_EQ(dict.lookup("F2"), dict.getFont(1));
    EXPECT_EQ(dict.lookup("F3"), nullptr);
    EXPECT_EQ(dict.lookup("F4"), nullptr);
    EXPECT_EQ(dict.lookup("F"), nullptr);
    EXPECT_EQ(dict.lookup("F22"), nullptr);
    EXPECT_EQ(errors.count("font resource is not a dictionary"), 2); // F3 and the missing F5
    EXPECT_EQ(errors.count("Missing Encoding entry in Type 0 font"), 1);
    for (const testsupport::ErrorRecord &r : errors.records()) {
        if (r.message == "font resource is not a dictionary") {
            EXPECT_EQ(r.category, errSyntaxError);
        }
    }
}

TEST_F(FontDict, DirectFontDictionaries)
{
    PdfBuilder pdf;
    pdf.add(helvetica);
    // Two resource sets with byte-identical direct fonts, and one whose font differs.
    const int first = pdf.add("<< /Font << /A 1 0 R /B << /Type /Font /Subtype /Type1 >> >> >>");
    const int second = pdf.add("<< /Font << /B << /Type /Font /Subtype /Type1 >> >> >>");
    const int third = pdf.add("<< /Font << /B << /Type /Font /Subtype /Type1 /BaseFont /X >> >> >>");
    auto fontsOf = [&](int num) {
        const Object resources = pdf.fetch(num);
        const Object fonts = resources.dictLookupFetched("Font");
        return std::make_unique<GfxFontDict>(pdf.xref(), Ref::INVALID(), fonts.getDictPtr());
    };
    const auto a = fontsOf(first), b = fontsOf(second), c = fontsOf(third);
    EXPECT_EQ(a->lookup("A")->getID(), (Ref{1, 0}));
    // FNV-1a of "d", 2 as four bytes, "Type", "nFont", "Subtype", "nType1" is 0x016F8467 (Python).
    EXPECT_EQ(a->lookup("B")->getID(), (Ref{24085607, 100000}));
    EXPECT_EQ(b->lookup("B")->getID(), a->lookup("B")->getID());
    EXPECT_NE(c->lookup("B")->getID(), a->lookup("B")->getID());
    EXPECT_EQ(c->lookup("B")->getID().gen, 100000);
    // Equal references, but each resource set has its own font object.
    EXPECT_NE(a->lookup("B"), b->lookup("B"));
}

TEST_F(FontDict, LookupTakesTheFirstFontOfATag)
{
    PdfBuilder pdf;
    pdf.add(helvetica);
    pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    // The parser keeps both entries of a repeated key; the first usable one is found.
    const int num = pdf.add("<< /F1 5 /F1 1 0 R /F1 2 0 R >>");
    const Object fonts = pdf.fetch(num);
    testsupport::ErrorCapture errors;
    const GfxFontDict dict(pdf.xref(), {num, 0}, fonts.getDictPtr());
    ASSERT_EQ(dict.getNumFonts(), 3);
    ASSERT_TRUE(dict.lookup("F1"));
    EXPECT_EQ(*dict.lookup("F1")->getName(), "Helvetica");
}

// The document's fonts are shared by reference: two resource sets naming one font under different tags get one
// font, each finding it under its own tag, and a font that gave nothing is not built (and reported) again. A
// Type 3 font, bound to the table it was read through, and a direct font stay with their dictionary.
TEST_F(FontDict, DocumentFontsAreSharedByReference)
{
    PdfBuilder pdf;
    pdf.add(helvetica);
    pdf.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << >> "
            "/Encoding << /Differences [] >> >>");
    pdf.add(unusable);
    const int first = pdf.add("<< /A 1 0 R /T 2 0 R /U 3 0 R /D " + std::string(helvetica) + " >>");
    const int second = pdf.add("<< /B 1 0 R /T 2 0 R /U 3 0 R /D " + std::string(helvetica) + " >>");
    GfxDocFonts docFonts;
    testsupport::ErrorCapture errors;
    const Object firstFonts = pdf.fetch(first), secondFonts = pdf.fetch(second);
    const GfxFontDict a(pdf.xref(), {first, 0}, firstFonts.getDictPtr(), &docFonts);
    const GfxFontDict b(pdf.xref(), {second, 0}, secondFonts.getDictPtr(), &docFonts);
    ASSERT_TRUE(a.lookup("A"));
    EXPECT_EQ(a.lookup("A"), b.lookup("B"));
    EXPECT_EQ(a.lookup("B"), nullptr);
    EXPECT_EQ(b.lookup("A"), nullptr);
    EXPECT_EQ(a.lookup("U"), nullptr);
    EXPECT_EQ(errors.count("Missing Encoding entry in Type 0 font"), 1);
    ASSERT_TRUE(a.lookup("T") && b.lookup("T"));
    EXPECT_EQ(a.lookup("T")->getType(), fontType3);
    EXPECT_NE(a.lookup("T"), b.lookup("T"));
    ASSERT_TRUE(a.lookup("D") && b.lookup("D"));
    EXPECT_NE(a.lookup("D"), b.lookup("D"));

    // Without the document's fonts each dictionary builds its own.
    const GfxFontDict alone(pdf.xref(), {first, 0}, firstFonts.getDictPtr());
    EXPECT_NE(alone.lookup("A"), a.lookup("A"));
}

TEST(FontDictHash, ObjectsAddTheirTypeLetterAndContent)
{
    // Expected values from a Python FNV-1a over the bytes named in each row.
    PdfBuilder pdf;
    const int stream = pdf.add(PdfBuilder::stream("", "data"));
    const int num = pdf.add("[<< >> true -2 0.5 (ab) /ab null [1 /a] << /a 1 >> 3 0 R 99999999999 " +
                            PdfBuilder::ref(stream) + "]");
    const Object array = pdf.fetch(num);
    struct Case
    {
        const char *bytes;
        std::uint32_t hash;
    } cases[] = {
        {"d 00000000", 0x228AB8A3u},
        {"b 01", 0x9C2C3DECu},
        {"i feffffff", 0x136727B1u},
        {"r 000000000000e03f", 0x8839F7D8u},
        {"s a b", 0xE41CA8E1u},
        {"n a b", 0x238F00D6u},
        {"z", 0xFF0C53ADu},
        {"a 02000000 i 01000000 n a", 0x63FC560Du},
        {"d 01000000 a i 01000000", 0xCA42B4B1u},
        {"f 03000000 00000000", 0xBA9D40DAu},
        {"u (a 64-bit integer)", 0xF00C3C10u},
    };
    ASSERT_EQ(array.arrayGetLength(), static_cast<int>(std::size(cases)) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(
            GfxFontDict::hashFontObject(array.getArrayItemUnfetched(static_cast<int>(i)), GfxFontDict::fnvOffsetBasis),
            cases[i].hash)
            << cases[i].bytes;
    }
    // A stream adds nothing at all.
    const Object streamObj = pdf.fetch(stream);
    EXPECT_EQ(GfxFontDict::hashFontObject(streamObj, 12345u), 12345u);
}

} // namespace
