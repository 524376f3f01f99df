// Stamps: the standard drawings they scale onto their rectangle, the custom images they place there and write
// into the document, and the image objects of those images.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "annotations/AnnotDrawings.h"
#include "annotations/AnnotStamp.h"
#include "tests/annotations/GeneratedAppearances.h"

namespace {

using generated::annotOf;
using generated::contentOf;
using generated::drawPage;
using generated::entryOf;
using generated::pageOf;
using generated::resourceOf;
using testsupport::printObject;

// Null when the annotation found is of another class. The dynamic_cast makes a wrong subtype show
// up in a test as a null pointer, which the first test asserts on before it calls any stamp
// method.
AnnotStamp *stampOf(PDFDoc *doc)
{
    return dynamic_cast<AnnotStamp *>(annotOf(doc));
}

// Gives the content stream of one standard drawing as a std::string, so that a test can join a
// matrix and a q/Q pair around it with + and compare the result with the stamp's form.
std::string stampDrawing(const char *name)
{
    return findStampDrawing(name).content;
}

// The object is no longer in the document: its number is free, or was given to a new object.
bool isGone(PDFDoc *doc, Ref ref)
{
    // Checking the type alone is not enough, since a freed number can be handed out again. If
    // object 5 0 is deleted and 5 is then reused, the entry is in use but under generation 1, so
    // the reference 5 0 still counts as gone. The number must be one the table has, because the
    // entry is read without a null check.
    const XRefEntry *entry = doc->getXRef()->getEntry(ref.num);
    return entry->type == xrefEntryFree || entry->gen != ref.gen;
}

// Builds the same text printObject gives for an unresolved reference, for example "7 0 R", so that
// expected dictionaries can be put together from references known at run time only.
std::string refText(Ref ref)
{
    return std::to_string(ref.num) + " " + std::to_string(ref.gen) + " R";
}

TEST(AnnotStamp, ScalesTheStandardStampOfItsNameOntoTheRectangle)
{
    // One row per way of choosing a drawing: the annotation's entries, the icon name the stamp
    // reports, and the complete content of its inner form.
    struct Case
    {
        std::string entries;
        std::string icon;
        std::string content;
    };
    // Each matrix is the rectangle's size divided by the drawing's own size. Approved is
    // 127.008179 by 26.484743, so a 100 by 30 rectangle gives 0.787351 and 1.132728, while the
    // second row has just that size at (10, 10) and gives 1 and 1: the corner does not enter the
    // matrix. Width and height scale apart, as the Sold row shows with 1 and 2. A missing /Name,
    // or one that is a string, reads as Draft. An unknown name is still reported as the icon but
    // draws Draft.
    const Case cases[] = {
        {"/Rect [0 0 100 30] /Name /Approved", "Approved",
         "0.787351 0 0 1.132728 0 0 cm\nq\n" + stampDrawing("Approved") + "Q\n"},
        {"/Rect [10 10 137.008179 36.484743] /Name /Approved", "Approved",
         "1 0 0 1 0 0 cm\nq\n" + stampDrawing("Approved") + "Q\n"},
        {"/Rect [0 0 159.516358 26.484743]", "Draft", "2 0 0 1 0 0 cm\nq\n" + stampDrawing("Draft") + "Q\n"},
        {"/Rect [0 0 159.516358 26.484743] /Name /Frobnicate", "Frobnicate",
         "2 0 0 1 0 0 cm\nq\n" + stampDrawing("Draft") + "Q\n"},
        {"/Rect [0 0 159.516358 26.484743] /Name (Sold)", "Draft",
         "2 0 0 1 0 0 cm\nq\n" + stampDrawing("Draft") + "Q\n"},
        {"/Rect [0 0 74.508179 52.969486] /Name /Sold", "Sold", "1 0 0 2 0 0 cm\nq\n" + stampDrawing("Sold") + "Q\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /Stamp " + c.entries + " >>"});
        AnnotStamp *stamp = stampOf(doc.get());
        ASSERT_NE(stamp, nullptr);
        EXPECT_EQ(stamp->getIcon(), c.icon);
        // Drawing the page is what generates the appearance here; reading it back below relies on
        // that having happened.
        drawPage(doc.get());
        const Object appearance = stamp->getAppearance();
        // The appearance has two levels. The outer form invokes Fm0, and it is Fm0 that holds the
        // scaling matrix and the standard drawing.
        const Object drawing = resourceOf(appearance, "XObject", "Fm0");
        EXPECT_EQ(contentOf(drawing), c.content);
        EXPECT_EQ(entryOf(*stamp, "AP"), "null") << "kept in memory";
    }
}

