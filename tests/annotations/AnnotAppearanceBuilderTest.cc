/*
 * Pins down the exact text and object structure produced for annotation appearances. The builder
 * tests feed one drawing call to a fresh AnnotAppearanceBuilder and compare its whole buffer, so
 * number formatting, operator choice and line breaks all count. The form tests print the
 * dictionaries made by an Annot on a one-page document and read the stream bytes back separately.
 * The last test follows a bounding box from page coordinates to local ones and back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "annotations/Annot.h"
#include "annotations/AnnotAppearanceBuilder.h"
#include "annotations/AnnotBorder.h"
#include "annotations/AnnotColor.h"
#include "document/PDFDoc.h"
#include "graphics/Matrix.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "tests/support/PdfBuilder.h"

namespace {

using testsupport::printObject;

// Leaves points unchanged, so the expected strings show the shape's own coordinates.
constexpr Matrix identity{{1, 0, 0, 1, 0, 0}};

// The number of components picks the operator: one gives g, three rg and four k, in lower case for
// filling and upper case for stroking. A colour without components, or no colour at all, writes
// nothing.
TEST(AnnotAppearanceBuilder, ColourOperators)
{
    struct Case
    {
        std::unique_ptr<AnnotColor> color;
        bool fill;
        const char *expected;
    };
    // Filled by push_back because a case owns its colour through a unique_ptr, and an initializer
    // list could only copy its elements.
    std::vector<Case> cases;
    cases.push_back({std::make_unique<AnnotColor>(1, 0, 0), true, "1.00000 0.00000 0.00000 rg\n"});
    cases.push_back({std::make_unique<AnnotColor>(0.25, 0.5, 0.125), false, "0.25000 0.50000 0.12500 RG\n"});
    cases.push_back({std::make_unique<AnnotColor>(0.5), true, "0.50000 g\n"});
    cases.push_back({std::make_unique<AnnotColor>(0.5), false, "0.50000 G\n"});
    cases.push_back({std::make_unique<AnnotColor>(0.1, 0.2, 0.3, 0.4), true, "0.10000 0.20000 0.30000 0.40000 k\n"});
    cases.push_back({std::make_unique<AnnotColor>(0, 0, 0, 1), false, "0.00000 0.00000 0.00000 1.00000 K\n"});
    cases.push_back({std::make_unique<AnnotColor>(), true, ""});
    // Two numbers make a colour that no operator paints.
    cases.push_back({std::make_unique<AnnotColor>(*testsupport::parseObject("[0.5 0.5]").getArray()), true, ""});
    cases.push_back({nullptr, true, ""});
    for (const Case &c : cases) {
        AnnotAppearanceBuilder builder;
        builder.writeColorOperator(c.color.get(), c.fill);
        EXPECT_EQ(builder.getBuffer(), c.expected);
    }
}

// A dashed style without a D array falls back to a dash of 3, and a missing W to a width of 1. In
// the last case the style is B, so its D array is ignored and the line is solid.
TEST(AnnotAppearanceBuilder, BorderStyle)
{
    struct Case
    {
        const char *bs;
        const char *expected;
    };
    const Case cases[] = {
        {"<< /S /D /D [3 2] >>", "[ 3.00 2.00 ] 0 d\n1.00 w\n"},
        {"<< /S /D >>", "[ 3.00 ] 0 d\n1.00 w\n"},
        {"<< /W 1 >>", "[] 0 d\n1.00 w\n"},
        {"<< /W 2.5 /S /B /D [3 2] >>", "[] 0 d\n2.50 w\n"},
    };
    for (const Case &c : cases) {
        const AnnotBorderBS border(testsupport::parseObject(c.bs).getDictPtr());
        AnnotAppearanceBuilder builder;
        builder.writeBorderStyle(&border);
        EXPECT_EQ(builder.getBuffer(), c.expected) << c.bs;
    }
}

// The ellipse has centre (10, 20), x radius 4 and y radius 2, drawn as four Bézier curves. Control
// points lie about 0.5523 of a radius from the axis points: 4 × 0.5523 is 2.21, giving 12.21 and
// 7.79, and 2 × 0.5523 is 1.10, giving 21.10 and 18.90.
TEST(AnnotAppearanceBuilder, Circles)
{
    AnnotAppearanceBuilder both;
    both.appendCircle(10, 20, 4, 2, true, true);
    EXPECT_EQ(both.getBuffer(), "14.00 20.00 m\n"
                                "14.00 21.10 12.21 22.00 10.00 22.00 c\n"
                                "7.79 22.00 6.00 21.10 6.00 20.00 c\n"
                                "6.00 18.90 7.79 18.00 10.00 18.00 c\n"
                                "12.21 18.00 14.00 18.90 14.00 20.00 c\n"
                                "b\n");
    // Drops the final "b" and its newline, leaving the bare path that the other paint choices must
    // share.
    const std::string path = both.getBuffer().substr(0, both.getBuffer().size() - 2);
    struct Case
    {
        bool fill, stroke;
        const char *paint;
    };
    // With neither fill nor stroke the path is still written, but no operator paints it.
    for (const Case &c : {Case{true, false, "f\n"}, Case{false, true, "s\n"}, Case{false, false, ""}}) {
        AnnotAppearanceBuilder builder;
        builder.appendCircle(10, 20, 4, 2, c.fill, c.stroke);
        EXPECT_EQ(builder.getBuffer(), path + c.paint);
    }
}

// A positive size extends the shape towards negative x, back along the line from its end at the
// origin. The size is the full extent: 6 gives a square from -3 to 3 in y, and 4 a circle of
// radius 2 around (-2, 0). Arrow arms open at 30 degrees, so their height is 6 × tan 30°, or 3.46.
// The style value 12 draws nothing.
TEST(AnnotAppearanceBuilder, LineEndings)
{
    struct Case
    {
        AnnotLineEndingStyle style;
        bool fill;
        double size;
        const char *expected;
    };
    const Case cases[] = {
        // The start of a line passes a negative size, which mirrors the shape.
        {annotLineEndingSquare, false, -6, "0.00 -3.00 m\n6.00 -3.00 l\n6.00 3.00 l\n0.00 3.00 l\ns\n"},
        {annotLineEndingSquare, true, 6, "0.00 3.00 m\n-6.00 3.00 l\n-6.00 -3.00 l\n0.00 -3.00 l\nb\n"},
        {annotLineEndingCircle, true, 4,
         "0.00 0.00 m\n0.00 1.10 -0.90 2.00 -2.00 2.00 c\n-3.10 2.00 -4.00 1.10 -4.00 0.00 c\n"
         "-4.00 -1.10 -3.10 -2.00 -2.00 -2.00 c\n-0.90 -2.00 0.00 -1.10 0.00 0.00 c\nb\n"},
        {annotLineEndingDiamond, false, 4, "0.00 0.00 m\n-2.00 2.00 l\n-4.00 0.00 l\n-2.00 -2.00 l\ns\n"},
        // Open arrows are never filled.
        {annotLineEndingOpenArrow, true, 6, "-6.00 3.46 m\n0.00 0.00 l\n-6.00 -3.46 l\nS\n"},
        {annotLineEndingClosedArrow, true, 6, "-6.00 3.46 m\n0.00 0.00 l\n-6.00 -3.46 l\nb\n"},
        {annotLineEndingROpenArrow, false, 6, "6.00 3.46 m\n0.00 0.00 l\n6.00 -3.46 l\nS\n"},
        {annotLineEndingRClosedArrow, false, 6, "6.00 3.46 m\n0.00 0.00 l\n6.00 -3.46 l\ns\n"},
        {annotLineEndingButt, true, 6, "0.00 3.00 m\n0.00 -3.00 l S\n"},
        {annotLineEndingSlash, true, 6, "-1.50 -3.00 m\n1.50 3.00 l\nS\n"},
        {annotLineEndingNone, true, 6, ""},
        {static_cast<AnnotLineEndingStyle>(12), true, 6, ""},
    };
    for (const Case &c : cases) {
        AnnotAppearanceBuilder builder;
        builder.appendLineEnding(c.style, c.fill, identity, 0, 0, c.size);
        EXPECT_EQ(builder.getBuffer(), c.expected) << "style " << c.style << " size " << c.size;
    }

    // Every point goes through the line's matrix: here a quarter turn and a move to (100, 50).
    const Matrix turned{{0, 1, -1, 0, 100, 50}};
    AnnotAppearanceBuilder builder;
    builder.appendLineEnding(annotLineEndingSquare, false, turned, 0, 0, 6);
    EXPECT_EQ(builder.getBuffer(), "97.00 50.00 m\n97.00 44.00 l\n103.00 44.00 l\n103.00 50.00 l\ns\n");
}

TEST(AnnotAppearanceBuilder, SlashKeepsTheComputedCosine)
{
    // h · cos(π/3) is 0.5000000000000001 · h: at h = 0.29 the x offset is 0.14500000000000002 and rounds up,
    // where h / 2 would round down.
    AnnotAppearanceBuilder half;
    half.appendFormatted("{0:.2f}", 0.29 / 2);
    // An assertion, since the rest proves something only if plain halving really rounds down;
    // otherwise both ways of computing the offset would print the same.
    ASSERT_EQ(half.getBuffer(), "0.14");
    AnnotAppearanceBuilder builder;
    // The size is the full height, so h is 0.29 here.
    builder.appendLineEnding(annotLineEndingSlash, false, identity, 0, 0, 0.58);
    EXPECT_EQ(builder.getBuffer(), "-0.15 -0.29 m\n0.15 0.29 l\nS\n");
}

TEST(AnnotAppearanceBuilder, FormattedText)
{
    AnnotAppearanceBuilder builder;
    builder.appendFormatted("{0:.2f} {1:.2f} {2:d} {3:s}\n", 1.005, -0.5, 7, "re");
    builder.append("f\n");
    // 1.005 has no exact binary form and is stored slightly below, so it prints as 1.00 and not
    // 1.01. append adds its text unformatted after what is there.
    EXPECT_EQ(builder.getBuffer(), "1.00 -0.50 7 re\nf\n");
}

// Reads the decoded content from the start, so it can be called on a stream that was read before.
// The check inside is EXPECT because ASSERT cannot be used in a function that returns a value.
std::string streamData(const Object &stream)
{
    std::string data;
    Stream *str = stream.getStream();
    EXPECT_TRUE(str->rewind());
    // The value stays an int until the end test, so a byte of 0xFF is not mistaken for EOF.
    for (int c; (c = str->getChar()) != EOF;) {
        data += static_cast<char>(c);
    }
    str->close();
    return data;
}

TEST(AnnotForms, CreateFormAndResources)
{
    // Declared before the annotation, which holds a plain pointer to it, so that the document is
    // destroyed last.
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(testsupport::buildPagesPdf({testsupport::plainPage}));
    Annot annot(doc.get(), PDFRectangle(0, 0, 10, 10));
    const double bbox[4] = {0, 0, 10.5, 20};

    // Null resources leave out the Resources entry altogether, and an empty drawing still gives a
    // valid stream of length 0.
    const Object empty = annot.createForm("", bbox, false, Object(objNull));
    ASSERT_TRUE(empty.isStream());
    EXPECT_EQ(printObject(empty), "stream << /Length 0 /Subtype /Form /BBox [0 0 10.5 20] >>");
    EXPECT_EQ(streamData(empty), "");

    // Opacity 1 and no blend mode leave the graphics state empty, but its name is still defined
    // for content that refers to it.
    Object resources(annot.createResourcesDict(nullptr, Object(objNull), "GS0", 1, nullptr));
    EXPECT_EQ(printObject(resources), "<< /ExtGState << /GS0 << >> >> >>");
    // The resources are moved into the form, which is why they are printed before this line.
    const Object grouped = annot.createForm("0 g\n", bbox, true, std::move(resources));
    EXPECT_EQ(printObject(grouped), "stream << /Length 4 /Subtype /Form /BBox [0 0 10.5 20] /Group << /S "
                                    "/Transparency >> /Resources << /ExtGState << /GS0 << >> >> >> >>");
    EXPECT_EQ(streamData(grouped), "0 g\n");

    Object form = annot.createForm("x", bbox, false, std::unique_ptr<Dict>());
    // One opacity sets both CA, for strokes, and ca, for fills.
    const Object faded(annot.createResourcesDict("Fm0", std::move(form), "GS1", 0.5, "Multiply"));
    EXPECT_EQ(printObject(faded), "<< /ExtGState << /GS1 << /CA 0.5 /ca 0.5 /BM /Multiply >> >> /XObject << /Fm0 "
                                  "stream << /Length 1 /Subtype /Form /BBox [0 0 10.5 20] >> >> >>");
}

// At full opacity the drawing is the form's own content. Below that, an outer form sets the
// graphics state and paints an inner one holding the drawing; as a transparency group, its
// overlapping parts are blended with the page once, as a whole.
TEST(AnnotForms, OpacityWrapsTheDrawingInAGroup)
{
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(testsupport::buildPagesPdf({testsupport::plainPage}));
    Annot annot(doc.get(), PDFRectangle(0, 0, 10, 10));
    const double bbox[4] = {0, 0, 10, 10};
    const std::string drawing = "1 0 0 rg 0 0 10 10 re f\n";

    const Object opaque = annot.createAppearanceForm(drawing, bbox, Object(objNull), 1);
    EXPECT_EQ(printObject(opaque), "stream << /Length 24 /Subtype /Form /BBox [0 0 10 10] >>");
    EXPECT_EQ(streamData(opaque), drawing);

    const Object faded = annot.createAppearanceForm(drawing, bbox, Object(objNull), 0.25);
    // These 15 bytes are the outer form's Length below, while the inner one keeps the 24 of the
    // drawing.
    EXPECT_EQ(streamData(faded), "/GS0 gs\n/Fm0 Do");
    EXPECT_EQ(printObject(faded),
              "stream << /Length 15 /Subtype /Form /BBox [0 0 10 10] /Resources << /ExtGState << /GS0 << /CA 0.25 "
              "/ca 0.25 >> >> /XObject << /Fm0 stream << /Length 24 /Subtype /Form /BBox [0 0 10 10] /Group << /S "
              "/Transparency >> >> >> >> >>");
    // Follows the names the outer content uses, to show that the drawing arrived there unchanged.
    const Object inner =
        faded.streamGetDict()->lookup("Resources").dictLookupFetched("XObject").dictLookupFetched("Fm0");
    EXPECT_EQ(streamData(inner), drawing);
}

TEST(AnnotAppearanceBounds, BoxesOfAGeneratedAppearance)
{
    // Local coordinates start at the rectangle's lower left corner, so the first box is its size,
    // 10 by 30.
    AnnotAppearanceBounds bounds(PDFRectangle(100, 200, 110, 230));
    double bbox[4];
    bounds.getBBoxRect(bbox);
    EXPECT_EQ(std::vector<double>(bbox, bbox + 4), (std::vector<double>{0, 0, 10, 30}));
    // The two points stretch the box to -5..12 by -2..40, and the border width then adds 1 on each
    // side: -6, -3, 13, 41. Adding the corner (100, 200) gives the page values 94, 197, 113 and
    // 241.
    bounds.extendTo(-5, 40);
    bounds.extendTo(12, -2);
    bounds.setBorderWidth(1);
    bounds.getBBoxRect(bbox);
    EXPECT_EQ(std::vector<double>(bbox, bbox + 4), (std::vector<double>{-6, -3, 13, 41}));
    EXPECT_EQ(
        std::vector<double>({bounds.getPageXMin(), bounds.getPageYMin(), bounds.getPageXMax(), bounds.getPageYMax()}),
        (std::vector<double>{94, 197, 113, 241}));
}

} // namespace
