// Form fields through the frontend: fields made by PyMuPDF's add_widget and reportlab's AcroForm read as PyMuPDF
// reads them (tests/data/frontend-qt6/make_form_oracle.py), filled and saved as PyMuPDF reads them back, and the
// rules of flags, captions, alignment, rectangles and names on small built forms.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QString>

#include "annotations/Annot.h"
#include "annotations/AnnotWidget.h"
#include "document/PDFDoc.h"
#include "forms/FormWidget.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/Form.h"
#include "frontend-qt6/FormPrivate.h"
#include "frontend-qt6/LinkPrivate.h"
#include "frontend-qt6/Page.h"
#include "tests/forms/FormTestSupport.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using Corvane::Document;
using Corvane::FormField;
using Corvane::FormFieldButton;
using Corvane::FormFieldChoice;
using Corvane::FormFieldText;

// Goes from the frontend field to the core widget behind it. The generation is dropped, so the
// number identifies a widget only within one document.
int objectNumber(const FormField &field)
{
    return Corvane::FormFieldData::getFormWidget(&field)->getWidgetRef().num;
}

// The fields of the first page by the object number of their widgets.
struct PageFields
{
    // Declared first and therefore destroyed last, so the fields go before the document they came
    // from.
    std::unique_ptr<Document> document;
    std::vector<std::unique_ptr<FormField>> list;
    // Borrowed pointers into list. They survive a move of the struct, because moving the vector
    // hands over the owning pointers and leaves the fields where they are.
    std::map<int, FormField *> byObject;

    explicit PageFields(std::unique_ptr<Document> doc) : document(std::move(doc))
    {
        // A failed load leaves list and byObject empty, so the tests notice it by a wrong count or
        // a null field.
        if (!document) {
            return;
        }
        list = document->page(0)->formFields();
        for (const std::unique_ptr<FormField> &field : list) {
            byObject[objectNumber(*field)] = field.get();
        }
    }
    // Gives null both for an unknown object number and for a field of another type, so one null
    // check in a test covers the two.
    template <class T> T *get(int num) const
    {
        const auto it = byObject.find(num);
        return it == byObject.end() ? nullptr : dynamic_cast<T *>(it->second);
    }
};

PageFields openFields(const std::string &bytes)
{
    return PageFields(Document::loadFromData(QByteArray::fromStdString(bytes)));
}

// One expected widget, as a row of the oracle file. rect holds left, top, right and bottom
// measured from the top left of the page, and page holds its width and height in the same unit, so
// dividing the one by the other gives the frontend's fractions.
struct OracleWidget
{
    std::string file;
    int object = 0;
    std::string name, kind, value;
    int flags = 0;
    std::vector<double> rect, page;
    std::vector<std::pair<std::string, std::string>> options; // (shown, exported)
    std::string onState;
};

// Reads rows of ten tab-separated columns. A line with another number of columns is skipped
// without a failure, so the caller has to check how many widgets came back. A lone "-" stands for
// no options or no on state.
std::vector<OracleWidget> readFormOracle()
{
    std::vector<OracleWidget> widgets;
    std::istringstream in(testsupport::readFile(frontendtest::fixturePath("form-oracle.txt")));
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = testsupport::split(line, '\t');
        if (f.size() != 10) {
            continue;
        }
        OracleWidget w;
        w.file = f[0];
        w.object = std::stoi(f[1]);
        w.name = f[2];
        w.kind = f[3];
        w.value = f[4];
        w.flags = std::stoi(f[5]);
        w.rect = testsupport::numbersOf(f[6], ' ');
        w.page = testsupport::numbersOf(f[7], ' ');
        if (f[8] != "-") {
            for (const std::string &item : testsupport::split(f[8], '|')) {
                // An item is written export=shown and stored the other way round: "b=Blue" becomes
                // (Blue, b). Without "=" the search gives npos, both parts take the whole item,
                // and "Red" becomes (Red, Red).
                const size_t eq = item.find('=');
                w.options.emplace_back(eq == std::string::npos ? item : item.substr(eq + 1), item.substr(0, eq));
            }
        }
        w.onState = f[9] == "-" ? "" : f[9];
        widgets.push_back(w);
    }
    return widgets;
}

