// The form and its field tree: what the AcroForm dictionary gives, the Fields and Kids rules with their
// messages, kinds, flags, names, lookups and the limits against hostile trees.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "forms/Form.h"
#include "forms/FormField.h"
#include "forms/FormWidget.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/forms/FormTestSupport.h"
#include "tests/support/ErrorCapture.h"

namespace {

using formtest::describe;
using formtest::openForm;
using formtest::visible;
using testsupport::ErrorCapture;

// Builds small PDF files in memory, asks the catalog for their form and compares the fields,
// values and messages with expected ones. describeForm puts the trees of the root fields on one
// line of text, and checkTrees runs a table of files through it. Where messages are compared, an
// ErrorCapture starts after the file is opened and before getForm(), since the form is read at
// that call. Objects are numbered by their position from 5, so references written in the
// dictionaries depend on the order of the list. The repeated, shared and very long structures also
// have time bounds, so a walk that grows out of hand fails the test.
std::string describeForm(const Form *form)
{
    std::string text;
    for (int i = 0; i < form->getRootFieldCount(); ++i) {
        // The blank goes in front of the second and later roots, so two roots give "5[5] 6[6]"
        // with nothing trailing, and a form without roots gives an empty text.
        text += (i ? " " : "") + describe(form->getRootFieldAt(i));
    }
    return text;
}

// The messages of reading the form of a file whose AcroForm is object 4 and whose objects start at 5.
struct TreeCase
{
    std::string acroForm;
    std::vector<std::string> objects;
    // The expected describeForm text. "5[6]" is a terminal field 5 with widget 6, "5{7[7]}" a
    // field 5 whose child 7 is its own widget, "5[]" a terminal field without widgets, and a bare
    // "5" a field that is neither terminal nor a parent.
    std::string tree;
    // The whole list is compared, in order, so an empty one demands that reading the form reports
    // nothing.
    std::vector<std::string> messages;
};

void checkTrees(const std::vector<TreeCase> &cases)
{
    for (const TreeCase &c : cases) {
        // The trace names the dictionaries of the case, because a failure inside the loop would
        // otherwise show the same source line for every row.
        SCOPED_TRACE(c.acroForm + " " + testing::PrintToString(c.objects));
        auto doc = openForm(c.acroForm, c.objects);
        ErrorCapture errors;
        Form *form = doc->getCatalog()->getForm();
        // A fatal failure returns from this helper, so the remaining rows are not run, but the
        // test that called it goes on.
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(describeForm(form), c.tree);
        EXPECT_EQ(errors.messages(), c.messages);
    }
}

TEST(Form, ReadsTheFormWideEntries)
{
    struct Case
    {
        std::string acroForm;
        bool needAppearances;
        std::string da;
        VariableTextQuadding quadding;
        bool resources;
        std::vector<Ref> calculateOrder;
        std::vector<std::string> messages;
    };
    using Q = VariableTextQuadding;
    // An entry of the wrong type counts as absent: NeedAppearances 1 is no boolean, DA /Helv is a
    // name and not a string, and Q 2.0 is a real number. Q must also lie in 0 to 2, so 3 and -1
    // fall back to left. In the CO row the two references are kept in order, while the 7 and the
    // empty dictionary give one message each.
    const Case cases[] = {
        {"<< /Fields [] >>", false, "", Q::leftJustified, false, {}, {}},
        {"<< /Fields [] /NeedAppearances true /DA (/Helv 0 Tf 0 g) /Q 2 >>", true, "/Helv 0 Tf 0 g",
         Q::rightJustified, false, {}, {}},
        {"<< /Fields [] /NeedAppearances 1 /DA /Helv /Q 1 >>", false, "", Q::centered, false, {}, {}},
        {"<< /Fields [] /Q 3 >>", false, "", Q::leftJustified, false, {}, {}},
        {"<< /Fields [] /Q -1 >>", false, "", Q::leftJustified, false, {}, {}},
        {"<< /Fields [] /Q 2.0 >>", false, "", Q::leftJustified, false, {}, {}},
        {"<< /Fields [] /DR << /Font << /Helv 5 0 R >> >> >>", false, "", Q::leftJustified, true, {}, {}},
        {"<< /Fields [] /DR 6 0 R >>", false, "", Q::leftJustified, true, {}, {}},
        // Without a Font dictionary DR is dropped.
        {"<< /Fields [] /DR << /XObject << >> >> >>", false, "", Q::leftJustified, false, {}, {}},
        {"<< /Fields [] /DR << /Font 7 >> >>", false, "", Q::leftJustified, false, {}, {}},
        {"<< /Fields [] /DR 3 >>", false, "", Q::leftJustified, false, {}, {}},
        {"<< >>", false, "", Q::leftJustified, false, {}, {"Can't get Fields array"}},
        {"<< /Fields 5 0 R >>", false, "", Q::leftJustified, false, {}, {"Can't get Fields array"}},
        {"<< /Fields [] /CO [5 0 R 6 0 R 7 <<>>] >>",
         false,
         "",
         Q::leftJustified,
         false,
         {{5, 0}, {6, 0}},
         {"Direct object in CO", "Direct object in CO"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.acroForm);
        // Object 5 is a font and object 6 a resource dictionary that holds it. They let the rows
        // give DR by reference, and point Fields at something that exists but is a dictionary
        // instead of an array.
        auto doc = openForm(c.acroForm, {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                         "<< /Font << /Helv 5 0 R >> >>"});
        ErrorCapture errors;
        Form *form = doc->getCatalog()->getForm();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->getNeedAppearances(), c.needAppearances);
        EXPECT_EQ(form->getDefaultAppearance(), c.da);
        EXPECT_EQ(form->getQuadding(), c.quadding);
        // The parsed resources and the raw object have to agree, so a DR that is refused must
        // vanish from both.
        EXPECT_EQ(form->getDefaultResources() != nullptr, c.resources);
        EXPECT_EQ(form->getDefaultResourcesObject()->isDictObject(), c.resources);
        if (!c.resources) {
            // Not being a dictionary is too weak a check here: with /DR 3 the number itself could
            // have been left in place. A refused DR has to read as null.
            EXPECT_TRUE(form->getDefaultResourcesObject()->isNullObject());
        }
        EXPECT_EQ(form->getCalculateOrder(), c.calculateOrder);
        EXPECT_EQ(errors.messages(), c.messages);
    }
}

TEST(Form, FieldsArrayTakesEachReferenceOnce)
{
    // Field and widget in one dictionary, which is why an accepted entry shows as its own widget,
    // "5[5]".
    const std::string field = "<< /FT /Tx /T (a) /Subtype /Widget /Rect [0 0 10 10] >>";
    // A bad entry costs only itself. In the last row object 7 is null and object 6 a string, each
    // gives a message, and object 5 after them is still read. Repeated references are dropped
    // silently.
    checkTrees({
        {"<< /Fields [5 0 R 6 0 R] >>", {field, field}, "5[5] 6[6]", {}},
        {"<< /Fields [5 0 R 5 0 R] >>", {field}, "5[5]", {}},
        // The generation is not compared: 5 1 R names object 5 again.
        {"<< /Fields [5 0 R 5 1 R] >>", {field}, "5[5]", {}},
        {"<< /Fields [<< /T (a) >> 5 0 R] >>", {field}, "5[5]", {"Direct object in rootFields"}},
        {"<< /Fields [7 0 R 6 0 R 5 0 R] >>",
         {field, "(not a dictionary)", "null"},
         "5[5]",
         {"Reference in Fields array to an invalid or non existent object",
          "Reference in Fields array to an invalid or non existent object"}},
    });
}

TEST(Form, FieldKindsFollowTheInheritedFieldType)
{
    struct Case
    {
        std::string kid;    // object 6, a child of root 5
        std::string rootFT; // the root's FT entry
        FormFieldType kind;
    };
    // The nearest FT decides, so /Tx on the kid wins over /Btn on the root, and an empty kid takes
    // the root's /Ch. The value has to be a name: the string (Tx) gives no kind, and neither does
    // the unknown name /Foo.
    const Case cases[] = {
        {"/FT /Btn", "", formButton},       {"/FT /Tx", "", formText},
        {"/FT /Ch", "", formChoice},        {"/FT /Sig", "", formSignature},
        {"/FT /Foo", "", formUndefined},    {"/FT (Tx)", "", formUndefined},
        {"", "", formUndefined},            {"", "/FT /Ch", formChoice},
        {"/FT /Tx", "/FT /Btn", formText},  {"", "/FT /Sig", formSignature},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kid + " under " + c.rootFT);
        // The kid states its Parent because a kid with a name but no Parent is not taken as a
        // child, and getChildAt(0) would then have nothing to return.
        auto doc = openForm("<< /Fields [5 0 R] >>", {"<< /T (root) /Kids [6 0 R] " + c.rootFT + " >>",
                                                      "<< /Parent 5 0 R /T (kid) " + c.kid + " >>"});
        Form *form = doc->getCatalog()->getForm();
        ASSERT_EQ(form->getRootFieldCount(), 1);
        // Fatal on purpose: the next line reads child 0 and must not run when the kid was skipped.
        ASSERT_EQ(form->getRootFieldAt(0)->getChildCount(), 1);
        EXPECT_EQ(form->getRootFieldAt(0)->getChildAt(0)->getFieldType(), c.kind);
    }
}

