#ifndef CORVANE_FORMS_FORMFIELD_H
#define CORVANE_FORMS_FORMFIELD_H

// One node of a form's field tree: a field dictionary with its kind, names, flags and inherited appearance
// defaults, holding either child fields or, as a terminal field, the widgets that tie it to its widget
// annotations. The kinds (button, text, choice, signature) derive from it.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "annotations/VariableTextQuadding.h"
#include "base/GooString.h"
#include "objects/Object.h"

class FormWidget;
class PDFDoc;
class XRef;
struct FormFieldTree;

enum FormFieldType
{
    formButton,
    formText,
    formChoice,
    formSignature,
    formUndefined
};

class FormField
{
public:
    // Reads the field and, through Kids, its whole subtree. `usedParents` (may be null) holds the object numbers
    // of the fields on the path from the root, the root excluded; it is read, not changed.
    FormField(PDFDoc *docA, Object &&aobj, const Ref aref, FormField *parentA, std::set<int> *usedParents,
              FormFieldType t = formUndefined);
    virtual ~FormField();
    FormField(const FormField &) = delete;
    FormField &operator=(const FormField &) = delete;

    // Fills the sibling lists of radio groups below this field.
    virtual void fillChildrenSiblingsID();
    virtual void print(int indent);
    // Back to the default value, unless the field is among `excludedFields` (fully qualified names or
    // reference text); a field with children resets them.
    virtual void reset(const std::vector<std::string> &excludedFields);

    FormFieldType getFieldType() const { return type; }
    Ref getFieldRef() const { return ref; }
    Object *getFieldObject() { return &obj; }
    const Object *getFieldObject() const { return &obj; }
    PDFDoc *getDocument() const { return doc; }
    FormField *getParentField() const { return parent; }
    bool isTerminal() const { return terminal; }
    int getWidgetCount() const { return static_cast<int>(widgets.size()); }
    FormWidget *getWidgetAt(int i) const { return widgets[static_cast<size_t>(i)].get(); }
    int getChildCount() const { return static_cast<int>(children.size()); }
    FormField *getChildAt(int i) const { return children[static_cast<size_t>(i)].get(); }

    bool isReadOnly() const { return readOnly; }
    // Writes Ff into the field's own dictionary, from the inherited value with the read-only bit changed.
    void setReadOnly(bool value);
    bool isNoExport() const { return noExport; }

    const GooString &getDefaultAppearance() const { return defaultAppearance; }
    // In memory only.
    void setDefaultAppearance(const std::string &appearance);
    bool hasQuadding() const { return quaddingSet; }
    VariableTextQuadding getQuadding() const { return quadding; }

    // T, TU and TM of the field's own dictionary; null when absent.
    const GooString *getPartialName() const { return partialName.get(); }
    // Writes T. The fully qualified name, once built, stays as it was.
    void setPartialName(const GooString &name);
    const GooString *getAlternateUiName() const { return alternateUiName.get(); }
    const GooString *getMappingName() const { return mappingName.get(); }
    // The partial names from the root down, joined by full stops; UTF-16BE with its byte-order mark as soon as
    // one of them is. Built on the first call; the same object afterwards.
    const GooString *getFullyQualifiedName() const;

    bool isStandAlone() const { return standAlone; }
    void setStandAlone(bool value) { standAlone = value; }

    void printTree(int indent);
    void createWidgetAnnotations();
    // Depth first, in order: the first widget of a terminal field below with that reference.
    FormWidget *findWidgetByRef(Ref aref);
    // Terminal fields only.
    FormField *findFieldByRef(Ref aref) const;
    FormField *findFieldByFullyQualifiedName(const std::string &name) const;
    void updateChildrenAppearance();
    void resetChildren(const std::vector<std::string> &excludedFields);
    bool isAmongExcludedFields(const std::vector<std::string> &excludedFields) const;

    // Reference text is "N G R" (at least two bytes ending in a space and R). An entry that ends so is taken
    // apart into the reference it names; nothing when it does not scan as two integers and R.
    static bool endsAsReferenceText(const std::string &text);
    static std::optional<Ref> scanReferenceText(const std::string &text);

protected:
    // Makes the widget of the field's kind over a copy of `widgetObj` and marks the field terminal.
    void _createWidget(Object *widgetObj, Ref aref);
    // Form::fieldLookup of this field's dictionary, its reports made once per form.
    Object lookupInherited(const char *key) const;

    FormFieldType type;
    Ref ref;
    bool terminal = false;
    Object obj;
    PDFDoc *doc;
    XRef *xref;
    std::vector<std::unique_ptr<FormField>> children;
    FormField *parent;
    std::vector<std::unique_ptr<FormWidget>> widgets;
    bool readOnly = false;
    bool noExport = false;
    std::unique_ptr<GooString> partialName;
    std::unique_ptr<GooString> alternateUiName;
    std::unique_ptr<GooString> mappingName;
    mutable std::unique_ptr<GooString> fullyQualifiedName;
    GooString defaultAppearance;
    bool quaddingSet = false;
    VariableTextQuadding quadding = VariableTextQuadding::leftJustified;
    bool standAlone = false;

private:
    void readKids(Dict *dict, const std::set<int> &usedParents);
    std::string buildFullyQualifiedName() const;

    std::shared_ptr<FormFieldTree> tree;
};

#endif
