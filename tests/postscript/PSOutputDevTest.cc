// The PostScript device's construction, options and document-level preparation: paper sizes, image area,
// process colour format, the output targets and what the device answers the interpreter.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <lcms2.h>

#include "graphics/GfxColorManagement.h"
#include "tests/postscript/PSTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/TestProfiles.h"
#include "tests/support/TestSupport.h"

namespace {

using pstest::contains;
using pstest::Conversion;
using testsupport::ErrorCapture;

// The page names object 2 as its parent, so it only fits a file whose page tree node is object 2.
// The box is passed with its brackets, and extra goes in as it stands, so "/Rotate 90" becomes an
// entry of the page.
std::string pageOf(const std::string &mediaBox, const std::string &extra = "")
{
    return "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " " + extra + " >>";
}

// Pages keep the order of the boxes, so the first box is page 1 in the page lists and expected
// maps of the tests.
std::string pagesPdf(const std::vector<std::string> &mediaBoxes)
{
    std::vector<std::string> pages;
    for (const std::string &box : mediaBoxes) {
        pages.push_back(pageOf(box));
    }
    return testsupport::buildPagesPdf(pages);
}

// The device after postInit over the pages, for its bookkeeping.
template<class Check>
void withDevice(const std::string &pdf, const std::vector<int> &pages, int paperW, int paperH, Check check,
                PSLevel level = psLevel2, std::function<void(PSOutputDev &)> options = {})
{
    // The device receives the bare document pointer and the address of out, so both are declared
    // before it and outlive its destructor.
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(pdf);
    std::string out;
    PSOutputDev dev(pstest::appendOutput, &out, nullptr, doc.get(), pages, psOutModePS, paperW, paperH, false, false,
                    0, 0, 0, 0, psRasterizeNever, false, nullptr, nullptr, level);
    // A failed ASSERT returns from this helper alone: neither options nor check runs, but the
    // calling test carries on.
    ASSERT_TRUE(dev.isOk());
    if (options) {
        // Options run after construction and before postInit, so their settings are in place when
        // the document is prepared.
        options(dev);
    }
    dev.postInit();
    // The device is still alive here, so out holds what has been written so far, without what the
    // destructor adds.
    check(dev, out);
}

// Three pages give two sizes: 611.6 by 791.6 lands on Letter like page 1 and reuses its entry
// instead of adding a third.
TEST(PSOutputDevPaper, EachPageBringsItsPaperWhenBothDimensionsAreNegative)
{
    withDevice(pagesPdf({"[0 0 612 792]", "[0 0 595 842]", "[0 0 611.6 791.6]"}), {1, 2, 3}, -1, -1,
               [](PSOutputDev &dev, const std::string &out) {
                   const std::vector<PSPaperSize> &sizes = PSOutputDevTestAccess::paperSizes(dev);
                   ASSERT_EQ(sizes.size(), 2u);
                   EXPECT_EQ(sizes[0].name, "Letter");
                   EXPECT_EQ(sizes[1].name, "A4");
                   // Width and height are maxima taken separately: 612 comes from Letter and 842
                   // from A4, so the pair is neither paper. The bounding box shows the same pair.
                   EXPECT_EQ(PSOutputDevTestAccess::paperWidth(dev), 612);
                   EXPECT_EQ(PSOutputDevTestAccess::paperHeight(dev), 842);
                   // Keys are page numbers counted from 1, values are indices into sizes; page 3
                   // points back to entry 0.
                   const std::map<int, int> expected = {{1, 0}, {2, 1}, {3, 0}};
                   EXPECT_EQ(PSOutputDevTestAccess::pagePaperSize(dev), expected);
                   EXPECT_TRUE(contains(out, "%%DocumentMedia: Letter 612 792 0 () ()\n%%+ A4 595 842 0 () ()\n"));
                   EXPECT_TRUE(contains(out, "%%BoundingBox: 0 0 612 842\n"));
                   // Each page says its own paper, so there are no defaults.
                   EXPECT_FALSE(contains(out, "%%BeginDefaults"));
               });
}

// The cases pin the edge of the match. 599 by 846 is 4 points off A4 on each side and snaps to it;
// 600 by 847 is 5 off and keeps its own size. Its name is then built from millimetres cut to whole
// numbers: 600 * 25.4 / 72 is 211.67 and gives 211, and 847 comes to 298.8 and gives 298.
TEST(PSOutputDevPaper, SizesSnapToTheTableOrGetMillimetreNames)
{
    struct Case
    {
        const char *mediaBox;
        const char *name;
        // For a size from the table these are the table's points, not the page's: a 596 by 843
        // page is stored as 595 by 842.
        int w, h;
    };
    // Ledger and Tabloid have the same two lengths in opposite order, so a search that ignored
    // orientation would fail one of them.
    const Case cases[] = {
        {"[0 0 596 843]", "A4", 595, 842},
        {"[0 0 599 846]", "A4", 595, 842},
        {"[0 0 600 847]", "211x298mm", 600, 847},
        {"[0 0 500 500]", "176x176mm", 500, 500},
        {"[0 0 1224 792]", "Ledger", 1224, 792},
        {"[0 0 792 1224]", "Tabloid", 792, 1224},
        {"[0 0 720 1008]", "10x14", 720, 1008},
        // A quarter turn swaps the sides before the table is searched.
        {"[0 0 842 595] /Rotate 90", "A4", 595, 842},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mediaBox);
        const std::string box(c.mediaBox);
        // Splits the text just behind the bracket. For "[0 0 842 595] /Rotate 90" close is 13: the
        // first 13 characters are the box and the rest goes into the page dictionary. In the other
        // cases the rest is empty.
        const size_t close = box.find(']') + 1;
        const std::string pdf = testsupport::buildPagesPdf({pageOf(box.substr(0, close), box.substr(close))});
        withDevice(pdf, {1}, -1, -1, [&](PSOutputDev &dev, const std::string &) {
            const std::vector<PSPaperSize> &sizes = PSOutputDevTestAccess::paperSizes(dev);
            // Asserted rather than expected because sizes[0] is read next.
            ASSERT_EQ(sizes.size(), 1u);
            EXPECT_EQ(sizes[0].name, c.name);
            EXPECT_EQ(sizes[0].w, c.w);
            EXPECT_EQ(sizes[0].h, c.h);
        });
    }
}