TEST(Form, KidsAreFieldsWidgetsOrSkipped)
{
    const std::string acroForm = "<< /Fields [5 0 R] >>";
    // The first accepted kid settles which sort the field has. With widget 6 listed first the
    // result is "5[6]" and field 7 is dropped; with field 7 first it is "5{7[7]}" and widget 6 is
    // dropped. Both orders report the same message.
    const std::string both = "Field can't have both Widget AND Field as kids";
    checkTrees({
        {acroForm, {"<< /FT /Tx /T (a) /Kids [<< /Subtype /Widget >>] >>"}, "5", {"Invalid form field renference"}},
        {acroForm, {"<< /FT /Tx /T (a) /Kids [6 0 R] >>", "42"}, "5", {"Form field child is not a dictionary"}},
        // A widget, then a field.
        {acroForm,
         {"<< /FT /Tx /T (a) /Kids [6 0 R 7 0 R] >>", "<< /Parent 5 0 R /Subtype /Widget /Rect [0 0 1 1] >>",
          "<< /Parent 5 0 R /T (b) /Subtype /Widget /Rect [0 0 1 1] >>"},
         "5[6]",
         {both}},
        // A field, then a widget.
        {acroForm,
         {"<< /FT /Tx /T (a) /Kids [7 0 R 6 0 R] >>", "<< /Parent 5 0 R /Subtype /Widget /Rect [0 0 1 1] >>",
          "<< /Parent 5 0 R /T (b) /Subtype /Widget /Rect [0 0 1 1] >>"},
         "5{7[7]}",
         {both}},
        // Without Parent, T or FT a widget is one; with an FT it is skipped.
        {acroForm, {"<< /FT /Tx /T (a) /Kids [6 0 R] >>", "<< /Subtype /Widget /Rect [0 0 1 1] >>"}, "5[6]", {}},
        {acroForm, {"<< /FT /Tx /T (a) /Kids [6 0 R] >>", "<< /Subtype /Widget /FT /Tx >>"}, "5", {}},
        // A kid with neither a parent nor the marks of a widget is no field of this one.
        {acroForm, {"<< /FT /Tx /T (a) /Kids [6 0 R] >>", "<< /T (b) >>"}, "5", {}},
        // A widget whose Parent is another field is still this field's.
        {acroForm,
         {"<< /FT /Tx /T (a) /Kids [6 0 R] >>", "<< /Parent 7 0 R /Subtype /Widget /Rect [0 0 1 1] >>", "<< /T (c) >>"},
         "5[6]",
         {"Widget Annotation's Parent entry not pointing to its parent FormField"}},
        {acroForm,
         {"<< /FT /Tx /T (a) /Kids [6 0 R] >>", "<< /Parent << /T (c) >> /Subtype /Widget /Rect [0 0 1 1] >>"},
         "5[6]",
         {"Widget Annotation's Parent entry not pointing to its parent FormField"}},
        // A field without Kids that is a widget itself.
        {acroForm, {"<< /FT /Btn /T (a) /Subtype /Widget /Rect [0 0 1 1] >>"}, "5[5]", {}},
        // A field of no kind makes no widget, but is terminal.
        {acroForm,
         {"<< /T (a) /Kids [6 0 R 7 0 R] >>", "<< /Parent 5 0 R /Subtype /Widget /Rect [0 0 1 1] >>",
          "<< /Parent 5 0 R /Subtype /Widget /Rect [0 0 1 1] >>"},
         "5[]",
         {"SubType on non-terminal field, invalid document?", "SubType on non-terminal field, invalid document?"}},
        {acroForm, {"<< /T (a) /Subtype /Widget >>"}, "5[]", {"SubType on non-terminal field, invalid document?"}},
        // A kid back to a field on the path below the root is skipped without a message.
        {acroForm,
         {"<< /FT /Tx /T (a) /Kids [6 0 R] >>", "<< /Parent 5 0 R /T (b) /Kids [7 0 R] >>",
          "<< /Parent 6 0 R /T (c) /Kids [6 0 R] >>"},
         "5{6{7}}",
         {}},
    });
}