TEST(AnnotStamp, DrawsThroughAnOuterGraphicsStateAtEveryOpacity)
{
    // An absent /CA and a /CA of 1 both give an empty GS0. An opacity below 1 puts the same value
    // into /CA and /ca, so strokes and fills fade alike.
    for (const char *opacity : {"", "/CA 1", "/CA 0.5"}) {
        SCOPED_TRACE(opacity);
        std::unique_ptr<PDFDoc> doc = pageOf({std::string("<< /Subtype /Stamp /Rect [0 0 80 20] ") + opacity + " >>"});
        AnnotStamp *stamp = stampOf(doc.get());
        // Asking for the resources generates the appearance.
        const Object resources = stamp->getAppearanceResDict();
        EXPECT_EQ(printObject(resources.dictLookupFetched("ExtGState")),
                  std::string(opacity) == "/CA 0.5" ? "<< /GS0 << /CA 0.5 /ca 0.5 >> >>" : "<< /GS0 << >> >>");
        const Object appearance = stamp->getAppearance();
        // The graphics state has to be set before Fm0 is invoked. Because Fm0 is a transparency
        // group, the opacity then applies to the finished stamp as a whole and not to each
        // overlapping shape in it.
        EXPECT_EQ(contentOf(appearance), "/GS0 gs\n/Fm0 Do");
        // Compares the first 53 characters, which end with the closing bracket of /BBox, and so
        // leaves out the resources that follow. The length of 15 is 8 bytes for "/GS0 gs" with its
        // line break plus 7 for "/Fm0 Do".
        EXPECT_EQ(printObject(appearance).substr(0, 53), "stream << /Length 15 /Subtype /Form /BBox [0 0 80 20]");
        const Object drawing = resourceOf(appearance, "XObject", "Fm0");
        ASSERT_TRUE(drawing.isStream());
        EXPECT_EQ(printObject(drawing.streamGetDict()->lookup("Group")), "<< /S /Transparency >>");
        // The opacities a0 and a1 belong to the drawing itself and stay the same for each /CA
        // tried. They multiply with the outer GS0.
        EXPECT_EQ(printObject(drawing.streamGetDict()->lookup("Resources")),
                  "<< /ExtGState << /a0 << /CA 0.588235 /ca 0.588235 >> /a1 << /CA 1 /ca 1 >> >> >>");
        EXPECT_EQ(printObject(drawing.streamGetDict()->lookup("BBox")), "[0 0 80 20]");
    }
}

TEST(AnnotStamp, NewStampsAndNewNames)
{
    std::unique_ptr<PDFDoc> doc = pageOf({});
    // The rectangle has the size of the Draft drawing, so the matrix expected below is the
    // identity.
    AnnotStamp stamp(doc.get(), PDFRectangle(0, 0, 79.758179, 26.484743));
    EXPECT_EQ(stamp.getType(), Annot::typeStamp);
    EXPECT_EQ(entryOf(stamp, "Subtype"), "/Stamp");
    EXPECT_EQ(stamp.getIcon(), "Draft");
    // Generates the appearance without drawing a page. After a change of icon getAppearance
    // returns null until this has run again, as the second half of the test shows.
    stamp.updateAppearanceResDict();
    const Object first = stamp.getAppearance();
    EXPECT_EQ(contentOf(resourceOf(first, "XObject", "Fm0")), "1 0 0 1 0 0 cm\nq\n" + stampDrawing("Draft") + "Q\n");

    // Drops the appearance held in memory as well as writing /Name; otherwise the old Draft
    // drawing would go on being shown under the new name.
    stamp.setIcon("Final");
    EXPECT_EQ(stamp.getIcon(), "Final");
    EXPECT_EQ(entryOf(stamp, "Name"), "/Final");
    EXPECT_TRUE(stamp.getAppearance().isNullObject()) << "not generated again at once";
    stamp.updateAppearanceResDict();
    EXPECT_EQ(contentOf(resourceOf(stamp.getAppearance(), "XObject", "Fm0")),
              "1 0 0 1 0 0 cm\nq\n" + stampDrawing("Final") + "Q\n");
}

