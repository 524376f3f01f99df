// Form fields: thin wrappers that read and write the core's widgets, fields and widget annotations.
#include <algorithm>

#include "annotations/AnnotAppearanceCharacs.h"
#include "annotations/AnnotWidget.h"
#include "document/Link.h"
#include "document/Page.h"
#include "forms/FormField.h"
#include "forms/FormFieldButton.h"
#include "forms/FormFieldChoice.h"
#include "forms/FormFieldText.h"
#include "forms/FormWidget.h"
#include "frontend-qt6/Conversions.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/Form.h"
#include "frontend-qt6/FormPrivate.h"
#include "frontend-qt6/PageData.h"
#include "graphics/GfxState.h"
#include "objects/Dict.h"

namespace Corvane {

namespace {

// The widget rectangle in normalised page coordinates, taken through the page's display matrix at 72 dpi.
// Sizes stay signed: a widget given from its upper corner keeps its orientation.
QRectF normalisedBox(::Page *page, const ::FormWidget *widget)
{
    // PDF user space has y growing upwards, while the normalised box has its origin at the top. On
    // an unrotated 600 by 800 page whose crop box starts at 0,0, a widget from 60,700 to 180,720
    // maps to left 60, top 80, right 180, bottom 100, and then to the box 0.1, 0.1 with width 0.2
    // and height 0.025.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    widget->getRect(&x1, &y1, &x2, &y2);
    const int rotate = page->getRotate();
    const GfxState state(72.0, 72.0, page->getCropBox(), rotate, true);
    const double *m = state.getCTM();
    const auto transform = [m](double x, double y, double *tx, double *ty) {
        *tx = m[0] * x + m[2] * y + m[4];
        *ty = m[1] * x + m[3] * y + m[5];
    };
    double left, top, right, bottom;
    // The upper left and lower right corners are picked in unrotated page space, before the matrix
    // is applied. The order in which the widget stores its corners therefore has no influence, but
    // on a turned page right - left or bottom - top can come out negative.
    transform(std::min(x1, x2), std::max(y1, y2), &left, &top);
    transform(std::max(x1, x2), std::min(y1, y2), &right, &bottom);
    double width = page->getCropWidth();
    double height = page->getCropHeight();
    // The crop width and height are those of the unturned page, while the matrix already includes
    // the rotation. At 90 or 270 degrees the quotient is 1 or 3, so the sides change places; at
    // 180 it is 2 and they stay.
    if ((rotate / 90) % 2 != 0) {
        std::swap(width, height);
    }
    left /= width;
    right /= width;
    top /= height;
    bottom /= height;
    return QRectF(QPointF(left, top), QSizeF(right - left, bottom - top));
}

// The pointer is borrowed from the smart pointer that the widget hands out, so callers must not
// delete it or keep it. It is null for a widget without an annotation, and each caller tests for
// that before using it.
AnnotWidget *annotationOf(const ::FormWidget *widget)
{
    return widget->getWidgetAnnotation().get();
}

Qt::Alignment alignmentOf(const ::FormField *field)
{
    // A field that carries no quadding of its own is reported as left aligned here, and no
    // document-wide default is consulted.
    if (!field->hasQuadding()) {
        return Qt::AlignLeft;
    }
    switch (field->getQuadding()) {
    case VariableTextQuadding::centered:
        return Qt::AlignHCenter;
    case VariableTextQuadding::rightJustified:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

bool isAscii(const QString &text)
{
    // Tests UTF-16 code units, so both halves of a surrogate pair fail the test. An empty string
    // passes.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

//----- FormFieldIcon

FormFieldIcon::FormFieldIcon(FormFieldIconData *data) : d_ptr(data) {}

// The record is duplicated, not its pointer, because the destructor deletes it: two icons holding
// the same record would delete it twice. An icon without a record copies to another without one.
FormFieldIcon::FormFieldIcon(const FormFieldIcon &other)
    : d_ptr(other.d_ptr ? new FormFieldIconData(*other.d_ptr) : nullptr)
{
}

FormFieldIcon &FormFieldIcon::operator=(const FormFieldIcon &other)
{
    if (this != &other) {
        // The copy is made before the old record is deleted, so if the allocation throws, this
        // icon still holds its old record.
        FormFieldIconData *copy = other.d_ptr ? new FormFieldIconData(*other.d_ptr) : nullptr;
        delete d_ptr;
        d_ptr = copy;
    }
    return *this;
}

FormFieldIcon::~FormFieldIcon()
{
    delete d_ptr;
}

//----- FormField

FormField::FormField(std::unique_ptr<FormFieldData> dd) : m_formData(std::move(dd))
{
    // The box is worked out once, here, and rect() returns that stored value. A later change to
    // the page's rotation or crop box does not reach it, and without a page it keeps the value the
    // data came with.
    if (m_formData->page) {
        m_formData->box = normalisedBox(m_formData->page, m_formData->widget);
    }
}

FormField::~FormField() = default;

QRectF FormField::rect() const
{
    return m_formData->box;
}

int FormField::id() const
{
    return static_cast<int>(m_formData->widget->getWidgetID());
}

QString FormField::name() const
{
    return UnicodeParsedString(m_formData->widget->getPartialName());
}

// "Total" takes the plain conversion, while "Prénom" is written as UTF-16 because é is 0xE9, above
// the ASCII limit of 0x7F.
void FormField::setName(const QString &name)
{
    // The qualified names the core builds read a partial name as a text string: one outside ASCII must be
    // UTF-16 to keep its characters.
    const std::unique_ptr<GooString> bytes = isAscii(name) ? QStringToGooString(name) : QStringToUnicodeGooString(name);
    m_formData->widget->setPartialName(*bytes);
}

QString FormField::fullyQualifiedName() const
{
    return UnicodeParsedString(m_formData->widget->getFullyQualifiedName());
}

QString FormField::uiName() const
{
    return UnicodeParsedString(m_formData->widget->getAlternateUiName());
}

bool FormField::isReadOnly() const
{
    return m_formData->widget->isReadOnly();
}

void FormField::setReadOnly(bool value)
{
    m_formData->widget->setReadOnly(value);
}

bool FormField::isVisible() const
{
    const AnnotWidget *annot = annotationOf(m_formData->widget);
    // Either flag is enough to make the field invisible. A widget without an annotation counts as
    // visible, whereas isPrintable() answers false for it.
    return !annot || !(annot->getFlags() & (Annot::flagHidden | Annot::flagNoView));
}

void FormField::setVisible(bool value)
{
    AnnotWidget *annot = annotationOf(m_formData->widget);
    if (!annot) {
        return;
    }
    const unsigned int flags = annot->getFlags();
    // Showing clears both flags, but hiding sets just the hidden one. With the PDF values Hidden
    // 2, Print 4 and NoView 32, flags of 36 become 38 when hidden and 4 when shown again, so a
    // hide and show does not bring NoView back.
    annot->setFlags(value ? flags & ~(Annot::flagHidden | Annot::flagNoView) : flags | Annot::flagHidden);
}

bool FormField::isPrintable() const
{
    const AnnotWidget *annot = annotationOf(m_formData->widget);
    return annot && (annot->getFlags() & Annot::flagPrint);
}

void FormField::setPrintable(bool value)
{
    AnnotWidget *annot = annotationOf(m_formData->widget);
    if (!annot) {
        return;
    }
    const unsigned int flags = annot->getFlags();
    // Changes the print bit alone, so visibility and the other annotation flags survive.
    annot->setFlags(value ? flags | Annot::flagPrint : flags & ~Annot::flagPrint);
}

std::unique_ptr<Link> FormField::activationAction() const
{
    // The empty rectangle is passed because the action belongs to the field and not to a link area
    // on the page.
    return PageData::convertLinkActionToLink(m_formData->widget->getActivationAction(), m_formData->doc, QRectF());
}

std::unique_ptr<Link> FormField::additionalAction(AdditionalActionType type) const
{
    // The last branch takes every remaining value, so a new enumerator added to
    // AdditionalActionType would be treated as a field modification until it gets a case here.
    const Annot::FormAdditionalActionsType coreType =
        type == FormatAction     ? Annot::actionFormatField
        : type == ValidateAction ? Annot::actionValidateField
        : type == CalculateAction ? Annot::actionCalculateField
                                  : Annot::actionFieldModified;
    // The action is owned by this method and freed on return, so the conversion has to happen
    // while it is still in scope.
    const std::unique_ptr<::LinkAction> action = m_formData->widget->getAdditionalAction(coreType);
    return PageData::convertLinkActionToLink(action.get(), m_formData->doc, QRectF());
}

std::unique_ptr<Link> FormField::additionalAction(Annotation::AdditionalActionType type) const
{
    AnnotWidget *annot = annotationOf(m_formData->widget);
    // These triggers belong to the annotation and not to the form field, so without an annotation
    // there is nothing to look up.
    if (!annot) {
        return nullptr;
    }
    const std::unique_ptr<::LinkAction> action =
        annot->getAdditionalAction(static_cast<Annot::AdditionalActionsType>(toCoreAdditionalActionType(type)));
    return PageData::convertLinkActionToLink(action.get(), m_formData->doc, QRectF());
}

//----- FormFieldButton

namespace {

::FormWidgetButton *buttonOf(const FormField *field)
{
    // The cast is unchecked: a FormFieldButton must be built with data whose widget is a button,
    // or every call through this pointer is undefined behaviour. The text, choice and signature
    // helpers rest on the same rule.
    return static_cast<::FormWidgetButton *>(FormFieldData::getFormWidget(field));
}

} // namespace

FormFieldButton::FormFieldButton(std::unique_ptr<FormFieldData> data)
    : FormField(std::move(data))
{
}

FormFieldButton::~FormFieldButton() = default;

FormField::FieldType FormFieldButton::type() const
{
    return ButtonField;
}

FormFieldButton::ButtonType FormFieldButton::buttonType() const
{
    switch (buttonOf(this)->getButtonType()) {
    case formButtonPush:
        return PushButton;
    case formButtonRadio:
        return RadioButton;
    default:
        return CheckBoxButton;
    }
}

QString FormFieldButton::caption() const
{
    ::FormWidgetButton *button = buttonOf(this);
    // A push button takes its caption from the appearance characteristics in its MK dictionary.
    // Check boxes and radio buttons answer with the name of their on state instead, so their
    // caption can be a bare state name.
    if (button->getButtonType() == formButtonPush) {
        const Object *dict = button->getWidgetObject();
        if (!dict->isDictObject()) {
            return QString();
        }
        const Object mk = dict->dictLookupFetched("MK");
        if (!mk.isDictObject()) {
            return QString();
        }
        const AnnotAppearanceCharacs characs(mk.getDictPtr());
        return UnicodeParsedString(characs.getNormalCaption());
    }
    const char *onState = button->getOnStr();
    return onState ? QString::fromUtf8(onState) : QString();
}

FormFieldIcon FormFieldButton::icon() const
{
    ::FormWidgetButton *button = buttonOf(this);
    Object *dict = button->getWidgetObject();
    if (button->getButtonType() != formButtonPush || !dict->isDictObject()) {
        return FormFieldIcon(nullptr);
    }
    auto *data = new FormFieldIconData;
    // The icon owns the record but merely refers to the button's own dictionary. The appearance is
    // not read until setIcon() looks it up, so the icon needs that dictionary to be still alive
    // then.
    data->icon = dict->getDictPtr();
    return FormFieldIcon(data);
}

void FormFieldButton::setIcon(const FormFieldIcon &icon)
{
    const FormFieldIconData *data = FormFieldIconData::getData(icon);
    ::FormWidgetButton *button = buttonOf(this);
    AnnotWidget *annot = annotationOf(button);
    // An icon without data, a button that is not a push button and a widget without an annotation
    // are all ignored silently, leaving the present appearance in place.
    if (!data || !data->icon || button->getButtonType() != formButtonPush || !annot) {
        return;
    }
    Object ap = data->icon->lookup("AP");
    // The source button's whole appearance entry is taken over. If it has none, the lookup gives
    // neither a dictionary nor a stream, and this button keeps what it shows.
    if (ap.isDictObject() || ap.isStream()) {
        annot->setNewAppearance(std::move(ap));
    }
}

bool FormFieldButton::state() const
{
    return buttonOf(this)->getState();
}

void FormFieldButton::setState(bool state)
{
    buttonOf(this)->setState(state);
}

QList<int> FormFieldButton::siblings() const
{
    ::FormWidgetButton *button = buttonOf(this);
    QList<int> ids;
    // Push buttons hold no shared on and off state, so they report no siblings.
    if (button->getButtonType() == formButtonPush) {
        return ids;
    }
    const ::FormFieldButton *field = button->parent();
    for (int i = 0; i < field->getSiblingCount(); ++i) {
        const ::FormFieldButton *sibling = field->getSiblingAt(i);
        // A non-terminal field groups other fields and has no widgets of its own to report.
        if (!sibling || !sibling->isTerminal()) {
            continue;
        }
        // One sibling field may be drawn by several widgets. Two siblings with two widgets and one
        // widget give three ids, the same numbers that id() returns for those widgets.
        for (int j = 0; j < sibling->getWidgetCount(); ++j) {
            if (const ::FormWidget *widget = sibling->getWidgetAt(j)) {
                ids.append(static_cast<int>(widget->getWidgetID()));
            }
        }
    }
    return ids;
}

//----- FormFieldText

namespace {

::FormWidgetText *textOf(const FormField *field)
{
    return static_cast<::FormWidgetText *>(FormFieldData::getFormWidget(field));
}

} // namespace

FormFieldText::FormFieldText(std::unique_ptr<FormFieldData> data)
    : FormField(std::move(data))
{
}

FormFieldText::~FormFieldText() = default;

FormField::FieldType FormFieldText::type() const
{
    return TextField;
}

FormFieldText::TextType FormFieldText::textType() const
{
    const ::FormWidgetText *text = textOf(this);
    // File selection is tested first, so a field with both flags set is reported as FileSelectText
    // and not as multiline.
    if (text->isFileSelect()) {
        return FileSelectText;
    }
    return text->isMultiline() ? MultilineText : PlainText;
}

QString FormFieldText::text() const
{
    return UnicodeParsedString(textOf(this)->getContent());
}

void FormFieldText::setText(const QString &text)
{
    textOf(this)->setContent(QStringToUnicodeGooString(text));
}

void FormFieldText::setAppearanceText(const QString &text)
{
    textOf(this)->setAppearanceContent(QStringToUnicodeGooString(text));
}

bool FormFieldText::isPassword() const
{
    return textOf(this)->isPassword();
}

bool FormFieldText::isRichText() const
{
    return textOf(this)->isRichText();
}

int FormFieldText::maximumLength() const
{
    const int maxLen = textOf(this)->getMaxLen();
    // Zero and negative lengths both become -1, meaning no limit: 12 stays 12 and 0 gives -1.
    return maxLen > 0 ? maxLen : -1;
}

Qt::Alignment FormFieldText::textAlignment() const
{
    return alignmentOf(textOf(this)->getField());
}

bool FormFieldText::canBeSpellChecked() const
{
    return !textOf(this)->noSpellCheck();
}

double FormFieldText::getFontSize() const
{
    return textOf(this)->getTextFontSize();
}

// Sizes are set in whole units although getFontSize() returns a double. A size of 9.5 read from a
// field and passed back here is cut to 9.
void FormFieldText::setFontSize(int fontSize)
{
    textOf(this)->setTextFontSize(fontSize);
}

//----- FormFieldChoice

namespace {

::FormWidgetChoice *choiceOf(const FormField *field)
{
    return static_cast<::FormWidgetChoice *>(FormFieldData::getFormWidget(field));
}

bool isEditableCombo(const ::FormWidgetChoice *choice)
{
    // The edit flag has a meaning for combo boxes alone, so on a list box it is disregarded by
    // isEditable(), editChoice() and setEditChoice().
    return choice->isCombo() && choice->hasEdit();
}

} // namespace

FormFieldChoice::FormFieldChoice(std::unique_ptr<FormFieldData> data)
    : FormField(std::move(data))
{
}

FormFieldChoice::~FormFieldChoice() = default;

FormField::FieldType FormFieldChoice::type() const
{
    return ChoiceField;
}

FormFieldChoice::ChoiceType FormFieldChoice::choiceType() const
{
    return choiceOf(this)->isCombo() ? ComboBoxChoice : ListBoxChoice;
}

// The order is that of the core's options, so a position in this list is the index that
// currentChoices() returns and setCurrentChoices() expects.
QStringList FormFieldChoice::choices() const
{
    QStringList texts;
    for (const ChoiceOption &option : choiceOf(this)->getChoices()) {
        texts.append(UnicodeParsedString(option.optionName.get()));
    }
    return texts;
}

QList<QPair<QString, QString>> FormFieldChoice::choicesWithExportValues() const
{
    QList<QPair<QString, QString>> result;
    for (const ChoiceOption &option : choiceOf(this)->getChoices()) {
        const QString text = UnicodeParsedString(option.optionName.get());
        // An option without an export value exports its displayed text, so the pair then holds the
        // same string twice.
        result.append({text, option.exportVal ? UnicodeParsedString(option.exportVal.get()) : text});
    }
    return result;
}

bool FormFieldChoice::isEditable() const
{
    return isEditableCombo(choiceOf(this));
}

bool FormFieldChoice::multiSelect() const
{
    const ::FormWidgetChoice *choice = choiceOf(this);
    return !choice->isCombo() && choice->isMultiSelect();
}

QList<int> FormFieldChoice::currentChoices() const
{
    const ::FormWidgetChoice *choice = choiceOf(this);
    QList<int> selected;
    const int count = static_cast<int>(choice->getChoices().size());
    for (int i = 0; i < count; ++i) {
        if (choice->isSelected(i)) {
            selected.append(i);
        }
    }
    return selected;
}

void FormFieldChoice::setCurrentChoices(const QList<int> &choice)
{
    ::FormWidgetChoice *widget = choiceOf(this);
    // The old selection is cleared first, so the list replaces it instead of adding to it, and an
    // empty list leaves nothing selected. The indices are passed on without a range check here;
    // callers should stay below the size of choices().
    widget->deselectAll();
    for (const int i : choice) {
        widget->select(i);
    }
}

QString FormFieldChoice::editChoice() const
{
    const ::FormWidgetChoice *choice = choiceOf(this);
    return isEditableCombo(choice) ? UnicodeParsedString(choice->getEditChoice()) : QString();
}

void FormFieldChoice::setEditChoice(const QString &text)
{
    ::FormWidgetChoice *choice = choiceOf(this);
    // Text for a list box or a combo box without an edit part is dropped without notice.
    if (isEditableCombo(choice)) {
        choice->setEditChoice(QStringToUnicodeGooString(text));
    }
}

Qt::Alignment FormFieldChoice::textAlignment() const
{
    return alignmentOf(choiceOf(this)->getField());
}

bool FormFieldChoice::canBeSpellChecked() const
{
    return !choiceOf(this)->noSpellCheck();
}

void FormFieldChoice::setAppearanceChoiceText(const QString &text)
{
    choiceOf(this)->setAppearanceChoiceContent(QStringToUnicodeGooString(text));
}

} // namespace Corvane