QString q(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

TEST(FormFields, ReadAsPyMuPDFReadsThem)
{
    const std::vector<OracleWidget> oracle = readFormOracle();
    // Guards against rows that the reader skipped, which would otherwise just shrink the test.
    ASSERT_EQ(oracle.size(), 18u);
    std::map<std::string, PageFields> files;
    for (const OracleWidget &w : oracle) {
        // Checked first because the argument of emplace would load the document again even when
        // the file is already in the map.
        if (!files.count(w.file)) {
            files.emplace(w.file, PageFields(Document::load(q(testsupport::dataPath(w.file)))));
        }
    }
    for (auto &[file, fields] : files) {
        size_t expected = 0;
        for (const OracleWidget &w : oracle) {
            // The comparison adds 1 for each row of this file. The total catches fields that the
            // frontend reports beyond the oracle's, which the loop over the oracle's rows could
            // not see.
            expected += w.file == file;
        }
        EXPECT_EQ(fields.list.size(), expected) << file;
    }
    for (const OracleWidget &w : oracle) {
        SCOPED_TRACE(w.file + " " + std::to_string(w.object) + " " + w.name);
        const PageFields &fields = files.at(w.file);
        FormField *field = fields.get<FormField>(w.object);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->fullyQualifiedName(), q(w.name));
        // The flags are the PDF field flags. ReadOnly is bit 1 (value 1), and further down
        // Multiline is bit 13 (4096), Edit is bit 19 (262144) and MultiSelect is bit 22 (2097152).
        EXPECT_EQ(field->isReadOnly(), (w.flags & 1) != 0);
        const QRectF box = field->rect();
        const double width = w.page[0], height = w.page[1];
        EXPECT_NEAR(box.left(), w.rect[0] / width, 1e-4);
        EXPECT_NEAR(box.top(), w.rect[1] / height, 1e-4);
        EXPECT_NEAR(box.right(), w.rect[2] / width, 1e-4);
        EXPECT_NEAR(box.bottom(), w.rect[3] / height, 1e-4);

        if (w.kind == "Text") {
            auto *text = fields.get<FormFieldText>(w.object);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(), q(w.value));
            EXPECT_EQ(text->textType(), (w.flags & 4096) ? FormFieldText::MultilineText : FormFieldText::PlainText);
        } else if (w.kind == "CheckBox" || w.kind == "RadioButton") {
            auto *button = fields.get<FormFieldButton>(w.object);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->buttonType(),
                      w.kind == "CheckBox" ? FormFieldButton::CheckBoxButton : FormFieldButton::RadioButton);
            EXPECT_EQ(button->caption(), q(w.onState));
            // The widgets of a radio group share the field's value, and a widget is on only where
            // that value names its own on state.
            EXPECT_EQ(button->state(), w.value == w.onState);
        } else {
            auto *choice = fields.get<FormFieldChoice>(w.object);
            ASSERT_NE(choice, nullptr);
            EXPECT_EQ(choice->choiceType(),
                      w.kind == "ComboBox" ? FormFieldChoice::ComboBoxChoice : FormFieldChoice::ListBoxChoice);
            EXPECT_EQ(choice->isEditable(), (w.flags & 262144) != 0);
            EXPECT_EQ(choice->multiSelect(), (w.flags & 2097152) != 0);
            const QList<QPair<QString, QString>> options = choice->choicesWithExportValues();
            // Stops the test on a length mismatch, since the loop indexes both lists by the
            // oracle's count.
            ASSERT_EQ(options.size(), static_cast<qsizetype>(w.options.size()));
            for (size_t i = 0; i < w.options.size(); ++i) {
                EXPECT_EQ(options[static_cast<qsizetype>(i)].first, q(w.options[i].first));
                EXPECT_EQ(options[static_cast<qsizetype>(i)].second, q(w.options[i].second));
                EXPECT_EQ(choice->choices()[static_cast<qsizetype>(i)], q(w.options[i].first));
            }
            const QList<int> current = choice->currentChoices();
            ASSERT_EQ(current.size(), 1);
            // The oracle gives the value as exported, so the selected index is turned into its
            // export value before comparing.
            EXPECT_EQ(options[current[0]].second, q(w.value));
        }
    }
    // reportlab's radio group is one field with three widgets, which has no sibling fields.
    EXPECT_TRUE(files.at("forms/values-reportlab.pdf").get<FormFieldButton>(21)->siblings().isEmpty());
}

