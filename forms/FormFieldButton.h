#ifndef CORVANE_FORMS_FORMFIELDBUTTON_H
#define CORVANE_FORMS_FORMFIELDBUTTON_H

// Button fields (FT Btn: check boxes, radio buttons and push buttons) and their widgets. A button's state is a
// name: V of the field that holds the group's state names the widget that is on, and each widget's AS selects
// the matching stored appearance, so a change of state regenerates no appearance.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "forms/FormField.h"
#include "forms/FormWidget.h"

enum FormButtonKind
{
    formButtonCheck,
    formButtonPush,
    formButtonRadio
};

class FormWidgetButton;

class FormFieldButton : public FormField
{
public:
    FormFieldButton(PDFDoc *docA, Object &&dict, const Ref ref, FormField *parent, std::set<int> *usedParents);
    ~FormFieldButton() override;

    void fillChildrenSiblingsID() override;
    void print(int indent) override;
    void reset(const std::vector<std::string> &excludedFields) override;

    FormButtonKind getButtonKind() const { return btype; }
    bool isNoToggleToOff() const { return noAllOff; }

    // Switches the widgets' AS to `state` and stores it as V of the field that holds the group's state; false
    // when the field cannot take it. `ignoreToggleOff` lets a radio group that may not be all off turn off.
    bool applyState(const char *state, bool ignoreToggleOff);
    // Stores the state in memory and as V, and records the field as changed.
    void writeState(const char *state);
    // Whether V of this field, or of its nearest ancestor button fields, names `state`.
    bool isInState(const char *state) const;

    // The other button fields under this field's parent; filled by a button parent's fillChildrenSiblingsID.
    int getSiblingCount() const;
    FormFieldButton *getSiblingAt(int i) const;

    // V and DV as names; null when absent or not read.
    const char *getAppearanceState() const { return appearanceState.isName() ? appearanceState.getName() : nullptr; }
    const char *getDefaultAppearanceState() const
    {
        return defaultAppearanceState.isName() ? defaultAppearanceState.getName() : nullptr;
    }

private:
    // The widgets whose AS carries this field's state: its own when terminal, else the first widget of each
    // terminal child.
    std::vector<FormWidgetButton *> stateWidgets() const;
    // A reset without a default value for radio groups and push buttons.
    void clearState();

    // Shared by the children of one button parent: each child answers its siblings from its parent's list of
    // button children, skipping its own place, so a group of n kids holds n pointers rather than n².
    std::vector<FormFieldButton *> buttonChildren;
    const std::vector<FormFieldButton *> *siblings = nullptr;
    size_t siblingPosition = 0;

    FormButtonKind btype = formButtonCheck;
    bool noAllOff = false;
    Object appearanceState;
    Object defaultAppearanceState;
};

class FormWidgetButton : public FormWidget
{
public:
    FormWidgetButton(PDFDoc *docA, Object *dictObj, unsigned num, Ref ref, FormField *p);
    ~FormWidgetButton() override;

    // Button appearances are chosen through AS, never regenerated.
    void updateWidgetAppearance() override;

    FormFieldButton *parent() const;
    FormButtonKind getButtonType() const;
    // The name under which this widget is on; "Yes" for a check box without one; null otherwise.
    const char *getOnStr() const;
    void setAppearanceState(const char *state);

    // Turns the widget on or off through its field; on also turns off the same-named standalone buttons of
    // its page. False when nothing could be set.
    bool setState(bool astate);
    bool getState() const;

private:
    // Standalone fields of one name on a page act as one group.
    void turnOffStandaloneNamesakes();

    std::optional<std::string> onStr;
};

#endif
