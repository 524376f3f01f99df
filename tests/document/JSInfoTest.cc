// The JavaScript scanner: where it looks, in which order it prints, where detection stops and which pages a
// scan covers.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/UTF.h"
#include "base/UnicodeMap.h"
#include "document/JSInfo.h"
#include "document/PDFDoc.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

std::unique_ptr<PDFDoc> openFixture()
{
    auto doc =
        std::make_unique<PDFDoc>(std::make_unique<GooString>(testsupport::dataPath("document/javascript-places.pdf")));
    EXPECT_TRUE(doc->isOk());
    return doc;
}

// What a printing scan of nPages writes, in UTF-8.
std::string printed(JSInfo *info, int nPages)
{
    static const UnicodeMap utf8("UTF-8", true, &mapUTF8);
    FILE *f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    if (!f) {
        return {};
    }
    info->scanJS(nPages, f, &utf8);
    std::rewind(f);
    std::string text;
    char buf[512];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) {
        text.append(buf, n);
    }
    std::fclose(f);
    return text;
}

std::unique_ptr<PDFDoc> openBodies(std::vector<std::string> bodies)
{
    testsupport::PdfSpec spec;
    spec.bodies = std::move(bodies);
    return testsupport::openPdf(testsupport::buildPdf(spec));
}

std::string js(const std::string &script)
{
    return "<< /S /JavaScript /JS (" + script + ") >>";
}

// javascript-places.pdf (made by tests/data/document/make_javascript.py with pikepdf) holds a script in every
// place; the script of the OpenAction's Next action, the kid widget's V trigger (its field is below a parent) and
// the note's and script-less rendition's places must not appear.
TEST(JSInfo, PrintsEveryPlaceInScanOrder)
{
    testsupport::ErrorCapture quiet;
    std::unique_ptr<PDFDoc> doc = openFixture();
    JSInfo info(doc.get(), 0);
    EXPECT_EQ(printed(&info, doc->getNumPages()), "Name Dictionary \"Doc1\":\nn1();\n\n"
                                                  "Name Dictionary \"Doc2\":\nn2();\n\n"
                                                  "Open Document Action:\nopen();\n\n"
                                                  "Before Close Document:\nwc();\n\n"
                                                  "Before Save Document (Rendition):\nrend();\n\n"
                                                  "After Print Document:\ndp();\n\n"
                                                  "Field Activated:\nfieldA();\n\n"
                                                  "Field Modified:\nk();\n\n"
                                                  "Calculate Field:\nc();\n\n"
                                                  "Page Open:\np1open();\n\n"
                                                  "Page Close:\np1close();\n\n"
                                                  "Link Annotation Activated:\nlink();\n\n"
                                                  "Widget Annotation Activated:\nfieldA();\n\n"
                                                  "Screen Annotation Activated:\nscreenA();\n\n"
                                                  "Screen Annotation Page Visible:\npv();\n\n"
                                                  "Widget Annotation Cursor Enter:\nkidE();\n\n"
                                                  "Link Annotation Activated:\nx = '\xcf\x80\xc3\xa9';\n\n");
    EXPECT_TRUE(info.containsJS());
    EXPECT_TRUE(doc->hasJavascript());
}

