// The catalog's document-wide entries: metadata, mark information, page mode and layout, the outline root, the
// interactive form, viewer preferences, the structure tree, the document's actions and the page labels.
#include <atomic>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/Error.h"
#include "document/Catalog.h"
#include "document/Link.h"
#include "document/PageLabelInfo.h"
#include "document/StructTreeRoot.h"
#include "document/ViewerPreferences.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

// The slot is a function-local static, so the built-in services are asked for on first use, not
// during static initialisation, and concurrent first calls still set it up once. It is shared by
// the catalogs of the whole process and guarded by no catalog's mutex, which is why it is atomic.
std::atomic<CatalogFormServices *> &formServicesSlot()
{
    static std::atomic<CatalogFormServices *> slot{getBuiltinCatalogFormServices()};
    return slot;
}

void reportCatalogType(const Object &catDict)
{
    error(errSyntaxError, -1, "Catalog object is wrong type ({0:s})", catDict.getTypeName());
}

// The index of the catalog entry's name among `names`; 0 for another name, another type or no entry.
template <size_t N> int catalogNameIndex(XRef *xref, const char *key, const char *const (&names)[N])
{
    // Callers cast the result straight to an enum, so names must list its values in declaration
    // order, and value 0 must be the one that suits a missing or unknown entry.
    Object catDict = xref->getCatalog();
    if (!catDict.isDictObject()) {
        reportCatalogType(catDict);
        return 0;
    }
    Object obj = catDict.getDictPtr()->lookup(key);
    // The type test sits in the loop condition, so a value that is not a name skips the loop and
    // falls through to 0.
    for (size_t i = 0; obj.isName() && i < N; ++i) {
        if (obj.isNameEqual(names[i])) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

} // namespace

CatalogFormServices::~CatalogFormServices() = default;

CatalogFormServices *Catalog::setFormServices(CatalogFormServices *services)
{
    // The swap affects forms built from now on. A form that exists already keeps a pointer to the
    // services that made it, so the returned services must stay alive until those forms are gone.
    // Null is accepted, and getForm then builds nothing.
    return formServicesSlot().exchange(services);
}

// Frees through the services stored when the form was built, not those in the slot now, so
// replacing the services in between cannot send a form to code that did not create it.
void Catalog::FormDeleter::operator()(Form *f) const
{
    if (services) {
        services->destroyForm(f);
    }
}

//------------------------------------------------------------------------
// Metadata, mark information, page mode and layout
//------------------------------------------------------------------------

std::optional<GooString> Catalog::readMetadata()
{
    std::scoped_lock locker(mutex);
    // None means not read yet. A null stored for a bad catalog counts as read, so the error is
    // reported once and later calls go straight to the stream test. The object is cached but the
    // bytes are not: they are read from the stream again on each call.
    if (metadataObj.isNone()) {
        Object catDict = xref->getCatalog();
        if (catDict.isDictObject()) {
            metadataObj = catDict.getDictPtr()->lookup("Metadata");
        } else {
            reportCatalogType(catDict);
            metadataObj = Object(objNull);
        }
    }
    if (!metadataObj.isStream()) {
        return std::nullopt;
    }
    Stream *stream = metadataObj.getStream();
    Object subtype = stream->getDict()->lookup("Subtype");
    if (!subtype.isNameEqual("XML")) {
        // An unexpected subtype is no reason to fail: after the warning the bytes are returned as
        // usual.
        error(errSyntaxWarning, -1, "Unknown Metadata type: '{0:s}'", subtype.isName() ? subtype.getName() : "???");
    }
    GooString bytes;
    stream->readAllIntoString(&bytes.toNonConstStr());
    stream->close();
    return bytes;
}

unsigned int Catalog::getMarkInfo()
{
    constexpr auto notRead = static_cast<unsigned int>(MarkInfoFlags::NotRead);
    // Fast path without the mutex. The acquire load pairs with the release store at the end of
    // this method.
    if (const unsigned int flags = markInfoFlags.load(std::memory_order_acquire); flags != notRead) {
        return flags;
    }
    std::scoped_lock locker(mutex);
    // Another thread may have done the reading while this one waited for the mutex, so the value
    // is tested again. Relaxed order is enough here because the mutex already orders the two
    // threads.
    if (const unsigned int flags = markInfoFlags.load(std::memory_order_relaxed); flags != notRead) {
        return flags;
    }
    // Gathered aside and published whole: another thread must never see a partial value.
    unsigned int flags = 0;
    Object catDict = xref->getCatalog();
    if (!catDict.isDictObject()) {
        reportCatalogType(catDict);
    } else if (Object markInfo = catDict.getDictPtr()->lookup("MarkInfo"); markInfo.isDictObject()) {
        // One row for each boolean entry: the key to look up, the bit it sets, and the message for
        // a value of another type.
        struct Flag
        {
            const char *key;
            MarkInfoFlags bit;
            const char *message;
        };
        static const Flag table[] = {
            {"Marked", MarkInfoFlags::Marked, "Marked object is wrong type ({0:s})"},
            {"Suspects", MarkInfoFlags::Suspects, "Suspects object is wrong type ({0:s})"},
            {"UserProperties", MarkInfoFlags::UserProperties, "UserProperties object is wrong type ({0:s})"},
        };
        // The bits add up: Marked and Suspects both true give 2 | 8 = 10. False or absent entries
        // leave their bit clear without a message, and a value of the wrong type is reported and
        // skipped.
        for (const Flag &flag : table) {
            Object value = markInfo.getDictPtr()->lookup(flag.key);
            if (value.isBool()) {
                if (value.getBool()) {
                    flags |= static_cast<unsigned int>(flag.bit);
                }
            } else if (!value.isNullObject()) {
                error(errSyntaxError, -1, flag.message, value.getTypeName());
            }
        }
    } else if (!markInfo.isNullObject()) {
        error(errSyntaxError, -1, "MarkInfo object is wrong type ({0:s})", markInfo.getTypeName());
    }
    // This is reached on the error paths too, so a bad catalog or MarkInfo is stored as 0 and not
    // examined again. No row sets bit 1, so a finished result cannot be mistaken for NotRead.
    markInfoFlags.store(flags, std::memory_order_release);
    return flags;
}

Catalog::PageMode Catalog::getPageMode()
{
    std::scoped_lock locker(mutex);
    if (pageMode == PageMode::NotRead) {
        static const char *const names[] = {"UseNone",    "UseOutlines", "UseThumbs",
                                            "FullScreen", "UseOC",       "UseAttachments"};
        // The array follows the order of PageMode: UseThumbs is found at index 2, which is
        // PageMode::UseThumbs. A missing or unknown name gives 0, UseNone, and since that differs
        // from NotRead the entry is not looked up again.
        pageMode = static_cast<PageMode>(catalogNameIndex(xref, "PageMode", names));
    }
    return pageMode;
}

Catalog::PageLayout Catalog::getPageLayout()
{
    std::scoped_lock locker(mutex);
    if (pageLayout == PageLayout::NotRead) {
        // Index 0 is no layout name: any other value stays unspecified.
        static const char *const names[] = {
            "", "SinglePage", "OneColumn", "TwoColumnLeft", "TwoColumnRight", "TwoPageLeft", "TwoPageRight"};
        // The positions match PageLayout, so OneColumn at index 2 becomes PageLayout::OneColumn.
        pageLayout = static_cast<PageLayout>(catalogNameIndex(xref, "PageLayout", names));
    }
    return pageLayout;
}

//------------------------------------------------------------------------
// Outline
//------------------------------------------------------------------------

Object *Catalog::getOutline()
{
    // The result points at the catalog's own field, so an outline made later by getCreateOutline
    // shows through a pointer handed out earlier.
    return readEntryOnce(&outlineObj, "Outlines");
}

Object *Catalog::getCreateOutline()
{
    std::scoped_lock locker(mutex);
    if (outlineObj.isDictObject()) {
        return &outlineObj;
    }
    Object catDict = xref->getCatalog();
    if (!catDict.isDictObject()) {
        return &outlineObj;
    }
    // Looked up here only if getOutline has not done so already. Once the entry is known to be
    // absent or not a dictionary, the code goes on to make a new one in its place.
    if (outlineObj.isNone()) {
        outlineObj = catDict.getDictPtr()->lookup("Outlines");
        if (outlineObj.isDictObject()) {
            return &outlineObj;
        }
    }
    auto outlines = std::make_unique<Dict>(xref);
    outlines->add("Type", Object::fromNameString("Outlines"));
    outlines->add("Count", Object(0));
    outlineObj = Object(std::move(outlines));
    // The outline needs a reference of its own before the catalog can point to it. The catalog is
    // then recorded as changed under the root reference, since the new Outlines entry lives there.
    const Ref outlineRef = xref->addIndirectObject(outlineObj);
    catDict.getDictPtr()->set("Outlines", Object(outlineRef));
    xref->setModifiedObject(&catDict, xref->getRootRef());
    return &outlineObj;
}

//------------------------------------------------------------------------
// Interactive form
//------------------------------------------------------------------------

Catalog::FormType Catalog::getFormType()
{
    if (!acroForm.isDictObject()) {
        return NoForm;
    }
    Object xfa = acroForm.getDictPtr()->lookup("XFA");
    // XFA counts when it is a stream or an array; with another type, or without the entry, the
    // form is a plain AcroForm.
    return xfa.isStream() || xfa.isArray() ? XfaForm : AcroForm;
}

Form *Catalog::getForm()
{
    std::scoped_lock locker(mutex);
    if (!form && acroForm.isDictObject()) {
        if (CatalogFormServices *services = formServicesSlot().load()) {
            // The services pointer is loaded once and goes into the deleter, so creation, the
            // widget step and destruction use the same services even if the slot is swapped
            // meanwhile.
            form = std::unique_ptr<Form, FormDeleter>(services->createForm(doc), FormDeleter{services});
            if (form) {
                // Must follow the assignment to form. Code run from here may call getForm, which
                // re-enters the recursive mutex and finds the form in place; earlier, it would
                // start building a second one.
                services->postWidgetsLoad(form.get());
            }
        }
    }
    return form.get();
}

Form *Catalog::getCreateForm()
{
    std::scoped_lock locker(mutex);
    if (!form) {
        Object catDict = xref->getCatalog();
        if (!catDict.isDictObject()) {
            reportCatalogType(catDict);
            return nullptr;
        }
        // Only the dictionary is prepared here, with an empty Fields array, its own reference and
        // a changed catalog. The Form itself is left to getForm below, which needs acroForm to be
        // a dictionary.
        if (!acroForm.isDictObject()) {
            auto dict = std::make_unique<Dict>(xref);
            dict->add("Fields", Object(std::make_unique<Array>(xref)));
            acroForm = Object(std::move(dict));
            const Ref acroFormRef = xref->addIndirectObject(acroForm);
            catDict.getDictPtr()->set("AcroForm", Object(acroFormRef));
            xref->setModifiedObject(&catDict, xref->getRootRef());
        }
    }
    return getForm();
}

void Catalog::addFormToAcroForm(Ref formRef)
{
    std::scoped_lock locker(mutex);
    if (!acroForm.isDictObject()) {
        getCreateForm();
        // Tested again because getCreateForm leaves acroForm as it was when the catalog is not a
        // dictionary.
        if (!acroForm.isDictObject()) {
            return;
        }
    }
    Ref fieldsRef;
    Object fields = acroForm.getDictPtr()->lookup("Fields", &fieldsRef);
    if (!fields.isArray()) {
        acroForm.getDictPtr()->set("Fields", Object(std::make_unique<Array>(xref)));
        // Looked up again so that fields and fieldsRef describe the array just stored, not the
        // unusable value found before.
        fields = acroForm.getDictPtr()->lookup("Fields", &fieldsRef);
    }
    fields.arrayAdd(Object(formRef));
    // A Fields array of its own is a fetched copy: unless it is recorded too, the field is lost.
    if (fieldsRef != Ref::INVALID()) {
        xref->setModifiedObject(&fields, fieldsRef);
    }
    setAcroFormModified();
}

void Catalog::removeFormFromAcroForm(Ref formRef)
{
    std::scoped_lock locker(mutex);
    if (acroForm.isDictObject()) {
        Ref fieldsRef;
        Object fields = acroForm.getDictPtr()->lookup("Fields", &fieldsRef);
        if (fields.isArray()) {
            for (int i = 0; i < fields.arrayGetLength(); ++i) {
                // The item is taken unfetched because the reference itself is compared; resolving
                // it would give the field's contents instead.
                const Object &field = fields.getArrayItemUnfetched(i);
                if (field.isRefObject() && field.getRefValue() == formRef) {
                    fields.arrayRemove(i);
                    if (fieldsRef != Ref::INVALID()) {
                        xref->setModifiedObject(&fields, fieldsRef);
                    }
                    // Stops at the first match. The variable field refers into the array, so it
                    // must not be used once the item has been removed.
                    break;
                }
            }
        }
    }
    setAcroFormModified();
}

void Catalog::setAcroFormModified()
{
    Object catDict = xref->getCatalog();
    if (!catDict.isDictObject()) {
        return;
    }
    // Read without resolving, because the choice depends on how the entry is stored. With a
    // reference, the form dictionary is recorded as an object of its own; stored directly, it is
    // part of the catalog, so a copy is put back and the catalog is recorded. No lock is taken
    // here; the add and remove methods call this while holding it.
    const Object &stored = catDict.getDictPtr()->lookupNF("AcroForm");
    if (stored.isRefObject()) {
        xref->setModifiedObject(&acroForm, stored.getRefValue());
    } else {
        catDict.getDictPtr()->set("AcroForm", acroForm.copy());
        xref->setModifiedObject(&catDict, xref->getRootRef());
    }
}

//------------------------------------------------------------------------
// Viewer preferences and document actions
//------------------------------------------------------------------------

ViewerPreferences *Catalog::getViewerPreferences()
{
    std::scoped_lock locker(mutex);
    if (!viewerPreferences && viewerPreferencesObj.isDictObject()) {
        viewerPreferences = std::make_unique<ViewerPreferences>(*viewerPreferencesObj.getDictPtr());
    }
    return viewerPreferences.get();
}

std::unique_ptr<LinkAction> Catalog::getAdditionalAction(DocumentAdditionalActionsType type)
{
    static const char *const keys[] = {"WC", "WS", "DS", "WP", "DP"};
    // The value indexes keys, which follow the enum's order (WillPrint is 3, giving WP), so a
    // number cast from outside the enum has to be turned away first.
    if (type < WillClose || type > DidPrint) {
        return nullptr;
    }
    Object actions = documentActions.fetch(xref);
    if (!actions.isDictObject()) {
        return nullptr;
    }
    Object action = actions.getDictPtr()->lookup(keys[type]);
    return action.isDictObject() ? LinkAction::parseAction(action, baseUri) : nullptr;
}

std::unique_ptr<LinkAction> Catalog::getOpenAction()
{
    std::scoped_lock locker(mutex);
    Object catDict = xref->getCatalog();
    if (!catDict.isDictObject()) {
        return nullptr;
    }
    Object action = catDict.getDictPtr()->lookup("OpenAction");
    // OpenAction comes in two forms: an array is a destination to go to, a dictionary is an
    // action. Other types, and a missing entry, give null.
    if (action.isArray()) {
        return LinkAction::parseDest(action);
    }
    if (action.isDictObject()) {
        return LinkAction::parseAction(action, baseUri);
    }
    return nullptr;
}

//------------------------------------------------------------------------
// Page labels
//------------------------------------------------------------------------

PageLabelInfo *Catalog::getPageLabelInfo()
{
    std::scoped_lock locker(mutex);
    if (!pageLabels) {
        Object catDict = xref->getCatalog();
        if (!catDict.isDictObject()) {
            reportCatalogType(catDict);
            return nullptr;
        }
        Object tree = catDict.getDictPtr()->lookup("PageLabels");
        if (tree.isDictObject()) {
            pageLabels = std::make_unique<PageLabelInfo>(*tree.getDictPtr(), getNumPages());
        }
    }
    return pageLabels.get();
}

bool Catalog::indexToLabel(int index, GooString *label)
{
    if (index < 0 || index >= getNumPages()) {
        return false;
    }
    const PageLabelInfo *labels = getPageLabelInfo();
    // A label tree that yielded no ranges is treated like a document without labels, here and in
    // labelToIndex, so the two directions agree.
    if (labels && !labels->getRanges().empty()) {
        return labels->indexToLabel(index, label);
    }
    label->toNonConstStr() += formatDecimal(static_cast<long long>(index) + 1);
    return true;
}

bool Catalog::labelToIndex(const GooString &label, int *index)
{
    const PageLabelInfo *labels = getPageLabelInfo();
    if (labels && !labels->getRanges().empty()) {
        const std::optional<int> found = labels->labelToIndex(label);
        if (!found) {
            return false;
        }
        *index = *found;
    } else {
        char *end = nullptr;
        // Plain numbers count from 1, so "12" gives index 11. Text without leading digits yields 0
        // and so index -1, which the final range test rejects, as it does for an empty label.
        const long number = std::strtol(label.c_str(), &end, 10);
        // Saturated, so that no number wraps around into the pages.
        *index = number > INT_MAX ? INT_MAX : number <= INT_MIN ? INT_MIN : static_cast<int>(number - 1);
        // The whole label must have been consumed: "12a" stops after two of its three characters
        // and fails. By then *index has been written, so callers must not use it when the result
        // is false.
        if (static_cast<size_t>(end - label.c_str()) != label.size()) {
            return false;
        }
    }
    // Applies to both branches, so an index taken from the label ranges is held to the page count
    // as well.
    return *index >= 0 && *index < getNumPages();
}

//------------------------------------------------------------------------
// Structure tree
//------------------------------------------------------------------------

StructTreeRoot *Catalog::getStructTreeRoot()
{
    std::scoped_lock locker(mutex);
    if (!structTreeRoot) {
        Object catDict = xref->getCatalog();
        if (!catDict.isDictObject()) {
            reportCatalogType(catDict);
            return nullptr;
        }
        Object root = catDict.getDictPtr()->lookup("StructTreeRoot");
        // A dictionary whose Type differs is passed over like a missing entry. Nothing is
        // remembered in that case, so the next call looks the entry up again.
        if (root.isDictObject() && root.getDictPtr()->is("StructTreeRoot")) {
            structTreeRoot = std::make_unique<StructTreeRoot>(doc, root.getDictPtr());
        }
    }
    return structTreeRoot.get();
}
