// Forms written by PyMuPDF, reportlab and pikepdf (tests/data/forms/make_form_fixtures.py): per widget, the
// full name, kind, flags, rectangle, page and object number that PyMuPDF's page.widgets() read (widgets.tsv).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/UTF.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "forms/Form.h"
#include "forms/FormField.h"
#include "forms/FormWidget.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

// Compares the widgets of three PDF files with a table of expected values, then checks which
// faults a broken field tree reports. The table becomes rows keyed by file name, and the first
// test groups them by page, works out the order the widgets should come in, and matches each
// widget to its row by object number. The small helpers turn names, kinds and rectangles into the
// table's own spelling, so that the comparisons are between strings.
struct Row
{
    int page;
    int index;
    int object;
    std::string nameHex; // "-" where PyMuPDF could not read the widget
    std::string kind;
    std::string flags;
    std::string rect;
};

// Two tabs in a row give an empty field, but an empty field at the very end of the line is
// dropped, so such a line comes out one field short.
std::vector<std::string> split(const std::string &line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) {
        fields.push_back(field);
    }
    return fields;
}

std::map<std::string, std::vector<Row>> readTable()
{
    std::map<std::string, std::vector<Row>> files;
    std::istringstream in(testsupport::readFile(testsupport::dataPath("forms/widgets.tsv")));
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = split(line);
        // The columns are file, page, index, object, name, kind, flags and rectangle. A line with
        // another number of fields is passed over, while one with eight fields and a non-numeric
        // page, index or object makes stoi throw.
        if (f.size() == 8) {
            files[f[0]].push_back({std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[3]), f[4], f[5], f[6], f[7]});
        }
    }
    return files;
}

std::string hex(const std::string &bytes)
{
    std::string out;
    char buf[3];
    // The bytes are taken as unsigned: a negative char would be widened with leading f digits, and
    // the three-byte buffer would keep only "ff". The byte 0xc3 gives "c3".
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

const char *kindName(FormFieldType type)
{
    switch (type) {
    case formButton:
        return "button";
    case formText:
        return "text";
    case formChoice:
        return "choice";
    case formSignature:
        return "signature";
    default:
        return "undefined";
    }
}

std::string rectText(const FormWidget *widget)
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    widget->getRect(&x1, &y1, &x2, &y2);
    char buf[128];
    // The table holds the rectangle as text, so the two decimals and single spaces must match it
    // exactly.
    std::snprintf(buf, sizeof buf, "%.2f %.2f %.2f %.2f", x1, y1, x2, y2);
    return buf;
}