// Neither page box has the size of the given paper, yet a single size is recorded: with fixed
// dimensions the pages are not measured into the list.
TEST(PSOutputDevPaper, AFixedPaperSizeDescribesTheWholeDocument)
{
    withDevice(pagesPdf({"[0 0 612 792]", "[0 0 300 300]"}), {1, 2}, 597, 840,
               [](PSOutputDev &dev, const std::string &out) {
                   const std::vector<PSPaperSize> &sizes = PSOutputDevTestAccess::paperSizes(dev);
                   ASSERT_EQ(sizes.size(), 1u);
                   EXPECT_EQ(sizes[0].name, "A4");
                   // The one entry, under page 1, stands for the whole run; page 2 gets no key of
                   // its own.
                   const std::map<int, int> expected = {{1, 0}};
                   EXPECT_EQ(PSOutputDevTestAccess::pagePaperSize(dev), expected);
                   EXPECT_FALSE(PSOutputDevTestAccess::paperMatch(dev));
                   EXPECT_TRUE(contains(out, "%%BeginDefaults\n%%PageMedia: A4\n%%EndDefaults\n"));
                   // Only the name is snapped. The setup call carries the caller's 597 by 840, not
                   // the 595 by 842 of A4.
                   EXPECT_TRUE(contains(out, "597 840 pdfSetupPaper\n"));
               });
}

