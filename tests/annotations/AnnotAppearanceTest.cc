/*
 * Checks how an annotation's appearance dictionary is read and given up. Small PDFs are built in
 * memory, or dictionaries parsed from text, and handed to the classes under test. The stream tests
 * look up a stream by kind and state and ask which references are held; the sharing tests then
 * drop one annotation's appearance and read the cross-reference table to see what was freed.
 * Objects are numbered in the order their bodies are passed, so a change to such a list also
 * changes the references in the tests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "annotations/Annot.h"
#include "annotations/AnnotAppearanceCharacs.h"
#include "annotations/AnnotAppearanceStreams.h"
#include "annotations/Annots.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"

namespace {

using testsupport::ErrorCapture;

std::string stream(const std::string &data = "")
{
    return testsupport::PdfBuilder::stream("/Subtype /Form /BBox [0 0 10 10]", data);
}

// What getStream answers, as PDF text: "10 0 R", "null" or "none".
std::string describe(const Object &obj)
{
    // The reference is tested first, so an unresolved answer shows its number and generation.
    // Anything else gives only its type name, which tells null (no such state) from none (no
    // usable entry).
    if (obj.isRefObject()) {
        return std::to_string(obj.getRefNumber()) + " " + std::to_string(obj.getRefValue().gen) + " R";
    }
    return obj.getTypeName();
}

TEST(AnnotAppearanceStreams, StreamOfKindAndState)
{
    // Objects: 1 catalog, 2 pages, 3 page, 4 a dictionary of states, 5 .. 8 streams.
    const std::string bytes = testsupport::buildPagesPdf(
        {testsupport::plainPage}, "", {"<< /On 5 0 R /Off 6 0 R >>", stream(), stream(), stream(), stream()});
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(bytes);
    ASSERT_TRUE(doc->isOk());

    struct Case
    {
        const char *ap;
        AnnotAppearanceStreams::AnnotAppearanceType kind;
        const char *state;
        const char *expected;
    };
    using K = AnnotAppearanceStreams;
    // The lookup picks the entry for the kind, with /N standing in for a missing or null /R or /D,
    // and then the state if that entry is a dictionary. So appearDown with state On and an /N of 4
    // 0 R falls back to /N, looks into object 4 and ends at 5 0 R. An unknown state gives null; a
    // missing or unusable /N or a kind outside the enumeration gives none.
    const Case cases[] = {
        // A single stream serves every state and, without /R or /D, every kind.
        {"<< /N 5 0 R >>", K::appearNormal, "Off", "5 0 R"},
        {"<< /N 5 0 R >>", K::appearDown, "Yes", "5 0 R"},
        {"<< /N 5 0 R /R null >>", K::appearRollover, "On", "5 0 R"},
        {"<< /N 5 0 R /R 7 0 R /D 8 0 R >>", K::appearRollover, "On", "7 0 R"},
        {"<< /N 5 0 R /R 7 0 R /D 8 0 R >>", K::appearDown, "On", "8 0 R"},
        {"<< /N << /On 7 0 R /Off 8 0 R >> >>", K::appearNormal, "On", "7 0 R"},
        {"<< /N << /On 7 0 R /Off 8 0 R >> >>", K::appearNormal, "Yes", "null"},
        // A reference to a dictionary of states is looked into.
        {"<< /N 4 0 R >>", K::appearNormal, "Off", "6 0 R"},
        {"<< /N 4 0 R >>", K::appearDown, "On", "5 0 R"},
        {"<< /N 12 >>", K::appearNormal, "On", "none"},
        {"<< /R 5 0 R >>", K::appearNormal, "On", "none"},
        {"<< /N 5 0 R >>", static_cast<K::AnnotAppearanceType>(3), "On", "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.ap) + " kind " + std::to_string(c.kind) + " " + c.state);
        const Object ap = testsupport::parseObject(c.ap);
        const AnnotAppearanceStreams streams(doc.get(), &ap);
        EXPECT_EQ(describe(streams.getStream(c.kind, c.state)), c.expected);
    }
}

TEST(AnnotAppearanceStreams, StatesAndReferences)
{
    // Object 4 is the dictionary of states and object 5 an appearance dictionary that refers to
    // it, so the second half covers an indirect /N.
    const std::string bytes = testsupport::buildPagesPdf({testsupport::plainPage}, "",
                                                         {"<< /On 5 0 R /Off 6 0 R /Mixed 7 0 R >>", "<< /N 4 0 R >>"});
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(bytes);

    const Object direct = testsupport::parseObject("<< /N << /On 11 0 R /Off 12 0 R >> /D 13 0 R >>");
    const AnnotAppearanceStreams states(doc.get(), &direct);
    EXPECT_EQ(states.getNumStates(), 2);
    EXPECT_EQ(states.getStateKey(0), "On");
    EXPECT_EQ(states.getStateKey(1), "Off");
    EXPECT_EQ(states.getStateKey(2), std::nullopt);
    EXPECT_TRUE(states.referencesStream({12, 0}));
    EXPECT_TRUE(states.referencesStream({13, 0}));
    // Number and generation must both match: 12 0 is held under /Off, 12 1 is not.
    EXPECT_FALSE(states.referencesStream({12, 1}));
    EXPECT_FALSE(states.referencesStream({14, 0}));

    const Object indirect = Object(Ref{5, 0}).fetch(doc->getXRef());
    const AnnotAppearanceStreams fetched(doc.get(), &indirect);
    EXPECT_EQ(fetched.getNumStates(), 3);
    EXPECT_EQ(fetched.getStateKey(2), "Mixed");
    // The reference to the dictionary of states counts as held too, although object 4 is no
    // stream.
    EXPECT_TRUE(fetched.referencesStream({4, 0}));

    const Object single = testsupport::parseObject("<< /N 11 0 R >>");
    const AnnotAppearanceStreams one(doc.get(), &single);
    EXPECT_EQ(one.getNumStates(), 0);
    EXPECT_EQ(one.getStateKey(0), std::nullopt);
}

bool isFree(PDFDoc *doc, int num)
{
    // Reads the cross-reference entry, which turns free once the object is deleted; num must be an
    // object number of the document.
    return doc->getXRef()->getEntry(num)->type == xrefEntryFree;
}

// Two pages, each with one annotation; both annotations' /AP hold stream 7, the first also stream 8 as a state.
// Objects: 1 catalog, 2 pages, 3 and 4 pages, 5 and 6 annotations, 7 and 8 streams.
std::string sharedStreamFile(const std::string &secondPage = "<< /Type /Page /Parent 2 0 R /Annots [6 0 R] >>")
{
    return testsupport::buildPagesPdf(
        {"<< /Type /Page /Parent 2 0 R /Annots [5 0 R] >>", secondPage}, "",
        {"<< /Subtype /Square /Rect [0 0 10 10] /AP << /N << /On 7 0 R /Off 8 0 R >> >> /AS /On >>",
         "<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 7 0 R >> >>", stream(), stream()});
}

TEST(AnnotAppearanceStreams, SharedStreamsStayUntilTheirLastUser)
{
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(sharedStreamFile());
    Annot *first = doc->getPage(1)->getAnnots()->getAnnot(0);
    // Gives up both streams of the first annotation, but a stream may be deleted only if no other
    // annotation refers to it. Stream 8 has no other user and goes at once.
    first->invalidateAppearance();
    EXPECT_FALSE(isFree(doc.get(), 7)) << "the second annotation still shows it";
    EXPECT_TRUE(isFree(doc.get(), 8));
    EXPECT_EQ(first->getAppearStreams(), nullptr);

    // The second page's list had not been asked for: the check built it.
    Annot *second = doc->getPage(2)->getAnnots()->getAnnot(0);
    // The first annotation no longer refers to stream 7, so this is its last user and the entry
    // becomes free.
    second->invalidateAppearance();
    EXPECT_TRUE(isFree(doc.get(), 7));
}

TEST(AnnotAppearanceStreams, AStreamIsKeptWhenAPageCannotBeChecked)
{
    ErrorCapture errors;
    // The second page's Contents is a number, which makes it unusable: its annotation, which shows stream 7
    // too, cannot be looked at.
    std::unique_ptr<PDFDoc> doc =
        testsupport::openPdf(sharedStreamFile("<< /Type /Page /Parent 2 0 R /Contents 5 /Annots [6 0 R] >>"));
    ASSERT_EQ(doc->getNumPages(), 2);
    Annot *first = doc->getPage(1)->getAnnots()->getAnnot(0);
    // Whatever was reported while opening the file and reading page 1 is dropped, so the count
    // below holds only the messages of invalidateAppearance.
    errors.clear();
    first->invalidateAppearance();
    EXPECT_FALSE(isFree(doc.get(), 7)) << "deleting it could leave the unread page a dangling reference";
    // No other annotation refers to stream 8, but with page 2 unreadable that cannot be known, so
    // it is kept as well.
    EXPECT_FALSE(isFree(doc.get(), 8));
    // One check for each of the two streams.
    EXPECT_EQ(errors.count("Failed check for shared annotation stream at page 2"), 2);
}

TEST(AnnotAppearanceCharacs, ReadsTheDictionary)
{
    {
        // /TP 2 reads as captionBelow and /SW /N as scaleNever; /A [0 1] leaves all spare height
        // below the icon, so getBottom is 1.
        const Object mk = testsupport::parseObject("<< /R 45 /BC [] /BG [1 0 0] /CA (Yes) /RC (Over) /AC (Down) "
                                                   "/IF << /SW /N /A [0 1] >> /TP 2 >>");
        const AnnotAppearanceCharacs characs(mk.getDictPtr());
        EXPECT_EQ(characs.getRotation(), 45) << "taken as read, not reduced to a quarter turn";
        EXPECT_EQ(characs.getBorderColor(), nullptr) << "an empty array gives no colour";
        ASSERT_NE(characs.getBackColor(), nullptr);
        EXPECT_EQ(characs.getBackColor()->getCount(), 3);
        ASSERT_NE(characs.getNormalCaption(), nullptr);
        EXPECT_EQ(characs.getNormalCaption()->toStr(), "Yes");
        EXPECT_EQ(characs.getRolloverCaption()->toStr(), "Over");
        EXPECT_EQ(characs.getAlternateCaption()->toStr(), "Down");
        ASSERT_NE(characs.getIconFit(), nullptr);
        EXPECT_EQ(characs.getIconFit()->getScaleWhen(), AnnotIconFitParams::scaleNever);
        EXPECT_EQ(characs.getPosition(), AnnotAppearanceCharacs::captionBelow);

        const std::unique_ptr<AnnotAppearanceCharacs> copy = characs.copy();
        EXPECT_EQ(copy->getRotation(), 45);
        ASSERT_NE(copy->getBackColor(), nullptr);
        EXPECT_NE(copy->getBackColor(), characs.getBackColor()) << "a deep copy";
        EXPECT_EQ(copy->getBackColor()->getValues()[0], 1);
        EXPECT_EQ(copy->getAlternateCaption()->toStr(), "Down");
        EXPECT_EQ(copy->getIconFit()->getBottom(), 1);
        EXPECT_EQ(copy->getPosition(), AnnotAppearanceCharacs::captionBelow);
    }
    {
        // Entries of other types count as missing.
        const Object mk = testsupport::parseObject("<< /R 90.0 /BC 1 /CA /Yes /IF [1] /TP (2) >>");
        // The real 90.0 is no integer, /Yes is a name and no string, and (2) is a string and no
        // integer, so the numbers fall back to 0 and the pointers to null.
        const AnnotAppearanceCharacs characs(mk.getDictPtr());
        EXPECT_EQ(characs.getRotation(), 0);
        EXPECT_EQ(characs.getBorderColor(), nullptr);
        EXPECT_EQ(characs.getNormalCaption(), nullptr);
        EXPECT_EQ(characs.getIconFit(), nullptr);
        EXPECT_EQ(characs.getPosition(), 0);
    }
    // A null dictionary is accepted and reads like an empty one, and the copy has to cope with the
    // null members as well.
    const AnnotAppearanceCharacs none(nullptr);
    EXPECT_EQ(none.getRotation(), 0);
    EXPECT_EQ(none.getBackColor(), nullptr);
    EXPECT_EQ(none.copy()->getNormalCaption(), nullptr);
}

} // namespace
