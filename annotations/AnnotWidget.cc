/*
 * Reads a form field's widget from its dictionary, builds the appearance of the field and draws
 * it. One routine, makeFieldAppearance, turns the field's data into a form stream, drawing on the
 * form services for field type, default appearance and resources. It has two users: draw generates
 * an appearance when none is there or the form asks for it, while updateAppearanceStream writes
 * one into the document and later rewrites that same object. Actions are read from and written to
 * the additionalActions member, which may be a reference or a direct dictionary.
 */
#include "annotations/AnnotWidget.h"

#include <set>
#include <utility>
#include <vector>

#include "annotations/AnnotAppearanceBuilder.h"
#include "annotations/AnnotFieldAppearance.h"
#include "annotations/AnnotFormServices.h"
#include "base/Error.h"
#include "document/Catalog.h"
#include "document/Link.h"
#include "document/PDFDoc.h"
#include "interpreter/Gfx.h"
#include "interpreter/GfxResources.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

AnnotWidget::AnnotWidget(PDFDoc *docA, Object &&dictObject, const Object &refObj)
    : Annot(docA, std::move(dictObject), refObj)
{
    type = typeWidget;
    initialize(docA, annotObj.getDictPtr());
}

AnnotWidget::AnnotWidget(PDFDoc *docA, Object *dictObject, Object *refObj, FormField *fieldA)
    : Annot(docA, dictObject->copy(), *refObj), field(fieldA)
{
    type = typeWidget;
    initialize(docA, annotObj.getDictPtr());
}

AnnotWidget::~AnnotWidget() = default;

void AnnotWidget::initialize(PDFDoc *docA, Dict *dict)
{
    Catalog *catalog = docA->getCatalog();
    form = catalog->getForm();

    // Invert stays in force when H is missing, is longer than one character or holds an unlisted
    // letter.
    mode = highlightModeInvert;
    if (const Object h = dict->lookup("H"); h.isName() && h.getNameString().size() == 1) {
        switch (h.getNameString()[0]) {
        case 'N':
            mode = highlightModeNone;
            break;
        case 'O':
            mode = highlightModeOutline;
            break;
        case 'P':
        case 'T': // "toggle" in older files, which viewers show as a push
            mode = highlightModePush;
            break;
        default:
            break;
        }
    }

    // Without MK the member stays null, and makeFieldAppearance then paints neither background nor
    // border, even if BS gives a width.
    if (const Object mk = dict->lookup("MK"); mk.isDictObject()) {
        appearCharacs = std::make_unique<AnnotAppearanceCharacs>(mk.getDictPtr());
    }
    if (const Object a = dict->lookup("A"); a.isDictObject()) {
        action = LinkAction::parseAction(a, catalog->getBaseUri());
    }
    // Kept as stored, so that a changed field action is recorded under the object that holds it.
    additionalActions = dict->lookupNF("AA").copy();
    if (const Object bs = dict->lookup("BS"); bs.isDictObject()) {
        border = std::make_unique<AnnotBorderBS>(bs.getDictPtr());
    }
    // The invalid reference means that updateAppearanceStream has not yet written a stream; its
    // first successful run replaces it.
    updatedAppearanceStream = Ref::INVALID();
}

// False without a form or without form services, so callers then fall back on the stored
// appearance.
bool AnnotWidget::formNeedsAppearances() const
{
    AnnotFormServices *services = getAnnotFormServices();
    return form && services && services->getNeedAppearances(form);
}

// Callers use this to exempt signatures from regeneration under NeedAppearances.
bool AnnotWidget::isSignatureField() const
{
    AnnotFormServices *services = getAnnotFormServices();
    return field && services && services->getFieldType(field) == annotFieldTypeSignature;
}

//------------------------------------------------------------------------
// Actions
//------------------------------------------------------------------------

std::unique_ptr<LinkAction> AnnotWidget::getAdditionalAction(AdditionalActionsType type)
{
    return lookupAdditionalAction(additionalActions, getAdditionalActionKey(type));
}