TEST(AnnotStamp, TheStandardDrawingsFollowTheirTable)
{
    // The band of these four is filled inside a clip of their width and stroked apart.
    const std::vector<std::string> clipped = {"Approved", "ForPublicRelease", "NotForPublicRelease", "TopSecret"};
    for (const AnnotStampDrawing &drawing : annotStampDrawings) {
        SCOPED_TRACE(drawing.name);
        const std::string content = drawing.content;
        const bool shortFlip = std::string(drawing.name) == "Approved" || std::string(drawing.name) == "AsIs" ||
                               std::string(drawing.name) == "Sold";
        // rfind with position 0 tests for a prefix. The first matrix turns the drawing upside down
        // within its height, mapping y to 26.48 - y. The last digit of that height differs for
        // three of the drawings, so both spellings have to be kept as they are in the table.
        EXPECT_EQ(content.rfind(shortFlip ? "1 0 0 -1 0 26.484744 cm\nq\n" : "1 0 0 -1 0 26.484741 cm\nq\n", 0), 0u);
        EXPECT_NE(content.find("1 1 1 rg /a0 gs\n"), std::string::npos);
        EXPECT_NE(content.find("/a1 gs\n"), std::string::npos);
        EXPECT_NE(content.find("0.797243 w\n1 J\n1 j\n"), std::string::npos);
        const bool isClipped = std::find(clipped.begin(), clipped.end(), drawing.name) != clipped.end();
        // Comparing with isClipped checks both directions: the clip must be there for the four
        // names listed and absent for the rest. The next check is its mirror image, since a
        // drawing without the clip fills and strokes its band in a single B* operator.
        EXPECT_EQ(content.find(" re W n\n") != std::string::npos, isClipped);
        EXPECT_EQ(content.find("B*\n") != std::string::npos, !isClipped);
        EXPECT_EQ(content.find("3.454725 w") != std::string::npos, std::string(drawing.name) == "Expired");
        // The closing Q matches the q after the flip, so the flipped coordinates do not leak into
        // what is drawn next.
        EXPECT_EQ(content.substr(content.size() - 2), "Q\n");
    }
}

//------------------------------------------------------------------------
// Custom images
//------------------------------------------------------------------------

TEST(AnnotStampImageHelper, AddsAnImageObjectWithItsSamplesAsGiven)
{
    std::unique_ptr<PDFDoc> doc = pageOf({});
    XRef *xref = doc->getXRef();
    // The sample count follows from the format: 2 × 1 pixels at 8 bits take 2 bytes in gray and 6
    // in RGB. The mask is built first because the image needs its reference for /SMask.
    AnnotStampImageHelper mask(doc.get(), 2, 1, ColorSpace::DeviceGray, 8, {'\x10', '\x20'});
    AnnotStampImageHelper image(doc.get(), 2, 1, ColorSpace::DeviceRGB, 8, {'a', 'b', 'c', 'd', 'e', 'f'},
                                mask.getRef());
    EXPECT_EQ(image.getWidth(), 2);
    EXPECT_EQ(image.getHeight(), 1);
    const Object obj = Object(image.getRef()).fetch(xref);
    ASSERT_TRUE(obj.isStream());
    EXPECT_EQ(printObject(obj), "stream << /Type /XObject /Subtype /Image /Width 2 /Height 1 /ImageMask false "
                                "/BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask " +
                                    std::to_string(mask.getRef().num) + " 0 R /Length 6 /Filter /FlateDecode >>");
    // Compressed only when the document is saved.
    EXPECT_EQ(testsupport::readByChar(obj.getStream()), "abcdef");
    EXPECT_EQ(printObject(Object(mask.getRef()).fetch(xref)),
              "stream << /Type /XObject /Subtype /Image /Width 2 /Height 1 /ImageMask false /BitsPerComponent 8 "
              "/ColorSpace /DeviceGray /Length 2 /Filter /FlateDecode >>");

    // Four bytes make one CMYK pixel. For the value 7 after it, which matches no known colour
    // space, the object is still added but gets no /ColorSpace entry.
    AnnotStampImageHelper cmyk(doc.get(), 1, 1, ColorSpace::DeviceCMYK, 8, {'\0', '\0', '\0', '\0'});
    EXPECT_NE(printObject(Object(cmyk.getRef()).fetch(xref)).find("/ColorSpace /DeviceCMYK"), std::string::npos);
    AnnotStampImageHelper other(doc.get(), 1, 1, static_cast<ColorSpace>(7), 8, {'\0'});
    EXPECT_EQ(printObject(Object(other.getRef()).fetch(xref)).find("/ColorSpace"), std::string::npos);

    // Removing an image also removes the mask it refers to, while unrelated images stay. The
    // helper still returns its old reference afterwards, which the checks below use.
    image.removeAnnotStampImageObject();
    EXPECT_TRUE(isGone(doc.get(), image.getRef()));
    EXPECT_TRUE(isGone(doc.get(), mask.getRef()));
    EXPECT_FALSE(isGone(doc.get(), cmyk.getRef()));
}

