// Text fields: V and DV as UTF-16BE, flags and MaxLen, the Tf size of DA (in any locale), setContent and reset.
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "forms/Form.h"
#include "forms/FormFieldText.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/forms/FormTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"

namespace {

using formtest::openForm;
using formtest::visible;
using testsupport::ErrorCapture;

// Object 5 is a text field (and its widget) with the given entries under the parent 6, which has `parentEntries`.
// Object 7, when `acroFormEntries` refers to it, is Helvetica.
std::unique_ptr<PDFDoc> textForm(const std::string &entries, const std::string &parentEntries = "",
                                 const std::string &acroFormEntries = "")
{
    return openForm("<< /Fields [6 0 R] " + acroFormEntries + " >>",
                    {"<< /T (t) /Parent 6 0 R " + entries + " /Type /Annot /Subtype /Widget /Rect [0 0 100 20] >>",
                     "<< /FT /Tx /T (p) /Kids [5 0 R] " + parentEntries + " >>",
                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                    "/Annots [5 0 R]");
}

// The name joins the parent's T (p) and the field's own T (t) with a dot. The cast is unchecked
// and keeps a null a null, so a test that wants a clear failure for a lost field has to assert on
// the result before using it.
FormFieldText *textField(PDFDoc *doc)
{
    return static_cast<FormFieldText *>(doc->getCatalog()->getForm()->findFieldByFullyQualifiedName("p.t"));
}

// A null string gives "-", which no expected value can be mistaken for, since those start with the
// escaped byte order mark.
std::string text(const GooString *s)
{
    return s ? visible(*s) : "-";
}

// Looks only in the field's own dictionary, so an entry that sits on the parent counts as absent
// and gives "-". An empty string prints as "()", which keeps "V is empty" apart from "V is gone".
std::string entry(FormField *field, const char *key)
{
    const Object v = field->getFieldObject()->getDictPtr()->lookup(key);
    return v.isNullObject() ? "-" : testsupport::printObject(v);
}

// Tells whether the change was registered in the XRef as well as made in the dictionary in memory.
bool recorded(PDFDoc *doc, const FormField *field)
{
    return doc->getXRef()->getEntry(field->getFieldRef().num)->getFlag(XRefEntry::Updated);
}

TEST(FormFieldText, ValuesAsUtf16)
{
    struct Case
    {
        std::string entries;
        std::string parentEntries;
        std::string content;
        std::string defaultContent;
    };
    // (Abc) becomes the mark FE FF and then 00 41, 00 62, 00 63. An empty string and a bare mark
    // both count as no value. In the inherited case U+2022 is the bytes 20 22, which are printable
    // and so show as a space and a quotation mark.
    const Case cases[] = {
        {"/V (Abc)", "", "\\xfe\\xff\\x00A\\x00b\\x00c", "-"},
        {"/V <FEFF>", "", "-", "-"},
        {"/V ()", "", "-", "-"},
        {"/V <FEFF00410042>", "/DV (x)", "\\xfe\\xff\\x00A\\x00B", "\\xfe\\xff\\x00x"},
        {"", "/V (\\200) /DV <FEFF>", "\\xfe\\xff \"", "-"},     // inherited, PDFDocEncoding 0x80 is U+2022
        {"/V /Name /DV 3", "/V (p) /DV (q)", "-", "-"},            // own values that are not strings hide the parent's
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries + " | " + c.parentEntries);
        auto doc = textForm(c.entries, c.parentEntries);
        FormFieldText *field = textField(doc.get());
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(text(field->getContent()), c.content);
        EXPECT_EQ(text(field->getDefaultContent()), c.defaultContent);
    }
}

TEST(FormFieldText, FlagsAndMaximumLength)
{
    struct Case
    {
        std::string entries;
        std::string parentEntries;
        std::vector<bool> flags; // multi-line, password, file select, no spell check, no scroll, comb, rich text
        int maxLen;
    };
    // 4096 is 2^12, the multi-line bit alone. 63971328 is 2^13 + 2^20 + 2^22 + 2^23 + 2^24 + 2^25,
    // the other six flags without it, here inherited from the parent. The MaxLen of 2.5 is no
    // integer: it gives 0, neither cut to 2 nor replaced by the parent's 7.
    const Case cases[] = {
        {"", "", {false, false, false, false, false, false, false}, 0},
        {"/Ff 4096 /MaxLen 12", "", {true, false, false, false, false, false, false}, 12},
        {"", "/Ff 63971328 /MaxLen 3", {false, true, true, true, true, true, true}, 3},
        {"/MaxLen 2.5", "/MaxLen 7", {false, false, false, false, false, false, false}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries + " | " + c.parentEntries);
        auto doc = textForm(c.entries, c.parentEntries);
        FormFieldText *field = textField(doc.get());
        auto *widget = static_cast<FormWidgetText *>(field->getWidgetAt(0));
        // The order must follow the one listed at Case::flags, because the vectors are compared
        // position by position.
        const std::vector<bool> flags = {widget->isMultiline(), widget->isPassword(), widget->isFileSelect(),
                                         widget->noSpellCheck(), widget->noScroll(),  widget->isComb(),
                                         widget->isRichText()};
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(widget->getMaxLen(), c.maxLen);
    }
}

struct SizeCase
{
    std::string da;
    // -1 means that no size could be read.
    double size;
};

// The field's own DA only: an inherited one counts as none.
const SizeCase sizeCases[] = {
    {"/DA (/Helv 12 Tf 0 g)", 12},
    {"/DA (/Helv 12.5 Tf)", 12.5},
    {"/DA (/Helv .5 Tf)", 0.5},
    {"/DA (/Helv 12pt Tf)", -1},
    {"/DA (/Helv 12,5 Tf)", -1},
    {"/DA (/Helv 0x10 Tf)", -1},
    {"/DA (/Helv inf Tf)", -1},
    {"/DA (Tf /Helv 12)", -1},
    {"/DA (/F1 10 Tf /F2 11 Tf)", 11},
    {"/DA (  /Helv \t 9   Tf\t0 g )", 9},
    {"/DA (/Helv 12Tf)", -1},
    {"/DA /Helv", -1},
    {"", -1},
};

// The parent always carries a DA of size 14, so a lookup that fell back to it would show up as 14
// where -1 is expected. Both locale tests run this same table. The sizes can be compared exactly
// because 12.5 and 0.5 have exact binary forms.
void checkSizes()
{
    for (const SizeCase &c : sizeCases) {
        SCOPED_TRACE(c.da);
        auto doc = textForm(c.da, "/DA (/Helv 14 Tf)");
        auto *widget = static_cast<FormWidgetText *>(textField(doc.get())->getWidgetAt(0));
        EXPECT_EQ(widget->getTextFontSize(), c.size);
    }
}

TEST(FormFieldText, FontSizeFromTheOwnDefaultAppearance)
{
    checkSizes();
}

// A Qt application sets the locale when it starts; German writes a decimal comma.
TEST(FormFieldText, FontSizeInADecimalCommaLocale)
{
    // Called with null, setlocale only reports the current locale. The result is copied because a
    // later setlocale call may overwrite the buffer it points to.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) << "tools/bootstrap generates de_DE.UTF-8";
    // Parsing that followed the locale would fail here in two ways: "12.5" would stop at the point
    // and "12,5" would be accepted as a number.
    checkSizes();
    // The locale belongs to the whole process, so leaving it changed would reach the tests that
    // run later. checkSizes uses no fatal assertions, so a wrong size still gets here.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(FormFieldText, SetTextFontSizeRewritesTheOwnDefaultAppearance)
{
    struct Case
    {
        std::string da;
        int size;
        std::string written; // "-": unchanged
        std::vector<std::string> messages;
    };
    // A rewrite joins the tokens with single spaces, which is why the tabs and outer blanks of the
    // second case vanish. Sizes of 0 and below are ignored without a message. In "Tf 0 g" no token
    // stands before Tf to take the size, and an absent own DA is an error even though the parent
    // has one.
    const Case cases[] = {
        {"/DA (/Helv 12 Tf 0 g)", 9, "(/Helv 9 Tf 0 g)", {}},
        {"/DA (  /Helv\t12.5  Tf  )", 20, "(/Helv 20 Tf)", {}},
        {"/DA (/Helv 12 Tf 0 g)", 0, "-", {}},
        {"/DA (/Helv 12 Tf 0 g)", -3, "-", {}},
        {"/DA (Tf 0 g)", 9, "-", {"FormFieldText:: invalid DA object"}},
        {"", 9, "-", {"FormFieldText:: invalid DA object"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.da + " " + std::to_string(c.size));
        auto doc = textForm(c.da, "/DA (/Helv 14 Tf)");
        FormFieldText *field = textField(doc.get());
        const std::string before = entry(field, "DA");
        // Created after the file is opened, so that only messages of the setter are compared.
        ErrorCapture errors;
        static_cast<FormWidgetText *>(field->getWidgetAt(0))->setTextFontSize(c.size);
        EXPECT_EQ(errors.messages(), c.messages);
        if (c.written == "-") {
            EXPECT_EQ(entry(field, "DA"), before);
            EXPECT_FALSE(recorded(doc.get(), field));
        } else {
            EXPECT_EQ(entry(field, "DA"), c.written);
            // The printed form has parentheses around the string, which substr takes off: 16
            // characters of "(/Helv 9 Tf 0 g)" leave the 14 between them.
            EXPECT_EQ(field->getDefaultAppearance().toStr(), c.written.substr(1, c.written.size() - 2));
            EXPECT_EQ(field->getTextFontSize(), c.size);
            EXPECT_TRUE(recorded(doc.get(), field));
        }
    }
}

TEST(FormFieldText, TokenizeDA)
{
    // Tokens are appended to what the vector already holds, and the returned index counts from the
    // vector's start. After "a" and "b" the string "Tf /Helv 12 Tf" fills positions 2 to 5, and
    // the last match, 5, is the one returned. With a null search word the tokens are still added
    // but no index comes back.
    std::vector<std::string> tokens = {"a", "b"};
    EXPECT_EQ(FormFieldText::tokenizeDA("", &tokens, "Tf"), std::nullopt);
    EXPECT_EQ(tokens.size(), 2u);
    EXPECT_EQ(FormFieldText::tokenizeDA("/Helv 12 Tf", nullptr, "Tf"), std::nullopt);
    EXPECT_EQ(FormFieldText::tokenizeDA("Tf /Helv 12 Tf", &tokens, "Tf"), std::optional<size_t>(5));
    EXPECT_EQ(FormFieldText::tokenizeDA("Tf x", &tokens, nullptr), std::nullopt);
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "Tf", "/Helv", "12", "Tf", "Tf", "x"}));