std::unique_ptr<LinkAction> AnnotWidget::getFormAdditionalAction(FormAdditionalActionsType type)
{
    return lookupAdditionalAction(additionalActions, getFormAdditionalActionKey(type));
}

bool AnnotWidget::setFormAdditionalAction(FormAdditionalActionsType type, const std::string &js)
{
    // An action type without a key is turned down before the dictionary is touched.
    const char *key = getFormAdditionalActionKey(type);
    if (!key) {
        return false;
    }
    std::scoped_lock locker(mutex);
    XRef *xref = doc->getXRef();
    Object actions = additionalActions.fetch(xref);
    if (!actions.isDictObject()) {
        actions = Object(std::make_unique<Dict>(xref));
        // The action is set only after these copies are made, so this relies on copy sharing one
        // dictionary; a deepCopy here would leave the annotation and the member without the new
        // entry.
        annotObj.setDictEntry("AA", actions.copy());
        // The new dictionary is the one the widget reads from now on, so that the action just set is also the
        // one it hands out; it is recorded with the annotation.
        additionalActions = actions.copy();
    }
    actions.getDictPtr()->set(key, LinkJavaScript::buildActionDict(xref, js));

    // The change is recorded on the object that holds the dictionary: the AA object itself if it
    // is indirect, otherwise the annotation around it. True means that such an object was found.
    if (additionalActions.isRefObject()) {
        xref->setModifiedObject(&actions, additionalActions.getRefValue());
        return true;
    }
    if (hasRef) {
        xref->setModifiedObject(&annotObj, ref);
        return true;
    }
    error(errInternal, -1,
          "AnnotWidget::setFormAdditionalAction, where neither additionalActions is ref nor annotobj itself is ref");
    return false;
}

std::optional<std::string> AnnotWidget::subsetFonts(const FontSubsetter *, const std::string &)
{
    return std::nullopt;
}

//------------------------------------------------------------------------
// Appearance
//------------------------------------------------------------------------

namespace {

// /BBox [0 0 W H]: two integers, then the size.
Object fieldAppearanceBBox(XRef *xref, double width, double height)
{
    auto bbox = std::make_unique<Array>(xref);
    bbox->add(Object(0));
    bbox->add(Object(0));
    bbox->add(Object(width));
    bbox->add(Object(height));
    return Object(std::move(bbox));
}

} // namespace

