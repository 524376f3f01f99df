/*
 * Keeps the on/off state of button fields in step with the widgets that show it. A widget's
 * setState passes its on-state name to the field's applyState, which finds the field holding the
 * state, possibly a parent group, switches the widgets' appearance states and then records the
 * name in V. Reset goes through the same path when there is a default, and radio groups without
 * one are cleared directly. A widget's on-state name comes from its normal appearance dictionary,
 * and matching such names decides which button is on. Sibling lists are a separate step, filled
 * once the tree is built.
 */
#include "forms/FormFieldButton.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "annotations/AnnotWidget.h"
#include "base/Error.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "forms/Form.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

namespace {

bool isCheckOrRadio(const FormFieldButton *field)
{
    return field->getButtonKind() == formButtonCheck || field->getButtonKind() == formButtonRadio;
}

// The type test is what makes the cast valid: FormFieldButton's constructor passes formButton to
// the base.
FormFieldButton *buttonParentOf(const FormField *field)
{
    FormField *parent = field->getParentField();
    return parent && parent->getFieldType() == formButton ? static_cast<FormFieldButton *>(parent) : nullptr;
}

// A widget without an annotation has nothing drawn to switch; the field's value is still recorded
// by the caller.
void setWidgetAppearanceState(FormWidgetButton *widget, const char *state)
{
    if (widget->getWidgetAnnotation()) {
        widget->setAppearanceState(state);
    }
}

} // namespace

// The base constructor has already read the kids and made the widgets when this body runs, so
// `terminal` is settled here, while the button kind only gets its value from the flags below.
FormFieldButton::FormFieldButton(PDFDoc *docA, Object &&dict, const Ref ref, FormField *parent,
                                 std::set<int> *usedParents)
    : FormField(docA, std::move(dict), ref, parent, usedParents, formButton),
      appearanceState(objNull),
      defaultAppearanceState(objNull)
{
    if (const Object ff = lookupInherited("Ff"); ff.isInt()) {
        const auto flags = static_cast<unsigned int>(ff.getInt());
        // The push bit is tested first and wins if both are set: 0x18000 gives a push button. The
        // bit that forbids switching all buttons off counts for radio buttons alone, so 0xC000
        // gives a radio group with `noAllOff` set.
        if (flags & 0x10000) {
            btype = formButtonPush;
        } else if (flags & 0x8000) {
            btype = formButtonRadio;
            noAllOff = flags & 0x4000;
        }
        if (flags & 0x2000000) {
            error(errUnimplemented, -1,
                  "FormFieldButton:: radiosInUnison flag unimplemented, please report a bug with a testcase");
        }
    }

    // A terminal radio button under a button parent takes its group's state from that parent. The parent is
    // still being built (it reads its kids first), so only its kind is asked.
    const bool stateInParent =
        btype == formButtonRadio && terminal && parent && parent->getFieldType() == formButton;
    if (btype != formButtonPush && !stateInParent) {
        // V is read from the field's own dictionary, not inherited. A state left null tells
        // applyState to look for the holder further up; DV, in contrast, may come from an
        // ancestor.
        if (Object v = obj.getDictPtr()->lookup("V"); v.isName()) {
            appearanceState = std::move(v);
        }
        if (Object dv = lookupInherited("DV"); dv.isName()) {
            defaultAppearanceState = std::move(dv);
        }
    }
}

FormFieldButton::~FormFieldButton() = default;

//------------------------------------------------------------------------
// State
//------------------------------------------------------------------------

std::vector<FormWidgetButton *> FormFieldButton::stateWidgets() const
{
    // A terminal field shows its state through its own widgets. A group shows it through its
    // terminal button children, each represented by its first widget; a child without widgets is
    // skipped, which keeps getWidgetAt(0) in range.
    std::vector<FormWidgetButton *> out;
    if (terminal) {
        for (const auto &widget : widgets) {
            out.push_back(static_cast<FormWidgetButton *>(widget.get()));
        }
        return out;
    }
    for (const auto &child : children) {
        // Only a button field's widgets are button widgets.
        if (child->isTerminal() && child->getWidgetCount() > 0 && child->getFieldType() == formButton) {
            out.push_back(static_cast<FormWidgetButton *>(child->getWidgetAt(0)));
        }
    }
    return out;
}

