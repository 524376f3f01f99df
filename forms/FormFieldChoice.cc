#include "forms/FormFieldChoice.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "annotations/AnnotWidget.h"
#include "base/Error.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

namespace {

// The text an option is matched and written by: its export value, else its display text.
const GooString *optionKey(const ChoiceOption &option)
{
    // An element [(us) (United States)] has the key "us", a plain (Red) has the key "Red". The
    // result is null when a malformed Opt element left both texts unset, so callers test it before
    // use.
    return option.exportVal ? option.exportVal.get() : option.optionName.get();
}

// FE FF marks a PDF text string as UTF-16BE. The bytes behind it are not converted, so the text
// has to be in that encoding already. Null passes through, and an empty text becomes the mark
// alone.
std::unique_ptr<GooString> withByteOrderMark(std::unique_ptr<GooString> text)
{
    if (text && (text->size() < 2 || static_cast<unsigned char>((*text)[0]) != 0xfe ||
                 static_cast<unsigned char>((*text)[1]) != 0xff)) {
        text->insert(0, "\xfe\xff");
    }
    return text;
}

} // namespace

FormFieldChoice::FormFieldChoice(PDFDoc *docA, Object &&dict, const Ref ref, FormField *parent, std::set<int> *usedParents)
    : FormField(docA, std::move(dict), ref, parent, usedParents, formChoice)
{
    // Ff may come from an ancestor field. Without an integer Ff all flags stay false, which gives
    // a single-selection list box. For example, 0x60000 sets both combo and edit.
    if (const Object ff = lookupInherited("Ff"); ff.isInt()) {
        const auto flags = static_cast<unsigned int>(ff.getInt());
        combo = flags & 0x20000;
        edit = flags & 0x40000;
        multiselect = flags & 0x200000;
        doNotSpellCheck = flags & 0x400000;
        doCommitOnSelChange = flags & 0x4000000;
    }

    // Unlike the other entries, TI is read from this dictionary alone; a negative value leaves the
    // top index at 0.
    if (const Object ti = obj.getDictPtr()->lookup("TI"); ti.isInt()) {
        if (ti.getInt() < 0) {
            error(errSyntaxError, -1, "FormFieldChoice:: invalid topIdx entry");
        } else {
            topIdx = ti.getInt();
        }
    }

    readOptions(lookupInherited("Opt"));

    if (const Object indices = lookupInherited("I"); indices.isArray()) {
        for (int i = 0; i < indices.arrayGetLength(); ++i) {
            const Object index = indices.getArrayItem(i);
            if (index.isInt() && index.getInt() >= 0 && static_cast<size_t>(index.getInt()) < choices.size()) {
                choices[static_cast<size_t>(index.getInt())].selected = true;
            }
        }
        fillSelection(fillDefaultValue);
    } else {
        fillSelection(fillValue);
        fillSelection(fillDefaultValue);
    }
}

FormFieldChoice::~FormFieldChoice() = default;

void FormFieldChoice::readOptions(const Object &opt)
{
    if (!opt.isArray()) {
        return;
    }
    choices.resize(static_cast<size_t>(opt.arrayGetLength()));
    for (int i = 0; i < opt.arrayGetLength(); ++i) {
        ChoiceOption &option = choices[static_cast<size_t>(i)];
        const Object element = opt.getArrayItem(i);
        if (element.isString()) {
            option.optionName = element.getString()->copy();
        } else if (element.isArray() && element.arrayGetLength() >= 2) {
            if (const Object exportVal = element.getArrayItem(0); exportVal.isString()) {
                option.exportVal = exportVal.getString()->copy();
            } else {
                error(errSyntaxError, -1, "FormWidgetChoice:: invalid Opt entry -- exported value not a string");
            }
            if (const Object name = element.getArrayItem(1); name.isString()) {
                option.optionName = name.getString()->copy();
            } else {
                error(errSyntaxError, -1, "FormWidgetChoice:: invalid Opt entry -- choice name not a string");
            }
        } else if (element.isArray()) {
            error(errSyntaxError, -1, "FormWidgetChoice:: invalid Opt entry -- array's length < 2");
        } else {
            error(errSyntaxError, -1, "FormWidgetChoice:: invalid {0:d} Opt entry", i);
        }
    }
}