// Changes made through the frontend, saved as an incremental update, then read by PyMuPDF and by the frontend.
TEST(FormFields, FilledAndSavedReadBackInPyMuPDF)
{
    if (!testsupport::havePythonModules("fitz")) {
        GTEST_SKIP() << "PyMuPDF is not available to " << testsupport::systemPython();
    }
    // The expected text has one "name value" line per widget, not per field. The radio group fit
    // has three widgets, so its value l appears three times.
    const struct
    {
        const char *file;
        const char *expected;
    } files[] = {
        {"forms/values-reportlab.pdf", "city Zürich\nok Off\nfit l\nfit l\nfit l\npick one\nmany c\n"},
        {"frontend-qt6/form-exports.pdf", "tone Teal\nsizes l\n"},
    };
    for (const auto &c : files) {
        SCOPED_TRACE(c.file);
        PageFields fields(Document::load(q(testsupport::dataPath(c.file))));
        ASSERT_TRUE(fields.document);
        if (std::string(c.file) == "forms/values-reportlab.pdf") {
            fields.get<FormFieldText>(7)->setText(QStringLiteral("Zürich"));
            fields.get<FormFieldButton>(8)->setState(false);
            // The third radio button on: the other two go off.
            fields.get<FormFieldButton>(22)->setState(true);
            EXPECT_FALSE(fields.get<FormFieldButton>(20)->state());
            EXPECT_FALSE(fields.get<FormFieldButton>(21)->state());
            EXPECT_TRUE(fields.get<FormFieldButton>(22)->state());
            // Choices are set by index but saved by export value: index 0 of pick reads back as
            // "one" and index 2 of many as "c".
            fields.get<FormFieldChoice>(10)->setCurrentChoices({0});
            fields.get<FormFieldChoice>(11)->setCurrentChoices({2});
        } else {
            // Typed text becomes the value itself, hence "Teal", while the list box below is set
            // by index and reads back as the export value l.
            fields.get<FormFieldChoice>(6)->setEditChoice(QStringLiteral("Teal"));
            fields.get<FormFieldChoice>(9)->setCurrentChoices({1});
        }
        testsupport::TempOutputFile out("filled.pdf");
        ASSERT_EQ(frontendtest::coreDoc(*fields.document)->saveAs(out.path(), writeForceIncremental), 0);
        const std::string original = testsupport::readFile(testsupport::dataPath(c.file));
        // An incremental update only appends, so the saved file must begin with the original bytes
        // unchanged.
        ASSERT_EQ(out.contents().compare(0, original.size(), original), 0) << "an update appended to the original";

        // The script holds on to the document, the page and each widget so that Python does not
        // free them while it still reads. os._exit ends the process without the interpreter's
        // cleanup and without writing out buffered output, which is why the flush has to come
        // first.
        const std::string script = "import sys, fitz\n"
                                   "keep = [fitz.open(sys.argv[1])]\n"
                                   "keep.append(keep[0][0])\n"
                                   "for w in keep[1].widgets():\n"
                                   "    keep.append(w)\n"
                                   "    print(w.field_name, w.field_value)\n"
                                   "sys.stdout.flush()\n"
                                   "import os; os._exit(0)\n";
        testsupport::TempFile program(script, "read.py");
        int status = 0;
        // Error output is dropped so that only the printed lines are compared; a script that fails
        // shows up through the exit status.
        const std::string read = testsupport::runCommand(std::string(testsupport::systemPython()) + " " +
                                                             program.path() + " " + out.path() + " 2>/dev/null",
                                                         &status);
        ASSERT_EQ(status, 0) << read;
        EXPECT_EQ(read, c.expected);

        // The frontend reads its own update back the same.
        PageFields again(Document::load(QString::fromUtf8(out.path())));
        // Rebuilds the lines the script prints from the frontend's own reading, so that one
        // expected text serves both readers.
        std::string mine;
        for (const std::unique_ptr<FormField> &field : again.list) {
            QString value;
            if (auto *text = dynamic_cast<FormFieldText *>(field.get())) {
                value = text->text();
            } else if (dynamic_cast<FormFieldButton *>(field.get())) {
                // The field's value shows on each of its widgets.
                value = QStringLiteral("Off");
                // A button knows only its own state, so the group's value is found by searching
                // the widgets of the same name for the one that is on. Its caption is the on
                // state, and "Off" remains if none is on.
                for (const std::unique_ptr<FormField> &other : again.list) {
                    auto *button = dynamic_cast<FormFieldButton *>(other.get());
                    if (button && button->fullyQualifiedName() == field->fullyQualifiedName() && button->state()) {
                        value = button->caption();
                    }
                }
            } else if (auto *choice = dynamic_cast<FormFieldChoice *>(field.get())) {
                // Typed text wins if the combo box allows it and has some; otherwise the export
                // value of the first selected option counts. With nothing selected, value(0)
                // yields 0 and so names the first option.
                value = choice->isEditable() && !choice->editChoice().isEmpty()
                            ? choice->editChoice()
                            : choice->choicesWithExportValues()[choice->currentChoices().value(0)].second;
            }
            mine += field->fullyQualifiedName().toStdString() + " " + value.toStdString() + "\n";
        }
        EXPECT_EQ(mine, c.expected);
    }
}

