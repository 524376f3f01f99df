/*
 * Builds small documents in memory and checks how an annotation is read from its dictionary,
 * changed through its setters and drawn. Some tests construct the annotation directly, from a
 * fetched object, a parsed dictionary or a rectangle; those about appearances, drawing and threads
 * take the one the page itself holds, because displayPage draws that one. Changes are checked
 * twice, through the getter and through the dictionary as text, since the two can differ on
 * purpose. References rely on fixed numbering: the page is object 3 and the first extra object is
 * 4.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "annotations/Annot.h"
#include "annotations/AnnotBorder.h"
#include "annotations/AnnotColor.h"
#include "annotations/Annots.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RecordingOutputDev.h"

namespace {

using testsupport::ErrorCapture;
using testsupport::printObject;

// A document of one page (object 3, with the page entries given) and further objects from 4 on.
std::unique_ptr<PDFDoc> onePage(const std::string &pageEntries, const std::vector<std::string> &extra = {},
                                const std::string &catalogEntries = "")
{
    // The bodies are numbered by position, so catalog, page tree and page are 1, 2 and 3 and the
    // first extra body is 4. Adding a body ahead of the extras would shift every reference written
    // in the tests.
    testsupport::PdfSpec spec;
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R " + catalogEntries + " >>",
                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + pageEntries + " >>"};
    spec.bodies.insert(spec.bodies.end(), extra.begin(), extra.end());
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(testsupport::buildPdf(spec));
    EXPECT_TRUE(doc->isOk());
    return doc;
}

// The box is 10 by 10 and the default content fills it with a single fill operator, which lets a
// test count fills to see whether the appearance was drawn.
std::string formStream(const std::string &data = "0 0 10 10 re f")
{
    return testsupport::PdfBuilder::stream("/Subtype /Form /BBox [0 0 10 10]", data);
}

// An annotation read from object `num` of the document.
std::unique_ptr<Annot> readAnnot(PDFDoc *doc, int num)
{
    // Passes both the resolved dictionary and the reference. Without the reference the annotation
    // would count as a direct object, and its changes could not be recorded in the cross-reference
    // table. The result is separate from the annotation the page holds for the same object.
    const Ref ref{num, 0};
    return std::make_unique<Annot>(doc, Object(ref).fetch(doc->getXRef()), Object(ref));
}

std::string entry(const Annot &annot, const char *key)
{
    // The value is looked up unresolved, so a reference prints as "3 0 R" and not as the object
    // behind it. A missing key prints as "null", which is how the tests see that an entry was
    // removed.
    return printObject(annot.getAnnotObj().dictLookupUnfetched(key));
}

TEST(Annot, ReadsTheSharedEntries)
{
    // Expected results for one dictionary. A null message means that no error is expected, apart
    // from the row with the damaged stream.
    struct Case
    {
        std::string dict;
        PDFRectangle rect;
        bool ok;
        unsigned int flags;
        const char *state;
        bool hasAppearance;
        const char *message;
    };
    const char *const badRect = "Bad bounding box for annotation";
    const char *const noState =
        "Invalid or missing AS value in annotation containing one or more appearance subdictionaries";
    // An unusable /Rect gives the unit square and isOk false, while swapped corners are just put
    // in order. The flags must be an integer, so 4.0 reads as 0. The state falls back to Off when
    // /AS does not settle it: with On and Off that still finds a stream, with On and Yes it finds
    // none. An /AS naming a state that does not exist is kept, but there is no appearance for it.
    const std::vector<Case> cases = {
        {"/Rect [10 20 5 8]", {5, 8, 10, 20}, true, 0, "Off", false, nullptr},
        {"/Rect [0 0 1]", {0, 0, 1, 1}, false, 0, "Off", false, badRect},
        {"/Rect 5", {0, 0, 1, 1}, false, 0, "Off", false, badRect},
        {"", {0, 0, 1, 1}, false, 0, "Off", false, badRect},
        // Entries that are not numbers: 0 for the first corner, 1 for the second.
        {"/Rect [(a) 2 /b 4]", {0, 2, 1, 4}, true, 0, "Off", false, nullptr},
        {"/Rect [0 0 1 1] /F 6", {0, 0, 1, 1}, true, 6, "Off", false, nullptr},
        {"/Rect [0 0 1 1] /F 4.0", {0, 0, 1, 1}, true, 0, "Off", false, nullptr},
        {"/Rect [0 0 1 1] /AP << /N 5 0 R >>", {0, 0, 1, 1}, true, 0, "Off", true, nullptr},
        {"/Rect [0 0 1 1] /AP << /N << /On 5 0 R /Off 6 0 R >> >> /AS /On", {0, 0, 1, 1}, true, 0, "On", true, nullptr},
        // Without /AS a single state is adopted; of two, neither is.
        {"/Rect [0 0 1 1] /AP << /N << /On 5 0 R >> >>", {0, 0, 1, 1}, true, 0, "On", true, noState},
        {"/Rect [0 0 1 1] /AP << /N << /On 5 0 R /Off 6 0 R >> >>", {0, 0, 1, 1}, true, 0, "Off", true, noState},
        {"/Rect [0 0 1 1] /AP << /N << /On 5 0 R /Yes 6 0 R >> >>", {0, 0, 1, 1}, true, 0, "Off", false, noState},
        {"/Rect [0 0 1 1] /AP << /N << /On 5 0 R /Off 6 0 R >> >> /AS (On)",
         {0, 0, 1, 1},
         true,
         0,
         "Off",
         true,
         noState},
        {"/Rect [0 0 1 1] /AP << /N << /On 5 0 R >> >> /AS /Yes", {0, 0, 1, 1}, true, 0, "Yes", false, nullptr},
        {"/Rect [0 0 1 1] /AP 5 0 R", {0, 0, 1, 1}, true, 0, "Off", false, nullptr},
        // A stream that cannot be opened is no appearance.
        {"/Rect [0 0 1 1] /AP << /N 7 0 R >>", {0, 0, 1, 1}, true, 0, "Off", false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        ErrorCapture errors;
        // The annotation is object 4, the two usable forms are 5 and 6, and 7 is a stream whose
        // data does not inflate.
        std::unique_ptr<PDFDoc> doc =
            onePage("", {"<< /Subtype /Square " + c.dict + " >>", formStream(), formStream(),
                         testsupport::PdfBuilder::stream("/Filter /FlateDecode", "not deflated")});
        // Drops whatever opening the document reported, so that the counts below cover the reading
        // of this one annotation.
        errors.clear();
        std::unique_ptr<Annot> annot = readAnnot(doc.get(), 4);
        EXPECT_EQ(annot->getRect(), c.rect);
        EXPECT_EQ(annot->isOk(), c.ok);
        EXPECT_EQ(annot->getFlags(), c.flags);
        EXPECT_EQ(annot->getAppearState(), c.state);
        EXPECT_EQ(annot->getAppearance().isStream(), c.hasAppearance);
        // Constructing the base class directly leaves the type unknown even though /Subtype is
        // /Square.
        EXPECT_EQ(annot->getType(), Annot::typeUnknown);
        // An expected message must come exactly once. Rows without one must be silent, except the
        // row using object 7, where the damaged stream may bring errors of its own.
        if (c.message) {
            EXPECT_EQ(errors.count(c.message), 1) << testing::PrintToString(errors.messages());
        } else if (c.dict.find("7 0 R") == std::string::npos) {
            EXPECT_TRUE(errors.messages().empty()) << testing::PrintToString(errors.messages());
        }
    }
}

TEST(Annot, ReadsContentsNameDateAndPage)
{
    std::unique_ptr<PDFDoc> doc =
        onePage("", {"<< /Subtype /Text /Rect [0 0 1 1] /Contents (note) /NM (n1) /M (D:20240102) /P 3 0 R /C [1 0 0] "
                     "/Border [0 0 2] /StructParent 7 /OC 9 0 R >>",
                     "<< /Subtype /Text /Rect [0 0 1 1] /Contents 5 /NM /n1 /P 3 /C 1 /StructParent (7) >>"});
    // Object 4 has each entry in its proper type. Its /OC points to object 9, which the document
    // lacks, and the reference is still returned unresolved.
    std::unique_ptr<Annot> full = readAnnot(doc.get(), 4);
    EXPECT_EQ(full->getContents()->toStr(), "note");
    ASSERT_NE(full->getName(), nullptr);
    EXPECT_EQ(full->getName()->toStr(), "n1");
    ASSERT_NE(full->getModified(), nullptr);
    EXPECT_EQ(full->getModified()->toStr(), "D:20240102");
    EXPECT_EQ(full->getPageNum(), 1);
    ASSERT_NE(full->getColor(), nullptr);
    EXPECT_EQ(full->getColor()->getCount(), 3);
    ASSERT_NE(full->getBorder(), nullptr);
    EXPECT_EQ(full->getBorder()->getWidth(), 2);
    EXPECT_EQ(full->getTreeKey(), 7);
    EXPECT_EQ(printObject(full->getOptionalContent()), "9 0 R");
    EXPECT_TRUE(full->getHasRef());
    EXPECT_EQ(full->getRef(), (Ref{4, 0}));

    // Object 5 has the same entries in wrong types, such as a name for /NM and a plain 3 for /P.
    // Each is treated as absent: the contents become an empty string and not null, name, colour
    // and border are null, and the page number and tree key are 0.
    std::unique_ptr<Annot> wrong = readAnnot(doc.get(), 5);
    EXPECT_TRUE(wrong->getContents()->empty());
    EXPECT_EQ(wrong->getName(), nullptr);
    EXPECT_EQ(wrong->getPageNum(), 0);
    EXPECT_EQ(wrong->getColor(), nullptr);
    EXPECT_EQ(wrong->getBorder(), nullptr);
    EXPECT_EQ(wrong->getTreeKey(), 0);
    EXPECT_TRUE(wrong->getOptionalContent().isNullObject());

    // A dictionary with no object of its own has no reference, so getRef returns the invalid one.
    Annot direct(doc.get(), testsupport::parseObject("<< /Rect [0 0 1 1] >>"));
    EXPECT_FALSE(direct.getHasRef());
    EXPECT_EQ(direct.getRef(), Ref::INVALID());
}

TEST(Annot, Visibility)
{
    // Object 5 is a layer that is off, 6 one that is on.
    std::unique_ptr<PDFDoc> doc =
        onePage("", {"<< /Rect [0 0 1 1] >>", "<< /Type /OCG /Name (off) >>", "<< /Type /OCG /Name (on) >>"},
                "/OCProperties << /OCGs [5 0 R 6 0 R] /D << /OFF [5 0 R] >> >>");
    struct Case
    {
        const char *entries;
        bool onScreen;
        bool inPrint;
    };
    // Bit 2 hides in both cases, bit 4 is needed for print and bit 32 blocks the screen. So 36,
    // which is 32 + 4, shows in print only, and 6, which is 2 + 4, shows nowhere. A layer that is
    // off hides the annotation whatever its flags allow.
    const Case cases[] = {
        {"/F 0", true, false},
        {"/F 4", true, true},
        {"/F 6", false, false},          // hidden wins over print
        {"/F 32", false, false},         // no view
        {"/F 36", false, true},          // no view, but printed
        {"/F 2147483647", false, false}, // every bit
        {"/F 4 /OC 5 0 R", false, false},
        {"/F 4 /OC 6 0 R", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        Annot annot(doc.get(), testsupport::parseObject(std::string("<< /Rect [0 0 1 1] ") + c.entries + " >>"));
        EXPECT_EQ(annot.isVisible(false), c.onScreen);
        EXPECT_EQ(annot.isVisible(true), c.inPrint);
    }
}

TEST(Annot, RotationUndoesThePage)
{
    struct Case
    {
        int pageRotate;
        int flags;
        int expected;
    };
    // With flag 16 the annotation turns back by what the page turned, (360 - rotate) mod 360: 90
    // gives 270 and 180 stays 180. With flag 4 alone it turns with the page and the result is 0.
    const Case cases[] = {{90, 16, 270}, {0, 16, 0}, {270, 16, 90}, {180, 16, 180}, {90, 4, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.pageRotate) + " " + std::to_string(c.flags));
        std::unique_ptr<PDFDoc> doc = onePage("/Rotate " + std::to_string(c.pageRotate),
                                              {"<< /Rect [0 0 1 1] /P 3 0 R /F " + std::to_string(c.flags) + " >>"});
        EXPECT_EQ(readAnnot(doc.get(), 4)->getRotation(), c.expected);
    }
    // Without a page nothing is undone.
    std::unique_ptr<PDFDoc> doc = onePage("/Rotate 90", {"<< /Rect [0 0 1 1] /F 16 >>"});
    EXPECT_EQ(readAnnot(doc.get(), 4)->getRotation(), 0);
}

TEST(Annot, InRectIncludesTheEdges)
{
    std::unique_ptr<PDFDoc> doc = onePage("");
    // Both corners belong to the rectangle, so points exactly on them are inside while 9.99 and
    // 40.01 are just outside.
    Annot annot(doc.get(), PDFRectangle(10, 20, 30, 40));
    EXPECT_TRUE(annot.inRect(10, 20));
    EXPECT_TRUE(annot.inRect(30, 40));
    EXPECT_TRUE(annot.inRect(20, 30));
    EXPECT_FALSE(annot.inRect(9.99, 30));
    EXPECT_FALSE(annot.inRect(20, 40.01));
}

TEST(Annot, ANewAnnotationKeepsItsCornersAsGiven)
{
    std::unique_ptr<PDFDoc> doc = onePage("");
    // Numbers start at 0, so the count of entries is also the number the next new object gets. It
    // has to be read before the annotation is constructed.
    const int sizeBefore = doc->getXRef()->getEntryCount();
    Annot annot(doc.get(), PDFRectangle(100, 100, 50, 50));
    // The dictionary keeps the corners in the order given, while getRect returns them sorted. Code
    // that needs the lower left corner must therefore go through getRect and not read /Rect
    // itself.
    EXPECT_EQ(printObject(annot.getAnnotObj()), "<< /Type /Annot /Rect [100 100 50 50] >>");
    EXPECT_EQ(annot.getRect(), PDFRectangle(50, 50, 100, 100));
    double x1, y1, x2, y2;
    annot.getRect(&x1, &y1, &x2, &y2);
    EXPECT_EQ(std::vector<double>({x1, y1, x2, y2}), std::vector<double>({50, 50, 100, 100}));
    EXPECT_TRUE(annot.isOk());
    EXPECT_TRUE(annot.getHasRef());
    EXPECT_EQ(annot.getRef().num, sizeBefore) << "added to the document as a new object";
    EXPECT_EQ(printObject(Object(annot.getRef()).fetch(doc->getXRef())), printObject(annot.getAnnotObj()));
    EXPECT_EQ(annot.getAppearState(), "Off");
}

TEST(Annot, SettersWriteTheDictionary)
{
    std::unique_ptr<PDFDoc> doc = onePage("", {"<< /Subtype /Square /Rect [0 0 10 10] /C [0 0 1] /P 3 0 R >>"});
    std::unique_ptr<Annot> annot = readAnnot(doc.get(), 4);
    XRef *xref = doc->getXRef();
    // Establishes that reading the annotation alone does not mark it as changed; otherwise the
    // same check after setContents would prove nothing.
    EXPECT_FALSE(xref->getEntry(4)->getFlag(XRefEntry::Updated));

    annot->setContents(std::make_unique<GooString>("abc"));
    // The literal is split in two because the letters a, b and c are hex digits and would
    // otherwise be taken into the \xff escape.
    EXPECT_EQ(annot->getContents()->toStr(), std::string("\xfe\xff"
                                                         "abc"));
    EXPECT_EQ(entry(*annot, "Contents"), "<FEFF616263>");
    EXPECT_TRUE(xref->getEntry(4)->getFlag(XRefEntry::Updated)) << "the change is recorded for a save";
    // Every setter stamps /M with the time of the change.
    ASSERT_NE(annot->getModified(), nullptr);
    EXPECT_EQ(annot->getModified()->compare(0, 2, "D:"), 0);
    EXPECT_EQ(entry(*annot, "M"), printObject(Object(objString, annot->getModified()->toStr())));
    // The length is passed explicitly because the text contains a zero byte, at which a plain C
    // string would end. The text already starts with the byte order mark, so no second one is put
    // in front.
    annot->setContents(std::make_unique<GooString>("\xfe\xff\x00x", 4));
    EXPECT_EQ(entry(*annot, "Contents"), "<FEFF0078>");
    // Null contents are written as an empty string and the key stays; setName below treats null
    // the same way.
    annot->setContents(nullptr);
    EXPECT_EQ(entry(*annot, "Contents"), "()");

    const GooString name("id-1");
    annot->setName(&name);
    EXPECT_EQ(entry(*annot, "NM"), "(id-1)");
    annot->setName(nullptr);
    EXPECT_EQ(entry(*annot, "NM"), "()");

    annot->setFlags(0x24);
    EXPECT_EQ(entry(*annot, "F"), "36");
    EXPECT_EQ(annot->getFlags(), 0x24u);

    // The class of the border decides the key: a BS border goes to /BS as a dictionary and an
    // array border to /Border. Passing null clears the member and leaves the dictionary untouched.
    annot->setBorder(std::make_unique<AnnotBorderBS>());
    EXPECT_EQ(entry(*annot, "BS"), "<< /W 1 /S /S >>");
    annot->setBorder(std::make_unique<AnnotBorderArray>());
    EXPECT_EQ(entry(*annot, "Border"), "[0 0 1]");
    annot->setBorder(nullptr);
    EXPECT_EQ(annot->getBorder(), nullptr);
    EXPECT_EQ(entry(*annot, "Border"), "[0 0 1]") << "left in the dictionary";

    // Null and a colour without components mean different things. Null leaves /C at [0.5], while
    // the transparent colour removes the key and is itself kept as a colour with a count of 0.
    annot->setColor(std::make_unique<AnnotColor>(0.5));
    EXPECT_EQ(entry(*annot, "C"), "[0.5]");
    annot->setColor(nullptr);
    EXPECT_EQ(entry(*annot, "C"), "[0.5]");
    annot->setColor(std::make_unique<AnnotColor>());
    EXPECT_EQ(entry(*annot, "C"), "null") << "a transparent colour removes /C";
    ASSERT_NE(annot->getColor(), nullptr);
    EXPECT_EQ(annot->getColor()->getCount(), 0);

    // Here the sorted corners go into the dictionary too, unlike in the constructor, which writes
    // them as given.
    annot->setRect(30, 40, 10, 20);
    EXPECT_EQ(annot->getRect(), PDFRectangle(10, 20, 30, 40));
    EXPECT_EQ(entry(*annot, "Rect"), "[10 20 30 40]");

    // The second argument says whether /P is updated. With true, page 0 removes the entry and page
    // 1 writes a reference to the page. With false, the page number changes to 0 for the
    // nonexistent page 2 while /P still names page 1.
    annot->setPage(0, true);
    EXPECT_EQ(annot->getPageNum(), 0);
    EXPECT_EQ(entry(*annot, "P"), "null");
    annot->setPage(1, true);
    EXPECT_EQ(annot->getPageNum(), 1);
    EXPECT_EQ(entry(*annot, "P"), "3 0 R");
    annot->setPage(2, false);
    EXPECT_EQ(annot->getPageNum(), 0) << "the document has no second page";
    EXPECT_EQ(entry(*annot, "P"), "3 0 R");

    // Null removes /M instead of writing an empty string, and a given date is stored without being
    // checked for completeness.
    annot->setModified(nullptr);
    EXPECT_EQ(annot->getModified(), nullptr);
    EXPECT_EQ(entry(*annot, "M"), "null");
    annot->setModified(std::make_unique<GooString>("D:2020"));
    EXPECT_EQ(entry(*annot, "M"), "(D:2020)");
}

TEST(Annot, AnAnnotationWithoutAReferenceStillChangesInMemory)
{
    std::unique_ptr<PDFDoc> doc = onePage("");
    Annot annot(doc.get(), testsupport::parseObject("<< /Rect [0 0 1 1] >>"));
    ErrorCapture errors;
    // The change reaches the dictionary first and foremost in memory. Marking it for a save needs
    // an object number, so the invalid reference, printed as -1, -1, is reported once for this one
    // call.
    annot.setFlags(4);
    EXPECT_EQ(entry(annot, "F"), "4");
    EXPECT_EQ(errors.count("XRef::setModifiedObject on unknown ref: -1, -1"), 1);
}

TEST(Annot, AppearanceStateAndNewAppearances)
{
    // Objects: 4 the annotation, 5 and 6 its states' streams.
    std::unique_ptr<PDFDoc> doc = onePage(
        "/Annots [4 0 R]", {"<< /Subtype /Widget /Rect [0 0 10 10] /AP << /N << /On 5 0 R /Off 6 0 R >> >> /AS /On >>",
                            formStream(), formStream()});
    // Taken from the page, so the annotation and its streams are those the document itself uses.
    Annot *annot = doc->getPage(1)->getAnnots()->getAnnot(0);
    // Looks the stream up afresh for the current state and gives 0 when there is no reference. It
    // must not be called once the state has been cleared, because it dereferences the optional
    // that getAppearState returns.
    const auto streamNumber = [&] {
        // The unresolved appearance is not exposed; the states' streams differ by number only.
        const Object ap = annot->getAppearStreams()->getStream(AnnotAppearanceStreams::appearNormal,
                                                               annot->getAppearState()->c_str());
        return ap.isRefObject() ? ap.getRefNumber() : 0;
    };
    EXPECT_EQ(streamNumber(), 5);
    annot->setAppearanceState("Off");
    EXPECT_EQ(annot->getAppearState(), "Off");
    EXPECT_EQ(entry(*annot, "AS"), "/Off");
    EXPECT_EQ(streamNumber(), 6);
    EXPECT_TRUE(annot->getAppearance().isStream());
    // The state is recorded even though no stream has that name, and the appearance becomes null.
    // A null state, tried next, is ignored and leaves Mixed in place.
    annot->setAppearanceState("Mixed");
    EXPECT_TRUE(annot->getAppearance().isNullObject());
    annot->setAppearanceState(nullptr);
    EXPECT_EQ(annot->getAppearState(), "Mixed");

    // A stream of our own replaces the states; the old streams, used by nobody else, go.
    const double bbox[4] = {0, 0, 10, 10};
    // Put back to On first, so that the check below can show that the state survives the new
    // appearance.
    annot->setAppearanceState("On");
    // The last argument keeps the current state. Left out, as in the second call further down, /AS
    // becomes /N and the state is cleared.
    annot->setNewAppearance(annot->createForm("0 g 0 0 10 10 re f", bbox, false, Object(objNull)), true);
    const Ref added = annot->getUpdatedAppearanceRef();
    ASSERT_NE(added, Ref::INVALID());
    EXPECT_EQ(entry(*annot, "AP"), "<< /N " + std::to_string(added.num) + " " + std::to_string(added.gen) + " R >>");
    EXPECT_EQ(entry(*annot, "AS"), "/On") << "kept";
    EXPECT_EQ(annot->getAppearState(), "On");
    EXPECT_TRUE(annot->getAppearance().isStream());
    // The freed numbers are used again, under the next generation.
    const auto gone = [&](Ref r) {
        const XRefEntry *e = doc->getXRef()->getEntry(r.num);
        return e->type == xrefEntryFree || e->gen != r.gen;
    };
    EXPECT_TRUE(gone({5, 0}));
    EXPECT_TRUE(gone({6, 0}));
    EXPECT_TRUE(Object(added).fetch(doc->getXRef()).isStream());

    annot->setNewAppearance(annot->createForm("", bbox, false, Object(objNull)));
    EXPECT_EQ(entry(*annot, "AS"), "/N");
    EXPECT_EQ(annot->getAppearState(), std::nullopt);
    EXPECT_TRUE(gone(added)) << "the stream set before is replaced";

    // An appearance dictionary is taken as it is.
    annot->setNewAppearance(testsupport::parseObject("<< /N << /On 5 0 R >> >>"));
    EXPECT_EQ(entry(*annot, "AP"), "<< /N << /On 5 0 R >> >>");
    // Null is no way to remove an appearance: the call changes nothing. Removing it is the job of
    // invalidateAppearance, which clears /AP and /AS together with the streams and the state held
    // in memory.
    annot->setNewAppearance(Object(objNull));
    EXPECT_EQ(entry(*annot, "AP"), "<< /N << /On 5 0 R >> >>");

    annot->invalidateAppearance();
    EXPECT_EQ(entry(*annot, "AP"), "null");
    EXPECT_EQ(entry(*annot, "AS"), "null");
    EXPECT_EQ(annot->getAppearStreams(), nullptr);
    EXPECT_EQ(annot->getAppearState(), std::nullopt);
    EXPECT_TRUE(annot->getAppearance().isNullObject());
}

TEST(Annot, DrawsItsAppearanceOntoItsRectangle)
{
    // Object 5 is the appearance, 6 the resources it names.
    std::unique_ptr<PDFDoc> doc =
        onePage("/Annots [4 0 R]",
                {"<< /Subtype /Stamp /Rect [20 30 40 50] /AP << /N 5 0 R >> /F 4 >>",
                 testsupport::PdfBuilder::stream("/Subtype /Form /BBox [0 0 10 10] /Resources 6 0 R", "0 0 10 10 re f"),
                 "<< /ProcSet [/PDF] >>"});
    Annot *annot = doc->getPage(1)->getAnnots()->getAnnot(0);
    // The form names its resources by reference, and they come back resolved.
    EXPECT_EQ(printObject(annot->getAppearanceResDict()), "<< /ProcSet [/PDF] >>");
    // Flag 4 with neither the hidden nor the no-view bit makes the annotation visible both on
    // screen and in print, so both passes expect one fill.
    for (bool printing : {false, true}) {
        testsupport::RecordingOutputDev dev;
        // At 72 dpi one page unit is one pixel, so the matrix recorded for the form is not mixed
        // with any resolution scaling.
        doc->displayPage(&dev, 1, 72, 72, 0, true, false, printing);
        EXPECT_EQ(dev.count("fill"), 1) << printing;
        // The form maps its 10 × 10 box onto the 20 × 20 rectangle at (20, 30).
        bool placed = false;
        // The scale is (40 - 20) / 10 = 2 in both directions and the offset is the rectangle's
        // corner. Other matrices are recorded as well, so the whole list is searched.
        for (const std::string &call : dev.calls) {
            placed = placed || call == "updateCTM 2 0 0 2 20 30";
        }
        EXPECT_TRUE(placed) << testing::PrintToString(dev.calls);
    }
    // Replaces the flags as a whole, so the print bit is gone too. A fresh recorder is used below,
    // because the earlier ones hold the fills of the visible passes.
    annot->setFlags(Annot::flagHidden);
    testsupport::RecordingOutputDev dev;
    doc->displayPage(&dev, 1, 72, 72, 0, true, false, false);
    EXPECT_EQ(dev.count("fill"), 0);
}

// Setters and drawing take the annotation's lock; getters do not, and none of this may race.
TEST(AnnotConcurrency, SettersAndDrawingShareTheLock)
{
    std::unique_ptr<PDFDoc> doc =
        onePage("/Annots [4 0 R]", {"<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 5 0 R >> /F 4 >>", formStream()});
    // Holds a shared pointer, so the annotation stays alive for the writer thread independently of
    // the page's list.
    std::shared_ptr<Annot> annot = doc->getPage(1)->getAnnots()->getAnnots()[0];
    std::thread writer([&] {
        for (int i = 0; i < 50; ++i) {
            // Alternates between 4 and 6, which adds the hidden bit. Whether a given pass draws
            // the annotation thus depends on timing, and the loop below makes no claim about
            // fills.
            annot->setFlags(4 + (i & 1) * 2);
            annot->setContents(std::make_unique<GooString>(std::to_string(i)));
            // The gray level runs from 0 to 0.98 and so stays within the range of a colour
            // component.
            annot->setColor(std::make_unique<AnnotColor>(i / 50.0));
        }
    });
    for (int i = 0; i < 20; ++i) {
        testsupport::RecordingOutputDev dev;
        doc->displayPage(&dev, 1, 72, 72, 0, true, false, false);
    }
    writer.join();
    // Read after the join, so the last round decides: i is 49, which is odd, and 4 + 2 gives 6.
    EXPECT_EQ(entry(*annot, "F"), "6");
}

} // namespace