// Returns a stream object, or null when there is no field, no services or no field data. Both out
// parameters may be null. The dingbats flag is reset before the early return, but checkBox is not
// written on that path, so the caller has to initialise it.
Object AnnotWidget::makeFieldAppearance(bool *addedDingbatsResource, bool *checkBox)
{
    if (addedDingbatsResource) {
        *addedDingbatsResource = false;
    }
    AnnotFormServices *services = getAnnotFormServices();
    AnnotFieldAppearanceData fieldData;
    if (!field || !services || !services->getFieldAppearanceData(field, &fieldData)) {
        return Object(objNull);
    }
    if (checkBox) {
        *checkBox = fieldData.type == annotFieldTypeButton && fieldData.buttonType == annotButtonCheck;
    }
    XRef *xref = doc->getXRef();
    // The content uses the widget's own coordinates with the origin at its lower left corner. A
    // rect from (100, 700) to (250, 720) gives a 150 by 20 box, filled by "0 0 150.00 20.00 re f".
    const double width = rect->x2 - rect->x1;
    const double height = rect->y2 - rect->y1;
    AnnotAppearanceBuilder builder;

    // Later operators paint over earlier ones, so the background comes first, then the border,
    // then the field's content.
    if (appearCharacs) {
        if (const AnnotColor *background = appearCharacs->getBackColor()) {
            builder.writeColorOperator(background, true);
            builder.appendFormatted("0 0 {0:.2f} {1:.2f} re f\n", width, height);
        }
        if (border && border->getWidth() > 0) {
            builder.appendWidgetBorder(fieldData, border.get(), appearCharacs.get(), rect.get());
        }
    }

    Object *formDR = form ? services->getDefaultResourcesObject(form) : nullptr;
    const Object fieldDR = fieldData.fieldObject && fieldData.fieldObject->isDictObject()
                               ? fieldData.fieldObject->dictLookupFetched("DR")
                               : Object(objNull);
    Object resourcesDict;
    std::unique_ptr<GfxResources> fieldResources;
    GfxResources *resources = nullptr;
    if (fieldDR.isDictObject()) {
        if (formDR && formDR->isDictObject()) {
            // Merging writes into the dictionary, so it works on a deep copy and leaves the
            // field's own DR in the document as it was.
            resourcesDict = fieldDR.deepCopy();
            std::set<int> visited;
            mergeMissingDictEntries(resourcesDict.getDictPtr(), formDR->getDictPtr(), &visited);
        } else {
            resourcesDict = fieldDR.copy();
        }
        // This object serves the calls below through the raw resources pointer, so fieldResources
        // has to live until they are done.
        fieldResources = std::make_unique<GfxResources>(xref, resourcesDict.getDictPtr(), nullptr);
        resources = fieldResources.get();
    } else if (formDR && formDR->isDictObject()) {
        // The stream gets its own deep copy, to which the builder can add entries, while lookups
        // go through the form's existing resources object.
        resourcesDict = formDR->deepCopy();
        resources = services->getDefaultResources(form);
    } else {
        resourcesDict = Object(std::make_unique<Dict>(xref));
    }

    // The field's own default appearance wins, and the form's steps in when the field's is empty.
    // It is held in a named local because da may refer to it for the rest of the method.
    const GooString formDA = form ? services->getDefaultAppearance(form) : GooString();
    const GooString &da = fieldData.defaultAppearance.empty() && form ? formDA : fieldData.defaultAppearance;
    const std::string *state = appearState ? &*appearState : nullptr;
    // If the field's default appearance fails, the form's gets one more try, unless it is the same
    // string and would fail the same way. The builder is kept, so the background and border
    // already written are not repeated.
    if (!builder.appendFieldAppearance(fieldData, form, resources, &da, border.get(), appearCharacs.get(), rect.get(),
                                       state, xref, resourcesDict.getDictPtr()) &&
        form && da != formDA) {
        builder.appendFieldAppearance(fieldData, form, resources, &formDA, border.get(), appearCharacs.get(),
                                      rect.get(), state, xref, resourcesDict.getDictPtr());
    }
    // Read only after the content has been written, since that is when the builder may have used
    // the font.
    if (addedDingbatsResource) {
        *addedDingbatsResource = builder.getAddedDingbatsResource();
    }

    const std::string &content = builder.getBuffer();
    auto streamDict = std::make_unique<Dict>(xref);
    streamDict->add("Length", Object(static_cast<int>(content.size())));
    streamDict->add("Subtype", Object::fromNameString("Form"));
    streamDict->add("BBox", fieldAppearanceBBox(xref, width, height));
    // Tested after the builder has run, because it is handed this dictionary and may have added to
    // it.
    if (resourcesDict.dictGetLength() > 0) {
        streamDict->add("Resources", std::move(resourcesDict));
    }
    // The bytes are copied because the buffer belongs to the local builder, while the stream
    // outlives this method.
    std::vector<char> data(content.begin(), content.end());
    return Object(std::make_unique<AutoFreeMemStream>(std::move(data), Object(std::move(streamDict))));
}