TEST(Form, KidsNestedPastTheLimitStopOnce)
{
    // Object 5 + i is the field at depth i below root 5; the chain is 600 fields long.
    constexpr int chain = 600;
    std::vector<std::string> objects;
    for (int i = 0; i < chain; ++i) {
        std::string body = "<< /FT /Tx /T (f" + std::to_string(i) + ")";
        // The object at index i has number 5 + i, so its parent is 4 + i and its kid 6 + i. The
        // root, index 0, has no Parent.
        if (i > 0) {
            body += " /Parent " + std::to_string(4 + i) + " 0 R";
        }
        // The last field has no Kids, so the file itself is well formed and ends at object 604. A
        // walk that stops earlier was stopped by the limit.
        if (i + 1 < chain) {
            body += " /Kids [" + std::to_string(6 + i) + " 0 R]";
        }
        objects.push_back(body + " >>");
    }
    auto doc = openForm("<< /Fields [5 0 R] >>", objects);
    ErrorCapture errors;
    Form *form = doc->getCatalog()->getForm();
    ASSERT_EQ(form->getRootFieldCount(), 1);
    int depth = 0;
    const FormField *field = form->getRootFieldAt(0);
    // Following child 0 is enough, as each field in the chain lists one kid.
    while (field->getChildCount() > 0) {
        field = field->getChildAt(0);
        ++depth;
    }
    // Root 5 is depth 0 and the fields down to depth 501 are kept, so the deepest is object 506.
    // Its kid, object 507, is the one refused. A change of the limit has to be carried into both
    // numbers.
    EXPECT_EQ(depth, 501);
    EXPECT_EQ(field->getFieldRef().num, 5 + 501);
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Form kids hierarchy too deep; stopping"});
    // The deepest field still inherits from the root, 501 parents up.
    EXPECT_EQ(field->getFieldType(), formText);
}

