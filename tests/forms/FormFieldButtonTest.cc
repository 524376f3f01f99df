// Check boxes, radio buttons and push buttons: kinds from the flags, on-states, state changes through AS and
// V, sibling lists, resets and the standalone buttons of one name on a page.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "annotations/AnnotWidget.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "forms/Form.h"
#include "forms/FormFieldButton.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/forms/FormTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"

namespace {

using formtest::openForm;
using testsupport::ErrorCapture;

// Objects 5 and 6 are the on and off appearances the widgets below share.
const std::string onAppearance = "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 14 >>\nstream\n"
                                 "0 0 10 10 re f\nendstream";
// The empty stream draws nothing, so a widget in the Off state shows no mark.
const std::string offAppearance = "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >>\nstream\n"
                                  "\nendstream";

// A button widget whose AP N holds the given state names (each drawn with object 5, Off with 6).
std::string widgetEntries(const std::vector<std::string> &states, const std::string &as)
{
    std::string n;
    for (const std::string &s : states) {
        // States are written in the order given: {"On", "Off"} becomes "/On 5 0 R /Off 6 0 R ".
        // The tests of on-states and sibling order depend on the text staying in that order.
        n += "/" + s + (s == "Off" ? " 6 0 R " : " 5 0 R ");
    }
    return "/Type /Annot /Subtype /Widget /Rect [0 0 10 10] /P 3 0 R /AP << /N << " + n + ">> >> /AS /" + as;
}

// The cast is unchecked, so the name must belong to a button field. A null result stays null
// through the cast, and callers can test for it.
FormFieldButton *button(Form *form, const std::string &name)
{
    return static_cast<FormFieldButton *>(form->findFieldByFullyQualifiedName(name));
}

// Gives the first widget only; a field with several needs getWidgetAt. The field must be a button
// with at least one widget.
FormWidgetButton *widgetOf(FormField *field)
{
    return static_cast<FormWidgetButton *>(field->getWidgetAt(0));
}

// Reads AS as the annotation object holds it, with "-" standing for an absent entry.
std::string appearanceState(FormWidget *widget)
{
    const std::optional<std::string> &as = widget->getWidgetAnnotation()->getAppearState();
    return as ? *as : "-";
}

// V of a field dictionary as text ("-" when absent).
std::string valueOf(FormField *field, const char *key = "V")
{
    // The lookup is in the field's own dictionary and does not climb to Parent. That is what lets
    // the radio tests tell a kid's own V from the V of its group.
    const Object v = field->getFieldObject()->getDictPtr()->lookup(key);
    return v.isNullObject() ? "-" : testsupport::printObject(v);
}

// Tells whether the object is marked as changed in the cross-reference table. Tests use it to see
// that a state change was registered with the document and did not stay in the field object alone.
bool recorded(PDFDoc *doc, Ref ref)
{
    return doc->getXRef()->getEntry(ref.num)->getFlag(XRefEntry::Updated);
}

TEST(FormFieldButton, KindFromTheFlags)
{
    // Each row gives the Ff entry, the kind and toggle flag expected from it, the messages from
    // reading the field, and the word print uses for the kind.
    struct Case
    {
        std::string ff;
        FormButtonKind kind;
        bool noToggleToOff;
        std::vector<std::string> messages;
        const char *printed;
    };
    const std::string unison =
        "FormFieldButton:: radiosInUnison flag unimplemented, please report a bug with a testcase";
    // The flags are sums of bits: 16384 is no toggle to off, 32768 radio, 65536 push button and
    // 33554432 radios in unison. So 49152 is 32768 + 16384, a radio that may not go off, and
    // 33587200 is 33554432 + 32768. A value that is not an integer, such as 1.5, counts as no
    // flags and gives a check box.
    const Case cases[] = {
        {"", formButtonCheck, false, {}, "check"},
        {"/Ff 32768", formButtonRadio, false, {}, "radio"},
        {"/Ff 49152", formButtonRadio, true, {}, "radio"},
        {"/Ff 16384", formButtonCheck, false, {}, "check"},           // bit 15 counts only for radios
        {"/Ff 98304", formButtonPush, false, {}, "push"},             // push wins over radio
        {"/Ff 114688", formButtonPush, false, {}, "push"},
        {"/Ff 33587200", formButtonRadio, false, {unison}, "radio"},  // bit 26 is reported, the field read on
        {"/Ff 1.5", formButtonCheck, false, {}, "check"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ff);
        auto doc = openForm("<< /Fields [7 0 R] >>",
                            {onAppearance, offAppearance, "<< /FT /Btn /T (b) " + c.ff + " " +
                                                              widgetEntries({"On", "Off"}, "Off") + " >>"},
                            "/Annots [7 0 R]");
        // The capture must be in place before getForm, because the messages about the flags come
        // while the fields are read.
        ErrorCapture errors;
        FormFieldButton *field = button(doc->getCatalog()->getForm(), "b");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->getButtonKind(), c.kind);
        EXPECT_EQ(field->isNoToggleToOff(), c.noToggleToOff);
        EXPECT_EQ(errors.messages(), c.messages);
        // GoogleTest's capture has to be closed by GetCapturedStdout before the next round opens
        // another. The argument 2 shows up as two spaces of indentation.
        testing::internal::CaptureStdout();
        field->print(2);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("  - (7 0): [") + c.printed + "] terminal: Yes children: 1\n");
    }
}