TEST(AnnotStamp, PlacesACustomImageAndWritesItsAppearance)
{
    std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /Stamp /Rect [20 30 120 80] /CA 0.5 >>"});
    AnnotStamp *stamp = stampOf(doc.get());
    XRef *xref = doc->getXRef();
    stamp->setCustomImage(nullptr);
    EXPECT_EQ(entryOf(*stamp, "AP"), "null") << "a null image changes nothing";

    auto mask = std::make_unique<AnnotStampImageHelper>(doc.get(), 2, 2, ColorSpace::DeviceGray, 8,
                                                        std::vector<char>(4, '\x80'));
    // Both references are copied out now, because the image helper is moved into the stamp below
    // and the checks need the numbers later, even after the objects are deleted.
    const Ref maskRef = mask->getRef();
    auto image = std::make_unique<AnnotStampImageHelper>(doc.get(), 2, 2, ColorSpace::DeviceRGB, 8,
                                                         std::vector<char>(12, '\x40'), maskRef);
    const Ref imageRef = image->getRef();
    const std::string name = "X" + std::to_string(imageRef.num);
    stamp->setCustomImage(std::move(image));

    // Unlike a standard stamp, a custom image writes its appearance into the document, so there is
    // a real object to refer to and /AP names it.
    const Ref apRef = stamp->getUpdatedAppearanceRef();
    ASSERT_NE(apRef, Ref::INVALID());
    EXPECT_EQ(entryOf(*stamp, "AP"), "<< /N " + refText(apRef) + " >>");
    EXPECT_TRUE(generated::isMarkedModified(doc.get(), *stamp));
    const Object appearance = Object(apRef).fetch(xref);
    // An image fills the unit square, so the matrix is the rectangle's size: 120 - 20 = 100 by 80
    // - 30 = 50. The q/Q pair keeps the matrix and opacity local, and the image's resource name is
    // X followed by its object number.
    EXPECT_EQ(contentOf(appearance), "q\n/GS0 gs\n100.000 0 0 50.000 0 0 cm\n/" + name + " Do\nQ\n");
    EXPECT_EQ(printObject(appearance), "stream << /Length " + std::to_string(contentOf(appearance).size()) +
                                           " /Subtype /Form /BBox [0 0 100 50] /Resources << /ExtGState << /GS0 << "
                                           "/CA 0.5 /ca 0.5 >> >> /XObject << /" +
                                           name + " " + refText(imageRef) + " >> >> >>");

    // Drawn as the soft-masked image it is.
    const std::vector<std::string> calls = drawPage(doc.get());
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string &c) { return c.rfind("drawSoftMaskedImage", 0) == 0; }),
              1)
        << testing::PrintToString(calls);

    // A second image takes the place of the first, whose objects leave the document with the old appearance.
    stamp->setCustomImage(std::make_unique<AnnotStampImageHelper>(doc.get(), 1, 1, ColorSpace::DeviceGray, 8,
                                                                  std::vector<char>(1, '\0')));
    EXPECT_TRUE(isGone(doc.get(), imageRef));
    EXPECT_TRUE(isGone(doc.get(), maskRef));
    EXPECT_TRUE(isGone(doc.get(), apRef));
    // The new appearance may reuse a number just freed. isGone tells the two apart by generation,
    // so it is asked about this reference as a whole.
    const Ref second = stamp->getUpdatedAppearanceRef();
    EXPECT_FALSE(isGone(doc.get(), second));
    EXPECT_EQ(entryOf(*stamp, "AP"), "<< /N " + refText(second) + " >>");

    // Generating it again replaces the same object.
    stamp->generateStampCustomAppearance();
    EXPECT_EQ(stamp->getUpdatedAppearanceRef(), second);
}

TEST(AnnotStampConcurrency, ImagesAndIconsChangeWhileThePageIsDrawn)
{
    std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /Stamp /Rect [0 0 100 40] >>"});
    AnnotStamp *stamp = stampOf(doc.get());
    // Draws over and over while the main thread replaces what is being drawn. The test has no
    // expectation about the pictures, since either the old or the new state may be seen.
    std::thread drawer([&] {
        for (int i = 0; i < 20; ++i) {
            drawPage(doc.get());
        }
    });
    for (int i = 0; i < 20; ++i) {
        // Even rounds set an image; odd ones alternate between two icons, with 1 and 5 giving
        // Approved and 3 and 7 giving Sold. Each kind of change thus follows the other, and the
        // last round, 19, leaves the stamp as Sold.
        if (i % 2) {
            stamp->setIcon(i % 4 == 1 ? "Approved" : "Sold");
        } else {
            stamp->setCustomImage(std::make_unique<AnnotStampImageHelper>(doc.get(), 1, 1, ColorSpace::DeviceGray,
                                                                          8, std::vector<char>(1, '\0')));
        }
    }
    // Joined before the final check, which confirms that an appearance can still be generated
    // after all the changes.
    drawer.join();
    EXPECT_TRUE(stamp->getAppearanceResDict().isDictObject());
}

} // namespace
