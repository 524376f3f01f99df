#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "document/OptionalContent.h"
#include "document/PDFDoc.h"
#include "interpreter/Gfx.h"
#include "objects/Dict.h"
#include "tests/interpreter/GfxTestAccess.h"
#include "tests/interpreter/InterpreterTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RecordingOutputDev.h"
#include "tests/support/TestSupport.h"

namespace {

using interptest::CallsCase;
using interptest::contentCalls;
using interptest::OnePage;
using testsupport::ErrorCapture;
using testsupport::RecordingOutputDev;

// Properties of every page here: On and Off name the groups of the layered document, Vis and Hid its
// membership dictionaries (visible and hidden under its default configuration), S1 a Span with a
// replacement text and Tag a plain property list.
const char *const properties = "/Properties << /On 5 0 R /Off 6 0 R /Vis 7 0 R /Hid 8 0 R "
                               "/S1 << /ActualText (named) >> /Tag << /MCID 3 >> >>";

// F1: a simple font in which every code from 97 on is 500 units wide.
const char *const font = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 97 "
                         "/LastChar 99 /Widths [500 500 500] >> >>";

std::string resources()
{
    return std::string("<< ") + properties + " " + font + " >>";
}

// Objects 5 to 8 of the pages: two groups, On and Off, and membership dictionaries over them.
const std::vector<std::string> groupObjects = {
    "<< /Type /OCG /Name (On) >>",
    "<< /Type /OCG /Name (Off) >>",
    "<< /Type /OCMD /OCGs [6 0 R] /P /AllOff >>",
    "<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOn >>",
};

// A one-page document whose catalog switches group Off off, or one without optional content.
OnePage page(const std::string &content, bool layered = true)
{
    OnePage p(content, resources(), groupObjects);
    if (layered) {
        testsupport::PdfSpec spec;
        spec.bodies = {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D << /OFF [6 0 R] >> "
                       ">> >>",
                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources " +
                           resources() + " >>",
                       testsupport::PdfBuilder::stream("", content)};
        spec.bodies.insert(spec.bodies.end(), groupObjects.begin(), groupObjects.end());
        p.doc = testsupport::openPdf(testsupport::buildPdf(spec));
        p.page = p.doc->getCatalog()->getPage(1);
    }
    return p;
}

void expectCalls(const std::vector<CallsCase> &cases, bool layered, bool countChars = false)
{
    for (const CallsCase &c : cases) {
        ErrorCapture errors;
        RecordingOutputDev dev;
        dev.charCount = countChars;
        page(c.content, layered).display(&dev);
        EXPECT_EQ(contentCalls(dev), c.calls) << c.content;
        EXPECT_EQ(errors.messages(), c.messages) << c.content;
    }
}

// Text needs a font from the configuration.
class GfxMarkedContent : public ::testing::Test
{
protected:
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
};

TEST_F(GfxMarkedContent, TheLayeredDocumentHasItsConfiguration)
{
    OnePage p = page("");
    const OCGs *ocgs = p.doc->getCatalog()->getOptionalContent();
    ASSERT_NE(ocgs, nullptr);
    EXPECT_EQ(ocgs->getOCGs().size(), 2u);
    EXPECT_EQ(page("", false).doc->getCatalog()->getOptionalContent(), nullptr);
}

TEST_F(GfxMarkedContent, SectionsAndPointsReachTheDevice)
{
    const std::vector<CallsCase> cases = {
        {"/P BMC EMC", {"beginMarkedContent P", "endMarkedContent"}, {}},
        {"/P << /MCID 0 >> BDC EMC", {"beginMarkedContent P dict", "endMarkedContent"}, {}},
        // A named property list opens its section too, with the dictionary it names.
        {"/P /Tag BDC EMC", {"beginMarkedContent P dict", "endMarkedContent"}, {}},
        {"/P /Nothing BDC EMC", {"beginMarkedContent P", "endMarkedContent"}, {}},
        {"/A BMC /B /Tag BDC /C BMC EMC EMC EMC",
         {"beginMarkedContent A", "beginMarkedContent B dict", "beginMarkedContent C", "endMarkedContent",
          "endMarkedContent", "endMarkedContent"},
         {}},
        {"EMC /P BMC EMC EMC",
         {"beginMarkedContent P", "endMarkedContent"},
         {"Mismatched EMC operator", "Mismatched EMC operator"}},
        // A named property list of a point is not looked up.
        {"/A MP /B << /X 1 >> DP /C /Tag DP", {"markPoint A", "markPoint B dict", "markPoint C"}, {}},
        {"/P BMC", {"beginMarkedContent P"}, {}},
    };
    expectCalls(cases, true);
    expectCalls(cases, false);
}

TEST_F(GfxMarkedContent, ReplacementTextsBracketTheirSections)
{
    const std::vector<CallsCase> cases = {
        {"/Span << /ActualText (fi) >> BDC 0 0 1 1 re f EMC",
         {"beginActualText fi", "beginMarkedContent Span dict", "fill", "endActualText", "endMarkedContent"},
         {}},
        {"/Span /S1 BDC EMC",
         {"beginActualText named", "beginMarkedContent Span dict", "endActualText", "endMarkedContent"},
         {}},
        // The inner section ends first and carries no text of its own.
        {"/Span << /ActualText (x) >> BDC /Span << /Lang (en) >> BDC EMC EMC",
         {"beginActualText x", "beginMarkedContent Span dict", "beginMarkedContent Span dict", "endMarkedContent",
          "endActualText", "endMarkedContent"},
         {}},
        {"/Span << /ActualText /x >> BDC EMC", {"beginMarkedContent Span dict", "endMarkedContent"}, {}},
        {"/Span /Tag BDC EMC", {"beginMarkedContent Span dict", "endMarkedContent"}, {}},
        {"/Span BMC EMC", {"beginMarkedContent Span", "endMarkedContent"}, {}},
        {"/P << /ActualText (x) >> BDC EMC", {"beginMarkedContent P dict", "endMarkedContent"}, {}},
        {"/Span /Nothing BDC EMC",
         {"beginMarkedContent Span", "endMarkedContent"},
         {"Marked Content 'Nothing' is unknown"}},
    };
    expectCalls(cases, true);
}

TEST_F(GfxMarkedContent, HiddenSectionsPaintNothing)
{
    const std::string square = " 0 0 1 1 re f ";
    const std::vector<CallsCase> cases = {
        {"/OC /On BDC" + square + "EMC", {"beginMarkedContent OC dict", "fill", "endMarkedContent"}, {}},
        {"/OC /Off BDC" + square + "EMC" + square, {"beginMarkedContent OC dict", "endMarkedContent", "fill"}, {}},
        {"/OC /Vis BDC" + square + "EMC /OC /Hid BDC" + square + "EMC",
         {"beginMarkedContent OC dict", "fill", "endMarkedContent", "beginMarkedContent OC dict", "endMarkedContent"},
         {}},
        // An off group inside an on one hides until its own end.
        {"/OC /On BDC /OC /Off BDC" + square + "EMC 0 0 m 1 1 l S EMC",
         {"beginMarkedContent OC dict", "beginMarkedContent OC dict", "endMarkedContent", "stroke", "endMarkedContent"},
         {}},
        // Sections of any kind inside a hidden one keep it hidden.
        {"/OC /Off BDC /P BMC /OC /On BDC" + square + "EMC EMC" + square + "EMC" + square,
         {"beginMarkedContent OC dict", "beginMarkedContent P", "beginMarkedContent OC dict", "endMarkedContent",
          "endMarkedContent", "endMarkedContent", "fill"},
         {}},
        // Hidden paths still clip.
        {"/OC /Off BDC 0 0 1 1 re W f EMC", {"beginMarkedContent OC dict", "clip", "endMarkedContent"}, {}},
        // A section left open hides the rest of the stream.
        {"/OC /Off BDC" + square, {"beginMarkedContent OC dict"}, {}},
        // Doubtful sections are visible.
        {"/OC BMC" + square + "EMC",
         {"beginMarkedContent OC", "fill", "endMarkedContent"},
         {"insufficient arguments for Marked Content"}},
        {"/OC << /Type /OCMD /OCGs [6 0 R] >> BDC" + square + "EMC",
         {"beginMarkedContent OC dict", "fill", "endMarkedContent"},
         {"Unexpected MC Type: 7"}},
        {"/OC /Nothing BDC" + square + "EMC",
         {"beginMarkedContent OC", "fill", "endMarkedContent"},
         {"Marked Content 'Nothing' is unknown", "DID NOT find Nothing"}},
    };
    expectCalls(cases, true);

    // Without a configuration, OC sections are plain sections.
    expectCalls({{"/OC /Off BDC" + square + "EMC", {"beginMarkedContent OC dict", "fill", "endMarkedContent"}, {}},
                 {"/OC /Nothing BDC" + square + "EMC", {"beginMarkedContent OC", "fill", "endMarkedContent"}, {}},
                 {"/OC BMC" + square + "EMC", {"beginMarkedContent OC", "fill", "endMarkedContent"}, {}}},
                false);
}

TEST_F(GfxMarkedContent, HiddenTextIsCountedNotDrawn)
{
    const std::vector<CallsCase> cases = {
        {"BT /F1 10 Tf /OC /Off BDC (abc) Tj [(ab) 5 (c)] TJ EMC ET",
         {"beginMarkedContent OC dict", "updateFont", "beginTextShowOp", "beginString abc", "endString",
          "endTextShowOp", "incCharCount 3", "beginTextShowOp", "beginString ab", "endString", "incCharCount 2",
          "updateTextShift 5", "beginString c", "endString", "incCharCount 1", "endTextShowOp", "endMarkedContent",
          "endTextObject"},
         {}},
        {"BT /F1 10 Tf /OC /On BDC (a) Tj EMC ET",
         {"beginMarkedContent OC dict", "updateFont", "beginTextShowOp", "beginString a", "drawChar", "endString",
          "endTextShowOp", "endMarkedContent", "endTextObject"},
         {}},
    };
    for (const CallsCase &c : cases) {
        RecordingOutputDev dev;
        dev.charCount = true;
        page(c.content).display(&dev);
        std::vector<std::string> calls = contentCalls(dev);
        // Only the operation of each glyph matters here.
        for (std::string &call : calls) {
            if (call.starts_with("drawChar ")) {
                call = "drawChar";
            }
        }
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [](const std::string &call) {
                                       return call.starts_with("updateTextMat") || call.starts_with("updateTextPos") ||
                                              call.starts_with("beginTextObject");
                                   }),
                    calls.end());
        EXPECT_EQ(calls, c.calls) << c.content;
    }
}