// Returns false when the change is refused: no state given, a push button here or as the parent to
// climb to, or Off where the holder forbids it. True means the state was recorded, even if no
// widget has that name.
bool FormFieldButton::applyState(const char *state, bool ignoreToggleOff)
{
    if (!state || !isCheckOrRadio(this)) {
        return false;
    }

    FormFieldButton *holder = this;
    // A terminal button without a state of its own defers to its button parent, and the climb ends
    // at the first field that has a state or has children. With no button parent, the field itself
    // becomes the holder.
    while (holder->terminal && holder->appearanceState.isNullObject()) {
        FormFieldButton *up = buttonParentOf(holder);
        if (!up) {
            break;
        }
        if (!isCheckOrRadio(up)) {
            return false;
        }
        holder = up;
    }
    // Leave to override the ban on all off covers only the field asked, not a group found above
    // it.
    if (holder != this) {
        ignoreToggleOff = false;
    }

    const bool turningOff = std::strcmp(state, "Off") == 0;
    if (turningOff && holder->noAllOff && !ignoreToggleOff) {
        return false;
    }

    // The loop needs the old state to know which widget to switch off, so the new one is written
    // only after it.
    const char *current = holder->getAppearanceState();
    bool oldOff = false;
    bool newOn = false;
    for (FormWidgetButton *widget : holder->stateWidgets()) {
        const char *name = widget->getOnStr();
        if (!name) {
            continue;
        }
        // Off comes before on, so choosing the state already set ends with the widget on. With
        // widgets A, B and C, going from A to B turns A off, turns B on and stops before C.
        if (current && std::strcmp(current, name) == 0) {
            setWidgetAppearanceState(widget, "Off");
            if (turningOff) {
                break;
            }
            oldOff = true;
        }
        if (!turningOff && std::strcmp(state, name) == 0) {
            setWidgetAppearanceState(widget, state);
            newOn = true;
        }
        if (oldOff && newOn) {
            break;
        }
    }

    holder->writeState(state);
    return true;
}

// `state` is read a second time after `appearanceState` has been replaced, so it must not point
// into that object's text.
void FormFieldButton::writeState(const char *state)
{
    appearanceState = Object::fromNameString(state);
    obj.getDictPtr()->set("V", Object::fromNameString(state));
    xref->setModifiedObject(&obj, ref);
}

bool FormFieldButton::isInState(const char *state) const
{
    const std::string_view wanted(state ? state : "");
    // Looks at this field and all button parents above it in an unbroken chain, so a radio button
    // whose group holds the state is recognised as on. A null state is compared as an empty name.
    for (const FormFieldButton *field = this; field; field = buttonParentOf(field)) {
        if (field->appearanceState.isName() && field->appearanceState.getNameString() == wanted) {
            return true;
        }
    }
    return false;
}

void FormFieldButton::reset(const std::vector<std::string> &excludedFields)
{
    if (!isAmongExcludedFields(excludedFields)) {
        if (const char *defaultState = getDefaultAppearanceState()) {
            // Copied so that the name stays valid while applyState changes the field's objects.
            const std::string name(defaultState);
            applyState(name.c_str(), false);
        } else if (btype == formButtonCheck) {
            // The field's own V goes first because applyState may write Off to a parent that holds
            // the state. If this field is the holder, its V comes back as Off.
            if (obj.getDictPtr()->hasKey("V")) {
                obj.getDictPtr()->remove("V");
                xref->setModifiedObject(&obj, ref);
            }
            applyState("Off", false);
        } else {
            clearState();
        }
    }
    // Runs for an excluded field too: the exclusion covers the field itself, and its children are
    // tested one by one.
    resetChildren(excludedFields);
}

// Without a default a radio group has no button on: V goes, and the widget that showed the old state shows
// Off, so that what is drawn agrees with the value. A push button has no state; only a V it carried goes.
void FormFieldButton::clearState()
{
    if (obj.getDictPtr()->hasKey("V")) {
        obj.getDictPtr()->remove("V");
        xref->setModifiedObject(&obj, ref);
    }
    if (btype != formButtonRadio || !appearanceState.isName()) {
        return;
    }
    // The name is copied before the object that holds it is replaced; the loop below still needs
    // it.
    const std::string previous = appearanceState.getNameString();
    appearanceState = Object(objNull);
    if (previous == "Off") {
        return;
    }
    // Switches the widgets directly instead of through applyState, which would refuse Off where
    // `noAllOff` is set. There is no early stop, so several widgets sharing the old name all go
    // off.
    for (FormWidgetButton *widget : stateWidgets()) {
        if (const char *name = widget->getOnStr(); name && previous == name) {
            setWidgetAppearanceState(widget, "Off");
        }
    }
}

//------------------------------------------------------------------------
// Siblings
//------------------------------------------------------------------------

void FormFieldButton::fillChildrenSiblingsID()
{
    if (terminal) {
        return;
    }
    // Cleared first so that a second call does not list the children twice. The children point at
    // this vector rather than copying it, so it has to stay in place as long as they use their
    // siblings.
    buttonChildren.clear();
    for (const auto &child : children) {
        if (child->getFieldType() == formButton) {
            buttonChildren.push_back(static_cast<FormFieldButton *>(child.get()));
        }
    }
    for (size_t i = 0; i < buttonChildren.size(); ++i) {
        buttonChildren[i]->siblings = &buttonChildren;
        buttonChildren[i]->siblingPosition = i;
        buttonChildren[i]->fillChildrenSiblingsID();
    }
}

int FormFieldButton::getSiblingCount() const
{
    // The list includes the button itself, hence one less. Before the lists are filled, and for a
    // root, the count is 0.
    return siblings ? static_cast<int>(siblings->size()) - 1 : 0;
}