TEST(JSInfo, DetectsWhatCountsAsJavaScript)
{
    struct Case
    {
        const char *what;
        std::string catalogEntries;
        std::string pageEntries;
        bool found;
    };
    const Case cases[] = {
        {"nothing", "", "", false},
        {"an open action", "/OpenAction " + js("a();"), "", true},
        {"a script reached only through Next",
         "/OpenAction << /S /URI /URI (http://a.org/) /Next " + js("a();") + " >>", "", false},
        {"a rendition with a script", "/AA << /DP << /S /Rendition /JS (r();) >> >>", "", true},
        {"a rendition without one", "/AA << /DP << /S /Rendition >> >>", "", false},
        // The action parser drops a script action whose JS is neither a string nor a stream.
        {"an invalid script action", "/OpenAction << /S /JavaScript /JS 5 >>", "", false},
        {"a page's close action", "", "/AA << /C " + js("c();") + " >>", true},
        {"a link", "", "/Annots [<< /Subtype /Link /Rect [0 0 1 1] /A " + js("l();") + " >>]", true},
        {"a note's action", "", "/Annots [<< /Subtype /Text /Rect [0 0 1 1] /A " + js("t();") + " >>]", false},
        {"a screen trigger", "", "/Annots [<< /Subtype /Screen /Rect [0 0 1 1] /AA << /PI " + js("s();") + " >> >>]",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ErrorCapture quiet;
        std::unique_ptr<PDFDoc> doc =
            openBodies({"<< /Type /Catalog /Pages 2 0 R " + c.catalogEntries + " >>",
                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] " + c.pageEntries + " >>"});
        EXPECT_EQ(doc->hasJavascript(), c.found);
        JSInfo info(doc.get());
        info.scanJS(1);
        EXPECT_EQ(info.containsJS(), c.found);
    }
}

// A document of `pages` pages, page i with a link that runs "pi();" and, on page 1, an open action "open();".
// The link of page 1 carries a Next array of a number, so building page 1's annotation list reports it.
std::unique_ptr<PDFDoc> pagesWithLinks(int pages, const std::string &catalogEntries = "")
{
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R " + catalogEntries + " >>", ""};
    std::string kids;
    for (int i = 1; i <= pages; ++i) {
        const std::string n = std::to_string(i);
        kids += std::to_string(2 + i) + " 0 R ";
        const std::string next = i == 1 ? " /Next [5] " : " ";
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10]" +
                         std::string(i == 1 ? " /AA << /O " + js("open();") + " >>" : "") +
                         " /Annots [<< /Subtype /Link /Rect [0 0 1 1] /A << /S /JavaScript /JS (p" + n + "();)" + next +
                         ">> >>] >>");
    }
    bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return openBodies(std::move(bodies));
}

TEST(JSInfo, StopAtFirstEndsAfterThePlaceThatHoldsAScript)
{
    {
        std::unique_ptr<PDFDoc> doc = pagesWithLinks(2);
        testsupport::ErrorCapture errors;
        JSInfo info(doc.get());
        info.scanJS(2, true);
        EXPECT_TRUE(info.containsJS());
        // Page 1's open action ends the scan before its annotations are read.
        EXPECT_TRUE(errors.messages().empty()) << errors.messages().front();
        // Stopping leaves the page window where it was: a later scan starts at page 1 again.
        EXPECT_EQ(printed(&info, 1), "Page Open:\nopen();\n\nLink Annotation Activated:\np1();\n\n");
        EXPECT_FALSE(errors.messages().empty());
    }
    {
        // With names in the name tree nothing else is looked at.
        std::unique_ptr<PDFDoc> doc =
            pagesWithLinks(1, "/Names << /JavaScript << /Names [(a) " + js("a();") + "] >> >>");
        testsupport::ErrorCapture errors;
        JSInfo info(doc.get());
        info.scanJS(1, true);
        EXPECT_TRUE(info.containsJS());
        EXPECT_TRUE(errors.messages().empty());
    }
}

TEST(JSInfo, ScansCarryThePageWindowForward)
{
    testsupport::ErrorCapture quiet;
    std::unique_ptr<PDFDoc> doc = pagesWithLinks(4);
    JSInfo info(doc.get(), 2);
    EXPECT_EQ(printed(&info, 5), "Link Annotation Activated:\np3();\n\nLink Annotation Activated:\np4();\n\n");
    EXPECT_EQ(printed(&info, 5), "");
    // The found flag is the last scan's: the document level holds no script.
    EXPECT_FALSE(info.containsJS());

    {
        // Without a file or a map there is nothing to print to: the scan only detects.
        testsupport::ErrorCapture errors;
        JSInfo noFile(doc.get(), 0);
        noFile.scanJS(1, nullptr, nullptr);
        EXPECT_TRUE(noFile.containsJS());
        ASSERT_FALSE(errors.messages().empty());
        EXPECT_EQ(errors.messages().front(), "Printing scripts needs an output file and a Unicode map");
    }
    JSInfo beyond(doc.get(), 10);
    beyond.scanJS(3);
    EXPECT_FALSE(beyond.containsJS());
    JSInfo nothing(doc.get(), 0);
    nothing.scanJS(0);
    EXPECT_FALSE(nothing.containsJS());
    EXPECT_EQ(printed(&nothing, 2), "Page Open:\nopen();\n\nLink Annotation Activated:\np1();\n\n"
                                    "Link Annotation Activated:\np2();\n\n");
}

} // namespace