// For defaults, defaultChoices must already have the size of choices; fillSelection sees to that
// before it marks.
void FormFieldChoice::mark(size_t option, bool defaults)
{
    if (defaults) {
        defaultChoices[option] = true;
    } else {
        choices[option].selected = true;
    }
}

// Only adds marks and clears no option selected earlier. A string value marks the first option
// with that key and stops, whereas an array value marks all options whose key it lists.
void FormFieldChoice::fillSelection(FillValueType fillType)
{
    const bool defaults = fillType == fillDefaultValue;
    const char *key = defaults ? "DV" : "V";
    const Object value = lookupInherited(key);
    if (!value.isString() && !value.isArray()) {
        return;
    }
    if (defaults) {
        // Sized only once a usable DV is found; reset compares the two sizes to tell whether
        // defaults exist.
        defaultChoices.assign(choices.size(), false);
    }
    if (value.isArray()) {
        markFromArray(value, key, defaults);
        return;
    }
    // The comparison is byte for byte, so the same text in another encoding does not match.
    const std::string_view wanted(*value.getString());
    for (size_t i = 0; i < choices.size(); ++i) {
        const GooString *optKey = optionKey(choices[i]);
        if (optKey && std::string_view(*optKey) == wanted) {
            mark(i, defaults);
            return;
        }
    }
    // A V that matches no option is text typed into an editable field. An unmatched DV leaves only
    // unset marks.
    if (!defaults && edit) {
        editedChoice = value.getString()->copy();
    }
}

// Each option takes the first element equal to its key. An option searches the elements in order, so it
// passes every element before the one it matches (all of them when none does); a non-string element is
// reported once, when the first option passes it. Looking the keys up in an index of the elements keeps a
// long V against many options linear.
void FormFieldChoice::markFromArray(const Object &values, const char *key, bool defaults)
{
    const size_t length = static_cast<size_t>(values.arrayGetLength());
    std::vector<Object> elements;
    // The index below holds views into the strings of these elements, so they must stay in place
    // while it is used; reserving the full length rules out a reallocation.
    elements.reserve(length);
    std::unordered_map<std::string_view, size_t> firstIndex;
    for (size_t j = 0; j < length; ++j) {
        elements.push_back(values.getArrayItem(static_cast<int>(j)));
        if (elements.back().isString()) {
            // For duplicate values emplace keeps the first position, which is where an in-order
            // search would stop.
            firstIndex.emplace(std::string_view(*elements.back().getString()), j);
        }
    }

    // Counts the leading elements that some option passes. With the values [(b) 7 (a)] and the
    // options a and b, option a matches at position 2, so positions 0 and 1 are examined and the 7
    // is reported once. With b as the only option nothing is passed and nothing reported.
    size_t reached = 0;
    for (size_t i = 0; i < choices.size() && reached < length; ++i) {
        const GooString *optKey = optionKey(choices[i]);
        const auto found = optKey ? firstIndex.find(std::string_view(*optKey)) : firstIndex.end();
        reached = std::max(reached, found == firstIndex.end() ? length : found->second);
    }
    for (size_t j = 0; j < reached; ++j) {
        if (!elements[j].isString()) {
            error(errSyntaxError, -1, "FormWidgetChoice:: {0:s} array contains a non string object", key);
        }
    }

    for (size_t i = 0; i < choices.size(); ++i) {
        const GooString *optKey = optionKey(choices[i]);
        if (optKey && firstIndex.count(std::string_view(*optKey))) {
            mark(i, defaults);
        }
    }
}