TEST(Form, RepeatedKidsAreReadOncePerRootTree)
{
    // Thirty levels whose Kids each list the next level twice would make 2^30 fields.
    constexpr int levels = 30;
    std::vector<std::string> objects;
    for (int i = 0; i < levels; ++i) {
        // For the last level this names object 35, which does not exist, but the text is not used
        // there.
        const std::string next = std::to_string(6 + i) + " 0 R";
        std::string body = "<< /FT /Tx /T (l" + std::to_string(i) + ")";
        if (i > 0) {
            body += " /Parent " + std::to_string(4 + i) + " 0 R";
        }
        // The condition chooses between the two whole endings: the upper levels list the next
        // object twice, and the last, object 34, is a widget of its own so that the tree ends in a
        // terminal field.
        body += i + 1 < levels ? " /Kids [" + next + " " + next + "]" : " /Subtype /Widget /Rect [0 0 1 1]";
        objects.push_back(body + " >>");
    }
    auto doc = openForm("<< /Fields [5 0 R] >>", objects);
    ErrorCapture errors;
    const auto start = std::chrono::steady_clock::now();
    Form *form = doc->getCatalog()->getForm();
    // The bound is generous because it only has to tell a linear read from an exponential one, not
    // to measure speed on a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    // Starts at 1 for the root, and the loop adds one for each step down, which gives 30 for
    // objects 5 to 34.
    int fields = 1;
    for (const FormField *field = form->getRootFieldAt(0); field->getChildCount() > 0; field = field->getChildAt(0)) {
        // The second mention of the same kid must leave no trace in the tree, so one child remains
        // of the two listed.
        EXPECT_EQ(field->getChildCount(), 1);
        ++fields;
    }
    EXPECT_EQ(fields, levels);
    // The tree is read depth first, so the innermost pair is the first to repeat: object 33 lists
    // 34 twice before the second mention of 33 is reached. The later repeats, higher up, add no
    // further messages.
    EXPECT_EQ(errors.messages(),
              std::vector<std::string>{"Form field tree lists object 34 0 R more than once; skipping the repeats"});

    // A Fields array that also lists a child reads it under its parent and as a root of its own, as it always did;
    // a kid back to the root is a repeat.
    checkTrees({{"<< /Fields [5 0 R 6 0 R] >>",
                 {"<< /FT /Tx /T (a) /Kids [6 0 R] >>", "<< /Parent 5 0 R /T (b) /Kids [7 0 R] >>",
                  "<< /Parent 6 0 R /Subtype /Widget /Rect [0 0 1 1] >>"},
                 "5{6[7]} 6[7]",
                 {}},
                {"<< /Fields [5 0 R] >>",
                 {"<< /FT /Tx /T (a) /Kids [6 0 R] >>", "<< /Parent 5 0 R /T (b) /Kids [5 0 R] >>"},
                 "5{6}",
                 {"Form field tree lists object 5 0 R more than once; skipping the repeats"}}});
}

TEST(Form, TreesSharingTheirKidsStayInProportion)
{
    // 400 root fields share one Kids array of 400 widgets: 160000 widgets from 40 kilobytes.
    constexpr int roots = 400;
    constexpr int widgets = 400;
    // The roots are objects 5 to 404, so the shared array is object 405 and the widgets are 406 to
    // 805.
    const int kidsArray = 5 + roots;
    std::string fields;
    std::vector<std::string> objects;
    for (int i = 0; i < roots; ++i) {
        fields += std::to_string(5 + i) + " 0 R ";
        // Kids is a reference to the array and not the array itself. That keeps the file small
        // while each root still claims 400 widgets.
        objects.push_back("<< /FT /Tx /T (r" + std::to_string(i) + ") /Kids " + std::to_string(kidsArray) + " 0 R >>");
    }
    std::string kids;
    for (int i = 0; i < widgets; ++i) {
        kids += std::to_string(kidsArray + 1 + i) + " 0 R ";
    }
    objects.push_back("[" + kids + "]");
    for (int i = 0; i < widgets; ++i) {
        // Without Parent, T or FT a widget is accepted by whichever field lists it. A Parent entry
        // would point to one root only and bring a message for the others.
        objects.push_back("<< /Subtype /Widget /Rect [0 0 1 1] >>");
    }
    auto doc = openForm("<< /Fields [" + fields + "] >>", objects);
    ErrorCapture errors;
    const auto start = std::chrono::steady_clock::now();
    Form *form = doc->getCatalog()->getForm();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    // The limit cuts what hangs below the roots, not the roots: all 400 remain, the later ones
    // with fewer widgets or none.
    ASSERT_EQ(form->getRootFieldCount(), roots);
    long made = 0;
    for (int i = 0; i < roots; ++i) {
        // The same widget object counts again under each root that holds it, as it is the number
        // of widgets made that has to stay bounded. The file has 805 objects, so about 6440
        // widgets are allowed, roughly sixteen roots' worth, instead of 160000.
        made += form->getRootFieldAt(i)->getWidgetCount();
    }
    // Eight for each object of the file, the first roots whole.
    EXPECT_LE(made, 8L * doc->getXRef()->getEntryCount());
    // Guards the other side of the limit: the first root must not lose widgets because of what the
    // later roots ask for.
    EXPECT_EQ(form->getRootFieldAt(0)->getWidgetCount(), widgets);
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Form field trees too large; stopping"});
}