TEST(FormFieldButton, OnStateIsTheFirstNormalAppearanceOtherThanOff)
{
    struct Case
    {
        std::string ff;
        std::string ap;
        const char *onStr; // null: none
    };
    // With no state besides Off, a check box falls back to "Yes" and a radio button has no
    // on-state at all. In the fourth row Z stands before A in the dictionary, so Z is chosen
    // although A sorts first.
    const Case cases[] = {
        {"", "/AP << /N << /Off 6 0 R /On 5 0 R >> >>", "On"},
        {"", "/AP << /N << /Off 6 0 R >> >>", "Yes"},
        {"/Ff 32768", "/AP << /N << /Off 6 0 R >> >>", nullptr},
        {"/Ff 32768", "/AP << /N << /Off 6 0 R /Z 5 0 R /A 5 0 R >> >>", "Z"}, // entry order, not sorted
        {"/Ff 32768", "/AP << /D << /X 5 0 R >> /N 8 0 R >>", "Q"},           // N fetched; only N counts
        {"", "", "Yes"},
        {"/Ff 65536", "/AP << /N << /Push 5 0 R >> >>", "Push"},
    };
    // The last object of the document, number 8, is used only by the row whose N is a reference;
    // the other rows carry it along unused.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ff + " " + c.ap);
        auto doc = openForm("<< /Fields [7 0 R] >>",
                            {onAppearance, offAppearance,
                             "<< /FT /Btn /T (b) " + c.ff +
                                 " /Type /Annot /Subtype /Widget /AS /Off /Rect [0 0 10 10] " +
                                 c.ap + " >>",
                             "<< /Off 6 0 R /Q 5 0 R >>"},
                            "/Annots [7 0 R]");
        FormFieldButton *field = button(doc->getCatalog()->getForm(), "b");
        ASSERT_NE(field, nullptr);
        const char *onStr = widgetOf(field)->getOnStr();
        // The null case is separate because a radio without an on-state must report none, not an
        // empty name.
        if (c.onStr) {
            ASSERT_NE(onStr, nullptr);
            EXPECT_STREQ(onStr, c.onStr);
        } else {
            EXPECT_EQ(onStr, nullptr);
        }
    }
}

