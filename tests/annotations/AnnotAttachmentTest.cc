// File attachments and sounds: when they are valid, the icon names they read and the icons they draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "annotations/AnnotDrawings.h"
#include "annotations/AnnotFileAttachment.h"
#include "annotations/AnnotSound.h"
#include "tests/annotations/GeneratedAppearances.h"
#include "tests/support/ErrorCapture.h"

namespace {

using generated::annotOf;
using generated::contentOf;
using generated::drawPage;
using generated::pageOf;
using generated::resourceOf;
using testsupport::ErrorCapture;
using testsupport::printObject;

// The annotation is valid only if /FS is a string or a dictionary, directly or behind a reference.
// An icon entry of the wrong type merely brings back the default.
TEST(AnnotFileAttachment, NeedsAFileAndReadsItsIconName)
{
    struct Case
    {
        std::string entries;
        bool ok;
        std::string file;
        std::string icon;
    };
    // An unknown name such as /Foo is kept as read, while a string in /Name counts as missing and
    // gives PushPin.
    const Case cases[] = {
        {"/FS (notes.txt)", true, "(notes.txt)", "PushPin"},
        {"/FS << /Type /Filespec /F (a.txt) >> /Name /Paperclip", true, "<< /Type /Filespec /F (a.txt) >>",
         "Paperclip"},
        {"/FS 5 0 R /Name /Foo", true, "(resolved)", "Foo"},
        {"/FS (x) /Name (Tag)", true, "(x)", "PushPin"},
        {"/FS 7", false, "null", "PushPin"},
        {"", false, "null", "PushPin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        ErrorCapture errors;
        std::unique_ptr<PDFDoc> doc =
            pageOf({"<< /Subtype /FileAttachment /Rect [0 0 24 24] " + c.entries + " >>"}, {"(resolved)"});
        EXPECT_EQ(doc->getPage(1)->getAnnots()->getNumAnnots(), c.ok ? 1 : 0);
        // Listing the annotations has already built this one and reported it if bad, so the
        // capture is emptied to hold only the messages of the construction below.
        errors.clear();
        // Built directly from object 4, because an invalid annotation is left out of the page's
        // list and could not be examined there.
        AnnotFileAttachment annot(doc.get(),
                                  Object(Ref{4, 0}).fetch(doc->getXRef()), Object(Ref{4, 0}));
        EXPECT_EQ(annot.getType(), Annot::typeFileAttachment);
        EXPECT_EQ(annot.isOk(), c.ok);
        EXPECT_EQ(errors.messages(), c.ok ? std::vector<std::string>{}
                                          : std::vector<std::string>{"Bad Annot File Attachment"});
        // The file is handed out resolved: /FS 5 0 R prints as the string in object 5, not as the
        // reference.
        EXPECT_EQ(printObject(annot.getFile()), c.file);
        EXPECT_EQ(annot.getIconName()->toStr(), c.icon);
    }
}

TEST(AnnotSound, NeedsASoundAndReadsItsIconName)
{
    struct Case
    {
        std::string entries;
        bool ok;
        std::string icon;
    };
    // The sound must be a stream with /R: object 6 lacks the rate, and the dictionary in the
    // fourth row is no stream. The icon name is read even if the sound is bad, so that row still
    // gives Mic.
    const Case cases[] = {
        {"/Sound 5 0 R", true, "Speaker"},
        {"/Sound 5 0 R /Name /Mic", true, "Mic"},
        {"/Sound 6 0 R", false, "Speaker"},
        {"/Sound << /R 8000 >> /Name /Mic", false, "Mic"},
        {"", false, "Speaker"},
    };
    const std::vector<std::string> objects = {testsupport::PdfBuilder::stream("/R 8000 /C 2 /B 16 /E /Signed", "ab"),
                                              testsupport::PdfBuilder::stream("/C 2", "ab")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        ErrorCapture errors;
        std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /Sound /Rect [0 0 24 24] " + c.entries + " >>"}, objects);
        EXPECT_EQ(doc->getPage(1)->getAnnots()->getNumAnnots(), c.ok ? 1 : 0);
        errors.clear();
        AnnotSound annot(doc.get(), Object(Ref{4, 0}).fetch(doc->getXRef()), Object(Ref{4, 0}));
        EXPECT_EQ(annot.getType(), Annot::typeSound);
        EXPECT_EQ(annot.isOk(), c.ok);
        EXPECT_EQ(errors.messages(), c.ok ? std::vector<std::string>{} : std::vector<std::string>{"Bad Annot Sound"});
        EXPECT_EQ(annot.getIconName()->toStr(), c.icon);
        // The sound exists exactly when the annotation is valid; asserting this ends the test
        // before a null pointer could be used below.
        ASSERT_EQ(annot.getSound() != nullptr, c.ok);
        if (c.ok) {
            EXPECT_EQ(annot.getSound()->getSamplingRate(), 8000);
            EXPECT_EQ(annot.getSound()->getChannels(), 2);
            EXPECT_EQ(annot.getSound()->getEncoding(), Sound::soundSigned);
        }
    }
}

TEST(AnnotFileAttachment, DrawsItsIconScaledIntoTheRectangle)
{
    // Takes the lookup as a function pointer so that one helper serves both icon tables, and
    // returns a std::string so that the rows can be joined with +.
    const auto icon = [](const char *(*find)(std::string_view), const char *name) { return std::string(find(name)); };
    struct Case
    {
        std::string dict;
        std::string content;
    };
    const std::string sound = "/Subtype /Sound /Sound 5 0 R";
    const std::string file = "/Subtype /FileAttachment /FS (a)";
    // The colour is white unless /C is given, whose number of components picks the operator: one
    // gives g, three rg, four k. A name from the other type's set, such as Mic for a file, draws
    // no shape and leaves only the colour between q and Q.
    const Case cases[] = {
        {file, "q\n1 1 1 rg\n" + icon(findFileAttachmentIconDrawing, "PushPin") + "Q\n"},
        {file + " /Name /Paperclip", "q\n1 1 1 rg\n" + icon(findFileAttachmentIconDrawing, "Paperclip") + "Q\n"},
        {file + " /Name /Graph /C [0 0 1]",
         "q\n0.00000 0.00000 1.00000 rg\n" + icon(findFileAttachmentIconDrawing, "Graph") + "Q\n"},
        {file + " /Name /Tag /C [0.5]", "q\n0.50000 g\n" + icon(findFileAttachmentIconDrawing, "Tag") + "Q\n"},
        {file + " /Name /Mic", "q\n1 1 1 rg\nQ\n"},
        {sound, "q\n1 1 1 rg\n" + icon(findSoundIconDrawing, "Speaker") + "Q\n"},
        {sound + " /Name /Mic /C [0 0 0 1]",
         "q\n0.00000 0.00000 0.00000 1.00000 k\n" + icon(findSoundIconDrawing, "Mic") + "Q\n"},
        {sound + " /Name /PushPin", "q\n1 1 1 rg\nQ\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        std::unique_ptr<PDFDoc> doc = pageOf({"<< " + c.dict + " /Rect [10 20 58 32] >>"},
                                             {testsupport::PdfBuilder::stream("/R 8000", "ab")});
        // The rectangle [10 20 58 32] gives the scales 48 / 24 = 2 and 12 / 24 = 0.5, with its
        // lower left corner as the offset.
        const std::vector<std::string> calls = drawPage(doc.get());
        const Object appearance = annotOf(doc.get())->getAppearance();
        // The form keeps its 24 by 24 box whatever the rectangle is; the scaling happens when it
        // is drawn.
        EXPECT_EQ(printObject(appearance), "stream << /Length " + std::to_string(c.content.size()) +
                                               " /Subtype /Form /BBox [0 0 24 24] >>");
        EXPECT_EQ(contentOf(appearance), c.content);
        // 48 x 12 from 24 x 24.
        EXPECT_NE(std::find(calls.begin(), calls.end(), "updateCTM 2 0 0 0.5 10 20"), calls.end())
            << testing::PrintToString(calls);
    }
}

TEST(AnnotSound, DrawsItsIconAsOneGroupBelowFullOpacity)
{
    std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /Sound /Sound 5 0 R /Rect [0 0 24 24] /CA 0.4 /Name /Mic >>"},
                                         {testsupport::PdfBuilder::stream("/R 8000", "ab")});
    drawPage(doc.get());
    const Object appearance = annotOf(doc.get())->getAppearance();
    // Below full opacity the outer stream only sets the graphics state and paints an inner form,
    // so the opacity applies to the icon as a whole and not to each of its shapes.
    EXPECT_EQ(contentOf(appearance), "/GS0 gs\n/Fm0 Do");
    // /CA covers strokes and /ca fills, so both are needed.
    EXPECT_EQ(printObject(resourceOf(appearance, "ExtGState", "GS0")), "<< /CA 0.4 /ca 0.4 >>");
    EXPECT_EQ(contentOf(resourceOf(appearance, "XObject", "Fm0")),
              "q\n1 1 1 rg\n" + std::string(findSoundIconDrawing("Mic")) + "Q\n");
}

} // namespace