TEST(Form, FlagsAndAppearanceDefaultsAreInherited)
{
    struct Case
    {
        std::string root; // entries of root 5, whose only kid is 6
        std::string kid;
        bool readOnly, noExport;
        std::string da;
        // Tells a Q of 0 from no Q at all, since getQuadding() gives left in both cases.
        bool hasQuadding;
        VariableTextQuadding quadding;
    };
    using Q = VariableTextQuadding;
    // Bit value 1 of Ff is read-only and 4 is no-export, so 5 sets both. The kid's entry replaces
    // the inherited one and is not merged with it: Ff 0 under Ff 5 clears both flags. The last row
    // shows that the nearest Q is taken before it is checked, so an invalid 3 on the kid hides the
    // root's valid 1 and leaves no quadding.
    const Case cases[] = {
        {"", "/Ff 1", true, false, "", false, Q::leftJustified},
        {"", "/Ff 4", false, true, "", false, Q::leftJustified},
        {"/Ff 5", "", true, true, "", false, Q::leftJustified},
        {"/Ff 5", "/Ff 0", false, false, "", false, Q::leftJustified},
        {"", "/Ff 1.0", false, false, "", false, Q::leftJustified},
        {"/DA (/Helv 9 Tf)", "", false, false, "/Helv 9 Tf", false, Q::leftJustified},
        {"/DA (/Helv 9 Tf)", "/DA (/Cour 7 Tf)", false, false, "/Cour 7 Tf", false, Q::leftJustified},
        {"/Q 1", "", false, false, "", true, Q::centered},
        {"", "/Q 2", false, false, "", true, Q::rightJustified},
        {"", "/Q 0", false, false, "", true, Q::leftJustified},
        {"/Q 1", "/Q 3", false, false, "", false, Q::leftJustified},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.root + " / " + c.kid);
        auto doc = openForm("<< /Fields [5 0 R] >>",
                            {"<< /FT /Tx /T (a) /Kids [6 0 R] " + c.root + " >>",
                             "<< /Parent 5 0 R /T (b) /Subtype /Widget /Rect [0 0 1 1] " + c.kid + " >>"});
        const FormField *kid = doc->getCatalog()->getForm()->getRootFieldAt(0)->getChildAt(0);
        EXPECT_EQ(kid->isReadOnly(), c.readOnly);
        EXPECT_EQ(kid->isNoExport(), c.noExport);
        EXPECT_EQ(kid->getDefaultAppearance(), c.da);
        EXPECT_EQ(kid->hasQuadding(), c.hasQuadding);
        EXPECT_EQ(kid->getQuadding(), c.quadding);
    }

    // T, TU and TM are the field's own.
    auto doc = openForm("<< /Fields [5 0 R] >>", {"<< /FT /Tx /T (a) /TU (Alt) /TM (Map) /Kids [6 0 R] >>",
                                                  "<< /Parent 5 0 R /T (b) /Subtype /Widget /Rect [0 0 1 1] >>"});
    const FormField *root = doc->getCatalog()->getForm()->getRootFieldAt(0);
    EXPECT_EQ(*root->getAlternateUiName(), "Alt");
    EXPECT_EQ(*root->getMappingName(), "Map");
    const FormField *kid = root->getChildAt(0);
    // The partial name is the bare T entry, without the "a." of the parent.
    EXPECT_EQ(*kid->getPartialName(), "b");
    // A null pointer, not an empty string, stands for a missing entry, so callers have to test
    // before they dereference.
    EXPECT_EQ(kid->getAlternateUiName(), nullptr);
    EXPECT_EQ(kid->getMappingName(), nullptr);
}

