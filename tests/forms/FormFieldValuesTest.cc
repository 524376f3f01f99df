// Forms written by PyMuPDF and reportlab (tests/data/forms/make_field_values.py), changed step by step through
// the widgets: before each change and after it, our values, states, options, flags, maximum lengths and font
// sizes equal what PyMuPDF's widgets() read of a copy that PyMuPDF changed the same way (field-values.tsv).
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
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
#include "forms/FormFieldButton.h"
#include "forms/FormFieldChoice.h"
#include "forms/FormFieldText.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderComparison.h"
#include "tests/support/TestSupport.h"

namespace {

// One widget as read at one step. The members stand in the order of the table's columns, since
// readTable fills them by position; the first column, the file name, becomes the map key instead.
struct Row
{
    // "-" stands for the file as made, before any change.
    std::string step;
    int object;
    std::string kind;
    std::string name;
    // "s:" precedes a single value and "l:" a list whose items are separated by "|". The value and
    // the choices both use this form.
    std::string value;
    std::string states;
    std::string choices;
    int maxLen;
    double fontSize;
    unsigned flags;
};

// Keeps empty fields, so that columns stay in place. An empty line gives no fields at all.
std::vector<std::string> split(const std::string &line, char sep)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep)) {
        fields.push_back(field);
    }
    // getline reports nothing after a final separator: "a" and a tab would give one field, so the
    // empty second one is added here.
    if (!line.empty() && line.back() == sep) {
        fields.emplace_back();
    }
    return fields;
}

std::map<std::string, std::vector<Row>> readTable()
{
    std::map<std::string, std::vector<Row>> files;
    std::istringstream in(testsupport::readFile(testsupport::dataPath("forms/field-values.tsv")));
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = split(line, '\t');
        // Lines with another number of columns are skipped silently. If one row of a step is lost
        // that way, the count check in compare() fails.
        if (f.size() == 11) {
            files[f[0]].push_back({f[1], std::stoi(f[2]), f[3], f[4], f[5], f[6], f[7], std::stoi(f[8]),
                                   std::stod(f[9]), static_cast<unsigned>(std::stoul(f[10]))});
        }
    }
    return files;
}

// A missing string reads as empty, as the table has it: such a value is a bare "s:".
std::string utf8(const GooString *s)
{
    return s ? TextStringToUtf8(*s) : std::string();
}

std::unique_ptr<GooString> utf16(const std::string &text)
{
    return std::make_unique<GooString>(utf8ToUtf16WithBom(text));
}

// The state of a button group: V of the nearest field up the chain that holds one. PyMuPDF reads a missing V
// as the empty string, which shows a button off as well.
std::string buttonValue(FormWidgetButton *widget)
{
    // The type check in the condition is what makes the cast in the body valid: the climb ends at
    // the first parent that is no button.
    for (FormField *field = widget->getField(); field && field->getFieldType() == formButton;
         field = field->getParentField()) {
        if (const char *state = static_cast<FormFieldButton *>(field)->getAppearanceState()) {
            return state;
        }
    }
    return "Off";
}

// Builds the value in the table's notation. Text typed into an editable field takes precedence
// over selected options. Otherwise no selection gives "s:", one gives "s:a" and two give "l:a|b".
std::string choiceValue(FormFieldChoice *field)
{
    if (field->hasEdit() && field->getEditChoice()) {
        return "s:" + utf8(field->getEditChoice());
    }
    std::vector<std::string> keys;
    for (int i = 0; i < field->getChoiceCount(); ++i) {
        if (field->isSelected(i)) {
            // The export value is what V stands for; an option without one is known by its
            // displayed text.
            keys.push_back(utf8(field->getExportVal(i) ? field->getExportVal(i) : field->getChoice(i)));
        }
    }
    if (keys.size() == 1) {
        return "s:" + keys[0];
    }
    if (keys.empty()) {
        return "s:";
    }
    std::string out = "l:";
    for (size_t i = 0; i < keys.size(); ++i) {
        out += (i ? "|" : "") + keys[i];
    }
    return out;
}

// Lists the displayed texts, not the export values used in choiceValue, and keeps the "l:" even
// for a single option or none.
std::string choiceList(FormFieldChoice *field)
{
    std::string out = "l:";
    for (int i = 0; i < field->getChoiceCount(); ++i) {
        out += (i ? "|" : "") + utf8(field->getChoice(i));
    }
    return out;
}

