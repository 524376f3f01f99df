/*
 * Builds LinkDest from destination arrays and checks the kind, page, coordinates and change flags
 * it ends up with, along with the messages logged on the way. A table covers arrays parsed from
 * plain text, and a second test uses a small document so that coordinates can be references. An
 * array can keep its own kind, fall back to destFit, or be rejected with isOk false.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "document/Link.h"
#include "objects/Array.h"
#include "tests/document/DocumentTestSupport.h"

using namespace doctest;

namespace {

const std::string kTooShort = "Annotation destination array is too short";
const std::string kBadPage = "Bad annotation destination";
const std::string kUnknownKind = "Unknown annotation destination type";
const std::string kBadPosition = "Bad annotation destination position";

TEST(LinkDest, ParsesEveryKindAndDegradesBadCoordinates)
{
    // Change flags are written as three letters L, T, Z ("-" for false); messages in the order reported.
    const struct
    {
        const char *array;
        // When this is false the loop checks only the messages and isOk, so the remaining columns
        // of such a row are not compared.
        bool ok;
        // A coordinate of the wrong type turns the Fit variants into destFit: [3 0 R /FitR 0 (x)
        // 100 200] keeps right 100 and top 200 but loses its kind. XYZ is stricter and fails on
        // (a). A missing coordinate is fine for XYZ and FitH, but makes FitBH, FitV and FitR too
        // short.
        LinkDestKind kind;
        bool pageIsRef;
        // Indexes count from zero and page numbers from one, so 5 gives 6, and -1 gives 0, which
        // is still accepted.
        int page; // the page number, or the object number of the page reference
        double left, bottom, right, top, zoom;
        // After XYZ, null 700 0 gives -T-: null leaves the left edge alone and a zoom of 0 counts
        // as unchanged. FitR sets none of the flags even when its four coordinates are good.
        const char *changes;
        std::vector<std::string> messages;
    } cases[] = {
        {"[0 /XYZ]", true, destXYZ, false, 1, 0, 0, 0, 0, 0, "---", {}},
        {"[0 /XYZ null 700 0]", true, destXYZ, false, 1, 0, 0, 0, 700, 0, "-T-", {}},
        {"[2 /XYZ 10 20 1.5]", true, destXYZ, false, 3, 10, 0, 0, 20, 1.5, "LTZ", {}},
        {"[0 /XYZ 10 20 null]", true, destXYZ, false, 1, 10, 0, 0, 20, 0, "LT-", {}},
        {"[0 /XYZ 10 (a) 1]", false, destXYZ, false, 1, 10, 0, 0, 0, 0, "L--", {kBadPosition}},
        {"[3 0 R /Fit]", true, destFit, true, 3, 0, 0, 0, 0, 0, "---", {}},
        {"[3 0 R /FitB 1 2]", true, destFitB, true, 3, 0, 0, 0, 0, 0, "---", {}},
        {"[3 0 R /FitH]", true, destFitH, true, 3, 0, 0, 0, 0, 0, "---", {}},
        {"[3 0 R /FitH 500]", true, destFitH, true, 3, 0, 0, 0, 500, 0, "-T-", {}},
        {"[3 0 R /FitH null]", true, destFitH, true, 3, 0, 0, 0, 0, 0, "---", {}},
        {"[3 0 R /FitH (x)]", true, destFit, true, 3, 0, 0, 0, 0, 0, "---", {kBadPosition}},
        {"[3 0 R /FitBH]", false, destFitBH, true, 3, 0, 0, 0, 0, 0, "---", {kTooShort}},
        {"[3 0 R /FitBH 7]", true, destFitBH, true, 3, 0, 0, 0, 7, 0, "-T-", {}},
        {"[3 0 R /FitBH /x]", true, destFit, true, 3, 0, 0, 0, 0, 0, "---", {kBadPosition}},
        {"[3 0 R /FitV]", false, destFitV, true, 3, 0, 0, 0, 0, 0, "---", {kTooShort}},
        {"[3 0 R /FitV 40]", true, destFitV, true, 3, 40, 0, 0, 0, 0, "L--", {}},
        {"[3 0 R /FitBV null]", true, destFitBV, true, 3, 0, 0, 0, 0, 0, "---", {}},
        {"[3 0 R /FitBV true]", true, destFit, true, 3, 0, 0, 0, 0, 0, "---", {kBadPosition}},
        {"[3 0 R /FitR 0 0 100]", false, destFitR, true, 3, 0, 0, 0, 0, 0, "---", {kTooShort}},
        {"[3 0 R /FitR 1 2 3 4]", true, destFitR, true, 3, 1, 2, 3, 4, 0, "---", {}},
        // Every unreadable coordinate is reported, and the others are still read.
        {"[3 0 R /FitR 0 (x) 100 200]", true, destFit, true, 3, 0, 0, 100, 200, 0, "---", {kBadPosition}},
        {"[3 0 R /FitR /a /b 100 200]", true, destFit, true, 3, 0, 0, 100, 200, 0, "---", {kBadPosition, kBadPosition}},
        {"[5 /Fit]", true, destFit, false, 6, 0, 0, 0, 0, 0, "---", {}},
        {"[-1 /Fit]", true, destFit, false, 0, 0, 0, 0, 0, 0, "---", {}},
        // The largest index saturates rather than overflowing into a negative page.
        {"[2147483647 /Fit]", true, destFit, false, INT_MAX, 0, 0, 0, 0, 0, "---", {}},
        {"[/P /Fit]", false, destXYZ, false, 0, 0, 0, 0, 0, 0, "---", {kBadPage}},
        {"[1.5 /Fit]", false, destXYZ, false, 0, 0, 0, 0, 0, 0, "---", {kBadPage}},
        {"[0 /Zoom]", false, destXYZ, false, 1, 0, 0, 0, 0, 0, "---", {kUnknownKind}},
        {"[0 /fit]", false, destXYZ, false, 1, 0, 0, 0, 0, 0, "---", {kUnknownKind}},
        {"[0 (Fit)]", false, destXYZ, false, 1, 0, 0, 0, 0, 0, "---", {kUnknownKind}},
        {"[0]", false, destXYZ, false, 0, 0, 0, 0, 0, 0, "---", {kTooShort}},
        {"[]", false, destXYZ, false, 0, 0, 0, 0, 0, 0, "---", {kTooShort}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.array);
        Object array = testsupport::parseObject(c.array);
        ErrorLog log;
        LinkDest dest(*array.getArray());
        EXPECT_EQ(log.all(), c.messages);
        EXPECT_EQ(dest.isOk(), c.ok);
        if (!dest.isOk()) {
            continue;
        }
        EXPECT_EQ(dest.getKind(), c.kind);
        EXPECT_EQ(dest.isPageRef(), c.pageIsRef);
        if (c.pageIsRef) {
            // The expected generation is fixed at 0, so rows can only use references of the form n
            // 0 R.
            EXPECT_EQ(dest.getPageRef(), (Ref{c.page, 0}));
        } else {
            EXPECT_EQ(dest.getPageNum(), c.page);
        }
        // Exact comparison of doubles works because the table uses whole numbers and 1.5, which
        // binary floating point holds exactly.
        EXPECT_EQ(dest.getLeft(), c.left);
        EXPECT_EQ(dest.getBottom(), c.bottom);
        EXPECT_EQ(dest.getRight(), c.right);
        EXPECT_EQ(dest.getTop(), c.top);
        EXPECT_EQ(dest.getZoom(), c.zoom);
        const std::string changes = std::string(dest.getChangeLeft() ? "L" : "-") +
                                    (dest.getChangeTop() ? "T" : "-") + (dest.getChangeZoom() ? "Z" : "-");
        EXPECT_EQ(changes, c.changes);
    }
}

TEST(LinkDest, CoordinatesAreReadThroughReferences)
{
    testsupport::PdfBuilder pdf;
    const int left = pdf.add("72");
    // A reference to null has to act like a null written in place, leaving top unchanged.
    const int top = pdf.add("null");
    // Object 4 is never added to this document; the destination is accepted all the same, so isOk
    // does not show that the page exists.
    const int dest = pdf.add("[4 0 R /XYZ " + testsupport::PdfBuilder::ref(left) + " " +
                             testsupport::PdfBuilder::ref(top) + " 2]");
    Object array = pdf.fetch(dest);
    LinkDest d(*array.getArray());
    ASSERT_TRUE(d.isOk());
    EXPECT_EQ(d.getLeft(), 72);
    EXPECT_TRUE(d.getChangeLeft());
    EXPECT_FALSE(d.getChangeTop());
    EXPECT_EQ(d.getZoom(), 2);
}

} // namespace