TEST(Form, FullyQualifiedNames)
{
    // Hex strings that start with the bytes fe ff, the mark of UTF-16BE: the first holds the
    // letter a, the second the character U+00E9.
    const std::string u16a = "<feff0061>", u16c = "<feff00e9>";
    struct Case
    {
        std::string a, b, c; // the T entries of the root 5, its kid 6 and that one's kid 7 (empty: none)
        std::string name;    // of field 7, written as visible() writes it
        std::vector<std::string> messages;
    };
    // A level without T adds neither text nor a dot, so an unnamed root over b and c gives "b.c".
    // In UTF-16BE the dots take two bytes as well. The byte written \200 becomes U+2022, whose
    // bytes 20 22 are both printable, so visible() shows them as a blank and a quotation mark.
    const Case cases[] = {
        {"(a)", "(b)", "(c)", "a.b.c", {}},
        {"(a)", "(b)", "", "a.b", {}},
        {"", "(b)", "(c)", "b.c", {}},
        {"", "", "", "", {}},
        {"(a)", "", "", "a", {}},
        // PDFDocEncoding is kept as it is while no name is UTF-16BE.
        {"(\\200)", "(b)", "(c)", "\\x80.b.c", {}},
        // A UTF-16BE name anywhere makes the whole name UTF-16BE, with its byte-order mark.
        {u16a, "(b)", "(c)", "\\xfe\\xff\\x00a\\x00.\\x00b\\x00.\\x00c", {}},
        {"(a)", u16a, "(\\200)", "\\xfe\\xff\\x00a\\x00.\\x00a\\x00. \"", {}},
        {"(a)", "(b)", u16c, "\\xfe\\xff\\x00a\\x00.\\x00b\\x00.\\x00\\xe9", {}},
        {u16a, "(b)", "", "\\xfe\\xff\\x00a\\x00.\\x00b", {}},
        {u16a, "", "", "\\xfe\\xff\\x00a", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a + " " + c.b + " " + c.c);
        // The names arrive with their PDF delimiters, (a) or <...>, and are pasted as they are. An
        // empty one leaves the T entry out altogether, which is not the same as an empty name.
        const auto t = [](const std::string &name) { return name.empty() ? "" : " /T " + name; };
        auto doc = openForm("<< /Fields [5 0 R] >>",
                            {"<< /FT /Tx /Kids [6 0 R]" + t(c.a) + " >>", "<< /Parent 5 0 R /Kids [7 0 R]" + t(c.b) + " >>",
                             "<< /Parent 6 0 R" + t(c.c) + " >>"});
        ErrorCapture errors;
        const FormField *field = doc->getCatalog()->getForm()->getRootFieldAt(0)->getChildAt(0)->getChildAt(0);
        const GooString *name = field->getFullyQualifiedName();
        EXPECT_EQ(visible(*name), c.name);
        // Compares the pointers, not the texts: a second call has to return the very same string
        // object.
        EXPECT_EQ(field->getFullyQualifiedName(), name) << "built once";
        EXPECT_EQ(errors.messages(), c.messages);
    }

    // A Parent loop above the field ends the walk with the name so far.
    auto doc = openForm("<< /Fields [5 0 R] >>", {"<< /FT /Tx /T (c) /Parent 6 0 R /Subtype /Widget /Rect [0 0 1 1] >>",
                                                  "<< /T (b) /Parent 7 0 R >>", "<< /T (a) /Parent 6 0 R >>"});
    ErrorCapture errors;
    // From field 5 the walk collects c, then b from object 6 and a from object 7, putting each in
    // front. The Parent of 7 is 6 again, which ends it with "a.b.c".
    EXPECT_EQ(*doc->getCatalog()->getForm()->getRootFieldAt(0)->getFullyQualifiedName(), "a.b.c");
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"FormField: Loop while trying to look for Parents"});
}

TEST(Form, LongParentChainsAreWalkedToTheLimitOnce)
{
    // Every field of Fields points into one chain of 100000 parents that holds no DA, Ff, Q or FT: each lookup
    // of them would walk it all.
    constexpr int parents = 100000;
    constexpr int fields = 200;
    // Fields are objects 5 to 204, the chain is 205 to 100204, and the top with the only FT is
    // 100205.
    const int chainStart = 5 + fields;
    std::string fieldRefs;
    std::vector<std::string> objects;
    for (int i = 0; i < fields; ++i) {
        fieldRefs += std::to_string(5 + i) + " 0 R ";
        // Each field enters the chain one object later than the one before, so no two fields share
        // the same direct parent. Unlimited walks would take about 200 times 100000 steps for
        // every key looked up.
        objects.push_back("<< /T (f" + std::to_string(i) + ") /Parent " + std::to_string(chainStart + i) +
                          " 0 R >>");
    }
    for (int i = 0; i < parents; ++i) {
        objects.push_back("<< /T (p) /Parent " + std::to_string(chainStart + i + 1) + " 0 R >>");
    }
    objects.push_back("<< /T (top) /FT /Tx >>");
    auto doc = openForm("<< /Fields [" + fieldRefs + "] >>", objects);
    ErrorCapture errors;
    const auto start = std::chrono::steady_clock::now();
    Form *form = doc->getCatalog()->getForm();
    ASSERT_EQ(form->getRootFieldCount(), fields);
    const FormField *field = form->getRootFieldAt(0);
    // The FT at the top of the chain lies beyond the limit.
    EXPECT_EQ(field->getFieldType(), formUndefined);
    const std::string &name = *field->getFullyQualifiedName();
    // Each of the 501 parents adds "p." and the field itself "f0", which makes 1004 characters.
    // The name is cut at the far end, so the part nearest the field survives.
    EXPECT_EQ(name.size(), 501 * 2 + 2) << "501 parents named p, then f0";
    EXPECT_EQ(name.substr(name.size() - 4), "p.f0");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    // The capture spans the reading of 200 fields and the building of one name, yet holds a single
    // message.
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Form field Parent chain too deep; stopping"});

    // Outside a form's reading, each lookup that reaches the limit says so.
    errors.clear();
    // The lookup starts from the dictionary alone and follows its Parent entries. A key that is
    // not found within the limit comes back as a null object.
    EXPECT_TRUE(Form::fieldLookup(field->getFieldObject()->getDictPtr(), "FT").isNullObject());
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Form field Parent chain too deep; stopping"});
}

