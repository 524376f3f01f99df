// What form changes leave in a saved file: renamed fields, read-only flags, keystroke scripts and field values
// survive an incremental update in the objects that hold them, as pikepdf and PyMuPDF read the file back.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <string>

#include "base/UTF.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "forms/Form.h"
#include "forms/FormField.h"
#include "forms/FormFieldButton.h"
#include "forms/FormFieldChoice.h"
#include "forms/FormFieldText.h"
#include "forms/FormWidget.h"
#include "objects/XRef.h"
#include "tests/forms/FormTestSupport.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(FormSave, ChangesSurviveAnIncrementalUpdate)
{
    if (!testsupport::havePythonModules("pikepdf")) {
        GTEST_SKIP() << "pikepdf is not available to " << testsupport::systemPython();
    }
    // Field 6 is its own widget with /AA in object 7; field 8 is its own widget without /AA.
    const std::string widget = "/Subtype /Widget /Rect [0 0 10 10]";
    const std::string original = formtest::formFile(
        "<< /Fields [5 0 R 8 0 R] >>",
        {"<< /FT /Tx /T (a) /Ff 4 /Kids [6 0 R] >>", "<< /Parent 5 0 R /T (b) /AA 7 0 R " + widget + " >>",
         "<< /F << /S /JavaScript /JS (fmt) >> >>", "<< /FT /Tx /T (c) " + widget + " >>"},
        "/Annots [6 0 R 8 0 R]");
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(original);
    Form *form = doc->getCatalog()->getForm();
    FormWidget *b = form->findWidgetByRef({6, 0});
    FormWidget *c = form->findWidgetByRef({8, 0});
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    b->setPartialName(GooString("renamed"));
    b->setReadOnly(true);
    ASSERT_TRUE(b->setAdditionalAction(Annot::actionFieldModified, "AFNumber_Keystroke(2)"));
    ASSERT_TRUE(c->setAdditionalAction(Annot::actionFieldModified, "AFSpecial_Keystroke(0)"));

    testsupport::TempOutputFile out("saved.pdf");
    ASSERT_EQ(doc->saveAs(out.path(), writeForceIncremental), 0);
    const std::string saved = out.contents();
    ASSERT_GT(saved.size(), original.size());
    EXPECT_EQ(saved.compare(0, original.size(), original), 0) << "an update appended to the original";

    const std::string script = "import pikepdf, sys\n"
                               "p = pikepdf.open(sys.argv[1])\n"
                               "o = lambda n: p.get_object((n, 0))\n"
                               "print(str(o(6).T), int(o(6).Ff), int(o(5).Ff))\n"
                               "print(str(o(7).K.JS), str(o(7).F.JS), '/AA' in o(6) and o(6).AA.objgen)\n"
                               "print(str(o(8).AA.K.S), str(o(8).AA.K.JS))\n";
    testsupport::TempFile program(script, "read.py");
    int status = 0;
    const std::string read = testsupport::runCommand(
        std::string(testsupport::systemPython()) + " " + program.path() + " " + out.path(), &status);
    ASSERT_EQ(status, 0) << read;
    // Ff is written from the inherited flags; the parent keeps its own; /AA stays the object it was.
    EXPECT_EQ(read, "renamed 5 4\n"
                    "AFNumber_Keystroke(2) fmt (7, 0)\n"
                    "/JavaScript AFSpecial_Keystroke(0)\n");
}

