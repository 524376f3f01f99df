/*
 * Feeds short PDF fragments to the small value types that annotations are built from, such as
 * colours, borders, quadrilaterals, paths and default-appearance strings, and compares what they
 * keep with the expected values. Most tests walk a table in which well-formed input stands beside
 * malformed input, so the tables record the fallback for each kind of bad entry. Text becomes an
 * object through parse, and where a type can write itself back, print turns the result into text
 * again. ErrorCapture is used where it matters whether a constructor reports a problem or stays
 * silent. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "annotations/AnnotAppearanceParams.h"
#include "annotations/AnnotBorder.h"
#include "annotations/AnnotCalloutLine.h"
#include "annotations/AnnotColor.h"
#include "annotations/AnnotPath.h"
#include "annotations/AnnotQuadrilaterals.h"
#include "annotations/DefaultAppearance.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"

namespace {

using testsupport::ErrorCapture;

Object parse(const std::string &text)
{
    return testsupport::parseObject(text);
}

// Copies getCount() components out of the colour, so an empty colour gives an empty vector and its
// values are not read.
std::vector<double> valuesOf(const AnnotColor &c)
{
    return std::vector<double>(c.getValues(), c.getValues() + c.getCount());
}

// What writeToObject made, for comparison with PDF text.
std::string print(const Object &obj)
{
    return testsupport::printObject(obj);
}

TEST(AnnotColor, FromArrays)
{
    struct Case
    {
        std::string array;
        // 0 leaves the values alone, 1 halves them and adds 0.5 (0.2 becomes 0.6), and -1 just
        // halves them (0.2 becomes 0.1). With four components, 1 halves as well, so 0.2 becomes
        // 0.1.
        int adjust;
        // The length is checked too: a fifth number is dropped, while two components are kept as
        // two.
        std::vector<double> values;
    };
    const std::vector<Case> cases = {
        {"[0.2]", 0, {0.2}},
        {"[0.2]", 1, {0.6}},
        {"[0.2 0.4 1]", -1, {0.1, 0.2, 0.5}},
        // CMYK darkens where the others lighten.
        {"[0.2 0.4 0 1]", 1, {0.1, 0.2, 0, 0.5}},
        {"[0.5 0.5]", 0, {0.5, 0.5}},
        {"[0 0 0 0 1]", 0, {0, 0, 0, 0}},
        {"[]", 0, {}},
        // Values past the range take the nearer bound; non-numbers are 0.
        {"[1.0000001 -0.01 (x)]", 0, {1, 0, 0}},
        {"[1.5]", 0, {1}},
    };
    for (const Case &c : cases) {
        const Object array = parse(c.array);
        const AnnotColor color(*array.getArray(), c.adjust);
        ASSERT_EQ(color.getCount(), static_cast<int>(c.values.size())) << c.array;
        const std::vector<double> got = valuesOf(color);
        for (size_t i = 0; i < got.size(); ++i) {
            // Adjusted values are results of floating-point arithmetic, so they are compared with
            // a tolerance of a few units in the last place.
            EXPECT_DOUBLE_EQ(got[i], c.values[i]) << c.array << " " << i;
        }
    }
    // A colour without components is written as null, not as an empty array.
    EXPECT_TRUE(AnnotColor().writeToObject(nullptr).isNullObject());
    EXPECT_EQ(print(AnnotColor(*parse("[0.5 0.25]").getArray()).writeToObject(nullptr)), "[0.5 0.25]");
    EXPECT_EQ(print(AnnotColor(0, 1, 0.5).writeToObject(nullptr)), "[0 1 0.5]");
}

TEST(AnnotBorder, ArrayForm)
{
    struct Case
    {
        std::string array;
        double width;
        std::vector<double> dash;
        AnnotBorder::AnnotBorderStyle style;
    };
    // One bad entry voids the whole array: too few entries, a dash that is not an array, a
    // negative dash length or a radius that is not a number each give width 0 and a solid style,
    // even where the width itself was readable.
    const std::vector<Case> cases = {
        {"[0 0 2 [3 2]]", 2, {3, 2}, AnnotBorder::borderDashed},
        {"[0 0 2 [3 -1]]", 0, {}, AnnotBorder::borderSolid},
        {"[0 0]", 0, {}, AnnotBorder::borderSolid},
        {"[0 0 1 5]", 0, {}, AnnotBorder::borderSolid},
        {"[(a) 0 1 [3]]", 0, {}, AnnotBorder::borderSolid},
        {"[1 2 3]", 3, {}, AnnotBorder::borderSolid},
        // Only the first ten entries are checked; the rest are kept as 0.
        {"[0 0 1 [1 1 1 1 1 1 1 1 1 1 -5 (x)]]", 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}, AnnotBorder::borderDashed},
    };
    for (const Case &c : cases) {
        // The parsed object is a temporary that is gone after this statement, so the border must
        // take what it needs during construction.
        const AnnotBorderArray border(*parse(c.array).getArray());
        EXPECT_EQ(border.getWidth(), c.width) << c.array;
        EXPECT_EQ(border.getDash(), c.dash) << c.array;
        EXPECT_EQ(border.getStyle(), c.style) << c.array;
        EXPECT_EQ(border.getType(), AnnotBorder::typeArray);
    }
    const AnnotBorderArray border(*parse("[1 2 3 [4 5]]").getArray());
    // The first two numbers have no check of their own in the table; writing the array back shows
    // that they are kept.
    EXPECT_EQ(print(border.writeToObject(nullptr)), "[1 2 3 [4 5]]");
    // The copy is made and used through the base class, so getting the array form back shows that
    // copy() keeps the concrete type.
    const std::unique_ptr<AnnotBorder> copy = border.copy();
    EXPECT_EQ(print(copy->writeToObject(nullptr)), "[1 2 3 [4 5]]");
    EXPECT_EQ(copy->getStyle(), AnnotBorder::borderDashed);
}

TEST(AnnotBorder, StyleDictionary)
{
    struct Case
    {
        std::string dict;
        double width;
        std::vector<double> dash;
        AnnotBorder::AnnotBorderStyle style;
        std::string written;
    };
    // Here a bad entry is replaced on its own and the rest is still used, unlike in the array
    // form. A dashed style without a usable /D gets [3], an unknown style name becomes solid and a
    // width that is not a number becomes 1. The written form spells out these defaults, and /D
    // appears with the dashed style.
    const std::vector<Case> cases = {
        {"<< /S /D >>", 1, {3}, AnnotBorder::borderDashed, "<< /W 1 /S /D /D [3] >>"},
        {"<< /S /D /D [2 1] /W 4 >>", 4, {2, 1}, AnnotBorder::borderDashed, "<< /W 4 /S /D /D [2 1] >>"},
        {"<< /S /D /D [-2] >>", 1, {3}, AnnotBorder::borderDashed, "<< /W 1 /S /D /D [3] >>"},
        {"<< /S /Dashed >>", 1, {}, AnnotBorder::borderSolid, "<< /W 1 /S /S >>"},
        {"<< /S /U /W 0.5 >>", 0.5, {}, AnnotBorder::borderUnderlined, "<< /W 0.5 /S /U >>"},
        {"<< /S /B >>", 1, {}, AnnotBorder::borderBeveled, "<< /W 1 /S /B >>"},
        {"<< /S /I /W (x) >>", 1, {}, AnnotBorder::borderInset, "<< /W 1 /S /I >>"},
        {"<< /S /Q >>", 1, {}, AnnotBorder::borderSolid, "<< /W 1 /S /S >>"},
    };
    for (const Case &c : cases) {
        const Object dict = parse(c.dict);
        const AnnotBorderBS border(dict.getDictPtr());
        EXPECT_EQ(border.getWidth(), c.width) << c.dict;
        EXPECT_EQ(border.getDash(), c.dash) << c.dict;
        EXPECT_EQ(border.getStyle(), c.style) << c.dict;
        EXPECT_EQ(print(border.writeToObject(nullptr)), c.written) << c.dict;
        EXPECT_EQ(print(border.copy()->writeToObject(nullptr)), c.written) << c.dict;
    }
    // Without a dictionary the border has width 1, whereas an invalid border array ends up with
    // width 0.
    const AnnotBorderBS plain;
    EXPECT_EQ(plain.getWidth(), 1);
    EXPECT_EQ(plain.getStyle(), AnnotBorder::borderSolid);
    EXPECT_EQ(plain.getType(), AnnotBorder::typeBS);
}

TEST(AnnotQuadrilaterals, FromArrays)
{
    struct Case
    {
        std::string array;
        int count;
        std::vector<std::string> messages;
    };
    // A length that is not a multiple of 8 empties the list silently, losing the complete first
    // quadrilateral too. An entry that is not a number empties it as well, but with a message.
    const std::vector<Case> cases = {
        {"[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16]", 2, {}},
        {"[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15]", 0, {}},
        {"[1 2 3 /N 5 6 7 8]", 0, {"Invalid QuadPoint in annot"}},
        {"[]", 0, {}},
    };
    for (const Case &c : cases) {
        ErrorCapture errors;
        const AnnotQuadrilaterals quads(*parse(c.array).getArray());
        EXPECT_EQ(quads.getQuadrilateralsLength(), c.count) << c.array;
        EXPECT_EQ(errors.messages(), c.messages) << c.array;
    }
    const AnnotQuadrilaterals quads(*parse("[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16]").getArray());
    // Quadrilaterals are numbered from 0 and take 8 numbers each, so X1 of number 1 is the 9th
    // value and its Y4 the 16th.
    EXPECT_EQ(quads.getX1(1), 9);
    EXPECT_EQ(quads.getY4(1), 16);
    EXPECT_EQ(quads.getX3(0), 5);
    // An index past the end or below 0 gives 0 instead of reading outside the array.
    EXPECT_EQ(quads.getX1(2), 0);
    EXPECT_EQ(quads.getY1(-1), 0);
}

TEST(AnnotPath, FromArrays)
{
    // One capture spans the whole test, so the order counts: the list must still be empty after
    // the entry that is not a number, and then hold just the odd-length message.
    ErrorCapture errors;
    const AnnotPath path(*parse("[1 2 3 4]").getArray());
    ASSERT_EQ(path.getCoordsLength(), 2);
    EXPECT_EQ(path.getX(1), 3);
    EXPECT_EQ(path.getY(1), 4);
    EXPECT_EQ(path.getX(2), 0);
    EXPECT_EQ(path.getY(-1), 0);
    // Unlike a quadrilateral list, a path with an entry that is not a number becomes empty without
    // a message.
    EXPECT_EQ(AnnotPath(*parse("[1 2 (a) 4]").getArray()).getCoordsLength(), 0);
    EXPECT_TRUE(errors.messages().empty());
    EXPECT_EQ(AnnotPath(*parse("[1 2 3 4 5]").getArray()).getCoordsLength(), 0);
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Bad Annot Path"});

    const AnnotCalloutMultiLine knee(1, 2, 3, 4, 5, 6);
    const AnnotCalloutLine &line = knee;
    // The cast from the base reference is how code holding a callout line can tell whether it has
    // a third point.
    EXPECT_NE(dynamic_cast<const AnnotCalloutMultiLine *>(&line), nullptr);
    EXPECT_EQ(line.getX2(), 3);
    EXPECT_EQ(knee.getY3(), 6);
}

TEST(DefaultAppearance, ParsesAndWrites)
{
    struct Case
    {
        std::string da;
        std::string fontName;
        // -1 stands for a string that sets no size.
        double size;
        std::vector<double> color; // empty: no colour
        bool hasColor;
    };
    // The last operator wins, for fonts as for colours: "1 g 0 0 1 rg" ends as blue and "0 0 1 rg
    // 0.5 g" as grey 0.5. A size is taken even when no font name comes before it, and a lone slash
    // gives an empty name.
    const std::vector<Case> cases = {
        {"0 0 1 rg /Helv 12 Tf", "Helv", 12, {0, 0, 1}, true},
        {"/Helv 12 Tf 1 g 0 0 1 rg", "Helv", 12, {0, 0, 1}, true},
        {"/Helv 12 Tf 0 0 1 rg 0.5 g", "Helv", 12, {0.5}, true},
        {"12 Tf", "", 12, {}, false},
        {"", "", -1, {}, false},
        {"/ 9 Tf 0.1 0.2 0.3 0.4 k", "", 9, {0.1, 0.2, 0.3, 0.4}, true},
        // Stroking colour operators are not the text colour.
        {"/F1\t8\nTf 1 0 0 RG 0 G", "F1", 8, {}, false},
        // Operators without enough operands before them are passed over: g takes "rg" as its number.
        {"rg g k /F 10 Tf /G 11 Tf", "G", 11, {0}, true},
    };
    for (const Case &c : cases) {
        const DefaultAppearance da(c.da);
        EXPECT_EQ(da.getFontName(), c.fontName) << c.da;
        EXPECT_EQ(da.getFontPtSize(), c.size) << c.da;
        // A string without a fill colour gives a null pointer, not an empty colour, so this has to
        // hold before the pointer is dereferenced.
        ASSERT_EQ(da.getFontColor() != nullptr, c.hasColor) << c.da;
        if (c.hasColor) {
            EXPECT_EQ(valuesOf(*da.getFontColor()), c.color) << c.da;
        }
    }
    // The colour line comes first, with five decimals, and the font size has two. The number of
    // components picks the operator: 1 gives g, 3 give rg and 4 give k.
    EXPECT_EQ(DefaultAppearance("Helv", 12, std::make_unique<AnnotColor>(0)).toAppearanceString(),
              "0.00000 g\n/Helv 12.00 Tf\n");
    // With an empty font name the whole Tf line is left out, and the size 12 with it.
    EXPECT_EQ(DefaultAppearance("", 12, std::make_unique<AnnotColor>(1, 0.5, 0.25)).toAppearanceString(),
              "1.00000 0.50000 0.25000 rg\n");
    EXPECT_EQ(DefaultAppearance("F", 9.5, std::make_unique<AnnotColor>(0, 0, 0, 1)).toAppearanceString(),
              "0.00000 0.00000 0.00000 1.00000 k\n/F 9.50 Tf\n");
    // An empty colour object writes no colour operator.
    EXPECT_EQ(DefaultAppearance("F", 9, std::make_unique<AnnotColor>()).toAppearanceString(), "/F 9.00 Tf\n");
}

TEST(AnnotAppearanceParams, BorderEffectAndIconFit)
{
    struct EffectCase
    {
        std::string dict;
        AnnotBorderEffectInfo::AnnotBorderEffectType type;
        double intensity;
    };
    // The intensity is taken for the cloudy effect; under an unknown or missing /S the /I of 2 is
    // ignored and 0 is reported.
    for (const EffectCase &c : std::vector<EffectCase>{
             {"<< /S /C /I 2 >>", AnnotBorderEffectInfo::borderEffectCloudy, 2},
             {"<< /S /C >>", AnnotBorderEffectInfo::borderEffectCloudy, 0},
             {"<< /S /Cloudy /I 2 >>", AnnotBorderEffectInfo::borderEffectNoEffect, 0},
             {"<< /I 2 >>", AnnotBorderEffectInfo::borderEffectNoEffect, 0},
         }) {
        const AnnotBorderEffectInfo info(parse(c.dict).getDictPtr());
        EXPECT_EQ(info.getEffectType(), c.type) << c.dict;
        EXPECT_EQ(info.getIntensity(), c.intensity) << c.dict;
    }

    struct FitCase
    {
        std::string dict;
        AnnotIconFitParams::AnnotIconFitScaleWhen when;
        AnnotIconFitParams::AnnotIconFitScale scale;
        double left, bottom;
        bool fullyBounds;
    };
    // In /A a number outside 0 to 1 falls back to 0.5 instead of the nearer bound, an entry that
    // is not a number becomes 0, and an array that does not have two entries is ignored. Unknown
    // /SW names mean always, and an /FB that is not a boolean counts as false.
    for (const FitCase &c : std::vector<FitCase>{
             {"<< >>", AnnotIconFitParams::scaleAlways, AnnotIconFitParams::scaleProportional, 0.5, 0.5, false},
             {"<< /A [2 0.3] >>", AnnotIconFitParams::scaleAlways, AnnotIconFitParams::scaleProportional, 0.5, 0.3,
              false},
             {"<< /A [(x) 1] /SW /B /S /A /FB true >>", AnnotIconFitParams::scaleBigger,
              AnnotIconFitParams::scaleAnamorphic, 0, 1, true},
             {"<< /A [0.1 0.2 0.3] /SW /S >>", AnnotIconFitParams::scaleSmaller, AnnotIconFitParams::scaleProportional,
              0.5, 0.5, false},
             {"<< /SW /N /S /P >>", AnnotIconFitParams::scaleNever, AnnotIconFitParams::scaleProportional, 0.5, 0.5,
              false},
             {"<< /SW /Never /FB 1 >>", AnnotIconFitParams::scaleAlways, AnnotIconFitParams::scaleProportional, 0.5,
              0.5, false},
         }) {
        const AnnotIconFitParams fit(parse(c.dict).getDictPtr());
        EXPECT_EQ(fit.getScaleWhen(), c.when) << c.dict;
        EXPECT_EQ(fit.getScale(), c.scale) << c.dict;
        EXPECT_DOUBLE_EQ(fit.getLeft(), c.left) << c.dict;
        EXPECT_DOUBLE_EQ(fit.getBottom(), c.bottom) << c.dict;
        EXPECT_EQ(fit.getFullyBounds(), c.fullyBounds) << c.dict;
    }
}

} // namespace
