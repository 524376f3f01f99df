/*
 * Reads a document's AcroForm dictionary into form-wide defaults and a list of owned root fields,
 * then answers searches and resets by walking the field trees. The constructor takes in the
 * defaults before it builds the fields, and postWidgetsLoad is a separate later pass over them.
 * Widgets are found by reference through an index that is built on first use and guarded by a
 * mutex. FormPageWidgets relies on that search to list and number the widgets of a page.
 */
#include "forms/Form.h"

#include <optional>

#include "annotations/Annot.h"
#include "annotations/Annots.h"
#include "base/Error.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "forms/FormFieldButton.h"
#include "forms/FormFieldChoice.h"
#include "forms/FormFieldSignature.h"
#include "forms/FormFieldText.h"
#include "forms/FormFieldTree.h"
#include "forms/FormWidget.h"
#include "interpreter/GfxResources.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

namespace {

// Goes depth first and keeps the order of children and widgets. That order matters:
// findWidgetByRef returns the first widget collected when several share a reference.
void collectWidgets(FormField *field, std::vector<FormWidget *> *out)
{
    if (field->isTerminal()) {
        for (int i = 0; i < field->getWidgetCount(); ++i) {
            out->push_back(field->getWidgetAt(i));
        }
    } else {
        for (int i = 0; i < field->getChildCount(); ++i) {
            collectWidgets(field->getChildAt(i), out);
        }
    }
}

} // namespace

Form::Form(PDFDoc *docA) : doc(docA), resDict(objNull), trees(std::make_shared<FormFieldTrees>(docA))
{
    const Object &acroForm = doc->getCatalog()->getAcroForm();
    // Without an AcroForm dictionary the form is still usable: it has no root fields and keeps the
    // defaults of its members.
    if (!acroForm.isDictObject()) {
        return;
    }
    Dict *dict = acroForm.getDictPtr();

    if (const Object obj = dict->lookup("NeedAppearances"); obj.isBool()) {
        needAppearances = obj.getBool();
    }
    if (const Object obj = dict->lookup("DA"); obj.isString()) {
        defaultAppearance = *obj.getString();
    }
    // The range is checked before the cast, so a Q of 3 or -1 leaves the text left-justified
    // instead of making an enum value with no name.
    if (const Object obj = dict->lookup("Q"); obj.isInt() && obj.getInt() >= 0 && obj.getInt() <= 2) {
        quadding = static_cast<VariableTextQuadding>(obj.getInt());
    }

    resDict = dict->lookup("DR");
    if (resDict.isDictObject() && resDict.getDictPtr()->lookup("Font").isDictObject()) {
        defaultResources = std::make_unique<GfxResources>(doc->getXRef(), resDict.getDictPtr(), nullptr);
    } else {
        // Fonts are all the form reads of DR: one without them is as good as none.
        resDict = Object(objNull);
    }

    const Object fields = dict->lookup("Fields");
    if (fields.isArray()) {
        readFields(fields);
    } else {
        error(errSyntaxError, -1, "Can't get Fields array");
    }

    if (const Object co = dict->lookup("CO"); co.isArray()) {
        for (int i = 0; i < co.arrayGetLength(); ++i) {
            // The entry is taken unfetched because the order is kept as references; a resolved
            // object would no longer show which one it came from.
            const Object &entry = co.getArrayItemUnfetched(i);
            if (entry.isRefObject()) {
                calculateOrder.push_back(entry.getRefValue());
            } else {
                error(errSyntaxWarning, -1, "Direct object in CO");
            }
        }
    }
}

Form::~Form() = default;

void Form::readFields(const Object &fields)
{
    // The trees of all root fields share one set of reports and one budget.
    const FormFieldTrees::Scope scope(trees);
    std::set<int> taken;
    for (int i = 0; i < fields.arrayGetLength(); ++i) {
        const Object &entry = fields.getArrayItemUnfetched(i);
        // A root field listed twice would otherwise be built twice. Object numbers alone are
        // compared, so Fields [5 0 R 6 0 R 5 0 R] gives two roots.
        if (entry.isRefObject() && taken.count(entry.getRefNumber())) {
            continue;
        }
        Object field = fields.getArrayItem(i);
        if (!entry.isRefObject()) {
            error(errSyntaxWarning, -1, "Direct object in rootFields");
            continue;
        }
        if (!field.isDictObject()) {
            error(errSyntaxWarning, -1, "Reference in Fields array to an invalid or non existent object");
            continue;
        }
        // The number is noted only after the checks, so a reference to something other than a
        // dictionary is reported each time it occurs.
        taken.insert(entry.getRefNumber());
        // Each root starts with an empty path, so the fields above one tree do not count as
        // ancestors in the next.
        std::set<int> usedParents;
        rootFields.push_back(createFieldFromDict(std::move(field), doc, entry.getRefValue(), nullptr, &usedParents));
    }
}