// P (object 7, V /B) holds the state of the terminal kids K1 (8, on-state A) and K2 (9, on-state B).
std::unique_ptr<PDFDoc> radioGroup(const std::string &parentFlags, const std::string &kidEntries = "")
{
    // Each kid has a T, which makes it a field of its own below P rather than a mere widget of P.
    // kidEntries goes into both kids alike. The two list Off on different sides of their on-state,
    // so finding A and B does not depend on Off standing first.
    return openForm("<< /Fields [7 0 R] >>",
                    {onAppearance, offAppearance,
                     "<< /FT /Btn /T (P) " + parentFlags + " /V /B /Kids [8 0 R 9 0 R] >>",
                     "<< /Parent 7 0 R /T (K1) " + kidEntries + widgetEntries({"Off", "A"}, "Off") + " >>",
                     "<< /Parent 7 0 R /T (K2) " + kidEntries + widgetEntries({"B", "Off"}, "B") + " >>"},
                    "/Annots [8 0 R 9 0 R]");
}

TEST(FormFieldButton, RadioKidsSwitchThroughTheirParent)
{
    // The kids get V and DV entries that differ from what the getters should return, so a getter
    // that read them would be noticed.
    auto doc = radioGroup("/Ff 49152", "/V /B /DV /A ");
    Form *form = doc->getCatalog()->getForm();
    // The group itself is taken as root field 0, since it is the holder of the state and has no
    // widget of its own here.
    FormFieldButton *parent = static_cast<FormFieldButton *>(form->getRootFieldAt(0));
    FormFieldButton *k1 = button(form, "P.K1");
    FormFieldButton *k2 = button(form, "P.K2");
    ASSERT_TRUE(k1 && k2);
    // The kids' own V and DV are not read: the parent holds the group's state.
    EXPECT_EQ(k1->getAppearanceState(), nullptr);
    EXPECT_EQ(k1->getDefaultAppearanceState(), nullptr);
    EXPECT_STREQ(parent->getAppearanceState(), "B");
    EXPECT_TRUE(widgetOf(k2)->getState());
    EXPECT_FALSE(widgetOf(k1)->getState());

    // Switching K1 on has three effects, checked in turn: its AS becomes A, the other kid goes to
    // Off, and the parent's V changes from B to A.
    EXPECT_TRUE(widgetOf(k1)->setState(true));
    EXPECT_EQ(appearanceState(widgetOf(k1)), "A");
    EXPECT_EQ(appearanceState(widgetOf(k2)), "Off");
    EXPECT_EQ(valueOf(parent), "/A");
    EXPECT_EQ(valueOf(k1), "/B"); // untouched
    // V is written to the parent, so the parent's object has to be marked as changed too, not only
    // the kid that was clicked.
    EXPECT_TRUE(recorded(doc.get(), parent->getFieldRef()));
    EXPECT_TRUE(widgetOf(k1)->getState());
    EXPECT_FALSE(widgetOf(k2)->getState());

    // No toggle to off: turning the group off is refused and changes nothing.
    EXPECT_FALSE(widgetOf(k1)->setState(false));
    EXPECT_EQ(appearanceState(widgetOf(k1)), "A");
    EXPECT_EQ(valueOf(parent), "/A");
    // With permission, the holder itself may be turned off.
    EXPECT_TRUE(parent->applyState("Off", true));
    EXPECT_EQ(appearanceState(widgetOf(k1)), "Off");
    EXPECT_EQ(valueOf(parent), "/Off");
}

// The flag value 32768 lacks the 16384 bit, and that alone makes the same call succeed which the
// test above expects to be refused. V is then written as Off, not removed.
TEST(FormFieldButton, ATurnedOffGroupOfRadiosMayGoOffWithoutTheFlag)
{
    auto doc = radioGroup("/Ff 32768");
    Form *form = doc->getCatalog()->getForm();
    FormFieldButton *k2 = button(form, "P.K2");
    EXPECT_TRUE(widgetOf(k2)->setState(false));
    EXPECT_EQ(appearanceState(widgetOf(k2)), "Off");
    EXPECT_EQ(valueOf(form->getRootFieldAt(0)), "/Off");
    EXPECT_FALSE(widgetOf(k2)->getState());
}

