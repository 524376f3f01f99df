#ifndef CORVANE_FORMS_FORMFIELDCHOICE_H
#define CORVANE_FORMS_FORMFIELDCHOICE_H

// Choice fields (FT Ch: list boxes and combo boxes) and their widgets. The selection is read from I (option
// indices) or V (values), written back as V and I after every change, and regenerates the widgets' appearances.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "forms/FormField.h"
#include "forms/FormFieldText.h"
#include "forms/FormWidget.h"

struct ChoiceOption
{
    std::unique_ptr<GooString> exportVal;
    std::unique_ptr<GooString> optionName;
    bool selected = false;
};

class FormFieldChoice : public FormField
{
public:
    FormFieldChoice(PDFDoc *docA, Object &&dict, const Ref ref, FormField *parent, std::set<int> *usedParents);
    ~FormFieldChoice() override;

    void print(int indent) override;
    void reset(const std::vector<std::string> &excludedFields) override;

    // Writes V and I from the selection, records the field as changed and regenerates the appearances.
    void updateSelection();

    const std::vector<ChoiceOption> &getChoices() const { return choices; }
    int getChoiceCount() const { return static_cast<int>(choices.size()); }
    // Display text and export value of an option, each null when absent (or the index lies outside).
    const GooString *getChoice(int i) const;
    const GooString *getExportVal(int i) const;
    bool isSelected(int i) const;
    // Selection changes that the widgets make; the caller keeps the index within the options.
    void select(int i, bool keepOthers);
    void toggle(int i);
    void deselectAll();

    const GooString *getEditChoice() const { return editedChoice.get(); }
    // Drops the selection; the text (FE FF put in front when missing) becomes the edited value.
    void setEditChoice(std::unique_ptr<GooString> newContent);
    const GooString *getAppearanceChoiceContent() const { return appearanceSelectedChoice.get(); }
    // What the appearances show instead of the selection; V and I are not changed.
    void setAppearanceChoiceContent(std::unique_ptr<GooString> newContent);
    // The edited text of an editable field, else the display text of the first selected option; null for none.
    const GooString *getDisplayedChoice() const;

    int getTopIndex() const { return topIdx; }
    bool isCombo() const { return combo; }
    bool hasEdit() const { return edit; }
    bool isMultiSelect() const { return multiselect; }
    bool noSpellCheck() const { return doNotSpellCheck; }
    bool commitOnSelChange() const { return doCommitOnSelChange; }

    // Marks the options that V or DV (inherited) names: selected for V, the default marks for DV.
    void fillSelection(FillValueType fillType);

private:
    void readOptions(const Object &opt);
    // Marks the options whose key an array of V or DV lists.
    void markFromArray(const Object &values, const char *key, bool defaults);
    void mark(size_t option, bool defaults);

    std::vector<ChoiceOption> choices;
    std::vector<bool> defaultChoices;
    std::unique_ptr<GooString> editedChoice;
    std::unique_ptr<GooString> appearanceSelectedChoice;
    int topIdx = 0;
    bool combo = false;
    bool edit = false;
    bool multiselect = false;
    bool doNotSpellCheck = false;
    bool doCommitOnSelChange = false;
};

class FormWidgetChoice : public FormWidget
{
public:
    FormWidgetChoice(PDFDoc *docA, Object *dictObj, unsigned num, Ref ref, FormField *p);
    ~FormWidgetChoice() override;

    void updateWidgetAppearance() override;

    FormFieldChoice *parent() const;
    const std::vector<ChoiceOption> &getChoices() const;
    const GooString *getChoice(int i) const;
    const GooString *getExportVal(int i) const;

    // Out of range: a message, nothing else.
    void select(int i);
    void toggle(int i);
    void deselectAll();
    bool isSelected(int i) const;

    // Editable fields only; otherwise a message.
    const GooString *getEditChoice() const;
    void setEditChoice(std::unique_ptr<GooString> newContent);
    void setAppearanceChoiceContent(std::unique_ptr<GooString> newContent);

    bool hasEdit() const;
    bool isCombo() const;
    bool isListBox() const;
    bool isMultiSelect() const;
    bool noSpellCheck() const;
    bool commitOnSelChange() const;

private:
    bool _checkRange(int i) const;
};

#endif