// A hidden form is run without a section for a device that counts characters; the sections inside it must
// not reveal the rest of it.
TEST_F(GfxMarkedContent, SectionsInsideContentHiddenOtherwiseStayHidden)
{
    const std::string content = "/P BMC EMC /OC /Off BDC EMC /OC /On BDC 0 0 1 1 re f EMC 0 0 1 1 re f";
    RecordingOutputDev dev;
    OnePage p = page(content);
    Gfx &gfx = p.display(&dev, [](Gfx &g) { GfxTestAccess::setOptionalContentVisible(g, false); });
    EXPECT_EQ(dev.count("fill"), 0);
    EXPECT_FALSE(gfx.contentIsHidden());
}

TEST_F(GfxMarkedContent, CallersBracketContentOfTheirOwn)
{
    RecordingOutputDev dev;
    OnePage p = page("/OC /Off BDC");
    Gfx &gfx = p.display(&dev);
    EXPECT_TRUE(gfx.contentIsHidden());
    gfx.pushMarkedContent();
    EXPECT_TRUE(gfx.contentIsHidden());
    gfx.popMarkedContent();
    EXPECT_TRUE(gfx.contentIsHidden());
    // Dropping the hidden section shows content again.
    gfx.popMarkedContent();
    EXPECT_FALSE(gfx.contentIsHidden());
    gfx.popMarkedContent();

    Object square = interptest::contentStream("0 0 1 1 re f");
    gfx.display(&square);
    EXPECT_EQ(dev.count("fill"), 1);
    // The stack outlives the stream that filled it: a later stream of the same interpreter is hidden by it.
    Object open = interptest::contentStream("/OC /Off BDC");
    gfx.display(&open);
    gfx.display(&square);
    EXPECT_EQ(dev.count("fill"), 1);
    Object close = interptest::contentStream("EMC");
    gfx.display(&close);
    gfx.display(&square);
    EXPECT_EQ(dev.count("fill"), 2);
}