TEST(Form, InheritedLookupsEndOnLoops)
{
    // Object 5 leads to 6, 6 to 7, and 7 back to 6. FT is nowhere in the loop, and DV is on its
    // last member.
    auto doc = openForm("<< /Fields [5 0 R] >>",
                        {"<< /T (a) /Parent 6 0 R >>", "<< /Parent 7 0 R >>", "<< /Parent 6 0 R /DV (x) >>"});
    ErrorCapture errors;
    Dict *field = doc->getCatalog()->getForm()->getRootFieldAt(0)->getFieldObject()->getDictPtr();
    EXPECT_TRUE(Form::fieldLookup(field, "FT").isNullObject());
    // DV is found on object 7 before the walk would come back to 6, so a loop does not spoil the
    // entries that can be reached.
    EXPECT_EQ(Form::fieldLookup(field, "DV").getString()->toStr(), "x");
    // A direct Parent dictionary is followed as well.
    auto direct = openForm("<< /Fields [5 0 R] >>",
                           {"<< /T (a) /Parent << /Parent << /FT /Ch >> >> /Subtype /Widget /Rect [0 0 1 1] >>"});
    // The FT sits two levels up in dictionaries without object numbers, so the walk can't rely on
    // references to move from parent to parent.
    EXPECT_EQ(direct->getCatalog()->getForm()->getRootFieldAt(0)->getFieldType(), formChoice);
    // Inherited lookups end on a loop without a message, unlike the building of a full name, which
    // reports it.
    EXPECT_TRUE(errors.messages().empty()) << testing::PrintToString(errors.messages());
}

// Fields a.b (object 6, widgets 8 and 9) and a.c (object 7, its own widget) under root a (object 5); object 10
// is a terminal field named "12 0 R".
std::unique_ptr<PDFDoc> lookupForm()
{
    // The order of this list fixes the object numbers 5 to 10. There is no object 12, so "12 0 R"
    // can only be found as a name.
    return openForm("<< /Fields [5 0 R 10 0 R] >>",
                    {"<< /FT /Tx /T (a) /Kids [6 0 R 7 0 R] >>", "<< /Parent 5 0 R /T (b) /Kids [8 0 R 9 0 R] >>",
                     "<< /Parent 5 0 R /T (c) /Subtype /Widget /Rect [0 0 1 1] >>",
                     "<< /Parent 6 0 R /Subtype /Widget /Rect [0 0 1 1] >>",
                     "<< /Parent 6 0 R /Subtype /Widget /Rect [0 0 1 1] >>",
                     "<< /FT /Tx /T (12 0 R) /Subtype /Widget /Rect [0 0 1 1] >>"});
}