// A one-page form of 200 × 200 points whose objects from 5 on are the given ones, the widgets among them on the
// page.
std::string builtForm(const std::string &acroForm, const std::vector<std::string> &objects,
                      const std::string &pageEntries = "")
{
    // Objects are numbered from 5 in list order, so objects[2] is "7 0 R". Widgets are recognized
    // by the exact text "/Subtype /Widget"; a parent field without it stays off the page's
    // annotations but can still be named in /Fields or /Kids.
    std::string annots = "/Annots [";
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].find("/Subtype /Widget") != std::string::npos) {
            annots += std::to_string(5 + i) + " 0 R ";
        }
    }
    // The extra page entries follow the closed annotation array, so they are read as keys of the
    // page dictionary.
    return formtest::formFile(acroForm, objects, annots + "] " + pageEntries);
}

// Contains the very text builtForm searches for. A widget spelled in another way would be missing
// from the page.
const std::string widget = "/Type /Annot /Subtype /Widget ";

TEST(FormFields, FlagsCaptionsAndLimits)
{
    // The eight objects become 5 to 12. Number 11 is the appearance stream shared by the buttons
    // and not a field, so /Fields skips it and seven fields are expected. In the flags, 8192 is
    // Password, 65536 a push button, 131072 a combo box and 4194304 DoNotSpellCheck.
    PageFields fields = openFields(builtForm(
        "<< /Fields [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 12 0 R] /Q 2 >>",
        {"<< " + widget + "/FT /Tx /T (plain) /Rect [10 10 60 30] /F 36 /MaxLen 0 >>",
         "<< " + widget + "/FT /Tx /T (limited) /Rect [10 40 60 60] /MaxLen 7 /Q 1 /Ff 8192 >>",
         "<< " + widget + "/FT /Btn /T (push) /Ff 65536 /Rect [70 10 120 30] /MK << /CA (Press me) >> "
                          "/AP << /N 11 0 R >> /A << /S /URI /URI (https://example.org/) >> >>",
         "<< " + widget + "/FT /Btn /T (check) /Rect [70 40 90 60] /AS /Off /AP << /N << /On 11 0 R /Off 11 0 R >> >> "
                          "/AA << /K << /S /JavaScript /JS (keystroke) >> /E << /S /JavaScript /JS (enter) >> >> >>",
         "<< " + widget + "/FT /Ch /T (list) /Rect [10 70 60 120] /Opt [(a) [(xb) (b)]] /V (xb) /Ff 4194304 >>",
         "<< " + widget + "/FT /Ch /T (combo) /Ff 131072 /Rect [70 70 120 90] /Opt [(one) (two)] /V (one) >>",
         testsupport::PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 g 0 0 10 10 re f"),
         "<< " + widget + "/FT /Btn /T (bare) /Ff 65536 /Rect [130 10 180 30] >>"}));
    ASSERT_EQ(fields.list.size(), 7u);
    auto *plain = fields.get<FormFieldText>(5);
    auto *limited = fields.get<FormFieldText>(6);
    auto *push = fields.get<FormFieldButton>(7);
    auto *check = fields.get<FormFieldButton>(8);
    auto *list = fields.get<FormFieldChoice>(9);
    auto *combo = fields.get<FormFieldChoice>(10);
    ASSERT_TRUE(plain && limited && push && check && list && combo);

    // A MaxLen of 0 reads as no limit, which is reported as -1.
    EXPECT_EQ(plain->maximumLength(), -1);
    EXPECT_EQ(limited->maximumLength(), 7);
    EXPECT_TRUE(limited->isPassword());
    // The field's own Q, never the form's.
    EXPECT_EQ(plain->textAlignment(), Qt::AlignLeft);
    EXPECT_EQ(limited->textAlignment(), Qt::AlignHCenter);
    EXPECT_FALSE(list->canBeSpellChecked());
    EXPECT_TRUE(combo->canBeSpellChecked());

    // F 36 is Print and NoView: hiding sets Hidden and keeps NoView; showing clears both; Print alone answers
    // isPrintable.
    AnnotWidget *annot = Corvane::FormFieldData::getFormWidget(plain)->getWidgetAnnotation().get();
    // 36 is 0x24, that is Print (0x4) plus NoView (0x20). Hiding adds 0x2 and gives 0x26, showing
    // takes away 0x22 and leaves 0x4, and clearing Print leaves 0. The steps build on each other,
    // so their order matters.
    EXPECT_FALSE(plain->isVisible());
    EXPECT_TRUE(plain->isPrintable());
    plain->setVisible(false);
    EXPECT_EQ(annot->getFlags(), 0x26u);
    plain->setVisible(true);
    EXPECT_EQ(annot->getFlags(), 0x4u);
    EXPECT_TRUE(plain->isVisible());
    plain->setPrintable(false);
    EXPECT_EQ(annot->getFlags(), 0x0u);
    EXPECT_FALSE(plain->isPrintable());

    EXPECT_EQ(push->buttonType(), FormFieldButton::PushButton);
    // A push button takes its caption from CA in its MK dictionary, whereas a check box gives the
    // name of its on state, here On.
    EXPECT_EQ(push->caption(), QStringLiteral("Press me"));
    EXPECT_TRUE(push->siblings().isEmpty());
    EXPECT_EQ(check->caption(), QStringLiteral("On"));
    // The push button's icon installs its appearance on another push button only.
    const Corvane::FormFieldIcon icon = push->icon();
    EXPECT_NE(Corvane::FormFieldIconData::getData(icon), nullptr);
    EXPECT_EQ(Corvane::FormFieldIconData::getData(check->icon()), nullptr);
    auto *bare = fields.get<FormFieldButton>(12);
    ASSERT_NE(bare, nullptr);
    const AnnotWidget *checkAnnot = Corvane::FormFieldData::getFormWidget(check)->getWidgetAnnotation().get();
    const AnnotWidget *bareAnnot = Corvane::FormFieldData::getFormWidget(bare)->getWidgetAnnotation().get();
    // The pointer is kept so that the comparison after setIcon shows whether the check box still
    // has the same streams object, and not merely an equal one.
    const AnnotAppearanceStreams *checkStreams = checkAnnot->getAppearStreams();
    check->setIcon(icon);
    EXPECT_EQ(checkAnnot->getAppearStreams(), checkStreams);
    // The bare button has no AP entry and starts without streams. Checking this before setIcon is
    // what makes the later non-null result mean something.
    EXPECT_EQ(bareAnnot->getAppearStreams(), nullptr);
    bare->setIcon(icon);
    EXPECT_NE(bareAnnot->getAppearStreams(), nullptr);

    const std::unique_ptr<Corvane::Link> activation = push->activationAction();
    ASSERT_NE(activation, nullptr);
    EXPECT_EQ(activation->linkType(), Corvane::Link::Browse);
    const std::unique_ptr<Corvane::Link> keystroke = check->additionalAction(FormField::KeystrokeAction);
    ASSERT_NE(keystroke, nullptr);
    // The cast is unchecked and relies on the /S /JavaScript that the built file gives this
    // action.
    EXPECT_EQ(static_cast<Corvane::LinkJavaScript *>(keystroke.get())->script(), QStringLiteral("keystroke"));
    // The AA dictionary has K and E but no entry for formatting, and a missing trigger gives null.
    // The same holds for FocusIn below.
    EXPECT_EQ(check->additionalAction(FormField::FormatAction), nullptr);
    // The widget annotation's own triggers share its AA dictionary.
    const std::unique_ptr<Corvane::Link> enter = check->additionalAction(Corvane::Annotation::CursorEnter);
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(static_cast<Corvane::LinkJavaScript *>(enter.get())->script(), QStringLiteral("enter"));
    EXPECT_EQ(check->additionalAction(Corvane::Annotation::FocusIn), nullptr);
    EXPECT_EQ(check->activationAction(), nullptr);

    // An option without an export value lists its text twice; neither a list box nor a combo box without Edit
    // takes a typed-in value.
    EXPECT_EQ(list->choicesWithExportValues(),
              (QList<QPair<QString, QString>>{{QStringLiteral("a"), QStringLiteral("a")},
                                              {QStringLiteral("b"), QStringLiteral("xb")}}));
    // V holds xb, the export value of the second option, so index 1 is selected although the
    // option is shown as b.
    EXPECT_EQ(list->currentChoices(), QList<int>({1}));
    list->setEditChoice(QStringLiteral("typed"));
    combo->setEditChoice(QStringLiteral("typed"));
    EXPECT_EQ(list->currentChoices(), QList<int>({1}));
    EXPECT_EQ(combo->currentChoices(), QList<int>({0}));
    EXPECT_TRUE(combo->editChoice().isEmpty());
}