// `obj` must be a dictionary, which readFields checks first. A missing or unknown FT still gives a
// plain field of type formUndefined, never null, so the loops over rootFields need no null test.
std::unique_ptr<FormField> Form::createFieldFromDict(Object &&obj, PDFDoc *docA, const Ref aref, FormField *parent,
                                                     std::set<int> *usedParents)
{
    // This has to come before `obj` is moved into the new field.
    const Object ft = fieldLookup(obj.getDictPtr(), "FT");
    if (ft.isNameEqual("Btn")) {
        return std::make_unique<FormFieldButton>(docA, std::move(obj), aref, parent, usedParents);
    }
    if (ft.isNameEqual("Tx")) {
        return std::make_unique<FormFieldText>(docA, std::move(obj), aref, parent, usedParents);
    }
    if (ft.isNameEqual("Ch")) {
        return std::make_unique<FormFieldChoice>(docA, std::move(obj), aref, parent, usedParents);
    }
    if (ft.isNameEqual("Sig")) {
        return std::make_unique<FormFieldSignature>(docA, std::move(obj), aref, parent, usedParents);
    }
    return std::make_unique<FormField>(docA, std::move(obj), aref, parent, usedParents, formUndefined);
}

Object Form::fieldLookup(Dict *field, const char *key)
{
    std::set<int> visitedParents;
    return fieldLookupInherited(field, key, &visitedParents);
}

Object Form::fieldLookupInherited(Dict *field, const char *key, std::set<int> *usedParents)
{
    // The lookup is static and has no form at hand, so the state shared by the trees comes from
    // FormFieldTrees::current().
    return lookupInheritedEntry(field, key, usedParents, FormFieldTrees::current().get());
}

void Form::postWidgetsLoad()
{
    for (const auto &field : rootFields) {
        field->fillChildrenSiblingsID();
        field->createWidgetAnnotations();
    }
}

//------------------------------------------------------------------------
// Lookups
//------------------------------------------------------------------------

FormWidget *Form::findWidgetByRef(Ref aref)
{
    // The lock covers the search as well as the rebuild, since another thread could otherwise be
    // clearing the map during the find.
    std::scoped_lock locker(widgetIndexMutex);
    // The count is the sign of a stale index: one built at 12 widgets is rebuilt when the trees
    // report 13. It is read before the walk, so a widget made during the walk brings another
    // rebuild at the next call.
    const unsigned count = trees->getWidgetCount();
    if (!widgetIndexBuilt || count != widgetIndexCount) {
        std::vector<FormWidget *> all;
        for (const auto &field : rootFields) {
            collectWidgets(field.get(), &all);
        }
        widgetIndex.clear();
        for (FormWidget *widget : all) {
            // emplace leaves an existing key alone, which is what makes the first widget win.
            widgetIndex.emplace(widget->getWidgetRef(), widget);
        }
        widgetIndexCount = count;
        widgetIndexBuilt = true;
    }
    const auto it = widgetIndex.find(aref);
    return it == widgetIndex.end() ? nullptr : it->second;
}

FormField *Form::findFieldByRef(Ref ref) const
{
    for (const auto &field : rootFields) {
        if (FormField *found = field->findFieldByRef(ref)) {
            return found;
        }
    }
    return nullptr;
}

FormField *Form::findFieldByFullyQualifiedName(const std::string &name) const
{
    for (const auto &field : rootFields) {
        if (FormField *found = field->findFieldByFullyQualifiedName(name)) {
            return found;
        }
    }
    return nullptr;
}

FormField *Form::findFieldByFullyQualifiedNameOrRef(const std::string &field) const
{
    if (const std::optional<Ref> ref = FormField::scanReferenceText(field)) {
        return findFieldByRef(*ref);
    }
    return findFieldByFullyQualifiedName(field);
}

void Form::reset(const std::vector<std::string> &fields, bool excludeFields)
{
    // Here the list names the fields to spare and is handed down to every root. An empty list
    // spares none, so it means a full reset whatever the flag says.
    if (fields.empty() || excludeFields) {
        for (const auto &field : rootFields) {
            field->reset(fields);
        }
        return;
    }
    for (const std::string &name : fields) {
        // A name that matches no field is passed over silently. The empty list given to reset
        // spares nothing below the field found.
        if (FormField *field = findFieldByFullyQualifiedNameOrRef(name)) {
            field->reset({});
        }
    }
}

//------------------------------------------------------------------------
// FormPageWidgets
//------------------------------------------------------------------------

FormPageWidgets::FormPageWidgets(Annots *annots, unsigned int page, Form *form)
{
    if (!annots || !form) {
        return;
    }
    for (const std::shared_ptr<Annot> &annot : annots->getAnnots()) {
        // The reference is the only link from an annotation to its widget, so one without a
        // reference cannot be matched.
        if (annot->getType() != Annot::typeWidget || !annot->getHasRef()) {
            continue;
        }
        if (FormWidget *widget = form->findWidgetByRef(annot->getRef())) {
            append(widget, page);
        }
    }
}

FormPageWidgets::~FormPageWidgets() = default;

void FormPageWidgets::addWidgets(const std::vector<FormField *> &addedWidgets, unsigned int page)
{
    for (FormField *field : addedWidgets) {
        // Only the first widget of a field is listed, and a field without one takes no number.
        if (field->getWidgetCount() > 0) {
            append(field->getWidgetAt(0), page);
        }
    }
}

void FormPageWidgets::append(FormWidget *widget, unsigned int page)
{
    // The ID uses the size before the push, which is the position the widget is about to take.
    // With two widgets listed on page 3, the next gets encodeID(3, 2) and is then found by
    // getWidgetAt(2); pushing first would put the number one too high.
    widget->setWidgetID(FormWidget::encodeID(page, static_cast<unsigned>(widgets.size())));
    widgets.push_back(widget);
}