TEST(PSOutputDevPaper, AMissingPageEndsPaperMatching)
{
    // The document has one page, so page 9 of the list cannot be found. The capture is created
    // first so that it is listening while the device prepares the pages.
    ErrorCapture errors;
    withDevice(pagesPdf({"[0 0 612 792]"}), {1, 9}, -1, -1, [](PSOutputDev &dev, const std::string &) {
        // The missing page takes the size measured so far.
        EXPECT_FALSE(PSOutputDevTestAccess::paperMatch(dev));
        EXPECT_EQ(PSOutputDevTestAccess::paperSizes(dev).size(), 1u);
        // The missing page still gets a key and shares index 0 with page 1, so both listed pages
        // have a paper size.
        const std::map<int, int> expected = {{1, 0}, {9, 0}};
        EXPECT_EQ(PSOutputDevTestAccess::pagePaperSize(dev), expected);
    });
    EXPECT_EQ(errors.count("Failed writing resources for page 9"), 1);
}

// Four zeros count as "not given" and are replaced by the 600 by 800 paper. One value other than
// zero is enough to keep all four as passed, hence 10 0 0 0 in the second round.
TEST(PSOutputDevPaper, AnImageAreaOfZerosIsTheWholePaper)
{
    const std::string pdf = pagesPdf({"[0 0 612 792]"});
    for (const bool zeros : {true, false}) {
        std::unique_ptr<PDFDoc> doc = testsupport::openPdf(pdf);
        std::string out;
        const int x1 = zeros ? 0 : 10;
        PSOutputDev dev(pstest::appendOutput, &out, nullptr, doc.get(), {1}, psOutModePS, 600, 800, false, false, x1,
                        0, 0, 0, psRasterizeNever, false, nullptr, nullptr, psLevel2);
        dev.postInit();
        const std::vector<int> expected = zeros ? std::vector<int>{0, 0, 600, 800} : std::vector<int>{10, 0, 0, 0};
        EXPECT_EQ(PSOutputDevTestAccess::imageArea(dev), expected);
    }
}