    std::vector<std::string> single, runs;
    FormFieldText::tokenizeDA("/Helv 12 Tf 0 g", &single, "Tf");
    // The length is given because the text contains a NUL, which would otherwise end it. Here NUL
    // separates "0" from "g" just as the tab, line ends and form feed separate the other tokens.
    FormFieldText::tokenizeDA(std::string("\t /Helv  \t12\r\nTf\f0\0g  ", 22), &runs, "Tf");
    EXPECT_EQ(runs, single);
}

TEST(FormFieldText, SetContentWritesV)
{
    auto doc = textForm("/V (old) /DA (/Helv 0 Tf 0 g)", "",
                        "/DR << /Font << /Helv 7 0 R >> >>");
    FormFieldText *field = textField(doc.get());
    ErrorCapture errors;
    // The literal is split because A is a hex digit and would be read as part of the \x escape.
    // The two bytes have no byte order mark, so V must gain one.
    field->setContent(std::make_unique<GooString>(std::string("\x00" "A", 2)));
    EXPECT_EQ(text(field->getContent()), "\\xfe\\xff\\x00A");
    EXPECT_EQ(entry(field, "V"), "<FEFF0041>");
    EXPECT_TRUE(recorded(doc.get(), field));

    // A mark that is already there must not be doubled.
    field->setContent(std::make_unique<GooString>(std::string("\xfe\xff\x00" "B", 4)));
    EXPECT_EQ(entry(field, "V"), "<FEFF0042>");

    // Null clears the content but leaves V in the dictionary as an empty string; removing the
    // entry is left to the reset below.
    field->setContent(nullptr);
    EXPECT_EQ(field->getContent(), nullptr);
    EXPECT_EQ(entry(field, "V"), "()");
    // Without a default, a reset removes V.
    field->reset({});
    EXPECT_EQ(entry(field, "V"), "-");
    EXPECT_EQ(field->getContent(), nullptr);

    // The appearance text is the appearances' alone.
    field->setAppearanceContent(std::make_unique<GooString>("shown"));
    EXPECT_EQ(text(field->getAppearanceContent()), "shown");
    EXPECT_EQ(entry(field, "V"), "-");
}

