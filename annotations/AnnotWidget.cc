#include "annotations/AnnotWidget.h"

#include <utility>

#include "annotations/AnnotFormServices.h"
#include "base/Error.h"
#include "document/Catalog.h"
#include "document/Link.h"
#include "document/PDFDoc.h"
#include "interpreter/Gfx.h"
#include "objects/Dict.h"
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
    updatedAppearanceStream = Ref::INVALID();
}

bool AnnotWidget::formNeedsAppearances() const
{
    AnnotFormServices *services = getAnnotFormServices();
    return form && services && services->getNeedAppearances(form);
}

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
    const char *key = getFormAdditionalActionKey(type);
    if (!key) {
        return false;
    }
    std::scoped_lock locker(mutex);
    XRef *xref = doc->getXRef();
    Object actions = additionalActions.fetch(xref);
    if (!actions.isDictObject()) {
        actions = Object(std::make_unique<Dict>(xref));
        annotObj.setDictEntry("AA", actions.copy());
        // The new dictionary is the one the widget reads from now on, so that the action just set is also the
        // one it hands out; it is recorded with the annotation.
        additionalActions = actions.copy();
    }
    actions.getDictPtr()->set(key, LinkJavaScript::buildActionDict(xref, js));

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

Object AnnotWidget::makeFieldAppearance(bool *addedDingbatsResource)
{
    // No field kind has its appearance made yet.
    if (addedDingbatsResource) {
        *addedDingbatsResource = false;
    }
    return Object(objNull);
}

void AnnotWidget::generateFieldAppearance(bool *addedDingbatsResource)
{
    // What is made for no field kind yet would become the current appearance; the stored one stays.
    makeFieldAppearance(addedDingbatsResource);
}

void AnnotWidget::updateAppearanceStream()
{
    std::scoped_lock locker(mutex);
    // Made before anything is dropped: where nothing can be made, the stored appearance is all the widget has.
    Object generated = makeFieldAppearance(nullptr);
    if (!generated.isStream()) {
        return;
    }
    const bool firstUpdate = updatedAppearanceStream == Ref::INVALID();
    if (firstUpdate) {
        invalidateAppearance();
    }
    // Viewers make every appearance themselves under NeedAppearances; a signature's is its own.
    if (formNeedsAppearances() && !isSignatureField()) {
        return;
    }

    XRef *xref = doc->getXRef();
    if (firstUpdate) {
        updatedAppearanceStream = xref->addIndirectObject(generated);
        auto apDict = std::make_unique<Dict>(xref);
        apDict->add("N", Object(updatedAppearanceStream));
        Object apObj(std::move(apDict));
        appearStreams = std::make_unique<AnnotAppearanceStreams>(doc, &apObj);
        update("AP", std::move(apObj));
    } else {
        xref->setModifiedObject(&generated, updatedAppearanceStream);
    }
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
        if (appearance.isNullObject() || (!isSignatureField() && formNeedsAppearances())) {
            generateFieldAppearance(&addDingbatsResource);
        }
    }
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
        gfx->pushResources(dingbatsResources.get());
    }
    gfx->drawAnnot(&appearanceObj, nullptr, color.get(), rect->x1, rect->y1, rect->x2, rect->y2, getRotation());
    if (dingbatsResources) {
        gfx->popResources();
    }
}