// The PyMuPDF form of the value tests (tests/data/forms/make_field_values.py): a check box turned on, a text
// with a new value and font size, a combo box and a multiple-selection list box with new selections.
TEST(FormSave, FieldValuesAsPikepdfAndPyMuPDFReadThem)
{
    if (!testsupport::havePythonModules("pikepdf") || !testsupport::havePythonModules("fitz")) {
        GTEST_SKIP() << "pikepdf and PyMuPDF are not both available to " << testsupport::systemPython();
    }
    const std::string original = testsupport::readFile(testsupport::dataPath("forms/values-fitz.pdf"));
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(original);
    Form *form = doc->getCatalog()->getForm();
    auto widget = [&](int num) { return form->findWidgetByRef({num, 0}); };
    ASSERT_TRUE(static_cast<FormWidgetButton *>(widget(5))->setState(true));
    auto *name = static_cast<FormWidgetText *>(widget(2));
    name->setContent(std::make_unique<GooString>(utf8ToUtf16WithBom("Ægir")));
    name->setTextFontSize(14);
    static_cast<FormWidgetChoice *>(widget(7))->select(0);
    auto *fruit = static_cast<FormWidgetChoice *>(widget(8));
    fruit->deselectAll();
    fruit->select(0);
    fruit->select(2);

    testsupport::TempOutputFile out("values.pdf");
    ASSERT_EQ(doc->saveAs(out.path(), writeForceIncremental), 0);
    const std::string saved = out.contents();
    ASSERT_GT(saved.size(), original.size());
    ASSERT_EQ(saved.compare(0, original.size(), original), 0);
    // The update holds the changed fields, the normal appearances that the text and choice widgets
    // regenerate in place, and whatever objects are new: nothing else of the original.
    std::unique_ptr<PDFDoc> before = testsupport::openPdf(original);
    const int originalSize = before->getXRef()->getEntryCount();
    std::set<int> expected = {2, 5, 7, 8};
    for (int num : {2, 7, 8}) {
        const Object ap = before->getXRef()->fetch({num, 0}).dictLookupFetched("AP");
        if (ap.isDictObject() && ap.dictLookupUnfetched("N").isRefObject()) {
            expected.insert(ap.dictLookupUnfetched("N").getRefNumber());
        }
    }
    std::set<int> rewritten;
    const std::string update = saved.substr(original.size());
    const std::regex objectHeader("(\\d+) (\\d+) obj");
    for (auto it = std::sregex_iterator(update.begin(), update.end(), objectHeader); it != std::sregex_iterator();
         ++it) {
        if (const int num = std::stoi((*it)[1]); num < originalSize) {
            rewritten.insert(num);
        }
    }
    EXPECT_EQ(rewritten, expected);
    EXPECT_EQ(expected.size(), 7u);

    // PyMuPDF's objects must outlive the script: destroying them early upsets this version.
    const std::string script =
        "import sys, fitz, pikepdf\n"
        "p = pikepdf.open(sys.argv[1])\n"
        "o = lambda n: p.get_object((n, 0))\n"
        "show = lambda x: repr(x) if x is None else (str(x) if not isinstance(x, pikepdf.Array) else\n"
        "    '[' + ' '.join(str(e) for e in x) + ']')\n"
        "print(show(o(5).V), show(o(5).AS))\n"
        "print(bytes(o(2).V).hex(), str(o(2).DA))\n"
        "print(show(o(7).V), show(o(7).get('/I')))\n"
        "print(show(o(8).V), show(o(8).get('/I')))\n"
        "keep = [fitz.open(sys.argv[1])]\n"
        "keep.append(keep[0][0])\n"
        "for x, kind, _ in keep[1].annot_xrefs():\n"
        "    keep.append(keep[1].load_widget(x))\n"
        "    print(keep[-1].field_name, keep[-1].field_value)\n"
        "sys.stdout.flush()\n"
        "import os; os._exit(0)\n";
    testsupport::TempFile program(script, "read.py");
    int status = 0;
    const std::string read = testsupport::runCommand(
        std::string(testsupport::systemPython()) + " " + program.path() + " " + out.path() + " 2>/dev/null",
        &status);
    ASSERT_EQ(status, 0) << read;
    // V of the check box is a name and AS switched with it; the text is UTF-16BE and DA has the new size; I
    // goes for a single selection and lists both options of a multiple one, whose V is an array. PyMuPDF
    // reads V of several options as the empty string.
    EXPECT_EQ(read, "/Yes /Yes\n"
                    "feff00c6006700690072 0 0 0 rg /Helv 14 Tf\n"
                    "red None\n"
                    "[apple plum] [0 2]\n"
                    "name Ægir\n"
                    "greeting Grüße\n"
                    "kanji 日本\n"
                    "agree Yes\n"
                    "news Yes\n"
                    "colour red\n"
                    "fruit \n"
                    "size Yes\n"
                    "size Off\n");
}

} // namespace
