// What form changes leave in a saved file: renamed fields, read-only flags and keystroke scripts survive an
// incremental update in the objects that hold them, as pikepdf reads the file back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "forms/Form.h"
#include "forms/FormField.h"
#include "forms/FormWidget.h"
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

} // namespace
