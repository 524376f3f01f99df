/*
 * Reads the rich media entries of an annotation into a tree of records. Control runs down from
 * initialize: the constructors take a dictionary, pick out its entries and build the records
 * below, so the tree is complete once the annotation is constructed. Missing or ill-typed entries
 * leave null pointers or default values and do not touch ok. An instance's asset is the exception
 * to this early reading: it is kept as an object and made into a file specification only on
 * request.
 */
#include "annotations/AnnotRichMedia.h"

#include <string_view>

#include "base/Error.h"
#include "document/DocumentFiles.h"
#include "objects/Array.h"
#include "objects/Dict.h"

namespace {

// The content type of a /Subtype name; -1 for anything else.
int contentType(const Object &subtype)
{
    // The index found is cast to the Type of Instance or Configuration, so the order here must
    // match the values of both enumerations.
    static constexpr std::string_view names[] = {"3D", "Flash", "Sound", "Video"};
    if (subtype.isName()) {
        for (int i = 0; i < 4; ++i) {
            if (subtype.getNameString() == names[i]) {
                return i;
            }
        }
    }
    return -1;
}

std::unique_ptr<GooString> stringEntry(Dict *dict, const char *key)
{
    const Object obj = dict->lookup(key);
    return obj.isString() ? obj.getString()->copy() : nullptr;
}

} // namespace

AnnotRichMedia::Params::Params(Dict *dict) : flashVars(stringEntry(dict, "FlashVars")) {}

AnnotRichMedia::Instance::Instance(Dict *dict)
{
    const int t = contentType(dict->lookup("Subtype"));
    type = t < 0 ? typeFlash : static_cast<Type>(t);
    asset = dict->lookup("Asset");
    if (const Object paramsObj = dict->lookup("Params"); paramsObj.isDictObject()) {
        params = std::make_unique<Params>(paramsObj.getDictPtr());
    }
}

// Each call makes a new FileSpec. The embedded file is only borrowed from it for the test, so the
// whole FileSpec is handed out.
std::unique_ptr<FileSpec> AnnotRichMedia::Instance::getEmbeddedFile() const
{
    if (!asset.isDictObject()) {
        return nullptr;
    }
    auto fileSpec = std::make_unique<FileSpec>(asset);
    const EmbFile *embFile = fileSpec->getEmbeddedFile();
    return embFile && embFile->isOk() ? std::move(fileSpec) : nullptr;
}

AnnotRichMedia::Configuration::Configuration(Dict *dict)
{
    if (const Object instancesObj = dict->lookup("Instances"); instancesObj.isArray()) {
        const Array *array = instancesObj.getArray();
        instances.reserve(static_cast<size_t>(array->getLength()));
        for (int i = 0; i < array->getLength(); ++i) {
            const Object instance = array->get(i);
            // A null keeps the place, so that positions still match those in /Instances.
            instances.push_back(instance.isDictObject() ? std::make_unique<Instance>(instance.getDictPtr()) : nullptr);
        }
    }
    name = stringEntry(dict, "Name");

    // A recognised /Subtype settles the type; the instances, which must have been read by now, are
    // consulted only without one.
    if (const int t = contentType(dict->lookup("Subtype")); t >= 0) {
        type = static_cast<Type>(t);
        return;
    }
    type = typeFlash;
    for (const std::unique_ptr<Instance> &instance : instances) {
        if (instance) {
            switch (instance->getType()) {
            case Instance::type3D:
                type = type3D;
                break;
            case Instance::typeSound:
                type = typeSound;
                break;
            case Instance::typeVideo:
                type = typeVideo;
                break;
            case Instance::typeFlash:
                break;
            }
            // Leaves the loop after the first instance that is not null, whatever its type: null,
            // Flash, Video gives Flash, as Video is not looked at.
            break;
        }
    }
}

AnnotRichMedia::Asset::Asset(const GooString &nameA, Object &&fileSpecA) : name(nameA), fileSpec(std::move(fileSpecA))
{
}

AnnotRichMedia::Content::Content(Dict *dict)
{
    if (const Object configurationsObj = dict->lookup("Configurations"); configurationsObj.isArray()) {
        const Array *array = configurationsObj.getArray();
        configurations.reserve(static_cast<size_t>(array->getLength()));
        for (int i = 0; i < array->getLength(); ++i) {
            const Object configuration = array->get(i);
            configurations.push_back(
                configuration.isDictObject() ? std::make_unique<Configuration>(configuration.getDictPtr()) : nullptr);
        }
    }

    const Object assetsObj = dict->lookup("Assets");
    if (!assetsObj.isDictObject()) {
        return;
    }
    const Object names = assetsObj.dictLookupFetched("Names");
    if (!names.isArray()) {
        return;
    }
    const Array *array = names.getArray();
    // Names and file specifications alternate. The bound on i + 1 drops a last name without a
    // partner: five elements give the pairs 0, 1 and 2, 3.
    for (int i = 0; i + 1 < array->getLength(); i += 2) {
        const Object name = array->get(i);
        Object fileSpec = array->get(i + 1);
        if (!name.isString() || fileSpec.isNullObject()) {
            error(errSyntaxError, -1, "Bad Annot Asset");
            // Skips only this pair; later ones are still read.
            continue;
        }
        assets.push_back(std::make_unique<Asset>(*name.getString(), std::move(fileSpec)));
    }
}

AnnotRichMedia::Activation::Activation(Dict *dict)
{
    const Object conditionObj = dict->lookup("Condition");
    // A missing /Condition matches neither name and so counts as a user action.
    condition = conditionObj.isNameEqual("PO")   ? conditionPageOpened
                : conditionObj.isNameEqual("PV") ? conditionPageVisible
                                                 : conditionUserAction;
}

AnnotRichMedia::Deactivation::Deactivation(Dict *dict)
{
    const Object conditionObj = dict->lookup("Condition");
    // The names differ from those of Activation, so a /PO or /PV found here falls through to the
    // user action.
    condition = conditionObj.isNameEqual("PC")   ? conditionPageClosed
                : conditionObj.isNameEqual("PI") ? conditionPageInvisible
                                                 : conditionUserAction;
}

AnnotRichMedia::Settings::Settings(Dict *dict)
{
    if (const Object obj = dict->lookup("Activation"); obj.isDictObject()) {
        activation = std::make_unique<Activation>(obj.getDictPtr());
    }
    if (const Object obj = dict->lookup("Deactivation"); obj.isDictObject()) {
        deactivation = std::make_unique<Deactivation>(obj.getDictPtr());
    }
}

AnnotRichMedia::AnnotRichMedia(PDFDoc *docA, const PDFRectangle &rect) : Annot(docA, rect)
{
    type = typeRichMedia;
    annotObj.setDictEntry("Subtype", Object::fromNameString("RichMedia"));
    initialize(annotObj.getDictPtr());
}

AnnotRichMedia::AnnotRichMedia(PDFDoc *docA, Object &&dictObject, const Object &refObj)
    : Annot(docA, std::move(dictObject), refObj)
{
    type = typeRichMedia;
    // dictObject was moved into the base, so the entries are read from annotObj.
    initialize(annotObj.getDictPtr());
}

AnnotRichMedia::~AnnotRichMedia() = default;

void AnnotRichMedia::initialize(Dict *dict)
{
    if (const Object obj = dict->lookup("RichMediaContent"); obj.isDictObject()) {
        content = std::make_unique<Content>(obj.getDictPtr());
    }
    if (const Object obj = dict->lookup("RichMediaSettings"); obj.isDictObject()) {
        settings = std::make_unique<Settings>(obj.getDictPtr());
    }
}