TEST(FormFieldText, ResetToTheDefaultUnlessExcluded)
{
    auto doc = textForm("/V (now) /DV (then)");
    Form *form = doc->getCatalog()->getForm();
    FormFieldText *field = textField(doc.get());
    // With true the list names the fields to spare, so "now" stays. With false, as in the next
    // call, only the listed fields are reset.
    form->reset({"p.t"}, true);
    EXPECT_EQ(text(field->getContent()), "\\xfe\\xff\\x00n\\x00o\\x00w");
    form->reset({"5 0 R"}, false); // by reference
    EXPECT_EQ(text(field->getContent()), "\\xfe\\xff\\x00t\\x00h\\x00e\\x00n");
    EXPECT_EQ(entry(field, "V"), "<FEFF007400680065006E>");
    testing::internal::CaptureStdout();
    field->print(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "- (5 0): [text] terminal: Yes children: 1\n");
}

// Characters the DA font cannot show ask the form for fonts; a field DR, with or without a Font dictionary,
// and none at all must all leave V written.
TEST(FormFieldText, SetContentWithCharactersBeyondTheFont)
{
    // The mark, then A, U+65E5 and U+672C: one character Helvetica has and two it lacks.
    const std::string cjk("\xfe\xff\x00" "A\x65\xe5\x67\x2c", 8);
    // The last DR is a reference to object 8, a resource dictionary without Font, so the indirect
    // form is covered too.
    for (const std::string fieldDR : {"", "/DR << >>", "/DR << /Font << /F 7 0 R >> >>", "/DR 8 0 R"}) {
        SCOPED_TRACE(fieldDR);
        auto doc = openForm("<< /Fields [5 0 R] /DR << /Font << /Helv 6 0 R >> >> >>",
                            {"<< /FT /Tx /T (t) /DA (/Helv 0 Tf 0 g) " + fieldDR +
                                 " /Type /Annot /Subtype /Widget /Rect [0 0 100 20] >>",
                             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                             "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>", "<< /ProcSet [/PDF] >>"},
                            "/Annots [5 0 R]");
        auto *field = static_cast<FormFieldText *>(doc->getCatalog()->getForm()->getRootFieldAt(0));
        ErrorCapture errors;
        field->setContent(std::make_unique<GooString>(cjk));
        EXPECT_EQ(entry(field, "V"), "<FEFF004165E5672C>");
        // Whatever fonts the appearance ends up using, the field's own DA must stay as it was.
        EXPECT_EQ(field->getDefaultAppearance().toStr(), "/Helv 0 Tf 0 g");
    }
}

} // namespace