void FormFieldChoice::updateSelection()
{
    Dict *dict = obj.getDictPtr();
    // Typed text counts only while the field is editable; otherwise the marked options decide.
    if (edit && editedChoice) {
        dict->set("V", Object(objString, std::string(*editedChoice)));
    } else {
        std::vector<const GooString *> selected;
        for (const ChoiceOption &option : choices) {
            if (option.selected) {
                selected.push_back(optionKey(option));
            }
        }
        if (selected.size() == 1) {
            // An option with neither text (a malformed Opt element) writes what a selection of none writes.
            dict->set("V", Object(objString, selected[0] ? std::string(*selected[0]) : std::string()));
        } else if (selected.size() > 1) {
            auto array = std::make_unique<Array>(xref);
            for (const GooString *text : selected) {
                if (text) {
                    array->add(Object(objString, std::string(*text)));
                }
            }
            dict->set("V", Object(std::move(array)));
        } else {
            dict->set("V", Object(objString, std::string()));
        }
    }

    if (multiselect) {
        auto indices = std::make_unique<Array>(xref);
        if (!(edit && editedChoice)) {
            for (size_t i = 0; i < choices.size(); ++i) {
                if (choices[i].selected) {
                    indices->add(Object(static_cast<int>(i)));
                }
            }
        }
        dict->set("I", Object(std::move(indices)));
    } else {
        dict->remove("I");
    }

    xref->setModifiedObject(&obj, ref);
    updateChildrenAppearance();
}

const GooString *FormFieldChoice::getChoice(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < choices.size() ? choices[static_cast<size_t>(i)].optionName.get()
                                                              : nullptr;
}

const GooString *FormFieldChoice::getExportVal(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < choices.size() ? choices[static_cast<size_t>(i)].exportVal.get()
                                                              : nullptr;
}

bool FormFieldChoice::isSelected(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < choices.size() && choices[static_cast<size_t>(i)].selected;
}

// Does not check the index; FormWidgetChoice::select does so first. With option 0 selected,
// select(2, false) leaves only 2, while select(2, true) leaves 0 and 2.
void FormFieldChoice::select(int i, bool keepOthers)
{
    editedChoice.reset();
    if (!keepOthers) {
        for (ChoiceOption &option : choices) {
            option.selected = false;
        }
    }
    choices[static_cast<size_t>(i)].selected = true;
    updateSelection();
}

// Typed text is dropped even when the toggle turns the option off.
void FormFieldChoice::toggle(int i)
{
    editedChoice.reset();
    choices[static_cast<size_t>(i)].selected = !choices[static_cast<size_t>(i)].selected;
    updateSelection();
}

// V is kept as an empty string rather than removed.
void FormFieldChoice::deselectAll()
{
    editedChoice.reset();
    for (ChoiceOption &option : choices) {
        option.selected = false;
    }
    updateSelection();
}

// Null content simply clears the selection. The edit flag is tested by the widget's method, not
// here.
void FormFieldChoice::setEditChoice(std::unique_ptr<GooString> newContent)
{
    editedChoice.reset();
    for (ChoiceOption &option : choices) {
        option.selected = false;
    }
    editedChoice = withByteOrderMark(std::move(newContent));
    updateSelection();
}

// The override outlasts later selection changes, as none of them resets it; passing null removes
// it.
void FormFieldChoice::setAppearanceChoiceContent(std::unique_ptr<GooString> newContent)
{
    appearanceSelectedChoice = withByteOrderMark(std::move(newContent));
    updateChildrenAppearance();
}

// Shows the display text where V stores the key: for [(us) (United States)] this returns "United
// States" while V holds "us". A selected option without display text is passed over in favour of
// the next one that has it.
const GooString *FormFieldChoice::getDisplayedChoice() const
{
    if (edit && editedChoice) {
        return editedChoice.get();
    }
    for (const ChoiceOption &option : choices) {
        if (option.selected && option.optionName) {
            return option.optionName.get();
        }
    }
    return nullptr;
}

void FormFieldChoice::reset(const std::vector<std::string> &excludedFields)
{
    if (!isAmongExcludedFields(excludedFields)) {
        editedChoice.reset();
        // The sizes differ when no usable DV was read, and then every option ends up unselected.
        const bool haveDefaults = defaultChoices.size() == choices.size();
        for (size_t i = 0; i < choices.size(); ++i) {
            choices[i].selected = haveDefaults && defaultChoices[i];
        }
    }
    resetChildren(excludedFields);
    updateSelection();
}