TEST(FormFieldButton, PushButtonsTakeNoState)
{
    // V and DV are present on purpose: the null results below show that the kind decides, not a
    // lack of entries.
    auto doc = openForm("<< /Fields [7 0 R] >>",
                        {onAppearance, offAppearance,
                         "<< /FT /Btn /T (go) /Ff 65536 /V /On /DV /On " + widgetEntries({"On"}, "On") + " >>"},
                        "/Annots [7 0 R]");
    Form *form = doc->getCatalog()->getForm();
    FormFieldButton *push = button(form, "go");
    EXPECT_EQ(push->getAppearanceState(), nullptr);
    EXPECT_EQ(push->getDefaultAppearanceState(), nullptr);
    // Both routes refuse, the second even with the permission argument set, and V keeps the value
    // from the file.
    EXPECT_FALSE(widgetOf(push)->setState(true));
    EXPECT_FALSE(push->applyState("On", true));
    EXPECT_EQ(valueOf(push), "/On");
    // A push button has no state to return to; the V it carried goes.
    push->reset({});
    EXPECT_EQ(valueOf(push), "-");
    // Reset removes V but leaves the appearance alone, so a push button goes on being drawn in its
    // one state.
    EXPECT_EQ(appearanceState(widgetOf(push)), "On");
}

TEST(FormFieldButton, DefaultStateIsInherited)
{
    // DV stands only on the parent g and V only on the kid c. The kid's default therefore has to
    // come from above, while its current state is its own.
    auto doc = openForm("<< /Fields [7 0 R] >>",
                        {onAppearance, offAppearance, "<< /FT /Btn /T (g) /DV /On /Kids [8 0 R] >>",
                         "<< /Parent 7 0 R /T (c) /V /Off " + widgetEntries({"On", "Off"}, "Off") + " >>"},
                        "/Annots [8 0 R]");
    Form *form = doc->getCatalog()->getForm();
    FormFieldButton *check = button(form, "g.c");
    EXPECT_STREQ(check->getAppearanceState(), "Off");
    EXPECT_STREQ(check->getDefaultAppearanceState(), "On");
    // An empty list with false reaches this field. Its state moves from Off to the inherited On,
    // and V is written into the kid's own dictionary.
    form->reset({}, false);
    EXPECT_EQ(appearanceState(widgetOf(check)), "On");
    EXPECT_EQ(valueOf(check), "/On");
    EXPECT_TRUE(widgetOf(check)->getState());
}

TEST(FormFieldButton, ResetWithoutDefault)
{
    // A check box: V goes and its widget is switched off (which stores Off as V again).
    {
        auto doc = openForm("<< /Fields [7 0 R] >>",
                            {onAppearance, offAppearance,
                             "<< /FT /Btn /T (c) /V /On " + widgetEntries({"On", "Off"}, "On") + " >>"},
                            "/Annots [7 0 R]");
        FormFieldButton *check = button(doc->getCatalog()->getForm(), "c");
        // Field-level reset takes just the list of excluded names; the form-level call used below
        // also takes a flag telling how to read the list.
        check->reset({});
        EXPECT_EQ(appearanceState(widgetOf(check)), "Off");
        EXPECT_EQ(valueOf(check), "/Off");
        EXPECT_FALSE(widgetOf(check)->getState());
    }
    // A radio group that may not be all off: V goes, nothing is shown on, the change is recorded.
    {
        auto doc = radioGroup("/Ff 49152");
        Form *form = doc->getCatalog()->getForm();
        FormFieldButton *parent = static_cast<FormFieldButton *>(form->getRootFieldAt(0));
        // Here the parent must lose its V although the flags forbid turning the group off by a
        // click. V ends up absent and not Off, unlike the check box above.
        form->reset({}, false);
        EXPECT_EQ(valueOf(parent), "-");
        EXPECT_EQ(parent->getAppearanceState(), nullptr);
        EXPECT_EQ(appearanceState(widgetOf(button(form, "P.K1"))), "Off");
        EXPECT_EQ(appearanceState(widgetOf(button(form, "P.K2"))), "Off");
        // Checked through the widget as well, because its state must follow the group's lost value
        // and not only the AS entry.
        EXPECT_FALSE(widgetOf(button(form, "P.K2"))->getState());
        EXPECT_TRUE(recorded(doc.get(), parent->getFieldRef()));
    }
    // An excluded group keeps its state.
    {
        auto doc = radioGroup("/Ff 32768");
        Form *form = doc->getCatalog()->getForm();
        // With true the names are the ones to leave out. Excluding P protects its kids too: K2 is
        // still shown as B.
        form->reset({"P"}, true);
        EXPECT_EQ(valueOf(form->getRootFieldAt(0)), "/B");
        EXPECT_EQ(appearanceState(widgetOf(button(form, "P.K2"))), "B");
    }
}