// The strings have to match the table's kind column letter for letter.
const char *kindOf(FormWidget *widget)
{
    switch (widget->getFieldType()) {
    case formButton:
        switch (static_cast<FormWidgetButton *>(widget)->getButtonType()) {
        case formButtonCheck:
            return "CheckBox";
        case formButtonRadio:
            return "RadioButton";
        default:
            return "Button";
        }
    case formText:
        return "Text";
    case formChoice:
        return static_cast<FormWidgetChoice *>(widget)->isCombo() ? "ComboBox" : "ListBox";
    default:
        return "Other";
    }
}

// Each widget of the file as the row says PyMuPDF reads it. The flags, sizes and lengths are compared where
// PyMuPDF has not rewritten the widget: its update() writes Ff and DA of the widget it changes anew.
void compare(PDFDoc *doc, const std::vector<const Row *> &rows, bool asMade)
{
    // Widgets are matched by object number, because several buttons of a group share one name and
    // the order on the pages need not be that of the table. Pages count from 1, widgets from 0.
    std::map<int, FormWidget *> byObject;
    std::vector<std::unique_ptr<FormPageWidgets>> lists;
    for (int page = 1; page <= doc->getNumPages(); ++page) {
        lists.emplace_back(doc->getPage(page)->getFormWidgets());
        for (int i = 0; i < lists.back()->getWidgetCount(); ++i) {
            byObject[lists.back()->getWidgetAt(i)->getWidgetRef().num] = lists.back()->getWidgetAt(i);
        }
    }
    // Equal counts, together with the lookup of each row's object below, rule out a widget that
    // the table does not know. A fatal failure here leaves only this function, so the caller goes
    // on to its next step.
    ASSERT_EQ(byObject.size(), rows.size());
    for (const Row *row : rows) {
        SCOPED_TRACE(row->name + " " + std::to_string(row->object));
        ASSERT_TRUE(byObject.count(row->object));
        FormWidget *widget = byObject[row->object];
        EXPECT_EQ(utf8(widget->getFullyQualifiedName()), row->name);
        if (asMade) {
            EXPECT_EQ(kindOf(widget), row->kind);
            EXPECT_EQ(widget->isReadOnly(), (row->flags & 0x1) != 0);
        }
        switch (widget->getFieldType()) {
        case formButton: {
            auto *button = static_cast<FormWidgetButton *>(widget);
            // A button without a value is "s:" in the table, while buttonValue says "Off"; the two
            // are made equal before comparing.
            EXPECT_EQ("s:" + buttonValue(button), row->value == "s:" ? "s:Off" : row->value);
            // The states are Off and the on-state; the widget is on when the group's value names it.
            ASSERT_NE(button->getOnStr(), nullptr);
            EXPECT_EQ("Off " + std::string(button->getOnStr()), row->states);
            // Buttons of one group share a value, so this also checks that switching one on has
            // switched its siblings off: with "s:" and the on-state of the second button, only
            // widgets with that on-state may report true.
            EXPECT_EQ(button->getState(), row->value == std::string("s:") + button->getOnStr());
            if (asMade) {
                // The flag belongs to the field, hence the question to parent() and not to the
                // widget.
                EXPECT_EQ(button->parent()->isNoToggleToOff(), (row->flags & 0x4000) != 0);
            }
            break;
        }
        case formText: {
            auto *text = static_cast<FormWidgetText *>(widget);
            EXPECT_EQ("s:" + utf8(text->getContent()), row->value);
            if (asMade) {
                EXPECT_EQ(text->getMaxLen(), row->maxLen);
                EXPECT_EQ(text->getTextFontSize(), row->fontSize);
                EXPECT_EQ(text->isMultiline(), (row->flags & 0x1000) != 0);
            }
            break;
        }
        case formChoice: {
            auto *choice = static_cast<FormWidgetChoice *>(widget);
            const std::string ours = choiceValue(choice->parent());
            // This PyMuPDF reads V of several selected options as the empty string.
            if (!(row->value == "s:" && ours.rfind("l:", 0) == 0)) {
                // The condition above lets through just one difference, an empty table value where
                // we have a list. An empty value against a single selection still fails.
                EXPECT_EQ(ours, row->value);
            }
            EXPECT_EQ(choiceList(choice->parent()), row->choices);
            if (asMade) {
                EXPECT_EQ(choice->hasEdit(), (row->flags & 0x40000) != 0);
                EXPECT_EQ(choice->isMultiSelect(), (row->flags & 0x200000) != 0);
            }
            break;
        }
        default:
            ADD_FAILURE() << "unexpected kind";
        }
    }
}