void FormFieldChoice::print(int indent)
{
    std::printf("%*s- (%d %d): [choice] terminal: %s children: %zu\n", indent, "", ref.num, ref.gen,
                terminal ? "Yes" : "No", terminal ? widgets.size() : children.size());
}

//------------------------------------------------------------------------
// FormWidgetChoice
//------------------------------------------------------------------------

FormWidgetChoice::FormWidgetChoice(PDFDoc *docA, Object *dictObj, unsigned num, Ref ref, FormField *p)
    : FormWidget(docA, dictObj, num, ref, p)
{
    type = formChoice;
}

FormWidgetChoice::~FormWidgetChoice() = default;

// Does nothing while the widget has no annotation.
void FormWidgetChoice::updateWidgetAppearance()
{
    if (widget) {
        widget->updateAppearanceStream();
    }
}

// The cast is unchecked, so this class must be attached to a FormFieldChoice and to no other kind
// of field.
FormFieldChoice *FormWidgetChoice::parent() const
{
    return static_cast<FormFieldChoice *>(field);
}

// Accepts 0 up to the option count minus one, so a field without options rejects every index. The
// field's select and toggle index without a check and depend on this one.
bool FormWidgetChoice::_checkRange(int i) const
{
    if (i < 0 || i >= parent()->getChoiceCount()) {
        error(errInternal, -1, "FormWidgetChoice::_checkRange i out of range : {0:d}", i);
        return false;
    }
    return true;
}

const std::vector<ChoiceOption> &FormWidgetChoice::getChoices() const
{
    return parent()->getChoices();
}

const GooString *FormWidgetChoice::getChoice(int i) const
{
    return parent()->getChoice(i);
}

const GooString *FormWidgetChoice::getExportVal(int i) const
{
    return parent()->getExportVal(i);
}

// Whether the other options stay selected follows from the field's multiple-selection flag.
void FormWidgetChoice::select(int i)
{
    if (_checkRange(i)) {
        parent()->select(i, parent()->isMultiSelect());
    }
}

void FormWidgetChoice::toggle(int i)
{
    if (_checkRange(i)) {
        parent()->toggle(i);
    }
}

void FormWidgetChoice::deselectAll()
{
    parent()->deselectAll();
}

bool FormWidgetChoice::isSelected(int i) const
{
    return _checkRange(i) && parent()->isSelected(i);
}

// Null means either a field that is not editable, which is also reported, or an editable one
// without typed text.
const GooString *FormWidgetChoice::getEditChoice() const
{
    if (!hasEdit()) {
        error(errInternal, -1, "FormFieldChoice::getEditChoice called on a non-editable choice");
        return nullptr;
    }
    return parent()->getEditChoice();
}

// The caller gives up the text in either case; when the field is not editable it is discarded.
void FormWidgetChoice::setEditChoice(std::unique_ptr<GooString> newContent)
{
    if (!hasEdit()) {
        error(errInternal, -1, "FormFieldChoice::setEditChoice : trying to edit an non-editable choice");
        return;
    }
    parent()->setEditChoice(std::move(newContent));
}

void FormWidgetChoice::setAppearanceChoiceContent(std::unique_ptr<GooString> newContent)
{
    parent()->setAppearanceChoiceContent(std::move(newContent));
}

bool FormWidgetChoice::hasEdit() const
{
    return parent()->hasEdit();
}

bool FormWidgetChoice::isCombo() const
{
    return parent()->isCombo();
}

bool FormWidgetChoice::isListBox() const
{
    return !parent()->isCombo();
}

bool FormWidgetChoice::isMultiSelect() const
{
    return parent()->isMultiSelect();
}

bool FormWidgetChoice::noSpellCheck() const
{
    return parent()->noSpellCheck();
}

bool FormWidgetChoice::commitOnSelChange() const
{
    return parent()->commitOnSelChange();
}