void AnnotWidget::generateFieldAppearance(bool *addedDingbatsResource)
{
    // draw already holds this mutex when it calls here, so it must be a kind that the same thread
    // can lock again.
    std::scoped_lock locker(mutex);
    bool checkBox = false;
    Object generated = makeFieldAppearance(addedDingbatsResource, &checkBox);
    // On failure the previous appearance is left alone.
    if (!generated.isStream()) {
        return;
    }
    if (updated) {
        // A check box keeps its state, which says whether the mark shows.
        setNewAppearance(std::move(generated), checkBox);
    } else {
        // A widget that has not been updated keeps the result in this member only, so drawing it
        // does not go through setNewAppearance.
        appearance = std::move(generated);
    }
}

void AnnotWidget::updateAppearanceStream()
{
    std::scoped_lock locker(mutex);
    // Stays true on later calls until a stream has really been written, as both early returns
    // below leave the reference invalid.
    const bool firstUpdate = updatedAppearanceStream == Ref::INVALID();
    if (firstUpdate) {
        invalidateAppearance();
    }
    // Viewers make every appearance themselves under NeedAppearances; a signature's is its own.
    if (formNeedsAppearances() && !isSignatureField()) {
        return;
    }
    // Made here rather than through generateFieldAppearance, which would store it as an object of its own
    // once the annotation has been updated: the stream written here is the one the document keeps.
    Object generated = makeFieldAppearance(nullptr, nullptr);
    if (!generated.isStream()) {
        return;
    }

    XRef *xref = doc->getXRef();
    if (firstUpdate) {
        // The stream has to become an indirect object first, because the AP dictionary refers to
        // it by this reference.
        updatedAppearanceStream = xref->addIndirectObject(generated);
        auto apDict = std::make_unique<Dict>(xref);
        apDict->add("N", Object(updatedAppearanceStream));
        Object apObj(std::move(apDict));
        // Built from apObj before update takes that object over by move.
        appearStreams = std::make_unique<AnnotAppearanceStreams>(doc, &apObj);
        update("AP", std::move(apObj));
    } else {
        // Later updates replace the content under the same reference, so the N entry written the
        // first time stays right and no further objects pile up.
        xref->setModifiedObject(&generated, updatedAppearanceStream);
    }
    // Moved last, since both branches above still need the generated stream.
    appearance = std::move(generated);
}

void AnnotWidget::draw(Gfx *gfx, bool printing)
{
    std::scoped_lock locker(mutex);
    if (!isVisible(printing)) {
        return;
    }
    bool addDingbatsResource = false;
    if (field) {
        // A widget with a field regenerates when it has no appearance, or at each draw when the
        // form sets NeedAppearances; in that second case signatures keep theirs. A widget without
        // a field draws what is stored.
        if (appearance.isNullObject() || (!isSignatureField() && formNeedsAppearances())) {
            generateFieldAppearance(&addDingbatsResource);
        }
    }
    // Fetched only now, because generation may just have replaced the appearance.
    Object appearanceObj = appearance.fetch(gfx->getXRef());

    // A check mark drawn in ZapfDingbats that the field's resources lack gets the font for this draw only.
    std::unique_ptr<Dict> dingbatsResources;
    if (addDingbatsResource) {
        XRef *xref = gfx->getXRef();
        auto fontDict = std::make_unique<Dict>(xref);
        fontDict->add("BaseFont", Object::fromNameString("ZapfDingbats"));
        fontDict->add("Subtype", Object::fromNameString("Type1"));
        auto fonts = std::make_unique<Dict>(xref);
        fonts->add("ZaDb", Object(std::move(fontDict)));
        dingbatsResources = std::make_unique<Dict>(xref);
        dingbatsResources->add("Font", Object(std::move(fonts)));
        // Gfx receives a raw pointer, so dingbatsResources is declared outside this block to stay
        // alive through drawAnnot.
        gfx->pushResources(dingbatsResources.get());
    }
    gfx->drawAnnot(&appearanceObj, nullptr, color.get(), rect->x1, rect->y1, rect->x2, rect->y2, getRotation());
    // Pops only if something was pushed above, which keeps the resource stack of gfx balanced for
    // whatever is drawn next.
    if (dingbatsResources) {
        gfx->popResources();
    }
}
