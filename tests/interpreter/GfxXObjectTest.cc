/*
 * Runs short content streams through the interpreter on a recording device and checks which device
 * calls and error messages the Do operator leads to. Most tests go through expectDoCases, which
 * builds a one-page document for each case, displays it and compares the recorded calls after
 * xobjectCalls has filtered them. Two tests drive a Gfx themselves, because they need a form
 * without an object number or a catalog with optional content. Objects 1 to 4 are the catalog, the
 * page tree, the page and its contents, so the XObjects start at 5.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "interpreter/Gfx.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "tests/interpreter/InterpreterTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RecordingOutputDev.h"

namespace {

using interptest::contentCalls;
using interptest::OnePage;
using testsupport::ErrorCapture;
using testsupport::PdfBuilder;
using testsupport::RecordingOutputDev;

// The form, XObject and painting calls of the contents, without the state bookkeeping around them.
std::vector<std::string> xobjectCalls(const RecordingOutputDev &dev)
{
    // Calls under any other name drop out of the comparison, so an expected list says nothing
    // about whether they were made.
    static const char *const kept[] = {"beginForm",
                                       "endForm",
                                       "drawForm",
                                       "psXObject",
                                       "opiBegin",
                                       "opiEnd",
                                       "drawImage",
                                       "stroke",
                                       "fill",
                                       "incCharCount",
                                       "beginTransparencyGroup",
                                       "endTransparencyGroup",
                                       "paintTransparencyGroup"};
    std::vector<std::string> calls;
    for (const std::string &call : contentCalls(dev)) {
        // The name ends at the first blank. A call without arguments has none: find then returns
        // npos and substr keeps the whole string, so "stroke" matches as well as "beginForm stream
        // 5 0".
        const std::string op = call.substr(0, call.find(' '));
        for (const char *k : kept) {
            if (op == k) {
                calls.push_back(call);
            }
        }
    }
    return calls;
}

// One page to display and its exact outcome. An empty calls or messages list demands that there be
// none.
struct DoCase
{
    std::string content;
    // At least one entry is needed, since the failure text of expectDoCases reads objects[0].
    std::vector<std::string> objects; // objects 5 onward
    std::vector<std::string> calls;
    std::vector<std::string> messages;
};

// Displays each case on a fresh device with its own error capture, so no case sees another's
// calls. `configure` runs before the interpreter is made, so its settings hold from the first
// device call.
void expectDoCases(const std::vector<DoCase> &cases, const std::function<void(RecordingOutputDev &)> &configure = {})
{
    // The same three names serve every case. Where a case supplies fewer objects, the references
    // left over lead nowhere, which matters only if its content draws them.
    const std::string resources = "<< /XObject << /X5 5 0 R /X6 6 0 R /X7 7 0 R >> >>";
    for (const DoCase &c : cases) {
        ErrorCapture errors;
        RecordingOutputDev dev;
        if (configure) {
            configure(dev);
        }
        // The temporary page is destroyed at the end of this statement, and its interpreter ends
        // the device's page then. The device is therefore declared first, and its calls are
        // complete when they are compared below.
        OnePage(c.content, resources, c.objects).display(&dev);
        EXPECT_EQ(xobjectCalls(dev), c.calls) << c.content << " " << c.objects[0];
        EXPECT_EQ(errors.messages(), c.messages) << c.content << " " << c.objects[0];
    }
}

// The entries come after a valid BBox, so a case that needs a missing or malformed box calls
// PdfBuilder::stream directly instead of giving the key twice.
std::string form(const std::string &entries, const std::string &content)
{
    return PdfBuilder::stream("/Subtype /Form /BBox [0 0 10 10] " + entries, content);
}

// One gray sample of 8 bits is one byte, hence the single character of data.
const std::string image =
    PdfBuilder::stream("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "x");

TEST(GfxXObject, DoByKind)
{
    // The messages tell the refusals apart: a name absent from the resources is unknown, a
    // dictionary that is not a stream has the wrong type, and a stream without a Subtype passes
    // both checks and fails only after opiBegin.
    expectDoCases({
        // A form that draws itself is drawn once; the inner Do is skipped without a message.
        {"/X5 Do", {form("", "/X5 Do 0 0 m 1 1 l S")}, {"beginForm stream 5 0", "stroke", "endForm stream 5 0"}, {}},
        // Through another form as well; the set forgets a form once it is drawn, so it can be drawn again.
        {"/X5 Do /X5 Do",
         {form("", "/X6 Do"), form("", "/X5 Do 0 0 m 1 1 l S")},
         {"beginForm stream 5 0", "beginForm stream 6 0", "stroke", "endForm stream 6 0", "endForm stream 5 0",
          "beginForm stream 5 0", "beginForm stream 6 0", "stroke", "endForm stream 6 0", "endForm stream 5 0"},
         {}},
        {"/X5 Do", {image}, {"drawImage ref 1 1 0 nomask 0"}, {}},
        {"/X5 Do", {PdfBuilder::stream("/Subtype /PS", "showpage"), ""}, {"psXObject nolevel1"}, {}},
        {"/X5 Do",
         {PdfBuilder::stream("/Subtype /PS /Level1 6 0 R", "showpage"), PdfBuilder::stream("", "x")},
         {"psXObject level1"},
         {}},
        {"/X5 Do",
         {PdfBuilder::stream("/Subtype /Image /OPI << /Version 2.0 >> /Width 1 /Height 1 /BitsPerComponent 8 "
                             "/ColorSpace /DeviceGray",
                             "x")},
         {"opiBegin", "drawImage ref 1 1 0 nomask 0", "opiEnd"},
         {}},
        // The OPI brackets close on the error paths too.
        {"/X5 Do",
         {PdfBuilder::stream("/OPI << >>", "x")},
         {"opiBegin", "opiEnd"},
         {"XObject subtype is missing or wrong type"}},
        {"/X5 Do", {PdfBuilder::stream("/Subtype /Other", "x")}, {}, {"Unknown XObject subtype 'Other'"}},
        {"/X5 Do", {"<< /Subtype /Form >>"}, {}, {"XObject 'X5' is wrong type"}},
        {"/Nope Do", {""}, {}, {"XObject 'Nope' is unknown"}},
    });
    // A device that draws forms by reference gets them by reference; one that wants no images gets none.
    expectDoCases({{"/X5 Do", {form("", "0 0 m 1 1 l S")}, {"drawForm 5 0"}, {}}},
                  [](RecordingOutputDev &dev) { dev.formsByReference = true; });
    // The form after the image shows that only the image is held back: X5 leaves no call, while X6
    // is still interpreted down to its stroke.
    expectDoCases({{"/X5 Do /X6 Do",
                    {image, form("", "0 0 m 1 1 l S")},
                    {"beginForm stream 6 0", "stroke", "endForm stream 6 0"},
                    {}}},
                  [](RecordingOutputDev &dev) { dev.nonText = false; });
}

TEST(GfxXObject, FormDecisions)
{
    // beginForm and endForm stay paired in every case, even where a bad box keeps the content from
    // running. The empty form lacks a BBox just like the one after it, but only the one with
    // content is reported. The Matrix case checks acceptance alone, because the recorded stroke
    // carries no coordinates. The group takes its 0 0 10 10 from the form's BBox.
    expectDoCases({
        {"/X5 Do",
         {form("/FormType 2", "0 0 m 1 1 l S")},
         {"beginForm stream 5 0", "stroke", "endForm stream 5 0"},
         {"Unknown form type"}},
        {"/X5 Do",
         {form("/FormType 1 /Matrix [2 0 0 2 0 0]", "0 0 m 1 1 l S")},
         {"beginForm stream 5 0", "stroke", "endForm stream 5 0"},
         {}},
        // An empty form is not even looked at further.
        {"/X5 Do", {PdfBuilder::stream("/Subtype /Form", "")}, {"beginForm stream 5 0", "endForm stream 5 0"}, {}},
        {"/X5 Do",
         {PdfBuilder::stream("/Subtype /Form", "0 0 m 1 1 l S")},
         {"beginForm stream 5 0", "endForm stream 5 0"},
         {"Bad form bounding box"}},
        {"/X5 Do",
         {PdfBuilder::stream("/Subtype /Form /BBox [0 0 (a) 1]", "0 0 m 1 1 l S")},
         {"beginForm stream 5 0", "endForm stream 5 0"},
         {"Bad form bounding box value"}},
        {"/X5 Do",
         {form("/Group << /S /Transparency /I true >>", "0 0 m 1 1 l S")},
         {"beginForm stream 5 0", "beginTransparencyGroup 0 0 10 10 nocs 1 0 0", "stroke", "endTransparencyGroup",
          "paintTransparencyGroup 0 0 10 10", "endForm stream 5 0"},
         {}},
        {"/X5 Do",
         {form("/Group << /S /Other /I true >>", "0 0 m 1 1 l S")},
         {"beginForm stream 5 0", "stroke", "endForm stream 5 0"},
         {}},
    });
}

// A form given directly in the resources, as no file can write it but a program can build it.
TEST(GfxXObject, DirectFormsAreNeverEnteredInTheSet)
{
    // Both settings expect the same calls: a direct form has no object number to hand over, which
    // the recorded -1 -1 shows.
    for (bool byReference : {false, true}) {
        ErrorCapture errors;
        RecordingOutputDev dev;
        dev.formsByReference = byReference;
        // Only the document and its xref are used; the empty page itself is never displayed.
        OnePage page("");
        XRef *xref = page.doc->getXRef();
        auto formDict = std::make_unique<Dict>(xref);
        formDict->add("Subtype", Object(objName, "Form"));
        auto bbox = std::make_unique<Array>(xref);
        for (int v : {0, 0, 10, 10}) {
            bbox->add(Object(v));
        }
        formDict->add("BBox", Object(std::move(bbox)));
        const std::string content = "0 0 m 1 1 l S";
        std::vector<char> bytes(content.begin(), content.end());
        auto xobjects = std::make_unique<Dict>(xref);
        // Ownership moves inward to outward: the stream takes the bytes and the form dictionary,
        // and the XObject dictionary takes the stream.
        xobjects->add("F", Object(std::make_unique<AutoFreeMemStream>(std::move(bytes), Object(std::move(formDict)))));
        // The interpreter gets the address of this dictionary, so it is declared before the Gfx
        // and destroyed after it.
        Dict resources(xref);
        resources.add("XObject", Object(std::move(xobjects)));
        PDFRectangle box(0, 0, 100, 100);
        Gfx gfx(page.doc.get(), &dev, &resources, &box, nullptr);
        // Drawing the form twice shows that the first drawing leaves nothing behind that would
        // block the second.
        Object contents = interptest::contentStream("/F Do /F Do");
        gfx.display(&contents);
        // Also a device that draws forms by reference interprets a direct one.
        EXPECT_EQ(xobjectCalls(dev),
                  (std::vector<std::string>{"beginForm stream -1 -1", "stroke", "endForm stream -1 -1",
                                            "beginForm stream -1 -1", "stroke", "endForm stream -1 -1"}));
        // The streamed text is evaluated only when the check fails, so messages()[0] is not read
        // from an empty list.
        EXPECT_TRUE(errors.messages().empty()) << errors.messages()[0];
    }
}

TEST(GfxXObject, HiddenFormsRunOnlyForCharacterCounts)
{
    // The names skip X6 because object 6 is the optional content group, not a form.
    const std::string page3 = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << "
                              "/XObject << /X5 5 0 R /X7 7 0 R >> /Font << /F1 << /Type /Font /Subtype /Type1 "
                              "/BaseFont /Helvetica >> >> >> >>";
    for (bool charCount : {false, true}) {
        ErrorCapture errors;
        RecordingOutputDev dev;
        dev.charCount = charCount;
        testsupport::PdfSpec spec;
        // The bodies are numbered from 1 in this order, so inserting one shifts every reference
        // after it. Object 6 is the group that the default configuration turns off, and forms 5
        // and 7 both belong to it through /OC.
        spec.bodies = {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [6 0 R] /D << /OFF [6 0 R] >> >> >>",
                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       page3,
                       PdfBuilder::stream("", "/X5 Do /X7 Do 0 0 m 1 1 l S"),
                       form("/OC 6 0 R", "BT /F1 10 Tf (abc) Tj ET 0 0 m 1 1 l S"),
                       "<< /Type /OCG /Name (Off) >>",
                       PdfBuilder::stream("/Subtype /Form /OC 6 0 R /BBox [0 0 (x) 1]", "0 0 m 1 1 l S")};
        auto doc = testsupport::openPdf(testsupport::buildPdf(spec));
        Page *page = doc->getCatalog()->getPage(1);
        {
            // The inner block destroys the interpreter before the calls are read, so the end of
            // the page is recorded and contentCalls can strip it from the tail.
            Gfx gfx(doc.get(), &dev, 1, page->getResourceDict(), 72, 72, page->getMediaBox(), nullptr, 0, nullptr,
                    nullptr);
            Object contents = page->getContents();
            gfx.display(&contents);
        }
        // Hidden, the form paints nothing; the stroke after it is drawn, so the flag came back.
        std::vector<std::string> expected =
            charCount ? std::vector<std::string>{"beginForm stream 5 0", "incCharCount 3",     "endForm stream 5 0",
                                                 "beginForm stream 7 0", "endForm stream 7 0", "stroke"}
                      : std::vector<std::string>{"beginForm stream 5 0", "endForm stream 5 0", "beginForm stream 7 0",
                                                 "endForm stream 7 0", "stroke"};
        EXPECT_EQ(xobjectCalls(dev), expected) << charCount;
        // The bad box of form 7 serves as a probe: it is reported only if the hidden form is
        // really run, which happens only when the device wants character counts. The 3 in
        // incCharCount is the length of (abc) in form 5.
        EXPECT_EQ(errors.messages(),
                  charCount ? std::vector<std::string>{"Bad form bounding box value"} : std::vector<std::string>{});
    }
}

} // namespace