// A radio group whose kids are fields of their own, the second with two widgets: each button lists the widgets
// of the other fields, never its own field's.
TEST(FormFields, RadioSiblingsAreTheOtherFieldsWidgets)
{
    // Gives a widget one named on state beside Off, both drawn by the empty stream in object 9,
    // and starts it switched off.
    auto states = [](const std::string &onState) {
        return "/AP << /N << /" + onState + " 9 0 R /Off 9 0 R >> >> /AS /Off ";
    };
    // Object 7 is a field without a widget of its own, so the page has three buttons: 6, 8 and 10.
    // The group's flags 49152 are Radio (32768) plus NoToggleToOff (16384), and the kids inherit
    // them.
    PageFields fields = openFields(builtForm(
        "<< /Fields [5 0 R] >>",
        {"<< /FT /Btn /Ff 49152 /T (group) /Kids [6 0 R 7 0 R] >>",
         "<< " + widget + "/Parent 5 0 R /T (a) /Rect [0 0 10 10] " + states("A") + ">>",
         "<< /Parent 5 0 R /T (b) /Kids [8 0 R 10 0 R] >>",
         "<< " + widget + "/Parent 7 0 R /Rect [20 0 30 10] " + states("B1") + ">>",
         testsupport::PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", ""),
         "<< " + widget + "/Parent 7 0 R /Rect [40 0 50 10] " + states("B2") + ">>"}));
    ASSERT_EQ(fields.list.size(), 3u);
    auto *a = fields.get<FormFieldButton>(6);
    auto *b1 = fields.get<FormFieldButton>(8);
    auto *b2 = fields.get<FormFieldButton>(10);
    ASSERT_TRUE(a && b1 && b2);
    EXPECT_EQ(a->buttonType(), FormFieldButton::RadioButton);
    // a sees both widgets of field b. b2 sees only a, because b1 belongs to the same field as b2.
    EXPECT_EQ(a->siblings(), QList<int>({b1->id(), b2->id()}));
    EXPECT_EQ(b2->siblings(), QList<int>({a->id()}));
    // b1 goes on first so that switching a on has something to clear in another field.
    b1->setState(true);
    a->setState(true);
    EXPECT_TRUE(a->state());
    EXPECT_FALSE(b1->state());
}

