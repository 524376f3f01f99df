// Choice fields: options from Opt, the selection from I or V and the defaults from DV with their messages, the
// widget operations that change the selection, V and I as they are written, and reset.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "forms/Form.h"
#include "forms/FormFieldChoice.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/forms/FormTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"

namespace {

using formtest::openForm;
using formtest::visible;
using testsupport::ErrorCapture;

constexpr int combo = 0x20000;
// PDF integers have no hexadecimal form, so the tests print flags in decimal: combo | editable,
// 0x60000, goes into Ff as 393216.
constexpr int editable = 0x40000;
constexpr int multiSelect = 0x200000;

// Object 5: a choice field that is its own widget.
std::unique_ptr<PDFDoc> choiceForm(const std::string &entries)
{
    // The given entries are pasted between the field's name and its widget keys, so they must not
    // repeat a key that is already there.
    return openForm("<< /Fields [5 0 R] >>",
                    {"<< /FT /Ch /T (c) " + entries + " /Type /Annot /Subtype /Widget /Rect [0 0 100 20] >>"},
                    "/Annots [5 0 R]");
}

// The cast is unchecked and relies on the choice field being the first root field.
FormFieldChoice *choiceField(PDFDoc *doc)
{
    return static_cast<FormFieldChoice *>(doc->getCatalog()->getForm()->getRootFieldAt(0));
}

FormWidgetChoice *choiceWidget(PDFDoc *doc)
{
    return static_cast<FormWidgetChoice *>(choiceField(doc)->getWidgetAt(0));
}

// A null string becomes "-", which keeps a missing text apart from an empty one in the tables.
std::string text(const GooString *s)
{
    return s ? visible(*s) : "-";
}

// Looks only in the field's own dictionary and returns "-" for an absent key. An entry that is
// present but empty prints as "()" or "[]".
std::string entry(FormField *field, const char *key)
{
    const Object v = field->getFieldObject()->getDictPtr()->lookup(key);
    return v.isNullObject() ? "-" : testsupport::printObject(v);
}

// Indices come out in option order, whatever the order in V: /V [(b) 1 (a) 2] with options a and b
// gives {0, 1}.
std::vector<int> selection(const FormFieldChoice *field)
{
    std::vector<int> out;
    for (int i = 0; i < field->getChoiceCount(); ++i) {
        if (field->isSelected(i)) {
            out.push_back(i);
        }
    }
    return out;
}

// Each option is shown as export value, equals sign, choice name: [(a) [(x) (b)]] becomes "-=a
// x=b".
std::string describeOptions(const FormFieldChoice *field)
{
    std::string out;
    for (int i = 0; i < field->getChoiceCount(); ++i) {
        out += (i ? " " : "") + text(field->getExportVal(i)) + "=" + text(field->getChoice(i));
    }
    return out;
}

TEST(FormFieldChoice, OptionsAndTopIndex)
{
    struct Case
    {
        std::string entries;
        std::string options;
        int topIndex;
        std::vector<std::string> messages;
    };
    // A bad option keeps its place with both texts missing, so later indices do not shift: in the
    // first row 5 and [(y)] are still options 2 and 3. If just one half of a pair is bad, the
    // other half is kept. An Opt that is not an array gives no options. A negative TI is reported
    // and read as 0, while 1.5 gives 0 silently.
    const Case cases[] = {
        {"/Opt [(a) [(x) (b)] 5 [(y)]] /TI 2", "-=a x=b -=- -=-", 2,
         {"FormWidgetChoice:: invalid 2 Opt entry", "FormWidgetChoice:: invalid Opt entry -- array's length < 2"}},
        {"/Opt [[1 (b)] [(x) /n (z)]]", "-=b x=-", 0,
         {"FormWidgetChoice:: invalid Opt entry -- exported value not a string",
          "FormWidgetChoice:: invalid Opt entry -- choice name not a string"}},
        {"/Opt (a) /TI -1", "", 0, {"FormFieldChoice:: invalid topIdx entry"}},
        {"/Opt [6 0 R] /TI 1.5", "-=r", 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        // The document is built here and not by choiceForm because one row refers to a second
        // object, the string (r).
        auto doc = openForm("<< /Fields [5 0 R] >>",
                            {"<< /FT /Ch /T (c) " + c.entries + " /Type /Annot /Subtype /Widget /Rect [0 0 1 1] >>",
                             "(r)"});
        ErrorCapture errors;
        FormFieldChoice *field = choiceField(doc.get());
        EXPECT_EQ(describeOptions(field), c.options);
        EXPECT_EQ(field->getTopIndex(), c.topIndex);
        EXPECT_EQ(errors.messages(), c.messages);
    }
}

TEST(FormFieldChoice, SelectionFromIOrV)
{
    struct Case
    {
        std::string entries;
        std::vector<int> selected;
        std::string edited;
    };
    const std::string opt = "/Opt [(a) [(x) (b)] [(y) (c)]] ";
    const std::string flags = "/Ff " + std::to_string(combo | editable) + " ";
    const Case cases[] = {
        {opt + "/V (x)", {1}, "-"},
        {opt + "/V (a)", {0}, "-"},
        {opt + "/V (b)", {}, "-"}, // the export value is the key
        {opt + flags + "/V (b)", {}, "b"},
        {opt + flags + "/V (x)", {1}, "-"},
        {opt + "/I [1] /V (a)", {1}, "-"}, // I wins
        {opt + "/I [7] /V (a)", {}, "-"},
        {opt + "/I [-1 2 (0) 2.0]", {2}, "-"},
        {opt + "/I 1 /V [(y) (a) (q)]", {0, 2}, "-"},
        {opt + "/V /x", {}, "-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        auto doc = choiceForm(c.entries);
        FormFieldChoice *field = choiceField(doc.get());
        EXPECT_EQ(selection(field), c.selected);
        EXPECT_EQ(text(field->getEditChoice()), c.edited);
    }
}

// A non-string element is reported once, however many options pass it; elements after the last one that an
// option matches are reached only by options that match none.
TEST(FormFieldChoice, NonStringElementsAreReportedOncePerField)
{
    struct Case
    {
        std::string entries;
        std::vector<int> selected;
        std::vector<std::string> messages;
    };
    const std::string v = "FormWidgetChoice:: V array contains a non string object";
    const std::string dv = "FormWidgetChoice:: DV array contains a non string object";
    const Case cases[] = {
        {"/Opt [(a) (b) (c)] /V [(a) 1 /n (c)]", {0, 2}, {v, v}},
        {"/Opt [(a) (b)] /V [(b) 1 (a) 2]", {0, 1}, {v}},
        {"/Opt [(a) (b) (c)] /V [(b) 1 (a) 2]", {0, 1}, {v, v}},
        {"/Opt [(a)] /I [0] /DV [1 2 (a)]", {0}, {dv, dv}},
        {"/Opt [(a) (b)] /V [1] /DV [1]", {}, {v, dv}},
        {"/V [1 2]", {}, {}}, // no option reaches them
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        auto doc = choiceForm(c.entries);
        ErrorCapture errors;
        EXPECT_EQ(selection(choiceField(doc.get())), c.selected);
        EXPECT_EQ(errors.messages(), c.messages);
    }
}

// Ten thousand options against ten thousand integers in V: one message per element, in time linear in both.
TEST(FormFieldChoice, LongValueArraysAgainstManyOptions)
{
    constexpr int n = 10000;
    std::string opt = "/Opt [";
    std::string values = "/V [";
    for (int i = 0; i < n; ++i) {
        opt += "(o" + std::to_string(i) + ") ";
        values += std::to_string(i) + " ";
    }
    // The two matching strings stand after the integers, so each option has to get past all of
    // them. A plain scan per option would look at about 100 million pairs.
    auto doc = choiceForm(opt + "] " + values + "(o9999) (o0)] /Ff " + std::to_string(multiSelect));
    ErrorCapture errors;
    FormFieldChoice *field = choiceField(doc.get());
    EXPECT_EQ(errors.messages().size(), static_cast<size_t>(n));
    // The strings are in reverse order in V, yet the options selected are the first and the last,
    // in option order.
    EXPECT_EQ(selection(field), (std::vector<int>{0, n - 1}));
}

TEST(FormFieldChoice, WidgetOperationsWriteVAndI)
{
    const std::string opt = "/Opt [(a) [(x) (b)] [(y) (c)]] /V (a) ";
    struct Step
    {
        // Only the first letter is looked at, and the index is ignored for d.
        const char *op; // s select, t toggle, d deselect all
        int index;
    };
    struct Case
    {
        int flags;
        std::vector<Step> steps;
        std::vector<int> selected;
        std::string v;
        std::string i;
    };
    // Selecting replaces the old choice without multiSelect and adds to it with the flag. Toggling
    // does not clear the others even without the flag, so the last row ends with two options and
    // an array in V. V is an array for two or more, a plain string for one and an empty string for
    // none.
    const Case cases[] = {
        {0, {{"s", 2}}, {2}, "(y)", "-"},
        {multiSelect, {{"s", 2}}, {0, 2}, "[(a) (y)]", "[0 2]"},
        {multiSelect, {{"s", 1}, {"t", 0}}, {1}, "(x)", "[1]"},
        {multiSelect, {{"d", 0}}, {}, "()", "[]"},
        {0, {{"t", 0}}, {}, "()", "-"},
        {0, {{"t", 1}}, {0, 1}, "[(a) (x)]", "-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        auto doc = choiceForm(opt + "/I [0] /Ff " + std::to_string(c.flags));
        FormWidgetChoice *widget = choiceWidget(doc.get());
        for (const Step &s : c.steps) {
            if (*s.op == 's') {
                widget->select(s.index);
            } else if (*s.op == 't') {
                widget->toggle(s.index);
            } else {
                widget->deselectAll();
            }
        }
        FormFieldChoice *field = choiceField(doc.get());
        EXPECT_EQ(selection(field), c.selected);
        EXPECT_EQ(entry(field, "V"), c.v);
        EXPECT_EQ(entry(field, "I"), c.i);
        EXPECT_TRUE(doc->getXRef()->getEntry(5)->getFlag(XRefEntry::Updated));
    }
}

TEST(FormFieldChoice, OutOfRangeIndicesChangeNothing)
{
    auto doc = choiceForm("/Opt [(a) (b)] /V (a)");
    FormWidgetChoice *widget = choiceWidget(doc.get());
    ErrorCapture errors;
    // With two options the valid indices are 0 and 1, so 2 tests the upper edge. Even the query
    // isSelected checks its index, which accounts for the fourth message.
    widget->select(-1);
    widget->select(2);
    widget->toggle(5);
    EXPECT_FALSE(widget->isSelected(2));
    EXPECT_EQ(errors.messages(), (std::vector<std::string>{"FormWidgetChoice::_checkRange i out of range : -1",
                                                           "FormWidgetChoice::_checkRange i out of range : 2",
                                                           "FormWidgetChoice::_checkRange i out of range : 5",
                                                           "FormWidgetChoice::_checkRange i out of range : 2"}));
    EXPECT_EQ(errors.records()[0].category, errInternal);
    EXPECT_EQ(entry(choiceField(doc.get()), "V"), "(a)");
    // A refused call must not mark the object as changed either, or the field would count as
    // modified for nothing.
    EXPECT_FALSE(doc->getXRef()->getEntry(5)->getFlag(XRefEntry::Updated));
}

TEST(FormFieldChoice, EditedText)
{
    {
        auto doc = choiceForm("/Opt [(a) (b)] /V (a)");
        FormWidgetChoice *widget = choiceWidget(doc.get());
        ErrorCapture errors;
        // Without the editable flag even asking for the edited text is reported, so callers should
        // look at the flag first.
        EXPECT_EQ(widget->getEditChoice(), nullptr);
        widget->setEditChoice(std::make_unique<GooString>("z"));
        EXPECT_EQ(errors.messages(),
                  (std::vector<std::string>{"FormFieldChoice::getEditChoice called on a non-editable choice",
                                            "FormFieldChoice::setEditChoice : trying to edit an non-editable choice"}));
        EXPECT_EQ(selection(choiceField(doc.get())), std::vector<int>{0});
        EXPECT_EQ(entry(choiceField(doc.get()), "V"), "(a)");
    }
    auto doc = choiceForm("/Opt [(a) (b)] /V (a) /Ff " + std::to_string(combo | editable | multiSelect));
    FormWidgetChoice *widget = choiceWidget(doc.get());
    FormFieldChoice *field = choiceField(doc.get());
    widget->setEditChoice(std::make_unique<GooString>("z"));
    EXPECT_EQ(text(widget->getEditChoice()), "\\xfe\\xffz");
    // Setting edited text drops the selection: option 0 was selected from V and no longer is.
    EXPECT_EQ(selection(field), std::vector<int>{});
    EXPECT_EQ(entry(field, "V"), "<FEFF7A>");
    EXPECT_EQ(entry(field, "I"), "[]");
    // The edited text is what is shown, even beside a selected option.
    field->select(1, false);
    EXPECT_EQ(widget->getEditChoice(), nullptr);
    EXPECT_EQ(text(field->getDisplayedChoice()), "b");
    // The length is passed because the text contains a zero byte, at which a C string would end.
    // Text that already starts with the UTF-16 byte order mark is kept as it is.
    widget->setEditChoice(std::make_unique<GooString>(std::string("\xfe\xff\x00q", 4)));
    EXPECT_EQ(text(field->getDisplayedChoice()), "\\xfe\\xff\\x00q");
    widget->setAppearanceChoiceContent(std::make_unique<GooString>("s"));
    EXPECT_EQ(text(field->getAppearanceChoiceContent()), "\\xfe\\xffs");
    // The appearance content is held apart from the value: setting it leaves V at the edited text.
    EXPECT_EQ(entry(field, "V"), "<FEFF0071>");
}

TEST(FormFieldChoice, Reset)
{
    struct Case
    {
        std::string entries;
        std::vector<std::string> excluded;
        std::vector<int> selected;
        std::string v;
    };
    const std::string opt = "/Opt [(a) [(x) (b)] [(y) (c)]] /V (x) ";
    // Reset selects the options that DV matches and clears the rest, so a DV of (zz) and a missing
    // DV both end with V as (). In the fifth row the field is excluded and keeps option 2 from I,
    // yet V changes from (x) to (y) because it is rewritten to fit the selection.
    const Case cases[] = {
        {opt + "/DV (y)", {}, {2}, "(y)"},
        {opt + "/DV (zz)", {}, {}, "()"},          // matches nothing: all unselected
        {opt, {}, {}, "()"},                       // no default
        {opt + "/DV [(a) (y)]", {}, {0, 2}, "[(a) (y)]"},
        {opt + "/I [2] /DV (a)", {"c"}, {2}, "(y)"}, // excluded: V still rewritten from the selection
        {"/Opt [[1 2]] /V [1] /DV [1] /I [0]", {}, {}, "()"},
        {"/Opt [[1 2]] /I [0]", {"c"}, {0}, "()"}, // one option without either text writes none
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        auto doc = choiceForm(c.entries);
        ErrorCapture errors;
        FormFieldChoice *field = choiceField(doc.get());
        // With true the list names the fields to leave out, so an empty list resets the field.
        doc->getCatalog()->getForm()->reset(c.excluded, true);
        EXPECT_EQ(selection(field), c.selected);
        EXPECT_EQ(entry(field, "V"), c.v);
        EXPECT_EQ(entry(field, "I"), "-");
        // The object is marked as changed in the excluded rows as well, since V was written there
        // too.
        EXPECT_TRUE(doc->getXRef()->getEntry(5)->getFlag(XRefEntry::Updated));
    }
    auto doc = choiceForm("/Opt [(a)]");
    testing::internal::CaptureStdout();
    // The argument 1 gives one space of indentation, and the single child counted is the field's
    // own widget.
    choiceField(doc.get())->print(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " - (5 0): [choice] terminal: Yes children: 1\n");
}

} // namespace