TEST(Form, FindsFieldsAndWidgets)
{
    auto doc = lookupForm();
    Form *form = doc->getCatalog()->getForm();
    // Fatal, because the lookups below mean nothing if the tree is not the expected one.
    ASSERT_EQ(describeForm(form), "5{6[8 9] 7[7]} 10[10]");
    // Gives 0 for a null field. No PDF field can be object 0, so 0 in the checks and in the table
    // stands for "not found".
    const auto num = [](const FormField *f) { return f ? f->getFieldRef().num : 0; };

    EXPECT_EQ(num(form->findFieldByRef({6, 0})), 6);
    EXPECT_EQ(num(form->findFieldByRef({5, 0})), 0) << "not terminal";
    // The generation counts here, unlike in the Fields array, where 5 1 R was taken for object 5.
    EXPECT_EQ(num(form->findFieldByRef({6, 1})), 0);
    EXPECT_EQ(form->findWidgetByRef({9, 0})->getField()->getFieldRef().num, 6);
    // The index counts from 0 within the field: 8 is the first widget of field 6 and 9 the second.
    EXPECT_EQ(form->findWidgetByRef({9, 0})->getIndexInField(), 1u);
    EXPECT_EQ(form->findWidgetByRef({5, 0}), nullptr);

    struct Case
    {
        std::string text;
        int field;
    };
    // "a" finds nothing because field 5 is not terminal, and "a.b." because the whole name has to
    // match. Extra blanks in a reference are accepted, but a wrong generation is not. "x 0 R",
    // "a.c R" and "R" match neither an object nor a name.
    const Case cases[] = {
        {"a.b", 6},    {"a.c", 7},    {"a", 0},       {"a.b.", 0},  {"6 0 R", 6},  {" 7  0  R", 7},
        {"5 0 R", 0},  {"6 1 R", 0},  {"12 0 R", 0}, // reference text is never searched as a name
        {"x 0 R", 0},  {"10 0 R", 10}, {"a.c R", 0},  {"R", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(num(form->findFieldByFullyQualifiedNameOrRef(c.text)), c.field);
    }
    // The plain name lookup does not try to read a reference, so it reaches the field that the
    // combined lookup above misses.
    EXPECT_EQ(num(form->findFieldByFullyQualifiedName("12 0 R")), 10);

    // A text that ends in " R" but is no reference is a name to the lookup.
    auto named = openForm("<< /Fields [5 0 R] >>", {"<< /FT /Tx /T (a R) /Subtype /Widget /Rect [0 0 1 1] >>"});
    EXPECT_EQ(num(named->getCatalog()->getForm()->findFieldByFullyQualifiedNameOrRef("a R")), 5);
}

TEST(Form, ExcludedFieldsByNameOrReference)
{
    auto doc = lookupForm();
    Form *form = doc->getCatalog()->getForm();
    const FormField *ab = form->findFieldByRef({6, 0});
    const FormField *named = form->findFieldByRef({10, 0});
    struct Case
    {
        std::vector<std::string> list;
        bool ab, named;
    };
    // One matching entry is enough, whatever else the list holds: "x" matches nothing, but "6 0 R"
    // after it still excludes a.b. The generation has to match, so "6 1 R" does not.
    const Case cases[] = {
        {{}, false, false},
        {{"a.b"}, true, false},
        {{"x", "6 0 R"}, true, false},
        {{"6 1 R"}, false, false},
        // The field named "12 0 R" is not named by that reference text.
        {{"12 0 R"}, false, false},
        {{"10 0 R"}, false, true},
        // Text ending in " R" never compares as a name here.
        {{"a R"}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.list));
        EXPECT_EQ(ab->isAmongExcludedFields(c.list), c.ab);
        EXPECT_EQ(named->isAmongExcludedFields(c.list), c.named);
    }
}

TEST(Form, SettersWriteTheFieldDictionary)
{
    // The Ff 6 of the parent has bits 2 and 4 set and the read-only bit clear. The kid has no Ff
    // of its own, so the first change has to start from the inherited value.
    auto doc = openForm("<< /Fields [5 0 R] >>", {"<< /FT /Tx /T (a) /Ff 6 /Kids [6 0 R] >>",
                                                  "<< /Parent 5 0 R /T (b) /Subtype /Widget /Rect [0 0 1 1] >>"});
    XRef *xref = doc->getXRef();
    FormField *kid = doc->getCatalog()->getForm()->getRootFieldAt(0)->getChildAt(0);
    ASSERT_FALSE(kid->isReadOnly());
    // Setting the value that already holds must not touch the file, or an unchanged form would be
    // written out as modified.
    kid->setReadOnly(false);
    EXPECT_FALSE(xref->getEntry(6)->getFlag(XRefEntry::Updated)) << "no change, nothing recorded";

    kid->setReadOnly(true);
    EXPECT_TRUE(kid->isReadOnly());
    EXPECT_TRUE(xref->getEntry(6)->getFlag(XRefEntry::Updated));
    EXPECT_EQ(xref->fetch(6, 0).dictLookupFetched("Ff").getInt(), 7) << "the inherited flags with bit 1";
    kid->setReadOnly(false);
    // Clearing takes 7 back to 6 and the entry stays in the kid's dictionary, so from then on the
    // kid no longer follows the parent's flags.
    EXPECT_EQ(xref->fetch(6, 0).dictLookupFetched("Ff").getInt(), 6);
    EXPECT_FALSE(xref->getEntry(5)->getFlag(XRefEntry::Updated)) << "the parent keeps its flags";

    // This call builds the name before the rename, which the check further down depends on. The
    // result is copied into a string of its own, so that check does not compare the field's name
    // with itself.
    const std::string before = *kid->getFullyQualifiedName();
    kid->setPartialName(GooString("renamed"));
    EXPECT_EQ(*kid->getPartialName(), "renamed");
    // Fetched anew through the cross-reference table to show that the change reached the document
    // and not just the field object.
    EXPECT_EQ(xref->fetch(6, 0).dictLookupFetched("T").getString()->toStr(), "renamed");
    EXPECT_EQ(*kid->getFullyQualifiedName(), before) << "the name built earlier stays";

    // Unlike the two setters above, this one leaves the dictionary alone, so the new value is seen
    // through the getter but not in the fetched object.
    kid->setDefaultAppearance("/Helv 0 Tf");
    EXPECT_EQ(kid->getDefaultAppearance(), "/Helv 0 Tf");
    EXPECT_TRUE(xref->fetch(6, 0).dictLookupFetched("DA").isNullObject()) << "in memory only";
}

} // namespace