TEST(FormFieldButton, ACheckBoxWithTwoWidgets)
{
    // The kids have no T, so they are two widgets of the one field c and not two fields below it.
    // This is the difference from radioGroup, where each kid has a name.
    auto doc = openForm("<< /Fields [7 0 R] >>",
                        {onAppearance, offAppearance, "<< /FT /Btn /T (c) /Kids [8 0 R 9 0 R] >>",
                         "<< /Parent 7 0 R " + widgetEntries({"On", "Off"}, "Off") + " >>",
                         "<< /Parent 7 0 R " + widgetEntries({"On", "Off"}, "Off") + " >>"});
    Form *form = doc->getCatalog()->getForm();
    FormFieldButton *check = button(form, "c");
    // The count is asserted first because the checks below index both widgets.
    ASSERT_EQ(check->getWidgetCount(), 2);
    // A terminal field switches all its widgets that carry the name.
    EXPECT_TRUE(widgetOf(check)->setState(true));
    // Both widgets name their on-state On, so the one value On in V selects both, although only
    // the first was switched.
    EXPECT_EQ(appearanceState(check->getWidgetAt(0)), "On");
    EXPECT_EQ(appearanceState(check->getWidgetAt(1)), "On");
    EXPECT_TRUE(static_cast<FormWidgetButton *>(check->getWidgetAt(1))->getState());
    EXPECT_EQ(valueOf(check), "/On");
    EXPECT_TRUE(widgetOf(check)->setState(false));
    EXPECT_EQ(appearanceState(check->getWidgetAt(0)), "Off");
    EXPECT_EQ(valueOf(check), "/Off");
}

TEST(FormFieldButton, SiblingsShareTheirParentsList)
{
    // The kids are a, b and c as buttons with a text field t between a and b. The text field must
    // not turn up in a sibling list.
    auto doc = openForm("<< /Fields [7 0 R] >>",
                        {onAppearance, offAppearance, "<< /FT /Btn /Ff 32768 /T (r) /Kids [8 0 R 9 0 R 10 0 R 11 0 R] >>",
                         "<< /Parent 7 0 R /T (a) " + widgetEntries({"a"}, "Off") + " >>",
                         "<< /Parent 7 0 R /T (t) /FT /Tx /Type /Annot /Subtype /Widget /Rect [0 0 1 1] >>",
                         "<< /Parent 7 0 R /T (b) " + widgetEntries({"b"}, "Off") + " >>",
                         "<< /Parent 7 0 R /T (c) " + widgetEntries({"c"}, "Off") + " >>"});
    Form *form = doc->getCatalog()->getForm();
    // Each list leaves out the field itself and follows the order of Kids, so r.b sees r.a before
    // r.c.
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"r.a", {"r.b", "r.c"}}, {"r.b", {"r.a", "r.c"}}, {"r.c", {"r.a", "r.b"}}};
    for (const auto &[name, siblings] : expected) {
        SCOPED_TRACE(name);
        FormFieldButton *field = button(form, name);
        ASSERT_EQ(field->getSiblingCount(), static_cast<int>(siblings.size()));
        for (size_t i = 0; i < siblings.size(); ++i) {
            EXPECT_EQ(*field->getSiblingAt(static_cast<int>(i))->getFullyQualifiedName(), siblings[i]);
        }
        EXPECT_EQ(field->getSiblingAt(-1), nullptr);
        // Each field has two siblings, so 2 is the first index past the end. Both bounds give null
        // instead of reading outside the list.
        EXPECT_EQ(field->getSiblingAt(2), nullptr);
    }
    // Only the kids are linked to each other; the parent that holds them has no siblings.
    EXPECT_EQ(static_cast<FormFieldButton *>(form->getRootFieldAt(0))->getSiblingCount(), 0);
}

