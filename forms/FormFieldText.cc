/*
 * Reads a text field's flags, length limit, value and default value from its dictionary, and
 * writes changes of value or font size back before the widgets are redrawn. A new value is stored
 * first, then the fonts it needs are sought, then V is written, since later steps read what
 * earlier ones leave. The font size takes a separate path: DA is split into tokens, the operand
 * before Tf is replaced and the string is joined again. Widgets hold no value of their own and
 * pass calls on to the field they share.
 */
#include "forms/FormFieldText.h"

#include <cstdio>
#include <cstring>

#include "annotations/AnnotWidget.h"
#include "annotations/DefaultAppearance.h"
#include "base/Error.h"
#include "base/gstrtod.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "forms/Form.h"
#include "interpreter/GfxResources.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

namespace {

bool startsWithByteOrderMark(const std::string &s)
{
    return s.size() >= 2 && static_cast<unsigned char>(s[0]) == 0xfe && static_cast<unsigned char>(s[1]) == 0xff;
}

// A size operand is a plain decimal number. Checking its characters first keeps the answer the same in every
// locale: the conversion alone would also take hexadecimal and infinities where "." is the decimal point.
std::optional<double> readSize(const std::string &token)
{
    if (token.empty() || token.find_first_not_of("+-.0123456789eE") != std::string::npos) {
        return std::nullopt;
    }
    const char *end = nullptr;
    const double size = gatof(token.c_str(), &end);
    // 12-3 passes the character test, but the conversion stops before the minus sign, so a token
    // counts only when its whole length was converted.
    if (end != token.c_str() + token.size()) {
        return std::nullopt;
    }
    return size;
}

} // namespace

FormFieldText::FormFieldText(PDFDoc *docA, Object &&dict, const Ref ref, FormField *parent, std::set<int> *usedParents)
    : FormField(docA, std::move(dict), ref, parent, usedParents, formText)
{
    if (const Object ff = lookupInherited("Ff"); ff.isInt()) {
        // PDF numbers flag bits from 1, so bit 13 is 0x1000. An Ff of 12288 (0x3000) sets both
        // multiline and password.
        const auto flags = static_cast<unsigned int>(ff.getInt());
        multiline = flags & 0x1000;
        password = flags & 0x2000;
        fileSelect = flags & 0x100000;
        doNotSpellCheck = flags & 0x400000;
        doNotScroll = flags & 0x800000;
        comb = flags & 0x1000000;
        richText = flags & 0x2000000;
    }
    if (const Object len = lookupInherited("MaxLen"); len.isInt()) {
        maxLen = len.getInt();
    }
    fillContent(fillDefaultValue);
    fillContent(fillValue);
}

FormFieldText::~FormFieldText() = default;

void FormFieldText::fillContent(FillValueType fillType)
{
    const Object value = lookupInherited(fillType == fillDefaultValue ? "DV" : "V");
    if (!value.isString()) {
        return;
    }
    std::unique_ptr<GooString> &target = fillType == fillDefaultValue ? defaultContent : content;
    const std::string &text = *value.getString();
    if (startsWithByteOrderMark(text)) {
        // FE FF alone carries no characters and leaves the member null, as an empty string does;
        // reset() then treats such a DV as no default.
        if (text.size() > 2) {
            target = std::make_unique<GooString>(text);
        }
    } else if (!text.empty()) {
        target = std::make_unique<GooString>(pdfDocEncodingToUTF16(text));
    }
}

// Ownership of the string passes to the field. Bytes 00 41 are stored as FE FF 00 41, and an empty
// but non-null string becomes FE FF alone.
void FormFieldText::setContent(std::unique_ptr<GooString> newContent)
{
    content = std::move(newContent);
    // The mark has to be there before the fonts are sought: Form::ensureFontsForAllCharacters()
    // starts reading at byte 2 and would otherwise miss the first character.
    if (content && !startsWithByteOrderMark(*content)) {
        content->insert(0, "\xfe\xff");
    }
    if (content) {
        ensureContentFonts();
    }
    // V goes into this field's own dictionary even when the old value was inherited; a lookup
    // finds it there before it reaches a parent.
    obj.getDictPtr()->set("V", Object(objString, content ? std::string(*content) : std::string()));
    xref->setModifiedObject(&obj, ref);
    updateChildrenAppearance();
}