FormFieldButton *FormFieldButton::getSiblingAt(int i) const
{
    if (!siblings || i < 0 || i >= getSiblingCount()) {
        return nullptr;
    }
    const auto index = static_cast<size_t>(i);
    // Steps over the button itself. In a list A, B, C, D seen from B, at position 1, index 0 gives
    // A, 1 gives C and 2 gives D; 3 is out of range and gives null.
    return (*siblings)[index < siblingPosition ? index : index + 1];
}

void FormFieldButton::print(int indent)
{
    const char *kind = "unknown";
    switch (btype) {
    case formButtonCheck:
        kind = "check";
        break;
    case formButtonPush:
        kind = "push";
        break;
    case formButtonRadio:
        kind = "radio";
        break;
    }
    std::printf("%*s- (%d %d): [%s] terminal: %s children: %zu\n", indent, "", ref.num, ref.gen, kind,
                terminal ? "Yes" : "No", terminal ? widgets.size() : children.size());
}

//------------------------------------------------------------------------
// FormWidgetButton
//------------------------------------------------------------------------

FormWidgetButton::FormWidgetButton(PDFDoc *docA, Object *dictObj, unsigned num, Ref ref, FormField *p)
    : FormWidget(docA, dictObj, num, ref, p)
{
    type = formButton;
    const Object ap = obj.getDictPtr()->lookup("AP");
    if (!ap.isDictObject()) {
        return;
    }
    const Object normal = ap.getDictPtr()->lookup("N");
    if (!normal.isDictObject()) {
        return;
    }
    // The first key other than Off, in dictionary order, becomes the on-state name: keys Off and
    // Choice1 give "Choice1". If N is not a dictionary, or lists only Off, `onStr` stays unset and
    // getOnStr decides.
    const Dict *states = normal.getDictPtr();
    for (int i = 0; i < states->getLength(); ++i) {
        if (std::strcmp(states->getKey(i), "Off") != 0) {
            onStr = states->getKey(i);
            break;
        }
    }
}

FormWidgetButton::~FormWidgetButton() = default;

// Nothing is regenerated for a button: its look is picked by name from the appearances it already
// has.
void FormWidgetButton::updateWidgetAppearance() {}

FormFieldButton *FormWidgetButton::parent() const
{
    return static_cast<FormFieldButton *>(field);
}

FormButtonKind FormWidgetButton::getButtonType() const
{
    return parent()->getButtonKind();
}

const char *FormWidgetButton::getOnStr() const
{
    if (onStr) {
        return onStr->c_str();
    }
    // A check box without a named on-state still gets "Yes", so it can be switched. For other
    // kinds null means the widget cannot be turned on and applyState passes over it. The kind is
    // reliable only once the field's constructor has finished, which is after its widgets are
    // made.
    return parent()->getButtonKind() == formButtonCheck ? "Yes" : nullptr;
}

// Changes only what the annotation shows; the field's value is written by applyState.
void FormWidgetButton::setAppearanceState(const char *state)
{
    if (widget) {
        widget->setAppearanceState(state);
    }
}

bool FormWidgetButton::setState(bool astate)
{
    FormFieldButton *button = parent();
    if (button->getButtonKind() == formButtonPush) {
        return false;
    }
    if (!astate) {
        // Off concerns this field or its group alone, so the namesakes on the page are left as
        // they are.
        return button->applyState("Off", false);
    }
    const char *name = getOnStr();
    if (!name) {
        return false;
    }
    if (!button->applyState(name, false)) {
        return false;
    }
    turnOffStandaloneNamesakes();
    return true;
}

void FormWidgetButton::turnOffStandaloneNamesakes()
{
    unsigned pageNum = 0;
    unsigned index = 0;
    decodeID(ID, &pageNum, &index);
    // Page numbers count from 1, so 0 or a number past the last page means there is no page to
    // search.
    if (pageNum == 0 || pageNum > static_cast<unsigned>(doc->getNumPages())) {
        return;
    }
    Page *page = doc->getPage(static_cast<int>(pageNum));
    if (!page || !page->hasStandaloneFields()) {
        return;
    }
    // The caller owns the returned list, and the unique_ptr frees it on each way out.
    const std::unique_ptr<FormPageWidgets> pageWidgets(page->getFormWidgets());
    if (!pageWidgets) {
        return;
    }
    FormFieldButton *own = parent();
    const GooString *name = own->getFullyQualifiedName();
    for (int i = 0; i < pageWidgets->getWidgetCount(); ++i) {
        FormWidget *other = pageWidgets->getWidgetAt(i);
        if (other->getFieldType() != formButton) {
            continue;
        }
        auto *otherField = static_cast<FormFieldButton *>(other->getField());
        if (otherField->getButtonKind() != own->getButtonKind() || *otherField->getFullyQualifiedName() != *name) {
            continue;
        }
        // A standalone button turns off all other fields of its kind and name on the page. A
        // button of the form turns off only the standalone ones, since applyState has dealt with
        // its own group. Passing true lets Off through even where the other field forbids having
        // no button on.
        if ((own->isStandAlone() && otherField != own) || (!own->isStandAlone() && otherField->isStandAlone())) {
            otherField->applyState("Off", true);
        }
    }
}

bool FormWidgetButton::getState() const
{
    const char *name = getOnStr();
    return name && parent()->isInState(name);
}