TEST(FormFixtures, WidgetsAsPyMuPDFReadsThem)
{
    const std::map<std::string, std::vector<Row>> files = readTable();
    // An unreadable or empty table gives no files and fails here, where the loop below would
    // otherwise pass without checking anything.
    ASSERT_EQ(files.size(), 3u);
    for (const auto &[file, rows] : files) {
        SCOPED_TRACE(file);
        testsupport::ErrorCapture errors;
        std::unique_ptr<PDFDoc> doc =
            testsupport::openPdf(testsupport::readFile(testsupport::dataPath("forms/" + file)));
        ASSERT_TRUE(doc->isOk());
        // Holds pointers into the rows of files, which stays unchanged until the test ends.
        std::map<int, std::vector<const Row *>> byPage;
        for (const Row &row : rows) {
            byPage[row.page].push_back(&row);
        }
        for (const auto &[pageNum, expected] : byPage) {
            SCOPED_TRACE(pageNum);
            std::unique_ptr<FormPageWidgets> widgets(doc->getPage(pageNum)->getFormWidgets());
            ASSERT_NE(widgets, nullptr);
            // The count must agree before the order is worked out, because the loops below index
            // by widget position.
            ASSERT_EQ(widgets->getWidgetCount(), static_cast<int>(expected.size()));
            // PyMuPDF lists the widgets in annotation order; so do we, the form's first, then those no field
            // of the form holds.
            std::vector<int> order;
            // The first pass collects the form's widgets and the second the standalone ones, both
            // in row order. Rows 10, 11, 12 with 11 standalone give 10, 12, 11.
            for (bool standalone : {false, true}) {
                for (const Row *row : expected) {
                    for (int i = 0; i < widgets->getWidgetCount(); ++i) {
                        const FormWidget *w = widgets->getWidgetAt(i);
                        if (w->getWidgetRef().num == row->object && w->getField()->isStandAlone() == standalone) {
                            order.push_back(row->object);
                        }
                    }
                }
            }
            for (int i = 0; i < widgets->getWidgetCount(); ++i) {
                const FormWidget *w = widgets->getWidgetAt(i);
                SCOPED_TRACE(w->getWidgetRef().num);
                // A row whose object matches no widget adds nothing to order, and at() then throws
                // instead of reading past the end.
                ASSERT_EQ(w->getWidgetRef().num, order.at(static_cast<size_t>(i)));
                // The ID is built from the page number and the position in this list, so it
                // depends on the order just checked.
                EXPECT_EQ(w->getWidgetID(), FormWidget::encodeID(static_cast<unsigned>(pageNum), static_cast<unsigned>(i)));
                const Row *row = nullptr;
                for (const Row *r : expected) {
                    if (r->object == w->getWidgetRef().num) {
                        row = r;
                    }
                }
                ASSERT_NE(row, nullptr);
                // Such a row still counts for the number of widgets, the order and the ID; only
                // the values are left uncompared.
                if (row->nameHex == "-") {
                    continue;
                }
                EXPECT_EQ(hex(TextStringToUtf8(*w->getFullyQualifiedName())), row->nameHex);
                EXPECT_STREQ(kindName(w->getFieldType()), row->kind.c_str());
                FormField *field = w->getField();
                const Object ff = Form::fieldLookup(field->getFieldObject()->getDictPtr(), "Ff");
                // A missing or non-integer Ff counts as 0, the value a field without flags has.
                EXPECT_EQ(std::to_string(ff.isInt() ? ff.getInt() : 0), row->flags);
                // ReadOnly is the lowest bit of Ff: flags 5 are read-only, flags 4 are not.
                EXPECT_EQ(field->isReadOnly(), (std::stoi(row->flags) & 1) != 0);
                EXPECT_EQ(rectText(w), row->rect);
            }
        }
    }
}

TEST(FormFixtures, TheHandMadeTreeReportsItsFaults)
{
    // Set up before the file is opened, so that faults reported while the form is loaded are
    // counted as well.
    testsupport::ErrorCapture errors;
    std::unique_ptr<PDFDoc> doc =
        testsupport::openPdf(testsupport::readFile(testsupport::dataPath("forms/pikepdf-tree.pdf")));
    for (int page = 1; page <= 2; ++page) {
        std::unique_ptr<FormPageWidgets> widgets(doc->getPage(page)->getFormWidgets());
        for (int i = 0; i < widgets->getWidgetCount(); ++i) {
            // The name itself is not used; asking for it makes the code climb the Parent chain,
            // where a loop can be noticed.
            widgets->getWidgetAt(i)->getFullyQualifiedName();
        }
    }
    // The direct kid, the field beside the widget in one Kids array, and the Parent loop above "own".
    EXPECT_EQ(errors.count("Invalid form field renference"), 1);
    EXPECT_EQ(errors.count("Field can't have both Widget AND Field as kids"), 1);
    EXPECT_EQ(errors.count("FormField: Loop while trying to look for Parents"), 1);
    const FormField *own = doc->getCatalog()->getForm()->findFieldByFullyQualifiedName("la.lb.own");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->getWidgetCount(), 1);
    // Field and widget share one dictionary here, so both must give the same reference.
    EXPECT_EQ(own->getWidgetAt(0)->getWidgetRef(), own->getFieldRef()) << "its own widget";
}

} // namespace