// Little CMS copies a memory block it opens for reading, so the bytes may be a temporary that dies
// at the end of the caller's statement.
GfxLCMSProfilePtr profileOf(const std::string &bytes)
{
    return make_GfxLCMSProfilePtr(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

// Level 1 ends in MONO8 and the separable levels in CMYK8, whatever the caller set. At level 2,
// overprint gives CMYK8 even with an RGB profile, a format set by the caller stands over the
// profile, and otherwise the profile decides, with RGB8 when there is none.
TEST(PSOutputDevColorFormat, FollowsTheLevelTheCallerAndTheDisplayProfile)
{
    const std::string conflict1 = "Conflicting settings between LanguageLevel=psLevel1 and processColorFormat. "
                                  "Resetting processColorFormat to MONO8.";
    const std::string conflictCMYK = "Conflicting settings between LanguageLevel and/or overprint simulation, and "
                                     "processColorFormat. Resetting processColorFormat to CMYK8.";
    const std::string mismatchRGB = "Mismatch between processColorFormat=RGB8 and ICC profile color format.";
    const std::string mismatchCMYK = "Mismatch between processColorFormat=CMYK8 and ICC profile color format.";
    struct Case
    {
        const char *name;
        PSLevel level;
        // An int rather than the enum, so that -1 can mean that the setter is not called at all.
        int callerFormat; // -1: not set
        bool overprint;
        const char *profile; // "", "gray", "rgb", "cmyk"
        DadazuColorMode expected;
        // A case without messages is a claim too: level 1 with overprint stays MONO8 and reports
        // no conflict.
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"level 1", psLevel1, -1, false, "", dadazuModeMono8, {}},
        {"level 1 with RGB set", psLevel1, dadazuModeRGB8, false, "", dadazuModeMono8, {conflict1}},
        {"level 1 with overprint", psLevel1, -1, true, "", dadazuModeMono8, {}},
        {"level 1 separable", psLevel1Sep, -1, false, "", dadazuModeCMYK8, {}},
        {"level 2 separable with RGB set", psLevel2Sep, dadazuModeRGB8, false, "", dadazuModeCMYK8, {conflictCMYK}},
        {"level 2 without profile", psLevel2, -1, false, "", dadazuModeRGB8, {}},
        {"level 2 gray profile", psLevel2, -1, false, "gray", dadazuModeMono8, {}},
        {"level 3 CMYK profile", psLevel3, -1, false, "cmyk", dadazuModeCMYK8, {}},
        {"level 2 overprint", psLevel2, -1, true, "rgb", dadazuModeCMYK8, {mismatchCMYK}},
        {"level 2 RGB set over CMYK", psLevel2, dadazuModeRGB8, false, "cmyk", dadazuModeRGB8, {mismatchRGB}},
    };
    const std::string pdf = pagesPdf({"[0 0 100 100]"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case keeps the messages of one case out of the next.
        ErrorCapture errors;
        withDevice(
            pdf, {1}, -1, -1,
            [&](PSOutputDev &dev, const std::string &) { EXPECT_EQ(dev.getProcessColorFormat(), c.expected); },
            c.level,
            [&](PSOutputDev &dev) {
                if (c.callerFormat >= 0) {
                    // The cast is reached only for values that came from the enum, since -1 is
                    // filtered out above.
                    dev.setProcessColorFormat(static_cast<DadazuColorMode>(c.callerFormat));
                }
                dev.setOverprintSimulation(c.overprint);
                const std::string profile = c.profile;
                if (profile == "gray") {
                    dev.setDisplayProfile(profileOf(testsupport::makeGrayProfileBytes()));
                } else if (profile == "rgb") {
                    dev.setDisplayProfile(profileOf(testsupport::makeSRGBProfileBytes()));
                } else if (profile == "cmyk") {
                    dev.setDisplayProfile(profileOf(testsupport::makeCMYKProfileBytes()));
                }
            });
        // The whole list is compared, so an additional message fails the case as surely as a
        // missing one.
        EXPECT_EQ(errors.messages(), c.messages);
    }
}

// An empty list is refused silently: isOk tells the caller, and no error is reported.
TEST(PSOutputDevLife, AnEmptyPageListMakesNoDeviceAndWritesNothing)
{
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(pagesPdf({"[0 0 100 100]"}));
    std::string out;
    ErrorCapture errors;
    {
        PSOutputDev dev(pstest::appendOutput, &out, "title", doc.get(), {}, psOutModePS, -1, -1, false, false, 0, 0, 0,
                        0, psRasterizeNever, false, nullptr, nullptr, psLevel2);
        EXPECT_FALSE(dev.isOk());
    }
    // Checked after the block has destroyed the device, so anything the destructor wrote would
    // show up here.
    EXPECT_EQ(out, "");
    EXPECT_TRUE(errors.messages().empty());
}

// postInit is not called here, so the destructor has to supply the header, prolog and setup as
// well as the trailer.
TEST(PSOutputDevLife, ADeviceWithoutDisplayedPagesStillWritesAWholeDocument)
{
    Conversion c;
    c.pages = {1};
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(pagesPdf({"[0 0 100 100]"}));
    std::string out;
    {
        PSOutputDev dev(pstest::appendOutput, &out, nullptr, doc.get(), {1}, psOutModePS, -1, -1, false, false, 0, 0, 0,
                        0, psRasterizeNever, false, nullptr, nullptr, psLevel2);
    }
    // This loop checks presence only, not order.
    for (const char *part : {"%!PS-Adobe-3.0\n", "%%BeginProlog\n", "%%EndProlog\n", "%%BeginSetup\n", "%%EndSetup\n",
                             "%%Trailer\n", "%%DocumentSuppliedResources:\n"}) {
        EXPECT_TRUE(contains(out, part)) << part;
    }
    // Pins the order of the last lines, which the loop above leaves open.
    EXPECT_TRUE(out.ends_with("end\n%%DocumentSuppliedResources:\n%%EOF\n"));
}

// The frame is the header, prolog, setup call, showpage and trailer, and none of it may appear.
// The page comment, the drawn content and the page's end must still be there.
TEST(PSOutputDevLife, UnderManualControlTheCallerWritesTheFrame)
{
    Conversion c;
    c.manualControl = true;
    const std::string out = pstest::convert(pstest::onePage("0 0 10 10 re f"), c);
    EXPECT_FALSE(contains(out, "%!PS"));
    EXPECT_FALSE(contains(out, "%%BeginProlog"));
    EXPECT_FALSE(contains(out, "showpage"));
    EXPECT_FALSE(contains(out, "%%Trailer"));
    EXPECT_FALSE(contains(out, "pdfSetup\n"));
    // The page itself is the device's.
    EXPECT_TRUE(contains(out, "%%Page: 1 1\n"));
    EXPECT_TRUE(contains(out, "0 0 10 10 re\nf\n"));
    EXPECT_TRUE(contains(out, "%%PageTrailer\npdfEndPage\n"));
}

TEST(PSOutputDevLife, WritesAndClosesAFileAndADescriptor)
{
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(pagesPdf({"[0 0 100 100]"}));
    // Each device lives in its own block because the file is complete only once the destructor has
    // written the trailer.
    testsupport::TempOutputFile byName("named.ps");
    {
        PSOutputDev dev(byName.path(), doc.get(), nullptr, {1}, psOutModeEPS, -1, -1, false, false, 0, 0, 0, 0,
                        psRasterizeNever, false, nullptr, nullptr, psLevel2);
        EXPECT_TRUE(dev.isOk());
    }
    EXPECT_TRUE(byName.contents().starts_with("%!PS-Adobe-3.0 EPSF-3.0\n"));
    EXPECT_TRUE(byName.contents().ends_with("%%EOF\n"));

    testsupport::TempOutputFile byDescriptor("fd.ps");
    // The test opens the descriptor and hands it over; it does not close it itself, since the
    // device does.
    const int fd = ::open(byDescriptor.path(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    {
        PSOutputDev dev(fd, doc.get(), nullptr, {1}, psOutModePS, -1, -1, false, false, 0, 0, 0, 0, psRasterizeNever,
                        false, nullptr, nullptr, psLevel1);
        EXPECT_TRUE(dev.isOk());
    }
    EXPECT_TRUE(byDescriptor.contents().starts_with("%!PS-Adobe-3.0\n"));
    // The device closed the descriptor with its stream.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

// Both constructors have to survive a failed open: isOk turns false, the destructor runs without a
// stream, and one message is left for each attempt, in order.
TEST(PSOutputDevLife, FilesThatCannotBeOpenedMakeNoDevice)
{
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(pagesPdf({"[0 0 100 100]"}));
    ErrorCapture errors;
    {
        PSOutputDev dev("/nonexistent-folder/out.ps", doc.get(), nullptr, {1}, psOutModePS, -1, -1, false, false, 0, 0,
                        0, 0, psRasterizeNever, false, nullptr, nullptr, psLevel2);
        EXPECT_FALSE(dev.isOk());
    }
    {
        PSOutputDev dev(-5, doc.get(), nullptr, {1}, psOutModePS, -1, -1, false, false, 0, 0, 0, 0, psRasterizeNever,
                        false, nullptr, nullptr, psLevel2);
        EXPECT_FALSE(dev.isOk());
    }
    const std::vector<std::string> expected = {"Couldn't open PostScript file '/nonexistent-folder/out.ps'",
                                               "Couldn't open PostScript file descriptor '-5'"};
    EXPECT_EQ(errors.messages(), expected);
}

TEST(PSOutputDevLife, StandardOutputIsWrittenAndLeftOpen)
{
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(pagesPdf({"[0 0 100 100]"}));
    // Redirects standard output until GetCapturedStdout. The device must be gone before that call,
    // or its trailer would be missing from the captured text.
    testing::internal::CaptureStdout();
    {
        PSOutputDev dev("-", doc.get(), nullptr, {1}, psOutModePS, -1, -1, false, false, 0, 0, 0, 0, psRasterizeNever,
                        false, nullptr, nullptr, psLevel2);
    }
    const std::string written = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(written.starts_with("%!PS-Adobe-3.0\n"));
    EXPECT_TRUE(written.ends_with("%%EOF\n"));
    EXPECT_NE(std::fputs("", stdout), EOF);
    // The opposite of the descriptor test: standard output is still open after the device has
    // gone, so the process can go on printing.
    EXPECT_NE(::fcntl(fileno(stdout), F_GETFD), -1);
}

TEST(PSOutputDevCapabilities, AnswersByLevelAndMode)
{
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(pagesPdf({"[0 0 100 100]"}));
    struct Case
    {
        PSLevel level;
        // Position gives the type: the first digit is type 1 and the seventh type 7, so "1110001"
        // means types 1, 2, 3 and 7.
        const char *shadings; // types 1 to 7 handled
    };
    const Case cases[] = {{psLevel1, "0000000"},    {psLevel1Sep, "0000000"}, {psLevel2, "1110000"},
                          {psLevel2Sep, "1110000"}, {psLevel3, "1110001"},    {psLevel3Sep, "1110001"}};
    for (const Case &c : cases) {
        // The mode may change only wantsCropBoxClip, which is true for EPS alone; the other
        // answers must be equal in all three modes.
        for (const PSOutMode mode : {psOutModePS, psOutModeEPS, psOutModeForm}) {
            std::string out;
            PSOutputDev dev(pstest::appendOutput, &out, nullptr, doc.get(), {1}, mode, -1, -1, false, false, 0, 0, 0,
                            0, psRasterizeNever, true, nullptr, nullptr, c.level);
            std::string handled;
            for (int type = 1; type <= 7; ++type) {
                handled += dev.handlesShadedFill(type) ? '1' : '0';
            }
            EXPECT_EQ(handled, c.shadings) << c.level;
            // 0 and 8 lie just outside the shading types 1 to 7 and must be declined at each
            // level.
            EXPECT_FALSE(dev.handlesShadedFill(0));
            EXPECT_FALSE(dev.handlesShadedFill(8));
            EXPECT_EQ(dev.wantsCropBoxClip(), mode == psOutModeEPS);
            EXPECT_FALSE(dev.usesTopDownYAxis());
            EXPECT_FALSE(dev.prefersDrawChar());
            EXPECT_TRUE(dev.handlesTilingPatternFill());
            EXPECT_FALSE(dev.interpretsType3Glyphs());
            EXPECT_FALSE(dev.handlesDrawForm());
        }
    }
}

TEST(PSOutputDevCapabilities, FontSwitchesFollowTheEmbeddingOptions)
{
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(pagesPdf({"[0 0 100 100]"}));
    std::string out;
    PSOutputDev dev(pstest::appendOutput, &out, nullptr, doc.get(), {1}, psOutModePS, -1, -1, false, false, 0, 0, 0, 0,
                    psRasterizeNever, true, nullptr, nullptr, psLevel2);
    // A reference to the device through its switches interface, not a copy, so the setters called
    // below show through it.
    const PSFontSwitches &switches = dev;
    EXPECT_TRUE(switches.allowEmbedType1() && switches.allowEmbedTrueType() && switches.allowEmbedCIDType0() &&
                switches.allowEmbedCIDTrueType());
    EXPECT_FALSE(switches.useResidentFontNames());
    dev.setEmbedType1Fonts(false);
    // CFF and TrueType CID fonts are switched separately: this turns off allowEmbedCIDType0 and
    // leaves allowEmbedCIDTrueType on.
    dev.setEmbedCidCffFonts(false);
    dev.setPassFontNamesThrough(true);
    EXPECT_FALSE(switches.allowEmbedType1());
    EXPECT_TRUE(switches.allowEmbedTrueType());
    EXPECT_FALSE(switches.allowEmbedCIDType0());
    EXPECT_TRUE(switches.allowEmbedCIDTrueType());
    EXPECT_TRUE(switches.useResidentFontNames());
}

} // namespace