// Expects content to be set and marked already. Without a form, or a font name in the default
// appearance, there is no font to match and nothing is added.
void FormFieldText::ensureContentFonts()
{
    Form *form = doc->getCatalog()->getForm();
    if (!form) {
        return;
    }
    DefaultAppearance da(defaultAppearance.toStr());
    if (da.getFontName().empty()) {
        return;
    }
    Dict *dict = obj.getDictPtr();
    Ref drRef = Ref::INVALID();
    Object dr = dict->lookup("DR", &drRef);
    if (!dr.isDictObject()) {
        // The fonts go to the form's DR, where the appearances find them.
        form->ensureFontsForAllCharacters(content.get(), da.getFontName());
        return;
    }

    std::vector<Form::AddedFontResource> added;
    {
        GfxResources fieldResources(xref, dr.getDictPtr(), form->getDefaultResources());
        added = form->ensureFontsForAllCharacters(content.get(), da.getFontName(), &fieldResources);
    }
    // The form returns just the fonts this call added, so a text already covered by the DA font or
    // by fonts added earlier leaves the default appearance alone.
    if (added.empty()) {
        return;
    }

    // A field DR without a Font dictionary gets one: the default appearance is about to name the added font,
    // and the field's own resources are where its appearance looks first.
    Ref fontsRef = Ref::INVALID();
    Object fonts = dr.getDictPtr()->lookup("Font", &fontsRef);
    bool drChanged = false;
    if (!fonts.isDictObject()) {
        fonts = Object(std::make_unique<Dict>(xref));
        // The copy shares the dictionary, so the names set in the loop below also appear in DR. A
        // Font reference that led to something else is dropped, hence the reset of fontsRef.
        dr.getDictPtr()->set("Font", fonts.copy());
        fontsRef = Ref::INVALID();
        drChanged = true;
    }
    for (const Form::AddedFontResource &font : added) {
        fonts.getDictPtr()->set(font.fontName, Object(font.ref));
        da.setFontName(font.fontName);
    }
    if (fontsRef != Ref::INVALID()) {
        xref->setModifiedObject(&fonts, fontsRef);
    }
    if (drChanged && drRef != Ref::INVALID()) {
        xref->setModifiedObject(&dr, drRef);
    }
    setDefaultAppearance(da.toAppearanceString());
}

// Unlike setContent(), this adds no FE FF and seeks no fonts: the string is stored as given.
void FormFieldText::setAppearanceContent(std::unique_ptr<GooString> newContent)
{
    internalContent = std::move(newContent);
    updateChildrenAppearance();
}

std::optional<size_t> FormFieldText::tokenizeDA(const std::string &daString, std::vector<std::string> *daToks,
                                                const char *searchTok)
{
    if (!daToks || daString.empty()) {
        return std::nullopt;
    }
    // Tokens are never empty, so the empty text matches none of them.
    return DefaultAppearance::tokenize(daString, daToks, searchTok ? searchTok : "");
}

std::optional<size_t> FormFieldText::parseDA(std::vector<std::string> *daToks) const
{
    const Object da = obj.getDictPtr()->lookup("DA");
    if (!da.isString()) {
        return std::nullopt;
    }
    const size_t before = daToks->size();
    const std::optional<size_t> tf = tokenizeDA(*da.getString(), daToks, "Tf");
    // The list may have held tokens before the call. If Tf is the first new one, no size operand
    // from this DA stands before it.
    if (!tf || *tf <= before) {
        return std::nullopt;
    }
    // With an empty list, /Helv 12 Tf 0 g gives five tokens with Tf at index 2, so the result is
    // 1, the index of the 12.
    return *tf - 1;
}

double FormFieldText::getTextFontSize()
{
    std::vector<std::string> tokens;
    const std::optional<size_t> index = parseDA(&tokens);
    if (!index) {
        return -1;
    }
    // A size of 0 comes back as 0, while a token that is not a number gives -1, like a missing Tf.
    return readSize(tokens[*index]).value_or(-1);
}