TEST(FormFields, RectanglesFollowTheCropBoxAndRotation)
{
    // The rectangle spans 10 to 60 across and 20 to 60 up, and tops are measured downwards. On the
    // 200 × 200 page the left is 10/200 = 0.05, the top (200 - 60)/200 = 0.7, the width 50/200 =
    // 0.25 and the height 40/200 = 0.2. Cropped to a height of 100, the top is (100 - 60)/100 =
    // 0.4 and the height 40/100 = 0.4.
    const struct
    {
        const char *page;
        QRectF box;
    } cases[] = {
        {"", QRectF(0.05, 0.7, 0.25, 0.2)},
        {"/CropBox [0 0 200 100]", QRectF(0.05, 0.4, 0.25, 0.4)},
        // 200 wide and 100 high, turned: 100 wide and 200 high as displayed, measured from the corner that was
        // the top left, whatever sign the sizes come out with.
        {"/CropBox [0 0 200 100] /Rotate 90", QRectF(0.6, 0.05, -0.4, 0.25)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        // Rect names the upper right corner first, so the expected boxes also require the corners
        // to be put in order.
        PageFields fields =
            openFields(builtForm("<< /Fields [5 0 R] >>", {"<< " + widget + "/FT /Tx /T (t) /Rect [60 60 10 20] >>"},
                                 c.page));
        ASSERT_EQ(fields.list.size(), 1u);
        const QRectF box = fields.list[0]->rect();
        // With the quarter turn, the old height runs across and the old width runs down. The
        // corner (10, 60) lands at 60/100 = 0.6 and 10/200 = 0.05, and the opposite corner (60,
        // 20) at 0.2 and 0.3. The width is therefore 0.2 - 0.6 = -0.4, and the comparison keeps
        // that sign.
        EXPECT_NEAR(box.x(), c.box.x(), 1e-9);
        EXPECT_NEAR(box.y(), c.box.y(), 1e-9);
        EXPECT_NEAR(box.width(), c.box.width(), 1e-9);
        EXPECT_NEAR(box.height(), c.box.height(), 1e-9);
    }
}

TEST(FormFields, NamesOutsideLatin1SurviveRenaming)
{
    const std::string bytes =
        builtForm("<< /Fields [5 0 R] >>", {"<< /FT /Tx /T (parent) /Kids [6 0 R] >>",
                                             "<< " + widget + "/Parent 5 0 R /T (kid) /Rect [0 0 10 10] >>"},
                  "");
    PageFields fields = openFields(bytes);
    ASSERT_EQ(fields.list.size(), 1u);
    FormField *field = fields.list[0].get();
    EXPECT_EQ(field->fullyQualifiedName(), QStringLiteral("parent.kid"));
    // The snowman has no Latin-1 code, so the name cannot be stored one byte per character.
    field->setName(QStringLiteral("Grüße ☃"));
    EXPECT_EQ(field->name(), QStringLiteral("Grüße ☃"));
    const GooString *stored = Corvane::FormFieldData::getFormWidget(field)->getPartialName();
    ASSERT_NE(stored, nullptr);
    // FE FF is the byte order mark that tells a PDF reader the string is big-endian UTF-16. The
    // plain name below is stored without it.
    EXPECT_EQ(stored->toStr().substr(0, 2), "\xfe\xff");
    field->setName(QStringLiteral("plain"));
    EXPECT_EQ(Corvane::FormFieldData::getFormWidget(field)->getPartialName()->toStr(), "plain");
    // A field made after the renaming builds its qualified name from the new one.
    PageFields again(Document::loadFromData(QByteArray::fromStdString(bytes)));
    // This copy is loaded from the original bytes, so it still has the old name. Its qualified
    // name is first asked for after the renaming, whereas above it was read before.
    again.list[0]->setName(QStringLiteral("Grüße ☃"));
    EXPECT_EQ(again.list[0]->fullyQualifiedName(), QStringLiteral("parent.Grüße ☃"));
}

TEST(FormFields, DocumentFormTypeCalculationOrderAndReset)
{
    // The two forms differ only in the XFA entry, and that alone decides the type. A document
    // without a form is checked separately below.
    const struct
    {
        const char *acroForm;
        Document::FormType type;
    } kinds[] = {
        {"<< /Fields [] >>", Document::AcroForm},
        {"<< /Fields [] /XFA [(template) 5 0 R] >>", Document::XfaForm},
    };
    for (const auto &k : kinds) {
        const std::unique_ptr<Document> doc =
            Document::loadFromData(QByteArray::fromStdString(formtest::formFile(k.acroForm, {"<< >>"})));
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->formType(), k.type) << k.acroForm;
    }
    const std::unique_ptr<Document> none = Document::loadFromData(frontendtest::fixture("plain.pdf"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->formType(), Document::NoForm);
    EXPECT_TRUE(none->formCalculateOrder().isEmpty());
    EXPECT_TRUE(none->signatures().empty());

    // CO names 6, a reference without a widget, then 5.
    PageFields fields = openFields(
        builtForm("<< /Fields [5 0 R 6 0 R] /CO [6 0 R 9 0 R 5 0 R] >>",
                  {"<< " + widget + "/FT /Tx /T (a) /V (changed) /DV (first) /Rect [0 0 10 10] >>",
                   "<< " + widget + "/FT /Tx /T (b) /V (kept) /DV (second) /Rect [0 20 10 30] >>"}));
    ASSERT_EQ(fields.list.size(), 2u);
    auto *a = fields.get<FormFieldText>(5);
    auto *b = fields.get<FormFieldText>(6);
    // The order follows CO and not the page: 6 is b and 5 is a. The reference to 9 is left out
    // without ending the list.
    EXPECT_EQ(fields.document->formCalculateOrder(), QList<int>({b->id(), a->id()}));
    // The flag turns the named fields into the exceptions, so b is spared and a is reset.
    const Corvane::LinkResetForm resetAllBut(
        new Corvane::LinkResetFormPrivate(QRectF(), {QStringLiteral("b")}, true));
    fields.document->applyResetFormsLink(resetAllBut);
    // V and DV differ in both fields, so a returning to "first" shows the reset and b staying at
    // "kept" shows the exemption.
    EXPECT_EQ(a->text(), QStringLiteral("first"));
    EXPECT_EQ(b->text(), QStringLiteral("kept"));
}

} // namespace