// Finds the widget with this name, or the index-th of those sharing it, counted from 0 across all
// pages.
FormWidget *widgetNamed(PDFDoc *doc, const std::string &name, int index = 0)
{
    for (int page = 1; page <= doc->getNumPages(); ++page) {
        std::unique_ptr<FormPageWidgets> list(doc->getPage(page)->getFormWidgets());
        for (int i = 0; i < list->getWidgetCount(); ++i) {
            // The name is tested first, so index goes down only on a match. For index 1 the first
            // match lowers it to 0 and is passed over, and the second is returned.
            if (utf8(list->getWidgetAt(i)->getFullyQualifiedName()) == name && index-- == 0) {
                // The list is deleted on return, so this relies on the widget outliving it.
                // Callers use the pointer only while the document is open.
                return list->getWidgetAt(i);
            }
        }
    }
    ADD_FAILURE() << "no widget " << name;
    return nullptr;
}

using Change = std::function<void(PDFDoc *)>;

// Nothing happens until the returned function is called with a document. It captures its arguments
// by value, because it is kept in the static table of changes() long after they are gone, and it
// looks the widget up anew in whatever document it gets.
Change setState(const std::string &name, bool on, int index = 0)
{
    return [=](PDFDoc *doc) { static_cast<FormWidgetButton *>(widgetNamed(doc, name, index))->setState(on); };
}

Change setText(const std::string &name, const std::string &value)
{
    return [=](PDFDoc *doc) { static_cast<FormWidgetText *>(widgetNamed(doc, name))->setContent(utf16(value)); };
}

// With exclude set, the named fields are the ones left alone.
Change reset(std::vector<std::string> fields, bool exclude)
{
    return [=](PDFDoc *doc) { doc->getCatalog()->getForm()->reset(fields, exclude); };
}

// The changes the script has PyMuPDF make, by file and step.
const std::map<std::string, std::map<std::string, Change>> &changes()
{
    // The inner keys must equal the step names in the table, and the reading test asserts this for
    // each step. An index picks one button of a group: 1 is the second "size", 2 the third "fit".
    static const std::map<std::string, std::map<std::string, Change>> all = {
        {"values-fitz.pdf",
         {
             {"agree-on", setState("agree", true)},
             {"news-off", setState("news", false)},
             {"size-second", setState("size", true, 1)},
             {"name", setText("name", "Ægir ☃")},
             {"kanji", setText("kanji", "日本語")},
             {"colour-edit",
              [](PDFDoc *doc) { static_cast<FormWidgetChoice *>(widgetNamed(doc, "colour"))->setEditChoice(utf16("teal")); }},
             {"fruit-two",
              [](PDFDoc *doc) {
                  auto *fruit = static_cast<FormWidgetChoice *>(widgetNamed(doc, "fruit"));
                  // Clears the selection first, so that exactly options 0 and 2 end up selected
                  // whatever the file had. The result is a list, the case for which compare()
                  // accepts an empty table value.
                  fruit->deselectAll();
                  fruit->select(0);
                  fruit->select(2);
              }},
             {"reset-named", reset({"name", "news"}, false)},
             // The standalone radio buttons are no fields of the form, which the reset reaches.
             {"reset-excluded", reset({"fruit", "colour"}, true)},
         }},
        {"values-reportlab.pdf",
         {
             {"fit-l", setState("fit", true, 2)},
             {"ok-off", setState("ok", false)},
             {"city", setText("city", "Tromsø")},
             {"pick-one", [](PDFDoc *doc) { static_cast<FormWidgetChoice *>(widgetNamed(doc, "pick"))->select(0); }},
             {"pick-city-reset",
              [](PDFDoc *doc) {
                  // Both fields are changed before they are reset, so the reset has something to
                  // undo. The helpers return functions, hence the second pair of parentheses with
                  // the document.
                  static_cast<FormWidgetChoice *>(widgetNamed(doc, "pick"))->select(0);
                  setText("city", "Bergen")(doc);
                  reset({"city", "pick"}, false)(doc);
              }},
         }},
    };
    return all;
}