void FormFieldText::setTextFontSize(int fontSize)
{
    if (fontSize <= 0) {
        return;
    }
    std::vector<std::string> tokens;
    const std::optional<size_t> index = parseDA(&tokens);
    if (!index) {
        error(errSyntaxError, -1, "FormFieldText:: invalid DA object");
        return;
    }
    // Just this token changes, and the joining below puts single spaces between tokens. Setting 10
    // on /Helv 12 Tf 0 g gives /Helv 10 Tf 0 g.
    tokens[*index] = *GooString::format("{0:d}", fontSize);
    std::string da;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0) {
            da += ' ';
        }
        da += tokens[i];
    }
    // parseDA() reads the dictionary and ensureContentFonts() the copy in memory, so both get the
    // new string, and before the redraw.
    setDefaultAppearance(da);
    obj.getDictPtr()->set("DA", Object(objString, da));
    xref->setModifiedObject(&obj, ref);
    updateChildrenAppearance();
}

void FormFieldText::reset(const std::vector<std::string> &excludedFields)
{
    if (!isAmongExcludedFields(excludedFields)) {
        if (defaultContent) {
            // A copy, since setContent() takes ownership and the default is needed again at the
            // next reset.
            setContent(defaultContent->copy());
        } else {
            setContent(nullptr);
            // setContent(nullptr) has just written an empty V. Removing it leaves the field
            // without the key, a further change that is marked again.
            obj.getDictPtr()->remove("V");
            xref->setModifiedObject(&obj, ref);
        }
    }
    resetChildren(excludedFields);
}

void FormFieldText::print(int indent)
{
    std::printf("%*s- (%d %d): [text] terminal: %s children: %zu\n", indent, "", ref.num, ref.gen,
                terminal ? "Yes" : "No", terminal ? widgets.size() : children.size());
}

//------------------------------------------------------------------------
// FormWidgetText
//------------------------------------------------------------------------

FormWidgetText::FormWidgetText(PDFDoc *docA, Object *dictObj, unsigned num, Ref ref, FormField *p)
    : FormWidget(docA, dictObj, num, ref, p)
{
    type = formText;
}

FormWidgetText::~FormWidgetText() = default;

void FormWidgetText::updateWidgetAppearance()
{
    if (widget) {
        widget->updateAppearanceStream();
    }
}

// The cast is unchecked: the field behind a text widget has to be a FormFieldText, and the
// forwarding methods below rest on that.
FormFieldText *FormWidgetText::parent() const
{
    return static_cast<FormFieldText *>(field);
}

const GooString *FormWidgetText::getContent() const
{
    return parent()->getContent();
}

// The value belongs to the field, so setting it through one widget changes what the field's other
// widgets return too.
void FormWidgetText::setContent(std::unique_ptr<GooString> newContent)
{
    parent()->setContent(std::move(newContent));
}

void FormWidgetText::setAppearanceContent(std::unique_ptr<GooString> newContent)
{
    parent()->setAppearanceContent(std::move(newContent));
}

bool FormWidgetText::isMultiline() const
{
    return parent()->isMultiline();
}

bool FormWidgetText::isPassword() const
{
    return parent()->isPassword();
}

bool FormWidgetText::isFileSelect() const
{
    return parent()->isFileSelect();
}

bool FormWidgetText::noSpellCheck() const
{
    return parent()->noSpellCheck();
}

bool FormWidgetText::noScroll() const
{
    return parent()->noScroll();
}

bool FormWidgetText::isComb() const
{
    return parent()->isComb();
}

bool FormWidgetText::isRichText() const
{
    return parent()->isRichText();
}

int FormWidgetText::getMaxLen() const
{
    return parent()->getMaxLen();
}

double FormWidgetText::getTextFontSize()
{
    return parent()->getTextFontSize();
}

void FormWidgetText::setTextFontSize(int fontSize)
{
    parent()->setTextFontSize(fontSize);
}