TEST_F(GfxMarkedContent, CompatibilitySectionsSilenceUnknownOperators)
{
    const std::vector<CallsCase> cases = {
        {"BX foo EX bar", {}, {"Unknown operator 'bar'"}},
        {"BX BX EX foo EX foo", {}, {"Unknown operator 'foo'"}},
        // EX without BX never takes the depth below zero.
        {"EX EX BX foo EX foo", {}, {"Unknown operator 'foo'"}},
    };
    expectCalls(cases, false);
}

TEST_F(GfxMarkedContent, DeeplyNestedSectionsStillPair)
{
    // Fifty thousand open sections, the innermost hidden; opening and closing one costs the same at any depth.
    const int depth = 50000;
    std::string content = interptest::repeat("/P BMC", depth) + "/OC /Off BDC 0 0 1 1 re f EMC 0 0 1 1 re f " +
                          interptest::repeat("EMC", depth);
    RecordingOutputDev dev;
    page(content).display(&dev);
    EXPECT_EQ(dev.count("fill"), 1);
    EXPECT_EQ(dev.count("beginMarkedContent"), depth + 1);
    EXPECT_EQ(dev.count("endMarkedContent"), depth + 1);
}

TEST_F(GfxMarkedContent, PrintedCommandsShowTheOperands)
{
    globalParams->setPrintCommands(true);
    testing::internal::CaptureStdout();
    RecordingOutputDev dev;
    page("/P << /MCID 2 >> BDC EMC /A /Tag DP").display(&dev);
    const std::string printed = testing::internal::GetCapturedStdout();
    globalParams->setPrintCommands(false);
    EXPECT_NE(printed.find("  marked content: P <<"), std::string::npos) << printed;
    EXPECT_NE(printed.find("  mark point: A /Tag\n"), std::string::npos) << printed;
}

} // namespace