TEST(FormFieldValues, AsPyMuPDFReadsThemBeforeAndAfterEachChange)
{
    const std::map<std::string, std::vector<Row>> files = readTable();
    ASSERT_EQ(files.size(), 2u);
    for (const auto &[file, rows] : files) {
        std::map<std::string, std::vector<const Row *>> bySteps;
        for (const Row &row : rows) {
            // The pointers refer to rows inside files, which must stay alive and unchanged while
            // bySteps is in use.
            bySteps[row.step].push_back(&row);
        }
        const std::string bytes = testsupport::readFile(testsupport::dataPath("forms/" + file));
        for (const auto &[step, expected] : bySteps) {
            SCOPED_TRACE(file + " " + step);
            testsupport::ErrorCapture errors;
            // Each step opens the original bytes again, so changes do not add up and the order in
            // which the map yields the steps does not matter.
            std::unique_ptr<PDFDoc> doc = testsupport::openPdf(bytes);
            ASSERT_TRUE(doc->isOk());
            if (step != "-") {
                // Checked first because at() would throw on an unknown step, without this message.
                ASSERT_TRUE(changes().at(file).count(step)) << "a step the test does not make";
                changes().at(file).at(step)(doc.get());
            }
            // Only the unchanged file has its flags, sizes and lengths compared.
            compare(doc.get(), expected, step == "-");
        }
    }
}

// The buttons toggled through their widgets show the stored appearances that AS selects: rendered, the saved
// file matches mutool draw of the copy whose V and AS PyMuPDF set (the -toggled files).
TEST(FormFieldValues, ToggledButtonsRenderAsMutoolDrawsThem)
{
    if (!testsupport::haveTool("mutool")) {
        GTEST_SKIP() << "mutool is not installed (tools/bootstrap installs it)";
    }
    struct Case
    {
        // Also the stem of the reference file's name, so a new case needs a matching -toggled file
        // in the data directory.
        const char *file;
        std::vector<Change> toggles;
    };
    const Case cases[] = {
        {"values-fitz.pdf", {setState("agree", true), setState("news", false), setState("size", true, 1)}},
        {"values-reportlab.pdf", {setState("fit", true, 2), setState("ok", false)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string name = c.file;
        std::unique_ptr<PDFDoc> doc =
            testsupport::openPdf(testsupport::readFile(testsupport::dataPath("forms/" + name)));
        for (const Change &toggle : c.toggles) {
            toggle(doc.get());
        }
        testsupport::TempOutputFile out("toggled.pdf");
        // The changes are appended to the original bytes, so the renderer has to pick up the newer
        // versions of the buttons.
        ASSERT_EQ(doc->saveAs(out.path(), writeForceIncremental), 0);
        testsupport::MutoolComparisonOptions options;
        // Drops the four characters of ".pdf": "values-fitz.pdf" becomes
        // "values-fitz-toggled.pdf".
        options.referencePdf = testsupport::dataPath("forms/" + name.substr(0, name.size() - 4) + "-toggled.pdf");
        for (int dpi : {72, 150}) {
            std::string failure;
            const std::vector<testsupport::PageComparison> figures =
                testsupport::compareWithMutool(CORVANE_RENDER_TOOL, out.path(), dpi, {1}, &failure, options);
            // Only page 1 is asked for, so one figure is due. Any other count means that the
            // comparison did not run, and failure says why.
            ASSERT_EQ(figures.size(), 1u) << failure;
            // The buttons cover a small share of the page: the file as it was must differ clearly more, or
            // the bound would pass a toggle that changed nothing.
            const std::vector<testsupport::PageComparison> before = testsupport::compareWithMutool(
                CORVANE_RENDER_TOOL, testsupport::dataPath("forms/" + name), dpi, {1}, &failure, options);
            ASSERT_EQ(before.size(), 1u) << failure;
            std::cout << c.file << " toggled at " << dpi << " dpi: " << figures[0].outlierPercent
                      << " % outliers (untoggled " << before[0].outlierPercent << " %), PSNR " << figures[0].psnr
                      << " dB\n";
            EXPECT_LE(figures[0].outlierPercent, 0.5);
            // The relative bound catches what the fixed one cannot: if the untoggled file differed
            // by 0.8 %, an unchanged-looking 0.45 % would pass the line above but fail here, where
            // less than 0.4 % is needed.
            EXPECT_LT(figures[0].outlierPercent, before[0].outlierPercent / 2);
        }
    }
}

} // namespace