// Two standalone check boxes named "s" (objects 7 and 8) and two fields "s" of the form tree (9 and 10), all
// on page 1.
TEST(FormFieldButton, StandaloneButtonsOfOneNameActAsAGroup)
{
    // Fields names only objects 9 and 10, while the page's Annots lists all four. That difference
    // makes 7 and 8 standalone.
    auto doc = openForm("<< /Fields [9 0 R 10 0 R] >>",
                        {onAppearance, offAppearance,
                         "<< /FT /Btn /T (s) " + widgetEntries({"One", "Off"}, "One") + " /V /One >>",
                         "<< /FT /Btn /T (s) " + widgetEntries({"Two", "Off"}, "Off") + " >>",
                         "<< /FT /Btn /T (s) " + widgetEntries({"Tree", "Off"}, "Tree") + " /V /Tree >>",
                         "<< /FT /Btn /T (s) " + widgetEntries({"Tree2", "Off"}, "Tree2") + " /V /Tree2 >>"},
                        "/Annots [7 0 R 8 0 R 9 0 R 10 0 R]");
    Page *page = doc->getPage(1);
    // The caller owns the returned list, hence the unique_ptr.
    std::unique_ptr<FormPageWidgets> widgets(page->getFormWidgets());
    ASSERT_EQ(widgets->getWidgetCount(), 4);
    EXPECT_TRUE(page->hasStandaloneFields());
    // The form's widgets come first in the list and the standalone ones after them, although
    // Annots has 7 and 8 in front. The indices below depend on this.
    auto *tree = static_cast<FormWidgetButton *>(widgets->getWidgetAt(0));
    auto *tree2 = static_cast<FormWidgetButton *>(widgets->getWidgetAt(1));
    auto *one = static_cast<FormWidgetButton *>(widgets->getWidgetAt(2));
    auto *two = static_cast<FormWidgetButton *>(widgets->getWidgetAt(3));
    // Checked before the group behaviour, because with fields mixed up the later results would
    // mean something else.
    ASSERT_TRUE(one->getField()->isStandAlone() && two->getField()->isStandAlone());
    ASSERT_FALSE(tree->getField()->isStandAlone());

    // A field of the form turns the standalone ones off; the form's other field of that name is not touched.
    EXPECT_TRUE(tree->setState(true));
    EXPECT_FALSE(one->getState());
    EXPECT_EQ(appearanceState(one), "Off");
    EXPECT_EQ(valueOf(one->getField()), "/Off");
    EXPECT_TRUE(tree2->getState());

    // A standalone one turns off every other field of that name and kind on the page.
    EXPECT_TRUE(two->setState(true));
    EXPECT_TRUE(two->getState());
    EXPECT_EQ(appearanceState(two), "Two");
    EXPECT_FALSE(tree->getState());
    EXPECT_FALSE(tree2->getState());
    EXPECT_EQ(appearanceState(tree2), "Off");
}

} // namespace
